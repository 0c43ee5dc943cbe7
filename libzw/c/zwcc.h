/* Typed field conversion: converts the value of one typed fixed-width field of a record buffer
 * into another field of another (or the same) type. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A typed field inside a record buffer, 12 bytes little-endian as the server sends it.
 * The converter may write into a descriptor (see zwccConvert), so copy the predefined ones. */
typedef struct ZwccField {
    uint32_t position;     /* 1-based offset of the field's first byte in its record */
    uint32_t length;       /* bytes; for binary letters the low four bits are the width */
    char type;             /* type letter */
    signed char decimals;  /* implied decimals, bit number, bit offset or code-set index */
    unsigned char reserved[2];
} ZwccField;

/* Result codes: the numbers of the field-conversion text table. */
enum ZwccResult {
    ZWCC_OK = 0,
    ZWCC_CODE_SET = 1,              /* code-set index above 2 */
    ZWCC_TARGET_LENGTH = 2,         /* width or length the letter does not allow */
    ZWCC_DECIMALS = 3,              /* decimals or bit bounds wrong, or the value does not fit */
    ZWCC_BIT_TARGET = 4,            /* bit value or 'b' destination with an unsuitable partner */
    ZWCC_BIT_LENGTH = 5,            /* 'b' length or offset above 8 */
    ZWCC_MINUTES_TARGET = 6,        /* time-only count into a date-only destination or the reverse */
    ZWCC_REAL_LENGTH = 7,           /* real source neither 4 nor 8 bytes */
    ZWCC_UTF8_TARGET = 8,
    ZWCC_HEX_TARGET = 9,            /* 'Y' source into anything but 'X' or 'Y' */
    ZWCC_HEX_DIGIT = 10,            /* invalid hexadecimal digit */
    ZWCC_CODE_SET_TARGET = 11,      /* 'Z' source into anything but 'X' or 'Z' */
    ZWCC_MINUTES_LENGTH = 12,       /* digit text into 'V' not 8 digits, or 'V' not 4 bytes */
    ZWCC_MINUTES_SOURCE_LENGTH = 13,/* digit text into 'u' or 'v' of a length not allowed */
    ZWCC_DATE_SEPARATORS = 14,      /* third separator in a date text */
    ZWCC_DATE_CHARACTER = 15,       /* invalid character in a date text */
    ZWCC_MONTH = 16,
    ZWCC_DAY = 17,
    ZWCC_TIME_COMMA = 18,
    ZWCC_TIME_SEPARATOR = 19,
    ZWCC_TIME_CHARACTER = 20,
    ZWCC_MINUTE = 21,               /* minutes or seconds of 60 or more */
    ZWCC_NUMBER_SEPARATOR = 22,     /* second decimal separator */
    ZWCC_NUMBER_SIGN = 23,          /* second sign */
    ZWCC_NUMBER_CHARACTER = 24,     /* invalid character, or no number at all */
    ZWCC_SOURCE_TYPE = 25,          /* unknown source letter */
    ZWCC_YEAR = 26,                 /* typed year below 1000 (or above 9999) */
    ZWCC_TARGET_TYPE = 27,          /* destination letter not possible for this value */
    ZWCC_STRUCTURE_YEAR = 28,       /* year of a date structure below 1000 (or above 9999) */
    ZWCC_OUTSIDE_RECORD = 29        /* a descriptor reaches outside its record (checked entry only) */
};

/* Properties of a type letter: one word per character code, zero for letters that are no type. */
enum ZwccTypeProperty {
    ZWCC_PROP_BINARY = 0x1,
    ZWCC_PROP_REAL = 0x2,
    ZWCC_PROP_DIGITS = 0x4,
    ZWCC_PROP_EDITED = 0x8,
    ZWCC_PROP_DATE_TEXT = 0x10,
    ZWCC_PROP_CHARACTERS = 0x20,
    ZWCC_PROP_BIT = 0x40,
    ZWCC_PROP_SIGNED = 0x80,
    ZWCC_PROP_DATE_PART = 0x100,
    ZWCC_PROP_MINUTES = 0x200,
    ZWCC_PROP_BIG_ENDIAN = 0x400,
    ZWCC_PROP_LOWER_BINARY = 0x800,
    ZWCC_PROP_SECONDS = 0x1000,
    ZWCC_PROP_PLAIN_DIGITS = 0x2000,
    ZWCC_PROP_DISPLAY = 0x4000,
    ZWCC_PROP_DATABASE_DATE = 0x8000,
    ZWCC_PROP_PLAIN_TEXT = 0x10000
};

/* Indexed by the letter as an unsigned char. */
extern const uint32_t zwccTypeProperties[256];

/* Ready-made descriptors at position 1, in this order. */
enum ZwccPredefined {
    ZWCC_FD_V4, ZWCC_FD_v4, ZWCC_FD_u4, ZWCC_FD_B4, ZWCC_FD_B8, ZWCC_FD_B2, ZWCC_FD_B1, ZWCC_FD_r8,
    ZWCC_FD_U2, ZWCC_FD_U4, ZWCC_FD_s2, ZWCC_FD_94, ZWCC_FD_96, ZWCC_FD_98, ZWCC_FD_912_4,
    ZWCC_FD_910_4, ZWCC_FD_D10, ZWCC_FD_T5, ZWCC_FD_T8, ZWCC_FD_t8, ZWCC_FD_F10, ZWCC_FD_H10,
    ZWCC_FD_H6, ZWCC_FD_H6_2, ZWCC_FD_G8_2, ZWCC_FD_G8, ZWCC_FD_G22_4, ZWCC_FD_G22, ZWCC_FD_X1,
    ZWCC_FD_W1, ZWCC_FD_h1, ZWCC_FD_Y1,
    ZWCC_FD_COUNT
};
extern const ZwccField zwccPredefined[ZWCC_FD_COUNT];

/* Converts the source field of sourceRecord into the destination field of destinationRecord
 * (the two records may be the same buffer, the fields may overlap) and returns a ZwccResult.
 * Writes exactly the destination field. Writes into the descriptors in three cases: a real or
 * seconds source into a numeric destination takes the destination's decimals into the source's
 * decimals; a bit value stored into 'B' or 'P' sets the destination's decimals to 0.
 * Trusts the descriptors: for descriptors built from outside input use zwccConvertChecked. */
int zwccConvert(ZwccField *source, ZwccField *destination, const void *sourceRecord,
                void *destinationRecord);

/* zwccConvert for descriptors that may be wrong: a field that does not lie within its record
 * (or a missing record) is refused with ZWCC_OUTSIDE_RECORD and nothing is written. */
int zwccConvertChecked(ZwccField *source, ZwccField *destination, const void *sourceRecord,
                       size_t sourceRecordSize, void *destinationRecord,
                       size_t destinationRecordSize);

/* Copies a text between the code sets of the German special letters (0: 7-bit German,
 * 1: code page 850, 2: ISO 8859-1), up to the shorter length, blank-filling the rest.
 * Returns ZWCC_CODE_SET and writes nothing for a set above 2. */
int zwccCodeSet(const char *source, uint32_t sourceLength, int sourceSet, char *destination,
                uint32_t destinationLength, int destinationSet);

#ifdef __cplusplus
}
#endif
