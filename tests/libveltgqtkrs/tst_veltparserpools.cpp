#include "krstest.h"

#include "veltlibrary.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

// A tree adaptor with the parser's pooled tokens, trees and child lists.
class PooledAdaptor
{
public:
    PooledAdaptor()
        : m_strings(antlr3StringFactoryNew(ANTLR3_ENC_8BIT))
        , m_adaptor(ANTLR3_TREE_ADAPTORNew(m_strings))
    {
        m_ready = veltUsePooledTrees(m_adaptor) == 0 && veltUsePooledTokens(&m_adaptor->tokenFactory) == 0
            && veltShareImaginaryTokens(m_adaptor) == 0;
    }
    ~PooledAdaptor()
    {
        m_adaptor->free(m_adaptor);
        m_strings->close(m_strings);
    }
    PooledAdaptor(const PooledAdaptor &) = delete;
    PooledAdaptor &operator=(const PooledAdaptor &) = delete;

    bool ready() const { return m_ready; }
    pANTLR3_BASE_TREE_ADAPTOR get() const { return m_adaptor; }
    pANTLR3_BASE_TREE node(ANTLR3_UINT32 type, const char *text)
    {
        return static_cast<pANTLR3_BASE_TREE>(m_adaptor->createTypeText(m_adaptor, type, (pANTLR3_UINT8)text));
    }
    static QByteArray tree(pANTLR3_BASE_TREE node)
    {
        return QByteArray(reinterpret_cast<const char *>(node->toStringTree(node)->chars));
    }

private:
    pANTLR3_STRING_FACTORY m_strings;
    pANTLR3_BASE_TREE_ADAPTOR m_adaptor;
    bool m_ready = false;
};

class TstVeltParserPools : public QObject
{
    Q_OBJECT

private slots:
    void neighbouringChildListsKeepTheirChildren_data();
    void neighbouringChildListsKeepTheirChildren();
    void childListEdits();
    void reusedEmptyNodesGiveBackTheirLists();
    void addedListsAreHandedOnNotCopied_data();
    void addedListsAreHandedOnNotCopied();
    void imaginaryNodesShareATokenUntilOneNeedsItsOwn();
    void keptMemoryServesTheNextPoolsAsFreshMemoryWould();
    void aThreadsKeptMemoryGoesWithIt();
    void pagesAreMadeReadyAheadInAForkedChildToo();
    void keptBlocksAreNotMadeReadyAgain();
    void keptMemoryComesZeroedAfterAPoolThatNeedsNoClearing();
};

// Children are added a round at a time, one to each parent, so the lists that lie next to
// each other in memory are written in turns, and some grow past their room while their
// neighbours still use theirs.
void TstVeltParserPools::neighbouringChildListsKeepTheirChildren_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("one each") << QList<int> { 1, 1, 1, 1, 1, 1, 1, 1 };
    QTest::newRow("rooms filled") << QList<int> { 5, 5, 5, 5, 5, 5 };
    QTest::newRow("one past the room") << QList<int> { 6, 5, 6, 4, 6 };
    QTest::newRow("mixed, some long") << QList<int> { 0, 2, 40, 1, 7, 0, 13, 5, 3, 100, 2 };
    // enough nodes and lists for the large blocks, which are mapped on their own
    QList<int> many;
    for (int i = 0; i < 30000; ++i)
        many.append(i % 8);
    QTest::newRow("thirty thousand") << many;
}

void TstVeltParserPools::neighbouringChildListsKeepTheirChildren()
{
    QFETCH(QList<int>, counts);
    PooledAdaptor adaptor;
    QVERIFY(adaptor.ready());
    static const char *const names[] = { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m" };
    std::vector<pANTLR3_BASE_TREE> parents;
    std::vector<std::vector<pANTLR3_BASE_TREE>> children(counts.size());
    for (int p = 0; p < counts.size(); ++p)
        parents.push_back(adaptor.node(VLV_BLOCK, "VLV_BLOCK"));
    const int rounds = *std::max_element(counts.cbegin(), counts.cend());
    for (int round = 0; round < rounds; ++round) {
        for (int p = 0; p < counts.size(); ++p) {
            if (round >= counts[p])
                continue;
            pANTLR3_BASE_TREE child = adaptor.node(VL_EINZELBUCHSTABE, names[(p + round) % 13]);
            adaptor.get()->addChild(adaptor.get(), parents[size_t(p)], child);
            children[size_t(p)].push_back(child);
        }
    }
    for (int p = 0; p < counts.size(); ++p) {
        pANTLR3_BASE_TREE parent = parents[size_t(p)];
        QCOMPARE(int(parent->getChildCount(parent)), counts[p]);
        QByteArray expected = counts[p] == 0 ? "VLV_BLOCK" : "(VLV_BLOCK";
        for (int c = 0; c < counts[p]; ++c) {
            auto *child = static_cast<pANTLR3_BASE_TREE>(parent->getChild(parent, ANTLR3_UINT32(c)));
            QCOMPARE(child, children[size_t(p)][size_t(c)]);
            expected += QByteArray(" ") + names[(p + c) % 13];
        }
        if (counts[p] > 0)
            expected += ")";
        QCOMPARE(PooledAdaptor::tree(parent), expected);
        QVERIFY(parent->getChild(parent, ANTLR3_UINT32(counts[p])) == nullptr);
    }
}

// What the runtime does to child lists besides adding: deleting, replacing, setting past the
// end and copying, on lists in their room and grown past it, beside a neighbour that must
// stay as it is.
void TstVeltParserPools::childListEdits()
{
    PooledAdaptor adaptor;
    QVERIFY(adaptor.ready());
    pANTLR3_BASE_TREE_ADAPTOR a = adaptor.get();
    pANTLR3_BASE_TREE small = adaptor.node(VLV_BLOCK, "S");
    pANTLR3_BASE_TREE large = adaptor.node(VLV_BLOCK, "L");
    pANTLR3_BASE_TREE neighbour = adaptor.node(VLV_BLOCK, "N");
    static const char *const names[] = { "0", "1", "2", "3", "4", "5", "6", "7" };
    for (int i = 0; i < 8; ++i) {
        if (i < 4)
            a->addChild(a, small, adaptor.node(VL_POS_INT_LITERAL, names[i]));
        a->addChild(a, large, adaptor.node(VL_POS_INT_LITERAL, names[i]));
        if (i < 3)
            a->addChild(a, neighbour, adaptor.node(VL_POS_INT_LITERAL, names[i]));
    }
    QCOMPARE(PooledAdaptor::tree(small), QByteArray("(S 0 1 2 3)"));
    QCOMPARE(PooledAdaptor::tree(large), QByteArray("(L 0 1 2 3 4 5 6 7)"));

    small->deleteChild(small, 1);
    large->deleteChild(large, 0);
    large->deleteChild(large, 6);
    QCOMPARE(PooledAdaptor::tree(small), QByteArray("(S 0 2 3)"));
    QCOMPARE(PooledAdaptor::tree(large), QByteArray("(L 1 2 3 4 5 6)"));
    QVERIFY(small->deleteChild(small, 3) == nullptr);

    // replaced by a list of two: the runtime sets the first in place and adds the second last;
    pANTLR3_BASE_TREE pair = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    a->addChild(a, pair, adaptor.node(VL_EINZELBUCHSTABE, "x"));
    a->addChild(a, pair, adaptor.node(VL_EINZELBUCHSTABE, "y"));
    small->replaceChildren(small, 1, 1, pair);
    QCOMPARE(PooledAdaptor::tree(small), QByteArray("(S 0 x 3 y)"));
    // by a list of one: fewer
    pANTLR3_BASE_TREE one = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    a->addChild(a, one, adaptor.node(VL_EINZELBUCHSTABE, "z"));
    large->replaceChildren(large, 0, 3, one);
    QCOMPARE(PooledAdaptor::tree(large), QByteArray("(L z 5 6)"));

    // set past the end of the room: the entries between stay empty
    small->setChild(small, 6, adaptor.node(VL_EINZELBUCHSTABE, "w"));
    QCOMPARE(int(small->getChildCount(small)), 7);
    QVERIFY(small->getChild(small, 4) == nullptr);
    QVERIFY(small->getChild(small, 5) == nullptr);
    small->deleteChild(small, 5);
    small->deleteChild(small, 4);
    QCOMPARE(PooledAdaptor::tree(small), QByteArray("(S 0 x 3 y w)"));

    pANTLR3_BASE_TREE copy = static_cast<pANTLR3_BASE_TREE>(a->dupTree(a, large));
    large->deleteChild(large, 0);
    QCOMPARE(PooledAdaptor::tree(copy), QByteArray("(L z 5 6)"));
    QCOMPARE(PooledAdaptor::tree(large), QByteArray("(L 5 6)"));
    QCOMPARE(PooledAdaptor::tree(neighbour), QByteArray("(N 0 1 2)"));
}

// A rule's empty root is taken again for the next node; a leaf made from it holds no list,
// and its old list serves the next node that gets children.
void TstVeltParserPools::reusedEmptyNodesGiveBackTheirLists()
{
    PooledAdaptor adaptor;
    QVERIFY(adaptor.ready());
    pANTLR3_BASE_TREE_ADAPTOR a = adaptor.get();
    auto *root = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    pANTLR3_BASE_TREE only = adaptor.node(VL_EINZELBUCHSTABE, "x");
    a->addChild(a, root, only);
    QVERIFY(root->children != nullptr);
    pANTLR3_VECTOR list = root->children;
    QCOMPARE(static_cast<pANTLR3_BASE_TREE>(a->rulePostProcessing(a, root)), only);

    pANTLR3_BASE_TREE leaf = adaptor.node(VL_EINZELBUCHSTABE, "y");
    QCOMPARE(leaf, root);
    QVERIFY(leaf->children == nullptr);
    QCOMPARE(PooledAdaptor::tree(leaf), QByteArray("y"));

    pANTLR3_BASE_TREE parent = adaptor.node(VLV_BLOCK, "P");
    a->addChild(a, parent, leaf);
    QCOMPARE(parent->children, list);
    QCOMPARE(PooledAdaptor::tree(parent), QByteArray("(P y)"));
}

// The tree compiler's rewrites add each rule's list to the list around it. The list added to
// a tree with children gives its entries up as one added to a tree without children does: a
// nesting of thousands of levels left every level's copy behind. Once the run is stopped, its
// tree is dropped: a list added then brings nothing, other nodes still come.
void TstVeltParserPools::addedListsAreHandedOnNotCopied_data()
{
    QTest::addColumn<bool>("pooled");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("listLength");
    QTest::addColumn<QByteArray>("expected");
    for (const bool pooled : { false, true }) {
        const char *kind = pooled ? "pooled lists" : "the runtime's lists";
        // in the list's room, and grown past it (onto the heap)
        for (const int length : { 3, 40 }) {
            QByteArray entries;
            for (int i = 0; i < length; ++i)
                entries += " " + QByteArray::number(i);
            QTest::addRow("%s, %d entries", kind, length) << pooled << false << length
                                                         << QByteArray("(P a" + entries + " z)");
            QTest::addRow("%s, %d entries, stopped", kind, length) << pooled << true << length << QByteArray("(P a z)");
        }
    }
}

void TstVeltParserPools::addedListsAreHandedOnNotCopied()
{
    QFETCH(bool, pooled);
    QFETCH(bool, stopped);
    QFETCH(int, listLength);
    QFETCH(QByteArray, expected);
    pANTLR3_STRING_FACTORY strings = antlr3StringFactoryNew(ANTLR3_ENC_8BIT);
    pANTLR3_BASE_TREE_ADAPTOR a = ANTLR3_TREE_ADAPTORNew(strings);
    if (pooled)
        QCOMPARE(veltUsePooledTrees(a), 0);
    // Read by the library as a C11 atomic_int, as the parser wrapper's request is.
    std::atomic<int> stop{0};
    veltHandOnAddedLists(a, &stop);
    // The nodes keep a pointer to their text.
    std::deque<QByteArray> texts;
    const auto node = [a, &texts](ANTLR3_UINT32 type, const QByteArray &text) {
        texts.push_back(text);
        return static_cast<pANTLR3_BASE_TREE>(a->createTypeText(a, type, (pANTLR3_UINT8)texts.back().constData()));
    };
    pANTLR3_BASE_TREE parent = node(VLV_BLOCK, "P");
    a->addChild(a, parent, node(VL_EINZELBUCHSTABE, "a"));
    auto *list = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    for (int i = 0; i < listLength; ++i)
        a->addChild(a, list, node(VL_POS_INT_LITERAL, QByteArray::number(i)));
    QCOMPARE(int(list->getChildCount(list)), listLength);
    if (stopped)
        stop.store(1);
    a->addChild(a, parent, list);
    QCOMPARE(int(list->getChildCount(list)), 0);
    QVERIFY(list->children == nullptr);
    a->addChild(a, parent, node(VL_EINZELBUCHSTABE, "z"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(parent->toStringTree(parent)->chars)), expected);
    // The list's vector serves the next list, from the start of its room.
    auto *next = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    QByteArray nextEntries;
    for (int i = 0; i < listLength; ++i) {
        a->addChild(a, next, node(VL_POS_INT_LITERAL, QByteArray::number(100 + i)));
        nextEntries += (i > 0 ? " " : "") + QByteArray::number(100 + i);
    }
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(next->toStringTree(next)->chars)), nextEntries);
    // A list added to a tree without children is handed over whole, as the runtime does.
    pANTLR3_BASE_TREE empty = node(VLV_BLOCK, "E");
    auto *whole = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    a->addChild(a, whole, node(VL_EINZELBUCHSTABE, "b"));
    a->addChild(a, whole, node(VL_EINZELBUCHSTABE, "c"));
    a->addChild(a, empty, whole);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(empty->toStringTree(empty)->chars)), QByteArray("(E b c)"));
    a->free(a);
    strings->close(strings);
}

void TstVeltParserPools::imaginaryNodesShareATokenUntilOneNeedsItsOwn()
{
    static const char definition[] = "VLV_RUMPF_DEFINITION";
    PooledAdaptor adaptor;
    QVERIFY(adaptor.ready());
    pANTLR3_BASE_TREE first = adaptor.node(VLV_RUMPF_DEFINITION, definition);
    pANTLR3_BASE_TREE second = adaptor.node(VLV_RUMPF_DEFINITION, definition);
    pANTLR3_BASE_TREE other = adaptor.node(VLV_BLOCK, "VLV_BLOCK");
    pANTLR3_COMMON_TOKEN shared = first->getToken(first);
    QCOMPARE(second->getToken(second), shared);
    QVERIFY(other->getToken(other) != shared);
    QCOMPARE(int(second->getType(second)), int(VLV_RUMPF_DEFINITION));
    QCOMPARE(int(other->getType(other)), int(VLV_BLOCK));

    pANTLR3_COMMON_TOKEN own = veltOwnToken(adaptor.get(), second);
    QVERIFY(own != nullptr);
    QVERIFY(own != shared);
    QCOMPARE(second->getToken(second), own);
    own->setLine(own, 12);
    own->setCharPositionInLine(own, 3);
    QCOMPARE(int(second->getLine(second)), 12);
    QCOMPARE(int(second->getCharPositionInLine(second)), 3);
    QCOMPARE(int(shared->getLine(shared)), 0);
    QCOMPARE(int(first->getLine(first)), 0);
    QCOMPARE(PooledAdaptor::tree(second), QByteArray(definition));
    QCOMPARE(int(second->getType(second)), int(VLV_RUMPF_DEFINITION));

    // the same type under another name is a token of its own
    pANTLR3_BASE_TREE renamed = adaptor.node(VLV_RUMPF_DEFINITION, "body");
    QVERIFY(renamed->getToken(renamed) != shared);
    QCOMPARE(PooledAdaptor::tree(renamed), QByteArray("body"));
    QCOMPARE(PooledAdaptor::tree(first), QByteArray(definition));
}

// Enough tokens and nodes for the pools' large blocks, the ones kept when a pool closes.
constexpr int KeptObjects = 40000;

// What a made token or node starts with, besides its functions and pointers to its factory.
QList<qint64> tokenState(pANTLR3_COMMON_TOKEN token)
{
    return { qint64(token->type), qint64(token->line), qint64(token->charPosition), qint64(token->channel),
             qint64(token->index), qint64(token->start), qint64(token->stop), qint64(token->textState),
             qint64(token->custom != nullptr), qint64(token->user1), qint64(token->user2) };
}

QList<qint64> nodeState(pANTLR3_BASE_TREE node)
{
    auto *common = static_cast<pANTLR3_COMMON_TREE>(node->super);
    return { qint64(node->getChildCount(node)), qint64(node->children != nullptr), qint64(common->startIndex),
             qint64(common->stopIndex), qint64(common->childIndex), qint64(common->parent != nullptr),
             qint64(common->token != nullptr), qint64(node->u != nullptr) };
}

// Makes many tokens and nodes; with scribble, writes into all of them (children, positions,
// marks) as a parse would. Returns the states of the ones made, as they were made.
void makeMany(PooledAdaptor &adaptor, bool scribble, QList<QList<qint64>> *states)
{
    pANTLR3_BASE_TREE_ADAPTOR a = adaptor.get();
    pANTLR3_TOKEN_FACTORY tokens = a->tokenFactory;
    pANTLR3_BASE_TREE parent = nullptr;
    for (int i = 0; i < KeptObjects; ++i) {
        pANTLR3_COMMON_TOKEN token = tokens->newToken(tokens);
        QVERIFY(token != nullptr);
        auto *node = static_cast<pANTLR3_BASE_TREE>(a->create(a, token));
        QVERIFY(node != nullptr);
        if (i % 997 == 0) {
            states->append(tokenState(token));
            states->append(nodeState(node));
        }
        if (!scribble)
            continue;
        token->type = VL_EINZELBUCHSTABE;
        token->line = 77;
        token->charPosition = 5;
        token->channel = 3;
        token->index = i;
        token->start = 10;
        token->stop = 20;
        token->user1 = 9;
        token->custom = token;
        auto *common = static_cast<pANTLR3_COMMON_TREE>(node->super);
        common->startIndex = 4;
        common->stopIndex = 8;
        node->u = token;
        // every node a child, every seventh a parent with a list grown past its room
        if (i % 7 == 0)
            parent = node;
        else
            a->addChild(a, parent, node);
    }
}

// A closed pool's large blocks stay with the thread, and the next pools take them instead of
// fresh memory: what they hand out then starts as it would from fresh memory, though the
// blocks were written all over.
void TstVeltParserPools::keptMemoryServesTheNextPoolsAsFreshMemoryWould()
{
    veltReleaseKeptPoolBlocks();
    QCOMPARE(veltKeptPoolBytes(), size_t(0));
    QList<QList<qint64>> fresh;
    {
        PooledAdaptor adaptor;
        QVERIFY(adaptor.ready());
        makeMany(adaptor, true, &fresh);
    }
    const size_t kept = veltKeptPoolBytes();
    QVERIFY(kept > 0);
    QList<QList<qint64>> reused;
    {
        PooledAdaptor adaptor;
        QVERIFY(adaptor.ready());
        makeMany(adaptor, false, &reused);
        QVERIFY(veltKeptPoolBytes() < kept);
    }
    QCOMPARE(reused, fresh);
    // the same blocks went back, no others
    QCOMPARE(veltKeptPoolBytes(), kept);
    veltReleaseKeptPoolBlocks();
    QCOMPARE(veltKeptPoolBytes(), size_t(0));
}

void TstVeltParserPools::aThreadsKeptMemoryGoesWithIt()
{
    veltReleaseKeptPoolBlocks();
    size_t keptInThread = 0;
    // joined, not waited for: the blocks go when the thread itself ends, after its function
    std::thread thread([&keptInThread] {
        QList<QList<qint64>> states;
        {
            PooledAdaptor adaptor;
            makeMany(adaptor, true, &states);
        }
        keptInThread = veltKeptPoolBytes();
    });
    thread.join();
    QVERIFY(keptInThread > 0);
    QCOMPARE(veltKeptPoolBytes(), size_t(0));
}

// Fills pools until the helper thread has made a page ready ahead of them; false when it never
// does. Fresh memory each time, as kept blocks might have their pages already.
static bool helperMakesPagesReady()
{
    veltReleaseKeptPoolBlocks();
    const size_t before = veltPagesMadeReady();
    QList<QList<qint64>> states;
    for (int round = 0; round < 50 && veltPagesMadeReady() == before; ++round) {
        PooledAdaptor adaptor;
        if (!adaptor.ready())
            return false;
        makeMany(adaptor, false, &states);
        veltReleaseKeptPoolBlocks();
        for (int wait = 0; wait < 20 && veltPagesMadeReady() == before; ++wait)
            QTest::qSleep(10);
    }
    return veltPagesMadeReady() > before;
}

// The helper is a thread of the process that started it: a child of fork has none until it
// starts its own. A child that took the parent's helper for its own had no page made ready and
// waited for ever for one the parent's helper was at when it forked (or for the lock it held).
void TstVeltParserPools::pagesAreMadeReadyAheadInAForkedChildToo()
{
    QVERIFY(helperMakesPagesReady());
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0)
        ::_exit(helperMakesPagesReady() ? 0 : 1);
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// The count of pages made ready once the helper has had no request for a while.
static size_t pagesMadeReadyWhenIdle()
{
    size_t seen = veltPagesMadeReady();
    for (int quiet = 0, wait = 0; quiet < 5 && wait < 500; ++wait) {
        QTest::qSleep(10);
        const size_t now = veltPagesMadeReady();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    return seen;
}

// A kept block's pages were the system's when it was kept: the pools that take it again ask the
// helper for none of them (each request wakes it and walks pages that are there already).
void TstVeltParserPools::keptBlocksAreNotMadeReadyAgain()
{
    veltReleaseKeptPoolBlocks();
    const size_t before = pagesMadeReadyWhenIdle();
    QList<QList<qint64>> states;
    {
        PooledAdaptor adaptor;
        QVERIFY(adaptor.ready());
        makeMany(adaptor, true, &states);
    }
    const size_t afterFresh = pagesMadeReadyWhenIdle();
    QVERIFY(afterFresh > before);
    {
        PooledAdaptor adaptor;
        QVERIFY(adaptor.ready());
        makeMany(adaptor, true, &states);
    }
    QCOMPARE(pagesMadeReadyWhenIdle(), afterFresh);
    veltReleaseKeptPoolBlocks();
}

// Tokens the factory made, counted when any field that a fresh token has zero is not.
static int madeUnclean(pANTLR3_TOKEN_FACTORY tokens, int count, bool scribble)
{
    int unclean = 0;
    for (int i = 0; i < count; ++i) {
        pANTLR3_COMMON_TOKEN token = tokens->newToken(tokens);
        if (token == nullptr)
            return -1;
        if (token->type != 0 || token->line != 0 || token->charPosition != 0 || token->user1 != 0
            || token->start != 0 || token->custom != nullptr)
            ++unclean;
        if (scribble) {
            token->type = VL_EINZELBUCHSTABE;
            token->line = 77;
            token->charPosition = 5;
            token->user1 = 9;
            token->start = 10;
        }
    }
    return unclean;
}

// Node blocks hand out memory as it is, their user writing what it reads. A kept block they
// used only in part still holds what an earlier pool wrote further on, and a pool of objects
// that must start zeroed takes it after them.
void TstVeltParserPools::keptMemoryComesZeroedAfterAPoolThatNeedsNoClearing()
{
    veltReleaseKeptPoolBlocks();
    constexpr int Tokens = 200000;
    pANTLR3_TOKEN_FACTORY written = veltPooledTokenFactoryNew(nullptr);
    QVERIFY(written != nullptr);
    QCOMPARE(madeUnclean(written, Tokens, true), 0);
    written->close(written);
    QVERIFY(veltKeptPoolBytes() > 0);

    // one run of two megabytes of slots: a block of its own, taken from the kept ones
    VeltNodeBlocks *nodes = veltNodeBlocksNew(16);
    QVERIFY(nodes != nullptr);
    QVERIFY(veltNodeBlocksTakeSlots(nodes, (size_t(2) << 20) / sizeof(void *)) != nullptr);
    veltNodeBlocksRelease(nodes);

    pANTLR3_TOKEN_FACTORY reused = veltPooledTokenFactoryNew(nullptr);
    QVERIFY(reused != nullptr);
    QCOMPARE(madeUnclean(reused, Tokens, false), 0);
    reused->close(reused);
    veltReleaseKeptPoolBlocks();
}

KRS_TEST_CORE_MAIN(TstVeltParserPools)
#include "tst_veltparserpools.moc"
