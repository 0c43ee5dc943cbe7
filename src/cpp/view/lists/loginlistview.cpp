#include "view/lists/loginlistview.h"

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
constexpr quint8 LoginNoSearchSettingsA = 0x10;
constexpr quint8 LoginNoSearchB = 0x40;
constexpr int LoginListSearchFlags = 18;
constexpr int LoginListSearchColumn = 19;
constexpr int LoginListSearchText = 1584;
constexpr int LoginListSearchTextWidth = 40;
constexpr quint8 LoginSearchFilters = 0x01;
constexpr quint8 LoginSearchMatchesCase = 0x02;
constexpr quint8 LoginSearchIsActive = 0x04;
constexpr int LoginListColumnWidths = 2192; // u16 per column: characters of the packed row texts
constexpr int LoginListWindowBlockSize = 3080;
constexpr quint8 LoginResortFunction = 22;
constexpr int LoginListHeaderField = 3;
constexpr int LoginListHeaderTipField = 4;
constexpr int LoginListTitleField = 5;
constexpr int LoginListButtonField = 11;
// bcflistfkt (f/9)
constexpr int LoginRowEnd = 12;
constexpr int LoginRowKind = 13;
constexpr int LoginRowId = 16;
constexpr int LoginRowCurrent = 22;
constexpr int LoginRowTexts = 28;
constexpr quint8 LoginStartOrEnd = 5;
constexpr quint8 LoginRowRecord = 1;

} // namespace

LoginListView::LoginListView(uint windowId, int appId, const ZWQbcflist *listRecord,
                     GlobalContext *context, QWidget *parent, int flag)
    : QTableView(parent), ContentWindowBase(windowId, appId, context, flag), m_windowId(windowId), m_appId(appId), m_context(context), m_flag(flag),
      m_listRecord(listRecord ? std::make_unique<ZWQbcflist>(*listRecord)
                              : std::make_unique<ZWQbcflist>())
{
    setObjectName(QStringLiteral("LoginListView %1").arg(windowId));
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
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &LoginListView::headerClicked);
    setVisible(false);
    applyListRecord(*m_listRecord);
    m_focusManager = new ItemViewFocusManager(context, this, this); // owned by the view
    m_focusManager->setObjectName(QStringLiteral("ItemView FocusManager %1").arg(windowId));
    setOwnFocusManager(m_focusManager);
    installEventFilter(m_focusManager);
}

LoginListView::~LoginListView() = default;

void LoginListView::setWindowRecord(const char *wwin)
{
    if (wwin)
        std::memcpy(m_listRecord->getPackage() + ListRecord::WindowBlock, wwin, LoginListWindowBlockSize);
}

const char *LoginListView::windowRecord() const
{
    return m_listRecord->getPackage();
}

bool LoginListView::processIncomingData(ZWQobject *package, QString &errMessage)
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
        if (list->value<quint8>(ListRecord::WindowFunction) == LoginResortFunction)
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

void LoginListView::applyListRecord(const ZWQbcflist &record)
{
    const int columns = std::min<int>(record.value<quint8>(ListRecord::ColumnCount), MaxColumns);
    m_widths.clear();
    for (int i = 0; i < columns; ++i)
        m_widths.append(record.value<quint16>(LoginListColumnWidths + 2 * i));
    m_model->setColumnCount(columns);
    const QStringList headers = record.texts(LoginListHeaderField);
    const QStringList tips = record.texts(LoginListHeaderTipField);
    for (int i = 0; i < columns; ++i) {
        auto *item = new QStandardItem(headers.value(i)); // owned by the model
        item->setToolTip(tips.value(i));
        m_model->setHorizontalHeaderItem(i, item);
    }
    setWindowTitle(record.text(LoginListTitleField));
    setSearchEnabled(!(record.value<quint8>(ListRecord::LayoutFlagsB) & LoginNoSearchB));
    applySearchSettings();
}

void LoginListView::applySearchSettings()
{
    const ZWQbcflist &record = *m_listRecord;
    if ((record.value<quint8>(ListRecord::LayoutFlagsA) & LoginNoSearchSettingsA)
        || (record.value<quint8>(ListRecord::LayoutFlagsB) & LoginNoSearchB))
        return;
    const quint8 flags = record.value<quint8>(LoginListSearchFlags);
    const quint8 column = record.value<quint8>(LoginListSearchColumn);
    QStringList titles;
    for (int i = 0; i < m_model->columnCount(); ++i)
        titles.append(m_model->horizontalHeaderItem(i) ? m_model->horizontalHeaderItem(i)->text() : QString());
    m_caseSensitive = flags & LoginSearchMatchesCase;
    setSearchMode((flags & LoginSearchFilters) ? Filter : Search);
    emit sendSearchSettings(titles, flags, column, searchPattern());
    if (column != 0)
        emit notifySectionSelectedForSearch(column - 1, true);
}

void LoginListView::applySort()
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

void LoginListView::takeRow(const ZWQobject &row)
{
    if (row.value<quint8>(LoginRowKind) == LoginStartOrEnd) {
        m_model->removeRows(0, m_model->rowCount());
        m_complete = false;
        return;
    }
    if (row.value<quint8>(LoginRowEnd) == LoginStartOrEnd) {
        m_complete = true;
        return;
    }
    if (row.value<quint8>(LoginRowKind) != LoginRowRecord)
        return;
    QList<QStandardItem *> items;
    const qint32 id = row.value<qint32>(LoginRowId);
    int offset = LoginRowTexts;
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
    if (row.value<quint8>(LoginRowCurrent) == 1)
        QTableView::setCurrentIndex(m_model->index(added, 0));
}

bool LoginListView::showContent()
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

void LoginListView::repaintContent(QList<QObject *> *objects)
{
    Q_UNUSED(objects)
    applySort();
    viewport()->update();
}

void LoginListView::keyPressEvent(QKeyEvent *event)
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

void LoginListView::headerClicked(int section)
{
    sendListEvent(HeaderClicked, section, QString(), 1);
}

void LoginListView::sendButtonEvent(int index)
{
    sendListEvent(ListButton, index, QString(), 0);
}

void LoginListView::sendListEvent(EventKind kind, qint32 evsub, const QString &text,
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

int LoginListView::columnCount() const
{
    return m_model->columnCount();
}

QStringList LoginListView::buttonTexts() const
{
    return m_listRecord->texts(LoginListButtonField);
}

QList<qint32> LoginListView::rowIds() const
{
    QList<qint32> ids;
    for (int row = 0; row < m_model->rowCount(); ++row)
        ids.append(m_model->index(row, 0).data(RowIdRole).toInt());
    return ids;
}

qint32 LoginListView::currentRowId() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(RowIdRole).toInt() : -1;
}

QString LoginListView::cellText(int row, int column) const
{
    return m_model->index(row, column).data().toString();
}

// ---- keyboard moves ----------------------------------------------------------------------------

bool LoginListView::hasItems() const
{
    return m_model->rowCount() > 0;
}

bool LoginListView::moveToRow(int row, int step)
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

bool LoginListView::moveToFirst(int flags)
{
    if (flags == WithinRow)
        return false;
    return moveToRow(0, 1);
}

bool LoginListView::moveToLast(int flags)
{
    if (flags == WithinRow)
        return false;
    return moveToRow(m_model->rowCount() - 1, -1);
}

bool LoginListView::moveToNext(int flags)
{
    if (flags == WithinRow)
        return false;
    return moveToRow(QTableView::currentIndex().row() + 1, 1);
}

bool LoginListView::moveToPrevious(int flags)
{
    if (flags == WithinRow)
        return false;
    const int row = QTableView::currentIndex().row();
    return row > 0 && moveToRow(row - 1, -1);
}

void LoginListView::activateCurrent()
{
    const QModelIndex index = QTableView::currentIndex();
    if (index.isValid())
        sendListEvent(RowChosen, index.data(RowIdRole).toInt(), index.data().toString(), 0);
}

void LoginListView::setCurrentIndex(const QModelIndex &index)
{
    if (selectionModel())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// ---- search ------------------------------------------------------------------------------------

QString LoginListView::searchPattern() const
{
    return krsGlobals::readTextField(m_listRecord->getPackage() + LoginListSearchText, LoginListSearchTextWidth).trimmed();
}

int LoginListView::searchColumn() const
{
    return int(m_listRecord->value<quint8>(LoginListSearchColumn)) - 1;
}

bool LoginListView::rowMatches(int row) const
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

void LoginListView::applyFilter()
{
    const bool filtering = m_searchState == SearchOn && searchMode() == Filter;
    for (int row = 0; row < m_model->rowCount(); ++row)
        setRowHidden(row, filtering && !rowMatches(row));
}

bool LoginListView::findMatch(bool forward)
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

void LoginListView::processSearchPatternChanged(QString value)
{
    if (m_searchState != SearchOn)
        return;
    m_pattern = value;
    applyFilter();
    findMatch(true);
    sendSearchInfo();
}

void LoginListView::processSearchModeChanged(SearchInterface::SearchMode mode)
{
    setSearchMode(mode);
    m_caseSensitive = m_listRecord->value<quint8>(LoginListSearchFlags) & LoginSearchMatchesCase;
    applyFilter();
}

void LoginListView::processSearchStateChanged(SearchInterface::SearchState state)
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

void LoginListView::processSearchActionTriggered(int evsub)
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

void LoginListView::processHeaderSelectSearchColumn(int section, bool selected)
{
    const int k = selected ? section + 1 : 0;
    if (k < 0 || k > m_model->columnCount())
        return;
    m_listRecord->setValue<quint8>(LoginListSearchColumn, quint8(k));
    applyFilter();
    sendSearchInfo();
}

void LoginListView::sendSearchInfo()
{
    ZWQbceevent event;
    event.setValue<quint32>(EventRecord::Window, m_windowId);
    event.setValue<quint8>(EventRecord::Source, ListSource);
    event.setValue<quint8>(EventRecord::Kind, SearchInfo);
    event.setValue<quint8>(EventRecord::ListColumn, quint8(searchColumn() + 1));
    quint32 flags = 0;
    if (searchMode() == Filter)
        flags |= LoginSearchFilters;
    if (m_caseSensitive)
        flags |= LoginSearchMatchesCase;
    if (m_searchState == SearchOn)
        flags |= LoginSearchIsActive;
    event.setValue<quint32>(EventRecord::Element, flags);
    krsGlobals::writeTextField(m_pattern, event.getPackage() + EventRecord::Text, EventRecord::TextSize);
    bcallTyp buffer;
    std::memcpy(buffer.bytes, event.getPackage(), size_t(event.recordSize()));
    emit sendEvent(buffer);
}
