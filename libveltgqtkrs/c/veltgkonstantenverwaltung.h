/* The constants that a compile run meets, in the order it meets them, and the value of a
 * number node (a positive integer literal or a constant's name) within a range. */
#pragma once

#include "meldungen.h"

#include <antlr3.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VELT_MSG_NUMBER_TOO_BIG = 116,
    VELT_MSG_CONSTANT_NOT_INTEGER = 129,
    VELT_MSG_CONSTANT_TOO_BIG = 130,
    VELT_MSG_NUMBER_TOO_SMALL = 131,
    VELT_MSG_UNKNOWN_CONSTANT = 133
};

enum { VELT_CONSTANTS_HINT = 107 };

struct SourceFileRecord;
typedef struct ConstantTable ConstantTable;
typedef struct ConstantValueAccess ConstantValueAccess;

/* The value queries answer 0 or a message number with a text in errorText (VELT_OUT_SIZE
 * bytes); on any problem the result is 1, never a value out of range. */
struct ConstantValueAccess {
    int (*getInt32)(ConstantValueAccess *access, int32_t *result, pANTLR3_BASE_TREE node, char *errorText);
    int (*getUInt32)(ConstantValueAccess *access, uint32_t *result, pANTLR3_BASE_TREE node, char *errorText);
    int (*getSmall)(ConstantValueAccess *access, uint8_t *result, pANTLR3_BASE_TREE node, char *errorText);
    ConstantTable *table;
};

/* Asked for a name the table does not hold; the same contract as lookupConstant. */
typedef int (*ConstantFallback)(void *userData, uint64_t *result, int *found, pANTLR3_BASE_TREE name,
                                char *errorText);

typedef struct ConstantEntry {
    void (*release)(void *entry);
    struct SourceFileRecord *source;
    pANTLR3_BASE_TREE definition;  /* child 0 the name, child 1 the value */
    int32_t isPositiveInteger;
    uint64_t value;                /* only when isPositiveInteger */
} ConstantEntry;

/* Caller-owned storage, filled by initConstantTable. */
struct ConstantTable {
    /* the number of entries after adding, or 44 */
    int (*add)(ConstantTable *table, pANTLR3_BASE_TREE definition, struct SourceFileRecord *source);
    void (*release)(ConstantTable *table);
    ConstantValueAccess valueAccess;
    ConstantFallback fallbackLookup;
    void *fallbackUserData;
    pANTLR3_VECTOR entries;
    MessageContext *messages;
};

int initConstantTable(ConstantTable *table, void *fallbackUserData, ConstantFallback fallbackLookup,
                      MessageContext *messages);
int lookupConstant(ConstantValueAccess *access, uint64_t *result, int *found, pANTLR3_BASE_TREE name,
                   char *errorText);

#ifdef __cplusplus
}
#endif
