/*
 * Gives the generated lexer its helper actions and manages the lexer's life. While tokens are
 * matched, the note functions append line and column entries to the lexer's side lists, but not
 * during predicate trials or after a failure. Other helpers look ahead in the input or at the
 * token's text to decide how a keyword, a quoted number or a comment is read, and raise the two
 * comment exceptions through the shared recognizer state. createLexerWithVectors builds the lists
 * and installs its own free function, which later releases lists, input and lexer together. A
 * lexer made that way can be switched to a single reused token, or restarted on another text with
 * its allocations kept.
 */
#include "veltlexertools.h"

#include "VeltLexer.h"
#include "veltparserpools.h"
#include "veltstackguard.h"

#include <stdlib.h>

static pANTLR3_RECOGNIZER_SHARED_STATE stateOf(pVeltLexer ctx)
{
    return ctx->pLexer->rec->state;
}

/* Entries are only taken from a real match, never from a predicate trial or a failed rule. */
static int mayNote(pVeltLexer ctx, pANTLR3_VECTOR list)
{
    pANTLR3_RECOGNIZER_SHARED_STATE state = stateOf(ctx);
    return list != NULL && state->backtracking == 0 && !state->failed && !state->error;
}

/* A side list: the runtime's vector whose positions come from blocks of its own, one
 * allocation per block instead of one per position (a source notes about a third of its tokens,
 * and each allocation of 8 bytes took 32), freed with the list or when the lexer restarts. */
enum { POSITIONS_PER_BLOCK = 1020 };

/* Blocks are chained and never resized, so the addresses handed to the vector stay valid while it
   grows. */
typedef struct PositionBlock {
    struct PositionBlock *next;
    ANTLR3_UINT32 used;
    SourcePosition positions[POSITIONS_PER_BLOCK];
} PositionBlock;

typedef struct SideList {
    ANTLR3_VECTOR vector; /* first: the lexer's users hold it as the runtime's vector */
    PositionBlock *blocks; /* the newest first */
    /* The vector's original free function, which freeSideList calls last. */
    void(ANTLR3_CDECL *runtimeFree)(pANTLR3_VECTOR vector);
} SideList;

/* Leaves the list without blocks, so the next addPosition allocates a new one. Pointers still in
   the vector dangle afterwards; the caller has to clear or free it as well. */
static void dropPositions(SideList *list)
{
    while (list->blocks != NULL) {
        PositionBlock *next = list->blocks->next;
        free(list->blocks);
        list->blocks = next;
    }
}

static void ANTLR3_CDECL freeSideList(pANTLR3_VECTOR vector)
{
    SideList *list = (SideList *)vector;
    /* The entries were added without a free function of their own, so the runtime does not touch
       them after this. Its free then releases the vector's address, which is that of the whole
       SideList. */
    dropPositions(list);
    list->runtimeFree(vector);
}

static pANTLR3_VECTOR newSideList(void)
{
    pANTLR3_VECTOR made = antlr3VectorNew(VELT_SIDE_LIST_HINT);
    if (made == NULL)
        return NULL;
    SideList *list = calloc(1, sizeof *list);
    if (list == NULL) {
        made->free(made);
        return NULL;
    }
    /* The runtime made the vector with malloc and frees it by its address, now the list's. */
    list->vector = *made;
    /* A vector using its built-in storage points into itself; after the copy that pointer would
       still lead into the old struct, which is freed next. */
    if (made->elements == made->internal)
        list->vector.elements = list->vector.internal;
    /* Plain free instead of made->free: a separately allocated element array now belongs to the
       copy and must survive. */
    free(made);
    /* Saved before the slot is overwritten, or freeSideList would end up calling itself. */
    list->runtimeFree = list->vector.free;
    list->vector.free = freeSideList;
    return &list->vector;
}

/* When memory runs out the entry is dropped silently, so a list may hold fewer entries than the
   source has marks. A slot counts as used once the vector has accepted it; after a failed add the
   next call fills the same slot again. With 1020 positions in a block, the 1021st starts a new
   one. */
static void addPosition(pANTLR3_VECTOR vector, ANTLR3_INT32 line, ANTLR3_INT32 column)
{
    SideList *list = (SideList *)vector;
    if (list->blocks == NULL || list->blocks->used == POSITIONS_PER_BLOCK) {
        PositionBlock *block = malloc(sizeof *block);
        if (block == NULL)
            return;
        block->next = list->blocks;
        block->used = 0;
        list->blocks = block;
    }
    SourcePosition *position = &list->blocks->positions[list->blocks->used];
    position->line = line;
    position->column = column;
    if (vector->add(vector, position, NULL) != 0)
        ++list->blocks->used;
}

/* Two cases count: an open parenthesis within a declaration, or a '.' directly before the token.
   In "x.def" the byte before "def" is the dot, so the answer is true; with a blank between them it
   would not be. */
ANTLR3_BOOLEAN feldErwartet(pVeltLexer ctx)
{
    if (ctx->inDeclaration && ctx->parenDepth > 0)
        return ANTLR3_TRUE;
    pANTLR3_INPUT_STREAM input = ctx->pLexer->input;
    /* At the token start; '.' is one byte in both the 8-bit and the UTF-8 encoding. */
    const ANTLR3_UINT8 *start = (const ANTLR3_UINT8 *)stateOf(ctx)->tokenStartCharIndex;
    const ANTLR3_UINT8 *data = (const ANTLR3_UINT8 *)input->data;
    /* The comparison with data keeps a token at the very start of the text from reading the byte
       before the buffer. */
    return start > data && start[-1] == '.';
}

void veltNoteTokenStart(pVeltLexer ctx, pANTLR3_VECTOR list)
{
    if (!mayNote(ctx, list))
        return;
    pANTLR3_RECOGNIZER_SHARED_STATE state = stateOf(ctx);
    ANTLR3_INT32 line = state->tokenStartLine < 0 ? 0 : state->tokenStartLine;
    /* The runtime counts columns from 0 and the list from 1, so 4 becomes 5; a negative position,
       meaning none, becomes 0. */
    ANTLR3_INT32 column = state->tokenStartCharPositionInLine < 0 ? 0 : state->tokenStartCharPositionInLine + 1;
    addPosition(list, line, column);
}

/* For use just after the last length characters were consumed on the current line; it notes where
   they began. If a two-character mark starts at character position 4, the input now stands at 6,
   and 6 + 1 - 2 gives column 5, counted from 1. */
void veltNoteCurrentPosition(pVeltLexer ctx, pANTLR3_VECTOR list, ANTLR3_INT32 length)
{
    if (!mayNote(ctx, list))
        return;
    pANTLR3_INPUT_STREAM input = ctx->pLexer->input;
    addPosition(list, (ANTLR3_INT32)input->getLine(input),
                (ANTLR3_INT32)input->getCharPositionInLine(input) + 1 - length);
}

/* Once the line break is consumed, the input stands at character position 0 of the following line.
   The entry then holds that line and a negative column: 0 - 1 = -1 for "//", 0 - 2 = -2 for "///". */
void veltNoteLineComment(pVeltLexer ctx, ANTLR3_INT32 columnBack)
{
    if (!mayNote(ctx, ctx->lineComments))
        return;
    pANTLR3_INPUT_STREAM input = ctx->pLexer->input;
    addPosition(ctx->lineComments, (ANTLR3_INT32)input->getLine(input),
                (ANTLR3_INT32)input->getCharPositionInLine(input) - columnBack);
}

void veltDeclarationStart(pVeltLexer ctx, pANTLR3_VECTOR list)
{
    /* A predicate trial must not alter the declaration state, since the runtime rewinds the input
       but knows nothing of these fields. */
    if (stateOf(ctx)->backtracking > 0)
        return;
    ctx->inDeclaration = 1;
    /* Starting from zero keeps a parenthesis left open earlier from making feldErwartet true in
       this declaration. */
    ctx->parenDepth = 0;
    veltNoteTokenStart(ctx, list);
}

static int isDigit(ANTLR3_UINT8 c)
{
    return c >= '0' && c <= '9';
}

/* Skips a run of digits; whether there was one. */
static int skipDigits(const ANTLR3_UINT8 **at, const ANTLR3_UINT8 *end)
{
    const ANTLR3_UINT8 *p = *at;
    while (p < end && isDigit(*p))
        ++p;
    int found = p != *at;
    *at = p;
    return found;
}

/* The first and last character are taken to be the quotes and are not checked. '-1.234,50' passes
   the sign, the digit 1, the group .234 and the decimals 50, and is a negative decimal. '1.23'
   stays a plain string, because the dot is not followed by three digits. '1234.567' counts as an
   integer, since the first run of digits may have any length. */
ANTLR3_UINT32 veltClassifyStringLiteral(const ANTLR3_UINT8 *text, size_t length)
{
    /* Below two characters, end would lie before p, or length - 1 would wrap around for zero. */
    if (length < 2)
        return VL_STRING_LITERAL;
    const ANTLR3_UINT8 *p = text + 1;
    const ANTLR3_UINT8 *end = text + length - 1;
    int negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    if (!skipDigits(&p, end))
        return VL_STRING_LITERAL;
    /* thousands groups of exactly three digits */
    while (end - p >= 4 && p[0] == '.' && isDigit(p[1]) && isDigit(p[2]) && isDigit(p[3]))
        p += 4;
    if (p == end)
        return negative ? VL_NEG_INT_STRING_LITERAL : VL_POS_INT_STRING_LITERAL;
    if (*p != ',')
        return VL_STRING_LITERAL;
    ++p;
    /* A comma needs at least one digit after it and nothing behind those digits, so '1,' and '1,5
       ' are plain strings. */
    if (!skipDigits(&p, end) || p != end)
        return VL_STRING_LITERAL;
    return negative ? VL_NEG_DEC_STRING_LITERAL : VL_POS_DEC_STRING_LITERAL;
}

/* Measures from the token's start to the next unread character, so it has to run after the closing
   quote is matched. With isLiteralProbe set, no classification takes place. */
ANTLR3_UINT32 veltProbeStringLiteral(pVeltLexer ctx)
{
    if (ctx->isLiteralProbe)
        return VL_STRING_LITERAL;
    const ANTLR3_UINT8 *start = (const ANTLR3_UINT8 *)stateOf(ctx)->tokenStartCharIndex;
    const ANTLR3_UINT8 *end = (const ANTLR3_UINT8 *)ctx->pLexer->input->nextChar;
    return veltClassifyStringLiteral(start, (size_t)(end - start));
}

/* Looks ahead without consuming, so callers can test at a decision point and leave the input where
   it was. */
static ANTLR3_BOOLEAN nextTwoAre(pVeltLexer ctx, ANTLR3_UCHAR first, ANTLR3_UCHAR second)
{
    pANTLR3_INT_STREAM stream = ctx->pLexer->input->istream;
    return stream->_LA(stream, 1) == first && stream->_LA(stream, 2) == second;
}

ANTLR3_BOOLEAN veltAtCommentStart(pVeltLexer ctx)
{
    return nextTwoAre(ctx, '/', '*');
}

ANTLR3_BOOLEAN veltAtNestedCommentStart(pVeltLexer ctx)
{
    /* The characters are tested first, so the stack is checked just where a comment would really
       nest. */
    return nextTwoAre(ctx, '/', '*') && !veltStackExhausted();
}

ANTLR3_BOOLEAN veltAtCommentEnd(pVeltLexer ctx)
{
    return nextTwoAre(ctx, '*', '/');
}

int veltCommentInDoxygen(pVeltLexer ctx)
{
    pANTLR3_RECOGNIZER_SHARED_STATE state = stateOf(ctx);
    pANTLR3_INT_STREAM stream = ctx->pLexer->input->istream;
    /* During a trial no exception is raised. */
    if (state->backtracking > 0 || stream->_LA(stream, 1) != '/')
        return 0;
    ANTLR3_UCHAR next = stream->_LA(stream, 2);
    if (next != '*' && next != '/')
        return 0;
    ctx->pLexer->rec->exConstruct(ctx->pLexer->rec);
    /* The exception may be missing when memory is short; the rule is marked as failed all the
       same. */
    if (state->exception != NULL) {
        state->exception->type = VL_COMMENT_IN_DOXYGEN_EXCEPTION;
        state->exception->name = (void *)"VL_COMMENT_IN_DOXYGEN_EXCEPTION";
    }
    /* The runtime's recovery skips the second character of the opener. */
    stream->consume(stream);
    state->failed = ANTLR3_TRUE;
    return 1;
}

int veltCommentNotClosed(pVeltLexer ctx)
{
    pANTLR3_RECOGNIZER_SHARED_STATE state = stateOf(ctx);
    pANTLR3_INT_STREAM stream = ctx->pLexer->input->istream;
    /* A lone "*" before the end belongs to the open comment. */
    if (stream->_LA(stream, 1) == '*' && stream->_LA(stream, 2) == ANTLR3_CHARSTREAM_EOF)
        stream->consume(stream);
    /* Anything but the end of input means that the comment can still go on, and the state stays as
       it was. */
    if (stream->_LA(stream, 1) != ANTLR3_CHARSTREAM_EOF)
        return 0;
    /* A trial just has to fail; building an exception is left to the real match. */
    if (state->backtracking > 0) {
        state->failed = ANTLR3_TRUE;
        return 1;
    }
    ctx->pLexer->rec->exConstruct(ctx->pLexer->rec);
    if (state->exception != NULL) {
        state->exception->type = VL_COMMENT_NOT_CLOSED_EXCEPTION;
        state->exception->name = (void *)"VL_COMMENT_NOT_CLOSED_EXCEPTION";
        /* The runtime's own position in the exception is where the input ended. These two fields
           carry the start of the comment instead, the column counted from 0 in decisionNum and the
           line in state; code reporting this exception has to read them that way. */
        state->exception->decisionNum = (ANTLR3_UINT32)state->tokenStartCharPositionInLine;
        state->exception->state = (ANTLR3_UINT32)state->tokenStartLine;
    }
    state->failed = ANTLR3_TRUE;
    return 1;
}

/* The one mapping from index to lexer field, shared by creation, release and restart so that they
   cover the same lists. The array is local, but the returned address lies in the lexer and stays
   valid. The index is not checked. */
static pANTLR3_VECTOR *sideList(pVeltLexer lexer, int index)
{
    /* The creation order of the side lists. */
    pANTLR3_VECTOR *lists[] = {
        &lexer->openBraces, &lexer->closeBraces, &lexer->semicolons, &lexer->openParens,
        &lexer->closeParens, &lexer->todoMarks, &lexer->commentStarts, &lexer->commentEnds,
        &lexer->defKeywords, &lexer->varKeywords, &lexer->varparamKeywords,
        &lexer->constKeywords, &lexer->openBrackets, &lexer->closeBrackets, &lexer->lineComments
    };
    return lists[index];
}

/* Must equal the number of entries in sideList's array: a larger value reads past its end, a
   smaller one leaves lists unmade. */
enum { SIDE_LIST_COUNT = 15 };

/* Skips NULL entries, so it also serves when createLexerWithVectors stops partway through making
   the lists. */
static void releaseSideLists(pVeltLexer lexer)
{
    for (int i = 0; i < SIDE_LIST_COUNT; ++i) {
        pANTLR3_VECTOR *list = sideList(lexer, i);
        if (*list != NULL) {
            (*list)->free(*list);
            *list = NULL;
        }
    }
}

pANTLR3_LEXER veltLexerNewStream(ANTLR3_UINT32 sizeHint, pANTLR3_INPUT_STREAM input,
                                 pANTLR3_RECOGNIZER_SHARED_STATE state)
{
    pANTLR3_LEXER lexer = antlr3LexerNew(sizeHint, state);
    if (lexer == NULL)
        return NULL;
    /* A state passed in with a token factory keeps it. Otherwise the pooled one has to be in place
       before setCharStream, which would create the runtime's own factory for an empty slot. */
    if (lexer->rec->state->tokFactory == NULL) {
        lexer->rec->state->tokFactory = veltPooledTokenFactoryNew(input);
        if (lexer->rec->state->tokFactory == NULL) {
            lexer->free(lexer);
            return NULL;
        }
    }
    lexer->setCharStream(lexer, input);
    return lexer;
}

pVeltLexer createLexerWithVectors(pANTLR3_INPUT_STREAM input)
{
    pVeltLexer lexer = VeltLexerNew(input);
    if (lexer == NULL)
        return NULL;
    /* The runtime starts the first line at column -1 and every later one at 0. */
    input->charPositionInLine = 0;
    lexer->isLiteralProbe = 0;
    lexer->inDeclaration = 0;
    lexer->parenDepth = 0;
    for (int i = 0; i < SIDE_LIST_COUNT; ++i) {
        pANTLR3_VECTOR list = newSideList();
        if (list == NULL) {
            releaseSideLists(lexer);
            lexer->free(lexer);
            return NULL;
        }
        *sideList(lexer, i) = list;
    }
    lexer->generatedFree = lexer->free;
    /* Installed after the last step that can fail. Until then lexer->free is the generated one, so
       a failed creation does not close the input through freeLexerWithVectors and the caller keeps
       it. */
    lexer->free = freeLexerWithVectors;
    return lexer;
}

void freeLexerWithVectors(pVeltLexer lexer)
{
    releaseSideLists(lexer);
    /* The input is reached through pLexer, so it has to be fetched and closed before generatedFree
       takes the lexer apart. */
    pANTLR3_INPUT_STREAM input = lexer->pLexer->input;
    if (input != NULL)
        input->close(input);
    lexer->generatedFree(lexer);
}

/* ---- one token at a time ---- */

typedef struct OneTokenFactory {
    ANTLR3_TOKEN_FACTORY base; /* first: the runtime holds a pointer to it */
    ANTLR3_COMMON_TOKEN token;
} OneTokenFactory;

static pANTLR3_COMMON_TOKEN newOneToken(pANTLR3_TOKEN_FACTORY factory)
{
    /* The lexer's emit sets every field a token of it carries. */
    return &((OneTokenFactory *)factory)->token;
}

/* The token is never copied afresh from the unTruc template, so a change of input has to be
   written to both. */
static void setOneTokenInput(pANTLR3_TOKEN_FACTORY factory, pANTLR3_INPUT_STREAM input)
{
    pANTLR3_STRING_FACTORY strings = input == NULL ? NULL : input->strFactory;
    factory->input = input;
    factory->unTruc.input = input;
    factory->unTruc.strFactory = strings;
    ((OneTokenFactory *)factory)->token.input = input;
    ((OneTokenFactory *)factory)->token.strFactory = strings;
}

/* There are no pools to rewind; the function exists so that the runtime finds something to call. */
static void resetOneToken(pANTLR3_TOKEN_FACTORY factory)
{
    (void)factory;
}

static void closeOneToken(pANTLR3_TOKEN_FACTORY factory)
{
    /* base is the first member, so this address is the one calloc returned, and the token goes
       with it. */
    free(factory);
}

/* Closing the old factory also releases the tokens it made, so none of them may still be in use.
   Allocation comes first, so a failure leaves the lexer untouched. */
int veltLexOneTokenAtATime(pVeltLexer lexer)
{
    pANTLR3_TOKEN_FACTORY *slot = &stateOf(lexer)->tokFactory;
    OneTokenFactory *made = calloc(1, sizeof *made);
    if (made == NULL)
        return -1;
    pANTLR3_TOKEN_FACTORY factory = &made->base;
    factory->thisPool = -1;
    factory->maxPool = -1;
    factory->newToken = newOneToken;
    factory->reset = resetOneToken;
    factory->setInputStream = setOneTokenInput;
    factory->close = closeOneToken;
    antlr3SetTokenAPI(&factory->unTruc);
    /* Marks the tokens as belonging to a factory, so the runtime does not try to free them one by
       one. */
    factory->unTruc.factoryMade = ANTLR3_TRUE;
    antlr3SetTokenAPI(&made->token);
    made->token.factoryMade = ANTLR3_TRUE;
    pANTLR3_TOKEN_FACTORY old = *slot;
    /* Takes the input from the old factory, which is why that one is closed last. */
    setOneTokenInput(factory, old->input);
    *slot = factory;
    old->close(old);
    return 0;
}

void veltRestartLexer(pVeltLexer lexer, pANTLR3_UINT8 text, ANTLR3_UINT32 size, pANTLR3_UINT8 name)
{
    pANTLR3_RECOGNIZER_SHARED_STATE state = stateOf(lexer);
    pANTLR3_INPUT_STREAM input = lexer->pLexer->input;
    input->reuse(input, text, size, name);
    input->charPositionInLine = 0;
    lexer->pLexer->setCharStream(lexer->pLexer, input);
    lexer->reset(lexer);
    if (state->exception != NULL) {
        state->exception->freeEx(state->exception);
        state->exception = NULL;
    }
    /* mayNote refuses entries while error, failed or backtracking is set, so a value left from the
       previous text would keep the side lists empty. */
    state->error = ANTLR3_FALSE;
    state->failed = ANTLR3_FALSE;
    state->errorRecovery = ANTLR3_FALSE;
    state->backtracking = 0;
    lexer->inDeclaration = 0;
    lexer->parenDepth = 0;
    for (int i = 0; i < SIDE_LIST_COUNT; ++i) {
        pANTLR3_VECTOR list = *sideList(lexer, i);
        /* Clearing keeps the vector and its capacity for the new text; the blocks its entries
           pointed into can then go. */
        list->clear(list);
        dropPositions((SideList *)list);
    }
}
