/*
 * Paints, hovers and focuses a row of drawn elements by walking the list that focusElements()
 * returns at each call. moveHover() and leaveEvent() keep the hovered element, setCurrentElement()
 * the current one; both are borrowed pointers, so an element has to go through forgetElement() or
 * clearElements() before it is destroyed. clickEvent() fills a record for an element and send()
 * passes it on as a signal. Keys from input fields go through filterFieldKey() to the installed
 * focus manager.
 */
#include "view/windows/elementfocuswidget.h"

#include "records/bceeventtyp.h"
#include "service/globalcontext.h"
#include "view/elements/gelement.h"
#include "view/elements/lineedit.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/mainelementinterface.h"
#include "view/windows/zwqeevent.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cstring>

namespace {

constexpr int RequestKeyFunction = 27;
constexpr int ReturnKeyFunction = 38;
constexpr int RequestEventKind = 4;

quint8 mouseButtonByte(Qt::MouseButton button)
{
    // Left gives 1 and right 2; a middle or extra button gives 3.
    if (button == Qt::LeftButton)
        return 1;
    if (button == Qt::RightButton)
        return 2;
    return 3;
}

} // namespace

ElementFocusWidget::ElementFocusWidget(uint windowNumber, GlobalContext *context, QWidget *parent)
    : QWidget(parent), m_context(context), m_windowNumber(windowNumber)
{
    setContentsMargins(0, 0, 0, 0);
    // Without tracking, Qt reports moves only while a button is held, and hovering needs them all.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

ElementFocusWidget::~ElementFocusWidget() = default;

void ElementFocusWidget::clearElements()
{
    m_hoveredElement = nullptr;
    m_currentElement = nullptr;
}

void ElementFocusWidget::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
    // A filter of another type is still installed but leaves the manager null, so filterFieldKey()
    // has nobody to pass keys to.
    m_focusManager = qobject_cast<FrameFocusManager *>(filter);
}

void ElementFocusWidget::setFocusToWidget()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

void ElementFocusWidget::setCurrentElement(FrameFocusInterface *element)
{
    // Null, or an element that is not a GElement, leaves the row without a current element.
    m_currentElement = dynamic_cast<GElement *>(element);
}

void ElementFocusWidget::updateElementRect(const QRect &rect)
{
    update(rect);
}

void ElementFocusWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Only the element's own focus is cleared; it stays the row's current element.
    if (m_currentElement) {
        m_currentElement->clearFocus();
        repaintElement(m_currentElement);
    }
}

bool ElementFocusWidget::isFirstFocusElement(FrameFocusInterface *element) const
{
    // In an empty row no element counts as first or last.
    const QList<GElement *> elements = focusElements();
    return !elements.isEmpty() && elements.first() == element;
}

bool ElementFocusWidget::isLastFocusElement(FrameFocusInterface *element) const
{
    const QList<GElement *> elements = focusElements();
    return !elements.isEmpty() && elements.last() == element;
}

ZWRenderer *ElementFocusWidget::renderer() const
{
    return m_context ? m_context->getRenderer() : nullptr;
}

void ElementFocusWidget::repaintElement(const GElement *element)
{
    if (element)
        update(element->pixelRect());
}

void ElementFocusWidget::forgetElement(const GElement *element)
{
    if (m_hoveredElement == element)
        m_hoveredElement = nullptr;
    if (m_currentElement == element)
        m_currentElement = nullptr;
}

void ElementFocusWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    ZWRenderer *drawer = renderer();
    for (GElement *element : focusElements()) {
        if (element->isElementHidden() || !event->region().intersects(element->paintRect()))
            continue;
        element->paint(&painter, drawer, false, 0, 0, QString());
    }
}

void ElementFocusWidget::moveHover(const QPoint &point, const QList<GElement *> &candidates)
{
    GElement *previous = m_hoveredElement;
    for (GElement *element : candidates) {
        if (element->isElementHidden() || !element->isHoverable() || !element->hoverAt(point.x(), point.y()))
            continue;
        // The element left behind is given the new point too, so that it can drop its hover state;
        // it may not be among the candidates and would otherwise not hear of the move.
        if (previous && previous != element) {
            previous->hoverAt(point.x(), point.y());
            repaintElement(previous);
        }
        m_hoveredElement = element;
        repaintElement(element);
        return;
    }
    if (previous) {
        previous->hoverAt(point.x(), point.y());
        repaintElement(previous);
        m_hoveredElement = nullptr;
    }
}

void ElementFocusWidget::leaveEvent(QEvent *event)
{
    if (m_hoveredElement) {
        // Widget coordinates start at 0, so (-1, -1) tells the element that the pointer is outside
        // it.
        m_hoveredElement->hoverAt(-1, -1);
        repaintElement(m_hoveredElement);
        m_hoveredElement = nullptr;
    }
    QWidget::leaveEvent(event);
}

void ElementFocusWidget::showElementToolTip(QHelpEvent *event)
{
    for (GElement *element : focusElements()) {
        QString text;
        if (!element->isElementHidden() && element->hasToolTip() && element->toolTipAt(event->pos(), &text)) {
            QToolTip::showText(event->globalPos(), text, this);
            return;
        }
    }
    QToolTip::hideText();
    // An ignored tooltip event is offered by Qt to the parent widget.
    event->ignore();
}

bool ElementFocusWidget::filterFieldKey(QObject *watched, QEvent *event)
{
    // The cast is unchecked, so callers may pass key events only.
    auto *key = static_cast<QKeyEvent *>(event);
    if (auto *line = dynamic_cast<LineEdit *>(watched)) {
        if (m_context && m_context->isKeyFunction(RequestKeyFunction, key)) {
            line->sendRequestEvent(RequestEventKind);
            return true;
        }
        // Unlike the request key, Return is not used up here: the field processes it and the event
        // still goes on to the focus manager.
        if (m_context && m_context->isKeyFunction(ReturnKeyFunction, key))
            line->proccessReturnPressed();
    }
    // Keys typed in a field of the row count as typed in the row.
    return m_focusManager && m_focusManager->eventFilter(this, event);
}

MainElementInterface *ElementFocusWidget::inputOf(QObject *watched)
{
    auto *input = dynamic_cast<MainElementInterface *>(watched);
    // Looks one level up, so a widget placed directly inside an input element is traced to it. The
    // watched object must not be null.
    if (!input && watched->isWidgetType())
        input = dynamic_cast<MainElementInterface *>(static_cast<QWidget *>(watched)->parentWidget());
    return input;
}

bceeventTyp ElementFocusWidget::mouseEvent(Qt::MouseButton button) const
{
    bceeventTyp record;
    record.evnr = qint32(m_windowNumber);
    record.evtext = ZWQeevent::MouseEvent;
    record.mbutton = mouseButtonByte(button);
    return record;
}

bool ElementFocusWidget::clickEvent(GElement *element, Qt::MouseButton button, bceeventTyp *record) const
{
    *record = mouseEvent(button);
    // The record is overwritten even when this returns false, so the result has to be checked
    // before sending.
    return element->eventSource(&record->evsub, &record->evtyp, &record->evfkt, &record->parlayevnr);
}

void ElementFocusWidget::send(const bceeventTyp &record)
{
    bcallTyp buffer;
    // Copied byte for byte, so the record must fit into buffer.bytes.
    std::memcpy(buffer.bytes, &record, sizeof record);
    emit sendEvent(buffer);
}
