/*
 * Checks the look-ups, folding and include walks of a SyntaxBaum, which holds the symbol tables
 * and block lists of one source file. sampleTables and sampleResult build by hand what a parse of
 * one small source would deliver; editorTree loads both into a tree, while includeTree returns an
 * empty one. Tables go in first, then insertGlobalEntries, then takeParseResult. The expected
 * lines, columns and list indices come from that sample, so a change to it reaches nearly all
 * tests. The last test runs the same calls from two threads at once.
 */
#include "krstest.h"

#include "service/velteditor/classref.h"
#include "service/velteditor/definitiontarget.h"
#include "service/velteditor/proposallist.h"
#include "service/velteditor/sourcesymboltable.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/variabletarget.h"
#include "service/velteditor/veltstrukturproxy.h"
#include "service/velteditor/where.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <memory>

class TstSyntaxBaum : public QObject
{
    Q_OBJECT

private slots:
    void methodListOfClassesAndGlobals();
    void includeTreeHasNoMethodList();
    void methodAtLine();
    void functionAtLine();
    void folding();
    void foldsSurviveANewParse();
    void linesShiftedMoveBlocksFoldsAndPositions_data();
    void linesShiftedMoveBlocksFoldsAndPositions();
    void enclosingBlock_data();
    void enclosingBlock();
    void blocksStartingOnOneLine();
    void docCommentBlock_data();
    void docCommentBlock();
    void includesAndSourceText();
    void definitions();
    void variables();
    void includeWalk();
    void methodSignaturesAcrossIncludes();
    void scopeProposals();
    void locksUnderAWriterAndAReader();
};

namespace {

using Block = QSharedPointer<AbfragenBlock>;

Block block(int startLine, int startColumn, int endLine, int endColumn)
{
    return Block::create(startLine, startColumn, endLine, endColumn);
}

// Parameters get a name but no type, which is why the method list shows plain f(a) and run(a).
VeltMethodProxy method(const QString &name, int line, const QStringList &parameters = {},
                       const QString &description = {})
{
    VeltMethodProxy proxy(name, line);
    proxy.setDescription(description);
    for (const QString &parameter : parameters)
        proxy.addParameter(DeclarationEntry(parameter, {}, {}));
    return proxy;
}

// A source of a global scope with a constant, a global variable and a function f(a) on
// lines 3..6, and a class FE[1]('x') on line 8 with run(a) on lines 9..11:
//  1 const K = 1;        7
//  2 var g(X,1);         8 class FE [1] ('x')
//  3 f(a)                9 {  (class body 9..14)
//  4 {                  10   run(a)
//  5   var v(X,1);      11   {
//  6 }                  12     var w(X,1);
//                       13   }
//                       14 }
SyntaxBaum::TableMap sampleTables(const QString &file)
{
    // The global table has the key -1; a class table is keyed by the line of its class, here 8.
    auto global = QSharedPointer<SourceSymbolTable>::create(file, QString(), -1);
    VeltMethodProxy f = method("f", 3, {"a"}, "tut f");
    f.addVariable(5, DeclarationEntry("v", "lokal", {}));
    global->addMethod(f);
    // value() returns a copy, so the pseudo method has to be put back under -1 or the variable g
    // would be lost.
    VeltMethodProxy top = global->methods.value(-1);
    top.addVariable(2, DeclarationEntry("g", "global", {}));
    global->methods.insert(-1, top);
    global->addConstant(1, DeclarationEntry("K", "konstant", file));
    global->addStructure(7, QSharedPointer<VeltStrukturProxy>::create("S", 7));
    global->addDeclarationKeyword(1, SourceSymbolTable::ConstKeyword);
    global->addDeclarationKeyword(2, SourceSymbolTable::VarKeyword);

    auto fe = QSharedPointer<SourceSymbolTable>::create(file, "FE", 8);
    fe->indexText = "[1]";
    fe->argumentText = "('x')";
    fe->documentation = "die Klasse";
    VeltMethodProxy run = method("run", 10, {"a"});
    run.addVariable(12, DeclarationEntry("w", {}, {}));
    fe->addMethod(run);
    return {{-1, global}, {8, fe}};
}

ParseResult sampleResult()
{
    ParseResult result;
    // After removeFirst the list holds 4..6, 11..13 and 9..14: the body of run comes before the
    // class body around it. The search for a containing block depends on this order, and
    // foldsSurviveANewParse depends on 4..6 being first.
    result.braceBlocks = {block(6, 1, 6, 1), block(4, 1, 6, 1), block(11, 3, 13, 3),
                          block(9, 1, 14, 1)};
    result.braceBlocks.removeFirst();
    result.commentBlocks = {block(15, 1, 17, 3)};
    // Columns count from 1: in "f(a)" the parentheses stand at 2 and 4, and in "run(a)", indented
    // by two, at 6 and 8.
    result.parenthesisBlocks = {block(3, 2, 3, 4), block(10, 6, 10, 8)};
    result.methodSignatures = {{"f", "f(a)"}};
    result.variableTypes = {{"kunde", "KUNDENSATZ"}};
    // The local s and the global S differ in case alone, so a look-up that ignored case or mixed
    // up the two maps would show.
    result.localStructures = {{"s", QSharedPointer<VeltStrukturProxy>::create("s", 5)}};
    result.globalStructures = {{"S", QSharedPointer<VeltStrukturProxy>::create("S", 7)}};
    result.todoPositions = {SharedAbfragenPosition::create(5, 9, 0)};
    return result;
}

std::unique_ptr<SyntaxBaum> editorTree(const QString &file = "main.vlt")
{
    auto tree = std::make_unique<SyntaxBaum>(7, 1, 42, file, QSharedPointer<StructureStore>::create(),
                                             nullptr, false);
    tree->setSymbolTables(sampleTables(file));
    // insertGlobalEntries takes no argument and works on the tables set just before it, so the two
    // calls cannot change places.
    tree->insertGlobalEntries();
    // No lock is handed over, because no second thread produces results here.
    tree->takeParseResult(sampleResult(), nullptr);
    return tree;
}

// Starts without tables, blocks or includes; a test adds what it needs. The first constructor
// argument is -1 here and 7 for an editor's tree.
std::unique_ptr<SyntaxBaum> includeTree(const QString &name)
{
    return std::make_unique<SyntaxBaum>(-1, 50, 50, name, QSharedPointer<StructureStore>::create(),
                                        nullptr, false);
}

QStringList entryNames(const QList<MethodListEntry> &entries)
{
    QStringList names;
    for (const MethodListEntry &entry : entries)
        names << QStringLiteral("%1@%2").arg(entry.name).arg(entry.line);
    return names;
}

} // namespace

void TstSyntaxBaum::methodListOfClassesAndGlobals()
{
    const auto tree = editorTree();
    // A class entry joins name, indexText and argumentText to "FE[1]('x')" and stands in front of
    // its methods as their prefix. The global texts keep their trailing blank, hence the gap
    // before the @.
    QCOMPARE(entryNames(tree->getMethodEntries()),
             (QStringList{"global_const @1", "global_var @2", "f(a)@3", "FE[1]('x')@8",
                          "FE[1]('x') run(a)@10"}));
    // The two declarations take indices 0 and 1, which puts f at 2 and the class at 3.
    QCOMPARE(tree->globalEntryCount(), 2);
    QCOMPARE(tree->getMethodEntries().at(2).description, QStringLiteral("tut f"));
    QCOMPARE(tree->getMethodEntries().at(3).description, QStringLiteral("die Klasse"));
    QVERIFY(tree->methodListChanged());
    QVERIFY(tree->parsed());
    QCOMPARE(tree->getTodos().size(), 1);
}

void TstSyntaxBaum::includeTreeHasNoMethodList()
{
    const auto tree = includeTree("teil.vli");
    QVERIFY(!tree->parsed());
    // The second pass shows that a repeated parse does not start a method list either.
    for (int parse = 0; parse < 2; ++parse) {
        tree->setSymbolTables(sampleTables("teil.vli"));
        tree->insertGlobalEntries();
        tree->takeParseResult(sampleResult(), nullptr);
    }
    QVERIFY(tree->getMethodEntries().isEmpty());
    QCOMPARE(tree->globalEntryCount(), 0);
    QCOMPARE(tree->getSymbolTables().size(), 2);
    QVERIFY(tree->getSymbolTable(-1));
    // Tables are looked up by their own key: 3 is the line of the method f, not of a table.
    QVERIFY(!tree->getSymbolTable(3));
}

void TstSyntaxBaum::methodAtLine()
{
    const auto tree = editorTree();
    int methodLine = 0;
    int bodyEnd = 0;
    // -2 is no valid result, since -1 already means "no entry", so a value that was not written
    // would be noticed.
    int index = -2;
    QVERIFY(tree->findMethodAtLine(12, &methodLine, &bodyEnd, &index));
    QCOMPARE(methodLine, 10);
    QCOMPARE(bodyEnd, 13);
    QCOMPARE(index, 4); // the entry "FE[1]('x') run(a)"
    QVERIFY(tree->findMethodAtLine(5, &methodLine, &bodyEnd, &index));
    QCOMPARE(methodLine, 3);
    QCOMPARE(bodyEnd, 6);
    QCOMPARE(index, 2);
    // Behind the body of f, outside the class: the global scope.
    QVERIFY(tree->findMethodAtLine(7, &methodLine, &bodyEnd, &index));
    QCOMPARE(methodLine, -1);
    QCOMPARE(index, -1);
}

void TstSyntaxBaum::functionAtLine()
{
    const auto tree = editorTree();
    Where where;
    QVERIFY(tree->findFunctionAtLine(12, where));
    QCOMPARE(where.className, QStringLiteral("FE"));
    QCOMPARE(where.functionName, QStringLiteral("run"));
    QCOMPARE(where.functionLine, 10);

    where = Where();
    QVERIFY(tree->findFunctionAtLine(7, where));
    QCOMPARE(where.className, QString());
    QCOMPARE(where.functionName, QStringLiteral("global"));
    QCOMPARE(where.functionLine, -1);

    where = Where();
    // With the last argument true the line has to be the method's own: 11 is already the opening
    // brace of run, 10 is its head.
    QVERIFY(!tree->findFunctionAtLine(11, where, true));
    QVERIFY(tree->findFunctionAtLine(10, where, true));
    QCOMPARE(where.functionName, QStringLiteral("run"));

    // Another file's methods do not count.
    where = Where();
    where.file = "anders.vlt";
    QVERIFY(!tree->findFunctionAtLine(5, where));

    // No method at or after line 5 in the global table: nothing near it.
    bool inside = false;
    where = Where();
    QVERIFY(!tree->findFunctionNearLine(5, where, &inside));
    QVERIFY(!inside);
    QVERIFY(tree->findFunctionNearLine(2, where, &inside));
    QVERIFY(!inside);
    QCOMPARE(where.functionName, QStringLiteral("f"));
}

void TstSyntaxBaum::folding()
{
    const auto tree = editorTree();
    QVERIFY(!tree->foldBlock(2));
    QVERIFY(tree->getFoldLines(-1).isEmpty());
    // Starts out true so that the check below proves the value was written.
    bool folded = true;
    QVERIFY(tree->isBlockStart(4, &folded));
    QVERIFY(!folded);
    QVERIFY(tree->foldBlock(4));
    // Folding a folded block again succeeds without adding a second entry, as the list below
    // shows.
    QVERIFY(tree->foldBlock(4));
    QCOMPARE(tree->getFoldLines(-1), QList<int>{4});
    QVERIFY(tree->isBlockStart(4, &folded));
    QVERIFY(folded);
    tree->foldBlock(9);
    tree->foldBlock(11);
    QCOMPARE(tree->getFoldLines(12), (QList<int>{9, 11}));
    QCOMPARE(tree->getFoldLines(5), QList<int>{4});
    // Unfolding hands back the block, already marked as expanded. A second call finds no fold on
    // that line and returns null.
    const auto unfolded = tree->unfoldBlock(4);
    QVERIFY(unfolded);
    QCOMPARE(unfolded->expanded(), 1);
    QVERIFY(!tree->unfoldBlock(4));
    // Comment blocks count as well as braces: 15 starts the comment 15..17, while 16 is only
    // inside it.
    QVERIFY(tree->hasBlockStart(15));
    QVERIFY(!tree->hasBlockStart(16));
}

void TstSyntaxBaum::foldsSurviveANewParse()
{
    SyntaxBaum tree(7, 1, 42, "main.vlt", {}, nullptr, false);
    // Asked for before the first result arrives.
    tree.addPendingFoldLine(9);
    tree.takeParseResult(sampleResult(), nullptr);
    QCOMPARE(tree.getFoldLines(-1), QList<int>{9});
    tree.foldBlock(4);
    // The next parse brings new block objects; the start lines stay folded, and a line
    // whose block is gone is forgotten.
    ParseResult next = sampleResult();
    next.braceBlocks.removeFirst(); // the block on line 4 is gone
    tree.takeParseResult(next, nullptr);
    bool folded = false;
    QVERIFY(!tree.isBlockStart(4, &folded));
    QVERIFY(tree.isBlockStart(11, &folded));
    QVERIFY(!folded);
    tree.foldBlock(11);
    tree.takeParseResult(sampleResult(), nullptr);
    QCOMPARE(tree.getFoldLines(-1), (QList<int>{9, 11}));
    QVERIFY(tree.isBlockStart(11, &folded));
    QVERIFY(folded);
}

// Lines typed or taken out move what lies from the first changed line on, until the next parse:
// the sample's braces 4..6, 9..14 and 11..13, the comment 15..17, the to-do on line 5 and the
// folds on lines 4 and 11.
void TstSyntaxBaum::linesShiftedMoveBlocksFoldsAndPositions_data()
{
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QList<int>>("braces"); // start and end of each brace block
    QTest::addColumn<QList<int>>("folds");
    QTest::addColumn<int>("todoLine");
    QTest::addColumn<int>("commentStart");

    QTest::newRow("nothing moved") << 8 << 0 << QList<int>{4, 6, 9, 14, 11, 13} << QList<int>{4, 11} << 5 << 15;
    QTest::newRow("lines added between the blocks")
        << 8 << 2 << QList<int>{4, 6, 11, 16, 13, 15} << QList<int>{4, 13} << 5 << 17;
    QTest::newRow("a line added inside a block")
        << 5 << 1 << QList<int>{4, 7, 10, 15, 12, 14} << QList<int>{4, 12} << 6 << 16;
    QTest::newRow("a line taken out above a block")
        << 8 << -1 << QList<int>{4, 6, 8, 13, 10, 12} << QList<int>{4, 10} << 5 << 14;
    // Lines 7 to 9 are joined onto line 6: what stood on them falls onto it.
    QTest::newRow("lines taken out under a block's start")
        << 7 << -3 << QList<int>{4, 6, 6, 11, 8, 10} << QList<int>{4, 8} << 5 << 12;
}

void TstSyntaxBaum::linesShiftedMoveBlocksFoldsAndPositions()
{
    QFETCH(int, firstLine);
    QFETCH(int, delta);
    QFETCH(QList<int>, braces);
    QFETCH(QList<int>, folds);
    QFETCH(int, todoLine);
    QFETCH(int, commentStart);
    const auto tree = editorTree();
    QVERIFY(tree->foldBlock(4));
    QVERIFY(tree->foldBlock(11));
    tree->shiftLines(firstLine, delta);
    for (int i = 0; i < braces.size(); i += 2) {
        // Mode 0 looks for a block starting on the line, kind 1 takes the brace blocks, and with
        // matchColumn false the column 0 is ignored.
        const auto found = tree->findEnclosingBlock(braces.at(i), 0, 0, 1, false);
        QVERIFY2(found, qPrintable(QString::number(braces.at(i))));
        QCOMPARE(found->endLine(), braces.at(i + 1));
    }
    QCOMPARE(tree->getFoldLines(-1), folds);
    for (const int line : qAsConst(folds)) {
        // Declared inside the loop, so that a true from the line before cannot carry over.
        bool folded = false;
        QVERIFY(tree->isBlockStart(line, &folded));
        QVERIFY(folded);
    }
    QCOMPARE(tree->getTodos().size(), 1);
    QCOMPARE(tree->getTodos().first()->line(), todoLine);
    QVERIFY(tree->hasBlockStart(commentStart));
    // Kind 4 takes the comment blocks. The look-up has to find the comment at its new start, just
    // as hasBlockStart does.
    QVERIFY(tree->findEnclosingBlock(commentStart, 0, 0, 4, false));
}

void TstSyntaxBaum::enclosingBlock_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // Mode 0 compares the start of a block, 1 its end, and 2 asks whether the block contains the
    // position.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("matchColumn");
    QTest::addColumn<int>("startLine"); // 0: none

    QTest::newRow("by start") << 11 << 0 << 0 << 1 << false << 11;
    QTest::newRow("by start, column must match") << 11 << 2 << 0 << 1 << true << 0;
    QTest::newRow("by end") << 13 << 3 << 1 << 1 << true << 11;
    QTest::newRow("containing: the first in list order") << 12 << 5 << 2 << 1 << false << 11;
    QTest::newRow("containing: a later start ends the search") << 2 << 1 << 2 << 1 << false << 0;
    QTest::newRow("parenthesis on its own line") << 3 << 3 << 2 << 0 << false << 3;
    // The parenthesis opens in column 2. A position on the opener is not inside the block, while
    // column 3 in the row above is.
    QTest::newRow("at the opener itself") << 3 << 2 << 2 << 0 << false << 0;
    QTest::newRow("unknown kind") << 12 << 5 << 2 << 7 << false << 0;
}

void TstSyntaxBaum::enclosingBlock()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(bool, matchColumn);
    QFETCH(int, startLine);
    const auto tree = editorTree();
    const auto found = tree->findEnclosingBlock(line, column, mode, kind, matchColumn);
    // A null result becomes 0, which cannot be mistaken for a block because lines count from 1.
    QCOMPARE(found ? found->startLine() : 0, startLine);
}

// Blocks are listed as they close: of two starting on one line the inner one comes first, and a
// look-up by start finds the first in the list whose column fits.
void TstSyntaxBaum::blocksStartingOnOneLine()
{
    auto tree = editorTree();
    ParseResult result = sampleResult();
    // The new result replaces the sample's braces. The inner block 5..5 starts in column 9, the
    // outer 5..8 in column 1.
    result.braceBlocks = {block(5, 9, 5, 10), block(5, 1, 8, 1), block(20, 1, 21, 1)};
    tree->takeParseResult(result, nullptr);
    const auto first = tree->findEnclosingBlock(5, 0, 0, 1, false);
    QVERIFY(first);
    QCOMPARE(first->endLine(), 5);
    // Matching on column 1 passes over the inner block, although it is listed first, and reaches
    // the outer one.
    const auto outer = tree->findEnclosingBlock(5, 1, 0, 1, true);
    QVERIFY(outer);
    QCOMPARE(outer->endLine(), 8);
    QVERIFY(!tree->findEnclosingBlock(5, 4, 0, 1, true));
    QVERIFY(!tree->findEnclosingBlock(6, 0, 0, 1, false));
    QCOMPARE(tree->findEnclosingBlock(20, 0, 0, 1, false)->endLine(), 21);
}

void TstSyntaxBaum::docCommentBlock_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("accepted");

    // Only an opener with nothing behind it on its line makes a doc comment.
    QTest::newRow("ends the line") << "/**" << true;
    QTest::newRow("word behind it") << "/** brief" << false;
    QTest::newRow("slash and three asterisks") << "/***" << false;
    QTest::newRow("plain block comment") << "/*" << false;
}

void TstSyntaxBaum::docCommentBlock()
{
    QFETCH(QString, opener);
    QFETCH(bool, accepted);
    auto document = QSharedPointer<QTextDocument>::create(
        QStringLiteral("a;\n  %1\n   text\n  */\nf() {\n}").arg(opener));
    SyntaxBaum tree(7, 1, 42, "main.vlt", {}, nullptr, false);
    tree.setDocument(document);
    ParseResult result;
    result.commentBlocks = {block(2, 3, 4, 3)};
    tree.takeParseResult(result, nullptr);
    const auto found = tree.findDocCommentBlock(1, 3);
    QCOMPARE(bool(found), accepted);
}

void TstSyntaxBaum::includesAndSourceText()
{
    QTemporaryDir folder;
    // The tree is named "a/b", but its file on disk is "a~b": the slash in the name is replaced
    // when the file is looked up in the folder.
    QFile file(folder.filePath("a~b"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("include \"abc/lib1\";\n\nx;\n");
    file.close();
    const auto tree = includeTree("a/b");
    QCOMPARE(tree->sourceText(folder.path()), QByteArray("include \"abc/lib1\";\n\nx;\n"));
    // Read once: later parses reuse the lines.
    QVERIFY(QFile::remove(file.fileName()));
    QCOMPARE(tree->sourceText(folder.path()), QByteArray("include \"abc/lib1\";\n\nx;\n"));
    // Setting a document, even a null one, drops the lines read before. The file is gone by now,
    // so the text comes back empty.
    tree->setDocument({});
    QCOMPARE(tree->sourceText(folder.path()), QByteArray());

    tree->setIncludes({{1, "abc/lib1"}});
    QString word = "lib";
    // A part of the name is enough: "lib" occurs in "abc/lib1", and word is replaced by the full
    // include name. The line must be the include's own, and case matters, as the calls below show.
    QVERIFY(tree->getIncludeAtLine(word, 1));
    QCOMPARE(word, QStringLiteral("abc/lib1"));
    word = "lib";
    QVERIFY(!tree->getIncludeAtLine(word, 2));
    word = "LIB";
    QVERIFY(!tree->getIncludeAtLine(word, 1));
    QCOMPARE(word, QStringLiteral("LIB"));

    auto document = QSharedPointer<QTextDocument>::create(QStringLiteral("größe;"));
    tree->setDocument(document);
    // The document's text comes back as Latin-1, one byte per character: ö is F6 and ß is DF. The
    // literal is split because the e behind \xdf would otherwise be read as another hex digit.
    QCOMPARE(tree->sourceText(folder.path()), QByteArray("gr\xf6\xdf" "e;"));
}

void TstSyntaxBaum::definitions()
{
    const auto tree = editorTree();
    DefinitionTarget target;
    QVERIFY(tree->findDefinition("K", target));
    QCOMPARE(target.line, 1);
    QCOMPARE(target.fileName, QStringLiteral("main.vlt"));
    target = DefinitionTarget();
    QVERIFY(tree->findDefinition("f", target));
    QCOMPARE(target.line, 3);
    // Without a class only the global table is searched: the class's method is not found.
    target = DefinitionTarget();
    QVERIFY(!tree->findDefinition("run", target));
    target = DefinitionTarget();
    target.className = "FE";
    // className goes in as the class to search and comes back as the class where the name was
    // found.
    QVERIFY(tree->findDefinition("run", target));
    QCOMPARE(target.line, 10);
    QCOMPARE(target.className, QStringLiteral("FE"));
    // A parameter points at its first variable line, or 0.
    target = DefinitionTarget();
    target.className = "FE";
    // a is a parameter of run without a variable line of its own, hence the 0.
    QVERIFY(tree->findDefinition("a", target));
    QCOMPARE(target.line, 0);
    target = DefinitionTarget();
    QVERIFY(tree->findDefinition("S", target));
    QCOMPARE(target.line, 7);
    // A class whose table lacks the name: the table after it is searched, and no further.
    SyntaxBaum::TableMap tables = sampleTables("main.vlt");
    // With the keys 20 and 30 the tables follow each other as -1, 8, 20 and 30. So GE comes
    // directly after FE, and HE is one table too far.
    auto ge = QSharedPointer<SourceSymbolTable>::create("main.vlt", "GE", 20);
    ge->addMethod(method("h", 21));
    auto he = QSharedPointer<SourceSymbolTable>::create("main.vlt", "HE", 30);
    he->addMethod(method("i", 31));
    tables.insert(20, ge);
    tables.insert(30, he);
    // A tree of its own, because the checks further down still use the first one with its two
    // tables.
    const auto classes = editorTree();
    classes->setSymbolTables(tables);
    target = DefinitionTarget();
    target.className = "FE";
    QVERIFY(classes->findDefinition("h", target));
    QCOMPARE(target.className, QStringLiteral("GE"));
    QCOMPARE(target.line, 21);
    target = DefinitionTarget();
    target.className = "FE";
    QVERIFY(!classes->findDefinition("i", target));

    ClassRef ref;
    QVERIFY(tree->findClassTable("FE", ref));
    QCOMPARE(ref.className, QStringLiteral("FE"));
    ref = ClassRef{"anders.vlt", QString()};
    // The file name already set in ref excludes the class, although the table of FE is there.
    QVERIFY(!tree->findClassTable("FE", ref));

    target = DefinitionTarget();
    // Unlike findDefinition above, this finds run without being given a class and fills in FE
    // itself.
    QVERIFY(tree->findMethodTarget("run", target));
    QCOMPARE(target.className, QStringLiteral("FE"));
    QCOMPARE(target.name, QStringLiteral("run"));
    QCOMPARE(target.fileName, QStringLiteral("main.vlt"));
    QVERIFY(!tree->findMethodTarget("fehlt", target));

    VeltMethodProxy description;
    // The empty class name stands for the global table, where f is filed.
    QVERIFY(tree->findMethodDescription("main.vlt", QString(), "f", &description));
    QCOMPARE(description.description(), QStringLiteral("tut f"));
    QVERIFY(!tree->findMethodDescription("anders.vlt", QString(), "f", &description));
}

void TstSyntaxBaum::variables()
{
    const auto tree = editorTree();
    VariableTarget target;
    target.className = "FE";
    target.functionName = "run";
    QVERIFY(tree->findVariable("w", target, false));
    QCOMPARE(target.line, 12);
    QCOMPARE(target.functionName, QStringLiteral("run"));
    target = VariableTarget{QString(), "FE", "run", QString(), -1};
    QVERIFY(tree->findVariable("a", target, false));
    // For a parameter the line stays at -1, whereas findDefinition reports 0 for the same name.
    QCOMPARE(target.line, -1);
    // A global variable whatever class the target names, but only with anyClass.
    target = VariableTarget{QString(), "ANDERE", "x", QString(), 0};
    QVERIFY(!tree->findVariable("g", target, false));
    // g belongs to the pseudo method under -1, so neither the class nor the function named in the
    // target fits. With anyClass the search still reaches it and overwrites functionName with
    // "global".
    QVERIFY(tree->findVariable("g", target, true));
    QCOMPARE(target.line, 2);
    QCOMPARE(target.functionName, QStringLiteral("global"));

    QString type;
    QVERIFY(tree->getVariableType("kunde", &type));
    QCOMPARE(type, QStringLiteral("KUNDENSATZ"));
    QVERIFY(!tree->getVariableType("fehlt", &type));
    QVERIFY(tree->hasLocalStructure("s"));
    QVERIFY(!tree->hasLocalStructure("S"));
    QString structure;
    QVERIFY(tree->getGlobalStructureName("S", &structure));
    QCOMPARE(structure, QStringLiteral("S"));
}

void TstSyntaxBaum::includeWalk()
{
    // main includes b, b includes c; c declares the constant C.
    auto main = editorTree("main.vlt");
    auto b = includeTree("b.vli");
    auto c = includeTree("c.vli");
    auto other = editorTree("other.vlt");
    main->setIncludes({{1, "fehlt.vli"}, {2, "b.vli"}});
    // b includes main again, which closes a cycle. The list of visited names is what has to stop
    // the walk.
    b->setIncludes({{1, "c.vli"}, {2, "main.vlt"}});
    auto cTable = QSharedPointer<SourceSymbolTable>::create("c.vli", QString(), -1);
    cTable->addConstant(4, DeclarationEntry("C", {}, "c.vli"));
    c->setSymbolTables({{-1, cTable}});
    // The map holds plain pointers; the unique_ptrs above own the trees and have to outlive it.
    const SyntaxBaum::Trees trees{{"main.vlt", main.get()},
                                  {"b.vli", b.get()},
                                  {"c.vli", c.get()},
                                  {"other.vlt", other.get()}};
    QStringList visited;
    DefinitionTarget target;
    // The constant is two steps away, and main's first include has no tree. That name is skipped
    // and does not show up in visited either.
    QVERIFY(main->findDefinitionInIncludes(&trees, &visited, 1, "C", target));
    QCOMPARE(target.fileName, QStringLiteral("c.vli"));
    QCOMPARE(target.line, 4);
    QCOMPARE(visited, (QStringList{"b.vli", "c.vli"}));
    // Names left in the list would be passed over, so a new search needs an empty one.
    visited.clear();
    // A name found nowhere takes the walk through all reachable trees, and it still has to end
    // despite the cycle.
    QVERIFY(!main->findDefinitionInIncludes(&trees, &visited, 1, "fehlt", target));

    // From an include every other include tree is visited once, never an editor's tree.
    visited = QStringList{"b.vli"};
    bool done = false;
    QStringList seen;
    // The caller counts the index up and the tree reports the end through done. A null return
    // alone does not mean the end, so it is only left out of the list.
    for (int index = 0; !done; ++index) {
        if (SyntaxBaum *tree = b->nextIncludeTree(&trees, &visited, 50, index, &done))
            seen << tree->fileName();
    }
    QCOMPARE(seen, QStringList{"c.vli"});
    // A name without a tree is passed over within the call.
    visited.clear();
    // Index 0 is "fehlt.vli", which has no tree, so the same call goes on to b and enters it in
    // visited.
    QCOMPARE(main->nextIncludeTree(&trees, &visited, 1, 0, &done), b.get());
    QCOMPARE(visited, QStringList{"b.vli"});
    // Index 1 is b, which the call before has already visited. Nothing is left, so null comes back
    // and done is set.
    QVERIFY(main->nextIncludeTree(&trees, &visited, 1, 1, &done) == nullptr);
    QVERIFY(done);
    QVERIFY(main->nextIncludeTree(nullptr, &visited, 1, 0, &done) == nullptr);
    QVERIFY(done);
}

void TstSyntaxBaum::methodSignaturesAcrossIncludes()
{
    auto a = std::make_unique<SyntaxBaum>(7, 1, 42, "a.vlt", QSharedPointer<StructureStore>(),
                                          nullptr, false);
    auto b = includeTree("b.vli");
    auto c = includeTree("c.vli");
    a->setIncludes({{1, "b.vli"}});
    b->setIncludes({{1, "c.vli"}});
    // The includes form a ring from a to b to c and back to a.
    c->setIncludes({{1, "a.vlt"}});
    for (auto *tree : {a.get(), b.get(), c.get()}) {
        ParseResult result;
        // The key is the first letter of the file name, so the keys collected below tell which
        // trees were visited: "a.vlt" adds a with the signature a().
        result.methodSignatures.insert(tree->fileName().left(1), tree->fileName().left(1) + "()");
        tree->takeParseResult(result, nullptr);
    }
    const SyntaxBaum::Trees trees{{"a.vlt", a.get()}, {"b.vli", b.get()}, {"c.vli", c.get()}};
    QStringList visited;
    QMap<QString, QString> signatures;
    a->collectMethodSignatures(&trees, &visited, true, 1, &signatures);
    QCOMPARE(signatures.keys(), (QStringList{"a", "b", "c"}));
    signatures.clear();
    visited = QStringList{"b.vli"};
    // Started from an include, the walk leaves out the editor's tree a although c includes it, so
    // only b and c remain.
    b->collectMethodSignatures(&trees, &visited, true, 50, &signatures);
    QCOMPARE(signatures.keys(), (QStringList{"b", "c"}));
    signatures.clear();
    // With the third argument false the includes are not followed, and only the tree's own
    // signature is collected.
    a->collectMethodSignatures(&trees, &visited, false, 1, &signatures);
    QCOMPARE(signatures.keys(), QStringList{"a"});
}

void TstSyntaxBaum::scopeProposals()
{
    const auto tree = editorTree();
    ProposalList methods;
    ProposalList classVariables;
    ProposalList locals;
    QStringList names;
    QStringList known;
    const Where where{QString(), "FE", "run", 10};
    tree->collectScopeProposals(where, &methods, &names, where, &classVariables, &locals, &known,
                                false);
    // Only w is proposed: the parameter a of run does not appear among the locals.
    QCOMPARE(locals.size(), 1);
    QCOMPARE(locals.pairs().first().text, QStringLiteral("w"));
    QCOMPARE(known, QStringList{"w"});
    QVERIFY(methods.isEmpty()); // run itself is the scope's function

    ProposalList globals;
    ProposalList globalVariables;
    const Where global{QString(), QString(), "global", -1};
    // At global scope there is no list for class variables, so null is passed, and g arrives in
    // the list that took the locals before. known still holds w from the first call; g is not in
    // it and is therefore proposed.
    tree->collectScopeProposals(global, &globals, &names, global, nullptr, &globalVariables,
                                &known, true);
    QCOMPARE(globals.size(), 1);
    QCOMPARE(globals.pairs().first().text, QStringLiteral("f(a)"));
    QCOMPARE(globals.pairs().first().description, QStringLiteral("tut f"));
    QCOMPARE(globalVariables.size(), 1);
    QCOMPARE(globalVariables.pairs().first().text, QStringLiteral("g"));
}

void TstSyntaxBaum::locksUnderAWriterAndAReader()
{
    // The worker thread publishes parse after parse (tables, global additions under the symbol
    // lock, includes) while the GUI side looks up, takes the results over under the producer's
    // lock and folds. Run under the sanitizers; a lock left held would hang the wait below.
    SyntaxBaum tree(7, 1, 42, "main.vlt", QSharedPointer<StructureStore>::create(), nullptr,
                    false);
    QReadWriteLock producerLock(QReadWriteLock::Recursive);
    // Both threads use this result: the worker changes it while holding producerLock, and
    // takeParseResult gets the same lock in order to read it.
    ParseResult shared = sampleResult();
    std::atomic<int> parses{0};
    // The thread's function captures by reference, so the tree, the lock, the result and the
    // counter must all live until the thread has ended.
    QThread *worker = QThread::create([&] {
        for (int i = 0; i < 2000; ++i) {
            QWriteLocker parse(&producerLock);
            tree.setSymbolTables(sampleTables("main.vlt"));
            const auto global = tree.getSymbolTable(-1);
            {
                // The table already belongs to the tree, and the other thread may be searching it,
                // so additions need the symbol lock. The inner scope releases it before
                // insertGlobalEntries is called.
                QWriteLocker symbols(&tree.symbolLock());
                global->addConstant(100 + i, DeclarationEntry(QStringLiteral("C%1").arg(i), {}, {}));
                global->addDeclarationKeyword(100 + i, SourceSymbolTable::ConstKeyword);
            }
            tree.insertGlobalEntries();
            tree.setIncludes({{1, QStringLiteral("teil%1.vli").arg(i)}});
            shared.todoPositions = {SharedAbfragenPosition::create(i + 1, 1, 0)};
            ++parses;
        }
    });
    worker->start();
    int rounds = 0;
    // The result is only collected in the loop. A failing QVERIFY would return at once and destroy
    // the tree while the worker still uses it.
    bool consistent = true;
    // The second condition guarantees one round even if the worker has finished before the loop
    // begins.
    while (!worker->isFinished() || rounds == 0) {
        ++rounds;
        tree.takeParseResult(shared, &producerLock);
        DefinitionTarget target;
        tree.findDefinition("K", target);
        VariableTarget variable{QString(), "FE", "run", QString(), -1};
        tree.findVariable("w", variable, true);
        Where where;
        tree.findFunctionAtLine(12, where);
        int methodLine = 0;
        tree.findMethodAtLine(12, &methodLine, nullptr, nullptr);
        // None yet, the tables' entries, or those behind the global declarations: never a
        // list torn in between.
        const int entries = tree.getMethodEntries().size();
        consistent = consistent && (entries == 0 || entries == 3 || entries >= 5);
        QString word = "teil";
        tree.getIncludeAtLine(word, 1);
        // Odd rounds fold the class body on 9, even ones the body of run on 11, while new tables
        // keep arriving.
        tree.foldBlock(rounds % 2 ? 9 : 11);
        tree.getFoldLines(-1);
        tree.getTodos();
    }
    // Checked only once the worker is gone: it uses the tree on the stack.
    const bool ended = worker->wait(20000);
    // This has to pass before the delete, because a QThread must not be destroyed while it is
    // still running.
    QVERIFY(ended);
    delete worker;
    QVERIFY(consistent);
    QCOMPARE(parses.load(), 2000);
    // The last parse's global additions are all there.
    QCOMPARE(tree.getSymbolTable(-1)->constants.size(), 2);
    QCOMPARE(tree.getMethodEntries().first().name, QStringLiteral("global_const "));
    QCOMPARE(tree.getIncludes().value(1), QStringLiteral("teil1999.vli"));
}

KRS_TEST_CORE_MAIN(TstSyntaxBaum)
#include "tst_syntaxbaum.moc"
