/*
 * Drives SelfUpdate through its renaming steps in a temporary folder, while
 * RecordingProcessServices notes the starts, process tests and sleeps. A successful change takes
 * two steps: one program renames the first file and starts the next program, which renames the
 * second. Update moves krs to krs_old, then krs_new to krs; return moves krs to krs_new, then
 * krs_old to krs; recovery moves krs to krs_err, then krs_old to krs. The session passes from step
 * to step in an environment variable, which is state of the whole process and is therefore removed
 * after every test.
 */
#include "krstest.h"

#include "controller/selfupdate.h"
#include "controller/sessionhandover.h"
#include "controller/startarguments.h"
#include "recordingprocessservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <limits>

namespace {

// Begins with a zero byte, so code that treated the session as a C string would lose all of it.
const QByteArray session = QByteArray::fromHex("00c0ffee42");
// Has to stay below session: constants of one file are initialised from top to bottom, and this
// one encodes the bytes above.
const QByteArray sessionText = SessionHandover::encode(session).toLatin1();
// Switches that have nothing to do with the update. They must reach the normal run at the end of
// every chain, which is why each expected switch text below holds both.
const QStringList passedOn{QStringLiteral("-r=host:4711"), QStringLiteral("-nolog")};

// Files as "name=content,...": content "<dir>" makes a directory, "->target" a symbolic link.
void createFiles(const QString &folder, const QString &layout, const QString &extension)
{
    for (const QString &entry : layout.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char('='), 0, 0) + extension;
        // Takes everything after the first "=", so the content may itself hold further ones.
        const QString content = entry.section(QLatin1Char('='), 1);
        if (content == QLatin1String("<dir>")) {
            // The inner folder keeps the directory from being empty, so neither a file removal nor
            // a plain directory removal can clear it away.
            QVERIFY(QDir(folder).mkpath(name + QStringLiteral("/inside")));
            continue;
        }
        if (content.startsWith(QLatin1String("->"))) {
            // The target is relative and so is looked up beside the link: "krs_old=->ziel" points
            // at "ziel" in the same folder, which no row creates.
            QVERIFY(QFile::link(content.mid(2), folder + QLatin1Char('/') + name));
            continue;
        }
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }
}

// The reverse of createFiles, in the same "name=content" form with the extension taken off again.
// Entries come sorted by name, so an expected text must list krs, krs_err, krs_new, krs_old in
// that order, whereas a layout for createFiles may use any order.
QString filesIn(const QString &folder, const QString &extension)
{
    QStringList entries;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : infos) {
        QString name = info.fileName();
        if (!extension.isEmpty() && name.endsWith(extension))
            name.chop(extension.size());
        if (info.isDir()) {
            entries << name + QStringLiteral("=<dir>");
            continue;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("unreadable ") + name;
        entries << name + QLatin1Char('=') + QString::fromUtf8(file.readAll());
    }
    return entries.join(QLatin1Char(','));
}

// The chain compares the folder of a started program as text. A temporary folder reached through a
// symbolic link has two spellings, and the canonical one gives both sides the same.
QString canonicalFolder(const QTemporaryDir &dir)
{
    return QFileInfo(dir.path()).canonicalFilePath();
}

} // namespace

class TstSelfUpdate : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void chain_data();
    void chain();
    void returnWaitsForParent();
    void parentThatNeverEndsIsWaitedForABoundedTime();
    void updateDoesNotWaitForParent();
    void neverWaitsForItself();
    void unknownStepTouchesNothing_data();
    void unknownStepTouchesNothing();
    void executableNotFound();
    void normalRun_data();
    void normalRun();
};

// Qt Test calls this after each test function and each data row, also after a failed one, so a
// session left in the environment cannot reach the next row.
void TstSelfUpdate::cleanup()
{
    qunsetenv(SessionHandover::environmentVariable);
}

void TstSelfUpdate::chain_data()
{
    // "first" holds the program name followed by its switches, and "started" the programs launched
    // after it, in order. "before" and "after" are folder contents without the extension.
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<bool>("sessionAsSwitch");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("started");
    QTest::addColumn<QString>("finalSwitches");
    QTest::addColumn<bool>("errorReported");

    // The texts follow toCommandLine: sorted by key, a blank after each switch, "-nolog=" for a
    // switch without value. State 0 means success; failure is 2 for an update and 1 for a return
    // or recovery.
    const QString updated = QStringLiteral("-nolog= -r=host:4711 -updatestate=0 ");
    const QString updateFailed = QStringLiteral("-nolog= -r=host:4711 -updatestate=2 ");
    const QString returned = QStringLiteral("-nolog= -r=host:4711 -recoverstate=0 ");
    const QString restoreFailed = QStringLiteral("-nolog= -r=host:4711 -recoverstate=1 ");
    // A recovery that succeeds adds no state switch at all, so the normal run sees only what was
    // passed on.
    const QString nothingReported = QStringLiteral("-nolog= -r=host:4711 ");

    // Traced: krs_new renames krs (v1) to krs_old and starts it; krs_old renames krs_new (v2) to
    // krs and starts that. No program has to rename its own file on this path.
    QTest::newRow("update")
        << "" << "krs=v1,krs_new=v2" << QStringList{"krs_new", "-update=0"} << false
        << "krs=v2,krs_old=v1" << QStringList{"krs_old", "krs"} << updated << false;
    // A step switch without a number counts as step 0. The return and recovery rows without "=0"
    // show the same for their switches.
    QTest::newRow("update without step number")
        << "" << "krs=v1,krs_new=v2" << QStringList{"krs_new", "-update"} << false
        << "krs=v2,krs_old=v1" << QStringList{"krs_old", "krs"} << updated << false;
    QTest::newRow("update replaces an older krs_old")
        << "" << "krs=v1,krs_new=v2,krs_old=v0" << QStringList{"krs_new", "-update=0"} << false
        << "krs=v2,krs_old=v1" << QStringList{"krs_old", "krs"} << updated << false;
    // Renamed onto the link, "krs" would be written through it to its target.
    QTest::newRow("update removes a dangling krs_old link")
        << "" << "krs=v1,krs_new=v2,krs_old=->ziel" << QStringList{"krs_new", "-update=0"} << false
        << "krs=v2,krs_old=v1" << QStringList{"krs_old", "krs"} << updated << false;
    QTest::newRow("update with extension")
        << ".exe" << "krs=v1,krs_new=v2" << QStringList{"krs_new", "-update=0"} << false
        << "krs=v2,krs_old=v1" << QStringList{"krs_old", "krs"} << updated << false;
    // Here the session comes in as -hash on the first command line only; from the first start
    // onwards it must travel in the environment like any other.
    QTest::newRow("update, session from a previous version's switch")
        << "" << "krs=v1,krs_new=v2" << QStringList{"krs_new", "-update=0"} << true
        << "krs=v2,krs_old=v1" << QStringList{"krs_old", "krs"} << updated << false;
    // With two step switches present only the update is carried out, and -recoverold must not
    // survive into the later command lines, or the new version would be taken out again at once.
    QTest::newRow("update runs before return")
        << "" << "krs=v1,krs_new=v2" << QStringList{"krs_new", "-update=0", "-recoverold=0"} << false
        << "krs=v2,krs_old=v1" << QStringList{"krs_old", "krs"} << updated << false;
    // The failure is reported by "krs", the version still in place, never by a missing krs_old.
    QTest::newRow("update: krs_old cannot be deleted")
        << "" << "krs=v1,krs_new=v2,krs_old=<dir>" << QStringList{"krs_new", "-update=0"} << false
        << "krs=v1,krs_new=v2,krs_old=<dir>" << QStringList{"krs"} << updateFailed << true;
    // With krs missing the first rename fails. The start of krs is still expected, since it is the
    // program that has to report the failure.
    QTest::newRow("update: krs cannot be renamed")
        << "" << "krs_new=v2" << QStringList{"krs_new", "-update=0"} << false
        << "krs_new=v2" << QStringList{"krs"} << updateFailed << true;
    // The second step finds no krs_new to put in place, so it renames its own file krs_old back to
    // krs. That leaves a working version under the usual name.
    QTest::newRow("update second step: krs_new missing, previous version back")
        << "" << "krs_old=v1" << QStringList{"krs_old", "-update=1"} << false
        << "krs=v1" << QStringList{"krs"} << updateFailed << true;
    // An unexpected krs is neither overwritten nor moved: all three files keep their contents and
    // whatever is called krs gets started.
    QTest::newRow("update second step: krs in the way")
        << "" << "krs=vX,krs_new=v2,krs_old=v1" << QStringList{"krs_old", "-update=1"} << false
        << "krs=vX,krs_new=v2,krs_old=v1" << QStringList{"krs"} << updateFailed << true;

    QTest::newRow("return")
        << "" << "krs=v2,krs_old=v1" << QStringList{"krs_old", "-recoverold=0"} << false
        << "krs=v1,krs_new=v2" << QStringList{"krs_new", "krs"} << returned << false;
    QTest::newRow("return with extension")
        << ".bin" << "krs=v2,krs_old=v1" << QStringList{"krs_old", "-recoverold"} << false
        << "krs=v1,krs_new=v2" << QStringList{"krs_new", "krs"} << returned << false;
    // Unlike an old krs_old during an update, an existing krs_new is not deleted to make room. The
    // return stops before the first rename, and its failure is told by -recoverstate=1 alone,
    // without -err.
    QTest::newRow("return: krs_new in the way")
        << "" << "krs=v2,krs_new=v3,krs_old=v1" << QStringList{"krs_old", "-recoverold=0"} << false
        << "krs=v2,krs_new=v3,krs_old=v1" << QStringList{"krs"} << restoreFailed << false;
    // krs_new holds the version that was just moved aside, so naming it krs again undoes the first
    // step.
    QTest::newRow("return second step: krs_old missing, current version back")
        << "" << "krs_new=v2" << QStringList{"krs_new", "-recoverold=1"} << false
        << "krs=v2" << QStringList{"krs"} << restoreFailed << false;

    // Started from krs itself: the version being taken out renames its own file to krs_err, and
    // krs_err then puts krs_old in its place.
    QTest::newRow("recovery")
        << "" << "krs=v2,krs_old=v1" << QStringList{"krs", "-recoverupdate"} << false
        << "krs=v1,krs_err=v2" << QStringList{"krs_err", "krs"} << nothingReported << false;
    QTest::newRow("recovery runs before return")
        << "" << "krs=v2,krs_old=v1" << QStringList{"krs", "-recoverupdate=0", "-recoverold=0"} << true
        << "krs=v1,krs_err=v2" << QStringList{"krs_err", "krs"} << nothingReported << false;
    // An earlier krs_err is left alone, so the recovery gives up and krs keeps running as v2.
    QTest::newRow("recovery: krs_err in the way")
        << "" << "krs=v2,krs_err=v0,krs_old=v1" << QStringList{"krs", "-recoverupdate=0"} << false
        << "krs=v2,krs_err=v0,krs_old=v1" << QStringList{"krs"} << restoreFailed << false;
    QTest::newRow("recovery second step: krs_old missing, taken-out version back")
        << "" << "krs_err=v2" << QStringList{"krs_err", "-recoverupdate=1"} << false
        << "krs=v2" << QStringList{"krs"} << restoreFailed << false;
}

// Runs a chain from its first step to the normal run at its end, each step with fresh recording
// process services; the next step is what the previous one would have started.
void TstSelfUpdate::chain()
{
    QFETCH(QString, extension);
    QFETCH(QString, before);
    QFETCH(QStringList, first);
    QFETCH(bool, sessionAsSwitch);
    QFETCH(QString, after);
    QFETCH(QStringList, started);
    QFETCH(QString, finalSwitches);
    QFETCH(bool, errorReported);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonicalFolder(dir);
    createFiles(folder, before, extension);

    // Laid out like argv, with the full program path first. SelfUpdate works in the folder of that
    // path, so it has to lead into the temporary folder.
    QStringList command = QStringList{folder + QLatin1Char('/') + first.first() + extension}
                          + first.mid(1) + passedOn;
    if (sessionAsSwitch)
        command << QStringLiteral("-hash=") + QString::fromLatin1(sessionText);
    else
        qputenv(SessionHandover::environmentVariable, sessionText);

    QStringList programs;
    for (int hop = 0;; ++hop) {
        // The longest chain in the table has two starts, so its normal run is reached at hop 2.
        // The limit turns two programs that keep starting each other into a failure instead of an
        // endless loop.
        QVERIFY2(hop < 5, "the chain does not end");
        const StartArguments arguments(command);
        RecordingProcessServices services;
        // A different id per hop, so the -ppid check below proves that the step passed on its own
        // id and not one it was given.
        services.processId = quint32(1000 + hop);
        // False means that no step switch was found and this is the normal run. Nothing has been
        // taken from the environment then, so the session is still there for the check at the end.
        if (!SelfUpdate(arguments, services).runStep())
            break;
        // The step must have removed the session from its own environment; it now exists only in
        // the additions meant for the started program.
        QVERIFY(qEnvironmentVariableIsEmpty(SessionHandover::environmentVariable));
        QCOMPARE(services.starts.size(), 1);
        const RecordingProcessServices::Start start = services.starts.first();
        QCOMPARE(QFileInfo(start.program).path(), folder);
        QVERIFY(start.program.endsWith(extension));
        programs << QFileInfo(start.program).fileName().chopped(extension.size());

        // The session never shows on a command line; it travels in the environment.
        QVERIFY(!start.arguments.join(QLatin1Char(' ')).contains(QLatin1String("hash")));
        const QString handedOver = start.environmentAdditions.value(SessionHandover::environmentVariable);
        QCOMPARE(SessionHandover::decode(handedOver), session);
        QVERIFY(start.arguments.contains(QStringLiteral("-ppid=%1").arg(1000 + hop)));

        command = QStringList{start.program} + start.arguments;
        // Stands in for the child's environment: all hops run inside this one test process, so the
        // variable has to be set by hand.
        qputenv(SessionHandover::environmentVariable, handedOver.toLatin1());
    }

    QCOMPARE(filesIn(folder, extension), after);
    QCOMPARE(programs, started);
    const StartArguments normalRun(command);
    // apppath and ppid differ from run to run and the wording of err depends on the system, so
    // they are left out of the comparison; err is checked separately below.
    QCOMPARE(normalRun.toCommandLine({"apppath", "ppid", "err"}), finalSwitches);
    QCOMPARE(normalRun.contains("err", true), errorReported);
    // A dash begins a new switch when a command line is parsed, so a message holding one would be
    // cut short and its rest read as a switch. Rows without err give an empty text and pass.
    QVERIFY(!normalRun.value("err").toString().contains(QLatin1Char('-')));
    QCOMPARE(SessionHandover::decode(SessionHandover::take(normalRun)), session);
}

void TstSelfUpdate::returnWaitsForParent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonicalFolder(dir);
    createFiles(folder, "krs=v2,krs_old=v1", QString());

    RecordingProcessServices services;
    // Process 55 is registered with 3 and expected to be tested four times: three tests find it
    // alive, the fourth finds it gone.
    services.livingProcesses.insert(55, 3);
    QStringList seen;
    // Called during each process test, so every entry in seen is the folder as it was at that
    // moment. The lambda holds references, and seen and folder both outlive runStep.
    services.onProcessTest = [&](quint32) { seen << filesIn(folder, QString()); };
    const StartArguments arguments({folder + "/krs_old", "-recoverold=0", "-ppid=55"});
    QVERIFY(SelfUpdate(arguments, services).runStep());

    // Nothing moves until the parent has gone; the last test is followed by a sleep too.
    QCOMPARE(services.processTests, (QList<quint32>{55, 55, 55, 55}));
    QCOMPARE(services.sleeps, (QList<int>{100, 100, 100, 100}));
    QCOMPARE(seen, QVector<QString>(4, "krs=v2,krs_old=v1").toList());
    // Only the first half of the return has happened. krs_old keeps its name until the started
    // krs_new carries out step 1.
    QCOMPARE(filesIn(folder, QString()), QString("krs_new=v2,krs_old=v1"));
    QCOMPARE(services.starts.size(), 1);
}

// "-recoverold -ppid=1": a process that never ends is waited for a bounded time, then the step
// goes on.
void TstSelfUpdate::parentThatNeverEndsIsWaitedForABoundedTime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonicalFolder(dir);
    createFiles(folder, "krs=v2,krs_old=v1", QString());

    RecordingProcessServices services;
    services.livingProcesses.insert(1, std::numeric_limits<int>::max());
    const StartArguments arguments({folder + "/krs_old", "-recoverold", "-ppid=1"});
    QVERIFY(SelfUpdate(arguments, services).runStep());
    // Computed from the two constants, so changing the wait or the interval needs no change here.
    // One test and one sleep are expected for each interval.
    const int polls = ProcessServices::maxExitWaitMs / ProcessServices::pollIntervalMs;
    QCOMPARE(services.processTests.size(), polls);
    QCOMPARE(services.sleeps, QVector<int>(polls, ProcessServices::pollIntervalMs).toList());
    QCOMPARE(filesIn(folder, QString()), QString("krs_new=v2,krs_old=v1"));
    QCOMPARE(services.starts.size(), 1);
}

void TstSelfUpdate::updateDoesNotWaitForParent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonicalFolder(dir);
    createFiles(folder, "krs=v1,krs_new=v2", QString());

    RecordingProcessServices services;
    services.livingProcesses.insert(55, 1000);
    const StartArguments arguments({folder + "/krs_new", "-update=0", "-ppid=55"});
    QVERIFY(SelfUpdate(arguments, services).runStep());
    QVERIFY(services.processTests.isEmpty());
    // The update uses one fixed pause in place of polling, even though process 55 is given as
    // parent and registered as living.
    QCOMPARE(services.sleeps, QList<int>{1000});
    QCOMPARE(filesIn(folder, QString()), QString("krs_new=v2,krs_old=v1"));
}

void TstSelfUpdate::neverWaitsForItself()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonicalFolder(dir);
    createFiles(folder, "krs=v2,krs_old=v1", QString());

    RecordingProcessServices services;
    services.livingProcesses.insert(services.processId, 1000);
    services.livingProcesses.insert(0, 1000);
    // Own id, zero and no number at all. The literal 4711 has to match the processId that the
    // recording services start with, or the first round no longer means the own process.
    for (const QString &parent : {QStringLiteral("-ppid=4711"), QStringLiteral("-ppid=0"), QStringLiteral("-ppid=abc")}) {
        // Step 7 does not exist, so no file moves and the same folder serves all three rounds.
        // With step 0 the first round would already rename krs.
        const StartArguments arguments({folder + "/krs_old", "-recoverold=7", parent});
        QVERIFY(SelfUpdate(arguments, services).runStep());
    }
    QVERIFY(services.processTests.isEmpty());
    QVERIFY(services.starts.isEmpty());
}

void TstSelfUpdate::unknownStepTouchesNothing_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QList<int>>("sleeps");
    // The update step pauses before it reads its number, whatever the number turns out to be.
    QTest::newRow("update 7") << "-update=7" << QList<int>{1000};
    QTest::newRow("update not a number") << "-update=abc" << QList<int>{1000};
    QTest::newRow("return 2") << "-recoverold=2" << QList<int>{};
    QTest::newRow("recovery 3") << "-recoverupdate=3" << QList<int>{};
}

void TstSelfUpdate::unknownStepTouchesNothing()
{
    QFETCH(QString, step);
    QFETCH(QList<int>, sleeps);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonicalFolder(dir);
    // Each name the steps use is taken, so any rename or deletion would change the listing. The
    // text is in name order because it is also compared with filesIn.
    const QString files = "krs=v1,krs_err=v3,krs_new=v2,krs_old=v0";
    createFiles(folder, files, QString());

    RecordingProcessServices services;
    const StartArguments arguments({folder + "/krs_new", step});
    // True although nothing was done: the result says that a step switch was present, not that the
    // step worked. The caller must not go on to a normal run.
    QVERIFY(SelfUpdate(arguments, services).runStep());
    QVERIFY(services.starts.isEmpty());
    QCOMPARE(services.sleeps, sleeps);
    QCOMPARE(filesIn(folder, QString()), files);
}

void TstSelfUpdate::executableNotFound()
{
    // Without the executable's folder every path would begin at the root: nothing may move.
    RecordingProcessServices services;
    const StartArguments arguments({"/nonexistent-krs-folder/krs_new", "-update=0"});
    // Still true, as for an unknown step: the update switch was there, even if it could not be
    // carried out.
    QVERIFY(SelfUpdate(arguments, services).runStep());
    QVERIFY(services.starts.isEmpty());
}

void TstSelfUpdate::normalRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no switches") << QStringList();
    // Switches that accompany a restart or report an outcome do not ask for a step. If
    // -updatestate were taken for -update, the program at the end of a chain would start the next
    // one.
    QTest::newRow("restart by the update service") << QStringList{"-restart", "-ppid=12", "-hash=QUJD"};
    QTest::newRow("outcome of an update") << QStringList{"-updatestate=2", "-err=Disk", "full"};
    QTest::newRow("outcome of a return") << QStringList{"-recoverstate=0"};
}

void TstSelfUpdate::normalRun()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = canonicalFolder(dir);
    createFiles(folder, "krs=v1,krs_new=v2,krs_old=v0", QString());
    qputenv(SessionHandover::environmentVariable, sessionText);

    RecordingProcessServices services;
    const StartArguments parsed(QStringList{folder + "/krs"} + arguments);
    QVERIFY(!SelfUpdate(parsed, services).runStep());
    QVERIFY(services.starts.isEmpty());
    QCOMPARE(filesIn(folder, QString()), QString("krs=v1,krs_new=v2,krs_old=v0"));
    // The session stays for the normal run to take over.
    QCOMPARE(qgetenv(SessionHandover::environmentVariable), sessionText);
}

KRS_TEST_CORE_MAIN(TstSelfUpdate)
#include "tst_selfupdate.moc"
