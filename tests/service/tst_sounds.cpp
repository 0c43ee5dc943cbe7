/*
 * Checks the process-wide sound functions: which files count as sounds, what playing a name does,
 * and when the player module is loaded. There is no sound object; the list of sounds, the player
 * factory and the module path are shared state, so they are set before each test and reset after
 * it. Sounds are loaded from the context's file folder first and then played by name, without the
 * ending. playSound() returns true when it failed, which is why successful plays are checked with
 * a negation. Most tests record the played paths through a silent player, while the last two use
 * the program's own player.
 */
#include "krstest.h"

#include "builtfiles.h"
#include "contextfixture.h"
#include "silentplayer.h"
#include "service/globalcontext.h"
#include "service/sounds.h"

#include <QDir>
#include <QFile>

namespace {

// Asks the context for the folder instead of fixing a path, so the test writes where loadSounds()
// will read.
QString fileFolder(GlobalContext *context)
{
    QString folder;
    QString detail;
    context->path(folder, GlobalContext::FileFolder, detail);
    // Every fixture shares HOME: start from an empty folder.
    QDir(folder).removeRecursively();
    // removeRecursively() deletes the folder itself as well, so it has to be made again before
    // files can be created in it.
    QDir().mkpath(folder);
    return folder;
}

// A valid WAV file of a few milliseconds of silence (16-bit mono, 8 kHz).
void writeSilence(const QString &path)
{
    // 80 samples at 8000 per second are 10 ms, and at two bytes each 160 bytes of data.
    const quint32 samples = 80;
    QByteArray data;
    // Appends the number as it lies in memory, which on a little-endian machine is the byte order
    // WAV wants.
    auto u32 = [&data](quint32 v) { data.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&data](quint16 v) { data.append(reinterpret_cast<const char *>(&v), 2); };
    data.append("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 36 + 160 = 196, for a file of 204
    // bytes.
    u32(36 + samples * 2);
    // The blank belongs to the chunk name, which has to be four characters long.
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    // Bytes per second: 8000 samples of 2 bytes. The block size of 2 and the 16 bits below have to
    // agree with it.
    u32(16000);
    u16(2);
    u16(16);
    data.append("data");
    u32(samples * 2);
    data.append(QByteArray(int(samples * 2), '\0'));
    QFile file(path);
    // A failing QVERIFY leaves this helper only; the test is marked as failed but its remaining
    // lines still run.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Four bytes are no playable sound. That is enough for the tests using it, because loading goes by
// the file name and playing goes through SilentPlayer.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
}

} // namespace

class TstSounds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsTwoOrMore_data();
    void loadsTwoOrMore();
    void noSoundPlaysNothing();
    void missingSoundReportsPath();
    void addedSoundsPlayBeforeLoad();
    void missingModuleIsLoggedOnce();
    void moduleLoadsOnFirstPlay();

private:
    // Paths in the order they were played. The players get a pointer to this list, so it has to
    // outlive them; cleanup() unloads the sounds while it still exists.
    QStringList m_played;
};

void TstSounds::init()
{
    m_played.clear();
    setSoundPlayerFactory([this](const QString &path) {
        return std::make_unique<SilentPlayer>(path, &m_played);
    });
}

// Leaves nothing for the next test: a sound still in the list would count as loaded, and
// loadSounds() would then not read the new folder. An empty factory brings back the program's own
// player.
void TstSounds::cleanup()
{
    unloadSounds();
    setSoundPlayerFactory(SoundPlayerFactory());
    setSoundModulePath(QString());
}

void TstSounds::loadsTwoOrMore_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("two") << QStringList{"n5start.wav", "camera-shutter.wav"} << true;
    // One file is below the minimum of two, so its name does not play either.
    QTest::newRow("one counts as none") << QStringList{"n5start.wav"} << false;
    QTest::newRow("others are not sounds") << QStringList{"a.wav", "b.mp3", "c.txt"} << false;
}

void TstSounds::loadsTwoOrMore()
{
    QFETCH(QStringList, files);
    QFETCH(bool, loaded);
    ContextFixture fixture;
    const QString folder = fileFolder(fixture.context());
    for (const QString &file : files)
        touch(folder + QLatin1Char('/') + file);
    // A folder with a sound's ending has to be passed over. Counted as a file, it would make two
    // in the rows with a single .wav and turn their result to loaded.
    QDir().mkpath(folder + QStringLiteral("/unter.wav"));

    QCOMPARE(loadSounds(fixture.context()), loaded);
    const QString log = fixture.log();
    // Files are logged as found even when there are too few: the one-file row logs 1 line and
    // still returns false.
    QCOMPARE(log.count(QStringLiteral("Sound file available:")), files.filter(QStringLiteral(".wav")).count());
    QCOMPARE(playSound(QStringLiteral("n5start")), !loaded);
    if (loaded) {
        QCOMPARE(m_played, QStringList{folder + QStringLiteral("/n5start.wav")});
        // Loaded once: a second call does not read the folder again.
        QFile::remove(folder + QStringLiteral("/camera-shutter.wav"));
        // Reading the folder again would find one file and return false. True, with still 2 log
        // lines, shows that the list was kept.
        QVERIFY(loadSounds(fixture.context()));
        QCOMPARE(fixture.log().count(QStringLiteral("Sound file available:")), 2);
        QVERIFY(!playSound(QStringLiteral("camera-shutter")));
    } else {
        QVERIFY(m_played.isEmpty());
    }
}

// Switched off is not an error: loading succeeds, and playing reports no failure, not even for a
// name that does not exist.
void TstSounds::noSoundPlaysNothing()
{
    ContextFixture fixture([](QSettings &settings) { settings.setValue("SYSTEM/NoSound", true); });
    const QString folder = fileFolder(fixture.context());
    touch(folder + QStringLiteral("/a.wav"));
    touch(folder + QStringLiteral("/b.wav"));
    QVERIFY(loadSounds(fixture.context()));
    QString error;
    QVERIFY(!playSound(QStringLiteral("a"), error));
    QVERIFY(!playSound(QStringLiteral("gibtsnicht"), error));
    QVERIFY(error.isEmpty());
    QVERIFY(m_played.isEmpty());
}

void TstSounds::missingSoundReportsPath()
{
    ContextFixture fixture;
    const QString folder = fileFolder(fixture.context());
    touch(folder + QStringLiteral("/a.wav"));
    touch(folder + QStringLiteral("/b.wav"));
    QVERIFY(loadSounds(fixture.context()));
    QString error;
    QVERIFY(playSound(QStringLiteral("fehlt"), error));
    const QString path = folder + QStringLiteral("/fehlt.wav");
    // The wording before the path is left open; just the path at the end, after a blank, is fixed.
    QVERIFY2(error.endsWith(QLatin1Char(' ') + path), qPrintable(error));
    QVERIFY(m_played.isEmpty());
    const QStringList lines = fixture.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.filter(path).isEmpty());
    QVERIFY(lines.filter(path).last().trimmed().endsWith(path));
}

void TstSounds::addedSoundsPlayBeforeLoad()
{
    // Before any load there is no folder: a sound added under its own path plays by that name
    // only when it lies where the name points.
    QVERIFY(addSound(QStringLiteral("/x.wav")));
    QString error;
    QVERIFY(!playSound(QStringLiteral("x"), error));
    QCOMPARE(m_played, QStringList{"/x.wav"});
    QVERIFY(playSound(QStringLiteral("y"), error));
    // The text has to match letter for letter.
    QCOMPARE(error, QStringLiteral("No Sound fond"));
    // A list that holds a sound counts as loaded.
    ContextFixture fixture;
    // One added sound is enough here, although a folder with one file counts as none.
    QVERIFY(loadSounds(fixture.context()));
}

void TstSounds::missingModuleIsLoggedOnce()
{
    // The program's own player: without its module the sound stays silent, the program goes on
    // and the log names the module looked for, once.
    setSoundPlayerFactory(SoundPlayerFactory());
    const QString missing = QDir::temp().filePath(QStringLiteral("keinmodul/libkrs_sound.so"));
    setSoundModulePath(missing);
    ContextFixture fixture;
    const QString folder = fileFolder(fixture.context());
    writeSilence(folder + QStringLiteral("/n5start.wav"));
    writeSilence(folder + QStringLiteral("/camera-shutter.wav"));
    QVERIFY(loadSounds(fixture.context()));
    // Loading the list does not look for the module yet; the first play does.
    QVERIFY(!fixture.log().contains(QStringLiteral("Sound-Modul")));
    // A missing module is no failure to the caller: false, as for a sound that played.
    QVERIFY(!playSound(QStringLiteral("n5start")));
    QVERIFY(!playSound(QStringLiteral("camera-shutter")));
    const QStringList lines = fixture.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList reported = lines.filter(QStringLiteral("Sound-Modul nicht geladen"));
    // Two plays, one line: the failed attempt is remembered and not reported again.
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().contains(missing), qPrintable(reported.first()));
}

void TstSounds::moduleLoadsOnFirstPlay()
{
    setSoundPlayerFactory(SoundPlayerFactory());
    setSoundModulePath(BuiltFiles::soundModule());
    ContextFixture fixture;
    const QString folder = fileFolder(fixture.context());
    // Real WAV data instead of touch(), because the program's own player gets these files.
    writeSilence(folder + QStringLiteral("/n5start.wav"));
    writeSilence(folder + QStringLiteral("/camera-shutter.wav"));
    QVERIFY(loadSounds(fixture.context()));
    // Loading the sounds does not load the player yet.
    QVERIFY(!fixture.log().contains(QStringLiteral("Sound-Modul geladen")));
    // Three plays of two sounds share one module, so the log line below appears once and not per
    // sound or per play.
    QVERIFY(!playSound(QStringLiteral("n5start")));
    QVERIFY(!playSound(QStringLiteral("camera-shutter")));
    QVERIFY(!playSound(QStringLiteral("n5start")));
    QCOMPARE(fixture.log().count(QStringLiteral("Sound-Modul geladen: ") + BuiltFiles::soundModule()), 1);
    QVERIFY(!fixture.log().contains(QStringLiteral("Sound-Modul nicht geladen")));
}

KRS_TEST_MAIN(TstSounds)
#include "tst_sounds.moc"
