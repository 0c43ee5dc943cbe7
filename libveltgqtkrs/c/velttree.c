#include "velttree.h"

#include "veltparserpools.h"
#include "velttokenstream.h"

#include <antlr3commontreeadaptor.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char veltOwnNodeKind[] = "node";
const char veltRecordNodeKind[] = "record";
const char veltNilNodeKind[] = "nil";
/* a nil node given back, waiting to be made again */
static const char spareNodeKind[sizeof(void *)] = "spare"; /* read as a word by veltNodeIsOwn */

typedef struct OwnStream {
    ANTLR3_REWRITE_RULE_ELEMENT_STREAM base; /* first: the parser holds a pointer to it */
    struct OwnStream *nextFree;
    void **items;
    ANTLR3_UINT32 count;
    ANTLR3_UINT32 room;
} OwnStream;

typedef struct VeltTree {
    VeltNodeBlocks *blocks;
    pANTLR3_STRING_FACTORY strings;
    size_t nodes;
    VeltNode *spareNodes; /* linked through parent */
    OwnStream *freeStreams; /* streams the parser gave back, for its next rules */
    VeltRecordKind recordKind; /* stream null: tokens are held, not indexes */
    void (*runtimeFree)(pANTLR3_BASE_TREE_ADAPTOR adaptor);
} VeltTree;

/* The runtime's function of the adaptor that a node of ours must never reach: the generated
 * parser calls none of them. */
static void unavailable(const char *name)
{
    fprintf(stderr, "velttree: tree adaptor function %s called on nodes of our own\n", name);
#ifndef NDEBUG
    abort();
#endif
}

/* ---- reading ---- */

static int isNil(const VeltNode *node)
{
    return node->kind == veltNilNodeKind;
}

/* The node's token; the stream's records are made into tokens when read. */
static pANTLR3_COMMON_TOKEN tokenOf(const VeltNode *node)
{
    if (node->kind == veltNilNodeKind)
        return NULL;
    if (node->kind == veltOwnNodeKind)
        return node->of.token;
    const VeltRecordKind *kind = node->kind;
    return veltTokenStreamToken(kind->stream, node->of.index);
}

/* The facts of the node's token, read from the stream's record where it has one, so that
 * reading a tree makes no tokens; ANTLR3_FALSE for none. */
static ANTLR3_BOOLEAN factsOf(const VeltNode *node, VeltTokenFacts *facts)
{
    if (node->kind == veltNilNodeKind)
        return ANTLR3_FALSE;
    if (node->kind == veltOwnNodeKind) {
        pANTLR3_COMMON_TOKEN token = node->of.token;
        if (token == NULL)
            return ANTLR3_FALSE;
        *facts = (VeltTokenFacts){ token->getType(token), token->getLine(token), token->getCharPositionInLine(token) };
        return ANTLR3_TRUE;
    }
    const VeltRecordKind *kind = node->kind;
    return veltTokenStreamFacts(kind->stream, node->of.index, facts);
}

ANTLR3_UINT32 veltNodeType(const void *node)
{
    if (node == NULL)
        return 0;
    if (veltNodeIsOwn(node)) {
        VeltTokenFacts facts;
        return factsOf(node, &facts) ? facts.type : 0;
    }
    pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
    return tree->getType(tree);
}

pANTLR3_COMMON_TOKEN veltNodeToken(const void *node)
{
    if (node == NULL)
        return NULL;
    if (veltNodeIsOwn(node)) {
        const VeltNode *own = node;
        return tokenOf(own);
    }
    pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
    return tree->getToken(tree);
}

ANTLR3_UINT32 veltNodeLine(const void *node)
{
    if (node == NULL)
        return 0;
    if (!veltNodeIsOwn(node)) {
        pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
        return tree->getLine(tree);
    }
    const VeltNode *own = node;
    VeltTokenFacts facts;
    if (!factsOf(own, &facts) || facts.line == 0)
        return own->childCount > 0 ? veltNodeLine(own->children[0]) : 0;
    return facts.line;
}

ANTLR3_UINT32 veltNodeCharPosition(const void *node)
{
    if (node == NULL)
        return 0;
    if (!veltNodeIsOwn(node)) {
        pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
        return tree->getCharPositionInLine(tree);
    }
    const VeltNode *own = node;
    VeltTokenFacts facts;
    if (!factsOf(own, &facts) || facts.charPosition == -1)
        return own->childCount > 0 ? veltNodeCharPosition(own->children[0]) : 0;
    return (ANTLR3_UINT32)facts.charPosition;
}

pANTLR3_STRING veltNodeString(const void *node)
{
    if (node == NULL)
        return NULL;
    if (!veltNodeIsOwn(node)) {
        pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
        return tree->getText(tree);
    }
    const VeltNode *own = node;
    if (isNil(own)) {
        pANTLR3_STRING_FACTORY strings = own->of.tree->strings;
        return strings->newPtr(strings, (pANTLR3_UINT8) "nil", 3);
    }
    if (own->kind != veltOwnNodeKind)
        return veltTokenStreamText(((const VeltRecordKind *)own->kind)->stream, own->of.index);
    pANTLR3_COMMON_TOKEN token = own->of.token;
    return token == NULL ? NULL : token->getText(token);
}

ANTLR3_BOOLEAN veltNodeIsNil(const void *node)
{
    if (node == NULL)
        return ANTLR3_FALSE;
    if (veltNodeIsOwn(node))
        return isNil(node) ? ANTLR3_TRUE : ANTLR3_FALSE;
    pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
    return tree->isNilNode(tree);
}

ANTLR3_UINT32 veltNodeChildCount(const void *node)
{
    if (node == NULL)
        return 0;
    if (veltNodeIsOwn(node))
        return ((const VeltNode *)node)->childCount;
    pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
    return tree->getChildCount(tree);
}

void *veltNodeChild(const void *node, ANTLR3_UINT32 index)
{
    if (node == NULL)
        return NULL;
    if (veltNodeIsOwn(node)) {
        const VeltNode *own = node;
        return index < own->childCount ? own->children[index] : NULL;
    }
    pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
    return index < tree->getChildCount(tree) ? tree->getChild(tree, index) : NULL;
}

void *veltNodeParent(const void *node)
{
    if (node == NULL)
        return NULL;
    if (veltNodeIsOwn(node))
        return ((const VeltNode *)node)->parent;
    pANTLR3_COMMON_TREE tree = ((pANTLR3_BASE_TREE)node)->super;
    return tree->parent != NULL ? &tree->parent->baseTree : NULL;
}

ANTLR3_MARKER veltNodeStartIndex(const void *node)
{
    if (node == NULL)
        return -1;
    if (veltNodeIsOwn(node))
        return ((const VeltNode *)node)->startIndex;
    return ((pANTLR3_COMMON_TREE)((pANTLR3_BASE_TREE)node)->super)->startIndex;
}

ANTLR3_MARKER veltNodeStopIndex(const void *node)
{
    if (node == NULL)
        return -1;
    if (veltNodeIsOwn(node))
        return ((const VeltNode *)node)->stopIndex;
    return ((pANTLR3_COMMON_TREE)((pANTLR3_BASE_TREE)node)->super)->stopIndex;
}

/* The strings of the node's input: a nil node knows its tree's; a token made up by the
 * parser may know none, and then its first child's serve. */
static pANTLR3_STRING_FACTORY stringsOf(const VeltNode *node)
{
    for (; node != NULL; node = node->childCount > 0 ? node->children[0] : NULL) {
        if (isNil(node))
            return node->of.tree->strings;
        if (node->kind != veltOwnNodeKind) {
            pANTLR3_STRING_FACTORY strings = veltTokenStreamStrings(((const VeltRecordKind *)node->kind)->stream);
            if (strings != NULL)
                return strings;
            continue;
        }
        pANTLR3_COMMON_TOKEN token = node->of.token;
        if (token->strFactory != NULL)
            return token->strFactory;
        if (token->input != NULL && token->input->strFactory != NULL)
            return token->input->strFactory;
    }
    return NULL;
}

static pANTLR3_STRING ownTreeString(const VeltNode *node)
{
    if (node->childCount == 0)
        return veltNodeString(node);
    pANTLR3_STRING_FACTORY strings = stringsOf(node);
    if (strings == NULL)
        return NULL;
    pANTLR3_STRING text = strings->newRaw(strings);
    if (!isNil(node)) {
        text->append8(text, "(");
        text->appendS(text, veltNodeString(node));
        text->append8(text, " ");
    }
    for (ANTLR3_UINT32 i = 0; i < node->childCount; ++i) {
        if (i > 0)
            text->append8(text, " ");
        text->appendS(text, ownTreeString(node->children[i]));
    }
    if (!isNil(node))
        text->append8(text, ")");
    return text;
}

/* A node's own text as the tree strings show it. */
static pANTLR3_STRING nodeTreeText(const void *node)
{
    if (veltNodeIsOwn(node))
        return veltNodeString(node);
    pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
    return tree->toString(tree);
}

static void appendTreeString(pANTLR3_STRING text, const void *node, ANTLR3_UINT32 limit)
{
    const ANTLR3_UINT32 count = veltNodeChildCount(node);
    if (count == 0) {
        pANTLR3_STRING leaf = nodeTreeText(node);
        if (leaf != NULL)
            text->appendS(text, leaf);
        return;
    }
    const ANTLR3_BOOLEAN nil = veltNodeIsNil(node);
    if (!nil) {
        pANTLR3_STRING root = nodeTreeText(node);
        text->append8(text, "(");
        if (root != NULL)
            text->appendS(text, root);
        text->append8(text, " ");
    }
    for (ANTLR3_UINT32 i = 0; i < count && text->len < limit; ++i) {
        if (i > 0)
            text->append8(text, " ");
        appendTreeString(text, veltNodeChild(node, i), limit);
    }
    if (!nil && text->len < limit)
        text->append8(text, ")");
}

pANTLR3_STRING veltNodeTreeStringUpTo(const void *node, ANTLR3_UINT32 limit)
{
    if (node == NULL)
        return NULL;
    if (veltNodeChildCount(node) == 0)
        return nodeTreeText(node);
    pANTLR3_STRING_FACTORY strings =
        veltNodeIsOwn(node) ? stringsOf(node) : ((pANTLR3_BASE_TREE)node)->strFactory;
    if (strings == NULL)
        return NULL;
    pANTLR3_STRING text = strings->newRaw(strings);
    appendTreeString(text, node, limit);
    return text;
}

pANTLR3_STRING veltNodeTreeString(const void *node)
{
    if (node == NULL)
        return NULL;
    if (veltNodeIsOwn(node))
        return ownTreeString(node);
    pANTLR3_BASE_TREE tree = (pANTLR3_BASE_TREE)node;
    return tree->toStringTree(tree);
}

/* ---- building: the adaptor ---- */

static VeltTree *treeOf(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    return ((pANTLR3_COMMON_TREE_ADAPTOR)adaptor->super)->super;
}

/* The parser makes a nil node for every rule it enters, and most of them end up holding
 * nothing; as the runtime does, such a node is made again instead of a new one. It keeps its
 * child array for its next children. */
static void giveBack(VeltTree *tree, VeltNode *node)
{
    if (node->kind != veltNilNodeKind)
        return;
    node->kind = spareNodeKind;
    node->childCount = 0;
    node->parent = tree->spareNodes;
    tree->spareNodes = node;
}

static void *create(pANTLR3_BASE_TREE_ADAPTOR adaptor, pANTLR3_COMMON_TOKEN token)
{
    VeltTree *tree = treeOf(adaptor);
    VeltNode *node = tree->spareNodes;
    if (node != NULL) {
        tree->spareNodes = node->parent;
        node->parent = NULL;
        node->startIndex = 0;
        node->stopIndex = 0;
    } else {
        node = veltNodeBlocksTake(tree->blocks);
        if (node == NULL)
            return NULL;
        ++tree->nodes;
        *node = (VeltNode){ .parent = NULL };
    }
    ANTLR3_INT32 index = token != NULL && tree->recordKind.stream != NULL
                             ? veltTokenStreamIndexOf(tree->recordKind.stream, token)
                             : -1;
    if (index >= 0) {
        node->kind = &tree->recordKind;
        node->of.index = index;
    } else if (token != NULL) {
        node->kind = veltOwnNodeKind;
        node->of.token = token;
    } else {
        node->kind = veltNilNodeKind;
        node->of.tree = tree;
    }
    node->childIndex = -1;
    return node;
}

static void *nilNode(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    return create(adaptor, NULL);
}

/* A copy of the node alone, without children, as the runtime's duplicate. */
static void *dupNode(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    if (node == NULL)
        return NULL;
    VeltNode *own = node;
    return create(adaptor, tokenOf(own));
}

/* The room of a node's child array follows from its count, so that a node needs no field for
 * it: arrays are made with a power of two entries, at least two, and a node's count only grows
 * one by one or comes with a whole array. An array may be larger (a nil node made again keeps
 * its array, emptied): less room is assumed then, never more. */
static ANTLR3_UINT32 roomOf(const VeltNode *node)
{
    if (node->children == NULL)
        return 0;
    if (node->childCount <= 2)
        return 2;
    return (ANTLR3_UINT32)1 << (32 - __builtin_clz(node->childCount - 1));
}

/* Room for one more child; ANTLR3_FALSE when memory runs out. The old array stays in the
 * blocks: arrays double, so the ones left behind hold less than the ones in use. */
static ANTLR3_BOOLEAN makeRoom(VeltTree *tree, VeltNode *node)
{
    ANTLR3_UINT32 room = roomOf(node);
    if (node->childCount < room)
        return ANTLR3_TRUE;
    room = room == 0 ? 2 : room * 2;
    VeltNode **children = (VeltNode **)veltNodeBlocksTakeSlots(tree->blocks, room);
    if (children == NULL)
        return ANTLR3_FALSE;
    if (node->childCount > 0)
        memcpy(children, node->children, node->childCount * sizeof *children);
    node->children = children;
    return ANTLR3_TRUE;
}

static void appendChild(VeltTree *tree, VeltNode *parent, VeltNode *child)
{
    if (!makeRoom(tree, parent))
        return;
    child->childIndex = (ANTLR3_INT32)parent->childCount;
    child->parent = parent;
    parent->children[parent->childCount++] = child;
}

/* A nil child (a list) gives its children instead of itself: all of its list when the parent
 * has none yet, else copies of the entries. */
static void addChild(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *parentNode, void *childNode)
{
    VeltNode *parent = parentNode;
    VeltNode *child = childNode;
    if (parent == NULL || child == NULL)
        return;
    VeltTree *tree = treeOf(adaptor);
    if (!isNil(child)) {
        appendChild(tree, parent, child);
        return;
    }
    if (child->children == NULL || child->children == parent->children)
        return;
    if (parent->children == NULL) {
        parent->children = child->children;
        parent->childCount = child->childCount;
        child->children = NULL;
        child->childCount = 0;
        for (ANTLR3_UINT32 i = 0; i < parent->childCount; ++i) {
            parent->children[i]->childIndex = (ANTLR3_INT32)i;
            parent->children[i]->parent = parent;
        }
        return;
    }
    for (ANTLR3_UINT32 i = 0; i < child->childCount; ++i)
        appendChild(tree, parent, child->children[i]);
}

/* old=^(nil a b), new=r gives ^(r a b); old=^(a b), new=r gives ^(r ^(a b)); a new root
 * ^(nil r) stands for r; a missing old root leaves the new one as it is. The parser passes
 * only a rule's or a rewrite's own root as the old one and keeps the result in its place, so
 * an old nil root, emptied, is given back. */
static void *becomeRoot(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *newRootNode, void *oldRootNode)
{
    VeltNode *newRoot = newRootNode;
    if (newRoot == NULL)
        return oldRootNode;
    if (oldRootNode == NULL)
        return newRoot;
    if (isNil(newRoot)) {
        if (newRoot->childCount > 1) {
            fprintf(stderr, "velttree: a list of more than one node as a new root\n");
            return newRoot;
        }
        if (newRoot->childCount == 0)
            return oldRootNode;
        newRoot = newRoot->children[0];
    }
    addChild(adaptor, newRoot, oldRootNode);
    giveBack(treeOf(adaptor), oldRootNode);
    return newRoot;
}

/* ^(nil x) is x; an empty list is none. The rule holds its root nowhere else, so a nil root
 * left behind is given back. */
static void *rulePostProcessing(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *rootNode)
{
    VeltNode *root = rootNode;
    if (root == NULL || !isNil(root) || root->childCount > 1)
        return root;
    VeltNode *only = root->childCount == 1 ? root->children[0] : NULL;
    giveBack(treeOf(adaptor), root);
    if (only != NULL) {
        only->parent = NULL;
        only->childIndex = -1;
    }
    return only;
}

static void setTokenBoundaries(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node, pANTLR3_COMMON_TOKEN start,
                               pANTLR3_COMMON_TOKEN stop)
{
    VeltNode *own = node;
    /* A rule left by the nesting guard has no tree and never set its start. */
    if (own == NULL)
        return;
    own->startIndex = start != NULL ? (ANTLR3_INT32)start->getTokenIndex(start) : 0;
    own->stopIndex = stop != NULL ? (ANTLR3_INT32)stop->getTokenIndex(stop) : 0;
    /* The parser calls this only outside backtracking, as a rule ends: its tokens are done (those
     * of a rule without a tree go with its parent's). */
    VeltTree *tree = treeOf(adaptor);
    if (tree->recordKind.stream != NULL)
        veltTokenStreamRelease(tree->recordKind.stream, start, stop);
}

static ANTLR3_MARKER getTokenStartIndex(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeStartIndex(node);
}

static ANTLR3_MARKER getTokenStopIndex(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeStopIndex(node);
}

static ANTLR3_UINT32 getType(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeType(node);
}

static pANTLR3_STRING getText(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeString(node);
}

static pANTLR3_COMMON_TOKEN getToken(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeToken(node);
}

static void *getChild(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node, ANTLR3_UINT32 index)
{
    (void)adaptor;
    return veltNodeChild(node, index);
}

static ANTLR3_UINT32 getChildCount(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeChildCount(node);
}

static void *getParent(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeParent(node);
}

static ANTLR3_BOOLEAN isNilNode(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    return veltNodeIsNil(node);
}

static void *dupTree(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    (void)node;
    unavailable("dupTree");
    return NULL;
}

static void *dupTreeTT(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node, void *parent)
{
    (void)adaptor;
    (void)node;
    (void)parent;
    unavailable("dupTreeTT");
    return NULL;
}

static void setParent(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *child, void *parent)
{
    (void)adaptor;
    (void)child;
    (void)parent;
    unavailable("setParent");
}

static void setChild(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node, ANTLR3_UINT32 index, void *child)
{
    (void)adaptor;
    (void)node;
    (void)index;
    (void)child;
    unavailable("setChild");
}

static void deleteChild(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node, ANTLR3_UINT32 index)
{
    (void)adaptor;
    (void)node;
    (void)index;
    unavailable("deleteChild");
}

static void setChildIndex(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node, ANTLR3_UINT32 index)
{
    (void)adaptor;
    (void)node;
    (void)index;
    unavailable("setChildIndex");
}

static ANTLR3_INT32 getChildIndex(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    (void)node;
    unavailable("getChildIndex");
    return -1;
}

static void setType(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node, ANTLR3_UINT32 type)
{
    (void)adaptor;
    (void)node;
    (void)type;
    unavailable("setType");
}

static void replaceChildren(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *parent, ANTLR3_INT32 start, ANTLR3_INT32 stop,
                            void *node)
{
    (void)adaptor;
    (void)parent;
    (void)start;
    (void)stop;
    (void)node;
    unavailable("replaceChildren");
}

static pANTLR3_STRING makeDot(pANTLR3_BASE_TREE_ADAPTOR adaptor, void *node)
{
    (void)adaptor;
    (void)node;
    unavailable("makeDot");
    return NULL;
}

static void freeStreams(VeltTree *tree);

static void freeAdaptor(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    VeltTree *tree = treeOf(adaptor);
    freeStreams(tree);
    veltNodeBlocksRelease(tree->blocks);
    void (*runtimeFree)(pANTLR3_BASE_TREE_ADAPTOR) = tree->runtimeFree;
    free(tree);
    runtimeFree(adaptor);
}

int veltUseOwnNodes(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    VeltTree *tree = calloc(1, sizeof *tree);
    if (tree == NULL)
        return -1;
    tree->blocks = veltNodeBlocksNew(sizeof(VeltNode));
    if (tree->blocks == NULL) {
        free(tree);
        return -1;
    }
    tree->strings = adaptor->strFactory;
    tree->recordKind.marker = veltRecordNodeKind;
    tree->runtimeFree = adaptor->free;
    ((pANTLR3_COMMON_TREE_ADAPTOR)adaptor->super)->super = tree;
    /* the token functions stay the runtime's; those that make a node reach ours through create */
    adaptor->create = create;
    adaptor->nilNode = nilNode;
    adaptor->dupNode = dupNode;
    adaptor->addChild = addChild;
    adaptor->becomeRoot = becomeRoot;
    adaptor->rulePostProcessing = rulePostProcessing;
    adaptor->setTokenBoundaries = setTokenBoundaries;
    adaptor->getTokenStartIndex = getTokenStartIndex;
    adaptor->getTokenStopIndex = getTokenStopIndex;
    adaptor->getType = getType;
    adaptor->getText = getText;
    adaptor->getToken = getToken;
    adaptor->getChild = getChild;
    adaptor->getChildCount = getChildCount;
    adaptor->getParent = getParent;
    adaptor->isNilNode = isNilNode;
    adaptor->dupTree = dupTree;
    adaptor->dupTreeTT = dupTreeTT;
    adaptor->setParent = setParent;
    adaptor->setChild = setChild;
    adaptor->deleteChild = deleteChild;
    adaptor->setChildIndex = setChildIndex;
    adaptor->getChildIndex = getChildIndex;
    adaptor->setType = setType;
    adaptor->replaceChildren = replaceChildren;
    adaptor->makeDot = makeDot;
    adaptor->free = freeAdaptor;
    return 0;
}

size_t veltOwnNodeCount(pANTLR3_BASE_TREE_ADAPTOR adaptor)
{
    return adaptor->free == freeAdaptor ? treeOf(adaptor)->nodes : 0;
}

/* ---- building: the rewrite streams ---- */

static void streamReset(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    stream->dirty = ANTLR3_TRUE;
    stream->cursor = 0;
}

static void streamAdd(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream, void *element, void(ANTLR3_CDECL *freePtr)(void *))
{
    (void)freePtr;
    OwnStream *own = (OwnStream *)stream;
    if (element == NULL)
        return;
    if (own->count == own->room) {
        ANTLR3_UINT32 room = own->room == 0 ? 4 : own->room * 2;
        void **items = realloc(own->items, room * sizeof *items);
        if (items == NULL)
            return;
        own->items = items;
        own->room = room;
    }
    own->items[own->count++] = element;
}

static ANTLR3_UINT32 streamSize(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    return ((OwnStream *)stream)->count;
}

/* The next element; past the end the only one again, or none. */
static void *streamTake(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    OwnStream *own = (OwnStream *)stream;
    if (own->count == 0)
        return NULL;
    if (stream->cursor >= own->count)
        return own->count == 1 ? own->items[0] : NULL;
    return own->items[stream->cursor++];
}

static void *streamDupNode(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream, void *element)
{
    return stream->adaptor->dupNode(stream->adaptor, element);
}

static void *streamDupToken(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream, void *element)
{
    (void)stream;
    (void)element;
    unavailable("dup of a token stream");
    return NULL;
}

static pANTLR3_BASE_TREE streamToTree(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream, void *element)
{
    (void)stream;
    return element;
}

/* An element used before, or the only one taken again, is duplicated. */
static pANTLR3_BASE_TREE streamNextTree(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    ANTLR3_UINT32 n = stream->size(stream);
    if (stream->dirty || (stream->cursor >= n && n == 1))
        return stream->dup(stream, stream->_next(stream));
    return stream->_next(stream);
}

static void *streamNext(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    ANTLR3_UINT32 n = stream->size(stream);
    if (stream->cursor >= n && n == 1)
        return stream->dup(stream, stream->_next(stream));
    return stream->_next(stream);
}

static void *streamNextToken(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    return stream->_next(stream);
}

/* A subtree's root alone; after a reset a copy of it. */
static pANTLR3_BASE_TREE streamNextSubtreeNode(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    void *element = stream->_next(stream);
    ANTLR3_UINT32 n = stream->size(stream);
    if (stream->dirty == ANTLR3_TRUE || (stream->cursor > n && n == 1))
        return stream->adaptor->dupNode(stream->adaptor, element);
    return element;
}

/* A new node around the next token (a nil node when there is none). */
static pANTLR3_BASE_TREE streamNextTokenNode(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    return stream->adaptor->create(stream->adaptor, stream->_next(stream));
}

static ANTLR3_BOOLEAN streamHasNext(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    return stream->cursor < ((OwnStream *)stream)->count ? ANTLR3_TRUE : ANTLR3_FALSE;
}

static void *streamDescription(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    if (stream->elementDescription == NULL)
        stream->elementDescription = "<unknown source>";
    return stream->elementDescription;
}

/* Back to the adaptor's tree for the parser's next rules. The nil nodes of a subtree stream are
 * lists whose children went where the rewrite put them: they are given back, as the runtime
 * does. */
static void streamFree(pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream)
{
    OwnStream *own = (OwnStream *)stream;
    VeltTree *tree = treeOf(stream->adaptor);
    if (stream->nextNode == streamNextSubtreeNode) {
        for (ANTLR3_UINT32 i = 0; i < own->count; ++i)
            giveBack(tree, own->items[i]);
    }
    own->count = 0;
    own->nextFree = tree->freeStreams;
    tree->freeStreams = own;
}

static void freeStreams(VeltTree *tree)
{
    OwnStream *stream = tree->freeStreams;
    while (stream != NULL) {
        OwnStream *next = stream->nextFree;
        free(stream->items);
        free(stream);
        stream = next;
    }
    tree->freeStreams = NULL;
}

/* A stream given back keeps its functions and its adaptor's tree: the parser makes one for
 * nearly every rule it enters, and only the fields that differ are written again. */
static OwnStream *newStream(pANTLR3_BASE_TREE_ADAPTOR adaptor, pANTLR3_BASE_RECOGNIZER recognizer,
                            pANTLR3_UINT8 description)
{
    VeltTree *tree = treeOf(adaptor);
    OwnStream *own = tree->freeStreams;
    pANTLR3_REWRITE_RULE_ELEMENT_STREAM stream;
    if (own != NULL) {
        tree->freeStreams = own->nextFree;
        own->nextFree = NULL;
        stream = &own->base;
        stream->cursor = 0;
        stream->dirty = ANTLR3_FALSE;
        stream->elementDescription = description;
        stream->rec = recognizer;
        return own;
    }
    own = calloc(1, sizeof *own);
    if (own == NULL)
        return NULL;
    stream = &own->base;
    stream->elementDescription = description;
    stream->adaptor = adaptor;
    stream->rec = recognizer;
    stream->reset = streamReset;
    stream->add = streamAdd;
    stream->next = streamNext;
    stream->nextTree = streamNextTree;
    stream->nextToken = streamNextToken;
    stream->_next = streamTake;
    stream->toTree = streamToTree;
    stream->hasNext = streamHasNext;
    stream->size = streamSize;
    stream->getDescription = streamDescription;
    stream->free = streamFree;
    return own;
}

pANTLR3_REWRITE_RULE_SUBTREE_STREAM veltSubtreeStreamNewAE(pANTLR3_BASE_TREE_ADAPTOR adaptor,
                                                           pANTLR3_BASE_RECOGNIZER recognizer,
                                                           pANTLR3_UINT8 description)
{
    OwnStream *own = newStream(adaptor, recognizer, description);
    if (own == NULL)
        return NULL;
    own->base.dup = streamDupNode;
    own->base.nextNode = streamNextSubtreeNode;
    return &own->base;
}

pANTLR3_REWRITE_RULE_SUBTREE_STREAM veltSubtreeStreamNewAEE(pANTLR3_BASE_TREE_ADAPTOR adaptor,
                                                            pANTLR3_BASE_RECOGNIZER recognizer,
                                                            pANTLR3_UINT8 description, void *oneElement)
{
    pANTLR3_REWRITE_RULE_SUBTREE_STREAM stream = veltSubtreeStreamNewAE(adaptor, recognizer, description);
    if (stream != NULL && oneElement != NULL)
        stream->add(stream, oneElement, NULL);
    return stream;
}

void veltNodesOfStream(pANTLR3_BASE_TREE_ADAPTOR adaptor, pANTLR3_COMMON_TOKEN_STREAM stream)
{
    treeOf(adaptor)->recordKind.stream = stream;
}

pANTLR3_REWRITE_RULE_TOKEN_STREAM veltTokenStreamNewAE(pANTLR3_BASE_TREE_ADAPTOR adaptor,
                                                       pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 description)
{
    OwnStream *own = newStream(adaptor, recognizer, description);
    if (own == NULL)
        return NULL;
    own->base.dup = streamDupToken;
    own->base.nextNode = streamNextTokenNode;
    return &own->base;
}

/* ---- the runtime's tree for the compiler ---- */

typedef struct Pending {
    const VeltNode *node;
    pANTLR3_BASE_TREE parent;
} Pending;

typedef struct PendingStack {
    Pending *entries;
    size_t count;
    size_t room;
} PendingStack;

/* The node's children, the first on top; 0 when memory runs out. */
static int pushChildren(PendingStack *stack, const VeltNode *node, pANTLR3_BASE_TREE made)
{
    if (stack->count + node->childCount > stack->room) {
        size_t room = stack->room * 2 + node->childCount;
        Pending *entries = realloc(stack->entries, room * sizeof *entries);
        if (entries == NULL)
            return 0;
        stack->entries = entries;
        stack->room = room;
    }
    for (ANTLR3_UINT32 i = node->childCount; i > 0; --i)
        stack->entries[stack->count++] = (Pending){ node->children[i - 1], made };
    return 1;
}

static pANTLR3_BASE_TREE runtimeNode(pANTLR3_ARBORETUM factory, const VeltNode *node)
{
    pANTLR3_BASE_TREE made = factory->newFromToken(factory, tokenOf(node));
    if (made == NULL)
        return NULL;
    pANTLR3_COMMON_TREE common = made->super;
    common->startIndex = node->startIndex;
    common->stopIndex = node->stopIndex;
    return made;
}

pANTLR3_BASE_TREE veltRuntimeTree(pANTLR3_BASE_TREE_ADAPTOR adaptor, VeltNode *root)
{
    pANTLR3_ARBORETUM factory = ((pANTLR3_COMMON_TREE_ADAPTOR)adaptor->super)->arboretum;
    if (root == NULL)
        return factory->newFromToken(factory, NULL);
    pANTLR3_BASE_TREE top = runtimeNode(factory, root);
    /* depth first without recursion: hostile input nests deeply */
    PendingStack stack = { NULL, 0, 0 };
    pANTLR3_BASE_TREE result = top != NULL && pushChildren(&stack, root, top) ? top : NULL;
    while (result != NULL && stack.count > 0) {
        Pending next = stack.entries[--stack.count];
        pANTLR3_BASE_TREE made = runtimeNode(factory, next.node);
        if (made == NULL || !pushChildren(&stack, next.node, made)) {
            result = NULL;
            break;
        }
        next.parent->addChild(next.parent, made);
    }
    free(stack.entries);
    return result;
}
