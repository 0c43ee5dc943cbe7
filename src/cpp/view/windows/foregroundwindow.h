#pragma once

class QWidget;

/// Brings a window of the client in front of the other programs' windows. The desktop decides
/// whether it may take the focus from another program; nothing here changes its settings.
namespace ForegroundWindow {

/// False when the widget is no shown window.
bool bringToForeground(QWidget *window);

} // namespace ForegroundWindow
