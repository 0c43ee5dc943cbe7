// Records per second handed from a connection's thread to a program's view: the instance's
// batch hand-over (processIncomingData, one wake-up of the GUI thread per batch, processPackages
// routing each record to a view that does nothing) beside one queued invokeMethod per record to
// a receiver in the GUI thread that only releases it.
#include "benchratio.h"

#include "contextfixture.h"
#include "recordingview.h"
#include "testrecords.h"

#include "engine/networkapp.h"
#include "records/recordcatalogue.h"
#include "records/zwqobject.h"

#include <QApplication>
#include <QMutexLocker>

#include <atomic>
#include <thread>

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

// Releases every record it is handed in the GUI thread.
class Receiver : public QObject
{
public:
    void take(ZWQobject *record)
    {
        delete record;
        ++count;
    }
    int count = 0;
};

void BM_InvokePerRecord(benchmark::State &state)
{
    Receiver receiver;
    const QByteArray bytes = TestRecords::marker(1);
    for (auto _ : state) {
        receiver.count = 0;
        std::thread producer([&receiver, &bytes] {
            for (int i = 0; i < Records; ++i) {
                ZWQobject *record = RecordCatalogue::createRecord(bytes.constData()).release();
                QMetaObject::invokeMethod(&receiver, [&receiver, record] { receiver.take(record); }, Qt::QueuedConnection);
            }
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
BENCHMARK(BM_InvokePerRecord)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_BatchHandOver/iterations:10/real_time",
                                     "BM_InvokePerRecord/iterations:10/real_time",
                                     "100,000 records to the view"}});
}
