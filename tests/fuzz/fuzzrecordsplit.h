#pragma once
// Cuts a fuzz input into server records of two kinds, a chunk ('d') and a header or answer
// ('s'), as the connection hands them over: each with exactly the readable bytes its length
// field names, bounded by the record's size and by what is left of the input.

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzRecordSplit {

struct Kinds
{
    quint8 chunkNumber;
    size_t chunkSize;
    quint8 otherNumber;
    size_t otherSize;
};

// The next record from data at at, or an empty array when fewer than 8 bytes are left.
inline QByteArray next(const uint8_t *data, size_t size, size_t &at, const Kinds &kinds)
{
    if (size - at < 8)
        return QByteArray();
    quint32 lenc = 0;
    std::memcpy(&lenc, data + at, sizeof lenc);
    const bool chunk = (data[at + 4] & 1) == 0; // as 'd' is even and 's' odd
    const size_t recordSize = chunk ? kinds.chunkSize : kinds.otherSize;
    const size_t length = std::min<size_t>({lenc < 8 ? 8 : lenc, size - at, recordSize});
    QByteArray bytes(reinterpret_cast<const char *>(data + at), int(length));
    at += length;
    const quint32 actual = quint32(length);
    std::memcpy(bytes.data(), &actual, sizeof actual);
    bytes[4] = chunk ? 'd' : 's';
    bytes[5] = char(chunk ? kinds.chunkNumber : kinds.otherNumber);
    return bytes;
}

} // namespace FuzzRecordSplit
