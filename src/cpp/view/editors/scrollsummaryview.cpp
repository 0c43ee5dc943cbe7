/*
 * Draws a narrow strip that stands for a whole text, with coloured bars where lines carry markers
 * or where a comparison found differences. Both sources are maps owned elsewhere and read at each
 * paint through plain pointers; the differences win while their mode is on and a map is set. The
 * setters for block count, visible height and line height supply the scale from lines to pixels
 * and request a repaint. Painting first collects the bars in map order, then drops the hidden ones
 * and draws the rest. A left click goes the other way, from pixel to line, and is emitted as a
 * signal.
 */
#include "view/editors/scrollsummaryview.h"

#include "model/colormodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPair>
#include <QSet>

namespace {

constexpr double MinMarkerMm = 1.5;
constexpr double MarkerLineShare = 0.3;
constexpr double StackedMarkShift = 0.15;

} // namespace

ScrollSummaryView::ScrollSummaryView(const QMultiMap<int, int> *markers, GlobalContext *context, QWidget *parent)
    : QWidget(parent), m_markers(markers), m_context(context)
{
    // A bar is at least 1.5 mm high on the screen, or 4 pixels when there is no context to convert
    // with.
    m_minMarkerHeight = context ? context->mmToPixelYF(MinMarkerMm) : 4.0;
    m_markerHeight = m_minMarkerHeight;
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setMouseTracking(true);
    applyDesign();
}

void ScrollSummaryView::applyDesign()
{
    if (!m_context)
        return;
    ColorModel &colours = m_context->colorModel();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colours.color(-8));
    setPalette(palette);
    m_errorColor = colours.color(-77);
    m_warningColor = colours.color(-81);
    m_parserColor = colours.color(-79);
    m_todoColor = colours.color(-118);
    update();
}

void ScrollSummaryView::applyFont()
{
    if (!m_context)
        return;
    const ZWFontMetrics metrics(m_context->font(-14, -1));
    setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('W')));
    // The line height also determines the bar height, so a new font goes through the setter.
    setLineHeight(metrics.height());
}

void ScrollSummaryView::setDiffMode(bool on)
{
    // Switching on has no visible effect until showDiffMarks has supplied a map; switching off
    // keeps that map and returns to the markers.
    m_diffMarksShown = on;
    update();
}

void ScrollSummaryView::showDiffMarks(const QMap<int, DiffHunk> *diffs)
{
    m_diffs = diffs;
    m_diffMarksShown = true;
    update();
}

void ScrollSummaryView::setBlockCount(int count)
{
    // The share of the strip one line takes: 200 lines give 0.005. An empty text counts as one
    // line, which avoids a division by zero.
    m_perLine = 1.0 / qMax(1, count);
    update();
}

void ScrollSummaryView::setVisibleHeight(int height)
{
    m_visibleHeight = height;
    update();
}

void ScrollSummaryView::setLineHeight(int height)
{
    m_lineHeight = height;
    m_markerHeight = qMax(m_minMarkerHeight, MarkerLineShare * height);
    update();
}

void ScrollSummaryView::processEditorDeleted()
{
    // Painting and hit-testing check this pointer for null, so dropping it keeps them from reading
    // a map that has gone with its editor.
    m_markers = nullptr;
    update();
}

QColor ScrollSummaryView::markColor(int kind, const QColor &previous) const
{
    switch (kind) {
    case 0:
        return m_errorColor;
    case 1:
        return m_todoColor;
    case 2:
        return m_warningColor;
    case 3:
        return Qt::blue;
    case 4:
        return Qt::darkGreen;
    case 5:
        return Qt::green;
    case 6:
        return Qt::darkRed;
    case 7:
        return Qt::darkYellow;
    case 8:
        return m_parserColor;
    default:
        // An unknown kind takes the colour of the mark before it in the map, or the error colour
        // if it is the first.
        return previous;
    }
}

void ScrollSummaryView::paintEvent(QPaintEvent *event)
{
    const bool diffs = m_diffMarksShown && m_diffs;
    // With nothing to show, the automatically filled background remains as it is.
    if (!diffs && !m_markers)
        return;
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Window));
    const double scale = visibleHeight() * m_perLine;
    std::vector<Mark> marks;
    const auto mark = [&](double y, double height, const QColor &colour) {
        // Fractions are cut off, so the height is kept at 1 pixel or more.
        marks.push_back({int(y), qMax(1, int(height)), colour});
    };
    if (diffs) {
        marks.reserve(size_t(m_diffs->size()));
        for (auto it = m_diffs->constBegin(); it != m_diffs->constEnd(); ++it) {
            const QColor colour = it->kind == DiffHunk::MoreRemoved ? m_errorColor
                                  : it->kind == DiffHunk::MoreAdded ? m_warningColor
                                                                    : m_parserColor;
            mark((it.key() + 1) * scale, qMax(m_markerHeight, m_lineHeight * it->size * m_perLine), colour);
        }
    } else {
        marks.reserve(size_t(m_markers->size()));
        QColor colour = m_errorColor;
        // The marks of a line come most recently added first.
        int previousLine = 0;
        int stacked = 0;
        for (auto it = m_markers->constBegin(); it != m_markers->constEnd(); ++it) {
            stacked = it == m_markers->constBegin() || it.key() != previousLine ? 0 : stacked + 1;
            previousLine = it.key();
            colour = markColor(it.value(), colour);
            mark(it.key() * scale + stacked * m_lineHeight * StackedMarkShift, m_markerHeight, colour);
        }
    }
    drawMarks(painter, area.width(), marks);
}

void ScrollSummaryView::drawMarks(QPainter &painter, int width, const std::vector<Mark> &marks)
{
    // A long text has many marks on one pixel row: the same rectangle, drawn over and over. Only
    // the last of them is seen where it is opaque, so the ones before it are left out: the strip
    // looks as if all were drawn, at a fraction of the cost (tens of thousands of rectangles held
    // the GUI thread for 100 ms).
    std::vector<bool> drawn(marks.size(), true);
    QSet<QPair<int, int>> coveredLater;
    // Runs from the last mark to the first, since later ones are painted on top. The place leaves
    // out the colour: a red bar is dropped when an opaque green one of the same row and height
    // follows. A translucent bar hides nothing, so it is not recorded.
    for (size_t i = marks.size(); i-- > 0;) {
        const Mark &mark = marks[i];
        const QPair<int, int> place{mark.y, mark.height};
        if (coveredLater.contains(place))
            drawn[i] = false;
        else if (mark.colour.alpha() == 255)
            coveredLater.insert(place);
    }
    QColor current;
    bool first = true;
    // The remaining marks are drawn in their original order, so bars that overlap only partly
    // still cover each other as before.
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!drawn[i])
            continue;
        const Mark &mark = marks[i];
        // Brush and pen are set only when the colour changes. The flag makes sure that the first
        // mark sets them whatever its colour is.
        if (first || mark.colour != current) {
            painter.setBrush(QBrush(mark.colour, Qt::SolidPattern));
            painter.setPen(QPen(mark.colour.darker(120), 1));
            current = mark.colour;
            first = false;
        }
        painter.drawRect(QRect(0, mark.y, width, mark.height));
    }
}

int ScrollSummaryView::lineAt(int y) const
{
    const double count = lineCount();
    const double height = visibleHeight();
    int line = int(y * count / height);
    // A line with a marker of its own is taken as it is; the search around it is for clicks that
    // fall beside one.
    if (m_markers && !m_markers->isEmpty() && !m_markers->contains(line)) {
        // A click on a drawn marker hits its line.
        const int from = int((y - m_markerHeight) * count / height);
        const int to = int((y + m_markerHeight) * count / height);
        const auto near = m_markers->lowerBound(from);
        if (near != m_markers->constEnd() && near.key() <= to)
            line = near.key();
    }
    return line;
}

void ScrollSummaryView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    emit overviewPressed(lineAt(event->pos().y()));
}

void ScrollSummaryView::mouseMoveEvent(QMouseEvent *event)
{
    const int line = int(event->pos().y() * lineCount() / visibleHeight());
    // Serves as a yes or no below: anything above 0 means that the line under the pointer has a
    // mark in the map now shown.
    double reach = 0.0;
    if (m_diffMarksShown && m_diffs) {
        if (m_diffs->contains(line))
            reach = m_lineHeight * m_diffs->value(line).size;
    } else if (m_markers && m_markers->contains(line)) {
        reach = m_markerHeight;
    }
    if (reach > 0) {
        setCursor(Qt::PointingHandCursor);
        m_handCursorShown = true;
    } else {
        resetCursor();
    }
}

void ScrollSummaryView::leaveEvent(QEvent *event)
{
    resetCursor();
    QWidget::leaveEvent(event);
}

void ScrollSummaryView::resetCursor()
{
    // Leaves a cursor alone that this view did not set.
    if (!m_handCursorShown)
        return;
    unsetCursor();
    m_handCursorShown = false;
}
