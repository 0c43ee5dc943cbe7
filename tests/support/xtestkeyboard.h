// The keyboard of the test's own X server driven through the XTest extension: keys reach
// whichever window has the focus, also one of another process such as the real client.
// Loaded at run time; without libXtst or an X server open() says why and tests skip.
#pragma once

#include "xtestconnection.h"

#include <QString>

#include <memory>
#include <set>

class XTestKeyboard
{
public:
    XTestKeyboard();
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard &) = delete;
    XTestKeyboard &operator=(const XTestKeyboard &) = delete;

    // Opens the display named by DISPLAY; false (with the reason) when XTest cannot be used.
    bool open(QString *reason);
    // Types printable ASCII text, with Shift where the keyboard map needs it.
    bool type(const QString &text);
    // Presses and releases a key by its X name ("Tab", "Return", "Escape").
    bool tap(const char *keyName);
    // The same with Control held ("d" gives Ctrl+D).
    bool tapWithControl(const char *keyName);
    // The same with Shift held ("Tab" gives Shift+Tab).
    bool tapWithShift(const char *keyName);
    // Presses (down) or releases a key by its X name and leaves it so: a modifier held over
    // pointer clicks or several key taps ("Control_L", "Shift_L").
    bool hold(const char *keyName, bool down);

private:
    bool tapNamed(const char *keyName, unsigned long heldKeysym);
    bool tapKeysym(unsigned long keysym, unsigned long heldKeysym = 0);

    struct Api;
    XTestConnection m_x;
    std::unique_ptr<Api> m_api;
    // Keys held down and not yet let go: a test that fails while holding a modifier returns
    // with it down, and the X server would go on adding it to every later key of the class.
    std::set<unsigned char> m_held;
};
