#include "krstest.h"

#include "testrecords.h"
#include "testservericons.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "model/iconcontainer.h"
#include "records/zwqrecords.h"
#include "service/datatransferservice.h"
#include "service/globalcontext.h"
#include "service/network/communicator.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <limits>

using namespace TestRecords;

namespace {

QByteArray pngOf(int pixels, QColor color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(color);
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; x += 5)
            image.setPixelColor(x, y, QColor((x * 31 + y * 17) % 256, (x * y) % 256, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Files below the folder whose name starts with the text.
QStringList filesNamed(const QString &folder, const QString &start)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(start))
            found.append(it.filePath());
    }
    return found;
}

// A logged-in instance whose context runs the icon service on an icon model named "standard",
// with the disk cache below the given base folder, and the server's icon side.
struct IconRig
{
    explicit IconRig(const QString &base)
        : login([base](QSettings &settings) {
              settings.setValue(QStringLiteral("PATHS/BasePath"), base);
              settings.setValue(QStringLiteral("CACHE/CacheAllowed"), true);
          }),
          icons(login.server)
    {
    }

    bool start()
    {
        QByteArray model = record('s', 13, 144);
        setTextField(model, 8, 16, "standard");
        ZWQbcsmodico iconModel(model.constData());
        context()->setModel(GlobalContext::IconSet, &iconModel, false);
        context()->createIconContainer();
        if (!QTest::qWaitFor([this] { return context()->getDataTransferService()->thread()->isRunning(); }))
            return false;
        if (!login.start())
            return false;
        context()->setServiceCommunicator(login.connection);
        context()->processFirstConnectionReady();
        return true;
    }

    GlobalContext *context() const { return login.context(); }
    IconContainer *container() const { return context()->getIconContainer(); }
    void request(const QString &name) { container()->requestIcon(name, QString(), QSize(32, 32)); }

    TestServerLogin login;
    TestServerIcons icons;
};

} // namespace

class TstNetworkAppIcons : public QObject
{
    Q_OBJECT

private slots:
    void receivedCachedAndReloaded();
    void nameOutsideAsciiKeptUnderItsOwnName();
    void headers_data();
    void headers();
};

// An icon asked for through the context comes over the connection in several chunks, lands in
// the cache and on disk; a fresh container at the next start has it from the disk, and its
// icon check goes to the server, whose renewal asks for every icon again.
void TstNetworkAppIcons::receivedCachedAndReloaded()
{
    QTemporaryDir base;
    const QByteArray chart = pngOf(32, Qt::blue);
    {
        IconRig rig(base.path());
        rig.icons.setIcon("chart", chart);
        rig.icons.setChunkData(chart.size() / 3 + 1);
        QVERIFY(rig.start());
        QSignalSpy received(rig.context(), &GlobalContext::notifyIconReceived);
        rig.request(QStringLiteral("chart.png"));
        QTRY_COMPARE(rig.container()->iconState(QStringLiteral("chart")), IconContainer::Present);
        QCOMPARE(rig.icons.requestedNames(), QList<QByteArray>{"chart"});
        QCOMPARE(rig.icons.requests().first().model, QByteArray("standard"));
        QTRY_VERIFY(received.count() >= 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("chart"));
        const QImage image = rig.container()->icon(QStringLiteral("chart")).pixmap(32, 32).toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::blue));
        // The save timer writes it below the model's folder.
        QTRY_COMPARE(filesNamed(rig.container()->iconDir(), QStringLiteral("chart")).size(), 1);
        // A disk cache that held no file still checks once, with every bit of the time set.
        QTRY_COMPARE(rig.icons.checks().size(), 1);
        QCOMPARE(field<quint32>(rig.icons.checks().first(), 24), std::numeric_limits<quint32>::max());
        QCOMPARE(rig.container()->oldestIconTime(), 0u);
    }

    IconRig rig(base.path());
    rig.icons.setIcon("drucker", pngOf(32, Qt::red));
    rig.icons.setIcon("chart", chart);
    rig.icons.setRenewOnCheck(24);
    QVERIFY(rig.start());
    // The receiver's start fills the fresh cache from the disk.
    QTRY_VERIFY(rig.container()->hasIcon(QStringLiteral("chart")));
    QVERIFY(rig.icons.requests().isEmpty());

    // The pending check goes out once: with the next received icon, or earlier when a view
    // shown after the login found the cache already read.
    rig.request(QStringLiteral("drucker"));
    QTRY_COMPARE(rig.container()->iconState(QStringLiteral("drucker")), IconContainer::Present);
    QTRY_COMPARE(rig.icons.checks().size(), 1);
    const QByteArray check = rig.icons.checks().first();
    QCOMPARE(lencOf(check), quint32(32));
    QCOMPARE(textField(check, 8, 16), QByteArray("standard"));
    QVERIFY(field<quint32>(check, 24) != 0);
    QCOMPARE(rig.container()->oldestIconTime(), 0u);
    // The server's answer, status 3, renews every icon at its size. The check may have gone out
    // before the request for "drucker", so the renewals are told apart by their size alone.
    const auto renewed = [&rig] {
        QList<QByteArray> names;
        for (const TestServerIcons::Request &request : rig.icons.requests()) {
            if (request.size == 24)
                names += request.names;
        }
        return names;
    };
    QTRY_VERIFY_WITH_TIMEOUT(renewed().contains("chart"), 30000);
    // "drucker" is renewed too when it was in the cache before the renewal began, that is when
    // the server answered its request before the check: the client takes the answers in order.
    // Requested after the check went out, it comes fresh and needs no renewal.
    const QList<TestServerIcons::Request> requests = rig.icons.requests();
    const int answeredBeforeCheck = rig.icons.requestsBeforeChecks().first();
    const bool cachedBeforeRenewal = std::any_of(requests.cbegin(), requests.cbegin() + answeredBeforeCheck,
                                                 [](const TestServerIcons::Request &request) {
                                                     return request.size != 24 && request.names.contains("drucker");
                                                 });
    if (cachedBeforeRenewal)
        QTRY_VERIFY_WITH_TIMEOUT(renewed().contains("drucker"), 30000);
    QCOMPARE(rig.icons.checks().size(), 1);
}

// A name with a letter outside ASCII goes to the server in the session's code page and comes
// back in UTF-8; the disk cache keeps it under its own name in the file system's encoding, and
// the next start finds it there without asking again.
void TstNetworkAppIcons::nameOutsideAsciiKeptUnderItsOwnName()
{
    QTemporaryDir base;
    const QString name = QStringLiteral("ä");
    const QByteArray asked = "\xe4"; // ISO-8859-15
    QString folder;
    {
        IconRig rig(base.path());
        rig.icons.setIcon(asked, pngOf(32, Qt::blue));
        rig.icons.setIcon("danach", pngOf(16, Qt::green));
        QVERIFY(rig.start());
        rig.request(name);
        // The answers come in order: once the second icon is there, the first one's is handled.
        rig.request(QStringLiteral("danach"));
        QTRY_VERIFY(rig.container()->hasIcon(QStringLiteral("danach")));
        QCOMPARE(rig.container()->iconState(name), IconContainer::Present);
        QCOMPARE(rig.icons.requestedNames(), (QList<QByteArray>{asked, "danach"}));
        folder = rig.container()->iconDir();
        QTRY_COMPARE(filesNamed(folder, QString()).size(), 2);
        const QString file = folder + QStringLiteral("/32/") + name + QStringLiteral(".png");
        QVERIFY2(filesNamed(folder, QString()).contains(file), qPrintable(filesNamed(folder, QString()).join(' ')));
        QCOMPARE(QFile::encodeName(QFileInfo(file).fileName()), QByteArray("\xc3\xa4.png"));
    }

    IconRig rig(base.path());
    rig.icons.setIcon(asked, pngOf(32, Qt::red));
    rig.icons.setIcon("danach", pngOf(16, Qt::green));
    QVERIFY(rig.start());
    QTRY_VERIFY(rig.container()->hasIcon(name));
    QSignalSpy need(rig.container(), &IconContainer::notifyNeedIcon);
    bool found = false;
    const QImage image = rig.container()->iconOrMissing(name, QString(), &found).pixmap(32, 32).toImage();
    QVERIFY(found);
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::blue));
    QCOMPARE(need.count(), 0);
    // A request after it reaches the server alone: nothing was asked for before it.
    rig.icons.setIcon("neu", pngOf(16, Qt::green));
    rig.request(QStringLiteral("neu"));
    QTRY_VERIFY(rig.container()->hasIcon(QStringLiteral("neu")));
    QCOMPARE(rig.icons.requestedNames(), QList<QByteArray>{"neu"});
}

void TstNetworkAppIcons::headers_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("requested");   // asked for by the client, else sent unasked
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("logText");

    QTest::newRow("1 not available") << QByteArray("fehlt") << 1 << true << int(IconContainer::NotAvailable)
                                     << QStringLiteral("Icon 'fehlt' not available!");
    QTest::newRow("2 up to date") << QByteArray("aktuell") << 2 << true << int(IconContainer::Requested)
                                  << QStringLiteral("Icon 'aktuell' up to date!");
    QTest::newRow("unknown status") << QByteArray("komisch") << 9 << true << int(IconContainer::Requested)
                                    << QStringLiteral("[165]");
    QTest::newRow("hostile name") << QByteArray("../../boese") << 0 << false << int(IconContainer::NoState)
                                  << QStringLiteral("../../boese");
}

// What the server answers about an icon reaches the cache over the connection; a name that
// could leave the icon folder is refused and nothing is written.
void TstNetworkAppIcons::headers()
{
    QFETCH(QByteArray, name);
    QFETCH(int, status);
    QFETCH(bool, requested);
    QFETCH(int, state);
    QFETCH(QString, logText);

    QTemporaryDir base;
    IconRig rig(base.path());
    if (status == 0)
        rig.icons.setIcon(name, pngOf(16, Qt::green));
    else
        rig.icons.setStatus(name, quint8(status), "gibt es nicht");
    QVERIFY(rig.start());
    if (requested)
        rig.request(QString::fromLatin1(name));
    else
        rig.icons.sendIcon(*rig.login.session, name, 16);
    // An icon received after it shows that the answer before it has been handled.
    rig.icons.setIcon("danach", pngOf(16, Qt::red));
    rig.icons.sendIcon(*rig.login.session, "danach", 16);
    QTRY_VERIFY(rig.container()->hasIcon(QStringLiteral("danach")));
    QTRY_VERIFY2(rig.login.fixture.log().contains(logText), qPrintable(rig.login.fixture.log()));
    QCOMPARE(int(rig.container()->iconState(QString::fromLatin1(name))), state);
    QTRY_COMPARE(filesNamed(base.path(), QStringLiteral("danach")).size(), 1);
    QVERIFY(filesNamed(base.path(), QStringLiteral("boese")).isEmpty());
    // Nothing here is the user's business: a missing icon without a cached file is not shown.
    QCOMPARE(rig.login.issues.size(), 0);
}

KRS_TEST_MAIN(TstNetworkAppIcons)
#include "tst_networkappicons.moc"
