#pragma once

#include <QTextFormat>
#include <QVector>

class QTextBlock;
class QTextDocument;

/// The line numbers of a text held level with another by filler lines: each real line keeps its
/// number in the text without the fillers, a filler line has none. The fillers are found by a
/// block property and counted once per change of the text.
class LevelledLines
{
public:
    /// The block property that marks a filler line.
    static constexpr int FillerProperty = QTextFormat::UserProperty + 1;

    explicit LevelledLines(const QTextDocument *document) : m_document(document) {}

    /// A marked line of the edited text is a filler only while empty: text typed into it stays
    /// in the text. The read-only view's fillers hold a blank and are fillers whatever they hold.
    bool isFiller(const QTextBlock &block) const;
    void setReadOnlyView(bool readOnly);
    /// The 1-based line of the block (a block number) in the text without fillers; a filler
    /// line answers the number a line typed into it would get (the real lines above it + 1).
    int ownLine(int blockNumber) const;
    /// The 1-based line of the levelled text that shows the given 1-based line of the text
    /// without fillers; beyond its last line, counted on past the levelled text's last line, so
    /// that both ways are each other's inverse also there.
    int levelledLine(int ownLine) const;
    /// The fillers are counted again at the next question (the caller changed them).
    void invalidate() { m_revision = -1; }

private:
    static bool isMarked(const QTextBlock &block);
    void refresh() const;

    const QTextDocument *m_document; // not owned
    bool m_readOnlyView = false;
    // Block numbers of the filler lines, ascending, as of the revision and block count.
    mutable QVector<int> m_fillers;
    mutable int m_revision = -1;
    mutable int m_blockCount = -1;
};
