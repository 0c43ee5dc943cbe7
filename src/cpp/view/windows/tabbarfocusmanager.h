#pragma once

#include "view/windows/focusmanager.h"

class QWidget;

/// The focus manager of a tab bar. Its members are the tab items in tab order; an item's
/// member manager is the focus manager of that tab's content. Moving on from the last item,
/// or entering the bar backward, goes into the current tab's content; leaving a tab's content
/// leaves the bar rather than moving on to the next item.
class TabbarFocusManager : public FocusManager
{
    Q_OBJECT

public:
    TabbarFocusManager(GlobalContext *context, QWidget *tabBar);
    ~TabbarFocusManager() override;

    int currentIndex() const { return m_currentIndex; }
    bool focusNextChild(const FocusManager *from) override;
    bool focusPrevChild(const FocusManager *from) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void processCurrentChanged(int index);
    bool setFocus(FocusInterface::SearchParameters newEl) override;
    bool setFocus() { return setFocus(FocusInterface::SearchRestore); }

protected slots:
    void focusNext(FocusInterface *currentElement) override;
    void focusPrev(FocusInterface *currentElement) override;

private:
    bool isValidIndex(int index) const { return index >= 0 && index < m_members.size(); }
    // With every element focusable, a tab item first moves the focus through its own parts.
    bool moveWithinItem(FocusInterface *element, int flag, Qt::FocusReason reason);

    int m_currentIndex = -1;
};
