/*
 * Collects completion proposals and remembers how many leading pairs are in text order, so that a
 * repeated sort costs little more than what was appended since. The set of texts is an index
 * beside the vector: it comes into being at the first unique append and is fed by each later
 * append. The binary search for a word's run relies on sortByText having run after the last
 * append.
 */
#include "service/velteditor/proposallist.h"

#include <algorithm>

void ProposalList::append(const ProposalPair &pair)
{
    m_pairs.append(pair);
    if (m_textsKept)
        m_texts.insert(pair.text);
}

void ProposalList::appendUnique(const ProposalPair &pair)
{
    if (!m_textsKept) {
        m_textsKept = true;
        for (const ProposalPair &held : qAsConst(m_pairs))
            m_texts.insert(held.text);
    }
    if (!m_texts.contains(pair.text))
        append(pair);
}

void ProposalList::appendSorted(const QVector<ProposalPair> &pairs, bool wordTexts)
{
    // Once the text set is in use, sharing the vector would leave the set without these texts, so
    // the pairs then go in one by one.
    if (m_pairs.isEmpty() && !m_textsKept) {
        m_pairs = pairs;
        m_sortedCount = m_pairs.size();
        m_sortedWords = wordTexts;
        return;
    }
    for (const ProposalPair &pair : pairs)
        append(pair);
}

void ProposalList::clear()
{
    // Released, not only emptied: a closed popup keeps no room for thousands of proposals.
    m_pairs = QVector<ProposalPair>();
    m_texts = QSet<QString>();
    m_textsKept = false;
    m_sortedCount = 0;
    m_sortedWords = true;
}

void ProposalList::sortByText()
{
    // By character code, case-sensitive; the order of equal texts is not kept.
    if (m_sortedCount >= m_pairs.size())
        return;
    qint64 comparisons = 0;
    const auto less = [&comparisons](const ProposalPair &a, const ProposalPair &b) {
        ++comparisons;
        return a.text < b.text;
    };
    // begin() detaches a shared vector, which is why the fully sorted case returns before this
    // line.
    const auto middle = m_pairs.begin() + m_sortedCount;
    m_sortedWords = m_sortedWords && std::all_of(middle, m_pairs.end(), [](const ProposalPair &pair) {
        return isWordText(pair.text);
    });
    std::sort(middle, m_pairs.end(), less);
    std::inplace_merge(m_pairs.begin(), middle, m_pairs.end(), less);
    m_sortedCount = m_pairs.size();
    m_comparisons += comparisons;
}

bool ProposalList::isWordText(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_');
    });
}

std::pair<int, int> ProposalList::startingWith(const QString &word) const
{
    const auto byText = [](const ProposalPair &pair, const QString &text) { return pair.text < text; };
    // For "ab" in "aa", "ab", "abc", "b" the run is 1 to 3, end excluded; without a match both
    // positions are equal.
    const auto first = std::lower_bound(m_pairs.cbegin(), m_pairs.cend(), word, byText);
    const auto end = std::partition_point(first, m_pairs.cend(),
                                          [&word](const ProposalPair &pair) { return pair.text.startsWith(word); });
    return {int(first - m_pairs.cbegin()), int(end - m_pairs.cbegin())};
}
