/*
 * Builds structure types from declaration trees: each field gets a position, an element length,
 * dimensions and, for elementary fields, a descriptor with its display form. defineType creates
 * the type, layoutFields walks its members, and layoutField and layoutUnion advance a position
 * that starts at 1 while they add to the type's length; nested structures repeat this with a type
 * of their own. A type is entered by name only after its layout is complete, so later fields can
 * copy its length. Problems in the source go to the compiler messages, whose answer decides
 * whether the layout continues. The types vector owns the types, and the name table only refers to
 * them.
 */
#include "veltgtypenverwaltung.h"

#include "VeltLexer.h"
#include "hashtableiterator.h"
#include "veltknoten.h"
#include "veltnodes.h"
#include "zwcc.h"

#include <stdlib.h>
#include <string.h>

static const char moduleFile[] = "veltgtypenverwaltung.c";

/* Bits of an entry in zwccTypeProperties, which is indexed by type letter. */
enum { BINARY_TYPE = 0x1, SIGNED_TYPE = 0x80 };

static int isBinaryType(char typeLetter)
{
    /* The cast keeps a char with its top bit set from becoming a negative index. */
    return (zwccTypeProperties[(unsigned char)typeLetter] & BINARY_TYPE) != 0;
}


/* destination must have room for VELT_TYPE_NAME_SIZE bytes. */
static void copyTypeName(char *destination, const char *name)
{
    veltFormat(destination, VELT_TYPE_NAME_SIZE, "%s", name);
}

/* File name and kind letter of the source being compiled. */
static const char *currentFile(const TypeTable *table)
{
    /* currentSource points to the caller's own pointer, so a change of source there takes effect
       here without a call. Before a source is set, messages carry an empty file name and the kind
       '?'. */
    SourceFileRecord *source = table->currentSource != NULL ? *table->currentSource : NULL;
    return source != NULL ? source->name : "";
}

static char currentKind(const TypeTable *table)
{
    SourceFileRecord *source = table->currentSource != NULL ? *table->currentSource : NULL;
    return source != NULL ? source->kindLetter : '?';
}

/* Yields the answer of the error call, which callers return as their outcome: 0 lets the layout go
   on with the values set so far. table is evaluated several times, so pass a plain variable. */
#define REPORT_ERROR(table, node, n, ...) \
    (table)->compilerMessages->error((table)->compilerMessages, (node), currentFile(table), currentKind(table), \
                                     (n), __VA_ARGS__)

/* Frees the type and its field records. Structures that the fields refer to are not touched,
   because they are entries of the types vector themselves. */
static void releaseType(VeltType *type)
{
    if (type == NULL)
        return;
    if (type->fields != NULL)
        type->fields->free(type->fields);
    free(type);
}

static void releaseTypeEntry(void *type)
{
    releaseType(type);
}

/* On success the type already belongs to the types vector, so a caller that fails later simply
   returns and leaves it there. *result stays NULL on failure. */
static int newType(TypeTable *table, VeltType **result)
{
    *result = NULL;
    VeltType *type = calloc(1, sizeof *type);
    if (type == NULL)
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    type->fields = antlr3VectorNew(VELT_FIELDS_HINT);
    if (type->fields == NULL) {
        free(type);
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    }
    /* The vector answers 0 when it could not take the entry; only then is the type still ours to
       free. */
    if (table->types->add(table->types, type, releaseTypeEntry) == 0) {
        releaseType(type);
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    }
    /* Numbers run from 0 in order of creation. The counter moves only after the type was added, so
       a failed attempt uses up no number. */
    type->number = table->typeCount++;
    type->unused = -1;
    *result = type;
    return 0;
}

/* A function pointer has a fixed description: 4 bytes, shown as 10 characters. Only the position
   and the parameter count, one per child of the list, depend on the declaration. */
static int functionPointerField(TypeTable *table, FieldDescriptor *descriptor, int32_t *parameterCount,
                                pANTLR3_BASE_TREE parameters, int32_t position)
{
    (void)table;
    descriptor->position = position;
    descriptor->length = 4;
    descriptor->typeLetter = 'P';
    descriptor->decimals = 0;
    descriptor->isSet = 1;
    descriptor->displayLength = 10;
    descriptor->displayLetter = 'H';
    descriptor->displayDecimals = 0;
    /* -1 stands for no registered text, as in describeField. */
    descriptor->firstText = -1;
    descriptor->secondText = -1;
    *parameterCount = (int32_t)veltNodeChildCount(parameters);
    return 0;
}

/* Decimal digits of a binary number of 1, 2, 4 or 8 bytes; 0 for any other length. */
static int32_t binaryDigits(int32_t length)
{
    /* Digits of the largest unsigned value: 255 has 3, 65535 has 5, 4294967295 has 10 and
       18446744073709551615 has 20. */
    switch (length) {
    case 1: return 3;
    case 2: return 5;
    case 4: return 10;
    case 8: return 20;
    default: return 0;
    }
}

/* The display of a field described without one. */
static int deriveDisplay(TypeTable *table, FieldDescriptor *descriptor, pANTLR3_BASE_TREE node)
{
    char letter = descriptor->typeLetter;
    /* These letters are shown with their own length and decimals; only '9' changes its display
       letter, to 'H'. */
    if (letter == 'X' || letter == 'W' || letter == '9') {
        descriptor->displayLetter = letter == '9' ? 'H' : letter;
        descriptor->displayLength = descriptor->length;
        descriptor->displayDecimals = descriptor->decimals;
        return 0;
    }
    if (isBinaryType(letter)) {
        /* A signed type needs one more place for the sign: 4 bytes give 10 digits, displayed in 11
           places with 'G' if signed and in 10 with 'H' if not. */
        int isSigned = (zwccTypeProperties[(unsigned char)letter] & SIGNED_TYPE) != 0;
        int32_t digits = binaryDigits(descriptor->length);
        descriptor->displayLetter = isSigned ? 'G' : 'H';
        descriptor->displayDecimals = descriptor->decimals;
        if (digits == 0) {
            /* The widest display is filled in before the error, so the descriptor is usable if the
               sink answers 0. */
            descriptor->displayLength = 20 + isSigned;
            return REPORT_ERROR(table, node, VELT_MSG_NO_PICTURE_FOR_LENGTH, " %s", veltNodeText(node));
        }
        descriptor->displayLength = digits + isSigned;
        return 0;
    }
    /* A letter with no derivable display gets a single 'X' as a stand-by, again set before the
       error is reported. */
    descriptor->displayLetter = 'X';
    descriptor->displayLength = 1;
    descriptor->displayDecimals = 0;
    return REPORT_ERROR(table, node, VELT_MSG_NO_PICTURE, " %s", veltNodeText(node));
}

static int queryFailed(TypeTable *table, pANTLR3_BASE_TREE queried, const char *errorText)
{
    /* Reports at the number node that failed and not at the whole field, with the text the value
       query left behind. */
    return REPORT_ERROR(table, queried, VELT_MSG_FIELD_DESCRIPTION, " %s", errorText);
}

/* Reads type letter, length, decimals and the optional display of a description. Display
 * members that the description leaves out stay 0; the answer to the decimals warning never
 * changes the outcome. */
static int readDescription(TypeTable *table, FieldDescriptor *descriptor, pANTLR3_BASE_TREE description,
                           pANTLR3_BASE_TREE node, int allocated)
{
    /* The number of children decides how far the description goes: letter, length, decimals,
       display letter, display length, display decimals. Each step returns as soon as its members
       run out. */
    ANTLR3_UINT32 count = veltNodeChildCount(description);
    char errorText[VELT_OUT_SIZE];
    if (count == 0) {
        descriptor->length = 1;
        descriptor->typeLetter = 'X';
        descriptor->displayLetter = 'X';
        descriptor->displayDecimals = 0;
        descriptor->displayLength = 1;
        return REPORT_ERROR(table, node, VELT_MSG_NO_ZWCC_TYPE, "%s", "");
    }
    /* veltNodeText never gives NULL, so an empty text simply yields the letter '\0'. */
    descriptor->typeLetter = veltNodeText(veltNodeChild(description, 0))[0];
    char letter = descriptor->typeLetter;
    if (allocated) {
        if (letter != 'X' && letter != 'W')
            return REPORT_ERROR(table, node, VELT_MSG_VARIABLE_LENGTH, " %c", letter);
        /* Length 0 is the mark of a variable length, which layoutField turns into
           hasVariableLength. */
        descriptor->length = 0;
        descriptor->displayLength = 0;
        descriptor->displayDecimals = 0;
        descriptor->displayLetter = letter;
        return 0;
    }
    if (count == 1) {
        /* 'B' is the one letter that may stand without a length, and then takes 4 bytes. */
        if (letter == 'B') {
            descriptor->length = 4;
            return deriveDisplay(table, descriptor, node);
        }
        /* Set before the error so that a sink answering 0 leaves a field of one byte. */
        descriptor->length = 1;
        descriptor->displayLength = 1;
        descriptor->displayLetter = 'X';
        descriptor->displayDecimals = 0;
        return REPORT_ERROR(table, node, VELT_MSG_NO_LENGTH, " %s", veltNodeText(node));
    }
    uint32_t length = 1;
    pANTLR3_BASE_TREE queried = veltNodeChild(description, 1);
    /* A message from the value query ends the description here; the length is stored only after a
       clean answer. */
    if (table->constants->getUInt32(table->constants, &length, queried, errorText) != 0)
        return queryFailed(table, queried, errorText);
    descriptor->length = (int32_t)length;
    if (count == 2)
        return deriveDisplay(table, descriptor, node);
    uint8_t decimals = 1;
    queried = veltNodeChild(description, 2);
    if (table->constants->getSmall(table->constants, &decimals, queried, errorText) != 0)
        return queryFailed(table, queried, errorText);
    descriptor->decimals = decimals;
    if ((letter == 'r' || letter == 'R') && decimals != 0)
        table->compilerMessages->warning(table->compilerMessages, node, currentFile(table), currentKind(table),
                                         VELT_MSG_REAL_DECIMALS, " %c %d", letter, decimals);
    /* Without a display part the display follows from letter, length and decimals. From four
       children on it is taken from the description and nothing is derived. */
    if (count == 3)
        return deriveDisplay(table, descriptor, node);
    descriptor->displayLetter = veltNodeText(veltNodeChild(description, 3))[0];
    if (count >= 5) {
        uint32_t displayLength = 1;
        queried = veltNodeChild(description, 4);
        if (table->constants->getUInt32(table->constants, &displayLength, queried, errorText) != 0)
            return queryFailed(table, queried, errorText);
        descriptor->displayLength = (int32_t)displayLength;
    }
    if (count >= 6) {
        uint8_t displayDecimals = 1;
        queried = veltNodeChild(description, 5);
        if (table->constants->getSmall(table->constants, &displayDecimals, queried, errorText) != 0)
            return queryFailed(table, queried, errorText);
        descriptor->displayDecimals = displayDecimals;
    }
    return 0;
}

/* *fieldKind and the descriptor are filled only after the tree has the expected shape; with
   VELT_BAD_TREE both are left as they were. */
static int describeField(TypeTable *table, int32_t *fieldKind, FieldDescriptor *descriptor,
                         pANTLR3_BASE_TREE node, int32_t position)
{
    pANTLR3_BASE_TREE description = veltNodeChild(node, 0);
    if (veltNodeType(node) != VELT_NODE_FELDBES || description == NULL)
        return VELT_BAD_TREE;
    ANTLR3_UINT32 kind = veltNodeType(description);
    if (kind != VELT_NODE_FELDZWCC_ALLOC && kind != VELT_NODE_FELDZWCC_FIX)
        return VELT_BAD_TREE;
    *fieldKind = kind == VELT_NODE_FELDZWCC_ALLOC ? VELT_FIELD_ALLOCATED : VELT_FIELD_FIXED;
    /* Clearing first gives the members that readDescription skips a defined 0; the text numbers
       need their -1 afterwards. */
    memset(descriptor, 0, sizeof *descriptor);
    descriptor->position = position;
    descriptor->isSet = 1;
    descriptor->firstText = -1;
    descriptor->secondText = -1;
    int outcome = readDescription(table, descriptor, description, node, kind == VELT_NODE_FELDZWCC_ALLOC);
    if (outcome != 0)
        return outcome;
    pANTLR3_BASE_TREE texts = veltNodeChild(node, 1);
    /* Texts are optional and registered only when the caller supplied a registry. The second is
       tried only after the first succeeded, so the outcome is that of the first failure. */
    if (veltNodeType(texts) == VELT_NODE_FELDTEXTE && veltNodeChildCount(texts) > 0 && table->registerText != NULL) {
        outcome = table->registerText(table->registryData, &descriptor->firstText,
                                      veltNodeText(veltNodeChild(texts, 0)), NULL);
        if (outcome == 0 && veltNodeChildCount(texts) > 1)
            outcome = table->registerText(table->registryData, &descriptor->secondText,
                                          veltNodeText(veltNodeChild(texts, 1)), NULL);
    }
    return outcome;
}

/* Declared ahead because layoutField and layoutFields call each other for nested structures. */
static int layoutFields(TypeTable *table, pANTLR3_BASE_TREE fields, VeltType *type, int32_t start);

static int isIdentifier(ANTLR3_UINT32 type)
{
    return type == VL_BUCHSTABEN_ZAHLEN_FOLGE || type == VL_EINZELBUCHSTABE || type == VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE;
}

/* Lays out one field declaration at *position and moves it on. */
static int layoutField(TypeTable *table, pANTLR3_BASE_TREE declaration, VeltType *type, int32_t *position)
{
    FieldRecord *field = calloc(1, sizeof *field);
    if (field == NULL)
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    /* From here the type's vector owns the field. Later returns with an error therefore do not
       free it, and it goes when the type is released. */
    if (type->fields->add(type->fields, field, free) == 0) {
        free(field);
        return table->messages->allocFailed(table->messages, moduleFile, __LINE__);
    }
    pANTLR3_BASE_TREE name = veltNodeChild(declaration, 0);
    pANTLR3_BASE_TREE typePart = veltNodeChild(declaration, 1);
    pANTLR3_BASE_TREE dimensionPart = veltNodeChild(declaration, 2);
    if (name == NULL || typePart == NULL)
        return VELT_BAD_TREE;
    copyTypeName(field->name, veltNodeText(name));
    field->position = *position;
    field->line = (int32_t)veltNodeLine(name);

    int outcome = 0;
    ANTLR3_UINT32 kind = veltNodeType(typePart);
    if (isIdentifier(kind)) {
        const char *typeName = veltNodeText(typePart);
        /* Known structures take precedence over record designators. A type is not yet in this
           table while its own fields are laid out, so its name inside itself goes on to
           lookupRecordDesignator. */
        VeltType *named = table->typesByName->get(table->typesByName, (void *)typeName);
        if (named != NULL) {
            field->fieldKind = VELT_FIELD_STRUCTURE;
            field->type.structure = named;
            /* Length and variable-length mark are copied, not looked up later, which is why a type
               must be laid out completely before others use it. */
            field->elementLength = named->length;
            field->hasVariableLength = named->hasVariableLength;
        } else {
            field->fieldKind = VELT_FIELD_RECORD_DESIGNATOR;
            int32_t length = 0;
            outcome = table->lookupRecordDesignator(table, &field->type.recordDesignator, typeName, typePart,
                                                    &length);
            field->elementLength = length;
        }
    } else if (kind == VELT_NODE_FELDBES) {
        outcome = describeField(table, &field->fieldKind, &field->type.descriptor, typePart, *position);
        field->elementLength = field->type.descriptor.length;
        /* An allocated field has descriptor length 0 and marks itself as variable here. */
        field->hasVariableLength = field->type.descriptor.length == 0;
    } else if (kind == VELT_NODE_RUMPF_PARAMETER_LISTE) {
        field->fieldKind = VELT_FIELD_FUNCTION_POINTER;
        outcome = functionPointerField(table, &field->type.descriptor, &field->parameterCount, typePart, *position);
        field->elementLength = 4;
    } else if (kind == VELT_NODE_STRUKTURLISTE) {
        field->fieldKind = VELT_FIELD_STRUCTURE;
        VeltType *nested = NULL;
        /* A nested structure becomes a type with a number of its own but without a name, and is
           not entered in typesByName. */
        outcome = newType(table, &nested);
        if (outcome == 0) {
            field->type.structure = nested;
            /* Positions inside the nested structure start again at 1 and are relative to it; the
               outer position moves only by its total length below. */
            outcome = layoutFields(table, typePart, nested, 1);
            field->elementLength = nested->length;
            field->hasVariableLength = nested->hasVariableLength;
        }
    } else {
        return VELT_BAD_TREE;
    }
    if (outcome != 0)
        return outcome;
    /* Runs after the element length is known, since that is passed in. It fills the three
       dimensions that the next step multiplies. */
    outcome = table->evaluateDimensions(table->dimensionUserData, field->dimensions, &field->dimensionKind, NULL,
                                        field->elementLength, 0, dimensionPart, declaration, 2);
    if (outcome != 0)
        return outcome;
    /* An element of 4 bytes with dimensions 3, 2 and 1 takes 24 bytes, so a field at position 1 is
       followed by one at 25. */
    field->totalLength = field->elementLength * field->dimensions[0] * field->dimensions[1] * field->dimensions[2];
    *position += field->totalLength;
    type->length += field->totalLength;
    /* One variable field marks the whole type, and through the copies above also the types that
       contain it. */
    type->hasVariableLength |= field->hasVariableLength;
    return 0;
}

/* A group of alternatives overlays its members at one position and takes the room of the
 * largest. */
static int layoutUnion(TypeTable *table, pANTLR3_BASE_TREE group, VeltType *type, int32_t *position)
{
    int32_t largest = 0;
    for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(group); ++i) {
        pANTLR3_BASE_TREE alternative = veltNodeChild(group, i);
        /* The layout calls add to type->length as usual; the value before shows how much this
           alternative took, and is then put back so that alternatives do not add up. */
        int32_t before = type->length;
        /* A copy, so each alternative begins at the same place and the group's own position does
           not move yet. */
        int32_t at = *position;
        int outcome = veltNodeType(alternative) == VELT_NODE_TYPDEKL ? layoutField(table, alternative, type, &at)
                                                               : layoutFields(table, alternative, type, *position);
        int32_t growth = type->length - before;
        type->length = before;
        if (growth > largest)
            largest = growth;
        if (outcome != 0)
            return outcome;
    }
    *position += largest;
    /* At position 5, alternatives of 4 and 8 bytes both start at 5; the type grows by 8 and the
       next field starts at 13. */
    type->length += largest;
    return 0;
}

/* Lays out the members one after the other from start and appends their fields to type. The
   caller's position is not moved; a caller learns the space used from the change in type->length. */
static int layoutFields(TypeTable *table, pANTLR3_BASE_TREE fields, VeltType *type, int32_t start)
{
    int32_t position = start;
    for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(fields); ++i) {
        pANTLR3_BASE_TREE member = veltNodeChild(fields, i);
        /* A member that is not a single declaration is taken as a group of alternatives. */
        int outcome = veltNodeType(member) == VELT_NODE_TYPDEKL ? layoutField(table, member, type, &position)
                                                           : layoutUnion(table, member, type, &position);
        if (outcome != 0)
            return outcome;
    }
    /* Set only once the members were laid out without a failure; it stays NULL if no source is
       current. */
    type->source = table->currentSource != NULL ? *table->currentSource : NULL;
    return 0;
}

/* The type is created first and so gets a lower number than the structures nested in it. If a
   later step fails, it stays in the types vector without being reachable by name. */
static int defineType(TypeTable *table, pANTLR3_BASE_TREE declaration)
{
    pANTLR3_BASE_TREE name = veltNodeChild(declaration, 0);
    pANTLR3_BASE_TREE fields = veltNodeChild(declaration, 1);
    if (name == NULL || fields == NULL)
        return VELT_BAD_TREE;
    VeltType *type = NULL;
    int outcome = newType(table, &type);
    if (outcome != 0)
        return outcome;
    type->line = (int32_t)veltNodeLine(name);
    copyTypeName(type->name, veltNodeText(name));
    outcome = layoutFields(table, fields, type, 1);
    if (outcome != 0)
        return outcome;
    /* No free function is passed because the types vector owns the type. */
    ANTLR3_INT32 put = table->typesByName->put(table->typesByName, type->name, type, NULL);
    /* With duplicates disallowed the first definition keeps the name. The second is reported but
       remains in the types vector, with its number. */
    if (put == ANTLR3_ERR_HASHDUP)
        return REPORT_ERROR(table, name, VELT_MSG_TYPE_TWICE, " %s", type->name);
    return table->messages->fromRuntimeCode(table->messages, put, moduleFile, __LINE__);
}

static void release(TypeTable *table)
{
    /* The name table goes first, while the types it refers to still exist; freeing it does not
       free them. */
    if (table->typesByName != NULL)
        table->typesByName->free(table->typesByName);
    if (table->types != NULL)
        table->types->free(table->types);
    releaseTableWithBorrowedKeys(table->recordDesignators);
    free(table);
}

int createTypeTable(TypeTable **result, SourceFileRecord **currentSource, ConstantValueAccess *constants,
                    MessageContext *messages, CompilerMessages *compilerMessages,
                    RecordDesignatorLookup lookupRecordDesignator, DimensionEvaluator evaluateDimensions,
                    void *registryData, TextRegistry registerText)
{
    *result = NULL;
    /* Zeroed memory lets release run on a half-built table, since members not yet created are
       NULL, and starts the type numbers at 0. */
    TypeTable *table = calloc(1, sizeof *table);
    if (table == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    table->types = antlr3VectorNew(VELT_TYPES_HINT);
    table->typesByName = antlr3HashTableNew(VELT_TYPE_BUCKETS);
    table->recordDesignators = antlr3HashTableNew(VELT_TYPE_BUCKETS);
    if (table->types == NULL || table->typesByName == NULL || table->recordDesignators == NULL) {
        release(table);
        return messages->allocFailed(messages, moduleFile, __LINE__);
    }
    /* Needed for defineType to recognise a repeated name: put then answers ANTLR3_ERR_HASHDUP. */
    table->typesByName->allowDups = ANTLR3_FALSE;
    table->recordDesignators->allowDups = ANTLR3_FALSE;
    /* The caller's entries carry their names. */
    table->recordDesignators->doStrdup = ANTLR3_FALSE;
    table->defineType = defineType;
    table->describeField = describeField;
    table->functionPointerField = functionPointerField;
    table->release = release;
    table->newType = newType;
    table->releaseType = releaseType;
    table->layoutFields = layoutFields;
    table->isBinaryType = isBinaryType;
    table->lookupRecordDesignator = lookupRecordDesignator;
    table->evaluateDimensions = evaluateDimensions;
    /* The pointer itself is kept, so the caller's variable must live as long as the table. The
       other collaborators below are borrowed in the same way and not freed by release. */
    table->currentSource = currentSource;
    table->constants = constants;
    table->messages = messages;
    table->compilerMessages = compilerMessages;
    table->registryData = registryData;
    table->registerText = registerText;
    *result = table;
    return 0;
}
