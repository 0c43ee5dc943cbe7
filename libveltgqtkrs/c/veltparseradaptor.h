/* The parser's tree adaptor, made without the runtime's pools. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A common tree adaptor for trees whose text comes from strings, as ANTLR3_TREE_ADAPTORNew
 * makes it but with pooled tokens and trees from the start: the runtime's own would make a
 * cleared pool of a thousand tokens, a thousand nodes and 256 child lists per parse only for
 * them to be replaced, which was most of the cost of parsing a short text. The generated
 * parser calls it. None when memory runs out. */
pANTLR3_BASE_TREE_ADAPTOR veltTreeAdaptorNew(pANTLR3_STRING_FACTORY strings);

#ifdef __cplusplus
}
#endif
