// Records per second from the test server over loopback along the whole road of the client: the
// connection in its thread (group framing, deciphering, inflating, record factory), the
// dispatcher, the program instance's batch hand-over to the GUI thread and its routing to a view
// that does nothing; and, for comparison, the connection and dispatcher alone. The baseline is a
// minimal loop doing the necessary work on the same bytes the plain way: a thread of its own
// reads the socket, deciphers, inflates, splits into records, makes an object of each (a copy
// of its bytes on the heap) and appends the records of each read to a mutex-protected queue,
// waking the GUI thread once whenever the queue turns non-empty; the GUI thread takes the whole queue and releases
// each record. A client must do all of that (records are read away from the GUI thread and used
// in it), so the ratio shows what our road costs beyond it. The ratios compare median iterations, so other processes on the machine move them less. Beside
// the program's road stands the processor time its connection and GUI threads used per iteration.
#include "benchratio.h"

#include "connectionrig.h"
#include "contextfixture.h"
#include "recordingview.h"
#include "testrecords.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "service/twofishservice.h"
#include "utilitys/dispatcher.h"
#include "utilitys/threadsafedatainterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <zlib.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int Groups = 1000;
constexpr int RecordsPerGroup = 20;
constexpr int Records = Groups * RecordsPerGroup;

// The stream the server sends: Groups package groups of RecordsPerGroup b/5 records (16 bytes).
QByteArray stream(quint32 flags)
{
    QByteArray bytes;
    quint32 serial = 0;
    for (int g = 0; g < Groups; ++g) {
        QList<QByteArray> commands;
        for (int r = 0; r < RecordsPerGroup; ++r)
            commands.append(TestRecords::marker(serial++));
        bytes += TestRecords::packageGroup(commands, flags, QByteArray());
    }
    return bytes;
}

// Takes every record offered and releases it, as an owning listener does.
class CountingListener : public QObject, public ThreadSafeDataInterface
{
    Q_OBJECT

public:
    ~CountingListener() override { emit aboutToRemove(this); }
    QObject *object() override { return this; }
    void processIncomingData(ZWQobject *package) override
    {
        delete package;
        // The last record wakes the waiting GUI thread.
        if (count.fetch_add(1) + 1 == Records)
            QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    }
    ProcessReturnCode canProcessData(ZWQobject *) override { return TakenEndOffer; }

    std::atomic<int> count{0};

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;
};

// Processor time a thread has used, in seconds.
double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The processor clock of the thread an object lives in.
clockid_t threadClock(QObject *object)
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    QMetaObject::invokeMethod(object, [&clock] { pthread_getcpuclockid(pthread_self(), &clock); },
                              Qt::BlockingQueuedConnection);
    return clock;
}

// Medians of the processor time each thread spent per iteration, reported beside the wall time:
// a road whose threads are busy for less than its wall time waits somewhere.
class ThreadTimes
{
public:
    explicit ThreadTimes(clockid_t connectionClock) : m_connectionClock(connectionClock) {}
    void start()
    {
        m_connectionStart = cpuSeconds(m_connectionClock);
        m_guiStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    }
    void stop()
    {
        m_connection.push_back(cpuSeconds(m_connectionClock) - m_connectionStart);
        m_gui.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m_guiStart);
    }
    void report(benchmark::State &state)
    {
        state.counters["connection_cpu_ms"] = median(m_connection) * 1e3;
        state.counters["gui_cpu_ms"] = median(m_gui) * 1e3;
    }

private:
    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    clockid_t m_connectionClock;
    double m_connectionStart = 0.0;
    double m_guiStart = 0.0;
    std::vector<double> m_connection;
    std::vector<double> m_gui;
};

// Sleeps in the event loop as a program does, rather than spinning: on a busy machine a
// spinning GUI thread would take the time of the connection thread it waits for. Whatever
// makes progress posts an event; the ticker only bounds a wait for a condition no event marks.
bool waitUntil(const std::function<bool()> &done)
{
    QTimer ticker;
    ticker.start(20);
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void connection(benchmark::State &state, quint32 flags)
{
    const QByteArray bytes = stream(flags);
    Dispatcher dispatcher(1);
    dispatcher.initDispatcher();
    CountingListener listener;
    dispatcher.addListener(&listener, Dispatcher::Priority1);
    ConnectionRig rig(&dispatcher);
    rig.start();
    TestServerSession *session = rig.waitForSession();
    if (!session || !rig.waitForState(Communicator::Connected)) {
        state.SkipWithError("no connection to the test server");
        return;
    }
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer iteration;
        iteration.start();
        listener.count.store(0);
        session->sendRaw(bytes);
        if (!waitUntil([&] { return listener.count.load() >= Records; })) {
            state.SkipWithError("records missing");
            return;
        }
        times.add(iteration.nsecsElapsed() / 1e9);
    }
    times.report(state);
    state.SetItemsProcessed(state.iterations() * Records);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The program's road: a connection attached to a program instance, whose records reach a view.
void instance(benchmark::State &state, quint32 flags)
{
    const QByteArray bytes = stream(flags);
    TestServer server;
    if (!server.listen()) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    ContextFixture fixture;
    RecordingView::install();
    NetworkApp app(1, fixture.context(), nullptr);
    app.createDefaultView();
    if (auto *view = qobject_cast<RecordingView *>(app.targetWindow(-1)))
        view->keepKinds = false;
    auto *connection = new Communicator(1, nullptr, fixture.context()); // moves to the instance's thread
    connection->setHost(Host(QStringLiteral("localhost"), server.port(), 10000, QStringLiteral("127.0.0.1")));
    // No program answers the start here: the start wait must not end the instance mid-run.
    app.setCommunicator(connection, 3600000);
    if (!waitUntil([&] { return server.lastSession() && connection->state() == Communicator::Connected; })) {
        state.SkipWithError("no connection to the test server");
        return;
    }
    TestServerSession *session = server.lastSession();
    KrsBench::IterationTimes times;
    ThreadTimes busy(threadClock(connection));
    for (auto _ : state) {
        QElapsedTimer iteration;
        iteration.start();
        busy.start();
        const int start = RecordingView::recordsRendered().load();
        session->sendRaw(bytes);
        if (!waitUntil([&] { return RecordingView::recordsRendered().load() - start >= Records; })) {
            state.SkipWithError("records missing");
            break;
        }
        times.add(iteration.nsecsElapsed() / 1e9);
        busy.stop();
    }
    times.report(state);
    busy.report(state);
    state.SetItemsProcessed(state.iterations() * Records);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    RecordingView::uninstall();
}

// The GUI thread's side of the baseline: takes the queued records, a whole batch per wake-up.
class RecordQueue : public QObject
{
public:
    // Called in the reading thread with the records of one read.
    void put(std::vector<QByteArray *> &records)
    {
        QMutexLocker locker(&m_mutex);
        const bool wake = m_queue.empty();
        m_queue.insert(m_queue.end(), records.begin(), records.end());
        records.clear();
        if (wake)
            QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    }
    int count = 0;

private:
    void drain()
    {
        std::vector<QByteArray *> batch;
        {
            QMutexLocker locker(&m_mutex);
            batch.swap(m_queue);
        }
        for (QByteArray *record : batch)
            delete record;
        count += int(batch.size());
    }

    QMutex m_mutex;
    std::vector<QByteArray *> m_queue;
};

// The baseline's reading thread: read, decipher, inflate, split and queue every record until
// the writer closes the connection.
void readRecords(quint16 port, RecordQueue *queue, std::atomic<bool> *connected)
{
    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, port);
    if (!reader.waitForConnected(10000))
        return;
    connected->store(true);
    QByteArray key;
    TwofishService cipher(key);
    QByteArray inflated;
    QByteArray inbox;
    std::vector<QByteArray *> read;
    while (reader.state() == QAbstractSocket::ConnectedState || reader.bytesAvailable() > 0) {
        if (reader.bytesAvailable() == 0 && !reader.waitForReadyRead(-1))
            break;
        inbox += reader.readAll();
        int offset = 0;
        while (inbox.size() - offset >= 12) {
            const char *header = inbox.constData() + offset;
            const quint32 sent = qFromLittleEndian<quint32>(header);
            const quint32 plain = qFromLittleEndian<quint32>(header + 4);
            const quint32 groupFlags = qFromLittleEndian<quint32>(header + 8);
            if (quint32(inbox.size() - offset - 12) < sent)
                break;
            QByteArray payload = inbox.mid(offset + 12, int(sent));
            offset += 12 + int(sent);
            if (groupFlags & 2)
                cipher.decrypt(payload);
            const char *records = payload.constData();
            if (groupFlags & 1) {
                inflated.resize(int(plain));
                uLongf length = plain;
                uncompress(reinterpret_cast<Bytef *>(inflated.data()), &length,
                           reinterpret_cast<const Bytef *>(payload.constData()), uLong(payload.size()));
                records = inflated.constData();
            }
            for (quint32 at = 0; at + 8 <= plain;) {
                const quint32 length = qFromLittleEndian<quint32>(records + at);
                if (length < 8 || at + length > plain)
                    break;
                read.push_back(new QByteArray(records + at, int(length)));
                at += length;
            }
        }
        inbox.remove(0, offset);
        if (!read.empty())
            queue->put(read);
    }
}

void minimalLoop(benchmark::State &state, quint32 flags)
{
    const QByteArray bytes = stream(flags);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    RecordQueue queue;
    std::atomic<bool> connected {false};
    std::thread reading(readRecords, server.serverPort(), &queue, &connected);
    if (!server.waitForNewConnection(10000) || !waitUntil([&] { return connected.load(); })) {
        state.SkipWithError("no connection");
        reading.join();
        return;
    }
    QTcpSocket *writer = server.nextPendingConnection();
    KrsBench::IterationTimes times;
    for (auto _ : state) {
        QElapsedTimer iteration;
        iteration.start();
        queue.count = 0;
        writer->write(bytes);
        if (!waitUntil([&] { return queue.count >= Records; })) {
            state.SkipWithError("records missing");
            break;
        }
        times.add(iteration.nsecsElapsed() / 1e9);
    }
    writer->disconnectFromHost();
    if (writer->state() != QAbstractSocket::UnconnectedState)
        writer->waitForDisconnected(10000);
    reading.join();
    times.report(state);
    state.SetItemsProcessed(state.iterations() * Records);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ConnectionPlain(benchmark::State &state) { connection(state, 0); }
void BM_InstancePlain(benchmark::State &state) { instance(state, 0); }
void BM_MinimalLoopPlain(benchmark::State &state) { minimalLoop(state, 0); }
void BM_ConnectionCompressedCiphered(benchmark::State &state) { connection(state, 3); }
void BM_InstanceCompressedCiphered(benchmark::State &state) { instance(state, 3); }
void BM_MinimalLoopCompressedCiphered(benchmark::State &state) { minimalLoop(state, 3); }

} // namespace

BENCHMARK(BM_InstancePlain)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_ConnectionPlain)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_MinimalLoopPlain)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_InstanceCompressedCiphered)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_ConnectionCompressedCiphered)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_MinimalLoopCompressedCiphered)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return KrsBench::runWithRatios(
        argc, argv,
        {{"BM_InstancePlain/iterations:100/real_time", "BM_MinimalLoopPlain/iterations:100/real_time",
          "20,000 records to the view, plain"},
         {"BM_ConnectionPlain/iterations:100/real_time", "BM_MinimalLoopPlain/iterations:100/real_time",
          "20,000 records to a listener, plain"},
         {"BM_InstanceCompressedCiphered/iterations:100/real_time",
          "BM_MinimalLoopCompressedCiphered/iterations:100/real_time", "20,000 records to the view, zlib + Twofish"},
         {"BM_ConnectionCompressedCiphered/iterations:100/real_time",
          "BM_MinimalLoopCompressedCiphered/iterations:100/real_time", "20,000 records to a listener, zlib + Twofish"}});
}

#include "bench_connection.moc"
