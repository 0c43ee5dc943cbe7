/*
 * Turns layout records into a tree of splitters and tab layouts holding an application's windows,
 * and turns that tree back into records after a change. Records arrive through processCreateLayout
 * and processUpdateLayout and wait until showAllWidgets applies them; those that cannot be applied
 * yet stay in m_pendingReferences for another try. m_layouts, m_window2Layout and
 * m_layout2ParentLayout mirror the tree and follow the change signals that reach
 * processWidgetChanges. A drop takes the source out of its layout, inserts it at the target and
 * ends in exportLayouts, which files new records from the tree. Several lists share the same
 * record pointers, so records are deleted through releaseUnfiled or in the destructor.
 */
#include "engine/layoutmanager.h"

#include "engine/liniarlayout.h"
#include "engine/tablayout.h"
#include "records/zwqwlayout.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "view/windows/focusinterface.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/windowinterface.h"

#include <QBrush>
#include <QCursor>
#include <QGridLayout>
#include <QPainter>
#include <QPen>
#include <QTimer>

#include <algorithm>

namespace {

// Compares addresses and reads nothing from the records: two records with equal content count as
// different ones.
bool containsReference(const QList<ZWQwlayout *> &list, const ZWQwlayout *reference)
{
    return std::find(list.cbegin(), list.cend(), reference) != list.cend();
}

// A program tab is a tab layout by class but a window by type: only the type tells layouts apart.
LayoutInterface *asLayout(WidgetInterface *node)
{
    return node && node->widgetType() == krsGlobals::LayoutWidget ? dynamic_cast<LayoutInterface *>(node)
                                                                   : nullptr;
}

} // namespace

// The window map and the dialog list stay with the caller. The manager keeps pointers to them, so
// it sees later additions and removals, and both pointers are checked for null before use.
LayoutManager::LayoutManager(int appId, QMap<uint, QWidget *> *windows, QList<uint> *dialogs,
                             GlobalContext *context, QWidget *parent)
    : QWidget(parent), m_appId(appId), m_context(context), m_windows(windows), m_dialogs(dialogs)
{
    m_grid = new QGridLayout(this); // owned by the manager
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_overlay = new OverlayWidget(context, this); // owned by the manager
    m_overlay->setObjectName(QStringLiteral("Overlay Layoutmanager"));
    m_overlay->setSplitterOverlayMode(true);
    m_overlay->hide();
    m_overlay->raise();
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Each sizeChanged of a placed window restarts this timer, so a burst of changes ends in one
    // processSizeChanges, 15 ms after the last of them.
    m_sizeTimer = new QTimer(this); // owned by the manager
    m_sizeTimer->setSingleShot(true);
    m_sizeTimer->setInterval(15);
    connect(m_sizeTimer, &QTimer::timeout, this, &LayoutManager::processSizeChanges);
    // Direct, so the loose windows are dealt with before the emit in showAllWidgets returns.
    connect(this, &LayoutManager::checkLooselyWidgets, this,
            &LayoutManager::processCheckLooselyWidgets, Qt::DirectConnection);
    // Queued, so adjustWidgetSizes runs once control is back in the event loop. m_allShown is
    // therefore still false while the first pass of processCheckLooselyWidgets decides whether to
    // export.
    connect(this, &LayoutManager::notifyShowAllRevieved, this, &LayoutManager::adjustWidgetSizes,
            Qt::QueuedConnection);
}

LayoutManager::~LayoutManager()
{
    // The layouts die with the widget tree after this body: they must not call back into a
    // manager that is already gone.
    for (LayoutInterface *layout : m_layouts) {
        if (layout && layout->object())
            disconnect(layout->object(), nullptr, this, nullptr);
    }
    // Layouts made for records that never placed them hang in no widget tree.
    // Only roots are collected, so none of them dies with another.
    QList<QWidget *> roots;
    for (LayoutInterface *layout : qAsConst(m_layouts)) {
        // The main layout is left out because it is deleted on its own below, whether or not it
        // has a parent. Collecting it here as well would delete it twice.
        if (layout != m_mainLayout && layout->widget() && !layout->widget()->parentWidget())
            roots.append(layout->widget());
    }
    qDeleteAll(roots);
    if (m_mainLayout && m_mainLayout->widget())
        delete m_mainLayout->widget();
    // What is left are the records that passed through own() and were not released since. own()
    // enters a record once, so each is deleted once.
    qDeleteAll(m_ownedReferences);
}

// Passes on the main layout's hint plus the grid margins. Without a main layout, or when its hint
// is invalid, the manager asks for a small square of 5 mm, or of 19 pixels when no context can
// convert millimetres.
QSize LayoutManager::minimumSizeHint() const
{
    if (m_mainLayout) {
        const QSize hint = m_mainLayout->minimumSizeHint();
        if (hint.isValid()) {
            const QMargins margins = m_grid->contentsMargins();
            return hint + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
        }
    }
    return m_context ? m_context->mmToPixelSize(5.0, 5.0) : QSize(19, 19);
}

// With a splitter as main layout the answer is its sharingSize plus margins, but in neither
// direction less than the minimum: 300x50 against a minimum of 200x80 gives 300x80. With a tab
// layout as main layout, or none, it is the minimum itself.
QSize LayoutManager::sharingSizeHint() const
{
    const QSize least = minimumSizeHint();
    const auto *splitter = m_mainLayout ? qobject_cast<const LiniarLayout *>(m_mainLayout->widget()) : nullptr;
    if (!splitter)
        return least;
    const QMargins margins = m_grid->contentsMargins();
    return (splitter->sharingSize() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
        .expandedTo(least);
}

void LayoutManager::debug(const QString &text, const char *file, int line) const
{
    if (!m_context || !m_context->getLogger())
        return;
    const QString prefix = m_context->getAppName(m_appId) + QStringLiteral(" [")
                           + QString::number(m_appId) + QStringLiteral("] LayMan: ");
    m_context->getLogger()->log(prefix + text, krsGlobals::Debug,
                                file ? QString::fromLatin1(file) : QString(), line);
}

// Returns the lowest number not in m_layouts: with 1, 2 and 4 taken it gives 3, so the number of a
// removed layout is used again. Nothing is reserved here; a second call before the caller has
// inserted its layout returns the same number. 0 means that none is free, and callers must check
// for it before they create or move anything.
uint LayoutManager::nextFreeLayoutNumber()
{
    for (uint number = 1; number <= MaxLayoutNumber; ++number) {
        if (!m_layouts.contains(number))
            return number;
    }
    // The record carries the number in one byte: a 256th layout could never be sent back.
    InteractionModel issue(QStringLiteral("Layout"),
                           QStringLiteral("Keine freie Layoutnummer (1 bis 255) mehr frei."),
                           krsGlobals::Warning, QString(), QStringLiteral(__FILE__), __LINE__);
    emit showIssue(issue);
    return 0;
}

void LayoutManager::processshowIssue(InteractionModel issue)
{
    emit showIssue(issue);
}

// Takes over the deletion of a record. A repeated call changes nothing, and the pointer comes back
// so that the call can be nested in an append.
ZWQwlayout *LayoutManager::own(ZWQwlayout *refData)
{
    if (refData && !containsReference(m_ownedReferences, refData))
        m_ownedReferences.append(refData);
    return refData;
}

// Deletes a record once no list refers to it: neither the received, pending and exported ones nor
// those filed by layout. A caller first removes the record from the list it gives up and then
// calls this; in the other order nothing happens. Records that did not pass through own() are left
// alone. The caller must expect the pointer to be dead afterwards.
void LayoutManager::releaseUnfiled(ZWQwlayout *refData)
{
    // A record already released (listed twice by a caller) is no longer owned here.
    if (!refData || !containsReference(m_ownedReferences, refData)
        || containsReference(m_receivedReferences, refData)
        || containsReference(m_pendingReferences, refData)
        || containsReference(m_exportReferences, refData))
        return;
    for (const QList<ZWQwlayout *> &list : qAsConst(m_referencesByLayout)) {
        if (containsReference(list, refData))
            return;
    }
    m_ownedReferences.removeAll(refData);
    delete refData;
}

// The splitter starts without a parent. The caller has to enter it in m_layouts, because
// processWidgetChanges finds layouts there and because the clean-up of layouts without a parent
// goes through that map.
LiniarLayout *LayoutManager::createSplitter(uint layoutId, Qt::Orientation orientation)
{
    auto *splitter = new LiniarLayout(layoutId, m_appId, m_context, orientation, m_allShown,
                                      nullptr); // owned by the widget tree once placed
    splitter->setObjectName((orientation == Qt::Horizontal ? QStringLiteral("Hor-Layout ")
                                                           : QStringLiteral("Ver-Layout "))
                            + QString::number(layoutId));
    connect(splitter, &LiniarLayout::splitterMoveFinished, this,
            &LayoutManager::processLayoutsChanged);
    connect(splitter, &LiniarLayout::notifyWidgetChanges, this,
            &LayoutManager::processWidgetChanges, Qt::UniqueConnection);
    return splitter;
}

// Unlike a splitter, a tab layout is a child of the manager from the start. addTabHost goes out
// from within this call, before the caller has entered the layout in m_layouts, so a receiver
// cannot find it there yet.
LayoutInterface *LayoutManager::createTabLayout(uint layoutId, int option)
{
    auto *tabs = new TabLayout(layoutId, m_appId, m_context, m_allShown, true,
                               this); // owned by the manager until placed
    tabs->setObjectName(QStringLiteral("Tab-Layout ") + QString::number(layoutId));
    tabs->setLayoutOption(option);
    connect(tabs, &TabLayout::movedTab, this, &LayoutManager::processLayoutsChanged);
    connect(tabs, &TabLayout::notifyWidgetChanges, this, &LayoutManager::processWidgetChanges,
            Qt::UniqueConnection);
    connectTabLayout(tabs);
    return tabs;
}

// The unique connections allow a repeated call without doubled signals, but addTabHost is sent
// again each time. A layout that is not a TabLayout is ignored.
void LayoutManager::connectTabLayout(LayoutInterface *tabLayout)
{
    auto *tabs = dynamic_cast<TabLayout *>(tabLayout);
    if (!tabs)
        return;
    connect(tabs, &TabLayout::sendEvent, this, &LayoutManager::sendEvent, Qt::UniqueConnection);
    connect(tabs, &TabLayout::showIssue, this, &LayoutManager::processshowIssue,
            Qt::UniqueConnection);
    emit addTabHost(tabs, -1);
}

// Makes a layout the root of the tree. It must already be in m_layouts, as processWidgetChanges
// looks it up there and would otherwise return without connecting its signals. Parent 0 enters
// nothing in m_layout2ParentLayout: the root is the layout without a parent entry.
void LayoutManager::installMainLayout(LayoutInterface *layout)
{
    m_mainLayout = layout;
    // Until a separate tab layout exists for loose windows, the main layout stands in for it.
    // Other methods compare the two pointers to tell these cases apart.
    if (!m_looseTabLayout)
        setLooseTabLayout(layout);
    processWidgetChanges(layout->widgetId(), krsGlobals::LayoutWidget, krsGlobals::WidgetAdded, 0);
    layout->widget()->setParent(this);
    m_grid->addWidget(layout->widget(), 0, 0);
    // The newly parented layout lies above its siblings, so the overlay has to be lifted over it
    // again.
    m_overlay->raise();
}

// Takes over the record, creates the layout it names and then files the same record as a
// reference. The first layout created becomes the main layout. Number 0 creates nothing, as valid
// numbers start at 1, and the record is released at once if no list holds it.
void LayoutManager::processCreateLayout(ZWQwlayout *refData)
{
    if (!refData)
        return;
    own(refData);
    m_received = true;
    const uint layoutId = refData->laynr();
    if (layoutId == 0) {
        releaseUnfiled(refData);
        return;
    }
    // A number already in use creates no second layout and is reported, but the record still goes
    // on to processAddLayoutReferences and can place a child in the existing layout.
    if (m_layouts.contains(layoutId)) {
        InteractionModel issue(227, krsGlobals::Warning,
                               QStringLiteral(" bcwlayout.laynr = ") + QString::number(layoutId)
                                   + QStringLiteral(", bcwlayout.typ = ")
                                   + QString::number(refData->typ()));
        if (m_context)
            issue.setTexts(m_context->tr(227),
                           m_context->trl(227) + QStringLiteral(" bcwlayout.laynr = ")
                               + QString::number(layoutId) + QStringLiteral(", bcwlayout.typ = ")
                               + QString::number(refData->typ()),
                           krsGlobals::Warning, QString());
        emit showIssue(issue);
    } else {
        LayoutInterface *layout = nullptr;
        if (refData->typ() == krsGlobals::TabLayout) {
            layout = createTabLayout(layoutId, 0);
            auto *tabs = dynamic_cast<TabLayout *>(layout);
            // In a record that creates a tab layout, wnr is read as the layout option and wtyp 5
            // as the wish for a frame. This replaces the option 0 passed on creation.
            tabs->setLayoutOption(int(refData->wnr()));
            tabs->setFrameShown(refData->wtyp() == 5);
        } else {
            // Each type other than tab and horizontal ends up as a vertical splitter.
            layout = createSplitter(layoutId, refData->typ() == krsGlobals::HorizontalLayout
                                                  ? Qt::Horizontal
                                                  : Qt::Vertical);
        }
        m_layouts.insert(layoutId, layout);
        if (!m_mainLayout) {
            debug(QStringLiteral("Setze Hauptlayout mit der Id = ") + QString::number(layoutId)
                  + QStringLiteral(" ")
                  + (refData->wnr() != 0 ? QStringLiteral("ADD widget ") + QString::number(refData->wnr())
                                         : QString()));
            installMainLayout(layout);
            // Stays hidden until processCheckLooselyWidgets shows it at its end, so the user does
            // not watch the tree being put together.
            layout->widget()->hide();
        }
    }
    processAddLayoutReferences(refData);
}

// Files a record under its layout and queues it for the next showAllWidgets. An invalid reference
// gets into neither list and is released at the end, so the caller must not use the pointer after
// this call. exportLayouts files its records through here too and then takes them out of the queue
// again.
void LayoutManager::processAddLayoutReferences(ZWQwlayout *refData)
{
    if (!refData)
        return;
    own(refData);
    m_changed = true;
    m_received = true;
    fileReference(refData);
    if (refData->isValidReference() && !containsReference(m_receivedReferences, refData))
        m_receivedReferences.append(refData);
    // showAllWidgets joins the pending and the received records; one that stood in both lists
    // would be applied twice.
    m_pendingReferences.removeAll(refData);
    releaseUnfiled(refData);
}

// The order in which records are filed is their order in the layout: processLayoutReferences takes
// a record's index in this list as the child's position. A record filed a second time keeps its
// first place.
void LayoutManager::fileReference(ZWQwlayout *refData)
{
    if (!refData->isValidReference())
        return;
    QList<ZWQwlayout *> &list = m_referencesByLayout[refData->laynr()];
    if (!containsReference(list, refData))
        list.append(refData);
}

void LayoutManager::processUpdateLayout(ZWQwlayout *refData)
{
    if (!refData)
        return;
    m_received = true;
    processAddLayoutReferences(refData);
}

void LayoutManager::processHideWidgetFromLayout(uint, uint) {}

// Gives null for an unknown number as well as for a widget that does not implement the interface.
WidgetInterface *LayoutManager::windowInterface(uint windowId) const
{
    if (!m_windows)
        return nullptr;
    return dynamic_cast<WidgetInterface *>(m_windows->value(windowId));
}

// The signal is connected by name because the window is known here just as a QObject. start()
// restarts a running timer, and the unique connection keeps a window that is placed several times
// from being connected more than once.
void LayoutManager::connectWindowSize(WidgetInterface *window)
{
    if (window && window->object())
        connect(window->object(), SIGNAL(sizeChanged()), m_sizeTimer, SLOT(start()),
                Qt::UniqueConnection);
}

// Puts the child named by a record into its layout. True means the child was handed to a layout;
// false tells the caller that the record is still open and may be tried again later. For example,
// a record with laynr 3 and wnr 7 that stands second in the list of layout 3 puts window 7 into
// layout 3 at position 1, with the record's factor.
bool LayoutManager::processLayoutReferences(ZWQwlayout *refData)
{
    m_changed = true;
    if (!refData)
        return false;
    const uint layoutId = refData->laynr();
    const uint childId = refData->wnr();
    WidgetInterface *child = nullptr;
    if (refData->wtyp() == krsGlobals::LayoutWidget) {
        LayoutInterface *layout = m_layouts.value(childId);
        if (!layout)
            return false;
        child = layout;
        m_layout2ParentLayout.insert(childId, layoutId);
        debug(QStringLiteral("inserted Layout (") + QString::number(childId)
              + QStringLiteral(") in Layout (") + QString::number(layoutId)
              + QStringLiteral(") _layout2ParentLayout"));
    } else if (refData->wtyp() == krsGlobals::WindowWidget) {
        if (m_windows && m_windows->contains(childId)) {
            auto *window = dynamic_cast<WindowInterface *>(m_windows->value(childId));
            if (!window)
                return false;
            child = window;
            connectWindowSize(window);
            m_window2Layout.insert(childId, layoutId);
            debug(QStringLiteral("inserted Window (") + QString::number(childId)
                  + QStringLiteral(") to Layout (") + QString::number(layoutId)
                  + QStringLiteral(") in  _window2Layout"));
        }
    }
    if (LayoutInterface *layout = m_layouts.value(layoutId); layout && child) {
        if (child == static_cast<WidgetInterface *>(layout))
            return false; // a layout never holds itself
        // The position comes from the filed list, so a record has to go through fileReference
        // before it can be applied to an existing layout.
        if (!m_referencesByLayout.contains(layoutId))
            return false;
        const int position = m_referencesByLayout.value(layoutId).indexOf(refData);
        layout->introduceWidget(child, refData->faktor(), position);
        return true;
    }
    // The child exists but the layout named for it does not: the child goes into the main layout
    // and the record counts as applied.
    if (m_mainLayout && child) {
        m_mainLayout->introduceWidget(child, refData->faktor(), -1);
        return true;
    }
    return false;
}

// Tears down the whole tree. Records still received or pending are not cleared and outlive this
// call, so the next showAllWidgets can apply them to new layouts. m_deleteReceived makes that pass
// give up most of those that fail again.
void LayoutManager::processDeleteLayout()
{
    m_received = true;
    m_deleteReceived = true;
    for (LayoutInterface *layout : m_layouts) {
        if (layout->layoutType() == krsGlobals::TabLayout)
            emit removeTabHost(dynamic_cast<FocusInterface *>(layout));
    }
    m_allShown = false;
    const QList<LayoutInterface *> layouts = m_layouts.values();
    // The maps are emptied and the pointers reset before a widget is deleted. A dying layout that
    // still reports a layout change then finds no entry in m_layouts, and processWidgetChanges
    // returns at once. The tab hosts were signed off above, while their layouts were still alive.
    m_layouts.clear();
    m_layout2ParentLayout.clear();
    m_window2Layout.clear();
    m_exportReferences.clear();
    m_referencesByLayout.clear();
    // A separate tab layout made for loose windows clears this pointer through its destroyed
    // signal when it is deleted below.
    if (m_looseTabLayout == m_mainLayout)
        setLooseTabLayout(nullptr);
    LayoutInterface *main = m_mainLayout;
    m_mainLayout = nullptr;
    m_previewLayout = nullptr;
    // Layouts outside the tree (no parent) would outlive it otherwise; only roots are taken,
    // so none of them dies with another.
    QList<QWidget *> roots;
    for (LayoutInterface *layout : layouts) {
        if (layout != main && layout->widget() && !layout->widget()->parentWidget())
            roots.append(layout->widget());
    }
    qDeleteAll(roots);
    if (main && main->widget())
        delete main->widget();
    // The loop runs over a copy because releaseUnfiled removes entries from m_ownedReferences.
    const QList<ZWQwlayout *> owned = m_ownedReferences;
    for (ZWQwlayout *reference : owned)
        releaseUnfiled(reference);
}

// Applies what has come in since the last call. If m_received is not set, or no number is left for
// a main layout that has to be created, it reports showAllDone(false) and leaves the tree as it
// is. Otherwise showAllDone(true) comes from processCheckLooselyWidgets.
void LayoutManager::showAllWidgets(bool sendUpdateBack)
{
    // This is a starting value: processLayoutReferences sets the flag to true for each record it
    // is given.
    m_changed = sendUpdateBack;
    if (!m_received) {
        emit showAllDone(false);
        return;
    }
    m_received = false;
    if (!m_mainLayout) {
        const uint number = nextFreeLayoutNumber();
        if (number == 0) {
            emit showAllDone(false);
            return;
        }
        LayoutInterface *layout = nullptr;
        if (m_windows && !m_windows->isEmpty()) {
            // Without a main layout the window with the lowest number decides, as the map is
            // sorted by key. Flag 4 is tested first and gives tabs, flag 1 a horizontal splitter,
            // anything else a vertical one: flags of 5 give tabs.
            auto *window = dynamic_cast<WindowInterface *>(m_windows->first());
            const uchar flags = window ? window->layoutPlacementFlags() : 0;
            if (window && (flags & 4))
                layout = createTabLayout(number, 0);
            else
                layout = createSplitter(number, window && (flags & 1) ? Qt::Horizontal : Qt::Vertical);
        } else {
            // With no windows the shape of the area decides: 800x600 gives a horizontal splitter,
            // a square area a vertical one.
            layout = createSplitter(number, width() > height() ? Qt::Horizontal : Qt::Vertical);
        }
        m_layouts.insert(number, layout);
        installMainLayout(layout);
        layout->widget()->showMaximized();
        debug(QStringLiteral("Kein Hauptlayout beim showall in App ") + QString::number(m_appId)
              + QStringLiteral(" erstelle ein neues mit der Layoutnummer ") + QString::number(number));
    }
    // Older open records come before the new ones. Both lists are emptied before the loop, so that
    // a record that fails can go back into the pending list.
    QList<ZWQwlayout *> references = m_pendingReferences;
    references.append(m_receivedReferences);
    m_pendingReferences.clear();
    m_receivedReferences.clear();
    for (ZWQwlayout *reference : references) {
        // A failed record with wnr 0 names no child and is not kept for another try.
        if (!processLayoutReferences(reference) && reference->wnr() != 0
            && !containsReference(m_pendingReferences, reference))
            m_pendingReferences.append(reference);
    }
    // Released in a loop of its own, after each record has been tried. Those filed under a layout
    // or pending again are kept by releaseUnfiled.
    for (ZWQwlayout *reference : references)
        releaseUnfiled(reference);
    emit checkLooselyWidgets();
}

// Completes the tree after the records have been applied: windows without a place are added, then
// layouts without a parent. Open records left over from before a delete are dropped, the result is
// exported if needed, and the main layout is shown.
void LayoutManager::processCheckLooselyWidgets()
{
    // Windows that are neither placed nor dialogs count as loose: 10 windows with 3 placed and 1
    // dialog leave 6. The number is taken once, before the loop, and does not fall while windows
    // are being placed.
    const int placed = m_window2Layout.size() + (m_dialogs ? m_dialogs->size() : 0);
    const int loose = (m_windows ? m_windows->size() : 0) - placed;
    if (loose > 0 && m_windows && m_mainLayout) {
        const QList<uint> numbers = m_windows->keys();
        for (uint number : numbers) {
            auto *window = dynamic_cast<WindowInterface *>(m_windows->value(number));
            if (!window || !window->isEmbeddable() || m_window2Layout.contains(number))
                continue;
            ZWQwlayout *reference = nullptr;
            for (ZWQwlayout *pending : qAsConst(m_pendingReferences)) {
                if (pending->isValidReference() && pending->wtyp() == krsGlobals::WindowWidget
                    && pending->wnr() == number) {
                    reference = pending;
                    break;
                }
            }
            if (reference) {
                // The record names a place for this window, so the window is not placed loosely
                // even if the record still fails; the record then stays pending.
                if (!processLayoutReferences(reference)
                    && !containsReference(m_pendingReferences, reference))
                    m_pendingReferences.append(reference);
                continue;
            }
            // No record places the window: it goes loosely into the area.
            if (loose > 5 && (!m_looseTabLayout || m_looseTabLayout == m_mainLayout)) {
                // More than five loose windows get a tab layout of their own. Once it is set,
                // m_looseTabLayout differs from the main layout, so the following windows do not
                // create another. Without a free number the windows go into the main layout.
                if (const uint tabNumber = nextFreeLayoutNumber()) {
                    LayoutInterface *tabs = createTabLayout(tabNumber, 1);
                    // The tab layout can be deleted along with the widget tree; this signal then
                    // clears the pointer kept to it.
                    connect(tabs->object(), &QObject::destroyed, this,
                            &LayoutManager::loosyLayoutDestroyd);
                    m_layouts.insert(tabNumber, tabs);
                    setLooseTabLayout(tabs);
                    m_mainLayout->introduceWidget(tabs, 0.0, 25);
                }
            }
            const int record = window->windowRecordNumber();
            // The separate tab layout takes windows with record number 11 or 14; the others go
            // into the main layout.
            LayoutInterface *into = m_looseTabLayout && m_looseTabLayout != m_mainLayout
                                            && (record == 11 || record == 14)
                                        ? m_looseTabLayout
                                        : m_mainLayout;
            connectWindowSize(window);
            into->introduceWidget(window, 0.25, -1);
            m_changed = true;
        }
    }
    // In a complete tree each layout but the root has a parent entry, so 4 layouts need 3 entries.
    // With fewer, layouts that have neither a parent entry nor filed records are put into the main
    // layout.
    if (m_layout2ParentLayout.size() < m_layouts.size() - 1 && m_mainLayout) {
        const QList<uint> numbers = m_layouts.keys();
        for (uint number : numbers) {
            LayoutInterface *layout = m_layouts.value(number);
            if (!layout || layout == m_mainLayout || m_layout2ParentLayout.contains(number)
                || m_referencesByLayout.contains(number))
                continue;
            m_mainLayout->introduceWidget(layout, 0.25, -1);
            m_changed = true;
        }
    }
    const QList<ZWQwlayout *> pending = m_pendingReferences;
    for (ZWQwlayout *reference : pending) {
        if (reference->wtyp() != krsGlobals::WindowWidget)
            continue;
        WidgetInterface *window = windowInterface(reference->wnr());
        LayoutInterface *layout = m_layouts.value(reference->laynr());
        if (window && layout && m_window2Layout.contains(reference->wnr()))
            layout->introduceWidget(window, reference->faktor(), -1);
    }
    for (LayoutInterface *layout : m_layouts)
        layout->setBlocked(m_editMode);
    if (m_deleteReceived) {
        // This is the first full pass after a delete. Open records that are not of the tab type
        // are given up here; otherwise each later showAllWidgets would try them again on layouts
        // they were not sent for. The loop uses a copy because it shortens the original list.
        const QList<ZWQwlayout *> before = m_pendingReferences;
        for (ZWQwlayout *reference : before) {
            if (reference->typ() != krsGlobals::TabLayout) {
                m_pendingReferences.removeAll(reference);
                releaseUnfiled(reference);
                m_changed = true;
            }
        }
        m_deleteReceived = false;
    }
    emit notifyShowAllRevieved();
    // In the first pass m_allShown is still false, so nothing is sent back while the layouts are
    // being set up. adjustWidgetSizes sets it afterwards through the queued signal above.
    if (m_allShown && m_changed && !m_editMode)
        exportLayouts();
    if (m_mainLayout)
        m_mainLayout->widget()->show();
    emit showAllDone(true);
}

// Does its work once per loaded layout: m_allShown blocks further calls until processDeleteLayout
// resets it.
void LayoutManager::adjustWidgetSizes()
{
    if (m_allShown)
        return;
    m_allShown = true;
    if (m_mainLayout)
        m_mainLayout->processResizeChildWidgets(true, false);
    show();
}

void LayoutManager::processSizeChanges()
{
    if (m_mainLayout)
        m_mainLayout->processResizeChildWidgets(true, true);
}

// Applies the open records that were waiting for this widget and whose layout exists; the others
// stay pending. The comparison goes by number alone, so an open record for a layout with the same
// number is tried as well.
void LayoutManager::processWidgetAdded(uint widgetId)
{
    m_received = true;
    if (m_pendingReferences.isEmpty() || m_layouts.isEmpty())
        return;
    // A copy, because records that can now be applied leave the original list inside the loop.
    const QList<ZWQwlayout *> pending = m_pendingReferences;
    for (ZWQwlayout *reference : pending) {
        if (reference->wnr() != widgetId || !m_layouts.contains(reference->laynr()))
            continue;
        if (processLayoutReferences(reference)) {
            m_pendingReferences.removeAll(reference);
            releaseUnfiled(reference);
        }
    }
}

// Takes a window out of its layout. With removeReference false its record goes back to the pending
// list, and processWidgetAdded can later return the window to the same layout. With true the
// record is dropped and the changed tree is exported.
void LayoutManager::processWidgetRemoved(uint widgetId, bool removeReference)
{
    m_changed = true;
    m_received = true;
    // Has to be read before the window is taken away, as the change signal removes the entry. An
    // unknown window gives 0, and since layout numbers start at 1, the method then ends without a
    // layout.
    const uint layoutId = m_window2Layout.value(widgetId);
    LayoutInterface *layout = m_layouts.value(layoutId);
    if (!layout)
        return;
    layout->takeAwayWidget(widgetId, krsGlobals::WindowWidget);
    ZWQwlayout *reference = nullptr;
    // The record is looked up after the take-away, because that can lead to exportLayouts, which
    // files new records and releases the old ones. A pointer fetched earlier could be dead by now.
    for (ZWQwlayout *filed : m_referencesByLayout.value(layoutId)) {
        if (filed->wnr() == widgetId && filed->wtyp() == krsGlobals::WindowWidget) {
            reference = filed;
            break;
        }
    }
    if (!reference)
        return;
    if (!removeReference) {
        if (!containsReference(m_pendingReferences, reference))
            m_pendingReferences.append(reference);
        return;
    }
    m_referencesByLayout[layoutId].removeAll(reference);
    releaseUnfiled(reference);
    exportLayouts();
}

// Puts a new window in the place of an old one, with the same position and size factor. Without a
// layout for the old window nothing happens.
void LayoutManager::processWidgetReplaced(WidgetInterface *oldWidget, WidgetInterface *newWidget)
{
    if (!oldWidget || !newWidget || m_layouts.isEmpty())
        return;
    LayoutInterface *layout = m_layouts.value(m_window2Layout.value(oldWidget->widgetId()));
    if (!layout)
        return;
    // Position and factor have to be read while the old window is still in the layout.
    const int position = layout->indexOfChild(oldWidget->widgetId(), krsGlobals::WindowWidget);
    const double factor = layout->sizeFactor(position);
    layout->takeAwayWidget(oldWidget->widgetId(), krsGlobals::WindowWidget);
    layout->introduceWidget(newWidget, factor, position);
    connectWindowSize(newWidget);
}

// Keeps the maps in step with the tree; the layouts report here whenever a child comes or goes. A
// layout must be in m_layouts to be noticed at all. For layouts WidgetRemoved means final removal,
// while the remaining change type means the layout is merely out of its parent for now.
void LayoutManager::processWidgetChanges(uint childId, krsGlobals::WidgetType widgetType,
                                         krsGlobals::ChangeType changeType, uint parentId)
{
    if (widgetType == krsGlobals::LayoutWidget) {
        LayoutInterface *layout = m_layouts.value(childId);
        if (!layout)
            return;
        QObject *node = layout->object();
        if (changeType == krsGlobals::WidgetAdded) {
            // A layout is reported as added each time it finds a new place, so the connections are
            // unique ones. notifyWidgetChanges is connected back to this very slot, which is how
            // nested layouts get their reports through.
            connect(node, SIGNAL(layoutIsUnnecessary(uint)), this,
                    SLOT(removeUnnecessaryLayout(uint)), Qt::UniqueConnection);
            connect(node,
                    SIGNAL(notifyWidgetChanges(uint, krsGlobals::WidgetType, krsGlobals::ChangeType, uint)),
                    this,
                    SLOT(processWidgetChanges(uint, krsGlobals::WidgetType, krsGlobals::ChangeType, uint)),
                    Qt::UniqueConnection);
            connect(node, SIGNAL(notifyWidgetDragged()), this, SLOT(processDragStarted()),
                    Qt::UniqueConnection);
            connect(node, SIGNAL(notifyWidgetDropped(QWidget *, QWidget *, krsGlobals::DropArea, bool)),
                    this, SLOT(processMoveWidget(QWidget *, QWidget *, krsGlobals::DropArea, bool)),
                    Qt::UniqueConnection);
            connect(node, SIGNAL(notifyShowOutsideDropPreview(uint, krsGlobals::DropArea)), this,
                    SLOT(processDrawLayoutChangePreview(uint, krsGlobals::DropArea)),
                    Qt::UniqueConnection);
            connect(node, SIGNAL(notifyHideOutsideDropPreview(uint, krsGlobals::DropArea)), this,
                    SLOT(processHideLayoutChangePreview(uint, krsGlobals::DropArea)),
                    Qt::UniqueConnection);
            // The root is reported with parent 0 and gets no entry.
            if (parentId > 0 && m_layouts.contains(parentId))
                m_layout2ParentLayout.insert(childId, parentId);
        } else if (changeType == krsGlobals::WidgetRemoved) {
            if (layout->layoutType() == krsGlobals::TabLayout)
                emit removeTabHost(dynamic_cast<FocusInterface *>(layout));
            // The layout is on its way out: each pointer the manager keeps to it is cleared along
            // with the map entries.
            m_layouts.remove(childId);
            m_layout2ParentLayout.remove(childId);
            disconnect(node, SIGNAL(layoutIsUnnecessary(uint)), this,
                       SLOT(removeUnnecessaryLayout(uint)));
            if (m_mainLayout == layout)
                m_mainLayout = nullptr;
            if (m_looseTabLayout == layout)
                setLooseTabLayout(nullptr);
            if (m_previewLayout == layout)
                m_previewLayout = nullptr;
        } else {
            // Only the parent entry goes. The layout stays in m_layouts and can be placed again.
            m_layout2ParentLayout.remove(childId);
        }
        return;
    }
    auto *window = m_windows ? dynamic_cast<WindowInterface *>(m_windows->value(childId)) : nullptr;
    if (m_windows && m_windows->contains(childId)) {
        if (changeType == krsGlobals::WidgetAdded) {
            m_window2Layout.insert(childId, parentId);
            // The layout has just told the window its type; a type 0 here would undo that for a
            // program tab, whose layout type is the one it sits in, and for an editor, counted as
            // shown although it is a hidden tab.
            if (window)
                window->setLayoutIds(int(parentId), window->parentLayoutType());
        } else {
            // A window taken from a layout that already holds it elsewhere keeps its new place.
            if (m_window2Layout.value(childId) == parentId) {
                // Say window 7 moves from layout 3 to layout 5 and the new layout reports first.
                // The entry then says 5, the later report from layout 3 does not match it, and
                // neither the entry nor the window's ids are touched.
                m_window2Layout.remove(childId);
                if (window)
                    window->setLayoutIds(0, krsGlobals::NoLayout);
            }
            if (changeType == krsGlobals::WidgetRemoved)
                exportLayouts();
        }
    } else if (m_window2Layout.contains(childId) && changeType == krsGlobals::WidgetRemoved) {
        // The window has already left m_windows but still has an entry here. The entry has to go
        // too, or the window would still count as placed.
        m_window2Layout.remove(childId);
        exportLayouts();
    }
}

// Puts a new splitter in as root, with the former main layout as its child. The number is checked
// first, so a null result means that the tree is unchanged.
LayoutInterface *LayoutManager::wrapMainLayout(Qt::Orientation orientation, int oldIndex)
{
    const uint number = nextFreeLayoutNumber();
    if (number == 0 || !m_mainLayout)
        return nullptr;
    LayoutInterface *old = m_mainLayout;
    LiniarLayout *wrapper = createSplitter(number, orientation);
    m_layouts.insert(number, wrapper);
    wrapper->setBlocked(m_editMode);
    // The former root has to leave the grid before the wrapper takes over cell 0,0.
    m_grid->removeWidget(old->widget());
    m_mainLayout = nullptr;
    installMainLayout(wrapper);
    // If the old root stood in for the loose tab layout, the new root has to take over that part.
    // Otherwise the old one would pass for a separate tab layout.
    if (m_looseTabLayout == old)
        setLooseTabLayout(wrapper);
    wrapper->introduceWidget(old, 1.0, oldIndex);
    wrapper->showMaximized();
    return wrapper;
}

// Handles each drop: it finds the layouts of source and target, takes the source out, inserts it
// through dropOutside, dropBeside or dropInto, and exports the result. Both layouts are looked up
// before the source is taken out, so a drop that cannot be resolved leaves the tree as it was.
void LayoutManager::processMoveWidget(QWidget *source, QWidget *target, krsGlobals::DropArea area,
                                      bool outside)
{
    // Every drop ends the drag, handled or not.
    struct DragEnd
    {
        LayoutManager *manager;
        ~DragEnd() { manager->setDragActive(false); }
    } dragEnd{this};
    if (source == target && area == krsGlobals::NoDropArea)
        return;
    auto *src = dynamic_cast<WidgetInterface *>(source);
    auto *tgt = dynamic_cast<WidgetInterface *>(target);
    if (!src || !tgt)
        return;
    const bool sourceIsLayout = src->widgetType() == krsGlobals::LayoutWidget;
    const uint sourceId = src->widgetId();
    // The main layout has no parent entry, so it gives null here and cannot be moved itself.
    LayoutInterface *sourceLayout = layoutOf(src);
    if (!sourceLayout) {
        debug(QStringLiteral("Konnte kein Source Layout für das verschobene Window finden."),
              __FILE__, __LINE__);
        return;
    }
    auto findTarget = [this, tgt]() -> LayoutInterface * {
        // The root has no layout above it and therefore serves as its own target layout. For
        // another layout as target, its parent is returned.
        if (tgt == static_cast<WidgetInterface *>(m_mainLayout))
            return m_mainLayout;
        return layoutOf(tgt);
    };
    LayoutInterface *targetLayout = findTarget();
    if (!targetLayout) {
        debug(QStringLiteral("Konnte kein Target Layout für das verschobene Window finden."),
              __FILE__, __LINE__);
        return;
    }
    int insertPosition = -1;
    double factor = 0.5;
    LayoutInterface *insertLayout = nullptr;
    if (sourceLayout->layoutType() == krsGlobals::TabLayout && sourceLayout->widgetCount() == 0) {
        // The source's tab layout counts no widgets at this point. Dropped on the centre of that
        // same tab layout, the source goes straight back in, and nothing is exported.
        if (area == krsGlobals::CentreDropArea && tgt == static_cast<WidgetInterface *>(sourceLayout)) {
            sourceLayout->introduceWidget(src, 1.0, -1);
            return;
        }
        // For other targets the tab layout's position and factor in its parent are noted before
        // the take-away can dissolve it. dropBeside uses them if the source lands in that same
        // parent.
        LayoutInterface *tabParent = layoutOf(sourceLayout);
        if (tabParent && tabParent->layoutType() != krsGlobals::TabLayout) {
            insertPosition = tabParent->indexOfChild(sourceLayout->widgetId(), krsGlobals::LayoutWidget);
            factor = tabParent->sizeFactor(insertPosition);
            insertLayout = tabParent;
        }
    }
    sourceLayout->takeAwayWidget(src, 2);
    // The take-away may have dissolved layouts and moved the target: look it up again.
    const bool targetGone = tgt->widgetType() == krsGlobals::LayoutWidget
                            && !m_layouts.contains(tgt->widgetId());
    // removeUnnecessaryLayout takes a dissolved layout out of m_layouts at once but deletes it
    // later, so the target can still be asked for its number here.
    targetLayout = targetGone ? nullptr : findTarget();
    // The pointer is compared with the values of the map and not followed, because its layout may
    // be gone.
    if (insertLayout && !m_layouts.values().contains(insertLayout))
        insertLayout = nullptr;
    if (targetLayout && !targetGone) {
        if (outside)
            dropOutside(src, tgt, targetLayout, area);
        else if (area != krsGlobals::CentreDropArea && area != krsGlobals::NoDropArea)
            dropBeside(src, tgt, targetLayout, area,
                       insertLayout == targetLayout ? insertPosition : -1, factor);
        else if (area == krsGlobals::CentreDropArea)
            dropInto(src, tgt, targetLayout);
    }
    // A drop that placed nothing must not lose what was dragged.
    const bool placed = sourceIsLayout ? (m_layout2ParentLayout.contains(sourceId)
                                          || src == static_cast<WidgetInterface *>(m_mainLayout)
                                          || !m_layouts.contains(sourceId))
                                       : m_window2Layout.contains(sourceId);
    // A layout counts as placed if it has a parent entry, is the root, or no longer exists because
    // it was merged into another. This catches, for example, a splitter dropped on a window's
    // centre, for which dropInto has no case, and a drop that found no free layout number.
    if (!placed && m_mainLayout) {
        debug(QStringLiteral("Verschieben ohne Ziel: zurück ins Hauptlayout."), __FILE__, __LINE__);
        m_mainLayout->introduceWidget(src, 0.5, -1);
    }
    processLayoutsChanged();
}

// Climbs from the target towards the root until it meets a splitter of the wanted direction and
// inserts the source there, next to the branch that holds the target. Example: a left drop on a
// window in vertical splitter 2, which sits in horizontal root 1, passes over 2 and puts the
// source into 1, directly before 2.
void LayoutManager::dropOutside(WidgetInterface *src, WidgetInterface *tgt,
                                LayoutInterface *targetLayout, krsGlobals::DropArea area)
{
    if (area == krsGlobals::NoDropArea || area == krsGlobals::CentreDropArea) {
        debug(QStringLiteral("Undefined: Outside & Tab or NoArea."), __FILE__, __LINE__);
        return;
    }
    const int wanted = (area == krsGlobals::RightDropArea || area == krsGlobals::LeftDropArea)
                           ? krsGlobals::HorizontalLayout
                           : krsGlobals::VerticalLayout;
    const bool before = area == krsGlobals::TopDropArea || area == krsGlobals::LeftDropArea;
    // The preview showed which splitter the drop widens; never go above it.
    auto *previewSplitter = dynamic_cast<LiniarLayout *>(m_previewLayout);
    WidgetInterface *current = tgt;
    LayoutInterface *level = targetLayout;
    LayoutInterface *splitter = nullptr;
    int position = -1;
    while (level) {
        // current is the child of level that leads to the target, so the position always refers to
        // the level being looked at.
        position = level->indexOfChild(current->widgetId(), krsGlobals::WidgetType(current->widgetType()));
        const bool matches = level->layoutType() == wanted;
        const bool belowPreview = previewSplitter && level != previewSplitter
                                  && isAncestorLayout(previewSplitter, level);
        if (level == m_mainLayout) {
            if (matches) {
                splitter = level;
                // At the root a right or bottom drop moves the position past the last child, not
                // just past the target's branch.
                if (!before && !belowPreview)
                    position = level->widgetCount();
            } else {
                // The root runs in the other direction and is wrapped. The old root then sits at
                // 0, so the source gets 0 for a left or top drop and 1 for a right or bottom one.
                // Without a free number this is null, and the fallback below applies.
                splitter = wrapMainLayout(wanted == krsGlobals::HorizontalLayout ? Qt::Horizontal
                                                                                   : Qt::Vertical,
                                          0);
                position = 0;
            }
            break;
        }
        if (matches && level->layoutType() != krsGlobals::TabLayout && !belowPreview) {
            splitter = level;
            break;
        }
        current = level;
        level = layoutOf(level);
    }
    if (!splitter) {
        m_mainLayout->introduceWidget(src, -2.0, -1);
        return;
    }
    const double factor = splitter->sizeFactor(position);
    splitter->introduceWidget(src, factor, before ? position : position + 1);
}

// Follows the parent entries upwards until the root, which has none. A layout is not its own
// ancestor, and a null ancestor gives false.
bool LayoutManager::isAncestorLayout(LayoutInterface *ancestor, LayoutInterface *layout) const
{
    for (LayoutInterface *up = layoutOf(layout); up; up = layoutOf(up)) {
        if (up == ancestor)
            return true;
    }
    return false;
}

// Places the source before or after the target in a splitter of the matching direction: top and
// bottom need a vertical one, left and right a horizontal one. If the target sits in a splitter of
// the other direction, a new splitter first takes the target's place and then holds both.
void LayoutManager::dropBeside(WidgetInterface *src, WidgetInterface *tgt,
                               LayoutInterface *targetLayout, krsGlobals::DropArea area,
                               int insertPosition, double insertFactor)
{
    const bool vertical = area == krsGlobals::TopDropArea || area == krsGlobals::BottomDropArea;
    const int wanted = vertical ? krsGlobals::VerticalLayout : krsGlobals::HorizontalLayout;
    const Qt::Orientation orientation = vertical ? Qt::Vertical : Qt::Horizontal;
    if (targetLayout->layoutType() == krsGlobals::TabLayout) {
        // A tab layout cannot hold the source beside itself. Just the case where the target is the
        // root itself goes on, by wrapping it; a window inside a tab layout is left alone here.
        if (m_layout2ParentLayout.contains(targetLayout->widgetId())
            || tgt != static_cast<WidgetInterface *>(m_mainLayout))
            return;
        targetLayout = wrapMainLayout(orientation, -1);
        if (!targetLayout)
            return;
        // The position passed in belonged to the layout before and means nothing in the new one.
        insertPosition = -1;
    } else if (targetLayout->layoutType() != wanted) {
        const uint number = nextFreeLayoutNumber();
        if (number == 0)
            return;
        LiniarLayout *splitter = createSplitter(number, orientation);
        m_layouts.insert(number, splitter);
        splitter->setBlocked(m_editMode);
        const int position = targetLayout->indexOfChild(tgt->widgetId(),
                                                        krsGlobals::WidgetType(tgt->widgetType()));
        // The splitter goes in before the target comes out: the factor can still be read from the
        // target's position, and the child count does not dip below what it was.
        targetLayout->introduceWidget(splitter, targetLayout->sizeFactor(position), position);
        targetLayout->takeAwayWidget(tgt, 2);
        splitter->introduceWidget(tgt, 1.0, 0);
        targetLayout = splitter;
        insertPosition = -1;
    }
    const bool before = area == krsGlobals::TopDropArea || area == krsGlobals::LeftDropArea;
    // The source's emptied tab layout stood in this same layout: the source takes over its
    // position and factor, whichever side of the target it was dropped on.
    if (insertPosition >= 0) {
        targetLayout->introduceWidget(src, insertFactor, insertPosition);
        return;
    }
    const int position = targetLayout->indexOfChild(tgt->widgetId(),
                                                    krsGlobals::WidgetType(tgt->widgetType()));
    double factor = 0.5;
    if (position >= 0) {
        const double targetFactor = targetLayout->sizeFactor(position);
        // Source and target share the target's room: a factor of 0.6 becomes 0.3 for each, so the
        // sum stays the same. A factor of zero or less gives both -1.0.
        factor = targetFactor > 0 ? targetFactor / 2.0 : -1.0;
        targetLayout->removeSizeFactor(position);
        targetLayout->setSizeFactor(position, factor);
    }
    // With the target at 2 the source goes to 2 or, for right and bottom, to 3. If the target was
    // not found (-1), both cases give 0.
    targetLayout->introduceWidget(src, factor, before ? std::max(position, 0) : position + 1);
}

// Handles a drop on the centre, which joins source and target in one tab layout. The class alone
// does not tell a tab layout here, since a program tab has the same class, so the type is checked
// as well. A splitter as source matches none of the cases and is returned to the main layout by
// processMoveWidget.
void LayoutManager::dropInto(WidgetInterface *src, WidgetInterface *tgt, LayoutInterface *targetLayout)
{
    auto *sourceTabs = dynamic_cast<TabLayout *>(src);
    const bool sourceIsTabLayout = sourceTabs && src->widgetType() == krsGlobals::LayoutWidget;
    auto *targetTabs = dynamic_cast<TabLayout *>(tgt);
    const bool targetIsTabLayout = targetTabs && tgt->widgetType() == krsGlobals::LayoutWidget;
    const bool targetIsWindow = tgt->widgetType() == krsGlobals::WindowWidget;
    // A window inside a tab layout is embedded and takes no drops of its own: whatever the pointer
    // dropped over it was dropped on its tab layout. A new tab layout could not stand among tabs
    // either, as a tab layout holds windows only.
    if (targetIsWindow && targetLayout->layoutType() == krsGlobals::TabLayout) {
        if (auto *holder = dynamic_cast<TabLayout *>(targetLayout)) {
            if (sourceIsTabLayout) {
                mergeTabLayouts(sourceTabs, holder);
            } else if (src->widgetType() == krsGlobals::WindowWidget) {
                holder->introduceWidget(src, 1.0, -1);
            }
        }
        return;
    }
    if (sourceIsTabLayout && targetIsWindow) {
        // The dropped tab layout takes the window's place and factor, and the window then becomes
        // its first tab.
        const int position = targetLayout->indexOfChild(tgt->widgetId(), krsGlobals::WindowWidget);
        targetLayout->introduceWidget(sourceTabs, targetLayout->sizeFactor(position), position);
        targetLayout->takeAwayWidget(tgt, 2);
        sourceTabs->introduceWidget(tgt, 1.0, 0);
    } else if (sourceIsTabLayout && targetIsTabLayout) {
        mergeTabLayouts(sourceTabs, targetTabs);
    } else if (src->widgetType() == krsGlobals::WindowWidget && targetIsTabLayout) {
        src->widget()->setParent(targetTabs);
        targetTabs->introduceWidget(src, 1.0, -1);
    } else if (src->widgetType() == krsGlobals::WindowWidget && targetIsWindow) {
        const uint number = nextFreeLayoutNumber();
        if (number == 0)
            return;
        LayoutInterface *tabs = createTabLayout(number, 0);
        // Entered before it is placed, so that the report of its insertion finds it in m_layouts
        // and gets its signals connected.
        m_layouts.insert(number, tabs);
        const int position = targetLayout->indexOfChild(tgt->widgetId(), krsGlobals::WindowWidget);
        targetLayout->introduceWidget(tabs, 0.5, position < 0 ? 0 : position);
        tabs->setBlocked(m_editMode);
        targetLayout->takeAwayWidget(tgt, 2);
        // The window that was already there becomes the first tab, the dropped one the second.
        tabs->introduceWidget(tgt, 1.0, -1);
        tabs->introduceWidget(src, 1.0, -1);
    }
}

// Moves each tab of source to target and disposes of source. The signal is disconnected first: an
// emptied tab layout could otherwise report itself as unnecessary and be dissolved in the middle
// of the loop.
void LayoutManager::mergeTabLayouts(TabLayout *source, TabLayout *target)
{
    if (source == target)
        return;
    disconnect(source, SIGNAL(layoutIsUnnecessary(uint)), this, SLOT(removeUnnecessaryLayout(uint)));
    while (source->widgetCount() > 0) {
        // Index 0 each time, as the remaining tabs move up when one is taken. A null child ends
        // the loop, which could not empty the layout otherwise.
        WidgetInterface *child = source->widgetAt(0);
        if (!child)
            break;
        source->takeAwayWidget(child, 1);
        target->introduceWidget(child, 1.0, -1);
    }
    emit removeTabHost(source);
    // Loose windows must not go into a tab layout on its way out.
    if (m_looseTabLayout == static_cast<LayoutInterface *>(source))
        setLooseTabLayout(nullptr);
    // Out of the maps at once, so that nothing finds it any more, but deleted later, as one of its
    // own signals may still be running.
    m_layouts.remove(source->widgetId());
    m_layout2ParentLayout.remove(source->widgetId());
    source->deleteLater();
}

void LayoutManager::processLayoutsChanged()
{
    m_changed = true;
    exportLayouts();
}

// Replaces the filed records with those the tree yields now and announces the change. Old records
// are released last: one that the tree hands out again is by then back in the lists and survives.
// With no main layout the new list is empty, and the old filing goes.
void LayoutManager::exportLayouts(bool force)
{
    const QList<ZWQwlayout *> previous = m_exportReferences;
    m_exportReferences.clear();
    if (m_mainLayout) {
        QList<ZWQwlayout *> exported;
        m_mainLayout->layoutReferences(exported);
        for (ZWQwlayout *reference : exported)
            m_exportReferences.append(own(reference));
    }
    // Keeps the old filing so that its records can still be released once the new one stands.
    const auto filed = m_referencesByLayout;
    m_referencesByLayout.clear();
    for (ZWQwlayout *reference : qAsConst(m_exportReferences))
        processAddLayoutReferences(reference);
    // Exported records are filed for their positions, not to be applied again.
    for (ZWQwlayout *reference : qAsConst(m_exportReferences))
        m_receivedReferences.removeAll(reference);
    for (const QList<ZWQwlayout *> &list : filed) {
        for (ZWQwlayout *reference : list)
            releaseUnfiled(reference);
    }
    for (ZWQwlayout *reference : previous)
        releaseUnfiled(reference);
    // In edit mode the announcement waits and m_changed stays set; leaving edit mode calls this
    // with force. Force also announces an empty structure, which is otherwise passed over.
    if ((!m_editMode && m_changed) || force) {
        if (!m_exportReferences.isEmpty() || force)
            emit notifyStructureChanged();
        m_changed = false;
    }
}

LayoutInterface *LayoutManager::layoutOfWindow(uint windowId) const
{
    if (!m_window2Layout.contains(windowId))
        return nullptr;
    return m_layouts.value(m_window2Layout.value(windowId));
}

// Returns the layout that directly holds a window or layout. Null means it is the root, has no
// place yet, or has an entry for a layout that does not exist.
LayoutInterface *LayoutManager::layoutOf(WidgetInterface *node) const
{
    if (!node)
        return nullptr;
    if (node->widgetType() == krsGlobals::LayoutWidget) {
        if (!m_layout2ParentLayout.contains(node->widgetId()))
            return nullptr;
        return m_layouts.value(m_layout2ParentLayout.value(node->widgetId()));
    }
    return layoutOfWindow(node->widgetId());
}

// Dissolves a layout that no longer has a purpose. With one child left, the child moves up into
// its place; an empty one is taken out of its parent; a root splitter whose one child is a layout
// hands the role of root to that child. A root that holds a single window stays. The tree is
// exported at the end in each case, even if nothing was dissolved.
void LayoutManager::removeUnnecessaryLayout(uint layoutId)
{
    LayoutInterface *layout = m_layouts.value(layoutId);
    if (!layout)
        return;
    bool dissolved = false;
    const bool isMain = layout == m_mainLayout;
    const bool hasParent = m_layout2ParentLayout.contains(layoutId);
    const uint parentId = m_layout2ParentLayout.value(layoutId);
    auto *parent = hasParent ? m_layouts.value(parentId) : nullptr;
    if (layout->widgetCount() == 1 && !isMain && parent) {
        const int position = parent->indexOfChild(layoutId, krsGlobals::LayoutWidget);
        if (layout->layoutType() == krsGlobals::TabLayout) {
            WidgetInterface *child = layout->widgetAt(0);
            if (child) {
                // Taking the last child could make the layout report itself again and enter this
                // method a second time for the same layout.
                disconnect(layout->object(), SIGNAL(layoutIsUnnecessary(uint)), this,
                           SLOT(removeUnnecessaryLayout(uint)));
                // Has to be read while the layout is still in its parent; the child inherits this
                // factor and the position found above.
                const double factor = parent->sizeFactor(position);
                layout->takeAwayWidget(child, 1);
                // The dissolved tab layout leaves its parent first, so factors keep matching.
                parent->takeAwayWidget(layout, 0);
                parent->introduceWidget(child, factor, position);
                dissolved = true;
            }
        } else if (auto *single = asLayout(layout->widgetAt(0));
                   single && single->layoutType() != krsGlobals::TabLayout) {
            disconnect(single->object(), SIGNAL(layoutIsUnnecessary(uint)), this,
                       SLOT(removeUnnecessaryLayout(uint)));
            disconnect(layout->object(), SIGNAL(layoutIsUnnecessary(uint)), this,
                       SLOT(removeUnnecessaryLayout(uint)));
            const double outer = parent->sizeFactor(position);
            parent->takeAwayWidget(layout, 0);
            int k = 0;
            // The one child is a splitter, so two levels go: its children move straight into the
            // parent, one after the other from the old position on.
            while (single->widgetCount() > 0) {
                WidgetInterface *child = single->widgetAt(0);
                if (!child)
                    break;
                single->takeAwayWidget(child, 0);
                const double inner = single->sizeFactor(0);
                // The inner share is taken of the outer one: 0.4 within a place of 0.5 becomes
                // 0.2. A negative outer factor is passed on unchanged.
                parent->introduceWidget(child, outer < 0 ? outer : outer * inner, position + k);
                ++k;
            }
            layout->takeAwayWidget(single, 0);
            single->widget()->deleteLater();
            dissolved = true;
        } else {
            // A window or a tab layout alone in a splitter: it takes over the splitter's place as
            // it is.
            WidgetInterface *child = layout->widgetAt(0);
            if (child) {
                disconnect(layout->object(), SIGNAL(layoutIsUnnecessary(uint)), this,
                           SLOT(removeUnnecessaryLayout(uint)));
                const double factor = parent->sizeFactor(position);
                layout->takeAwayWidget(child, 0);
                parent->takeAwayWidget(layout, 0);
                parent->introduceWidget(child, factor, position);
                dissolved = true;
            }
        }
    } else if (!isMain && parent && layout->widgetCount() != 1) {
        parent->takeAwayWidget(layout, 2);
        dissolved = true;
    } else if (layout->layoutType() != krsGlobals::TabLayout
               && (isMain || !layout->widget()->parentWidget())) {
        if (isMain && layout->widgetCount() >= 1) {
            // asLayout gives null for a window, so the swap of roots happens just for a layout as
            // the single child.
            if (auto *child = asLayout(layout->widgetAt(0)); child && layout->widgetCount() == 1) {
                m_grid->removeWidget(layout->widget());
                layout->takeAwayWidget(child, 0);
                m_mainLayout = child;
                if (m_looseTabLayout == layout)
                    setLooseTabLayout(child);
                processWidgetChanges(child->widgetId(), krsGlobals::LayoutWidget,
                                     krsGlobals::WidgetAdded, 0);
                child->widget()->setParent(this);
                m_grid->addWidget(child->widget(), 0, 0);
                child->widget()->showMaximized();
                m_overlay->raise();
                dissolved = true;
            }
        } else if (!isMain && layout->widgetCount() == 0) {
            // Emptied and already out of the tree: nothing holds it any more.
            dissolved = true;
        }
    }
    if (dissolved) {
        if (layout->layoutType() == krsGlobals::TabLayout)
            emit removeTabHost(dynamic_cast<FocusInterface *>(layout));
        // After a change of root above, m_mainLayout is already the new one, so loose windows go
        // there from now on.
        if (m_looseTabLayout == layout)
            setLooseTabLayout(m_mainLayout);
        layout->widget()->setParent(nullptr);
        // Deleted later, because this slot may be running on a signal from the very layout being
        // dissolved.
        layout->widget()->deleteLater();
        m_layouts.remove(layoutId);
        m_layout2ParentLayout.remove(layoutId);
        m_changed = true;
        // The parent took the single child in the dissolved layout's place: when that leaves
        // it with one child, it is unnecessary in turn.
        if (parent && m_layouts.value(parentId) == parent && parent->widgetCount() < 2) {
            // The call for the parent ends with the export, so returning here avoids a second one.
            removeUnnecessaryLayout(parentId);
            return;
        }
    }
    exportLayouts();
}

// The pointer and the object address have to change together: loosyLayoutDestroyd recognises the
// layout by that address. Do not set m_looseTabLayout directly.
void LayoutManager::setLooseTabLayout(LayoutInterface *layout)
{
    m_looseTabLayout = layout;
    m_looseTabObject = layout ? layout->object() : nullptr;
}

void LayoutManager::loosyLayoutDestroyd(QObject *obj)
{
    // The layout is half destroyed by now: it is recognised by its object's address alone.
    if (obj && obj == m_looseTabObject)
        setLooseTabLayout(nullptr);
}

// Switches edit mode and returns the state from before. Entering it clears the exported records
// and simplifies the tree; leaving it forces an export, so that changes held back meanwhile are
// announced.
bool LayoutManager::toggleSplitterHandleState()
{
    const bool previous = m_editMode;
    m_editMode = !m_editMode;
    m_overlay->setVisible(m_editMode);
    m_overlay->raise();
    m_overlay->update();
    if (m_editMode && m_mainLayout) {
        const QList<ZWQwlayout *> previous = m_exportReferences;
        m_exportReferences.clear();
        // Works after the list has been cleared, since releaseUnfiled keeps a record that is still
        // listed.
        for (ZWQwlayout *reference : previous)
            releaseUnfiled(reference);
        m_changed = false;
        bool removed = false;
        // Can hand back the one child that remains under the root. A layout becomes the new root,
        // a window goes back into the old one.
        WidgetInterface *single = m_mainLayout->removeUnnecessaryLayouts(&removed, 2);
        if (removed && single) {
            if (auto *layout = asLayout(single)) {
                LayoutInterface *old = m_mainLayout;
                m_grid->removeWidget(old->widget());
                old->widget()->hide();
                old->widget()->setParent(nullptr);
                m_layouts.remove(old->widgetId());
                old->widget()->deleteLater();
                m_mainLayout = nullptr;
                if (m_looseTabLayout == old)
                    setLooseTabLayout(nullptr);
                // The new root must not keep an entry for its former parent. installMainLayout
                // reports it with parent 0, which adds no entry but does not remove an old one
                // either.
                m_layout2ParentLayout.remove(layout->widgetId());
                installMainLayout(layout);
                layout->widget()->showMaximized();
            } else {
                // The splitter kept the factor of the child it gave up; the child comes back
                // with a factor of its own.
                m_mainLayout->removeSizeFactor(m_mainLayout->widgetCount());
                m_mainLayout->introduceWidget(single, 1.0, -1);
            }
        }
        m_changed = true;
    } else {
        exportLayouts(true);
    }
    for (LayoutInterface *layout : m_layouts)
        layout->setBlocked(m_editMode);
    return previous;
}

// Called with false after each drop through DragEnd. Outside edit mode that hides the overlay. The
// splitter handles of each layout follow the drag state.
void LayoutManager::setDragActive(bool active)
{
    m_dragActive = active;
    if (!active) {
        m_overlay->setVisible(m_editMode);
        debug(QStringLiteral("Drag wurde beendet."), __FILE__, __LINE__);
    }
    for (LayoutInterface *layout : m_layouts)
        layout->setSplitterHandlesActive(active);
}

void LayoutManager::processDragStarted()
{
    setDragActive(true);
    debug(QStringLiteral("Drag wurde gestartet."), __FILE__, __LINE__);
}

// Shows where an outside drop would go: it picks the layout that the drop would widen and marks
// the half of it on the side of the drop. The chosen layout is kept in m_previewLayout, and
// dropOutside reads it so that the drop matches what was shown.
void LayoutManager::processDrawLayoutChangePreview(uint layoutId, krsGlobals::DropArea area)
{
    LayoutInterface *layout = m_layouts.value(layoutId);
    if (!layout || !m_mainLayout)
        return;
    m_previewActive = true;
    QRect rect;
    LayoutInterface *parent = m_layouts.value(m_layout2ParentLayout.value(layoutId));
    if (m_layout2ParentLayout.contains(layoutId) && parent) {
        const QMargins margins = m_grid->contentsMargins();
        // A border of 15 pixels along the edge stands for the whole area. In a main layout of
        // 800x600 at 0,0 the inner part starts at 15,15 and measures 770x570, so a cursor at x = 8
        // selects the main layout.
        const QRect inner = m_mainLayout->widget()->geometry().adjusted(15, 15, -15, -15);
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        emit notifyEnsureVisible(cursor.x(), cursor.y());
        LayoutInterface *preview = layout;
        QPoint offset(margins.left(), margins.top());
        if (rect.isNull() && this->rect().contains(cursor) && !inner.contains(cursor)) {
            preview = m_mainLayout;
            offset = QPoint();
        } else {
            const bool vertical = parent->layoutType() == krsGlobals::VerticalLayout;
            const bool across = vertical ? (area == krsGlobals::RightDropArea || area == krsGlobals::LeftDropArea)
                                         : (area == krsGlobals::TopDropArea || area == krsGlobals::BottomDropArea);
            // A left or right drop in a vertical parent, or a top or bottom drop in a horizontal
            // one, runs across the parent's direction. It goes beside the parent as a whole, so
            // the parent is marked instead of the layout.
            if (across) {
                preview = parent;
                if (parent == m_mainLayout)
                    offset = QPoint();
            }
        }
        QWidget *previewWidget = preview->widget();
        // Converted to the manager's coordinates, which the overlay shares because resizeEvent
        // gives it the same size.
        const QPoint topLeft = previewWidget->mapTo(this, QPoint(0, 0)) + offset;
        rect = QRect(topLeft, previewWidget->size());
        m_previewLayout = preview;
    } else {
        rect = m_mainLayout->widget()->geometry();
        m_previewLayout = m_mainLayout;
    }
    switch (area) {
    case krsGlobals::TopDropArea:
        m_previewRect = QRect(rect.left(), rect.top(), rect.width(), rect.height() / 2);
        break;
    case krsGlobals::BottomDropArea:
        // The second half takes the remainder of the division: a height of 101 gives 50 above and
        // 51 below, and no row is left out.
        m_previewRect = QRect(rect.left(), rect.top() + rect.height() / 2, rect.width(),
                              rect.height() - rect.height() / 2);
        break;
    case krsGlobals::RightDropArea:
        m_previewRect = QRect(rect.left() + rect.width() / 2, rect.top(),
                              rect.width() - rect.width() / 2, rect.height());
        break;
    case krsGlobals::LeftDropArea:
        m_previewRect = QRect(rect.left(), rect.top(), rect.width() / 2, rect.height());
        break;
    default:
        // Without a side the last rectangle is kept.
        break;
    }
    m_overlay->show();
    m_overlay->raise();
    m_overlay->update();
}

// Hides the overlay and nothing more: m_previewLayout stays set, and a following dropOutside still
// uses it.
void LayoutManager::processHideLayoutChangePreview(uint, krsGlobals::DropArea)
{
    m_overlay->hide();
    m_overlay->raise();
    m_overlay->update();
}

// Draws the marked half with the caller's painter, whose pen and brush are changed and not
// restored. It needs edit mode, a running drag and an active preview all at once; otherwise
// nothing is drawn.
void LayoutManager::renderSplitterOverlay(QPainter *painter)
{
    if (!painter || !m_overlay->isVisible() || !m_editMode || !m_dragActive || !m_previewActive)
        return;
    QPen pen(QColor(20, 100, 20, 255), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setPen(pen);
    painter->setBrush(QBrush(QColor(60, 230, 60, 80)));
    painter->drawRect(m_previewRect);
}

void LayoutManager::enterEvent(QEvent *event)
{
    m_previewActive = true;
    if (QWidget *top = window())
        top->unsetCursor();
    QWidget::enterEvent(event);
}

void LayoutManager::leaveEvent(QEvent *event)
{
    // With the pointer outside, renderSplitterOverlay draws nothing until enterEvent or a new
    // preview sets the flag again.
    m_previewActive = false;
    QWidget::leaveEvent(event);
}

void LayoutManager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is not in the grid, so nothing else here adjusts its size to the manager.
    m_overlay->resize(size());
}
