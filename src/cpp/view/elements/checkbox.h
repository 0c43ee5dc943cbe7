#pragma once

#include "view/windows/mainelementinterface.h"

#include <QDate>
#include <QPoint>
#include <QCheckBox>

class InteractionModel;
class QKeyEvent;

// The check box of a field. Its value is textual on the interface: "j" or "1" checked,
// anything else unchecked.
class CheckBox : public QCheckBox, public MainElementInterface
{
    Q_OBJECT

public:
    explicit CheckBox(QWidget *parent = nullptr);

    // MainElementInterface
    QWidget *elementWidget() override { return this; }
    void setValueText(const QString &text) override;
    void focusElement(Qt::FocusReason reason) override;
    bool hasSelectedText() const override { return false; }
    void setError(bool value, bool setFocus) override;
    bool takeValueChange() override;
    void storeValue() override { m_storedChecked = isChecked(); }

    void setCheckedState(bool checked);
    static bool isCheckedText(const QString &text);

signals:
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
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_storedChecked = false;
    // A press on the box makes its field current on the release, which toggles the box (the
    // mouse reason): that release must toggle nothing more, neither here nor in the layout.
    bool m_pressedHere = false;
    bool m_toggledBeforeRelease = false;
};
