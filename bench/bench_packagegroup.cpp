// Building and opening 10,000 package groups with compression and ciphering (flags 3), three
// 368-byte records to one 16 KiB data chunk, against plain compress2/uncompress plus our
// cipher doing the same work on the same bytes.
#include "benchratio.h"

#include "records/zwqobject.h"
#include "service/network/packagegroupheader.h"
#include "service/network/packagegroupprocessor.h"
#include "service/twofishservice.h"
#include "utilitys/dispatcherinterface.h"
#include "utilitys/interactionmodel.h"

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace {

// With every fourth group a 16,384-byte chunk, one pass covers 7,500 × 368 + 2,500 × 16,384 =
// 43,720,000 bytes before compression.
constexpr int Groups = 10000;

// Takes every record and releases it, as the listener that owns it would.
class ReleasingDispatcher : public QObject, public DispatcherInterface
{
public:
    bool dispatch(ZWQobject *package) override
    {
        delete package;
        return package != nullptr;
    }
    void error(InteractionModel) override {}
};

// Writes the length little-endian at byte 0, group and number at 4 and 5, the serial at 8 to 11,
// and text from 16 on; the bytes between stay zero. lenc must be at least 12, or writing the
// serial runs past the array.
QByteArray command(char group, quint8 number, int lenc, quint32 serial)
{
    static const QByteArray words = "Kunde 4711 Betrag 12,50 EUR Lieferung offen Datum 01.02.2024 ";
    QByteArray bytes(lenc, '\0');
    qToLittleEndian<quint32>(quint32(lenc), bytes.data());
    bytes[4] = group;
    bytes[5] = char(number);
    // The serial shifts the start within the 61-character text, so neighbouring records differ:
    // with serial 3, byte 16 takes character (16 + 3) % 61 = 19.
    for (int i = 16; i < lenc; ++i)
        bytes[i] = words[int((i + serial) % quint32(words.size()))];
    qToLittleEndian<quint32>(serial, bytes.data() + 8);
    return bytes;
}

// Records the client receives: 368-byte messages (short f/3 commands) and d/1 data chunks.
const std::vector<QByteArray> &groups()
{
    // Built once, on the first call; both benchmarks then read the same bytes through the
    // reference.
    static const std::vector<QByteArray> all = [] {
        std::vector<QByteArray> list;
        for (int i = 0; i < Groups; ++i)
            list.push_back(i % 4 == 3 ? command('d', 1, 16384, quint32(i)) : command('f', 3, 368, quint32(i)));
        return list;
    }();
    return all;
}

QByteArray sessionKey()
{
    return QByteArray::fromHex("0123456789ABCDEFFEDCBA9876543210");
}

void BM_PackageGroups(benchmark::State &state)
{
    QByteArray sendKey = sessionKey();
    QByteArray receiveKey = sessionKey();
    TwofishService sendCipher(sendKey);
    TwofishService receiveCipher(receiveKey);
    PackageGroupProcessor sender(nullptr, 1);
    PackageGroupProcessor receiver(nullptr, 1);
    ReleasingDispatcher dispatcher;
    // The processors get bare addresses of locals. The ciphers are declared before them and so
    // outlive them.
    sender.setCipher(&sendCipher);
    receiver.setCipher(&receiveCipher);
    receiver.setDispatcher(&dispatcher);
    int issues = 0;
    // Without a context object the lambda runs directly inside the emission, so counting needs no
    // event loop.
    QObject::connect(&receiver, &PackageGroupProcessor::showIssue, [&issues] { ++issues; });

    for (auto _ : state) {
        for (const QByteArray &commands : groups()) {
            // buildPackageGroup turns its argument into the finished group in place; working on a
            // copy keeps the shared source records unchanged for the next iteration.
            QByteArray group = commands;
            sender.buildPackageGroup(group, 3, 0);
            const PackageGroupHeader header = PackageGroupHeader::fromBytes(group.constData());
            // The built group starts with its header, so the payload is what follows the first
            // Size bytes.
            QByteArray payload = group.mid(PackageGroupHeader::Size);
            receiver.processPackageGroup(header, payload);
        }
    }
    if (issues)
        state.SkipWithError("groups did not come through");
}

void BM_ZlibAndCipherBaseline(benchmark::State &state)
{
    QByteArray sendKey = sessionKey();
    QByteArray receiveKey = sessionKey();
    TwofishService sendCipher(sendKey);
    TwofishService receiveCipher(receiveKey);
    std::size_t check = 0;

    for (auto _ : state) {
        for (const QByteArray &commands : groups()) {
            // packedLength goes in as the buffer's capacity, the worst case for this input, and
            // comes back as the compressed size, to which the array is then cut.
            uLongf packedLength = compressBound(uLong(commands.size()));
            QByteArray packed(int(packedLength), Qt::Uninitialized);
            compress2(reinterpret_cast<Bytef *>(packed.data()), &packedLength,
                      reinterpret_cast<const Bytef *>(commands.constData()), uLong(commands.size()), 6);
            packed.resize(int(packedLength));
            sendCipher.encrypt(packed);
            receiveCipher.decrypt(packed);
            // Here too the length is capacity going in and bytes written coming out; the original
            // size is known, so the buffer fits exactly.
            uLongf plainLength = uLongf(commands.size());
            QByteArray plain(commands.size(), Qt::Uninitialized);
            ::uncompress(reinterpret_cast<Bytef *>(plain.data()), &plainLength,
                         reinterpret_cast<const Bytef *>(packed.constData()), packedLength);
            check += plainLength;
        }
    }
    // Using the sum keeps the compiler from dropping it as unused.
    benchmark::DoNotOptimize(check);
}

} // namespace

BENCHMARK(BM_PackageGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibAndCipherBaseline)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    groups();  // built before the clock runs
    // The pair is matched by benchmark name, so these strings must follow any renaming of the
    // functions registered above.
    return KrsBench::runWithRatios(argc, argv,
                                   {{"BM_PackageGroups", "BM_ZlibAndCipherBaseline",
                                     "10,000 groups built and opened, flags 3"}});
}
