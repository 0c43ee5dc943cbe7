#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>

class QPlainTextEdit;
class QTextDocument;

/// One undoable change of an edited text: an insertion, a removal, or a replacement that a
/// removal followed by an insertion at the same place merges into. Typing on and deleting
/// backwards merge into one command.
class TextCommand : public QUndoCommand
{
public:
    enum Kind { Insert = 1, Remove = 2, Replace = 3 };

    /// An insertion (kind 1) or removal (kind 2) of text at position, made in editor.
    TextCommand(QPlainTextEdit *editor, int position, const QString &text, int kind,
                QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override { return m_mergeable ? 3 : -1; }
    bool mergeWith(const QUndoCommand *other) override;

    /// An unmergeable command neither takes the next one in nor goes into the one before.
    void setMergeable(bool mergeable) { m_mergeable = mergeable; }
    int kind() const { return m_kind; }
    int position() const { return m_position; }
    QString getText() const { return m_insertedText; }
    QString removedText() const { return m_removedText; }

private:
    void insertAt(const QString &text);
    void removeAt(int count);
    void updateText();

    // The editor that made the change gets the cursor while it lives; the change itself acts on
    // the document, which every view of the text shares and which outlives any one of them.
    QPointer<QPlainTextEdit> m_editor;
    QTextDocument *m_document;
    int m_kind;
    bool m_mergeable = true;
    int m_position;
    QString m_insertedText;
    QString m_removedText;
};
