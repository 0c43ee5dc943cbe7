#define _DEFAULT_SOURCE /* madvise */
#include "veltparserpools.h"

#include <antlr3commontreeadaptor.h>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

enum {
    POOL_FIRST_OBJECTS = 32,
    POOL_HUGE_PAGE = 2 * 1024 * 1024,
    POOL_LARGEST_BYTES = 8 * 1024 * 1024
};

typedef struct PoolBlock {
    struct PoolBlock *next;
    size_t capacity;
    size_t count;
    size_t mapped; /* its bytes when mapped on its own, 0 when it came from the heap */
    size_t written; /* bytes of objects written before it was kept for another pool */
    size_t aheadPage; /* of a mapped block: the huge page up to which it was made ready ahead */
    max_align_t objects[];
} PoolBlock;

/* Objects of one size, released all at once, zeroed unless the pool's user writes every field
 * itself. Objects may reach past their size into the next one (see the child lists); the last
 * of a block into the overhang. */
typedef struct Pool {
    size_t objectSize;
    size_t overhang;
    int cleared; /* whether objects are handed out zeroed */
    size_t nextCapacity;
    PoolBlock *blocks; /* newest first */
} Pool;

static void poolInit(Pool *pool, size_t objectSize, size_t overhang, int cleared)
{
    pool->objectSize = objectSize;
    pool->overhang = overhang;
    pool->cleared = cleared;
    pool->nextCapacity = POOL_FIRST_OBJECTS;
    pool->blocks = NULL;
}

/* ---- pages made ready ahead ---- */

/* The kernel clears every fresh page on its first touch, which was about half of the first parse
 * of a large source. A helper thread faults in the next huge page of a pool's block while the
 * pool fills the current one, so that clearing runs beside the parse. It only asks the system to
 * map the pages writable (MADV_POPULATE_WRITE), which leaves their contents alone: a pool never
 * waits for it and writes into a page it has not reached yet as it would anyway. A block waits
 * only before it goes back to the system, for a request of its own still running. */
enum { AHEAD_SLOTS = 64 };

typedef struct AheadQueue {
    pthread_mutex_t lock;
    pthread_cond_t wake; /* for the helper: a request came */
    pthread_cond_t done; /* for a block to be unmapped: the helper finished one */
    char *pages[AHEAD_SLOTS];
    size_t first;
    size_t count;
    char *running; /* the page being made ready, or none */
    int state; /* AHEAD_NONE until the helper is started */
} AheadQueue;

enum { AHEAD_NONE, AHEAD_RUNNING, AHEAD_UNAVAILABLE };

static atomic_size_t pagesMadeReady;

static AheadQueue ahead = { PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER,
                            { NULL }, 0, 0, NULL, AHEAD_NONE };

#ifdef MADV_POPULATE_WRITE
static void *makePagesReady(void *unused)
{
    (void)unused;
    pthread_mutex_lock(&ahead.lock);
    for (;;) {
        while (ahead.count == 0)
            pthread_cond_wait(&ahead.wake, &ahead.lock);
        char *page = ahead.pages[ahead.first];
        ahead.first = (ahead.first + 1) % AHEAD_SLOTS;
        --ahead.count;
        ahead.running = page;
        pthread_mutex_unlock(&ahead.lock);
        /* a kernel without it says so once; the pools then touch their pages themselves */
        int result = madvise(page, POOL_HUGE_PAGE, MADV_POPULATE_WRITE);
        int failed = result != 0 && errno == EINVAL;
        if (result == 0)
            atomic_fetch_add(&pagesMadeReady, 1);
        pthread_mutex_lock(&ahead.lock);
        ahead.running = NULL;
        if (failed) {
            ahead.state = AHEAD_UNAVAILABLE;
            ahead.count = 0;
        }
        pthread_cond_broadcast(&ahead.done);
    }
    return NULL;
}

/* A child of fork has no helper: it starts its own when it needs one. */
static void forgetHelperInChild(void)
{
    pthread_mutex_init(&ahead.lock, NULL);
    pthread_cond_init(&ahead.wake, NULL);
    pthread_cond_init(&ahead.done, NULL);
    ahead.first = 0;
    ahead.count = 0;
    ahead.running = NULL;
    if (ahead.state == AHEAD_RUNNING)
        ahead.state = AHEAD_NONE;
}

static pthread_once_t aheadForkOnce = PTHREAD_ONCE_INIT;

static void watchForks(void)
{
    pthread_atfork(NULL, NULL, forgetHelperInChild);
}

static int startHelper(void)
{
    pthread_once(&aheadForkOnce, watchForks);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return AHEAD_UNAVAILABLE;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    /* the helper takes no signals meant for the program's own threads */
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t helper;
    int started = pthread_create(&helper, &attributes, makePagesReady, NULL) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, NULL);
    pthread_attr_destroy(&attributes);
    return started ? AHEAD_RUNNING : AHEAD_UNAVAILABLE;
}
#endif

/* Asks for the huge page at page to be made ready; nothing when the queue is full. */
static void makeReadyAhead(char *page)
{
#ifdef MADV_POPULATE_WRITE
    pthread_mutex_lock(&ahead.lock);
    if (ahead.state == AHEAD_NONE)
        ahead.state = startHelper();
    if (ahead.state == AHEAD_RUNNING && ahead.count < AHEAD_SLOTS) {
        ahead.pages[(ahead.first + ahead.count) % AHEAD_SLOTS] = page;
        ++ahead.count;
        pthread_cond_signal(&ahead.wake);
    }
    pthread_mutex_unlock(&ahead.lock);
#else
    (void)page;
#endif
}

size_t veltPagesMadeReady(void)
{
    return atomic_load(&pagesMadeReady);
}

/* Drops the block's waiting requests and waits for its running one, so that its memory can go
 * back to the system: the helper must not map pages of whatever is mapped there next. */
static void stopMakingReady(const PoolBlock *block)
{
    const char *start = (const char *)block;
    const char *end = start + block->mapped;
    pthread_mutex_lock(&ahead.lock);
    size_t kept = 0;
    for (size_t i = 0; i < ahead.count; ++i) {
        char *page = ahead.pages[(ahead.first + i) % AHEAD_SLOTS];
        if (page < start || page >= end)
            ahead.pages[(ahead.first + kept++) % AHEAD_SLOTS] = page;
    }
    ahead.count = kept;
    while (ahead.running != NULL && ahead.running >= start && ahead.running < end)
        pthread_cond_wait(&ahead.done, &ahead.lock);
    pthread_mutex_unlock(&ahead.lock);
}

/* The next object of a mapped block ends at offset end from the block's start: once it reaches
 * past seven eighths of a huge page, the page after that is asked for: the helper clears a page
 * about as fast as a parse fills an eighth of one. Not earlier, as a page made ready and never
 * used is memory the parse holds for nothing. */
static void readyAheadOf(PoolBlock *block, size_t end)
{
    size_t wanted = (end + POOL_HUGE_PAGE / 8) / POOL_HUGE_PAGE;
    if (wanted <= block->aheadPage)
        return;
    block->aheadPage = wanted;
    if ((wanted + 1) * POOL_HUGE_PAGE <= block->mapped)
        makeReadyAhead((char *)block + wanted * POOL_HUGE_PAGE);
}

/* ---- blocks kept for the next parse of the thread ---- */

/* A closed pool's mapped blocks wait for the next pools of the same thread instead of going
 * back to the system: fresh memory costs a page fault and the kernel's clearing of the page
 * on its first touch, and a parse of a large source touches hundreds of megabytes. Threads
 * other than the main thread pay more for it (their faults contend with the other threads'
 * for the process's memory map), so an editor thread that parses on every pause in typing
 * would keep paying it. Clearing a kept block's written part is cheaper. */
typedef struct BlockCache {
    PoolBlock *blocks;
    size_t bytes;
    int registered;
} BlockCache;

static _Thread_local BlockCache threadCache;
static atomic_size_t keptBytes;
static pthread_key_t cacheKey;
static pthread_once_t cacheKeyOnce = PTHREAD_ONCE_INIT;

static void releaseCache(BlockCache *cache)
{
    PoolBlock *block = cache->blocks;
    while (block != NULL) {
        PoolBlock *next = block->next;
        stopMakingReady(block);
        munmap(block, block->mapped);
        block = next;
    }
    atomic_fetch_sub(&keptBytes, cache->bytes);
    cache->blocks = NULL;
    cache->bytes = 0;
}

/* A block kept after this (by another ending part of the thread) registers again, and the
 * system calls this once more. */
static void releaseCacheAtThreadEnd(void *cache)
{
    releaseCache(cache);
    ((BlockCache *)cache)->registered = 0;
}

static void makeCacheKey(void)
{
    if (pthread_key_create(&cacheKey, releaseCacheAtThreadEnd) != 0)
        cacheKey = (pthread_key_t)-1;
}

/* Keeps the block unless the thread's blocks would pass the limit or the thread's end could
 * not release them. */
static int keepBlock(PoolBlock *block, size_t written)
{
    BlockCache *cache = &threadCache;
    if (cache->bytes + block->mapped > VELT_POOL_KEEP_LIMIT)
        return 0;
    if (!cache->registered) {
        pthread_once(&cacheKeyOnce, makeCacheKey);
        if (cacheKey == (pthread_key_t)-1 || pthread_setspecific(cacheKey, cache) != 0)
            return 0;
        cache->registered = 1;
    }
    if (written > block->written)
        block->written = written;
    block->next = cache->blocks;
    cache->blocks = block;
    cache->bytes += block->mapped;
    atomic_fetch_add(&keptBytes, block->mapped);
    return 1;
}

/* The smallest kept block of at least bytes, cleared where it was written when asked to; none
 * when none fits. Its pages are the system's already: none is asked for ahead again. */
static PoolBlock *takeKeptBlock(size_t bytes, int cleared)
{
    BlockCache *cache = &threadCache;
    PoolBlock **best = NULL;
    for (PoolBlock **link = &cache->blocks; *link != NULL; link = &(*link)->next) {
        if ((*link)->mapped >= bytes && (best == NULL || (*link)->mapped < (*best)->mapped))
            best = link;
    }
    if (best == NULL)
        return NULL;
    PoolBlock *block = *best;
    *best = block->next;
    cache->bytes -= block->mapped;
    atomic_fetch_sub(&keptBytes, block->mapped);
    /* A user that needs no cleared memory leaves the written extent as it was: its own objects
     * may cover less of the block than the earlier ones did. */
    if (cleared) {
        memset(block->objects, 0, block->written);
        block->written = 0;
    }
    return block;
}

void veltReleaseKeptPoolBlocks(void)
{
    releaseCache(&threadCache);
}

size_t veltKeptPoolBytes(void)
{
    return atomic_load(&keptBytes);
}

/* Fresh zeroed memory of whole huge pages, aligned to them, so that the system may back all of
 * it by huge pages: the first touch of fresh memory costs per page, and a large parse touches
 * about a hundred megabytes. A kept block of the thread serves first. */
static PoolBlock *mapBlock(size_t bytes, int cleared)
{
    PoolBlock *kept = takeKeptBlock(bytes, cleared);
    if (kept != NULL)
        return kept;
    size_t span = bytes + POOL_HUGE_PAGE;
    char *start = mmap(NULL, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return NULL;
    char *aligned = (char *)(((uintptr_t)start + POOL_HUGE_PAGE - 1) & ~(uintptr_t)(POOL_HUGE_PAGE - 1));
    if (aligned > start)
        munmap(start, (size_t)(aligned - start));
    if (aligned + bytes < start + span)
        munmap(aligned + bytes, (size_t)(start + span - (aligned + bytes)));
#ifdef MADV_HUGEPAGE
    madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
    PoolBlock *block = (PoolBlock *)aligned;
    block->mapped = bytes;
    block->written = 0;
    block->aheadPage = 0;
    return block;
}

/* count objects side by side, zeroed; a block that has no room for them all is left as it is. */
static void *poolTakeMany(Pool *pool, size_t count)
{
    PoolBlock *block = pool->blocks;
    if (block == NULL || block->capacity - block->count < count) {
        /* a run longer than the next block's size gets a block of its own size */
        int oversized = pool->nextCapacity < count;
        size_t capacity = oversized ? count : pool->nextCapacity;
        size_t bytes = sizeof(PoolBlock) + capacity * pool->objectSize + pool->overhang;
        if (bytes >= POOL_HUGE_PAGE) {
            bytes = (bytes + POOL_HUGE_PAGE - 1) & ~(size_t)(POOL_HUGE_PAGE - 1);
            block = mapBlock(bytes, pool->cleared);
            if (block == NULL)
                return NULL;
            capacity = (block->mapped - sizeof(PoolBlock) - pool->overhang) / pool->objectSize;
        } else {
            block = pool->cleared ? calloc(1, bytes) : malloc(bytes);
            if (block == NULL)
                return NULL;
            block->mapped = 0;
            block->written = 0;
            block->aheadPage = 0;
        }
        block->capacity = capacity;
        block->count = 0;
        block->next = pool->blocks;
        pool->blocks = block;
        if (!oversized && (capacity * 2) * pool->objectSize <= POOL_LARGEST_BYTES)
            pool->nextCapacity = capacity * 2;
    }
    char *object = (char *)block->objects + block->count * pool->objectSize;
    block->count += count;
    if (block->mapped != 0)
        readyAheadOf(block, (size_t)(object - (char *)block) + count * pool->objectSize);
    return object;
}

static void *poolTake(Pool *pool)
{
    return poolTakeMany(pool, 1);
}

typedef void (*ObjectVisitor)(void *object);

static void poolRelease(Pool *pool, ObjectVisitor visit)
{
    PoolBlock *block = pool->blocks;
    while (block != NULL) {
        PoolBlock *next = block->next;
        for (size_t i = 0; visit != NULL && i < block->count; ++i)
            visit((char *)block->objects + i * pool->objectSize);
        if (block->mapped == 0) {
            free(block);
        } else {
            size_t room = block->mapped - sizeof(PoolBlock);
            size_t written = block->count == 0 ? 0 : block->count * pool->objectSize + pool->overhang;
            if (!keepBlock(block, written < room ? written : room)) {
                stopMakingReady(block);
                munmap(block, block->mapped);
            }
        }
        block = next;
    }
    pool->blocks = NULL;
}

/* ---- tokens ---- */

enum { SHARED_SLOTS = 256 }; /* a power of two above the number of token types */

typedef struct SharedToken {
    ANTLR3_UINT32 type;
    pANTLR3_UINT8 name;
    pANTLR3_COMMON_TOKEN token;
} SharedToken;

typedef struct TokenFactory {
    ANTLR3_TOKEN_FACTORY base; /* first: the runtime holds a pointer to it */
    Pool tokens;
    /* the token of imaginary nodes, per type */
    SharedToken shared[SHARED_SLOTS];
} TokenFactory;

static pANTLR3_COMMON_TOKEN newToken(pANTLR3_TOKEN_FACTORY factory)
{
    pANTLR3_COMMON_TOKEN token = poolTake(&((TokenFactory *)factory)->tokens);
    if (token == NULL)
        return NULL;
    antlr3SetTokenAPI(token);
    token->factoryMade = ANTLR3_TRUE;
    token->strFactory = factory->input == NULL ? NULL : factory->input->strFactory;
    token->input = factory->input;
    return token;
}

static void setTokenInput(pANTLR3_TOKEN_FACTORY factory, pANTLR3_INPUT_STREAM input)
{
    factory->input = input;
    factory->unTruc.input = input;
    factory->unTruc.strFactory = input == NULL ? NULL : input->strFactory;
}

/* Tokens already handed out stay valid: a reset only ever costs memory. */
static void resetTokens(pANTLR3_TOKEN_FACTORY factory)
{
    (void)factory;
}

static void freeCustom(void *object)
{
    pANTLR3_COMMON_TOKEN token = object;
    if (token->custom != NULL && token->freeCustom != NULL) {
        token->freeCustom(token->custom);
        token->custom = NULL;
    }
}

static void closeTokens(pANTLR3_TOKEN_FACTORY factory)
{
    TokenFactory *pooled = (TokenFactory *)factory;
    poolRelease(&pooled->tokens, freeCustom);
    free(pooled);
}

pANTLR3_TOKEN_FACTORY veltPooledTokenFactoryNew(pANTLR3_INPUT_STREAM input)
{
    TokenFactory *pooled = calloc(1, sizeof *pooled);
    if (pooled == NULL)
        return NULL;
    poolInit(&pooled->tokens, sizeof(ANTLR3_COMMON_TOKEN), 0, 1);
    pANTLR3_TOKEN_FACTORY factory = &pooled->base;
    factory->thisPool = -1;
    factory->maxPool = -1;
    factory->newToken = newToken;
    factory->reset = resetTokens;
    factory->setInputStream = setTokenInput;
    factory->close = closeTokens;
    antlr3SetTokenAPI(&factory->unTruc);
    factory->unTruc.factoryMade = ANTLR3_TRUE;
    setTokenInput(factory, input);
    return factory;
}

int veltUsePooledTokens(pANTLR3_TOKEN_FACTORY *slot)
{
    pANTLR3_TOKEN_FACTORY old = *slot;
    if (old->newToken == newToken)
        return 0;
    pANTLR3_TOKEN_FACTORY factory = veltPooledTokenFactoryNew(old->input);
    if (factory == NULL)
        return -1;
    factory->unTruc.strFactory = old->unTruc.strFactory;
    *slot = factory;
    old->close(old);
    return 0;
}

/* ---- tokens of imaginary nodes ---- */

/* An imaginary node's token carries only its type and name, the same for every node of the
 * type, so the nodes share one; a node that needs a position of its own takes veltOwnToken.
 * Otherwise as the runtime's common adaptor makes it. */
static pANTLR3_COMMON_TOKEN createSharedToken(pANTLR3_BASE_TREE_ADAPTOR adaptor, ANTLR3_UINT32 type,
                                              pANTLR3_UINT8 text)
{
    pANTLR3_TOKEN_FACTORY factory = adaptor->tokenFactory;
    SharedToken *slot = &((TokenFactory *)factory)->shared[type & (SHARED_SLOTS - 1)];
    if (slot->token != NULL && slot->type == type && slot->name == text && slot->token->input == factory->input)
        return slot->token;
    pANTLR3_COMMON_TOKEN token = factory->newToken(factory);
    if (token == NULL)
        return NULL;
    token->textState = ANTLR3_TEXT_CHARP;
    token->tokText.chars = (pANTLR3_UCHAR)text;
    token->setType(token, type);
    token->input = factory->input;
    token->strFactory = adaptor->strFactory;
    slot->type = type;
    slot->name = text;
    slot->token = token;
    return token;
}

int veltShareImaginaryTokens(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    if (adaptor->tokenFactory == NULL || adaptor->tokenFactory->newToken != newToken)
        return -1;
    adaptor->createToken = createSharedToken;
    return 0;
}

pANTLR3_COMMON_TOKEN veltOwnToken(pANTLR3_BASE_TREE_ADAPTOR adaptor, pANTLR3_BASE_TREE node)
{
    pANTLR3_COMMON_TREE tree = node->super;
    pANTLR3_COMMON_TOKEN shared = tree->token;
    if (shared == NULL)
        return NULL;
    pANTLR3_COMMON_TOKEN own = adaptor->tokenFactory->newToken(adaptor->tokenFactory);
    if (own == NULL)
        return NULL;
    *own = *shared;
    own->custom = NULL;
    own->freeCustom = NULL;
    tree->token = own;
    return own;
}

/* ---- child lists ---- */

/* A child list holds up to LIST_ROOM children at the start of its inline array and moves them
 * to the heap when it grows past that. Its functions never touch the rest of the inline array,
 * so the lists of a block overlap: the fields that follow the array of one list lie in that
 * untouched rest of the next one. A list then takes LIST_STRIDE bytes instead of the 352 of
 * the runtime's; most nodes have one to four children. */
enum { LIST_ROOM = 5 };
#define LIST_ROOM_END (offsetof(ANTLR3_VECTOR, internal) + LIST_ROOM * sizeof(ANTLR3_VECTOR_ELEMENT))
#define LIST_TAIL_START offsetof(ANTLR3_VECTOR, factoryMade)
#define LIST_STRIDE (LIST_ROOM_END + sizeof(ANTLR3_VECTOR) - LIST_TAIL_START)

_Static_assert(LIST_TAIL_START == offsetof(ANTLR3_VECTOR, internal) + sizeof(((ANTLR3_VECTOR *)0)->internal),
               "only the fields after the inline array may lie in the next list");
_Static_assert(LIST_TAIL_START == LIST_STRIDE + LIST_ROOM_END, "a list's tail starts where the next one's room ends");
_Static_assert(LIST_STRIDE % _Alignof(max_align_t) == 0, "lists stay aligned");

ANTLR3_BOOLEAN veltGrowVector(pANTLR3_VECTOR vector, ANTLR3_UINT32 wanted)
{
    ANTLR3_UINT32 size = vector->elementsSize * 2;
    if (size < wanted)
        size = wanted;
    pANTLR3_VECTOR_ELEMENT elements;
    if (vector->elements == vector->internal) {
        elements = malloc(size * sizeof *elements);
        if (elements != NULL)
            memcpy(elements, vector->internal, vector->count * sizeof *elements);
    } else {
        elements = realloc(vector->elements, size * sizeof *elements);
    }
    if (elements == NULL)
        return ANTLR3_FALSE;
    memset(elements + vector->count, 0, (size - vector->count) * sizeof *elements);
    vector->elements = elements;
    vector->elementsSize = size;
    return ANTLR3_TRUE;
}

static void releaseEntry(pANTLR3_VECTOR_ELEMENT entry)
{
    if (entry->freeptr != NULL)
        entry->freeptr(entry->element);
    entry->freeptr = NULL;
    entry->element = NULL;
}

static void clearList(pANTLR3_VECTOR vector)
{
    for (ANTLR3_UINT32 i = 0; i < vector->count; ++i)
        releaseEntry(&vector->elements[i]);
    vector->count = 0;
}

/* The memory belongs to the pool: only the entries are released. */
static void ANTLR3_CDECL freeList(pANTLR3_VECTOR vector)
{
    clearList(vector);
}

static void closeGap(pANTLR3_VECTOR vector, ANTLR3_UINT32 entry)
{
    memmove(vector->elements + entry, vector->elements + entry + 1,
            (vector->count - entry - 1) * sizeof *vector->elements);
    --vector->count;
    vector->elements[vector->count].element = NULL;
    vector->elements[vector->count].freeptr = NULL;
}

static void deleteFromList(pANTLR3_VECTOR vector, ANTLR3_UINT32 entry)
{
    if (entry >= vector->count)
        return;
    releaseEntry(&vector->elements[entry]);
    closeGap(vector, entry);
}

static void *removeFromList(pANTLR3_VECTOR vector, ANTLR3_UINT32 entry)
{
    if (entry >= vector->count)
        return NULL;
    void *element = vector->elements[entry].element;
    closeGap(vector, entry);
    return element;
}

static void *listEntry(pANTLR3_VECTOR vector, ANTLR3_UINT32 entry)
{
    return entry < vector->count ? vector->elements[entry].element : NULL;
}

static ANTLR3_UINT32 addToList(pANTLR3_VECTOR vector, void *element, void(ANTLR3_CDECL *freeptr)(void *))
{
    if (vector->count == vector->elementsSize && !veltGrowVector(vector, vector->count + 1))
        return 0;
    vector->elements[vector->count].element = element;
    vector->elements[vector->count].freeptr = freeptr;
    return ++vector->count;
}

static ANTLR3_UINT32 setInList(pANTLR3_VECTOR vector, ANTLR3_UINT32 entry, void *element,
                               void(ANTLR3_CDECL *freeptr)(void *), ANTLR3_BOOLEAN freeExisting)
{
    if (entry >= vector->elementsSize && !veltGrowVector(vector, entry + 1))
        return 0;
    if (entry < vector->count && freeExisting && vector->elements[entry].freeptr != NULL)
        vector->elements[entry].freeptr(vector->elements[entry].element);
    vector->elements[entry].element = element;
    vector->elements[entry].freeptr = freeptr;
    if (entry >= vector->count)
        vector->count = entry + 1;
    return entry;
}

static ANTLR3_BOOLEAN swapInList(pANTLR3_VECTOR vector, ANTLR3_UINT32 first, ANTLR3_UINT32 second)
{
    if (first >= vector->elementsSize || second >= vector->elementsSize)
        return ANTLR3_FALSE;
    ANTLR3_VECTOR_ELEMENT kept = vector->elements[first];
    vector->elements[first] = vector->elements[second];
    vector->elements[second] = kept;
    return ANTLR3_TRUE;
}

static ANTLR3_UINT32 listSize(pANTLR3_VECTOR vector)
{
    return vector->count;
}

typedef struct VectorFactory {
    ANTLR3_VECTOR_FACTORY base;
    Pool vectors;
} VectorFactory;

static pANTLR3_VECTOR newVector(pANTLR3_VECTOR_FACTORY factory)
{
    pANTLR3_VECTOR vector = factory->freeStack->peek(factory->freeStack);
    if (vector != NULL) {
        factory->freeStack->pop(factory->freeStack);
        return vector;
    }
    vector = poolTake(&((VectorFactory *)factory)->vectors);
    if (vector == NULL)
        return NULL;
    vector->elements = vector->internal;
    vector->count = 0;
    vector->elementsSize = LIST_ROOM;
    vector->factoryMade = ANTLR3_TRUE;
    vector->free = freeList;
    vector->del = deleteFromList;
    vector->get = listEntry;
    vector->remove = removeFromList;
    vector->clear = clearList;
    vector->swap = swapInList;
    vector->add = addToList;
    vector->set = setInList;
    vector->size = listSize;
    return vector;
}

static void returnVector(pANTLR3_VECTOR_FACTORY factory, pANTLR3_VECTOR vector)
{
    vector->clear(vector);
    factory->freeStack->push(factory->freeStack, vector, NULL);
}

/* A list that outgrew its own room holds the elements elsewhere. */
static void freeGrownElements(void *object)
{
    pANTLR3_VECTOR vector = object;
    if (vector->elements != NULL && vector->elements != vector->internal)
        free(vector->elements);
    vector->elements = NULL;
}

static void closeVectors(pANTLR3_VECTOR_FACTORY factory)
{
    VectorFactory *pooled = (VectorFactory *)factory;
    if (factory->freeStack != NULL)
        factory->freeStack->free(factory->freeStack);
    poolRelease(&pooled->vectors, freeGrownElements);
    free(pooled);
}

static VectorFactory *newVectorFactory(void)
{
    VectorFactory *pooled = calloc(1, sizeof *pooled);
    if (pooled == NULL)
        return NULL;
    pooled->base.freeStack = antlr3StackNew(0);
    if (pooled->base.freeStack == NULL) {
        free(pooled);
        return NULL;
    }
    poolInit(&pooled->vectors, LIST_STRIDE, sizeof(ANTLR3_VECTOR) - LIST_STRIDE, 1);
    pooled->base.thisPool = -1;
    antlr3SetVectorApi(&pooled->base.unTruc, 0);
    pooled->base.close = closeVectors;
    pooled->base.newVector = newVector;
    pooled->base.returnVector = returnVector;
    return pooled;
}

/* ---- tree nodes ---- */

typedef struct TreeFactory {
    ANTLR3_ARBORETUM base;
    Pool trees;
} TreeFactory;

static pANTLR3_BASE_TREE newTree(pANTLR3_ARBORETUM factory)
{
    /* nil nodes that a rewrite left are taken again first, as the runtime does */
    pANTLR3_BASE_TREE reused = factory->nilStack->peek(factory->nilStack);
    if (reused != NULL) {
        factory->nilStack->pop(factory->nilStack);
        /* It keeps its emptied child list; most such nodes end up as leaves, which need none. */
        if (reused->children != NULL && reused->children->size(reused->children) == 0) {
            factory->vFactory->returnVector(factory->vFactory, reused->children);
            reused->children = NULL;
        }
        return reused;
    }
    pANTLR3_COMMON_TREE tree = poolTake(&((TreeFactory *)factory)->trees);
    if (tree == NULL)
        return NULL;
    antlr3SetCTAPI(tree);
    tree->factory = factory;
    tree->baseTree.strFactory = factory->unTruc.baseTree.strFactory;
    tree->baseTree.super = tree;
    return &tree->baseTree;
}

static void closeTrees(pANTLR3_ARBORETUM factory)
{
    TreeFactory *pooled = (TreeFactory *)factory;
    factory->vFactory->close(factory->vFactory);
    if (factory->nilStack != NULL)
        factory->nilStack->free(factory->nilStack);
    poolRelease(&pooled->trees, NULL);
    free(pooled);
}

pANTLR3_ARBORETUM veltPooledTreeFactoryNew(pANTLR3_STRING_FACTORY strings, const ANTLR3_ARBORETUM *model)
{
    TreeFactory *pooled = calloc(1, sizeof *pooled);
    VectorFactory *vectors = newVectorFactory();
    pANTLR3_STACK nils = antlr3StackNew(0);
    if (pooled == NULL || vectors == NULL || nils == NULL) {
        free(pooled);
        if (vectors != NULL)
            closeVectors(&vectors->base);
        if (nils != NULL)
            nils->free(nils);
        return NULL;
    }
    poolInit(&pooled->trees, sizeof(ANTLR3_COMMON_TREE), 0, 1);
    pANTLR3_ARBORETUM factory = &pooled->base;
    factory->thisPool = -1;
    factory->vFactory = &vectors->base;
    factory->nilStack = nils;
    factory->newTree = newTree;
    /* the runtime's own: they take their node from newTree */
    factory->newFromTree = model->newFromTree;
    factory->newFromToken = model->newFromToken;
    factory->close = closeTrees;
    antlr3SetCTAPI(&factory->unTruc);
    factory->unTruc.factory = factory;
    factory->unTruc.baseTree.strFactory = strings;
    return factory;
}

int veltUsePooledTrees(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    pANTLR3_COMMON_TREE_ADAPTOR common = adaptor->super;
    pANTLR3_ARBORETUM old = common->arboretum;
    if (old->newTree == newTree)
        return 0;
    pANTLR3_ARBORETUM factory = veltPooledTreeFactoryNew(old->unTruc.baseTree.strFactory, old);
    if (factory == NULL)
        return -1;
    common->arboretum = factory;
    old->close(old);
    return 0;
}

/* ---- lists added by the tree compiler's rewrites ---- */

/* The stop request of the run the adaptor builds for, kept where the runtime's common adaptor
 * has room for its user. */
static int runStopped(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    const atomic_int *stop = ((pANTLR3_COMMON_TREE_ADAPTOR)adaptor->super)->super;
    return stop != NULL && atomic_load_explicit(stop, memory_order_relaxed) != 0;
}

static void addChildHandingOnLists(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *parentNode, void *childNode)
{
    pANTLR3_BASE_TREE parent = parentNode;
    pANTLR3_BASE_TREE child = childNode;
    if (parent == NULL || child == NULL)
        return;
    pANTLR3_VECTOR handed = child->isNilNode(child) && parent->children != NULL && child->children != parent->children
                                ? child->children
                                : NULL;
    /* A stopped run's tree is dropped: the rules on their way out copy no lists into it, which
     * for a deep nesting took longer than the whole run before the stop. */
    if (handed == NULL || !runStopped(adaptor))
        parent->addChild(parent, child);
    if (handed == NULL || child->children != handed)
        return;
    /* The entries are the parent's now: the list lets go of them without releasing them, and
     * of the room it grew to hold them (the runtime's vectors and ours grow on the heap). */
    if (handed->elements != handed->internal) {
        free(handed->elements);
        handed->elements = handed->internal;
        /* as each kind of vector starts: the runtime's tells its inline entries by their count */
        handed->elementsSize = handed->add == addToList ? LIST_ROOM : ANTLR3_VECTOR_INTERNAL_SIZE;
    }
    handed->count = 0;
    child->children = NULL;
    pANTLR3_COMMON_TREE common = child->super;
    pANTLR3_VECTOR_FACTORY vectors = common != NULL && common->factory != NULL ? common->factory->vFactory : NULL;
    if (handed->factoryMade && vectors != NULL)
        vectors->returnVector(vectors, handed);
    else if (!handed->factoryMade)
        handed->free(handed);
}

void veltHandOnAddedLists(pANTLR3_BASE_TREE_ADAPTOR adaptor, const void *stopRequest)
{
    if (adaptor == NULL || adaptor->super == NULL)
        return;
    ((pANTLR3_COMMON_TREE_ADAPTOR)adaptor->super)->super = (void *)stopRequest;
    adaptor->addChild = addChildHandingOnLists;
}

/* ---- nodes of our own syntax tree ---- */

struct VeltNodeBlocks {
    Pool nodes;
    Pool slots; /* child arrays */
};

VeltNodeBlocks *veltNodeBlocksNew(size_t nodeSize)
{
    VeltNodeBlocks *blocks = calloc(1, sizeof *blocks);
    if (blocks == NULL)
        return NULL;
    poolInit(&blocks->nodes, (nodeSize + sizeof(void *) - 1) & ~(sizeof(void *) - 1), 0, 0);
    poolInit(&blocks->slots, sizeof(void *), 0, 0);
    return blocks;
}

void *veltNodeBlocksTake(VeltNodeBlocks *blocks)
{
    return poolTake(&blocks->nodes);
}

void **veltNodeBlocksTakeSlots(VeltNodeBlocks *blocks, size_t count)
{
    return poolTakeMany(&blocks->slots, count);
}

void veltNodeBlocksRelease(VeltNodeBlocks *blocks)
{
    if (blocks == NULL)
        return;
    poolRelease(&blocks->nodes, NULL);
    poolRelease(&blocks->slots, NULL);
    free(blocks);
}
