#define _DEFAULT_SOURCE /* madvise */
#include "veltparserpools.h"

#include <antlr3commontreeadaptor.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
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
    max_align_t objects[];
} PoolBlock;

/* Zeroed objects of one size, released all at once. The blocks come from calloc, so a parse
 * after a parse may find them again without touching fresh memory. */
typedef struct Pool {
    size_t objectSize;
    size_t nextCapacity;
    PoolBlock *blocks; /* newest first */
} Pool;

static void poolInit(Pool *pool, size_t objectSize)
{
    pool->objectSize = objectSize;
    pool->nextCapacity = POOL_FIRST_OBJECTS;
    pool->blocks = NULL;
}

/* The whole huge pages inside a large block are worth backing by huge pages: the first touch
 * of fresh memory costs per page. */
static void adviseHugePages(void *block, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    uintptr_t from = ((uintptr_t)block + POOL_HUGE_PAGE - 1) & ~(uintptr_t)(POOL_HUGE_PAGE - 1);
    uintptr_t to = ((uintptr_t)block + bytes) & ~(uintptr_t)(POOL_HUGE_PAGE - 1);
    if (to > from)
        madvise((void *)from, to - from, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

static void *poolTake(Pool *pool)
{
    PoolBlock *block = pool->blocks;
    if (block == NULL || block->count == block->capacity) {
        size_t capacity = pool->nextCapacity;
        size_t bytes = sizeof(PoolBlock) + capacity * pool->objectSize;
        block = calloc(1, bytes);
        if (block == NULL)
            return NULL;
        if (bytes >= 2 * POOL_HUGE_PAGE)
            adviseHugePages(block, bytes);
        block->capacity = capacity;
        block->count = 0;
        block->next = pool->blocks;
        pool->blocks = block;
        if ((capacity * 2) * pool->objectSize <= POOL_LARGEST_BYTES)
            pool->nextCapacity = capacity * 2;
    }
    return (char *)block->objects + block->count++ * pool->objectSize;
}

typedef void (*ObjectVisitor)(void *object);

static void poolRelease(Pool *pool, ObjectVisitor visit)
{
    PoolBlock *block = pool->blocks;
    while (block != NULL) {
        PoolBlock *next = block->next;
        for (size_t i = 0; visit != NULL && i < block->count; ++i)
            visit((char *)block->objects + i * pool->objectSize);
        free(block);
        block = next;
    }
    pool->blocks = NULL;
}

/* ---- tokens ---- */

typedef struct TokenFactory {
    ANTLR3_TOKEN_FACTORY base; /* first: the runtime holds a pointer to it */
    Pool tokens;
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

int veltUsePooledTokens(pANTLR3_TOKEN_FACTORY *slot)
{
    pANTLR3_TOKEN_FACTORY old = *slot;
    TokenFactory *pooled = calloc(1, sizeof *pooled);
    if (pooled == NULL)
        return -1;
    poolInit(&pooled->tokens, sizeof(ANTLR3_COMMON_TOKEN));
    pANTLR3_TOKEN_FACTORY factory = &pooled->base;
    factory->thisPool = -1;
    factory->maxPool = -1;
    factory->newToken = newToken;
    factory->reset = resetTokens;
    factory->setInputStream = setTokenInput;
    factory->close = closeTokens;
    antlr3SetTokenAPI(&factory->unTruc);
    factory->unTruc.factoryMade = ANTLR3_TRUE;
    setTokenInput(factory, old->input);
    factory->unTruc.strFactory = old->unTruc.strFactory;
    *slot = factory;
    old->close(old);
    return 0;
}

/* ---- child lists ---- */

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
    antlr3SetVectorApi(vector, 0);
    vector->factoryMade = ANTLR3_TRUE;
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
    poolInit(&pooled->vectors, sizeof(ANTLR3_VECTOR));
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

int veltUsePooledTrees(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    pANTLR3_COMMON_TREE_ADAPTOR common = adaptor->super;
    pANTLR3_ARBORETUM old = common->arboretum;
    TreeFactory *pooled = calloc(1, sizeof *pooled);
    VectorFactory *vectors = newVectorFactory();
    pANTLR3_STACK nils = antlr3StackNew(0);
    if (pooled == NULL || vectors == NULL || nils == NULL) {
        free(pooled);
        if (vectors != NULL)
            closeVectors(&vectors->base);
        if (nils != NULL)
            nils->free(nils);
        return -1;
    }
    poolInit(&pooled->trees, sizeof(ANTLR3_COMMON_TREE));
    pANTLR3_ARBORETUM factory = &pooled->base;
    factory->thisPool = -1;
    factory->vFactory = &vectors->base;
    factory->nilStack = nils;
    factory->newTree = newTree;
    /* the runtime's own: they take their node from newTree */
    factory->newFromTree = old->newFromTree;
    factory->newFromToken = old->newFromToken;
    factory->close = closeTrees;
    antlr3SetCTAPI(&factory->unTruc);
    factory->unTruc.factory = factory;
    factory->unTruc.baseTree.strFactory = old->unTruc.baseTree.strFactory;
    common->arboretum = factory;
    old->close(old);
    return 0;
}
