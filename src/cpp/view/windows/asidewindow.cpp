#include "view/windows/asidewindow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

// The property by which the toolkit's native window learns that its widget is shown without
// activation (Qt::WA_ShowWithoutActivating): it then asks the window system not to focus it.
constexpr char ShowInactive[] = "_q_showWithoutActivating";

// The place the keyboard was given back to, until it arrives there: the window system hands it
// over later, and a window opened of the program's own accord in between still finds the person
// typing.
QPointer<QWidget> returning;

bool takesText(const QWidget *widget)
{
    return widget && widget->isVisible() && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

QWidget *typingPlace()
{
    if (QWidget *focus = QApplication::focusWidget())
        return takesText(focus) ? focus : nullptr;
    return takesText(returning) ? returning.data() : nullptr;
}

void giveKeysTo(QWidget *place)
{
    static bool watched = false;
    if (!watched) {
        watched = true;
        // Any move of the keyboard, its arrival there too, ends the wait for it.
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [] { returning = nullptr; });
    }
    // A window that is not active takes the focus of its widget when it becomes active, in the
    // way of a window the person goes back to: the cursor and the selection stay as they were.
    place->setFocus(Qt::ActiveWindowFocusReason);
    place->window()->activateWindow();
    returning = place;
}

// Keeps the place a person types in for a window that stands beside it, as long as the window
// lives; armed for each showing beside the person's place.
class PersonsPlace : public QObject
{
public:
    explicit PersonsPlace(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("AsideWindowPlace"));
        window->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &PersonsPlace::focusMoved);
    }

    void standBeside(QWidget *place)
    {
        // Shown again while it stands (a transfer's next progress): it stays where it is.
        if (m_window->isVisible())
            return;
        m_place = place;
        m_prepared = true;
        m_returned = false;
        m_hasKeys = false;
        // The hints go out as the window is mapped: its handle must carry them before. The
        // toolkit hands the widget's wish to be shown without activation to a handle only as it
        // makes it, so a handle made before (a window shown again) is told here.
        m_window->setAttribute(Qt::WA_ShowWithoutActivating);
        m_window->winId();
        QWindow *handle = m_window->windowHandle();
        if (!handle)
            return;
        m_handle = handle;
        m_ownInactive = handle->property(ShowInactive);
        handle->setProperty(ShowInactive, true);
        m_ownParent = handle->transientParent();
        QWidget *below = place ? place->window() : nullptr;
        if (below && below != m_window && below->windowHandle())
            handle->setTransientParent(below->windowHandle());
    }

    bool returned() const { return m_returned; }

    // The person turned to it: the keyboard is on its way there, also when the window goes
    // before it arrives (a click on its button both turns to it and presses the button).
    void turnedTo()
    {
        if (m_place)
            m_hasKeys = true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::Show:
            // Shown without standing beside anybody: it is any other window this time.
            if (!m_prepared) {
                m_place = nullptr;
                m_returned = false;
            }
            m_prepared = false;
            break;
        case QEvent::WindowActivate:
            m_hasKeys = true;
            break;
        case QEvent::WindowDeactivate:
            // A window that hides gives the keyboard up before it tells of its hiding; only a
            // person going elsewhere takes it away.
            if (!m_window->isHidden())
                m_hasKeys = false;
            break;
        case QEvent::Hide:
            leave();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void focusMoved(QWidget *, QWidget *now)
    {
        // The person typed on elsewhere while it waited: that is where they come back to.
        if (m_place && takesText(now) && now->window() != m_window)
            m_place = now;
    }

    void leave()
    {
        if (m_handle) {
            m_handle->setTransientParent(m_ownParent);
            m_handle->setProperty(ShowInactive, m_ownInactive);
            m_handle = nullptr;
        }
        const QPointer<QWidget> place = m_place;
        const bool hadKeys = m_hasKeys;
        m_place = nullptr;
        m_hasKeys = false;
        if (!place)
            return;
        // Never turned to, it left the keys where the person has them.
        if (!hadKeys) {
            m_returned = true;
            return;
        }
        // The person went on in another window of the program: the keys stay there. The
        // person's own window may still count as active while the keyboard is on its way here.
        const QWidget *active = QApplication::activeWindow();
        if (!place->isVisible() || !place->isEnabled() || (active && active != place->window()))
            return;
        giveKeysTo(place);
        m_returned = true;
    }

    QWidget *m_window;
    QPointer<QWidget> m_place;
    QPointer<QWindow> m_handle;
    QPointer<QWindow> m_ownParent;
    QVariant m_ownInactive;
    bool m_prepared = false;
    bool m_hasKeys = false;
    bool m_returned = false;
};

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
        AsideWindow::turnTo(m_window);
        deleteLater();
    }

    QWidget *m_window;
    QWindow *m_handle = nullptr;
};

TurnToOnPress *watcherOf(const QWidget *window)
{
    return window->findChild<TurnToOnPress *>(QStringLiteral("AsideWindow"), Qt::FindDirectChildrenOnly);
}

PersonsPlace *placeOf(const QWidget *window)
{
    return window->findChild<PersonsPlace *>(QStringLiteral("AsideWindowPlace"), Qt::FindDirectChildrenOnly);
}

} // namespace

namespace AsideWindow {

bool personTypes()
{
    return typingPlace() != nullptr;
}

void standBeside(QWidget *window)
{
    if (!window)
        return;
    PersonsPlace *place = placeOf(window);
    if (!place)
        place = new PersonsPlace(window); // child of the window, kept as long as it lives
    place->standBeside(typingPlace());
}

void show(QWidget *window)
{
    if (!window)
        return;
    standBeside(window);
    TurnToOnPress *watcher = watcherOf(window);
    if (!watcher)
        watcher = new TurnToOnPress(window); // child of the window, gone once the person turned to it
    window->showNormal();
    window->raise();
    watcher->watchHandle();
}

bool isAside(const QWidget *window)
{
    return window && watcherOf(window) && window->testAttribute(Qt::WA_ShowWithoutActivating);
}

void turnTo(QWidget *window)
{
    if (!window)
        return;
    if (PersonsPlace *place = placeOf(window))
        place->turnedTo();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (!window->isActiveWindow())
        window->activateWindow();
}

bool returnsKeys(const QWidget *window)
{
    const PersonsPlace *place = window ? placeOf(window) : nullptr;
    return place && place->returned();
}

} // namespace AsideWindow
