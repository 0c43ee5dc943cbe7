/*
 * Lets a mouse focus also toggle an enabled box, and signals lost focus before QCheckBox handles
 * the event.
 */
#include "view/elements/checkbox.h"

CheckBox::CheckBox(QWidget *parent) : ToggleButtonElement(parent) {}

void CheckBox::focusElement(Qt::FocusReason reason)
{
    setFocus(reason);
    if (reason == Qt::MouseFocusReason && isEnabled())
        toggleForMouseFocus();
}

void CheckBox::focusOutEvent(QFocusEvent *event)
{
    emit lostFocus(m_evsub);
    QCheckBox::focusOutEvent(event);
}
