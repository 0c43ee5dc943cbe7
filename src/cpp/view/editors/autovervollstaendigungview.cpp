/*
 * Offers completion proposals in a two-column tree that works without the keyboard focus; keys
 * reach it through handleKey, which runs the ordinary key handler. A caller sizes the popup with
 * fitToContents and then places it with showAt, which refuses a popup smaller than one row. Return
 * and a left click lead to the same two outcomes: a row with children opens or closes, and a
 * childless row that is no heading emits selectedRow. Headings and measurements come from the
 * completion model; with another model, no row counts as a heading and the font and the view's own
 * columns supply the sizes.
 */
#include "view/editors/autovervollstaendigungview.h"

#include "service/velteditor/autovervollstaendigungmodel.h"
#include "view/lists/customtreeitemdelegate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

AutovervollstaendigungView::AutovervollstaendigungView(GlobalContext *context, QWidget *parent)
    : QTreeView(parent), m_context(context)
{
    hide();
    header()->hide();
    header()->setStretchLastSection(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // All rows share one height: a long list is laid out without asking each row.
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The editor keeps the focus while the person types on; it passes the popup its keys.
    setFocusPolicy(Qt::NoFocus);
    m_delegate = new CustomTreeItemDelegate(context, -1, this); // child
    m_delegate->applyColors();
    setItemDelegate(m_delegate);
}

void AutovervollstaendigungView::setUnitWidth(int unit)
{
    m_unitWidth = unit;
    // The delegate's limit is four units: a unit of 50 allows 200 pixels.
    m_delegate->setMaxWidth(4 * unit);
}

// Falls back to the font's height when there is no completion model or it reports zero or less, so
// the result can be used before a model is set.
int AutovervollstaendigungView::oneRowHeight() const
{
    const auto *completion = qobject_cast<const AutovervollstaendigungModel *>(model());
    const int rowHeight = completion != nullptr ? completion->getRowHeight() : 0;
    return rowHeight > 0 ? rowHeight : fontMetrics().height();
}

bool AutovervollstaendigungView::isCategory(const QModelIndex &index) const
{
    const auto *completion = qobject_cast<const AutovervollstaendigungModel *>(model());
    return completion != nullptr && completion->isCategoryRow(index);
}

void AutovervollstaendigungView::fitToContents()
{
    QAbstractItemModel *items = model();
    if (items == nullptr)
        return;
    // Counts top-level rows only. For grouped proposals these are the headings, so the count is
    // replaced below.
    int rows = std::min(items->rowCount(), MaxVisibleRows);
    resizeColumnToContents(0);
    resizeColumnToContents(1);
    auto *completion = qobject_cast<AutovervollstaendigungModel *>(items);
    int w0 = columnWidth(0);
    int w1 = columnWidth(1);
    int wmin = w0;
    int rowHeight = 0;
    if (completion != nullptr) {
        w0 = completion->columnWidth(0);
        w1 = completion->columnWidth(1);
        wmin = completion->columnWidth(-1) + indentation();
        const int proposals = completion->proposalCount();
        // Grouped proposals count without their headings; the margin below leaves them room.
        const bool flat = completion->noCategories() || completion->builtRowCount() == proposals;
        if (!flat)
            rows = std::min(proposals, MaxVisibleRows);
        setRootIsDecorated(!flat);
        rowHeight = completion->getRowHeight();
    }
    if (rowHeight <= 0)
        rowHeight = fontMetrics().height();
    if (m_delegate->rowHeight() != rowHeight) {
        m_delegate->setRowHeight(rowHeight);
        // The rows share the first one's height, measured once: measure again.
        doItemsLayout();
    }
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setColumnWidth(0, w0 + 2 * indentation());
    // With w0 = 80, a second column of 120 and wmin = 250, the columns fall 50 short and the
    // second one grows to 170.
    if (w0 + columnWidth(1) < wmin)
        setColumnWidth(1, wmin - w0);
    // Three scroll bar extents are spare room in each direction: w0 = 100, w1 = 200, an extent of
    // 15 and 10 rows of 20 give 345 by 247.
    resize(w0 + w1 + 3 * extent, 3 * extent + rowHeight * rows + 2);
    // The names take what they need; the descriptions start right after them.
    resizeColumnToContents(0);
}

void AutovervollstaendigungView::showAt(int x, int y)
{
    const int row = oneRowHeight();
    if (width() < row || height() < row) {
        hide();
        return;
    }
    move(x, y);
    show();
    raise();
}

void AutovervollstaendigungView::makeFirstProposalCurrent()
{
    QAbstractItemModel *items = model();
    if (items == nullptr)
        return;
    QModelIndex index = items->index(0, 0);
    // Goes down into a heading that has children and sideways past one that has none. Running past
    // the last row makes the index invalid, and the current row is then left alone.
    while (index.isValid() && isCategory(index))
        index = items->hasChildren(index) ? items->index(0, 0, index) : index.sibling(index.row() + 1, 0);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void AutovervollstaendigungView::toggleExpanded(const QModelIndex &index)
{
    setExpanded(index, !isExpanded(index));
}

void AutovervollstaendigungView::activateCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    // By Qt's convention the cell in column 0 has the children and the expanded state, so the
    // group is looked up there even when the cursor is in the description.
    if (model()->hasChildren(current.sibling(current.row(), 0))) {
        toggleExpanded(current.sibling(current.row(), 0));
        resizeColumnToContents(0);
        resizeColumnToContents(1);
        return;
    }
    if (isCategory(current))
        return;
    setCurrentIndex(current);
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit selectedRow();
}

void AutovervollstaendigungView::keyPressEvent(QKeyEvent *event)
{
    QTreeView::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        activateCurrent();
}

QModelIndex AutovervollstaendigungView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // A kind's heading row is no choice: the cursor steps over it, and stays where it was
    // when only headings lie that way.
    const QModelIndex next = QTreeView::moveCursor(cursorAction, modifiers);
    if (!isCategory(next))
        return next;
    // MoveEnd lands on the last row, so only a search upwards can still find a proposal; MoveHome
    // searches downwards for the same reason.
    const bool upwards = cursorAction == MoveUp || cursorAction == MovePrevious
                         || cursorAction == MovePageUp || cursorAction == MoveEnd;
    const int step = upwards ? -1 : 1;
    for (int row = next.row() + step; row >= 0 && row < model()->rowCount(next.parent()); row += step) {
        const QModelIndex candidate = next.sibling(row, next.column());
        if (!isCategory(candidate) && !isRowHidden(row, next.parent()))
            return candidate;
    }
    return currentIndex();
}

void AutovervollstaendigungView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    const QModelIndex name = index.sibling(index.row(), 0);
    // The base class may already toggle the row, as on a press on its arrow. Comparing the state
    // before and after keeps a second toggle from undoing the first.
    const bool expandedBefore = isExpanded(name);
    QTreeView::mousePressEvent(event);
    if (isExpanded(name) == expandedBefore && event->button() == Qt::LeftButton) {
        if (model()->hasChildren(name))
            toggleExpanded(name);
        else if (!isCategory(index))
            emit selectedRow();
    }
    resizeColumnToContents(0);
    resizeColumnToContents(1);
}
