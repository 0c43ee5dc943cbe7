#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

/// Line comparison of two texts: which lines of the old text are removed and which lines of the
/// new text are added, as a shortest edit script (Myers' difference algorithm in linear space,
/// with a cost limit that keeps texts with very many differences from taking quadratic time),
/// whose runs stand where GNU diff puts them when equal lines leave a run more than one place,
/// and the unified-diff marks of that script. A line includes its "\n"; a last line without one
/// differs from the same line with one.
class LineDiff
{
public:
    /// One run of changed lines: oldCount lines of the old text from oldStart replaced by
    /// newCount lines of the new text from newStart (0-based).
    struct Change
    {
        int oldStart = 0;
        int oldCount = 0;
        int newStart = 0;
        int newCount = 0;
    };

    static constexpr int ContextLines = 3;

    LineDiff(const QString &oldText, const QString &newText);

    /// The change runs in text order.
    QVector<Change> changes() const { return m_changes; }
    int oldLineCount() const { return int(m_oldChanged.size()); }
    int newLineCount() const { return int(m_newChanged.size()); }

    /// The output of a unified diff with the given context, reduced to its marks: per hunk its
    /// header "@@ -s,c +s,c @@", then one line per text line: " " context, "-" old only,
    /// "+" new only. Equal texts give an empty output.
    QByteArray unifiedMarks(int context = ContextLines) const;

private:
    void compare(const QVector<int> &oldIds, const QVector<int> &newIds);
    void buildChanges();

    QVector<char> m_oldChanged;
    QVector<char> m_newChanged;
    QVector<Change> m_changes;
};
