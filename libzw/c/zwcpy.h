/* Copies between NUL-ended strings and blank-padded fixed-width fields, and a text
 * builder that appends into caller memory. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A text being built in caller memory: start of the output, next free byte and the end of
 * the memory (one past the last usable byte). Appends are cut at the end; nothing is
 * allocated and nothing is NUL-ended by the builder itself. */
typedef struct ZwBuilder {
    char *start;
    char *cursor;
    char *end;
} ZwBuilder;

/* Points the builder at size bytes of memory, cursor at the start. */
void zwBuilderInit(ZwBuilder *builder, char *memory, int64_t size);

/* Copies into the fixed field dst of dlen bytes. slen >= dlen copies dlen bytes; a shorter
 * positive slen copies slen bytes and blank-pads; slen 0 means src is NUL-ended: it is copied
 * up to its NUL (at most dlen bytes) and the rest is blank-filled. A negative slen copies
 * nothing and blank-fills. The field is never NUL-ended. Returns dst. */
char *cpy(char *dst, int64_t dlen, const char *src, int64_t slen);

/* Copies the field src of slen bytes (0: NUL-ended) into the NUL-ended string dst of dsize
 * bytes, dropping trailing blanks and control characters. Returns the string's length. */
int64_t cpy0(char *dst, int64_t dsize, const char *src, int64_t slen);

/* Appends src to the builder: length > 0 copies that many bytes, 0 up to the NUL, -1 up to
 * the first blank (or NUL), -2 up to the first blank or NUL, -3 the NUL-ended text without
 * its trailing blanks; other lengths copy nothing. Returns the number of bytes appended. */
int64_t cpyAppend(int64_t length, ZwBuilder *builder, const char *src);

#ifdef __cplusplus
}
#endif
