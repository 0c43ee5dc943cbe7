// File transfer over loopback: a 256 MiB download and upload through the transfer worker
// against a plain socket copy of the same bytes, in the same run. The upload runs twice: with
// the records written where the worker sends them, and through a sender in a thread of its own
// that takes them through queued calls, as an application instance's connection does. The server side runs in a
// forked process, so the peak resident memory reported is the client's alone: it must stay in
// the order of a few chunks, not the file size.
#include "benchratio.h"
#include "filetransferpeer.h"
#include "records/zwqrecords.h"
#include "service/datatransferworker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr qint64 FileSize = 256LL * 1024 * 1024;
constexpr int CopyBuffer = 64 * 1024;

QTemporaryDir *g_folder = nullptr;

QString serverFolder() { return g_folder->path() + QStringLiteral("/server"); }
QString clientFolder() { return g_folder->path() + QStringLiteral("/client"); }

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Reads records of the stream, each framed by its own length field, through a buffer as a
// connection does: a read call per socket buffer, not two per record.
class RecordReader
{
public:
    explicit RecordReader(int fd) : m_fd(fd), m_buffer(new char[Capacity]) {}

    // The record's bytes stay in the reader's buffer, valid until the next call.
    const char *next()
    {
        quint32 length = 0;
        if (!fill(sizeof length))
            return nullptr;
        std::memcpy(&length, m_buffer.get() + m_begin, sizeof length);
        if (length < 8 || length > quint32(bcallTyp::Size) || !fill(length))
            return nullptr;
        const char *record = m_buffer.get() + m_begin;
        m_begin += length;
        return record;
    }

private:
    static constexpr size_t Capacity = 256 * 1024;

    bool fill(size_t needed)
    {
        if (m_end - m_begin >= needed)
            return true;
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        while (m_end < needed) {
            const ssize_t got = ::read(m_fd, m_buffer.get() + m_end, Capacity - m_end);
            if (got <= 0)
                return false;
            m_end += size_t(got);
        }
        return true;
    }

    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
};

void makeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(1024 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + i / 4093);
    for (qint64 done = 0; done < FileSize; done += block.size())
        file.write(block);
}

// Whether a transferred file holds its source's bytes; "not run" when it was never written.
const char *compareFiles(const QString &source, const QString &copy)
{
    QFile a(source);
    QFile b(copy);
    if (!b.exists())
        return "not run";
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return "DIFFERENT";
    while (!a.atEnd()) {
        if (a.read(CopyBuffer) != b.read(CopyBuffer))
            return "DIFFERENT";
    }
    return "equal";
}

// Runs serve(fd) in a child process on the accepted end of a loopback connection and returns
// the client's end.
int startServer(const std::function<void(int)> &serve, pid_t *child)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        qFatal("cannot listen on 127.0.0.1");
    *child = ::fork();
    if (*child == 0) {
        const int fd = ::accept(listener, nullptr, nullptr);
        serve(fd);
        ::close(fd);
        ::_exit(0);
    }
    ::close(listener);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        qFatal("cannot connect to 127.0.0.1");
    return fd;
}

double childCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Ends the server and adds the CPU time it used to the benchmark's server_cpu_ms counter (per
// iteration): the CPU column is the client's alone.
void finishServer(int fd, pid_t child, benchmark::State &state)
{
    ::close(fd);
    const double before = childCpuMs();
    int status = 0;
    ::waitpid(child, &status, 0);
    state.counters["server_cpu_ms"] =
        benchmark::Counter(state.counters["server_cpu_ms"] + childCpuMs() - before, benchmark::Counter::kAvgIterations);
}

// The server of the worker runs: the peer behind a record stream. It sends its records in
// blocks of the baseline's size, as a server streaming a file would, not a write per chunk.
void servePeer(int fd)
{
    FileTransferPeer peer(serverFolder());
    RecordReader reader(fd);
    QByteArray out;
    out.reserve(CopyBuffer + bcallTyp::Size);
    auto send = [&](const QByteArray &bytes) {
        out += bytes;
        if (out.size() >= CopyBuffer) {
            writeAll(fd, out.constData(), size_t(out.size()));
            out.clear();
        }
    };
    while (const char *bytes = reader.next()) {
        quint32 length = 0;
        std::memcpy(&length, bytes, sizeof length);
        // Upload data is only read: it stays in the reader's buffer. Requests are kept.
        const QByteArray record = bytes[4] == 'd' ? QByteArray::fromRawData(bytes, int(length))
                                                  : QByteArray(bytes, int(length));
        for (const QByteArray &reply : peer.receive(record))
            send(reply);
        while (peer.hasChunk())
            send(peer.nextChunk());
        writeAll(fd, out.constData(), size_t(out.size()));
        out.clear();
        if (peer.uploadComplete() || peer.uploadFailed())
            break;
    }
}

// Puts the worker's records onto the socket as the connection sends them: a group in one write,
// gathered.
class Sender : public QObject
{
public:
    explicit Sender(int fd) : m_fd(fd) {}
    void sendPackage(bcallTyp record, int) { writeAll(m_fd, record.bytes, record.lenc()); }
    void sendPackages(NetworkPackageGroupe group)
    {
        m_payload.clear();
        for (const NetworkPackageGroupe::Package &package : group.packages())
            m_payload.append(package->bytes, int(package->lenc()));
        writeAll(m_fd, m_payload.constData(), size_t(m_payload.size()));
    }

private:
    int m_fd;
    QByteArray m_payload;
};

enum class Road { Direct, Thread };

// The worker's records go onto the socket as the connection would send them.
bool runWorker(int direction, const QString &local, const QString &server, benchmark::State &state,
               Road road = Road::Direct)
{
    pid_t child = 0;
    const int fd = startServer(servePeer, &child);
    // The connection's socket option.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    DataTransferWorker worker(1, false);
    bool done = false;
    bool ok = false;
    Sender sender(fd);
    QThread senderThread;
    const Qt::ConnectionType connection = road == Road::Thread ? Qt::QueuedConnection : Qt::DirectConnection;
    if (road == Road::Thread) {
        sender.moveToThread(&senderThread);
        senderThread.start();
    }
    QObject::connect(&worker, &DataTransferWorkerBase::sendPackage, &sender, &Sender::sendPackage, connection);
    QObject::connect(&worker, &DataTransferWorkerBase::sendPackageGroup, &sender, &Sender::sendPackages,
                     connection);
    QObject::connect(&worker, &DataTransferWorker::taskSuccessed, [&] { done = ok = true; });
    QObject::connect(&worker, &DataTransferWorker::taskFailed, [&](TransferTask task) {
        done = true;
        state.SkipWithError(qPrintable(task.message));
    });
    worker.init();
    worker.addTransferTask(TransferTask(direction, local, server, 1, 0, 0, 0, 0));
    RecordReader reader(fd);
    while (!done) {
        const char *record = reader.next();
        if (!record)
            break;
        const std::unique_ptr<ZWQobject> package = RecordCatalogue::createRecord(record);
        if (package)
            worker.processPackage(package.get());
    }
    if (road == Road::Thread) {
        // What the worker handed over is on the socket before it closes.
        QMetaObject::invokeMethod(&sender, [] {}, Qt::BlockingQueuedConnection);
        senderThread.quit();
        senderThread.wait();
    }
    finishServer(fd, child, state);
    return ok;
}

void BM_WorkerDownload(benchmark::State &state)
{
    for (auto _ : state)
        runWorker(krsGlobals::Download, clientFolder() + QStringLiteral("/down.bin"),
                  QStringLiteral("big.bin"), state);
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void BM_WorkerUpload(benchmark::State &state)
{
    for (auto _ : state)
        runWorker(krsGlobals::Upload, clientFolder() + QStringLiteral("/big.bin"),
                  QStringLiteral("up.bin"), state);
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void BM_WorkerUploadThroughThread(benchmark::State &state)
{
    for (auto _ : state)
        runWorker(krsGlobals::Upload, clientFolder() + QStringLiteral("/big.bin"),
                  QStringLiteral("up-thread.bin"), state, Road::Thread);
    state.SetBytesProcessed(state.iterations() * FileSize);
}

// The baseline: the same bytes through the same kind of socket, file to file, no records.
void copy(int from, int to)
{
    std::unique_ptr<char[]> buffer(new char[CopyBuffer]);
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), CopyBuffer);
        if (got <= 0 || !writeAll(to, buffer.get(), size_t(got)))
            return;
    }
}

void plainCopy(const QString &source, const QString &target, bool download, benchmark::State &state)
{
    const QString serverSide = download ? source : target;
    pid_t child = 0;
    const int fd = startServer(
        [&](int socket) {
            QFile file(serverSide);
            if (download) {
                if (file.open(QIODevice::ReadOnly))
                    copy(file.handle(), socket);
            } else if (file.open(QIODevice::WriteOnly)) {
                copy(socket, file.handle());
            }
        },
        &child);
    QFile file(download ? target : source);
    if (download) {
        if (file.open(QIODevice::WriteOnly))
            copy(fd, file.handle());
    } else if (file.open(QIODevice::ReadOnly)) {
        copy(file.handle(), fd);
        ::shutdown(fd, SHUT_WR);
    }
    finishServer(fd, child, state);
}

void BM_PlainDownload(benchmark::State &state)
{
    for (auto _ : state)
        plainCopy(serverFolder() + QStringLiteral("/big.bin"),
                  clientFolder() + QStringLiteral("/plain.bin"), true, state);
    state.SetBytesProcessed(state.iterations() * FileSize);
}

void BM_PlainUpload(benchmark::State &state)
{
    for (auto _ : state)
        plainCopy(clientFolder() + QStringLiteral("/big.bin"),
                  serverFolder() + QStringLiteral("/plain-up.bin"), false, state);
    state.SetBytesProcessed(state.iterations() * FileSize);
}

BENCHMARK(BM_WorkerDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WorkerUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WorkerUploadThroughThread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_folder = &folder;
    QDir().mkpath(serverFolder());
    QDir().mkpath(clientFolder());
    makeFile(serverFolder() + QStringLiteral("/big.bin"));
    makeFile(clientFolder() + QStringLiteral("/big.bin"));

    const int result = KrsBench::runWithRatios(
        argc, argv,
        {{"BM_WorkerDownload/iterations:2/real_time", "BM_PlainDownload/iterations:2/real_time",
          "256 MiB download"},
         {"BM_WorkerUpload/iterations:2/real_time", "BM_PlainUpload/iterations:2/real_time",
          "256 MiB upload"},
         {"BM_WorkerUploadThroughThread/iterations:2/real_time", "BM_PlainUpload/iterations:2/real_time",
          "256 MiB upload, sender thread"}});
    // Fast is worth nothing if the bytes are wrong.
    const char *download = compareFiles(serverFolder() + QStringLiteral("/big.bin"),
                                        clientFolder() + QStringLiteral("/down.bin"));
    const char *upload = compareFiles(clientFolder() + QStringLiteral("/big.bin"),
                                      serverFolder() + QStringLiteral("/up.bin"));
    const char *uploadThread = compareFiles(clientFolder() + QStringLiteral("/big.bin"),
                                            serverFolder() + QStringLiteral("/up-thread.bin"));
    std::printf("\ntransferred file against its source: download %s, upload %s, upload through a sender thread %s\n",
                download, upload, uploadThread);
    const bool wrong = std::strcmp(download, "DIFFERENT") == 0 || std::strcmp(upload, "DIFFERENT") == 0
        || std::strcmp(uploadThread, "DIFFERENT") == 0;
    const double mib = 1024.0 * 1024.0;
    std::printf("\nMB/s (MiB of file per second) are the bytes_per_second columns above.\n");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("client peak resident memory: %.1f MiB (file %.0f MiB, chunk %d bytes)\n",
                double(usage.ru_maxrss) * 1024.0 / mib, double(FileSize) / mib,
                DataTransferWorker::ChunkData);
    return wrong ? 1 : result;
}
