// The line comparison of two texts: ours (lines numbered by a hash, Myers' search in linear
// space with a cost limit) against the textbook O(ND) difference algorithm written plainly:
// Myers' greedy forward search comparing the lines themselves, the furthest point of every
// diagonal kept per step, and the edit script traced back from those steps. Both find a
// shortest edit script and mark the changed lines, so both do the same necessary work; a full
// table of common-subsequence lengths would be quadratic where a diff need not be. Measured on a
// 4,000-line text with scattered edits and on two texts that differ in every line (where ours
// stops searching exactly past its cost limit and the plain search goes all the way). Both must
// agree on how many lines change before their speeds mean anything; the working memory of each
// is reported beside it.
#include "benchratio.h"

#include "view/viewers/linediff.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Lines = 4000;

QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString sourceText(quint32 seed, int lines)
{
    QRandomGenerator random(seed);
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("    wert_%1 = feld_%2 + %3;\n").arg(i).arg(random.bounded(50)).arg(random.bounded(1000));
    return text;
}

// Every 40th line edited, every 97th removed, a line inserted every 130.
QString editedText(const QString &text)
{
    const QStringList lines = splitLines(text);
    QString edited;
    for (int i = 0; i < lines.size(); ++i) {
        if (i % 130 == 0)
            edited += QStringLiteral("    // eingefügt %1\n").arg(i);
        if (i % 97 == 0)
            continue;
        edited += (i % 40 == 0 ? lines.at(i) + QStringLiteral(" // geändert") : lines.at(i)) + QLatin1Char('\n');
    }
    return edited;
}

const QString &original()
{
    static const QString text = sourceText(7, Lines);
    return text;
}
const QString &edited()
{
    static const QString text = editedText(original());
    return text;
}
const QString &unrelated()
{
    static const QString text = sourceText(8, Lines).replace(QStringLiteral("wert"), QStringLiteral("summe"));
    return text;
}

// Lines changed by our comparison.
int oursChanged(const QString &a, const QString &b)
{
    const LineDiff diff(a, b);
    int changed = 0;
    for (const LineDiff::Change &change : diff.changes())
        changed += change.oldCount + change.newCount;
    return changed;
}

// The baseline: Myers' greedy O(ND) search with the furthest x of each diagonal kept per step
// (diagonals of one parity only, as the step reaches), the script traced back through them and
// the changed lines of both texts marked. Returns the lines changed; traceInts the ints kept.
int plainChanged(const QString &a, const QString &b, size_t *traceInts = nullptr)
{
    const QStringList x = splitLines(a);
    const QStringList y = splitLines(b);
    const int n = x.size();
    const int m = y.size();
    std::vector<std::vector<int>> trace;
    std::vector<int> previous {0};
    int steps = -1;
    size_t kept = 0;
    for (int d = 0; d <= n + m && steps < 0; ++d) {
        // Diagonal k = -d, -d + 2, ..., d at index (k + d) / 2.
        std::vector<int> furthest(size_t(d + 1));
        for (int k = -d; k <= d; k += 2) {
            int i;
            if (d == 0)
                i = 0;
            else if (k == -d || (k != d && previous[size_t((k - 1 + d - 1) / 2)] < previous[size_t((k + 1 + d - 1) / 2)]))
                i = previous[size_t((k + 1 + d - 1) / 2)];
            else
                i = previous[size_t((k - 1 + d - 1) / 2)] + 1;
            int j = i - k;
            while (i < n && j < m && x.at(i) == y.at(j)) {
                ++i;
                ++j;
            }
            furthest[size_t((k + d) / 2)] = i;
            if (i >= n && j >= m)
                steps = d;
        }
        kept += furthest.size();
        trace.push_back(furthest);
        previous.swap(furthest);
    }
    std::vector<char> oldChanged(size_t(n), 0);
    std::vector<char> newChanged(size_t(m), 0);
    int i = n;
    int j = m;
    for (int d = steps; d > 0; --d) {
        const std::vector<int> &before = trace[size_t(d - 1)];
        const int k = i - j;
        const bool down = k == -d || (k != d && before[size_t((k - 1 + d - 1) / 2)] < before[size_t((k + 1 + d - 1) / 2)]);
        const int previousK = down ? k + 1 : k - 1;
        const int startI = before[size_t((previousK + d - 1) / 2)];
        const int startJ = startI - previousK;
        if (down)
            newChanged[size_t(startJ)] = 1;
        else
            oldChanged[size_t(startI)] = 1;
        i = startI;
        j = startJ;
    }
    if (traceInts)
        *traceInts = kept;
    return int(std::count(oldChanged.begin(), oldChanged.end(), 1) + std::count(newChanged.begin(), newChanged.end(), 1));
}

// Working memory beyond the texts: ours keeps two diagonal vectors, a line number and a mark per
// line; the baseline the furthest points of every step and a mark per line.
double oursKiB(const QString &a, const QString &b)
{
    const double lines = splitLines(a).size() + splitLines(b).size();
    return (2 * (lines + 3) * sizeof(int) + lines * (2 * sizeof(int) + 1 + sizeof(void *) * 4)) / 1024.0;
}
double plainKiB(const QString &a, const QString &b)
{
    size_t ints = 0;
    plainChanged(a, b, &ints);
    return (double(ints) * sizeof(int) + splitLines(a).size() + splitLines(b).size()) / 1024.0;
}

void BM_OursEdited(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(oursChanged(original(), edited()));
    state.counters["KiB"] = oursKiB(original(), edited());
}
void BM_PlainEdited(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainChanged(original(), edited()));
    state.counters["KiB"] = plainKiB(original(), edited());
}
void BM_OursUnrelated(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(oursChanged(original(), unrelated()));
    state.counters["KiB"] = oursKiB(original(), unrelated());
}
void BM_PlainUnrelated(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(plainChanged(original(), unrelated()));
    state.counters["KiB"] = plainKiB(original(), unrelated());
}

} // namespace

BENCHMARK(BM_OursEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursUnrelated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUnrelated)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const int ours = oursChanged(original(), edited());
    const int plain = plainChanged(original(), edited());
    if (ours != plain) {
        std::fprintf(stderr, "our comparison changes %d lines, the O(ND) search %d\n", ours, plain);
        return 1;
    }
    std::printf("lines changed: %d of %d + %d; working memory ours %.0f KiB, O(ND) search %.0f KiB\n", ours,
                int(splitLines(original()).size()), int(splitLines(edited()).size()), oursKiB(original(), edited()),
                plainKiB(original(), edited()));
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_OursEdited", "BM_PlainEdited", "4,000 lines, scattered edits"},
                                    {"BM_OursUnrelated", "BM_PlainUnrelated", "4,000 lines, every line differs"}});
}
