#pragma once

// Field offsets of the list record f/8 that the table and the multi-column tree read.
namespace ListRecord {
constexpr int LayoutFlagsA = 10;
constexpr int LayoutFlagsB = 11;
constexpr int ColumnCount = 13;
constexpr int SortColumn = 15;
constexpr int SortDescending = 16;
// The window part (bc_wwin) of the list's window, and its window function.
constexpr int WindowBlock = 10160;
constexpr int WindowFunction = WindowBlock + 5;
} // namespace ListRecord
