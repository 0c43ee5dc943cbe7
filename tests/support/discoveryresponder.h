#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUdpSocket>

// A host server's side of discovery for tests, on 127.0.0.1 only: every "Echo" it receives is
// answered, to the sender, with each of the configured answer datagrams in turn.
class DiscoveryResponder : public QObject
{
    Q_OBJECT

public:
    explicit DiscoveryResponder(QObject *parent = nullptr);

    // Binds 127.0.0.1 on a port chosen by the system; false when that fails.
    bool listen();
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
