/*
 * Checks how a SourceSymbolTable files methods and declaration keywords by line number. The table
 * tests build one on the stack, feed it through addMethod and addDeclarationKeyword and read its
 * public fields back. Methods go in before keywords, because the first method line decides whether
 * a keyword still counts as global and gets a text. The value -1 is the key of the global pseudo
 * method and means "none" in the line fields.
 */
#include "krstest.h"

#include "service/velteditor/sourcesymboltable.h"

using KeywordCalls = QList<QPair<int, int>>;
using DeclarationTexts = QMap<int, QString>;

class TstSourceSymbolTable : public QObject
{
    Q_OBJECT

private slots:
    void newTableHoldsTheGlobalPseudoMethod();
    void headerAndFirstMethod();
    void includedMethodsDoNotEndTheHeaderSection();
    void methodIndices();
    // Qt Test runs this slot first and then calls declarationKeywords once for each row added
    // here.
    void declarationKeywords_data();
    void declarationKeywords();
    void manyDeclarationsStayLinear();
    void typeSuffix();
};

void TstSourceSymbolTable::newTableHoldsTheGlobalPseudoMethod()
{
    const SourceSymbolTable table("a.vlt", "K", 4);
    QCOMPARE(table.methods.keys(), QList<int>{-1});
    QCOMPARE(table.methods.value(-1).name(), QStringLiteral("global"));
    QCOMPARE(table.firstMethodLine, -1);
    QCOMPARE(table.headerLine, -1);
    QCOMPARE(table.className, QStringLiteral("K"));
    QCOMPARE(table.line, 4);
    QCOMPARE(table.fileName, QStringLiteral("a.vlt"));
}

void TstSourceSymbolTable::headerAndFirstMethod()
{
    SourceSymbolTable table("a.vlt", QString(), -1);
    table.addMethod(VeltMethodProxy(QStringLiteral("header"), 3));
    QCOMPARE(table.headerLine, 3);
    QCOMPARE(table.firstMethodLine, -1);
    // The method named header set headerLine alone, so this one is the first to count for
    // firstMethodLine.
    table.addMethod(VeltMethodProxy(QStringLiteral("spaet"), 10));
    QCOMPARE(table.firstMethodLine, 10);
    // firstMethodLine is the smallest line, not the one added first: 5 comes after 10 and replaces
    // it.
    table.addMethod(VeltMethodProxy(QStringLiteral("frueh"), 5));
    QCOMPARE(table.firstMethodLine, 5);
    QCOMPARE(table.headerLine, 3);
}

void TstSourceSymbolTable::includedMethodsDoNotEndTheHeaderSection()
{
    SourceSymbolTable table("main.vlt", QString(), -1);
    VeltMethodProxy included(QStringLiteral("hilfe"), 3);
    included.setFileName("teil.vli");
    table.addMethod(included);
    QCOMPARE(table.firstMethodLine, -1);
    VeltMethodProxy own(QStringLiteral("lesen"), 8);
    own.setFileName("main.vlt");
    table.addMethod(own);
    QCOMPARE(table.firstMethodLine, 8);
    table.addDeclarationKeyword(4, SourceSymbolTable::VarKeyword);
    QCOMPARE(table.declarationTexts.value(4), QStringLiteral("global_var "));
    // The record area begins with the method's number, right-aligned in six characters. The
    // included method took number 1 although it does not count for firstMethodLine.
    QCOMPARE(table.methods.value(8).recordArea().left(6), QByteArray("     2"));
}

void TstSourceSymbolTable::methodIndices()
{
    SourceSymbolTable table("a.vlt", QString(), -1);
    table.addMethod(VeltMethodProxy(QStringLiteral("f"), 10));
    QCOMPARE(table.firstMethodLine, 10);
    table.addMethod(VeltMethodProxy(QStringLiteral("g"), 20));
    QCOMPARE(table.methods.value(10).recordArea().left(6), QByteArray("     1"));
    QCOMPARE(table.methods.value(20).recordArea().left(6), QByteArray("     2"));
    QCOMPARE(table.methods.value(20).recordArea().size(), VeltMethodProxy::RecordAreaSize);
    // A method under a line already taken replaces it.
    table.addMethod(VeltMethodProxy(QStringLiteral("h"), 20));
    QCOMPARE(table.methods.value(20).name(), QStringLiteral("h"));
    // The keys are -1, 10 and 20.
    QCOMPARE(table.methods.size(), 3);
}

void TstSourceSymbolTable::declarationKeywords_data()
{
    QTest::addColumn<KeywordCalls>("calls");
    QTest::addColumn<DeclarationTexts>("texts");
    QTest::addColumn<QList<int>>("lines");

    using Calls = KeywordCalls;
    using Texts = DeclarationTexts;
    QTest::newRow("var before the first method")
        << Calls{{4, 59}} << Texts{{4, "global_var "}} << QList<int>{4};
    QTest::newRow("const after the first method")
        << Calls{{12, 15}} << Texts{} << QList<int>{12};
    QTest::newRow("a line registers once")
        << Calls{{4, 59}, {4, 15}} << Texts{{4, "global_var "}} << QList<int>{4};
    QTest::newRow("unknown keyword, then var on the same line")
        << Calls{{7, 99}, {7, 59}} << Texts{} << QList<int>{7};
    QTest::newRow("all four keywords")
        << Calls{{1, 15}, {2, 20}, {3, 59}, {4, 60}}
        << Texts{{1, "global_const "}, {2, "global_def "}, {3, "global_var "}, {4, "global_varparam "}}
        << QList<int>{1, 2, 3, 4};
    QTest::newRow("order of the calls is kept")
        << Calls{{9, 59}, {2, 59}} << Texts{{9, "global_var "}, {2, "global_var "}}
        << QList<int>{9, 2};
}

void TstSourceSymbolTable::declarationKeywords()
{
    // The type aliases are needed here: QFETCH is a macro, and the comma inside QPair<int, int> or
    // QMap<int, QString> would split its arguments.
    QFETCH(KeywordCalls, calls);
    QFETCH(DeclarationTexts, texts);
    QFETCH(QList<int>, lines);

    SourceSymbolTable table("a.vlt", QString(), -1);
    table.addMethod(VeltMethodProxy(QStringLiteral("f"), 10));
    for (const auto &call : calls)
        table.addDeclarationKeyword(call.first, call.second);
    QCOMPARE(table.declarationTexts, texts);
    QCOMPARE(table.declarationLines, lines);
}

void TstSourceSymbolTable::manyDeclarationsStayLinear()
{
    // A declaration on each of 200,000 lines, each registered twice: quadratic bookkeeping
    // would take minutes here.
    SourceSymbolTable table("a.vlt", QString(), -1);
    // The second round meets only lines that are already registered, so the check for duplicates
    // runs against the full table.
    for (int round = 0; round < 2; ++round) {
        for (int line = 1; line <= 200000; ++line)
            table.addDeclarationKeyword(line, SourceSymbolTable::VarKeyword);
    }
    QCOMPARE(table.declarationLines.size(), 200000);
    QCOMPARE(table.declarationTexts.size(), 200000);
}

void TstSourceSymbolTable::typeSuffix()
{
    DeclarationEntry entry("x", "doc", "a.vlt");
    QCOMPARE(entry.typeSuffix(), QString());
    entry.typeName = "ab12";
    QCOMPARE(entry.typeSuffix(), QStringLiteral("(ab12)"));
}

// Q_OBJECT stands in a .cpp file, so the generated moc code has to be included at its end.
KRS_TEST_CORE_MAIN(TstSourceSymbolTable)
#include "tst_sourcesymboltable.moc"
