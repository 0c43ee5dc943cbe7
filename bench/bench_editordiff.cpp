// The editor window's comparison of two 50,000-line versions of a text, from the moment the
// compared version is handed over until the window has painted with the difference marks:
// the comparison runs in the editor thread, then the window levels both texts with filler
// lines, marks every line of every difference and paints. The baseline is the comparison alone
// (FileDiff on the same two texts, called directly), the part of the work no comparison view
// can skip; the ratio shows what levelling, marking and painting add on top of it.
#include "benchratio.h"
#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/zwqrecords.h"
#include "view/editors/editor.h"
#include "view/editors/texteditor.h"
#include "view/viewers/filediff.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

namespace {

constexpr int Lines = 50000;
// With the 20 bytes in front of the text, a full chunk makes a record of 16384 bytes.
constexpr int ChunkRoom = 16364;
// The edit record, the Editor and every text chunk carry this same number.
constexpr quint32 BenchWindow = 9;

// Released explicitly at the end of main, after the editor thread has stopped.
std::unique_ptr<ContextFixture> g_fixture;
std::unique_ptr<QTemporaryDir> g_folder;
QThread *g_editorThread = nullptr;

QByteArray editedVersion()
{
    QByteArray text;
    for (int i = 0; i < Lines; ++i)
        text += "    wert_" + QByteArray::number(i) + " = feld_" + QByteArray::number(i % 50) + " + 1;\n";
    return text;
}

// Every 50th line changed, every 170th missing, two lines added every 230th.
QByteArray comparedVersion()
{
    QByteArray text;
    for (int i = 0; i < Lines; ++i) {
        if (i % 230 == 0)
            text += "    // neu " + QByteArray::number(i) + "\n    // auch neu\n";
        if (i % 170 == 0)
            continue;
        text += "    wert_" + QByteArray::number(i) + " = feld_" + QByteArray::number(i % 50)
                + (i % 50 == 0 ? " + 2;\n" : " + 1;\n");
    }
    return text;
}

// Built on the first call and kept. It stays in bytes because openWindow cuts it into records,
// while compared() holds a QString for loadDiffText.
const QByteArray &edited()
{
    static const QByteArray text = editedVersion();
    return text;
}

const QString &compared()
{
    static const QString text = QString::fromLatin1(comparedVersion());
    return text;
}

QByteArray benchEditRecord()
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    TestRecords::setTextField(record, 312, 128, "lang.txt");
    TestRecords::setTextField(record, 440, 256, "bench/lang.txt");
    TestRecords::setTextField(record, 696, 256, "lang.txt");
    const QByteArray window = TestRecords::window(BenchWindow, 8, 0x03, 0x04, "lang.txt", {});
    // The window part, without its first 48 bytes, fills the record from 952 to its end at 4032.
    // The slice must be the full 3080 bytes, or the replacement would shorten the record.
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

// The Editor is constructed with a pointer to the record. Members are destroyed in reverse order,
// so the window goes before the record.
struct OpenWindow
{
    std::unique_ptr<ZWQobject> record;
    std::unique_ptr<Editor> window;
};

// Opens a window as incoming data would: the edit record first, then the text in chunks. It
// returns only after a first paint, so that paint is not counted in the comparison.
OpenWindow openWindow()
{
    OpenWindow open;
    GlobalContext *context = g_fixture->context();
    open.record = ClientRecords::make(context, benchEditRecord());
    open.window = std::make_unique<Editor>(BenchWindow, 1, dynamic_cast<ZWQbcfedit *>(open.record.get()), context,
                                           g_editorThread);
    QString error;
    open.window->processIncomingData(open.record.get(), error);
    const QByteArray &text = edited();
    for (int offset = 0; offset < text.size(); offset += ChunkRoom) {
        const QByteArray bytes = text.mid(offset, ChunkRoom);
        QByteArray chunk = TestRecords::record('s', 8, 20 + bytes.size());
        TestRecords::setField<quint32>(chunk, 8, BenchWindow);
        chunk[18] = 1;
        // Bit 1 marks the first chunk and bit 4 the last; those between carry 0, and a text that
        // fits one chunk would carry 5.
        chunk[19] = char((offset == 0 ? 1 : 0) | (offset + ChunkRoom >= text.size() ? 4 : 0));
        chunk.replace(20, bytes.size(), bytes);
        const auto record = ClientRecords::make(context, chunk);
        open.window->processIncomingData(record.get(), error);
    }
    open.window->resize(1000, 700);
    open.window->setVisible(true);
    open.window->repaint();
    return open;
}

void BM_DiffMode_Ours(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        // Every iteration gets a window that has never compared anything. Opening and closing it
        // are kept out of both the benchmark's clock and the separate timer.
        state.PauseTiming();
        OpenWindow open = openWindow();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        open.window->openDiff(QStringLiteral("lang.txt;1"));
        open.window->loadDiffText(compared());
        // The comparison runs in the editor thread, so this thread keeps processing events until
        // the window is no longer busy. A bare wait would leave anything posted to this thread
        // undelivered.
        while (open.window->isComparisonBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // repaint paints at once, whereas update would only schedule it and let the painting slip
        // past the timer.
        open.window->repaint();
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        // A comparison that marked nothing would look very fast, so it is reported as an error.
        // The clean-up below still runs.
        if (open.window->diffMarks().isEmpty())
            state.SkipWithError("no differences marked");
        open.window->closeDiff();
        open.window.reset();
        // Carries out pending deleteLater calls now, so that objects left by one window do not
        // burden the next iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    times.report(state);
}

void BM_DiffMode_ComparisonAlone(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    const QString first = QString::fromLatin1(edited());
    for (auto _ : state) {
        FileDiff diff(g_folder->path() + QLatin1Char('/'));
        int found = 0;
        // The count arrives through the signal and is checked right after the timed calls, with no
        // event loop in between, so finished has to be emitted while they run.
        QObject::connect(&diff, &FileDiff::finished, [&found](int count) { found = count; });
        QElapsedTimer timer;
        timer.start();
        diff.compareStrings(first, compared());
        // Fetching the hunks belongs to the timed work, as a caller needs them and not just the
        // count.
        const QList<DiffHunk> hunks = diff.hunks();
        times.add(timer.nsecsElapsed() / 1e9);
        if (found <= 0 || hunks.isEmpty())
            state.SkipWithError("comparison failed");
    }
    times.report(state);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto home = std::make_unique<QTemporaryDir>();
    // Set before QApplication and the fixture are created, so whatever they look up under HOME
    // lands in a temporary folder.
    qputenv("HOME", home->path().toLocal8Bit());
    QApplication app(argc, argv);
    g_folder = std::make_unique<QTemporaryDir>();
    g_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(g_fixture->context(), 0.25, 0.25);
    QThread thread;
    thread.setObjectName(QStringLiteral("EditorThread"));
    thread.start();
    g_editorThread = &thread;
    // Builds both texts now, so that their construction does not fall into the first timed
    // iteration.
    edited();
    compared();
    // Returns the name with the suffix the benchmark library adds for a fixed iteration count, so
    // pairs and registrations cannot drift apart.
    const auto add = [](const char *name, void (*function)(benchmark::State &), int iterations) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        return std::string(name) + "/iterations:" + std::to_string(iterations);
    };
    std::vector<KrsBench::Pair> pairs;
    pairs.push_back({add("BM_DiffMode/Ours", BM_DiffMode_Ours, 5),
                     add("BM_DiffMode/ComparisonAlone", BM_DiffMode_ComparisonAlone, 5),
                     "50,000 lines: to the painted marks vs the comparison alone"});
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    // The thread must have ended before its QThread object is destroyed, and the fixture is
    // released only when nothing runs there any more.
    thread.quit();
    thread.wait();
    g_fixture.reset();
    return result;
}
