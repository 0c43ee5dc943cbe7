// Screenshots of what a person saw, kept beside the test program in the build folder.
#pragma once

class QString;
class QWidget;

namespace Screenshots {

// The whole screen of the test's own X server, or the window's own picture offscreen, saved as
// screenshots/<name>.png; false when it could not be saved.
bool keep(QWidget *window, const QString &name);
// Waits until the window painted what changed in it since its last paint: a change is on the
// screen only after the event loop painted it, a closed popup's pixels stay there until then. False
// when nothing was painted within a generous limit.
bool waitForRepaint(QWidget *window);
// As keep(), once the window painted its last change.
bool keepRepainted(QWidget *window, const QString &name);
// The window's own picture, whatever the platform.
bool keepWidget(QWidget *window, const QString &name);

} // namespace Screenshots
