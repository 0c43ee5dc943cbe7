/* Shared between the modules of the field converter; not part of the library's interface. */
#pragma once

#include "zwcc.h"

#include <stdint.h>

/* One conversion in progress: both descriptors and the first bytes of both fields. */
typedef struct ZwccContext {
    ZwccField *sourceField;
    ZwccField *destinationField;
    const unsigned char *source;
    unsigned char *destination;
    uint32_t sourceLength;
    uint32_t destinationLength;
    char sourceType;
    char destinationType;
    int sourceDecimals;
    int destinationDecimals;
} ZwccContext;

/* Returned by the date module for a destination it does not handle. */
#define ZWCC_NOT_HANDLED (-1)

uint64_t zwccReadUnsigned(const unsigned char *p, unsigned width, int bigEndian);
void zwccWriteUnsigned(unsigned char *p, unsigned width, uint64_t value, int bigEndian);
int zwccIsWidth(unsigned width);
/* Brings value from `from` to `to` decimals, rounding half away from zero; ZWCC_DECIMALS on overflow. */
int zwccRescale(int64_t value, int from, int to, int64_t *result);
/* Writes the numeric intermediate into the destination (numbers, then the date rules). */
int zwccWriteNumber(ZwccContext *c, int64_t value, int decimals);
/* Writes value as zero-filled decimal digits right-aligned in n characters, dropping what does not fit. */
void zwccPutDigits(unsigned char *p, uint32_t n, uint64_t value);
uint64_t zwccMagnitude(int64_t value);

/* Date and time letters (zwccdate.c). */
int zwccIsDateSource(char type);
int zwccConvertDate(ZwccContext *c);
/* '9' digits straight into a date or time text or minute count; ZWCC_NOT_HANDLED for others. */
int zwccDigitsToDate(ZwccContext *c);
/* The number rules for date and time destinations; ZWCC_NOT_HANDLED for other letters. */
int zwccWriteDateNumber(ZwccContext *c, int64_t value, int decimals);
