/*
 * Renders parts of a syntax tree as text in a buffer the caller owns, cutting silently when it is
 * full. The two public functions set up a builder on the stack and feed it node texts and
 * separators. Field references are walked recursively, since an index may itself be a field
 * reference, while description lists are flat. The builder ends the text with a NUL after each
 * append, so the buffer holds a complete string at each step.
 */
#include "veltparsertools.h"

#include "VeltLexer.h"
#include "veltg_compiler_meldungen.h"
#include "veltknoten.h"
#include "veltnodes.h"
#include "zwltoax.h"

#include <string.h>

/* Appends to a NUL-ended text in size bytes, cutting what does not fit. */
typedef struct TextBuilder {
    char *text;
    size_t size;
    /* Characters written so far without the NUL; it stays at most size - 1. */
    size_t length;
} TextBuilder;

static void appendBytes(TextBuilder *builder, const char *part, size_t partLength)
{
    /* Without this the subtraction below would wrap round to a huge room. */
    if (builder->size == 0)
        return;
    /* One byte stays reserved for the NUL: with size 8 and "a.b" written, room is 8 - 1 - 3 = 4,
       so "value" goes in as "valu". */
    size_t room = builder->size - 1 - builder->length;
    if (partLength > room)
        partLength = room;
    memcpy(builder->text + builder->length, part, partLength);
    builder->length += partLength;
    builder->text[builder->length] = '\0';
}

static void append(TextBuilder *builder, const char *part)
{
    appendBytes(builder, part, strlen(part));
}

/* Read in place where it can be: the runtime makes a new string per call, kept to the end. */
static void appendNodeText(TextBuilder *builder, pANTLR3_BASE_TREE node)
{
    const char *text = NULL;
    size_t length = 0;
    if (veltNodeTextView(node, &text, &length))
        appendBytes(builder, text, length);
    else
        append(builder, veltNodeText(node));
}

/* In a VELT_NODE_FELD node each child is one part of the reference, with its name as child 0 and
   its indices from child 1 on. For a.b[1,2] the second part has the children b, 1 and 2. */
static void appendReference(TextBuilder *builder, pANTLR3_BASE_TREE node, ConstantValueAccess *constants)
{
    if (veltNodeType(node) != VELT_NODE_FELD) {
        appendNodeText(builder, node);
        return;
    }
    ANTLR3_UINT32 parts = veltNodeChildCount(node);
    for (ANTLR3_UINT32 i = 0; i < parts; ++i) {
        pANTLR3_BASE_TREE part = veltNodeChild(node, i);
        if (part == NULL)
            continue;
        if (i > 0)
            append(builder, ".");
        ANTLR3_UINT32 count = veltNodeChildCount(part);
        pANTLR3_BASE_TREE name = count > 0 ? veltNodeChild(part, 0) : NULL;
        ANTLR3_UINT32 nameType = name != NULL ? veltNodeType(name) : 0;
        /* A name of another type is left out, but the indices of its part are still written. */
        if (nameType == VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE || nameType == VL_EINZELBUCHSTABE
            || nameType == VL_BUCHSTABEN_ZAHLEN_FOLGE)
            appendNodeText(builder, name);
        if (count < 2)
            continue;
        append(builder, "[");
        for (ANTLR3_UINT32 j = 1; j < count; ++j) {
            pANTLR3_BASE_TREE index = veltNodeChild(part, j);
            if (j > 1)
                append(builder, ",");
            ANTLR3_UINT32 indexType = veltNodeType(index);
            int32_t value = 0;
            char errorText[VELT_OUT_SIZE];
            /* A lookup that does not return 0 falls through to the node's own text, so an unknown
               constant appears by name and errorText goes unused. */
            if ((indexType == VL_BUCHSTABEN_ZAHLEN_FOLGE || indexType == VL_EINZELBUCHSTABE) && constants != NULL
                && constants->getInt32(constants, &value, index, errorText) == 0) {
                char digits[24];
                ltoax(value, digits, 20, ZW_LEFT | ZW_NUL_END | ZW_LEADING_SIGN);
                append(builder, digits);
            } else if (indexType == VELT_NODE_FELD) {
                appendReference(builder, index, constants);
            } else {
                appendNodeText(builder, index);
            }
        }
        append(builder, "]");
    }
}

void fieldReferenceToText(char *output, size_t size, pANTLR3_BASE_TREE node, ConstantValueAccess *constants)
{
    TextBuilder builder = { output, size, 0 };
    if (size == 0)
        return;
    output[0] = '\0';
    if (node != NULL)
        appendReference(&builder, node, constants);
}

void listToText(char *output, size_t size, pANTLR3_BASE_TREE node)
{
    /* Unlike fieldReferenceToText, which empties the buffer for a null node, this leaves it
       untouched, so the caller must have filled it beforehand. */
    if (size == 0 || node == NULL)
        return;
    TextBuilder builder = { output, size, 0 };
    /* Only the first child is looked at; a VELT_NODE_FELDBES without children is written as its
       own text further down. */
    if (veltNodeType(node) == VELT_NODE_FELDBES && veltNodeChildCount(node) > 0) {
        pANTLR3_BASE_TREE list = veltNodeChild(node, 0);
        ANTLR3_UINT32 type = veltNodeType(list);
        if (type != VELT_NODE_FELDZWCC_ALLOC && type != VELT_NODE_FELDZWCC_FIX)
            return;
        output[0] = '\0';
        for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(list); ++i) {
            if (i > 0)
                append(&builder, ",");
            appendNodeText(&builder, veltNodeChild(list, i));
        }
        return;
    }
    output[0] = '\0';
    appendNodeText(&builder, node);
}
