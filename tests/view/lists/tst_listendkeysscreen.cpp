// A long list under the keys of the test's own X server: the row keys leave the clicked row
// where it is, current and marked, and Return sends no other row; the page keys take the current
// row along a page. Screenshots beside the test program.
#include "krstest.h"

#include "listtestrecords.h"
#include "screeninput.h"
#include "screenshots.h"
#include "shownlistwindow.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "model/keymodel.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/listfields.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"

#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

using ListTestRecords::Column;
using TestRecords::field;

namespace {

constexpr quint32 Window = 73;
constexpr int Rows = 3000;
constexpr int ReturnKeyFunction = 38;

QList<Column> columns()
{
    return {{"Nr", 'E', 6, 0, 2}, {"Name", 'X', 16}, {"Betrag", 'E', 8, 0, 2}};
}

QStringList row(int i)
{
    return {QString::number(i), QStringLiteral("Kunde %1").arg(i), QString::number(100 * i)};
}

QList<QByteArray> rowEventsOf(const TestServerSession &server)
{
    QList<QByteArray> events;
    for (const QByteArray &event : server.receivedOf('e', 2))
        if (field<quint32>(event, 8) == Window && quint8(event.at(18)) == 1)
            events.append(event);
    return events;
}

} // namespace

class TstListEndKeysScreen : public QObject
{
    Q_OBJECT

private slots:
    void rowKeysLeaveTheClickedRow();
    void pageKeysTakeTheCurrentRowAlong_data();
    void pageKeysTakeTheCurrentRowAlong();
};

void TstListEndKeysScreen::rowKeysLeaveTheClickedRow()
{
    ScreenInput screen(QStringLiteral("list_ends_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestKeyboard &keyboard = screen.keyboard();
    qRegisterMetaType<bcallTyp>();
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    QPointer<NetworkAppViewDefault> view = login.view();
    QTRY_VERIFY(view->isVisible());
    TestServerSession *server = login.session;

    QList<QStringList> rows;
    for (int i = 0; i < Rows; ++i)
        rows.append(row(i));
    const QList<QByteArray> records = ShownListWindow::records(Window, columns(), rows);
    server->sendRecords(records);
    TableView *list = login.shownList(Window, Rows);
    QVERIFY(list);

    const auto inSight = [list](int r) {
        const QRect cell = list->visualRect(list->filterModel()->index(r, 0));
        return cell.isValid() && list->viewport()->rect().contains(cell);
    };
    int events = rowEventsOf(*server).size();
    screen.click(list->viewport()->mapToGlobal(list->visualRect(list->filterModel()->index(1, 1)).center()), 50);
    QTRY_COMPARE_WITH_TIMEOUT(rowEventsOf(*server).size(), events + 1, 30000);
    QTRY_VERIFY(list->hasFocus());

    // Neither the row keys nor the ends of the list move a frame away from the marked row.
    QSignalSpy sent(list, &TableView::sendEvent);
    const struct
    {
        const char *key;
        bool control;
    } steps[] = {{"End", true}, {"Down", false}, {"Home", true}, {"Up", false},
                 {"Down", false}, {"Home", false}, {"End", false}, {"Return", false}};
    for (const auto &step : steps) {
        QVERIFY(step.control ? keyboard.tapWithControl(step.key) : keyboard.tap(step.key));
        QTest::qWait(50);
        QCOMPARE(list->currentIndex().row(), 1);
        QVERIFY2(inSight(1), step.key);
    }
    QVERIFY(list->filterModel()->index(1, 0).data(ListRole::Marked).toBool());
    QVERIFY(screen.keep(list->window(), QStringLiteral("after_row_keys"), 100));
    // The pointer's events come after the keys': the click is the first thing sent.
    screen.click(list->viewport()->mapToGlobal(list->visualRect(list->filterModel()->index(3, 1)).center()), 50);
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 1, 30000);
    const QByteArray first(sent.at(0).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(field<qint32>(first, 12), list->filterModel()->index(3, 0).data(ListRole::Ind).toInt());
    QCOMPARE(int(first.at(38)), 0);
}

void TstListEndKeysScreen::pageKeysTakeTheCurrentRowAlong_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("returnUnbound");
    QTest::addColumn<int>("button");
    QTest::newRow("menu key") << QByteArray("Menu") << false << 2;
    // Return reports the current row only where the program's keys give it no function.
    QTest::newRow("Return, bound to nothing") << QByteArray("Return") << true << 0;
}

// Page Down and Page Up, which no button of the program claims, turn the list a page and take
// the current row with it: the key pressed next reports the row the person now sees.
void TstListEndKeysScreen::pageKeysTakeTheCurrentRowAlong()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, returnUnbound);
    QFETCH(int, button);
    ScreenInput screen(QStringLiteral("list_pages_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestKeyboard &keyboard = screen.keyboard();
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    QTRY_VERIFY(login.view()->isVisible());
    TestServerSession *server = login.session;
    if (returnUnbound) {
        KeyModel keys(login.context()->keyModel());
        keys.setValue<qint32>(112 + 32 * ReturnKeyFunction, 0);
        server->sendRecord(QByteArray(keys.getPackage(), int(keys.header().lenc)));
        QTRY_COMPARE_WITH_TIMEOUT(login.context()->keyModel().key(ReturnKeyFunction), 0, 30000);
    }
    constexpr int PagedRows = 80;
    QList<QStringList> rows;
    for (int i = 0; i < PagedRows; ++i)
        rows.append(row(i));
    server->sendRecords(ShownListWindow::records(Window, columns(), rows));
    TableView *list = login.shownList(Window, PagedRows);
    QVERIFY(list);
    const auto inSight = [list](int r) {
        const QRect cell = list->visualRect(list->filterModel()->index(r, 0));
        return cell.isValid() && list->viewport()->rect().contains(cell);
    };
    const int events = rowEventsOf(*server).size();
    screen.click(list->viewport()->mapToGlobal(list->visualRect(list->filterModel()->index(0, 1)).center()), 50);
    QTRY_COMPARE_WITH_TIMEOUT(rowEventsOf(*server).size(), events + 1, 30000);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 0);
    const int page = list->viewport()->height() / list->rowHeight(0);
    QVERIFY(page >= 3);
    QScrollBar *bar = list->verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    // The first page down takes the current row to the one just below the rows in sight, and the
    // list turns only as far as to show it; the next one turns a whole page.
    QVERIFY(keyboard.tap("Next"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);
    const int firstPage = bar->value();
    QVERIFY(keyboard.tap("Next"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > firstPage, 10000);
    QVERIFY(!inSight(0));
    // Paging marks nothing: the clicked row stays the marked one.
    QVERIFY(list->filterModel()->index(0, 0).data(ListRole::Marked).toBool());
    QVERIFY(screen.keep(list->window(), QStringLiteral("two_pages_down"), 100));

    QVERIFY(keyboard.tap(key.constData()));
    QTRY_COMPARE_WITH_TIMEOUT(rowEventsOf(*server).size(), events + 2, 30000);
    const QByteArray sent = rowEventsOf(*server).last();
    const qint32 ind = field<qint32>(sent, 12);
    int reported = -1;
    for (int r = 0; r < PagedRows; ++r) {
        if (list->filterModel()->index(r, 0).data(ListRole::Ind).toInt() == ind)
            reported = r;
    }
    QVERIFY2(inSight(reported), qPrintable(QStringLiteral("the key reported row %1, out of sight").arg(reported)));
    QCOMPARE(reported, list->currentIndex().row());
    QCOMPARE(int(sent.at(36)), button);
    QCOMPARE(int(sent.at(16)), 7);
    QVERIFY(!list->filterModel()->index(reported, 0).data(ListRole::Marked).toBool());

    QVERIFY(keyboard.tap("Prior"));
    QTRY_VERIFY_WITH_TIMEOUT(list->currentIndex().row() < reported, 10000);
    QVERIFY(keyboard.tap("Prior"));
    QVERIFY(keyboard.tap("Prior"));
    QTRY_COMPARE_WITH_TIMEOUT(list->currentIndex().row(), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 10000);
}

KRS_TEST_MAIN_XVFB(TstListEndKeysScreen)
#include "tst_listendkeysscreen.moc"
