/*
 * Raises a shown top-level window above the others and then asks for its activation.
 */
#include "view/windows/foregroundwindow.h"

#include <QWidget>

namespace ForegroundWindow {

bool bringToForeground(QWidget *window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return false;
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace ForegroundWindow
