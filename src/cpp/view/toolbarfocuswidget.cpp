/*
 * Paints a toolbar's elements on one widget and turns mouse and key input on them into event
 * records sent through sendEvent. Mouse, tooltip and paint events are offered to the visible
 * elements in list order, while input from the fields arrives through eventFilter. Buttons hidden
 * from the toolbar are listed in the overflow menu, and choosing one sends the same kind of record
 * as a click. m_elements gives the order and m_owned the lifetime, and the hover and current
 * pointers refer to elements held here.
 */
#include "view/toolbarfocuswidget.h"

#include "service/globalcontext.h"
#include "view/action.h"
#include "view/framefocusmanager.h"
#include "view/gfeld.h"
#include "view/gknopf.h"
#include "view/lineedit.h"
#include "view/mainelementinterface.h"
#include "view/menu.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cstring>

namespace {

// Event record e/2.
constexpr int EventSize = 368;
// The values down to EventLayout2 are byte offsets into the record. Offsets 16, 17 and 18 are
// neighbouring single bytes, so a wider type written to one of them would overwrite the next.
constexpr int EventWindow = 8;
constexpr int EventSub = 12;
constexpr int EventSourceType = 16;
constexpr int EventOrigin = 17;
constexpr int EventKind = 18;
constexpr int EventLayout = 28;
constexpr int EventClickWindow = 32;
constexpr int EventButton = 36;
constexpr int EventClick = 38;
constexpr int EventSub2 = 64;
constexpr int EventLayout2 = 68;
constexpr quint8 MouseOrigin = 3;
constexpr quint8 OverflowSourceType = 1;

// Button record g/2 of the overflow button.
constexpr int ButtonDisplay = 14;
constexpr int ButtonSymbol = 17;
constexpr int ButtonSymbolFlags = 18;
constexpr int ButtonRotation = 36;
constexpr quint8 OverflowDisplay = 24;
constexpr quint8 OverflowSymbol = 4;
constexpr quint8 OverflowSymbolFlags = 3;
constexpr float OverflowRotation = 90.0f;
constexpr int OverflowToolTipText = 66;

constexpr int RequestKeyFunction = 27;
constexpr int ReturnKeyFunction = 38;
constexpr int RequestEventKind = 4;

template <typename T>
void writeAt(bcallTyp *record, int offset, T value)
{
    // Copying bytes avoids any alignment demand on the offset; the caller must keep offset plus
    // the size of T inside the record, as nothing is checked here.
    std::memcpy(record->bytes + offset, &value, sizeof(T));
}

template <typename T>
void writeAt(char *bytes, int offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// Clears the record before writing the header and the common fields, so whatever a caller does not
// fill in stays zero. It has to run first, because it would wipe fields written earlier.
void startEvent(bcallTyp *record, uint window, quint8 mouseButton)
{
    std::memset(record->bytes, 0, EventSize);
    record->setHeader(EventSize, 'e', 2);
    writeAt<quint32>(record, EventWindow, window);
    writeAt<quint8>(record, EventOrigin, MouseOrigin);
    writeAt<quint8>(record, EventButton, mouseButton);
    writeAt<quint8>(record, EventClick, 0);
}

quint8 mouseButtonByte(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        return 1;
    if (button == Qt::RightButton)
        return 2;
    // Every button other than left and right is reported as 3, the middle button included.
    return 3;
}

} // namespace

ToolbarFocusWidget::ToolbarFocusWidget(uint windowNumber, GlobalContext *context, int appId, QWidget *parent)
    : QWidget(parent), m_windowNumber(windowNumber), m_context(context)
{
    m_overflowMenu = new Menu(context, parent); // owned by the toolbar
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setContentsMargins(0, 0, 0, 0);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    // The overflow button has no record from the server, so one is built here: the size 784 in
    // bytes 0 to 3, the type 'g' in byte 4 and 2 in byte 5, then the look of the button.
    char record[ButtonRecordSize] = {};
    writeAt<quint32>(record, 0, quint32(ButtonRecordSize));
    record[4] = 'g';
    record[5] = 2;
    record[ButtonDisplay] = char(OverflowDisplay);
    record[ButtonSymbol] = char(OverflowSymbol);
    record[ButtonSymbolFlags] = char(OverflowSymbolFlags);
    writeAt<float>(record, ButtonRotation, OverflowRotation);
    m_overflowButton = std::make_unique<GKnopf>(record, context, appId);
    if (context)
        m_overflowButton->setRecordToolTip(context->trl(OverflowToolTipText));
    // The overflow button belongs to this container for the focus manager, which finds an
    // element's owner by the element's window and layout number.
    m_overflowButton->gpos()->parevnr = qint32(windowNumber);
    m_overflowButton->setParlayevnr(qint32(windowNumber));
    m_overflowButton->applyRecord();
    m_overflowButton->refreshDesign();
    m_overflowButton->applyPosition();
    m_overflowButton->setMenuIndicator(true);
    connect(m_overflowMenu, &QMenu::triggered, this, &ToolbarFocusWidget::processActionTriggered);
}

ToolbarFocusWidget::~ToolbarFocusWidget() = default;

GElement *ToolbarFocusWidget::addElement(std::unique_ptr<GElement> element)
{
    if (!element)
        return nullptr;
    // The raw pointer is taken before the move, since element is empty afterwards.
    GElement *raw = element.get();
    m_owned.push_back(std::move(element));
    m_elements.append(raw);
    // Only input fields need the filter: their key presses and clicks reach them and not this
    // widget, and eventFilter picks them up.
    if (raw->recordType() == InputFieldType)
        static_cast<GFeld *>(raw)->installEventFilters(this);
    return raw;
}

bool ToolbarFocusWidget::replaceElement(GElement *newer, QString *errorText)
{
    // A null element fails without touching errorText, unlike an element that finds no match.
    if (!newer)
        return false;
    for (GElement *element : qAsConst(m_elements)) {
        if (element->recordType() == newer->recordType() && element->gpos()->evsub == newer->gpos()->evsub)
            return element->updateFromElement(newer, errorText);
    }
    if (errorText)
        *errorText = QStringLiteral("element nicht gefunden");
    return false;
}

bool ToolbarFocusWidget::overflowShown() const
{
    return !m_overflowButton->isElementHidden();
}

void ToolbarFocusWidget::clearElements()
{
    // Only the list is emptied. The objects stay in m_owned until the container is destroyed, but
    // they are no longer painted, hit or found. The hover and current pointers are reset so that
    // they do not refer to elements outside the list.
    m_elements.clear();
    m_hoverElement = nullptr;
    m_currentElement = nullptr;
}

void ToolbarFocusWidget::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
    // A filter of another type still receives the events but leaves m_focusManager null, which is
    // why each use of it is guarded.
    m_focusManager = qobject_cast<FrameFocusManager *>(filter);
}

void ToolbarFocusWidget::setFocusToWidget()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

void ToolbarFocusWidget::setCurrentElement(FrameFocusInterface *element)
{
    // A null element, or one that is not a GElement, leaves no current element.
    m_currentElement = dynamic_cast<GElement *>(element);
}

void ToolbarFocusWidget::updateElementRect(const QRect &rect)
{
    update(rect);
}

void ToolbarFocusWidget::repaintElement(const GElement *element)
{
    if (element)
        update(element->pixelRect());
}

void ToolbarFocusWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (m_currentElement) {
        // The element loses its focus look but remains m_currentElement, so currentElement still
        // names it after the toolbar has lost the focus.
        m_currentElement->clearFocus();
        repaintElement(m_currentElement);
    }
}

bool ToolbarFocusWidget::isFirstFocusElement(FrameFocusInterface *element) const
{
    // The overflow button is not part of m_elements, so it counts neither as first nor as last.
    return !m_elements.isEmpty() && m_elements.first() == element;
}

bool ToolbarFocusWidget::isLastFocusElement(FrameFocusInterface *element) const
{
    return !m_elements.isEmpty() && m_elements.last() == element;
}

// Asks the element for its event source and writes it into a fresh record. The record is already
// cleared and has its header when false is returned, but it must not be sent then.
bool ToolbarFocusWidget::clickEvent(GElement *element, quint8 mouseButton, bcallTyp *record) const
{
    startEvent(record, m_windowNumber, mouseButton);
    qint32 evsub = 0;
    quint8 sourceType = 0;
    quint8 kind = 0;
    qint32 parlayevnr = 0;
    if (!element->eventSource(&evsub, &sourceType, &kind, &parlayevnr))
        return false;
    writeAt<qint32>(record, EventSub, evsub);
    writeAt<quint8>(record, EventSourceType, sourceType);
    writeAt<quint8>(record, EventKind, kind);
    writeAt<qint32>(record, EventLayout, parlayevnr);
    return true;
}

// Handles the special field key for input fields and the activation key for any element; other key
// functions return false.
bool ToolbarFocusWidget::processKeyFunction(int keyFunction, FrameFocusInterface *element)
{
    auto *general = dynamic_cast<GElement *>(element);
    if (!general)
        return false;
    bool consumed = false;
    switch (keyFunction) {
    case FrameFocusManager::KeyFieldSpecial:
        if (general->recordType() != InputFieldType)
            return false;
        general->processKeyFunction(keyFunction, &consumed);
        // The input field's own answer is dropped: the key counts as handled here either way.
        return true;
    case GElement::ActivateKeyFunction: {
        // The overflow button opens its menu and sends no record of its own.
        if (general == m_overflowButton.get() && overflowShown()) {
            extendMenue();
            return true;
        }
        const bool answer = general->processKeyFunction(keyFunction, &consumed);
        // The consumed flag decides whether a record follows: while it stays false, only the
        // element's answer is returned.
        if (!consumed)
            return answer;
        bcallTyp record;
        // Activation by key is reported as button 1, the same value as a left click.
        if (clickEvent(general, 1, &record)) {
            if (general->recordType() == TextListType)
                repaintElement(general);
            emit sendEvent(record);
        }
        return answer;
    }
    default:
        return false;
    }
}

// Rebuilds the menu on every opening, because which buttons are hidden can change between two
// openings. Each entry carries the evsub of its button, and processActionTriggered uses it to find
// the button again.
void ToolbarFocusWidget::extendMenue()
{
    m_overflowMenu->clear();
    for (GElement *element : qAsConst(m_elements)) {
        // Only hidden buttons are listed; a hidden input field gets no entry.
        if (element->recordType() != ButtonType || !element->isElementHidden())
            continue;
        auto *button = static_cast<GKnopf *>(element);
        auto *entry = new Action(m_overflowMenu); // owned by the menu
        entry->setText(button->caption());
        entry->setToolTip(button->recordToolTip());
        entry->setEvsub(button->gpos()->evsub);
        entry->setEvnr(int(m_windowNumber));
        m_overflowMenu->addActionSorted(entry, false);
    }
    // This call blocks until the menu closes, and a choice reaches processActionTriggered through
    // the menu's triggered signal.
    m_overflowMenu->exec(QCursor::pos());
}

void ToolbarFocusWidget::processActionTriggered(QAction *action)
{
    auto *entry = qobject_cast<Action *>(action);
    if (!entry)
        return;
    for (GElement *element : qAsConst(m_elements)) {
        // The button must still be hidden and carry the entry's evsub. With an entry of evsub 12,
        // a visible button with 12 is passed over and a hidden one sends a record with 12 at
        // EventSub.
        if (element->recordType() != ButtonType || !element->isElementHidden()
            || element->gpos()->evsub != entry->evsub()) {
            continue;
        }
        bcallTyp record;
        startEvent(&record, m_windowNumber, 1);
        writeAt<qint32>(&record, EventSub, element->gpos()->evsub);
        // The source fields are fixed here and not taken from the element's eventSource, as
        // clickEvent does.
        writeAt<quint8>(&record, EventSourceType, OverflowSourceType);
        writeAt<quint8>(&record, EventKind, GElement::ClickKind);
        writeAt<qint32>(&record, EventLayout, element->gpos()->parlayevnr);
        emit sendEvent(record);
    }
}

void ToolbarFocusWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    for (GElement *element : qAsConst(m_elements)) {
        // Elements outside the area to be repainted are skipped, so updating one element's
        // rectangle does not redraw the whole toolbar.
        if (element->isElementHidden() || !event->region().intersects(element->paintRect()))
            continue;
        element->paint(&painter, renderer, false, 0, 0, QString());
    }
    if (overflowShown())
        m_overflowButton->paint(&painter, renderer, false, 0, 0, QString());
}

bool ToolbarFocusWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    // Returning true ends the tooltip event here, so no tip appears while the toolbar is blocked.
    if (m_blocked)
        return true;
    auto *help = static_cast<QHelpEvent *>(event);
    for (GElement *element : qAsConst(m_elements)) {
        QString text;
        if (!element->isElementHidden() && element->hasToolTip() && element->toolTipAt(help->pos(), &text)) {
            QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
    }
    // No element has a tip at this point, so one left from another element is closed, and ignoring
    // the event lets Qt offer it to the parent widget.
    QToolTip::hideText();
    event->ignore();
    return true;
}

void ToolbarFocusWidget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (m_blocked)
        return;
    const QPoint p = event->pos();
    GElement *previous = m_hoverElement;
    const auto take = [&](GElement *element) {
        if (previous && previous != element) {
            // The element left behind is told the new point as well, because the search stops at
            // its first hit. When the pointer jumps from the third element to the first, the third
            // would otherwise keep its hover look.
            previous->hoverAt(p.x(), p.y());
            repaintElement(previous);
        }
        m_hoverElement = element;
        repaintElement(element);
    };
    for (GElement *element : qAsConst(m_elements)) {
        if (!element->isElementHidden() && element->isHoverable() && element->hoverAt(p.x(), p.y())) {
            take(element);
            return;
        }
    }
    GKnopf *overflow = m_overflowButton.get();
    if (overflowShown() && overflow->isHoverable() && overflow->hoverAt(p.x(), p.y())) {
        take(overflow);
        return;
    }
    if (previous) {
        previous->hoverAt(p.x(), p.y());
        repaintElement(previous);
        m_hoverElement = nullptr;
    }
}

void ToolbarFocusWidget::leaveEvent(QEvent *event)
{
    if (m_hoverElement) {
        // The point -1, -1 lies outside the widget, which ends the hover without a mouse position.
        m_hoverElement->hoverAt(-1, -1);
        repaintElement(m_hoverElement);
        m_hoverElement = nullptr;
    }
    QWidget::leaveEvent(event);
}

void ToolbarFocusWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_blocked)
        return;
    const QPoint p = event->pos();
    // The loop runs over a copy, so it keeps its list even if a slot called through sendEvent
    // changes m_elements.
    const QList<GElement *> elements = m_elements;
    for (GElement *element : elements) {
        if (element->isElementHidden())
            continue;
        GElement *hit = element;
        const int answer = element->hitTest(p.x(), p.y(), &hit);
        if (answer == 0)
            continue;
        // Answer 2 makes the element current but sends no click record.
        if (answer == 2) {
            if (m_focusManager)
                m_focusManager->setCurrentElement(element, 1, true);
            m_currentElement = element;
            continue;
        }
        bcallTyp record;
        // The record is filled before the focus manager is told, so it holds the event source as
        // it was before the focus moved.
        const bool sends = clickEvent(element, mouseButtonByte(event->button()), &record);
        if (m_focusManager)
            m_focusManager->setCurrentElement(element, 1, true);
        m_currentElement = element;
        if (!sends)
            continue;
        // These fields are added for mouse clicks only; in records from the activation key or the
        // overflow menu they stay zero. EventSub2 comes from the element's position data, while
        // EventSub is what eventSource reported.
        writeAt<quint32>(&record, EventClickWindow, m_windowNumber);
        writeAt<qint32>(&record, EventSub2, element->gpos()->evsub);
        writeAt<qint32>(&record, EventLayout2, element->gpos()->parlayevnr);
        emit sendEvent(record);
    }
    if (overflowShown() && m_overflowButton->pixelRect().contains(p)) {
        if (m_focusManager)
            m_focusManager->setFocus();
        // The buttons that did not fit are reached through the overflow button's menu.
        if (event->button() == Qt::LeftButton)
            extendMenue();
    }
}

bool ToolbarFocusWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (m_blocked)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (auto *line = dynamic_cast<LineEdit *>(watched)) {
            if (m_context && m_context->isKeyFunction(RequestKeyFunction, key)) {
                line->sendRequestEvent(RequestEventKind);
                return true;
            }
            // Unlike the request key, the return key does not end here: it goes on to the focus
            // manager below.
            if (m_context && m_context->isKeyFunction(ReturnKeyFunction, key))
                line->proccessReturnPressed();
        }
        // Keys typed in a toolbar field count as typed in the toolbar.
        return m_focusManager && m_focusManager->eventFilter(this, event);
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *input = dynamic_cast<MainElementInterface *>(watched);
        // The click may land on an inner widget of the field, so its parent is tried when the
        // watched object is not the element itself.
        if (!input && watched->isWidgetType())
            input = dynamic_cast<MainElementInterface *>(static_cast<QWidget *>(watched)->parentWidget());
        if (!input)
            return QWidget::eventFilter(watched, event);
        for (GElement *element : qAsConst(m_elements)) {
            if (element->recordType() != InputFieldType || element->gpos()->evsub != input->evsub())
                continue;
            m_currentElement = element;
            if (m_focusManager)
                m_focusManager->setCurrentElement(element, 0, true);
            // The release ends here once its field is found; with no matching field it travels on
            // to the watched widget.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
