/*
 * Drives a Logger through its public calls against real files in temporary folders, then reads the
 * files back and checks names, sizes, permissions and line texts. In most tests a LogSetup
 * supplies settings and folder, makeLogger builds the logger, and bodyLines and linePattern judge
 * what was written after the header. The logger picks its file and writes the header while it is
 * constructed, so settings and seeded files have to be in place before that. Redirecting standard
 * error and crashing affect a whole process, so those two tests start this same executable again
 * with one slot name and hand over their folder in an environment variable.
 */
#include "krstest.h"

#include "service/logger.h"
#include "utilitys/interactionmodel.h"

#include "zwzeit.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTextCodec>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The 64-bit type matters in the data tables: a product such as 2 * MiB is then a qint64 too, as
// the qint64 columns require of the values streamed into them.
constexpr qint64 MiB = 1048576;
// Used as a mask: a file passes when none of these bits is left after the &, whatever the owner's
// own bits are.
const QFileDevice::Permissions OthersAndGroup = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
// Day, month, time and milliseconds, then six literal zeros, as in "13.12 07:15:42,123000000". It
// is a pattern without anchors, so it must be put into larger expressions unescaped.
const char kStamp[] = R"(\d\d\.\d\d \d\d:\d\d:\d\d,\d{3}000000)";
// The space at the end belongs to the line; bodyLines compares whole lines and would not find the
// header without it.
const char kHeaderEnd[] = "################################################ ";

// A settings file whose log folder is <temporary folder>/log.
struct LogSetup
{
    // The settings path is taken from dir in the initializer list, which works only because dir is
    // declared before settings and so is constructed first.
    LogSetup()
        : settings(std::make_unique<QSettings>(dir.path() + QStringLiteral("/krs.conf"),
                                               QSettings::IniFormat))
    {
        settings->setValue(QStringLiteral("PATHS/BasePath"), dir.path());
        settings->setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
        // Any line passes at this setting (see thresholdFromSettings_data: 1 gives threshold 4).
        // Tests about filtering overwrite or remove the key before they make their logger.
        settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), 1);
    }

    // Has to agree with the LogPath value set in the constructor. The folder does not exist yet,
    // so a test that seeds files creates it first.
    QString logFolder() const { return dir.path() + QStringLiteral("/log"); }

    // Owned by the settings object, as in the program.
    Logger *makeLogger(bool enabled = true)
    {
        // The header is written during construction, before setEnabled is reached, so even a
        // logger made with enabled = false leaves a file. Keeping standard error leaves the test's
        // own output where it is.
        auto *logger = new Logger(settings.get(), LoggingWorker::KeepStandardError);
        logger->setEnabled(enabled);
        return logger;
    }

    // Declared first and therefore destroyed last: the settings, and the logger they own, are gone
    // before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
};

// Gives an empty list when the file cannot be opened. The text after the final newline is an empty
// piece and is dropped, so "a\nb\n" yields two lines; a blank line before it is kept.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines written after the last header block.
QStringList bodyLines(const QString &path)
{
    const QStringList lines = fileLines(path);
    // A continued file holds one header for each logger that opened it, hence the search from the
    // end: lines of earlier runs are left out.
    const int end = lines.lastIndexOf(QString::fromLatin1(kHeaderEnd));
    // The closing line must be followed by a blank one. If not, the placeholder is returned
    // instead of an empty list, so that a test expecting no lines cannot pass on a file without a
    // header.
    if (end < 0 || end + 1 >= lines.size() || !lines.at(end + 1).isEmpty())
        return {QStringLiteral("<no header block>")};
    // Skips the closing line and the blank line. With a header alone, end is 11 of 13 lines, and
    // mid(13) gives an empty list.
    return lines.mid(end + 2);
}

// Matches one whole line: mark, stamp, colon and text. The mark "F " with the rest "kaputt"
// matches "F 13.12 07:15:42,123000000: kaputt". Mark and rest are escaped, so dots and brackets in
// them stand for themselves; only the stamp acts as a pattern.
QRegularExpression linePattern(const QString &mark, const QString &rest)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(mark)
                              + QString::fromLatin1(kStamp) + QStringLiteral(": ")
                              + QRegularExpression::escape(rest) + QStringLiteral("$"));
}

// Makes a file of a given size and age without writing any text: resize fills it with zero bytes,
// which keeps even the megabyte cases quick.
void createLogFile(const QString &path, qint64 size, int ageSeconds)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
    // The time is set last, while the file is still open as setFileTime requires; a larger
    // ageSeconds means an older file.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                             QFileDevice::FileModificationTime));
}

} // namespace

using SizeList = QVector<qint64>;
using AgeList = QVector<int>;

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first to
// get the rows for its namesake. The two child slots take part in an ordinary run as well and skip
// themselves there.
class TstLogger : public QObject
{
    Q_OBJECT

private slots:
    void choosesLogFile_data();
    void choosesLogFile();
    void startsTheNextFileAtTheSizeBound();
    void otherWritersCountTowardTheSizeBound();
    void logFolderFromSettings_data();
    void logFolderFromSettings();
    void unusableFolderLogsToDebugOutput();
    void maxLogBytes_data();
    void maxLogBytes();
    void thresholdFromSettings_data();
    void thresholdFromSettings();
    void headerBlock();
    void stampAndNameFromLibraryClock();
    void lineFormat_data();
    void lineFormat();
    void lineOutsideServerCodePage();
    void thresholdFilter_data();
    void thresholdFilter();
    void disabledLoggerWritesOnlyTheHeader();
    void changeLoggingThreshold();
    void numberedTextsAndIssues();
    void missingTextOfADroppedLineIsLogged();
    void translateGroups();
    void concurrentLinesStayWhole();
    void secretsNeverReachTheLog();
    void standardErrorIsRedirected();
    void redirectChild();
    void linesReachTheFileAtOnce();
    void linesOutliveACrash_data();
    void linesOutliveACrash();
    void crashChild();
};

// The two lists run in parallel: entry i of sizes and of ages describes the same file. Ages are
// seconds before now, so the smallest is the newest file. A logReset of 0 leaves the key unset,
// which means the 2 MiB limit.
void TstLogger::choosesLogFile_data()
{
    QTest::addColumn<SizeList>("sizes");
    QTest::addColumn<AgeList>("ages");
    QTest::addColumn<int>("logReset");
    QTest::addColumn<int>("continued"); // index of the continued file, -1 for a new one
    QTest::addColumn<int>("deleted");   // index of the deleted file, -1 for none
    QTest::addColumn<int>("filesAfter");

    QTest::newRow("no own file: new file") << SizeList{} << AgeList{} << 0 << -1 << -1 << 1;
    QTest::newRow("two files, newer below the limit: continued")
        << SizeList{100, 100} << AgeList{3600, 60} << 0 << 1 << -1 << 2;
    // A size of exactly 2 MiB already counts as full. Two old files and the new one make three,
    // which is still allowed.
    QTest::newRow("two files, newer at the limit: third file, nothing deleted")
        << SizeList{100, 2 * MiB} << AgeList{3600, 60} << 0 << -1 << -1 << 3;
    // The newest file (age 30) is full, so a new one is needed and one must go: 3 + 1 - 1 = 3. The
    // oldest by time is index 1 with age 7200, although its name lies between the others, so the
    // file time decides and not the name.
    QTest::newRow("three files, newest at the limit: oldest deleted")
        << SizeList{100, 100, 2 * MiB} << AgeList{60, 7200, 30} << 0 << -1 << 1 << 3;
    // Only the newest file is judged. Index 1 with age 60 has room, so the full files beside it
    // cause neither a new file nor a deletion.
    QTest::newRow("three files, newest below the limit: continued, none deleted")
        << SizeList{2 * MiB, 100, 2 * MiB} << AgeList{7200, 60, 3600} << 0 << 1 << -1 << 3;
    // The same 3 MiB file is continued here under the 5 MiB limit and left alone in the next row
    // under the 2 MiB limit.
    QTest::newRow("LogReset 312: 3 MiB is below the limit")
        << SizeList{3 * MiB} << AgeList{60} << 312 << 0 << -1 << 1;
    QTest::newRow("LogReset 311: 3 MiB is above the limit")
        << SizeList{3 * MiB} << AgeList{60} << 311 << -1 << -1 << 2;
}

void TstLogger::choosesLogFile()
{
    QFETCH(SizeList, sizes);
    QFETCH(AgeList, ages);
    QFETCH(int, logReset);
    QFETCH(int, continued);
    QFETCH(int, deleted);
    QFETCH(int, filesAfter);

    LogSetup setup;
    if (logReset)
        setup.settings->setValue(QStringLiteral("SYSTEM/LogReset"), logReset);
    // Normally the logger creates its folder; here the seeded files need it beforehand.
    QDir().mkpath(setup.logFolder());
    QStringList names;
    for (int i = 0; i < sizes.size(); ++i) {
        // The names count up from krs_20200101_1200.log, so they fit the client's own pattern and
        // lie in the past, where a newly made name cannot meet them.
        names << QStringLiteral("krs_2020010%1_1200.log").arg(i + 1);
        createLogFile(setup.logFolder() + QLatin1Char('/') + names.last(), sizes.at(i), ages.at(i));
    }
    // Not the client's own files: never continued or deleted, though the first is the newest
    // and the logs of other programs are the newest and the oldest.
    createLogFile(setup.logFolder() + QStringLiteral("/notes.txt"), 10, 0);
    createLogFile(setup.logFolder() + QStringLiteral("/other.log"), 10, 1);
    createLogFile(setup.logFolder() + QStringLiteral("/build.log"), 4 * MiB, 86400);

    // The choice between continuing, creating and deleting is made in this call; all files above
    // had to exist with their final times by now.
    Logger *logger = setup.makeLogger();
    const QFileInfo chosen(logger->logFilePath());
    QCOMPARE(chosen.absolutePath(), QDir(setup.logFolder()).absolutePath());
    if (continued >= 0) {
        QCOMPARE(chosen.fileName(), names.at(continued));
    } else {
        // Stands for krs_, the date as eight digits, the hour and minute as four, and .log.
        QVERIFY2(QRegularExpression(QStringLiteral("^krs_\\d{8}_\\d{4}\\.log$"))
                     .match(chosen.fileName()).hasMatch(),
                 qPrintable(chosen.fileName()));
        QVERIFY(!names.contains(chosen.fileName()));
    }
    QVERIFY(chosen.exists()); // the header block is written at once
    // With deleted at -1 the comparison i != deleted is true for each file, so all of them must
    // still exist.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(QFile::exists(setup.logFolder() + QLatin1Char('/') + names.at(i)), i != deleted);
    const QStringList logs = QDir(setup.logFolder()).entryList({QStringLiteral("krs_*.log")}, QDir::Files);
    QCOMPARE(logs.size(), filesAfter);
    for (const char *foreign : {"/notes.txt", "/other.log", "/build.log"})
        QVERIFY2(QFile::exists(setup.logFolder() + QLatin1String(foreign)), foreign);
    // Lines from servers: for the owner's eyes only, also in a file continued from before.
    QCOMPARE(chosen.permissions() & OthersAndGroup, QFileDevice::Permissions());
}

// A long run moves on to a new file at the size bound; the fourth file makes the oldest own
// file go, never another program's log.
void TstLogger::startsTheNextFileAtTheSizeBound()
{
    LogSetup setup;
    QDir().mkpath(setup.logFolder());
    createLogFile(setup.logFolder() + QStringLiteral("/krs_20200101_1200.log"), 100, 7200);
    // The newest own file, with 100 bytes far below the bound, so the logger starts by continuing
    // it. The file of 1 January is the one due for deletion later.
    createLogFile(setup.logFolder() + QStringLiteral("/krs_20200102_1200.log"), 100, 3600);
    createLogFile(setup.logFolder() + QStringLiteral("/build.log"), 100, 86400);
    Logger *logger = setup.makeLogger();
    const QString first = logger->logFilePath();
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("krs_20200102_1200.log"));

    const QString line(1000, QLatin1Char('x'));
    // Enough text for two moves but not for three: 2 * 2097152 / 1000 + 200 gives 4394 lines. With
    // mark, stamp and counter each takes a little over 1030 bytes, about 4.5 MB in all, where a
    // third move would need some 6.3 MB.
    const int lines = int(2 * logger->maxLogBytes() / line.size()) + 200;
    QStringList files{first};
    for (int i = 0; i < lines; ++i) {
        logger->log(line + QString::number(i), krsGlobals::Information);
        // The path is compared after each line, so a move is noticed at the line that brought it
        // about and each file is listed once, in order of use.
        if (logger->logFilePath() != files.last())
            files.append(logger->logFilePath());
    }
    logger->log(QStringLiteral("last line"), krsGlobals::Information);

    // Two moves: the file of 2 January, then a file of this run, reached the bound.
    QCOMPARE(files.size(), 3);
    // The first move made a third own file, which may stay. The second made a fourth, and that
    // removed the oldest.
    QVERIFY(!QFile::exists(setup.logFolder() + QStringLiteral("/krs_20200101_1200.log")));
    QVERIFY(QFile::exists(setup.logFolder() + QStringLiteral("/build.log")));
    QCOMPARE(QDir(setup.logFolder()).entryList({QStringLiteral("krs_*.log")}, QDir::Files).size(), 3);
    for (const QString &file : files) {
        QVERIFY(QFile::exists(file));
        // A file may pass the bound slightly, by less than two of these lines, but not go on
        // growing.
        QVERIFY2(QFileInfo(file).size() < logger->maxLogBytes() + 2 * line.size(), qPrintable(file));
        QCOMPARE(QFileInfo(file).permissions() & OthersAndGroup, QFileDevice::Permissions());
    }
    const QStringList tail = fileLines(files.last());
    // A file begun during a run opens with a line that names the file before it, so a reader can
    // follow the log backwards.
    QVERIFY(tail.first().contains(files.at(1)));
    QVERIFY(tail.last().endsWith(QStringLiteral(": last line")));
}

// Redirected messages grow the file besides the logger's own lines: the bound still moves the
// log on within a few kilobytes of lines.
void TstLogger::otherWritersCountTowardTheSizeBound()
{
    LogSetup setup;
    Logger *logger = setup.makeLogger();
    const QString first = logger->logFilePath();
    logger->log(QStringLiteral("first line"), krsGlobals::Information);
    {
        // The inner block closes the file before logging goes on, so that the added bytes are
        // really in it and not in a buffer.
        QFile file(first);
        QVERIFY(file.open(QIODevice::Append));
        // Adds exactly the bound in one go. The logger's own lines are only a few bytes at this
        // point, so counting those alone would not lead to a move.
        QVERIFY(file.write(QByteArray(int(logger->maxLogBytes()), 'm')) == logger->maxLogBytes());
    }
    const QString line(100, QLatin1Char('x'));
    int written = 0;
    // The cap ends the loop if no move ever comes; the checks below then fail instead of the test
    // running on.
    while (logger->logFilePath() == first && written < 40000) {
        logger->log(line, krsGlobals::Information);
        written += line.size();
    }
    QVERIFY(logger->logFilePath() != first);
    // Only the 100 characters of payload per line are counted, so 20000 means that the move came
    // within 200 lines.
    QVERIFY2(written <= 20000, qPrintable(QString::number(written)));
    QVERIFY(fileLines(logger->logFilePath()).first().contains(first));
}

void TstLogger::logFolderFromSettings_data()
{
    QTest::addColumn<QString>("basePath"); // below the temporary folder; "-" for none
    QTest::addColumn<QString>("logPath");
    QTest::addColumn<QString>("folder"); // below the temporary folder, "~" for the home folder

    QTest::newRow("base without a trailing slash") << "/data" << "log" << "/data/log";
    QTest::newRow("base with a trailing slash") << "/data/" << "protokoll" << "/data/protokoll";
    QTest::newRow("nested log path") << "/data" << "a/b" << "/data/a/b";
    // With "-" the BasePath key is not written at all, while LogPath is written as an empty text.
    // Both then fall back to krs/log below the home folder.
    QTest::newRow("no base, no log path: home folder") << "-" << "" << "~/krs/log";
}

void TstLogger::logFolderFromSettings()
{
    QFETCH(QString, basePath);
    QFETCH(QString, logPath);
    QFETCH(QString, folder);

    QTemporaryDir dir;
    QSettings settings(dir.path() + QStringLiteral("/krs.conf"), QSettings::IniFormat);
    if (basePath != QLatin1String("-"))
        settings.setValue(QStringLiteral("PATHS/BasePath"), dir.path() + basePath);
    settings.setValue(QStringLiteral("PATHS/LogPath"), logPath);
    // Not enabled, since the header alone creates the file that is looked for. The logger belongs
    // to the settings object on the stack and goes with it.
    auto *logger = new Logger(&settings, LoggingWorker::KeepStandardError);

    // Only a leading "~" is replaced: "~/krs/log" becomes the home path followed by "/krs/log".
    // Other rows are taken below the temporary folder.
    const QString expected = folder.startsWith(QLatin1Char('~'))
        ? QDir::homePath() + folder.mid(1)
        : dir.path() + folder;
    QCOMPARE(QFileInfo(logger->logFilePath()).absolutePath(), QDir(expected).absolutePath());
    QVERIFY(QFileInfo::exists(logger->logFilePath()));
}

void TstLogger::unusableFolderLogsToDebugOutput()
{
    LogSetup setup;
    // A plain file serves as the base path. No folder can be made below a file, whatever rights
    // the user has, so the log folder is bound to fail.
    const QString blocker = setup.dir.path() + QStringLiteral("/plainfile");
    createLogFile(blocker, 1, 0);
    setup.settings->setValue(QStringLiteral("PATHS/BasePath"), blocker);

    // ignoreMessage is a check as well: the test fails if the announced message does not arrive.
    // It has to be called before the message is sent, here before the constructor writes the
    // header.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^################ System Meta")));
    Logger *logger = setup.makeLogger();
    QCOMPARE(logger->logFilePath(), QString());

    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^F ") + QString::fromLatin1(kStamp)
                                            + QStringLiteral(": no folder$")));
    // Called without a type, the line is an error, hence the "F " mark expected above.
    logger->log(QStringLiteral("no folder"));
}

void TstLogger::maxLogBytes_data()
{
    QTest::addColumn<QVariant>("logReset");
    QTest::addColumn<qint64>("bytes");

    // An invalid QVariant stands for a key that is not there; the test then writes nothing into
    // the settings.
    QTest::newRow("missing: 2 MiB") << QVariant() << 2 * MiB;
    QTest::newRow("311: 2 MiB") << QVariant(311) << 2 * MiB;
    QTest::newRow("312: 5 MiB") << QVariant(312) << 5 * MiB;
    QTest::newRow("313: 10 MiB") << QVariant(313) << 10 * MiB;
    QTest::newRow("314: 50 MiB") << QVariant(314) << 50 * MiB;
    QTest::newRow("any other value: 2 MiB") << QVariant(999) << 2 * MiB;
    // A text that is no number is treated like an unknown value and gets the smallest limit.
    QTest::newRow("not a number: 2 MiB") << QVariant(QStringLiteral("viel")) << 2 * MiB;
}

void TstLogger::maxLogBytes()
{
    QFETCH(QVariant, logReset);
    QFETCH(qint64, bytes);

    LogSetup setup;
    if (logReset.isValid())
        setup.settings->setValue(QStringLiteral("SYSTEM/LogReset"), logReset);
    Logger *logger = setup.makeLogger();
    QCOMPARE(logger->maxLogBytes(), bytes);
    // A missing key is written with the 2 MiB choice.
    const QVariant stored = setup.settings->value(QStringLiteral("SYSTEM/LogReset"));
    // A value that was present stays as it is, even an unusable one such as 999; only a missing
    // key is filled in, with 311.
    QCOMPARE(stored, logReset.isValid() ? logReset : QVariant(311));
}

// The stored setting works as a switch and not as the level itself: missing or 0 gives threshold
// 0, while 1 and 4 both give 4.
void TstLogger::thresholdFromSettings_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("threshold");

    QTest::newRow("missing: errors only") << QVariant() << 0;
    QTest::newRow("0: errors only") << QVariant(0) << 0;
    QTest::newRow("1: everything") << QVariant(1) << 4;
    QTest::newRow("4: everything") << QVariant(4) << 4;
}

void TstLogger::thresholdFromSettings()
{
    QFETCH(QVariant, setting);
    QFETCH(int, threshold);

    LogSetup setup;
    // LogSetup has already stored 1. Without the removal the row for a missing key would test that
    // value instead.
    setup.settings->remove(QStringLiteral("SYSTEM/LogThreshold"));
    if (setting.isValid())
        setup.settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), setting);
    QCOMPARE(setup.makeLogger()->threshold(), threshold);
}

void TstLogger::headerBlock()
{
    LogSetup setup;
    Logger *logger = setup.makeLogger(false);
    const QStringList lines = fileLines(logger->logFilePath());
    // Thirteen lines: the title, ten entries, the closing line and a blank one. The logger is
    // disabled, so nothing can follow them.
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines.at(0), QStringLiteral("################ System Meta ################### "));
    // Each entry ends in a space after the last quote, and the patterns insist on it. The build
    // type is the one entry that may be empty. The Qt version is escaped because its dots would
    // otherwise match any character.
    const QStringList patterns = {
        QStringLiteral(R"(^Started at : "\d{4}-\d\d-\d\d \d\d:\d\d:\d\d" $)"),
        QStringLiteral(R"(^KRS Version : "\d+" \. "\d+" \. "\d+" $)"),
        QStringLiteral(R"(^OS : ".+" $)"),
        QStringLiteral(R"(^Build Date : ".+" - "\d\d:\d\d:\d\d" $)"),
        QStringLiteral(R"(^Build Type : ".*" $)"),
        QStringLiteral(R"(^Branch : ".+" $)"),
        QStringLiteral(R"(^Commit Hash : ".+" $)"),
        QStringLiteral(R"(^Commit Date : ".+" $)"),
        QStringLiteral(R"(^Qt Version : ")") + QRegularExpression::escape(QStringLiteral(QT_VERSION_STR))
            + QStringLiteral(R"(" $)"),
        QStringLiteral(R"(^ZLib Version : "\d+\.\d+.*" $)"),
    };
    for (int i = 0; i < patterns.size(); ++i)
        QVERIFY2(QRegularExpression(patterns.at(i)).match(lines.at(i + 1)).hasMatch(),
                 qPrintable(lines.at(i + 1)));
    QCOMPARE(lines.at(11), QString::fromLatin1(kHeaderEnd));
    QCOMPARE(lines.at(12), QString());
}

void TstLogger::stampAndNameFromLibraryClock()
{
    // A null result means that TZ was not set, which differs from set but empty; the distinction
    // decides below between unsetting and restoring.
    const QByteArray previousZone = qgetenv("TZ");
    qputenv("TZ", "UTC0");
    // The time library is initialised again after each change of TZ, here and after the zone is
    // restored.
    zwzeitInit();
    // The nanoseconds 123456789 must show up as ",123000000": the stamp keeps the milliseconds and
    // fills the rest with zeros.
    zwzeitFixClock(1702451742, 123456789); // 13.12.2023 07:15:42.123 UTC

    LogSetup setup;
    Logger *logger = setup.makeLogger();
    // No group 7 was added, so this lookup writes an error line, which gives a stamp to check.
    logger->tr(1, 7);
    logger->changeLoggingThreshold(krsGlobals::LogInformation);

    // Clock and zone are restored before the first check, because a failed QCOMPARE leaves the
    // function at once and later tests would run with a fixed clock.
    zwzeitUseSystemClock();
    if (previousZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previousZone);
    zwzeitInit();

    QCOMPARE(QFileInfo(logger->logFilePath()).fileName(), QStringLiteral("krs_20231213_0715.log"));
    // The line about the threshold has its own form, with the whole word "Information" in front
    // and a space before the colon, so linePattern does not fit it.
    QCOMPARE(bodyLines(logger->logFilePath()),
             QStringList({QStringLiteral("F 13.12 07:15:42,123000000: Translatator::tr Die gesuchte "
                                         "TranslateGruppe(7) ist nicht vorhanden."),
                          QStringLiteral("Information 13.12 07:15:42,123000000 : Change logging "
                                         "threshold to 'Information '")}));
}

// A line of -1 means no line number and an empty fileName no source; mark and rest are what
// linePattern expects before and after the stamp.
void TstLogger::lineFormat_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("opCode");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("rest");

    QTest::newRow("error without source") << "Verbindung weg" << 3 << "" << -1 << 0 << "F " << "Verbindung weg";
    QTest::newRow("connection error is level 0") << "kaputt" << 1 << "" << -1 << 0 << "F " << "kaputt";
    QTest::newRow("warning is level 0") << "Achtung" << 4 << "" << -1 << 0 << "F " << "Achtung";
    QTest::newRow("source file and line")
        << "geladen" << 5 << "a/b/name.ext" << 12 << 0 << "I " << "geladen in name.ext at line 12";
    // The folder is cut off and the dot between name and suffix is written even when there is no
    // suffix, so src/name becomes "name.".
    QTest::newRow("file name without a dot") << "x" << 5 << "src/name" << -1 << 0 << "I " << "x in name.";
    // All suffixes are kept, not only the last one, and 0 counts as a real line number, unlike -1.
    QTest::newRow("complete suffix and line 0")
        << "x" << 10 << "/p/archive.tar.gz" << 0 << 0 << "D " << "x in archive.tar.gz at line 0";
    // For a status the code's name and number come first, and the text follows the bracket
    // directly without a space.
    QTest::newRow("status with its code name")
        << "angemeldet" << 8 << "" << -1 << 2 << "I " << " | LoginSuccess [2]angemeldet";
    // An empty status text is replaced by "No message", while the code is still written.
    QTest::newRow("status without text") << "" << 8 << "" << -1 << 6 << "I " << " | ConnectionLost [6]No message";
    QTest::newRow("status with a code that has no name")
        << "neu" << 8 << "" << -1 << 4 << "I " << " | Unknown Command [4]neu";
    QTest::newRow("update") << "Version 2" << 12 << "" << -1 << 0 << "U " << "Version 2";
    QTest::newRow("log only is information") << "Modell" << 11 << "" << -1 << 0 << "I " << "Modell";
    QTest::newRow("opCode outside status is ignored") << "t" << 3 << "" << -1 << 2 << "F " << "t";
}

void TstLogger::lineFormat()
{
    QFETCH(QString, message);
    QFETCH(int, type);
    QFETCH(QString, fileName);
    QFETCH(int, line);
    QFETCH(int, opCode);
    QFETCH(QString, mark);
    QFETCH(QString, rest);

    LogSetup setup;
    Logger *logger = setup.makeLogger();
    // The rows hold plain int values, so types and codes are cast back here; 4 goes through as a
    // code although it has no name.
    logger->log(message, static_cast<krsGlobals::MessageType>(type), fileName, line,
                static_cast<krsGlobals::OpCodes>(opCode));
    const QStringList lines = bodyLines(logger->logFilePath());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(linePattern(mark, rest).match(lines.first()).hasMatch(), qPrintable(lines.first()));
}

// The server's code page is for wire texts only: the log stays UTF-8.
void TstLogger::lineOutsideServerCodePage()
{
    // With this code page the euro sign would be a single byte and the check mark could not be
    // written at all, so a log using it would differ from the UTF-8 bytes expected below.
    QVERIFY(krsGlobals::setServerCodec("ISO-8859-15"));
    LogSetup setup;
    Logger *logger = setup.makeLogger();
    logger->log(QStringLiteral("Gr\u00f6\u00dfe: 5 \u20ac \u2713"));

    // Read as raw bytes, since fileLines would decode invalid bytes into replacement characters
    // and hide them.
    QFile file(logger->logFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QTextCodec::ConverterState state;
    // The converted text is not needed; the call is made for the count of invalid bytes it leaves
    // in state.
    QTextCodec::codecForName("UTF-8")->toUnicode(content.constData(), content.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    // The literal is split after \x9f because the "e" that follows is a hex digit too and would be
    // read as part of the escape.
    QVERIFY2(content.endsWith(QByteArray("Gr\xc3\xb6\xc3\x9f" "e: 5 \xe2\x82\xac \xe2\x9c\x93\n")),
             content.right(30).constData());
}

void TstLogger::thresholdFilter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("written");

    // Types 1, 3 and 4 are on the error level and pass at threshold 0; at threshold 4 all listed
    // types pass.
    for (int type : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        const bool errorLevel = type == 1 || type == 3 || type == 4;
        QTest::addRow("type %d at threshold 0", type) << type << 0 << errorLevel;
        QTest::addRow("type %d at threshold 4", type) << type << 4 << true;
    }
    // These four rows fix where the levels lie in between: information passes at 2, an update only
    // from 3 on, and debug not yet at 3.
    QTest::newRow("update at threshold 2") << 12 << 2 << false;
    QTest::newRow("update at threshold 3") << 12 << 3 << true;
    QTest::newRow("information at threshold 2") << 5 << 2 << true;
    QTest::newRow("debug at threshold 3") << 10 << 3 << false;
}

void TstLogger::thresholdFilter()
{
    QFETCH(int, type);
    QFETCH(int, threshold);
    QFETCH(bool, written);

    LogSetup setup;
    Logger *logger = setup.makeLogger();
    // The table has to know text 201. Looking up a missing text writes an error line of its own,
    // which would upset the count below.
    auto *table = new TranslateService(QStringLiteral("qtkrs.pts"), QStringLiteral("p"), logger);
    table->setNewLanguage(1, QStringLiteral("Deutsch"));
    logger->addTranslateGroup(Logger::ClientTexts, table);
    logger->changeLoggingThreshold(threshold);
    // A free text and a numbered one are logged with the same type, as both ways have to obey the
    // threshold.
    logger->log(QStringLiteral("probe"), static_cast<krsGlobals::MessageType>(type));
    logger->log(201, static_cast<krsGlobals::MessageType>(type));
    const QStringList lines = bodyLines(logger->logFilePath());
    // Three lines are the threshold change and both probes; one line is the change alone.
    QCOMPARE(lines.size(), written ? 3 : 1); // the threshold change is always written
    QVERIFY(lines.first().startsWith(QStringLiteral("Information ")));
}

void TstLogger::disabledLoggerWritesOnlyTheHeader()
{
    LogSetup setup;
    Logger *logger = setup.makeLogger(false);
    logger->log(QStringLiteral("not yet"));
    logger->log(217, krsGlobals::Error);
    // Nothing but the header is there: neither the text nor the numbered error got through while
    // logging was off.
    QCOMPARE(bodyLines(logger->logFilePath()), QStringList());

    logger->setEnabled(true);
    logger->log(QStringLiteral("now"));
    // Lines logged while disabled are dropped and not kept for later: after enabling, only "now"
    // appears.
    QCOMPARE(bodyLines(logger->logFilePath()).size(), 1);
}

void TstLogger::changeLoggingThreshold()
{
    LogSetup setup;
    // Starts at errors only, so the first debug line is lost and the later one shows that the
    // change took effect.
    setup.settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), 0);
    Logger *logger = setup.makeLogger();
    logger->log(QStringLiteral("dropped"), krsGlobals::Debug);
    logger->changeLoggingThreshold(krsGlobals::LogDebug);
    logger->log(QStringLiteral("kept"), krsGlobals::Debug);
    // The change down to errors is itself written as an information line, although the new
    // threshold would drop such a line.
    logger->changeLoggingThreshold(krsGlobals::LogError);
    logger->log(QStringLiteral("dropped again"), krsGlobals::Debug);

    const QStringList lines = bodyLines(logger->logFilePath());
    QCOMPARE(lines.size(), 3);
    const QString change = QStringLiteral("^Information ") + QString::fromLatin1(kStamp)
        + QStringLiteral(" : Change logging threshold to '%1'$");
    // The name of the level stands in the quotes with a space after it, as in 'Debug '.
    QVERIFY2(QRegularExpression(change.arg(QStringLiteral("Debug "))).match(lines.at(0)).hasMatch(),
             qPrintable(lines.at(0)));
    QVERIFY(linePattern(QStringLiteral("D "), QStringLiteral("kept")).match(lines.at(1)).hasMatch());
    QVERIFY2(QRegularExpression(change.arg(QStringLiteral("Fehler "))).match(lines.at(2)).hasMatch(),
             qPrintable(lines.at(2)));
}

void TstLogger::numberedTextsAndIssues()
{
    LogSetup setup;
    Logger *logger = setup.makeLogger();
    auto *table = new TranslateService(QStringLiteral("qtkrs.pts"), QStringLiteral("krs.ptx"), logger);
    table->setNewLanguage(4, QStringLiteral("Deutsch"));
    logger->addTranslateGroup(Logger::ClientTexts, table);

    logger->log(217, krsGlobals::Error);
    // The extra text is put behind the table's text as it is, so it brings its own leading space:
    // "Show 5 more" and " (3)".
    logger->log(178, krsGlobals::Information, QStringLiteral(" (3)"), TranslateService::ShortText);
    logger->log(InteractionModel(217, 3, QStringLiteral(" cmgr = f")));
    // When details are given they are written in place of the text; the title appears in neither
    // case. The next call has no details, so its text is used.
    logger->log(InteractionModel(QStringLiteral("Titel"), QStringLiteral("Text"), 4,
                                 QStringLiteral("Details"), QStringLiteral("x/f.cpp"), 7));
    logger->log(InteractionModel(QStringLiteral("Titel"), QStringLiteral("Text"), 5));

    const QStringList lines = bodyLines(logger->logFilePath());
    // The bar separates mark and rest for the split below, so an expected text must not contain
    // one itself.
    const QStringList expected = {
        QStringLiteral("F |[217] ") + table->trl(217),
        QStringLiteral("I |[178] Show 5 more (3)"),
        QStringLiteral("F |[217] ") + table->trl(217) + QStringLiteral(" cmgr = f"),
        QStringLiteral("F |Details in f.cpp at line 7"),
        QStringLiteral("I |Text"),
    };
    QCOMPARE(lines.size(), expected.size());
    // Were the text of 217 empty, the expected line would shrink to the bare number and prove
    // little.
    QVERIFY(!table->trl(217).isEmpty());
    for (int i = 0; i < expected.size(); ++i) {
        const QStringList parts = expected.at(i).split(QLatin1Char('|'));
        QVERIFY2(linePattern(parts.at(0), parts.at(1)).match(lines.at(i)).hasMatch(),
                 qPrintable(lines.at(i)));
    }
}

// The threshold drops the debug line, not the error about its missing text.
void TstLogger::missingTextOfADroppedLineIsLogged()
{
    LogSetup setup;
    setup.settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), 0);
    Logger *logger = setup.makeLogger();
    auto *table = new TranslateService(QStringLiteral("qtkrs.pts"), QStringLiteral("/b/krs.ptx"), logger);
    table->setNewLanguage(4, QStringLiteral("English"));
    logger->addTranslateGroup(Logger::ClientTexts, table);

    // The text is looked up before the threshold decides, so the missing id is reported as an
    // error although the debug line itself is dropped.
    logger->log(9999, krsGlobals::Debug);
    // Group 7 was never added. The information line is dropped at this threshold, but the error
    // about the group is written.
    logger->log(5, krsGlobals::Information, QString(), TranslateService::LongText, 7);
    // This text exists, so the dropped line leaves no trace and the count stays at two.
    logger->log(178, krsGlobals::Debug);

    const QStringList lines = bodyLines(logger->logFilePath());
    QCOMPARE(lines.size(), 2);
    // The table's file path follows the full stop directly; it is the second constructor argument
    // from above.
    QVERIFY2(linePattern(QStringLiteral("F "),
                         QStringLiteral("ptx Fehler: Text zur id 9999 (Sprache: English) nicht vorhanden./b/krs.ptx"))
                 .match(lines.at(0)).hasMatch(),
             qPrintable(lines.at(0)));
    QVERIFY2(linePattern(QStringLiteral("F "), QStringLiteral("Translatator::trl Die gesuchte TranslateGruppe(7) ist nicht vorhanden."))
                 .match(lines.at(1)).hasMatch(),
             qPrintable(lines.at(1)));
}

void TstLogger::translateGroups()
{
    LogSetup setup;
    Logger *logger = setup.makeLogger();
    auto *english = new TranslateService(QStringLiteral("qtkrs.pts"), QStringLiteral("/b/krs.ptx"), logger);
    english->setNewLanguage(4, QStringLiteral("English"));
    auto *editor = new TranslateService(QStringLiteral("krs_editor.pts"), QStringLiteral("e"), logger);
    editor->setNewLanguage(1, QStringLiteral("Deutsch"));
    logger->addTranslateGroup(Logger::ClientTexts, english);
    logger->addTranslateGroup(Logger::EditorTexts, editor);

    QCOMPARE(logger->tr(178, Logger::ClientTexts), QStringLiteral("Show 5 more"));
    QCOMPARE(logger->trl(22, Logger::EditorTexts), QStringLiteral("Parsen der Datei nicht möglich."));
    // An unknown group gives an empty text and one error line that names the method called, tr or
    // trl.
    QCOMPARE(logger->tr(5, 7), QString());
    QCOMPARE(logger->trl(5, 7), QString());
    QCOMPARE(logger->tr(9999, Logger::ClientTexts), QString()); // the table's issue is logged

    // A replaced table no longer reaches the log.
    auto *german = new TranslateService(QStringLiteral("qtkrs.pts"), QStringLiteral("g"), logger);
    german->setNewLanguage(1, QStringLiteral("Deutsch"));
    // Adding a table under a number already in use replaces the old one, and lookups go to the new
    // table from then on.
    logger->addTranslateGroup(Logger::ClientTexts, german);
    QCOMPARE(logger->tr(178, Logger::ClientTexts), QStringLiteral("Weitere 5 anzeigen"));
    // The replaced table is still called here, so replacing must not delete it; its issue must not
    // appear in the log.
    english->tr(9999);

    const QStringList lines = bodyLines(logger->logFilePath());
    // Two lines for the unknown group and one for id 9999 in the table in use. A fourth would come
    // from the replaced table.
    QCOMPARE(lines.size(), 3);
    QVERIFY(linePattern(QStringLiteral("F "), QStringLiteral("Translatator::tr Die gesuchte TranslateGruppe(7) ist nicht vorhanden."))
                .match(lines.at(0)).hasMatch());
    QVERIFY(linePattern(QStringLiteral("F "), QStringLiteral("Translatator::trl Die gesuchte TranslateGruppe(7) ist nicht vorhanden."))
                .match(lines.at(1)).hasMatch());
    QVERIFY2(linePattern(QStringLiteral("F "),
                         QStringLiteral("ptx Fehler: Text zur id 9999 (Sprache: English) nicht vorhanden./b/krs.ptx"))
                 .match(lines.at(2)).hasMatch(),
             qPrintable(lines.at(2)));
}

void TstLogger::concurrentLinesStayWhole()
{
    constexpr int Threads = 4;
    constexpr int Lines = 2500;
    // All lines fit into one file: at most 190 bytes each, times 10000, is 1.9 million bytes and
    // stays below the 2097152 of the default limit. More or longer lines would make the log move
    // on and the count below fail.
    LogSetup setup;
    Logger *logger = setup.makeLogger();
    const QString payload(120, QLatin1Char('x'));

    std::vector<std::thread> writers;
    std::atomic<int> done{0};
    for (int t = 0; t < Threads; ++t) {
        // payload and done are captured by reference, so the function must not return before the
        // threads are joined. t is copied, since the loop goes on changing it.
        writers.emplace_back([logger, t, &payload, &done] {
            for (int i = 0; i < Lines; ++i)
                logger->log(QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(payload),
                            krsGlobals::Information, QStringLiteral("w.cpp"), i);
            ++done;
        });
    }
    // The GUI thread changes the switches meanwhile.
    for (int i = 0; i < 200; ++i)
        logger->setEnabled(true);
    // Writers that wait for a lock another one keeps never end, and a join would wait with them
    // until the test's limit; they use the logger, so the test cannot go on without them.
    if (!QTest::qWaitFor([&done] { return done.load() == Threads; }, KrsTest::stretchedWait(30000)))
        qFatal("%d of %d writing threads never ended: they wait for a lock never given back",
               Threads - done.load(), Threads);
    for (std::thread &writer : writers)
        writer.join();

    const QStringList lines = bodyLines(logger->logFilePath());
    QCOMPARE(lines.size(), Threads * Lines);
    const QRegularExpression pattern(QStringLiteral("^I ") + QString::fromLatin1(kStamp)
                                     + QStringLiteral(": thread (\\d) line (\\d+) x{120} in w\\.cpp at line (\\d+)$"));
    // One flag for each thread and line. Together with the exact number of lines, no repeated flag
    // means that each line was written exactly once.
    std::vector<std::vector<bool>> seen(Threads, std::vector<bool>(Lines, false));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int t = match.captured(1).toInt();
        const int i = match.captured(2).toInt();
        // The counter stands in the text and again as the source line, so a line pieced together
        // from two writers would show two different numbers.
        QCOMPARE(match.captured(3).toInt(), i);
        QVERIFY(t < Threads && i < Lines && !seen[t][i]);
        seen[t][i] = true;
    }
}

void TstLogger::secretsNeverReachTheLog()
{
    LogSetup setup;
    Logger *logger = setup.makeLogger();
    const QString password = QStringLiteral("Pw-9x!geheim");
    const QString session = QStringLiteral("a1b2c3d4e5f6");
    // Registered before the first line that contains them; masking is done while a line is
    // written, not afterwards.
    Logger::addSecret(password);
    Logger::addSecret(session);

    logger->log(QStringLiteral("login user=otto pw=") + password, krsGlobals::Debug);
    // The session is repeated without a gap to show that each occurrence is replaced, not just the
    // first.
    logger->log(InteractionModel(QStringLiteral("t"), QStringLiteral("t"), 3,
                                 QStringLiteral("session ") + session + session));
    logger->changeLoggingThreshold(krsGlobals::LogDebug);
    // The secrets are kept by the class and not by this logger, so they are taken out again for
    // the tests that follow.
    Logger::removeSecret(password);
    Logger::removeSecret(session);

    QFile file(logger->logFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is searched as bytes, header included, not only the lines after it.
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains(password.toUtf8()));
    QVERIFY(!content.contains(session.toUtf8()));
    const QStringList lines = bodyLines(logger->logFilePath());
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(QStringLiteral("pw=********")));
    // Each occurrence becomes eight asterisks, sixteen for the two. Both secrets have twelve
    // characters, so the mask does not follow their length.
    QVERIFY(lines.at(1).endsWith(QStringLiteral("session ****************")));
}

void TstLogger::standardErrorIsRedirected()
{
    if (LoggingWorker::debuggerAttached())
        QSKIP("Under a debugger standard error is never redirected.");
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable does two things: it names the folder for the log and tells redirectChild that
    // it was started on purpose.
    environment.insert(QStringLiteral("KRS_TEST_REDIRECT_FOLDER"), folder.path());
    child.setProcessEnvironment(environment);
    // Starts this executable again with the name of the test class and the single slot to run.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(TestRegistry::selected()), QStringLiteral("redirectChild")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray childError = child.readAllStandardError();
    QCOMPARE(child.exitCode(), 0);
    // The notice about the redirection still goes to the old standard error; the texts written
    // after it must not.
    QVERIFY2(childError.contains("Redirect stderr to log file"), childError.constData());
    QVERIFY2(!childError.contains("raw standard error text"), childError.constData());
    QVERIFY2(!childError.contains("toolkit warning"), childError.constData());

    const QStringList logs = QDir(folder.path() + QStringLiteral("/log")).entryList({QStringLiteral("*.log")});
    QCOMPARE(logs.size(), 1);
    QFile file(folder.path() + QStringLiteral("/log/") + logs.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Beside the logger's own line the file must hold text written straight to stderr and text
    // from Qt's message system.
    for (const char *expected : {"stderr Redirected\n", "Qt Logging redirected\n",
                                 "raw standard error text\n", "toolkit warning\n", ": child line\n"})
        QVERIFY2(content.contains(expected), expected);
}

// Runs only as the child process of standardErrorIsRedirected.
void TstLogger::redirectChild()
{
    const QString folder = qEnvironmentVariable("KRS_TEST_REDIRECT_FOLDER");
    if (folder.isEmpty())
        QSKIP("Started by standardErrorIsRedirected only.");
    // On the stack, so settings and logger end with this function, after the flush.
    QSettings settings(folder + QStringLiteral("/krs.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("PATHS/BasePath"), folder);
    settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
    auto *logger = new Logger(&settings, LoggingWorker::RedirectStandardError);
    logger->setEnabled(true);
    logger->log(QStringLiteral("child line"));
    // Goes past the logger and Qt entirely, straight to the C stream; only a redirection of the
    // stream itself can bring it into the log.
    std::fputs("raw standard error text\n", stderr);
    qWarning("toolkit warning");
    std::fflush(stderr);
}

// Every line stands in the file as soon as it was written, whatever thread wrote it, in the
// order written.
void TstLogger::linesReachTheFileAtOnce()
{
    LogSetup setup;
    Logger *logger = setup.makeLogger();
    const QString path = logger->logFilePath();
    logger->log(QStringLiteral("one"), krsGlobals::Information);
    // Read while the logger is still open and without any flush call, so the line must already
    // have left its buffers.
    QCOMPARE(bodyLines(path).size(), 1);
    // Joining at once makes sure that the second line is finished before the file is read and
    // before the third line is logged.
    std::thread([logger] { logger->log(QStringLiteral("two"), krsGlobals::Warning); }).join();
    QCOMPARE(bodyLines(path).size(), 2);
    logger->log(QStringLiteral("three"), krsGlobals::Information);
    const QStringList lines = bodyLines(path);
    const QStringList texts = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    QCOMPARE(lines.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY2(lines.at(i).endsWith(QStringLiteral(": ") + texts.at(i)), qPrintable(lines.at(i)));
    delete logger;
}

void TstLogger::linesOutliveACrash_data()
{
    QTest::addColumn<int>("signal");
    // The cast gives the plain int that the column asks for.
    QTest::newRow("abort") << int(SIGABRT);
    QTest::newRow("segmentation fault") << int(SIGSEGV);
}

// A process that crashes leaves the lines it wrote before in its log.
void TstLogger::linesOutliveACrash()
{
    QFETCH(int, signal);
    QTemporaryDir folder;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRS_TEST_CRASH_FOLDER"), folder.path());
    // Passed as a decimal number, which crashChild reads back and raises.
    environment.insert(QStringLiteral("KRS_TEST_CRASH_SIGNAL"), QString::number(signal));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(TestRegistry::selected()), QStringLiteral("crashChild")});
    QVERIFY(child.waitForFinished(60000));
    // A crash may be reported as such or only as an exit code other than 0, depending on how the
    // signal is handled; either one is accepted.
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, child.readAllStandardError().constData());

    const QStringList logs = QDir(folder.path() + QStringLiteral("/log")).entryList({QStringLiteral("*.log")});
    QCOMPARE(logs.size(), 1);
    const QStringList lines = bodyLines(folder.path() + QStringLiteral("/log/") + logs.first());
    // Exactly the two lines before the signal, each complete: nothing is lost and nothing is
    // added.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(": first line")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(": last line before the crash")), qPrintable(lines.at(1)));
}

// Runs only as the child process of linesOutliveACrash.
void TstLogger::crashChild()
{
    const QString folder = qEnvironmentVariable("KRS_TEST_CRASH_FOLDER");
    if (folder.isEmpty())
        QSKIP("Started by linesOutliveACrash only.");
    QSettings settings(folder + QStringLiteral("/krs.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("PATHS/BasePath"), folder);
    settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
    settings.setValue(QStringLiteral("SYSTEM/LogThreshold"), 1);
    // Standard error is kept, so what the file holds comes from the logger's own writing alone.
    auto *logger = new Logger(&settings, LoggingWorker::KeepStandardError);
    logger->setEnabled(true);
    logger->log(QStringLiteral("first line"), krsGlobals::Information);
    logger->log(QStringLiteral("last line before the crash"), krsGlobals::Information);
    // The process is meant to end here. No destructor runs for logger or settings, so nothing gets
    // the chance to write lines out late.
    std::raise(qEnvironmentVariableIntValue("KRS_TEST_CRASH_SIGNAL"));
}

// The .moc file is included below because a class with Q_OBJECT is defined in this .cpp and not in
// a header; its generated code needs the full class definition above it.
KRS_TEST_CORE_MAIN(TstLogger)
#include "tst_logger.moc"
