#include "view/viewers/linediff.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Below this many steps the search for the middle of an edit script is exact; beyond it the
// furthest path found so far splits the texts, which keeps the time near linear when almost
// everything differs, at the price of a script that may not be the shortest.
constexpr int MinimumCostLimit = 256;

QVector<QStringView> splitLines(const QString &text)
{
    QVector<QStringView> lines;
    const QStringView view(text);
    int start = 0;
    for (int i = 0; i < view.size(); ++i) {
        if (view.at(i) == QLatin1Char('\n')) {
            lines.append(view.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < view.size())
        lines.append(view.mid(start));
    return lines;
}

// Myers' middle snake of a[aLo, aHi) against b[bLo, bHi): a point on a shortest edit path (or,
// past the cost limit, on the furthest path found), indexes into a and b.
class MiddleSnake
{
public:
    MiddleSnake(const std::vector<int> &a, const std::vector<int> &b, int costLimit)
        : m_a(a), m_b(b), m_costLimit(costLimit), m_offset(int(b.size()) + 1),
          m_forward(a.size() + b.size() + 3), m_backward(a.size() + b.size() + 3)
    {
    }

    std::pair<int, int> split(int aLo, int aHi, int bLo, int bHi)
    {
        const int dmin = aLo - bHi;
        const int dmax = aHi - bLo;
        const int fmid = aLo - bLo;
        const int bmid = aHi - bHi;
        const bool odd = (fmid - bmid) & 1;
        int fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        F(fmid) = aLo;
        B(bmid) = aHi;
        for (int cost = 1;; ++cost) {
            if (fmin > dmin)
                F(--fmin - 1) = -1;
            else
                ++fmin;
            if (fmax < dmax)
                F(++fmax + 1) = -1;
            else
                --fmax;
            for (int d = fmax; d >= fmin; d -= 2) {
                int i1 = F(d - 1) >= F(d + 1) ? F(d - 1) + 1 : F(d + 1);
                int i2 = i1 - d;
                while (i1 < aHi && i2 < bHi && m_a[size_t(i1)] == m_b[size_t(i2)]) {
                    ++i1;
                    ++i2;
                }
                F(d) = i1;
                if (odd && bmin <= d && d <= bmax && B(d) <= i1)
                    return {i1, i2};
            }
            if (bmin > dmin)
                B(--bmin - 1) = INT_MAX;
            else
                ++bmin;
            if (bmax < dmax)
                B(++bmax + 1) = INT_MAX;
            else
                --bmax;
            for (int d = bmax; d >= bmin; d -= 2) {
                int i1 = B(d - 1) < B(d + 1) ? B(d - 1) : B(d + 1) - 1;
                int i2 = i1 - d;
                while (i1 > aLo && i2 > bLo && m_a[size_t(i1 - 1)] == m_b[size_t(i2 - 1)]) {
                    --i1;
                    --i2;
                }
                B(d) = i1;
                if (!odd && fmin <= d && d <= fmax && i1 <= F(d))
                    return {i1, i2};
            }
            if (cost >= m_costLimit)
                return furthest(aLo, aHi, bLo, bHi, fmin, fmax, bmin, bmax);
        }
    }

private:
    int &F(int d) { return m_forward[size_t(d + m_offset)]; }
    int &B(int d) { return m_backward[size_t(d + m_offset)]; }

    std::pair<int, int> furthest(int aLo, int aHi, int bLo, int bHi, int fmin, int fmax, int bmin, int bmax)
    {
        int forwardBest = -1;
        int forwardA = aLo;
        for (int d = fmax; d >= fmin; d -= 2) {
            int i1 = std::min(F(d), aHi);
            int i2 = i1 - d;
            if (i2 > bHi) {
                i1 = bHi + d;
                i2 = bHi;
            }
            if (forwardBest < i1 + i2) {
                forwardBest = i1 + i2;
                forwardA = i1;
            }
        }
        int backwardBest = INT_MAX;
        int backwardA = aHi;
        for (int d = bmax; d >= bmin; d -= 2) {
            int i1 = std::max(aLo, B(d));
            int i2 = i1 - d;
            if (i2 < bLo) {
                i1 = bLo + d;
                i2 = bLo;
            }
            if (i1 + i2 < backwardBest) {
                backwardBest = i1 + i2;
                backwardA = i1;
            }
        }
        if ((aHi + bHi) - backwardBest < forwardBest - (aLo + bLo))
            return {forwardA, forwardBest - forwardA};
        return {backwardA, backwardBest - backwardA};
    }

    const std::vector<int> &m_a;
    const std::vector<int> &m_b;
    const int m_costLimit;
    const int m_offset;
    std::vector<int> m_forward;
    std::vector<int> m_backward;
};

// Places the runs of changed lines of one text where GNU diff places them, so that marks fall
// on the same lines as that diff's wherever a run could stand in more than one place: each run
// slides back as far as the equal lines before it allow, then forward as far as those after it
// allow, taking in the runs it meets on the way, and ends where it lines up with a run of
// changes in the other text when it passed such a place. otherChanged is only read: its runs
// are kept in step with the unchanged lines the two texts share.
void shiftRuns(QVector<char> &changed, const QVector<int> &ids, const QVector<char> &otherChanged)
{
    const int count = changed.size();
    const int otherCount = otherChanged.size();
    const auto isChanged = [&changed, count](int i) { return i >= 0 && i < count && changed.at(i); };
    const auto isOtherChanged = [&otherChanged, otherCount](int j) {
        return j >= 0 && j < otherCount && otherChanged.at(j);
    };
    // i runs through this text, j through the other one at the same unchanged line.
    int i = 0;
    int j = 0;
    for (;;) {
        while (i < count && !changed.at(i)) {
            while (isOtherChanged(j))
                ++j;
            ++j;
            ++i;
        }
        if (i == count)
            return;
        int start = i;
        while (isChanged(i))
            ++i;
        while (isOtherChanged(j))
            ++j;
        // Where the run ends level with a change of the other text; count when it never does.
        int level = count;
        int length = 0;
        do {
            length = i - start;
            while (start > 0 && ids.at(start - 1) == ids.at(i - 1)) {
                changed[--start] = 1;
                changed[--i] = 0;
                while (isChanged(start - 1))
                    --start;
                do
                    --j;
                while (isOtherChanged(j));
            }
            level = isOtherChanged(j - 1) ? i : count;
            while (i < count && ids.at(start) == ids.at(i)) {
                changed[start++] = 0;
                changed[i++] = 1;
                while (isChanged(i))
                    ++i;
                for (++j; isOtherChanged(j); ++j)
                    level = i;
            }
        } while (length != i - start);
        while (level < i) {
            changed[--start] = 1;
            changed[--i] = 0;
            do
                --j;
            while (isOtherChanged(j));
        }
    }
}

} // namespace

LineDiff::LineDiff(const QString &oldText, const QString &newText)
{
    const QVector<QStringView> oldLines = splitLines(oldText);
    const QVector<QStringView> newLines = splitLines(newText);
    QHash<QStringView, int> ids;
    ids.reserve(oldLines.size() + newLines.size());
    QVector<int> oldIds(oldLines.size());
    QVector<int> newIds(newLines.size());
    for (int i = 0; i < oldLines.size(); ++i)
        oldIds[i] = *ids.insert(oldLines.at(i), ids.value(oldLines.at(i), ids.size()));
    for (int i = 0; i < newLines.size(); ++i)
        newIds[i] = *ids.insert(newLines.at(i), ids.value(newLines.at(i), ids.size()));
    compare(oldIds, newIds);
    shiftRuns(m_oldChanged, oldIds, m_newChanged);
    shiftRuns(m_newChanged, newIds, m_oldChanged);
    buildChanges();
}

void LineDiff::compare(const QVector<int> &oldIds, const QVector<int> &newIds)
{
    m_oldChanged.fill(0, oldIds.size());
    m_newChanged.fill(0, newIds.size());

    // A line that the other text does not have at all is changed whatever the script; leaving
    // such lines out before the search keeps texts that differ everywhere from costing much.
    int idCount = 0;
    for (int id : oldIds)
        idCount = std::max(idCount, id + 1);
    for (int id : newIds)
        idCount = std::max(idCount, id + 1);
    std::vector<char> inOld(size_t(idCount), 0);
    std::vector<char> inNew(size_t(idCount), 0);
    for (int id : oldIds)
        inOld[size_t(id)] = 1;
    for (int id : newIds)
        inNew[size_t(id)] = 1;
    std::vector<int> a, b, aIndex, bIndex;
    for (int i = 0; i < oldIds.size(); ++i) {
        if (inNew[size_t(oldIds.at(i))]) {
            a.push_back(oldIds.at(i));
            aIndex.push_back(i);
        } else {
            m_oldChanged[i] = 1;
        }
    }
    for (int i = 0; i < newIds.size(); ++i) {
        if (inOld[size_t(newIds.at(i))]) {
            b.push_back(newIds.at(i));
            bIndex.push_back(i);
        } else {
            m_newChanged[i] = 1;
        }
    }

    const int costLimit = std::max(MinimumCostLimit, int(std::sqrt(double(a.size() + b.size()))));
    MiddleSnake snake(a, b, costLimit);
    struct Range
    {
        int aLo, aHi, bLo, bHi;
    };
    // An explicit stack: a deep split of long texts must not exhaust the thread's stack.
    std::vector<Range> work{{0, int(a.size()), 0, int(b.size())}};
    const auto markOld = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            m_oldChanged[aIndex[size_t(i)]] = 1;
    };
    const auto markNew = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            m_newChanged[bIndex[size_t(i)]] = 1;
    };
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        while (r.aLo < r.aHi && r.bLo < r.bHi && a[size_t(r.aLo)] == b[size_t(r.bLo)]) {
            ++r.aLo;
            ++r.bLo;
        }
        while (r.aLo < r.aHi && r.bLo < r.bHi && a[size_t(r.aHi - 1)] == b[size_t(r.bHi - 1)]) {
            --r.aHi;
            --r.bHi;
        }
        if (r.aLo == r.aHi || r.bLo == r.bHi) {
            markOld(r.aLo, r.aHi);
            markNew(r.bLo, r.bHi);
            continue;
        }
        const auto [x, y] = snake.split(r.aLo, r.aHi, r.bLo, r.bHi);
        const bool inside = x >= r.aLo && x <= r.aHi && y >= r.bLo && y <= r.bHi;
        const bool corner = (x == r.aLo && y == r.bLo) || (x == r.aHi && y == r.bHi);
        if (!inside || corner) {
            // No split that makes progress: the whole range counts as changed.
            markOld(r.aLo, r.aHi);
            markNew(r.bLo, r.bHi);
            continue;
        }
        work.push_back({x, r.aHi, y, r.bHi});
        work.push_back({r.aLo, x, r.bLo, y});
    }
}

void LineDiff::buildChanges()
{
    const int oldCount = m_oldChanged.size();
    const int newCount = m_newChanged.size();
    int i = 0;
    int j = 0;
    while (i < oldCount || j < newCount) {
        if ((i < oldCount && m_oldChanged.at(i)) || (j < newCount && m_newChanged.at(j))) {
            Change change;
            change.oldStart = i;
            change.newStart = j;
            while (i < oldCount && m_oldChanged.at(i))
                ++i;
            while (j < newCount && m_newChanged.at(j))
                ++j;
            change.oldCount = i - change.oldStart;
            change.newCount = j - change.newStart;
            m_changes.append(change);
        } else {
            ++i;
            ++j;
        }
    }
}

QByteArray LineDiff::unifiedMarks(int context) const
{
    QByteArray out;
    const int oldCount = oldLineCount();
    const int newCount = newLineCount();
    int first = 0;
    while (first < m_changes.size()) {
        // Changes closer than twice the context share one hunk.
        int last = first;
        while (last + 1 < m_changes.size()
               && m_changes.at(last + 1).oldStart - (m_changes.at(last).oldStart + m_changes.at(last).oldCount)
                   <= 2 * context)
            ++last;
        const Change &head = m_changes.at(first);
        const Change &tail = m_changes.at(last);
        const int oldFrom = std::max(0, head.oldStart - context);
        const int oldTo = std::min(oldCount, tail.oldStart + tail.oldCount + context);
        const int newFrom = std::max(0, head.newStart - context);
        const int newTo = std::min(newCount, tail.newStart + tail.newCount + context);
        const int oldLength = oldTo - oldFrom;
        const int newLength = newTo - newFrom;
        out += "@@ -" + QByteArray::number(oldLength ? oldFrom + 1 : oldFrom) + ',' + QByteArray::number(oldLength)
               + " +" + QByteArray::number(newLength ? newFrom + 1 : newFrom) + ',' + QByteArray::number(newLength)
               + " @@\n";
        int i = oldFrom;
        int j = newFrom;
        while (i < oldTo || j < newTo) {
            if (i < oldTo && m_oldChanged.at(i)) {
                out += "-\n";
                ++i;
            } else if (j < newTo && m_newChanged.at(j)) {
                out += "+\n";
                ++j;
            } else {
                out += " \n";
                ++i;
                ++j;
            }
        }
        first = last + 1;
    }
    return out;
}
