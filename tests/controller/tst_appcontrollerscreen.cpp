// The client started as a person starts it, on a real X server: the message of the whole client
// that reports the update before this start stands over the main window, which is dimmed while
// the message stands and clear again once it is closed. Screenshots are kept.
#include "krstest.h"

#include "screeninput.h"
#include "screenshots.h"
#include "testserver.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "controller/appcontroller.h"
#include "controller/startarguments.h"
#include "engine/networkapp.h"
#include "model/networkappmeta.h"
#include "service/networkappsmanager.h"
#include "utilitys/host.h"
#include "service/issuemanager.h"
#include "view/app/mainappwindow.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/smartwindowstack.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>

namespace {

// What the screen shows at a point of the main window (the window's own picture offscreen).
QColor shownAt(MainAppWindow *window, const QPoint &local)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->screen()) {
        const QPoint global = window->mapToGlobal(local);
        return window->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
    }
    return window->grab().toImage().pixelColor(local);
}

// The veil's grey (100, 100, 100) at alpha 100 over a colour.
QColor veiled(const QColor &below)
{
    const auto mix = [](int c) { return (100 * 100 + c * (255 - 100) + 127) / 255; };
    return QColor(mix(below.red()), mix(below.green()), mix(below.blue()));
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

} // namespace

class TstAppControllerScreen : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowIsDimmedWhileAMessageStands();
    void unansweredStartIsToldUntilConfirmed();
};

void TstAppControllerScreen::mainWindowIsDimmedWhileAMessageStands()
{
    AppController *controller = AppController::getInstance();
    MainAppWindow *window = controller->mainWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    InteractiveDialog *message = window->issueManager()->currentDialog();
    QVERIFY(message);
    QTRY_VERIFY(message->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(message));
    QCOMPARE(controller->windowStack()->topWindow(), static_cast<QWidget *>(message));

    auto *veil = window->findChild<OverlayWidget *>(QStringLiteral("Overlay SmartWindowStack"));
    QVERIFY2(veil, "the main window has no veil of its own");
    QVERIFY(veil->isVisible());
    QVERIFY(veil->isVeilShown());
    QCOMPARE(veil->geometry(), window->rect());

    // A corner of the main window that the message leaves free.
    QPoint free;
    for (const QPoint &corner : {QPoint(4, window->height() - 5), QPoint(window->width() - 5, window->height() - 5),
                                 QPoint(4, 4), QPoint(window->width() - 5, 4)}) {
        if (!message->frameGeometry().contains(window->mapToGlobal(corner))) {
            free = corner;
            break;
        }
    }
    QVERIFY(!free.isNull());
    QTest::qWait(200);
    const QColor dimmed = shownAt(window, free);
    QVERIFY(Screenshots::keep(window, QStringLiteral("appcontroller_mainwindow_dimmed_under_message")));

    message->hideAndNotify();
    QTRY_COMPARE(controller->windowStack()->topWindow(), static_cast<QWidget *>(window));
    QTRY_VERIFY(!veil->isVisible());
    QVERIFY(!veil->isVeilShown());
    QTest::qWait(200);
    const QColor clear = shownAt(window, free);
    QVERIFY(Screenshots::keep(window, QStringLiteral("appcontroller_mainwindow_clear_after_message")));
    QVERIFY2(near(dimmed, veiled(clear)),
             qPrintable(QStringLiteral("shown %1 under the message, %2 after it").arg(dimmed.name(), clear.name())));
}

// The server takes the login but never answers the program start: the time-out's message stands
// after the program has ended, and the client, started for that one program, ends only once the
// person has confirmed it with Return.
void TstAppControllerScreen::unansweredStartIsToldUntilConfirmed()
{
    ScreenInput screen(QStringLiteral("appcontroller_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Keyboard);
    AppController *controller = AppController::getInstance();
    QTRY_VERIFY(controller->isLoggedIn());
    QPointer<MainAppWindow> window = controller->mainWindow();
    QVERIFY(window);
    TestServer server;
    QVERIFY(server.listen());
    NetworkAppsManager *manager = controller->appsManager();
    QSignalSpy added(manager, &NetworkAppsManager::notifyApplicationAdded);
    Host host(QStringLiteral("localhost"), server.port(), 10000, QStringLiteral("127.0.0.1"));
    host.setProgram(QStringLiteral("PROG1"), QString());
    controller->login(host, QStringLiteral("tester"), QStringLiteral("geheim"), QStringLiteral("TESTDOM"));
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 20000);
    const auto meta = added.first().first().value<QSharedPointer<NetworkAppMeta>>();
    NetworkApp *program = manager->getNetApplication(meta->appId);
    QVERIFY(program);
    QTRY_VERIFY_WITH_TIMEOUT(server.lastSession() && !server.lastSession()->receivedOf('c', 1).isEmpty(), 20000);
    // The server stays silent; the test waits one second of it instead of ten.
    program->appStartTimer()->setInterval(1000);

    QPointer<InteractiveDialog> message;
    QTRY_VERIFY_WITH_TIMEOUT((message = window->issueManager()->currentDialog()) && message->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->applicationIds().isEmpty(), 30000);
    QCoreApplication::processEvents();
    QVERIFY2(message && message->isVisible(), "the message went with the program");
    QVERIFY(controller->mainWindow());
    QVERIFY(QTest::qWaitForWindowExposed(message));
    QVERIFY(Screenshots::keep(message, QStringLiteral("appcontroller_start_timed_out")));

    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == message, 30000);
    QVERIFY(screen.keyboard().tap("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->mainWindow(), 30000);
}

static int runAppControllerScreenTest(int argc, char *argv[])
{
    const auto home = KrsTest::isolateHome();
    XvfbDisplay xvfb;
    if (!xvfb.start())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // -nb: no host discovery from the login page, whose datagrams would leave this machine.
    const StartArguments arguments(QStringList{QStringLiteral("krs"), QStringLiteral("-updatestate=2"),
                                               QStringLiteral("-err=Disk full"), QStringLiteral("-nb")});
    AppController::create(argc, argv, &arguments);
    int result = 0;
    {
        TstAppControllerScreen test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    AppController::destroyInstance();
    return result;
}
KRS_TEST_RUN(runAppControllerScreenTest);

#include "tst_appcontrollerscreen.moc"
