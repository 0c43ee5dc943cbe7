#include "service/datatransferworker.h"

#include "records/filerecords.h"
#include "records/zwqobject.h"
#include "service/chunkbufferpool.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/network/servercommunicatonservice.h"
#include "utilitys/transferredfiles.h"

#include "zwzeit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// c/5 bccfile
constexpr int RequestMode = 8;
constexpr int RequestFlags = 9;
constexpr int RequestOption10 = 10;
constexpr int RequestOption11 = 11;
constexpr int RequestNumber = 12;
constexpr int RequestOption16 = 16;
constexpr int RequestOption20 = 20;
constexpr int LocalOffset = 304;
constexpr int LocalSize = 312;
constexpr int LocalTime = 320;
// The paths of requests and of their answers.
constexpr int PathWidth = FileRequestRecord::PathWidth;
constexpr quint8 ModeUpload = 1;
constexpr quint8 ModeDownload = 2;
constexpr quint8 ModeUploadCheckTime = 3;
constexpr quint8 FlagNoResume = 1;
constexpr quint8 FlagNotPlain = 2;

// s/10 bcsfile
constexpr int AnswerStatus = 8;
constexpr int AnswerNumber = 20;
// The server echoes the request's body from byte 8 on at byte 16: both paths come back.
constexpr int AnswerServerPath = FileRequestRecord::ServerPath + 8;
constexpr int AnswerLocalPath = FileRequestRecord::LocalPath + 8;
constexpr int DownloadOffset = 32;
// The server file's size, 8 bytes; its low 32 bits are the download's progress end.
constexpr int DownloadSize = 40;
constexpr int UploadOffset = 312;
constexpr int UploadTotal = 320;
constexpr int AnswerError = 592;
constexpr int StatusProceed = 0;
constexpr int StatusCurrent = 2;

// d/2 bcdfile
constexpr int ChunkNumber = 8;
constexpr int ChunkOption16 = 12;
constexpr int ChunkOption20 = 16;
constexpr int ChunkLength = 20;
constexpr int ChunkFlags = 22;
constexpr quint8 ChunkLast = 1;
constexpr quint8 ChunkError = 2;

// e/1 bceerror
constexpr int ErrorSize = 528;
constexpr int ErrorCode = 8;
constexpr int ErrorKind = 12;
constexpr int ErrorText = 16;
constexpr int ErrorTextWidth = 512;

// Client text: "Filetransfere", " Dateiübertragung:".
constexpr int TextFileTransfer = 236;

// A wait as the person reads it: whole seconds as seconds.
QString waitText(int milliseconds)
{
    if (milliseconds % 1000 != 0)
        return QString::number(milliseconds) + QStringLiteral(" ms");
    const int seconds = milliseconds / 1000;
    return QString::number(seconds) + (seconds == 1 ? QStringLiteral(" Sekunde") : QStringLiteral(" Sekunden"));
}

// An upload waits this long for a connection that takes none of its data before it fails.
constexpr qint64 StallLimitMs = 60000;
// How often an upload that waits for its connection looks whether a group has gone.
constexpr unsigned long MinPollMicroseconds = 25;
constexpr unsigned long MaxPollMicroseconds = 1000;

// Given-up requests whose late answers are still recognised; older ones are forgotten.
constexpr int GivenUpKept = 16;

static_assert(DataTransferWorker::ServerTimeoutMs == ServerCommunicatonService::LoginTimeout,
              "a transfer waits for the server as long as a login does");

template <typename T>
void put(bcallTyp &record, int offset, T value)
{
    std::memcpy(record.bytes + offset, &value, sizeof value);
}

// A path as it travels in a fixed-width field of a record.
QString wirePath(const QString &path)
{
    char field[PathWidth + 1] = {};
    krsGlobals::writeTextField(path, field, PathWidth);
    return krsGlobals::readTextField(field, PathWidth);
}

QString directionText(int direction)
{
    return direction == krsGlobals::Upload ? QStringLiteral("Upload") : QStringLiteral("Download");
}

bool isRecord(ZWQobject *package, char group, quint8 number)
{
    return package && package->cmgr() == group && package->cmd() == number;
}

} // namespace

DataTransferWorker::DataTransferWorker(int number, bool stopOnFailure, QObject *parent,
                                       GlobalContext *context)
    : DataTransferWorkerBase(parent), m_number(number), m_stopOnFailure(stopOnFailure),
      m_context(context)
{
    static const bool registered = [] {
        qRegisterMetaType<TransferTask>();
        return true;
    }();
    Q_UNUSED(registered)
}

DataTransferWorker::~DataTransferWorker()
{
    closeFile();
}

ThreadSafeDataInterface::ProcessReturnCode DataTransferWorker::canProcessData(ZWQobject *package)
{
    return isRecord(package, 'd', 2) || isRecord(package, 's', 10) ? TakenEndOffer : NotTaken;
}

void DataTransferWorker::init()
{
    ++m_generation;
    setWorkingState(Idle);
    m_tasks.clear();
    closeFile();
    m_awaitingAnswer = false;
    m_receiving = false;
    m_givenUp.clear();
    m_hasParked = false;
    if (m_answerTimer)
        m_answerTimer->stop();
}

void DataTransferWorker::setAnswerTimeout(int milliseconds)
{
    m_answerTimeoutMs = qMax(0, milliseconds);
    if (!m_answerTimer) {
        m_answerTimer = new QTimer(this); // child: moves with the worker into its thread
        m_answerTimer->setSingleShot(true);
        connect(m_answerTimer, &QTimer::timeout, this, &DataTransferWorker::processAnswerTimeout);
    }
    m_answerTimer->setInterval(m_answerTimeoutMs);
    if (m_answerTimeoutMs == 0)
        m_answerTimer->stop();
}

void DataTransferWorker::armAnswerTimer()
{
    if (m_answerTimer && m_answerTimeoutMs > 0 && (m_awaitingAnswer || m_receiving))
        m_answerTimer->start();
}

void DataTransferWorker::processAnswerTimeout()
{
    if (!m_awaitingAnswer && !m_receiving)
        return;
    const QString since = QStringLiteral("Der Server hat ") + waitText(m_answerTimeoutMs) + QStringLiteral(" lang ");
    const QString message = failureText(
        m_awaitingAnswer
            ? since + QStringLiteral("nicht auf die Anforderung von ") + m_current.serverPath + QStringLiteral(" geantwortet")
            : since + QStringLiteral("keine Daten von ") + m_current.serverPath + QStringLiteral(" mehr gesendet"));
    if (m_awaitingAnswer && !m_current.givenUp) {
        TransferTask late = m_current;
        late.givenUp = true;
        m_givenUp.append(late);
        if (m_givenUp.count() > GivenUpKept)
            m_givenUp.removeFirst();
    }
    m_current.timedOut = true;
    failTask(message);
}

DataTransferWorker::Match DataTransferWorker::answerMatches(const ZWQobject &answer,
                                                            const TransferTask &task)
{
    if (answer.value<qint32>(AnswerNumber) != task.transferNumber)
        return Match::No;
    const QString server = krsGlobals::readTextField(answer.getPackage() + AnswerServerPath, PathWidth);
    if (server.isEmpty())
        return Match::Unknown;
    if (server != wirePath(task.serverPath))
        return Match::No;
    const QString local = krsGlobals::readTextField(answer.getPackage() + AnswerLocalPath, PathWidth);
    return local.isEmpty() || local == wirePath(task.localPath) ? Match::Yes : Match::No;
}

InteractionModel DataTransferWorker::failureIssue(const TransferTask &task)
{
    return InteractionModel::unasked(
        InteractionModel(TextFileTransfer, krsGlobals::Error, task.serverPath + QStringLiteral(": ") + task.message));
}

void DataTransferWorker::addTransferTask(TransferTask task, bool instantStart)
{
    m_tasks.append(task);
    if (instantStart)
        startNextTask();
}

void DataTransferWorker::resumeAfterStop()
{
    setWorkingState(Idle);
    startNextTask();
}

void DataTransferWorker::startNextTask()
{
    if (m_tasks.isEmpty() || workingState() != Idle)
        return;
    m_current = m_tasks.takeFirst();
    startTask();
}

void DataTransferWorker::startTask()
{
    ++m_generation;
    m_restarted = false;
    m_awaitingAnswer = false;
    m_receiving = false;
    if (!m_current.isValid()) {
        failTask(workerText()
                 + QStringLiteral(" Task nicht valide somit kann die Datei nicht übertragen werden."));
        return;
    }
    setWorkingState(Busy);
    const QString mode = directionText(m_current.direction);
    if (m_current.checkTime)
        emit sendMessage(workerText() + QStringLiteral(" : Beginne ZeitCheck für die Datei ")
                             + m_current.serverPath + QStringLiteral(" (Mode: ") + mode
                             + QLatin1Char(')'),
                         krsGlobals::Debug);
    else
        emit sendMessage(workerText()
                             + QStringLiteral(" : Beginne Transfer mit den Einstellungen: LokalerPfad:")
                             + m_current.localPath + QStringLiteral(" ServerPfad: ")
                             + m_current.serverPath + QStringLiteral(" Resume: ")
                             + (m_current.resume ? QStringLiteral("true") : QStringLiteral("false"))
                             + QStringLiteral(" Mode: ") + mode,
                         krsGlobals::Debug);
    emit transferStarted(krsGlobals::TransferDirection(m_current.direction), 0, 0);
    closeFile();
    m_file.setFileName(m_current.localPath);
    sendRequest();
}

bool DataTransferWorker::sendRequest()
{
    bcallTyp request;
    request.setHeader(FileRequestRecord::Size, 'c', 5);
    krsGlobals::writeTextField(m_current.serverPath, request.bytes + FileRequestRecord::ServerPath,
                               PathWidth);
    krsGlobals::writeTextField(m_current.localPath, request.bytes + FileRequestRecord::LocalPath,
                               PathWidth);

    const QFileInfo local(m_current.localPath);
    quint8 mode = ModeDownload;
    if (m_current.direction == krsGlobals::Download) {
        if (!local.exists() && !local.dir().exists())
            QDir().mkpath(local.absolutePath());
        if (m_current.checkTime && local.exists())
            put(request, LocalTime,
                quint32(zwzeitToMinutes(local.lastModified().toSecsSinceEpoch(), nullptr)));
    } else {
        // Chunks are read straight into the record: a buffer would only copy them once more.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            const QFile::FileError error = m_file.error();
            const QString text = QStringLiteral("Fehler beim Open lokale Datei:") + m_file.fileName()
                + QLatin1Char(' ') + m_file.errorString();
            setWorkingState(Failed);
            emit transferFailed(error);
            emit sendMessage(text, krsGlobals::Error);
            bcallTyp record;
            record.setHeader(ErrorSize, 'e', 1);
            put(record, ErrorCode, qint32(error));
            record.bytes[ErrorKind] = 12;
            krsGlobals::writeTextField(text, record.bytes + ErrorText, ErrorTextWidth);
            emit sendPackage(record, -1);
            log(text, krsGlobals::Error);
            failTask(text);
            return false;
        }
        put(request, LocalOffset, qint64(0));
        put(request, LocalSize, qint64(m_file.size()));
        mode = m_current.checkTime ? ModeUploadCheckTime : ModeUpload;
    }
    request.bytes[RequestMode] = char(mode);
    request.bytes[RequestFlags] =
        char((m_current.resume ? 0 : FlagNoResume) | (m_current.plainRequest ? 0 : FlagNotPlain));
    request.bytes[RequestOption10] = char(m_current.option10 & 0xff);
    request.bytes[RequestOption11] = char(m_current.option11 & 0xff);
    put(request, RequestNumber, qint32(m_current.transferNumber));
    put(request, RequestOption16, qint32(m_current.option16));
    put(request, RequestOption20, qint32(m_current.option20));
    m_awaitingAnswer = true;
    armAnswerTimer();
    emit sendPackage(request, -1);
    return true;
}

void DataTransferWorker::processPackage(ZWQobject *packages)
{
    if (!isAccepting())
        return;
    if (isRecord(packages, 's', 10))
        processAnswer(packages);
    else if (isRecord(packages, 'd', 2))
        processChunk(packages);
}

void DataTransferWorker::processAnswer(ZWQobject *answer)
{
    bool afterLateData = false;
    if (m_hasParked && answerMatches(*answer, m_parked) == Match::Yes) {
        // The waiting request is answered while the late download still runs: the rest of that
        // download could no longer be told apart from this answer's data.
        m_current.message = failureText(QStringLiteral("Die Antwort auf ") + m_parked.serverPath
                                        + QStringLiteral(" kam vor dem Ende der späten Übertragung von ")
                                        + m_current.serverPath);
        handleTransferFailed();
        afterLateData = true;
    }
    const bool ourNumber = answer->value<qint32>(AnswerNumber) == m_current.transferNumber;
    // Without given-up requests every answer with the current number is the current one's;
    // with them only one that names the current request's paths.
    if (m_awaitingAnswer
        && (m_givenUp.isEmpty() ? ourNumber : answerMatches(*answer, m_current) == Match::Yes)) {
        takeAnswer(answer, afterLateData);
        return;
    }
    // An answer to nothing, or to another transfer, is not ours unless a given-up request
    // gets it late.
    if (processLateAnswer(answer) || !ourNumber || m_givenUp.isEmpty())
        return;
    emit sendMessage(workerText() + QStringLiteral(" Eine Antwort auf ")
                         + krsGlobals::readTextField(answer->getPackage() + AnswerServerPath, PathWidth)
                         + QStringLiteral(" ist keiner offenen Anforderung sicher zuzuordnen und wird verworfen."),
                     krsGlobals::Warning);
}

bool DataTransferWorker::processLateAnswer(ZWQobject *answer)
{
    int index = -1;
    for (int i = 0; i < m_givenUp.count() && index < 0; ++i) {
        if (answerMatches(*answer, m_givenUp.at(i)) == Match::Yes)
            index = i;
    }
    if (index < 0)
        return false;
    TransferTask late = m_givenUp.takeAt(index);
    const qint32 status = answer->value<qint32>(AnswerStatus);
    late.serverStatus = status;
    const QString prefix = workerText() + QStringLiteral(" Späte Antwort auf die aufgegebene Anforderung von ")
        + late.serverPath;
    if (status == StatusCurrent && late.direction == krsGlobals::Download && QFileInfo(late.localPath).isFile()) {
        QFile local(late.localPath);
        if (local.open(QIODevice::ReadOnly))
            local.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        emit sendMessage(prefix + QStringLiteral(": die Datei ist aktuell."), krsGlobals::Information);
        emit taskSuccessed(late);
        return true;
    }
    if (status != StatusProceed || late.direction != krsGlobals::Download) {
        emit sendMessage(prefix + QStringLiteral(" (Status ") + QString::number(status)
                             + QStringLiteral(") wird verworfen."),
                         krsGlobals::Warning);
        return true;
    }
    if (m_receiving) {
        // Both downloads would send their data under the same transfer number.
        emit sendMessage(prefix + QStringLiteral(" kam während einer anderen Übertragung und wird verworfen."),
                         krsGlobals::Warning);
        failTask(failureText(QStringLiteral("Die Daten von ") + m_current.serverPath
                             + QStringLiteral(" sind nicht mehr von denen der späten Antwort auf ") + late.serverPath
                             + QStringLiteral(" zu unterscheiden")));
        return true;
    }
    // Until the next answer arrives every data record with this number is the late download's:
    // the server sends no data of a request before its answer.
    if (m_awaitingAnswer) {
        m_parked = m_current;
        m_hasParked = true;
    }
    ++m_generation;
    m_current = late;
    m_awaitingAnswer = false;
    m_restarted = true; // a late download is not asked for again
    setWorkingState(Busy);
    emit sendMessage(prefix + QStringLiteral(": die Daten werden übernommen."), krsGlobals::Debug);
    startDownload(answer->value<qint64>(DownloadOffset), answer->value<qint64>(DownloadSize));
    return true;
}

void DataTransferWorker::takeAnswer(ZWQobject *answer, bool afterLateData)
{
    m_awaitingAnswer = false;
    if (m_answerTimer)
        m_answerTimer->stop();
    const qint32 status = answer->value<qint32>(AnswerStatus);
    m_current.serverStatus = status;
    if (status == StatusProceed && afterLateData) {
        failTask(failureText(QStringLiteral("Die Daten von ") + m_current.serverPath
                             + QStringLiteral(" sind nicht mehr von denen einer späten Übertragung zu unterscheiden")));
        return;
    }
    if (status == StatusProceed) {
        if (m_current.direction == krsGlobals::Upload)
            startUpload(answer->value<qint64>(UploadOffset), answer->value<quint32>(UploadTotal));
        else
            startDownload(answer->value<qint64>(DownloadOffset),
                          answer->value<qint64>(DownloadSize));
        return;
    }
    if (status == StatusCurrent) {
        QFile local(m_current.localPath);
        if (m_current.direction == krsGlobals::Download && !QFileInfo(local).isFile()) {
            // "Current" for a file that is not here: an empty stand-in would pass for the
            // server's file. Ask once more for the whole file, without a time to compare.
            const QString missing = QStringLiteral("Der Server meldet die Datei ") + m_current.localPath
                + QStringLiteral(" als aktuell, lokal fehlt sie aber.");
            if (m_restarted) {
                failTask(missing);
                return;
            }
            emit sendMessage(missing + QStringLiteral(" Sie wird neu angefordert."), krsGlobals::Warning);
            m_restarted = true;
            m_current.resume = false;
            sendRequest();
            return;
        }
        // The owner may set the time through a read-only handle: a copy made read-only is marked too.
        if (local.open(QIODevice::ReadOnly))
            local.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        // A current download's copy is the server's file; an upload's is the person's own.
        if (m_current.direction == krsGlobals::Download)
            TransferredFiles::note(m_current.localPath);
        emit sendMessage(workerText() + QStringLiteral(" Die Datei ") + m_current.localPath
                             + QStringLiteral(" ist aktuell."),
                         krsGlobals::Information);
        handleTransferSuccess();
        return;
    }
    failTask(krsGlobals::readTextField(answer->getPackage() + AnswerError,
                                       qMin(PathWidth, answer->recordSize() - AnswerError)));
}

bool DataTransferWorker::exceedsSizeLimit(qint64 size)
{
    if (m_current.sizeLimit < 0 || size <= m_current.sizeLimit)
        return false;
    closeFile();
    QFile::remove(partFileName());
    failTask(failureText(QStringLiteral("Die Datei ") + m_current.serverPath + QStringLiteral(" ist mit ")
                         + QString::number(size) + QStringLiteral(" Bytes größer als die erlaubten ")
                         + QString::number(m_current.sizeLimit) + QStringLiteral(" Bytes")));
    return true;
}

void DataTransferWorker::startDownload(qint64 offset, qint64 serverSize)
{
    if (serverSize < 0) {
        failTask(failureText(QStringLiteral("Der Server kündigt die Datei ") + m_current.serverPath + QStringLiteral(" mit ")
                             + QString::number(serverSize) + QStringLiteral(" Bytes an")));
        return;
    }
    if (exceedsSizeLimit(serverSize))
        return;
    const QString partName = partFileName();
    if (!m_current.resume || offset == 0)
        QFile::remove(partName);
    closeFile();
    m_file.setFileName(partName);
    // Not in append mode: the data is written at the server's offset, never behind it. The
    // chunks of a batch reach the part file a few at a time, the rest when the batch is handled
    // or the transfer ends in any way (a cancelled or broken download resumes from there).
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        const QString message = QStringLiteral("Can't open ") + partName + QStringLiteral(" to write");
        emit sendMessage(workerText() + message + QStringLiteral(": ") + m_file.errorString(),
                         krsGlobals::Error);
        failTask(message, m_file.error());
        return;
    }
    const qint64 size = m_file.size();
    if (offset < 0 || size < offset) {
        // The part file lacks bytes before the server's offset: what is there cannot be
        // continued. Ask once more for the whole file.
        if (!m_restarted && offset > 0) {
            m_restarted = true;
            closeFile();
            QFile::remove(partName);
            m_current.resume = false;
            m_file.setFileName(m_current.localPath);
            sendRequest();
            return;
        }
        failTask(QStringLiteral("Can't resume file ") + partName + QStringLiteral(" because filesize is ")
                     + QString::number(size) + QStringLiteral(" and new pos will be ")
                     + QString::number(offset),
                 m_file.error());
        return;
    }
    // Bytes behind the offset are resent by the server.
    if ((size > offset && !m_file.resize(offset)) || !m_file.seek(offset)) {
        failTask(QStringLiteral("Can't resume file ") + partName + QStringLiteral(" because filesize is ")
                     + QString::number(size) + QStringLiteral(" and new pos will be ")
                     + QString::number(offset),
                 m_file.error());
        return;
    }
    m_receiving = true;
    m_downloadTotal = serverSize;
    m_received = offset;
    armAnswerTimer();
    emit transferStarted(krsGlobals::Download, quint32(serverSize), 0);
    emit sendMessage(workerText() + QStringLiteral(" schreibe Datei nach ") + partName,
                     krsGlobals::Debug);
}

void DataTransferWorker::processChunk(ZWQobject *chunk)
{
    if (!m_receiving || chunk->value<qint32>(ChunkNumber) != m_current.transferNumber)
        return;
    const quint8 flags = chunk->value<quint8>(ChunkFlags);
    if (flags & ChunkError) {
        closeFile();
        failTask(QStringLiteral("Remote can't read file: ") + m_current.serverPath
                 + QStringLiteral(". Transfer failed"));
        return;
    }
    const int length = chunk->value<quint16>(ChunkLength);
    const int available = qMax(0, chunk->packageLength() - ChunkHeader);
    if (length > ChunkData || length > available) {
        failTask(failureText(QStringLiteral("Ein Datenblock der Datei ") + m_current.serverPath + QStringLiteral(" gibt ")
                             + QString::number(length) + QStringLiteral(" Bytes an, fasst aber nur ")
                             + QString::number(qMin(available, ChunkData))));
        return;
    }
    // The server announced the file's size: what goes beyond it is refused rather than let fill
    // the disk.
    if (m_file.isOpen() && m_received + length > m_downloadTotal) {
        failTask(failureText(QStringLiteral("Der Server sendet mehr als die angekündigten ")
                             + QString::number(m_downloadTotal) + QStringLiteral(" Bytes der Datei ")
                             + m_current.serverPath));
        return;
    }
    if (exceedsSizeLimit(m_received + length))
        return;
    if (!storeChunk(chunk->getPackage() + ChunkHeader, length)) {
        failTask(QStringLiteral("Can't write to ") + m_file.fileName()
                     + QStringLiteral(". Transfer failed."),
                 m_file.error());
        return;
    }
    // Only the last chunk is the last value: the progress shows the others at most once a frame.
    emit updateValue(uint(m_received), (flags & ChunkLast) != 0);
    if (!(flags & ChunkLast)) {
        armAnswerTimer();
        return;
    }
    if (m_received != m_downloadTotal) {
        failTask(failureText(QStringLiteral("Die Datei ") + m_current.serverPath + QStringLiteral(" endet nach ")
                             + QString::number(m_received) + QStringLiteral(" der angekündigten ")
                             + QString::number(m_downloadTotal) + QStringLiteral(" Bytes")));
        return;
    }
    finishDownload();
}

bool DataTransferWorker::storeChunk(const char *data, int length)
{
    // Each chunk reaches the part file as it arrives: what a resume finds there is all that came.
    if (!m_file.isOpen() || m_file.write(data, length) != length)
        return false;
    m_received += length;
    return true;
}

void DataTransferWorker::closeFile()
{
    m_file.close();
}

void DataTransferWorker::finishDownload()
{
    const QString partName = m_file.fileName();
    const QString &localPath = m_current.localPath;
    emit sendMessage(workerText() + QStringLiteral(" File transfer ready rename file: ") + partName
                         + QStringLiteral(" to ") + localPath + QLatin1Char('.'),
                     krsGlobals::Debug);
    m_file.close();
    // rename() replaces the old file in one step: it exists until the new one takes its place,
    // and survives when the rename fails.
    if (std::rename(QFile::encodeName(partName).constData(),
                    QFile::encodeName(localPath).constData())
        != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        failTask(workerText() + QStringLiteral(" Failed to rename file: ") + partName
                     + QStringLiteral(" to ") + localPath + QStringLiteral(": ") + error,
                 QFile::RenameError);
        return;
    }
    TransferredFiles::note(localPath);
    emit sendMessage(workerText() + QLatin1Char(' ') + localPath + QStringLiteral(" transfer success."),
                     krsGlobals::Information);
    handleTransferSuccess();
}

void DataTransferWorker::startUpload(qint64 offset, quint32 total)
{
    emit sendMessage(workerText() + QStringLiteral(" Beginne mit upload der Datei ") + m_file.fileName(),
                     krsGlobals::Debug);
    if (!m_file.isOpen()) {
        const QString message = QStringLiteral("KRS open zum lesen Fehler:") + m_file.fileName()
            + QLatin1Char(' ') + m_file.errorString();
        sendUploadError(message);
        failTask(message, m_file.error());
        return;
    }
    if ((offset > 0 && !m_current.resume) || offset < 0 || offset > m_file.size()) {
        closeFile();
        sendUploadError(QString());
        failTask(QStringLiteral("Can't resume ") + m_file.fileName()
                 + QStringLiteral(" file to small or resume not enabled"));
        return;
    }
    if (!m_file.seek(offset)) {
        const QString message = QStringLiteral("KRS Fehhler beim lesen zum senden an Server:")
            + m_file.fileName() + QLatin1Char(' ') + m_file.errorString();
        sendUploadError(QString());
        failTask(message, m_file.error());
        return;
    }
    // Before the data: progress values of the connection follow the start.
    emit transferStarted(krsGlobals::Upload, total, 0);
    sendChunks();
}

void DataTransferWorker::sendUploadError(const QString &text)
{
    bcallTyp record;
    record.setHeader(bcallTyp::Size, 'd', 2, 0, 0);
    put(record, ChunkNumber, qint32(m_current.transferNumber));
    put(record, ChunkOption16, qint32(m_current.option16));
    put(record, ChunkOption20, qint32(m_current.option20));
    const QByteArray bytes = krsGlobals::toServerBytes(text).left(ChunkData);
    put(record, ChunkLength, quint16(bytes.size()));
    record.bytes[ChunkFlags] = char(ChunkError);
    std::memcpy(record.bytes + ChunkHeader, bytes.constData(), size_t(bytes.size()));
    emit sendPackage(record, -1);
}

bool DataTransferWorker::sendChunks()
{
    const quint64 generation = m_generation;
    const QString fileName = m_file.fileName();
    m_bytesSent = 0;
    m_bytesTotal = m_file.size();
    m_groupsInFlight.clear();
    NetworkPackageGroupe group;
    // A group's chunks are read in one call, straight into the buffers the connection sends:
    // a buffer it has written comes back for a later chunk. An idle worker keeps none: the pool
    // goes with the last of them.
    const std::shared_ptr<ChunkBufferPool> pool = ChunkBufferPool::create((GroupsInFlight + 1) * ChunksPerGroup);
    auto identify = [this](bcallTyp &record) {
        put(record, ChunkNumber, qint32(m_current.transferNumber));
        put(record, ChunkOption16, qint32(m_current.option16));
        put(record, ChunkOption20, qint32(m_current.option20));
    };
    qint64 offset = m_file.pos();
    const qint64 end = m_bytesTotal;
    bool lastSent = false;
    // The last chunk of the groups sent: a read that fails sends it again as the error record.
    ChunkBufferPool::Buffer previous;
    auto stillOurs = [&] {
        return generation == m_generation && isAccepting() && m_file.isOpen()
            && !QThread::currentThread()->isInterruptionRequested();
    };
    while (stillOurs() && offset < end) {
        std::unique_ptr<bcallTyp> records[ChunksPerGroup];
        iovec parts[ChunksPerGroup];
        const int count = int(qMin<qint64>(ChunksPerGroup, (end - offset + ChunkData - 1) / ChunkData));
        qint64 wanted = 0;
        for (int i = 0; i < count; ++i) {
            records[i] = pool->acquire();
            identify(*records[i]);
            parts[i].iov_base = records[i]->bytes + ChunkHeader;
            parts[i].iov_len = size_t(qMin<qint64>(ChunkData, end - offset - wanted));
            wanted += qint64(parts[i].iov_len);
        }
        int readError = 0;
        const qint64 filled = readFully(parts, count, offset, wanted, &readError);
        if (filled < wanted) {
            const QString error = readError != 0 ? QString::fromLocal8Bit(std::strerror(readError))
                                                 : QStringLiteral("Die Datei endet nach ")
                    + QString::number(offset + filled) + QStringLiteral(" von ") + QString::number(end)
                    + QStringLiteral(" Bytes.");
            // The error record is the record the chunks are read into, as it stands: it still holds
            // the chunk before, whose bytes stay behind a data length of 0. Every chunk before the
            // one that failed is whole, so the record is as long as a whole chunk's.
            const int whole = int(filled / ChunkData);
            bcallTyp record = whole > 0 ? *records[whole - 1] : previous ? *previous : *records[0];
            record.setHeader(bcallTyp::Size, 'd', 2);
            put(record, ChunkLength, quint16(0));
            record.bytes[ChunkFlags] = char(ChunkError);
            emit sendPackage(record, -1);
            failTask(QStringLiteral("KRS Fehhler beim lesen zum senden an Server:") + fileName
                     + QLatin1Char(' ') + error);
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const int length = int(parts[i].iov_len);
            offset += length;
            lastSent = offset == end;
            bcallTyp &record = *records[i];
            record.setHeader(quint32(ChunkHeader + length), 'd', 2);
            put(record, ChunkLength, quint16(length));
            record.bytes[ChunkFlags] = char(lastSent ? ChunkLast : 0);
            // What a former chunk left beyond a short one's end goes: a buffer is zero past its record.
            std::memset(record.bytes + ChunkHeader + length, 0, size_t(ChunkData - length));
            const ChunkBufferPool::Buffer shared = pool->share(std::move(records[i]));
            group.addPackage(shared);
            if (i == count - 1 && !lastSent)
                previous = shared;
        }
        if (group.count() > 0)
            flushGroup(group);
    }
    // Cancelled, re-initialised or failed while events ran: nothing more goes out.
    if (!stillOurs())
        return false;
    if (!lastSent) {
        bcallTyp record;
        identify(record);
        record.setHeader(ChunkHeader, 'd', 2);
        put(record, ChunkLength, quint16(0));
        record.bytes[ChunkFlags] = char(ChunkLast);
        group.addPackage(record.bytes);
        flushGroup(group);
    }
    if (!stillOurs())
        return false;
    const QString text = QStringLiteral("bccfile: Ende  Transfer:") + fileName;
    emit sendMessage(text, krsGlobals::Information);
    handleTransferSuccess();
    log(text, krsGlobals::Information);
    return true;
}

qint64 DataTransferWorker::readFully(const iovec *chunks, int count, qint64 offset, qint64 wanted, int *error)
{
    // A read may bring fewer bytes than asked (a network or user-space file system, a signal):
    // the rest is read on from where it stopped, until all came, the file ends or a read fails.
    iovec parts[ChunksPerGroup];
    std::copy(chunks, chunks + count, parts);
    qint64 filled = 0;
    int first = 0;
    while (filled < wanted) {
        const qint64 read = readAt(parts + first, count - first, offset + filled);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            break;
        }
        if (read == 0)
            break;
        filled += read;
        for (qint64 taken = read; taken > 0 && first < count;) {
            const qint64 part = qint64(parts[first].iov_len);
            if (taken < part) {
                parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + taken;
                parts[first].iov_len = size_t(part - taken);
                break;
            }
            taken -= part;
            ++first;
        }
    }
    return filled;
}

qint64 DataTransferWorker::readAt(iovec *parts, int count, qint64 offset)
{
    return ::preadv(m_file.handle(), parts, count, offset);
}

void DataTransferWorker::flushGroup(NetworkPackageGroupe &group)
{
    const QList<NetworkPackageGroupe::Package> packages = group.packages();
    if (!packages.isEmpty())
        m_groupsInFlight.append(packages.first().toWeakRef());
    emit sendPackageGroup(group);
    group.clear();
    // A cancellation queued meanwhile is handled here, between two groups.
    QCoreApplication::processEvents();
    waitForConnection();
}

void DataTransferWorker::waitForConnection()
{
    // The connection releases a group's buffers once it has written them; the worker reads on
    // only while few groups wait, so an upload holds a few chunks, not the file.
    const quint64 generation = m_generation;
    QElapsedTimer stalled;
    stalled.start();
    // Nothing tells the worker when the connection lets a group go: it looks again soon after a
    // release, since a connection that keeps up frees the next group within a group's write,
    // and ever less often, up to once a millisecond, while the connection waits for its peer.
    unsigned long pause = MinPollMicroseconds;
    for (;;) {
        const int before = m_groupsInFlight.count();
        m_groupsInFlight.erase(std::remove_if(m_groupsInFlight.begin(), m_groupsInFlight.end(),
                                              [](const QWeakPointer<const bcallTyp> &package) {
                                                  return package.isNull();
                                              }),
                               m_groupsInFlight.end());
        if (m_groupsInFlight.count() < GroupsInFlight || generation != m_generation
            || !isAccepting() || QThread::currentThread()->isInterruptionRequested())
            return;
        if (m_groupsInFlight.count() < before) {
            stalled.restart();
            pause = MinPollMicroseconds;
        } else if (stalled.elapsed() > StallLimitMs) {
            failTask(failureText(QStringLiteral("Die Verbindung nimmt keine Daten von ") + m_current.localPath
                                 + QStringLiteral(" mehr an")));
            return;
        }
        QThread::usleep(pause);
        pause = qMin(2 * pause, MaxPollMicroseconds);
        QCoreApplication::processEvents();
    }
}

void DataTransferWorker::processNotifyProgress(qlonglong bytes)
{
    m_bytesSent += bytes;
    if (m_bytesSent >= m_bytesTotal) {
        m_bytesSent = m_bytesTotal;
        emit updateValue(uint(m_bytesTotal), true);
    } else {
        emit updateValue(uint(m_bytesSent), false);
    }
}

void DataTransferWorker::handleTransferFailed(QFile::FileError fileError)
{
    ++m_generation;
    m_awaitingAnswer = false;
    m_receiving = false;
    if (m_answerTimer)
        m_answerTimer->stop();
    closeFile();
    if (m_current.givenUp) {
        // Reported as failed when it was given up: what went wrong with its late answer is
        // only logged.
        emit sendMessage(m_current.message + QStringLiteral(" Die späte Antwort wird verworfen."),
                         krsGlobals::Warning);
        resumeParkedOrNext();
        return;
    }
    setWorkingState(Failed);
    emit transferFailed(fileError);
    emit sendMessage(m_current.message, krsGlobals::Error);
    const quint64 generation = m_generation;
    emit taskFailed(m_current);
    // An owner that resumes the queue from taskFailed has started the next task already; a
    // second start would send another request while the first one's answer is awaited.
    if (!m_stopOnFailure && generation == m_generation && workingState() == Failed)
        resumeParkedOrNext();
}

void DataTransferWorker::handleTransferSuccess()
{
    ++m_generation;
    m_awaitingAnswer = false;
    m_receiving = false;
    if (m_answerTimer)
        m_answerTimer->stop();
    closeFile();
    emit transferSuccessed();
    emit taskSuccessed(m_current);
    resumeParkedOrNext();
}

void DataTransferWorker::resumeParkedOrNext()
{
    if (!m_hasParked) {
        setWorkingState(Idle);
        startNextTask();
        return;
    }
    m_hasParked = false;
    m_current = m_parked;
    m_parked = TransferTask();
    ++m_generation;
    closeFile();
    m_file.setFileName(m_current.localPath);
    setWorkingState(Busy);
    m_awaitingAnswer = true;
    armAnswerTimer();
}

void DataTransferWorker::abortTransfer(bool keepData)
{
    ++m_generation;
    m_awaitingAnswer = false;
    m_receiving = false;
    m_hasParked = false;
    if (m_answerTimer)
        m_answerTimer->stop();
    setWorkingState(Canceled);
    const bool download = m_current.direction == krsGlobals::Download && !m_current.localPath.isEmpty();
    closeFile();
    if (download && !keepData)
        QFile::remove(partFileName());
    emit transferCanceled();
}

void DataTransferWorker::failTask(const QString &message, QFile::FileError error)
{
    m_current.serverStatus = -1;
    m_current.message = message;
    handleTransferFailed(error);
}

QString DataTransferWorker::workerText() const
{
    return QStringLiteral("Worker ") + QString::number(m_number);
}

QString DataTransferWorker::failureText(const QString &cause) const
{
    QString text = cause + QStringLiteral("; die Übertragung wird aufgegeben.");
    if (m_current.direction != krsGlobals::Download || m_current.localPath.isEmpty())
        return text;
    // What is in the part file, or on its way there, is kept for the next attempt to resume.
    const QFileInfo part(partFileName());
    const qint64 kept = !part.exists() ? 0 : m_receiving ? m_received : part.size();
    if (kept > 0)
        text += QStringLiteral(" Die bisher empfangenen ") + QString::number(kept) + QStringLiteral(" Bytes bleiben in ")
            + part.filePath() + QStringLiteral(" erhalten.");
    return text;
}

QString DataTransferWorker::partFileName() const
{
    return m_current.localPath + QStringLiteral(".part");
}

void DataTransferWorker::log(const QString &text, krsGlobals::MessageType type)
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(text, type);
}
