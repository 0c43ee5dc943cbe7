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

/* The generated parser's push and pop around every rule it calls (its FOLLOWPUSH and FOLLOWPOP,
 * see followstack.cmake), written where it calls them: they are the most frequent calls of a
 * parse. A stack without room, or an entry to be released, goes through the stack's own. */
static inline void veltFollowPush(pANTLR3_STACK stack, void *set)
{
    pANTLR3_VECTOR vector = stack->vector;
    if (vector->count >= vector->elementsSize) {
        stack->push(stack, set, NULL);
        return;
    }
    stack->top = set;
    vector->elements[vector->count].element = set;
    vector->elements[vector->count].freeptr = NULL;
    ++vector->count;
}

static inline void veltFollowPop(pANTLR3_STACK stack)
{
    pANTLR3_VECTOR vector = stack->vector;
    ANTLR3_UINT32 count = vector->count;
    if (count == 0 || vector->elements[count - 1].freeptr != NULL) {
        stack->pop(stack);
        return;
    }
    vector->elements[--count].element = NULL;
    vector->count = count;
    stack->top = count > 0 ? vector->elements[count - 1].element : NULL;
}

/* Whether a token of the type is in the follow set of a rule on the stack: where recovery
 * after an error may resume. Tests the sets one by one instead of building their union. */
ANTLR3_BOOLEAN veltInSomeFollowSet(pANTLR3_STACK stack, ANTLR3_UINT32 type);

/* The runtime's recovery after an error, except that it tests the follow sets of the active rules
 * one by one instead of building their union first: a union costs as much as the nesting is deep,
 * and an error deep in nested input is recovered from once on each level on the way out. Serves
 * the parser's token stream and the tree compiler's node stream alike. */
void veltResynchronise(pANTLR3_INT_STREAM input, pANTLR3_RECOGNIZER_SHARED_STATE state);

/* Whether a token of the type can come right after an element whose follow set in its rule is
 * given: in that set, or, where the element can end its rule, in what may follow the call of
 * that rule, and so on down the stack as long as the rules can end there. The end of the input
 * can follow what a start rule holds. */
ANTLR3_BOOLEAN veltCanFollow(pANTLR3_STACK stack, pANTLR3_BITSET_LIST follow, ANTLR3_UINT32 type);

#ifdef __cplusplus
}
#endif
