#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/locallisting.h"
#include "model/treemodel.h"
#include "model/treemodelitemproxy.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

namespace {

using TestRecords::field;
using TestRecords::setField;

constexpr quint32 Tree = 77;

using ClientRecords::make;
using ClientRecords::blank;

// A tree record (f/5) for a local file tree of the path.
QByteArray localTreeRecord(const QByteArray &path)
{
    QByteArray record = blank('f', 5);
    record[8] = 0x08;
    record[9] = '/';
    TestRecords::setTextField(record, 88, 256, path);
    setField<quint32>(record, 344, Tree);
    record[344 + 5] = 1;
    return record;
}

// The node record by which the server asks for a local listing.
QByteArray listingRequest(const QByteArray &path)
{
    QByteArray record = blank('s', 7);
    setField<quint32>(record, 8, Tree);
    record[12] = 0x10;
    TestRecords::setTextField(record, 48, 256, path);
    return record;
}

// A listing record as the client sends it: the path blank-padded, directory 1 or 0.
QByteArray listed(const QString &path, bool directory, quint8 flags = 0)
{
    QByteArray expected = TestRecords::record('s', 7, 816);
    setField<quint32>(expected, 8, Tree);
    expected[12] = char(flags);
    expected[15] = char(directory ? 1 : 0);
    expected.replace(48, 256, path.toUtf8().leftJustified(256, ' '));
    return expected;
}

QList<QByteArray> sent(const QSignalSpy &spy)
{
    QList<QByteArray> records;
    for (const QList<QVariant> &call : spy) {
        const bcallTyp record = call.at(0).value<bcallTyp>();
        records.append(QByteArray(record.bytes, int(record.lenc())));
    }
    return records;
}

} // namespace

class TstLocalFileTree : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listingForTheServer();
    void listingOfOneFile();
    void listingStopsAtItsBound();
    void listingOutlivedByNobody();
    void treeFollowsThePathDownToAFile();
    void missingPathBecomesTheRoot();
    void localNodesShowTheirExtraText();
    void pathLists_data();
    void pathLists();

private:
    void touch(const QString &name, const QByteArray &content = QByteArray("x"));

    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<TreeModel> m_model;
};

void TstLocalFileTree::init()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QDir root(m_folder->path());
    QVERIFY(root.mkpath(QStringLiteral("Akten/Alt")));
    QVERIFY(root.mkpath(QStringLiteral("leer")));
    touch(QStringLiteral("Akten/brief.txt"), QByteArray(1234, 'b'));
    touch(QStringLiteral("Akten/Alt/a.txt"));
    touch(QStringLiteral("zettel.txt"));
    touch(QStringLiteral(".versteckt"));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("Akten")), root.filePath(QStringLiteral("verweis"))));
    // A FIFO is neither a file nor a folder: no listing shows it.
    QCOMPARE(mkfifo(QFile::encodeName(root.filePath(QStringLiteral("rohr"))).constData(), 0600), 0);
    m_model = std::make_unique<TreeModel>(Tree, 1, m_fixture->context(), nullptr);
}

void TstLocalFileTree::cleanup()
{
    m_model.reset();
    m_folder.reset();
    m_fixture.reset();
}

void TstLocalFileTree::touch(const QString &name, const QByteArray &content)
{
    QFile file(QDir(m_folder->path()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The server's node record with flags bit 4 gets the whole tree below the path, directories
// before their contents, hidden entries included, links left out, then the closing record.
void TstLocalFileTree::listingForTheServer()
{
    QSignalSpy spy(m_model.get(), &TreeModel::sendEvent);
    auto request = make(m_fixture->context(), listingRequest(m_folder->path().toUtf8()));
    QString error;
    QVERIFY2(m_model->processIncomingData(request.get(), error), qPrintable(error));
    // The walk runs in a thread of its own: the records come once the windows are free again.
    QCOMPARE(spy.count(), 0);
    // The walk's records come in one go at its end: what came is compared at once.
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    const QString base = m_folder->path();
    const QList<QByteArray> expected = {
        listed(base, true),
        listed(base + QStringLiteral("/.versteckt"), false),
        listed(base + QStringLiteral("/Akten"), true),
        listed(base + QStringLiteral("/Akten/Alt"), true),
        listed(base + QStringLiteral("/Akten/Alt/a.txt"), false),
        listed(base + QStringLiteral("/Akten/brief.txt"), false),
        listed(base + QStringLiteral("/leer"), true),
        listed(base + QStringLiteral("/zettel.txt"), false),
        listed(QString(), false, 0x02),
    };
    const QList<QByteArray> records = sent(spy);
    QCOMPARE(records.size(), expected.size());
    for (int i = 0; i < records.size(); ++i)
        QCOMPARE(records.at(i).toHex(), expected.at(i).toHex());
}

// A file path is listed as that one record, then the closing record; a path that does not
// exist as the closing record alone.
void TstLocalFileTree::listingOfOneFile()
{
    QSignalSpy spy(m_model.get(), &TreeModel::sendEvent);
    const QString file = m_folder->path() + QStringLiteral("/zettel.txt");
    m_model->sendLocalListing(file, true);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    QCOMPARE(sent(spy), QList<QByteArray>({listed(file, false), listed(QString(), false, 0x02)}));
    spy.clear();
    m_model->sendLocalListing(m_folder->path() + QStringLiteral("/fehlt"), true);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    QCOMPARE(sent(spy), QList<QByteArray>({listed(QString(), false, 0x02)}));
}

// A tree larger than the bound is listed up to it, then the closing record follows and a
// warning names the bound and the path.
void TstLocalFileTree::listingStopsAtItsBound()
{
    QDir many(m_folder->path());
    QVERIFY(many.mkpath(QStringLiteral("viele")));
    for (int i = 0; i < LocalListing::MaxEntries + 5; ++i)
        touch(QStringLiteral("viele/%1").arg(i, 6, 10, QLatin1Char('0')));
    QSignalSpy spy(m_model.get(), &TreeModel::sendEvent);
    QSignalSpy issues(m_model.get(), &TreeModel::showIssue);
    const QString folder = m_folder->path() + QStringLiteral("/viele");
    m_model->sendLocalListing(folder, true);
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 30000);
    const QList<QByteArray> records = sent(spy);
    QCOMPARE(records.size(), LocalListing::MaxEntries + 1);
    QCOMPARE(records.first(), listed(folder, true));
    QCOMPARE(records.at(LocalListing::MaxEntries - 1), listed(folder + QStringLiteral("/009998"), false));
    QCOMPARE(records.last(), listed(QString(), false, 0x02));
    QCOMPARE(issues.count(), 1);
    const auto issue = issues.first().first().value<InteractionModel>();
    QCOMPARE(issue.getText(), m_fixture->context()->trl(338)
                                  + QStringLiteral(" %1, %2").arg(LocalListing::MaxEntries).arg(folder));
    QTest::qWait(50);
    QCOMPARE(spy.count(), LocalListing::MaxEntries + 1);
}

// A model that goes while its listing still walks sends nothing and takes nothing down with it.
void TstLocalFileTree::listingOutlivedByNobody()
{
    QSignalSpy spy(m_model.get(), &TreeModel::sendEvent);
    m_model->sendLocalListing(m_folder->path(), true);
    m_model.reset();
    QTest::qWait(200);
    QCOMPARE(spy.count(), 0);
}

// A local tree record lists every directory on the way to its path and selects the file at the
// end; files are leaves with their permissions, time and size; nothing goes to the server.
void TstLocalFileTree::treeFollowsThePathDownToAFile()
{
    QSignalSpy requests(m_model.get(), &TreeModel::sendEvent);
    QSignalSpy selected(m_model.get(), &TreeModel::setActualIndex);
    const QString target = m_folder->path() + QStringLiteral("/Akten/brief.txt");
    auto record = make(m_fixture->context(), localTreeRecord(target.toUtf8()));
    QString error;
    QVERIFY2(m_model->processIncomingData(record.get(), error), qPrintable(error));
    QVERIFY(m_model->isLocalTree());
    QCOMPARE(requests.count(), 0);
    QVERIFY(selected.count() > 0);
    const QModelIndex chosen = selected.last().at(0).value<QModelIndex>();
    TreeModelItemProxy *file = m_model->node(chosen);
    QVERIFY(file);
    QCOMPARE(file->key(), QStringLiteral("brief.txt"));
    QVERIFY(file->isLeaf());
    QVERIFY(!m_model->hasChildren(chosen));
    const QByteArray extra = file->extraField();
    // The owner may read and write the file the test wrote, not run it.
    QCOMPARE(extra.mid(0, 3), QByteArray("rw-"));
    QCOMPARE(extra.at(9), ' ');
    QCOMPARE(extra.mid(10, 16),
             QFileInfo(target).lastModified().toString(QStringLiteral("dd.MM.yyyy hh.mm")).toLatin1());
    // The size as the server's F field shows it: grouped.
    QCOMPARE(extra.mid(27, 14), QByteArray("1.234").rightJustified(14, ' '));
    // The folder on the way holds its entries in name order, links left out.
    const QModelIndex akten = chosen.parent();
    QCOMPARE(m_model->node(akten)->key(), QStringLiteral("Akten"));
    QCOMPARE(m_model->rowCount(akten), 2);
    const QModelIndex base = akten.parent();
    QStringList names;
    for (int row = 0; row < m_model->rowCount(base); ++row)
        names.append(m_model->node(m_model->index(row, 0, base))->key());
    QCOMPARE(names, QStringList({".versteckt", "Akten", "leer", "zettel.txt"}));
    // Listing the same folder again adds nothing.
    const int nodes = m_model->nodeCount();
    m_model->requestLocalData(m_folder->path());
    QCOMPARE(m_model->nodeCount(), nodes);
    // An empty folder lists nothing and, once opened, has no expander.
    const QModelIndex empty = m_model->index(2, 0, base);
    QVERIFY(m_model->hasChildren(empty));
    m_model->requestLocalData(m_folder->path() + QStringLiteral("/leer"));
    QCOMPARE(m_model->nodeCount(), nodes);
    QVERIFY(!m_model->hasChildren(empty));
    QCOMPARE(requests.count(), 0);
}

void TstLocalFileTree::missingPathBecomesTheRoot()
{
    auto record = make(m_fixture->context(), localTreeRecord(m_folder->path().toUtf8() + "/gibt/es/nicht"));
    QString error;
    QVERIFY(m_model->processIncomingData(record.get(), error));
    QVERIFY(m_model->rowCount() >= 1);
    QCOMPARE(m_model->node(m_model->index(0, 0))->key(), QStringLiteral("/"));
    for (int row = 1; row < m_model->rowCount(); ++row)
        QVERIFY(m_model->node(m_model->index(row, 0))->key() != QStringLiteral("/"));
}

// Every node the client lists itself, folder or file, shows "zusatzinfo" as its tooltip: the
// permissions, time and size stay in its record and columns. A server's node keeps its own text.
void TstLocalFileTree::localNodesShowTheirExtraText()
{
    const QString target = m_folder->path() + QStringLiteral("/Akten/brief.txt");
    auto record = make(m_fixture->context(), localTreeRecord(target.toUtf8()));
    QString error;
    QVERIFY2(m_model->processIncomingData(record.get(), error), qPrintable(error));
    int checked = 0;
    QList<QModelIndex> open{QModelIndex()};
    while (!open.isEmpty()) {
        const QModelIndex parent = open.takeFirst();
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("zusatzinfo"));
            ++checked;
            open.append(index);
        }
    }
    QVERIFY(checked >= 6);
    QByteArray server = blank('s', 7);
    setField<quint32>(server, 8, Tree);
    server[12] = 0x01;
    server[14] = 1;
    TestRecords::setTextField(server, 48, 256, "Z:");
    TestRecords::setTextField(server, 304, 512, "Hinweis des Servers");
    auto node = make(m_fixture->context(), server);
    QVERIFY2(m_model->processIncomingData(node.get(), error), qPrintable(error));
    const QList<QModelIndex> found =
        m_model->match(m_model->index(0, 0), Qt::DisplayRole, QStringLiteral("Z:"), 1, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().data(Qt::ToolTipRole).toString(), QStringLiteral("Hinweis des Servers"));
}

void TstLocalFileTree::pathLists_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("list");
    QTest::newRow("root") << QStringLiteral("/") << QStringList({"/"});
    QTest::newRow("empty") << QString() << QStringList({"/"});
    QTest::newRow("unix") << QStringLiteral("/home//x/") << QStringList({"/", "home", "x"});
    QTest::newRow("drive") << QStringLiteral("C:/Users/x") << QStringList({"C:/", "Users", "x"});
}

void TstLocalFileTree::pathLists()
{
    QFETCH(QString, path);
    QFETCH(QStringList, list);
    m_model->setPathList(path);
    QCOMPARE(m_model->pathList(), list);
}

KRS_TEST_MAIN(TstLocalFileTree)
#include "tst_localfiletree.moc"
