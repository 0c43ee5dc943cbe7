/*
 * Links the input widgets of a form's fields with the server: widget signals arrive with an evsub,
 * are looked up in m_fields and leave as event records through sendFeldEvent. Beside that,
 * m_willUpdateState holds back further will-update notices until the server has echoed the fields
 * or a value was sent. A field has to go through addFeld before its signals count, and the slots
 * that send do nothing for an evsub no longer in the map.
 */
#include "view/feldmanager.h"

#include "model/keymodel.h"
#include "service/globalcontext.h"
#include "view/gfeld.h"
#include "view/lineedit.h"
#include "view/zwqeevent.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QWidget>

#include <cstring>

namespace {

constexpr quint8 FieldSourceType = 12;
constexpr int SearchNextInputField = FocusInterface::SearchForward
    | FocusInterface::SearchInputFieldsOnly;

} // namespace

FeldManager::FeldManager(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<bcallTyp>();
}

// First and last follow the order of adding, not the size of the numbers, because trackFieldEcho
// waits for the echoes in that order. The first one is set once and stays until clear().
void FeldManager::addFeld(GFeld *field)
{
    if (!field)
        return;
    const qint32 evsub = field->gpos()->evsub;
    if (m_firstEvsub == -1)
        m_firstEvsub = evsub;
    m_lastEvsub = evsub;
    // A field replaced under its number keeps its widget for a while; cut off here, its signals
    // cannot be taken for those of the new field, which answers to the same evsub.
    if (GFeld *old = m_fields.value(evsub); old && old != field && old->inputWidget())
        disconnect(old->inputWidget(), nullptr, this, nullptr);
    m_fields.insert(evsub, field);

    QWidget *widget = field->inputWidget();
    if (!widget)
        return;
    // Adding the same field twice would otherwise double its connections and send its events
    // twice.
    disconnect(widget, nullptr, this, nullptr);
    connect(widget, SIGNAL(showIssue(InteractionModel)), this, SIGNAL(log(InteractionModel)));
    connect(widget, SIGNAL(deleted(int)), this, SLOT(elementWasDeleted(int)));
    connect(widget, SIGNAL(gotFocus(int)), this, SLOT(elementGotFocus(int)));
    connect(widget, SIGNAL(lostFocus(int)), this, SLOT(elementLostFocus(int)));
    connect(widget, SIGNAL(sendWillUpdate(int)), this, SLOT(elementWillUpdate(int)));
    // A field that sends on update reports through elementSendUpdate, which drops unchanged
    // values; the others wait for Enter, which sends the value whether it changed or not.
    if (field->sendOnUpdate())
        connect(widget, SIGNAL(sendUpdate(int)), this, SLOT(elementSendUpdate(int)));
    else
        connect(widget, SIGNAL(enterPressed(int)), this, SLOT(elementForceSendUpdate(int)));
    connect(widget, SIGNAL(dateChosen(QDate, int)), this, SLOT(dateChosen(QDate, int)));
    if (field->lineEdit())
        connect(widget, SIGNAL(completed(int)), this, SLOT(elementForceSendUpdate(int)));
    if (field->kind() == GFeld::ReportingKind)
        connect(widget, SIGNAL(textChanged(int)), this, SLOT(elementTextChanged(int)));
    connect(widget, SIGNAL(requestEvent(int, int)), this, SLOT(elementRequestEvent(int, int)));
    connect(widget, SIGNAL(errorChanged(int, bool, bool)), this,
            SLOT(elementChangedError(int, bool, bool)));
    connect(widget, SIGNAL(sendFunktion(int, int)), this, SLOT(elementSendFunktion(int, int)));
    connect(widget, SIGNAL(focusNext(int)), this, SLOT(focusNextElement(int)));
    connect(widget, SIGNAL(sendCompleterEvent(int, QKeyEvent *)), this,
            SLOT(processCompleterEvent(int, QKeyEvent *)));
}

void FeldManager::removeFeld(qint32 evsub)
{
    GFeld *field = m_fields.take(evsub);
    if (field && field->inputWidget())
        disconnect(field->inputWidget(), nullptr, this, nullptr);
}

void FeldManager::clear()
{
    for (GFeld *field : qAsConst(m_fields))
        if (field->inputWidget())
            disconnect(field->inputWidget(), nullptr, this, nullptr);
    m_fields.clear();
    m_firstEvsub = -1;
    m_lastEvsub = -1;
    m_willUpdateState = Idle;
}

// Follows the server's echo after a will-update: the first field's echo, then the last one's, ends
// the wait. With fields 10, 11 and 12 the echo of 10 moves the state on, 11 changes nothing and 12
// returns it to Idle.
void FeldManager::trackFieldEcho(qint32 evsub)
{
    if (m_willUpdateState == WillUpdateSent && evsub == m_firstEvsub)
        m_willUpdateState = FirstFieldAnswered;
    else if (m_willUpdateState == FirstFieldAnswered && evsub == m_lastEvsub)
        m_willUpdateState = Idle;
}

void FeldManager::sendFeldEvent(GFeld *field, quint8 evfkt, qint32 argument)
{
    if (!field || field->isHideMode())
        return;
    // A will-update goes out unchecked, since the input is still being typed. A refused input is
    // marked to be sent again, and no record leaves.
    if (evfkt != WillUpdate && !field->checkInput(evfkt == ValueEntered)) {
        field->setSendAgain(true);
        return;
    }
    const bc_gpos *block = field->gpos();
    bceeventTyp event;
    event.evnr = block->parevnr;
    event.evsub = block->evsub;
    event.evtyp = FieldSourceType;
    event.evfkt = evfkt;
    event.evres = 0;
    event.evarg = argument;
    event.parlayevnr = block->parlayevnr;
    // A long text can take several records. The last one alone carries the caption and the
    // permission to log its text, which a password field denies; last() relies on the list holding
    // at least one record.
    const QList<bcallTyp> records = ZWQeevent::fieldEventRecords(
        event, field->inputText(), field->formatLetter() == 'W', field->demandsChunks());
    for (int i = 0; i < records.size() - 1; ++i)
        emit sendEvent(records.at(i));
    emit sendEvent(records.last(), !field->isPassword(), field->caption());
    if (evfkt == ValueEntered || evfkt == FunctionKey) {
        field->setSendAgain(false);
        if (MainElementInterface *iface = field->inputInterface())
            iface->storeValue();
    }
    // A value sent answers the wait: the server has what it asked for.
    if (evfkt == ValueEntered)
        m_willUpdateState = Idle;
}

// Drops the map entry alone; first and last evsub stay as they were.
void FeldManager::elementWasDeleted(int evsub)
{
    m_fields.remove(evsub);
}

void FeldManager::elementGotFocus(int evsub)
{
    if (GFeld *field = m_fields.value(evsub))
        field->setInputFocus(true);
}

void FeldManager::elementLostFocus(int evsub)
{
    if (GFeld *field = m_fields.value(evsub))
        field->setInputFocus(false);
}

void FeldManager::elementWillUpdate(int evsub)
{
    GFeld *field = m_fields.value(evsub);
    if (!field || !field->eventsAllowed() || m_willUpdateState != Idle)
        return;
    // Set before sending, so that further changes find the state no longer Idle and send no second
    // notice.
    m_willUpdateState = WillUpdateSent;
    sendFeldEvent(field, WillUpdate, 0);
}

void FeldManager::elementSendUpdate(int evsub)
{
    GFeld *field = m_fields.value(evsub);
    if (field && field->eventsAllowed() && field->valueChanged())
        sendFeldEvent(field, ValueEntered, 0);
}

void FeldManager::elementForceSendUpdate(int evsub)
{
    if (GFeld *field = m_fields.value(evsub))
        sendFeldEvent(field, ValueEntered, 0);
}

void FeldManager::elementTextChanged(int evsub)
{
    GFeld *field = m_fields.value(evsub);
    if (!field || !field->eventsAllowed())
        return;
    // With a visible width of 5, the fifth character makes the field full and its change goes
    // unreported unless ReportWhenFull is set. A width of 0 counts as not full.
    const int width = field->visibleWidth();
    const bool full = width > 0 && field->inputText().size() == width;
    if (!(field->value<quint8>(GFeld::Flags3Byte) & GFeld::ReportWhenFull) && full)
        return;
    if (field->lineEdit())
        field->lineEdit()->setCompleter(nullptr);
    sendFeldEvent(field, TextChanged, 0);
}

void FeldManager::elementRequestEvent(int evsub, int evfkt)
{
    GFeld *field = m_fields.value(evsub);
    if (!field || !field->eventsAllowed())
        return;
    // A picker request sends the typed value ahead, so the server knows it when the request record
    // arrives.
    if (evfkt == PickerRequest)
        sendFeldEvent(field, ValueEntered, 0);
    bcallTyp record;
    bceeventTyp event;
    event.evnr = field->gpos()->parevnr;
    event.evsub = field->gpos()->evsub;
    event.evtyp = FieldSourceType;
    event.evfkt = quint8(evfkt);
    std::memcpy(record.bytes, &event, sizeof event);
    emit sendEvent(record, !field->isPassword(), field->describe());
}

void FeldManager::dateChosen(QDate date, int evsub)
{
    GFeld *field = m_fields.value(evsub);
    if (!field || !field->eventsAllowed())
        return;
    // The text is set first because valueChanged() judges it: choosing the date already shown
    // sends nothing.
    field->setInputText(date.toString(GFeld::dateFormat(field->formatLetter())));
    if (field->valueChanged())
        sendFeldEvent(field, ValueEntered, 0);
}

void FeldManager::elementChangedError(int evsub, bool value, bool setFocus)
{
    // The field is null for an unknown evsub, so receivers have to check it.
    emit feldChangedError(m_fields.value(evsub), value, setFocus);
}

void FeldManager::elementSendFunktion(int evsub, int key)
{
    if (GFeld *field = m_fields.value(evsub))
        sendFeldEvent(field, FunctionKey, key);
}

void FeldManager::focusNextElement(int evsub)
{
    Q_UNUSED(evsub)
    emit focusNext(FocusInterface::SearchParameters(SearchNextInputField));
}

void FeldManager::processCompleterEvent(int evsub, QKeyEvent *event)
{
    GFeld *field = m_fields.value(evsub);
    GlobalContext *ctx = field ? field->context() : nullptr;
    if (!ctx || !event)
        return;
    // Codes 0, 5 and 6 and shortcut keys are not passed on; other codes leave as a number, without
    // the event object.
    const int code = ctx->keyCode(event);
    if (code == 0 || code == 5 || code == 6 || ctx->keyModel().isShortcutKey(event))
        return;
    emit sendCompleterEvent(code);
}
