/* Recognition errors of lexer, parser and tree compiler as numbered compiler messages with
 * file, kind letter, line and column; the raw error goes to the caller's recognition sink
 * first. The first report that the sink answers with non-zero stops all further reports of
 * the run (the table's abort code). */
#pragma once

#include "quelldateien.h"

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VELT_MESSAGE_LIMIT = 1024,      /* a recognition error text stays below this */
    VELT_DISPLAY_NAME_SIZE = 80
};

/* Exception types beyond the runtime's and the lexer's. */
enum {
    VP_NO_MAIN_EXCEPTION = 101,
    VP_RESERVED_WORD_EXCEPTION = 102,
    VP_EMPTY_RUMPF_EXCEPTION = 103,
    VP_MISSING_VARLIST_EXCEPTION = 104,
    VP_NAME_LENGTH_EXCEPTION = 105,
    VP_INVALID_EXPRESSION_EXCEPTION = 106,
    VP_RECURSIVE_INCLUDE_EXCEPTION = 107,
    VP_NESTING_EXCEPTION = 108,
    VC_FILE_EXCEPTION = 200,
    VC_SUBTREE_ABORT = 201,
    VC_MISSING_LOOP_EXCEPTION = 202,
    VC_RUMPF_DOPPELT_EXCEPTION = 203,
    VC_SYSTEM_EXCEPTION = 204,
    VC_COMPILE_EXCEPTION = 205,
    VC_MISSING_LOOP_SWITCH_EXCEPTION = 206
};

/* Error display routines of the three recognizers of a source-file record. */
void lexerErrorDisplay(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *tokenNames);
void parserErrorDisplay(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *tokenNames);
void compilerErrorDisplay(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *tokenNames);

void notifyRecognitionSink(SourceFileRecord *record, const void *bufferStart, long offset,
                           pANTLR3_COMMON_TOKEN token, pANTLR3_BASE_TREE node, pANTLR3_EXCEPTION exception);

/* Reports one exception; the abort code or the sink's answer. */
int formatRecognitionError(SourceFileRecord *record, pANTLR3_EXCEPTION exception, pANTLR3_COMMON_TOKEN token,
                           pANTLR3_STRING text, pANTLR3_UINT8 *tokenNames);
/* The generic syntax-error text in output; the length the whole text needs. */
int formatSyntaxError(char *output, int size, const MessageContext *texts, pANTLR3_EXCEPTION exception,
                      pANTLR3_STRING text, pANTLR3_UINT8 *tokenNames);
/* The name a message shows for a token number, in buffer (VELT_DISPLAY_NAME_SIZE bytes) or
 * in the table. */
const char *tokenDisplayName(const MessageContext *texts, char *buffer, ANTLR3_INT32 number,
                             pANTLR3_UINT8 *tokenNames);
/* The line comment right after the last default-channel token read, or none. */
pANTLR3_COMMON_TOKEN commentBeforeMissingSemicolon(pANTLR3_COMMON_TOKEN_STREAM tokens);

#ifdef __cplusplus
}
#endif
