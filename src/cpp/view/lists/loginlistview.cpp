/*
 * Adds keyboard choice to a list window: one row is both marked and current, and choosing it sends
 * an event with the row's ind and text. The row moves all go through moveToRow, which works in the
 * rows of the sorted and filtered model and marks the matching row in the list model by its ind. A
 * marked row that arrives in a record becomes the current one as well. While no row is shown, a
 * notice takes the rows' place and widens the minimum size to fit.
 */
#include "view/lists/loginlistview.h"

#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"
#include "view/lists/listfields.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/zwqtablemodel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace LF = ListFields;

LoginListView::LoginListView(uint windowId, int appId, const ZWQbcflist *listRecord, GlobalContext *context,
                             QWidget *parent, int flag)
    : TableView(windowId, appId, listRecord, context, parent, flag)
{
    setObjectName(QStringLiteral("LoginListView %1").arg(windowId));
    setFocusPolicy(Qt::StrongFocus);
}

bool LoginListView::processIncomingData(ZWQobject *package, QString &errMessage)
{
    // The base class goes first, so that the row is in the model before it is looked up by its
    // ind.
    const bool result = TableView::processIncomingData(package, errMessage);
    if (package && package->cmgr() == 'f' && package->cmd() == 9 && package->value<quint8>(LF::RowFunction) == 1
        && package->value<quint8>(LF::RowMarked) == 1) {
        const int position = listModel()->rowOfInd(package->value<qint32>(LF::RowInd));
        // The position in the list model can differ from the one shown, because the rows are
        // sorted and filtered. A row that is filtered out has no valid index here and does not
        // become current.
        const QModelIndex shown = filterModel()->mapFromSource(listModel()->index(position, 0));
        if (shown.isValid() && selectionModel())
            selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
    }
    return result;
}

bool LoginListView::showContent()
{
    const bool shown = TableView::showContent();
    setFocus(Qt::OtherFocusReason);
    return shown;
}

// Gives -1 when no row is current, so that moveToNext then starts at row 0.
int LoginListView::currentProxyRow() const
{
    return QTableView::currentIndex().isValid() ? QTableView::currentIndex().row() : -1;
}

// The marked row and the current row are one: Return chooses the row the person sees marked.
bool LoginListView::moveToRow(int proxyRow)
{
    // Rows outside the range are refused, so the moves stop at both ends instead of wrapping
    // round, and an empty list answers false.
    if (proxyRow < 0 || proxyRow >= filterModel()->rowCount())
        return false;
    // The current column is kept; without a current cell its -1 becomes column 0.
    const QModelIndex index = filterModel()->index(proxyRow, std::max(0, QTableView::currentIndex().column()));
    // The old mark is cleared first, which leaves the new row as the single marked one.
    listModel()->unmarkAllRows();
    listModel()->markRow(index.data(ListRole::Ind).toInt());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    viewport()->update();
    return true;
}

// Tab and the moves within a row leave the list as in every list window.
bool LoginListView::moveToFirst(int flags)
{
    return flags != WithinRow && flags != ReadingOrder && moveToRow(0);
}

bool LoginListView::moveToLast(int flags)
{
    return flags != WithinRow && flags != ReadingOrder && moveToRow(filterModel()->rowCount() - 1);
}

bool LoginListView::moveToNext(int flags)
{
    if (flags == WithinRow || flags == ReadingOrder)
        return false;
    return moveToRow(currentProxyRow() + 1);
}

bool LoginListView::moveToPrevious(int flags)
{
    if (flags == WithinRow || flags == ReadingOrder)
        return false;
    const int row = currentProxyRow();
    // With no current row the move starts from the end: in a list of 5 rows it goes to row 4. From
    // row 0 it asks for -1, which moveToRow refuses.
    return moveToRow(row < 0 ? filterModel()->rowCount() - 1 : row - 1);
}

// Does nothing without a current row. The event carries the ind of the row and the text of the
// current cell, so the text depends on the column that is current.
void LoginListView::activateCurrent()
{
    const QModelIndex index = QTableView::currentIndex();
    if (!index.isValid())
        return;
    ZWQbceevent event;
    event.setValue<quint32>(EventRecord::Window, widgetId());
    event.setValue<qint32>(EventRecord::Element, index.data(ListRole::Ind).toInt());
    event.setValue<quint8>(EventRecord::Source, ListSource);
    event.setValue<quint8>(EventRecord::Kind, RowChosen);
    krsGlobals::writeTextField(index.data(Qt::DisplayRole).toString(), event.getPackage() + EventRecord::Text,
                               EventRecord::TextSize);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}

void LoginListView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    // minimumSizeHint depends on the notice, so the layout has to ask for it again.
    updateGeometry();
    viewport()->update();
}

bool LoginListView::isEmpty() const
{
    return !filterModel() || filterModel()->rowCount() == 0;
}

// The notice's room: its line with a line's room around it.
QRect LoginListView::emptyTextRect() const
{
    const QFontMetrics metrics = viewport()->fontMetrics();
    const QRect text = metrics.boundingRect(m_emptyText);
    return QRect(0, 0, text.width() + 2 * metrics.height(), 3 * metrics.height());
}

// With a line height of 16 and a text 120 wide the notice needs 152 by 48, to which the frame and
// a visible header are added. Once a row is shown, the base class's size holds alone.
QSize LoginListView::minimumSizeHint() const
{
    QSize size = TableView::minimumSizeHint();
    if (!isEmpty() || m_emptyText.isEmpty())
        return size;
    const QRect room = emptyTextRect();
    const int frame = 2 * QFrame::frameWidth();
    const int header = horizontalHeader()->isVisible() ? horizontalHeader()->sizeHint().height() : 0;
    return size.expandedTo(QSize(room.width() + frame, room.height() + header + frame));
}

void LoginListView::paintEvent(QPaintEvent *event)
{
    // The base paints first, so that the notice lies on top of the empty list.
    TableView::paintEvent(event);
    if (!isEmpty() || m_emptyText.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, m_emptyText);
}
