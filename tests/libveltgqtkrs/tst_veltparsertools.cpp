/*
 * Checks how field references and lists held as syntax trees become text in a caller's buffer of
 * limited size. The trees are put together by hand, without a lexer or parser. Before each test
 * init() makes a new tree builder, a message context and a constant table holding K = 2, and the
 * tests hand that table's value access to the conversion or leave it out.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "velttreebuilder.h"

#include <cstring>

// Gives each text slot a valid empty string, so no pointer stays unset for the message context,
// and answers 0.
static int noTexts(void *, const char **texts, unsigned, char *)
{
    for (int i = 0; i < VELT_TEXT_COUNT; ++i)
        texts[i] = "";
    return 0;
}

class TstVeltParserTools : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fieldReferences_data();
    void fieldReferences();
    void referenceIsCutAtTheBufferSize();
    void lists();

private:
    pANTLR3_BASE_TREE part(const char *name, std::initializer_list<pANTLR3_BASE_TREE> indices = {})
    {
        // The name is the first child and the indices follow in order: part("c", { 2 }) stands for
        // c[2], part("a") for a without brackets.
        pANTLR3_BASE_TREE node = m_trees->node(137, "VLV_FELDTEIL", { m_trees->node(VL_EINZELBUCHSTABE, name) });
        for (pANTLR3_BASE_TREE index : indices)
            node->addChild(node, index);
        return node;
    }
    pANTLR3_BASE_TREE reference()
    {
        // a.b[1,K,c[2]] with the constant K = 2
        pANTLR3_BASE_TREE inner = m_trees->node(VELT_NODE_FELD, "VLV_FELD",
                                                { part("c", { m_trees->node(VL_POS_INT_LITERAL, "2") }) });
        // The third index of b is itself a whole reference, so converting it covers nesting.
        return m_trees->node(VELT_NODE_FELD, "VLV_FELD",
                             { part("a"), part("b", { m_trees->node(VL_POS_INT_LITERAL, "1"),
                                                      m_trees->node(VL_EINZELBUCHSTABE, "K"), inner }) });
    }

    std::unique_ptr<VeltTreeBuilder> m_trees;
    MessageContext m_messages {};
    char m_out[VELT_OUT_SIZE] = "";
    ConstantTable m_constants {};
};

void TstVeltParserTools::init()
{
    m_trees = std::make_unique<VeltTreeBuilder>();
    QCOMPARE(initMessages(&m_messages, 1, m_out, nullptr, noTexts), 0);
    QCOMPARE(initConstantTable(&m_constants, nullptr, nullptr, &m_messages), 0);
    m_constants.add(&m_constants, m_trees->node(VLS_CONST, "const", { m_trees->node(VL_EINZELBUCHSTABE, "K"),
                                                                     m_trees->node(VL_POS_INT_LITERAL, "2") }),
                    nullptr);
}

void TstVeltParserTools::cleanup()
{
    // The table goes first, while the builder that made its K nodes still exists.
    m_constants.release(&m_constants);
    m_trees.reset();
}

void TstVeltParserTools::fieldReferences_data()
{
    QTest::addColumn<bool>("withConstants");
    QTest::addColumn<QString>("text");

    QTest::newRow("constant indices as values") << true << "a.b[1,2,c[2]]";
    QTest::newRow("without constants by name") << false << "a.b[1,K,c[2]]";
}

void TstVeltParserTools::fieldReferences()
{
    QFETCH(bool, withConstants);
    QFETCH(QString, text);
    char output[100] = "old";
    // With value access K is written as 2; with null the name K stays.
    fieldReferenceToText(output, sizeof output, reference(), withConstants ? &m_constants.valueAccess : nullptr);
    QCOMPARE(QString::fromLatin1(output), text);
    // A node that is no field reference is written as its own text, replacing what the buffer
    // held.
    fieldReferenceToText(output, sizeof output, m_trees->node(VL_BUCHSTABEN_ZAHLEN_FOLGE, "plain"), nullptr);
    QCOMPARE(QByteArray(output), QByteArray("plain"));
}

void TstVeltParserTools::referenceIsCutAtTheBufferSize()
{
    char output[8];
    std::memset(output, 'z', sizeof output);
    // Size 6 leaves room for the five characters of "a.b[1" and the terminator, in bytes 0 to 5.
    // Byte 6 must keep its 'z', which shows that nothing is written past the given size.
    fieldReferenceToText(output, 6, reference(), nullptr);
    QCOMPARE(QByteArray(output), QByteArray("a.b[1"));
    QCOMPARE(output[6], 'z');
}

void TstVeltParserTools::lists()
{
    auto description = [this](ANTLR3_UINT32 kind) {
        return m_trees->node(VELT_NODE_FELDBES, "VLV_FELDBES",
                             { m_trees->node(kind, "list", { m_trees->node(VL_EINZELBUCHSTABE, "a"),
                                                             m_trees->node(VL_EINZELBUCHSTABE, "b"),
                                                             m_trees->node(VL_EINZELBUCHSTABE, "c") }) });
    };
    char output[16] = "old";
    listToText(output, sizeof output, description(VELT_NODE_FELDZWCC_FIX));
    QCOMPARE(QByteArray(output), QByteArray("a,b,c"));
    // "a,b" and its terminator fill the 4 bytes, so ",c" is dropped.
    listToText(output, 4, description(VELT_NODE_FELDZWCC_ALLOC));
    QCOMPARE(QByteArray(output), QByteArray("a,b"));
    qstrcpy(output, "old");
    // A child of another kind than the two list kinds above leaves the buffer untouched, hence the
    // fresh "old" before the call.
    listToText(output, sizeof output, description(VELT_NODE_TYPDEKL));
    QCOMPARE(QByteArray(output), QByteArray("old"));
    listToText(output, sizeof output, m_trees->node(VL_STRING_LITERAL, "'text'"));
    QCOMPARE(QByteArray(output), QByteArray("'text'"));
}

KRS_TEST_CORE_MAIN(TstVeltParserTools)
#include "tst_veltparsertools.moc"
