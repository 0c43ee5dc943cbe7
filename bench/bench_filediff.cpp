// The line comparison of two texts: our Myers search against the textbook longest common
// subsequence table (every line pair compared, the whole table kept), on a 4,000-line text with
// scattered edits and on two texts that differ in every line. Both must agree on how many lines
// change before their speeds mean anything; the working memory of each is reported beside it.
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

// The baseline: the full (n+1) x (m+1) table of common-subsequence lengths.
int naiveChanged(const QString &a, const QString &b)
{
    const QStringList x = splitLines(a);
    const QStringList y = splitLines(b);
    const size_t width = size_t(y.size() + 1);
    std::vector<int> table(size_t(x.size() + 1) * width, 0);
    for (int i = x.size() - 1; i >= 0; --i)
        for (int j = y.size() - 1; j >= 0; --j)
            table[size_t(i) * width + size_t(j)] = x.at(i) == y.at(j)
                ? table[size_t(i + 1) * width + size_t(j + 1)] + 1
                : std::max(table[size_t(i + 1) * width + size_t(j)], table[size_t(i) * width + size_t(j + 1)]);
    return x.size() + y.size() - 2 * table[0];
}

// Working memory beyond the texts: ours keeps two diagonal vectors, a line number and a mark per
// line; the baseline its table.
double oursKiB(const QString &a, const QString &b)
{
    const double lines = splitLines(a).size() + splitLines(b).size();
    return (2 * (lines + 3) * sizeof(int) + lines * (2 * sizeof(int) + 1 + sizeof(void *) * 4)) / 1024.0;
}
double naiveKiB(const QString &a, const QString &b)
{
    return double(splitLines(a).size() + 1) * double(splitLines(b).size() + 1) * sizeof(int) / 1024.0;
}

void BM_OursEdited(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(oursChanged(original(), edited()));
    state.counters["KiB"] = oursKiB(original(), edited());
}
void BM_NaiveEdited(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(naiveChanged(original(), edited()));
    state.counters["KiB"] = naiveKiB(original(), edited());
}
void BM_OursUnrelated(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(oursChanged(original(), unrelated()));
    state.counters["KiB"] = oursKiB(original(), unrelated());
}
void BM_NaiveUnrelated(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(naiveChanged(original(), unrelated()));
    state.counters["KiB"] = naiveKiB(original(), unrelated());
}

} // namespace

BENCHMARK(BM_OursEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursUnrelated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveUnrelated)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    const int ours = oursChanged(original(), edited());
    const int naive = naiveChanged(original(), edited());
    if (ours != naive) {
        std::fprintf(stderr, "our comparison changes %d lines, the table %d\n", ours, naive);
        return 1;
    }
    std::printf("lines changed: %d of %d + %d; working memory ours %.0f KiB, table %.0f KiB\n", ours,
                int(splitLines(original()).size()), int(splitLines(edited()).size()), oursKiB(original(), edited()),
                naiveKiB(original(), edited()));
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_OursEdited", "BM_NaiveEdited", "4,000 lines, scattered edits"},
                                    {"BM_OursUnrelated", "BM_NaiveUnrelated", "4,000 lines, every line differs"}});
}
