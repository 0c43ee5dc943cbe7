/* Numbered messages of the Velt library: the texts of the compiler text table and the
 * caller's output buffer, into which every failure of the library is formatted as
 * "(number) text details". */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VELT_TEXT_COUNT = 256,  /* entries of the compiler text table */
    VELT_OUT_SIZE = 512     /* bytes of the output buffer and of every error text */
};

/* Message numbers shared by the modules. */
enum {
    VELT_MSG_LOOKUP_FAILED = 1,
    VELT_MSG_FRAMEWORK = 41,
    VELT_MSG_NO_MEMORY = 44,
    VELT_MSG_FILE_ERROR = 93,
    VELT_MSG_DUPLICATE_KEY = 94,
    VELT_MSG_BAD_STATE = 138,
    VELT_BAD_TREE = 2000    /* a syntax tree of unexpected shape; no text */
};

typedef struct MessageContext MessageContext;

/* Fills texts with the 256 table texts of the language and answers 0, or answers non-zero
 * with an explanation in errorText (VELT_OUT_SIZE bytes). */
typedef int (*MessageTextLookup)(void *userData, const char **texts, unsigned language,
                                 char *errorText);

/* Caller-owned; filled by initMessages. */
struct MessageContext {
    /* "(n) text n" directly followed by the formatted detail */
    void (*formatIndexed)(MessageContext *messages, int n, const char *format, ...)
        __attribute__((format(printf, 3, 4)));
    int (*allocFailed)(MessageContext *messages, const char *sourceFile, int sourceLine);
    int (*checkState)(MessageContext *messages, int condition, const char *sourceFile, int sourceLine);
    int (*fromRuntimeCode)(MessageContext *messages, int code, const char *sourceFile, int sourceLine);
    unsigned char language;
    const char *texts[VELT_TEXT_COUNT];
    char *out;  /* the caller's VELT_OUT_SIZE bytes */
};

int initMessages(MessageContext *messages, unsigned char language, char *out, void *userData,
                 MessageTextLookup lookup);

/* Text n of the table, the empty text for an empty entry or a number outside it. */
const char *messageText(const MessageContext *messages, int n);

/* Bounded formatting into size bytes, always NUL-terminated; the number of characters
 * written (cut), never negative. */
int veltFormat(char *buffer, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif
