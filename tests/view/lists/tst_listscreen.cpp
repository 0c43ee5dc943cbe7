#include "krstest.h"

#include "clientrecords.h"
#include "listtestrecords.h"
#include "screeninput.h"
#include "scrollbarpart.h"
#include "screenshots.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "engine/dynamiczwstyle.h"
#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "utilitys/readablecolor.h"
#include "view/app/networkappviewdefault.h"
#include "view/elements/gfeld.h"
#include "view/lists/headerview.h"
#include "view/lists/listfields.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/interactivewindowheader.h"

#include <QApplication>
#include <QLineEdit>
#include <QDate>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

using ListTestRecords::Column;
using TestRecords::field;
using TestRecords::setField;

namespace {

constexpr quint32 Big = 70;
constexpr int Rows = 10000;
constexpr int Columns = 20;

QList<Column> bigColumns()
{
    QList<Column> columns = {{"Nr", 'E', 6, 0, 2}, {"Datum", 'D', 10, 24.0}, {"Name", 'X', 16},
                             {"Betrag", 'E', 8, 0, 2}, {"Zeit", 't', 8}};
    for (int c = columns.size(); c < Columns; ++c)
        columns.append({QStringLiteral("Feld %1").arg(c), 'X', 8});
    return columns;
}

QByteArray bigDefinition(quint8 function, qint8 sortColumn = -1, quint8 descending = 0)
{
    QByteArray record = ListTestRecords::listDefinition(Big, bigColumns(), function, 0, ListFields::MultiMark,
                                                        sortColumn, descending);
    record[18] = ListFields::SearchActive;
    // A list record with window function 5 and no row count would clear the list.
    setField<qint32>(record, 24, Rows);
    TestRecords::setTextField(record, 10160 + 72, 128, "Kunden");
    // A framed window with its title bar, 300 x 170 mm.
    record[10160 + 7] = 0x01;
    setField<double>(record, 10160 + 40, 300.0);
    setField<double>(record, 10160 + 48, 170.0);
    return record;
}

QDate dateOf(int i)
{
    return QDate(2020, 1, 1).addDays((i * 37) % 2000);
}

QStringList bigRow(int i)
{
    QStringList row = {QString::number(i), dateOf(i).toString(QStringLiteral("dd.MM.yyyy")),
                       i % 1000 == 7 ? QStringLiteral("Sonderkunde %1").arg(i) : QStringLiteral("Kunde %1").arg(i),
                       QString::number((i * 7919) % 20001 - 10000),
                       QStringLiteral("%1:%2:00").arg(i % 24).arg(i % 60, 2, 10, QLatin1Char('0'))};
    for (int c = row.size(); c < Columns; ++c)
        row.append(QStringLiteral("F%1-%2").arg(c).arg(i % 97));
    return row;
}

// The events (e/2) of one list window: the program's start sends one of its own (the sounds'
// folder) whenever it gets to it: on a loaded machine, amid the list's.
QList<QByteArray> rowEventsOf(const TestServerSession &server, quint32 window)
{
    QList<QByteArray> events;
    for (const QByteArray &event : server.receivedOf('e', 2))
        if (TestRecords::field<quint32>(event, 8) == window)
            events.append(event);
    return events;
}

// The e/6 records expected for these inds, in chunks of 4,000.
QList<QByteArray> markRecords(const QList<quint32> &inds)
{
    QList<QByteArray> records;
    for (int first = 0; first < inds.size(); first += 4000) {
        QByteArray record = TestRecords::record('e', 6, 16020);
        setField<quint32>(record, 8, Big);
        record[12] = first == 0 ? 1 : 0;
        const int count = std::min(4000, inds.size() - first);
        setField<qint32>(record, 16, count);
        for (int k = 0; k < count; ++k)
            setField<quint32>(record, 20 + 4 * k, inds.at(first + k));
        records.append(record);
    }
    return records;
}

} // namespace

class TstListScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bigListAsAPersonUsesIt();
    void sortedFilteredListWithMarksAndSearchColumn();
    void searchTextFromTheServer();
    void rangesMarkedByShiftClickAndDrag();

private:
    QList<QDate> shownDates(TableView *list, int count) const;

    std::unique_ptr<TestServerLogin> m_login;
    QPointer<NetworkAppViewDefault> m_view;
};

void TstListScreen::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    m_login = std::make_unique<TestServerLogin>();
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
    m_view = m_login->view();
    QTRY_VERIFY(m_view->isVisible());
}

void TstListScreen::cleanupTestCase()
{
    m_login.reset();
}

QList<QDate> TstListScreen::shownDates(TableView *list, int count) const
{
    QList<QDate> dates;
    for (int row = 0; row < count; ++row)
        dates.append(QDate::fromString(list->filterModel()->index(row, 1).data().toString(), QStringLiteral("dd.MM.yyyy")));
    return dates;
}

// A list of 20 columns and 10,000 rows comes in bulk; the person sorts it by date with header
// clicks, searches it, marks rows with Shift and the row keys and with Ctrl and clicks, widens
// a column, chooses a row with Return and with a double click. The server sees each step.
void TstListScreen::bigListAsAPersonUsesIt()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestPointer &pointer = screen.pointer();
    XTestKeyboard &keyboard = screen.keyboard();
    TestServerSession *server = m_login->session;
    // A header click is answered as a server program does: sorted by that column, the second
    // click on it reversed.
    auto sortState = std::make_shared<std::pair<std::atomic<int>, std::atomic<int>>>();
    sortState->first = -1;
    m_login->server.setHandler('e', 2, [sortState](TestServerSession &session, const QByteArray &record) {
        if (record.size() < 368 || field<quint32>(record, 8) != Big || record.at(16) != 7 || record.at(18) != 2)
            return;
        const int section = field<qint32>(record, 12);
        sortState->second = sortState->first == section ? 1 - sortState->second : 0;
        sortState->first = section;
        session.sendRecord(bigDefinition(22, qint8(section), quint8(sortState->second.load())));
    });

    QList<QByteArray> records = {bigDefinition(1)};
    QList<QStringList> batch;
    int payload = 0;
    for (int i = 0; i < Rows; ++i) {
        const QStringList row = bigRow(i);
        const int size = row.join(QLatin1Char('.')).size() + 1;
        if (payload + size > 16000) {
            records.append(ListTestRecords::bulkRows(Big, batch));
            batch.clear();
            payload = 0;
        }
        batch.append(row);
        payload += size;
    }
    records.append(ListTestRecords::bulkRows(Big, batch));
    records.append(bigDefinition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    records.append(showAll);
    // One bulk record a group, as a server sends them.
    for (const QByteArray &record : records)
        server->sendRecord(record);
    TableView *list = m_login->shownList(Big, Rows);
    QVERIFY(list);
    QCOMPARE(list->filterModel()->columnCount(), Columns);
    // The date column is 24 mm wide, never cut to its byte width.
    QCOMPARE(list->columnWidth(1), m_login->context()->mmToPixelX(24.0));
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_20x10000")));

    // A click on the date header sorts by date; a second one reverses.
    HeaderView *header = list->headerView();
    const auto clickHeader = [&](int section) {
        pointer.moveTo(header->viewport()->mapToGlobal(
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2)));
        QTest::qWait(50);
        pointer.press();
        pointer.release();
    };
    clickHeader(1);
    QTRY_COMPARE_WITH_TIMEOUT(list->listRecord().value<qint8>(15), qint8(1), 30000);
    QList<QDate> dates = shownDates(list, 50);
    for (int i = 1; i < dates.size(); ++i)
        QVERIFY2(dates.at(i - 1) <= dates.at(i), qPrintable(dates.at(i).toString()));
    QCOMPARE(dates.first(), QDate(2020, 1, 1));
    QTest::qWait(100);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_sorted_by_date")));
    clickHeader(1);
    QTRY_COMPARE_WITH_TIMEOUT(list->listRecord().value<quint8>(16), quint8(1), 30000);
    dates = shownDates(list, 50);
    for (int i = 1; i < dates.size(); ++i)
        QVERIFY(dates.at(i - 1) >= dates.at(i));
    QCOMPARE(dates.first(), dateOf(0).addDays(1999));

    // The search: the person clicks into the header's search field and types.
    auto *windowHeader = qobject_cast<InteractiveWindowHeader *>(list->header() ? list->header()->headerObject() : nullptr);
    QVERIFY(windowHeader);
    QTRY_VERIFY(windowHeader->searchField() && !windowHeader->searchField()->isElementHidden());
    const QRect searchRect = windowHeader->elementRect(InteractiveWindowHeader::SearchFieldIndex);
    screen.click(windowHeader->mapToGlobal(searchRect.center()), 50);
    QTRY_COMPARE(QApplication::focusWidget(), windowHeader->searchField()->inputWidget());
    QVERIFY(keyboard.type(QStringLiteral("sonderkunde")));
    QVERIFY(keyboard.tap("Return"));
    QTRY_COMPARE(list->filterModel()->matchCount(), Rows / 1000);
    const QModelIndex first = list->filterModel()->currentMatch();
    QVERIFY(first.isValid());
    QCOMPARE(first.data().toString().left(11), QStringLiteral("Sonderkunde"));
    QTest::qWait(100);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_search")));
    // F3 walks through the matches and wraps to the first.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    for (int i = 1; i <= Rows / 1000; ++i) {
        QVERIFY(keyboard.tap("F3"));
        QTRY_COMPARE(list->filterModel()->currentMatch(), list->filterModel()->match(i % (Rows / 1000)));
    }
    QCOMPARE(list->filterModel()->currentMatch(), QModelIndex(first));

    // A click on the third row, then Control held and clicks on the next three mark four rows;
    // letting Control go reports them.
    const auto rowCentre = [&](int row, int column = 2) {
        return list->viewport()->mapToGlobal(list->visualRect(list->filterModel()->index(row, column)).center());
    };
    list->scrollToTop();
    QTest::qWait(100);
    int events = rowEventsOf(*server, Big).size();
    screen.click(rowCentre(2), 50);
    QTRY_COMPARE_WITH_TIMEOUT(rowEventsOf(*server, Big).size(), events + 1, 30000);
    QVERIFY(keyboard.hold("Control_L", true));
    for (int row = 3; row <= 5; ++row)
        screen.click(rowCentre(row), 50);
    QVERIFY(keyboard.hold("Control_L", false));
    QTest::qWait(300);
    QVERIFY(server->waitForRecord('e', 6, 1, 30000));
    QTest::qWait(200);
    QCOMPARE(server->receivedOf('e', 6).size(), 1);
    QList<quint32> marked;
    for (int row = 0; row < list->listModel()->rowCount(); ++row)
        if (list->listModel()->index(row, 0).data(ListRole::Marked).toInt() == 1)
            marked.append(quint32(list->listModel()->index(row, 0).data(ListRole::Ind).toInt()));
    QCOMPARE(marked.size(), 4);
    QList<QByteArray> expected = markRecords(marked);
    QCOMPARE(server->receivedOf('e', 6).at(0).left(16020).toHex(), expected.at(0).toHex());
    QTest::qWait(100);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_shift_marks")));

    // The server marks every row; the person takes one out with Ctrl and a click: letting
    // Control go reports 9,999 rows in three records.
    {
        server->sendRecord(ListTestRecords::listRow(Big, 7, 0, {}, {}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(list->listModel()->markedInds().size(), Rows, 30000);
    const qint32 takenOut = list->filterModel()->index(1, 0).data(ListRole::Ind).toInt();
    pointer.moveTo(rowCentre(1));
    QTest::qWait(50);
    QVERIFY(keyboard.hold("Control_L", true));
    pointer.press();
    pointer.release();
    QTest::qWait(100);
    QVERIFY(keyboard.hold("Control_L", false));
    QVERIFY(server->waitForRecord('e', 6, 4, 30000));
    QList<quint32> all;
    for (int ind = 0; ind < Rows; ++ind)
        if (ind != takenOut)
            all.append(quint32(ind));
    expected = markRecords(all);
    QCOMPARE(expected.size(), 3);
    const QList<QByteArray> chunks = server->receivedOf('e', 6).mid(1);
    QCOMPARE(chunks.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(chunks.at(i).left(16020) == expected.at(i), qPrintable(QStringLiteral("chunk %1").arg(i)));

    // The Name column dragged wider: e/7 with the widths in millimetres.
    const int before = header->sectionSize(2);
    const QPoint border = header->viewport()->mapToGlobal(
        QPoint(header->sectionViewportPosition(2) + before - 1, header->height() / 2));
    pointer.moveTo(border);
    QTest::qWait(50);
    pointer.press();
    for (int step = 1; step <= 8; ++step) {
        pointer.moveTo(border + QPoint(5 * step, 0));
        QTest::qWait(20);
    }
    pointer.release();
    QVERIFY(server->waitForRecord('e', 7, 1, 30000));
    const QByteArray widths = server->receivedOf('e', 7).at(0);
    QCOMPARE(field<quint32>(widths, 0), 272u);
    QCOMPARE(field<quint32>(widths, 8), Big);
    QCOMPARE(int(widths.at(12)), Columns);
    QVERIFY(header->sectionSize(2) > before);
    QCOMPARE(field<double>(widths, 16 + 8 * 2), m_login->context()->pixelToMmX(header->sectionSize(2)));
    QCOMPARE(field<double>(widths, 16 + 8 * 1), m_login->context()->pixelToMmX(header->sectionSize(1)));
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_column_widened")));

    // A row is chosen by the pointer: Return sends nothing, a double click its row events.
    list->setFocus();
    events = rowEventsOf(*server, Big).size();
    QVERIFY(keyboard.tap("Return"));
    screen.click(rowCentre(4), 50);
    pointer.press();
    pointer.release();
    QTRY_COMPARE_WITH_TIMEOUT(rowEventsOf(*server, Big).size(), events + 3, 30000);
    const QList<QByteArray> clicks = rowEventsOf(*server, Big).mid(events);
    QCOMPARE((QList<int>{clicks.at(0).at(38), clicks.at(1).at(38), clicks.at(2).at(38)}), (QList<int>{0, 6, 0}));
    const qint32 clickedInd = list->filterModel()->index(4, 0).data(ListRole::Ind).toInt();
    for (const QByteArray &click : clicks) {
        QCOMPARE(field<quint32>(click, 8), Big);
        QCOMPARE(field<qint32>(click, 12), clickedInd);
        QCOMPARE(field<qint32>(click, 64), clickedInd);
        QCOMPARE(int(click.at(18)), 1);
        QCOMPARE(int(click.at(36)), 1);
        QCOMPARE(int(click.at(41)), 3);
    }
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_double_click")));
}

// A list sorted by amount, descending, with marked rows: the person picks the Name column for
// the search with Ctrl and a header click and types; in filter mode only the rows whose name
// holds the text stay, still sorted, their marks kept.
void TstListScreen::sortedFilteredListWithMarksAndSearchColumn()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestPointer &pointer = screen.pointer();
    XTestKeyboard &keyboard = screen.keyboard();
    static constexpr quint32 Small = 71;
    static constexpr int SmallRows = 300;
    TestServerSession *server = m_login->session;
    const auto definition = [](quint8 function) {
        QByteArray record = ListTestRecords::listDefinition(Small, bigColumns(), function, 0, ListFields::MultiMark, 3, 1);
        record[18] = char(ListFields::SearchActive | ListFields::SearchFilters);
        // Window function 5 without a row count would clear the list.
        setField<qint32>(record, 24, SmallRows);
        TestRecords::setTextField(record, 10160 + 72, 128, "Gefiltert");
        record[10160 + 7] = 0x01;
        setField<double>(record, 10160 + 40, 300.0);
        setField<double>(record, 10160 + 48, 120.0);
        return record;
    };
    QList<quint16> widths;
    for (const Column &c : bigColumns())
        widths.append(c.bytes);
    QList<QByteArray> records = {definition(1)};
    for (int i = 0; i < SmallRows; ++i)
        records.append(ListTestRecords::listRow(Small, 1, i, bigRow(i), widths, false, i % 7 == 2 ? 1 : 0));
    records.append(definition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    records.append(showAll);
    for (const QByteArray &record : records)
        server->sendRecord(record);
    TableView *list = m_login->shownList(Small, SmallRows);
    QVERIFY(list);

    // Ctrl and a click on the Name header choose it as the search column.
    HeaderView *header = list->headerView();
    pointer.moveTo(header->viewport()->mapToGlobal(
        QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2)));
    QTest::qWait(50);
    QVERIFY(keyboard.hold("Control_L", true));
    pointer.press();
    pointer.release();
    QTest::qWait(100);
    QVERIFY(keyboard.hold("Control_L", false));
    QTRY_VERIFY(header->isSearchSection(2));
    QTRY_COMPARE(list->filterModel()->searchColumn(), 2);

    auto *windowHeader = qobject_cast<InteractiveWindowHeader *>(list->header() ? list->header()->headerObject() : nullptr);
    QVERIFY(windowHeader);
    QTRY_VERIFY(windowHeader->searchField() && !windowHeader->searchField()->isElementHidden());
    screen.click(
        windowHeader->mapToGlobal(windowHeader->elementRect(InteractiveWindowHeader::SearchFieldIndex).center()), 50);
    QTRY_COMPARE(QApplication::focusWidget(), windowHeader->searchField()->inputWidget());
    QVERIFY(keyboard.type(QStringLiteral("kunde 2")));
    QVERIFY(keyboard.tap("Return"));
    // Rows 2, 20 to 29 and 200 to 299.
    QTRY_COMPARE_WITH_TIMEOUT(list->filterModel()->rowCount(), 111, 30000);
    SortFilterModel *shown = list->filterModel();
    int markedShown = 0;
    for (int row = 0; row < shown->rowCount(); ++row) {
        QVERIFY(shown->index(row, 2).data().toString().startsWith(QStringLiteral("Kunde 2")));
        if (row > 0)
            QVERIFY(shown->index(row - 1, 3).data().toString().toInt() >= shown->index(row, 3).data().toString().toInt());
        markedShown += shown->index(row, 0).data(ListRole::Marked).toInt() == 1;
    }
    QVERIFY(markedShown > 0);
    // Every title is whole: only the style elides, and the sort mark stands beside the title.
    QCOMPARE(header->textElideMode(), Qt::ElideNone);
    for (int c = 0; c < Columns; ++c) {
        const QString title = list->listModel()->headerData(c, Qt::Horizontal).toString();
        int room = header->sectionSize(c) - 2 * static_cast<DynamicZWStyle *>(header->style())->headerInset();
        if (c == header->sortIndicatorSection())
            room -= header->height();
        QVERIFY2(room >= header->fontMetrics().horizontalAdvance(title), qPrintable(title));
    }
    QTest::qWait(200);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_sorted_filtered_marked")));
    // The search column carries the search glass, outlined in symbol colour -69 at the right of
    // its title, where the section's own background is another colour.
    auto *style = qobject_cast<DynamicZWStyle *>(header->style());
    QVERIFY2(style && style->renderer() && style->colorModel(), "the header is painted without the program's style");
    const QColor outline = style->colorModel()->color(-69);
    const QImage headerImage = header->viewport()->grab().toImage();
    const int glassRight = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    const QColor background = headerImage.pixelColor(header->sectionViewportPosition(2) + 2, header->height() / 2);
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    QVERIFY(!near(outline, background));
    int glass = 0;
    for (int y = 0; y < headerImage.height(); ++y)
        for (int x = glassRight - header->height(); x <= glassRight; ++x)
            glass += near(headerImage.pixelColor(x, y), outline);
    QVERIFY2(glass >= 6, qPrintable(QString::number(glass)));
    // With its second list the program's window reaches the screen's height, and stays on it.
    const QRect available = list->window()->screen()->availableGeometry();
    const QRect frame = list->window()->frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                    .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // Stacked under another list, each keeps the height its record asks and the window area
    // scrolls; the list just opened is scrolled into sight with its rows, not left below the
    // screen's edge with only its header showing.
    const QMap<uint, QWidget *> &windows = m_view->windows();
    for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
        auto *stacked = qobject_cast<TableView *>(it.value());
        if (!stacked)
            stacked = it.value()->findChild<TableView *>();
        if (!stacked || !stacked->isVisible())
            continue;
        const QString measured = QStringLiteral("list %1: %2 px high, %3 px of rows in sight")
                                     .arg(it.key())
                                     .arg(stacked->height())
                                     .arg(stacked->viewport()->visibleRegion().boundingRect().height());
        QVERIFY2(stacked->height() >= stacked->minimumSizeHint().height(), qPrintable(measured));
    }
    const int rowsInSight = list->viewport()->visibleRegion().boundingRect().height();
    QVERIFY2(rowsInSight == list->viewport()->height(), qPrintable(QStringLiteral("%1 of %2 px of rows in sight")
                                                                   .arg(rowsInSight)
                                                                   .arg(list->viewport()->height())));
}

KRS_TEST_MAIN_XVFB(TstListScreen)

// The server opens a list with its search on and a search text with an umlaut: the search field
// shows that text as the server wrote it and the list keeps only the rows that hold it.
void TstListScreen::searchTextFromTheServer()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    static constexpr quint32 Named = 73;
    const QList<Column> columns = {{"Nr", 'E', 6, 12.0}, {"Name", 'X', 24, 40.0}};
    const QStringList names = {QStringLiteral("M\u00fcller"), QStringLiteral("Meier"), QStringLiteral("Kr\u00fcger"),
                               QStringLiteral("M\u00fcller-Lang"), QStringLiteral("Schulz")};
    const auto definition = [&](quint8 function) {
        QByteArray record = ListTestRecords::listDefinition(Named, columns, function);
        record[18] = char(ListFields::SearchActive | ListFields::SearchFilters);
        setField<qint32>(record, 24, names.size());
        TestRecords::setTextField(record, 1584, 40, QStringLiteral("M\u00fcller").toUtf8());
        TestRecords::setTextField(record, 10160 + 72, 128, "Namen");
        record[10160 + 7] = 0x01;
        setField<double>(record, 10160 + 40, 120.0);
        setField<double>(record, 10160 + 48, 60.0);
        return record;
    };
    TestServerSession *server = m_login->session;
    server->sendRecord(definition(1));
    for (int i = 0; i < names.size(); ++i)
        server->sendRecord(ListTestRecords::listRow(Named, 1, i, {QString::number(i + 1), names.at(i)}, {6, 24}));
    server->sendRecord(definition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    server->sendRecord(showAll);
    TableView *list = m_login->shownList(Named, names.size());
    QVERIFY(list);
    auto *windowHeader = qobject_cast<InteractiveWindowHeader *>(list->header() ? list->header()->headerObject() : nullptr);
    QVERIFY(windowHeader);
    QTRY_VERIFY(windowHeader->searchField() && !windowHeader->searchField()->isElementHidden());
    auto *field = qobject_cast<QLineEdit *>(windowHeader->searchField()->inputWidget());
    QVERIFY(field);
    QTRY_COMPARE(field->text(), QStringLiteral("M\u00fcller"));
    QTRY_COMPARE(list->filterModel()->rowCount(), 2);
    QCOMPARE(list->filterModel()->index(0, 1).data().toString(), QStringLiteral("M\u00fcller"));
    QTest::qWait(100);
    // Below the two lists before it, the window lies beyond the screen's bottom edge.
    QVERIFY(Screenshots::keepWidget(windowHeader->parentWidget(), QStringLiteral("list_search_text_from_the_server")));
}

// A list sorted by name, so that rows standing together on the screen lie apart in the order the
// server sent them: a click and a Shift+click mark the rows between the two; a drag over rows,
// slow or fast enough to pass over rows between two moves, marks every row it passed. The server
// receives exactly those rows.
void TstListScreen::rangesMarkedByShiftClickAndDrag()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestPointer &pointer = screen.pointer();
    XTestKeyboard &keyboard = screen.keyboard();
    static constexpr quint32 Marks = 74;
    static constexpr int MarkRows = 40;
    TestServerSession *server = m_login->session;
    // The lists before this one leave the screen to it.
    for (quint32 window : {Big, quint32(71), quint32(73)})
        if (m_view->windows().contains(window))
            server->sendRecord(ListTestRecords::listDefinition(window, {{"Nr", 'E', 6, 12.0}}, 2));
    const QList<Column> columns = {{"Nr", 'E', 6, 15.0}, {"Name", 'X', 16, 40.0}};
    const auto definition = [&](quint8 function) {
        QByteArray record = ListTestRecords::listDefinition(Marks, columns, function, 0, ListFields::MultiMark, 1, 0);
        setField<qint32>(record, 24, MarkRows);
        TestRecords::setTextField(record, 10160 + 72, 128, "Markieren");
        record[10160 + 7] = 0x01;
        setField<double>(record, 10160 + 40, 100.0);
        setField<double>(record, 10160 + 48, 130.0);
        return record;
    };
    server->sendRecord(definition(1));
    for (int i = 0; i < MarkRows; ++i)
        server->sendRecord(ListTestRecords::listRow(Marks, 1, i, {QString::number(i), QStringLiteral("Kunde %1").arg(i)},
                                                    {6, 16}));
    server->sendRecord(definition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    server->sendRecord(showAll);
    TableView *list = m_login->shownList(Marks, MarkRows);
    QVERIFY(list);
    QTRY_COMPARE(list->filterModel()->index(2, 1).data().toString().trimmed(), QStringLiteral("Kunde 10"));
    QVERIFY(ScreenInput::showActive(list->window()));
    QTest::qWait(200);
    const auto rowPoint = [&](int row, int dy = 0) {
        return list->viewport()->mapToGlobal(list->visualRect(list->filterModel()->index(row, 1)).center() + QPoint(0, dy));
    };
    const auto indsOfRows = [&](int from, int to) {
        QList<quint32> inds;
        for (int row = from; row <= to; ++row)
            inds.append(quint32(list->filterModel()->index(row, 0).data(ListRole::Ind).toInt()));
        std::sort(inds.begin(), inds.end());
        return inds;
    };
    const auto lastMarkReport = [&] {
        QList<quint32> inds;
        QList<QByteArray> reports;
        for (const QByteArray &report : server->receivedOf('e', 6))
            if (field<quint32>(report, 8) == Marks)
                reports.append(report);
        if (reports.isEmpty())
            return inds;
        const QByteArray &report = reports.last();
        for (int k = 0; k < field<qint32>(report, 16); ++k)
            inds.append(field<quint32>(report, 20 + 4 * k));
        std::sort(inds.begin(), inds.end());
        return inds;
    };
    const auto reportCount = [&] {
        int count = 0;
        for (const QByteArray &report : server->receivedOf('e', 6))
            count += field<quint32>(report, 8) == Marks ? 1 : 0;
        return count;
    };
    // The rows the list shows marked, by ind.
    const auto markedNow = [&] {
        QList<quint32> inds;
        for (qint32 ind : list->listModel()->markedInds())
            inds.append(quint32(ind));
        std::sort(inds.begin(), inds.end());
        return inds;
    };

    // The scroll bar's thumb stands out from its groove and is the darker of the two.
    {
        QScrollBar *bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
        const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
        const QRect groove = scrollBarPart(bar, QStyle::SC_ScrollBarAddPage);
        QVERIFY(thumb.isValid() && groove.isValid());
        const QImage drawn = bar->grab().toImage();
        const QColor thumbColour = drawn.pixelColor(thumb.center());
        const QColor grooveColour = drawn.pixelColor(groove.center());
        const double ratio = ReadableColor::contrast(thumbColour, grooveColour);
        QVERIFY2(ratio >= 3.0 && thumbColour.lightnessF() < grooveColour.lightnessF(),
                 qPrintable(QStringLiteral("thumb %1, groove %2: %3:1")
                                .arg(thumbColour.name(), grooveColour.name()).arg(ratio, 0, 'f', 2)));
    }

    // A click on the third row, Shift+click on the eighth.
    screen.click(rowPoint(2), 50);
    QTRY_COMPARE(markedNow(), indsOfRows(2, 2));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    int reports = reportCount();
    pointer.moveTo(rowPoint(7));
    QTest::qWait(50);
    QVERIFY(keyboard.hold("Shift_L", true));
    pointer.press();
    pointer.release();
    QTest::qWait(100);
    QVERIFY(keyboard.hold("Shift_L", false));
    QTRY_COMPARE_WITH_TIMEOUT(reportCount(), reports + 1, 30000);
    QCOMPARE(lastMarkReport(), indsOfRows(2, 7));
    QCOMPARE(markedNow(), indsOfRows(2, 7));
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_shift_click_range")));

    // A slow drag from the eleventh row down to the sixteenth, a quarter row at a time.
    server->sendRecord(ListTestRecords::listRow(Marks, 8, 0, {}, {}));
    QTRY_VERIFY(markedNow().isEmpty());
    const int rowHeight = list->rowHeight(0);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    reports = reportCount();
    pointer.moveTo(rowPoint(10));
    QTest::qWait(50);
    pointer.press();
    for (int step = 1; step <= 20; ++step) {
        pointer.moveTo(rowPoint(10, step * rowHeight / 4));
        QTest::qWait(20);
    }
    pointer.release();
    QTRY_COMPARE_WITH_TIMEOUT(reportCount(), reports + 1, 30000);
    QCOMPARE(lastMarkReport(), indsOfRows(10, 15));
    QCOMPARE(markedNow(), indsOfRows(10, 15));

    // A fast drag from the fourth row down to the fourteenth, two rows a move.
    server->sendRecord(ListTestRecords::listRow(Marks, 8, 0, {}, {}));
    QTRY_VERIFY(markedNow().isEmpty());
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    reports = reportCount();
    pointer.moveTo(rowPoint(3));
    QTest::qWait(50);
    pointer.press();
    for (int row = 5; row <= 13; row += 2) {
        pointer.moveTo(rowPoint(row));
        QTest::qWait(20);
    }
    pointer.release();
    QTRY_COMPARE_WITH_TIMEOUT(reportCount(), reports + 1, 30000);
    QCOMPARE(lastMarkReport(), indsOfRows(3, 13));
    QCOMPARE(markedNow(), indsOfRows(3, 13));
    QTest::qWait(100);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_drag_range")));
}

#include "tst_listscreen.moc"
