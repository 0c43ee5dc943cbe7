// A client connection to the project's test server as the program runs it: the connection in
// a thread of its own (init, attach, openConnection when the thread starts), records going to
// a recording dispatcher, and what the connection reports collected in the test thread.
#pragma once

#include "recordingdispatcher.h"
#include "testserver.h"

#include "service/network/communicator.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QPair>
#include <QThread>

#include <functional>

class ConnectionRig
{
public:
    // The server listens at once; the connection is made but its thread not yet started. Its
    // records go to the given dispatcher, or to the rig's recording one.
    explicit ConnectionRig(DispatcherInterface *records = nullptr);
    ~ConnectionRig();
    ConnectionRig(const ConnectionRig &) = delete;
    ConnectionRig &operator=(const ConnectionRig &) = delete;

    // Starts the thread: init, attach and openConnection run in it.
    void start(bool attach = true);
    // Runs the call in the connection's thread and waits for it.
    void run(const std::function<void(Communicator &)> &call);
    // Runs the call in the connection's thread without waiting.
    void post(const std::function<void(Communicator &)> &call);
    // The server side of the connection, once it has been accepted.
    TestServerSession *waitForSession(int index = 0);
    bool waitForState(Communicator::State state);

    TestServer server;
    RecordingDispatcher dispatcher;
    Communicator *connection;  // deleted by its thread's end (or by the rig when never started)

    // What the connection reported, collected in the test thread.
    QList<Communicator::State> states;
    QList<QPair<QAbstractSocket::SocketError, QString>> errors;
    QList<InteractionModel> issues;
    int closedCount = 0;
    int connectedCount = 0;

private:
    QThread m_thread;
    QObject m_collector;
    bool m_started = false;
};
