/* The parser and tree-compiler stages as the source files call them: the parser builds the
 * syntax tree of the record's kind, the tree compiler walks it with the entry rule of that
 * kind. */
#pragma once

#include "quelldateien.h"
#include "veltnodes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* After the token stream exists: makes the record's parser and installs its error display.
 * 0 or 44. */
int veltSetupParserStage(SourceFileRecord *record);
/* Runs the parser start rule of the record's kind; the syntax tree or none. */
VeltNode *veltRunParserStage(SourceFileRecord *record);
/* The adaptor that makes the record's trees; none when it cannot be made. */
pANTLR3_BASE_TREE_ADAPTOR veltTreeAdaptor(SourceFileRecord *record);
/* Makes the record's compiler over its tree node stream and installs its error display.
 * 0 or 44. */
int veltSetupCompilerStage(SourceFileRecord *record, ConstantTable *constants, struct TypeTable *types,
                           void *userValue);
/* Runs the compiler start rule of the record's kind; the result tree or none. */
pANTLR3_BASE_TREE veltRunCompilerStage(SourceFileRecord *record);
/* Errors counted by the record's recognizers so far: lexer, parser and compiler. */
ANTLR3_UINT32 veltCountedErrors(SourceFileRecord *record);
/* Errors counted by the record's compiler alone (none without one). */
ANTLR3_UINT32 veltCompilerErrors(SourceFileRecord *record);
/* Raises VC_SYSTEM_EXCEPTION through the record's compiler (nothing without one). */
void veltRaiseSystemException(SourceFileRecord *record, pANTLR3_BASE_TREE node);
/* Name, source and line of the earlier body definition that a 203 exception carries. */
int veltEarlierDefinition(void *custom, const char **name, SourceFileRecord **source, int *line);
/* The source-file record of a parser or tree-compiler recognizer; none without one. */
SourceFileRecord *veltParserRecord(pANTLR3_BASE_RECOGNIZER recognizer);
SourceFileRecord *veltCompilerRecord(pANTLR3_BASE_RECOGNIZER recognizer);
/* Releases compiler, tree node stream, parser and what the stages made for the record. */
void veltReleaseStages(SourceFileRecord *record);

#ifdef __cplusplus
}
#endif
