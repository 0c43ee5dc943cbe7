#pragma once

#include "records/zwqrecords.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QVector>

class ErrorNotifier;
class QPalette;
class SpecialAppModel;
class SpecialAppModelContainer;

// The 127 design colours of the colour record (s/3) and every colour question of the client:
// a colour by number (global, or one of a program's own colours), float triples for render
// records, cached brushes, palettes per element kind and the frame and background colours of
// frame and pattern records. Colour numbers: 0 to 126, or -n for entry n-1; program colours
// 1 to 100. No look-up fails: every number maps to some entry.
class ColorModel : public ZWQbcsmodfab
{
public:
    static constexpr int ColorCount = 127;
    static constexpr int KindCount = 13; // element kinds 0 to 12 have a dark-background flag

    ColorModel();
    // Builds the colours; values outside 0..1 are clamped and reported (error 135), at once
    // with a notifier, else when one is set.
    ColorModel(const char *record, ErrorNotifier *notifier);
    ColorModel(const ColorModel &other, SpecialAppModelContainer *container);
    ColorModel(const ColorModel &other) = default;
    ColorModel &operator=(const ColorModel &other) = default;
    ~ColorModel() override;

    void setNotifier(ErrorNotifier *notifier);
    void setContainer(SpecialAppModelContainer *container) { m_container = container; }

    QColor color(int index, int appId = -1);
    void colorRgbF(int index, float rgb[3], int appId = -1);
    QBrush brush(int index, int appId = -1);

    // Fills a palette for a widget of an element kind; roles not named keep their values.
    void setPalette(int kind, QPalette &palette) const;
    // Pattern background (g/4 record, floats at 20) and frame colours (g/6 record) of a kind;
    // kind 8 takes the background of the button state.
    void setElementColors(int kind, ZWQobject &pattern, ZWQobject &frame, bool variant, int state);
    // The kind's two frame colours into a frame record, swapped on a dark background when the
    // record's frame style (byte 8) is 1 or 2. Kinds without frame colours leave it untouched.
    void setFrameColors(int kind, ZWQobject &frame) const;
    bool setProgramFrameColors(ZWQobject &frame, int appId);
    bool programBackgroundColor(float rgb[3], int appId);
    bool hasProgramModel(int appId) const;
    bool isDarkBackground(int kind) const;

    static int defaultButtonColorIndex(int state);
    static int defaultButtonTextColorIndex(int state);
    static void layoutColorIndices(int kind, int indices[4]);

    // Rebuilds colour list, brush cache and dark flags from the record.
    void rebuildColors();

private:
    static int entryOf(int index);
    // The program model for a look-up on behalf of appId; raises 138 once per program
    // without one.
    SpecialAppModel *programFor(int appId, int index);
    const QColor &entryColor(int entry) const;
    void raise(int code, const QString &text, int appId);

    QVector<QColor> m_colors;
    QHash<int, QBrush> m_brushes;
    bool m_dark[KindCount] = {};
    ErrorNotifier *m_notifier = nullptr;
    SpecialAppModelContainer *m_container = nullptr;
    QSet<int> m_missingProgramReported;
    QVector<QPair<int, QString>> m_keptErrors;
};
