/*
 * Turns an exception raised by the lexer, parser or tree compiler into one translated message with
 * a line and a column. The three display routines fetch the source-file record and the pending
 * exception, hand the raw error to the recognition sink, then call formatRecognitionError. That
 * function picks the text by exception type, builds it in a fixed-size MessageText and passes it
 * to reportError. The answer is kept in the abort code the record points to, and once that is
 * non-zero no further message reaches reportError.
 */
#include "veltfehlerberichte.h"

#include "VeltLexer.h"
#include "veltlexertools.h"
#include "veltnodes.h"
#include "veltstages.h"
#include "zwltoax.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Numbers under which messageText looks up the translated texts, so each value has to agree with
   the message table. TEXT_MESSAGE_TOO_LONG doubles as an abort code. */
enum {
    TEXT_UNKNOWN = 7,
    TEXT_SYNTAX_ERROR = 8,
    TEXT_UNKNOWN_EXCEPTION = 9,
    TEXT_SEMICOLON = 10,
    TEXT_MISSING_SYMBOL = 11,
    TEXT_END_OF_FILE = 13,
    TEXT_NUMBER = 14,
    TEXT_UNWANTED_SYMBOL = 15,
    TEXT_EXPECTED_SYMBOL = 18,
    TEXT_EXPECTED_SET = 20,
    TEXT_MESSAGE_TOO_LONG = 21,
    TEXT_INCOMPLETE = 22,
    TEXT_PREDICATE = 23,
    TEXT_COMMENT_IN_DOXYGEN = 25,
    TEXT_OPEN_FAILED = 45,
    TEXT_NO_MAIN = 68,
    TEXT_NO_HEADER = 69,
    TEXT_BODY_TWICE = 70,
    TEXT_RESERVED_WORD = 72,
    TEXT_MISSING_SEMICOLON = 75,
    TEXT_SEMICOLON_DOC_COMMENT = 76,
    TEXT_SEMICOLON_AMP_COMMENT = 77,
    TEXT_SEMICOLON_LINE_COMMENT = 78,
    TEXT_NO_RETURN = 79,
    TEXT_COMMENT_NOT_CLOSED = 80,
    TEXT_MISSING_VARLIST = 81,
    TEXT_PAREN_OPEN = 82,
    TEXT_PAREN_CLOSE = 83,
    TEXT_BRACKET_OPEN = 84,
    TEXT_BRACKET_CLOSE = 85,
    TEXT_BRACE_OPEN = 86,
    TEXT_BRACE_CLOSE = 87,
    TEXT_COMMA = 88,
    TEXT_SURPLUS_BRACE = 89,
    TEXT_LINE = 90,
    TEXT_NAME_TOO_LONG = 112,
    TEXT_INVALID_EXPRESSION = 123,
    TEXT_BREAK_OUTSIDE_LOOP = 124,
    TEXT_EXPECTED_ACTUAL = 128,
    TEXT_SUBTREE_FAILED = 134,
    TEXT_FILE_FAILED = 135,
    TEXT_RECURSIVE_INCLUDE = 159,
    TEXT_NESTING_TOO_DEEP = 176,
    TEXT_DDNAME = 169
};

/* Token types and exception kinds of the runtime (checked against it when the library builds). */
enum {
    /* The runtime's end-of-input type is unsigned with all bits set. It equals -1 only after the
       cast to ANTLR3_INT32, which is why token numbers are cast before they are compared or
       displayed. */
    END_OF_INPUT = -1,
    EX_RECOGNITION = 1,
    EX_MISMATCHED_TOKEN = 2,
    EX_NO_VIABLE_ALT = 3,
    EX_MISMATCHED_SET = 4,
    EX_EARLY_EXIT = 5,
    EX_FAILED_PREDICATE = 6,
    EX_UNWANTED_TOKEN = 9,
    EX_MISSING_TOKEN = 10
};

/* Upper limit on the names listed from an expected set; a larger set is closed with ", ...". */
enum { EXPECTED_SET_SHOWN = 8 };

/* The symbols as written, for the display of their token numbers. */
static const char *symbolText(ANTLR3_INT32 number)
{
    switch (number) {
    case VL_BIT_NICHT: return "~";
    case VL_BIT_ODER: return "|";
    case VL_BIT_SHIFT_LINKS: return "<<";
    case VL_BIT_SHIFT_RECHTS: return ">>";
    case VL_BIT_UND: return "&";
    case VL_BIT_XOR: return "^";
    case VL_DOPPELPUNKT: return ":";
    case VL_GLEICH: return "==";
    case VL_GLEICH_STERN: return "=*";
    case VL_GROESSER: return ">";
    case VL_GROESSER_GLEICH: return ">=";
    case VL_KLEINER: return "<";
    case VL_KLEINER_GLEICH: return "<=";
    case VL_KLEINER_GROESSER: return "<>";
    case VL_KONKAT_FELD: return "/&";
    case VL_KONKAT_MIT: return "/+";
    case VL_KONKAT_OHNE: return "/-";
    case VL_LOG_NICHT: return "!";
    case VL_LOG_ODER: return "||";
    case VL_LOG_UND: return "&&";
    case VL_MINUS: return "-";
    case VL_MINUS_GROESSER: return "->";
    case VL_PKT: return ".";
    case VL_PLUS: return "+";
    case VL_PROZENT: return "%";
    case VL_SCHRAEGER: return "/";
    case VL_STERN: return "*";
    case VL_UNGLEICH: return "!=";
    case VL_ZUWEISUNG: return "=";
    /* NULL sends tokenDisplayName on to the recognizer's own name table. */
    default: return NULL;
    }
}

/* Tries fixed and translated names first, then the written symbol, then the recognizer's table,
   and last the bare number. The result may point into buffer, so it is valid only as long as the
   buffer is and must be used before the buffer is filled again. */
const char *tokenDisplayName(const MessageContext *texts, char *buffer, ANTLR3_INT32 number,
                             pANTLR3_UINT8 *tokenNames)
{
    switch (number) {
    /* Types 0 to 3 are reserved by the ANTLR runtime and stand for no symbol of the language,
       hence the bracketed names. */
    case 0: return "<error>";
    case 1: return "<EOR>";
    case 2: return "<down>";
    case 3: return "<up>";
    case END_OF_INPUT: return messageText(texts, TEXT_END_OF_FILE);
    case VL_EKLAUF: return messageText(texts, TEXT_BRACKET_OPEN);
    case VL_EKLZU: return messageText(texts, TEXT_BRACKET_CLOSE);
    case VL_GKLAUF: return messageText(texts, TEXT_BRACE_OPEN);
    case VL_GKLZU: return messageText(texts, TEXT_BRACE_CLOSE);
    case VL_KLAUF: return messageText(texts, TEXT_PAREN_OPEN);
    case VL_KLZU: return messageText(texts, TEXT_PAREN_CLOSE);
    case VL_KOMMA: return messageText(texts, TEXT_COMMA);
    case VL_SEMIKOLON: return messageText(texts, TEXT_SEMICOLON);
    default:
        break;
    }
    const char *symbol = symbolText(number);
    if (symbol != NULL)
        return symbol;
    /* Negative types must not index the table, and a table entry may be missing. */
    if (tokenNames != NULL && number > 0 && tokenNames[number] != NULL) {
        const char *name = (const char *)tokenNames[number];
        /* Cuts the prefix up to the first underscore only: an entry "AB_CD_EF" is shown as
           "CD_EF", and one without an underscore is shown whole. */
        const char *underscore = strchr(name, '_');
        return underscore != NULL ? underscore + 1 : name;
    }
    veltFormat(buffer, VELT_DISPLAY_NAME_SIZE, "%s %d", messageText(texts, TEXT_NUMBER), (int)number);
    return buffer;
}

/* Folds a missing string and a string without characters into NULL, so callers need one test. The
   characters still belong to the string. */
static const char *stringText(pANTLR3_STRING text)
{
    return text != NULL && text->chars != NULL ? (const char *)text->chars : NULL;
}

/* Like vsnprintf: the length the whole text needs, whatever fitted. */
static int formatLengthV(char *output, int size, const char *format, va_list arguments)
{
    /* The result leaves out the terminator and may exceed size; callers recognise a cut text by a
       result of size or more. */
    int needed = vsnprintf(output, (size_t)size, format, arguments);
    /* After an encoding error the buffer's content can't be relied on, so it becomes an empty
       string that needs no room. */
    if (needed < 0) {
        output[0] = '\0';
        return 0;
    }
    return needed;
}

/* Declared apart from its definition because GCC takes the format attribute in this position only
   on a declaration. It makes the compiler check the arguments against the format. */
static int formatLength(char *output, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));
static int formatLength(char *output, int size, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int needed = formatLengthV(output, size, format, arguments);
    va_end(arguments);
    return needed;
}

/* Chooses among four shapes, by whether the exception names an expected token and whether the
   offending text is known. The caller must compare the result with size to notice a cut text. */
int formatSyntaxError(char *output, int size, const MessageContext *texts, pANTLR3_EXCEPTION exception,
                      pANTLR3_STRING text, pANTLR3_UINT8 *tokenNames)
{
    const char *offending = stringText(text);
    /* Zero means that no particular token was expected, so the message can only name what was
       found. */
    if (exception->expecting == 0) {
        if (offending != NULL)
            return formatLength(output, size, "%s: %s", messageText(texts, TEXT_SYNTAX_ERROR), offending);
        return formatLength(output, size, "%s", messageText(texts, TEXT_SYNTAX_ERROR));
    }
    /* Has to outlive the formatting below, since expected may point into it. */
    char buffer[VELT_DISPLAY_NAME_SIZE];
    const char *expected = tokenDisplayName(texts, buffer, (ANTLR3_INT32)exception->expecting, tokenNames);
    if (offending != NULL)
        return formatLength(output, size, "%s %s / %s", messageText(texts, TEXT_EXPECTED_ACTUAL), expected,
                            offending);
    return formatLength(output, size, "%s %s", messageText(texts, TEXT_EXPECTED_SYMBOL), expected);
}

/* Combines two views of the token stream: _LT(-1) steps over tokens outside the default channel,
   while get counts every token. If the last token read has index 12, token 13 is examined even
   when the parser never sees it. Only that direct neighbour counts, so another token in between
   means no comment is found. */
pANTLR3_COMMON_TOKEN commentBeforeMissingSemicolon(pANTLR3_COMMON_TOKEN_STREAM tokens)
{
    if (tokens == NULL)
        return NULL;
    pANTLR3_TOKEN_STREAM stream = tokens->tstream;
    pANTLR3_COMMON_TOKEN last = stream->_LT(stream, -1);
    /* Nothing has been read yet, so there is no statement the comment could follow. */
    if (last == NULL)
        return NULL;
    pANTLR3_COMMON_TOKEN following = stream->get(stream, (ANTLR3_UINT32)(last->getTokenIndex(last) + 1));
    if (following == NULL)
        return NULL;
    ANTLR3_UINT32 type = following->getType(following);
    return type == VL_ZEILENKOMMENTAR || type == VL_DOXYGEN_ZEILENKOMMENTAR ? following : NULL;
}

/* A message text being built; overflow is noted instead of cutting silently. */
typedef struct MessageText {
    /* The text stays zero-terminated, and length excludes the terminator. Once overflow is set,
       the text is a cut beginning and is no longer passed to reportError. */
    char text[VELT_MESSAGE_LIMIT];
    int length;
    int overflow;
} MessageText;

/* Adds a part at the end, or as much of it as fits. */
static void append(MessageText *message, const char *part)
{
    size_t partLength = strlen(part);
    /* The terminator needs a byte too, so 1023 characters are the most that fit. With length 1020
       a part of 3 is still taken whole; of a part of 10 the first 3 are copied, length becomes
       1023 and overflow is set. A further part then finds room 0 and changes nothing in the text. */
    if (message->length + partLength >= VELT_MESSAGE_LIMIT) {
        size_t room = VELT_MESSAGE_LIMIT - 1 - (size_t)message->length;
        memcpy(message->text + message->length, part, room);
        message->length += (int)room;
        message->text[message->length] = '\0';
        message->overflow = 1;
        return;
    }
    /* The extra byte copies the terminator of the part along. */
    memcpy(message->text + message->length, part, partLength + 1);
    message->length += (int)partLength;
}

/* A message text formatted whole; one that did not fit is noted as an overflow. */
static void formattedWhole(MessageText *message, int needed)
{
    /* Measured anew because needed counts the whole text, not what was stored: for 1500 needed
       characters, 1023 are in the buffer and overflow is set. */
    message->length = (int)strlen(message->text);
    message->overflow = needed >= VELT_MESSAGE_LIMIT;
}

static void formatted(MessageText *message, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void formatted(MessageText *message, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    /* Writes from the start of the buffer, so it replaces anything appended earlier; append may
       follow it but not precede it. */
    formattedWhole(message, formatLengthV(message->text, VELT_MESSAGE_LIMIT, format, arguments));
    va_end(arguments);
}

/* Lists the tokens that would have been accepted, in ascending order of their numbers, separated
   by commas. */
static void expectedSetText(MessageText *message, const MessageContext *texts, pANTLR3_EXCEPTION exception,
                            pANTLR3_UINT8 *tokenNames)
{
    veltFormat(message->text, VELT_MESSAGE_LIMIT, "%s ", messageText(texts, TEXT_EXPECTED_SET));
    message->length = (int)strlen(message->text);
    /* Loading creates a bitset from the exception's list. It belongs to this function and is freed
       at the end; the early return below has none to free. */
    pANTLR3_BITSET set = exception->expectingSet != NULL ? antlr3BitsetLoad(exception->expectingSet) : NULL;
    if (set == NULL) {
        append(message, messageText(texts, TEXT_UNKNOWN));
        return;
    }
    /* The highest number to try plus one, whereas members counts the numbers really in the set. */
    ANTLR3_UINT32 bits = set->numBits(set);
    ANTLR3_UINT32 members = set->size(set);
    ANTLR3_UINT32 written = 0;
    /* Ends at the limit or at the last bit. Ten members give eight names, seven commas between
       them and a closing ", ..."; three members give three names and two commas. */
    for (ANTLR3_UINT32 number = 0; number < bits && written < EXPECTED_SET_SHOWN; ++number) {
        if (!set->isMember(set, number))
            continue;
        char buffer[VELT_DISPLAY_NAME_SIZE];
        const char *name = NULL;
        /* Takes the name as the table has it, without the prefix cut and the translations of
           tokenDisplayName. */
        if (tokenNames != NULL && tokenNames[number] != NULL && tokenNames[number][0] != '\0') {
            name = (const char *)tokenNames[number];
        } else {
            /* A member without a usable name appears as its number. Append copies the characters,
               so the buffer may be reused on the next turn. */
            ltoax((int64_t)number, buffer, 20, ZW_LEFT | ZW_NUL_END | ZW_LEADING_SIGN);
            name = buffer;
        }
        append(message, name);
        ++written;
        /* Both tests are needed: one omits the comma after the last member, the other omits it at
           the limit, where ", ..." brings its own. */
        if (written < EXPECTED_SET_SHOWN && written < members)
            append(message, ", ");
    }
    /* An empty set reads the same as a missing one. */
    if (members == 0)
        append(message, messageText(texts, TEXT_UNKNOWN));
    else if (members > written)
        append(message, ", ...");
    set->free(set);
}

/* The missing ";" of a statement followed by a line comment: the older language used "//",
 * "///" and "//&" as concatenations, so the message names their new forms. */
static void missingSemicolonText(MessageText *message, const MessageContext *texts, SourceFileRecord *record,
                                 int *line, int *column)
{
    pANTLR3_COMMON_TOKEN comment = commentBeforeMissingSemicolon(record->tokenStream);
    const char *commentText = comment != NULL ? stringText(comment->getText(comment)) : NULL;
    /* Falls back to the plain text when there is no comment or it has fewer than four characters,
       such as "//x". The position then stays as the caller set it. Passing this test also ensures
       that the third character exists. */
    if (commentText == NULL || strlen(commentText) < 4) {
        append(message, messageText(texts, TEXT_MISSING_SEMICOLON));
        return;
    }
    *line = (int)comment->getLine(comment);
    *column = (int)comment->getCharPositionInLine(comment) + 1;
    /* The third character decides: "///x" selects the doc text, "//&x" the ampersand text, and "//
       x" the line comment text. In these cases line and column have been moved to the comment
       itself. */
    int n = commentText[2] == '/' ? TEXT_SEMICOLON_DOC_COMMENT
            : commentText[2] == '&' ? TEXT_SEMICOLON_AMP_COMMENT : TEXT_SEMICOLON_LINE_COMMENT;
    append(message, messageText(texts, n));
}

static const char *fileOfDefinition(const SourceFileRecord *source)
{
    if (source == NULL)
        return "??";
    if (source->includeName[0] != '\0')
        return source->includeName;
    if (source->name[0] != '\0')
        return source->name;
    if (source->path[0] != '\0')
        return source->path;
    return "??";
}

/* Settles a default position, lets the switch choose the text and in some cases move the position,
   then handles overflow, an earlier abort and the report, in that order. Every way out returns the
   abort code as it then stands. */
int formatRecognitionError(SourceFileRecord *record, pANTLR3_EXCEPTION exception, pANTLR3_COMMON_TOKEN token,
                           pANTLR3_STRING text, pANTLR3_UINT8 *tokenNames)
{
    const MessageContext *texts = record->messages;
    int line;
    int column;
    /* The token's own position takes precedence; the exception's serves when there is no token. */
    if (token != NULL) {
        line = (int)token->getLine(token);
        /* The runtime counts columns from 0 and the messages count from 1, so the first character
           of a line is column 1. */
        column = (int)token->getCharPositionInLine(token) + 1;
    } else {
        line = (int)exception->line;
        column = (int)exception->charPositionInLine + 1;
    }
    /* The substitute serves the messages that always print the offending text. formatSyntaxError
       gets the original text instead, so it can leave a missing one out. */
    const char *offending = stringText(text);
    if (offending == NULL)
        offending = messageText(texts, TEXT_UNKNOWN);
    const char *tokenText = token != NULL ? stringText(token->getText(token)) : NULL;
    /* Without a token the type is 0, which the tests for end of input below do not match. */
    ANTLR3_INT32 tokenType = token != NULL ? (ANTLR3_INT32)token->getType(token) : 0;
    ANTLR3_INT32 expecting = (ANTLR3_INT32)exception->expecting;
    char name[VELT_DISPLAY_NAME_SIZE];

    MessageText message = { "", 0, 0 };
    switch (exception->type) {
    /* The general type is told apart by what was expected. Where the end of input was expected,
       the token actually found decides, so a closing brace there is reported as surplus. */
    case EX_RECOGNITION:
        if (expecting == VLS_HEADER)
            append(&message, messageText(texts, TEXT_NO_HEADER));
        else if (expecting == VLS_RETURN)
            append(&message, messageText(texts, TEXT_NO_RETURN));
        else if (expecting == END_OF_INPUT && tokenType == VL_GKLZU)
            append(&message, messageText(texts, TEXT_SURPLUS_BRACE));
        else if (expecting == END_OF_INPUT && tokenType == VLS_DDNAME)
            append(&message, messageText(texts, TEXT_DDNAME));
        else
            formattedWhole(&message,
                           formatSyntaxError(message.text, VELT_MESSAGE_LIMIT, texts, exception, text, tokenNames));
        break;
    case EX_MISMATCHED_TOKEN:
    case EX_NO_VIABLE_ALT:
        formattedWhole(&message,
                       formatSyntaxError(message.text, VELT_MESSAGE_LIMIT, texts, exception, text, tokenNames));
        break;
    case EX_MISMATCHED_SET:
        expectedSetText(&message, texts, exception, tokenNames);
        break;
    /* Raised when a loop that needs at least one element finds none. If the input is already at
       its end the main part is missing, otherwise something is incomplete. */
    case EX_EARLY_EXIT:
        append(&message, messageText(texts, tokenType == END_OF_INPUT ? TEXT_NO_MAIN : TEXT_INCOMPLETE));
        break;
    /* Rule name and message may be null, and %s must not be given a null pointer. */
    case EX_FAILED_PREDICATE:
        formatted(&message, "%s %s, %s, %s", messageText(texts, TEXT_PREDICATE), offending,
                  exception->ruleName != NULL ? (const char *)exception->ruleName : "",
                  exception->message != NULL ? (const char *)exception->message : "");
        break;
    case EX_UNWANTED_TOKEN:
        formatted(&message, "%s %s", messageText(texts, TEXT_UNWANTED_SYMBOL),
                  tokenDisplayName(texts, name, expecting, tokenNames));
        break;
    case EX_MISSING_TOKEN:
        /* The addresses are passed because a comment standing where the semicolon belongs takes
           over the position. */
        if (expecting == VL_SEMIKOLON)
            missingSemicolonText(&message, texts, record, &line, &column);
        else
            formatted(&message, "%s %s", messageText(texts, TEXT_MISSING_SYMBOL),
                      tokenDisplayName(texts, name, expecting, tokenNames));
        break;
    case VL_COMMENT_IN_DOXYGEN_EXCEPTION:
        append(&message, messageText(texts, TEXT_COMMENT_IN_DOXYGEN));
        break;
    case VL_COMMENT_NOT_CLOSED_EXCEPTION:
        /* The text names the place where the exception arose, while the position reported with it
           becomes the start of the comment. The user thus sees both ends. */
        formatted(&message, "%s %d,%d", messageText(texts, TEXT_COMMENT_NOT_CLOSED), (int)exception->line,
                  (int)exception->charPositionInLine + 1);
        /* The comment's start travels in the decision number (column) and the state (line). */
        line = (int)exception->state;
        column = (int)(ANTLR3_INT32)exception->decisionNum + 1;
        break;
    case VP_NO_MAIN_EXCEPTION:
        append(&message, messageText(texts, TEXT_NO_MAIN));
        break;
    case VP_RESERVED_WORD_EXCEPTION:
        formatted(&message, "%s: %s", messageText(texts, TEXT_RESERVED_WORD), offending);
        break;
    case VP_EMPTY_RUMPF_EXCEPTION:
        append(&message, messageText(texts, TEXT_NO_RETURN));
        break;
    case VP_MISSING_VARLIST_EXCEPTION:
        formatted(&message, "%s %s", messageText(texts, TEXT_MISSING_VARLIST), offending);
        break;
    case VP_NAME_LENGTH_EXCEPTION:
        /* The number is stored in the pointer itself, so custom is converted and must not be
           dereferenced. */
        formatted(&message, "%s %d, %s", messageText(texts, TEXT_NAME_TOO_LONG),
                  (int)(intptr_t)exception->custom, offending);
        break;
    case VP_INVALID_EXPRESSION_EXCEPTION:
        append(&message, messageText(texts, TEXT_INVALID_EXPRESSION));
        break;
    case VP_RECURSIVE_INCLUDE_EXCEPTION:
        append(&message, messageText(texts, TEXT_RECURSIVE_INCLUDE));
        break;
    case VP_NESTING_EXCEPTION:
        append(&message, messageText(texts, TEXT_NESTING_TOO_DEEP));
        break;
    case VC_FILE_EXCEPTION:
        formatted(&message, "%s %s", messageText(texts, TEXT_OPEN_FAILED), offending);
        break;
    /* Here too custom carries a number, the return code, instead of an address. */
    case VC_SUBTREE_ABORT:
        formatted(&message, "%s retc=%lld, %s", messageText(texts, TEXT_SUBTREE_FAILED),
                  (long long)(intptr_t)exception->custom, offending);
        break;
    case VC_MISSING_LOOP_EXCEPTION:
    case VC_MISSING_LOOP_SWITCH_EXCEPTION:
        append(&message, messageText(texts, TEXT_BREAK_OUTSIDE_LOOP));
        break;
    case VC_RUMPF_DOPPELT_EXCEPTION: {
        const char *earlierName = "";
        SourceFileRecord *earlierSource = NULL;
        int earlierLine = 0;
        veltEarlierDefinition(exception->custom, &earlierName, &earlierSource, &earlierLine);
        formatted(&message, "%s %s: %s %s %d", messageText(texts, TEXT_BODY_TWICE), earlierName,
                  fileOfDefinition(earlierSource), messageText(texts, TEXT_LINE), earlierLine);
        break;
    }
    case VC_SYSTEM_EXCEPTION:
        /* The allocation failure is already in the output buffer. */
        *record->abortCode = 1;
        /* Leaves before the overflow and report steps, so nothing here overwrites that buffer and
           reportError isn't called. */
        return 1;
    case VC_COMPILE_EXCEPTION:
        formatted(&message, "%s %s", messageText(texts, TEXT_FILE_FAILED), offending);
        break;
    default:
        /* With a token its own text is added, as it can differ from the offending text handed in. */
        if (token != NULL)
            formatted(&message, "%s %d, %s, %s", messageText(texts, TEXT_UNKNOWN_EXCEPTION), (int)exception->type,
                      offending, tokenText != NULL ? tokenText : "");
        else
            formatted(&message, "%s %d, %s", messageText(texts, TEXT_UNKNOWN_EXCEPTION), (int)exception->type,
                      offending);
        break;
    }
    if (line == 0)
        column = 0;
    /* A text that was cut goes to the output buffer with its beginning and ends the reporting.
       This comes before the test for an earlier abort, so it replaces an abort code already set. */
    if (message.overflow) {
        *record->abortCode = TEXT_MESSAGE_TOO_LONG;
        veltFormat(record->messages->out, VELT_OUT_SIZE, "(%d) %s %s", TEXT_MESSAGE_TOO_LONG,
                   messageText(texts, TEXT_MESSAGE_TOO_LONG), message.text);
        return *record->abortCode;
    }
    /* Reporting was stopped earlier: the text just built is dropped and the old code is returned
       unchanged. */
    if (*record->abortCode != 0)
        return *record->abortCode;
    /* An answer of 0 lets the next error through; any other value is stored and stops later calls
       at the test above. */
    CompilerMessages *compilerMessages = record->compilerMessages;
    *record->abortCode = compilerMessages->reportError(compilerMessages, message.text, record->name,
                                                       record->kindLetter, line, column);
    return *record->abortCode;
}

/* Buffer and offset of a token's first character; none (0) without an input or when the token
 * does not lie in it. */
static void tokenPlace(pANTLR3_COMMON_TOKEN token, const void **bufferStart, long *offset)
{
    *bufferStart = NULL;
    *offset = 0;
    if (token == NULL || token->input == NULL || token->input->data == NULL)
        return;
    /* Start index and buffer are compared as addresses held in integers. */
    const ANTLR3_MARKER data = (ANTLR3_MARKER)token->input->data;
    const ANTLR3_MARKER start = token->getStartIndex(token);
    /* The first test must come first, because the unsigned difference would wrap for a start below
       the buffer. A token with start index 0 is rejected this way. With a buffer size of 100,
       offset 100 is still accepted and 101 is not. */
    if (start < data || start - data > (ANTLR3_MARKER)token->input->sizeBuf)
        return;
    *bufferStart = token->input->data;
    *offset = (long)(start - data);
}

/* Does nothing when no sink is installed, so callers needn't check. */
void notifyRecognitionSink(SourceFileRecord *record, const void *bufferStart, long offset,
                           pANTLR3_COMMON_TOKEN token, pANTLR3_BASE_TREE node, pANTLR3_EXCEPTION exception)
{
    CompilerMessages *compilerMessages = record->compilerMessages;
    if (compilerMessages == NULL || compilerMessages->recognitionSink == NULL)
        return;
    /* A place given by the caller is kept; only a missing one is derived from the token. */
    if (bufferStart == NULL)
        tokenPlace(token, &bufferStart, &offset);
    compilerMessages->recognitionSink(compilerMessages, record->name, bufferStart, offset, token, node, exception);
}

void lexerErrorDisplay(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *tokenNames)
{
    pANTLR3_LEXER lexer = recognizer->super;
    pVeltLexer context = lexer->ctx;
    SourceFileRecord *record = context->userData;
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    /* Without a record there is no one to report to, and without an exception nothing to report. */
    if (record == NULL || exception == NULL)
        return;
    pANTLR3_INPUT_STREAM input = lexer->input;
    pANTLR3_COMMON_TOKEN token = exception->token;
    /* The lexer gives the place itself, as the byte distance from the buffer's start to the next
       character, so a place is known even when the exception has no token. */
    notifyRecognitionSink(record, input->data, (long)((const char *)input->nextChar - (const char *)input->data),
                          token, NULL, exception);
    formatRecognitionError(record, exception, token, token != NULL ? token->getText(token) : NULL, tokenNames);
}

/* Unlike notifyRecognitionSink, this keeps the token that is reported apart from the token whose
   place is given, which a made-up token requires. */
static void callSink(SourceFileRecord *record, pANTLR3_COMMON_TOKEN token, pANTLR3_COMMON_TOKEN placed,
                     pANTLR3_BASE_TREE node, pANTLR3_EXCEPTION exception)
{
    CompilerMessages *compilerMessages = record->compilerMessages;
    if (compilerMessages == NULL || compilerMessages->recognitionSink == NULL)
        return;
    const void *bufferStart;
    long offset;
    tokenPlace(placed, &bufferStart, &offset);
    compilerMessages->recognitionSink(compilerMessages, record->name, bufferStart, offset, token, node, exception);
}

/* A token the parser made up to mend the input lies nowhere in the text: it takes the line and
 * column of the token it stands before, or at the end of the input of the last one, and is
 * placed at that token. */
static pANTLR3_COMMON_TOKEN placedToken(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_COMMON_TOKEN token)
{
    const void *bufferStart;
    long offset;
    tokenPlace(token, &bufferStart, &offset);
    /* A token that has a place stands for itself, and no token stays none. */
    if (token == NULL || bufferStart != NULL)
        return token;
    /* The cast holds only for a parser's recognizer, so the lexer and tree compiler must not call
       this. */
    pANTLR3_TOKEN_STREAM tokens = ((pANTLR3_PARSER)recognizer->super)->tstream;
    /* Runs with k = 1, the token ahead, and then k = -1, the last one read. */
    for (ANTLR3_INT32 k = 1; k >= -1; k -= 2) {
        pANTLR3_COMMON_TOKEN near = tokens->_LT(tokens, k);
        /* Line and column must both agree, or an unrelated neighbour would lend its place. */
        if (near != NULL && near->getLine(near) == token->getLine(token)
            && near->getCharPositionInLine(near) == token->getCharPositionInLine(token))
            return near;
    }
    /* No neighbour matches, so the sink will get the token with no buffer and offset 0. */
    return token;
}

void parserErrorDisplay(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *tokenNames)
{
    SourceFileRecord *record = veltParserRecord(recognizer);
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    if (record == NULL || exception == NULL)
        return;
    pANTLR3_COMMON_TOKEN token = exception->token;
    callSink(record, token, placedToken(recognizer, token), NULL, exception);
    formatRecognitionError(record, exception, token, token != NULL ? token->getText(token) : NULL, tokenNames);
}

void compilerErrorDisplay(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *tokenNames)
{
    SourceFileRecord *record = veltCompilerRecord(recognizer);
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    /* A stopped run's errors go unreported: each report writes out the subtree it stands in,
     * which for a deeply nested text took the run's time and memory past any bound. */
    if (record == NULL || exception == NULL || sourceFileStopRequested(record))
        return;
    /* The runtime's own errors of a tree parser carry the offending node as their token. */
    pANTLR3_BASE_TREE node = exception->node != NULL ? exception->node : exception->token;
    /* A node may yield no token; the message then takes its position from the exception. */
    pANTLR3_COMMON_TOKEN token = node != NULL ? veltNodeToken(node) : NULL;
    callSink(record, token, token, node, exception);
    /* After the first counted error only a failed include is still worth a message; a system
     * failure is never shown but always ends the reporting. The message names the node by its
     * own text; the subtree it heads went to the sink. */
    if (record->compilerMessages->errorCount == 0 || exception->type == VC_COMPILE_EXCEPTION
        || exception->type == VC_SYSTEM_EXCEPTION)
        formatRecognitionError(record, exception, token, node != NULL ? veltNodeString(node) : NULL, tokenNames);
}
