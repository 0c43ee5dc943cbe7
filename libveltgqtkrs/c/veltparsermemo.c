#include "veltparsermemo.h"

#include <stdint.h>
#include <stdlib.h>

/* Small: most parses are of a few lines, typed into an editor, and the table doubles as it fills. */
enum { MEMO_FIRST_CAPACITY = 64 };

/* A rule index fits the low byte of a key; 0 marks a free slot. Key and outcome side by side:
 * a look-up reads one cache line. */
typedef struct MemoEntry {
    uint64_t key;
    ANTLR3_MARKER stop;
} MemoEntry;

typedef struct ParserMemo {
    MemoEntry *entries;
    size_t capacity; /* a power of two */
    size_t used;
    /* no start before this one is asked for again */
    ANTLR3_MARKER floor;
} ParserMemo;

static uint64_t keyOf(ANTLR3_MARKER ruleIndex, ANTLR3_MARKER start)
{
    return (((uint64_t)start << 8) | ((uint64_t)ruleIndex & 0xFF)) + 1;
}

static size_t slotOf(const ParserMemo *memo, uint64_t key)
{
    return (size_t)((key * UINT64_C(0x9E3779B97F4A7C15)) >> 32) & (memo->capacity - 1);
}

/* The slot that holds key, or the free slot where it belongs. */
static size_t find(const ParserMemo *memo, uint64_t key)
{
    size_t slot = slotOf(memo, key);
    while (memo->entries[slot].key != 0 && memo->entries[slot].key != key)
        slot = (slot + 1) & (memo->capacity - 1);
    return slot;
}

static int isLive(const ParserMemo *memo, uint64_t key)
{
    return key != 0 && (ANTLR3_MARKER)((key - 1) >> 8) >= memo->floor;
}

/* Drops the outcomes that can no longer be asked for, in place, in one pass in slot order from
 * a free slot on: the probe path of a key never crosses a free slot, so every survivor placed
 * again there lands at or before its old slot, past only slots already passed. */
static void dropDead(ParserMemo *memo)
{
    const size_t mask = memo->capacity - 1;
    size_t freeSlot = 0;
    while (memo->entries[freeSlot].key != 0)
        ++freeSlot;
    size_t live = 0;
    for (size_t step = 1; step < memo->capacity; ++step) {
        MemoEntry *entry = &memo->entries[(freeSlot + step) & mask];
        if (entry->key == 0)
            continue;
        MemoEntry kept = *entry;
        entry->key = 0;
        if (!isLive(memo, kept.key))
            continue;
        memo->entries[find(memo, kept.key)] = kept;
        ++live;
    }
    memo->used = live;
}

/* Makes room: the outcomes that can still be asked for stay, in a table twice as large when
 * they fill an eighth of this one. Half full at most, so that a look-up that finds nothing,
 * as most do, ends soon at a free slot; the dead are dropped in place, as they are most of the
 * table and dropping them is the most frequent work of the memo. */
static int makeRoom(ParserMemo *memo)
{
    dropDead(memo);
    if (memo->used * 8 <= memo->capacity)
        return 0;
    MemoEntry *entries = calloc(memo->capacity * 2, sizeof *entries);
    if (entries == NULL)
        return memo->used * 2 < memo->capacity ? 0 : -1;
    ParserMemo next = { entries, memo->capacity * 2, memo->used, memo->floor };
    for (size_t i = 0; i < memo->capacity; ++i) {
        if (memo->entries[i].key != 0)
            next.entries[find(&next, memo->entries[i].key)] = memo->entries[i];
    }
    free(memo->entries);
    *memo = next;
    return 0;
}

static pANTLR3_INT_STREAM inputOf(pANTLR3_BASE_RECOGNIZER recognizer)
{
    if (recognizer->type == ANTLR3_TYPE_TREE_PARSER)
        return ((pANTLR3_TREE_PARSER)recognizer->super)->ctnstream->tnstream->istream;
    return ((pANTLR3_PARSER)recognizer->super)->tstream->istream;
}

/* Notes the outcome of key in slot, a free slot where it belongs; with a rebuilt table it
 * looks for its slot again. A memo that cannot grow only forgets. */
static void insert(ParserMemo *memo, size_t slot, uint64_t key, ANTLR3_MARKER stop)
{
    if ((memo->used + 1) * 2 > memo->capacity) {
        if (makeRoom(memo) != 0)
            return;
        slot = find(memo, key);
    }
    memo->entries[slot].key = key;
    memo->entries[slot].stop = stop;
    ++memo->used;
}

/* A rule that fails while it backtracks returns at once, past its memoizing: its failure is
 * noted when it starts and replaced by its stop when it gets there. Without it every failed
 * trial is parsed again by every predicate that meets it, which takes exponential time on
 * nested input that does not parse. No rule reaches its own start again before it ends (that
 * would be left recursion), so the note is never read while the rule runs. */
static ANTLR3_BOOLEAN alreadyParsedRule(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_MARKER ruleIndex)
{
    ParserMemo *memo = recognizer->state->userp;
    pANTLR3_INT_STREAM input = inputOf(recognizer);
    uint64_t key = keyOf(ruleIndex, input->index(input));
    size_t slot = find(memo, key);
    if (memo->entries[slot].key == 0) {
        insert(memo, slot, key, (ANTLR3_MARKER)MEMO_RULE_FAILED);
        return ANTLR3_FALSE;
    }
    if (memo->entries[slot].stop == (ANTLR3_MARKER)MEMO_RULE_FAILED)
        recognizer->state->failed = ANTLR3_TRUE;
    else
        input->seek(input, memo->entries[slot].stop + 1);
    return ANTLR3_TRUE;
}

/* The outcome replaces the failure noted at the rule's start. */
static void memoize(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_MARKER ruleIndex, ANTLR3_MARKER ruleParseStart)
{
    ParserMemo *memo = recognizer->state->userp;
    pANTLR3_INT_STREAM input = inputOf(recognizer);
    uint64_t key = keyOf(ruleIndex, ruleParseStart);
    ANTLR3_MARKER stop =
        recognizer->state->failed == ANTLR3_TRUE ? (ANTLR3_MARKER)MEMO_RULE_FAILED : input->index(input) - 1;
    size_t slot = find(memo, key);
    if (memo->entries[slot].key == 0)
        insert(memo, slot, key, stop);
    else
        memo->entries[slot].stop = stop;
}

int veltInstallParserMemo(pANTLR3_BASE_RECOGNIZER recognizer)
{
    ParserMemo *memo = calloc(1, sizeof *memo);
    MemoEntry *entries = calloc(MEMO_FIRST_CAPACITY, sizeof *entries);
    if (memo == NULL || entries == NULL) {
        free(memo);
        free(entries);
        return -1;
    }
    memo->entries = entries;
    memo->capacity = MEMO_FIRST_CAPACITY;
    recognizer->state->userp = memo;
    recognizer->alreadyParsedRule = alreadyParsedRule;
    recognizer->memoize = memoize;
    return 0;
}

void veltMemoPredicateStarts(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_MARKER start)
{
    ParserMemo *memo = recognizer->state->userp;
    if (memo != NULL && recognizer->state->backtracking == 1)
        memo->floor = start;
}

void veltReleaseParserMemo(pANTLR3_BASE_RECOGNIZER recognizer)
{
    ParserMemo *memo = recognizer->state->userp;
    if (memo == NULL)
        return;
    free(memo->entries);
    free(memo);
    recognizer->state->userp = NULL;
}
