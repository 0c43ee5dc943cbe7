// The seeds of the record path's fuzz target, played through a program instance as the fuzzer
// plays them: each must reach the handling it is named after, which its log line shows, or the
// corpus made from it tries nothing of what it exists for.
#include "contextfixture.h"
#include "demoscript.h"
#include "krstest.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "service/network/recordfactory.h"
#include "view/app/networkappviewdefault.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <memory>

class TstRecordPathSeeds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void seedReachesItsHandling_data();
    void seedReachesItsHandling();
};

void TstRecordPathSeeds::initTestCase()
{
    NetworkAppViewDefault::install();
}

// What the log shows when the seed's records reach what it is named after, and what it shows
// when they stop short of it.
void TstRecordPathSeeds::seedReachesItsHandling_data()
{
    const QString noWindow = QStringLiteral("Das selektierte Window (evnr = 100)");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("notLogged");
    QTest::newRow("deepnesting") << "deepnesting" << "levels deep: 64 glayout.layevnr = 65," << noWindow;
    QTest::newRow("everykind") << "everykind" << "bcgcmdelem: WWin (evnr = 100)" << noWindow;
    // Every record is taken: the huge numbers are placed, not refused.
    QTest::newRow("hugecoordinates") << "hugecoordinates" << QString() << "Satz zurueckgewiesen";
    QTest::newRow("layoutzero") << "layoutzero" << "may not carry the number 0" << noWindow;
    QTest::newRow("tabwindowdeleted") << "tabwindowdeleted" << "bcgcmd: Das selektierte Window (evnr = 50)"
                                      << QString();
}

void TstRecordPathSeeds::seedReachesItsHandling()
{
    QFETCH(QString, seed);
    QFETCH(QString, logged);
    QFETCH(QString, notLogged);
    QString error;
    const auto script = DemoScript::load(QStringLiteral(":/recordpath/") + seed + QStringLiteral(".script"), &error);
    QVERIFY2(script, qPrintable(error));
    ContextFixture fixture([](QSettings &settings) { settings.setValue(QStringLiteral("SYSTEM/LogThreshold"), 0); });
    ContextFixture::installHardwareInfo(fixture.context(), 25.4 / 96.0, 25.4 / 96.0);
    // A question a record raises would wait for a person; it is answered at once.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    answerer.start(0);
    {
        NetworkApp app(1, fixture.context(), nullptr);
        RecordFactory factory(fixture.context(), 1);
        for (const DemoScript::Rule &rule : script->rules()) {
            for (const DemoScript::Record &record : rule.records) {
                const QByteArray bytes = DemoScript::build(record, QByteArray(), 1);
                int failure = 0;
                std::unique_ptr<ZWQobject> object(factory.createPackage(bytes.constData(), &failure));
                QVERIFY(object);
                app.processPackage(std::move(object));
                QCoreApplication::processEvents();
            }
        }
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString log = fixture.log();
    QVERIFY2(log.contains(logged), qPrintable(log));
    QVERIFY2(notLogged.isEmpty() || !log.contains(notLogged), qPrintable(log));
}

KRS_TEST_MAIN(TstRecordPathSeeds)
#include "tst_recordpathseeds.moc"
