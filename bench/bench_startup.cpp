// Start-up time: from process start until the main window is shown, for krs (observed through
// the line its controller logs right after showing the main window) and for a minimal Qt
// widgets program that shows one window (this executable started again in that role, which
// prints a line once its window is shown). Both run offscreen under the same HOME. Beside the
// times it prints the peak resident memory of each at that moment (medians of all starts).
#include "benchratio.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kMinimalRole[] = "--krs-minimal-window";
const QByteArray kShownLine = QByteArrayLiteral("Hauptfenster wird angezeigt.");

// The peak resident memory (VmHWM) of a process in KiB, or -1.
long peakKiB(const QString &process)
{
    QFile status(QStringLiteral("/proc/") + process + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

std::vector<long> g_krsPeaks;
std::vector<long> g_minimalPeaks;

long median(std::vector<long> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runMinimalWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(257, 313);
    window.show();
    std::puts("shown");
    std::fflush(stdout);
    // After the line that stops the clock.
    std::printf("peak %ld\n", peakKiB(QStringLiteral("self")));
    std::fflush(stdout);
    return 0;
}

// Counts the lines that report the main window shown in every log file under HOME, reading only
// what was appended since the last look, so that watching costs the measured program little.
class ShownWatch
{
public:
    int count()
    {
        QDirIterator files(QDir::homePath() + QStringLiteral("/krs"), {QStringLiteral("*.log")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            Seen &seen = m_files[path];
            if (file.size() <= seen.offset)
                continue;
            file.seek(seen.offset);
            // A line cut at the end of the last look is completed by the bytes kept from it.
            const QByteArray appended = file.readAll();
            seen.offset += appended.size();
            const QByteArray text = seen.tail + appended;
            m_count += text.count(kShownLine);
            seen.tail = text.right(kShownLine.size() - 1);
        }
        return m_count;
    }

private:
    struct Seen
    {
        qint64 offset = 0;
        QByteArray tail;
    };
    QMap<QString, Seen> m_files;
    int m_count = 0;
};

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(10000);
}

// Starts krs and returns once its main window was reported shown (true) or it ended (false).
bool startKrs(QProcess &krs, ShownWatch &watch)
{
    const int before = watch.count();
    // -nb: no host discovery, whose datagrams would leave this machine.
    krs.start(QStringLiteral(KRS_EXECUTABLE_PATH), {QStringLiteral("-nb")});
    while (krs.state() != QProcess::NotRunning) {
        if (watch.count() > before) {
            g_krsPeaks.push_back(peakKiB(QString::number(krs.processId())));
            return true;
        }
        // Waiting through the process lets it notice an end; a plain sleep would wait for ever
        // on a krs that died before its window showed.
        krs.waitForFinished(1);
    }
    return false;
}

void BM_KrsStartup(benchmark::State &state)
{
    ShownWatch watch;
    // The first start of a fresh HOME writes the settings and the design files: not timed.
    {
        QProcess first;
        startKrs(first, watch);
        stop(first);
    }
    g_krsPeaks.clear();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess krs;
        const bool shown = startKrs(krs, watch);
        times.add(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        stop(krs);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("krs ended before showing its main window");
            break;
        }
    }
    times.report(state);
}

void BM_MinimalQtWindow(benchmark::State &state)
{
    const QString self = QCoreApplication::applicationFilePath();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess minimal;
        minimal.start(self, {QString::fromLatin1(kMinimalRole)});
        bool shown = false;
        QByteArray output;
        while (!shown && minimal.waitForReadyRead(30000)) {
            output += minimal.readAllStandardOutput();
            shown = output.contains("shown");
        }
        times.add(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        while (!output.contains("peak ") || !output.endsWith('\n')) {
            if (!minimal.waitForReadyRead(30000))
                break;
            output += minimal.readAllStandardOutput();
        }
        const int at = output.indexOf("peak ");
        if (at >= 0)
            g_minimalPeaks.push_back(output.mid(at + 5).trimmed().toLong());
        stop(minimal);
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the minimal program did not show its window");
            break;
        }
    }
    times.report(state);
}

} // namespace

BENCHMARK(BM_KrsStartup)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();
BENCHMARK(BM_MinimalQtWindow)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kMinimalRole) == 0)
        return runMinimalWindow(argc, argv);
    QCoreApplication app(argc, argv);
    const int result = KrsBench::runWithRatios(argc, argv,
                                               {{"BM_KrsStartup/iterations:9/real_time",
                                                 "BM_MinimalQtWindow/iterations:9/real_time",
                                                 "start-up until the main window is shown"}});
    const long krsPeak = median(g_krsPeaks);
    const long minimalPeak = median(g_minimalPeaks);
    if (krsPeak > 0 && minimalPeak > 0)
        std::printf("peak memory when shown: krs %ld KiB, minimal Qt window %ld KiB, ratio %.2f\n", krsPeak,
                    minimalPeak, double(krsPeak) / double(minimalPeak));
    return result;
}
