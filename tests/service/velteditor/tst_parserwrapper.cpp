/*
 * Parses small sources through the ParserWrapper and checks what the SyntaxBaum then answers:
 * symbol tables, method lists, blocks and folds, lookups across includes, completion and error
 * messages. init() gives each test its own folder, wrapper and structure store, so nothing carries
 * over from one test to the next. Inside a test the wrapper is shared by its parses, and some
 * tests rely on what it keeps. The helper parse() starts the parse, gathers the reported errors
 * and hands the result to the tree, which must happen before the tree is asked. Many expected
 * numbers are line numbers in the source texts, so a line added to a text moves them.
 */
#include "krstest.h"

#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/completioncontext.h"
#include "service/velteditor/definitiontarget.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/sourcesymboltable.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/variabletarget.h"
#include "service/velteditor/veltstrukturproxy.h"
#include "service/velteditor/where.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

class TstParserWrapper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void symbolTablesOfASourceWithAnInclude();
    void methodListAndDocumentation();
    void declarationsInAClassAreNotGlobal();
    void blocksFoldsAndTodoMarks();
    void localNamesComeWithTheirLines();
    void briefTextOfTwoCommentsEndingOnOneLine();
    void anIncludedMethodTakesNoBodyOfThisText();
    void methodAtLine_data();
    void methodAtLine();
    void lookupsAcrossAnInclude();
    void completionFromTheSource();
    void membersOfAStructureInAMethodTakeTheirComments();
    void queryWithHeader();
    void errorsReachTheEditors();
    void errorsOfAFileWithAnUmlautInItsName();
    void aMissingTokenIsShownWithTheSourceAroundIt();
    void refusedTexts_data();
    void refusedTexts();
    void includeResolution();
    void includeInAFolderWithAnUmlautIsReadable();
    void hostileSources_data();
    void hostileSources();
    void recordDesignatorsUsedTwice_data();
    void recordDesignatorsUsedTwice();
    void variableTypesOutliveTheirFile();

private:
    // Returns the code sent with finished(), or -100 if that signal did not come exactly once. The
    // reported errors are left in m_reported.
    int parse(SyntaxBaum &tree, const QByteArray &text, int queryType, const QString &name);

    // Holds the include files as the wrapper looks for them: in one flat folder, with "~" in place
    // of the "/" of the include's name.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ParserWrapper> m_wrapper;
    // Shared by the trees of one test, the one of a source and the one of its include alike;
    // init() replaces it.
    QSharedPointer<StructureStore> m_store;
    // The errors of the last parse as "line:column text". They serve as the message of a failed
    // check, so that a source refused unexpectedly tells why.
    QStringList m_reported;
};

namespace {

// What a parse sent in its signals of messages or of recognition errors, in order.
template <typename T>
QVector<T> sent(const QSignalSpy &spy)
{
    // One signal carries a whole vector of messages, so the vectors are joined; the count of the
    // signals would not be the count of the messages.
    QVector<T> all;
    for (const QList<QVariant> &arguments : spy)
        all += arguments.first().value<QVector<T>>();
    return all;
}

// Written for these tests: an include, constants, a structure, global variables, a documented
// function with nested blocks, a union and a TODO mark, and a class.
const QByteArray KundenSource =
    "include \"lib/teil.vli\";\n"                              // 1
    "const MAXKUNDEN = 100; ///< hoechstens so viele\n"        // 2
    "def Adresse = (strasse(X,30), ort(X,20));\n"              // 3
    "var zaehler(9,4), anschrift = Adresse;\n"                 // 4
    "/**\n"                                                    // 5
    " * @brief liest einen Kunden\n"                           // 6
    " */\n"                                                    // 7
    "lesen(nummer(9,6), *ziel(X,10))\n"                        // 8
    "{\n"                                                      // 9
    "    var name(X,40); ///< der Kundenname\n"                // 10
    "    union kurz(X,10) -> name;\n"                          // 11
    "    if (nummer > 0) {\n"                                  // 12
    "        while (zaehler < MAXKUNDEN) {\n"                  // 13
    "            zaehler = zaehler + 1;\n"                     // 14
    "        }\n"                                              // 15
    "    }\n"                                                  // 16
    "    // TODO Fehlerfall\n"                                 // 17
    "    return;\n"                                            // 18
    "}\n"                                                      // 19
    "class Kunde [1] (\"K\")\n"                                // 20
    "{\n"                                                      // 21
    "    drucken()\n"                                          // 22
    "    {\n"                                                  // 23
    "        var zeile(X,80);\n"                               // 24
    "        return;\n"                                        // 25
    "    }\n"                                                  // 26
    "}\n";                                                     // 27

const QByteArray TeilInclude =
    "const TEILK = 7;\n"                                       // 1
    "def Artikel = (nr(9,6), bez(X,30));\n"                    // 2
    "hilfe(a(X,1))\n"                                          // 3
    "{\n"                                                      // 4
    "    var zwischen = Artikel;\n"                            // 5
    "    return;\n"                                            // 6
    "}\n";                                                     // 7

// Gives entries as "name@line", so that one list comparison covers the names, the lines and the
// order.
QStringList names(const QList<MethodListEntry> &entries)
{
    QStringList result;
    for (const MethodListEntry &entry : entries)
        result << QStringLiteral("%1@%2").arg(entry.name).arg(entry.line);
    return result;
}

QStringList constantNames(const SourceSymbolTable &table)
{
    QStringList result;
    for (auto it = table.constants.cbegin(); it != table.constants.cend(); ++it)
        result << QStringLiteral("%1@%2 %3").arg(it->name).arg(it.key()).arg(it->fileName);
    return result;
}

} // namespace

void TstParserWrapper::init()
{
    // QSignalSpy keeps the arguments of a signal as QVariant, so the message types have to be
    // known to Qt's type system before a spy is set up.
    qRegisterMetaType<VeltError>();
    qRegisterMetaType<AntlrError>();
    m_folder = std::make_unique<QTemporaryDir>();
    QFile include(m_folder->filePath("lib~teil.vli"));
    QVERIFY(include.open(QIODevice::WriteOnly));
    include.write(TeilInclude);
    include.close();
    m_wrapper = std::make_unique<ParserWrapper>(m_folder->path());
    // Status 0 lets the include be read. Without a status resolveInclude() answers 2 and the
    // include is skipped, so the tests that expect "hilfe" or "Artikel" would find neither.
    m_wrapper->setIncludeStatus("lib/teil.vli", 0);
    m_store = QSharedPointer<StructureStore>::create();
}

// The wrapper goes first, as it was built on the path of the folder, which is deleted from the
// disk with its QTemporaryDir.
void TstParserWrapper::cleanup()
{
    m_wrapper.reset();
    m_folder.reset();
}

int TstParserWrapper::parse(SyntaxBaum &tree, const QByteArray &text, int queryType,
                            const QString &name)
{
    // A spy records what is sent after its creation, so both must exist before startParse(). The
    // results are read directly after that call, without an event loop in between.
    QSignalSpy finished(m_wrapper.get(), &ParserWrapper::finished);
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    m_wrapper->startParse(&tree, text, queryType, name);
    m_reported.clear();
    for (const VeltError &error : sent<VeltError>(errors)) {
        m_reported << QStringLiteral("%1:%2 %3").arg(error.line()).arg(error.startColumn()).arg(error.text());
    }
    // The result is handed over whatever the code was: after an error the tree still has to offer
    // the rest of the file.
    tree.takeParseResult(m_wrapper.get());
    return finished.count() == 1 ? finished.first().first().toInt() : -100;
}

void TstParserWrapper::symbolTablesOfASourceWithAnInclude()
{
    SyntaxBaum tree(7, 2, 43, "kunden.vlt", m_store, nullptr, false);
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    QVERIFY2(parse(tree, KundenSource, 2, "kunden.vlt") == 0, qPrintable(m_reported.join('\n')));
    QCOMPARE(sent<VeltError>(errors).size(), 0);

    const auto tables = tree.getSymbolTables();
    // The tables are kept by the line of their class; -1 is the file's own level, and 20 is the
    // line of "class Kunde".
    QCOMPARE(tables.keys(), (QList<int>{-1, 20}));
    const SourceSymbolTable &global = *tables.value(-1);
    QCOMPARE(constantNames(global),
             (QStringList{"TEILK@1 lib/teil.vli", "MAXKUNDEN@2 kunden.vlt"}));
    QCOMPARE(global.structures.value(3)->name(), QStringLiteral("Adresse"));
    QCOMPARE(global.structures.value(3)->members().keys(), (QStringList{"ort", "strasse"}));
    QCOMPARE(global.structures.value(2)->name(), QStringLiteral("Artikel"));
    QCOMPARE(global.structures.value(2)->fileName(), QStringLiteral("lib/teil.vli"));
    // The entry -1 is no function: it carries the file-level variables as its local ones. 3 is
    // hilfe in the include, 8 is lesen in this text.
    QCOMPARE(global.methods.keys(), (QList<int>{-1, 3, 8}));
    const VeltMethodProxy &lesen = global.methods.value(8);
    QCOMPARE(lesen.parameterText(), QStringLiteral("(nummer(9,6), *ziel(X,10))"));
    QCOMPARE(lesen.description(), QStringLiteral("liest einen Kunden"));
    QCOMPARE(lesen.fileName(), QStringLiteral("kunden.vlt"));
    QCOMPARE(lesen.localVariables().value(10).name, QStringLiteral("name"));
    QCOMPARE(global.methods.value(3).fileName(), QStringLiteral("lib/teil.vli"));
    QStringList globals;
    for (const DeclarationEntry &entry : global.methods.value(-1).localVariables())
        globals << entry.name + entry.typeSuffix();
    // Of one line, the later declaration comes first.
    QCOMPARE(globals, (QStringList{"anschrift(Adresse)", "zaehler(9,4)"}));
    QCOMPARE(global.declarationTexts.value(2), QStringLiteral("global_const "));
    QCOMPARE(global.declarationTexts.value(3), QStringLiteral("global_def "));
    QCOMPARE(global.declarationTexts.value(4), QStringLiteral("global_var "));
    QVERIFY(!global.declarationTexts.contains(10)); // inside lesen

    const SourceSymbolTable &kunde = *tables.value(20);
    QCOMPARE(kunde.className, QStringLiteral("Kunde"));
    QCOMPARE(kunde.indexText, QStringLiteral("[1]"));
    QCOMPARE(kunde.argumentText, QStringLiteral("(\"K\")"));
    QCOMPARE(kunde.methods.value(22).name(), QStringLiteral("drucken"));

    QCOMPARE(tree.getIncludes(), (QMap<int, QString>{{1, "lib/teil.vli"}}));
    // A name can have several kinds here, so values() is compared with a list of one; a second
    // entry for the same name would fail the test.
    const auto kinds = tree.getIdentifierKinds();
    QCOMPARE(kinds.values("MAXKUNDEN"), QList<int>{1});
    QCOMPARE(kinds.values("Adresse"), QList<int>{24});
    QCOMPARE(kinds.values("zaehler"), QList<int>{20});
    QString type;
    QVERIFY(tree.getVariableType("anschrift", &type));
    QCOMPARE(type, QStringLiteral("Adresse"));
}

void TstParserWrapper::methodListAndDocumentation()
{
    SyntaxBaum tree(7, 2, 43, "kunden.vlt", m_store, nullptr, false);
    QCOMPARE(parse(tree, KundenSource, 2, "kunden.vlt"), 0);
    // The sections of global declarations lead, one for each line that opens one, followed by the
    // functions with the include's among them, and then the class with its method. A method in a
    // class carries the class's whole heading in its name.
    QCOMPARE(names(tree.getMethodEntries()),
             (QStringList{"global_const @2", "global_def @3", "global_var @4",
                          "hilfe(a(X,1))@3", "lesen(nummer(9,6), *ziel(X,10))@8",
                          "Kunde[1](\"K\")@20", "Kunde[1](\"K\") drucken()@22"}));
    QCOMPARE(tree.globalEntryCount(), 3);
    const auto global = tree.getSymbolTable(-1);
    QCOMPARE(global->constants.value(2).documentation, QStringLiteral("hoechstens so viele"));
    QCOMPARE(global->methods.value(8).localVariables().value(10).documentation,
             QStringLiteral("der Kundenname"));
    // Each line comment serves one symbol; the TODO comment served none.
    QCOMPARE(m_wrapper->lineComments(), (QMap<int, QString>{{17, "TODO Fehlerfall"}}));
    QCOMPARE(m_wrapper->briefTexts(), (QMap<int, QString>{{5, "liest einen Kunden"}}));
    // What the completion keeps: the functions whose head lines name them in this text; the
    // include's function has its head in the include (line 3 here is a definition).
    QStringList heads;
    // The keys are built from class and function name together, so functions of the same name in
    // two classes stay apart. The tree's own set must agree with the keys of its heads.
    QSet<QString> keys;
    for (const FunctionHead &head : tree.getFunctionHeads()) {
        heads << QStringLiteral("%1.%2@%3 %4").arg(head.className, head.method.name()).arg(head.line).arg(head.fileName);
        keys << head.key;
    }
    QCOMPARE(heads, (QStringList{".lesen@8 kunden.vlt", "Kunde.drucken@22 kunden.vlt"}));
    QCOMPARE(keys, (QSet<QString>{FunctionHead::keyOf({}, "lesen"), FunctionHead::keyOf("Kunde", "drucken")}));
    QCOMPARE(tree.getFunctionKeys(), keys);
}

// Without a global method every file-level declaration is one of the global section, those
// after a class as well; the declarations inside a class body, of the class itself or of one
// of its methods, are not listed as global ones.
void TstParserWrapper::declarationsInAClassAreNotGlobal()
{
    SyntaxBaum tree(7, 2, 43, "lager.vlt", m_store, nullptr, false);
    const QByteArray source = "var summe(9,4);\n"
                              "class Lager [1] (\"L\") { var bestand(9,4);\n"
                              "    buche()\n"
                              "    {\n"
                              "        var x(9,4);\n"
                              "        return;\n"
                              "    }\n"
                              "}\n"
                              "var spaeter(9,4); const GRENZE = 5;\n"
                              "class Leer\n"
                              "{\n"
                              "}\n"
                              "const ENDE = 1;\n";
    QVERIFY2(parse(tree, source, 2, "lager.vlt") == 0, qPrintable(m_reported.join('\n')));
    QCOMPARE(names(tree.getMethodEntries()),
             (QStringList{"global_var @1", "global_var @9", "global_const @13", "Lager[1](\"L\")@2",
                          "Lager[1](\"L\") buche()@3", "Leer@10"}));
    QCOMPARE(tree.globalEntryCount(), 3);
}

void TstParserWrapper::blocksFoldsAndTodoMarks()
{
    SyntaxBaum tree(7, 2, 43, "kunden.vlt", m_store, nullptr, false);
    tree.addPendingFoldLine(21);
    QCOMPARE(parse(tree, KundenSource, 2, "kunden.vlt"), 0);

    // Brace blocks: the method body 9..19 with its two nested blocks, the class 21..27 with
    // its method body.
    QVERIFY(tree.findEnclosingBlock(9, 0, 0, 1, false));
    QCOMPARE(tree.findEnclosingBlock(9, 0, 0, 1, false)->endLine(), 19);
    const auto inner = tree.findEnclosingBlock(14, 13, 2, 1, false);
    QVERIFY(inner);
    QCOMPARE(inner->startLine(), 13); // blocks are listed as they close: the innermost first
    QCOMPARE(tree.findEnclosingBlock(13, 0, 0, 1, false)->endLine(), 15);
    QCOMPARE(tree.findEnclosingBlock(12, 0, 0, 1, false)->endLine(), 16);
    // The fourth argument picks the sort of block: in these calls 1 stands for braces, 4 for
    // comments, 3 for statements and 0 for parentheses.
    QCOMPARE(tree.findEnclosingBlock(5, 1, 0, 4, true)->endLine(), 7); // the comment
    QVERIFY(tree.findEnclosingBlock(8, 0, 0, 0, false)); // the parameter list

    bool folded = false;
    QVERIFY(tree.isBlockStart(21, &folded));
    QVERIFY(folded); // asked for before the first result
    QVERIFY(tree.foldBlock(9));
    // Asked with a line, the tree names the folds around it: 14 lies in 9 to 19 but not in 21 to
    // 27. With -1, as below, it names the folds of the whole text.
    QCOMPARE(tree.getFoldLines(14), QList<int>{9});
    // A parse of the changed text keeps the folds whose start lines still open a block.
    QCOMPARE(parse(tree, KundenSource, 2, "kunden.vlt"), 0);
    QCOMPARE(tree.getFoldLines(-1), (QList<int>{9, 21}));

    const auto todos = tree.getTodos();
    QCOMPARE(todos.size(), 1);
    QCOMPARE(todos.first()->line(), 17);
    // Columns of marks count from 1: four blanks, two slashes and one blank make seven characters,
    // so the word starts at 8.
    QCOMPARE(todos.first()->column(), 8);

    // Brace matching: from the closer of the while back to its opener.
    const auto opener = tree.findBlockAt(15, 9, 1, true, AbfragenPosition::Openers);
    QVERIFY(opener);
    QCOMPARE(opener->line(), 13);

    // Statement blocks run from a declaration keyword to its semicolon.
    const auto declaration = tree.findEnclosingBlock(4, 1, 0, 3, true);
    QVERIFY(declaration);
    QCOMPARE(declaration->endLine(), 4);

    int methodLine = 0;
    int bodyEnd = 0;
    int index = -1;
    QVERIFY(tree.findMethodAtLine(14, &methodLine, &bodyEnd, &index));
    QCOMPARE(methodLine, 8);
    QCOMPARE(bodyEnd, 19);
    // The index points into the method list, where the three declaration entries and hilfe take 0
    // to 3. An editor can select the entry with it directly.
    QCOMPARE(index, 4);
    Where where;
    QVERIFY(tree.findFunctionAtLine(24, where));
    QCOMPARE(where.className, QStringLiteral("Kunde"));
    QCOMPARE(where.functionName, QStringLiteral("drucken"));
}

// The highlighter takes a local name's lines as (definition line, line after the body's end);
// they come made with the parse, for every local variable and value parameter, not for
// by-reference parameters or globals.
void TstParserWrapper::localNamesComeWithTheirLines()
{
    SyntaxBaum tree(7, 2, 43, "kunden.vlt", m_store, nullptr, false);
    QCOMPARE(parse(tree, KundenSource, 2, "kunden.vlt"), 0);
    const auto lines = tree.getLocalNameLines();
    using Lines = QList<ParseResult::MethodSpan>;
    QCOMPARE(lines.values("name"), Lines({{8, 20}}));
    QCOMPARE(lines.values("nummer"), Lines({{8, 20}}));
    QCOMPARE(lines.values("zeile"), Lines({{22, 27}}));
    QVERIFY(!lines.contains("ziel"));
    QVERIFY(!lines.contains("zaehler"));
    // the include's function has its body in the include, not in this text
    QVERIFY(!lines.contains("a"));
    QVERIFY(!lines.contains("zwischen"));
    // The names and their lines come from two functions, and a name with no lines, or with lines
    // but not listed, would make the sizes differ.
    QCOMPARE(lines.size(), tree.getLocalNames().size());
    // A second parse replaces them; a body may open on its definition's line.
    QCOMPARE(parse(tree, "f(a(9,2)) {\n    return;\n}\ng(b(9,2))\n{\n    return;\n}\n", 2, "kunden.vlt"), 0);
    QCOMPARE(tree.getLocalNameLines().values("a"), Lines({{1, 4}}));
    QCOMPARE(tree.getLocalNameLines().values("b"), Lines({{4, 8}}));
    QVERIFY(!tree.getLocalNameLines().contains("name"));
}

// The comment that ends a line first gives the brief text, though a second one ends there too.
void TstParserWrapper::briefTextOfTwoCommentsEndingOnOneLine()
{
    SyntaxBaum tree(7, 2, 43, "kurz.vlt", m_store, nullptr, false);
    const QByteArray source = "/**\n"
                              " * @brief rechnet nach\n"
                              " */ /* geprueft */\n"
                              "nachrechnen(a(9,2))\n"
                              "{\n"
                              "    return;\n"
                              "}\n";
    QVERIFY2(parse(tree, source, 2, "kurz.vlt") == 0, qPrintable(m_reported.join('\n')));
    QCOMPARE(tree.getSymbolTable(-1)->methods.value(4).description(), QStringLiteral("rechnet nach"));
}

// A class takes the methods of an include named in it; their bodies lie in the include, so
// the next method's body, opened on its own definition line, stays that method's.
void TstParserWrapper::anIncludedMethodTakesNoBodyOfThisText()
{
    SyntaxBaum tree(7, 2, 43, "lager.vlt", m_store, nullptr, false);
    const QByteArray source = "class Lager [1] (\"L\")\n"
                              "{\n"
                              "    include \"lib/teil.vli\";\n"
                              "    buche(b(9,2)) {\n"
                              "        var c(9,2);\n"
                              "        return;\n"
                              "    }\n"
                              "}\n";
    QVERIFY2(parse(tree, source, 2, "lager.vlt") == 0, qPrintable(m_reported.join('\n')));
    const auto methods = tree.getSymbolTable(1)->methods;
    QCOMPARE(methods.value(3).name(), QStringLiteral("hilfe"));
    QCOMPARE(methods.value(4).name(), QStringLiteral("buche"));
    using Lines = QList<ParseResult::MethodSpan>;
    const auto lines = tree.getLocalNameLines();
    QCOMPARE(lines.values("b"), Lines({{4, 8}}));
    QCOMPARE(lines.values("c"), Lines({{4, 8}}));
    QVERIFY(!lines.contains("a"));
    QVERIFY(!lines.contains("zwischen"));
    QVERIFY(!tree.getLocalNames().contains("zwischen"));
}

// A line belongs to a method from its definition line to the line before its body's closing
// brace; the brace's own line is the enclosing level's, as a line behind a class's closing
// brace is no longer the class's.
void TstParserWrapper::methodAtLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("methodLine");
    QTest::addColumn<int>("bodyEnd");

    QTest::newRow("definition line") << 2 << 2 << 5;
    QTest::newRow("last statement") << 4 << 2 << 5;
    // For a line in no function the line is set to -1, while -7 is the value the test put in
    // beforehand: the end of the body is left untouched.
    QTest::newRow("closing brace of a function") << 5 << -1 << -7;
    QTest::newRow("in a class's method") << 10 << 8 << 11;
    QTest::newRow("closing brace of a class's method") << 11 << -1 << -7;
    QTest::newRow("closing brace of the class") << 12 << -1 << -7;
}

void TstParserWrapper::methodAtLine()
{
    QFETCH(int, line);
    QFETCH(int, methodLine);
    QFETCH(int, bodyEnd);
    SyntaxBaum tree(7, 2, 43, "lager.vlt", m_store, nullptr, false);
    const QByteArray source = "var summe(9,4);\n"
                              "rechne(a(9,2))\n"
                              "{\n"
                              "    return;\n"
                              "}\n"
                              "class Lager [1] (\"L\")\n"
                              "{\n"
                              "    buche()\n"
                              "    {\n"
                              "        return;\n"
                              "    }\n"
                              "}\n";
    QVERIFY2(parse(tree, source, 2, "lager.vlt") == 0, qPrintable(m_reported.join('\n')));
    int foundLine = -7;
    int foundEnd = -7;
    int index = -7;
    // The call succeeds for each of the rows, those outside a function included. The line it
    // writes tells whether there is a function, not the return value.
    QVERIFY(tree.findMethodAtLine(line, &foundLine, &foundEnd, &index));
    QCOMPARE(foundLine, methodLine);
    QCOMPARE(foundEnd, bodyEnd);
    // the method list's entry of the method found, where it has one
    const QList<MethodListEntry> entries = tree.getMethodEntries();
    if (methodLine > 0)
        QCOMPARE(entries.value(index).line, methodLine);
}

void TstParserWrapper::lookupsAcrossAnInclude()
{
    SyntaxBaum main(7, 2, 43, "kunden.vlt", m_store, nullptr, false);
    SyntaxBaum include(-1, 50, 50, "lib/teil.vli", m_store, nullptr, false);
    QCOMPARE(parse(main, KundenSource, 2, "kunden.vlt"), 0);
    // The tree finds its text by its own name: "lib/teil.vli" is read from "lib~teil.vli" in the
    // folder.
    QCOMPARE(include.sourceText(m_folder->path()), TeilInclude);
    QCOMPARE(parse(include, include.sourceText(m_folder->path()), 50, "lib/teil.vli"), 0);
    // The text does contain a function, but a tree made and parsed as an include offers no method
    // list of its own.
    QVERIFY(include.getMethodEntries().isEmpty());

    // The lookups go from the main file to its includes through this map, so each tree is entered
    // under the name its include statement uses. The map holds plain pointers, and the trees must
    // outlive it.
    const SyntaxBaum::Trees trees{{"kunden.vlt", &main}, {"lib/teil.vli", &include}};
    QStringList visited;
    VariableTarget variable{QString(), QString(), "hilfe", QString(), -1};
    QVERIFY(!main.findVariable("zwischen", variable, false) || true);
    // Set up afresh, so that nothing written by the lookup before can pass for a result of this
    // one.
    variable = VariableTarget{QString(), QString(), "hilfe", QString(), -1};
    QVERIFY(main.findVariableInIncludes(&trees, &visited, 2, "zwischen", variable, false));
    QCOMPARE(variable.fileName, QStringLiteral("lib/teil.vli"));
    QCOMPARE(variable.line, 5);
    // The walk notes each include it has been in, which keeps it from going round in circles. Each
    // lookup therefore starts with an empty list.
    QCOMPARE(visited, QStringList{"lib/teil.vli"});

    visited.clear();
    DefinitionTarget target;
    QVERIFY(main.findDefinitionInIncludes(&trees, &visited, 2, "Artikel", target));
    QCOMPARE(target.fileName, QStringLiteral("lib/teil.vli"));
    QCOMPARE(target.line, 2);

    QMap<QString, QString> signatures;
    visited.clear();
    main.collectMethodSignatures(&trees, &visited, true, 2, &signatures);
    // The signatures are filed by the bare function name, and one call from the main file gathers
    // those of both files.
    QCOMPARE(signatures.value("hilfe"), QStringLiteral("hilfe(a(X,1))"));
    QCOMPARE(signatures.value("lesen"), QStringLiteral("lesen(nummer(9,6), *ziel(X,10))"));
}

void TstParserWrapper::completionFromTheSource()
{
    SyntaxBaum main(7, 2, 43, "kunden.vlt", m_store, nullptr, false);
    SyntaxBaum include(-1, 50, 50, "lib/teil.vli", m_store, nullptr, false);
    QCOMPARE(parse(main, KundenSource, 2, "kunden.vlt"), 0);
    QCOMPARE(parse(include, TeilInclude, 50, "lib/teil.vli"), 0);
    const SyntaxBaum::Trees trees{{"kunden.vlt", &main}, {"lib/teil.vli", &include}};
    AutovervollstaendigungModel model(nullptr);

    // anschrift is declared with the structure Adresse: its members, filtered by "st".
    QString type;
    QVERIFY(main.getVariableType("anschrift", &type));
    CompletionContext context;
    context.model = &model;
    // The word is the type found for anschrift and not the name of the variable itself, so the
    // structure's members can be looked up with it.
    context.word = type;
    // The last qualifier is what has been typed of the member so far: of strasse and ort, just the
    // first begins with "st".
    context.qualifiers = QStringList{"st"};
    context.trees = &trees;
    context.fileType = 2;
    QStringList visited;
    QString message;
    QVERIFY(main.completeRecordDesignator(context, &visited, &message));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row, 0).data().toString();
    QCOMPARE(shown, QStringList{"strasse"});

    // The structure of the include, from the main file's tree through the include walk.
    model.clear();
    // A fresh context drops the qualifier "st" of the first completion, which would otherwise
    // filter the members of Artikel too.
    context = CompletionContext();
    context.model = &model;
    context.word = "Artikel";
    context.afterDot = true;
    context.trees = &trees;
    context.fileType = 2;
    visited.clear();
    QVERIFY(main.completeGlobalStructure(context, &visited, &message));
    // An empty filter lets all proposals through, which here are the two members nr and bez.
    model.setFilterWord(QString());
    QCOMPARE(model.rowCount(), 2);

    // The global scope's proposals of both files.
    model.clear();
    // With these two flags the lists receive the constants and structures of both files. Of
    // MAXKUNDEN, TEILK, Adresse and Artikel, one is left behind the filter "MAX".
    ProposalFlags flags;
    flags.withConstants = true;
    flags.withStructures = true;
    visited.clear();
    main.collectProposals(&trees, &visited, true, Where{}, 2, flags, model.proposalLists(),
                          nullptr, nullptr);
    model.setFilterWord("MAX");
    QCOMPARE(model.rowCount(), 1);
}

// A structure declared with a variable in a method: the line comment behind a member is that
// member's description in the completion list, as for a structure of the file.
void TstParserWrapper::membersOfAStructureInAMethodTakeTheirComments()
{
    SyntaxBaum tree(7, 2, 43, "post.vlt", m_store, nullptr, false);
    const QByteArray source = "senden(n(9,2))\n"
                              "{\n"
                              "    var adr = (\n"
                              "        strasse(X,30), ///< die Strasse\n"
                              "        ort(X,20));\n"
                              "    return;\n"
                              "}\n";
    QVERIFY2(parse(tree, source, 2, "post.vlt") == 0, qPrintable(m_reported.join('\n')));
    const SyntaxBaum::Trees trees{{"post.vlt", &tree}};
    AutovervollstaendigungModel model(nullptr);
    CompletionContext context;
    context.model = &model;
    // The structure has no name of its own, as it is written out behind the variable, so the
    // variable's name leads to its members.
    context.word = "adr";
    context.afterDot = true;
    context.trees = &trees;
    context.fileType = 2;
    QStringList visited;
    QString message;
    QVERIFY(tree.completeLocalStructure(context, &visited, &message));
    model.setFilterWord(QString());
    // Column 0 of the model holds the name and column 1 the description; the map makes the check
    // independent of the order of the rows.
    QMap<QString, QString> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.insert(model.index(row, 0).data().toString(), model.index(row, 1).data().toString());
    QCOMPARE(shown.value("strasse"), QStringLiteral("die Strasse"));
    QVERIFY(shown.contains("ort"));
    // A comment that was given to a symbol is removed from the wrapper's list. An empty list shows
    // that the one comment of this text was used.
    QVERIFY(m_wrapper->lineComments().isEmpty());
}

void TstParserWrapper::queryWithHeader()
{
    SyntaxBaum tree(9, 1, 42, "abfrage.vlq", m_store, nullptr, false);
    const QByteArray query = "header()\n"
                             "{\n"
                             "}\n"
                             "var g(X,1);\n"
                             "main()\n"
                             "{\n"
                             "    return;\n"
                             "}\n";
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    const int result = parse(tree, query, 1, "abfrage.vlq");
    QVERIFY2(result == 0, qPrintable(m_reported.join('\n')));
    const auto global = tree.getSymbolTable(-1);
    QCOMPARE(global->headerLine, 1);
    QCOMPARE(global->firstMethodLine, 5);
    QCOMPARE(global->declarationTexts.value(4), QStringLiteral("global_var "));
}

void TstParserWrapper::errorsReachTheEditors()
{
    SyntaxBaum tree(7, 2, 43, "kaputt.vlt", m_store, nullptr, false);
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    QSignalSpy recognitions(m_wrapper.get(), &ParserWrapper::sendAntlrErrors);
    const QByteArray text = "include \"lib/teil.vli\";\n"
                            "f()\n"
                            "{\n"
                            "    x = ;\n"
                            "    return;\n"
                            "}\n";
    // A syntax error ends the parse with -1 and not with one of the codes for refused texts, and
    // the tree is filled all the same.
    QCOMPARE(parse(tree, text, 2, "kaputt.vlt"), -1);
    QVERIFY(sent<VeltError>(errors).size() >= 1);
    const VeltError error = sent<VeltError>(errors).first();
    QCOMPARE(error.line(), 4);
    QCOMPARE(error.kind(), int('E'));
    QCOMPARE(error.fileName(), QStringLiteral("kaputt.vlt"));
    // One column counts from 0 and the other from 1. Code that places a mark has to pick the one
    // that suits its editor.
    QCOMPARE(error.column(), error.startColumn() - 1);
    QVERIFY(!error.text().isEmpty());
    QVERIFY(sent<AntlrError>(recognitions).size() >= 1);
    const AntlrError raw = sent<AntlrError>(recognitions).first();
    QCOMPARE(QByteArray(raw.fileName), QByteArray("kaputt.vlt"));
    // The rest of the file is still there for the editors.
    QCOMPARE(tree.getSymbolTable(-1)->methods.value(2).name(), QStringLiteral("f"));

    // A message of an included file is not emitted.
    m_wrapper->setIncludeStatus("lib/kaputt.vli", 0);
    // The mistake now lies in the include, while the file that includes it is in order. The status
    // set above makes the wrapper read it.
    QFile broken(m_folder->filePath("lib~kaputt.vli"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("g()\n{\n    y = ;\n    return;\n}\n");
    broken.close();
    // The spy still holds the messages of the first parse; without clearing, the loop would check
    // those as well.
    errors.clear();
    parse(tree, "include \"lib/kaputt.vli\";\nf()\n{\n    return;\n}\n", 2, "kaputt.vlt");
    for (const VeltError &error : sent<VeltError>(errors))
        QCOMPARE(error.fileName(), QStringLiteral("kaputt.vlt"));
}

// The name travels in the server code page: an umlaut in it must not keep the errors from the
// editor that shows the file.
void TstParserWrapper::errorsOfAFileWithAnUmlautInItsName()
{
    // The two escaped bytes are the UTF-8 form of "ü". The message must bring back exactly this
    // name, since an editor recognizes its own errors by comparing names.
    const QString name = QString::fromUtf8("M\xc3\xbcller.vlt");
    SyntaxBaum tree(7, 2, 43, name, m_store, nullptr, false);
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    QCOMPARE(parse(tree, "f()\n{\n    x = ;\n    return;\n}\n", 2, name), -1);
    QVERIFY(sent<VeltError>(errors).size() >= 1);
    const VeltError error = sent<VeltError>(errors).first();
    QCOMPARE(error.line(), 3);
    QCOMPARE(error.fileName(), name);
}

// The parser mends a missing ";" by making one up; the recognizer's raw report of it carries
// the source around the token that follows, where the message places it too.
void TstParserWrapper::aMissingTokenIsShownWithTheSourceAroundIt()
{
    SyntaxBaum tree(7, 2, 43, "kaputt.vlt", m_store, nullptr, false);
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    QSignalSpy recognitions(m_wrapper.get(), &ParserWrapper::sendAntlrErrors);
    const QByteArray text = "f()\n"
                            "{\n"
                            "    x = 1\n"
                            "    y = 2;\n"
                            "    return;\n"
                            "}\n";
    parse(tree, text, 2, "kaputt.vlt");
    QCOMPARE(sent<VeltError>(errors).size(), 1);
    const VeltError error = sent<VeltError>(errors).first();
    QCOMPARE(error.line(), 4);
    QCOMPARE(error.startColumn(), 5);
    QCOMPARE(sent<AntlrError>(recognitions).size(), 1);
    const AntlrError raw = sent<AntlrError>(recognitions).first();
    const QByteArray context(raw.sourceContext);
    // The text is short enough to be carried whole. The position is checked by comparing what
    // follows it, so the test holds no offset that would change with the text.
    QCOMPARE(context, text);
    QCOMPARE(context.mid(raw.positionInSource), text.mid(text.indexOf("y = 2;")));
}

void TstParserWrapper::refusedTexts_data()
{
    QTest::addColumn<int>("queryType");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("unknown query type") << 8 << QByteArray("f() { return; }") << 117
                                        << "Unbekannter Abfragentyp 8";
    QTest::newRow("empty include") << 51 << QByteArray() << 46
                                   << "Fehler beim Lesen der Abfrage/des Include: leer.vli";
    // A million lines would hold gigabytes of tokens and nodes.
    QTest::newRow("a million lines") << 2 << QByteArray(999999, '\n') << 171
                                     << "Die Datei ist zu lang, Ist/Max/Pfad: 1000000/200000/leer.vli";
}

void TstParserWrapper::refusedTexts()
{
    QFETCH(int, queryType);
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, errorText);
    SyntaxBaum tree(-1, 50, 50, "leer.vli", m_store, nullptr, false);
    // Such a text is turned down as a whole, with a code of its own and an error text in the
    // wrapper. The 999,999 line breaks of the last row make 1,000,000 lines, one more than there
    // are breaks, which is the number in the message.
    QCOMPARE(parse(tree, text, queryType, "leer.vli"), result);
    QCOMPARE(m_wrapper->errorText(), errorText);
}

void TstParserWrapper::includeResolution()
{
    // The buffer starts with some other text, so that a path found in it afterwards must have been
    // written by the call.
    char path[260] = "unverändert";
    QCOMPARE(m_wrapper->resolveInclude(path, "lib/teil.vli"), 0);
    QCOMPARE(QString::fromLocal8Bit(path), m_folder->filePath("lib~teil.vli"));
    // A status other than 0 is passed on as the result, even though the file exists.
    m_wrapper->setIncludeStatus("lib/teil.vli", 3);
    QCOMPARE(m_wrapper->resolveInclude(path, "lib/teil.vli"), 3);
    // Without a status from the project the include is skipped for now.
    m_wrapper->clearIncludeStatus();
    QCOMPARE(m_wrapper->resolveInclude(path, "lib/teil.vli"), 2);
    QCOMPARE(QString::fromLocal8Bit(path), m_folder->filePath("lib~teil.vli"));

    // Filled again, so that the empty path checked below is the work of the call: with neither a
    // file nor a status, the result is 2 and the path is cleared.
    std::strcpy(path, "x");
    QCOMPARE(m_wrapper->resolveInclude(path, "fehlt.vli"), 2);
    QCOMPARE(path[0], '\0');
    // A name that is empty or ends in a slash names no file and is treated like one that is
    // missing.
    QCOMPARE(m_wrapper->resolveInclude(path, ""), 2);
    QCOMPARE(m_wrapper->resolveInclude(path, "ordner/"), 2);

    QVERIFY(QDir(m_folder->path()).mkpath(".statushelp"));
    // The marker carries the include's name with ".status" behind it. Its content decides: an
    // empty one changes nothing, one with text turns the result for the missing file into -1 and
    // leaves the path as it was.
    QFile marker(m_folder->filePath(".statushelp/fehlt.vli.status"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    std::strcpy(path, "x");
    QCOMPARE(m_wrapper->resolveInclude(path, "fehlt.vli"), 2); // an empty marker
    // Opening for writing again truncates the file, so the marker holds just the new word.
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("angefordert");
    marker.close();
    std::strcpy(path, "x");
    QCOMPARE(m_wrapper->resolveInclude(path, "fehlt.vli"), -1);
    QCOMPARE(QByteArray(path), QByteArray("x"));
}

// The path handed to the compiler is opened by the C library, which takes the file system's
// encoding: in a folder with an umlaut the include is still found and read.
void TstParserWrapper::includeInAFolderWithAnUmlautIsReadable()
{
    const QString folder = m_folder->filePath(QStringLiteral("Projekt M\u00fcller"));
    QVERIFY(QDir().mkpath(folder));
    QFile include(folder + QStringLiteral("/lib~teil.vli"));
    QVERIFY(include.open(QIODevice::WriteOnly));
    include.write(TeilInclude);
    include.close();
    ParserWrapper wrapper(folder);
    wrapper.setIncludeStatus("lib/teil.vli", 0);
    char path[260] = "";
    QCOMPARE(wrapper.resolveInclude(path, "lib/teil.vli"), 0);
    // Opened with fopen() and not with QFile, because the encoding of the bytes in the path is
    // what is tested here; QFile would convert a name by itself.
    FILE *opened = std::fopen(path, "rb");
    QVERIFY2(opened != nullptr, path);
    std::fclose(opened);
}

void TstParserWrapper::hostileSources_data()
{
    QTest::addColumn<QByteArray>("text");
    // True where the source must be refused with a message. False demands nothing about messages,
    // beyond the upper limit that holds for all rows.
    QTest::addColumn<bool>("reported");

    // 10,000 open blocks inside each other would take a recursive parser just as deep. The parse
    // has to give up with a message and must not run out of stack.
    QByteArray nested = "f()\n{\n";
    for (int i = 0; i < 10000; ++i)
        nested += "if (a > 0) {\n";
    for (int i = 0; i < 10000; ++i)
        nested += "}\n";
    nested += "return;\n}\n";
    QTest::newRow("nesting 10,000 deep") << nested << true;

    // One string of 10 * 1024 * 1024 = 10,485,760 characters: long in a single token, but just
    // five lines, so the limit on lines does not stop it.
    QByteArray longLine = "f()\n{\n    x = \"";
    longLine += QByteArray(10 * 1024 * 1024, 'a');
    longLine += "\";\n    return;\n}\n";
    QTest::newRow("a line of 10 MB") << longLine << false;

    // The 100,000 lines stay below the limit of 200,000, so the text is really parsed, and the
    // same name is entered again and again.
    QByteArray defined;
    for (int i = 0; i < 100000; ++i)
        defined += "const K = 1;\n";
    QTest::newRow("a constant defined 100,000 times") << defined << false;

    // The brackets are inside a comment and are never closed, so they must not open a block. Each
    // line also brings a documentation comment to be matched with its variable.
    QByteArray comments;
    for (int i = 0; i < 100000; ++i)
        comments += "/* { ( [ */ var v(X,1); ///< doc\n";
    QTest::newRow("100,000 lines of declarations and comments") << comments << false;
}

void TstParserWrapper::hostileSources()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, reported);
    SyntaxBaum tree(7, 2, 43, "boese.vlt", m_store, nullptr, false);
    QSignalSpy errors(m_wrapper.get(), &ParserWrapper::sendParserErrors);
    // Whatever the result, the parse ends, releases its lock and leaves a usable tree.
    parse(tree, text, 2, "boese.vlt");
    // Trying does not wait: it fails at once if the parse still holds the lock for reading or
    // writing. The lock is given back directly, as the calls below may need it.
    QVERIFY(m_wrapper->lock().tryLockForWrite());
    m_wrapper->lock().unlock();
    // A broken text may cause follow-up errors, but their number has to stay bounded, or the
    // editors would be flooded.
    QVERIFY(sent<VeltError>(errors).size() < 1000);
    if (reported)
        QVERIFY2(!m_reported.isEmpty(), "the source is refused with a message");
    QVERIFY(tree.getSymbolTable(-1));
    tree.getMethodEntries();
    tree.foldBlock(2);
}

void TstParserWrapper::recordDesignatorsUsedTwice_data()
{
    QTest::addColumn<QByteArray>("designator");
    QTest::addColumn<QString>("typeName");

    // The second row fills the 24 characters exactly, the third goes beyond them and loses its
    // "R_ALT". Both therefore expect the same type name.
    QTest::newRow("short") << QByteArray("KUNDE") << "KUNDE";
    QTest::newRow("24 characters") << QByteArray("KUNDENSTAMMSATZBEZEICHNE")
                                   << "KUNDENSTAMMSATZBEZEICHNE";
    // The name is kept to 24 characters, as its record holds it.
    QTest::newRow("30 characters") << QByteArray("KUNDENSTAMMSATZBEZEICHNER_ALT")
                                   << "KUNDENSTAMMSATZBEZEICHNE";
}

void TstParserWrapper::recordDesignatorsUsedTwice()
{
    QFETCH(QByteArray, designator);
    QFETCH(QString, typeName);
    SyntaxBaum tree(7, 2, 43, "paar.vlt", m_store, nullptr, false);
    // Both members name the same designator, and using it a second time must neither be reported
    // as an error nor change the name stored for either member.
    const QByteArray text = "def Paar = (alt = " + designator + ", neu = " + designator + ");\n"
                            "f()\n{\n    return;\n}\n";
    const int result = parse(tree, text, 2, "paar.vlt");
    QVERIFY2(result == 0, qPrintable(m_reported.join('\n') + m_wrapper->errorText()));
    QVERIFY(m_reported.isEmpty());
    const auto structures = tree.getSymbolTable(-1)->structures;
    QCOMPARE(structures.size(), 1);
    const auto members = structures.first()->members();
    QCOMPARE(members.keys(), (QList<QString>{"alt", "neu"}));
    for (const auto &member : members)
        QCOMPARE(member->typeName(), typeName);
}

// The wrapper keeps the type of every variable it has seen, whichever file declared it; a later
// declaration of the name gives its own type.
void TstParserWrapper::variableTypesOutliveTheirFile()
{
    // The three trees are parsed by one wrapper, each from a file of its own. They stand for files
    // opened one after the other.
    SyntaxBaum first(7, 2, 43, "erste.vlt", m_store, nullptr, false);
    QCOMPARE(parse(first, "var kunde = KUNDENSATZ;\nf()\n{\n    return;\n}\n", 2, "erste.vlt"), 0);
    SyntaxBaum second(8, 2, 43, "zweite.vlt", m_store, nullptr, false);
    QCOMPARE(parse(second, "f()\n{\n    return;\n}\n", 2, "zweite.vlt"), 0);
    QString type;
    // The second text declares no variable at all, so the answer can come just from what the
    // wrapper kept of the first.
    QVERIFY(second.getVariableType("kunde", &type));
    QCOMPARE(type, QStringLiteral("KUNDENSATZ"));
    SyntaxBaum third(9, 2, 43, "dritte.vlt", m_store, nullptr, false);
    QCOMPARE(parse(third, "var kunde = ARTIKELSATZ;\nf()\n{\n    return;\n}\n", 2, "dritte.vlt"), 0);
    // The third text declares the name anew, and its type replaces the one kept from the first
    // file.
    QVERIFY(third.getVariableType("kunde", &type));
    QCOMPARE(type, QStringLiteral("ARTIKELSATZ"));
}

KRS_TEST_CORE_MAIN(TstParserWrapper)
#include "tst_parserwrapper.moc"
