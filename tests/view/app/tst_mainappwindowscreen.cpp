// The main window on a real X server, as a person sees and uses it: the running programs of the
// test server in the overview, closed by a click on their line's button, the question asked
// before the window ends them all, and the window's edges dragged.
#include "krstest.h"
#include "contextfixture.h"

#include "mainwindowedgedrags.h"
#include "screeninput.h"
#include "screenshots.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "model/networkappmeta.h"
#include "service/logger.h"
#include "service/network/communicator.h"
#include "service/network/servercommunicatonservice.h"
#include "service/networkappsmanager.h"
#include "view/app/helpdialog.h"
#include "view/app/mainappwindow.h"
#include "view/app/networkappmetaview.h"
#include "view/app/networkappsoverview.h"
#include "view/elements/gknopf.h"
#include "view/elements/styledbutton.h"
#include "view/lists/menu.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/smartwindowstack.h"

#include <QFile>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>


#include <cstring>

namespace {

void keepScreenshot(QWidget *window, const QString &name)
{
    QVERIFY(Screenshots::keep(window, QStringLiteral("mainappwindow_") + name));
    QVERIFY(Screenshots::keepWidget(window, QStringLiteral("mainappwindow_") + name + QStringLiteral("_widget")));
}

// A click of the X server's own pointer in the middle of the widget.
void click(ScreenInput &screen, QWidget *widget, QPoint at = QPoint(-1, -1))
{
    screen.clickAt(widget, at.x() < 0 ? widget->rect().center() : at, 50, 0);
}

} // namespace

class TstMainAppWindowScreen : public QObject
{
    Q_OBJECT

private slots:
    void overviewShowsTheRunningPrograms();
    void helpWindowShowsAboutAndLog();
    void draggedEdgeFollowsThePointer_data();
    void draggedEdgeFollowsThePointer();
};

void TstMainAppWindowScreen::overviewShowsTheRunningPrograms()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    XTestPointer &pointer = screen.pointer();

    TestServerLogin login;
    // The client's own design, as at a first start.
    login.context()->loadModels();
    NetworkAppsManager manager(login.context());
    SmartWindowStack stack;
    MainAppWindow window(login.context(), &stack);
    stack.pushWindow(&window);
    NetworkAppsOverView *overview = window.appsOverView();
    connect(&manager, &NetworkAppsManager::notifyApplicationAdded, overview, &NetworkAppsOverView::processAddNetworkApp);
    connect(&manager, &NetworkAppsManager::notifyApplicationRemoved, overview,
            &NetworkAppsOverView::processRemoveNetworkApp);
    connect(overview, &NetworkAppsOverView::notifyCloseNetworkApp, &manager,
            &NetworkAppsManager::processInitiateClosingApp);
    login.createThrough(&manager);
    const QByteArray session = login.server.login().session;
    manager.setSessionCheck([session](const char *bytes, int size) {
        return size == session.size() && std::memcmp(bytes, session.constData(), size_t(size)) == 0;
    });
    QVERIFY(login.startProgram());
    connect(&manager, &NetworkAppsManager::needConnection, login.service.get(),
            &ServerCommunicatonService::generateConnection);
    connect(login.service.get(), &ServerCommunicatonService::connectionGenerated, &manager,
            qOverload<Communicator *, int>(&NetworkAppsManager::incommingCommunicator));
    login.programs.startProgram(*login.session, "LAGER");
    QTRY_VERIFY_WITH_TIMEOUT(manager.getNetApplication(2)
                                 && manager.getNetApplication(2)->state() == krsGlobals::Visible,
                             30000);

    window.processLogin();
    window.setGeometry(100, 100, 560, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.currentPage(), int(MainAppWindow::ApplicationsPage));
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window.header()->isVisible());
    QVERIFY(window.overviewArea()->isAncestorOf(overview));
    QTRY_COMPARE(overview->lineCount(), 2);
    NetworkAppMetaView *first = overview->line(1);
    NetworkAppMetaView *second = overview->line(2);
    QVERIFY(first && second);
    QCOMPARE(second->nameText(), QStringLiteral("LAGER"));
    QTRY_COMPARE(second->stateText(), login.context()->appStateText(krsGlobals::Visible));
    QVERIFY(first->isVisible() && second->isVisible());
    QVERIFY(first->y() < second->y());
    QVERIFY(second->isWindowMenuEnabled());
    QTest::qWait(200);
    keepScreenshot(&window, QStringLiteral("overview_two_programs"));

    // The person closes the second program with its line's close button.
    QSignalSpy closing(overview, &NetworkAppsOverView::notifyCloseNetworkApp);
    click(screen, second->closeButton());
    QTRY_COMPARE(closing.count(), 1);
    QCOMPARE(closing.first().at(0).toInt(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(overview->lineCount(), 1, 30000);
    QVERIFY(overview->line(1));
    QTest::qWait(200);
    keepScreenshot(&window, QStringLiteral("overview_one_program"));

    // Closing the window with programs running asks first; the person cancels.
    QSignalSpy ending(&window, &MainAppWindow::closeApplication);
    bool asked = false;
    QTimer watcher;
    watcher.setInterval(50);
    connect(&watcher, &QTimer::timeout, &window, [&] {
        auto *question = qobject_cast<InteractiveDialog *>(stack.topWindow());
        if (asked || !question || !question->isVisible())
            return;
        asked = true;
        watcher.stop();
        QVERIFY(QTest::qWaitForWindowExposed(question));
        QTest::qWait(200);
        keepScreenshot(question, QStringLiteral("close_question"));
        GKnopf *cancel = question->buttons().value(1);
        QVERIFY(cancel);
        click(screen, question->elementHost(cancel), cancel->pixelRect().center());
    });
    watcher.start();
    InteractiveWindowHeader *header = window.header();
    const QRect closeButton = header->elementRect(InteractiveWindowHeader::CloseIndex);
    QVERIFY(closeButton.isValid());
    screen.click(header->mapToGlobal(closeButton.center()), 50);
    QTRY_VERIFY_WITH_TIMEOUT(asked, 30000);
    QTRY_COMPARE(stack.topWindow(), static_cast<QWidget *>(&window));
    QCOMPARE(ending.count(), 0);
    QVERIFY(window.isVisible());

    // The person narrows the window by its left edge, which follows the pointer, lets go, takes
    // the edge again and pulls on past the minimum width: the window keeps that width and goes
    // along with the edge.
    const QRect before = window.geometry();
    const QPoint edge = window.mapToGlobal(QPoint(1, window.height() / 2));
    QVERIFY(!window.clientRect().contains(QPoint(1, window.height() / 2)));
    pointer.moveTo(edge);
    QTRY_COMPARE(window.cursor().shape(), Qt::SizeHorCursor);
    pointer.press();
    for (int step = 1; step <= 8; ++step) {
        pointer.moveTo(edge + QPoint(step * 5, 0));
        QTest::qWait(20);
    }
    QTRY_COMPARE(window.width(), before.width() - 40);
    QCOMPARE(window.x(), edge.x() + 40);
    pointer.release();
    QTest::qWait(300);
    const QPoint again = window.mapToGlobal(QPoint(1, window.height() / 2));
    pointer.moveTo(again + QPoint(0, 5));
    QTest::qWait(100);
    pointer.moveTo(again);
    QTRY_COMPARE(window.cursor().shape(), Qt::SizeHorCursor);
    QTest::qWait(100);
    pointer.press();
    QTRY_COMPARE(window.resizeMode(), int(MainAppWindow::HorizontalEdge));
    const int needed = (before.width() - window.minimumWidth()) / 5 + 10;
    for (int step = 9; step <= needed; ++step) {
        pointer.moveTo(edge + QPoint(step * 5, 0));
        QTest::qWait(10);
    }
    pointer.release();
    // The width is the least from an early step on; only the edge tells that the last step came.
    QTRY_COMPARE(window.x(), edge.x() + needed * 5);
    QCOMPARE(window.width(), window.minimumWidth());
    // The new geometry is kept for the next start.
    QTRY_VERIFY(!window.geometryTimer()->isActive());
    QSettings *settings = login.context()->getSettings();
    QVERIFY(window.restoreGeometry(settings->value(QStringLiteral("GENERALS/MainAppWindowGeometry")).toByteArray()));
    QCOMPARE(window.width(), window.minimumWidth());
    stack.removeWindow(&window, false);
}

// The window menu's "about" opens the help window over the main window; the person looks at the
// about tab, clicks the log tab and closes the window with Esc.
void TstMainAppWindowScreen::helpWindowShowsAboutAndLog()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);

    QTemporaryDir base;
    QVERIFY(base.isValid());
    ContextFixture fixture([&base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base.path());
        settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
    });
    GlobalContext *context = fixture.context();
    context->loadModels();
    const QString logPath = context->getLogger()->logFilePath();
    QVERIFY(!logPath.isEmpty());
    {
        QFile logFile(logPath);
        QVERIFY(logFile.open(QIODevice::Append));
        logFile.write("I 15.12 10:00:00: A line the log tab shows.\n");
    }
    SmartWindowStack stack;
    MainAppWindow window(context, &stack);
    stack.pushWindow(&window);
    window.setGeometry(100, 100, 560, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bool seen = false;
    QTimer watcher;
    watcher.setInterval(50);
    connect(&watcher, &QTimer::timeout, &window, [&] {
        HelpDialog *help = window.findChild<HelpDialog *>();
        if (seen || !help || !help->isVisible())
            return;
        seen = true;
        watcher.stop();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        auto *tabs = help->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        QCOMPARE(tabs->currentIndex(), 0);
        QTest::qWait(200);
        keepScreenshot(help, QStringLiteral("help_about"));

        QTabBar *bar = tabs->tabBar();
        click(screen, bar, bar->tabRect(1).center());
        QTRY_COMPARE(tabs->currentIndex(), 1);
        auto *log = help->findChild<QPlainTextEdit *>(QStringLiteral("logTextEdit"));
        QVERIFY(log);
        QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("A line the log tab shows.")));
        QTest::qWait(200);
        keepScreenshot(help, QStringLiteral("help_log"));
        QTest::keyClick(help, Qt::Key_Escape);
    });
    watcher.start();
    window.aboutAction()->trigger();
    QVERIFY(seen);
    QVERIFY(!window.findChild<HelpDialog *>());
    stack.removeWindow(&window, false);
}

void TstMainAppWindowScreen::draggedEdgeFollowsThePointer_data()
{
    MainWindowEdgeDrags::addRows();
}

// Without a window manager, the window alone places itself as the edge is dragged.
void TstMainAppWindowScreen::draggedEdgeFollowsThePointer()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    MainWindowEdgeDrags::dragRow(screen, QStringLiteral("mainappwindow_dragged_"));
}

KRS_TEST_MAIN_XVFB(TstMainAppWindowScreen)
#include "tst_mainappwindowscreen.moc"
