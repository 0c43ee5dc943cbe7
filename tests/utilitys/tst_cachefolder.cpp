/*
 * Checks which folder a CacheFolder built from a base and a sub path may empty, and which paths it
 * takes from the settings. The clear rows build documents and links under the home folder, call
 * clear and then look at the disk as well as at the returned reason, so a refusal counts only if
 * the documents are still there. The fromSettings rows write a small settings file and compare the
 * two path parts without clearing anything. Both start from the empty home folder that init leaves
 * behind.
 */
#include "krstest.h"

#include "utilitys/cachefolder.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

// "@" stands for the home folder, "%h" for its name.
QString expand(QString text)
{
    // With the home folder /tmp/t1, "@/.." becomes "/tmp/t1/.." and "%h/krs" becomes "t1/krs". The
    // name goes in first, so a "%h" inside the home path itself is not replaced.
    text.replace(QStringLiteral("%h"), QFileInfo(QDir::homePath()).fileName());
    text.replace(QLatin1Char('@'), QDir::homePath());
    return text;
}

// A failing QVERIFY leaves just this helper; the caller runs on with the test already marked as
// failed.
void writeFile(const QString &path)
{
    // QFile::open creates no folders, so the parents have to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("document");
}

} // namespace

// Settings name the folder that is emptied at exit; a damaged or hostile one must never empty
// the base folder, the home folder, the configuration folder or anything outside the base.
class TstCacheFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void clear_data();
    void clear();
    void fromSettings_data();
    void fromSettings();
};

// Runs before each data row and deletes everything in the home folder, so the program must be
// started with a home folder made for the tests.
void TstCacheFolder::init()
{
    const QDir home(QDir::homePath());
    // Hidden and System are needed to list dot files and links whose target has already been
    // removed.
    for (const QString &entry : home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QFileInfo info(home.filePath(entry));
        // A link is removed as a link. Some rows link to the home folder or the base, and
        // following such a link would delete the target's contents instead.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

void TstCacheFolder::clear_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QStringList>("links");   // "link=target"
    QTest::addColumn<QString>("documents");   // where a document and a sub-folder with one lie
    QTest::addColumn<QString>("refusal");     // part of the log reason; empty when cleared

    QTest::newRow("default file folder") << "@/krs/" << "cache/files" << QStringList() << "@/krs/cache/files"
                                         << QString();
    // The folder is named through the link while the documents lie at the real place, so clearing
    // has to work across the link.
    QTest::newRow("base behind a link") << "@/linked/" << "cache/files" << QStringList{"@/linked=@/krs"}
                                        << "@/krs/cache/files" << QString();
    // The leading slash does not make the sub path start at the root: "@/krs" and "/cache/files"
    // give "@/krs/cache/files".
    QTest::newRow("absolute sub lies below the base") << "@/krs" << "/cache/files" << QStringList()
                                                      << "@/krs/cache/files" << QString();
    QTest::newRow("empty sub is the base") << "@/krs/" << "" << QStringList() << "@/krs" << "base folder itself";
    QTest::newRow("dot is the base") << "@/krs/" << "." << QStringList() << "@/krs" << "base folder itself";
    QTest::newRow("root sub is the base") << "@/krs/" << "/" << QStringList() << "@/krs" << "base folder itself";
    QTest::newRow("dot dot leaves the base") << "@/krs/" << ".." << QStringList() << "@"
                                             << "does not lie below the base";
    // "cache/.." is back at the base and the second ".." leaves it, so the path ends at
    // "@/outside".
    QTest::newRow("dot dots inside") << "@/krs/" << "cache/../../outside" << QStringList() << "@/outside"
                                     << "does not lie below the base";
    // As text this path lies below the base; only following the link shows that it ends in the
    // home folder.
    QTest::newRow("link out to the home folder") << "@/krs/" << "cache/away" << QStringList{"@/krs/cache/away=@"}
                                                 << "@" << "does not lie below the base";
    QTest::newRow("link back to the base") << "@/krs/" << "cache/self" << QStringList{"@/krs/cache/self=@/krs"}
                                           << "@/krs" << "base folder itself";
    QTest::newRow("base is the home folder") << "@" << "" << QStringList() << "@" << "base folder itself";
    // The home folder does lie below this base, so the test for being below the base cannot refuse
    // it. The expected text also occurs in "holds the home folder", so either reason passes.
    QTest::newRow("sub names the home folder") << "@/.." << "%h" << QStringList() << "@" << "home folder";
    // Below the root or a folder holding home lie /tmp and /etc: no such base clears anything.
    QTest::newRow("base is the root") << "/" << "@/krs/cache/files" << QStringList() << "@/krs/cache/files"
                                      << "holds the home folder or is the root";
    QTest::newRow("base holds the home folder") << "@/.." << "%h/krs/cache/files" << QStringList()
                                                << "@/krs/cache/files" << "holds the home folder";
    QTest::newRow("configuration folder") << "@/krs/" << "config" << QStringList() << "@/krs/config"
                                          << "configuration folder";
    QTest::newRow("no base") << "" << "cache/files" << QStringList() << "@/krs/cache/files" << "no base folder";
}

void TstCacheFolder::clear()
{
    QFETCH(QString, base);
    QFETCH(QString, sub);
    QFETCH(QStringList, links);
    QFETCH(QString, documents);
    QFETCH(QString, refusal);

    const QString folder = expand(documents);
    // One document lies directly in the folder and one in a sub-folder, so clearing has to go down
    // into sub-folders.
    writeFile(folder + QStringLiteral("/document.txt"));
    writeFile(folder + QStringLiteral("/inner/inner.txt"));
    for (const QString &link : links) {
        // The text is split after it is expanded, which works as long as the home path holds no
        // "=".
        const QStringList parts = expand(link).split(QLatin1Char('='));
        QVERIFY(QDir().mkpath(parts[1]));
        // The link's own parent, such as "@/krs/cache", may not exist yet, and QFile::link does
        // not create it.
        QVERIFY(QDir().mkpath(QFileInfo(parts[0]).absolutePath()));
        QVERIFY(QFile::link(parts[1], parts[0]));
    }

    const CacheFolder cache(expand(base), expand(sub));
    QString reason;
    const bool cleared = cache.clear(&reason);
    QCOMPARE(cleared, refusal.isEmpty());
    // Asked after clear, so the answer must be the same once the folder has been emptied.
    QCOMPARE(cache.mayClear(), refusal.isEmpty());
    QCOMPARE(QFile::exists(folder + QStringLiteral("/document.txt")), !refusal.isEmpty());
    QCOMPARE(QFile::exists(folder + QStringLiteral("/inner/inner.txt")), !refusal.isEmpty());
    if (refusal.isEmpty()) {
        // Emptied, not gone.
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        QVERIFY(reason.isEmpty());
        // For the base behind a link this is the path below "@/krs", not the one below "@/linked".
        QCOMPARE(cache.resolvedPath(), QFileInfo(folder).canonicalFilePath());
    } else {
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        // The reason must name the configured sub path; with an empty sub this holds for any
        // reason.
        QVERIFY2(reason.contains(expand(sub)), qPrintable(reason));
    }
}

void TstCacheFolder::fromSettings_data()
{
    QTest::addColumn<QStringList>("settings"); // "key=value" in the group PATHS
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("sub");

    QTest::newRow("fresh file folder") << QStringList() << "FilePath" << "@/krs/" << "cache/files";
    QTest::newRow("fresh icon folder") << QStringList() << "IconPath" << "@/krs/" << "cache/ico";
    QTest::newRow("fresh log folder") << QStringList() << "LogPath" << "@/krs/" << "log";
    // CachePath replaces the "cache" part of the default and the folder's own name stays: "c2" and
    // "mod" give "c2/mod".
    QTest::newRow("cache path moves the default") << QStringList{"CachePath=c2"} << "ModelPath" << "@/krs/"
                                                  << "c2/mod";
    QTest::newRow("own value") << QStringList{"BasePath=/data", "FilePath=docs"} << "FilePath" << "/data"
                               << "docs";
    // A missing key gives the default, a key present with no value gives an empty sub path, which
    // clear refuses as the base folder itself.
    QTest::newRow("empty value stays empty") << QStringList{"FilePath="} << "FilePath" << "@/krs/" << "";
}

void TstCacheFolder::fromSettings()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, key);
    QFETCH(QString, base);
    QFETCH(QString, sub);

    QSettings file(QDir::homePath() + QStringLiteral("/krs.conf"), QSettings::IniFormat);
    for (const QString &entry : settings) {
        // The first "=" ends the key, so "FilePath=" stores an empty value under PATHS/FilePath.
        const int equals = entry.indexOf(QLatin1Char('='));
        file.setValue(QStringLiteral("PATHS/") + entry.left(equals), entry.mid(equals + 1));
    }
    const CacheFolder cache = CacheFolder::fromSettings(file, key);
    QCOMPARE(cache.baseFolder(), expand(base));
    QCOMPARE(cache.subFolder(), sub);
}

KRS_TEST_CORE_MAIN(TstCacheFolder)

#include "tst_cachefolder.moc"
