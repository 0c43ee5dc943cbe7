#include "controller/appcontroller.h"

#include "controller/screeninventory.h"
#include "service/globalcontext.h"
#include "service/logger.h"

#include <QDateTime>
#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

AppController *AppController::s_instance = nullptr;

AppController::AppController(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

AppController::~AppController() = default;

void AppController::create(int &argc, char **argv, const StartArguments *arguments)
{
    if (!s_instance)
        s_instance = new AppController(argc, argv);  // owned through s_instance until destroyInstance
    s_instance->init(arguments);
}

AppController *AppController::getInstance()
{
    return s_instance;
}

void AppController::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

int AppController::execute()
{
    try {
        return exec();
    } catch (const std::bad_alloc &) {
        std::fputs("krs: out of memory, the program ends\n", stderr);
        return outOfMemoryExitCode;
    }
}

void AppController::init(const StartArguments *arguments)
{
    m_startArguments = arguments;
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->show();
}

void AppController::fillHardwareInfo(char *record) const
{
    fillHardwareInfo(record, ScreenInventory::current(m_mainWindow.get()),
                     m_context ? m_context->getLogger() : nullptr);
}

void AppController::fillHardwareInfo(char *record, const ScreenInventory &inventory, Logger *logger)
{
    const auto write = [record](int offset, auto value) {
        std::memcpy(record + offset, &value, sizeof value);
    };
    const auto report = [logger](const QString &text, krsGlobals::MessageType type) {
        if (logger)
            logger->log(text, type, QString(), -1, krsGlobals::NoCode);
    };
    const auto info = [&report](const QString &text) { report(text, krsGlobals::Information); };
    const auto debug = [&report](const QString &text) { report(text, krsGlobals::Debug); };
    const auto real = [](double value) { return QString::number(value, 'g', 6); };
    const auto pair = [](const QString &first, const QString &second) {
        return first + QStringLiteral(" / ") + second;
    };
    const auto sizePair = [&pair](const QSize &size) {
        return pair(QString::number(size.width()), QString::number(size.height()));
    };

    info(QStringLiteral("## Begin Screen Infos ##"));
    for (const ScreenInventory::Screen &screen : inventory.screens) {
        info(QStringLiteral("Infos zu Monitor Nr.: ") + screen.name);
        info(QStringLiteral("Phys. Size [mm] (w / h): ")
             + pair(real(screen.physicalSize.width()), real(screen.physicalSize.height())));
        info(QStringLiteral("Size [Pixel] (w / h): ") + sizePair(screen.size));
        info(QStringLiteral("Available Resulution [Pixel] (w / h): ")
             + sizePair(screen.availableSize));
        info(QStringLiteral("Virt. Resulution [Pixel] (w / h): ") + sizePair(screen.virtualSize));
        info(QStringLiteral("DPI HW (w / h): ")
             + pair(real(screen.physicalDpiX), real(screen.physicalDpiY)));
        info(QStringLiteral("DPI LOG (w / h): ")
             + pair(real(screen.logicalDpiX), real(screen.logicalDpiY)));
        info(QStringLiteral("PixelRatio: ") + real(screen.devicePixelRatio));
        info(QStringLiteral("RefrashRate: ") + real(screen.refreshRate));
    }
    info(QStringLiteral("## End Screen Infos ##"));

    quint8 flags = 3;
    const int count = inventory.screens.size();
    int index = inventory.referenceScreen;
    if (index < 0 || index >= count)
        index = 0;
    // Without any screen the reference has no size and no resolution.
    const ScreenInventory::Screen reference =
        count > 0 ? inventory.screens.at(index) : ScreenInventory::Screen();

    double dpiX = reference.physicalDpiX;
    double dpiY = reference.physicalDpiY;
    // A screen without a resolution would make every conversion divide by zero.
    if (!(dpiX > 0.0 && std::isfinite(dpiX)) || !(dpiY > 0.0 && std::isfinite(dpiY))) {
        report(QStringLiteral("Der Bildschirm %1 meldet keine brauchbare Auflösung "
                              "(dpi x: %2 y: %3), es wird mit 96 dpi gerechnet.")
                   .arg(index)
                   .arg(real(dpiX), real(dpiY)),
               krsGlobals::Warning);
        if (!(dpiX > 0.0 && std::isfinite(dpiX)))
            dpiX = 96.0;
        if (!(dpiY > 0.0 && std::isfinite(dpiY)))
            dpiY = 96.0;
    }
    write(24, dpiX);
    write(32, dpiY);
    debug(QStringLiteral("HW DPI :") + real(reference.physicalDpi) + QStringLiteral("x:")
          + real(dpiX) + QStringLiteral(" y:") + real(dpiY));
    debug(QStringLiteral("Log DPI x:") + real(reference.logicalDpiX) + QStringLiteral(" y:")
          + real(reference.logicalDpiY));

    const double mmX = 25.4 / dpiX;
    const double mmY = 25.4 / dpiY;
    debug(QStringLiteral("HW 1 Punkt in mm x:") + real(mmX) + QStringLiteral(" y:") + real(mmY));

    double totalWidth = 0.0;
    double totalHeight = 0.0;
    if (inventory.virtualDesktop) {
        flags += 4;
        totalWidth = inventory.desktopSize.width();
        totalHeight = inventory.desktopSize.height();
    } else {
        qint64 width = 0;
        int height = std::numeric_limits<int>::max();
        for (const ScreenInventory::Screen &screen : inventory.screens) {
            width += screen.availableSize.width();
            height = qMin(height, screen.availableSize.height());
        }
        totalWidth = double(width);
        totalHeight = height;
    }

    write(8, flags);
    write(22, quint8(qMin(count, 255)));
    write(23, quint8(qMin(index, 255)));
    write(40, totalWidth);
    write(48, totalHeight);
    write(56, mmX);
    write(64, mmY);
    write(72, totalWidth * mmX);
    write(80, totalHeight * mmY);
    write(88, reference.availableSize.width() * mmX);
    write(96, reference.availableSize.height() * mmY);
    write(104, inventory.scrollBarExtent * mmX);

    debug(QStringLiteral("Gesamt Pixel (width / height): ")
          + pair(QString::number(qint64(totalWidth)), QString::number(qint64(totalHeight))));
    debug(QStringLiteral("Pixel vom Monitor ") + QString::number(index)
          + QStringLiteral(" (width / height): ") + sizePair(reference.availableSize));
}

void AppController::writeDefaultSettings(QSettings *settings)
{
    if (!settings)
        return;
    // Written key by key and only where missing: a file that lost some keys (or only the
    // version key) is completed, and no value the user or another tool set is overwritten.
    const auto complete = [settings](const char *key, const QVariant &value) {
        const QString name = QString::fromLatin1(key);
        if (!settings->contains(name))
            settings->setValue(name, value);
    };

    settings->beginGroup(QStringLiteral("GENERALS"));
    complete("SettingsVersionMajor", 1);
    complete("SettingsVersionMinior", 0);
    complete("GenerateDate", QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss - dd.MM.yyyy")));
    complete("preSelectedPort", 0);
    complete("preSelectedTimeout", 10000);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("SYSTEM"));
    complete("UpdatesEnable", 1);
    complete("AvailableThreadsCount", QThread::idealThreadCount());
    complete("LogThreshold", 4);
    complete("LogReset", 311);
    settings->endGroup();

    // Folder keys are saved one at a time; IconPath and FilePath follow the CachePath now in
    // the file, which may be an older one.
    settings->beginGroup(QStringLiteral("PATHS"));
    const auto completePath = [&](const char *key, const QString &value) {
        if (!settings->contains(QString::fromLatin1(key))) {
            settings->setValue(QString::fromLatin1(key), value);
            settings->sync();
        }
    };
    completePath("BasePath", QDir::homePath() + QStringLiteral("/krs/"));
    completePath("LogPath", QStringLiteral("log"));
    completePath("CachePath", QStringLiteral("cache"));
    const QString cache = settings->value(QStringLiteral("CachePath")).toString();
    completePath("IconPath", cache + QStringLiteral("/ico"));
    completePath("FilePath", cache + QStringLiteral("/files"));
    settings->endGroup();

    settings->beginGroup(QStringLiteral("CACHE"));
    complete("CacheAllowed", true);
    complete("IconDate", QVariant());
    settings->endGroup();

    settings->beginGroup(QStringLiteral("USER"));
    complete("Fontfaktor", 1.0);
    complete("IconSize", 4.48);
    complete("savePasswordEnabled", true);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("TEMP"));
    complete("Screen", 0);
    complete("Desktop", 0);
    complete("LastPosX", 100);
    complete("LastPosY", 100);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("SEARCHOPT"));
    complete("FindBackwards", false);
    complete("FindWholeWords", false);
    complete("FindCaseSensitively", false);
    complete("PreserveCase", false);
    settings->endGroup();

    settings->sync();
}
