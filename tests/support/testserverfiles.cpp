/*
 * Connects a transfer peer, which decides what to answer, with the server's sessions, which carry
 * it. Client records go through one shared handler into the peer, and its answers go out through
 * send(). If the peer then has download chunks, send() starts streamChunks(), which reschedules
 * itself by timer until the chunks or the connection end.
 */
#include "testserverfiles.h"

#include "testrecords.h"
#include "testserver.h"
#include "testserversession.h"

#include <QTimer>

using namespace TestRecords;

namespace {

// A server's send waits while the connection is full; so does the stream, once this much waits
// in the socket, so that what piles up while a client is slow is the client's, not the server's.
constexpr qint64 MaxBacklog = 1024 * 1024;

} // namespace

TestServerFiles::TestServerFiles(TestServer &server, const QString &root)
    : m_server(server), m_peer(root)
{
    const auto take = [this](TestServerSession &session, const QByteArray &record) {
        // Comparing the state before and after receive() reports an upload once, on the record
        // that completes it. The peer's answers are sent first, so whatever a listener sends
        // follows them.
        const bool complete = m_peer.uploadComplete();
        send(session, m_peer.receive(record));
        if (!complete && m_peer.uploadComplete() && !m_peer.requests().isEmpty())
            emit uploadReceived(&session, m_peer.requests().constLast());
    };
    server.setHandler('c', 5, take);
    server.setHandler('d', 2, take);
    server.setHandler('e', 1, take);
}

TestServerFiles::~TestServerFiles()
{
    // The handlers capture this object, so they must not stay in the table after it is gone.
    m_server.setHandler('c', 5, TestServer::Handler());
    m_server.setHandler('d', 2, TestServer::Handler());
    m_server.setHandler('e', 1, TestServer::Handler());
}

QByteArray TestServerFiles::fileCommand(quint8 mode, const QByteArray &serverPath,
                                        const QByteArray &localPath, quint8 flags,
                                        quint8 option10, quint8 option11, qint32 option16,
                                        qint32 option20)
{
    QByteArray command = record('c', 5, 584);
    command[8] = char(mode);
    command[9] = char(flags);
    command[10] = char(option10);
    command[11] = char(option11);
    setField<qint32>(command, 16, option16);
    setField<qint32>(command, 20, option20);
    setTextField(command, 48, 256, serverPath);
    // The last field: 328 + 256 = 584, the end of the record.
    setTextField(command, 328, 256, localPath);
    return command;
}

void TestServerFiles::answerLate(TestServerSession &session, int request)
{
    send(session, m_peer.answerLate(request));
}

void TestServerFiles::send(TestServerSession &session, const QList<QByteArray> &answers)
{
    if (answers.isEmpty())
        return;
    m_session = &session;
    session.sendRecords(answers);
    // The flag allows one timer chain at a time; a second would send groups twice as often and get
    // round the backlog pause.
    if (m_peer.hasChunk() && !m_streaming) {
        m_streaming = true;
        QTimer::singleShot(0, this, &TestServerFiles::streamChunks);
    }
}

void TestServerFiles::orderDownload(TestServerSession &session, const QByteArray &serverPath,
                                    const QByteArray &localPath, bool resume)
{
    session.sendRecord(fileCommand(2, serverPath, localPath, resume ? 0 : 1));
}

void TestServerFiles::orderUpload(TestServerSession &session, const QByteArray &serverPath,
                                  const QByteArray &localPath, bool resume)
{
    session.sendRecord(fileCommand(1, serverPath, localPath, resume ? 0 : 1));
}

void TestServerFiles::streamChunks()
{
    // Ends when the session is deleted, disconnected or out of chunks, and emits downloadSent in
    // each case. The flag is cleared first, so a listener can start the next stream.
    if (!m_session || !m_session->isConnected() || !m_peer.hasChunk()) {
        m_streaming = false;
        emit downloadSent();
        return;
    }
    // Checked before a group is added, so the backlog may pass the limit by that group. The 1 ms
    // pause keeps the wait from spinning.
    if (m_session->bytesToWrite() > MaxBacklog) {
        QTimer::singleShot(1, this, &TestServerFiles::streamChunks);
        return;
    }
    QList<QByteArray> group;
    // The last group may be shorter: 16 chunks go out as 7, 7 and 2.
    while (group.size() < ChunksPerGroup && m_peer.hasChunk())
        group.append(m_peer.nextChunk());
    m_session->sendRecords(group);
    ++m_groupsSent;
    // Going back to the event loop lets client records be handled between groups. After the last
    // group, this extra turn finds no chunk and finishes the stream.
    QTimer::singleShot(0, this, &TestServerFiles::streamChunks);
}
