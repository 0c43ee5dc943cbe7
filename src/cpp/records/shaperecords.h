#pragma once

#include "records/bcgpos.h"
#include "records/zwqobject.h"

#include <cstddef>

// Field offsets of the shape records that drawn elements fill for the renderer: the pattern
// (g/4), the frame (g/6) and the symbol (g/8). Colours are three floats (see RecordColour);
// each record carries its position block (bc_gpos) at Block. Change is 1 in a record that
// changes an element already shown.

namespace PatternRecord {
constexpr int Style = 8;
// A signed design colour; 0 keeps the record's own colour.
constexpr int ColorIndex = 9;
constexpr int Change = 10;
constexpr int Opacity = 16;
constexpr int Color = 20;
constexpr int Radius = 32;
constexpr int Block = 40;
constexpr int X = Block + int(offsetof(bc_gpos, x));
constexpr int Y = Block + int(offsetof(bc_gpos, y));
constexpr int Width = Block + int(offsetof(bc_gpos, width));
constexpr int Height = Block + int(offsetof(bc_gpos, height));
} // namespace PatternRecord

namespace FrameRecord {
constexpr int Style = 8;
constexpr int Change = 10;
constexpr int Opacity = 12;
constexpr int Color1 = 16;
constexpr int Color2 = 28;
constexpr int Radius = 40;
constexpr int LineWidth = 48;
constexpr int Block = 56;
constexpr int X = Block + int(offsetof(bc_gpos, x));
constexpr int Y = Block + int(offsetof(bc_gpos, y));
constexpr int Width = Block + int(offsetof(bc_gpos, width));
constexpr int Height = Block + int(offsetof(bc_gpos, height));

// The frame around the element that has the focus: its style and its design colour.
constexpr quint8 FocusStyle = 10;
constexpr int FocusColor = -121;
} // namespace FrameRecord

namespace SymbolRecord {
constexpr int Number = 8;
constexpr int Flags = 9;
constexpr int Change = 10;
constexpr int Opacity = 16;
constexpr int Angle = 20;
constexpr int Outline = 24;
constexpr int Fill = 36;
constexpr int Block = 48;
constexpr int X = Block + int(offsetof(bc_gpos, x));
constexpr int Y = Block + int(offsetof(bc_gpos, y));
constexpr int Width = Block + int(offsetof(bc_gpos, width));
constexpr int Height = Block + int(offsetof(bc_gpos, height));
} // namespace SymbolRecord

namespace ShapeRecord {

// The place and the size in a shape record's position block, which stands at `block`.
inline void setPosition(ZWQobject &record, int block, double x, double y)
{
    record.setValue<double>(block + int(offsetof(bc_gpos, x)), x);
    record.setValue<double>(block + int(offsetof(bc_gpos, y)), y);
}

inline void setSize(ZWQobject &record, int block, double width, double height)
{
    record.setValue<double>(block + int(offsetof(bc_gpos, width)), width);
    record.setValue<double>(block + int(offsetof(bc_gpos, height)), height);
}

} // namespace ShapeRecord
