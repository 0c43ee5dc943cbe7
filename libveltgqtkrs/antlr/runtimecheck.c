/* The facts of the ANTLR 3 C runtime that the Velt library relies on: exception kinds,
 * result codes, token types, the end of input, the hidden channel, the size hint and the
 * exception names. Numbers fail the compile, names fail the run, and either fails the build. */
#include <antlr3.h>

#include <stdio.h>
#include <string.h>

/* Each assertion is settled by the compiler and leaves no code behind; its text is what the
   compiler prints when the headers carry another number. */
_Static_assert(ANTLR3_RECOGNITION_EXCEPTION == 1, "recognition exception");
_Static_assert(ANTLR3_MISMATCHED_TOKEN_EXCEPTION == 2, "mismatched token");
_Static_assert(ANTLR3_NO_VIABLE_ALT_EXCEPTION == 3, "no viable alternative");
_Static_assert(ANTLR3_MISMATCHED_SET_EXCEPTION == 4, "mismatched set");
_Static_assert(ANTLR3_EARLY_EXIT_EXCEPTION == 5, "early exit");
_Static_assert(ANTLR3_FAILED_PREDICATE_EXCEPTION == 6, "failed predicate");
_Static_assert(ANTLR3_MISMATCHED_TREE_NODE_EXCEPTION == 7, "mismatched tree node");
_Static_assert(ANTLR3_REWRITE_EARLY_EXCEPTION == 8, "rewrite early exit");
_Static_assert(ANTLR3_UNWANTED_TOKEN_EXCEPTION == 9, "unwanted token");
_Static_assert(ANTLR3_MISSING_TOKEN_EXCEPTION == 10, "missing token");
/* Success has to be 0: callers such as createKlasse compare the result of a table's put with it. */
_Static_assert(ANTLR3_SUCCESS == 0, "success");
_Static_assert(ANTLR3_ERR_NOMEM == 1, "out of memory");
_Static_assert(ANTLR3_ERR_NOFILE == 2, "no file");
_Static_assert(ANTLR3_ERR_HASHDUP == 3, "duplicate hash key");
/* The runtime keeps the token types 0 to 3 for itself; addRumpf in klasse.c relies on this when it
   turns away nodes with a type below 4. */
_Static_assert(ANTLR3_TOKEN_INVALID == 0, "invalid token");
_Static_assert(ANTLR3_EOR_TOKEN_TYPE == 1, "end of rule");
_Static_assert(ANTLR3_TOKEN_DOWN == 2, "down");
_Static_assert(ANTLR3_TOKEN_UP == 3, "up");
/* The cast compares the value as a signed 32-bit number, so a constant written as unsigned
   0xFFFFFFFF passes as -1. */
_Static_assert((ANTLR3_INT32)ANTLR3_TOKEN_EOF == -1, "end of input");
_Static_assert(HIDDEN == 99, "hidden channel");
_Static_assert(ANTLR3_SIZE_HINT == 1025, "size hint");

/* Gives 1 for a mismatch and 0 otherwise, so that main can add the results up. Strings need this
   check at run time because a static assertion cannot compare their contents. */
static int expectName(const char *actual, const char *expected)
{
    if (strcmp(actual, expected) == 0)
        return 0;
    fprintf(stderr, "ANTLR 3 runtime: exception name \"%s\", expected \"%s\"\n", actual, expected);
    return 1;
}

int main(void)
{
    /* Counting instead of stopping at the first mismatch lets one run name every exception that
       differs. */
    int failures = 0;
    failures += expectName(ANTLR3_RECOGNITION_EX_NAME, "org.antlr.runtime.RecognitionException");
    failures += expectName(ANTLR3_MISMATCHED_EX_NAME, "org.antlr.runtime.MismatchedTokenException");
    failures += expectName(ANTLR3_NO_VIABLE_ALT_NAME, "org.antlr.runtime.NoViableAltException");
    failures += expectName(ANTLR3_MISMATCHED_SET_NAME, "org.antlr.runtime.MismatchedSetException");
    failures += expectName(ANTLR3_EARLY_EXIT_NAME, "org.antlr.runtime.EarlyExitException");
    failures += expectName(ANTLR3_FAILED_PREDICATE_NAME, "org.antlr.runtime.FailedPredicateException");
    failures += expectName(ANTLR3_MISMATCHED_TREE_NODE_NAME, "org.antlr.runtime.MismatchedTreeNodeException");
    /* This name belongs to the tree package, unlike the others. */
    failures += expectName(ANTLR3_REWRITE_EARLY_EXCEPTION_NAME, "org.antlr.runtime.tree.RewriteEarlyExitException");
    failures += expectName(ANTLR3_UNWANTED_TOKEN_EXCEPTION_NAME, "org.antlr.runtime.UnwantedTokenException");
    failures += expectName(ANTLR3_MISSING_TOKEN_EXCEPTION_NAME, "org.antlr.runtime.MissingTokenException");
    /* The count becomes a plain exit status: with one mismatch or ten, the build sees 1. */
    return failures == 0 ? 0 : 1;
}
