/* Compiler messages about a source: counted, positioned at a syntax node, remembered when
 * they are errors and handed to the caller's sink with the type letter E, W or I. */
#pragma once

#include "meldungen.h"

#include <antlr3.h>

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VELT_MSG_UNDECLARED = 2,
    VELT_MSG_ERRORS = 51,
    VELT_MSG_WARNINGS = 52,
    VELT_MSG_DURATION = 53,
    VELT_MSG_LINE = 90,
    VELT_MSG_COLUMN = 91,
    VELT_MSG_TOO_FEW_INDICES = 107,
    VELT_MSG_TOO_MANY_INDICES = 108
};

typedef struct CompilerMessages CompilerMessages;

/* The caller's sink; its answer is passed back, and a non-zero answer to a recognition
 * error stops the reporting of the run. */
typedef int (*CompilerMessageSink)(CompilerMessages *compilerMessages, const char *text,
                                   const char *fileName, char kindLetter, int line, int column,
                                   char typeLetter);
/* The raw recognition error before it is formatted: the source buffer and the offset of the
 * error in it, the token, the tree node and the exception. */
typedef int (*RecognitionSink)(CompilerMessages *compilerMessages, const char *fileName,
                               const void *bufferStart, long offset, pANTLR3_COMMON_TOKEN token,
                               pANTLR3_BASE_TREE node, pANTLR3_EXCEPTION exception);

struct CompilerMessages {
    CompilerMessageSink sink;
    RecognitionSink recognitionSink;  /* none: not called */
    int (*reportError)(CompilerMessages *compilerMessages, const char *text, const char *fileName,
                       char kindLetter, int line, int column);
    int (*summary)(CompilerMessages *compilerMessages, const char *fileName, char kindLetter);
    int (*warningV)(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                    char kindLetter, int n, const char *format, va_list arguments);
    int (*warning)(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                   char kindLetter, int n, const char *format, ...) __attribute__((format(printf, 6, 7)));
    int (*errorV)(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                  char kindLetter, int n, const char *format, va_list arguments);
    int (*error)(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                 char kindLetter, int n, const char *format, ...) __attribute__((format(printf, 6, 7)));
    int (*errorUndeclared)(CompilerMessages *compilerMessages, const char *fileName, char kindLetter,
                           pANTLR3_BASE_TREE node);
    int (*checkIndexCount)(CompilerMessages *compilerMessages, const char *fileName, char kindLetter,
                           pANTLR3_BASE_TREE node, unsigned given, unsigned expected,
                           int warnIfFewer, int fewerAllowed);
    int (*release)(CompilerMessages *compilerMessages);
    MessageContext *messages;
    int32_t startTime[2];  /* seconds, microseconds */
    uint32_t errorCount;
    int32_t lastErrorLine;
    int32_t lastErrorColumn;
    char lastErrorText[VELT_OUT_SIZE];
    uint32_t warningCount;
    int32_t reserved;
    void *owner;  /* set by the caller after creation */
};

int createCompilerMessages(CompilerMessages **result, MessageContext *messages,
                           CompilerMessageSink sink, RecognitionSink recognitionSink);

/* The text of a node as 8-bit characters; the empty text without one. */
const char *veltNodeText(const void *node);
/* The same text where it can be read in place, without the string that veltNodeText makes
 * (a new one per call, kept until the parse ends): 1 with *text and *length set (the text
 * holds no NUL byte), 0 when only veltNodeText can give it. */
int veltNodeTextView(const void *node, const char **text, size_t *length);

#ifdef __cplusplus
}
#endif
