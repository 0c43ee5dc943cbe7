/*
 * Fills the editor manager's queue tasks and compares them by editor number and kind; file name,
 * value and event do not count.
 */
#include "service/velteditor/editthreadtask.h"

EditThreadTask::EditThreadTask(int kind, uint editId, const QString &fileName, int value)
    : kind(kind), editId(editId), fileName(fileName), value(value)
{
}

EditThreadTask::EditThreadTask(uint editId) : editId(editId)
{
}

EditThreadTask::EditThreadTask(const bceeventTyp &event) : kind(Event), event(event)
{
}

bool EditThreadTask::operator==(const EditThreadTask &other) const
{
    // Not transitive: a probe equals a parse and a method-window task of its editor, yet those two
    // differ.
    return editId == other.editId && (kind == other.kind || kind == Probe || other.kind == Probe);
}
