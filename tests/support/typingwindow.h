#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// A window with a text field and a button under it, for what the client shows beside a person
// who types: shown, active, and the keyboard in the field or on the button.
class TypingWindow : public QWidget
{
public:
    TypingWindow();

    QLineEdit *field() const { return m_field; }
    QPushButton *button() const { return m_button; }

    // Shows the window, waits until it is active and puts the keyboard in the field (typing) or
    // on the button; false when the window system would not.
    bool showWithKeys(bool typing);
    // Waits until the keyboard is back in the field, its window active, the cursor at cursor and
    // selection selected (empty: nothing); false with what came instead.
    bool keysBackAt(int cursor, const QString &selection, QString *instead) const;

private:
    QLineEdit *m_field;
    QPushButton *m_button;
};
