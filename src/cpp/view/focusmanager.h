#pragma once

#include "records/bcalltyp.h"
#include "view/focusinterface.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class GlobalContext;

/// One node of the tree of keyboard focus managers. Its members (windows, dialogs, tab hosts,
/// elements) keep list order; a member with a manager of its own is a child node, and one
/// further manager may be chained behind the own members (a window's header manager is chained
/// to its content's). The manager owns neither members nor managers.
class FocusManager : public QObject
{
    Q_OBJECT

public:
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
    virtual bool focusFirst();
    virtual bool focusLast();
    virtual bool processShortcut(QList<int> keyFunctions);
    virtual bool focusByParameters(FocusInterface::SearchParameters params, bool skipCurrent);

    /// The chained manager, whose members follow the own ones.
    void setChildManager(FocusManager *manager);
    FocusManager *chainedManager() const { return m_chainedManager; }
    FocusManager *parentManager() const { return m_parentManager; }
    void setKeyHandlingDisabled(bool disabled) { m_keyHandlingDisabled = disabled; }
    bool isKeyHandlingDisabled() const { return m_keyHandlingDisabled; }
    bool isSuspended() const { return m_suspended; }
    /// Makes a member current, gives it the focus and tells the root.
    void setCurrentMember(FocusInterface *member);
    FocusInterface *currentMember() const { return m_currentMember; }
    /// A valid index makes that member current, any other the last one; it then takes the focus.
    void focusAt(int index);
    int count() const { return m_members.size(); }
    QList<FocusInterface *> members() const { return m_members; }
    /// The manager entered for a member, or null.
    FocusManager *memberManager(int index) const { return m_memberManagers.value(index); }

public slots:
    /// Enters this manager from outside.
    virtual bool setFocus(FocusInterface::SearchParameters newEl = FocusInterface::SearchRestore);
    /// The first member owning one of the key functions as its shortcut takes it; else the
    /// parent is asked.
    virtual void checkAndProcessShortcut(QList<int> keyFunctions);

signals:
    void processShortcutToParent(QList<int> keyFunctions);
    /// Key records of members whose key handling is off, complete for the server.
    void sendEvent(bcallTyp event);

protected:
    /// The configured focus mode: 0 to the parent, 1 next group, 2 keep in group, 3 wrap.
    int focusMode() const;
    /// Tells the root of the tree that this manager is the active one.
    void activate();
    FocusInterface *shortcutOwner(const QList<int> &keyFunctions) const;

    QList<FocusInterface *> m_members;
    QMap<int, FocusManager *> m_memberManagers;
    FocusInterface *m_currentMember = nullptr;
    FocusInterface *m_rememberedMember = nullptr;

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
