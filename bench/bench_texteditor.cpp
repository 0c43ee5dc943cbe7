// The text editor beside a plain QPlainTextEdit holding the same 100,000-line text, in the same
// run. Opening: ours takes the text as the server sends it, in 16 KiB data records decoded from
// the server's code page, and paints; the plain widget gets the decoded text in one piece and
// paints (the least any editor must do). A keystroke in the middle of the text until it is
// repainted: ours through its undoable command, the plain widget through its own undo. Replace
// all of 10,000 hits as one undo step: the plain widget once with the usual find-and-replace
// loop in one edit block, once by replacing the whole text in one edit block as ours does. Each
// side reports the heap it holds once the text is open. A text of one 1 MiB line, and one of
// 2 MiB, opened the same two ways: the plain widget lays the line out once, which no editor
// showing it can avoid. A text of 100 MB, of which the editor keeps the first 32 MiB, opened and
// then given a wider window: the highest heap (counted at every allocation, so the peak is
// exact) and resident memory beside the plain widget given the part kept, decoded; the same for
// the script editor (a source of edit type 1, its highlighter on, without the editing services'
// syntax tree and parse); and once more as the client opens a script: a Velt source of 100 MB
// through the editor manager, with the syntax tree and the parse of the editor thread, measured
// once its text is in and once it is parsed (the heap then held is printed as well). Run the
// memory rows alone (--benchmark_filter=HugePeak/Ours, then /Script, /Parsed, then /Plain): memory
// freed by an earlier row is taken again without showing as resident.
#include "benchratio.h"
#include "clientrecords.h"
#include "contextfixture.h"
#include "countingheap.h"
#include "testrecords.h"

#include "scripteditorbench.h"
#include "veltbenchsource.h"

#include "records/zwqrecords.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/texteditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCodec>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Lines = 100000;
constexpr int HitEvery = 10; // 10,000 hits
constexpr int ChunkRoom = 16364;
constexpr int LongLineBytes = 1024 * 1024;
constexpr qint64 HugeTextBytes = 100 * 1000 * 1000;
constexpr quint32 BenchEdit = 5;
const QSize Viewport(900, 700);

std::unique_ptr<ContextFixture> g_fixture;

// Large blocks (the document's text and block arrays) are mapped, not taken from the heap
// proper: both count.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

const QByteArray &serverText()
{
    static const QByteArray text = [] {
        QByteArray bytes;
        for (int line = 1; line <= Lines; ++line) {
            bytes += "Zeile " + QByteArray::number(line) + ": wert = feld + 42; \xe4\xf6\xfc";
            bytes += line % HitEvery == 0 ? " treffer\n" : "\n";
        }
        return bytes;
    }();
    return text;
}

// One line of the given length without a line end.
QByteArray longLine(int length)
{
    QByteArray bytes;
    while (bytes.size() < length)
        bytes += "wert = feld + 42; \xe4\xf6\xfc ";
    bytes.truncate(length);
    return bytes;
}

const QByteArray &serverLongLine()
{
    static const QByteArray text = longLine(LongLineBytes);
    return text;
}

const QByteArray &serverLongerLine()
{
    static const QByteArray text = longLine(2 * LongLineBytes);
    return text;
}

// The 100,000 lines again and again, to 100 MB.
const QByteArray &serverHugeText()
{
    static const QByteArray text = [] {
        QByteArray bytes;
        bytes.reserve(int(HugeTextBytes));
        while (bytes.size() < HugeTextBytes)
            bytes += serverText();
        bytes.truncate(int(HugeTextBytes));
        return bytes;
    }();
    return text;
}

// A Velt source as a server's large script reads, to 100 MB: what the editor keeps is one
// generated source, the dropped rest repeats it.
const QByteArray &serverHugeSource()
{
    static const QByteArray text = [] {
        const QByteArray kept = VeltBenchSource::source(2000000).toLatin1();
        QByteArray bytes;
        bytes.reserve(int(HugeTextBytes));
        while (bytes.size() < HugeTextBytes)
            bytes += kept;
        bytes.truncate(int(HugeTextBytes));
        return bytes;
    }();
    return text;
}

std::vector<std::unique_ptr<ZWQobject>> chunksOf(const QByteArray &text)
{
    std::vector<std::unique_ptr<ZWQobject>> made;
    for (int offset = 0; offset < text.size(); offset += ChunkRoom) {
        const QByteArray part = text.mid(offset, ChunkRoom);
        QByteArray record = TestRecords::record('s', 8, 20 + part.size());
        TestRecords::setField<quint32>(record, 8, BenchEdit);
        record[18] = 1;
        record[19] = char((offset == 0 ? 1 : 0) | (offset + ChunkRoom >= text.size() ? 4 : 0));
        record.replace(20, part.size(), part);
        made.push_back(ClientRecords::make(g_fixture->context(), record));
    }
    return made;
}

const std::vector<std::unique_ptr<ZWQobject>> &chunks()
{
    static const std::vector<std::unique_ptr<ZWQobject>> records = chunksOf(serverText());
    return records;
}

const std::vector<std::unique_ptr<ZWQobject>> &longLineChunks()
{
    static const std::vector<std::unique_ptr<ZWQobject>> records = chunksOf(serverLongLine());
    return records;
}

const std::vector<std::unique_ptr<ZWQobject>> &longerLineChunks()
{
    static const std::vector<std::unique_ptr<ZWQobject>> records = chunksOf(serverLongerLine());
    return records;
}

struct OurEditor
{
    std::unique_ptr<ZWQobject> record;
    std::unique_ptr<TextEditor> editor;
};

// Edit type 0 opens the text editor, any other the script editor.
OurEditor openOurs(const std::vector<std::unique_ptr<ZWQobject>> &text = chunks(), quint8 editType = 0)
{
    QByteArray edit = TestRecords::record('f', 11, 4032);
    edit[8] = char(editType);
    edit[10] = 0x01;
    TestRecords::setTextField(edit, 312, 128, "bench.txt");
    TestRecords::setTextField(edit, 440, 256, "bench.txt");
    TestRecords::setTextField(edit, 696, 256, "bench.txt");
    TestRecords::setField<quint32>(edit, 952, BenchEdit);
    OurEditor ours;
    ours.record = ClientRecords::make(g_fixture->context(), edit);
    auto *record = dynamic_cast<ZWQbcfedit *>(ours.record.get());
    if (editType == 0)
        ours.editor = std::make_unique<TextEditor>(g_fixture->context(), int(BenchEdit), record);
    else
        ours.editor = std::make_unique<AbfragenEditor>(g_fixture->context(), int(BenchEdit), record, nullptr, nullptr);
    ours.editor->setDataTransfer(record);
    ours.editor->applyDesign();
    ours.editor->resize(Viewport);
    ours.editor->show();
    QString message;
    for (const auto &chunk : text)
        ours.editor->processDataRecord(*chunk, message);
    ours.editor->viewport()->repaint();
    return ours;
}

std::unique_ptr<QPlainTextEdit> openPlain(const QByteArray &text = serverText())
{
    auto plain = std::make_unique<QPlainTextEdit>();
    plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    plain->resize(Viewport);
    plain->show();
    plain->setPlainText(QTextCodec::codecForName("ISO-8859-15")->toUnicode(text));
    plain->viewport()->repaint();
    return plain;
}

void BM_Open_Ours(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    double heap = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QElapsedTimer timer;
        timer.start();
        OurEditor ours = openOurs();
        times.add(timer.nsecsElapsed() / 1e9);
        heap = double(heapInUse() - before);
        state.PauseTiming();
        ours.editor.reset();
        state.ResumeTiming();
    }
    times.report(state);
    state.counters["heap_mb"] = heap / (1024.0 * 1024.0);
}

void BM_Open_Plain(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    double heap = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        QElapsedTimer timer;
        timer.start();
        auto plain = openPlain();
        times.add(timer.nsecsElapsed() / 1e9);
        heap = double(heapInUse() - before);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
    times.report(state);
    state.counters["heap_mb"] = heap / (1024.0 * 1024.0);
}

void openLongLineOurs(benchmark::State &state, const std::vector<std::unique_ptr<ZWQobject>> &text)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        OurEditor ours = openOurs(text);
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        ours.editor.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

void openLongLinePlain(benchmark::State &state, const QByteArray &text)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto plain = openPlain(text);
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

void BM_LongLine_Ours(benchmark::State &state)
{
    openLongLineOurs(state, longLineChunks());
}

void BM_LongLine_Plain(benchmark::State &state)
{
    openLongLinePlain(state, serverLongLine());
}

void BM_LongerLine_Ours(benchmark::State &state)
{
    openLongLineOurs(state, longerLineChunks());
}

void BM_LongerLine_Plain(benchmark::State &state)
{
    openLongLinePlain(state, serverLongerLine());
}

// The highest heap and resident memory of opening the 100 MB text, in MiB, on each side
// (negative: not run).
struct Peaks
{
    double heap = -1;
    double resident = -1;
};
Peaks g_hugePeakOurs;
Peaks g_hugePeakScript;
Peaks g_hugePeakLoaded;
Peaks g_hugePeakParsed;
double g_hugeHeldParsed = -1;
Peaks g_hugePeakPlain;

// A field of /proc/self/status in KiB (0 when it cannot be read).
double statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// Where the peaks start: the heap in use and the resident memory now.
struct PeakStart
{
    size_t heap = 0;
    double residentKiB = 0;
};

PeakStart startPeaks()
{
    CountingHeap::resetPeak();
    // The kernel's high-water mark of the resident memory starts again at what is resident.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return {CountingHeap::inUse(), statusKiB("VmRSS")};
}

Peaks peaksSince(const PeakStart &start)
{
    Peaks peaks;
    peaks.heap = double(CountingHeap::peak() - start.heap) / (1024.0 * 1024.0);
    peaks.resident = (statusKiB("VmHWM") - start.residentKiB) / 1024.0;
    return peaks;
}

// What the editor keeps of the 100 MB text: the chunks that fit in its bound.
int keptBytes()
{
    return int(TextEditor::MaxTextBytes / ChunkRoom * ChunkRoom);
}

// The window takes its size once the text is in, as a server's show-all may give it.
void resizeAfterOpening(QPlainTextEdit *editor)
{
    editor->resize(Viewport + QSize(100, 0));
    editor->viewport()->repaint();
}

void hugePeak(benchmark::State &state, quint8 editType, Peaks *peaks)
{
    for (auto _ : state) {
        state.PauseTiming();
        const auto text = chunksOf(serverHugeText());
        const PeakStart start = startPeaks();
        state.ResumeTiming();
        OurEditor ours = openOurs(text, editType);
        resizeAfterOpening(ours.editor.get());
        state.PauseTiming();
        *peaks = peaksSince(start);
        state.counters["peak_heap_mb"] = peaks->heap;
        state.counters["peak_resident_mb"] = peaks->resident;
        if (ours.editor->document()->characterCount() != keptBytes() + 1)
            state.SkipWithError("the kept part differs");
        ours.editor.reset();
        state.ResumeTiming();
    }
}

void BM_HugePeak_Ours(benchmark::State &state)
{
    hugePeak(state, 0, &g_hugePeakOurs);
}

void BM_HugePeak_Script(benchmark::State &state)
{
    hugePeak(state, 1, &g_hugePeakScript);
}

void BM_HugePeak_Parsed(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QByteArray> records = ScriptEditorBench::textRecords(serverHugeSource());
        malloc_trim(0);
        const PeakStart start = startPeaks();
        state.ResumeTiming();
        auto manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
        const auto edit = ClientRecords::make(g_fixture->context(), ScriptEditorBench::editRecord());
        std::unique_ptr<Editor> editor(manager->createEditor(edit.get()));
        editor->resize(Viewport);
        editor->show();
        // One record a turn of the event loop, as the client takes them.
        for (const QByteArray &chunk : records) {
            const auto data = ClientRecords::make(g_fixture->context(), chunk);
            QString error;
            editor->processIncomingData(data.get(), error);
            QCoreApplication::processEvents();
        }
        g_hugePeakLoaded = peaksSince(start);
        AbfragenEditor *inner = editor->getAbfragenEditor();
        const GlobalSyntaxBaum *project = manager->syntaxTree().data();
        const bool parsed = ScriptEditorBench::runUntil(
            [&] {
                return inner->syntaxBaum() != nullptr && !project->isParsing() && !inner->parserTimer()->isActive()
                       && !manager->threadBusy();
            },
            600000);
        editor->resize(Viewport + QSize(100, 0));
        inner->viewport()->repaint();
        state.PauseTiming();
        g_hugePeakParsed = peaksSince(start);
        g_hugeHeldParsed = double(CountingHeap::inUse() - start.heap) / (1024.0 * 1024.0);
        state.counters["loaded_heap_mb"] = g_hugePeakLoaded.heap;
        state.counters["loaded_resident_mb"] = g_hugePeakLoaded.resident;
        state.counters["peak_heap_mb"] = g_hugePeakParsed.heap;
        state.counters["peak_resident_mb"] = g_hugePeakParsed.resident;
        state.counters["held_heap_mb"] = g_hugeHeldParsed;
        if (!parsed)
            state.SkipWithError("the parse did not end");
        else if (inner->document()->characterCount() != keptBytes() + 1)
            state.SkipWithError("the kept part differs");
        editor.reset();
        manager.reset();
        state.ResumeTiming();
    }
}

void BM_HugePeak_Plain(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray kept = serverHugeText().left(keptBytes());
        const PeakStart start = startPeaks();
        state.ResumeTiming();
        auto plain = openPlain(kept);
        resizeAfterOpening(plain.get());
        state.PauseTiming();
        g_hugePeakPlain = peaksSince(start);
        state.counters["peak_heap_mb"] = g_hugePeakPlain.heap;
        state.counters["peak_resident_mb"] = g_hugePeakPlain.resident;
        plain.reset();
        state.ResumeTiming();
    }
}

// A key typed on the middle line, until the view has painted it.
void typeInTheMiddle(QPlainTextEdit *editor, benchmark::State &state)
{
    QTextCursor middle(editor->document()->findBlockByNumber(Lines / 2));
    middle.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(middle);
    editor->centerCursor();
    editor->viewport()->repaint();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(editor, &press);
        editor->viewport()->repaint();
        times.add(timer.nsecsElapsed() / 1e9);
    }
    times.report(state);
}

void BM_Key_Ours(benchmark::State &state)
{
    OurEditor ours = openOurs();
    typeInTheMiddle(ours.editor.get(), state);
}

void BM_Key_Plain(benchmark::State &state)
{
    auto plain = openPlain();
    typeInTheMiddle(plain.get(), state);
}

void BM_ReplaceAll_Ours(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        OurEditor ours = openOurs();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        ours.editor->replace(QStringLiteral("treffer"), QStringLiteral("fund"), {}, true);
        ours.editor->viewport()->repaint();
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        if (ours.editor->document()->characterCount() != serverText().size() - 3 * (Lines / HitEvery) + 1)
            state.SkipWithError("replaced text differs");
        ours.editor.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

void BM_ReplaceAll_PlainLoop(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = openPlain();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QTextDocument *document = plain->document();
        QTextCursor edit(document);
        edit.beginEditBlock();
        QTextCursor hit(document);
        while (!(hit = document->find(QStringLiteral("treffer"), hit)).isNull())
            hit.insertText(QStringLiteral("fund"));
        edit.endEditBlock();
        plain->viewport()->repaint();
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

void BM_ReplaceAll_PlainWhole(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto plain = openPlain();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QTextCursor all(plain->document());
        all.beginEditBlock();
        all.select(QTextCursor::Document);
        QString text = plain->toPlainText();
        text.replace(QStringLiteral("treffer"), QStringLiteral("fund"), Qt::CaseInsensitive);
        all.insertText(text);
        all.endEditBlock();
        plain->viewport()->repaint();
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
    times.report(state);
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
    chunks();
    longLineChunks();
    const auto add = [](const char *name, void (*function)(benchmark::State &), int iterations) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        return std::string(name) + "/iterations:" + std::to_string(iterations);
    };
    std::vector<KrsBench::Pair> pairs;
    pairs.push_back({add("BM_Open/Ours", BM_Open_Ours, 5), add("BM_Open/Plain", BM_Open_Plain, 5),
                     "100,000 lines opened and painted"});
    pairs.push_back({add("BM_Key/Ours", BM_Key_Ours, 200), add("BM_Key/Plain", BM_Key_Plain, 200),
                     "a key in the middle until painted"});
    pairs.push_back({add("BM_LongLine/Ours", BM_LongLine_Ours, 5), add("BM_LongLine/Plain", BM_LongLine_Plain, 5),
                     "one 1 MiB line opened and painted"});
    pairs.push_back({add("BM_LongerLine/Ours", BM_LongerLine_Ours, 3),
                     add("BM_LongerLine/Plain", BM_LongerLine_Plain, 3), "one 2 MiB line opened and painted"});
    const std::string hugePlain = add("BM_HugePeak/Plain", BM_HugePeak_Plain, 1);
    pairs.push_back({add("BM_HugePeak/Ours", BM_HugePeak_Ours, 1), hugePlain, "100 MB text, 32 MiB kept, opened"});
    pairs.push_back({add("BM_HugePeak/Script", BM_HugePeak_Script, 1), hugePlain,
                     "100 MB source, 32 MiB kept, script editor"});
    pairs.push_back({add("BM_HugePeak/Parsed", BM_HugePeak_Parsed, 1), hugePlain,
                     "100 MB source, 32 MiB kept, parsed"});
    const std::string replaceOurs = add("BM_ReplaceAll/Ours", BM_ReplaceAll_Ours, 5);
    pairs.push_back({replaceOurs, add("BM_ReplaceAll/PlainLoop", BM_ReplaceAll_PlainLoop, 5),
                     "replace all 10,000 hits vs find loop"});
    pairs.push_back({replaceOurs, add("BM_ReplaceAll/PlainWhole", BM_ReplaceAll_PlainWhole, 5),
                     "replace all 10,000 hits vs whole text"});
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    const auto printPeaks = [](const char *editor, const Peaks &ours) {
        const std::string heap = std::string("100 MB text, 32 MiB kept: ") + editor + " peak heap";
        const std::string resident = std::string("100 MB text, 32 MiB kept: ") + editor + " peak resident";
        if (ours.heap >= 0 && g_hugePeakPlain.heap > 0)
            std::printf("%-44s %11.0f MiB %10.0f MiB %7.2fx\n", heap.c_str(), ours.heap, g_hugePeakPlain.heap,
                        ours.heap / g_hugePeakPlain.heap);
        if (ours.resident >= 0 && g_hugePeakPlain.resident > 0)
            std::printf("%-44s %11.0f MiB %10.0f MiB %7.2fx\n", resident.c_str(), ours.resident,
                        g_hugePeakPlain.resident, ours.resident / g_hugePeakPlain.resident);
    };
    printPeaks("text", g_hugePeakOurs);
    printPeaks("script", g_hugePeakScript);
    printPeaks("script loaded", g_hugePeakLoaded);
    printPeaks("script parsed", g_hugePeakParsed);
    if (g_hugeHeldParsed >= 0 && g_hugePeakPlain.heap > 0)
        std::printf("%-44s %11.0f MiB %10.0f MiB %7.2fx\n", "100 MB text, 32 MiB kept: parsed, heap held",
                    g_hugeHeldParsed, g_hugePeakPlain.heap, g_hugeHeldParsed / g_hugePeakPlain.heap);
    g_fixture.reset();
    return result;
}
