/*
 * Places elements in lines from left to right and then lines up the columns they share.
 * placeElements sizes the sub-layouts, lets flowElements break the lines and gather column
 * statistics, and hands those to alignColumns, which fixes the column positions and flows once
 * more. If the result is too wide and the record names no column count, it tries again with fewer
 * columns; without any column statistics, stretchLineEnds widens sub-layouts at the line ends
 * instead. Each flow leaves one end position per line in m_lineWidths, which calculateSize later
 * uses to centre or right-align the lines, so it has to run after a placement.
 */
#include "view/forms/innerhozlayout.h"

#include "records/bcgpos.h"
#include "service/globalcontext.h"
#include "view/elements/gelement.h"
#include "view/forms/glayout.h"
#include "view/windows/layoutrecord.h"

#include <algorithm>

using namespace LayoutRecord;

namespace {

constexpr quint8 FieldType = 11;
// Bit in Eigen that makes alignColumns compute column positions even when Spalten gives a fixed
// count.
constexpr quint8 HozEigenStep = 0x10;

} // namespace

InnerHOZLayout::InnerHOZLayout(GlobalContext *context, int appId, const char *record,
                               QWidget *parent)
    : InnerBreakLayout(context, appId, record, parent)
{
    setObjectName(QStringLiteral("HOZ layout ")
                  + QString::number(layoutRecord().value<qint32>(Layevnr)));
}

InnerHOZLayout::~InnerHOZLayout() = default;

// Walks the elements once, keeping the pen position x, y in millimetres and the line j and column
// k of the next cell. The caller must set width and height to zero first, because both are only
// raised here and height also decides where the next line starts.
void InnerHOZLayout::flowElements(quint16 leadFlags, double *width, double *height, int perLine)
{
    GlobalContext *ctx = context();
    FlowPass pass = beginFlow(layoutRecord().value<quint16>(Spalten), perLine);
    const QList<GElement *> &list = pass.elements;
    Limit &limit = pass.limit;
    const float W = float(m_available.width());
    // The low byte of leadFlags asks for the distance before the first element of a line, the high
    // byte for the one above the first line.
    const bool leadLeft = leadFlags & 0x00FF;
    const bool leadTop = leadFlags & 0xFF00;
    double x = pass.start;
    double y = 0.0;
    int j = 0;
    int k = 0;
    for (int i = 0; i < list.size(); ++i) {
        GElement *u = list.at(i);
        if (isSkipped(u))
            continue;
        applyInputWidth(u);
        double w = 0.0;
        double h = 0.0;
        u->logicalSize(&w, &h, k == 0 ? 1 : 0);
        const Distances dist = distancesOf(u, pass.own);
        // flowStep gets the addresses of i, k and x and may move them; on Restart nothing is
        // placed in this round and the loop goes on from whatever i then holds.
        const FlowStep step = flowStep(pass, u, x + w > W, &i, &k, &x);
        if (step == FlowStep::Restart)
            continue;
        if (step == FlowStep::SameLine) {
            if (k > 0) {
                const bool field = u->recordType() == FieldType;
                // A field in a known column starts at that column, wherever the element before it
                // ended. With a column position of 52 and a left distance of 3 it starts at 55;
                // other elements follow on from x.
                x = dist.left + (field && k < m_positions.size() ? m_positions.at(k) : x);
            }
            if (k == 0 && leadLeft)
                x += dist.left;
            if (i == 0 && leadTop)
                y = dist.top;
        } else {
            // height is the lowest edge of everything placed so far, so a new line clears the
            // tallest element above it, not just the last one.
            y = *height + dist.top;
            // The end of the finished line has to be stored before x goes back to the line start.
            m_lineWidths.append(x);
            if (separatorsOn() && ctx) {
                // The separator lies at the old y, and y then moves down by its thickness so that
                // the new line does not cover it.
                recordSeparator(ctx->mmToPixelY(y), ctx->mmToPixelX(x));
                y += m_separatorMm;
            }
            x = (leadLeft ? dist.left : 0.0) + (isSubLayout(u) ? 0.0 : pass.startOffset);
            ++j;
            k = 0;
            pass.line.clear();
        }
        if (limit.m > 1 && k > 0 && (k + 1) % limit.m == 0)
            limit.g = k + 1;
        u->setLayoutCell(j, k);
        // updatePosition gets copies, so a value it writes back cannot disturb the flow.
        double px = x;
        double py = y;
        u->updatePosition(&px, &py);
        x += w;
        pass.place(i, k, x);
        *width = std::max(*width, x);
        *height = std::max(*height, y + h);
        if (m_statisticsWanted) {
            if (k < m_counts.size() && limit.m == 1 && !u->breaksLine())
                limit.g = m_counts.size();
            enterColumn(k, u, 1, u->captionWidth(), u->inputWidth());
        }
        ++k;
    }
    // A line's end is otherwise stored when the next line begins, so the last line needs its own
    // entry here.
    m_lineWidths.append(x);
    if (separatorsOn() && ctx && m_separators.size() >= 1)
        extendLastSeparator(ctx->mmToPixelX(x));
    endFlow(pass);
}

// Gives the elements of each column a common caption width, then flows again with the columns at
// fixed positions. It relies on the statistics of the preceding flow.
void InnerHOZLayout::alignColumns(quint16 leadFlags, double *width, double *height, int columns)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    // Switched off before the second flow, which would otherwise count every element again.
    m_statisticsWanted = false;
    QSize offer(-1, -1);
    const bool captions = hasCaptionColumn();
    // Adds up the heights of one column, automatic ones in sa and the others in sf, for
    // distributeStretch. The height is taken before a sub-layout is reordered to the offered
    // width.
    auto measure = [&](GElement *e, int *automatic, double *sa, double *sf) {
        double w = 0.0;
        double h = 0.0;
        e->logicalSize(&w, &h, 1);
        if (e->isAutoSize(true) && isSubLayout(e)) {
            if (auto *layout = dynamic_cast<GLayout *>(e))
                layout->reorderElements(offer, leadFlags, false);
        }
        if (e->isAutoSize(false)) {
            ++*automatic;
            *sa += h;
        } else {
            *sf += h;
        }
    };
    if (!m_columnElements.isEmpty() && !m_columnElements.first().isEmpty()) {
        const int c = ctx->mmToPixelX(captionColumnWidth());
        offer.setWidth(c + m_inputs.first());
        int automatic = 0;
        double sa = 0.0;
        double sf = 0.0;
        for (GElement *e : m_columnElements.first()) {
            e->applyLayoutOptions(layoutOptions(), c);
            measure(e, &automatic, &sa, &sf);
        }
        if (automatic > 0)
            distributeStretch(sa, sf, offer, leadFlags);
    }
    int lastAutomatic = 0;
    double lastSa = 0.0;
    double lastSf = 0.0;
    // The sums start anew for each filled column, so after the loop they describe the last filled
    // one, and only that one is stretched besides the first.
    for (int i = 1; i < columns && i < m_columnElements.size(); ++i) {
        if (m_columnElements.at(i).isEmpty())
            continue;
        lastAutomatic = 0;
        lastSa = lastSf = 0.0;
        const int bw = captions ? m_captions.at(i) : 0;
        if (captions)
            offer.setWidth(m_inputs.at(i) + bw);
        for (GElement *e : m_columnElements.at(i)) {
            e->setCaptionWidth(bw);
            measure(e, &lastAutomatic, &lastSa, &lastSf);
        }
    }
    if (lastAutomatic > 0)
        distributeStretch(lastSa, lastSf, offer, leadFlags);
    *width = 0.0;
    *height = 0.0;
    // Left empty when neither condition below holds; flowElements then finds no column position
    // and simply continues at x.
    m_positions.clear();
    if (layoutRecord().value<quint16>(Spalten) == 0 || (recordByte(Eigen) & HozEigenStep)) {
        double x0 = (leadFlags & 0x00FF) ? abst(0) : 0.0;
        if (layoutIndex() == 0)
            x0 = captionOffset();
        m_positions.append(x0);
        // Each column starts after the caption, the input and the distance of the one before: from
        // 2 with caption 30, input 50 and distance 2, the next starts at 84.
        for (int i = 0; i + 1 < columns && i < m_inputs.size(); ++i) {
            double cw = i == 0 ? captionColumnWidth()
                               : ctx->pixelToMmX(captions ? m_captions.at(i) : 0);
            cw += ctx->pixelToMmX(m_inputs.at(i));
            m_positions.append(m_positions.last() + cw + abst(0));
        }
    }
    flowElements(leadFlags, width, height, columns);
}

// Lets a sub-layout that ends a line take the width the line leaves free. Nothing is done when
// each element has a line of its own.
void InnerHOZLayout::stretchLineEnds(QSize available, quint16 leadFlags, bool deep)
{
    GlobalContext *ctx = context();
    const QList<GElement *> list = elements();
    if (!ctx || m_lineWidths.isEmpty() || m_lineWidths.size() == list.size() || list.isEmpty())
        return;
    auto stretch = [&](GElement *last, double lineWidth) {
        auto *layout = isSubLayout(last) ? dynamic_cast<GLayout *>(last) : nullptr;
        if (!layout)
            return;
        double lw = 0.0;
        double lh = 0.0;
        layout->logicalSize(&lw, &lh, 1);
        // The rest of the line keeps its width: with 200 available, a line of 150 and a sub-layout
        // of 40, the sub-layout is offered 200 - 110 = 90.
        layout->reorderElements(
            QSize(ctx->mmToPixelX(m_available.width() - (lineWidth - lw)), available.height()),
            leadFlags, deep);
    };
    int i = 0;
    double lineWidth = m_lineWidths.first();
    double lineY = list.first()->gpos()->y;
    GElement *last = list.first();
    for (GElement *e : list) {
        // A larger y marks the next line, so the element before this one ended the previous line.
        if (e->gpos()->y > lineY) {
            stretch(last, lineWidth);
            ++i;
            lineWidth = m_lineWidths.value(i, lineWidth);
            lineY = e->gpos()->y;
        }
        last = e;
    }
    // No element follows the last line, so the loop has not handled its end.
    stretch(list.last(), lineWidth);
}

bool InnerHOZLayout::placeElements(QSize available, quint16 leadFlags, bool deep)
{
    if (!sizeChanged(available, deep) || elements().isEmpty())
        return false;
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    // The sub-layouts are sized several times below; their widgets follow the last result once.
    const GLayout::DeferredWidgets deferred;
    // Sub-layouts come first, since the flow below measures them like other elements.
    for (qint32 number : subLayoutNumbers()) {
        if (GLayout *layout = subLayout(number))
            layout->reorderElements(available, leadFlags, deep);
    }
    double width = 0.0;
    double height = 0.0;
    if (elements().size() == 1)
        placeSingleElement(&width, &height);
    else
        flowElements(leadFlags, &width, &height, 0);
    int n = m_counts.size();
    if (n > 0 && m_statisticsWanted) {
        alignColumns(leadFlags, &width, &height, n);
        const double W = ctx->pixelToMmSize(lastAvailableSize()).width();
        if (width > W && layoutRecord().value<quint16>(Spalten) == 0 && n > 1) {
            int c = n;
            while (true) {
                if (hasCaptionColumn()) {
                    clearStatistics();
                    // alignColumns has switched the statistics off, so they must be wanted again
                    // for the narrower flow to gather them.
                    m_statisticsWanted = true;
                }
                const float previous = float(width);
                width = height = 0.0;
                flowElements(leadFlags, &width, &height, c - 1);
                const int reduced = m_counts.size();
                alignColumns(leadFlags, &width, &height, reduced);
                // Starting from five columns, the first round asks for four. Another round follows
                // only if the result is still too wide, its width has changed and the flow counted
                // two or three columns.
                if (!(width > W && float(width) != previous && reduced < c - 1 && reduced > 1))
                    break;
                c = reduced;
            }
        }
    } else if (n == 0) {
        stretchLineEnds(available, leadFlags, deep);
    }
    finishFlow(width, height);
    return true;
}

// Moves whole lines sideways for a centred or right-aligned layout; anchor 0 leaves them as
// placed.
void InnerHOZLayout::calculateSize()
{
    const QList<GElement *> list = elements();
    GlobalContext *ctx = context();
    if (list.isEmpty() || !ctx)
        return;
    if (list.size() == 1)
        applyFillRule();
    const quint8 anchor = layoutGpos()->xanchor;
    if (m_lineWidths.isEmpty() || anchor == 0)
        return;
    const double P = ctx->pixelToMmX(placedSize().width());
    const double f = anchor == 1 ? 0.5 : 1.0;
    int i = 0;
    double lineY = list.first()->gpos()->y;
    // Subtracting the first element's x makes the line start exactly at the free space: with 200
    // placed, a line of 150 and anchor 1 it starts at 25. A line already there gets a shift of
    // zero.
    double shift = (P - m_lineWidths.first()) * f - list.first()->gpos()->x;
    for (GElement *e : list) {
        if (e->gpos()->y > lineY) {
            ++i;
            lineY = e->gpos()->y;
            shift = (P - m_lineWidths.value(i, m_lineWidths.last())) * f - e->gpos()->x;
        }
        double x = e->gpos()->x + shift;
        double y = lineY;
        e->updatePosition(&x, &y);
    }
}
