#pragma once

#include "view/windows/focusmanager.h"

class ItemViewFocusInterface;
class QWidget;

/// The focus manager of a list, table or tree view: key functions move the view's current
/// item through the view's ItemViewFocusInterface; at the ends of the view the focus leaves
/// for the rest of the tree as the focus mode says. Keys the view would use for its own
/// navigation never reach it.
class ItemViewFocusManager : public FocusManager
{
    Q_OBJECT

public:
    enum ItemKeyFunction { KeySelectAll = 22, KeyReturn = 38 };

    ItemViewFocusManager(GlobalContext *context, ItemViewFocusInterface *view, QWidget *viewWidget);
    ~ItemViewFocusManager() override;

    ItemViewFocusInterface *view() const { return m_view; }
    bool processKeyFunction(int keyFunction, FocusInterface *element) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    /// Entering the view starts at its first item, or its last one backward.
    bool setFocus(FocusInterface::SearchParameters newEl) override;
    bool setFocus() { return setFocus(FocusInterface::SearchRestore); }

private:
    ItemViewFocusInterface *m_view = nullptr;
    QWidget *m_viewWidget = nullptr;
};
