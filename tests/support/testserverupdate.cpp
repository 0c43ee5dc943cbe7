/*
 * Plays the server's part of an update as four handlers on the shared test server: each notes its
 * step, keeps the client's bytes where a test reads them later, and sends the record that makes
 * the client go on. No state machine enforces the order; it arises from the client's replies, c/1
 * bringing r/2, then r/3, and later e/2. The configuration is read when a record arrives, so a
 * test may change it until then. Login data and update files are set up separately, through offer
 * and the write methods.
 */
#include "testserverupdate.h"

#include "testrecords.h"
#include "testserver.h"
#include "testserversession.h"

#include "service/updateservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace TestRecords;

// m_files is given the path of m_root, so m_root must stay declared before it.
TestServerUpdate::TestServerUpdate(TestServer &server)
    : m_server(server), m_files(std::make_unique<TestServerFiles>(server, m_root.path()))
{
    server.setHandler('c', 1, [this](TestServerSession &session, const QByteArray &request) {
        m_programRequest = request;
        note(QStringLiteral("c/1"));
        if (!m_config.answerStart)
            return;
        if (m_config.startFailure != 0) {
            // The refusal names the request it answers in bytes 8 and 9; its text starts at 16 and
            // takes 512 bytes, which fills the record of 528 exactly.
            QByteArray reply = record('s', 1, 528);
            reply[8] = 'c';
            reply[9] = 1;
            reply[11] = char(m_config.startFailure);
            setTextField(reply, 16, 512, m_config.startFailureText);
            session.sendRecord(reply);
            return;
        }
        QByteArray announce = record('b', 1, 736);
        announce[60] = char(0x2a);
        announce[61] = char(0x07);
        session.sendRecord(announce);
    });
    server.setHandler('r', 2, [this](TestServerSession &session, const QByteArray &reply) {
        note(QStringLiteral("r/2"));
        m_programReply = reply;
        session.sendRecord(record('b', 2, 16));
    });
    server.setHandler('r', 3, [this](TestServerSession &, const QByteArray &info) {
        note(QStringLiteral("r/3"));
        m_hardwareInfo = info;
    });
    server.setHandler('e', 2, [this](TestServerSession &session, const QByteArray &) {
        note(QStringLiteral("e/2"));
        if (m_config.endWithBende)
            session.sendRecord(record('b', 3, 332));
    });
}

TestServerUpdate::~TestServerUpdate()
{
    // The handlers capture this object, so empty ones replace them before it goes; the server must
    // therefore outlive it.
    for (const auto &type : {qMakePair('c', 1), qMakePair('r', 2), qMakePair('r', 3), qMakePair('e', 2)})
        m_server.setHandler(type.first, quint8(type.second), TestServer::Handler());
}

void TestServerUpdate::note(const QString &step)
{
    m_conversation.append(step);
}

QString TestServerUpdate::serverFolder()
{
    // Taken from the client's own path function, so both sides agree on the folder. The last
    // character is cut because writeFile puts its own slash before the name.
    return UpdateService::serverFilePath(QString(), false).chopped(1);
}

void TestServerUpdate::offer(quint32 serverBuildMinutes, quint32 announcedSize)
{
    m_server.login().buildTime = serverBuildMinutes;
    m_server.login().programSize = announcedSize;
    m_server.login().offeredVersion = QByteArray("\x02\x07\x01", 3);
}

void TestServerUpdate::writeProperties(const QByteArray &qtVersion, const QByteArray &buildType,
                                       const QByteArray &updatePath, const QByteArray &upgradePath)
{
    // Both section headings are written even when no key follows them.
    QByteArray text = "[INFOS]\n";
    if (!qtVersion.isEmpty())
        text += "QtVersion=" + qtVersion + "\n";
    if (!buildType.isEmpty())
        text += "BuildType=" + buildType + "\n";
    text += "[PATHS]\n";
    if (!updatePath.isEmpty())
        text += "UpdatePath=" + updatePath + "\n";
    if (!upgradePath.isEmpty())
        text += "UpgradePathNew=" + upgradePath + "\n";
    writeFile(QStringLiteral("properties.ini"), text);
}

void TestServerUpdate::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_root.path() + QLatin1Char('/') + serverFolder() + QLatin1Char('/') + name;
    // The name may contain folders, which are created first. An existing file is replaced, not
    // appended to.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("the test server cannot write its update file");
}
