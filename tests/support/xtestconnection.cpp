/*
 * Binds libX11 and libXtst entry points by name and keeps one display connection. load() must
 * succeed before connect(), which calls through the pointers load() filled in, and sync() needs
 * the display connect() opened.
 */
#include "xtestconnection.h"

#include <dlfcn.h>

XTestConnection::~XTestConnection()
{
    // The display goes first: XCloseDisplay is code inside libX11 and cannot be called once that
    // library is unloaded.
    if (m_display && m_closeDisplay)
        m_closeDisplay(m_display);
    if (m_xtst)
        ::dlclose(m_xtst);
    if (m_x11)
        ::dlclose(m_x11);
}

void *XTestConnection::symbol(void *library, const char *name)
{
    // glibc takes a null handle as RTLD_DEFAULT and would search the whole process instead.
    return library ? ::dlsym(library, name) : nullptr;
}

bool XTestConnection::load(QString *reason)
{
    m_x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!m_x11 || !m_xtst) {
        *reason = QStringLiteral("libX11 or libXtst not found");
        return false;
    }
    m_openDisplay = x11<decltype(m_openDisplay)>("XOpenDisplay");
    m_closeDisplay = x11<decltype(m_closeDisplay)>("XCloseDisplay");
    m_sync = x11<decltype(m_sync)>("XSync");
    m_queryExtension = xtest<decltype(m_queryExtension)>("XTestQueryExtension");
    if (!m_openDisplay || !m_closeDisplay || !m_sync || !m_queryExtension) {
        *reason = QStringLiteral("X11 or XTest entry points missing");
        return false;
    }
    return true;
}

bool XTestConnection::connect(QString *reason)
{
    m_display = m_openDisplay(nullptr);
    if (!m_display) {
        *reason = QStringLiteral("no X display");
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // When this fails the display stays open until the destructor closes it.
    if (!m_queryExtension(m_display, &event, &error, &major, &minor)) {
        *reason = QStringLiteral("the X server has no XTest extension");
        return false;
    }
    return true;
}

void XTestConnection::sync() const
{
    m_sync(m_display, 0);
}
