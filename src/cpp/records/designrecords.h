#pragma once

// Field offsets of the design records that several drawn elements read: the element design
// (s/2) and a program's own design (s/9). Lengths are doubles in millimetres.

namespace ElementDesignRecord {
constexpr int ListLineWidth = 320;
constexpr int SymbolSize = 328;
} // namespace ElementDesignRecord

namespace ProgramDesignRecord {
constexpr int ListLineWidth = 1384;
constexpr int FrameLineWidth = 1392;
constexpr int FrameRadius = 1400;
constexpr int FrameStyle = 1454;
} // namespace ProgramDesignRecord
