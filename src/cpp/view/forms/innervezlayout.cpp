/*
 * Stacks the elements downwards in columns and then evens the columns out. placeElements drives
 * it: sub-layouts are sized first, flowElements places everything, and alignColumns uses the
 * column statistics of that flow to offer sizes and flow again. Depending on the height left, one
 * more flow with a row less or a row more per column may follow. The passes share those
 * statistics, which flowElements enters only while m_statisticsWanted is set, so a collecting flow
 * has to come before an alignment. Flow positions are in millimetres, while caption widths and
 * offers are in pixels.
 */
#include "view/forms/innervezlayout.h"

#include "records/bcgpos.h"
#include "service/globalcontext.h"
#include "view/elements/gelement.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/windows/layoutrecord.h"

#include <algorithm>

using namespace LayoutRecord;

namespace {

// Bit of the record's Eigen byte: when set, the flow after an alignment gets the common row count
// even if Zeilen is not zero.
constexpr quint8 VezEigenStep = 0x10;

// The rows, caption and input width of a nested layout's first column; false without.
bool nestedCounts(GElement *element, int *rows, int *caption, int *input)
{
    auto *layout = dynamic_cast<GLayout *>(element);
    InnerLayoutInterface *inner = layout ? layout->innerLayout() : nullptr;
    if (!inner)
        return false;
    // Starts below zero, so an inner layout that reports no rows ends in false and the caller's
    // values stay untouched.
    int r = -1;
    int c = 0;
    int i = 0;
    inner->lineCounts(&r, &c, &i);
    if (r <= 0)
        return false;
    *rows = r;
    *caption = c;
    *input = i;
    return true;
}

} // namespace

InnerVEZLayout::InnerVEZLayout(GlobalContext *context, int appId, const char *record,
                               QWidget *parent)
    : InnerBreakLayout(context, appId, record, parent)
{
    setObjectName(QStringLiteral("VEZ layout ")
                  + QString::number(layoutRecord().value<qint32>(Layevnr)));
}

InnerVEZLayout::~InnerVEZLayout() = default;

// Only raises width and height, and a new column starts at the width reached so far. The caller
// therefore has to zero both before every repeated pass.
void InnerVEZLayout::flowElements(quint16 leadFlags, double *width, double *height, int perColumn)
{
    GlobalContext *ctx = context();
    FlowPass pass = beginFlow(layoutRecord().value<quint16>(Zeilen), perColumn);
    const QList<GElement *> &list = pass.elements;
    Limit &limit = pass.limit;
    const float H = float(m_available.height());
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
        u->logicalSize(&w, &h, 1);
        const Distances dist = distancesOf(u, pass.own);
        // Takes i, k and y by address because the step may rewind the flow. Restart still passes
        // through the loop's ++i.
        const FlowStep step = flowStep(pass, u, y + h > H, &i, &k, &y);
        if (step == FlowStep::Restart)
            continue;
        if (step == FlowStep::SameLine) {
            // The first element of a column gets its top distance only when the high byte of
            // leadFlags is set.
            if (k > 0 || leadTop)
                y += dist.top;
        } else {
            const double bottom = y;
            x = *width;
            if (separatorsOn() && ctx) {
                recordSeparator(ctx->mmToPixelX(x), ctx->mmToPixelY(bottom));
                x += m_separatorMm;
            }
            y = leadTop ? dist.top : 0.0;
            ++j;
            k = 0;
            pass.line.clear();
        }
        // Remembers the last row count that fills whole groups of limit.m: with m = 3, row index 2
        // sets g to 3 and index 5 sets it to 6.
        if (limit.m > 1 && k > 0 && (k + 1) % limit.m == 0)
            limit.g = k + 1;
        double px = x;
        // Only a nested layout in the first column is moved back by the start offset; plain
        // elements keep it.
        if (j == 0 && isSubLayout(u))
            px -= pass.startOffset;
        u->setLayoutCell(k, j);
        px += dist.left;
        double py = y;
        u->updatePosition(&px, &py);
        y += h;
        pass.place(i, k, y);
        *height = std::max(*height, y);
        *width = std::max(*width, x + w);
        int inc = 1;
        int caption = 0;
        int input = 0;
        if (isSubLayout(u)) {
            int rows = 0;
            if (nestedCounts(u, &rows, &caption, &input))
                inc = rows;
        } else {
            caption = u->captionWidth();
            input = u->inputWidth();
        }
        if (m_statisticsWanted)
            enterColumn(j, u, inc, caption, input);
        // A nested layout takes as many rows as its own first column has: placed at row 1 with 3
        // rows, it puts the next element at row 4.
        k += inc;
    }
    if (separatorsOn() && ctx && m_separators.size() >= 1)
        extendLastSeparator(ctx->mmToPixelY(y));
    endFlow(pass);
}

// Returns the largest row count among the columns as counted before its own flow, or 0 without
// statistics. It sets rebuilt when the statistics were collected anew and never clears it.
int InnerVEZLayout::alignColumns(quint16 leadFlags, double *width, double *height, bool *rebuilt)
{
    GlobalContext *ctx = context();
    if (!ctx || m_counts.isEmpty())
        return 0;
    // Off, so that the flow below does not enter the same elements twice; visit turns it on again
    // when a nested layout changes its row count, as the counts are then outdated.
    m_statisticsWanted = false;
    int rows = m_counts.first();
    QSize offer(-1, -1);
    int used = 0;
    const int columns = m_counts.size();
    const bool captions = hasCaptionColumn();
    // Captures offer by reference, so the offer's width must be set before a column is visited.
    // Heights are summed separately for automatic and fixed elements, as distributeStretch needs
    // both.
    auto visit = [&](GElement *e, int *automatic, double *sa, double *sf) {
        double w = 0.0;
        double h = 0.0;
        e->logicalSize(&w, &h, 1);
        auto *layout = isSubLayout(e) ? dynamic_cast<GLayout *>(e) : nullptr;
        if (layout && ((e->isAutoSize(true) && columns > 1) || layout->needsRecalculation(false))) {
            const int before = layout->rowCount();
            layout->reorderElements(offer, leadFlags, false);
            if (layout->rowCount() != before)
                m_statisticsWanted = true;
        }
        if (e->isAutoSize(false)) {
            ++*automatic;
            *sa += h;
        } else {
            *sf += h;
        }
    };
    if (m_counts.first() > 0) {
        const int c = ctx->mmToPixelX(captionColumnWidth());
        used = c + m_inputs.first();
        offer.setWidth(used);
        int automatic = 0;
        double sa = 0.0;
        double sf = 0.0;
        const QList<GElement *> column = m_columnElements.first();
        for (GElement *e : column) {
            e->applyLayoutOptions(layoutOptions(), c);
            visit(e, &automatic, &sa, &sf);
        }
        if (automatic > 0)
            distributeStretch(sa, sf, offer, leadFlags);
    }
    for (int i = 1; i < columns && i < m_columnElements.size(); ++i) {
        if (m_columnElements.at(i).isEmpty())
            continue;
        int automatic = 0;
        double sa = 0.0;
        double sf = 0.0;
        int iw = m_inputs.at(i);
        // The last column takes what the earlier ones leave, provided the flow fitted the width.
        const bool restOfWidth = i == columns - 1 && *width <= m_available.width();
        if (restOfWidth)
            iw = lastAvailableSize().width() - used;
        int bw = 0;
        if (captions) {
            bw = m_captions.at(i);
            used += bw + iw;
            // The remaining width already contains the caption: with 800 available and 500 used,
            // the offer is 300, not 300 plus bw.
            offer.setWidth(restOfWidth ? iw : bw + iw);
        }
        const QList<GElement *> column = m_columnElements.at(i);
        for (GElement *e : column) {
            e->setCaptionWidth(bw);
            visit(e, &automatic, &sa, &sf);
        }
        rows = std::max(rows, m_counts.value(i));
        if (automatic > 0)
            distributeStretch(sa, sf, offer, leadFlags);
    }
    *width = 0.0;
    *height = 0.0;
    const int perColumn = (layoutRecord().value<quint16>(Zeilen) == 0
                           || (recordByte(Eigen) & VezEigenStep))
        ? rows
        : 0;
    if (m_statisticsWanted) {
        clearStatistics();
        *rebuilt = true;
    }
    flowElements(leadFlags, width, height, perColumn);
    return rows;
}

bool InnerVEZLayout::placeElements(QSize available, quint16 leadFlags, bool deep)
{
    if (!sizeChanged(available, deep) || elements().isEmpty())
        return false;
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    // The sub-layouts are sized several times below; their widgets follow the last result once.
    const GLayout::DeferredWidgets deferred;
    // Must precede the flow, which reads the sub-layouts' sizes and row counts.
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
    if (!m_counts.isEmpty() && m_statisticsWanted) {
        // Elements per column before the alignment, compared further down to see whether the
        // distribution moved.
        QList<int> snapshot;
        for (const auto &column : qAsConst(m_columnElements))
            snapshot.append(column.size());
        bool rebuilt = false;
        const int rows = alignColumns(leadFlags, &width, &height, &rebuilt);
        const double H = m_available.height();
        const bool fixedRows = layoutRecord().value<quint16>(Zeilen) != 0;
        if (height > H && !fixedRows) {
            // Too high: one row less per column is tried, once and without a loop, so 5 rows
            // become 4. A single row cannot be reduced.
            if (rows > 1) {
                if (hasCaptionColumn()) {
                    clearStatistics();
                    m_statisticsWanted = true;
                }
                width = height = 0.0;
                flowElements(leadFlags, &width, &height, rows - 1);
                alignColumns(leadFlags, &width, &height, &rebuilt);
            }
        } else {
            // Checks whether the second column's first element would still fit below the first
            // column. With a bottom edge at 90, a height of 8 and a distance of 2, need is 100,
            // and only an H above 100 leads to a flow with one row more.
            if (m_columnElements.size() >= 2 && !fixedRows && !m_columnElements.at(0).isEmpty()
                && !m_columnElements.at(1).isEmpty()) {
                const bc_gpos last = m_columnElements.at(0).last()->positionBlock();
                const double need = last.y + last.height
                    + m_columnElements.at(1).first()->positionBlock().height + abst(1);
                if (H > need) {
                    width = height = 0.0;
                    flowElements(leadFlags, &width, &height, rows + 1);
                }
            }
            // The column count is compared first, which keeps the index in the loop valid for both
            // lists. Columns of 3 and 3 against 4 and 2 count as changed.
            bool changed = rebuilt || snapshot.size() != m_columnElements.size();
            for (int i = 0; !changed && i < snapshot.size(); ++i)
                changed = snapshot.at(i) != m_columnElements.at(i).size();
            if (changed)
                alignColumns(leadFlags, &width, &height, &rebuilt);
        }
    }
    finishFlow(width, height);
    return true;
}
