/*
 * Replaces the push and pop of a runtime stack by versions that write straight into its vector,
 * and tests token types against the follow sets held there. The last vector entry is the innermost
 * call, and stack->top repeats it, so both must change together. Error recovery and the check of
 * what may follow search the entries from that end.
 */
#include "veltfollowstack.h"

#include "veltparserpools.h"

/* The caller must have made sure of room and must set stack->top itself. */
static void place(pANTLR3_VECTOR vector, void *element, void(ANTLR3_CDECL *freeptr)(void *))
{
    vector->elements[vector->count].element = element;
    vector->elements[vector->count].freeptr = freeptr;
    ++vector->count;
}

/* The rare paths stay out of line, so the common ones save no registers. */
__attribute__((noinline)) static ANTLR3_BOOLEAN pushGrowing(pANTLR3_STACK stack, void *element, void(ANTLR3_CDECL *freeptr)(void *))
{
    pANTLR3_VECTOR vector = stack->vector;
    if (vector->count >= vector->elementsSize && !veltGrowVector(vector, vector->count + 1))
        return ANTLR3_FALSE;
    place(stack->vector, element, freeptr);
    return stack->vector->count;
}

static ANTLR3_BOOLEAN push(pANTLR3_STACK stack, void *element, void(ANTLR3_CDECL *freeptr)(void *))
{
    pANTLR3_VECTOR vector = stack->vector;
    stack->top = element;
    if (vector->count == vector->elementsSize)
        return pushGrowing(stack, element, freeptr);
    place(vector, element, freeptr);
    return vector->count;
}

__attribute__((noinline)) static void *popFreeing(pANTLR3_STACK stack)
{
    pANTLR3_VECTOR vector = stack->vector;
    pANTLR3_VECTOR_ELEMENT top = &vector->elements[vector->count - 1];
    /* Released before the fields are cleared, as both are still needed for the call. */
    top->freeptr(top->element);
    top->freeptr = NULL;
    top->element = NULL;
    --vector->count;
    stack->top = vector->count > 0 ? vector->elements[vector->count - 1].element : NULL;
    return stack->top;
}

/* Drops the top entry and answers the one below, which is the top now, as the runtime does. */
static void *pop(pANTLR3_STACK stack)
{
    pANTLR3_VECTOR vector = stack->vector;
    /* Popping an empty stack is allowed and answers NULL. */
    if (vector->count > 0) {
        pANTLR3_VECTOR_ELEMENT top = &vector->elements[vector->count - 1];
        if (top->freeptr != NULL)
            return popFreeing(stack);
        top->element = NULL;
        --vector->count;
    }
    stack->top = vector->count > 0 ? vector->elements[vector->count - 1].element : NULL;
    return stack->top;
}

void veltUseInPlaceFollowStack(pANTLR3_STACK stack)
{
    stack->push = push;
    stack->pop = pop;
}

static ANTLR3_BOOLEAN holds(const ANTLR3_BITSET_LIST *set, ANTLR3_UINT32 type)
{
    /* Splits the type into word and bit: with 64-bit words, type 70 is bit 6 of word 1. The length
       test rejects types beyond the set, among them the end of input. */
    ANTLR3_UINT32 word = type >> ANTLR3_BITSET_LOG_BITS;
    return set != NULL && word < set->length
        && (set->bits[word] & ((ANTLR3_BITWORD)1 << (type & (ANTLR3_BITSET_BITS - 1)))) != 0;
}

ANTLR3_BOOLEAN veltInSomeFollowSet(pANTLR3_STACK stack, ANTLR3_UINT32 type)
{
    pANTLR3_VECTOR vector = stack->vector;
    /* Counts from count down to 1, since an unsigned index would wrap below 0. */
    for (ANTLR3_UINT32 i = vector->count; i > 0; --i) {
        if (holds(vector->elements[i - 1].element, type))
            return ANTLR3_TRUE;
    }
    return ANTLR3_FALSE;
}

void veltResynchronise(pANTLR3_INT_STREAM input, pANTLR3_RECOGNIZER_SHARED_STATE state)
{
    /* A second error at the same index means nothing was consumed in between; skipping one token
       prevents an endless loop. */
    if (state->lastErrorIndex == input->index(input))
        input->consume(input);
    state->lastErrorIndex = input->index(input);
    /* The token that ends the skipping is not consumed. */
    for (ANTLR3_UINT32 type = input->_LA(input, 1);
         type != ANTLR3_TOKEN_EOF && !veltInSomeFollowSet(state->following, type); type = input->_LA(input, 1))
        input->consume(input);
    state->error = ANTLR3_FALSE;
    state->failed = ANTLR3_FALSE;
}

/* A follow set cannot hold the end of the input, and only the start rules match it: it can follow
 * what the start rule itself holds, or what ends a rule that the start rule called. */
ANTLR3_BOOLEAN veltCanFollow(pANTLR3_STACK stack, pANTLR3_BITSET_LIST follow, ANTLR3_UINT32 type)
{
    if (follow == NULL)
        return ANTLR3_FALSE;
    pANTLR3_VECTOR vector = stack->vector;
    if (holds(follow, type))
        return ANTLR3_TRUE;
    /* Without the end-of-rule mark the rule must go on, so only an empty stack, meaning the start
       rule, admits the end of input. */
    if (!holds(follow, ANTLR3_EOR_TOKEN_TYPE))
        return type == ANTLR3_TOKEN_EOF && vector->count == 0;
    for (ANTLR3_UINT32 i = vector->count; i > 0; --i) {
        const ANTLR3_BITSET_LIST *set = vector->elements[i - 1].element;
        if (holds(set, type))
            return ANTLR3_TRUE;
        /* Entry 1 is the outermost call, made by the start rule. */
        if (!holds(set, ANTLR3_EOR_TOKEN_TYPE))
            return type == ANTLR3_TOKEN_EOF && i == 1;
    }
    /* Every rule on the stack can end here, which leaves only the end of input. */
    return type == ANTLR3_TOKEN_EOF;
}
