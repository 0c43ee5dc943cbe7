#pragma once

#include <deque>
#include <memory>

class DataBlock;

/// The blocks of a viewed file that the viewer holds, in file order: at most five neighbouring
/// blocks, moving along the file as blocks are added at either end.
class FileViewBlockModel
{
public:
    static constexpr int MaximumBlocks = 5;

    FileViewBlockModel();
    ~FileViewBlockModel();

    /// Adds a block after the last one (into an empty model at position 0); answers the first
    /// block when it had to go to make room, else null.
    std::unique_ptr<DataBlock> appendBlock(std::unique_ptr<DataBlock> block);
    /// Adds a block before the first one, ending where that one starts; answers the last block
    /// when it had to go to make room, else null.
    std::unique_ptr<DataBlock> prependBlock(std::unique_ptr<DataBlock> block);
    /// The slot of a line counted from the first block's start, in a row of five slots that
    /// fills from the right: with three blocks they take slots 2 to 4; beyond them is slot 5.
    int blockIndexForLine(int line) const;

    int count() const { return int(m_blocks.size()); }
    DataBlock *firstBlock() const;
    DataBlock *lastBlock() const;
    DataBlock *block(int index) const;
    /// Lines in the blocks held.
    int lineCount() const;
    void clear();

private:
    std::deque<std::unique_ptr<DataBlock>> m_blocks;
};
