#pragma once

#include <QtGlobal>

#include <cstddef>

// The 56-byte position block that every element record carries at an offset fixed per record
// type (little-endian, as on the wire). Lengths are millimetres unless pos or sizmod name
// other units. Element records keep the block 8-byte aligned, so an element reaches its block
// in place.
struct bc_gpos
{
    quint8 pos = 0;        // 2: child of the element named by cmd and parevsub
    quint8 sizmod = 0;     // size kind read by the absolute grid layout
    quint8 cmd = 0;        // record number of the parent element when pos is 2
    quint8 layind = 0;     // 99: a field attached to the field before it
    quint8 xanchor = 0;    // 1 x is the horizontal centre, 2 the right edge
    quint8 yanchor = 0;    // 2 y is the vertical centre, 3 the bottom edge
    quint8 replace = 0;    // 1: replaces the layout's element with the same evsub
    quint8 flags = 0;      // bit 0: the element is active
    qint32 evsub = 0;      // the element's number within its window
    qint32 parevnr = 0;    // window of the element
    qint32 parlayevnr = 0; // layout of the element
    qint32 parevsub = 0;   // evsub of the parent element when pos is 2
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static constexpr quint8 ChildPosition = 2;
    static constexpr quint8 ActiveFlag = 0x01;
};

static_assert(sizeof(bc_gpos) == 56, "the position block is 56 bytes");
static_assert(offsetof(bc_gpos, evsub) == 8 && offsetof(bc_gpos, parevnr) == 12
                  && offsetof(bc_gpos, parlayevnr) == 16 && offsetof(bc_gpos, parevsub) == 20
                  && offsetof(bc_gpos, x) == 24 && offsetof(bc_gpos, y) == 32
                  && offsetof(bc_gpos, width) == 40 && offsetof(bc_gpos, height) == 48,
              "bc_gpos fields stand at their wire offsets");

// Field offsets from the block's start, for code that reads the block in a record's bytes.
namespace GposOffset {
constexpr int Evsub = int(offsetof(bc_gpos, evsub));
constexpr int Parevnr = int(offsetof(bc_gpos, parevnr));
constexpr int Parlayevnr = int(offsetof(bc_gpos, parlayevnr));
constexpr int Width = int(offsetof(bc_gpos, width));
constexpr int Height = int(offsetof(bc_gpos, height));
} // namespace GposOffset
