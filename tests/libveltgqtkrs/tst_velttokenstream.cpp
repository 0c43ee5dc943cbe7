#include "krstest.h"

#include "veltmessagefixture.h"

#include <memory>

namespace {

// One lexer over a source with the token stream made by make.
class LexedSource
{
public:
    LexedSource(const QByteArray &source, pANTLR3_COMMON_TOKEN_STREAM (*make)(ANTLR3_UINT32, pANTLR3_TOKEN_SOURCE))
        : m_text(source)
    {
        pANTLR3_INPUT_STREAM input =
            antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(m_text.data()), ANTLR3_ENC_8BIT,
                                  static_cast<ANTLR3_UINT32>(m_text.size()), reinterpret_cast<pANTLR3_UINT8>(m_name));
        m_lexer = createLexerWithVectors(input);
        if (m_lexer != nullptr)
            m_stream = make(VELT_TOKEN_STREAM_HINT, TOKENSOURCE(m_lexer));
    }
    ~LexedSource()
    {
        if (m_stream != nullptr)
            m_stream->free(m_stream);
        if (m_lexer != nullptr)
            m_lexer->free(m_lexer);
    }
    LexedSource(const LexedSource &) = delete;
    LexedSource &operator=(const LexedSource &) = delete;

    bool ready() const { return m_stream != nullptr; }
    pANTLR3_TOKEN_STREAM tokens() const { return m_stream->tstream; }
    pANTLR3_INT_STREAM input() const { return m_stream->tstream->istream; }

private:
    QByteArray m_text;
    char m_name[6] = "t.vlt";
    pVeltLexer m_lexer = nullptr;
    pANTLR3_COMMON_TOKEN_STREAM m_stream = nullptr;
};

// What the stream shows at its position: the index of each token from 4 behind to 5 ahead
// with its line, column and text (none, or the end of input with its start and stop) and each
// type.
QString view(pANTLR3_TOKEN_STREAM tokens)
{
    QString text = QString::number(tokens->istream->index(tokens->istream)) + ':';
    for (int k = -4; k <= 5; ++k) {
        if (k == 0)
            continue;
        pANTLR3_COMMON_TOKEN token = tokens->_LT(tokens, k);
        const ANTLR3_UINT32 type = tokens->istream->_LA(tokens->istream, k);
        if (token == nullptr)
            text += QStringLiteral(" none/%1").arg(type);
        else if (token == &tokens->tokenSource->eofToken)
            text += QStringLiteral(" end@%1-%2/%3").arg(token->start).arg(token->stop).arg(type);
        else
            text += QStringLiteral(" %1=%2/%3@%4:%5'%6'")
                        .arg(token->index)
                        .arg(token->type)
                        .arg(type)
                        .arg(token->line)
                        .arg(token->charPosition)
                        .arg(QString::fromLatin1(reinterpret_cast<const char *>(token->getText(token)->chars)));
    }
    return text;
}

} // namespace

class TstVeltTokenStream : public QObject
{
    Q_OBJECT

private slots:
    void answersAsTheRuntimesStream_data();
    void answersAsTheRuntimesStream();
    void parseGivesBackTheTokensOfEndedRules_data();
    void parseGivesBackTheTokensOfEndedRules();
};

void TstVeltTokenStream::answersAsTheRuntimesStream_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("only a comment") << QByteArray("/* nothing */");
    QTest::newRow("statements") << QByteArray("x = a + b * 2 - c.d[1];\nreturn x;");
    // Comments lie on hidden channels, at the start, between tokens, in runs and at the end.
    QTest::newRow("comments") << QByteArray("/* a */ /** b */ x = a // c\n + /* d */ /* e */ b; // f\n"
                                            "if (x > 1) { y = x; } /* g */");
}

// Both streams walk the source token by token, then jump to every index (hidden tokens too,
// as a memo or rewind may); at each place every lookahead, look-behind and type must agree.
void TstVeltTokenStream::answersAsTheRuntimesStream()
{
    QFETCH(QByteArray, source);
    LexedSource runtime(source, antlr3CommonTokenStreamSourceNew);
    LexedSource own(source, veltTokenStreamNew);
    QVERIFY(runtime.ready() && own.ready());
    QCOMPARE(view(own.tokens()), view(runtime.tokens()));
    const ANTLR3_UINT32 size = runtime.input()->size(runtime.input());
    QCOMPARE(own.input()->size(own.input()), size);
    for (ANTLR3_UINT32 step = 0; step <= size + 1; ++step) {
        runtime.input()->consume(runtime.input());
        own.input()->consume(own.input());
        QCOMPARE(view(own.tokens()), view(runtime.tokens()));
    }
    for (ANTLR3_MARKER index = 0; index <= ANTLR3_MARKER(size); ++index) {
        runtime.input()->seek(runtime.input(), index);
        own.input()->seek(own.input(), index);
        QCOMPARE(view(own.tokens()), view(runtime.tokens()));
        runtime.input()->consume(runtime.input());
        own.input()->consume(own.input());
        QCOMPARE(view(own.tokens()), view(runtime.tokens()));
    }
}

void TstVeltTokenStream::parseGivesBackTheTokensOfEndedRules_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("heldPerBody");
    QTest::newRow("statements") << QByteArray("    var x(B,4);\n    x = a + b * 2 - c.d[1];\n"
                                              "    if (x > 1) { g(x, \"abc\"); }\n    return x;\n")
                                << 0;
    // Exceptions stay in the recognizer with their tokens; recovery consumes tokens past rule ends.
    QTest::newRow("errors") << QByteArray("    x = a + ;\n    if (x > ) { y = x }\n    return x;\n") << 6;
}

// The parser reads a runtime token for every token; once a rule has ended no one holds those of
// its inner tokens, so a parse of many bodies ends holding few of them while the tree keeps
// every one by index.
void TstVeltTokenStream::parseGivesBackTheTokensOfEndedRules()
{
    QFETCH(QByteArray, body);
    QFETCH(int, heldPerBody);
    QByteArray source;
    for (int i = 0; i < 200; ++i)
        source += "f" + QByteArray::number(i) + "(a(A,10)) {\n" + body + "}\n";
    VeltMessageFixture fixture;
    int32_t abortCode = -1;
    SourceFileTable *table = nullptr;
    QVERIFY(createSourceFileTable(&table, &fixture.messages, fixture.compilerMessages, &abortCode, VELT_KIND_SOURCE)
            == 0);
    SourceFileRecord *file = nullptr;
    QCOMPARE(table->addText(table, nullptr, nullptr, &file, strdup(source.constData()), uint32_t(source.size()),
                            "t.vlt", "t.vlt", nullptr),
             0);
    VeltNode *tree = sourceFileSetupParser(file) == 0 ? veltRunParserStage(file) : nullptr;
    QVERIFY(tree != nullptr);
    size_t records = 0;
    size_t recordBytes = 0;
    size_t held = 0;
    veltTokenStreamHeld(file->tokenStream, &records, &recordBytes, &held);
    QVERIFY2(records > 2000 && held <= size_t(heldPerBody) * 200 + 1,
             qPrintable(QStringLiteral("%1 of %2 tokens held").arg(held).arg(records)));
    // Every node still reads its token, as the tree's text shows: the last body's name and text.
    pANTLR3_STRING text = veltNodeTreeString(tree);
    QVERIFY(text != nullptr);
    const QByteArray treeText(reinterpret_cast<const char *>(text->chars));
    QVERIFY(treeText.contains("f199"));
    QVERIFY(treeText.contains("f0"));
    table->release(table);
}

QTEST_APPLESS_MAIN(TstVeltTokenStream)
#include "tst_velttokenstream.moc"
