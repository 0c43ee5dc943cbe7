/*
 * Declares a check box built on a template that takes both this class and QCheckBox, so that the
 * shared element code can work on the concrete type.
 */
#pragma once

#include "view/elements/togglebuttonelement.h"

#include <QDate>
#include <QPoint>
#include <QCheckBox>

class InteractionModel;
class QKeyEvent;

// The check box of a field.
class CheckBox : public ToggleButtonElement<CheckBox, QCheckBox>
{
    Q_OBJECT

public:
    explicit CheckBox(QWidget *parent = nullptr);

    void focusElement(Qt::FocusReason reason) override;

signals:
    // The signals stand in this class because moc does not support Q_OBJECT in class templates, so
    // the template base cannot declare them itself.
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
