/*
 * Swaps the hits for the replacement in redo and restores them in undo, each time inside one edit
 * block and from the end of the text backwards. The two lists run in parallel: m_hits[i] is the
 * text that stood at m_positions[i]. QUndoStack::push calls redo itself, so constructing the
 * command leaves the text unchanged.
 */
#include "view/editors/replaceallcommand.h"

#include <QTextCursor>
#include <QTextDocument>

ReplaceAllCommand::ReplaceAllCommand(QTextDocument *document, const QList<int> &positions, const QStringList &hits,
                                     const QString &replacement, QUndoCommand *parent)
    : QUndoCommand(QStringLiteral("replace Text"), parent)
    , m_document(document)
    , m_positions(positions)
    , m_hits(hits)
    , m_replacement(replacement)
{
}

void ReplaceAllCommand::redo()
{
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    // From the last hit back: the positions before it stay valid.
    for (int i = m_positions.size() - 1; i >= 0; --i) {
        cursor.setPosition(m_positions.at(i));
        cursor.setPosition(m_positions.at(i) + m_hits.at(i).size(), QTextCursor::KeepAnchor);
        cursor.insertText(m_replacement);
    }
    cursor.endEditBlock();
}

void ReplaceAllCommand::undo()
{
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    // Where each replacement stands now: its old place, moved by the hits replaced before it.
    int shift = 0;
    // For hits "ab" at 2 and 10 replaced by "xyz", the first stays at 2 and adds 1 to the shift,
    // so the second is found at 11.
    QList<int> now;
    now.reserve(m_positions.size());
    for (int i = 0; i < m_positions.size(); ++i) {
        now.append(m_positions.at(i) + shift);
        shift += m_replacement.size() - m_hits.at(i).size();
    }
    // Going backwards again keeps the places in now valid, although the restored texts may differ
    // in length from the replacement.
    for (int i = now.size() - 1; i >= 0; --i) {
        cursor.setPosition(now.at(i));
        cursor.setPosition(now.at(i) + m_replacement.size(), QTextCursor::KeepAnchor);
        cursor.insertText(m_hits.at(i));
    }
    cursor.endEditBlock();
}
