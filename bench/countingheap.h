#pragma once

#include <cstddef>

/// The heap in use, counted at every allocation and release of the process (malloc and its
/// kin are replaced by counting wrappers around the C library's own): reading it costs nothing,
/// where walking the allocator's lists (mallinfo2) holds the reading thread, and every thread
/// that allocates meanwhile, for longer the more the heap is cut up. The peak is exact, not
/// sampled.
namespace CountingHeap {

/// Bytes allocated and not yet released, as the allocator sizes the blocks.
size_t inUse();
/// The highest inUse since the last resetPeak.
size_t peak();
/// Starts a new peak at what is in use now.
void resetPeak();

} // namespace CountingHeap
