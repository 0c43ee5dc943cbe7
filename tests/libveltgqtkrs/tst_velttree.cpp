#include "krstest.h"

#include "veltlibrary.h"
#include "velttree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// The parser's adaptor set up as the parser sets it up: pooled tokens and runtime trees (for
// the compiler's copy), nodes of our own.
class OwnNodeAdaptor
{
public:
    OwnNodeAdaptor()
        : m_strings(antlr3StringFactoryNew(ANTLR3_ENC_8BIT))
        , m_adaptor(ANTLR3_TREE_ADAPTORNew(m_strings))
    {
        m_ready = veltUsePooledTrees(m_adaptor) == 0 && veltUsePooledTokens(&m_adaptor->tokenFactory) == 0
            && veltShareImaginaryTokens(m_adaptor) == 0 && veltUseOwnNodes(m_adaptor) == 0;
    }
    ~OwnNodeAdaptor()
    {
        m_adaptor->free(m_adaptor);
        m_strings->close(m_strings);
    }
    OwnNodeAdaptor(const OwnNodeAdaptor &) = delete;
    OwnNodeAdaptor &operator=(const OwnNodeAdaptor &) = delete;

    bool ready() const { return m_ready; }
    pANTLR3_BASE_TREE_ADAPTOR get() const { return m_adaptor; }
    VeltNode *node(const char *text)
    {
        return static_cast<VeltNode *>(m_adaptor->createTypeText(m_adaptor, VL_BUCHSTABEN_ZAHLEN_FOLGE, (pANTLR3_UINT8)text));
    }
    VeltNode *nil() { return static_cast<VeltNode *>(m_adaptor->nilNode(m_adaptor)); }
    // A list ^(nil a b ...) of new nodes.
    VeltNode *list(std::initializer_list<const char *> texts)
    {
        VeltNode *made = nil();
        for (const char *text : texts)
            m_adaptor->addChild(m_adaptor, made, node(text));
        return made;
    }
    VeltNode *withChildren(const char *text, std::initializer_list<const char *> texts)
    {
        VeltNode *made = node(text);
        for (const char *child : texts)
            m_adaptor->addChild(m_adaptor, made, node(child));
        return made;
    }
    static QByteArray tree(const void *node)
    {
        pANTLR3_STRING text = veltNodeTreeString(node);
        return text != nullptr ? QByteArray(reinterpret_cast<const char *>(text->chars)) : QByteArray("(none)");
    }
    static QByteArray treeUpTo(const void *node, ANTLR3_UINT32 limit)
    {
        pANTLR3_STRING text = veltNodeTreeStringUpTo(node, limit);
        return text != nullptr ? QByteArray(reinterpret_cast<const char *>(text->chars)) : QByteArray("(none)");
    }
    // The tree's string cut after each length: the start of the whole, at least that long.
    static bool startsHold(const void *node)
    {
        const QByteArray whole = tree(node);
        for (int limit = 0; limit <= whole.size(); ++limit) {
            const QByteArray start = treeUpTo(node, ANTLR3_UINT32(limit));
            if (!whole.startsWith(start) || start.size() < limit)
                return false;
        }
        return true;
    }

private:
    pANTLR3_STRING_FACTORY m_strings;
    pANTLR3_BASE_TREE_ADAPTOR m_adaptor;
    bool m_ready = false;
};

// Every child knows its parent and place.
static bool linksHold(const VeltNode *node)
{
    for (ANTLR3_UINT32 i = 0; i < node->childCount; ++i) {
        const VeltNode *child = node->children[i];
        if (child->parent != node || child->childIndex != ANTLR3_INT32(i) || !linksHold(child))
            return false;
    }
    return true;
}

using TreeSteps = std::function<const void *(OwnNodeAdaptor &)>;
Q_DECLARE_METATYPE(TreeSteps)

class TstVeltTree : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void leftNilNodesAreMadeAgain();
    void rewriteStreams();
    void runtimeCopyKeepsShapeTokensAndIndexes();
    void deepTreesAreCopiedWithoutRecursion();
    void nodesOnMemoryAnEarlierTreeWroteStartEmpty();
};

void TstVeltTree::shapes_data()
{
    QTest::addColumn<TreeSteps>("steps");
    QTest::addColumn<QByteArray>("tree");
    auto add = [](OwnNodeAdaptor &a, VeltNode *parent, VeltNode *child) {
        a.get()->addChild(a.get(), parent, child);
        return parent;
    };
    auto root = [](OwnNodeAdaptor &a, VeltNode *newRoot, VeltNode *oldRoot) {
        return static_cast<const void *>(a.get()->becomeRoot(a.get(), newRoot, oldRoot));
    };
    auto post = [](OwnNodeAdaptor &a, VeltNode *node) {
        return static_cast<const void *>(a.get()->rulePostProcessing(a.get(), node));
    };
    QTest::newRow("a list added to a childless node gives its children")
        << TreeSteps([=](OwnNodeAdaptor &a) { return add(a, a.node("r"), a.list({ "a", "b" })); }) << QByteArray("(r a b)");
    QTest::newRow("a list added after other children gives its children")
        << TreeSteps([=](OwnNodeAdaptor &a) { return add(a, a.withChildren("r", { "x" }), a.list({ "a", "b" })); })
        << QByteArray("(r x a b)");
    QTest::newRow("an empty list adds nothing")
        << TreeSteps([=](OwnNodeAdaptor &a) { return add(a, a.withChildren("r", { "x" }), a.nil()); }) << QByteArray("(r x)");
    QTest::newRow("a list added to a list")
        << TreeSteps([=](OwnNodeAdaptor &a) { return add(a, a.list({ "a" }), a.list({ "b", "c" })); }) << QByteArray("a b c");
    QTest::newRow("many children grow their array")
        << TreeSteps([=](OwnNodeAdaptor &a) {
               VeltNode *r = a.node("r");
               for (const char *text : { "1", "2", "3", "4", "5", "6", "7", "8", "9" })
                   add(a, r, a.node(text));
               return r;
           })
        << QByteArray("(r 1 2 3 4 5 6 7 8 9)");
    QTest::newRow("new root over a list takes its children")
        << TreeSteps([=](OwnNodeAdaptor &a) { return root(a, a.node("r"), a.list({ "a", "b" })); }) << QByteArray("(r a b)");
    QTest::newRow("new root over a node takes the node")
        << TreeSteps([=](OwnNodeAdaptor &a) { return root(a, a.node("r"), a.withChildren("a", { "b" })); })
        << QByteArray("(r (a b))");
    QTest::newRow("a one-node list as new root stands for its node")
        << TreeSteps([=](OwnNodeAdaptor &a) { return root(a, a.list({ "r" }), a.node("a")); }) << QByteArray("(r a)");
    QTest::newRow("new root without an old one stays as it is")
        << TreeSteps([=](OwnNodeAdaptor &a) { return root(a, a.list({ "r" }), nullptr); }) << QByteArray("r");
    QTest::newRow("no new root leaves the old one")
        << TreeSteps([=](OwnNodeAdaptor &a) { return root(a, nullptr, a.node("a")); }) << QByteArray("a");
    QTest::newRow("a rule's one-node list is its node")
        << TreeSteps([=](OwnNodeAdaptor &a) { return post(a, a.list({ "a" })); }) << QByteArray("a");
    QTest::newRow("a rule's longer list stays a list")
        << TreeSteps([=](OwnNodeAdaptor &a) { return post(a, a.list({ "a", "b" })); }) << QByteArray("a b");
    QTest::newRow("a rule's empty list is no tree")
        << TreeSteps([=](OwnNodeAdaptor &a) { return post(a, a.nil()); }) << QByteArray("(none)");
    QTest::newRow("a nil node alone reads nil")
        << TreeSteps([=](OwnNodeAdaptor &a) { return static_cast<const void *>(a.nil()); }) << QByteArray("nil");
}

void TstVeltTree::shapes()
{
    QFETCH(TreeSteps, steps);
    QFETCH(QByteArray, tree);
    OwnNodeAdaptor adaptor;
    QVERIFY(adaptor.ready());
    const void *made = steps(adaptor);
    QCOMPARE(OwnNodeAdaptor::tree(made), tree);
    QVERIFY(OwnNodeAdaptor::startsHold(made));
    if (made != nullptr) {
        QVERIFY(veltNodeIsOwn(made));
        QVERIFY(linksHold(static_cast<const VeltNode *>(made)));
    }
}

// A parse enters a rule per token and more; each makes a nil root that most often ends up
// holding one node. Made again, such roots cost no memory.
void TstVeltTree::leftNilNodesAreMadeAgain()
{
    OwnNodeAdaptor a;
    QVERIFY(a.ready());
    VeltNode *top = a.nil();
    for (int i = 0; i < 1000; ++i) {
        VeltNode *rule = a.nil();
        a.get()->addChild(a.get(), rule, a.node("x"));
        a.get()->addChild(a.get(), top, a.get()->rulePostProcessing(a.get(), rule));
    }
    QCOMPARE(veltNodeChildCount(top), 1000u);
    QVERIFY(linksHold(top));
    QCOMPARE(veltOwnNodeCount(a.get()), size_t(1002));
}

void TstVeltTree::rewriteStreams()
{
    OwnNodeAdaptor a;
    QVERIFY(a.ready());
    pANTLR3_BASE_TREE_ADAPTOR adaptor = a.get();
    pANTLR3_BASE_RECOGNIZER recognizer = nullptr;

    // a subtree used once comes as it is, then as a copy of its root after a reset
    VeltNode *subtree = a.withChildren("s", { "c" });
    pANTLR3_REWRITE_RULE_SUBTREE_STREAM trees =
        veltSubtreeStreamNewAEE(adaptor, recognizer, (pANTLR3_UINT8) "rule s", subtree);
    QVERIFY(trees->hasNext(trees));
    QCOMPARE(static_cast<void *>(trees->nextTree(trees)), static_cast<void *>(subtree));
    QVERIFY(!trees->hasNext(trees));
    // the only element asked for again is copied
    auto *again = static_cast<VeltNode *>(static_cast<void *>(trees->nextTree(trees)));
    QVERIFY(again != subtree);
    QCOMPARE(OwnNodeAdaptor::tree(again), QByteArray("s"));
    trees->reset(trees);
    auto *copy = static_cast<VeltNode *>(static_cast<void *>(trees->nextTree(trees)));
    QVERIFY(copy != subtree);
    QCOMPARE(OwnNodeAdaptor::tree(copy), QByteArray("s"));
    trees->free(trees);

    // two elements in order, then none
    pANTLR3_REWRITE_RULE_SUBTREE_STREAM two = veltSubtreeStreamNewAE(adaptor, recognizer, (pANTLR3_UINT8) "rule t");
    VeltNode *first = a.node("1");
    VeltNode *second = a.node("2");
    two->add(two, first, nullptr);
    two->add(two, second, nullptr);
    QCOMPARE(two->size(two), 2u);
    QCOMPARE(static_cast<void *>(two->nextTree(two)), static_cast<void *>(first));
    QCOMPARE(static_cast<void *>(two->nextTree(two)), static_cast<void *>(second));
    QVERIFY(two->nextTree(two) == nullptr);
    two->free(two);
    // a stream given back is made again, empty
    QCOMPARE(static_cast<void *>(veltSubtreeStreamNewAE(adaptor, recognizer, (pANTLR3_UINT8) "rule u")),
             static_cast<void *>(two));
    QCOMPARE(two->size(two), 0u);
    two->free(two);

    // a token stream makes a node per token; past its tokens a nil node
    pANTLR3_REWRITE_RULE_TOKEN_STREAM tokens = veltTokenStreamNewAE(adaptor, recognizer, (pANTLR3_UINT8) "token X");
    tokens->add(tokens, veltNodeToken(a.node("t")), nullptr);
    tokens->add(tokens, veltNodeToken(a.node("u")), nullptr);
    QCOMPARE(OwnNodeAdaptor::tree(tokens->nextNode(tokens)), QByteArray("t"));
    QCOMPARE(OwnNodeAdaptor::tree(tokens->nextNode(tokens)), QByteArray("u"));
    QVERIFY(veltNodeIsNil(tokens->nextNode(tokens)));
    tokens->free(tokens);
}

void TstVeltTree::runtimeCopyKeepsShapeTokensAndIndexes()
{
    OwnNodeAdaptor a;
    QVERIFY(a.ready());
    pANTLR3_BASE_TREE_ADAPTOR adaptor = a.get();
    VeltNode *top = a.list({ "a" });
    VeltNode *inner = a.withChildren("b", { "c", "d" });
    adaptor->addChild(adaptor, inner, a.withChildren("e", { "f" }));
    adaptor->addChild(adaptor, top, inner);
    pANTLR3_COMMON_TOKEN start = veltNodeToken(a.node("s"));
    pANTLR3_COMMON_TOKEN stop = veltNodeToken(a.node("t"));
    start->setTokenIndex(start, 7);
    stop->setTokenIndex(stop, 11);
    adaptor->setTokenBoundaries(adaptor, inner, start, stop);

    pANTLR3_BASE_TREE copy = veltRuntimeTree(adaptor, top);
    QVERIFY(copy != nullptr);
    QVERIFY(!veltNodeIsOwn(copy));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(copy->toStringTree(copy)->chars)), OwnNodeAdaptor::tree(top));
    QCOMPARE(OwnNodeAdaptor::tree(copy), QByteArray("a (b c d (e f))"));
    QVERIFY(OwnNodeAdaptor::startsHold(copy));
    auto *innerCopy = static_cast<pANTLR3_BASE_TREE>(copy->getChild(copy, 1));
    QCOMPARE(veltNodeToken(innerCopy), veltNodeToken(inner));
    QCOMPARE(veltNodeStartIndex(innerCopy), ANTLR3_MARKER(7));
    QCOMPARE(veltNodeStopIndex(innerCopy), ANTLR3_MARKER(11));
    // no tree gives a nil node
    QVERIFY(veltNodeIsNil(veltRuntimeTree(adaptor, nullptr)));
}

// Hostile input nests deeply; the parser bounds its own depth, the copy must not add a bound.
void TstVeltTree::deepTreesAreCopiedWithoutRecursion()
{
    OwnNodeAdaptor a;
    QVERIFY(a.ready());
    pANTLR3_BASE_TREE_ADAPTOR adaptor = a.get();
    VeltNode *top = a.node("0");
    VeltNode *deepest = top;
    constexpr int Depth = 200000;
    for (int i = 0; i < Depth; ++i) {
        VeltNode *next = a.node("n");
        adaptor->addChild(adaptor, deepest, next);
        deepest = next;
    }
    pANTLR3_BASE_TREE copy = veltRuntimeTree(adaptor, top);
    QVERIFY(copy != nullptr);
    int depth = 0;
    for (pANTLR3_BASE_TREE node = copy; veltNodeChildCount(node) > 0; node = veltNodeChild(node, 0))
        ++depth;
    QCOMPARE(depth, Depth);
    // An error report's start of such a tree is written without walking the whole.
    for (const void *tree : { static_cast<const void *>(top), static_cast<const void *>(copy) }) {
        const QByteArray start = OwnNodeAdaptor::treeUpTo(tree, 100);
        QVERIFY2(start.startsWith("(0 (n (n (n ") && start.size() >= 100 && start.size() < 110, start.constData());
    }
}

// Enough nodes for the large blocks, which a closed tree leaves to the thread's next one.
constexpr int ManyNodes = 100000;

// A wide tree of ManyNodes nodes, every seventh a child of the root and a parent of the six
// after it; with marks, each node also gets token indexes. Returns what a reader sees of it:
// whether its links hold, and every node's type, child count and token indexes.
static QByteArray manyNodes(OwnNodeAdaptor &a, bool marks)
{
    pANTLR3_BASE_TREE_ADAPTOR adaptor = a.get();
    pANTLR3_COMMON_TOKEN mark = adaptor->tokenFactory->newToken(adaptor->tokenFactory);
    mark->setTokenIndex(mark, 4711);
    VeltNode *root = a.node("r");
    VeltNode *parent = root;
    QList<VeltNode *> nodes;
    for (int i = 0; i < ManyNodes; ++i) {
        VeltNode *node = a.node("n");
        nodes << node;
        adaptor->addChild(adaptor, i % 7 == 0 ? root : parent, node);
        if (i % 7 == 0)
            parent = node;
        if (marks)
            adaptor->setTokenBoundaries(adaptor, node, mark, mark);
    }
    QByteArray seen = QByteArray::number(veltNodeChildCount(root)) + (linksHold(root) ? " linked" : " unlinked");
    for (const VeltNode *node : nodes)
        seen += ' ' + QByteArray::number(veltNodeType(node)) + ':' + QByteArray::number(veltNodeChildCount(node)) + ':'
            + QByteArray::number(qint64(veltNodeStartIndex(node))) + ','
            + QByteArray::number(qint64(veltNodeStopIndex(node)));
    return seen;
}

// Leaves the heap's free memory written all over, as a long-running program leaves it: with
// words that read as sizes and counts a block of the pools could have (two megabytes).
static void scribbleOnTheHeap()
{
    std::vector<void *> chunks;
    for (size_t size = 64; size <= 2 * 1024 * 1024; size += size / 4) {
        for (int i = 0; i < 4; ++i) {
            auto *chunk = static_cast<size_t *>(std::malloc(size));
            if (chunk == nullptr)
                continue;
            std::fill(chunk, chunk + size / sizeof *chunk, size_t(2) * 1024 * 1024);
            chunks.push_back(chunk);
        }
    }
    for (void *chunk : chunks)
        std::free(chunk);
}

// Nodes and child arrays do not come zeroed: a tree made on blocks that an earlier tree of the
// thread filled with links and token indexes, or on heap memory written before, must read as one
// made on fresh memory.
void TstVeltTree::nodesOnMemoryAnEarlierTreeWroteStartEmpty()
{
    veltReleaseKeptPoolBlocks();
    QByteArray fresh;
    {
        OwnNodeAdaptor a;
        QVERIFY(a.ready());
        fresh = manyNodes(a, false);
    }
    // only the large blocks are kept, the same again after each tree
    const size_t keptFresh = veltKeptPoolBytes();
    for (int round = 0; round < 3; ++round) {
        scribbleOnTheHeap();
        {
            OwnNodeAdaptor a;
            QVERIFY(a.ready());
            QCOMPARE(manyNodes(a, false), fresh);
        }
        QCOMPARE(veltKeptPoolBytes(), keptFresh);
    }
    {
        OwnNodeAdaptor a;
        QVERIFY(a.ready());
        QVERIFY(manyNodes(a, true).contains(",4711 "));
    }
    QVERIFY(veltKeptPoolBytes() > 0);
    OwnNodeAdaptor a;
    QVERIFY(a.ready());
    const QByteArray again = manyNodes(a, false);
    QVERIFY(fresh.contains(" linked "));
    QCOMPARE(again, fresh);
    veltReleaseKeptPoolBlocks();
}

KRS_TEST_CORE_MAIN(TstVeltTree)
#include "tst_velttree.moc"
