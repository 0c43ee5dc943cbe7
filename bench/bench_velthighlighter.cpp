// The script editor's highlighting on a generated Velt source of 20,000 lines beside a
// QPlainTextEdit with a QSyntaxHighlighter that colours the same things by regular expression
// (the keywords of the Velt lexer, numbers, both kinds of strings, line and block comments,
// operators): the plain way of colouring a source. Both scroll from the top to the bottom a page
// at a time and repaint each page; the baseline's highlighter colours the whole text once (as
// QSyntaxHighlighter does when it is given a document), ours lexes on request for the visible
// page. Second pair: a key typed in the middle of the text until what it changed is repainted
// with its colours, as the event loop takes a keystroke: the key, then the events it posted (the
// updates of the view, the scroll bars and our gutter, which shows line numbers as the edit record
// asks, and the restart of our parse timer), whose update requests paint. Ours types while a
// parse of the same text runs without pause in a worker thread (as the background parse after
// typing would), the baseline with its highlighter rehighlighting the changed line. The
// keystroke's longest time is reported too: no key may wait for a parse. After each key an
// untimed Backspace takes it out again, on both sides alike, so that every key meets the same
// line: typed on and on, the line became the text's longest and outgrew the view, and from then
// on every key widened the text and scrolled the view sideways, which has Qt repaint all the view
// and its scroll bar whatever the editor does; that measured Qt's sideways scroll, not the key.
// Beside the wall times the GUI thread's own CPU time is printed: on a shared machine a wall
// time also holds the waits for a core, and with the parse running, the process's CPU time
// holds the parse.
// Ours shows the design's colours, which the client loads at its start: without them every kind
// of token took the same grey, unlike the text's, so every name had a range of its own, where in
// the design names are drawn in the text's own colour and need none.
// The baseline leaves names in the text's colour as ours does; a rule of its own for them would
// only make ranges of the view's own colour (and, after the keyword rule, turn keywords back).
#include "benchratio.h"
#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"
#include "veltbenchsource.h"

#include "records/zwqrecords.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/syntaxbaum.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/velthighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Lines = 20000;
constexpr quint32 BenchEdit = 7;
const QSize Viewport(900, 700);

std::unique_ptr<ContextFixture> g_fixture;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The GUI thread's CPU time of each iteration, by benchmark.
std::map<std::string, std::vector<double>> g_cpu;

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Wall and GUI-thread CPU time of one iteration.
class Stopwatch
{
public:
    Stopwatch() : m_cpu(threadCpuSeconds()) { m_wall.start(); }
    double wall() const { return m_wall.nsecsElapsed() / 1e9; }
    double cpu() const { return threadCpuSeconds() - m_cpu; }

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

QString source()
{
    static const QString text = VeltBenchSource::source(Lines);
    return text;
}

using VeltBenchSource::RegexHighlighter;

struct OurEditor
{
    std::unique_ptr<ZWQobject> record;
    std::unique_ptr<AbfragenEditor> editor;
};

OurEditor openOurs()
{
    QByteArray edit = TestRecords::record('f', 11, 4032);
    edit[8] = 1;
    edit[10] = 0x01;
    TestRecords::setTextField(edit, 312, 128, "bench.vlt");
    TestRecords::setTextField(edit, 440, 256, "bench.vlt");
    TestRecords::setTextField(edit, 696, 256, "bench.vlt");
    TestRecords::setField<quint32>(edit, 952, BenchEdit);
    OurEditor ours;
    ours.record = ClientRecords::make(g_fixture->context(), edit);
    auto *record = dynamic_cast<ZWQbcfedit *>(ours.record.get());
    ours.editor = std::make_unique<AbfragenEditor>(g_fixture->context(), int(BenchEdit), record, nullptr, nullptr);
    ours.editor->setDataTransfer(record);
    ours.editor->applyDesign();
    ours.editor->resize(Viewport);
    ours.editor->show();
    // The text arrives as the server sends it, in data records; the last one completes it.
    const QByteArray bytes = source().toLatin1();
    constexpr int ChunkRoom = 16364;
    QString message;
    for (int offset = 0; offset < bytes.size(); offset += ChunkRoom) {
        const QByteArray part = bytes.mid(offset, ChunkRoom);
        QByteArray chunk = TestRecords::record('s', 8, 20 + part.size());
        TestRecords::setField<quint32>(chunk, 8, BenchEdit);
        chunk[19] = char((offset == 0 ? 1 : 0) | (offset + ChunkRoom >= bytes.size() ? 4 : 0));
        chunk.replace(20, part.size(), part);
        const auto record = ClientRecords::make(g_fixture->context(), chunk);
        ours.editor->processDataRecord(*record, message);
    }
    QCoreApplication::processEvents();
    return ours;
}

std::unique_ptr<QPlainTextEdit> openPlain()
{
    auto plain = std::make_unique<QPlainTextEdit>();
    plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    plain->setFont(g_fixture->context()->font(-14, -1));
    plain->resize(Viewport);
    plain->show();
    plain->setPlainText(source());
    QCoreApplication::processEvents();
    return plain;
}

void scrollThrough(QPlainTextEdit *view, const std::function<void()> &highlight)
{
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(0);
    for (;;) {
        highlight();
        view->viewport()->repaint();
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
}

void BM_Scroll_Ours(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        OurEditor ours = openOurs();
        state.ResumeTiming();
        const Stopwatch watch;
        AbfragenEditor *editor = ours.editor.get();
        scrollThrough(editor, [editor]() { editor->scrollBarFinishedChanged(); });
        times.add(watch.wall());
        g_cpu["scroll ours"].push_back(watch.cpu());
        state.counters["passes"] = editor->highlighter()->passCount();
        state.PauseTiming();
        ours.editor.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

void BM_Scroll_Regex(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = openPlain();
        state.ResumeTiming();
        const Stopwatch watch;
        auto highlighter = std::make_unique<RegexHighlighter>(plain->document());
        highlighter->rehighlight();
        scrollThrough(plain.get(), []() {});
        times.add(watch.wall());
        g_cpu["scroll regex"].push_back(watch.cpu());
        state.PauseTiming();
        highlighter.reset();
        plain.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

// Parses the text over and over in a thread of its own until told to stop. The wrapper and its
// tree are made in that thread, as the editor thread owns the service's, so their timers are its.
class ParseLoop
{
public:
    explicit ParseLoop(const QString &folder) : m_folder(folder), m_text(source().toLatin1()) {}
    void run()
    {
        ParserWrapper wrapper(m_folder);
        SyntaxBaum tree(int(BenchEdit), 42, 1, QStringLiteral("bench.vlt"), nullptr, nullptr, false);
        while (!stop.load()) {
            wrapper.startParse(&tree, m_text, 2, QStringLiteral("bench.vlt"));
            ++parses;
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<int> parses{0};

private:
    QString m_folder;
    QByteArray m_text;
};

double g_longestKey = 0;

// One keystroke until painted. Out of line, so that a profiler tells the keystrokes from the
// set-up around them.
__attribute__((noinline)) void keystroke(QPlainTextEdit *view, const std::function<void()> &afterKey)
{
    QTest::keyClick(view, Qt::Key_X);
    if (afterKey)
        afterKey();
    QCoreApplication::sendPostedEvents();
}

// The key taken out again, untimed, until painted.
__attribute__((noinline)) void takeKeyBack(QPlainTextEdit *view, const std::function<void()> &afterKey)
{
    QTest::keyClick(view, Qt::Key_Backspace);
    if (afterKey)
        afterKey();
    QCoreApplication::sendPostedEvents();
}

void BM_Key_Ours(benchmark::State &state)
{
    OurEditor ours = openOurs();
    AbfragenEditor *editor = ours.editor.get();
    QTextCursor middle(editor->document()->findBlockByNumber(Lines / 2));
    middle.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(middle);
    editor->centerCursor();
    editor->setFocus();
    editor->scrollBarFinishedChanged();
    QTemporaryDir folder;
    ParseLoop loop(folder.path());
    std::unique_ptr<QThread> thread(QThread::create([&loop]() { loop.run(); }));
    thread->start();
    while (loop.parses.load() == 0)
        QThread::msleep(1);
    KrsBench::IterationTimes times;
    double longest = 0;
    for (auto _ : state) {
        const Stopwatch watch;
        // The highlight pass follows at once instead of 8 ms later.
        const auto highlight = [editor]() { editor->scrollBarFinishedChanged(); };
        keystroke(editor, highlight);
        const double seconds = watch.wall();
        g_cpu["key ours"].push_back(watch.cpu());
        times.add(seconds);
        longest = qMax(longest, seconds);
        takeKeyBack(editor, highlight);
    }
    loop.stop = true;
    thread->wait();
    times.report(state);
    state.counters["longest_ms"] = longest * 1e3;
    state.counters["parses"] = loop.parses.load();
    g_longestKey = longest;
}

void BM_Key_Regex(benchmark::State &state)
{
    auto plain = openPlain();
    RegexHighlighter highlighter(plain->document());
    highlighter.rehighlight();
    QTextCursor middle(plain->document()->findBlockByNumber(Lines / 2));
    middle.movePosition(QTextCursor::EndOfBlock);
    plain->setTextCursor(middle);
    plain->centerCursor();
    plain->setFocus();
    KrsBench::IterationTimes times;
    double longest = 0;
    for (auto _ : state) {
        const Stopwatch watch;
        keystroke(plain.get(), {});
        const double seconds = watch.wall();
        g_cpu["key regex"].push_back(watch.cpu());
        times.add(seconds);
        longest = qMax(longest, seconds);
        takeKeyBack(plain.get(), {});
    }
    times.report(state);
    state.counters["longest_ms"] = longest * 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toLocal8Bit());
    QApplication app(argc, argv);
    g_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(g_fixture->context(), 0.25, 0.25);
    // The designs, as the client loads them at its start.
    g_fixture->context()->loadModels();
    source();
    const auto add = [](const char *name, void (*function)(benchmark::State &), int iterations) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        return std::string(name) + "/iterations:" + std::to_string(iterations);
    };
    std::vector<KrsBench::Pair> pairs;
    pairs.push_back({add("BM_Scroll/Ours", BM_Scroll_Ours, 5), add("BM_Scroll/Regex", BM_Scroll_Regex, 5),
                     "20,000 lines scrolled a page at a time, highlighted and painted"});
    pairs.push_back({add("BM_Key/Ours", BM_Key_Ours, 200), add("BM_Key/Regex", BM_Key_Regex, 200),
                     "a key in the middle until painted, ours with a parse running"});
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    std::printf("longest keystroke with the parse running: %.2f ms\n", g_longestKey * 1e3);
    std::printf("\nGUI thread CPU, medians                             ours ms    baseline ms    speed\n");
    for (const char *what : {"scroll", "key"}) {
        const double ours = medianOf(g_cpu[std::string(what) + " ours"]);
        const double base = medianOf(g_cpu[std::string(what) + " regex"]);
        if (ours > 0 && base > 0)
            std::printf("%-48s %10.3f %14.3f %7.2fx\n", what, ours * 1e3, base * 1e3, base / ours);
    }
    g_fixture.reset();
    return result;
}
