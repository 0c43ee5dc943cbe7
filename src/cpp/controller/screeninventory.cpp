/*
 * Takes a snapshot of the toolkit's screens as plain values, so readers need no live QScreen
 * afterwards. Entries keep the order of QGuiApplication::screens(), and the reference index counts
 * in that order. A later change of screens is not followed; current() has to be called again.
 */
#include "controller/screeninventory.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

ScreenInventory ScreenInventory::current(const QWidget *mainWindow)
{
    ScreenInventory inventory;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        Screen entry;
        entry.name = screen->name();
        entry.physicalSize = screen->physicalSize();
        entry.size = screen->size();
        entry.availableSize = screen->availableSize();
        entry.virtualSize = screen->virtualSize();
        entry.physicalDpi = screen->physicalDotsPerInch();
        entry.physicalDpiX = screen->physicalDotsPerInchX();
        entry.physicalDpiY = screen->physicalDotsPerInchY();
        entry.logicalDpiX = screen->logicalDotsPerInchX();
        entry.logicalDpiY = screen->logicalDotsPerInchY();
        entry.devicePixelRatio = screen->devicePixelRatio();
        entry.refreshRate = screen->refreshRate();
        inventory.screens.append(entry);
    }
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QScreen *reference = mainWindow ? mainWindow->screen() : primary;
    // indexOf gives -1 for a null or unlisted screen, which becomes 0. With no screens the index
    // is 0 as well, so test the list before indexing.
    inventory.referenceScreen = qMax(0, screens.indexOf(const_cast<QScreen *>(reference)));
    if (primary) {
        // virtualSiblings() includes the screen itself, so a single screen gives 1.
        inventory.virtualDesktop = primary->virtualSiblings().size() > 1;
        inventory.desktopSize = primary->virtualSize();
    }
    // Styles belong to QApplication; under a plain QGuiApplication the extent stays 0.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        inventory.scrollBarExtent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return inventory;
}
