#pragma once

#include <Qt>

class QString;
class QWidget;

// What an input field asks of its input widget: set and read the value, move the focus, mark
// errors. The widgets know nothing of records or events; each declares the signals of the
// contract itself, every one carrying the field's element number (evsub):
//   gotFocus(int), lostFocus(int), focusNext(int), sendCompleterEvent(int, QKeyEvent*),
//   textChanged(int), sendUpdate(int), sendWillUpdate(int), requestEvent(int, int),
//   sendFunktion(int, int), deleted(int), dateChosen(QDate, int), errorChanged(int, bool, bool),
//   enterPressed(int), cursorChanged(QPoint), showIssue(InteractionModel).
class MainElementInterface
{
public:
    MainElementInterface() = default;
    MainElementInterface(const MainElementInterface &) = delete;
    MainElementInterface &operator=(const MainElementInterface &) = delete;
    virtual ~MainElementInterface();

    virtual QWidget *elementWidget() = 0;
    // Shows a value.
    virtual void setValueText(const QString &text) = 0;
    virtual void focusElement(Qt::FocusReason reason) = 0;
    virtual bool hasSelectedText() const = 0;
    // While set, mouse presses, moves and releases pass on to the parent widget.
    virtual void setIgnoreMouse(bool ignore) { m_ignoreMouse = ignore; }
    // Stores the error state and announces it (errorChanged).
    virtual void setError(bool value, bool setFocus) = 0;
    virtual int evsub() const { return m_evsub; }
    void setEvsub(int evsub) { m_evsub = evsub; }
    bool hasError() const { return m_error; }
    // True, and the stored value replaced by the current one, when the value differs from the
    // stored one.
    virtual bool takeValueChange() = 0;
    // The current value becomes the comparison value of takeValueChange.
    virtual void storeValue() = 0;

protected:
    int m_evsub = -1;
    bool m_error = false;
    // Line edit: shortcut keys are sent as function events; others: unused.
    bool m_sendsShortcuts = false;
    bool m_ignoreMouse = false;
};
