/*
 * Checks how VeltLexerWrapper moves through a text: token by token, by skipping to a line, and
 * again from the start after restart(). One error at a time belongs to the wrapper; it is raised
 * by the read that passes the bad character and dropped by a later read. The two helpers at the
 * top turn a whole reading into strings, so that a reused wrapper can be compared with a new one.
 * Line numbers count from 0 or from the first line given to the wrapper.
 */
#include "krstest.h"

#include "service/velteditor/velterror.h"
#include "service/velteditor/veltlexertoken.h"
#include "service/velteditor/veltlexerwrapper.h"

// Lines of the tokens a wrapper reads to the end, as "startLine-endLine:startColumn-endColumn".
static QStringList spansToEnd(VeltLexerWrapper &lexer)
{
    QStringList spans;
    // The loop starts with currentToken(), which has to give the first token even if nothing was
    // read yet; otherwise the first span would be missing from the list.
    for (VeltLexerToken *token = lexer.currentToken(); token != nullptr && !lexer.isEndOfInput(token);
         token = lexer.nextToken()) {
        spans << QStringLiteral("%1-%2:%3-%4")
                     .arg(token->startLine())
                     .arg(token->endLine())
                     .arg(token->startColumn())
                     .arg(token->endColumn());
    }
    return spans;
}

// Every token a wrapper reads to the end with its type, and the error raised before it.
static QStringList readToEnd(VeltLexerWrapper &lexer)
{
    QStringList read;
    for (VeltLexerToken *token = lexer.currentToken(); token != nullptr && !lexer.isEndOfInput(token);
         token = lexer.nextToken()) {
        // lastError() belongs to the read that delivered the current token, so it has to be asked
        // before the next one. An error raised together with the end of input isn't listed,
        // because the loop has ended by then.
        if (const VeltError *error = lexer.lastError())
            read << QStringLiteral("error %1:%2").arg(error->line()).arg(error->column());
        read << QStringLiteral("%1@%2-%3:%4-%5")
                    .arg(token->type())
                    .arg(token->startLine())
                    .arg(token->endLine())
                    .arg(token->startColumn())
                    .arg(token->endColumn());
    }
    return read;
}

class TstVeltLexerWrapper : public QObject
{
    Q_OBJECT

private slots:
    void emptyText();
    void skipToFirstLineReadsOneToken();
    void skipStopsOnCommentSpanningTheLine();
    void tokensCarryTheirSpans();
    void unknownCharacterRaisesError();
    void skipKeepsAStoredErrorUntilItsNextRead();
    void startingAtALineCountsTheSourceLines();
    void neutralStateOutsideParentheses();
    void restartReadsAsANewWrapper_data();
    void restartReadsAsANewWrapper();
};

void TstVeltLexerWrapper::emptyText()
{
    VeltLexerWrapper lexer(QString(), QStringLiteral("empty"));
    VeltLexerToken *token = lexer.nextToken();
    QVERIFY(token != nullptr);
    QVERIFY(lexer.isEndOfInput(token));
    QCOMPARE(token->type(), VeltLexerWrapper::endOfInputType());

    VeltLexerWrapper skipping(QString(), QStringLiteral("empty"));
    QCOMPARE(skipping.skipTo(5), 0);
    QVERIFY(skipping.isEndOfInput(skipping.currentToken()));
}

void TstVeltLexerWrapper::skipToFirstLineReadsOneToken()
{
    VeltLexerWrapper lexer(QStringLiteral("abc def\nghi"), QStringLiteral("x"));
    QCOMPARE(lexer.skipTo(0), 0);
    QCOMPARE(lexer.currentToken()->startColumn(), 0);
    QCOMPARE(lexer.currentToken()->endColumn(), 3);
    QCOMPARE(lexer.nextToken()->startColumn(), 4);
}

void TstVeltLexerWrapper::skipStopsOnCommentSpanningTheLine()
{
    VeltLexerWrapper lexer(QStringLiteral("a = 1;\n/* one\n two\n three */\nb = 2;"), QStringLiteral("x"));
    QCOMPARE(lexer.skipTo(2), 0);
    VeltLexerToken *token = lexer.currentToken();
    QCOMPARE(token->startLine(), 1);
    QCOMPARE(token->endLine(), 3);
    QCOMPARE(token->type(), 74);
}

void TstVeltLexerWrapper::tokensCarryTheirSpans()
{
    VeltLexerWrapper lexer(QStringLiteral("ab  cd\n  ef"), QStringLiteral("x"));
    // Blanks and the line break produce no entries, but they count for the columns: cd starts at 4
    // behind two blanks, ef at 2 on its own line.
    QCOMPARE(spansToEnd(lexer), QStringList({"0-0:0-2", "0-0:4-6", "1-1:2-4"}));
}

void TstVeltLexerWrapper::unknownCharacterRaisesError()
{
    VeltLexerWrapper lexer(QStringLiteral("ab\n  cd ` ef"), QStringLiteral("x"));
    VeltError *error = nullptr;
    for (VeltLexerToken *token = lexer.nextToken(); token != nullptr && !lexer.isEndOfInput(token);
         token = lexer.nextToken()) {
        if (lexer.lastError() != nullptr) {
            error = lexer.lastError();
            break;
        }
    }
    QVERIFY(error != nullptr);
    QCOMPARE(error->line(), 1);
    QCOMPARE(error->column(), 5);
    QCOMPARE(error->startLine(), 1);
    QCOMPARE(error->startColumn(), 5);
    QVERIFY(!error->text().isEmpty());
    // One more read without a bad character clears the error, so what is needed from it has to be
    // checked before this call.
    lexer.nextToken();
    QVERIFY(lexer.lastError() == nullptr);
}

void TstVeltLexerWrapper::skipKeepsAStoredErrorUntilItsNextRead()
{
    VeltLexerWrapper lexer(QStringLiteral("` a\nb\nc\nd"), QStringLiteral("x"));
    lexer.nextToken();
    QVERIFY(lexer.lastError() != nullptr);
    // Its first read already reaches line 0: the error stays.
    QCOMPARE(lexer.skipTo(0), 0);
    QVERIFY(lexer.lastError() != nullptr);
    QCOMPARE(lexer.currentToken()->startLine(), 1);
    // Further reads drop it.
    QCOMPARE(lexer.skipTo(3), 0);
    QVERIFY(lexer.lastError() == nullptr);
    QCOMPARE(lexer.currentToken()->startLine(), 3);
}

void TstVeltLexerWrapper::startingAtALineCountsTheSourceLines()
{
    VeltLexerWrapper lexer(QStringLiteral("ab\n cd ` "), QStringLiteral("x"), 40);
    QCOMPARE(spansToEnd(lexer).first(), QStringLiteral("40-40:0-2"));
    VeltLexerWrapper again(QStringLiteral("ab\n cd ` "), QStringLiteral("x"), 40);
    // The reading itself is the loop condition; it stops at the first error, whose line is then
    // checked.
    while (again.nextToken() != nullptr && again.lastError() == nullptr) {
    }
    QVERIFY(again.lastError() != nullptr);
    QCOMPARE(again.lastError()->line(), 41);
}

void TstVeltLexerWrapper::neutralStateOutsideParentheses()
{
    VeltLexerWrapper lexer(QStringLiteral("f(a,\n b);\n"), QStringLiteral("x"));
    QVERIFY(lexer.atNeutralState());
    // Two reads, f and the opening parenthesis, leave the wrapper inside the argument list, where
    // the state is not neutral.
    lexer.nextToken();
    lexer.nextToken();
    QVERIFY(!lexer.atNeutralState());
    while (lexer.currentToken()->type() != 0 && !lexer.isEndOfInput(lexer.currentToken()))
        lexer.nextToken();
    // The closing parenthesis on the second line has been passed by now, so the line break inside
    // the list has not disturbed the state.
    QVERIFY(lexer.atNeutralState());
}

void TstVeltLexerWrapper::restartReadsAsANewWrapper_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("tokensBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstLine");

    // The first text is left where its reading stopped: inside a declaration's parentheses
    // (keywords there read as names), inside a comment, right after an error.
    const QString keywords = QStringLiteral("if (x) y = sin(x);\nvar w; while");
    // Three reads take var, v and the opening parenthesis, so the restart happens in the middle of
    // the list.
    QTest::newRow("declaration open") << "var v(a, b" << 3 << keywords << 0;
    QTest::newRow("comment open") << "x /* a\nb" << 1 << QStringLiteral("c */ d") << 0;
    QTest::newRow("error pending") << "` a" << 1 << keywords << 0;
    // A count of -1 asks for reading the first text to its end.
    QTest::newRow("read to its end") << "a ` b" << -1 << QStringLiteral("c ` d\ne") << 0;
    QTest::newRow("from a later line") << "f(a" << 2 << QStringLiteral("if ` x") << 30;
    QTest::newRow("to an empty text") << "var v(" << 3 << QString() << 0;
}

void TstVeltLexerWrapper::restartReadsAsANewWrapper()
{
    QFETCH(QString, before);
    QFETCH(int, tokensBefore);
    QFETCH(QString, text);
    QFETCH(int, firstLine);
    VeltLexerWrapper reused(before, QStringLiteral("x"));
    if (tokensBefore < 0)
        readToEnd(reused);
    // Doesn't run for a negative count; that text has been read to its end just above.
    for (int i = 0; i < tokensBefore; ++i)
        reused.nextToken();
    QVERIFY(reused.restart(text, firstLine));
    // Both checks come before the first read of the new text: the old error and the open
    // parenthesis have to be gone through the restart itself.
    QVERIFY(reused.lastError() == nullptr);
    QVERIFY(reused.atNeutralState());
    VeltLexerWrapper fresh(text, QStringLiteral("x"), firstLine);
    // The expected reading comes from a new wrapper over the same text, so a row needs no token
    // list of its own, and errors are compared together with the types and spans.
    const QStringList expected = readToEnd(fresh);
    QCOMPARE(readToEnd(reused), expected);
    // Restarted once more, over the same text: the same again.
    QVERIFY(reused.restart(text, firstLine));
    QCOMPARE(readToEnd(reused), expected);
}

KRS_TEST_CORE_MAIN(TstVeltLexerWrapper)
#include "tst_veltlexerwrapper.moc"
