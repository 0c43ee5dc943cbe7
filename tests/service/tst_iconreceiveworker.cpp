/*
 * Feeds hand-built icon records to an IconReceiveWorker and checks the signals it emits, the icons
 * that reach the IconContainer and the files of the disk cache. Small helpers lay out the bytes of
 * a record and turn them into a ZWQobject; ReceiverSetup supplies a receiver with its own
 * container, settings and temporary folder. Many tests pass records straight to processPackage in
 * the test's own thread, so the result can be checked on the next line. Others queue them through
 * processIncomingData while holding listenerMutex, and then have to wait for the receiver to work
 * them off. The last tests move the receiver, or the calls to it, into other threads to check
 * start-up, shutdown and simultaneous access.
 */
#include "krstest.h"

#include "craftedimages.h"
#include "model/iconcontainer.h"
#include "records/bcalltyp.h"
#include "records/zwqrecords.h"
#include "service/datatransferservice.h"
#include "service/iconreceiveworker.h"
#include "service/logger.h"
#include "utilitys/dispatcher.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Copies the value's raw bytes in the machine's own byte order; memcpy also works at offsets not
// aligned for T. The argument's type decides how much is written: a quint16 at offset 10 fills
// bytes 10 and 11, a quint32 at 0 fills bytes 0 to 3. There is no bounds check, so offset plus
// sizeof(T) must fit the record.
template <typename T>
void put(QByteArray &record, int offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// Builds the header shared by the test records: the stated length in bytes 0 to 3, the group
// letter in 4, the number in 5, everything else zero. The buffer's size and the stated length are
// separate arguments because they may differ: a chunk has a 16384 byte buffer but states only the
// bytes in use.
QByteArray recordBytes(char group, quint8 number, int size, quint32 lenc)
{
    QByteArray bytes(size, '\0');
    put(bytes, 0, lenc);
    bytes[4] = group;
    bytes[5] = char(number);
    return bytes;
}

// Hands over only a pointer, without the size, so the buffer must be as long as the record that
// its group and number announce. The caller owns the result.
std::unique_ptr<ZWQobject> makeRecord(const QByteArray &bytes)
{
    return RecordCatalogue::createRecord(bytes.constData());
}

// s/6: status at 8, size at 10, name at 24 (32), message at 56 (256).
std::unique_ptr<ZWQobject> iconHeader(quint8 status, const QByteArray &name, quint16 pixels,
                                      const QByteArray &message = QByteArray())
{
    // 312 is the end of the last field, 56 + 256. Texts that are too long are cut, shorter ones
    // stay padded with zeros, and a name of exactly 32 bytes fills its field without a terminating
    // zero.
    QByteArray bytes = recordBytes('s', 6, 312, 312);
    bytes[8] = char(status);
    put(bytes, 10, pixels);
    std::memcpy(bytes.data() + 24, name.constData(), size_t(qMin(name.size(), 32)));
    std::memcpy(bytes.data() + 56, message.constData(), size_t(qMin(message.size(), 256)));
    return makeRecord(bytes);
}

// d/1: the data after the 8 header bytes; the flag byte (7) gives the chunk's role.
std::unique_ptr<ZWQobject> iconChunk(const QByteArray &data, quint8 flags, quint32 lenc = 0)
{
    // A lenc of 0 means "state the true length", so 100 bytes of data give 108. Any other value is
    // written as it is, which lets a test state a length that does not match the data. The buffer
    // keeps its full 16384 bytes either way, 8 for the header and 16376 for data.
    QByteArray bytes = recordBytes('d', 1, 16384, lenc ? lenc : quint32(8 + data.size()));
    // As the tests use it: 1 means more chunks follow, 0 marks the last one, and 2 says that the
    // data is an error text from the server instead of a piece of the file.
    bytes[7] = char(flags);
    std::memcpy(bytes.data() + 8, data.constData(), size_t(qMin(data.size(), 16376)));
    return makeRecord(bytes);
}

// The pattern touches only columns 0, 7, 14 and so on, so the others keep the plain fill colour.
// guiAndTransferThreads relies on this when it recognises an icon by its pixel (1, 1).
QByteArray pngOf(int pixels, QColor color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(color);
    // A pattern that does not compress away, so the file needs several chunks when large.
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; x += 7)
            image.setPixelColor(x, y, QColor((x * 31 + y * 17) % 256, (x * y) % 256, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, as a buffer has no file suffix to derive it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// The records of one icon as the server sends it: the header and the file in full chunks.
std::vector<std::unique_ptr<ZWQobject>> iconRecords(const QByteArray &name, quint16 pixels,
                                                    const QByteArray &file)
{
    // The width in the header is independent of the file's real dimensions, so a test can let the
    // two disagree. The vector owns the records; a test either lends them with get() or gives them
    // away with release(), which leaves null pointers behind.
    std::vector<std::unique_ptr<ZWQobject>> records;
    records.push_back(iconHeader(0, name, pixels));
    constexpr int Step = 16376;
    // A file of 40000 bytes gives chunks of 16376, 16376 and 7248 bytes with the flags 1, 1, 0.
    // With an exact multiple such as 32752 the second chunk is already flagged as the last, and no
    // empty one follows. An empty file would give the header alone.
    for (int at = 0; at < file.size(); at += Step)
        records.push_back(iconChunk(file.mid(at, Step), at + Step >= file.size() ? 0 : 1));
    return records;
}

// The bytes of the s/13 record from which the icon model is built, with its name in the 16 bytes
// from offset 8. That name turns up again as a folder of the disk cache and in the c/7 request.
QByteArray iconModelBytes(const QByteArray &name)
{
    QByteArray bytes = recordBytes('s', 13, 144, 144);
    std::memcpy(bytes.data() + 8, name.constData(), size_t(qMin(name.size(), 16)));
    return bytes;
}

// A complete receiver with its surroundings, built anew by each test, so no cache, setting or file
// carries over to the next one. It creates no thread: the receiver lives in the thread that builds
// the setup. Tests that need it in another thread reset this one and create their own.
struct ReceiverSetup
{
    explicit ReceiverSetup(bool cacheAllowed = true)
        : settings(dir.path() + QStringLiteral("/krs.conf"), QSettings::IniFormat),
          model(iconModelBytes("standard").constData())
    {
        // The settings are filled before the logger and the container are created, since both are
        // given a pointer to them.
        settings.setValue(QStringLiteral("PATHS/BasePath"), dir.path());
        settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), cacheAllowed);
        logger = std::make_unique<Logger>(&settings, LoggingWorker::KeepStandardError);
        // Without a parent the unique_ptr is the logger's only owner; a QObject parent would
        // delete it a second time.
        logger->setParent(nullptr);
        container = std::make_unique<IconContainer>(&model, dir.path() + QStringLiteral("/ico"),
                                                    logger.get(), &settings);
        receiver = std::make_unique<IconReceiveWorker>(container.get());
        // Called by hand because no thread is started here that could do it.
        receiver->init();
    }

    // Mirrors the layout of the disk cache: width 32 and name "chart" give
    // ico/standard/32/chart.png below the temporary folder. "standard" is the model's name set in
    // the constructor, so the two must be changed together.
    QString cachedFile(int width, const QString &name) const
    {
        return dir.path() + QStringLiteral("/ico/standard/") + QString::number(width)
            + QLatin1Char('/') + name + QStringLiteral(".png");
    }

    // The order of these members matters. The settings file lies in dir, so dir must be built
    // first, and destruction runs backwards: the receiver goes before the container it points to,
    // the container before the logger, settings and model, and the folder is removed last.
    QTemporaryDir dir;
    QSettings settings;
    ZWQbcsmodico model;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<IconContainer> container;
    std::unique_ptr<IconReceiveWorker> receiver;
};

// sendMessage is overloaded, so a spy must say which signal it means. This one carries an
// InteractionModel, called an issue in the tests; the other carries a plain text with a message
// type and is used in headerStatuses.
auto issueSignal = qOverload<InteractionModel>(&IconReceiveWorker::sendMessage);

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TstIconReceiveWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chunksMakeOneIcon_data();
    void chunksMakeOneIcon();
    void chunkWithoutHeader();
    void newHeaderWhileUnfinished();
    void headerStatuses_data();
    void headerStatuses();
    void notAvailableWithCachedFileWarns();
    void renewAllAtSize();
    void damagedChunks_data();
    void damagedChunks();
    void hostileNameRefused_data();
    void hostileNameRefused();
    void saveTimerWritesAndStops();
    void savingDisabled();
    void pendingCheckSendsOneRequest();
    void listenerQueue();
    void decompressionBombRefused();
    void endingThreadStopsDecoding();
    void recordsBeforeThreadStartKept();
    void guiAndTransferThreads();
    void endingReceiverAndDispatcherMeet();
};

void TstIconReceiveWorker::initTestCase()
{
    // Signal spies store arguments as QVariant, and queued connections copy them between threads;
    // both need the types known to the meta-object system by the time a signal is emitted.
    qRegisterMetaType<InteractionModel>();
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<krsGlobals::TransferDirection>();
}

void TstIconReceiveWorker::chunksMakeOneIcon_data()
{
    QTest::addColumn<int>("pixels");
    // A chunkSize of 0 is no real size but asks the test to cut the file into two parts.
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QString>("name");
    QTest::newRow("one chunk") << 16 << 16376 << QStringLiteral("chart");
    QTest::newRow("two chunks") << 32 << 0 << QStringLiteral("chart"); // split in the middle
    QTest::newRow("many full chunks") << 256 << 16376 << QStringLiteral("chart");
    // The header's texts are UTF-8, whatever the session's code page.
    QTest::newRow("name outside ASCII") << 16 << 16376 << QStringLiteral("größe€");
}

void TstIconReceiveWorker::chunksMakeOneIcon()
{
    QFETCH(int, pixels);
    QFETCH(int, chunkSize);
    QFETCH(QString, name);
    ReceiverSetup setup;
    QSignalSpy started(setup.receiver.get(), &IconReceiveWorker::transferStarted);
    QSignalSpy succeeded(setup.receiver.get(), &IconReceiveWorker::transferSuccessed);
    QSignalSpy update(setup.container.get(), &IconContainer::notifyIconUpdate);
    QSignalSpy issues(setup.receiver.get(), issueSignal);

    const QByteArray png = pngOf(pixels, Qt::darkCyan);
    // The + 1 guarantees exactly two chunks for odd sizes as well: 1001 bytes give a step of 501
    // and chunks of 501 and 500. A plain half of 500 would leave a third chunk with a single byte.
    const int step = chunkSize ? chunkSize : png.size() / 2 + 1;
    // Makes sure the row that is to be split really is; in the rows with full chunks a small file
    // may fit into one.
    QVERIFY(png.size() > step || chunkSize == 16376);
    setup.receiver->processPackage(iconHeader(0, name.toUtf8(), quint16(pixels)).get());
    for (int at = 0; at < png.size(); at += step) {
        const bool last = at + step >= png.size();
        setup.receiver->processPackage(iconChunk(png.mid(at, step), last ? 0 : 1).get());
    }

    QCOMPARE(started.count(), 1);
    QCOMPARE(succeeded.count(), 1);
    QCOMPARE(issues.count(), 0);
    QVERIFY(!setup.receiver->isIconInProgress());
    QVERIFY(setup.container->hasIcon(name));
    QCOMPARE(update.count(), 1);
    QCOMPARE(update.first().first().toString(), name);
    const QImage image = setup.container->icon(name).pixmap(pixels).toImage();
    // Images in different pixel formats count as unequal, and a pixmap need not keep the format
    // the PNG was decoded to, so both sides are converted first.
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32),
             QImage::fromData(png).convertToFormat(QImage::Format_ARGB32));
}

void TstIconReceiveWorker::chunkWithoutHeader()
{
    ReceiverSetup setup;
    QSignalSpy issues(setup.receiver.get(), issueSignal);
    // The chunk holds a whole, readable file and is flagged as the last, so the missing header is
    // the only reason left to refuse it.
    setup.receiver->processPackage(iconChunk(pngOf(8, Qt::red), 0).get());
    QCOMPARE(issues.count(), 1);
    QCOMPARE(issues.at(0).at(0).value<InteractionModel>().ptxNr(), 166);
    QCOMPARE(issues.at(0).at(0).value<InteractionModel>().type(), int(krsGlobals::Error));
    QVERIFY(!setup.container->hasIcon(QString()));
}

void TstIconReceiveWorker::newHeaderWhileUnfinished()
{
    ReceiverSetup setup;
    QSignalSpy issues(setup.receiver.get(), issueSignal);
    const QByteArray large = pngOf(128, Qt::red);
    const QByteArray small = pngOf(8, Qt::blue);
    // The sizes must differ clearly, so that remains of the large file in the buffer could not
    // pass for the small one.
    QVERIFY(large.size() > small.size() + 100);
    setup.receiver->processPackage(iconHeader(0, "gross", 128).get());
    // Half the file with flag 1 leaves the icon open, so the next header arrives in the middle of
    // it.
    setup.receiver->processPackage(iconChunk(large.left(large.size() / 2), 1).get());
    setup.receiver->processPackage(iconHeader(0, "klein", 8).get());
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.ptxNr(), 164);
    QCOMPARE(issue.getText(), QStringLiteral("akt = 'gross' new = 'klein'"));

    // The new icon starts from an empty buffer.
    setup.receiver->processPackage(iconChunk(small, 0).get());
    QVERIFY(setup.container->hasIcon(QStringLiteral("klein")));
    QVERIFY(!setup.container->hasIcon(QStringLiteral("gross")));
    QCOMPARE(setup.container->icon(QStringLiteral("klein")).pixmap(8).toImage().convertToFormat(
                 QImage::Format_ARGB32),
             QImage::fromData(small).convertToFormat(QImage::Format_ARGB32));
}

void TstIconReceiveWorker::headerStatuses_data()
{
    QTest::addColumn<int>("status");
    // An issueNumber of 0 means that no issue is expected, and an empty debugText that no plain
    // message is.
    QTest::addColumn<int>("issueNumber");
    QTest::addColumn<QString>("debugText");
    QTest::addColumn<int>("state");

    QTest::newRow("1 not available") << 1 << 0 << QStringLiteral("Icon 'chart' not available!")
                                     << int(IconContainer::NotAvailable);
    QTest::newRow("2 up to date") << 2 << 0 << QStringLiteral("Icon 'chart' up to date!")
                                  << int(IconContainer::Requested);
    QTest::newRow("7 unknown") << 7 << 165 << QString() << int(IconContainer::Requested);
}

void TstIconReceiveWorker::headerStatuses()
{
    QFETCH(int, status);
    QFETCH(int, issueNumber);
    QFETCH(QString, debugText);
    QFETCH(int, state);

    ReceiverSetup setup;
    // Puts the icon into the Requested state first. Only status 1 may change that; an up-to-date
    // or unknown answer has to leave it as it is.
    setup.container->requestIcon(QStringLiteral("chart"), QString(), QSize(32, 32));
    QSignalSpy issues(setup.receiver.get(), issueSignal);
    QSignalSpy messages(setup.receiver.get(),
                        qOverload<QString, krsGlobals::MessageType>(&IconReceiveWorker::sendMessage));
    // Watches for messages meant for the user. The counterpart in which one does appear is
    // notAvailableWithCachedFileWarns.
    QSignalSpy shown(setup.receiver.get(), &IconReceiveWorker::showIssue);
    setup.receiver->processPackage(iconHeader(quint8(status), "chart", 32, "fehlt am Server").get());

    QCOMPARE(issues.count(), issueNumber ? 1 : 0);
    if (issueNumber) {
        // The client text says it all; nothing is added to it.
        QCOMPARE(issues.at(0).at(0).value<InteractionModel>().ptxNr(), issueNumber);
        QCOMPARE(issues.at(0).at(0).value<InteractionModel>().getText(), QString());
    }
    QCOMPARE(messages.count(), debugText.isEmpty() ? 0 : 1);
    if (!debugText.isEmpty()) {
        QCOMPARE(messages.at(0).at(0).toString(), debugText);
        QCOMPARE(messages.at(0).at(1).value<krsGlobals::MessageType>(), krsGlobals::Debug);
    }
    // Without a cached file to delete the user is not told.
    QCOMPARE(shown.count(), 0);
    QCOMPARE(int(setup.container->iconState(QStringLiteral("chart"))), state);
    QVERIFY(!setup.receiver->isIconInProgress());
}

void TstIconReceiveWorker::notAvailableWithCachedFileWarns()
{
    ReceiverSetup setup;
    const QString file = setup.cachedFile(32, QStringLiteral("chart"));
    // QImage::save creates no folders, so the path has to exist before the file is written.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QVERIFY(QImage::fromData(pngOf(32, Qt::red)).save(file));
    QSignalSpy shown(setup.receiver.get(), &IconReceiveWorker::showIssue);
    // The width in the header matches the folder of the cached file, 32. The server's text, not
    // one of the client's, is what the user must get to see.
    setup.receiver->processPackage(iconHeader(1, "chart", 32, "Icon wurde entfernt").get());
    QVERIFY(!QFile::exists(file));
    QCOMPARE(shown.count(), 1);
    const InteractionModel issue = shown.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.getText(), QStringLiteral("Icon wurde entfernt"));
    QCOMPARE(issue.type(), int(krsGlobals::Warning));
    QVERIFY(issue.isUnasked());
}

void TstIconReceiveWorker::renewAllAtSize()
{
    ReceiverSetup setup;
    setup.container->requestIcon(QStringLiteral("a"), QString());
    setup.container->requestIcon(QStringLiteral("b"), QString());
    // Attached after the two requests, so it records only what the status 3 header sets off.
    QSignalSpy need(setup.container.get(), &IconContainer::notifyNeedIcon);
    setup.receiver->processPackage(iconHeader(3, QByteArray(), 48).get());
    QStringList names;
    for (const QList<QVariant> &call : qAsConst(need)) {
        names << call.at(0).toString();
        QCOMPARE(call.at(1).toSize(), QSize(48, 48));
    }
    names.sort();
    // That header names no icon and applies to every known one. "icon_fehlt" is in the list
    // although the test never asks for it: it belongs to the container itself. The names are
    // sorted because their order is not part of the check.
    QCOMPARE(names, QStringList({"a", "b", "icon_fehlt"}));
}

void TstIconReceiveWorker::damagedChunks_data()
{
    QTest::addColumn<quint32>("lenc");
    QTest::addColumn<quint8>("flags");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");

    // 70000 is far beyond the 16384 bytes a chunk record can have; the issue has to quote the
    // stated length.
    QTest::newRow("length beyond the record") << quint32(70000) << quint8(0) << QString()
                                              << QStringLiteral("70000");
    // The text has 18 characters but 24 bytes are stated, so six zero bytes follow it within the
    // stated length. The file name expected here contains the icon's name from the header, which
    // shows that the receiver still knew it when it reported the error.
    QTest::newRow("server error text") << quint32(8 + 24) << quint8(2)
                                       << QStringLiteral("'chart'. bcddata.h.cmfl = BCH_DATA_ERR.")
                                       << QStringLiteral("Datei nicht lesbar");
}

void TstIconReceiveWorker::damagedChunks()
{
    QFETCH(quint32, lenc);
    QFETCH(quint8, flags);
    QFETCH(QString, fileName);
    QFETCH(QString, text);

    ReceiverSetup setup;
    QSignalSpy issues(setup.receiver.get(), issueSignal);
    setup.receiver->processPackage(iconHeader(0, "chart", 32).get());
    setup.receiver->processPackage(iconChunk(QByteArray("Datei nicht lesbar"), flags, lenc).get());
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    QVERIFY2(issue.getText().contains(text), qPrintable(issue.getText()));
    if (!fileName.isEmpty())
        QCOMPARE(issue.fileName(), fileName);
    // The icon is abandoned: a further chunk has no header.
    QVERIFY(!setup.receiver->isIconInProgress());
    setup.receiver->processPackage(iconChunk(pngOf(8, Qt::red), 0).get());
    QCOMPARE(issues.count(), 2);
    QCOMPARE(issues.at(1).at(0).value<InteractionModel>().ptxNr(), 166);
    QVERIFY(!setup.container->hasIcon(QStringLiteral("chart")));
}

void TstIconReceiveWorker::hostileNameRefused_data()
{
    QTest::addColumn<QByteArray>("name");
    // Seen from ico/standard/16, three steps up lead to the temporary folder itself, so this name
    // would stand for opfer.png there, outside the icon cache.
    QTest::newRow("parent folders") << QByteArray("../../../opfer");
    QTest::newRow("separator") << QByteArray("a/b");
    QTest::newRow("control character") << QByteArray("a\tb");
    QTest::newRow("dot only") << QByteArray(".");
    // The icon's name is the part before the first ".": nothing.
    QTest::newRow("three dots") << QByteArray("...");
    QTest::newRow("leading dot") << QByteArray(".versteckt");
}

void TstIconReceiveWorker::hostileNameRefused()
{
    QFETCH(QByteArray, name);
    ReceiverSetup setup;
    QSignalSpy issues(setup.receiver.get(), issueSignal);
    setup.receiver->processPackage(iconHeader(0, name, 16).get());
    QCOMPARE(issues.count(), 1);
    QVERIFY(issues.at(0).at(0).value<InteractionModel>().getText().contains(QString::fromLatin1(name)));
    // Its chunks are dropped without further issues, and nothing is written.
    const QByteArray png = pngOf(16, Qt::red);
    // Unlike the chunk in chunkWithoutHeader, these must not raise issue 166: the receiver has to
    // remember that it refused their header, or one bad name would bring a message for each chunk.
    setup.receiver->processPackage(iconChunk(png.left(20), 1).get());
    setup.receiver->processPackage(iconChunk(png.mid(20), 0).get());
    QCOMPARE(issues.count(), 1);
    // Writes directly instead of waiting for the timer; otherwise the folder could be missing
    // merely because nothing had been saved yet.
    setup.container->saveIconsToCache(20);
    QVERIFY(!QDir(setup.dir.path() + QStringLiteral("/ico")).exists());

    // "Not available" under such a name deletes nothing either.
    QSignalSpy shown(setup.receiver.get(), &IconReceiveWorker::showIssue);
    setup.receiver->processPackage(iconHeader(1, name, 16).get());
    QCOMPARE(issues.count(), 2);
    QCOMPARE(shown.count(), 0);
}

void TstIconReceiveWorker::saveTimerWritesAndStops()
{
    ReceiverSetup setup;
    QVERIFY(setup.receiver->isSavingEnabled());
    // With the time at 0 no check request is due, as the second call in
    // pendingCheckSendsOneRequest shows, so the receiver is left with saving only.
    setup.container->setOldestIconTime(0);
    setup.receiver->processPackage(iconHeader(0, "chart", 16).get());
    setup.receiver->processPackage(iconChunk(pngOf(16, Qt::green), 0).get());
    QVERIFY(setup.receiver->isSaveTimerActive());
    // The waiting macros keep the event loop running, without which the save timer could not fire.
    // It must first write the icon and then stop by itself once the queue is empty.
    QTRY_VERIFY(QFile::exists(setup.cachedFile(16, QStringLiteral("chart"))));
    QTRY_VERIFY(!setup.receiver->isSaveTimerActive());
    QCOMPARE(setup.container->saveQueueCount(), 0);
}

void TstIconReceiveWorker::savingDisabled()
{
    ReceiverSetup setup(false);
    QVERIFY(!setup.receiver->isSavingEnabled());
    setup.receiver->processPackage(iconHeader(0, "chart", 16).get());
    setup.receiver->processPackage(iconChunk(pngOf(16, Qt::green), 0).get());
    // Switching off the disk cache must not affect the icons held in memory.
    QVERIFY(setup.container->hasIcon(QStringLiteral("chart")));
    QVERIFY(!setup.receiver->isSaveTimerActive());

    // Switched on later: connected, but nothing starts until the next icon.
    setup.settings.setValue(QStringLiteral("CACHE/CacheAllowed"), true);
    // The setting is changed before the signal is sent, so whoever reads it in response finds the
    // new value.
    setup.container->emitSaveIconsEnabled();
    QVERIFY(setup.receiver->isSavingEnabled());
    QVERIFY(!setup.receiver->isSaveTimerActive());
}

void TstIconReceiveWorker::pendingCheckSendsOneRequest()
{
    ReceiverSetup setup;
    QSignalSpy sent(setup.receiver.get(), &IconReceiveWorker::sendPackage);
    // A time other than 0 marks a check as pending. Sending the request sets it back to 0, which
    // is why the second call below sends nothing.
    setup.container->setOldestIconTime(28000000);
    setup.receiver->processSaveIconsToCache();
    QCOMPARE(sent.count(), 1);
    const bcallTyp request = sent.at(0).at(0).value<bcallTyp>();
    // The 32 bytes are 8 for the header, 16 for the model's name, 4 for the time and 4 that stay
    // zero. The checks below go through them at the offsets 8, 24 and 28.
    QCOMPARE(request.lenc(), quint32(32));
    QCOMPARE(request.header().cmgr, 'c');
    QCOMPARE(int(request.header().cmd), 7);
    QCOMPARE(QByteArray(request.bytes + 8, 16), QByteArray("standard").leftJustified(16, '\0'));
    quint32 time = 0;
    std::memcpy(&time, request.bytes + 24, 4);
    QCOMPARE(time, quint32(28000000));
    QCOMPARE(QByteArray(request.bytes + 28, 4), QByteArray(4, '\0'));
    QCOMPARE(setup.container->oldestIconTime(), quint32(0));

    setup.receiver->processSaveIconsToCache();
    QCOMPARE(sent.count(), 1);
}

void TstIconReceiveWorker::listenerQueue()
{
    ReceiverSetup setup;
    const QByteArray png = pngOf(16, Qt::yellow);
    auto header = iconHeader(0, "queued", 16);
    auto chunk = iconChunk(png, 0);
    // Asked while the test still owns the records: release() further down leaves both pointers
    // null. The s/10 record shows that the group letter alone is not enough for the receiver to
    // accept a record.
    QCOMPARE(int(setup.receiver->canProcessData(header.get())), 2);
    QCOMPARE(int(setup.receiver->canProcessData(chunk.get())), 2);
    const auto other = makeRecord(recordBytes('s', 10, 848, 848));
    QCOMPARE(int(setup.receiver->canProcessData(other.get())), 0);
    {
        // Both records are queued under one lock, and the inner block ends it before the test
        // waits, so the mutex is not held while the event loop runs.
        QMutexLocker lock(&setup.receiver->listenerMutex());
        setup.receiver->processIncomingData(header.release()); // the queue owns it now
        setup.receiver->processIncomingData(chunk.release());
    }
    QTRY_VERIFY(setup.container->hasIcon(QStringLiteral("queued")));
}

void TstIconReceiveWorker::decompressionBombRefused()
{
    // 70 kB of file declaring 8192 x 8192 pixels: refused before a pixel is decoded.
    ReceiverSetup setup;
    setup.container->requestIcon(QStringLiteral("bombe"), QString(), QSize(32, 32));
    QSignalSpy issues(setup.receiver.get(), issueSignal);
    QSignalSpy succeeded(setup.receiver.get(), &IconReceiveWorker::transferSuccessed);
    const QByteArray bomb = CraftedImages::pngBomb(8192, 8192);
    // Keeps the file below the size limit, so that only its dimensions can be the reason for
    // refusing it. Decoded at 4 bytes per pixel it would need 8192 x 8192 x 4 bytes, that is 256
    // MiB.
    QVERIFY(bomb.size() < IconReceiveWorker::MaxIconBytes);
    for (const auto &record : iconRecords("bombe", 32, bomb))
        setup.receiver->processPackage(record.get());
    QCOMPARE(succeeded.count(), 0);
    QCOMPARE(issues.count(), 1);
    const QString text = issues.at(0).at(0).value<InteractionModel>().getText();
    // The header claims 32 pixels, so the 8192 in the text must come from the file itself.
    QVERIFY2(text.contains(QStringLiteral("'bombe'")) && text.contains(QStringLiteral("8192 x 8192")),
             qPrintable(text));
    QVERIFY(!setup.container->hasIcon(QStringLiteral("bombe")));
    QVERIFY(!setup.receiver->isIconInProgress());
    QCOMPARE(setup.receiver->workingState(), DataTransferWorkerBase::Idle);
}

void TstIconReceiveWorker::endingThreadStopsDecoding()
{
    // When the transfer thread is asked to end, an icon being decoded is dropped quietly: the
    // program is closing, and the cache may not be there much longer.
    ReceiverSetup setup(false);
    QSignalSpy issues(setup.receiver.get(), issueSignal);
    QSignalSpy update(setup.container.get(), &IconContainer::notifyIconUpdate);
    const auto records = iconRecords("chart", 256, pngOf(256, Qt::red));
    std::unique_ptr<QThread> transfer(QThread::create([&] {
        // Asked from inside the thread, because QThread ignores the request before it runs. Coming
        // before the first record, it also makes the outcome independent of timing.
        QThread::currentThread()->requestInterruption();
        for (const auto &record : records)
            setup.receiver->processPackage(record.get());
    }));
    transfer->start();
    // The thread uses local variables by reference, and the checks below read the receiver from
    // this thread, so it must have ended first.
    QVERIFY2(KrsTest::endsInTime(transfer.get()), "the icon went on being received after its thread was asked to end");
    QVERIFY(!setup.container->hasIcon(QStringLiteral("chart")));
    QCOMPARE(update.count(), 0);
    QCOMPARE(issues.count(), 0);
    QVERIFY(!setup.receiver->isIconInProgress());
}

void TstIconReceiveWorker::recordsBeforeThreadStartKept()
{
    // The connection may hand over icons while the transfer thread is still starting; the
    // worker's start-up (which empties the cache) must come first, never wipe them afterwards.
    ReceiverSetup setup;
    setup.receiver.reset();
    auto *receiver = new IconReceiveWorker(setup.container.get()); // the service's thread deletes it
    for (auto &record : iconRecords("frueh", 16, pngOf(16, Qt::blue))) {
        QMutexLocker lock(&receiver->listenerMutex());
        // No thread works for the receiver yet, so the records simply wait in its queue, in the
        // order header, then chunks.
        receiver->processIncomingData(record.release());
    }
    // Declared after the setup and therefore destroyed before it, while the container that its
    // worker uses still exists.
    DataTransferService service(receiver);
    QTRY_VERIFY_WITH_TIMEOUT(setup.container->hasIcon(QStringLiteral("frueh")), 30000);
    // Whatever the worker's thread still had queued has run once this call returns.
    QVERIFY(QMetaObject::invokeMethod(receiver, [] {}, Qt::BlockingQueuedConnection));
    // Not a repetition: the first check could succeed just before a late start-up emptied the
    // cache. This one comes after the worker's queue has been worked off.
    QVERIFY(setup.container->hasIcon(QStringLiteral("frueh")));
}

void TstIconReceiveWorker::guiAndTransferThreads()
{
    // The receiver in its own thread fills the cache, reads and writes the disk cache, while the
    // GUI thread looks icons up, composes them and builds their pixmaps. Run under the
    // sanitizer builds; the entries assert that their icons are built in the GUI thread only.
    ReceiverSetup setup;
    setup.receiver.reset();
    // Files already on disk make the receiver's side read the cache as well as write it.
    for (const int width : {16, 32}) {
        const QString file = setup.cachedFile(width, QStringLiteral("vorher%1").arg(width));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY(QImage::fromData(pngOf(width, Qt::gray)).save(file));
    }
    auto *receiver = new IconReceiveWorker(setup.container.get()); // the service's thread deletes it
    DataTransferService service(receiver);

    constexpr int Icons = 40;
    QStringList names;
    std::unique_ptr<QThread> connection(QThread::create([&] {
        for (int i = 0; i < Icons; ++i) {
            // Odd numbers get 16 pixels and even ones 32. The checks at the end rely on this:
            // icon3 and icon39 are small, icon38 is large.
            const int pixels = i % 2 ? 16 : 32;
            for (auto &record : iconRecords(QByteArray("icon") + QByteArray::number(i),
                                            quint16(pixels), pngOf(pixels, QColor(i * 6, 0, 255 - i * 6)))) {
                // Locked anew for each record, so the receiver can take its turn in between. The
                // order still holds because a single thread does the queueing.
                QMutexLocker lock(&receiver->listenerMutex());
                receiver->processIncomingData(record.release()); // the queue owns it now
            }
            // Sent once, half-way, and only after the chunks of icon 20 are complete. Inside the
            // loop above, this header would cut off an unfinished icon.
            if (i == Icons / 2) {
                QMutexLocker lock(&receiver->listenerMutex());
                receiver->processIncomingData(iconHeader(1, "verschwunden", 16).release());
            }
        }
    }));
    for (int i = 0; i < Icons; ++i)
        names << QStringLiteral("icon%1").arg(i);
    connection->start();

    int lookups = 0;
    // Evaluated again and again until every icon has been found. Each pass looks up all names,
    // even after one is missing, so the GUI thread keeps using the container while it is being
    // filled.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        bool all = true;
        for (const QString &name : qAsConst(names)) {
            bool found = false;
            setup.container->iconOrMissing(name, QStringLiteral("gui"), &found).pixmap(16);
            all = all && found;
        }
        setup.container->overlapedIcon(QStringLiteral("icon1"), QStringLiteral("icon2"), QSize(24, 24));
        setup.container->icon(QStringLiteral("vorher16")).pixmap(16);
        ++lookups;
        return all;
    }()), 60000);
    QVERIFY2(KrsTest::endsInTime(connection.get()), "the connection thread never ended its records");
    QVERIFY(lookups > 0);

    // Column 1 is not touched by pngOf's pattern, so the pixel shows the fill colour of icon 3:
    // red 3 * 6 = 18, blue 255 - 18 = 237.
    QCOMPARE(setup.container->icon(QStringLiteral("icon3")).pixmap(16).toImage().pixelColor(1, 1),
             QColor(18, 0, 237));
    QVERIFY(setup.container->hasIcon(QStringLiteral("vorher32"), QSize(32, 32)));
    QTRY_COMPARE_WITH_TIMEOUT(setup.container->iconState(QStringLiteral("verschwunden")),
                              IconContainer::NotAvailable, 30000);
    // Each icon reaches the folder of its size.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(setup.cachedFile(16, QStringLiteral("icon%1").arg(Icons - 1)))
                                 && QFile::exists(setup.cachedFile(32, QStringLiteral("icon%1").arg(Icons - 2))),
                             30000);
}

void TstIconReceiveWorker::endingReceiverAndDispatcherMeet()
{
    // The receiver ends in its thread and leaves the dispatchers of every connection; a
    // dispatcher ending in its connection's thread meanwhile must wait until that is done.
    ReceiverSetup setup(false);
    setup.receiver.reset();
    // The journal is written from both the connection and the transfer thread and polled from this
    // one, hence the mutex in both helpers.
    QMutex journalMutex;
    QStringList journal;
    const auto note = [&](const QString &event) {
        QMutexLocker lock(&journalMutex);
        journal << event;
    };
    const auto noted = [&](const QString &event) {
        QMutexLocker lock(&journalMutex);
        return journal.contains(event);
    };

    QThread connectionThread;
    QThread transferThread;
    auto *dispatcher = new Dispatcher(1); // deleted below, in its thread
    auto *receiver = new IconReceiveWorker(setup.container.get()); // likewise
    // removing tells the test that the receiver has begun to leave; proceed keeps it there until
    // the test lets it go on.
    QSemaphore removing;
    QSemaphore proceed;
    // Slots run in the order connected: this one holds the receiver's leaving up half-way.
    connect(receiver, &DataTransferWorkerBase::aboutToRemove, receiver, [&] {
        note(QStringLiteral("removal begins"));
        removing.release();
        proceed.acquire();
    }, Qt::DirectConnection);
    // Its place between the two connects is essential: whatever the dispatcher connects to the
    // signal here runs after "removal begins" and before "removal ends".
    dispatcher->addListener(receiver, Dispatcher::Priority3);
    connect(receiver, &DataTransferWorkerBase::aboutToRemove, receiver,
            [&] { note(QStringLiteral("removal ends")); }, Qt::DirectConnection);
    // QObject emits destroyed from its own destructor, which runs after that of Dispatcher, so the
    // entry is made only once the dispatcher's own clean-up is over.
    connect(dispatcher, &QObject::destroyed, dispatcher,
            [&] { note(QStringLiteral("dispatcher gone")); }, Qt::DirectConnection);
    // Objects may only be pushed away from the thread they live in, so both are moved from here,
    // after the connections are made and before the threads start.
    dispatcher->moveToThread(&connectionThread);
    receiver->moveToThread(&transferThread);
    connectionThread.start();
    transferThread.start();

    // Called by name, the slot is queued to the receiver's thread, so the destructor runs there
    // and not in the test's thread. The same goes for the dispatcher below.
    QMetaObject::invokeMethod(receiver, "deleteLater");
    // Continues only when the receiver is held inside its first slot, so the dispatcher's end is
    // sure to fall into the middle of the removal. The time limit turns a hang into a failure.
    QVERIFY(removing.tryAcquire(1, 30000));
    QMetaObject::invokeMethod(dispatcher, "deleteLater");
    // Time for a dispatcher that does not wait to be gone already: it must still be there.
    QVERIFY(!QTest::qWaitFor([&] { return noted(QStringLiteral("dispatcher gone")); }, 1000));
    proceed.release();
    QTRY_VERIFY_WITH_TIMEOUT(noted(QStringLiteral("dispatcher gone")), 30000);
    QCOMPARE(journal, QStringList({QStringLiteral("removal begins"), QStringLiteral("removal ends"),
                                   QStringLiteral("dispatcher gone")}));
    // quit() merely asks the event loop to end. Both threads must really have finished before
    // these variables go out of scope, because destroying a running QThread aborts the program.
    connectionThread.quit();
    transferThread.quit();
    QVERIFY(connectionThread.wait());
    QVERIFY(transferThread.wait());
}

// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
KRS_TEST_MAIN(TstIconReceiveWorker)
#include "tst_iconreceiveworker.moc"
