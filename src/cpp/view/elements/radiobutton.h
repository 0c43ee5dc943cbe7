/*
 * Declares a radio button on the shared toggle base that can also be unchecked by the program,
 * which an exclusive group otherwise prevents.
 */
#pragma once

#include "view/elements/togglebuttonelement.h"

#include <QDate>
#include <QPoint>
#include <QRadioButton>

class InteractionModel;
class QKeyEvent;

// The radio button of a field.
class RadioButton : public ToggleButtonElement<RadioButton, QRadioButton>
{
    Q_OBJECT

public:
    explicit RadioButton(QWidget *parent = nullptr);

    // Focus given by the mouse also toggles the button.
    void focusElement(Qt::FocusReason reason) override;
    void setCheckedState(bool checked);

signals:
    // Declared here because the base is a template, and Qt's meta-object compiler does not support
    // Q_OBJECT in class templates.
    void gotFocus(int evsub);
    void lostFocus(int evsub);
    void focusNext(int evsub);
    void sendCompleterEvent(int evsub, QKeyEvent *event);
    void textChanged(int evsub);
    void sendUpdate(int evsub);
    void sendWillUpdate(int evsub);
    void requestEvent(int evsub, int evfkt);
    void sendFunktion(int evsub, int code);
    void deleted(int evsub);
    void dateChosen(QDate date, int evsub);
    void errorChanged(int evsub, bool value, bool setFocus);
    void enterPressed(int evsub);
    void cursorChanged(QPoint pos);
    void showIssue(const InteractionModel &issue);

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
