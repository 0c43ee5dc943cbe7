/*
 * Keeps the constants of a run as a list of entries and turns number nodes into range-checked
 * values. Adding an entry reads its value once from the definition's tree. The three getters share
 * queryValue, which parses a literal directly and sends any other node through lookupConstant,
 * first to the list and then to the optional fallback. A getter starts its result at 1 and
 * replaces it only by a value that passed the limit. The table has to be set up by
 * initConstantTable before use, and it borrows the trees and sources it points to.
 */
#include "veltgkonstantenverwaltung.h"

#include "VeltLexer.h"
#include "veltg_compiler_meldungen.h"
#include "veltnodes.h"
#include "veltstages.h"

#include <inttypes.h>
#include <stdlib.h>
#include <string.h>

static const char moduleFile[] = "veltgkonstantenverwaltung.c";

static const char *childText(pANTLR3_BASE_TREE node, ANTLR3_UINT32 index)
{
    return veltNodeText(veltNodeChild(node, index));
}

/* Names are not compared here: a second constant of the same name is appended, and lookupConstant
   keeps finding the first. */
static int add(ConstantTable *table, pANTLR3_BASE_TREE definition, struct SourceFileRecord *source)
{
    ConstantEntry *entry = malloc(sizeof *entry);
    if (entry == NULL) {
        veltRaiseSystemException(source, definition);
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    }
    entry->release = free;
    entry->source = source;
    entry->definition = definition;
    entry->isPositiveInteger = 0;
    entry->value = 0;
    /* An entry whose value is no positive integer literal is stored all the same, so that a lookup
       can say "not an integer" and not "unknown". */
    if (definition != NULL && veltNodeChildCount(definition) >= 2) {
        pANTLR3_BASE_TREE value = veltNodeChild(definition, 1);
        if (value != NULL && veltNodeType(value) == VL_POS_INT_LITERAL) {
            entry->isPositiveInteger = 1;
            entry->value = strtoull(veltNodeText(value), NULL, 10);
        }
    }
    /* On success the vector owns the entry and frees it with the function passed here. The answer
       is the new count, 1 for the first entry; with 0 the entry still belongs to this function. */
    ANTLR3_UINT32 count = table->entries->add(table->entries, entry, free);
    if (count == 0) {
        free(entry);
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    }
    return (int)count;
}

static void release(ConstantTable *table)
{
    if (table->entries != NULL) {
        table->entries->free(table->entries);
        /* Clearing the pointer makes a second release do nothing. */
        table->entries = NULL;
    }
}

int lookupConstant(ConstantValueAccess *access, uint64_t *result, int *found, pANTLR3_BASE_TREE name,
                   char *errorText)
{
    ConstantTable *table = access->table;
    /* Read once before the loop, since veltNodeText may make a new string on each call. */
    const char *wanted = veltNodeText(name);
    *found = 0;
    /* Searches in the order of adding and stops at the first exact match. *result is left alone
       when the list has no match. */
    for (ANTLR3_UINT32 i = 0; i < table->entries->count && !*found; ++i) {
        ConstantEntry *entry = table->entries->get(table->entries, i);
        if (entry == NULL || strcmp(childText(entry->definition, 0), wanted) != 0)
            continue;
        *found = 1;
        if (!entry->isPositiveInteger) {
            veltFormat(errorText, VELT_OUT_SIZE, "%s: %s",
                       messageText(table->messages, VELT_MSG_CONSTANT_NOT_INTEGER), wanted);
            *result = 1;
            /* The name counts as found although the answer is not 0; queryValue relies on this
               pair to tell it from an unknown name. */
            return VELT_MSG_CONSTANT_NOT_INTEGER;
        }
        *result = entry->value;
    }
    if (!*found && table->fallbackLookup != NULL)
        return table->fallbackLookup(table->fallbackUserData, result, found, name, errorText);
    return 0;
}

/* The shared steps of the three queries; the limit is printed as the query's own type. */
static int queryValue(ConstantValueAccess *access, uint64_t limit, int limitIsSigned, uint64_t *value,
                      pANTLR3_BASE_TREE node, char *errorText)
{
    MessageContext *messages = access->table->messages;
    errorText[0] = '\0';
    if (node != NULL && veltNodeType(node) == VL_POS_INT_LITERAL) {
        /* strtoll stops at LLONG_MAX for longer literals, which is above each limit used here, so
           they end as too big. Base 10 reads "010" as 10. */
        long long number = strtoll(veltNodeText(node), NULL, 10);
        if (number < 0) {
            veltFormat(errorText, VELT_OUT_SIZE, "%s0 > %lld", messageText(messages, VELT_MSG_NUMBER_TOO_SMALL),
                       number);
            return VELT_MSG_NUMBER_TOO_SMALL;
        }
        /* The cast is exact because negative numbers have already left. */
        if ((uint64_t)number > limit) {
            if (limitIsSigned)
                veltFormat(errorText, VELT_OUT_SIZE, "%s%" PRId32 " < %lld",
                           messageText(messages, VELT_MSG_NUMBER_TOO_BIG), (int32_t)limit, number);
            else
                veltFormat(errorText, VELT_OUT_SIZE, "%s%" PRIu32 " < %lld",
                           messageText(messages, VELT_MSG_NUMBER_TOO_BIG), (uint32_t)limit, number);
            return VELT_MSG_NUMBER_TOO_BIG;
        }
        *value = (uint64_t)number;
        return 0;
    }
    uint64_t constant = 1;
    int found = 0;
    int outcome = lookupConstant(access, &constant, &found, node, errorText);
    /* A message from the fallback wins over the general "unknown constant". */
    if (!found) {
        if (outcome != 0)
            return outcome;
        veltFormat(errorText, VELT_OUT_SIZE, "%s %s", messageText(messages, VELT_MSG_UNKNOWN_CONSTANT),
                   veltNodeText(node));
        return VELT_MSG_UNKNOWN_CONSTANT;
    }
    /* The limit also applies to values from the fallback. *value stays untouched on this way out,
       so the getter keeps its 1. */
    if (constant > limit) {
        if (limitIsSigned)
            veltFormat(errorText, VELT_OUT_SIZE, "%s%" PRId32 ", %s=%" PRIu64,
                       messageText(messages, VELT_MSG_CONSTANT_TOO_BIG), (int32_t)limit,
                       veltNodeText(node), constant);
        else
            veltFormat(errorText, VELT_OUT_SIZE, "%s%" PRIu32 ", %s=%" PRIu64,
                       messageText(messages, VELT_MSG_CONSTANT_TOO_BIG), (uint32_t)limit,
                       veltNodeText(node), constant);
        return VELT_MSG_CONSTANT_TOO_BIG;
    }
    *value = constant;
    /* May still be VELT_MSG_CONSTANT_NOT_INTEGER, with the replacement value 1 in *value. */
    return outcome;
}

static int getInt32(ConstantValueAccess *access, int32_t *result, pANTLR3_BASE_TREE node, char *errorText)
{
    uint64_t value = 1;
    *result = 1;
    int outcome = queryValue(access, INT32_MAX, 1, &value, node, errorText);
    /* After the other outcomes *result keeps the 1 set above. */
    if (outcome == 0 || outcome == VELT_MSG_CONSTANT_NOT_INTEGER)
        *result = (int32_t)value;
    return outcome;
}

static int getUInt32(ConstantValueAccess *access, uint32_t *result, pANTLR3_BASE_TREE node, char *errorText)
{
    uint64_t value = 1;
    *result = 1;
    int outcome = queryValue(access, UINT32_MAX, 0, &value, node, errorText);
    if (outcome == 0 || outcome == VELT_MSG_CONSTANT_NOT_INTEGER)
        *result = (uint32_t)value;
    return outcome;
}

static int getSmall(ConstantValueAccess *access, uint8_t *result, pANTLR3_BASE_TREE node, char *errorText)
{
    uint64_t value = 1;
    *result = 1;
    /* The limit is that of a signed byte although the result is unsigned: 127 passes, 128 is
       reported and yields 1. */
    int outcome = queryValue(access, 127, 1, &value, node, errorText);
    if (outcome == 0 || outcome == VELT_MSG_CONSTANT_NOT_INTEGER)
        *result = (uint8_t)value;
    return outcome;
}

int initConstantTable(ConstantTable *table, void *fallbackUserData, ConstantFallback fallbackLookup,
                      MessageContext *messages)
{
    table->messages = messages;
    table->entries = antlr3VectorNew(VELT_CONSTANTS_HINT);
    if (table->entries == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    table->valueAccess.getInt32 = getInt32;
    table->valueAccess.getUInt32 = getUInt32;
    table->valueAccess.getSmall = getSmall;
    /* The access object points back to the table that contains it, so the table must not be copied
       or moved after this call. */
    table->valueAccess.table = table;
    table->fallbackLookup = fallbackLookup;
    table->fallbackUserData = fallbackUserData;
    table->add = add;
    table->release = release;
    return 0;
}
