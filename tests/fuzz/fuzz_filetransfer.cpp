// Plays the server's file transfer records (the answer s/10 and the data chunks d/2) into a
// transfer worker that has asked for one file: whatever status, offsets, sizes, lengths and
// flags they hold, nothing may crash, read outside a record, write outside the local folder or
// hang. The first byte chooses the task:
//   bit 0  a download (else an upload of a small local file)
//   bit 1  the download resumes a part file already there
//   bit 2  the download has a size bound
//   bit 3  the records keep the transfer number they hold (else they carry the task's, so that
//          a short run from no corpus gets past the number to the offsets and lengths)
// The rest is records one after the other, each starting with its length (lenc), cut to what
// is left; the lowest bit of each record's group byte chooses a chunk (0) or an answer (1).
#include "fuzzrecordsplit.h"
#include "records/zwqrecords.h"
#include "service/datatransferworker.h"
#include "service/transfertask.h"
#include "utilitys/krsglobals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr int MaxRecords = 200;
constexpr int AnswerSize = 848;
constexpr int ChunkSize = 16384;
constexpr int TransferNumber = 7;
constexpr int AnswerNumber = 20;
constexpr int ChunkNumber = 8;

struct TransferRig
{
    TransferRig()
    {
        krsGlobals::setServerCodec("ISO-8859-15");
        qRegisterMetaType<TransferTask>();
    }

    static std::unique_ptr<QCoreApplication> makeApplication()
    {
        static int argc = 1;
        static char name[] = "fuzz_filetransfer";
        static char *argv[] = {name, nullptr};
        return std::make_unique<QCoreApplication>(argc, argv);
    }

    std::unique_ptr<QCoreApplication> application = makeApplication();
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

// A run makes a folder and files, so few inputs are tried in a short run: libFuzzer's slow growth
// of the input length would keep them shorter than one record for its first seconds.
extern "C" const char *const *krsFuzzTargetFlags()
{
    static const char *const flags[] = {"-len_control=0", nullptr};
    return flags;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TransferRig rig;
    if (size < 1)
        return 0;
    const quint8 choice = data[0];
    QTemporaryDir folder;
    const QString local = folder.path() + QStringLiteral("/ziel/datei.bin");
    QDir().mkpath(folder.path() + QStringLiteral("/ziel"));
    const bool download = choice & 1;
    TransferTask task(download ? krsGlobals::Download : krsGlobals::Upload, local,
                      QStringLiteral("daten/datei.bin"), TransferNumber, 1, 2, 3, 4);
    if (download) {
        task.resume = choice & 2;
        if (task.resume)
            writeFile(local + QStringLiteral(".part"), QByteArray(1000, 'p'));
        if (choice & 4)
            task.sizeLimit = 50000;
    } else {
        writeFile(local, QByteArray(40000, 'u'));
    }
    {
        DataTransferWorker worker(3, false);
        worker.init();
        worker.addTransferTask(task);
        size_t at = 1;
        for (int count = 0; count < MaxRecords && size - at >= 8; ++count) {
            QByteArray bytes = FuzzRecordSplit::next(data, size, at, {2, ChunkSize, 10, AnswerSize});
            const bool chunk = bytes[4] == 'd';
            const int numberAt = chunk ? ChunkNumber : AnswerNumber;
            if (!(choice & 8) && bytes.size() >= numberAt + 4) {
                const qint32 number = TransferNumber;
                std::memcpy(bytes.data() + numberAt, &number, sizeof number);
            }
            const std::unique_ptr<ZWQobject> record = RecordCatalogue::createRecord(bytes.constData());
            if (record)
                worker.processPackage(record.get());
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // Nothing may land beside the folder the task named.
    if (!QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
             .contains(QStringLiteral("ziel"))
        || QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() != 1)
        __builtin_trap();
    return 0;
}
