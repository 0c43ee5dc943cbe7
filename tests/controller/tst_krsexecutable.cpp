/*
 * Checks the built program from outside and the exit codes of AppController::execute() from
 * inside. One test reads the program's symbol table with nm, another starts a copy of it in a
 * temporary folder, and two run the event loop in the test process with a zero timer as the
 * trigger.
 */
#include "krstest.h"

#include "builtfiles.h"

#include "controller/appcontroller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <new>

class TstKrsExecutable : public QObject
{
    Q_OBJECT

private slots:
    void unknownUpdateStepTouchesNothing();
    void eventLoopExitCode();
    void outOfMemoryIsAFailure();
    void languageFactoriesAreExported();
};

// The factories of the generated lexer, parser and tree compiler stand in the program's dynamic
// symbol table, where code loaded into the program finds them.
void TstKrsExecutable::languageFactoriesAreExported()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {"-D", "--defined-only", BuiltFiles::krsExecutable()});
    QVERIFY2(nm.waitForFinished(60000), qPrintable(nm.errorString()));
    QCOMPARE(nm.exitCode(), 0);
    QStringList exported;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        // A defined symbol is printed as address, type and name, which makes three fields. T marks
        // a global symbol in the code section.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && fields.at(1) == "T")
            exported << QString::fromLatin1(fields.at(2));
    }
    for (const char *factory : {"VeltLexerNew", "VeltLexerNewSSD", "VeltParserNew", "VeltParserNewSSD",
                                "VeltCompilerNew", "VeltCompilerNewSSD"})
        QVERIFY2(exported.contains(QLatin1String(factory)), factory);
}

void TstKrsExecutable::unknownUpdateStepTouchesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(BuiltFiles::krsExecutable(), dir.filePath("krs_new")));
    // The contents are mere markers: comparing them afterwards shows whether the run renamed,
    // replaced or rewrote a neighbouring file.
    const QMap<QString, QByteArray> files{{"krs", "v1"}, {"krs_old", "v0"}};
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(dir.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }

    QProcess krs;
    krs.start(dir.filePath("krs_new"), {"-update=7"});
    QVERIFY2(krs.waitForFinished(120000), qPrintable(krs.errorString()));
    QCOMPARE(krs.exitStatus(), QProcess::NormalExit);
    QCOMPARE(krs.exitCode(), 0);

    // The whole folder is listed, so a file the run added would fail here too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"krs", "krs_new", "krs_old"}));
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(dir.filePath(it.key()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), it.value());
    }
}

void TstKrsExecutable::eventLoopExitCode()
{
    // The timer fires once the loop runs. An exit() called before that would have no loop to end.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(5); });
    QCOMPARE(AppController::execute(), 5);
}

void TstKrsExecutable::outOfMemoryIsAFailure()
{
    // Thrown from inside the running loop, so execute() has to catch it and turn it into its exit
    // code.
    QTimer::singleShot(0, qApp, [] { throw std::bad_alloc(); });
    QCOMPARE(AppController::execute(), AppController::outOfMemoryExitCode);
    // With 0 the caller of the program would take running out of memory for success.
    QVERIFY(AppController::outOfMemoryExitCode != 0);
}

KRS_TEST_MAIN(TstKrsExecutable)
#include "tst_krsexecutable.moc"
