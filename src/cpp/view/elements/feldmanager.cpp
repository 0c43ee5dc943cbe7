/*
 * Connects the input widgets of registered fields to slots and turns their signals into event
 * records. A slot receives an element number, resolves it through reporting() to the field whose
 * widget sent the signal, and in most cases hands that field to sendFeldEvent(), which checks the
 * input and emits the records. The field lists, kept by number, are the shared state; the first
 * and last registered numbers drive the will-update state, which elementWillUpdate() starts and
 * trackFieldEcho() brings back to Idle. Fields are held as plain pointers, so a field has to be
 * removed here before it is destroyed.
 */
#include "view/elements/feldmanager.h"

#include "model/keymodel.h"
#include "service/globalcontext.h"
#include "view/elements/checkbox.h"
#include "view/elements/gfeld.h"
#include "view/elements/lineedit.h"
#include "view/elements/radiobutton.h"
#include "view/elements/textarea.h"
#include "view/windows/zwqeevent.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QWidget>

#include <cstring>
#include <type_traits>

namespace {

constexpr quint8 FieldSourceType = 12;
constexpr int SearchNextInputField = FocusInterface::SearchForward
    | FocusInterface::SearchInputFieldsOnly;

} // namespace

FeldManager::FeldManager(QObject *parent) : QObject(parent)
{
    // Queued signal connections can carry a bcallTyp argument only once the type is registered.
    qRegisterMetaType<bcallTyp>();
}

void FeldManager::addFeld(GFeld *field)
{
    if (!field)
        return;
    const qint32 evsub = field->gpos()->evsub;
    // -1 means that no field has been registered since construction or the last clear(). Removing
    // fields does not move these two numbers.
    if (m_firstEvsub == -1)
        m_firstEvsub = evsub;
    m_lastEvsub = evsub;
    QList<GFeld *> &fields = m_fields[evsub];
    // Adding a field again moves it to the end instead of listing it twice, so it becomes the one
    // that answers for its number.
    fields.removeOne(field);
    fields.append(field);

    QWidget *widget = field->inputWidget();
    if (!widget)
        return;
    // Drops the connections of an earlier registration; otherwise each signal of a field added
    // twice would run its slot twice and send two events.
    disconnect(widget, nullptr, this, nullptr);
    if (auto *edit = qobject_cast<LineEdit *>(widget))
        connectInput(field, edit);
    else if (auto *area = qobject_cast<TextArea *>(widget))
        connectInput(field, area);
    else if (auto *check = qobject_cast<CheckBox *>(widget))
        connectInput(field, check);
    else if (auto *radio = qobject_cast<RadioButton *>(widget))
        connectInput(field, radio);
}

// Connected by member pointers: a form connects every field anew, and looking signals up by
// name cost more than the rest of adding a field.
template<typename Input>
void FeldManager::connectInput(GFeld *field, Input *widget)
{
    connect(widget, &Input::showIssue, this, &FeldManager::log);
    connect(widget, &Input::deleted, this, &FeldManager::elementWasDeleted);
    connect(widget, &Input::gotFocus, this, &FeldManager::elementGotFocus);
    connect(widget, &Input::lostFocus, this, &FeldManager::elementLostFocus);
    connect(widget, &Input::sendWillUpdate, this, &FeldManager::elementWillUpdate);
    // A field either reports on update, where elementSendUpdate() still asks whether the value
    // changed, or on Enter, which sends even an unchanged value.
    if (field->sendOnUpdate())
        connect(widget, &Input::sendUpdate, this, &FeldManager::elementSendUpdate);
    else
        connect(widget, &Input::enterPressed, this, &FeldManager::elementForceSendUpdate);
    connect(widget, qOverload<QDate, int>(&Input::dateChosen), this, &FeldManager::dateChosen);
    // Discarded at compile time for the other widget types, which cannot be connected to a
    // LineEdit signal.
    if constexpr (std::is_same_v<Input, LineEdit>) {
        if (field->lineEdit())
            connect(widget, qOverload<int>(&LineEdit::completed), this, &FeldManager::elementForceSendUpdate);
    }
    if (field->kind() == GFeld::ReportingKind)
        connect(widget, &Input::textChanged, this, &FeldManager::elementTextChanged);
    connect(widget, &Input::requestEvent, this, &FeldManager::elementRequestEvent);
    connect(widget, &Input::errorChanged, this, &FeldManager::elementChangedError);
    connect(widget, &Input::sendFunktion, this, &FeldManager::elementSendFunktion);
    connect(widget, &Input::focusNext, this, &FeldManager::focusNextElement);
    connect(widget, &Input::sendCompleterEvent, this, &FeldManager::processCompleterEvent);
}

void FeldManager::removeFeld(qint32 evsub)
{
    // take() empties the entry first, so the loop works on a list the hash no longer holds.
    const QList<GFeld *> fields = m_fields.take(evsub);
    for (GFeld *field : fields) {
        if (field->inputWidget())
            disconnect(field->inputWidget(), nullptr, this, nullptr);
    }
}

void FeldManager::removeFeld(GFeld *field)
{
    if (!field || !field->gpos())
        return;
    const auto fields = m_fields.find(field->gpos()->evsub);
    // A field that is not registered leaves here with its widget's connections untouched.
    if (fields == m_fields.end() || !fields->removeOne(field))
        return;
    if (fields->isEmpty())
        m_fields.erase(fields);
    if (field->inputWidget())
        disconnect(field->inputWidget(), nullptr, this, nullptr);
}

GFeld *FeldManager::feld(qint32 evsub) const
{
    const auto fields = m_fields.constFind(evsub);
    return fields == m_fields.constEnd() || fields->isEmpty() ? nullptr : fields->last();
}

// Counts fields, not numbers: two fields sharing one number count as 2.
int FeldManager::fieldCount() const
{
    int count = 0;
    for (const QList<GFeld *> &fields : m_fields)
        count += fields.size();
    return count;
}

// Relies on sender(), which is set only while a slot runs for a signal. With fields A and B
// registered in that order under one number, a signal from A's widget gives A; a direct call, or
// any other sender, gives B.
GFeld *FeldManager::reporting(qint32 evsub) const
{
    const auto fields = m_fields.constFind(evsub);
    if (fields == m_fields.constEnd() || fields->isEmpty())
        return nullptr;
    // Of two fields of one number, what the earlier one's widget reports is still its own input.
    if (fields->size() > 1) {
        const QObject *widget = sender();
        for (GFeld *field : *fields) {
            if (widget && field->inputWidget() == widget)
                return field;
        }
    }
    return fields->last();
}

void FeldManager::clear()
{
    for (const QList<GFeld *> &fields : qAsConst(m_fields)) {
        for (GFeld *field : fields) {
            if (field->inputWidget())
                disconnect(field->inputWidget(), nullptr, this, nullptr);
        }
    }
    m_fields.clear();
    // Back to the start values, so the next field added becomes the first one again.
    m_firstEvsub = -1;
    m_lastEvsub = -1;
    m_willUpdateState = Idle;
}

// Advances the wait by at most one state per call. With first number 10 and last number 14, the
// echo of 10 leads to FirstFieldAnswered and a later echo of 14 to Idle; an echo of 14 before that
// of 10 changes nothing.
void FeldManager::trackFieldEcho(qint32 evsub)
{
    if (m_willUpdateState == WillUpdateSent && evsub == m_firstEvsub)
        m_willUpdateState = FirstFieldAnswered;
    else if (m_willUpdateState == FirstFieldAnswered && evsub == m_lastEvsub)
        m_willUpdateState = Idle;
}

// Common exit for field events that carry the input text. A hidden field sends nothing, and input
// that fails its check is marked for sending again instead of being emitted.
void FeldManager::sendFeldEvent(GFeld *field, quint8 evfkt, qint32 argument)
{
    if (!field || field->isHideMode())
        return;
    // A will-update notice goes out unchecked, as it announces a change and does not deliver a
    // value. checkInput() is told whether the value is final, which holds for ValueEntered alone.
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
    const QList<bcallTyp> records = ZWQeevent::fieldEventRecords(
        event, field->inputText(), field->formatLetter() == 'W', field->demandsChunks());
    // The records ahead of the last carry the pieces of a long text and go out without a log
    // label. The order matters, since the last record is the event itself. The list must not be
    // empty, because last() has no result then.
    for (int i = 0; i < records.size() - 1; ++i)
        emit sendEvent(records.at(i));
    // The second argument allows the text to be logged; it is false for a password field.
    emit sendEvent(records.last(), !field->isPassword(), field->caption());
    // After these two kinds the current input counts as delivered. TextChanged and WillUpdate
    // leave the send-again mark and the stored value alone.
    if (evfkt == ValueEntered || evfkt == FunctionKey) {
        field->setSendAgain(false);
        if (MainElementInterface *iface = field->inputInterface())
            iface->storeValue();
    }
}

void FeldManager::elementWasDeleted(int evsub)
{
    const auto fields = m_fields.find(evsub);
    if (fields == m_fields.end())
        return;
    // reporting() has to run while the field is still listed, because it searches the same list
    // for the sender's field.
    fields->removeOne(reporting(evsub));
    if (fields->isEmpty())
        m_fields.erase(fields);
}

void FeldManager::elementGotFocus(int evsub)
{
    if (GFeld *field = reporting(evsub))
        field->setInputFocus(true);
}

void FeldManager::elementLostFocus(int evsub)
{
    if (GFeld *field = reporting(evsub))
        field->setInputFocus(false);
}

void FeldManager::elementWillUpdate(int evsub)
{
    GFeld *field = reporting(evsub);
    if (!field || !field->eventsAllowed() || m_willUpdateState != Idle)
        return;
    // Set before the emit, so that an echo handled during the emit already finds the wait started.
    // Further changes send no notice until the state is Idle again.
    m_willUpdateState = WillUpdateSent;
    sendFeldEvent(field, WillUpdate, 0);
}

void FeldManager::elementSendUpdate(int evsub)
{
    GFeld *field = reporting(evsub);
    if (field && field->eventsAllowed() && field->valueChanged())
        sendFeldEvent(field, ValueEntered, 0);
}

// Unlike elementSendUpdate(), asks neither whether events are allowed nor whether the value
// changed.
void FeldManager::elementForceSendUpdate(int evsub)
{
    if (GFeld *field = reporting(evsub))
        sendFeldEvent(field, ValueEntered, 0);
}

void FeldManager::elementTextChanged(int evsub)
{
    GFeld *field = reporting(evsub);
    if (!field || !field->eventsAllowed())
        return;
    const int width = field->visibleWidth();
    const bool full = width > 0 && field->inputText().size() == width;
    // Without ReportWhenFull, a text that fills the field is not reported here. At a width of 5,
    // "1234" is sent and "12345" is not. A width of 0 or less never counts as full.
    if (!(field->value<quint8>(GFeld::Flags3Byte) & GFeld::ReportWhenFull) && full)
        return;
    if (field->lineEdit())
        field->lineEdit()->setCompleter(nullptr);
    sendFeldEvent(field, TextChanged, 0);
}

void FeldManager::elementRequestEvent(int evsub, int evfkt)
{
    GFeld *field = reporting(evsub);
    if (!field || !field->eventsAllowed())
        return;
    // The current value goes first, so the receiver has it before the request. The request follows
    // even when the value fails its check.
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
    GFeld *field = reporting(evsub);
    if (!field || !field->eventsAllowed())
        return;
    // The date is written in the format of the field's letter first, as valueChanged() and the
    // event both work on the input text.
    field->setInputText(date.toString(GFeld::dateFormat(field->formatLetter())));
    if (field->valueChanged())
        sendFeldEvent(field, ValueEntered, 0);
}

void FeldManager::elementChangedError(int evsub, bool value, bool setFocus)
{
    // The field is null when the number is unknown, so receivers have to expect that.
    emit feldChangedError(reporting(evsub), value, setFocus);
}

void FeldManager::elementSendFunktion(int evsub, int key)
{
    if (GFeld *field = reporting(evsub))
        sendFeldEvent(field, FunctionKey, key);
}

void FeldManager::focusNextElement(int evsub)
{
    Q_UNUSED(evsub)
    emit focusNext(FocusInterface::SearchParameters(SearchNextInputField));
}

void FeldManager::processCompleterEvent(int evsub, QKeyEvent *event)
{
    GFeld *field = reporting(evsub);
    GlobalContext *ctx = field ? field->context() : nullptr;
    if (!ctx || !event)
        return;
    const int code = ctx->keyCode(event);
    // Key codes 0, 5 and 6 and shortcut keys are not passed on to the completer.
    if (code == 0 || code == 5 || code == 6 || ctx->keyModel().isShortcutKey(event))
        return;
    emit sendCompleterEvent(code);
}
