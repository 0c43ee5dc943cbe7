/* Integers written as digits into fixed-width fields: signs, grouping, decimals, padding,
 * and base-60 times (h:mm or m:ss). German separators: thousands '.', decimal ','. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flag word of ltoax and zwTimeDigits; the low byte holds the number of decimals. */
enum {
    ZW_DECIMALS_MASK = 0xFF,
    ZW_NUL_END = 0x100,      /* NUL after the field (with ZW_LEFT: after the text) */
    ZW_BLANK_FILL = 0x200,   /* blanks on the unused left part */
    ZW_ZERO_FILL = 0x400,    /* zeros on the unused left part */
    ZW_LEFT = 0x800,         /* left-aligned, blank-padded on the right */
    ZW_LEADING_SIGN = 0x1000,
    ZW_NO_SIGN = 0x2000,
    ZW_PLUS = 0x4000,
    ZW_GROUP = 0x8000,       /* ltoax: thousands separators; zwTimeDigits: ':' */
    ZW_DECIMALS = 0x10000    /* ltoax: write the low byte's decimals */
};

/* Writes value right-aligned into the n characters at buffer (flags above; with ZW_NUL_END
 * and without ZW_LEFT buffer[n] becomes NUL, so the buffer must then hold n + 1 bytes).
 * Digits that do not fit are dropped from the left. Returns buffer. */
char *ltoax(int64_t value, char *buffer, int n, int flags);

/* Writes the absolute value as n digits, zero-filled on the left. Returns buffer. */
char *zwDigits(int64_t value, char *buffer, int n);

/* Writes value in base 60: the last two places get value mod 60, the places before them
 * value / 60 (at least one digit). Returns buffer. */
char *zwTimeDigits(int64_t value, char *buffer, int n, int flags);

#ifdef __cplusplus
}
#endif
