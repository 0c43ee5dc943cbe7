/*
 * Keeps a check box's or radio button's state in step with a field's textual value and ensures
 * that one click toggles once. The press, the focus toggle and the release share two flags: a
 * toggle made between press and release makes the release do nothing more. Changes are measured
 * against the state stored on gaining focus or by storeValue.
 */
#include "view/elements/togglebuttonelement.h"

#include "view/elements/checkbox.h"
#include "view/elements/radiobutton.h"

#include <QMouseEvent>

template<class Element, class Button>
ToggleButtonElement<Element, Button>::ToggleButtonElement(QWidget *parent) : Button(parent)
{
}

template<class Element, class Button>
bool ToggleButtonElement<Element, Button>::isCheckedText(const QString &text)
{
    // The comparison is exact, so "J" and an empty text both mean unchecked.
    return text == QLatin1String("j") || text == QLatin1String("1");
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::setValueText(const QString &text)
{
    // Goes through the derived class, so a setCheckedState of its own would be used although the
    // method is not virtual.
    static_cast<Element *>(this)->setCheckedState(isCheckedText(text));
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::setCheckedState(bool checked)
{
    if (this->isChecked() != checked)
        this->setChecked(checked);
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::toggleForMouseFocus()
{
    this->toggle();
    // An unchecked box pressed here becomes checked now, and the flag keeps the release from
    // unchecking it. Without a pending press the flag stays false.
    m_toggledBeforeRelease = m_pressedHere;
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::setError(bool value, bool setFocus)
{
    if (value != m_error) {
        m_error = value;
        // The signal belongs to the derived class because Qt's meta-object compiler does not
        // support templates.
        emit static_cast<Element *>(this)->errorChanged(m_evsub, value, setFocus);
    }
}

template<class Element, class Button>
bool ToggleButtonElement<Element, Button>::takeValueChange()
{
    if (this->isChecked() == m_storedChecked)
        return false;
    m_storedChecked = this->isChecked();
    return true;
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::focusInEvent(QFocusEvent *event)
{
    Button::focusInEvent(event);
    m_storedChecked = this->isChecked();
    emit static_cast<Element *>(this)->gotFocus(m_evsub);
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::mousePressEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    m_pressedHere = true;
    m_toggledBeforeRelease = false;
    Button::mousePressEvent(event);
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    Button::mouseMoveEvent(event);
}

template<class Element, class Button>
void ToggleButtonElement<Element, Button>::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    m_pressedHere = false;
    if (m_toggledBeforeRelease) {
        m_toggledBeforeRelease = false;
        // The toolkit's release handler is skipped, so the button must be raised here or it would
        // stay drawn as pressed.
        this->setDown(false);
        event->accept();
        return;
    }
    Button::mouseReleaseEvent(event);
}

// The method bodies are visible only here, so each further pairing needs its own line or it will
// not link.
template class ToggleButtonElement<CheckBox, QCheckBox>;
template class ToggleButtonElement<RadioButton, QRadioButton>;
