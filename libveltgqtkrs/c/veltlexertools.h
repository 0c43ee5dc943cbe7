/* Support of the generated Velt lexer: the keyword guard, declaration tracking, the side
 * lists, the classification of string literals and the two comment exceptions; and the
 * library's way to make and release a lexer with its side lists. */
#pragma once

#include <antlr3.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VeltLexer_Ctx_struct;

/* Exception types of the lexer, beside the runtime's 1 to 10. */
enum {
    VL_COMMENT_IN_DOXYGEN_EXCEPTION = 50,
    VL_COMMENT_NOT_CLOSED_EXCEPTION = 51
};

/* Channel of the documentation comments; block and line comments go to the runtime's 99. */
enum { VELT_DOXYGEN_CHANNEL = 101 };

/* One entry of a side list: 1-based line, then 1-based column. */
typedef struct SourcePosition {
    ANTLR3_INT32 line;
    ANTLR3_INT32 column;
} SourcePosition;

/* Room every side list starts with. */
enum { VELT_SIDE_LIST_HINT = 50 };

/* A field is expected: keywords with a guard are read as names here. */
ANTLR3_BOOLEAN feldErwartet(struct VeltLexer_Ctx_struct *ctx);

void veltNoteTokenStart(struct VeltLexer_Ctx_struct *ctx, pANTLR3_VECTOR list);
void veltNoteCurrentPosition(struct VeltLexer_Ctx_struct *ctx, pANTLR3_VECTOR list, ANTLR3_INT32 length);
/* After the line break of a line comment; columnBack is 1 for "//" and 2 for "///". */
void veltNoteLineComment(struct VeltLexer_Ctx_struct *ctx, ANTLR3_INT32 columnBack);
/* "def" or "var": a declaration starts with no parenthesis open. */
void veltDeclarationStart(struct VeltLexer_Ctx_struct *ctx, pANTLR3_VECTOR list);

/* The final token number of a matched string literal (see veltClassifyStringLiteral). */
ANTLR3_UINT32 veltProbeStringLiteral(struct VeltLexer_Ctx_struct *ctx);
/* The token number that a quoted text, quotes included, has on its own: a quoted number in
 * the German layout, else VL_STRING_LITERAL. The same answer as lexing the text alone, without
 * a second lexer. */
ANTLR3_UINT32 veltClassifyStringLiteral(const ANTLR3_UINT8 *text, size_t length);

/* Whether the next two characters open or close a comment. */
ANTLR3_BOOLEAN veltAtCommentStart(struct VeltLexer_Ctx_struct *ctx);
/* An opener inside a comment; past half of the stack it is read as comment text, so its
 * closers end the comment early and the parser reports what remains. */
ANTLR3_BOOLEAN veltAtNestedCommentStart(struct VeltLexer_Ctx_struct *ctx);
ANTLR3_BOOLEAN veltAtCommentEnd(struct VeltLexer_Ctx_struct *ctx);

/* Inside a documentation comment: raises 50 at a "/" "*" or "/" "/" and answers 1. */
int veltCommentInDoxygen(struct VeltLexer_Ctx_struct *ctx);
/* At the end of the input where "*" "/" should close a comment: raises 51 and answers 1. */
int veltCommentNotClosed(struct VeltLexer_Ctx_struct *ctx);

/* The runtime's base lexer on the input, as antlr3LexerNewStream makes it, but with pooled
 * tokens from the start: the runtime's own factory clears a pool of a thousand tokens per
 * lexer, which was most of the cost of lexing a short text. The generated lexer calls it. */
pANTLR3_LEXER veltLexerNewStream(ANTLR3_UINT32 sizeHint, pANTLR3_INPUT_STREAM input,
                                 pANTLR3_RECOGNIZER_SHARED_STATE state);

/* A lexer with its fifteen side lists; it owns the input stream from now on. */
struct VeltLexer_Ctx_struct *createLexerWithVectors(pANTLR3_INPUT_STREAM input);
void freeLexerWithVectors(struct VeltLexer_Ctx_struct *lexer);
/* Makes a lexer of createLexerWithVectors hand out one token object again and again, changed
 * by every token it reads: for a reader that takes what it needs from a token before it asks
 * for the next one, never for a token stream. -1 (lexer unchanged) when memory runs out. */
int veltLexOneTokenAtATime(struct VeltLexer_Ctx_struct *lexer);
/* Sets a lexer of createLexerWithVectors to the start of another text (in the same encoding),
 * as one made anew over it would stand, keeping what it allocated: its input stream reads the
 * new text in place, its side lists and declaration tracking start empty. Tokens it made
 * before stay until it is freed, unless it lexes one token at a time. */
void veltRestartLexer(struct VeltLexer_Ctx_struct *lexer, pANTLR3_UINT8 text, ANTLR3_UINT32 size,
                      pANTLR3_UINT8 name);

#ifdef __cplusplus
}
#endif
