#pragma once

#include "view/windows/mainelementinterface.h"

#include <QDate>
#include <QLineEdit>
#include <QPoint>

#include <memory>

class InteractionModel;
class QKeyEvent;
class ZWValidator;

// The single-line input widget of a field. Carries the field's value descriptor, refuses
// characters of the wrong type key by key, switches to a formula mode in which arithmetic may
// be typed after "=", and moves on when the field is full. Also a plain input widget elsewhere.
class LineEdit : public QLineEdit, public MainElementInterface
{
    Q_OBJECT

public:
    static constexpr int FormulaMaxLength = 1000;

    explicit LineEdit(QWidget *parent = nullptr);
    ~LineEdit() override;

    // MainElementInterface
    QWidget *elementWidget() override { return this; }
    void setValueText(const QString &text) override;
    void focusElement(Qt::FocusReason reason) override;
    bool hasSelectedText() const override { return QLineEdit::hasSelectedText(); }
    void setError(bool value, bool setFocus) override;
    bool takeValueChange() override;
    void storeValue() override { m_storedText = text(); }

    // The 12-byte value descriptor: count, length, format word (type letter in the low byte,
    // decimals in the next).
    void setFieldFormat(qint32 count, qint32 length, qint32 format);
    char typeLetter() const { return char(m_format & 0xff); }
    bool isFormulaAllowed() const { return m_formulaAllowed; }
    bool isFormulaMode() const { return m_formulaMode; }
    void setAutoAdvance(bool on) { m_autoAdvance = on; }
    void setEnterSends(bool on);
    void endFormulaMode();
    void setMinimumSizeChecked(const QSize &size);
    void setSendsShortcuts(bool on) { m_sendsShortcuts = on; }
    bool sendsShortcuts() const { return m_sendsShortcuts; }
    QString storedText() const { return m_storedText; }

    void sendFunktionEvent(int code) { emit sendFunktion(m_evsub, code); }
    void sendRequestEvent(int evfkt) { emit requestEvent(m_evsub, evfkt); }

    bool eventFilter(QObject *object, QEvent *event) override;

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
    void completed(int evsub);
    void startEditing();

public slots:
    void proccessReturnPressed() { emit enterPressed(m_evsub); }
    void reglerChangedValue() { emit sendUpdate(m_evsub); }
    void processCursorChanged(int oldPos, int newPos);
    void processTextEdited(const QString &text);
    void dateChosen(QDate date) { emit dateChosen(date, m_evsub); }
    void completed(const QString &text);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void installFieldValidator();

    QString m_storedText;
    qint32 m_count = 0;
    qint32 m_length = 0;
    qint32 m_format = 0;
    bool m_formulaAllowed = false;
    bool m_autoAdvance = true;
    bool m_formulaMode = false;
    // The keyboard left with the window, the field still the window's focus: it comes back with it.
    bool m_windowLeft = false;
    int m_savedMaxLength = 0;
    std::unique_ptr<ZWValidator> m_validator;
};
