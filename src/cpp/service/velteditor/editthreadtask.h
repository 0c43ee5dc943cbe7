#pragma once

#include "records/bceeventtyp.h"

#include <QMetaType>
#include <QString>

// One job for the editor manager's task queue: parse a file (1), refresh the method window
// (2) or pass a side window's event on (3). Kind 0 is a probe that finds any task of its
// editor.
class EditThreadTask
{
public:
    enum Kind { Probe = 0, Parse = 1, MethodWindow = 2, Event = 3 };

    EditThreadTask() = default;
    // A script editor's request: its element number and the server path of its file.
    EditThreadTask(int kind, uint editId, const QString &fileName, int value = -1);
    // A probe for every task of the editor.
    explicit EditThreadTask(uint editId);
    explicit EditThreadTask(const bceeventTyp &event);

    // Same editor, and same kind unless one of them is a probe.
    bool operator==(const EditThreadTask &other) const;

    int kind = Probe;
    uint editId = 0;
    QString fileName;
    int value = -1;
    bceeventTyp event;
};

Q_DECLARE_METATYPE(EditThreadTask)
