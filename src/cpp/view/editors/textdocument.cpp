#include "view/editors/textdocument.h"

TextDocument::TextDocument(QObject *parent) : QTextDocument(parent)
{
}

int TextDocument::counterIndex(int kind)
{
    switch (kind) {
    case Round:
        return 0;
    case Curly:
        return 1;
    case Square:
        return 2;
    case BlockComment:
        return 3;
    case Further:
        return 4;
    default:
        return -1;
    }
}

bool TextDocument::allZero() const
{
    for (int counter : m_counters) {
        if (counter != 0)
            return false;
    }
    return true;
}

bool TextDocument::hasOpenBrackets() const
{
    return !allZero();
}

int TextDocument::bracketCount(int kind) const
{
    const int index = counterIndex(kind);
    return index < 0 ? 0 : m_counters[index];
}

void TextDocument::resetTracking()
{
    m_trackedLine = -1;
    m_trackedPosition = -1;
    for (int &counter : m_counters)
        counter = 0;
}

bool TextDocument::isTrackedLine(int line)
{
    if (line != -1 && line == m_trackedLine)
        return true;
    resetTracking();
    return false;
}

void TextDocument::setTextAndReset(const QString &text)
{
    resetTracking();
    // Emptied first, the old text's lines leave the layout at once: replaced in one step, a
    // text of as many lines as the old one (one long line after the first chunk of it) is laid
    // out twice, once to measure the old size it no longer has.
    clear();
    setPlainText(text);
}

void TextDocument::countBracket(int kind, int delta, int line, int position)
{
    if (blockCount() < line || (m_trackedLine != -1 && m_trackedLine != line)) {
        resetTracking();
        return;
    }
    if (allZero()) {
        m_trackedLine = line;
        m_trackedPosition = position;
    }
    const int index = counterIndex(kind);
    if (index >= 0)
        m_counters[index] += delta;
    if (allZero()) {
        m_trackedLine = -1;
        m_trackedPosition = -1;
    }
}

void TextDocument::setFillerHolder(QObject *holder)
{
    if (m_fillerHolder == holder)
        return;
    m_fillerHolder = holder;
    emit fillerHolderChanged();
}

void TextDocument::releaseFillers(QObject *holder)
{
    if (m_fillerHolder == holder)
        setFillerHolder(nullptr);
}
