// An application instance logged in to the project's test server, wired as the program wires
// its first one: the session service logs in over a connection in its own thread, and the
// NetworkApp takes over that thread and connection. The server starts the program and opens its
// first window, which becomes a RecordingView. What the instance shows is collected.
#pragma once

#include "contextfixture.h"
#include "testserver.h"
#include "testserverprograms.h"

#include "utilitys/interactionmodel.h"
#include "utilitys/user.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class Communicator;
class NetworkAppsManager;
class NetworkApp;
class NetworkAppViewDefault;
class QThread;
class ServerCommunicatonService;
class TableView;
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
    // start(), then waits until the program's first window is shown.
    bool startProgram();
    // startProgram() in the program's real view in place of a RecordingView, then waits for the
    // view; false when it did not come. The login takes the view factory back when it ends.
    bool startProgramInView();
    // The first instance's real view; null before startProgramInView().
    NetworkAppViewDefault *view() const;
    // The list the server opened in the view's window number window, once it holds rows rows,
    // is shown and stands in front; null when that does not happen within 30 s.
    TableView *shownList(uint window, int rows) const;
    // Makes the first instance through the manager, as the program does; the fixture still ends
    // it. The program must not be closed then (the manager would release it too).
    void createThrough(NetworkAppsManager *manager) { m_manager = manager; }

    GlobalContext *context() const { return fixture.context(); }
    // Issue numbers (or 0 for texts without one) of what the instance showed, in order.
    QList<int> issueNumbers() const;

    ContextFixture fixture;
    TestServer server;
    TestServerPrograms programs{server};
    std::unique_ptr<ServerCommunicatonService> service;
    std::unique_ptr<NetworkApp> app;
    TestServerSession *session = nullptr;
    Communicator *connection = nullptr;
    QList<InteractionModel> issues;
    // The session service and the context keep the user's address for every later connection.
    User user;

private:
    NetworkAppsManager *m_manager = nullptr;
    bool m_inView = false;
    std::unique_ptr<ZWQobject> m_program;
    // The instance takes the thread over; one it leaves running deletes itself when it ends.
    QPointer<QThread> m_thread;
};
