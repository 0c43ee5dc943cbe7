/*
 * Plays the server's part in file transfers on plain record bytes. receive() sorts incoming
 * records: a request passes through answerRequest(), which sets up one download or upload, and
 * echoed() completes the answer. The caller then pulls download chunks with hasChunk() and
 * nextChunk(), while upload chunks collect in a block that goes to the file when it is full or the
 * upload closes. Each new request ends the transfer before it, so at most one is under way.
 */
#include "filetransferpeer.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

// Data and header together make 16384 bytes for a full chunk.
constexpr int ChunkData = 16360;
constexpr int ChunkHeader = 24;
// Upload data written to the file in one call: the size a server copying a file reads and
// writes at a time.
constexpr int UploadBlock = 64 * 1024;

template <typename T>
T get(const QByteArray &record, int offset)
{
    T value{};
    if (offset >= 0 && offset + int(sizeof(T)) <= record.size())
        std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

template <typename T>
void put(QByteArray &record, int offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

QByteArray header(int size, char group, quint8 number, quint8 flags = 0)
{
    QByteArray record(size, '\0');
    put(record, 0, quint32(size));
    record[4] = group;
    record[5] = char(number);
    record[7] = char(flags);
    return record;
}

QString textField(const QByteArray &record, int offset, int width)
{
    QByteArray field = record.mid(offset, width);
    const int end = field.indexOf('\0');
    if (end >= 0)
        field.truncate(end);
    return QString::fromLatin1(field);
}

} // namespace

FileTransferPeer::FileTransferPeer(const QString &root) : m_root(root) {}

FileTransferPeer::~FileTransferPeer()
{
    closeUpload();
}

QString FileTransferPeer::filePath(const QString &serverPath) const
{
    return m_root + QLatin1Char('/') + serverPath;
}

QByteArray FileTransferPeer::answer(qint32 status, qint32 number, qint64 downloadOffset,
                                    qint64 downloadSize, qint64 uploadOffset,
                                    quint32 uploadTotal, const QByteArray &errorText)
{
    QByteArray record = header(848, 's', 10);
    put(record, 8, status);
    put(record, 20, number);
    put(record, 32, downloadOffset);
    // The server file's block, echoed and completed: its 8-byte size.
    put(record, 40, downloadSize);
    put(record, 312, uploadOffset);
    put(record, 320, uploadTotal);
    // At most 255 bytes are copied, so byte 847, the record's last, stays NUL as the text's end.
    std::memcpy(record.data() + 592, errorText.constData(), size_t(qMin(errorText.size(), 255)));
    return record;
}

QByteArray FileTransferPeer::chunk(qint32 number, const QByteArray &data, bool last, int length,
                                   quint8 flags)
{
    QByteArray record = header(ChunkHeader + data.size(), 'd', 2);
    put(record, 8, number);
    // The length field is written apart from the data, so a caller can make the two disagree; a
    // negative length stands for the true size.
    put(record, 20, quint16(length < 0 ? data.size() : length));
    record[22] = char(flags | (last ? 1 : 0));
    std::memcpy(record.data() + ChunkHeader, data.constData(), size_t(data.size()));
    return record;
}

QList<QByteArray> FileTransferPeer::receive(const QByteArray &record)
{
    if (record.size() < 8)
        return {};
    const char group = record.at(4);
    const quint8 number = quint8(record.at(5));
    if (group == 'c' && number == 5) {
        // Kept even when it gets no answer, because answerLate() takes the request from this list.
        // Counting it first makes unansweredRequests = 1 hold back exactly the first one.
        m_requests.append(record);
        if (m_requests.count() <= m_config.unansweredRequests)
            return {};
        return startTransfer(record);
    }
    if (group == 'd' && number == 2)
        receiveChunk(record);
    else if (group == 'e' && number == 1)
        m_errors.append(record);
    return {};
}

QList<QByteArray> FileTransferPeer::answerLate(int request)
{
    if (request < 0 || request >= m_requests.count())
        return {};
    return startTransfer(m_requests.at(request));
}

QByteArray FileTransferPeer::echoed(const QByteArray &answer, const QByteArray &request)
{
    QByteArray record = answer;
    if (record.size() < 592 || request.size() < 584)
        return record;
    // Request bytes 8 to 583 land at 16 to 591, eight further on: the path at 48 moves to 56. The
    // error text at 592 lies behind the copy and is kept.
    std::memcpy(record.data() + 16, request.constData() + 8, 576);
    // The answer's own values where the echo would put the request's.
    std::memcpy(record.data() + 20, answer.constData() + 20, 4);
    std::memcpy(record.data() + 32, answer.constData() + 32, 16);
    std::memcpy(record.data() + 312, answer.constData() + 312, 12);
    return record;
}

QList<QByteArray> FileTransferPeer::startTransfer(const QByteArray &request)
{
    QList<QByteArray> answers = answerRequest(request);
    for (QByteArray &answer : answers)
        answer = echoed(answer, request);
    return answers;
}

QList<QByteArray> FileTransferPeer::answerRequest(const QByteArray &request)
{
    m_download.reset();
    closeUpload();
    // Holds until a download is really under way, so a refused request or an upload leaves no
    // chunks to fetch.
    m_downloadDone = true;
    m_uploadComplete = false;
    m_uploadFailed = false;
    m_chunksSent = 0;
    m_chunksReceived = 0;
    const quint8 mode = quint8(request.at(8));
    const bool resume = !(quint8(request.at(9)) & 1);
    m_number = get<qint32>(request, 12);
    // Only the s/10 answer takes the configured number; the chunks go on carrying the request's
    // own.
    const qint32 number = m_config.answerNumber >= 0 ? m_config.answerNumber : m_number;
    const QString path = filePath(textField(request, 48, 256));
    if (m_requests.count() <= m_config.currentAnswers)
        return {answer(2, number, 0, 0, 0, 0)};
    if (m_config.status != 0)
        return {answer(m_config.status, number, 0, 0, 0, 0, m_config.errorText)};

    if (mode == 2) {
        m_download = std::make_unique<QFile>(path);
        // Whole chunks go straight between file and record: a buffer would only copy them again.
        if (!m_download->open(QIODevice::ReadOnly | QIODevice::Unbuffered) && !m_config.readError)
            return {answer(5, number, 0, 0, 0, 0, "Datei nicht gefunden")};
        const qint64 offset = m_config.downloadOffset >= 0 && resume ? m_config.downloadOffset : 0;
        if (m_download->isOpen())
            m_download->seek(offset);
        m_downloadDone = false;
        const qint64 total = m_config.announcedTotal.value_or(m_download->size());
        return {answer(0, number, offset, total, 0, 0)};
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    m_upload = std::make_unique<QFile>(path);
    qint64 offset = 0;
    // A resumed upload goes on from the end of the existing file; otherwise it starts at 0. A
    // configured offset overrides both.
    if (resume && QFileInfo::exists(path))
        offset = m_config.uploadOffset >= 0 ? m_config.uploadOffset : QFileInfo(path).size();
    else if (m_config.uploadOffset >= 0)
        offset = m_config.uploadOffset;
    // ReadWrite keeps the existing content, which WriteOnly alone would truncate. The resize then
    // fits the file to the offset: with 1000 bytes on disk and an offset of 400, the last 600 go
    // and writing starts at 400.
    if (!m_upload->open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !m_upload->resize(qMax<qint64>(offset, 0))
        || !m_upload->seek(qMax<qint64>(offset, 0)))
        return {answer(6, number, 0, 0, 0, 0, "Kann nicht schreiben")};
    // Room for a block just short of full plus one more chunk, so full chunks never make the
    // buffer grow.
    m_uploadBlock.reserve(UploadBlock + ChunkData);
    return {answer(0, number, 0, 0, offset, quint32(get<qint64>(request, 312)))};
}

bool FileTransferPeer::hasChunk() const
{
    return !m_downloadDone
        && (m_config.stopAfterChunks < 0 || m_chunksSent < m_config.stopAfterChunks);
}

QByteArray FileTransferPeer::nextChunk()
{
    if (!hasChunk())
        return QByteArray();
    ++m_chunksSent;
    // The error text travels as the data of a single chunk with flag 2, and no chunk follows it.
    if (m_config.readError) {
        m_downloadDone = true;
        return chunk(m_number, "kann nicht lesen", false, -1, 2);
    }
    const QByteArray data = m_download->read(ChunkData);
    // Asked after the read, so the chunk that reaches the file's end carries the last flag. An
    // empty file gives one empty chunk with that flag.
    const bool last = m_download->atEnd();
    if (last)
        m_downloadDone = true;
    const int length = m_chunksSent == 1 ? m_config.lyingLength : -1;
    return chunk(m_number, data, last, length);
}

void FileTransferPeer::receiveChunk(const QByteArray &record)
{
    if (!m_upload || m_uploadComplete)
        return;
    ++m_chunksReceived;
    const quint8 flags = quint8(record.at(22));
    if (flags & 2) {
        m_uploadFailed = true;
        // What was collected before the failure is still written; with the file gone, later chunks
        // are ignored.
        closeUpload();
        return;
    }
    // The claimed length is held to the bytes really present, so a lying chunk cannot cause a read
    // past the record.
    const int length = qMin<int>(get<quint16>(record, 20), record.size() - ChunkHeader);
    m_uploadBlock.append(record.constData() + ChunkHeader, qMax(0, length));
    // Four full chunks make 65440 bytes, just under the block of 65536; the fifth brings 81800 and
    // all of it is written at once.
    if (m_uploadBlock.size() >= UploadBlock)
        flushUpload();
    if (flags & 1) {
        // Closed first, so the file is written out by the time uploadComplete() turns true.
        closeUpload();
        m_uploadComplete = true;
    }
}

void FileTransferPeer::flushUpload()
{
    if (m_upload && !m_uploadBlock.isEmpty())
        m_upload->write(m_uploadBlock);
    // Emptied even when no file is open, so nothing left over reaches the next upload.
    m_uploadBlock.resize(0); // keeps the reserved capacity
}

void FileTransferPeer::closeUpload()
{
    // Must come before the reset, which destroys the file the collected data belongs to.
    flushUpload();
    m_upload.reset();
}
