// A private X server for tests of what a person sees: Xvfb on a display number it picks itself,
// listening on no TCP port, ended with the object. Started before the application object so that
// the test runs on real X windows (QT_QPA_PLATFORM=xcb, without OpenGL); without Xvfb the test stays
// offscreen. On request a window manager (openbox) runs on it, as on a person's desktop: it frames
// and places the windows, raises and focuses a window that is clicked, and gives a new window the
// keyboard unless the window asks not to take it, as a desktop's window manager does; or, for a
// test of the client's own activation, only when it is asked to or clicked, so that a window
// nobody activates stays inactive. On the bare X server nothing hands a new window the keyboard.
#pragma once

#include <QString>

#include <sys/types.h>

#include <memory>

class QTemporaryDir;

class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Starts Xvfb and points DISPLAY and QT_QPA_PLATFORM at it; false when it cannot run.
    bool start();
    bool isRunning() const { return m_pid > 0; }
    QString display() const { return m_display; }

    enum class NewWindows {
        TakeTheKeyboard, // unless they ask not to (a desktop's rule, the window manager's own)
        WaitToBeActivated,
    };

    // Starts the window manager on the running display and returns once it manages the screen
    // (it has announced itself on the root window); false when it cannot run. It ends before the
    // display does.
    bool startWindowManager(NewWindows newWindows = NewWindows::TakeTheKeyboard);
    // Whether a window manager of a display of this process manages its screen.
    static bool windowManaged();

    // How a widget test's process sets its X server up, before its application object.
    enum class Setup {
        Bare,            // Xvfb alone
        ActivationTests, // and the window manager that activates no new window, where it runs
        ByEnvironment,   // bare, or with the desktop's window manager where KRS_TEST_WINDOW_MANAGER is set
    };
    // Starts what setup asks for, offscreen without Xvfb; false when the run is to end as skipped:
    // the environment asks for the window manager and it cannot run.
    bool startFor(Setup setup);

private:
    void stopWindowManager();

    pid_t m_pid = -1;
    QString m_display;
    pid_t m_managerPid = -1;
    std::unique_ptr<QTemporaryDir> m_managerConfig;
};

// A widget test on its own X server set up as asked (XvfbDisplay::Setup), else offscreen.
#define KRS_TEST_MAIN_XVFB_SETUP(TestObject, setup)                                                \
    static int run##TestObject(int argc, char *argv[])                                             \
    {                                                                                              \
        const auto home = KrsTest::isolateHome();                                                  \
        XvfbDisplay xvfb;                                                                          \
        if (!xvfb.startFor(setup))                                                                 \
            return 77;                                                                             \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    KRS_TEST_RUN(run##TestObject);

// A widget test on its own X server when Xvfb is there, else offscreen.
#define KRS_TEST_MAIN_XVFB(TestObject) KRS_TEST_MAIN_XVFB_SETUP(TestObject, XvfbDisplay::Setup::Bare)

// A widget test on its own X server with a window manager that activates no new window when both
// are there (else as KRS_TEST_MAIN_XVFB: on the bare X server, or offscreen); a test function that
// needs the window manager skips without it (KRS_SKIP_WITHOUT_WINDOW_MANAGER).
#define KRS_TEST_MAIN_XVFB_WM(TestObject) KRS_TEST_MAIN_XVFB_SETUP(TestObject, XvfbDisplay::Setup::ActivationTests)

// A widget test that CTest runs twice on its own X server: as tst_<name> on the bare server, and as
// tst_<name>_wm (KRS_TEST_WINDOW_MANAGER set) under the window manager that gives new windows the
// keyboard. Without Xvfb it runs offscreen; the second run ends as skipped (77) where Xvfb or the
// window manager cannot run.
#define KRS_TEST_MAIN_XVFB_BOTH(TestObject) KRS_TEST_MAIN_XVFB_SETUP(TestObject, XvfbDisplay::Setup::ByEnvironment)

// Skips the running test function unless a window manager manages the test's X server.
#define KRS_SKIP_WITHOUT_WINDOW_MANAGER()                                                          \
    do {                                                                                           \
        if (!XvfbDisplay::windowManaged())                                                         \
            QSKIP("no window manager on the test's X server");                                     \
    } while (false)
