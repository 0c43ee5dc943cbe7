// The background parse of a large Velt source (50,000 lines; KRS_BENCH_PARSE_LINES=N sets the
// size) as the script editor asks for it: through the parse service, which hands the editor's
// text to the parser wrapper in the editor thread, until the service reports the parse done.
// Baseline: the same parse done the plain way in this thread: the text read whole from the
// same kind of document and converted to the server code page, as every parse of an editor's
// text needs, then the same wrapper called directly. Both sides run the wrapper in full (lexer,
// parser, tree compiler, extraction, the tree's take-over, freeing the tables of the parse
// before), so the ratio is the cost of the thread and the queue; after a key the service reads
// only the changed characters of the document, which is its own gain over the plain way.
// Each side first parses untimed on the thread it is timed on, until that thread's heap has
// settled: the same parse, of the same instructions, takes up to half again as long after its
// thread's heap has served parses before it, most of that over the first eight (their freed
// objects scatter the next parse's), and glibc gives a new thread the heap of one that ended. Without this the direct
// side was timed on the main thread's fresh heap, the service on an editor thread's heap of
// unknown age (a fresh one, or that of the service benchmark before), which read as an
// overhead of the thread of 0-50 % from run to run.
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
        project.reset();
        thread.quit();
        thread.wait();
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
    int keys = 0;
    bool done = false;
    bool failed = false;
};

// Parses untimed after the timed ones while the gap timer runs.
constexpr int GapParses = 3;
// Untimed parses before the timed ones (see the head comment).
constexpr int SettlingParses = 8;

// Times each parse that prepare (untimed) leads up to, then notes the GUI thread's gaps in
// parses of their own.
void measureService(benchmark::State &state, Service &service, void (Service::*prepare)())
{
    KrsBench::IterationTimes times;
    IterationCpu cpu;
    ThreadCpu editorCpu(service.editorClock, "editor_cpu_ms");
    ThreadCpu guiCpu(currentThreadClock(), "gui_cpu_ms");
    for (int i = 0; i < SettlingParses; ++i) {
        (service.*prepare)();
        service.parse();
    }
    for (auto _ : state) {
        state.PauseTiming();
        (service.*prepare)();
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

void BM_ServiceFirstParse(benchmark::State &state)
{
    Service service;
    measureService(state, service, &Service::open);
}

void BM_ServiceParseAfterKey(benchmark::State &state)
{
    Service service;
    service.open();
    service.parse();
    measureService(state, service, &Service::typeKey);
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

void BM_DirectParse(benchmark::State &state)
{
    ParserWrapper wrapper(g_base->path());
    int result = -1;
    QObject::connect(&wrapper, &ParserWrapper::finished, [&result](int r) { result = r; });
    const QSharedPointer<QTextDocument> document = openDocument();
    KrsBench::IterationTimes times;
    IterationCpu cpu;
    // One tree, as the service keeps it, so each parse also frees the tables of the one before.
    SyntaxBaum tree(1, 2, 43, QStringLiteral("gross.vlt"), QSharedPointer<StructureStore>::create(), nullptr,
                    false);
    const auto parse = [&] {
        wrapper.startParse(&tree, krsGlobals::toServerBytes(document->toPlainText()), 2, QStringLiteral("gross.vlt"));
        SyntaxBaum::SupersededParse superseded;
        tree.takeParseResult(&wrapper, &superseded);
    };
    for (int i = 0; i < SettlingParses; ++i)
        parse();
    for (auto _ : state) {
        cpu.start();
        const auto start = std::chrono::steady_clock::now();
        parse();
        times.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu.stop();
        if (result != 0)
            state.SkipWithError("the source did not parse");
    }
    times.report(state);
    cpu.report(state);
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
    const std::string direct = add("BM_DirectParse", BM_DirectParse);
    benchmark::RegisterBenchmark("BM_IdleGaps", BM_IdleGaps)->Unit(benchmark::kMillisecond)->Iterations(3);
    std::vector<KrsBench::Pair> pairs;
    pairs.push_back({add("BM_ServiceFirstParse", BM_ServiceFirstParse), direct, "first parse, service vs direct"});
    pairs.push_back({add("BM_ServiceParseAfterKey", BM_ServiceParseAfterKey), direct, "parse after a key, service vs direct"});
    std::printf("%d lines; gap_max_ms and gap_p99_ms: the GUI thread's longest and 99th-percentile gap between "
                "turns while the service parses\n",
                lineCount());
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    g_fixture.reset();
    return result;
}
