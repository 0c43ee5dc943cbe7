/* Conversion between UTF-8 and the library's single-byte code page, ISO 8859-15 (Latin-9).
 * Invalid UTF-8 becomes '?', characters outside the code page the byte 0, and what does not
 * fit into the destination is cut; no errors are reported. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZWUNICODE_CODEPAGE "ISO8859-15"

enum {
    ZWUNICODE_NUL_END = 0x1,   /* a NUL after the text when room is left */
    ZWUNICODE_BLANK_PAD = 0x2, /* the rest of the destination filled with blanks */
    ZWUNICODE_TRIM = 0x4       /* zwunicodeToUtf8: trailing blanks dropped first */
};

/* UTF-8 (srcLength 0: NUL-ended) into single bytes. Returns the number of text bytes written,
 * padding and NUL not counted. */
int64_t zwunicodeFromUtf8(const char *src, int64_t srcLength, char *dst, int64_t dstLength,
                          int mode);

/* Single bytes (srcLength 0: NUL-ended) into UTF-8; a character whose UTF-8 form does not fit
 * whole ends the text. Returns the number of text bytes written, padding and NUL not counted. */
int64_t zwunicodeToUtf8(const char *src, int64_t srcLength, char *dst, int64_t dstLength,
                        int mode);

/* The code point of a code-page byte, and the byte of a code point (0: not representable;
 * code points above U+FFFF are taken modulo 65536). */
uint32_t zwunicodeCodePoint(unsigned char byte);
unsigned char zwunicodeByte(uint32_t codePoint);

#ifdef __cplusplus
}
#endif
