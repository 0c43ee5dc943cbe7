/*
 * Asks the X server itself, not Qt, how two windows stand to each other and returns the first
 * mismatch as text. The checks build on one another: a connection, both windows found in the
 * stacking order, the right one on top, and last the transient-for hint.
 */
#include "asidelook.h"

#include "x11rootwindow.h"

#include <QWidget>

namespace {

QString hex(unsigned long window)
{
    return QStringLiteral("0x") + QString::number(window, 16);
}

} // namespace

QString AsideLook::problem(QWidget *aside, QWidget *below)
{
    X11RootWindow x;
    QString reason;
    if (!x.open(&reason))
        return reason;
    const unsigned long asideWindow = aside->window()->winId();
    const unsigned long belowWindow = below->window()->winId();
    const QList<unsigned long> order = x.stacking();
    // The stacking order lists top-level windows, so each window is looked up through its
    // topLevelOf; the hint further down is read from the window's own id.
    const int upper = order.indexOf(x.topLevelOf(asideWindow));
    const int lower = order.indexOf(x.topLevelOf(belowWindow));
    if (upper < 0 || lower < 0)
        return QStringLiteral("the X server stacks %1 at %2 and %3 at %4 of %5 windows")
            .arg(hex(asideWindow)).arg(upper).arg(hex(belowWindow)).arg(lower).arg(order.size());
    // Index 0 is the bottom. With lower 4 and upper 2 the message counts from one and says 5 and
    // 3.
    if (upper < lower)
        return QStringLiteral("the person's window (%1) stands above the window beside (%2): %3 and %4 of %5 windows from the bottom")
            .arg(hex(belowWindow), hex(asideWindow)).arg(lower + 1).arg(upper + 1).arg(order.size());
    const unsigned long named = x.transientFor(asideWindow);
    if (named != belowWindow)
        return QStringLiteral("the window beside (%1) is no tool window of the person's window (%2): its hint names %3")
            .arg(hex(asideWindow), hex(belowWindow), named == 0 ? QStringLiteral("none") : hex(named));
    return QString();
}
