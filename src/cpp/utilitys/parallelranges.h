#pragma once

#include <cstddef>
#include <functional>

// Work over many independent items that the calling thread waits for, shared with helper threads
// for as long as it lasts: a million-row list's sort keys are read in a fraction of the time the
// GUI thread alone takes. The work must only read what the caller holds still meanwhile and write
// to its own items.
namespace ParallelRanges {

// Calls work(begin, end) for consecutive pieces of [0, count), each `piece` items long but the
// last, on the calling thread and on up to one helper per further core; returns when every piece
// is done. A piece starts at a multiple of `piece`. Without helpers (one core, or no thread to be
// had) the calling thread does every piece.
void run(size_t count, size_t piece, const std::function<void(size_t begin, size_t end)> &work);

} // namespace ParallelRanges
