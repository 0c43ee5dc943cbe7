// The client started as a person starts it, on a real X server: the message of the whole client
// that reports the update before this start stands over the main window, which is dimmed while
// the message stands and clear again once it is closed. Screenshots are kept.
#include "krstest.h"

#include "screenshots.h"
#include "xvfbdisplay.h"

#include "controller/appcontroller.h"
#include "controller/startarguments.h"
#include "service/issuemanager.h"
#include "view/app/mainappwindow.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/smartwindowstack.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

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
