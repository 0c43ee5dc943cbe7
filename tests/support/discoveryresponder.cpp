/*
 * Answers discovery requests over one UDP socket, whose readyRead signal drives the work. Each
 * datagram read is counted and announced, but only an exact "Echo" from a loopback sender gets the
 * configured answers.
 */
#include "discoveryresponder.h"

DiscoveryResponder::DiscoveryResponder(QObject *parent)
    : QObject(parent)
    , m_socket(this)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &DiscoveryResponder::readRequests);
}

bool DiscoveryResponder::listen(const QHostAddress &address, quint16 port)
{
    return address.isLoopback() && m_socket.bind(address, port);
}

QByteArray DiscoveryResponder::answer(const QList<QByteArray> &fields)
{
    QByteArray datagram;
    for (const QByteArray &field : fields)
        datagram += field + '\0';
    return datagram;
}

void DiscoveryResponder::readRequests()
{
    // One readyRead may stand for several datagrams, so the loop goes on until none is pending.
    while (m_socket.hasPendingDatagrams()) {
        QByteArray request(int(qMax<qint64>(m_socket.pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_socket.readDatagram(request.data(), request.size(), &sender, &senderPort);
        if (read < 0)
            continue;
        request.truncate(int(read));
        ++m_requests;
        // Emitted before the answers go out, so a directly connected slot can still change them
        // for this request.
        emit requestReceived(request);
        if (request != "Echo" || !sender.isLoopback())
            continue;
        for (const QByteArray &datagram : qAsConst(m_answers))
            m_socket.writeDatagram(datagram, sender, senderPort);
    }
}
