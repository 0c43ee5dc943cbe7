#pragma once

#include <QByteArray>

#include <memory>

// zlib compression of package groups at level 6 through one reused work buffer, which is
// given back after a large group so a connection does not keep tens of megabytes for good.
// One per connection, used in the connection's thread. Each call gives exactly what
// zlib's compress2 and uncompress give; the zlib streams are kept and reset between calls, as
// setting them up anew (a quarter megabyte for deflate) costs more than a small group itself.
class CompressionBuffer
{
public:
    CompressionBuffer();
    ~CompressionBuffer();
    CompressionBuffer(const CompressionBuffer &) = delete;
    CompressionBuffer &operator=(const CompressionBuffer &) = delete;

    // Compresses the first length bytes of data. Returns 0, or zlib's error code (data then
    // stays as it was). Fails with Z_BUF_ERROR when the result does not fit in length + 16.
    int compress(QByteArray &data, int length);
    // Inflates the first sentLength bytes of data (bytes after the end of the zlib stream are
    // ignored) into at most plainLength + 16 bytes. Returns 0, or zlib's error code (data then
    // stays as it was).
    int uncompress(QByteArray &data, int sentLength, int plainLength);
    int lastError() const { return m_lastError; }
    // Bytes the work buffer holds now.
    qint64 workCapacity() const { return m_work.capacity(); }

    // A work buffer above this size is given back after the call.
    static constexpr int KeptCapacity = 1024 * 1024;

private:
    struct Streams;

    bool reserveWork(qint64 size);
    void releaseLargeWork();

    unsigned long m_outputLength = 0;
    int m_level = 6;
    int m_lastError = 0;
    QByteArray m_work;
    std::unique_ptr<Streams> m_streams;
};
