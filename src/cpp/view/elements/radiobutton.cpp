#include "view/elements/radiobutton.h"

RadioButton::RadioButton(QWidget *parent) : ToggleButtonElement(parent) {}

void RadioButton::setCheckedState(bool checked)
{
    if (isChecked() == checked)
        return;
    // The buttons of a layout form one group, whose checked button a click cannot clear; the
    // value the server sets must still hold, also when it leaves the group without a choice.
    const bool exclusive = autoExclusive();
    if (!checked)
        setAutoExclusive(false);
    setChecked(checked);
    setAutoExclusive(exclusive);
}

// Unlike the check box, it toggles also when disabled.
void RadioButton::focusElement(Qt::FocusReason reason)
{
    setFocus(reason);
    if (reason == Qt::MouseFocusReason)
        toggleForMouseFocus();
}

void RadioButton::focusOutEvent(QFocusEvent *event)
{
    QRadioButton::focusOutEvent(event);
    emit lostFocus(m_evsub);
}
