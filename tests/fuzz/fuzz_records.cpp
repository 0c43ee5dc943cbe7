// Builds the record object of arbitrary command bytes and reads every text of it: whatever the
// header, counts and text fields say, nothing may read or write outside the record.
#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool codec = krsGlobals::setServerCodec("ISO-8859-15");
    (void)codec;
    if (size < 8)
        return 0;
    // Like the connection, hand over exactly lenc readable bytes.
    QByteArray command(reinterpret_cast<const char *>(data), int(std::min<size_t>(size, 16384)));
    const quint32 lenc = quint32(command.size());
    std::memcpy(command.data(), &lenc, sizeof lenc);

    const std::unique_ptr<ZWQobject> object = RecordCatalogue::createRecord(command.constData());
    if (!object)
        return 0;
    if (object->packageLength() > object->recordSize())
        __builtin_trap();
    if (const auto *record = dynamic_cast<const ZWQrecordBase *>(object.get())) {
        for (int field = 0; field < record->recordType().fieldCount; ++field) {
            const QStringList texts = record->texts(field);
            if (texts.size() != record->decodedCount(field))
                __builtin_trap();
        }
    }
    return 0;
}
