#include "krstest.h"

#include "filetransferpeer.h"
#include "records/zwqrecords.h"
#include "records/zwqobject.h"
#include "service/datatransferworker.h"
#include "utilitys/transferredfiles.h"

#include "zwzeit.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/uio.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace {

constexpr int Chunk = DataTransferWorker::ChunkData;
constexpr int TransferNumber = 4711;

QByteArray content(int size, char seed = 'a')
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + (i * 7 + i / 251) % 23);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of these bytes last changed at the given time.
bool writeFileAt(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    if (!writeFile(path, bytes))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray recordBytes(const bcallTyp &record)
{
    return QByteArray(record.bytes, qMin<int>(int(record.lenc()), bcallTyp::Size));
}

template <typename T>
T get(const QByteArray &record, int offset)
{
    T value{};
    std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

// Connects a worker to a peer the way a connection would: records the worker sends reach the
// peer, the peer's answers and download chunks come back one per turn of the event loop, so
// that a cancellation can fall between two chunks.
class PeerLink : public QObject
{
public:
    PeerLink(DataTransferWorker *worker, FileTransferPeer *peer) : m_worker(worker), m_peer(peer)
    {
        connect(worker, &DataTransferWorkerBase::sendPackage, this,
                [this](bcallTyp record, int) { fromClient(recordBytes(record)); });
        connect(worker, &DataTransferWorkerBase::sendPackageGroup, this,
                [this](NetworkPackageGroupe group) {
                    ++groups;
                    for (const NetworkPackageGroupe::Package &package : group.packages()) {
                        fromClient(recordBytes(*package));
                        const int length = NetworkPackageGroupe::commandLength(*package);
                        if (QByteArray::fromRawData(package->bytes + length, bcallTyp::Size - length)
                            != QByteArray(bcallTyp::Size - length, '\0'))
                            ++dirtyTails;
                    }
                });
    }

    void deliver(const QByteArray &record)
    {
        const std::unique_ptr<ZWQobject> package = RecordCatalogue::createRecord(record.constData());
        QVERIFY(package);
        m_worker->processPackage(package.get());
    }

    // The peer answers a request it held back, as the server would do late.
    void late(int request) { answer(m_peer->answerLate(request)); }

    QList<QByteArray> sent;
    int groups = 0;
    // Buffers of groups with bytes past their record's length: a short chunk in a buffer that
    // held a longer one before must not carry the rest of it.
    int dirtyTails = 0;

private:
    void fromClient(const QByteArray &record)
    {
        sent.append(record);
        answer(m_peer->receive(record));
    }
    void answer(const QList<QByteArray> &replies)
    {
        for (const QByteArray &reply : replies)
            QMetaObject::invokeMethod(this, [this, reply] { deliver(reply); }, Qt::QueuedConnection);
        if (!replies.isEmpty()) {
            // A new request ends the stream of the previous one, as on one ordered connection.
            const int stream = ++m_stream;
            QMetaObject::invokeMethod(this, [this, stream] { pump(stream); }, Qt::QueuedConnection);
        }
    }
    void pump(int stream)
    {
        if (stream != m_stream || !m_peer->hasChunk())
            return;
        deliver(m_peer->nextChunk());
        QMetaObject::invokeMethod(this, [this, stream] { pump(stream); }, Qt::QueuedConnection);
    }

    DataTransferWorker *m_worker;
    FileTransferPeer *m_peer;
    int m_stream = 0;
};

// A worker whose reads of an upload's file can come back short or fail, as on a network or
// user-space file system.
class ReadingWorker : public DataTransferWorker
{
public:
    using DataTransferWorker::DataTransferWorker;

    int shortRead = -1;   // this read (from 0) brings shortBytes at most
    qint64 shortBytes = 0;
    qint64 readLimit = 0; // every read brings this many bytes at most; 0: as asked
    int failedRead = -1;  // this read fails with EIO
    int truncatingRead = -1; // before this read the file is cut to truncateTo bytes
    qint64 truncateTo = 0;
    int reads = 0;

protected:
    qint64 readAt(iovec *parts, int count, qint64 offset) override
    {
        const int read = reads++;
        if (read == truncatingRead && !QFile::resize(currentTask().localPath, truncateTo))
            return -1;
        if (read == failedRead) {
            errno = EIO;
            return -1;
        }
        const qint64 limit = read == shortRead ? shortBytes : readLimit;
        if (limit <= 0)
            return DataTransferWorker::readAt(parts, count, offset);
        iovec limited[DataTransferWorker::ChunksPerGroup];
        int used = 0;
        for (qint64 left = limit; used < count && left > 0; ++used) {
            limited[used] = parts[used];
            limited[used].iov_len = size_t(qMin<qint64>(qint64(parts[used].iov_len), left));
            left -= qint64(limited[used].iov_len);
        }
        return DataTransferWorker::readAt(limited, used, offset);
    }
};

struct Fixture
{
    Fixture()
        : peer(server.path()), worker(3, false), link(&worker, &peer), failed(&worker, &DataTransferWorker::taskFailed),
          succeeded(&worker, &DataTransferWorker::taskSuccessed)
    {
        worker.init();
    }
    QString local(const QString &name) const { return client.path() + QLatin1Char('/') + name; }
    TransferTask task(int direction, const QString &serverName, QString localName = QString()) const
    {
        if (localName.isEmpty())
            localName = serverName;
        return TransferTask(direction, local(localName), serverName, TransferNumber, 1, 2, 3, 4);
    }
    bool finished() const { return failed.count() + succeeded.count() > 0; }
    TransferTask failedTask() const { return failed.first().first().value<TransferTask>(); }

    QTemporaryDir server;
    QTemporaryDir client;
    FileTransferPeer peer;
    ReadingWorker worker;
    PeerLink link;
    QSignalSpy failed;
    QSignalSpy succeeded;
};

int chunksWithFlag(const QList<QByteArray> &records, quint8 flag)
{
    int count = 0;
    for (const QByteArray &record : records)
        if (record.at(4) == 'd' && (quint8(record.at(22)) & flag))
            ++count;
    return count;
}

} // namespace

class TstDataTransferWorker : public QObject
{
    Q_OBJECT

private slots:
    void download_data();
    void download();
    void upload_data();
    void upload();
    void uploadReadsOnAfterAShortRead_data();
    void uploadReadsOnAfterAShortRead();
    void uploadThatCannotReadOnSendsTheErrorRecord_data();
    void uploadThatCannotReadOnSendsTheErrorRecord();
    void resumeDownload_data();
    void resumeDownload();
    void timeCheck();
    void resumePastFourGibibytes();
    void uploadWithoutResumeRefusesAnOffset();
    void currentButMissing_data();
    void currentButMissing();
    void announcedSizeBoundsTheDownload_data();
    void announcedSizeBoundsTheDownload();
    void taskBoundStopsTheDownload_data();
    void taskBoundStopsTheDownload();
    void cancelDownload_data();
    void cancelDownload();
    void chunksAfterCancelWaitForFreshAnswer();
    void cancelUploadBetweenGroups();
    void uploadWaitsForTheConnection();
    void endWithinABatchKeepsWhatArrived_data();
    void endWithinABatchKeepsWhatArrived();
    void failedWriteFailsTheDownload();
    void failureKeepsOldFile_data();
    void failureKeepsOldFile();
    void renameFailureIsAFailure();
    void invalidTaskSendsNothing();
    void uploadOpenFailureSendsError();
    void stopOnFailureHoldsTasks();
    void foreignTransferNumberIgnored();
    void tasksCompareWithoutResume();
    void unansweredRequestIsGivenUpAndAnsweredLate();
    void lateAnswers_data();
    void lateAnswers();
    void stalledDownloadIsGivenUp();
    void failureResumedByItsOwnerSendsOneRequestAtATime();
    void peerKeepsWhatAnUnfinishedUploadSent_data();
    void peerKeepsWhatAnUnfinishedUploadSent();
};

void TstDataTransferWorker::download_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    QTest::newRow("empty") << 0 << 1;
    QTest::newRow("one full chunk") << Chunk << 1;
    QTest::newRow("one byte more") << Chunk + 1 << 2;
    QTest::newRow("seven chunks and a byte") << 7 * Chunk + 1 << 8;
    QTest::newRow("four full chunks") << 4 * Chunk << 4;
    QTest::newRow("nine chunks and 13 bytes") << 9 * Chunk + 13 << 10;
}

void TstDataTransferWorker::download()
{
    QFETCH(int, size);
    QFETCH(int, chunks);
    Fixture f;
    const QByteArray bytes = content(size);
    QVERIFY(writeFile(f.peer.filePath("daten/bericht.pdf"), bytes));
    // An old copy is replaced, not appended to.
    QVERIFY(writeFile(f.local("ziel/bericht.pdf"), "alter Inhalt"));
    QSignalSpy started(&f.worker, &DataTransferWorkerBase::transferStarted);
    QSignalSpy progress(&f.worker, &DataTransferWorkerBase::updateValue);

    f.worker.addTransferTask(f.task(krsGlobals::Download, "daten/bericht.pdf", "ziel/bericht.pdf"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.failed.count(), 0);
    QCOMPARE(readFile(f.local("ziel/bericht.pdf")), bytes);
    QVERIFY(!QFileInfo::exists(f.local("ziel/bericht.pdf.part")));
    QVERIFY(TransferredFiles::isNoted(f.local("ziel/bericht.pdf")));
    QCOMPARE(f.peer.chunksSent(), chunks);
    // Default permissions: nothing beyond what the user's umask allows.
    QVERIFY(!(QFileInfo(f.local("ziel/bericht.pdf")).permissions() & QFileDevice::WriteOther));
    QVERIFY(!(QFileInfo(f.local("ziel/bericht.pdf")).permissions() & QFileDevice::ExeOwner));
    // The request as the server saw it.
    const QByteArray request = f.peer.requests().first();
    QCOMPARE(request.size(), 584);
    QCOMPARE(int(request.at(8)), 2);
    QCOMPARE(int(request.at(9)), 1);
    QCOMPARE(int(request.at(10)), 1);
    QCOMPARE(int(request.at(11)), 2);
    QCOMPARE(get<qint32>(request, 12), TransferNumber);
    QCOMPARE(get<qint32>(request, 16), 4);
    QCOMPARE(get<qint32>(request, 20), 3);
    QCOMPARE(QByteArray(request.constData() + 48), QByteArray("daten/bericht.pdf"));
    QCOMPARE(QString::fromLatin1(request.constData() + 328), f.local("ziel/bericht.pdf"));
    QCOMPARE(started.count(), 2);
    QCOMPARE(started.last().at(1).toUInt(), uint(size));
    // A value per chunk; only the last chunk's is the last packet.
    QCOMPARE(progress.count(), chunks);
    for (int i = 0; i < chunks; ++i)
        QCOMPARE(progress.at(i).at(1).toBool(), i == chunks - 1);
    QCOMPARE(progress.last().at(0).toUInt(), uint(size));
}

void TstDataTransferWorker::upload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("groups");
    QTest::newRow("empty") << 0 << 1 << 1;
    QTest::newRow("one full chunk") << Chunk << 1 << 1;
    QTest::newRow("one byte more") << Chunk + 1 << 2 << 1;
    QTest::newRow("seven chunks") << 7 * Chunk << 7 << 1;
    QTest::newRow("seven chunks and a byte") << 7 * Chunk + 1 << 8 << 2;
    QTest::newRow("fifteen chunks and 100 bytes") << 15 * Chunk + 100 << 16 << 3;
}

void TstDataTransferWorker::upload()
{
    QFETCH(int, size);
    QFETCH(int, records);
    QFETCH(int, groups);
    Fixture f;
    const QByteArray bytes = content(size, 'k');
    QVERIFY(writeFile(f.local("quelle.dat"), bytes));

    f.worker.addTransferTask(f.task(krsGlobals::Upload, "ablage/quelle.dat", "quelle.dat"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.failed.count(), 0);
    QVERIFY(f.peer.uploadComplete());
    QCOMPARE(readFile(f.peer.filePath("ablage/quelle.dat")), bytes);
    QCOMPARE(f.peer.chunksReceived(), records);
    QCOMPARE(f.link.groups, groups);
    QCOMPARE(f.link.dirtyTails, 0);
    QCOMPARE(chunksWithFlag(f.link.sent, 1), 1);
    const QByteArray last = f.link.sent.last();
    QCOMPARE(int(get<quint32>(last, 0)), 24 + size - (records - 1) * Chunk);
    QCOMPARE(get<qint32>(last, 8), TransferNumber);
    QCOMPARE(get<qint32>(last, 12), 4);
    QCOMPARE(get<qint32>(last, 16), 3);
    const QByteArray request = f.peer.requests().first();
    QCOMPARE(int(request.at(8)), 1);
    QCOMPARE(get<qint64>(request, 312), qint64(size));
}

void TstDataTransferWorker::uploadReadsOnAfterAShortRead_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("shortRead");
    QTest::addColumn<int>("shortBytes");
    QTest::addColumn<int>("readLimit");
    QTest::newRow("the second read brings 100 bytes") << 8 * Chunk << 1 << 100 << 0;
    QTest::newRow("the first read ends inside a chunk") << 3 * Chunk + 9 << 0 << Chunk + 5 << 0;
    QTest::newRow("every read brings 1000 bytes") << 8 * Chunk + 17 << -1 << 0 << 1000;
}

// A read that brings fewer bytes than asked is no end of the file: the upload reads on and sends
// the whole file, in whole chunks.
void TstDataTransferWorker::uploadReadsOnAfterAShortRead()
{
    QFETCH(int, size);
    QFETCH(int, shortRead);
    QFETCH(int, shortBytes);
    QFETCH(int, readLimit);
    Fixture f;
    f.worker.shortRead = shortRead;
    f.worker.shortBytes = shortBytes;
    f.worker.readLimit = readLimit;
    const QByteArray bytes = content(size, 'r');
    QVERIFY(writeFile(f.local("kurz.dat"), bytes));
    f.worker.addTransferTask(f.task(krsGlobals::Upload, "kurz.dat"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.failed.count(), 0);
    QVERIFY(f.peer.uploadComplete());
    QCOMPARE(readFile(f.peer.filePath("kurz.dat")), bytes);
    const int records = (size + Chunk - 1) / Chunk;
    QCOMPARE(f.peer.chunksReceived(), records);
    QCOMPARE(chunksWithFlag(f.link.sent, 1), 1);
    const QList<QByteArray> chunks = f.link.sent.mid(1);
    for (int i = 0; i + 1 < chunks.count(); ++i)
        QCOMPARE(int(get<quint16>(chunks.at(i), 20)), Chunk);
}

void TstDataTransferWorker::uploadThatCannotReadOnSendsTheErrorRecord_data()
{
    QTest::addColumn<int>("failedRead");  // -1: none
    QTest::addColumn<int>("truncatingRead"); // -1: the file keeps its size
    QTest::addColumn<int>("truncateTo");
    QTest::addColumn<int>("firstRead");   // bytes the first read brings at most; 0: as asked
    QTest::addColumn<int>("chunkBefore"); // the chunk whose bytes the error record carries; -1 none
    QTest::addColumn<QString>("error");
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    const QString ends = QStringLiteral("Die Datei endet nach %1 von %2 Bytes.");
    QTest::newRow("the second read fails") << 1 << -1 << 0 << 0 << 6 << eio;
    QTest::newRow("the first read fails") << 0 << -1 << 0 << 0 << -1 << eio;
    QTest::newRow("a read fails after a short one") << 1 << -1 << 0 << 2 * Chunk + 5 << 1 << eio;
    QTest::newRow("the file ends inside the second group")
        << -1 << 1 << 7 * Chunk + 100 << 0 << 6 << ends.arg(7 * Chunk + 100).arg(8 * Chunk);
    QTest::newRow("the file ends at the second group")
        << -1 << 1 << 7 * Chunk << 0 << 6 << ends.arg(7 * Chunk).arg(8 * Chunk);
    QTest::newRow("the file ends inside the third chunk")
        << -1 << 0 << 2 * Chunk + 5 << 0 << 1 << ends.arg(2 * Chunk + 5).arg(8 * Chunk);
}

// A read that fails, or a file that ends before the size it had when the sending began, ends
// the upload: the record read into is sent with data length 0 and the error flag, the chunk before
// still in it, and the task fails; no last chunk goes out.
void TstDataTransferWorker::uploadThatCannotReadOnSendsTheErrorRecord()
{
    QFETCH(int, failedRead);
    QFETCH(int, truncatingRead);
    QFETCH(int, truncateTo);
    QFETCH(int, firstRead);
    QFETCH(int, chunkBefore);
    QFETCH(QString, error);
    Fixture f;
    f.worker.failedRead = failedRead;
    if (firstRead > 0) {
        f.worker.shortRead = 0;
        f.worker.shortBytes = firstRead;
    }
    f.worker.truncatingRead = truncatingRead;
    f.worker.truncateTo = truncateTo;
    const QByteArray bytes = content(8 * Chunk, 'e');
    QVERIFY(writeFile(f.local("ende.dat"), bytes));
    f.worker.addTransferTask(f.task(krsGlobals::Upload, "ende.dat"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), 0);
    QCOMPARE(f.failedTask().message,
             QStringLiteral("KRS Fehhler beim lesen zum senden an Server:") + f.local("ende.dat") + QLatin1Char(' ')
                 + error);
    QCOMPARE(f.failedTask().serverStatus, -1);
    QCOMPARE(chunksWithFlag(f.link.sent, 1), 0);
    QVERIFY(f.peer.uploadFailed());
    const QByteArray record = f.link.sent.last();
    QCOMPARE(record.at(4), 'd');
    QCOMPARE(int(record.at(5)), 2);
    QCOMPARE(int(get<quint32>(record, 0)), 16384);
    QCOMPARE(get<qint32>(record, 8), TransferNumber);
    QCOMPARE(get<qint32>(record, 12), 4);
    QCOMPARE(get<qint32>(record, 16), 3);
    QCOMPARE(int(get<quint16>(record, 20)), 0);
    QCOMPARE(int(quint8(record.at(22))), 2);
    const QByteArray carried = record.mid(24, Chunk);
    if (chunkBefore >= 0)
        QCOMPARE(carried, bytes.mid(chunkBefore * Chunk, Chunk));
    else
        QCOMPARE(carried, QByteArray(Chunk, '\0'));
}

void TstDataTransferWorker::resumeDownload_data()
{
    QTest::addColumn<int>("partSize");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("requests");
    QTest::newRow("part as long as the offset") << 3 * Chunk << qint64(3 * Chunk) << 1;
    // Bytes behind the offset are cut: the server sends them again.
    QTest::newRow("part longer than the offset") << 3 * Chunk + 999 << qint64(2 * Chunk + 5) << 1;
    // A part file that cannot be continued is fetched again from the start.
    QTest::newRow("part shorter than the offset") << 1000 << qint64(2 * Chunk) << 2;
}

void TstDataTransferWorker::resumeDownload()
{
    QFETCH(int, partSize);
    QFETCH(qint64, offset);
    QFETCH(int, requests);
    Fixture f;
    const QByteArray bytes = content(5 * Chunk + 77);
    QVERIFY(writeFile(f.peer.filePath("gross.bin"), bytes));
    QByteArray part = bytes.left(partSize);
    if (partSize > offset)
        part.replace(int(offset), partSize - int(offset), QByteArray(partSize - int(offset), 'X'));
    QVERIFY(writeFile(f.local("gross.bin.part"), part));
    f.peer.config().downloadOffset = offset;

    TransferTask task = f.task(krsGlobals::Download, "gross.bin");
    task.resume = true;
    f.worker.addTransferTask(task);
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.failed.count(), 0);
    QCOMPARE(readFile(f.local("gross.bin")), bytes);
    QCOMPARE(f.peer.requests().count(), requests);
    QCOMPARE(int(f.peer.requests().first().at(9)), 0);
    if (requests == 2)
        QCOMPARE(int(f.peer.requests().last().at(9)), 1);
}

void TstDataTransferWorker::timeCheck()
{
    Fixture f;
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    QVERIFY(writeFileAt(f.local("aktuell.txt"), "Stand", old));
    f.peer.config().status = 2;
    TransferTask task = f.task(krsGlobals::Download, "aktuell.txt");
    task.checkTime = true;
    f.worker.addTransferTask(task);
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), 1);
    QCOMPARE(f.peer.chunksSent(), 0);
    QCOMPARE(readFile(f.local("aktuell.txt")), QByteArray("Stand"));
    // The local copy was current: it is marked as checked now.
    QVERIFY(QFileInfo(f.local("aktuell.txt")).lastModified() > old.addDays(1));
    const QByteArray request = f.peer.requests().first();
    QCOMPARE(get<quint32>(request, 320), quint32(zwzeitToMinutes(old.toSecsSinceEpoch(), nullptr)));

    // An upload asks with mode 3.
    Fixture up;
    QVERIFY(writeFile(up.local("hoch.txt"), "x"));
    up.peer.config().status = 2;
    TransferTask upload = up.task(krsGlobals::Upload, "hoch.txt");
    upload.checkTime = true;
    up.worker.addTransferTask(upload);
    QTRY_VERIFY(up.finished());
    QCOMPARE(up.succeeded.count(), 1);
    QCOMPARE(int(up.peer.requests().first().at(8)), 3);
    QCOMPARE(up.peer.chunksReceived(), 0);
    // Only a download's copy is the client's own: the uploaded file is not deleted at exit.
    QVERIFY(TransferredFiles::isNoted(f.local("aktuell.txt")));
    QVERIFY(!TransferredFiles::isNoted(up.local("hoch.txt")));

    // A copy the person made read-only is marked as checked as well.
    Fixture locked;
    const QString lockedPath = locked.local("gesperrt.txt");
    QVERIFY(writeFileAt(lockedPath, "Stand", old));
    QVERIFY(QFile::setPermissions(lockedPath, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    locked.peer.config().status = 2;
    TransferTask check = locked.task(krsGlobals::Download, "gesperrt.txt");
    check.checkTime = true;
    locked.worker.addTransferTask(check);
    QTRY_VERIFY(locked.finished());
    QCOMPARE(locked.succeeded.count(), 1);
    QVERIFY(QFileInfo(lockedPath).lastModified() > old.addDays(1));
}

// The answer announces the server file's size in 8 bytes: a file of 4 GiB or more is taken
// whole, and only the progress end is its low 32 bits. Both files are sparse: the part file
// holds the first 4 GiB, the server sends the rest.
void TstDataTransferWorker::resumePastFourGibibytes()
{
    constexpr qint64 FourGiB = qint64(1) << 32;
    const QByteArray tail = content(Chunk + 100);
    Fixture f;
    {
        QFile server(f.peer.filePath("riesig.bin"));
        QVERIFY(server.open(QIODevice::WriteOnly));
        QVERIFY(server.resize(FourGiB));
        QVERIFY(server.seek(FourGiB));
        QCOMPARE(server.write(tail), qint64(tail.size()));
        QFile part(f.local("riesig.bin.part"));
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.resize(FourGiB));
    }
    f.peer.config().downloadOffset = FourGiB;
    QSignalSpy started(&f.worker, &DataTransferWorkerBase::transferStarted);
    TransferTask task = f.task(krsGlobals::Download, "riesig.bin");
    task.resume = true;
    f.worker.addTransferTask(task);
    QTRY_VERIFY(f.finished());
    QVERIFY2(f.failed.isEmpty(), qPrintable(f.failed.isEmpty() ? QString() : f.failedTask().message));
    QFile local(f.local("riesig.bin"));
    QCOMPARE(local.size(), FourGiB + tail.size());
    QVERIFY(local.open(QIODevice::ReadOnly));
    QVERIFY(local.seek(FourGiB));
    QCOMPARE(local.readAll(), tail);
    QCOMPARE(started.last().at(1).toUInt(), uint(tail.size()));
}

// Without resume the whole file goes up: a server that wants it from the middle is refused and
// its copy stays as it was.
void TstDataTransferWorker::uploadWithoutResumeRefusesAnOffset()
{
    Fixture f;
    const QByteArray remote = "Stand des Servers";
    QVERIFY(writeFile(f.peer.filePath("ablage/quelle.dat"), remote));
    QVERIFY(writeFile(f.local("quelle.dat"), content(2 * Chunk, 'k')));
    f.peer.config().uploadOffset = remote.size();
    const TransferTask task = f.task(krsGlobals::Upload, "ablage/quelle.dat", "quelle.dat");
    QVERIFY(!task.resume);
    f.worker.addTransferTask(task);
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), 0);
    QCOMPARE(f.failedTask().message, QStringLiteral("Can't resume ") + f.local("quelle.dat")
                                         + QStringLiteral(" file to small or resume not enabled"));
    QVERIFY(!f.peer.uploadComplete());
    QCOMPARE(readFile(f.peer.filePath("ablage/quelle.dat")), remote);
}

void TstDataTransferWorker::currentButMissing_data()
{
    QTest::addColumn<int>("currentAnswers");
    QTest::addColumn<bool>("checkTime");
    QTest::newRow("asked again, then sent") << 1 << true;
    QTest::newRow("asked again, then sent, no time check") << 1 << false;
    QTest::newRow("current twice fails") << 2 << true;
}

// The server calls a file current that the client does not have: never an empty stand-in.
void TstDataTransferWorker::currentButMissing()
{
    QFETCH(int, currentAnswers);
    QFETCH(bool, checkTime);
    Fixture f;
    const QByteArray bytes = content(Chunk + 5);
    QVERIFY(writeFile(f.server.path() + QStringLiteral("/fehlt.txt"), bytes));
    f.peer.config().currentAnswers = currentAnswers;
    TransferTask task = f.task(krsGlobals::Download, "fehlt.txt", "ordner/fehlt.txt");
    task.checkTime = checkTime;
    task.resume = true;
    f.worker.addTransferTask(task);
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.peer.requests().count(), 2);
    // Asked again from the start, with no time to compare.
    QCOMPARE(int(f.peer.requests().last().at(9)) & 1, 1);
    QCOMPARE(get<quint32>(f.peer.requests().last(), 320), quint32(0));
    if (currentAnswers == 1) {
        QCOMPARE(f.succeeded.count(), 1);
        QCOMPARE(readFile(f.local("ordner/fehlt.txt")), bytes);
    } else {
        QCOMPARE(f.failed.count(), 1);
        QVERIFY(!QFile::exists(f.local("ordner/fehlt.txt")));
        QVERIFY2(f.failedTask().message.contains(QStringLiteral("fehlt")), qPrintable(f.failedTask().message));
    }
}

void TstDataTransferWorker::announcedSizeBoundsTheDownload_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("sent");
    QTest::newRow("more data than announced") << Chunk + 10 << 40 * Chunk;
    QTest::newRow("empty announced, data sent") << 0 << 5;
    QTest::newRow("less data than announced") << 3 * Chunk << 2 * Chunk;
}

// The s/10 total is the file's size: a server cannot fill the disk beyond it, and a file that
// ends early is no success. The old file stays.
void TstDataTransferWorker::announcedSizeBoundsTheDownload()
{
    QFETCH(int, announced);
    QFETCH(int, sent);
    Fixture f;
    QVERIFY(writeFile(f.server.path() + QStringLiteral("/voll.bin"), content(sent)));
    QVERIFY(writeFile(f.local("voll.bin"), "alter Inhalt"));
    f.peer.config().announcedTotal = announced;
    f.worker.addTransferTask(f.task(krsGlobals::Download, "voll.bin"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.failed.count(), 1);
    QCOMPARE(readFile(f.local("voll.bin")), QByteArray("alter Inhalt"));
    QVERIFY(QFileInfo(f.local("voll.bin.part")).size() <= announced);
    QVERIFY2(f.failedTask().message.contains(QString::number(announced)), qPrintable(f.failedTask().message));
}

void TstDataTransferWorker::taskBoundStopsTheDownload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("taken");
    QTest::newRow("exactly the bound") << 3 * Chunk << 3 * Chunk << true;
    QTest::newRow("one byte past") << 3 * Chunk + 1 << 3 * Chunk << false;
    QTest::newRow("far past") << 40 * Chunk << 10 << false;
    QTest::newRow("empty bound") << 1 << 0 << false;
}

// A task's own bound holds whatever size the server announces: the download ends at the first
// byte past it and leaves no part file; only a download that was taken counts as the client's.
void TstDataTransferWorker::taskBoundStopsTheDownload()
{
    QFETCH(int, size);
    QFETCH(int, bound);
    QFETCH(bool, taken);
    Fixture f;
    QVERIFY(writeFile(f.server.path() + QStringLiteral("/neu.bin"), content(size)));
    TransferTask task = f.task(krsGlobals::Download, "neu.bin");
    task.sizeLimit = bound;
    f.worker.addTransferTask(task);
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), taken ? 1 : 0);
    QCOMPARE(QFileInfo::exists(f.local("neu.bin")), taken);
    QVERIFY(!QFileInfo::exists(f.local("neu.bin.part")));
    QCOMPARE(TransferredFiles::isNoted(f.local("neu.bin")), taken);
    if (!taken)
        QVERIFY2(f.failedTask().message.contains(QString::number(bound) + QStringLiteral(" Bytes")),
                 qPrintable(f.failedTask().message));
}

void TstDataTransferWorker::cancelDownload_data()
{
    QTest::addColumn<bool>("keepData");
    QTest::newRow("keep") << true;
    QTest::newRow("discard") << false;
}

void TstDataTransferWorker::cancelDownload()
{
    QFETCH(bool, keepData);
    Fixture f;
    QVERIFY(writeFile(f.peer.filePath("teil.bin"), content(6 * Chunk)));
    QVERIFY(writeFile(f.local("teil.bin"), "alt"));
    f.peer.config().stopAfterChunks = 3;
    QSignalSpy canceled(&f.worker, &DataTransferWorkerBase::transferCanceled);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "teil.bin"));
    QTRY_COMPARE(QFileInfo(f.local("teil.bin.part")).size(), qint64(3 * Chunk));

    f.worker.cancelTransfer(keepData);
    QCOMPARE(canceled.count(), 1);
    QCOMPARE(f.worker.workingState(), DataTransferWorkerBase::Canceled);
    QCOMPARE(QFileInfo::exists(f.local("teil.bin.part")), keepData);
    if (keepData)
        QCOMPARE(readFile(f.local("teil.bin.part")), content(6 * Chunk).left(3 * Chunk));
    QCOMPARE(readFile(f.local("teil.bin")), QByteArray("alt"));
    QVERIFY(!f.finished());
    // A cancelled worker takes no records and starts nothing until it is resumed.
    f.worker.addTransferTask(f.task(krsGlobals::Download, "teil.bin"));
    QCOMPARE(f.peer.requests().count(), 1);
}

void TstDataTransferWorker::chunksAfterCancelWaitForFreshAnswer()
{
    Fixture f;
    const QByteArray bytes = content(2 * Chunk);
    QVERIFY(writeFile(f.peer.filePath("neu.bin"), bytes));
    f.peer.config().stopAfterChunks = 1;
    f.worker.addTransferTask(f.task(krsGlobals::Download, "neu.bin"));
    QTRY_COMPARE(f.peer.chunksSent(), 1);
    f.worker.cancelTransfer(false);
    f.worker.init();

    // A new task with the same number: a late chunk of the cancelled transfer arrives before
    // the server's answer and must not land in the new file.
    f.peer.config().stopAfterChunks = -1;
    f.link.deliver(FileTransferPeer::chunk(TransferNumber, "VERSPAETET", true));
    f.worker.addTransferTask(f.task(krsGlobals::Download, "neu.bin"));
    f.link.deliver(FileTransferPeer::chunk(TransferNumber, "VERSPAETET", true));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), 1);
    QCOMPARE(readFile(f.local("neu.bin")), bytes);
}

// A connection that has not yet written a group holds it: the worker reads on only while a few
// groups wait and goes on as soon as the connection lets one go.
void TstDataTransferWorker::uploadWaitsForTheConnection()
{
    Fixture f;
    const QByteArray bytes = content(30 * 7 * Chunk + 5, 'u');
    QVERIFY(writeFile(f.local("lang.bin"), bytes));
    QList<NetworkPackageGroupe> held;
    int mostHeld = 0;
    connect(&f.worker, &DataTransferWorkerBase::sendPackageGroup, &f.worker, [&](NetworkPackageGroupe group) {
        held.append(group);
        mostHeld = qMax(mostHeld, held.count());
    });
    // Writes a group only once the worker has stopped sending: after two turns of its event loop
    // without a new group.
    QTimer connection;
    int seen = 0;
    int quietTurns = 0;
    connect(&connection, &QTimer::timeout, [&] {
        if (held.count() != seen)
            quietTurns = 0;
        else if (++quietTurns >= 2 && !held.isEmpty()) {
            held.removeFirst();
            quietTurns = 0;
        }
        seen = held.count();
    });
    connection.start(0);
    f.worker.addTransferTask(f.task(krsGlobals::Upload, "lang.bin"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), 1);
    QCOMPARE(f.link.groups, 31);
    QCOMPARE(mostHeld, DataTransferWorker::GroupsInFlight);
    QCOMPARE(readFile(f.peer.filePath("lang.bin")), bytes);
}

void TstDataTransferWorker::cancelUploadBetweenGroups()
{
    Fixture f;
    QVERIFY(writeFile(f.local("viel.bin"), content(20 * Chunk)));
    // The cancellation is queued while the first group goes out, as a user's click would be.
    connect(&f.worker, &DataTransferWorkerBase::sendPackageGroup, &f.worker,
            [&f] {
                if (f.link.groups == 1)
                    QMetaObject::invokeMethod(&f.worker, [&f] { f.worker.cancelTransfer(true); },
                                              Qt::QueuedConnection);
            });
    f.worker.addTransferTask(f.task(krsGlobals::Upload, "viel.bin"));
    QTRY_COMPARE(f.worker.workingState(), DataTransferWorkerBase::Canceled);
    QTest::qWait(50);
    QCOMPARE(f.link.groups, 1);
    QCOMPARE(chunksWithFlag(f.link.sent, 1), 0);
    QVERIFY(!f.finished());
    QVERIFY(!f.peer.uploadComplete());
}

void TstDataTransferWorker::endWithinABatchKeepsWhatArrived_data()
{
    QTest::addColumn<bool>("cancel"); // else the server reports that it cannot read on
    QTest::newRow("server cannot read on") << false;
    QTest::newRow("cancelled, data kept") << true;
}

// Chunks handed over in one batch, with no turn of the event loop between them, and then the
// transfer ends unfinished: every byte that arrived is in the part file for a resume, each chunk
// from the moment it was handled.
void TstDataTransferWorker::endWithinABatchKeepsWhatArrived()
{
    QFETCH(bool, cancel);
    Fixture f;
    const QByteArray bytes = content(6 * Chunk + 7);
    QVERIFY(writeFile(f.peer.filePath("halb.bin"), bytes));
    QVERIFY(writeFile(f.local("halb.bin"), "alt"));
    f.peer.config().stopAfterChunks = 0;
    QSignalSpy started(&f.worker, &DataTransferWorkerBase::transferStarted);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "halb.bin"));
    QTRY_COMPARE(started.count(), 2);

    for (int i = 0; i < 2; ++i) {
        f.link.deliver(FileTransferPeer::chunk(TransferNumber, bytes.mid(i * Chunk, Chunk), false));
        QCOMPARE(readFile(f.local("halb.bin.part")), bytes.left((i + 1) * Chunk));
    }
    f.link.deliver(FileTransferPeer::chunk(TransferNumber, bytes.mid(2 * Chunk, 7), false));
    if (cancel) {
        f.worker.cancelTransfer(true);
    } else {
        f.link.deliver(FileTransferPeer::chunk(TransferNumber, QByteArray(), false, 0, 2));
        QCOMPARE(f.failed.count(), 1);
        QCOMPARE(f.failedTask().message, QStringLiteral("Remote can't read file: halb.bin. Transfer failed"));
    }
    QCOMPARE(readFile(f.local("halb.bin.part")), bytes.left(2 * Chunk + 7));
    QCOMPARE(readFile(f.local("halb.bin")), QByteArray("alt"));
    QCOMPARE(f.succeeded.count(), 0);
}

// The disk takes no more than two chunks: the download fails with the part file's name, and the
// old file stays.
void TstDataTransferWorker::failedWriteFailsTheDownload()
{
    Fixture f;
    QVERIFY(writeFile(f.peer.filePath("voll.bin"), content(6 * Chunk)));
    QVERIFY(writeFile(f.local("voll.bin"), "alt"));
    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const sighandler_t previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 2 * Chunk;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "voll.bin"));
    QTRY_VERIFY(f.finished());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(f.succeeded.count(), 0);
    QCOMPARE(f.failedTask().message, QStringLiteral("Can't write to ") + f.local("voll.bin.part")
                                         + QStringLiteral(". Transfer failed."));
    QCOMPARE(readFile(f.local("voll.bin")), QByteArray("alt"));
    QCOMPARE(f.worker.workingState(), DataTransferWorkerBase::Idle);
}

void TstDataTransferWorker::failureKeepsOldFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("stopAfterChunks");
    QTest::addColumn<int>("lyingLength");
    QTest::addColumn<bool>("readError");
    QTest::addColumn<QString>("message");
    QTest::newRow("server refuses") << 7 << -1 << -1 << false << QStringLiteral("Datei gesperrt");
    QTest::newRow("server cannot read")
        << 0 << -1 << -1 << true
        << QStringLiteral("Remote can't read file: alt.bin. Transfer failed");
    // More data than the record holds.
    QTest::newRow("data length beyond the record")
        << 0 << -1 << Chunk + 1 << false
        << QStringLiteral("Ein Datenblock der Datei alt.bin gibt 16361 Bytes an, fasst aber nur 16360; die Übertragung wird "
                          "aufgegeben.");
}

void TstDataTransferWorker::failureKeepsOldFile()
{
    QFETCH(int, status);
    QFETCH(int, stopAfterChunks);
    QFETCH(int, lyingLength);
    QFETCH(bool, readError);
    QFETCH(QString, message);
    Fixture f;
    QVERIFY(writeFile(f.peer.filePath("alt.bin"), content(3 * Chunk)));
    QVERIFY(writeFile(f.local("alt.bin"), "bewahren"));
    f.peer.config().status = status;
    f.peer.config().stopAfterChunks = stopAfterChunks;
    f.peer.config().lyingLength = lyingLength;
    f.peer.config().readError = readError;
    QSignalSpy messages(&f.worker, QOverload<QString, krsGlobals::MessageType>::of(
                                       &DataTransferWorkerBase::sendMessage));
    f.worker.addTransferTask(f.task(krsGlobals::Download, "alt.bin"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), 0);
    QCOMPARE(f.failedTask().serverStatus, -1);
    QCOMPARE(f.failedTask().message, message);
    QVERIFY(!f.failedTask().timedOut);
    QCOMPARE(messages.last().at(0).toString(), message);
    QCOMPARE(messages.last().at(1).value<krsGlobals::MessageType>(), krsGlobals::Error);
    QCOMPARE(readFile(f.local("alt.bin")), QByteArray("bewahren"));
    QCOMPARE(f.worker.workingState(), DataTransferWorkerBase::Idle);
}

void TstDataTransferWorker::renameFailureIsAFailure()
{
    Fixture f;
    QVERIFY(writeFile(f.peer.filePath("ordner"), content(100)));
    // The target is a folder that is not empty: the complete download cannot take its place.
    QVERIFY(writeFile(f.local("ordner/drin.txt"), "bleibt"));
    f.worker.addTransferTask(f.task(krsGlobals::Download, "ordner"));
    QTRY_VERIFY(f.finished());
    QCOMPARE(f.succeeded.count(), 0);
    QVERIFY(f.failedTask().message.startsWith(QStringLiteral("Worker 3 Failed to rename file: ")));
    QCOMPARE(readFile(f.local("ordner/drin.txt")), QByteArray("bleibt"));
}

void TstDataTransferWorker::invalidTaskSendsNothing()
{
    Fixture f;
    f.worker.addTransferTask(TransferTask(2, f.local("a"), "a", 1, 0, 0, 0, 0));
    f.worker.addTransferTask(TransferTask(krsGlobals::Download, f.local("a"), QString(), 1, 0, 0, 0, 0));
    QCOMPARE(f.failed.count(), 2);
    QCOMPARE(f.failedTask().message,
             QStringLiteral("Worker 3 Task nicht valide somit kann die Datei nicht übertragen werden."));
    QCOMPARE(f.failedTask().serverStatus, -1);
    QVERIFY(f.link.sent.isEmpty());
}

void TstDataTransferWorker::uploadOpenFailureSendsError()
{
    Fixture f;
    f.worker.addTransferTask(f.task(krsGlobals::Upload, "fehlt.dat"));
    QCOMPARE(f.failed.count(), 1);
    QCOMPARE(f.peer.requests().count(), 0);
    QCOMPARE(f.peer.errors().count(), 1);
    const QByteArray error = f.peer.errors().first();
    QCOMPARE(error.size(), 528);
    QCOMPARE(get<qint32>(error, 8), qint32(QFile::OpenError));
    QCOMPARE(int(error.at(12)), 12);
    QVERIFY(QByteArray(error.constData() + 16).startsWith("Fehler beim Open lokale Datei:"));
    // The task comes back with the reason, not with an empty message.
    QVERIFY(f.failedTask().message.startsWith("Fehler beim Open lokale Datei:"));
    QCOMPARE(f.failedTask().serverStatus, -1);
}

void TstDataTransferWorker::stopOnFailureHoldsTasks()
{
    QTemporaryDir server;
    QTemporaryDir client;
    FileTransferPeer peer(server.path());
    DataTransferWorker worker(5, true);
    PeerLink link(&worker, &peer);
    worker.init();
    QSignalSpy failed(&worker, &DataTransferWorker::taskFailed);
    QSignalSpy succeeded(&worker, &DataTransferWorker::taskSuccessed);
    QVERIFY(writeFile(peer.filePath("gut.txt"), "gut"));
    worker.addTransferTask(TransferTask(2, client.path() + "/x", "x", 1, 0, 0, 0, 0), false);
    worker.addTransferTask(TransferTask(krsGlobals::Download, client.path() + "/gut.txt", "gut.txt", 1, 0, 0, 0, 0));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(worker.workingState(), DataTransferWorkerBase::Failed);
    QCOMPARE(worker.waitingTasks(), 1);
    QVERIFY(peer.requests().isEmpty());
    worker.resumeAfterStop();
    QTRY_COMPARE(succeeded.count(), 1);
    QCOMPARE(readFile(client.path() + "/gut.txt"), QByteArray("gut"));
}

void TstDataTransferWorker::foreignTransferNumberIgnored()
{
    Fixture f;
    QVERIFY(writeFile(f.peer.filePath("f.bin"), content(100)));
    f.peer.config().answerNumber = TransferNumber + 1;
    f.worker.addTransferTask(f.task(krsGlobals::Download, "f.bin"));
    QTest::qWait(20);
    QVERIFY(!f.finished());
    QCOMPARE(f.worker.workingState(), DataTransferWorkerBase::Busy);
    // The right answer, then a chunk of another transfer, then ours.
    f.link.deliver(FileTransferPeer::answer(0, TransferNumber, 0, 3, 0, 0));
    f.link.deliver(FileTransferPeer::chunk(TransferNumber + 1, "fremd", true));
    QVERIFY(!f.finished());
    f.link.deliver(FileTransferPeer::chunk(TransferNumber, "abc", true));
    QCOMPARE(f.succeeded.count(), 1);
    QCOMPARE(readFile(f.local("f.bin")), QByteArray("abc"));
}

void TstDataTransferWorker::tasksCompareWithoutResume()
{
    TransferTask a(1, "/l", "s", 1, 2, 3, 4, 5);
    TransferTask b = a;
    b.resume = true;
    b.option16 = 99;
    b.serverStatus = -1;
    b.message = "x";
    QVERIFY(a == b);
    b.checkTime = true;
    QVERIFY(a != b);
    TransferTask c = a;
    c.option10 = 7;
    QVERIFY(a != c);
}

namespace {

QStringList messagesOf(const QSignalSpy &spy, krsGlobals::MessageType type)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.at(1).value<krsGlobals::MessageType>() == type)
            texts.append(arguments.at(0).toString());
    }
    return texts;
}

// A worker that gives up a request after a short wait, only the first: from the first failure
// on it waits for ever, so that the test alone decides when answers come.
void giveUpFirstRequestOnly(Fixture &f)
{
    f.worker.setAnswerTimeout(20);
    QObject::connect(&f.worker, &DataTransferWorker::taskFailed, &f.worker, [&f] { f.worker.setAnswerTimeout(0); });
}

} // namespace

// A request the server leaves unanswered is given up with one line naming its file, and the
// next goes out; the answer that comes late is recognised by the paths it echoes and used.
void TstDataTransferWorker::unansweredRequestIsGivenUpAndAnsweredLate()
{
    Fixture f;
    QSignalSpy messages(&f.worker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage));
    const QByteArray first = content(Chunk + 10, 'a');
    const QByteArray second = content(300, 'k');
    QVERIFY(writeFile(f.peer.filePath("bilder/a.png"), first));
    QVERIFY(writeFile(f.peer.filePath("bilder/b.png"), second));
    f.peer.config().unansweredRequests = 1;
    giveUpFirstRequestOnly(f);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "bilder/a.png", "a.png"), false);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "bilder/b.png", "b.png"));

    QTRY_COMPARE(f.succeeded.count(), 1);
    QCOMPARE(f.failed.count(), 1);
    QCOMPARE(f.failedTask().serverPath, QStringLiteral("bilder/a.png"));
    QVERIFY(f.failedTask().timedOut);
    QCOMPARE(readFile(f.local("b.png")), second);
    QVERIFY(!QFileInfo::exists(f.local("a.png")));
    QCOMPARE(f.peer.requests().count(), 2);
    const QStringList errors = messagesOf(messages, krsGlobals::Error);
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("bilder/a.png")), qPrintable(errors.first()));
    QCOMPARE(f.worker.givenUpTasks(), 1);

    f.link.late(0);
    QTRY_COMPARE(f.succeeded.count(), 2);
    const TransferTask late = f.succeeded.last().first().value<TransferTask>();
    QVERIFY(late.givenUp);
    QVERIFY(!late.timedOut);
    QCOMPARE(late.serverPath, QStringLiteral("bilder/a.png"));
    QCOMPARE(readFile(f.local("a.png")), first);
    QCOMPARE(readFile(f.local("b.png")), second);
    QCOMPARE(f.failed.count(), 1);
    QCOMPARE(f.worker.givenUpTasks(), 0);
    QCOMPARE(f.worker.workingState(), DataTransferWorkerBase::Idle);
    QCOMPARE(f.peer.requests().count(), 2);
}

void TstDataTransferWorker::lateAnswers_data()
{
    // Request A was given up, request B is out; neither is answered by the peer. Steps:
    // "A s n" / "B s n" the answer to A or B with status s and total n, echoing its request;
    // "bare s n" an answer that echoes no path; "data x" a data record, "last x" the last one.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("fileA");
    QTest::addColumn<QByteArray>("fileB");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("successes");
    const QByteArray missing("<missing>");
    QTest::newRow("late data while the next request waits")
        << QStringList{"A 0 6", "data abc", "last def", "B 0 3", "last xyz"} << QByteArray("abcdef")
        << QByteArray("xyz") << 1 << 2;
    QTest::newRow("late answer after the next download ended")
        << QStringList{"B 0 3", "last xyz", "A 0 6", "data abc", "last def"} << QByteArray("abcdef")
        << QByteArray("xyz") << 1 << 2;
    QTest::newRow("late: the local file is current")
        << QStringList{"A 2 0", "B 0 3", "last xyz"} << QByteArray("alt") << QByteArray("xyz") << 1 << 2;
    QTest::newRow("late refusal is dropped")
        << QStringList{"A 5 0", "B 0 3", "last xyz"} << missing << QByteArray("xyz") << 1 << 1;
    QTest::newRow("late data during the next download: both dropped")
        << QStringList{"B 0 6", "data abc", "A 0 6", "last def"} << missing << missing << 2 << 0;
    QTest::newRow("next answered during the late data: both dropped")
        << QStringList{"A 0 6", "data abc", "B 0 3", "last xyz"} << missing << missing << 2 << 0;
    QTest::newRow("answer naming no path is dropped")
        << QStringList{"bare 0 3", "last abc", "B 0 3", "last xyz"} << missing << QByteArray("xyz") << 1 << 1;
}

void TstDataTransferWorker::lateAnswers()
{
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, fileA);
    QFETCH(QByteArray, fileB);
    QFETCH(int, failures);
    QFETCH(int, successes);
    Fixture f;
    if (fileA == "alt")
        QVERIFY(writeFile(f.local("a.png"), "alt"));
    f.peer.config().unansweredRequests = 2;
    giveUpFirstRequestOnly(f);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "a.png"), false);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "b.png"));
    QTRY_COMPARE(f.peer.requests().count(), 2);
    QCOMPARE(f.failed.count(), 1);
    const QByteArray requestA = f.peer.requests().at(0);
    const QByteArray requestB = f.peer.requests().at(1);

    for (const QString &step : steps) {
        const QStringList parts = step.split(QLatin1Char(' '));
        const QString kind = parts.at(0);
        if (kind == QLatin1String("data") || kind == QLatin1String("last")) {
            f.link.deliver(FileTransferPeer::chunk(TransferNumber, parts.at(1).toLatin1(), kind == QLatin1String("last")));
            continue;
        }
        const QByteArray answer = FileTransferPeer::answer(parts.at(1).toInt(), TransferNumber, 0,
                                                           parts.at(2).toUInt(), 0, 0, "gesperrt");
        if (kind == QLatin1String("A"))
            f.link.deliver(FileTransferPeer::echoed(answer, requestA));
        else if (kind == QLatin1String("B"))
            f.link.deliver(FileTransferPeer::echoed(answer, requestB));
        else
            f.link.deliver(answer);
    }
    QCOMPARE(readFile(f.local("a.png")), fileA);
    QCOMPARE(readFile(f.local("b.png")), fileB);
    QCOMPARE(f.failed.count(), failures);
    QCOMPARE(f.succeeded.count(), successes);
    for (const QList<QVariant> &arguments : f.succeeded) {
        const TransferTask task = arguments.first().value<TransferTask>();
        QCOMPARE(task.givenUp, task.serverPath == QLatin1String("a.png"));
    }
    // Nothing more is asked for.
    QCOMPARE(f.peer.requests().count(), 2);
}

// A download whose data stops coming is given up like an unanswered request; its answer came,
// so nothing of it is waited for later.
void TstDataTransferWorker::stalledDownloadIsGivenUp()
{
    Fixture f;
    QSignalSpy messages(&f.worker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage));
    QVERIFY(writeFile(f.peer.filePath("a.png"), content(2 * Chunk)));
    QVERIFY(writeFile(f.peer.filePath("b.png"), "klein"));
    f.peer.config().stopAfterChunks = 1;
    giveUpFirstRequestOnly(f);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "a.png"), false);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "b.png"));
    QTRY_COMPARE(f.succeeded.count(), 1);
    QCOMPARE(f.failed.count(), 1);
    QCOMPARE(f.failedTask().serverPath, QStringLiteral("a.png"));
    QVERIFY(f.failedTask().timedOut);
    QVERIFY(!QFileInfo::exists(f.local("a.png")));
    QCOMPARE(readFile(f.local("b.png")), QByteArray("klein"));
    QCOMPARE(f.worker.givenUpTasks(), 0);
    const QStringList errors = messagesOf(messages, krsGlobals::Error);
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("keine Daten von a.png")), qPrintable(errors.first()));
}

// An owner that resumes the queue when a task fails (as the form's picture requests do) gets
// the next request out once, not the next two at a time under one transfer number.
void TstDataTransferWorker::failureResumedByItsOwnerSendsOneRequestAtATime()
{
    Fixture f;
    QObject::connect(&f.worker, &DataTransferWorker::taskFailed, &f.worker, [&f] { f.worker.resumeAfterStop(); });
    const QByteArray second = content(Chunk + 5, 'b');
    const QByteArray third = content(40, 'c');
    QVERIFY(writeFile(f.peer.filePath("b.png"), second));
    QVERIFY(writeFile(f.peer.filePath("c.png"), third));
    f.worker.addTransferTask(TransferTask(krsGlobals::Download, QString(), "a.png", TransferNumber, 1, 2, 3, 4), false);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "b.png"), false);
    f.worker.addTransferTask(f.task(krsGlobals::Download, "c.png"));
    QTRY_COMPARE(f.succeeded.count(), 2);
    QCOMPARE(f.failed.count(), 1);
    QCOMPARE(readFile(f.local("b.png")), second);
    QCOMPARE(readFile(f.local("c.png")), third);
    QCOMPARE(f.peer.requests().count(), 2);
}

void TstDataTransferWorker::peerKeepsWhatAnUnfinishedUploadSent_data()
{
    QTest::addColumn<bool>("errorChunk"); // else a new request for the file ends the upload
    QTest::newRow("client cannot read on") << true;
    QTest::newRow("client asks again to resume") << false;
}

// The test server writes upload data in blocks: the data of an upload that ends without its last
// chunk still reaches the file, and a resumed upload is asked for from its end.
void TstDataTransferWorker::peerKeepsWhatAnUnfinishedUploadSent()
{
    QFETCH(bool, errorChunk);
    QTemporaryDir server;
    FileTransferPeer peer(server.path());
    QByteArray request(584, '\0');
    request[0] = char(584 & 0xff);
    request[1] = char(584 >> 8);
    request[4] = 'c';
    request[5] = 5;
    request[8] = 1; // upload, resume allowed
    std::memcpy(request.data() + 12, &TransferNumber, sizeof TransferNumber);
    std::memcpy(request.data() + 48, "teil.bin", 8);
    const QByteArray bytes = content(5 * Chunk + 7);
    QCOMPARE(peer.receive(request).count(), 1);
    for (int offset = 0; offset < bytes.size(); offset += Chunk)
        peer.receive(FileTransferPeer::chunk(TransferNumber, bytes.mid(offset, Chunk), false));
    if (errorChunk) {
        peer.receive(FileTransferPeer::chunk(TransferNumber, QByteArray(), false, 0, 2));
        QVERIFY(peer.uploadFailed());
    } else {
        const QList<QByteArray> answers = peer.receive(request);
        QCOMPARE(answers.count(), 1);
        QCOMPARE(get<qint64>(answers.first(), 312), qint64(bytes.size()));
    }
    QCOMPARE(readFile(peer.filePath("teil.bin")), bytes);
}

KRS_TEST_CORE_MAIN(TstDataTransferWorker)
#include "tst_datatransferworker.moc"
