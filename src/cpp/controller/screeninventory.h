#pragma once

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

class QWidget;

// What the hardware-info record needs to know of the screens: a snapshot of the toolkit's
// screen list, or values a test sets up.
class ScreenInventory
{
public:
    struct Screen {
        QString name;
        QSizeF physicalSize;  // millimetres
        QSize size;
        QSize availableSize;  // without task bars and the like
        QSize virtualSize;    // the virtual desktop the screen belongs to
        double physicalDpi = 0.0;
        double physicalDpiX = 0.0;
        double physicalDpiY = 0.0;
        double logicalDpiX = 0.0;
        double logicalDpiY = 0.0;
        double devicePixelRatio = 1.0;
        double refreshRate = 0.0;
    };

    QList<Screen> screens;
    // Index in screens of the screen that shows the main window, else of the primary screen.
    int referenceScreen = 0;
    // The screens form one virtual desktop of desktopSize pixels.
    bool virtualDesktop = false;
    QSize desktopSize;
    // The widget style's scroll bar extent.
    int scrollBarExtent = 0;

    // The toolkit's screens now; mainWindow may be null.
    static ScreenInventory current(const QWidget *mainWindow);
};
