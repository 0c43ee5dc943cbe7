#include "records/recordpool.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace RecordPool {
namespace {

constexpr std::size_t SmallStep = 64;
constexpr int SmallClasses = 16; // 64 to 1,024 bytes
constexpr std::size_t LargeStep = 1024;
constexpr int Classes = 32;      // then 2,048 to 17,408 bytes
// About the bytes one batch carries between threads.
constexpr std::size_t BatchBytes = 32 * 1024;

static_assert(LargestBlock == (Classes - SmallClasses + 1) * LargeStep, "the last class holds the largest block");

int classOf(std::size_t size)
{
    if (size <= SmallClasses * SmallStep)
        return size == 0 ? 0 : int((size + SmallStep - 1) / SmallStep) - 1;
    return SmallClasses - 2 + int((size + LargeStep - 1) / LargeStep);
}

std::size_t classSize(int sizeClass)
{
    return sizeClass < SmallClasses ? std::size_t(sizeClass + 1) * SmallStep
                                    : std::size_t(sizeClass - SmallClasses + 2) * LargeStep;
}

int batchOf(int sizeClass)
{
    return int(std::clamp<std::size_t>(BatchBytes / classSize(sizeClass), 4, 64));
}

// The head of a free block.
struct Block
{
    Block *next;      // the next free block of the same list
    Block *nextBatch; // in the store: the first block of the next batch
    int count;        // in the store: the blocks of this batch
};

static_assert(sizeof(Block) <= SmallStep, "the head fits the smallest block");

void freeChain(Block *block)
{
    while (block) {
        Block *const next = block->next;
        ::operator delete(block);
        block = next;
    }
}

// Batches on their way from the threads that release blocks to those that take them.
struct Store
{
    std::mutex mutex;
    Block *batches[Classes] = {};
    std::size_t bytes = 0;
};

// Never destroyed: threads may release records while static objects are being destroyed.
Store &store()
{
    static Store *const shared = new Store;
    return *shared;
}

void storeBatch(int sizeClass, Block *batch, int count)
{
    const std::size_t bytes = std::size_t(count) * classSize(sizeClass);
    Store &shared = store();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.bytes + bytes <= StoreCapacity) {
            batch->nextBatch = shared.batches[sizeClass];
            batch->count = count;
            shared.batches[sizeClass] = batch;
            shared.bytes += bytes;
            return;
        }
    }
    freeChain(batch);
}

// A thread's free blocks. Plain data, so reaching it costs no initialisation check; the
// Flusher hands its blocks to the store when the thread ends.
struct ThreadLists
{
    Block *heads[Classes];
    int counts[Classes];
    bool flusherArmed;
    bool ended;
};

thread_local ThreadLists t_lists;

struct Flusher
{
    bool armed = false;
    ~Flusher()
    {
        ThreadLists &lists = t_lists;
        // Whatever this thread releases from now on goes straight back.
        lists.ended = true;
        for (int c = 0; c < Classes; ++c) {
            if (lists.heads[c])
                storeBatch(c, lists.heads[c], lists.counts[c]);
            lists.heads[c] = nullptr;
            lists.counts[c] = 0;
        }
    }
};

thread_local Flusher t_flusher;

void armFlusher(ThreadLists &lists)
{
    lists.flusherArmed = true;
    t_flusher.armed = true;
}

Block *refill(ThreadLists &lists, int sizeClass)
{
    if (!lists.flusherArmed)
        armFlusher(lists);
    Store &shared = store();
    std::lock_guard<std::mutex> lock(shared.mutex);
    Block *const batch = shared.batches[sizeClass];
    if (!batch)
        return nullptr;
    const int count = batch->count;
    shared.batches[sizeClass] = batch->nextBatch;
    shared.bytes -= std::size_t(count) * classSize(sizeClass);
    lists.heads[sizeClass] = batch;
    lists.counts[sizeClass] = count;
    return batch;
}

// Passes the first `count` blocks of a list to the store.
void flush(ThreadLists &lists, int sizeClass, int count)
{
    Block *const batch = lists.heads[sizeClass];
    Block *last = batch;
    for (int i = 1; i < count; ++i)
        last = last->next;
    lists.heads[sizeClass] = last->next;
    lists.counts[sizeClass] -= count;
    last->next = nullptr;
    storeBatch(sizeClass, batch, count);
}

} // namespace

void *allocate(std::size_t size)
{
    if (Bypassed || size > LargestBlock)
        return ::operator new(size);
    const int sizeClass = classOf(size);
    ThreadLists &lists = t_lists;
    Block *block = lists.heads[sizeClass];
    if (!block && !lists.ended)
        block = refill(lists, sizeClass);
    if (!block)
        return ::operator new(classSize(sizeClass));
    lists.heads[sizeClass] = block->next;
    --lists.counts[sizeClass];
    return block;
}

void release(void *memory, std::size_t size)
{
    if (!memory)
        return;
    if (Bypassed || size > LargestBlock) {
        ::operator delete(memory);
        return;
    }
    const int sizeClass = classOf(size);
    ThreadLists &lists = t_lists;
    if (lists.ended) {
        ::operator delete(memory);
        return;
    }
    if (!lists.flusherArmed)
        armFlusher(lists);
    auto *block = static_cast<Block *>(memory);
    block->next = lists.heads[sizeClass];
    lists.heads[sizeClass] = block;
    const int batch = batchOf(sizeClass);
    if (++lists.counts[sizeClass] >= 2 * batch)
        flush(lists, sizeClass, batch);
}

std::size_t storedBytes()
{
    Store &shared = store();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.bytes;
}

} // namespace RecordPool
