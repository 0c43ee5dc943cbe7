#pragma once

#include <QSharedPointer>

class StructureStore;
class TemplateStore;

// What the script editors of one program share, handed to each editor window: with it the
// window makes a script editor for a script edit type, without it a plain text editor.
struct ScriptEditorStores
{
    QSharedPointer<StructureStore> structures;
    QSharedPointer<TemplateStore> templates;

    bool isSet() const { return !structures.isNull() && !templates.isNull(); }
};
