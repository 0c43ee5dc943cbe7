// Four threads writing 100,000 lines each: through our logger (line building, time stamp,
// code page, one locked write and flush per line) against a plain fprintf + fflush loop that
// writes the same lines to a file. The baseline reads the clock and formats the local date and
// time to the nanosecond for every line, as ours does (clock_gettime, localtime_r, snprintf):
// a fixed time string would leave out work every log line has to do.
#include "benchratio.h"

#include "service/logger.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int Threads = 4;
// One iteration writes 4 x 100,000 = 400,000 lines. The label in main spells these numbers out as
// text, so it has to change along with them.
constexpr int LinesPerThread = 100000;
const char kPayload[] = "Paket bcgfeld verarbeitet, evnr = 4711, evsub = 12, Layout 3";

// kIsRate divides the total by the measured time: 3 iterations give 3 x 4 x 100,000 = 1,200,000
// lines over the seconds they took.
void countLines(benchmark::State &state)
{
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * Threads * LinesPerThread,
                                                   benchmark::Counter::kIsRate);
}

void BM_Logger(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto settings = std::make_unique<QSettings>(folder.path() + QStringLiteral("/krs.conf"),
                                                    QSettings::IniFormat);
        settings->setValue(QStringLiteral("PATHS/BasePath"), folder.path());
        settings->setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
        settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), 1);
        auto *logger = new Logger(settings.get(), LoggingWorker::KeepStandardError); // owned by settings
        logger->setEnabled(true);
        // Both strings are built while the clock is stopped, so the conversion from Latin-1 is not
        // counted against the logger.
        const QString payload = QString::fromLatin1(kPayload);
        const QString source = QStringLiteral("bench_logger.cpp");
        state.ResumeTiming();

        std::vector<std::thread> writers;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value because the loop goes on changing it while the thread runs.
            // payload and source are shared by reference, which holds because the threads are
            // joined before either goes out of scope.
            writers.emplace_back([logger, t, &payload, &source] {
                for (int i = 0; i < LinesPerThread; ++i)
                    logger->log(QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(payload),
                                krsGlobals::Information, source, i);
            });
        }
        // Joined inside the timed part, so an iteration lasts until the slowest writer is through.
        for (std::thread &writer : writers)
            writer.join();

        state.PauseTiming();
        // Deletes the logger along with its parent, so no writer may still be running here.
        settings.reset();
        state.ResumeTiming();
    }
    countLines(state);
}

void BM_PlainFprintf(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        std::FILE *file = std::fopen(QFile::encodeName(folder.path() + QStringLiteral("/plain.log")).constData(), "a");
        if (!file) {
            state.SkipWithError("cannot open the baseline file");
            return;
        }
        state.ResumeTiming();

        std::vector<std::thread> writers;
        for (int t = 0; t < Threads; ++t) {
            writers.emplace_back([file, t] {
                for (int i = 0; i < LinesPerThread; ++i) {
                    timespec now {};
                    clock_gettime(CLOCK_REALTIME, &now);
                    tm local {};
                    // localtime_r fills the caller's own tm; localtime would have the four threads
                    // share one static buffer.
                    localtime_r(&now.tv_sec, &local);
                    char stamp[32];
                    // tm_mon counts from 0, hence the + 1. A stamp such as "05.03
                    // 14:07:09,000012345" takes 24 characters and the closing null, which fits the
                    // 32 bytes.
                    std::snprintf(stamp, sizeof stamp, "%02d.%02d %02d:%02d:%02d,%09ld", local.tm_mday,
                                  local.tm_mon + 1, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec);
                    // The whole line goes out in one call, because stdio locks the stream per
                    // call; split over several calls, lines of different threads could mix.
                    std::fprintf(file, "I %s: thread %d line %d %s in bench_logger.cpp at line %d\n", stamp,
                                 t, i, kPayload, i);
                    std::fflush(file);
                }
            });
        }
        for (std::thread &writer : writers)
            writer.join();

        state.PauseTiming();
        std::fclose(file);
        state.ResumeTiming();
    }
    countLines(state);
}

} // namespace

// The work runs in threads started by the benchmark, so wall time is what counts. Iterations(3)
// and UseRealTime also become part of the reported name.
BENCHMARK(BM_Logger)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainFprintf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    // These names must match the registrations above, suffixes included: another iteration count
    // there changes "iterations:3" here.
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_Logger/iterations:3/real_time",
                                     "BM_PlainFprintf/iterations:3/real_time",
                                     "4 threads x 100,000 log lines"}});
}
