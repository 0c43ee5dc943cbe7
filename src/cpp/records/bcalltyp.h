#pragma once

#include "records/bchcmd.h"

#include <QMetaType>

// A buffer that holds one command of any type at its start: the unit in which records travel
// between threads (by value through queued signals) and into a package group.
struct bcallTyp
{
    static constexpr int Size = 16384;

    alignas(8) char bytes[Size] = {};

    bchcmd header() const { return bchcmd::fromBytes(bytes); }
    quint32 lenc() const { return header().lenc; }
    // Writes a fresh header; the rest of the buffer is left as it is.
    void setHeader(quint32 lenc, char cmgr, quint8 cmd, quint8 cms = 0, quint8 cmfl = 0)
    {
        bchcmd header;
        header.lenc = lenc;
        header.cmgr = cmgr;
        header.cmd = cmd;
        header.cms = cms;
        header.cmfl = cmfl;
        header.toBytes(bytes);
    }
};

static_assert(sizeof(bcallTyp) == bcallTyp::Size, "bcallTyp is exactly 16,384 bytes");

Q_DECLARE_METATYPE(bcallTyp)
