// UTF-8 <-> ISO 8859-15 over 64 MiB of mixed German text: our converter against QTextCodec
// doing the same conversion (through QString, the only way Qt converts between codecs).
#include "benchratio.h"

#include "zwunicode.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QTextCodec>

namespace {

constexpr int DataSize = 64 * 1024 * 1024;

// Words of a German business text: mostly ASCII, with umlauts, sharp s and the euro sign.
QByteArray mixedUtf8Text()
{
    static const char *const words[] = {
        "Rechnung", "Kunde", "Betrag", "Lieferung", "Auftrag", "Nummer", "und", "der", "die", "das",
        "für", "Größe", "Maß", "Bestätigung", "Änderung", "Übersicht", "Öl", "straße", "Preis",
        "100,00 €", "Zahlung", "fällig", "am", "15.03.2019", "Menge:", "Stück", "Café", "Zürich",
        "Œuvre", "Ž", "\"Angebot\"", "(Skonto)", "3%", "MwSt.", "Gesamt", "Konto", "IBAN", "DE89",
    };
    // A fixed seed yields the same text in every run, so timings of different runs stay
    // comparable.
    QRandomGenerator random(2019);
    QByteArray text;
    // The loop stops after the word that reaches DataSize, and the longest word with its separator
    // is far shorter than 64 bytes, so appending never has to reallocate.
    text.reserve(DataSize + 64);
    while (text.size() < DataSize) {
        text += words[random.bounded(int(sizeof words / sizeof *words))];
        text += random.bounded(12) == 0 ? '\n' : ' ';
    }
    // Cut at a character boundary.
    int end = DataSize;
    // Looks at the first byte to be cut off. If it is a continuation byte (binary 10xxxxxx), the
    // cut would split a character, so it moves back to that character's lead byte. With the three
    // bytes of a euro sign starting at DataSize - 1, end drops by one and the whole sign goes.
    while (end > 0 && (uchar(text.at(end)) & 0xC0) == 0x80)
        --end;
    text.truncate(end);
    return text;
}

const QByteArray &utf8Text()
{
    static const QByteArray text = mixedUtf8Text();
    return text;
}

const QByteArray &latin9Text()
{
    // Every character in the word list exists in ISO 8859-15, so nothing is replaced and each
    // takes one byte; the result is shorter than the UTF-8 text. It is computed once and also
    // serves as the expected output in main.
    static const QByteArray text = QTextCodec::codecForName("ISO-8859-15")->fromUnicode(QString::fromUtf8(utf8Text()));
    return text;
}

void BM_OursUtf8ToLatin9(benchmark::State &state)
{
    const QByteArray &source = utf8Text();
    // The source size is enough, as a character needs at least one byte in UTF-8 and just one in
    // ISO 8859-15. The buffer is reused by all iterations, so its allocation is not timed.
    QByteArray out(source.size(), '\0');
    for (auto _ : state) {
        const int64_t written = zwunicodeFromUtf8(source.constData(), source.size(), out.data(), out.size(), 0);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(out.constData());
    }
    // Throughput counts source bytes, not output bytes, as in the other three benchmarks.
    state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_QTextCodecUtf8ToLatin9(benchmark::State &state)
{
    const QByteArray &source = utf8Text();
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec *latin9 = QTextCodec::codecForName("ISO-8859-15");
    for (auto _ : state) {
        // Both steps are timed, including the intermediate UTF-16 QString and the result array,
        // which are created anew in each iteration.
        const QByteArray out = latin9->fromUnicode(utf8->toUnicode(source));
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_OursLatin9ToUtf8(benchmark::State &state)
{
    const QByteArray &source = latin9Text();
    // Three bytes per character is the worst case: the euro sign is one byte in ISO 8859-15 and
    // three in UTF-8.
    QByteArray out(source.size() * 3, '\0');
    for (auto _ : state) {
        const int64_t written = zwunicodeToUtf8(source.constData(), source.size(), out.data(), out.size(), 0);
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_QTextCodecLatin9ToUtf8(benchmark::State &state)
{
    const QByteArray &source = latin9Text();
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec *latin9 = QTextCodec::codecForName("ISO-8859-15");
    for (auto _ : state) {
        const QByteArray out = utf8->fromUnicode(latin9->toUnicode(source));
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

} // namespace

BENCHMARK(BM_OursUtf8ToLatin9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTextCodecUtf8ToLatin9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursLatin9ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTextCodecLatin9ToUtf8)->Unit(benchmark::kMillisecond);

// Runs the library's steps itself rather than through runWithRatios, because the comparison has to
// come before the measurements and the table shows MiB/s.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Both conversions must agree before their speeds mean anything.
    QByteArray check(latin9Text().size(), '\0');
    // The buffer has exactly the expected length, and both the returned length and the bytes must
    // match. These calls also build the two cached texts before any timing starts.
    const int64_t written = zwunicodeFromUtf8(utf8Text().constData(), utf8Text().size(), check.data(), check.size(), 0);
    if (written != latin9Text().size() || check != latin9Text()) {
        std::fprintf(stderr, "our conversion differs from QTextCodec's\n");
        return 1;
    }

    KrsBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Each direction carries the size of its own source text, since the same characters take fewer
    // bytes in ISO 8859-15.
    const struct
    {
        const char *ours;
        const char *baseline;
        const char *what;
        double megabytes;
    } pairs[] = {
        { "BM_OursUtf8ToLatin9", "BM_QTextCodecUtf8ToLatin9", "UTF-8 -> ISO-8859-15",
          utf8Text().size() / 1048576.0 },
        { "BM_OursLatin9ToUtf8", "BM_QTextCodecLatin9ToUtf8", "ISO-8859-15 -> UTF-8",
          latin9Text().size() / 1048576.0 },
    };
    std::printf("\n%-24s %14s %18s %8s\n", "source bytes", "ours MiB/s", "QTextCodec MiB/s", "ratio");
    for (const auto &pair : pairs) {
        const double ours = reporter.seconds(pair.ours);
        const double base = reporter.seconds(pair.baseline);
        // seconds() is negative for a benchmark that did not run, for instance one excluded by a
        // filter; its row is skipped, which also avoids dividing by zero.
        if (ours <= 0 || base <= 0)
            continue;
        // The ratio is baseline time over our time, so above 1 means ours is faster: for 64 MiB,
        // 0.05 s against 0.2 s prints 1280.0, 320.0 and 4.00x.
        std::printf("%-24s %14.1f %18.1f %7.2fx\n", pair.what, pair.megabytes / ours, pair.megabytes / base,
                    base / ours);
    }
    return 0;
}
