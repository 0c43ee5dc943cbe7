/*
 * Moves the keyboard focus through a tree of managers. Searches walk the own members in list order
 * and ask them to take the focus, while a chained manager stands behind them. A shortcut nobody
 * here owns climbs to the parent by signal. Activation climbs to the root and comes down again, so
 * that just the active manager keeps a current member and the others remember theirs.
 */
#include "view/focusmanager.h"

#include "service/globalcontext.h"

FocusManager::FocusManager(GlobalContext *context, QObject *parent)
    : QObject(parent), m_context(context)
{
}

FocusManager::~FocusManager() = default;

int FocusManager::focusMode() const
{
    return m_context ? m_context->krsCon().focusMode() : 0;
}

void FocusManager::connectToParent(FocusManager *manager)
{
    manager->m_parentManager = this;
    // Linking the same manager again must not add a second connection, or one shortcut would be
    // handled twice.
    connect(manager, &FocusManager::processShortcutToParent, this,
            &FocusManager::checkAndProcessShortcut, Qt::UniqueConnection);
}

void FocusManager::disconnectFromParent(FocusManager *manager)
{
    // A manager that has meanwhile been linked to another parent keeps that parent.
    if (manager->m_parentManager == this)
        manager->m_parentManager = nullptr;
    disconnect(manager, &FocusManager::processShortcutToParent, this,
               &FocusManager::checkAndProcessShortcut);
}

void FocusManager::addElement(FocusInterface *element, int index)
{
    if (!element)
        return;
    if (index < 0 || index > m_members.size()) {
        index = m_members.size();
        m_members.append(element);
    } else {
        m_members.insert(index, element);
        // The keys are member indexes, so they move with the list: managers at 1 and 3 stand at 1
        // and 4 after an insertion at 2. A new map is built because shifting in place could
        // overwrite a neighbour.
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
    if (index < 0)
        return;
    // The reverse shift: with managers at 1, 2 and 4, removing member 2 unlinks its manager and
    // leaves keys 1 and 3.
    QMap<int, FocusManager *> moved;
    for (auto it = m_memberManagers.cbegin(); it != m_memberManagers.cend(); ++it) {
        if (it.key() == index)
            disconnectFromParent(it.value());
        else
            moved.insert(it.key() > index ? it.key() - 1 : it.key(), it.value());
    }
    m_memberManagers = moved;
    m_members.removeAt(index);
    if (m_currentMember == element)
        m_currentMember = nullptr;
    if (m_rememberedMember == element)
        m_rememberedMember = nullptr;
    // There can be no more managers than members while the keys are right; if there are, the map
    // is built anew from the members themselves.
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
    m_memberManagers.clear();
    m_currentMember = nullptr;
}

void FocusManager::setSuspended(bool suspended)
{
    m_suspended = suspended;
    if (!suspended && m_currentMember)
        m_currentMember->takeFocus(Qt::TabFocusReason);
}

void FocusManager::setChildManager(FocusManager *manager)
{
    // The earlier chained manager is unlinked first, so its shortcuts no longer climb to this one.
    // Null ends the chain.
    if (m_chainedManager && m_chainedManager != manager)
        disconnectFromParent(m_chainedManager);
    m_chainedManager = manager;
    m_hasChainedManager = manager != nullptr;
    if (manager)
        connectToParent(manager);
}

void FocusManager::activate()
{
    // The root has to hear of it, because the siblings to be deactivated can be reached from there
    // only.
    FocusManager *root = this;
    while (root->m_parentManager)
        root = root->m_parentManager;
    root->setActiveManager(this);
}

// Runs down the whole tree. A manager without a current member keeps what it remembered before, so
// repeated activations do not wipe it.
void FocusManager::setActiveManager(FocusManager *active)
{
    if (active != this && m_currentMember) {
        m_rememberedMember = m_currentMember;
        m_currentMember = nullptr;
    }
    if (m_chainedManager)
        m_chainedManager->setActiveManager(active);
    for (FocusManager *own : qAsConst(m_memberManagers))
        own->setActiveManager(active);
}

void FocusManager::setCurrentMember(FocusInterface *member)
{
    if (!m_members.contains(member))
        return;
    m_currentMember = member;
    member->takeFocus(Qt::TabFocusReason);
    activate();
}

void FocusManager::focusAt(int index)
{
    if (m_members.isEmpty())
        return;
    m_currentMember = index >= 0 && index < m_members.size() ? m_members.at(index)
                                                             : m_members.last();
    m_currentMember->takeFocus(Qt::TabFocusReason);
}

bool FocusManager::focusFirst()
{
    if (m_members.isEmpty()) {
        if (!m_chainedManager)
            return false;
        m_chainedManager->setFocus(FocusInterface::SearchRestore);
        return true;
    }
    // The first member becomes the start of a forward search, so the focus lands on the first one
    // that accepts it.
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
    return focusByParameters(FocusInterface::SearchBackward, false);
}

// Starts at the current member, else at the remembered one, else at the end the direction begins
// with. skipCurrent still offers the focus to the current member but goes on searching; without
// wrapping the walk stops at the edge of the list.
bool FocusManager::focusByParameters(FocusInterface::SearchParameters params, bool skipCurrent)
{
    if (m_members.isEmpty())
        return false;
    const bool backward = params & FocusInterface::SearchBackward;
    int index = 0;
    if (m_currentMember) {
        index = m_members.indexOf(m_currentMember);
    } else if (m_rememberedMember && m_members.contains(m_rememberedMember)) {
        // Checked against the list before use, since clear() leaves the remembered pointer in
        // place.
        m_currentMember = m_rememberedMember;
        m_rememberedMember = nullptr;
        index = m_members.indexOf(m_currentMember);
    } else if (params & FocusInterface::SearchForward) {
        m_currentMember = m_members.first();
    } else if (backward) {
        m_currentMember = m_members.last();
    }
    if (!m_currentMember)
        return false;
    if (index < 0)
        index = 0;
    const Qt::FocusReason reason = backward ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    if (m_currentMember->takeFocus(reason) && !skipCurrent)
        return true;
    const bool wrap = focusMode() == 3;
    // A wrapping search stops once every member has been tried.
    for (int tried = 1; tried < m_members.size(); ++tried) {
        // Of 3 members with the current one at 2, a wrapping forward search asks 0, then 1, and
        // ends.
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
    // The last member tried stays current and its answer is the result, so a lone member skipped
    // above can still keep the focus.
    return m_currentMember->takeFocus(reason);
}

bool FocusManager::setFocus(FocusInterface::SearchParameters newEl)
{
    const bool backward = newEl & FocusInterface::SearchBackward;
    // Going backward, a single member without a chain behind it offers the focus to the parent
    // first and takes it itself if the parent declines.
    if ((newEl & FocusInterface::SearchPreferOuter) && backward && m_members.size() == 1
        && !m_chainedManager && m_parentManager && m_parentManager->setFocus(newEl)) {
        return true;
    }
    if (m_members.isEmpty() || backward) {
        // Chained members follow the own ones, so entering from behind begins with them, as does
        // entering an empty manager.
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
    else if (!m_currentMember)
        m_currentMember = m_members.first();
    m_currentMember->takeFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

FocusInterface *FocusManager::shortcutOwner(const QList<int> &keyFunctions) const
{
    const QList<FocusInterface *> members = m_members;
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
    // The owner takes the focus and this manager becomes active before the shortcut acts, so that
    // its action finds the focus in place.
    m_currentMember = owner;
    owner->takeFocus(Qt::TabFocusReason);
    activate();
    owner->processShortCut();
    return true;
}

void FocusManager::checkAndProcessShortcut(QList<int> keyFunctions)
{
    // Own members come first; the parent repeats the same step, and at a root without a receiver
    // the shortcut ends unhandled.
    if (!processShortcut(keyFunctions))
        emit processShortcutToParent(keyFunctions);
}
