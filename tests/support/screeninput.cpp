/*
 * Plays timed steps on the X server's pointer and keyboard and keeps screenshots under a common
 * prefix. open() has to succeed for a device before the steps that use it.
 */
#include "screeninput.h"

#include "screenshots.h"

#include <QGuiApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>

namespace {

void pause(int ms)
{
    // qWait() keeps the event loop running, so widgets react during the pause; at 0 not even one
    // pass is made.
    if (ms > 0)
        QTest::qWait(ms);
}

} // namespace

ScreenInput::ScreenInput(const QString &shotPrefix) : m_prefix(shotPrefix) {}

bool ScreenInput::open(Device devices, QString *reason)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        *reason = QStringLiteral("needs the test's own X server");
        return false;
    }
    // When the keyboard fails, the pointer is not tried and the reason is the keyboard's.
    if ((devices & Keyboard) && !m_keyboard.open(reason))
        return false;
    return !(devices & Pointer) || m_pointer.open(reason);
}

void ScreenInput::click(const QPoint &global, int settleMs, int afterMs, int heldMs)
{
    m_pointer.moveTo(global);
    pause(settleMs);
    m_pointer.press();
    pause(heldMs);
    m_pointer.release();
    pause(afterMs);
}

void ScreenInput::clickAt(QWidget *widget, const QPoint &local, int settleMs, int afterMs, int heldMs)
{
    click(widget->mapToGlobal(local), settleMs, afterMs, heldMs);
}

bool ScreenInput::showActive(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 30000);
}

bool ScreenInput::keep(QWidget *window, const QString &name, int pauseMs) const
{
    pause(pauseMs);
    return Screenshots::keep(window, m_prefix + name);
}
