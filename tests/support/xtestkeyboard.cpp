/*
 * Turns characters and key names into fake key events: each becomes a keysym, the keysym a keycode
 * of the keyboard map, and the keycode a press or release. The taps all end in tapKeysym(), which
 * lets go of what it pressed, while hold() leaves a key down and notes it in m_held for the
 * destructor. open() has to succeed first; without a display no key is sent.
 */
#include "xtestkeyboard.h"

namespace {

constexpr unsigned long ShiftKeysym = 0xffe1;   // Shift_L
constexpr unsigned long ControlKeysym = 0xffe3; // Control_L
constexpr unsigned long NoSymbol = 0;

} // namespace

// The entry points of libX11 and libXtst the keyboard uses besides the connection's.
struct XTestKeyboard::Api
{
    unsigned long (*stringToKeysym)(const char *) = nullptr;
    unsigned char (*keysymToKeycode)(void *, unsigned long) = nullptr;
    unsigned long (*keycodeToKeysym)(void *, unsigned char, int) = nullptr;
    int (*fakeKey)(void *, unsigned int, int, unsigned long) = nullptr;
};

XTestKeyboard::XTestKeyboard() = default;

XTestKeyboard::~XTestKeyboard()
{
    // open() connects last, so a display implies that m_api and its entry points are set.
    if (void *display = m_x.display()) {
        for (const unsigned char keycode : m_held)
            m_api->fakeKey(display, keycode, 0, 0);
        m_x.sync();
    }
}

bool XTestKeyboard::open(QString *reason)
{
    if (!m_x.load(reason))
        return false;
    m_api = std::make_unique<Api>();
    m_api->stringToKeysym = m_x.x11<decltype(m_api->stringToKeysym)>("XStringToKeysym");
    m_api->keysymToKeycode = m_x.x11<decltype(m_api->keysymToKeycode)>("XKeysymToKeycode");
    m_api->keycodeToKeysym = m_x.x11<decltype(m_api->keycodeToKeysym)>("XKeycodeToKeysym");
    m_api->fakeKey = m_x.xtest<decltype(m_api->fakeKey)>("XTestFakeKeyEvent");
    if (!m_api->stringToKeysym || !m_api->keysymToKeycode || !m_api->keycodeToKeysym || !m_api->fakeKey) {
        *reason = QStringLiteral("X11 or XTest entry points missing");
        return false;
    }
    return m_x.connect(reason);
}

// Stops at the first character it cannot type, with those before it already sent: "a\nb" types a
// and returns false.
bool XTestKeyboard::type(const QString &text)
{
    for (const QChar c : text) {
        // Printable ASCII characters are their own keysyms.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || !tapKeysym(c.unicode()))
            return false;
    }
    return true;
}

bool XTestKeyboard::tap(const char *keyName)
{
    return tapNamed(keyName, NoSymbol);
}

bool XTestKeyboard::tapWithControl(const char *keyName)
{
    return tapNamed(keyName, ControlKeysym);
}

bool XTestKeyboard::tapWithShift(const char *keyName)
{
    return tapNamed(keyName, ShiftKeysym);
}

bool XTestKeyboard::hold(const char *keyName, bool down)
{
    void *display = m_x.display();
    if (!display)
        return false;
    const unsigned long keysym = m_api->stringToKeysym(keyName);
    const unsigned char keycode = keysym != NoSymbol ? m_api->keysymToKeycode(display, keysym) : 0;
    // Keycode 0 means that no key of the map carries the keysym, or that the name was unknown.
    if (keycode == 0)
        return false;
    m_api->fakeKey(display, keycode, down ? 1 : 0, 0);
    m_x.sync();
    // A set notes a key pressed twice only once, so a single release clears it.
    if (down)
        m_held.insert(keycode);
    else
        m_held.erase(keycode);
    return true;
}

bool XTestKeyboard::tapNamed(const char *keyName, unsigned long heldKeysym)
{
    // m_api is null before open(), so the display is checked ahead of its first use.
    if (!m_x.display())
        return false;
    const unsigned long keysym = m_api->stringToKeysym(keyName);
    return keysym != NoSymbol && tapKeysym(keysym, heldKeysym);
}

bool XTestKeyboard::tapKeysym(unsigned long keysym, unsigned long heldKeysym)
{
    void *display = m_x.display();
    if (!display)
        return false;
    // For example 'A' is keysym 0x41; where its key has 'a' (0x61) at level 0 the two differ and
    // Shift is added.
    const unsigned char keycode = m_api->keysymToKeycode(display, keysym);
    const unsigned char held = heldKeysym != 0 ? m_api->keysymToKeycode(display, heldKeysym) : 0;
    // Decided before any event goes out, so a tap that fails here leaves no modifier down.
    if (keycode == 0 || (heldKeysym != 0 && held == 0))
        return false;
    // A keysym that is not the key's first level needs Shift.
    const bool shifted = m_api->keycodeToKeysym(display, keycode, 0) != keysym;
    const unsigned char shift = m_api->keysymToKeycode(display, ShiftKeysym);
    // Modifiers go down before the key and up after it, so that both its press and its release
    // carry them.
    if (held != 0)
        m_api->fakeKey(display, held, 1, 0);
    if (shifted)
        m_api->fakeKey(display, shift, 1, 0);
    m_api->fakeKey(display, keycode, 1, 0);
    m_api->fakeKey(display, keycode, 0, 0);
    if (shifted)
        m_api->fakeKey(display, shift, 0, 0);
    if (held != 0)
        m_api->fakeKey(display, held, 0, 0);
    m_x.sync();
    return true;
}
