#include "view/lists/sortfiltermodel.h"

#include "model/flistfktcolumn.h"
#include "utilitys/krsglobals.h"
#include "view/lists/listfields.h"
#include "view/lists/zwqtablemodel.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

SortFilterModel::SortFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Rows are sorted and filtered when the window asks: a change of marks or matches then
    // neither re-sorts a long list nor filters it again with the pattern being replaced.
    setDynamicSortFilter(false);
    // Rows shown anew (arriving, or let through by a filter) and a new mapping may stand out of
    // the order last sorted; rows that leave leave the others in it.
    const auto disordered = [this] { m_sortedColumn = -1; };
    connect(this, &QAbstractItemModel::rowsInserted, this, disordered);
    connect(this, &QAbstractItemModel::layoutChanged, this, disordered);
    connect(this, &QAbstractItemModel::modelReset, this, disordered);
}

void SortFilterModel::setSourceModel(QAbstractItemModel *model)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QSortFilterProxyModel::setSourceModel(model);
    m_table = qobject_cast<ZWQTableModel *>(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &SortFilterModel::processRowsAboutToBeInserted);
    connect(model, &QAbstractItemModel::rowsInserted, this, &SortFilterModel::processRowsInserted);
    // Keys taken before a change of the rows may no longer be theirs.
    connect(model, &QAbstractItemModel::rowsInserted, this, &SortFilterModel::processRowsInsertedForKeys);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SortFilterModel::forgetSortKeys);
    connect(model, &QAbstractItemModel::rowsMoved, this, &SortFilterModel::forgetSortKeys);
    connect(model, &QAbstractItemModel::modelReset, this, &SortFilterModel::forgetSortKeys);
    connect(model, &QAbstractItemModel::layoutChanged, this, &SortFilterModel::forgetSortKeys);
    connect(model, &QAbstractItemModel::dataChanged, this, &SortFilterModel::processDataChangedForKeys);
    forgetSortKeys();
}

void SortFilterModel::sort(int column, Qt::SortOrder order)
{
    // The server orders the list's sort again with every repaint: a long list shown in that
    // order already is not sorted once more.
    if (column >= 0 && column == m_sortedColumn && order == m_sortedOrder && column == sortColumn()
        && order == sortOrder())
        return;
    QSortFilterProxyModel::sort(column, order);
    dropSortKeys();
    m_sortedColumn = column;
    m_sortedOrder = order;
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
    // The arrived rows go in among the others, each row's rank taken on the way.
    std::vector<quint32> order;
    order.reserve(rows);
    keys.ranks.resize(rows);
    size_t earlier = 0;
    size_t later = 0;
    quint32 rank = 0;
    while (earlier < keys.order.size() || later < arrived.size()) {
        const bool takeEarlier = later == arrived.size()
                                 || (earlier < keys.order.size() && !less(arrived[later], keys.order[earlier]));
        const quint32 row = takeEarlier ? keys.order[earlier++] : arrived[later++];
        if (!order.empty() && less(order.back(), row))
            ++rank;
        keys.ranks[row] = rank;
        order.push_back(row);
    }
    keys.order.swap(order);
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
    std::vector<std::pair<quint64, quint32>> sorted(rows);
    for (size_t r = 0; r < rows; ++r) {
        if (!keys.byText) {
            // Flipping the sign bit orders signed values as unsigned numbers.
            sorted[r] = {quint64(keys.values[r]) ^ (quint64(1) << 63), quint32(r)};
            continue;
        }
        const char *text = keys.textSlots.data() + r * stride;
        quint64 prefix = 0;
        for (size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < head ? quint8(text[i]) : 0u);
        sorted[r] = {prefix, quint32(r)};
    }
    const char *textSlots = keys.textSlots.data();
    const auto less = [textSlots, stride, head](const std::pair<quint64, quint32> &a,
                                                const std::pair<quint64, quint32> &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return stride > head
               && std::memcmp(textSlots + size_t(a.second) * stride + head,
                              textSlots + size_t(b.second) * stride + head, stride - head)
                      < 0;
    };
    std::sort(sorted.begin(), sorted.end(), less);
    // The ranks are read off the sorted keys: looking each row's key up again costs a trip to
    // memory per row.
    keys.order.resize(rows);
    keys.ranks.resize(rows);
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
        m_hasSearchText = true;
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
    m_hasSearchText = true;
    refilter();
    // The flat list's mapping is built on first use; building it now finds the matches.
    rowCount();
    applyFoundMatches();
}

QString SortFilterModel::filterPattern() const
{
    return m_hasSearchText ? m_searchText : filterRegExp().pattern();
}

void SortFilterModel::refilter()
{
    m_lastFilteredRow = std::numeric_limits<int>::max();
    const bool keepsMatches = m_matchMode == FilterRows && m_searchState == SearchOn && !m_searchText.isEmpty();
    // Keeping only the matching rows of a long list, or bringing its rows back, the proxy would
    // remove or insert them a stretch at a time and renew its whole mapping for each stretch:
    // with a match in every thousandth of a million rows that took seconds. The rows are
    // filtered anew instead, as one change of the layout.
    if (keepsMatches || m_rowsFiltered)
        invalidate();
    else
        invalidateFilter();
    m_rowsFiltered = keepsMatches;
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
    return QSortFilterProxyModel::lessThan(left, right);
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
