#include "controller/appcontroller.h"

#include <QDateTime>
#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QThread>

#include <cstdio>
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
