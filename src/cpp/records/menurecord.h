#pragma once

// Field offsets of the menu record f/4 that the tool bar and the window menu read.
namespace MenuRecord {
constexpr int Function = 8;
constexpr int Type = 9;
constexpr int Flags = 10;
constexpr int State = 11;
constexpr int KeyFunction = 16;
constexpr int Evnr = 20;
constexpr int Evsub = 24;
} // namespace MenuRecord
