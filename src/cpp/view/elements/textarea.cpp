/*
 * Edits a field's value as plain text and reports to its owner when the value, focus, caret or
 * error state changes. The text stored on gaining focus or by storeValue is the reference against
 * which takeValueChange detects an edit. Keys can pass through the static filterKey before they
 * reach the widget; what it declines is left to its caller.
 */
#include "view/elements/textarea.h"

#include "model/keymodel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>

TextArea::TextArea(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // Every move of the caret is passed on as a position through cursorChanged.
    connect(this, &QTextEdit::cursorPositionChanged, this, &TextArea::processCursorChanged);
    viewport()->setAutoFillBackground(false);
}

// Signals are blocked so that a value set by the program does not look like typing. The earlier
// blocking state is restored, not simply cleared, so a caller's own block survives. The stored
// text stays untouched.
void TextArea::setValueText(const QString &value)
{
    const bool blocked = blockSignals(true);
    setPlainText(value);
    blockSignals(blocked);
}

void TextArea::setError(bool value, bool setFocus)
{
    if (value != m_error) {
        m_error = value;
        emit errorChanged(m_evsub, value, setFocus);
    }
}

// Answers true once per change: with "ab" stored and "abc" shown, the first call stores "abc", and
// the next answers false.
bool TextArea::takeValueChange()
{
    const QString current = toPlainText();
    if (current == m_storedText)
        return false;
    m_storedText = current;
    return true;
}

void TextArea::processCursorChanged()
{
    emit cursorChanged(mapToParent(cursorRect().topLeft()));
}

bool TextArea::filterKey(QTextEdit *edit, QKeyEvent *event)
{
    if (!edit || !event || edit->isReadOnly())
        return false;
    QTextCursor cursor = edit->textCursor();
    // Shift must be the only modifier to extend the selection; with Ctrl and Shift together the
    // caret moves without selecting.
    const QTextCursor::MoveMode mode = event->modifiers() == Qt::ShiftModifier
        ? QTextCursor::KeepAnchor
        : QTextCursor::MoveAnchor;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        cursor.insertText(QStringLiteral("\n"));
        edit->setTextCursor(cursor);
        return true;
    case Qt::Key_Up:
        // Counts paragraphs, not wrapped lines: in "a\nb" the key moves the caret up from "b", but
        // from "a" it is left to the caller.
        if (cursor.blockNumber() < 1)
            return false;
        cursor.movePosition(QTextCursor::Up, mode);
        // textCursor() returns a copy, so the move takes effect only when it is set back.
        edit->setTextCursor(cursor);
        return true;
    case Qt::Key_Down:
        if (cursor.block() == edit->document()->lastBlock())
            return false;
        cursor.movePosition(QTextCursor::Down, mode);
        edit->setTextCursor(cursor);
        return true;
    default:
        return false;
    }
}

void TextArea::focusInEvent(QFocusEvent *event)
{
    // The keys coming back with the window find the text as the person left it: selected whole,
    // the next letter would replace it, and taken as the stored value, what they had typed before
    // the window went would no longer count as changed.
    const bool returning = m_windowLeft && event->reason() == Qt::ActiveWindowFocusReason;
    m_windowLeft = false;
    QTextEdit::focusInEvent(event);
    if (!returning) {
        m_storedText = toPlainText();
        selectAll();
    }
    emit gotFocus(m_evsub);
}

void TextArea::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    m_windowLeft = event->reason() == Qt::ActiveWindowFocusReason;
    if (!m_windowLeft) {
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    emit lostFocus(m_evsub);
}

void TextArea::keyPressEvent(QKeyEvent *event)
{
    // The toolkit goes first, so the text already contains the key when the owner hears of it.
    QTextEdit::keyPressEvent(event);
    if (KeyModel::isTextInputKey(event))
        emit sendWillUpdate(m_evsub);
}

void TextArea::mousePressEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        // An ignored event travels on to the parent widget, which can then handle the mouse
        // itself.
        event->ignore();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

void TextArea::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
}

void TextArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}
