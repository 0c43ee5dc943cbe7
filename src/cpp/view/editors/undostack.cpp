/*
 * Tracks whether the text differs from its loaded or saved state by comparing stack indexes. A
 * save runs through markSaveIndex, optionally beginHeaderMacro, then finishSave, while the
 * canUndoChanged slot updates the flag in between.
 */
#include "view/editors/undostack.h"

UndoStack::UndoStack()
{
    connect(this, &QUndoStack::canUndoChanged, this, &UndoStack::processCanUndoChanged);
}

UndoStack::~UndoStack()
{
    // The base class empties the stack as it goes and would report to this part, already gone.
    blockSignals(true);
}

int UndoStack::markSaveIndex()
{
    m_saveMark = index();
    return m_saveMark;
}

void UndoStack::beginHeaderMacro()
{
    beginMacro(QStringLiteral("fill Header"));
    m_headerOffset = 1;
}

void UndoStack::resetClean()
{
    clear();
    m_cleanIndex = index();
    // Read after clear(), whose canUndoChanged can run the slot and set the flag; read earlier,
    // the closing false signal could be missed.
    const bool wasModified = m_modified;
    m_modified = false;
    if (wasModified)
        emit sendIsModified(false);
}

bool UndoStack::finishSave()
{
    // A confirmation without a save in progress changes nothing.
    if (m_saveMark < 0)
        return !m_modified;
    // With mark 3 and a header macro, index 4 is unchanged and 5 is modified.
    const bool unchanged = index() == m_saveMark + m_headerOffset;
    if (unchanged) {
        const bool wasModified = m_modified;
        m_modified = false;
        if (wasModified)
            emit sendIsModified(false);
    } else {
        m_modified = true;
        emit sendIsModified(true);
    }
    m_cleanIndex = m_saveMark;
    m_saveMark = -1;
    m_headerOffset = 0;
    return unchanged;
}

void UndoStack::processCanUndoChanged(bool canUndo)
{
    if (index() == m_cleanIndex) {
        const bool wasModified = m_modified;
        m_modified = false;
        if (wasModified)
            emit sendIsModified(false);
        return;
    }
    if (canUndo && m_modified)
        return;
    // A set flag gets here only with nothing left to undo, such as index 0 with clean index 3.
    if (m_modified) {
        emit startAutosaveTimer();
    } else {
        m_modified = true;
        emit sendIsModified(true);
    }
}
