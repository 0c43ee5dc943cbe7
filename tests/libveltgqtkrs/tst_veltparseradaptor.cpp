#include "krstest.h"

#include "veltlibrary.h"
#include "veltparseradaptor.h"

#include <thread>
#include <vector>

// Builds the same trees through the runtime's own adaptor and through the parser's, which is
// copied from the runtime's and given pooled factories: the texts, types and shapes must agree.
class TstVeltParserAdaptor : public QObject
{
    Q_OBJECT

private slots:
    void treesAreTheRuntimesTrees_data();
    void treesAreTheRuntimesTrees();
    void threadsMakeAdaptorsSideBySide();
    void factoriesArePooledFromTheStart();
};

namespace {

using Build = pANTLR3_BASE_TREE (*)(pANTLR3_BASE_TREE_ADAPTOR a);

pANTLR3_BASE_TREE node(pANTLR3_BASE_TREE_ADAPTOR a, ANTLR3_UINT32 type, const char *text)
{
    return static_cast<pANTLR3_BASE_TREE>(
        a->createTypeText(a, type, reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(text))));
}

// As the parser's rewrites build a definition: a rule's empty root, a new root over it, children.
pANTLR3_BASE_TREE definition(pANTLR3_BASE_TREE_ADAPTOR a)
{
    auto *root = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    a->addChild(a, root, node(a, VL_EINZELBUCHSTABE, "f"));
    root = static_cast<pANTLR3_BASE_TREE>(a->becomeRoot(a, node(a, VLV_RUMPF_DEFINITION, "VLV_RUMPF_DEFINITION"),
                                                        root));
    pANTLR3_BASE_TREE block = node(a, VLV_BLOCK, "VLV_BLOCK");
    pANTLR3_BASE_TREE assignment = node(a, VL_ZUWEISUNG, "=");
    a->addChild(a, assignment, node(a, VL_EINZELBUCHSTABE, "x"));
    a->addChild(a, assignment, node(a, VL_POS_INT_LITERAL, "1"));
    a->addChild(a, block, assignment);
    a->addChild(a, root, block);
    return static_cast<pANTLR3_BASE_TREE>(a->rulePostProcessing(a, root));
}

// A copy of a tree, then the original changed: the copy keeps its nodes.
pANTLR3_BASE_TREE copied(pANTLR3_BASE_TREE_ADAPTOR a)
{
    pANTLR3_BASE_TREE original = definition(a);
    auto *copy = static_cast<pANTLR3_BASE_TREE>(a->dupTree(a, original));
    original->deleteChild(original, 0);
    pANTLR3_BASE_TREE both = node(a, VLV_BLOCK, "VLV_BLOCK");
    a->addChild(a, both, copy);
    a->addChild(a, both, original);
    return both;
}

// A list of nodes under an empty root that collapses into its only child.
pANTLR3_BASE_TREE collapsed(pANTLR3_BASE_TREE_ADAPTOR a)
{
    auto *root = static_cast<pANTLR3_BASE_TREE>(a->nilNode(a));
    a->addChild(a, root, node(a, VL_EINZELBUCHSTABE, "only"));
    return static_cast<pANTLR3_BASE_TREE>(a->rulePostProcessing(a, root));
}

// Wide: children past a pooled list's own room.
pANTLR3_BASE_TREE wide(pANTLR3_BASE_TREE_ADAPTOR a)
{
    static const char *const names[] = { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l" };
    pANTLR3_BASE_TREE parent = node(a, VLV_STRUKTURLISTE, "VLV_STRUKTURLISTE");
    for (const char *name : names)
        a->addChild(a, parent, node(a, VL_EINZELBUCHSTABE, name));
    return parent;
}

// The tree as text, with each node's type and the text its token gives.
QByteArray describe(pANTLR3_BASE_TREE tree)
{
    QByteArray text(reinterpret_cast<const char *>(tree->toStringTree(tree)->chars));
    std::vector<pANTLR3_BASE_TREE> open { tree };
    while (!open.empty()) {
        pANTLR3_BASE_TREE n = open.back();
        open.pop_back();
        pANTLR3_STRING own = n->getText(n);
        text += ' ' + QByteArray::number(n->getType(n)) + ':'
              + QByteArray(own != nullptr ? reinterpret_cast<const char *>(own->chars) : "-");
        for (ANTLR3_UINT32 i = 0; i < n->getChildCount(n); ++i)
            open.push_back(static_cast<pANTLR3_BASE_TREE>(n->getChild(n, i)));
    }
    return text;
}

QByteArray builtBy(pANTLR3_BASE_TREE_ADAPTOR adaptor, Build build)
{
    if (adaptor == nullptr)
        return QByteArray();
    const QByteArray text = describe(build(adaptor));
    adaptor->free(adaptor);
    return text;
}

} // namespace

void TstVeltParserAdaptor::treesAreTheRuntimesTrees_data()
{
    QTest::addColumn<void *>("build");
    QTest::newRow("definition") << reinterpret_cast<void *>(definition);
    QTest::newRow("copied, then the original changed") << reinterpret_cast<void *>(copied);
    QTest::newRow("empty root collapsed") << reinterpret_cast<void *>(collapsed);
    QTest::newRow("children past a list's room") << reinterpret_cast<void *>(wide);
}

void TstVeltParserAdaptor::treesAreTheRuntimesTrees()
{
    QFETCH(void *, build);
    const auto steps = reinterpret_cast<Build>(build);
    pANTLR3_STRING_FACTORY strings = antlr3StringFactoryNew(ANTLR3_ENC_8BIT);
    const QByteArray runtime = builtBy(ANTLR3_TREE_ADAPTORNew(strings), steps);
    const QByteArray ours = builtBy(veltTreeAdaptorNew(strings), steps);
    strings->close(strings);
    QVERIFY(!runtime.isEmpty());
    QCOMPARE(ours, runtime);
}

// The editor's parse thread and the highlighter's make parsers at the same time; the first
// adaptors of the process are among them.
void TstVeltParserAdaptor::threadsMakeAdaptorsSideBySide()
{
    pANTLR3_STRING_FACTORY strings = antlr3StringFactoryNew(ANTLR3_ENC_8BIT);
    const QByteArray expected = builtBy(ANTLR3_TREE_ADAPTORNew(strings), definition);
    constexpr int Threads = 4;
    std::vector<QByteArray> results(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&results, t] {
            pANTLR3_STRING_FACTORY own = antlr3StringFactoryNew(ANTLR3_ENC_8BIT);
            for (int i = 0; i < 50; ++i) {
                const QByteArray text = builtBy(veltTreeAdaptorNew(own), definition);
                if (i == 0 || text != results[size_t(t)])
                    results[size_t(t)] = i == 0 ? text : QByteArray("differs at ") + QByteArray::number(i);
            }
            own->close(own);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    strings->close(strings);
    for (const QByteArray &result : results)
        QCOMPARE(result, expected);
}

// Where the copy cannot be made (the runtime's adaptor did not look as expected), the runtime
// makes the adaptor with its own pools: trees come out the same, only every parse pays again
// for pools it does not use. The runtime leaves some fields as malloc left them, so the check
// must hold whatever they hold.
void TstVeltParserAdaptor::factoriesArePooledFromTheStart()
{
    pANTLR3_STRING_FACTORY strings = antlr3StringFactoryNew(ANTLR3_ENC_8BIT);
    pANTLR3_BASE_TREE_ADAPTOR replaced = ANTLR3_TREE_ADAPTORNew(strings);
    QVERIFY(veltUsePooledTrees(replaced) == 0 && veltUsePooledTokens(&replaced->tokenFactory) == 0);
    pANTLR3_BASE_TREE_ADAPTOR made = veltTreeAdaptorNew(strings);
    QVERIFY(made != nullptr);
    const auto treesOf = [](pANTLR3_BASE_TREE_ADAPTOR a) {
        return static_cast<pANTLR3_COMMON_TREE_ADAPTOR>(a->super)->arboretum;
    };
    QVERIFY(treesOf(made)->newTree == treesOf(replaced)->newTree);
    QVERIFY(made->tokenFactory->newToken == replaced->tokenFactory->newToken);
    QVERIFY(made->debugger == nullptr);
    made->free(made);
    replaced->free(replaced);
    strings->close(strings);
}

KRS_TEST_CORE_MAIN(TstVeltParserAdaptor)
#include "tst_veltparseradaptor.moc"
