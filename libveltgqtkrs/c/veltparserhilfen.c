/*
 * Builds the ANTLR parser for one token stream and gives its rules the error handling they call
 * while parsing. createParser replaces the runtime's recovery, memo, pools and release with its
 * own, and from then on the rules work on one ctx. When a rule fails, the recognizer state holds
 * the pending exception; the mark and classify functions inspect it together with the look-ahead
 * and change its kind before it is reported, so they must run before recovery moves the input.
 * Nesting that goes too deep, or a requested stop, switches the stream's look-ahead to the end of
 * the input for the rest of the parse. Main-body flag and include list fill up along the way,
 * outside predicates.
 */
#include "veltparserhilfen.h"

#include "veltnodes.h"
#include "VeltParser.h"
#include "quelldateien.h"
#include "veltfehlerberichte.h"
#include "veltfollowstack.h"
#include "veltparsermemo.h"
#include "veltparserpools.h"
#include "veltstackguard.h"
#include "velttokenstream.h"
#include "velttree.h"

#include <string.h>

enum { NO_VIABLE_ALTERNATIVE = ANTLR3_NO_VIABLE_ALT_EXCEPTION };

static pANTLR3_BASE_RECOGNIZER recognizerOf(pVeltParser ctx)
{
    return ctx->pParser->rec;
}

/* The counter is the depth of nested predicates. Above zero the parser is only trying an
   alternative and may rewind, so nothing lasting should be recorded then. */
static ANTLR3_BOOLEAN backtracking(pVeltParser ctx)
{
    return recognizerOf(ctx)->state->backtracking > 0;
}

/* k counts from the current position: 1 is the next token, -1 the one just consumed. The call goes
   through the stream's function pointer, so once readOnlyEndOfInput has run it sees the replaced
   look-ahead, as lookAheadType does. */
static pANTLR3_COMMON_TOKEN lookAhead(pVeltParser ctx, ANTLR3_INT32 k)
{
    pANTLR3_TOKEN_STREAM tokens = ctx->pParser->tstream;
    return tokens->_LT(tokens, k);
}

static ANTLR3_UINT32 lookAheadType(pVeltParser ctx, ANTLR3_INT32 k)
{
    pANTLR3_TOKEN_STREAM tokens = ctx->pParser->tstream;
    return tokens->istream->_LA(tokens->istream, k);
}

/* Keywords have token types of their own and are no names here; the reserved-word checks below
   rest on that. */
static ANTLR3_BOOLEAN isName(ANTLR3_UINT32 type)
{
    return type == VL_BUCHSTABEN_ZAHLEN_FOLGE || type == VL_EINZELBUCHSTABE;
}

/* The current exception when it is one of the kind asked for. */
static pANTLR3_EXCEPTION pending(pVeltParser ctx, ANTLR3_UINT32 type)
{
    pANTLR3_RECOGNIZER_SHARED_STATE state = recognizerOf(ctx)->state;
    /* Both tests are needed: a repaired mismatch clears error but leaves its exception in the
       state, and without the flag test that already reported exception would be re-typed. */
    if (state->error != ANTLR3_TRUE || state->exception == NULL || state->exception->type != type)
        return NULL;
    return state->exception;
}

/* Message, token and position stay as they are. The name is stored as a pointer, not copied, so it
   must be a string that outlives the exception, such as a literal. */
static void retype(pANTLR3_EXCEPTION exception, ANTLR3_UINT32 type, const char *name)
{
    exception->type = type;
    exception->name = (void *)name;
}

/* name and message are kept as bare pointers and must outlive the exception; the callers here pass
   literals. Without a token the position stays as exConstruct set it. */
void raiseParserException(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 type, const char *name,
                          const char *message, void *custom, pANTLR3_COMMON_TOKEN token)
{
    pANTLR3_EXCEPTION before = recognizer->state->exception;
    recognizer->exConstruct(recognizer);
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    /* An unchanged pointer means that no new exception was made. Going on would overwrite an
       earlier error with this one's kind and text. */
    if (exception == NULL || exception == before)
        return;
    pANTLR3_PARSER parser = recognizer->super;
    exception->type = type;
    exception->name = (void *)name;
    exception->message = (void *)message;
    exception->streamName = parser->tstream->tokenSource->fileName;
    exception->input = parser->tstream->istream;
    exception->custom = custom;
    if (token != NULL) {
        exception->token = token;
        exception->line = token->getLine(token);
        /* Columns are stored counting from 1: a token at character position 4 gets 5. */
        exception->charPositionInLine = token->getCharPositionInLine(token) + 1;
    }
}

static void reportAndRecover(pANTLR3_BASE_RECOGNIZER recognizer)
{
    recognizer->reportError(recognizer);
    recognizer->recover(recognizer);
}

/* Once the nesting was too deep, the parser sees the end of the input from where it stands,
 * inside predicates and after their rewinds alike. */
static pANTLR3_COMMON_TOKEN endOfInputLT(pANTLR3_TOKEN_STREAM tokens, ANTLR3_INT32 k)
{
    /* Looking back (k below 1) still goes to the saved function, because error nodes and
       classifyDeclarationError ask for the last consumed token with -1. */
    if (k > 0)
        return &tokens->tokenSource->eofToken;
    pVeltParser ctx = ((pANTLR3_COMMON_TOKEN_STREAM)tokens->super)->super;
    return ctx->streamLT(tokens, k);
}

/* The counterpart of endOfInputLT for token types. Both must change at the same k, or the type a
   rule decides on would not belong to the token it gets. */
static ANTLR3_UINT32 endOfInputLA(pANTLR3_INT_STREAM stream, ANTLR3_INT32 i)
{
    if (i > 0)
        return ANTLR3_TOKEN_EOF;
    pANTLR3_TOKEN_STREAM tokens = stream->super;
    pVeltParser ctx = ((pANTLR3_COMMON_TOKEN_STREAM)tokens->super)->super;
    return ctx->streamLA(stream, i);
}

/* May run once per parser only: a second call would save the replacements as the originals, and
   looking back would then call itself without end. veltNestingTooDeep keeps to this by calling it
   only on the step that sets nestingExceeded. The stream's super must point to ctx, since the
   replacements find the saved functions through it. */
static void readOnlyEndOfInput(pVeltParser ctx)
{
    pANTLR3_TOKEN_STREAM tokens = ctx->pParser->tstream;
    ctx->tokenStream->super = ctx;
    ctx->streamLT = tokens->_LT;
    ctx->streamLA = tokens->istream->_LA;
    tokens->_LT = endOfInputLT;
    tokens->istream->_LA = endOfInputLA;
}

int veltNestingTooDeep(pVeltParser ctx)
{
    /* A stop is asked about only until nestingExceeded is set; from then on the flag alone makes
       every call answer 1, without looking at the stack again. */
    const int stopped = !ctx->nestingExceeded && ctx->sourceFile != NULL && sourceFileStopRequested(ctx->sourceFile);
    if (!ctx->nestingExceeded && !stopped && !veltStackExhausted())
        return 0;
    pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
    pANTLR3_RECOGNIZER_SHARED_STATE state = recognizer->state;
    if (stopped) {
        /* A stopped run ends as a too deep one does, but silently: its caller drops it. */
        ctx->nestingExceeded = 1;
        readOnlyEndOfInput(ctx);
    } else if (!ctx->nestingExceeded) {
        ctx->nestingExceeded = 1;
        /* Raised and reported before readOnlyEndOfInput, so that the exception carries the token
           where the nesting became too deep and not the end of the input. */
        raiseParserException(recognizer, VP_NESTING_EXCEPTION, "VP_NESTING_EXCEPTION",
                             "Zu tief verschachtelt.", NULL, lookAhead(ctx, 1));
        /* An earlier error still in recovery must not swallow this one. */
        state->errorRecovery = ANTLR3_FALSE;
        recognizer->reportError(recognizer);
        readOnlyEndOfInput(ctx);
    } else if (!backtracking(ctx)) {
        /* Later calls outside a predicate still need an exception, because the guard jumps to the
           rule's catch, which builds its error node from it. It is not displayed, as errorRecovery
           is still set. */
        raiseParserException(recognizer, VP_NESTING_EXCEPTION, "VP_NESTING_EXCEPTION",
                             "Zu tief verschachtelt.", NULL, lookAhead(ctx, 1));
    }
    /* Only the end of the input matches from now on, so recovery stays silent until then:
     * everything after it would only report consequences. */
    state->errorRecovery = ANTLR3_TRUE;
    /* Inside a predicate the guard signals failure through FAILEDFLAG, so the error raised for the
       report must not remain pending. */
    if (backtracking(ctx))
        state->error = ANTLR3_FALSE;
    return 1;
}

/* A main body met in a predicate may still be rewound, so only the real pass sets the flag. The
   write goes through the pointer and so reaches the parent's flag when an included source is
   parsed. */
void markMainDefined(pVeltParser ctx)
{
    if (!backtracking(ctx) && ctx->mainDefined != NULL)
        *ctx->mainDefined = 1;
}

void checkMainDefined(pVeltParser ctx)
{
    /* After nestingExceeded the rest of the input was never read, so a missing main body would
       prove nothing. */
    if (backtracking(ctx) || ctx->mainDefined == NULL || *ctx->mainDefined != 0 || ctx->nestingExceeded)
        return;
    pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
    pANTLR3_EXCEPTION before = recognizer->state->exception;
    recognizer->exConstruct(recognizer);
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    if (exception == NULL || exception == before)
        return;
    exception->type = VP_NO_MAIN_EXCEPTION;
    exception->name = (void *)"VP_NO_MAIN_EXCEPTION";
    exception->message = (void *)"Der Rumpf main() ist nicht definiert.";
    exception->streamName = ctx->pParser->tstream->tokenSource->fileName;
    exception->input = ctx->pParser->tstream->istream;
    exception->custom = NULL;
    reportAndRecover(recognizer);
}

/* The file name between the quotes of a literal's text, double or single, equals name. */
static ANTLR3_BOOLEAN namesFile(const char *literal, ANTLR3_UINT32 length, const char *name)
{
    /* A single quote character of length 1 would count as its own closing quote, and length - 2
       would wrap around, being unsigned. */
    if (length < 2 || (literal[0] != '"' && literal[0] != '\'') || literal[length - 1] != literal[0])
        return ANTLR3_FALSE;
    size_t nameLength = strlen(name);
    /* The length includes both quotes: for a name of 6 bytes the literal must have 8, and the
       comparison starts at its second byte. It is exact, upper and lower case included. */
    return nameLength == length - 2 && memcmp(literal + 1, name, nameLength) == 0;
}

void registerInclude(pVeltParser ctx, pANTLR3_BASE_TREE statement)
{
    /* On the memo path of a predicate the statement tree does not exist. */
    if (backtracking(ctx) || statement == NULL || veltNodeChildCount(statement) < 1)
        return;
    pANTLR3_BASE_TREE literal = veltNodeChild(statement, 0);
    pANTLR3_COMMON_TOKEN token = literal != NULL ? veltNodeToken(literal) : NULL;
    if (token == NULL || token->getType(token) == ANTLR3_TOKEN_INVALID)
        return;
    pANTLR3_STRING text = token->getText(token);
    if (text == NULL || text->chars == NULL)
        return;
    SourceFileRecord *source = ctx->sourceFile;
    if (source != NULL && source->name[0] != '\0'
        && namesFile((const char *)text->chars, text->len, source->name)) {
        pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
        raiseParserException(recognizer, VP_RECURSIVE_INCLUDE_EXCEPTION, "VP_RECURSIVE_INCLUDE_EXCEPTION",
                             "rekursives Include", NULL, token);
        /* When no exception could be made, error is not set by this call, and there is nothing to
           report. The recursive include is left out of the list either way. */
        if (recognizer->state->error == ANTLR3_TRUE)
            reportAndRecover(recognizer);
        return;
    }
    if (ctx->includes == NULL)
        return;
    pANTLR3_COMMON_TOKEN copy = antlr3CommonTokenNew(token->getType(token));
    if (copy == NULL)
        return;
    /* The factory has to be in place before setText8, which makes the copy's string with it. That
       string therefore belongs to the shared factory, while the token itself belongs to the
       vector, which releases it with free. */
    copy->strFactory = token->strFactory;
    copy->setText8(copy, text->chars);
    copy->setLine(copy, token->getLine(token));
    copy->setCharPositionInLine(copy, token->getCharPositionInLine(token));
    ctx->includes->add(ctx->includes, copy, free);
}

void markReservedWordInExpression(pVeltParser ctx)
{
    pANTLR3_EXCEPTION exception = pending(ctx, NO_VIABLE_ALTERNATIVE);
    ANTLR3_UINT32 first = lookAheadType(ctx, 1);
    if (exception == NULL || (first != VLS_CEIL && first != VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE))
        return;
    ANTLR3_UINT32 second = lookAheadType(ctx, 2);
    /* When an assignment or VL_PKT follows the word, the error names the token after it: for
       VLS_CEIL, VL_ZUWEISUNG, VL_STRING_LITERAL that is the string literal. Only the token
       changes; the exception's line and column stay. */
    if (second == VL_ZUWEISUNG || second == VL_PKT)
        exception->token = lookAhead(ctx, 3);
    retype(exception, VP_RESERVED_WORD_EXCEPTION, "VP_RESERVED_WORD_EXCEPTION");
}

void markReservedWordInFieldPart(pVeltParser ctx)
{
    pANTLR3_EXCEPTION exception = pending(ctx, NO_VIABLE_ALTERNATIVE);
    ANTLR3_UINT32 first = lookAheadType(ctx, 1);
    /* A name or a VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE in first place means that something else failed,
       so the error keeps its kind. */
    if (exception == NULL || isName(first) || first == VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE)
        return;
    exception->token = lookAhead(ctx, 2);
    retype(exception, VP_RESERVED_WORD_EXCEPTION, "VP_RESERVED_WORD_EXCEPTION");
}

void markReservedWordInTypeDeclaration(pVeltParser ctx)
{
    pANTLR3_EXCEPTION exception = pending(ctx, NO_VIABLE_ALTERNATIVE);
    ANTLR3_UINT32 first = lookAheadType(ctx, 1);
    /* VLS_FUNCTION and VL_GKLAUF are excluded besides names: an error at one of them stays a
       no-viable-alternative. */
    if (exception == NULL || isName(first) || first == VL_ZAHL_BUCHSTABEN_ZAHLEN_FOLGE || first == VLS_FUNCTION
        || first == VL_GKLAUF)
        return;
    exception->token = lookAhead(ctx, 1);
    retype(exception, VP_RESERVED_WORD_EXCEPTION, "VP_RESERVED_WORD_EXCEPTION");
}

static ANTLR3_BOOLEAN parameterListMissing(pVeltParser ctx)
{
    return isName(lookAheadType(ctx, 1)) && lookAheadType(ctx, 2) != VL_KLAUF;
}

/* Consumes nothing and reports nothing. The error it leaves has the kind markMissingParameterList
   looks for, and that function tests the same two tokens again, so the input must not move between
   the two calls. */
int veltParameterListMissing(pVeltParser ctx)
{
    if (!parameterListMissing(ctx))
        return 0;
    pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
    /* Remembered to tell a new exception from an old one: if none could be made, the answer is 0
       and the earlier one stays untouched. */
    pANTLR3_EXCEPTION before = recognizer->state->exception;
    recognizer->exConstruct(recognizer);
    pANTLR3_EXCEPTION exception = recognizer->state->exception;
    /* Without an error the body rule itself meets the missing "(". */
    if (exception == NULL || exception == before)
        return 0;
    exception->type = NO_VIABLE_ALTERNATIVE;
    exception->message = (void *)"";
    return 1;
}

void markMissingParameterList(pVeltParser ctx)
{
    pANTLR3_EXCEPTION exception = pending(ctx, NO_VIABLE_ALTERNATIVE);
    if (exception != NULL && parameterListMissing(ctx))
        retype(exception, VP_MISSING_VARLIST_EXCEPTION, "VP_MISSING_VARLIST_EXCEPTION");
}

/* Matches what recoverFromMismatchedToken leaves when no repair applies: the plain recognition
   type with expecting filled in. Repaired mismatches have another type and a cleared error flag,
   so they do not get here. */
void markInvalidExpression(pVeltParser ctx)
{
    pANTLR3_EXCEPTION exception = pending(ctx, ANTLR3_RECOGNITION_EXCEPTION);
    if (exception != NULL && exception->expecting == VL_ZUWEISUNG)
        retype(exception, VP_INVALID_EXPRESSION_EXCEPTION, "VP_INVALID_EXPRESSION_EXCEPTION");
}

void classifyDeclarationError(pVeltParser ctx)
{
    pANTLR3_BASE_RECOGNIZER recognizer = recognizerOf(ctx);
    pANTLR3_EXCEPTION exception = pending(ctx, NO_VIABLE_ALTERNATIVE);
    if (exception != NULL) {
        pANTLR3_COMMON_TOKEN previous = lookAhead(ctx, -1);
        /* 0 stands for no previous token and matches neither type tested next. */
        ANTLR3_UINT32 before = previous != NULL ? previous->getType(previous) : 0;
        if ((before == VL_GKLAUF || before == VL_SEMIKOLON) && lookAheadType(ctx, 1) == VL_GKLZU) {
            /* An empty body: its missing return is the one error worth reporting. */
            recognizer->state->exception = exception->nextException;
            recognizer->state->error = ANTLR3_FALSE;
            /* freeEx releases the whole chain behind an exception. Detached first, the earlier
               exceptions survive, the next of which is the state's current one again. */
            exception->nextException = NULL;
            exception->freeEx(exception);
            return;
        }
        retype(exception, VP_INVALID_EXPRESSION_EXCEPTION, "VP_INVALID_EXPRESSION_EXCEPTION");
    }
    /* Errors of other kinds arrive here with their type unchanged and are reported as they are. */
    reportAndRecover(recognizer);
}

/* Bit b of word w of a token set. */
#define TOKEN_BIT(t, w) ((t) / 64 == (w) ? ANTLR3_UINT64_LIT(1) << ((t) % 64) : 0)
/* A type lands in exactly one word: 70 gives 70 / 64 = 1 and 70 % 64 = 6, so bit 6 in word 1 and
   nothing in word 0. Each set is therefore spelled out once per word. Two words cover types 0 to
   127; a higher one would drop out of its set unnoticed. */
#define SET_WORD3(w, a, b, c) (TOKEN_BIT(a, w) | TOKEN_BIT(b, w) | TOKEN_BIT(c, w))

static ANTLR3_BITWORD sprungBits[] = {
    SET_WORD3(0, VLS_BREAK, VLS_CANCEL, VLS_CONTINUE), SET_WORD3(1, VLS_BREAK, VLS_CANCEL, VLS_CONTINUE)
};
static ANTLR3_BITWORD modusBits[] = {
    SET_WORD3(0, VLS_DEG, VLS_NOTRANS, VLS_RAD) | TOKEN_BIT(VLS_TRANS, 0),
    SET_WORD3(1, VLS_DEG, VLS_NOTRANS, VLS_RAD) | TOKEN_BIT(VLS_TRANS, 1)
};
static ANTLR3_BITWORD stringLiteralBits[] = {
    SET_WORD3(0, VL_NEG_DEC_STRING_LITERAL, VL_NEG_INT_STRING_LITERAL, VL_POS_DEC_STRING_LITERAL)
        | TOKEN_BIT(VL_POS_INT_STRING_LITERAL, 0) | TOKEN_BIT(VL_STRING_LITERAL, 0),
    SET_WORD3(1, VL_NEG_DEC_STRING_LITERAL, VL_NEG_INT_STRING_LITERAL, VL_POS_DEC_STRING_LITERAL)
        | TOKEN_BIT(VL_POS_INT_STRING_LITERAL, 1) | TOKEN_BIT(VL_STRING_LITERAL, 1)
};
static ANTLR3_BITWORD bezeichnerBits[] = {
    TOKEN_BIT(VL_BUCHSTABEN_ZAHLEN_FOLGE, 0) | TOKEN_BIT(VL_EINZELBUCHSTABE, 0),
    TOKEN_BIT(VL_BUCHSTABEN_ZAHLEN_FOLGE, 1) | TOKEN_BIT(VL_EINZELBUCHSTABE, 1)
};
/* Indexed by VeltTokenSet, so the order must be that of the enum. Static, because exceptions point
   into it and may outlive the call that set the pointer. */
static ANTLR3_BITSET_LIST expectedSets[] = {
    { sprungBits, 2 }, { modusBits, 2 }, { stringLiteralBits, 2 }, { bezeichnerBits, 2 }
};

void setExpectedSet(pVeltParser ctx, VeltTokenSet set)
{
    pANTLR3_EXCEPTION exception = pending(ctx, ANTLR3_MISMATCHED_SET_EXCEPTION);
    /* A set that is already there is kept. */
    if (exception != NULL && exception->expectingSet == NULL)
        exception->expectingSet = &expectedSets[set];
}

ANTLR3_BOOLEAN veltBuiltinFunction(ANTLR3_UINT32 type)
{
    switch (type) {
    case VLS_ACOS: case VLS_ASIN: case VLS_ATAN: case VLS_COS: case VLS_COSH: case VLS_EXP: case VLS_FABS:
    case VLS_FLOOR: case VLS_LN: case VLS_LOG10: case VLS_SIN: case VLS_SINH: case VLS_SQRT: case VLS_TAN:
    case VLS_TANH: case VLS_ATAN2: case VLS_FMAX: case VLS_FMIN: case VLS_FMOD: case VLS_FRAC: case VLS_POW:
    case VLS_ROUND: case VLS_TRUNC: case VLS_CEIL:
        return ANTLR3_TRUE;
    default:
        return ANTLR3_FALSE;
    }
}

ANTLR3_BOOLEAN veltOnlyNumericStart(ANTLR3_UINT32 type)
{
    return type == VL_BIT_NICHT || type == VL_KLAUF || type == VL_LOG_NICHT || type == VL_PLUS;
}

ANTLR3_BOOLEAN typZiffer6oder9(pANTLR3_COMMON_TOKEN token)
{
    /* Decided by text, not by token type: "6" passes, "16" and "06" fail on their length. No token
       at all answers false. */
    pANTLR3_STRING text = token != NULL ? token->getText(token) : NULL;
    if (text == NULL || text->chars == NULL || text->len != 1)
        return ANTLR3_FALSE;
    return text->chars[0] == '6' || text->chars[0] == '9';
}

/* Only the first size of the include vector, which grows when more are added. */
enum { INCLUDE_LIST_HINT = 29 };

/* Every mismatch gets an exception of its own that names the expected token: the runtime
 * would otherwise repair the latest earlier one in place, so an error would show the place
 * and kind of an earlier one, and one that no token repair mends would expect nothing.
 * The repair is the runtime's, but a missing token is made up only where the current token
 * can follow it: the runtime's test takes the union of every follow set on the stack and the
 * end of a rule, and so made up any token that may end its rule, whatever came next. */
static void *recoverFromMismatchedToken(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 expected,
                                        pANTLR3_BITSET_LIST follow)
{
    pANTLR3_INT_STREAM input = ((pANTLR3_PARSER)recognizer->super)->tstream->istream;
    pANTLR3_RECOGNIZER_SHARED_STATE state = recognizer->state;
    antlr3RecognitionExceptionNew(recognizer);
    pANTLR3_EXCEPTION exception = state->exception;
    if (exception == NULL)
        return NULL;
    /* Set before any repair is tried, so that it is also there when none applies;
       markInvalidExpression reads it. */
    exception->expecting = expected;
    /* The expected token comes right after the current one. With VL_KLAUF expected and
       VL_SEMIKOLON, VL_KLAUF ahead, the first consume skips the VL_SEMIKOLON, the VL_KLAUF is
       fetched as the match, and the second consume passes it. The exception was made before the
       skip and so still points at the surplus token. */
    if (recognizer->mismatchIsUnwantedToken(recognizer, input, expected)) {
        exception->type = ANTLR3_UNWANTED_TOKEN_EXCEPTION;
        exception->message = ANTLR3_UNWANTED_TOKEN_EXCEPTION_NAME;
        input->consume(input);
        recognizer->reportError(recognizer);
        void *matched = recognizer->getCurrentInputSymbol(recognizer, input);
        input->consume(input);
        /* The cleared flag lets the calling rule go on as if the token had matched; the exception
           itself stays in the state. */
        state->error = ANTLR3_FALSE;
        return matched;
    }
    /* The runtime would make up a missing end of input named by entry -1 of the token names,
     * which the table does not hold: the error is reported and resynchronised instead. A surplus
     * last token is skipped above like any other. */
    if (expected == ANTLR3_TOKEN_EOF)
        return NULL;
    if (veltCanFollow(state->following, follow, input->_LA(input, 1))) {
        void *made = recognizer->getMissingSymbol(recognizer, input, exception, expected, follow);
        exception->type = ANTLR3_MISSING_TOKEN_EXCEPTION;
        exception->message = ANTLR3_MISSING_TOKEN_EXCEPTION_NAME;
        exception->token = made;
        recognizer->reportError(recognizer);
        state->error = ANTLR3_FALSE;
        return made;
    }
    /* The error stays set with the plain recognition type, which sends the rule to its catch. */
    return NULL;
}

/* Installed as the recognizer's recover, so reportAndRecover and the catch of the generated rules
   both end here. */
static void resynchronise(pANTLR3_BASE_RECOGNIZER recognizer)
{
    pANTLR3_INT_STREAM input = ((pANTLR3_PARSER)recognizer->super)->tstream->istream;
    veltResynchronise(input, recognizer->state);
}

pVeltParser createParser(pANTLR3_COMMON_TOKEN_STREAM tokens, SourceFileRecord *source, pVeltParser parent)
{
    pVeltParser ctx = VeltParserNew(tokens);
    if (ctx == NULL)
        return NULL;
    ctx->includes = antlr3VectorNew(INCLUDE_LIST_HINT);
    if (ctx->includes == NULL || veltUsePooledTrees(ctx->adaptor) != 0
        || veltUsePooledTokens(&ctx->adaptor->tokenFactory) != 0 || veltShareImaginaryTokens(ctx->adaptor) != 0 || veltUseOwnNodes(ctx->adaptor) != 0
        || veltInstallParserMemo(ctx->pParser->rec) != 0) {
        /* On this path ctx->free is still the generated release and ctx->tokenStream is not yet
           set, so tokens stays with the caller. The memo is installed last in the chain, which
           means there is none to release here. */
        if (ctx->includes != NULL)
            ctx->includes->free(ctx->includes);
        ctx->free(ctx);
        return NULL;
    }
    ctx->pParser->super = ctx;
    veltNodesOfStream(ctx->adaptor, tokens);
    veltTokenStreamHoldExceptionsOf(tokens, ctx->pParser->rec->state);
    ctx->sourceFile = source;
    ctx->tokenStream = tokens;
    ctx->ownMainDefined = 0;
    ctx->nestingExceeded = 0;
    ctx->streamLT = NULL;
    ctx->streamLA = NULL;
    /* A child points at the same flag as its parent, down to the first parser's ownMainDefined.
       That first parser must therefore live as long as any parser made below it is in use. */
    ctx->mainDefined = parent != NULL ? parent->mainDefined : (ANTLR3_UINT8 *)&ctx->ownMainDefined;
    /* Exchanged only after the last step that can fail; freeParserWithIncludes ends with the saved
       function. */
    ctx->generatedFree = ctx->free;
    ctx->free = freeParserWithIncludes;
    pANTLR3_BASE_RECOGNIZER recognizer = ctx->pParser->rec;
    veltUseInPlaceFollowStack(recognizer->state->following);
    recognizer->recoverFromMismatchedToken = recoverFromMismatchedToken;
    recognizer->recover = resynchronise;
    return ctx;
}

void freeParserWithIncludes(pVeltParser ctx)
{
    /* Freeing the vector also frees its token copies. A caller that takes the list over must set
       the field to NULL first. */
    if (ctx->includes != NULL)
        ctx->includes->free(ctx->includes);
    /* Must come before generatedFree: the memo hangs on the recognizer's state, which goes away
       with the parser. */
    veltReleaseParserMemo(ctx->pParser->rec);
    if (ctx->tokenStream != NULL)
        ctx->tokenStream->free(ctx->tokenStream);
    ctx->generatedFree(ctx);
}
