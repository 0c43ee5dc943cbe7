/*
 * Draws a bar chart from one chart record plus series and text records that are added separately.
 * Kind 1 lays the bars out in horizontal rows, kind 0 in vertical columns; other kinds get just
 * background and frame. Applying the record fills in defaults and derives margins and tick counts,
 * the design methods choose fonts, colours and line width, and updateGeometry() and
 * updatePosition() set size and origin before paint() uses them. Series and texts are kept as
 * copies under their number, and that number joins a text to its series and decides its row or
 * column. Painting the row chart also refills the tool tips that toolTipAt() searches.
 */
#include "view/elements/gchart.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/zwfontmetrics.h"
#include "records/designrecords.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"
#include "service/logger.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Byte offsets into the chart record, up to the legend. The two axis blocks share one layout of 40
// bytes, so axis() can read either from its start offset.
constexpr int Kind = 9;
constexpr int SidesLeftOut = 10;
constexpr int TickFontByte = 12;
constexpr int RowFontByte = 13;
constexpr int GridColorByte = 14;
constexpr int OutlineColorByte = 15;
constexpr int TextColorByte = 16;
constexpr int PatternColorByte = 17;
constexpr int ChartFrameStyle = 18;
constexpr int PatternStyleByte = 19;
constexpr int LegendCountField = 30;
constexpr int ChartFrameWidth = 40;
constexpr int RowAxis = 48;
constexpr int ColumnAxis = 88;
constexpr int LegendBase = 176;
constexpr int LegendSize = 48;
constexpr quint8 ChartSourceType = 22;
// Series record g/18 and text record g/20.
constexpr int SeriesFunction = 28;
// A bar takes 32 bytes starting at byte 32, so bar 2 begins at 32 + 2 * 32 = 96.
constexpr int SeriesNumber = 29;
constexpr int BarCount = 30;
constexpr int FirstBar = 32;
constexpr int BarSize = 32;
constexpr int TextsFunction = 20;
constexpr int TextsNumber = 21;
constexpr int TextCount = 22;
constexpr quint8 TicksOrGrid = 0x01;
constexpr quint8 LabelsInside = 0x02;
constexpr quint8 RowLabels = 0x20;
constexpr quint8 BarOutlines = 0x40;

// A label counts as absent when its four bytes are all zero or blank. Such a series adds nothing
// to the label column's width.
bool labelPresent(const ZWQobject &series)
{
    for (int i = 0; i < 4; ++i) {
        const char c = series.getPackage()[20 + i];
        if (c != '\0' && c != ' ')
            return true;
    }
    return false;
}

} // namespace

GChart::GChart(const char *command, GlobalContext *context, int appId)
    : ZWQbcgchart(command), GElement(context, appId)
{
    m_pattern.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
}

GChart::~GChart() = default;

bc_gpos *GChart::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GChart::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

// Decodes one axis block. The unit turns axis values into tick steps: with 'T' a step covers 60,
// so a range of 0 to 480 has 8 steps; otherwise a step covers 1. The count is limited because it
// drives the drawing loops and the memory reserved for the grid.
GChart::Axis GChart::axis(int offset) const
{
    Axis a;
    a.flags = value<quint8>(offset);
    a.unit = value<quint8>(offset + 1) == 'T' ? 60.0 : 1.0;
    a.count = qBound(0, int(value<qint16>(offset + 6)), MaxRows);
    a.cellSize = value<double>(offset + 16);
    a.minimum = value<double>(offset + 24);
    a.maximum = value<double>(offset + 32);
    return a;
}

int GChart::legendCount() const
{
    // A negative count becomes 0, and the upper limit bounds the legend offsets that barColor()
    // computes.
    return qBound(0, int(value<qint16>(LegendCountField)), MaxLegend);
}

// Gives each drawn side the frame's line width in pixels and each side left out a margin of 0.
// Mask bits are 1 left, 2 top, 4 right and 8 bottom. Needs the line width in m_frame first.
void GChart::computeMargins()
{
    GlobalContext *g = context();
    const double f = g ? g->mmToPixel(m_frame.value<double>(FrameRecord::LineWidth), true) : 0.0;
    m_marginLeft = m_marginTop = m_marginRight = m_marginBottom = f;
    m_sideMask = 15;
    const quint8 out = value<quint8>(SidesLeftOut);
    if (out & 0x04) {
        m_marginBottom = 0;
        // Assigns instead of clearing a bit, so it has to come before the other sides. With bottom
        // and top both left out, 15 becomes 7 and then 5.
        m_sideMask = 7;
    }
    if (out & 0x08) {
        m_sideMask &= ~2;
        m_marginTop = 0;
    }
    if (out & 0x10) {
        m_sideMask &= ~1;
        m_marginLeft = 0;
    }
    if (out & 0x02) {
        m_sideMask &= ~4;
        m_marginRight = 0;
    }
}

void GChart::computeTicks()
{
    const auto ticks = [](const Axis &a) {
        const double count = (a.maximum - a.minimum) / a.unit;
        // An infinite or undefined range, or a maximum not above the minimum, gives no ticks. The
        // cap is applied as a double, before the conversion to int could overflow.
        if (!std::isfinite(count) || count <= 0)
            return 0;
        return int(std::min(count, double(MaxTicks)));
    };
    const auto captionWidth = [this](int field) {
        // Both captions are measured in the row-label font; without metrics their width is 0.
        return m_rowMetrics ? m_rowMetrics->horizontalAdvance(text(field)) : 0;
    };
    m_rowTicks = ticks(axis(RowAxis));
    m_rowCaptionWidth = captionWidth(0);
    m_columnTicks = ticks(axis(ColumnAxis));
    m_columnCaptionWidth = captionWidth(1);
}

bool GChart::applyRecord()
{
    GlobalContext *g = context();
    bc_gpos *block = gpos();
    // A side the record leaves open, or one that cannot be converted without a context, is marked
    // automatic.
    m_autoWidth = !(block->width > 0 && g);
    if (!m_autoWidth) {
        // To pixels and back, so that the stored size is a whole number of pixels.
        block->width = g->pixelToMmX(g->mmToPixelX(block->width));
        setLogicalWidth(block->width);
    }
    m_autoHeight = !(block->height > 0 && g);
    if (!m_autoHeight) {
        block->height = g->pixelToMmY(g->mmToPixelY(block->height));
        setLogicalHeight(block->height);
    }
    m_frame.setValue<quint8>(FrameRecord::Style, value<quint8>(ChartFrameStyle));
    m_frame.setValue<double>(FrameRecord::LineWidth, value<double>(ChartFrameWidth));
    // Uses the line width just written to the frame record, so the two lines must keep this order.
    computeMargins();
    m_pattern.setValue<quint8>(PatternRecord::Style, value<quint8>(PatternStyleByte));
    const QList<QPair<int, qint8>> defaults = {
        {PatternColorByte, 39}, {GridColorByte, 40}, {OutlineColorByte, 41}, {TextColorByte, 42}};
    // A colour number of 0 means that none was chosen. The default is written into the record
    // itself, so updateColors() needs no special case.
    for (const auto &entry : defaults) {
        if (value<qint8>(entry.first) == 0)
            setValue<qint8>(entry.first, entry.second);
    }
    // The captions are measured in the row-label font, which a new chart has not chosen yet.
    if (!m_rowMetrics)
        updateFonts();
    computeTicks();
    return false;
}

void GChart::applyPosition()
{
    GlobalContext *g = context();
    bc_gpos *block = gpos();
    if (g && block->width > 0) {
        block->width = g->pixelToMmX(g->mmToPixelX(block->width));
        setLogicalWidth(block->width);
    }
    if (g && block->height > 0) {
        block->height = g->pixelToMmY(g->mmToPixelY(block->height));
        setLogicalHeight(block->height);
    }
    // The margins are computed again afterwards, since they are pixel values and depend on the
    // current conversion.
    GElement::applyPosition();
    computeMargins();
}

QString GChart::describe() const
{
    return QStringLiteral("gchart(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

bool GChart::updateGeometry()
{
    GlobalContext *g = context();
    if (!g)
        return false;
    bc_gpos *block = gpos();
    const quint8 kind = value<quint8>(Kind);
    const Axis row = axis(RowAxis);
    const Axis column = axis(ColumnAxis);
    // A fixed cell size sets the length along the counted direction: 10 cells of 12 mm make a row
    // chart 120 mm wide. For columns the same rule sets the height.
    if (kind == 1 && row.cellSize > 0)
        block->width = row.count * row.cellSize;
    else if (kind == 0 && column.cellSize > 0)
        block->height = column.count * column.cellSize;
    // A size assigned by the layout overrides both the record and the cell computation, for each
    // side by itself.
    const QSizeF assigned = assignedSize();
    if (assigned.width() > 0)
        block->width = assigned.width();
    if (assigned.height() > 0)
        block->height = assigned.height();
    // The full area including margins; the drawing methods take those off themselves.
    m_plotSize = QSize(g->mmToPixelX(block->width), g->mmToPixelY(block->height));
    m_pattern.setValue<double>(PatternRecord::Width, block->width);
    m_pattern.setValue<double>(PatternRecord::Height, block->height);
    m_frame.setValue<double>(FrameRecord::Width, block->width);
    m_frame.setValue<double>(FrameRecord::Height, block->height);
    sizeFromGpos();
    paintRectRef().setSize(pixelRect().size());
    return true;
}

void GChart::updatePosition(double *x, double *y)
{
    const double px = x ? *x : gpos()->x;
    const double py = y ? *y : gpos()->y;
    m_pattern.setValue<double>(PatternRecord::X, px);
    m_pattern.setValue<double>(PatternRecord::Y, py);
    m_frame.setValue<double>(FrameRecord::X, px);
    m_frame.setValue<double>(FrameRecord::Y, py);
    placeBlock(x, y);
    // Read after placeBlock() has updated the pixel rectangle. paint() moves the painter here, so
    // the drawing methods count from 0.
    m_origin = pixelRect().topLeft();
    paintRectRef().moveTopLeft(m_origin);
}

bool GChart::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evtyp)
        *evtyp = ChartSourceType;
    return true;
}

// The point has to be relative to the chart's origin, like the stored bars. The first match wins
// where bars overlap, and there are no tips before a row chart has been painted. The text pointer
// may be null if only the hit matters.
bool GChart::toolTipAt(const QPoint &point, QString *text) const
{
    for (const auto &tip : m_toolTips) {
        if (tip.second.contains(point)) {
            if (text)
                *text = tip.first;
            return true;
        }
    }
    return false;
}

void GChart::updateColors()
{
    GlobalContext *g = context();
    if (g && g->colorModel().hasProgramModel(appId())) {
        ColorModel &colors = g->colorModel();
        m_gridColor = colors.color(value<qint8>(GridColorByte), appId());
        m_outlineColor = colors.color(value<qint8>(OutlineColorByte), appId());
        m_textColor = colors.color(value<qint8>(TextColorByte), appId());
        float rgb[3];
        colors.colorRgbF(value<qint8>(PatternColorByte), rgb, appId());
        RecordColour::setRgb(m_pattern, PatternRecord::Color, rgb);
        colors.setProgramFrameColors(m_frame, appId());
    } else {
        // Without a program's colour model the chart uses fixed colours: black lines and text, a
        // grey pattern and a white frame.
        m_gridColor = m_outlineColor = m_textColor = Qt::black;
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        const float white[3] = {1.0f, 1.0f, 1.0f};
        RecordColour::setRgb(m_pattern, PatternRecord::Color, grey);
        RecordColour::setRgb(m_frame, FrameRecord::Color1, white);
        RecordColour::setRgb(m_frame, FrameRecord::Color2, white);
    }
    const quint8 kind = value<quint8>(Kind);
    // Used for bars whose colour number has no legend entry, see barColor().
    if (g && (kind == 0 || kind == 1))
        m_defaultBarColor = g->colorModel().color(-77, -1);
    GElement::updateColors();
}

void GChart::updateFrameStyle()
{
    GlobalContext *g = context();
    if (!g)
        return;
    double width = g->designModel().value<double>(ElementDesignRecord::ListLineWidth);
    // The program's own design replaces the general one where it exists. The result is kept
    // between 0 and 100 pixels.
    if (g->designModel().hasProgramModel(appId()))
        width = g->designModel().programRecord(appId()).value<double>(ProgramDesignRecord::ListLineWidth);
    m_lineWidth = qBound(0, g->mmToPixel(width, true), 100);
}

void GChart::updateFonts()
{
    GlobalContext *g = context();
    if (!g)
        return;
    const qint8 tick = value<qint8>(TickFontByte);
    // A positive number selects one of the program's fonts; zero or a negative number selects a
    // built-in default. The row font below follows the same rule.
    m_tickFont = tick > 0 ? g->font(tick, appId()) : g->font(-3, -1);
    m_tickMetrics = std::make_unique<ZWFontMetrics>(m_tickFont);
    // The padding the drawing methods put around labels, half a narrow character of the tick font.
    m_inset = m_tickMetrics->narrowWidth() / 2;
    const qint8 row = value<qint8>(RowFontByte);
    m_rowFont = row > 0 ? g->font(row, appId()) : g->font(-16, -1);
    m_rowMetrics = std::make_unique<ZWFontMetrics>(m_rowFont);
    // Measured from scratch, because widths taken in the previous font no longer apply.
    m_widestLabel = 0;
    for (const auto &series : m_series) {
        if (labelPresent(*series.second))
            m_widestLabel = std::max(m_widestLabel, m_rowMetrics->horizontalAdvance(series.second->text(0)));
    }
}

bool GChart::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GChart *>(newer);
    if (!other || other == this)
        return false;
    // Copies the chart record alone. The series and texts added so far stay, as do their numbers.
    static_cast<ZWQbcgchart &>(*this) = static_cast<const ZWQbcgchart &>(*other);
    applyRecord();
    refreshDesign();
    return true;
}

void GChart::addChartw(const ZWQobject &series)
{
    // Keeps a copy of its own, so the caller's record is not needed after the call.
    auto copy = std::make_unique<ZWQbcgchartw>(series.getPackage());
    const int number = copy->value<quint8>(SeriesNumber);
    // The width only grows here, even when a narrower series replaces a wider one; updateFonts()
    // measures anew. Before the first font choice there is nothing to measure with, and
    // updateFonts() catches up on this series.
    if (labelPresent(*copy) && m_rowMetrics)
        m_widestLabel = std::max(m_widestLabel, m_rowMetrics->horizontalAdvance(copy->text(0)));
    // A series with the same number is replaced and its old record freed.
    m_series[number] = std::move(copy);
}

void GChart::addChartt(const ZWQobject &texts)
{
    auto copy = std::make_unique<ZWQbcgchartt>(texts.getPackage());
    const int number = copy->value<quint8>(TextsNumber);
    // Joined to its series by number while painting, so texts may arrive before or after the
    // series.
    m_texts[number] = std::move(copy);
}

QColor GChart::barColor(qint8 number) const
{
    // Number 2 reads its red, green and blue floats at 176 + 2 * 48 = 272, 276 and 280. Zero,
    // negative numbers and numbers from the legend count upwards get the default colour.
    if (number >= 1 && number < legendCount()) {
        const int at = LegendBase + LegendSize * number;
        return krsGlobals::colorFromRgbF(value<float>(at), value<float>(at + 4), value<float>(at + 8),
                                         1.0f);
    }
    return m_defaultBarColor;
}

// Turns a point in the chart into axis values: a row position from the height of one row and a
// value from the pixels per unit. With c = 50, s = 2 and a minimum of 0, x = 250 gives (250 - 50)
// / 2 = 100; with rows 30 pixels high, y = 75 gives 2.5.
QPointF GChart::valueAt(const QPointF &point) const
{
    const Axis a = axis(RowAxis);
    const int lineHeight = m_tickMetrics ? m_tickMetrics->rowHeight() : 0;
    const double labels = (a.flags & RowLabels) && m_widestLabel > 0 ? m_widestLabel : m_rowCaptionWidth;
    const double c = 2 * m_inset + labels;
    // At least one row, so the height is never divided by zero.
    const int rows = std::max(a.count, 1);
    const double h = (m_plotSize.height() - m_marginTop - m_marginBottom
                      - ((a.flags & LabelsInside) ? 0 : lineHeight))
        / rows;
    const double range = a.maximum - a.minimum;
    const double s = (m_plotSize.width() - c - m_marginLeft - m_marginRight) / range;
    QPointF result;
    // An empty range makes the scale infinite or undefined; that part of the result then stays 0.
    if (std::isfinite(s) && s != 0.0)
        result.setX((point.x() - c) / s + a.minimum);
    if (std::isfinite(h) && h != 0.0)
        result.setY(point.y() / h);
    if (GlobalContext *g = context()) {
        if (Logger *logger = g->getLogger())
            logger->log(QStringLiteral("Chart punkt berechnet x = ") + QString::number(result.x(), 'g', 6),
                        krsGlobals::Debug);
    }
    // Any kind other than 1 gets the two coordinates swapped.
    if (value<quint8>(Kind) != 1)
        result = QPointF(result.y(), result.x());
    return result;
}

// Draws two stacked arrowheads with their base on the given point. At size 20 the tips lie 10
// pixels out, at heights 5 and 15.
void GChart::drawArrow(QPainter *painter, const QPointF &at, double size, bool pointsLeft,
                       const QColor &color, bool outlined) const
{
    // Rejects NaN as well as sizes of 0 or less, which occur when a bar is no higher than the line
    // width.
    if (!(size > 0))
        return;
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, size);
    arrow.lineTo(size / 2, 3 * size / 4);
    arrow.lineTo(0, size / 2);
    arrow.lineTo(size / 2, size / 4);
    arrow.closeSubpath();
    QTransform transform;
    transform.translate(at.x(), at.y());
    // Mirrors the shape about its base before it is moved, so the base stays on the given point.
    if (pointsLeft)
        transform.scale(-1, 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(color);
    // An outlined arrow uses the pen the caller has set, which is the outline pen in a row chart.
    if (!outlined)
        painter->setPen(Qt::NoPen);
    painter->drawPath(transform.map(arrow));
    painter->restore();
}

// Paints in the order labels, bars with texts and arrows, tick labels, grid, so the grid lies on
// top. Series 0 is the bottom row. Horizontal positions are the left margin plus the label column
// c plus the scaled value.
void GChart::drawRowChart(QPainter *painter)
{
    const Axis a = axis(RowAxis);
    const int n = a.count;
    const double p = m_inset;
    const double w = m_lineWidth;
    const int lineHeight = m_tickMetrics ? m_tickMetrics->rowHeight() : 0;
    const double plotHeight = m_plotSize.height() - m_marginTop - m_marginBottom
        - ((a.flags & LabelsInside) ? 0 : lineHeight);
    // Without series the rows share the height as if there were one.
    const double h = plotHeight / std::max<size_t>(m_series.size(), 1);
    // Width of the label column; it stays 0 when the axis shows no row labels.
    double c = 0;
    if (a.flags & RowLabels) {
        painter->setPen(m_textColor);
        painter->setFont(m_rowFont);
        // With at least one labelled series each row gets its own label, otherwise the axis
        // caption is written once in the bottom row.
        if (m_widestLabel > 0) {
            for (int i = 0; i < n; ++i) {
                const auto found = m_series.find(i);
                if (found != m_series.end())
                    painter->drawText(QPointF(int(m_marginLeft + p), int(plotHeight - i * h - p)),
                                      found->second->text(0));
            }
            c = 2 * p + m_widestLabel;
        } else {
            painter->drawText(QPointF(int(m_marginLeft + p), int(plotHeight - p)), text(0));
            c = 2 * p + m_rowCaptionWidth;
        }
    }
    const double plotWidth = m_plotSize.width() - c - m_marginLeft - m_marginRight;
    const double range = a.maximum - a.minimum;
    // Guards the division below. An unscaled chart draws no bars and no ticks, but still gets its
    // horizontal lines.
    const bool scaled = std::isfinite(range) && range > 0 && plotWidth > 0;
    // Pixels per axis unit: 600 pixels for 0 to 480 give 1.25, so a bar from 120 to 240 starts 150
    // pixels into the plot and is 150 wide.
    const double s = scaled ? plotWidth / range : 0.0;
    // Filled again by the loop below, so the tips match the bars of this painting.
    m_toolTips.clear();
    const QPen outlinePen(m_outlineColor, w);
    const QRectF chartArea(0, 0, m_plotSize.width(), m_plotSize.height());
    for (const auto &entry : m_series) {
        if (!scaled)
            break;
        const int number = entry.first;
        const ZWQbcgchartw &series = *entry.second;
        const auto textsFound = m_texts.find(number);
        const ZWQbcgchartt *texts = textsFound == m_texts.end() ? nullptr : textsFound->second.get();
        const int textCount = texts ? qBound(0, int(texts->value<quint16>(TextCount)), MaxTexts) : 0;
        // Counts rows from the bottom: with a plot height of 300, rows of 100 and no margin,
        // series 0 starts at 200 and series 2 at 0.
        const double y = int(plotHeight - (number + 1) * h + m_marginTop);
        // Arrows sit lower than the bar's top by one line width for each row above the series.
        const double m = y + (n - number - 1) * w;
        // The count comes from the record and is limited, so the offsets below stay bounded.
        const int bars = std::min<int>(series.value<quint16>(BarCount), MaxBars);
        for (int i = 0; i < bars; ++i) {
            const int at = FirstBar + BarSize * i;
            const double start = series.value<double>(at + 8);
            // A bar running past the axis ends at its maximum.
            const double end = std::min(series.value<double>(at + 16), a.maximum);
            if (!std::isfinite(start) || !std::isfinite(end))
                continue;
            QRectF bar((start - a.minimum) * s + m_marginLeft + c, y, (end - start) * s, h);
            // A bar of no length inside the chart still shows its arrows and its text.
            const bool point = bar.width() == 0 && bar.left() >= 0 && bar.left() <= chartArea.right();
            if (!point) {
                // Clipped to the chart, so that text, arrows and tool tip refer to the visible
                // part. A bar wholly outside is skipped.
                bar = bar.intersected(chartArea);
                if (bar.isEmpty())
                    continue;
            }
            const QColor color = barColor(series.value<qint8>(at));
            painter->fillRect(bar, color);
            // Text i belongs to bar i; bars beyond the text count stay without text and tool tip.
            if (texts && i < textCount) {
                painter->setPen(m_textColor);
                painter->setFont(m_rowFont);
                painter->drawText(bar.translated(w + p, 0), texts->text(0, i));
                m_toolTips.append(qMakePair(texts->text(1, i), bar));
            }
            if (a.flags & BarOutlines) {
                painter->setPen(outlinePen);
                painter->drawLine(bar.topLeft(), bar.bottomLeft());
                painter->drawLine(bar.topRight(), bar.bottomRight());
            }
            const quint8 barFlags = series.value<quint8>(at + 2);
            const bool outlined = a.flags & BarOutlines;
            if (barFlags & 0x01)
                drawArrow(painter, QPointF(bar.left() + w, m), bar.height() - w, true, color, outlined);
            if (barFlags & 0x02)
                drawArrow(painter, QPointF(bar.right() + w, m), bar.height() - w, false, color, outlined);
        }
    }
    painter->setPen(m_gridColor);
    painter->setFont(m_tickFont);
    // Pixels from one tick to the next: a unit of 60 at 1.25 pixels gives 75.
    const double d = a.unit * s;
    const double x0 = m_marginLeft + c;
    double y = m_marginTop;
    const int ticks = scaled ? m_rowTicks : 0;
    // The grid goes to the painter in one call after the labels, which never cross its lines.
    QVector<QLineF> grid;
    grid.reserve((ticks + 1) * n);
    for (int r = 0; r < n; ++r) {
        // Starts over for each row, as the labels are written in the last row alone. Values are in
        // steps: a minimum of 480 with a unit of 60 starts at 8.
        double tickValue = a.minimum / a.unit;
        for (int j = 0; j < ticks; ++j) {
            const double x = x0 + j * d;
            // The line at the left edge appears only where it separates a label column from the
            // plot.
            if (j > 0 || (a.flags & RowLabels))
                grid.append(QLineF(x, y, x, y + h));
            if (r == n - 1) {
                if (a.flags & TicksOrGrid) {
                    const QString label = QString::number(tickValue, 'g', 6);
                    if (a.flags & LabelsInside)
                        painter->drawText(QPointF(int(x + p), int(y + h - p)), label);
                    else
                        painter->drawText(QPointF(int(x + p), int(plotHeight + (m_tickMetrics ? m_tickMetrics->height() : 0))),
                                          label);
                }
                tickValue += 1;
            }
        }
        y += h;
        // With the labels inside, the last row gets no closing line at the bottom.
        if (r < n - 1 || !(a.flags & LabelsInside))
            grid.append(QLineF(x0, y, x0 + plotWidth, y));
    }
    painter->drawLines(grid);
}

// Paints columns that grow upwards, with series 0 at the right. Returns without drawing when there
// are no columns, no room or no valid range, which also guards the divisions.
void GChart::drawColumnChart(QPainter *painter)
{
    const Axis a = axis(ColumnAxis);
    const double l = m_marginLeft;
    const double p = m_inset;
    double plotWidth = m_plotSize.width() - 2 * l;
    // Reserves the width of the maximum's label plus padding when labels stand outside the plot.
    if (!(a.flags & LabelsInside) && m_tickMetrics)
        plotWidth -= 2 * p + m_tickMetrics->horizontalAdvance(QString::number(a.maximum / a.unit, 'g', 6));
    if (a.count <= 0 || plotWidth <= 0)
        return;
    // Whole pixels, so columns line up exactly; 500 pixels for 7 columns give 71 each and leave 3
    // unused.
    const int c = int(plotWidth / a.count);
    const int rowLine = m_rowMetrics ? m_rowMetrics->rowHeight() : 0;
    const double plotHeight = int(m_plotSize.height() - 2 * l - rowLine);
    const double range = a.maximum - a.minimum;
    if (!(std::isfinite(range) && range > 0) || plotHeight <= 0)
        return;
    const double s = plotHeight / range;
    if (a.flags & BarOutlines)
        painter->setPen(m_outlineColor);
    const QRectF chartArea(0, 0, m_plotSize.width(), m_plotSize.height());
    for (const auto &entry : m_series) {
        const int number = entry.first;
        const ZWQbcgchartw &series = *entry.second;
        // With a plot width of 500, columns of 100 and no margin, series 0 starts at 400 and
        // series 4 at 0.
        const double x = int(plotWidth - (number + 1) * c + l);
        const int bars = std::min<int>(series.value<quint16>(BarCount), MaxBars);
        for (int i = 0; i < bars; ++i) {
            const int at = FirstBar + BarSize * i;
            const double start = series.value<double>(at + 8);
            const double end = std::min(series.value<double>(at + 16), a.maximum);
            if (!std::isfinite(start) || !std::isfinite(end))
                continue;
            // Height and distance from the bottom in whole pixels, limited so that extreme values
            // do not reach the painter as huge coordinates.
            const double k = std::trunc(std::clamp((end - start) * s, -1e6, 1e6));
            const double e = std::trunc(std::clamp((start - a.minimum) * s, -1e6, 1e6));
            // The y axis points down, so the top is the plot height less both parts. With a height
            // of 200, 2 pixels per unit and a minimum of 0, a bar from 10 to 40 has e = 20 and k =
            // 60, and its top is at 120.
            QRectF bar(x, plotHeight - e - k, c, k);
            // A bar of no height inside the chart still shows its outline.
            const bool point = k == 0 && bar.top() >= 0 && bar.top() <= chartArea.bottom();
            if (!point) {
                bar = bar.intersected(chartArea);
                if (bar.isEmpty())
                    continue;
            }
            painter->fillRect(bar, barColor(series.value<qint8>(at)));
            // Only the ends in value direction are outlined, with the pen set before the loop.
            if (a.flags & BarOutlines) {
                painter->drawLine(bar.topLeft(), bar.topRight());
                painter->drawLine(bar.bottomLeft(), bar.bottomRight());
            }
        }
    }
    if (a.flags & TicksOrGrid) {
        painter->setPen(m_gridColor);
        double x = l;
        for (int i = 0; i < a.count; ++i) {
            x += c;
            // With the labels inside, the last column gets no separator on its right.
            if (i == a.count - 1 && (a.flags & LabelsInside))
                break;
            painter->drawLine(QPointF(x, plotHeight - l - rowLine), QPointF(x, plotHeight - rowLine));
        }
    }
}

void GChart::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                   int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (!painter)
        return;
    // Background and frame come first, since the chart is drawn over them. Their records carry
    // their own position, so they are painted before the painter is moved.
    if (renderer) {
        renderer->drawMuster(m_pattern, painter);
        renderer->drawBorder(m_frame, painter, m_sideMask, nullptr);
    }
    const quint8 kind = value<quint8>(Kind);
    if (kind > 1)
        return;
    // The saved state undoes the move to the chart's origin and the pens and fonts set while
    // drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->translate(m_origin);
    if (kind == 1)
        drawRowChart(painter);
    else
        drawColumnChart(painter);
    painter->restore();
}
