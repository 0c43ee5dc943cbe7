#include "veltparsermemo.h"

#include <stdint.h>
#include <stdlib.h>

/* Small: most parses are of a few lines, typed into an editor, and the table doubles as it fills. */
enum { MEMO_FIRST_CAPACITY = 64 };

/* A rule index fits the low byte of a key; 0 marks a free slot. */
typedef struct ParserMemo {
    uint64_t *keys;
    ANTLR3_MARKER *stops;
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
    while (memo->keys[slot] != 0 && memo->keys[slot] != key)
        slot = (slot + 1) & (memo->capacity - 1);
    return slot;
}

static int allocate(ParserMemo *memo, size_t capacity)
{
    memo->keys = calloc(capacity, sizeof *memo->keys);
    memo->stops = malloc(capacity * sizeof *memo->stops);
    memo->capacity = capacity;
    if (memo->keys != NULL && memo->stops != NULL)
        return 0;
    free(memo->keys);
    free(memo->stops);
    memo->keys = NULL;
    memo->stops = NULL;
    return -1;
}

static int isLive(const ParserMemo *memo, uint64_t key)
{
    return key != 0 && (ANTLR3_MARKER)((key - 1) >> 8) >= memo->floor;
}

/* Makes room: the outcomes that can still be asked for go into a new table, twice as large
 * when they fill an eighth of the old one. The table is kept at most a quarter full: most
 * look-ups find nothing, and they end at the first free slot. */
static int makeRoom(ParserMemo *memo)
{
    size_t live = 0;
    for (size_t i = 0; i < memo->capacity; ++i)
        live += isLive(memo, memo->keys[i]);
    ParserMemo next = { NULL, NULL, 0, live, memo->floor };
    if (allocate(&next, live * 8 > memo->capacity ? memo->capacity * 2 : memo->capacity) != 0)
        return -1;
    for (size_t i = 0; i < memo->capacity; ++i) {
        if (!isLive(memo, memo->keys[i]))
            continue;
        size_t slot = find(&next, memo->keys[i]);
        next.keys[slot] = memo->keys[i];
        next.stops[slot] = memo->stops[i];
    }
    free(memo->keys);
    free(memo->stops);
    *memo = next;
    return 0;
}

static pANTLR3_INT_STREAM inputOf(pANTLR3_BASE_RECOGNIZER recognizer)
{
    if (recognizer->type == ANTLR3_TYPE_TREE_PARSER)
        return ((pANTLR3_TREE_PARSER)recognizer->super)->ctnstream->tnstream->istream;
    return ((pANTLR3_PARSER)recognizer->super)->tstream->istream;
}

/* Room for one more outcome, or none when memory runs out. */
static int reserve(ParserMemo *memo)
{
    return (memo->used + 1) * 4 > memo->capacity ? makeRoom(memo) : 0;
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
    if (memo->keys[slot] == 0) {
        if (reserve(memo) != 0)
            return ANTLR3_FALSE;
        slot = find(memo, key);
        memo->keys[slot] = key;
        memo->stops[slot] = (ANTLR3_MARKER)MEMO_RULE_FAILED;
        ++memo->used;
        return ANTLR3_FALSE;
    }
    if (memo->stops[slot] == (ANTLR3_MARKER)MEMO_RULE_FAILED)
        recognizer->state->failed = ANTLR3_TRUE;
    else
        input->seek(input, memo->stops[slot] + 1);
    return ANTLR3_TRUE;
}

/* The outcome replaces the failure noted at the rule's start. A memo that cannot grow only
 * forgets: the rule is parsed again next time. */
static void memoize(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_MARKER ruleIndex, ANTLR3_MARKER ruleParseStart)
{
    ParserMemo *memo = recognizer->state->userp;
    pANTLR3_INT_STREAM input = inputOf(recognizer);
    uint64_t key = keyOf(ruleIndex, ruleParseStart);
    size_t slot = find(memo, key);
    if (memo->keys[slot] == 0) {
        if (reserve(memo) != 0)
            return;
        slot = find(memo, key);
        memo->keys[slot] = key;
        ++memo->used;
    }
    memo->stops[slot] =
        recognizer->state->failed == ANTLR3_TRUE ? (ANTLR3_MARKER)MEMO_RULE_FAILED : input->index(input) - 1;
}

int veltInstallParserMemo(pANTLR3_BASE_RECOGNIZER recognizer)
{
    ParserMemo *memo = calloc(1, sizeof *memo);
    if (memo == NULL || allocate(memo, MEMO_FIRST_CAPACITY) != 0) {
        free(memo);
        return -1;
    }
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
    free(memo->keys);
    free(memo->stops);
    free(memo);
    recognizer->state->userp = NULL;
}
