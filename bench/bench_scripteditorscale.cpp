// The script editor on a large Velt source (10,000, 50,000, 100,000 and 200,000 lines;
// KRS_BENCH_SCRIPT_LINES=a,b,... sets the sizes), opened through the editor manager as the client
// opens it: the edit record makes the editor, the text arrives in data records, one per turn of
// the event loop, and the background parse of the editor thread follows; then a person types a
// letter every 40 ms for three seconds in the middle of the text, each key restarting the parse.
// What counts is how long the GUI thread is kept from its event loop: a 1 ms timer notes the gaps
// between its turns (longest and 99th percentile, in the opening with its parse and in the
// typing), and the heap the editor holds at its peak, per line. On a loaded machine a gap also
// holds the time the thread waited for a processor; the "busy" figure is the GUI thread's own
// CPU time between two turns at most, which the load does not lengthen.
// Baseline: a QPlainTextEdit with the regular-expression highlighter of the highlighter benchmark
// given the same text and the same keys: the plain way of showing and colouring a source, which
// colours the whole text once when it is given it and each changed line after a key. It parses
// nothing, so the parse's own work in the editor thread is ours alone; the GUI thread's gaps and
// the heap per line are what the two share.
// The heap is counted at every allocation (countingheap.h): sampling it by walking the
// allocator's lists took half the GUI thread's time while typing in a large source.
// Load-independent beside the gaps: the GUI thread's CPU time of each phase, and the blocks the
// highlighter of ours coloured.
// Ours a second time as the running client gets the source: its records reach a program instance
// from the connection's thread, eight at a time as one read brings them, and the instance routes
// them to its view, which makes the editor window in its window area and shows it when the
// server's show-all comes; the text arrives as fast as the instance takes it. And once more so,
// a source of short functions with a syntax error in each: the parse then reports thousands of
// errors, each a mark of its line, which the editor takes in the GUI thread as the parse ends.
#include "clientrecords.h"
#include "countingheap.h"
#include "contextfixture.h"
#include "scripteditorbench.h"
#include "testrecords.h"
#include "veltbenchsource.h"

#include "engine/networkapp.h"
#include "records/zwqrecords.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/velthighlighter.h"
#include "view/app/networkappviewdefault.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ScriptEditorBench;

// Records handed over to a program instance at once, as the connection hands over what one read
// brought.
constexpr int Group = 8;
const QSize EditorSize(900, 700);

struct Figures
{
    double openLongest = 0;
    double openP99 = 0;
    double openBusy = 0;
    double openCpu = 0;
    double typeLongest = 0;
    double typeP99 = 0;
    double typeBusy = 0;
    double typeCpu = 0;
    double bytesPerLine = 0;
    // What stays in use once the text is in and parsed, without the parse's own passing peak.
    double heldPerLine = 0;
    long long blocksColoured = -1;
    long long parserErrors = -1;
};

// A letter every 40 ms for three seconds, each taken back by the next key's Backspace, on a
// line in the middle of the text.
void typeInTheMiddle(QPlainTextEdit *edit, int lines, GapMonitor &monitor)
{
    QTextCursor cursor(edit->document()->findBlockByNumber(lines / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit->setTextCursor(cursor);
    monitor.note("cursor placed");
    edit->centerCursor();
    monitor.note("view centred");
    QElapsedTimer clock;
    clock.start();
    bool typed = false;
    while (clock.elapsed() < 3000) {
        QTest::keyClick(edit, typed ? Qt::Key_Backspace : Qt::Key_X);
        monitor.note("key");
        typed = !typed;
        QTest::qWait(40);
    }
}

// KRS_BENCH_SCRIPT_DECLARATIONS=1: a source of global declarations only, one a line, as the
// parse service's benchmark has it, in place of the classes and bodies.
QString benchSource(int lines)
{
    if (!qEnvironmentVariableIsSet("KRS_BENCH_SCRIPT_DECLARATIONS"))
        return VeltBenchSource::source(lines);
    QStringList made;
    for (int i = 0; i < lines; ++i)
        made << QStringLiteral("var v%1(9,4);").arg(i);
    return made.join(QLatin1Char('\n'));
}

// Short functions with a syntax error in each, one a function. (In the classes of the source
// above, the parser reports the first few errors only.)
QString sourceWithErrors(int lines)
{
    QStringList made;
    for (int f = 0; made.size() < lines; ++f)
        made << QStringLiteral("f%1(a(X,10))").arg(f) << QStringLiteral("{") << QStringLiteral("    var x(9,4);")
             << QStringLiteral("    x = ) a;") << QStringLiteral("    return x; // TODO pruefen") << QStringLiteral("}")
             << QString();
    return made.mid(0, lines).join(QLatin1Char('\n'));
}

int settleLimitMs()
{
    const int limit = qEnvironmentVariableIntValue("KRS_BENCH_SCRIPT_LIMIT");
    return limit > 0 ? limit : 600000;
}

Figures runOurs(ContextFixture &fixture, int lines)
{
    Figures figures;
    const QByteArray bytes = benchSource(lines).toLatin1();
    const QList<QByteArray> chunks = textRecords(bytes);
    GapMonitor monitor;
    const size_t base = CountingHeap::inUse();
    monitor.start(base);
    auto manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
    const auto record = ClientRecords::make(fixture.context(), editRecord());
    std::unique_ptr<Editor> editor(manager->createEditor(record.get()));
    editor->resize(EditorSize);
    editor->show();
    AbfragenEditor *inner = editor->getAbfragenEditor();
    QObject::connect(manager->syntaxTree().data(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished),
                     [&monitor] { monitor.note("parse result taken"); });
    monitor.note("editor made");
    for (const QByteArray &chunk : chunks) {
        const auto data = ClientRecords::make(fixture.context(), chunk);
        QString error;
        editor->processIncomingData(data.get(), error);
        monitor.note("chunk taken");
        QTest::qWait(1);
    }
    if (inner->document()->blockCount() < lines)
        std::fprintf(stderr, "ours: %d lines of %d arrived\n", inner->document()->blockCount(), lines);
    GlobalSyntaxBaum *project = manager->syntaxTree().data();
    const auto settled = [&] {
        return inner->syntaxBaum() != nullptr && !project->isParsing() && !inner->parserTimer()->isActive()
               && !manager->threadBusy();
    };
    if (!runUntil(settled, settleLimitMs()))
        std::fprintf(stderr, "ours, %d lines: the parse did not end (tree %d, parsing %d, timer %d, busy %d)\n", lines,
                     inner->syntaxBaum() != nullptr, project->isParsing(), inner->parserTimer()->isActive(),
                     manager->threadBusy());
    QTest::qWait(1000);
    monitor.stop();
    size_t peak = monitor.peakAboveBase();
    figures.heldPerLine = double(CountingHeap::inUse() - std::min(base, CountingHeap::inUse())) / lines;
    monitor.takeInto(&figures.openLongest, &figures.openP99, &figures.openBusy, &figures.openCpu);

    monitor.start(base);
    typeInTheMiddle(inner, lines, monitor);
    runUntil(settled, settleLimitMs());
    QTest::qWait(500);
    monitor.stop();
    monitor.takeInto(&figures.typeLongest, &figures.typeP99, &figures.typeBusy, &figures.typeCpu);
    peak = std::max(peak, monitor.peakAboveBase());
    figures.bytesPerLine = double(peak) / lines;
    if (inner->highlighter() != nullptr)
        figures.blocksColoured = inner->highlighter()->passCount();
    editor.reset();
    manager.reset();
    return figures;
}

std::unique_ptr<ZWQobject> programWindow(GlobalContext *context)
{
    QByteArray record = TestRecords::record('w', 1, 3128);
    record[53] = 1;
    record[56] = 0x01;
    return ClientRecords::make(context, record);
}

// The parse of the script editor in the instance's view has ended and nothing waits for it.
bool instanceSettled(NetworkApp &app)
{
    QObject *view = app.targetWindow(-1);
    auto *manager = view ? view->findChild<EditorVerwalter *>() : nullptr;
    auto *editor = view ? view->findChild<AbfragenEditor *>() : nullptr;
    return manager && editor && editor->syntaxBaum() != nullptr && !manager->syntaxTree()->isParsing()
           && !editor->parserTimer()->isActive() && !manager->threadBusy();
}

Figures runThroughInstance(ContextFixture &fixture, int lines, bool withErrors)
{
    Figures figures;
    const QByteArray bytes = (withErrors ? sourceWithErrors(lines) : benchSource(lines)).toLatin1();
    std::vector<ZWQobject *> records;
    records.push_back(ClientRecords::make(fixture.context(), editRecord()).release());
    for (const QByteArray &chunk : textRecords(bytes))
        records.push_back(ClientRecords::make(fixture.context(), chunk).release());
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    records.push_back(ClientRecords::make(fixture.context(), showAll).release());
    GapMonitor monitor;
    const size_t base = CountingHeap::inUse();
    monitor.start(base);
    auto app = std::make_unique<NetworkApp>(1, fixture.context(), nullptr);
    app->processPackage(programWindow(fixture.context()));
    monitor.note("program window made");
    std::atomic<bool> handedOver{false};
    std::thread connection([&app, &records, &handedOver] {
        for (size_t i = 0; i < records.size(); i += Group)
            app->processIncomingBatch(records.data() + i, int(std::min(size_t(Group), records.size() - i)));
        handedOver = true;
    });
    const bool settled = runUntil([&] { return handedOver && instanceSettled(*app); }, settleLimitMs());
    connection.join();
    QObject *view = app->targetWindow(-1);
    AbfragenEditor *inner = view ? view->findChild<AbfragenEditor *>() : nullptr;
    if (!settled || inner == nullptr) {
        std::fprintf(stderr, "instance, %d lines: the parse did not end\n", lines);
        monitor.stop();
        return figures;
    }
    if (inner->document()->blockCount() < lines)
        std::fprintf(stderr, "instance: %d lines of %d arrived\n", inner->document()->blockCount(), lines);
    if (qEnvironmentVariableIsSet("KRS_BENCH_SCRIPT_TRACE"))
        std::fprintf(stderr, "instance: editor %s, %d x %d\n", inner->isVisible() ? "shown" : "hidden",
                     inner->width(), inner->height());
    QTest::qWait(1000);
    monitor.stop();
    size_t peak = monitor.peakAboveBase();
    figures.heldPerLine = double(CountingHeap::inUse() - std::min(base, CountingHeap::inUse())) / lines;
    monitor.takeInto(&figures.openLongest, &figures.openP99, &figures.openBusy, &figures.openCpu);

    monitor.start(base);
    typeInTheMiddle(inner, lines, monitor);
    runUntil([&] { return instanceSettled(*app); }, settleLimitMs());
    QTest::qWait(500);
    monitor.stop();
    monitor.takeInto(&figures.typeLongest, &figures.typeP99, &figures.typeBusy, &figures.typeCpu);
    peak = std::max(peak, monitor.peakAboveBase());
    figures.bytesPerLine = double(peak) / lines;
    if (inner->highlighter() != nullptr)
        figures.blocksColoured = inner->highlighter()->passCount();
    if (withErrors)
        figures.parserErrors = inner->lineMarkMap().keys(AbfragenEditor::ParserError).size();
    app.reset();
    QCoreApplication::processEvents();
    return figures;
}

Figures runPlain(ContextFixture &fixture, int lines)
{
    Figures figures;
    const QString text = benchSource(lines);
    GapMonitor monitor;
    const size_t base = CountingHeap::inUse();
    monitor.start(base);
    auto plain = std::make_unique<QPlainTextEdit>();
    plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    plain->setFont(fixture.context()->font(-14, -1));
    plain->resize(EditorSize);
    plain->show();
    auto highlighter = std::make_unique<VeltBenchSource::RegexHighlighter>(plain->document());
    plain->setPlainText(text);
    QTest::qWait(1000);
    monitor.stop();
    size_t peak = monitor.peakAboveBase();
    figures.heldPerLine = double(CountingHeap::inUse() - std::min(base, CountingHeap::inUse())) / lines;
    monitor.takeInto(&figures.openLongest, &figures.openP99, &figures.openBusy, &figures.openCpu);

    monitor.start(base);
    typeInTheMiddle(plain.get(), lines, monitor);
    QTest::qWait(500);
    monitor.stop();
    monitor.takeInto(&figures.typeLongest, &figures.typeP99, &figures.typeBusy, &figures.typeCpu);
    peak = std::max(peak, monitor.peakAboveBase());
    figures.bytesPerLine = double(peak) / lines;
    highlighter.reset();
    plain.reset();
    return figures;
}

QList<int> sizes()
{
    const QByteArray given = qgetenv("KRS_BENCH_SCRIPT_LINES");
    QList<int> made;
    for (const QByteArray &part : given.split(',')) {
        const int lines = part.trimmed().toInt();
        if (lines > 0)
            made << lines;
    }
    return made.isEmpty() ? QList<int>{10000, 50000, 100000, 200000} : made;
}

double ratio(double ours, double baseline)
{
    return baseline > 0 ? ours / baseline : 0;
}

void print(const char *side, int lines, const Figures &f)
{
    std::printf("%-9s %7d  open: longest %8.1f ms  p99 %6.1f ms  busy %7.1f ms  cpu %7.2f s | typing: longest %7.1f ms"
                "  p99 %6.1f ms  busy %6.1f ms  cpu %6.2f s | peak heap %7.0f B/line, held after opening %7.0f B/line",
                side, lines, f.openLongest, f.openP99, f.openBusy, f.openCpu, f.typeLongest, f.typeP99, f.typeBusy,
                f.typeCpu, f.bytesPerLine, f.heldPerLine);
    if (f.blocksColoured >= 0)
        std::printf(" | blocks coloured %lld", f.blocksColoured);
    if (f.parserErrors >= 0)
        std::printf(" | parser errors marked %lld", f.parserErrors);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    NetworkAppViewDefault::install();
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    std::printf("The script editor opened through the editor manager beside a QPlainTextEdit with a "
                "regular-expression highlighter; gaps of the GUI thread\n");
    double firstOurs = 0;
    int firstLines = 0;
    for (int lines : sizes()) {
        const Figures plain = runPlain(fixture, lines);
        const Figures ours = runOurs(fixture, lines);
        const Figures instance = runThroughInstance(fixture, lines, false);
        const Figures errors = runThroughInstance(fixture, lines, true);
        print("baseline", lines, plain);
        print("ours", lines, ours);
        print("instance", lines, instance);
        print("errors", lines, errors);
        std::printf("%-9s %7d  open longest x%.2f busy x%.2f, typing longest x%.2f busy x%.2f, heap per line x%.2f\n",
                    "ratio", lines, ratio(ours.openLongest, plain.openLongest), ratio(ours.openBusy, plain.openBusy),
                    ratio(ours.typeLongest, plain.typeLongest), ratio(ours.typeBusy, plain.typeBusy),
                    ratio(ours.bytesPerLine, plain.bytesPerLine));
        std::printf("%-9s %7d  open longest x%.2f busy x%.2f, typing longest x%.2f busy x%.2f, heap per line x%.2f"
                    " (through the program instance)\n",
                    "ratio", lines, ratio(instance.openLongest, plain.openLongest),
                    ratio(instance.openBusy, plain.openBusy), ratio(instance.typeLongest, plain.typeLongest),
                    ratio(instance.typeBusy, plain.typeBusy), ratio(instance.bytesPerLine, plain.bytesPerLine));
        std::printf("%-9s %7d  open longest x%.2f busy x%.2f (through the program instance, with a syntax error in "
                    "every function)\n",
                    "ratio", lines, ratio(errors.openLongest, plain.openLongest), ratio(errors.openBusy, plain.openBusy));
        if (firstLines == 0) {
            firstLines = lines;
            firstOurs = ours.bytesPerLine;
        } else {
            std::printf("%-9s %7d  heap per line x%.2f that of %d lines\n", "growth", lines,
                        ratio(ours.bytesPerLine, firstOurs), firstLines);
        }
        std::fflush(stdout);
    }
    return 0;
}
