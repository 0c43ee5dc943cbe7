#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>

class QPlainTextEdit;
class QTextDocument;

/// One undoable change of an edited text: an insertion, a removal, or a replacement (made as
/// one, or merged from a removal followed by an insertion at the same place). Typing on and
/// deleting backwards merge into one command.
class TextCommand : public QUndoCommand
{
public:
    enum Kind { Insert = 1, Remove = 2, Replace = 3 };

    /// A replacement of removed by inserted at position; with keepCase the inserted text takes
    /// the letter case of the removed one.
    TextCommand(QPlainTextEdit *editor, int position, const QString &removed, const QString &inserted,
                bool keepCase, QUndoCommand *parent = nullptr);
    /// An insertion (kind 1) or removal (kind 2) of text at position, made in editor.
    TextCommand(QPlainTextEdit *editor, int position, const QString &text, int kind,
                QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;
    int id() const override { return m_mergeable ? 3 : -1; }
    bool mergeWith(const QUndoCommand *other) override;

    /// text rewritten character by character in the letter case of pattern at the same place;
    /// beyond the pattern in the case of its last character.
    static QString adaptCase(const QString &pattern, const QString &text);

    /// An unmergeable command neither takes the next one in nor goes into the one before.
    void setMergeable(bool mergeable) { m_mergeable = mergeable; }
    bool isMergeable() const { return m_mergeable; }
    int kind() const { return m_kind; }
    bool keepCase() const { return m_keepCase; }
    int position() const { return m_position; }
    QString getText() const { return m_insertedText; }
    QString removedText() const { return m_removedText; }

protected:
    /// Runs after another command was merged into this one.
    virtual void merged() {}
    /// The document this command changes.
    QTextDocument *targetDocument() const { return m_document; }

    int m_kind;
    bool m_keepCase = false;
    // Whether the editor's cursor goes to the change.
    bool m_movesCursor = true;
    int m_position;
    QString m_insertedText;
    QString m_removedText;

private:
    void insertAt(const QString &text);
    void removeAt(int count);
    void updateText();

    // The editor that made the change gets the cursor while it lives; the change itself acts on
    // the document, which every view of the text shares and which outlives any one of them.
    QPointer<QPlainTextEdit> m_editor;
    QTextDocument *m_document;
    bool m_mergeable = true;
};
