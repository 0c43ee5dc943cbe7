// Start-up time: from process start until the main window is shown, for krs (observed through
// the line its controller logs right after showing the main window) and for a minimal Qt
// widgets program that shows one window (this executable started again in that role, which
// prints a line once its window is shown). Both run offscreen under the same HOME.
#include "benchratio.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

const char kMinimalRole[] = "--krs-minimal-window";
const QByteArray kShownLine = QByteArrayLiteral("Hauptfenster wird angezeigt.");

int runMinimalWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(257, 313);
    window.show();
    std::puts("shown");
    std::fflush(stdout);
    return 0;
}

// How often the main window was reported shown in every log file under HOME.
int shownCount()
{
    int count = 0;
    QDirIterator files(QDir::homePath() + QStringLiteral("/krs"), {QStringLiteral("*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            count += file.readAll().count(kShownLine);
    }
    return count;
}

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(10000);
}

// Starts krs and returns once its main window was reported shown (true) or it ended (false).
bool startKrs(QProcess &krs)
{
    const int before = shownCount();
    // -nb: no host discovery, whose datagrams would leave this machine.
    krs.start(QStringLiteral(KRS_EXECUTABLE_PATH), {QStringLiteral("-nb")});
    while (krs.state() != QProcess::NotRunning) {
        if (shownCount() > before)
            return true;
        QThread::usleep(500);
    }
    return false;
}

void BM_KrsStartup(benchmark::State &state)
{
    // The first start of a fresh HOME writes the settings and the design files: not timed.
    {
        QProcess first;
        startKrs(first);
        stop(first);
    }
    for (auto _ : state) {
        QProcess krs;
        const bool shown = startKrs(krs);
        state.PauseTiming();
        stop(krs);
        if (!shown)
            state.SkipWithError("krs ended before showing its main window");
        state.ResumeTiming();
    }
}

void BM_MinimalQtWindow(benchmark::State &state)
{
    const QString self = QCoreApplication::applicationFilePath();
    for (auto _ : state) {
        QProcess minimal;
        minimal.start(self, {QString::fromLatin1(kMinimalRole)});
        bool shown = false;
        while (!shown && minimal.waitForReadyRead(30000))
            shown = minimal.readAllStandardOutput().contains("shown");
        state.PauseTiming();
        stop(minimal);
        if (!shown)
            state.SkipWithError("the minimal program did not show its window");
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_KrsStartup)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_MinimalQtWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kMinimalRole) == 0)
        return runMinimalWindow(argc, argv);
    QCoreApplication app(argc, argv);
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_KrsStartup/iterations:5/real_time",
                                     "BM_MinimalQtWindow/iterations:5/real_time",
                                     "start-up until the main window is shown"}});
}
