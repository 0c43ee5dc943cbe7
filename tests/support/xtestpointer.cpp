#include "xtestpointer.h"

#include <QString>

#include <dlfcn.h>

// The few entry points used, with the signatures of libX11 and libXtst.
struct XTestPointer::Api
{
    void *x11 = nullptr;
    void *xtst = nullptr;
    void *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(void *) = nullptr;
    int (*flush)(void *) = nullptr;
    int (*sync)(void *, int) = nullptr;
    int (*queryExtension)(void *, int *, int *, int *, int *) = nullptr;
    int (*fakeMotion)(void *, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(void *, unsigned int, int, unsigned long) = nullptr;
};

XTestPointer::XTestPointer() = default;

XTestPointer::~XTestPointer()
{
    if (m_api) {
        if (m_display && m_api->closeDisplay)
            m_api->closeDisplay(m_display);
        if (m_api->xtst)
            ::dlclose(m_api->xtst);
        if (m_api->x11)
            ::dlclose(m_api->x11);
        delete m_api;
    }
}

bool XTestPointer::open(QString *reason)
{
    m_api = new Api; // released by the destructor
    m_api->x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_api->xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!m_api->x11 || !m_api->xtst) {
        *reason = QStringLiteral("libX11 or libXtst not found");
        return false;
    }
    m_api->openDisplay = reinterpret_cast<decltype(m_api->openDisplay)>(::dlsym(m_api->x11, "XOpenDisplay"));
    m_api->closeDisplay = reinterpret_cast<decltype(m_api->closeDisplay)>(::dlsym(m_api->x11, "XCloseDisplay"));
    m_api->flush = reinterpret_cast<decltype(m_api->flush)>(::dlsym(m_api->x11, "XFlush"));
    m_api->sync = reinterpret_cast<decltype(m_api->sync)>(::dlsym(m_api->x11, "XSync"));
    m_api->queryExtension = reinterpret_cast<decltype(m_api->queryExtension)>(
        ::dlsym(m_api->xtst, "XTestQueryExtension"));
    m_api->fakeMotion = reinterpret_cast<decltype(m_api->fakeMotion)>(
        ::dlsym(m_api->xtst, "XTestFakeMotionEvent"));
    m_api->fakeButton = reinterpret_cast<decltype(m_api->fakeButton)>(
        ::dlsym(m_api->xtst, "XTestFakeButtonEvent"));
    if (!m_api->openDisplay || !m_api->closeDisplay || !m_api->flush || !m_api->sync
        || !m_api->queryExtension || !m_api->fakeMotion || !m_api->fakeButton) {
        *reason = QStringLiteral("XTest entry points missing");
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

void XTestPointer::moveTo(const QPoint &global)
{
    if (!m_display)
        return;
    m_api->fakeMotion(m_display, -1, global.x(), global.y(), 0);
    m_api->sync(m_display, 0);
}

void XTestPointer::press(int button)
{
    if (!m_display)
        return;
    m_api->fakeButton(m_display, unsigned(button), 1, 0);
    m_api->sync(m_display, 0);
}

void XTestPointer::release(int button)
{
    if (!m_display)
        return;
    m_api->fakeButton(m_display, unsigned(button), 0, 0);
    m_api->sync(m_display, 0);
}
