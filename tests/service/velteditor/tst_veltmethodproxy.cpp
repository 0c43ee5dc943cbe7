/*
 * Checks the ways a VeltMethodProxy comes into being, from a name and a line, from a server's
 * function entry and from a row of the method window, and what it writes back into its record
 * area. The entries and rows have fixed columns, which the tests fill over a background of blanks.
 * Local variables, copying and equality are covered too, and the last test reads the rows of
 * SearchListProxy, which follow the same fixed-column pattern.
 */
#include "krstest.h"

#include "service/velteditor/searchlistproxy.h"
#include "service/velteditor/veltmethodproxy.h"
#include "service/velteditor/veltstrukturproxy.h"

#include <cstring>

class TstVeltMethodProxy : public QObject
{
    Q_OBJECT

private slots:
    void equality_data();
    void equality();
    void serverFunctionEntry();
    void methodWindowRow_data();
    void methodWindowRow();
    void rowNumber_data();
    void rowNumber();
    void variablesTakeTheFileOfTheMethod();
    void copyKeepsEverything();
    void searchResultRow_data();
    void searchResultRow();
};

namespace {

// A star in front of a parameter name marks it as passed by reference. The star is taken off the
// name and kept as a flag, and parameterText() is expected to show it again.
VeltMethodProxy method(const QString &name, const QStringList &parameters, int line = -1,
                       const QString &description = QString())
{
    VeltMethodProxy proxy(name, line);
    proxy.setDescription(description);
    for (const QString &parameter : parameters) {
        DeclarationEntry entry(parameter.mid(parameter.startsWith('*') ? 1 : 0), {}, {});
        entry.byReference = parameter.startsWith('*');
        proxy.addParameter(entry);
    }
    return proxy;
}

} // namespace

void TstVeltMethodProxy::equality_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("equal");

    // The text is the expected parameter list and also decides in equality() which second method
    // is built.
    QTest::newRow("same name and parameters, other line and description") << "(a, *b)" << true;
    QTest::newRow("other parameters") << "(a)" << false;
}

void TstVeltMethodProxy::equality()
{
    QFETCH(QString, text);
    QFETCH(bool, equal);
    // Line and description differ from those of the second method in both rows, so neither may
    // count for equality.
    const VeltMethodProxy first = method("f", {"a", "*b"}, 3, "eins");
    QCOMPARE(first.parameterText(), QStringLiteral("(a, *b)"));
    const VeltMethodProxy second = text == "(a)" ? method("f", {"a"}, 9, "zwei")
                                                 : method("f", {"a", "*b"}, 9, "zwei");
    // Makes sure that the method chosen by the text really has these parameters before the
    // comparison is judged.
    QCOMPARE(second.parameterText(), text);
    QCOMPARE(first == second, equal);
}

void TstVeltMethodProxy::serverFunctionEntry()
{
    QByteArray entry(VeltMethodProxy::EntrySize, ' ');
    entry.replace(0, 6, "druck ");
    entry.replace(32, 12, "druckt etwas");
    // The byte at 161 is the number of parameters. It has to be set, since the blank left there
    // would count as 32.
    entry[161] = 0;
    // The second argument isn't part of the entry; it comes back as editType().
    const VeltMethodProxy none(entry.constData(), 2);
    QCOMPARE(none.name(), QStringLiteral("druck"));
    QCOMPARE(none.description(), QStringLiteral("druckt etwas"));
    QCOMPARE(none.parameters().size(), 0);
    QCOMPARE(none.parameterText(), QStringLiteral("()"));
    QCOMPARE(none.editType(), 2);
    QCOMPARE(none.line(), -1);

    entry[161] = 2;
    entry.replace(163, 4, "text");
    // The parameters start at 163 and lie 164 bytes apart, so the second one begins at 327.
    entry.replace(163 + 164, 5, "zeile");
    const VeltMethodProxy two(entry.constData(), 2);
    QCOMPARE(two.parameterText(), QStringLiteral("(text, zeile)"));

    // A count beyond the room stops at the room.
    entry[161] = char(200);
    // Where char is signed, 200 is stored as -56. The count has to be read as an unsigned byte, or
    // it would look like no parameters instead of too many.
    QCOMPARE(VeltMethodProxy(entry.constData(), 2).parameters().size(),
             VeltMethodProxy::MaxEntryParameters);
}

void TstVeltMethodProxy::methodWindowRow_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("line");

    QByteArray row(506, ' ');
    // The first six bytes are the line number, and the name starts directly behind them. Its
    // trailing blanks are dropped, while those inside it stay.
    row.replace(0, 6, "000012");
    row.replace(6, 9, "K run(a) ");
    QTest::newRow("full row") << row << "K run(a)" << 12;
    QTest::newRow("short row") << QByteArray("000007ab") << "ab" << 7;
    // Without a readable number the line is -1, the same value a method without a line has, and
    // the name is still taken.
    QTest::newRow("no number") << QByteArray("xxxxxxab") << "ab" << -1;
    QTest::newRow("empty") << QByteArray() << "" << -1;
}

void TstVeltMethodProxy::methodWindowRow()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, name);
    QFETCH(int, line);
    const VeltMethodProxy proxy = VeltMethodProxy::fromMethodRow(row);
    QCOMPARE(proxy.name(), name);
    QCOMPARE(proxy.line(), line);
    QCOMPARE(proxy.description(), QString());
}

void TstVeltMethodProxy::rowNumber_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("field");

    // Smaller numbers are right-aligned and padded with blanks, not zeros.
    QTest::newRow("first row") << 1 << QByteArray("     1");
    QTest::newRow("largest of six digits") << 999999 << QByteArray("999999");
    // The number field drops the leading digits that do not fit.
    QTest::newRow("a million") << 1000000 << QByteArray("000000");
    // Seven digits lose the first one, so the last six, 234567, remain.
    QTest::newRow("seven digits") << 1234567 << QByteArray("234567");
}

void TstVeltMethodProxy::rowNumber()
{
    QFETCH(int, number);
    QFETCH(QByteArray, field);
    // The two extra bytes show that exactly six are written: a terminating zero behind the number
    // would overwrite the first x.
    QByteArray row(8, 'x');
    VeltMethodProxy::writeRowNumber(number, row.data());
    QCOMPARE(row, field + "xx");
    // The index written into a method's record area is the same field.
    VeltMethodProxy proxy(QStringLiteral("f"), 3);
    proxy.setIndex(number);
    QCOMPARE(proxy.recordArea().left(6), field);
}

void TstVeltMethodProxy::variablesTakeTheFileOfTheMethod()
{
    VeltMethodProxy proxy(QStringLiteral("f"), 4);
    proxy.setFileName("teil.vli");
    // Neither the entry's own file name nor the empty one of the next entry survives: both take
    // teil.vli, which was set on the method before.
    proxy.addVariable(5, DeclarationEntry("a", "erstes", "anders.vlt"));
    proxy.addVariable(5, DeclarationEntry("b", "zweites", QString()));
    QCOMPARE(proxy.localVariables().size(), 2);
    for (const DeclarationEntry &entry : proxy.localVariables())
        QCOMPARE(entry.fileName, QStringLiteral("teil.vli"));
    proxy.addStructure(6, QSharedPointer<VeltStrukturProxy>::create("s", 6));
    // Structures are looked up by the line they were added under.
    QCOMPARE(proxy.localStructures().value(6)->name(), QStringLiteral("s"));
}

void TstVeltMethodProxy::copyKeepsEverything()
{
    VeltMethodProxy proxy = method("f", {"a"}, 4, "tut f");
    proxy.setIndex(42);
    proxy.setFileName("a.vlt");
    proxy.addVariable(5, DeclarationEntry("v", {}, {}));
    VeltMethodProxy copy;
    copy = proxy;
    // Name and parameters are all that the equality test shows to matter, so index, description,
    // line, file name and variables are compared one by one here.
    QCOMPARE(copy.recordArea().left(6), QByteArray("    42"));
    QCOMPARE(copy.recordArea(), proxy.recordArea());
    QCOMPARE(copy.description(), QStringLiteral("tut f"));
    QCOMPARE(copy.line(), 4);
    QCOMPARE(copy.fileName(), QStringLiteral("a.vlt"));
    QCOMPARE(copy.localVariables().size(), 1);
    QVERIFY(copy == proxy);
    // Six digits are all the record area has room for: the low six of a larger index.
    copy.setIndex(5000042);
    QCOMPARE(copy.recordArea().left(6), QByteArray("000042"));
    // The bytes behind the index field have to stay blank: the seventh digit of 5000042 may not
    // spill into them.
    QCOMPARE(copy.recordArea().mid(6, 4), QByteArray("    "));
}

void TstVeltMethodProxy::searchResultRow_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");

    QByteArray row(SearchListProxy::RowSize, ' ');
    // The file name starts at 1 and the line number stands at 256, six digits wide.
    row.replace(1, 13, "src/kunde.vlt");
    row.replace(256, 6, "000123");
    QTest::newRow("full row") << row << "src/kunde.vlt" << 123;
    // A hundred bytes still contain the whole name, but the number at 256 is cut off and reads as
    // 0.
    QTest::newRow("short row") << row.left(100) << "src/kunde.vlt" << 0;
    QTest::newRow("empty") << QByteArray() << "" << 0;
}

void TstVeltMethodProxy::searchResultRow()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, file);
    QFETCH(int, line);
    const SearchListProxy proxy(row);
    QCOMPARE(proxy.getFileName(), file);
    QCOMPARE(proxy.getLine(), line);
    // Short and empty rows are filled up to the full width as well.
    QCOMPARE(proxy.row().size(), SearchListProxy::RowSize);
}

KRS_TEST_CORE_MAIN(TstVeltMethodProxy)
#include "tst_veltmethodproxy.moc"
