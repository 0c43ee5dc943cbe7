/* The sources of one compile run: the edited text and the include files it names, kept by
 * name, each run through lexer, parser and tree compiler. Include files are read only from
 * below the table's include folder, only as regular files and only up to its size cap. */
#pragma once

#include "meldungen.h"
#include "veltg_compiler_meldungen.h"
#include "veltgkonstantenverwaltung.h"

#include <antlr3.h>

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VELT_NAME_SIZE = 260,          /* name, path and include name of a record */
    VELT_RECORD_BUCKETS = 13,
    VELT_TOKEN_STREAM_HINT = 1025,
    VELT_TREE_STREAM_HINT = 10
};

/* Kinds of source; the kind chooses the start rules and the letter of every message. */
enum { VELT_KIND_QUERY = 0, VELT_KIND_SOURCE = 1, VELT_KIND_INCLUDE = 2 };

enum {
    VELT_MSG_OPEN_FAILED = 45,
    VELT_MSG_READ_FAILED = 46,
    VELT_MSG_CLOSE_FAILED = 47,
    VELT_MSG_FILE_TOO_LONG = 171,
    VELT_MSG_LIST_WRITE_FAILED = 174
};

/* Largest source file that is read (the sources of one run are held in memory at once). */
#define VELT_MAX_SOURCE_SIZE (64u * 1024u * 1024u)

struct VeltLexer_Ctx_struct;
struct VeltParser_Ctx_struct;
struct VeltCompiler_Ctx_struct;
struct TypeTable;
typedef struct SourceFileTable SourceFileTable;
typedef struct SourceFileRecord SourceFileRecord;

/* The caller's text registry: registers text (when given) and stores its index in the slot. */
typedef int (*TextRegistry)(void *registryData, int32_t *indexSlot, const char *text, const char *secondText);
/* Finds the file of an include name: fills path (VELT_NAME_SIZE bytes) and answers 0, 2 to skip
 * the include silently, 3 for an include that is known to fail, anything else when it cannot be
 * read. handle is the compile's include resolver data. */
typedef int (*VeltIncludeResolver)(char *path, const char *name, void *handle);

struct SourceFileTable {
    int (*addText)(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                   char *text, uint32_t length, const char *name, const char *path, SourceFileRecord *parent);
    int (*addIncludeText)(SourceFileTable *table, void *registryData, TextRegistry registry,
                          SourceFileRecord **result, char *text, uint32_t length, const char *name,
                          const char *path, SourceFileRecord *parent);
    int (*addFile)(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                   const char *name, SourceFileRecord *parent);
    int (*findOrReadInclude)(SourceFileTable *table, void *registryData, TextRegistry registry,
                             SourceFileRecord **result, const char *name, SourceFileRecord *parent);
    int (*listIncludes)(SourceFileTable *table, FILE *stream, const char *text);
    int (*contains)(SourceFileTable *table, const char *name);
    void (*release)(SourceFileTable *table);
    int32_t defaultKind;
    int32_t callerTag;
    MessageContext *messages;
    CompilerMessages *compilerMessages;
    int32_t *abortCode;  /* the caller's; shared by every record of the run */
    /* The caller's atomic int, set from any thread to end the run early; null: none. */
    const void *stopRequest;
    pANTLR3_HASH_TABLE records;
    /* Resolved folder that every file read must lie below; empty: no file is read. */
    char includeFolder[VELT_NAME_SIZE];
    uint32_t maxFileSize;
    /* how the compiler finds the file of an include; by default the name itself */
    VeltIncludeResolver resolveInclude;
};

struct SourceFileRecord {
    int (*compile)(SourceFileRecord *record, ConstantTable *constants, struct TypeTable *types, void *userValue);
    char *text;
    int32_t ownsText;
    uint32_t length;
    int32_t kind;
    int32_t callerTag;
    char kindLetter;
    char name[VELT_NAME_SIZE];
    char path[VELT_NAME_SIZE];
    char includeName[VELT_NAME_SIZE];
    int32_t fileIndex;
    SourceFileTable *table;
    struct VeltLexer_Ctx_struct *lexer;
    struct VeltParser_Ctx_struct *parser;
    struct VeltParser_Ctx_struct *parentParser;
    pANTLR3_COMMON_TREE_NODE_STREAM treeNodes;
    struct VeltCompiler_Ctx_struct *compiler;
    struct VeltCompiler_Ctx_struct *parentCompiler;
    pANTLR3_BASE_TREE resultTree;
    MessageContext *messages;
    CompilerMessages *compilerMessages;
    int32_t *abortCode;
    const void *stopRequest; /* the table's */
    /* The token stream over the lexer; the parser takes it over when there is one. */
    pANTLR3_COMMON_TOKEN_STREAM tokenStream;
    /* Makes the nil trees while the record has no parser; released with the record. */
    pANTLR3_BASE_TREE_ADAPTOR treeAdaptor;
    /* The node stream's own step, which the stop-aware one of treeNodes calls. */
    void (*consumeNode)(pANTLR3_INT_STREAM stream);
};

int newSourceFileTable(SourceFileTable **result, MessageContext *messages, CompilerMessages *compilerMessages,
                       int32_t *abortCode);
int createSourceFileTable(SourceFileTable **result, MessageContext *messages, CompilerMessages *compilerMessages,
                          int32_t *abortCode, int32_t defaultKind);
/* An atomic int (C11 atomic_int, std::atomic<int>) that another thread may set to non-zero
 * while a compile of the table's records runs: the parsers then step to the end of their input
 * at their next token and see only that end from their next recursive rule on, and the tree
 * compiler does not run. The caller keeps it alive. */
void sourceFileTableSetStopRequest(SourceFileTable *table, const void *request);
/* Whether the stop of the record's run was asked for. */
int sourceFileStopRequested(const SourceFileRecord *record);
/* Sets the folder below which files are read (resolved now); 0, or -1 when it is no folder. */
int sourceFileTableSetIncludeFolder(SourceFileTable *table, const char *folder);

int newSourceFile(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                  char *text, uint32_t length, const char *name, const char *path, int32_t kind,
                  SourceFileRecord *parent);
int readSourceFile(SourceFileTable *table, void *registryData, TextRegistry registry, SourceFileRecord **result,
                   const char *name, int32_t kind, SourceFileRecord *parent);

int sourceFileCompile(SourceFileRecord *record, ConstantTable *constants, struct TypeTable *types, void *userValue);
int sourceFileSetupParser(SourceFileRecord *record);
int sourceFileRunParserAndCompiler(SourceFileRecord *record, struct TypeTable *types, ConstantTable *constants,
                                   void *userValue);
void releaseSourceFile(SourceFileRecord *record);

/* The letter of a kind: "d", "s", "i", else "?". */
char veltKindLetter(int32_t kind);

#ifdef __cplusplus
}
#endif
