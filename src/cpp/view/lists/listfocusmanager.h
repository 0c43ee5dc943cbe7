#pragma once

#include "view/windows/itemviewfocusmanager.h"

class TableView;

// The focus manager of a list window. The window frame keeps the list's own manager first in
// line for the list's keys; this one lets the list take the keys it answers itself (the menu
// key, every key while its key handling is off, the release of Shift or Control after marking)
// before the other keys are mapped to key functions. Entered from the focus tree, the list takes
// the keyboard with its rows as they are: it moves no row by keys of its own.
class ListFocusManager : public ItemViewFocusManager
{
public:
    ListFocusManager(GlobalContext *context, TableView *view);

    bool eventFilter(QObject *watched, QEvent *event) override;
    using ItemViewFocusManager::setFocus;
    bool setFocus(FocusInterface::SearchParameters newEl) override;

private:
    TableView *m_list;
};
