/* Texts of syntax-tree parts for the parser's messages: a field reference such as a.b[1,2]
 * and a description list such as a,b,c, written into a bounded buffer. */
#pragma once

#include "veltgkonstantenverwaltung.h"

#include <antlr3.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes at most size - 1 characters and a NUL; a longer text is cut. Constant indices are
 * written as their values when constants is given and knows them. */
void fieldReferenceToText(char *output, size_t size, pANTLR3_BASE_TREE node, ConstantValueAccess *constants);
/* The children of a description list joined by ","; a description of another form leaves
 * output as it was. */
void listToText(char *output, size_t size, pANTLR3_BASE_TREE node);

#ifdef __cplusplus
}
#endif
