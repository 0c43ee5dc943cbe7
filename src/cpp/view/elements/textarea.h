#pragma once

#include "view/windows/mainelementinterface.h"

#include <QDate>
#include <QPoint>
#include <QTextEdit>

class InteractionModel;
class QKeyEvent;

// The multi-line input widget of a field. Shows the server's text as plain text: markup is
// never rendered, so the value read back is the value that was set.
class TextArea : public QTextEdit, public MainElementInterface
{
    Q_OBJECT

public:
    explicit TextArea(QWidget *parent = nullptr);

    // MainElementInterface
    QWidget *elementWidget() override { return this; }
    void setValueText(const QString &text) override;
    void focusElement(Qt::FocusReason reason) override { setFocus(reason); }
    bool hasSelectedText() const override { return textCursor().hasSelection(); }
    void setError(bool value, bool setFocus) override;
    bool takeValueChange() override;
    void storeValue() override { m_storedText = toPlainText(); }

    void setInnerMargin(int margin) { setViewportMargins(margin, margin, margin, margin); }
    // The key rule of the layout's key filter, applied before the focus manager sees the key;
    // true when the key was consumed.
    static bool filterKey(QTextEdit *edit, QKeyEvent *event);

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

public slots:
    void processCursorChanged();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_storedText;
    // The keyboard left with the window, the area still the window's focus: it comes back with it.
    bool m_windowLeft = false;
};
