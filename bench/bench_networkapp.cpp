// Records per second handed from a connection's thread to a program's view: the instance's
// batch hand-over (processIncomingData, one wake-up of the GUI thread per batch, processPackages
// routing each record to a view that does nothing) beside the plain way to hand objects to
// another thread in batches: a mutex-protected queue that the producer appends to, one queued
// wake-up of the GUI thread whenever the queue turns non-empty, and a receiver that takes the
// whole queue at once and releases each record. One queued call per record would be a baseline
// that any batching beats.
// A list's 1,000,000 rows streamed as bulk records (s/8) from a connection's thread through the
// instance to a list window, with the GUI thread's longest turn while they arrive (a 5 ms timer's
// largest gap), beside the same records handed to the view one after another in the GUI thread:
// the work the rows need at the least, in one turn.
// Refused records: 10,000 layouts past the nesting bound handed to the instance as its
// connection hands records over, which logs each and tells the person once, beside the same
// records handed to the view alone, which refuses them and tells nobody: the work a refusal
// needs at the least.
#include "benchratio.h"

#include "contextfixture.h"
#include "clientrecords.h"
#include "recordingview.h"
#include "testrecords.h"

#include "listtestrecords.h"

#include "engine/networkapp.h"
#include "service/issuemanager.h"
#include "view/app/networkappviewdefault.h"
#include "view/forms/framewidget.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"
#include "records/recordcatalogue.h"
#include "records/zwqobject.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int Records = 100000;

bool waitUntil(const std::function<bool()> &done)
{
    for (int turns = 0; turns < 20000000; ++turns) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
}

void BM_BatchHandOver(benchmark::State &state)
{
    ContextFixture fixture;
    RecordingView::install();
    NetworkApp app(1, fixture.context(), nullptr);
    app.createDefaultView();
    if (auto *view = qobject_cast<RecordingView *>(app.targetWindow(-1)))
        view->keepKinds = false;
    const QByteArray bytes = TestRecords::marker(1);
    for (auto _ : state) {
        const int start = RecordingView::recordsRendered().load();
        std::thread producer([&app, &bytes] {
            for (int i = 0; i < Records; ++i) {
                std::unique_ptr<ZWQobject> record = RecordCatalogue::createRecord(bytes.constData());
                QMutexLocker locker(&app.listenerMutex());
                app.processIncomingData(record.release());
            }
        });
        const bool done = waitUntil([&] { return RecordingView::recordsRendered().load() - start >= Records; });
        producer.join();
        if (!done) {
            state.SkipWithError("records missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Records);
    RecordingView::uninstall();
}

// Takes the queued records in the GUI thread, a whole batch per wake-up, and releases them.
class Receiver : public QObject
{
public:
    // Called in the producer's thread.
    void put(ZWQobject *record)
    {
        QMutexLocker locker(&mutex);
        queue.push_back(record);
        if (queue.size() == 1)
            QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    }
    void drain()
    {
        std::vector<ZWQobject *> batch;
        {
            QMutexLocker locker(&mutex);
            batch.swap(queue);
        }
        for (ZWQobject *record : batch)
            delete record;
        count += int(batch.size());
    }
    QMutex mutex;
    std::vector<ZWQobject *> queue;
    int count = 0;
};

void BM_MutexQueue(benchmark::State &state)
{
    Receiver receiver;
    const QByteArray bytes = TestRecords::marker(1);
    for (auto _ : state) {
        receiver.count = 0;
        std::thread producer([&receiver, &bytes] {
            for (int i = 0; i < Records; ++i)
                receiver.put(RecordCatalogue::createRecord(bytes.constData()).release());
        });
        const bool done = waitUntil([&] { return receiver.count >= Records; });
        producer.join();
        if (!done) {
            state.SkipWithError("records missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Records);
}

constexpr int Refused = 10000;
constexpr qint32 FormWindow = 100;

std::unique_ptr<ZWQobject> make(GlobalContext *context, char group, quint8 number, int size,
                                const std::function<void(QByteArray &)> &fill)
{
    QByteArray bytes = TestRecords::record(group, number, size);
    fill(bytes);
    return ClientRecords::make(context, bytes);
}

std::unique_ptr<ZWQobject> nestedLayout(GlobalContext *context, qint32 number)
{
    return make(context, 'g', 9, 288, [number](QByteArray &bytes) {
        bytes[9] = 3;
        TestRecords::setField<qint32>(bytes, 32, number);
        TestRecords::setField<qint32>(bytes, 48, number);
        TestRecords::setField<qint32>(bytes, 52, FormWindow);
        TestRecords::setField<qint32>(bytes, 56, std::min(number - 1, FrameWidget::MaxLayoutDepth));
    });
}

// A program whose form window 100 holds layouts nested down to the bound.
void openDeepForm(NetworkApp &app, GlobalContext *context)
{
    for (const qint32 window : {0, FormWindow}) {
        app.processPackage(make(context, 'w', 1, 3128, [window](QByteArray &bytes) {
            TestRecords::setField<qint32>(bytes, 48, window);
            bytes[53] = 1;
            bytes[56] = char(window == 0 ? 0x01 : 0);
        }));
    }
    app.processPackage(make(context, 'w', 2, 24, [](QByteArray &bytes) {
        bytes[8] = 1;
        bytes[9] = 1;
        bytes[10] = 1;
        bytes[11] = 1;
        TestRecords::setField<quint32>(bytes, 12, FormWindow);
    }));
    for (qint32 number = 1; number <= FrameWidget::MaxLayoutDepth; ++number)
        app.processPackage(nestedLayout(context, number));
}

void refuse(benchmark::State &state, bool throughInstance)
{
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    NetworkAppViewDefault::install();
    NetworkApp app(1, fixture.context(), nullptr);
    openDeepForm(app, fixture.context());
    std::vector<std::unique_ptr<ZWQobject>> records;
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        records.clear();
        for (int i = 0; i < Refused; ++i)
            records.push_back(nestedLayout(fixture.context(), FrameWidget::MaxLayoutDepth + 1 + i));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        NetworkAppViewBase *view = app.targetWindow(-1);
        if (throughInstance) {
            // Handed over as the connection's dispatcher does, and routed as they arrive.
            std::vector<ZWQobject *> handed;
            for (auto &record : records)
                handed.push_back(record.release());
            app.processIncomingBatch(handed.data(), int(handed.size()));
            app.processPackages();
        } else {
            for (auto &record : records) {
                QString message;
                benchmark::DoNotOptimize(view->renderModel(std::move(record), message));
            }
        }
        QCoreApplication::processEvents();
        times.add(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        if (IssueManager *issues = app.issueManager())
            issues->closeAllIssues();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    times.report(state);
    state.SetItemsProcessed(state.iterations() * Refused);
}

constexpr quint32 ListWindow = 5;
constexpr int StreamRows = 1000000;
constexpr int StreamColumns = 20;

QList<ListTestRecords::Column> streamColumns()
{
    QList<ListTestRecords::Column> result = {{"Nr", 'E', 8}, {"Datum", 'D', 10}, {"Name", 'X', 20}};
    for (int c = result.size(); c < StreamColumns; ++c)
        result.append({QStringLiteral("Feld %1").arg(c), 'X', 8});
    return result;
}

QByteArray streamDefinition(quint8 function)
{
    QByteArray record = ListTestRecords::listDefinition(ListWindow, streamColumns(), function);
    TestRecords::setField<qint32>(record, 24, StreamRows);
    TestRecords::setTextField(record, 10160 + 72, 128, "Zeilen");
    record[10160 + 7] = 0x01;
    TestRecords::setField<double>(record, 10160 + 40, 200.0);
    TestRecords::setField<double>(record, 10160 + 48, 100.0);
    return record;
}

// The list's records as a server sends them: its definition, the rows in bulk records of about
// 16 KB, the definition again with function 5 and the record that shows everything.
std::vector<QByteArray> streamRecords()
{
    std::vector<QByteArray> records = {streamDefinition(1)};
    QList<QStringList> batch;
    int payload = 0;
    for (int i = 0; i < StreamRows; ++i) {
        QStringList cells = {QString::number(i),
                             QDate(2000, 1, 1).addDays((i * 7919) % 9000).toString(QStringLiteral("dd.MM.yyyy")),
                             QStringLiteral("Kunde %1").arg(i)};
        for (int c = cells.size(); c < StreamColumns; ++c)
            cells.append(QStringLiteral("F%1-%2").arg(c).arg(i % 97));
        const int size = cells.join(QLatin1Char('.')).size() + 1;
        if (payload + size > 16000) {
            records.push_back(ListTestRecords::bulkRows(ListWindow, batch));
            batch.clear();
            payload = 0;
        }
        batch.append(cells);
        payload += size;
    }
    records.push_back(ListTestRecords::bulkRows(ListWindow, batch));
    records.push_back(streamDefinition(5));
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    records.push_back(showAll);
    return records;
}

TableView *shownList(NetworkApp &app)
{
    auto *view = qobject_cast<NetworkAppViewDefault *>(app.targetWindow(-1));
    QWidget *shown = view ? view->windows().value(ListWindow) : nullptr;
    if (auto *own = qobject_cast<TableView *>(shown))
        return own;
    return shown ? shown->findChild<TableView *>() : nullptr;
}

// The GUI thread's longest stretch without a turn of its event loop, from a timer's ticks.
class TurnGauge
{
public:
    TurnGauge()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(5);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_ticker.start();
    }
    double longestMs() const { return std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1e6; }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void streamRows(benchmark::State &state, bool throughInstance)
{
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    NetworkAppViewDefault::install();
    const std::vector<QByteArray> bytes = streamRecords();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<NetworkApp>(1, fixture.context(), nullptr);
        app->processPackage(make(fixture.context(), 'w', 1, 3128, [](QByteArray &record) {
            record[53] = 1;
            record[56] = 0x01;
        }));
        std::vector<std::unique_ptr<ZWQobject>> records;
        for (const QByteArray &record : bytes)
            records.push_back(ClientRecords::make(fixture.context(), record));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        TurnGauge gauge;
        if (throughInstance) {
            // Handed over a group of records at a time, as the connection does.
            std::thread producer([&app, &records] {
                constexpr size_t Group = 8;
                for (size_t i = 0; i < records.size(); i += Group) {
                    QMutexLocker locker(&app->listenerMutex());
                    for (size_t j = i; j < std::min(records.size(), i + Group); ++j)
                        app->processIncomingData(records[j].release());
                }
            });
            const bool done = waitUntil([&app] {
                TableView *list = shownList(*app);
                return list && list->listModel()->rowCount() == StreamRows;
            });
            producer.join();
            if (!done) {
                state.SkipWithError("rows missing");
                break;
            }
        } else {
            NetworkAppViewBase *view = app->targetWindow(-1);
            for (auto &record : records) {
                QString message;
                benchmark::DoNotOptimize(view->renderModel(std::move(record), message));
            }
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        longest = std::max(longest, gauge.longestMs());
        state.PauseTiming();
        app.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longest;
    state.SetItemsProcessed(state.iterations() * StreamRows);
}

void BM_ListStream_Instance(benchmark::State &state)
{
    streamRows(state, true);
}

void BM_ListStream_View(benchmark::State &state)
{
    streamRows(state, false);
}

void BM_Refused_Instance(benchmark::State &state)
{
    refuse(state, true);
}

void BM_Refused_View(benchmark::State &state)
{
    refuse(state, false);
}

} // namespace

BENCHMARK(BM_ListStream_Instance)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ListStream_View)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Refused_Instance)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Refused_View)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_BatchHandOver)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_MutexQueue)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_BatchHandOver/iterations:10/real_time",
                                     "BM_MutexQueue/iterations:10/real_time",
                                     "100,000 records to the view"},
                                    {"BM_ListStream_Instance/iterations:1/real_time",
                                     "BM_ListStream_View/iterations:1/real_time",
                                     "1,000,000 list rows in bulk records"},
                                    {"BM_Refused_Instance/iterations:5/real_time",
                                     "BM_Refused_View/iterations:5/real_time",
                                     "10,000 refused records"}});
}
