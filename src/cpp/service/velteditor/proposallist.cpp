#include "service/velteditor/proposallist.h"

#include <algorithm>

void ProposalList::append(const ProposalPair &pair)
{
    m_pairs.append(pair);
    m_texts.insert(pair.text);
}

void ProposalList::appendUnique(const ProposalPair &pair)
{
    if (!m_texts.contains(pair.text))
        append(pair);
}

void ProposalList::clear()
{
    m_pairs.clear();
    m_texts.clear();
}

void ProposalList::sortByText()
{
    // By character code, case-sensitive; the order of equal texts is not kept.
    std::sort(m_pairs.begin(), m_pairs.end(),
              [](const ProposalPair &a, const ProposalPair &b) { return a.text < b.text; });
}
