#include "krstest.h"

#include "veltmessagefixture.h"

#include <memory>
#include <vector>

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
    pANTLR3_COMMON_TOKEN_STREAM stream() const { return m_stream; }
    pANTLR3_TOKEN_STREAM tokens() const { return m_stream->tstream; }
    pANTLR3_INT_STREAM input() const { return m_stream->tstream->istream; }

private:
    QByteArray m_text;
    char m_name[6] = "t.vlt";
    pVeltLexer m_lexer = nullptr;
    pANTLR3_COMMON_TOKEN_STREAM m_stream = nullptr;
};

// A source in a table of its own, run through the parser stage; the table released at the end.
class ParsedSource
{
public:
    explicit ParsedSource(const QByteArray &source)
    {
        int32_t abortCode = -1;
        if (createSourceFileTable(&m_table, &m_fixture.messages, m_fixture.compilerMessages, &abortCode,
                                  VELT_KIND_SOURCE)
            != 0)
            return;
        if (m_table->addText(m_table, nullptr, nullptr, &m_file, strdup(source.constData()), uint32_t(source.size()),
                             "t.vlt", "t.vlt", nullptr)
            != 0)
            return;
        if (sourceFileSetupParser(m_file) == 0)
            m_tree = veltRunParserStage(m_file);
    }
    ~ParsedSource()
    {
        if (m_table != nullptr)
            m_table->release(m_table);
    }
    ParsedSource(const ParsedSource &) = delete;
    ParsedSource &operator=(const ParsedSource &) = delete;

    // null when the table, the text or the parser stage failed
    VeltNode *tree() const { return m_tree; }
    SourceFileRecord *file() const { return m_file; }
    const VeltMessageFixture &fixture() const { return m_fixture; }

private:
    VeltMessageFixture m_fixture;
    SourceFileTable *m_table = nullptr;
    SourceFileRecord *m_file = nullptr;
    VeltNode *m_tree = nullptr;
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
    void tokenMadeAgainIsAsNew();
    void largeSourceOfOneByteTokens();
    void treeReadsRecordsWithoutMakingTokens_data();
    void treeReadsRecordsWithoutMakingTokens();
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
    ParsedSource parsed(source);
    VeltNode *tree = parsed.tree();
    QVERIFY(tree != nullptr);
    SourceFileRecord *file = parsed.file();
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
}

// A token given back and made again for another index carries nothing of its former life: not
// the text, user fields or custom data someone set on it.
void TstVeltTokenStream::tokenMadeAgainIsAsNew()
{
    const QByteArray source("x = a + b * 2 - c.d[1];\nreturn x;");
    LexedSource runtime(source, antlr3CommonTokenStreamSourceNew);
    LexedSource own(source, veltTokenStreamNew);
    QVERIFY(runtime.ready() && own.ready());
    runtime.tokens()->_LT(runtime.tokens(), 1); // reads the source
    pANTLR3_COMMON_TOKEN first = veltTokenStreamToken(own.stream(), 0);
    pANTLR3_COMMON_TOKEN last = nullptr;
    for (int i = 1; i <= 4; ++i) {
        last = veltTokenStreamToken(own.stream(), i);
        QVERIFY(last != nullptr);
        last->setText8(last, reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("changed")));
        last->user1 = 7;
        last->custom = last;
    }
    veltTokenStreamRelease(own.stream(), first, last);
    size_t records = 0;
    size_t recordBytes = 0;
    size_t held = 0;
    veltTokenStreamHeld(own.stream(), &records, &recordBytes, &held);
    QCOMPARE(held, size_t(1));
    for (int i = 5; i <= 12; ++i) {
        pANTLR3_COMMON_TOKEN made = veltTokenStreamToken(own.stream(), i);
        pANTLR3_COMMON_TOKEN expected = runtime.tokens()->get(runtime.tokens(), ANTLR3_UINT32(i));
        QVERIFY(made != nullptr && expected != nullptr);
        QCOMPARE(veltTokenStreamIndexOf(own.stream(), made), i);
        const auto fields = [](pANTLR3_COMMON_TOKEN token) {
            return QStringLiteral("%1/%2@%3:%4 %5-%6 #%7 '%8' text state %9 user %10 %11 %12 custom %13 made %14")
                .arg(token->type)
                .arg(token->channel)
                .arg(token->line)
                .arg(token->charPosition)
                .arg(token->start - ANTLR3_MARKER(token->input->data)) // each stream lexes a copy
                .arg(token->stop - ANTLR3_MARKER(token->input->data))
                .arg(token->index)
                .arg(QString::fromLatin1(reinterpret_cast<const char *>(token->getText(token)->chars)))
                .arg(token->textState)
                .arg(token->user1)
                .arg(token->user2)
                .arg(token->user3)
                .arg(token->custom != nullptr)
                .arg(token->factoryMade);
        };
        // the runtime's buffer holds its factory's tokens; ours are made one by one
        QCOMPARE(fields(made), fields(expected).replace(QLatin1String("made 1"), QLatin1String("made 0")));
    }
}

// A large source takes its records' room at once from its size, a token per byte at most: a
// source of one-byte tokens but for its last statement fills that room and still parses whole.
void TstVeltTokenStream::largeSourceOfOneByteTokens()
{
    constexpr int Statements = 50000;
    QByteArray source("f(a(A,1)){");
    for (int i = 0; i < Statements; ++i)
        source += "x=1;";
    source += "return x;}";
    ParsedSource parsed(source);
    VeltNode *tree = parsed.tree();
    QVERIFY(tree != nullptr);
    SourceFileRecord *file = parsed.file();
    QVERIFY(!veltTokenStreamFailed(file->tokenStream));
    QVERIFY2(veltCountedErrors(file) == 0, qPrintable(parsed.fixture().reported.join(QLatin1Char('|'))));
    size_t records = 0;
    size_t recordBytes = 0;
    size_t held = 0;
    veltTokenStreamHeld(file->tokenStream, &records, &recordBytes, &held);
    QCOMPARE(records, size_t(source.size()) - 6); // "return" and its space are one token
    // the last statement's tokens are read from the end of the room
    pANTLR3_COMMON_TOKEN last = veltTokenStreamToken(file->tokenStream, int(records) - 2);
    QVERIFY(last != nullptr);
    QCOMPARE(last->getCharPositionInLine(last), ANTLR3_INT32(source.size() - 2));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(last->getText(last)->chars)), QByteArray(";"));
}

void TstVeltTokenStream::treeReadsRecordsWithoutMakingTokens_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("statements") << QByteArray("f(a(A,10)) {\n    var x(B,4);\n    x = a + b * 2 - c.d[1];\n"
                                              "    if (x > 1) { g(x, \"abc\"); }\n    return x;\n}\n");
    // comments put tokens off the parser's channel between those of the tree
    QTest::newRow("comments") << QByteArray("/* a */ f() { // b\n  x = /* c */ 1; /* d */ return x; }\n");
    QTest::newRow("errors") << QByteArray("f() {\n    x = a + ;\n    if (x > ) { y = x }\n    return x;\n}\n");
}

// Type, line, column and text of every node are read from the stream's records: reading the
// tree makes no token, and reads what the node's token gives.
void TstVeltTokenStream::treeReadsRecordsWithoutMakingTokens()
{
    QFETCH(QByteArray, source);
    ParsedSource parsed(source);
    VeltNode *tree = parsed.tree();
    QVERIFY(tree != nullptr);
    SourceFileRecord *file = parsed.file();
    const auto held = [&] {
        size_t records = 0;
        size_t recordBytes = 0;
        size_t tokens = 0;
        veltTokenStreamHeld(file->tokenStream, &records, &recordBytes, &tokens);
        return tokens;
    };
    const size_t heldAfterParse = held();
    QStringList read;
    std::vector<VeltNode *> nodes { tree };
    for (size_t next = 0; next < nodes.size(); ++next) {
        VeltNode *node = nodes[next];
        pANTLR3_STRING text = veltNodeString(node);
        read << QStringLiteral("%1@%2:%3'%4'")
                    .arg(veltNodeType(node))
                    .arg(veltNodeLine(node))
                    .arg(veltNodeCharPosition(node))
                    .arg(text == nullptr ? QString() : QString::fromLatin1(reinterpret_cast<const char *>(text->chars)));
        for (ANTLR3_UINT32 i = 0; i < veltNodeChildCount(node); ++i)
            nodes.push_back(veltNodeChild(node, i));
    }
    QCOMPARE(held(), heldAfterParse);
    QVERIFY(nodes.size() > 10);
    // the same from the tokens, made now where a node has none
    int index = 0;
    int recordNodes = 0;
    for (VeltNode *node : nodes) {
        pANTLR3_COMMON_TOKEN token = veltNodeToken(node);
        if (token != nullptr && token->getLine(token) != 0 && token->getCharPositionInLine(token) != -1) {
            recordNodes += veltTokenStreamIndexOf(file->tokenStream, token) >= 0;
            QCOMPARE(read.at(index), QStringLiteral("%1@%2:%3'%4'")
                                         .arg(token->getType(token))
                                         .arg(token->getLine(token))
                                         .arg(token->getCharPositionInLine(token))
                                         .arg(QString::fromLatin1(
                                             reinterpret_cast<const char *>(token->getText(token)->chars))));
        }
        ++index;
    }
    QVERIFY(recordNodes > 5);
}

QTEST_APPLESS_MAIN(TstVeltTokenStream)
#include "tst_velttokenstream.moc"
