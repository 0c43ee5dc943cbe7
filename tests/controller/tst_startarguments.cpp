/*
 * Checks how StartArguments turns a command line, or an options file named in it, into switches
 * stored under lower-case keys. The parsing tests compare the text of toCommandLine, which writes
 * "-key=value" sorted by key with a blank after each. The program behind -c is found by a separate
 * scan of the raw arguments that has its own rules. What one process passes on reaches the next as
 * a single argument, so that text must parse back into the same switches.
 */
#include "krstest.h"

#include "controller/startarguments.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

const QString exe = QStringLiteral("/opt/krs/krs");

// Argument 0 is the executable and is kept under the key apppath. The tables list only what
// follows it.
QStringList withExe(const QStringList &arguments)
{
    return QStringList{exe} + arguments;
}

// Every switch but the executable path, in the order and form toCommandLine gives them.
QString switchesOf(const StartArguments &arguments)
{
    return arguments.toCommandLine({QStringLiteral("apppath")});
}

// Keeps "no text" apart from "empty text": a missing optional becomes an invalid QVariant, an
// empty string a QVariant that holds "". The program tests rely on the difference.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

class TstStartArguments : public QObject
{
    Q_OBJECT

private slots:
    void tokenRule_data();
    void tokenRule();
    void lookup_data();
    void lookup();
    void argcArgv();
    void executablePath();
    void programScan_data();
    void programScan();
    void optionsFile_data();
    void optionsFile();
    void optionsFileNotReadable_data();
    void optionsFileNotReadable();
    void passOnRoundTrip_data();
    void passOnRoundTrip();
};

void TstStartArguments::tokenRule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("switches");

    QTest::newRow("no arguments") << QStringList() << QString();
    QTest::newRow("switch without value") << QStringList{"-nogui"} << "-nogui= ";
    QTest::newRow("switch with value") << QStringList{"-nogui=1"} << "-nogui=1 ";
    QTest::newRow("key lower-cased, value kept") << QStringList{"-noLog=Yes"} << "-nolog=Yes ";
    // A value of several words ends in a blank of its own: "Access denied ". toCommandLine then
    // adds its separator, which makes the two blanks.
    QTest::newRow("value words joined, blank after each")
        << QStringList{"-err=Access", "denied"} << "-err=Access denied  ";
    // Dashes split the text wherever they stand, also inside a value: x stays with a, and y
    // becomes a switch without value. A value that has to survive must therefore hold no dash.
    QTest::newRow("dash starts a new switch") << QStringList{"-a=x-y"} << "-a=x -y= ";
    QTest::newRow("Base64 fill characters dropped") << QStringList{"-hash=QUJDRA=="} << "-hash=QUJDRA ";
    // Both keys become "a", so the second assignment wins whatever the case it was written in.
    QTest::newRow("later switch replaces earlier") << QStringList{"-a=1", "-A=2"} << "-a=2 ";
    QTest::newRow("lone dash ignored") << QStringList{"-a=1", "-", "-b=2"} << "-a=1 -b=2 ";
    QTest::newRow("piece of only = ignored") << QStringList{"-a=1", "-==", "-b"} << "-a=1 -b= ";
    QTest::newRow("double equals") << QStringList{"-a==1"} << "-a=1 ";
    QTest::newRow("double dash") << QStringList{"--a=1"} << "-a=1 ";
    // The arguments are treated as one text, so a switch, its "=" and its value may arrive as
    // three separate arguments.
    QTest::newRow("blank around equals") << QStringList{"-x", "=", "y"} << "-x=y ";
    QTest::newRow("server and port") << QStringList{"-r=host:4711", "-v=4712"} << "-r=host:4711 -v=4712 ";
    QTest::newRow("login user") << QStringList{"-b=anna/firma/*"} << "-b=anna/firma/* ";
    QTest::newRow("text before the first dash kept as key")
        << QStringList{"plain", "-a=1"} << "-a=1 -plain= ";
    // Holding ".krs" somewhere does not make an argument an options file; otherwise this login
    // would lose all its switches.
    QTest::newRow("host name holding .krs")
        << QStringList{"-r=srv.krs.example", "-b=anna", "-l"} << "-b=anna -l= -r=srv.krs.example ";
    QTest::newRow(".krs inside a value") << QStringList{"-b=a.krsb", "-l"} << "-b=a.krsb -l= ";
    QTest::newRow("UTF-8 argument") << QStringList{"-user=M\u00fcller"} << "-user=M\u00fcller ";
}

void TstStartArguments::tokenRule()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, switches);
    const StartArguments parsed(withExe(arguments));
    QCOMPARE(switchesOf(parsed), switches);
}

void TstStartArguments::lookup_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("presentWithValue");
    QTest::addColumn<QVariant>("value");

    // value() alone cannot tell a switch without value from a missing one, as both give an invalid
    // QVariant. contains() without its second argument is what separates them.
    QTest::newRow("without value") << QStringList{"-nogui"} << "nogui" << true << false << QVariant();
    QTest::newRow("with value") << QStringList{"-nogui=1"} << "nogui" << true << true << QVariant("1");
    QTest::newRow("asked in capitals") << QStringList{"-nolog=1"} << "noLog" << true << true << QVariant("1");
    QTest::newRow("written in capitals") << QStringList{"-noLog=1"} << "nolog" << true << true << QVariant("1");
    QTest::newRow("missing") << QStringList{"-a=1"} << "b" << false << false << QVariant();
    QTest::newRow("err with blanks")
        << QStringList{"-err=Access", "denied"} << "err" << true << true << QVariant("Access denied ");
}

void TstStartArguments::lookup()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(bool, presentWithValue);
    QFETCH(QVariant, value);
    const StartArguments parsed(withExe(arguments));
    QCOMPARE(parsed.contains(key), present);
    QCOMPARE(parsed.contains(key, true), presentWithValue);
    QCOMPARE(parsed.value(key), value);
}

void TstStartArguments::argcArgv()
{
    const char *argv[] = {"/opt/krs/krs", "-r=h\xc3\xb6st:1", "-c", "prog", "x"};
    const StartArguments parsed(5, argv);
    QCOMPARE(parsed.value("apppath"), QVariant(exe));
    QCOMPARE(parsed.value("r"), QVariant(QStringLiteral("h\u00f6st:1")));
    // The argument right after one that begins with -r is skipped by the program scan. Here that
    // is "-c", so "prog" is never taken for a program.
    QCOMPARE(optionalText(parsed.program()), QVariant());

    // The count decides, not the array: with 0 not even the executable path is stored, and the
    // text stays empty with no key left out.
    const StartArguments empty(0, argv);
    QCOMPARE(empty.toCommandLine({}), QString());
}

void TstStartArguments::executablePath()
{
    // The executable path decides where the self-update steps rename files: no switch overrides it.
    const StartArguments parsed(withExe({"-apppath=/tmp/elsewhere/krs", "-a=1"}));
    QCOMPARE(parsed.value("apppath"), QVariant(exe));
    QCOMPARE(parsed.value("a"), QVariant("1"));
}

void TstStartArguments::programScan_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVariant>("program");
    QTest::addColumn<QVariant>("programArguments");

    QTest::newRow("none") << QStringList{"-a=1"} << QVariant() << QVariant();
    QTest::newRow("program with arguments") << QStringList{"-c", "prog", "x", "y"} << QVariant("prog") << QVariant("x y");
    // A program without arguments gives an empty text, while no program gives none at all.
    QTest::newRow("program alone") << QStringList{"-c", "prog"} << QVariant("prog") << QVariant("");
    QTest::newRow("-c last") << QStringList{"-a", "-c"} << QVariant() << QVariant();
    QTest::newRow("after other switches") << QStringList{"-nogui", "-c", "prog", "a"} << QVariant("prog") << QVariant("a");
    // "-c" itself is the skipped argument here. In the next row "host" is skipped instead, so the
    // scan gets to see "-c".
    QTest::newRow("argument after -r skipped")
        << QStringList{"-r=host", "-c", "prog", "x", "y"} << QVariant() << QVariant();
    QTest::newRow("only the argument after -r skipped")
        << QStringList{"-r", "host", "-c", "prog", "x"} << QVariant("prog") << QVariant("x");
    QTest::newRow("any -c prefix") << QStringList{"-cx", "prog"} << QVariant("prog") << QVariant("");
    // Once a program is found the scan ends, and everything behind it, a second "-c" included,
    // belongs to that program.
    QTest::newRow("first -c wins") << QStringList{"-c", "p1", "-c", "p2"} << QVariant("p1") << QVariant("-c p2");
    // The scan respects case, unlike the switches, whose keys are lower-cased.
    QTest::newRow("capital C is no program") << QStringList{"-C", "prog"} << QVariant() << QVariant();
}

void TstStartArguments::programScan()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariant, program);
    QFETCH(QVariant, programArguments);
    const StartArguments parsed(withExe(arguments));
    QCOMPARE(optionalText(parsed.program()), program);
    QCOMPARE(optionalText(parsed.programArguments()), programArguments);
}

void TstStartArguments::optionsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("moreArguments");
    QTest::addColumn<QString>("switches");

    // A "#" in the first column drops the whole line, including any switch on it.
    QTest::newRow("comment lines") << QByteArray("# server\n-r=host:1\n#-nogui\n-b=anna\n") << QStringList()
                                   << "-b=anna -r=host:1 ";
    QTest::newRow("CRLF and empty lines")
        << QByteArray("-r=host:1\r\n\r\n-v=2\r\n\r\n") << QStringList() << "-r=host:1 -v=2 ";
    QTest::newRow("several switches a line") << QByteArray("-a=1 -b=2 -c") << QStringList() << "-a=1 -b=2 -c= ";
    // With blanks in front the "#" is no longer in the first column, so the line is parsed and
    // "#x" becomes a key.
    QTest::newRow("indented # is a key") << QByteArray("  #x=1\n") << QStringList() << "-#x=1 ";
    // An options file replaces the switches of the command line instead of adding to them: -a
    // stays 1 and -nogui is gone.
    QTest::newRow("command-line switches ignored")
        << QByteArray("-a=1\n") << QStringList{"-nogui", "-a=9"} << "-a=1 ";
    // Byte a4 is the euro sign in ISO-8859-15 but the general currency sign in ISO-8859-1, so
    // -sign tells the two apart; the u umlaut is fc in both.
    QTest::newRow("ISO-8859-15 text") << QByteArray("-user=M\xfcller\n-sign=\xa4\n") << QStringList()
                                      << "-sign=\u20ac -user=M\u00fcller ";
    // The step switches make the program rename its own files, so a login file must not be able to
    // set them. Of everything in this file only -r remains.
    QTest::newRow("self-update switches only from the command line")
        << QByteArray("-recoverupdate\n-update=0 -recoverold=1\n-ppid=1\n-r=host:1\n") << QStringList{"-update=0"}
        << "-r=host:1 ";
    QTest::newRow("empty file") << QByteArray() << QStringList() << QString();
    // The lengths are given because a literal would otherwise end at its zero byte. The ff before
    // the first dash becomes a key like any other leading text, and the zero byte stays part of
    // the key "a".
    QTest::newRow("binary garbage") << QByteArray("\xff-a\x00=\x01\n", 7) << QStringList()
                                    << QString::fromLatin1("-a\x00=\x01 -\xff= ", 10);
}

void TstStartArguments::optionsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, moreArguments);
    QFETCH(QString, switches);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("login.krs");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes the buffered content to disk; StartArguments opens the file by its path and
    // would otherwise find it empty.
    file.close();

    const StartArguments parsed(withExe(QStringList{path} + moreArguments));
    QCOMPARE(switchesOf(parsed), switches);
    QCOMPARE(parsed.value("apppath"), QVariant(exe));
    QVERIFY2(parsed.optionsFileProblem().isEmpty(), qPrintable(parsed.optionsFileProblem()));
}

void TstStartArguments::optionsFileNotReadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("reported");
    // "reported" says whether optionsFileProblem names the file. The first three cases stay
    // silent.
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("no read permission") << "unreadable" << false;
    QTest::newRow("pipe") << "pipe" << true;  // reading would block the start for ever
    QTest::newRow("above the size limit") << "large" << true;  // read whole, a huge file ends the start
}

void TstStartArguments::optionsFileNotReadable()
{
    QFETCH(QString, kind);
    QFETCH(bool, reported);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("login.krs");
    if (kind == "directory")
        QVERIFY(QDir(folder.path()).mkdir("login.krs"));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == "unreadable") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // If the file were read after all, -b would appear among the switches and the comparison
        // below would fail. The large file starts with the same line for that reason.
        file.write("-b=anna\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        // Root, for one, can read a file whatever its permissions, and then the case cannot be set
        // up.
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads files without read permission");
    } else if (kind == "large") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("-b=anna\n");
        // One byte above the limit is the smallest size that must be refused. Growing a file by
        // resize fills it up without writing the content out here.
        QVERIFY(file.resize(StartArguments::maxOptionsFileSize + 1));
    }

    const StartArguments parsed(withExe({path, "-a=1", "-c", "prog"}));
    // Naming the file is enough to set the command-line switches aside: -a=1 is not used as a
    // replacement when the file cannot be read.
    QCOMPARE(switchesOf(parsed), QString());
    QCOMPARE(parsed.value("apppath"), QVariant(exe));
    if (reported)
        QVERIFY2(parsed.optionsFileProblem().contains(path), qPrintable(parsed.optionsFileProblem()));
    else
        QVERIFY2(parsed.optionsFileProblem().isEmpty(), qPrintable(parsed.optionsFileProblem()));
    // The program scan looks at the real arguments whether or not the file is read.
    QCOMPARE(optionalText(parsed.program()), QVariant("prog"));
}

void TstStartArguments::passOnRoundTrip_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("passedOn");

    // These keys belong to one particular start. Passed on, -update or -recoverold would repeat a
    // step, -ppid would name the wrong parent and -hash would show the session on a command line.
    QTest::newRow("restart switches left out")
        << QStringList{"-update=1", "-updatestate=2", "-restart", "-recoverupdate=0", "-recoverold=1",
                       "-ppid=42", "-hash=QUJD", "-r=host:1", "-nolog"}
        << "-nolog= -r=host:1 ";
    // The outcome of a return has to reach the next process, so these two stay. The final dash of
    // -b is lost in parsing: it opens a switch without a name, which is ignored.
    QTest::newRow("err and recoverstate kept")
        << QStringList{"-err=Disk", "full", "-recoverstate=1", "-b=anna/firma/-"} << "-b=anna/firma/ -err=Disk full  -recoverstate=1 ";
    QTest::newRow("nothing to pass on") << QStringList{"-ppid=1"} << QString();
}

void TstStartArguments::passOnRoundTrip()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, passedOn);
    const StartArguments first(withExe(arguments));
    QCOMPARE(first.passOnArguments(), passedOn);

    // A restarted process gets the passed-on text as one argument after its own switches.
    const StartArguments restarted(withExe({"-ppid=7", first.passOnArguments()}));
    QCOMPARE(restarted.passOnArguments(), passedOn);
    const QStringList restartOnly{"apppath", "ppid"};
    // Apart from apppath and ppid the restarted process holds exactly the passed-on switches,
    // including the blank at the end of "Disk full ", so repeated restarts neither add nor lose
    // anything.
    QCOMPARE(restarted.toCommandLine(restartOnly), first.passOnArguments());
}

KRS_TEST_CORE_MAIN(TstStartArguments)
#include "tst_startarguments.moc"
