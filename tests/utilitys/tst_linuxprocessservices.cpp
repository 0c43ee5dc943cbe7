/*
 * Drives LinuxProcessServices with real processes. Starting is checked through a shell script that
 * reports what it received, and through programs that cannot be started; looking up and waiting
 * are checked with this process, its parent and forked children. Each data function feeds its rows
 * to the test of the same name. The tests collect their children with waitpid() themselves, after
 * the service has been asked about them.
 */
#include "krstest.h"

#include "utilitys/linuxprocessservices.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class TstLinuxProcessServices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void startDetached_data();
    void startDetached();
    void startMissingProgram_data();
    void startMissingProgram();
    void processExists_data();
    void processExists();
    void endedChildIsGone();
    void waitForProcessExit();
};

// Qt Test runs this after each test function and each data row, even a failed one, so the variable
// that startDetached() puts into this process's environment does not reach a later test.
void TstLinuxProcessServices::cleanup()
{
    qunsetenv("KRS_TEST_INHERITED");
}

void TstLinuxProcessServices::startDetached_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("addition");
    QTest::addColumn<QString>("expected");

    // The empty argument has to arrive as [] and the last one with its trailing space; joining the
    // arguments unquoted into one command line would lose both.
    QTest::newRow("arguments kept apart") << QStringList{"-a=1", "two words", "", "-err=x y "} << "S1"
                                          << "[-a=1]\n[two words]\n[]\n[-err=x y ]\nadded=[S1]\ninherited=[yes]\n";
    QTest::newRow("no addition") << QStringList{"-nogui"} << ""
                                 << "[-nogui]\nadded=[]\ninherited=[yes]\n";
}

void TstLinuxProcessServices::startDetached()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, addition);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString script = dir.filePath("report.sh");
    const QString report = dir.filePath("report.txt");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n"
               "out=\"$1\"; shift\n"
               "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
               "  printf 'added=[%s]\\ninherited=[%s]\\n' \"$KRS_TEST_ADDED\" \"$KRS_TEST_INHERITED\"\n"
               "} > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n"
               ": > \"${0%/*}/ended\"\n");
    // Linux refuses to execute a file that is still open for writing (ETXTBSY), so the script is
    // closed before the start.
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));

    qputenv("KRS_TEST_INHERITED", "yes");
    QProcessEnvironment additions;
    if (!addition.isEmpty())
        additions.insert("KRS_TEST_ADDED", addition);
    LinuxProcessServices services;
    QVERIFY(services.startDetached(script, QStringList{report} + arguments, additions));

    // The script's last step marks its end, with or without its report; what it left in its
    // folder tells how far it came.
    QTRY_VERIFY(QFile::exists(report) || QFile::exists(dir.filePath("ended")));
    QVERIFY2(QFile::exists(report), qPrintable(QDir(dir.path()).entryList(QDir::Files).join(QLatin1Char(' '))));
    QFile result(report);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(result.readAll()), expected);
}

void TstLinuxProcessServices::startMissingProgram_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << false << ENOENT;
    QTest::newRow("not executable") << true << EACCES;
}

// A start that fails says why, as the system puts it.
void TstLinuxProcessServices::startMissingProgram()
{
    QFETCH(bool, exists);
    QFETCH(int, error);
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("krs"));
    if (exists) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the E of ELF would become part of the number.
        file.write("\x7f" "ELF");
    }
    LinuxProcessServices services;
    QString said;
    QVERIFY(!services.startDetached(program, {}, QProcessEnvironment(), &said));
    QCOMPARE(said, QString::fromLocal8Bit(std::strerror(error)));
    QVERIFY(!services.startDetached(program, {}, QProcessEnvironment()));
}

void TstLinuxProcessServices::processExists_data()
{
    QTest::addColumn<quint32>("processId");
    QTest::addColumn<bool>("exists");

    QTest::newRow("own process") << quint32(::getpid()) << true;
    QTest::newRow("parent process") << quint32(::getppid()) << true;
    // kill() would read these as process groups.
    QTest::newRow("number 0") << quint32(0) << false;
    // As a signed 32-bit pid_t this is -1, which kill() takes as every process it may signal; the
    // next row becomes the lowest negative number.
    QTest::newRow("beyond the signed range") << quint32(0xffffffffu) << false;
    QTest::newRow("just beyond the signed range") << quint32(0x80000000u) << false;
}

void TstLinuxProcessServices::processExists()
{
    QFETCH(quint32, processId);
    QFETCH(bool, exists);
    LinuxProcessServices services;
    QCOMPARE(services.processExists(processId), exists);
}

void TstLinuxProcessServices::endedChildIsGone()
{
    // An ended child that nobody has collected yet is a zombie: it must count as gone.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // _exit() skips the exit handlers and buffered output inherited from the test program, which
    // exit() would run a second time in the child.
    if (child == 0)
        ::_exit(0);
    LinuxProcessServices services;
    services.waitForProcessExit(quint32(child));
    QVERIFY(!services.processExists(quint32(child)));
    int status = 0;
    // waitpid() still finds the child, so the wait above must have left collecting it to the
    // parent.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(!services.processExists(quint32(child)));
}

void TstLinuxProcessServices::waitForProcessExit()
{
    LinuxProcessServices services;
    // Neither may wait for ever.
    services.waitForProcessExit(0);
    services.waitForProcessExit(services.currentProcessId());

    // The pipe keeps the child alive for as long as the test wants: its read() blocks until the
    // last write end is closed. The child must therefore close its own copy of toChild[1] first,
    // or it would never see the end.
    int toChild[2];
    QCOMPARE(::pipe(toChild), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        char byte;
        ::close(toChild[1]);
        while (::read(toChild[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(toChild[0]);
    QVERIFY(services.processExists(quint32(child)));
    ::close(toChild[1]);  // the child ends when the pipe closes
    services.waitForProcessExit(quint32(child));
    QVERIFY(!services.processExists(quint32(child)));
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
}

KRS_TEST_CORE_MAIN(TstLinuxProcessServices)
#include "tst_linuxprocessservices.moc"
