#pragma once

#include "view/editors/textcommand.h"

/// A change made while the editor window compares texts: a filler line that the comparison
/// inserts (id 1, never merged) or an edit of the person (id 2, merged only with such edits).
/// It knows the lines it spans, so that the comparison can take it out again.
class DiffCommand : public TextCommand
{
public:
    enum CommandId { Filler = 1, Edit = 2 };

    /// A filler line: a line break inserted at position.
    DiffCommand(QPlainTextEdit *editor, int position, QUndoCommand *parent = nullptr);
    DiffCommand(QPlainTextEdit *editor, int position, const QString &removed, const QString &inserted,
                bool keepCase, QUndoCommand *parent = nullptr);
    DiffCommand(QPlainTextEdit *editor, int position, const QString &text, int kind,
                QUndoCommand *parent = nullptr);

    int id() const override { return isMergeable() ? m_commandId : -1; }
    int commandId() const { return m_commandId; }
    int firstBlock() const { return m_firstBlock; }
    int lastBlock() const { return m_lastBlock; }
    void updateBlocks();

protected:
    void merged() override { updateBlocks(); }

private:
    int m_commandId;
    int m_firstBlock = 0;
    int m_lastBlock = 0;
};
