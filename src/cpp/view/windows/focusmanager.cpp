/*
 * Moves the keyboard focus through a tree of managers. Each one holds an ordered member list, the
 * members' own managers keyed by list index, and optionally a chained manager that comes after its
 * members. eventFilter() is the entry: focus-in events update the current member, and key presses
 * become shortcuts, focus moves or forwarded printable keys. A move that runs off a list climbs
 * through the parent pointers, depending on focusMode(), while activate() walks down from the root
 * so that other managers give up their current member. Members are borrowed and have to be removed
 * before they are destroyed.
 */
#include "view/windows/focusmanager.h"

#include "model/keymodel.h"
#include "service/globalcontext.h"
#include "view/windows/zwqeevent.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <cstring>

FocusManager::FocusManager(GlobalContext *context, QObject *parent)
    : QObject(parent), m_context(context)
{
}

FocusManager::~FocusManager() = default;

int FocusManager::focusMode() const
{
    // Without a context the mode is ToParent, which the switches below handle in their default
    // branch.
    return m_context ? m_context->krsCon().focusMode() : ToParent;
}

bool FocusManager::allElementsFocusable() const
{
    return m_context && m_context->krsCon().allElementsFocusable();
}

void FocusManager::connectToParent(FocusManager *manager)
{
    // Here this is the parent and the argument the child. The unique connection keeps a repeated
    // call from delivering a shortcut twice.
    manager->m_parentManager = this;
    connect(manager, SIGNAL(processShortcutToParent(QList<int>)), this,
            SLOT(checkAndProcessShortcut(QList<int>)), Qt::UniqueConnection);
}

void FocusManager::disconnectFromParent(FocusManager *manager)
{
    // A child that has since been given another parent keeps that one.
    if (manager->m_parentManager == this)
        manager->m_parentManager = nullptr;
    disconnect(manager, SIGNAL(processShortcutToParent(QList<int>)), this,
               SLOT(checkAndProcessShortcut(QList<int>)));
}

void FocusManager::addElement(FocusInterface *element, int index)
{
    if (!element)
        return;
    // A negative index or one past the end appends; tabRemovedWindow() passes -1 for this.
    if (index < 0 || index > m_members.size()) {
        index = m_members.size();
        m_members.append(element);
    } else {
        m_members.insert(index, element);
        // Managers are keyed by member index, so those at or after the insertion point move up by
        // one: with managers at 0, 1 and 2, an insertion at 1 gives 0, 2 and 3. This must happen
        // before the new member's own manager is stored at the index, or it would overwrite a
        // neighbour.
        QMap<int, FocusManager *> moved;
        for (auto it = m_memberManagers.cbegin(); it != m_memberManagers.cend(); ++it)
            moved.insert(it.key() >= index ? it.key() + 1 : it.key(), it.value());
        m_memberManagers = moved;
    }
    element->installFocusFilter(this);
    if (FocusManager *own = element->focusManager()) {
        m_memberManagers.insert(index, own);
        connectToParent(own);
    }
}

void FocusManager::removeElement(FocusInterface *element)
{
    const int index = m_members.indexOf(element);
    // A window that sits in a tab host is not in the member list, only in the separate list.
    if (index < 0) {
        m_windowsInTabHosts.removeAll(element);
        return;
    }
    // The reverse shift of addElement(): with managers at 0, 1 and 3, removing member 1 unlinks
    // its manager and leaves 0 and 2.
    QMap<int, FocusManager *> moved;
    for (auto it = m_memberManagers.cbegin(); it != m_memberManagers.cend(); ++it) {
        if (it.key() == index)
            disconnectFromParent(it.value());
        else
            moved.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
    }
    m_memberManagers = moved;
    m_members.removeAt(index);
    // Both pointers are borrowed, so neither may outlast the member's place in the list. The focus
    // is not moved to another member.
    if (m_currentMember == element)
        m_currentMember = nullptr;
    if (m_rememberedMember == element)
        m_rememberedMember = nullptr;
    // More managers than members means that the keys no longer match the list, so the map is built
    // again by position.
    if (m_memberManagers.size() > m_members.size()) {
        m_memberManagers.clear();
        for (int i = 0; i < m_members.size(); ++i) {
            if (FocusManager *own = m_members.at(i)->focusManager()) {
                m_memberManagers.insert(i, own);
                own->m_parentManager = this;
            }
        }
    }
}

void FocusManager::clear()
{
    m_members.clear();
    m_windowsInTabHosts.clear();
    m_memberManagers.clear();
    m_currentMember = nullptr;
}

void FocusManager::addTabHost(FocusInterface *element, int index)
{
    addElement(element, index);
    // Tab hosts announce the windows they take in and give back; other members do not.
    auto *host = dynamic_cast<QObject *>(element);
    // FocusInterface is no QObject, hence the cast to reach the meta object. Checking for the
    // signal first avoids connecting a host that does not declare it.
    if (host && host->metaObject()->indexOfSignal("addedWindow(FocusInterface*)") >= 0) {
        connect(host, SIGNAL(addedWindow(FocusInterface*)), this,
                SLOT(tabAddedWindow(FocusInterface*)), Qt::UniqueConnection);
        connect(host, SIGNAL(removedWindow(FocusInterface*)), this,
                SLOT(tabRemovedWindow(FocusInterface*)), Qt::UniqueConnection);
    }
}

void FocusManager::removeTabHost(FocusInterface *element)
{
    removeElement(element);
    auto *host = dynamic_cast<QObject *>(element);
    if (host && host->metaObject()->indexOfSignal("addedWindow(FocusInterface*)") >= 0) {
        disconnect(host, SIGNAL(addedWindow(FocusInterface*)), this,
                   SLOT(tabAddedWindow(FocusInterface*)));
        disconnect(host, SIGNAL(removedWindow(FocusInterface*)), this,
                   SLOT(tabRemovedWindow(FocusInterface*)));
    }
}

void FocusManager::tabAddedWindow(FocusInterface *element)
{
    // While a window is in a tab host it is no member here, so moving through the list reaches the
    // host and not the window as well.
    removeElement(element);
    if (element && !m_windowsInTabHosts.contains(element))
        m_windowsInTabHosts.append(element);
}

void FocusManager::tabRemovedWindow(FocusInterface *element)
{
    // Only windows noted by tabAddedWindow() come back, which keeps an unknown one from being
    // added. The window returns at the end of the list, not at its former index.
    if (m_windowsInTabHosts.removeAll(element) > 0)
        addElement(element, -1);
}

void FocusManager::setSuspended(bool suspended)
{
    m_suspended = suspended;
    // Releasing the suspension gives the focus back to the current member, if there is one.
    if (!suspended && m_currentMember)
        m_currentMember->takeFocus(Qt::TabFocusReason);
}

void FocusManager::setChildManager(FocusManager *manager)
{
    // One chained manager at a time: the former one is unlinked first, and null just ends the
    // chain. The new one gets this manager as its parent, so moves that run off its list come back
    // here.
    if (m_chainedManager && m_chainedManager != manager)
        disconnectFromParent(m_chainedManager);
    m_chainedManager = manager;
    m_hasChainedManager = manager != nullptr;
    if (manager)
        connectToParent(manager);
}

FocusManager *FocusManager::rootManager()
{
    FocusManager *root = this;
    // Relies on the parent links having no cycle; the loop would not end otherwise.
    while (root->m_parentManager)
        root = root->m_parentManager;
    return root;
}

void FocusManager::activate()
{
    rootManager()->setActiveManager(this);
}

void FocusManager::setActiveManager(FocusManager *active)
{
    // Every manager reached except the active one sets its current member aside, where
    // focusByParameters() can pick it up again. A manager without a current member keeps what it
    // remembered earlier.
    if (active != this && m_currentMember) {
        m_rememberedMember = m_currentMember;
        m_currentMember = nullptr;
    }
    if (m_chainedManager)
        m_chainedManager->setActiveManager(active);
    const QList<FocusManager *> managers = m_memberManagers.values();
    for (FocusManager *own : managers)
        own->setActiveManager(active);
}

void FocusManager::setCurrentMember(FocusInterface *member)
{
    if (!m_members.contains(member))
        return;
    // Set before activate(), whose walk leaves the active manager's current member alone.
    m_currentMember = member;
    member->takeFocus(Qt::TabFocusReason);
    activate();
}

void FocusManager::focusAt(int index)
{
    if (m_members.isEmpty())
        return;
    // An index outside the list means the last member, which is how KeyLast with -1 works.
    m_currentMember = index >= 0 && index < m_members.size() ? m_members.at(index)
                                                             : m_members.last();
    m_currentMember->takeFocus(Qt::TabFocusReason);
}

void FocusManager::focusNext(FocusInterface *currentElement)
{
    // An element that is not in the list gives -1, so in a non-empty list the move goes to the
    // first member.
    int i = m_members.indexOf(currentElement);
    if (i + 1 == m_members.size()) {
        switch (focusMode()) {
        case WrapAround:
            // The common step below adds one, so -1 leads to the first member.
            i = -1;
            break;
        case NextGroup:
            // The focus left for another group; a wrap back into this one keeps its member.
            if (m_chainedManager && m_chainedManager->setFocus(FocusInterface::SearchForward)) {
                if (m_currentMember == currentElement)
                    m_currentMember = nullptr;
                return;
            }
            // This manager is not among its own member managers, so the search finds no successor
            // here and climbs to the parent, or goes round if this is the root.
            if (focusNextChild(this) && m_currentMember == currentElement)
                m_currentMember = nullptr;
            break;
        case KeepInGroup:
            break;
        default:
            // The chained manager follows the last member, so it is entered before the parent is
            // asked.
            if (m_chainedManager)
                m_chainedManager->setFocus(FocusInterface::SearchForward);
            else if (m_parentManager)
                m_parentManager->focusNextChild(this);
            break;
        }
    }
    // Fails when the last member stays put, as with KeepInGroup, and for an empty list.
    if (i + 1 >= 0 && i + 1 < m_members.size()) {
        m_currentMember = m_members.at(i + 1);
        m_currentMember->takeFocus(Qt::TabFocusReason);
    }
}

void FocusManager::focusPrev(FocusInterface *currentElement)
{
    const int i = m_members.indexOf(currentElement);
    // Unlike in focusNext(), an unknown element moves nothing.
    if (i < 0)
        return;
    if (i > 0) {
        m_currentMember = m_members.at(i - 1);
        m_currentMember->takeFocus(Qt::TabFocusReason);
        return;
    }
    switch (focusMode()) {
    case WrapAround:
        m_currentMember = m_members.last();
        m_currentMember->takeFocus(Qt::TabFocusReason);
        break;
    case NextGroup:
        focusPrevChild(this);
        // If the search came round to this manager and chose another member, that choice is kept.
        if (m_currentMember == currentElement)
            m_currentMember = nullptr;
        break;
    case KeepInGroup:
        break;
    default:
        if (m_parentManager)
            m_parentManager->focusPrevChild(this);
        break;
    }
}

bool FocusManager::focusNextChild(const FocusManager *from)
{
    // The chain comes after all members, so a move leaving it skips the member managers and goes
    // straight up.
    if (from != m_chainedManager) {
        bool passed = false;
        // The map yields its managers in member order. With A, B and C and a move out of B, only C
        // is tried; A comes before B and is passed over.
        const QList<FocusManager *> managers = m_memberManagers.values();
        for (FocusManager *own : managers) {
            if (passed && own->setFocus(FocusInterface::SearchRestore))
                return true;
            if (own == from)
                passed = true;
        }
    }
    if (m_parentManager)
        return m_parentManager->focusNextChild(this);
    // Only the root gets here. Going round to the start is reserved for NextGroup; the other modes
    // stop.
    if (focusMode() != NextGroup)
        return false;
    if (!m_members.isEmpty() && m_currentMember == m_members.last() && m_chainedManager)
        return m_chainedManager->focusFirst();
    return focusFirst();
}

bool FocusManager::focusPrevChild(const FocusManager *from)
{
    // Going back out of the chain leads to this manager's own last member.
    if (m_chainedManager && from == m_chainedManager) {
        if (!m_members.isEmpty() && focusLast())
            return true;
    } else {
        bool passed = false;
        const QList<FocusManager *> managers = m_memberManagers.values();
        // Walks the managers from the end, so those before the one being left are tried, the
        // nearest first, and each is entered at its end.
        for (auto it = managers.crbegin(); it != managers.crend(); ++it) {
            if (passed && (*it)->setFocus(FocusInterface::SearchBackward))
                return true;
            if (*it == from)
                passed = true;
        }
    }
    if (m_parentManager)
        return m_parentManager->focusPrevChild(this);
    const int mode = focusMode();
    // Stops for these two modes only, whereas focusNextChild() goes round for NextGroup alone.
    if (mode == KeepInGroup || mode == WrapAround)
        return false;
    if (!m_members.isEmpty() && m_currentMember == m_members.first() && m_chainedManager)
        return m_chainedManager->focusLast();
    return focusLast();
}

bool FocusManager::focusFirst()
{
    if (m_members.isEmpty()) {
        if (!m_chainedManager)
            return false;
        // With no members the chain stands in for them; the result is true whether or not it could
        // take the focus.
        m_chainedManager->setFocus(FocusInterface::SearchRestore);
        return true;
    }
    m_currentMember = m_members.first();
    return focusByParameters(FocusInterface::SearchForward, false);
}

bool FocusManager::focusLast()
{
    if (m_members.isEmpty()) {
        if (!m_chainedManager)
            return false;
        m_chainedManager->focusLast();
        return true;
    }
    m_currentMember = m_members.last();
    if (m_currentMember->takeFocus(Qt::BacktabFocusReason))
        return true;
    // The last member refused, so the search continues towards the start of the list.
    return focusByParameters(FocusInterface::SearchBackward, false);
}

bool FocusManager::focusByParameters(FocusInterface::SearchParameters params, bool skipCurrent)
{
    if (m_members.isEmpty())
        return false;
    const bool backward = params & FocusInterface::SearchBackward;
    int index = 0;
    // The start is the current member, else the remembered one, else the end given by the
    // direction. Without a direction and with neither member known there is no start, and the
    // search fails. The contains() checks keep a pointer to a removed member from being used.
    if (m_currentMember && m_members.contains(m_currentMember)) {
        index = m_members.indexOf(m_currentMember);
    } else if (m_rememberedMember && m_members.contains(m_rememberedMember)) {
        m_currentMember = m_rememberedMember;
        m_rememberedMember = nullptr;
        index = m_members.indexOf(m_currentMember);
    } else if (params & FocusInterface::SearchForward) {
        m_currentMember = m_members.first();
    } else if (backward) {
        m_currentMember = m_members.last();
        index = m_members.size() - 1;
    } else {
        m_currentMember = nullptr;
    }
    if (!m_currentMember)
        return false;
    const Qt::FocusReason reason = backward ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    // With skipCurrent the start member is still asked to take the focus, but the search goes on
    // past it.
    if (m_currentMember->takeFocus(reason) && !skipCurrent)
        return true;
    const bool wrap = focusMode() == WrapAround;
    // A wrapping search stops once every member has been tried.
    for (int tried = 1; tried < m_members.size(); ++tried) {
        // With four members, a start at 2 and a forward search, wrapping tries 3, 0 and 1; without
        // wrapping it tries 3 and stops.
        index += backward ? -1 : 1;
        if (index < 0 || index >= m_members.size()) {
            if (!wrap)
                break;
            index = backward ? m_members.size() - 1 : 0;
        }
        m_currentMember = m_members.at(index);
        if (m_currentMember->takeFocus(reason))
            return true;
    }
    // Without wrapping, the member reached last stays current and is asked once more, which
    // decides the result. A wrapping search has already asked the others and reports failure.
    return !wrap && m_currentMember->takeFocus(reason);
}

bool FocusManager::setFocus(FocusInterface::SearchParameters newEl)
{
    const bool backward = newEl & FocusInterface::SearchBackward;
    // A lone member without a chain lets the parent take a backward move first; if the parent
    // declines, the focus enters here as usual.
    if ((newEl & FocusInterface::SearchPreferOuter) && backward && m_members.size() == 1
        && !m_chainedManager && m_parentManager && m_parentManager->setFocus(newEl)) {
        return true;
    }
    // Going backward, the chain is met before the members because it follows them. It also serves
    // when there are no members, and its own result is not passed on.
    if (m_members.isEmpty() || backward) {
        if (m_chainedManager) {
            m_chainedManager->setFocus(newEl);
            return true;
        }
        if (m_members.isEmpty())
            return false;
    }
    if (newEl & FocusInterface::SearchForward)
        m_currentMember = m_members.first();
    else if (backward)
        m_currentMember = m_members.last();
    else if (!m_currentMember || !m_members.contains(m_currentMember))
        m_currentMember = m_members.first();
    // The result of takeFocus() is not checked, so true means that there was something to enter.
    // activate() is not called here; eventFilter() does so when the focus-in event arrives.
    m_currentMember->takeFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

FocusInterface *FocusManager::shortcutOwner(const QList<int> &keyFunctions) const
{
    const QList<FocusInterface *> members = m_members;
    // If several members share a key, the first in list order wins. Windows held in tab hosts are
    // not searched.
    for (FocusInterface *member : members) {
        if (member->hasShortcut() && keyFunctions.contains(member->shortcutKey()))
            return member;
    }
    return nullptr;
}

bool FocusManager::processShortcut(QList<int> keyFunctions)
{
    FocusInterface *owner = shortcutOwner(keyFunctions);
    if (!owner)
        return false;
    // The owner becomes current and its manager active before the shortcut runs, so its handler
    // finds the focus already moved.
    m_currentMember = owner;
    owner->takeFocus(Qt::TabFocusReason);
    activate();
    owner->processShortCut();
    return true;
}

void FocusManager::checkAndProcessShortcut(QList<int> keyFunctions)
{
    // The signal reaches the parent's same slot through connectToParent(), so the shortcut climbs
    // one manager at a time until a member owns it.
    if (!processShortcut(keyFunctions))
        emit processShortcutToParent(keyFunctions);
}

bool FocusManager::forwardPrintableKey(QKeyEvent *event, FocusManager *from)
{
    // No key is used at this level: the chain is asked first, then the member managers, and the
    // first to accept ends the search.
    if (m_chainedManager && m_chainedManager->forwardPrintableKey(event, from))
        return true;
    const QList<FocusManager *> managers = m_memberManagers.values();
    for (FocusManager *own : managers) {
        if (own->forwardPrintableKey(event, from))
            return true;
    }
    return false;
}

bool FocusManager::processKeyFunction(int keyFunction, FocusInterface *element)
{
    // Without an element there is nothing to move from, so the key can only go down the chain.
    if (!element)
        return m_chainedManager && m_chainedManager->processKeyFunction(keyFunction, nullptr);
    switch (keyFunction) {
    case KeyNext:
    case KeyNextGroup:
        focusNext(element);
        return true;
    case KeyPrevious:
    case KeyPreviousGroup:
        focusPrev(element);
        return true;
    case KeyFirst:
        // The key counts as used even if the list is empty and nothing moves.
        focusAt(0);
        return true;
    case KeyLast:
        focusAt(-1);
        return true;
    default:
        return element->processFocusKey(uint(keyFunction));
    }
}

FocusInterface *FocusManager::memberFor(QObject *watched) const
{
    for (FocusInterface *member : m_members) {
        // An event may come from the member object itself or from the widget that takes focus for
        // it, so both are compared.
        if (member->focusWidget() == watched || dynamic_cast<QObject *>(member) == watched)
            return member;
    }
    return nullptr;
}


bool FocusManager::filterCommonKeys(QKeyEvent *event, bool *handled)
{
    *handled = true;
    // While key handling is disabled, each key press is sent out as an event record and goes no
    // further, shortcuts included.
    if (m_keyHandlingDisabled) {
        emit sendEvent(ZWQeevent::keyEventRecord(event));
        return true;
    }
    if (m_context && m_context->keyModel().isShortcutKey(event)) {
        // The key is used up even if no member owns the shortcut, since this call reports no
        // result.
        checkAndProcessShortcut(m_context->keyModel().keyCodes(event));
        return true;
    }
    *handled = false;
    return false;
}

// Page Up and Page Down are shortcuts a form's button may own; in a list, table or tree they page
// the view unless such a button claims them, rather than being dropped.
bool FocusManager::isPageKeyOfItemView(QObject *watched, QKeyEvent *event) const
{
    // A true result therefore implies a context, and eventFilter() relies on that when it reads
    // the key model.
    if (!m_context || !qobject_cast<QAbstractItemView *>(watched))
        return false;
    const int code = m_context->keyCode(event);
    return code == KeyPageUp || code == KeyPageDown;
}

bool FocusManager::takenAsShortcut(const QList<int> &keyFunctions)
{
    // Climbs like checkAndProcessShortcut() but by direct calls, so the caller learns whether a
    // member claimed the key.
    for (FocusManager *manager = this; manager; manager = manager->parentManager()) {
        if (manager->processShortcut(keyFunctions))
            return true;
    }
    return false;
}

bool FocusManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // Clicks and focus changes made elsewhere are picked up here as well. The event is only
        // observed, so the widget still receives it.
        if (FocusInterface *member = memberFor(watched)) {
            m_currentMember = member;
            activate();
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Has to come before filterCommonKeys(), which uses up shortcut keys even without an owner. An
    // unclaimed page key gives false here and so reaches the view.
    if (!m_keyHandlingDisabled && isPageKeyOfItemView(watched, key))
        return takenAsShortcut(m_context->keyModel().keyCodes(key));
    bool handled = false;
    const bool consumed = filterCommonKeys(key, &handled);
    if (handled)
        return consumed;
    // Without a context the code is 0 and no key function is tried.
    const int code = m_context ? m_context->keyCode(key) : 0;
    if (code != 0) {
        if (FocusInterface *member = memberFor(watched)) {
            // A key that the member does not use falls through and may still be forwarded as a
            // printable one.
            if (processKeyFunction(code, member))
                return true;
        }
    }
    if (code == KeyActivate || !KeyModel::isPrintableKey(key))
        return false;
    // Starts at the root so that the whole tree can be offered the key; this manager is passed
    // along as its origin.
    return rootManager()->forwardPrintableKey(key, this);
}
