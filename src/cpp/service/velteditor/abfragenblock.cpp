/*
 * Builds a block from numbers or from two shared positions and tells whether it is closed by
 * comparing its ends as positions.
 */
#include "service/velteditor/abfragenblock.h"

AbfragenBlock::AbfragenBlock(int startLine, int startColumn, int endLine, int endColumn)
    : m_startLine(startLine), m_endLine(endLine), m_startColumn(startColumn), m_endColumn(endColumn)
{
}

// A missing position (the lexer found no closer) counts as (0, 0).
AbfragenBlock::AbfragenBlock(const SharedAbfragenPosition &start, const SharedAbfragenPosition &end)
    : AbfragenBlock(start ? start->line() : 0, start ? start->column() : 0, end ? end->line() : 0,
                    end ? end->column() : 0)
{
}

AbfragenBlock::~AbfragenBlock() = default;

bool AbfragenBlock::isClosed() const
{
    // An end of (0, 0) lies before a start of (3, 5), so a missing closer yields false.
    return AbfragenPosition(m_startLine, m_startColumn, 0)
        < AbfragenPosition(m_endLine, m_endColumn, 0);
}
