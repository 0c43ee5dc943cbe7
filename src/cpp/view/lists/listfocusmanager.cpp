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
