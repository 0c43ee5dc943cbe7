/* The token stream the Velt parser reads: the runtime's common token stream, whose buffer is a
 * record per token instead of the runtime's token, and whose lookahead, look-behind and consume
 * find the tokens on the parser's channel in one look-up instead of walking the buffer token by
 * token. The parser looks ahead some forty times per token, in its decisions and predicate
 * trials. Runtime tokens are made from records when the parser asks for them. */
#pragma once

#include <antlr3.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A common token stream over the source with the size hint; released by its free. Null
 * when memory runs out. */
pANTLR3_COMMON_TOKEN_STREAM veltTokenStreamNew(ANTLR3_UINT32 hint, pANTLR3_TOKEN_SOURCE source);

/* An atomic int (null: none) that, once non-zero, makes each further consume step to the end of
 * the input, so that a parse stopped from another thread ends soon wherever it stands. */
void veltTokenStreamSetStopRequest(pANTLR3_COMMON_TOKEN_STREAM stream, const void *request);

/* The recognizer whose exceptions keep their tokens: those are never given back. */
void veltTokenStreamHoldExceptionsOf(pANTLR3_COMMON_TOKEN_STREAM stream, pANTLR3_RECOGNIZER_SHARED_STATE state);

/* The index of a token the stream handed out and still holds; -1 for any other token (the end
 * of input, one made up by error recovery, an imaginary one). */
ANTLR3_INT32 veltTokenStreamIndexOf(pANTLR3_COMMON_TOKEN_STREAM stream, pANTLR3_COMMON_TOKEN token);

/* The token of index on any channel, made from its record if need be; none past the end. Valid
 * until a rule around it ends (veltTokenStreamRelease) or the stream is freed. */
pANTLR3_COMMON_TOKEN veltTokenStreamToken(pANTLR3_COMMON_TOKEN_STREAM stream, ANTLR3_INT32 index);

/* What the token of index holds, read from its record without making a token. */
typedef struct VeltTokenFacts {
    ANTLR3_UINT32 type;
    ANTLR3_UINT32 line;
    ANTLR3_INT32 charPosition;
} VeltTokenFacts;

/* The facts of the token of index; ANTLR3_FALSE (facts untouched) for none. */
ANTLR3_BOOLEAN veltTokenStreamFacts(pANTLR3_COMMON_TOKEN_STREAM stream, ANTLR3_INT32 index, VeltTokenFacts *facts);

/* The text of the token of index as the token would give it, without making one; none for
 * none. */
pANTLR3_STRING veltTokenStreamText(pANTLR3_COMMON_TOKEN_STREAM stream, ANTLR3_INT32 index);

/* The string factory of the stream's input; none before the source has been read. */
pANTLR3_STRING_FACTORY veltTokenStreamStrings(pANTLR3_COMMON_TOKEN_STREAM stream);

/* Gives back the tokens after start up to stop, read by a rule that has ended outside
 * backtracking: no one holds them any longer (its start may be its parent's too). */
void veltTokenStreamRelease(pANTLR3_COMMON_TOKEN_STREAM stream, pANTLR3_COMMON_TOKEN start,
                            pANTLR3_COMMON_TOKEN stop);

/* The records the stream keeps, the size of one, and the runtime tokens made of them it holds,
 * for measurements. */
void veltTokenStreamHeld(pANTLR3_COMMON_TOKEN_STREAM stream, size_t *records, size_t *recordBytes, size_t *tokens);

/* Whether memory ran out reading the source or making a token; the stream then ended early. */
ANTLR3_BOOLEAN veltTokenStreamFailed(pANTLR3_COMMON_TOKEN_STREAM stream);

#ifdef __cplusplus
}
#endif
