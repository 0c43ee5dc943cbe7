/*
 * Applies one text change to a document and takes it back, as a command of Qt's undo framework.
 * The stack runs redo() once when the command is pushed and again after an undo(); both work at
 * the stored position through insertAt and removeAt, which bound it to the document and move the
 * editor's cursor along. Removal goes by length alone, so the stored texts must match what stands
 * in the document at that moment. mergeWith lets an older command grow by the one that follows it.
 */
#include "view/editors/textcommand.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

TextCommand::TextCommand(QPlainTextEdit *editor, int position, const QString &removed, const QString &inserted,
                         bool keepCase, QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_kind(Replace)
    , m_keepCase(keepCase)
    , m_position(position)
    , m_insertedText(inserted)
    , m_removedText(removed)
    , m_editor(editor)
    , m_document(editor ? editor->document() : nullptr)
{
    updateText();
}

TextCommand::TextCommand(QPlainTextEdit *editor, int position, const QString &text, int kind,
                         QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_kind(kind)
    , m_position(position)
    , m_editor(editor)
    , m_document(editor ? editor->document() : nullptr)
{
    if (kind == Insert)
        m_insertedText = text;
    else
        m_removedText = text;
    updateText();
}

void TextCommand::updateText()
{
    switch (m_kind) {
    case Insert:
        setText(QStringLiteral("insert Text"));
        break;
    case Replace:
        setText(QStringLiteral("replace Text"));
        break;
    default:
        setText(QStringLiteral("remove Text"));
        break;
    }
}

void TextCommand::insertAt(const QString &text)
{
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    // characterCount() includes the closing paragraph separator, so the last place a cursor may
    // take is one less: for "abc" the count is 4 and the position at most 3.
    cursor.setPosition(qBound(0, m_position, m_document->characterCount() - 1));
    cursor.insertText(text);
    if (m_movesCursor && m_editor && m_editor->document() == m_document)
        m_editor->setTextCursor(cursor);
}

void TextCommand::removeAt(int count)
{
    if (!m_document)
        return;
    const int last = m_document->characterCount() - 1;
    QTextCursor cursor(m_document);
    cursor.setPosition(qBound(0, m_position, last));
    cursor.setPosition(qBound(0, m_position + count, last), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (m_movesCursor && m_editor && m_editor->document() == m_document)
        m_editor->setTextCursor(cursor);
}

void TextCommand::redo()
{
    switch (m_kind) {
    case Insert:
        insertAt(m_insertedText);
        break;
    case Remove:
        removeAt(m_removedText.size());
        break;
    case Replace:
        removeAt(m_removedText.size());
        // Once adapted the text stays so: typing merged on later keeps the case it was typed in.
        if (m_keepCase) {
            m_insertedText = adaptCase(m_removedText, m_insertedText);
            m_keepCase = false;
        }
        insertAt(m_insertedText);
        break;
    default:
        break;
    }
}

QString TextCommand::adaptCase(const QString &pattern, const QString &text)
{
    // Character by character: a string's case mapping may change its length ("ß" becomes
    // "SS"), and the caller selects the replacement by its length.
    QString result;
    result.reserve(text.size());
    // Beyond the pattern lastUpper keeps its last value: "Ab" applied to "xyz" gives "Xyz". An
    // empty pattern leaves it false, so the text comes out in lower case.
    bool lastUpper = false;
    for (int i = 0; i < text.size(); ++i) {
        if (i < pattern.size())
            lastUpper = pattern.at(i).isUpper();
        result += lastUpper ? text.at(i).toUpper() : text.at(i).toLower();
    }
    return result;
}

void TextCommand::undo()
{
    switch (m_kind) {
    case Insert:
        removeAt(m_insertedText.size());
        break;
    case Remove:
        insertAt(m_removedText);
        break;
    case Replace:
        removeAt(m_insertedText.size());
        insertAt(m_removedText);
        break;
    default:
        break;
    }
}

bool TextCommand::mergeWith(const QUndoCommand *other)
{
    const auto *newer = dynamic_cast<const TextCommand *>(other);
    // Filler lines never merge, edits made while comparing only with each other.
    if (!newer || id() <= 1 || newer->id() <= 1 || newer->id() != id() || newer->m_document != m_document)
        return false;
    // Typing over a removed selection: both changes at the same position become one Replace, which
    // a single undo takes back.
    if (m_kind == Remove && newer->m_kind == Insert) {
        if (newer->m_position != m_position || id() == 2)
            return false;
        m_kind = Replace;
        m_insertedText = newer->m_insertedText;
        updateText();
    } else if ((m_kind == Insert || m_kind == Replace) && newer->m_kind == Insert) {
        // Typing on: "ab" inserted at 5 takes in only an insertion at 7.
        if (m_position + m_insertedText.size() != newer->m_position)
            return false;
        m_insertedText += newer->m_insertedText;
    } else if (m_kind == Remove && newer->m_kind == Remove) {
        // Deleting backwards: with "c" removed at 7, a newer "b" removed at 6 ends at 7 and is put
        // in front, so the command becomes "bc" at 6. A second removal at 7 does not merge.
        if (newer->m_position + newer->m_removedText.size() != m_position)
            return false;
        m_removedText.prepend(newer->m_removedText);
        m_position = newer->m_position;
    } else {
        return false;
    }
    merged();
    return true;
}
