#include "velttokenstream.h"

#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>

/* The buffer as records of a few dozen bytes instead of the runtime's tokens (264 bytes, most of
 * them function pointers): the lexer hands out one token again and again and the stream copies
 * it. The parser still reads runtime tokens: one is made from its record when asked for, kept
 * by index while someone may hold it, and given back when the rule that read it has ended
 * (veltTokenStreamRelease). Per index also how many tokens on the parser's channel come
 * before it, so that the k-th token ahead or behind is one look-up instead of a walk over k
 * tokens (decisions look far ahead: a field reference is scanned to its end). */
typedef struct VeltTokenRecord {
    ANTLR3_MARKER start;
    ANTLR3_MARKER stop;
    ANTLR3_UINT32 type;
    ANTLR3_UINT32 channel;
    ANTLR3_UINT32 line;
    ANTLR3_INT32 charPosition;
} VeltTokenRecord;

typedef struct VeltTokenStream {
    ANTLR3_COMMON_TOKEN_STREAM common; /* first: the runtime frees the stream by this address */
    ANTLR3_INT32 count;
    ANTLR3_INT32 room;
    VeltTokenRecord *records;
    /* per index the runtime token made from its record, null while none is */
    pANTLR3_COMMON_TOKEN *made;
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
} VeltTokenStream;

static VeltTokenStream *ownOf(pANTLR3_TOKEN_STREAM tokens)
{
    return (VeltTokenStream *)tokens->super;
}

static void dropRecords(VeltTokenStream *own)
{
    if (own->made != NULL)
        for (ANTLR3_INT32 i = 0; i < own->count; ++i)
            free(own->made[i]);
    free(own->records);
    free(own->made);
    free(own->pinned);
    free(own->rank);
    free(own->onChannel);
    own->records = NULL;
    own->made = NULL;
    own->pinned = NULL;
    own->rank = NULL;
    own->onChannel = NULL;
    own->count = 0;
}

static ANTLR3_BOOLEAN addRecord(VeltTokenStream *own, pANTLR3_COMMON_TOKEN token)
{
    if (own->count == own->room) {
        if (own->room > (ANTLR3_INT32)(INT32_MAX / 2 - 1))
            return ANTLR3_FALSE;
        ANTLR3_INT32 room = own->room == 0 ? 1024 : own->room * 2;
        VeltTokenRecord *records = realloc(own->records, (size_t)room * sizeof *records);
        if (records == NULL)
            return ANTLR3_FALSE;
        own->records = records;
        own->room = room;
    }
    own->records[own->count++] = (VeltTokenRecord){ token->start, token->stop, token->type, token->channel,
                                                    token->line, token->charPosition };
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
    ANTLR3_INT32 count = own->count;
    own->made = calloc((size_t)count + 1, sizeof *own->made);
    if (own->made == NULL) {
        own->failed = ANTLR3_TRUE;
        dropRecords(own);
        count = 0;
    }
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

/* The end of input token, placed where the stream stands, as the runtime hands it out. */
static pANTLR3_COMMON_TOKEN endOfInput(pANTLR3_TOKEN_STREAM tokens)
{
    pANTLR3_COMMON_TOKEN end = &tokens->tokenSource->eofToken;
    end->setStartIndex(end, tokens->istream->index(tokens->istream));
    end->setStopIndex(end, tokens->istream->index(tokens->istream));
    return end;
}

static pANTLR3_COMMON_TOKEN newToken(void)
{
    return antlr3CommonTokenNew(ANTLR3_TOKEN_INVALID);
}

/* The runtime token of index, made from its record when none is held; the end of input when
 * memory runs out, after which the stream ends there. */
static pANTLR3_COMMON_TOKEN tokenAt(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 i)
{
    VeltTokenStream *own = ownOf(tokens);
    pANTLR3_COMMON_TOKEN token = own->made[i];
    if (token != NULL)
        return token;
    token = newToken();
    if (token == NULL) {
        own->failed = ANTLR3_TRUE;
        own->common.p = own->count;
        return endOfInput(tokens);
    }
    const VeltTokenRecord *record = &own->records[i];
    token->type = record->type;
    token->channel = record->channel;
    token->line = record->line;
    token->charPosition = record->charPosition;
    token->start = record->start;
    token->stop = record->stop;
    token->index = i;
    token->input = own->input;
    token->strFactory = own->input != NULL ? own->input->strFactory : NULL;
    own->made[i] = token;
    return token;
}

/* The rare cases stay out of line, so the common one saves no registers. */
__attribute__((noinline)) static pANTLR3_COMMON_TOKEN lookTokenSlowly(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k)
{
    VeltTokenStream *own = ownOf(tokens);
    ready(own);
    if (k == 0)
        return NULL;
    if (k < 0) {
        ANTLR3_INT32 i = behindIndex(own, -k);
        return i < 0 ? NULL : tokenAt(tokens, i);
    }
    ANTLR3_INT32 i = aheadIndex(own, k);
    return i < own->count ? tokenAt(tokens, i) : endOfInput(tokens);
}

/* The token at the position, asked for most, is answered without a further call. */
static pANTLR3_COMMON_TOKEN lookToken(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k)
{
    const VeltTokenStream *own = ownOf(tokens);
    ANTLR3_MARKER p = own->common.p;
    if (k == 1 && own->read && p >= 0 && p < own->count && own->made[p] != NULL)
        return own->made[p];
    return lookTokenSlowly(tokens, k);
}

__attribute__((noinline)) static ANTLR3_UINT32 lookTypeSlowly(pANTLR3_INT_STREAM stream, ANTLR3_INT32 k)
{
    VeltTokenStream *own = ownOf(stream->super);
    ready(own);
    if (k == 0)
        return ANTLR3_TOKEN_INVALID;
    if (k < 0) {
        ANTLR3_INT32 i = behindIndex(own, -k);
        return i < 0 ? ANTLR3_TOKEN_INVALID : own->records[i].type;
    }
    ANTLR3_INT32 i = aheadIndex(own, k);
    return i < own->count ? own->records[i].type : ANTLR3_TOKEN_EOF;
}

/* The same for its type. */
static ANTLR3_UINT32 lookType(pANTLR3_INT_STREAM stream, ANTLR3_INT32 k)
{
    const VeltTokenStream *own = ownOf(stream->super);
    ANTLR3_MARKER p = own->common.p;
    if (k == 1 && own->read && p >= 0 && p < own->count)
        return own->records[p].type;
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
    if (token == NULL || own->made == NULL || token->index < 0 || token->index >= own->count)
        return -1;
    return own->made[token->index] == token ? (ANTLR3_INT32)token->index : -1;
}

ANTLR3_INT32 veltTokenStreamIndexOf(pANTLR3_COMMON_TOKEN_STREAM stream, pANTLR3_COMMON_TOKEN token)
{
    return madeIndex((const VeltTokenStream *)stream, token);
}

pANTLR3_COMMON_TOKEN veltTokenStreamToken(pANTLR3_COMMON_TOKEN_STREAM stream, ANTLR3_INT32 index)
{
    return index >= 0 ? tokenOfIndex(stream->tstream, (ANTLR3_UINT32)index) : NULL;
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
        if (own->made[i] == NULL || (own->pinned != NULL && own->pinned[i]))
            continue;
        free(own->made[i]);
        own->made[i] = NULL;
    }
}

void veltTokenStreamHeld(pANTLR3_COMMON_TOKEN_STREAM stream, size_t *records, size_t *recordBytes, size_t *tokens)
{
    const VeltTokenStream *own = (const VeltTokenStream *)stream;
    *records = (size_t)own->count;
    *recordBytes = sizeof(VeltTokenRecord);
    *tokens = 0;
    if (own->made != NULL)
        for (ANTLR3_INT32 i = 0; i < own->count; ++i)
            *tokens += own->made[i] != NULL;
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
