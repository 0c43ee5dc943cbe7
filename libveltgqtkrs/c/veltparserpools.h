/* Factories for the tokens, tree nodes and child lists of one parse that take their objects
 * from blocks growing to megabytes, backed by huge pages where the system offers them. A
 * parse of a large source makes hundreds of thousands of these objects; with the runtime's
 * pools of a thousand, much of its time went into the first touch of fresh memory. Every
 * object starts exactly as the runtime's factories start it. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the token factory in *slot with a pooled one for the same input and string
 * factory and closes the old one; -1 (and *slot unchanged) when memory runs out. */
int veltUsePooledTokens(pANTLR3_TOKEN_FACTORY *slot);

/* Gives a common tree adaptor a pooled tree factory (with pooled child lists) in place of
 * its own, which must not have made a tree yet; -1 (adaptor unchanged) when memory runs out. */
int veltUsePooledTrees(pANTLR3_BASE_TREE_ADAPTOR adaptor);

#ifdef __cplusplus
}
#endif
