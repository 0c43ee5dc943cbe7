#pragma once

#include <cstddef>

// The memory of record objects. A connection thread makes records by the ten thousand and the
// GUI thread releases them; with the general allocator every block then goes back to the other
// thread's arena, and each new record pays for sorting them again. Here each thread keeps its
// own lists of free blocks by size class and passes whole batches through one shared store, so
// a block released in the GUI thread is taken again by a connection thread with one lock per
// batch. Blocks larger than the largest class, and blocks the bounded store has no room for,
// go to the general allocator.
//
// The AddressSanitizer build passes every block to the general allocator, whose quarantine
// reports a record used after its release and whose leak check sees every record.
namespace RecordPool {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Bypassed = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Bypassed = true;
#else
constexpr bool Bypassed = false;
#endif
#else
constexpr bool Bypassed = false;
#endif

void *allocate(std::size_t size);
// size is the one given to allocate.
void release(void *block, std::size_t size);

// Bytes the shared store holds at most; beyond it released batches go to the general allocator.
constexpr std::size_t StoreCapacity = 8 * 1024 * 1024;
// The largest block the pool keeps.
constexpr std::size_t LargestBlock = 17 * 1024;

// Bytes in the shared store now (for tests).
std::size_t storedBytes();

} // namespace RecordPool
