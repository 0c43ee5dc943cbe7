/*
 * Writes integers into fixed-width character fields from right to left, lowest digit first, with
 * pos as the next free place. When the digits are done, pos + 1 is the number of unused places on
 * the left, which are filled, left alone or closed up by leftAlign. Both signed formatters take
 * the magnitude first and handle the sign separately, either behind the digits or in front of
 * them.
 */
#include "zwltoax.h"

#include <string.h>

static const char zwltoaxIdent[] __attribute__((used)) = "@(#) V1.0 2026-12-14 zwltoax.c";

/* Magnitude without the overflow of -INT64_MIN. */
static uint64_t magnitude(int64_t value)
{
    return value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
}

/* Moves buffer[from..n-1] to the start and ends it with a NUL or blanks up to n. */
static void leftAlign(char *buffer, int from, int n, int flags)
{
    int length = n - from;
    /* The ranges may overlap, so this must be memmove. */
    memmove(buffer, buffer + from, (size_t)length);
    if (flags & ZW_NUL_END)
        buffer[length] = '\0';
    else
        memset(buffer + length, ' ', (size_t)(n - length));
}

char *ltoax(int64_t value, char *buffer, int n, int flags)
{
    if (n < 0)
        return buffer;
    if ((flags & ZW_NUL_END) && !(flags & ZW_LEFT))
        buffer[n] = '\0';
    if (n == 0)
        return buffer;

    const int negative = value < 0;
    uint64_t v = magnitude(value);
    int pos = n - 1; /* next place to write, right to left */
    if (negative) {
        if (!(flags & (ZW_NO_SIGN | ZW_LEADING_SIGN)))
            buffer[pos--] = '-';
    } else if ((flags & ZW_PLUS) && !(flags & (ZW_LEADING_SIGN | ZW_NO_SIGN))) {
        /* In grouped or decimal output a non-negative value gets a blank in the sign place, which
           keeps its digits in line with those of negative values. */
        buffer[pos--] = (flags & (ZW_GROUP | ZW_DECIMALS)) ? ' ' : '+';
    }

    const int decimals = (flags & ZW_DECIMALS) ? (flags & ZW_DECIMALS_MASK) : 0;
    /* With two decimals, -1234567 grouped gives "12.345,67-": sign, two decimals, comma, then the
       groups. A value of 5 gives "0,05", because the loop writes zeros once v has run out. */
    if (decimals > 0) {
        for (int i = 0; i < decimals && pos >= 0; ++i) {
            buffer[pos--] = (char)('0' + v % 10);
            v /= 10;
        }
        if (pos >= 0)
            buffer[pos--] = ',';
        if (v == 0 && pos >= 0)
            buffer[pos--] = '0';
    } else if (v == 0 && pos >= 0) {
        buffer[pos--] = '0';
    }

    int inGroup = 0;
    while (v != 0 && pos >= 0) {
        /* The separator waits until a fourth digit is really due, so 123 never becomes ".123". It
           uses up a place but no digit. */
        if ((flags & ZW_GROUP) && inGroup == 3) {
            buffer[pos--] = '.';
            inGroup = 0;
            continue;
        }
        buffer[pos--] = (char)('0' + v % 10);
        v /= 10;
        ++inGroup;
    }
    /* Digits left over mean the field was too narrow; a leading sign is then left out. */
    const int truncated = v != 0;

    if ((flags & ZW_LEADING_SIGN) && !(flags & ZW_NO_SIGN) && !truncated && pos >= 0) {
        if (negative)
            buffer[pos--] = '-';
        else if (flags & ZW_PLUS)
            buffer[pos--] = '+';
    }

    if (flags & ZW_LEFT)
        leftAlign(buffer, pos + 1, n, flags);
    else if (flags & ZW_BLANK_FILL)
        memset(buffer, ' ', (size_t)(pos + 1));
    else if (flags & ZW_ZERO_FILL)
        memset(buffer, '0', (size_t)(pos + 1));
    return buffer;
}

char *zwDigits(int64_t value, char *buffer, int n)
{
    uint64_t v = magnitude(value);
    /* Digits beyond n are lost on the left: 12345 in three places becomes "345". */
    for (int pos = n - 1; pos >= 0; --pos) {
        buffer[pos] = (char)('0' + v % 10);
        v /= 10;
    }
    return buffer;
}

char *zwTimeDigits(int64_t value, char *buffer, int n, int flags)
{
    if (n < 0)
        return buffer;
    const int negative = value < 0;
    uint64_t v = magnitude(value);
    const char sign = negative ? '-' : (flags & ZW_GROUP) ? ' ' : '+';
    const int signWanted = negative || (flags & ZW_PLUS);
    int pos = n - 1;

    if (!(flags & (ZW_LEADING_SIGN | ZW_NO_SIGN)) && signWanted && pos >= 0)
        buffer[pos--] = sign;
    for (int i = 0; i < 2 && pos >= 0; ++i) {
        /* v stays whole for both passes: 135 leaves 15, written as '5' and then '1'; the division
           below leaves 2, giving "2:15" with ZW_GROUP. */
        buffer[pos--] = (char)('0' + (v % 60) / (i == 0 ? 1 : 10) % 10);
    }
    if ((flags & ZW_GROUP) && pos >= 0)
        buffer[pos--] = ':';
    v /= 60;
    /* Testing at the end writes a zero for values below 60, as in "0:05". */
    do {
        if (pos < 0)
            break;
        buffer[pos--] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);

    if (flags & ZW_ZERO_FILL) {
        memset(buffer, '0', (size_t)(pos + 1));
    } else if (flags & ZW_LEFT) {
        leftAlign(buffer, pos + 1, n, flags);
    } else {
        if (flags & ZW_NUL_END)
            buffer[n] = '\0';
        if ((flags & ZW_LEADING_SIGN) && !(flags & ZW_NO_SIGN) && signWanted && pos >= 0)
            buffer[pos--] = sign;
        if (flags & ZW_BLANK_FILL)
            memset(buffer, ' ', (size_t)(pos + 1));
    }
    return buffer;
}
