/*
 * Builds undo commands for edits made during a comparison and works out which lines each one
 * spans, again after every merge.
 */
#include "view/editors/diffcommand.h"

#include <QTextBlock>
#include <QTextDocument>

DiffCommand::DiffCommand(QPlainTextEdit *editor, int position, QUndoCommand *parent)
    : TextCommand(editor, position, QStringLiteral("\n"), Insert, parent), m_commandId(Filler)
{
    // The comparison puts its lines in around the person's cursor, which stays where it is.
    m_movesCursor = false;
    updateBlocks();
}

DiffCommand::DiffCommand(QPlainTextEdit *editor, int position, const QString &removed, const QString &inserted,
                         bool keepCase, QUndoCommand *parent)
    : TextCommand(editor, position, removed, inserted, keepCase, parent), m_commandId(Edit)
{
    updateBlocks();
}

DiffCommand::DiffCommand(QPlainTextEdit *editor, int position, const QString &text, int kind,
                         QUndoCommand *parent)
    : TextCommand(editor, position, text, kind, parent), m_commandId(Edit)
{
    updateBlocks();
}

void DiffCommand::updateBlocks()
{
    const QTextDocument *document = targetDocument();
    if (!document)
        return;
    // A removal is measured by the text it takes out, every other kind by the text it puts in.
    const int length = m_kind == Remove ? m_removedText.size() : m_insertedText.size();
    // Qt counts the final paragraph separator as a character, so the last valid position is one
    // less than the count: an empty document counts 1 and gives 0.
    const int last = qMax(0, document->characterCount() - 1);
    m_firstBlock = document->findBlock(qBound(0, m_position, last)).blockNumber();
    // A position past the end counts as the last line.
    const QTextBlock end = document->findBlock(qBound(0, m_position + length, last));
    m_lastBlock = end.isValid() ? end.blockNumber() : document->blockCount() - 1;
}
