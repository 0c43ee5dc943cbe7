/*
 * Sends fake pointer motion and button events, each time waiting until the X server has handled
 * them. m_held follows the buttons that are down so that the destructor can let them go. Without
 * an open display moves and clicks do nothing.
 */
#include "xtestpointer.h"

#include <QString>

// The entry points of libXtst the pointer uses besides the connection's.
struct XTestPointer::Api
{
    int (*fakeMotion)(void *, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(void *, unsigned int, int, unsigned long) = nullptr;
};

XTestPointer::XTestPointer() = default;

XTestPointer::~XTestPointer()
{
    // release() takes the button out of m_held, which ends the loop; press() adds one only with a
    // display, so release() does not return early here.
    while (!m_held.empty())
        release(*m_held.begin());
}

bool XTestPointer::open(QString *reason)
{
    if (!m_x.load(reason))
        return false;
    m_api = std::make_unique<Api>();
    m_api->fakeMotion = m_x.xtest<decltype(m_api->fakeMotion)>("XTestFakeMotionEvent");
    m_api->fakeButton = m_x.xtest<decltype(m_api->fakeButton)>("XTestFakeButtonEvent");
    if (!m_api->fakeMotion || !m_api->fakeButton) {
        *reason = QStringLiteral("XTest entry points missing");
        return false;
    }
    return m_x.connect(reason);
}

void XTestPointer::moveTo(const QPoint &global)
{
    if (!m_x.display())
        return;
    // Screen -1 means the one the pointer is on.
    m_api->fakeMotion(m_x.display(), -1, global.x(), global.y(), 0);
    m_x.sync();
}

void XTestPointer::press(int button)
{
    if (!m_x.display())
        return;
    m_api->fakeButton(m_x.display(), unsigned(button), 1, 0);
    m_x.sync();
    m_held.insert(button);
}

void XTestPointer::release(int button)
{
    if (!m_x.display())
        return;
    m_api->fakeButton(m_x.display(), unsigned(button), 0, 0);
    m_x.sync();
    m_held.erase(button);
}
