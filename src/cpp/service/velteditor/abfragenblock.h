#pragma once

#include "service/velteditor/abfragenposition.h"

// A foldable span of a Velt source from its opening to its closing element. The end is (0, 0)
// when no closing element was found.
class AbfragenBlock
{
public:
    // Note the argument order: start line, start column, end line, end column.
    AbfragenBlock(int startLine, int startColumn, int endLine, int endColumn);
    AbfragenBlock(const SharedAbfragenPosition &start, const SharedAbfragenPosition &end);
    virtual ~AbfragenBlock();

    int startLine() const { return m_startLine; }
    int endLine() const { return m_endLine; }
    int startColumn() const { return m_startColumn; }
    int endColumn() const { return m_endColumn; }
    // 1 while the block's lines are shown, 0 while it is folded.
    int expanded() const { return m_expanded; }
    void setExpanded(int expanded) { m_expanded = expanded; }

    // The start lies strictly before the end.
    bool isClosed() const;
    // endLine - startLine; a span of 0 or less cannot be folded.
    int lineSpan() const { return m_endLine - m_startLine; }

private:
    int m_startLine;
    int m_endLine;
    int m_startColumn;
    int m_endColumn;
    int m_expanded = 1;
};
