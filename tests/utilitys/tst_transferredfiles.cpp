/*
 * Checks which files TransferredFiles::removeIn() deletes and which entries its list keeps, using
 * real files and links below the home folder. A row names its files relative to that folder; the
 * test creates them, notes some, removes or replaces some behind the list's back, and then
 * compares disk and list with the row. Two smaller tests cover repeated notes and pruning. Since
 * init() deletes whole folders there, QDir::homePath() must point to a folder that holds nothing
 * of value.
 */
#include "krstest.h"

#include "utilitys/transferredfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString underHome(const QString &relative)
{
    return QDir::homePath() + QLatin1Char('/') + relative;
}

// A failed QVERIFY returns only from this helper: the test is marked as failed, but the caller
// goes on.
void writeHomeFile(const QString &relative)
{
    const QString path = underHome(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("content");
}

} // namespace

// Leaving without caching deletes from the file folder only what the client wrote there itself:
// the list of those files survives the run, and a file someone else put in the folder, a file
// in a sub-folder or one reached through a link stays.
class TstTransferredFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void removeIn_data();
    void removeIn();
    void noteKeepsOneLinePerFile();
    void pruneForgetsGoneFiles();
};

// Runs before each test function and each row, so none finds the files of the one before in these
// folders.
void TstTransferredFiles::init()
{
    QDir(underHome(QStringLiteral("krs"))).removeRecursively();
    QDir(underHome(QStringLiteral("other"))).removeRecursively();
    QDir(underHome(QStringLiteral(".ssh"))).removeRecursively();
}

void TstTransferredFiles::removeIn_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("present"); // files on disk before leaving
    QTest::addColumn<QStringList>("noted");   // what the client wrote itself
    QTest::addColumn<QStringList>("links");   // "link=target" below the home folder
    QTest::addColumn<QStringList>("gone");    // deleted at exit
    QTest::addColumn<QStringList>("listed");  // still on the list afterwards

    QTest::newRow("only the transferred files")
        << "krs/cache/files" << QStringList{"krs/cache/files/a.pdf", "krs/cache/files/mine.odt"}
        << QStringList{"krs/cache/files/a.pdf"} << QStringList{} << QStringList{"krs/cache/files/a.pdf"}
        << QStringList{};
    QTest::newRow("a folder of others") << ".ssh" << QStringList{".ssh/id_rsa", ".ssh/known_hosts"}
                                        << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    // Both files are noted, yet neither lies directly in the folder: they stay on disk and on the
    // list, and the returned count is 0.
    QTest::newRow("a sub-folder and another folder stay")
        << "krs/cache/files" << QStringList{"krs/cache/files/sub/b.txt", "other/c.txt"}
        << QStringList{"krs/cache/files/sub/b.txt", "other/c.txt"} << QStringList{} << QStringList{}
        << QStringList{"krs/cache/files/sub/b.txt", "other/c.txt"};
    QTest::newRow("a transferred file since replaced by a link")
        << "krs/cache/files" << QStringList{"other/secret.txt"} << QStringList{}
        << QStringList{"krs/cache/files/d.txt=other/secret.txt"} << QStringList{} << QStringList{};
    // The file is in none of present, gone and listed, so the test deletes it again after noting
    // it; removeIn() then counts nothing but still drops the entry.
    QTest::newRow("a file already gone is forgotten")
        << "krs/cache/files" << QStringList{} << QStringList{"krs/cache/files/e.txt"} << QStringList{}
        << QStringList{} << QStringList{};
}

void TstTransferredFiles::removeIn()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, present);
    QFETCH(QStringList, noted);
    QFETCH(QStringList, links);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, listed);

    QVERIFY(QDir().mkpath(underHome(folder)));
    for (const QString &file : present)
        writeHomeFile(file);
    for (const QString &file : noted) {
        writeHomeFile(file);
        TransferredFiles::note(underHome(file));
    }
    // A file noted while it was the client's own, swapped for a link to another file later.
    for (const QString &link : links) {
        const QStringList parts = link.split(QLatin1Char('='));
        writeHomeFile(parts.at(0));
        TransferredFiles::note(underHome(parts.at(0)));
        // The regular file has to go first, since QFile::link() does not replace an existing name.
        // That call takes the target first and the link's name second.
        QVERIFY(QFile::remove(underHome(parts.at(0))));
        QVERIFY(QFile::link(underHome(parts.at(1)), underHome(parts.at(0))));
    }
    for (const QString &file : noted) {
        if (!present.contains(file) && !listed.contains(file) && !gone.contains(file))
            QVERIFY(QFile::remove(underHome(file)));
    }

    // Only files really deleted count: 1 for the first row, 0 for a replaced link or a file
    // already gone.
    QCOMPARE(TransferredFiles::removeIn(underHome(folder)), gone.count());

    // A file in both present and noted is looked at twice, which changes nothing. One that the
    // test removed itself matches neither branch and is not asked about.
    for (const QString &file : present + noted) {
        if (gone.contains(file))
            QVERIFY2(!QFile::exists(underHome(file)), qPrintable(file));
        else if (present.contains(file) || listed.contains(file))
            QVERIFY2(QFile::exists(underHome(file)), qPrintable(file));
    }
    for (const QString &link : links)
        QVERIFY(QFile::exists(underHome(link.split(QLatin1Char('=')).at(1))));
    for (const QString &file : present + noted) {
        QCOMPARE(TransferredFiles::isNoted(underHome(file)), listed.contains(file));
    }
}

void TstTransferredFiles::noteKeepsOneLinePerFile()
{
    writeHomeFile(QStringLiteral("krs/cache/files/a.pdf"));
    TransferredFiles::note(underHome(QStringLiteral("krs/cache/files/a.pdf")));
    // The same file spelled with a detour through "..", which note() has to recognise. The count
    // below covers the whole list, so it also needs a list without entries from earlier tests.
    TransferredFiles::note(underHome(QStringLiteral("krs/cache/files/../files/a.pdf")));
    QFile list(TransferredFiles::listFile());
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll().count('\n'), 1);
}

void TstTransferredFiles::pruneForgetsGoneFiles()
{
    writeHomeFile(QStringLiteral("krs/cache/files/a.pdf"));
    writeHomeFile(QStringLiteral("krs/cache/files/b.pdf"));
    TransferredFiles::note(underHome(QStringLiteral("krs/cache/files/a.pdf")));
    TransferredFiles::note(underHome(QStringLiteral("krs/cache/files/b.pdf")));
    // Deleted without telling the list, so prune() has to find out by itself; b.pdf shows that it
    // does not simply empty the list.
    QVERIFY(QFile::remove(underHome(QStringLiteral("krs/cache/files/a.pdf"))));
    TransferredFiles::prune();
    QVERIFY(!TransferredFiles::isNoted(underHome(QStringLiteral("krs/cache/files/a.pdf"))));
    QVERIFY(TransferredFiles::isNoted(underHome(QStringLiteral("krs/cache/files/b.pdf"))));
}

KRS_TEST_CORE_MAIN(TstTransferredFiles)

#include "tst_transferredfiles.moc"
