// Screenshots of what a person saw, kept beside the test program in the build folder.
#pragma once

class QString;
class QWidget;

namespace Screenshots {

// The whole screen of the test's own X server, or the window's own picture offscreen, saved as
// screenshots/<name>.png; false when it could not be saved.
bool keep(QWidget *window, const QString &name);
// The window's own picture, whatever the platform.
bool keepWidget(QWidget *window, const QString &name);

} // namespace Screenshots
