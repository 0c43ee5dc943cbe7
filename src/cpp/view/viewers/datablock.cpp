#include "view/viewers/datablock.h"

namespace {

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

} // namespace

int DataBlock::setText(const QString &text)
{
    int cut = text.size() - 1;
    while (cut >= 0 && !isBreak(text.at(cut)))
        --cut;
    // "\r\n" stays one line end; a block whose only break is its first character (a line
    // longer than a block) is kept whole, else it would be empty and the file never move on.
    if (cut > 0 && text.at(cut) == QLatin1Char('\n') && text.at(cut - 1) == QLatin1Char('\r'))
        --cut;
    m_text = cut > 0 ? text.left(cut) : text;
    return m_text.size();
}

int DataBlock::setWholeText(const QString &text)
{
    m_text = text;
    return m_text.size();
}

int DataBlock::lineCount() const
{
    // The document makes one line end of a "\r\n" as the file does: counted twice, the lines
    // held would run ahead of the file's lines the bar counts.
    int count = 0;
    for (int i = 0; i < m_text.size(); ++i) {
        if (isBreak(m_text.at(i)) && !(m_text.at(i) == QLatin1Char('\r') && i + 1 < m_text.size()
                                         && m_text.at(i + 1) == QLatin1Char('\n')))
            ++count;
    }
    return count;
}
