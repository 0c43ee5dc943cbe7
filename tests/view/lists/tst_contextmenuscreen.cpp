#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "model/treemodel.h"
#include "records/eventrecord.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/action.h"
#include "view/lists/treeview.h"
#include "view/lists/windowmenu.h"
#include "view/windows/smartwindowstack.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;

constexpr quint32 MenuWindow = 90;

QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

constexpr quint32 OtherMenuWindow = 94;

QByteArray contextRecord(quint8 function, qint32 evsub = 0, const QByteArray &text = QByteArray(),
                         quint16 kind = 1, quint32 window = MenuWindow)
{
    QByteArray record = TestRecords::record('f', 4, 624);
    record[8] = char(function);
    record[9] = 1;
    setField<quint32>(record, 20, window);
    setField<qint32>(record, 24, evsub);
    setField<quint16>(record, 30, kind);
    TestRecords::setTextField(record, 80, 32, text);
    TestRecords::setTextField(record, 112, 512, "Hilfe zu " + text);
    return record;
}

constexpr quint32 LeafTree = 91;

QByteArray leafTreeRecord()
{
    QByteArray record = ClientRecords::blank('f', 5);
    record[9] = '|';
    setField<double>(record, 16, 5.0);
    setField<quint32>(record, 344, LeafTree);
    record[344 + 4] = 6;
    record[344 + 5] = 1;
    record[344 + 7] = 0x01;
    setField<double>(record, 344 + 40, 80.0);
    setField<double>(record, 344 + 48, 60.0);
    TestRecords::setTextField(record, 344 + 72, 128, "Ablage");
    return record;
}

QByteArray leafRecord(const QByteArray &text, quint8 flags = 0x01)
{
    QByteArray record = ClientRecords::blank('s', 7);
    setField<quint32>(record, 8, LeafTree);
    record[12] = char(flags);
    TestRecords::setTextField(record, 48, 256, text);
    return record;
}

// The leaf a click of the tree reports, or an empty text for another window's event.
QByteArray clickedLeaf(const QByteArray &event)
{
    if (field<quint32>(event, EventRecord::Window) != LeafTree)
        return QByteArray();
    QByteArray text = event.mid(EventRecord::Text, 256);
    return text.left(text.indexOf('\0'));
}

QByteArray sentBytes(const QSignalSpy &spy, int i)
{
    return QByteArray(spy.at(i).at(0).value<bcallTyp>().bytes, 368);
}

} // namespace

class TstContextMenuScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensAtTheCursorAndReportsTheChoice();
    void closedMenuGivesItsViewBack_data();
    void closedMenuGivesItsViewBack();
    void stackedMenusGiveTheViewBackAndReportOnce();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstContextMenuScreen::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
}

void TstContextMenuScreen::cleanupTestCase()
{
    m_fixture.reset();
}

// The server builds a context menu with a heading and three entries and pops it up: it opens
// where the pointer stands, a click on an entry reports that entry with the pointer position,
// and a second opening closed with Escape reports the close half a second later.
void TstContextMenuScreen::opensAtTheCursorAndReportsTheChoice()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestPointer &pointer = screen.pointer();
    XTestKeyboard &keyboard = screen.keyboard();
    GlobalContext *context = m_fixture->context();
    const QList<QByteArray> records = {contextRecord(1), contextRecord(3, 0, "Kunde", 0),
                                       contextRecord(3, 21, "Neu"), contextRecord(3, 22, "Bearbeiten"),
                                       contextRecord(3, 23, "Löschen")};
    auto created = ClientRecords::make(context, records.first());
    WindowMenu menu(MenuWindow, 1, created.get(), context, nullptr, true);
    for (const QByteArray &bytes : records) {
        auto record = ClientRecords::make(context, bytes);
        QString message;
        QVERIFY2(menu.processIncomingData(record.get(), message), qPrintable(message));
    }
    QCOMPARE(menu.entries().size(), 3);
    QSignalSpy sent(&menu, &WindowMenu::sendEvent);

    const QPoint at(220, 160);
    pointer.moveTo(at);
    QTRY_COMPARE(QCursor::pos(), at);
    auto show = ClientRecords::make(context, contextRecord(5));
    QString message;
    QVERIFY(menu.processIncomingData(show.get(), message));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.geometry().topLeft(), at);
    // Every text shows whole: the menu is at least as wide as the style measures its entries.
    QVERIFY(menu.width() >= static_cast<QMenu &>(menu).QMenu::sizeHint().width());
    QTest::qWait(200);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 640, 400)
                .save(artefactFolder() + QStringLiteral("/context_menu_xvfb.png")));

    Action *chosen = menu.entries().at(1);
    const QPoint target = menu.mapToGlobal(menu.actionGeometry(chosen).center());
    pointer.moveTo(target);
    QTRY_COMPARE(QCursor::pos(), target);
    pointer.press();
    pointer.release();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QTRY_VERIFY(!menu.isVisible());
    const QByteArray choice = sentBytes(sent, 0);
    QCOMPARE(field<quint32>(choice, 8), MenuWindow);
    QCOMPARE(field<qint32>(choice, 12), 22);
    QCOMPARE(quint8(choice.at(16)), quint8(4));
    QCOMPARE(quint8(choice.at(17)), quint8(3));
    QCOMPARE(field<qint32>(choice, 64), 22);
    QCOMPARE(field<double>(choice, 80), double(target.x()));
    QCOMPARE(field<double>(choice, 88), double(target.y()));
    // No close report after a choice.
    QTest::qWait(800);
    QCOMPARE(sent.count(), 1);

    QVERIFY(menu.processIncomingData(show.get(), message));
    QTRY_VERIFY(menu.isVisible());
    QVERIFY(keyboard.tap("Escape"));
    QTRY_VERIFY(!menu.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 30000);
    const QByteArray closed = sentBytes(sent, 1);
    QCOMPARE(field<quint32>(closed, 8), MenuWindow);
    QCOMPARE(field<qint32>(closed, 12), 0);
    QCOMPARE(quint8(closed.at(16)), quint8(4));
}

void TstContextMenuScreen::closedMenuGivesItsViewBack_data()
{
    QTest::addColumn<QString>("closing");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("an entry chosen") << QStringLiteral("entry");
    QTest::newRow("a click outside") << QStringLiteral("outside");
    QTest::newRow("the server hides it") << QStringLiteral("server");
}

// The server makes its context menu once and pops it up whenever a leaf of its tree is
// right-clicked. However the menu closes, the view behind it takes the next click again.
void TstContextMenuScreen::closedMenuGivesItsViewBack()
{
    QFETCH(QString, closing);
    ScreenInput screen(QStringLiteral("context_menu_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    NetworkAppViewDefault *view = login.view();
    TestServerSession *server = login.session;
    login.server.setHandler('e', 2, [](TestServerSession &session, const QByteArray &event) {
        if (field<quint32>(event, EventRecord::Window) == LeafTree && quint8(event.at(EventRecord::Button)) == 2)
            session.sendRecords({contextRecord(5)});
    });
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    server->sendRecords({leafTreeRecord(), leafRecord("A|Eins"), leafRecord("B|Zwei"), leafRecord(QByteArray(), 0x02),
                         contextRecord(1), contextRecord(3, 21, "Neu"), contextRecord(3, 22, "Bearbeiten"), showAll});
    QTRY_VERIFY_WITH_TIMEOUT(view->windows().value(MenuWindow) && view->windows().value(LeafTree), 30000);
    auto *menu = qobject_cast<WindowMenu *>(view->windows().value(MenuWindow));
    QVERIFY(menu);
    QTRY_COMPARE_WITH_TIMEOUT(menu->entries().size(), 2, 30000);
    TreeView *tree = view->windows().value(LeafTree)->findChild<TreeView *>();
    QVERIFY(tree);
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible() && tree->treeModel()->rowCount() == 2, 30000);
    QVERIFY(ScreenInput::showActive(view));
    QTest::qWait(200);
    const auto leafAt = [tree](int row) {
        const QModelIndex index = tree->model()->index(row, 0);
        return tree->viewport()->mapToGlobal(tree->visualRect(index).center());
    };
    const auto leavesClicked = [server] {
        QList<QByteArray> leaves;
        for (const QByteArray &event : server->receivedOf('e', 2)) {
            if (!clickedLeaf(event).isEmpty())
                leaves.append(clickedLeaf(event));
        }
        return leaves;
    };

    XTestPointer &pointer = screen.pointer();
    pointer.moveTo(leafAt(0));
    QTRY_COMPARE(QCursor::pos(), leafAt(0));
    QTest::qWait(60);
    pointer.press(3);
    pointer.release(3);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    SmartWindowStack *stack = login.app->windowStack();
    QVERIFY(stack);
    QCOMPARE(stack->topWindow(), static_cast<QWidget *>(menu));
    QTest::qWait(200);
    QVERIFY(screen.keep(view, QStringLiteral("open_") + closing));
    if (closing == QLatin1String("escape")) {
        QVERIFY(screen.keyboard().tap("Escape"));
    } else if (closing == QLatin1String("entry")) {
        screen.click(menu->mapToGlobal(menu->actionGeometry(menu->entries().at(1)).center()), 60);
    } else if (closing == QLatin1String("outside")) {
        screen.click(view->mapToGlobal(QPoint(view->width() - 10, view->height() - 10)), 60);
    } else {
        server->sendRecords({contextRecord(6)});
    }
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);
    // The menu reports its closing half a second later; the view must not wait for that.
    const int before = leavesClicked().size();
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    screen.click(leafAt(1), 60);
    QVERIFY2(QTest::qWaitFor([&] { return leavesClicked().size() > before; }, 10000),
             "the click on the second leaf did not reach the server");
    QVERIFY(leavesClicked().last().contains("Zwei"));
    QVERIFY(!stack->contains(menu));
    QVERIFY(screen.keep(view, QStringLiteral("closed_") + closing, 200));

    // Popped up again, it is the top of the stack again, and leaves it again when it closes.
    pointer.moveTo(leafAt(0));
    QTRY_COMPARE(QCursor::pos(), leafAt(0));
    QTest::qWait(60);
    pointer.press(3);
    pointer.release(3);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
    QCOMPARE(stack->topWindow(), static_cast<QWidget *>(menu));
    QVERIFY(screen.keyboard().tap("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 30000);
    QVERIFY(!stack->contains(menu));
}

// Two menus stand one over the other; the server hides the lower, the person closes the upper
// with Escape: the view takes the next click, and each menu reports its closing once. Then an
// entry chosen, answered by the server with the same menu at once: the choice is that opening's
// report, and the new opening's close is reported once, after it closed.
void TstContextMenuScreen::stackedMenusGiveTheViewBackAndReportOnce()
{
    ScreenInput screen(QStringLiteral("context_menu_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    NetworkAppViewDefault *view = login.view();
    TestServerSession *server = login.session;
    login.server.setHandler('e', 2, [](TestServerSession &session, const QByteArray &event) {
        if (field<quint32>(event, EventRecord::Window) == LeafTree && quint8(event.at(EventRecord::Button)) == 2)
            session.sendRecords({contextRecord(5), contextRecord(5, 0, QByteArray(), 1, OtherMenuWindow)});
        if (field<quint32>(event, EventRecord::Window) == MenuWindow && field<qint32>(event, EventRecord::Element) == 22)
            session.sendRecords({contextRecord(5)});
    });
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    server->sendRecords({leafTreeRecord(), leafRecord("A|Eins"), leafRecord("B|Zwei"), leafRecord(QByteArray(), 0x02),
                         contextRecord(1), contextRecord(3, 21, "Neu"), contextRecord(3, 22, "Bearbeiten"),
                         contextRecord(1, 0, QByteArray(), 1, OtherMenuWindow),
                         contextRecord(3, 31, "Kopieren", 1, OtherMenuWindow), showAll});
    QTRY_VERIFY_WITH_TIMEOUT(view->windows().value(MenuWindow) && view->windows().value(OtherMenuWindow)
                                 && view->windows().value(LeafTree),
                             30000);
    auto *lower = qobject_cast<WindowMenu *>(view->windows().value(MenuWindow));
    auto *upper = qobject_cast<WindowMenu *>(view->windows().value(OtherMenuWindow));
    QVERIFY(lower && upper);
    QTRY_COMPARE_WITH_TIMEOUT(lower->entries().size(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(upper->entries().size(), 1, 30000);
    TreeView *tree = view->windows().value(LeafTree)->findChild<TreeView *>();
    QVERIFY(tree);
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible() && tree->treeModel()->rowCount() == 2, 30000);
    QVERIFY(ScreenInput::showActive(view));
    QTest::qWait(200);
    const auto leafAt = [tree](int row) {
        return tree->viewport()->mapToGlobal(tree->visualRect(tree->model()->index(row, 0)).center());
    };
    const auto leavesClicked = [server] {
        int leaves = 0;
        for (const QByteArray &event : server->receivedOf('e', 2))
            leaves += clickedLeaf(event).isEmpty() ? 0 : 1;
        return leaves;
    };
    // The reports of one menu, by element: 0 is a close without a choice.
    const auto reportsOf = [server](quint32 window) {
        QList<qint32> reports;
        for (const QByteArray &event : server->receivedOf('e', 2))
            if (field<quint32>(event, EventRecord::Window) == window && quint8(event.at(EventRecord::Source)) == 4)
                reports.append(field<qint32>(event, EventRecord::Element));
        return reports;
    };

    XTestPointer &pointer = screen.pointer();
    pointer.moveTo(leafAt(0));
    QTRY_COMPARE(QCursor::pos(), leafAt(0));
    QTest::qWait(60);
    pointer.press(3);
    pointer.release(3);
    QTRY_VERIFY_WITH_TIMEOUT(lower->isVisible() && upper->isVisible(), 30000);
    QTest::qWait(200);
    QVERIFY(screen.keep(view, QStringLiteral("stacked_open")));
    server->sendRecords({contextRecord(6)});
    QTRY_VERIFY_WITH_TIMEOUT(!lower->isVisible(), 30000);
    QVERIFY(upper->isVisible());
    QVERIFY(screen.keyboard().tap("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!upper->isVisible(), 30000);
    int before = leavesClicked();
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    screen.click(leafAt(1), 60);
    QVERIFY2(QTest::qWaitFor([&] { return leavesClicked() > before; }, 10000),
             "the click on the second leaf did not reach the server");
    QTRY_COMPARE_WITH_TIMEOUT(reportsOf(MenuWindow), QList<qint32>{0}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(reportsOf(OtherMenuWindow), QList<qint32>{0}, 10000);
    QVERIFY(screen.keep(view, QStringLiteral("stacked_closed"), 200));

    // Both open again; the upper one goes first.
    pointer.moveTo(leafAt(0));
    QTRY_COMPARE(QCursor::pos(), leafAt(0));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    pointer.press(3);
    pointer.release(3);
    QTRY_VERIFY_WITH_TIMEOUT(lower->isVisible() && upper->isVisible(), 30000);
    QTest::qWait(200);
    QVERIFY(screen.keyboard().tap("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!upper->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(reportsOf(OtherMenuWindow), (QList<qint32>{0, 0}), 10000);
    const QPoint entry = lower->mapToGlobal(lower->actionGeometry(lower->entries().at(1)).center());
    screen.click(entry, 60);
    QTRY_COMPARE_WITH_TIMEOUT(reportsOf(MenuWindow), (QList<qint32>{0, 22}), 10000);
    // The server opened the menu again at once; while it stands open, nothing more is reported.
    QTRY_VERIFY_WITH_TIMEOUT(lower->isVisible(), 30000);
    QTest::qWait(900);
    QCOMPARE(reportsOf(MenuWindow), (QList<qint32>{0, 22}));
    QVERIFY(screen.keyboard().tap("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(!lower->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(reportsOf(MenuWindow), (QList<qint32>{0, 22, 0}), 10000);
    QTest::qWait(900);
    QCOMPARE(reportsOf(MenuWindow), (QList<qint32>{0, 22, 0}));
}

KRS_TEST_MAIN_XVFB(TstContextMenuScreen)
#include "tst_contextmenuscreen.moc"
