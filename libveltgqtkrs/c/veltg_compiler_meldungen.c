/*
 * Turns a message number, a printf-style detail and a syntax node into one finished text with line
 * and column, and hands it to the caller's sink. Errors go through the reportError member, which
 * counts them and keeps the last one; warnings are only counted on their way to the sink. The
 * sink's answer travels back unchanged, so the caller decides whether work goes on. The object
 * comes from createCompilerMessages, which also reads the clock that summary later measures the
 * duration against.
 */
#include "veltg_compiler_meldungen.h"

#include "veltnodes.h"
#include "zwzeit.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char moduleFile[] = "veltg_compiler_meldungen.c";

/* The result is never NULL, so callers can hand it to strcmp or read its first character without a
   test of their own. */
const char *veltNodeText(const void *node)
{
    if (node == NULL)
        return "";
    pANTLR3_STRING text = veltNodeString(node);
    return text != NULL && text->chars != NULL ? (const char *)text->chars : "";
}

/* *text and *length are written only right before the answer 1; after a 0 they still hold what the
   caller put there. */
int veltNodeTextView(const void *node, const char **text, size_t *length)
{
    if (node == NULL || veltNodeIsNil(node))
        return 0;
    pANTLR3_COMMON_TOKEN token = veltNodeToken(node);
    if (token == NULL)
        return 0;
    const char *chars = NULL;
    size_t size = 0;
    switch (token->textState) {
    case ANTLR3_TEXT_CHARP:
        /* A NULL pointer leaves chars NULL and ends in the answer 0 at the check behind the
           switch. */
        chars = (const char *)token->tokText.chars;
        size = chars != NULL ? strlen(chars) : 0;
        break;
    case ANTLR3_TEXT_STRING:
        if (token->tokText.text == NULL || token->tokText.text->chars == NULL)
            return 0;
        chars = (const char *)token->tokText.text->chars;
        size = strlen(chars);
        break;
    default:
        /* a token of the 8-bit input holds where its characters lie in it */
        if (token->type == ANTLR3_TOKEN_EOF || token->input == NULL
            || token->input->encoding != ANTLR3_ENC_8BIT || token->stop < token->start)
            return 0;
        chars = (const char *)token->start;
        /* stop addresses the last character itself, hence the + 1: start 100 and stop 102 give 3
           characters. */
        size = (size_t)(token->stop - token->start + 1);
        /* The other two cases stop at a NUL through strlen; this one takes its length from
           addresses and has to look for one. */
        if (memchr(chars, '\0', size) != NULL)
            return 0;
        break;
    }
    if (chars == NULL)
        return 0;
    *text = chars;
    *length = size;
    return 1;
}

static void nodePosition(pANTLR3_BASE_TREE node, int *line, int *column)
{
    *line = 0;
    *column = 0;
    if (node == NULL)
        return;
    *line = (int)veltNodeLine(node);
    int position = (int)veltNodeCharPosition(node);
    *column = (*line == 0 && position == 0) ? 0 : position + 1;
}

/* text must have room for VELT_OUT_SIZE bytes. The caller's argument list is used up here, so the
   caller may only end it afterwards. */
static void buildText(CompilerMessages *compilerMessages, char *text, int n, const char *format,
                      va_list arguments)
{
    char detail[VELT_OUT_SIZE];
    /* vsnprintf cuts a detail that is too long to fit the buffer and still ends it with a NUL. */
    vsnprintf(detail, sizeof detail, format, arguments);
    veltFormat(text, VELT_OUT_SIZE, "%s%s", messageText(compilerMessages->messages, n), detail);
}

static int reportError(CompilerMessages *compilerMessages, const char *text, const char *fileName,
                       char kindLetter, int line, int column)
{
    /* Count and position are stored before the sink runs, so a sink that looks into the object
       already sees this error included. */
    ++compilerMessages->errorCount;
    compilerMessages->lastErrorLine = line;
    compilerMessages->lastErrorColumn = column;
    /* The text is copied because errorV passes a buffer on its own stack. Going through "%s" keeps
       percent signs in the text from being read as format directives. */
    veltFormat(compilerMessages->lastErrorText, VELT_OUT_SIZE, "%s", text);
    return compilerMessages->sink(compilerMessages, compilerMessages->lastErrorText, fileName,
                                  kindLetter, line, column, 'E');
}

static int errorV(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                  char kindLetter, int n, const char *format, va_list arguments)
{
    char text[VELT_OUT_SIZE];
    buildText(compilerMessages, text, n, format, arguments);
    int line;
    int column;
    nodePosition(node, &line, &column);
    /* The call goes through the member and not the static function, so a replaced reportError also
       receives the errors raised here. */
    return compilerMessages->reportError(compilerMessages, text, fileName, kindLetter, line, column);
}

static int error(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                 char kindLetter, int n, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = errorV(compilerMessages, node, fileName, kindLetter, n, format, arguments);
    va_end(arguments);
    return result;
}

static int warningV(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                    char kindLetter, int n, const char *format, va_list arguments)
{
    char text[VELT_OUT_SIZE];
    buildText(compilerMessages, text, n, format, arguments);
    int line;
    int column;
    nodePosition(node, &line, &column);
    /* A warning leaves the last error alone. The sink gets a buffer on this stack, so a sink that
       wants to keep the text must copy it. */
    ++compilerMessages->warningCount;
    return compilerMessages->sink(compilerMessages, text, fileName, kindLetter, line, column, 'W');
}

static int warning(CompilerMessages *compilerMessages, pANTLR3_BASE_TREE node, const char *fileName,
                   char kindLetter, int n, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = warningV(compilerMessages, node, fileName, kindLetter, n, format, arguments);
    va_end(arguments);
    return result;
}

static int errorUndeclared(CompilerMessages *compilerMessages, const char *fileName, char kindLetter,
                           pANTLR3_BASE_TREE node)
{
    return error(compilerMessages, node, fileName, kindLetter, VELT_MSG_UNDECLARED, " %s",
                 veltNodeText(node));
}

/* With 1 index given and 2 expected, fewerAllowed 0 reports an error ending in "1/2"; fewerAllowed
   1 gives a warning if warnIfFewer is set and silence otherwise. warnIfFewer has no effect while
   fewerAllowed is 0. */
static int checkIndexCount(CompilerMessages *compilerMessages, const char *fileName, char kindLetter,
                           pANTLR3_BASE_TREE node, unsigned given, unsigned expected,
                           int warnIfFewer, int fewerAllowed)
{
    /* The counts travel as bytes. */
    unsigned givenCount = given & 0xFFu;
    /* Only the low eight bits take part in the comparison, so 257 counts as 1. */
    unsigned expectedCount = expected & 0xFFu;
    const char *name = veltNodeText(node);
    if (givenCount > expectedCount)
        return error(compilerMessages, node, fileName, kindLetter, VELT_MSG_TOO_MANY_INDICES,
                     " %s, %u/%u", name, givenCount, expectedCount);
    if (givenCount < expectedCount) {
        if (!fewerAllowed)
            return error(compilerMessages, node, fileName, kindLetter, VELT_MSG_TOO_FEW_INDICES,
                         " %s, %u/%u", name, givenCount, expectedCount);
        if (warnIfFewer)
            return warning(compilerMessages, node, fileName, kindLetter, VELT_MSG_TOO_FEW_INDICES,
                           " %s, %u/%u", name, givenCount, expectedCount);
    }
    return 0;
}

static int summary(CompilerMessages *compilerMessages, const char *fileName, char kindLetter)
{
    MessageContext *messages = compilerMessages->messages;
    /* The last error goes to messages->out, separately from the totals sent to the sink. Without
       an error, out is not written by this step. */
    if (compilerMessages->errorCount > 0)
        veltFormat(messages->out, VELT_OUT_SIZE, "%s %d, %s %d: %s", messageText(messages, VELT_MSG_LINE),
                   compilerMessages->lastErrorLine, messageText(messages, VELT_MSG_COLUMN),
                   compilerMessages->lastErrorColumn, compilerMessages->lastErrorText);
    int32_t now[2] = { 0, 0 };
    zwzeitMicro(now);
    /* Widening before the subtraction keeps the product in 64 bits, and the microsecond part may
       be negative: from 10 s 900000 to 12 s 100000 is 2000000 - 800000 = 1200000 us. */
    int64_t elapsed = ((int64_t)now[0] - compilerMessages->startTime[0]) * 1000000
                      + ((int64_t)now[1] - compilerMessages->startTime[1]);
    char text[253];
    veltFormat(text, sizeof text, "%s: %u, %s: %u, %s: %llu us", messageText(messages, VELT_MSG_ERRORS),
               compilerMessages->errorCount, messageText(messages, VELT_MSG_WARNINGS),
               compilerMessages->warningCount, messageText(messages, VELT_MSG_DURATION),
               (unsigned long long)elapsed);
    /* Line and column 0 mark a text without a position; 'I' changes neither counter. */
    return compilerMessages->sink(compilerMessages, text, fileName, kindLetter, 0, 0, 'I');
}

static int release(CompilerMessages *compilerMessages)
{
    /* Frees only the object itself; messages and owner are borrowed and stay with the caller. */
    free(compilerMessages);
    return 0;
}

int createCompilerMessages(CompilerMessages **result, MessageContext *messages,
                           CompilerMessageSink sink, RecognitionSink recognitionSink)
{
    *result = NULL;
    /* malloc leaves the memory unset, so each member is assigned below; a new member needs its own
       line here. */
    CompilerMessages *compilerMessages = malloc(sizeof *compilerMessages);
    if (compilerMessages == NULL)
        return messages->allocFailed(messages, moduleFile, __LINE__);
    compilerMessages->sink = sink;
    compilerMessages->recognitionSink = recognitionSink;
    compilerMessages->reportError = reportError;
    compilerMessages->summary = summary;
    compilerMessages->warningV = warningV;
    compilerMessages->warning = warning;
    compilerMessages->errorV = errorV;
    compilerMessages->error = error;
    compilerMessages->errorUndeclared = errorUndeclared;
    compilerMessages->checkIndexCount = checkIndexCount;
    compilerMessages->release = release;
    compilerMessages->messages = messages;
    compilerMessages->startTime[0] = 0;
    compilerMessages->startTime[1] = 0;
    zwzeitMicro(compilerMessages->startTime);
    compilerMessages->errorCount = 0;
    compilerMessages->warningCount = 0;
    /* Stays without meaning until the first error. */
    compilerMessages->lastErrorLine = 0;
    compilerMessages->lastErrorColumn = 0;
    compilerMessages->lastErrorText[0] = '\0';
    compilerMessages->reserved = 0;
    compilerMessages->owner = NULL;
    *result = compilerMessages;
    return 0;
}
