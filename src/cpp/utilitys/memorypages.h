#pragma once

#include <cstddef>
#include <vector>

// Fresh memory for large buffers. The first write to each page of memory just taken from the
// system traps into the kernel, page by page: on a virtual machine some 2.5 ms per megabyte,
// which made the buffers of a million-row sort cost more than the sort.
namespace MemoryPages {

// Makes the pages of [data, data + bytes) present in one request to the kernel where it offers
// that; elsewhere, and for small or already present memory, nothing happens.
void prepare(void *data, size_t bytes);

// Leaves `vector` empty with room for `count` elements whose pages are present.
template <typename T>
void reserve(std::vector<T> &vector, size_t count)
{
    vector.clear();
    if (vector.capacity() >= count)
        return;
    std::vector<T>().swap(vector);
    vector.reserve(count);
    prepare(vector.data(), count * sizeof(T));
}

} // namespace MemoryPages
