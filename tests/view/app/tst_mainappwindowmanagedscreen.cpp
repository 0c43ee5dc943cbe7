// The main window under a window manager, as on a person's desktop: the manager gives it no frame
// of its own, and the edge a person drags it by follows the pointer.
#include "krstest.h"

#include "contextfixture.h"
#include "mainwindowedgedrags.h"
#include "screeninput.h"
#include "x11rootwindow.h"
#include "xvfbdisplay.h"

#include "view/app/mainappwindow.h"
#include "view/windows/smartwindowstack.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScopeGuard>

#include <csignal>
#include <unistd.h>

namespace {

// The window manager this test process started for its X server.
pid_t windowManagerOfThisTest()
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, the last ")" ends it.
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == "openbox" && rest.size() > 1
            && rest.at(1).toInt() == ::getpid())
            return pid;
    }
    return -1;
}

} // namespace

class TstMainAppWindowManagedScreen : public QObject
{
    Q_OBJECT

private slots:
    void draggedEdgeFollowsThePointer_data();
    void draggedEdgeFollowsThePointer();
    void stepAheadOfTheManagersAnswerCounts_data();
    void stepAheadOfTheManagersAnswerCounts();
};

void TstMainAppWindowManagedScreen::draggedEdgeFollowsThePointer_data()
{
    MainWindowEdgeDrags::addRows();
}

void TstMainAppWindowManagedScreen::draggedEdgeFollowsThePointer()
{
    KRS_SKIP_WITHOUT_WINDOW_MANAGER();
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    MainWindowEdgeDrags::dragRow(screen, QStringLiteral("mainappwindow_managed_dragged_"));
}

void TstMainAppWindowManagedScreen::stepAheadOfTheManagersAnswerCounts_data()
{
    QTest::addColumn<int>("edge"); // Qt::LeftEdge or Qt::TopEdge
    QTest::newRow("left edge") << int(Qt::LeftEdge);
    QTest::newRow("top edge") << int(Qt::TopEdge);
}

// On a loaded machine the pointer's next step can come before the window manager's answer to
// the step before it, and that answer then tells the window of a size it has already left
// behind: the next step still goes on from the size the drag asked for last, so the edge ends
// at the pointer with the size shrunk by the whole of the pointer's way.
void TstMainAppWindowManagedScreen::stepAheadOfTheManagersAnswerCounts()
{
    KRS_SKIP_WITHOUT_WINDOW_MANAGER();
    QFETCH(int, edge);
    const bool horizontal = edge == Qt::LeftEdge;
    const pid_t manager = windowManagerOfThisTest();
    QVERIFY2(manager > 0, "the test's window manager is not among this process's children");
    X11RootWindow root;
    QString reason;
    if (!root.open(&reason))
        QSKIP(qPrintable(reason));
    ContextFixture fixture;
    fixture.context()->loadModels();
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect start(100, 100, 560, 400);
    window.setGeometry(start);
    QTRY_COMPARE(window.geometry(), start);
    const QRect client = window.clientRect();
    const QPoint inside = horizontal ? QPoint(client.left() - 1, start.height() / 2)
                                     : QPoint(start.width() / 2, client.top() - 1);
    const QPoint press = window.mapToGlobal(inside);
    auto send = [&window](QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, window.mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    };
    auto step = [&](int along) {
        send(QEvent::MouseMove, press + (horizontal ? QPoint(along, 0) : QPoint(0, along)), Qt::LeftButton);
    };
    send(QEvent::MouseMove, press, Qt::NoButton);
    QCOMPARE(window.cursor().shape(), horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    step(10);
    const QRect first = window.geometry();
    QTRY_COMPARE(window.geometry(), first); // the manager's answer to the first step has come
    // The manager falls behind: the second step waits for it, and meanwhile its late answer to the
    // first step tells the window once more of the size it had then.
    ::kill(manager, SIGSTOP);
    auto goOn = qScopeGuard([manager] { ::kill(manager, SIGCONT); });
    step(20);
    QVERIFY(window.geometry() != first);
    root.tellConfigured(window.winId(), first);
    QTRY_COMPARE(window.geometry(), first);
    step(30);
    goOn.dismiss();
    ::kill(manager, SIGCONT);
    send(QEvent::MouseButtonRelease, press + (horizontal ? QPoint(30, 0) : QPoint(0, 30)), Qt::NoButton);
    // The edge goes to the pointer at the first step and the size shrinks by the pointer's way.
    QRect expected = start;
    if (horizontal) {
        expected.moveLeft(press.x() + 30);
        expected.setWidth(start.width() - 30);
    } else {
        expected.moveTop(press.y() + 30);
        expected.setHeight(start.height() - 30);
    }
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), expected, 5000);
}

KRS_TEST_MAIN_XVFB_WM(TstMainAppWindowManagedScreen)
#include "tst_mainappwindowmanagedscreen.moc"
