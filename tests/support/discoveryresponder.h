#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QUdpSocket>

// A host server's side of discovery for tests, on a loopback address only: every "Echo" it
// receives from this machine is answered, to the sender, with each of the configured answer
// datagrams in turn.
class DiscoveryResponder : public QObject
{
    Q_OBJECT

public:
    explicit DiscoveryResponder(QObject *parent = nullptr);

    // Binds the loopback address on the port (0: chosen by the system); false when that fails or
    // the address is no loopback address.
    bool listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    quint16 port() const { return m_socket.localPort(); }
    void setAnswers(const QList<QByteArray> &answers) { m_answers = answers; }
    int requestCount() const { return m_requests; }

    // "name\0address\0port\0flags[\0further ports]".
    static QByteArray answer(const QList<QByteArray> &fields);

signals:
    void requestReceived(const QByteArray &request);

private:
    void readRequests();

    QUdpSocket m_socket;
    QList<QByteArray> m_answers;
    int m_requests = 0;
};
