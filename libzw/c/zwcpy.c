/*
 * Copies text between NUL-ended strings and blank-padded fields, and appends pieces to caller
 * memory through a builder. cpy0 relies on cpy for the bounded copy and then trims the result. A
 * builder must pass through zwBuilderInit before cpyAppend, which moves its cursor and cuts at its
 * end.
 */
#include "zwcpy.h"

#include <string.h>

static const char zwcpyIdent[] __attribute__((used)) = "@(#) V1.0 2026-12-14 zwcpy.c";

/* Length of a NUL-ended text, looking at no more than limit bytes. */
static int64_t boundedLength(const char *text, int64_t limit)
{
    const char *nul = memchr(text, '\0', (size_t)limit);
    return nul ? nul - text : limit;
}

void zwBuilderInit(ZwBuilder *builder, char *memory, int64_t size)
{
    builder->start = memory;
    builder->cursor = memory;
    builder->end = memory + (size > 0 ? size : 0);
}

char *cpy(char *dst, int64_t dlen, const char *src, int64_t slen)
{
    if (dlen <= 0)
        return dst;
    int64_t n;
    if (slen == 0)
        n = boundedLength(src, dlen);
    else if (slen < 0)
        n = 0;
    else
        n = slen < dlen ? slen : dlen;
    if (n > 0)
        memmove(dst, src, (size_t)n);
    memset(dst + n, ' ', (size_t)(dlen - n));
    return dst;
}

int64_t cpy0(char *dst, int64_t dsize, const char *src, int64_t slen)
{
    if (dsize <= 0)
        return 0;
    if (slen < 0)
        slen = 0;
    int64_t size = dsize;
    /* One byte is kept for the NUL: a 4-byte field "AB  " going into 10 bytes gives size 5, so
       only 4 bytes are copied and then trimmed to length 2. */
    if (slen > 0 && slen + 1 < size)
        size = slen + 1;
    cpy(dst, size - 1, src, slen);
    int64_t n = size - 1;
    /* The cast keeps bytes from 0x80 up from comparing as negative and being trimmed. */
    while (n > 0 && (unsigned char)dst[n - 1] <= ' ')
        --n;
    dst[n] = '\0';
    /* A NUL inside the field ends the string early, so the length is measured again. */
    return (int64_t)strlen(dst);
}

int64_t cpyAppend(int64_t length, ZwBuilder *builder, const char *src)
{
    int64_t n = 0;
    if (length > 0) {
        n = length;
    } else if (length == 0) {
        n = (int64_t)strlen(src);
    } else if (length == -1 || length == -2) {
        /* -1 once required a blank in the text; stopping at the NUL as well keeps a text
         * without one from running past its end. */
        while (src[n] != ' ' && src[n] != '\0')
            ++n;
    } else if (length == -3) {
        n = (int64_t)strlen(src);
        while (n > 0 && src[n - 1] == ' ')
            --n;
    }
    int64_t room = builder->end - builder->cursor;
    if (n > room)
        n = room;
    if (n > 0) {
        memmove(builder->cursor, src, (size_t)n);
        builder->cursor += n;
    }
    return n;
}
