/*
 * Keeps a row of tabs in a scrollable container, marks one as current and draws the outline that
 * joins it to the band below. Inserting, removing or renaming a tab updates m_total, the summed
 * tab widths and gaps, and calls relayout(), which decides on the scroll buttons and places the
 * tabs. setCurrentIndex() then hands the current tab's place to trackCurrent() and buildOutline(),
 * whose path paintEvent() fills. Scrolling restarts a timer that later corrects the button states.
 * A tab's close click and a drop are only announced by signals; the tab list itself changes
 * through calls such as removeTab() and moveItem().
 */
#include "view/windows/tabbar.h"

#include "engine/zwrenderer.h"
#include "model/zwfontmetrics.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/logger.h"
#include "view/elements/styledbutton.h"
#include "view/lists/menu.h"
#include "view/windows/focusinterface.h"
#include "view/windows/focusmanager.h"
#include "view/windows/tabbarfocusmanager.h"
#include "view/windows/tabbaritem.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Holds a row's index in m_items. The page list is sorted by text, so a row's position does not
// tell which tab it stands for.
constexpr int PageRole = Qt::UserRole + 1;

constexpr int BarFrameKind = 13;

using RecordColour::rgbAt;
using RecordColour::setRgb;

} // namespace

// Builds the child widgets in layout order (info button, left, tabs, right, close), then the
// metrics, and last the focus manager and timer that insertTab() and setCurrentIndex() rely on. A
// null context is allowed: texts, sizes and colours then come from built-in fallbacks.
TabBar::TabBar(GlobalContext *context, int appId, QWidget *parent)
    : QWidget(parent), m_context(context), m_appId(appId)
{
    setAcceptDrops(true);
    m_layout = new QHBoxLayout(this); // owned by the bar
    m_layout->setDirection(QBoxLayout::LeftToRight);
    m_layout->setSpacing(0);

    // The number picks the translated text; the English fallback serves only a bar without
    // context.
    auto text = [context](int number, const char *fallback) {
        return context ? context->tr(number) : QString::fromLatin1(fallback);
    };
    m_infoButton = new StyledButton(1, 180, text(143, "Show all tabs"), 0, 0, context, 1,
                                    this); // owned by the bar
    m_infoButton->setVisible(false);
    connect(m_infoButton, &QAbstractButton::clicked, this, &TabBar::processInfoButtonClicked);
    m_layout->addWidget(m_infoButton, 0, Qt::AlignTop);

    m_pageModel = new QStandardItemModel(this); // owned by the bar
    // The completer serves only as a ready-made popup list: processInfoButtonClicked() fills the
    // model and shows the popup itself, without any typed prefix.
    m_pageList = new QCompleter(this);          // owned by the bar
    m_pageList->setWidget(this);
    m_pageList->setModel(m_pageModel);
    connect(m_pageList, QOverload<const QModelIndex &>::of(&QCompleter::activated), this,
            &TabBar::processInfoAction);
    m_pageList->setMaxVisibleItems(20);
    m_pageList->setWrapAround(true);
    if (QAbstractItemView *popup = m_pageList->popup()) {
        popup->setAlternatingRowColors(false);
        popup->setMinimumHeight(20);
        popup->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        popup->setSelectionMode(QAbstractItemView::SingleSelection);
    }

    m_scrollLeft = new StyledButton(4, -90, text(139, "Scroll to the left"), 0, 0, context, 1,
                                    this); // owned by the bar
    m_scrollLeft->setVisible(false);
    connect(m_scrollLeft, &QAbstractButton::released, this, &TabBar::scrollLeft);
    m_layout->addWidget(m_scrollLeft, 0, Qt::AlignTop);

    m_scrollArea = new QScrollArea(this); // owned by the bar
    // Both bars stay hidden, but the horizontal one still holds the scroll position:
    // ensureVisible() and the scroll buttons work through it.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_container = new QWidget; // owned by the scroll area once set
    m_container->setAutoFillBackground(false);
    m_container->setVisible(true);
    m_container->setMinimumSize(1, 1);
    m_container->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_scrollArea->setWidget(m_container);
    // A resizable widget is stretched to the viewport but not shrunk below its minimum width.
    // relayout() sets that minimum to m_total, so the tabs become scrollable exactly when they
    // need more room than the viewport has.
    m_scrollArea->setWidgetResizable(true);
    m_layout->addWidget(m_scrollArea, 1);

    m_scrollRight = new StyledButton(4, 90, text(140, "Scroll to the right"), 0, 0, context, 1,
                                     this); // owned by the bar
    m_scrollRight->setVisible(false);
    connect(m_scrollRight, &QAbstractButton::released, this, &TabBar::scrollRight);
    m_layout->addWidget(m_scrollRight, 0, Qt::AlignTop | Qt::AlignRight);

    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));

    m_closeButton = new StyledButton(11, 45, text(60, "Close"), 0, 0, context, 1,
                                     this); // owned by the bar
    m_closeButton->setVisible(false);
    connect(m_closeButton, &QAbstractButton::released, this, &TabBar::closeButtonClicked);
    m_layout->addWidget(m_closeButton);

    m_layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_container->setContentsMargins(0, 0, 0, 0);

    m_bandRecord.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_backgroundRecord.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frameRecord.setValue<float>(FrameRecord::Opacity, 1.0f);
    // The order matters: applyDesign() sets m_gap, which applyFonts() uses for tab totals, and
    // m_frameStyle, which applyColors() uses to choose the border colour.
    applyDesign();
    applyFonts();
    applyColors();
    // Set only after design, fonts and colours are in place, as this flag lets those methods
    // compute the bar height and outline, which need all the metrics.
    m_pathEnabled = true;
    setBarHeight();
    buildOutline();

    if (context)
        connect(context, &GlobalContext::notifyModelReceived, this, &TabBar::processModelUpdate,
                Qt::UniqueConnection);

    auto *focus = new TabbarFocusManager(context, this); // owned by the bar
    focus->setObjectName(QStringLiteral("TabBar FocusManager"));
    connect(this, &TabBar::currentChanged, focus, &TabbarFocusManager::processCurrentChanged);
    m_focusManager = focus;

    m_buttonTimer = new QTimer(this); // owned by the bar
    // Serves as a one-shot delay: the slot stops the timer, and each start() on a running timer
    // begins the 100 ms anew, so a burst of scroll steps leads to one check.
    m_buttonTimer->setInterval(100);
    connect(m_buttonTimer, &QTimer::timeout, this, &TabBar::processCheckButtonStates);
}

TabBar::~TabBar() = default;

// Puts the application's name before the text. Without a context or logger the message is dropped.
void TabBar::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(m_context->getAppName(m_appId) + text, type, QString(), -1);
}

// Returns null for an index outside the list. Callers use this to ask for neighbours at index - 1
// and index + 1 without checking the ends themselves.
TabBarItem *TabBar::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Inserts a tab, makes it current and returns its real index. An index below 0 or past the end
// appends: with three tabs, both -1 and 7 become 3. The new tab is selected whatever tab was
// current before.
int TabBar::insertTab(int index, const QString &text, const QString &tooltip, const QIcon &icon,
                      bool closable, FocusInterface *pageFocus)
{
    auto *item = new TabBarItem(m_context, text, tooltip, icon, closable,
                                m_container); // owned by the container
    if (index < 0 || index > m_items.size())
        index = m_items.size();
    if (m_blocked)
        item->setBlocked(true);
    // The first tab starts at m_firstX and sets the minimum width, which is also the size of the
    // gap that previewMoveItem() opens. Other tabs start where their left neighbour ends.
    if (index == 0) {
        item->moveToX(m_firstX);
        item->setCurrent(true);
        m_minimumTabWidth = item->shortWidth();
        m_minimumSize.setWidth(item->shortWidth());
    } else {
        item->moveToX(m_items.at(index - 1)->nextX());
    }
    m_items.insert(index, item);
    m_rowHeight = std::max(m_fontRowHeight, item->hasIcon() ? item->iconRect().height() : 0);
    setBarHeight();
    item->show();
    item->setIndex(index);
    // The tabs behind the new one moved up by one place, and each carries its own index, so they
    // are renumbered.
    for (int i = index + 1; i < m_items.size(); ++i)
        m_items.at(i)->setIndex(i);
    item->addPageFocus(pageFocus);
    // While the scroll buttons are shown, the info and left buttons stand before the tabs in the
    // focus order, so tab 0 goes to position 2.
    const int focusIndex = m_scrollShown ? index + 2 : index;
    // Appending spares the manager renumbering its members' own managers.
    m_focusManager->addElement(item, focusIndex >= m_focusManager->count() ? -1 : focusIndex);
    // A gap is counted only between tabs: the first adds its width alone, each later one its width
    // plus one gap. removeTab() subtracts by the same rule.
    m_total += item->fullWidth() + (m_items.size() > 1 ? m_gap.width() : 0);
    relayout(width());
    // Keeps m_currentIndex on the tab that was current, so that setCurrentIndex() unmarks the
    // right one. With tab 2 current and an insertion at 1, the old tab now stands at 3; without
    // the step, its neighbour would be unmarked instead.
    if (index <= m_currentIndex && m_items.size() > 1)
        ++m_currentIndex;
    setCurrentIndex(index);
    connect(item, &TabBarItem::itemClicked, this, &TabBar::itemClicked);
    connect(item, &TabBarItem::itemFocused, this, &TabBar::scrollToItem);
    if (closable) {
        m_anyClosable = true;
        m_sizeHint.setHeight(m_container->minimumHeight());
        connect(item, &TabBarItem::closeButtonClicked, this, &TabBar::processItemCloseButtonClicked);
    }
    connect(item, &TabBarItem::notifyStartDrag, this, &TabBar::itemStartDrag);
    connect(item, &TabBarItem::itemMoved, this, &TabBar::tryMoveItem);
    connect(item, &TabBarItem::itemIsMoving, this, &TabBar::previewMoveItem);
    connect(item, &TabBarItem::itemMoveCanceled, this, &TabBar::cancelMoveItem);
    return index;
}

int TabBar::insertTab(int index, const QString &text, const QString &tooltip, bool closable,
                      FocusInterface *pageFocus)
{
    return insertTab(index, text, tooltip, QIcon(), closable, pageFocus);
}

// Removes the tab and selects its successor, or the new last tab if it was at the end, even when
// another tab was current. An index outside the list is ignored.
void TabBar::removeTab(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Fetched as a pointer before the list shrinks, since m_currentIndex may name a different tab
    // afterwards.
    TabBarItem *current = itemAt(m_currentIndex);
    TabBarItem *item = m_items.takeAt(index);
    if (item->focusManager())
        item->focusManager()->clear();
    m_focusManager->removeElement(item);
    if (m_pressedItem == item)
        m_pressedItem = nullptr;
    item->hide();
    // Deletion waits for the event loop, so a removal started from one of the tab's own signals
    // does not destroy the tab while its code is still running.
    item->deleteLater();
    if (m_deleting)
        return;
    // One gap goes with the tab unless it was the last one left. Tabs of 80 and 100 with a gap of
    // 2 total 182; removing the first leaves 182 - 80 - 2 = 100.
    m_total -= item->fullWidth();
    if (!m_items.isEmpty())
        m_total -= m_gap.width();
    m_total = std::max(0, m_total);
    relayout(width());
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setIndex(i);
    if (index < m_items.size()) {
        for (int i = index; i < m_items.size(); ++i)
            m_items.at(i)->moveToX(i == 0 ? m_firstX : m_items.at(i - 1)->nextX());
        // -1 when the current tab itself was removed: setCurrentIndex() then finds no old tab to
        // unmark. Otherwise the index follows the old current tab to its new place.
        m_currentIndex = current == item ? -1 : m_items.indexOf(current);
        setCurrentIndex(index);
    } else if (!m_items.isEmpty()) {
        m_currentIndex = current == item ? -1 : m_items.indexOf(current);
        m_scrollArea->horizontalScrollBar()->setValue(0);
        setCurrentIndex(index - 1);
    } else {
        // No tab is left to select, so currentChanged is not emitted.
        m_currentIndex = 0;
    }
    update();
}

// Moves the current mark and the neighbour marks from the old tab to the new one and scrolls the
// new tab into view. An index outside the list changes nothing. Selecting the current tab again
// still emits currentChanged.
void TabBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // The old tab and both its neighbours are cleared before m_currentIndex changes, as afterwards
    // their places could no longer be found.
    if (TabBarItem *old = itemAt(m_currentIndex)) {
        old->setCurrent(false);
        if (TabBarItem *right = itemAt(m_currentIndex + 1))
            right->setLeftNeighbourCurrent(false);
        if (TabBarItem *left = itemAt(m_currentIndex - 1))
            left->setRightNeighbourCurrent(false);
    }
    m_currentIndex = index;
    // Slots run with m_currentIndex already changed but before the new tab is marked. The list is
    // read again at the same index right after, so a slot must leave a tab there.
    emit currentChanged(index);
    TabBarItem *item = m_items.at(index);
    item->setCurrent(true);
    m_scrollArea->ensureWidgetVisible(item, 0, 0);
    if (TabBarItem *right = itemAt(index + 1))
        right->setLeftNeighbourCurrent(true);
    if (TabBarItem *left = itemAt(index - 1))
        left->setRightNeighbourCurrent(true);
    // ensureWidgetVisible() may have scrolled the container, so the scroll buttons' states are
    // checked again shortly.
    m_buttonTimer->start();
    trackCurrent();
}

// Records the current tab's left edge and width for buildOutline(). It must run after anything
// that moves, resizes or scrolls the tabs, or the raised part of the outline stays at the old
// place.
void TabBar::trackCurrent()
{
    TabBarItem *item = itemAt(m_currentIndex);
    if (!item)
        return;
    int x = item->x();
    // A tab's x counts from the container, the outline from the bar. With the scroll area at 40
    // and the container scrolled to -120, a tab at 300 gives 300 + 40 - 120 = 220.
    if (m_orientation == 1 && m_scrollShown)
        x += m_scrollArea->x() + m_container->x();
    m_currentX = x;
    m_currentWidth = item->fullWidth();
    if (m_pathEnabled)
        buildOutline();
}

// Compares the tabs' total width with the given bar width, shows or hides the scroll buttons, and
// lines the tabs up. Callers bring m_total up to date first. Without tabs or width it does
// nothing.
void TabBar::relayout(int width)
{
    if (width <= 0 || m_items.isEmpty())
        return;
    if (m_togglingScrollButtons) {
        // Showing a button lays the window out at once, and a bar as wide as its size hint
        // (beside its pages) is resized within: its own layout waits until the buttons stand.
        m_relayoutPending = true;
        return;
    }
    const int threshold = m_context ? m_context->fiveMillimetrePixels() : 30;
    m_togglingScrollButtons = true;
    // Scroll buttons appear only when the tabs do not fit and the bar is at least about five
    // millimetres wide (30 pixels without a context).
    showScrollButtons(m_total > width && width >= threshold);
    m_togglingScrollButtons = false;
    // This minimum gives the scroll area its range, and tabsHiddenRight() reads it as the end of
    // the last tab.
    m_container->setMinimumWidth(m_total);
    for (int i = 0; i < m_items.size(); ++i) {
        TabBarItem *item = m_items.at(i);
        if (i > 0)
            item->moveToX(m_items.at(i - 1)->nextX());
        if (i == m_currentIndex || m_items.size() == 1)
            trackCurrent();
    }
    // Catches up on the layout skipped during the button change, with the bar's present width, as
    // the width passed in may be outdated by then. The flag is cleared first so the nested call
    // does not repeat it needlessly.
    if (m_relayoutPending) {
        m_relayoutPending = false;
        relayout(this->width());
    }
}

// Shows or hides the info, left and right buttons together, and has them in the focus order only
// while they are shown. Showing is refused for a single tab, where there is nothing to choose or
// scroll to; hiding works with any number.
void TabBar::showScrollButtons(bool show)
{
    if (show == m_scrollShown || (show && m_items.size() <= 1))
        return;
    m_scrollShown = show;
    m_infoButton->setVisible(show);
    m_scrollRight->setVisible(show);
    m_scrollLeft->setVisible(show);
    if (show) {
        m_focusManager->addElement(m_infoButton, 0);
        m_focusManager->addElement(m_scrollLeft, 0);
        m_focusManager->addElement(m_scrollRight, -1);
    } else {
        m_focusManager->removeElement(m_infoButton);
        m_focusManager->removeElement(m_scrollLeft);
        m_focusManager->removeElement(m_scrollRight);
    }
}

int TabBar::viewWidth() const
{
    return m_scrollArea->viewport()->width();
}

// The container's x is 0 or negative while scrolled. With a view of 300, x at -100 and tabs 450
// wide, the tabs end at 350, so 50 pixels are still hidden.
bool TabBar::tabsHiddenRight() const
{
    return viewWidth() < m_container->x() + m_container->minimumWidth();
}

// Sets each scroll button to state 1 while tabs lie hidden on its side and to state 3 otherwise.
// The button joins or leaves the focus order only when setButtonState() returns true.
void TabBar::processCheckButtonStates()
{
    m_buttonTimer->stop();
    if (m_container->x() < 0) {
        if (m_scrollLeft->setButtonState(1))
            m_focusManager->addElement(m_scrollLeft, 1);
    } else if (m_scrollLeft->setButtonState(3)) {
        m_focusManager->removeElement(m_scrollLeft);
    }
    if (tabsHiddenRight()) {
        if (m_scrollRight->setButtonState(1))
            m_focusManager->addElement(m_scrollRight, -1);
    } else if (m_scrollRight->setButtonState(3)) {
        m_focusManager->removeElement(m_scrollRight);
    }
}

// Tells how far a tab is cut off by the view, as a negative number for either side. In a view of
// 300, a tab 100 wide at -30 gives -30, and one at 250 gives 300 - 350 = -50. Zero means not cut
// at an edge, which includes tabs wholly outside; fully tells the visible ones apart.
int TabBar::hiddenAmount(TabBarItem *item, bool *fully) const
{
    const int v = viewWidth();
    const int x = item->x() + m_container->x();
    const int w = item->width();
    *fully = x >= 0 && x + w <= v;
    if (x < 0 && x + w > 0)
        return x;
    if (x > 0 && x < v && x + w > v)
        return v - (x + w);
    return 0;
}

// Scrolls one step left: the first tab cut at an edge is brought fully into view; if a fully
// visible tab comes first, the tab before it is shown.
void TabBar::scrollLeft()
{
    if (!m_items.isEmpty() && m_container->x() < 0) {
        for (int i = 0; i < m_items.size(); ++i) {
            bool fully = false;
            const int hidden = hiddenAmount(m_items.at(i), &fully);
            if (hidden != 0) {
                // Container offset plus the negative cut gives the tab's left edge in the
                // container: scrolled by 130 with 30 pixels cut, 130 - 30 = 100.
                m_scrollArea->ensureVisible(std::abs(m_container->x()) + hidden, 0, 0, 0);
                break;
            }
            if (fully) {
                if (i > 0)
                    m_scrollArea->ensureWidgetVisible(m_items.at(i - 1), 0, 0);
                else
                    m_scrollArea->horizontalScrollBar()->setValue(0);
                break;
            }
        }
    }
    m_buttonTimer->start();
    trackCurrent();
}

// Mirrors scrollLeft(), searching from the last tab backwards.
void TabBar::scrollRight()
{
    if (!m_items.isEmpty() && tabsHiddenRight()) {
        for (int i = m_items.size() - 1; i >= 0; --i) {
            bool fully = false;
            const int hidden = hiddenAmount(m_items.at(i), &fully);
            if (hidden != 0) {
                // The target is the tab's right edge in the container: scrolled by 100, view 300
                // and 50 pixels cut give 450.
                m_scrollArea->ensureVisible(std::abs(m_container->x()) + viewWidth() + std::abs(hidden),
                                            0, 0, 0);
                break;
            }
            if (fully) {
                if (i + 1 < m_items.size())
                    m_scrollArea->ensureWidgetVisible(m_items.at(i + 1), 0, 0);
                break;
            }
        }
    }
    m_buttonTimer->start();
    trackCurrent();
}

// Brings a partly shown tab fully into view when it gains focus. It acts only while tabs run past
// the right edge, and leaves a tab that is not cut at an edge alone, as hiddenAmount() then gives
// 0.
void TabBar::scrollToItem(TabBarItem *item)
{
    if (!item || !tabsHiddenRight())
        return;
    bool fully = false;
    const int hidden = hiddenAmount(item, &fully);
    if (hidden == 0)
        return;
    const int x = item->x() + m_container->x();
    if (x < 0)
        m_scrollArea->ensureVisible(std::abs(m_container->x()) + hidden, 0, 0, 0);
    else
        m_scrollArea->ensureVisible(std::abs(m_container->x()) + viewWidth() + std::abs(hidden), 0, 0, 0);
    m_buttonTimer->start();
    trackCurrent();
}

void TabBar::setTabText(int index, const QString &text)
{
    TabBarItem *item = itemAt(index);
    if (!item)
        return;
    // The old width leaves the total before the text changes, the new one enters after; relayout()
    // then shifts the tabs behind and rechecks the scroll buttons.
    m_total -= item->fullWidth();
    item->setText(text);
    m_total += item->fullWidth();
    relayout(width());
}

void TabBar::setTabToolTip(int index, const QString &tooltip)
{
    if (TabBarItem *item = itemAt(index))
        item->setToolTip(tooltip);
}

void TabBar::setTabIcon(int index, const QIcon &icon)
{
    if (TabBarItem *item = itemAt(index)) {
        item->setIcon(icon);
        update();
    }
}

// Restores the gapless order of m_items, setting both positions and indices. This is what undoes
// the shifts of previewMoveItem().
void TabBar::placeAll()
{
    int x = m_firstX;
    for (int i = 0; i < m_items.size(); ++i) {
        TabBarItem *item = m_items.at(i);
        item->moveToX(x);
        item->setIndex(i);
        x = item->nextX();
    }
}

// Moves a tab for good and makes it current. An invalid source is ignored, while the target is
// clamped: with four tabs, 9 becomes 3.
void TabBar::moveItem(int from, int to)
{
    if (from < 0 || from >= m_items.size())
        return;
    // Unmarked before the list is reordered, because m_currentIndex may point to a different tab
    // afterwards.
    if (TabBarItem *current = itemAt(m_currentIndex))
        current->setCurrent(false);
    to = std::clamp(to, 0, int(m_items.size()) - 1);
    TabBarItem *item = m_items.at(from);
    m_items.move(from, to);
    placeAll();
    log(QStringLiteral(": TabBarItem(") + item->text() + QStringLiteral(") von Index ")
        + QString::number(from) + QStringLiteral(" nach ") + QString::number(to)
        + QStringLiteral(" verschoben"));
    setCurrentIndex(to);
}

void TabBar::cancelMoveItem(int index)
{
    placeAll();
    if (TabBarItem *item = itemAt(index)) {
        log(QStringLiteral(": TabBarItem(") + item->text() + QStringLiteral(") verschieben abgebrochen"));
        setCurrentIndex(index);
    }
}

// Shows where a dragged tab would land by shifting the others; m_items keeps its order, so
// cancelMoveItem() can put them back. From 0 to 2, tab 1 slides to m_firstX and tab 2 starts one
// minimum tab width further right, leaving the gap between them. The dragged tab itself is not
// moved.
void TabBar::previewMoveItem(int fromIndex, int toIndex)
{
    if (TabBarItem *current = itemAt(m_currentIndex))
        current->setCurrent(false);
    int x = m_firstX;
    for (int i = 0; i < m_items.size(); ++i) {
        TabBarItem *item = m_items.at(i);
        if (i == toIndex) {
            item->moveToX(x + m_minimumTabWidth);
            item->setIndex(i);
            x = item->nextX();
        } else if (i != fromIndex) {
            item->moveToX(x);
            item->setIndex(i);
            x = item->nextX();
        }
    }
    setCurrentIndex(toIndex);
}

// The state is kept in m_blocked as well, so that insertTab() can pass it on to tabs added later.
// Unblocking also drops a drag that was prepared but not begun.
void TabBar::setBlocked(bool blocked)
{
    for (TabBarItem *item : qAsConst(m_items))
        item->setBlocked(blocked);
    m_blocked = blocked;
    if (!blocked) {
        m_dragPending = false;
        m_pressPos = QPoint();
    }
    update();
}

void TabBar::setTabItemsOption(bool locked)
{
    for (TabBarItem *item : qAsConst(m_items))
        item->setLocked(locked);
}

void TabBar::showDragMarkers()
{
    for (TabBarItem *item : qAsConst(m_items))
        item->requestDragMarker();
}

void TabBar::setCloseButtonVisible(bool visible)
{
    m_closeButton->setVisible(visible);
    update();
}

bool TabBar::isCloseButtonVisible() const
{
    // isHidden() reads the button's own flag, so the answer is right even while the bar is not on
    // screen, where isVisible() would be false.
    return !m_closeButton->QWidget::isHidden();
}

void TabBar::clear()
{
    m_focusManager->clear();
    m_items.clear();
    m_total = 0;
    // With -1 the next setCurrentIndex() finds no old tab to unmark.
    m_currentIndex = -1;
}

QSize TabBar::sizeHint() const
{
    // Asks for room for every tab, so that a layout with enough space needs no scroll buttons.
    return QSize(m_total, m_barHeight);
}

QSize TabBar::minimumSizeHint() const
{
    if (m_minimumSize.isValid())
        return m_minimumSize;
    return m_context ? m_context->mmToPixelSize(5.0, 5.0) : QSize(19, 19);
}

// Computes the height shared by bar and container from row height, padding, corners and frame.
// With font and row height 20, radius 4 and frame 1 it is 4 + 20 + 10 = 34. It must be called
// again when one of these changes.
void TabBar::setBarHeight()
{
    int h = int(0.2 * m_fontRowHeight + m_rowHeight + 2 * (m_radius + m_frameWidth));
    if (m_anyClosable) {
        const int closeHeight = QFontMetrics(m_context ? m_context->font(-13) : font()).height();
        // If the font of the close mark is taller than the row, it replaces the row while the
        // padding stays: 24 against a row of 20 turns 34 into 38.
        if (m_rowHeight < closeHeight)
            h = closeHeight + h - m_rowHeight;
    }
    h = std::max(h, m_closeButtonHeight);
    // The bar is never made lower than its tallest tab.
    for (TabBarItem *item : qAsConst(m_items))
        h = std::max(h, item->height());
    m_barHeight = h;
    m_container->setFixedHeight(h);
    m_sizeHint.setHeight(h);
    // Without a tab the minimum keeps no width: the bar then asks for the 5 mm fallback.
    m_minimumSize.setHeight(h);
    setFixedHeight(h);
}

// Builds the band's edge: up the left side, along y = b + r, up to y = r across the current tab,
// and down the right side. With b 4, r 20 and a tab at 10, 80 wide, the line curves from (10, 24)
// to (14, 20), runs to (86, 20) and falls to (90, 24). It depends on trackCurrent(), the bar's
// width and its height.
void TabBar::buildOutline()
{
    const int b = int(m_radius);
    const double r = m_rowHeight;
    const int H = m_barHeight;
    const int V = width();
    const int x0 = m_currentX;
    const int w = m_currentWidth;
    QPainterPath path;
    path.moveTo(0, H);
    path.lineTo(0, 2 * b + r);
    path.arcTo(0, 2 * b + r - m_radius, 2 * b, 2 * b, 180.0, -90.0);
    path.lineTo(x0, b + r);
    path.arcTo(x0 - b, r - b, 2 * b, 2 * b, -90.0, 90.0);
    path.lineTo(x0 + w - b, r);
    path.arcTo(x0 + w - b, r - b, 2 * b, 2 * b, 180.0, 90.0);
    path.lineTo(V - b, b + r);
    path.arcTo(V - 2 * b, b + r, 2 * b, 2 * b, 90.0, -90.0);
    path.lineTo(V, H);
    // Starts a new subpath instead of closing the old one, so the stroke leaves the bottom edge
    // open. Filling closes the shape anyway.
    path.moveTo(0, H);
    m_outline = path;
    update();
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    if (renderer)
        renderer->drawMuster(m_backgroundRecord, &painter);
    else
        painter.fillRect(rect(), m_backgroundColor);
    if (m_items.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill draws the path with the painter's pen: the band's only line is its own stroke.
    painter.setPen(Qt::NoPen);
    ZWRenderer::fillPath(&painter, m_outline, m_bandColor);
    // The pen is centred on the path, so the clip keeps only its inner half: a frame of 2 shows as
    // 1 pixel.
    painter.setClipPath(m_outline);
    if (m_frameWidth > 0 && m_frameStyle != 0)
        painter.strokePath(m_outline, QPen(m_borderColor, m_frameWidth));
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_minimumSize.setHeight(m_barHeight);
    relayout(width());
    if (m_scrollShown)
        m_buttonTimer->start();
    m_scrollArea->setMinimumHeight(m_barHeight);
    m_scrollArea->setMaximumHeight(m_barHeight);
    m_container->setMinimumHeight(m_barHeight);
    m_container->setMaximumHeight(m_barHeight);
    m_sizeHint.setWidth(event->size().width());
    sizeRenderRecords();
    // relayout() returns early without tabs, so the outline for the new width is rebuilt here too.
    if (m_pathEnabled)
        buildOutline();
}

// The records take millimetres, so the pixel size is converted through the context; without one
// there is nothing to convert with, and paintEvent() fills with plain colour.
void TabBar::sizeRenderRecords()
{
    if (!m_context)
        return;
    const double width = m_context->pixelToMmX(this->width());
    const double height = m_context->pixelToMmY(this->height());
    m_backgroundRecord.setValue<double>(PatternRecord::Width, width);
    m_backgroundRecord.setValue<double>(PatternRecord::Height, height);
    m_bandRecord.setValue<double>(PatternRecord::Width, width);
    m_bandRecord.setValue<double>(PatternRecord::Height, height);
}

// Maps a point of the bar into the container and returns the index of the tab there, or -1. With
// the scroll area at 40 and the container at -120, a point at 220 becomes 300.
int TabBar::itemIndexAt(const QPoint &point) const
{
    QPoint local;
    if (m_orientation == 2)
        local = QPoint(point.x(), point.y() - m_container->y());
    else
        local = point - m_scrollArea->pos() - m_container->pos();
    QWidget *child = m_container->childAt(local);
    // childAt() returns the deepest widget, perhaps a part inside a tab, so the parents are
    // followed up to the tab.
    while (child && child != m_container) {
        if (auto *item = qobject_cast<TabBarItem *>(child))
            return m_items.indexOf(item);
        child = child->parentWidget();
    }
    return -1;
}

void TabBar::itemClicked(TabBarItem *item)
{
    const int index = m_items.indexOf(item);
    setCurrentIndex(index);
    // Looked up again because slots of currentChanged may have altered the tabs. A tab not in the
    // list gives -1, and nothing is selected or emitted.
    if (TabBarItem *clicked = itemAt(index))
        emit sharedItemClicked(clicked);
}

// Only prepares a drag. The press position is converted from tab to bar coordinates, because
// mouseMoveEvent() measures the distance in the bar's.
void TabBar::itemStartDrag(QMouseEvent *event, TabBarItem *item)
{
    m_dragPending = true;
    m_pressPos = item && event ? item->mapTo(this, event->pos()) : QPoint();
    m_pressedItem = item;
}

// Only reports the index; the tab stays until removeTab() is called.
void TabBar::processItemCloseButtonClicked(TabBarItem *item)
{
    emit tabCloseButtonClicked(QVariant(m_items.indexOf(item)));
}

void TabBar::mousePressEvent(QMouseEvent *event)
{
    if (!m_blocked)
        QWidget::mousePressEvent(event);
    // An ignored press travels on to the parent widget, whether or not the bar is blocked.
    event->ignore();
}

void TabBar::mouseMoveEvent(QMouseEvent *event)
{
    // The drag begins only after enough movement, so a shaky click stays a click. With a start
    // distance of 10, a move by 6 and 5 pixels counts as 11 and starts it.
    if (m_dragPending
        && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int index = m_pressedItem ? m_items.indexOf(m_pressedItem) : itemIndexAt(event->pos());
        // Reset before the signal, so that a slot running its own event loop for the drag does not
        // find it still pending and start it twice.
        m_dragPending = false;
        m_pressPos = QPoint();
        m_pressedItem = nullptr;
        if (index >= 0)
            emit notifyStartDragForIndex(uint(index));
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

// Accepts only drags that allow moving, carry a tab index and come from a source other than the
// bar widget itself.
bool TabBar::acceptsItemDrag(const QDropEvent *event) const
{
    return event->source() != this && (event->possibleActions() & Qt::MoveAction)
           && event->mimeData()->hasFormat(TabBarItem::MimeItemIndex);
}

// previewMoveItem() opens a gap before the target, where the pointer hits no tab. So the search
// looks one minimum tab width to the right first: with a gap of 40 before a tab at 200, a pointer
// at 170 probes 210 and finds it. Near the end, where nothing lies to the right, the left probe
// finds the last tab.
int TabBar::itemIndexAtDrop(const QPoint &pos) const
{
    int target = itemIndexAt(QPoint(pos.x() + m_minimumTabWidth, pos.y()));
    if (target == -1)
        target = itemIndexAt(QPoint(pos.x() - m_minimumTabWidth, pos.y()));
    return target;
}

void TabBar::dragEnterEvent(QDragEnterEvent *event)
{
    // The tab index format is not asked for yet; dragMoveEvent() and dropEvent() check it through
    // acceptsItemDrag().
    if (event->source() != this && (event->possibleActions() & Qt::MoveAction))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsItemDrag(event))
        return;
    event->acceptProposedAction();
    const int target = itemIndexAtDrop(event->pos());
    // The mime data carries the dragged tab's index as decimal text.
    if (target != -1)
        previewMoveItem(event->mimeData()->data(TabBarItem::MimeItemIndex).toInt(), target);
}

void TabBar::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void TabBar::dropEvent(QDropEvent *event)
{
    if (!acceptsItemDrag(event))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const int target = itemIndexAtDrop(event->pos());
    // The drop only asks for the move; the order changes when moveItem() is called.
    if (target != -1)
        emit tryMoveItem(event->mimeData()->data(TabBarItem::MimeItemIndex).toInt(), target);
}

// Fills the page list anew on each click, sorts it by text and opens it under the info button.
void TabBar::processInfoButtonClicked()
{
    m_pageModel->clear();
    log(QStringLiteral("/ Tabbar: zeige alle seiten"));
    const QString show = m_context ? m_context->tr(144) : QStringLiteral("show");
    for (int v = 0; v < m_items.size(); ++v) {
        TabBarItem *item = m_items.at(v);
        auto *row = new QStandardItem(item->icon(), item->text()); // owned by the model
        row->setToolTip(item->text() + QStringLiteral(" ") + show);
        row->setData(v, PageRole);
        m_pageModel->appendRow(row);
        log(QStringLiteral("/ Tabbar: Seite ") + QString::number(v) + QStringLiteral("= ") + item->text());
        // The list is as wide as the widest tab met so far; the width is not reduced when such a
        // tab is gone.
        m_listRowSize.setWidth(std::max(m_listRowSize.width(), item->fullWidth()));
    }
    m_pageModel->sort(0, Qt::AscendingOrder);
    QAbstractItemView *popup = m_pageList->popup();
    const int rows = std::min(int(m_items.size()), 20);
    // At most 20 rows are shown and the rest scroll: 25 tabs with rows of 24 pixels give a height
    // of 480. The lower bound of 1 keeps the height above zero if no row height is set.
    popup->resize(m_listRowSize.width(), rows * std::max(1, m_listRowSize.height()));
    popup->move(mapToGlobal(m_infoButton->geometry().bottomLeft()));
    popup->show();
}

// Selects the tab chosen in the page list. The stored PageRole is used rather than the row number,
// since sorting changed the rows' order.
void TabBar::processInfoAction(QModelIndex index)
{
    const QModelIndex source = index.model() == m_pageModel ? index : QModelIndex();
    QStandardItem *row = source.isValid() ? m_pageModel->item(source.row(), 0) : nullptr;
    // The completer reports an index of its own completion model, so the row number is looked up
    // in m_pageModel. This relies on both listing the same rows in the same order, as they do
    // while no prefix filters them.
    if (!row && index.isValid())
        row = m_pageModel->item(index.row(), 0);
    if (!row) {
        log(QStringLiteral("/ Tabbar: ausgewählte Seite nicht gefunden"), krsGlobals::Error);
        return;
    }
    const int number = row->data(PageRole).toInt();
    if (TabBarItem *item = itemAt(number)) {
        setCurrentIndex(number);
        log(QStringLiteral("/ Tabbar: ausgewählte Seite = ") + QString::number(number)
            + QStringLiteral(" ") + item->text());
    } else {
        log(QStringLiteral("/ Tabbar: ausgewähltes Tabitem nicht gefunden, index =")
                + QString::number(number),
            krsGlobals::Error);
    }
}

void TabBar::processModelUpdate(GlobalContext::ContextModelType modelType,
                                GlobalContext::ContextChangeType, const QString &)
{
    // The text tables announce themselves as model 9.
    if (int(modelType) == 9) {
        applyTexts();
        return;
    }
    switch (modelType) {
    case GlobalContext::ClientConfiguration:
        // Fonts come first, because applyDesign() works out the row height from m_fontRowHeight.
        applyFonts();
        applyDesign();
        break;
    case GlobalContext::Fonts:
        applyFonts();
        break;
    case GlobalContext::ElementDesign:
        applyDesign();
        break;
    case GlobalContext::Colors:
        applyColors();
        break;
    default:
        break;
    }
    // Widths may have changed: the scroll buttons and the container follow.
    relayout(width());
}

// Takes corners, frame, gap and styles from the design and then measures all tabs again, since
// each of these can change their widths. The tabs go first: the totals below read their new sizes.
void TabBar::applyDesign()
{
    for (TabBarItem *item : qAsConst(m_items))
        item->applyDesign();
    if (!m_items.isEmpty()) {
        TabBarItem *first = m_items.first();
        m_rowHeight = std::max(m_fontRowHeight, first->hasIcon() ? first->iconRect().height() : 0);
    }
    if (m_context) {
        const DesignModel &design = m_context->designModel();
        // As its tabs, the bar takes the design's corners and frame, none included.
        m_radius = m_context->mmToPixelX(design.value<double>(424));
        m_frameWidth = m_context->mmToPixelX(design.value<double>(432));
        m_gap = m_context->mmToPixelSize(design.value<double>(392), design.value<double>(400));
        m_layout->setSpacing(m_context->mmToPixelX(design.value<double>(528)));
        m_frameStyle = design.lenc() == 0 ? 1 : design.value<quint8>(116);
        const double radius = design.value<double>(424);
        const double frame = design.value<double>(432);
        m_bandRecord.setValue<quint8>(PatternRecord::Style,
                                      design.lenc() == 0 ? 1 : design.value<quint8>(125));
        m_bandRecord.setValue<double>(PatternRecord::Radius, radius);
        m_bandRecord.setValue<double>(PatternRecord::X, frame);
        m_bandRecord.setValue<double>(PatternRecord::Y, frame);
        m_backgroundRecord.setValue<quint8>(PatternRecord::Style,
                                            design.lenc() == 0 ? 1 : design.value<quint8>(126));
        m_frameRecord.setValue<quint8>(FrameRecord::Style, m_frameStyle);
        m_frameRecord.setValue<double>(FrameRecord::Radius, m_radius);
        m_frameRecord.setValue<double>(FrameRecord::LineWidth, m_frameWidth);
    }
    // The outline's left corner ends at x = radius, so the first tab starts right there and its
    // curve does not run into the corner.
    m_firstX = int(m_radius);
    if (!m_items.isEmpty()) {
        // Counted from scratch by the rule insertTab() uses: tabs of 80, 100 and 60 with a gap of
        // 2 give 80 + 102 + 62 = 244.
        m_total = 0;
        for (int i = 0; i < m_items.size(); ++i)
            m_total += m_items.at(i)->fullWidth() + (i > 0 ? m_gap.width() : 0);
        placeAll();
        m_minimumSize.setWidth(m_items.first()->shortWidth());
        trackCurrent();
    }
    // A hidden close button counts as 0, so it does not hold the bar at its height.
    const int closeHeight = m_closeButton->QWidget::isHidden() ? 0 : m_closeButton->height();
    if (closeHeight != m_closeButtonHeight) {
        m_closeButtonHeight = closeHeight;
        applyFonts();
    }
    if (m_pathEnabled) {
        setBarHeight();
        buildOutline();
    }
}

// Takes row heights from the font and then measures the tabs again, as new text widths change the
// total and every position behind the first tab.
void TabBar::applyFonts()
{
    if (m_context) {
        if (ZWFontMetrics *metrics = m_context->fontMetrics(-4)) {
            m_fontRowHeight = metrics->rowHeight();
            // A list row gets half the narrow width as extra space: a width of 8 and a row height
            // of 18 give 22.
            m_listRowSize.setHeight(int(metrics->narrowWidth() * 0.5 + metrics->rowHeight()));
        }
        m_pageList->popup()->setFont(m_context->font(-4));
    } else {
        m_fontRowHeight = fontMetrics().height() + 2;
        m_listRowSize.setHeight(m_fontRowHeight);
    }
    if (!m_items.isEmpty()) {
        // The first tab's icon stands for all when the row height is chosen; setBarHeight() still
        // makes room for any taller tab.
        TabBarItem *first = m_items.first();
        m_rowHeight = std::max(m_fontRowHeight, first->hasIcon() ? first->iconRect().height() : 0);
        for (TabBarItem *item : qAsConst(m_items))
            item->applyFont();
        m_total = 0;
        for (int i = 0; i < m_items.size(); ++i)
            m_total += m_items.at(i)->fullWidth() + (i > 0 ? m_gap.width() : 0);
        placeAll();
        m_minimumSize.setWidth(first->shortWidth());
        trackCurrent();
    } else {
        m_rowHeight = m_fontRowHeight;
    }
    m_pageList->popup()->setIconSize(QSize(m_rowHeight, m_rowHeight));
    if (m_pathEnabled) {
        setBarHeight();
        buildOutline();
    }
}

void TabBar::applyColors()
{
    for (TabBarItem *item : qAsConst(m_items))
        item->applyColors();
    // Falls back to a fixed colour both without a context and when the colour model has no valid
    // entry.
    auto colour = [this](int index, const QColor &fallback) {
        if (!m_context)
            return fallback;
        const QColor c = m_context->colorModel().color(index, -1);
        return c.isValid() ? c : fallback;
    };
    QPalette palette = m_pageList->popup()->palette();
    palette.setColor(QPalette::All, QPalette::Text, colour(-60, Qt::black));
    palette.setColor(QPalette::All, QPalette::Base, colour(-55, Qt::white));
    m_pageList->popup()->setPalette(palette);
    m_backgroundColor = colour(-12, QColor(215, 215, 215));
    m_bandColor = colour(-85, QColor(250, 250, 250));
    setRgb(m_backgroundRecord, PatternRecord::Color, m_backgroundColor);
    setRgb(m_bandRecord, PatternRecord::Color, m_bandColor);
    if (m_context) {
        m_context->colorModel().setFrameColors(BarFrameKind, m_frameRecord);
        // Needs m_frameStyle from applyDesign(): style 2 takes the first colour of the frame
        // record, any other the second.
        m_borderColor = rgbAt(m_frameRecord, m_frameStyle == 2 ? FrameRecord::Color1 : FrameRecord::Color2);
    } else {
        m_borderColor = QColor(120, 120, 120);
    }
    update();
}

// Refreshes the tooltips with the same text numbers as the constructor. Without a context the
// English fallbacks stay.
void TabBar::applyTexts()
{
    if (!m_context)
        return;
    m_infoButton->setToolTipText(m_context->tr(143));
    m_scrollLeft->setToolTipText(m_context->tr(139));
    m_scrollRight->setToolTipText(m_context->tr(140));
    m_closeButton->setToolTipText(m_context->tr(60));
    for (TabBarItem *item : qAsConst(m_items))
        item->applyTexts();
}
