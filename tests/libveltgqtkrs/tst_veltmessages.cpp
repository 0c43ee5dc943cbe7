/*
 * Checks how message texts are built and reported: first the context that initMessages fills with
 * texts and function pointers, then the reporter that createCompilerMessages puts on top of it. A
 * test builds a Context for one language, calls through those function pointers and compares the
 * return value, the context's out buffer and what recordingSink received. The sink's calls and its
 * answer live in two file-level statics, which init() resets. Where a reporter is created, the
 * test releases it while its Context is still in scope.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "velttreebuilder.h"

#include "service/translateservice.h"

#include <QRegularExpression>

// One message as the sink received it.
struct SinkCall
{
    QString text;
    QString file;
    // The letter the test handed to the reporter, expected back unchanged.
    char kind;
    int line;
    int column;
    // 'E' for an error, 'W' for a warning, 'I' for the summary.
    char type;
};

// In order of arrival, so index 0 is the first report of the current test row.
static QList<SinkCall> s_calls;
// The reporter's functions are expected to return what the sink returned, so a test sets an
// unusual value here and looks for it in their result.
static int s_sinkAnswer = 0;

static int recordingSink(CompilerMessages *, const char *text, const char *fileName, char kindLetter, int line,
                         int column, char typeLetter)
{
    // fromUtf8 copies the bytes, so an entry stays valid when the reporter reuses its text buffer
    // for the next message.
    s_calls.append({ QString::fromUtf8(text), QString::fromUtf8(fileName), kindLetter, line, column, typeLetter });
    return s_sinkAnswer;
}

class TstVeltMessages : public QObject
{
    Q_OBJECT

private:
    // A message context over the compiler table of the language.
    struct Context
    {
        // The language number goes in twice, as the one loaded into the service and as the one
        // initMessages asks for. They have to agree: with 4 loaded and 1 asked for, initMessages
        // fails with 1.
        explicit Context(uint language)
            : service(QStringLiteral("veltc.pts"), QStringLiteral("/d/veltc.pts"))
        {
            service.setMessageTableEnabled(true);
            service.setNewLanguage(language, QStringLiteral("Deutsch"));
            result = initMessages(&messages, static_cast<unsigned char>(language), out, &service,
                                  &TranslateService::copyMessageTable);
        }
        TranslateService service;
        // Keeps using out after the constructor, since formatIndexed writes there without being
        // given the buffer. A Context therefore has to stay where it was built; a copy would still
        // write into the first one's buffer.
        MessageContext messages {};
        char out[VELT_OUT_SIZE] = "";
        // Starts at a value that is neither success (0) nor the failed lookup (1).
        int result = -1;
    };

private slots:
    void init();
    void contextFormatsInBothLanguages_data();
    void contextFormatsInBothLanguages();
    void everyTextTheLibraryShowsExists_data();
    void everyTextTheLibraryShowsExists();
    void lookupFailureLeavesTheReasonAndNoFunctions();
    void runtimeCodes_data();
    void runtimeCodes();
    void checkState();
    void errorIsCutCountedAndPositioned();
    void positionOfNodes_data();
    void positionOfNodes();
    void checkIndexCount_data();
    void checkIndexCount();
    void summaryWithoutErrorsLeavesTheBufferAlone();
    void summaryAfterAnErrorNamesItsPlace();
};

// QtTest calls this before each test function and again before each data row, so no row sees the
// calls of the one before.
void TstVeltMessages::init()
{
    s_calls.clear();
    s_sinkAnswer = 0;
}

void TstVeltMessages::contextFormatsInBothLanguages_data()
{
    QTest::addColumn<uint>("language");
    QTest::addColumn<QString>("indexed");
    QTest::addColumn<QString>("allocation");

    QTest::newRow("German") << 1u
                            << "(45) Fehler beim Öffnen der Abfrage/des Include, errno=2: No such file, /inc/a"
                            << "(44) Kein Speicher mehr verfügbar., quelldateien.c(120)";
    QTest::newRow("English") << 4u << "(45) Error when opening the query/include, errno=2: No such file, /inc/a"
                             << "(44) No more memory available., quelldateien.c(120)";
}

void TstVeltMessages::contextFormatsInBothLanguages()
{
    QFETCH(uint, language);
    QFETCH(QString, indexed);
    QFETCH(QString, allocation);
    Context context(language);
    QCOMPARE(context.result, 0);
    QCOMPARE(QByteArray(context.messages.texts[0]), QByteArray(""));
    // The result is the number in parentheses, the table text and then the formatted tail: 45 with
    // errno 2 gives "(45) ..., errno=2: No such file, /inc/a".
    context.messages.formatIndexed(&context.messages, 45, ", errno=%d: %s, %s", 2, "No such file", "/inc/a");
    QCOMPARE(QString::fromUtf8(context.out), indexed);
    // Returns the number of its own message, 44, so a caller can pass the result straight on as
    // its error code. The text replaces the previous one in out.
    QCOMPARE(context.messages.allocFailed(&context.messages, "quelldateien.c", 120), 44);
    QCOMPARE(QString::fromUtf8(context.out), allocation);
}

void TstVeltMessages::everyTextTheLibraryShowsExists_data()
{
    QTest::addColumn<uint>("language");
    QTest::newRow("German") << 1u;
    QTest::newRow("English") << 4u;
}

// An empty entry would show a message as its number and details alone.
void TstVeltMessages::everyTextTheLibraryShowsExists()
{
    QFETCH(uint, language);
    const QList<int> shown = { 1,   2,   7,   8,   9,   10,  11,  13,  14,  15,  18,  20,  21,  22,  23,  25,  27,
                               28,  29,  41,  44,  45,  46,  47,  51,  52,  53,  68,  69,  70,  72,  75,  76,  77,
                               78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  93,  94,  107,
                               108, 109, 112, 116, 117, 122, 123, 124, 128, 129, 130, 131, 132, 133, 134, 135, 138,
                               159, 162, 169, 171, 172, 174, 175 };
    Context context(language);
    QCOMPARE(context.result, 0);
    for (int n : shown)
        QVERIFY2(qstrlen(messageText(&context.messages, n)) > 0, qPrintable(QString::number(n)));
    // Numbers past either end of the table give an empty text. QByteArray treats null and empty as
    // equal, so a null pointer would pass here too.
    QCOMPARE(QByteArray(messageText(&context.messages, 256)), QByteArray());
    QCOMPARE(QByteArray(messageText(&context.messages, -1)), QByteArray());
}

void TstVeltMessages::lookupFailureLeavesTheReasonAndNoFunctions()
{
    // Built by hand instead of through Context, because Context would give both sides the same
    // language.
    TranslateService service(QStringLiteral("veltc.pts"), QStringLiteral("/d/veltc.pts"));
    service.setMessageTableEnabled(true);
    service.setNewLanguage(4, QStringLiteral("Deutsch"));
    MessageContext messages {};
    // Filled beforehand to show that a failure replaces the old content with the reason.
    char out[VELT_OUT_SIZE] = "old";
    QCOMPARE(initMessages(&messages, 1, out, &service, &TranslateService::copyMessageTable), 1);
    QCOMPARE(QByteArray(out), QByteArray("(1) Error from getptx: Falsche Sprache geladen: 4, erwartet: 1."));
    // The function pointers stay null after a failure, so a caller has to look at the result of
    // initMessages before it calls through any of them.
    QVERIFY(!messages.formatIndexed);
    QVERIFY(!messages.allocFailed);
    QVERIFY(!messages.checkState);
    QVERIFY(!messages.fromRuntimeCode);
}

void TstVeltMessages::runtimeCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("out");

    QTest::newRow("success writes nothing") << 0 << 0 << "untouched";
    QTest::newRow("out of memory") << 1 << 44 << "(44) Kein Speicher mehr verfügbar., x.c(5)";
    QTest::newRow("no file") << 2 << 93 << "(93) Dateifehler vom Compiler-Framework: x.c(5)";
    QTest::newRow("duplicate key") << 3 << 94 << "(94) Fehler vom Compiler-Framework, doppelter Hash-Wert: x.c(5)";
    // Codes without a message of their own share 41, and the code itself is put into the text as
    // retc.
    QTest::newRow("any other code") << 7 << 41 << "(41) Fehler vom Compiler-Framework: retc=7, x.c(5)";
}

void TstVeltMessages::runtimeCodes()
{
    QFETCH(int, code);
    QFETCH(int, result);
    QFETCH(QString, out);
    Context context(1);
    // Gives the success row something to find unchanged; an empty buffer could not tell "not
    // written" from "written empty".
    qstrcpy(context.out, "untouched");
    QCOMPARE(context.messages.fromRuntimeCode(&context.messages, code, "x.c", 5), result);
    QCOMPARE(QString::fromUtf8(context.out), out);
}

void TstVeltMessages::checkState()
{
    Context context(1);
    qstrcpy(context.out, "untouched");
    // A state other than zero is fine and leaves out alone; zero gives 138 and its message.
    QCOMPARE(context.messages.checkState(&context.messages, 1, "x.c", 3), 0);
    QCOMPARE(QByteArray(context.out), QByteArray("untouched"));
    QCOMPARE(context.messages.checkState(&context.messages, 0, "x.c", 3), 138);
    QCOMPARE(QString::fromUtf8(context.out), QStringLiteral("(138) Interner Programmierfehler: ungültiger Zustand in x.c(3)"));
}

void TstVeltMessages::errorIsCutCountedAndPositioned()
{
    Context context(1);
    CompilerMessages *compilerMessages = nullptr;
    QCOMPARE(createCompilerMessages(&compilerMessages, &context.messages, recordingSink, nullptr), 0);
    // Longer by itself than the 511 characters that are kept, so the cut is certain whatever the
    // length of the table text before it.
    const QByteArray detail(600, 'd');
    VeltTreeBuilder trees;
    pANTLR3_BASE_TREE node = trees.node(VL_BUCHSTABEN_ZAHLEN_FOLGE, "name", {}, 7, 4);
    QCOMPARE(compilerMessages->error(compilerMessages, node, "a.vlt", 's', 2, " %s", detail.constData()), 0);
    QCOMPARE(compilerMessages->errorCount, 1u);
    QCOMPARE(qstrlen(compilerMessages->lastErrorText), 511u);
    QVERIFY(QByteArray(compilerMessages->lastErrorText).startsWith("Unbekannte Konstante oder Variable: ddd"));
    QCOMPARE(s_calls.size(), 1);
    QCOMPARE(s_calls[0].text.size(), 511);
    QCOMPARE(s_calls[0].file, QStringLiteral("a.vlt"));
    QCOMPARE(s_calls[0].kind, 's');
    QCOMPARE(s_calls[0].line, 7);
    QCOMPARE(s_calls[0].column, 5);
    QCOMPARE(s_calls[0].type, 'E');
    QCOMPARE(compilerMessages->lastErrorLine, 7);
    QCOMPARE(compilerMessages->lastErrorColumn, 5);

    // From here on the sink answers 3, and both the error and the warning have to return it.
    s_sinkAnswer = 3;
    // Takes the name from the node's text and puts it behind the same table text as message 2
    // above. File and kind come before the node here, unlike in error().
    QCOMPARE(compilerMessages->errorUndeclared(compilerMessages, "a.vlt", 's', node), 3);
    QCOMPARE(s_calls[1].text, QStringLiteral("Unbekannte Konstante oder Variable: name"));
    QCOMPARE(compilerMessages->warning(compilerMessages, nullptr, "a.vlt", 's', 175, " %c %d", 'r', 2), 3);
    QCOMPARE(s_calls[2].type, 'W');
    QCOMPARE(compilerMessages->warningCount, 1u);
    QCOMPARE(compilerMessages->errorCount, 2u);
    QCOMPARE(compilerMessages->release(compilerMessages), 0);
}

void TstVeltMessages::positionOfNodes_data()
{
    QTest::addColumn<bool>("withNode");
    QTest::addColumn<int>("nodeLine");
    QTest::addColumn<int>("nodeColumn");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("no node") << false << 0 << 0 << 0 << 0;
    QTest::newRow("line 0 column 0 stays 0/0") << true << 0 << 0 << 0 << 0;
    QTest::newRow("line 0 column 3") << true << 0 << 3 << 0 << 4;
    QTest::newRow("line 2 column 0") << true << 2 << 0 << 2 << 1;
}

void TstVeltMessages::positionOfNodes()
{
    QFETCH(bool, withNode);
    QFETCH(int, nodeLine);
    QFETCH(int, nodeColumn);
    QFETCH(int, line);
    QFETCH(int, column);
    Context context(1);
    CompilerMessages *compilerMessages = nullptr;
    QCOMPARE(createCompilerMessages(&compilerMessages, &context.messages, recordingSink, nullptr), 0);
    VeltTreeBuilder trees;
    pANTLR3_BASE_TREE node = withNode ? trees.node(VL_EINZELBUCHSTABE, "x", {}, static_cast<ANTLR3_UINT32>(nodeLine),
                                                   nodeColumn)
                                      : nullptr;
    compilerMessages->error(compilerMessages, node, "f", 'd', 8, "%s", "");
    QCOMPARE(s_calls.at(0).line, line);
    QCOMPARE(s_calls.at(0).column, column);
    compilerMessages->release(compilerMessages);
}

void TstVeltMessages::checkIndexCount_data()
{
    QTest::addColumn<uint>("given");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<int>("warnIfFewer");
    QTest::addColumn<int>("fewerAllowed");
    QTest::addColumn<QString>("message");

    QTest::newRow("too many") << 3u << 2u << 0 << 0 << "E Zu viele Indizes angegeben: t, 3/2";
    QTest::newRow("fewer allowed, no warning") << 1u << 2u << 0 << 1 << "";
    QTest::newRow("fewer allowed with warning") << 1u << 2u << 1 << 1 << "W Zu wenige Indizes angegeben: t, 1/2";
    QTest::newRow("fewer not allowed") << 1u << 2u << 1 << 0 << "E Zu wenige Indizes angegeben: t, 1/2";
    QTest::newRow("equal") << 2u << 2u << 1 << 0 << "";
    // 258 is 256 + 2, so its low byte equals the expected 2 and nothing is reported.
    QTest::newRow("counts compare as bytes") << 258u << 2u << 0 << 0 << "";
}

void TstVeltMessages::checkIndexCount()
{
    QFETCH(uint, given);
    QFETCH(uint, expected);
    QFETCH(int, warnIfFewer);
    QFETCH(int, fewerAllowed);
    QFETCH(QString, message);
    Context context(1);
    CompilerMessages *compilerMessages = nullptr;
    QCOMPARE(createCompilerMessages(&compilerMessages, &context.messages, recordingSink, nullptr), 0);
    VeltTreeBuilder trees;
    // Separates the two outcomes: 9 can come back only through the sink, while 0 means that
    // nothing was reported.
    s_sinkAnswer = 9;
    const int result = compilerMessages->checkIndexCount(compilerMessages, "f", 's', trees.node(VL_EINZELBUCHSTABE, "t"),
                                                         given, expected, warnIfFewer, fewerAllowed);
    QCOMPARE(result, message.isEmpty() ? 0 : 9);
    // Type letter and text are joined so that one comparison covers both; without a call the
    // string stays empty, like the expected message of the silent rows.
    const QString got = s_calls.isEmpty() ? QString() : QString(QChar(s_calls[0].type)) + ' ' + s_calls[0].text;
    QCOMPARE(got, message);
    compilerMessages->release(compilerMessages);
}

void TstVeltMessages::summaryWithoutErrorsLeavesTheBufferAlone()
{
    Context context(4);
    CompilerMessages *compilerMessages = nullptr;
    QCOMPARE(createCompilerMessages(&compilerMessages, &context.messages, recordingSink, nullptr), 0);
    qstrcpy(context.out, "untouched");
    s_sinkAnswer = 5;
    QCOMPARE(compilerMessages->summary(compilerMessages, "a.vlt", 'i'), 5);
    QCOMPARE(QByteArray(context.out), QByteArray("untouched"));
    QCOMPARE(s_calls.size(), 1);
    // The duration differs from run to run, so only its shape is checked.
    QVERIFY2(QRegularExpression(QStringLiteral("^Errors: 0, Warnings: 0, Duration: \\d+ us$")).match(s_calls[0].text).hasMatch(),
             qPrintable(s_calls[0].text));
    QCOMPARE(s_calls[0].type, 'I');
    QCOMPARE(s_calls[0].line, 0);
    QCOMPARE(s_calls[0].kind, 'i');
    compilerMessages->release(compilerMessages);
}

void TstVeltMessages::summaryAfterAnErrorNamesItsPlace()
{
    Context context(1);
    CompilerMessages *compilerMessages = nullptr;
    QCOMPARE(createCompilerMessages(&compilerMessages, &context.messages, recordingSink, nullptr), 0);
    // Takes a finished text and a finished position: column 5 comes out as 5 and is not raised,
    // unlike a column read from a node.
    compilerMessages->reportError(compilerMessages, "Syntax-Fehler", "a.vlt", 's', 3, 5);
    compilerMessages->summary(compilerMessages, "a.vlt", 's');
    // With an error counted, summary() also writes the place and text of that error into out,
    // which it leaves alone when there was none.
    QCOMPARE(QByteArray(context.out), QByteArray("Zeile 3, Spalte 5: Syntax-Fehler"));
    // The error was the first call, so the summary is the last one. The check stops before the
    // duration, which varies.
    QVERIFY(s_calls.last().text.startsWith(QStringLiteral("Fehler: 1, Warnungen: 0, Dauer: ")));
    compilerMessages->release(compilerMessages);
}

KRS_TEST_CORE_MAIN(TstVeltMessages)
#include "tst_veltmessages.moc"
