/*
 * Steps through a runtime hash table with a small state of bucket, entry and a started mark, and
 * frees tables whose string keys belong to someone else. One step function serves both looking
 * ahead and moving on. The iterator borrows its table, which has to outlive it and stay unchanged
 * during the walk.
 */
#include "hashtableiterator.h"

#include <stdlib.h>
#include <string.h>

/* One step on the three state members; the table is only read. */
static void step(pANTLR3_HASH_TABLE table, ANTLR3_UINT32 *bucket, pANTLR3_HASH_ENTRY *entry, int *started)
{
    /* The mark tells a walk not yet begun from one that is over, as entry is NULL in both. */
    if (!*started) {
        *started = 1;
        *bucket = 0;
        *entry = table->modulo > 0 ? table->buckets[0].entries : NULL;
    } else if (*entry != NULL) {
        *entry = (*entry)->nextEntry;
    }
    /* Skips empty buckets: with three buckets and entries in the last alone, the first step goes
       from 0 to 2. At the end bucket equals modulo, and further steps change nothing. */
    while (*entry == NULL && *bucket < table->modulo) {
        ++*bucket;
        if (*bucket < table->modulo)
            *entry = table->buckets[*bucket].entries;
    }
}

static int hasNext(HashTableIterator *iterator)
{
    /* Steps on copies, so asking repeatedly does not move the iterator. */
    ANTLR3_UINT32 bucket = iterator->bucket;
    pANTLR3_HASH_ENTRY entry = iterator->entry;
    int started = iterator->started;
    step(iterator->table, &bucket, &entry, &started);
    return entry != NULL;
}

static void next(HashTableIterator *iterator)
{
    step(iterator->table, &iterator->bucket, &iterator->entry, &iterator->started);
}

static pANTLR3_HASH_KEY key(HashTableIterator *iterator)
{
    return iterator->entry != NULL ? &iterator->entry->keybase : NULL;
}

static void *value(HashTableIterator *iterator)
{
    return iterator->entry != NULL ? iterator->entry->data : NULL;
}

static void release(HashTableIterator *iterator)
{
    /* A stale iterator shows itself by its pattern. */
    memset(iterator, 187, sizeof *iterator);
    free(iterator);
}

HashTableIterator *createHashTableIterator(pANTLR3_HASH_TABLE table)
{
    HashTableIterator *iterator = malloc(sizeof *iterator);
    if (iterator == NULL)
        return NULL;
    iterator->hasNext = hasNext;
    iterator->next = next;
    iterator->key = key;
    iterator->value = value;
    iterator->release = release;
    iterator->table = table;
    iterator->bucket = 0;
    iterator->entry = NULL;
    /* Until the first next there is no entry, and key and value give NULL. */
    iterator->started = 0;
    return iterator;
}

void releaseTableWithBorrowedKeys(pANTLR3_HASH_TABLE table)
{
    if (table == NULL)
        return;
    for (ANTLR3_UINT32 bucket = 0; bucket < table->modulo; ++bucket) {
        for (pANTLR3_HASH_ENTRY entry = table->buckets[bucket].entries; entry != NULL; entry = entry->nextEntry) {
            /* Numeric keys hold no pointer and stay as they are. */
            if (entry->keybase.type == ANTLR3_HASH_TYPE_STR)
                entry->keybase.key.sKey = NULL;
        }
    }
    table->free(table);
}
