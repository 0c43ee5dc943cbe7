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

void ProposalList::clear()
{
    // Released, not only emptied: a closed popup keeps no room for thousands of proposals.
    m_pairs = QVector<ProposalPair>();
    m_texts = QSet<QString>();
    m_textsKept = false;
}

void ProposalList::sortByText()
{
    // By character code, case-sensitive; the order of equal texts is not kept.
    std::sort(m_pairs.begin(), m_pairs.end(),
              [](const ProposalPair &a, const ProposalPair &b) { return a.text < b.text; });
}
