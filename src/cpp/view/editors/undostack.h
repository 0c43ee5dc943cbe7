#pragma once

#include <QUndoStack>

/// The undo stack of one edited text, shared by every view of the text. Besides undo and redo
/// it decides whether the text counts as modified: against the index of the last loaded or
/// confirmed-saved state, and against the index remembered when a save began.
class UndoStack : public QUndoStack
{
    Q_OBJECT

public:
    UndoStack();
    ~UndoStack() override;

    /// Remembers the current index as the one being saved and returns it.
    int markSaveIndex();
    /// Opens the macro "fill Header"; the caller ends it. The header filled in on top of the
    /// index being saved does not count as a change made during the save.
    void beginHeaderMacro();
    /// A new text was loaded: no history, and the text counts as unmodified.
    void resetClean();
    /// The server confirmed the save: true when nothing changed since markSaveIndex, in which
    /// case the text counts as unmodified; otherwise it stays modified.
    bool finishSave();

    bool isModified() const { return m_modified; }
    int cleanIndex() const { return m_cleanIndex; }
    int saveMark() const { return m_saveMark; }

signals:
    void sendIsModified(bool modified);
    /// The stack was undone to its bottom while the unmodified state lies elsewhere.
    void startAutosaveTimer();

private slots:
    void processCanUndoChanged(bool canUndo);

private:
    bool m_modified = false;
    int m_cleanIndex = 0;
    int m_saveMark = -1;
    int m_headerOffset = 0;
};
