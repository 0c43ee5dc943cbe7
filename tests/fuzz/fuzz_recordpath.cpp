// Plays a sequence of server records through one program instance as the connection thread
// hands them over: the instance, its view, the forms, lists, viewers and editors it builds.
// Whatever the records say and in whatever order, nothing may crash, read or write freed or
// foreign memory, recurse without end or stop answering. The input is records one after the
// other, each starting with its length (lenc); a length that does not fit is cut to what is
// left. Seeds: the test server's scripts as records (written by krs_testserver --corpus).
#include "controller/startarguments.h"
#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/network/recordfactory.h"
#include "utilitys/krsglobals.h"
#include "view/app/networkappviewdefault.h"

#include <QApplication>
#include <QByteArray>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Records of one input at most; a run stays short enough for libFuzzer to try many.
constexpr int MaxRecords = 400;
constexpr int MaxRecordSize = 16384;

struct RecordPathRig
{
    RecordPathRig()
    {
        krsGlobals::setServerCodec("ISO-8859-15");
        arguments = std::make_unique<StartArguments>(QStringList{QStringLiteral("krs")});
        auto *settings = new QSettings(home.path() + QStringLiteral("/krs.conf"),
                                       QSettings::IniFormat); // owned by the context
        settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), 0);
        settings->setValue(QStringLiteral("PATHS/BasePath"), home.path() + QStringLiteral("/krs"));
        settings->sync();
        auto *logger = new Logger(settings, LoggingWorker::KeepStandardError); // owned by the context
        context = std::make_unique<GlobalContext>(arguments.get(), settings, logger);
        ZWQbcrbhwinfo hardware;
        hardware.setValue<quint8>(8, 3);
        hardware.setValue<quint8>(22, 1);
        hardware.setValue<double>(24, 96.0);
        hardware.setValue<double>(32, 96.0);
        hardware.setValue<double>(56, 25.4 / 96.0);
        hardware.setValue<double>(64, 25.4 / 96.0);
        context->setModel(GlobalContext::HardwareInfo, &hardware, true);
        context->loadModels();
        NetworkAppViewDefault::install();
        // Links and files a record asks to open go nowhere: a signal without receivers.
        for (const char *scheme : {"file", "http", "https", "mailto", "ftp", "news", "tel"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urlSink, "anchorClicked");
        // A question a record raises would wait for a person; it is answered at once.
        answerQuestions(&answerer);
    }

    static void answerQuestions(QTimer *timer)
    {
        QObject::connect(timer, &QTimer::timeout, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else if (modal)
                modal->hide();
        });
        timer->start(0);
    }

    // Everything the client writes (settings, log, transferred files) goes below a folder of
    // its own, and no window reaches a screen.
    static std::unique_ptr<QApplication> makeApplication(const QTemporaryDir &home)
    {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_recordpath";
        static char *argv[] = {name, nullptr};
        return std::make_unique<QApplication>(argc, argv);
    }

    QTemporaryDir home;
    std::unique_ptr<QApplication> application = makeApplication(home);
    std::unique_ptr<StartArguments> arguments;
    std::unique_ptr<GlobalContext> context;
    QTextBrowser urlSink;
    QTimer answerer;
};

} // namespace

// libFuzzer's own leak check runs an input a second time whenever it ends with more blocks than
// it began with, and the toolkit keeps fonts, glyphs and styles it loads for good: it ran nearly
// every input twice. The leak check of the sanitizer at exit still covers the whole run.
extern "C" const char *const *krsFuzzTargetFlags()
{
    static const char *const flags[] = {"-detect_leaks=0", nullptr};
    return flags;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static RecordPathRig rig;
    {
        NetworkApp app(1, rig.context.get(), nullptr);
        RecordFactory factory(rig.context.get(), 1);
        size_t at = 0;
        for (int count = 0; count < MaxRecords && size - at >= 8; ++count) {
            quint32 lenc = 0;
            std::memcpy(&lenc, data + at, sizeof lenc);
            const size_t left = size - at;
            size_t length = lenc < 8 ? 8 : lenc;
            length = std::min<size_t>({length, left, size_t(MaxRecordSize)});
            QByteArray bytes(reinterpret_cast<const char *>(data + at), int(length));
            const quint32 actual = quint32(length);
            std::memcpy(bytes.data(), &actual, sizeof actual);
            at += length;
            // As the connection thread does: element records become element objects at once.
            int error = 0;
            std::unique_ptr<ZWQobject> record(factory.createPackage(bytes.constData(), &error));
            if (!record)
                continue;
            app.processPackage(std::move(record));
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // What the program released goes now, while the context its windows draw with is there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
