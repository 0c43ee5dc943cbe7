// The self-update side of the project's test server: a login answer that offers a newer client
// (a/4 with version, size and build time), the delivery program "tql" that the client asks for
// with c/1 (b/1, then b/2 for the hardware data, b/3 at the end), and the update files below the
// server folder of this build: the description "properties.ini" and the program, downloaded
// through the server's file transfers.
#pragma once

#include "testserverfiles.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TestServer;
class TestServerSession;

class TestServerUpdate : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        // The program's start is answered with s/1 and this return code instead of b/1; 0 starts it.
        quint8 startFailure = 0;
        QByteArray startFailureText = "tql nicht gefunden";
        // The program's start is left unanswered, so the update waits at its first step for as long
        // as a test looks at it.
        bool answerStart = true;
        // The server answers the client's end event with b/3.
        bool endWithBende = true;
    };

    // Installs the handlers of c/1, r/2, r/3 and e/2 and the file handlers; the files live in a
    // folder of its own.
    explicit TestServerUpdate(TestServer &server);
    ~TestServerUpdate() override;

    Config &config() { return m_config; }
    TestServerFiles &files() { return *m_files; }
    QString root() const { return m_root.path(); }

    // The login answer offers version 2.7.1 built at serverBuildMinutes, announcing the size.
    void offer(quint32 serverBuildMinutes, quint32 announcedSize);
    // Writes the description; empty values leave their key out.
    void writeProperties(const QByteArray &qtVersion, const QByteArray &buildType,
                         const QByteArray &updatePath, const QByteArray &upgradePath = QByteArray());
    // Writes a file below the server folder of this build.
    void writeFile(const QString &name, const QByteArray &content);
    // The folder of this build's files on the server: "ZW/krs/V1/<platform>/<bits>".
    static QString serverFolder();

    // The records of the update conversation in order of arrival ("c/1", "r/2", "r/3", "e/2").
    QStringList conversation() const { return m_conversation; }
    // The last c/1 the client sent.
    QByteArray programRequest() const { return m_programRequest; }
    // The last r/2 the client sent in reply to b/1 (whose bytes 60 and 61 are 0x2a and 0x07).
    QByteArray programReply() const { return m_programReply; }
    QByteArray hardwareInfo() const { return m_hardwareInfo; }

private:
    void note(const QString &step);

    TestServer &m_server;
    QTemporaryDir m_root;
    std::unique_ptr<TestServerFiles> m_files;
    Config m_config;
    QStringList m_conversation;
    QByteArray m_programRequest;
    QByteArray m_programReply;
    QByteArray m_hardwareInfo;
};
