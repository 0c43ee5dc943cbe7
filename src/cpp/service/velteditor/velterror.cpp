/*
 * Keeps each message's values exactly as passed; converting between counts from 0 and from 1 is
 * left to callers.
 */
#include "service/velteditor/velterror.h"

VeltError::VeltError(int startLine, int line, int startColumn, int column, int kind,
                     const QString &text, const QString &fileName)
    : m_startLine(startLine), m_line(line), m_startColumn(startColumn), m_column(column),
      m_kind(kind), m_text(text), m_fileName(fileName)
{
}

VeltError::~VeltError() = default;
