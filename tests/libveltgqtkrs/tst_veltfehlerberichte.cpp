/*
 * Checks the messages, places and abort codes that formatRecognitionError and tokenDisplayName
 * produce. Most tests hand them ANTLR exceptions, tokens and texts made by hand; the last two run
 * a real lexer or the whole parser stage over faulty sources. init() builds a new fixture and a
 * file record that points into it, so a formatted message ends up in the fixture's list `reported`
 * and an abort code in m_abortCode, where the tests read them. Data methods supply the rows, and
 * the test of the same name runs once for each row.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "veltmessagefixture.h"
#include "velttreebuilder.h"

#include <cstring>

// Token names as a parser would hand them over, indexed by token number.
class TokenNames
{
public:
    // The size is fixed at 200, so a number passed to set() must lie between 0 and 199. Entries
    // without a name stay null, as for the number 150 in expectedSet_data(), which then appears as
    // a plain number.
    TokenNames()
    {
        m_storage.resize(200);
        m_names.fill(nullptr, 200);
    }
    // The pointer is taken from the stored array, not from the argument. The non-const data()
    // detaches, so each number gets its own bytes even when several are given the same QByteArray,
    // as overlongMessageAbortsWith21() does. The pointer holds until the same number is set again.
    void set(int number, const QByteArray &name)
    {
        m_storage[number] = name;
        m_names[number] = reinterpret_cast<pANTLR3_UINT8>(m_storage[number].data());
    }
    pANTLR3_UINT8 *names() { return m_names.data(); }

private:
    QVector<QByteArray> m_storage;
    QVector<pANTLR3_UINT8> m_names;
};

// Qt Test calls init() before and cleanup() after each test function and each data row, so the
// reported messages and the abort code of one row can't reach the next.
class TstVeltFehlerberichte : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void messages_data();
    void messages();
    void systemExceptionAbortsWithoutMessage();
    void reportsStopAfterTheAbortCode();
    void expectedSet_data();
    void expectedSet();
    void overlongMessageAbortsWith21();
    void overlongTextInAMessageAbortsWith21_data();
    void overlongTextInAMessageAbortsWith21();
    void displayNames_data();
    void displayNames();
    void missingSemicolonBeforeALineComment_data();
    void missingSemicolonBeforeALineComment();
    void aMadeUpTokenIsPlacedWhereItWasMissing_data();
    void aMadeUpTokenIsPlacedWhereItWasMissing();

private:
    pANTLR3_EXCEPTION exception(ANTLR3_UINT32 type, ANTLR3_UINT32 expecting = 0)
    {
        pANTLR3_EXCEPTION ex = antlr3ExceptionNew(type, const_cast<char *>("test"), nullptr, ANTLR3_FALSE);
        ex->expecting = expecting;
        ex->line = 4;
        ex->charPositionInLine = 6;
        m_exceptions << ex;
        return ex;
    }
    // A null argument gives a null string, meaning that there is no offending text, while "" gives
    // an empty one. The string belongs to m_strings and goes when cleanup() closes the factory.
    pANTLR3_STRING text(const char *chars)
    {
        return chars ? m_strings->newStr8(m_strings, reinterpret_cast<pANTLR3_UINT8>(const_cast<char *>(chars)))
                     : nullptr;
    }

    std::unique_ptr<VeltMessageFixture> m_fixture;
    std::unique_ptr<VeltTreeBuilder> m_trees;
    pANTLR3_STRING_FACTORY m_strings = nullptr;
    // Exceptions handed out by exception(), kept here so that cleanup() frees them even when a
    // failing check leaves the test early.
    QList<pANTLR3_EXCEPTION> m_exceptions;
    // Written through m_record.abortCode, or through the source file table in the last test. Any
    // value but 0 means that processing has been stopped.
    int32_t m_abortCode = 0;
    SourceFileRecord m_record {};
    // Not renewed by init(), which only sets VLS_WHILE again: names given by one test are still
    // there in the following ones. A test that depends on certain names has to set them itself.
    TokenNames m_names;
};

void TstVeltFehlerberichte::init()
{
    m_fixture = std::make_unique<VeltMessageFixture>();
    m_trees = std::make_unique<VeltTreeBuilder>();
    m_strings = antlr3StringFactoryNew(ANTLR3_ENC_8BIT);
    m_abortCode = 0;
    // Clearing the whole record first also resets the token stream pointer, which only
    // missingSemicolonBeforeALineComment() sets.
    m_record = SourceFileRecord {};
    // Name and kind letter form the "q.vlt:d" that the expected messages carry after the severity
    // letter E.
    qstrcpy(m_record.name, "q.vlt");
    m_record.kindLetter = 'd';
    // The record only borrows these pointers, so the fixture has to be created before them and
    // must not be replaced while the record is in use.
    m_record.messages = &m_fixture->messages;
    m_record.compilerMessages = m_fixture->compilerMessages;
    m_record.abortCode = &m_abortCode;
    m_names.set(VLS_WHILE, "VLS_WHILE");
}

// Runs after failed tests too, since a failing QCOMPARE merely returns from the test function. The
// fixture goes last because m_record still points into it; the next init() replaces both.
void TstVeltFehlerberichte::cleanup()
{
    for (pANTLR3_EXCEPTION ex : m_exceptions)
        ex->freeEx(ex);
    m_exceptions.clear();
    m_strings->close(m_strings);
    m_trees.reset();
    m_fixture.reset();
}

// Token type 0 stands for no token and a null QByteArray for no text. The column custom carries
// the number that some exception types bring along, such as a length limit or a return code.
void TstVeltFehlerberichte::messages_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("expecting");
    QTest::addColumn<int>("tokenType");
    QTest::addColumn<QByteArray>("offending");
    QTest::addColumn<qlonglong>("custom");
    QTest::addColumn<QString>("message");

    const QByteArray x("x");
    // With a token the place is the token's (line 2, column 3 + 1); without, the exception's.
    QTest::newRow("1 expecting header") << 1u << 33 << VL_BUCHSTABEN_ZAHLEN_FOLGE << x << 0LL
                                        << "2:4 Syntax-Fehler: Abfragen müssen mit dem Rumpf header beginnen.";
    // 47 is the token number of return and 33 in the row above that of header. For these two, type
    // 1 yields a sentence about the language rule in place of the general pair of expected and
    // actual symbol.
    QTest::newRow("1 expecting return") << 1u << 47 << VL_GKLZU << x << 0LL
                                        << "2:4 Syntax-Fehler: Alle Methoden außer header müssen mit return enden.";
    // Expecting -1 means the end of input. What was found there instead decides the text: a
    // closing brace is surplus, and a ddname is a second one.
    QTest::newRow("1 surplus brace") << 1u << -1 << VL_GKLZU << x << 0LL << "2:4 Überflüssige geschweifte Klammer zu.";
    QTest::newRow("1 second ddname") << 1u << -1 << VLS_DDNAME << x << 0LL << "2:4 ddname darf nur einmal am Anfang stehen.";
    // The expected token appears under its display name, Semikolon, and the actual one as the text
    // passed in, x.
    QTest::newRow("1 otherwise a syntax error") << 1u << VL_SEMIKOLON << VL_EINZELBUCHSTABE << x << 0LL
                                                << "2:4 Syntax-Fehler, erwartetes / tatsächliches Symbol: Semikolon / x";
    QTest::newRow("2 expected without text") << 2u << VLS_WHILE << 0 << QByteArray() << 0LL
                                             << "4:7 Syntax-Fehler, erwartetes Symbol: WHILE";
    QTest::newRow("3 with text") << 3u << 0 << VL_EINZELBUCHSTABE << x << 0LL << "2:4 Syntax-Fehler: x";
    QTest::newRow("3 alone") << 3u << 0 << 0 << QByteArray() << 0LL << "4:7 Syntax-Fehler";
    // The same exception type has two texts. A token of type -1, the end of input, means that main
    // is undefined; with other tokens, as in the next row, the sequence is merely incomplete.
    QTest::newRow("5 at the end") << 5u << 0 << -1 << x << 0LL
                                  << "2:4 Syntax-Fehler: Der Rumpf main ist nicht definiert.";
    QTest::newRow("5 elsewhere") << 5u << 0 << VL_EINZELBUCHSTABE << x << 0LL << "2:4 Symbol-Sequenz unvollständig";
    // For types 9 and 10 only the expected symbol is named; the text x does not appear in the
    // message.
    QTest::newRow("9 unwanted") << 9u << VL_KLZU << VL_EINZELBUCHSTABE << x << 0LL
                                << "2:4 Unerwartetes Symbol, erwartet: runde Klammer zu";
    QTest::newRow("10 missing") << 10u << VL_KLAUF << VL_EINZELBUCHSTABE << x << 0LL
                                << "2:4 Fehlendes Symbol runde Klammer auf";
    // Number 50 is what the lexer raises when a comment opens inside a documentation comment. No
    // token exists at that point, so the place comes from the exception.
    QTest::newRow("50") << 50u << 0 << 0 << QByteArray() << 0LL
                        << "4:7 Kommentar innerhalb eines Doxygen-Kommentar geöffnet.";
    QTest::newRow("101") << 101u << 0 << VL_EINZELBUCHSTABE << x << 0LL
                         << "2:4 Syntax-Fehler: Der Rumpf main ist nicht definiert.";
    QTest::newRow("102") << 102u << 0 << VLS_WHILE << QByteArray("while") << 0LL
                         << "2:4 Syntax-Fehler, reserviertes Wort benutzt oder Semikolon vergessen: while";
    QTest::newRow("103") << 103u << 0 << VL_EINZELBUCHSTABE << x << 0LL
                         << "2:4 Syntax-Fehler: Alle Methoden außer header müssen mit return enden.";
    QTest::newRow("104") << 104u << 0 << VL_EINZELBUCHSTABE << QByteArray("f") << 0LL
                         << "2:4 Syntax-Fehler: Rümpfe müssen mit ggf. leerer Variablenliste, z. B. Rumpf(), definiert werden: f";
    QTest::newRow("105") << 105u << 0 << VL_BUCHSTABEN_ZAHLEN_FOLGE << QByteArray("einSehrLangerRumpfname") << 22LL
                         << "2:4 Der Bezeichner ist zu lang, max: 22, einSehrLangerRumpfname";
    QTest::newRow("106") << 106u << 0 << VL_POS_INT_LITERAL << QByteArray("1") << 0LL
                         << "2:4 Ein Ausdruck ist hier ungültig, der Compiler erwartet eine Zuweisung oder einen Aufruf.";
    // The text of the token is passed but not repeated after the colon. The comparison is exact,
    // so appending it would fail this row.
    QTest::newRow("107") << 107u << 0 << VL_STRING_LITERAL << QByteArray("'a'") << 0LL << "2:4 Rekursives Include:";
    QTest::newRow("200") << 200u << 0 << VL_STRING_LITERAL << QByteArray("'a.inc'") << 0LL
                         << "2:4 Fehler beim Öffnen der Abfrage/des Include 'a.inc'";
    // custom holds the return code, and 2000 shows up as retc=2000 ahead of the text.
    QTest::newRow("201") << 201u << 0 << VL_EINZELBUCHSTABE << x << 2000LL
                         << "2:4 Fehler beim Übersetzen eines Syntax-Teilbaumes: retc=2000, x";
    QTest::newRow("202") << 202u << 0 << VLS_BREAK << x << 0LL
                         << "2:4 Unzulässiges break: Es fehlt die umgebende for- oder while-Schleife.";
    QTest::newRow("206") << 206u << 0 << VLS_BREAK << x << 0LL
                         << "2:4 Unzulässiges break: Es fehlt die umgebende for- oder while-Schleife.";
    QTest::newRow("205") << 205u << 0 << VL_STRING_LITERAL << QByteArray("'a.inc'") << 0LL
                         << "2:4 Fehler beim Übersetzen einer Datei: 'a.inc'";
    // An expected token is given, yet the message ignores it: type 7 falls through to the text for
    // unknown exceptions. That text lists the number, the passed text x and then tok, the token's
    // own text.
    QTest::newRow("7 is no syntax error of its own") << 7u << VL_SEMIKOLON << VL_EINZELBUCHSTABE << x << 0LL
                                                << "2:4 Unbekannte Compiler-Ausnahme: 7, x, tok";
    QTest::newRow("unknown with token") << 99u << 0 << VL_EINZELBUCHSTABE << x << 0LL
                                        << "2:4 Unbekannte Compiler-Ausnahme: 99, x, tok";
    // With neither token nor text, the single word "unbekannt" takes the place of both.
    QTest::newRow("unknown without token or text") << 99u << 0 << 0 << QByteArray() << 0LL
                                                   << "4:7 Unbekannte Compiler-Ausnahme: 99, unbekannt";
}

void TstVeltFehlerberichte::messages()
{
    QFETCH(uint, type);
    QFETCH(int, expecting);
    QFETCH(int, tokenType);
    QFETCH(QByteArray, offending);
    QFETCH(qlonglong, custom);
    QFETCH(QString, message);
    pANTLR3_EXCEPTION ex = exception(type, static_cast<ANTLR3_UINT32>(expecting));
    // custom is a pointer field that here carries a plain number; going through intptr_t brings it
    // to pointer width first.
    ex->custom = reinterpret_cast<void *>(static_cast<intptr_t>(custom));
    pANTLR3_COMMON_TOKEN token = nullptr;
    if (tokenType != 0) {
        pANTLR3_BASE_TREE node = m_trees->node(static_cast<ANTLR3_UINT32>(tokenType), "tok", {}, 2, 3);
        token = node->getToken(node);
    }
    // 0 lets processing go on. Any other answer would become the return value, as
    // reportsStopAfterTheAbortCode() shows.
    m_fixture->sinkAnswer = 0;
    QCOMPARE(formatRecognitionError(&m_record, ex, token, text(offending.isNull() ? nullptr : offending.constData()),
                                    m_names.names()),
             0);
    // Comparing whole lists also proves that exactly one message was reported.
    QCOMPARE(m_fixture->reported, QStringList({ "E q.vlt:d " + message }));
}

// A system exception is turned into abort code 1 without any text. Token, offending text and name
// table may all be null on this path.
void TstVeltFehlerberichte::systemExceptionAbortsWithoutMessage()
{
    QCOMPARE(formatRecognitionError(&m_record, exception(VC_SYSTEM_EXCEPTION), nullptr, nullptr, nullptr), 1);
    QCOMPARE(m_abortCode, 1);
    QVERIFY(m_fixture->reported.isEmpty());
}

// The first call reports, and the sink's answer 4 becomes both the return value and the abort
// code. The second call finds that code set and returns it without reporting again, so one message
// remains.
void TstVeltFehlerberichte::reportsStopAfterTheAbortCode()
{
    m_fixture->sinkAnswer = 4;
    QCOMPARE(formatRecognitionError(&m_record, exception(3), nullptr, nullptr, nullptr), 4);
    QCOMPARE(formatRecognitionError(&m_record, exception(3), nullptr, nullptr, nullptr), 4);
    QCOMPARE(m_fixture->reported.size(), 1);
    QCOMPARE(m_abortCode, 4);
}

// Members go into a bit set, so they come out in ascending order whatever the order in the row:
// 61, 150, 125 is listed as 61, 125, 150. The names keep their prefixes here, unlike in messages
// about a single expected token.
void TstVeltFehlerberichte::expectedSet_data()
{
    QTest::addColumn<QList<int>>("members");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty set") << QList<int>{} << "Unerwartetes Symbol, erwartet: unbekannt";
    QTest::newRow("names and numbers") << QList<int>{ 61, 150, 125 }
                                       << "Unerwartetes Symbol, erwartet: VLS_WHILE, VL_SEMIKOLON, 150";
    // At most eight members are written out, followed by ", ..." when there are more. The next row
    // sets the boundary: with exactly eight the dots must be missing.
    QTest::newRow("twelve members list eight")
        << QList<int>{ 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }
        << "Unerwartetes Symbol, erwartet: VLS_ACOS, VLS_ASIN, VLS_ATAN, VLS_ATAN2, VLS_ATEXIT, VLS_BREAK, "
           "VLS_CANCEL, VLS_CASE, ...";
    QTest::newRow("exactly eight members") << QList<int>{ 4, 5, 6, 7, 8, 9, 10, 11 }
                                           << "Unerwartetes Symbol, erwartet: VLS_ACOS, VLS_ASIN, VLS_ATAN, "
                                              "VLS_ATAN2, VLS_ATEXIT, VLS_BREAK, VLS_CANCEL, VLS_CASE";
}

void TstVeltFehlerberichte::expectedSet()
{
    QFETCH(QList<int>, members);
    QFETCH(QString, message);
    const char *keywords[] = { "VLS_ACOS", "VLS_ASIN", "VLS_ATAN", "VLS_ATAN2", "VLS_ATEXIT", "VLS_BREAK",
                               "VLS_CANCEL", "VLS_CASE", "VLS_CEIL", "VLS_CLASS", "VLS_CLASSGROUP", "VLS_CONST" };
    // The names go to the numbers 4 to 15 in the order of the array, so 4 becomes VLS_ACOS and 11
    // VLS_CASE, the last of eight.
    for (int i = 0; i < 12; ++i)
        m_names.set(4 + i, keywords[i]);
    m_names.set(VL_SEMIKOLON, "VL_SEMIKOLON");
    pANTLR3_EXCEPTION ex = exception(4);
    pANTLR3_BITSET set = antlr3BitsetNew(0);
    for (int member : members)
        set->add(set, member);
    // Built only after the last add(), because adding a high member can make the set grow and move
    // its bits.
    ANTLR3_BITSET_LIST list { set->blist.bits, set->blist.length };
    ex->expectingSet = &list;
    formatRecognitionError(&m_record, ex, nullptr, nullptr, m_names.names());
    // The exception outlives this function, while the list is a local variable and its bits go
    // with the set. Clearing the pointer first keeps cleanup() from freeing an exception that
    // refers to them. The comparison follows only after the release, since it returns at once when
    // it fails.
    ex->expectingSet = nullptr;
    set->free(set);
    QCOMPARE(m_fixture->reported, QStringList({ "E q.vlt:d 4:7 " + message }));
}

// Eight names of 200 bytes with seven separators of two bytes make 1614 bytes, more than the 1023
// a message may have. The call then gives up with 21 and reports nothing; a shortened text goes to
// the fixture's output instead.
void TstVeltFehlerberichte::overlongMessageAbortsWith21()
{
    const QByteArray longName(200, 'N');
    for (int i = 4; i < 12; ++i)
        m_names.set(i, longName);
    pANTLR3_EXCEPTION ex = exception(4);
    pANTLR3_BITSET set = antlr3BitsetNew(0);
    for (int i = 4; i < 12; ++i)
        set->add(set, i);
    ANTLR3_BITSET_LIST list { set->blist.bits, set->blist.length };
    ex->expectingSet = &list;
    QCOMPARE(formatRecognitionError(&m_record, ex, nullptr, nullptr, m_names.names()), 21);
    ex->expectingSet = nullptr;
    set->free(set);
    QCOMPARE(m_abortCode, 21);
    QVERIFY(m_fixture->reported.isEmpty());
    QVERIFY(QByteArray(m_fixture->out).startsWith("(21) Fehlermeldung zu lang: Unerwartetes Symbol, erwartet: NNN"));
    // The output is cut to 511 bytes before its terminating zero, not dropped.
    QCOMPARE(qstrlen(m_fixture->out), 511u);
}

void TstVeltFehlerberichte::overlongTextInAMessageAbortsWith21_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("expecting");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<bool>("overflows");

    // "Fehler beim Übersetzen einer Datei: " takes 37 bytes of the 1023 a message may have.
    QTest::newRow("205 just fitting") << 205u << 0 << 1023 - 37 << false;
    // 37 + 987 = 1024 bytes is one more than allowed, while the row above ends exactly at 1023.
    // The 37 counts bytes, not letters: Ü takes two in UTF-8.
    QTest::newRow("205 one byte too long") << 205u << 0 << 1024 - 37 << true;
    // From here on 1100 bytes of text exceed the limit by themselves, whatever each type puts
    // around them. The rows differ in the message built, so each of these paths has to notice the
    // overflow.
    QTest::newRow("102 reserved word") << 102u << 0 << 1100 << true;
    QTest::newRow("3 syntax error") << 3u << 0 << 1100 << true;
    QTest::newRow("2 expected and actual") << 2u << int(VL_SEMIKOLON) << 1100 << true;
    QTest::newRow("1 otherwise a syntax error") << 1u << int(VL_SEMIKOLON) << 1100 << true;
    QTest::newRow("6 failed predicate") << 6u << 0 << 1100 << true;
}

void TstVeltFehlerberichte::overlongTextInAMessageAbortsWith21()
{
    QFETCH(uint, type);
    QFETCH(int, expecting);
    QFETCH(int, textLength);
    QFETCH(bool, overflows);
    const QByteArray offending(textLength, 'a');
    QCOMPARE(formatRecognitionError(&m_record, exception(type, static_cast<ANTLR3_UINT32>(expecting)), nullptr,
                                    text(offending.constData()), m_names.names()),
             overflows ? 21 : 0);
    QCOMPARE(m_abortCode, overflows ? 21 : 0);
    // An overflow must leave no report at all; the explanation stands only in the fixture's
    // output. The other branch is reached by the just fitting row alone, which is why it may
    // expect the words of type 205.
    if (overflows) {
        QVERIFY(m_fixture->reported.isEmpty());
        QVERIFY(QByteArray(m_fixture->out).startsWith("(21) Fehlermeldung zu lang: "));
    } else {
        QCOMPARE(m_fixture->reported.size(), 1);
        QVERIFY(m_fixture->reported.first().startsWith(QStringLiteral("E q.vlt:d 4:7 Fehler beim Übersetzen einer Datei: aaa")));
    }
}

void TstVeltFehlerberichte::displayNames_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("withNames");
    QTest::addColumn<QString>("display");

    // The numbers 0 to 3 are reserved by the ANTLR runtime and -1 is its end of input. They have
    // fixed display names that do not come from the name table.
    QTest::newRow("invalid") << 0 << true << "<error>";
    QTest::newRow("end of rule") << 1 << true << "<EOR>";
    QTest::newRow("down") << 2 << true << "<down>";
    QTest::newRow("up") << 3 << true << "<up>";
    QTest::newRow("end of input") << -1 << true << "Dateiende";
    // Brackets, comma and semicolon are spelled out in words, because a bare sign is easily
    // overlooked in a message.
    QTest::newRow("[") << int(VL_EKLAUF) << true << "eckige Klammer auf";
    QTest::newRow("]") << int(VL_EKLZU) << true << "eckige Klammer zu";
    QTest::newRow("{") << int(VL_GKLAUF) << true << "geschweifte Klammer auf";
    QTest::newRow("}") << int(VL_GKLZU) << true << "geschweifte Klammer zu";
    QTest::newRow("(") << int(VL_KLAUF) << true << "runde Klammer auf";
    QTest::newRow(")") << int(VL_KLZU) << true << "runde Klammer zu";
    QTest::newRow(",") << int(VL_KOMMA) << true << "Komma";
    QTest::newRow(";") << int(VL_SEMIKOLON) << true << "Semikolon";
    // These signs stand for themselves and need no name table, which the missing names in these
    // rows prove.
    QTest::newRow("|") << int(VL_BIT_ODER) << false << "|";
    QTest::newRow("||") << int(VL_LOG_ODER) << false << "||";
    QTest::newRow("->") << int(VL_MINUS_GROESSER) << false << "->";
    QTest::newRow("keyword by its name") << int(VLS_WHILE) << true << "WHILE";
    // A keyword has no fixed display name: with the table it is its name without VLS_, without the
    // table only its number is left.
    QTest::newRow("without names") << int(VLS_WHILE) << false << "Nummer 61";
}

void TstVeltFehlerberichte::displayNames()
{
    QFETCH(int, number);
    QFETCH(bool, withNames);
    QFETCH(QString, display);
    // The caller supplies the room for a composed name. The result may point into this buffer, so
    // it is copied into a QString before the buffer goes out of scope.
    char buffer[VELT_DISPLAY_NAME_SIZE] = "";
    QCOMPARE(QString::fromUtf8(tokenDisplayName(&m_fixture->messages, buffer, number,
                                                withNames ? m_names.names() : nullptr)),
             display);
}

// When a line comment stands between the statement and the next token, the message points at the
// comment and suggests the matching concatenation operator. In "x = a // b" the comment starts at
// offset 6, hence 1:7. Without one, the place is that of y, 2:1.
void TstVeltFehlerberichte::missingSemicolonBeforeALineComment_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("message");

    QTest::newRow("//") << QByteArray("x = a // b\ny") << "1:7 Syntax-Fehler: Es fehlt ein Semikolon vor dem "
                                                          "Zeilenkommentar oder falsche Konkatenation: statt // jetzt /+ benutzen.";
    QTest::newRow("///") << QByteArray("x = a /// b\ny") << "1:7 Syntax-Fehler: Es fehlt ein Semikolon vor dem "
                                                            "Zeilenkommentar oder falsche Konkatenation: statt /// jetzt /- benutzen.";
    QTest::newRow("//&") << QByteArray("x = a //& b\ny") << "1:7 Syntax-Fehler: Es fehlt ein Semikolon vor dem "
                                                            "Zeilenkommentar oder falsche Konkatenation: statt //& jetzt /& benutzen.";
    QTest::newRow("no comment") << QByteArray("x = a\ny") << "2:1 Syntax-Fehler: Es fehlt ein Semikolon.";
    // A bare // with nothing after it is treated as if there were no comment.
    QTest::newRow("short comment") << QByteArray("x = a //\ny") << "2:1 Syntax-Fehler: Es fehlt ein Semikolon.";
}

void TstVeltFehlerberichte::missingSemicolonBeforeALineComment()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, message);
    pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(source.data()), ANTLR3_ENC_8BIT,
                                                       static_cast<ANTLR3_UINT32>(source.size()),
                                                       reinterpret_cast<pANTLR3_UINT8>(m_record.name));
    pVeltLexer lexer = createLexerWithVectors(input);
    // The formatter gets at the comment only through this stream: comments lie on other channels,
    // and the parser never sees them as tokens.
    m_record.tokenStream = antlr3CommonTokenStreamSourceNew(VELT_TOKEN_STREAM_HINT, TOKENSOURCE(lexer));
    pANTLR3_TOKEN_STREAM tokens = m_record.tokenStream->tstream;
    tokens->_LT(tokens, 1);  // reads the whole source
    // Steps over x, = and a. The comment is skipped because it is off the parser's channel, so the
    // next token is y, the one before which the semicolon is missing.
    for (int i = 0; i < 3; ++i)
        tokens->istream->consume(tokens->istream);
    pANTLR3_COMMON_TOKEN next = tokens->_LT(tokens, 1);
    formatRecognitionError(&m_record, exception(10, VL_SEMIKOLON), next, next->getText(next), nullptr);
    QCOMPARE(m_fixture->reported, QStringList({ "E q.vlt:d " + message }));
    // The stream goes before the lexer that feeds it, and the pointer is cleared so that the
    // record does not keep a freed stream.
    m_record.tokenStream->free(m_record.tokenStream);
    m_record.tokenStream = nullptr;
    lexer->free(lexer);
}

// A token the parser makes up to mend the input lies nowhere in the text; its error is placed
// at the token where it was missing, at the end of the input at the last token ('@' marks each
// place in the body of main), in the message and in the raw report alike.
void TstVeltFehlerberichte::aMadeUpTokenIsPlacedWhereItWasMissing_data()
{
    QTest::addColumn<QByteArray>("marked");
    QTest::addColumn<QStringList>("messages");

    const QString semicolon = QStringLiteral("Syntax-Fehler: Es fehlt ein Semikolon.");
    const QString parenthesis = QStringLiteral("Fehlendes Symbol runde Klammer zu");
    QTest::newRow("; between two lines") << QByteArray("main() {\n    x = 1\n    @y = 2;\n    return;\n}\n")
                                         << QStringList { semicolon };
    QTest::newRow("; before the closing brace") << QByteArray("main() {\n    return\n@}\n") << QStringList { semicolon };
    QTest::newRow(") of a condition") << QByteArray("main() {\n    if (x > 1 @{ y = 2; }\n    return;\n}\n")
                                      << QStringList { parenthesis };
    QTest::newRow(") of a loop") << QByteArray("main() {\n    for (i, 1, 10 @{ g(i, x); }\n    return;\n}\n")
                                 << QStringList { parenthesis };
    QTest::newRow(") of the parameters") << QByteArray("main( @{\n    return;\n}\n") << QStringList { parenthesis };
    QTest::newRow(") of a declaration") << QByteArray("main() {\n    var x(B,4@;\n    return;\n}\n")
                                        << QStringList { parenthesis };
    // Two marks expect two messages, matched in the order of the marks; the parser has to carry on
    // after the first repair.
    QTest::newRow("= and ) in one line") << QByteArray("main() {\n    f@(1@;\n    return;\n}\n")
                                         << QStringList { "Fehlendes Symbol =", parenthesis };
    // Nothing follows the missing brace, so the mark stands at the semicolon, the last token of
    // the source.
    QTest::newRow("} at the end of the input") << QByteArray("main() {\n    return@;\n")
                                               << QStringList { "Fehlendes Symbol geschweifte Klammer zu" };
    QTest::newRow("{ of a body") << QByteArray("main()\n    @return;\n}\n")
                                 << QStringList { "Fehlendes Symbol geschweifte Klammer auf" };
    QTest::newRow(": of a case") << QByteArray("main() {\n    switch (n) { case 1 @{ n = 2; } }\n    return;\n}\n")
                                 << QStringList { "Fehlendes Symbol :" };
    QTest::newRow("] of an index") << QByteArray("main() {\n    a.b[1 @= 2;\n    return;\n}\n")
                                   << QStringList { "Fehlendes Symbol eckige Klammer zu" };
}

void TstVeltFehlerberichte::aMadeUpTokenIsPlacedWhereItWasMissing()
{
    QFETCH(QByteArray, marked);
    QFETCH(QStringList, messages);
    QByteArray source = "header() {\n}\n" + marked;
    QStringList placed;
    QStringList offsets;
    for (int at = source.indexOf('@'); at >= 0; at = source.indexOf('@', at)) {
        source.remove(at, 1);
        const int line = source.left(at).count('\n') + 1;
        const int column = at - (source.lastIndexOf('\n', at - 1) + 1) + 1;
        // placed.size() is still the index of the current mark here, so it picks the message that
        // belongs to it.
        placed << QStringLiteral("E m.vlt:d %1:%2 %3").arg(line).arg(column).arg(messages.value(placed.size()));
        // The raw report names the file and the 0-based offset, without line and column.
        offsets << QStringLiteral("m.vlt %1").arg(at);
    }

    SourceFileTable *table = nullptr;
    QCOMPARE(createSourceFileTable(&table, &m_fixture->messages, m_fixture->compilerMessages, &m_abortCode,
                                   VELT_KIND_QUERY),
             0);
    SourceFileRecord *file = nullptr;
    QCOMPARE(table->addText(table, nullptr, nullptr, &file, strdup(source.constData()), uint32_t(source.size()),
                            "m.vlt", "m.vlt", nullptr),
             0);
    // The parser has to be set up for the file before its stage can run.
    QCOMPARE(sourceFileSetupParser(file), 0);
    veltRunParserStage(file);
    // Released before the comparisons, which return early when they fail. The fixture already
    // holds all that they need.
    table->release(table);

    QCOMPARE(m_fixture->reported, placed);
    QCOMPARE(m_fixture->recognized, offsets);
}

KRS_TEST_CORE_MAIN(TstVeltFehlerberichte)
#include "tst_veltfehlerberichte.moc"
