/*
 * Checks the text, code page, naming and time helpers of krsGlobals against literal expected
 * values, down to the byte where a helper writes into a fixed-width field. Qt Test drives it: a
 * slot ending in _data fills a table, and the slot of the same name without the suffix runs once
 * per row, fetching the columns by name. The tests share one piece of state, the server code page,
 * which several of them change and which is put back to ISO-8859-15 after each run. Expected
 * strings are therefore valid for ISO-8859-15 unless the test sets another codec itself.
 */
#include "krstest.h"

#include "records/bchcmd.h"
#include "utilitys/krsglobals.h"

#include "zwzeit.h"

#include <QTextCodec>
#include <QThread>

#include <atomic>

using namespace krsGlobals;

// Qt Test finds the private slots by name through the meta-object, so a _data slot must keep the
// exact name of its partner, and the QFETCH names must match the column names. A mismatch shows up
// at run time, not when compiling.
class TstKrsGlobals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void writeTextField_data();
    void writeTextField();
    void writeTextFieldUtf8_data();
    void writeTextFieldUtf8();
    void writeBlankPaddedField_data();
    void writeBlankPaddedField();
    void packTextFields_data();
    void packTextFields();
    void readTextField_data();
    void readTextField();
    void chopTrailingSpaces_data();
    void chopTrailingSpaces();

    void serverCodec();
    void serverCodecReadWhileSet();
    void serverConversions_data();
    void serverConversions();

    void commandNameEveryType();
    void commandName_data();
    void commandName();
    void opCodeName_data();
    void opCodeName();
    void logTypes_data();
    void logTypes();
    void gcmdFunctionsText_data();
    void gcmdFunctionsText();
    void constantNames_data();
    void constantNames();
    void minuteTexts_data();
    void minuteTexts();
};

// Runs once before the first test. If the codec can't be set, Qt Test runs none of the test
// functions, since their expected bytes would mean nothing.
void TstKrsGlobals::initTestCase()
{
    QVERIFY(setServerCodec("ISO-8859-15"));
}

// Qt Test calls this after each data row as well as after each plain test, also when that run
// failed or was skipped. A row that switched to UTF-7 or windows-1252 thus can't affect the next
// one.
void TstKrsGlobals::cleanup()
{
    QVERIFY(setServerCodec("ISO-8859-15"));
}

// Every field is written into a buffer prefilled with 'X' so that bytes left alone show.
static QByteArray filled(int size)
{
    return QByteArray(size, 'X');
}

// The two bytes beyond the width act as a guard: they must still be 'X' afterwards, which shows
// that nothing was written past the field.
void TstKrsGlobals::writeTextField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected"); // the buffer is width + 2 bytes

    QTest::newRow("fills the field, no NUL") << "abc" << 3 << QByteArray("abcXX");
    // The explicit length is needed because a QByteArray built from a bare literal would stop at
    // the embedded NUL. The 7 bytes are the width 5 plus 2 guard bytes; the last byte inside the
    // field stays 'X', so one NUL is written and the rest of the field is not cleared.
    QTest::newRow("short text ends with one NUL") << "abc" << 5 << QByteArray("abc\0XXX", 7);
    QTest::newRow("empty text") << "" << 3 << QByteArray("\0XXXX", 5);
    QTest::newRow("long text is cut") << "abcdef" << 4 << QByteArray("abcdXX");
    // In ISO-8859-15 the euro sign is the single byte A4 and ä is E4, so two characters take two
    // bytes of the width of 4 and the NUL comes third.
    QTest::newRow("server code page: euro") << QString::fromUtf8("€ä") << 4
                                            << QByteArray("\xA4\xE4\0XXX", 6);
    QTest::newRow("width 0 writes nothing") << "abc" << 0 << QByteArray("XX");
}

void TstKrsGlobals::writeTextField()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    QByteArray buffer = filled(width + 2);
    // The namespace has to be spelled out despite the using directive: inside the class the
    // unqualified name finds the test slot of the same name, which takes no arguments. The same
    // holds for the other qualified calls.
    krsGlobals::writeTextField(text, buffer.data(), width);
    QCOMPARE(buffer, expected);
}

// The result is the number of text bytes kept plus one, even when the NUL no longer fits. So "abc"
// in width 3 gives 4, one more than the field holds, while "ab" in width 4 gives 3.
void TstKrsGlobals::writeTextFieldUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("result");

    // The cut goes by bytes, not characters: ä is C3 A4 in UTF-8, and width 1 leaves the lone lead
    // byte C3. The result is 1 + 1 = 2.
    QTest::newRow("cuts a two-byte character") << QString::fromUtf8("ä") << 1
                                               << QByteArray("\xC3XX") << 2;
    QTest::newRow("whole character and NUL") << QString::fromUtf8("ä") << 3
                                             << QByteArray("\xC3\xA4\0XX", 5) << 3;
    QTest::newRow("fills the field") << "abc" << 3 << QByteArray("abcXX") << 4;
    QTest::newRow("short") << "ab" << 4 << QByteArray("ab\0XXX", 6) << 3;
}

void TstKrsGlobals::writeTextFieldUtf8()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    QFETCH(int, result);
    QByteArray buffer = filled(width + 2);
    QCOMPARE(krsGlobals::writeTextFieldUtf8(text, buffer.data(), width), result);
    QCOMPARE(buffer, expected);
}

// Unlike writeTextField, this format has no terminator: the rest of the field is filled with
// blanks up to the width, so a reader has to know the width.
void TstKrsGlobals::writeBlankPaddedField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("padded with blanks") << "ab" << 4 << QByteArray("ab  XX");
    QTest::newRow("cut to the width") << "abcdef" << 4 << QByteArray("abcdXX");
    QTest::newRow("exact width") << "abcd" << 4 << QByteArray("abcdXX");
    QTest::newRow("empty text is all blanks") << "" << 3 << QByteArray("   XX");
    QTest::newRow("width 0 writes nothing") << "ab" << 0 << QByteArray("XX");
    // fromLatin1 gets the length 3 so that the NUL and the 'b' really are in the QString. The
    // field must then hold the 'a' and three blanks, with nothing taken from behind the NUL.
    QTest::newRow("text ends at an embedded NUL") << QString::fromLatin1("a\0b", 3) << 4
                                                  << QByteArray("a   XX");
}

void TstKrsGlobals::writeBlankPaddedField()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    QByteArray buffer = filled(width + 2);
    krsGlobals::writeBlankPaddedField(text, buffer.data(), width);
    QCOMPARE(buffer, expected);
}

void TstKrsGlobals::packTextFields_data()
{
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QByteArray>("expected");

    // The fields lie back to back without separators: "a" padded to 3, "bbb" cut to 2, "c" padded
    // to 2 and "dd" padded to 3 make 10 bytes, followed by one untouched 'X'.
    QTest::newRow("four fields") << QList<int>{3, 2, 2, 3} << QByteArray("a  bbc dd X");
    // A third width of 0 also suppresses the fourth field, although its width is 3. Writing stops
    // after 3 + 2 = 5 bytes and the remaining 8 keep their 'X'.
    QTest::newRow("no third width: two fields only") << QList<int>{3, 2, 0, 3}
                                                     << QByteArray("a  bbXXXXXXXX");
    QTest::newRow("no fourth width") << QList<int>{3, 2, 2, 0} << QByteArray("a  bbc XX");
}

void TstKrsGlobals::packTextFields()
{
    QFETCH(QList<int>, widths);
    QFETCH(QByteArray, expected);
    // The buffer takes its size from the expected bytes, so the number of trailing 'X' in a row
    // decides how much room behind the fields is watched.
    QByteArray buffer = filled(expected.size());
    krsGlobals::packTextFields(buffer.data(), "a", widths[0], "bbb", widths[1], "c", widths[2],
                               "dd", widths[3]);
    QCOMPARE(buffer, expected);
}

void TstKrsGlobals::readTextField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<QString>("utf8Text");

    QTest::newRow("trailing blanks dropped") << QByteArray("ab  ") << "ab" << "ab";
    QTest::newRow("only blanks") << QByteArray("    ") << "" << "";
    // Blanks are the only trailing characters dropped here; the tab stays and also shields what
    // stands before it. chopTrailingSpaces, in contrast, removes tabs and line ends too.
    QTest::newRow("trailing tab kept") << QByteArray("ab\t ") << "ab\t" << "ab\t";
    QTest::newRow("ends at the NUL") << QByteArray("ab\0cd", 5) << "ab" << "ab";
    // The order matters: the field is first ended at the NUL and then trimmed. Trimming the full
    // width first would find "cd" at the end and leave the blank after 'a' in place.
    QTest::newRow("blank before the NUL") << QByteArray("a \0cd", 5) << "a" << "a";
    QTest::newRow("full width, no NUL") << QByteArray("abcde") << "abcde" << "abcde";
    QTest::newRow("leading blanks kept") << QByteArray("  a ") << "  a" << "  a";
    // The same three bytes tell the two readers apart. ISO-8859-15 turns each byte into a
    // character, while UTF-8 joins C3 A4 into ä and replaces the stray continuation byte A4 with
    // U+FFFD, written here as EF BF BD.
    QTest::newRow("code page against UTF-8") << QByteArray("\xC3\xA4\xA4")
                                             << QString::fromUtf8("Ã€€")
                                             << QString::fromUtf8("ä\xEF\xBF\xBD");
}

void TstKrsGlobals::readTextField()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, serverText);
    QFETCH(QString, utf8Text);
    // The field is read from a heap copy of exactly its width, so a read past it is caught.
    QScopedArrayPointer<char> exact(new char[size_t(field.size())]);
    memcpy(exact.data(), field.constData(), size_t(field.size()));
    QCOMPARE(krsGlobals::readTextField(exact.data(), field.size()), serverText);
    QCOMPARE(krsGlobals::readTextFieldUtf8(exact.data(), field.size()), utf8Text);
}

void TstKrsGlobals::chopTrailingSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks, tabs, line ends") << "ab \t\r\n " << "ab";
    QTest::newRow("inner space kept") << "a b" << "a b";
    QTest::newRow("all space") << " \t" << "";
    // C2 A0 is the UTF-8 form of U+00A0. Trimming follows the Unicode notion of space, not just
    // the ASCII characters.
    QTest::newRow("no-break space is space") << QString::fromUtf8("a\xC2\xA0") << "a";
}

void TstKrsGlobals::chopTrailingSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The string is changed in place, so the fetched text itself is compared afterwards.
    krsGlobals::chopTrailingSpaces(text);
    QCOMPARE(text, expected);
}

void TstKrsGlobals::serverCodec()
{
    QTextCodec *const before = krsGlobals::serverCodec();
    QVERIFY(before);
    // An unknown name must be refused without side effects: the call returns false and the pointer
    // compared next shows that the former codec is still in use.
    QVERIFY(!setServerCodec("no-such-codepage"));
    QCOMPARE(krsGlobals::serverCodec(), before);

    // Taken before the switch, so that the comparison below can show that setting the server codec
    // leaves the locale codec alone.
    QTextCodec *const locale = QTextCodec::codecForLocale();
    QVERIFY(setServerCodec("windows-1252"));
    QCOMPARE(krsGlobals::serverCodec()->name(), QByteArray("windows-1252"));
    // File names and logs keep the system's encoding.
    QCOMPARE(QTextCodec::codecForLocale(), locale);
    // 0x80 is the euro sign in windows-1252 and a control character in ISO-8859-15.
    QCOMPARE(fromServerBytes("\x80", 1), QString::fromUtf8("€"));
    QCOMPARE(toServerBytes(QString::fromUtf8("€")), QByteArray("\x80"));
    QCOMPARE(fromServerByteArray(QByteArray("\xE4x")), QString::fromUtf8("äx"));
    // A null pointer with a nonzero length must yield an empty text instead of being read.
    // QCOMPARE treats null and empty QStrings as equal, so this doesn't pin down which of the two
    // comes back.
    QCOMPARE(fromServerBytes(nullptr, 4), QString());
}

// Connection threads decode fields while the GUI thread sets the codec; every read must see
// one of the two codecs, whole.
void TstKrsGlobals::serverCodecReadWhileSet()
{
    // Both variables are captured by reference and used from two threads, hence atomic. They are
    // declared before the reader so that the thread object is destroyed first.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    QScopedPointer<QThread> reader(QThread::create([&] {
        while (!stop.load()) {
            // A4 is chosen because the two codecs disagree on it: ISO-8859-1 gives ¤ and
            // ISO-8859-15 gives €. Another result would mean a half-changed codec was used. The
            // reader only counts such results, and the test thread judges them.
            const QString text = fromServerBytes("\xA4", 1);
            if (text != QString::fromUtf8("€") && text != QString::fromUtf8("¤"))
                ++wrong;
        }
    }));
    reader->start();
    // Even rounds set ISO-8859-1 and odd rounds ISO-8859-15, so the codec really changes from
    // round to round. The last round, 1999, leaves ISO-8859-15.
    for (int i = 0; i < 2000; ++i)
        QVERIFY(setServerCodec(i % 2 ? "ISO-8859-15" : "ISO-8859-1"));
    // Must come before the wait, because the reader loops until it sees this flag. The count is
    // compared after the thread has ended, when it can no longer grow.
    stop = true;
    QVERIFY2(KrsTest::endsInTime(reader.data()), "the reader never saw the stop");
    QCOMPARE(wrong.load(), 0);
}

// Per code page: ASCII text, characters beyond it, and a code page whose ASCII bytes do not
// always stand for themselves (UTF-7 shifts on '+'). writes: the text also converts back (Qt's
// UTF-7 writer leaves an open shift unfinished).
void TstKrsGlobals::serverConversions_data()
{
    QTest::addColumn<QByteArray>("codepage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("writes");

    QTest::newRow("ISO-8859-15 ASCII") << QByteArray("ISO-8859-15") << QByteArray("var v1(9,4);") << QString("var v1(9,4);") << true;
    QTest::newRow("ISO-8859-15 euro") << QByteArray("ISO-8859-15") << QByteArray("x\xA4") << QString::fromUtf8("x€") << true;
    // Conversion goes by the length given and passes a zero byte through as a character, whereas
    // the field readers end the text there.
    QTest::newRow("ISO-8859-15 zero byte") << QByteArray("ISO-8859-15") << QByteArray("a\0b", 3) << QString::fromLatin1("a\0b", 3) << true;
    QTest::newRow("ISO-8859-1 currency") << QByteArray("ISO-8859-1") << QByteArray("\xA4") << QString::fromUtf8("¤") << true;
    QTest::newRow("windows-1252 ASCII") << QByteArray("windows-1252") << QByteArray("abc") << QString("abc") << true;
    QTest::newRow("UTF-8 ASCII") << QByteArray("UTF-8") << QByteArray("abc") << QString("abc") << true;
    QTest::newRow("UTF-8 umlaut") << QByteArray("UTF-8") << QByteArray("\xC3\xA4") << QString::fromUtf8("ä") << true;
    // In UTF-7 a '+' opens a shifted section, and the pair "+-" stands for a literal plus, so four
    // bytes become the three characters a+b.
    QTest::newRow("UTF-7 plus") << QByteArray("UTF-7") << QByteArray("a+-b") << QString("a+b") << true;
    // Between '+' and '-' stands Base64 of UTF-16: the three letters carry 18 bits, of which the
    // first 16 are 00E4, the code of ä, and two are padding.
    QTest::newRow("UTF-7 umlaut") << QByteArray("UTF-7") << QByteArray("+AOQ-") << QString::fromUtf8("ä") << false;
}

void TstKrsGlobals::serverConversions()
{
    QFETCH(QByteArray, codepage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, writes);
    // Which code pages exist depends on how Qt was built, so a missing one skips this row instead
    // of failing it; the other rows still run.
    if (!setServerCodec(codepage))
        QSKIP("code page not available here");
    QCOMPARE(fromServerBytes(bytes.constData(), bytes.size()), text);
    QCOMPARE(fromServerByteArray(bytes), text);
    if (writes)
        QCOMPARE(toServerBytes(text), bytes);
}

// The record name table, written out here independently of the catalogue.
static const QMap<char, QStringList> &expectedNames()
{
    // The position in a list is the command number minus one, so "bcacinit" is a/1 and "bcacuser"
    // a/5. Inserting or removing a name shifts the numbers behind it; the entry "frei" keeps f/2
    // occupied for that reason.
    static const QMap<char, QStringList> names{
        {'a', {"bcacinit", "bcaclogin", "bcasinit", "bcaslogin", "bcacuser"}},
        {'b', {"bcbprog", "bcbhwinfo", "bcbende", "bcbfsize", "bcbwsize"}},
        {'c', {"bccprog", "bccmod", "bccicon", "bcctree", "bccfile", "bccedit", "bccicocheck"}},
        {'d', {"bcddata", "bcdfile"}},
        {'e', {"bceerror", "bceevent", "bcewin", "bcedialog", "bcedebug", "bcelistmark", "bcelistbr",
               "bcedata", "bcezwmsg", "bceselect"}},
        {'f', {"bcfausw", "frei", "bcfmelde", "bcfmenu", "bcftree", "bcfwebv", "bcfdialog", "bcflist",
               "bcflistfkt", "bcfcmd", "bcfedit", "bcfvlist", "bcfeditfkt", "bcficoedit",
               "bcficoeditfk", "bcfshow", "bcfshowfkt", "bcfsound"}},
        {'g', {"bcgcmd", "bcgknopf", "bcgknopfsta", "bcgrect", "bcgregler", "bcgrahm", "bcgrectmod",
               "bcgsym", "bcglayout", "bcgtext", "bcgfeld", "bcgfeldtx", "bcgtlist", "bcgstfeld",
               "bcgbild", "bcglaybr", "bcgchart", "bcgchartw", "bcguhr", "bcgchartt", "bcgsvg",
               "bcglinie", "bcgicon", "bcgscroll", "bcgcmdelem", "bcgpath", "bcgraf", "bcgrafel"}},
        {'i', {"bcikrscon"}},
        {'r', {"bcrreply", "bcrbprog", "bcrbhwinfo", "bcrfmelde", "bcrfsize", "bcrlaybr", "bcrwsize"}},
        {'s', {"bcsreply", "bcsmoddes", "bcsmodfab", "bcsmodfon", "bcsmodkno", "bcsicon", "bcstree",
               "bcsdata", "bcsprofab", "bcsfile", "bcsedit", "bcsmodkey", "bcsmodico"}},
        {'w', {"bcwwin", "bcwlayout", "bcwcur"}},
    };
    return names;
}

// Goes through the whole space of 256 × 256 = 65536 pairs, so a name that turns up under a wrong
// letter or number is found as well as one that is missing.
void TstKrsGlobals::commandNameEveryType()
{
    for (int letter = 0; letter < 256; ++letter) {
        // A letter without an entry yields an empty list, so each of its numbers takes the
        // fallback text below.
        const QStringList names = expectedNames().value(char(letter));
        for (int number = 0; number < 256; ++number) {
            // Numbers start at 1, and 0 must not reach at(-1). With the five names of 'a', number
            // 5 gives at(4), "bcacuser", and number 6 gives "cmgr = a cmd = 6".
            const QString expected = number >= 1 && number <= names.size()
                ? names.at(number - 1)
                : QStringLiteral("cmgr = ") + QChar::fromLatin1(char(letter))
                    + QStringLiteral(" cmd = ") + QString::number(number);
            QCOMPARE(krsGlobals::commandName(uchar(letter), uchar(number)), expected);
        }
    }
}

// A few readable pairs beside the exhaustive run, mostly at the edges: group f ends at 18, so 0
// and 19 both fall back to the generic text. The lookup is case-sensitive, which is why 'F' finds
// nothing.
void TstKrsGlobals::commandName_data()
{
    QTest::addColumn<char>("group");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("f/3") << 'f' << 3 << "bcfmelde";
    QTest::newRow("f/2 reserved") << 'f' << 2 << "frei";
    QTest::newRow("f/15 cut to 12 characters") << 'f' << 15 << "bcficoeditfk";
    QTest::newRow("f/0") << 'f' << 0 << "cmgr = f cmd = 0";
    QTest::newRow("f/19 beyond the group") << 'f' << 19 << "cmgr = f cmd = 19";
    QTest::newRow("h/1 letter without records") << 'h' << 1 << "cmgr = h cmd = 1";
    QTest::newRow("upper-case letter") << 'F' << 3 << "cmgr = F cmd = 3";
}

void TstKrsGlobals::commandName()
{
    QFETCH(char, group);
    QFETCH(int, number);
    QFETCH(QString, name);
    QCOMPARE(krsGlobals::commandName(uchar(group), uchar(number)), name);

    bchcmd header;
    header.cmgr = group;
    header.cmd = quint8(number);
    // The event number is above 2147483647, the largest signed 32-bit value, so it must be printed
    // as unsigned; read as a signed 32-bit number it would come out as -294967296.
    QCOMPARE(commandText(header, 4000000000u), name + ",evnr = 4000000000");
}

// The number in brackets is appended to known and unknown codes alike, so an unnamed code can
// still be told from the text. The rows cover the gap at 4 and 5 and the values just outside the
// range, -1 and 12.
void TstKrsGlobals::opCodeName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "NoCode [0]";
    QTest::newRow("1") << 1 << "LoginTimeout [1]";
    QTest::newRow("2") << 2 << "LoginSuccess [2]";
    QTest::newRow("3") << 3 << "LoginFailure [3]";
    QTest::newRow("4 has no name") << 4 << "Unknown Command [4]";
    QTest::newRow("5 has no name") << 5 << "Unknown Command [5]";
    QTest::newRow("6") << 6 << "ConnectionLost [6]";
    QTest::newRow("7") << 7 << "ConnectionRestored [7]";
    QTest::newRow("8") << 8 << "ConnectionClosed [8]";
    QTest::newRow("9") << 9 << "StartApplicationFailure [9]";
    QTest::newRow("10") << 10 << "StartApplicationSuccess [10]";
    QTest::newRow("11") << 11 << "IllegalCommandReceived [11]";
    QTest::newRow("12") << 12 << "Unknown Command [12]";
    QTest::newRow("-1") << -1 << "Unknown Command [-1]";
}

void TstKrsGlobals::opCodeName()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(krsGlobals::opCodeName(code), name);
}

// One number is fed to functions that read it differently, so the columns of a row need not agree:
// 10 has no log type name, yet as a message type it gives 4. The short and long names of known
// types include a trailing blank, which the fallback text lacks.
void TstKrsGlobals::logTypes_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("longName");
    QTest::addColumn<int>("levelOfMessageType");

    QTest::newRow("0") << 0 << "F " << "Fehler " << 2;
    QTest::newRow("1") << 1 << "W " << "Warnung " << 0;
    QTest::newRow("2") << 2 << "I " << "Information " << 0;
    QTest::newRow("3") << 3 << "U " << "UpdateService " << 0;
    QTest::newRow("4 warnings pass threshold 0") << 4 << "D " << "Debug " << 0;
    QTest::newRow("5") << 5 << "Unknown LogType" << "Unknown LogType" << 2;
    QTest::newRow("10") << 10 << "Unknown LogType" << "Unknown LogType" << 4;
    QTest::newRow("11 log only") << 11 << "Unknown LogType" << "Unknown LogType" << 2;
    QTest::newRow("12") << 12 << "Unknown LogType" << "Unknown LogType" << 3;
    QTest::newRow("-1") << -1 << "Unknown LogType" << "Unknown LogType" << 2;
}

void TstKrsGlobals::logTypes()
{
    QFETCH(int, value);
    QFETCH(QString, shortName);
    QFETCH(QString, longName);
    QFETCH(int, levelOfMessageType);
    QCOMPARE(logTypeShortName(value), shortName);
    QCOMPARE(logTypeName(value), longName);
    QCOMPARE(logTypeOfMessageType(value), levelOfMessageType);
    // The threshold depends only on whether the value is zero: 0 gives 0, while the other rows, -1
    // included, give 4.
    QCOMPARE(logThresholdFor(value), value != 0 ? 4 : 0);
}

// The names of the set bits come first, followed by the name of their group, as in 0x1, which
// gives WSE and then WIN. A bit without a name adds nothing and doesn't bring in a group name
// either: 0x80 alone gives an empty text.
void TstKrsGlobals::gcmdFunctionsText_data()
{
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<QString>("text");
    QTest::newRow("window functions") << quint64(0xF)
        << "BCG_CMD_FKT_WSE | BCG_CMD_FKT_WHI | BCG_CMD_FKT_WSH | BCG_CMD_FKT_WDL | BCG_CMD_FKT_WIN";
    QTest::newRow("one window bit") << quint64(0x1) << "BCG_CMD_FKT_WSE | BCG_CMD_FKT_WIN";
    QTest::newRow("unnamed bit") << quint64(0x80) << "";
    QTest::newRow("unnamed bit beside a layout bit") << quint64(0x90)
        << "BCG_CMD_FKT_LSE | BCG_CMD_FKT_LAY";
    QTest::newRow("nothing") << quint64(0) << "";
    QTest::newRow("layout and refresh") << quint64(0x1000000 | 0x1000 | 0x20)
        << "BCG_CMD_FKT_LHI | BCG_CMD_FKT_DZL | BCG_CMD_FKT_LAY | BCG_CMD_FKT_REF";
    // Bits above the lower 32 must be ignored, neither named nor folded into the low half by a
    // narrowing step.
    QTest::newRow("high bits only") << quint64(0xFFFFFFFF00000000ull) << "";
}

void TstKrsGlobals::gcmdFunctionsText()
{
    QFETCH(quint64, mask);
    QFETCH(QString, text);
    QCOMPARE(krsGlobals::gcmdFunctionsText(mask), text);
}

// The three lookups have different ranges, and a value outside one comes back as its plain digits.
// The rows sit at the edges: grow modes have names from 0 to 3, while element functions stop after
// 8 and layout types after 14.
void TstKrsGlobals::constantNames_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("elementFunction");
    QTest::addColumn<QString>("growMode");
    QTest::addColumn<QString>("layoutType");
    QTest::newRow("-1") << -1 << "-1" << "-1" << "-1";
    QTest::newRow("0") << 0 << "0" << "BCG_LAY_GRO_MAN" << "0";
    QTest::newRow("1") << 1 << "BCG_CME_FKT_HSO" << "BCG_LAY_GRO_FIP" << "BCG_LAY_TYP_HOR";
    QTest::newRow("3") << 3 << "BCG_CME_FKT_HSA" << "BCG_LAY_GRO_WRP" << "BCG_LAY_TYP_VER";
    QTest::newRow("4") << 4 << "BCG_CME_FKT_VSA" << "4" << "BCG_LAY_TYP_VEZ";
    QTest::newRow("8") << 8 << "BCG_CME_FKT_MEA" << "8" << "BCG_LAY_TYP_FREI";
    QTest::newRow("9") << 9 << "9" << "9" << "BCG_LAY_TYP_TBH";
    QTest::newRow("14") << 14 << "14" << "14" << "BCG_LAY_TYP_GRA";
    QTest::newRow("15") << 15 << "15" << "15" << "15";
}

void TstKrsGlobals::constantNames()
{
    QFETCH(int, value);
    QFETCH(QString, elementFunction);
    QFETCH(QString, growMode);
    QFETCH(QString, layoutType);
    QCOMPARE(gcmdelemFunctionName(value), elementFunction);
    QCOMPARE(layoutGrowModeName(value), growMode);
    QCOMPARE(layoutTypeName(value), layoutType);
}

// minuteOfDay counts from midnight: 13 * 60 + 5 = 785 must come back as 13:05, and 23 * 60 + 59 =
// 1439 is the last minute that still belongs to the same date.
void TstKrsGlobals::minuteTexts_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("minuteOfDay");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("leap day") << 2024 << 2 << 29 << 13 * 60 + 5 << "29.02.2024" << "13:05";
    QTest::newRow("new year's eve") << 1999 << 12 << 31 << 23 * 60 + 59 << "31.12.1999" << "23:59";
    QTest::newRow("midnight") << 2026 << 1 << 1 << 0 << "01.01.2026" << " 0:00"; // the hour without a leading zero
}

void TstKrsGlobals::minuteTexts()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, minuteOfDay);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // Date and time share one minute count: the minutes up to the start of the day plus the minute
    // within it. Both texts are taken from this single value, so an error in splitting it would
    // show in the date or the time.
    const quint32 minutes = quint32(zwzeitDateToMinutes(year, month, day) + minuteOfDay);
    QCOMPARE(minutesToDateText(minutes), date);
    QCOMPARE(minutesToTimeText(minutes), time);
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file;
// without it the meta-object code would be missing at link time.
KRS_TEST_CORE_MAIN(TstKrsGlobals)
#include "tst_krsglobals.moc"
