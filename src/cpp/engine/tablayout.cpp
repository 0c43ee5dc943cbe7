/*
 * Holds windows, nested layouts and program views as the pages of one tab bar and keeps the
 * id-to-index maps inherited from LayoutBase in step with the tabs. Pages come in through
 * introduceWidget, insertTab or addTab, which register and select them, and go out through
 * takeAwayWidget, after which the remaining pages are numbered afresh. While the layout is
 * blocked, an overlay covers it and the mouse drags the whole layout or single tabs instead of
 * reaching the pages. The paint methods compute the drop geometry that the mouse and drag events
 * read afterwards, so hit tests refer to what was painted last. Starts and ends of drags are
 * announced through the parent layout where there is one.
 */
#include "engine/tablayout.h"

#include "records/eventrecord.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "records/zwqwlayout.h"
#include "view/app/networkappviewbase.h"
#include "view/windows/abstractwindowbase.h"
#include "view/windows/defaultwindowinterface.h"
#include "view/windows/embeddablewindowinterface.h"
#include "view/windows/focusmanager.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/tabbar.h"
#include "view/windows/windowinterface.h"
#include "view/windows/windowwithheaderbarinterface.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The string-based form matches introduceWidget, where the page is known only as a QWidget and the
// signals belong to its concrete class. The signatures must stay identical to those in the
// connects there: a mismatch is not a compile error, it only leaves the connection standing.
void disconnectTabSignals(QObject *page, QObject *layout)
{
    QObject::disconnect(page, SIGNAL(selectWidgetInTab(uint)), layout, SLOT(selectChild(uint)));
    QObject::disconnect(page, SIGNAL(titelUpdated(uint, QString, QString)), layout,
                        SLOT(updateTabTitel(uint, QString, QString)));
}

} // namespace

// The context may be null. The layout then gets no model or icon updates, and updatePalette and
// applyFont leave palette and font as they are.
TabLayout::TabLayout(uint id, int appId, GlobalContext *context, bool shown,
                     bool dissolveWhenEmpty, QWidget *parent)
    : TabWidget(context, appId, parent), LayoutBase(id, appId, context, shown),
      m_dissolveWhenEmpty(dissolveWhenEmpty)
{
    // Created before the rest because resizeEvent, setBlocked and the drag handlers use the
    // overlay without a null test.
    m_overlay = new OverlayWidget(this); // owned by the layout
    m_overlay->hide();
    // Direct, so the drag starts inside the mouse handling of the tab bar, while the button is
    // still down.
    connect(tabBar(), &TabBar::notifyStartDragForIndex, this,
            &TabLayout::processBeginnDragByChildIndex, Qt::DirectConnection);
    connect(tabBar(), &TabBar::tryMoveItem, this, &TabLayout::moveTab);
    if (context) {
        connect(context, &GlobalContext::notifyModelReceived, this, &TabLayout::processModelUpdate,
                Qt::UniqueConnection);
        connect(context, &GlobalContext::notifyIconReceived, this, &TabLayout::processIconUpdate);
    }
    connect(this, &TabWidget::tabCloseButtonClicked, this, &TabLayout::notifyChildWindowToClose);
    connect(tabBar(), &TabBar::closeButtonClicked, this, &TabLayout::closeButtonClicked);
    setAcceptDrops(true);
    updatePalette();
    applyFont();
    setFrameShape(QFrame::StyledPanel);
    setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::ClickFocus);
    setStoredMinimumSizeHint(QSize());
    // A new layout has no page, so it offers its own close button; introduceWidget takes the
    // button away with the first page.
    tabBar()->setCloseButtonVisible(true);
    setStackHiddenInBursts(true);
}

TabLayout::~TabLayout()
{
    // The pages survive; they must not go on naming a layout that is gone.
    for (int i = 0; i < count(); ++i) {
        // Only pages of type WindowWidget are reset; nested layouts and program views are left as
        // they are.
        auto *window = dynamic_cast<WindowInterface *>(widget(i));
        if (window && window->widgetType() == krsGlobals::WindowWidget)
            window->setLayoutIds(0, krsGlobals::NoLayout);
    }
    clearMaps();
    m_overlay->deleteLater();
    // Sent from the destructor body, while the inherited parts still exist and widgetId() can be
    // read. Parent id 0 stands in for the layout's own parent, and receivers must not look the
    // widget up as a living one.
    emit notifyWidgetChanges(widgetId(), krsGlobals::LayoutWidget, krsGlobals::WidgetRemoved, 0);
}

void TabLayout::applyFont()
{
    if (globalContext())
        setFont(globalContext()->font(-12));
}

// Height of the bar that paintDropPreview draws for a drop into the centre: 7 percent of the
// layout height, at least 25. A result above 50 goes back to 25 and is not cut to 50. A height of
// 300 gives 21 and so 25, a height of 650 gives 45, and a height of 1000 gives 70 and so 25.
int TabLayout::centreBarHeight(int layoutHeight)
{
    int h = std::max(25, int(0.07 * layoutHeight));
    if (h > 50)
        h = 25;
    return h;
}

// The object whose drag notifications are raised: the parent if it is a layout, otherwise this
// layout. It returns a QObject and not the interface because callers go through
// QMetaObject::invokeMethod, which finds the method by name at run time; renaming
// notifyWidgetDragged or notifyWidgetDropped therefore breaks these calls without a compile error.
QObject *TabLayout::announcer()
{
    if (dynamic_cast<LayoutInterface *>(parentWidget()))
        return parentWidget();
    return this;
}

// Moves a window or program view out of its former layout and into a tab here. The size factor
// passed in is ignored, and an index outside 0 to count() means the end.
void TabLayout::introduceWidget(WidgetInterface *wiWindow, double, int toIndex)
{
    if (!wiWindow || !wiWindow->widget())
        return;
    if (toIndex < 0 || toIndex > count())
        toIndex = count();
    // Anything but a window or a program view is refused with a debug issue, and it stays in its
    // former layout because the detach has not happened yet.
    if (wiWindow->widgetType() != krsGlobals::WindowWidget
        && wiWindow->widgetType() != krsGlobals::ApplicationViewWidget) {
        emit showIssue(InteractionModel(QStringLiteral("Layout mit der evnr: ")
                                            + QString::number(wiWindow->widgetId())
                                            + QStringLiteral(" kann nicht in ein TabLayout eingefügt werden!"),
                                        krsGlobals::Debug, QString(), -1));
        return;
    }
    auto *embeddable = dynamic_cast<EmbeddableWindowInterface *>(wiWindow);
    if (embeddable) {
        detachFromFormerLayout(wiWindow);
        // The former layout can be this one, and then the detach has just removed a tab. With
        // three tabs and a window going from tab 0 to index 3, count() is now 2 and the index has
        // to follow.
        if (toIndex > count())
            toIndex = count();
        QWidget *page = wiWindow->widget();
        // Straight into the page stack: a detour through the layout itself would move the
        // window's focus chain twice.
        page->setParent(stack() ? static_cast<QWidget *>(stack()) : this);
        embeddable->setLayoutIds(int(widgetId()), krsGlobals::LayoutType(layoutType()));
        QString title;
        QString tooltip;
        // A header bar supplies title and tooltip. Without one the window title serves, and the
        // page's tooltip is taken only if that title is not empty.
        if (auto *header = dynamic_cast<WindowWithHeaderBarInterface *>(wiWindow)) {
            title = header->titelText();
            tooltip = header->titelTooltip();
        } else {
            title = page->windowTitle();
            if (!title.isEmpty())
                tooltip = page->toolTip();
        }
        embeddable->setEmbedded(true);
        embeddable->makeVisible();
        insertTab(toIndex, page, page->windowIcon(), title, tooltip, wiWindow->widgetId());
        reindexChildren(toIndex);
        update();
        // Unique, so a page introduced here again while still connected does not have its signal
        // handled twice.
        connect(page, SIGNAL(selectWidgetInTab(uint)), this, SLOT(selectChild(uint)),
                Qt::UniqueConnection);
        connect(page, SIGNAL(titelUpdated(uint, QString, QString)), this,
                SLOT(updateTabTitel(uint, QString, QString)), Qt::UniqueConnection);
        // Program views get a tab too, but addedWindow is raised for windows alone, just as
        // forgetWindow raises removedWindow for windows alone.
        if (wiWindow->widgetType() == krsGlobals::WindowWidget)
            emit addedWindow(embeddable);
    }
    tabBar()->setCloseButtonVisible(false);
    emit notifyWidgetChanges(wiWindow->widgetId(), krsGlobals::WidgetType(wiWindow->widgetType()),
                             krsGlobals::WidgetAdded, widgetId());
}

// Puts the page into the tab bar and, for an id above 0, registers it, shows it and gives its
// content the focus. With id 0 the page becomes a tab without being entered in the maps. Returns
// the index that TabWidget assigned, which the registration uses instead of the requested one.
int TabLayout::insertTab(int index, QWidget *page, const QIcon &icon, const QString &title,
                         const QString &tooltip, uint widgetId)
{
    auto *embeddable = dynamic_cast<EmbeddableWindowInterface *>(page);
    const bool closable = embeddable && embeddable->isClosable();
    const int newIndex = embeddable && embeddable->hasTabIcon()
                             ? TabWidget::insertTab(index, page, title, tooltip, icon, closable)
                             : TabWidget::insertTab(index, page, title, tooltip, closable);
    if (widgetId > 0) {
        auto *node = dynamic_cast<WidgetInterface *>(page);
        // Registration has to come before processShowChildWidget and processCurrentChanged, since
        // both ignore a page that the maps do not hold.
        LayoutBase::registerChild(widgetId, newIndex,
                                  krsGlobals::WidgetType(node ? node->widgetType() : 1));
        // A tab back from a cancelled drag still has its factor.
        if (storedFactors().size() < count())
            setSizeFactor(newIndex, 1.0);
        // Pages to the right of the new tab have moved up by one, so their entries are written
        // again from here on.
        reindexChildren(std::max(newIndex, 0));
        processShowChildWidget(int(widgetId));
        processCurrentChanged(newIndex);
    }
    refreshTabTexts(widgetId, page);
    return newIndex;
}

// Appends a page at the end. Unlike insertTab it registers the page and sets its factor whatever
// the id is; an id of 0 only skips showing and focusing it.
int TabLayout::addTab(QWidget *page, const QIcon &icon, const QString &title, uint widgetId)
{
    auto *embeddable = dynamic_cast<EmbeddableWindowInterface *>(page);
    const bool closable = embeddable && embeddable->isClosable();
    const int index = embeddable && embeddable->hasTabIcon()
                          ? TabWidget::insertTab(count(), page, title, QString(), icon, closable)
                          : TabWidget::insertTab(count(), page, title, QString(), closable);
    // Pages that answer no widget interface are application views.
    auto *node = dynamic_cast<WidgetInterface *>(page);
    LayoutBase::registerChild(widgetId, index,
                              node ? krsGlobals::WidgetType(node->widgetType())
                                   : krsGlobals::ApplicationViewWidget);
    setSizeFactor(index, 1.0);
    reindexChildren(std::max(index, 0));
    if (widgetId > 0) {
        processShowChildWidget(int(widgetId));
        processCurrentChanged(index);
    }
    refreshTabTexts(widgetId, page);
    return index;
}

void TabLayout::refreshTabTexts(uint widgetId, QWidget *page)
{
    // A page built without its header bar (a program's view before its header) has only its
    // window title.
    auto *header = dynamic_cast<WindowWithHeaderBarInterface *>(page);
    // A header with an empty title counts as no header, so the tab does not lose its text while
    // the header is still unfilled.
    if (header && !header->titelText().isEmpty())
        updateTabTitel(widgetId, header->titelText(), header->titelTooltip());
    else
        updateTabTitel(widgetId, page->windowTitle(), QString());
}

// Reached by the page's titelUpdated signal and by refreshTabTexts. An id that is not registered
// here, or is registered with a negative index, is ignored, so a late signal cannot rename another
// page's tab.
void TabLayout::updateTabTitel(uint widgetId, QString titelText, QString tooltip)
{
    if (!windowIndex().contains(widgetId))
        return;
    const int index = windowIndex().value(widgetId);
    if (index < 0)
        return;
    setTabText(index, titelText);
    setTabToolTip(index, tooltip);
    if (QWidget *page = widget(index)) {
        // A page whose window options hide the tab icon keeps its tab without one.
        auto *embeddable = dynamic_cast<EmbeddableWindowInterface *>(page);
        setTabIcon(index, embeddable && embeddable->hasTabIcon() ? page->windowIcon() : QIcon());
    }
}

// Announces the loss of a window and cuts its tab signals, so that a page living on elsewhere no
// longer selects or renames tabs here. Pages that are null or not of type WindowWidget are passed
// over.
void TabLayout::forgetWindow(QWidget *page, uint, krsGlobals::WidgetType type)
{
    if (!page || type != krsGlobals::WindowWidget)
        return;
    if (auto *window = dynamic_cast<WindowInterface *>(page)) {
        emit removedWindow(window);
        if (dynamic_cast<EmbeddableWindowInterface *>(page))
            disconnectTabSignals(page, this);
    }
}

// Common end of both ways to remove a page. All tabs are numbered again, because those behind the
// gap have moved down: after tab 1 of four goes, the former tabs 2 and 3 become 1 and 2. An empty
// layout then either reports itself unnecessary or, if it is kept, can show its close button
// again.
void TabLayout::afterTakeAway()
{
    reindexChildren(0);
    if (count() > 0)
        return;
    if (dissolvesWhenEmpty())
        closeButtonClicked();
    else if (showCloseButtonWhenEmpty())
        tabBar()->setCloseButtonVisible(true);
}

void TabLayout::takeAwayWidget(uint widgetId, krsGlobals::WidgetType widgetType)
{
    QWidget *page = nullptr;
    // The page must be looked up before LayoutBase::takeAwayWidget removes the id, since the map
    // is the only way from id to page here.
    if (windowIndex().contains(widgetId)) {
        page = widget(windowIndex().value(widgetId));
        if (page)
            takeWidget(indexOf(page));
    }
    forgetWindow(page, widgetId, widgetType);
    // The page stack would otherwise still own the page and delete it with this layout, while
    // its owner goes on using it.
    if (page) {
        page->hide();
        page->setParent(nullptr);
    }
    LayoutBase::takeAwayWidget(widgetId, widgetType);
    afterTakeAway();
}

// The same removal for a caller that has the widget itself, so the page is found by pointer and
// not through the maps. The result is false in every case: a caller learns from
// layoutIsUnnecessary, not from the return value, that the layout can go.
bool TabLayout::takeAwayWidget(WidgetInterface *widget, int)
{
    if (!widget)
        return false;
    QWidget *page = widget->widget();
    if (page && indexOf(page) >= 0)
        takeWidget(indexOf(page));
    forgetWindow(page, widget->widgetId(), krsGlobals::WidgetType(widget->widgetType()));
    // A tab layout is unnecessary only once it is empty, whatever the caller's minimum; it says
    // so through its signal alone.
    LayoutBase::takeAwayWidget(widget, 1);
    afterTakeAway();
    return false;
}

// Null for an index without a page and for a page that does not implement WidgetInterface.
WidgetInterface *TabLayout::widgetAt(int index) const
{
    return dynamic_cast<WidgetInterface *>(widget(index));
}

// One entry per tab, in tab order. Entries can be null, see widgetAt, so callers have to test each
// one.
QList<WidgetInterface *> TabLayout::childWidgets() const
{
    QList<WidgetInterface *> children;
    for (int i = 0; i < count(); ++i)
        children.append(widgetAt(i));
    return children;
}

// Type 0 is stored as a window. reindexChildren registers through this method, while insertTab and
// addTab call the LayoutBase version directly with a type they have worked out.
void TabLayout::registerChild(uint id, int index, krsGlobals::WidgetType type)
{
    LayoutBase::registerChild(id, index, type == 0 ? krsGlobals::WindowWidget : type);
}

// Writes the current tab index of every page from fromIndex on into the maps; a negative start
// counts as 0. It must run after each insertion, removal or move, because updateTabTitel,
// selectChild and takeAwayWidget find pages through these entries. It stops at the smaller of the
// tab bar's count and the page count.
int TabLayout::reindexChildren(int fromIndex)
{
    for (int i = std::max(0, fromIndex); i < tabBar()->count() && i < count(); ++i) {
        // Program views that do not implement WidgetInterface are recognised by their class; a
        // page that is neither is skipped and keeps whatever entry it has.
        if (WidgetInterface *child = widgetAt(i))
            registerChild(child->widgetId(), i, krsGlobals::WidgetType(child->widgetType()));
        else if (auto *view = qobject_cast<NetworkAppViewBase *>(widget(i)))
            registerChild(view->widgetId(), i, krsGlobals::ApplicationViewWidget);
    }
    return count();
}

// Appends a description of this layout and its pages to the list: one create record, then an
// update record per page in tab order. A nested layout's own records follow directly behind the
// record that names it. The caller has to delete the records.
void TabLayout::layoutReferences(QList<ZWQwlayout *> &references)
{
    // Set by closeButtonClicked: a layout that has reported itself unnecessary no longer appears
    // in the description.
    if (m_closing)
        return;
    // The records carry only the low byte of the id, so id 300 is written as 44.
    const quint8 number = quint8(widgetId() & 0xff);
    references.append(new ZWQwlayout(ZWQwlayout::CreateModus, number, krsGlobals::TabLayout,
                                     m_frameShown ? 5 : 0, 0, 0.0)); // owned by the caller's list
    for (int i = 0; i < count(); ++i) {
        WidgetInterface *child = widgetAt(i);
        if (!child)
            continue;
        references.append(new ZWQwlayout(ZWQwlayout::UpdateModus, number, 0,
                                         quint8(child->widgetType()), child->widgetId(),
                                         sizeFactor(i))); // owned by the caller's list
        if (child->widgetType() == krsGlobals::LayoutWidget) {
            if (auto *layout = dynamic_cast<LayoutInterface *>(child))
                layout->layoutReferences(references);
        }
    }
}

// Takes the colours from the context's colour model. Base and Text differ between the active state
// and the inactive and disabled ones; the window colours are the same in all states. The remaining
// roles keep the values of the present palette.
void TabLayout::updatePalette()
{
    if (!globalContext())
        return;
    ColorModel &colours = globalContext()->colorModel();
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, colours.color(-67, -1));
    palette.setBrush(QPalette::All, QPalette::WindowText, colours.color(-13, -1));
    palette.setBrush(QPalette::All, QPalette::BrightText, colours.color(-13, -1));
    palette.setBrush(QPalette::Active, QPalette::Base, colours.color(-85, -1));
    palette.setBrush(QPalette::Inactive, QPalette::Base, colours.color(-12, -1));
    palette.setBrush(QPalette::Disabled, QPalette::Base, colours.color(-12, -1));
    palette.setBrush(QPalette::Active, QPalette::Text, colours.color(-13, -1));
    palette.setBrush(QPalette::Inactive, QPalette::Text, colours.color(-15, -1));
    palette.setBrush(QPalette::Disabled, QPalette::Text, colours.color(-15, -1));
    TabWidget::setPalette(palette);
    update();
}

// Reacts to the kind of model that arrived: fonts or client configuration renew the font, colours
// renew the palette. Any other kind merely repaints.
void TabLayout::processModelUpdate(GlobalContext::ContextModelType modelType,
                                   GlobalContext::ContextChangeType, const QString &)
{
    if (modelType == GlobalContext::ClientConfiguration || modelType == GlobalContext::Fonts)
        applyFont();
    if (modelType == GlobalContext::Colors)
        updatePalette();
    update();
}

void TabLayout::processIconUpdate(QString) {}

void TabLayout::setFrameShown(bool shown)
{
    // Must be stored before the margin is worked out, because frameWidth() returns 0 as long as
    // the flag is off.
    m_frameShown = shown;
    const int margin = shown && globalContext() ? globalContext()->mmToPixel(frameWidth(), true) : 0;
    outerLayout()->setContentsMargins(margin, margin, margin, margin);
}

// Width of the frame line in millimetres, which setFrameShown converts to pixels. It is 0 without
// a shown frame, without a context, with a design model whose lenc() is 0, with frame style 0 and
// for a negative line width.
double TabLayout::frameWidth() const
{
    if (!m_frameShown || !globalContext() || globalContext()->designModel().lenc() == 0)
        return 0.0;
    // The frame design is looked up by window kind 1 to 5; any other kind uses entry 0.
    const int kind = windowKind() >= 1 && windowKind() <= 5 ? windowKind() : 0;
    ZWQbcgrahm frame;
    globalContext()->designModel().setFrameDesign(kind, frame);
    if (frame.value<quint8>(FrameRecord::Style) == 0)
        return 0.0;
    const double width = frame.value<double>(FrameRecord::LineWidth);
    return width > 0.0 ? width : 0.0;
}

// A stored hint takes precedence if it is usable; otherwise the size TabWidget works out from its
// contents applies. sizeHint follows the same rule.
QSize TabLayout::minimumSizeHint() const
{
    const QSize stored = storedMinimumSizeHint();
    return isUsable(stored) ? stored : TabWidget::minimumSizeHint();
}

QSize TabLayout::sizeHint() const
{
    const QSize stored = storedSizeHint();
    return isUsable(stored) ? stored : TabWidget::sizeHint();
}

// Does nothing while the layout holds its children back. Pages added in that time become visible
// together in processResizeChildWidgets.
void TabLayout::processShowChildWidget(int widgetId)
{
    if (!childrenShown() || !windowIndex().contains(uint(widgetId)))
        return;
    if (auto *window = dynamic_cast<DefaultWindowInterface *>(widget(windowIndex().value(uint(widgetId)))))
        window->makeVisible();
}

// An id that is not registered resolves to index 0, the first tab.
void TabLayout::selectChild(uint widgetId)
{
    const int index = windowIndex().value(widgetId, 0);
    if (index == currentIndex())
        return;
    // Changing the page can move the keyboard focus, so the widget that had it before gets it
    // back: a page that asks for its tab does not take the focus from where the user is typing.
    QWidget *focused = QApplication::focusWidget();
    setCurrentIndex(index);
    if (focused)
        focused->setFocus(Qt::OtherFocusReason);
}

// Despite the name, its own work is the first showing: all window pages become visible and the
// layout is marked as shown, which later calls find and leave alone. The recursion comes before
// that test, so nested layouts are reached even if this one is already shown.
void TabLayout::processResizeChildWidgets(bool recusive, bool inclusiveMinsizes)
{
    if (recusive) {
        for (int i = 0; i < count(); ++i) {
            if (auto *layout = dynamic_cast<LayoutInterface *>(widget(i));
                layout && layout->widgetType() == krsGlobals::LayoutWidget)
                layout->processResizeChildWidgets(recusive, inclusiveMinsizes);
        }
    }
    if (childrenShown())
        return;
    for (int i = 0; i < count(); ++i) {
        if (auto *window = dynamic_cast<WindowInterface *>(widget(i)))
            window->makeVisible();
    }
    setShown(true);
}

// Passes every change on, including index -1 for no page, but moves the focus only for a
// registered index. A tab exists for a moment before its registration; insertTab and addTab
// therefore call this again once the maps are complete.
void TabLayout::processCurrentChanged(int index)
{
    emit currentChanged(index);
    if (index < 0 || count() == 0)
        return;
    const QList<int> registered = windowIndex().values();
    if (!registered.contains(index))
        return;
    if (auto *embeddable = dynamic_cast<EmbeddableWindowInterface *>(widget(index)))
        embeddable->focusContent();
}

// Only asks the window to close. The tab stays until the window is really taken away, so a window
// that refuses keeps its place.
void TabLayout::notifyChildWindowToClose(QVariant index)
{
    if (auto *window = dynamic_cast<WindowInterface *>(widget(index.toInt())))
        window->requestClose();
}

void TabLayout::closeButtonClicked()
{
    // Set before the signal, so that a layoutReferences call made while the signal is handled
    // already leaves this layout out.
    m_closing = true;
    emit layoutIsUnnecessary(widgetId());
}

// Listeners of movedTab may look pages up by id, which is why the maps are renewed before the
// signal goes out. A move that TabWidget refuses changes nothing and raises no signal.
bool TabLayout::moveTab(int fromIndex, int toIndex)
{
    const bool moved = TabWidget::moveTab(fromIndex, toIndex);
    if (moved) {
        // The maps follow the moved tab.
        reindexChildren(0);
        emit movedTab();
    }
    return moved;
}

// Blocking is the state for rearranging: mousePressEvent then arms a drag instead of serving the
// pages. The overlay is sized and raised on each call because pages added since the last time
// could lie above it.
void TabLayout::setBlocked(bool blocked)
{
    tabBar()->setBlocked(blocked);
    LayoutBase::setBlocked(blocked);
    if (!blocked) {
        m_overlay->hide();
    } else {
        m_overlay->resize(size());
        m_overlay->show();
        m_overlay->raise();
        m_overlay->update();
    }
}

// Passes the setting to the pages that can be moved, leaving out program views, and repaints the
// overlay and the tab bar.
void TabLayout::setDropPreviewVisible(bool visible)
{
    m_dropPreviewsActive = visible;
    for (int i = 0; i < count(); ++i) {
        auto *node = dynamic_cast<WidgetInterface *>(widget(i));
        if (node && node->widgetType() != krsGlobals::ApplicationViewWidget) {
            if (auto *movable = dynamic_cast<MovableWidgetInterface *>(widget(i)))
                movable->setDropPreviewVisible(visible);
        }
    }
    m_overlay->update();
    tabBar()->update();
    update();
}

void TabLayout::processRefreshOutsideAreas()
{
    m_overlay->update();
}

// A drop at the outer edge is meant for the layout around this one. If the parent holds fewer than
// two widgets and itself lies in a layout, the preview goes to that grandparent: tab layout 7
// alone in layout 5 inside layout 2 reports 2. Otherwise it reports its own id.
void TabLayout::processDragEnterOutsideArea(krsGlobals::DropArea area)
{
    auto *parent = dynamic_cast<LayoutBase *>(parentWidget());
    if (!parent)
        return;
    uint target = widgetId();
    auto *grandparent = dynamic_cast<LayoutBase *>(parentWidget()->parentWidget());
    if (parent->widgetCount() < 2 && grandparent)
        target = grandparent->widgetId();
    emit notifyShowOutsideDropPreview(target, area);
}

void TabLayout::processDragLeaveOutsideArea(krsGlobals::DropArea area)
{
    emit notifyHideOutsideDropPreview(widgetId(), area);
}

// Uses the rectangles that paintDropAreas stored, so the answer is meaningful only after the
// overlay has been painted at the current size.
int TabLayout::dropAreaAt(const QPoint &point) const
{
    return AbstractWindowBase::dropAreaIn(m_viewport, m_centreBox, point);
}

// Returns a side length for a label and stores its text in text, which must not be null. Until all
// models are ready, fallback text and width are used. A text of several words gets half the width
// because it is drawn with word wrap: ten characters at a character width of 7 give 78, and 39 if
// they form more than one word.
int TabLayout::labelWidth(int textNumber, const QString &fallback, int fallbackWidth,
                          QString *text) const
{
    GlobalContext *ctx = globalContext();
    if (ctx && ctx->allModelsReady()) {
        *text = ctx->tr(textNumber);
        int width = text->length() * ctx->charWidth(-14, 1, -1) + 8;
        if (text->split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > 1)
            width /= 2;
        return width;
    }
    *text = fallback;
    return fallbackWidth;
}

void TabLayout::paintDragOverlay(QPainter *painter)
{
    m_viewport = QRect(QPoint(0, 0), size());
    painter->setRenderHint(QPainter::Antialiasing);
    QString label;
    const int width = labelWidth(124, QStringLiteral("Drag"), 40, &label);
    const QPoint centre = m_viewport.center();
    const int half = width / 2;
    // Also the grip for the mouse: mousePressEvent accepts a drag only inside this rectangle. The
    // test covers the whole rectangle, not just the ellipse drawn in it.
    m_dragHandle = QRect(QPoint(centre.x() - half, centre.y() - half),
                         QPoint(centre.x() + half, centre.y() + half));
    painter->fillRect(m_viewport, QColor(80, 120, 80, 50));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(80, 200, 80, 100), Qt::Dense4Pattern));
    painter->drawEllipse(m_dragHandle);
    painter->setPen(QPen(QBrush(Qt::white), 5.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawText(m_dragHandle, Qt::AlignCenter | Qt::TextWordWrap, label);
    if (m_itemDragMarkers)
        tabBar()->showDragMarkers();
}

// Draws a band along each side allowed in m_dropAreas. Where two bands meet, their ends run
// diagonally to the corner of the inner rectangle; without a neighbour the end is straight. In a
// view of 400 by 300 with margin m and all sides allowed, the top band has the corners (0,0),
// (400,0), (400-m,m) and (m,m).
void TabLayout::paintZones(QPainter *painter) const
{
    const QRect &v = m_viewport;
    const QRect &in = m_innerRect;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(QColor(50, 50, 50, 200), Qt::Dense4Pattern));
    const int m = DropMargin;
    const bool top = m_dropAreas & krsGlobals::TopDropArea;
    const bool bottom = m_dropAreas & krsGlobals::BottomDropArea;
    const bool right = m_dropAreas & krsGlobals::RightDropArea;
    const bool left = m_dropAreas & krsGlobals::LeftDropArea;
    const int x0 = v.left();
    const int y0 = v.top();
    // QRect::right() and bottom() lie one pixel inside the real edge, so the outer edge is left
    // plus width. The + 1 on the inner rectangle's right and bottom below has the same reason.
    const int x1 = v.left() + v.width();
    const int y1 = v.top() + v.height();
    if (top)
        painter->drawPolygon(QPolygon({QPoint(x0, y0), QPoint(x1, y0),
                                       right ? QPoint(in.right() + 1, in.top()) : QPoint(x1, y0 + m),
                                       left ? in.topLeft() : QPoint(x0, y0 + m)}));
    if (bottom)
        painter->drawPolygon(QPolygon({QPoint(x0, y1), QPoint(x1, y1),
                                       right ? QPoint(in.right() + 1, in.bottom() + 1) : QPoint(x1, y1 - m),
                                       left ? QPoint(in.left(), in.bottom() + 1) : QPoint(x0, y1 - m)}));
    if (left)
        painter->drawPolygon(QPolygon({QPoint(x0, y0), QPoint(x0, y1),
                                       bottom ? QPoint(in.left(), in.bottom() + 1) : QPoint(x0 + m, y1),
                                       top ? in.topLeft() : QPoint(x0 + m, y0)}));
    if (right)
        painter->drawPolygon(QPolygon({QPoint(x1, y0), QPoint(x1, y1),
                                       bottom ? QPoint(in.right() + 1, in.bottom() + 1) : QPoint(x1 - m, y1),
                                       top ? QPoint(in.right() + 1, in.top()) : QPoint(x1 - m, y0)}));
}

void TabLayout::paintDropAreas(QPainter *painter)
{
    m_viewport = QRect(QPoint(0, 0), size());
    const int m = DropMargin;
    // Only sides with a band are moved inwards, so without any allowed side the inner rectangle
    // equals the whole view.
    m_innerRect = m_viewport.adjusted((m_dropAreas & krsGlobals::LeftDropArea) ? m : 0,
                                      (m_dropAreas & krsGlobals::TopDropArea) ? m : 0,
                                      (m_dropAreas & krsGlobals::RightDropArea) ? -m : 0,
                                      (m_dropAreas & krsGlobals::BottomDropArea) ? -m : 0);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(55, 55, 55, 150), 1));
    painter->drawLine(m_viewport.topLeft(), m_viewport.bottomRight());
    painter->drawLine(m_viewport.topRight(), m_viewport.bottomLeft());
    // The centre is offered only if neither the dragged widget nor the outer edges exclude it.
    // Otherwise the box is emptied, so that no old box from an earlier drag stays in the hit test.
    if (!((m_sourceExcludedAreas | m_outerEdges) & krsGlobals::CentreDropArea)) {
        QString label;
        const int side = labelWidth(126, QStringLiteral("Add to Tab"), 60, &label);
        const QPoint centre = m_viewport.center();
        m_centreBox = QRect(centre.x() - side / 2, centre.y() - side / 2, side, side);
        painter->setPen(QPen(Qt::white, 1));
        painter->setBrush(QBrush(QColor(50, 50, 50, 180), Qt::Dense4Pattern));
        painter->drawRect(m_centreBox);
        painter->drawText(m_centreBox, Qt::AlignCenter | Qt::TextWordWrap, label);
    } else {
        m_centreBox = QRect();
    }
    paintZones(painter);
}

// Highlights where the dragged widget would land. It needs the rectangles from paintDropAreas, and
// the area it stores in m_hoveredArea is the one dropEvent reports.
void TabLayout::paintDropPreview(QPainter *painter)
{
    if (!m_viewport.contains(m_dragPos))
        return;
    m_hoveredArea = dropAreaAt(m_dragPos);
    if (m_hoveredArea == 0 || (m_hoveredArea & m_sourceExcludedAreas))
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Between the outer edge and the inner rectangle the drop concerns the surrounding layout, so
    // the bands are drawn and no half of this layout is marked.
    if (!m_innerRect.contains(m_dragPos)) {
        paintZones(painter);
        return;
    }
    QPen pen(QBrush(QColor(20, 100, 20, 255)), 2);
    const QPoint centre = m_viewport.center();
    QRect area;
    // A side marks that half of the inner rectangle. In a view of 400 by 300 without bands the
    // centre is (199,149), so the top area reaches from row 0 to row 149. The default case is the
    // centre: the whole view, with a bar at the top for the tab bar that would hold the new tab.
    switch (m_hoveredArea) {
    case krsGlobals::TopDropArea:
        area = QRect(m_innerRect.topLeft(), QPoint(m_innerRect.right(), centre.y()));
        break;
    case krsGlobals::BottomDropArea:
        area = QRect(QPoint(m_innerRect.left(), centre.y()), m_innerRect.bottomRight());
        break;
    case krsGlobals::RightDropArea:
        area = QRect(QPoint(centre.x(), m_innerRect.top()), m_innerRect.bottomRight());
        break;
    case krsGlobals::LeftDropArea:
        area = QRect(m_innerRect.topLeft(), QPoint(centre.x(), m_innerRect.bottom()));
        break;
    default: {
        pen = QPen(QBrush(QColor(55, 255, 55, 255)), 4);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(m_viewport.left(), m_viewport.top(), m_viewport.width(),
                                centreBarHeight(height())));
        area = m_viewport;
        break;
    }
    }
    painter->setPen(pen);
    painter->setBrush(QColor(60, 230, 60, 80));
    painter->drawRect(area);
}

// If the configuration keeps the focus in its group, the layout takes it itself. Otherwise the tab
// bar's focus manager searches for a target, backwards for Backtab alone and forwards for any
// other reason. False means that nothing took the focus.
bool TabLayout::takeFocus(Qt::FocusReason reason)
{
    if (globalContext() && globalContext()->krsCon().focusKeepInGroup()) {
        setFocus(reason);
        return true;
    }
    FocusManager *manager = tabBar()->focusManager();
    if (!manager)
        return false;
    return manager->setFocus(reason == Qt::BacktabFocusReason ? FocusInterface::SearchBackward
                                                              : FocusInterface::SearchForward);
}

bool TabLayout::focusInside(FocusInterface::SearchParameters params)
{
    FocusManager *manager = tabBar()->focusManager();
    return manager && manager->setFocus(params);
}

FocusManager *TabLayout::focusManager() const
{
    return tabBar()->focusManager();
}

void TabLayout::installFocusFilter(QObject *filter)
{
    if (filter)
        installEventFilter(filter);
}

void TabLayout::processShortCut() {}

void TabLayout::mousePressEvent(QMouseEvent *event)
{
    // Unblocked, a click works as usual and the focus goes on to the current page. Blocked, only a
    // left press on the drag handle is accepted; any other press is ignored and so offered to the
    // parent widget.
    if (!isBlocked()) {
        TabWidget::mousePressEvent(event);
        if (QWidget *page = currentWidget())
            page->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (event->button() == Qt::LeftButton && m_dragHandle.contains(event->pos())) {
        m_dragPending = true;
        m_pressPos = event->pos();
        event->accept();
        return;
    }
    m_dragPending = false;
    event->ignore();
}

void TabLayout::mouseMoveEvent(QMouseEvent *event)
{
    // The drag begins once the horizontal and vertical distances together reach the system's
    // threshold: with a threshold of 10, a move by 6 and 4 is enough.
    if ((event->buttons() & Qt::LeftButton) && m_dragPending
        && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared first, because the drag runs its own event loop inside startLayoutDrag and a
        // further move event must not start a second one.
        m_dragPending = false;
        startLayoutDrag();
        return;
    }
    TabWidget::mouseMoveEvent(event);
}

void TabLayout::startLayoutDrag()
{
    // The overlay is hidden while the picture is taken, otherwise the drag picture would show the
    // overlay instead of the pages.
    m_overlay->hide();
    QPixmap picture(size());
    render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_overlay->show();
    hide();
    QObject *target = announcer();
    QMetaObject::invokeMethod(target, "notifyWidgetDragged", Qt::DirectConnection);
    auto *drag = new QDrag(this); // deleted by Qt once the drag ends
    const QSize screen = globalContext() ? globalContext()->getScreenPixelSize() : QSize();
    drag->setPixmap(AbstractWindowBase::dragPicture(picture, screen));
    drag->setMimeData(AbstractWindowBase::dragData(appId(), widgetType(), widgetId()));
    // exec returns only when the drag is over. Any result but a move counts as cancelled: the end
    // is announced with this layout as source and target and no drop area, and the layout appears
    // again. The announcer is determined anew because the parent may have changed meanwhile.
    if (drag->exec(Qt::MoveAction) != Qt::MoveAction) {
        QMetaObject::invokeMethod(announcer(), "notifyWidgetDropped", Qt::DirectConnection,
                                  Q_ARG(QWidget *, this), Q_ARG(QWidget *, this),
                                  Q_ARG(krsGlobals::DropArea, krsGlobals::NoDropArea),
                                  Q_ARG(bool, m_outsideArea != 0));
        show();
    }
}

void TabLayout::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragPending = false;
    m_pressPos = QPoint();
    if (QWidget *top = window())
        top->unsetCursor();
    TabWidget::mouseReleaseEvent(event);
    // A release on a layout without pages sends the event record e/2. Like the layout records, it
    // names the layout by the low byte of its id.
    if (count() == 0) {
        bcallTyp record;
        record.setHeader(EventRecord::Size, 'e', 2);
        record.bytes[19] = 3;
        record.bytes[39] = char(widgetId() & 0xff);
        emit sendEvent(record);
    }
}

// Drags a single tab out. The page is unblocked just long enough to be rendered without its own
// overlay, then leaves the tab bar before the drag starts, while its entry in the maps stays. That
// entry lets a cancelled drag put it back under the same index.
void TabLayout::processBeginnDragByChildIndex(uint index)
{
    QWidget *page = widget(int(index));
    auto *node = dynamic_cast<WidgetInterface *>(page);
    if (!node)
        return;
    node->setBlocked(false);
    QPixmap picture(page->size());
    page->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    node->setBlocked(true);
    page->hide();
    QMetaObject::invokeMethod(announcer(), "notifyWidgetDragged", Qt::DirectConnection);
    auto *drag = new QDrag(page); // deleted by Qt once the drag ends
    const QSize screen = globalContext() ? globalContext()->getScreenPixelSize() : QSize();
    drag->setPixmap(AbstractWindowBase::dragPicture(picture, screen));
    drag->setMimeData(AbstractWindowBase::dragData(appId(), node->widgetType(), node->widgetId()));
    takeWidget(int(index));
    const int remaining = count();
    if (drag->exec(Qt::MoveAction) != Qt::MoveAction) {
        // Back to its place: the registration never changed. The end of the drag goes out
        // through the parent layout like its start: the layout manager does not listen to a
        // program tab itself, and without it the drop zones would stay up everywhere.
        insertTab(int(index), page, page->windowIcon(), page->windowTitle(), QString(),
                  node->widgetId());
        QMetaObject::invokeMethod(announcer(), "notifyWidgetDropped", Qt::DirectConnection,
                                  Q_ARG(QWidget *, this), Q_ARG(QWidget *, this),
                                  Q_ARG(krsGlobals::DropArea, krsGlobals::NoDropArea),
                                  Q_ARG(bool, m_outsideArea != 0));
        page->show();
    } else if (remaining == 0 && count() == 0 && windowIndex().isEmpty()) {
        emit layoutIsUnnecessary(widgetId());
    }
}

void TabLayout::focusInEvent(QFocusEvent *event)
{
    TabWidget::focusInEvent(event);
    update();
}

void TabLayout::focusOutEvent(QFocusEvent *event)
{
    TabWidget::focusOutEvent(event);
    update();
}

void TabLayout::resizeEvent(QResizeEvent *event)
{
    TabWidget::resizeEvent(event);
    // The overlay is in no Qt layout, so its size has to follow by hand.
    m_overlay->resize(size());
    event->accept();
}

void TabLayout::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Accepted are only moves that carry a widget type and a program number, come from the same
    // program and do not carry a whole program view. A layout cannot be dropped on itself.
    if (event->source() == this || !(event->possibleActions() & Qt::MoveAction)
        || !data->hasFormat(AbstractWindowBase::MimeWidgetType)
        || !data->hasFormat(AbstractWindowBase::MimeAppId)
        || data->data(AbstractWindowBase::MimeWidgetType).toInt() == krsGlobals::ApplicationViewWidget
        || data->data(AbstractWindowBase::MimeAppId).toInt() != appId()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    update();
    m_dragPos = event->pos();
    // The source names the areas it must not be dropped on; the overlay's paint methods leave
    // these out.
    if (auto *source = dynamic_cast<MovableWidgetInterface *>(event->source()))
        m_sourceExcludedAreas = source->excludedDropAreas();
    m_overlay->update();
}

void TabLayout::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this || !(event->possibleActions() & Qt::MoveAction))
        return;
    m_dragPos = event->pos();
    const int area = dropAreaAt(m_dragPos);
    // True in the strip between the outer edge and the inner rectangle, provided this side is
    // allowed.
    const bool inBand = m_viewport.contains(m_dragPos) && !m_innerRect.contains(m_dragPos)
                        && (area & m_dropAreas);
    auto *parent = dynamic_cast<LayoutInterface *>(parentWidget());
    // m_outsideArea remembers that the parent has been told, so it hears of entering and leaving a
    // band once each and not with every mouse move.
    if (inBand && m_outsideArea == 0) {
        m_outsideArea = area;
        if (parent)
            parent->processDragEnterOutsideArea(krsGlobals::DropArea(area));
    } else if (!inBand && m_outsideArea != 0) {
        m_outsideArea = 0;
        if (parent)
            parent->processDragLeaveOutsideArea(krsGlobals::NoDropArea);
    }
    event->acceptProposedAction();
    update();
    m_overlay->update();
}

void TabLayout::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    m_dragPos = QPoint();
    update();
    m_overlay->update();
}

void TabLayout::dropEvent(QDropEvent *event)
{
    if (event->source() == this || !(event->possibleActions() & Qt::MoveAction)
        || !event->mimeData()->hasFormat(AbstractWindowBase::MimeWidgetId))
        return;
    m_dragPos = QPoint();
    m_overlay->update();
    // Accepting a move makes exec() on the dragging side return Qt::MoveAction, by which that side
    // tells a drop from a cancelled drag.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The source is null if the drag comes from another application, and then nothing is
    // announced. The area is the one the preview last stored, and the last argument says whether
    // the pointer was in an outer band.
    if (auto *source = qobject_cast<QWidget *>(event->source()))
        QMetaObject::invokeMethod(announcer(), "notifyWidgetDropped", Qt::DirectConnection,
                                  Q_ARG(QWidget *, source), Q_ARG(QWidget *, this),
                                  Q_ARG(krsGlobals::DropArea, krsGlobals::DropArea(m_hoveredArea)),
                                  Q_ARG(bool, m_outsideArea != 0));
}

// Plain method around the signal, so that code in LayoutBase, which cannot be a second QObject
// base beside TabWidget, can have it raised. emitLayoutIsUnnecessary serves the same purpose.
void TabLayout::emitWidgetChanges(uint childId, krsGlobals::WidgetType type,
                                  krsGlobals::ChangeType change, uint parentId)
{
    emit notifyWidgetChanges(childId, type, change, parentId);
}

void TabLayout::emitLayoutIsUnnecessary(uint layoutId)
{
    emit layoutIsUnnecessary(layoutId);
}
