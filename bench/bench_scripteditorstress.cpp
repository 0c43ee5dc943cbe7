// The script editor on sources that stress it, opened through the editor manager as the client
// opens them (the edit record makes the editor, the text arrives in data records, the background
// parse of the editor thread follows). What counts is how long the GUI thread is kept from its
// event loop: a 1 ms timer notes the gaps between its turns.
// - A long line of syntax errors: main() whose body is one line of "x = ; " repeated 10,000 times
//   (KRS_BENCH_STRESS_REPEATS=a,b,... sets the counts), each statement marked as an error; and
//   the same with one line of nested conditions (KRS_BENCH_STRESS_NESTING=a,b,...). The longest
//   gap while the source opens and is parsed, then while the cursor blinks in that line for three
//   seconds. Baseline: a QPlainTextEdit given the same text whose highlighter underlines the same
//   statements with the toolkit's own wave, the plain way of marking errors.
// - The end of the parse of a 100,000-line source (KRS_BENCH_STRESS_LINES=N sets the size): the
//   longest gap from the moment the parse service reports the parse done, or its first message
//   arrives, until the editor has taken it and a second has passed. Three sources: a regular
//   one, short functions without messages, and short functions that each get a message (after a
//   header and a main), whose messages arrive, mark their lines and are painted on the editor's
//   summary strip. Baseline: the gaps of a GUI thread with nothing to do for as long, which show
//   what the machine's load alone makes of them.
// - The memory of a parse of deeply nested if blocks, 2,500 and 5,000 levels
//   (KRS_BENCH_STRESS_DEPTH=a,b,...), one level a line and all on one line, in an editor thread
//   with a stack of 64 MB (KRS_BENCH_STRESS_STACK_MB), on which 5,000 levels reach the tree
//   compiler: resident memory, its peak above the start, when it passed the service's memory
//   limit, when the service stopped the parse (for its time or memory), when the service reported
//   the parse done, and what stays resident a second after that. Baseline: a regular source of as
//   many lines, parsed whole.
// KRS_BENCH_STRESS_PARTS=errors,nesting,parse-end,memory picks the parts run (all by default);
// KRS_BENCH_STRESS_KINDS=1,2,3 the sources of the parse end (regular, short functions, with
// messages); KRS_BENCH_STRESS_SOURCES=1,2,3 those of the memory (a level a line as type 2 as the
// earlier rows parsed it, the same as type 1 as the edit record's editor does, one line as type 1).
#include "clientrecords.h"
#include "contextfixture.h"
#include "scripteditorbench.h"
#include "testrecords.h"
#include "veltbenchsource.h"

#include "engine/networkapp.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "utilitys/residentmemory.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/scrollsummaryview.h"
#include "view/app/networkappviewdefault.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ScriptEditorBench;

const QSize EditorSize(900, 700);
constexpr int BlinkMs = 3000;
// The editor thread's stack in the memory rows (KRS_BENCH_STRESS_STACK_MB sets it).
const int StackMb = qEnvironmentVariableIntValue("KRS_BENCH_STRESS_STACK_MB") > 0
                        ? qEnvironmentVariableIntValue("KRS_BENCH_STRESS_STACK_MB")
                        : 64;

struct Gaps
{
    double openLongest = 0;
    double openCpu = 0;
    double blinkLongest = 0;
    int blinkPaints = 0;
    double parseEndLongest = 0;
    long long errorsMarked = -1;
};

QList<int> counts(const char *variable, QList<int> fallback)
{
    const QByteArray given = qgetenv(variable);
    QList<int> made;
    for (const QByteArray &part : given.split(',')) {
        const int count = part.trimmed().toInt();
        if (count > 0)
            made << count;
    }
    return made.isEmpty() ? fallback : made;
}

QString errorLine(int repeats)
{
    return QStringLiteral("main()\n{\n") + QStringLiteral("x = ; ").repeated(repeats) + QStringLiteral("\n}\n");
}

QString nestedLine(int depth)
{
    return QStringLiteral("main()\n{\n") + QStringLiteral("if (a) { ").repeated(depth)
           + QStringLiteral("} ").repeated(depth) + QStringLiteral("\n}\n");
}

// Functions of four lines each, outside classes.
QString shortFunctions(int lines)
{
    QStringList made;
    for (int f = 0; made.size() < lines; ++f)
        made << QStringLiteral("f%1(a)").arg(f) << QStringLiteral("{") << QStringLiteral("    return a;")
             << QStringLiteral("}");
    return made.mid(0, lines).join(QLatin1Char('\n'));
}

// Functions of four lines each after a header and a main; each gets a message of the compiler
// (it ends without a return).
QString functionsWithMessages(int lines)
{
    QStringList made{QStringLiteral("header()"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("main()"),
                     QStringLiteral("{"), QStringLiteral("    return;"), QStringLiteral("}")};
    for (int f = 0; made.size() < lines; ++f)
        made << QStringLiteral("f%1(a, b)").arg(f) << QStringLiteral("{")
             << QStringLiteral("    x = a + b * %1;").arg(f) << QStringLiteral("}");
    return made.mid(0, lines).join(QLatin1Char('\n'));
}

bool partRun(const char *part)
{
    const QByteArray parts = qgetenv("KRS_BENCH_STRESS_PARTS");
    return parts.isEmpty() || parts.split(',').contains(QByteArray(part));
}

QString nestedBlocks(int depth)
{
    return QStringLiteral("f()\n{\n") + QStringLiteral("if (a) {\n").repeated(depth)
           + QStringLiteral("}\n").repeated(depth) + QStringLiteral("return;\n}\n");
}

// Counts the paints of a widget: the cursor's blinks each paint its line again.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The cursor placed in the third line, on screen, blinking for three seconds in the focused
// editor.
void blinkInTheLine(QPlainTextEdit *edit, GapMonitor &monitor, Gaps *gaps)
{
    QApplication::setActiveWindow(edit->window());
    edit->setFocus();
    QTextCursor cursor(edit->document()->findBlockByNumber(2));
    cursor.setPosition(cursor.position() + 40);
    edit->setTextCursor(cursor);
    PaintCounter counter;
    edit->viewport()->installEventFilter(&counter);
    QTest::qWait(200);
    monitor.start(CountingHeap::inUse());
    QTest::qWait(BlinkMs);
    monitor.stop();
    edit->viewport()->removeEventFilter(&counter);
    gaps->blinkLongest = monitor.longest();
    gaps->blinkPaints = counter.paints;
}

struct OpenEditor
{
    std::unique_ptr<EditorVerwalter> manager;
    std::unique_ptr<Editor> editor;
    AbfragenEditor *inner = nullptr;
    bool settled() const
    {
        return inner->syntaxBaum() != nullptr && !manager->syntaxTree()->isParsing() && !inner->parserTimer()->isActive()
               && !manager->threadBusy();
    }
};

OpenEditor openEditor(ContextFixture &fixture, const QString &text)
{
    OpenEditor open;
    open.manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
    const auto record = ClientRecords::make(fixture.context(), editRecord());
    open.editor.reset(open.manager->createEditor(record.get()));
    open.editor->resize(EditorSize);
    open.editor->show();
    open.inner = open.editor->getAbfragenEditor();
    for (const QByteArray &chunk : textRecords(text.toLatin1())) {
        const auto data = ClientRecords::make(fixture.context(), chunk);
        QString error;
        open.editor->processIncomingData(data.get(), error);
        QTest::qWait(1);
    }
    return open;
}

int settleLimitMs()
{
    const int limit = qEnvironmentVariableIntValue("KRS_BENCH_STRESS_LIMIT");
    return limit > 0 ? limit : 600000;
}

Gaps runOursLine(ContextFixture &fixture, const QString &text)
{
    Gaps gaps;
    GapMonitor monitor;
    monitor.start(CountingHeap::inUse());
    OpenEditor open = openEditor(fixture, text);
    const auto marked = [&] {
        return open.settled() && open.inner->lineMarkMap().contains(3, AbfragenEditor::ParserError);
    };
    if (!runUntil(marked, settleLimitMs()))
        std::fprintf(stderr, "ours: the parse did not end with the line marked\n");
    QTest::qWait(1000);
    monitor.stop();
    gaps.openLongest = monitor.longest();
    gaps.openCpu = monitor.cpuSeconds();
    gaps.errorsMarked = open.inner->lineMarkMap().size();
    blinkInTheLine(open.inner, monitor, &gaps);
    open.editor.reset();
    open.manager.reset();
    return gaps;
}

// Underlines each statement of the long line, "x = ;" or "if (a) {", with the toolkit's wave.
class WaveHighlighter : public QSyntaxHighlighter
{
public:
    explicit WaveHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
    {
        m_error.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        m_error.setUnderlineColor(Qt::red);
    }

protected:
    void highlightBlock(const QString &text) override
    {
        static const QRegularExpression statement(QStringLiteral("x = ;|if \\(a\\) \\{"));
        for (auto it = statement.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            setFormat(match.capturedStart(), match.capturedLength(), m_error);
        }
    }

private:
    QTextCharFormat m_error;
};

Gaps runPlainLine(ContextFixture &fixture, const QString &text)
{
    Gaps gaps;
    GapMonitor monitor;
    monitor.start(CountingHeap::inUse());
    auto plain = std::make_unique<QPlainTextEdit>();
    plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    plain->setFont(fixture.context()->font(-14, -1));
    plain->resize(EditorSize);
    plain->show();
    auto highlighter = std::make_unique<WaveHighlighter>(plain->document());
    plain->setPlainText(text);
    QTest::qWait(1000);
    monitor.stop();
    gaps.openLongest = monitor.longest();
    gaps.openCpu = monitor.cpuSeconds();
    blinkInTheLine(plain.get(), monitor, &gaps);
    highlighter.reset();
    plain.reset();
    return gaps;
}

void printLine(const char *what, int count, const Gaps &ours, const Gaps &plain)
{
    std::printf("%-8s %6d  ours: open longest %9.1f ms cpu %6.2f s, blink longest %8.1f ms (%d paints), %lld marks"
                " | baseline: open longest %7.1f ms cpu %6.2f s, blink longest %6.1f ms (%d paints)"
                " | ratio open x%.2f blink x%.2f\n",
                what, count, ours.openLongest, ours.openCpu, ours.blinkLongest, ours.blinkPaints, ours.errorsMarked,
                plain.openLongest, plain.openCpu, plain.blinkLongest, plain.blinkPaints,
                plain.openLongest > 0 ? ours.openLongest / plain.openLongest : 0.0,
                plain.blinkLongest > 0 ? ours.blinkLongest / plain.blinkLongest : 0.0);
    std::fflush(stdout);
}

// The window of the parse-end rows: 900 x 700, or KRS_BENCH_STRESS_WINDOW=WxH (a person's
// editor is often as large as the screen).
QSize parseEndWindowSize()
{
    const QList<QByteArray> given = qgetenv("KRS_BENCH_STRESS_WINDOW").split('x');
    if (given.size() == 2 && given.at(0).toInt() > 0 && given.at(1).toInt() > 0)
        return QSize(given.at(0).toInt(), given.at(1).toInt());
    return EditorSize;
}

struct ParseEnd
{
    double longest = 0;
    int marks = 0;
    int summaryPaints = 0;
};

std::unique_ptr<ZWQobject> programWindow(GlobalContext *context)
{
    QByteArray record = TestRecords::record('w', 1, 3128);
    record[53] = 1;
    record[56] = 0x01;
    return ClientRecords::make(context, record);
}

// The longest gap from the parse service's first message or its report of the parse's end,
// whichever comes first, until the editor has taken it and a second has passed; the parser's
// marks and the summary strip's paints in that time. The editor is made by a program instance
// from the records as the connection hands them over, so it has the instance's design and fonts.
ParseEnd runOursParseEnd(ContextFixture &fixture, const QString &text)
{
    ParseEnd figures;
    std::vector<ZWQobject *> records;
    records.push_back(ClientRecords::make(fixture.context(), editRecord()).release());
    for (const QByteArray &chunk : textRecords(text.toLatin1()))
        records.push_back(ClientRecords::make(fixture.context(), chunk).release());
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    records.push_back(ClientRecords::make(fixture.context(), showAll).release());
    GapMonitor monitor;
    monitor.start(CountingHeap::inUse());
    auto app = std::make_unique<NetworkApp>(1, fixture.context(), nullptr);
    app->processPackage(programWindow(fixture.context()));
    QObject *view = app->targetWindow(-1);
    EditorVerwalter *manager = nullptr;
    AbfragenEditor *inner = nullptr;
    Editor *editor = nullptr;
    size_t mark = 0;
    bool begun = false;
    bool ended = false;
    PaintCounter summaryPaints;
    const auto begin = [&] {
        if (!begun) {
            mark = monitor.gapCount();
            summaryPaints.paints = 0;
        }
        begun = true;
    };
    const auto found = [&] {
        if (manager == nullptr && view != nullptr && (manager = view->findChild<EditorVerwalter *>()) != nullptr) {
            GlobalSyntaxBaum *service = manager->syntaxTree().data();
            QObject::connect(service, &GlobalSyntaxBaum::sendParserError, begin);
            QObject::connect(service, qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished), [&] {
                begin();
                ended = true;
            });
        }
        if (editor == nullptr && view != nullptr && (editor = view->findChild<Editor *>()) != nullptr) {
            inner = editor->getAbfragenEditor();
            editor->summaryView()->installEventFilter(&summaryPaints);
            editor->window()->resize(parseEndWindowSize());
        }
        return manager != nullptr && editor != nullptr;
    };
    std::atomic<bool> handedOver{false};
    std::thread connection([&app, &records, &handedOver] {
        for (size_t i = 0; i < records.size(); i += 8)
            app->processIncomingBatch(records.data() + i, int(std::min(size_t(8), records.size() - i)));
        handedOver = true;
    });
    const auto settled = [&] {
        return found() && ended && inner != nullptr && inner->syntaxBaum() != nullptr
               && !manager->syntaxTree()->isParsing() && !inner->parserTimer()->isActive() && !manager->threadBusy();
    };
    if (!runUntil([&] { return handedOver && settled(); }, settleLimitMs()))
        std::fprintf(stderr, "ours: the parse did not end\n");
    connection.join();
    QTest::qWait(1000);
    monitor.stop();
    figures.longest = monitor.longestSince(mark);
    if (inner != nullptr) {
        figures.marks = inner->lineMarkMap().keys(AbfragenEditor::ParserError).size();
        figures.summaryPaints = summaryPaints.paints;
        if (qEnvironmentVariableIsSet("KRS_BENCH_SCRIPT_TRACE"))
            std::fprintf(stderr, "summary strip %d x %d\n", editor->summaryView()->width(),
                         editor->summaryView()->height());
        editor->summaryView()->removeEventFilter(&summaryPaints);
    }
    app.reset();
    // What the instance left to be deleted goes before the baseline's idle time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return figures;
}

double runIdle(int ms)
{
    GapMonitor monitor;
    monitor.start(CountingHeap::inUse());
    QTest::qWait(ms);
    monitor.stop();
    return monitor.longest();
}

struct MemoryFigures
{
    double peakMb = 0;
    double heldMb = 0;
    double overLimitAtS = -1;
    double stoppedAtS = -1;
    double endedAtS = -1;
};

// Resident memory of the parse of the text as a source of its own, sampled every 20 ms, from the
// parse's start until a second after the parse service reported it done.
MemoryFigures runMemory(ContextFixture &fixture, const QString &text, double limitMb, int fileType)
{
    MemoryFigures figures;
    GlobalSyntaxBaum service(fixture.context(), QSharedPointer<ServerSymbolStore>::create(),
                             QSharedPointer<StructureStore>::create());
    QThread thread;
    thread.setObjectName(QStringLiteral("EditorThread"));
    // The parser's nesting bound follows the thread's stack: with the 8 MB of a usual system,
    // 5,000 levels end early in the parser; a system giving threads more lets them reach the
    // tree compiler.
    thread.setStackSize(uint(StackMb) << 20);
    service.moveParserToThread(&thread);
    thread.start();
    const auto document = QSharedPointer<QTextDocument>::create(text);
    service.getSyntaxBaum(1, fileType, 43, QStringLiteral("tief.vlt"), document);
    const qint64 before = ResidentMemory::bytes();
    qint64 peak = before;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const qint64 now = ResidentMemory::bytes();
        peak = std::max(peak, now);
        if (figures.overLimitAtS < 0 && double(now - before) / 1048576.0 > limitMb)
            figures.overLimitAtS = double(clock.elapsed()) / 1000.0;
        if (figures.stoppedAtS < 0 && service.parser() != nullptr && service.parser()->stopRequested())
            figures.stoppedAtS = double(clock.elapsed()) / 1000.0;
    });
    sampler.start(20);
    bool ended = false;
    QObject::connect(&service, qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished), [&] {
        if (!ended)
            figures.endedAtS = double(clock.elapsed()) / 1000.0;
        ended = true;
    });
    service.parseAbfrage(QStringLiteral("tief.vlt"));
    if (!runUntil([&] { return ended && !service.isParsing(); }, settleLimitMs()))
        std::fprintf(stderr, "memory: the parse did not end\n");
    QTest::qWait(1000);
    sampler.stop();
    figures.peakMb = double(peak - before) / 1048576.0;
    figures.heldMb = double(ResidentMemory::bytes() - before) / 1048576.0;
    thread.quit();
    thread.wait();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    NetworkAppViewDefault::install();
    std::printf("The script editor on stressing sources; gaps of the GUI thread\n");
    for (int repeats : partRun("errors") ? counts("KRS_BENCH_STRESS_REPEATS", {10000}) : QList<int>()) {
        const QString text = errorLine(repeats);
        const Gaps plain = runPlainLine(fixture, text);
        const Gaps ours = runOursLine(fixture, text);
        printLine("errors", repeats, ours, plain);
    }
    for (int depth : partRun("nesting") ? counts("KRS_BENCH_STRESS_NESTING", {10000}) : QList<int>()) {
        const QString text = nestedLine(depth);
        const Gaps plain = runPlainLine(fixture, text);
        const Gaps ours = runOursLine(fixture, text);
        printLine("nesting", depth, ours, plain);
    }
    for (int lines : partRun("parse-end") ? counts("KRS_BENCH_STRESS_LINES", {100000}) : QList<int>()) {
        for (const int kind : counts("KRS_BENCH_STRESS_KINDS", {1, 2, 3})) {
            const QString text = kind == 1   ? VeltBenchSource::source(lines)
                                 : kind == 2 ? shortFunctions(lines)
                                             : functionsWithMessages(lines);
            const char *what = kind == 1 ? "" : kind == 2 ? " of short functions" : " of functions with messages";
            const ParseEnd ours = runOursParseEnd(fixture, text);
            const double idle = runIdle(2000);
            std::printf("parse end %6d lines%s  ours: longest %7.1f ms (%d marks, %d summary paints) | baseline idle: "
                        "longest %6.1f ms | ratio x%.2f\n",
                        lines, what, ours.longest, ours.marks, ours.summaryPaints, idle,
                        idle > 0 ? ours.longest / idle : 0.0);
            std::fflush(stdout);
        }
    }
    for (int depth : partRun("memory") ? counts("KRS_BENCH_STRESS_DEPTH", {2500, 5000}) : QList<int>()) {
        // The source type of the earlier rows, then as the editor of the edit record opens them;
        // the baseline is a source of classes, type 2.
        const struct
        {
            const char *what;
            QString text;
            int fileType;
        } sources[] = {{"a level a line, type 2", nestedBlocks(depth), 2},
                       {"a level a line, type 1", nestedBlocks(depth), 1},
                       {"one line, type 1", nestedLine(depth), 1}};
        const QList<int> picked = counts("KRS_BENCH_STRESS_SOURCES", {1, 2, 3});
        for (int i = 0; i < 3; ++i) {
            if (!picked.contains(i + 1))
                continue;
            const auto &source = sources[i];
            const int lines = source.text.count(QLatin1Char('\n')) + 1;
            // The parse service's limit: 512 MB and 16 KB a line.
            const double limitMb = 512.0 + 16.0 * lines / 1024.0;
            const MemoryFigures regular = runMemory(fixture, VeltBenchSource::source(lines), limitMb, 2);
            const MemoryFigures ours = runMemory(fixture, source.text, limitMb, source.fileType);
            std::printf("memory %5d levels, %s (%d lines, limit %.0f MB)  ours: peak %7.0f MB, over the limit at %5.1f s, "
                        "stopped at %5.1f s, ended at %5.1f s, held %7.0f MB | baseline regular source: peak %5.0f MB, "
                        "ended at %5.1f s, held %5.0f MB | ratio peak x%.2f held x%.2f\n",
                        depth, source.what, lines, limitMb, ours.peakMb, ours.overLimitAtS, ours.stoppedAtS,
                        ours.endedAtS, ours.heldMb, regular.peakMb, regular.endedAtS, regular.heldMb,
                        regular.peakMb > 0 ? ours.peakMb / regular.peakMb : 0.0,
                        regular.heldMb > 0 ? ours.heldMb / regular.heldMb : 0.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
