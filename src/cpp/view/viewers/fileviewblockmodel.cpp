/*
 * Keeps a run of neighbouring blocks whose start positions are derived from one another, so they
 * join without gaps. Adding to a full run evicts at the opposite end and hands ownership of that
 * block to the caller, who can still read its length and line count.
 */
#include "view/viewers/fileviewblockmodel.h"

#include "view/viewers/datablock.h"

FileViewBlockModel::FileViewBlockModel() = default;

FileViewBlockModel::~FileViewBlockModel() = default;

std::unique_ptr<DataBlock> FileViewBlockModel::appendBlock(std::unique_ptr<DataBlock> block)
{
    if (!block)
        return nullptr;
    std::unique_ptr<DataBlock> dropped;
    if (m_blocks.empty()) {
        block->setStart(0);
    } else {
        if (count() >= MaximumBlocks) {
            dropped = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        const DataBlock *last = m_blocks.empty() ? dropped.get() : m_blocks.back().get();
        block->setStart(last->start() + last->length());
    }
    m_blocks.push_back(std::move(block));
    return dropped;
}

std::unique_ptr<DataBlock> FileViewBlockModel::prependBlock(std::unique_ptr<DataBlock> block)
{
    if (!block)
        return nullptr;
    // Without a neighbour there is no start to count back from, so the block begins at 0.
    if (m_blocks.empty())
        return appendBlock(std::move(block));
    std::unique_ptr<DataBlock> dropped;
    if (count() >= MaximumBlocks) {
        dropped = std::move(m_blocks.back());
        m_blocks.pop_back();
    }
    block->setStart(m_blocks.front()->start() - block->length());
    m_blocks.push_front(std::move(block));
    return dropped;
}

int FileViewBlockModel::blockIndexForLine(int line) const
{
    int index = 0;
    int lines = 0;
    for (; index < count(); ++index) {
        lines += m_blocks[size_t(index)]->lineCount();
        // A line equal to the running sum still belongs to the earlier block.
        if (line <= lines)
            break;
    }
    return count() == MaximumBlocks ? index : index + MaximumBlocks - count();
}

DataBlock *FileViewBlockModel::firstBlock() const
{
    // The model keeps ownership; the pointer dies with the block.
    return m_blocks.empty() ? nullptr : m_blocks.front().get();
}

DataBlock *FileViewBlockModel::lastBlock() const
{
    return m_blocks.empty() ? nullptr : m_blocks.back().get();
}

DataBlock *FileViewBlockModel::block(int index) const
{
    return index >= 0 && index < count() ? m_blocks[size_t(index)].get() : nullptr;
}

int FileViewBlockModel::lineCount() const
{
    int lines = 0;
    for (const auto &block : m_blocks)
        lines += block->lineCount();
    return lines;
}

void FileViewBlockModel::clear()
{
    m_blocks.clear();
}
