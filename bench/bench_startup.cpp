// Start-up time: from process start until the main window is shown, for krs and for a minimal Qt
// widgets program that shows one window (this executable started again in that role). Both are
// seen shown the same way: by the window's place in their settings file, which krs saves there
// once its main window is up and the minimal program right after showing its window. Both run
// offscreen under the same HOME. Beside the times it prints the peak resident memory of each at
// that moment (medians of all starts).
#include "benchratio.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kMinimalRole[] = "--krs-minimal-window";
const QString kGeometryKey = QStringLiteral("GENERALS/MainAppWindowGeometry");
const QString kKrsSettings = QStringLiteral("/krs/config/krs.conf");
const QString kMinimalSettings = QStringLiteral("/minimal-window.conf");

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
    // Its place is saved once the window is up, as krs saves its main window's place.
    QTimer::singleShot(0, &window, [&window] {
        QSettings settings(QDir::homePath() + kMinimalSettings, QSettings::IniFormat);
        settings.setValue(kGeometryKey, window.saveGeometry());
        settings.sync();
    });
    window.show();
    return app.exec();
}

// Watches a settings file for the main window's place. Before each start the place is taken out,
// so that only the start under way can put it back; the file is replaced whole, so a look never
// sees half of it.
class ShownWatch
{
public:
    explicit ShownWatch(const QString &settings) : m_path(QDir::homePath() + settings) {}

    void forget() const
    {
        if (!QFile::exists(m_path))
            return;
        QSettings settings(m_path, QSettings::IniFormat);
        settings.remove(kGeometryKey);
        settings.sync();
    }

    bool shown() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\nMainAppWindowGeometry=");
    }

private:
    QString m_path;
};

void stop(QProcess &process)
{
    process.kill();
    process.waitForFinished(10000);
}

// Starts the program and returns once its window was seen shown (true) or it ended (false); the
// place must have been forgotten before.
bool startShown(QProcess &process, const QString &program, const QStringList &arguments, const ShownWatch &watch,
                std::vector<long> &peaks)
{
    process.start(program, arguments);
    while (process.state() != QProcess::NotRunning) {
        if (watch.shown()) {
            peaks.push_back(peakKiB(QString::number(process.processId())));
            return true;
        }
        // Waiting through the process lets it notice an end; a plain sleep would wait for ever
        // on a program that died before its window showed.
        process.waitForFinished(1);
    }
    return false;
}

void measureStartUps(benchmark::State &state, const QString &program, const QStringList &arguments,
                     const ShownWatch &watch, std::vector<long> &peaks)
{
    // The first start of a fresh HOME writes the settings (and krs its design files): not timed.
    {
        QProcess first;
        watch.forget();
        startShown(first, program, arguments, watch, peaks);
        stop(first);
    }
    watch.forget();
    peaks.clear();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        const bool shown = startShown(process, program, arguments, watch, peaks);
        times.add(double(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        stop(process);
        watch.forget();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the program ended before showing its window");
            break;
        }
    }
    times.report(state);
}

void BM_KrsStartup(benchmark::State &state)
{
    // -nb: no host discovery, whose datagrams would leave this machine.
    measureStartUps(state, QStringLiteral(KRS_EXECUTABLE_PATH), {QStringLiteral("-nb")}, ShownWatch(kKrsSettings),
                    g_krsPeaks);
}

void BM_MinimalQtWindow(benchmark::State &state)
{
    measureStartUps(state, QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMinimalRole)},
                    ShownWatch(kMinimalSettings), g_minimalPeaks);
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
