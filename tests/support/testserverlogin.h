// An application instance logged in to the project's test server, wired as the program wires
// its first one: the session service logs in over a connection in its own thread, and the
// NetworkApp takes over that thread and connection. What the instance shows is collected.
#pragma once

#include "contextfixture.h"
#include "testserver.h"

#include "utilitys/interactionmodel.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class Communicator;
class NetworkApp;
class QThread;
class ServerCommunicatonService;
class TestServerSession;
class ZWQobject;

class TestServerLogin
{
public:
    // The context's settings can be prepared as with ContextFixture.
    explicit TestServerLogin(const ContextFixture::Preparation &prepare = ContextFixture::Preparation());
    ~TestServerLogin();
    TestServerLogin(const TestServerLogin &) = delete;
    TestServerLogin &operator=(const TestServerLogin &) = delete;

    // Logs in and makes the instance; false when the login did not lead to a program start.
    bool start();

    GlobalContext *context() const { return fixture.context(); }
    // Issue numbers (or 0 for texts without one) of what the instance showed, in order.
    QList<int> issueNumbers() const;

    ContextFixture fixture;
    TestServer server;
    std::unique_ptr<ServerCommunicatonService> service;
    std::unique_ptr<NetworkApp> app;
    TestServerSession *session = nullptr;
    Communicator *connection = nullptr;
    QList<InteractionModel> issues;

private:
    std::unique_ptr<ZWQobject> m_program;
    // The instance takes the thread over; one it leaves running deletes itself when it ends.
    QPointer<QThread> m_thread;
};
