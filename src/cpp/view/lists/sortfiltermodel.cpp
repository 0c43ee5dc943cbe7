#include "view/lists/sortfiltermodel.h"

#include "model/flistfktcolumn.h"
#include "utilitys/krsglobals.h"
#include "utilitys/memorypages.h"
#include "view/lists/listfields.h"
#include "view/lists/zwqtablemodel.h"

#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace {

using KeyedRow = std::pair<quint64, quint32>;

// Orders the items by their numbers alone, a byte at a time from the lowest, moving them to and
// fro between `items` and `spare` (as many): a million keys take a few passes over memory, where
// comparing them in pairs read each some twenty times. Only the bytes of a number's distance from
// `base` (the smallest) are sorted by, up to those of `range` (the largest distance), and a byte
// all items share takes no pass. Returns which of the two holds the items in order.
template <typename T, typename Key>
T *radixSort(T *items, T *spare, size_t count, Key key, quint64 base, quint64 range)
{
    int bytes = 0;
    while (bytes < 8 && (range >> (8 * bytes)) != 0)
        ++bytes;
    std::array<std::array<size_t, 256>, 8> counts{};
    for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < bytes; ++b)
            ++counts[size_t(b)][((key(items[i]) - base) >> (8 * b)) & 0xff];
    for (int b = 0; b < bytes; ++b) {
        auto &places = counts[size_t(b)];
        if (std::find(places.cbegin(), places.cend(), count) != places.cend())
            continue;
        size_t place = 0;
        for (size_t &c : places)
            place += std::exchange(c, place);
        for (size_t i = 0; i < count; ++i)
            spare[places[((key(items[i]) - base) >> (8 * b)) & 0xff]++] = items[i];
        std::swap(items, spare);
    }
    return items;
}

} // namespace

SortFilterModel::SortFilterModel(QObject *parent) : QAbstractProxyModel(parent)
{
    // Rows shown anew (arriving, or let through by a filter) and a new mapping may stand out of
    // the order last sorted; rows that leave leave the others in it.
    const auto disordered = [this] { m_sortedColumn = -1; };
    connect(this, &QAbstractItemModel::rowsInserted, this, disordered);
    connect(this, &QAbstractItemModel::layoutChanged, this, disordered);
    connect(this, &QAbstractItemModel::modelReset, this, disordered);
}

void SortFilterModel::setSourceModel(QAbstractItemModel *model)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(model);
    m_table = qobject_cast<ZWQTableModel *>(model);
    m_inserting = false;
    forgetSortKeys();
    if (model) {
        // Arriving rows are placed while their keys are at hand, before the keys are let go.
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &SortFilterModel::processRowsAboutToBeInserted);
        connect(model, &QAbstractItemModel::rowsInserted, this, &SortFilterModel::processSourceRowsInserted);
        connect(model, &QAbstractItemModel::rowsInserted, this, &SortFilterModel::processRowsInserted);
        // Keys taken before a change of the rows may no longer be theirs; they are forgotten
        // before the rows are filtered and sorted anew.
        connect(model, &QAbstractItemModel::rowsInserted, this, &SortFilterModel::processRowsInsertedForKeys);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &SortFilterModel::processSourceRowsAboutToBeRemoved);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SortFilterModel::processSourceRowsRemoved);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SortFilterModel::forgetSortKeys);
        connect(model, &QAbstractItemModel::dataChanged, this, &SortFilterModel::processDataChangedForKeys);
        connect(model, &QAbstractItemModel::dataChanged, this, &SortFilterModel::processSourceDataChanged);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &SortFilterModel::processSourceHeaderDataChanged);
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &SortFilterModel::processSourceAboutToBeReset);
        connect(model, &QAbstractItemModel::modelReset, this, &SortFilterModel::forgetSortKeys);
        connect(model, &QAbstractItemModel::modelReset, this, &SortFilterModel::processSourceReset);
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &SortFilterModel::processSourceLayoutAboutToBeChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &SortFilterModel::forgetSortKeys);
        connect(model, &QAbstractItemModel::layoutChanged, this, &SortFilterModel::processSourceLayoutChanged);
        // Rows moved or columns changed: everything is shown anew.
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &SortFilterModel::processSourceAboutToBeReset);
        connect(model, &QAbstractItemModel::rowsMoved, this, &SortFilterModel::forgetSortKeys);
        connect(model, &QAbstractItemModel::rowsMoved, this, &SortFilterModel::processSourceReset);
        connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, &SortFilterModel::processSourceAboutToBeReset);
        connect(model, &QAbstractItemModel::columnsInserted, this, &SortFilterModel::processSourceReset);
        connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, &SortFilterModel::processSourceAboutToBeReset);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &SortFilterModel::processSourceReset);
        connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, &SortFilterModel::processSourceAboutToBeReset);
        connect(model, &QAbstractItemModel::columnsMoved, this, &SortFilterModel::processSourceReset);
        connect(model, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_table = nullptr;
            m_proxyToSource.clear();
            m_sourceToProxy.clear();
            endResetModel();
        });
    }
    showAllRowsAnew();
    endResetModel();
}

QModelIndex SortFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || size_t(row) >= m_proxyToSource.size() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex SortFilterModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int SortFilterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_proxyToSource.size());
}

int SortFilterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

bool SortFilterModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_proxyToSource.empty() && columnCount() > 0;
}

QModelIndex SortFilterModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || size_t(proxyIndex.row()) >= m_proxyToSource.size())
        return QModelIndex();
    return sourceModel()->index(m_proxyToSource[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex SortFilterModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel() || sourceIndex.parent().isValid()
        || size_t(sourceIndex.row()) >= m_sourceToProxy.size())
        return QModelIndex();
    const int row = m_sourceToProxy[size_t(sourceIndex.row())];
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QVariant SortFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return QVariant();
    // Columns are shown as the source has them, so a title is there before any row.
    if (orientation == Qt::Horizontal)
        return sourceModel()->headerData(section, orientation, role);
    if (section < 0 || size_t(section) >= m_proxyToSource.size())
        return QVariant();
    return sourceModel()->headerData(m_proxyToSource[size_t(section)], orientation, role);
}

void SortFilterModel::sort(int column, Qt::SortOrder order)
{
    // The server orders the list's sort again with every repaint: a long list shown in that
    // order already is not sorted once more.
    if (column >= 0 && column == m_sortedColumn && order == m_sortedOrder && column == m_sortColumn
        && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    std::vector<int> rows;
    MemoryPages::reserve(rows, m_proxyToSource.size());
    rows.assign(m_proxyToSource.cbegin(), m_proxyToSource.cend());
    sortRows(rows);
    changeLayout(std::move(rows), QAbstractItemModel::VerticalSortHint);
    dropSortKeys();
    m_sortedColumn = column;
    m_sortedOrder = order;
}

std::vector<int> SortFilterModel::filteredRows() const
{
    std::vector<int> rows;
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return rows;
    const int count = source->rowCount();
    rows.reserve(size_t(count));
    for (int r = 0; r < count; ++r)
        if (filterAcceptsRow(r, QModelIndex()))
            rows.push_back(r);
    return rows;
}

int SortFilterModel::effectiveSortColumn() const
{
    return m_sortColumn < columnCount() ? m_sortColumn : -1;
}

void SortFilterModel::sortRows(std::vector<int> &rows) const
{
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    const int column = effectiveSortColumn();
    if (column < 0) {
        // Without a column the rows go back to the order of the source.
        if (descending)
            std::stable_sort(rows.begin(), rows.end(), std::greater<int>());
        else
            std::stable_sort(rows.begin(), rows.end());
        return;
    }
    if (!m_inserting && (column == m_sortKeyColumn || prepareSortKeys(column)) && m_ranks
        && std::all_of(rows.cbegin(), rows.cend(), [this](int row) { return size_t(row) < m_rankCount; })) {
        sortRowsByRank(rows, descending);
        return;
    }
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [this, column](int a, int b) { return sourceLessThan(b, a, column); });
    else
        std::stable_sort(rows.begin(), rows.end(), [this, column](int a, int b) { return sourceLessThan(a, b, column); });
}

void SortFilterModel::sortRowsByRank(std::vector<int> &rows, bool descending) const
{
    quint32 highest = 0;
    for (const int row : rows)
        highest = std::max(highest, m_ranks[row]);
    const auto key = [this, descending, highest](int row) {
        return descending ? highest - m_ranks[row] : m_ranks[row];
    };
    std::vector<quint32> place;
    MemoryPages::reserve(place, size_t(highest) + 2);
    place.resize(size_t(highest) + 2);
    for (const int row : rows)
        ++place[size_t(key(row)) + 1];
    std::partial_sum(place.begin(), place.end(), place.begin());
    std::vector<int> sorted;
    MemoryPages::reserve(sorted, rows.size());
    sorted.resize(rows.size());
    for (const int row : rows)
        sorted[place[key(row)]++] = row;
    rows.swap(sorted);
}

bool SortFilterModel::arrivesBefore(int arrivedRow, int shownRow, int column) const
{
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    // The arrived row's key is at hand; a shown row's is read for this one comparison, so a
    // burst reads a few keys per arrived row, not one for every row of the list.
    if (const ListSortKey *arriving = arrivingKey(arrivedRow, column)) {
        const ListSortKey shown = m_table->sortKey(shownRow, column);
        if (arriving->kind() == shown.kind() && shown.kind() != ListSortKey::None)
            return descending ? shown.lessThan(*arriving) : arriving->lessThan(shown);
    }
    return descending ? sourceLessThan(shownRow, arrivedRow, column) : sourceLessThan(arrivedRow, shownRow, column);
}

bool SortFilterModel::sourceLessThan(int left, int right, int column) const
{
    const QAbstractItemModel *source = sourceModel();
    return lessThan(source->index(left, column), source->index(right, column));
}

void SortFilterModel::changeLayout(std::vector<int> rows, QAbstractItemModel::LayoutChangeHint hint)
{
    emit layoutAboutToBeChanged(QList<QPersistentModelIndex>(), hint);
    const QModelIndexList before = persistentIndexList();
    QVector<QPair<int, int>> cells;
    cells.reserve(before.size());
    for (const QModelIndex &index : before)
        cells.append({size_t(index.row()) < m_proxyToSource.size() ? m_proxyToSource[size_t(index.row())] : -1,
                      index.column()});
    setRows(std::move(rows));
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto &cell : qAsConst(cells)) {
        const int row = cell.first >= 0 && size_t(cell.first) < m_sourceToProxy.size() ? m_sourceToProxy[size_t(cell.first)] : -1;
        after.append(row < 0 ? QModelIndex() : createIndex(row, cell.second));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged(QList<QPersistentModelIndex>(), hint);
}

void SortFilterModel::showAllRowsAnew()
{
    std::vector<int> rows = filteredRows();
    sortRows(rows);
    setRows(std::move(rows));
}

void SortFilterModel::setRows(std::vector<int> rows)
{
    m_proxyToSource = std::move(rows);
    m_sourceToProxy.assign(sourceModel() ? size_t(sourceModel()->rowCount()) : 0, -1);
    renumberFrom(0);
}

void SortFilterModel::renumberFrom(size_t proxyRow)
{
    for (size_t p = proxyRow; p < m_proxyToSource.size(); ++p)
        m_sourceToProxy[size_t(m_proxyToSource[p])] = int(p);
}

void SortFilterModel::processSourceRowsInserted(const QModelIndex &parent, int start, int end)
{
    if (parent.isValid() || start < 0 || end < start || size_t(start) > m_sourceToProxy.size())
        return;
    const int count = end - start + 1;
    // Rows inserted before others move those down in the source.
    if (size_t(start) < m_sourceToProxy.size()) {
        for (int &row : m_proxyToSource)
            if (row >= start)
                row += count;
    }
    m_sourceToProxy.insert(m_sourceToProxy.begin() + start, size_t(count), -1);
    std::vector<int> arrived;
    for (int r = start; r <= end; ++r)
        if (filterAcceptsRow(r, QModelIndex()))
            arrived.push_back(r);
    sortRows(arrived);
    // Arrived rows take their places in the order shown, that of the source or that of the sort,
    // behind the rows that sort alike; a list turned round without a sort column takes them
    // below its rows.
    const int column = effectiveSortColumn();
    const bool bySource = column < 0 && m_sortOrder == Qt::AscendingOrder;
    const auto before = [this, column, bySource](int arrivedRow, int shownRow) {
        return bySource ? arrivedRow < shownRow : arrivesBefore(arrivedRow, shownRow, column);
    };
    size_t next = 0;
    while (next < arrived.size()) {
        const int row = arrived[next];
        const size_t at = bySource || column >= 0
                              ? size_t(std::partition_point(m_proxyToSource.cbegin(), m_proxyToSource.cend(),
                                                            [&](int shown) { return !before(row, shown); })
                                       - m_proxyToSource.cbegin())
                              : m_proxyToSource.size();
        size_t last = next + 1;
        while (last < arrived.size() && (at == m_proxyToSource.size() || before(arrived[last], m_proxyToSource[at])))
            ++last;
        beginInsertRows(QModelIndex(), int(at), int(at + last - next) - 1);
        m_proxyToSource.insert(m_proxyToSource.begin() + std::ptrdiff_t(at), arrived.begin() + std::ptrdiff_t(next),
                               arrived.begin() + std::ptrdiff_t(last));
        renumberFrom(at);
        endInsertRows();
        next = last;
    }
    // Rows shown moved down in the source are found at their new places.
    if (size_t(end + 1) < m_sourceToProxy.size())
        renumberFrom(0);
}

void SortFilterModel::processSourceRowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (parent.isValid() || start < 0 || end < start)
        return;
    std::vector<int> leaving;
    for (int r = start; r <= end && size_t(r) < m_sourceToProxy.size(); ++r)
        if (m_sourceToProxy[size_t(r)] >= 0)
            leaving.push_back(m_sourceToProxy[size_t(r)]);
    std::sort(leaving.begin(), leaving.end());
    // Stretches of shown rows leave from the last, so the places of the others stay right.
    while (!leaving.empty()) {
        const int last = leaving.back();
        int first = last;
        leaving.pop_back();
        while (!leaving.empty() && leaving.back() == first - 1) {
            first = leaving.back();
            leaving.pop_back();
        }
        beginRemoveRows(QModelIndex(), first, last);
        for (int p = first; p <= last; ++p)
            m_sourceToProxy[size_t(m_proxyToSource[size_t(p)])] = -1;
        m_proxyToSource.erase(m_proxyToSource.begin() + first, m_proxyToSource.begin() + last + 1);
        renumberFrom(size_t(first));
        endRemoveRows();
    }
}

void SortFilterModel::processSourceRowsRemoved(const QModelIndex &parent, int start, int end)
{
    if (parent.isValid() || start < 0 || end < start || size_t(start) >= m_sourceToProxy.size())
        return;
    const int count = end - start + 1;
    m_sourceToProxy.erase(m_sourceToProxy.begin() + start,
                          m_sourceToProxy.begin() + std::min<std::ptrdiff_t>(end + 1, std::ptrdiff_t(m_sourceToProxy.size())));
    for (int &row : m_proxyToSource)
        if (row > end)
            row -= count;
}

void SortFilterModel::processSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                               const QVector<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent().isValid())
        return;
    // One report from the highest to the lowest of the changed rows shown.
    int top = -1;
    int bottom = -1;
    const int last = std::min(bottomRight.row(), int(m_sourceToProxy.size()) - 1);
    for (int r = std::max(0, topLeft.row()); r <= last; ++r) {
        const int row = m_sourceToProxy[size_t(r)];
        if (row < 0)
            continue;
        top = top < 0 ? row : std::min(top, row);
        bottom = std::max(bottom, row);
    }
    if (top >= 0)
        emit dataChanged(createIndex(top, topLeft.column()), createIndex(bottom, bottomRight.column()), roles);
}

void SortFilterModel::processSourceHeaderDataChanged(Qt::Orientation orientation, int first, int last)
{
    if (orientation == Qt::Horizontal)
        emit headerDataChanged(orientation, first, last);
    else if (!m_proxyToSource.empty())
        emit headerDataChanged(orientation, 0, rowCount() - 1);
}

void SortFilterModel::processSourceLayoutAboutToBeChanged()
{
    emit layoutAboutToBeChanged();
    m_layoutIndexes = persistentIndexList();
    m_layoutSources.clear();
    for (const QModelIndex &index : qAsConst(m_layoutIndexes))
        m_layoutSources.append(QPersistentModelIndex(mapToSource(index)));
}

void SortFilterModel::processSourceLayoutChanged()
{
    showAllRowsAnew();
    QModelIndexList after;
    for (const QPersistentModelIndex &source : qAsConst(m_layoutSources))
        after.append(mapFromSource(source));
    changePersistentIndexList(m_layoutIndexes, after);
    m_layoutIndexes.clear();
    m_layoutSources.clear();
    emit layoutChanged();
}

void SortFilterModel::processSourceAboutToBeReset()
{
    beginResetModel();
}

void SortFilterModel::processSourceReset()
{
    m_inserting = false;
    showAllRowsAnew();
    endResetModel();
}

bool SortFilterModel::prepareSortKeys(int column) const
{
    if (!m_table)
        return false;
    if (column == m_sortKeyColumn)
        return true;
    m_sortKeyColumn = column;
    m_sortRanks.clear();
    m_sortKeys.clear();
    m_ranks = nullptr;
    m_rankCount = 0;
    if (const KeptKeys *kept = keptKeys(column)) {
        m_ranks = kept->ranks.data();
        m_rankCount = kept->ranks.size();
    } else {
        const int rows = m_table->rowCount();
        m_sortKeysTaken += quint64(rows);
        std::vector<ListSortKey> keys;
        keys.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r)
            keys.push_back(m_table->sortKey(r, column));
        const bool oneKind = std::all_of(keys.cbegin(), keys.cend(), [&keys](const ListSortKey &key) {
            return key.kind() != ListSortKey::None && key.kind() == keys.front().kind();
        });
        if (oneKind) {
            rankRows(keys.size(), [&keys](quint32 a, quint32 b) { return keys[a].lessThan(keys[b]); });
            m_ranks = m_sortRanks.data();
            m_rankCount = m_sortRanks.size();
        } else {
            m_sortKeys.swap(keys);
        }
    }
    // A sort the proxy starts by itself (after a reset or a filter) holds the keys only until
    // it is over.
    if (!m_dropScheduled) {
        m_dropScheduled = true;
        QMetaObject::invokeMethod(const_cast<SortFilterModel *>(this), "dropSortKeys", Qt::QueuedConnection);
    }
    return true;
}

const SortFilterModel::KeptKeys *SortFilterModel::keptKeys(int column) const
{
    const int layout = m_table->columnLayoutVersion();
    const size_t rows = size_t(m_table->rowCount());
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [column](const KeptKeys &keys) { return keys.column == column; });
    if (kept != m_kept.end()) {
        if (kept->layout == layout && kept->ranks.size() <= rows
            && (kept->ranks.size() == rows || addArrivedKeys(*kept))) {
            kept->lastUse = ++m_keptUses;
            return &*kept;
        }
        m_kept.erase(kept);
    }
    KeptKeys keys;
    keys.column = column;
    keys.layout = layout;
    keys.lastUse = ++m_keptUses;
    if (m_table->valueSortKeys(column, &keys.values))
        keys.byText = false;
    else if (m_table->asciiSortTexts(column, &keys.textSlots, &keys.stride))
        keys.byText = true;
    else
        return nullptr;
    m_sortKeysTaken += quint64(rows);
    orderKeys(keys);
    if (m_kept.size() >= KeptColumns) {
        const auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const KeptKeys &a, const KeptKeys &b) {
            return a.lastUse < b.lastUse;
        });
        *oldest = std::move(keys);
        return &*oldest;
    }
    m_kept.push_back(std::move(keys));
    return &m_kept.back();
}

bool SortFilterModel::addArrivedKeys(KeptKeys &keys) const
{
    const size_t before = keys.ranks.size();
    const size_t rows = size_t(m_table->rowCount());
    if (keys.byText) {
        int stride = 0;
        if (!m_table->asciiSortTexts(keys.column, &keys.textSlots, &stride, int(before)) || stride != keys.stride)
            return false;
    } else if (!m_table->valueSortKeys(keys.column, &keys.values, int(before))) {
        return false;
    }
    m_sortKeysTaken += quint64(rows - before);
    const auto less = [&keys](quint32 a, quint32 b) { return keyLess(keys, a, b); };
    std::vector<quint32> arrived(rows - before);
    std::iota(arrived.begin(), arrived.end(), quint32(before));
    std::sort(arrived.begin(), arrived.end(), less);
    // Each arrived row goes after the rows there before that it does not sort before; its place
    // is searched for, not found by comparing it with every row on the way.
    std::vector<size_t> places(arrived.size());
    auto from = keys.order.cbegin();
    for (size_t i = 0; i < arrived.size(); ++i) {
        from = std::upper_bound(from, keys.order.cend(), arrived[i], less);
        places[i] = size_t(from - keys.order.cbegin());
    }
    // The rows move down from the last, each stretch of earlier rows by the arrived rows above it.
    MemoryPages::grow(keys.order, rows);
    MemoryPages::grow(keys.ranks, rows);
    size_t read = keys.order.size();
    keys.order.resize(rows);
    keys.ranks.resize(rows);
    size_t write = rows;
    for (size_t i = arrived.size(); i-- > 0;) {
        while (read > places[i])
            keys.order[--write] = keys.order[--read];
        keys.order[--write] = arrived[i];
    }
    // A new rank starts where a row sorts after the one before it; of two rows there before, that
    // is where their ranks differed, so only the arrived rows' keys are read.
    quint32 rank = 0;
    quint32 previous = 0;
    quint32 previousRank = 0;
    for (size_t i = 0; i < rows; ++i) {
        const quint32 row = keys.order[i];
        const bool earlier = row < before;
        const quint32 earlierRank = earlier ? keys.ranks[row] : 0;
        if (i > 0 && (earlier && previous < before ? earlierRank != previousRank : less(previous, row)))
            ++rank;
        previous = row;
        previousRank = earlierRank;
        keys.ranks[row] = rank;
    }
    return true;
}

bool SortFilterModel::keyLess(const KeptKeys &keys, quint32 a, quint32 b)
{
    if (!keys.byText)
        return keys.values[a] < keys.values[b];
    const size_t stride = size_t(keys.stride);
    return std::memcmp(keys.textSlots.data() + a * stride, keys.textSlots.data() + b * stride, stride) < 0;
}

void SortFilterModel::orderKeys(KeptKeys &keys)
{
    const size_t rows = keys.byText ? (keys.stride > 0 ? keys.textSlots.size() / size_t(keys.stride) : 0) : keys.values.size();
    const size_t stride = size_t(std::max(0, keys.stride));
    // The first eight bytes of a text as one number decide most comparisons without reading the
    // text; a text sorted through its characters was looked up in memory at every comparison.
    const size_t head = std::min<size_t>(8, stride);
    const auto prefixOf = [&keys, stride, head](size_t r) {
        // Flipping the sign bit orders signed values as unsigned numbers.
        if (!keys.byText)
            return quint64(keys.values[r]) ^ (quint64(1) << 63);
        const char *text = keys.textSlots.data() + r * stride;
        quint64 prefix = 0;
        for (size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < head ? quint8(text[i]) : 0u);
        return prefix;
    };
    MemoryPages::reserve(keys.order, rows);
    MemoryPages::reserve(keys.ranks, rows);
    keys.order.resize(rows);
    keys.ranks.resize(rows);
    if (rows == 0)
        return;
    quint64 lowest = std::numeric_limits<quint64>::max();
    quint64 highest = 0;
    for (size_t r = 0; r < rows; ++r) {
        lowest = std::min(lowest, prefixOf(r));
        highest = std::max(highest, prefixOf(r));
    }
    // Keys that the prefix decides and that lie within 2^32 of each other go with their row into
    // one number: half the memory to sort. Numbers are packed where they are and read back from
    // the packed ones afterwards: memory just taken costs more to write than the sort.
    if (stride <= head && highest - lowest <= std::numeric_limits<quint32>::max()) {
        std::vector<qint64> spare;
        MemoryPages::reserve(spare, rows);
        spare.resize(rows);
        std::vector<quint64> packedTexts;
        if (keys.byText) {
            MemoryPages::reserve(packedTexts, rows);
            packedTexts.resize(rows);
        }
        quint64 *packed = keys.byText ? packedTexts.data() : reinterpret_cast<quint64 *>(keys.values.data());
        for (size_t r = 0; r < rows; ++r)
            packed[r] = ((prefixOf(r) - lowest) << 32) | r;
        quint64 *other = reinterpret_cast<quint64 *>(spare.data());
        quint64 *sorted = radixSort(packed, other, rows, [](quint64 item) { return item >> 32; }, 0, highest - lowest);
        // The numbers go back to where the sorted ones are not.
        quint64 *values = keys.byText ? nullptr : sorted == packed ? other : packed;
        quint32 rank = 0;
        for (size_t i = 0; i < rows; ++i) {
            const quint64 distance = sorted[i] >> 32;
            const quint32 row = quint32(sorted[i]);
            if (i > 0 && distance != (sorted[i - 1] >> 32))
                ++rank;
            keys.order[i] = row;
            keys.ranks[row] = rank;
            if (values)
                values[row] = (distance + lowest) ^ (quint64(1) << 63);
        }
        if (values == other)
            keys.values.swap(spare);
        return;
    }
    std::vector<KeyedRow> sorted;
    MemoryPages::reserve(sorted, rows);
    for (size_t r = 0; r < rows; ++r)
        sorted.push_back({prefixOf(r), quint32(r)});
    const char *textSlots = keys.textSlots.data();
    const auto less = [textSlots, stride, head](const KeyedRow &a, const KeyedRow &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return stride > head
               && std::memcmp(textSlots + size_t(a.second) * stride + head,
                              textSlots + size_t(b.second) * stride + head, stride - head)
                      < 0;
    };
    std::vector<KeyedRow> spare;
    MemoryPages::reserve(spare, rows);
    spare.resize(rows);
    if (radixSort(sorted.data(), spare.data(), rows, [](const KeyedRow &item) { return item.first; }, lowest,
                  highest - lowest)
        != sorted.data())
        sorted.swap(spare);
    // Texts alike in their first eight bytes are put in order by the rest.
    if (stride > head) {
        for (size_t first = 0; first < rows;) {
            size_t end = first + 1;
            while (end < rows && sorted[end].first == sorted[first].first)
                ++end;
            if (end - first > 1)
                std::sort(sorted.begin() + std::ptrdiff_t(first), sorted.begin() + std::ptrdiff_t(end), less);
            first = end;
        }
    }
    // The ranks are read off the sorted keys: looking each row's key up again costs a trip to
    // memory per row.
    quint32 rank = 0;
    for (size_t i = 0; i < rows; ++i) {
        if (i > 0 && less(sorted[i - 1], sorted[i]))
            ++rank;
        keys.order[i] = sorted[i].second;
        keys.ranks[sorted[i].second] = rank;
    }
}

template <typename Less>
void SortFilterModel::rankRows(size_t rows, Less less) const
{
    if (rows == 0)
        return;
    // Each row's place among the values, equal values sharing one: the proxy's own sort then
    // compares two numbers where it would compare two texts or dates.
    std::vector<quint32> order(rows);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), less);
    m_sortRanks.resize(rows);
    quint32 rank = 0;
    m_sortRanks[order.front()] = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        if (less(order[i - 1], order[i]))
            ++rank;
        m_sortRanks[order[i]] = rank;
    }
}

void SortFilterModel::dropSortKeys()
{
    m_dropScheduled = false;
    m_sortKeyColumn = -1;
    m_ranks = nullptr;
    m_rankCount = 0;
    std::vector<ListSortKey>().swap(m_sortKeys);
    std::vector<quint32>().swap(m_sortRanks);
}

void SortFilterModel::forgetSortKeys()
{
    m_sortedColumn = -1;
    dropSortKeys();
    std::vector<KeptKeys>().swap(m_kept);
}

void SortFilterModel::processRowsInsertedForKeys(const QModelIndex &parent, int, int end)
{
    // Rows appended leave the kept keys of the rows before them as they are.
    if (!parent.isValid() && sourceModel() && end + 1 == sourceModel()->rowCount())
        dropSortKeys();
    else
        forgetSortKeys();
}

void SortFilterModel::processDataChangedForKeys(const QModelIndex &, const QModelIndex &, const QVector<int> &roles)
{
    // Marks and search matches change nothing a row sorts by.
    const bool keysKept = !roles.isEmpty() && std::all_of(roles.cbegin(), roles.cend(), [](int role) {
        return role == ListRole::Marked || role == ListRole::SearchMatch || role == ListRole::CurrentMatch;
    });
    if (keysKept)
        dropSortKeys();
    else
        forgetSortKeys();
}

void SortFilterModel::processRowsAboutToBeInserted(const QModelIndex &, int start, int end)
{
    m_inserting = true;
    m_arrivingFirst = start;
    m_arrivingCount = std::max(0, end - start + 1);
    m_arrivingKeyColumn = -1;
}

void SortFilterModel::processRowsInserted(const QModelIndex &, int, int)
{
    m_inserting = false;
    m_arrivingCount = 0;
    m_arrivingKeyColumn = -1;
    std::vector<ListSortKey>().swap(m_arrivingKeys);
}

const ListSortKey *SortFilterModel::arrivingKey(int row, int column) const
{
    if (!m_table || row < m_arrivingFirst || row - m_arrivingFirst >= m_arrivingCount)
        return nullptr;
    if (column != m_arrivingKeyColumn) {
        m_arrivingKeyColumn = column;
        m_arrivingKeys.clear();
        m_arrivingKeys.reserve(size_t(m_arrivingCount));
        for (int r = m_arrivingFirst; r < m_arrivingFirst + m_arrivingCount; ++r)
            m_arrivingKeys.push_back(m_table->sortKey(r, column));
        m_sortKeysTaken += quint64(m_arrivingCount);
    }
    return &m_arrivingKeys[size_t(row - m_arrivingFirst)];
}

void SortFilterModel::processSelectionChanged(const QModelIndex &index, bool selected)
{
    emit notifyChangeSelection(mapFromSource(index), selected);
}

void SortFilterModel::setMatchMode(int mode)
{
    m_matchMode = mode;
    clearMatches();
}

void SortFilterModel::setSearchState(int state)
{
    m_searchState = state;
    clearMatches();
    if (state == SearchOff) {
        m_searchText.clear();
        refilter();
    }
}

void SortFilterModel::setSearchColumn(int column)
{
    m_searchColumn = column;
    if (column < 0)
        clearMatches();
}

void SortFilterModel::setFilterPattern(const QString &pattern)
{
    clearMatches();
    m_lastFilteredRow = std::numeric_limits<int>::max();
    m_searchText = pattern;
    refilter();
    applyFoundMatches();
}

void SortFilterModel::refilter()
{
    m_lastFilteredRow = std::numeric_limits<int>::max();
    std::vector<int> rows = filteredRows();
    const bool shownAlready = rows.size() == m_proxyToSource.size()
                              && std::all_of(rows.cbegin(), rows.cend(), [this](int row) {
                                     return size_t(row) < m_sourceToProxy.size() && m_sourceToProxy[size_t(row)] >= 0;
                                 });
    if (shownAlready)
        return;
    sortRows(rows);
    changeLayout(std::move(rows), QAbstractItemModel::NoLayoutChangeHint);
}

QByteArray SortFilterModel::bytePattern(const QString &pattern)
{
    if (!ZWQTableModel::serverBytesReadAsAscii())
        return QByteArray();
    for (const QChar c : pattern)
        if (c.unicode() >= 0x80)
            return QByteArray();
    return pattern.toLatin1();
}

void SortFilterModel::readPattern() const
{
    m_patternCase = filterCaseSensitivity();
    m_pattern = filterPattern();
    if (m_patternCase != Qt::CaseSensitive)
        m_pattern = m_pattern.toLower();
    m_bytePattern = m_table ? bytePattern(m_pattern) : QByteArray();
}

bool SortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_searchState != SearchOn || m_inserting)
        return true;
    // A filter pass asks for the rows in order from the first: the pattern is read when a pass
    // begins, not for each of a long list's rows.
    if (sourceRow <= m_lastFilteredRow || filterCaseSensitivity() != m_patternCase)
        readPattern();
    m_lastFilteredRow = sourceRow;
    const bool caseSensitive = m_patternCase == Qt::CaseSensitive;
    const QString &pattern = m_pattern;
    if (pattern.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    const int first = m_searchColumn >= 0 ? m_searchColumn : 0;
    const int last = m_searchColumn >= 0 ? std::min(m_searchColumn, source->columnCount(sourceParent) - 1)
                                         : source->columnCount(sourceParent) - 1;
    if (m_matchMode != MarkMatches && m_matchMode != FilterRows)
        return false;
    // The fields of a row without cells are searched in its record's bytes, all at once; only
    // the cells found and those the bytes cannot decide are asked for.
    quint64 found = 0;
    quint64 undecided = ~quint64(0);
    if (m_table)
        m_table->plainRowContains(sourceRow, first, last, m_bytePattern, caseSensitive, &found, &undecided);
    bool matched = false;
    for (int c = first; c <= last && (found | undecided) >> c; ++c) {
        const quint64 bit = quint64(1) << c;
        if (!((found | undecided) & bit))
            continue;
        const QModelIndex cell = source->index(sourceRow, c, sourceParent);
        if (!(found & bit)) {
            QString text;
            if (!m_table || !m_table->plainCellText(sourceRow, c, &text)) {
                // A cell that shows an icon never matches, whatever its text.
                const QVariant decoration = cell.data(Qt::DecorationRole);
                if (decoration.isValid() && !decoration.value<QIcon>().isNull())
                    continue;
                text = cell.data(Qt::DisplayRole).toString();
            }
            if (!caseSensitive)
                text = text.toLower();
            if (!text.contains(pattern))
                continue;
        }
        if (m_matchMode == FilterRows || cell.data(ListRole::SearchMatch).toInt() != 1) {
            const quint64 key = (quint64(quint32(sourceRow)) << 32) | quint32(c);
            if (!m_foundKeys.contains(key)) {
                m_foundKeys.insert(key);
                m_found.append({sourceRow, c});
                if (!m_applyScheduled) {
                    m_applyScheduled = true;
                    QMetaObject::invokeMethod(const_cast<SortFilterModel *>(this), "applyFoundMatches",
                                              Qt::QueuedConnection);
                }
            }
        }
        if (m_matchMode == FilterRows)
            return true;
        matched = true;
    }
    return m_matchMode == MarkMatches || matched;
}

void SortFilterModel::applyFoundMatches()
{
    m_applyScheduled = false;
    if (m_found.isEmpty())
        return;
    QAbstractItemModel *source = sourceModel();
    int top = -1;
    int bottom = -1;
    {
        const QSignalBlocker blocker(source);
        for (const auto &found : qAsConst(m_found)) {
            const QModelIndex cell = source->index(found.first, found.second);
            if (!cell.isValid())
                continue;
            m_matches.append(QPersistentModelIndex(cell));
            if (m_matchMode == MarkMatches)
                source->setData(cell, 1, ListRole::SearchMatch);
            top = top < 0 ? found.first : std::min(top, found.first);
            bottom = std::max(bottom, found.first);
        }
    }
    m_found.clear();
    m_foundKeys.clear();
    // One report for all matches, after the filter pass is over.
    if (top >= 0 && m_matchMode == MarkMatches)
        emit source->dataChanged(source->index(top, 0), source->index(bottom, source->columnCount() - 1),
                                 {ListRole::SearchMatch});
}

bool SortFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The list model hands its cells over directly; a sort of a long list asks millions of times.
    const int column = left.column();
    if (m_inserting && column == right.column()) {
        // Arriving rows are sorted among themselves and go below the sorted ones: only their
        // keys are taken, not every row's anew for each burst, which made a long sorted list
        // take a burst of rows in time growing with all its rows.
        const ListSortKey *a = arrivingKey(left.row(), column);
        const ListSortKey *b = arrivingKey(right.row(), column);
        if (a && b && a->kind() == b->kind() && a->kind() != ListSortKey::None)
            return a->lessThan(*b);
    }
    if (column == right.column() && (column == m_sortKeyColumn || prepareSortKeys(column))) {
        const size_t l = size_t(left.row());
        const size_t r = size_t(right.row());
        if (l < m_rankCount && r < m_rankCount)
            return m_ranks[l] < m_ranks[r];
        if (l < m_sortKeys.size() && r < m_sortKeys.size()) {
            const ListSortKey &a = m_sortKeys[l];
            const ListSortKey &b = m_sortKeys[r];
            if (a.kind() == b.kind() && a.kind() != ListSortKey::None)
                return a.lessThan(b);
        }
    }
    FlistfktColumn *a = nullptr;
    FlistfktColumn *b = nullptr;
    if (m_table) {
        a = m_table->cellAt(left.row(), left.column());
        b = m_table->cellAt(right.row(), right.column());
    } else {
        a = left.data(ListRole::Cell).value<FlistfktColumn *>();
        b = right.data(ListRole::Cell).value<FlistfktColumn *>();
    }
    if (a && b)
        return a->lessThan(*b);
    // Cells of another model compare by what they show, numbers as numbers.
    const QVariant l = left.data();
    const QVariant r = right.data();
    const auto isNumber = [](const QVariant &value) {
        switch (int(value.type())) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
        }
    };
    if (isNumber(l) && isNumber(r))
        return l.toDouble() < r.toDouble();
    return l.toString() < r.toString();
}

void SortFilterModel::clearMatches()
{
    m_found.clear();
    m_foundKeys.clear();
    if (m_matches.isEmpty())
        return;
    QAbstractItemModel *source = sourceModel();
    int top = -1;
    int bottom = -1;
    {
        const QSignalBlocker blocker(source);
        for (const QPersistentModelIndex &match : qAsConst(m_matches)) {
            if (!match.isValid())
                continue;
            source->setData(match, -1, ListRole::CurrentMatch);
            source->setData(match, -1, ListRole::SearchMatch);
            top = top < 0 ? match.row() : std::min(top, match.row());
            bottom = std::max(bottom, match.row());
        }
    }
    if (top >= 0)
        emit source->dataChanged(source->index(top, 0), source->index(bottom, source->columnCount() - 1),
                                 {ListRole::SearchMatch, ListRole::CurrentMatch});
    m_matches.clear();
    m_current = -1;
}

void SortFilterModel::markCurrent(int value)
{
    const QPersistentModelIndex &match = m_matches.at(m_current);
    if (match.isValid())
        sourceModel()->setData(match, value, ListRole::CurrentMatch);
}

QModelIndex SortFilterModel::nextMatch()
{
    if (m_matches.isEmpty())
        return QModelIndex();
    if (m_current < 0 || m_current >= m_matches.size()) {
        m_current = 0;
    } else {
        markCurrent(-1);
        m_current = (m_current + 1) % m_matches.size();
    }
    markCurrent(1);
    return m_matches.at(m_current);
}

QModelIndex SortFilterModel::previousMatch()
{
    if (m_matches.isEmpty())
        return QModelIndex();
    if (m_current < 0 || m_current >= m_matches.size()) {
        m_current = m_matches.size() - 1;
    } else {
        markCurrent(-1);
        m_current = m_current == 0 ? m_matches.size() - 1 : m_current - 1;
    }
    markCurrent(1);
    return m_matches.at(m_current);
}

QModelIndex SortFilterModel::currentMatch() const
{
    return m_current >= 0 && m_current < m_matches.size() ? QModelIndex(m_matches.at(m_current)) : QModelIndex();
}

void SortFilterModel::setCurrentMatch(const QModelIndex &sourceIndex)
{
    for (int i = 0; i < m_matches.size(); ++i) {
        if (m_matches.at(i) == sourceIndex) {
            m_current = i;
            markCurrent(1);
            return;
        }
    }
}

int SortFilterModel::sourceRowToProxyRow(int sourceRow) const
{
    if (!sourceModel())
        return -1;
    return mapFromSource(sourceModel()->index(sourceRow, 0)).row();
}
