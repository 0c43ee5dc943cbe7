#include "krstest.h"

#include "veltlibrary.h"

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
// (-1 for none, -2 for the end of input with its start and stop) and each type.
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
            text += QStringLiteral(" %1=%2/%3").arg(token->index).arg(token->type).arg(type);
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

QTEST_APPLESS_MAIN(TstVeltTokenStream)
#include "tst_velttokenstream.moc"
