#include "krstest.h"

#include "failingreads.h"
#include "recordingview.h"
#include "screenshots.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "records/eventrecord.h"
#include "service/datatransferdialog.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/pickedpaths.h"
#include "service/network/communicator.h"
#include "service/network/recordfactory.h"
#include "service/network/servercommunicatonservice.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QSet>
#include <QTemporaryDir>
#include <QTextCodec>

#include <unistd.h>

using namespace TestRecords;

namespace {

constexpr int Chunk = DataTransferWorker::ChunkData;

// Bytes that differ at every position of a chunk, so a misplaced chunk shows.
QByteArray content(int size, int seed = 1)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251 + seed * 13) & 0xff);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A path as the server writes it: in its code page, the one the test server names at login.
QByteArray wire(const QString &path)
{
    return QTextCodec::codecForName("ISO-8859-15")->fromUnicode(path);
}

int chunksFor(int size)
{
    return qMax(1, (size + Chunk - 1) / Chunk);
}

// A logged-in instance with the server's file side and two folders: the server's and the
// client's base folder, below which the client's file folder lies.
struct TransferRig
{
    TransferRig()
        : login([this](QSettings &settings) {
              settings.setValue(QStringLiteral("PATHS/BasePath"), baseDir.path());
          }),
          files(login.server, serverDir.path())
    {
    }

    bool start() { return login.startProgram(); }
    QString local(const QString &name) const
    {
        return baseDir.path() + QStringLiteral("/cache/files/") + name;
    }
    QString remote(const QString &name) const { return serverDir.path() + QLatin1Char('/') + name; }
    FileTransferPeer &peer() { return files.peer(); }

    QTemporaryDir serverDir;
    QTemporaryDir baseDir;
    TestServerLogin login;
    TestServerFiles files;
};

} // namespace

class TstNetworkAppTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wholeFiles_data();
    void wholeFiles();
    void transferWithoutJournal_data();
    void transferWithoutJournal();
    void orderedTransferStartsFromTheBeginning_data();
    void orderedTransferStartsFromTheBeginning();
    void serverRefuses_data();
    void serverRefuses();
    void droppedConnectionKeepsTheOldFile();
    void serverFallsSilent_data();
    void serverFallsSilent();
    void refusedSizeIsTold_data();
    void refusedSizeIsTold();
    void uploadThatCannotBeReadIsTold_data();
    void uploadThatCannotBeReadIsTold();
    void fileNameWithUmlautsLandsAsUtf8();
    void uploadWithTimeCheck();
    void cancelFromTheDialog_data();
    void cancelFromTheDialog();
    void progressDialogNamesTheFile();
    void progressDialogGoesWhenTheTransferEnds_data();
    void progressDialogGoesWhenTheTransferEnds();
    void recordsOfOtherTransfersGoToTheView();
    void localPathRules_data();
    void localPathRules();
    void selfCheckingRecords_data();
    void selfCheckingRecords();
    void fontSizeAnswerByFlag_data();
    void fontSizeAnswerByFlag();
    void folderBeforeAnyWindowCompletesWithoutAWindowNumber();
    void folderThatCannotBeMadeIsReported();
    void workerOfTheOrdersBearsTheMainWindowsNumber();
};

void TstNetworkAppTransfer::initTestCase()
{
    qRegisterMetaType<TransferTask>();
}

void TstNetworkAppTransfer::wholeFiles_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("size");
    const QList<QPair<const char *, int>> sizes = {
        {"0", 0}, {"16360", Chunk}, {"16361", Chunk + 1}, {"7 x 16360 + 1", 7 * Chunk + 1}};
    for (const auto &size : sizes) {
        QTest::addRow("download %s", size.first) << int(krsGlobals::Download) << size.second;
        QTest::addRow("upload %s", size.first) << int(krsGlobals::Upload) << size.second;
    }
}

// The server orders the transfer with c/5; the file goes both ways through the logged-in,
// compressed and ciphered connection. A download replaces the old local file.
void TstNetworkAppTransfer::wholeFiles()
{
    QFETCH(int, direction);
    QFETCH(int, size);
    TransferRig rig;
    QVERIFY(rig.start());
    const QByteArray data = content(size);
    const QString local = rig.local(QStringLiteral("neu/ordner/datei.bin"));

    if (direction == krsGlobals::Download) {
        QVERIFY(writeFile(rig.remote(QStringLiteral("export/datei.bin")), data));
        QVERIFY(writeFile(local, "alter Inhalt"));
        rig.files.orderDownload(*rig.login.session, "export/datei.bin", wire(local));
        QTRY_COMPARE(readFile(local), data);
        QVERIFY(!QFile::exists(local + QStringLiteral(".part")));
        QCOMPARE(rig.peer().chunksSent(), chunksFor(size));
        QCOMPARE(rig.files.groupsSent(), (chunksFor(size) + 6) / 7);
    } else {
        QVERIFY(writeFile(local, data));
        rig.files.orderUpload(*rig.login.session, "import/datei.bin", wire(local));
        QTRY_VERIFY(rig.peer().uploadComplete());
        QCOMPARE(readFile(rig.remote(QStringLiteral("import/datei.bin"))), data);
        QCOMPARE(rig.peer().chunksReceived(), chunksFor(size));
        // Seven chunks to a package group.
        QSet<int> groups;
        for (const TestServerSession::ReceivedRecord &record : rig.login.session->received()) {
            if (record.group == 'd' && record.number == 2)
                groups.insert(record.groupIndex);
        }
        QCOMPARE(groups.size(), (chunksFor(size) + 6) / 7);
        QCOMPARE(readFile(local), data);
    }
    // The client's request echoed the command: the paths, window number 0 as the transfer
    // number, and no resume.
    const QByteArray request = rig.peer().requests().value(0);
    QCOMPARE(quint8(request.at(8)), quint8(direction == krsGlobals::Download ? 2 : 1));
    QCOMPARE(quint8(request.at(9)), quint8(1));
    QCOMPARE(field<qint32>(request, 12), 0);
    QCOMPARE(textField(request, 328, 256), wire(local));
    QTRY_COMPARE(rig.login.app->fileTransferWorker()->workingState(), DataTransferWorker::Idle);
    QCOMPARE(rig.login.issues.size(), 0);
    QVERIFY(rig.login.session->errors().isEmpty());
}

void TstNetworkAppTransfer::transferWithoutJournal_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("plain"); // the login agrees on groups neither compressed nor ciphered
    QTest::newRow("download, ciphered") << int(krsGlobals::Download) << false;
    QTest::newRow("download, plain") << int(krsGlobals::Download) << true;
    QTest::newRow("upload, ciphered") << int(krsGlobals::Upload) << false;
    QTest::newRow("upload, plain") << int(krsGlobals::Upload) << true;
}

// A session that keeps no journal, as a long benchmark transfer needs, still carries the file
// whole in both directions, with the options the login agreed on, and keeps nothing of it.
void TstNetworkAppTransfer::transferWithoutJournal()
{
    QFETCH(int, direction);
    QFETCH(bool, plain);
    TransferRig rig;
    rig.login.server.login().flags = plain ? 0 : 3;
    QVERIFY(rig.start());
    TestServerSession &session = *rig.login.session;
    const QList<TestServerSession::ReceivedRecord> journal = session.received();
    QVERIFY(!journal.isEmpty());
    QCOMPARE(bool(journal.last().groupFlags & 2), !plain);
    const QByteArray raw = session.rawReceived();
    session.setJournaling(false);

    const QString local = rig.local(QStringLiteral("gross.bin"));
    const QByteArray data = content(9 * Chunk + 11, 5);
    if (direction == krsGlobals::Download) {
        QVERIFY(writeFile(rig.remote(QStringLiteral("gross.bin")), data));
        rig.files.orderDownload(session, "gross.bin", wire(local));
        QTRY_COMPARE(readFile(local), data);
    } else {
        QVERIFY(writeFile(local, data));
        rig.files.orderUpload(session, "gross.bin", wire(local));
        QTRY_VERIFY(rig.peer().uploadComplete());
        QCOMPARE(readFile(rig.remote(QStringLiteral("gross.bin"))), data);
    }
    QCOMPARE(session.received().size(), journal.size());
    QCOMPARE(session.rawReceived(), raw);
    QVERIFY(session.errors().isEmpty());
}

void TstNetworkAppTransfer::orderedTransferStartsFromTheBeginning_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("flags"); // of the server's command
    QTest::newRow("download asked to resume") << int(krsGlobals::Download) << 0;
    QTest::newRow("upload asked to resume") << int(krsGlobals::Upload) << 0;
    QTest::newRow("download asked not plain") << int(krsGlobals::Download) << 2;
}

// Half the file is there already and the server's command asks to resume: a transfer the
// server orders starts from the beginning, its request a plain one without resume, and the
// whole file results.
void TstNetworkAppTransfer::orderedTransferStartsFromTheBeginning()
{
    QFETCH(int, direction);
    QFETCH(int, flags);
    TransferRig rig;
    QVERIFY(rig.start());
    const QByteArray data = content(5 * Chunk + 77, 3);
    const int half = 2 * Chunk;
    const QString local = rig.local(QStringLiteral("bericht.pdf"));
    const QString remote = rig.remote(QStringLiteral("bericht.pdf"));

    if (direction == krsGlobals::Download) {
        QVERIFY(writeFile(remote, data));
        QVERIFY(writeFile(local + QStringLiteral(".part"), data.left(half)));
        rig.login.session->sendRecord(TestServerFiles::fileCommand(2, "bericht.pdf", wire(local), quint8(flags)));
        QTRY_COMPARE(readFile(local), data);
        QCOMPARE(rig.peer().chunksSent(), chunksFor(data.size()));
        QVERIFY(!QFile::exists(local + QStringLiteral(".part")));
    } else {
        QVERIFY(writeFile(local, data));
        QVERIFY(writeFile(remote, data.left(half)));
        rig.login.session->sendRecord(TestServerFiles::fileCommand(1, "bericht.pdf", wire(local), quint8(flags)));
        QTRY_VERIFY(rig.peer().uploadComplete());
        QCOMPARE(readFile(remote), data);
        QCOMPARE(rig.peer().chunksReceived(), chunksFor(data.size()));
    }
    QCOMPARE(quint8(rig.peer().requests().value(0).at(9)), quint8(1));
    QCOMPARE(rig.login.issues.size(), 0);
}

void TstNetworkAppTransfer::serverRefuses_data()
{
    QTest::addColumn<int>("direction");
    QTest::newRow("download") << int(krsGlobals::Download);
    QTest::newRow("upload") << int(krsGlobals::Upload);
}

// A refusal fails the task with the server's text, which goes back to the server as the
// transfer's error; nothing is changed. The person is told of the transfer that did not happen,
// with the server's text.
void TstNetworkAppTransfer::serverRefuses()
{
    QFETCH(int, direction);
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("liste.csv"));
    QVERIFY(writeFile(local, "alter Inhalt"));
    QVERIFY(writeFile(rig.remote(QStringLiteral("liste.csv")), content(3 * Chunk)));
    rig.peer().config().status = 7;
    rig.peer().config().errorText = "Datei ist gesperrt";
    if (direction == krsGlobals::Download)
        rig.files.orderDownload(*rig.login.session, "liste.csv", wire(local));
    else
        rig.files.orderUpload(*rig.login.session, "liste.csv", wire(local));
    QTRY_COMPARE(rig.peer().errors().size(), 1);
    const QByteArray error = rig.peer().errors().first();
    QCOMPARE(field<qint32>(error, 8), 1);
    QCOMPARE(quint8(error.at(12)), quint8(12));
    QCOMPARE(QString::fromLatin1(textField(error, 16, 512)).trimmed(), QStringLiteral("Datei ist gesperrt"));
    QCOMPARE(rig.login.issueNumbers(), QList<int>{236});
    QVERIFY(rig.login.issues.first().isUnasked());
    QVERIFY2(rig.login.issues.first().getText().contains(QStringLiteral("Datei ist gesperrt")),
             qPrintable(rig.login.issues.first().getText()));
    QCOMPARE(readFile(local), QByteArray("alter Inhalt"));
    QCOMPARE(readFile(rig.remote(QStringLiteral("liste.csv"))), content(3 * Chunk));
    QVERIFY(!QFile::exists(local + QStringLiteral(".part")));
    QCOMPARE(rig.peer().chunksSent() + rig.peer().chunksReceived(), 0);
    // The worker takes the next order.
    QCOMPARE(rig.login.app->fileTransferWorker()->workingState(), DataTransferWorker::Idle);
    rig.peer().config().status = 0;
    rig.files.orderDownload(*rig.login.session, "liste.csv", wire(local));
    QTRY_COMPARE(readFile(local), content(3 * Chunk));
}

// The server goes away after three chunks: the old file stays as it was, what arrived waits in
// the part file.
void TstNetworkAppTransfer::droppedConnectionKeepsTheOldFile()
{
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("stamm.dat"));
    QVERIFY(writeFile(local, "alter Inhalt"));
    QVERIFY(writeFile(rig.remote(QStringLiteral("stamm.dat")), content(20 * Chunk)));
    rig.peer().config().stopAfterChunks = 3;
    rig.files.orderDownload(*rig.login.session, "stamm.dat", wire(local));
    QTRY_COMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(3 * Chunk));
    rig.login.session->abort();
    QTRY_VERIFY(rig.login.connection->state() == Communicator::Disconnected);
    QCOMPARE(readFile(local), QByteArray("alter Inhalt"));
    QCOMPARE(readFile(local + QStringLiteral(".part")), content(20 * Chunk).left(3 * Chunk));
}

void TstNetworkAppTransfer::serverFallsSilent_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("answered"); // the server answers and sends two chunks, then nothing
    QTest::addColumn<bool>("sameFile"); // the later order is for the same file
    const int down = krsGlobals::Download;
    const int up = krsGlobals::Upload;
    QTest::newRow("download cut half-way, then the same file") << down << true << true;
    QTest::newRow("download cut half-way, then another file") << down << true << false;
    QTest::newRow("download never answered, then the same file") << down << false << true;
    QTest::newRow("upload never answered, then another file") << up << false << false;
}

// The connection stays up but the server stops: no more chunks, or no answer at all. After the
// time-out the transfer is given up, the person is told and the server hears of it; what arrived
// waits in the part file, the old file stays, and the server's next order is carried out.
void TstNetworkAppTransfer::serverFallsSilent()
{
    QFETCH(int, direction);
    QFETCH(bool, answered);
    QFETCH(bool, sameFile);
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("stamm.dat"));
    const QByteArray data = content(5 * Chunk + 3, 4);
    QVERIFY(writeFile(rig.remote(QStringLiteral("stamm.dat")), data));
    QVERIFY(writeFile(local, direction == krsGlobals::Download ? QByteArray("alter Inhalt") : data));
    if (answered)
        rig.peer().config().stopAfterChunks = 2;
    else
        rig.peer().config().unansweredRequests = 1;
    if (direction == krsGlobals::Download)
        rig.files.orderDownload(*rig.login.session, "stamm.dat", wire(local));
    else
        rig.files.orderUpload(*rig.login.session, "neu/stamm.dat", wire(local));
    // Only once the server has fallen silent does the wait run short; the program waits as long
    // as a login does.
    if (answered)
        QTRY_COMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(2 * Chunk));
    else
        QTRY_COMPARE(rig.peer().requests().size(), 1);
    QCOMPARE(rig.login.app->fileTransferWorker()->answerTimeout(), ServerCommunicatonService::LoginTimeout);
    rig.login.app->setTransferTimeout(50);

    QTRY_COMPARE(rig.login.issueNumbers(), QList<int>{236});
    const InteractionModel issue = rig.login.issues.first();
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    // The program raised it on its own: it waits beside a window the person types in.
    QVERIFY(issue.isUnasked());
    QVERIFY2(issue.getText().contains(direction == krsGlobals::Download ? QStringLiteral("stamm.dat")
                                                                         : QStringLiteral("neu/stamm.dat")),
             qPrintable(issue.getText()));
    // It reads as the person's message, not the worker's, and says what is kept.
    QVERIFY2(!issue.getText().contains(QStringLiteral("Worker")), qPrintable(issue.getText()));
    QCOMPARE(issue.getText().contains(local + QStringLiteral(".part")), answered);
    QCOMPARE(rig.login.context()->tr(236), QStringLiteral("Filetransfere"));
    QTRY_COMPARE(rig.peer().errors().size(), 1);
    QCOMPARE(QString::fromLatin1(textField(rig.peer().errors().first(), 16, 512)).trimmed(),
             issue.getText().trimmed());
    QCOMPARE(rig.login.app->fileTransferWorker()->workingState(), DataTransferWorker::Idle);
    if (direction == krsGlobals::Download) {
        QCOMPARE(readFile(local), QByteArray("alter Inhalt"));
        QCOMPARE(readFile(local + QStringLiteral(".part")),
                 answered ? data.left(2 * Chunk) : QByteArray("<missing>"));
    } else {
        QVERIFY(!QFile::exists(rig.remote(QStringLiteral("neu/stamm.dat"))));
    }

    // The next order goes out and completes, with the wait the program keeps.
    rig.login.app->setTransferTimeout(DataTransferWorker::ServerTimeoutMs);
    rig.peer().config().stopAfterChunks = -1;
    const QByteArray later = content(3 * Chunk + 1, 6);
    const QString laterName = sameFile ? QStringLiteral("stamm.dat") : QStringLiteral("anders.dat");
    const QString laterLocal = rig.local(laterName);
    if (direction == krsGlobals::Download) {
        QVERIFY(writeFile(rig.remote(laterName), later));
        rig.files.orderDownload(*rig.login.session, laterName.toLatin1(), wire(laterLocal));
        QTRY_COMPARE(readFile(laterLocal), later);
        QVERIFY(!QFile::exists(laterLocal + QStringLiteral(".part")));
    } else {
        QVERIFY(writeFile(laterLocal, later));
        rig.files.orderUpload(*rig.login.session, "neu/" + laterName.toLatin1(), wire(laterLocal));
        QTRY_VERIFY(rig.peer().uploadComplete());
        QCOMPARE(readFile(rig.remote(QStringLiteral("neu/") + laterName)), later);
    }
    QCOMPARE(rig.peer().requests().size(), 2);
    QCOMPARE(rig.login.issues.size(), 1);
    QCOMPARE(rig.peer().errors().size(), 1);
}

void TstNetworkAppTransfer::refusedSizeIsTold_data()
{
    QTest::addColumn<qint64>("announced");
    const qint64 size = 5 * Chunk + 3;
    QTest::newRow("more data than announced") << qint64(2 * Chunk + 10);
    QTest::newRow("last chunk before the announced size") << size + Chunk;
    QTest::newRow("a size below nothing") << qint64(-4096);
    QTest::newRow("one byte below nothing") << qint64(-1);
}

// A pushed download whose data does not fit the size the server announced is refused: the person
// is told as of a download the server left, the server hears of it, the old file stays and what
// arrived waits in the part file.
void TstNetworkAppTransfer::refusedSizeIsTold()
{
    QFETCH(qint64, announced);
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("stamm.dat"));
    const QByteArray data = content(5 * Chunk + 3, 2);
    QVERIFY(writeFile(rig.remote(QStringLiteral("stamm.dat")), data));
    QVERIFY(writeFile(local, "alter Inhalt"));
    rig.peer().config().announcedTotal = announced;
    rig.files.orderDownload(*rig.login.session, "stamm.dat", wire(local));

    QTRY_COMPARE(rig.login.issueNumbers(), QList<int>{236});
    const InteractionModel issue = rig.login.issues.first();
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    // The program raised it on its own: it waits beside a window the person types in.
    QVERIFY(issue.isUnasked());
    QVERIFY2(issue.getText().contains(QStringLiteral("stamm.dat")), qPrintable(issue.getText()));
    QVERIFY2(!issue.getText().contains(QStringLiteral("Worker")), qPrintable(issue.getText()));
    QTRY_COMPARE(rig.peer().errors().size(), 1);
    QCOMPARE(QString::fromLatin1(textField(rig.peer().errors().first(), 16, 512)).trimmed(),
             issue.getText().trimmed());
    QCOMPARE(readFile(local), QByteArray("alter Inhalt"));
    const QByteArray kept = readFile(local + QStringLiteral(".part"));
    if (announced > 0) {
        QVERIFY(kept.size() <= announced);
        QCOMPARE(kept, data.left(kept.size()));
    } else {
        // A size below nothing is refused as the server announces it, before a part file is made.
        QCOMPARE(kept, QByteArray("<missing>"));
        QVERIFY2(issue.getText().contains(QString::number(announced) + QStringLiteral(" Bytes")),
                 qPrintable(issue.getText()));
    }
    QCOMPARE(issue.getText().contains(local + QStringLiteral(".part")), !kept.isEmpty() && kept != "<missing>");
    QCOMPARE(rig.login.app->fileTransferWorker()->workingState(), DataTransferWorker::Idle);
}

void TstNetworkAppTransfer::uploadThatCannotBeReadIsTold_data()
{
    QTest::addColumn<int>("kind"); // FailingReads::Kind
    QTest::addColumn<QString>("cause");
    QTest::newRow("read error") << int(FailingReads::ReadError) << QStringLiteral("Input/output error");
    QTest::newRow("file cut while it is sent")
        << int(FailingReads::CutShort)
        << QStringLiteral("Die Datei endet nach 20000 von ") + QString::number(3 * Chunk + 5) + QStringLiteral(" Bytes.");
}

// The server orders an upload of a file the client cannot read to its end: the data's error
// record and the transfer's error event go to the server, and the person is told with the same
// text; the server's next order is carried out.
void TstNetworkAppTransfer::uploadThatCannotBeReadIsTold()
{
    QFETCH(int, kind);
    QFETCH(QString, cause);
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("beleg.dat"));
    const QByteArray data = content(3 * Chunk + 5, 3);
    QVERIFY(writeFile(local, data));
    {
        const FailingReads reads(local, FailingReads::Kind(kind), 20000);
        rig.files.orderUpload(*rig.login.session, "beleg.dat", wire(local));
        QTRY_COMPARE(rig.peer().errors().size(), 1);
        QVERIFY(reads.hits() > 0);
    }
    QVERIFY(rig.peer().uploadFailed());
    const QString sent = QString::fromLatin1(textField(rig.peer().errors().first(), 16, 512)).trimmed();
    QVERIFY2(sent.contains(cause), qPrintable(sent));
    QVERIFY2(rig.login.issueNumbers() == QList<int>{236}, "the upload failed without a word to the person");
    const InteractionModel issue = rig.login.issues.first();
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    QVERIFY(issue.isUnasked());
    QCOMPARE(issue.getText().trimmed(), sent);

    QVERIFY(writeFile(local, data));
    rig.files.orderUpload(*rig.login.session, "beleg.dat", wire(local));
    QTRY_VERIFY(rig.peer().uploadComplete());
    QCOMPARE(readFile(rig.remote(QStringLiteral("beleg.dat"))), data);
    QCOMPARE(rig.login.issues.size(), 1);
}

// The server names the file in its code page; on disk the name is UTF-8, as every other program
// here reads it.
void TstNetworkAppTransfer::fileNameWithUmlautsLandsAsUtf8()
{
    TransferRig rig;
    QVERIFY(rig.start());
    QVERIFY(writeFile(rig.remote(QStringLiteral("bericht.txt")), "Inhalt"));
    const QString local = rig.local(QStringLiteral("Gr\u00f6\u00dfe \u20ac.txt"));
    rig.files.orderDownload(*rig.login.session, "bericht.txt", wire(local));
    QTRY_COMPARE(readFile(local), QByteArray("Inhalt"));
    const QByteArray utf8Name = rig.local(QString()).chopped(1).toUtf8() + "/Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac.txt";
    QCOMPARE(::access(utf8Name.constData(), F_OK), 0);
    const QByteArray latin9Name = rig.local(QString()).chopped(1).toUtf8() + "/Gr\xf6\xdf" "e \xa4.txt";
    QCOMPARE(::access(latin9Name.constData(), F_OK), -1);
}

// Mode 3 of the server's command is an upload; the client's request asks no time check of it.
void TstNetworkAppTransfer::uploadWithTimeCheck()
{
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("stand.txt"));
    QVERIFY(writeFile(local, "neuer Stand"));
    rig.login.session->sendRecord(TestServerFiles::fileCommand(3, "stand.txt", wire(local)));
    QTRY_VERIFY(rig.peer().uploadComplete());
    QCOMPARE(readFile(rig.remote(QStringLiteral("stand.txt"))), QByteArray("neuer Stand"));
    const QByteArray request = rig.peer().requests().value(0);
    QCOMPARE(quint8(request.at(8)), quint8(1));
    QCOMPARE(field<qint64>(request, 312), qint64(11));
}

void TstNetworkAppTransfer::cancelFromTheDialog_data()
{
    QTest::addColumn<bool>("keepData");
    QTest::newRow("keep") << true;
    QTest::newRow("discard") << false;
}

// The user stops a download in its progress dialog: the part file stays or goes, the old file
// stays, and the next order of the server is carried out.
void TstNetworkAppTransfer::cancelFromTheDialog()
{
    QFETCH(bool, keepData);
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("gross.bin"));
    QVERIFY(writeFile(local, "alter Inhalt"));
    QVERIFY(writeFile(rig.remote(QStringLiteral("gross.bin")), content(20 * Chunk)));
    rig.peer().config().stopAfterChunks = 2;
    rig.files.orderDownload(*rig.login.session, "gross.bin", wire(local));
    QTRY_COMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(2 * Chunk));

    QDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("Filetransfer") && widget->isVisible())
            dialog = qobject_cast<QDialog *>(widget);
    }
    QVERIFY(dialog);
    QVERIFY(QMetaObject::invokeMethod(dialog, keepData ? "processCancelTransfer" : "processDiscardTransfer"));
    QCOMPARE(QFile::exists(local + QStringLiteral(".part")), keepData);
    QCOMPARE(readFile(local), QByteArray("alter Inhalt"));

    // A chunk of the cancelled transfer that still comes is ignored; a new order runs.
    rig.login.session->sendRecord(FileTransferPeer::chunk(0, "verspätet", true));
    rig.peer().config().stopAfterChunks = -1;
    QVERIFY(writeFile(rig.remote(QStringLiteral("klein.bin")), content(Chunk + 5, 9)));
    rig.files.orderDownload(*rig.login.session, "klein.bin", wire(rig.local(QStringLiteral("klein.bin"))));
    QTRY_COMPARE(readFile(rig.local(QStringLiteral("klein.bin"))), content(Chunk + 5, 9));
    QCOMPARE(readFile(local), QByteArray("alter Inhalt"));
}

// The progress window of a server's order stands over the program's view and names the file
// on this computer that the transfer writes.
void TstNetworkAppTransfer::progressDialogNamesTheFile()
{
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("katalog.pdf"));
    QVERIFY(writeFile(rig.remote(QStringLiteral("katalog.pdf")), content(20 * Chunk)));
    rig.peer().config().stopAfterChunks = 2;
    rig.files.orderDownload(*rig.login.session, "katalog.pdf", wire(local));
    QTRY_COMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(2 * Chunk));

    QList<DataTransferDialog *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<DataTransferDialog *>(widget); dialog && dialog->isVisible())
            shown.append(dialog);
    }
    QCOMPARE(shown.size(), 1);
    DataTransferDialog *dialog = shown.first();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Filetransfer"));
    QCOMPARE(dialog->textLabel()->text(), local);
    QWidget *mainView = rig.login.app->targetWindow(rig.login.app->mainViewId());
    QVERIFY(mainView);
    QCOMPARE(dialog->parentWidget(), mainView);
    // The server pushed the transfer: its window waits beside a window the person types in.
    QVERIFY(dialog->isUnasked());
    QVERIFY(Screenshots::keepWidget(dialog, QStringLiteral("transfer_order_running")));
    QVERIFY(QMetaObject::invokeMethod(dialog, "processCancelTransfer"));
}

void TstNetworkAppTransfer::progressDialogGoesWhenTheTransferEnds_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("current"); // the server answers that the copy is current
    QTest::newRow("download") << int(krsGlobals::Download) << false;
    QTest::newRow("download of a current file") << int(krsGlobals::Download) << true;
    QTest::newRow("upload") << int(krsGlobals::Upload) << false;
    QTest::newRow("upload the server has current") << int(krsGlobals::Upload) << true;
}

// The progress dialog that a server's order shows goes once the transfer has ended, also when
// no data moved because the copy was current; it closes as accepted, not as a failure.
void TstNetworkAppTransfer::progressDialogGoesWhenTheTransferEnds()
{
    QFETCH(int, direction);
    QFETCH(bool, current);
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("preise.txt"));
    QVERIFY(writeFile(local, "alter Inhalt"));
    QVERIFY(writeFile(rig.remote(QStringLiteral("preise.txt")), content(2 * Chunk)));
    rig.peer().config().currentAnswers = current ? 1 : 0;
    if (direction == krsGlobals::Download)
        rig.files.orderDownload(*rig.login.session, "preise.txt", wire(local));
    else
        rig.files.orderUpload(*rig.login.session, "preise.txt", wire(local));
    QTRY_COMPARE_WITH_TIMEOUT(rig.peer().requests().size(), 1, 30000);
    const QByteArray expectedLocal = direction == krsGlobals::Download && !current ? content(2 * Chunk)
                                                                                   : QByteArray("alter Inhalt");
    const QByteArray expectedRemote = direction == krsGlobals::Upload && !current ? QByteArray("alter Inhalt")
                                                                                  : content(2 * Chunk);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(local), expectedLocal, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(rig.remote(QStringLiteral("preise.txt"))), expectedRemote, 30000);

    QDialog *dialog = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QStringLiteral("Filetransfer"))
            dialog = qobject_cast<QDialog *>(widget);
    }
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(rig.login.issues.size(), 0);
}

// Data and answers with another transfer number belong to no transfer of the instance: they go
// to the program's view, and the running transfer goes on untouched.
void TstNetworkAppTransfer::recordsOfOtherTransfersGoToTheView()
{
    TransferRig rig;
    QVERIFY(rig.start());
    const QString local = rig.local(QStringLiteral("a.txt"));
    QVERIFY(writeFile(rig.remote(QStringLiteral("a.txt")), content(Chunk + 3)));
    rig.peer().config().stopAfterChunks = 1;
    rig.files.orderDownload(*rig.login.session, "a.txt", wire(local));
    QTRY_COMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(Chunk));
    rig.login.session->sendRecord(FileTransferPeer::chunk(4, "fremd", true));
    rig.login.session->sendRecord(FileTransferPeer::answer(0, 4, 0, 5, 0, 0));
    auto *view = qobject_cast<RecordingView *>(rig.login.app->targetWindow(-1));
    QVERIFY(view);
    QTRY_VERIFY(view->kinds.contains(qMakePair('d', 2)) && view->kinds.contains(qMakePair('s', 10)));
    QCOMPARE(QFileInfo(local + QStringLiteral(".part")).size(), qint64(Chunk));
    QVERIFY(!QFile::exists(local));
    QCOMPARE(rig.login.app->fileTransferWorker()->workingState(), DataTransferWorker::Busy);
}

void TstNetworkAppTransfer::localPathRules_data()
{
    // Placeholders: "@files" the file folder, "@home" the home folder
    // and "%h" its name, "@out" a folder outside all of them.
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("localPath");  // as the server names it
    QTest::addColumn<QStringList>("links");  // "link=target"
    QTest::addColumn<QStringList>("picked"); // chosen in the file picker
    QTest::addColumn<QString>("refusal");    // part of the message; empty when allowed

    const int down = krsGlobals::Download;
    const int up = krsGlobals::Upload;
    QTest::newRow("download into the file folder") << down << "@files/sub/a.txt" << QStringList() << QStringList()
                                                   << QString();
    QTest::newRow("download out by dot dots") << down << "@files/../../outside/.profile" << QStringList()
                                              << QStringList() << "außerhalb des Dateiordners";
    QTest::newRow("download through a link out") << down << "@files/link/a.txt" << QStringList{"@files/link=@out"}
                                                 << QStringList() << "außerhalb des Dateiordners";
    QTest::newRow("download elsewhere") << down << "@out/a.txt" << QStringList() << QStringList()
                                        << "außerhalb des Dateiordners";
    QTest::newRow("download relative") << down << "a.txt" << QStringList() << QStringList()
                                       << "außerhalb des Dateiordners";
    QTest::newRow("download into a picked folder") << down << "@out/a.txt" << QStringList() << QStringList{"@out"}
                                                   << QString();
    QTest::newRow("download onto a picked file") << down << "@out/a.txt" << QStringList() << QStringList{"@out/a.txt"}
                                                 << QString();
    QTest::newRow("download beside a picked file") << down << "@out/b.txt" << QStringList()
                                                   << QStringList{"@out/a.txt"} << "außerhalb des Dateiordners";
    QTest::newRow("download into the picked configuration folder")
        << down << "@home/krs/config/krs.conf" << QStringList() << QStringList{"@home/krs/config"}
        << "Konfigurationsordner";
    QTest::newRow("upload from the file folder") << up << "@files/a.txt" << QStringList() << QStringList()
                                                 << QString();
    QTest::newRow("upload of the stored-password secret")
        << up << "@home/krs/config/storedpassword.key" << QStringList() << QStringList{"@home"}
        << "Konfigurationsordner";
    QTest::newRow("upload of the settings by dot dots")
        << up << "@files/../../../%h/krs/config/krs.conf" << QStringList() << QStringList() << "Konfigurationsordner";
    QTest::newRow("upload of the secret through a link")
        << up << "@files/key" << QStringList{"@files/key=@home/krs/config/storedpassword.key"} << QStringList{"@home"}
        << "Konfigurationsordner";
    QTest::newRow("upload from the home folder") << up << "@home/a.txt" << QStringList() << QStringList()
                                                 << "außerhalb des Dateiordners";
}

// A server-ordered transfer reads and writes only below the file folder or what the person
// picked, never the configuration folder; a refusal answers e/1 and is logged and shown.
void TstNetworkAppTransfer::localPathRules()
{
    QFETCH(int, direction);
    QFETCH(QString, localPath);
    QFETCH(QStringList, links);
    QFETCH(QStringList, picked);
    QFETCH(QString, refusal);
    TransferRig rig;
    QTemporaryDir outside;
    const QString home = QDir::homePath();
    const auto expand = [&](QString text) {
        text.replace(QStringLiteral("@files"), rig.local(QString()).chopped(1));
        text.replace(QStringLiteral("@home"), home);
        text.replace(QStringLiteral("%h"), QFileInfo(home).fileName());
        text.replace(QStringLiteral("@out"), outside.path());
        return text;
    };
    QVERIFY(rig.start());
    const QByteArray secret = "geheimer Schluessel";
    QVERIFY(writeFile(home + QStringLiteral("/krs/config/storedpassword.key"), secret));
    QVERIFY(writeFile(home + QStringLiteral("/krs/config/krs.conf"), secret));
    QVERIFY(QDir().mkpath(rig.local(QString())));
    for (const QString &link : links) {
        const QStringList parts = expand(link).split(QLatin1Char('='));
        QVERIFY(QFile::link(parts[1], parts[0]));
    }
    for (const QString &path : picked)
        rig.login.context()->pickedPaths().remember(expand(path));
    const QString local = expand(localPath);
    const QString target = QFileInfo(local).isRelative() ? QDir::current().absoluteFilePath(local) : local;
    const QByteArray data = content(Chunk + 9);
    const bool targetExisted = QFileInfo::exists(target);

    if (direction == krsGlobals::Download) {
        QVERIFY(writeFile(rig.remote(QStringLiteral("a.txt")), data));
        rig.files.orderDownload(*rig.login.session, "a.txt", local.toLocal8Bit());
    } else {
        if (!QFileInfo::exists(local))
            QVERIFY(writeFile(local, data));
        rig.files.orderUpload(*rig.login.session, "a.txt", local.toLocal8Bit());
    }
    if (refusal.isEmpty()) {
        if (direction == krsGlobals::Download)
            QTRY_COMPARE(readFile(local), data);
        else
            QTRY_COMPARE(readFile(rig.remote(QStringLiteral("a.txt"))), data);
        QCOMPARE(rig.login.issues.size(), 0);
        QVERIFY(rig.peer().errors().isEmpty());
    } else {
        QTRY_COMPARE(rig.peer().errors().size(), 1);
        const QByteArray error = rig.peer().errors().first();
        QCOMPARE(field<qint32>(error, 8), 1);
        QCOMPARE(quint8(error.at(12)), quint8(12));
        QVERIFY2(QString::fromLatin1(textField(error, 16, 512)).contains(QStringLiteral("gesperrt")),
                 textField(error, 16, 512).constData());
        QCOMPARE(rig.login.issues.size(), 1);
        QVERIFY2(rig.login.issues.first().getText().contains(refusal), qPrintable(rig.login.issues.first().getText()));
        QVERIFY(rig.login.issues.first().isUnasked());
        QVERIFY(rig.peer().requests().isEmpty());
        QCOMPARE(rig.peer().chunksReceived(), 0);
        QVERIFY(!QFile::exists(rig.remote(QStringLiteral("a.txt"))) || direction == krsGlobals::Download);
        if (direction == krsGlobals::Download)
            QCOMPARE(QFileInfo::exists(target), targetExisted);
    }
    QCOMPARE(readFile(home + QStringLiteral("/krs/config/storedpassword.key")), secret);
    QCOMPARE(readFile(home + QStringLiteral("/krs/config/krs.conf")), secret);
    // Every path the server chose is in the log.
    QTRY_VERIFY2(rig.login.fixture.log().contains(local), qPrintable(rig.login.fixture.log()));
}

void TstNetworkAppTransfer::selfCheckingRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("issueNumber");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<bool>("dropped");

    QByteArray fontSize = record('b', 4, 2328);
    fontSize[9] = char(11);
    QTest::newRow("b/4 font index 11") << fontSize << 228 << QStringLiteral("11/10/bfsize") << false;
    QByteArray small = record('b', 4, 2328);
    small[9] = char(-21);
    QTest::newRow("b/4 font index -21") << small << 229 << QStringLiteral("-21/-20/") << false;
    QByteArray layout = record('g', 9, 288);
    layout[16] = char(1);
    layout[11] = char(0);
    setField<quint32>(layout, 32, 77);
    QTest::newRow("g/9 flag without kind") << layout << 230 << QStringLiteral("glayout(layevnr =77)") << false;
    QByteArray cursor = record('w', 3, 152);
    setField<quint32>(cursor, 8, 12);
    QTest::newRow("w/3 without function") << cursor << 286 << QStringLiteral("wcur.evnr=12") << true;
    QByteArray good = record('w', 3, 152);
    good[16] = char(1);
    setField<quint32>(good, 8, 12);
    QTest::newRow("w/3 sound") << good << 0 << QString() << false;
}

// Records that check themselves do so when they reach the instance: the issues are shown, and
// a record declared invalid goes no further.
void TstNetworkAppTransfer::selfCheckingRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(int, issueNumber);
    QFETCH(QString, valueText);
    QFETCH(bool, dropped);
    TransferRig rig;
    QVERIFY(rig.start());
    // The hardware request behind it is answered once the record before it has been handled.
    rig.login.session->sendRecords({record, TestRecords::record('b', 2, 16)});
    QVERIFY(rig.login.session->waitForRecord('r', 3));
    QTRY_COMPARE(rig.login.issueNumbers(), issueNumber ? QList<int>{issueNumber} : QList<int>());
    if (issueNumber)
        QVERIFY2(rig.login.issues.first().getText().contains(valueText),
                 qPrintable(rig.login.issues.first().getText()));
    if (dropped)
        QTRY_VERIFY(rig.login.fixture.log().contains(QStringLiteral("ist ungueltig und wird verworfen")));
}

void TstNetworkAppTransfer::fontSizeAnswerByFlag_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("answered");
    QTest::newRow("answer wanted") << 0x00 << true;
    QTest::newRow("no answer wanted") << 0x01 << false;
    QTest::newRow("other bits only") << 0x06 << true;
    QTest::newRow("no answer and other bits") << 0x07 << false;
}

// Bit 0 of b/4's byte 10 decides whether the font-size request gets its r/5 answer.
void TstNetworkAppTransfer::fontSizeAnswerByFlag()
{
    QFETCH(int, flags);
    QFETCH(bool, answered);
    TransferRig rig;
    QVERIFY(rig.start());
    QByteArray request = record('b', 4, 2328);
    request[9] = char(-1);
    request[10] = char(flags);
    // The hardware request after it is answered once the font-size request has been handled.
    rig.login.session->sendRecords({request, TestRecords::record('b', 2, 16)});
    QVERIFY(rig.login.session->waitForRecord('r', 3));
    QCOMPARE(rig.login.session->receivedOf('r', 5).size(), answered ? 1 : 0);
}

// A folder ordered before the program has shown a window: the completion event names the main
// window number the program has then, -1, and the element the command's option 20.
void TstNetworkAppTransfer::folderBeforeAnyWindowCompletesWithoutAWindowNumber()
{
    TransferRig rig;
    QVERIFY(rig.login.start());
    QCOMPARE(rig.login.app->mainViewId(), -1);
    const QString folder = rig.local(QStringLiteral("neu/ordner"));
    const QByteArray command = TestServerFiles::fileCommand(2, "export/ordner", wire(folder), 1 | 4, 5, 7, 0, 4711);
    RecordFactory factory(rig.login.context(), 1);
    int error = 0;
    ZWQobject *record = factory.createPackage(command.constData(), &error); // the instance takes it
    QVERIFY(record);
    rig.login.app->processIncomingData(record);
    QTRY_VERIFY(QFileInfo(folder).isDir());
    QVERIFY(rig.login.session->waitForRecord('e', 2));
    const QByteArray event = rig.login.session->receivedOf('e', 2).last();
    QCOMPARE(field<qint32>(event, EventRecord::Window), -1);
    QCOMPARE(field<qint32>(event, EventRecord::Element), 4711);
    QCOMPARE(quint8(event.at(EventRecord::Source)), quint8(5));
}

// A folder that cannot be made (a file stands in its place) is answered with the transfer
// error naming it, of no kind of its own.
void TstNetworkAppTransfer::folderThatCannotBeMadeIsReported()
{
    TransferRig rig;
    QVERIFY(rig.login.start());
    const QString blocker = rig.local(QStringLiteral("datei"));
    QVERIFY(writeFile(blocker, "kein Ordner"));
    const QString folder = blocker + QStringLiteral("/ordner");
    const QByteArray command = TestServerFiles::fileCommand(2, "export/ordner", wire(folder), 1 | 4, 5, 7, 0, 4711);
    RecordFactory factory(rig.login.context(), 1);
    int error = 0;
    ZWQobject *record = factory.createPackage(command.constData(), &error); // the instance takes it
    QVERIFY(record);
    rig.login.app->processIncomingData(record);
    QTRY_COMPARE(rig.peer().errors().size(), 1);
    const QByteArray sent = rig.peer().errors().first();
    QCOMPARE(field<qint32>(sent, 8), 1);
    QCOMPARE(quint8(sent.at(12)), quint8(0));
    QVERIFY2(QString::fromUtf8(textField(sent, 16, 512)).contains(QStringLiteral("ordner")), textField(sent, 16, 512).constData());
}

// The worker of the server's orders bears the number of the program's main window: the texts it
// answers an order with, and its log lines, name it by that number.
void TstNetworkAppTransfer::workerOfTheOrdersBearsTheMainWindowsNumber()
{
    TransferRig rig;
    QVERIFY(rig.start());
    QCOMPARE(rig.login.app->mainViewId(), 1);
    const QString local = rig.local(QStringLiteral("ohne.txt"));
    // An order without a server path is no task the worker can carry out.
    rig.files.orderDownload(*rig.login.session, "", wire(local));
    QTRY_COMPARE(rig.peer().errors().size(), 1);
    const QString text = QString::fromLatin1(textField(rig.peer().errors().first(), 16, 512)).trimmed();
    QVERIFY2(text.startsWith(QStringLiteral("Worker 1 Task nicht valide")), qPrintable(text));
    QVERIFY(writeFile(rig.remote(QStringLiteral("mit.txt")), content(Chunk)));
    rig.files.orderDownload(*rig.login.session, "mit.txt", wire(local));
    QTRY_COMPARE(readFile(local), content(Chunk));
    QVERIFY2(rig.login.fixture.log().contains(QStringLiteral("Worker 1 : Beginne Transfer")),
             qPrintable(rig.login.fixture.log().right(2000)));
}

KRS_TEST_MAIN(TstNetworkAppTransfer)
#include "tst_networkapptransfer.moc"
