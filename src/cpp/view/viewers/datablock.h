#pragma once

#include <QString>

/// One block of a viewed file: a piece of its text that ends before a line break, and the
/// position of its first character in the file.
class DataBlock
{
public:
    static constexpr int BlockSize = 800;

    /// Keeps text up to before its last line break ("\r" or "\n"), the whole text when it has
    /// none; answers how many characters it kept, so the break starts the next block.
    int setText(const QString &text);
    /// Keeps the whole text: the end of the file.
    int setWholeText(const QString &text);

    const QString &text() const { return m_text; }
    int length() const { return m_text.size(); }
    /// Line ends in the block: each "\r" or "\n", a "\r\n" pair once.
    int lineCount() const;
    qint64 start() const { return m_start; }
    void setStart(qint64 start) { m_start = start; }

private:
    QString m_text;
    qint64 m_start = 0;
};
