/* Typed field conversion: the engine, the numeric intermediate and the text, hexadecimal, bit
 * and real paths. The date and time letters live in zwccdate.c. */
#include "zwcc.h"
#include "zwccprivate.h"

#include "zwltoax.h"
#include "zwunicode.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

/* Converts one typed field of a record into another, chosen by the type letters of the two
   descriptors. zwccConvert turns the descriptors into a context of pointers, lengths, letters and
   decimals, copies the source if the fields overlap, and calls convert. That function sends text,
   bit, real, digit and date sources to paths of their own; the remaining ones pass through a
   signed 64-bit integer with implied decimals, read by readNumber and written by zwccWriteNumber.
   ZWCC_NOT_HANDLED is an internal answer by which a shortcut hands a pair of letters on to the
   general path. */
static const char zwccIdent[] __attribute__((used)) = "@(#) V1.0 2019-03-15 zwcc.c";

_Static_assert(sizeof(ZwccField) == 12, "a field descriptor is 12 bytes on the wire");

/* Library settings: fixed in this program. */
static const char defaultDateLetter = 'D';

/* Indexed by the type letter. A letter without an entry has the value 0, and isSourceLetter
   refuses it for that reason, so a new source letter needs an entry here. */
const uint32_t zwccTypeProperties[256] = {
    ['6'] = 0x4, ['9'] = 0x2004, ['A'] = 0x4014, ['B'] = 0x81, ['D'] = 0x4014, ['E'] = 0x408C,
    ['F'] = 0x400C, ['G'] = 0x408C, ['H'] = 0x400C, ['I'] = 0x408C, ['J'] = 0x8000, ['K'] = 0x8C,
    ['L'] = 0x445, ['M'] = 0x481, ['N'] = 0x401, ['O'] = 0x8000, ['P'] = 0x1, ['R'] = 0x82,
    ['S'] = 0x2084, ['T'] = 0x4004, ['U'] = 0x81, ['V'] = 0x301, ['W'] = 0x10020, ['X'] = 0x10020,
    ['Y'] = 0x20, ['Z'] = 0x20, ['a'] = 0x8000, ['b'] = 0x40, ['c'] = 0x8000, ['d'] = 0x8000,
    ['e'] = 0x4014, ['h'] = 0x4, ['i'] = 0x408C, ['j'] = 0x8000, ['l'] = 0x845, ['m'] = 0x881,
    ['n'] = 0x801, ['o'] = 0x8000, ['p'] = 0x45, ['r'] = 0x82, ['s'] = 0x1081, ['t'] = 0x4004,
    ['u'] = 0x201, ['v'] = 0x301, ['w'] = 0x20,
};

/* The macro takes the letter first, while the descriptor stores the length before it. Position 1
   is the first byte of a record. */
#define FD(letter, len, dec) { 1, len, letter, dec, { 0, 0 } }
const ZwccField zwccPredefined[ZWCC_FD_COUNT] = {
    FD('V', 4, 0),  FD('v', 4, 0),  FD('u', 4, 0),  FD('B', 4, 0),  FD('B', 8, 0),  FD('B', 2, 0),
    FD('B', 1, 0),  FD('r', 8, 0),  FD('U', 2, 0),  FD('U', 4, 0),  FD('s', 2, 0),  FD('9', 4, 0),
    FD('9', 6, 0),  FD('9', 8, 0),  FD('9', 12, 4), FD('9', 10, 4), FD('D', 10, 0), FD('T', 5, 0),
    FD('T', 8, 0),  FD('t', 8, 0),  FD('F', 10, 0), FD('H', 10, 0), FD('H', 6, 0),  FD('H', 6, 2),
    FD('G', 8, 2),  FD('G', 8, 0),  FD('G', 22, 4), FD('G', 22, 0), FD('X', 1, 0),  FD('W', 1, 0),
    FD('h', 1, 0),  FD('Y', 1, 0),
};
#undef FD

/* The index of a character is its value: 'A' is 10 and 'a' is 36. base62Digit computes the same
   values when reading, so the order must not change. */
static const char base62Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static const char hexDigits[] = "0123456789ABCDEF";

/* The cast keeps a byte above 0x7F from becoming a negative index where char is signed. */
static uint32_t properties(char type)
{
    return zwccTypeProperties[(unsigned char)type];
}

/* ---- binary storage ---------------------------------------------------------------------- */

int zwccIsWidth(unsigned width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

/* Goes from the most significant byte to the least, so neither the host's byte order nor alignment
   matters: the bytes 12 34 (hex) give 0x1234 as big-endian and 0x3412 as little-endian. */
uint64_t zwccReadUnsigned(const unsigned char *p, unsigned width, int bigEndian)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | p[bigEndian ? i : width - 1 - i];
    return value;
}

/* Stores the lowest width bytes of value; higher bits are dropped without an error. */
void zwccWriteUnsigned(unsigned char *p, unsigned width, uint64_t value, int bigEndian)
{
    for (unsigned i = 0; i < width; ++i) {
        p[bigEndian ? width - 1 - i : i] = (unsigned char)(value & 0xFF);
        value >>= 8;
    }
}

/* Flips the sign bit and subtracts it again. For width 2, 0xFFFE becomes 0x7FFE, and less 0x8000
   that is -2; 0x0005 becomes 0x8005 and ends as 5 again. */
static int64_t signExtend(uint64_t value, unsigned width)
{
    if (width >= 8)
        return (int64_t)value;
    const uint64_t sign = (uint64_t)1 << (width * 8 - 1);
    return (int64_t)((value ^ sign) - sign);
}

/* Negates in unsigned arithmetic, because -INT64_MIN does not fit a signed 64-bit integer. */
uint64_t zwccMagnitude(int64_t value)
{
    return value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
}

static int64_t applySign(uint64_t magnitude, int negative)
{
    /* callers keep magnitude within INT64_MAX */
    return negative ? -(int64_t)magnitude : (int64_t)magnitude;
}

/* ---- decimals ---------------------------------------------------------------------------- */

static const uint64_t powersOfTen[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull,
};

/* k must not be negative. When this fails, *result may hold a wrapped product and must not be
   used. */
static int multiplyByPowerOfTen(int64_t value, int k, int64_t *result)
{
    /* Zero comes first because it can be scaled by any power, even one beyond the table. */
    if (value == 0) {
        *result = 0;
        return ZWCC_OK;
    }
    /* The table goes up to 10^19, but that no longer fits the signed factor, and any non-zero
       value times it would overflow anyway. */
    if (k > 18)
        return ZWCC_DECIMALS;
    if (__builtin_mul_overflow(value, (int64_t)powersOfTen[k], result))
        return ZWCC_DECIMALS;
    return ZWCC_OK;
}

/* Changes the number of implied decimals from one count to another. Going up can overflow and
   fail; going down rounds and cannot. 1250 with 3 decimals becomes 13 with 1 decimal: 1250 / 100
   is 12, and the remainder 50 reaches half of the divisor. -1250 becomes -13. */
int zwccRescale(int64_t value, int from, int to, int64_t *result)
{
    if (to >= from)
        return multiplyByPowerOfTen(value, to - from, result);
    const int k = from - to;
    /* A difference of 19 must still go through the division: values from 5 * 10^18 upwards round
       to 1 there. Beyond 19 each 64-bit value rounds to 0. */
    if (k > 19) {
        *result = 0;
        return ZWCC_OK;
    }
    /* rounds half away from zero without the overflow of adding half first */
    const uint64_t divisor = powersOfTen[k];
    const uint64_t magnitude = zwccMagnitude(value);
    uint64_t quotient = magnitude / divisor;
    if (magnitude % divisor >= divisor - divisor / 2)
        ++quotient;
    *result = applySign(quotient, value < 0);
    return ZWCC_OK;
}

static int64_t truncateDecimals(int64_t value, int k)
{
    /* any 64-bit value is below 10^19 */
    return k >= 19 ? 0 : value / (int64_t)powersOfTen[k];
}

/* ---- reading numeric sources ------------------------------------------------------------- */

static int readBinary(const ZwccContext *c, int64_t *value)
{
    /* The low four bits of the length give the width, and only 1, 2, 4 and 8 are accepted. */
    const unsigned width = c->sourceLength & 0xF;
    if (!zwccIsWidth(width))
        return ZWCC_TARGET_LENGTH;
    const int bigEndian = (properties(c->sourceType) & ZWCC_PROP_BIG_ENDIAN) != 0;
    const uint64_t raw = zwccReadUnsigned(c->source, width, bigEndian);
    switch (c->sourceType) {
    /* A single byte is read as unsigned, wider fields as signed: 0xFF gives 255, but 0xFFFF in two
       bytes gives -1. */
    case 'B':
    case 'm':
        *value = width == 1 ? (int64_t)raw : signExtend(raw, width);
        return ZWCC_OK;
    default:
        /* unsigned letters: a value above the intermediate's range would turn negative */
        if (raw > (uint64_t)INT64_MAX)
            return ZWCC_DECIMALS;
        *value = (int64_t)raw;
        return ZWCC_OK;
    }
}

/* Appends one digit to the number read so far. After a failure *value may be wrapped, so the
   callers give up at once. */
static int accumulate(int64_t *value, int base, int digit)
{
    if (__builtin_mul_overflow(*value, (int64_t)base, value)
        || __builtin_add_overflow(*value, (int64_t)digit, value))
        return ZWCC_DECIMALS;
    return ZWCC_OK;
}

/* A character that is not a digit counts as 0 but keeps its place: "1 2" reads as 102, and a blank
   field as 0. */
static int readDigitText(const unsigned char *p, uint32_t n, int64_t *value)
{
    *value = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int digit = p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0;
        if (accumulate(value, 10, digit) != ZWCC_OK)
            return ZWCC_DECIMALS;
    }
    return ZWCC_OK;
}

static int base62Digit(unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'Z')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'z')
        return ch - 'a' + 36;
    /* These characters would otherwise reach the arithmetic below; they count as zero instead. */
    if (ch >= '{' && ch <= 0x7F)
        return 0;
    /* unchecked characters keep the old arithmetic: the byte taken as signed, kept to six bits */
    int offset = '0';
    if (ch >= ':' && ch <= '@')
        offset = 55;
    else if (ch >= '[' && ch <= '`')
        offset = 61;
    /* A blank, for example, is 32 - 48 = -16, and its low six bits are 48. The result can be as
       high as 63, above the highest regular digit 61. */
    return (int)((unsigned)((int)(signed char)ch - offset) & 63u);
}

static int readBase62(const unsigned char *p, uint32_t n, int64_t *value)
{
    *value = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (accumulate(value, 62, base62Digit(p[i])) != ZWCC_OK)
            return ZWCC_DECIMALS;
    return ZWCC_OK;
}

static int hexValue(unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

/* Leading blanks are skipped and the first blank after a digit ends the number; a field of blanks
   gives 0. Sixteen digits fill all 64 bits, so "FFFFFFFFFFFFFFFF" is read as -1. */
static int readHexNumber(const unsigned char *p, uint32_t n, int64_t *value)
{
    uint64_t bits = 0;
    int seenDigit = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (p[i] == ' ') {
            if (seenDigit)
                break;
            continue;
        }
        const int digit = hexValue(p[i]);
        if (digit < 0)
            return ZWCC_HEX_DIGIT;
        /* If the top four bits are in use, one more digit would push them out. Leading zeros do
           not count towards this limit. */
        if (bits >> 60)
            return ZWCC_DECIMALS;
        bits = (bits << 4) | (uint64_t)digit;
        seenDigit = 1;
    }
    *value = (int64_t)bits;
    return ZWCC_OK;
}

/* Edited numbers as users type them: sign anywhere, grouping skipped, one decimal separator. */
static int parseEdited(const ZwccContext *c, char decimalSeparator, int64_t *value)
{
    const unsigned char *p = c->source;
    const uint32_t n = c->sourceLength;
    /* An empty field is an error, whereas a field of blanks runs through the loop and gives 0. */
    if (n == 0)
        return ZWCC_NUMBER_CHARACTER;
    const char groupSeparator = decimalSeparator == ',' ? '.' : ',';
    int64_t number = 0;
    int negative = 0, signSeen = 0, separatorSeen = 0, digitSeen = 0, counted = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char ch = p[i];
        if (ch >= '0' && ch <= '9') {
            if (accumulate(&number, 10, ch - '0') != ZWCC_OK)
                return ZWCC_DECIMALS;
            digitSeen = 1;
            /* Counts the digits behind the separator, to be matched with the declared decimals
               after the loop. */
            if (separatorSeen)
                ++counted;
        } else if (ch == ' ') {
            /* Blanks before the first digit are skipped, even after a sign; the first one after a
               digit ends the number, and nothing behind it is looked at or checked. */
            if (digitSeen)
                break;
        } else if (ch == '+' || ch == '-') {
            if (signSeen)
                return ZWCC_NUMBER_SIGN;
            signSeen = 1;
            negative = ch == '-';
        } else if (ch == (unsigned char)decimalSeparator) {
            if (separatorSeen)
                return ZWCC_NUMBER_SEPARATOR;
            /* From here on digits count as decimals. The group separator and ':' are skipped
               wherever they stand, so "8:15" reads as 815. */
            separatorSeen = 1;
        } else if (ch != (unsigned char)groupSeparator && ch != ':') {
            return ZWCC_NUMBER_CHARACTER;
        }
    }
    /* Brings the number to the declared decimals, cutting off surplus digits instead of rounding.
       With 2 decimals "1,5" is read as 15 and becomes 150, while "1,239" is read as 1239 and
       becomes 123. */
    if (counted < c->sourceDecimals) {
        if (multiplyByPowerOfTen(number, c->sourceDecimals - counted, &number) != ZWCC_OK)
            return ZWCC_DECIMALS;
    } else if (counted > c->sourceDecimals) {
        number = truncateDecimals(number, counted - c->sourceDecimals);
    }
    /* A minus is dropped when the destination type has no sign. The number is not negative up to
       here, so the negation cannot overflow. */
    if (negative && (properties(c->destinationType) & ZWCC_PROP_SIGNED))
        number = -number;
    *value = number;
    return ZWCC_OK;
}

/* The result is in units of the source decimals: 150 with 2 decimals means 1.50. The caller passes
   those decimals to zwccWriteNumber along with the value. */
static int readNumber(const ZwccContext *c, int64_t *value)
{
    switch (c->sourceType) {
    case 'B': case 'm': case 'P': case 'n': case 'M': case 'N':
        return readBinary(c, value);
    case '6':
        return readBase62(c->source, c->sourceLength, value);
    case '9':
        return readDigitText(c->source, c->sourceLength, value);
    /* The last byte is the sign, and anything but '-' counts as plus. Without the test for length
       0, the length less one would wrap to a huge count. */
    case 'S': {
        if (c->sourceLength == 0) {
            *value = 0;
            return ZWCC_OK;
        }
        const int rc = readDigitText(c->source, c->sourceLength - 1, value);
        if (rc == ZWCC_OK && c->source[c->sourceLength - 1] == '-')
            *value = -*value;
        return rc;
    }
    case 'h':
        return readHexNumber(c->source, c->sourceLength, value);
    /* 'I' has the dot as decimal separator and the comma as grouping; the letters in the default
       branch have it the other way round. */
    case 'I':
        return parseEdited(c, '.', value);
    default: /* 'E' 'F' 'G' 'H' 'K' 'i' 'X' */
        return parseEdited(c, ',', value);
    }
}

/* ---- writing numeric destinations -------------------------------------------------------- */

void zwccPutDigits(unsigned char *p, uint32_t n, uint64_t value)
{
    /* Fills from the right, so short numbers get leading zeros and digits that do not fit are lost
       on the left: 1234 in three places becomes "234". */
    for (uint32_t i = n; i > 0; --i) {
        p[i - 1] = (unsigned char)('0' + value % 10);
        value /= 10;
    }
}

static void writeBase62(unsigned char *p, uint32_t n, uint64_t value)
{
    /* Eleven base-62 digits are enough for any unsigned 64-bit value. */
    char digits[12];
    uint32_t count = 0;
    /* The loop runs at least once, so that 0 yields the digit "0". */
    do {
        digits[count++] = base62Digits[value % 62];
        value /= 62;
    } while (value != 0);
    /* most significant first; when they do not fit the leading ones are kept */
    uint32_t i = 0;
    /* count < n is tested first because n - count is unsigned and would wrap otherwise. */
    for (; count < n && i < n - count; ++i)
        p[i] = '0';
    for (uint32_t k = count; k > 0 && i < n; --k)
        p[i++] = (unsigned char)digits[k - 1];
}

/* The sign takes the last byte behind the zero-filled digits: -42 in a field of five becomes
   "0042-". */
static int writeSignedDigits(ZwccContext *c, int64_t value)
{
    if (c->destinationLength == 0)
        return ZWCC_TARGET_LENGTH;
    const uint32_t n = c->destinationLength - 1;
    zwccPutDigits(c->destination, n, zwccMagnitude(value));
    c->destination[n] = value < 0 ? '-' : '+';
    return ZWCC_OK;
}

/* The length of the source decides how many digits appear, two per byte and at most sixteen,
   right-aligned with blanks in front: the value 10 from a two-byte source becomes "  000A" in six
   places. */
static int writeHexNumber(ZwccContext *c, int64_t value)
{
    uint32_t bytes = c->sourceLength < 8 ? c->sourceLength : 8;
    if (bytes > c->destinationLength / 2)
        bytes = c->destinationLength / 2;
    const uint32_t n = c->destinationLength;
    memset(c->destination, ' ', n - bytes * 2);
    uint64_t bits = (uint64_t)value;
    for (uint32_t i = 0; i < bytes; ++i) {
        c->destination[n - 1 - 2 * i] = (unsigned char)hexDigits[bits & 0xF];
        c->destination[n - 2 - 2 * i] = (unsigned char)hexDigits[(bits >> 4) & 0xF];
        bits >>= 8;
    }
    return ZWCC_OK;
}

/* Reads the destination first and writes it back with a single bit changed, so the neighbouring
   bits survive. The bit number comes from the destination's decimals and counts from the least
   significant bit. */
static int writeBitTest(ZwccContext *c, int64_t value)
{
    const unsigned width = c->destinationLength & 0xF;
    if (!zwccIsWidth(width))
        return ZWCC_TARGET_LENGTH;
    if (c->destinationDecimals < 0 || c->destinationDecimals > 63)
        return ZWCC_DECIMALS;
    const int bigEndian = c->destinationType == 'L';
    uint64_t bits = zwccReadUnsigned(c->destination, width, bigEndian);
    const uint64_t mask = (uint64_t)1 << c->destinationDecimals;
    bits = value != 0 ? bits | mask : bits & ~mask;
    zwccWriteUnsigned(c->destination, width, bits, bigEndian);
    return ZWCC_OK;
}

/* Takes the implied decimals out again: 125 with 2 decimals is stored as 1.25. The bytes go out
   lowest first, and only the lengths 8 and 4 are accepted. */
static int writeReal(ZwccContext *c, int64_t value, int decimals)
{
    const double real = (double)value / pow(10.0, decimals);
    if (c->destinationLength == 8) {
        uint64_t bits;
        memcpy(&bits, &real, sizeof bits);
        zwccWriteUnsigned(c->destination, 8, bits, 0);
    } else if (c->destinationLength == 4) {
        const float single = (float)real;
        uint32_t bits;
        memcpy(&bits, &single, sizeof bits);
        zwccWriteUnsigned(c->destination, 4, bits, 0);
    } else {
        return ZWCC_TARGET_LENGTH;
    }
    return ZWCC_OK;
}

/* The edited forms, through the library's number formatting. */
static int writeEdited(ZwccContext *c, int64_t value)
{
    const uint32_t n = c->destinationLength;
    if (n == 0)
        return ZWCC_TARGET_LENGTH;
    /* ltoax takes the length as an int, and INT64_MIN has no positive counterpart in 64 bits. */
    if (n > INT_MAX || value == INT64_MIN)
        return ZWCC_DECIMALS;
    const int decimals = c->destinationDecimals > 0 ? c->destinationDecimals : 0;
    int flags;
    switch (c->destinationType) {
    case 'E': flags = 0x1C200; break;
    case 'F': flags = 0x1A200; break;
    case 'G': flags = 0x14200; break;
    case 'H': flags = 0x12200; break;
    case 'K': flags = 0x1D200; break;
    case 'X': flags = 0x800; break;
    default: flags = 0x11200; break; /* 'I' 'i' */
    }
    if (c->destinationType != 'X')
        flags |= decimals & 0xFF;
    char *text = (char *)c->destination;
    /* With the flags above, this applies to 'E' and 'G'. */
    if (n == 1 && (flags & 0x5000) == 0x4000) {
        /* the sign place takes the whole field; ltoax would write a digit before it */
        text[0] = value < 0 ? '-' : ' ';
        return ZWCC_OK;
    }
    ltoax(value, text, (int)n, flags);
    /* Commas become dots, because readNumber takes the dot as the decimal separator of an 'I'
       field. */
    if (c->destinationType == 'I')
        for (uint32_t i = 0; i < n; ++i)
            if (text[i] == ',')
                text[i] = '.';
    return ZWCC_OK;
}

/* Works in two steps. The first switch finishes the letters that need the value unscaled or scaled
   in their own way, and rescales it for the others; the second writes the rescaled value. 1250
   with 2 decimals into a '9' field of length 5 without decimals is rounded to 13 and written as
   "00013". */
int zwccWriteNumber(ZwccContext *c, int64_t value, int decimals)
{
    const char type = c->destinationType;
    int64_t scaled = 0;
    switch (type) {
    /* '6', 'X' and 'h' receive the integer as it stands; its implied decimals are not applied. */
    case '6':
        writeBase62(c->destination, c->destinationLength, zwccMagnitude(value));
        return ZWCC_OK;
    case 'X':
        return writeEdited(c, value);
    case 'h':
        return writeHexNumber(c, value);
    case 'R':
    case 'r':
        return writeReal(c, value, decimals);
    case 'b':
        return ZWCC_BIT_TARGET;
    case 'l': case 'p': case 'L':
        /* the decimals are a bit number here; a value scaled beyond 64 bits is still not zero */
        if (zwccRescale(value, decimals, c->destinationDecimals, &scaled) != ZWCC_OK)
            scaled = 1;
        return writeBitTest(c, scaled);
    case '9': case 'S': case 'B': case 'P': case 'm': case 'n': case 'M': case 'N':
    case 'E': case 'F': case 'G': case 'H': case 'I': case 'K': case 'i':
        if (zwccRescale(value, decimals, c->destinationDecimals, &scaled) != ZWCC_OK)
            return ZWCC_DECIMALS;
        break;
    /* The remaining letters are offered to the date writer. Its internal "not handled" is turned
       into a proper result code here, so it does not reach the caller. */
    default: {
        const int rc = zwccWriteDateNumber(c, value, decimals);
        return rc == ZWCC_NOT_HANDLED ? ZWCC_TARGET_TYPE : rc;
    }
    }
    switch (type) {
    case '9':
        zwccPutDigits(c->destination, c->destinationLength, zwccMagnitude(scaled));
        return ZWCC_OK;
    case 'S':
        return writeSignedDigits(c, scaled);
    case 'B': case 'P': case 'm': case 'n': case 'M': case 'N': {
        const unsigned width = c->destinationLength & 0xF;
        if (!zwccIsWidth(width))
            return ZWCC_TARGET_LENGTH;
        zwccWriteUnsigned(c->destination, width, (uint64_t)scaled,
                          (properties(type) & ZWCC_PROP_BIG_ENDIAN) != 0);
        return ZWCC_OK;
    }
    /* 'F' and 'H' show no sign, so the magnitude is written. INT64_MIN is refused first because
       negating it would overflow. */
    case 'F':
    case 'H':
        if (scaled == INT64_MIN)
            return ZWCC_DECIMALS;
        return writeEdited(c, scaled < 0 ? -scaled : scaled);
    default:
        return writeEdited(c, scaled);
    }
}

/* ---- real sources ------------------------------------------------------------------------ */

static int convertReal(ZwccContext *c)
{
    double real;
    if (c->sourceLength == 8) {
        const uint64_t bits = zwccReadUnsigned(c->source, 8, 0);
        memcpy(&real, &bits, sizeof real);
    } else if (c->sourceLength == 4) {
        const uint32_t bits = (uint32_t)zwccReadUnsigned(c->source, 4, 0);
        float single;
        memcpy(&single, &bits, sizeof single);
        real = single;
    } else {
        return ZWCC_REAL_LENGTH;
    }
    /* Real to real skips the integer step below, so fractions, infinities and NaN pass through. */
    if (c->destinationType == 'r') {
        if (c->destinationLength == 8) {
            uint64_t bits;
            memcpy(&bits, &real, sizeof bits);
            zwccWriteUnsigned(c->destination, 8, bits, 0);
            return ZWCC_OK;
        }
        /* single precision for every other length, but never beyond the field */
        if (c->destinationLength < 4)
            return ZWCC_TARGET_LENGTH;
        const float single = (float)real;
        uint32_t bits;
        memcpy(&bits, &single, sizeof bits);
        zwccWriteUnsigned(c->destination, 4, bits, 0);
        return ZWCC_OK;
    }
    /* Scales first so that the wanted decimals lie before the point when the value becomes an
       integer. */
    if (c->destinationDecimals > 0)
        real *= pow(10.0, c->destinationDecimals);
    /* The cast below cuts towards zero, so a half is added away from zero. The small surplus
       catches products just under a half: 1.005 * 100 is 100.49999999999999 as a double and still
       becomes 101. */
    real = real < 0 ? real - 0.5000001 : real + 0.5000001;
    /* NaN, infinities and values beyond 64 bits have no integer */
    if (!(real > -9223372036854775808.0 && real < 9223372036854775808.0))
        return ZWCC_DECIMALS;
    int64_t value = (int64_t)real;
    /* The value now carries the destination's decimals, so the source is declared to have the same
       and zwccWriteNumber does not scale a second time. This also changes the caller's source
       descriptor, which matters if it is used again. */
    c->sourceField->decimals = c->destinationField->decimals;
    c->sourceDecimals = c->destinationDecimals;
    /* The range test above excludes -2^63 itself, so this negation cannot overflow. */
    if (value < 0 && !(properties(c->destinationType) & ZWCC_PROP_SIGNED))
        value = -value;
    return zwccWriteNumber(c, value, c->sourceDecimals);
}

/* ---- text paths -------------------------------------------------------------------------- */

static void copyPadded(ZwccContext *c)
{
    /* Surplus source characters are cut off on the right; a longer destination is filled with
       blanks. */
    const uint32_t n = c->sourceLength < c->destinationLength ? c->sourceLength : c->destinationLength;
    memmove(c->destination, c->source, n);
    memset(c->destination + n, ' ', c->destinationLength - n);
}

/* Writes two hexadecimal digits for a byte, "A" giving "41". Source bytes without room for both
   digits are left out, and the rest of the field becomes blank. */
static int writeHexText(ZwccContext *c)
{
    uint32_t pairs = c->destinationLength / 2;
    if (pairs > c->sourceLength)
        pairs = c->sourceLength;
    for (uint32_t i = 0; i < pairs; ++i) {
        c->destination[2 * i] = (unsigned char)hexDigits[c->source[i] >> 4];
        c->destination[2 * i + 1] = (unsigned char)hexDigits[c->source[i] & 0xF];
    }
    memset(c->destination + 2 * pairs, ' ', c->destinationLength - 2 * pairs);
    return ZWCC_OK;
}

/* A blank counts as the digit 0, and an odd last character is ignored. The rest of the destination
   is filled with blanks, not with zero bytes. */
static int readHexText(ZwccContext *c)
{
    uint32_t bytes = c->sourceLength / 2;
    if (bytes > c->destinationLength)
        bytes = c->destinationLength;
    for (uint32_t i = 0; i < bytes; ++i) {
        const unsigned char high = c->source[2 * i], low = c->source[2 * i + 1];
        const int h = high == ' ' ? 0 : hexValue(high);
        const int l = low == ' ' ? 0 : hexValue(low);
        if (h < 0 || l < 0)
            return ZWCC_HEX_DIGIT;
        c->destination[i] = (unsigned char)(h << 4 | l);
    }
    memset(c->destination + bytes, ' ', c->destinationLength - bytes);
    return ZWCC_OK;
}

/* Rows are the code set numbers 0 to 2. A column holds the counterparts of one character, so the
   order must be the same in all rows. */
static const unsigned char codeSets[3][8] = {
    { '{', '|', '}', '[', '\\', ']', '~', '@' },
    { 0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1, '@' },
    { 0xE4, 0xF6, 0xFC, 0xC4, 0xD6, 0xDC, 0xDF, '@' },
};

int zwccCodeSet(const char *source, uint32_t sourceLength, int sourceSet, char *destination,
                uint32_t destinationLength, int destinationSet)
{
    if (sourceSet < 0 || sourceSet > 2 || destinationSet < 0 || destinationSet > 2)
        return ZWCC_CODE_SET;
    const uint32_t n = sourceLength < destinationLength ? sourceLength : destinationLength;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char ch = (unsigned char)source[i];
        /* Letters, digits and the other characters up to 'Z' need no search: the one table entry
           in that range, '@', is the same in all sets. */
        if (ch > 'Z')
            for (int k = 0; k < 8; ++k)
                if (codeSets[sourceSet][k] == ch) {
                    ch = codeSets[destinationSet][k];
                    break;
                }
        destination[i] = (char)ch;
    }
    memset(destination + n, ' ', destinationLength - n);
    return ZWCC_OK;
}

static int convertCodeSet(ZwccContext *c, int sourceSet, int destinationSet)
{
    return zwccCodeSet((const char *)c->source, c->sourceLength, sourceSet,
                       (char *)c->destination, c->destinationLength, destinationSet);
}

/* Between UTF-8 and the code page; a source length of 0 would mean NUL-ended to the helpers. */
static int convertEncoding(ZwccContext *c, int toUtf8)
{
    if (c->sourceLength == 0) {
        memset(c->destination, ' ', c->destinationLength);
        return ZWCC_OK;
    }
    if (c->destinationLength == 0)
        return ZWCC_OK;
    const char *from = (const char *)c->source;
    char *to = (char *)c->destination;
    if (toUtf8)
        zwunicodeToUtf8(from, c->sourceLength, to, c->destinationLength, ZWUNICODE_BLANK_PAD);
    else
        zwunicodeFromUtf8(from, c->sourceLength, to, c->destinationLength, ZWUNICODE_BLANK_PAD);
    return ZWCC_OK;
}

static int convertText(ZwccContext *c)
{
    const char s = c->sourceType, d = c->destinationType;
    switch (s) {
    case 'W':
        if (d == 'W') {
            copyPadded(c);
            return ZWCC_OK;
        }
        /* A 'W' source gives hexadecimal digits for any destination other than 'W' and 'X'. */
        return d == 'X' ? convertEncoding(c, 0) : writeHexText(c);
    case 'X':
        switch (d) {
        case 'W': return convertEncoding(c, 1);
        case 'Y': return writeHexText(c);
        /* 'X' text is in set 2. For a 'Z' field the decimals are not decimals but the number of
           its code set. */
        case 'Z': return convertCodeSet(c, 2, c->destinationDecimals);
        default: copyPadded(c); return ZWCC_OK;
        }
    case 'Y':
        if (d == 'X')
            return readHexText(c);
        if (d == 'Y') {
            copyPadded(c);
            return ZWCC_OK;
        }
        return ZWCC_HEX_TARGET;
    default: /* 'Z' */
        if (d == 'X')
            return convertCodeSet(c, c->sourceDecimals, 2);
        if (d == 'Z')
            return convertCodeSet(c, c->sourceDecimals, c->destinationDecimals);
        return ZWCC_CODE_SET_TARGET;
    }
}

/* ---- digit-text copies ------------------------------------------------------------------- */

/* Aligns digits on the implied decimal point; NOT_HANDLED when the decimals do not lie within
 * the digits, which the numeric path then handles. */
static int alignDigits(const unsigned char *from, uint32_t fromLength, int fromDecimals,
                       unsigned char *to, uint32_t toLength, int toDecimals)
{
    /* The test for negative decimals must come before the cast, which would turn them into large
       numbers. */
    if (fromDecimals < 0 || (uint32_t)fromDecimals > fromLength || toDecimals < 0
        || (uint32_t)toDecimals > toLength)
        return ZWCC_NOT_HANDLED;
    const int64_t fromInteger = (int64_t)fromLength - fromDecimals;
    const int64_t toInteger = (int64_t)toLength - toDecimals;
    if (fromLength == toLength && fromDecimals == toDecimals) {
        memmove(to, from, toLength);
        return ZWCC_OK;
    }
    /* The integer digits are right-aligned and the decimals left-aligned at the implied point.
       "12345" with 2 decimals goes into seven places with 3 decimals as "0123" and "450". Digits
       without a place are dropped without rounding. */
    for (int64_t i = 0; i < toInteger; ++i) {
        const int64_t k = fromInteger - toInteger + i;
        to[i] = k < 0 ? '0' : from[k];
    }
    for (int j = 0; j < toDecimals; ++j)
        to[toInteger + j] = j < fromDecimals ? from[fromInteger + j] : '0';
    return ZWCC_OK;
}

/* Copies digit texts without going through an integer, so their length is not bound by 64 bits. An
   'S' source keeps its sign byte apart from the digits; an 'S' destination gets it back at the
   end, or '+' from a '9' source, and a '9' destination loses it. */
static int copyDigits(ZwccContext *c)
{
    const int signedSource = c->sourceType == 'S';
    uint32_t digits = c->sourceLength;
    unsigned char sign = '+';
    if (signedSource && digits > 0) {
        --digits;
        sign = c->source[digits];
    }
    if (c->destinationType == '9')
        return alignDigits(c->source, digits, c->sourceDecimals, c->destination,
                           c->destinationLength, c->destinationDecimals);
    if (c->destinationLength == 0)
        return ZWCC_TARGET_LENGTH;
    const int rc = alignDigits(c->source, digits, c->sourceDecimals, c->destination,
                               c->destinationLength - 1, c->destinationDecimals);
    if (rc == ZWCC_OK)
        c->destination[c->destinationLength - 1] = sign;
    return rc;
}

/* ---- bit paths --------------------------------------------------------------------------- */

static int textToBitField(ZwccContext *c)
{
    /* The decimals of a bit field are its offset from the most significant bit. With offset 2 the
       text "101" goes to bits 5, 4 and 3. */
    if (c->destinationDecimals < 0 || c->destinationLength + (uint32_t)c->destinationDecimals > 8)
        return ZWCC_BIT_LENGTH;
    /* Starts from the present byte, so bits that the text does not reach keep their value. A
       character other than '1' clears its bit. */
    unsigned byte = c->destination[0];
    for (uint32_t i = 0; i < c->sourceLength; ++i) {
        const int bit = 7 - c->destinationDecimals - (int)i;
        if (bit < 0)
            break;
        if (c->source[i] == '1')
            byte |= 1u << bit;
        else
            byte &= ~(1u << bit);
    }
    c->destination[0] = (unsigned char)byte;
    return ZWCC_OK;
}

static int readBitValue(const ZwccContext *c, uint64_t *value)
{
    /* Shifts the last bit of the field down to bit 0: for the byte 0x28 with offset 2 and length 3
       the shift is 3, and the result is 5, binary 101. */
    if (c->sourceType == 'b') {
        if (c->sourceLength > 8 || c->sourceDecimals < 0 || c->sourceDecimals >= 8)
            return ZWCC_BIT_LENGTH;
        if (c->sourceLength + (uint32_t)c->sourceDecimals > 8)
            return ZWCC_DECIMALS;
        *value = (uint64_t)(c->source[0] >> (8 - c->sourceLength - (uint32_t)c->sourceDecimals));
        return ZWCC_OK;
    }
    const unsigned width = c->sourceLength & 0xF;
    if (!zwccIsWidth(width))
        return ZWCC_TARGET_LENGTH;
    /* For the other bit letters the decimals count from the least significant bit, and the result
       is a single 0 or 1. */
    if (c->sourceDecimals < 0 || c->sourceDecimals > 63)
        return ZWCC_DECIMALS;
    *value = (zwccReadUnsigned(c->source, width, c->sourceType == 'L') >> c->sourceDecimals) & 1;
    return ZWCC_OK;
}

static int convertBit(ZwccContext *c)
{
    uint64_t value;
    const int rc = readBitValue(c, &value);
    if (rc != ZWCC_OK)
        return rc;
    switch (c->destinationType) {
    case '9':
    case 'H':
    case 'X':
        /* Writes binary digits with bit 0 on the right. Places beyond bit 63 get '0', since a
           shift by 64 or more is undefined in C. */
        for (uint32_t i = 0; i < c->destinationLength; ++i) {
            const uint32_t bit = c->destinationLength - 1 - i;
            c->destination[i] = bit < 64 && ((value >> bit) & 1) ? '1' : '0';
        }
        return ZWCC_OK;
    case 'B':
    case 'P': {
        const unsigned width = c->destinationLength & 0xF;
        if (!zwccIsWidth(width))
            return ZWCC_TARGET_LENGTH;
        zwccWriteUnsigned(c->destination, width, value & 1, 0);
        /* Sets the decimals in the caller's own descriptor, as the integer just written has none. */
        c->destinationField->decimals = 0;
        return ZWCC_OK;
    }
    default:
        return ZWCC_BIT_TARGET;
    }
}

/* ---- the engine -------------------------------------------------------------------------- */

static int isSourceLetter(char type)
{
    return type >= '6' && type <= 'v' && properties(type) != 0 && type != 'c' && type != 'w';
}

static int convert(ZwccContext *c)
{
    const char s = c->sourceType, d = c->destinationType;
    /* Bit destinations are settled before the dispatch by source letter. Bit sources are let
       through, and convertBit answers for them. */
    if (d == 'b' && s != 'b' && s != 'l' && s != 'p' && s != 'L')
        return s == '9' || s == 'H' || s == 'X' ? textToBitField(c) : ZWCC_BIT_TARGET;
    switch (s) {
    case 'W': case 'Y': case 'Z':
        return convertText(c);
    case 'X':
        if (d == 'W' || d == 'X' || d == 'Y' || d == 'Z')
            return convertText(c);
        break;
    case 'l': case 'p': case 'L': case 'b':
        return convertBit(c);
    case 'R': case 'r':
        return convertReal(c);
    /* Tries the direct routes first: a digit copy for '9' and 'S', a date for '9' alone.
       ZWCC_NOT_HANDLED leaves the switch and continues with the numeric path, while any other
       code, errors included, is final. */
    case '9': case 'S': {
        int rc = ZWCC_NOT_HANDLED;
        if (d == '9' || d == 'S')
            rc = copyDigits(c);
        else if (s == '9')
            rc = zwccDigitsToDate(c);
        if (rc != ZWCC_NOT_HANDLED)
            return rc;
        break;
    }
    default:
        if (zwccIsDateSource(s))
            return zwccConvertDate(c);
        break;
    }
    int64_t value;
    const int rc = readNumber(c, &value);
    if (rc != ZWCC_OK)
        return rc;
    return zwccWriteNumber(c, value, c->sourceDecimals);
}

static uint32_t fieldExtent(const ZwccField *field)
{
    /* the length of a bit field counts bits inside its one byte */
    return field->type == 'b' ? 1 : field->length;
}

/* Compares half-open ranges, so fields that merely adjoin do not overlap. The addresses are
   compared as integers because ordering pointers into different objects is undefined in C. */
static int overlaps(const unsigned char *a, uint32_t aLength, const unsigned char *b,
                    uint32_t bLength)
{
    const uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
    return a0 < b0 + bLength && b0 < a0 + aLength;
}

/* Positions count from 1. Neither the pointers nor the record bounds are checked here;
   zwccConvertChecked does that. The descriptors are not const because some paths change their
   decimals. */
int zwccConvert(ZwccField *source, ZwccField *destination, const void *sourceRecord,
                void *destinationRecord)
{
    if (defaultDateLetter != 'D') {
        if (source->type == 'D')
            source->type = defaultDateLetter;
        if (destination->type == 'D')
            destination->type = defaultDateLetter;
    }
    if (!isSourceLetter(source->type))
        return ZWCC_SOURCE_TYPE;
    ZwccContext c = {
        .sourceField = source,
        .destinationField = destination,
        .source = (const unsigned char *)sourceRecord + source->position - 1,
        .destination = (unsigned char *)destinationRecord + destination->position - 1,
        .sourceLength = source->length,
        .destinationLength = destination->length,
        .sourceType = source->type,
        .destinationType = destination->type,
        .sourceDecimals = source->decimals,
        .destinationDecimals = destination->decimals,
    };
    const uint32_t sourceExtent = fieldExtent(source);
    if (!overlaps(c.source, sourceExtent, c.destination, fieldExtent(destination)))
        return convert(&c);
    /* the text paths write while they read: work from a copy of the source */
    unsigned char small[256];
    /* Sources of up to 256 bytes use the stack, longer ones the heap. The destination pointer
       still refers to the real record, which the bit paths need because they read it before
       writing. */
    unsigned char *copy = sourceExtent <= sizeof small ? small : malloc(sourceExtent);
    if (!copy)
        return ZWCC_TARGET_LENGTH;
    memcpy(copy, c.source, sourceExtent);
    c.source = copy;
    const int rc = convert(&c);
    /* Only a heap copy may be freed. */
    if (copy != small)
        free(copy);
    return rc;
}

/* Position 0 is refused because the first byte is 1. The sum is done in 64 bits so that large
   positions and lengths cannot wrap: position 5 with length 4 ends at 8 and just fits a record of
   8 bytes. */
static int fieldInside(const ZwccField *field, const void *record, size_t size)
{
    if (!record || field->position == 0)
        return 0;
    return (uint64_t)field->position - 1 + fieldExtent(field) <= (uint64_t)size;
}

/* Does the same conversion after testing both descriptors and both fields against their record
   sizes, so nothing is written if either lies outside. */
int zwccConvertChecked(ZwccField *source, ZwccField *destination, const void *sourceRecord,
                       size_t sourceRecordSize, void *destinationRecord,
                       size_t destinationRecordSize)
{
    if (!source || !destination || !fieldInside(source, sourceRecord, sourceRecordSize)
        || !fieldInside(destination, destinationRecord, destinationRecordSize))
        return ZWCC_OUTSIDE_RECORD;
    return zwccConvert(source, destination, sourceRecord, destinationRecord);
}
