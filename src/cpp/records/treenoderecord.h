#pragma once

// Offsets in the tree node record s/7 (bcstree) that the tree model and its item proxy read.
namespace TreeNodeRecord {

constexpr int Flags = 12;
constexpr int Level = 14;
constexpr int Icon = 16;
constexpr int Text = 48;
constexpr int TextWidth = 256;
constexpr int Extra = 304;
constexpr int ExtraWidth = 512;

} // namespace TreeNodeRecord
