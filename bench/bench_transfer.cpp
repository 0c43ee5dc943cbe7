// File transfer over loopback: a 256 MiB download and upload through the transfer worker
// against a plain socket copy of the same bytes, in the same run. The upload runs twice: with
// the records written where the worker sends them, and through a sender in a thread of its own
// that takes them through queued calls, as an application instance's connection does. The
// worker's server side runs in a forked process.
//
// The instance road runs the transfer as the server orders it: an application instance logged
// in to the project's test server (in this process, in a thread of its own beside the instance's
// GUI thread as a real server runs beside the client, keeping no journal of what it receives)
// gets a file command and moves the file through its connection, dispatcher and transfer
// worker. KRS_BENCH_SERVER_CPU=<n> pins that thread to core n, so that the server does not take
// the client's cores. It runs with a plain login over the same 256 MiB, and compressed and
// ciphered over 32 MiB beside a copy of those that compresses (compress2) and enciphers (the
// same block cipher) every chunk on the sending side and undoes both on the receiving side. Each road reports its resident memory
// before its transfers start and its peak while they ran: the growth must stay in the order of
// a few chunks, not the file size.
#include "benchratio.h"
#include "filetransferpeer.h"
#include "krstest.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "records/zwqrecords.h"
#include "service/datatransferworker.h"
#include "service/twofishservice.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr qint64 FileSize = 256LL * 1024 * 1024;
// The compressed and ciphered instance road: the test server's zlib and cipher run in the
// measured process, so a smaller file keeps the run short.
constexpr qint64 SmallFileSize = 32LL * 1024 * 1024;
constexpr int CopyBuffer = 64 * 1024;

QTemporaryDir *g_folder = nullptr;

QString serverFolder() { return g_folder->path() + QStringLiteral("/server"); }
// The instance's base folder; its file folder, where server-ordered transfers may write, is
// the client folder.
QString baseFolder() { return g_folder->path() + QStringLiteral("/base"); }
QString clientFolder() { return baseFolder() + QStringLiteral("/cache/files"); }

// Lets the next peakMemoryMib() report the peak from now on, so that each road has its own.
void resetPeakMemory()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

double statusMib(const QByteArray &key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

// Counters of the road's resident memory: before the road and its peak while it ran.
class MemoryReport
{
public:
    MemoryReport() : m_before(statusMib("VmRSS:")) { resetPeakMemory(); }
    void report(benchmark::State &state) const
    {
        state.counters["rss_before_mib"] = m_before;
        state.counters["rss_peak_mib"] = statusMib("VmHWM:");
    }

private:
    double m_before;
};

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

void makeFile(const QString &path, qint64 size = FileSize)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(1024 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + i / 4093);
    for (qint64 done = 0; done < size; done += block.size())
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
    const MemoryReport memory;
    for (auto _ : state)
        runWorker(krsGlobals::Download, clientFolder() + QStringLiteral("/down.bin"),
                  QStringLiteral("big.bin"), state);
    state.SetBytesProcessed(state.iterations() * FileSize);
    memory.report(state);
}

void BM_WorkerUpload(benchmark::State &state)
{
    const MemoryReport memory;
    for (auto _ : state)
        runWorker(krsGlobals::Upload, clientFolder() + QStringLiteral("/big.bin"),
                  QStringLiteral("up.bin"), state);
    state.SetBytesProcessed(state.iterations() * FileSize);
    memory.report(state);
}

void BM_WorkerUploadThroughThread(benchmark::State &state)
{
    const MemoryReport memory;
    for (auto _ : state)
        runWorker(krsGlobals::Upload, clientFolder() + QStringLiteral("/big.bin"),
                  QStringLiteral("up-thread.bin"), state, Road::Thread);
    state.SetBytesProcessed(state.iterations() * FileSize);
    memory.report(state);
}

double threadCpuMs()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

// An application instance logged in to the test server, which serves files from the server
// folder and journals nothing once the login is done. Plain: the login agrees on groups neither
// compressed nor ciphered. The server's objects live in the server thread from the login on; this
// thread reaches them only through blocking queued calls.
class InstanceRig
{
public:
    explicit InstanceRig(bool plain)
        : m_login([](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), baseFolder()); }),
          m_files(m_login.server, serverFolder())
    {
        m_login.server.login().flags = plain ? 0 : 3;
        for (QObject *object : serverObjects())
            object->moveToThread(&m_serverThread);
        m_serverThread.start();
        bool pinned = false;
        const int cpu = qEnvironmentVariableIntValue("KRS_BENCH_SERVER_CPU", &pinned);
        if (pinned) {
            inServer([cpu] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                if (::sched_setaffinity(0, sizeof set, &set) != 0)
                    qFatal("cannot pin the server thread to core %d", cpu);
            });
        }
    }

    ~InstanceRig()
    {
        // The login ends the server's objects in this thread, after the server thread.
        QThread *here = QThread::currentThread();
        inServer([this, here] {
            for (QObject *object : serverObjects())
                object->moveToThread(here);
        });
        m_serverThread.quit();
        m_serverThread.wait();
    }

    bool start(benchmark::State &state)
    {
        if (!m_login.startProgram()) {
            state.SkipWithError("the instance did not start its program");
            return false;
        }
        TestServerSession *session = m_login.session;
        QList<TestServerSession::ReceivedRecord> received;
        inServer([&] {
            received = session->received();
            session->setJournaling(false);
        });
        state.counters["client_group_flags"] = received.isEmpty() ? -1 : received.last().groupFlags;
        return true;
    }

    // The server orders the transfer; returns when the instance has reported its end and, for
    // an upload, the server has the whole file. Adds the server thread's CPU time to the
    // server_cpu_ms counter (per iteration): the CPU column holds the client's and the server's.
    bool transfer(int direction, const QByteArray &serverName, const QString &local, benchmark::State &state)
    {
        NetworkApp *app = m_login.app.get();
        FileTransferPeer &peer = m_files.peer();
        TestServerSession *session = m_login.session;
        QEventLoop loop;
        bool reported = false;
        bool ok = false;
        bool received = false;
        QMetaObject::Connection success;
        QMetaObject::Connection failure;
        // The instance makes its worker at its first file command. It reports an upload's end
        // when it has handed over the last chunk; the server may still be reading it then.
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            DataTransferWorker *worker = app->fileTransferWorker();
            if (worker && !success) {
                success = QObject::connect(worker, &DataTransferWorker::taskSuccessed, &loop,
                                           [&] { reported = ok = true; });
                failure = QObject::connect(worker, &DataTransferWorker::taskFailed, &loop,
                                           [&](const TransferTask &task) {
                                               reported = true;
                                               state.SkipWithError(qPrintable(task.message));
                                           });
            }
            if (reported && ok && direction == krsGlobals::Upload)
                inServer([&] { received = peer.uploadComplete() || peer.uploadFailed(); });
            if (reported && (!ok || direction == krsGlobals::Download || received))
                loop.quit();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
            state.SkipWithError("the transfer did not end within two minutes");
            loop.quit();
        });
        double serverCpu = 0.0;
        inServer([&] {
            serverCpu = threadCpuMs();
            if (direction == krsGlobals::Download)
                m_files.orderDownload(*session, serverName, local.toLocal8Bit());
            else
                m_files.orderUpload(*session, serverName, local.toLocal8Bit());
        });
        guard.start(120000);
        poll.start();
        loop.exec();
        QObject::disconnect(success);
        QObject::disconnect(failure);
        bool complete = false;
        inServer([&] {
            serverCpu = threadCpuMs() - serverCpu;
            complete = peer.uploadComplete();
        });
        state.counters["server_cpu_ms"] =
            benchmark::Counter(state.counters["server_cpu_ms"] + serverCpu, benchmark::Counter::kAvgIterations);
        return ok && reported && (direction == krsGlobals::Download || complete);
    }

private:
    QList<QObject *> serverObjects() { return {&m_login.server, &m_login.programs, &m_files}; }

    template<typename Call>
    void inServer(Call call)
    {
        QMetaObject::invokeMethod(&m_files, std::move(call), Qt::BlockingQueuedConnection);
    }

    QThread m_serverThread;
    TestServerLogin m_login;
    TestServerFiles m_files;
};

// Argument 0: plain login, 256 MiB; 1: compressed and ciphered, 32 MiB.
void instanceRoad(benchmark::State &state, int direction)
{
    const bool plain = state.range(0) == 0;
    const QString suffix = plain ? QString() : QStringLiteral("-ciphered");
    const QString source = plain ? QStringLiteral("big.bin") : QStringLiteral("small.bin");
    InstanceRig rig(plain);
    if (!rig.start(state))
        return;
    // From the running instance on: what the login and its windows take is not the transfer's.
    const MemoryReport memory;
    for (auto _ : state) {
        if (direction == krsGlobals::Download)
            rig.transfer(direction, source.toLatin1(),
                         clientFolder() + QStringLiteral("/down-instance") + suffix + QStringLiteral(".bin"), state);
        else
            rig.transfer(direction, QStringLiteral("up-instance%1.bin").arg(suffix).toLatin1(),
                         clientFolder() + QLatin1Char('/') + source, state);
    }
    state.SetBytesProcessed(state.iterations() * (plain ? FileSize : SmallFileSize));
    memory.report(state);
}

void BM_InstanceDownload(benchmark::State &state)
{
    instanceRoad(state, krsGlobals::Download);
}

void BM_InstanceUpload(benchmark::State &state)
{
    instanceRoad(state, krsGlobals::Upload);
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

// The baseline of the compressed and ciphered roads: the same bytes in chunks of the worker's
// size, each compressed with compress2 at the connection's level and enciphered with the same
// block cipher by the sender, deciphered and inflated by the receiver, framed by two lengths.
// Whatever a ciphered transfer has to do beyond a copy is here, done chunk by chunk.
bool readAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

void sealedSend(int from, int to)
{
    QByteArray key;
    TwofishService cipher(key);
    QByteArray chunk(DataTransferWorker::ChunkData, '\0');
    QByteArray sealed;
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), size_t(chunk.size()));
        if (got <= 0)
            return;
        uLongf length = compressBound(uLong(got));
        sealed.resize(8 + int(length));
        if (compress2(reinterpret_cast<Bytef *>(sealed.data() + 8), &length,
                      reinterpret_cast<const Bytef *>(chunk.constData()), uLong(got), 6)
            != Z_OK)
            return;
        QByteArray payload = sealed.mid(8, int(length));
        cipher.encrypt(payload);
        const quint32 header[2] = {quint32(payload.size()), quint32(got)};
        if (!writeAll(to, reinterpret_cast<const char *>(header), sizeof header)
            || !writeAll(to, payload.constData(), size_t(payload.size())))
            return;
    }
}

void sealedReceive(int from, int to)
{
    QByteArray key;
    TwofishService cipher(key);
    QByteArray payload;
    QByteArray plain;
    quint32 header[2];
    while (readAll(from, reinterpret_cast<char *>(header), sizeof header)) {
        if (header[1] > quint32(DataTransferWorker::ChunkData) || header[0] > quint32(compressBound(header[1]) + 16))
            return;
        payload.resize(int(header[0]));
        if (!readAll(from, payload.data(), header[0]))
            return;
        cipher.decrypt(payload);
        plain.resize(int(header[1]));
        uLongf length = header[1];
        // The cipher's padding trails the deflate stream; inflate stops at the stream's end.
        if (uncompress(reinterpret_cast<Bytef *>(plain.data()), &length,
                       reinterpret_cast<const Bytef *>(payload.constData()), uLong(payload.size()))
                != Z_OK
            || !writeAll(to, plain.constData(), size_t(length)))
            return;
    }
}

void sealedCopy(const QString &source, const QString &target, bool download, benchmark::State &state)
{
    const QString serverSide = download ? source : target;
    pid_t child = 0;
    const int fd = startServer(
        [&](int socket) {
            QFile file(serverSide);
            if (download) {
                if (file.open(QIODevice::ReadOnly))
                    sealedSend(file.handle(), socket);
            } else if (file.open(QIODevice::WriteOnly)) {
                sealedReceive(socket, file.handle());
            }
        },
        &child);
    QFile file(download ? target : source);
    if (download) {
        if (file.open(QIODevice::WriteOnly))
            sealedReceive(fd, file.handle());
    } else if (file.open(QIODevice::ReadOnly)) {
        sealedSend(file.handle(), fd);
        ::shutdown(fd, SHUT_WR);
    }
    finishServer(fd, child, state);
}

void BM_SealedDownload(benchmark::State &state)
{
    const MemoryReport memory;
    for (auto _ : state)
        sealedCopy(serverFolder() + QStringLiteral("/small.bin"), clientFolder() + QStringLiteral("/sealed.bin"), true,
                   state);
    state.SetBytesProcessed(state.iterations() * SmallFileSize);
    memory.report(state);
}

void BM_SealedUpload(benchmark::State &state)
{
    const MemoryReport memory;
    for (auto _ : state)
        sealedCopy(clientFolder() + QStringLiteral("/small.bin"), serverFolder() + QStringLiteral("/sealed-up.bin"),
                   false, state);
    state.SetBytesProcessed(state.iterations() * SmallFileSize);
    memory.report(state);
}

// Argument: the file's size in MiB (256 or 32).
void BM_PlainDownload(benchmark::State &state)
{
    const bool big = state.range(0) == FileSize >> 20;
    const MemoryReport memory;
    for (auto _ : state)
        plainCopy(serverFolder() + (big ? QStringLiteral("/big.bin") : QStringLiteral("/small.bin")),
                  clientFolder() + QStringLiteral("/plain.bin"), true, state);
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
    memory.report(state);
}

void BM_PlainUpload(benchmark::State &state)
{
    const bool big = state.range(0) == FileSize >> 20;
    const MemoryReport memory;
    for (auto _ : state)
        plainCopy(clientFolder() + (big ? QStringLiteral("/big.bin") : QStringLiteral("/small.bin")),
                  serverFolder() + QStringLiteral("/plain-up.bin"), false, state);
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
    memory.report(state);
}

BENCHMARK(BM_WorkerDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_InstanceDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainDownload)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SealedDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WorkerUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WorkerUploadThroughThread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_InstanceUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PlainUpload)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SealedUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The transferred copies against their sources; a road that did not run has no copy.
struct Comparison
{
    const char *what;
    QString source;
    QString copy;
};

} // namespace

int main(int argc, char **argv)
{
    const auto home = KrsTest::isolateHome();
    QApplication app(argc, argv);
    qRegisterMetaType<TransferTask>();
    QTemporaryDir folder;
    g_folder = &folder;
    QDir().mkpath(serverFolder());
    QDir().mkpath(clientFolder());
    makeFile(serverFolder() + QStringLiteral("/big.bin"));
    makeFile(clientFolder() + QStringLiteral("/big.bin"));
    makeFile(serverFolder() + QStringLiteral("/small.bin"), SmallFileSize);
    makeFile(clientFolder() + QStringLiteral("/small.bin"), SmallFileSize);

    const auto pair = [](const char *ours, const char *baseline, const char *what) {
        return KrsBench::Pair{std::string(ours) + "/iterations:2/real_time",
                              std::string(baseline) + "/iterations:2/real_time", what};
    };
    const int result = KrsBench::runWithRatios(
        argc, argv,
        {pair("BM_WorkerDownload", "BM_PlainDownload/256", "256 MiB download, worker"),
         pair("BM_InstanceDownload/0", "BM_PlainDownload/256", "256 MiB download, instance, plain"),
         pair("BM_InstanceDownload/1", "BM_SealedDownload", "32 MiB download, instance, zlib+cipher"),
         pair("BM_WorkerUpload", "BM_PlainUpload/256", "256 MiB upload, worker"),
         pair("BM_WorkerUploadThroughThread", "BM_PlainUpload/256", "256 MiB upload, worker, sender thread"),
         pair("BM_InstanceUpload/0", "BM_PlainUpload/256", "256 MiB upload, instance, plain"),
         pair("BM_InstanceUpload/1", "BM_SealedUpload", "32 MiB upload, instance, zlib+cipher")});
    // Fast is worth nothing if the bytes are wrong.
    const QString server = serverFolder();
    const QString client = clientFolder();
    const std::vector<Comparison> comparisons = {
        {"download, worker", server + QStringLiteral("/big.bin"), client + QStringLiteral("/down.bin")},
        {"download, instance", server + QStringLiteral("/big.bin"), client + QStringLiteral("/down-instance.bin")},
        {"download, instance ciphered", server + QStringLiteral("/small.bin"), client + QStringLiteral("/down-instance-ciphered.bin")},
        {"upload, worker", client + QStringLiteral("/big.bin"), server + QStringLiteral("/up.bin")},
        {"upload, worker through a sender thread", client + QStringLiteral("/big.bin"), server + QStringLiteral("/up-thread.bin")},
        {"upload, instance", client + QStringLiteral("/big.bin"), server + QStringLiteral("/up-instance.bin")},
        {"upload, instance ciphered", client + QStringLiteral("/small.bin"), server + QStringLiteral("/up-instance-ciphered.bin")},
        {"download, compressed and ciphered copy", server + QStringLiteral("/small.bin"), client + QStringLiteral("/sealed.bin")},
        {"upload, compressed and ciphered copy", client + QStringLiteral("/small.bin"), server + QStringLiteral("/sealed-up.bin")}};
    bool wrong = false;
    std::printf("\ntransferred file against its source:\n");
    for (const Comparison &comparison : comparisons) {
        const char *verdict = compareFiles(comparison.source, comparison.copy);
        std::printf("  %-40s %s\n", comparison.what, verdict);
        wrong = wrong || std::strcmp(verdict, "DIFFERENT") == 0;
    }
    std::printf("\nMB/s (MiB of file per second) are the bytes_per_second columns above; rss_before_mib and\n"
                "rss_peak_mib the process's resident memory before each road and its peak while it ran (the\n"
                "instance roads hold the test server and the instance's windows in the same process);\n"
                "client_group_flags what the client's groups carried after the login (bit 0 zlib, bit 1\n"
                "cipher). File %lld MiB, chunk %d bytes.\n",
                FileSize >> 20, DataTransferWorker::ChunkData);
    return wrong ? 1 : result;
}
