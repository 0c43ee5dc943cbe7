#include "krstest.h"

#include "modalanswer.h"
#include "screeninput.h"
#include "testserverlogin.h"
#include "testserverprograms.h"
#include "testserversession.h"
#include "x11rootwindow.h"
#include "xvfbdisplay.h"

#include "engine/apptabwindow.h"
#include "engine/networkapp.h"
#include "service/issuemanager.h"
#include "service/network/communicator.h"
#include "service/network/servercommunicatonservice.h"
#include "service/networkappsmanager.h"
#include "view/app/networkappviewdefault.h"
#include "view/windows/interactivedialog.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <cstring>

namespace {

constexpr quint8 FlagCreate = 0x08;
constexpr quint8 FlagProgramTab = 0x10;
constexpr qint32 TabWindow = 5;

NetworkAppViewBase *mainView(NetworkApp *app)
{
    return app->hasView(app->mainViewId()) ? app->targetWindow(app->mainViewId()) : nullptr;
}

QString dialogText(InteractiveDialog *dialog)
{
    return dialog->windowTitle() + QLatin1Char('\n') + dialog->messageText();
}

// The program of the login (number 1, a real view) and, on request, a child program LAGER on a
// second connection whose first window asks for a place in program 1's program tab.
struct Programs
{
    Programs()
    {
        NetworkAppViewDefault::install();
        login.createThrough(&manager);
        const QByteArray session = login.server.login().session;
        manager.setSessionCheck([session](const char *bytes, int size) {
            return size == session.size() && std::memcmp(bytes, session.constData(), size_t(size)) == 0;
        });
    }
    ~Programs() { NetworkApp::setViewFactory(NetworkApp::ViewFactory()); }

    bool startParent()
    {
        if (!login.startProgram())
            return false;
        QObject::connect(&manager, &NetworkAppsManager::needConnection, login.service.get(),
                         &ServerCommunicatonService::generateConnection);
        QObject::connect(login.service.get(), &ServerCommunicatonService::connectionGenerated, &manager,
                         qOverload<Communicator *, int>(&NetworkAppsManager::incommingCommunicator));
        return true;
    }

    void sendProgramTab(quint8 function, bool childrenHandledHere = false)
    {
        QByteArray tab = TestServerPrograms::windowRecord(TabWindow, "Programme", function, FlagProgramTab);
        if (childrenHandledHere)
            tab[63] = 1;
        login.session->sendRecord(tab);
    }

    NetworkApp *startChild()
    {
        login.programs.config().firstWindowFlags = FlagCreate;
        login.programs.config().firstWindowParent = 1;
        login.programs.startProgram(*login.session, "LAGER");
        if (!QTest::qWaitFor([this] { return manager.getNetApplication(2) != nullptr; }, 30000))
            return nullptr;
        NetworkApp *child = manager.getNetApplication(2);
        if (!QTest::qWaitFor([child] { return child->state() == krsGlobals::Visible && mainView(child); }, 30000))
            return nullptr;
        return child;
    }

    TestServerLogin login;
    NetworkAppsManager manager{login.context()};
};

} // namespace

// Programs started by programs find their place in the program tab of their parent: the tab
// window from its record, the child's view as a tab, the children when the tab window goes, and
// a parent without a program tab.
class TstNetworkAppProgramTabs : public QObject
{
    Q_OBJECT

private slots:
    // First, on a display no earlier test has used: there only a request makes the window the
    // active one. After other tests' windows came and went, the hand-offs around the warning over
    // it at times made it active without one.
    void childShownFreeTakesTheKeyboard();
    void childViewBecomesATabOfItsParent();
    void closingTheTabWindowHandlesTheChildren_data();
    void closingTheTabWindowHandlesTheChildren();
    void programTabSentAgainTakesTheWaitingChildren_data();
    void programTabSentAgainTakesTheWaitingChildren();
    void parentWithoutProgramTabWarnsAndShowsTheChildFree();
};

void TstNetworkAppProgramTabs::childViewBecomesATabOfItsParent()
{
    Programs programs;
    QVERIFY(programs.startParent());
    NetworkApp *parent = programs.login.app.get();
    programs.sendProgramTab(1);
    QTRY_COMPARE_WITH_TIMEOUT(parent->appTabWindows().size(), 1, 30000);
    AppTabWindow *tab = parent->appTabWindows().first();
    QCOMPARE(tab->widgetId(), uint(TabWindow));
    QCOMPARE(tab->windowTitle(), QStringLiteral("Programme"));

    NetworkApp *child = programs.startChild();
    QVERIFY(child);
    NetworkAppViewBase *view = mainView(child);
    QVERIFY(view->isEmbedded());
    QCOMPARE(tab->count(), 1);
    QCOMPARE(tab->widget(0), static_cast<QWidget *>(view));
    QVERIFY(!view->isWindow());
    QCOMPARE(parent->childAppIds(), QList<int>{2});
    QCOMPARE(child->issueManager()->waitingIssues(), 0);
    QVERIFY(!child->issueManager()->currentDialog());

    // The child's end unbinds it from its parent.
    QSignalSpy closed(child, &NetworkApp::applicationClosed);
    child->processClosingApplication(false);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
    QVERIFY(parent->childAppIds().isEmpty());
    QCOMPARE(parent->state(), krsGlobals::Visible);
    // The tab of the ended program goes with its view; the program tab stays.
    QTRY_COMPARE(tab->count(), 0);
    QCOMPARE(parent->appTabWindows().size(), 1);
}

void TstNetworkAppProgramTabs::closingTheTabWindowHandlesTheChildren_data()
{
    QTest::addColumn<bool>("childrenHandledHere");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("childCloses");

    QTest::newRow("children close with their parent's tab") << false << 0 << true;
    QTest::newRow("asked: all end") << true << 67 << true;
    QTest::newRow("asked: open outside") << true << 68 << false;
}

void TstNetworkAppProgramTabs::closingTheTabWindowHandlesTheChildren()
{
    QFETCH(bool, childrenHandledHere);
    QFETCH(int, answer);
    QFETCH(bool, childCloses);

    Programs programs;
    QVERIFY(programs.startParent());
    NetworkApp *parent = programs.login.app.get();
    programs.sendProgramTab(1, childrenHandledHere);
    QTRY_COMPARE_WITH_TIMEOUT(parent->appTabWindows().size(), 1, 30000);
    QPointer<AppTabWindow> tab = parent->appTabWindows().first();
    NetworkApp *child = programs.startChild();
    QVERIFY(child);
    QPointer<NetworkAppViewBase> view = mainView(child);
    QCOMPARE(tab->count(), 1);
    QSignalSpy closed(child, &NetworkApp::applicationClosed);

    std::unique_ptr<ModalAnswer> answered(answer != 0 ? new ModalAnswer(answer) : nullptr);
    // The server takes the program tab away.
    QByteArray remove = TestServerPrograms::windowRecord(TabWindow, "Programme", 2, FlagProgramTab);
    programs.login.session->sendRecord(remove);
    QTRY_VERIFY_WITH_TIMEOUT(tab.isNull(), 30000);
    // The view went back to its program, out of the tab window.
    QVERIFY(view);
    QVERIFY(!view->isEmbedded());
    QVERIFY(parent->appTabWindows().isEmpty());
    QVERIFY(parent->multiPurposeTimer()->isActive());

    if (childCloses) {
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 30000);
        QVERIFY(view->isWindow());
        QVERIFY(view->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(child->state(), krsGlobals::Visible);
        QCOMPARE(closed.count(), 0);
    }
    QTRY_VERIFY(!parent->multiPurposeTimer()->isActive());
    QCOMPARE(answered ? answered->asked() : 0, answer != 0 ? 1 : 0);
    QVERIFY(parent->childAppIds().isEmpty());
    QCOMPARE(parent->state(), krsGlobals::Visible);
    if (!childCloses) {
        QSignalSpy childClosed(child, &NetworkApp::applicationClosed);
        child->processClosingApplication(false);
        QTRY_COMPARE_WITH_TIMEOUT(childClosed.count(), 1, 30000);
    }
}

void TstNetworkAppProgramTabs::programTabSentAgainTakesTheWaitingChildren_data()
{
    QTest::addColumn<quint8>("function");
    QTest::newRow("new window") << quint8(1);
    QTest::newRow("window replaced") << quint8(6);
}

// The server takes the program tab away and sends one again before the parent has decided about
// its children: they go into the new tab, nobody is asked and nothing ends.
void TstNetworkAppProgramTabs::programTabSentAgainTakesTheWaitingChildren()
{
    QFETCH(quint8, function);

    Programs programs;
    QVERIFY(programs.startParent());
    NetworkApp *parent = programs.login.app.get();
    programs.sendProgramTab(1, true);
    QTRY_COMPARE_WITH_TIMEOUT(parent->appTabWindows().size(), 1, 30000);
    QPointer<AppTabWindow> firstTab = parent->appTabWindows().first();
    NetworkApp *child = programs.startChild();
    QVERIFY(child);
    QPointer<NetworkAppViewBase> view = mainView(child);
    QSignalSpy closed(child, &NetworkApp::applicationClosed);

    QByteArray remove = TestServerPrograms::windowRecord(TabWindow, "Programme", 2, FlagProgramTab);
    programs.login.session->sendRecord(remove);
    QTRY_VERIFY_WITH_TIMEOUT(firstTab.isNull(), 30000);
    QVERIFY(parent->multiPurposeTimer()->isActive());
    // A long decision time keeps the question from coming before the tab is back, however slow
    // the machine.
    parent->multiPurposeTimer()->setInterval(600000);
    QCOMPARE(parent->childAppIds(), QList<int>{2});

    programs.sendProgramTab(function, true);
    QTRY_COMPARE_WITH_TIMEOUT(parent->appTabWindows().size(), 1, 30000);
    AppTabWindow *tab = parent->appTabWindows().first();
    QTRY_COMPARE_WITH_TIMEOUT(tab->count(), 1, 30000);
    QVERIFY(view);
    QCOMPARE(tab->widget(0), static_cast<QWidget *>(view.data()));
    QVERIFY(view->isEmbedded());
    QVERIFY(!parent->multiPurposeTimer()->isActive());
    QCOMPARE(parent->childAppIds(), QList<int>{2});
    QCOMPARE(child->state(), krsGlobals::Visible);
    QVERIFY(!parent->issueManager()->currentDialog());
    QCOMPARE(closed.count(), 0);

    // Still bound to its parent: its end unbinds it.
    child->processClosingApplication(false);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
    QVERIFY(parent->childAppIds().isEmpty());
    QTRY_COMPARE(tab->count(), 0);
}

void TstNetworkAppProgramTabs::parentWithoutProgramTabWarnsAndShowsTheChildFree()
{
    Programs programs;
    QVERIFY(programs.startParent());
    NetworkApp *parent = programs.login.app.get();
    NetworkApp *child = programs.startChild();
    QVERIFY(child);
    NetworkAppViewBase *view = mainView(child);
    QVERIFY(!view->isEmbedded());
    QVERIFY(view->isWindow());
    QTRY_VERIFY(view->isVisible());
    QVERIFY(parent->childAppIds().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(child->issueManager()->currentDialog(), 30000);
    const QString warning = dialogText(child->issueManager()->currentDialog());
    QVERIFY2(warning.contains(programs.login.context()->trl(117).trimmed()), qPrintable(warning));
    QVERIFY2(warning.contains(QStringLiteral("(1) = LAGER (Id 2)")), qPrintable(warning));
    QVERIFY2(warning.contains(QStringLiteral("(2) = DATEI (Id 1)")), qPrintable(warning));

    QSignalSpy closed(child, &NetworkApp::applicationClosed);
    child->issueManager()->closeAllIssues();
    child->processClosingApplication(false);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
}

// A child program that its parent has no program tab for appears as a free window that becomes
// the active one and takes the keyboard, as a person expects of a window that just opened; the
// warning about the missing tab may come over it afterwards. Only a real X server with a window
// manager tells: without one, X gives a mapped window the keyboard whether asked or not, and the
// window manager gives it to a new window of the program that has the keyboard. The person works
// in another program meanwhile.
void TstNetworkAppProgramTabs::childShownFreeTakesTheKeyboard()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Keyboard);
    KRS_SKIP_WITHOUT_WINDOW_MANAGER();
    Programs programs;
    QVERIFY(programs.startParent());
    // Another program's window has the keyboard, so none of the client's windows has it.
    X11RootWindow root;
    QString reason;
    QVERIFY2(root.open(&reason), qPrintable(reason));
    const unsigned long other = root.showWindow(700, 400, 300, 200);
    QVERIFY(other);
    QVERIFY(root.waitFor([&] { return root.ids("_NET_CLIENT_LIST", "WINDOW").contains(other); },
                         KrsTest::stretchedWait(30000)));
    root.requestActivation(other);
    QVERIFY(root.waitFor([&] { return root.ids("_NET_ACTIVE_WINDOW", "WINDOW") == QList<unsigned long>{other}; },
                         KrsTest::stretchedWait(30000)));
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), 30000);
    // Each window that became the active one, and each that took the keyboard focus, in turn. A
    // window is taken by its widget as it stands when it becomes active: a native window made anew
    // for the same widget later is still that widget's.
    QList<QPointer<QWidget>> activated;
    QStringList activatedTitles;
    QList<QPointer<QWidget>> focused;
    QObject watching;
    connect(qApp, &QGuiApplication::focusWindowChanged, &watching, [&](QWindow *window) {
        QWidget *widget = window ? QWidget::find(window->winId()) : nullptr;
        activated.append(widget);
        activatedTitles.append(window ? window->title() : QStringLiteral("(none)"));
    });
    connect(qApp, &QApplication::focusChanged, &watching,
            [&focused](QWidget *, QWidget *now) { focused.append(now ? now->window() : nullptr); });
    NetworkApp *child = programs.startChild();
    QVERIFY(child);
    NetworkAppViewBase *view = mainView(child);
    QVERIFY(view->isWindow());
    // Waited for without Qt Test's second look at a failed wait, twice as long, which would take
    // a failing test past its limit.
    const auto titles = [&activatedTitles] {
        return QStringLiteral("active in turn: ") + activatedTitles.join(QStringLiteral(", "));
    };
    QVERIFY2(QTest::qWaitFor([&] { return activated.contains(view); }, KrsTest::stretchedWait(30000)),
             qPrintable(titles()));
    QVERIFY2(QTest::qWaitFor([&] { return focused.contains(view); }, KrsTest::stretchedWait(30000)),
             qPrintable(titles()));

    QSignalSpy closed(child, &NetworkApp::applicationClosed);
    child->issueManager()->closeAllIssues();
    child->processClosingApplication(false);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
}

KRS_TEST_MAIN_XVFB_WM(TstNetworkAppProgramTabs)
#include "tst_networkappprogramtabs.moc"
