#include "krstest.h"

#include "contextfixture.h"
#include "testservericons.h"
#include "model/iconcontainer.h"
#include "records/zwqrecords.h"
#include "service/datatransferservice.h"
#include "service/globalcontext.h"
#include "service/iconreceiveworker.h"
#include "service/datatransferprogressviewinterface.h"
#include "service/network/networkpackagegroupe.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>

#include <chrono>
#include <cstring>
#include <future>

namespace {

// Stands in for the connection the session service sets: collects what would be sent.
class GroupSink : public QObject
{
    Q_OBJECT

public slots:
    void sendPackages(NetworkPackageGroupe group) { groups.append(group); }

public:
    QList<NetworkPackageGroupe> groups;
};

struct IconRequest
{
    int size = 0;
    int count = 0;
    QByteArray model;
    QList<QByteArray> names;
};

IconRequest decode(const bcallTyp &record)
{
    IconRequest request;
    quint16 size = 0;
    std::memcpy(&size, record.bytes + 8, sizeof size);
    request.size = size;
    request.count = quint8(record.bytes[10]);
    request.model = QByteArray(record.bytes + 16, int(qstrnlen(record.bytes + 16, 16)));
    for (int i = 0; i < request.count && i < 32; ++i) {
        const char *name = record.bytes + 32 + 32 * i;
        request.names.append(QByteArray(name, int(qstrnlen(name, 32))));
    }
    return request;
}

} // namespace

class TstIconService : public QObject
{
    Q_OBJECT

private slots:
    void requestWaitsForFirstConnection();
    void folderIssueLeavesTheModelsFree();
    void requestsFillRecordsOf32();
    void emptyNameRequestsNothing_data();
    void emptyNameRequestsNothing();
    void containerAndServiceCreatedOnce();
    void iconsComeWithoutAProgressWindow();
};

void TstIconService::requestWaitsForFirstConnection()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QSignalSpy sent(context, &GlobalContext::sendServiceRequest);
    context->requestIcon(QStringLiteral("chart.png"), QSize(16, 16));
    QCOMPARE(sent.count(), 0);

    GroupSink sink;
    context->setServiceCommunicator(&sink);
    QCOMPARE(sent.count(), 0);
    context->processFirstConnectionReady();
    QCOMPARE(sent.count(), 1);
    const NetworkPackageGroupe group = sent.first().first().value<NetworkPackageGroupe>();
    QCOMPARE(group.count(), 1);
    const bcallTyp &record = *group.packages().first();
    QCOMPARE(int(record.lenc()), 1056);
    QCOMPARE(record.bytes[4], 'c');
    QCOMPARE(int(record.bytes[5]), 3);
    const IconRequest request = decode(record);
    QCOMPARE(request.count, 1);
    QCOMPARE(request.names, QList<QByteArray>{"chart"});
    QVERIFY(request.size >= 16);
    // The group went to the connection, queued; the queue is empty now.
    QTRY_COMPARE(sink.groups.count(), 1);
    context->processFirstConnectionReady();
    QCOMPARE(sent.count(), 1);

    // With a connection set, a single request goes out at once.
    context->requestIcon(QStringLiteral("drucker"), QSize(8, 8));
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent.last().first().value<NetworkPackageGroupe>().count(), 1);
}

void TstIconService::requestsFillRecordsOf32()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QSignalSpy sent(context, &GlobalContext::sendServiceRequest);
    QStringList names;
    for (int i = 0; i < 33; ++i)
        names.append(QStringLiteral("icon%1.svg").arg(i));
    context->requestIcons(names, QSize(24, 24));
    context->requestIcon(QStringLiteral("einzeln"), QSize(24, 24));
    QCOMPARE(sent.count(), 0);

    GroupSink sink;
    context->setServiceCommunicator(&sink);
    // The next call sends everything pending, older requests included; an empty list adds
    // no record.
    context->requestIcons(QStringList(), QSize(24, 24));
    QCOMPARE(sent.count(), 1);
    const NetworkPackageGroupe group = sent.first().first().value<NetworkPackageGroupe>();
    QCOMPARE(group.count(), 3);
    const IconRequest first = decode(*group.packages().at(0));
    const IconRequest second = decode(*group.packages().at(1));
    QCOMPARE(first.count, 32);
    QCOMPARE(first.names.first(), QByteArray("icon0"));
    QCOMPARE(first.names.last(), QByteArray("icon31"));
    QCOMPARE(second.count, 1);
    QCOMPARE(second.names, QList<QByteArray>{"icon32"});
    QCOMPARE(decode(*group.packages().at(2)).names, QList<QByteArray>{"einzeln"});
    context->processFirstConnectionReady();
    QCOMPARE(sent.count(), 1);
}

void TstIconService::emptyNameRequestsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // The record carries the part before the first ".", which these lack.
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("two dots") << QStringLiteral("..");
    QTest::newRow("three dots") << QStringLiteral("...");
    QTest::newRow("ending only") << QStringLiteral(".png");
}

void TstIconService::emptyNameRequestsNothing()
{
    QFETCH(QString, name);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    GroupSink sink;
    context->setServiceCommunicator(&sink);
    QSignalSpy sent(context, &GlobalContext::sendServiceRequest);
    context->requestIcon(name, QSize(16, 16));
    context->processFirstConnectionReady();
    QCOMPARE(sent.count(), 0);

    // Among other names it takes no place in the record.
    context->requestIcons({name, QStringLiteral("chart")}, QSize(16, 16));
    QCOMPARE(sent.count(), 1);
    const NetworkPackageGroupe group = sent.first().first().value<NetworkPackageGroupe>();
    QCOMPARE(group.count(), 1);
    const IconRequest request = decode(*group.packages().first());
    QCOMPARE(request.count, 1);
    QCOMPARE(request.names, QList<QByteArray>{"chart"});
}

void TstIconService::containerAndServiceCreatedOnce()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QVERIFY(!context->getIconContainer());
    context->createIconContainer();
    IconContainer *container = context->getIconContainer();
    QVERIFY(container);
    QVERIFY(context->getDataTransferService());
    QCOMPARE(context->getDataTransferService()->thread()->objectName(), QStringLiteral("DataTransfer"));
    QTRY_VERIFY(context->getDataTransferService()->thread()->isRunning());
    QCOMPARE(context->getIconReceiver()->thread(), context->getDataTransferService()->thread());
    // A second call keeps the cache and the service.
    DataTransferService *service = context->getDataTransferService();
    context->createIconContainer();
    QCOMPARE(context->getIconContainer(), container);
    QCOMPARE(context->getDataTransferService(), service);

    // The cache's news reach the context's listeners; what it misses is requested through it.
    QSignalSpy received(context, &GlobalContext::notifyIconReceived);
    QSignalSpy sent(context, &GlobalContext::sendServiceRequest);
    GroupSink sink;
    context->setServiceCommunicator(&sink);
    emit container->notifyNeedIcon(QStringLiteral("unbekannt"), QSize(16, 16));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(decode(*sent.first().first().value<NetworkPackageGroupe>().packages().first()).names,
             QList<QByteArray>{"unbekannt"});
    emit container->notifyIconUpdate(QStringLiteral("x"));
    QCOMPARE(received.count(), 1);
}

// Icons come unasked, one after another, and report no progress: with every model ready the
// icon service still shows no progress window, which would stay and take the keyboard.
void TstIconService::iconsComeWithoutAProgressWindow()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    context->loadModels();
    QVERIFY(context->allModelsReady());
    DataTransferService *service = context->getDataTransferService();
    QVERIFY(service);
    QTRY_VERIFY_WITH_TIMEOUT(service->thread()->isRunning(), 30000);
    QSignalSpy received(context, &GlobalContext::notifyIconReceived);

    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(image.save(&buffer, "PNG"));
    IconReceiveWorker *receiver = context->getIconReceiver();
    {
        QMutexLocker lock(&receiver->listenerMutex());
        receiver->processIncomingData(
            RecordCatalogue::createRecord(TestServerIcons::iconHeader(0, "stern", 16).constData()).release());
        for (const QByteArray &chunk : TestServerIcons::iconChunks(png))
            receiver->processIncomingData(RecordCatalogue::createRecord(chunk.constData()).release());
    }
    // The notice of the icon reaches this thread after the receiver's start of the transfer.
    QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 30000);
    QCOMPARE(received.first().first().toString(), QStringLiteral("stern"));
    QVERIFY(!service->progressView());
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->windowTitle()));
}

// A receiver connected directly may ask the context for its models while the issue is delivered.
void TstIconService::folderIssueLeavesTheModelsFree()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // A plain file where the cache folder should be: the icon folder cannot be made.
    QFile blocker(base.filePath(QStringLiteral("cache")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ContextFixture fixture([&base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base.path());
    });
    GlobalContext *context = fixture.context();

    int issues = 0;
    bool modelsFree = false;
    // Asked from another thread, so that a lock still held shows as a wait, not a hang; the
    // answer outlives the receiver, whose return releases such a lock.
    std::future<bool> asked;
    connect(context, &GlobalContext::showIssue, context, [&](const InteractionModel &) {
        ++issues;
        asked = std::async(std::launch::async, [context] { return context->hasModel(GlobalContext::Colors); });
        modelsFree = asked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }, Qt::DirectConnection);
    context->createIconContainer();
    QCOMPARE(issues, 1);
    QVERIFY(modelsFree);
    QVERIFY(context->getIconContainer());
}

KRS_TEST_MAIN(TstIconService)
#include "tst_iconservice.moc"
