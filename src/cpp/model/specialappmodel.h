#pragma once

#include "records/zwqrecords.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>

#include <map>
#include <memory>

class ErrorNotifier;
class GlobalContext;
class ZWFontMetrics;

// The design one server program brings along (s/9): 100 program colours, ten program fonts of
// one family, the program's frame and background. The global models consult it whenever a
// widget asks on behalf of that program. The fonts are built and stored by the font model,
// which decides their pixel size; this model only caches them.
class SpecialAppModel : public ZWQbcsprofab
{
public:
    // Copies the record and snaps its lengths to whole pixels of the context's screen.
    SpecialAppModel(const char *record, int appId, GlobalContext *context);
    ~SpecialAppModel() override;

    int appId() const { return m_appId; }

    // Program colour n, from 1; a number above 100 (or below 1) means colour 1.
    QColor color(int n);
    QBrush brush(int n);
    void colorRgbF(int n, float rgb[3]) const;
    // The program's first frame colour into bytes 16 and its second into bytes 28 of a frame
    // record (g/6 layout).
    void frameColors(ZWQobject &frameRecord) const;
    void backgroundColor(float rgb[3]) const;

    // Program fonts by position 0 to 9.
    QString fontFamily() const;
    double fontHeight(int position) const; // millimetres, snapped
    bool hasFont(int position) const;
    // The cached font, or the application font while none is cached.
    QFont font(int position) const;
    void storeFont(int position, const QFont &font, std::unique_ptr<ZWFontMetrics> metrics);
    // Cached metrics, else new ones of the position's font, stored; owned by this model.
    ZWFontMetrics *fontMetrics(int position, ErrorNotifier *notifier);
    int charWidth(int position, int kind, ErrorNotifier *notifier);
    static int maxFontIndex() { return 10; }

private:
    static int colorOffset(int n);

    int m_appId;
    QHash<int, QColor> m_colors;
    QHash<int, QBrush> m_brushes;
    QHash<int, QFont> m_fonts;
    std::map<int, std::unique_ptr<ZWFontMetrics>> m_metrics;
};
