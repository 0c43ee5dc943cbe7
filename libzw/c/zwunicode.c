#include "zwunicode.h"

#include <string.h>

static const char zwunicodeIdent[] __attribute__((used)) = "@(#) V1.0 2026-12-14 zwunicode.c";

/* Bjoern Hoehrmann's UTF-8 automaton: a class per byte, then the transitions of each state
 * (a multiple of 12) by class. State 0 accepts a character, state 12 rejects. It accepts
 * exactly the well-formed sequences: no overlong forms, no surrogates, nothing above
 * U+10FFFF. */
enum { UTF8_ACCEPT = 0, UTF8_REJECT = 12 };

static const uint8_t s_utf8Class[256] = {
    /* 00-7F */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 80-8F, 90-9F: continuation bytes */
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    /* A0-BF: continuation bytes */
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    /* C0-C1 never start a sequence (overlong), C2-DF start two bytes */
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* E0, E1-EC, ED (surrogates follow), EE-EF; F0, F1-F3, F4, F5-FF */
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

static const uint8_t s_utf8Transition[108] = {
    /* 0: start */ 0, 12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72,
    /* 12: rejected */ 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    /* 24: one continuation left */ 12, 0, 12, 12, 12, 12, 12, 0, 12, 0, 12, 12,
    /* 36: two left */ 12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,
    /* 48: after E0, A0-BF */ 12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12,
    /* 60: after ED, 80-9F */ 12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,
    /* 72: after F0, 90-BF */ 12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,
    /* 84: after F1-F3 */ 12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,
    /* 96: after F4, 80-8F */ 12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
};

/* ISO 8859-15: ASCII, then the code point of the same value except for eight places. */
uint32_t zwunicodeCodePoint(unsigned char byte)
{
    switch (byte) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return byte;
    }
}

unsigned char zwunicodeByte(uint32_t codePoint)
{
    codePoint &= 0xFFFF;
    if (codePoint == 0)
        return 0x9D; /* a NUL inside a text would end the field */
    if (codePoint < 0x80)
        return (unsigned char)codePoint;
    if (codePoint < 0xA0)
        return 0;
    if (codePoint < 0x100)
        return (unsigned char)codePoint; /* Latin-1 ¤ ¦ ¨ ´ ¸ ¼ ½ ¾ are accepted as well */
    switch (codePoint) {
    case 0x0152: return 0xBC;
    case 0x0153: return 0xBD;
    case 0x0160: return 0xA6;
    case 0x0161: return 0xA8;
    case 0x0178: return 0xBE;
    case 0x017D: return 0xB4;
    case 0x017E: return 0xB8;
    case 0x20AC: return 0xA4;
    /* Turkish letters fall back to their Latin base letters. */
    case 0x011E: return 'G';
    case 0x011F: return 'g';
    case 0x0130: return 'I';
    case 0x0131: return 'i';
    case 0x015E: return 'S';
    case 0x015F: return 's';
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    default: return 0;
    }
}

/* Eight source bytes that are all ASCII and none of them NUL (NUL needs its own mapping). */
static int plainAscii8(const unsigned char *p)
{
    uint64_t word;
    memcpy(&word, p, sizeof word);
    const uint64_t high = 0x8080808080808080ULL;
    const uint64_t low = 0x0101010101010101ULL;
    return (word & high) == 0 && ((word - low) & ~word & high) == 0;
}

/* Pads or ends the text of length written in dst and returns written. */
static int64_t finish(char *dst, int64_t written, int64_t dstLength, int mode)
{
    if (mode & ZWUNICODE_BLANK_PAD)
        memset(dst + written, ' ', (size_t)(dstLength - written));
    else if ((mode & ZWUNICODE_NUL_END) && written < dstLength)
        dst[written] = '\0';
    return written;
}

int64_t zwunicodeFromUtf8(const char *src, int64_t srcLength, char *dst, int64_t dstLength,
                          int mode)
{
    if (dstLength <= 0)
        return 0;
    if (srcLength <= 0)
        srcLength = srcLength == 0 ? (int64_t)strlen(src) : 0;
    const unsigned char *in = (const unsigned char *)src;
    unsigned char *out = (unsigned char *)dst;
    int64_t i = 0;
    int64_t o = 0;
    uint32_t state = UTF8_ACCEPT;
    uint32_t codePoint = 0;
    int64_t sequence = 0; /* bytes of the sequence being decoded */

    while (i < srcLength && o < dstLength) {
        if (state == UTF8_ACCEPT && srcLength - i >= 8 && dstLength - o >= 8
            && plainAscii8(in + i)) {
            memcpy(out + o, in + i, 8);
            i += 8;
            o += 8;
            continue;
        }
        const uint32_t byte = in[i++];
        const uint32_t type = s_utf8Class[byte];
        codePoint = state != UTF8_ACCEPT ? (byte & 0x3Fu) | (codePoint << 6) : (0xFFu >> type) & byte;
        state = s_utf8Transition[state + type];
        ++sequence;
        if (state == UTF8_ACCEPT) {
            out[o++] = zwunicodeByte(codePoint);
            sequence = 0;
        } else if (state == UTF8_REJECT) {
            for (; sequence > 0 && o < dstLength; --sequence)
                out[o++] = '?';
            sequence = 0;
            state = UTF8_ACCEPT;
        }
    }
    if (i >= srcLength) {
        for (; sequence > 0 && o < dstLength; --sequence)
            out[o++] = '?';
    }
    return finish(dst, o, dstLength, mode);
}

int64_t zwunicodeToUtf8(const char *src, int64_t srcLength, char *dst, int64_t dstLength,
                        int mode)
{
    if (dstLength <= 0)
        return 0;
    if (srcLength <= 0)
        srcLength = srcLength == 0 ? (int64_t)strlen(src) : 0;
    const unsigned char *in = (const unsigned char *)src;
    unsigned char *out = (unsigned char *)dst;
    int64_t i = 0;
    int64_t o = 0;

    while (i < srcLength) {
        if (srcLength - i >= 8 && dstLength - o >= 8) {
            uint64_t word;
            memcpy(&word, in + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                memcpy(out + o, &word, 8);
                i += 8;
                o += 8;
                continue;
            }
        }
        const uint32_t codePoint = zwunicodeCodePoint(in[i]);
        if (codePoint < 0x80) {
            if (o + 1 > dstLength)
                break;
            out[o++] = (unsigned char)codePoint;
        } else if (codePoint < 0x800) {
            if (o + 2 > dstLength)
                break;
            out[o++] = (unsigned char)(0xC0 | (codePoint >> 6));
            out[o++] = (unsigned char)(0x80 | (codePoint & 0x3F));
        } else {
            if (o + 3 > dstLength)
                break;
            out[o++] = (unsigned char)(0xE0 | (codePoint >> 12));
            out[o++] = (unsigned char)(0x80 | ((codePoint >> 6) & 0x3F));
            out[o++] = (unsigned char)(0x80 | (codePoint & 0x3F));
        }
        ++i;
    }
    if (mode & ZWUNICODE_TRIM) {
        while (o > 0 && out[o - 1] == ' ')
            --o;
    }
    return finish(dst, o, dstLength, mode);
}
