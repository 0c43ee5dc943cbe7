#pragma once

#include <QtGlobal>

#include <cstring>

// The 8-byte command header at the start of every wire record (little-endian, packed).
struct bchcmd
{
    quint32 lenc = 0; // length of the whole command, header included
    char cmgr = 0;    // group letter 'a' .. 'z'
    quint8 cmd = 0;   // number of the type within its group, from 1
    quint8 cms = 0;   // 1: text fields are UTF-8, else the server code page
    quint8 cmfl = 0;  // command flags

    // Reads a header from unaligned record bytes.
    static bchcmd fromBytes(const char *bytes)
    {
        bchcmd header;
        std::memcpy(&header, bytes, sizeof header);
        return header;
    }
    void toBytes(char *bytes) const { std::memcpy(bytes, this, sizeof *this); }
};

static_assert(sizeof(bchcmd) == 8, "the command header is 8 bytes on the wire");
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "records are copied as little-endian structures");
