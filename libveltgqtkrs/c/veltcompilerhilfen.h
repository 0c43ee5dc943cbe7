/* Services of the generated Velt tree compiler: its creation over a tree node stream with the
 * class tables (shared with the compilers of included files), the raising of its own
 * exceptions, labels and jumps, the loop and switch targets of the current body, and the
 * hand-over of declarations and includes to the tables of the compile. Nothing here creates,
 * links, raises or changes anything while the compiler backtracks. */
#pragma once

#include "klasse.h"
#include "meldungen.h"
#include "veltparsermemo.h"

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VeltCompiler_Ctx_struct;
struct SourceFileTable;
struct SourceFileRecord;
struct TypeTable;
struct ConstantTable;

enum {
    VELT_KLASSEN_BUCKETS = 5,
    VELT_INCLUDE_NAME_SIZE = 505,   /* an include name of up to 504 characters */
    /* includes nest at most this deep: each level compiles on the stack of the one above */
    VELT_MAX_INCLUDE_DEPTH = 64,
    VELT_MSG_INCLUDE_ZW = 162
};

/* Results of an include resolver. */
enum { VELT_INCLUDE_RESOLVED = 0, VELT_INCLUDE_SKIP = 2, VELT_INCLUDE_FAILED = 3 };

/* Whether an include path is already in the source-file table. */
typedef int (*IncludeKnownCheck)(struct SourceFileTable *table, const char *path);

void raiseCompilerException(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 number, const char *name,
                            const char *text, void *custom, pANTLR3_BASE_TREE node);
/* VC_COMPILE_EXCEPTION and VC_FILE_EXCEPTION at node. */
void raiseCompileException(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_BASE_TREE node);
void raiseFileException(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_BASE_TREE node);

/* A compiler over nodes, sharing the class tables of parent when given; none when memory runs
 * out. Its free operation is freeCompiler. */
struct VeltCompiler_Ctx_struct *createCompiler(pANTLR3_COMMON_TREE_NODE_STREAM nodes, MessageContext *messages,
                                               struct SourceFileTable *sourceFileTable,
                                               struct SourceFileRecord *sourceFile,
                                               struct ConstantTable *constantTable, struct TypeTable *typeManager,
                                               void *includeResolver, pANTLR3_STRING_FACTORY inputStrings,
                                               struct VeltCompiler_Ctx_struct *parent);
/* 0, or non-zero after freeing the context. */
int setupCompilerTables(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_STRING_FACTORY inputStrings);
void freeCompiler(struct VeltCompiler_Ctx_struct *ctx);
/* The node stream's look-ahead that steps over list roots left in the parser's tree. */
ANTLR3_UINT32 nilSkippingLA(pANTLR3_INT_STREAM stream, ANTLR3_INT32 i);

/* VL_POS_INT_STRING_LITERAL, VL_NEG_INT_STRING_LITERAL, VL_POS_DEC_STRING_LITERAL and
 * VL_NEG_DEC_STRING_LITERAL: quoted numbers, strings and numbers alike. */
ANTLR3_BOOLEAN isNumberLikeString(ANTLR3_UINT32 type);

Klasse *currentKlasse(struct VeltCompiler_Ctx_struct *ctx);
Rumpf *currentRumpf(struct VeltCompiler_Ctx_struct *ctx);

ANTLR3_BOOLEAN startKlasse(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE node);
/* The end of a class rule on every path: the class keeps its compiled tree, and the class that
 * was current before it is current again (an include inside a class may hold classes of its own). */
void endKlasse(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE classTree, Klasse *enclosing);
/* The body that the definition opened, or none (another body is open, or it was refused). */
Rumpf *beginRumpf(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE definition);
/* Closes the body that beginRumpf opened; a body file imported inside it leaves it open. */
void endRumpf(struct VeltCompiler_Ctx_struct *ctx, Rumpf *opened);
/* Where the body definition at the next node ends when opening it raised an error, else 0. */
ANTLR3_MARKER refusedRumpfEnd(struct VeltCompiler_Ctx_struct *ctx);
/* Passes over what the resynchronisation left of a refused body, up to refusedRumpfEnd's answer. */
void skipRefusedRumpf(struct VeltCompiler_Ctx_struct *ctx, ANTLR3_MARKER end);
void addCurrentParameter(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE parameter);

/* The latest error of the compile, none before the first; every error is a new one. */
pANTLR3_EXCEPTION veltLatestError(struct VeltCompiler_Ctx_struct *ctx);
/* Whether no error came up since veltLatestError answered latest. */
ANTLR3_BOOLEAN veltNoErrorSince(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_EXCEPTION latest);
void defineType(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE node);
void declareVariable(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE node);
/* A union member ^(-> VARBES FELD) is a variable of the current body. */
void declareUnionMember(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE member);
void defineConstantOf(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE definition);

void compileInclude(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE node, IncludeKnownCheck isKnown);
int sourceFileKnown(struct SourceFileTable *table, const char *path);
int neverKnown(struct SourceFileTable *table, const char *path);
/* The resolver without an editor: the path is the name itself, read below the include folder.
 * 0, 2 for an empty name or a folder, 1 for a name too long for the path. */
int resolveIncludeByName(char *path, const char *name, void *handle);

/* A label and a jump linked through the jump's user pointer. */
void emitLabelForwJumpBack(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE *jump, pANTLR3_BASE_TREE *label);
void emitLabelBackJumpForw(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE *jump, pANTLR3_BASE_TREE *label);
void emitLabelBackJumpIfNotForw(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE *jump,
                                pANTLR3_BASE_TREE *label);
pANTLR3_BASE_TREE newLabel(struct VeltCompiler_Ctx_struct *ctx, ANTLR3_UINT32 type);
pANTLR3_BASE_TREE jumpTo(struct VeltCompiler_Ctx_struct *ctx, ANTLR3_UINT32 type, pANTLR3_BASE_TREE label);

/* The targets of a loop (both) or a switch (no continue target) in the current body. */
void pushLoopTargets(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE breakTarget,
                     pANTLR3_BASE_TREE continueTarget);
void popLoopTargets(struct VeltCompiler_Ctx_struct *ctx, int withContinue);
/* The jump of a break or continue at node, or none after raising that there is no target. */
pANTLR3_BASE_TREE breakJump(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE node);
pANTLR3_BASE_TREE continueJump(struct VeltCompiler_Ctx_struct *ctx, pANTLR3_BASE_TREE node);

#ifdef __cplusplus
}
#endif
