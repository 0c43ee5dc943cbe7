#include "service/network/compressionbuffer.h"

#include "service/network/packagegroupheader.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr int Slack = 16;
constexpr int InitialCapacity = 65536;

} // namespace

CompressionBuffer::CompressionBuffer()
{
    m_work.reserve(InitialCapacity);
}

bool CompressionBuffer::reserveWork(qint64 size)
{
    // Larger than any valid group: refuse rather than ask for gigabytes.
    if (size > qint64(PackageGroupHeader::MaxLength) + Slack)
        return false;
    if (m_work.size() < size)
        m_work.resize(int(size));
    return true;
}

int CompressionBuffer::compress(QByteArray &data, int length)
{
    if (length < 0 || length > data.size()) {
        m_lastError = Z_STREAM_ERROR;
        return m_lastError;
    }
    if (!reserveWork(qint64(length) + Slack)) {
        m_lastError = Z_MEM_ERROR;
        return m_lastError;
    }
    m_outputLength = uLongf(qint64(length) + Slack);
    m_lastError = ::compress2(reinterpret_cast<Bytef *>(m_work.data()), &m_outputLength,
                              reinterpret_cast<const Bytef *>(data.constData()), uLong(length), m_level);
    if (m_lastError != Z_OK)
        return m_lastError;
    data.resize(int(m_outputLength));
    std::memcpy(data.data(), m_work.constData(), m_outputLength);
    return Z_OK;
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
    m_lastError = ::uncompress(reinterpret_cast<Bytef *>(m_work.data()), &m_outputLength,
                               reinterpret_cast<const Bytef *>(data.constData()), uLong(sentLength));
    if (m_lastError != Z_OK)
        return m_lastError;
    data.resize(int(m_outputLength));
    std::memcpy(data.data(), m_work.constData(), m_outputLength);
    return Z_OK;
}
