/*
 * Replaces the C allocation functions with ones that forward to glibc's __libc_ functions and
 * track the bytes in use and their peak. Blocks handed out pass through counted and released ones
 * through uncounted; both use malloc_usable_size, so no size has to be stored per block. The two
 * totals are relaxed atomics shared by all threads.
 */
#include "countingheap.h"

#include <atomic>
#include <cerrno>

#include <malloc.h>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *pointer);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};

void *counted(void *pointer)
{
    if (pointer == nullptr)
        return nullptr;
    // fetch_add returns the total before the addition, so the size is added again.
    const size_t now = g_inUse.fetch_add(malloc_usable_size(pointer), std::memory_order_relaxed)
                       + malloc_usable_size(pointer);
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak. With now = 900 and peak = 800, another thread storing 950
    // ends the loop.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return pointer;
}

void uncounted(void *pointer)
{
    if (pointer != nullptr)
        g_inUse.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
}

} // namespace

size_t CountingHeap::inUse()
{
    return g_inUse.load(std::memory_order_relaxed);
}

size_t CountingHeap::peak()
{
    return g_peak.load(std::memory_order_relaxed);
}

void CountingHeap::resetPeak()
{
    g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// The executable's definitions come first for every library it loads.
extern "C" {

void *malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void free(void *pointer)
{
    // The size must be read while the block still exists.
    uncounted(pointer);
    __libc_free(pointer);
}

void *calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void *realloc(void *pointer, size_t size)
{
    // Taken off beforehand, because the old block may be gone after the call.
    uncounted(pointer);
    void *moved = __libc_realloc(pointer, size);
    if (moved == nullptr && size != 0 && pointer != nullptr) {
        // A failed realloc keeps the old block.
        counted(pointer);
        return nullptr;
    }
    return counted(moved);
}

void *memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    // Errors are returned and *result stays untouched. Alignment 24 fails: 24 & 23 is 16.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = counted(pointer);
    return 0;
}

void *valloc(size_t size)
{
    return counted(__libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size));
}

void *pvalloc(size_t size)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: 5000 bytes become 8192 with 4096-byte pages.
    return counted(__libc_memalign(page, (size + page - 1) / page * page));
}
}
