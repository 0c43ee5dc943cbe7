#pragma once

#include <algorithm>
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

// Keeps the elements of `vector` and gives it room for at least `count`, twice its size when it
// must move: a vector grown a little at a time is not moved, copied and paged in at each step.
template <typename T>
void grow(std::vector<T> &vector, size_t count)
{
    if (vector.capacity() >= count)
        return;
    std::vector<T> larger;
    larger.reserve(std::max(count, 2 * vector.size()));
    prepare(larger.data(), larger.capacity() * sizeof(T));
    larger.insert(larger.end(), vector.cbegin(), vector.cend());
    vector.swap(larger);
}

} // namespace MemoryPages
