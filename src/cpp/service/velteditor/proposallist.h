#pragma once

#include "service/velteditor/proposalpair.h"

#include <QSet>
#include <QVector>

#include <utility>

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
    // Appends pairs already sorted by text. Into an empty list they are shared, not copied, and
    // a later sort leaves them where they are: a server's million record designators, sorted
    // once when they arrived, cost a completion neither a copy nor a sort.
    // wordTexts: every text is made of word characters only (letters, digits, marks, "_").
    void appendSorted(const QVector<ProposalPair> &pairs, bool wordTexts = false);
    void reserve(int count) { m_pairs.reserve(count); }
    void clear();
    // By text; only what was appended since the last sort is sorted, then merged with the rest.
    void sortByText();

    // Sorted by text, and every text made of word characters only: a word can start only at a
    // text's start, so the texts a word starts are one run, found by halving.
    bool isSortedWords() const { return m_sortedCount >= m_pairs.size() && m_sortedWords; }
    // The run of positions whose texts start with word (case-sensitive), for isSortedWords lists.
    std::pair<int, int> startingWith(const QString &word) const;
    static bool isWordText(const QString &text);

    const QVector<ProposalPair> &pairs() const { return m_pairs; }
    int size() const { return m_pairs.size(); }
    bool isEmpty() const { return m_pairs.isEmpty(); }
    // Comparisons of texts the sorts of this list made, for the tests of its cost.
    qint64 comparisonCount() const { return m_comparisons; }

private:
    QVector<ProposalPair> m_pairs;
    QSet<QString> m_texts;
    bool m_textsKept = false;
    // The leading pairs known to be in order.
    int m_sortedCount = 0;
    // Whether the sorted pairs' texts are all made of word characters.
    bool m_sortedWords = true;
    qint64 m_comparisons = 0;
};
