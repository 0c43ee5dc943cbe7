/*
 * Checks the lexer by its visible results: tokens with channel and place, errors, and the side
 * lists it fills with the positions of braces, comments, keywords and the like. lex() runs a
 * source to its end and turns all of this into strings, which the table tests compare with their
 * rows. Other tests go deeper: one enters a keyword rule directly, and one compares
 * veltClassifyStringLiteral with a lexer that reads the literal alone. Errors travel through the
 * static s_errors, which must point to a list before the first token is fetched.
 */
#include "krstest.h"

#include "veltlibrary.h"

#include <QSet>

// What one lexer run produced: tokens as "type/channel/line:column", errors as
// "exception@line:column" and the side lists as "line/column" entries.
struct LexerRun
{
    // The end of input is not recorded, so a source without tokens gives an empty list.
    QStringList tokens;
    QStringList errors;
    // Only lists with entries are stored. Asking value() for another name gives an empty list,
    // which compares equal to an empty column in the rows.
    QMap<QString, QStringList> sideLists;
};

// Target of recordError(), which receives nothing but the recognizer and the token names and so
// can't be handed a list. It points to a local list of the running test and is reset to null when
// that test is done with it.
static QStringList *s_errors = nullptr;

// Stands in for the runtime's error display, so errors are collected and not printed. Line and
// column are taken from the exception unchanged, which makes the column 0-based.
static void recordError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8 *)
{
    const pANTLR3_EXCEPTION exception = recognizer->state->exception;
    s_errors->append(QStringLiteral("%1@%2:%3").arg(exception->type).arg(exception->line).arg(exception->charPositionInLine));
}

static QStringList positions(pANTLR3_VECTOR list)
{
    QStringList result;
    for (ANTLR3_UINT32 i = 0; i < list->count; ++i) {
        // The vector holds untyped pointers; the cast relies on each side list storing
        // SourcePosition entries.
        const auto *position = static_cast<const SourcePosition *>(list->get(list, i));
        result << QStringLiteral("%1/%2").arg(position->line).arg(position->column);
    }
    return result;
}

// The runtime reads the bytes in place, so source has to live until the lexer is freed. Everything
// returned is a copy in string form and does not depend on the lexer any more.
static LexerRun lex(const QByteArray &source, ANTLR3_UINT32 encoding = ANTLR3_ENC_8BIT)
{
    LexerRun run;
    s_errors = &run.errors;
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(
        reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(source.constData())), encoding,
        static_cast<ANTLR3_UINT32>(source.size()), reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("test")));
    pVeltLexer lexer = createLexerWithVectors(input);
    // Has to be installed before the first nextToken(), since errors are raised while tokens are
    // fetched.
    lexer->pLexer->rec->displayRecognitionError = recordError;
    pANTLR3_TOKEN_SOURCE tokens = TOKENSOURCE(lexer);
    for (;;) {
        pANTLR3_COMMON_TOKEN token = tokens->nextToken(tokens);
        // The runtime returns the type as an unsigned number. Only the signed form makes the end
        // of input compare equal to -1.
        const auto type = static_cast<ANTLR3_INT32>(token->getType(token));
        if (type == -1)
            break;
        run.tokens << QStringLiteral("%1/%2/%3:%4")
                          .arg(type)
                          .arg(token->getChannel(token))
                          .arg(token->getLine(token))
                          .arg(token->getCharPositionInLine(token));
    }
    // The vectors are read while the lexer still exists; positions() copies them into strings
    // before lexer->free() below.
    const QList<QPair<QString, pANTLR3_VECTOR>> lists = {
        { "openBraces", lexer->openBraces }, { "closeBraces", lexer->closeBraces },
        { "semicolons", lexer->semicolons }, { "openParens", lexer->openParens },
        { "closeParens", lexer->closeParens }, { "todoMarks", lexer->todoMarks },
        { "commentStarts", lexer->commentStarts }, { "commentEnds", lexer->commentEnds },
        { "defKeywords", lexer->defKeywords }, { "varKeywords", lexer->varKeywords },
        { "varparamKeywords", lexer->varparamKeywords }, { "constKeywords", lexer->constKeywords },
        { "openBrackets", lexer->openBrackets }, { "closeBrackets", lexer->closeBrackets },
        { "lineComments", lexer->lineComments } };
    for (const auto &list : lists) {
        if (list.second->count > 0)
            run.sideLists.insert(list.first, positions(list.second));
    }
    lexer->free(lexer);
    s_errors = nullptr;
    return run;
}

class TstVeltLexer : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void sideLists_data();
    void sideLists();
    void everyKeywordIsItsOwnToken();
    void keywordGuardRaisesFailedPredicateWhenForced();
    void utf8InputReadsTheSameLetters();
    void literalProbeKeepsItsOwnErrorsSilent();
    void stringLiteralsAreClassifiedAsTheLexerReadsThemAlone();
};

// Columns are the runtime's: 0-based, except that the first line starts at -1.
void TstVeltLexer::tokens_data()
{
    // In the expected tokens 81 is a name of one letter, 76 a longer name, 120 an integer, and 49
    // the keyword sin. The guard rows turn on whether sin comes out as 49 or as 76.
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("tokens");
    QTest::addColumn<QString>("errors");

    // keyword guard
    QTest::newRow("x.sin: a name after a dot") << QByteArray("x.sin") << "81/0/1:0 115/0/1:1 76/0/1:2" << "";
    // The blank separates the dot from the word, so sin stays the keyword 49, while in x.sin it is
    // the name 76.
    QTest::newRow("x. sin: only the character right before counts")
        << QByteArray("x. sin") << "81/0/1:0 115/0/1:1 49/0/1:3" << "";
    QTest::newRow("var (sin, cos): names inside a declaration's parentheses")
        << QByteArray("var (sin, cos);") << "59/0/1:0 94/0/1:4 76/0/1:5 99/0/1:8 76/0/1:10 98/0/1:13 125/0/1:14" << "";
    // The semicolon ends the declaration that var began. Without that, the parenthesis after sin
    // would still count as one of the declaration, and names inside it would lose their keywords.
    QTest::newRow("after the ; sin is a keyword again")
        << QByteArray("var a; sin(x);") << "59/0/1:0 81/0/1:4 125/0/1:5 49/0/1:7 94/0/1:10 81/0/1:11 98/0/1:12 125/0/1:13"
        << "";
    QTest::newRow("def without parentheses keeps keywords")
        << QByteArray("def sin") << "20/0/1:0 49/0/1:4" << "";
    QTest::newRow("an unguarded keyword stays one after a dot") << QByteArray("x.while") << "81/0/1:0 115/0/1:1 61/0/1:2" << "";
    // The early ) and the later ( cancel out, so the second sin is not inside the parentheses of
    // the declaration and stays 49.
    QTest::newRow("a ) without ( keeps keywords until a ( lifts the depth")
        << QByteArray("def f) sin (sin") << "20/0/1:0 81/0/1:4 98/0/1:5 49/0/1:7 94/0/1:11 49/0/1:12" << "";
    // The longest match wins: format and sinus begin with the keywords for and sin but are names
    // as a whole.
    QTest::newRow("keywords are case-sensitive, longer words are names")
        << QByteArray("While SIN todo format for sinus") << "76/0/1:0 76/0/1:6 76/0/1:10 76/0/1:15 30/0/1:22 76/0/1:26" << "";
    QTest::newRow("TODO in code is a name") << QByteArray("TODO") << "76/0/1:0" << "";
    // atan2 must come out as 7 and not as atan, 6, followed by a number. In the same way
    // classgroup, cosh and include must not stop at class, cos or in.
    QTest::newRow("longer keywords before their prefixes")
        << QByteArray("atan2 classgroup cosh default include init varparam in")
        << "7/0/1:0 14/0/1:6 18/0/1:17 21/0/1:22 37/0/1:30 38/0/1:38 60/0/1:43 36/0/1:52" << "";

    // names and numbers
    QTest::newRow("names") << QByteArray("a ab _a 1a 12a") << "81/0/1:0 76/0/1:2 76/0/1:5 131/0/1:8 120/0/1:11 81/0/1:13" << "";
    // The literal is split before the e because C++ would otherwise read it as a further hex digit
    // of \xdf.
    QTest::newRow("Größe is one name (ISO-8859-15)") << QByteArray("Gr\xf6\xdf" "e") << "76/0/1:0" << "";
    // The underscore is consumed before the rule finds that nothing follows, so the error lies at
    // column 1 and no token results.
    QTest::newRow("a lone underscore is an early exit") << QByteArray("_") << "" << "5@1:1";
    QTest::newRow("a letter outside the class is no token") << QByteArray("\xe9") << "" << "3@1:0";
    // Each character fails on its own and the lexer goes on with the next, hence three errors at
    // three columns.
    QTest::newRow("$ # ? start no token") << QByteArray("$#?") << "" << "3@1:0 3@1:1 3@1:2";
    QTest::newRow("decimal") << QByteArray("12.5") << "117/0/1:0" << "";
    // After the dot a digit is required. The error stands at the x, offset 3, and recovery skips
    // that character, so it does not turn up as a name.
    QTest::newRow("12.x is a decimal without digits") << QByteArray("12.x") << "" << "5@1:3";
    QTest::newRow("a.b and x[1].b lex as usual")
        << QByteArray("a.b x[1].b") << "81/0/1:0 115/0/1:1 81/0/1:2 81/0/1:4 82/0/1:5 120/0/1:6 83/0/1:7 115/0/1:8 81/0/1:9" << "";

    // quoted numbers and the literal probe
    QTest::newRow("quoted decimal with groups") << QByteArray("'1.234.567,89'") << "118/0/1:0" << "";
    QTest::newRow("quoted negative integer") << QByteArray("'-1.234'") << "113/0/1:0" << "";
    QTest::newRow("quoted negative decimal") << QByteArray("\"-3,5\"") << "111/0/1:0" << "";
    QTest::newRow("quoted positive integer with sign") << QByteArray("'+12'") << "121/0/1:0" << "";
    // A dot in a quoted number separates groups of three digits. '1.234' passes as a number, but
    // 23 is no full group, so this is a plain string, 127.
    QTest::newRow("quoted 1.23 is a string") << QByteArray("'1.23'") << "127/0/1:0" << "";
    QTest::newRow("quoted 12,5x is a string") << QByteArray("'12,5x'") << "127/0/1:0" << "";
    QTest::newRow("a quoted number followed by more text")
        << QByteArray("x = '12';") << "81/0/1:0 133/0/1:2 121/0/1:4 125/0/1:8" << "";
    QTest::newRow("strings keep the other quote and TODO") << QByteArray("'a\"TODO' \"\"") << "127/0/1:0 127/0/1:9" << "";
    QTest::newRow("hex integers") << QByteArray("h'F' h\"0A0B\"") << "91/0/1:0 91/0/1:5" << "";
    QTest::newRow("hex string of six digits") << QByteArray("Y'0a0b0c'") << "93/0/1:0" << "";
    // Hex digits are read in pairs. After 0A and 0 the second digit is missing, so the error
    // stands at the closing quote, offset 5, which recovery then skips.
    QTest::newRow("h with three hex digits is an error") << QByteArray("h'0A0'") << "" << "4@1:5";
    QTest::newRow("h with empty quotes: no branch of the content takes the quote")
        << QByteArray("h''") << "" << "3@1:2";
    QTest::newRow("Y with empty double quotes: no branch of the content takes the quote")
        << QByteArray("Y\"\"") << "" << "3@1:2";
    QTest::newRow("zwcc decimals") << QByteArray("G'12,50-' H\"+7\" G'3'") << "62/0/1:0 62/0/1:10 62/0/1:16" << "";
    // The second sign breaks the rule at offset 3 and is skipped. Lexing resumes in the middle of
    // the literal: 3 becomes an integer, and the quote that remains opens a string that never
    // ends, which gives the second error.
    QTest::newRow("G with +-3 is an error") << QByteArray("G'+-3'") << "120/0/1:4" << "5@1:3 3@1:6";
    QTest::newRow("zwcc strings") << QByteArray("X'abc' t\"x\"") << "65/0/1:0 65/0/1:7" << "";
    QTest::newRow("X with empty quotes is an error") << QByteArray("X''") << "" << "5@1:2";

    // symbols
    QTest::newRow("symbols")
        << QByteArray("~ | << >> & ^ : [ ] { } == =* > >= ( < <= <> ) , /& /+ /- ! || && - -> . + % / ; * != =")
        << "68/0/1:0 69/0/1:2 70/0/1:4 71/0/1:7 72/0/1:10 73/0/1:12 78/0/1:14 82/0/1:16 83/0/1:18 84/0/1:20 "
           "85/0/1:22 86/0/1:24 87/0/1:27 88/0/1:30 89/0/1:32 94/0/1:35 95/0/1:37 96/0/1:39 97/0/1:42 98/0/1:45 "
           "99/0/1:47 100/0/1:49 101/0/1:52 102/0/1:55 106/0/1:58 107/0/1:60 108/0/1:63 109/0/1:66 110/0/1:68 "
           "115/0/1:71 116/0/1:73 123/0/1:75 124/0/1:77 125/0/1:79 126/0/1:81 128/0/1:83 133/0/1:86"
        << "";

    // comments and channels
    QTest::newRow("block comment on 99, the line after it counts from 0")
        << QByteArray("/* a */\nx") << "74/99/1:0 81/0/2:0" << "";
    QTest::newRow("nested block comment is one comment") << QByteArray("/* a /* b */ c */") << "74/99/1:0" << "";
    QTest::newRow("documentation comment on 101") << QByteArray("/** a */") << "79/101/1:0" << "";
    QTest::newRow("/** directly followed by */ does not end there") << QByteArray("/***/ x */") << "79/101/1:0" << "";
    QTest::newRow("line comments include their line break")
        << QByteArray("// a\n/// b\rx") << "132/99/1:0 80/101/2:0 81/0/2:6" << "";
    QTest::newRow("empty line comment") << QByteArray("//\n") << "132/99/1:0" << "";
    // The line break is part of the rule, so a comment that meets the end of input fails there, at
    // column 4.
    QTest::newRow("line comment at the end without a break") << QByteArray("// a") << "" << "4@1:4";
    // Two slashes at the end fail as a comment. Recovery skips just the first, and the second is
    // then read as a division sign, 124.
    QTest::newRow("// at the very end") << QByteArray("//") << "124/0/1:1" << "3@1:2";
    QTest::newRow("/* at the very end") << QByteArray("/*") << "126/0/1:1" << "3@1:2";
    QTest::newRow("/*/ is not a nested comment") << QByteArray("/*/x */") << "126/0/1:5 124/0/1:6" << "1@1:3";
    QTest::newRow("unclosed comment raises 51 at the end") << QByteArray("x\n  /* a") << "81/0/1:0" << "51@2:6";
    QTest::newRow("unclosed comment ending in a star") << QByteArray("/* a *") << "" << "51@1:6";
    // The error stands at the inner opener, offset 6. The rest is read as ordinary code, so b, *
    // and / come out as tokens.
    QTest::newRow("nested opener in a documentation comment raises 50")
        << QByteArray("/** a /* b */") << "81/0/1:9 126/0/1:11 124/0/1:12" << "50@1:6";
    QTest::newRow("line comment opener in a documentation comment raises 50")
        << QByteArray("/** // x */") << "81/0/1:7 126/0/1:9 124/0/1:10" << "50@1:4";
}

void TstVeltLexer::tokens()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, tokens);
    QFETCH(QString, errors);
    const LexerRun run = lex(source);
    QCOMPARE(run.tokens.join(' '), tokens);
    QCOMPARE(run.errors.join(' '), errors);
}

void TstVeltLexer::sideLists_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("entries");

    // Unlike the token columns, the entries of the side lists count columns from 1: the { after
    // "def f(a) " is at offset 9 and listed as 1/10.
    const QByteArray code("def f(a) {\n  var x;\n  const K;\n  varparam v;\n  t[1] = 2;\n}");
    QTest::newRow("open braces") << code << "openBraces" << "1/10";
    QTest::newRow("close braces") << code << "closeBraces" << "6/1";
    QTest::newRow("semicolons") << code << "semicolons" << "2/8 3/10 4/13 5/11";
    QTest::newRow("open parens") << code << "openParens" << "1/6";
    QTest::newRow("close parens") << code << "closeParens" << "1/8";
    QTest::newRow("brackets open") << code << "openBrackets" << "5/4";
    QTest::newRow("brackets close") << code << "closeBrackets" << "5/6";
    QTest::newRow("def") << code << "defKeywords" << "1/1";
    QTest::newRow("var") << code << "varKeywords" << "2/3";
    QTest::newRow("const") << code << "constKeywords" << "3/3";
    QTest::newRow("varparam") << code << "varparamKeywords" << "4/3";

    const QByteArray nested("x\n/* a /* b */ c */");
    // The inner comment begins at column 6, but its entry repeats 2/1, the start of the outermost
    // one. Starts and ends keep the same number of entries that way.
    QTest::newRow("nested comment starts repeat the outer start") << nested << "commentStarts" << "2/1 2/1";
    QTest::newRow("nested comment ends") << nested << "commentEnds" << "2/11 2/16";
    QTest::newRow("TODO in every kind of comment")
        << QByteArray("x\n/* TODO */ /** TODO */ // TODO\n/// TODO\n") << "todoMarks" << "2/4 2/16 2/27 3/5";
    QTest::newRow("TODO in a string is no mark") << QByteArray("x\n'TODO' TODO") << "todoMarks" << "";
    // The entry is made once the line break has been read, so it names the line after the comment.
    // The column is 1 less the length of the opener: 1 - 2 = -1 for // and 1 - 3 = -2 for ///.
    // Code using this list has to allow for both.
    QTest::newRow("line comments after their line break")
        << QByteArray("x\n// a\n/// b\n") << "lineComments" << "3/-1 4/-2";
    QTest::newRow("documentation comment start and end")
        << QByteArray("x\n  /** d */") << "commentStarts" << "2/3";
    // An entry is only made when the comment succeeds, and the nested opener raises error 50
    // before that.
    QTest::newRow("a failed comment adds no start") << QByteArray("x\n/** a /* b */") << "commentStarts" << "";
}

void TstVeltLexer::sideLists()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, list);
    QFETCH(QString, entries);
    QCOMPARE(lex(source).sideLists.value(list).join(' '), entries);
}

void TstVeltLexer::everyKeywordIsItsOwnToken()
{
    // Pairs of spelling and token number. The numbers run from 4 to 61 without 55, which belongs
    // to none of these words.
    const QList<QPair<const char *, int>> keywords = {
        { "acos", 4 }, { "asin", 5 }, { "atan", 6 }, { "atan2", 7 }, { "atexit", 8 }, { "break", 9 },
        { "cancel", 10 }, { "case", 11 }, { "ceil", 12 }, { "class", 13 }, { "classgroup", 14 },
        { "const", 15 }, { "continue", 16 }, { "cos", 17 }, { "cosh", 18 }, { "ddname", 19 }, { "def", 20 },
        { "default", 21 }, { "deg", 22 }, { "else", 23 }, { "exp", 24 }, { "fabs", 25 }, { "floor", 26 },
        { "fmax", 27 }, { "fmin", 28 }, { "fmod", 29 }, { "for", 30 }, { "frac", 31 }, { "function", 32 },
        { "header", 33 }, { "if", 34 }, { "import", 35 }, { "in", 36 }, { "include", 37 }, { "init", 38 },
        { "ln", 39 }, { "log10", 40 }, { "main", 41 }, { "noround", 42 }, { "notrans", 43 }, { "pow", 44 },
        { "prepare", 45 }, { "rad", 46 }, { "return", 47 }, { "round", 48 }, { "sin", 49 }, { "sinh", 50 },
        { "sqrt", 51 }, { "switch", 52 }, { "tan", 53 }, { "tanh", 54 }, { "trans", 56 }, { "trunc", 57 },
        { "union", 58 }, { "var", 59 }, { "varparam", 60 }, { "while", 61 } };
    // After a dot only the unguarded ones stay keywords.
    const QSet<int> unguarded = { 11, 23, 30, 32, 34, 61 };
    // Every word is read twice, alone and behind "x.". The second reading shows whether its rule
    // has the guard: a guarded word turns into a name, the unguarded ones such as if and while
    // keep their number.
    for (const auto &keyword : keywords) {
        const QByteArray word(keyword.first);
        QCOMPARE(lex(word).tokens.join(' '), QStringLiteral("%1/0/1:0").arg(keyword.second));
        const int afterDot = unguarded.contains(keyword.second) ? keyword.second : VL_BUCHSTABEN_ZAHLEN_FOLGE;
        // Index 2 is the word itself, after the tokens for x and the dot. A word that fell apart
        // into several tokens would show up with a wrong type here.
        QCOMPARE(lex("x." + word).tokens.value(2), QStringLiteral("%1/0/1:2").arg(afterDot));
    }
}

void TstVeltLexer::keywordGuardRaisesFailedPredicateWhenForced()
{
    // The prediction never enters a guarded keyword where a field is expected; entered all
    // the same, the rule itself refuses with the runtime's failed predicate.
    QByteArray source("x.sin");
    QStringList errors;
    s_errors = &errors;
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(source.data()), ANTLR3_ENC_8BIT,
                                                       static_cast<ANTLR3_UINT32>(source.size()),
                                                       reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("test")));
    pVeltLexer lexer = createLexerWithVectors(input);
    // Places the input at the s, so that the dot is the character right before it. This works with
    // an address because the stream reads the source bytes in place.
    input->istream->seek(input->istream, reinterpret_cast<ANTLR3_MARKER>(source.data() + 2));
    // nextToken() would normally set the start of the token. The rule is entered without it, so
    // the start has to be put at the same place by hand.
    lexer->pLexer->rec->state->tokenStartCharIndex = reinterpret_cast<ANTLR3_MARKER>(source.data() + 2);
    lexer->mVLS_SIN(lexer);
    const pANTLR3_EXCEPTION exception = lexer->pLexer->rec->state->exception;
    QVERIFY(exception);
    QCOMPARE(exception->type, 6u);
    // Rule name and predicate text are compared exactly, including the blanks around the
    // condition. The exception belongs to the lexer's state, so these checks have to come before
    // the lexer is freed.
    QCOMPARE(QByteArray(static_cast<const char *>(exception->ruleName)), QByteArray("VLS_SIN"));
    QCOMPARE(QByteArray(static_cast<const char *>(exception->message)), QByteArray(" !feldErwartet(ctx) "));
    lexer->free(lexer);
    s_errors = nullptr;
}

void TstVeltLexer::utf8InputReadsTheSameLetters()
{
    // Columns count characters, not bytes: Größe takes seven bytes but five columns, so ä stands
    // at column 6. As a single letter it gets 81, just as x does.
    const LexerRun run = lex(QStringLiteral("Größe ä x.sin").toUtf8(), ANTLR3_ENC_UTF8);
    QCOMPARE(run.tokens.join(' '), QStringLiteral("76/0/1:0 81/0/1:6 81/0/1:8 115/0/1:9 76/0/1:10"));
    QVERIFY(run.errors.isEmpty());
}

void TstVeltLexer::literalProbeKeepsItsOwnErrorsSilent()
{
    // The probe of '12.' meets an error of its own; only the real lexer reports, and it
    // reports nothing here because the literal as a whole is a plain string.
    const LexerRun run = lex("'12.' '1.2345'");
    QCOMPARE(run.tokens.join(' '), QStringLiteral("127/0/1:0 127/0/1:6"));
    QVERIFY(run.errors.isEmpty());
}

// The token number a lexer gives the quoted text when its string-literal rule keeps what the
// prediction chose.
static ANTLR3_UINT32 predictedAlone(const QByteArray &literal)
{
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(
        reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(literal.constData())), ANTLR3_ENC_8BIT,
        static_cast<ANTLR3_UINT32>(literal.size()), reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>("literal")));
    pVeltLexer lexer = VeltLexerNewSSD(input, nullptr);
    // Has to be set before the first token is fetched, so that the rule returns its prediction
    // unchanged.
    lexer->isLiteralProbe = 1;
    // Errors are caught only to keep them from being printed; the caller looks at the token number
    // alone.
    QStringList errors;
    s_errors = &errors;
    lexer->pLexer->rec->displayRecognitionError = recordError;
    pANTLR3_TOKEN_SOURCE tokens = TOKENSOURCE(lexer);
    // Only the first token counts, since the whole input is one quoted text.
    pANTLR3_COMMON_TOKEN token = tokens->nextToken(tokens);
    const ANTLR3_UINT32 type = token->getType(token);
    s_errors = nullptr;
    lexer->free(lexer);
    input->close(input);
    return type;
}

void TstVeltLexer::stringLiteralsAreClassifiedAsTheLexerReadsThemAlone()
{
    // Every text of up to five characters over the characters of quoted numbers, then longer
    // ones with groups and decimals; the longer ones in both kinds of quotes.
    QList<QByteArray> literals;
    // Starts with the empty text. Each pass appends each of the six characters to the texts of the
    // previous length, which lie between from and to. With 1 + 6 + 36 + 216 + 1296 + 7776 that
    // makes 9331 texts.
    QList<QByteArray> contents = { QByteArray() };
    const QByteArray alphabet("1.,-+x");
    for (int length = 1, from = 0; length <= 5; ++length) {
        // Fixed before the inner loops, because contents grows while they run; texts added in this
        // pass must wait for the next.
        const int to = contents.size();
        for (int i = from; i < to; ++i) {
            for (char c : alphabet)
                contents << contents.at(i) + c;
        }
        from = to;
    }
    for (const QByteArray &content : qAsConst(contents))
        literals << '"' + content + '"';
    for (const QByteArray content : { "12.345.678,9", "-1.234.567", "+1.234,56", "1.234.56", "1.234,5x", "0,,5",
                                      "1.2345", "--1", "1 000", "äöü", "-0,0" }) {
        literals << '"' + content + '"' << '\'' + content + '\'';
    }
    // The other kind of quote inside a literal is ordinary content and makes it a plain string.
    literals << "'1\"2'" << "\"1'2\"";
    QSet<ANTLR3_UINT32> kinds;
    for (const QByteArray &literal : qAsConst(literals)) {
        // The lexer is the reference and the direct classification has to agree with it, so a
        // change to the literal rules must be made in both.
        const ANTLR3_UINT32 expected = predictedAlone(literal);
        const ANTLR3_UINT32 classified = veltClassifyStringLiteral(
            reinterpret_cast<const ANTLR3_UINT8 *>(literal.constData()), size_t(literal.size()));
        // A failure written by hand can name the literal; among thousands of texts two differing
        // numbers alone would not lead to it.
        if (classified != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2, the lexer alone %3")
                                 .arg(QString::fromLatin1(literal)).arg(classified).arg(expected)));
        // Gathers the kinds met, because agreement alone would also hold if each text came out as
        // a plain string.
        kinds.insert(expected);
    }
    // the texts reach every kind, not only plain strings
    QCOMPARE(kinds.size(), 5);
    // The same five kinds once more through the normal lexer, side by side in one source. The
    // columns follow from the lengths: the first literal takes ten characters and a blank, so the
    // second starts at 11.
    QCOMPARE(lex("\"-1.234,5\" '+7' \"-3\" '12,05' \"1.2\"").tokens.join(QLatin1Char(' ')),
             QStringLiteral("%1/0/1:0 %2/0/1:11 %3/0/1:16 %4/0/1:21 %5/0/1:29")
                 .arg(VL_NEG_DEC_STRING_LITERAL)
                 .arg(VL_POS_INT_STRING_LITERAL)
                 .arg(VL_NEG_INT_STRING_LITERAL)
                 .arg(VL_POS_DEC_STRING_LITERAL)
                 .arg(VL_STRING_LITERAL));
}

KRS_TEST_CORE_MAIN(TstVeltLexer)
#include "tst_veltlexer.moc"
