/* What the library and its users read of a syntax-tree node, in one place. The parser builds
 * nodes of its own (VeltNode, a few dozen bytes each); the tree compiler reads nodes of the
 * runtime (ANTLR3_BASE_TREE). Every accessor takes either kind and tells them apart by the
 * first word, which in a runtime node points to its own common tree and in ours to one of two
 * markers. Every accessor takes a missing node (NULL) and answers as for a node without token
 * and children. */
#pragma once

#include <antlr3.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VeltTree;

typedef struct VeltNode {
    const void *kind; /* veltOwnNodeKind, veltNilNodeKind or its tree's VeltRecordKind */
    union {
        pANTLR3_COMMON_TOKEN token; /* of a node with a token of its own */
        ANTLR3_INT32 index; /* of a node with a token of the stream: its index there */
        struct VeltTree *tree; /* of a nil node: the tree it belongs to, for its strings */
    } of;
    struct VeltNode *parent;
    struct VeltNode **children;
    ANTLR3_UINT32 childCount; /* the array's room follows from it (velttree.c) */
    ANTLR3_INT32 childIndex;
    /* stream indexes of the first and last token of the rule that made the node */
    ANTLR3_INT32 startIndex;
    ANTLR3_INT32 stopIndex;
} VeltNode;

extern const char veltOwnNodeKind[];
extern const char veltNilNodeKind[];
extern const char veltRecordNodeKind[];

/* The kind of the nodes whose token is a record of the token stream, one per tree: the node
 * keeps the token's index; type, position and text are read from the record, and the stream
 * makes the token only when veltNodeToken asks for it. */
typedef struct VeltRecordKind {
    const char *marker; /* veltRecordNodeKind */
    pANTLR3_COMMON_TOKEN_STREAM stream;
} VeltRecordKind;

/* Whether node is one of ours (else a runtime node, whose first word points to itself). */
static inline int veltNodeIsOwn(const void *node)
{
    const void *kind = *(const void *const *)node;
    return kind == veltOwnNodeKind || kind == veltNilNodeKind
           || *(const void *const *)kind == (const void *)veltRecordNodeKind;
}

/* The node's token type; 0 for none. */
ANTLR3_UINT32 veltNodeType(const void *node);
/* The node's token: its text, position and stream index; none for a nil node. */
pANTLR3_COMMON_TOKEN veltNodeToken(const void *node);
/* The line of the node's token, or of its first child's when it has none; 0 for none. */
ANTLR3_UINT32 veltNodeLine(const void *node);
/* The character position in the line (counted from 0), found as the line is. */
ANTLR3_UINT32 veltNodeCharPosition(const void *node);
/* The node's text as the runtime gives it ("nil" for a nil node); see veltNodeText for a C
 * string. */
pANTLR3_STRING veltNodeString(const void *node);
ANTLR3_BOOLEAN veltNodeIsNil(const void *node);
ANTLR3_UINT32 veltNodeChildCount(const void *node);
/* The child at index, none past the last. */
void *veltNodeChild(const void *node, ANTLR3_UINT32 index);
void *veltNodeParent(const void *node);
/* Stream indexes of the first and last token of the rule that made the node, as the parser
 * set them at the rule's end. */
ANTLR3_MARKER veltNodeStartIndex(const void *node);
ANTLR3_MARKER veltNodeStopIndex(const void *node);
/* The tree as "(root child child ...)", nested; none for a missing node. */
pANTLR3_STRING veltNodeTreeString(const void *node);
/* Its start of at least limit characters (the whole when shorter): the whole string of a deeply
 * nested subtree takes time and memory with the square of its depth. */
pANTLR3_STRING veltNodeTreeStringUpTo(const void *node, ANTLR3_UINT32 limit);

#ifdef __cplusplus
}

/* Child and parent of the caller's node type. */
template <typename Node>
inline Node *veltNodeChild(Node *node, ANTLR3_UINT32 index)
{
    return static_cast<Node *>(veltNodeChild(static_cast<const void *>(node), index));
}

template <typename Node>
inline Node *veltNodeParent(Node *node)
{
    return static_cast<Node *>(veltNodeParent(static_cast<const void *>(node)));
}
#endif
