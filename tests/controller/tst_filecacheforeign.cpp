#include "krstest.h"

#include "controller/appcontroller.h"
#include "controller/startarguments.h"
#include "utilitys/transferredfiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>

// Leaving the program with settings that point the file folder at a folder of the user's own
// (the base folder the home folder, the file folder ".ssh"): only the file the client itself
// transferred there goes, the user's keys stay.
class TstFileCacheForeign : public QObject
{
    Q_OBJECT

private slots:
    void onlyTransferredFilesAreDeleted();
};

void TstFileCacheForeign::onlyTransferredFilesAreDeleted()
{
    AppController *controller = AppController::getInstance();
    QVERIFY(controller);
    const QString ssh = QDir::homePath() + QStringLiteral("/.ssh");
    QFile transferred(ssh + QStringLiteral("/bericht.pdf"));
    QVERIFY(transferred.open(QIODevice::WriteOnly));
    transferred.write("%PDF");
    transferred.close();
    TransferredFiles::note(transferred.fileName());

    controller->processCloseApplication();

    QVERIFY(QFile::exists(ssh + QStringLiteral("/id_ed25519")));
    QVERIFY(QFile::exists(ssh + QStringLiteral("/authorized_keys")));
    QVERIFY(!QFile::exists(transferred.fileName()));
    QVERIFY(!TransferredFiles::isNoted(transferred.fileName()));
}

static int runFileCacheForeignTest(int argc, char *argv[])
{
    const auto home = KrsTest::isolateHome();
    {
        QSettings settings(QDir::homePath() + QStringLiteral("/krs/config/krs.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("PATHS/BasePath"), QDir::homePath());
        settings.setValue(QStringLiteral("PATHS/FilePath"), QStringLiteral(".ssh"));
        settings.setValue(QStringLiteral("CACHE/CacheAllowed"), false);
        // Written at an earlier start: the defaults are not written again.
        settings.setValue(QStringLiteral("GENERALS/SettingsVersionMajor"), 1);
    }
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.ssh"));
    for (const char *name : {"id_ed25519", "authorized_keys"}) {
        QFile key(QDir::homePath() + QStringLiteral("/.ssh/") + QLatin1String(name));
        if (!key.open(QIODevice::WriteOnly) || key.write("key") != 3)
            qFatal("cannot write the key file");
    }
    const StartArguments arguments(QStringList{QStringLiteral("krs"), QStringLiteral("-nb")});
    AppController::create(argc, argv, &arguments);
    int result = 0;
    {
        TstFileCacheForeign test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    AppController::destroyInstance();
    return result;
}
KRS_TEST_RUN(runFileCacheForeignTest);

#include "tst_filecacheforeign.moc"
