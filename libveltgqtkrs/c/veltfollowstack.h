/* The parser's stack of follow sets with a push and pop that write its entries in place. The
 * parser pushes and pops a follow set around every rule it enters, predicate trials included;
 * the runtime's own pair goes through two further calls into its vector each time. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Gives the stack (a runtime stack, empty or not) the in-place push and pop; its other
 * functions and its vector stay the runtime's and see the same entries. */
void veltUseInPlaceFollowStack(pANTLR3_STACK stack);

#ifdef __cplusplus
}
#endif
