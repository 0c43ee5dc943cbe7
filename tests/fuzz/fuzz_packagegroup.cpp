// Received package groups as a peer might send them: any header, any payload, with and without
// a session key. The first byte chooses the setting:
//   bit 0  the connection holds a ready cipher
//   bit 1  the header's sent length is kept as given (else it matches the payload, as the
//          connection reads exactly that many bytes)
//   bit 2  the rest is taken as plain commands and first built into a group with the options of
//          bits 3 and 4 (encrypt, compress), so that deciphered and inflated payloads reach the split
#include "records/zwqobject.h"
#include "service/network/packagegroupheader.h"
#include "service/network/packagegroupprocessor.h"
#include "service/twofishservice.h"
#include "utilitys/dispatcherinterface.h"
#include "utilitys/interactionmodel.h"

#include <QByteArray>
#include <QObject>

#include <cstddef>
#include <cstdint>

namespace {

// Releases every record at once, as a listener that owns it would.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    // One connection for the whole run, as a real one sees group after group.
    static QByteArray key = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F");
    static TwofishService cipher(key);
    static ReleasingDispatcher dispatcher;
    static PackageGroupProcessor processor(nullptr, 1);
    processor.setDispatcher(&dispatcher);
    processor.setCipher((mode & 1) ? &cipher : nullptr);

    PackageGroupHeader header;
    QByteArray payload;
    if (mode & 4) {
        QByteArray group(reinterpret_cast<const char *>(data), int(size));
        if (!processor.buildPackageGroup(group, (mode >> 3) & 3, 0))
            return 0;
        header = PackageGroupHeader::fromBytes(group.constData());
        payload = group.mid(PackageGroupHeader::Size);
    } else {
        if (size < size_t(PackageGroupHeader::Size))
            return 0;
        header = PackageGroupHeader::fromBytes(reinterpret_cast<const char *>(data));
        payload = QByteArray(reinterpret_cast<const char *>(data) + PackageGroupHeader::Size,
                             int(size) - PackageGroupHeader::Size);
        if (!(mode & 2))
            header.sentLength = quint32(payload.size());
    }
    processor.processPackageGroup(header, payload);
    return 0;
}
