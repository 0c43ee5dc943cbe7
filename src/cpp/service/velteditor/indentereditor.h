#pragma once

#include "service/velteditor/abfragenblock.h"
#include "service/velteditor/abfragenposition.h"

#include <QSharedPointer>
#include <QString>

// What the indenter needs of the script editor it works in: the block lookups of the editor's
// syntax tree and its undoable text changes at the cursor.
class IndenterEditor
{
public:
    virtual ~IndenterEditor() = default;

    // Blocks and positions of the editor's syntax tree; lines and columns counted from 1.
    virtual QSharedPointer<AbfragenBlock> findEnclosingBlock(int line, int column, int mode,
                                                             int kind, bool matchColumn) const = 0;
    // The unmatched opening brace in front of (line, column); null without one.
    virtual SharedAbfragenPosition findBlockAt(int line, int column) const = 0;
    // The documentation comment for a Return after "/**": text holds the new line's
    // indentation and gets the comment's lines appended; cursorOffset the cursor's place in it.
    virtual bool generateDocComment(int line, QString *text, int *cursorOffset) = 0;

    // Each one undoable change at the cursor; replaceText works on the selection.
    virtual void insertText(const QString &text) = 0;
    virtual void removeText(const QString &text) = 0;
    virtual void replaceText(const QString &oldText, const QString &newText) = 0;
};
