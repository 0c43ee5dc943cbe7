#include "xtestkeyboard.h"

#include <dlfcn.h>

namespace {

constexpr unsigned long ShiftKeysym = 0xffe1;   // Shift_L
constexpr unsigned long ControlKeysym = 0xffe3; // Control_L
constexpr unsigned long NoSymbol = 0;

} // namespace

// The few entry points used, with the signatures of libX11 and libXtst.
struct XTestKeyboard::Api
{
    void *x11 = nullptr;
    void *xtst = nullptr;
    void *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(void *) = nullptr;
    int (*sync)(void *, int) = nullptr;
    unsigned long (*stringToKeysym)(const char *) = nullptr;
    unsigned char (*keysymToKeycode)(void *, unsigned long) = nullptr;
    unsigned long (*keycodeToKeysym)(void *, unsigned char, int) = nullptr;
    int (*queryExtension)(void *, int *, int *, int *, int *) = nullptr;
    int (*fakeKey)(void *, unsigned int, int, unsigned long) = nullptr;
};

XTestKeyboard::XTestKeyboard() = default;

XTestKeyboard::~XTestKeyboard()
{
    if (!m_api)
        return;
    if (m_display && m_api->closeDisplay)
        m_api->closeDisplay(m_display);
    if (m_api->xtst)
        ::dlclose(m_api->xtst);
    if (m_api->x11)
        ::dlclose(m_api->x11);
    delete m_api;
}

bool XTestKeyboard::open(QString *reason)
{
    m_api = new Api; // released by the destructor
    m_api->x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_api->xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!m_api->x11 || !m_api->xtst) {
        *reason = QStringLiteral("libX11 or libXtst not found");
        return false;
    }
    const auto x11 = [this](const char *name) { return ::dlsym(m_api->x11, name); };
    m_api->openDisplay = reinterpret_cast<decltype(m_api->openDisplay)>(x11("XOpenDisplay"));
    m_api->closeDisplay = reinterpret_cast<decltype(m_api->closeDisplay)>(x11("XCloseDisplay"));
    m_api->sync = reinterpret_cast<decltype(m_api->sync)>(x11("XSync"));
    m_api->stringToKeysym = reinterpret_cast<decltype(m_api->stringToKeysym)>(x11("XStringToKeysym"));
    m_api->keysymToKeycode = reinterpret_cast<decltype(m_api->keysymToKeycode)>(x11("XKeysymToKeycode"));
    m_api->keycodeToKeysym = reinterpret_cast<decltype(m_api->keycodeToKeysym)>(x11("XKeycodeToKeysym"));
    m_api->queryExtension = reinterpret_cast<decltype(m_api->queryExtension)>(
        ::dlsym(m_api->xtst, "XTestQueryExtension"));
    m_api->fakeKey = reinterpret_cast<decltype(m_api->fakeKey)>(::dlsym(m_api->xtst, "XTestFakeKeyEvent"));
    if (!m_api->openDisplay || !m_api->closeDisplay || !m_api->sync || !m_api->stringToKeysym
        || !m_api->keysymToKeycode || !m_api->keycodeToKeysym || !m_api->queryExtension || !m_api->fakeKey) {
        *reason = QStringLiteral("X11 or XTest entry points missing");
        return false;
    }
    m_display = m_api->openDisplay(nullptr);
    if (!m_display) {
        *reason = QStringLiteral("no X display");
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!m_api->queryExtension(m_display, &event, &error, &major, &minor)) {
        *reason = QStringLiteral("the X server has no XTest extension");
        return false;
    }
    return true;
}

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
    if (!m_display)
        return false;
    const unsigned long keysym = m_api->stringToKeysym(keyName);
    return keysym != NoSymbol && tapKeysym(keysym);
}

bool XTestKeyboard::tapWithControl(const char *keyName)
{
    if (!m_display)
        return false;
    const unsigned long keysym = m_api->stringToKeysym(keyName);
    return keysym != NoSymbol && tapKeysym(keysym, ControlKeysym);
}

bool XTestKeyboard::tapWithShift(const char *keyName)
{
    if (!m_display)
        return false;
    const unsigned long keysym = m_api->stringToKeysym(keyName);
    return keysym != NoSymbol && tapKeysym(keysym, ShiftKeysym);
}

bool XTestKeyboard::tapKeysym(unsigned long keysym, unsigned long heldKeysym)
{
    if (!m_display)
        return false;
    const unsigned char keycode = m_api->keysymToKeycode(m_display, keysym);
    const unsigned char held = heldKeysym != 0 ? m_api->keysymToKeycode(m_display, heldKeysym) : 0;
    if (keycode == 0 || (heldKeysym != 0 && held == 0))
        return false;
    // A keysym that is not the key's first level needs Shift.
    const bool shifted = m_api->keycodeToKeysym(m_display, keycode, 0) != keysym;
    const unsigned char shift = m_api->keysymToKeycode(m_display, ShiftKeysym);
    if (held != 0)
        m_api->fakeKey(m_display, held, 1, 0);
    if (shifted)
        m_api->fakeKey(m_display, shift, 1, 0);
    m_api->fakeKey(m_display, keycode, 1, 0);
    m_api->fakeKey(m_display, keycode, 0, 0);
    if (shifted)
        m_api->fakeKey(m_display, shift, 0, 0);
    if (held != 0)
        m_api->fakeKey(m_display, held, 0, 0);
    m_api->sync(m_display, 0);
    return true;
}
