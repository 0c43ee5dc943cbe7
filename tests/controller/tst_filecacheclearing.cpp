#include "krstest.h"

#include "controller/appcontroller.h"
#include "controller/startarguments.h"
#include "service/logger.h"

#include <QDir>
#include <QFile>
#include <QSettings>

// Leaving the program with a file-folder setting that names the base folder itself: the
// documents there stay, and the log says why nothing was cleared.
class TstFileCacheClearing : public QObject
{
    Q_OBJECT

private slots:
    void hostileFileFolderIsNotCleared();
};

void TstFileCacheClearing::hostileFileFolderIsNotCleared()
{
    AppController *controller = AppController::getInstance();
    QVERIFY(controller);
    const QString base = QDir::homePath() + QStringLiteral("/krs");
    QVERIFY(QFile::exists(base + QStringLiteral("/dokument.odt")));

    controller->processCloseApplication();

    QVERIFY(QFile::exists(base + QStringLiteral("/dokument.odt")));
    QVERIFY(QFile::exists(base + QStringLiteral("/config/krs.conf")));
    QFile log(controller->getLogger()->logFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    QVERIFY2(content.contains("is not cleared: it is the base folder itself."), content.constData());
    QVERIFY(content.contains("################# KRS wird beendet #################"));
}

static int runFileCacheClearingTest(int argc, char *argv[])
{
    const auto home = KrsTest::isolateHome();
    {
        // The settings as a damaged or hostile file leaves them: an empty file folder.
        QSettings settings(QDir::homePath() + QStringLiteral("/krs/config/krs.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("PATHS/BasePath"), QDir::homePath() + QStringLiteral("/krs/"));
        settings.setValue(QStringLiteral("PATHS/FilePath"), QString());
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), false);
        // Written at an earlier start: the defaults are not written again.
        settings.setValue(QStringLiteral("GENERALS/SettingsVersionMajor"), 1);
        settings.setValue(QStringLiteral("SYSTEM/LogThreshold"), 4);
    }
    QFile document(QDir::homePath() + QStringLiteral("/krs/dokument.odt"));
    if (!document.open(QIODevice::WriteOnly) || document.write("Vertrag") != 7)
        qFatal("cannot write the document");
    document.close();
    const StartArguments arguments(QStringList{QStringLiteral("krs"), QStringLiteral("-nb")});
    AppController::create(argc, argv, &arguments);
    int result = 0;
    {
        TstFileCacheClearing test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    AppController::destroyInstance();
    return result;
}
KRS_TEST_RUN(runFileCacheClearingTest);

#include "tst_filecacheclearing.moc"
