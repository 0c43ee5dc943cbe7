#include "view/editors/textcommand.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

TextCommand::TextCommand(QPlainTextEdit *editor, int position, const QString &text, int kind,
                         QUndoCommand *parent)
    : QUndoCommand(parent)
    , m_editor(editor)
    , m_document(editor ? editor->document() : nullptr)
    , m_kind(kind)
    , m_position(position)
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
    cursor.setPosition(qBound(0, m_position, m_document->characterCount() - 1));
    cursor.insertText(text);
    if (m_editor && m_editor->document() == m_document)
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
    if (m_editor && m_editor->document() == m_document)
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
        insertAt(m_insertedText);
        break;
    default:
        break;
    }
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
    if (!newer || id() == -1 || newer->id() != id() || newer->m_document != m_document)
        return false;
    if (m_kind == Remove && newer->m_kind == Insert) {
        if (newer->m_position != m_position)
            return false;
        m_kind = Replace;
        m_insertedText = newer->m_insertedText;
        updateText();
        return true;
    }
    if ((m_kind == Insert || m_kind == Replace) && newer->m_kind == Insert) {
        if (m_position + m_insertedText.size() != newer->m_position)
            return false;
        m_insertedText += newer->m_insertedText;
        return true;
    }
    if (m_kind == Remove && newer->m_kind == Remove) {
        if (newer->m_position + newer->m_removedText.size() != m_position)
            return false;
        m_removedText.prepend(newer->m_removedText);
        m_position = newer->m_position;
        return true;
    }
    return false;
}
