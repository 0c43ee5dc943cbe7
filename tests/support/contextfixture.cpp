/*
 * Builds a GlobalContext on temporary settings and gives tests ways to feed it records and icons.
 * Settings come first, then the logger that reads them, then the context that owns both. The
 * static helpers work on a context passed in and put data into it as records or cache entries.
 */
#include "contextfixture.h"

#include "clientrecords.h"
#include "testrecords.h"

#include "controller/appcontroller.h"
#include "controller/startarguments.h"
#include "model/iconcacheentry.h"
#include "model/iconcontainer.h"
#include "service/logger.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

ContextFixture::ContextFixture(const Preparation &prepare)
    : m_arguments(std::make_unique<StartArguments>(QStringList{QStringLiteral("krs")}))
{
    auto *settings = new QSettings(m_folder.path() + QStringLiteral("/krs.conf"),
                                   QSettings::IniFormat);  // owned by the context
    settings->setValue(QStringLiteral("SYSTEM/english"), true);
    settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), 4);
    // Runs after the defaults, so a preparation can override them, and before the logger and the
    // context are made from the settings.
    if (prepare)
        prepare(*settings);
    settings->sync();
    auto *logger = new Logger(settings, LoggingWorker::KeepStandardError);  // owned by the context
    logger->setEnabled(true);
    m_logFile = logger->logFilePath();
    // The log file may already hold text; remembering its size lets log() skip that part.
    m_logStart = QFileInfo(m_logFile).size();
    m_context = std::make_unique<GlobalContext>(m_arguments.get(), settings, logger);
    // On a real screen the context starts as the program's does: with the screens' record, which
    // gives the widget style its renderer, so that windows look as a person sees them.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        AppController::installHardwareInfo(m_context.get());
}

// The members go after this body, in reverse order of declaration: the context first, then the
// arguments it was given, then the folder with the settings file.
ContextFixture::~ContextFixture()
{
    // Windows released with deleteLater go while the context their forms draw with exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QSettings *ContextFixture::settings() const
{
    return m_context->getSettings();
}

QString ContextFixture::log() const
{
    QFile file(m_logFile);
    // An unreadable log gives an empty string, the same as a log with nothing new in it.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    file.seek(m_logStart);
    return QString::fromUtf8(file.readAll());
}

ContextFixture::Preparation ContextFixture::basePath(const QString &folder)
{
    // The folder is captured by value because the function runs later, inside the fixture's
    // constructor.
    return [folder](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), folder); };
}

void ContextFixture::installHardwareInfo(GlobalContext *context, double mmPerPixelX,
                                         double mmPerPixelY, double screenWidthMm, quint8 flags,
                                         quint8 screenCount)
{
    ZWQbcrbhwinfo record;
    record.setValue<quint8>(8, flags);
    record.setValue<quint8>(22, screenCount);
    // Turns millimetres per pixel into pixels per inch: 0.25 gives 25.4 / 0.25 = 101.6. Zero or a
    // negative size is stored as 0.0 instead of being divided by.
    record.setValue<double>(24, mmPerPixelX > 0 ? 25.4 / mmPerPixelX : 0.0);
    record.setValue<double>(32, mmPerPixelY > 0 ? 25.4 / mmPerPixelY : 0.0);
    record.setValue<double>(56, mmPerPixelX);
    record.setValue<double>(64, mmPerPixelY);
    record.setValue<double>(72, screenWidthMm);
    context->setModel(GlobalContext::HardwareInfo, &record, true);
}

void ContextFixture::useIconSet(GlobalContext *context)
{
    QByteArray model = ClientRecords::blank('s', 13);
    TestRecords::setTextField(model, 8, 16, "standard");
    ZWQbcsmodico iconModel(model.constData());
    // The model is set before the container is created, so the icon set is already in the context
    // by then.
    context->setModel(GlobalContext::IconSet, &iconModel, false);
    context->createIconContainer();
}

void ContextFixture::iconArrives(GlobalContext *context, const QString &name, const QColor &color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    // The suffix is added here, so callers pass the bare name: "save" is stored as "save.png".
    auto *entry = new IconCacheEntry(name + QStringLiteral(".png"), image); // taken by the cache
    entry->setSize(16);
    // The container is used without a null check, so the context must have one by now, for example
    // through useIconSet().
    context->getIconContainer()->insertIcon(entry);
}
