#define _DEFAULT_SOURCE /* MAP_ANONYMOUS, MAP_NORESERVE, madvise */
#include "velttokenstream.h"

#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>

/* Under AddressSanitizer every made token is an allocation of its own, freed when given back,
 * so that a token used after its rule ended is caught; otherwise given-back tokens are made
 * again from a free list (the parser makes one for most tokens it matches or looks back at,
 * several per token of the source). */
#if defined(__SANITIZE_ADDRESS__)
#define VELT_TOKENS_FREED_AT_ONCE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELT_TOKENS_FREED_AT_ONCE 1
#endif
#endif
#ifndef VELT_TOKENS_FREED_AT_ONCE
#define VELT_TOKENS_FREED_AT_ONCE 0
#endif

/* The buffer as records of 32 bytes instead of the runtime's tokens (264 bytes, most of them
 * function pointers): the lexer hands out one token again and again and the stream copies it.
 * The parser still reads runtime tokens: one is made from its record when asked for, kept in
 * the record while someone may hold it, and given back when the rule that read it has ended
 * (veltTokenStreamRelease). Per index also how many tokens on the parser's channel come
 * before it, so that the k-th token ahead or behind is one look-up instead of a walk over k
 * tokens (decisions look far ahead: a field reference is scanned to its end). */
typedef struct VeltTokenRecord {
    ANTLR3_MARKER start;
    pANTLR3_COMMON_TOKEN made; /* the runtime token made from it, null while none is */
    ANTLR3_INT32 extent; /* stop - start */
    ANTLR3_UINT32 line;
    ANTLR3_INT32 charPosition;
    uint16_t type;
    uint16_t channel;
} VeltTokenRecord;

typedef struct VeltTokenStream {
    ANTLR3_COMMON_TOKEN_STREAM common; /* first: the runtime frees the stream by this address */
    ANTLR3_INT32 count;
    ANTLR3_INT32 room;
    VeltTokenRecord *records;
    /* the mapping that holds the records of a large source; none while they are allocated */
    void *mapping;
    size_t mappingSize;
    /* per index whether an exception holds the token made of it (null until one does) */
    uint8_t *pinned;
    pANTLR3_INPUT_STREAM input;
    /* per index 0 to count: how many tokens on the channel come before it; null while every
     * token is on the channel, which is then its own rank */
    ANTLR3_INT32 *rank;
    /* the indexes of the tokens on the channel; null with rank */
    ANTLR3_INT32 *onChannel;
    ANTLR3_INT32 onChannelCount;
    ANTLR3_BOOLEAN read; /* the source has been read */
    ANTLR3_BOOLEAN failed; /* memory ran out: the stream ends where that happened */
    pANTLR3_RECOGNIZER_SHARED_STATE recognizer; /* whose exceptions hold tokens */
    ANTLR3_BOOLEAN keepAll; /* memory for the pins ran out: no token is given back any more */
    void (*runtimeFree)(pANTLR3_COMMON_TOKEN_STREAM stream);
    const atomic_int *stopRequest;
    /* a token as the runtime makes a new one, copied into each made token */
    ANTLR3_COMMON_TOKEN fresh;
    /* given-back tokens, linked through custom */
    pANTLR3_COMMON_TOKEN spare;
} VeltTokenStream;

static VeltTokenStream *ownOf(pANTLR3_TOKEN_STREAM tokens)
{
    return (VeltTokenStream *)tokens->super;
}

static void dropSpareTokens(VeltTokenStream *own)
{
    while (own->spare != NULL) {
        pANTLR3_COMMON_TOKEN next = own->spare->custom;
        free(own->spare);
        own->spare = next;
    }
}

static void dropRecords(VeltTokenStream *own)
{
    for (ANTLR3_INT32 i = 0; i < own->count; ++i)
        free(own->records[i].made);
    dropSpareTokens(own);
    if (own->mapping != NULL)
        munmap(own->mapping, own->mappingSize);
    else
        free(own->records);
    own->mapping = NULL;
    free(own->pinned);
    free(own->rank);
    free(own->onChannel);
    own->records = NULL;
    own->pinned = NULL;
    own->rank = NULL;
    own->onChannel = NULL;
    own->count = 0;
}

/* Room for the records of a large source at once, as no source has more tokens than bytes:
 * written once, front to back, in pages of 2 MiB that fault a few times instead of once per
 * 4 KiB, where the system gives them. Unused room costs address space only. Sanitizer builds
 * allocate, so that the sanitizer sees the array's bounds. */
static void mapRecords(VeltTokenStream *own, pANTLR3_INPUT_STREAM input)
{
    const size_t huge = (size_t)2 << 20;
    if (VELT_TOKENS_FREED_AT_ONCE || input == NULL || input->sizeBuf >= (ANTLR3_UINT32)(INT32_MAX / 2))
        return;
    size_t room = (size_t)input->sizeBuf + 1;
    size_t bytes = (room * sizeof(VeltTokenRecord) + huge - 1) & ~(huge - 1);
    if (bytes < 2 * huge)
        return;
    void *mapping = mmap(NULL, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    void *aligned = (void *)(((uintptr_t)mapping + huge - 1) & ~(uintptr_t)(huge - 1));
#ifdef MADV_HUGEPAGE
    madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
    own->mapping = mapping;
    own->mappingSize = bytes + huge;
    own->records = aligned;
    own->room = (ANTLR3_INT32)room;
}

static ANTLR3_BOOLEAN addRecord(VeltTokenStream *own, pANTLR3_COMMON_TOKEN token)
{
    if (own->room == 0)
        mapRecords(own, token->input);
    if (own->count == own->room) {
        if (own->mapping != NULL)
            return ANTLR3_FALSE;
        if (own->room > (ANTLR3_INT32)(INT32_MAX / 2 - 1))
            return ANTLR3_FALSE;
        ANTLR3_INT32 room = own->room == 0 ? 1024 : own->room * 2;
        VeltTokenRecord *records = realloc(own->records, (size_t)room * sizeof *records);
        if (records == NULL)
            return ANTLR3_FALSE;
        own->records = records;
        own->room = room;
    }
    /* The lexer's types and channels are small numbers and a token lies within an input of at
     * most 4 GiB; one that did not fit would end the stream as if memory had run out. */
    ANTLR3_MARKER extent = token->stop - token->start;
    if (token->type > UINT16_MAX || token->channel > UINT16_MAX || extent < INT32_MIN || extent > INT32_MAX)
        return ANTLR3_FALSE;
    own->records[own->count++] = (VeltTokenRecord){ token->start, NULL, (ANTLR3_INT32)extent, token->line,
                                                    token->charPosition, (uint16_t)token->type,
                                                    (uint16_t)token->channel };
    if (own->input == NULL)
        own->input = token->input;
    return ANTLR3_TRUE;
}

/* Reads the whole source into records; on running out of memory the stream ends there. */
static void readSource(VeltTokenStream *own)
{
    own->read = ANTLR3_TRUE;
    pANTLR3_TOKEN_SOURCE source = own->common.tstream->tokenSource;
    for (;;) {
        pANTLR3_COMMON_TOKEN token = source->nextToken(source);
        if (token == NULL || token->type == ANTLR3_TOKEN_EOF)
            break;
        /* the lexer sets no text of its own: every token's text is its stretch of the input */
        if (token->textState != ANTLR3_TEXT_NONE || !addRecord(own, token)) {
            own->failed = ANTLR3_TRUE;
            break;
        }
    }
    own->fresh.input = own->input;
    own->fresh.strFactory = own->input != NULL ? own->input->strFactory : NULL;
    ANTLR3_INT32 count = own->count;
    ANTLR3_INT32 on = 0;
    for (ANTLR3_INT32 i = 0; i < count; ++i)
        on += own->records[i].channel == own->common.channel;
    own->onChannelCount = on;
    if (on != count) {
        own->rank = malloc(((size_t)count + 1) * sizeof *own->rank);
        own->onChannel = malloc(((size_t)on + 1) * sizeof *own->onChannel);
        if (own->rank == NULL || own->onChannel == NULL) {
            own->failed = ANTLR3_TRUE;
            dropRecords(own);
            own->onChannelCount = 0;
            count = 0;
        } else {
            on = 0;
            for (ANTLR3_INT32 i = 0; i < count; ++i) {
                own->rank[i] = on;
                if (own->records[i].channel == own->common.channel)
                    own->onChannel[on++] = i;
            }
            own->rank[count] = on;
        }
    }
    own->common.tstream->istream->cachedSize = (ANTLR3_UINT32)count;
    /* the first token on the channel */
    own->common.p = own->rank == NULL || count == 0 ? 0 : own->onChannelCount > 0 ? own->onChannel[0] : count;
}

/* Reads the source at the first look, as the runtime's lookahead does. */
static void ready(VeltTokenStream *own)
{
    if (!own->read)
        readSource(own);
}

static ANTLR3_INT32 position(const VeltTokenStream *own)
{
    ANTLR3_INT32 p = (ANTLR3_INT32)own->common.p;
    return p < 0 ? 0 : p > own->count ? own->count : p;
}

static ANTLR3_INT32 rankOf(const VeltTokenStream *own, ANTLR3_INT32 i)
{
    return own->rank != NULL ? own->rank[i] : i;
}

static ANTLR3_INT32 onChannelIndex(const VeltTokenStream *own, ANTLR3_INT64 ordinal)
{
    return own->onChannel != NULL ? own->onChannel[ordinal] : (ANTLR3_INT32)ordinal;
}

static ANTLR3_BOOLEAN isOnChannel(const VeltTokenStream *own, ANTLR3_INT32 i)
{
    return i < own->count && rankOf(own, i + 1) > rankOf(own, i);
}

/* The index of the k-th token ahead (k > 0): the current one, then those on the channel;
 * count past the end. */
static ANTLR3_INT32 aheadIndex(const VeltTokenStream *own, ANTLR3_INT32 k)
{
    ANTLR3_INT32 p = position(own);
    if (p >= own->count)
        return own->count;
    if (k == 1)
        return p;
    /* the ordinal of the (k-1)-th token on the channel after p */
    ANTLR3_INT64 ordinal = (ANTLR3_INT64)rankOf(own, p) + (isOnChannel(own, p) ? 1 : 0) + k - 2;
    return ordinal < own->onChannelCount ? onChannelIndex(own, ordinal) : own->count;
}

/* The index of the k-th token on the channel behind (k > 0), or -1 before the start. */
static ANTLR3_INT32 behindIndex(const VeltTokenStream *own, ANTLR3_INT32 k)
{
    ANTLR3_INT64 ordinal = (ANTLR3_INT64)rankOf(own, position(own)) - k;
    return ordinal >= 0 ? onChannelIndex(own, ordinal) : -1;
}

/* The index of the k-th token ahead (k > 0) or behind (k < 0) of a stream that has read its
 * source: -1 before the start, count past the end. */
static ANTLR3_INT32 lookIndex(const VeltTokenStream *own, ANTLR3_INT32 k)
{
    return k > 0 ? aheadIndex(own, k) : behindIndex(own, -k);
}

/* The same where it is quick, as most looks are: the current token, or any while every token
 * is on the channel; else -1. */
static inline ANTLR3_INT32 quickLookIndex(const VeltTokenStream *own, ANTLR3_INT32 k)
{
    ANTLR3_MARKER p = own->common.p;
    if (!own->read || p < 0 || p >= own->count)
        return -1;
    if (k == 1)
        return (ANTLR3_INT32)p;
    if (own->rank != NULL || k == 0)
        return -1;
    ANTLR3_MARKER i = p + (k > 0 ? k - 1 : k);
    return i >= 0 && i < own->count ? (ANTLR3_INT32)i : -1;
}

/* The end of input token, placed where the stream stands, as the runtime hands it out. */
static pANTLR3_COMMON_TOKEN endOfInput(pANTLR3_TOKEN_STREAM tokens)
{
    pANTLR3_COMMON_TOKEN end = &tokens->tokenSource->eofToken;
    end->setStartIndex(end, tokens->istream->index(tokens->istream));
    end->setStopIndex(end, tokens->istream->index(tokens->istream));
    return end;
}

/* A token as new from the runtime: a given-back one when there is one. */
static pANTLR3_COMMON_TOKEN newToken(VeltTokenStream *own)
{
    pANTLR3_COMMON_TOKEN token = own->spare;
    if (token != NULL)
        own->spare = token->custom;
    else
        token = malloc(sizeof *token);
    if (token != NULL)
        *token = own->fresh;
    return token;
}

static void giveBackToken(VeltTokenStream *own, pANTLR3_COMMON_TOKEN token)
{
    if (VELT_TOKENS_FREED_AT_ONCE) {
        free(token);
        return;
    }
    token->custom = own->spare;
    own->spare = token;
}

/* The runtime token of index, made from its record when none is held; the end of input when
 * memory runs out, after which the stream ends there. */
static pANTLR3_COMMON_TOKEN tokenAt(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 i)
{
    VeltTokenStream *own = ownOf(tokens);
    VeltTokenRecord *record = &own->records[i];
    if (record->made != NULL)
        return record->made;
    pANTLR3_COMMON_TOKEN token = newToken(own);
    if (token == NULL) {
        own->failed = ANTLR3_TRUE;
        own->common.p = own->count;
        return endOfInput(tokens);
    }
    token->type = record->type;
    token->channel = record->channel;
    token->line = record->line;
    token->charPosition = record->charPosition;
    token->start = record->start;
    token->stop = record->start + record->extent;
    token->index = i;
    record->made = token;
    return token;
}

/* The rare cases stay out of line, so the common one saves no registers. */
__attribute__((noinline)) static pANTLR3_COMMON_TOKEN lookTokenSlowly(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k)
{
    VeltTokenStream *own = ownOf(tokens);
    ready(own);
    if (k == 0)
        return NULL;
    ANTLR3_INT32 i = lookIndex(own, k);
    if (i < 0)
        return NULL;
    return i < own->count ? tokenAt(tokens, i) : endOfInput(tokens);
}

/* A token already made ahead or behind, asked for most, is answered without a further call. */
static pANTLR3_COMMON_TOKEN lookToken(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k)
{
    const VeltTokenStream *own = ownOf(tokens);
    ANTLR3_INT32 i = quickLookIndex(own, k);
    if (i >= 0 && own->records[i].made != NULL)
        return own->records[i].made;
    return lookTokenSlowly(tokens, k);
}

__attribute__((noinline)) static ANTLR3_UINT32 lookTypeSlowly(pANTLR3_INT_STREAM stream, ANTLR3_INT32 k)
{
    VeltTokenStream *own = ownOf(stream->super);
    ready(own);
    if (k == 0)
        return ANTLR3_TOKEN_INVALID;
    ANTLR3_INT32 i = lookIndex(own, k);
    if (i < 0)
        return ANTLR3_TOKEN_INVALID;
    return i < own->count ? own->records[i].type : ANTLR3_TOKEN_EOF;
}

/* The same for its type. */
static ANTLR3_UINT32 lookType(pANTLR3_INT_STREAM stream, ANTLR3_INT32 k)
{
    const VeltTokenStream *own = ownOf(stream->super);
    ANTLR3_INT32 i = quickLookIndex(own, k);
    if (i >= 0)
        return own->records[i].type;
    return lookTypeSlowly(stream, k);
}

/* The token of index, on any channel; none past the end. */
static pANTLR3_COMMON_TOKEN tokenOfIndex(pANTLR3_TOKEN_STREAM tokens, ANTLR3_UINT32 i)
{
    VeltTokenStream *own = ownOf(tokens);
    ready(own);
    return i < (ANTLR3_UINT32)own->count ? tokenAt(tokens, (ANTLR3_INT32)i) : NULL;
}

static ANTLR3_UINT32 streamSize(pANTLR3_INT_STREAM stream)
{
    VeltTokenStream *own = ownOf(stream->super);
    ready(own);
    return (ANTLR3_UINT32)own->count;
}

static void consumeToken(pANTLR3_INT_STREAM stream)
{
    VeltTokenStream *own = ownOf(stream->super);
    ready(own);
    if (own->common.p < 0 || own->common.p >= own->count)
        return;
    if (own->stopRequest != NULL && atomic_load_explicit(own->stopRequest, memory_order_relaxed) != 0)
        own->common.p = own->count;
    else
        own->common.p = aheadIndex(own, 2);
}

void veltTokenStreamSetStopRequest(pANTLR3_COMMON_TOKEN_STREAM stream, const void *request)
{
    ((VeltTokenStream *)stream)->stopRequest = (const atomic_int *)request;
}

void veltTokenStreamHoldExceptionsOf(pANTLR3_COMMON_TOKEN_STREAM stream, pANTLR3_RECOGNIZER_SHARED_STATE state)
{
    ((VeltTokenStream *)stream)->recognizer = state;
}

/* The index of a token made here, or -1 for another (the end of input, one made up). */
static ANTLR3_INT32 madeIndex(const VeltTokenStream *own, pANTLR3_COMMON_TOKEN token)
{
    if (token == NULL || token->index < 0 || token->index >= own->count)
        return -1;
    return own->records[token->index].made == token ? (ANTLR3_INT32)token->index : -1;
}

ANTLR3_INT32 veltTokenStreamIndexOf(pANTLR3_COMMON_TOKEN_STREAM stream, pANTLR3_COMMON_TOKEN token)
{
    return madeIndex((const VeltTokenStream *)stream, token);
}

pANTLR3_COMMON_TOKEN veltTokenStreamToken(pANTLR3_COMMON_TOKEN_STREAM stream, ANTLR3_INT32 index)
{
    return index >= 0 ? tokenOfIndex(stream->tstream, (ANTLR3_UINT32)index) : NULL;
}

ANTLR3_BOOLEAN veltTokenStreamFacts(pANTLR3_COMMON_TOKEN_STREAM stream, ANTLR3_INT32 index, VeltTokenFacts *facts)
{
    const VeltTokenStream *own = (const VeltTokenStream *)stream;
    if (index < 0 || index >= own->count)
        return ANTLR3_FALSE;
    const VeltTokenRecord *record = &own->records[index];
    *facts = (VeltTokenFacts){ record->type, record->line, record->charPosition };
    return ANTLR3_TRUE;
}

pANTLR3_STRING veltTokenStreamText(pANTLR3_COMMON_TOKEN_STREAM stream, ANTLR3_INT32 index)
{
    const VeltTokenStream *own = (const VeltTokenStream *)stream;
    if (index < 0 || index >= own->count)
        return NULL;
    const VeltTokenRecord *record = &own->records[index];
    if (record->made != NULL)
        return record->made->getText(record->made);
    /* a token on the stack: its text is a new string of the input's factory, not its own */
    ANTLR3_COMMON_TOKEN token = own->fresh;
    token.type = record->type;
    token.start = record->start;
    token.stop = record->start + record->extent;
    token.index = index;
    return token.getText(&token);
}

pANTLR3_STRING_FACTORY veltTokenStreamStrings(pANTLR3_COMMON_TOKEN_STREAM stream)
{
    return ((const VeltTokenStream *)stream)->fresh.strFactory;
}

/* Exceptions stay in the recognizer after they are reported, with their tokens: those are
 * never given back. Only the newest exception is read again (the error helpers retype or drop
 * it; a new one is chained before it), so the reported ones below it are freed once their
 * tokens are pinned: each exception is walked once however many errors a source has. */
static void pinExceptionTokens(VeltTokenStream *own)
{
    if (own->recognizer == NULL || own->recognizer->exception == NULL)
        return;
    pANTLR3_EXCEPTION newest = own->recognizer->exception;
    for (pANTLR3_EXCEPTION ex = newest; ex != NULL; ex = ex->nextException) {
        ANTLR3_INT32 i = madeIndex(own, ex->token);
        if (i < 0)
            continue;
        if (own->pinned == NULL) {
            own->pinned = calloc((size_t)own->count, 1);
            if (own->pinned == NULL) {
                own->recognizer = NULL;
                own->keepAll = ANTLR3_TRUE;
                return;
            }
        }
        own->pinned[i] = 1;
    }
    pANTLR3_EXCEPTION reported = newest->nextException;
    if (reported != NULL) {
        newest->nextException = NULL;
        reported->freeEx(reported);
    }
}

void veltTokenStreamRelease(pANTLR3_COMMON_TOKEN_STREAM stream, pANTLR3_COMMON_TOKEN start,
                            pANTLR3_COMMON_TOKEN stop)
{
    VeltTokenStream *own = (VeltTokenStream *)stream;
    ANTLR3_INT32 from = madeIndex(own, start);
    ANTLR3_INT32 to = madeIndex(own, stop);
    if (from < 0 || to <= from)
        return;
    pinExceptionTokens(own);
    if (own->keepAll)
        return;
    for (ANTLR3_INT32 i = from + 1; i <= to; ++i) {
        VeltTokenRecord *record = &own->records[i];
        if (record->made == NULL || (own->pinned != NULL && own->pinned[i]))
            continue;
        giveBackToken(own, record->made);
        record->made = NULL;
    }
}

void veltTokenStreamHeld(pANTLR3_COMMON_TOKEN_STREAM stream, size_t *records, size_t *recordBytes, size_t *tokens)
{
    const VeltTokenStream *own = (const VeltTokenStream *)stream;
    *records = (size_t)own->count;
    *recordBytes = sizeof(VeltTokenRecord);
    *tokens = 0;
    for (ANTLR3_INT32 i = 0; i < own->count; ++i)
        *tokens += own->records[i].made != NULL;
}

ANTLR3_BOOLEAN veltTokenStreamFailed(pANTLR3_COMMON_TOKEN_STREAM stream)
{
    return ((VeltTokenStream *)stream)->failed;
}

static void freeStream(pANTLR3_COMMON_TOKEN_STREAM stream)
{
    VeltTokenStream *own = (VeltTokenStream *)stream;
    dropRecords(own);
    own->runtimeFree(stream);
}

pANTLR3_COMMON_TOKEN_STREAM veltTokenStreamNew(ANTLR3_UINT32 hint, pANTLR3_TOKEN_SOURCE source)
{
    VeltTokenStream *own = calloc(1, sizeof *own);
    if (own == NULL)
        return NULL;
    pANTLR3_COMMON_TOKEN fresh = antlr3CommonTokenNew(ANTLR3_TOKEN_INVALID);
    if (fresh == NULL) {
        free(own);
        return NULL;
    }
    own->fresh = *fresh;
    free(fresh);
    pANTLR3_COMMON_TOKEN_STREAM made = antlr3CommonTokenStreamSourceNew(hint, source);
    if (made == NULL) {
        free(own);
        return NULL;
    }
    /* The runtime made the stream with malloc and knows it only through tstream->super. */
    own->common = *made;
    free(made);
    pANTLR3_COMMON_TOKEN_STREAM stream = &own->common;
    pANTLR3_TOKEN_STREAM tokens = stream->tstream;
    tokens->super = stream;
    own->runtimeFree = stream->free;
    tokens->_LT = lookToken;
    tokens->get = tokenOfIndex;
    tokens->istream->_LA = lookType;
    tokens->istream->consume = consumeToken;
    tokens->istream->size = streamSize;
    stream->free = freeStream;
    return stream;
}
