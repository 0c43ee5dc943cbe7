/*
 * Translates Qt input over a map of drawn elements into focus moves and outgoing event records.
 * Mouse releases are hit-tested in ascending key order; a hit element can become current through
 * the focus manager, and clickEvent decides whether a record goes out. Key functions for an
 * element come in through processKeyFunction, while key presses seen by the event filter go to
 * filterFieldKey. One suspension flag, copied to the elements, switches off hover, click, tooltip
 * and filter handling.
 */
#include "view/windows/headerfocuswidget.h"

#include "records/bceeventtyp.h"
#include "service/globalcontext.h"
#include "view/elements/gelement.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/mainelementinterface.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>

namespace {

constexpr quint8 InputFieldSource = 13;

} // namespace

HeaderFocusWidget::HeaderFocusWidget(uint windowNumber, GlobalContext *context, QWidget *parent)
    : ElementFocusWidget(windowNumber, context, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    // Only a click on an element takes the keyboard into the header; a click on the title
    // space leaves it in the form.
    setFocusPolicy(Qt::NoFocus);
}

HeaderFocusWidget::~HeaderFocusWidget() = default;

bool HeaderFocusWidget::addElement(int key, GElement *element)
{
    if (!element)
        return false;
    m_elements.insert(key, element);
    // An element added during a suspension starts suspended, so adding and suspending may come in
    // either order.
    element->setFocusSuspended(m_focusSuspended);
    return false;
}

int HeaderFocusWidget::removeElement(int key)
{
    GElement *element = m_elements.value(key);
    const int removed = m_elements.remove(key);
    // One element may stand under several keys. With the same element under 3 and 5, removing 3
    // keeps it known; removing 5 finds no entry left and forgets it.
    if (element && !m_elements.values().contains(element))
        forgetElement(element);
    return removed;
}

void HeaderFocusWidget::setFocusSuspended(bool suspended)
{
    m_focusSuspended = suspended;
    for (GElement *element : qAsConst(m_elements))
        element->setFocusSuspended(suspended);
}

void HeaderFocusWidget::clearElements()
{
    m_elements.clear();
    ElementFocusWidget::clearElements();
}

void HeaderFocusWidget::makeCurrent(GElement *hit, GElement *tried, int reason, bool setWidgetFocus)
{
    if (!focusManager())
        return;
    // The manager gets the element the hit test reported, this widget the map's own entry; the two
    // can differ. Without a manager neither changes.
    focusManager()->setCurrentElement(hit, reason, setWidgetFocus);
    setCurrentElement(tried);
}

bool HeaderFocusWidget::processKeyFunction(int keyFunction, FrameFocusInterface *element)
{
    auto *general = dynamic_cast<GElement *>(element);
    if (!general)
        return false;
    bool sendClick = false;
    switch (keyFunction) {
    case GElement::ActivateKeyFunction: {
        if (!general->processKeyFunction(keyFunction, &sendClick))
            return false;
        if (!sendClick)
            return true;
        bceeventTyp record;
        // The key counts as handled even when no click record results, so true is returned here as
        // well.
        if (!clickEvent(general, Qt::LeftButton, &record))
            return true;
        if (record.evtyp == InputFieldSource)
            repaintElement(general);
        record.evfkt = ClickKind;
        send(record);
        return true;
    }
    case FrameFocusManager::KeyFieldSpecial:
        if (general->recordType() != InputFieldType)
            return false;
        // The element's answer and its click request are ignored: for an input field this key is
        // always consumed and sends nothing.
        general->processKeyFunction(keyFunction, &sendClick);
        return true;
    default:
        return false;
    }
}

bool HeaderFocusWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || m_focusSuspended)
        return QWidget::event(event);
    showElementToolTip(static_cast<QHelpEvent *>(event));
    return true;
}

void HeaderFocusWidget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_focusSuspended)
        moveHover(event->pos(), focusElements());
}

void HeaderFocusWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_focusSuspended)
        return;
    const QPoint p = event->pos();
    // Iterates over a copy, so the loop stays valid if a focus change alters the map.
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
        // Takes the focus but lets the search go on: with an active text under key 1 and an active
        // button under key 2 both answering 1, the text becomes current first, then the button,
        // whose click may be sent.
        if (answer == 2 || (active && tried->recordType() == TextType)) {
            makeCurrent(hit, tried, 1, true);
            continue;
        }
        if (active) {
            bceeventTyp record;
            const bool sends = clickEvent(tried, event->button(), &record);
            // The focus moves before the record is sent, so receivers find the clicked element
            // already current.
            makeCurrent(sends ? tried : hit, tried, 1, true);
            if (!sends)
                return;
            record.winevnr = qint32(windowNumber());
            record.evsub2 = record.evsub;
            record.parlayevnr2 = record.parlayevnr;
            // Screen coordinates, unlike the widget-relative point used for the hit test.
            record.x1 = double(event->globalPos().x());
            record.y1 = double(event->globalPos().y());
            record.evfkt = ClickKind;
            send(record);
            return;
        }
        // An inactive element sends no click. It takes the focus only if the configuration makes
        // all elements focusable; otherwise the current element just commits its input.
        if (focusManager()) {
            if (context() && context()->krsCon().allElementsFocusable())
                focusManager()->setCurrentElement(hit, 1, true);
            else
                focusManager()->currentElementAction();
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
        // Answer 1 on a text counts as empty space, so the search continues and the base class may
        // get the double click.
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
    if (event->type() == QEvent::KeyPress)
        return filterFieldKey(watched, event);
    if (event->type() == QEvent::MouseButtonPress && focusManager()
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        MainElementInterface *input = inputOf(watched);
        if (!input)
            return QWidget::eventFilter(watched, event);
        for (GElement *element : qAsConst(m_elements)) {
            // Matches by evsub alone; the first entry in key order wins.
            if (element->gpos()->evsub != input->evsub())
                continue;
            setCurrentElement(element);
            focusManager()->setCurrentElement(element, Qt::MouseFocusReason, !input->hasSelectedText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
