/*
 * Checks both directions of PackageGroupProcessor: building a group from commands (compress,
 * cipher, put the header in front) and taking a received one apart (decipher, uncompress, split by
 * lenc, dispatch each record). Small builders make the commands, and zlib and TwofishService are
 * also used directly, so the wire format is checked without relying on the processor's own reverse
 * path. A recording dispatcher keeps the delivered records and a signal spy the reported issues.
 * The received cases separate three outcomes: a processed group, a dropped one and a broken
 * stream.
 */
#include "krstest.h"

#include "records/zwqobject.h"
#include "service/network/packagegroupheader.h"
#include "service/network/packagegroupprocessor.h"
#include "service/twofishservice.h"
#include "utilitys/dispatcherinterface.h"
#include "utilitys/interactionmodel.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

#include <memory>
#include <vector>

namespace {

const QByteArray SessionKey = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");

// Takes every record; or refuses every one when asked to.
class RecordingDispatcher : public QObject, public DispatcherInterface
{
    Q_OBJECT

public:
    bool dispatch(ZWQobject *package) override
    {
        if (!package || refuse)
            return false;
        records.emplace_back(package);
        return true;
    }

    bool refuse = false;
    std::vector<std::unique_ptr<ZWQobject>> records;

signals:
    void error(InteractionModel issue) override;
};

QByteArray command(char group, quint8 number, int lenc, char fill = 0, quint8 cms = 0, quint8 cmfl = 0)
{
    // At least 8 bytes are allocated so that the header can be written even when lenc claims less.
    // With lenc 7 or 0 the array still has 8 bytes, which is how the rows with invalid lengths are
    // made.
    QByteArray bytes(qMax(lenc, 8), fill);
    qToLittleEndian<quint32>(quint32(lenc), bytes.data());
    bytes[4] = group;
    bytes[5] = char(number);
    bytes[6] = char(cms);
    bytes[7] = char(cmfl);
    return bytes;
}

QByteArray textLike(int size)
{
    QByteArray text;
    while (text.size() < size)
        text += "Kunde 4711 Betrag 12,50 EUR ";
    return text.left(size);
}

QByteArray message()  // f/3, texts at 16 and 80
{
    QByteArray bytes = command('f', 3, 1104);
    // Each replacement has the length of the text it replaces, so the array stays at 1104 bytes
    // and keeps matching its lenc. The other builders rely on the same rule.
    bytes.replace(16, 7, "Achtung");
    bytes.replace(80, 18, "Datei gespeichert.");
    return bytes;
}

QByteArray dataChunk()  // d/1, a full buffer of compressible text
{
    // The 8 header bytes and 16376 bytes of text fill the 16384 bytes exactly.
    QByteArray bytes = command('d', 1, 16384);
    bytes.replace(8, 16376, textLike(16376));
    return bytes;
}

// Four chunks of noise: zlib's stored blocks then need more than the 16 spare bytes.
QByteArray randomChunks()
{
    QByteArray chunks;
    QRandomGenerator random(5);
    for (int chunk = 0; chunk < 4; ++chunk) {
        QByteArray bytes = command('d', 1, 16384);
        for (int i = 8; i < bytes.size(); ++i)
            bytes[i] = char(random.bounded(256));
        chunks += bytes;
    }
    return chunks;
}

// Nine commands of different groups and sizes, 35688 bytes in all. That is 8 more than a multiple
// of 16, so ciphering the group uncompressed needs padding. The values set inside the records make
// them differ from plain zero bytes when the delivered records are compared.
QByteArray manyCommands()
{
    QByteArray graph = command('g', 27, 72);
    qToLittleEndian<quint32>(42, graph.data() + 28);
    QByteArray reply = command('s', 1, 528);
    reply.replace(16, 6, "fertig");
    return message() + reply + dataChunk() + command('b', 5, 16) + graph + command('g', 28, 72) + message()
        + command('s', 8, 16384, 'x').replace(18, 1, "\x08") + command('w', 2, 24);
}

// An independent version of the split, giving the expected records. It advances by lenc alone, so
// the first commands of manyCommands start at 0, 1104, 1632 and 18016. It suits only well-formed
// payloads; a lenc of 0 would never advance.
std::vector<QByteArray> splitCommands(const QByteArray &payload)
{
    std::vector<QByteArray> commands;
    for (int offset = 0; offset < payload.size();) {
        const int lenc = int(qFromLittleEndian<quint32>(payload.constData() + offset));
        commands.push_back(payload.mid(offset, lenc));
        offset += lenc;
    }
    return commands;
}

// The array is ciphered in place and may come back longer, filled up to 16-byte blocks: 1176 bytes
// become 1184. The cipher gets a local copy of the key because SessionKey is const.
QByteArray ciphered(QByteArray plain)
{
    QByteArray key = SessionKey;
    TwofishService cipher(key);
    cipher.encrypt(plain);
    return plain;
}

QByteArray zlibCompressed(const QByteArray &plain)
{
    uLongf length = compressBound(uLong(plain.size()));
    QByteArray out(int(length), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(plain.constData()),
              uLong(plain.size()), 6);
    out.resize(int(length));
    return out;
}

// With no issue or with several, this returns a default InteractionModel, so callers fail in their
// comparisons instead of reading from an empty spy.
InteractionModel onlyIssue(const QSignalSpy &spy)
{
    return spy.count() == 1 ? spy.first().first().value<InteractionModel>() : InteractionModel();
}

} // namespace

class TstPackageGroupProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void headerLayout();
    void roundTrip_data();
    void roundTrip();
    void receivedGroups_data();
    void receivedGroups();
    void rejectedRecords_data();
    void rejectedRecords();
    void sendingRefusedWithoutReadyCipher_data();
    void sendingRefusedWithoutReadyCipher();
};

void TstPackageGroupProcessor::initTestCase()
{
    // QSignalSpy can only record a signal argument whose type is known to the meta-object system,
    // so this has to happen before the first spy is created.
    qRegisterMetaType<InteractionModel>();
}

void TstPackageGroupProcessor::headerLayout()
{
    PackageGroupHeader header;
    // Each byte is different, so swapped fields or a wrong byte order show at once. The header is
    // three little-endian 32-bit numbers: sent length, plain length and flags, 12 bytes in all.
    header.sentLength = 0x01020304;
    header.plainLength = 0x0A0B0C0D;
    header.flags = PackageGroupHeader::Compressed | PackageGroupHeader::Ciphered;
    QCOMPARE(header.toByteArray().toHex(), QByteArray("040302010d0c0b0a03000000"));
    const PackageGroupHeader back = PackageGroupHeader::fromBytes(header.toByteArray().constData());
    QCOMPARE(back.sentLength, header.sentLength);
    QCOMPARE(back.plainLength, header.plainLength);
    QVERIFY(back.isCompressed() && back.isCiphered());

    header.sentLength = PackageGroupHeader::MaxLength;
    header.plainLength = PackageGroupHeader::MaxLength;
    // The limit itself is still allowed; one byte more in either length is not, shown here with
    // the plain length.
    QVERIFY(header.isWithinLimits());
    header.plainLength = PackageGroupHeader::MaxLength + 1;
    QVERIFY(!header.isWithinLimits());
}

void TstPackageGroupProcessor::roundTrip_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("connectionOptions");
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<quint32>("flags");

    for (int options = 0; options < 4; ++options) {
        // Options 2 compress (flag 1), options 1 cipher (flag 2).
        const quint32 flags = ((options & 2) ? 1u : 0u) | ((options & 1) ? 2u : 0u);
        QTest::addRow("options %d, one record", options) << options << 0 << message() << flags;
        QTest::addRow("options %d, many records", options) << options << 0 << manyCommands() << flags;
    }
    // The value -1 means that the call makes no choice of its own, and the connection's options 3
    // apply.
    QTest::newRow("connection options used for -1") << -1 << 3 << manyCommands() << 3u;
    // Compression is dropped when the result would not fit, so of options 3 only the cipher flag
    // is left. The receiver must be told through the flags, since it cannot see which options were
    // asked for.
    QTest::newRow("incompressible group goes out uncompressed") << 3 << 0 << randomChunks() << 2u;
}

void TstPackageGroupProcessor::roundTrip()
{
    QFETCH(int, options);
    QFETCH(int, connectionOptions);
    QFETCH(QByteArray, commands);
    QFETCH(quint32, flags);

    // Each side gets its own key copy, cipher and processor, like the two ends of a connection, so
    // the receiver cannot profit from state the sender left behind.
    QByteArray sendKey = SessionKey;
    QByteArray receiveKey = SessionKey;
    TwofishService sendCipher(sendKey);
    TwofishService receiveCipher(receiveKey);
    PackageGroupProcessor sender(nullptr, 1);
    PackageGroupProcessor receiver(nullptr, 1);
    sender.setCipher(&sendCipher);
    receiver.setCipher(&receiveCipher);
    RecordingDispatcher dispatcher;
    receiver.setDispatcher(&dispatcher);
    QSignalSpy senderIssues(&sender, &PackageGroupProcessor::showIssue);
    QSignalSpy receiverIssues(&receiver, &PackageGroupProcessor::showIssue);

    QByteArray group = commands;
    // The group is rewritten in place: afterwards it holds the 12-byte header followed by the
    // payload.
    QVERIFY(sender.buildPackageGroup(group, options, connectionOptions));
    const PackageGroupHeader header = PackageGroupHeader::fromBytes(group.constData());
    QCOMPARE(header.flags, flags);
    QCOMPARE(header.plainLength, quint32(commands.size()));
    // The sent length includes the cipher's padding, the plain length does not. For the nine
    // commands ciphered without compression that is 35696 against 35688.
    QCOMPARE(header.sentLength, quint32(group.size() - PackageGroupHeader::Size));
    QByteArray payload = group.mid(PackageGroupHeader::Size);
    if (flags & PackageGroupHeader::Ciphered)
        QCOMPARE(payload.size() % 16, 0);
    if (flags == 0)
        QCOMPARE(payload, commands);

    // The wire format on its own: compressed first, then ciphered.
    QByteArray opened = payload;
    if (flags & PackageGroupHeader::Ciphered) {
        QByteArray key = SessionKey;
        TwofishService(key).decrypt(opened);
    }
    if (flags & PackageGroupHeader::Compressed) {
        uLongf length = uLongf(commands.size());
        QByteArray plain(commands.size(), '\0');
        // The input length still includes the padding behind the stream; zlib stops at the end of
        // the stream and ignores the rest.
        QCOMPARE(::uncompress(reinterpret_cast<Bytef *>(plain.data()), &length,
                              reinterpret_cast<const Bytef *>(opened.constData()), uLong(header.sentLength)),
                 Z_OK);
        opened = plain;
    }
    // For a group that was only ciphered, the padding is still at the end and is cut off here.
    QCOMPARE(opened.left(commands.size()), commands);

    QCOMPARE(receiver.processPackageGroup(header, payload), PackageGroupProcessor::GroupProcessed);
    const std::vector<QByteArray> expected = splitCommands(commands);
    // A different count ends the slot here, so the loop below cannot index past the delivered
    // records.
    QCOMPARE(dispatcher.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ZWQobject &record = *dispatcher.records[i];
        QCOMPARE(QByteArray(record.getPackage(), expected[i].size()), expected[i]);
    }
    QCOMPARE(senderIssues.count(), 0);
    QCOMPARE(receiverIssues.count(), 0);
}

void TstPackageGroupProcessor::receivedGroups_data()
{
    QTest::addColumn<QByteArray>("payload");
    // Signed 64-bit columns leave room for -1 as a marker next to lengths up to 4294967295, which
    // fill the whole unsigned 32-bit range of the header.
    QTest::addColumn<qint64>("sentLength");   // -1: the payload's size
    QTest::addColumn<qint64>("plainLength");  // -1: the payload's size
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("cipherState");     // 0 no cipher, 1 not ready, 2 ready with the session key
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("dispatched");
    QTest::addColumn<QString>("title");       // of the one issue; no issue when title and text are empty
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("located");

    const int processed = PackageGroupProcessor::GroupProcessed;
    const int dropped = PackageGroupProcessor::GroupDropped;
    const int broken = PackageGroupProcessor::StreamBroken;
    const QString processing = QStringLiteral("Fehler bei Verarbeitung");
    const QString creating = QStringLiteral("Fehler beim Packet erstellen");
    const QString noCipher = QStringLiteral("No Encryption no Service or not initialized");
    const QByteArray two = message() + command('g', 27, 72);  // 1176 bytes: 8 bytes of padding when ciphered

    QTest::newRow("empty group") << QByteArray() << -1LL << -1LL << 0u << 2 << processed << 0 << "" << ""
                                 << "" << 0 << false;
    // The 8 padding bytes are exactly as long as a command header. The split must end at the plain
    // length 1176 and not at 1184, or it would take them for another command.
    QTest::newRow("ciphered group keeps its padding out of the split")
        << ciphered(two) << -1LL << qint64(two.size()) << 2u << 2 << processed << 2 << "" << "" << "" << 0
        << false;
    QTest::newRow("compressed and ciphered, padding after the stream")
        << ciphered(zlibCompressed(two)) << -1LL << qint64(two.size()) << 3u << 2 << processed << 2 << ""
        << "" << "" << 0 << false;
    QTest::newRow("short header") << message() + QByteArray(5, 'x') << -1LL << -1LL << 0u << 2 << processed
                                  << 1 << "" << "Paket zu kurz für den Header: ist/min5/8" << "" << 1 << false;
    // A lenc below 8 gives no usable start for the next command. The split reports it and stops,
    // but records already dispatched stay delivered and the group still counts as processed.
    QTest::newRow("lenc below the header")
        << message() + command('f', 3, 7) << -1LL << -1LL << 0u << 2 << processed << 1 << ""
        << "Ungültige Kommandolänge empfangen: bchcmd.lenc/BCHCMD_SIZE=7/8" << "" << 1 << false;
    // The valid message behind the broken command is not delivered: with lenc 0 the split cannot
    // move forward, so it has to stop instead of looping.
    QTest::newRow("lenc 0") << command('f', 3, 0) + message() << -1LL << -1LL << 0u << 2 << processed << 0
                            << "" << "Ungültige Kommandolänge empfangen: bchcmd.lenc/BCHCMD_SIZE=0/8" << ""
                            << 1 << false;
    QTest::newRow("short command") << message() + message().left(100) << -1LL << -1LL << 0u << 2 << processed
                                   << 1 << "" << "Paket zu kurz: ist/Länge laut Header100/1104" << "" << 1
                                   << false;
    // The length has to be compared unsigned. Read as a signed int it would be -1 and slip under
    // the 64 bytes that are left.
    QTest::newRow("lenc near 4 GiB") << message() + command('f', 3, 64).replace(0, 4, "\xff\xff\xff\xff") << -1LL << -1LL << 0u << 2
                                     << processed << 1 << "" << "Paket zu kurz: ist/Länge laut Header64/4294967295"
                                     << "" << 1 << false;
    // An unknown command with a valid lenc can be skipped: the split moves on 16 bytes and
    // delivers the message behind it. That is why one record is dispatched although an issue is
    // reported.
    QTest::newRow("unknown number, then the next command")
        << command('f', 2, 16) + message() << -1LL << -1LL << 0u << 2 << processed << 1 << creating
        << "Das Kommando wurde noch nicht implementiert. cmgr = f cmd = 2." << "" << 3 << false;
    QTest::newRow("unknown group, then the next command")
        << command('e', 2, 368) + message() << -1LL << -1LL << 0u << 2 << processed << 1 << creating
        << "Das Packet hat eine unbekannte Packetgruppe. cmgr = e cmd = 2." << "" << 3 << false;
    QTest::newRow("ciphered without a cipher")
        << ciphered(two) << -1LL << qint64(two.size()) << 2u << 0 << dropped << 0 << processing
        << "Empfangene Nachricht kann nicht entctyptet werden." << noCipher << 3 << true;
    // Flags 3 also ask for uncompressing, but the one issue expected is about the cipher.
    // Deciphering comes first, and its failure ends the work on the group.
    QTest::newRow("ciphered, cipher without key")
        << ciphered(two) << -1LL << qint64(two.size()) << 3u << 1 << dropped << 0 << processing
        << "Empfangene Nachricht kann nicht entctyptet werden." << noCipher << 3 << true;
    // The details carry zlib's own code: -3 is Z_DATA_ERROR here, and -5 in the next row is
    // Z_BUF_ERROR, because 1176 bytes do not fit into 100.
    QTest::newRow("not zlib") << QByteArray("this is not a zlib stream") << -1LL << 100LL << 1u << 2 << dropped
                              << 0 << processing << "Empfangene Nachricht kann nicht entpackt werden."
                              << "Decompress ZLib Errorcode -3" << 3 << true;
    QTest::newRow("plain length too small for the stream")
        << zlibCompressed(two) << -1LL << 100LL << 1u << 2 << dropped << 0 << processing
        << "Empfangene Nachricht kann nicht entpackt werden." << "Decompress ZLib Errorcode -5" << 3 << true;
    // A length over the limit is not just a dropped group: it is reported as a broken stream, and
    // the payload is not looked at. The payload here is a valid message, yet nothing is
    // dispatched.
    QTest::newRow("sent length above the cap")
        << message() << qint64(PackageGroupHeader::MaxLength) + 1 << -1LL << 0u << 2 << broken << 0 << ""
        << "Ungültige Länge der Paketgruppe: gesendet/entpackt/max=67108865/1104/67108864" << "" << 1 << true;
    QTest::newRow("plain length of 4 GiB")
        << zlibCompressed(two) << -1LL << 4294967295LL << 1u << 2 << broken << 0 << ""
        << QStringLiteral("Ungültige Länge der Paketgruppe: gesendet/entpackt/max=%1/4294967295/67108864")
               .arg(zlibCompressed(two).size())
        << "" << 1 << true;
}

void TstPackageGroupProcessor::receivedGroups()
{
    QFETCH(QByteArray, payload);
    QFETCH(qint64, sentLength);
    QFETCH(qint64, plainLength);
    QFETCH(quint32, flags);
    QFETCH(int, cipherState);
    QFETCH(int, result);
    QFETCH(int, dispatched);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, details);
    QFETCH(int, type);
    QFETCH(bool, located);

    QByteArray key = SessionKey;
    TwofishService cipher(key);
    if (cipherState == 1)
        cipher.reset();
    PackageGroupProcessor processor(nullptr, 1);
    if (cipherState > 0)
        processor.setCipher(&cipher);
    RecordingDispatcher dispatcher;
    processor.setDispatcher(&dispatcher);
    QSignalSpy issues(&processor, &PackageGroupProcessor::showIssue);

    PackageGroupHeader header;
    header.sentLength = quint32(sentLength < 0 ? payload.size() : sentLength);
    header.plainLength = quint32(plainLength < 0 ? payload.size() : plainLength);
    header.flags = flags;
    QCOMPARE(int(processor.processPackageGroup(header, payload)), result);
    QCOMPARE(int(dispatcher.records.size()), dispatched);
    // Both texts are checked because the rows about invalid lengths expect an issue with an empty
    // title.
    if (title.isEmpty() && text.isEmpty()) {
        QCOMPARE(issues.count(), 0);
        return;
    }
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = onlyIssue(issues);
    QCOMPARE(issue.title(), title);
    QCOMPARE(issue.getText(), text);
    QCOMPARE(issue.details(), details);
    QCOMPARE(issue.type(), type);
    // Only some issues name the source file and line they come from; the others must leave both
    // unset.
    QCOMPARE(!issue.fileName().isEmpty(), located);
    QCOMPARE(issue.line() > 0, located);
}

void TstPackageGroupProcessor::rejectedRecords_data()
{
    QTest::addColumn<bool>("withDispatcher");
    // Both rows expect the same result: a dispatcher that refuses and a missing one lead to the
    // same report for each record.
    QTest::newRow("dispatcher refuses") << true;
    QTest::newRow("no dispatcher") << false;
}

void TstPackageGroupProcessor::rejectedRecords()
{
    QFETCH(bool, withDispatcher);

    PackageGroupProcessor processor(nullptr, 1);
    RecordingDispatcher dispatcher;
    dispatcher.refuse = true;
    if (withDispatcher)
        processor.setDispatcher(&dispatcher);
    QSignalSpy issues(&processor, &PackageGroupProcessor::showIssue);

    // The cms 1 and cmfl 3 of the first command differ from each other and from the zeros of the
    // second, so swapped values would show in the text of the issue.
    QByteArray payload = command('f', 3, 1104, 0, 1, 3) + command('s', 1, 528);
    PackageGroupHeader header;
    header.sentLength = header.plainLength = quint32(payload.size());
    // Refusal concerns single records; the group as a whole still counts as processed.
    QCOMPARE(processor.processPackageGroup(header, payload), PackageGroupProcessor::GroupProcessed);
    // Every refused record is reported, the split goes on, and nothing is left without owner.
    QCOMPARE(issues.count(), 2);
    const auto first = issues.at(0).first().value<InteractionModel>();
    QCOMPARE(first.getText(), QStringLiteral("Package rejected by Dispatcher! Header details: lenc:1104bcfmelde cms: 1 cmfl: 3."));
    QCOMPARE(first.type(), 1);
    QVERIFY(!first.fileName().isEmpty());
    QCOMPARE(issues.at(1).first().value<InteractionModel>().getText(),
             QStringLiteral("Package rejected by Dispatcher! Header details: lenc:528bcsreply cms: 0 cmfl: 0."));
}

void TstPackageGroupProcessor::sendingRefusedWithoutReadyCipher_data()
{
    QTest::addColumn<bool>("withCipher");
    QTest::addColumn<int>("options");
    QTest::newRow("no cipher") << false << 1;
    QTest::newRow("cipher without key") << true << 1;
    // With options 3 the group would be compressed before it is ciphered. The row makes sure that
    // a refusal leaves no half-finished, already compressed payload behind.
    QTest::newRow("cipher without key, compressing") << true << 3;
}

void TstPackageGroupProcessor::sendingRefusedWithoutReadyCipher()
{
    QFETCH(bool, withCipher);
    QFETCH(int, options);

    QByteArray key;
    TwofishService cipher(key);
    cipher.reset();
    PackageGroupProcessor processor(nullptr, 1);
    if (withCipher)
        processor.setCipher(&cipher);
    QSignalSpy issues(&processor, &PackageGroupProcessor::showIssue);

    const QByteArray commands = message();
    QByteArray payload = commands;
    // A missing cipher is handled differently from failed compression: a group that does not
    // compress goes out uncompressed, but one that cannot be ciphered is not built at all. The
    // caller gets false, one issue and its commands unchanged.
    QVERIFY(!processor.buildPackageGroup(payload, options, 0));
    QCOMPARE(payload, commands);
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = onlyIssue(issues);
    QCOMPARE(issue.title(), QStringLiteral("Fehler bei Verarbeitung"));
    QCOMPARE(issue.type(), 3);
    QCOMPARE(issue.details(), QStringLiteral("No Encryption no Service or not initialized"));
}

KRS_TEST_CORE_MAIN(TstPackageGroupProcessor)
#include "tst_packagegroupprocessor.moc"
