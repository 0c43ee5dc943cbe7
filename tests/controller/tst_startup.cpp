#include "krstest.h"

#include "builtfiles.h"
#include "testserver.h"

#include "service/storedpassword.h"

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

// The client saves its main window's place once the window is up.
bool mainWindowShown(const QString &home)
{
    const QSettings settings(home + QStringLiteral("/krs/config/krs.conf"), QSettings::IniFormat);
    return settings.contains(QStringLiteral("GENERALS/MainAppWindowGeometry"));
}

QProcessEnvironment clientEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

// The real executable, started as a user would start it for the first time.
class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void firstStartShowsTheMainWindow();
    void savedPasswordLogsInWithoutInput();
};

void TstStartup::firstStartShowsTheMainWindow()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess krs;
    krs.setProcessEnvironment(clientEnvironment(home.path()));
    // No host discovery: its datagrams would leave this machine.
    krs.start(BuiltFiles::krsExecutable(), {QStringLiteral("-nb")});
    QVERIFY2(krs.waitForStarted(), qPrintable(krs.errorString()));

    const QString settingsFile = home.path() + QStringLiteral("/krs/config/krs.conf");
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(home.path()), 60000);
    QVERIFY(logContent(home.path()).contains("################# Start Programm #################"));
    QCOMPARE(krs.state(), QProcess::Running);
    QVERIFY(QFile::exists(settingsFile));
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("PATHS/BasePath")).toString(), home.path() + QStringLiteral("/krs/"));
    krs.kill();
    QVERIFY(krs.waitForFinished(30000));
}

void TstStartup::savedPasswordLogsInWithoutInput()
{
    TestServer server;
    QVERIFY(server.listen());
    // Once logged in the server asks for the hardware information: the first program's
    // instance answers it on the login connection it took over.
    server.askHardwareInfoAfterLogin();

    // The password saved by an earlier login, for this user on this server; the secret that
    // ciphers it lives in the same home folder the client gets.
    const QString home = QDir::homePath();
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(server.port());
    {
        QSettings settings(home + QStringLiteral("/krs/config/krs.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("USER/LastLoginDate"), encryptStoredPassword(QStringLiteral("tester"), "geheim"));
        settings.setValue(QStringLiteral("USER/LastLoginHost"), QStringLiteral("tester@") + address);
    }

    QProcess krs;
    krs.setProcessEnvironment(clientEnvironment(home));
    krs.start(BuiltFiles::krsExecutable(),
              {QStringLiteral("-r=") + address, QStringLiteral("-b=tester/TESTDOM/*"), QStringLiteral("-l"),
               QStringLiteral("-nb")});
    QVERIFY2(krs.waitForStarted(), qPrintable(krs.errorString()));
    const auto answered = [&server] {
        return server.lastSession() && !server.lastSession()->receivedOf('r', 3).isEmpty();
    };
    static_cast<void>(QTest::qWaitFor([&] { return answered() || krs.state() != QProcess::Running; }, 60000));
    if (!answered())
        qWarning().noquote() << "client log:\n" << QString::fromUtf8(logContent(home).right(6000));
    QVERIFY(answered());
    QCOMPARE(server.lastLoginRequest().user, QByteArray("tester"));
    QCOMPARE(server.lastLoginRequest().password, QByteArray("geheim"));
    QCOMPARE(server.lastLoginRequest().domain, QByteArray("TESTDOM"));
    QCOMPARE(krs.state(), QProcess::Running);
    // The saved password never reaches the log.
    QVERIFY(!logContent(home).contains("geheim"));
    krs.kill();
    QVERIFY(krs.waitForFinished(30000));
}

KRS_TEST_MAIN(TstStartup)
#include "tst_startup.moc"
