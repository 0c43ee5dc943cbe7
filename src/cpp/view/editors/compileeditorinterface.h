#pragma once

#include <QSharedPointer>

class QColor;
class QTextCursor;
class VeltMeldungProxy;

// What the compiler-message side window and the editor manager ask of an editor that shows
// compiler messages (script and terminal editors). Called in the GUI thread only.
class CompileEditorInterface
{
public:
    virtual ~CompileEditorInterface() = default;

    // One message of the list; the update kind says whether it was added, removed or replaced.
    virtual void processCompilerMessage(QSharedPointer<VeltMeldungProxy> message, int updateKind) = 0;
    // line counts from 1.
    virtual void markCompilerMessage(int line, QSharedPointer<VeltMeldungProxy> message) = 0;
    // Moves cursor down by lines and marks the line it reaches in colour, full width.
    virtual void markLine(QTextCursor &cursor, int lines, const QColor &colour) = 0;
    virtual void clearCompilerMessages(bool resetSelections) = 0;
    // announce: the translation has ended, so an armed notice may be shown.
    virtual void showCompilerMessages(bool announce) = 0;
};
