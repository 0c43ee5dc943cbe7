// The script editor's completion popup over 20,000 proposals (KRS_BENCH_COMPLETION_PROPOSALS
// sets the count) beside a plain QCompleter over a QStringListModel of the same words, attached
// to a QPlainTextEdit as Qt's own "custom completer" example does it. Both take the same keys
// typed into their editor: the letters of a longer word and back with Backspace, each key until
// the popup is filtered, sized, placed and repainted. The completer is the plain way of offering
// words from a list: it filters by prefix with its own proxy (case-sensitive here, as ours is)
// and shows its popup under the cursor; ours filters by a word-start pattern through a sort/filter
// proxy and sizes its two-column popup from the model. The words contain no characters that
// would let the pattern match inside them, so both sides show the same rows. Second pair: the
// popup opened over the whole list (rows built, filtered to nothing typed, shown). Memory: the
// heap each side holds for its model and popup once opened, per proposal.
// Third pair: the same count of record designators as a server sends them (s/8 records of kind 7
// for edit type 1, 97 to a record, and one function) to an editor made by the editor manager, one
// record taken by the manager (median, longest and all), beside the plain way of taking it: its
// names read into a list of texts. Fourth and fifth pairs: in that editor, once its parse has
// ended, Ctrl+Space after "a" until the popup shows, and the keys "00012" each until filtered and
// repainted, beside the QCompleter opened over the designators' names and given the same keys.
#include "benchratio.h"
#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/zwqrecords.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/proposalpair.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/syntaxbaum.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/autovervollstaendigungview.h"
#include "view/editors/editor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

constexpr quint32 BenchCompletionEdit = 9;
const QSize EditorSize(900, 600);
// The first letter is typed before the timing: the keys then never empty the typed word.
const QList<Qt::Key> CompletionKeys = {Qt::Key_O, Qt::Key_N, Qt::Key_T, Qt::Key_O,
                                       Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace,
                                       Qt::Key_Backspace};

std::unique_ptr<ContextFixture> g_completionFixture;
double g_oursBytes = 0;
double g_completerBytes = 0;

size_t completionHeapInUse()
{
    return mallinfo2().uordblks;
}

int proposalCount()
{
    const int count = qEnvironmentVariableIntValue("KRS_BENCH_COMPLETION_PROPOSALS");
    return count > 0 ? count : 20000;
}

// Names as a source and its server would have them: twenty stems, numbered.
const QStringList &proposalWords()
{
    static const QStringList words = [] {
        static const char *const stems[] = {"kunde", "konto", "kosten", "kontakt", "auftrag", "artikel",
                                            "adresse", "betrag", "buchung", "datum", "feld", "gesamt",
                                            "lager", "menge", "nummer", "ort", "preis", "rabatt",
                                            "status", "summe"};
        QStringList list;
        for (int i = 0; list.size() < proposalCount(); ++i)
            list << QStringLiteral("%1%2").arg(QLatin1String(stems[i % 20])).arg(i / 20, 4, 10, QLatin1Char('0'));
        return list;
    }();
    return words;
}

QByteArray completionEditRecord()
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = 2;
    TestRecords::setTextField(record, 312, 128, "b.vlt");
    TestRecords::setTextField(record, 440, 256, "srv/b.vlt");
    TestRecords::setTextField(record, 696, 256, "b.vlt");
    const QByteArray window = TestRecords::window(BenchCompletionEdit, 8, 0x03, 0x04, "b.vlt", {});
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

QByteArray completionChunk(const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    TestRecords::setField<quint32>(record, 8, BenchCompletionEdit);
    record[19] = char(5);
    record.replace(20, bytes.size(), bytes);
    return record;
}

// The script editor with the proposals in its model, its cursor behind "x = k".
struct OursSide
{
    std::unique_ptr<ZWQobject> record;
    std::unique_ptr<AbfragenEditor> editor;

    OursSide()
    {
        GlobalContext *context = g_completionFixture->context();
        record = ClientRecords::make(context, completionEditRecord());
        auto *edit = dynamic_cast<ZWQbcfedit *>(record.get());
        editor = std::make_unique<AbfragenEditor>(context, int(BenchCompletionEdit), edit, nullptr, nullptr);
        editor->setDataTransfer(edit);
        editor->applyDesign();
        editor->applyFont();
        editor->resize(EditorSize);
        editor->show();
        QString error;
        const auto chunk = ClientRecords::make(context, completionChunk("f()\n{\n    x = \n}\n"));
        editor->processDataRecord(*chunk, error);
        QTextCursor cursor(editor->document()->findBlockByNumber(2));
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
        QCoreApplication::processEvents();
    }

    void open()
    {
        QList<ProposalPair> pairs;
        pairs.reserve(proposalWords().size());
        for (const QString &word : proposalWords())
            pairs.append({word, QString()});
        editor->openCompletion(true);
        editor->completionModel()->addProposals(pairs);
        editor->completionModel()->setFilterWord(QString());
        editor->showCompletionPopup();
        editor->completionView()->viewport()->repaint();
    }
};

// Qt's custom completer example: the completer on the text field, the word under the cursor as
// its prefix after every key, its popup under the cursor rectangle.
class CompleterEdit : public QPlainTextEdit
{
public:
    QCompleter *completer = nullptr;

    void open(const QStringList &words)
    {
        completer = new QCompleter(this); // child
        completer->setModel(new QStringListModel(words, completer)); // child of the completer
        completer->setCaseSensitivity(Qt::CaseSensitive);
        completer->setWidget(this);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        showPopup();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        QPlainTextEdit::keyPressEvent(event);
        if (completer != nullptr)
            showPopup();
    }

private:
    void showPopup()
    {
        QTextCursor word = textCursor();
        word.select(QTextCursor::WordUnderCursor);
        const QString prefix = word.selectedText() == QLatin1String("= ") ? QString() : word.selectedText();
        if (prefix != completer->completionPrefix()) {
            completer->setCompletionPrefix(prefix);
            completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
        }
        QRect rect = cursorRect();
        rect.setWidth(completer->popup()->sizeHintForColumn(0)
                      + completer->popup()->verticalScrollBar()->sizeHint().width());
        completer->complete(rect);
        completer->popup()->viewport()->repaint();
    }
};

struct CompleterSide
{
    std::unique_ptr<CompleterEdit> editor = std::make_unique<CompleterEdit>();

    CompleterSide()
    {
        editor->setFont(g_completionFixture->context()->font(-14, -1));
        editor->setPlainText(QStringLiteral("f()\n{\n    x = \n}\n"));
        editor->resize(EditorSize);
        editor->show();
        QTextCursor cursor(editor->document()->findBlockByNumber(2));
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
        QCoreApplication::processEvents();
    }
};

template <typename Side>
void typeKeys(benchmark::State &state, Side &side, QWidget *target)
{
    QTest::keyClick(target, Qt::Key_K);
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        for (Qt::Key key : CompletionKeys) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(target, key);
            times.add(timer.nsecsElapsed() / 1e9);
        }
    }
    state.counters["longest_ms"] = times.longest() * 1e3;
    times.report(state);
    Q_UNUSED(side)
}

void BM_Filter_Ours(benchmark::State &state)
{
    OursSide side;
    side.open();
    typeKeys(state, side, side.editor.get());
    if (!side.editor->isCompletionActive() || !side.editor->completionView()->isVisible())
        state.SkipWithError("the popup closed");
}

void BM_Filter_Completer(benchmark::State &state)
{
    CompleterSide side;
    side.editor->open(proposalWords());
    typeKeys(state, side, side.editor.get());
    if (!side.editor->completer->popup()->isVisible())
        state.SkipWithError("the popup closed");
}

void BM_Open_Ours(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto side = std::make_unique<OursSide>();
        const size_t before = completionHeapInUse();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        side->open();
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        g_oursBytes = double(completionHeapInUse() - before) / proposalWords().size();
        side.reset();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = times.longest() * 1e3;
    times.report(state);
}

void BM_Open_Completer(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto side = std::make_unique<CompleterSide>();
        const size_t before = completionHeapInUse();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        side->editor->open(proposalWords());
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        g_completerBytes = double(completionHeapInUse() - before) / proposalWords().size();
        side.reset();
        state.ResumeTiming();
    }
    times.report(state);
}


// ---- record designators from the server ----------------------------------------------------

constexpr quint32 DesignatorEdit = 11;
constexpr int DesignatorsPerRecord = 97;
const QList<Qt::Key> DesignatorKeys = {Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_1, Qt::Key_2};

const QStringList &designatorNames()
{
    static const QStringList names = [] {
        QStringList made;
        for (int i = 0; i < proposalCount(); ++i)
            made << QStringLiteral("a%1").arg(i, 6, 10, QLatin1Char('0'));
        return made;
    }();
    return names;
}

QByteArray designatorRecord(int first, int count)
{
    QByteArray record = TestRecords::record('s', 8, 20 + Satzbezeichner::RowSize * DesignatorsPerRecord);
    TestRecords::setField<quint32>(record, 8, DesignatorEdit);
    TestRecords::setField<quint16>(record, 16, quint16(count));
    record[18] = 7;
    record[19] = char(first == 0 ? 1 : 0);
    for (int i = 0; i < std::min(count, DesignatorsPerRecord); ++i) {
        char *row = record.data() + 20 + Satzbezeichner::RowSize * i;
        const QByteArray name = designatorNames().at(first + i).toLatin1();
        memcpy(row, name.constData(), size_t(name.size()));
        memcpy(row + 20, "KUNDE", 5);
        memcpy(row + 40, "Kundenstamm", 11);
        record[20 + Satzbezeichner::RowSize * i + 167] = 1;
    }
    return record;
}

QByteArray functionRecord()
{
    QByteArray record = TestRecords::record('s', 8, 20 + 3443);
    TestRecords::setField<quint32>(record, 8, DesignatorEdit);
    TestRecords::setField<quint16>(record, 16, 1);
    record[18] = 6;
    record[19] = 1;
    memcpy(record.data() + 20, "drucke", 6);
    record[20 + 162] = 1;
    return record;
}

// The script editor made by the manager, the designators received, the cursor behind "a" in a
// function body.
struct DesignatorSide
{
    std::unique_ptr<EditorVerwalter> manager = std::make_unique<EditorVerwalter>(nullptr, nullptr, nullptr);
    std::unique_ptr<ZWQobject> record;
    std::unique_ptr<Editor> editor;
    std::vector<double> recordSeconds;

    DesignatorSide()
    {
        GlobalContext *context = g_completionFixture->context();
        QByteArray edit = completionEditRecord();
        edit[8] = 1;
        TestRecords::setField<quint32>(edit, 952, DesignatorEdit);
        record = ClientRecords::make(context, edit);
        editor.reset(manager->createEditor(record.get()));
        editor->resize(EditorSize);
        editor->show();
        QString error;
        QByteArray text = completionChunk("f()\n{\n    x = 1;\n    \n}\n");
        TestRecords::setField<quint32>(text, 8, DesignatorEdit);
        const auto chunk = ClientRecords::make(context, text);
        editor->processIncomingData(chunk.get(), error);
        const auto functions = ClientRecords::make(context, functionRecord());
        manager->processServerData(functions.get(), error);
        for (int first = 0; first < designatorNames().size(); first += DesignatorsPerRecord) {
            const int count = std::min(DesignatorsPerRecord, int(designatorNames().size()) - first);
            const auto designators = ClientRecords::make(context, designatorRecord(first, count));
            QElapsedTimer timer;
            timer.start();
            manager->processServerData(designators.get(), error);
            recordSeconds.push_back(timer.nsecsElapsed() / 1e9);
        }
        AbfragenEditor *typed = inner();
        GlobalSyntaxBaum *project = manager->syntaxTree().data();
        // The first parse starts a while after the text came: until it has placed the function,
        // a completion has no scope to fill.
        (void)QTest::qWaitFor([&] {
            return typed->syntaxBaum() != nullptr && !typed->syntaxBaum()->getSymbolTables().isEmpty()
                   && !project->isParsing() && !typed->parserTimer()->isActive() && !manager->threadBusy();
        }, 60000);
        QTextCursor cursor(typed->document()->findBlockByNumber(3));
        cursor.movePosition(QTextCursor::EndOfBlock);
        typed->setTextCursor(cursor);
        QTest::keyClick(typed, Qt::Key_A);
    }
    AbfragenEditor *inner() const { return editor->getAbfragenEditor(); }
    ~DesignatorSide()
    {
        editor.reset();
        manager.reset();
    }
};

std::unique_ptr<DesignatorSide> g_designators;

DesignatorSide &designatorSide()
{
    if (!g_designators)
        g_designators = std::make_unique<DesignatorSide>();
    return *g_designators;
}

// The median and the longest time one record of designators took to be received.
void BM_ReceiveRecord_Ours(benchmark::State &state)
{
    DesignatorSide &side = designatorSide();
    for (auto _ : state) {
    }
    std::vector<double> seconds = side.recordSeconds;
    std::sort(seconds.begin(), seconds.end());
    if (seconds.empty())
        return;
    state.counters[KrsBench::MedianCounter] = benchmark::Counter(seconds[seconds.size() / 2] * 1e3);
    state.counters["longest_ms"] = seconds.back() * 1e3;
    state.counters["all_s"] = std::accumulate(seconds.begin(), seconds.end(), 0.0);
}

void BM_ReceiveRecord_Plain(benchmark::State &state)
{
    std::vector<double> seconds;
    QStringList names;
    for (auto _ : state) {
        for (int first = 0; first < designatorNames().size(); first += DesignatorsPerRecord) {
            const int count = std::min(DesignatorsPerRecord, int(designatorNames().size()) - first);
            const QByteArray record = designatorRecord(first, count);
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < count; ++i)
                names << QString::fromLatin1(record.constData() + 20 + Satzbezeichner::RowSize * i);
            seconds.push_back(timer.nsecsElapsed() / 1e9);
        }
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters[KrsBench::MedianCounter] = benchmark::Counter(seconds[seconds.size() / 2] * 1e3);
    state.counters["longest_ms"] = seconds.back() * 1e3;
    state.counters["all_s"] = std::accumulate(seconds.begin(), seconds.end(), 0.0);
}

void BM_CtrlSpace_Ours(benchmark::State &state)
{
    DesignatorSide &side = designatorSide();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(side.inner(), Qt::Key_Space, Qt::ControlModifier);
        side.inner()->completionView()->viewport()->repaint();
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        if (!side.inner()->completionView()->isVisible()) {
            state.SkipWithError("no popup");
            break;
        }
        state.counters["rows"] = side.inner()->completionModel()->rowCount();
        QTest::keyClick(side.inner(), Qt::Key_Escape);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = times.longest() * 1e3;
    times.report(state);
}

void BM_DesignatorKeys_Ours(benchmark::State &state)
{
    DesignatorSide &side = designatorSide();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        QTest::keyClick(side.inner(), Qt::Key_Space, Qt::ControlModifier);
        state.ResumeTiming();
        for (Qt::Key key : DesignatorKeys) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(side.inner(), key);
            side.inner()->completionView()->viewport()->repaint();
            times.add(timer.nsecsElapsed() / 1e9);
        }
        state.PauseTiming();
        if (!side.inner()->completionView()->isVisible()) {
            state.SkipWithError("no popup");
            break;
        }
        state.counters["rows"] = side.inner()->completionModel()->rowCount();
        QTest::keyClick(side.inner(), Qt::Key_Escape);
        for (int i = 0; i < DesignatorKeys.size(); ++i)
            QTest::keyClick(side.inner(), Qt::Key_Backspace);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = times.longest() * 1e3;
    times.report(state);
}

void BM_CtrlSpace_Completer(benchmark::State &state)
{
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto side = std::make_unique<CompleterSide>();
        QTest::keyClick(side->editor.get(), Qt::Key_A);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        side->editor->open(designatorNames());
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        side.reset();
        state.ResumeTiming();
    }
    times.report(state);
}

void BM_DesignatorKeys_Completer(benchmark::State &state)
{
    CompleterSide side;
    QTest::keyClick(side.editor.get(), Qt::Key_A);
    side.editor->open(designatorNames());
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        for (Qt::Key key : DesignatorKeys) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(side.editor.get(), key);
            times.add(timer.nsecsElapsed() / 1e9);
        }
        state.PauseTiming();
        for (int i = 0; i < DesignatorKeys.size(); ++i)
            QTest::keyClick(side.editor.get(), Qt::Key_Backspace);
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
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    g_completionFixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(g_completionFixture->context(), 0.25, 0.25);
    proposalWords();
    const auto add = [](const char *name, void (*function)(benchmark::State &), int iterations) {
        benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(iterations);
        return std::string(name) + "/iterations:" + std::to_string(iterations);
    };
    const std::string count = std::to_string(proposalWords().size());
    std::vector<KrsBench::Pair> pairs;
    pairs.push_back({add("BM_Filter/Ours", BM_Filter_Ours, 20), add("BM_Filter/Completer", BM_Filter_Completer, 20),
                     "a key over " + count + " proposals until repainted"});
    pairs.push_back({add("BM_Open/Ours", BM_Open_Ours, 5), add("BM_Open/Completer", BM_Open_Completer, 5),
                     "the popup opened over " + count + " proposals"});
    pairs.push_back({add("BM_ReceiveRecord/Ours", BM_ReceiveRecord_Ours, 1),
                     add("BM_ReceiveRecord/Plain", BM_ReceiveRecord_Plain, 1),
                     "one record of 97 designators taken, of " + count});
    pairs.push_back({add("BM_CtrlSpace/Ours", BM_CtrlSpace_Ours, 5),
                     add("BM_CtrlSpace/Completer", BM_CtrlSpace_Completer, 5),
                     "Ctrl+Space after \"a\" over " + count + " record designators until the popup shows"});
    pairs.push_back({add("BM_DesignatorKeys/Ours", BM_DesignatorKeys_Ours, 3),
                     add("BM_DesignatorKeys/Completer", BM_DesignatorKeys_Completer, 3),
                     "a key of \"00012\" over " + count + " record designators until repainted"});
    const int result = KrsBench::runWithRatios(argc, argv, pairs);
    g_designators.reset();
    std::printf("heap held once opened, per proposal: ours %.0f B, QCompleter %.0f B, ratio %.2f\n", g_oursBytes,
                g_completerBytes, g_completerBytes > 0 ? g_oursBytes / g_completerBytes : 0.0);
    g_completionFixture.reset();
    return result;
}
