#pragma once

#include "service/velteditor/proposalpair.h"

#include <QSet>
#include <QVector>

// The proposals of one kind, in the order they were added.
class ProposalList
{
public:
    void append(const ProposalPair &pair);
    void append(const QString &text, const QString &description) { append({text, description}); }
    // Unless a pair of the same text (case-sensitive) is held already; a set keeps this
    // linear for sources that declare a name by the hundred thousand. The set is made at the
    // first such call, so lists filled only by append hold none.
    void appendUnique(const ProposalPair &pair);
    void reserve(int count) { m_pairs.reserve(count); }
    void clear();
    void sortByText();

    const QVector<ProposalPair> &pairs() const { return m_pairs; }
    int size() const { return m_pairs.size(); }
    bool isEmpty() const { return m_pairs.isEmpty(); }

private:
    QVector<ProposalPair> m_pairs;
    QSet<QString> m_texts;
    bool m_textsKept = false;
};
