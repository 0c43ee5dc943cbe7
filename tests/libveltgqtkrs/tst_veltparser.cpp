/*
 * Feeds short sources to the lexer and parser and compares the tree printed as text, the include
 * tokens, the error count and the reported messages. For each row init() makes a new message
 * fixture and a source table on top of it; add() registers a text there as a record, and parse()
 * sets up the record's parser, runs it and copies the outcome into a ParseRun, while messages
 * gather in the fixture. A record needs its parser set up before the parser stage runs. Tests
 * about nesting depth run on a thread of fixed stack size whose stack was filled with a pattern
 * first, so they depend neither on the shell's limit nor on fresh, zeroed pages.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "veltmessagefixture.h"

#include <QThread>

#include <alloca.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

// One source through lexer and parser: the tree as text, the include tokens and the
// messages of the run.
struct ParseRun
{
    // Stays empty if the parser could not be set up or gave no tree.
    QString tree;
    QStringList includes;  // "text line:column"
    quint32 errors = 0;
    // nodes whose text read in place differs from the runtime's, and how many were read so
    QStringList textsReadApart;
    // Lets a test notice that no text was compared at all, in which case an empty list of
    // differences would prove nothing.
    int textsReadInPlace = 0;
};

// Compares the text of every node read in place with the one the runtime makes.
static void compareNodeTexts(VeltNode *node, ParseRun &run)
{
    // Covers a null child as well as a null root, so the recursion needs no check at the call.
    if (node == nullptr)
        return;
    const char *view = nullptr;
    size_t length = 0;
    // A node whose text cannot be read in place is left out of the comparison, but its children
    // are still visited below.
    if (veltNodeTextView(node, &view, &length)) {
        // The view comes with a length and is read by it, not up to a terminating null.
        const QByteArray inPlace(view, int(length));
        const QByteArray made(veltNodeText(node));
        ++run.textsReadInPlace;
        if (inPlace != made)
            run.textsReadApart << QString::fromLatin1(inPlace + " / " + made);
    }
    for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(node); ++i)
        compareNodeTexts(veltNodeChild(node, i), run);
}

// Leaves the stack below the caller as deeper frames before it leave it, not cleared as fresh
// pages are: a rule that reads a local it never set then meets garbage, as a parse that nests
// less deeply than an earlier one does.
__attribute__((noinline)) static void dirtyTheStack(std::size_t bytes)
{
    // alloca takes the area from this function's own frame. On return the frame is given up but
    // the bytes stay, and the calls that follow run over them. Inlined into the caller, the area
    // would stay reserved and the parse would run below it, on untouched pages; noinline prevents
    // that.
    auto *area = static_cast<unsigned char *>(alloca(bytes));
    std::memset(area, 0xa5, bytes);
    // The area is never read in C++ terms, so the compiler could drop the memset as a dead store.
    // The empty asm takes the pointer and claims to touch memory, which forces the bytes to be
    // written.
    asm volatile("" : : "r"(area) : "memory");
}

// The parse of the source in a thread of known stack size, so that the depth reached does not
// hang on the shell's limit, over a stack that deeper frames used before.
static ParseRun parseOnUsedStack(const std::function<ParseRun()> &parse)
{
    // Fixes the depth a parse can reach: a rule that recursed without a guard would overflow these
    // 2 MiB on any machine.
    constexpr std::size_t StackBytes = 2 * 1024 * 1024;
    ParseRun run;
    // The lambda holds references to locals of this function and to the caller's callable, which
    // works because wait() below does not return before the thread has ended.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // Dirties 2048 - 256 = 1792 KiB. The remaining 256 KiB leave room for the frames the
        // thread already has; asking for the full size would run off the end of the stack.
        dirtyTheStack(StackBytes - 256 * 1024);
        run = parse();
    }));
    // Has to come before start(), because a thread gets its stack size when it is started.
    thread->setStackSize(StackBytes);
    thread->start();
    // Also makes run readable here: the thread has finished writing it by then.
    thread->wait();
    return run;
}

class TstVeltParser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void trees_data();
    void trees();
    void errors_data();
    void errors();
    void parsingGoesOnAfterEachError();
    void declarationCutOffByTheEndOfTheInput_data();
    void declarationCutOffByTheEndOfTheInput();
    void aSurplusLastTokenIsSkipped_data();
    void aSurplusLastTokenIsSkipped();
    void deepNestingEndsTheParseWithOneError_data();
    void deepNestingEndsTheParseWithOneError();
    void stopAtANestingGuardEndsTheParseSilently_data();
    void stopAtANestingGuardEndsTheParseSilently();
    void commentsNestedTooDeepEndEarly();
    void tokenNamesAndNodeTypes();
    void includeTokensAreCopiesTakenOutsidePredicates();
    void recursiveInclude_data();
    void recursiveInclude();
    void includedSourceSharesTheMainFlag();
    void compileRunsTheParser();
    void copiesOfASourceParseAsTheSourceDoes_data();
    void copiesOfASourceParseAsTheSourceDoes();

private:
    // Registers a text under one name, used for both name arguments, and returns its record, or
    // null if the table refuses it. With a parent the record counts as included from that one.
    SourceFileRecord *add(const char *name, const QByteArray &text, int32_t kind, SourceFileRecord *parent = nullptr)
    {
        SourceFileRecord *record = nullptr;
        // addText has no argument for the kind, so it is set on the table just before. The value
        // stays there until the next add() sets it again.
        m_table->defaultKind = kind;
        // The table gets a heap copy, so the caller's byte array may be a temporary.
        const int result = m_table->addText(m_table, nullptr, nullptr, &record, strdup(text.constData()),
                                            static_cast<uint32_t>(text.size()), name, name, parent);
        return result == 0 ? record : nullptr;
    }
    // Runs a record once and gathers the outcome. A null record or a failed setup gives an empty
    // ParseRun with 0 errors, so a test has to compare the tree or the messages too, not the error
    // count alone.
    ParseRun parse(SourceFileRecord *record)
    {
        ParseRun run;
        if (record == nullptr || sourceFileSetupParser(record) != 0)
            return run;
        VeltNode *tree = veltRunParserStage(record);
        if (tree != nullptr) {
            run.tree = QString::fromUtf8(reinterpret_cast<const char *>(veltNodeTreeString(tree)->chars));
            compareNodeTexts(tree, run);
        }
        // The parser collects these tokens while it runs, so they are read after the parser stage.
        pANTLR3_VECTOR includes = record->parser->includes;
        for (ANTLR3_UINT32 i = 0; i < includes->count; ++i) {
            auto *token = static_cast<pANTLR3_COMMON_TOKEN>(includes->get(includes, i));
            // Line and column are printed as the token carries them, the column counted from 0: in
            // include "a.vli"; the text starts at 1:8, where a message about the same token would
            // say 1:9.
            run.includes << QStringLiteral("%1 %2:%3")
                                .arg(QString::fromUtf8(reinterpret_cast<const char *>(token->getText(token)->chars)))
                                .arg(token->getLine(token))
                                .arg(token->getCharPositionInLine(token));
        }
        run.errors = veltCountedErrors(record);
        return run;
    }
    ParseRun parse(const QByteArray &text, int32_t kind, const char *name = "test.vlt")
    {
        // A record that add() could not make arrives as null, which the other overload accepts.
        return parse(add(name, text, kind));
    }

    // The table works with the messages and the reporter in here, so the fixture has to outlive
    // the table.
    std::unique_ptr<VeltMessageFixture> m_fixture;
    // The table is given the address of this member, so it has to live as long as the table does.
    int32_t m_abortCode = -1;
    SourceFileTable *m_table = nullptr;
};

// Runs before every data row, so each row starts without earlier records or messages.
void TstVeltParser::init()
{
    m_fixture = std::make_unique<VeltMessageFixture>();
    QCOMPARE(createSourceFileTable(&m_table, &m_fixture->messages, m_fixture->compilerMessages, &m_abortCode,
                                   VELT_KIND_SOURCE),
             0);
}

void TstVeltParser::cleanup()
{
    // The table goes first, while the fixture it was created with still exists.
    m_table->release(m_table);
    m_table = nullptr;
    m_fixture.reset();
}

// A node with children is printed as (node child child ...), a node without children as its bare
// text. The expected strings therefore fix the nesting and the order of children, which any code
// that walks the tree by child position relies on.
void TstVeltParser::trees_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("tree");

    // Wraps a name the way the parser does for a field reference: f.arg('x') gives (VLV_FELD
    // (VLV_FELDTEIL x)).
    const QString f = QStringLiteral("(VLV_FELD (VLV_FELDTEIL %1))");
    // The frame of a body f that ends with a plain return; the statements go in for %1. VLS_VAR
    // and VLS_UNION are there even if the body has no such part, so the statements keep their
    // position among the children.
    const QString body = QStringLiteral("(VLV_RUMPF_DEFINITION f VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION %1 "
                                        "return) }) <EOF>");

    // The header has no return of its own and gets a VLS_RETURN node instead, while the other
    // bodies show the return from the source. The query and include rows here end without the
    // <EOF> node that the trees of plain sources have.
    QTest::newRow("query: header and main, bodies in source order")
        << int(VELT_KIND_QUERY) << QByteArray("header() { 1X = 5; a.b[1] = \"x\"; }\nprepare() { return; }\n"
                                              "init() { return; }\nmain() { return; }\nf() { return; }")
        << "(VLV_RUMPF_DEFINITION header VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION "
           "(= (VLV_FELD (VLV_FELDTEIL 1X)) 5) (= (VLV_FELD (VLV_FELDTEIL a) (VLV_FELDTEIL b 1)) \"x\") VLS_RETURN) }) "
           "(VLV_RUMPF_DEFINITION prepare VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return) }) "
           "(VLV_RUMPF_DEFINITION init VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return) }) "
           "(VLV_RUMPF_DEFINITION main VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return) }) "
           "(VLV_RUMPF_DEFINITION f VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return) })";
    QTest::newRow("query: an include before the header comes first")
        << int(VELT_KIND_QUERY) << QByteArray("include \"a.vli\";\nheader() { }\nmain() { return; }")
        << "(include \"a.vli\") (VLV_RUMPF_DEFINITION header VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION "
           "VLS_RETURN) }) (VLV_RUMPF_DEFINITION main VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return) })";
    QTest::newRow("query: an include after the header is one of its elements")
        << int(VELT_KIND_QUERY) << QByteArray("header() { }\ninclude \"a.vli\";\nmain() { return; }")
        << "(VLV_RUMPF_DEFINITION header VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION VLS_RETURN) }) "
           "(include \"a.vli\") (VLV_RUMPF_DEFINITION main VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return) })";
    // 1XY[3] gives no separate name, so the designator fills both places, name and type:
    // (VLV_TYPDEKL 1XY 1XY ...). The type comes before the index in the tree although the index is
    // written first. The stray commas before }, | and ) are accepted and leave no node.
    QTest::newRow("structure: field, fixed index, texts, nested, alias, record designator, function pointer, union")
        << int(VELT_KIND_SOURCE)
        << QByteArray("def T = (a(A,10), b[2,N](9,5,2,X,3,1)(\"kurz\",\"lang\"), c = (d(A,1)), e = 1ABC, 1XY[3], "
                      "function(f(*g(A,1), h)), {u(A,1), w(A,1) | v(A,2),},);")
        << "(def T (VLV_STRUKTURLISTE (VLV_TYPDEKL a (VLV_FELDBES (VLV_FELDZWCC_FIX A 10))) "
           "(VLV_TYPDEKL b (VLV_FELDBES (VLV_FELDZWCC_FIX 9 5 2 X 3 1) (VLV_FELDTEXTE \"kurz\" \"lang\")) (VLV_INDEX_FIX 2 N)) "
           "(VLV_TYPDEKL c (VLV_STRUKTURLISTE (VLV_TYPDEKL d (VLV_FELDBES (VLV_FELDZWCC_FIX A 1))))) "
           "(VLV_TYPDEKL e 1ABC) (VLV_TYPDEKL 1XY 1XY (VLV_INDEX_FIX 3)) "
           "(VLV_TYPDEKL f (VLV_RUMPF_PARAMETER_LISTE (VLV_RUMPF_PARAMETER_REFERENCE g (VLV_FELDBES (VLV_FELDZWCC_FIX A 1))) "
           "(VLV_RUMPF_PARAMETER_VALUE h h))) "
           "(VLV_FELDUNION (VLV_STRUKTURLISTE (VLV_TYPDEKL u (VLV_FELDBES (VLV_FELDZWCC_FIX A 1))) "
           "(VLV_TYPDEKL w (VLV_FELDBES (VLV_FELDZWCC_FIX A 1)))) "
           "(VLV_STRUKTURLISTE (VLV_TYPDEKL v (VLV_FELDBES (VLV_FELDZWCC_FIX A 2))))))) <EOF>";
    // A length left out after the comma, as in A, with nothing behind it, gives VLV_FELDZWCC_ALLOC
    // instead of VLV_FELDZWCC_FIX. One def keyword with two definitions is split into two def
    // nodes.
    QTest::newRow("def with two definitions: one def node each; open and 6/9 formats")
        << int(VELT_KIND_SOURCE) << QByteArray("def S = (a(A,)), U = (b(6,1), c(9));")
        << "(def S (VLV_STRUKTURLISTE (VLV_TYPDEKL a (VLV_FELDBES (VLV_FELDZWCC_ALLOC A))))) "
           "(def U (VLV_STRUKTURLISTE (VLV_TYPDEKL b (VLV_FELDBES (VLV_FELDZWCC_FIX 6 1))) "
           "(VLV_TYPDEKL c (VLV_FELDBES (VLV_FELDZWCC_FIX 9))))) <EOF>";
    // Empty brackets become VLV_INDEX_ALLOC without children, while [2] becomes VLV_INDEX_FIX with
    // the bound as its child.
    QTest::newRow("var: open index, structure, record designator, function pointer with dimensions")
        << int(VELT_KIND_SOURCE)
        << QByteArray("var b[] = 1KD, c = (d(A,1)), 7XY[2], function(fp[4](x(A,1))), e[N] = f;")
        << "(var (VLV_VARBES b 1KD VLV_INDEX_ALLOC) "
           "(VLV_VARBES c (VLV_STRUKTURLISTE (VLV_TYPDEKL d (VLV_FELDBES (VLV_FELDZWCC_FIX A 1))))) "
           "(VLV_VARBES 7XY 7XY (VLV_INDEX_FIX 2)) "
           "(VLV_VARBES fp (VLV_RUMPF_PARAMETER_LISTE (VLV_RUMPF_PARAMETER_VALUE x (VLV_FELDBES (VLV_FELDZWCC_FIX A 1)))) "
           "(VLV_INDEX_FIX 4)) (VLV_VARBES e f (VLV_INDEX_FIX N))) <EOF>";
    // As with def, each constant gets a node of its own. The sign of -2.5 goes into the node type,
    // and the literal below it is the bare 2.5.
    QTest::newRow("const: a trailing comma is accepted")
        << int(VELT_KIND_SOURCE) << QByteArray("const K = 1, L = -2.5, M = \"x\",;")
        << "(VLS_CONST K 1) (VLS_CONST L (VLV_MINUS_DEC_LITERAL 2.5)) (VLS_CONST M \"x\") <EOF>";
    QTest::newRow("union, varparam, ddname, atexit")
        << int(VELT_KIND_SOURCE)
        << QByteArray("ddname 1A = x, y = 2B;\nunion u(A,1) -> a.b.c, 3Z -> d;\nvarparam 1A = 2B, 3C = 4D;\n"
                      "atexit ende();")
        << "(ddname (= 1A x) (= y 2B)) "
           "(union (-> (VLV_VARBES u (VLV_FELDBES (VLV_FELDZWCC_FIX A 1))) "
           "(VLV_FELD (VLV_FELDTEIL a) (VLV_FELDTEIL b) (VLV_FELDTEIL c))) (-> (VLV_VARBES 3Z 3Z) (VLV_FELD (VLV_FELDTEIL d)))) "
           "(varparam (VLV_VARBES 1A 2B) (VLV_VARBES 3C 4D)) (atexit ende) <EOF>";
    QTest::newRow("ddname with three assignments")
        << int(VELT_KIND_SOURCE) << QByteArray("ddname a = b, 1C = d, e = f;")
        << "(ddname (= a b) (= 1C d) (= e f)) <EOF>";
    // A star chooses VLV_RUMPF_PARAMETER_REFERENCE, no star VLV_RUMPF_PARAMETER_VALUE. For a
    // function pointer the name inside the parentheses is the parameter's name, so *function(g())
    // becomes a reference g with an empty parameter list.
    QTest::newRow("parameters by value and by reference in every form")
        << int(VELT_KIND_SOURCE)
        << QByteArray("f(a(A,1), *b[2](A,1), c = 1X, *d[] = 2Y, 3Z, *function(g()), 4Q[]) { return 1; }")
        << "(VLV_RUMPF_DEFINITION f (VLV_RUMPF_PARAMETER_LISTE "
           "(VLV_RUMPF_PARAMETER_VALUE a (VLV_FELDBES (VLV_FELDZWCC_FIX A 1))) "
           "(VLV_RUMPF_PARAMETER_REFERENCE b (VLV_FELDBES (VLV_FELDZWCC_FIX A 1)) (VLV_INDEX_FIX 2)) "
           "(VLV_RUMPF_PARAMETER_VALUE c 1X) (VLV_RUMPF_PARAMETER_REFERENCE d 2Y VLV_INDEX_ALLOC) "
           "(VLV_RUMPF_PARAMETER_VALUE 3Z 3Z) (VLV_RUMPF_PARAMETER_REFERENCE g VLV_RUMPF_PARAMETER_LISTE) "
           "(VLV_RUMPF_PARAMETER_VALUE 4Q 4Q VLV_INDEX_ALLOC)) (VLV_BLOCK VLS_VAR VLS_UNION (return 1)) }) <EOF>";
    // a - b - c groups from the left as (a - b) - c. A minus before a literal gives a literal node
    // (-1, -2.5), before a field VLV_UNARY_MINUS (-a), and a unary plus leaves no node, so +b is
    // just b.
    QTest::newRow("assignments with and without rounding; additive and unary levels")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = noround(a / 3); y = a - b - c; z = -a + -1 + -2.5 + +b * !c % ~d; return; }")
        << body.arg(QStringLiteral("(noround %1 (/ %2 3)) (= %3 (- (- %2 %4) %5)) "
                                   "(= %6 (+ (+ (+ (VLV_UNARY_MINUS %2) (VLV_MINUS_INT_LITERAL 1)) (VLV_MINUS_DEC_LITERAL 2.5)) "
                                   "(% (* %4 (! %5)) (~ %7))))")
                        .arg(f.arg('x'), f.arg('a'), f.arg('y'), f.arg('b'), f.arg('c'), f.arg('z'), f.arg('d')));
    // | and ^ share one level and group from the left, so a | b ^ c & ... becomes (a | b) ^ (c &
    // ...), unlike in C, where ^ binds tighter than |. & binds tighter than both, and the shifts
    // tighter still.
    QTest::newRow("bit levels bind looser than shifts, parentheses leave no node")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = a | b ^ c & d << 1 >> 2; y = (a + b) * c; return; }")
        << body.arg(QStringLiteral("(= %1 (^ (| %2 %3) (& %4 (>> (<< %5 1) 2)))) (= %6 (* (+ %2 %3) %4))")
                        .arg(f.arg('x'), f.arg('a'), f.arg('b'), f.arg('c'), f.arg('d'), f.arg('y')));
    // Unlike the arithmetic operators, a /+ b /- c /& "d" becomes a /+ (b /- (c /& "d")),
    // whichever of the three operators stand in the chain.
    QTest::newRow("concatenations nest to the right")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = a /+ b /- c /& \"d\"; y = 'a' /+ D'20240101' /+ Y'41'; z = g(1) /+ h; return; }")
        << body.arg(QStringLiteral("(= %1 (/+ %2 (/- %3 (/& %4 \"d\")))) (= %5 (/+ 'a' (/+ D'20240101' Y'41'))) "
                                   "(= %6 (/+ (VLV_AUFRUF %7 1) %8))")
                        .arg(f.arg('x'), f.arg('a'), f.arg('b'), f.arg('c'), f.arg('y'), f.arg('z'), f.arg('g'), f.arg('h')));
    // The number of arguments picks VLV_CEIL1 or VLV_CEIL2. All indexes of one field part, here
    // 1,2,3, are children of that part.
    QTest::newRow("built-in functions, ceil with one and two arguments, body calls")
        << int(VELT_KIND_SOURCE)
        << QByteArray("f() { x = sin(1) + atan2(1, 2) + ceil(a) + ceil(a, 2) + g() + h(1, \"x\", a.b[1,2,3]); return; }")
        << body.arg(QStringLiteral("(= %1 (+ (+ (+ (+ (+ (sin 1) (atan2 1 2)) (VLV_CEIL1 %2)) (VLV_CEIL2 %2 2)) "
                                   "(VLV_AUFRUF %3)) (VLV_AUFRUF %4 1 \"x\" (VLV_FELD (VLV_FELDTEIL a) (VLV_FELDTEIL b 1 2 3)))))")
                        .arg(f.arg('x'), f.arg('a'), f.arg('g'), f.arg('h')));
    QTest::newRow("number literals of every family")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = h'1F' + G'12,5' + 1.5 + '12' + \"-3\"; return; }")
        << body.arg(QStringLiteral("(= %1 (+ (+ (+ (+ h'1F' G'12,5') 1.5) '12') \"-3\"))").arg(f.arg('x')));
    // A ! straight before a field belongs to the field, so !b <> "x" compares !b with "x"; before
    // parentheses it negates the whole condition. An if without else gets an empty VLV_BLOCK as
    // its third child, which keeps the child count the same in both forms.
    QTest::newRow("conditions: negation, text comparison, list test, || and && from the left")
        << int(VELT_KIND_SOURCE)
        << QByteArray("f() { if (a == 1 && !b <> \"x\" || c in (1, 2, 3)) { break; } if (!(a < b)) { continue; } "
                      "else { cancel; } return; }")
        << body.arg(QStringLiteral("(if (|| (&& (== %1 1) (<> (! %2) \"x\")) (in %3 1 2 3)) (VLV_BLOCK break) VLV_BLOCK) "
                                   "(if (! (< %1 %2)) (VLV_BLOCK continue) (VLV_BLOCK cancel))")
                        .arg(f.arg('a'), f.arg('b'), f.arg('c')));
    // || and && have no precedence over each other: a == 1 || b == 2 && c == 3 is read as (a == 1
    // || b == 2) && c == 3, where C would group the && first.
    QTest::newRow("conditions: || before && still groups from the left, doubled parentheses leave no node")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { if (a == 1 || b == 2 && c == 3) { } while ((a == 1)) { } return; }")
        << body.arg(QStringLiteral("(if (&& (|| (== %1 1) (== %2 2)) (== %3 3)) VLV_BLOCK VLV_BLOCK) (while (== %1 1) VLV_BLOCK)")
                        .arg(f.arg('a'), f.arg('b'), f.arg('c')));
    QTest::newRow("while with a call and mode statements")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { while (a >= 1) { g(a); deg; trans; } return; }")
        << body.arg(QStringLiteral("(while (>= %1 1) (VLV_BLOCK (VLV_AUFRUF %2 %1) deg trans))").arg(f.arg('a'), f.arg('g')));
    // The direction is in the node type and not in the step: a step of -1 gives VLV_FOR_MIT_DEC
    // with the step 1. Without a step there is no child for it, so the block is the fourth child
    // there and the fifth otherwise.
    QTest::newRow("for: without step, counting up, counting down")
        << int(VELT_KIND_SOURCE)
        << QByteArray("f() { for (i, 1, 10) { } for (i, 1, n, 2) { } for (i, 10, 1, -1) { return 1; } return; }")
        << body.arg(QStringLiteral("(VLV_FOR_OHNE_INC i 1 10 VLV_BLOCK) (VLV_FOR_MIT_INC i 1 %1 2 VLV_BLOCK) "
                                   "(VLV_FOR_MIT_DEC i 10 1 1 (VLV_BLOCK (return 1)))")
                        .arg(f.arg('n')));
    QTest::newRow("switch with cases and default")
        << int(VELT_KIND_SOURCE)
        << QByteArray("f() { switch (a) { case 1, K: { x = 1; } case \"b\": { } default: { rad; notrans; } } return; }")
        << body.arg(QStringLiteral("(switch %1 (case 1 K (VLV_BLOCK (= %2 1))) (case \"b\" VLV_BLOCK) "
                                   "(default (VLV_BLOCK rad notrans)))")
                        .arg(f.arg('a'), f.arg('x')));
    QTest::newRow("import inside a body, return with a value")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { import \"lib.vli\"; return x; }")
        << "(VLV_RUMPF_DEFINITION f VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION (import \"lib.vli\") "
           "(return (VLV_FELD (VLV_FELDTEIL x)))) }) <EOF>";
    // In the source init() stands before f(), in the tree after it. A class without code or name
    // gets VLV_NULL in that place, so the block is the fourth child either way. The nodes below
    // classgroup are named by the bracket tokens themselves, hence the unpaired looking (( and ({.
    QTest::newRow("classes: init bodies last, optional code and name, class groups")
        << int(VELT_KIND_SOURCE)
        << QByteArray("class K [5] (\"Kunde\") { init() { return; } f() { return; } }\n"
                      "classgroup (g, 1, N) { class M (x.y) { } class L { } }")
        << "(class K 5 \"Kunde\" (VLV_BLOCK (VLV_RUMPF_DEFINITION f VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION "
           "return) }) (VLV_RUMPF_DEFINITION init VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION return) }))) "
           "(classgroup (( g 1 N) ({ (class M VLV_NULL (VLV_FELD (VLV_FELDTEIL x) (VLV_FELDTEIL y)) VLV_BLOCK) "
           "(class L VLV_NULL VLV_NULL VLV_BLOCK))) <EOF>";
    QTest::newRow("include file: statement, call, body definition, class")
        << int(VELT_KIND_INCLUDE) << QByteArray("a = 1; f(1); g(x) { return; } if (a == 1) { } class C { }")
        << "(= (VLV_FELD (VLV_FELDTEIL a)) 1) (VLV_AUFRUF (VLV_FELD (VLV_FELDTEIL f)) 1) "
           "(VLV_RUMPF_DEFINITION g (VLV_RUMPF_PARAMETER_LISTE (VLV_RUMPF_PARAMETER_VALUE x x)) (VLV_BLOCK VLS_VAR VLS_UNION "
           "return) }) (if (== (VLV_FELD (VLV_FELDTEIL a)) 1) VLV_BLOCK VLV_BLOCK) (class C VLV_NULL VLV_NULL VLV_BLOCK)";

    // Every call level is tried by several predicates, each holding the levels below: only
    // the memo of what was parsed keeps this from taking exponential time.
    QByteArray calls("a");
    QString callTree = f.arg('a');
    // Source and expected tree grow together: the first pass makes g(a) and (VLV_AUFRUF g a), with
    // the names wrapped as fields, and each later pass puts one more call around both.
    for (int level = 0; level < 16; ++level) {
        calls = "g(" + calls + ")";
        callTree = QStringLiteral("(VLV_AUFRUF %1 %2)").arg(f.arg('g'), callTree);
    }
    QTest::newRow("calls nested sixteen deep in an assignment and a condition")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = " + calls + "; if (" + calls + " > 1) { } return; }")
        << body.arg(QStringLiteral("(= %1 %2) (if (> %2 1) VLV_BLOCK VLV_BLOCK)").arg(f.arg('x'), callTree));
}

void TstVeltParser::trees()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, source);
    QFETCH(QString, tree);
    const ParseRun run = parse(source, kind);
    // Compared before the tree, so that a source that fails to parse shows its message instead of
    // a long difference between two trees.
    QCOMPARE(m_fixture->reported, QStringList());
    QCOMPARE(run.tree, tree);
    QCOMPARE(run.errors, 0u);
    // what the extraction reads in place is what the runtime would have made
    QCOMPARE(run.textsReadApart, QStringList());
    // Without a single text read in place the comparison above would pass without having checked
    // anything.
    QVERIFY(run.textsReadInPlace > 0 || tree.isEmpty());
}

// A message reads: type letter, file and kind letter, line:column, text. The kind letter is s for
// a source, d for a query and i for an include. The number is the table entry the text has to
// begin with, and the message is the first one reported; others may follow it.
void TstVeltParser::errors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");

    QTest::newRow("101 query without main") << int(VELT_KIND_QUERY) << QByteArray("header() { }\nf() { return; }") << 68
                                            << "E test.vlt:d 2:1 Syntax-Fehler: Der Rumpf main ist nicht definiert.";
    QTest::newRow("query without header") << int(VELT_KIND_QUERY) << QByteArray("\nmain() { return; }") << 69
                                          << "E test.vlt:d 2:1 Syntax-Fehler: Abfragen müssen mit dem Rumpf header beginnen.";
    QTest::newRow("102 reserved word as a field part")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { a.while = 1; return; }") << 72
        << "E test.vlt:s 1:15 Syntax-Fehler, reserviertes Wort benutzt oder Semikolon vergessen: =";
    // The message names the 5 at column 21, not the = at column 19 that makes the use of ceil
    // wrong.
    QTest::newRow("102 ceil followed by = names the token after it")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { return ceil = 5; }") << 72
        << "E test.vlt:s 1:21 Syntax-Fehler, reserviertes Wort benutzt oder Semikolon vergessen: 5";
    QTest::newRow("102 ceil with three arguments names ceil")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { y = ceil(1,2,3); return; }") << 72
        << "E test.vlt:s 1:11 Syntax-Fehler, reserviertes Wort benutzt oder Semikolon vergessen: ceil";
    QTest::newRow("102 keyword as a structure item")
        << int(VELT_KIND_SOURCE) << QByteArray("def T = (while(A,1));") << 72
        << "E test.vlt:s 1:10 Syntax-Fehler, reserviertes Wort benutzt oder Semikolon vergessen: while";
    QTest::newRow("104 a body without its parameter list")
        << int(VELT_KIND_SOURCE) << QByteArray("g() { return; }\nf { return; }") << 81
        << "E test.vlt:s 2:1 Syntax-Fehler: Rümpfe müssen mit ggf. leerer Variablenliste, z. B. Rumpf(), definiert werden: f";
    QTest::newRow("104 a one-letter body of a query without its parameter list")
        << int(VELT_KIND_QUERY) << QByteArray("header() { }\nf = 1;") << 81
        << "E test.vlt:d 2:1 Syntax-Fehler: Rümpfe müssen mit ggf. leerer Variablenliste, z. B. Rumpf(), definiert werden: f";
    QTest::newRow("106 a literal as a statement") << int(VELT_KIND_SOURCE) << QByteArray("f() { 1; return; }") << 123
                                                 << "E test.vlt:s 1:7 Ein Ausdruck ist hier ungültig, der Compiler "
                                                    "erwartet eine Zuweisung oder einen Aufruf.";
    QTest::newRow("106 a second var statement")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { var a(A,1); var b(A,1); return; }") << 123
        << "E test.vlt:s 1:19 Ein Ausdruck ist hier ungültig, der Compiler erwartet eine Zuweisung oder einen Aufruf.";
    // Neither repair from the next two rows fits: = does not follow the surplus token, so dropping
    // it would not help, and the general message about an expression is given.
    QTest::newRow("106 an assignment without =") << int(VELT_KIND_SOURCE) << QByteArray("f() { a.b ) x; return; }") << 123
                                                << "E test.vlt:s 1:11 Ein Ausdruck ist hier ungültig, der Compiler "
                                                   "erwartet eine Zuweisung oder einen Aufruf.";
    // The token behind ) is the expected =, so dropping the ) repairs the statement. The message
    // points at the dropped token, column 11.
    QTest::newRow("an assignment with one surplus token before = skips it")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { a.b ) = x; return; }") << 15
        << "E test.vlt:s 1:11 Unerwartetes Symbol, erwartet: =";
    // Here nothing is dropped: x can follow an =, so the missing token is assumed and the message
    // points at x, column 14, where it should have stood.
    QTest::newRow("an assignment whose = is missing gets it put in")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { a.b[2] x; return; }") << 11
        << "E test.vlt:s 1:14 Fehlendes Symbol =";
    QTest::newRow("107 include of the file itself") << int(VELT_KIND_SOURCE) << QByteArray("include \"test.vlt\";") << 159
                                                   << "E test.vlt:s 1:9 Rekursives Include:";
    QTest::newRow("107 include of the file itself in single quotes")
        << int(VELT_KIND_SOURCE) << QByteArray("include 'test.vlt';") << 159 << "E test.vlt:s 1:9 Rekursives Include:";
    QTest::newRow("an empty body reports only its missing return")
        << int(VELT_KIND_SOURCE) << QByteArray("f() {}") << 79
        << "E test.vlt:s 1:6 Syntax-Fehler: Alle Methoden außer header müssen mit return enden.";
    QTest::newRow("a body holding only its variable part reports only its missing return")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { var a(A,1); }") << 79
        << "E test.vlt:s 1:19 Syntax-Fehler: Alle Methoden außer header müssen mit return enden.";
    QTest::newRow("a union part before the variable part ends the statements at var")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { union u(A,1) -> a; var b(A,1); return; }") << 79
        << "E test.vlt:s 1:26 Syntax-Fehler: Alle Methoden außer header müssen mit return enden.";
    QTest::newRow("a keyword after a comma ends a structure list")
        << int(VELT_KIND_SOURCE) << QByteArray("def T = (a(A,1), while(A,1));") << 128
        << "E test.vlt:s 1:18 Syntax-Fehler, erwartetes / tatsächliches Symbol: runde Klammer zu / while";
    QTest::newRow("noround without its closing bracket is read as a plain assignment")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = noround(a; return; }") << 8
        << "E test.vlt:s 1:11 Syntax-Fehler: noround";
    QTest::newRow("a list test with one value is no condition at all")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { while (a in (1)) { } return; }") << 8
        << "E test.vlt:s 1:14 Syntax-Fehler: a";
    QTest::newRow("missing semicolon before a line comment")
        << int(VELT_KIND_QUERY) << QByteArray("header() { }\nmain() { x = 1 // alt\n y = 2; return; }") << 78
        << "E test.vlt:d 2:16 Syntax-Fehler: Es fehlt ein Semikolon vor dem Zeilenkommentar oder falsche "
           "Konkatenation: statt // jetzt /+ benutzen.";
    // The place is that of the token found instead of the semicolon: c at 2:7, not the end of the
    // 2 before it.
    QTest::newRow("missing semicolon without a comment")
        << int(VELT_KIND_INCLUDE) << QByteArray("a = 1;\nb = 2 c = 3;") << 75
        << "E test.vlt:i 2:7 Syntax-Fehler: Es fehlt ein Semikolon.";
    // With no token left to point at, the place falls back to the last one, the 2 at 2:5.
    QTest::newRow("the end of an include file can follow the missing semicolon")
        << int(VELT_KIND_INCLUDE) << QByteArray("a = 1;\nb = 2") << 75
        << "E test.vlt:i 2:5 Syntax-Fehler: Es fehlt ein Semikolon.";
    // A missing semicolon is assumed only if the token found could start what comes after it. A )
    // cannot, so the message is the general one that names the expected and the actual token.
    QTest::newRow("a token that cannot follow the missing semicolon is a mismatch")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = 1 ) y; return; }") << 128
        << "E test.vlt:s 1:13 Syntax-Fehler, erwartetes / tatsächliches Symbol: Semikolon / )";
    QTest::newRow("surplus closing brace") << int(VELT_KIND_SOURCE) << QByteArray("f() { return; }\n} x") << 89
                                          << "E test.vlt:s 2:1 Überflüssige geschweifte Klammer zu.";
    QTest::newRow("ddname twice") << int(VELT_KIND_SOURCE) << QByteArray("ddname a=b;\nddname c=d;") << 169
                                  << "E test.vlt:s 2:1 ddname darf nur einmal am Anfang stehen.";
    QTest::newRow("include is no statement inside a body")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { include \"x.vli\"; return; }") << 123
        << "E test.vlt:s 1:7 Ein Ausdruck ist hier ungültig, der Compiler erwartet eine Zuweisung oder einen Aufruf.";
    QTest::newRow("mismatched set of a name") << int(VELT_KIND_SOURCE) << QByteArray("atexit 1();") << 20
                                             << "E test.vlt:s 1:8 Unerwartetes Symbol, erwartet: "
                                                "VL_BUCHSTABEN_ZAHLEN_FOLGE, VL_EINZELBUCHSTABE";
    // A 7 is a digit, but the check on the digit's value turns it down, and the message carries
    // the rule's name and the text of that check.
    QTest::newRow("type digit other than 6 or 9") << int(VELT_KIND_SOURCE) << QByteArray("def T = (a(7,10));") << 23
                                                 << "E test.vlt:s 1:12 Verletzte Vorbedingung bei Symbol 7, vp_costri_typ, "
                                                    "typZiffer6oder9(LT(1))";
    QTest::newRow("switch without a case") << int(VELT_KIND_SOURCE)
                                           << QByteArray("f() { switch (a) { default: { } } return; }") << 22
                                           << "E test.vlt:s 1:20 Symbol-Sequenz unvollständig";
    // Each unclosed index is tried by several predicates, each holding the ones after it: only a
    // memo of the trials that failed keeps this from taking exponential time.
    QTest::newRow("unclosed indexes nested twenty deep")
        << int(VELT_KIND_SOURCE) << "f() { x = a" + QByteArray("[z").repeated(20) + "; return; }" << 8
        << "E test.vlt:s 1:11 Syntax-Fehler: a";
    // The same wrong call is reported in two ways. As a statement or inside parentheses the
    // message points at the ) where the comma is missing; directly behind the = it names pow
    // itself with message 8, as the last row shows.
    QTest::newRow("pow with one argument as a statement: the mismatch at the argument")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { pow(1); return; }") << 128
        << "E test.vlt:s 1:12 Syntax-Fehler, erwartetes / tatsächliches Symbol: Komma / )";
    QTest::newRow("pow with one argument as a factor: the mismatch at the argument")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { x = (pow(1)); return; }") << 128
        << "E test.vlt:s 1:17 Syntax-Fehler, erwartetes / tatsächliches Symbol: Komma / )";
    QTest::newRow("pow with one argument") << int(VELT_KIND_SOURCE) << QByteArray("f() { x = pow(1); return; }") << 8
                                           << "E test.vlt:s 1:11 Syntax-Fehler: pow";
}

void TstVeltParser::errors()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, source);
    QFETCH(int, number);
    QFETCH(QString, message);
    const ParseRun run = parse(source, kind);
    QVERIFY(!m_fixture->reported.isEmpty());
    // Further messages may follow from the first error, so only the first is fixed.
    QCOMPARE(m_fixture->reported.first(), message);
    // Cuts off the first three parts, separated by blanks: type letter, file with kind, and
    // position. The text itself starts at index 3.
    const QString text = message.section(QLatin1Char(' '), 3);
    // Ties the message to its table number. 20 characters are enough to recognise the entry, and
    // what the parser appends to the text does not get in the way.
    QVERIFY2(text.startsWith(QString::fromUtf8(messageText(&m_fixture->messages, number)).left(20)),
             qPrintable(text));
    // A lower bound, because recovery after the first error may run into more.
    QVERIFY(run.errors >= 1);
}

void TstVeltParser::parsingGoesOnAfterEachError()
{
    // The second and third bodies each lack one semicolon; the fourth is correct and has to come
    // out whole, which shows that the parser found its way back after both.
    const ParseRun run = parse("x() { return; }\ny() { return }\nz() { q = 1 r = 2; return; }\nw() { v = 1; return; }",
                               VELT_KIND_SOURCE);
    // Both columns are those of the next token: the } at 2:14 and the r at 3:13.
    QCOMPARE(m_fixture->reported, QStringList({ "E test.vlt:s 2:14 Syntax-Fehler: Es fehlt ein Semikolon.",
                                                "E test.vlt:s 3:13 Syntax-Fehler: Es fehlt ein Semikolon." }));
    // Only the end is compared, so the test does not fix what the tree looks like around the two
    // errors.
    QVERIFY(run.tree.endsWith(
        "(VLV_RUMPF_DEFINITION w VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION (= (VLV_FELD (VLV_FELDTEIL v)) 1) "
        "return) }) <EOF>"));
    QCOMPARE(run.errors, 2u);
}

void TstVeltParser::declarationCutOffByTheEndOfTheInput_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("message");

    const QString semicolon = QStringLiteral("Syntax-Fehler: Es fehlt ein Semikolon.");
    const QString parenthesis = QStringLiteral("Syntax-Fehler, erwartetes / tatsächliches Symbol: runde Klammer zu / <EOF>");
    // a has no type, so it is read as a designator standing for both name and type: (VLV_VARBES a
    // a). The missing semicolon is made up for and the tree survives.
    QTest::newRow("variable") << QByteArray("var a") << "(var (VLV_VARBES a a)) <EOF>" << semicolon;
    QTest::newRow("variable with an open index after another")
        << QByteArray("var b(A,1), a[]")
        << "(var (VLV_VARBES b (VLV_FELDBES (VLV_FELDZWCC_FIX A 1))) (VLV_VARBES a a VLV_INDEX_ALLOC)) <EOF>" << semicolon;
    // A missing closing parenthesis is not made up for, and an error node takes the place of what
    // was being read: the structure list below def here, the whole body definition in the two
    // parameter rows.
    QTest::newRow("structure item") << QByteArray("def T = (a") << "(def T Tree Error Node) <EOF>" << parenthesis;
    QTest::newRow("structure item with an index") << QByteArray("def T = (a[2]") << "(def T Tree Error Node) <EOF>"
                                                  << parenthesis;
    QTest::newRow("parameter") << QByteArray("f(a") << "Tree Error Node <EOF>" << parenthesis;
    QTest::newRow("parameter by reference with an open index") << QByteArray("f(*a[]") << "Tree Error Node <EOF>"
                                                               << parenthesis;
}

// A name the end of the input follows is a record designator: the error is what is missing at
// the end, not the name.
void TstVeltParser::declarationCutOffByTheEndOfTheInput()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, tree);
    QFETCH(QString, message);
    const ParseRun run = parse(source, VELT_KIND_SOURCE);
    QCOMPARE(run.tree, tree);
    // Exactly one message: the end of the input must not set off a second complaint about the name
    // before it.
    QCOMPARE(m_fixture->reported.size(), 1);
    // Leaves out type, file and position and compares the text alone.
    QCOMPARE(m_fixture->reported.first().section(QLatin1Char(' '), 3), message);
}

// One token too many before the end is dropped like any surplus token: the source keeps its tree.
void TstVeltParser::aSurplusLastTokenIsSkipped_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("tree");

    // %1 is the name of the body, %2 its closing node: return if it was written, VLS_RETURN if the
    // header did without one.
    const QString body = QStringLiteral("(VLV_RUMPF_DEFINITION %1 VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION %2) })");
    QTest::newRow("closing brace after the last body")
        << int(VELT_KIND_SOURCE) << QByteArray("f() { return; }\n}")
        << "E test.vlt:s 2:1 Unerwartetes Symbol, erwartet: Dateiende" << body.arg("f", "return") + " <EOF>";
    QTest::newRow("semicolon after the main body of a query")
        << int(VELT_KIND_QUERY) << QByteArray("header() { }\nmain() { return; } ;")
        << "E test.vlt:d 2:20 Unerwartetes Symbol, erwartet: Dateiende"
        << body.arg("header", "VLS_RETURN") + ' ' + body.arg("main", "return");
}

void TstVeltParser::aSurplusLastTokenIsSkipped()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, source);
    QFETCH(QString, message);
    QFETCH(QString, tree);
    const ParseRun run = parse(source, kind);
    // The skipped token is reported once, and the tree below shows nothing of it.
    QCOMPARE(m_fixture->reported, QStringList({ message }));
    QCOMPARE(run.tree, tree);
    QCOMPARE(run.errors, 1u);
}

// However deep hostile input nests, the parse ends with one message where the nesting became
// too deep, instead of running out of stack.
void TstVeltParser::deepNestingEndsTheParseWithOneError_data()
{
    QTest::addColumn<QByteArray>("source");
    const auto repeated = [](const char *part, int count) { return QByteArray(part).repeated(count); };
    // Spread over the 2 MiB stack of the test thread, 30000 levels would leave about 70 bytes each
    // (2097152 / 30000), far less than a nested rule call needs. Without the guard these sources
    // would crash the parser.
    const int n = 30000;
    QTest::newRow("parentheses") << "f() { x = " + repeated("(", n) + "1" + repeated(")", n) + "; return; }";
    QTest::newRow("calls") << "f() { x = " + repeated("g(", n) + "a" + repeated(")", n) + "; return; }";
    QTest::newRow("function arguments") << "f() { x = " + repeated("sqrt(", n) + "1" + repeated(")", n) + "; return; }";
    QTest::newRow("index") << "f() { x = " + repeated("a[", n) + "1" + repeated("]", n) + "; return; }";
    QTest::newRow("concatenation chain") << "f() { x = a" + repeated(" /+ a", n) + "; return; }";
    QTest::newRow("blocks") << "f() { " + repeated("if (a > 1) { ", n) + repeated("} ", n) + "return; }";
    QTest::newRow("conditions") << "f() { if (" + repeated("(", n) + "a > 1" + repeated(")", n) + ") { } return; }";
    QTest::newRow("class groups") << repeated("classgroup(g, 1, 2) { ", n) + repeated("} ", n);
    // The second body has an error of its own, which has to stay silent once the nesting limit has
    // ended the parse.
    QTest::newRow("unclosed, then more errors") << "f() { x = " + repeated("(", n) + "\ng() { y = ; }";
}

void TstVeltParser::deepNestingEndsTheParseWithOneError()
{
    QFETCH(QByteArray, source);
    const ParseRun run = parseOnUsedStack([&] { return parse(source, VELT_KIND_SOURCE); });
    // Prints three messages at most on failure, since a parse that did not stop could report
    // thousands.
    QVERIFY2(m_fixture->reported.size() == 1, qPrintable(m_fixture->reported.mid(0, 3).join(QLatin1Char('\n'))));
    // Checks the text of entry 176 at the end only, so the depth at which the parser gives up can
    // change without touching the test.
    QVERIFY2(m_fixture->reported.first().endsWith(QString::fromUtf8(messageText(&m_fixture->messages, 176))),
             qPrintable(m_fixture->reported.first()));
    QCOMPARE(run.errors, 1u);
}

void TstVeltParser::stopAtANestingGuardEndsTheParseSilently_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<bool>("stopped");
    // These names are the keys of the map in the test function; a name added here needs an entry
    // there, or its lookup throws.
    for (const char *rule : { "vp_class_or_group", "vp_strukturliste", "vp_rumpf_parameter_liste", "vp_bedingung",
                              "vp_block", "vp_ausdruck", "vp_konkat_rest", "vp_num_ausdruck" }) {
        QTest::addRow("%s stopped", rule) << QByteArray(rule) << true;
        QTest::addRow("%s nested too deep", rule) << QByteArray(rule) << false;
    }
}

// A rule whose nesting guard ends it, the run stopped or nested too deep already, ends there
// without a message, whatever the stack held where the rule's locals lie: the guard comes
// before the rule reads any of them.
void TstVeltParser::stopAtANestingGuardEndsTheParseSilently()
{
    QFETCH(QByteArray, rule);
    QFETCH(bool, stopped);
    // 1 asks for a stop before the rule even starts; with 0 the run is not stopped and the nesting
    // flag below has to end the rule.
    std::atomic<int> stop{ stopped ? 1 : 0 };
    sourceFileTableSetStopRequest(m_table, &stop);
    SourceFileRecord *record = add("test.vlt", "f(a(9,2)) { x = 1 /+ a; return; }", VELT_KIND_SOURCE);
    QVERIFY(record != nullptr);
    QCOMPARE(sourceFileSetupParser(record), 0);
    pVeltParser parser = record->parser;
    // Set to the opposite of stopped, so each row meets exactly one of the two reasons to end.
    parser->nestingExceeded = stopped ? 0 : 1;
    // Each rule returns a type of its own, so the lambdas reduce the call to the tree, the one
    // part the test looks at. They hold the bare parser pointer, which belongs to the record and
    // stays valid through the test.
    const std::map<QByteArray, std::function<pANTLR3_BASE_TREE()>> rules = {
        { "vp_class_or_group", [parser] { return parser->vp_class_or_group(parser).tree; } },
        { "vp_strukturliste", [parser] { return parser->vp_strukturliste(parser).tree; } },
        { "vp_rumpf_parameter_liste", [parser] { return parser->vp_rumpf_parameter_liste(parser).tree; } },
        { "vp_bedingung", [parser] { return parser->vp_bedingung(parser).tree; } },
        { "vp_block", [parser] { return parser->vp_block(parser).tree; } },
        { "vp_ausdruck", [parser] { return parser->vp_ausdruck(parser).tree; } },
        { "vp_konkat_rest", [parser] { return parser->vp_konkat_rest(parser).tree; } },
        { "vp_num_ausdruck", [parser] { return parser->vp_num_ausdruck(parser).tree; } },
    };
    const std::function<pANTLR3_BASE_TREE()> &ruleCall = rules.at(rule);
    pANTLR3_BASE_TREE tree = nullptr;
    // Calls the rule over the patterned stack, so a local read before it was set would hold 0xa5
    // bytes and not a lucky zero. The tree leaves through the reference; the empty ParseRun just
    // satisfies the signature.
    parseOnUsedStack([&] {
        tree = ruleCall();
        return ParseRun();
    });
    QVERIFY2(m_fixture->reported.isEmpty(), qPrintable(m_fixture->reported.join(QLatin1Char('\n'))));
    // A stopped rule leaves no tree, one nested too deep an error node.
    QCOMPARE(tree == nullptr, stopped);
}

// Comments nest in the lexer: past its depth an opener is comment text, so the closers end the
// comment early and the parser reports the first closer that remains.
void TstVeltParser::commentsNestedTooDeepEndEarly()
{
    // Far more openers than the lexer follows. Those past its depth are plain comment text and
    // need no closer, so the comment ends after as many closers as there were levels counted, and
    // the other closers are left over as tokens.
    const int n = 600000;
    const QByteArray source = QByteArray("/*").repeated(n) + QByteArray("*/").repeated(n) + "f() { return; }";
    const ParseRun run = parseOnUsedStack([&] { return parse(source, VELT_KIND_SOURCE); });
    QCOMPARE(m_fixture->reported.size(), 1);
    // Expected the end of the file, found a *: the first character of the first closer left over.
    QVERIFY2(m_fixture->reported.first().endsWith(QStringLiteral("Dateiende / *")), qPrintable(m_fixture->reported.first()));
    QCOMPARE(run.errors, 1u);
}

void TstVeltParser::tokenNamesAndNodeTypes()
{
    SourceFileRecord *record = add("test.vlt", "x() { return; }", VELT_KIND_SOURCE);
    QCOMPARE(sourceFileSetupParser(record), 0);
    // The runtime's table of token names, with the token type as index.
    pANTLR3_UINT8 *names = record->parser->pParser->rec->state->tokenNames;
    const auto name = [names](int type) { return QByteArray(reinterpret_cast<const char *>(names[type])); };
    QCOMPARE(name(0), QByteArray("<invalid>"));
    QCOMPARE(name(VLS_ACOS), QByteArray("VLS_ACOS"));
    QCOMPARE(name(VL_ZUWEISUNG), QByteArray("VL_ZUWEISUNG"));
    // Fixes the numbers of some node types. A token added to the grammar could shift them, and
    // code that relies on the old numbers would then read the wrong node type.
    QCOMPARE(VLV_AUFRUF, 134);
    QCOMPARE(VLV_FELDZWCC_ALLOC, 139);
    QCOMPARE(VLV_FELDBES, 141);
    QCOMPARE(VLV_VARBES, 160);
    QCOMPARE(name(VLV_AUFRUF), QByteArray("VLV_AUFRUF"));
    QCOMPARE(name(VLV_VARBES), QByteArray("VLV_VARBES"));
    const QByteArray grammar(
        reinterpret_cast<const char *>(record->parser->getGrammarFileName()));
    // Only the end is compared, since the path before it depends on where the grammar was built.
    QVERIFY(grammar.endsWith("libveltgqtkrs/antlr/VeltParser.g"));
}

void TstVeltParser::includeTokensAreCopiesTakenOutsidePredicates()
{
    // The for loop's step is tried twice as a predicate before the plain form parses its block.
    const ParseRun run = parse("include \"a.vli\";\nf() { for (i, 1, 2) { import \"b.vli\"; } return; }\n"
                               "import \"c.vli\";",
                               VELT_KIND_SOURCE);
    QCOMPARE(m_fixture->reported, QStringList());
    // Each token is listed once, import as well as include. If the trial runs over the for loop
    // collected tokens too, "b.vli" would show up several times. The columns count from 0.
    QCOMPARE(run.includes, QStringList({ "\"a.vli\" 1:8", "\"b.vli\" 2:29", "\"c.vli\" 3:7" }));
}

void TstVeltParser::recursiveInclude_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QStringList>("includes");
    QTest::addColumn<int>("reports");
    // An include of the file itself is reported and its token left out of the list, so it cannot
    // be followed.
    QTest::newRow("the file itself") << QByteArray("lib.vli") << QStringList() << 1;
    // The whole name has to match: lib is only the beginning of lib.vli, so the include is kept
    // and nothing is reported.
    QTest::newRow("a longer name that begins with it") << QByteArray("lib") << QStringList({ "\"lib.vli\" 1:8" }) << 0;
    QTest::newRow("no name: no comparison") << QByteArray("") << QStringList({ "\"lib.vli\" 1:8" }) << 0;
}

void TstVeltParser::recursiveInclude()
{
    QFETCH(QByteArray, name);
    QFETCH(QStringList, includes);
    QFETCH(int, reports);
    const ParseRun run = parse("include \"lib.vli\";", VELT_KIND_SOURCE, name.constData());
    QCOMPARE(run.includes, includes);
    QCOMPARE(m_fixture->reported.size(), reports);
}

void TstVeltParser::includedSourceSharesTheMainFlag()
{
    SourceFileRecord *query = add("q.vlt", "header() { }\nmain() { return; }", VELT_KIND_QUERY);
    QCOMPARE(sourceFileSetupParser(query), 0);
    // The query is passed as the parent, and its own parser already exists, so there is a flag for
    // the include to share.
    SourceFileRecord *include = add("i.vli", "a = 1;", VELT_KIND_INCLUDE, query);
    QCOMPARE(sourceFileSetupParser(include), 0);
    // Compares the addresses, not the values: both parsers use one and the same flag.
    QCOMPARE(include->parser->mainDefined, query->parser->mainDefined);
    QCOMPARE(*include->parser->mainDefined, ANTLR3_UINT8(0));
    veltRunParserStage(query);
    // Set by parsing the query, which defines main, and seen through the include's parser before
    // that one has run.
    QCOMPARE(*include->parser->mainDefined, ANTLR3_UINT8(1));
    veltRunParserStage(include);
    QCOMPARE(m_fixture->reported, QStringList());
}

void TstVeltParser::compileRunsTheParser()
{
    SourceFileRecord *record = add("main.vlt", "f() { x = 1 ; return; }", VELT_KIND_SOURCE);
    // Beyond the return value, compile() leaves the parser and the tree nodes on the record, where
    // the checks below read them.
    QCOMPARE(record->compile(record, nullptr, nullptr, nullptr), 0);
    QVERIFY(record->parser);
    QVERIFY(record->treeNodes);
    pANTLR3_BASE_TREE root = record->treeNodes->root;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(veltNodeTreeString(root)->chars)),
             QByteArray("(VLV_RUMPF_DEFINITION f VLV_RUMPF_PARAMETER_LISTE (VLV_BLOCK VLS_VAR VLS_UNION "
                        "(= (VLV_FELD (VLV_FELDTEIL x)) 1) return) }) <EOF>"));

    SourceFileRecord *broken = add("broken.vlt", "f() { x = ; return; }", VELT_KIND_SOURCE);
    // A syntax error makes compile() return -1, and the message is given once.
    QCOMPARE(broken->compile(broken, nullptr, nullptr, nullptr), -1);
    QCOMPARE(m_fixture->reported.size(), 1);
}

// The memo starts small and grows while a parse goes on; an outcome it lost or misplaced on
// the way would change the tree or the errors of the later copies. Each source leans on
// syntactic predicates (field references, calls, assignments against calls).
void TstVeltParser::copiesOfASourceParseAsTheSourceDoes_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("copies");
    // Names followed by dots, indexes or parentheses look alike at first, so the parser has to try
    // one reading after the other, and each trial leaves an outcome in the memo.
    const QByteArray fields("f() { a.b[1].c = g(x.y[2], h(1)); if (a.b[2] > g(1)) { z = a.b; } return; }\n");
    // Lacks the semicolon between g(1) and z, so recovery takes place in each copy while the memo
    // grows.
    const QByteArray broken("f() { x = a.b[1] ; y = g(1) z = 2; return; }\n");
    // One copy checks the comparison itself; 30 and 300 make the token count, and with it the
    // memo, larger.
    for (int copies : { 1, 30, 300 }) {
        QTest::addRow("fields and calls, %d", copies) << fields << copies;
        QTest::addRow("an error in each, %d", copies) << broken << copies;
    }
}

void TstVeltParser::copiesOfASourceParseAsTheSourceDoes()
{
    QFETCH(QByteArray, source);
    QFETCH(int, copies);
    const ParseRun one = parse(source, VELT_KIND_SOURCE, "one.vlt");
    const ParseRun many = parse(source.repeated(copies), VELT_KIND_SOURCE, "many.vlt");
    const QString end = QStringLiteral(" <EOF>");
    QVERIFY(one.tree.endsWith(end));
    // <EOF> stands once at the end, however many copies there are, so it is cut off here and put
    // back once after the joined trees.
    const QString oneTree = one.tree.chopped(end.size());
    QStringList trees;
    for (int i = 0; i < copies; ++i)
        trees << oneTree;
    QCOMPARE(many.tree, trees.join(QLatin1Char(' ')) + end);
    // The copies must not influence each other: if one copy counts 1 error, 300 copies have to
    // count 300.
    QCOMPARE(many.errors, one.errors * quint32(copies));
}

KRS_TEST_CORE_MAIN(TstVeltParser)
#include "tst_veltparser.moc"
