// Records per second from the test server over loopback through the connection (its thread,
// group framing, record factory) and the dispatcher to a listener, beside a bare QTcpSocket
// pair moving the same stream bytes in the same arrangement (reader in a thread of its own).
#include "benchratio.h"

#include "connectionrig.h"
#include "testrecords.h"

#include "records/zwqobject.h"
#include "utilitys/dispatcher.h"
#include "utilitys/threadsafedatainterface.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <functional>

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
        count.fetch_add(1);
    }
    ProcessReturnCode canProcessData(ZWQobject *) override { return TakenEndOffer; }

    std::atomic<int> count{0};

signals:
    void aboutToRemove(ThreadSafeDataInterface *listener) override;
};

bool waitUntil(const std::function<bool()> &done)
{
    for (int turns = 0; turns < 2000000; ++turns) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return false;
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
    for (auto _ : state) {
        listener.count.store(0);
        session->sendRaw(bytes);
        if (!waitUntil([&] { return listener.count.load() >= Records; })) {
            state.SkipWithError("records missing");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * Records);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void bareSockets(benchmark::State &state, quint32 flags)
{
    const QByteArray bytes = stream(flags);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    std::atomic<qint64> received{0};
    QThread thread;
    auto *reader = new QTcpSocket();  // released by its thread's end
    reader->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, reader, &QObject::deleteLater);
    QObject::connect(reader, &QTcpSocket::readyRead, reader, [reader, &received] {
        received.fetch_add(reader->readAll().size());
    });
    const quint16 port = server.serverPort();
    QObject::connect(&thread, &QThread::started, reader, [reader, port] {
        reader->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        reader->connectToHost(QHostAddress::LocalHost, port);
    });
    thread.start();
    if (!server.waitForNewConnection(10000)) {
        state.SkipWithError("no connection");
        thread.quit();
        thread.wait();
        return;
    }
    QTcpSocket *writer = server.nextPendingConnection();
    writer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (auto _ : state) {
        received.store(0);
        writer->write(bytes);
        writer->flush();
        if (!waitUntil([&] { return received.load() >= bytes.size(); })) {
            state.SkipWithError("bytes missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Records);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    thread.quit();
    thread.wait();
}

void BM_ConnectionPlain(benchmark::State &state) { connection(state, 0); }
void BM_BareSocketsPlain(benchmark::State &state) { bareSockets(state, 0); }
void BM_ConnectionCompressedCiphered(benchmark::State &state) { connection(state, 3); }
void BM_BareSocketsCompressedCiphered(benchmark::State &state) { bareSockets(state, 3); }

} // namespace

BENCHMARK(BM_ConnectionPlain)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_BareSocketsPlain)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ConnectionCompressedCiphered)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_BareSocketsCompressedCiphered)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return KrsBench::runWithRatios(
        argc, argv,
        {{"BM_ConnectionPlain/iterations:10/real_time", "BM_BareSocketsPlain/iterations:10/real_time",
          "20,000 records, plain groups"},
         {"BM_ConnectionCompressedCiphered/iterations:10/real_time",
          "BM_BareSocketsCompressedCiphered/iterations:10/real_time", "20,000 records, zlib + Twofish"}});
}

#include "bench_connection.moc"
