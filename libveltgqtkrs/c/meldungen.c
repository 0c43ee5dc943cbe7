/*
 * Formats numbered failure messages into the caller's output buffer and, except in the indexed
 * form, answers the number too, so that a failing function can report and return in one statement.
 * initMessages fetches the texts and, once that succeeds, puts the formatting functions into the
 * context, through which other modules call them. A new message overwrites the buffer from its
 * start, so it holds just the latest one.
 */
#include "meldungen.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static int formatV(char *buffer, int size, const char *format, va_list arguments)
{
    if (size <= 0)
        return 0;
    int written = vsnprintf(buffer, (size_t)size, format, arguments);
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    /* vsnprintf answers the full length even when it cuts: ten characters into a size of 8 give
       10, but 7 are stored, so the answer is 7. */
    return written < size ? written : size - 1;
}

int veltFormat(char *buffer, int size, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int written = formatV(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}

const char *messageText(const MessageContext *messages, int n)
{
    /* Numbers 0 to 255 index the table; VELT_BAD_TREE (2000) lies outside and gets the empty text. */
    if (messages == NULL || n < 0 || n >= VELT_TEXT_COUNT || messages->texts[n] == NULL)
        return "";
    return messages->texts[n];
}

static void formatIndexed(MessageContext *messages, int n, const char *format, ...)
{
    char detail[VELT_OUT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    /* The detail is finished in its own buffer before out is written, so an argument may still
       point into out. */
    formatV(detail, sizeof detail, format, arguments);
    va_end(arguments);
    veltFormat(messages->out, VELT_OUT_SIZE, "(%d) %s%s", n, messageText(messages, n), detail);
}

static int allocFailed(MessageContext *messages, const char *sourceFile, int sourceLine)
{
    veltFormat(messages->out, VELT_OUT_SIZE, "(%d) %s, %s(%d)", VELT_MSG_NO_MEMORY,
               messageText(messages, VELT_MSG_NO_MEMORY), sourceFile, sourceLine);
    return VELT_MSG_NO_MEMORY;
}

static int checkState(MessageContext *messages, int condition, const char *sourceFile, int sourceLine)
{
    if (condition)
        return 0;
    veltFormat(messages->out, VELT_OUT_SIZE, "(%d) %s %s(%d)", VELT_MSG_BAD_STATE,
               messageText(messages, VELT_MSG_BAD_STATE), sourceFile, sourceLine);
    return VELT_MSG_BAD_STATE;
}

/* Result codes of the ANTLR 3 C runtime, checked against it when the library builds. */
enum { RUNTIME_SUCCESS = 0, RUNTIME_NO_MEMORY = 1, RUNTIME_NO_FILE = 2, RUNTIME_DUPLICATE = 3 };

static int fromRuntimeCode(MessageContext *messages, int code, const char *sourceFile, int sourceLine)
{
    int n;
    switch (code) {
    case RUNTIME_SUCCESS:
        return 0;
    case RUNTIME_NO_MEMORY:
        return allocFailed(messages, sourceFile, sourceLine);
    case RUNTIME_NO_FILE:
        n = VELT_MSG_FILE_ERROR;
        break;
    case RUNTIME_DUPLICATE:
        n = VELT_MSG_DUPLICATE_KEY;
        break;
    /* The answer is the same for all unlisted codes, so the message keeps the code itself as retc. */
    default:
        veltFormat(messages->out, VELT_OUT_SIZE, "(%d) %s retc=%d, %s(%d)", VELT_MSG_FRAMEWORK,
                   messageText(messages, VELT_MSG_FRAMEWORK), code, sourceFile, sourceLine);
        return VELT_MSG_FRAMEWORK;
    }
    veltFormat(messages->out, VELT_OUT_SIZE, "(%d) %s %s(%d)", n, messageText(messages, n),
               sourceFile, sourceLine);
    return n;
}

int initMessages(MessageContext *messages, unsigned char language, char *out, void *userData,
                 MessageTextLookup lookup)
{
    messages->out = out;
    messages->language = language;
    out[0] = '\0';
    char errorText[VELT_OUT_SIZE] = "";
    /* A missing lookup counts as a failure with an empty explanation. */
    int result = lookup != NULL ? lookup(userData, messages->texts, language, errorText) : 1;
    if (result != 0) {
        messages->formatIndexed = NULL;
        messages->allocFailed = NULL;
        messages->checkState = NULL;
        messages->fromRuntimeCode = NULL;
        /* The lookup may have filled all 512 bytes without a terminator. */
        errorText[sizeof errorText - 1] = '\0';
        veltFormat(out, VELT_OUT_SIZE, "(%d) %s %s", VELT_MSG_LOOKUP_FAILED, "Error from getptx:", errorText);
        return 1;
    }
    /* 0 is the success code, so its text is empty whatever the table held. */
    messages->texts[0] = "";
    messages->formatIndexed = formatIndexed;
    messages->allocFailed = allocFailed;
    messages->checkState = checkState;
    messages->fromRuntimeCode = fromRuntimeCode;
    return 0;
}
