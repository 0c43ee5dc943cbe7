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

#ifdef __cplusplus
}
#endif
