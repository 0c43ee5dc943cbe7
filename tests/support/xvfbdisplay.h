// A private X server for tests of what a person sees: Xvfb on a display number it picks itself,
// listening on no TCP port, ended with the object. Started before the application object so that
// the test runs on real X windows (QT_QPA_PLATFORM=xcb, without OpenGL); without Xvfb the test stays
// offscreen.
#pragma once

#include <QString>

#include <sys/types.h>

class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Starts Xvfb and points DISPLAY and QT_QPA_PLATFORM at it; false when it cannot run.
    bool start();
    bool isRunning() const { return m_pid > 0; }
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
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
