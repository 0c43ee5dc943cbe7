#include "veltfollowstack.h"

#include "veltparserpools.h"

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
