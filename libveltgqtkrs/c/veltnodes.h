/* What the library and its users read of a syntax-tree node, in one place: how a node is made
 * and where its token lives may change without touching any reader. Every accessor takes a
 * missing node (NULL) and answers as for a node without token and children. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef ANTLR3_BASE_TREE VeltNode;

/* The node's token type; 0 for none. */
static inline ANTLR3_UINT32 veltNodeType(VeltNode *node)
{
    return node != NULL ? node->getType(node) : 0;
}

/* The node's token: its text, position and stream index; none for a nil node. */
static inline pANTLR3_COMMON_TOKEN veltNodeToken(VeltNode *node)
{
    return node != NULL ? node->getToken(node) : NULL;
}

/* The line of the node's token, or of its first child that has one; 0 for none. */
static inline ANTLR3_UINT32 veltNodeLine(VeltNode *node)
{
    return node != NULL ? node->getLine(node) : 0;
}

/* The character position in the line (counted from 0), found as the line is. */
static inline ANTLR3_UINT32 veltNodeCharPosition(VeltNode *node)
{
    return node != NULL ? node->getCharPositionInLine(node) : 0;
}

/* The node's text as the runtime gives it ("nil" for a nil node); see veltNodeText for a
 * C string. */
static inline pANTLR3_STRING veltNodeString(VeltNode *node)
{
    return node != NULL ? node->getText(node) : NULL;
}

static inline ANTLR3_BOOLEAN veltNodeIsNil(VeltNode *node)
{
    return node != NULL && node->isNilNode(node);
}

static inline ANTLR3_UINT32 veltNodeChildCount(VeltNode *node)
{
    return node != NULL ? node->getChildCount(node) : 0;
}

/* The child at index, none past the last. */
static inline VeltNode *veltNodeChild(VeltNode *node, ANTLR3_UINT32 index)
{
    return node != NULL && index < node->getChildCount(node) ? (VeltNode *)node->getChild(node, index) : NULL;
}

static inline VeltNode *veltNodeParent(VeltNode *node)
{
    return node != NULL ? node->getParent(node) : NULL;
}

/* Stream indexes of the first and last token of the rule that made the node, as the parser set
 * them at the rule's end. */
static inline ANTLR3_MARKER veltNodeStartIndex(VeltNode *node)
{
    return node != NULL ? ((pANTLR3_COMMON_TREE)node->super)->startIndex : -1;
}

static inline ANTLR3_MARKER veltNodeStopIndex(VeltNode *node)
{
    return node != NULL ? ((pANTLR3_COMMON_TREE)node->super)->stopIndex : -1;
}

/* The tree as "(root child child ...)", nested; none for a missing node. */
static inline pANTLR3_STRING veltNodeTreeString(VeltNode *node)
{
    return node != NULL ? node->toStringTree(node) : NULL;
}

#ifdef __cplusplus
}
#endif
