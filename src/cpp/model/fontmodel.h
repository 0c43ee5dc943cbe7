#pragma once

#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"

#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <map>
#include <memory>

class ErrorNotifier;
class GlobalContext;
class SpecialAppModel;
class SpecialAppModelContainer;
class ZWFontMetrics;
struct bcallTyp;

// The 20 design fonts of the font record (s/4), sized in pixels for the screen: heights in
// millimetres times the screen's vertical pixels per millimetre times the font factor. Serves
// the fonts of programs with their own design and answers the server's font-size request
// (b/4) with the measurement record r/5. Font numbers: global 1 to 20, program 1 to 10, a
// negative number counts as its absolute value; every look-up answers a usable font.
class FontModel : public ZWQbcsmodfon
{
public:
    static constexpr int FontCount = 20;

    explicit FontModel(GlobalContext *context = nullptr);
    // Snaps the 20 heights to whole vertical pixels; the fonts are built by updateFonts.
    FontModel(const char *record, GlobalContext *context);
    FontModel(const FontModel &other, GlobalContext *context, SpecialAppModelContainer *container);
    FontModel(const FontModel &other);
    FontModel &operator=(const FontModel &other);
    ~FontModel() override;

    void setNotifier(ErrorNotifier *notifier);
    void setContainer(SpecialAppModelContainer *container);

    QFont font(int number, int appId = -1);
    ZWFontMetrics *fontMetrics(int number, int appId = -1);
    // kind 0 narrow, 1 average, 2 wide, 3 digit cell width; other kinds the toolkit's average
    // character width.
    int charWidth(int number, int kind, int appId = -1);

    void updateFonts();
    bool setFontFactor(double factor);
    double fontFactor() const { return m_fontFactor; }
    bool setButtonFontHeight(double mm);
    void setApplyFactor(int appId, bool apply);
    SpecialAppModel *programModel(int appId) const;
    int smallHeightPixels() const;

    // Builds the r/5 answer to a b/4 request in reply; *code and *text receive the text
    // number and the detail for the log line.
    void answerFontSizeRequest(bcallTyp &reply, const ZWQobject &request, int appId, int *code,
                               QString *text);

    // Whether a position of the font table holds a font (for tests and the style).
    bool hasFont(int position) const { return m_fonts.contains(position); }

private:
    struct Report
    {
        int code;
        QString text;
        krsGlobals::MessageType type;
        int appId;
    };

    struct Resolved
    {
        QString family;
        int weight;
    };

    // The position 0 to 19 (global) or 0 to 9 (program) of a font number; reports 145 to 148.
    int checkNumber(int number, int appId);
    QFont globalFont(int position);
    QFont programFont(SpecialAppModel *program, int position, int appId);
    ZWFontMetrics *globalMetrics(int position);
    // Error 136 is reported once per program without a program model.
    bool isMissingProgramUnreported(int appId);
    QFont recordFont(int position) const;
    int pixelSizeFor(double mm, double factor) const;
    int applicationFontPixelSize(double factor) const;
    static bool isMetricsReported(int position);
    // Drops the metrics of every position and builds them anew.
    void renewMetrics();
    void createMetrics(int position);
    // Keeps the log reports of a position whose metrics are logged (208 and 209).
    void reportMetrics(int position);
    Resolved resolve(const QFont &font);
    void checkFont(int position, const QFont &font, const QString &family, bool keep, int appId);
    void raise(int code, const QString &text, krsGlobals::MessageType type, int appId);
    void resizeButtonFont();
    int mmToPixelsY(double mm) const;
    double pixelsToMmX(double pixels) const;
    double pixelsToMmY(double pixels) const;
    QString metricsReport(int position, const QFont &font, bool cells) const;
    void copyCaches(const FontModel &other);

    GlobalContext *m_context = nullptr;
    ErrorNotifier *m_notifier = nullptr;
    SpecialAppModelContainer *m_container = nullptr;
    double m_fontFactor = 1.0;
    double m_buttonFontHeight = 0.0;
    bool m_applicationFonts = false; // no font defined: the table holds application fonts
    QHash<int, QFont> m_fonts;
    // What the toolkit made of a font, by the font with its size left out.
    QHash<QFont, Resolved> m_resolved;
    std::map<int, std::unique_ptr<ZWFontMetrics>> m_metrics;
    QHash<int, bool> m_applyFactor;
    QSet<int> m_missingProgramReported;
    QSet<QString> m_reportedFamilies;
    QVector<Report> m_keptReports;
};
