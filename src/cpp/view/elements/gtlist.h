#pragma once

#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QVector>

#include <memory>

class GlobalContext;
class ZWFontMetrics;

// The text-list element (g/13): one row of up to 64 text cells with their own alignment, font
// style and colours, separated by optional grid lines. Rows stacked in a table layout share
// their column widths and font. Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class Gtlist : public ZWQbcgtlist, public GElement, public SelfCheckingPackageInterface
{
public:
    static constexpr int PositionBlock = 16;
    static constexpr int MaxCells = 64;
    static constexpr int CellSize = 132;
    static constexpr int FirstCell = 72;

    enum Offset {
        CellCountByte = 8,
        FontIndexByte = 9,
        LineFlagsByte = 10,
        BackgroundStyleByte = 11,
        ReducibleByte = 12,
        ChangeByte = 13,
    };
    enum LineFlag : quint8 {
        LineAbove = 0x02,
        LineBelow = 0x04,
        LinesBetween = 0x08,
        LinesOutside = 0x10,
        ProgramDesign = 0x20,
    };
    enum CellFlag : quint8 {
        LineAfter = 0x01,
        Bold = 0x02,
        Italic = 0x04,
        JoinsNext = 0x08,
        Underlined = 0x10,
    };

    Gtlist(const char *command, GlobalContext *context, int appId);
    // An empty row, filled in place by its creator.
    Gtlist(GlobalContext *context, int appId);
    ~Gtlist() override;

    int cellCount() const;
    quint8 cellFlags(int cell) const;
    quint8 cellAlignment(int cell) const;
    QString cellText(int cell) const { return m_texts.value(cell); }
    // Sets a cell's text into the record and the element.
    void setCellText(int cell, const QString &text);

    // For the table layout.
    QVector<int> columnWidths() const;
    int decimalsOfCell(int cell);
    void setColumnDecimals(const QVector<int> &decimals);
    QFont font() const { return m_font; }
    void setLayoutValue(int value) { m_layoutValue = value; }
    int layoutValue() const { return m_layoutValue; }
    void applyLayoutFont(const QFont &font, double pixelSizeMm, double lineHeightMm);
    // Makes the row fit into width pixels by reducing its font; false when it may not reduce
    // or cannot.
    bool fitFontToWidth(GlobalContext *context, int appId, int width);
    double fontHeightMm() const { return m_fontHeight; }
    // The font height the row's table shares; the row's fonts are built for it from now on.
    void setFontHeightMm(double mm) { m_fontHeight = mm; }
    double fontPixelSizeMm() const { return m_fontPixelSizeMm; }
    double lineHeightMm() const { return m_lineHeightMm; }
    const QVector<int> &textWidths() const { return m_textWidths; }
    int currentCell() const { return m_currentCell; }

    // GElement
    bool setFocus(int reason) override;
    void clearFocus() override;
    bool moveFocusPart(int flag) override;
    bool setFocusPartAt(double x) override;
    double focusPartX() const override;
    bool canTakeFocus() const override;
    bool applyRecord() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 13; }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    bool isAutoSize(bool horizontal) const override { return horizontal; }
    bool applyColumnWidths(QVector<int> &widths) override;

    // SelfCheckingPackageInterface
    QList<InteractionModel> checkPackage(GlobalContext *context) override;
    QString packageDescription() const override { return describe(); }

private:
    void readCells();
    void buildLocalRecords();
    int fontApp() const;
    bool lineFollows(int cell) const;
    int cellExtras(int cell) const;
    // The last cell of the run that starts at cell.
    int runEnd(int cell) const;
    int runStart(int cell) const;
    void measureCells(const QFontMetrics &metrics);
    void useMetrics(const ZWFontMetrics &metrics);

    QStringList m_texts;
    double m_fontPixelSizeMm = 0.0;
    double m_lineHeightMm = 0.0;
    QVector<int> m_decimals;
    QVector<int> m_columnDecimals;
    double m_fontHeight = 0.0;
    QVector<int> m_textWidths;
    int m_gap = 0;
    int m_digitWidth = 0;
    QFont m_font;
    int m_lineHeight = 0;
    int m_gridWidth = 0;
    QColor m_gridColor;
    QHash<int, QColor> m_backgroundColors;
    QHash<int, QColor> m_textColors;
    bool m_cellBackgrounds = false;
    int m_originLeft = 0;
    int m_originTop = 0;
    int m_currentCell = -1;
    int m_previousCell = -1;
    double m_mmPerPixelX = 0.25;
    double m_mmPerPixelY = 0.25;
    int m_layoutValue = 6;
    ZWQbcgrect m_background;
    ZWQbcgrahm m_frame;
    std::unique_ptr<ZWFontMetrics> m_ownMetrics;
};
