#pragma once

#include <QtGlobal>

class QByteArray;

// The 12 bytes in front of every package group on the stream (little-endian): the payload
// length on the stream, its length before compression, and what was done to it.
struct PackageGroupHeader
{
    static constexpr int Size = 12;
    static constexpr quint32 Compressed = 1;  // zlib, applied before ciphering
    static constexpr quint32 Ciphered = 2;    // record cipher with zero padding to 16 bytes
    // No group of 16 KiB records comes near this; a larger claim means the stream is broken.
    static constexpr quint32 MaxLength = 64 * 1024 * 1024;

    quint32 sentLength = 0;
    quint32 plainLength = 0;
    quint32 flags = 0;

    // bytes must hold Size bytes.
    static PackageGroupHeader fromBytes(const char *bytes);
    void toBytes(char *bytes) const;
    QByteArray toByteArray() const;

    bool isCompressed() const { return flags & Compressed; }
    bool isCiphered() const { return flags & Ciphered; }
    bool isWithinLimits() const { return sentLength <= MaxLength && plainLength <= MaxLength; }
};
