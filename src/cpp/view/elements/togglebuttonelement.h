#pragma once

#include "view/windows/mainelementinterface.h"

class QFocusEvent;
class QMouseEvent;
class QString;
class QWidget;

// What the check box and the radio button of a field share: a textual value ("j" or "1"
// checked, anything else unchecked), the stored checked state, and a click that toggles once
// although the focus it gives the field toggles too. Element is the derived class, which
// declares the signals; Button is the toolkit's button it is.
template<class Element, class Button>
class ToggleButtonElement : public Button, public MainElementInterface
{
public:
    explicit ToggleButtonElement(QWidget *parent);

    // MainElementInterface
    QWidget *elementWidget() override { return this; }
    void setValueText(const QString &text) override;
    bool hasSelectedText() const override { return false; }
    void setError(bool value, bool setFocus) override;
    bool takeValueChange() override;
    void storeValue() override { m_storedChecked = this->isChecked(); }

    void setCheckedState(bool checked);
    static bool isCheckedText(const QString &text);

protected:
    // The toggle of a focus the mouse gave; the release of that click then toggles nothing.
    void toggleForMouseFocus();

    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_storedChecked = false;
    // A press on the button makes its field current on the release, which toggles the button
    // (the mouse reason): that release must toggle nothing more, neither here nor in the layout.
    bool m_pressedHere = false;
    bool m_toggledBeforeRelease = false;
};
