// The background parse of a large Velt source (50,000 lines; KRS_BENCH_PARSE_LINES=N sets the
// size) as the script editor asks for it: through the parse service, which hands the editor's
// text to the parser wrapper in the editor thread, until the service reports the parse done.
// Baseline: the same parse done the plain way: the text read whole from the same document and
// converted to the server code page, as every parse of an editor's text needs, then a wrapper
// of its own called directly, into a tree of its own as the service keeps it. Both sides run
// the wrapper in full (lexer, parser, tree compiler, extraction, the tree's take-over, freeing
// the tables of the parse before), so the ratio is the cost of the thread and the queue; after
// a key the service reads only the changed characters of the document, which is its own gain
// over the plain way.
// The baseline parses in the editor thread itself, timed there, its parses taking turns with
// the service's (the GUI thread waits meanwhile). A parse spends about a third of its time in
// the C library's allocator walking its free lists, which waits on memory: the same parse, of
// the same instructions, runs up to twice as long in one heap as in another (each thread has a
// heap of its own, the main thread's grown by the start-up), as the heap serves more parses,
// and as other processes load the machine's caches. Timed in the main thread, and in
// benchmarks of their own, the service's parse read from 0.63 to 1.67 times the bare one's
// from run to run. Sharing the thread, its heap and the minutes of the run, both sides wait on
// the same memory, so the ratio is the service's own cost. Each side first parses eight times
// untimed.
// cpu_ms is the processor time of the whole process per parse (median): on a busy machine the
// wall times mostly show how long the parsing thread waited for a processor, this does not,
// though it still rises with the load (shared caches; on a virtual machine also time the host
// took from the processor); editor_cpu_ms and gui_cpu_ms split the service's into its two
// threads.
// The GUI thread's gaps between its turns while the service parses are noted by a 1 ms timer
// in parses of their own after the timed ones (the timer's wake-ups cost the process processor
// time that is no part of the service's): the longest gap and the 99th percentile, once for the
// first parse after the text was opened and once for a parse after a key changed one line (the
// goal: no gap above 16 ms, a frame), and beside them the gaps of a GUI thread with nothing to
// do for as long, which show what the machine's load alone makes of them.
#include "benchratio.h"
#include "contextfixture.h"

#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "utilitys/krsglobals.h"

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

namespace {

std::unique_ptr<QTemporaryDir> g_base;
std::unique_ptr<ContextFixture> g_fixture;

int lineCount()
{
    const int lines = qEnvironmentVariableIntValue("KRS_BENCH_PARSE_LINES");
    return lines > 0 ? lines : 50000;
}

const QByteArray &source()
{
    static const QByteArray text = [] {
        QByteArray made;
        const int lines = lineCount();
        for (int i = 0; i < lines; ++i)
            made += "var v" + QByteArray::number(i) + "(9,4);\n";
        return made;
    }();
    return text;
}

// Processor time of the process so far, user and system, in seconds.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor time of one thread so far, in milliseconds.
double threadCpuMs(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// Median processor time of one thread per parse, as a counter of the given name.
class ThreadCpu
{
public:
    ThreadCpu(clockid_t clock, const char *counter) : m_clock(clock), m_counter(counter) {}
    void start() { m_start = threadCpuMs(m_clock); }
    void stop() { m_ms.push_back(threadCpuMs(m_clock) - m_start); }
    void report(benchmark::State &state)
    {
        if (m_ms.empty())
            return;
        std::sort(m_ms.begin(), m_ms.end());
        state.counters[m_counter] = m_ms[m_ms.size() / 2];
    }

private:
    clockid_t m_clock;
    const char *m_counter;
    double m_start = 0;
    std::vector<double> m_ms;
};

clockid_t currentThreadClock()
{
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

// Median processor time per parse, as the counter cpu_ms.
class IterationCpu
{
public:
    void start() { m_start = processCpuSeconds(); }
    void stop() { m_seconds.push_back(processCpuSeconds() - m_start); }
    void report(benchmark::State &state)
    {
        if (m_seconds.empty())
            return;
        std::sort(m_seconds.begin(), m_seconds.end());
        state.counters["cpu_ms"] = m_seconds[m_seconds.size() / 2] * 1e3;
    }

private:
    double m_start = 0;
    std::vector<double> m_seconds;
};

// The gaps between the GUI thread's turns while something runs, in milliseconds.
class GapRecorder
{
public:
    GapRecorder()
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            m_gaps.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    void start()
    {
        m_last = std::chrono::steady_clock::now();
        m_ticker.start();
    }
    void stop() { m_ticker.stop(); }
    // The longest gap and the 99th percentile of all gaps so far.
    void report(benchmark::State &state)
    {
        if (m_gaps.empty())
            return;
        std::vector<double> sorted = m_gaps;
        std::sort(sorted.begin(), sorted.end());
        state.counters["gap_max_ms"] = sorted.back();
        state.counters["gap_p99_ms"] = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
        state.counters["turns"] = double(sorted.size());
    }

private:
    QTimer m_ticker;
    std::chrono::steady_clock::time_point m_last;
    std::vector<double> m_gaps;
};

// The editor's document of the source, laid out as plain text as the editors' documents are.
QSharedPointer<QTextDocument> openDocument()
{
    auto document = QSharedPointer<QTextDocument>::create();
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.data())); // owned by the document
    document->setPlainText(QString::fromLatin1(source()));
    return document;
}

// A parse service with its own editor thread, and the editor's document of the source.
struct Service
{
    Service()
    {
        thread.setObjectName(QStringLiteral("EditorThread"));
        project = std::make_unique<GlobalSyntaxBaum>(g_fixture->context(), QSharedPointer<ServerSymbolStore>::create(),
                                                     QSharedPointer<StructureStore>::create());
        project->moveParserToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            project->parser(), [this] { editorClock = currentThreadClock(); }, Qt::BlockingQueuedConnection);
        QObject::connect(project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished),
                         [this](uint, const QString &error, bool) {
                             done = true;
                             failed = !error.isEmpty();
                         });
    }
    ~Service()
    {
        runInEditorThread([this] {
            directTree.reset();
            directWrapper.reset();
        });
        project.reset();
        thread.quit();
        thread.wait();
    }
    // Runs a function in the editor thread while this one waits.
    template<typename Function>
    void runInEditorThread(Function function)
    {
        QMetaObject::invokeMethod(project->parser(), function, Qt::BlockingQueuedConnection);
    }
    // The baseline: the same text parsed by a wrapper of its own called directly in the editor
    // thread, timed there; the GUI thread waits, so the document is read by one thread at a time.
    double parseDirectly()
    {
        double seconds = 0;
        bool parsed = false;
        runInEditorThread([this, &seconds, &parsed] {
            if (!directWrapper) {
                directWrapper = std::make_unique<ParserWrapper>(g_base->path());
                directTree = std::make_unique<SyntaxBaum>(1, 2, 43, QStringLiteral("gross.vlt"),
                                                          QSharedPointer<StructureStore>::create(), nullptr, false);
            }
            int result = -1;
            const QMetaObject::Connection noted = QObject::connect(directWrapper.get(), &ParserWrapper::finished,
                                                                   [&result](int r) { result = r; });
            const auto start = std::chrono::steady_clock::now();
            {
                directWrapper->startParse(directTree.get(), krsGlobals::toServerBytes(document->toPlainText()), 2,
                                          QStringLiteral("gross.vlt"));
                SyntaxBaum::SupersededParse superseded;
                directTree->takeParseResult(directWrapper.get(), &superseded);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            QObject::disconnect(noted);
            parsed = result == 0;
        });
        return parsed ? seconds : -1.0;
    }
    // Opens the document as the editor would: the first parse reads its whole text.
    void open()
    {
        document = openDocument();
        project->getSyntaxBaum(1, 2, 43, QStringLiteral("gross.vlt"), document);
    }
    // A key in a line of the middle: the text the parse reads changes there only.
    void typeKey()
    {
        QTextCursor cursor(document->findBlockByNumber(lineCount() / 2 + (keys++ % 100)));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QStringLiteral(" "));
    }
    // Parses and waits in the event loop, as the GUI thread would go on.
    bool parse()
    {
        done = false;
        failed = false;
        project->parseAbfrage(QStringLiteral("gross.vlt"));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return !failed;
    }

    QThread thread;
    std::unique_ptr<GlobalSyntaxBaum> project;
    QSharedPointer<QTextDocument> document;
    clockid_t editorClock{};
    // The baseline's wrapper and tree, made and freed in the editor thread.
    std::unique_ptr<ParserWrapper> directWrapper;
    std::unique_ptr<SyntaxBaum> directTree;
    int keys = 0;
    bool done = false;
    bool failed = false;
};

// Parses untimed after the timed ones while the gap timer runs.
constexpr int GapParses = 3;
// Untimed parses before the timed ones (see the head comment).
constexpr int SettlingParses = 8;

// The baseline's times and processor times per parse, measured beside a service benchmark's
// parses and reported by the baseline benchmark registered after it.
struct DirectFigures
{
    KrsBench::IterationTimes times;
    std::vector<double> seconds;
    std::vector<double> cpuMs;
    bool failed = false;
};

// A direct parse in the editor thread, noted with its processor time.
void measureDirect(Service &service, DirectFigures *figures)
{
    const double cpuStart = processCpuSeconds();
    const double seconds = service.parseDirectly();
    const double cpuMs = (processCpuSeconds() - cpuStart) * 1e3;
    if (figures == nullptr)
        return;
    if (seconds < 0) {
        figures->failed = true;
        return;
    }
    figures->times.add(seconds);
    figures->seconds.push_back(seconds);
    figures->cpuMs.push_back(cpuMs);
}

// Times each parse that prepare (untimed) leads up to, taking turns with the baseline's parse of
// the same text (which of the two goes first alternates), then notes the GUI thread's gaps in
// parses of the service alone.
void measureService(benchmark::State &state, Service &service, void (Service::*prepare)(), DirectFigures &direct)
{
    KrsBench::IterationTimes times;
    IterationCpu cpu;
    ThreadCpu editorCpu(service.editorClock, "editor_cpu_ms");
    ThreadCpu guiCpu(currentThreadClock(), "gui_cpu_ms");
    for (int i = 0; i < SettlingParses; ++i) {
        (service.*prepare)();
        service.parse();
        measureDirect(service, nullptr);
    }
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (service.*prepare)();
        const bool directFirst = turn++ % 2 == 1;
        if (directFirst)
            measureDirect(service, &direct);
        state.ResumeTiming();
        cpu.start();
        editorCpu.start();
        guiCpu.start();
        const auto start = std::chrono::steady_clock::now();
        const bool parsed = service.parse();
        times.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        guiCpu.stop();
        editorCpu.stop();
        cpu.stop();
        if (!parsed) {
            state.SkipWithError("the source did not parse");
            return;
        }
        state.PauseTiming();
        if (!directFirst)
            measureDirect(service, &direct);
        state.ResumeTiming();
    }
    times.report(state);
    cpu.report(state);
    editorCpu.report(state);
    guiCpu.report(state);
    GapRecorder gaps;
    for (int i = 0; i < GapParses; ++i) {
        (service.*prepare)();
        gaps.start();
        service.parse();
        gaps.stop();
    }
    gaps.report(state);
}

DirectFigures g_directFirst;
DirectFigures g_directAfterKey;

void BM_ServiceFirstParse(benchmark::State &state)
{
    Service service;
    measureService(state, service, &Service::open, g_directFirst);
}

void BM_ServiceParseAfterKey(benchmark::State &state)
{
    Service service;
    service.open();
    service.parse();
    measureService(state, service, &Service::typeKey, g_directAfterKey);
}

// The same gaps while the GUI thread has nothing to do for a second: what the machine's load
// alone gives, to read the figures above against.
void BM_IdleGaps(benchmark::State &state)
{
    GapRecorder gaps;
    for (auto _ : state) {
        gaps.start();
        QTimer::singleShot(1000, [] {});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gaps.stop();
    }
    gaps.report(state);
}

// Reports the baseline's parses measured beside the service benchmark before it.
void reportDirect(benchmark::State &state, const DirectFigures &figures)
{
    size_t parse = 0;
    for (auto _ : state) {
        if (figures.failed || parse >= figures.seconds.size()) {
            state.SkipWithError("the source did not parse directly");
            return;
        }
        state.SetIterationTime(figures.seconds[parse++]);
    }
    KrsBench::IterationTimes times = figures.times;
    times.report(state);
    std::vector<double> cpuMs = figures.cpuMs;
    std::sort(cpuMs.begin(), cpuMs.end());
    state.counters["cpu_ms"] = cpuMs[cpuMs.size() / 2];
}

void BM_DirectFirstParse(benchmark::State &state)
{
    reportDirect(state, g_directFirst);
}

void BM_DirectParseAfterKey(benchmark::State &state)
{
    reportDirect(state, g_directAfterKey);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toLocal8Bit());
    QApplication application(argc, argv);
    g_base = std::make_unique<QTemporaryDir>();
    const QString base = g_base->path();
    g_fixture = std::make_unique<ContextFixture>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    source();
    const auto add = [](const char *name, void (*function)(benchmark::State &)) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(5);
        return std::string(name) + "/iterations:5";
    };
    // Each baseline reports what was measured beside the service benchmark before it.
    const auto addDirect = [](const char *name, void (*function)(benchmark::State &)) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
        return std::string(name) + "/iterations:5/manual_time";
    };
    benchmark::RegisterBenchmark("BM_IdleGaps", BM_IdleGaps)->Unit(benchmark::kMillisecond)->Iterations(3);
    std::vector<KrsBench::Pair> pairs;
    const std::string first = add("BM_ServiceFirstParse", BM_ServiceFirstParse);
    pairs.push_back({first, addDirect("BM_DirectFirstParse", BM_DirectFirstParse), "first parse, service vs direct"});
    const std::string afterKey = add("BM_ServiceParseAfterKey", BM_ServiceParseAfterKey);
    pairs.push_back({afterKey, addDirect("BM_DirectParseAfterKey", BM_DirectParseAfterKey),
                     "parse after a key, service vs direct"});
    std::printf("%d lines; gap_max_ms and gap_p99_ms: the GUI thread's longest and 99th-percentile gap between "
                "turns while the service parses\n",
                lineCount());
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    g_fixture.reset();
    return result;
}
