#include "velttokenstream.h"

#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>

/* The buffer in compact form: per token its type, and the tokens on the parser's channel in
 * order, so that the k-th token ahead or behind is one look-up instead of a walk over k
 * tokens (decisions look far ahead: a field reference is scanned to its end). */
typedef struct VeltTokenStream {
    ANTLR3_COMMON_TOKEN_STREAM common; /* first: the runtime frees the stream by this address */
    ANTLR3_INT32 count;
    uint8_t *types;
    /* per index 0 to count: how many tokens on the channel come before it; null while every
     * token is on the channel, which is then its own rank */
    ANTLR3_INT32 *rank;
    /* the indexes of the tokens on the channel; null with rank */
    ANTLR3_INT32 *onChannel;
    ANTLR3_INT32 onChannelCount;
    ANTLR3_BOOLEAN unusable; /* a type beyond a byte, or no memory: the runtime's own reading */
    pANTLR3_COMMON_TOKEN (*runtimeLT)(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k);
    ANTLR3_UINT32 (*runtimeLA)(pANTLR3_INT_STREAM stream, ANTLR3_INT32 i);
    void (*runtimeConsume)(pANTLR3_INT_STREAM stream);
    void (*runtimeFree)(pANTLR3_COMMON_TOKEN_STREAM stream);
    const atomic_int *stopRequest;
} VeltTokenStream;

enum { TYPE_LIMIT = 256 };

static VeltTokenStream *ownOf(pANTLR3_TOKEN_STREAM tokens)
{
    return (VeltTokenStream *)tokens->super;
}

static pANTLR3_COMMON_TOKEN tokenAt(const VeltTokenStream *own, ANTLR3_INT32 i)
{
    return (pANTLR3_COMMON_TOKEN)own->common.tokens->elements[i].element;
}

static void dropCompactForm(VeltTokenStream *own)
{
    free(own->types);
    free(own->rank);
    free(own->onChannel);
    own->types = NULL;
    own->rank = NULL;
    own->onChannel = NULL;
}

static void readCompactForm(VeltTokenStream *own)
{
    ANTLR3_INT32 count = (ANTLR3_INT32)own->common.tokens->count;
    own->types = malloc((size_t)count + 1);
    if (own->types == NULL) {
        own->unusable = ANTLR3_TRUE;
        return;
    }
    ANTLR3_INT32 on = 0;
    for (ANTLR3_INT32 i = 0; i < count; ++i) {
        pANTLR3_COMMON_TOKEN token = tokenAt(own, i);
        if (token->type >= TYPE_LIMIT) {
            dropCompactForm(own);
            own->unusable = ANTLR3_TRUE;
            return;
        }
        own->types[i] = (uint8_t)token->type;
        on += token->channel == own->common.channel;
    }
    own->count = count;
    own->onChannelCount = on;
    if (on == count)
        return;
    own->rank = malloc(((size_t)count + 1) * sizeof *own->rank);
    own->onChannel = malloc(((size_t)on + 1) * sizeof *own->onChannel);
    if (own->rank == NULL || own->onChannel == NULL) {
        dropCompactForm(own);
        own->unusable = ANTLR3_TRUE;
        return;
    }
    on = 0;
    for (ANTLR3_INT32 i = 0; i < count; ++i) {
        own->rank[i] = on;
        if (tokenAt(own, i)->channel == own->common.channel)
            own->onChannel[on++] = i;
    }
    own->rank[count] = on;
}

/* Whether the compact form can answer; reads the buffer first, as the runtime's lookahead does. */
static ANTLR3_BOOLEAN ready(VeltTokenStream *own)
{
    if (own->types != NULL)
        return ANTLR3_TRUE;
    if (own->unusable)
        return ANTLR3_FALSE;
    if (own->common.p == -1)
        fillBufferExt(&own->common);
    /* The whole source must have been read. */
    if ((ANTLR3_UINT32)own->common.tokens->count != own->common.tstream->istream->cachedSize) {
        own->unusable = ANTLR3_TRUE;
        return ANTLR3_FALSE;
    }
    readCompactForm(own);
    return own->types != NULL;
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

/* The rare cases stay out of line, so the common one saves no registers. */
__attribute__((noinline)) static pANTLR3_COMMON_TOKEN lookTokenSlowly(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k)
{
    VeltTokenStream *own = ownOf(tokens);
    if (k == 0 || !ready(own))
        return own->runtimeLT(tokens, k);
    if (k < 0) {
        ANTLR3_INT32 i = behindIndex(own, -k);
        return i < 0 ? NULL : tokenAt(own, i);
    }
    ANTLR3_INT32 i = aheadIndex(own, k);
    return i < own->count ? tokenAt(own, i) : endOfInput(tokens);
}

/* The token at the position, asked for most, is answered without a further call. */
static pANTLR3_COMMON_TOKEN lookToken(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k)
{
    const VeltTokenStream *own = ownOf(tokens);
    ANTLR3_MARKER p = own->common.p;
    if (k == 1 && own->types != NULL && p >= 0 && p < own->count)
        return tokenAt(own, (ANTLR3_INT32)p);
    return lookTokenSlowly(tokens, k);
}

__attribute__((noinline)) static ANTLR3_UINT32 lookTypeSlowly(pANTLR3_INT_STREAM stream, ANTLR3_INT32 k)
{
    VeltTokenStream *own = ownOf(stream->super);
    if (k == 0 || !ready(own))
        return own->runtimeLA(stream, k);
    if (k < 0) {
        ANTLR3_INT32 i = behindIndex(own, -k);
        return i < 0 ? ANTLR3_TOKEN_INVALID : own->types[i];
    }
    ANTLR3_INT32 i = aheadIndex(own, k);
    if (i < own->count)
        return own->types[i];
    pANTLR3_COMMON_TOKEN end = endOfInput(stream->super);
    return end->getType(end);
}

/* The same for its type. */
static ANTLR3_UINT32 lookType(pANTLR3_INT_STREAM stream, ANTLR3_INT32 k)
{
    const VeltTokenStream *own = ownOf(stream->super);
    ANTLR3_MARKER p = own->common.p;
    if (k == 1 && own->types != NULL && p >= 0 && p < own->count)
        return own->types[p];
    return lookTypeSlowly(stream, k);
}

static void consumeToken(pANTLR3_INT_STREAM stream)
{
    VeltTokenStream *own = ownOf(stream->super);
    if (own->types == NULL) {
        own->runtimeConsume(stream);
        return;
    }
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

static void freeStream(pANTLR3_COMMON_TOKEN_STREAM stream)
{
    VeltTokenStream *own = (VeltTokenStream *)stream;
    dropCompactForm(own);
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
    own->runtimeLT = tokens->_LT;
    own->runtimeLA = tokens->istream->_LA;
    own->runtimeConsume = tokens->istream->consume;
    own->runtimeFree = stream->free;
    tokens->_LT = lookToken;
    tokens->istream->_LA = lookType;
    tokens->istream->consume = consumeToken;
    stream->free = freeStream;
    return stream;
}
