#include "krstest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QByteArray logContent(const QString &home)
{
    QByteArray content;
    QDirIterator files(home + QStringLiteral("/krs"), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            content += file.readAll();
    }
    return content;
}

} // namespace

// The real executable, started as a user would start it for the first time.
class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void firstStartShowsTheMainWindow();
};

void TstStartup::firstStartShowsTheMainWindow()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess krs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    krs.setProcessEnvironment(environment);
    krs.start(QStringLiteral(KRS_EXECUTABLE_PATH), QStringList());
    QVERIFY2(krs.waitForStarted(), qPrintable(krs.errorString()));

    const QString settingsFile = home.path() + QStringLiteral("/krs/config/krs.conf");
    QTRY_VERIFY_WITH_TIMEOUT(logContent(home.path()).contains("Hauptfenster wird angezeigt."), 60000);
    QVERIFY(logContent(home.path()).contains("################# Start Programm #################"));
    QCOMPARE(krs.state(), QProcess::Running);
    QVERIFY(QFile::exists(settingsFile));
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("PATHS/BasePath")).toString(), home.path() + QStringLiteral("/krs/"));
    krs.kill();
    QVERIFY(krs.waitForFinished(30000));
}

KRS_TEST_MAIN(TstStartup)
#include "tst_startup.moc"
