/*
 * Tests an icon cache that answers from memory, from PNG files sorted into folders by model and
 * width, or from built-in pictures, and that asks a server by signal for what it lacks. The tests
 * build a setup on a temporary folder, put a container on it, and judge the outcome by return
 * values, signal spies, the log file and the files on disk. clearIcons() is the call that reloads
 * the cache from disk; insertIcon() takes in a received icon and queues it, and saveIconsToCache()
 * then writes the queue. A second container on the same setup stands for a program restart: it
 * shares nothing with the first but the disk and the settings.
 */
#include "krstest.h"

#include "craftedimages.h"
#include "model/iconcacheentry.h"
#include "model/iconcontainer.h"
#include "records/zwqrecords.h"
#include "service/logger.h"
#include "zwzeit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include <unistd.h>

namespace {

// Builds the raw 144-byte record a model object is constructed from. The array starts zero-filled,
// so every byte not set here stays zero, and an empty name gives a model without a name.
QByteArray iconModelBytes(const QByteArray &name)
{
    QByteArray bytes(144, '\0');
    // The record carries its own length in its first four bytes, copied as the number lies in
    // memory and so in the byte order of the machine.
    const quint32 lenc = 144;
    std::memcpy(bytes.data(), &lenc, 4);
    bytes[4] = 's';
    bytes[5] = 13;
    // Copies at most 16 bytes and never reads past the end of a shorter name. "standard" fills
    // bytes 8 to 15 and leaves the rest zero; a name of 20 bytes would be cut to its first 16.
    std::memcpy(bytes.data() + 8, name.constData(), size_t(qMin(name.size(), 16)));
    return bytes;
}

// One plain colour over the whole area, so that reading a single pixel is enough to tell which
// picture came back.
QImage square(int pixels, QColor color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// An icon cache on a settings file, a log and an icon folder of its own.
struct IconSetup
{
    // The byte array is a temporary that ends with this initializer, so it is there only while the
    // model is being constructed.
    explicit IconSetup(bool cacheAllowed = true, const QByteArray &modelName = "standard")
        : settings(dir.path() + QStringLiteral("/krs.conf"), QSettings::IniFormat),
          model(iconModelBytes(modelName).constData())
    {
        // The settings are filled in before the logger and the containers are built, because both
        // are handed this object.
        settings.setValue(QStringLiteral("PATHS/BasePath"), dir.path());
        settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
        settings.setValue(QStringLiteral("SYSTEM/LogThreshold"), 1);
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), cacheAllowed);
        logger = std::make_unique<Logger>(&settings, LoggingWorker::KeepStandardError);
        // Without a parent the unique_ptr is the sole owner. A parent destroyed earlier would
        // delete the logger too and leave the pointer dangling.
        logger->setParent(nullptr);
        logger->setEnabled(true);
    }

    std::unique_ptr<IconContainer> makeContainer()
    {
        // The container gets addresses of members of this setup. The tests therefore declare the
        // setup first, so that it is destroyed after its containers. Each call gives a new
        // container on the same folder.
        return std::make_unique<IconContainer>(&model, iconFolder(), logger.get(), &settings);
    }

    QString iconFolder() const { return dir.path() + QStringLiteral("/ico"); }
    // Reads the file anew on each call, so a test sees what has been logged up to that moment. A
    // file that cannot be opened gives an empty text, and a search for a message in it then fails.
    QString log() const
    {
        QFile file(logger->logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Places a picture where the cache looks for it, without going through a container. The model
    // folder is fixed, so this fits only a setup with the default model name. The width only
    // chooses the folder; it is not checked against the picture.
    void writeIconFile(int width, const QString &name, const QImage &image) const
    {
        const QString folder = iconFolder() + QStringLiteral("/standard/") + QString::number(width);
        QDir().mkpath(folder);
        // On failure QVERIFY marks the test as failed but returns from this helper only, so the
        // calling test runs on.
        QVERIFY(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // The order of these members matters. They are built from top to bottom, so the folder exists
    // before the settings file is placed in it. They are destroyed in reverse, so the logger and
    // the settings are gone before the folder is removed.
    QTemporaryDir dir;
    QSettings settings;
    ZWQbcsmodico model;
    std::unique_ptr<Logger> logger;
};

// Lists full paths through all subfolders, sorted because the iterator promises no order and the
// tests compare whole lists. A folder that does not exist gives an empty list.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// Makes an entry as if it had come from the server: the file name carries the suffix, while the
// tests look the icon up without it. The nominal size is set apart from the picture. The tests
// hand the entry to insertIcon() and do not delete it afterwards.
IconCacheEntry *receivedIcon(const QString &name, int pixels, QColor color)
{
    auto *entry = new IconCacheEntry(name + QStringLiteral(".png"), square(pixels, color));
    entry->setSize(pixels);
    return entry;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the rows for the slot of the same name, which then runs once per row. Each test has its own
// temporary folder, so none depends on what another left behind.
class TstIconContainer : public QObject
{
    Q_OBJECT

private slots:
    void requestIcon_data();
    void requestIcon();
    void requestIconRepeatedAndMissing();
    void iconFallsBackToResourceAndRequests();
    void builtInIconsFoundByName_data();
    void builtInIconsFoundByName();
    void missingBuiltInIconKeepsMenuPlace();
    void iconFromDiskFile();
    void iconFromDiskFileNotWrittenBack();
    void iconOrMissing_data();
    void iconOrMissing();
    void overlapedIconComposesReplacements();
    void diskCacheWritesAndReplacesSizes();
    void savedInTheFolderOfItsNominalSize_data();
    void savedInTheFolderOfItsNominalSize();
    void cacheFileReplacedNotRewritten();
    void damagedCacheFile_data();
    void damagedCacheFile();
    void diskCacheOff();
    void reloadWithoutFilesDatesTheCheckAtAllBits_data();
    void reloadWithoutFilesDatesTheCheckAtAllBits();
    void reloadFromDiskAtNextStart();
    void updateAllIcons();
    void markIconUpdatedDeletesCachedFile();
    void plainNames_data();
    void plainNames();
    void hostileNames_data();
    void hostileNames();
    void hostileModelName();
    void modelChangeRenewsIcons();
};

// The column "sent" holds the size the signal must carry; an invalid size there means that no
// signal may be sent. "logged" is a piece of text that must turn up in the log.
void TstIconContainer::requestIcon_data()
{
    QTest::addColumn<QByteArray>("modelName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QSize>("sent");
    QTest::addColumn<QString>("logged");

    QTest::newRow("empty name") << QByteArray("standard") << QString() << QSize(16, 16) << false
                                << QSize() << QStringLiteral("[154]");
    QTest::newRow("model without name") << QByteArray() << QStringLiteral("chart") << QSize(16, 16)
                                        << false << QSize() << QStringLiteral("[155]");
    // A default QSize is invalid, with -1 for both sides, and leads to a request for 32 by 32.
    QTest::newRow("no size asks 32") << QByteArray("standard") << QStringLiteral("chart") << QSize()
                                     << true << QSize(32, 32)
                                     << QStringLiteral("[161]");
    // QSize(24, 0) counts as valid for isValid(), since neither side is negative, yet it has no
    // area. It must take the same way to 32 by 32 as a missing size, not ask for 24.
    QTest::newRow("zero height asks 32") << QByteArray("standard") << QStringLiteral("chart")
                                         << QSize(24, 0) << true << QSize(32, 32)
                                         << QStringLiteral(" size = 32 'chart' ctx");
    QTest::newRow("given size") << QByteArray("standard") << QStringLiteral("chart")
                                << QSize(48, 48) << true << QSize(48, 48)
                                << QStringLiteral(" size = 48 'chart' ctx");
    // The server is asked for the part before the first ".", which these names lack.
    QTest::newRow("dot") << QByteArray("standard") << QStringLiteral(".") << QSize(16, 16) << false
                         << QSize() << QStringLiteral("Icon '.' wird nicht angefragt");
    QTest::newRow("two dots") << QByteArray("standard") << QStringLiteral("..") << QSize(16, 16)
                              << false << QSize() << QStringLiteral("Icon '..' wird nicht angefragt");
    QTest::newRow("three dots") << QByteArray("standard") << QStringLiteral("...") << QSize(16, 16)
                                << false << QSize() << QStringLiteral("Icon '...' wird nicht angefragt");
}

void TstIconContainer::requestIcon()
{
    QFETCH(QByteArray, modelName);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, answer);
    QFETCH(QSize, sent);
    QFETCH(QString, logged);

    IconSetup setup(true, modelName);
    const auto container = setup.makeContainer();
    // The spy has to exist before the request, as it records only signals sent after its
    // construction.
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    QCOMPARE(container->requestIcon(name, QStringLiteral("ctx"), size), answer);
    QCOMPARE(need.count(), sent.isValid() ? 1 : 0);
    if (sent.isValid()) {
        QCOMPARE(need.at(0).at(0).toString(), name);
        QCOMPARE(need.at(0).at(1).toSize(), sent);
        QCOMPARE(container->iconState(name), IconContainer::Requested);
    }
    // The log itself serves as the failure message, so a row that fails shows what was logged
    // instead.
    QVERIFY2(setup.log().contains(logged), qPrintable(setup.log()));
}

void TstIconContainer::requestIconRepeatedAndMissing()
{
    IconSetup setup;
    const auto container = setup.makeContainer();
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    // The second request for the same name also answers true but sends nothing, because the icon
    // is already being waited for. Hence one signal for two calls.
    QVERIFY(container->requestIcon(QStringLiteral("chart"), QStringLiteral("a")));
    QVERIFY(container->requestIcon(QStringLiteral("chart"), QStringLiteral("b")));
    QCOMPARE(need.count(), 1);

    // After this call the icon counts as not available, so the next request is refused with false
    // and the signal count stays at 1.
    container->markIconUpdated(QStringLiteral("chart"), QSize(32, 32), QStringLiteral("gone"));
    QCOMPARE(container->iconState(QStringLiteral("chart")), IconContainer::NotAvailable);
    QVERIFY(setup.log().contains(QStringLiteral("[163]")));
    QVERIFY(!container->requestIcon(QStringLiteral("chart"), QStringLiteral("c")));
    QCOMPARE(need.count(), 1);

    // An arriving icon ends the "not available" state.
    container->insertIcon(receivedIcon(QStringLiteral("chart"), 32, Qt::red));
    QCOMPARE(container->iconState(QStringLiteral("chart")), IconContainer::Present);
    QVERIFY(container->hasIcon(QStringLiteral("chart")));
}

// The built-in picture only bridges the gap: icon() returns it at once and still asks the server
// for the icon.
void TstIconContainer::iconFallsBackToResourceAndRequests()
{
    IconSetup setup;
    const auto container = setup.makeContainer();
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    const QIcon icon = container->icon(QStringLiteral("login"));
    const QImage expected = QIcon(QStringLiteral(":/icons/login")).pixmap(32).toImage();
    // Without this check the test could pass on nothing, since two null images compare as equal
    // when the resource is absent.
    QVERIFY(!expected.isNull());
    QCOMPARE(icon.pixmap(32).toImage(), expected);
    QCOMPARE(need.count(), 1);
    QVERIFY(setup.log().contains(QStringLiteral("'login' defaultIcon")));
    // Unknown everywhere: an empty icon, still requested.
    QVERIFY(container->icon(QStringLiteral("nirgends")).isNull());
    QCOMPARE(need.count(), 2);
}

void TstIconContainer::builtInIconsFoundByName_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"icon_fehlt", "fehlt", "blank_b00", "login", "krs", "pass_vergessen",
                             "pass_edit", "abbruch"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Each built-in picture is found by the name the server uses, without a suffix, and is the same
// picture at every size as the resource of that name.
void TstIconContainer::builtInIconsFoundByName()
{
    QFETCH(QString, name);
    const QIcon icon = IconContainer::builtInIcon(name);
    const QIcon byName(QStringLiteral(":/icons/") + name);
    // The size is compared before the content, because QIcon does not enlarge a bitmap. A resource
    // that stops at 64 pixels would give the same too small image on both sides at 256, and only
    // the size check would notice.
    for (const int pixels : {16, 64, 256}) {
        const QImage image = icon.pixmap(pixels).toImage();
        QCOMPARE(image.size(), QSize(pixels, pixels));
        QCOMPARE(image, byName.pixmap(pixels).toImage());
    }
    QVERIFY(QFile::exists(IconContainer::builtInPath(name)));

    IconSetup setup;
    const auto container = setup.makeContainer();
    // There is no file in this new setup's icon folder, so the container has to fall through to
    // the resource as well.
    QCOMPARE(container->icon(name).pixmap(32).toImage(), byName.pixmap(32).toImage());
}

// A name without a built-in picture draws nothing, yet a menu makes room for its icon as for a
// missing picture file, so the texts of the window menu stay where they were.
void TstIconContainer::missingBuiltInIconKeepsMenuPlace()
{
    const QIcon blank = IconContainer::builtInIcon(QStringLiteral("nicht_eingebaut"));
    const QIcon missingFile(QStringLiteral(":/icons/nicht_eingebaut"));
    // Compared with what QIcon itself does for a missing file, not with a fixed value, so the test
    // does not depend on how QIcon treats such a path.
    QCOMPARE(blank.isNull(), missingFile.isNull());
    QVERIFY(blank.pixmap(16).isNull());
    QCOMPARE(blank.actualSize(QSize(16, 16)), missingFile.actualSize(QSize(16, 16)));
    QVERIFY(!QFile::exists(IconContainer::builtInPath(QStringLiteral("nicht_eingebaut"))));

    // Builds a new menu per call, so the two widths differ only if the icons make them differ. The
    // text is the same for both.
    const auto menuWidth = [](const QIcon &icon) {
        QMenu menu;
        menu.addAction(new QAction(icon, QStringLiteral("Screenshot"), &menu)); // owned by the menu
        return menu.sizeHint().width();
    };
    QCOMPARE(menuWidth(blank), menuWidth(missingFile));
}

void TstIconContainer::iconFromDiskFile()
{
    // Even with the disk cache off the 256 file is tried.
    IconSetup setup(false);
    // The picture goes into the folder for 256 because icon() tries that one file directly.
    setup.writeIconFile(256, QStringLiteral("chart"), square(256, Qt::blue));
    const auto container = setup.makeContainer();
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    QSignalSpy update(container.get(), &IconContainer::notifyIconUpdate);
    // clearIcons() has not run, so nothing was loaded beforehand and icon() has to find the file
    // itself. Having found it, it reports an update and does not ask the server.
    const QIcon icon = container->icon(QStringLiteral("chart"));
    QCOMPARE(icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    QCOMPARE(need.count(), 0);
    QCOMPARE(update.count(), 1);
    QVERIFY(container->hasIcon(QStringLiteral("chart")));
}

void TstIconContainer::iconFromDiskFileNotWrittenBack()
{
    // The icon check asks for what changed since the oldest cached file: a file read and
    // written back would make an icon changed on the server meanwhile look current.
    IconSetup setup;
    setup.writeIconFile(256, QStringLiteral("chart"), square(256, Qt::blue));
    const QString file = setup.iconFolder() + QStringLiteral("/standard/256/chart.png");
    // A time well in the past, so that a file written again during the test would show the current
    // time and be told apart.
    const QDateTime stamp = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:00"), Qt::ISODate);
    {
        // setFileTime() needs an open file. The block closes it again before the container reads
        // the picture.
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const auto container = setup.makeContainer();
    QCOMPARE(container->icon(QStringLiteral("chart")).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    // Answers true although there is nothing to write: an icon that came from disk is not queued
    // for saving.
    QVERIFY(container->saveIconsToCache(20));
    QCOMPARE(QFileInfo(file).lastModified(), stamp);
    QVERIFY(container->hasIcon(QStringLiteral("chart")));
}

void TstIconContainer::iconOrMissing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown everywhere") << QStringLiteral("unbekannt");
    // The program's own pictures of these names do not stand in for the server's.
    QTest::newRow("built-in info") << QStringLiteral("info");
    QTest::newRow("built-in hilfe") << QStringLiteral("hilfe");
    QTest::newRow("built-in login") << QStringLiteral("login");
}

void TstIconContainer::iconOrMissing()
{
    QFETCH(QString, name);
    IconSetup setup;
    const auto container = setup.makeContainer();
    // Loads the state a program start would have. After this call the cache holds icon_fehlt, the
    // picture shown for missing icons, even with an empty disk cache.
    container->clearIcons();
    // Starts as the opposite of what is expected, so a call that never sets it fails the test.
    bool found = true;
    const QIcon missing = container->iconOrMissing(name, QStringLiteral("ctx"), &found);
    QVERIFY(!found);
    QCOMPARE(missing.pixmap(24).toImage(),
             QIcon(QStringLiteral(":/icons/icon_fehlt")).pixmap(24).toImage());
    QCOMPARE(container->iconState(name), IconContainer::Requested);

    container->insertIcon(receivedIcon(QStringLiteral("da"), 16, Qt::green));
    // The flag is still false from the call before, so the true checked next has to come from this
    // one.
    const QIcon present = container->iconOrMissing(QStringLiteral("da"), QString(), &found);
    QVERIFY(found);
    QCOMPARE(present.pixmap(16).toImage().pixelColor(1, 1), QColor(Qt::green));
}

// Neither layer is known here. The missing background is replaced by "blank_b00" and the missing
// foreground by "fehlt", and both real names are still requested from the server.
void TstIconContainer::overlapedIconComposesReplacements()
{
    IconSetup setup;
    const auto container = setup.makeContainer();
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    const QImage result = container->overlapedIcon(QStringLiteral("bg"), QStringLiteral("fg"),
                                                   QSize())
                              .pixmap(32)
                              .toImage();
    QCOMPARE(result.size(), QSize(32, 32));

    QStringList requested;
    // The names are gathered and looked up one by one, so the order of the requests and repeated
    // ones do not matter.
    for (const QList<QVariant> &call : qAsConst(need))
        requested << call.at(0).toString();
    QVERIFY(requested.contains(QStringLiteral("bg")));
    QVERIFY(requested.contains(QStringLiteral("fg")));

    // "fehlt" drawn over the transparent "blank_b00".
    QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    painter.drawImage(0, 0, QIcon(QStringLiteral(":/icons/fehlt")).pixmap(32, 32).toImage());
    painter.end();
    // QImage compares the format too, so the result is brought to the format of the expected
    // picture first. Otherwise equal pixels could count as different.
    QCOMPARE(result.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

void TstIconContainer::diskCacheWritesAndReplacesSizes()
{
    IconSetup setup;
    const auto container = setup.makeContainer();
    container->clearIcons();
    container->insertIcon(receivedIcon(QStringLiteral("chart"), 256, Qt::red));
    // insertIcon() only queues the icon; the file appears with saveIconsToCache().
    QCOMPARE(container->saveQueueCount(), 1);
    QVERIFY(container->saveIconsToCache(20));
    const QString big = setup.iconFolder() + QStringLiteral("/standard/256/chart.png");
    QVERIFY(QFile::exists(big));
    QCOMPARE(QImage(big).pixelColor(3, 3), QColor(Qt::red));

    // The same icon at another size replaces the file of the old size.
    container->insertIcon(receivedIcon(QStringLiteral("chart"), 32, Qt::yellow));
    // The old file is gone as soon as the new icon is inserted, before anything is saved. Were it
    // left, a reload would find the same name in two size folders.
    QVERIFY(!QFile::exists(big));
    QVERIFY(container->saveIconsToCache(20));
    QCOMPARE(QImage(setup.iconFolder() + QStringLiteral("/standard/32/chart.png")).size(),
             QSize(32, 32));
}

// "nominal" is the size set on the entry, "pictures" the images added to it in that order, and
// "kept" the size of the one that must reach the disk.
void TstIconContainer::savedInTheFolderOfItsNominalSize_data()
{
    QTest::addColumn<int>("nominal");
    QTest::addColumn<QList<int>>("pictures");
    QTest::addColumn<int>("kept");
    QTest::newRow("picture of its size") << 32 << QList<int>{32} << 32;
    QTest::newRow("larger picture") << 32 << QList<int>{48} << 48;
    QTest::newRow("two pictures: the last is kept") << 32 << QList<int>{32, 16} << 16;
}

// Folder and content come from different sources: the folder from the nominal size, the picture
// from the last image added. With nominal 32 and pictures 32 and 16, the file is
// standard/32/chart.png and holds 16 by 16 pixels.
void TstIconContainer::savedInTheFolderOfItsNominalSize()
{
    QFETCH(int, nominal);
    QFETCH(QList<int>, pictures);
    QFETCH(int, kept);
    IconSetup setup;
    const auto container = setup.makeContainer();
    container->clearIcons();
    auto *entry = new IconCacheEntry(QStringLiteral("chart.png"));
    entry->setSize(nominal);
    // Only the image that should survive is blue. In the row with 32 and 16 the first is red, so
    // the colour shows which of the two was written.
    for (const int pixels : pictures)
        entry->addImage(square(pixels, pixels == kept ? Qt::blue : Qt::red));
    container->insertIcon(entry);
    QVERIFY(container->saveIconsToCache(20));
    const QString folder = setup.iconFolder() + QStringLiteral("/standard");
    const QString file = folder + QLatin1Char('/') + QString::number(nominal) + QStringLiteral("/chart.png");
    // The whole tree below the model folder must hold this one file, so a second copy under 48 or
    // 16 would be noticed.
    QCOMPARE(filesBelow(folder), QStringList{file});
    QCOMPARE(QImage(file).size(), QSize(kept, kept));
    QCOMPARE(QImage(file).pixelColor(1, 1), QColor(Qt::blue));

    // After a restart the icon is back at that size, and a new icon of another size drops the
    // old file.
    const auto second = setup.makeContainer();
    second->clearIcons();
    QVERIFY(second->hasIcon(QStringLiteral("chart"), QSize(kept, kept)));
    second->insertIcon(receivedIcon(QStringLiteral("chart"), 24, Qt::green));
    QVERIFY(!QFile::exists(file));
}

void TstIconContainer::cacheFileReplacedNotRewritten()
{
    // A second name for the old file shows whether it was rewritten in place (a write cut off
    // half-way would leave a broken icon) or replaced by a finished new one.
    IconSetup setup;
    setup.writeIconFile(32, QStringLiteral("chart"), square(32, Qt::red));
    const QString file = setup.iconFolder() + QStringLiteral("/standard/32/chart.png");
    const QString otherName = setup.dir.path() + QStringLiteral("/zweiter-name.png");
    // A hard link gives the same file a second name; link() answers 0 on success and works only
    // within one file system, which holds as both paths lie in the setup's folder. The second name
    // is outside the icon folder, so the cache does not pick it up.
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(otherName).constData()), 0);

    const auto container = setup.makeContainer();
    container->clearIcons();
    container->insertIcon(receivedIcon(QStringLiteral("chart"), 32, Qt::blue));
    QVERIFY(container->saveIconsToCache(20));
    QCOMPARE(QImage(file).pixelColor(2, 2), QColor(Qt::blue));
    QCOMPARE(QImage(otherName).pixelColor(2, 2), QColor(Qt::red));
    // No temporary file may stay beside the finished one, as the reload reads these folders.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files),
             QStringList{QStringLiteral("chart.png")});
}

void TstIconContainer::damagedCacheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray png;
    {
        // The block closes the buffer before its bytes are used, so the array holds the complete
        // picture.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square(32, Qt::red).save(&buffer, "PNG");
    }
    QTest::newRow("not a picture") << QByteArray("\x89PNG kaputt");
    // The closing chunk of a PNG takes 12 bytes. Cutting 20 removes it and 8 bytes of the chunk
    // before, while the header stays readable, so the damage shows only after decoding has begun.
    QTest::newRow("cut short") << png.left(png.size() - 20);
    QTest::newRow("empty") << QByteArray();
    // At four bytes a pixel, 8192 by 8192 needs 256 MiB of memory. The cache has to turn it down
    // like the broken files.
    QTest::newRow("decompression bomb") << CraftedImages::pngBomb(8192, 8192);
}

void TstIconContainer::damagedCacheFile()
{
    QFETCH(QByteArray, content);
    IconSetup setup;
    // Both places are needed: the reload goes through the size folders, while icon() on a
    // container without a reload tries the 256 file directly.
    for (const int width : {32, 256}) {
        const QString folder = setup.iconFolder() + QStringLiteral("/standard/") + QString::number(width);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/chart.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto container = setup.makeContainer();
    container->clearIcons();
    QVERIFY(!container->hasIcon(QStringLiteral("chart")));
    // The files' times still date the icon check.
    qint64 oldest = std::numeric_limits<quint32>::max();
    for (const int width : {32, 256}) {
        const QFileInfo file(setup.iconFolder() + QStringLiteral("/standard/") + QString::number(width)
                             + QStringLiteral("/chart.png"));
        // The check time counts in minutes, so the file times are converted before they are
        // compared. Taking the smaller of the two keeps the test right even when a minute ends
        // between the two writes.
        oldest = std::min<qint64>(oldest, zwzeitToMinutes(file.lastModified().toSecsSinceEpoch(), nullptr));
    }
    QCOMPARE(container->oldestIconTime(), quint32(oldest));
    QVERIFY(setup.log().contains(QStringLiteral("chart.png")));

    // Asked for, the icon goes to the server again, by both ways of asking.
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    bool found = true;
    container->iconOrMissing(QStringLiteral("chart"), QStringLiteral("ctx"), &found);
    QVERIFY(!found);
    QCOMPARE(need.count(), 1);
    // This container has not been reloaded, so icon() meets the damaged 256 file itself. It must
    // treat it as absent, return an empty icon and ask the server.
    const auto fresh = setup.makeContainer();
    QSignalSpy freshNeed(fresh.get(), &IconContainer::notifyNeedIcon);
    QVERIFY(fresh->icon(QStringLiteral("chart")).isNull());
    QCOMPARE(freshNeed.count(), 1);
    QVERIFY(!fresh->hasIcon(QStringLiteral("chart")));
}

// The three ways a reload can find no file: it may not look, there is no folder, or the folder is
// empty.
void TstIconContainer::reloadWithoutFilesDatesTheCheckAtAllBits_data()
{
    QTest::addColumn<bool>("cacheAllowed");
    QTest::addColumn<bool>("emptyFolder");
    QTest::newRow("disk cache off") << false << false;
    QTest::newRow("no icon folder") << true << false;
    QTest::newRow("empty size folder") << true << true;
}

// Every reload starts the check time at all bits set and lowers it by the files it reads.
void TstIconContainer::reloadWithoutFilesDatesTheCheckAtAllBits()
{
    QFETCH(bool, cacheAllowed);
    QFETCH(bool, emptyFolder);
    IconSetup setup(cacheAllowed);
    if (emptyFolder)
        QVERIFY(QDir().mkpath(setup.iconFolder() + QStringLiteral("/standard/32")));
    const auto container = setup.makeContainer();
    // Zero is the lowest value possible. A reload that only lowered the time without resetting it
    // first would leave 0, so the largest value afterwards proves the reset.
    container->setOldestIconTime(0);
    container->clearIcons();
    QCOMPARE(container->oldestIconTime(), std::numeric_limits<quint32>::max());
}

// With the setting off, a reload skips the file in the 32 folder and a received icon is neither
// queued nor written. Saving with an empty queue still answers true.
void TstIconContainer::diskCacheOff()
{
    IconSetup setup(false);
    setup.writeIconFile(32, QStringLiteral("alt"), square(32, Qt::red));
    const auto container = setup.makeContainer();
    container->clearIcons();
    QVERIFY(!container->hasIcon(QStringLiteral("alt")));
    container->insertIcon(receivedIcon(QStringLiteral("neu"), 32, Qt::red));
    QCOMPARE(container->saveQueueCount(), 0);
    QVERIFY(container->saveIconsToCache(20));
    QVERIFY(!QFile::exists(setup.iconFolder() + QStringLiteral("/standard/32/neu.png")));
}

void TstIconContainer::reloadFromDiskAtNextStart()
{
    IconSetup setup;
    {
        // The block ends the first container, so what the second one knows can only have come from
        // the files.
        const auto first = setup.makeContainer();
        first->clearIcons();
        first->insertIcon(receivedIcon(QStringLiteral("chart"), 32, Qt::magenta));
        first->insertIcon(receivedIcon(QStringLiteral("baum"), 32, Qt::green));
        first->insertIcon(receivedIcon(QStringLiteral("zahn"), 16, Qt::blue));
        QVERIFY(first->saveIconsToCache(20));
    }
    // The check asks for what changed since the oldest cached file, wherever it is listed.
    const QDateTime stamp = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:00"), Qt::ISODate);
    // The oldest file is put in the middle on purpose. By path the order is zahn, baum, chart,
    // with zahn 300 days and chart one hour later than baum. A reload that kept the time of the
    // first or the last file read would fail.
    const QList<QPair<QString, QDateTime>> stamps = {
        {QStringLiteral("/standard/16/zahn.png"), stamp.addDays(300)},
        {QStringLiteral("/standard/32/baum.png"), stamp},
        {QStringLiteral("/standard/32/chart.png"), stamp.addSecs(3600)},
    };
    for (const auto &entry : stamps) {
        QFile touched(setup.iconFolder() + entry.first);
        QVERIFY2(touched.open(QIODevice::ReadWrite), qPrintable(entry.first));
        QVERIFY(touched.setFileTime(entry.second, QFileDevice::FileModificationTime));
    }

    const auto second = setup.makeContainer();
    second->clearIcons();
    QVERIFY(second->hasIcon(QStringLiteral("chart")));
    QCOMPARE(second->icon(QStringLiteral("chart")).pixmap(32).toImage().pixelColor(4, 4),
             QColor(Qt::magenta));
    // The time of baum.png, in minutes, is the expected result although other files were read
    // besides it.
    QCOMPARE(second->oldestIconTime(),
             quint32(zwzeitToMinutes(stamp.toSecsSinceEpoch(), nullptr)));
    // No such file was written, so the reload adds this picture by itself.
    QVERIFY(second->hasIcon(QStringLiteral("icon_fehlt")));
}

// The update covers icons in different states: "a" was received, "b" only requested and "c" only
// marked as updated. icon_fehlt joins them because clearIcons() put it into the cache.
void TstIconContainer::updateAllIcons()
{
    IconSetup setup;
    const auto container = setup.makeContainer();
    container->clearIcons();
    container->insertIcon(receivedIcon(QStringLiteral("a"), 16, Qt::red));
    container->requestIcon(QStringLiteral("b"), QString());
    container->markIconUpdated(QStringLiteral("c"), QSize(16, 16), QString());
    // Created only now, so the request for "b" made above is not counted among those of the
    // update.
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    container->updateAllIcons();
    QStringList names;
    for (const QList<QVariant> &call : qAsConst(need)) {
        names << call.at(0).toString();
        // The size is 256 for each of them, even for "a", which is held at 16.
        QCOMPARE(call.at(1).toSize(), QSize(256, 256));
    }
    // Sorted because the order of the requests is not part of what is tested.
    names.sort();
    QCOMPARE(names, QStringList({"a", "b", "c", "icon_fehlt"}));
}

void TstIconContainer::markIconUpdatedDeletesCachedFile()
{
    IconSetup setup;
    setup.writeIconFile(32, QStringLiteral("weg"), square(32, Qt::red));
    const auto container = setup.makeContainer();
    QSignalSpy update(container.get(), &IconContainer::notifyIconUpdate);
    // clearIcons() has not run, so the container does not hold this icon yet. The file is found by
    // the name and the size given in the call.
    QVERIFY(container->markIconUpdated(QStringLiteral("weg"), QSize(32, 32), QStringLiteral("x")));
    QVERIFY(!QFile::exists(setup.iconFolder() + QStringLiteral("/standard/32/weg.png")));
    QCOMPARE(update.count(), 1);
    // Nothing left to delete: the answer says so.
    QVERIFY(!container->markIconUpdated(QStringLiteral("weg"), QSize(32, 32), QString()));

    // The files of the sizes the cache held go too: left behind, they would make the icon
    // present again at the next start.
    setup.writeIconFile(256, QStringLiteral("alt"), square(256, Qt::red));
    // The reload makes the container aware of the 256 version, which the next call needs.
    container->clearIcons();
    QVERIFY(container->hasIcon(QStringLiteral("alt")));
    // The call names 32 while the only file lies under 256, so deleting by the given size alone
    // would miss it.
    QVERIFY(container->markIconUpdated(QStringLiteral("alt"), QSize(32, 32), QString()));
    QVERIFY(!QFile::exists(setup.iconFolder() + QStringLiteral("/standard/256/alt.png")));
    const auto restarted = setup.makeContainer();
    restarted->clearIcons();
    QVERIFY(!restarted->hasIcon(QStringLiteral("alt")));
}

void TstIconContainer::plainNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("letters") << QStringLiteral("chart");
    QTest::newRow("underscore and digits") << QStringLiteral("blank_b00");
    QTest::newRow("hyphen and dot") << QStringLiteral("pass-edit.png");
    QTest::newRow("umlaut") << QStringLiteral("größe");
    QTest::newRow("space") << QStringLiteral("op fer");
    QTest::newRow("plus") << QStringLiteral("a+b");
    QTest::newRow("colon") << QStringLiteral("c:opfer");
    QTest::newRow("tilde") << QStringLiteral("~opfer");
}

// Such a name is written to the disk cache and found there after a restart, without asking the
// server again.
void TstIconContainer::plainNames()
{
    QFETCH(QString, name);
    QVERIFY(IconContainer::isSafeFileName(name));

    IconSetup setup;
    // A name with a dot, such as "pass-edit.png", need not be looked up in the form its file has.
    // nameOf() gives the form the cache uses, whereas the file path below keeps the full name.
    const QString iconName = IconCacheEntry::nameOf(name + QStringLiteral(".png"));
    {
        const auto first = setup.makeContainer();
        first->clearIcons();
        first->insertIcon(receivedIcon(name, 32, Qt::magenta));
        QVERIFY(first->saveIconsToCache(20));
    }
    QCOMPARE(filesBelow(setup.iconFolder()),
             QStringList{setup.iconFolder() + QStringLiteral("/standard/32/") + name + QStringLiteral(".png")});
    const auto second = setup.makeContainer();
    second->clearIcons();
    QSignalSpy need(second.get(), &IconContainer::notifyNeedIcon);
    bool found = false;
    const QIcon icon = second->iconOrMissing(iconName, QStringLiteral("ctx"), &found);
    // Found, the right colour and no request together show that the picture came from the disk of
    // the first run.
    QVERIFY(found);
    QCOMPARE(icon.pixmap(32).toImage().pixelColor(4, 4), QColor(Qt::magenta));
    QCOMPARE(need.count(), 0);
}

void TstIconContainer::hostileNames_data()
{
    QTest::addColumn<QString>("name");
    // Seen from standard/32, this name leads two folders up, to opfer.png directly in the icon
    // folder.
    QTest::newRow("parent folder") << QStringLiteral("../../opfer");
    QTest::newRow("separator") << QStringLiteral("sub/opfer");
    QTest::newRow("backslash") << QStringLiteral("sub\\opfer");
    QTest::newRow("dots only") << QStringLiteral("..");
    QTest::newRow("control character") << QStringLiteral("op\nfer");
    // The literal is split because "f" and "e" are hexadecimal digits; written in one piece, they
    // would be read as part of the escape.
    QTest::newRow("escape character") << QStringLiteral("op\x1b" "fer");
    QTest::newRow("dot only") << QStringLiteral(".");
    QTest::newRow("three dots") << QStringLiteral("...");
    QTest::newRow("leading dot") << QStringLiteral(".versteckt");
}

// Puts a file where the name would lead and checks that neither deleting nor saving touches it.
// The name is refused for files and requests, yet an icon received under it is still kept in
// memory when nameOf() leaves something of it.
void TstIconContainer::hostileNames()
{
    QFETCH(QString, name);
    QVERIFY(!IconContainer::isSafeFileName(name));

    IconSetup setup;
    // A file the name points at from the size folder.
    const QString sizeFolder = setup.iconFolder() + QStringLiteral("/standard/32");
    // Also creates "sub", so that the row "sub/opfer" leads to a place that really exists.
    QDir().mkpath(sizeFolder + QStringLiteral("/sub"));
    // Resolves the dots, so "../../opfer" becomes the plain path of a file that can be created and
    // checked.
    const QString victim = QDir::cleanPath(sizeFolder + QLatin1Char('/') + name + QStringLiteral(".png"));
    QFile file(victim);
    // The rows with a line break, a backslash or just ".." get no file. For them the checks below
    // show that none appears.
    if (!name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\\')) && name != QStringLiteral("..")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
    }
    const bool existed = QFile::exists(victim);

    const auto container = setup.makeContainer();
    // Both ways of deleting have to answer false, even in the rows where a file does lie at that
    // path.
    QVERIFY(!container->markIconUpdated(name, QSize(32, 32), QString()));
    QVERIFY(!container->deleteCachedIconFile(32, name + QStringLiteral(".png")));
    QCOMPARE(QFile::exists(victim), existed);

    // Never asked for, in no form: the server would be asked for the part before the first ".".
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);
    bool found = true;
    container->iconOrMissing(name, QStringLiteral("ctx"), &found);
    QVERIFY(!found);
    // The returned icon does not matter here. The call is made because icon() is the second way
    // that could send a request.
    container->icon(name);
    QCOMPARE(need.count(), 0);

    // Received under such a name, nothing reaches the disk.
    const QStringList before = filesBelow(setup.iconFolder());
    // Built directly instead of with receivedIcon(), which would append ".png"; the name has to
    // arrive exactly as the row gives it.
    auto *entry = new IconCacheEntry(name, square(32, Qt::red));
    entry->setSize(32);
    container->insertIcon(entry);
    // Kept in memory all the same.
    if (!IconCacheEntry::nameOf(name).isEmpty())
        QVERIFY(container->hasIcon(IconCacheEntry::nameOf(name)));
    container->saveIconsToCache(20);
    QCOMPARE(filesBelow(setup.iconFolder()), before);
    if (existed) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
}

// A model name becomes a folder name, so it is held to the same rule as icon names. For this one
// iconDir() is empty, nothing is written, and saving still answers true. The refused name has to
// appear in the log.
void TstIconContainer::hostileModelName()
{
    IconSetup setup(true, "../../x");
    const auto container = setup.makeContainer();
    QCOMPARE(container->iconDir(), QString());
    container->clearIcons();
    container->insertIcon(receivedIcon(QStringLiteral("chart"), 32, Qt::red));
    QVERIFY(container->saveIconsToCache(20));
    QVERIFY(!QDir(setup.dir.path() + QStringLiteral("/x")).exists());
    // Not even the icon folder above the model's own may be created.
    QVERIFY(!QDir(setup.iconFolder()).exists());
    QVERIFY(setup.log().contains(QStringLiteral("../../x")));
}

void TstIconContainer::modelChangeRenewsIcons()
{
    IconSetup setup;
    const auto container = setup.makeContainer();
    container->clearIcons();
    container->insertIcon(receivedIcon(QStringLiteral("chart"), 32, Qt::red));
    QSignalSpy need(container.get(), &IconContainer::notifyNeedIcon);

    // Same name: only the pointer changes.
    const ZWQbcsmodico same(iconModelBytes("standard").constData());
    // The object is another one but carries the same name. The cache compares names, not
    // addresses, so no icon is requested again.
    container->setIconModel(&same);
    QCOMPARE(need.count(), 0);

    const ZWQbcsmodico other(iconModelBytes("hell").constData());
    container->setIconModel(&other);
    // The cache takes on the new name and logs the old and the new one together.
    QCOMPARE(container->iconModelName(), QStringLiteral("hell"));
    QVERIFY(setup.log().contains(QStringLiteral("[159]")));
    QVERIFY(setup.log().contains(QStringLiteral("standard M2 = hell")));
    // Only the received icon is asked for again. icon_fehlt is in the cache as well since
    // clearIcons(), but it is left out here, unlike in updateAllIcons().
    QCOMPARE(need.count(), 1);
    QCOMPARE(need.at(0).at(0).toString(), QStringLiteral("chart"));
    // Renewal asks for 256 by 256 although the icon was held at 32.
    QCOMPARE(need.at(0).at(1).toSize(), QSize(256, 256));
}

// The test class is defined in this source file and not in a header, so its generated meta-object
// code has to be included after it.
KRS_TEST_MAIN(TstIconContainer)
#include "tst_iconcontainer.moc"
