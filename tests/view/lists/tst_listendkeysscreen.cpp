// A long list under the keys of the test's own X server: the row keys leave the clicked row
// where it is, current and marked, and Return sends no other row. Screenshots beside the test
// program.
#include "krstest.h"

#include "listtestrecords.h"
#include "screeninput.h"
#include "screenshots.h"
#include "shownlistwindow.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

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
    void pageKeysTurnTheListPageByPage();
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

// Page Down and Page Up, which no button of the program claims, turn the list a page down and
// up; the current row stays on the clicked one, so no frame wanders off the marked row and the
// menu key still reports the marked row.
void TstListEndKeysScreen::pageKeysTurnTheListPageByPage()
{
    ScreenInput screen(QStringLiteral("list_pages_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestKeyboard &keyboard = screen.keyboard();
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    QTRY_VERIFY(login.view()->isVisible());
    TestServerSession *server = login.session;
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

    QVERIFY(keyboard.tap("Next"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= page - 1, 10000);
    const int firstPage = bar->value();
    QVERIFY(keyboard.tap("Next"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > firstPage, 10000);
    QVERIFY(!inSight(0));
    QCOMPARE(list->currentIndex().row(), 0);
    QVERIFY(list->filterModel()->index(0, 0).data(ListRole::Marked).toBool());
    QVERIFY(screen.keep(list->window(), QStringLiteral("two_pages_down"), 100));
    QVERIFY(keyboard.tap("Prior"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() < 2 * firstPage, 10000);
    QVERIFY(keyboard.tap("Prior"));
    QVERIFY(keyboard.tap("Prior"));
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 10000);
    QVERIFY(inSight(0));
    QCOMPARE(list->currentIndex().row(), 0);

    // The menu key after the pages reports the marked row, not one a page further on.
    QSignalSpy sent(list, &TableView::sendEvent);
    QVERIFY(keyboard.tap("Next"));
    QVERIFY(keyboard.tap("Menu"));
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 1, 30000);
    const QByteArray menu(sent.at(0).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(field<qint32>(menu, 12), list->filterModel()->index(0, 0).data(ListRole::Ind).toInt());
    QCOMPARE(int(menu.at(36)), 2);
}

KRS_TEST_MAIN_XVFB(TstListEndKeysScreen)
#include "tst_listendkeysscreen.moc"
