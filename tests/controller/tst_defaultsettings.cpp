/*
 * Checks which settings AppController::writeDefaultSettings leaves in an INI file, depending on
 * what the file held before. A table of rows supplies the starting keys, and one test writes them,
 * runs the function and reads the file back through a separate QSettings object. The expected
 * result is either the full set of defaults with a few overrides or the untouched starting keys.
 * Further tests cover the generation date and a null argument. The tests share one file path under
 * the home folder, so that folder is removed before each of them.
 */
#include "krstest.h"

#include "controller/appcontroller.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

namespace {

QString settingsPath()
{
    return QDir::homePath() + QStringLiteral("/krs/config/krs.conf");
}

// Every default key with the value a fresh file holds, read back as text ("-" for the
// toolkit's marker of an empty value).
QMap<QString, QString> freshDefaults()
{
    // GenerateDate is left out because its value depends on the clock. The thread count and the
    // base path are computed here because they vary with the machine and the home folder.
    return {
        {QStringLiteral("GENERALS/SettingsVersionMajor"), QStringLiteral("1")},
        {QStringLiteral("GENERALS/SettingsVersionMinior"), QStringLiteral("0")},
        {QStringLiteral("GENERALS/preSelectedPort"), QStringLiteral("0")},
        {QStringLiteral("GENERALS/preSelectedTimeout"), QStringLiteral("10000")},
        {QStringLiteral("SYSTEM/UpdatesEnable"), QStringLiteral("1")},
        {QStringLiteral("SYSTEM/AvailableThreadsCount"), QString::number(QThread::idealThreadCount())},
        {QStringLiteral("SYSTEM/LogThreshold"), QStringLiteral("4")},
        {QStringLiteral("SYSTEM/LogReset"), QStringLiteral("311")},
        {QStringLiteral("PATHS/BasePath"), QDir::homePath() + QStringLiteral("/krs/")},
        {QStringLiteral("PATHS/LogPath"), QStringLiteral("log")},
        {QStringLiteral("PATHS/CachePath"), QStringLiteral("cache")},
        {QStringLiteral("PATHS/IconPath"), QStringLiteral("cache/ico")},
        {QStringLiteral("PATHS/FilePath"), QStringLiteral("cache/files")},
        {QStringLiteral("CACHE/CacheAllowed"), QStringLiteral("true")},
        {QStringLiteral("CACHE/IconDate"), QStringLiteral("-")},
        {QStringLiteral("USER/Fontfaktor"), QStringLiteral("1")},
        {QStringLiteral("USER/IconSize"), QStringLiteral("4.48")},
        {QStringLiteral("USER/savePasswordEnabled"), QStringLiteral("true")},
        {QStringLiteral("TEMP/Screen"), QStringLiteral("0")},
        {QStringLiteral("TEMP/Desktop"), QStringLiteral("0")},
        {QStringLiteral("TEMP/LastPosX"), QStringLiteral("100")},
        {QStringLiteral("TEMP/LastPosY"), QStringLiteral("100")},
        {QStringLiteral("SEARCHOPT/FindBackwards"), QStringLiteral("false")},
        {QStringLiteral("SEARCHOPT/FindWholeWords"), QStringLiteral("false")},
        {QStringLiteral("SEARCHOPT/FindCaseSensitively"), QStringLiteral("false")},
        {QStringLiteral("SEARCHOPT/PreserveCase"), QStringLiteral("false")},
    };
}

// An invalid QVariant would turn into an empty string, the same as a stored empty text; the "-"
// keeps the two apart.
QString asText(const QVariant &value)
{
    return value.isValid() ? value.toString() : QStringLiteral("-");
}

} // namespace

using TextMap = QMap<QString, QString>;

class TstDefaultSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void completesTheFile_data();
    void completesTheFile();
    void generateDateIsTimeThenDate();
    void nullSettingsAreIgnored();
};

// QtTest calls this before every test function and again before every data row, so no row sees the
// keys of the one before. It deletes recursively below the current home folder, which must
// therefore be a disposable one.
void TstDefaultSettings::init()
{
    QDir(QDir::homePath() + QStringLiteral("/krs")).removeRecursively();
}

void TstDefaultSettings::completesTheFile_data()
{
    QTest::addColumn<TextMap>("before");  // keys already in the file
    QTest::addColumn<bool>("written");    // whether the defaults are written at all
    QTest::addColumn<TextMap>("changed"); // expected values that differ from a fresh file

    QTest::newRow("first start: every default key") << TextMap{} << true << TextMap{};
    // Without a version key the file counts as incomplete: LogThreshold goes from 0 back to 4 and
    // both false values return to true, while CachePath keeps "tmp" and gives "tmp/ico" and
    // "tmp/files".
    QTest::newRow("older CachePath without version key: folders follow it, the rest is reset")
        << TextMap{{QStringLiteral("PATHS/CachePath"), QStringLiteral("tmp")},
                   {QStringLiteral("SYSTEM/LogThreshold"), QStringLiteral("0")},
                   {QStringLiteral("USER/savePasswordEnabled"), QStringLiteral("false")},
                   {QStringLiteral("CACHE/CacheAllowed"), QStringLiteral("false")}}
        << true
        << TextMap{{QStringLiteral("PATHS/CachePath"), QStringLiteral("tmp")},
                   {QStringLiteral("PATHS/IconPath"), QStringLiteral("tmp/ico")},
                   {QStringLiteral("PATHS/FilePath"), QStringLiteral("tmp/files")}};
    // Only the absent FilePath is derived, as "c2/files"; IconPath stays "icons" rather than
    // becoming "c2/ico".
    QTest::newRow("existing folder keys win over CachePath")
        << TextMap{{QStringLiteral("PATHS/CachePath"), QStringLiteral("c2")},
                   {QStringLiteral("PATHS/IconPath"), QStringLiteral("icons")},
                   {QStringLiteral("PATHS/BasePath"), QStringLiteral("/data")}}
        << true
        << TextMap{{QStringLiteral("PATHS/CachePath"), QStringLiteral("c2")},
                   {QStringLiteral("PATHS/IconPath"), QStringLiteral("icons")},
                   {QStringLiteral("PATHS/FilePath"), QStringLiteral("c2/files")},
                   {QStringLiteral("PATHS/BasePath"), QStringLiteral("/data")}};
    // The readers fall back to their own defaults: a missing CacheAllowed empties the file
    // cache at exit, which a written default would stop.
    QTest::newRow("version key only: nothing is written")
        << TextMap{{QStringLiteral("GENERALS/SettingsVersionMajor"), QStringLiteral("1")}} << false << TextMap{};
    // LastPosX must stay 640 and not fall back to 100.
    QTest::newRow("a newer version: nothing is written")
        << TextMap{{QStringLiteral("GENERALS/SettingsVersionMajor"), QStringLiteral("2")},
                   {QStringLiteral("TEMP/LastPosX"), QStringLiteral("640")},
                   {QStringLiteral("SEARCHOPT/PreserveCase"), QStringLiteral("true")}}
        << false << TextMap{};
}

void TstDefaultSettings::completesTheFile()
{
    // The TextMap alias is needed here: the comma in QMap<QString, QString> would split the
    // macro's arguments.
    QFETCH(TextMap, before);
    QFETCH(bool, written);
    QFETCH(TextMap, changed);

    const QString foreignKey = QStringLiteral("PROFILES/Profile1");
    {
        // The inner scope ends this object, and its destructor writes the keys out before the
        // function under test opens the file. Even the first-start row therefore begins with a
        // file holding the foreign key.
        QSettings file(settingsPath(), QSettings::IniFormat);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            file.setValue(it.key(), it.value());
        // A key of another part, which must survive.
        file.setValue(foreignKey, QStringLiteral("Werk"));
    }
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        AppController::writeDefaultSettings(&settings);
        QCOMPARE(settings.status(), QSettings::NoError);
    }

    QVERIFY(QFileInfo::exists(settingsPath()));
    QSettings file(settingsPath(), QSettings::IniFormat);
    // When nothing is written, the starting keys themselves are the expectation, which proves they
    // were left unchanged.
    TextMap expected = written ? freshDefaults() : before;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        expected.insert(it.key(), it.value());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The fallback text shows up only for an absent key, so a missing key cannot pass for one
        // stored with an invalid value.
        const QString actual = asText(file.value(it.key(), QStringLiteral("<missing>")));
        // The key is part of both sides so that a mismatch can be traced to its setting.
        QCOMPARE(qMakePair(it.key(), actual), qMakePair(it.key(), it.value()));
    }
    // Only presence is checked, since the value changes with the time; generateDateIsTimeThenDate
    // covers the format.
    QCOMPARE(file.contains(QStringLiteral("GENERALS/GenerateDate")), written);
    QCOMPARE(file.value(foreignKey).toString(), QStringLiteral("Werk"));
    // Nothing but the expected keys, the GenerateDate when written and the foreign key.
    QCOMPARE(file.allKeys().size(), expected.size() + (written ? 2 : 1));
}

void TstDefaultSettings::generateDateIsTimeThenDate()
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    AppController::writeDefaultSettings(&settings);
    const QString generated = settings.value(QStringLiteral("GENERALS/GenerateDate")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d - \d\d\.\d\d\.\d{4}$)"))
                 .match(generated).hasMatch(),
             qPrintable(generated));

    // A second start keeps the first date.
    settings.setValue(QStringLiteral("GENERALS/GenerateDate"), QStringLiteral("01:02:03 - 04.05.2006"));
    // The date set above cannot equal the current time, so a rewrite would show.
    AppController::writeDefaultSettings(&settings);
    QCOMPARE(settings.value(QStringLiteral("GENERALS/GenerateDate")).toString(),
             QStringLiteral("01:02:03 - 04.05.2006"));
}

void TstDefaultSettings::nullSettingsAreIgnored()
{
    AppController::writeDefaultSettings(nullptr);
    // This relies on init having removed the folder; a file here would mean the null call had
    // opened settings of its own.
    QVERIFY(!QFileInfo::exists(settingsPath()));
}

KRS_TEST_CORE_MAIN(TstDefaultSettings)
#include "tst_defaultsettings.moc"
