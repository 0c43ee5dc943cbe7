#include "view/windows/asidewindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// Waits for the person to turn to a window shown beside: the pointer's press reaches the
// window's handle before any of its widgets, so the press that turns the person to it is also
// the one that presses the button under the pointer.
class TurnToOnPress : public QObject
{
public:
    explicit TurnToOnPress(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("AsideWindow"));
        window->installEventFilter(this);
    }

    void watchHandle()
    {
        if (QWindow *handle = m_window->windowHandle(); handle && handle != m_handle) {
            handle->installEventFilter(this);
            m_handle = handle;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((watched == m_handle && event->type() == QEvent::MouseButtonPress)
            || (watched == m_window && event->type() == QEvent::WindowActivate))
            turnTo();
        return QObject::eventFilter(watched, event);
    }

private:
    void turnTo()
    {
        setObjectName(QString()); // a later show() sets out a new watcher
        m_window->removeEventFilter(this);
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        if (!m_window->isActiveWindow())
            m_window->activateWindow();
        deleteLater();
    }

    QWidget *m_window;
    QWindow *m_handle = nullptr;
};

TurnToOnPress *watcherOf(const QWidget *window)
{
    return window->findChild<TurnToOnPress *>(QStringLiteral("AsideWindow"), Qt::FindDirectChildrenOnly);
}

} // namespace

namespace AsideWindow {

bool personTypes()
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && focus->isVisible() && focus->testAttribute(Qt::WA_InputMethodEnabled);
}

void show(QWidget *window)
{
    if (!window)
        return;
    TurnToOnPress *watcher = watcherOf(window);
    if (!watcher)
        watcher = new TurnToOnPress(window); // child of the window, gone once the person turned to it
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->showNormal();
    window->raise();
    watcher->watchHandle();
}

bool isAside(const QWidget *window)
{
    return window && watcherOf(window) && window->testAttribute(Qt::WA_ShowWithoutActivating);
}

} // namespace AsideWindow
