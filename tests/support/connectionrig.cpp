/*
 * Runs a Communicator in its own thread against a test server in the test's thread. Calls go to
 * the connection as posted functions, and its signals come back as queued calls that fill the
 * rig's lists and counters. The order is construct, start(), then run(), post() or the waits; the
 * destructor ends the thread and with it the connection.
 */
#include "connectionrig.h"

#include "krstest.h"

#include <QTest>

ConnectionRig::ConnectionRig(DispatcherInterface *records)
    : connection(new Communicator(1, records ? records : &dispatcher, nullptr))
{
    if (!server.listen())
        qFatal("the test server cannot listen on 127.0.0.1");
    // The server has to listen first, since its port is needed here.
    connection->setHost(Host(QStringLiteral("localhost"), server.port(), 10000, QStringLiteral("127.0.0.1")));
    connection->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("Communicator"));

    // The collector lives in the test thread, so these handlers run there and the lists need no
    // lock. They fill only while the test thread processes events.
    QObject::connect(connection, &Communicator::statusChanged, &m_collector,
                     [this](Communicator::State state) { states.append(state); });
    QObject::connect(connection, &Communicator::errorOccurred, &m_collector,
                     [this](QAbstractSocket::SocketError error, const QString &text) { errors.append({error, text}); });
    QObject::connect(connection, &Communicator::showIssue, &m_collector,
                     [this](const InteractionModel &issue) { issues.append(issue); });
    QObject::connect(connection, &Communicator::connectionClosed, &m_collector, [this] { ++closedCount; });
    QObject::connect(connection, &Communicator::socketConnectionSuccess, &m_collector, [this] { ++connectedCount; });
    QObject::connect(&m_thread, &QThread::finished, connection, &QObject::deleteLater);
}

ConnectionRig::~ConnectionRig()
{
    if (m_started) {
        // The finished signal triggers the connection's deleteLater, so after wait() it is already
        // gone. A thread that was never started sends no such signal, hence the direct delete in
        // the other branch.
        m_thread.quit();
        m_thread.wait();
    } else {
        delete connection;
    }
}

void ConnectionRig::start(bool attach)
{
    Communicator *c = connection;
    // With the connection as context object the function runs in the connection's thread, not in
    // the one that calls start().
    QObject::connect(&m_thread, &QThread::started, c, [c, attach] {
        c->init();
        if (attach)
            c->attach();
        c->openConnection();
    });
    m_started = true;
    m_thread.start();
}

void ConnectionRig::run(const std::function<void(Communicator &)> &call)
{
    Communicator *c = connection;
    // Needs a started thread, or the wait never ends, and must not be called from the connection's
    // own thread, which would wait for itself.
    QMetaObject::invokeMethod(c, [c, call] { call(*c); }, Qt::BlockingQueuedConnection);
}

void ConnectionRig::post(const std::function<void(Communicator &)> &call)
{
    Communicator *c = connection;
    // The function object is copied, but what it captured by reference must still exist when it
    // runs later.
    QMetaObject::invokeMethod(c, [c, call] { call(*c); }, Qt::QueuedConnection);
}

TestServerSession *ConnectionRig::waitForSession(int index)
{
    // Index 0 needs one accepted session, index 1 two. The wait processes events, and null means
    // that the time ran out.
    if (!QTest::qWaitFor([&] { return server.sessions().size() > index; }, KrsTest::stretchedWait(10000)))
        return nullptr;
    return server.sessions().at(index);
}

bool ConnectionRig::waitForState(Communicator::State state)
{
    // Polls the present state, so it succeeds at once if that state already holds but can miss one
    // that passes between two polls.
    return QTest::qWaitFor([&] { return connection->state() == state; }, KrsTest::stretchedWait(10000));
}
