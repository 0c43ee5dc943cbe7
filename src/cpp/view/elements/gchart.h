#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>

#include <map>
#include <memory>

class GlobalContext;
class ZWFontMetrics;

// The chart element (g/17): bars along a value axis, one row (kind 1) or column (kind 0) per
// series; the series (g/18) and their texts (g/20) arrive as records of their own. Built by
// the record factory in the connection's thread from the command bytes; it makes no widget
// there. Once dispatched it belongs to its receiver.
class GChart : public ZWQbcgchart, public GElement
{
public:
    static constexpr int PositionBlock = 168;
    static constexpr int MaxLegend = 32;
    static constexpr int MaxBars = 200;
    static constexpr int MaxTexts = 48;
    // Rows and columns beyond the series numbers a byte can name, and ticks closer than any
    // screen can show, are not drawn.
    static constexpr int MaxRows = 256;
    static constexpr int MaxTicks = 1000;

    GChart(const char *command, GlobalContext *context, int appId);
    ~GChart() override;

    // Stores a series (g/18) or the texts of one (g/20) under its number; the chart keeps a copy.
    void addChartw(const ZWQobject &series);
    void addChartt(const ZWQobject &texts);
    // The chart values of a point relative to the chart's label column (row axis).
    QPointF valueAt(const QPointF &point) const;
    int seriesCount() const { return int(m_series.size()); }
    int tickCount(int kind) const { return kind == 1 ? m_rowTicks : m_columnTicks; }

    // GElement
    bool canTakeFocus() const override { return false; }
    bool applyRecord() override;
    void applyPosition() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 17; }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override { return value<quint8>(8) == 2; }
    bool isAutoSize(bool horizontal) const override { return horizontal ? m_autoWidth : m_autoHeight; }
    bool hasToolTip() const override { return !m_toolTips.isEmpty(); }
    bool toolTipAt(const QPoint &point, QString *text) const override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    struct Axis
    {
        quint8 flags = 0;
        double unit = 1.0;
        int count = 0;
        double cellSize = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
    };
    Axis axis(int offset) const;
    void computeMargins();
    void computeTicks();
    QColor barColor(qint8 number) const;
    int legendCount() const;
    void drawRowChart(QPainter *painter);
    void drawColumnChart(QPainter *painter);
    void drawArrow(QPainter *painter, const QPointF &at, double size, bool pointsLeft,
                   const QColor &color, bool outlined) const;

    QPoint m_origin;
    QSize m_plotSize;
    bool m_autoWidth = false;
    bool m_autoHeight = false;
    QColor m_gridColor;
    QColor m_outlineColor;
    QColor m_textColor;
    double m_marginLeft = 0.0;
    double m_marginTop = 0.0;
    double m_marginRight = 0.0;
    double m_marginBottom = 0.0;
    int m_sideMask = 15;
    int m_lineWidth = 0;
    QFont m_tickFont;
    std::unique_ptr<ZWFontMetrics> m_tickMetrics;
    int m_inset = 0;
    QFont m_rowFont;
    std::unique_ptr<ZWFontMetrics> m_rowMetrics;
    std::map<int, std::unique_ptr<ZWQbcgchartw>> m_series;
    std::map<int, std::unique_ptr<ZWQbcgchartt>> m_texts;
    int m_widestLabel = 0;
    QList<QPair<QString, QRectF>> m_toolTips;
    QColor m_defaultBarColor;
    int m_columnTicks = 0;
    int m_columnCaptionWidth = 0;
    int m_rowTicks = 0;
    int m_rowCaptionWidth = 0;
    ZWQbcgrect m_pattern;
    ZWQbcgrahm m_frame;
};
