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
//
// On two 50,000-line texts with 1 % of the lines changed, ours also runs beside the maintained
// library dtl (Debian libdtl-dev, Wu's O(NP) algorithm), fed the same line numbers so that both
// compare integers, and beside "diff -u" as a process on the two texts written to files (the
// tool a person would use, its start and its output included). Ours and the library must find
// the same change runs.
#include "benchratio.h"

#include "view/viewers/linediff.h"

#include <dtl/dtl.hpp>

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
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

constexpr int LongLines = 50000;

const QString &longOriginal()
{
    static const QString text = sourceText(17, LongLines);
    return text;
}

// One line in a hundred, chosen at random, edited.
const QString &longEdited()
{
    static const QString text = [] {
        QRandomGenerator random(23);
        QStringList lines = splitLines(longOriginal());
        for (QString &line : lines) {
            if (random.bounded(100) == 0)
                line += QStringLiteral(" // geändert");
        }
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }();
    return text;
}

using Runs = std::vector<std::array<int, 4>>;

Runs oursRuns(const QString &a, const QString &b)
{
    Runs runs;
    for (const LineDiff::Change &change : LineDiff(a, b).changes())
        runs.push_back({change.oldStart, change.oldCount, change.newStart, change.newCount});
    return runs;
}

// The library: the lines numbered by a hash as ours numbers them, its edit script composed and
// the changed lines of both texts collected into runs.
Runs libraryRuns(const QString &a, const QString &b)
{
    const QStringList x = splitLines(a);
    const QStringList y = splitLines(b);
    QHash<QString, int> ids;
    std::vector<int> xi(size_t(x.size()));
    std::vector<int> yi(size_t(y.size()));
    for (int i = 0; i < x.size(); ++i)
        xi[size_t(i)] = *ids.insert(x.at(i), ids.value(x.at(i), ids.size()));
    for (int i = 0; i < y.size(); ++i)
        yi[size_t(i)] = *ids.insert(y.at(i), ids.value(y.at(i), ids.size()));
    dtl::Diff<int, std::vector<int>> diff(xi, yi);
    diff.onHuge();
    diff.compose();
    std::vector<char> oldChanged(xi.size(), 0);
    std::vector<char> newChanged(yi.size(), 0);
    for (const auto &element : diff.getSes().getSequence()) {
        if (element.second.type == dtl::SES_DELETE)
            oldChanged[size_t(element.second.beforeIdx - 1)] = 1;
        else if (element.second.type == dtl::SES_ADD)
            newChanged[size_t(element.second.afterIdx - 1)] = 1;
    }
    Runs runs;
    size_t i = 0;
    size_t j = 0;
    while (i < oldChanged.size() || j < newChanged.size()) {
        if ((i < oldChanged.size() && oldChanged[i]) || (j < newChanged.size() && newChanged[j])) {
            const size_t oldStart = i;
            const size_t newStart = j;
            while (i < oldChanged.size() && oldChanged[i])
                ++i;
            while (j < newChanged.size() && newChanged[j])
                ++j;
            runs.push_back({int(oldStart), int(i - oldStart), int(newStart), int(j - newStart)});
        } else {
            ++i;
            ++j;
        }
    }
    return runs;
}

struct DiffFiles
{
    QTemporaryDir folder;
    QString a;
    QString b;
};

const DiffFiles &diffFiles()
{
    static const DiffFiles *files = [] {
        auto *made = new DiffFiles;
        made->a = made->folder.filePath(QStringLiteral("a.txt"));
        made->b = made->folder.filePath(QStringLiteral("b.txt"));
        for (const auto &[path, text] : {std::pair(made->a, longOriginal()), std::pair(made->b, longEdited())}) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text.toUtf8());
        }
        return made;
    }();
    return *files;
}

qint64 diffProcessBytes()
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), diffFiles().a, diffFiles().b});
    diff.waitForFinished(-1);
    return diff.readAllStandardOutput().size();
}

void BM_OursLong(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(oursRuns(longOriginal(), longEdited()));
}
void BM_LibraryLong(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(libraryRuns(longOriginal(), longEdited()));
}
void BM_DiffProcessLong(benchmark::State &state)
{
    diffFiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(diffProcessBytes());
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
BENCHMARK(BM_OursLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffProcessLong)->Unit(benchmark::kMillisecond);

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
    const Runs longOurs = oursRuns(longOriginal(), longEdited());
    if (longOurs != libraryRuns(longOriginal(), longEdited())) {
        std::fprintf(stderr, "our comparison and the library find other change runs on the 50,000 lines\n");
        return 1;
    }
    std::printf("50,000 lines, 1 %% changed: %d change runs\n", int(longOurs.size()));
    return KrsBench::runWithRatios(
        argc, argv,
        {{"BM_OursEdited", "BM_PlainEdited", "4,000 lines, scattered edits"},
         {"BM_OursUnrelated", "BM_PlainUnrelated", "4,000 lines, every line differs"},
         {"BM_OursLong", "BM_LibraryLong", "50,000 lines 1 % changed vs libdtl"},
         {"BM_OursLong", "BM_DiffProcessLong", "50,000 lines 1 % changed vs diff -u process"}});
}
