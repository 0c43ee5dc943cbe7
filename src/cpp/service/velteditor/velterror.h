#pragma once

#include <QMetaType>
#include <QString>

// One lexer, parser or compiler message with its place in the source. Lexer errors count lines
// and columns from 0; compiler messages from 1 (0 when the message has no position).
class VeltError
{
public:
    VeltError() = default;
    VeltError(int startLine, int line, int startColumn, int column, int kind, const QString &text,
              const QString &fileName);
    VeltError(const VeltError &other) = default;
    VeltError &operator=(const VeltError &other) = default;
    virtual ~VeltError();

    // Line on which the reported span begins.
    int startLine() const { return m_startLine; }
    // Line the editors key their error marks by.
    int line() const { return m_line; }
    int startColumn() const { return m_startColumn; }
    // Column of the error point.
    int column() const { return m_column; }
    // Exception type of a lexer error, or the message letter of a compiler message ('E', 'W', 'I').
    int kind() const { return m_kind; }
    QString text() const { return m_text; }
    QString fileName() const { return m_fileName; }

private:
    int m_startLine = 0;
    int m_line = 0;
    int m_startColumn = 0;
    int m_column = 0;
    int m_kind = 0;
    QString m_text;
    QString m_fileName;
};

Q_DECLARE_METATYPE(VeltError)
