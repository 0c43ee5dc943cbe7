/*
 * Runs the real ANTLR lexer over short texts and checks the spans that VeltLexerToken derives from
 * its tokens, then checks the classification by type on tokens built by hand. Lines and columns
 * count from 0, and the end column lies just behind the last character. lexTokens() supplies the
 * tokens of the first two tests; the classification needs no lexer.
 */
#include "krstest.h"

#include "libveltgqtkrs/veltlibrary.h"
#include "service/velteditor/veltlexertoken.h"

namespace {

// Every token the real lexer returns for the text, end of input included.
QList<VeltLexerToken> lexTokens(const QByteArray &text)
{
    QList<VeltLexerToken> tokens;
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(
        reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(text.constData())), ANTLR3_ENC_8BIT,
        ANTLR3_UINT32(text.size()), reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("t")));
    pVeltLexer lexer = createLexerWithVectors(input);
    pANTLR3_TOKEN_SOURCE source = TOKENSOURCE(lexer);
    // The limit ends the loop even if the lexer never reports the end of its input.
    for (int guard = 0; guard < 1000; ++guard) {
        pANTLR3_COMMON_TOKEN token = source->nextToken(source);
        tokens.append(VeltLexerToken(token, input));
        // The type arrives unsigned, so the end of input becomes -1 only through the cast. The
        // token is appended before the check, which is why the last element of the list is the end
        // token.
        if (ANTLR3_INT32(token->getType(token)) == -1)
            break;
    }
    lexer->free(lexer);
    return tokens;
}

} // namespace

class TstVeltLexerToken : public QObject
{
    Q_OBJECT

private slots:
    void spansFromTheLexer();
    void blockCommentSpansLines();
    void classification_data();
    void classification();
};

void TstVeltLexerToken::spansFromTheLexer()
{
    const QList<VeltLexerToken> tokens = lexTokens("x = 12;\n  y");
    // x, =, 12, ; and y are the five tokens this needs at least.
    QVERIFY(tokens.size() >= 5);
    const VeltLexerToken &x = tokens.first();
    QCOMPARE(x.startLine(), 0);
    QCOMPARE(x.startColumn(), 0);
    QCOMPARE(x.endLine(), 0);
    QCOMPARE(x.endColumn(), 1);
    const auto y = std::find_if(tokens.cbegin(), tokens.cend(), [](const VeltLexerToken &t) {
        return t.startLine() == 1;
    });
    QVERIFY(y != tokens.cend());
    QCOMPARE(y->startColumn(), 2);
    QCOMPARE(y->endColumn(), 3);
    const auto number = std::find_if(tokens.cbegin(), tokens.cend(), [](const VeltLexerToken &t) {
        return t.startColumn() == 4;
    });
    QVERIFY(number != tokens.cend());
    QVERIFY(number->isLiteral());
    QCOMPARE(tokens.last().type(), -1);
}

void TstVeltLexerToken::blockCommentSpansLines()
{
    const QList<VeltLexerToken> tokens = lexTokens("a /* one\n  two */ b");
    // The comment is the one token here that ends on a later line than it starts, so it is found
    // without relying on its type number.
    const auto comment = std::find_if(tokens.cbegin(), tokens.cend(), [](const VeltLexerToken &t) {
        return t.endLine() > t.startLine();
    });
    QVERIFY(comment != tokens.cend());
    QCOMPARE(comment->startLine(), 0);
    QCOMPARE(comment->startColumn(), 2);
    QCOMPARE(comment->endLine(), 1);
    QCOMPARE(comment->endColumn(), 8); // just behind "*/" on the second line
}

void TstVeltLexerToken::classification_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("isOperator");
    QTest::addColumn<bool>("isLiteral");

    // These are the lexer's own type numbers. If its numbering changes, the three lists have to
    // follow.
    for (int type : {68, 73, 78, 86, 89, 95, 97, 99, 102, 106, 110, 115, 116, 123, 124, 126, 128, 133})
        QTest::addRow("operator %d", type) << type << true << false;
    for (int type : {62, 65, 91, 93, 111, 113, 118, 120, 121, 127})
        QTest::addRow("literal %d", type) << type << false << true;
    // Around the ranges, and the two plain numbers that are no literals.
    for (int type : {67, 74, 77, 79, 85, 90, 92, 94, 98, 103, 105, 114, 117, 119, 122, 125, 129,
                     132, 134, -1})
        QTest::addRow("neither %d", type) << type << false << false;
}

void TstVeltLexerToken::classification()
{
    QFETCH(int, type);
    QFETCH(bool, isOperator);
    QFETCH(bool, isLiteral);
    // The span is the same in each row, so only the type can make a difference.
    const VeltLexerToken token(0, 0, 0, 1, type);
    QCOMPARE(token.isOperator(), isOperator);
    QCOMPARE(token.isLiteral(), isLiteral);
}

KRS_TEST_CORE_MAIN(TstVeltLexerToken)
#include "tst_veltlexertoken.moc"
