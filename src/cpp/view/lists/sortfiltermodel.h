#pragma once

#include "model/listsortkey.h"

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QSet>
#include <QVector>

#include <limits>
#include <vector>

class ZWQTableModel;

// Sorts list rows by their typed cells and runs the list window's search: it finds the cells
// that contain the search text, in one column or in all, and either marks them while keeping
// every row (mark mode) or keeps only the rows that match (filter mode); it steps through the
// matches, marking the current one. The search text is a plain substring.
// The rows are sorted and filtered when the window asks, never by themselves: arriving rows go
// below the rows shown, sorted among themselves, and a change of a row's cells leaves it in place.
// The order is its own, not the toolkit's sort-filter proxy's: that one sorts by comparing rows a
// pair at a time, which for a million rows held the window half a second at every sort.
class SortFilterModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    enum MatchMode { MarkMatches = 0, FilterRows = 1 };
    enum SearchState { SearchOff = 1, SearchOn = 2 };

    explicit SortFilterModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *model) override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Whether the search minds case; the window filters again after changing it.
    void setFilterCaseSensitivity(Qt::CaseSensitivity sensitivity) { m_filterCase = sensitivity; }
    Qt::CaseSensitivity filterCaseSensitivity() const { return m_filterCase; }

    void setMatchMode(int mode);
    int matchMode() const { return m_matchMode; }
    void setSearchState(int state);
    int searchState() const { return m_searchState; }
    void setSearchColumn(int column);
    int searchColumn() const { return m_searchColumn; }
    void setFilterPattern(const QString &pattern);
    QString filterPattern() const { return m_searchText; }
    // Filters again with the current pattern, after a change of mode, case or column.
    void reapplyFilter() { setFilterPattern(filterPattern()); }
    void clearMatches();

    QModelIndex nextMatch();
    QModelIndex previousMatch();
    QModelIndex currentMatch() const;
    void setCurrentMatch(const QModelIndex &sourceIndex);
    int matchCount() const { return m_matches.size(); }
    QModelIndex match(int position) const { return m_matches.value(position); }
    int sourceRowToProxyRow(int sourceRow) const;
    // How many sort keys were taken from the rows so far, for measurements and tests.
    quint64 sortKeysTaken() const { return m_sortKeysTaken; }

signals:
    void notifyChangeSelection(const QModelIndex &index, bool selected);

public slots:
    void processSelectionChanged(const QModelIndex &index, bool selected);
    void processRowsAboutToBeInserted(const QModelIndex &parent, int start, int end);
    void processRowsInserted(const QModelIndex &parent, int start, int end);

private slots:
    // Matches found while filtering are written into the source afterwards: writing them
    // during the filter pass would make the source report changes into the running pass.
    void applyFoundMatches();
    // Lets go of the keys a sort used; the keys kept for later sorts stay.
    void dropSortKeys();
    // Also forgets the kept keys, once the rows they were taken from may have changed.
    void forgetSortKeys();
    void processRowsInsertedForKeys(const QModelIndex &parent, int start, int end);
    void processDataChangedForKeys(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QVector<int> &roles);
    void processSourceRowsInserted(const QModelIndex &parent, int start, int end);
    void processSourceRowsAboutToBeRemoved(const QModelIndex &parent, int start, int end);
    void processSourceRowsRemoved(const QModelIndex &parent, int start, int end);
    void processSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QVector<int> &roles);
    void processSourceHeaderDataChanged(Qt::Orientation orientation, int first, int last);
    void processSourceLayoutAboutToBeChanged();
    void processSourceLayoutChanged();
    void processSourceAboutToBeReset();
    void processSourceReset();

private:
    // The toolkit's search for a value stays hidden behind match(position).
    using QAbstractProxyModel::match;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const;
    void markCurrent(int value);
    // The rows the filter lets through, in the order of the source.
    std::vector<int> filteredRows() const;
    // Puts `rows`, in the order they are shown now, into the order of the sort; rows that sort
    // alike keep their order, ascending and descending alike.
    void sortRows(std::vector<int> &rows) const;
    // A stable counting sort over the ranks of a column's keys, two passes over the rows.
    void sortRowsByRank(std::vector<int> &rows, bool descending) const;
    bool sourceLessThan(int left, int right, int column) const;
    // Whether a row that is arriving sorts before a shown one in the order of the sort.
    bool arrivesBefore(int arrivedRow, int shownRow, int column) const;
    // The column the rows are sorted by: -1 unless the asked column is one of the source's.
    int effectiveSortColumn() const;
    // Shows `rows` in this order, as one change of the layout: indexes held elsewhere follow
    // their rows, and those of rows no longer shown become invalid.
    void changeLayout(std::vector<int> rows, QAbstractItemModel::LayoutChangeHint hint);
    // Filters and sorts all the source's rows, without telling the views (a reset tells them).
    void showAllRowsAnew();
    void setRows(std::vector<int> rows);
    void renumberFrom(size_t proxyRow);

    // The values or plain texts of a column's rows, with the rows in their order and each row's
    // place in it (equal keys share one). They are kept for later sorts while rows only arrive
    // at the end: a later sort of the column takes only the keys of the rows that arrived since,
    // and places them among the others in one pass.
    struct KeptKeys
    {
        int column = -1;
        int layout = -1;
        bool byText = false;
        int stride = 0;
        std::vector<qint64> values;
        std::vector<char> textSlots;
        std::vector<quint32> order;
        std::vector<quint32> ranks;
        quint64 lastUse = 0;
    };
    // Two columns, the one sorted by and the one before: sorting to and fro costs no keys.
    static constexpr size_t KeptColumns = 2;

    // The keys of every row for one column, taken from the rows' records (a row's cells are not
    // built for it): a sort compares each row some twenty times.
    bool prepareSortKeys(int column) const;
    // The kept keys of a column, brought up to the rows there are; null when the column's keys
    // cannot be kept (texts beyond plain ASCII or too wide a field).
    const KeptKeys *keptKeys(int column) const;
    bool addArrivedKeys(KeptKeys &keys) const;
    static bool keyLess(const KeptKeys &keys, quint32 a, quint32 b);
    // Orders and ranks all rows of fresh keys, reading the first eight bytes of a text as one
    // number.
    static void orderKeys(KeptKeys &keys);
    // Fills the sort ranks of `rows` rows from an order on their positions.
    template <typename Less>
    void rankRows(size_t rows, Less less) const;
    // The key of a row that is being inserted, taken once per insertion; null for another row.
    const ListSortKey *arrivingKey(int row, int column) const;
    // The search pattern (lowered unless case counts) as bytes when it is plain ASCII, else empty.
    static QByteArray bytePattern(const QString &pattern);
    void readPattern() const;
    // Runs the filter over all rows; a change of the rows it lets through is one change of the
    // layout, with the rows sorted anew.
    void refilter();

    ZWQTableModel *m_table = nullptr;
    int m_current = -1;
    int m_searchColumn = -1;
    bool m_inserting = false;
    // Shown row → source row, and source row → shown row or -1 for a row the filter keeps out.
    std::vector<int> m_proxyToSource;
    std::vector<int> m_sourceToProxy;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    Qt::CaseSensitivity m_filterCase = Qt::CaseSensitive;
    // While the source changes its layout: the shown indexes held elsewhere and their source cells.
    QModelIndexList m_layoutIndexes;
    QVector<QPersistentModelIndex> m_layoutSources;
    int m_matchMode = MarkMatches;
    int m_searchState = SearchOff;
    QVector<QPersistentModelIndex> m_matches;
    mutable QVector<QPair<int, int>> m_found;
    mutable QSet<quint64> m_foundKeys;
    mutable bool m_applyScheduled = false;
    // The pattern as a filter pass reads it (lowered unless case counts), and the row it read last.
    mutable QString m_pattern;
    mutable Qt::CaseSensitivity m_patternCase = Qt::CaseInsensitive;
    mutable QByteArray m_bytePattern;
    mutable int m_lastFilteredRow = std::numeric_limits<int>::max();
    QString m_searchText;
    mutable std::vector<ListSortKey> m_sortKeys;
    // The rows' places in the order of their keys, when all keys are of one kind: the kept
    // keys' or, for keys that are not kept, m_sortRanks.
    mutable std::vector<quint32> m_sortRanks;
    mutable const quint32 *m_ranks = nullptr;
    mutable size_t m_rankCount = 0;
    mutable std::vector<KeptKeys> m_kept;
    mutable quint64 m_keptUses = 0;
    mutable int m_sortKeyColumn = -1;
    // The sort the rows are shown in, -1 once a change may have taken them out of its order.
    int m_sortedColumn = -1;
    Qt::SortOrder m_sortedOrder = Qt::AscendingOrder;
    mutable bool m_dropScheduled = false;
    // The rows being inserted and, once asked for, their keys for one column.
    int m_arrivingFirst = 0;
    int m_arrivingCount = 0;
    mutable std::vector<ListSortKey> m_arrivingKeys;
    mutable int m_arrivingKeyColumn = -1;
    mutable quint64 m_sortKeysTaken = 0;
};
