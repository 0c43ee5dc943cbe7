/*
 * Maps between the lines of a text padded with fillers and its own line numbers, using an
 * ascending list of filler blocks that both directions rebuild once the document's revision or
 * block count has changed.
 */
#include "view/editors/levelledlines.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

bool LevelledLines::isMarked(const QTextBlock &block)
{
    return block.blockFormat().boolProperty(FillerProperty);
}

bool LevelledLines::isFiller(const QTextBlock &block) const
{
    // Qt counts the paragraph separator, so an empty block has length 1.
    return isMarked(block) && (m_readOnlyView || block.length() == 1);
}

void LevelledLines::setReadOnlyView(bool readOnly)
{
    m_readOnlyView = readOnly;
    // The mode changes which marked blocks count but not the document's revision, so the list must
    // be dropped here.
    invalidate();
}

void LevelledLines::refresh() const
{
    if (m_document == nullptr)
        return;
    if (m_revision == m_document->revision() && m_blockCount == m_document->blockCount())
        return;
    m_fillers.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        if (isFiller(block))
            m_fillers.append(block.blockNumber());
    }
    m_revision = m_document->revision();
    m_blockCount = m_document->blockCount();
}

int LevelledLines::ownLine(int blockNumber) const
{
    refresh();
    const int fillersAbove = int(std::lower_bound(m_fillers.cbegin(), m_fillers.cend(), blockNumber) - m_fillers.cbegin());
    return blockNumber - fillersAbove + 1;
}

int LevelledLines::levelledLine(int ownLine) const
{
    refresh();
    // The block of own line n is the n-th block that is no filler.
    int block = ownLine - 1;
    for (const int filler : qAsConst(m_fillers)) {
        if (filler > block)
            break;
        ++block;
    }
    return block + 1;
}
