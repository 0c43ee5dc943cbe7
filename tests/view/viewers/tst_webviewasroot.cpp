// The web view of a program run by root: the engine's sandbox refuses root and the engine then
// ends the whole process, session and unsaved texts with it. The window says why instead, and
// the program goes on answering the person. The screen test runs only as root, with the
// engine's sandbox variable taken away; screenshots beside the test program.
#include "krstest.h"

#include "builtfiles.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/viewers/webmodule.h"
#include "view/viewers/webviewwidget.h"

#include <QApplication>
#include <QLabel>

#include <memory>

#include <unistd.h>

namespace {

constexpr int WebBlock = 1048;
constexpr quint32 WebWindow = 70;

QByteArray webView(quint32 evnr, const QByteArray &url)
{
    QByteArray record = TestRecords::record('f', 6, 4128);
    record[8] = 1;
    record[9] = 1;
    TestRecords::setTextField(record, 24, 1024, url);
    const QByteArray window = TestRecords::window(evnr, 10, 0x03, 0x04, "Web", {});
    record.replace(WebBlock, 3080, window.mid(48, 3080));
    record[WebBlock + 5] = 1;
    TestRecords::setField<double>(record, WebBlock + 40, 150.0);
    TestRecords::setField<double>(record, WebBlock + 48, 110.0);
    return record;
}

} // namespace

class TstWebViewAsRoot : public QObject
{
    Q_OBJECT

private slots:
    void startRefusal_data();
    void startRefusal();
    void rootSeesWhyAndTheProgramGoesOn();
};

void TstWebViewAsRoot::startRefusal_data()
{
    QTest::addColumn<unsigned>("user");
    QTest::addColumn<bool>("sandboxVariable");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("refused");

    const QStringList plain{QStringLiteral("krs"), QStringLiteral("-r=127.0.0.1:4711")};
    QTest::newRow("user") << 1000u << false << QByteArray() << plain << false;
    QTest::newRow("root") << 0u << false << QByteArray() << plain << true;
    QTest::newRow("root, variable set") << 0u << true << QByteArray() << plain << false;
    QTest::newRow("root, flag") << 0u << false << QByteArray("--disable-gpu --no-sandbox") << plain << false;
    QTest::newRow("root, flag in the program's arguments")
        << 0u << false << QByteArray() << (plain + QStringList{QStringLiteral("--no-sandbox")}) << false;
    QTest::newRow("root, other flags") << 0u << false << QByteArray("--no-sandboxes --disable-gpu") << plain << true;
    QTest::newRow("root, the flag as a value") << 0u << false << QByteArray()
                                               << (plain + QStringList{QStringLiteral("-b=--no-sandbox")}) << true;
}

void TstWebViewAsRoot::startRefusal()
{
    QFETCH(unsigned, user);
    QFETCH(bool, sandboxVariable);
    QFETCH(QByteArray, flags);
    QFETCH(QStringList, arguments);
    QFETCH(bool, refused);
    const QString reason = WebModule::startRefusal(user, sandboxVariable, flags, arguments);
    QCOMPARE(!reason.isEmpty(), refused);
    if (refused)
        QVERIFY2(reason.contains(QLatin1String("root")) && reason.contains(QLatin1String("QTWEBENGINE_DISABLE_SANDBOX")),
                 qPrintable(reason));
}

// The server opens a web view; the person reads why it stays empty and zooms it, which the
// server hears.
void TstWebViewAsRoot::rootSeesWhyAndTheProgramGoesOn()
{
    if (geteuid() != 0)
        QSKIP("the engine refuses only a process of root");
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
    ScreenInput screen(QStringLiteral("webview_root_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    WebModule::setPath(BuiltFiles::webModule());

    qRegisterMetaType<bcallTyp>();
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    NetworkAppViewDefault *view = login.view();
    QVERIFY(view);
    login.server.setHandler('e', 2, TestServer::Handler());
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    login.session->sendRecords({webView(WebWindow, "http://127.0.0.1:9/"), showAll});

    WebViewWidget *web = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((web = view->windows().value(WebWindow)
                                        ? view->windows().value(WebWindow)->findChild<WebViewWidget *>()
                                        : nullptr)
                                 && web->isVisible() && !web->engineError().isEmpty(),
                             30000);
    QVERIFY(!web->surface());
    auto *message = web->findChild<QLabel *>();
    QVERIFY(message && message->isVisible());
    QVERIFY2(message->text().contains(QLatin1String("root")), qPrintable(message->text()));
    // The reason is read whole: its lines fit the window once its layout has settled.
    QTRY_VERIFY(message->heightForWidth(message->width()) <= message->height());
    QVERIFY(QTest::qWaitForWindowExposed(web->window()));
    QVERIFY(screen.keep(web->window(), QStringLiteral("message"), 300));

    // One notch away from the person with Ctrl held: the window still answers and the server
    // hears it.
    const double zoom = web->zoom();
    const int events = login.session->receivedOf('e', 2).size();
    screen.pointer().moveTo(web->mapToGlobal(web->rect().center()));
    QTest::qWait(100);
    QVERIFY(screen.keyboard().hold("Control_L", true));
    QTest::qWait(50);
    screen.pointer().press(4);
    screen.pointer().release(4);
    QTest::qWait(50);
    QVERIFY(screen.keyboard().hold("Control_L", false));
    // Other events of the window (its activation on a loaded machine) may come first: the zoom's
    // is the one of kind 11.
    const auto zoomEvent = [&login, events] {
        const QList<QByteArray> received = login.session->receivedOf('e', 2);
        for (int i = events; i < received.size(); ++i) {
            if (received.at(i).size() > 18 && quint8(received.at(i).at(18)) == 11)
                return received.at(i);
        }
        return QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!zoomEvent().isEmpty(), 10000);
    const QByteArray event = zoomEvent();
    QCOMPARE(TestRecords::field<qint32>(event, 8), qint32(WebWindow));
    QCOMPARE(TestRecords::field<double>(event, 56), zoom + 0.125);
}

// Its own main: the engine's sandbox variable must not come from the environment the test
// runs in, and the engine wants the OpenGL contexts shared before the application exists.
static int runWebViewAsRoot(int argc, char *argv[])
{
    const auto home = KrsTest::isolateHome();
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    XvfbDisplay xvfb;
    if (!xvfb.start())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstWebViewAsRoot tc;
    return QTest::qExec(&tc, argc, argv);
}
KRS_TEST_RUN(runWebViewAsRoot);

#include "tst_webviewasroot.moc"
