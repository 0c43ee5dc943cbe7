/* Factories for the tokens, tree nodes and child lists of one parse that take their objects
 * from blocks growing to megabytes, backed by huge pages where the system offers them. A
 * parse of a large source makes hundreds of thousands of these objects; with the runtime's
 * pools of a thousand, much of its time went into the first touch of fresh memory. Every
 * object starts as the runtime's factories start it, except that child lists are smaller (see
 * veltparserpools.c) and imaginary nodes may share their token. */
#pragma once

#include <antlr3.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most bytes of closed pools' blocks a thread keeps for its next parse. */
#define VELT_POOL_KEEP_LIMIT ((size_t)1 << 30)

/* Gives the calling thread's kept blocks back to the system (they go at the thread's end too). */
void veltReleaseKeptPoolBlocks(void);

/* Bytes that all threads keep, for tests and measurements. */
size_t veltKeptPoolBytes(void);

/* Huge pages of pool blocks that a helper thread faulted in before the pools reached them (while
 * the parse went on), for tests and measurements. */
size_t veltPagesMadeReady(void);

/* A pooled token factory for tokens of the input (none yet); none when memory runs out. */
pANTLR3_TOKEN_FACTORY veltPooledTokenFactoryNew(pANTLR3_INPUT_STREAM input);

/* Replaces the token factory in *slot with a pooled one for the same input and string
 * factory and closes the old one (nothing when it is pooled already); -1 (and *slot unchanged)
 * when memory runs out. */
int veltUsePooledTokens(pANTLR3_TOKEN_FACTORY *slot);

/* Gives a common tree adaptor a pooled tree factory (with pooled child lists) in place of
 * its own, which must not have made a tree yet (nothing when it is pooled already); -1
 * (adaptor unchanged) when memory runs out. */
int veltUsePooledTrees(pANTLR3_BASE_TREE_ADAPTOR adaptor);

/* A pooled tree factory whose nodes use the strings, made from tokens and trees by the
 * functions of the runtime's factory model; none when memory runs out. */
pANTLR3_ARBORETUM veltPooledTreeFactoryNew(pANTLR3_STRING_FACTORY strings, const ANTLR3_ARBORETUM *model);

/* Makes the imaginary nodes of a pooled adaptor (veltUsePooledTokens on its token factory)
 * share one token per type and name; -1 (adaptor unchanged) for an adaptor of other tokens. */
int veltShareImaginaryTokens(pANTLR3_BASE_TREE_ADAPTOR adaptor);

/* Gives the node a copy of its token, made by the adaptor that made the node, so a position
 * set on it is the node's alone; the copy, or none without a token or memory. */
pANTLR3_COMMON_TOKEN veltOwnToken(pANTLR3_BASE_TREE_ADAPTOR adaptor, pANTLR3_BASE_TREE node);

/* Room in a runtime vector for at least wanted entries, moved from its inline entries to the
 * heap when needed, the new entries zeroed; ANTLR3_FALSE (vector unchanged) when memory runs
 * out. The caller checked that the vector is too small. */
ANTLR3_BOOLEAN veltGrowVector(pANTLR3_VECTOR vector, ANTLR3_UINT32 wanted);

/* Makes a common tree adaptor of the runtime hand on a list's entries when it adds the list (a
 * nil node) to a tree that has children already, as it does when that tree has none: the list
 * is left empty and its vector goes back to the factory that made it, for the next list. The
 * runtime copies the entries and leaves the list holding them until the compile ends, so that a
 * nesting of n levels, each rule's list copied into the one around it, held n lists growing to
 * n entries. Once the run's stop request (a C11 atomic_int, or none) is set, the entries of such
 * a list are dropped instead: the tree of a stopped run is not used. */
void veltHandOnAddedLists(pANTLR3_BASE_TREE_ADAPTOR adaptor, const void *stopRequest);

/* Nodes of one size and arrays of pointers for their children, released all at once. Neither
 * comes zeroed: their user writes every field and every entry it reads. */
typedef struct VeltNodeBlocks VeltNodeBlocks;
VeltNodeBlocks *veltNodeBlocksNew(size_t nodeSize);
void *veltNodeBlocksTake(VeltNodeBlocks *blocks);
void **veltNodeBlocksTakeSlots(VeltNodeBlocks *blocks, size_t count);
void veltNodeBlocksRelease(VeltNodeBlocks *blocks);

#ifdef __cplusplus
}
#endif
