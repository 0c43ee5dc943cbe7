// File transfers of the project's test server: it orders the client to download or upload a
// file (c/5 to the client), answers the client's request with s/10, streams a download as d/2
// chunks, seven to a package group, each group from its own turn of the event loop (waiting while
// a megabyte is still unsent), and writes an upload into its folder. The transfer logic is
// FileTransferPeer's; this class puts it behind the server's handler table.
#pragma once

#include "filetransferpeer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class TestServer;
class TestServerSession;

class TestServerFiles : public QObject
{
    Q_OBJECT

public:
    static constexpr int ChunksPerGroup = 7;

    // Installs the handlers of c/5, d/2 and e/1; server paths are names below root.
    TestServerFiles(TestServer &server, const QString &root);
    // Removes the handlers again.
    ~TestServerFiles() override;

    FileTransferPeer &peer() { return m_peer; }

    // The server's file command, c/5 in the layout of the client's request: mode 2 download,
    // 1 upload, 3 upload with time check; flags bit 0 no resume, bit 1 not plain.
    static QByteArray fileCommand(quint8 mode, const QByteArray &serverPath,
                                  const QByteArray &localPath, quint8 flags = 1,
                                  quint8 option10 = 0, quint8 option11 = 0, qint32 option16 = 0,
                                  qint32 option20 = 0);
    void orderDownload(TestServerSession &session, const QByteArray &serverPath,
                       const QByteArray &localPath, bool resume = false);
    void orderUpload(TestServerSession &session, const QByteArray &serverPath,
                     const QByteArray &localPath, bool resume = false);

    // Answers a request the peer held back (FileTransferPeer::Config::unansweredRequests) now,
    // streaming its download like any other.
    void answerLate(TestServerSession &session, int request);

    // Package groups of download chunks sent so far.
    int groupsSent() const { return m_groupsSent; }

signals:
    // The download's last chunk (or the last one before stopAfterChunks) has been sent.
    void downloadSent();
    // An upload has arrived whole; request is the client's c/5 that started it.
    void uploadReceived(TestServerSession *session, const QByteArray &request);

private:
    void send(TestServerSession &session, const QList<QByteArray> &answers);
    void streamChunks();

    TestServer &m_server;
    FileTransferPeer m_peer;
    QPointer<TestServerSession> m_session;
    int m_groupsSent = 0;
    bool m_streaming = false;
};
