/* The parser's syntax tree in nodes of our own (veltnodes.h): the runtime's common tree node
 * holds a table of function pointers per node, over 300 bytes with its child list, and a
 * parse of a large source makes over a million of them. The generated parser builds the tree
 * through its adaptor and its rewrite streams only; here both are ours, the adaptor's token
 * functions the runtime's. The tree compiler reads runtime nodes: it gets a copy of the tree
 * made of them. */
#pragma once

#include "veltnodes.h"

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the runtime's common tree adaptor, which must not have made a node yet, build our
 * nodes; its tokens stay the runtime's. -1 (adaptor unchanged) when memory runs out. */
int veltUseOwnNodes(pANTLR3_BASE_TREE_ADAPTOR adaptor);

/* Nodes of the adaptor (veltUseOwnNodes) keep the index of a token the stream (of
 * veltTokenStreamNew) handed out instead of the token, and each rule's end gives the stream's
 * tokens of that rule back; the stream must live as long as the tree. */
void veltNodesOfStream(pANTLR3_BASE_TREE_ADAPTOR adaptor, pANTLR3_COMMON_TOKEN_STREAM stream);

/* Rewrite streams over our nodes, made as the runtime's constructors of the same arguments
 * make theirs; the generated parser calls these (velttreebuild.h). */
pANTLR3_REWRITE_RULE_SUBTREE_STREAM veltSubtreeStreamNewAE(pANTLR3_BASE_TREE_ADAPTOR adaptor,
                                                           pANTLR3_BASE_RECOGNIZER recognizer,
                                                           pANTLR3_UINT8 description);
pANTLR3_REWRITE_RULE_SUBTREE_STREAM veltSubtreeStreamNewAEE(pANTLR3_BASE_TREE_ADAPTOR adaptor,
                                                            pANTLR3_BASE_RECOGNIZER recognizer,
                                                            pANTLR3_UINT8 description, void *oneElement);
pANTLR3_REWRITE_RULE_TOKEN_STREAM veltTokenStreamNewAE(pANTLR3_BASE_TREE_ADAPTOR adaptor,
                                                       pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 description);

/* A tree of the runtime's nodes, made by the adaptor's runtime tree factory, with the same
 * tokens, shape and token indexes as our tree at root; a nil node for none. None when memory
 * runs out. */
pANTLR3_BASE_TREE veltRuntimeTree(pANTLR3_BASE_TREE_ADAPTOR adaptor, VeltNode *root);

/* Nodes and child arrays the adaptor's tree holds, for measurements. */
size_t veltOwnNodeCount(pANTLR3_BASE_TREE_ADAPTOR adaptor);

#ifdef __cplusplus
}
#endif
