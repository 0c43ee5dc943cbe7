#include "view/lists/listfocusmanager.h"

#include "view/lists/tableview.h"

ListFocusManager::ListFocusManager(GlobalContext *context, TableView *view)
    : ItemViewFocusManager(context, view, view), m_list(view)
{
}

bool ListFocusManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && m_list->takeOwnKey(event))
        return true;
    return ItemViewFocusManager::eventFilter(watched, event);
}

bool ListFocusManager::setFocus(FocusInterface::SearchParameters newEl)
{
    if (ItemViewFocusManager::setFocus(newEl))
        return true;
    // The list answers no move, so without this the focus left the window before it for nowhere.
    if (!m_list->hasItems() || !m_list->isVisible())
        return false;
    m_list->setFocus(newEl & FocusInterface::SearchBackward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}
