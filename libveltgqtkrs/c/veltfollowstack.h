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

/* Whether a token of the type is in the follow set of a rule on the stack: where recovery
 * after an error may resume. Tests the sets one by one instead of building their union. */
ANTLR3_BOOLEAN veltInSomeFollowSet(pANTLR3_STACK stack, ANTLR3_UINT32 type);

/* Whether a token of the type can come right after an element whose follow set in its rule is
 * given: in that set, or, where the element can end its rule, in what may follow the call of
 * that rule, and so on down the stack as long as the rules can end there. The end of the input
 * can follow what a start rule holds. */
ANTLR3_BOOLEAN veltCanFollow(pANTLR3_STACK stack, pANTLR3_BITSET_LIST follow, ANTLR3_UINT32 type);

#ifdef __cplusplus
}
#endif
