/*
 * Cuts a range into pieces that the caller and its helper threads claim one at a time from a
 * shared atomic counter, so a thread that finishes early takes more.
 */
#include "utilitys/parallelranges.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace ParallelRanges {

void run(size_t count, size_t piece, const std::function<void(size_t begin, size_t end)> &work)
{
    if (count == 0)
        return;
    piece = std::max<size_t>(piece, 1);
    // Rounded up: 10 items in pieces of 4 make 3 pieces, the last being [8, 10).
    const size_t pieces = (count + piece - 1) / piece;
    // More helpers than this gain little: the work is mostly reading memory.
    constexpr size_t MostThreads = 8;
    const size_t threads = std::min({size_t(std::max(1u, std::thread::hardware_concurrency())), pieces, MostThreads});
    std::atomic<size_t> next{0};
    const auto takePieces = [&] {
        // Each fetch_add yields a different index, so no piece runs twice.
        for (size_t p = next.fetch_add(1, std::memory_order_relaxed); p < pieces;
             p = next.fetch_add(1, std::memory_order_relaxed))
            work(p * piece, std::min(count, (p + 1) * piece));
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(takePieces);
        } catch (const std::system_error &) {
            // The pieces left over are taken by those running.
            break;
        }
    }
    takePieces();
    // The helpers refer to this call's locals, so it must not return before they end.
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace ParallelRanges
