#include "view/elements/radiobutton.h"

#include "view/elements/checkbox.h"

#include <QMouseEvent>

RadioButton::RadioButton(QWidget *parent) : QRadioButton(parent) {}

bool RadioButton::isCheckedText(const QString &text)
{
    return CheckBox::isCheckedText(text);
}

void RadioButton::setValueText(const QString &text)
{
    setCheckedState(isCheckedText(text));
}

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

void RadioButton::focusElement(Qt::FocusReason reason)
{
    setFocus(reason);
    if (reason == Qt::MouseFocusReason) {
        toggle();
        m_toggledBeforeRelease = m_pressedHere;
    }
}

void RadioButton::setError(bool value, bool setFocus)
{
    if (value != m_error) {
        m_error = value;
        emit errorChanged(m_evsub, value, setFocus);
    }
}

bool RadioButton::takeValueChange()
{
    if (isChecked() == m_storedChecked)
        return false;
    m_storedChecked = isChecked();
    return true;
}

void RadioButton::focusInEvent(QFocusEvent *event)
{
    QRadioButton::focusInEvent(event);
    m_storedChecked = isChecked();
    emit gotFocus(m_evsub);
}

void RadioButton::focusOutEvent(QFocusEvent *event)
{
    QRadioButton::focusOutEvent(event);
    emit lostFocus(m_evsub);
}

void RadioButton::mousePressEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    m_pressedHere = true;
    m_toggledBeforeRelease = false;
    QRadioButton::mousePressEvent(event);
}

void RadioButton::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    QRadioButton::mouseMoveEvent(event);
}

void RadioButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    m_pressedHere = false;
    if (m_toggledBeforeRelease) {
        m_toggledBeforeRelease = false;
        setDown(false);
        event->accept();
        return;
    }
    QRadioButton::mouseReleaseEvent(event);
}
