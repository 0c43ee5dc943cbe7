/* Record types of a compile run: structures built from the syntax tree with every field's
 * position and length, numbered, and kept by name. Problems are compiler messages at the
 * offending node in the source being compiled. */
#pragma once

#include "meldungen.h"
#include "quelldateien.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"

#include <antlr3.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* VELT_TYPE_NAME_SIZE and VELT_DIMENSION_WORDS size arrays inside VeltType and FieldRecord, so
   changing either one changes the layout of those structs for all code built against them. */
enum {
    VELT_TYPE_NAME_SIZE = 24,
    VELT_TYPES_HINT = 17,
    VELT_FIELDS_HINT = 20,
    VELT_TYPE_BUCKETS = 127,
    VELT_DIMENSION_WORDS = 10
};

enum {
    VELT_MSG_NO_LENGTH = 27,
    VELT_MSG_NO_PICTURE = 28,
    VELT_MSG_NO_PICTURE_FOR_LENGTH = 29,
    VELT_MSG_TYPE_TWICE = 109,
    VELT_MSG_VARIABLE_LENGTH = 122,
    VELT_MSG_FIELD_DESCRIPTION = 132,
    VELT_MSG_NO_ZWCC_TYPE = 172,
    VELT_MSG_REAL_DECIMALS = 175
};

/* Field kinds. */
enum {
    VELT_FIELD_FIXED = 0,
    VELT_FIELD_ALLOCATED = 1,
    VELT_FIELD_FUNCTION_POINTER = 2,
    VELT_FIELD_STRUCTURE = 3,
    VELT_FIELD_RECORD_DESIGNATOR = 4
};

/* Declared ahead of its body because the RecordDesignatorLookup type below already takes a pointer
   to it. */
typedef struct TypeTable TypeTable;

typedef struct FieldDescriptor {
    int32_t position;
    int32_t length;
    char typeLetter;
    uint8_t decimals;
    int32_t isSet;
    int32_t displayLength;
    char displayLetter;
    uint8_t displayDecimals;
    /* A descriptor merely cleared to zero does not say that the text is absent, because 0 is not
       the marker for that. */
    int32_t firstText;   /* index in the caller's registry, -1 when absent */
    int32_t secondText;
} FieldDescriptor;

typedef struct VeltType {
    char name[VELT_TYPE_NAME_SIZE];  /* empty for a nested structure */
    pANTLR3_VECTOR fields;           /* FieldRecord, owned */
    int32_t length;
    int32_t hasVariableLength;
    int32_t number;
    int32_t unused;                  /* -1 */
    SourceFileRecord *source;
    int32_t line;
} VeltType;

typedef struct FieldRecord {
    char name[VELT_TYPE_NAME_SIZE];
    /* Position 5 lies at offset 4: subtract one before using it as an offset into the record. */
    int32_t position;  /* 1-based */
    int32_t dimensionKind;
    int32_t elementLength;
    int32_t reserved1;
    int32_t totalLength;
    int32_t reserved2;
    int32_t dimensions[VELT_DIMENSION_WORDS];
    int32_t line;
    int32_t hasVariableLength;
    int32_t fieldKind;
    /* The union itself does not tell which member is valid. Read fieldKind first, and change the
       two together. */
    union {
        FieldDescriptor descriptor;  /* kinds 0, 1, 2 */
        VeltType *structure;         /* kind 3 */
        void *recordDesignator;      /* kind 4: the caller's entry */
    } type;
    int32_t parameterCount;
} FieldRecord;

/* The entry comes back as an untyped pointer, so this header needs no knowledge of the caller's
   entry type. */
typedef int (*RecordDesignatorLookup)(TypeTable *table, void **result, const char *name, pANTLR3_BASE_TREE node,
                                      int32_t *lengthSlot);
/* Unlike the lookup above it is given no table, so context beyond its arguments has to come
   through userData. The dimensions pointer carries no length either; an evaluator has to know the
   array's bound itself. */
typedef int (*DimensionEvaluator)(void *userData, int32_t *dimensions, int32_t *kindSlot, int32_t *secondSlot,
                                  int32_t elementLength, int32_t step, pANTLR3_BASE_TREE dimensionNode,
                                  pANTLR3_BASE_TREE declarationNode, int32_t childIndex);

struct TypeTable {
    int (*defineType)(TypeTable *table, pANTLR3_BASE_TREE declaration);
    int (*describeField)(TypeTable *table, int32_t *fieldKind, FieldDescriptor *descriptor,
                         pANTLR3_BASE_TREE description, int32_t position);
    int (*functionPointerField)(TypeTable *table, FieldDescriptor *descriptor, int32_t *parameterCount,
                                pANTLR3_BASE_TREE parameters, int32_t position);
    void (*release)(TypeTable *table);
    int (*newType)(TypeTable *table, VeltType **result);
    /* Takes no table, so it has no way through its argument to remove the type from types or
       typesByName. */
    void (*releaseType)(VeltType *type);
    int (*layoutFields)(TypeTable *table, pANTLR3_BASE_TREE fields, VeltType *type, int32_t start);
    int (*isBinaryType)(char typeLetter);
    RecordDesignatorLookup lookupRecordDesignator;
    DimensionEvaluator evaluateDimensions;
    pANTLR3_VECTOR types;             /* every type made, owned */
    /* Shares its pointers with types: an entry left here after its type is released would dangle. */
    pANTLR3_HASH_TABLE typesByName;   /* named types, not owned */
    int32_t typeCount;
    void *dimensionUserData;
    pANTLR3_HASH_TABLE recordDesignators;
    /* A pointer to the caller's slot: when the caller moves on to another source, the table sees
       it without a call. The slot must therefore outlive the table. */
    SourceFileRecord **currentSource;
    MessageContext *messages;
    CompilerMessages *compilerMessages;
    void *registryData;
    TextRegistry registerText;
    ConstantValueAccess *constants;
};

/* The new table comes back through result, the int being left for the outcome. dimensionUserData
   has no parameter here, so a caller whose evaluator needs it has to store it in the table
   afterwards. */
int createTypeTable(TypeTable **result, SourceFileRecord **currentSource, ConstantValueAccess *constants,
                    MessageContext *messages, CompilerMessages *compilerMessages,
                    RecordDesignatorLookup lookupRecordDesignator, DimensionEvaluator evaluateDimensions,
                    void *registryData, TextRegistry registerText);

#ifdef __cplusplus
}
#endif
