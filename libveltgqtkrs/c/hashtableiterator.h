/* Walks the entries of a runtime hash table in bucket order, and within a bucket in chain
 * order: while hasNext, next, then key and value. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HashTableIterator HashTableIterator;

struct HashTableIterator {
    int (*hasNext)(HashTableIterator *iterator);
    void (*next)(HashTableIterator *iterator);
    pANTLR3_HASH_KEY (*key)(HashTableIterator *iterator);
    void *(*value)(HashTableIterator *iterator);
    void (*release)(HashTableIterator *iterator);
    pANTLR3_HASH_TABLE table;
    ANTLR3_UINT32 bucket;
    pANTLR3_HASH_ENTRY entry;
    int started;
};

/* Nothing when the iterator cannot be allocated. */
HashTableIterator *createHashTableIterator(pANTLR3_HASH_TABLE table);

/* Frees a table whose keys were not copied (doStrdup off): the runtime frees every string
 * key, so the borrowed ones are let go of first. */
void releaseTableWithBorrowedKeys(pANTLR3_HASH_TABLE table);

#ifdef __cplusplus
}
#endif
