/*
 * Steers keyboard focus between a row of tabs and the content behind the current one, on top of
 * the base FocusManager. processCurrentChanged() supplies the index that the group key, stepping
 * past the last tab and backward entry into the content rely on; while that index is out of range,
 * these requests fall through to the base class.
 */
#include "view/windows/tabbarfocusmanager.h"

#include "service/globalcontext.h"
#include "view/windows/framefocusinterface.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

TabbarFocusManager::TabbarFocusManager(GlobalContext *context, QWidget *tabBar)
    : FocusManager(context, tabBar)
{
}

TabbarFocusManager::~TabbarFocusManager() = default;

void TabbarFocusManager::processCurrentChanged(int index)
{
    // Stored unchecked: isValidIndex() tests it against the present members before each use.
    m_currentIndex = index;
}

bool TabbarFocusManager::eventFilter(QObject *watched, QEvent *event)
{
    if (!isKeyHandlingDisabled() && event->type() == QEvent::KeyPress && context()
        && context()->keyCode(static_cast<QKeyEvent *>(event)) == KeyNextGroup
        && isValidIndex(m_currentIndex)) {
        // An item without a manager of its own leaves the key to the base handling.
        if (FocusManager *content = memberManager(m_currentIndex))
            return content->setFocus(FocusInterface::SearchForward | FocusInterface::SearchPreferOuter);
    }
    return FocusManager::eventFilter(watched, event);
}

bool TabbarFocusManager::moveWithinItem(FocusInterface *element, int flag, Qt::FocusReason reason)
{
    if (!allElementsFocusable())
        return false;
    auto *item = dynamic_cast<FrameFocusInterface *>(element);
    if (!item || !item->moveFocusPart(flag))
        return false;
    element->takeFocus(reason);
    return true;
}

void TabbarFocusManager::focusNext(FocusInterface *currentElement)
{
    if (moveWithinItem(currentElement, 2, Qt::TabFocusReason))
        return;
    const int i = m_members.indexOf(currentElement);
    // An element that is not a member gives i = -1, which matches size() only for an empty list,
    // and isValidIndex() then refuses. With three tabs, leaving index 2 enters the current tab's
    // content, whichever tab that is.
    if (i + 1 == m_members.size() && !(context() && context()->krsCon().focusKeepInGroup())
        && isValidIndex(m_currentIndex)) {
        m_members.at(m_currentIndex)->focusInside(FocusInterface::SearchForward);
        return;
    }
    FocusManager::focusNext(currentElement);
}

void TabbarFocusManager::focusPrev(FocusInterface *currentElement)
{
    if (moveWithinItem(currentElement, 1, Qt::BacktabFocusReason))
        return;
    FocusManager::focusPrev(currentElement);
}

bool TabbarFocusManager::focusNextChild(const FocusManager *from)
{
    const QList<FocusManager *> managers = m_memberManagers.values();
    // Hands the base class the bar itself as the starting point instead of the content's manager.
    if (managers.contains(const_cast<FocusManager *>(from)))
        return FocusManager::focusNextChild(this);
    return FocusManager::focusNextChild(from);
}

bool TabbarFocusManager::focusPrevChild(const FocusManager *from)
{
    const QList<FocusManager *> managers = m_memberManagers.values();
    for (auto it = managers.crbegin(); it != managers.crend(); ++it) {
        // Going backward out of a page's content returns to the tabs through focusLast(),
        // whichever tab owns that content.
        if (*it == from)
            return focusLast();
    }
    return FocusManager::focusPrevChild(from);
}

bool TabbarFocusManager::setFocus(FocusInterface::SearchParameters newEl)
{
    if (newEl & FocusInterface::SearchBackward) {
        if (newEl & FocusInterface::SearchPreferOuter)
            return focusLast();
        // This result is final: the base class is not tried if the content takes no focus.
        if (!(context() && context()->krsCon().focusKeepInGroup()) && isValidIndex(m_currentIndex))
            return m_members.at(m_currentIndex)->focusInside(FocusInterface::SearchBackward);
    }
    return FocusManager::setFocus(newEl);
}
