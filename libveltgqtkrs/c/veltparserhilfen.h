/* Services of the generated Velt parser: the main-body flag, the include list with its
 * recursion check, the parser's own exception kinds, the re-typing of errors that stand
 * for a reserved word or an invalid statement, and the expected sets of the rules that
 * match one token of a set. All of them do nothing while the parser backtracks. */
#pragma once

#include <antlr3.h>

#include "veltparsermemo.h"

#ifdef __cplusplus
extern "C" {
#endif

struct VeltParser_Ctx_struct;
struct SourceFileRecord;

/* Token sets of the rules that match one token of a set, for their mismatched-set errors. */
typedef enum VeltTokenSet {
    VELT_SET_SPRUNG,
    VELT_SET_MODUS,
    VELT_SET_STRING_LITERAL,
    VELT_SET_BEZEICHNER
} VeltTokenSet;

/* Raises an exception of the parser's own kinds; the calling rule reports it. A token, when
 * given, places it (line, column + 1). */
void raiseParserException(pANTLR3_BASE_RECOGNIZER recognizer, ANTLR3_UINT32 type, const char *name,
                          const char *message, void *custom, pANTLR3_COMMON_TOKEN token);

void markMainDefined(struct VeltParser_Ctx_struct *ctx);
/* At the end of a query: reports VP_NO_MAIN_EXCEPTION unless a main body was parsed. */
void checkMainDefined(struct VeltParser_Ctx_struct *ctx);
/* After an include or import statement: reports a recursive include, or keeps a copy of
 * the file-name token. */
void registerInclude(struct VeltParser_Ctx_struct *ctx, pANTLR3_BASE_TREE statement);

void markReservedWordInExpression(struct VeltParser_Ctx_struct *ctx);
void markReservedWordInFieldPart(struct VeltParser_Ctx_struct *ctx);
void markReservedWordInTypeDeclaration(struct VeltParser_Ctx_struct *ctx);
/* A top-level name that no "(" follows: leaves a no-viable-alternative error and answers 1. */
int veltParameterListMissing(struct VeltParser_Ctx_struct *ctx);
/* Re-types that error to VP_MISSING_VARLIST_EXCEPTION. */
void markMissingParameterList(struct VeltParser_Ctx_struct *ctx);
/* An assignment without its "=" that no token repair could mend. */
void markInvalidExpression(struct VeltParser_Ctx_struct *ctx);
/* The variable or union part of a body: drops the error of an empty body silently, reports
 * any other as VP_INVALID_EXPRESSION_EXCEPTION and resynchronises. */
void classifyDeclarationError(struct VeltParser_Ctx_struct *ctx);
void setExpectedSet(struct VeltParser_Ctx_struct *ctx, VeltTokenSet set);

/* A parser over tokens for source (none: no recursion check), sharing the main-body flag of
 * parent when given; it owns tokens from now on and releases them with itself. None when
 * memory runs out (tokens are then still the caller's). */
struct VeltParser_Ctx_struct *createParser(pANTLR3_COMMON_TOKEN_STREAM tokens, struct SourceFileRecord *source,
                                           struct VeltParser_Ctx_struct *parent);
/* The release that createParser installs: the include list, the token stream, the parser. */
void freeParserWithIncludes(struct VeltParser_Ctx_struct *ctx);

/* Whether a token type is a keyword of a built-in function: a statement, factor or operand
 * that starts with one is a call, with no trial. */
ANTLR3_BOOLEAN veltBuiltinFunction(ANTLR3_UINT32 type);

/* Whether a token type can start a numeric expression and nothing else ("~", "(", "!", "+"):
 * an expression that starts with one is numeric, with no trial. */
ANTLR3_BOOLEAN veltOnlyNumericStart(ANTLR3_UINT32 type);

/* Whether a number token is a type letter of a field format: "6" or "9". */
ANTLR3_BOOLEAN typZiffer6oder9(pANTLR3_COMMON_TOKEN token);

/* Whether a recursive rule may not go deeper: true from the first time half of the thread's
 * stack is used. That time reports VP_NESTING_EXCEPTION, also inside a predicate; afterwards
 * the parser reads only the end of the input, so nothing after it is reported. Outside
 * predicates it leaves an exception for the rule's catch. */
int veltNestingTooDeep(struct VeltParser_Ctx_struct *ctx);

/* The start of every rule through which nesting recurses. Used inside the generated rules
 * only; ruleEx is the rule's catch label. */
#define VELT_NESTING_GUARD(ruleEx) \
    do { \
        if (veltNestingTooDeep(ctx)) { \
            if (BACKTRACKING > 0) { \
                FAILEDFLAG = ANTLR3_TRUE; \
                return retval; \
            } \
            goto ruleEx; \
        } \
    } while (0)

/* The catch of every rule: report, resynchronise, an error node for the rule's tree. Used
 * inside the generated rules only. */
#define VELT_ERROR_NODE() \
    (retval.tree = (pANTLR3_BASE_TREE)(ADAPTOR->errorNode(ADAPTOR, INPUT, retval.start, LT(-1), EXCEPTION)))
#define VELT_DEFAULT_CATCH() \
    do { \
        PREPORTERROR(); \
        PRECOVER(); \
        VELT_ERROR_NODE(); \
    } while (0)

#ifdef __cplusplus
}
#endif
