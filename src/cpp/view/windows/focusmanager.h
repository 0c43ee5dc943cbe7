#pragma once

#include "records/bcalltyp.h"
#include "view/windows/focusinterface.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class GlobalContext;
class QKeyEvent;

/// One node of the tree of keyboard focus managers. Its members (windows, dialogs, tab hosts,
/// elements) keep list order; a member with a manager of its own is a child node, and one
/// further manager may be chained behind the own members (a window's header manager is chained
/// to its content's). Key presses of the members' focus widgets become key function codes of
/// the key model, which move the focus in list order and through the tree as the configured
/// focus mode says. The manager owns neither members nor managers.
class FocusManager : public QObject
{
    Q_OBJECT

public:
    // Focus modes of the client configuration: what happens at the end of a group.
    enum FocusMode { ToParent = 0, NextGroup = 1, KeepInGroup = 2, WrapAround = 3 };
    // Key function codes the base manager acts on.
    enum KeyFunction {
        KeyNext = 1,
        KeyPrevious = 2,
        KeyNextGroup = 3,
        KeyPreviousGroup = 4,
        KeyFirst = 11,
        KeyLast = 12,
        KeyActivate = 21,
        KeyPageUp = 49,
        KeyPageDown = 50,
    };
    FocusManager(GlobalContext *context, QObject *parent);
    ~FocusManager() override;

    GlobalContext *context() const { return m_context; }

    /// index -1 appends.
    virtual void addElement(FocusInterface *element, int index = -1);
    virtual void removeElement(FocusInterface *element);
    /// Forgets the members; parent, chained manager and remembered member stay.
    virtual void clear();
    /// While suspended nothing is handed the focus; resuming gives it back to the current member.
    virtual void setSuspended(bool suspended);
    virtual void setActiveManager(FocusManager *active);
    /// A member manager or the chained manager ran off its end forward; true when the focus
    /// found a new place.
    virtual bool focusNextChild(const FocusManager *from);
    virtual bool focusPrevChild(const FocusManager *from);
    virtual bool focusFirst();
    virtual bool focusLast();
    /// Offers a printable key to the key catchers below this manager.
    virtual bool forwardPrintableKey(QKeyEvent *event, FocusManager *from);
    virtual bool processShortcut(QList<int> keyFunctions);
    virtual bool processKeyFunction(int keyFunction, FocusInterface *element);
    virtual bool focusByParameters(FocusInterface::SearchParameters params, bool skipCurrent);

    /// The chained manager, whose members follow the own ones.
    void setChildManager(FocusManager *manager);
    FocusManager *chainedManager() const { return m_chainedManager; }
    FocusManager *parentManager() const { return m_parentManager; }
    FocusManager *rootManager();
    void setKeyHandlingDisabled(bool disabled) { m_keyHandlingDisabled = disabled; }
    bool isKeyHandlingDisabled() const { return m_keyHandlingDisabled; }
    bool isSuspended() const { return m_suspended; }
    /// Makes a member current, gives it the focus and tells the root.
    void setCurrentMember(FocusInterface *member);
    FocusInterface *currentMember() const { return m_currentMember; }
    FocusInterface *rememberedMember() const { return m_rememberedMember; }
    /// A valid index makes that member current, any other the last one; it then takes the focus.
    void focusAt(int index);
    int count() const { return m_members.size(); }
    QList<FocusInterface *> members() const { return m_members; }
    /// The manager entered for a member, or null.
    FocusManager *memberManager(int index) const { return m_memberManagers.value(index); }
    QList<FocusInterface *> windowsInTabHosts() const { return m_windowsInTabHosts; }

    /// The e/2 record of a key press for the server: kind 7 with the key, its modifiers and
    /// their portable text.

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    /// Enters this manager from outside.
    virtual bool setFocus(FocusInterface::SearchParameters newEl = FocusInterface::SearchRestore);
    /// The first member owning one of the key functions as its shortcut takes it; else the
    /// parent is asked.
    virtual void checkAndProcessShortcut(QList<int> keyFunctions);
    /// The member after the given one takes the focus; at the end the focus mode decides.
    virtual void focusNext(FocusInterface *currentElement);
    virtual void focusPrev(FocusInterface *currentElement);
    /// A tab host is a member whose windows leave the member list while they are in it.
    void addTabHost(FocusInterface *element, int index = -1);
    void removeTabHost(FocusInterface *element);

signals:
    void processShortcutToParent(QList<int> keyFunctions);
    /// Key records of members whose key handling is off, complete for the server.
    void sendEvent(bcallTyp event);

protected:
    /// The configured focus mode: 0 to the parent, 1 next group, 2 keep in group, 3 wrap.
    int focusMode() const;
    bool allElementsFocusable() const;
    /// Tells the root of the tree that this manager is the active one.
    void activate();
    FocusInterface *shortcutOwner(const QList<int> &keyFunctions) const;
    /// The member whose focus widget (or the member itself) is the watched object.
    FocusInterface *memberFor(QObject *watched) const;
    /// Key handling shared by all managers: disabled keys to the server, shortcuts up the
    /// tree. True when the key is consumed; *handled tells whether it was taken at all.
    bool filterCommonKeys(QKeyEvent *event, bool *handled);
    bool isPageKeyOfItemView(QObject *watched, QKeyEvent *event) const;
    /// Whether a member of this manager or of one above it owns one of the shortcuts and took it.
    bool takenAsShortcut(const QList<int> &keyFunctions);

    QList<FocusInterface *> m_members;
    QMap<int, FocusManager *> m_memberManagers;
    FocusInterface *m_currentMember = nullptr;
    FocusInterface *m_rememberedMember = nullptr;
    QList<FocusInterface *> m_windowsInTabHosts;

private slots:
    void tabAddedWindow(FocusInterface *element);
    void tabRemovedWindow(FocusInterface *element);

private:
    void connectToParent(FocusManager *manager);
    void disconnectFromParent(FocusManager *manager);

    GlobalContext *m_context = nullptr;
    bool m_hasChainedManager = false;
    bool m_keyHandlingDisabled = false;
    bool m_suspended = false;
    QPointer<FocusManager> m_parentManager;
    QPointer<FocusManager> m_chainedManager;
};
