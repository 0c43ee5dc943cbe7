#include "view/elements/checkbox.h"

#include <QMouseEvent>

CheckBox::CheckBox(QWidget *parent) : QCheckBox(parent) {}

bool CheckBox::isCheckedText(const QString &text)
{
    return text == QLatin1String("j") || text == QLatin1String("1");
}

void CheckBox::setValueText(const QString &text)
{
    setCheckedState(isCheckedText(text));
}

void CheckBox::setCheckedState(bool checked)
{
    if (isChecked() != checked)
        setChecked(checked);
}

void CheckBox::focusElement(Qt::FocusReason reason)
{
    setFocus(reason);
    if (reason == Qt::MouseFocusReason && isEnabled()) {
        toggle();
        m_toggledBeforeRelease = m_pressedHere;
    }
}

void CheckBox::setError(bool value, bool setFocus)
{
    if (value != m_error) {
        m_error = value;
        emit errorChanged(m_evsub, value, setFocus);
    }
}

bool CheckBox::takeValueChange()
{
    if (isChecked() == m_storedChecked)
        return false;
    m_storedChecked = isChecked();
    return true;
}

void CheckBox::focusInEvent(QFocusEvent *event)
{
    QCheckBox::focusInEvent(event);
    m_storedChecked = isChecked();
    emit gotFocus(m_evsub);
}

void CheckBox::focusOutEvent(QFocusEvent *event)
{
    emit lostFocus(m_evsub);
    QCheckBox::focusOutEvent(event);
}

void CheckBox::mousePressEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    m_pressedHere = true;
    m_toggledBeforeRelease = false;
    QCheckBox::mousePressEvent(event);
}

void CheckBox::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    QCheckBox::mouseMoveEvent(event);
}

void CheckBox::mouseReleaseEvent(QMouseEvent *event)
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
    QCheckBox::mouseReleaseEvent(event);
}
