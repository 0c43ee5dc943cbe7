#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

class QTextDocument;

/// Every hit of a replace-all as one undoable change: the hits are replaced where they stand,
/// in one edit of the document, so that only the changed lines are laid out again; undo puts
/// each hit's own text back, in the letter case it had.
class ReplaceAllCommand : public QUndoCommand
{
public:
    /// positions: where the hits start in the text before the change, ascending; hits: their
    /// texts there.
    ReplaceAllCommand(QTextDocument *document, const QList<int> &positions, const QStringList &hits,
                      const QString &replacement, QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;
    int hitCount() const { return m_positions.size(); }

private:
    QTextDocument *m_document; // shared by every view; outlives the stack
    QList<int> m_positions;
    QStringList m_hits;
    QString m_replacement;
};
