/*
 * Holds the elements of a toolbar and turns clicks, key presses and menu choices on them into
 * event records that it sends. Elements come in through addElement, and the lookups, the hover
 * handling and the click handling walk the resulting pointer list in insertion order. The overflow
 * button is kept outside that list, so painting, hovering, clicking and activating it are handled
 * separately. Its menu is rebuilt from the buttons in overflow each time it opens, and a chosen
 * entry is matched back to its button by evsub. While m_blocked is set, mouse input, tooltips and
 * filtered field events are not acted on here.
 */
#include "view/lists/toolbarfocuswidget.h"

#include "records/bceeventtyp.h"
#include "service/globalcontext.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/lists/action.h"
#include "view/lists/menu.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/mainelementinterface.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cstring>

namespace {

constexpr quint8 OverflowSourceType = 1;

// Button record g/2 of the overflow button.
constexpr quint8 OverflowDisplay = 24;
constexpr quint8 OverflowSymbol = 4;
constexpr quint8 OverflowSymbolFlags = 3;
constexpr float OverflowRotation = 90.0f;
constexpr int OverflowToolTipText = 66;

// Only buttons the server shows are offered: one it hid stays out of reach.
bool offeredInOverflow(const GElement *element)
{
    // The type test must come first: it guards the cast to GKnopf at the end of the condition.
    return element->recordType() == ToolbarFocusWidget::ButtonType && ToolbarFocusWidget::inOverflow(element)
           && !static_cast<const GKnopf *>(element)->isInvisible();
}

} // namespace

ToolbarFocusWidget::ToolbarFocusWidget(uint windowNumber, GlobalContext *context, int appId, QWidget *parent)
    : ElementFocusWidget(windowNumber, context, parent)
{
    m_overflowMenu = new Menu(context, parent); // owned by the toolbar
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The overflow button has no server record, so one is put together here. Zero-filling gives
    // every byte not set below a defined value.
    char record[ButtonRecordSize] = {};
    const quint32 length = ButtonRecordSize;
    // The length goes in through memcpy because a char array need not be aligned for a quint32.
    std::memcpy(record, &length, sizeof length);
    record[4] = 'g';
    record[5] = 2;
    record[GKnopf::DisplayFlagsByte] = char(OverflowDisplay);
    record[GKnopf::SymbolNumberByte] = char(OverflowSymbol);
    record[GKnopf::SymbolFlagsByte] = char(OverflowSymbolFlags);
    std::memcpy(record + GKnopf::SymbolRotation, &OverflowRotation, sizeof OverflowRotation);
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
    // One connection is enough, since extendMenue clears and refills this same menu instead of
    // creating a new one.
    connect(m_overflowMenu, &QMenu::triggered, this, &ToolbarFocusWidget::processActionTriggered);
}

ToolbarFocusWidget::~ToolbarFocusWidget() = default;

GElement *ToolbarFocusWidget::addElement(std::unique_ptr<GElement> element)
{
    if (!element)
        return nullptr;
    // Taken before the move, which leaves the unique_ptr empty. The caller gets this pointer to
    // use, not to own.
    GElement *raw = element.get();
    m_owned.push_back(std::move(element));
    m_elements.append(raw);
    // With the filter installed, key presses and clicks on the field's input arrive in
    // eventFilter.
    if (raw->recordType() == InputFieldType)
        static_cast<GFeld *>(raw)->installEventFilters(this);
    return raw;
}

// Nothing is exchanged in the list: the existing element takes over the values of the newer one,
// so its position and pointers to it stay valid. A null argument returns false without setting an
// error text.
bool ToolbarFocusWidget::replaceElement(GElement *newer, QString *errorText)
{
    if (!newer)
        return false;
    for (GElement *element : qAsConst(m_elements)) {
        // evsub alone does not identify an element here: a button and an input field may both
        // carry 7, and only the one of the same type is updated.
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
    // The pointers go first, so the list holds no stale ones once the base class clears its part.
    m_elements.clear();
    ElementFocusWidget::clearElements();
}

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
        // The key counts as handled whatever the field reports in consumed.
        general->processKeyFunction(keyFunction, &consumed);
        return true;
    case GElement::ActivateKeyFunction: {
        // The overflow button opens its menu and sends no record of its own.
        if (general == m_overflowButton.get() && overflowShown()) {
            extendMenue();
            return true;
        }
        const bool answer = general->processKeyFunction(keyFunction, &consumed);
        // The return value and consumed are separate answers: only a consumed activation goes on
        // to clickEvent, which treats it like a left click and decides whether a record is sent.
        if (!consumed)
            return answer;
        bceeventTyp record;
        if (clickEvent(general, Qt::LeftButton, &record)) {
            if (general->recordType() == TextListType)
                repaintElement(general);
            send(record);
        }
        return answer;
    }
    default:
        return false;
    }
}

bool ToolbarFocusWidget::inOverflow(const GElement *element)
{
    // Buttons have their own flag for being in overflow, apart from isInvisible, which
    // offeredInOverflow checks as well. Other types are asked for their general hidden state.
    if (element->recordType() == ButtonType)
        return static_cast<const GKnopf *>(element)->isSetHidden();
    return element->isElementHidden();
}

void ToolbarFocusWidget::extendMenue()
{
    // Clearing also deletes the entries of the last opening, because the menu owns them.
    m_overflowMenu->clear();
    for (GElement *element : qAsConst(m_elements)) {
        if (!offeredInOverflow(element))
            continue;
        auto *button = static_cast<GKnopf *>(element);
        auto *entry = new Action(m_overflowMenu); // owned by the menu
        entry->setText(button->caption());
        entry->setToolTip(button->recordToolTip());
        entry->setEvsub(button->gpos()->evsub);
        entry->setEvnr(int(windowNumber()));
        m_overflowMenu->addActionSorted(entry, false);
    }
    // exec runs its own event loop until the menu closes, so processActionTriggered runs before
    // this call returns.
    m_overflowMenu->exec(QCursor::pos());
}

void ToolbarFocusWidget::processActionTriggered(QAction *action)
{
    auto *entry = qobject_cast<Action *>(action);
    if (!entry)
        return;
    for (GElement *element : qAsConst(m_elements)) {
        // The conditions are tested again because elements can change while the menu is open. The
        // loop does not stop at the first match, so each offered button with this evsub sends a
        // record.
        if (!offeredInOverflow(element) || element->gpos()->evsub != entry->evsub())
            continue;
        bceeventTyp record = mouseEvent(Qt::LeftButton);
        record.evsub = element->gpos()->evsub;
        record.evtyp = OverflowSourceType;
        record.evfkt = GElement::ClickKind;
        record.parlayevnr = element->gpos()->parlayevnr;
        send(record);
    }
}

void ToolbarFocusWidget::paintEvent(QPaintEvent *event)
{
    ElementFocusWidget::paintEvent(event);
    if (overflowShown()) {
        QPainter painter(this);
        m_overflowButton->paint(&painter, renderer(), false, 0, 0, QString());
    }
}

bool ToolbarFocusWidget::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    if (!m_blocked)
        showElementToolTip(static_cast<QHelpEvent *>(event));
    // Reported as handled even when blocked, so QWidget's own tooltip handling does not run.
    return true;
}

void ToolbarFocusWidget::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (m_blocked)
        return;
    // A copy, because the overflow button is appended for hovering only and must not end up in
    // m_elements.
    QList<GElement *> candidates = m_elements;
    if (overflowShown())
        candidates.append(m_overflowButton.get());
    moveHover(event->pos(), candidates);
}

void ToolbarFocusWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_blocked)
        return;
    const QPoint p = event->pos();
    // Iterates over a copy of the pointers, so a change to m_elements during focus changes or
    // sending does not disturb the loop.
    const QList<GElement *> elements = m_elements;
    for (GElement *element : elements) {
        if (element->isElementHidden())
            continue;
        GElement *hit = element;
        const int answer = element->hitTest(p.x(), p.y(), &hit);
        if (answer == 0)
            continue;
        // Answer 2 only moves the focus to the element; no record is built. Other non-zero answers
        // count as a click.
        if (answer == 2) {
            if (focusManager())
                focusManager()->setCurrentElement(element, 1, true);
            setCurrentElement(element);
            continue;
        }
        bceeventTyp record;
        // The record is built before the focus moves but sent after it, so a receiver finds the
        // clicked element already current.
        const bool sends = clickEvent(element, event->button(), &record);
        if (focusManager())
            focusManager()->setCurrentElement(element, 1, true);
        setCurrentElement(element);
        if (!sends)
            continue;
        record.winevnr = qint32(windowNumber());
        record.evsub2 = element->gpos()->evsub;
        record.parlayevnr2 = element->gpos()->parlayevnr;
        send(record);
    }
    // Tested after the elements because extendMenue blocks until the menu closes. Any mouse button
    // moves the focus, only the left one opens the menu.
    if (overflowShown() && m_overflowButton->pixelRect().contains(p)) {
        if (focusManager())
            focusManager()->setFocus();
        // The buttons that did not fit are reached through the overflow button's menu.
        if (event->button() == Qt::LeftButton)
            extendMenue();
    }
}

bool ToolbarFocusWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (m_blocked)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress)
        return filterFieldKey(watched, event);
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        MainElementInterface *input = inputOf(watched);
        if (!input)
            return QWidget::eventFilter(watched, event);
        for (GElement *element : qAsConst(m_elements)) {
            if (element->recordType() != InputFieldType || element->gpos()->evsub != input->evsub())
                continue;
            setCurrentElement(element);
            if (focusManager())
                focusManager()->setCurrentElement(element, 0, true);
            // Returning true keeps this release from reaching the input widget; a release that
            // matches no field is passed on.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
