// Records per second handed from a connection's thread to a program's view: the instance's
// batch hand-over (processIncomingData, one wake-up of the GUI thread per batch, processPackages
// routing each record to a view that does nothing) beside the plain way to hand objects to
// another thread in batches: a mutex-protected queue that the producer appends to, one queued
// wake-up of the GUI thread whenever the queue turns non-empty, and a receiver that takes the
// whole queue at once and releases each record. One queued call per record would be a baseline
// that any batching beats.
// Refused records: 10,000 layouts past the nesting bound handed to the instance, which logs each
// and tells the person once, beside the same records handed to the view alone, which refuses
// them and tells nobody: the work a refusal needs at the least.
#include "benchratio.h"

#include "contextfixture.h"
#include "clientrecords.h"
#include "recordingview.h"
#include "testrecords.h"

#include "engine/networkapp.h"
#include "service/issuemanager.h"
#include "view/app/networkappviewdefault.h"
#include "view/forms/framewidget.h"
#include "records/recordcatalogue.h"
#include "records/zwqobject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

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
        for (auto &record : records) {
            if (throughInstance) {
                app.processPackage(std::move(record));
            } else {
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

void BM_Refused_Instance(benchmark::State &state)
{
    refuse(state, true);
}

void BM_Refused_View(benchmark::State &state)
{
    refuse(state, false);
}

} // namespace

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
                                    {"BM_Refused_Instance/iterations:5/real_time",
                                     "BM_Refused_View/iterations:5/real_time",
                                     "10,000 refused records"}});
}
