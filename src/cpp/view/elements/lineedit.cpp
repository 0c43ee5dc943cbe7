/*
 * Runs a single-line field around two pieces of state. m_storedText is the value the text is
 * compared with: takeValueChange reports a difference from it, and focusOutEvent shows it again
 * when only its outer blanks are missing. Formula mode, opened in keyPressEvent, raises the length
 * limit until endFormulaMode puts the old one back. The validator is built from the descriptor
 * given to setFieldFormat and is installed for single key presses.
 */
#include "view/elements/lineedit.h"

#include "model/keymodel.h"
#include "view/elements/zwvalidator.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

LineEdit::LineEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::cursorPositionChanged, this, &LineEdit::processCursorChanged);
    // textEdited reports typing but not setText, so values set by the program announce no change.
    connect(this, &QLineEdit::textEdited, this, &LineEdit::processTextEdited);
    setAutoFillBackground(false);
}

LineEdit::~LineEdit()
{
    // The validator must not outlive its installation.
    setValidator(nullptr);
}

void LineEdit::setValueText(const QString &value)
{
    // Silences cursorChanged as well as the text signals. The earlier blocking state is put back,
    // so a call made while signals are already blocked does not release them.
    const bool blocked = blockSignals(true);
    setText(value);
    blockSignals(blocked);
}

void LineEdit::focusElement(Qt::FocusReason reason)
{
    setFocus(reason);
    m_storedText = text();
}

void LineEdit::setError(bool value, bool setFocus)
{
    // A request for focus goes out even when the error state stays the same.
    if (value != m_error || setFocus) {
        m_error = value;
        emit errorChanged(m_evsub, value, setFocus);
    }
}

bool LineEdit::takeValueChange()
{
    // A change is reported once: with "12" stored and "15" shown, the first call returns true and
    // the next false.
    if (text() == m_storedText)
        return false;
    m_storedText = text();
    return true;
}

void LineEdit::setFieldFormat(qint32 count, qint32 length, qint32 format)
{
    m_count = count;
    m_length = length;
    m_format = format;
    const char letter = typeLetter();
    m_formulaAllowed = letter != 'W' && letter != 'X' && letter != 'Y';
    // It was built from the old descriptor; installFieldValidator makes a new one when a key next
    // needs it.
    m_validator.reset();
}

// The unique connection keeps repeated calls from sending enterPressed several times for one
// Return.
void LineEdit::setEnterSends(bool on)
{
    if (on)
        connect(this, &QLineEdit::returnPressed, this, &LineEdit::proccessReturnPressed,
                Qt::UniqueConnection);
    else
        disconnect(this, &QLineEdit::returnPressed, this, &LineEdit::proccessReturnPressed);
}

void LineEdit::endFormulaMode()
{
    // Without this check a second call would apply the cleared limit of 0 and empty the field.
    if (!m_formulaMode)
        return;
    m_formulaMode = false;
    // Cuts a longer text: with a saved limit of 8, "=100+200+5" becomes "=100+200".
    setMaxLength(m_savedMaxLength);
    m_savedMaxLength = 0;
}

void LineEdit::setMinimumSizeChecked(const QSize &size)
{
    if (size.width() >= 0 && size.height() >= 0)
        setMinimumSize(size);
}

void LineEdit::processCursorChanged(int oldPos, int newPos)
{
    Q_UNUSED(oldPos)
    Q_UNUSED(newPos)
    emit cursorChanged(mapToParent(cursorRect().topLeft()));
}

void LineEdit::processTextEdited(const QString &value)
{
    Q_UNUSED(value)
    emit textChanged(m_evsub);
}

void LineEdit::completed(const QString &value)
{
    Q_UNUSED(value)
    emit completed(m_evsub);
}

bool LineEdit::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && completer() && object == completer()->popup())
        emit sendCompleterEvent(m_evsub, static_cast<QKeyEvent *>(event));
    return QLineEdit::eventFilter(object, event);
}

void LineEdit::focusInEvent(QFocusEvent *event)
{
    // The keys coming back with the window (a message answered, another window left) find the
    // field as the person left it: the whole text selected, the next letter would replace what
    // they had typed.
    const bool returning = m_windowLeft && event->reason() == Qt::ActiveWindowFocusReason;
    m_windowLeft = false;
    // With the completer's popup open the person is still typing, so the text is neither trimmed
    // nor selected.
    if (!returning && (!completer() || !completer()->popup() || !completer()->popup()->isVisible())) {
        const QString trimmed = text().trimmed();
        if (trimmed.size() != text().size())
            setValueText(trimmed);
        selectAll();
    }
    QLineEdit::focusInEvent(event);
    if (m_formulaAllowed && !isReadOnly())
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    emit startEditing();
    emit gotFocus(m_evsub);
}

void LineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_windowLeft = event->reason() == Qt::ActiveWindowFocusReason;
    emit lostFocus(m_evsub);
    if (m_formulaAllowed && !isReadOnly())
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A value left unchanged shows again as the server sent it, blanks included, and starts
    // afresh: the cursor at its end and no typing to undo. Not while only the window is left: the
    // person comes back to the cursor where they left it.
    if (!m_windowLeft && m_storedText.trimmed() == text())
        setValueText(m_storedText);
}

void LineEdit::installFieldValidator()
{
    const char letter = typeLetter();
    // Without a type letter, or with W or X, keys go unchecked. Y does get a validator, although
    // it takes no formula.
    if (letter == 0 || letter == 'W' || letter == 'X')
        return;
    if (!m_validator)
        m_validator = std::make_unique<ZWValidator>(m_count, m_length, m_format);
    setValidator(m_validator.get());
}

void LineEdit::keyPressEvent(QKeyEvent *event)
{
    // Read before the base class handles the key, which changes text, cursor and selection, and
    // before formula mode raises the limit.
    const int maxLengthBefore = maxLength();
    const int cursor = cursorPosition();
    const bool printable = KeyModel::isPrintableKey(event);
    const bool equals = event->text() == QLatin1String("=");
    const bool selectionFromStart = hasSelectedText() && selectionStart() == 0;

    // With "12" fully selected the cursor is at 2: "7" is validated, while "=" goes to the formula
    // branch. At cursor 0 every key goes there.
    if (cursor != 0 && (!selectionFromStart || !equals)) {
        // Arithmetic needs operators the type itself refuses.
        if (!m_formulaMode)
            installFieldValidator();
    } else if (m_formulaAllowed && !m_formulaMode) {
        m_formulaMode = true;
        // setMaxLength drops the selection; it is restored so that the typed key still replaces
        // the selected text.
        const int start = hasSelectedText() ? selectionStart() : 0;
        const int length = hasSelectedText() ? selectedText().size() : 0;
        m_savedMaxLength = maxLength();
        setMaxLength(FormulaMaxLength);
        if (length > 0)
            setSelection(start, length);
    }
    QLineEdit::keyPressEvent(event);
    // In force for one typed key only: pasted or programmatically set text is not validated.
    setValidator(nullptr);

    // With a limit of 4, the fourth character typed at the end moves on; one inserted in the
    // middle does not.
    if (printable && cursorPosition() == text().size() && text().size() == maxLengthBefore
        && m_autoAdvance)
        emit focusNext(m_evsub);
    if (KeyModel::isTextInputKey(event))
        emit sendWillUpdate(m_evsub);
}

void LineEdit::mousePressEvent(QMouseEvent *event)
{
    // An ignored mouse event travels on to the parent widget.
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void LineEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    QLineEdit::mouseMoveEvent(event);
}

void LineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_ignoreMouse) {
        event->ignore();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
