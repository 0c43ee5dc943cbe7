#pragma once

#include <QList>

#include "service/velteditor/methodlistentry.h"

class TextEditor;
class VeltMethodProxy;

// What the method window asks of an editor that can list and jump to its methods. The
// implementing editor declares syntaxbaumChanged among its signals.
class MethodEditorInterface
{
public:
    virtual ~MethodEditorInterface() = default;

    // Takes ownership of method and deletes it.
    virtual void jumpToMethod(VeltMethodProxy *method) = 0;
    virtual QList<MethodListEntry> getMethodEntries() = 0;
    // The editor that implements this interface, to connect to its signals.
    virtual TextEditor *toEditor() = 0;

    // Signal: the editor's syntax tree has new content; the argument is the editor number.
    virtual void syntaxbaumChanged(unsigned int editorNumber) = 0;
};
