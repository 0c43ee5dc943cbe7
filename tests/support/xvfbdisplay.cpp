#include "xvfbdisplay.h"

#include "krstest.h"
#include "x11rootwindow.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool windowManagerRunning = false;

// In the child of a fork: the X server and its window manager end with the test, also when it is
// aborted (a check's fatal error, its limit) and no destructor stops them.
void endWithTheTest(pid_t test)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != test)
        ::_exit(0);
}

// The desktop's focus rules: a new window takes the keyboard unless it asks not to (openbox's own
// default), or, for the tests of the client's own activation, new windows stay inactive until
// asked for or clicked. A click focuses and raises the window. No key is bound: every key goes to
// the test's windows.
QByteArray openboxConfig(XvfbDisplay::NewWindows newWindows)
{
    const QByteArray focusNew = newWindows == XvfbDisplay::NewWindows::TakeTheKeyboard ? "yes" : "no";
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus>
    <focusNew>)" + focusNew + R"(</focusNew>
    <followMouse>no</followMouse>
  </focus>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
}

// Whether the window manager has announced itself as its kind do: the check window named on
// the root window, and its features listed there, activation among them (the toolkit reads the
// list once, as the application starts).
bool announced(X11RootWindow &root)
{
    return !root.ids("_NET_SUPPORTING_WM_CHECK", "WINDOW").isEmpty()
        && root.ids("_NET_SUPPORTED", "ATOM").contains(root.atom("_NET_ACTIVE_WINDOW"));
}

} // namespace

XvfbDisplay::XvfbDisplay() = default;

XvfbDisplay::~XvfbDisplay()
{
    stopWindowManager();
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

bool XvfbDisplay::start()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t test = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        endWithTheTest(test);
        ::close(fds[0]);
        const QByteArray fd = QByteArray::number(fds[1]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x800x24", "-nolisten",
                 "tcp", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    QByteArray number;
    pollfd reader{fds[0], POLLIN, 0};
    while (::poll(&reader, 1, 10000) > 0) {
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, int(got));
        if (number.contains('\n'))
            break;
    }
    ::close(fds[0]);
    number = number.trimmed();
    bool ok = false;
    number.toInt(&ok);
    if (!ok) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return false;
    }
    m_pid = pid;
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Without it each X window loads Mesa's GLX driver, whose block kept from a one-time setup
    // LeakSanitizer reports once the driver is unloaded, where no suppression can name it. Nothing
    // tested draws with OpenGL; the web engine renders without it.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    return true;
}

bool XvfbDisplay::startWindowManager(NewWindows newWindows)
{
    if (!isRunning() || m_managerPid > 0)
        return false;
    m_managerConfig = std::make_unique<QTemporaryDir>();
    const QString configPath = m_managerConfig->filePath(QStringLiteral("rc.xml"));
    QFile config(configPath);
    if (!m_managerConfig->isValid() || !config.open(QIODevice::WriteOnly) || config.write(openboxConfig(newWindows)) < 0)
        return false;
    config.close();
    // The window manager holds the pipe's writing end open while it runs: its end reads as the
    // end of the pipe.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const QByteArray configFile = QFile::encodeName(configPath);
    const pid_t test = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        endWithTheTest(test);
        ::close(fds[0]);
        ::fcntl(fds[1], F_SETFD, 0);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execlp("openbox", "openbox", "--config-file", configFile.constData(), "--sm-disable",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    m_managerPid = pid;
    X11RootWindow root;
    QString reason;
    const bool ready = root.open(&reason)
        && root.waitFor([&root] { return announced(root); }, KrsTest::stretchedWait(20000), fds[0]);
    ::close(fds[0]);
    if (!ready) {
        stopWindowManager();
        return false;
    }
    windowManagerRunning = true;
    return true;
}

bool XvfbDisplay::startFor(Setup setup)
{
    const bool managed = setup == Setup::ByEnvironment && qEnvironmentVariableIsSet("KRS_TEST_WINDOW_MANAGER");
    if (!start()) {
        if (managed) {
            qWarning("no X server for the test's window manager");
            return false;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    if (managed && !startWindowManager()) {
        qWarning("no window manager on the test's X server");
        return false;
    }
    if (setup == Setup::ActivationTests && !startWindowManager(NewWindows::WaitToBeActivated))
        qWarning("no window manager on the test's X server");
    return true;
}

bool XvfbDisplay::windowManaged()
{
    return windowManagerRunning;
}

void XvfbDisplay::stopWindowManager()
{
    if (m_managerPid <= 0)
        return;
    windowManagerRunning = false;
    ::kill(m_managerPid, SIGTERM);
    int status = 0;
    ::waitpid(m_managerPid, &status, 0);
    m_managerPid = -1;
    m_managerConfig.reset();
}
