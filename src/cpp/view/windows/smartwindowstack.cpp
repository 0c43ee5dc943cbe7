/*
 * Keeps a stack of windows in which the top one is active and the ones it covers are suspended.
 * Each entry pairs a window with a flag that marks it as removed while still covered; such an
 * entry waits until the windows above it are gone. pushWindow suspends the former top, and
 * removeWindow clears marked entries and resumes the next live window. The veil of the shared
 * overlay is raised when a window covers another and dropped once at most one entry remains.
 */
#include "view/windows/smartwindowstack.h"

#include "view/windows/dialogfocusinterface.h"
#include "view/windows/overlaywidget.h"

#include <QWidget>

SmartWindowStack::SmartWindowStack(QObject *parent)
    : QObject(parent)
{
}

SmartWindowStack::~SmartWindowStack()
{
    closeAllWindows();
}

bool SmartWindowStack::hasOverlay() const
{
    return m_overlay != nullptr;
}

void SmartWindowStack::pushWindow(QWidget *window)
{
    if (!window)
        return;
    // A window may be destroyed from elsewhere; this connection keeps its entry from outliving it.
    connect(window, &QObject::destroyed, this, &SmartWindowStack::windowDeleted);
    if (!m_entries.isEmpty()) {
        if (m_overlay)
            m_overlay->showVeil();
        // The former top is suspended before the new entry is appended, while last() still refers
        // to it.
        setSuspended(m_entries.last().first, true);
    }
    m_entries.append(Entry(window, false));
}

void SmartWindowStack::removeWindow(QWidget *window, bool deleteWindow)
{
    if (m_entries.isEmpty() || !window)
        return;
    // An overlay on the leaving window goes with it: a window that takes its place (a program
    // view sent again) needs one of its own, and the old one is deleted with the old window.
    if (m_overlay && m_overlay->parent() == window)
        m_overlay = nullptr;

    // A covered window is only marked, and is deleted when it surfaces, whatever deleteWindow
    // says. With A, B, C on the stack, removing B marks it; removing C then pops C, pops and
    // deletes B, and resumes A.
    if (m_entries.last().first != window) {
        for (Entry &entry : m_entries) {
            if (entry.first == window && !entry.second) {
                entry.second = true;
                break;
            }
        }
        return;
    }

    m_entries.removeLast();
    if (deleteWindow)
        release(window);

    while (!m_entries.isEmpty()) {
        const Entry top = m_entries.last();
        if (!top.second) {
            setSuspended(top.first, false);
            break;
        }
        m_entries.removeLast();
        // The window is null when it was destroyed while covered; only its entry is left to drop.
        if (top.first) {
            setSuspended(top.first, false);
            release(top.first);
        }
    }

    if (m_entries.size() <= 1 && m_overlay)
        m_overlay->hideVeil();
}

void SmartWindowStack::withdrawWindow(QWidget *window)
{
    if (!window || m_entries.isEmpty())
        return;
    if (m_entries.last().first == window) {
        removeWindow(window, false);
        return;
    }
    // Unlike removeWindow, this takes a covered window out at once and leaves it alive. The search
    // starts below the top, which was checked above.
    for (int i = m_entries.size() - 2; i >= 0; --i) {
        if (m_entries.at(i).first == window && !m_entries.at(i).second) {
            m_entries.remove(i);
            setSuspended(window, false);
            break;
        }
    }
    if (m_entries.size() <= 1 && m_overlay)
        m_overlay->hideVeil();
}

void SmartWindowStack::closeAllWindows()
{
    while (!m_entries.isEmpty()) {
        QWidget *top = m_entries.last().first;
        // removeWindow ignores null, so a null entry must be popped directly or the loop would not
        // end.
        if (top)
            removeWindow(top, true);
        else
            m_entries.removeLast();
    }
}

QWidget *SmartWindowStack::topWindow() const
{
    return m_entries.isEmpty() ? nullptr : m_entries.last().first;
}

bool SmartWindowStack::contains(const QWidget *window) const
{
    for (const Entry &entry : m_entries) {
        if (entry.first == window && !entry.second)
            return true;
    }
    return false;
}

void SmartWindowStack::setOverlay(OverlayWidget *overlay)
{
    // The stack only borrows the overlay: replacing it does not delete the former one.
    m_overlay = overlay;
    if (overlay)
        overlay->setObjectName(QStringLiteral("Overlay SmartWindowStack"));
}

void SmartWindowStack::windowDeleted(QObject *object)
{
    if (m_overlay && m_overlay->parent() == object)
        m_overlay = nullptr;
    if (m_entries.isEmpty())
        return;

    // The object is being destroyed: only its address is compared, it is never touched.
    if (static_cast<QObject *>(m_entries.last().first) == object) {
        // Passing false keeps release away from an object whose destruction is already under way.
        removeWindow(m_entries.last().first, false);
        return;
    }
    Entry *marked = nullptr;
    for (Entry &entry : m_entries) {
        if (static_cast<QObject *>(entry.first) != object)
            continue;
        if (!entry.second) {
            // The entry stays as a marked null, so the cleanup in removeWindow drops it when it
            // surfaces.
            entry = Entry(nullptr, true);
            return;
        }
        // A window can have a marked entry and a live one after being pushed again; the live one
        // is preferred, and the first marked one serves only as a fallback.
        if (!marked)
            marked = &entry;
    }
    if (marked)
        *marked = Entry(nullptr, true);
}

void SmartWindowStack::setSuspended(QWidget *window, bool suspended)
{
    // Windows without the dialog focus interface, and null, pass through unchanged.
    if (auto *focus = dynamic_cast<DialogFocusInterface *>(window))
        focus->setFocusSuspended(suspended);
}

void SmartWindowStack::release(QWidget *window)
{
    // The entry is already gone, so the later destruction must not be reported back to the stack.
    disconnect(window, &QObject::destroyed, this, &SmartWindowStack::windowDeleted);
    window->setParent(nullptr);
    // Deletion waits for the event loop, so a window can be removed from within one of its own
    // handlers.
    window->deleteLater();
}
