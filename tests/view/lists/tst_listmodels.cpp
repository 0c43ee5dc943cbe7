#include "krstest.h"

#include "listtestrecords.h"
#include "sanitizerbuild.h"

#include "model/flistfktcolumn.h"
#include "model/listsortkey.h"
#include "records/zwqflist.h"
#include "view/lists/listfields.h"
#include "view/lists/listrow.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/lists/zwqtablemodel.h"

#include <QCoreApplication>
#include <QDate>
#include <QPixmap>
#include <QSignalSpy>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#ifdef KRS_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using ListTestRecords::Column;
using Steps = QList<QPair<int, int>>; // list function, ind

namespace {

constexpr quint32 Window = 30;

std::unique_ptr<ZWQTableModel> modelWith(const QList<Column> &columns, quint8 flagsB = 0)
{
    const ZWQflist list(ListTestRecords::listDefinition(Window, columns, 1, 0, flagsB).constData());
    return std::make_unique<ZWQTableModel>(1, nullptr, &list);
}

QList<quint16> widthsOf(const QList<Column> &columns)
{
    QList<quint16> widths;
    for (const Column &c : columns)
        widths.append(c.bytes);
    return widths;
}

bool apply(ZWQTableModel &model, const QByteArray &bytes)
{
    QString problem;
    if (bytes.at(4) == 's') {
        ZWQbcsdata bulk(bytes.constData());
        return model.processIncomingData(&bulk, problem);
    }
    ZWQbcflistfktItem row(bytes.constData());
    return model.processIncomingData(&row, problem);
}

void fill(ZWQTableModel &model, const QList<Column> &columns, const QList<QStringList> &rows, qint32 firstInd = 10)
{
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY(apply(model, ListTestRecords::listRow(Window, 1, firstInd + i, rows.at(i), widthsOf(columns))));
}

QList<qint32> inds(const QAbstractItemModel &model)
{
    QList<qint32> result;
    for (int r = 0; r < model.rowCount(); ++r)
        result.append(model.index(r, 0).data(ListRole::Ind).toInt());
    return result;
}

// Heap bytes in use: the sanitizers' allocator counts its own.
size_t heapInUse()
{
#ifdef KRS_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A list of customers as a server sends it in bulk: about 60 bytes of text a row.
const QList<Column> &customerColumns()
{
    static const QList<Column> columns = {{"Nr", 'E', 8},       {"Datum", 'D', 10}, {"Name", 'X', 24},
                                          {"Betrag", 'E', 10}, {"Ort", 'X', 16}};
    return columns;
}

QStringList customer(int i)
{
    return {QString::number(i), QDate(2000, 1, 1).addDays(i % 9000).toString(QStringLiteral("dd.MM.yyyy")),
            QStringLiteral("Kunde Nummer %1").arg(i), QString::number((i * 7919) % 200001 - 100000),
            QStringLiteral("Ort %1").arg(i % 500)};
}

// Customers in bulk records of a few hundred rows each.
std::vector<QByteArray> customerRecords(int count, int perRecord = 200)
{
    std::vector<QByteArray> records;
    for (int first = 0; first < count; first += perRecord) {
        QList<QStringList> rows;
        for (int i = first; i < std::min(count, first + perRecord); ++i)
            rows.append(customer(i));
        records.push_back(ListTestRecords::bulkRows(Window, rows));
    }
    return records;
}

// Hands the records in; answers the bytes their rows take, or -1 when one is refused.
qint64 sendRecords(ZWQTableModel &model, const std::vector<QByteArray> &records)
{
    qint64 bytes = 0;
    for (const QByteArray &record : records) {
        bytes += record.size() - ListFields::BulkPayload;
        ZWQbcsdata bulk(record.constData());
        QString problem;
        if (!model.processIncomingData(&bulk, problem))
            return -1;
    }
    return bytes;
}

// Hands the rows in as bulk records without the event loop turning; answers the bytes the rows
// take in the records.
qint64 sendCustomers(ZWQTableModel &model, int count, int perRecord = 200)
{
    return sendRecords(model, customerRecords(count, perRecord));
}

int builtRows(ZWQTableModel &model)
{
    int built = 0;
    for (int r = 0; r < model.rowCount(); ++r)
        built += model.row(r)->needsCells() ? 0 : 1;
    return built;
}

// The list model's rows in the order shown, read without building a row's cells.
QList<int> sourceRows(const SortFilterModel &sorted)
{
    QList<int> rows;
    for (int r = 0; r < sorted.rowCount(); ++r)
        rows.append(sorted.mapToSource(sorted.index(r, 0)).row());
    return rows;
}

// What a sort of the rows shown must give: equal keys keep the order they were shown in, in
// either direction.
template <typename Less>
QList<int> stablySorted(QList<int> shown, Qt::SortOrder order, Less less)
{
    std::stable_sort(shown.begin(), shown.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
    return shown;
}

QStringList column(const QAbstractItemModel &model, int c)
{
    QStringList result;
    for (int r = 0; r < model.rowCount(); ++r)
        result.append(model.index(r, c).data().toString());
    return result;
}

} // namespace

class TstListModels : public QObject
{
    Q_OBJECT

private slots:
    void cellsFollowTheColumns();
    void iconIndexOutOfRange();
    void iconColumnNumberPicksByLowByte_data();
    void iconColumnNumberPicksByLowByte();
    void listFunctions_data();
    void listFunctions();
    void bulkRows();
    void bulkRowsCutAtTheRecordEnd();
    void rowAreaReadsAsItsRecord_data();
    void rowAreaReadsAsItsRecord();
    void markedRowsInChunks_data();
    void markedRowsInChunks();
    void invertMarksTakesTheRowsBetweenTheTwoInds();
    void sortsByValue_data();
    void sortsByValue();
    void sortsWithoutBuildingCells_data() { sortsByValue_data(); }
    void sortsWithoutBuildingCells();
    void equalAndInvalidDatesKeepTheirOrder_data();
    void equalAndInvalidDatesKeepTheirOrder();
    void sortKeysInTheirUsualFormAreReadFromTheBytes_data();
    void sortKeysInTheirUsualFormAreReadFromTheBytes();
    void filterReadsUnbuiltRowsWithoutBuildingThem();
    void searchOnRecordsFindsWhatCellsFind_data();
    void searchOnRecordsFindsWhatCellsFind();
    void markModeMarksEveryMatch();
    void filterModeKeepsMatchingRows();
    void scatteredMatchesAreKeptInOneChange();
    void matchesWrap();
    void iconCellsNeverMatch();
    void searchOffShowsEverything();
    void rowsTakeAboutTheirRecordsBytes_data();
    void rowsTakeAboutTheirRecordsBytes();
    void bulkRowsInOneBurstAreAnnouncedTogether();
    void rowsArrivingIntoASortedListTakeTheirPlaces_data();
    void rowsArrivingIntoASortedListTakeTheirPlaces();
    void burstsAreMeasuredAsTheyArrive();
    void shownRowsOnlyKeepTheirCells();
    void laterSortsTakeOnlyTheKeysOfArrivedRows();
    void changedRowsAreSortedByTheirNewKeys_data();
    void changedRowsAreSortedByTheirNewKeys();
    void theSameSortAgainOnlyPlacesArrivedRows();
    void keysOfManyRowsAreEachRowsOwn();
    void shownRowsFollowTheirRows();
};

// The cells of a row follow the column kinds, widths and the row's text encoding; a row whose
// fields run past the data area is cut there.
void TstListModels::cellsFollowTheColumns()
{
    const QList<Column> columns = {{"Name", 'X', 12}, {"Datum", 'D', 10}, {"Zahl", 'E', 6, 0, 2}, {"Zeit", 't', 8}};
    auto model = modelWith(columns);
    QVERIFY(apply(*model, ListTestRecords::listRow(Window, 1, 5, {"Schröder", "04.01.2024", "-12", "1:02:03"},
                                                   widthsOf(columns), true)));
    const QModelIndex name = model->index(0, 0);
    QCOMPARE(name.data().toString(), QStringLiteral("Schröder"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("04.01.2024"));
    QCOMPARE(model->index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(model->index(0, 3).data(ListRole::LastColumn).toBool(), true);
    QCOMPARE(model->index(0, 0).data(ListRole::CurrentMatch).toInt(), -1);
    QCOMPARE(model->index(0, 0).data(ListRole::Ind).toInt(), 5);
    QCOMPARE(model->index(0, 0).data(ListRole::PatternKind).toInt(), 1);
    QCOMPARE(model->index(0, 0).data(ListRole::RawData).toByteArray().size(), 2048);
    auto *date = model->index(0, 1).data(ListRole::Cell).value<FlistfktColumn *>();
    QVERIFY(date);
    QCOMPARE(date->kind(), 'D');

    // Widths claiming more than the data area: the last field is cut, later ones are empty.
    const QList<Column> wide = {{"A", 'X', 2040}, {"B", 'X', 20}, {"C", 'X', 5}};
    auto cut = modelWith(wide);
    QByteArray row = ListTestRecords::listRow(Window, 1, 1, {"a"}, {2040});
    std::memcpy(row.data() + 28 + 2040, "bbbbbbbb", 8);
    QVERIFY(apply(*cut, row));
    QCOMPARE(cut->index(0, 1).data().toString(), QStringLiteral("bbbbbbbb"));
    QCOMPARE(cut->index(0, 2).data().toString(), QString());
}

// An icon column's text that is a number picks the list's icon by the number's low byte, one
// based; any other text is the icon's name.
void TstListModels::iconColumnNumberPicksByLowByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");

    QTest::newRow("1") << "1" << "erstes";
    QTest::newRow("2") << "2" << "zweites";
    QTest::newRow("low byte of 258") << "258" << "zweites";
    QTest::newRow("beyond 32 bits") << "4294967297" << "erstes";
    QTest::newRow("negative") << "-255" << "erstes";
    QTest::newRow("beyond 64 bits") << "18446744073709551618" << "zweites";
    QTest::newRow("negative beyond 64 bits") << "-18446744073709551615" << "erstes";
    QTest::newRow("name") << "ordner" << "ordner";
    // Leading blanks belong to the name, as it is requested from the icon cache.
    QTest::newRow("name with leading blanks") << "3" << "  drittes";
}

void TstListModels::iconColumnNumberPicksByLowByte()
{
    QFETCH(QString, text);
    QFETCH(QString, icon);

    QByteArray definition = ListTestRecords::listDefinition(Window, {{"Bild", 'X', 24, 0, 0, 0x02}});
    definition[14] = 3;
    std::memcpy(definition.data() + 48, "erstes", 6);
    std::memcpy(definition.data() + 48 + 32, "zweites", 7);
    std::memcpy(definition.data() + 48 + 64, "  drittes  ", 11);
    const ZWQflist list(definition.constData());
    ZWQbcflistfktItem row(ListTestRecords::listRow(Window, 1, 3, {text}, {24}).constData());
    QString problem;
    row.buildCells(list, nullptr, problem);
    QCOMPARE(row.cell(0)->iconName(2), icon);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TstListModels::iconIndexOutOfRange()
{
    const ZWQflist list(ListTestRecords::listDefinition(Window, {{"Bild", 'X', 4, 0, 0, 0x02}}).constData());
    QByteArray bytes = ListTestRecords::listRow(Window, 1, 3, {"x"}, {4});
    bytes[25] = char(49);
    ZWQbcflistfktItem row(bytes.constData());
    QString problem;
    row.buildCells(list, nullptr, problem);
    QVERIFY2(problem.contains(QStringLiteral("Der Index (48) in bcflistfkt.ico")), qPrintable(problem));
    QVERIFY(row.cell(0)->icon().isNull());
}

void TstListModels::listFunctions_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QList<qint32>>("rows");
    QTest::addColumn<QList<qint32>>("marked");

    QTest::newRow("remove, then mark the row after") << Steps{{3, 11}, {12, 12}} << QList<bool>{true, true}
                                                     << QList<qint32>{10, 12} << QList<qint32>{12};
    QTest::newRow("mark from an unknown ind on") << Steps{{11, 99}} << QList<bool>{true} << QList<qint32>{10, 11, 12}
                                                 << QList<qint32>{10, 11, 12};
    QTest::newRow("mark before an unknown ind") << Steps{{10, 99}} << QList<bool>{true} << QList<qint32>{10, 11, 12}
                                                << QList<qint32>{};
    QTest::newRow("mark before the last") << Steps{{10, 12}} << QList<bool>{true} << QList<qint32>{10, 11, 12}
                                          << QList<qint32>{10, 11};
    QTest::newRow("clear, then append") << Steps{{4, 20}} << QList<bool>{true} << QList<qint32>{20} << QList<qint32>{};
    QTest::newRow("clear") << Steps{{5, 0}} << QList<bool>{true} << QList<qint32>{} << QList<qint32>{};
    QTest::newRow("all, then invert") << Steps{{7, 0}, {13, 11}, {9, 0}} << QList<bool>{true, true, true}
                                      << QList<qint32>{10, 11, 12} << QList<qint32>{11};
    QTest::newRow("unknown inds") << Steps{{3, 99}, {12, 99}, {2, 99}} << QList<bool>{false, false, false}
                                  << QList<qint32>{10, 11, 12} << QList<qint32>{};
    QTest::newRow("title text and unknown function") << Steps{{6, 0}, {14, 0}, {0, 0}}
                                                     << QList<bool>{false, false, true} << QList<qint32>{10, 11, 12}
                                                     << QList<qint32>{};
}

// The list functions applied to rows with inds 10, 11, 12.
void TstListModels::listFunctions()
{
    QFETCH(Steps, steps);
    QFETCH(QList<bool>, answers);
    QFETCH(QList<qint32>, rows);
    QFETCH(QList<qint32>, marked);
    const QList<Column> columns = {{"Name", 'X', 8}};
    auto model = modelWith(columns);
    fill(*model, columns, {{"a"}, {"b"}, {"c"}});
    for (int i = 0; i < steps.size(); ++i)
        QCOMPARE(apply(*model, ListTestRecords::listRow(Window, quint8(steps.at(i).first), steps.at(i).second,
                                                        {"neu"}, {8})),
                 answers.at(i));
    QCOMPARE(inds(*model), rows);
    QCOMPARE(model->markedInds(), marked);
}

// Bulk rows are numbered on from the rows there; the list's marked ind comes in marked; a
// clearing record without rows leaves the list empty.
void TstListModels::bulkRows()
{
    const QList<Column> columns = {{"Nr", 'E', 4}, {"Name", 'X', 6}};
    QByteArray definition = ListTestRecords::listDefinition(Window, columns);
    const qint32 marked = 4;
    std::memcpy(definition.data() + 28, &marked, 4);
    const ZWQflist list(definition.constData());
    ZWQTableModel model(1, nullptr, &list);
    fill(model, columns, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(apply(model, ListTestRecords::bulkRows(Window, {{"7", "Meier"}, {"8", "Schulze-Lang"}, {"", "x"}})));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inds(model), (QList<qint32>{10, 11, 12, 3, 4, 5}));
    QCOMPARE(column(model, 1), (QStringList{"a", "b", "c", "Meier", "Schulz", "x"}));
    QCOMPARE(model.markedInds(), QList<qint32>{4});
    QCOMPARE(model.index(3, 0).data(ListRole::RawData).toByteArray().left(10), QByteArray("7   Meier "));

    QVERIFY(apply(model, ListTestRecords::bulkRows(Window, {}, true)));
    QCOMPARE(model.rowCount(), 0);
    // Another kind of bulk data is not a list's.
    QByteArray other = ListTestRecords::bulkRows(Window, {{"1", "a"}});
    other[18] = 4;
    QVERIFY(!apply(model, other));
}

// A record that claims more rows than it carries ends with its bytes.
void TstListModels::bulkRowsCutAtTheRecordEnd()
{
    const QList<Column> columns = {{"A", 'X', 4}, {"B", 'X', 4}};
    auto model = modelWith(columns);
    QByteArray bulk = ListTestRecords::bulkRows(Window, {{"a", "b"}, {"c", "d"}});
    const quint16 claimed = 60000;
    std::memcpy(bulk.data() + 16, &claimed, 2);
    QVERIFY(apply(*model, bulk));
    QCOMPARE(model->rowCount(), 2);
    // The same rows with the length cut in the middle of the second row's first text.
    bulk = ListTestRecords::bulkRows(Window, {{"a", "b"}, {"cc", "d"}});
    const quint32 lenc = 20 + 4 + 1;
    std::memcpy(bulk.data(), &lenc, 4);
    auto cut = modelWith(columns);
    QVERIFY(apply(*cut, bulk));
    QCOMPARE(cut->rowCount(), 2);
    QCOMPARE(cut->index(1, 0).data().toString(), QStringLiteral("c"));
    QCOMPARE(cut->index(1, 1).data().toString(), QString());
}

void TstListModels::markedRowsInChunks_data()
{
    QTest::addColumn<int>("marked");
    QTest::addColumn<QList<int>>("counts");

    QTest::newRow("one") << 1 << QList<int>{};
    QTest::newRow("two") << 2 << QList<int>{2};
    QTest::newRow("4,000") << 4000 << QList<int>{4000};
    QTest::newRow("4,001") << 4001 << QList<int>{4000, 1};
    QTest::newRow("8,001") << 8001 << QList<int>{4000, 4000, 1};
}

// Inverting takes the rows between the two inds' rows, both included, in whichever order they
// come: one row alone flips; a range naming an unknown ind inverts nothing.
void TstListModels::invertMarksTakesTheRowsBetweenTheTwoInds()
{
    auto model = modelWith({{"A", 'X', 2}});
    QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}})));
    const auto marks = [&model] {
        QList<int> marked;
        for (int ind = 0; ind < 5; ++ind) {
            if (model->row(ind)->isMarked())
                marked.append(ind);
        }
        return marked;
    };
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->invertMarks(2, 2);
    QCOMPARE(marks(), QList<int>{2});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 2);
    QCOMPARE(changed.last().at(1).toModelIndex().row(), 2);
    model->invertMarks(1, 3);
    QCOMPARE(marks(), (QList<int>{1, 3}));
    // Given bottom first, as a Shift+click above the anchor gives them, the same rows.
    model->invertMarks(4, 0);
    QCOMPARE(marks(), (QList<int>{0, 2, 4}));
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.last().at(1).toModelIndex().row(), 4);
    model->invertMarks(0, 99);
    QCOMPARE(marks(), (QList<int>{0, 2, 4}));
    QCOMPARE(changed.count(), 3);
}

// Marked rows go out as e/6 records of at most 4,000 inds in row order, byte by byte.
void TstListModels::markedRowsInChunks()
{
    QFETCH(int, marked);
    QFETCH(QList<int>, counts);
    const QList<Column> columns = {{"A", 'X', 2}};
    auto model = modelWith(columns);
    QList<QStringList> rows;
    for (int i = 0; i < marked + 3; ++i)
        rows.append({QString::number(i % 10)});
    QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, rows.mid(0, 5000))));
    if (rows.size() > 5000)
        QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, rows.mid(5000))));
    // Every row but the first and the last two.
    for (int ind = 1; ind <= marked; ++ind)
        model->row(ind)->setMarked(true);
    QSignalSpy sent(model.get(), &ZWQTableModel::sendEvent);
    QCOMPARE(model->sendMarkedRows(), !counts.isEmpty());
    QCOMPARE(sent.count(), counts.size());
    quint32 next = 1;
    for (int i = 0; i < counts.size(); ++i) {
        const bcallTyp record = sent.at(i).at(0).value<bcallTyp>();
        QByteArray expected(16020, '\0');
        const quint32 lenc = 16020;
        std::memcpy(expected.data(), &lenc, 4);
        expected[4] = 'e';
        expected[5] = 6;
        std::memcpy(expected.data() + 8, &Window, 4);
        expected[12] = i == 0 ? 1 : 0;
        const qint32 count = counts.at(i);
        std::memcpy(expected.data() + 16, &count, 4);
        for (int k = 0; k < count; ++k, ++next)
            std::memcpy(expected.data() + 20 + 4 * k, &next, 4);
        QVERIFY2(QByteArray(record.bytes, 16020) == expected, qPrintable(QStringLiteral("record %1").arg(i)));
    }
}

void TstListModels::sortsByValue_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("ascending");

    QTest::newRow("signed numbers") << 'E' << QStringList{"-1011", "-102", "-1034", "7", "12"}
                                    << QStringList{"-1034", "-1011", "-102", "7", "12"};
    QTest::newRow("unsigned numbers") << 'H' << QStringList{"100", "20", "3"} << QStringList{"3", "20", "100"};
    QTest::newRow("dates") << 'D' << QStringList{"04.01.2024", "31.12.2023", "01.02.2024"}
                           << QStringList{"31.12.2023", "04.01.2024", "01.02.2024"};
    QTest::newRow("US dates") << 'A' << QStringList{"12/31/2023", "01/04/2024", "02/01/2023"}
                              << QStringList{"02/01/2023", "12/31/2023", "01/04/2024"};
    QTest::newRow("times") << 't' << QStringList{"10:00:00", "9:59:59", "1:00"}
                           << QStringList{"1:00", "9:59:59", "10:00:00"};
    QTest::newRow("texts") << 'X' << QStringList{"b", "a", "B"} << QStringList{"B", "a", "b"};
    QTest::newRow("texts alike in their first eight characters")
        << 'X' << QStringList{"abcdefghz", "abcdefgh", "abcdefghab", "abcdefgha", "abcdefgh b", "Abcdefghz"}
        << QStringList{"Abcdefghz", "abcdefgh", "abcdefgh b", "abcdefgha", "abcdefghab", "abcdefghz"};
    QTest::newRow("texts with blanks and umlauts")
        << 'X' << QStringList{"b  ", "ä", "a b", "a"} << QStringList{"a", "a b", "b", "ä"};
    QTest::newRow("invalid dates first") << 'D' << QStringList{"31.12.2023", "kein Datum", "01.01.1999"}
                                         << QStringList{"kein Datum", "01.01.1999", "31.12.2023"};
    QTest::newRow("dates with times") << 'Q'
                                      << QStringList{"01.01.2024 10:00:00", "01.01.2024 09:59:59", "31.12.2023 23:59:59"}
                                      << QStringList{"31.12.2023 23:59:59", "01.01.2024 09:59:59", "01.01.2024 10:00:00"};
    QTest::newRow("numbers among other text") << 'G' << QStringList{"1-0", "x9", "-3"}
                                              << QStringList{"1-0", "-3", "x9"};
    QTest::newRow("unsigned numbers among other text") << 'F' << QStringList{"7", "-5", "1 2", "ab"}
                                                       << QStringList{"ab", "-5", "7", "1 2"};
    QTest::newRow("times of other forms") << 'T' << QStringList{"1:00:00", "x:5", "59", "2::"}
                                          << QStringList{"x:5", "59", "1:00:00", "2::"};
}

// Rows sort by the typed value of their cells, not by text; descending reverses.
void TstListModels::sortsByValue()
{
    QFETCH(char, kind);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ascending);
    const QList<Column> columns = {{"Wert", kind, 20}};
    auto model = modelWith(columns);
    QList<QStringList> rows;
    for (const QString &text : texts)
        rows.append({text});
    fill(*model, columns, rows);
    SortFilterModel sorted;
    sorted.setSourceModel(model.get());
    sorted.sort(0, Qt::AscendingOrder);
    QCOMPARE(column(sorted, 0), ascending);
    sorted.sort(0, Qt::DescendingOrder);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(column(sorted, 0), descending);
}

// A sort takes the rows' values from their records: rows whose cells were never shown stay
// without cells, and the order is the one their cells give, whether some rows had built their
// cells before or none had.
void TstListModels::sortsWithoutBuildingCells()
{
    QFETCH(char, kind);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ascending);
    const QList<Column> columns = {{"Nr", 'E', 4}, {"Wert", kind, 20}};
    for (const bool someBuilt : {false, true}) {
        auto model = modelWith(columns);
        QList<QStringList> rows;
        for (int i = 0; i < texts.size(); ++i)
            rows.append({QString::number(i), texts.at(i)});
        fill(*model, columns, rows);
        if (someBuilt)
            model->index(1, 0).data();
        SortFilterModel sorted;
        sorted.setSourceModel(model.get());
        sorted.sort(1, Qt::AscendingOrder);
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(model->row(r)->needsCells(), !(someBuilt && r == 1));
        QStringList order;
        for (int r = 0; r < sorted.rowCount(); ++r)
            order.append(texts.at(sorted.mapToSource(sorted.index(r, 1)).row()).trimmed());
        QStringList expected = ascending;
        for (QString &text : expected)
            text = text.trimmed();
        QCOMPARE(order, expected);
    }
}

void TstListModels::equalAndInvalidDatesKeepTheirOrder_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("ascending");
    QTest::addColumn<QList<int>>("descending");

    // Empty, unreadable and impossible dates (29 February of 2023, and "1.2.2024" without the
    // form's leading zeros) are equal to each other and below every date.
    QTest::newRow("dates")
        << 'D'
        << QStringList{"01.02.2024", "", "31.01.2024", "01.02.2024", "kein Datum", "1.2.2024", "29.02.2023", "31.01.2024", ""}
        << QList<int>{1, 4, 5, 6, 8, 2, 7, 0, 3} << QList<int>{0, 3, 2, 7, 1, 4, 5, 6, 8};
    QTest::newRow("dates with times")
        << 'Q'
        << QStringList{"01.01.2024 10:00:00", "01.01.2024", "01.01.2024 10:00:00", "31.12.2023 23:59:59",
                       "01.01.2024 24:00:00", "01.01.2024 09:59:59"}
        << QList<int>{1, 4, 3, 5, 0, 2} << QList<int>{0, 2, 5, 3, 1, 4};
    QTest::newRow("US dates") << 'A' << QStringList{"02/01/2024", "13/01/2024", "02/01/2024", "01/02/2024"}
                              << QList<int>{1, 3, 0, 2} << QList<int>{0, 2, 3, 1};
    // Numbers sort as their values with the rows' places packed beside them; equal ones as dates do.
    QTest::newRow("equal numbers") << 'E' << QStringList{"5", "-3", "5", "-3", "7", "5"}
                                   << QList<int>{1, 3, 0, 2, 5, 4} << QList<int>{4, 0, 2, 5, 1, 3};
}

// Rows with equal dates, and rows without a valid date, keep the order they had, ascending and
// descending alike: a sort never shuffles equal rows. Rows sorted by their records and rows
// whose cells were built agree.
void TstListModels::equalAndInvalidDatesKeepTheirOrder()
{
    QFETCH(char, kind);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, ascending);
    QFETCH(QList<int>, descending);
    const QList<Column> columns = {{"Nr", 'E', 4}, {"Datum", kind, 20}};
    for (const bool someBuilt : {false, true}) {
        auto model = modelWith(columns);
        QList<QStringList> rows;
        for (int i = 0; i < texts.size(); ++i)
            rows.append({QString::number(i), texts.at(i)});
        fill(*model, columns, rows);
        if (someBuilt) {
            model->index(1, 0).data();
            model->index(3, 0).data();
        }
        SortFilterModel sorted;
        sorted.setSourceModel(model.get());
        auto order = [&] {
            QList<int> result;
            for (int r = 0; r < sorted.rowCount(); ++r)
                result.append(sorted.mapToSource(sorted.index(r, 1)).row());
            return result;
        };
        sorted.sort(1, Qt::AscendingOrder);
        QCOMPARE(order(), ascending);
        sorted.sort(1, Qt::DescendingOrder);
        QCOMPARE(order(), descending);
    }
}

void TstListModels::sortKeysInTheirUsualFormAreReadFromTheBytes_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("decoded");

    QTest::newRow("dates") << 'D' << QStringList{"04.01.2024", "31.12.2023", "29.02.2023", "", "   "} << 0;
    QTest::newRow("dates with times") << 'Q' << QStringList{"01.01.2024 10:00:00", "01.01.2024 24:00:00"} << 0;
    QTest::newRow("numbers") << 'E' << QStringList{"-12", "7", "1-0", "x9"} << 0;
    QTest::newRow("times") << 't' << QStringList{"1:00", "10:00:00", "::5"} << 0;
    QTest::newRow("dates in another form") << 'D' << QStringList{"1.2.2024", "04.01.2024", "kein Datum"} << 2;
    QTest::newRow("times with a sign or a blank") << 't' << QStringList{"+1:00", "10:00:00", " 5"} << 2;
    QTest::newRow("numbers beyond ASCII") << 'E' << QStringList{"12", "ä3"} << 1;
}

// A sort reads a date, number or time written in its usual form straight from the row's bytes;
// only other forms are decoded as text first.
void TstListModels::sortKeysInTheirUsualFormAreReadFromTheBytes()
{
    QFETCH(char, kind);
    QFETCH(QStringList, texts);
    QFETCH(int, decoded);
    const QList<Column> columns = {{"Nr", 'E', 4}, {"Wert", kind, 20}};
    auto model = modelWith(columns);
    QList<QStringList> rows;
    for (int i = 0; i < texts.size(); ++i)
        rows.append({QString::number(i), texts.at(i)});
    fill(*model, columns, rows);
    std::vector<qint64> values;
    QVERIFY(model->valueSortKeys(1, &values));
    QCOMPARE(model->textDecodedSortKeys(), decoded);
    QCOMPARE(int(values.size()), texts.size());
    // Each value is the one the row's own cell sorts by.
    for (int r = 0; r < model->rowCount(); ++r) {
        auto *cell = model->index(r, 1).data(ListRole::Cell).value<FlistfktColumn *>();
        QVERIFY(cell);
        QCOMPARE(values[size_t(r)], ListSortKey::ofCell(*cell).value());
    }
}

// A filter reads the text of rows without cells from their records and builds only the rows
// it marks; cells that were built answer as before.
void TstListModels::filterReadsUnbuiltRowsWithoutBuildingThem()
{
    const QList<Column> columns = {{"A", 'X', 8}, {"B", 'D', 10}};
    auto model = modelWith(columns);
    fill(*model, columns, {{"Meier", "01.01.2024"}, {"Kuhn", "02.01.2024"}, {"Meister", "03.01.2024"}});
    model->index(2, 0).data();
    SortFilterModel search;
    search.setSourceModel(model.get());
    search.setFilterCaseSensitivity(Qt::CaseInsensitive);
    search.setSearchState(SortFilterModel::SearchOn);
    search.setMatchMode(SortFilterModel::FilterRows);
    search.setFilterPattern(QStringLiteral("mei"));
    QCOMPARE(search.matchCount(), 2);
    QCOMPARE(model->row(1)->needsCells(), true);
    QCOMPARE(model->row(0)->needsCells(), true);
    search.setFilterPattern(QStringLiteral("01.2024"));
    QCOMPARE(search.rowCount(), 3);
    QCOMPARE(search.match(0), model->index(0, 1));
    QCOMPARE(model->row(1)->needsCells(), true);
    search.setMatchMode(SortFilterModel::MarkMatches);
    search.setFilterPattern(QStringLiteral("kuhn"));
    QCOMPARE(search.matchCount(), 1);
    QCOMPARE(model->index(1, 0).data(ListRole::SearchMatch).toBool(), true);
    QCOMPARE(model->row(0)->needsCells(), true);
}

void TstListModels::searchOnRecordsFindsWhatCellsFind_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QList<int>>("rows");
    for (const bool utf8 : {false, true}) {
        const QByteArray suffix = utf8 ? " (UTF-8)" : "";
        QTest::newRow("any case" + suffix) << "mei" << false << utf8 << QList<int>{1, 2};
        QTest::newRow("case counts" + suffix) << "MEI" << true << utf8 << QList<int>{1};
        QTest::newRow("umlaut" + suffix) << "Ü" << false << utf8 << QList<int>{0};
        QTest::newRow("blank inside, not the padding" + suffix) << "r " << false << utf8 << QList<int>{1};
        QTest::newRow("longer than the text" + suffix) << "abcdefghijk" << false << utf8 << QList<int>{};
    }
}

// Rows without cells are searched in their records' bytes where the text is plain ASCII; the
// rows found are those that built cells give.
void TstListModels::searchOnRecordsFindsWhatCellsFind()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, utf8);
    QFETCH(QList<int>, rows);
    const QList<Column> columns = {{"A", 'X', 10}, {"B", 'D', 10}};
    const QList<QStringList> texts = {{"Müller", "x"}, {"MEIER x", "y"}, {"meier", "z"}, {"abc", "01.01.2024"}};
    for (const bool built : {false, true}) {
        auto model = modelWith(columns);
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY(apply(*model, ListTestRecords::listRow(Window, 1, 10 + i, texts.at(i), {10, 10}, utf8)));
        if (built)
            for (int r = 0; r < model->rowCount(); ++r)
                model->index(r, 0).data();
        SortFilterModel search;
        search.setSourceModel(model.get());
        search.setFilterCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        search.setSearchState(SortFilterModel::SearchOn);
        search.setMatchMode(SortFilterModel::FilterRows);
        search.setFilterPattern(pattern);
        QList<int> found;
        for (int r = 0; r < search.rowCount(); ++r)
            found.append(search.mapToSource(search.index(r, 0)).row());
        QCOMPARE(found, rows);
    }
}

// In mark mode every row stays; matching cells get role 264 in one report, after the filter
// pass, and never during it.
void TstListModels::markModeMarksEveryMatch()
{
    const QList<Column> columns = {{"A", 'X', 6}, {"B", 'X', 6}};
    auto model = modelWith(columns);
    fill(*model, columns, {{"xAbx", "yy"}, {"ab", "zab"}, {"q", "r"}});
    SortFilterModel search;
    search.setSourceModel(model.get());
    search.setFilterCaseSensitivity(Qt::CaseInsensitive);
    search.setSearchState(SortFilterModel::SearchOn);
    search.setMatchMode(SortFilterModel::MarkMatches);
    // What the source reports, and how many matches the search held at that moment: a report
    // during the pass would come before all three were found.
    QList<int> matchesAtChange;
    connect(model.get(), &QAbstractItemModel::dataChanged, this, [&] { matchesAtChange.append(search.matchCount()); });
    search.setFilterPattern(QStringLiteral("ab"));
    QCOMPARE(search.rowCount(), 3);
    QCOMPARE(model->index(0, 0).data(ListRole::SearchMatch).toBool(), true);
    QCOMPARE(model->index(0, 1).data(ListRole::SearchMatch).toBool(), false);
    QCOMPARE(model->index(1, 1).data(ListRole::SearchMatch).toBool(), true);
    QCOMPARE(search.matchCount(), 3);
    QCOMPARE(matchesAtChange, QList<int>{3});
}

// In filter mode a row is kept through its first matching column; later columns are not
// counted as matches.
void TstListModels::filterModeKeepsMatchingRows()
{
    const QList<Column> columns = {{"A", 'X', 6}, {"B", 'X', 6}};
    auto model = modelWith(columns);
    fill(*model, columns, {{"Meier", "Meier"}, {"Kuhn", "x"}, {"a", "MEISTER"}});
    SortFilterModel search;
    search.setSourceModel(model.get());
    search.setFilterCaseSensitivity(Qt::CaseInsensitive);
    search.setSearchState(SortFilterModel::SearchOn);
    search.setMatchMode(SortFilterModel::FilterRows);
    search.setFilterPattern(QStringLiteral("mei"));
    QCOMPARE(column(search, 0), (QStringList{"Meier", "a"}));
    QCOMPARE(search.matchCount(), 2);
    QCOMPARE(search.match(0), model->index(0, 0));
    QCOMPARE(search.match(1), model->index(2, 1));
    search.setFilterCaseSensitivity(Qt::CaseSensitive);
    search.reapplyFilter();
    QCOMPARE(column(search, 0), QStringList{});
    search.setFilterCaseSensitivity(Qt::CaseInsensitive);
    search.setSearchColumn(1);
    search.reapplyFilter();
    QCOMPARE(column(search, 0), (QStringList{"Meier", "a"}));
    QCOMPARE(search.match(0), model->index(0, 1));
}

// Keeping only the matches of a list whose matches lie scattered, and bringing every row back,
// is one change for the views: removed or inserted a stretch at a time, each stretch renewed the
// proxy's whole mapping, and a million rows with a match in every thousandth took seconds.
void TstListModels::scatteredMatchesAreKeptInOneChange()
{
    const QList<Column> columns = {{"Name", 'X', 16}, {"Nr", 'E', 6}};
    auto model = modelWith(columns);
    QList<QStringList> rows;
    for (int i = 0; i < 300; ++i)
        rows.append({i % 10 == 3 ? QStringLiteral("Sonder %1").arg(i) : QStringLiteral("Kunde %1").arg(i),
                     QString::number(300 - i)});
    fill(*model, columns, rows);
    SortFilterModel search;
    search.setSourceModel(model.get());
    search.sort(1, Qt::AscendingOrder);
    QCOMPARE(search.rowCount(), 300);
    QSignalSpy removed(&search, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&search, &QAbstractItemModel::rowsInserted);
    QSignalSpy layout(&search, &QAbstractItemModel::layoutChanged);
    search.setSearchState(SortFilterModel::SearchOn);
    search.setMatchMode(SortFilterModel::FilterRows);
    search.setFilterCaseSensitivity(Qt::CaseInsensitive);
    search.setFilterPattern(QStringLiteral("sonder"));
    QCOMPARE(search.rowCount(), 30);
    // Still sorted by number, which runs against the names.
    QCOMPARE(search.index(0, 0).data().toString(), QStringLiteral("Sonder 293"));
    QCOMPARE(search.index(29, 0).data().toString(), QStringLiteral("Sonder 3"));
    QCOMPARE(search.matchCount(), 30);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(layout.count(), 1);
    search.setSearchState(SortFilterModel::SearchOff);
    QCOMPARE(search.rowCount(), 300);
    QCOMPARE(search.index(0, 0).data().toString(), QStringLiteral("Kunde 299"));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(layout.count(), 2);
}

void TstListModels::matchesWrap()
{
    const QList<Column> columns = {{"A", 'X', 6}};
    auto model = modelWith(columns);
    fill(*model, columns, {{"m1"}, {"x"}, {"m2"}, {"m3"}});
    SortFilterModel search;
    search.setSourceModel(model.get());
    search.setSearchState(SortFilterModel::SearchOn);
    search.setFilterPattern(QStringLiteral("m"));
    QCOMPARE(search.matchCount(), 3);
    QStringList forward;
    for (int i = 0; i < 4; ++i)
        forward.append(search.nextMatch().data().toString());
    QCOMPARE(forward, (QStringList{"m1", "m2", "m3", "m1"}));
    QCOMPARE(model->index(0, 0).data(ListRole::CurrentMatch).toInt(), 1);
    QCOMPARE(model->index(3, 0).data(ListRole::CurrentMatch).toInt(), -1);
    search.clearMatches();
    search.setFilterPattern(QStringLiteral("m"));
    QStringList backward;
    for (int i = 0; i < 4; ++i)
        backward.append(search.previousMatch().data().toString());
    QCOMPARE(backward, (QStringList{"m3", "m2", "m1", "m3"}));
    search.setFilterPattern(QStringLiteral("nichts"));
    QVERIFY(!search.nextMatch().isValid());
    QCOMPARE(model->index(3, 0).data(ListRole::CurrentMatch).toInt(), -1);
}

void TstListModels::iconCellsNeverMatch()
{
    const QList<Column> columns = {{"A", 'X', 6}, {"B", 'X', 6}};
    auto model = modelWith(columns);
    fill(*model, columns, {{"abc", "abc"}});
    model->index(0, 0).data();
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    model->row(0)->cell(0)->setIcon(QIcon(pixmap), 2);
    SortFilterModel search;
    search.setSourceModel(model.get());
    search.setSearchState(SortFilterModel::SearchOn);
    search.setFilterPattern(QStringLiteral("b"));
    QCOMPARE(search.matchCount(), 1);
    QCOMPARE(search.match(0), model->index(0, 1));
}

void TstListModels::searchOffShowsEverything()
{
    const QList<Column> columns = {{"A", 'X', 6}};
    auto model = modelWith(columns);
    fill(*model, columns, {{"a"}, {"b"}});
    SortFilterModel search;
    search.setSourceModel(model.get());
    search.setMatchMode(SortFilterModel::FilterRows);
    search.setFilterPattern(QStringLiteral("a"));
    QCOMPARE(search.rowCount(), 2);
    search.setSearchState(SortFilterModel::SearchOn);
    search.setFilterPattern(QStringLiteral("a"));
    QCOMPARE(search.rowCount(), 1);
    search.setSearchState(SortFilterModel::SearchOff);
    QCOMPARE(search.rowCount(), 2);
    QCOMPARE(search.filterPattern(), QString());
}

void TstListModels::rowsTakeAboutTheirRecordsBytes_data()
{
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<bool>("shown");
    QTest::newRow("as loaded") << false << false;
    QTest::newRow("sorted by text and by date") << true << false;
    QTest::newRow("sorted, every row shown once") << true << true;
}

// A row keeps about its record's bytes: at most twice the bytes its texts take in the bulk
// records, plus a few dozen, however it was sorted and whether or not it was shown.
void TstListModels::rowsTakeAboutTheirRecordsBytes()
{
    QFETCH(bool, sorted);
    QFETCH(bool, shown);
    // Enough rows that the few screens' worth of built rows weigh little on each; the sanitizer
    // build, three times slower, carries showing them all on a loaded machine.
    constexpr int Rows = 50000;
    // The records are made once for the three cases, before the heap is counted: making them
    // took the sanitizer build longer than the model took to read them.
    static const std::vector<QByteArray> records = customerRecords(Rows);
    const size_t before = heapInUse();
    auto model = modelWith(customerColumns());
    SortFilterModel proxy;
    proxy.setSourceModel(model.get());
    const qint64 recordBytes = sendRecords(*model, records);
    QCOMPARE(recordBytes > 0, true);
    QCoreApplication::processEvents();
    QCOMPARE(proxy.rowCount(), Rows);
    if (sorted) {
        proxy.sort(2, Qt::DescendingOrder);
        proxy.sort(1, Qt::AscendingOrder);
        QCOMPARE(proxy.index(0, 1).data().toString(), QStringLiteral("01.01.2000"));
    }
    if (shown) {
        for (int r = 0; r < proxy.rowCount(); ++r)
            for (int c = 0; c < proxy.columnCount(); ++c)
                for (const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::SizeHintRole),
                                       int(ListRole::Marked), int(ListRole::SearchMatch)})
                    proxy.index(r, c).data(role);
    }
    QCoreApplication::processEvents();
    const double perRow = double(heapInUse() - before) / Rows;
    const double recordPerRow = double(recordBytes) / Rows;
    QVERIFY2(perRow <= 2 * recordPerRow + 48,
             qPrintable(QStringLiteral("%1 bytes a row for %2 bytes of record").arg(perRow).arg(recordPerRow)));
}

// Bulk records handed in while the event loop does not turn reach the views as one notice, not
// one each: every notice costs the sort model and the view time in proportion to all rows. A
// list function among them finds every row that came before it.
void TstListModels::bulkRowsInOneBurstAreAnnouncedTogether()
{
    auto model = modelWith(customerColumns());
    SortFilterModel proxy;
    proxy.setSourceModel(model.get());
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QCOMPARE(sendCustomers(*model, 20000, 100) > 0, true);
    QVERIFY2(inserted.count() <= 2, qPrintable(QString::number(inserted.count())));
    QCoreApplication::processEvents();
    QCOMPARE(proxy.rowCount(), 20000);
    QCOMPARE(model->rowCount(), 20000);
    QVERIFY(inserted.count() <= 2);
    // No row was built for arriving.
    QCOMPARE(builtRows(*model), 0);

    // A row function after bulk rows in the same burst acts on them.
    auto marked = modelWith(customerColumns());
    QCOMPARE(sendCustomers(*marked, 1000, 100) > 0, true);
    QVERIFY(apply(*marked, ListTestRecords::listRow(Window, 12, 999, {"x"}, {8})));
    QCOMPARE(marked->rowCount(), 1000);
    QCOMPARE(marked->markedInds(), QList<qint32>{999});
    QCOMPARE(marked->index(999, 2).data().toString(), QStringLiteral("Kunde Nummer 999"));
}

// Rows arriving in a sorted list take their places in its order, as they would with the
// toolkit's dynamically sorting proxy, behind the rows that sort alike, and no row is lost. Only
// the arriving rows' keys are taken: taking every row's key anew for each burst made a long sorted
// list take its rows in time growing with all the rows there were.
void TstListModels::rowsArrivingIntoASortedListTakeTheirPlaces_data()
{
    QTest::addColumn<bool>("descending");
    QTest::newRow("ascending") << false;
    QTest::newRow("descending") << true;
}

void TstListModels::rowsArrivingIntoASortedListTakeTheirPlaces()
{
    QFETCH(bool, descending);
    const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    constexpr int AmountColumn = 3;
    const auto amount = [](qint32 ind) { return customer(ind).at(AmountColumn).toInt(); };
    const auto sortedByAmount = [&](QList<qint32> rows) {
        std::stable_sort(rows.begin(), rows.end(), [&](qint32 a, qint32 b) {
            return descending ? amount(b) < amount(a) : amount(a) < amount(b);
        });
        QList<int> amounts;
        for (qint32 ind : rows)
            amounts.append(amount(ind));
        return amounts;
    };
    const auto amountsOf = [&](const QList<qint32> &rows) {
        QList<int> amounts;
        for (qint32 ind : rows)
            amounts.append(amount(ind));
        return amounts;
    };
    auto model = modelWith(customerColumns());
    SortFilterModel sorted;
    sorted.setSourceModel(model.get());
    QVERIFY(sendCustomers(*model, 1000, 100) > 0);
    QCoreApplication::processEvents();
    sorted.sort(AmountColumn, order);
    const QList<qint32> sortedBefore = inds(sorted);
    const quint64 keysBefore = sorted.sortKeysTaken();
    for (int burst = 0; burst < 3; ++burst) {
        QList<QStringList> rows;
        for (int i = 1000 + 100 * burst; i < 1100 + 100 * burst; ++i)
            rows.append(customer(i));
        QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, rows)));
        QCoreApplication::processEvents();
    }
    QCOMPARE(sorted.sortKeysTaken() - keysBefore, quint64(300));
    QCOMPARE(sorted.rowCount(), 1300);
    const QList<qint32> shown = inds(sorted);
    QCOMPARE(amountsOf(shown), sortedByAmount(shown));
    // The rows shown before keep their order among themselves.
    QList<qint32> earlier;
    for (qint32 ind : shown)
        if (ind < 1000)
            earlier.append(ind);
    QCOMPARE(earlier, sortedBefore);

    sorted.sort(AmountColumn, order);
    QCOMPARE(amountsOf(inds(sorted)), sortedByAmount(shown));
}

// A column without a width in the list record takes the width of its longest text: rows are
// measured as each burst is announced, so the first layout of a long list measures no row at
// once and names the row a full measuring names. Columns of fixed width measure nothing ahead.
void TstListModels::burstsAreMeasuredAsTheyArrive()
{
    const auto sendBursts = [](ZWQTableModel &model) {
        // Bursts of ten records of 200 rows, the event loop turning after each burst.
        for (int first = 0; first < 10000; first += 200) {
            QList<QStringList> rows;
            for (int i = first; i < first + 200; ++i)
                rows.append(customer(i));
            QVERIFY(apply(model, ListTestRecords::bulkRows(Window, rows)));
            if ((first / 200) % 10 == 9)
                QCoreApplication::processEvents();
        }
    };
    auto automatic = modelWith(customerColumns());
    SortFilterModel proxy;
    proxy.setSourceModel(automatic.get());
    sendBursts(*automatic);
    QCOMPARE(automatic->rowCount(), 10000);
    // "Kunde Nummer 1000" is the first of the longest names.
    QCOMPARE(automatic->rowWithLongestText(2), 1000);
    QCOMPARE(automatic->rowsMeasuredForLongest(), 0);
    // A row appended by a list function is measured as it comes.
    QVERIFY(apply(*automatic, ListTestRecords::listRow(Window, 1, 10000, customer(100000), widthsOf(customerColumns()))));
    QCOMPARE(automatic->rowWithLongestText(2), 10000);
    QCOMPARE(automatic->rowsMeasuredForLongest(), 0);

    QList<Column> fixed = customerColumns();
    for (Column &column : fixed)
        column.mm = 20.0;
    auto sized = modelWith(fixed);
    sendBursts(*sized);
    QCOMPARE(sized->rowWithLongestText(2), 1000);
    QCOMPARE(sized->rowsMeasuredForLongest(), 10000);
}

// Rows build their cells when they are shown, and only the rows shown last keep them: showing a
// long list row by row leaves a few screens' worth built. Marks, search matches and the row's
// record fields are answered without building; a size is asked of the cells.
void TstListModels::shownRowsOnlyKeepTheirCells()
{
    auto model = modelWith(customerColumns());
    SortFilterModel proxy;
    proxy.setSourceModel(model.get());
    QCOMPARE(sendCustomers(*model, 3000) > 0, true);
    QCoreApplication::processEvents();
    for (int r = 0; r < model->rowCount(); ++r) {
        for (const int role : {int(ListRole::Ind), int(ListRole::Marked), int(ListRole::SearchMatch),
                               int(ListRole::CurrentMatch), int(ListRole::PatternKind), int(ListRole::RawData),
                               int(ListRole::LastColumn)})
            model->index(r, 2).data(role);
    }
    QCOMPARE(builtRows(*model), 0);
    QCOMPARE(model->index(7, 0).data(ListRole::PatternKind).toInt(), 1);
    QCOMPARE(model->index(7, 0).data(ListRole::RawData).toByteArray().left(20), QByteArray("7       08.01.2000Ku"));
    QCOMPARE(model->index(7, 4).data(ListRole::LastColumn).toBool(), true);
    proxy.sort(3, Qt::AscendingOrder);
    QCOMPARE(builtRows(*model), 0);
    QVERIFY(model->setData(model->index(5, 2), 1, ListRole::SearchMatch));
    QCOMPARE(builtRows(*model), 0);
    QCOMPARE(model->index(5, 2).data(ListRole::SearchMatch).toBool(), true);
    model->index(9, 2).data(Qt::SizeHintRole);
    QCOMPARE(builtRows(*model), 1);
    QVERIFY(!model->row(9)->needsCells());

    for (int r = 0; r < proxy.rowCount(); ++r)
        QCOMPARE(proxy.index(r, 0).data().toString(), QString::number(proxy.mapToSource(proxy.index(r, 0)).row()));
    const int built = builtRows(*model);
    QVERIFY2(built > 0 && built <= 512, qPrintable(QString::number(built)));
    // What a row was given stays when its cells go: its mark and its search match.
    model->markRow(5);
    for (int r = 0; r < model->rowCount(); ++r)
        model->index(r, 1).data();
    QCOMPARE(model->index(5, 2).data(ListRole::SearchMatch).toBool(), true);
    QCOMPARE(model->index(5, 0).data(ListRole::Marked).toInt(), 1);
    QCOMPARE(model->index(5, 2).data().toString(), QStringLiteral("Kunde Nummer 5"));
}

// A later sort reads only the keys of the rows that arrived since its column was last sorted,
// and sorting to and fro between two columns reads none; the order is the one a sort from
// scratch gives, equal keys (the places) keeping the order shown before.
void TstListModels::laterSortsTakeOnlyTheKeysOfArrivedRows()
{
    constexpr int Date = 1;
    constexpr int Amount = 3;
    constexpr int Place = 4;
    const auto lessBy = [](int column) {
        return [column](int a, int b) {
            const QString x = customer(a).at(column);
            const QString y = customer(b).at(column);
            if (column == Amount)
                return x.toInt() < y.toInt();
            if (column == Date)
                return QDate::fromString(x, QStringLiteral("dd.MM.yyyy")) < QDate::fromString(y, QStringLiteral("dd.MM.yyyy"));
            return x < y;
        };
    };
    auto model = modelWith(customerColumns());
    SortFilterModel sorted;
    sorted.setSourceModel(model.get());
    QVERIFY(sendCustomers(*model, 1000, 100) > 0);
    QCoreApplication::processEvents();
    const struct
    {
        int column;
        Qt::SortOrder order;
        int arriving;
        quint64 keys;
    } steps[] = {{Place, Qt::AscendingOrder, 0, 1000},   {Amount, Qt::DescendingOrder, 0, 1000},
                 {Place, Qt::DescendingOrder, 0, 0},     {Amount, Qt::AscendingOrder, 0, 0},
                 {Amount, Qt::DescendingOrder, 150, 150}, {Place, Qt::AscendingOrder, 50, 200},
                 // A third column: the keys of the one sorted longest ago give way.
                 {Date, Qt::AscendingOrder, 0, 1200},     {Place, Qt::DescendingOrder, 0, 0},
                 {Amount, Qt::AscendingOrder, 0, 1200}};
    int next = 1000;
    for (const auto &step : steps) {
        if (step.arriving > 0) {
            QList<QStringList> rows;
            for (int i = next; i < next + step.arriving; ++i)
                rows.append(customer(i));
            QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, rows)));
            QCoreApplication::processEvents();
            next += step.arriving;
        }
        const QList<int> shown = sourceRows(sorted);
        QCOMPARE(shown.size(), next);
        const quint64 taken = sorted.sortKeysTaken();
        sorted.sort(step.column, step.order);
        QCOMPARE(sorted.sortKeysTaken() - taken, step.keys);
        QCOMPARE(sourceRows(sorted), stablySorted(shown, step.order, lessBy(step.column)));
    }
}

void TstListModels::changedRowsAreSortedByTheirNewKeys_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("keysKept");
    QTest::newRow("a row replaced") << QStringLiteral("replace") << false;
    QTest::newRow("a row removed") << QStringLiteral("remove") << false;
    QTest::newRow("the column made a number column") << QStringLiteral("kind") << false;
    QTest::newRow("every row marked") << QStringLiteral("mark") << true;
}

// Keys kept from an earlier sort are not used once the rows they were read from changed: a
// replaced row sorts by its new text, a number column by value. Marks change no key.
void TstListModels::changedRowsAreSortedByTheirNewKeys()
{
    QFETCH(QString, change);
    QFETCH(bool, keysKept);
    constexpr int Place = 4;
    constexpr int Rows = 200;
    auto model = modelWith(customerColumns());
    SortFilterModel sorted;
    sorted.setSourceModel(model.get());
    QVERIFY(sendCustomers(*model, Rows) > 0);
    QCoreApplication::processEvents();
    QStringList places;
    for (int i = 0; i < Rows; ++i)
        places.append(customer(i).at(Place));
    sorted.sort(Place, Qt::AscendingOrder);
    const quint64 taken = sorted.sortKeysTaken();

    bool byNumber = false;
    if (change == QLatin1String("replace")) {
        QStringList row = customer(150);
        row[Place] = QStringLiteral("Aachen");
        QVERIFY(apply(*model, ListTestRecords::listRow(Window, 2, 150, row, widthsOf(customerColumns()))));
        places[150] = row.at(Place);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(apply(*model, ListTestRecords::listRow(Window, 3, 40, customer(40), widthsOf(customerColumns()))));
        places.removeAt(40);
    } else if (change == QLatin1String("kind")) {
        QList<Column> columns = customerColumns();
        columns[Place].kind = 'E';
        ZWQflist list(ListTestRecords::listDefinition(Window, columns, 22, 0, 0, Place).constData());
        QString problem;
        model->processIncomingData(&list, problem);
        byNumber = true;
    } else {
        QVERIFY(apply(*model, ListTestRecords::listRow(Window, 7, 0, {}, {})));
    }
    QCoreApplication::processEvents();
    const QList<int> shown = sourceRows(sorted);
    QCOMPARE(shown.size(), places.size());
    sorted.sort(Place, Qt::DescendingOrder);
    // "Ort 12" counts as 12 in a number column.
    const auto less = [&](int a, int b) {
        return byNumber ? places.at(a).mid(4).toInt() < places.at(b).mid(4).toInt() : places.at(a) < places.at(b);
    };
    QCOMPARE(sourceRows(sorted), stablySorted(shown, Qt::DescendingOrder, less));
    QCOMPARE(sorted.sortKeysTaken() == taken, keysKept);
}

// The server orders the list's sort again with each repaint: with nothing changed but marks, the
// rows stay as they are and the views get no new layout; rows arrived since are placed.
void TstListModels::theSameSortAgainOnlyPlacesArrivedRows()
{
    constexpr int Place = 4;
    const auto less = [](int a, int b) { return customer(a).at(Place) < customer(b).at(Place); };
    auto model = modelWith(customerColumns());
    SortFilterModel sorted;
    sorted.setSourceModel(model.get());
    QVERIFY(sendCustomers(*model, 500, 100) > 0);
    QCoreApplication::processEvents();
    sorted.sort(Place, Qt::DescendingOrder);
    const QList<int> first = sourceRows(sorted);
    QSignalSpy layouts(&sorted, &QAbstractItemModel::layoutChanged);
    sorted.sort(Place, Qt::DescendingOrder);
    QVERIFY(apply(*model, ListTestRecords::listRow(Window, 7, 0, {}, {})));
    sorted.sort(Place, Qt::DescendingOrder);
    QCOMPARE(layouts.count(), 0);
    QCOMPARE(sourceRows(sorted), first);

    QList<QStringList> rows;
    for (int i = 500; i < 550; ++i)
        rows.append(customer(i));
    QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, rows)));
    QCoreApplication::processEvents();
    const QList<int> shown = sourceRows(sorted);
    sorted.sort(Place, Qt::DescendingOrder);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(sourceRows(sorted), stablySorted(shown, Qt::DescendingOrder, less));
    sorted.sort(Place, Qt::AscendingOrder);
    QCOMPARE(layouts.count(), 2);
    QCOMPARE(sourceRows(sorted), stablySorted(shown, Qt::AscendingOrder, less));
}

// The sort keys of a long list are read in pieces side by side: every row's key is its own, rows
// with built cells and rows to decode among them at the pieces' edges included, a text beyond
// ASCII in the last piece ends the reading of texts, and numbers sorted where they are read are
// there for the rows arriving afterwards (sorts of two and of three bytes' span), whose later sorts
// read the arrived rows alone.
void TstListModels::keysOfManyRowsAreEachRowsOwn()
{
    constexpr int Piece = 32768;
    constexpr int Rows = 2 * Piece + 5000;
    constexpr int Arriving = 700;
    constexpr int Part = 1;
    constexpr int Amount = 2;
    constexpr int Name = 3;
    const QList<Column> columns = {{"Nr", 'E', 8}, {"Teil", 'E', 6}, {"Wert", 'E', 8}, {"Name", 'X', 12}};
    const QList<int> builtRows = {0, Piece - 1, Piece, 2 * Piece + 1};
    const QList<int> decodedRows = {1, Piece + 1, 2 * Piece, Rows - 1};
    std::vector<QStringList> texts;
    for (int i = 0; i < Rows + Arriving; ++i) {
        const QString amount = QString::number((i * 7919) % 200001 - 100000);
        texts.push_back({QString::number(i), QString::number(i % 1000),
                         decodedRows.contains(i) ? QStringLiteral("\u00e4") + amount : amount,
                         QStringLiteral("Name %1").arg(i % 4999)});
    }
    auto model = modelWith(columns);
    SortFilterModel sorted;
    sorted.setSourceModel(model.get());
    const auto send = [&](int first, int end) {
        for (int from = first; from < end; from += 500) {
            const QList<QStringList> rows(texts.begin() + from, texts.begin() + std::min(end, from + 500));
            QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, rows)));
        }
        QCoreApplication::processEvents();
    };
    send(0, Rows);
    QCOMPARE(model->rowCount(), Rows);
    for (const int r : builtRows)
        model->index(r, 0).data();

    std::vector<qint64> values;
    QVERIFY(model->valueSortKeys(Amount, &values));
    QCOMPARE(int(values.size()), Rows);
    QCOMPARE(model->textDecodedSortKeys(), int(decodedRows.size()));
    int wrong = 0;
    for (int r = 0; r < Rows; ++r)
        wrong += values[size_t(r)] == ListSortKey::ofText(texts[size_t(r)].at(Amount), 'E').value() ? 0 : 1;
    QCOMPARE(wrong, 0);

    std::vector<char> textSlots;
    int stride = 0;
    QVERIFY(model->asciiSortTexts(Name, &textSlots, &stride));
    QCOMPARE(stride, 12);
    QCOMPARE(textSlots.size(), size_t(Rows) * 12);
    for (int r = 0; r < Rows; ++r) {
        QByteArray slot = texts[size_t(r)].at(Name).toLatin1();
        slot.append(QByteArray(12 - slot.size(), '\0'));
        wrong += std::memcmp(textSlots.data() + size_t(r) * 12, slot.constData(), 12) == 0 ? 0 : 1;
    }
    QCOMPARE(wrong, 0);

    // Sorted by the part (a span of two bytes) and the amount (three), then rows arrive.
    const auto sortedBy = [&](int column, Qt::SortOrder order, const QList<int> &shown) {
        std::vector<qint64> keys(size_t(model->rowCount()));
        for (int r = 0; r < model->rowCount(); ++r)
            keys[size_t(r)] = ListSortKey::ofText(texts[size_t(r)].at(column), 'E').value();
        return stablySorted(shown, order, [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    };
    const std::pair<int, Qt::SortOrder> steps[] = {{Part, Qt::AscendingOrder}, {Amount, Qt::DescendingOrder}};
    for (const auto &step : steps) {
        const QList<int> shown = sourceRows(sorted);
        sorted.sort(step.first, step.second);
        QCOMPARE(sourceRows(sorted), sortedBy(step.first, step.second, shown));
    }
    send(Rows, Rows + Arriving);
    const quint64 taken = sorted.sortKeysTaken();
    for (const auto &step : steps) {
        const QList<int> shown = sourceRows(sorted);
        sorted.sort(step.first, step.second);
        QCOMPARE(sourceRows(sorted), sortedBy(step.first, step.second, shown));
        // Only the arrived rows are read: none of the rows read before is decoded again.
        QCOMPARE(model->textDecodedSortKeys(), 0);
    }
    QCOMPARE(sorted.sortKeysTaken() - taken, quint64(2 * Arriving));

    // One name beyond ASCII, in the last piece.
    QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, {{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                                              QStringLiteral("N\u00e4me")}})));
    QVERIFY(!model->asciiSortTexts(Name, &textSlots, &stride));
}

// An index held on a shown row (the view's current row, a selection) stays on that row through
// sorts, rows leaving and arriving and a filter that keeps it; a filter that takes the row away
// leaves the index invalid. Shown and source rows map to each other both ways, and the titles
// are there before any row.
void TstListModels::shownRowsFollowTheirRows()
{
    const QList<Column> columns = customerColumns();
    auto model = modelWith(columns);
    SortFilterModel sorted;
    sorted.setSourceModel(model.get());
    QCOMPARE(sorted.rowCount(), 0);
    for (int c = 0; c < columns.size(); ++c)
        QCOMPARE(sorted.headerData(c, Qt::Horizontal), model->headerData(c, Qt::Horizontal));
    QVERIFY(sendCustomers(*model, 50) > 0);
    QCoreApplication::processEvents();
    const auto mapsBothWays = [&] {
        QSet<int> sources;
        for (int r = 0; r < sorted.rowCount(); ++r) {
            const QModelIndex source = sorted.mapToSource(sorted.index(r, 2));
            if (!source.isValid() || sorted.mapFromSource(source) != sorted.index(r, 2))
                return false;
            sources.insert(source.row());
        }
        return sources.size() == sorted.rowCount();
    };
    const auto indOf = [](const QModelIndex &index) { return index.data(ListRole::Ind).toInt(); };
    // Rows in bulk take the inds 0, 1, … in the order they arrive.
    constexpr qint32 Held = 17;
    sorted.sort(3, Qt::DescendingOrder);
    const QPersistentModelIndex held = sorted.mapFromSource(model->index(17, 2));
    QCOMPARE(indOf(held), Held);

    sorted.sort(2, Qt::AscendingOrder);
    QCOMPARE(indOf(held), Held);
    QCOMPARE(held.row(), int(inds(sorted).indexOf(Held)));
    QVERIFY(apply(*model, ListTestRecords::listRow(Window, 3, 5, customer(5), widthsOf(columns))));
    QCOMPARE(sorted.rowCount(), 49);
    QCOMPARE(indOf(held), Held);
    QVERIFY(!inds(sorted).contains(5));
    const QList<qint32> before = inds(sorted);
    QList<QStringList> arriving;
    for (int i = 52; i >= 50; --i)
        arriving.append(customer(i));
    QVERIFY(apply(*model, ListTestRecords::bulkRows(Window, arriving)));
    QCoreApplication::processEvents();
    QCOMPARE(sorted.rowCount(), 52);
    // Arrived rows take their places among the sorted ones by name: customers 52, 51 and 50
    // arrived as rows 49, 50 and 51.
    QList<qint32> earlier;
    QStringList names;
    for (int r = 0; r < sorted.rowCount(); ++r) {
        if (sorted.mapToSource(sorted.index(r, 0)).row() < 49)
            earlier.append(sorted.index(r, 0).data(ListRole::Ind).toInt());
        names.append(sorted.index(r, 2).data().toString());
    }
    QCOMPARE(earlier, before);
    QStringList byName = names;
    std::stable_sort(byName.begin(), byName.end());
    QCOMPARE(names, byName);
    QCOMPARE(indOf(held), Held);
    QVERIFY(mapsBothWays());

    sorted.setSearchState(SortFilterModel::SearchOn);
    sorted.setMatchMode(SortFilterModel::FilterRows);
    sorted.setFilterPattern(QStringLiteral("Nummer 17"));
    QCOMPARE(inds(sorted), QList<qint32>{Held});
    QCOMPARE(indOf(held), Held);
    sorted.setFilterPattern(QStringLiteral("Nummer 3"));
    QCOMPARE(sorted.rowCount(), 11);
    QVERIFY(!held.isValid());
    QVERIFY(mapsBothWays());
    sorted.setSearchState(SortFilterModel::SearchOff);
    QCOMPARE(sorted.rowCount(), 52);

    // Without a column the rows go back to the order of the source.
    sorted.sort(-1, Qt::AscendingOrder);
    QList<int> inSourceOrder;
    for (int r = 0; r < 52; ++r)
        inSourceOrder.append(r);
    QCOMPARE(sourceRows(sorted), inSourceOrder);
    QVERIFY(mapsBothWays());
}

void TstListModels::rowAreaReadsAsItsRecord_data()
{
    QTest::addColumn<QByteArray>("area");

    QTest::newRow("long plain stretch") << QByteArray("Kundennummer-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789");
    QTest::newRow("fields and blank runs") << QByteArray("12      01.01.2024Kunde 7             x  y   zz    -5");
    static const char mixed[] = "ab\0\0\0\0cd\0e\x80\xff\x01\x7f       \0\0\0\0\0\0\0\0\0\0fgh\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe";
    QTest::newRow("NULs inside and bytes beyond ASCII") << QByteArray(mixed, int(sizeof mixed) - 1);
    QByteArray blanksOnly(300, ' ');
    QTest::newRow("blanks only") << blanksOnly;
    QByteArray plainToTheEnd(ListRow::DataSize, 'q');
    plainToTheEnd[1000] = ' ';
    QTest::newRow("plain to the last byte") << plainToTheEnd;
}

// A row packs its data area; reading any part of it gives the record's bytes, whatever the stretch
// of plain bytes, blanks or NULs the part starts, ends or lies in, and zeros beyond the record.
void TstListModels::rowAreaReadsAsItsRecord()
{
    QFETCH(QByteArray, area);
    QByteArray record = ListTestRecords::listRow(Window, 1, 7, {}, {});
    record.replace(ListFields::RowData, area.size(), area);
    const std::unique_ptr<ListRow> row = ListRow::fromRecord(record.constData());
    const QByteArray expected = record.mid(ListFields::RowData, ListRow::DataSize);
    for (int offset = 0; offset < std::min(ListRow::DataSize, area.size() + 20); ++offset) {
        for (const int count : {1, 3, 7, 8, 9, 17, 64, 300}) {
            QByteArray read(count, '?');
            row->readArea(offset, count, read.data());
            const QByteArray wanted = expected.mid(offset, count).leftJustified(count, '\0');
            if (read != wanted)
                QFAIL(qPrintable(QStringLiteral("offset %1, count %2: %3 instead of %4")
                                     .arg(offset)
                                     .arg(count)
                                     .arg(QString::fromLatin1(read.toHex()), QString::fromLatin1(wanted.toHex()))));
        }
    }
    QCOMPARE(row->data(), expected);
}

KRS_TEST_MAIN(TstListModels)
#include "tst_listmodels.moc"
