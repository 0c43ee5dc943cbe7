/*
 * Runs one discovery round at a time. startBroadcast empties the host list, binds the socket,
 * sends the request and starts the timer; receiveDatagrams adds the hosts of each answer as it
 * arrives; receiveTimeout closes the socket and hands out the list. The rounds share m_hosts,
 * m_socket and m_replyTimer, so a new call during an open window drops what was gathered so far.
 */
#include "service/broadcastservice.h"

namespace {

const char requestText[] = "Echo";

} // namespace

QList<QHostAddress> BroadcastService::defaultTargets()
{
    return {QHostAddress(QHostAddress::Broadcast), QHostAddress(QHostAddress::LocalHost)};
}

BroadcastService::BroadcastService(QObject *parent)
    : BroadcastService(defaultTargets(), parent)
{
}

BroadcastService::BroadcastService(const QList<QHostAddress> &targets, QObject *parent)
    : QObject(parent)
    , m_targets(targets)
    , m_socket(this)
    , m_replyTimer(this)
{
    m_replyTimer.setSingleShot(true);
    connect(&m_replyTimer, &QTimer::timeout, this, &BroadcastService::receiveTimeout);
}

void BroadcastService::sendBroadcast(ushort port)
{
    startBroadcast(port, replyWindowMs);
}

void BroadcastService::startBroadcast(ushort port, int windowMs)
{
    m_hosts.clear();
    // A window that is still open keeps its socket: bind it afresh, on the new port if need be.
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.close();
    m_socket.bind(QHostAddress::Any, port);
    changeState(Sending);
    // A restart inside an open window finds the connection still there; UniqueConnection keeps the
    // slot from running twice per signal.
    connect(&m_socket, &QUdpSocket::readyRead, this, &BroadcastService::receiveDatagrams,
            Qt::UniqueConnection);
    const QByteArray request = QString::fromLatin1(requestText).toLocal8Bit();
    emit debugMessage(QStringLiteral("Send Broadcast: ") + QString::fromLocal8Bit(request));
    for (const QHostAddress &target : m_targets)
        m_socket.writeDatagram(request, target, port);
    // Starting a running timer begins the window anew.
    m_replyTimer.start(windowMs);
    changeState(Waiting);
}

void BroadcastService::receiveDatagrams()
{
    changeState(Reading);
    while (m_socket.hasPendingDatagrams()) {
        const qint64 size = m_socket.pendingDatagramSize();
        // The pending size can be -1, which gives an empty buffer.
        QByteArray datagram(int(qMax<qint64>(size, 0)), '\0');
        const qint64 read = m_socket.readDatagram(datagram.data(), datagram.size());
        changeState(Handling);
        if (read >= 0) {
            datagram.truncate(int(read));
            m_hosts.append(parseAnswer(datagram));
        }
        changeState(Waiting);
    }
}

void BroadcastService::receiveTimeout()
{
    disconnect(&m_socket, &QUdpSocket::readyRead, this, &BroadcastService::receiveDatagrams);
    m_socket.close();
    // The hosts go out before the state becomes Finished, so a directly connected receiver still
    // sees the earlier state.
    emit broadcastReady(m_hosts);
    changeState(Finished);
}

void BroadcastService::changeState(BroadcastService::State state)
{
    m_state = state;
    emit debugMessage(QStringLiteral("Status changed to ") + QString::number(int(state)));
    emit stateChanged(state);
}

QList<Host> BroadcastService::parseAnswer(const QByteArray &datagram)
{
    QList<Host> found;
    const QList<QByteArray> fields = datagram.split('\0');
    QStringList parts;
    for (const QByteArray &field : fields) {
        if (!field.isEmpty())
            parts.append(QString::fromUtf8(field));
    }
    // The request text itself, if it comes back to this socket, has one field and ends here.
    if (parts.size() < 4)
        return found;

    // A field that is no number (or no port) gives 0.
    const Host host(parts.at(0), parts.at(2).toUShort(), 0, parts.at(1), int(parts.at(3).toUInt()));
    found.append(host);
    // Fields A, B, 5000, 1, 5001 give two hosts that differ only in port, 5000 and 5001.
    for (int i = 4; i < parts.size(); ++i) {
        Host further = host;
        further.setPort(parts.at(i).toUShort());
        found.append(further);
    }
    return found;
}
