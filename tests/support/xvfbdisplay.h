// A private X server for tests of what a person sees: Xvfb on a display number it picks itself,
// listening on no TCP port, ended with the object. Started before the application object so that
// the test runs on real X windows (QT_QPA_PLATFORM=xcb, without OpenGL); without Xvfb the test stays
// offscreen. On request a window manager (openbox) runs on it, as on a person's desktop: it frames
// and places the windows and gives the keyboard to a window only when it is asked to or clicked,
// so that a window nobody activates stays inactive. Without one, X gives a mapped window the
// keyboard anyway.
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

    // Starts the window manager on the running display and returns once it manages the screen
    // (it has announced itself on the root window); false when it cannot run. It ends before the
    // display does.
    bool startWindowManager();
    // Whether a window manager of a display of this process manages its screen.
    static bool windowManaged();

private:
    void stopWindowManager();

    pid_t m_pid = -1;
    QString m_display;
    pid_t m_managerPid = -1;
    std::unique_ptr<QTemporaryDir> m_managerConfig;
};

// A widget test on its own X server when Xvfb is there, else offscreen.
#define KRS_TEST_MAIN_XVFB(TestObject)                                                             \
    static int run##TestObject(int argc, char *argv[])                                             \
    {                                                                                              \
        const auto home = KrsTest::isolateHome();                                                  \
        XvfbDisplay xvfb;                                                                          \
        if (!xvfb.start())                                                                         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    KRS_TEST_RUN(run##TestObject);

// A widget test on its own X server with a window manager when both are there (else as
// KRS_TEST_MAIN_XVFB: on the bare X server, or offscreen); a test function that needs the window
// manager skips without it (KRS_SKIP_WITHOUT_WINDOW_MANAGER).
#define KRS_TEST_MAIN_XVFB_WM(TestObject)                                                          \
    static int run##TestObject(int argc, char *argv[])                                             \
    {                                                                                              \
        const auto home = KrsTest::isolateHome();                                                  \
        XvfbDisplay xvfb;                                                                          \
        if (!xvfb.start())                                                                         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        else if (!xvfb.startWindowManager())                                                       \
            qWarning("no window manager on the test's X server");                                  \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    KRS_TEST_RUN(run##TestObject);

// Skips the running test function unless a window manager manages the test's X server.
#define KRS_SKIP_WITHOUT_WINDOW_MANAGER()                                                          \
    do {                                                                                           \
        if (!XvfbDisplay::windowManaged())                                                         \
            QSKIP("no window manager on the test's X server");                                     \
    } while (false)
