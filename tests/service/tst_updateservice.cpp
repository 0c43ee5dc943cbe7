#include "krstest.h"

#include "service/updateservice.h"

#include "zwzeit.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

class TstUpdateService : public QObject
{
    Q_OBJECT

private slots:
    void isUpdateRequired_data();
    void isUpdateRequired();
    void unreadableExecutable();
    void runningExecutable();
};

void TstUpdateService::isUpdateRequired_data()
{
    QTest::addColumn<int>("serverMinutesAhead");
    QTest::addColumn<bool>("required");

    QTest::newRow("server older") << -30 << false;
    QTest::newRow("same minute") << 0 << false;
    QTest::newRow("one minute later") << 1 << false;
    QTest::newRow("two minutes later") << 2 << true;
    QTest::newRow("a day later") << 1440 << true;
}

void TstUpdateService::isUpdateRequired()
{
    QFETCH(int, serverMinutesAhead);
    QFETCH(bool, required);

    QTemporaryDir dir;
    const QString executable = dir.filePath(QStringLiteral("krs"));
    QFile file(executable);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QDateTime modified(QDate(2024, 3, 15), QTime(10, 30));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    const qint64 local = zwzeitToMinutes(modified.toSecsSinceEpoch(), nullptr);
    QString text = QStringLiteral("unchanged");
    QCOMPARE(UpdateService::isUpdateRequired(executable, quint32(local + serverMinutesAhead), text), required);
    QVERIFY2(text.startsWith(QStringLiteral("Zeitstempel krs lokal:15.03.2024 10:30 Server:")), qPrintable(text));
}

void TstUpdateService::unreadableExecutable()
{
    QString text = QStringLiteral("unchanged");
    QVERIFY(!UpdateService::isUpdateRequired(QStringLiteral("/nonexistent/krs"), 0xffffffffu, text));
    QCOMPARE(text, QStringLiteral("unchanged"));
}

void TstUpdateService::runningExecutable()
{
    // The running test program was built moments ago: a server build a day older is no update.
    QString text;
    const qint64 now = zwzeitNowMinutes(nullptr);
    QVERIFY(!UpdateService::isUpdateRequired(quint32(now - 1440), text));
    QVERIFY(text.startsWith(QStringLiteral("Zeitstempel krs lokal:")));
}

KRS_TEST_CORE_MAIN(TstUpdateService)
#include "tst_updateservice.moc"
