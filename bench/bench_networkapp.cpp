// Records per second handed from a connection's thread to a program's view: the instance's
// batch hand-over (processIncomingData, one wake-up of the GUI thread per batch, processPackages
// routing each record to a view that does nothing) beside the plain way to hand objects to
// another thread in batches: a mutex-protected queue that the producer appends to, one queued
// wake-up of the GUI thread whenever the queue turns non-empty, and a receiver that takes the
// whole queue at once and releases each record. One queued call per record would be a baseline
// that any batching beats.
#include "benchratio.h"

#include "contextfixture.h"
#include "recordingview.h"
#include "testrecords.h"

#include "engine/networkapp.h"
#include "records/recordcatalogue.h"
#include "records/zwqobject.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>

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

} // namespace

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
                                     "100,000 records to the view"}});
}
