#pragma once

#include "model/listsortkey.h"
#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/lists/listfields.h"
#include "view/windows/widgetdatainterface.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMultiHash>
#include <QMutex>
#include <QVector>

#include <memory>
#include <vector>

class FlistfktColumn;
class ListRow;
class ZWQbcflist;
class ZWQbcflistfktItem;
class ZWQobject;

// The rows of one list window in arrival order, with the window's list definition. It applies
// the list functions (f/9) and bulk rows (s/8 kind 2), keeps the rows' marks and reports them
// to the server (e/6), answers the header and refreshes cells when icons arrive or the design
// changes. Records handed in are copied: the caller keeps its objects.
// Rows are kept packed (ListRow); the cells of a row are built when it is shown, and only the
// rows last shown keep them. Bulk rows that arrive while the event loop does not turn are
// announced to the views together, once it turns or before any other record is applied.
class ZWQTableModel : public QAbstractTableModel, public WidgetDataInterface
{
    Q_OBJECT

public:
    ZWQTableModel(int appId, GlobalContext *context, const ZWQbcflist *list, QObject *parent = nullptr);
    ~ZWQTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Only the search roles (264, 265) are written.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

    void appendRow(std::unique_ptr<ListRow> row);
    bool appendRowsFromData(const ZWQobject &bulk);
    void applyListSetup(const ZWQbcflist &list);

    bool markRow(qint32 ind);
    bool unmarkRow(qint32 ind);
    bool toggleRow(qint32 ind);
    void toggleRows(qint32 a, qint32 b);
    void invertMarks(qint32 first, qint32 last);
    // Inverts the marks of the rows at these positions, reported as one change.
    void toggleRowsAt(const QVector<int> &positions);
    void markAllRows();
    void unmarkAllRows();
    // Sends the inds of the marked rows in e/6 records of at most 4,000; a single marked row
    // is no report. True when a record went out.
    bool sendMarkedRows();
    void updateHeaderMetrics();

    const ZWQbcflist &listRecord() const { return *m_list; }
    ZWQbcflist &listRecord() { return *m_list; }
    // The position of the row with the ind, -1 when no row has it.
    int rowOfInd(qint32 ind) const;
    // The row at a position, rows not yet announced announced first.
    ListRow *row(int position);
    // How many rows keep their cells built at most: a few screens full.
    static constexpr int BuiltRowsKept = 512;
    int builtRowCount() const { return int(m_builtRows.size()); }
    // Announces the bulk rows that arrived since the views last heard of rows.
    void announceRows();
    // The cell at a position, its row's cells built first; null outside the table.
    FlistfktColumn *cellAt(int position, int column) const;
    // What the cell at a position sorts by, without building its row's cells; a key of kind
    // None outside the table.
    ListSortKey sortKey(int position, int column) const;
    // What every row from `first` on sorts by in a column whose kind sorts by value (dates,
    // numbers, times), in row order: the value of its sort key, in (*values)[row]; the values of
    // the rows before `first` are kept. Rows whose cells are not built are read from their bytes
    // where the text has its usual form. False for a column sorted by text.
    bool valueSortKeys(int column, std::vector<qint64> *values, int first = 0) const;
    // How many rows the last valueSortKeys had to decode as text to read their values.
    int textDecodedSortKeys() const { return m_textDecodedSortKeys; }
    // The texts every row sorts by in a column sorted by text, in row order, as bytes: each
    // row's text without trailing blanks in a slot of *stride bytes, the rest of the slot zero.
    // Such slots order as the texts do. False unless every text is plain ASCII and the column's
    // field is at most MaxByteSortWidth bytes wide. From `first` on, as valueSortKeys.
    bool asciiSortTexts(int column, std::vector<char> *texts, int *stride, int first = 0) const;
    // Changes whenever a list record gives the columns other kinds or field widths: what a row
    // sorts by in a column may then differ.
    int columnLayoutVersion() const { return m_columnLayoutVersion; }
    static constexpr int MaxByteSortWidth = 64;
    // Whether plain ASCII bytes read as the same characters in the server's code page.
    static bool serverBytesReadAsAscii();
    // The text of a cell of a row whose cells are not built, in a column without icons: a
    // search reads it without building the row. False when the cell itself must be asked.
    bool plainCellText(int position, int column, QString *text) const;
    // Decides on the record's bytes which plain ASCII fields of a row without cells hold an ASCII
    // pattern (see ZWQbcflistfktItem::asciiFieldContains), for the columns first to last: bit c
    // of *found is set when column c holds it, of *undecided when the cell itself must be asked.
    // False, with every bit of *undecided set, for a row whose cells are built.
    bool plainRowContains(int position, int first, int last, const QByteArray &pattern, bool caseSensitive,
                          quint64 *found, quint64 *undecided) const;
    // The row whose text in the column has the most characters (the first of equals), -1 without
    // rows: an automatic column width measures it besides the rows in view.
    int rowWithLongestText(int column) const;
    // How many rows the last rowWithLongestText had to measure: rows that arrive in bursts are
    // measured a burst at a time when a column takes its width from its longest text.
    int rowsMeasuredForLongest() const { return m_rowsMeasuredForLongest; }
    int headerHeight() const { return m_headerHeight; }
    QList<qint32> markedInds() const;

public slots:
    virtual void resetData();
    void processFontModel();
    void processColorModel() {}
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &name);
    void processIconUpdate(const QString &name);

signals:
    void aboutToRemove();
    void showIssue(const InteractionModel &issue);
    void sendEvent(const bcallTyp &event);

private:
    struct SearchMarks
    {
        quint64 columns = 0;
        qint8 currentColumn = -1;
    };

    const ListRow *rowAt(int position) const;
    ZWQbcflistfktItem *builtRow(int position) const;
    void keepBuilt(ListRow *row) const;
    void dropBuiltRows();
    // The text a column's field of an unbuilt row holds.
    QString fieldText(const ListRow &row, int column) const;
    // A column's field of a row, unpacked; a search reads one row's fields one after another.
    const char *unpackedField(const ListRow &row, int column, int *width) const;
    void takeRows(std::vector<std::unique_ptr<ListRow>> rows);
    // Measures the rows not measured yet for rowWithLongestText; forgetLongest starts over.
    void measureLongest() const;
    void forgetLongest();
    // Measures the rows announced since `announced` when every row before them was measured.
    void measureArrived(int announced);
    // Splits a row's data area into the list record's fields once for every read.
    void splitFields();
    void forgetRow(const ListRow *row);
    bool setMark(qint32 ind, bool marked);
    void reportAllChanged();
    void logDebug(const QString &text) const;
    // Logs what building a row's cells found wrong, once for each list record.
    void reportProblem() const;
    QString listTitle() const;
    void forgetAwaited(const ListRow *row);

    uint m_windowNumber = 0;
    int m_appId = 0;
    std::unique_ptr<ZWQbcflist> m_list;
    GlobalContext *m_context = nullptr;
    // Rows whose cells wait for an icon; a row leaves when it is removed.
    mutable QMultiHash<QString, const ListRow *> m_awaitedIcons;
    QList<int> m_headerWidths;
    std::vector<std::unique_ptr<ListRow>> m_rows;
    // Rows the views know of; the rows after them arrived in the current burst of bulk records.
    int m_announced = 0;
    // The list record's column count, at most 48.
    int m_columns = 0;
    bool m_announceQueued = false;
    // The rows whose cells are built, and a count of uses that tells the ones shown last.
    mutable std::vector<ListRow *> m_builtRows;
    mutable quint64 m_uses = 0;
    QHash<const ListRow *, SearchMarks> m_searchMarks;
    // Per column the most characters a row's text has and the first row with them, over the
    // first m_longestMeasured rows: a layout after a sort or a repaint measures no row again.
    struct Longest
    {
        int characters = -1;
        int position = -1;
    };
    mutable std::vector<Longest> m_longest;
    mutable int m_longestMeasured = 0;
    mutable int m_rowsMeasuredForLongest = 0;
    // Some column takes its width from its longest text (no width in the list record).
    bool m_automaticWidths = false;
    // Where each column's field lies in a row's data area, and where the last field ends.
    int m_fieldOffsets[ListFields::MaxColumns] = {};
    int m_fieldWidths[ListFields::MaxColumns] = {};
    int m_fieldsEnd = 0;
    // Bit c set: column c shows icons.
    quint64 m_iconColumns = 0;
    mutable int m_textDecodedSortKeys = 0;
    // The data area of the row last read field by field, up to the end of the last field.
    mutable const ListRow *m_unpackedRow = nullptr;
    mutable char m_unpacked[2048];
    int m_headerHeight = 20;
    int m_columnLayoutVersion = 0;
    bool m_hasList = false;
    mutable QString m_problem;
    mutable bool m_problemReported = false;
    QMutex m_mutex;
};
