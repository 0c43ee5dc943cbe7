/*
 * Drives a LoginListView with hand-built binary records and checks the rows it shows, the order it
 * sorts them into and the event it sends when a row is chosen. Every test first builds a list
 * record with the column widths and passes it to the view's constructor. Most then send a start
 * record, one record per row and an end record through processIncomingData(), the same entry point
 * that later takes a sort request or a record of the wrong type. Row texts have no separators, so
 * the record's widths and the widths used for packing must agree.
 */
#include "krstest.h"

#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"
#include "view/lists/listfields.h"
#include "view/lists/loginlistview.h"
#include "view/lists/zwqbcflistfktitem.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSignalSpy>

#include <cstring>
#include <memory>

class TstLoginListView : public QObject
{
    Q_OBJECT

private slots:
    void rowsFromPackedTexts();
    void resort_data();
    void resort();
    void events_data();
    void events();
    void rowKeysMoveTheMark();
    void widthsBeyondTheRowAreCut();
    void refusesOtherRecords();
};

namespace {

// A row as a test describes it. sendRows() writes id at offset 16, current as 1 or 0 at offset 22,
// and the texts one per column from offset 28.
struct Row
{
    qint32 id;
    QStringList texts;
    bool current;
};

// Column i has its width as two bytes at 2192 + 2 * i and its title as text i of group 3. The
// column count goes into a single byte, so it must stay below 256. The tests declare the returned
// record before the view, so it outlives the view that was given its raw pointer.
std::unique_ptr<ZWQbcflist> listRecord(int windowId, const QList<quint16> &widths)
{
    auto record = std::make_unique<ZWQbcflist>();
    record->setValue<quint8>(13, quint8(widths.size()));
    // Shown in the order sent unless a test sorts.
    record->setValue<qint8>(15, -1);
    for (int i = 0; i < widths.size(); ++i) {
        record->setValue<quint16>(2192 + 2 * i, widths.at(i));
        record->setText(3, i, QStringLiteral("Spalte %1").arg(i));
    }
    record->setValue<qint32>(10160, windowId);
    record->setValue<quint8>(10173, 2);
    record->setText(11, 0, QStringLiteral("Schliessen"));
    record->setText(11, 1, QStringLiteral("Neu"));
    return record;
}

// A failing QVERIFY in here marks the test as failed but returns only from this helper; the
// calling test carries on with its next line.
void sendRows(LoginListView &view, int windowId, const QList<Row> &rows, const QList<quint16> &widths)
{
    QString message;
    ZWQbcflistfktItem start;
    start.setValue<qint32>(8, windowId);
    start.setValue<quint8>(13, 5);
    QVERIFY(view.processIncomingData(&start, message));
    for (const Row &row : rows) {
        // 2076 bytes are the 28 before the texts plus 2048 for the texts. The first 8 bytes come
        // from a default-built item, so that the record carries the same leading bytes as the
        // start and end records.
        QByteArray command(2076, '\0');
        ZWQbcflistfktItem empty;
        std::memcpy(command.data(), empty.getPackage(), 8);
        ZWQbcflistfktItem item(command.constData());
        item.setValue<qint32>(8, windowId);
        item.setValue<quint8>(13, 1);
        item.setValue<qint32>(16, row.id);
        item.setValue<quint8>(22, row.current ? 1 : 0);
        // The offset moves on by the column's full width, not by the length of its text. With
        // widths 10, 12 and 6 the texts start at 28, 38 and 50. A row must not have more texts
        // than there are widths, as widths.at(i) would run out of range.
        int offset = 28;
        for (int i = 0; i < row.texts.size(); ++i) {
            krsGlobals::writeBlankPaddedField(row.texts.at(i), item.getPackage() + offset,
                                              widths.at(i));
            offset += widths.at(i);
        }
        QVERIFY(view.processIncomingData(&item, message));
    }
    ZWQbcflistfktItem end;
    end.setValue<qint32>(8, windowId);
    // The end record has its 5 at offset 12, whereas the start record has it at offset 13.
    end.setValue<quint8>(12, 5);
    QVERIFY(view.processIncomingData(&end, message));
}

QString cellText(const LoginListView &view, int row, int column)
{
    return view.model()->index(row, column).data().toString();
}

const QList<quint16> kWidths{10, 12, 6};
// The ids arrive as 3, 1, 7, which is neither the order by name (1, 3, 7) nor by port (7, 3, 1),
// so a sort that did nothing would show. The current row lies in the middle and has a neighbour on
// both sides.
const QList<Row> kRows{
    {3, {"beta", "10.0.0.2", "8800"}, false},
    {1, {"alpha", "10.0.0.1", "9000"}, true},
    {7, {"gamma", "10.0.0.3", "7000"}, false},
};

} // namespace

// The compared texts carry no trailing blanks: "beta" fills a field of 10 but must come back as
// four characters.
void TstLoginListView::rowsFromPackedTexts()
{
    auto record = listRecord(20, kWidths);
    LoginListView view(20, 0, record.get(), nullptr, nullptr, 1);
    sendRows(view, 20, kRows, kWidths);
    QCOMPARE(view.model()->columnCount(), 3);
    QCOMPARE(view.rowIds(), (QList<qint32>{3, 1, 7}));
    QCOMPARE(view.currentRowId(), 1);
    QCOMPARE(cellText(view, 0, 0), QStringLiteral("beta"));
    QCOMPARE(cellText(view, 2, 1), QStringLiteral("10.0.0.3"));
    QCOMPARE(cellText(view, 1, 2), QStringLiteral("9000"));
    // A new start record empties the list.
    sendRows(view, 20, {kRows.at(0)}, kWidths);
    QCOMPARE(view.rowIds(), (QList<qint32>{3}));
}

void TstLoginListView::resort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("descending");
    QTest::addColumn<QList<qint32>>("order");

    QTest::newRow("name ascending") << 0 << 0 << QList<qint32>{1, 3, 7};
    QTest::newRow("name descending") << 0 << 1 << QList<qint32>{7, 3, 1};
    QTest::newRow("port ascending") << 2 << 0 << QList<qint32>{7, 3, 1};
    // Column 9 of a three-column list is expected to sort like the last column: ports 7000, 8800,
    // 9000 give ids 7, 3, 1. A column of -1 keeps the order sent.
    QTest::newRow("column beyond the last") << 9 << 0 << QList<qint32>{7, 3, 1};
    QTest::newRow("no sort column") << -1 << 0 << QList<qint32>{3, 1, 7};
}

// The list record itself is changed and sent again, with 22 at 10165. The rows are not sent a
// second time, so the view has to reorder those it already holds. Offset 15 is written as a signed
// byte because -1 stands for no sort column.
void TstLoginListView::resort()
{
    QFETCH(int, column);
    QFETCH(int, descending);
    QFETCH(QList<qint32>, order);

    auto record = listRecord(10, kWidths);
    LoginListView view(10, 0, record.get(), nullptr, nullptr, 1);
    sendRows(view, 10, kRows, kWidths);
    record->setValue<quint8>(10165, 22);
    record->setValue<qint8>(15, qint8(column));
    record->setValue<quint8>(16, quint8(descending));
    QString message;
    QVERIFY(view.processIncomingData(record.get(), message));
    QCOMPARE(view.rowIds(), order);
}

// evsub is the id of the chosen row, not its position: alpha has id 1 and gamma id 7.
void TstLoginListView::events_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("evsub");
    QTest::addColumn<QString>("text");

    QTest::newRow("return on current row") << "return" << 1 << "alpha";
    QTest::newRow("enter on current row") << "enter" << 1 << "alpha";
    QTest::newRow("chosen by its function") << "activate" << 1 << "alpha";
    QTest::newRow("next row chosen") << "next" << 7 << "gamma";
}

void TstLoginListView::events()
{
    QFETCH(QString, action);
    QFETCH(int, evsub);
    QFETCH(QString, text);

    auto record = listRecord(20, kWidths);
    LoginListView view(20, 0, record.get(), nullptr, nullptr, 1);
    sendRows(view, 20, kRows, kWidths);
    view.showContent();
    // The spy starts after the rows are in and the content is shown, so only the choice itself
    // counts. In the "next" case it also covers the move, so a count of 1 means that moving the
    // mark sends nothing.
    QSignalSpy spy(&view, &LoginListView::sendEvent);
    if (action == "return") {
        QTest::keyClick(&view, Qt::Key_Return);
    } else if (action == "enter") {
        QTest::keyClick(&view, Qt::Key_Enter);
    } else if (action == "activate") {
        view.activateCurrent();
    } else {
        QVERIFY(view.moveToNext(ItemViewFocusInterface::ByRows));
        view.activateCurrent();
    }
    QCOMPARE(spy.count(), 1);
    const bcallTyp event = spy.at(0).at(0).value<bcallTyp>();
    quint32 evnr = 0;
    qint32 sub = 0;
    std::memcpy(&evnr, event.bytes + 8, 4);
    std::memcpy(&sub, event.bytes + 12, 4);
    QCOMPARE(event.header().cmgr, 'e');
    QCOMPARE(int(event.header().cmd), 2);
    // The event number is the window id the list was built with.
    QCOMPARE(evnr, 20u);
    QCOMPARE(int(quint8(event.bytes[16])), 7);
    QCOMPARE(int(quint8(event.bytes[18])), 1);
    QCOMPARE(sub, evsub);
    QCOMPARE(krsGlobals::readTextField(event.bytes + 112, 256), text);
}

// The row keys move the marked row, which Return then chooses; Tab and the moves within a row
// leave the list as in every list window.
void TstLoginListView::rowKeysMoveTheMark()
{
    auto record = listRecord(20, kWidths);
    LoginListView view(20, 0, record.get(), nullptr, nullptr, 1);
    sendRows(view, 20, kRows, kWidths);
    QVERIFY(view.moveToNext(ItemViewFocusInterface::ByRows));
    QCOMPARE(view.currentRowId(), 7);
    QCOMPARE(view.model()->index(2, 0).data(ListRole::Marked).toInt(), 1);
    QCOMPARE(view.model()->index(1, 0).data(ListRole::Marked).toInt(), 0);
    // Index 2 is the last row, so a further step down returns false instead of wrapping round to
    // the first.
    QVERIFY(!view.moveToNext(ItemViewFocusInterface::ByRows));
    QVERIFY(view.moveToFirst(ItemViewFocusInterface::WholeView));
    QCOMPARE(view.currentRowId(), 3);
    QVERIFY(!view.moveToPrevious(ItemViewFocusInterface::ByRows));
    QVERIFY(view.moveToLast(ItemViewFocusInterface::WholeView));
    QCOMPARE(view.currentRowId(), 7);
    QVERIFY(!view.moveToNext(ItemViewFocusInterface::ReadingOrder));
    // A row above exists here, yet the move within a row is refused and the mark stays on id 7.
    QVERIFY(!view.moveToPrevious(ItemViewFocusInterface::WithinRow));
    QCOMPARE(view.currentRowId(), 7);
}

void TstLoginListView::widthsBeyondTheRowAreCut()
{
    // 48 columns of 65535 characters claim far more than a row's 2,048 bytes of texts.
    const QList<quint16> widths = QVector<quint16>(48, 65535).toList();
    auto record = listRecord(20, widths);
    LoginListView view(20, 0, record.get(), nullptr, nullptr, 1);
    QByteArray command(2076, 'A');
    ZWQbcflistfktItem empty;
    std::memcpy(command.data(), empty.getPackage(), 8);
    ZWQbcflistfktItem row(command.constData());
    // The fill byte 'A' would otherwise stand in the two bytes that tell start, row and end
    // records apart. The window id at offset 8 keeps its 'A' bytes and no start record is sent,
    // and the row is still expected to be taken.
    row.setValue<quint8>(12, 0);
    row.setValue<quint8>(13, 1);
    QString message;
    QVERIFY(view.processIncomingData(&row, message));
    QCOMPARE(view.model()->columnCount(), 48);
    // The first column gets all 2048 bytes there are, and the second would begin past the end, so
    // it is empty.
    QCOMPARE(cellText(view, 0, 0).size(), 2076 - 28);
    QVERIFY(cellText(view, 0, 1).isEmpty());
}

// A record of another type must be refused with a text for the caller; for a null record only the
// refusal is checked.
void TstLoginListView::refusesOtherRecords()
{
    auto record = listRecord(20, kWidths);
    LoginListView view(20, 0, record.get(), nullptr, nullptr, 1);
    ZWQbcfmelde message;
    QString text;
    QVERIFY(!view.processIncomingData(&message, text));
    QVERIFY(!text.isEmpty());
    QVERIFY(!view.processIncomingData(nullptr, text));
}

KRS_TEST_MAIN(TstLoginListView)
#include "tst_loginlistview.moc"
