/*
 * Feeds lines of old Velt source to VeltConverter and compares the rewritten lines with the
 * expected ones. The converter changes the passed list in place, so each test hands over its own
 * list and then reads it again. The rows go from single lines, over constructs that span lines and
 * a pass that touches comments alone, to whole programs, which are compared as text and then given
 * to the compiler. Editor, indenter and converter are built anew for each data row.
 */
#include "krstest.h"

#include "service/velteditor/indenter.h"
#include "service/velteditor/veltconverter.h"
#include "veltcompilerun.h"

#include <QPlainTextEdit>

class TstVeltConverter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneLine_data();
    void oneLine();
    void severalLines_data();
    void severalLines();
    void comments_data();
    void comments();
    void convertedProgramCompiles_data();
    void convertedProgramCompiles();

private:
    QPlainTextEdit *m_editor = nullptr;
    VeltConverter *m_converter = nullptr;
};

void TstVeltConverter::init()
{
    // QTest calls init() and cleanup() around each data row, not once per test function, so a
    // declaration or condition left open by one row can't reach the next.
    m_editor = new QPlainTextEdit;
    m_converter = new VeltConverter(new Indenter(m_editor, 2));
}

void TstVeltConverter::cleanup()
{
    delete m_editor;
}

void TstVeltConverter::oneLine_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");

    // Expected at the end of each line in which a parenthesis behind a path became an index
    // bracket. The tab and the blank in front belong to the compared text.
    const QString brackets = QStringLiteral("\t // TODO bitte die Klammern überprüfen");
    QTest::newRow("size call") << "Größe(x)" << "size(x)";
    QTest::newRow("size call with a blank") << "Größe (x)" << "size(x)";
    // Inside a condition the single = is a comparison and becomes ==. The opening brace follows a
    // line break within the same list element, so the list doesn't grow.
    QTest::newRow("condition with and") << "wenn(a = b und c = d)" << "if(a == b && c == d)\n{";
    // The = of a two-character operator has to stay single: the row fails if <= turns into <==.
    QTest::newRow("condition keeps <=") << "wenn(a <= b)" << "if(a <= b)\n{";
    // The brace takes over the indentation of its condition, here two blanks.
    QTest::newRow("indented condition") << "  solange (a = 1 oder b)" << "  while(a == 1 || b)\n  {";
    QTest::newRow("brace after a trailing comment") << "  falls(a) /* Art */" << "  switch(a) /* Art */\n  {";
    QTest::newRow("case label") << "gleich(3)" << "case 3:\n{";
    QTest::newRow("case label with a blank") << "gleich (3)" << "case 3:\n{";
    QTest::newRow("end of a block") << "wert ende" << "wert }";
    // The keyword counts only as a whole word, so "endet" must not become "}t".
    QTest::newRow("a longer word is no end") << "wert endet" << "wert endet";
    QTest::newRow("end inside a comment") << "x /* ende */" << "x // ende ";
    // The old form names the value first and the target behind the =, so the two sides change
    // places.
    QTest::newRow("assignment swapped") << "5 = summe;" << "summe = 5;";
    // The swap takes the whole left side: "i + 1" moves behind the =, the four blanks stay in
    // front, and the comma that ended the statement becomes a semicolon.
    QTest::newRow("assignment of an expression") << "    i + 1 = i," << "    i = i + 1;";
    QTest::newRow("nothing to assign") << "summe =" << "summe =";
    QTest::newRow("comparison not swapped") << "a == b" << "a == b";
    QTest::newRow("old inequality not swapped") << "a /= b" << "a != b";
    // The dot stands between quotes, so 'a.b' is not reversed as a member path; only the name of
    // the call changes.
    QTest::newRow("quoted dot left alone") << "melde('a.b');" << "sendMsg('a.b');";
    QTest::newRow("quote only behind the dot") << "melde(kunde.name, 'x');" << "sendMsg(name.kunde, 'x');";
    QTest::newRow("member path reversed") << "a.b.c" << "c.b.a";
    // Reversing x.feld gives feld.x, and the index has to travel with its own member: feld[i].x,
    // not feld.x[i].
    QTest::newRow("index becomes brackets") << "x.feld(i)" << "feld[i].x" + brackets;
    // The path inside the index is reversed as well: a.b becomes b.a, while the outer c.x becomes
    // x and c around it.
    QTest::newRow("path inside an index") << "c.x(a.b)" << "x[b.a].c" + brackets;
    QTest::newRow("index left open") << "f.a(x, y)" << "a.f[x, y)" + brackets;
    // Digits around a dot are no member path, so 1.5 doesn't turn into 5.1. The sides of the = are
    // swapped all the same.
    QTest::newRow("decimal number is no path") << "x = 1.5" << "1.5 = x";
    QTest::newRow("statement end before a comment") << "1 = x, /* a */" << "x = 1; // a ";
    // The comma behind a declaration is no statement end and stays; only the keyword changes.
    QTest::newRow("declaration keeps its comma") << "Var a(9,4)," << "var a(9,4),";
    QTest::newRow("include with single quotes") << "Import 'teil.vli';" << "include \"teil.vli\";";
    QTest::newRow("calls and counters") << "proto($1), setze($2), weiter" << "writePrt(i1), set(i2), break;";
    QTest::newRow("return and cancel") << "zurück abbruch" << "return; cancel;";
    // The longer markers have to be replaced before the plain //. Otherwise /// would already have
    // become /+/ and its own replacement /- would never apply.
    QTest::newRow("comment markers in table order") << "/// //& //" << "/- /& /+";
    QTest::newRow("named body") << "Rumpf-teil " << "Rumpf_teil() \t /*TODO bitte anpassen*/";
    // The negation moves from the middle of the test to its front.
    QTest::newRow("not in") << "wenn(x nicht in liste)" << "if(! x in liste)\n{";
    QTest::newRow("record operation")
        << "Datop(1,kunde) lies mit key"
        << "retc = dbop(1, lies, key, kunde); // TODO erste Variable ersetzten";
    QTest::newRow("incomplete record operation stays") << "Datop(1,kunde" << "Datop(1,kunde";
    // A hundred nested indexes check that the conversion comes back at all. The result is left
    // empty, which makes oneLine() compare only the start of the line.
    QTest::newRow("deep index nesting ends the path")
        << "a.b" + QString("(c.d").repeated(100) + QString(")").repeated(100)
        << QString();
}

void TstVeltConverter::oneLine()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    QStringList lines{source};
    m_converter->convertProgram(lines);
    // Added braces are line breaks inside the element, so the count stays at one even where the
    // text now covers two lines.
    QCOMPARE(lines.size(), 1);
    // An empty expected result stands for "compare the start only": a.b( has to come out as b[
    // whatever the nested rest looks like.
    if (result.isEmpty())
        QVERIFY(lines.first().startsWith(QLatin1String("b[")));
    else
        QCOMPARE(lines.first(), result);
}

void TstVeltConverter::severalLines_data()
{
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<QStringList>("result");

    QTest::newRow("blank lines stay") << QStringList{"", "   ", "1 = a,", ""}
                                      << QStringList{"", "   ", "a = 1;", ""};
    QTest::newRow("declaration over three lines")
        << QStringList{"Var a = 1,", "b = 2,", "c = 3"} << QStringList{"var a = 1,", "b = 2,", "3 = c"};
    // The open parenthesis carries the condition into the second line: = becomes == there too, and
    // the brace waits for the closing parenthesis and takes the two blanks of that second line.
    QTest::newRow("condition over two lines")
        << QStringList{"wenn(a = 1 und", "  b = 2)", "x"}
        << QStringList{"if(a == 1 &&", "  b == 2)\n  {", "x"};
    // A semicolon alone on its line ends the body and becomes return and the closing brace. The
    // body called 1 becomes main().
    QTest::newRow("body ends at its semicolon")
        << QStringList{"Rumpf-1 ", "{", "  1 = a,", ";"}
        << QStringList{"main() ", "{", "  a = 1;", "return;\n}"};
}

void TstVeltConverter::severalLines()
{
    QFETCH(QStringList, source);
    QFETCH(QStringList, result);
    m_converter->convertProgram(source);
    QCOMPARE(source, result);
}

void TstVeltConverter::comments_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");

    QTest::newRow("comment at the end") << "x = 1; /* Summe */" << "x = 1; // Summe ";
    QTest::newRow("comment in front") << "/* a */ x = 1;" << "/* a */ x = 1;";
    // A // would swallow the code behind the comment, so only a comment that ends its line is
    // changed.
    QTest::newRow("text behind the comment") << "x /* a */ = 1;" << "x /* a */ = 1;";
    QTest::newRow("unclosed comment") << "x = 1; /* a" << "x = 1; /* a";
    // convertProgram() turns the same source into "x = 1; // a ", as a row of oneLine_data()
    // shows. Here the swap and the comma must stay untouched.
    QTest::newRow("nothing else changes") << "1 = x, /* a */" << "1 = x, // a ";
}

void TstVeltConverter::comments()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    // The second, empty line has to come back unchanged.
    QStringList lines{source, QString()};
    m_converter->convertComments(lines);
    QCOMPARE(lines, (QStringList{result, QString()}));
}

void TstVeltConverter::convertedProgramCompiles_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("current");

    QTest::newRow("assignments, a condition and a call")
        << "Var zahl(9,4);\nVar text(X,20);\nRumpf-melden \n{\n  1 = zahl,\n  wenn(zahl = 1)\n"
           "    'eins' = text,\n  ende\n  melde(text),\n;"
        << "var zahl(9,4);\nvar text(X,20);\nRumpf_melden() \t /*TODO bitte anpassen*/\n{\n  zahl = 1;\n  if(zahl == 1)\n  {\n"
           "    text = 'eins';\n  }\n  sendMsg(text);\nreturn;\n}";
    // The comment behind the loop condition keeps its block form, while the one behind the end of
    // the block becomes a line comment.
    QTest::newRow("a loop with a comment")
        << "Var i(9,4);\nRumpf-zaehlen \n{\n  0 = i,\n  solange(i < 10)  /* zaehlen */\n    i + 1 = i,\n"
           "  ende /* fertig */\n;"
        << "var i(9,4);\nRumpf_zaehlen() \t /*TODO bitte anpassen*/\n{\n  i = 0;\n  while(i < 10)  /* zaehlen */\n  {\n    i = i + 1;\n"
           "  } // fertig \nreturn;\n}";
}

void TstVeltConverter::convertedProgramCompiles()
{
    QFETCH(QString, old);
    QFETCH(QString, current);
    QStringList lines = old.split(QLatin1Char('\n'));
    m_converter->convertProgram(lines);
    // Elements may hold line breaks of their own, so the lines are joined to one text before they
    // are compared and compiled.
    const QString converted = lines.join(QLatin1Char('\n'));
    QCOMPARE(converted, current);

    VeltCompileRun run;
    // Return value 0 means that the compiler accepted the text; otherwise the messages it reported
    // are printed with the failure.
    QVERIFY2(run.compile(converted.toLatin1()) == 0, qPrintable(run.fixture.reported.join(QLatin1Char('\n'))));
}

KRS_TEST_MAIN(TstVeltConverter)
#include "tst_veltconverter.moc"
