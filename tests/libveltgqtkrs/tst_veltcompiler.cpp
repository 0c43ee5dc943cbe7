/*
 * Runs Velt sources through the compiler and checks what is left behind: the messages, the
 * instruction tree, and the tables of classes, bodies, constants and types. Each test starts from
 * fresh tables; a source is registered with add and then run with compile, which first makes it
 * the type table's current file. Include files are written to a temporary folder that the source
 * table searches. Tests for trees the parser would not make build the nodes by hand and run the
 * tree compiler directly on a node stream. The messages collect in the fixture's list, which the
 * tests compare as text.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "veltmessagefixture.h"
#include "velttreebuilder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>

// Builds the syntax tree of an include file, for shapes the parser would not make.
using IncludeTree = std::function<pANTLR3_BASE_TREE(VeltTreeBuilder &)>;
// Lets the function type be a column of a test data table. An empty function in such a row means
// that the row gives source text instead of a tree.
Q_DECLARE_METATYPE(IncludeTree)

// A record designator named FEHLT is one the server does not know: the look-up refuses it
// without a message of its own, as the type table's callers may.
static int lookupRecordDesignator(TypeTable *table, void **result, const char *name, pANTLR3_BASE_TREE, int32_t *length)
{
    *length = 0;
    // The code comes back in the message of the type that needed the designator, as retc=77 in the
    // row for message 201.
    if (std::strcmp(name, "FEHLT") == 0)
        return 77;
    // A name asked for again gets the entry made the first time, so equal designators share one
    // address.
    void *entry = table->recordDesignators->get(table->recordDesignators, const_cast<char *>(name));
    if (!entry) {
        // At most 23 of the 36 zeroed bytes are written, so the name stays NUL-ended. The table
        // frees the entry with std::free.
        entry = std::calloc(1, 36);
        std::strncpy(static_cast<char *>(entry), name, 23);
        table->recordDesignators->put(table->recordDesignators, entry, entry, std::free);
    }
    *result = entry;
    return 0;
}

// Answers each declaration as a single element: three extents of 1, a 0, then three pairs of
// length and step in slots 4 to 9. The lengths the tests expect are therefore plain sums of the
// member lengths.
static int oneElement(void *, int32_t *dimensions, int32_t *kind, int32_t *second, int32_t elementLength, int32_t step,
                      pANTLR3_BASE_TREE, pANTLR3_BASE_TREE, int32_t)
{
    *kind = 0;
    if (second)
        *second = 0;
    dimensions[0] = dimensions[1] = dimensions[2] = 1;
    dimensions[3] = 0;
    for (int i = 0; i < 3; ++i) {
        dimensions[4 + 2 * i] = elementLength;
        dimensions[5 + 2 * i] = step;
    }
    return 0;
}

static QString text(pANTLR3_BASE_TREE node)
{
    return QString::fromUtf8(veltNodeText(node));
}

// The instruction tree as text: labels are numbered in output order ("VCV_LABEL_BACK#2") and a
// jump names the label its user pointer holds ("VCV_JUMP_FORW>2", ">?" for a label that is not
// in the output).
class InstructionText
{
public:
    // The labels of the whole tree are numbered before anything is written, because a forward jump
    // is written ahead of the label it names.
    explicit InstructionText(pANTLR3_BASE_TREE tree)
    {
        number(tree);
        m_text = write(tree);
    }
    QString text() const { return m_text; }

private:
    // The two label types mirror the jumps that reach them: a VCV_LABEL_BACK ends forward jumps,
    // such as the exit of a loop, and a VCV_LABEL_FORW is the head that a VCV_JUMP_BACK returns
    // to.
    static bool isLabel(pANTLR3_BASE_TREE node)
    {
        const ANTLR3_UINT32 type = veltNodeType(node);
        return type == VCV_LABEL_BACK || type == VCV_LABEL_FORW;
    }
    static bool isJump(pANTLR3_BASE_TREE node)
    {
        const ANTLR3_UINT32 type = veltNodeType(node);
        return type == VCV_JUMP_BACK || type == VCV_JUMP_FORW || type == VCV_JUMP_IFNOT_FORW;
    }
    void number(pANTLR3_BASE_TREE node)
    {
        if (node == nullptr)
            return;
        // Visits a node before its children, which gives the output order. The first label gets 1,
        // as the map is still empty when its size is read. A nil node is a bare list holder and
        // has no type worth testing.
        if (!veltNodeIsNil(node) && isLabel(node))
            m_labels.insert(node, m_labels.size() + 1);
        for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(node); ++i)
            number(veltNodeChild(node, i));
    }
    // Writes the children first and wraps them with the node's own text. A leaf stands without
    // parentheses, and a nil node vanishes, leaving its children side by side: a list of x and y
    // reads "x y".
    QString write(pANTLR3_BASE_TREE node) const
    {
        if (node == nullptr)
            return QString();
        QStringList parts;
        for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(node); ++i)
            parts << write(veltNodeChild(node, i));
        if (veltNodeIsNil(node))
            return parts.join(' ');
        // The scope operator is needed, as the member function text hides the free function of the
        // same name.
        QString self = ::text(node);
        if (isLabel(node))
            self += QStringLiteral("#%1").arg(m_labels.value(node));
        if (isJump(node)) {
            // A jump is tied to its label by node address, not by name, so a jump to a copy of the
            // label or to a dropped one shows up as ">?".
            auto *label = static_cast<pANTLR3_BASE_TREE>(node->u);
            self += m_labels.contains(label) ? QStringLiteral(">%1").arg(m_labels.value(label)) : QStringLiteral(">?");
        }
        return parts.isEmpty() ? self : QStringLiteral("(%1 %2)").arg(self, parts.join(' '));
    }

    QHash<pANTLR3_BASE_TREE, int> m_labels;
    QString m_text;
};

class TstVeltCompiler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void detection_data();
    void detection();
    void instructions_data();
    void instructions();
    void tablesAfterCompilingWithAnInclude();
    void includeCompiledOnceAndImportLinked();
    void importInsideABodyLeavesTheBodyOpen();
    void classesInNestedGroups();
    void classInAnIncludeInsideAClass();
    void syntaxTreeIsLeftAsTheParserBuiltIt();
    void loopStacksAreBalancedAfterErrors();
    void declarationsWithErrorsReachNoTable_data();
    void declarationsWithErrorsReachNoTable();
    void missingEndOfQueryIsReported();
    void systemErrorEndsTheReporting();
    void includesNestToABoundedDepth();
    void refusedBodyIsPassedOverWhole_data();
    void refusedBodyIsPassedOverWhole();
    void stopEndsTheTreeCompilerAtOnce();

private:
    // Registers a source text under its name and returns its record, or null when the table
    // refuses it. The table gets its own heap copy of the text.
    SourceFileRecord *add(const char *name, const QByteArray &source, int32_t kind)
    {
        SourceFileRecord *record = nullptr;
        // addText takes no kind, so the kind has to be set on the table before the call.
        m_table->defaultKind = kind;
        const int result = m_table->addText(m_table, nullptr, nullptr, &record, strdup(source.constData()),
                                            static_cast<uint32_t>(source.size()), name, name, nullptr);
        return result == 0 ? record : nullptr;
    }
    // Sets the current file first: the type table reads it through the address given to it in init
    // and notes it as the source of each type.
    int compile(SourceFileRecord *record)
    {
        m_current = record;
        return record->compile(record, &m_constants, m_types, nullptr);
    }
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_folder->filePath(name));
        // A failed QVERIFY leaves only this helper; the calling test is marked as failed but runs
        // on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    pVeltCompiler compiler(SourceFileRecord *record) { return record->compiler; }

    std::unique_ptr<VeltMessageFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    // The source table holds the address of this code, and systemErrorEndsTheReporting reads it to
    // see that a system error arrived.
    int32_t m_abortCode = -1;
    SourceFileTable *m_table = nullptr;
    ConstantTable m_constants {};
    TypeTable *m_types = nullptr;
    // Shared with the type table by address, so it is a member and not a local of compile.
    SourceFileRecord *m_current = nullptr;
};

// The fixture comes first because the three tables are created with its messages, and the constant
// table comes before the type table, which reads constant values through it.
void TstVeltCompiler::init()
{
    m_fixture = std::make_unique<VeltMessageFixture>();
    m_folder = std::make_unique<QTemporaryDir>();
    QCOMPARE(createSourceFileTable(&m_table, &m_fixture->messages, m_fixture->compilerMessages, &m_abortCode,
                                   VELT_KIND_SOURCE),
             0);
    QCOMPARE(sourceFileTableSetIncludeFolder(m_table, m_folder->path().toLocal8Bit().constData()), 0);
    QCOMPARE(initConstantTable(&m_constants, nullptr, nullptr, &m_fixture->messages), 0);
    QCOMPARE(createTypeTable(&m_types, &m_current, &m_constants.valueAccess, &m_fixture->messages,
                             m_fixture->compilerMessages, lookupRecordDesignator, oneElement, nullptr, nullptr),
             0);
}

// The tables go before the fixture, whose messages they were created with, and before the folder
// is removed.
void TstVeltCompiler::cleanup()
{
    m_constants.release(&m_constants);
    m_table->release(m_table);
    m_types->release(m_types);
    m_folder.reset();
    m_fixture.reset();
}

// A message reads as severity (E or W), file, a letter for the source kind, line and column
// counted from 1, and the text. The result is 0 for a clean run or a warning and -1 for an error
// of the compiler.
void TstVeltCompiler::detection_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("result");

    // The break is the 14th character of the line, so the position is that of the statement and
    // not of the body.
    QTest::newRow("206 break outside a loop or switch")
        << QByteArray("f() { x = 1; break; return; }")
        << QStringList { "E main.vlt:s 1:14 Unzulässiges break: Es fehlt die umgebende for- oder while-Schleife." }
        << -1;
    // A switch gives a break somewhere to go but not a continue, so the continue is refused
    // although a switch surrounds it. Both statements share the message text.
    QTest::newRow("202 continue outside a loop, also inside a switch")
        << QByteArray("f() {\n switch (a) { case 1: { continue; } }\n return; }")
        << QStringList { "E main.vlt:s 2:25 Unzulässiges break: Es fehlt die umgebende for- oder while-Schleife." }
        << -1;
    QTest::newRow("203 a body name twice names the file and line of the first")
        << QByteArray("f() { return; }\n\ng(a) { return; }\n  f(b) { x = 1; return; }")
        << QStringList { "E main.vlt:s 4:3 Ein Rumpf mit diesem Namen ist bereits definiert: f: main.vlt Zeile 1" }
        << -1;
    // Tests both sides of the limit: the first name has 22 characters and passes, the second has
    // one more and is refused.
    QTest::newRow("105 a body name of 23 characters")
        << QByteArray("abcdefghijklmnopqrstuv() { return; }\nabcdefghijklmnopqrstuvw() { return; }")
        << QStringList { "E main.vlt:s 2:1 Der Bezeichner ist zu lang, max: 22, abcdefghijklmnopqrstuvw" } << -1;
    // Column 9 is where the quoted file name starts, after the word include and a blank.
    QTest::newRow("200 an include that cannot be read")
        << QByteArray("include \"fehlt.vli\";")
        << QStringList { "E main.vlt:s 1:9 Fehler beim Öffnen der Abfrage/des Include \"fehlt.vli\"" } << -1;
    // The inner error is found at the brace in column 13 of the included file, where a semicolon
    // was expected. The including file then adds its own message at the include statement.
    QTest::newRow("205 an include with errors is reported although an error was shown")
        << QByteArray("include \"kaputt.vli\";")
        << QStringList { "E kaputt.vli:i 1:13 Syntax-Fehler, erwartetes / tatsächliches Symbol: Semikolon / }",
                         "E main.vlt:s 1:9 Fehler beim Übersetzen einer Datei: \"kaputt.vli\"" }
        << -1;
    // The refusal code 77 comes from lookupRecordDesignator above, and the position is that of the
    // type's name.
    QTest::newRow("201 a type the type table refuses")
        << QByteArray("def T = (a = FEHLT);")
        << QStringList { "E main.vlt:s 1:5 Fehler beim Übersetzen eines Syntax-Teilbaumes: retc=77, T" } << -1;
    // The $ is reported with severity E, yet the result stays 0 and the rest of the body still
    // compiles.
    QTest::newRow("a lexer error the sink lets pass leaves the compiler's result")
        << QByteArray("f() { x = 1; $ return; }") << QStringList { "E main.vlt:s 1:14 Syntax-Fehler" } << 0;
    QTest::newRow("162 an include name starting with ZW is a warning")
        << QByteArray("include \"ZWbib.vli\";")
        << QStringList { "W main.vlt:s 1:1 Namen, die mit ZW beginnen, sind für das System reserviert:ZWbib.vli" }
        << 0;
    // The imported file opens and closes a class of its own. The break after it must still find
    // the while of the body that was open before, so no message is expected.
    QTest::newRow("a break after a class imported inside a loop of a class's body")
        << QByteArray("class A { f() { while (a > 0) { import \"klasse.vli\"; break; } return; } }") << QStringList {}
        << 0;
    // The continue has no loop either, but its error comes after one already shown and is held
    // back.
    QTest::newRow("only the first error is shown")
        << QByteArray("f() { break; continue; return; }")
        << QStringList { "E main.vlt:s 1:7 Unzulässiges break: Es fehlt die umgebende for- oder while-Schleife." }
        << -1;
}

void TstVeltCompiler::detection()
{
    QFETCH(QByteArray, source);
    QFETCH(QStringList, messages);
    QFETCH(int, result);
    // The include files are written for each row, whether its source names them or not. The first
    // lacks a semicolon on purpose.
    writeFile("kaputt.vli", "f() { x = 1 }");
    writeFile("ZWbib.vli", "g() { return; }");
    writeFile("klasse.vli", "class Z { z() { return; } }");
    SourceFileRecord *record = add("main.vlt", source, VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), result);
    QCOMPARE(m_fixture->reported, messages);
}

// Expected trees are in the notation of InstructionText. The include kind accepts bare statements,
// so the rows about loops and switches need no body around them.
void TstVeltCompiler::instructions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("instructions");

    // The closing brace of a body is kept as a line marker at the end of its block, after the
    // return.
    const QString end = QStringLiteral("(VCV_LINE })");
    // The variable section is written and so appears as var with its declaration. The union
    // section is absent and appears as a leaf with its token name, VLS_UNION, so the sections keep
    // their places.
    QTest::newRow("body: declarations copied, closing brace as line marker")
        << int(VELT_KIND_SOURCE) << QByteArray("f(*a(A,10), b) { var x(A,2); x = a; return x; }")
        << "(VLV_RUMPF_DEFINITION f (VLV_RUMPF_PARAMETER_LISTE (VLV_RUMPF_PARAMETER_REFERENCE a (VLV_FELDBES "
           "(VLV_FELDZWCC_FIX A 10))) (VLV_RUMPF_PARAMETER_VALUE b b)) (VLV_BLOCK (var (VLV_VARBES x (VLV_FELDBES "
           "(VLV_FELDZWCC_FIX A 2)))) VLS_UNION (= x a) (return x) "
           + end + "))";
    // Gives the tree of one member of type X: for "x" and 1 it is (VLV_TYPDEKL x (VLV_FELDBES
    // (VLV_FELDZWCC_FIX X 1))).
    const auto member = [](const char *name, int length) {
        return QStringLiteral("(VLV_TYPDEKL %1 (VLV_FELDBES (VLV_FELDZWCC_FIX X %2)))").arg(name).arg(length);
    };
    QTest::newRow("a union of three alternatives is copied")
        << int(VELT_KIND_SOURCE) << QByteArray("def T = (x(X,1), { a(X,1) | b(X,2) | c(X,3) });")
        << "(def T (VLV_STRUKTURLISTE " + member("x", 1) + " (VLV_FELDUNION (VLV_STRUKTURLISTE " + member("a", 1)
               + ") (VLV_STRUKTURLISTE " + member("b", 2) + ") (VLV_STRUKTURLISTE " + member("c", 3) + "))))";
    // Only a field of one part without an index loses its wrappers: c and e become plain names,
    // while a.b and d[1] keep VLV_FELD. The header has no return, so it shows the token name
    // VLS_RETURN where main shows return.
    QTest::newRow("query: header, main, a single-part field without its wrappers")
        << int(VELT_KIND_QUERY) << QByteArray("header() { a.b = 1; }\nmain() { c = d[1] + e; return; }")
        << "(VLV_RUMPF_DEFINITION header VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION (= (VLV_FELD "
           "(VLV_FELDTEIL a) (VLV_FELDTEIL b)) 1) VLS_RETURN "
           + end + ")) (VLV_RUMPF_DEFINITION main VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION (= c (+ "
             "(VLV_FELD (VLV_FELDTEIL d 1)) e)) return "
           + end + "))";
    // A false condition jumps to label 1. A true one runs the block and jumps over the else part
    // to label 2. As there is no else part, both labels end up side by side.
    QTest::newRow("if without else: both labels follow each other")
        << int(VELT_KIND_INCLUDE) << QByteArray("if (a == 1) { b = 2; }")
        << "(VLV_BLOCK (== a 1) VCV_JUMP_IFNOT_FORW>1 (= b 2) VCV_JUMP_FORW>2 VCV_LABEL_BACK#1 VCV_LABEL_BACK#2)";
    // A call used as a statement is followed by VCV_POP1, which drops the result that nobody
    // reads. The else part lies between labels 1 and 2.
    QTest::newRow("if with else")
        << int(VELT_KIND_INCLUDE) << QByteArray("if (!(a < 1) && b.c[2] <> \"x\") { f(); } else { g(1, \"y\"); }")
        << "(VLV_BLOCK (&& (! (< a 1)) (<> (VLV_FELD (VLV_FELDTEIL b) (VLV_FELDTEIL c 2)) \"x\")) VCV_JUMP_IFNOT_FORW>1 "
           "(VLV_AUFRUF f) VCV_POP1 VCV_JUMP_FORW>2 VCV_LABEL_BACK#1 (VLV_AUFRUF g 1 \"y\") VCV_POP1 VCV_LABEL_BACK#2)";
    // Label 1 is the head and label 4 the exit, so break jumps to 4 and continue goes back to 1.
    // The if still writes its own jump to 3 after the break, and the loop its own jump back after
    // the continue.
    QTest::newRow("while with break and continue inside an if")
        << int(VELT_KIND_INCLUDE) << QByteArray("while (a in (1, 2)) { if (b > 0) { break; } continue; }")
        << "(VLV_BLOCK VCV_LABEL_FORW#1 (in a 1 2) VCV_JUMP_IFNOT_FORW>4 (> b 0) VCV_JUMP_IFNOT_FORW>2 "
           "(VCV_LINE break) VCV_JUMP_FORW>4 VCV_JUMP_FORW>3 VCV_LABEL_BACK#2 VCV_LABEL_BACK#3 (VCV_LINE continue) "
           "VCV_JUMP_BACK>1 VCV_JUMP_BACK>1 VCV_LABEL_BACK#4)";
    QTest::newRow("empty while")
        << int(VELT_KIND_INCLUDE) << QByteArray("while (a != 1) { }")
        << "(VLV_BLOCK VCV_LABEL_FORW#1 (!= a 1) VCV_JUMP_IFNOT_FORW>2 VCV_JUMP_BACK>1 VCV_LABEL_BACK#2)";
    // A continue must not skip the step, or the loop would never advance. It therefore goes
    // forward to label 2, which stands before the increment, and only the jump after that returns
    // to the head.
    QTest::newRow("for without step, continue goes forward to the step")
        << int(VELT_KIND_INCLUDE) << QByteArray("for (i, 1, n) { continue; }")
        << "(VLV_BLOCK (VL_ZUWEISUNG i 1) VCV_LABEL_FORW#1 (VL_KLEINER_GLEICH i n) VCV_JUMP_IFNOT_FORW>3 "
           "(VCV_LINE continue) VCV_JUMP_FORW>2 VCV_LABEL_BACK#2 (VCV_INKREMENT i) VCV_JUMP_BACK>1 VCV_LABEL_BACK#3)";
    // The sign of the step picks both comparison and operator: 2 gives i <= 9 and i + 2, while -3
    // gives j >= 1 and j - 3 with the sign taken off the literal.
    QTest::newRow("for counting up and down")
        << int(VELT_KIND_INCLUDE) << QByteArray("for (i, 1, 9, 2) { } for (j, 9, 1, -3) { break; }")
        << "(VLV_BLOCK (VL_ZUWEISUNG i 1) VCV_LABEL_FORW#1 (VL_KLEINER_GLEICH i 9) VCV_JUMP_IFNOT_FORW>3 "
           "VCV_LABEL_BACK#2 (VL_ZUWEISUNG i (VL_PLUS i 2)) VCV_JUMP_BACK>1 VCV_LABEL_BACK#3 "
           "(VL_ZUWEISUNG j 9) VCV_LABEL_FORW#4 (VL_GROESSER_GLEICH j 1) VCV_JUMP_IFNOT_FORW>6 (VCV_LINE break) "
           "VCV_JUMP_FORW>6 VCV_LABEL_BACK#5 (VL_ZUWEISUNG j (VL_MINUS j 3)) VCV_JUMP_BACK>4 VCV_LABEL_BACK#6)";
    // The switch value stays on the stack while the cases are compared. The first comparison
    // copies it with VCV_DUP1; a further one uses VCV_DUP2, as the result of the previous
    // comparison lies on top, and VCV_SWITCH_ODER joins the two. VCV_POP1 drops the value once a
    // case matches or when none did. Break goes to the switch's exit, label 4, and continue to the
    // loop's head, label 1.
    QTest::newRow("switch: constants by value and name, break to the switch's exit, no default")
        << int(VELT_KIND_INCLUDE)
        << QByteArray("while (a > 0) { switch (x) { case 1, K, \"3\": { break; } case 4: { continue; } } }")
        << "(VLV_BLOCK VCV_LABEL_FORW#1 (> a 0) VCV_JUMP_IFNOT_FORW>5 (VCV_LINE switch) x (VCV_LINE case) "
           "(VL_GLEICH VCV_DUP1 1) (VL_GLEICH VCV_DUP2 (VCV_CONST_VALUE K)) VCV_SWITCH_ODER (VL_GLEICH VCV_DUP2 \"3\") "
           "VCV_SWITCH_ODER VCV_JUMP_IFNOT_FORW>2 VCV_POP1 (VCV_LINE break) VCV_JUMP_FORW>4 VCV_JUMP_FORW>4 "
           "VCV_LABEL_BACK#2 (VCV_LINE case) (VL_GLEICH VCV_DUP1 4) VCV_JUMP_IFNOT_FORW>3 VCV_POP1 (VCV_LINE continue) "
           "VCV_JUMP_BACK>1 VCV_JUMP_FORW>4 VCV_LABEL_BACK#3 VCV_POP1 VCV_LABEL_BACK#4 VCV_JUMP_BACK>1 VCV_LABEL_BACK#5)";
    // The switch's exit, label 3, must be forgotten once the switch ends: the continue after it
    // goes back to label 1, the head of the while.
    QTest::newRow("continue after a switch goes to its loop")
        << int(VELT_KIND_INCLUDE) << QByteArray("while (a > 0) { switch (x) { case 1: { break; } } continue; }")
        << "(VLV_BLOCK VCV_LABEL_FORW#1 (> a 0) VCV_JUMP_IFNOT_FORW>4 (VCV_LINE switch) x (VCV_LINE case) "
           "(VL_GLEICH VCV_DUP1 1) VCV_JUMP_IFNOT_FORW>2 VCV_POP1 (VCV_LINE break) VCV_JUMP_FORW>3 "
           "VCV_JUMP_FORW>3 VCV_LABEL_BACK#2 VCV_POP1 VCV_LABEL_BACK#3 (VCV_LINE continue) VCV_JUMP_BACK>1 "
           "VCV_JUMP_BACK>1 VCV_LABEL_BACK#4)";
    // The inner continue goes back to label 2, the head of the while, and the outer one forward to
    // label 6, the step of the for. A target left over from the switch or the inner loop would
    // show as a wrong number.
    QTest::newRow("continue after a switch in nested loops goes to its own loop")
        << int(VELT_KIND_INCLUDE)
        << QByteArray("for (i, 1, n) { while (a > 0) { switch (x) { case 1: { y = 1; } } continue; } continue; }")
        << "(VLV_BLOCK (VL_ZUWEISUNG i 1) VCV_LABEL_FORW#1 (VL_KLEINER_GLEICH i n) VCV_JUMP_IFNOT_FORW>7 "
           "VCV_LABEL_FORW#2 (> a 0) VCV_JUMP_IFNOT_FORW>5 (VCV_LINE switch) x (VCV_LINE case) (VL_GLEICH "
           "VCV_DUP1 1) VCV_JUMP_IFNOT_FORW>3 VCV_POP1 (= y 1) VCV_JUMP_FORW>4 VCV_LABEL_BACK#3 VCV_POP1 "
           "VCV_LABEL_BACK#4 (VCV_LINE continue) VCV_JUMP_BACK>2 VCV_JUMP_BACK>2 VCV_LABEL_BACK#5 (VCV_LINE "
           "continue) VCV_JUMP_FORW>6 VCV_LABEL_BACK#6 (VCV_INKREMENT i) VCV_JUMP_BACK>1 VCV_LABEL_BACK#7)";
    // The default part drops the switch value itself, so no VCV_POP1 follows it before the exit
    // label, unlike in a switch without default. The value -2 arrives as a literal node of its own
    // for negative numbers.
    QTest::newRow("switch with default")
        << int(VELT_KIND_INCLUDE) << QByteArray("switch (x + 1) { case -2: { y = 1; } default: { y = 2; } }")
        << "(VLV_BLOCK (VCV_LINE switch) (+ x 1) (VCV_LINE case) (VL_GLEICH VCV_DUP1 (VLV_MINUS_INT_LITERAL 2)) "
           "VCV_JUMP_IFNOT_FORW>1 VCV_POP1 (= y 1) VCV_JUMP_FORW>2 VCV_LABEL_BACK#1 (VCV_LINE default) VCV_POP1 "
           "(= y 2) VCV_LABEL_BACK#2)";
    // An assignment of noround(...) turns into a noround node that holds the target and the
    // expression, and a ceil with two arguments into VLV_CEIL2. The value of pow is dropped with
    // VCV_POP1, while the bare rad is followed by no pop.
    QTest::newRow("expressions stay operator trees; a function as statement is discarded")
        << int(VELT_KIND_INCLUDE)
        << QByteArray("a = -(b + 1) * ~c; d = noround(sin(e) / ceil(f, 2)); x = \"a\" /+ y /- z; pow(1, 2); rad;")
        << "(VLV_BLOCK (= a (* (VLV_UNARY_MINUS (+ b 1)) (~ c))) (noround d (/ (sin e) (VLV_CEIL2 f 2))) "
           "(= x (/+ \"a\" (/- y z))) (pow 1 2) VCV_POP1 rad)";

    // Each indexed field is tried by two predicates that hold the fields inside its index: only
    // the memo of what they matched keeps this from taking exponential time.
    QByteArray field("z");
    QString fieldTree = QStringLiteral("z");
    // Grows the source and the expected tree in step: after two rounds the source is a[a[z]] and
    // the tree holds one field inside the index of the other.
    for (int level = 0; level < 24; ++level) {
        field = "a[" + field + "]";
        fieldTree = QStringLiteral("(VLV_FELD (VLV_FELDTEIL a %1))").arg(fieldTree);
    }
    QTest::newRow("fields nested twenty-four deep in indexes")
        << int(VELT_KIND_INCLUDE) << QByteArray("x = " + field + ";") << "(VLV_BLOCK (= x " + fieldTree + "))";
}

// Compiles the row's source, writes the result tree as text and compares it. A row also fails if
// anything was reported, even a warning.
void TstVeltCompiler::instructions()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, source);
    QFETCH(QString, instructions);
    SourceFileRecord *record = add(kind == VELT_KIND_INCLUDE ? "main.vli" : "main.vlt", source, kind);
    QVERIFY(record);
    QCOMPARE(compile(record), 0);
    QCOMPARE(InstructionText(record->resultTree).text(), instructions);
    QVERIFY(m_fixture->reported.isEmpty());
}

// Looks up a body of the class by name and gives null when there is none, so the tests also use it
// to show that a body was not recorded.
static Rumpf *rumpfNamed(Klasse *klasse, const char *name)
{
    return static_cast<Rumpf *>(klasse->rumpfe->get(klasse->rumpfe, const_cast<char *>(name)));
}

// Lists the classes in the iterator's order, with the default class among them; it is the one
// without a class node. The iterator must be moved by next before value is read.
static QList<Klasse *> classesOf(pVeltCompiler ctx)
{
    QList<Klasse *> classes;
    HashTableIterator *iterator = createHashTableIterator(ctx->klassen);
    while (iterator->hasNext(iterator)) {
        iterator->next(iterator);
        classes << static_cast<Klasse *>(iterator->value(iterator));
    }
    iterator->release(iterator);
    return classes;
}

void TstVeltCompiler::tablesAfterCompilingWithAnInclude()
{
    writeFile("teil.vli", "const M = 1;\ndef U = (c(X,4));\nh(r) { return; }\n");
    SourceFileRecord *record = add("main.vlt",
                                   "include \"teil.vli\";\n"
                                   "const N = 5, S = \"s\";\n"
                                   "def T = (a(X,10), b(9,3));\n"
                                   "var g(X,1); varparam v = 1XY;\n"
                                   "f(*p(X,1), q) { var s = (x(X,2), y(X,3)), n(9,2), t[] = (z(X,1)); return; }\n"
                                   "class K [7] (\"Kunde\") { m() { return; } f() { return; } }\n",
                                   VELT_KIND_SOURCE);
    QVERIFY(record);
    const int result = compile(record);
    // Compared ahead of the result, so that a failure shows the messages and not just a -1.
    QCOMPARE(m_fixture->reported, QStringList());
    QCOMPARE(result, 0);
    SourceFileRecord *include = static_cast<SourceFileRecord *>(m_table->records->get(m_table->records,
                                                                                      const_cast<char *>("teil.vli")));
    QVERIFY(include);
    QCOMPARE(QByteArray(include->includeName), QByteArray("teil.vli"));
    QVERIFY(include->compiler);
    QCOMPARE(m_current, record);  // the type table's current file is restored after the include

    // The include statement's output node leads to the included file.
    pANTLR3_BASE_TREE first = veltNodeChild(record->resultTree, 0);
    QCOMPARE(veltNodeType(first), ANTLR3_UINT32(VLS_INCLUDE));
    QCOMPARE(first->u, static_cast<void *>(include));

    pVeltCompiler ctx = compiler(record);
    // The main file's compiler owns the class table and the include's compiler only borrows the
    // same pointer, so just one of them may free it.
    QCOMPARE(ctx->ownsTables, 1u);
    QCOMPARE(include->compiler->ownsTables, 0u);
    QCOMPARE(include->compiler->klassen, ctx->klassen);
    // The two are the default class, which takes the bodies outside any class, and K.
    QCOMPARE(ctx->klassen->size(ctx->klassen), 2u);
    Klasse *global = ctx->defaultKlasse;
    QCOMPARE(static_cast<Klasse *>(ctx->klassen->getI(ctx->klassen, 0)), global);
    QCOMPARE(*ctx->currentKlasseCell, global);
    QVERIFY(!global->classNode);
    QCOMPARE(global->rumpfe->size(global->rumpfe), 3u);  // the default body, f, and h of the include
    // With no body open, the class stands on its default body; declarations outside a body, such
    // as g and v, land there.
    QCOMPARE(global->currentRumpf, global->defaultRumpf);
    QCOMPARE(global->defaultRumpf->variables->count, 2u);  // g and the varparam v

    Rumpf *f = rumpfNamed(global, "f");
    QVERIFY(f);
    QCOMPARE(f->sourceFile, record);
    QCOMPARE(f->getLine(f), 5u);
    QCOMPARE(f->parameters->count, 2u);
    QCOMPARE(text(static_cast<pANTLR3_BASE_TREE>(f->parameters->get(f->parameters, 0))), QStringLiteral("VLV_RUMPF_PARAMETER_REFERENCE"));
    // The three are s, n and t; the parameters p and q are counted in their own list.
    QCOMPARE(f->variables->count, 3u);
    QVERIFY(f->structures->get(f->structures, const_cast<char *>("t")));  // a dynamic table of a structure
    auto *structure = static_cast<VeltType *>(f->structures->get(f->structures, const_cast<char *>("s")));
    QVERIFY(structure);
    // The sum of the members x with 2 and y with 3. The structure is found under the name of its
    // variable, though its own name is empty because no def gave it one.
    QCOMPARE(structure->length, 5);
    QCOMPARE(structure->line, 5);
    QCOMPARE(structure->name[0], '\0');
    // The loops and switches of a body must have taken their targets off again by its end.
    QCOMPARE(f->breakTargets->size(f->breakTargets), 0u);

    Rumpf *h = rumpfNamed(global, "h");
    QVERIFY(h);
    QCOMPARE(h->sourceFile, include);
    QCOMPARE(h->getLine(h), 3u);
    QCOMPARE(h->parameters->count, 1u);

    Klasse *kunde = nullptr;
    for (Klasse *klasse : classesOf(ctx))
        if (klasse != global)
            kunde = klasse;
    QVERIFY(kunde);
    QVERIFY(kunde->classNode);
    QCOMPARE(text(veltNodeChild(kunde->classNode, 0)), QStringLiteral("K"));
    QCOMPARE(text(veltNodeChild(kunde->classNode, 1)), QStringLiteral("7"));
    QCOMPARE(text(veltNodeChild(kunde->classNode, 2)),
             QStringLiteral("\"Kunde\""));
    // The class has a default body of its own besides m and f.
    QCOMPARE(kunde->rumpfe->size(kunde->rumpfe), 3u);
    QVERIFY(rumpfNamed(kunde, "m"));
    // Body names are unique within a class only: K's f is a different body from the f outside it.
    QVERIFY(rumpfNamed(kunde, "f") != f);
    QVERIFY(!rumpfNamed(global, "m"));

    QStringList constants;
    for (ANTLR3_UINT32 i = 0; i < m_constants.entries->count; ++i) {
        auto *entry = static_cast<ConstantEntry *>(m_constants.entries->get(m_constants.entries, i));
        constants << QStringLiteral("%1 %2").arg(text(veltNodeChild(entry->definition, 0)),
                                                 QString::fromUtf8(entry->source->name));
    }
    // The include is compiled where its statement stands, ahead of the rest of main.vlt, so M
    // comes first and each entry remembers the file it was written in.
    QCOMPARE(constants, (QStringList { "M teil.vli", "N main.vlt", "S main.vlt" }));
    auto *t = static_cast<VeltType *>(m_types->typesByName->get(m_types->typesByName, const_cast<char *>("T")));
    auto *u = static_cast<VeltType *>(m_types->typesByName->get(m_types->typesByName, const_cast<char *>("U")));
    QVERIFY(t && u);
    QCOMPARE(t->source, record);
    // The sum of a with 10 and b with 3.
    QCOMPARE(t->length, 13);
    QCOMPARE(u->source, include);
}

void TstVeltCompiler::includeCompiledOnceAndImportLinked()
{
    writeFile("a.vli", "g() { return; }");
    SourceFileRecord *record = add("main.vlt", "include \"a.vli\";\ninclude \"a.vli\";\nf() { import \"a.vli\"; return; }",
                                   VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), 0);
    QVERIFY(m_fixture->reported.isEmpty());  // g is defined once: the file is compiled once
    // The two records are main.vlt and a.vli; the second include and the import add none.
    QCOMPARE(m_table->records->size(m_table->records), 2u);
    auto *included = static_cast<SourceFileRecord *>(m_table->records->get(m_table->records, const_cast<char *>("a.vli")));
    QVERIFY(included && included->compiler);
    pANTLR3_BASE_TREE tree = record->resultTree;
    auto child = [](pANTLR3_BASE_TREE node, ANTLR3_UINT32 i) { return veltNodeChild(node, i); };
    // Only the first include statement carries the link to the included file. The repeated one has
    // a null pointer, while the import below is linked again.
    QCOMPARE(child(tree, 0)->u, static_cast<void *>(included));
    QCOMPARE(child(tree, 1)->u, nullptr);
    // The third top-level node is f, and its third child, after name and parameters, is the block.
    // The block starts with the places for var and union, so the import is its child 2.
    pANTLR3_BASE_TREE body = child(child(tree, 2), 2);
    pANTLR3_BASE_TREE import = child(body, 2);
    QCOMPARE(veltNodeType(import), ANTLR3_UINT32(VLS_IMPORT));
    QCOMPARE(import->u, static_cast<void *>(included));
}

// A body file imported inside a body: its bodies are not recorded (a body is open), and it leaves
// the importing body open, so a break after the import still finds its loop.
void TstVeltCompiler::importInsideABodyLeavesTheBodyOpen()
{
    writeFile("b.vli", "g() { return; }");
    // The break is placed after the import on purpose: if the imported file closed the body f, the
    // loop would be lost and the break refused.
    SourceFileRecord *record = add("main.vlt", "f() { while (a > 0) { import \"b.vli\"; break; } return; }",
                                   VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), 0);
    QVERIFY(m_fixture->reported.isEmpty());
    Klasse *global = compiler(record)->defaultKlasse;
    QVERIFY(rumpfNamed(global, "f"));
    QVERIFY(!rumpfNamed(global, "g"));
    // Once f ends, the class is back on its default body.
    QCOMPARE(global->currentRumpf, global->defaultRumpf);
}

// Class groups leave no class entry of their own: A, B from the inner group, and the default class
// make three.
void TstVeltCompiler::classesInNestedGroups()
{
    SourceFileRecord *record = add("main.vlt",
                                   "classgroup (G, 1, 2) { class A { a() { return; } }\n"
                                   "  classgroup (H, 3, N) { class B [4] (x.y) { a() { return; } } } }\n"
                                   "a() { return; }",
                                   VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), 0);
    QVERIFY(m_fixture->reported.isEmpty());
    pVeltCompiler ctx = compiler(record);
    QCOMPARE(ctx->klassen->size(ctx->klassen), 3u);
    QStringList classes;
    for (Klasse *klasse : classesOf(ctx)) {
        if (klasse->classNode != nullptr)
            classes << text(veltNodeChild(klasse->classNode, 0));
        QVERIFY(rumpfNamed(klasse, "a"));  // one body a per class, and one outside: no 203
    }
    // Sorted so that the comparison does not depend on the order of the class table.
    classes.sort();
    QCOMPARE(classes, (QStringList { "A", "B" }));
}

// The bodies after an include that holds a class of its own still belong to the enclosing class.
void TstVeltCompiler::classInAnIncludeInsideAClass()
{
    writeFile("klasse.vli", "class Z { z() { return; } }");
    // Both files' classes and the outer level get a body here, and g is defined twice. Were the
    // second class to stay open or A to be closed by the include, the first g would be filed in
    // the wrong class.
    SourceFileRecord *record = add("main.vlt",
                                   "class A { include \"klasse.vli\"; g() { return; } }\n"
                                   "g() { return; }",
                                   VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), 0);
    QVERIFY(m_fixture->reported.isEmpty());
    pVeltCompiler ctx = compiler(record);
    QCOMPARE(ctx->klassen->size(ctx->klassen), 3u);
    QMap<QString, QStringList> bodies;
    for (Klasse *klasse : classesOf(ctx)) {
        // The default class has no node and goes under the empty name.
        const QString name = klasse->classNode != nullptr ? text(veltNodeChild(klasse->classNode, 0)) : QString();
        for (const char *body : { "g", "z" })
            if (rumpfNamed(klasse, body))
                bodies[name] << body;
    }
    QCOMPARE(bodies, (QMap<QString, QStringList> { { "", { "g" } }, { "A", { "g" } }, { "Z", { "z" } } }));
}

// A tree that does not fit the grammar is reported and resynchronised; no node is made up for a
// missing one (such a node would share, and rename, the token of a real one).
void TstVeltCompiler::syntaxTreeIsLeftAsTheParserBuiltIt()
{
    // The record has an empty text and only stands for the file in messages; the tree comes from
    // the builder below.
    SourceFileRecord *record = add("main.vlt", "", VELT_KIND_QUERY);
    VeltTreeBuilder b;
    pANTLR3_BASE_TREE returnNode = b.node(VLS_RETURN, "return", {}, 1, 10);
    pANTLR3_BASE_TREE body = b.node(VLV_RUMPF_DEFINITION, "VLV_RUMPF_DEFINITION",
                                    { b.node(VL_BUCHSTABEN_ZAHLEN_FOLGE, "f"), b.node(VLV_RUMPF_PARAMETER_LISTE, "VLV_RUMPF_PARAMETER_LISTE"),
                                      b.node(VLV_BLOCK, "VLV_BLOCK", { b.node(VLS_VAR, "var"), b.node(VLS_UNION, "union"), returnNode }) });
    pANTLR3_COMMON_TREE_NODE_STREAM nodes = antlr3CommonTreeNodeStreamNewTree(body, 0);
    pVeltCompiler ctx = createCompiler(nodes, &m_fixture->messages, m_table, record, &m_constants, m_types, nullptr,
                                       nodes->stringFactory, nullptr);
    QVERIFY(ctx);
    // The compiler is created directly and not through the record's compile, so the test installs
    // the error display itself; without it the fixture would see no message.
    ctx->pTreeParser->rec->displayRecognitionError = compilerErrorDisplay;
    ctx->vc_programm(ctx);
    QCOMPARE(ctx->pTreeParser->rec->state->errorCount, 1u);
    QCOMPARE(m_fixture->reported.size(), 1);
    // The return node must keep its text, which shows that the recovery did not rename its token.
    QCOMPARE(text(returnNode), QStringLiteral("return"));
    // The error must not leave f open, yet f itself stays recorded.
    QCOMPARE(ctx->defaultKlasse->currentRumpf, ctx->defaultKlasse->defaultRumpf);
    QVERIFY(rumpfNamed(ctx->defaultKlasse, "f"));
    // The compiler reads from the node stream and uses its string factory, so it is freed first.
    ctx->free(ctx);
    nodes->free(nodes);
}

// A loop or switch whose body does not fit the grammar still takes its labels off the stacks.
void TstVeltCompiler::loopStacksAreBalancedAfterErrors()
{
    SourceFileRecord *record = add("main.vli", "", VELT_KIND_INCLUDE);
    VeltTreeBuilder b;
    // Makes a block with an assignment whose left side is a case node, which no rule accepts. It
    // is a function because the while and the switch each need nodes of their own.
    auto brokenBlock = [&b] {
        return b.node(VLV_BLOCK, "VLV_BLOCK", { b.node(VL_ZUWEISUNG, "=", { b.node(VLS_CASE, "case"), b.node(VL_POS_INT_LITERAL, "1") }) });
    };
    pANTLR3_BASE_TREE whileNode = b.node(VLS_WHILE, "while",
                                { b.node(VL_GLEICH, "==", { b.node(VLV_FELD, "VLV_FELD", { b.node(VLV_FELDTEIL, "VLV_FELDTEIL", { b.node(VL_EINZELBUCHSTABE, "a") }) }),
                                                           b.node(VL_POS_INT_LITERAL, "1") }),
                                  brokenBlock() });
    pANTLR3_BASE_TREE switchNode = b.node(VLS_SWITCH, "switch",
                                { b.node(VL_POS_INT_LITERAL, "1"),
                                  b.node(VLS_CASE, "case", { b.node(VL_POS_INT_LITERAL, "1"), brokenBlock() }) });
    // Both statements go into one list, so the switch is compiled after the error in the while and
    // shows that the compiler found its way on.
    pANTLR3_BASE_TREE list = b.list({ whileNode, switchNode });
    pANTLR3_COMMON_TREE_NODE_STREAM nodes = antlr3CommonTreeNodeStreamNewTree(list, 0);
    pVeltCompiler ctx = createCompiler(nodes, &m_fixture->messages, m_table, record, &m_constants, m_types, nullptr,
                                       nodes->stringFactory, nullptr);
    QVERIFY(ctx);
    ctx->vc_includedatei(ctx);
    Rumpf *rumpf = ctx->defaultKlasse->defaultRumpf;
    // A target left here would let a later break or continue outside a loop jump to a label that
    // is already done.
    QCOMPARE(rumpf->breakTargets->size(rumpf->breakTargets), 0u);
    QCOMPARE(rumpf->continueTargets->size(rumpf->continueTargets), 0u);
    QVERIFY(ctx->pTreeParser->rec->state->errorCount > 0);
    ctx->free(ctx);
    nodes->free(nodes);
}

// A part of a declaration that fails recovers from its error itself; the declaration still
// goes to no table.
void TstVeltCompiler::declarationsWithErrorsReachNoTable_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<IncludeTree>("tree");

    // The lexer gives a single letter a token type of its own, so a hand-built name needs the type
    // that fits its length.
    const auto name = [](VeltTreeBuilder &b, const char *text) {
        return b.node(strlen(text) == 1 ? VL_EINZELBUCHSTABE : VL_BUCHSTABEN_ZAHLEN_FOLGE, text);
    };
    const auto field = [](VeltTreeBuilder &b) {
        return b.node(VLV_FELDBES, "VLV_FELDBES",
                      { b.node(VLV_FELDZWCC_FIX, "VLV_FELDZWCC_FIX",
                               { b.node(VL_EINZELBUCHSTABE, "A"), b.node(VL_POS_INT_LITERAL, "1") }) });
    };
    // The only row with source text; its empty tree function sends the test down the branch that
    // compiles it.
    QTest::newRow("a constant whose value is a name") << QByteArray("const B = A;") << IncludeTree();
    QTest::newRow("a variable with four dimensions")
        << QByteArray() << IncludeTree([=](VeltTreeBuilder &b) {
               // Index nodes are added one by one to reach four, one more than the three extents
               // that oneElement fills.
               pANTLR3_BASE_TREE dimensions = b.node(VLV_INDEX_FIX, "VLV_INDEX_FIX");
               for (const char *n : { "1", "2", "3", "4" })
                   dimensions->addChild(dimensions, b.node(VL_POS_INT_LITERAL, n));
               return b.node(VLS_VAR, "var", { b.node(VLV_VARBES, "VLV_VARBES", { name(b, "v"), field(b), dimensions }) });
           });
    QTest::newRow("a type with a member of open size")
        << QByteArray() << IncludeTree([=](VeltTreeBuilder &b) {
               return b.node(VLS_DEF, "def",
                             { name(b, "T"),
                               b.node(VLV_STRUKTURLISTE, "VLV_STRUKTURLISTE",
                                      { b.node(VLV_TYPDEKL, "VLV_TYPDEKL",
                                               { name(b, "m"), field(b), b.node(VLV_INDEX_ALLOC, "VLV_INDEX_ALLOC") }) }) });
           });
    // The member m is valid; only e, whose structure has no members, is wrong. The error thus lies
    // one level below the variable that must be kept out.
    const auto emptyInside = [=](VeltTreeBuilder &b) {
        return b.node(VLV_STRUKTURLISTE, "VLV_STRUKTURLISTE",
                      { b.node(VLV_TYPDEKL, "VLV_TYPDEKL", { name(b, "m"), field(b) }),
                        b.node(VLV_TYPDEKL, "VLV_TYPDEKL", { name(b, "e"), b.node(VLV_STRUKTURLISTE, "VLV_STRUKTURLISTE") }) });
    };
    QTest::newRow("a variable with a member of an empty structure")
        << QByteArray() << IncludeTree([=](VeltTreeBuilder &b) {
               return b.node(VLS_VAR, "var", { b.node(VLV_VARBES, "VLV_VARBES", { name(b, "s"), emptyInside(b) }) });
           });
}

void TstVeltCompiler::declarationsWithErrorsReachNoTable()
{
    QFETCH(QByteArray, source);
    QFETCH(IncludeTree, tree);
    // Compared with the size afterwards, so the test does not rely on the type table starting
    // empty.
    const ANTLR3_UINT32 typesBefore = m_types->typesByName->size(m_types->typesByName);
    if (tree) {
        SourceFileRecord *record = add("main.vli", "", VELT_KIND_INCLUDE);
        // Done by hand, as this branch does not go through the compile helper.
        m_current = record;
        VeltTreeBuilder b;
        pANTLR3_COMMON_TREE_NODE_STREAM nodes = antlr3CommonTreeNodeStreamNewTree(b.list({ tree(b) }), 0);
        pVeltCompiler ctx = createCompiler(nodes, &m_fixture->messages, m_table, record, &m_constants, m_types, nullptr,
                                           nodes->stringFactory, nullptr);
        QVERIFY(ctx);
        ctx->pTreeParser->rec->displayRecognitionError = compilerErrorDisplay;
        ctx->vc_includedatei(ctx);
        // Declarations outside a body would go to the default body of the default class, so that
        // is where a leftover variable would show.
        QCOMPARE(ctx->defaultKlasse->defaultRumpf->variables->count, 0u);
        ctx->free(ctx);
        nodes->free(nodes);
    } else {
        SourceFileRecord *record = add("main.vlt", source, VELT_KIND_SOURCE);
        QVERIFY(record);
        QCOMPARE(compile(record), -1);
        QCOMPARE(compiler(record)->defaultKlasse->defaultRumpf->variables->count, 0u);
    }
    QVERIFY(!m_fixture->reported.isEmpty());
    QCOMPARE(m_constants.entries->count, 0u);
    QCOMPARE(m_types->typesByName->size(m_types->typesByName), typesBefore);
}

// A token where the query must end is no token the parser can make up: the mismatch is reported.
void TstVeltCompiler::missingEndOfQueryIsReported()
{
    // The body of r closes at column 6, so the brace at column 8 has nothing to close. The r after
    // it gives the recovery a token it could wrongly take for a new start.
    SourceFileRecord *record = add("main.vlt", "r() {} } r", VELT_KIND_QUERY);
    QVERIFY(record);
    QCOMPARE(compile(record), -1);
    QVERIFY(!m_fixture->reported.isEmpty());
    QCOMPARE(m_fixture->reported.last(), QStringLiteral("E main.vlt:d 1:8 Überflüssige geschweifte Klammer zu."));
}

// A system error is not shown; after it nothing is, not even a failed include.
void TstVeltCompiler::systemErrorEndsTheReporting()
{
    // The source compiles without errors; it only supplies a recognizer and a tree on which the
    // exceptions can then be raised by hand.
    SourceFileRecord *record = add("main.vlt", "f() { return; }", VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), 0);
    pANTLR3_BASE_RECOGNIZER recognizer = compiler(record)->pTreeParser->rec;
    pANTLR3_BASE_TREE body = static_cast<pANTLR3_BASE_TREE>(record->resultTree);
    veltRaiseSystemException(record, body);
    QCOMPARE(recognizer->state->exception->type, ANTLR3_UINT32(VC_SYSTEM_EXCEPTION));
    recognizer->reportError(recognizer);
    QCOMPARE(m_abortCode, 1);
    // ANTLR swallows further errors while this flag is set. Clearing it lets the second error pass
    // reportError, so its silence is due to the earlier system error; the count of 2 shows that
    // both arrived.
    recognizer->state->errorRecovery = ANTLR3_FALSE;
    raiseCompileException(recognizer, body);
    recognizer->reportError(recognizer);
    QVERIFY(m_fixture->reported.isEmpty());
    QCOMPARE(recognizer->state->errorCount, 2u);
}

// Each include level compiles on the stack of the one above: a chain of includes deeper than the
// bound fails at the bound instead of exhausting the stack.
void TstVeltCompiler::includesNestToABoundedDepth()
{
    // The chain is five files longer than the bound, and each file includes the next. The last one
    // names a file that does not exist, but compilation must stop before it gets there.
    const int files = VELT_MAX_INCLUDE_DEPTH + 5;
    for (int i = 0; i < files; ++i)
        writeFile(QStringLiteral("i%1.vli").arg(i), QStringLiteral("include \"i%1.vli\";").arg(i + 1).toUtf8());
    SourceFileRecord *record = add("main.vlt", "include \"i0.vli\";", VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), -1);
    QVERIFY(!m_fixture->reported.isEmpty());
    // With a bound of 3, main.vlt reaches i0, i1 and i2, and i2 is refused i3. The refusal reads
    // like that of a file that cannot be opened.
    const QString deepest = QStringLiteral("i%1.vli").arg(VELT_MAX_INCLUDE_DEPTH - 1);
    QCOMPARE(m_fixture->reported.first(),
             QStringLiteral("E %1:i 1:9 Fehler beim Öffnen der Abfrage/des Include \"i%2.vli\"")
                 .arg(deepest)
                 .arg(VELT_MAX_INCLUDE_DEPTH));
    QCOMPARE(m_fixture->reported.last(), QStringLiteral("E main.vlt:s 1:9 Fehler beim Übersetzen einer Datei: \"i0.vli\""));
    // One message for the refused include and one for each file above it, main.vlt included. With
    // a bound of 3 these are i2, i1, i0 and main.vlt, four in all.
    QCOMPARE(m_fixture->reported.size(), VELT_MAX_INCLUDE_DEPTH + 1);
}

// A body refused for its name is passed over whole: its variables are no one else's, and the
// bodies after it, in its class and in the file, are still recorded.
void TstVeltCompiler::refusedBodyIsPassedOverWhole_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("instructions");

    // The tree of a body that holds only a return, without its name; the rows put the name in
    // front.
    const QString body = QStringLiteral("VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return (VCV_LINE }))");
    // The second f is refused, so the tree holds one f, and its y = 1 appears nowhere. Both g in
    // the same class and h after it must still be there.
    QTest::newRow("203 in a class")
        << QByteArray("class A { f() { return; }\n  f() { var x(A,2); y = 1; return; }\n  g() { return; } }\nh() { return; }")
        << "E main.vlt:s 2:3 Ein Rumpf mit diesem Namen ist bereits definiert: f: main.vlt Zeile 1"
        << "(class A VLV_NULL VLV_NULL (VLV_BLOCK (VLV_RUMPF_DEFINITION f " + body + ") (VLV_RUMPF_DEFINITION g "
               + body + "))) (VLV_RUMPF_DEFINITION h " + body + ")";
    // The name has 23 characters, one too many. Only g is left in the tree.
    QTest::newRow("105 outside a class")
        << QByteArray("abcdefghijklmnopqrstuvw(a) { var x(A,2); y = 1; return; }\ng() { return; }")
        << "E main.vlt:s 1:1 Der Bezeichner ist zu lang, max: 22, abcdefghijklmnopqrstuvw"
        << "(VLV_RUMPF_DEFINITION g " + body + ")";
}

void TstVeltCompiler::refusedBodyIsPassedOverWhole()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, message);
    QFETCH(QString, instructions);
    SourceFileRecord *record = add("main.vlt", source, VELT_KIND_SOURCE);
    QVERIFY(record);
    QCOMPARE(compile(record), -1);
    QCOMPARE(m_fixture->reported, QStringList { message });
    QCOMPARE(InstructionText(static_cast<pANTLR3_BASE_TREE>(record->resultTree)).text(), instructions);
    pVeltCompiler ctx = compiler(record);
    QMap<QString, QStringList> bodies;
    for (Klasse *klasse : classesOf(ctx)) {
        const QString name = klasse->classNode != nullptr ? text(veltNodeChild(klasse->classNode, 0)) : QString();
        for (const char *body : { "f", "g", "h" })
            if (rumpfNamed(klasse, body))
                bodies[name] << body;
        // The variable x of the refused body must not slip into the default body, which is the
        // current one while no other is open.
        QCOMPARE(klasse->defaultRumpf->variables->count, 0u);
        QCOMPARE(klasse->currentRumpf, klasse->defaultRumpf);
    }
    // The rows differ in the bodies that remain: the one in a class keeps f and g in A and h
    // outside, the other only g.
    const bool inClass = source.startsWith("class");
    QCOMPARE(bodies, inClass ? (QMap<QString, QStringList> { { "", { "h" } }, { "A", { "f", "g" } } })
                             : (QMap<QString, QStringList> { { "", { "g" } } }));
}

// Counts the node itself and everything below it; a nil node counts too, and a null pointer gives
// 0.
static int nodeCount(pANTLR3_BASE_TREE node)
{
    if (node == nullptr)
        return 0;
    int count = 1;
    for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(node); ++i)
        count += nodeCount(veltNodeChild(node, i));
    return count;
}

// A stop asked for while the tree compiler runs ends it there: it compiles nothing after it,
// where it went on through the whole tree, copying each nested block once more.
void TstVeltCompiler::stopEndsTheTreeCompilerAtOnce()
{
    // Two hundred ifs inside one another, so that work repeated or continued after the stop shows
    // clearly in the size of the result tree.
    QByteArray nested = "f()\n{\n";
    for (int i = 0; i < 200; ++i)
        nested += "if (a) {\nx = 1;\n";
    nested += QByteArray("}\n").repeated(200) + "return;\n}\n";
    std::atomic<int> stop{0};
    sourceFileTableSetStopRequest(m_table, &stop);
    // Conditions that are no comparisons pass the parser and fail in the compiler, the first one
    // at the outermost block.
    m_fixture->compilerErrorRecognized = [&stop] { stop = 1; };
    SourceFileRecord *record = add("main.vlt", nested, VELT_KIND_SOURCE);
    QVERIFY(record);
    // The result is not compared, as the conditions fail in any case; what counts is how much tree
    // was made.
    compile(record);
    QCOMPARE(stop.load(), 1);
    QVERIFY(record->resultTree != nullptr);
    const int afterStop = nodeCount(static_cast<pANTLR3_BASE_TREE>(record->resultTree));
    // The same run without the stop compiles every block.
    stop = 0;
    m_fixture->compilerErrorRecognized = nullptr;
    SourceFileRecord *whole = add("whole.vlt", nested, VELT_KIND_SOURCE);
    QVERIFY(whole);
    compile(whole);
    const int all = nodeCount(static_cast<pANTLR3_BASE_TREE>(whole->resultTree));
    // Makes sure the full run is large enough for the comparison below to mean something.
    QVERIFY2(all > 1000, qPrintable(QString::number(all)));
    // The stopped run may make less than a twentieth of the full tree: for 2000 nodes that is
    // fewer than 100.
    QVERIFY2(afterStop < all / 20, qPrintable(QStringLiteral("%1 of %2").arg(afterStop).arg(all)));
}

KRS_TEST_CORE_MAIN(TstVeltCompiler)
#include "tst_veltcompiler.moc"
