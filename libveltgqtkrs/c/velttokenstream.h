/* The token stream the Velt parser reads: the runtime's common token stream, whose lookahead,
 * look-behind and consume read a compact copy of the token types and of the tokens on the
 * parser's channel instead of walking the buffer token by token. The parser looks ahead
 * some forty times per token, in its decisions and predicate trials. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A common token stream over the source with the size hint; released by its free. Null
 * when memory runs out. */
pANTLR3_COMMON_TOKEN_STREAM veltTokenStreamNew(ANTLR3_UINT32 hint, pANTLR3_TOKEN_SOURCE source);

/* An atomic int (null: none) that, once non-zero, makes each further consume step to the end of
 * the input, so that a parse stopped from another thread ends soon wherever it stands. */
void veltTokenStreamSetStopRequest(pANTLR3_COMMON_TOKEN_STREAM stream, const void *request);

#ifdef __cplusplus
}
#endif
