#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/focusinterface.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>

class GFeld;
class QKeyEvent;

// Turns what the input widgets of a form's fields report into event records (e/2, with e/8
// chunks ahead of a long text): finds the field by its element number, checks the input and
// emits the records to its owner. Runs the will-update protocol by which the server learns
// that the user starts changing a value. Does not own the fields. Of several fields of one
// element number, the one registered last answers for the number; what a field's own input
// widget reports stays that field's.
class FeldManager : public QObject
{
    Q_OBJECT

public:
    // Will-update states.
    enum WillUpdateState { WillUpdateSent = 0, FirstFieldAnswered = 1, Idle = 2 };
    // Event kinds of field events.
    enum FieldEventKind : quint8 {
        PickerRequest = 1,
        ValueEntered = 2,
        TextChanged = 3,
        FunctionKey = 5,
        WillUpdate = 6,
    };

    explicit FeldManager(QObject *parent = nullptr);

    void addFeld(GFeld *field);
    // Forgets the fields of the number (their layout removes them); the will-update wait is
    // not affected.
    void removeFeld(qint32 evsub);
    // Forgets the one field; a field of its number registered before it answers again.
    void removeFeld(GFeld *field);
    // Forgets every field, as when the form is cleared; the will-update state becomes idle.
    void clear();
    GFeld *feld(qint32 evsub) const;
    int fieldCount() const;
    int willUpdateState() const { return m_willUpdateState; }
    // After each field text record (g/12) the form applied.
    void trackFieldEcho(qint32 evsub);
    void sendFeldEvent(GFeld *field, quint8 evfkt, qint32 argument);

signals:
    void sendEvent(const bcallTyp &record);
    void sendEvent(const bcallTyp &record, bool logText, const QString &label);
    void feldChangedError(GFeld *field, bool value, bool setFocus);
    void focusNext(FocusInterface::SearchParameters parameters);
    void sendCompleterEvent(int keyFunction);
    void log(const InteractionModel &issue);

public slots:
    void elementWasDeleted(int evsub);
    void elementGotFocus(int evsub);
    void elementLostFocus(int evsub);
    void elementSendUpdate(int evsub);
    void elementWillUpdate(int evsub);
    void elementForceSendUpdate(int evsub);
    void elementTextChanged(int evsub);
    void elementRequestEvent(int evsub, int evfkt);
    void dateChosen(QDate date, int evsub);
    void elementChangedError(int evsub, bool value, bool setFocus);
    void elementSendFunktion(int evsub, int key);
    void focusNextElement(int evsub);
    void processCompleterEvent(int evsub, QKeyEvent *event);

private:
    template<typename Input>
    void connectInput(GFeld *field, Input *widget);
    // The field whose input widget sent the signal being handled, else the one answering for
    // the number.
    GFeld *reporting(qint32 evsub) const;

    // The fields of each number in the order they were registered.
    QHash<qint32, QList<GFeld *>> m_fields;
    qint32 m_firstEvsub = -1;
    qint32 m_lastEvsub = -1;
    int m_willUpdateState = Idle;
};
