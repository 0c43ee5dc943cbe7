#include "utilitys/memorypages.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace MemoryPages {

void prepare(void *data, size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    // Below a megabyte the pages cost less than the request; the allocator hands such blocks out
    // of memory it holds anyway.
    constexpr size_t Worthwhile = size_t(1) << 20;
    if (!data || bytes < Worthwhile)
        return;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(page - 1);
    // A kernel without the request answers EINVAL and the pages come one by one as before.
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data)
    Q_UNUSED(bytes)
#endif
}

} // namespace MemoryPages
