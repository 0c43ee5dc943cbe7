// Plays the server's icon records (the header s/6 and the data chunks d/1) through the icon
// receiver and its cache, so that whatever a server sends as an icon reaches the picture
// decoding: no record, name, size or picture may crash, read outside its bytes or hang. The
// input is records one after the other, each starting with its length (lenc), cut to what is
// left; the lowest bit of each record's group byte chooses a chunk (0) or a header (1).
#include "fuzzrecordsplit.h"
#include "model/iconcontainer.h"
#include "records/zwqrecords.h"
#include "service/iconreceiveworker.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int MaxRecords = 200;
constexpr int HeaderSize = 312;
constexpr int ChunkSize = 16384;

QByteArray iconModel()
{
    QByteArray bytes(144, '\0');
    const quint32 lenc = 144;
    std::memcpy(bytes.data(), &lenc, sizeof lenc);
    bytes[4] = 's';
    bytes[5] = 13;
    std::memcpy(bytes.data() + 8, "standard", 8);
    return bytes;
}

struct IconRig
{
    IconRig()
        : settings(home.path() + QStringLiteral("/krs.conf"), QSettings::IniFormat),
          modelBytes(iconModel()), model(modelBytes.constData())
    {
        krsGlobals::setServerCodec("ISO-8859-15");
        settings.setValue(QStringLiteral("PATHS/BasePath"), home.path());
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), true);
        logger = std::make_unique<Logger>(&settings, LoggingWorker::KeepStandardError);
        logger->setParent(nullptr);
    }

    static std::unique_ptr<QGuiApplication> makeApplication()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_iconreceive";
        static char *argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }

    std::unique_ptr<QGuiApplication> application = makeApplication();
    QTemporaryDir home;
    QSettings settings;
    QByteArray modelBytes;
    ZWQbcsmodico model;
    std::unique_ptr<Logger> logger;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static IconRig rig;
    IconContainer container(&rig.model, rig.home.path() + QStringLiteral("/ico"), rig.logger.get(),
                            &rig.settings);
    IconReceiveWorker receiver(&container);
    receiver.init();
    size_t at = 0;
    for (int count = 0; count < MaxRecords && size - at >= 8; ++count) {
        const QByteArray bytes = FuzzRecordSplit::next(data, size, at, {1, ChunkSize, 6, HeaderSize});
        const std::unique_ptr<ZWQobject> record = RecordCatalogue::createRecord(bytes.constData());
        if (record)
            receiver.processPackage(record.get());
    }
    QCoreApplication::processEvents();
    return 0;
}
