/*
 * Drives a ConstantTable through its function-pointer interface and compares return codes, stored
 * values and error texts. The fixture first sets up a message context with a small text table,
 * then a constant table that reports through it, and fills that with five definitions built as
 * syntax tree nodes. One data-driven test sends names and literals through the three typed
 * getters. Two others cover repeated or valueless definitions and a callback that supplies values
 * for names the table lacks.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "velttreebuilder.h"

#include <array>

// Texts the constant table uses, German.
static int lookupTexts(void *, const char **texts, unsigned, char *)
{
    // Fills every slot first, so an index without a text below still yields an empty string
    // instead of an uninitialised pointer.
    for (int i = 0; i < VELT_TEXT_COUNT; ++i)
        texts[i] = "";
    // The indexes double as the outcomes expected in queries_data(): a getter that reports text
    // 116 also returns 116.
    texts[116] = "Die Zahl ist zu groß, max=";
    texts[129] = "Die Konstante ist keine positive ganze Zahl";
    texts[130] = "Die Konstante ist zu groß, max=";
    texts[131] = "Die Zahl ist zu klein, min=";
    texts[133] = "Unbekannte Konstante:";
    return 0;
}

class TstVeltConstantTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void queries_data();
    void queries();
    void addCountsEntriesAndKeepsTheFirstDefinition();
    void fallbackAnswersUnknownNames();

private:
    // Builds a definition node with exactly two children, the name and then its value. A
    // definition without a value has to be built by hand.
    pANTLR3_BASE_TREE define(const char *name, pANTLR3_BASE_TREE value)
    {
        return m_trees->node(VLS_CONST, "const", { m_trees->node(VL_BUCHSTABEN_ZAHLEN_FOLGE, name), value });
    }

    std::unique_ptr<VeltTreeBuilder> m_trees;
    MessageContext m_messages {};
    char m_out[VELT_OUT_SIZE] = "";
    ConstantTable m_table {};
};

void TstVeltConstantTable::init()
{
    // Qt Test runs init() and cleanup() around every data row, so each row starts with the same
    // five entries. The messages must be ready before the table that receives their address.
    m_trees = std::make_unique<VeltTreeBuilder>();
    QCOMPARE(initMessages(&m_messages, 1, m_out, nullptr, lookupTexts), 0);
    QCOMPARE(initConstantTable(&m_table, nullptr, nullptr, &m_messages), 0);
    m_table.add(&m_table, define("K", m_trees->node(VL_POS_INT_LITERAL, "5")), nullptr);
    m_table.add(&m_table, define("BIG", m_trees->node(VL_POS_INT_LITERAL, "200")), nullptr);
    m_table.add(&m_table, define("S", m_trees->node(VL_STRING_LITERAL, "'x'")), nullptr);
    m_table.add(&m_table, define("D", m_trees->node(VL_POS_DEC_LITERAL, "1.5")), nullptr);
    // Too large for 64 bits; the matching row expects it clamped to 18446744073709551615.
    m_table.add(&m_table, define("HUGE", m_trees->node(VL_POS_INT_LITERAL, "99999999999999999999999")), nullptr);
}

void TstVeltConstantTable::cleanup()
{
    // The table is released while the trees that its definitions came from still exist.
    m_table.release(&m_table);
    m_trees.reset();
}

void TstVeltConstantTable::queries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qlonglong>("result");
    QTest::addColumn<QString>("errorText");

    const int literal = VL_POS_INT_LITERAL;
    const int name = VL_BUCHSTABEN_ZAHLEN_FOLGE;
    QTest::newRow("K through int32") << "int32" << name << QByteArray("K") << 0 << 5LL << "";
    QTest::newRow("K through uint32") << "uint32" << name << QByteArray("K") << 0 << 5LL << "";
    QTest::newRow("K through small") << "small" << name << QByteArray("K") << 0 << 5LL << "";
    // Small values end at 127 although the slot is a uint8_t, so 200 is refused. A refused
    // constant is reported as name=value, a refused literal as a comparison with the limit.
    QTest::newRow("200 through small") << "small" << name << QByteArray("BIG") << 130 << 1LL
                                       << "Die Konstante ist zu groß, max=127, BIG=200";
    QTest::newRow("a string constant") << "uint32" << name << QByteArray("S") << 129 << 1LL
                                       << "Die Konstante ist keine positive ganze Zahl: S";
    QTest::newRow("a decimal constant") << "int32" << name << QByteArray("D") << 129 << 1LL
                                        << "Die Konstante ist keine positive ganze Zahl: D";
    QTest::newRow("a saturated constant") << "uint32" << name << QByteArray("HUGE") << 130 << 1LL
                                          << "Die Konstante ist zu groß, max=4294967295, HUGE=18446744073709551615";
    // One above the int32 maximum of 2147483647; the next row shows the same text passing as
    // uint32.
    QTest::newRow("2147483648 through int32") << "int32" << literal << QByteArray("2147483648") << 116 << 1LL
                                              << "Die Zahl ist zu groß, max=2147483647 < 2147483648";
    QTest::newRow("2147483648 through uint32") << "uint32" << literal << QByteArray("2147483648") << 0
                                               << 2147483648LL << "";
    QTest::newRow("128 through small") << "small" << literal << QByteArray("128") << 116 << 1LL
                                       << "Die Zahl ist zu groß, max=127 < 128";
    // The node type says positive literal, yet the minus sign in the text still counts and gives
    // the min=0 error.
    QTest::newRow("a negative literal")
        << "uint32" << literal << QByteArray("-3") << 131 << 1LL << "Die Zahl ist zu klein, min=0 > -3";
    QTest::newRow("an unknown name") << "int32" << name << QByteArray("X") << 133 << 1LL << "Unbekannte Konstante: X";
    QTest::newRow("names are case-sensitive") << "int32" << name << QByteArray("k") << 133 << 1LL
                                              << "Unbekannte Konstante: k";
}

void TstVeltConstantTable::queries()
{
    QFETCH(QString, query);
    QFETCH(int, type);
    QFETCH(QByteArray, text);
    QFETCH(int, outcome);
    QFETCH(qlonglong, result);
    QFETCH(QString, errorText);
    pANTLR3_BASE_TREE node = m_trees->node(static_cast<ANTLR3_UINT32>(type), text.constData());
    char error[VELT_OUT_SIZE] = "";
    ConstantValueAccess *access = &m_table.valueAccess;
    // Wide enough for all three slot types, so 2147483648 from the uint32 getter compares
    // unchanged.
    qlonglong value = -1;
    if (query == QLatin1String("int32")) {
        // Failing rows expect 1 in the slot. Starting from another value proves that the getter
        // wrote it.
        int32_t slot = -1;
        QCOMPARE(access->getInt32(access, &slot, node, error), outcome);
        value = slot;
    } else if (query == QLatin1String("uint32")) {
        uint32_t slot = 0;
        QCOMPARE(access->getUInt32(access, &slot, node, error), outcome);
        value = slot;
    } else {
        uint8_t slot = 0;
        QCOMPARE(access->getSmall(access, &slot, node, error), outcome);
        value = slot;
    }
    QCOMPARE(value, result);
    QCOMPARE(QString::fromUtf8(error), errorText);
}

void TstVeltConstantTable::addCountsEntriesAndKeepsTheFirstDefinition()
{
    // The repeated K still raises the count from 5 to 6, but the lookup below must return 5, not
    // 9.
    QCOMPARE(m_table.add(&m_table, define("K", m_trees->node(VL_POS_INT_LITERAL, "9")), nullptr), 6);
    QCOMPARE(m_table.add(&m_table, m_trees->node(VLS_CONST, "const", { m_trees->node(VL_EINZELBUCHSTABE, "E") }),
                         nullptr),
             7);
    char error[VELT_OUT_SIZE] = "";
    int32_t value = 0;
    QCOMPARE(m_table.valueAccess.getInt32(&m_table.valueAccess, &value,
                                          m_trees->node(VL_BUCHSTABEN_ZAHLEN_FOLGE, "K"), error),
             0);
    QCOMPARE(value, 5);
    uint64_t found = 0;
    // Starts at neither 0 nor 1, so the check below shows that the lookup set it even though it
    // returned 129.
    int wasFound = -1;
    // A definition without a value is known but no positive integer.
    QCOMPARE(lookupConstant(&m_table.valueAccess, &found, &wasFound, m_trees->node(VL_EINZELBUCHSTABE, "E"), error), 129);
    QCOMPARE(wasFound, 1);
}

// Never reset, so the expected count of 1 holds only while a single test uses the fallback.
static int s_fallbackCalls = 0;

// Answers any name with the number userData points to; returning 0 with found set to 1 reports
// success.
static int fallback(void *userData, uint64_t *result, int *found, pANTLR3_BASE_TREE, char *)
{
    ++s_fallbackCalls;
    *result = *static_cast<uint64_t *>(userData);
    *found = 1;
    return 0;
}

void TstVeltConstantTable::fallbackAnswersUnknownNames()
{
    uint64_t answer = 42;
    // A separate, empty table, because the fixture's table was initialised without a fallback. It
    // shares the fixture's messages.
    ConstantTable table {};
    QCOMPARE(initConstantTable(&table, &answer, fallback, &m_messages), 0);
    char error[VELT_OUT_SIZE] = "";
    uint8_t value = 0;
    // Q is not defined, so the value comes from the callback; 42 lies within the small limit of
    // 127.
    QCOMPARE(table.valueAccess.getSmall(&table.valueAccess, &value, m_trees->node(VL_EINZELBUCHSTABE, "Q"), error), 0);
    QCOMPARE(value, uint8_t(42));
    QCOMPARE(s_fallbackCalls, 1);
    table.release(&table);
}

KRS_TEST_CORE_MAIN(TstVeltConstantTable)
#include "tst_veltconstanttable.moc"
