// Include paths of scripts turned into Windows paths, with PFADKONV and variable prefixes.
#include "krstest.h"

#include "pfad.h"

// Feeds path texts to pfadkonv and compares the converted path. The result also depends on the
// environment: PFADKONV holds a prefix and its replacement, and variables can stand as the first
// component of a path. These variables are set before and removed after every test function and
// data row, so no row sees the setting of another. After each change of PFADKONV the tests call
// pfadkonvReload before they convert.
class TstPfad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void convert_data();
    void convert();
    void longTextIsCut();
};

void TstPfad::init()
{
    qputenv("ZWTSTINC", "C:\\inc");
    // Without the C++ escapes this is a digit, two backslashes and srv/share; the next variable
    // has two slashes instead, and the rows below expect a different result for it.
    qputenv("ZWTSTNET", "2\\\\srv/share");
    qputenv("ZWTSTSLASH", "2//srv/share");
}

void TstPfad::cleanup()
{
    qunsetenv("PFADKONV");
    qunsetenv("ZWTSTINC");
    qunsetenv("ZWTSTNET");
    qunsetenv("ZWTSTSLASH");
    // Comes after PFADKONV is removed, so that the reload drops the prefix of the last row.
    pfadkonvReload();
}

void TstPfad::convert_data()
{
    QTest::addColumn<QByteArray>("setting"); // PFADKONV, empty for unset
    QTest::addColumn<QByteArray>("text");
    // 0 takes the whole text, a positive number at most that many characters; -1 stops at the
    // first blank outside quotes, -2 at two blanks in a row.
    QTest::addColumn<int>("count");
    // Bit 0x1 gives back quotes the text had, bit 0x2 adds quotes to a path with a blank.
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray prj("\\prj:D:\\src");
    // The setting is split at its first colon, into \prj and D:\src, so the colon of the drive
    // stays in the replacement. The rest, /inc/a.h, follows with its slashes turned.
    QTest::newRow("prefix replaced") << prj << QByteArray("/prj/inc/a.h") << 0 << 0 << QByteArray("D:\\src\\inc\\a.h");
    // The text is compared with its slashes already turned, so it starts with \prj and not with
    // /prj.
    QTest::newRow("prefix written with slashes never matches")
        << QByteArray("/prj:D:\\src") << QByteArray("/prj/inc/a.h") << 0 << 0 << QByteArray("\\prj\\inc\\a.h");
    // The replacement has its slashes turned as well: D:/src comes out as D:\src.
    QTest::newRow("prefix split at a blank")
        << QByteArray("\\prj D:/src") << QByteArray("\\prj\\a.h") << 0 << 0 << QByteArray("D:\\src\\a.h");
    // A prefix has to end at a separator, a dot or the end of the text; \prjx does not match \prj.
    QTest::newRow("prefix followed by a dot") << prj << QByteArray("\\prj.h") << 0 << 0 << QByteArray("D:\\src.h");
    QTest::newRow("prefix alone") << prj << QByteArray("\\prj") << 0 << 0 << QByteArray("D:\\src");
    QTest::newRow("longer first component is no prefix")
        << prj << QByteArray("\\prjx\\a.h") << 0 << 0 << QByteArray("\\prjx\\a.h");
    QTest::newRow("long replacement cut to a path")
        << "\\p:" + QByteArray(2000, 'r') << QByteArray("\\p\\a.h") << 0 << 0 << QByteArray(PFADKONV_PATH_MAX, 'r');
    QTest::newRow("prefix as long as the longest text")
        << QByteArray(PFADKONV_WORK_SIZE, 'p') + ":R" << QByteArray(PFADKONV_WORK_SIZE, 'p') << 0 << 0 << QByteArray("R");
    QTest::newRow("setting without separator converts nothing")
        << QByteArray("\\prj") << QByteArray("\\prj\\a.h") << 0 << 0 << QByteArray("\\prj\\a.h");
    QTest::newRow("variable as first component")
        << QByteArray() << QByteArray("ZWTSTINC/a.h") << 0 << 0 << QByteArray("C:\\inc\\a.h");
    // The prefix would give X:\a.h, but the value of the variable is used.
    QTest::newRow("variable wins over the prefix")
        << QByteArray("ZWTSTINC:X:") << QByteArray("ZWTSTINC/a.h") << 0 << 0 << QByteArray("C:\\inc\\a.h");
    QTest::newRow("variable value loses a digit and two separators")
        << QByteArray() << QByteArray("ZWTSTNET/a.h") << 0 << 0 << QByteArray("srv\\share\\a.h");
    // Only backslashes after the digit are stripped from a variable value. In the text itself, two
    // slashes are stripped too, as the row with 1//x/y shows.
    QTest::newRow("variable value keeps a digit and two slashes")
        << QByteArray() << QByteArray("ZWTSTSLASH/a.h") << 0 << 0 << QByteArray("2\\\\srv\\share\\a.h");
    QTest::newRow("text loses a digit and two separators")
        << QByteArray() << QByteArray("1//x/y") << 0 << 0 << QByteArray("x\\y");
    // The name stays as it is, but the slash is still turned.
    QTest::newRow("unknown variable leaves the text")
        << QByteArray() << QByteArray("ZWTSTNONE/a.h") << 0 << 0 << QByteArray("ZWTSTNONE\\a.h");
    QTest::newRow("count limits the text") << QByteArray() << QByteArray("abcdef") << 3 << 0 << QByteArray("abc");
    QTest::newRow("trailing blanks dropped") << QByteArray() << QByteArray("a/b   ") << 0 << 0 << QByteArray("a\\b");
    QTest::newRow("first blank ends the text")
        << QByteArray() << QByteArray("a/b c") << -1 << 0 << QByteArray("a\\b");
    // The blank in a b is protected, the one after the closing quote ends the text; without flags
    // the quotes are dropped.
    QTest::newRow("blank inside quotes does not end it")
        << QByteArray() << QByteArray("\"a b/c\" d") << -1 << 0 << QByteArray("a b\\c");
    QTest::newRow("quotes given back")
        << QByteArray() << QByteArray("\"a b/c\" d") << -1 << 0x1 << QByteArray("\"a b\\c\"");
    QTest::newRow("two blanks end the text")
        << QByteArray() << QByteArray("a b  c") << -2 << 0 << QByteArray("a b");
    QTest::newRow("path with a blank quoted")
        << QByteArray() << QByteArray("a b/c") << 0 << 0x2 << QByteArray("\"a b\\c\"");
    // Both flags are set, but the text has neither quotes nor a blank, so nothing is added.
    QTest::newRow("path without a blank not quoted")
        << QByteArray() << QByteArray("a/c") << 0 << 0x3 << QByteArray("a\\c");
    QTest::newRow("empty text") << QByteArray() << QByteArray("") << 0 << 0x3 << QByteArray("");
}

void TstPfad::convert()
{
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(int, flags);
    QFETCH(QByteArray, expected);

    if (!setting.isEmpty())
        qputenv("PFADKONV", setting);
    // Needed for rows without a setting too, so that each conversion works from the current
    // environment.
    pfadkonvReload();
    char out[PFADKONV_OUT_SIZE];
    pfadkonv(text.constData(), out, count, flags);
    QCOMPARE(QByteArray(out), expected);
}

void TstPfad::longTextIsCut()
{
    // The text is cut at the work buffer, the path at its maximum; quotes still fit.
    qputenv("PFADKONV", "\\p:" + QByteArray(600, 'r'));
    pfadkonvReload();
    // The blank and the y lie beyond the cut of the text, so flag 0x2 finds no blank to quote. The
    // 600 characters of the replacement alone already fill the longest path.
    const QByteArray text = "\\p\\" + QByteArray(3000, 'x') + " y";
    char out[PFADKONV_OUT_SIZE];
    pfadkonv(text.constData(), out, 0, 0x2);
    QCOMPARE(QByteArray(out), QByteArray(PFADKONV_PATH_MAX, 'r'));

    // The path is cut inside the 300 letters and loses its blank, but the quotes come back because
    // the text had them. They are added on top of the maximum length.
    pfadkonv(("\"" + QByteArray(300, 'a') + " b\"").constData(), out, 0, 0x1);
    QCOMPARE(QByteArray(out), '"' + QByteArray(PFADKONV_PATH_MAX, 'a') + '"');

    // The cut is at 1024 characters: a quote as the 1024th is still taken in, the 1025th not.
    pfadkonv((QByteArray(1023, 'a') + "\"").constData(), out, 0, 0x1);
    // One quote at the very end is enough for flag 0x1 to put quotes on both sides.
    QCOMPARE(QByteArray(out), '"' + QByteArray(PFADKONV_PATH_MAX, 'a') + '"');
    pfadkonv((QByteArray(1024, 'a') + "\"").constData(), out, 0, 0x1);
    QCOMPARE(QByteArray(out), QByteArray(PFADKONV_PATH_MAX, 'a'));
}

KRS_TEST_CORE_MAIN(TstPfad)
#include "tst_pfad.moc"
