/*
 * Shows sub-layouts as the pages of a tab widget. A page comes in two steps: addTabPage announces
 * its number and text, then addElement supplies the layout that fills it. Two maps keyed by tab
 * position record this, m_announced with the page numbers and m_added with the content numbers,
 * and they must agree on their keys, which checkMaps enforces. placeElements lays out the pages,
 * fixes the size of the stack and clears the dirty flag that adding, removing or restyling pages
 * sets. A change of tab goes out as an event carrying the announced number, while scrolling
 * requests to the pages carry the content number.
 */
#include "view/forms/innertablayout.h"

#include "records/bceeventtyp.h"
#include "records/bcgpos.h"
#include "records/zwqglayout.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"

#include <QBoxLayout>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedWidget>

#include <algorithm>
#include <cstring>

using namespace LayoutRecord;

namespace {

constexpr quint8 TabBeside = 10;
// With this bit set in the Rahmen byte, the stack keeps the height of the tallest page. With it
// clear, the height follows the current page, so each tab change asks for a new placement.
constexpr quint8 RahmenTallest = 0x10;
constexpr quint8 TabSourceType = 13;
constexpr quint8 TabChangeKind = 8;

} // namespace

// The record is kept as a pointer and read at once by copyLayoutOptions, so it must be valid here
// and outlive its use by this object.
InnerTabLayout::InnerTabLayout(ZWQglayout *record, GlobalContext *context, int appId,
                               QWidget *parent)
    : TabWidget(context, appId, parent), m_record(record), m_context(context)
{
    copyLayoutOptions();
    if (recordByte(Typ) == TabBeside) {
        setTabOrientation(2);
        stack()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        tabBar()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        stack()->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
        // setAlignment affects just the box layout that directly holds the stack and does nothing
        // in the others, so all box layouts found below this widget can be tried.
        for (QBoxLayout *box : findChildren<QBoxLayout *>())
            box->setAlignment(stack(), Qt::AlignTop);
    }
    setObjectName(QStringLiteral("TAB layout ")
                  + QString::number(m_record->value<qint32>(Layevnr)));
    connect(tabBar(), &TabBar::sharedItemClicked, this, &InnerTabLayout::processItemClicked);
}

InnerTabLayout::~InnerTabLayout()
{
    // The layout element that relays the signals is already going.
    blockSignals(true);
    clearElements();
}

quint8 InnerTabLayout::recordByte(int offset) const
{
    return m_record->value<quint8>(offset);
}

// Packs four record bytes into one word: Flag1 in bits 0 to 7, then Option1, Option2 and Option3.
// Each byte is widened to quint32 before the shift, because a promoted int could overflow into its
// sign bit at 24. With Flag1 = 0x01, Option1 = 0x14 and the rest 0 the result is 0x1401, from
// which applyLayoutOptions reads Option1 back as 20.
void InnerTabLayout::copyLayoutOptions()
{
    m_layoutOptions = quint32(recordByte(Flag1)) | quint32(recordByte(Option1)) << 8
        | quint32(recordByte(Option2)) << 16 | quint32(recordByte(Option3)) << 24;
}

// Stores the caller's record itself, not a copy, and drops its const because setMargins and
// inheritOptions write to it. A record of another type leaves m_record as it was.
void InnerTabLayout::setLayoutRecord(const ZWQobject &record)
{
    if (auto *layout = dynamic_cast<ZWQglayout *>(const_cast<ZWQobject *>(&record)))
        m_record = layout;
    copyLayoutOptions();
}

QSize InnerTabLayout::minimumSizeHint() const
{
    return tabBar()->sizeHint();
}

// Every page is itself a sub-layout, so nothing remains to count when those are left out.
int InnerTabLayout::elementCount(bool withoutSubLayouts) const
{
    return withoutSubLayouts ? 0 : m_pages.size();
}

// Searches by value in ascending key order, so the lowest position wins if a number occurs twice.
// Callers that wrap the result in std::max(0, ...) turn "not found" into the first tab.
int InnerTabLayout::keyOf(const QMap<int, qint32> &map, qint32 value)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value() == value)
            return it.key();
    }
    return -1;
}

// Drops one position and moves the higher ones down by one, so that the keys match the tab
// positions again: removing 1 from {0:5, 1:7, 2:9} gives {0:5, 1:9}.
void InnerTabLayout::closeGap(QMap<int, qint32> &map, int removed)
{
    QMap<int, qint32> renumbered;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() != removed)
            renumbered.insert(it.key() > removed ? it.key() - 1 : it.key(), it.value());
    }
    map = renumbered;
}

// Cuts the larger map down to the keys it shares with the other, with a warning for each round.
// With announced keys 0, 1, 3 and added keys 0, 2, the first round drops 1 and 3 from m_announced,
// and the second drops 2 from m_added, leaving key 0 in both.
void InnerTabLayout::checkMaps()
{
    while (m_announced.size() != m_added.size()) {
        const int a = m_announced.size();
        const int c = m_added.size();
        emit showIssue(InteractionModel(a > c ? TextMissingContent : TextMissingAnnouncement,
                                        krsGlobals::Warning,
                                        m_record->packageDescription() + QLatin1Char('/')
                                            + QString::number(a) + QLatin1Char('/')
                                            + QString::number(c)));
        if (a > c) {
            // keys() returns a separate list, so removing entries does not disturb the loop.
            for (const int key : m_announced.keys()) {
                if (!m_added.contains(key))
                    m_announced.remove(key);
            }
        } else {
            for (const int key : m_added.keys()) {
                if (!m_announced.contains(key))
                    m_added.remove(key);
            }
        }
        // Keys that match on both sides but differ in number leave nothing more to cut.
        if (m_announced.size() != m_added.size() && m_announced.size() == a && m_added.size() == c)
            break;
    }
}

// True when exactly one announcement lacks content and it is the one at the highest position. With
// 0, 1, 2 announced, added keys 0, 1 give true, while 0, 2 give false because the gap is in the
// middle.
bool InnerTabLayout::lastPageAwaitsContent() const
{
    if (m_announced.size() != m_added.size() + 1)
        return false;
    // The size test above guarantees at least one announcement, which lastKey needs.
    const int last = m_announced.lastKey();
    for (auto it = m_added.cbegin(); it != m_added.cend(); ++it) {
        if (it.key() >= last || !m_announced.contains(it.key()))
            return false;
    }
    return true;
}

// One announcement can be open at a time, since m_pendingText holds a single text. An earlier page
// still without content is dropped by checkMaps here, so its addElement has to come before the
// next announcement.
void InnerTabLayout::addTabPage(qint32 pageNumber, const QString &text, bool current)
{
    checkMaps();
    // The size serves as the next free position, which relies on the keys running from 0 without
    // gaps.
    const int n = m_announced.size();
    m_announced.insert(n, pageNumber);
    // Text and current index are only remembered here; addElement creates the tab and applies
    // both.
    m_pendingText = text;
    if (current)
        m_currentIndex = n;
}

bool InnerTabLayout::hasTabPage(qint32 pageNumber) const
{
    return keyOf(m_announced, pageNumber) >= 0;
}

void InnerTabLayout::selectTabPage(qint32 pageNumber)
{
    const int position = keyOf(m_announced, pageNumber);
    if (position >= 0)
        setCurrentIndex(position);
}

bool InnerTabLayout::canTakeTabContent(qint32 pageNumber) const
{
    const int position = keyOf(m_announced, pageNumber);
    return position >= 0 && !m_added.contains(position);
}

// An unknown page number falls back to the first tab, and a position without content gives 0.
qint32 InnerTabLayout::tabContentNumber(qint32 pageNumber) const
{
    const int position = std::max(0, keyOf(m_announced, pageNumber));
    return m_added.value(position, 0);
}

TabBarItem *InnerTabLayout::tabItemOfContent(qint32 contentNumber) const
{
    return tabBar()->itemAt(std::max(0, keyOf(m_added, contentNumber)));
}

// Returns null for the first tab and also for an unknown content number, since both end up at
// position 0.
TabBarItem *InnerTabLayout::previousTabItem(qint32 contentNumber) const
{
    const int k = std::max(0, keyOf(m_added, contentNumber));
    return k > 0 ? tabBar()->itemAt(k - 1) : nullptr;
}

TabBarItem *InnerTabLayout::tabItemAt(int index) const
{
    return tabBar()->itemAt(index);
}

// Accepts layouts only and takes the text and current index from the preceding addTabPage. The
// page is attached to this host but stays the property of its owner.
bool InnerTabLayout::addElement(GElement *element)
{
    if (!element || element->recordType() != LayoutElementType)
        return false;
    auto *page = dynamic_cast<GLayout *>(element);
    if (!page)
        return false;
    page->setParentWidget(this);
    page->setLayoutElement(m_ownerLayout);
    page->setLayoutOptionA(true);
    m_sizesDirty = m_geometryChanged = true;
    m_placeAll = true;
    m_captionUpdateNeeded = true;
    m_pages.append(page);
    // placeElements only ever enlarges this size, so it is reset here and, with m_placeAll set,
    // measured again over all pages.
    m_largestPage = QSize(0, 0);
    // Inserting a tab and selecting it is not a user's choice, so the change event must not go
    // out. The previous blocking state is restored afterwards, because the caller may have blocked
    // the signals already.
    const bool blocked = blockSignals(true);
    const int index = addTab(page, m_pendingText, page->record().text(0), false);
    m_added.insert(index, page->layevnr());
    setCurrentIndex(m_currentIndex);
    blockSignals(blocked);
    connect(page, qOverload<QPoint, int>(&GLayout::makeEnsureVisible), this,
            &InnerTabLayout::processMakeEnsureVisible, Qt::UniqueConnection);
    // The signal reaches every page, which is why it carries a content number. Queued delivery
    // runs the slot after the tab change that emitted it has finished.
    connect(this, &InnerTabLayout::childEnsureVisible, page, &GLayout::processMakeEnsureVisibleTab,
            Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
    return true;
}

// Takes either number of a page, the announced one first. With {0:11, 1:12} announced and {0:501,
// 1:502} added, both 12 and 502 lead to position 1. If nothing matches, it returns false and fills
// the log where one is given.
bool InnerTabLayout::removeElement(quint8 recordType, qint32 evsub, QString *log)
{
    int k = -1;
    if (recordType == LayoutElementType) {
        const int position = keyOf(m_announced, evsub);
        if (position >= 0) {
            k = position;
            if (!m_added.contains(k)) {
                // Announced, its content still to come: only the announcement goes.
                m_announced.remove(k);
                return true;
            }
            // From here on evsub is the content number, the key used by the focus manager and the
            // form's layout map.
            evsub = m_added.value(k);
        } else {
            k = keyOf(m_added, evsub);
        }
    }
    GLayout *page = k >= 0 && k < m_pages.size() ? qobject_cast<GLayout *>(widget(k)) : nullptr;
    if (k < 0 || !page) {
        if (log)
            *log = (m_context ? m_context->trl(TextNotFound) : QString())
                + QStringLiteral(" cmd = ") + QChar(recordType) + QStringLiteral(", evsub = ")
                + QString::number(evsub) + QStringLiteral(", glayout.layevnr = ")
                + QString::number(m_record->value<qint32>(Layevnr))
                + QStringLiteral(", wwin.evnr = ")
                + QString::number(m_record->value<qint32>(Gpos + 12));
        return false;
    }
    // The tab goes with the page: no focus manager may keep it, a clicked one least of all.
    if (m_formContext && m_formContext->headerFocusManager) {
        if (TabBarItem *item = tabBar()->itemAt(k))
            m_formContext->headerFocusManager->removeElement(static_cast<FrameFocusInterface *>(item));
    }
    // The focus manager has to be dealt with before this call, since afterwards position k belongs
    // to the next tab.
    takeWidget(k);
    m_pages.removeOne(page);
    // The page stays its owner's: neither the stack nor the host may keep it.
    page->setParentLayout(nullptr);
    page->setParentWidget(nullptr);
    page->setLayoutElement(nullptr);
    if (m_formContext) {
        if (m_formContext->elementFocusManager)
            m_formContext->elementFocusManager->removeLayout(evsub);
        m_formContext->layouts.remove(evsub);
    }
    m_sizesDirty = m_geometryChanged = true;
    m_captionUpdateNeeded = true;
    // The tab widget renumbers the tabs after k: the maps follow.
    closeGap(m_announced, k);
    // Both maps must be shifted together, or announcements and contents would no longer meet at
    // the same position.
    closeGap(m_added, k);
    m_placeAll = true;
    return true;
}

// Looks for the content number, not the announced page number.
GElement *InnerTabLayout::findElement(quint8 recordType, qint32 evsub) const
{
    if (recordType != LayoutElementType)
        return nullptr;
    for (GLayout *page : m_pages) {
        if (page->layevnr() == evsub)
            return page;
    }
    return nullptr;
}

// A tab layout takes no cursor of its own, so the call is refused and the reason goes into the
// log.
bool InnerTabLayout::processCursor(const ZWQobject &cursor, QString *log)
{
    Q_UNUSED(cursor)
    if (log)
        *log = (m_context ? m_context->trl(TextNoCursor) : QString())
            + QStringLiteral(" glayout.typ = ") + krsGlobals::layoutTypeName(recordByte(Typ))
            + QLatin1Char(',');
    return false;
}

// Measures the captions over all pages so that they share one column width. A width of 0 leaves
// the request pending, and a later call tries again.
void InnerTabLayout::updateLayoutOptions()
{
    if (!m_captionUpdateNeeded || !(recordByte(Flag1) & Flag1CaptionColumn))
        return;
    const int width = maxCaptionWidth(true);
    if (width > 0)
        applyLayoutOptions(m_layoutOptions, width);
}

// A captionPixels of 0 means that the width is derived from the Option1 byte: at a character width
// of 7 pixels and a count of 20, that is 140 pixels.
void InnerTabLayout::applyLayoutOptions(quint32 options, int captionPixels)
{
    m_layoutOptions = options;
    m_captionUpdateNeeded = false;
    if (captionPixels == 0 && m_context)
        captionPixels = m_context->charWidth(-1, 1, -1) * int((options >> 8) & 0xFF);
    for (GLayout *page : qAsConst(m_pages))
        page->applyLayoutOptions(options, captionPixels);
}

// A pending recalculation decides first. Otherwise a new size matters only in a direction whose
// Grox or Groy is 1 or 3: going from 800x600 to 800x500 with Groy 0 needs no placement. The new
// size is remembered even then, so the next call with it stops early.
bool InnerTabLayout::needsPlacement(QSize available, bool deep)
{
    if (needsRecalculation(deep))
        return true;
    if (available == m_lastAvailable)
        return false;
    const bool widthChanged = available.width() != m_lastAvailable.width();
    const bool heightChanged = available.height() != m_lastAvailable.height();
    m_lastAvailable = available;
    const quint8 grox = recordByte(Grox);
    const quint8 groy = recordByte(Groy);
    return (widthChanged && (grox == 1 || grox == 3)) || (heightChanged && (groy == 1 || groy == 3));
}

// Returns false when nothing had to be placed. Otherwise it lays out the pages in the room left by
// the tab bar, then sets the stack size and m_contentSize from what they prefer.
bool InnerTabLayout::placeElements(QSize available, quint16 leadFlags, bool deep)
{
    // The last page announced may still wait for its content: a busy server leaves the form
    // half built long enough for it to be painted, and that placement must not forget the page
    // whose content is on its way. Any other gap is the server's and is checked as before.
    if (!lastPageAwaitsContent())
        checkMaps();
    if (!needsPlacement(available, deep) || m_pages.isEmpty())
        return false;
    m_lastAvailable = available;
    QSize reduced = available;
    reduced.setHeight(available.height() - tabBar()->sizeHint().height());
    auto place = [&](GLayout *page) {
        page->reorderElements(reduced, leadFlags, false);
        const QSize preferred = page->sizeHint();
        // Width and height are maximised separately and may come from different pages: 300x200 and
        // 250x400 give 300x400.
        m_largestPage = QSize(std::max(m_largestPage.width(), preferred.width()),
                              std::max(m_largestPage.height(), preferred.height()));
    };
    // After pages were added or removed all of them are measured; otherwise the current one is
    // enough, as m_largestPage still holds the earlier results.
    if (m_placeAll) {
        for (GLayout *page : qAsConst(m_pages))
            place(page);
    } else if (auto *current = qobject_cast<GLayout *>(currentWidget())) {
        place(current);
    }
    QSize s = m_largestPage;
    auto *current = qobject_cast<GLayout *>(currentWidget());
    // With the pages 300x200 and 250x400, the first being current, the stack becomes 300x200 if
    // the bit is clear and 300x400 if it is set.
    if (!(recordByte(Rahmen) & RahmenTallest) && current)
        s.setHeight(current->sizeHint().height());
    tabBar()->setMinimumWidth(m_largestPage.width());
    stack()->setFixedSize(s);
    const QSize bar = tabBar()->sizeHint();
    // The wider of stack and bar counts, while the heights add up: a 300x200 stack and a 350x30
    // bar give 350x230.
    m_contentSize = QSize(std::max(s.width(), bar.width()), bar.height() + s.height());
    m_sizesDirty = false;
    m_placeAll = false;
    if (isVisible() && current)
        current->setVisible(true);
    update();
    return true;
}

// The outputs are left untouched, so the caller must set them beforehand.
void InnerTabLayout::lineCounts(int *lines, int *perLine, int *last) const
{
    Q_UNUSED(lines)
    Q_UNUSED(perLine)
    Q_UNUSED(last)
}

bool InnerTabLayout::findLastVisibleElement(double top, double bottom, quint8 *recordType,
                                            qint32 *evsub, qint32 *parlayevnr)
{
    Q_UNUSED(top)
    Q_UNUSED(bottom)
    Q_UNUSED(recordType)
    Q_UNUSED(evsub)
    Q_UNUSED(parlayevnr)
    return false;
}

void InnerTabLayout::setCaptionOffset(double mm)
{
    for (GLayout *page : qAsConst(m_pages))
        page->setCaptionOffset(mm);
}

void InnerTabLayout::markSizesDirty()
{
    m_sizesDirty = m_geometryChanged = true;
}

int InnerTabLayout::maxCaptionWidth(bool withSubLayouts) const
{
    if (!withSubLayouts)
        return 0;
    int width = 0;
    for (GLayout *page : m_pages)
        width = std::max(width, page->maxCaptionWidth(true));
    return width;
}

// Every page is told, even after one has reported a change. The result is the dirty flag, so it is
// also true when an earlier change still awaits placement.
bool InnerTabLayout::setDisabled(bool disabled)
{
    for (GLayout *page : qAsConst(m_pages)) {
        if (page->setDisabled(disabled))
            m_sizesDirty = m_geometryChanged = true;
    }
    return m_sizesDirty;
}

void InnerTabLayout::processSubLayouts(bool closed)
{
    for (GLayout *page : qAsConst(m_pages))
        page->setSubLayoutsCollapsed(closed, false);
}

bool InnerTabLayout::elementPosition(quint8 recordType, qint32 evsub, double *x)
{
    GElement *page = findElement(recordType, evsub);
    if (!page)
        return false;
    if (x)
        *x = page->gpos()->x;
    return true;
}

// The four margins are doubles lying 8 bytes apart from Abst on. They are written into the shared
// record, not into a copy.
void InnerTabLayout::setMargins(const ZWQobject &layoutRecord)
{
    for (int side = 0; side < 4; ++side)
        m_record->setValue<double>(Abst + 8 * side, layoutRecord.value<double>(Abst + 8 * side));
}

// Option1 to Option4 are taken over byte by byte, which relies on consecutive offsets. The caption
// column flag can only be switched on here; a clear flag in the source leaves the own one as it
// is.
void InnerTabLayout::inheritOptions(const ZWQobject &layoutRecord)
{
    for (int offset = Option1; offset <= Option4; ++offset)
        m_record->setValue<quint8>(offset, layoutRecord.value<quint8>(offset));
    if (layoutRecord.value<quint8>(Flag1) & Flag1CaptionColumn)
        m_record->setValue<quint8>(Flag1, recordByte(Flag1) | Flag1CaptionColumn);
    for (GLayout *page : qAsConst(m_pages))
        page->inheritOptions(layoutRecord);
}

double InnerTabLayout::firstElementValue() const
{
    return m_pages.isEmpty() ? 0.0 : m_pages.first()->gpos()->height;
}

void InnerTabLayout::setMouseSuspended(bool suspended)
{
    for (GLayout *page : qAsConst(m_pages))
        page->setBlocked(suspended);
}

void InnerTabLayout::setFocusSuspended(bool suspended)
{
    for (GLayout *page : qAsConst(m_pages))
        page->setFocusSuspended(suspended);
    setTabItemsOption(suspended);
}

void InnerTabLayout::updateColors()
{
    for (GLayout *page : qAsConst(m_pages))
        page->updateColors();
    update();
}

void InnerTabLayout::updateFrameStyle()
{
    for (GLayout *page : qAsConst(m_pages))
        page->updateFrameStyle();
    // Makes the next updateLayoutOptions measure the captions again.
    m_captionUpdateNeeded = true;
}

void InnerTabLayout::updateFonts()
{
    for (GLayout *page : qAsConst(m_pages)) {
        page->updateFonts();
        page->updateGeometry();
    }
    // Without the dirty flag, needsPlacement would skip the placement as long as the available
    // size stays the same.
    m_sizesDirty = m_geometryChanged = true;
}

void InnerTabLayout::updateDesign()
{
    for (GLayout *page : qAsConst(m_pages)) {
        page->updateDesign();
        page->updateGeometry();
    }
    m_sizesDirty = m_geometryChanged = true;
}

void InnerTabLayout::updateTranslations()
{
    for (GLayout *page : qAsConst(m_pages))
        page->updateTranslations();
}

void InnerTabLayout::saveScrollPositions()
{
    for (GLayout *page : qAsConst(m_pages))
        page->saveScrollPositions();
}

// Without deep only the own flag counts; with it, one page in need is enough.
bool InnerTabLayout::needsRecalculation(bool deep) const
{
    if (m_sizesDirty)
        return true;
    if (!deep)
        return false;
    return std::any_of(m_pages.cbegin(), m_pages.cend(),
                       [deep](GLayout *page) { return page->needsRecalculation(deep); });
}

// Reading resets the flag, so a change is reported once. m_sizesDirty is separate and stays set
// until placeElements has run.
bool InnerTabLayout::isRecalculationPending()
{
    const bool pending = m_geometryChanged;
    m_geometryChanged = false;
    return pending;
}

bool InnerTabLayout::childNeedsRelayout() const
{
    for (GLayout *page : m_pages) {
        if (page->childNeedsRelayout())
            return true;
    }
    return m_sizesDirty;
}

bool InnerTabLayout::findText(quint8 typeFilter, int caseSensitivity, const QString &text,
                              int direction)
{
    Q_UNUSED(typeFilter)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(text)
    Q_UNUSED(direction)
    return false;
}

// Detaches all tabs and pages and returns to the state before the first announcement. The tab
// items leave the focus manager first, while the tab bar can still return them by position.
void InnerTabLayout::clearElements()
{
    for (int i = 0; i < m_pages.size(); ++i) {
        TabBarItem *item = tabBar()->itemAt(i);
        if (!item)
            continue;
        if (m_formContext && m_formContext->headerFocusManager)
            m_formContext->headerFocusManager->removeElement(static_cast<FrameFocusInterface *>(item));
        item->setParent(nullptr);
    }
    for (GLayout *page : qAsConst(m_pages)) {
        // A page that outlives its host must not reach back to it.
        page->setParentLayout(nullptr);
        page->setParentWidget(nullptr);
        page->setLayoutElement(nullptr);
        if (m_formContext) {
            m_formContext->layouts.remove(page->layevnr());
            for (FrameFocusManager *focus :
                 {m_formContext->elementFocusManager, m_formContext->headerFocusManager}) {
                if (focus)
                    focus->removeLayout(page->layevnr());
            }
        }
    }
    tabBar()->clear();
    // removeWidget takes a widget out without deleting it, and the rest move up, so index 0 is
    // always the next one.
    while (stack() && stack()->count() > 0)
        stack()->removeWidget(stack()->widget(0));
    m_pages.clear();
    m_currentIndex = 0;
    m_announced.clear();
    m_added.clear();
}

void InnerTabLayout::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
}

void InnerTabLayout::setFocusToWidget()
{
    setFocus(Qt::OtherFocusReason);
}

void InnerTabLayout::updateElementRect(const QRect &rect)
{
    update(rect);
}

bool InnerTabLayout::processKeyFunction(int function, FrameFocusInterface *element)
{
    Q_UNUSED(function)
    Q_UNUSED(element)
    return false;
}

bool InnerTabLayout::isFirstFocusElement(FrameFocusInterface *element) const
{
    Q_UNUSED(element)
    return false;
}

bool InnerTabLayout::isLastFocusElement(FrameFocusInterface *element) const
{
    Q_UNUSED(element)
    return false;
}

// placeElements sets minimum widths that would keep the tab bar and stack wider than a shrunken
// window. They are lowered to the new width: a minimum of 500 becomes 400 when the widget shrinks
// to 400.
void InnerTabLayout::resizeEvent(QResizeEvent *event)
{
    TabWidget::resizeEvent(event);
    const int width = event->size().width();
    if (tabBar()->minimumWidth() > width)
        tabBar()->setMinimumWidth(width);
    if (stack() && stack()->minimumWidth() > width)
        stack()->setMinimumWidth(width);
}

void InnerTabLayout::focusOutEvent(QFocusEvent *event)
{
    TabWidget::focusOutEvent(event);
}

// Reports the new tab through sendEvent, then handles what depends on it: the height and a scroll
// request left waiting by processMakeEnsureVisible.
void InnerTabLayout::processCurrentChanged(int index)
{
    TabWidget::processCurrentChanged(index);
    bcallTyp buffer;
    std::memset(buffer.bytes, 0, bceeventTyp::Size);
    bceeventTyp event;
    event.evnr = m_record->value<qint32>(Gpos + 12);
    // An index without an announcement, such as -1 when no tab is left, gives 0.
    event.evsub = m_announced.value(index, 0);
    event.evtyp = TabSourceType;
    event.evfkt = TabChangeKind;
    event.parlayevnr = m_record->value<qint32>(Gpos + 16);
    std::memcpy(buffer.bytes, &event, sizeof event);
    emit sendEvent(buffer);
    // The stack height follows the current page in this mode, so the surrounding layout has to be
    // placed again.
    if (!(recordByte(Rahmen) & RahmenTallest)) {
        m_sizesDirty = m_geometryChanged = true;
        emit notifyGeometryUpdated();
    }
    if (!m_pendingPoint.isNull()) {
        // The pages are addressed by content number, unlike the event above. Clearing the point
        // afterwards keeps the next tab change from scrolling again.
        emit childEnsureVisible(m_pendingPoint, uint(m_added.value(index, 0)));
        m_pendingPoint = QPoint();
    }
}

void InnerTabLayout::processMakeEnsureVisible(QPoint pos, int layevnr)
{
    const int index = keyOf(m_added, layevnr);
    if (index >= 0 && index != currentIndex()) {
        // The point must be stored before the switch, because processCurrentChanged picks it up
        // and passes it to the page once that is current.
        m_pendingPoint = pos;
        setCurrentIndex(index);
    }
    emit makeEnsureVisible(pos);
}

// Moves the header focus to the clicked tab; without a form context, its header focus manager or
// an item, nothing happens.
void InnerTabLayout::processItemClicked(TabBarItem *sharedItem)
{
    if (m_formContext && m_formContext->headerFocusManager && sharedItem)
        m_formContext->headerFocusManager->setCurrentElement(
            static_cast<FrameFocusInterface *>(sharedItem), 1, true);
}
