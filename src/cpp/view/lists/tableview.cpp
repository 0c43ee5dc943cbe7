#include "view/lists/tableview.h"

#include "records/eventrecord.h"
#include "records/listrecord.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/windows/itemviewfocusmanager.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>

#include <algorithm>
#include <cstring>

namespace {

// bcflist (f/8)
constexpr quint8 NoSearchSettingsA = 0x10;
constexpr quint8 NoSearchB = 0x40;
constexpr int ListSearchFlags = 18;
constexpr int ListSearchColumn = 19;
constexpr int ListSearchText = 1584;
constexpr int ListSearchTextWidth = 40;
constexpr quint8 SearchFilters = 0x01;
constexpr quint8 SearchMatchesCase = 0x02;
constexpr quint8 SearchIsActive = 0x04;
constexpr int ListColumnWidths = 2192; // u16 per column: characters of the packed row texts
constexpr int ListWindowBlockSize = 3080;
constexpr quint8 ResortFunction = 22;
constexpr int ListHeaderField = 3;
constexpr int ListHeaderTipField = 4;
constexpr int ListTitleField = 5;
constexpr int ListButtonField = 11;
// bcflistfkt (f/9)
constexpr int RowEnd = 12;
constexpr int RowKind = 13;
constexpr int RowId = 16;
constexpr int RowCurrent = 22;
constexpr int RowTexts = 28;
constexpr quint8 StartOrEnd = 5;
constexpr quint8 RowRecord = 1;

} // namespace

TableView::TableView(uint windowId, int appId, const ZWQbcflist *listRecord,
                     GlobalContext *context, QWidget *parent, int flag)
    : QTableView(parent), ContentWindowBase(windowId, appId, context, flag), m_windowId(windowId), m_appId(appId), m_context(context), m_flag(flag),
      m_listRecord(listRecord ? std::make_unique<ZWQbcflist>(*listRecord)
                              : std::make_unique<ZWQbcflist>())
{
    setObjectName(QStringLiteral("TableView %1").arg(windowId));
    m_model = new QStandardItemModel(this);
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TableView::headerClicked);
    setVisible(false);
    applyListRecord(*m_listRecord);
    m_focusManager = new ItemViewFocusManager(context, this, this); // owned by the view
    m_focusManager->setObjectName(QStringLiteral("ItemView FocusManager %1").arg(windowId));
    setOwnFocusManager(m_focusManager);
    installEventFilter(m_focusManager);
}

TableView::~TableView() = default;

void TableView::setWindowRecord(const char *wwin)
{
    if (wwin)
        std::memcpy(m_listRecord->getPackage() + ListRecord::WindowBlock, wwin, ListWindowBlockSize);
}

const char *TableView::windowRecord() const
{
    return m_listRecord->getPackage();
}

bool TableView::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = QStringLiteral("fList %1: no record").arg(m_windowId);
        return false;
    }
    if (package->cmgr() == 'f' && package->cmd() == 8) {
        const auto *list = dynamic_cast<const ZWQbcflist *>(package);
        if (!list)
            return false;
        m_listRecord = std::make_unique<ZWQbcflist>(*list);
        if (list->value<quint8>(ListRecord::WindowFunction) == ResortFunction)
            applySort();
        else
            applyListRecord(*list);
        return true;
    }
    if (package->cmgr() == 'f' && package->cmd() == 9) {
        takeRow(*package);
        return true;
    }
    errMessage = QStringLiteral("fList %1: record %2 not processed")
                     .arg(m_windowId)
                     .arg(krsGlobals::commandName(uchar(package->cmgr()), package->cmd()));
    return false;
}

void TableView::applyListRecord(const ZWQbcflist &record)
{
    const int columns = std::min<int>(record.value<quint8>(ListRecord::ColumnCount), MaxColumns);
    m_widths.clear();
    for (int i = 0; i < columns; ++i)
        m_widths.append(record.value<quint16>(ListColumnWidths + 2 * i));
    m_model->setColumnCount(columns);
    const QStringList headers = record.texts(ListHeaderField);
    const QStringList tips = record.texts(ListHeaderTipField);
    for (int i = 0; i < columns; ++i) {
        auto *item = new QStandardItem(headers.value(i)); // owned by the model
        item->setToolTip(tips.value(i));
        m_model->setHorizontalHeaderItem(i, item);
    }
    setWindowTitle(record.text(ListTitleField));
    setSearchEnabled(!(record.value<quint8>(ListRecord::LayoutFlagsB) & NoSearchB));
    applySearchSettings();
}

void TableView::applySearchSettings()
{
    const ZWQbcflist &record = *m_listRecord;
    if ((record.value<quint8>(ListRecord::LayoutFlagsA) & NoSearchSettingsA)
        || (record.value<quint8>(ListRecord::LayoutFlagsB) & NoSearchB))
        return;
    const quint8 flags = record.value<quint8>(ListSearchFlags);
    const quint8 column = record.value<quint8>(ListSearchColumn);
    QStringList titles;
    for (int i = 0; i < m_model->columnCount(); ++i)
        titles.append(m_model->horizontalHeaderItem(i) ? m_model->horizontalHeaderItem(i)->text() : QString());
    m_caseSensitive = flags & SearchMatchesCase;
    setSearchMode((flags & SearchFilters) ? Filter : Search);
    emit sendSearchSettings(titles, flags, column, searchPattern());
    if (column != 0)
        emit notifySectionSelectedForSearch(column - 1, true);
}

void TableView::applySort()
{
    const int column = m_listRecord->value<qint8>(ListRecord::SortColumn);
    if (column < 0 || m_model->columnCount() == 0)
        return;
    const int c = std::min(column, m_model->columnCount() - 1);
    const Qt::SortOrder order =
        m_listRecord->value<quint8>(ListRecord::SortDescending) ? Qt::DescendingOrder : Qt::AscendingOrder;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(c, order);
    m_model->sort(c, order);
    // Hidden rows are kept by position: the sorted rows are filtered again.
    applyFilter();
}

void TableView::takeRow(const ZWQobject &row)
{
    if (row.value<quint8>(RowKind) == StartOrEnd) {
        m_model->removeRows(0, m_model->rowCount());
        m_complete = false;
        return;
    }
    if (row.value<quint8>(RowEnd) == StartOrEnd) {
        m_complete = true;
        return;
    }
    if (row.value<quint8>(RowKind) != RowRecord)
        return;
    QList<QStandardItem *> items;
    const qint32 id = row.value<qint32>(RowId);
    int offset = RowTexts;
    for (int width : m_widths) {
        // A row never reads past its record, whatever widths the list record claims.
        const int n = std::max(0, std::min(width, row.recordSize() - offset));
        QString text = krsGlobals::readTextField(row.getPackage() + offset, n);
        krsGlobals::chopTrailingSpaces(text);
        offset += n;
        auto *item = new QStandardItem(text); // owned by the model once appended
        item->setData(id, RowIdRole);
        items.append(item);
    }
    if (items.isEmpty())
        return;
    m_model->appendRow(items);
    const int added = m_model->rowCount() - 1;
    setRowHidden(added, m_searchState == SearchOn && searchMode() == Filter && !rowMatches(added));
    if (row.value<quint8>(RowCurrent) == 1)
        QTableView::setCurrentIndex(m_model->index(added, 0));
}

bool TableView::showContent()
{
    if (!m_shownOnce) {
        m_shownOnce = true;
        for (int i = 0; i < m_widths.size(); ++i)
            setColumnWidth(i, std::max(1, m_widths.at(i)) * fontMetrics().averageCharWidth());
        applySort();
    }
    setVisible(true);
    setFocus(Qt::OtherFocusReason);
    return true;
}

void TableView::repaintContent(QList<QObject *> *objects)
{
    Q_UNUSED(objects)
    applySort();
    viewport()->update();
}

void TableView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QModelIndex index = currentIndex();
        if (index.isValid()) {
            sendListEvent(RowChosen, index.data(RowIdRole).toInt(), index.data().toString(), 0);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TableView::headerClicked(int section)
{
    sendListEvent(HeaderClicked, section, QString(), 1);
}

void TableView::sendButtonEvent(int index)
{
    sendListEvent(ListButton, index, QString(), 0);
}

void TableView::sendListEvent(EventKind kind, qint32 evsub, const QString &text,
                              quint8 mouseButton)
{
    ZWQbceevent event;
    event.setValue<quint32>(EventRecord::Window, m_windowId);
    event.setValue<qint32>(EventRecord::Element, evsub);
    event.setValue<quint8>(EventRecord::Source, ListSource);
    event.setValue<quint8>(EventRecord::Kind, quint8(kind));
    event.setValue<quint8>(EventRecord::Button, mouseButton);
    krsGlobals::writeTextField(text, event.getPackage() + EventRecord::Text, EventRecord::TextSize);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}

int TableView::columnCount() const
{
    return m_model->columnCount();
}

QStringList TableView::buttonTexts() const
{
    return m_listRecord->texts(ListButtonField);
}

QList<qint32> TableView::rowIds() const
{
    QList<qint32> ids;
    for (int row = 0; row < m_model->rowCount(); ++row)
        ids.append(m_model->index(row, 0).data(RowIdRole).toInt());
    return ids;
}

qint32 TableView::currentRowId() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(RowIdRole).toInt() : -1;
}

QString TableView::cellText(int row, int column) const
{
    return m_model->index(row, column).data().toString();
}

// ---- keyboard moves ----------------------------------------------------------------------------

bool TableView::hasItems() const
{
    return m_model->rowCount() > 0;
}

bool TableView::moveToRow(int row, int step)
{
    // Rows the filter hides are passed over.
    while (row >= 0 && row < m_model->rowCount() && isRowHidden(row))
        row += step;
    if (row < 0 || row >= m_model->rowCount())
        return false;
    QTableView::setFocus(Qt::OtherFocusReason);
    const int column = std::max(0, QTableView::currentIndex().column());
    QTableView::setCurrentIndex(m_model->index(row, column));
    return true;
}

bool TableView::moveToFirst(int flags)
{
    if (flags == WithinRow)
        return false;
    return moveToRow(0, 1);
}

bool TableView::moveToLast(int flags)
{
    if (flags == WithinRow)
        return false;
    return moveToRow(m_model->rowCount() - 1, -1);
}

bool TableView::moveToNext(int flags)
{
    if (flags == WithinRow)
        return false;
    return moveToRow(QTableView::currentIndex().row() + 1, 1);
}

bool TableView::moveToPrevious(int flags)
{
    if (flags == WithinRow)
        return false;
    const int row = QTableView::currentIndex().row();
    return row > 0 && moveToRow(row - 1, -1);
}

void TableView::activateCurrent()
{
    const QModelIndex index = QTableView::currentIndex();
    if (index.isValid())
        sendListEvent(RowChosen, index.data(RowIdRole).toInt(), index.data().toString(), 0);
}

void TableView::setCurrentIndex(const QModelIndex &index)
{
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// ---- search ------------------------------------------------------------------------------------

QString TableView::searchPattern() const
{
    return krsGlobals::readTextField(m_listRecord->getPackage() + ListSearchText, ListSearchTextWidth).trimmed();
}

int TableView::searchColumn() const
{
    return int(m_listRecord->value<quint8>(ListSearchColumn)) - 1;
}

bool TableView::rowMatches(int row) const
{
    if (m_pattern.isEmpty())
        return true;
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int column = searchColumn();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (column >= 0 && c != column)
            continue;
        if (m_model->index(row, c).data().toString().contains(m_pattern, cs))
            return true;
    }
    return false;
}

void TableView::applyFilter()
{
    const bool filtering = m_searchState == SearchOn && searchMode() == Filter;
    for (int row = 0; row < m_model->rowCount(); ++row)
        setRowHidden(row, filtering && !rowMatches(row));
}

bool TableView::findMatch(bool forward)
{
    if (m_pattern.isEmpty())
        return false;
    const int rows = m_model->rowCount();
    const int start = QTableView::currentIndex().row();
    for (int step = 1; step <= rows; ++step) {
        const int row = ((forward ? start + step : start - step) % rows + rows) % rows;
        if (!isRowHidden(row) && rowMatches(row)) {
            QTableView::setCurrentIndex(m_model->index(row, std::max(0, searchColumn())));
            scrollTo(QTableView::currentIndex(), QAbstractItemView::PositionAtCenter);
            return true;
        }
    }
    return false;
}

void TableView::processSearchPatternChanged(QString value)
{
    if (m_searchState != SearchOn)
        return;
    m_pattern = value;
    applyFilter();
    findMatch(true);
    sendSearchInfo();
}

void TableView::processSearchModeChanged(SearchInterface::SearchMode mode)
{
    setSearchMode(mode);
    m_caseSensitive = m_listRecord->value<quint8>(ListSearchFlags) & SearchMatchesCase;
    applyFilter();
}

void TableView::processSearchStateChanged(SearchInterface::SearchState state)
{
    m_searchState = state;
    if (state == SearchOff) {
        m_pattern.clear();
        applyFilter();
    } else if (state == SearchOn) {
        processSearchModeChanged(searchMode());
    }
    sendSearchInfo();
}

void TableView::processSearchActionTriggered(int evsub)
{
    switch (evsub) {
    case 0:
        setSearchMode(searchMode() == Filter ? Search : Filter);
        applyFilter();
        sendSearchInfo();
        break;
    case 1:
        m_caseSensitive = !m_caseSensitive;
        applyFilter();
        sendSearchInfo();
        findMatch(true);
        break;
    case 2:
        findMatch(true);
        viewport()->update();
        break;
    case 3:
        findMatch(false);
        break;
    default:
        if (evsub >= 5) {
            emit notifySectionSelectedForSearch(evsub - 5, true);
            processHeaderSelectSearchColumn(evsub - 5, true);
        }
        break;
    }
}

void TableView::processHeaderSelectSearchColumn(int section, bool selected)
{
    const int k = selected ? section + 1 : 0;
    if (k < 0 || k > m_model->columnCount())
        return;
    m_listRecord->setValue<quint8>(ListSearchColumn, quint8(k));
    applyFilter();
    sendSearchInfo();
}

void TableView::sendSearchInfo()
{
    ZWQbceevent event;
    event.setValue<quint32>(EventRecord::Window, m_windowId);
    event.setValue<quint8>(EventRecord::Source, ListSource);
    event.setValue<quint8>(EventRecord::Kind, SearchInfo);
    event.setValue<quint8>(EventRecord::ListColumn, quint8(searchColumn() + 1));
    quint32 flags = 0;
    if (searchMode() == Filter)
        flags |= SearchFilters;
    if (m_caseSensitive)
        flags |= SearchMatchesCase;
    if (m_searchState == SearchOn)
        flags |= SearchIsActive;
    event.setValue<quint32>(EventRecord::Element, flags);
    krsGlobals::writeTextField(m_pattern, event.getPackage() + EventRecord::Text, EventRecord::TextSize);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}
