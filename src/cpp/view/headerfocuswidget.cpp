/*
 * Routes mouse, key, tooltip and paint events to a key-ordered map of drawn elements and turns
 * clicks and activation keys into event records sent through sendEvent. The path of a click runs
 * from hitTest through buildEvent and makeCurrent to the signal, so the focus has moved by the
 * time receivers see the record. Hover and current element are plain pointers into the map, which
 * is why removing or clearing entries also resets them. installFocusFilter has to run first with a
 * FrameFocusManager, since without one makeCurrent does nothing. While focus is suspended, hover
 * moves, clicks, tooltips and filtered events get no handling of their own here, but painting goes
 * on.
 */
#include "view/headerfocuswidget.h"

#include "service/globalcontext.h"
#include "view/framefocusmanager.h"
#include "view/gelement.h"
#include "view/lineedit.h"
#include "view/mainelementinterface.h"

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
// Byte offsets into the record, whose spacing depends on the type written there: the two 32-bit
// values at 8 and 12 end right before the single bytes at 16, 17 and 18, and the doubles at 80 and
// 88 take eight bytes each.
constexpr int EventWindow = 8;
constexpr int EventSub = 12;
constexpr int EventSourceType = 16;
constexpr int EventOrigin = 17;
constexpr int EventKind = 18;
constexpr int EventLayout = 28;
constexpr int EventClickWindow = 32;
constexpr int EventButton = 36;
constexpr int EventSub2 = 64;
constexpr int EventLayout2 = 68;
constexpr int EventX = 80;
constexpr int EventY = 88;
constexpr quint8 HeaderOrigin = 3;
// Compared with the source type byte inside a built record, whereas InputFieldType is compared
// with recordType(); the two numbers differ and must not be swapped.
constexpr quint8 InputFieldSource = 13;
constexpr int RequestKeyFunction = 27;
constexpr int ReturnKeyFunction = 38;
constexpr int RequestEventKind = 4;

// T decides how many bytes are overwritten, so callers name it explicitly: ClickKind written as
// quint8 touches one byte, as qint32 it would run over the three behind it. Copying with memcpy
// keeps any offset legal whatever alignment T needs; offset plus sizeof(T) has to stay inside the
// record.
template <typename T>
void writeAt(bcallTyp *record, int offset, T value)
{
    std::memcpy(record->bytes + offset, &value, sizeof(T));
}

template <typename T>
T readAt(const bcallTyp &record, int offset)
{
    T value{};
    std::memcpy(&value, record.bytes + offset, sizeof(T));
    return value;
}

// Buttons other than left and right share the value 3, so a middle click and a side button look
// the same in the record.
quint8 mouseButtonByte(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        return 1;
    if (button == Qt::RightButton)
        return 2;
    return 3;
}

} // namespace

HeaderFocusWidget::HeaderFocusWidget(uint windowNumber, GlobalContext *context, QWidget *parent)
    : QWidget(parent), m_windowNumber(windowNumber), m_context(context)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    setContentsMargins(0, 0, 0, 0);
    // Without tracking, Qt reports moves only while a button is held, and hovering would not work.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

HeaderFocusWidget::~HeaderFocusWidget() = default;

bool HeaderFocusWidget::addElement(int key, GElement *element)
{
    if (!element)
        return false;
    m_elements.insert(key, element);
    // setFocusSuspended reaches just the elements in the map at that moment, so a later one has to
    // take over the state here.
    element->setFocusSuspended(m_focusSuspended);
    return false;
}

// The element may be stored under several keys, so the hover and current pointers are dropped only
// with its last entry. With one element under 3 and 7, removing 3 answers 1 and keeps the
// pointers, and removing 7 then clears them. An unknown key answers 0. The element itself is not
// deleted.
int HeaderFocusWidget::removeElement(int key)
{
    GElement *element = m_elements.value(key);
    const int removed = m_elements.remove(key);
    if (element && !m_elements.values().contains(element)) {
        if (m_hoveredElement == element)
            m_hoveredElement = nullptr;
        if (m_currentElement == element)
            m_currentElement = nullptr;
    }
    return removed;
}

void HeaderFocusWidget::setFocusSuspended(bool suspended)
{
    m_focusSuspended = suspended;
    for (GElement *element : qAsConst(m_elements))
        element->setFocusSuspended(suspended);
}

// Empties the map without deleting the elements, and drops both pointers so that neither outlives
// the entries.
void HeaderFocusWidget::clearElements()
{
    m_elements.clear();
    m_hoveredElement = nullptr;
    m_currentElement = nullptr;
}

void HeaderFocusWidget::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
    // A filter of another class is still installed but leaves m_focusManager null, which turns off
    // the focus changes made through it.
    m_focusManager = qobject_cast<FrameFocusManager *>(filter);
}

void HeaderFocusWidget::setFocusToWidget()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

// Just notes the element and does not call the focus manager. Null, or an interface that is no
// GElement, leaves no current element.
void HeaderFocusWidget::setCurrentElement(FrameFocusInterface *element)
{
    m_currentElement = dynamic_cast<GElement *>(element);
}

void HeaderFocusWidget::updateElementRect(const QRect &rect)
{
    update(rect);
}

void HeaderFocusWidget::repaintElement(const GElement *element)
{
    if (element)
        update(element->pixelRect());
}

void HeaderFocusWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The element gives up its focus state but stays m_currentElement, so currentFocusElement()
    // still names it afterwards.
    if (m_currentElement) {
        m_currentElement->clearFocus();
        repaintElement(m_currentElement);
    }
}

bool HeaderFocusWidget::isFirstFocusElement(FrameFocusInterface *element) const
{
    // First means the lowest key, not the leftmost place. The empty check comes first because
    // QMap::first() needs at least one entry.
    return !m_elements.isEmpty() && m_elements.first() == element;
}

bool HeaderFocusWidget::isLastFocusElement(FrameFocusInterface *element) const
{
    return !m_elements.isEmpty() && m_elements.last() == element;
}

bool HeaderFocusWidget::buildEvent(GElement *element, quint8 mouseButton, bcallTyp *record) const
{
    // Zeroed first, so fields not written below, such as the click-only ones, read as 0 in a
    // record made by a key.
    std::memset(record->bytes, 0, EventSize);
    record->setHeader(EventSize, 'e', 2);
    qint32 evsub = 0;
    quint8 sourceType = 0;
    quint8 kind = 0;
    qint32 parlayevnr = 0;
    if (!element->eventSource(&evsub, &sourceType, &kind, &parlayevnr))
        return false;
    writeAt<quint32>(record, EventWindow, m_windowNumber);
    writeAt<qint32>(record, EventSub, evsub);
    writeAt<quint8>(record, EventSourceType, sourceType);
    writeAt<quint8>(record, EventOrigin, HeaderOrigin);
    writeAt<quint8>(record, EventKind, ClickKind);
    writeAt<qint32>(record, EventLayout, parlayevnr);
    writeAt<quint8>(record, EventButton, mouseButton);
    return true;
}

// The manager receives hit, the part that hitTest picked, while m_currentElement receives tried,
// the element from the map. It is assigned last so that it stands even if the manager's call
// changed the member.
void HeaderFocusWidget::makeCurrent(GElement *hit, GElement *tried, int reason, bool setWidgetFocus)
{
    if (!m_focusManager)
        return;
    m_focusManager->setCurrentElement(hit, reason, setWidgetFocus);
    m_currentElement = tried;
}

bool HeaderFocusWidget::processKeyFunction(int keyFunction, FrameFocusInterface *element)
{
    auto *general = dynamic_cast<GElement *>(element);
    if (!general)
        return false;
    bool sendClick = false;
    switch (keyFunction) {
    case GElement::ActivateKeyFunction: {
        // The element reacts first and reports through sendClick whether a click record has to
        // follow; without one the key still counts as handled.
        if (!general->processKeyFunction(keyFunction, &sendClick))
            return false;
        if (!sendClick)
            return true;
        bcallTyp record;
        // Button 1 makes the key look like a left click. If the element has nothing to send, the
        // answer stays true because it has already processed the key.
        if (!buildEvent(general, 1, &record))
            return true;
        if (quint8(record.bytes[EventSourceType]) == InputFieldSource)
            repaintElement(general);
        record.bytes[EventKind] = char(ClickKind);
        emit sendEvent(record);
        return true;
    }
    case FrameFocusManager::KeyFieldSpecial:
        if (general->recordType() != InputFieldType)
            return false;
        general->processKeyFunction(keyFunction, &sendClick);
        return true;
    default:
        return false;
    }
}

void HeaderFocusWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    for (GElement *element : qAsConst(m_elements)) {
        // Elements outside the dirty region are skipped, so repainting one element does not redraw
        // the whole header. Where elements overlap, the higher key is painted on top.
        if (element->isElementHidden() || !event->region().intersects(element->paintRect()))
            continue;
        element->paint(&painter, renderer, false, 0, 0, QString());
    }
}

bool HeaderFocusWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || m_focusSuspended)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    for (GElement *element : qAsConst(m_elements)) {
        QString text;
        if (!element->isElementHidden() && element->hasToolTip()
            && element->toolTipAt(help->pos(), &text)) {
            QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
    }
    QToolTip::hideText();
    // The event is ignored although the answer is true, so that Qt can go on and offer the tooltip
    // request to the parent widget.
    event->ignore();
    return true;
}

void HeaderFocusWidget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (m_focusSuspended)
        return;
    const QPoint p = event->pos();
    GElement *previous = m_hoveredElement;
    for (GElement *element : qAsConst(m_elements)) {
        // hoverAt comes last in the condition because it is also called for its effect on the
        // element, not just for its answer; hidden and non-hoverable elements are not asked.
        if (element->isElementHidden() || !element->isHoverable() || !element->hoverAt(p.x(), p.y()))
            continue;
        if (previous && previous != element) {
            // The answer is dropped: the call tells the element left behind where the pointer is
            // now, and the repaint shows the change.
            previous->hoverAt(p.x(), p.y());
            repaintElement(previous);
        }
        m_hoveredElement = element;
        repaintElement(element);
        return;
    }
    if (previous) {
        previous->hoverAt(p.x(), p.y());
        repaintElement(previous);
        m_hoveredElement = nullptr;
    }
}

void HeaderFocusWidget::leaveEvent(QEvent *event)
{
    if (m_hoveredElement) {
        // The point (-1, -1) lies outside the widget, so the element sees the pointer as gone.
        // This also runs while suspended, so no hover stays behind.
        m_hoveredElement->hoverAt(-1, -1);
        repaintElement(m_hoveredElement);
        m_hoveredElement = nullptr;
    }
    QWidget::leaveEvent(event);
}

void HeaderFocusWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_focusSuspended)
        return;
    const QPoint p = event->pos();
    // Looping over a copied list keeps the iteration valid if the focus manager or a receiver of
    // the signal changes the map.
    const QList<GElement *> elements = m_elements.values();
    for (GElement *tried : elements) {
        if (tried->isElementHidden())
            continue;
        GElement *hit = tried;
        const int answer = tried->hitTest(p.x(), p.y(), &hit);
        if (answer == 0)
            continue;
        if (!hit)
            hit = tried;
        const bool active = tried->isElementActive();
        // Such a hit takes the focus but does not end the search. With an active text under key 1
        // and an active button under key 2 at the same point, the text becomes current first, then
        // the button is tried, takes over and sends its record.
        if (answer == 2 || (active && tried->recordType() == TextType)) {
            makeCurrent(hit, tried, 1, true);
            continue;
        }
        if (active) {
            bcallTyp record;
            const bool sends = buildEvent(tried, mouseButtonByte(event->button()), &record);
            makeCurrent(sends ? tried : hit, tried, 1, true);
            if (!sends)
                return;
            // These fields are filled for mouse clicks alone: window, sub and layout values are
            // repeated at their second offsets, and the position is in screen coordinates, so a
            // global x of 412 is stored as 412.0 at byte 80.
            writeAt<quint32>(&record, EventClickWindow, m_windowNumber);
            writeAt<qint32>(&record, EventSub2, readAt<qint32>(record, EventSub));
            writeAt<qint32>(&record, EventLayout2, readAt<qint32>(record, EventLayout));
            writeAt<double>(&record, EventX, double(event->globalPos().x()));
            writeAt<double>(&record, EventY, double(event->globalPos().y()));
            record.bytes[EventKind] = char(ClickKind);
            emit sendEvent(record);
            return;
        }
        // An inactive element sends no record and leaves m_currentElement alone here. It takes the
        // focus only if the settings make all elements focusable; otherwise the manager acts on
        // the element it already has. Either way the search ends.
        if (m_focusManager) {
            if (m_context && m_context->krsCon().allElementsFocusable())
                m_focusManager->setCurrentElement(hit, 1, true);
            else
                m_focusManager->currentElementAction();
        }
        return;
    }
}

void HeaderFocusWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_focusSuspended)
        return;
    const QPoint p = event->pos();
    for (GElement *element : qAsConst(m_elements)) {
        if (element->isElementHidden())
            continue;
        GElement *hit = element;
        const int answer = element->hitTest(p.x(), p.y(), &hit);
        // Accepting keeps the double click away from the base class, which would treat it as a
        // press. Nothing is sent here, as the release that follows goes through mouseReleaseEvent.
        if (answer == 2 || (answer == 1 && element->recordType() != TextType)) {
            event->accept();
            return;
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

bool HeaderFocusWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (m_focusSuspended)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (auto *line = dynamic_cast<LineEdit *>(watched)) {
            if (m_context && m_context->isKeyFunction(RequestKeyFunction, key)) {
                line->sendRequestEvent(RequestEventKind);
                return true;
            }
            // Unlike the request key, the return key is not swallowed here: after the field has
            // processed it, it still goes to the focus manager below.
            if (m_context && m_context->isKeyFunction(ReturnKeyFunction, key))
                line->proccessReturnPressed();
        }
        // Keys typed in a header field count as typed in the header.
        return m_focusManager && m_focusManager->eventFilter(this, event);
    }
    if (event->type() == QEvent::MouseButtonPress && m_focusManager
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *input = dynamic_cast<MainElementInterface *>(watched);
        // The press may arrive at a child inside the input, so the direct parent is tried as well;
        // deeper nesting is not searched.
        if (!input && watched->isWidgetType())
            input = dynamic_cast<MainElementInterface *>(static_cast<QWidget *>(watched)->parentWidget());
        if (!input)
            return QWidget::eventFilter(watched, event);
        for (GElement *element : qAsConst(m_elements)) {
            // Input widget and drawn element are matched by evsub, and the lowest key wins if
            // several share it. Answering true then keeps the press from the watched widget; with
            // selected text, the last argument asks the manager not to set the widget focus.
            if (element->gpos()->evsub != input->evsub())
                continue;
            m_currentElement = element;
            m_focusManager->setCurrentElement(element, Qt::MouseFocusReason, !input->hasSelectedText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
