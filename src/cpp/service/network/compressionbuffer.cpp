/*
 * Deflates and inflates byte arrays in place by way of a work buffer. Each call checks its
 * lengths, grows the buffer to the expected length plus 16, runs a kept zlib stream into it and,
 * only on success, copies the result back over the input. Streams and buffer carry over between
 * calls, so one object can serve only one call at a time.
 */
#include "service/network/compressionbuffer.h"

#include "service/network/packagegroupheader.h"

#include <zlib.h>

#include <cstring>

namespace {

// Room beyond the stated length, so data that does not shrink can still fit: 100 input bytes may
// become up to 116.
constexpr int Slack = 16;
constexpr int InitialCapacity = 65536;

} // namespace

// A deflate and an inflate stream, each set up on first use and reset for every further call.
struct CompressionBuffer::Streams
{
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterReady = false;
    bool inflaterReady = false;

    ~Streams()
    {
        if (deflaterReady)
            deflateEnd(&deflater);
        if (inflaterReady)
            inflateEnd(&inflater);
    }

    // compress2 with a reused stream: one deflate call with all input and Z_FINISH.
    int compress(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen, int level)
    {
        // The level takes effect only when the stream is first set up; a reset keeps it.
        int err = deflaterReady ? deflateReset(&deflater) : deflateInit(&deflater, level);
        if (err != Z_OK)
            return err;
        deflaterReady = true;
        deflater.next_in = const_cast<Bytef *>(source);
        deflater.avail_in = uInt(sourceLen);
        deflater.next_out = dest;
        deflater.avail_out = uInt(*destLen);
        // Z_OK means output is still pending. Once the room is used up, the next call returns
        // Z_BUF_ERROR, which ends the loop.
        do
            err = deflate(&deflater, Z_FINISH);
        while (err == Z_OK);
        *destLen = deflater.total_out;
        return err == Z_STREAM_END ? Z_OK : err;
    }

    // uncompress with a reused stream, with its mapping of the end states.
    int uncompress(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen)
    {
        int err = inflaterReady ? inflateReset(&inflater) : inflateInit(&inflater);
        if (err != Z_OK)
            return err;
        inflaterReady = true;
        inflater.next_in = const_cast<Bytef *>(source);
        inflater.avail_in = uInt(sourceLen);
        inflater.next_out = dest;
        inflater.avail_out = uInt(*destLen);
        do
            err = inflate(&inflater, Z_NO_FLUSH);
        while (err == Z_OK);
        *destLen = inflater.total_out;
        if (err == Z_STREAM_END)
            return Z_OK;
        // Z_BUF_ERROR with room left means the input ended before the zlib stream did, so it
        // counts as broken data. With no room left it stays Z_BUF_ERROR.
        if (err == Z_NEED_DICT || (err == Z_BUF_ERROR && inflater.avail_out > 0))
            return Z_DATA_ERROR;
        return err;
    }
};

CompressionBuffer::CompressionBuffer() : m_streams(std::make_unique<Streams>())
{
    m_work.reserve(InitialCapacity);
}

// Defined here because unique_ptr can delete Streams only where the type is complete.
CompressionBuffer::~CompressionBuffer() = default;

bool CompressionBuffer::reserveWork(qint64 size)
{
    // Larger than any valid group: refuse rather than ask for gigabytes.
    if (size > qint64(PackageGroupHeader::MaxLength) + Slack)
        return false;
    // Grows only, so small groups after a larger one reuse the buffer without another resize.
    if (m_work.size() < size)
        m_work.resize(int(size));
    return true;
}

void CompressionBuffer::releaseLargeWork()
{
    if (m_work.capacity() <= KeptCapacity)
        return;
    // A group of 2,000,000 bytes needs 2,000,016, which is above KeptCapacity, so the buffer is
    // replaced by one of 65,536.
    m_work = QByteArray();
    m_work.reserve(InitialCapacity);
}

int CompressionBuffer::compress(QByteArray &data, int length)
{
    if (length < 0 || length > data.size()) {
        m_lastError = Z_STREAM_ERROR;
        return m_lastError;
    }
    // Widened before adding, as a length close to the int limit would overflow.
    if (!reserveWork(qint64(length) + Slack)) {
        m_lastError = Z_MEM_ERROR;
        return m_lastError;
    }
    m_outputLength = uLongf(qint64(length) + Slack);
    m_lastError = m_streams->compress(reinterpret_cast<Bytef *>(m_work.data()), &m_outputLength,
                                      reinterpret_cast<const Bytef *>(data.constData()), uLong(length), m_level);
    if (m_lastError == Z_OK) {
        data.resize(int(m_outputLength));
        std::memcpy(data.data(), m_work.constData(), m_outputLength);
    }
    // Must follow the copy above, since it may free the bytes just produced.
    releaseLargeWork();
    return m_lastError;
}

int CompressionBuffer::uncompress(QByteArray &data, int sentLength, int plainLength)
{
    if (sentLength < 0 || sentLength > data.size() || plainLength < 0) {
        m_lastError = Z_STREAM_ERROR;
        return m_lastError;
    }
    if (!reserveWork(qint64(plainLength) + Slack)) {
        m_lastError = Z_MEM_ERROR;
        return m_lastError;
    }
    m_outputLength = uLongf(qint64(plainLength) + Slack);
    m_lastError = m_streams->uncompress(reinterpret_cast<Bytef *>(m_work.data()), &m_outputLength,
                                        reinterpret_cast<const Bytef *>(data.constData()), uLong(sentLength));
    if (m_lastError == Z_OK) {
        data.resize(int(m_outputLength));
        std::memcpy(data.data(), m_work.constData(), m_outputLength);
    }
    releaseLargeWork();
    return m_lastError;
}
