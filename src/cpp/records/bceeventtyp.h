#pragma once

#include "records/bchcmd.h"

#include <QMetaType>

#include <cstddef>

// The event record e/2 (368 bytes) that forms send for user actions, as one value of queued
// signals. Field by field as on the wire (little-endian); a new record is all zero but its
// header. Field events shorten lenc to the text they carry.
struct bceeventTyp
{
    static constexpr int Size = 368;
    static constexpr int TextSize = 256;

    bchcmd hdr;                  // lenc 368, 'e', 2
    qint32 evnr = 0;             // event number of the window
    qint32 evsub = 0;            // element number of the source
    quint8 evtyp = 0;            // source type
    quint8 evtext = 0;           // 0 text here, 1 text sent ahead as e/8 chunks, 3 mouse event
    quint8 evfkt = 0;            // kind of event
    quint8 reserved19 = 0;
    qint32 evres = 0;
    qint32 evarg = 0;            // function key number of kind 5
    qint32 parlayevnr = 0;       // layout of the source element
    qint32 winevnr = 0;          // window number of a mouse release
    quint8 mbutton = 0;          // 1 left, 2 right, 3 middle, 0 other
    quint8 reserved37 = 0;
    quint8 mstat = 0;            // 0 release, 1 press, 5 release with more to come
    quint8 reserved39 = 0;
    quint8 mmods = 0;            // 1 Ctrl, 2 Shift, 4 Alt, 0x10 Meta
    quint8 reserved41[15] = {};  // byte 41 belongs to the list views
    double fitAcross = 0;        // kind 16 of a horizontal linear layout
    qint32 evsub2 = 0;           // second element of a two-element event
    qint32 parlayevnr2 = 0;
    double fitDown = 0;          // kind 16 of a vertical linear layout
    double x1 = 0;               // points in millimetres
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    char text[TextSize] = {};    // NUL-terminated when shorter

    bceeventTyp()
    {
        hdr.lenc = Size;
        hdr.cmgr = 'e';
        hdr.cmd = 2;
    }
};

static_assert(sizeof(bceeventTyp) == bceeventTyp::Size, "bceeventTyp is exactly 368 bytes");
static_assert(offsetof(bceeventTyp, evnr) == 8 && offsetof(bceeventTyp, evsub) == 12
                  && offsetof(bceeventTyp, evtyp) == 16 && offsetof(bceeventTyp, evtext) == 17
                  && offsetof(bceeventTyp, evfkt) == 18 && offsetof(bceeventTyp, evres) == 20
                  && offsetof(bceeventTyp, evarg) == 24 && offsetof(bceeventTyp, parlayevnr) == 28
                  && offsetof(bceeventTyp, winevnr) == 32 && offsetof(bceeventTyp, mbutton) == 36
                  && offsetof(bceeventTyp, mstat) == 38 && offsetof(bceeventTyp, mmods) == 40
                  && offsetof(bceeventTyp, fitAcross) == 56 && offsetof(bceeventTyp, evsub2) == 64
                  && offsetof(bceeventTyp, parlayevnr2) == 68 && offsetof(bceeventTyp, fitDown) == 72
                  && offsetof(bceeventTyp, x1) == 80 && offsetof(bceeventTyp, y1) == 88
                  && offsetof(bceeventTyp, x2) == 96 && offsetof(bceeventTyp, y2) == 104
                  && offsetof(bceeventTyp, text) == 112,
              "bceeventTyp fields stand at their wire offsets");

Q_DECLARE_METATYPE(bceeventTyp)
