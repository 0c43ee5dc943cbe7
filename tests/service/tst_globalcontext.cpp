/*
 * Checks GlobalContext from the outside: texts and languages, folders from the settings, log and
 * issue messages, millimetre-to-pixel conversion, copies of a context and rendered symbol images.
 * Each test builds its own ContextFixture, which supplies the context, its settings and its log,
 * so no context carries over from one test to the next. Input that a server or file would deliver
 * is written as bytes at fixed offsets and handed over with setModel. The hardware-info record
 * comes first wherever lengths or images matter, because its millimetres per pixel feed the
 * conversions and the renderer.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/krscon.h"
#include "service/errornotifier.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/user.h"

#include "zwzeit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QSignalSpy>

#include <cstring>
#include <limits>


namespace {

using Settings = QMap<QString, QVariant>;

// Turns a map of full keys such as "SYSTEM/english" into the step a ContextFixture runs on its
// QSettings. The tests count on the values being there when they first use the context.
ContextFixture::Preparation withSettings(const Settings &values)
{
    // Captured by value because callers pass temporaries: a reference would dangle as soon as the
    // fixture ran the function after the full expression that built it.
    return [values](QSettings &settings) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
    };
}

// A folder this process cannot write, or an empty text when there is none (root may write
// into any folder whose mode forbids it, but not into /proc).
QString unwritableFolder(const QString &scratch)
{
    // Always creates "locked" below the scratch folder, even when /proc/self is what gets
    // returned; pathBaseNotUsable relies on that when it resets the rights.
    const QString folder = scratch + QStringLiteral("/locked");
    QDir().mkpath(folder);
    // Read and execute without write: the folder can still be listed and entered, so the missing
    // write right is the one thing that can make it fail.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const QString &candidate : {folder, QStringLiteral("/proc/self")}) {
        const QFileInfo info(candidate);
        // The rights are asked for rather than assumed from the mode just set. For root the locked
        // folder still reports as writable, so the loop goes on to the second candidate.
        if (info.isDir() && info.isReadable() && !info.isWritable())
            return candidate;
    }
    return QString();
}

// Opening with ReadWrite creates a file that does not exist yet, which olderThanStart uses for its
// picture. A failing QVERIFY here leaves this helper but not the calling test, which goes on with
// its own checks.
void setModified(const QString &file, const QDateTime &time)
{
    QFile handle(file);
    QVERIFY(handle.open(QIODevice::ReadWrite));
    QVERIFY(handle.setFileTime(time, QFileDevice::FileModificationTime));
}

// An empty record of a type with values written at their offsets.
QByteArray recordBytes(int size, char group, quint8 number)
{
    // The header is the total length in bytes 0 to 3, in the machine's byte order, then the group
    // letter at 4 and the number at 5. recordBytes(144, 'i', 1) gives 144 bytes that are zero
    // apart from these. The size must be at least 6 for the header to fit.
    QByteArray bytes(size, '\0');
    const quint32 length = quint32(size);
    std::memcpy(bytes.data(), &length, sizeof length);
    bytes[4] = group;
    bytes[5] = char(number);
    return bytes;
}

// The argument's type decides how many bytes are written: 1.0 fills eight and 1.0f four, so a
// literal of the wrong type would spill into the next field or leave half of one. The offset plus
// that size must stay within the array, as nothing checks it. memcpy is used because an offset
// need not be aligned for T.
template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Installs the design values a symbol image takes its default size from; 0 leaves a value out.
void installSymbolDesign(GlobalContext *context, double buttonSymbolMm, double designIconMm,
                         double symbolFactor)
{
    // Offset 16 is the font factor, as fontFactorOfConfiguration shows; 1.0 keeps it neutral here.
    // Offset 24 is the factor the default symbol size is multiplied by.
    QByteArray configuration = recordBytes(144, 'i', 1);
    put(configuration, 16, 1.0);
    put(configuration, 24, symbolFactor);
    KrsCon krsCon(configuration.constData());
    // The byte arrays and the models are locals that end with this function, while the tests
    // render afterwards, so they rely on the context holding on to the values. The last argument
    // marks the model as coming from a file.
    context->setModel(GlobalContext::ClientConfiguration, &krsCon, true);
    QByteArray buttons = recordBytes(304, 's', 5);
    put(buttons, 160, buttonSymbolMm);
    ButtonModel buttonModel(buttons.constData(), context);
    context->setModel(GlobalContext::Buttons, &buttonModel, true);
    QByteArray design = recordBytes(648, 's', 2);
    put(design, 328, designIconMm);
    DesignModel designModel(design.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &designModel, true);
}

// A colour model whose symbol background (-69) is blue and symbol foreground (-70) red.
void installSymbolColours(GlobalContext *context)
{
    // The table starts at byte 104 with twelve bytes per colour, three floats for red, green and
    // blue. Colour -n is entry n - 1, so -69 is entry 68 and its blue lies at 104 + 816 + 8 = 928.
    // Colour -70 follows at 932, where red is its first float. (1628 - 104) / 12 leaves room for
    // 127 entries.
    QByteArray colours = recordBytes(1628, 's', 3);
    put(colours, 104 + 12 * 68 + 8, 1.0f);
    put(colours, 104 + 12 * 69, 1.0f);
    ColorModel colorModel(colours.constData(), nullptr);
    context->setModel(GlobalContext::Colors, &colorModel, true);
}

// For an odd side this is the exact middle, (7, 7) of 15 x 15; for an even side it is the pixel
// right of and below it, (8, 8) of 16 x 16. The image must not be empty, since pixel() needs a
// valid position.
QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before them
// all. A slot ending in _data fills the table for the slot of the same name, which then runs once
// per row; the columns fetched there must match in name and type.
class TstGlobalContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void construction();
    void textLanguage_data();
    void textLanguage();

    void path_data();
    void path();
    void pathKeysAlreadyWrittenStay();
    void pathBaseNotCreated();
    void pathBaseNotUsable();
    void pathKindFolderNotCreated();
    void cacheAllowed_data();
    void cacheAllowed();
    void olderThanStart();

    void appNames();
    void appStateText_data();
    void appStateText();
    void messageBuilders_data();
    void messageBuilders();
    void modelErrors_data();
    void modelErrors();
    void errorNotifierReachesContext();
    void customColors();

    void conversions_data();
    void conversions();
    void snapping_data();
    void snapping();
    void screenValues();
    void wideScreenFontFactor_data();
    void wideScreenFontFactor();
    void withoutRecordConvertsAt96Dpi();
    void zeroDpiRecordFallsBackTo96Dpi();
    void hardwareInfoInstallation();

    void copySharesAndCopies();
    void copyConvertsForItsDevice();
    void copyOutlivesSourceRenderer();

    void symbolImageSize_data();
    void symbolImageSize();
    void symbolImageColours();
    void fontFactorOfConfiguration();
};

// The clock library is initialised before a context takes its start time from it. The two enums
// are registered because QSignalSpy keeps signal arguments as QVariants, which needs the types
// known to the meta-object system.
void TstGlobalContext::initTestCase()
{
    zwzeitInit();
    qRegisterMetaType<GlobalContext::ContextModelType>();
    qRegisterMetaType<GlobalContext::ContextChangeType>();
}

// The state before anything is installed: style, settings and logger exist, but there is no
// renderer, since that one comes with the first hardware-info record.
void TstGlobalContext::construction()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QCOMPARE(context->objectName(), QStringLiteral("GlobalContext"));
    QVERIFY(context->getStyle());
    QVERIFY(!context->getRenderer());
    QCOMPARE(context->getSettings()->parent(), context);
    QCOMPARE(context->getLogger()->parent(), context);
    // Every model counts as absent until installed.
    QCOMPARE(context->getHardwareInfo().lenc(), 0u);
    // The empty record already carries its group and number, so the type does not tell whether one
    // was received. The length does: 0 here, 112 after an installation.
    QCOMPARE(context->getHardwareInfo().cmgr(), 'r');
    QCOMPARE(int(context->getHardwareInfo().cmd()), 3);
    // A preset, not a conversion. Once a record is installed the value is computed, for example 5
    // / 0.25 = 20 in screenValues.
    QCOMPARE(context->fiveMillimetrePixels(), 30);
    QCOMPARE(context->getWindowOffset(), QPoint(0, 0));
    // The start time is the library clock's minute count.
    const qint64 now = zwzeitNowMinutes(nullptr);
    // One minute of tolerance, because the minute may change between the fixture's construction
    // and this second reading of the clock.
    QVERIFY(qAbs(qint64(context->startTime()) - now) <= 1);

    // The context hands back the same address, so it keeps a pointer and no copy. The object is
    // declared after the fixture and therefore ends before it.
    User user;
    context->setUser(&user);
    QCOMPARE(context->getUser(), &user);
    // An argument that was not given answers with false or an invalid value, so a caller can tell
    // it from one given with an empty value.
    QVERIFY(!context->hasArgument(QStringLiteral("noLog")));
    QVERIFY(!context->getArgument(QStringLiteral("r")).isValid());
}

void TstGlobalContext::textLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Number 170 has both a title, read with tr, and a text, read with trl. It is also the code
    // path() returns when a folder cannot be created, so these words come back in the messages
    // checked further down.
    QTest::newRow("English") << true << QStringLiteral("Creating a folder")
                             << QStringLiteral("Error when creating the folder");
    QTest::newRow("German") << false << QStringLiteral("Ordner anlegen")
                            << QStringLiteral("Fehler beim Anlegen des Ordners");
}

// The four text tables are registered in the settings' language.
void TstGlobalContext::textLanguage()
{
    QFETCH(bool, english);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // The language goes in with the preparation rather than through a later setValue, because the
    // tables take it from the settings when they are registered.
    ContextFixture fixture(withSettings({{QStringLiteral("SYSTEM/english"), english}}));
    QCOMPARE(fixture.context()->tr(170), title);
    QCOMPARE(fixture.context()->trl(170), text);
    // Text 1 of each of the groups 0 to 3 must exist; a table that was not registered would give
    // an empty text. The group number is printed on failure because the loop runs within one data
    // row.
    for (int group = 0; group < 4; ++group)
        QVERIFY2(!fixture.context()->trl(1, group).isEmpty(), qPrintable(QString::number(group)));
}

void TstGlobalContext::path_data()
{
    // The last column is compared with the whole PATHS group, so a row has to list the keys it
    // configured itself as well as those the call adds.
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<GlobalContext::PathType>("type");
    QTest::addColumn<QString>("expected");  // "~" is the home folder, "@" the test folder
    QTest::addColumn<Settings>("written");  // keys of PATHS written by the call

    const QString home = QStringLiteral("~/krs/");
    QTest::newRow("base, empty file") << Settings() << GlobalContext::BaseFolder << home
                                      << Settings{{"BasePath", home}};
    // The kind key is stored relative to the base, "log" and not the full path, so the folders
    // follow when the base is changed.
    QTest::newRow("log, empty file") << Settings() << GlobalContext::LogFolder
                                     << QStringLiteral("~/krs/log")
                                     << Settings{{"BasePath", home}, {"LogPath", "log"}};
    QTest::newRow("cache, empty file") << Settings() << GlobalContext::CacheFolder
                                       << QStringLiteral("~/krs/cache")
                                       << Settings{{"BasePath", home}, {"CachePath", "cache"}};
    // The default of this kind is built from the cache folder, "cache" + "/ico". The cache key is
    // therefore settled first and written too, although the caller asked for the icon folder.
    QTest::newRow("icon, empty file")
        << Settings() << GlobalContext::IconFolder << QStringLiteral("~/krs/cache/ico")
        << Settings{{"BasePath", home}, {"CachePath", "cache"}, {"IconPath", "cache/ico"}};
    QTest::newRow("file, empty file")
        << Settings() << GlobalContext::FileFolder << QStringLiteral("~/krs/cache/files")
        << Settings{{"BasePath", home}, {"CachePath", "cache"}, {"FilePath", "cache/files"}};
    QTest::newRow("model, empty file")
        << Settings() << GlobalContext::ModelFolder << QStringLiteral("~/krs/cache/mod")
        << Settings{{"BasePath", home}, {"CachePath", "cache"}, {"ModelPath", "cache/mod"}};
    // A value outside the known kinds has no key of its own: it yields the base folder, and
    // nothing but BasePath is written.
    QTest::newRow("unknown kind is the base")
        << Settings() << GlobalContext::PathType(9) << home << Settings{{"BasePath", home}};

    // The missing slash is added when the path is joined, but the stored BasePath stays as the
    // user wrote it.
    QTest::newRow("base without trailing slash")
        << Settings{{"BasePath", "@/data"}} << GlobalContext::LogFolder
        << QStringLiteral("@/data/log") << Settings{{"BasePath", "@/data"}, {"LogPath", "log"}};
    // The base is returned with a slash at its end, the kind folders without one. Code that
    // appends a file name has to allow for this difference.
    QTest::newRow("base kind keeps its slash")
        << Settings{{"BasePath", "@/data"}} << GlobalContext::BaseFolder
        << QStringLiteral("@/data/") << Settings{{"BasePath", "@/data"}};
    // The default is taken from the configured cache value: "c2" + "/ico" is stored as "c2/ico".
    QTest::newRow("configured cache moves the defaults")
        << Settings{{"BasePath", "@/b/"}, {"CachePath", "c2"}} << GlobalContext::IconFolder
        << QStringLiteral("@/b/c2/ico")
        << Settings{{"BasePath", "@/b/"}, {"CachePath", "c2"}, {"IconPath", "c2/ico"}};
    // CachePath is written with its default even though the configured FilePath does not depend on
    // it. All missing levels of x/y/z are created in the one call.
    QTest::newRow("configured kind folder, several levels")
        << Settings{{"BasePath", "@/b/"}, {"FilePath", "x/y/z"}} << GlobalContext::FileFolder
        << QStringLiteral("@/b/x/y/z")
        << Settings{{"BasePath", "@/b/"}, {"CachePath", "cache"}, {"FilePath", "x/y/z"}};
    // The value is appended as plain text, "@/b/" + "/abs", so a leading slash does not lead out
    // of the base. The doubled slash stays in the returned text, and the file system reads it as
    // one.
    QTest::newRow("absolute kind value still below the base")
        << Settings{{"BasePath", "@/b/"}, {"LogPath", "/abs"}} << GlobalContext::LogFolder
        << QStringLiteral("@/b//abs") << Settings{{"BasePath", "@/b/"}, {"LogPath", "/abs"}};
}

// Every kind with default and configured settings: the folder, that it exists, and exactly
// which keys the call wrote to the file.
void TstGlobalContext::path()
{
    QFETCH(Settings, settings);
    QFETCH(GlobalContext::PathType, type);
    QFETCH(QString, expected);
    QFETCH(Settings, written);

    // Declared before the fixture, so the folder is removed after the context that used it has
    // ended.
    QTemporaryDir scratch;
    // The rows cannot hold real paths, because the scratch folder is created anew for every row.
    // The text is taken by value since replace() changes it in place.
    const auto resolve = [&](QString text) {
        text.replace(QLatin1Char('@'), scratch.path());
        return text.replace(QLatin1Char('~'), QDir::homePath());
    };
    Settings paths;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        paths.insert(QStringLiteral("PATHS/") + it.key(), resolve(it.value().toString()));
    ContextFixture fixture(withSettings(paths));

    QString folder;
    // A filled text tells "left alone" from "cleared", which an empty one could not. On success
    // the call must not touch it.
    QString detail = QStringLiteral("untouched");
    // 0 means success; a failure returns the number of the text that explains it, 170 or 195 in
    // the tests below.
    QCOMPARE(fixture.context()->path(folder, type, detail), 0);
    QCOMPARE(folder, resolve(expected));
    QCOMPARE(detail, QStringLiteral("untouched"));
    QVERIFY(QFileInfo(folder).isDir());

    // Written at once: another reader of the file sees the keys.
    QSettings file(fixture.settings()->fileName(), QSettings::IniFormat);
    // Inside the group the keys come without "PATHS/", which is how the rows name them.
    file.beginGroup(QStringLiteral("PATHS"));
    Settings found;
    for (const QString &key : file.childKeys())
        found.insert(key, file.value(key));
    Settings expectedKeys;
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        expectedKeys.insert(it.key(), resolve(it.value().toString()));
    // Comparing the maps finds a key too many as well as one missing. Both sides hold strings, as
    // that is what an INI file gives back.
    QCOMPARE(found, expectedKeys);
}

// Once written, a kind key is read like a user setting: a later CachePath does not move it.
void TstGlobalContext::pathKeysAlreadyWrittenStay()
{
    ContextFixture fixture(withSettings({{"PATHS/BasePath", QDir::homePath() + "/krs/"}}));
    GlobalContext *context = fixture.context();
    QString folder;
    QString detail;
    // This first call writes CachePath "cache" and ModelPath "cache/mod", the state the rest of
    // the test starts from.
    QCOMPARE(context->path(folder, GlobalContext::ModelFolder, detail), 0);
    context->getSettings()->setValue(QStringLiteral("PATHS/CachePath"), QStringLiteral("other"));
    QCOMPARE(context->path(folder, GlobalContext::ModelFolder, detail), 0);
    QCOMPARE(folder, QDir::homePath() + QStringLiteral("/krs/cache/mod"));
    // IconPath has not been written yet, so its default is built now, from the changed cache
    // value: "other" + "/ico".
    QCOMPARE(context->path(folder, GlobalContext::IconFolder, detail), 0);
    QCOMPARE(folder, QDir::homePath() + QStringLiteral("/krs/other/ico"));
}

void TstGlobalContext::pathBaseNotCreated()
{
    QTemporaryDir scratch;
    // A plain file where the parent folder should be: fails for root as well.
    QFile blocker(scratch.path() + QStringLiteral("/missing"));
    // Opening for writing is what creates the file; it stays empty.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString base = scratch.path() + QStringLiteral("/missing/base");
    ContextFixture fixture(withSettings({{"PATHS/BasePath", base}}));
    QString folder;
    QString detail;
    // The log folder is asked for, but the base is dealt with first and its failure ends the call.
    QCOMPARE(fixture.context()->path(folder, GlobalContext::LogFolder, detail), 170);
    // The folder is filled in on failure as well, so the caller can name the path that caused the
    // trouble. The message is text 170, a space, this path and a fixed ending.
    QCOMPARE(folder, base);
    QCOMPARE(detail, QStringLiteral("Error when creating the folder ") + base
                         + QStringLiteral(": no write permissions. Please customize in the settings."));
    QVERIFY(!QFileInfo::exists(base));
    // The kind key must stay out of the settings, otherwise a default would be stored for a base
    // that never came into being.
    QVERIFY(!fixture.settings()->contains(QStringLiteral("PATHS/LogPath")));
}

void TstGlobalContext::pathBaseNotUsable()
{
    QTemporaryDir scratch;
    const QString base = unwritableFolder(scratch.path());
    // Without such a folder the case cannot be produced, so the test is reported as skipped rather
    // than passed.
    if (base.isEmpty())
        QSKIP("no folder here that this process cannot write");
    ContextFixture fixture(withSettings({{"PATHS/BasePath", base}}));
    QString folder;
    QString detail;
    // The base exists here, so nothing has to be created and the result is 195, not 170. The
    // rights are checked as a step of their own.
    QCOMPARE(fixture.context()->path(folder, GlobalContext::FileFolder, detail), 195);
    QCOMPARE(folder, base);
    QCOMPARE(detail, QStringLiteral("The cache path could not be created because the read or "
                                    "write permissions are missing."));
    // Reported before any kind key is read or written.
    QVERIFY(!fixture.settings()->contains(QStringLiteral("PATHS/CachePath")));
    QVERIFY(!fixture.settings()->contains(QStringLiteral("PATHS/FilePath")));
    // The helper took the write right from this folder in either case, whichever candidate it
    // returned, so it is given back here.
    QFile::setPermissions(scratch.path() + QStringLiteral("/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A plain file where a folder should be: no rights trick, so it fails for root as well.
void TstGlobalContext::pathKindFolderNotCreated()
{
    QTemporaryDir scratch;
    // "cache" is the first part of the default icon folder, cache/ico. The base itself is usable,
    // so the call gets past it and fails at the kind folder.
    QFile blocker(scratch.path() + QStringLiteral("/cache"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ContextFixture fixture(withSettings({{"PATHS/BasePath", scratch.path()}}));
    QString folder;
    QString detail;
    QCOMPARE(fixture.context()->path(folder, GlobalContext::IconFolder, detail), 170);
    const QString expected = scratch.path() + QStringLiteral("/cache/ico");
    // The path reported is the full kind folder that was wanted, not the blocking file above it.
    QCOMPARE(folder, expected);
    QCOMPARE(detail, QStringLiteral("Error when creating the folder ") + expected
                         + QStringLiteral(": no write permissions. Please customize in the settings."));
}

void TstGlobalContext::cacheAllowed_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("allowed");

    // An invalid QVariant stands for a key that is not in the file; the cache must then be off.
    QTest::newRow("missing") << QVariant() << false;
    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    // An INI file stores text, so a flag read from disk arrives as "true" or "false". A test for a
    // non-empty value would take "false" as allowed; the conversion has to look at the word.
    QTest::newRow("text true") << QVariant(QStringLiteral("true")) << true;
    QTest::newRow("text false") << QVariant(QStringLiteral("false")) << false;
}

void TstGlobalContext::cacheAllowed()
{
    QFETCH(QVariant, value);
    QFETCH(bool, allowed);

    // For the missing case no key is set at all, instead of writing an invalid value under it.
    ContextFixture fixture(withSettings(value.isValid()
                                            ? Settings{{"CACHE/CacheAllowed", value}}
                                            : Settings()));
    QCOMPARE(fixture.context()->cacheAllowed(), allowed);
}

void TstGlobalContext::olderThanStart()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    const QString missing = fixture.folder() + QStringLiteral("/missing.png");
    // 0 minutes means there is no such file. It lies before any start time, so a missing file
    // counts as older than the start without a branch for it in the caller.
    QCOMPARE(fileModifiedMinutes(missing), 0u);
    QVERIFY(context->isOlderThanStart(missing));
    // A folder is no plain file.
    QCOMPARE(fileModifiedMinutes(fixture.folder()), 0u);
    QVERIFY(context->isOlderThanStart(fixture.folder()));

    const QString file = fixture.folder() + QStringLiteral("/picture.png");
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    // The file does not exist yet; the helper creates it and sets its time in one go.
    setModified(file, yesterday);
    // The expected value goes through the same library conversion from seconds, so both sides
    // count whole minutes from the same origin.
    QCOMPARE(qint64(fileModifiedMinutes(file)),
             zwzeitToMinutes(yesterday.toSecsSinceEpoch(), nullptr));
    QVERIFY(context->isOlderThanStart(file));
    // An hour ahead, because times are compared in minutes: a file stamped with the current time
    // could fall into the start minute itself.
    setModified(file, QDateTime::currentDateTime().addSecs(3600));
    QVERIFY(!context->isOlderThanStart(file));
}

void TstGlobalContext::appNames()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QCOMPARE(context->getAppName(99), QString());
    // An unknown application has an empty name, and the prefix then begins with the space that
    // would have followed it.
    QCOMPARE(context->logPrefix(99, 0), QStringLiteral(" [99][0]: "));
    context->setAppName(3, QStringLiteral("Aufträge"));
    // Setting a name again replaces the earlier one, as the prefix in the next check shows.
    context->setAppName(3, QStringLiteral("Orders"));
    QCOMPARE(context->logPrefix(3, 0), QStringLiteral("Orders [3][0]: "));
    QCOMPARE(context->logPrefix(3, 12), QStringLiteral("Orders [3][12]: "));
    context->removeAppName(3);
    QCOMPARE(context->getAppName(3), QString());

    // The registry only stores the pointers it is given.
    auto *app = reinterpret_cast<NetworkApp *>(this);
    // An id that is not registered gives a null pointer, before a registration, for a neighbouring
    // id and after the removal. Callers have to test for it.
    QCOMPARE(context->networkApp(7), nullptr);
    context->registerNetworkApp(7, app);
    QCOMPARE(context->networkApp(7), app);
    QCOMPARE(context->networkApp(8), nullptr);
    context->unregisterNetworkApp(7);
    QCOMPARE(context->networkApp(7), nullptr);
}

void TstGlobalContext::appStateText_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");

    // The position in the array is the numeric value of the state, so the order must follow the
    // enum. The loop's limit of 16 has to grow with the array when a state is added.
    const char *const texts[] = {"Unable to initialize", "Initializes", "Waiting on exit",
                                 "Is closed", "Closed", "Connection is established",
                                 "Not connected", "Reconnect program", "Session reconnect",
                                 "Connection established", "Waiting to start", "Hidden",
                                 "Visible", "Idle", "Active", "Works"};
    for (int state = 0; state < 16; ++state)
        QTest::newRow(texts[state]) << state << QString::fromLatin1(texts[state]);
    // The values just outside 0 to 15 must give an empty text instead of reading past the table.
    QTest::newRow("below") << -1 << QString();
    QTest::newRow("above") << 16 << QString();
}

void TstGlobalContext::appStateText()
{
    QFETCH(int, state);
    QFETCH(QString, text);

    ContextFixture fixture;
    QCOMPARE(fixture.context()->appStateText(krsGlobals::NetworkAppState(state)), text);
}

void TstGlobalContext::messageBuilders_data()
{
    // The builders take different arguments, so a row cannot hold a call. It holds a number that
    // selects the case in messageBuilders, and the two lists must be kept in step.
    QTest::addColumn<int>("builder");
    QTest::addColumn<QString>("message");

    // The number is above 2147483647, the largest signed 32-bit value, so it would come out
    // negative if evnr were formatted as an int.
    QTest::newRow("unexpected package")
        << 0
        << QStringLiteral("Form (evnr = 4000000000)  expected package (1) instead of package "
                          "(2): (1) = 'bcglayout' (2) = 'bcgtext'");
    QTest::newRow("function not implemented")
        << 1 << QStringLiteral("Form (evnr = 12)  does not implement the feature (yet): zoom");
    QTest::newRow("group not processed")
        << 2 << QStringLiteral("Liste (evnr = 12)  not processed the package group.");
    QTest::newRow("no main window")
        << 3
        << QStringLiteral("Orders (evnr = 5)  does not exist, can not handle the package. bcflist");
    // A sub number of 0 is a real one and is printed, while the negative one in the next row is
    // left out together with its brackets. The negative parlayevnr is printed as it is.
    QTest::newRow("no layout with evsub")
        << 4
        << QStringLiteral("Form (evnr = 12)  has no layout with the selected number, the item "
                          "cannot be added. parlayevnr = -3 subelement = gfeld (evsub = 0) ");
    QTest::newRow("no layout, negative evsub")
        << 5
        << QStringLiteral("Form (evnr = 12)  has no layout with the selected number, the item "
                          "cannot be added. parlayevnr = 7 subelement = gtext");
    // The spacing is part of what is compared, here the element name directly after the full stop.
    QTest::newRow("unknown element")
        << 6
        << QStringLiteral("Form (evnr = 12)  does not know the item and can not handle the "
                          "package.gknopf (evsub = 3) x");
    QTest::newRow("main window cannot handle")
        << 7
        << QStringLiteral("The main window (evnr = 1)  can not handle the package. Send at least "
                          "a subwindow. bcgtext");
}

void TstGlobalContext::messageBuilders()
{
    QFETCH(int, builder);
    QFETCH(QString, message);

    ContextFixture fixture;
    const GlobalContext *context = fixture.context();
    const QString form = QStringLiteral("Form");
    QString built;
    // There is no default branch: a row with a number not listed leaves the text empty and fails
    // in the comparison.
    switch (builder) {
    case 0:
        built = context->msgUnexpectedPackage(form, 4000000000u, QStringLiteral("bcglayout"),
                                              QStringLiteral("bcgtext"));
        break;
    case 1:
        built = context->msgFunctionNotImplemented(form, 12, QStringLiteral("zoom"));
        break;
    case 2:
        built = context->msgGroupNotProcessed(QStringLiteral("Liste"), 12);
        break;
    case 3:
        built = context->msgNoMainWindow(QStringLiteral("Orders"), 5, QStringLiteral("bcflist"));
        break;
    case 4:
        built = context->msgNoLayout(form, 12, -3, QStringLiteral("gfeld"), 0);
        break;
    case 5:
        built = context->msgNoLayout(form, 12, 7, QStringLiteral("gtext"), -1);
        break;
    case 6:
        built = context->msgUnknownElement(form, 12, QStringLiteral("gknopf"), 3,
                                           QStringLiteral("x"));
        break;
    case 7:
        built = context->msgMainWindowCannotHandle(1, QStringLiteral("bcgtext"));
        break;
    }
    QCOMPARE(built, message);
}

void TstGlobalContext::modelErrors_data()
{
    QTest::addColumn<int>("form");  // 0: code and message, 1: value and maximum, 2: font issue
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("appId");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("logged");

    // Id 7 is given the name "Orders" in the test. Text 136 has a place for the application's id,
    // which is why 7 appears before the message.
    QTest::newRow("program model missing, named application")
        << 0 << 136 << 4 << 7u << QStringLiteral("Orders: [136] The program model is missing. 7. x")
        << true << true;
    // An id without a name drops the prefix, but the id still shows up inside the text.
    QTest::newRow("program model missing, unnamed application")
        << 0 << 136 << 4 << 9u << QStringLiteral("[136] The program model is missing. 9. x")
        << true << true;
    // The two spaces after the code are no slip: text 135 begins with a space itself, as the rows
    // with value and maximum show.
    QTest::newRow("colour error, no application")
        << 0 << 135 << 3 << 0u << QStringLiteral("[135]  Error in the colour model: x") << true
        << true;
    QTest::newRow("log only") << 0 << 135 << 11 << 7u
                              << QStringLiteral("Orders: [135]  Error in the colour model: x")
                              << false << true;
    // This form differs from the first in three ways: it leaves out the code, adds ": value /
    // maximum", and is not logged when it is shown. The first form is logged in every row.
    QTest::newRow("value and maximum")
        << 1 << 135 << 4 << 7u << QStringLiteral("Orders:  Error in the colour model: : 130 / 127")
        << true << false;
    // Here an id without a name keeps the colon of the prefix, whereas id 0 in the next row has no
    // prefix at all.
    QTest::newRow("value and maximum, unknown application")
        << 1 << 135 << 4 << 5u << QStringLiteral(":  Error in the colour model: : 130 / 127")
        << true << false;
    QTest::newRow("value and maximum, log only")
        << 1 << 135 << 11 << 0u << QStringLiteral(" Error in the colour model: : 130 / 127")
        << false << true;
    // The message follows the text without a space or separator, and there is no application
    // prefix since this call takes no id.
    QTest::newRow("font issue") << 2 << 136 << 4 << 0u
                                << QStringLiteral("The program model is missing.x") << true
                                << false;
    QTest::newRow("font issue, log only") << 2 << 136 << 11 << 0u
                                          << QStringLiteral("The program model is missing.x")
                                          << false << true;
}

// Model errors become log lines and issues; type 11 is written to the log and never shown.
void TstGlobalContext::modelErrors()
{
    QFETCH(int, form);
    QFETCH(int, code);
    QFETCH(int, type);
    QFETCH(uint, appId);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    QFETCH(bool, logged);

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    // Only id 7 gets a name; the rows with 9 and 5 depend on theirs being unknown.
    context->setAppName(7, QStringLiteral("Orders"));
    // The spy has to be connected before the call, as it records nothing that was emitted earlier.
    QSignalSpy issues(context, &GlobalContext::showIssue);
    const auto messageType = krsGlobals::MessageType(type);
    if (form == 0)
        context->processModelError(code, QStringLiteral("x"), messageType, appId);
    else if (form == 1)
        context->processModelError(code, QStringLiteral("130"), QStringLiteral("127"),
                                   messageType, appId);
    else
        context->processFontIssue(code, QStringLiteral("x"), messageType);

    QCOMPARE(issues.count(), shown ? 1 : 0);
    if (shown) {
        const auto issue = issues.first().first().value<InteractionModel>();
        QCOMPARE(issue.title(), context->tr(code));
        QCOMPARE(issue.getText(), text);
        QCOMPARE(issue.type(), type);
        // A model's fault, not the person's doing: it waits beside a window the person types in.
        QVERIFY(issue.isUnasked());
    }
    // The check runs for every row, so it also proves that an issue which is only shown leaves no
    // trace in the log.
    QCOMPARE(fixture.log().contains(text), logged);
}

// The notifier's first and third signals are wired to the context at construction.
void TstGlobalContext::errorNotifierReachesContext()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    // The notifier has no getter in use here; it is found because it is a child of the context.
    auto *notifier = context->findChild<ErrorNotifier *>();
    QVERIFY(notifier);
    QSignalSpy issues(context, &GlobalContext::showIssue);
    // The two overloads raise different signals. The first carries no application id and arrives
    // in the form with the code in brackets, the second arrives as value and maximum. Id 0 keeps
    // the second free of a prefix.
    notifier->raiseError(135, QStringLiteral("Farbe 200"), krsGlobals::Warning);
    notifier->raiseError(135, QStringLiteral("130"), QStringLiteral("127"), krsGlobals::Error, 0);
    QCOMPARE(issues.count(), 2);
    QCOMPARE(issues.at(0).first().value<InteractionModel>().getText(),
             QStringLiteral("[135]  Error in the colour model: Farbe 200"));
    QCOMPARE(issues.at(1).first().value<InteractionModel>().getText(),
             QStringLiteral(" Error in the colour model: : 130 / 127"));
}

void TstGlobalContext::customColors()
{
    ContextFixture fixture;
    QSettings *settings = fixture.settings();
    QColor color(Qt::black);
    // With nothing stored the call returns false and leaves the caller's colour as it was.
    QVERIFY(!loadCustomColor(3, settings, &color));
    QCOMPARE(color, QColor(Qt::black));

    saveCustomColor(3, QColor(10, 20, 30, 40), settings);
    // Slots run from 0 to 15. Numbers on either side must be ignored, or the key count below would
    // exceed the three components of slot 3.
    saveCustomColor(16, QColor(1, 2, 3), settings);
    saveCustomColor(-1, QColor(1, 2, 3), settings);
    QSettings file(settings->fileName(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("customColors"));
    QCOMPARE(file.childKeys().size(), 3);
    QCOMPARE(file.value(QStringLiteral("customColor3green")).toInt(), 20);

    QVERIFY(loadCustomColor(3, settings, &color));
    // Alpha is not stored: the 40 that was saved comes back as 255.
    QCOMPARE(color, QColor(10, 20, 30, 255));
    QVERIFY(!loadCustomColor(16, settings, &color));
    QVERIFY(!loadCustomColor(-1, settings, &color));

    // A hand-edited slot still gives a valid colour.
    settings->setValue(QStringLiteral("customColors/customColor5red"), 999);
    settings->setValue(QStringLiteral("customColors/customColor5green"), -4);
    settings->setValue(QStringLiteral("customColors/customColor5blue"), QStringLiteral("blau"));
    QVERIFY(loadCustomColor(5, settings, &color));
    // Each component is forced into 0 to 255 on its own: 999 becomes 255, -4 becomes 0, and the
    // text that is no number counts as 0.
    QCOMPARE(color, QColor(255, 0, 0));

    // A slot with a component missing is no stored colour; the caller keeps its own.
    settings->setValue(QStringLiteral("customColors/customColor6red"), 10);
    settings->setValue(QStringLiteral("customColors/customColor6blue"), 30);
    color = Qt::white;
    // Green is missing. All three components have to be there before the target is written, so no
    // half-read colour can come out.
    QVERIFY(!loadCustomColor(6, settings, &color));
    QCOMPARE(color, QColor(Qt::white));
}

void TstGlobalContext::conversions_data()
{
    QTest::addColumn<double>("mmX");
    QTest::addColumn<double>("mmY");
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("pixelsX");
    QTest::addColumn<int>("pixelsY");

    // The pixel count is the length divided by the millimetres per pixel, then rounded: 2.5 / 0.25
    // = 10, 0.1 / 0.25 = 0.4 gives 0, and 0.125 / 0.25 = 0.5 gives 1.
    QTest::newRow("2.5 mm at 0.25") << 0.25 << 0.25 << 2.5 << 10 << 10;
    QTest::newRow("0.1 mm rounds down") << 0.25 << 0.25 << 0.1 << 0 << 0;
    QTest::newRow("half a pixel rounds up") << 0.25 << 0.25 << 0.125 << 1 << 1;
    QTest::newRow("minus half rounds away from zero") << 0.25 << 0.25 << -0.5 << -2 << -2;
    QTest::newRow("-0.6 pixels") << 0.25 << 0.25 << -0.15 << -1 << -1;
    // Each axis has its own factor: 3 / 0.2 = 15 across and 3 / 0.3 = 10 down. Swapping the two
    // would show here.
    QTest::newRow("axes apart") << 0.2 << 0.3 << 3.0 << 15 << 10;
    // 100 / 0.2646 is 377.9, which rounds to 378.
    QTest::newRow("96 dpi screen") << 0.2646 << 0.2646 << 100.0 << 378 << 378;
    // A record's lengths stay within the largest widget side, so that a position plus a size
    // (or two sides of a rectangle) cannot overflow where rectangles add them up.
    QTest::newRow("beyond int") << 0.25 << 0.25 << 1e300 << GlobalContext::MaxPixels << GlobalContext::MaxPixels;
    QTest::newRow("far beyond the screen") << 0.25 << 0.25 << 1e9 << GlobalContext::MaxPixels
                                           << GlobalContext::MaxPixels;
    // The limit has to apply before the value becomes an int, because converting a double outside
    // the int range is undefined in C++.
    QTest::newRow("far before the screen") << 0.25 << 0.25 << -1e300 << -GlobalContext::MaxPixels
                                           << -GlobalContext::MaxPixels;
    // Not a number passes any pair of limit comparisons, since each of them is false, so it needs
    // its own way to 0.
    QTest::newRow("not a number") << 0.25 << 0.25 << std::numeric_limits<double>::quiet_NaN()
                                  << 0 << 0;
}

void TstGlobalContext::conversions()
{
    QFETCH(double, mmX);
    QFETCH(double, mmY);
    QFETCH(double, mm);
    QFETCH(int, pixelsX);
    QFETCH(int, pixelsY);

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, mmX, mmY);
    QCOMPARE(context->mmToPixelX(mm), pixelsX);
    QCOMPARE(context->mmToPixelY(mm), pixelsY);
    // The flag selects the axis, true for the horizontal factor. The point and size variants must
    // agree with the single-axis ones.
    QCOMPARE(context->mmToPixel(mm, true), pixelsX);
    QCOMPARE(context->mmToPixel(mm, false), pixelsY);
    QCOMPARE(context->mmToPixelPoint(mm, mm), QPoint(pixelsX, pixelsY));
    QCOMPARE(context->mmToPixelSize(mm, mm), QSize(pixelsX, pixelsY));
    QCOMPARE(context->mmToPixelSizeF(QSizeF(mm, mm)), QSize(pixelsX, pixelsY));
    const QRect placed(context->mmToPixelPoint(mm, mm), context->mmToPixelSize(mm, mm));
    // The sum is formed in 64 bits so that the check itself cannot overflow in the rows where both
    // position and size are at the limit.
    QVERIFY(qint64(placed.left()) + placed.width() <= std::numeric_limits<int>::max());
    QVERIFY(qint64(placed.left()) + placed.width() >= std::numeric_limits<int>::min());
    // The float variants are compared for ordinary lengths only: 1e300 / 0.25 does not fit into a
    // float.
    if (std::isfinite(mm) && std::abs(mm) < 1e6) {
        QCOMPARE(context->mmToPixelXF(mm), float(mm / mmX));
        QCOMPARE(context->mmToPixelYF(mm), float(mm / mmY));
    }

    // The way back is a plain multiplication without rounding, so a round trip ends on the pixel
    // grid: 0.1 mm becomes 0 pixels and then 0 mm, not 0.1 again.
    QCOMPARE(context->pixelToMmX(pixelsX), pixelsX * mmX);
    QCOMPARE(context->pixelToMmY(pixelsY), pixelsY * mmY);
    QCOMPARE(context->pixelToMm(4, true), 4 * mmX);
    QCOMPARE(context->pixelToMm(4, false), 4 * mmY);
    QCOMPARE(context->pixelToMmPoint(2, 3), std::make_pair(2 * mmX, 3 * mmY));
    QCOMPARE(context->pixelToMmSize(QSize(2, 3)), QSizeF(2 * mmX, 3 * mmY));
}

void TstGlobalContext::snapping_data()
{
    QTest::addColumn<double>("mmX");
    QTest::addColumn<double>("mmY");
    QTest::addColumn<double>("mm");
    QTest::addColumn<double>("snappedX");
    QTest::addColumn<double>("snappedY");
    QTest::addColumn<double>("snappedLarger");

    // Zero, negative lengths and not a number give 0, while any positive length gives at least one
    // pixel. A thin line therefore never disappears, and one of no width is never drawn up to a
    // pixel.
    QTest::newRow("zero") << 0.25 << 0.25 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("negative") << 0.25 << 0.25 << -1.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("not a number") << 0.25 << 0.25 << std::numeric_limits<double>::quiet_NaN()
                                  << 0.0 << 0.0 << 0.0;
    // 0.3 / 0.25 = 1.2 pixels rounds to 1 and goes back to millimetres as 0.25. The tiny length in
    // the next row would round to 0 and is raised to 1.
    QTest::newRow("below 1.5 px is one pixel") << 0.25 << 0.25 << 0.3 << 0.25 << 0.25 << 0.25;
    QTest::newRow("tiny length is one pixel") << 0.25 << 0.25 << 0.001 << 0.25 << 0.25 << 0.25;
    QTest::newRow("1.6 px rounds to 2") << 0.25 << 0.25 << 0.4 << 0.5 << 0.5 << 0.5;
    // 0.375 / 0.25 is exactly 1.5 and these factors are exact in binary, so the row pins down that
    // a half goes up: 2 pixels, 0.5 mm.
    QTest::newRow("exactly 1.5 px rounds to 2") << 0.25 << 0.25 << 0.375 << 0.5 << 0.5 << 0.5;
    QTest::newRow("2.5 px rounds to 3") << 0.25 << 0.25 << 0.625 << 0.75 << 0.75 << 0.75;
    // Across, 0.2 / 0.2 is one pixel of 0.2 mm. Down, 0.2 / 0.3 = 0.67 rounds to one pixel of 0.3
    // mm. The variant without an axis uses the larger factor and gives 0.3.
    QTest::newRow("the larger factor") << 0.2 << 0.3 << 0.2 << 0.2 << 0.3 << 0.3;
}

void TstGlobalContext::snapping()
{
    QFETCH(double, mmX);
    QFETCH(double, mmY);
    QFETCH(double, mm);
    QFETCH(double, snappedX);
    QFETCH(double, snappedY);
    QFETCH(double, snappedLarger);

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, mmX, mmY);
    QCOMPARE(context->snapToPixelX(mm), snappedX);
    QCOMPARE(context->snapToPixelY(mm), snappedY);
    QCOMPARE(context->snapToPixel(mm), snappedLarger);
}

void TstGlobalContext::screenValues()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ZWQbcrbhwinfo record;
    // Offsets 56 and 64 hold the millimetres per pixel across and down, 104 the scroll bar's
    // extent in millimetres. The axes differ on purpose, so a value shows which factor it was made
    // with.
    record.setValue<double>(56, 0.25);
    record.setValue<double>(64, 0.5);
    record.setValue<double>(104, 4.4);
    context->setModel(GlobalContext::HardwareInfo, &record, true);
    QCOMPARE(context->scrollBarExtentMm(), 4.4);
    QCOMPARE(context->scrollBarExtent(true), 18);   // 17.6
    QCOMPARE(context->scrollBarExtent(false), 9);   // 8.8
    // 5 / 0.25 = 20, where the vertical factor would give 10: both five-millimetre values use the
    // horizontal one.
    QCOMPARE(context->windowMarginPixels(), 20);    // 5 mm
    QCOMPARE(context->fiveMillimetrePixels(), 20);
}

void TstGlobalContext::wideScreenFontFactor_data()
{
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("screens");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("effective");

    // The factor is multiplied by the width over 550 mm: 1100 / 550 = 2, so 1.0 becomes 2.0 and,
    // in the next row, 1.5 becomes 3.0.
    QTest::newRow("single screen 1100 mm") << 1100.0 << 3 << 1 << 1.0 << 2.0;
    QTest::newRow("factor is multiplied") << 1100.0 << 3 << 1 << 1.5 << 3.0;
    QTest::newRow("two separate screens 1100 mm") << 1100.0 << 3 << 2 << 1.0 << 2.0;
    // Flags 7 differ from 3 by the bit of value 4. With that bit and more than one screen the
    // width spans several monitors and says nothing about a single one, so it is not applied. With
    // one screen it still is.
    QTest::newRow("virtual desktop of two screens") << 1100.0 << 7 << 2 << 1.0 << 1.0;
    QTest::newRow("virtual desktop of one screen") << 1100.0 << 7 << 1 << 1.0 << 2.0;
    // The limit is not the divisor: 800 / 550 would be 1.45, yet 800 mm leaves the factor alone.
    QTest::newRow("800 mm is not wider") << 800.0 << 3 << 1 << 1.0 << 1.0;
    // An infinite width must be caught, otherwise it would make the font factor infinite.
    QTest::newRow("infinite width") << std::numeric_limits<double>::infinity() << 3 << 1 << 1.0
                                    << 1.0;
}

void TstGlobalContext::wideScreenFontFactor()
{
    QFETCH(double, widthMm);
    QFETCH(int, flags);
    QFETCH(int, screens);
    QFETCH(double, factor);
    QFETCH(double, effective);

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25, widthMm, quint8(flags),
                                        quint8(screens));
    QCOMPARE(context->effectiveFontFactor(factor), effective);
    const QString line = QStringLiteral("Der Bildschirm ist breiter als 55cm. Die Schriftgroesse "
                                        "wird mit dem Faktor %1 angepasst.")
                             .arg(widthMm / 550.0);
    // The adjustment is logged once when it takes place and not at all when the factor stays. The
    // wording and the number must match the logged line exactly.
    QCOMPARE(fixture.log().count(line), effective != factor ? 1 : 0);
}

// Before a hardware-info record is installed the conversions use 96 dpi and say so once.
void TstGlobalContext::withoutRecordConvertsAt96Dpi()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QCOMPARE(context->mmToPixelX(25.4), 96);
    QCOMPARE(context->mmToPixelY(25.4), 96);
    QCOMPARE(context->snapToPixel(25.4), 25.4);
    // 5 mm at 25.4 / 96 mm per pixel is 18.9, rounded to 19. This is the fourth conversion in the
    // test, and the log below must still hold a single line.
    QCOMPARE(context->windowMarginPixels(), 19);
    QCOMPARE(fixture.log().count(QStringLiteral("Noch kein Hardware-Info-Satz installiert")), 1);
}

void TstGlobalContext::zeroDpiRecordFallsBackTo96Dpi()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ZWQbcrbhwinfo record;
    record.setValue<double>(56, std::numeric_limits<double>::infinity());  // 25.4 / 0
    record.setValue<double>(64, 0.3);
    context->setModel(GlobalContext::HardwareInfo, &record, true);
    // Just the unusable axis is replaced by 25.4 / 96; the vertical one keeps its 0.3, and 3 / 0.3
    // = 10.
    QCOMPARE(context->mmToPixelX(25.4), 96);
    QCOMPARE(context->mmToPixelY(3.0), 10);
    // The stored record holds the values the conversions use.
    QCOMPARE(context->getHardwareInfo().value<double>(56), 25.4 / 96.0);
    // Offset 24 is the horizontal resolution in dots per inch. It is corrected together with the
    // factor at 56, so that the two do not contradict each other.
    QCOMPARE(context->getHardwareInfo().value<double>(24), 96.0);
    QCOMPARE(context->getHardwareInfo().value<double>(64), 0.3);
    QCOMPARE(context->getRenderer()->mmPerPixelX(), 25.4 / 96.0);
    QCOMPARE(context->fiveMillimetrePixels(), 19);
    const QString log = fixture.log();
    QVERIFY(log.contains(QStringLiteral("es wird mit 96 dpi gerechnet")));
    // A record with a bad value is a different case from no record at all, so the message for the
    // latter must not appear.
    QVERIFY(!log.contains(QStringLiteral("Noch kein Hardware-Info-Satz")));
}

// Type 1 copies the record, gives the style a renderer of the record's resolution (the one
// renderer of the session, its factors updated), and logs the received model unless it came
// from a file.
void TstGlobalContext::hardwareInfoInstallation()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QSignalSpy received(context, &GlobalContext::notifyModelReceived);
    ZWQbcrbhwinfo record;
    // A value outside the factors, used to show that the record is taken over as a whole and not
    // field by field.
    record.setParevnr(17);
    record.setValue<double>(56, 0.25);
    record.setValue<double>(64, 0.3);
    record.setValue<double>(104, 4.0);
    context->setModel(GlobalContext::HardwareInfo, &record, false);
    QVERIFY(context->getRenderer());
    QCOMPARE(context->getRenderer()->mmPerPixelX(), 0.25);
    QCOMPARE(context->getRenderer()->mmPerPixelY(), 0.3);
    QCOMPARE(context->getStyle()->renderer(), context->getRenderer());
    QCOMPARE(context->getHardwareInfo().lenc(), 112u);
    QCOMPARE(context->getHardwareInfo().parevnr(), 17);
    QCOMPARE(QByteArray(context->getHardwareInfo().getPackage(), 112),
             QByteArray(record.getPackage(), 112));
    // Hardware info is used by the context itself; installing it does not emit the signal that a
    // model was received.
    QCOMPARE(received.count(), 0);
    QCOMPARE(fixture.log().count(QStringLiteral("Receive model from server: bcrbhwinfo")), 1);

    // The same again from a file: the same renderer with the new factors, so the style and
    // every painter holding it stay valid; no second log line.
    ZWRenderer *const renderer = context->getRenderer();
    // A design value is put into the renderer between the two installations. If the second one
    // replaced or reset the renderer, this value would be lost.
    ZWQbcsmoddes design;
    design.setValue<double>(352, 0.2);
    renderer->setDesignValues(design);
    record.setValue<double>(56, 0.5);
    context->setModel(GlobalContext::HardwareInfo, &record, true);
    QCOMPARE(context->getRenderer(), renderer);
    QCOMPARE(context->getRenderer()->mmPerPixelX(), 0.5);
    QCOMPARE(context->getRenderer()->mmPerPixelY(), 0.3);
    // 0.2 * 255 = 51. A tolerance is used because the value may lose some precision on its way
    // through the renderer.
    QVERIFY(qAbs(context->getRenderer()->lightnessDelta() - 0.2 * 255) < 1e-4);
    QCOMPARE(context->getStyle()->renderer(), renderer);
    QCOMPARE(fixture.log().count(QStringLiteral("Receive model from server: bcrbhwinfo")), 1);

    // A null model and a type without a model install nothing.
    context->setModel(GlobalContext::HardwareInfo, nullptr, false);
    context->setModel(GlobalContext::ContextModelType(5), &record, false);
    // Still 0.5 from the last valid record: neither call changed or cleared what was installed.
    QCOMPARE(context->getRenderer()->mmPerPixelX(), 0.5);
}

void TstGlobalContext::copySharesAndCopies()
{
    ContextFixture fixture;
    GlobalContext *source = fixture.context();
    ContextFixture::installHardwareInfo(source, 0.25, 0.25);
    User user;
    source->setUser(&user);
    source->setAppName(3, QStringLiteral("Orders"));
    source->setWindowOffset(QPoint(20, 30));
    // Only the address is of interest. The object is no NetworkApp, so nothing may be called
    // through this pointer.
    auto *app = reinterpret_cast<NetworkApp *>(this);
    source->registerNetworkApp(3, app);

    {
        // The copy lives in a block of its own, so that its destructor has run before the source
        // is checked again below.
        GlobalContext copy(*source);
        QCOMPARE(copy.objectName(), QStringLiteral("GlobalContextCopy"));
        // Shared.
        QCOMPARE(copy.getSettings(), source->getSettings());
        QCOMPARE(copy.getLogger(), source->getLogger());
        QCOMPARE(copy.getRenderer(), source->getRenderer());
        // The copy has no notifier of its own, so an error raised at the source's notifier is not
        // reported a second time through the copy.
        QCOMPARE(copy.findChild<ErrorNotifier *>(), nullptr);
        // Copied.
        QCOMPARE(copy.getUser(), &user);
        QCOMPARE(copy.getAppName(3), QStringLiteral("Orders"));
        QCOMPARE(copy.getWindowOffset(), QPoint(20, 30));
        QCOMPARE(copy.startTime(), source->startTime());
        QCOMPARE(QByteArray(copy.getHardwareInfo().getPackage(), 112),
                 QByteArray(source->getHardwareInfo().getPackage(), 112));
        QCOMPARE(copy.mmToPixelX(2.5), 10);
        // New in the copy.
        QVERIFY(copy.getStyle());
        QVERIFY(copy.getStyle() != source->getStyle());
        // The record itself is copied and conversions work at once, but the window margin starts
        // at 0 in a copy while the source has 20.
        QCOMPARE(copy.windowMarginPixels(), 0);
        QCOMPARE(copy.networkApp(3), nullptr);
        // The shared settings still belong to the source, so they are not deleted with the copy.
        // They are deleted with the source, which is why a copy must not use them beyond its
        // source's life.
        QCOMPARE(copy.getSettings()->parent(), source);

        // Changes to one do not reach the other.
        copy.setAppName(4, QStringLiteral("Print"));
        QCOMPARE(source->getAppName(4), QString());
    }
    // The copy released nothing the source uses.
    QVERIFY(source->getRenderer());
    QCOMPARE(source->getRenderer()->mmPerPixelX(), 0.25);
    QCOMPARE(source->getStyle()->renderer(), source->getRenderer());
    QCOMPARE(source->windowMarginPixels(), 20);
    QCOMPARE(source->networkApp(3), app);
    // Settings, texts and logger are each used once more, since a pointer that merely compares
    // equal would not show that the object behind it is gone.
    source->getSettings()->setValue(QStringLiteral("TEMP/after"), 1);
    QCOMPARE(source->trl(170), QStringLiteral("Error when creating the folder"));
    source->processModelError(135, QStringLiteral("after the copy"), krsGlobals::LogOnly);
    QVERIFY(fixture.log().contains(QStringLiteral("after the copy")));
}

// A print copy with its device's record converts for the device; the screen context does not.
void TstGlobalContext::copyConvertsForItsDevice()
{
    ContextFixture fixture;
    GlobalContext *source = fixture.context();
    ContextFixture::installHardwareInfo(source, 25.4 / 96.0, 25.4 / 96.0);
    ZWRenderer *screenRenderer = source->getRenderer();
    {
        GlobalContext copy(*source);
        // The renderer is shared at this moment, so the copy has to get a new one. Updating it in
        // place, as happens in hardwareInfoInstallation with a single context, would turn the
        // screen to 600 dpi as well.
        ContextFixture::installHardwareInfo(&copy, 25.4 / 600.0, 25.4 / 600.0);
        QCOMPARE(copy.mmToPixelX(25.4), 600);
        QCOMPARE(copy.mmToPixelY(25.4), 600);
        QVERIFY(copy.getRenderer() != screenRenderer);
        QCOMPARE(copy.getStyle()->renderer(), copy.getRenderer());
        QCOMPARE(source->mmToPixelX(25.4), 96);
        QCOMPARE(source->getRenderer(), screenRenderer);
    }
    QCOMPARE(source->getRenderer(), screenRenderer);
    // Asked of the renderer directly, after the copy has ended: it is still alive and still has
    // the factors for 96 dpi.
    QCOMPARE(screenRenderer->mmToPixels(25.4, true), 96);
}

// The source may install a new record (and drop its renderer) while a copy lives: the copy's
// renderer stays valid until the copy ends.
void TstGlobalContext::copyOutlivesSourceRenderer()
{
    ContextFixture fixture;
    GlobalContext *source = fixture.context();
    ContextFixture::installHardwareInfo(source, 0.25, 0.25);
    GlobalContext copy(*source);
    // This time the source installs while its renderer is shared, and it is the source that moves
    // on to a new one.
    ContextFixture::installHardwareInfo(source, 0.5, 0.5);
    QVERIFY(copy.getRenderer() != source->getRenderer());
    // 2.5 / 0.25 = 10 with the old factor; the source's new one would give 5.
    QCOMPARE(copy.getRenderer()->mmToPixels(2.5, true), 10);
}

void TstGlobalContext::symbolImageSize_data()
{
    // A given size is the smaller positive side in pixels, lowered to the next odd number: 2 mm is
    // 8 pixels and becomes 7, 2.25 mm is 9 and stays. Without a positive side the design's default
    // applies, which is not made odd.
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("buttonSymbol");
    QTest::addColumn<double>("designIcon");
    QTest::addColumn<double>("symbolFactor");
    QTest::addColumn<int>("size");
    // The width and height the record holds afterwards.
    QTest::addColumn<double>("recordSide");

    // 0.25 mm per pixel throughout.
    QTest::newRow("3 x 2 mm: the smaller side, 8 made odd") << 3.0 << 2.0 << 4.0 << 5.0 << 1.0 << 7 << -1.0;
    QTest::newRow("odd size kept") << 2.25 << 2.75 << 0.0 << 0.0 << 1.0 << 9 << -1.0;
    QTest::newRow("width only") << 2.0 << 0.0 << 0.0 << 0.0 << 1.0 << 7 << -1.0;
    QTest::newRow("height only") << -1.0 << 3.0 << 0.0 << 0.0 << 1.0 << 11 << -1.0;
    QTest::newRow("below half a pixel still one pixel") << 0.1 << 0.1 << 0.0 << 0.0 << 1.0 << 1 << -1.0;
    // The bound of 4096 is even, so the step to an odd number does not follow it. It keeps a
    // nonsensical record from asking for an enormous image.
    QTest::newRow("absurd size bounded") << 1e12 << 1e12 << 0.0 << 0.0 << 1.0 << 4096 << -1.0;
    // 4 mm * 1.5 = 6 mm, which is 24 pixels. The computed size is written back into the record as
    // both width and height. The button's symbol size goes before the design's icon size, which
    // the next row uses.
    QTest::newRow("button symbol size times factor, even kept")
        << 0.0 << 0.0 << 4.0 << 5.0 << 1.5 << 24 << 6.0;
    QTest::newRow("design icon size without a button symbol size")
        << 0.0 << 0.0 << 0.0 << 5.0 << 1.0 << 20 << 5.0;
    // The last resort is fixed in pixels, and the record receives its length: 29 * 0.25 = 7.25 mm.
    // A symbol factor of 0 ends here too, because the product is no usable size.
    QTest::newRow("no design size: 29 pixels") << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << 29 << 7.25;
    QTest::newRow("symbol factor 0: 29 pixels") << 0.0 << 0.0 << 4.0 << 5.0 << 0.0 << 29 << 7.25;
}

void TstGlobalContext::symbolImageSize()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, buttonSymbol);
    QFETCH(double, designIcon);
    QFETCH(double, symbolFactor);
    QFETCH(int, size);
    QFETCH(double, recordSide);

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    installSymbolDesign(context, buttonSymbol, designIcon, symbolFactor);

    ZWQbcgsym symbol;
    // The type given to setValue sets how many bytes are written, so it has to be the type of the
    // field. Offset 8 selects the symbol; width and height are the doubles at 88 and 96.
    symbol.setValue<quint8>(8, 12);
    symbol.setValue<quint8>(9, 3);
    symbol.setValue<float>(16, 1.0f);
    symbol.setValue<double>(88, width);
    symbol.setValue<double>(96, height);
    int result = 1;
    const QImage image = context->renderSymbolImage(symbol, &result);
    QCOMPARE(image.size(), QSize(size, size));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(result, int(ZWRenderer::Ok));
    // A negative value in the row means that the record must keep the sides it came with.
    if (recordSide < 0.0) {
        QCOMPARE(symbol.value<double>(88), width);
        QCOMPARE(symbol.value<double>(96), height);
    } else {
        QCOMPARE(symbol.value<double>(88), recordSide);
        QCOMPARE(symbol.value<double>(96), recordSide);
    }
}

// The disc (symbol 12) is filled with the foreground colour and outlined in the background
// colour; the corners stay transparent.
void TstGlobalContext::symbolImageColours()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    // The order follows the need: the resolution creates the renderer, the design supplies the
    // default size of 4 mm, and the colours serve the calls that name none.
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    installSymbolDesign(context, 4.0, 0.0, 1.0);
    installSymbolColours(context);

    const QImage design = context->symbolImage(12, 0.0f, 16);
    // The size asked for is 16 pixels, lowered to odd, so that the symbol has a true centre pixel.
    QCOMPARE(design.size(), QSize(15, 15));
    QCOMPARE(centre(design), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(design.pixel(0, 0)), 0);
    // The outline is looked for along the whole middle row rather than at a fixed pixel, as its
    // exact place depends on line width and smoothing. The fill is pure red, so any blue comes
    // from the outline.
    bool outlined = false;
    for (int x = 0; x < design.width(); ++x)
        outlined = outlined || qBlue(design.pixel(x, design.height() / 2)) > 0;
    QVERIFY(outlined);

    const QImage given = context->symbolImageColored(12, 90.0f, 1.0f, QColor(0, 255, 0), QColor());
    // This call takes no size and uses the default, 4 mm / 0.25 = 16 pixels, which stays even.
    QCOMPARE(given.size(), QSize(16, 16));
    QCOMPARE(centre(given), qRgb(0, 255, 0));

    const QImage fallback = context->symbolImageColored(12, 0.0f, 1.0f, QColor(), QColor());
    // An invalid QColor means "not given", and the installed model's foreground takes its place.
    QCOMPARE(centre(fallback), qRgb(255, 0, 0));

    // The scale is the symbol's opacity.
    const QImage faint = context->symbolImageColored(12, 0.0f, 0.0f, QColor(0, 255, 0), QColor());
    QCOMPARE(qAlpha(centre(faint)), 0);

    ZWQbcgsym unknown;
    unknown.setValue<quint8>(8, 200);
    int result = 0;
    const QImage empty = context->renderSymbolImage(unknown, &result);
    QCOMPARE(result, int(ZWRenderer::UnknownKind));
    // An unknown symbol still yields an image of the default size, fully transparent, so a caller
    // can draw it without a special case. The reason is told through the result.
    QCOMPARE(empty.size(), QSize(16, 16));
    QCOMPARE(qAlpha(centre(empty)), 0);
}

void TstGlobalContext::fontFactorOfConfiguration()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25, 1100.0);
    QByteArray configuration = recordBytes(144, 'i', 1);
    // The configured factor of 1.5 meets a screen of 1100 mm: 1.5 * 1100 / 550 = 3.0. The getter
    // thus returns the adjusted factor, not the one in the record.
    put(configuration, 16, 1.5);
    KrsCon krsCon(configuration.constData());
    context->setModel(GlobalContext::ClientConfiguration, &krsCon, true);
    QCOMPARE(context->getFontFactor(), 3.0);
}

// The class with Q_OBJECT is defined in a source file, so the code moc generates for it has to be
// included here, after the class; without it the slots could not be found or linked.
KRS_TEST_MAIN(TstGlobalContext)
#include "tst_globalcontext.moc"
