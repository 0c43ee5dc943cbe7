#pragma once

#include "utilitys/host.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

/// Finds host servers on the local network: sends "Echo" by UDP to its target addresses (the
/// broadcast address and the local host unless it is given others), collects the answers of a
/// fixed window and delivers the servers found. Lives in the GUI thread.
class BroadcastService : public QObject
{
    Q_OBJECT

public:
    enum State {
        Sending = 0,
        Waiting = 1,
        Reading = 2,
        Handling = 3,
        Finished = 4,
    };
    Q_ENUM(State)

    static constexpr int replyWindowMs = 1000;

    /// The broadcast address and the local host.
    static QList<QHostAddress> defaultTargets();

    explicit BroadcastService(QObject *parent = nullptr);
    explicit BroadcastService(const QList<QHostAddress> &targets, QObject *parent = nullptr);

    State state() const { return m_state; }
    QList<Host> hosts() const { return m_hosts; }

    /// The servers named by one answer datagram: none for fewer than four non-empty fields;
    /// one per port field (field 3 and every field after the flag word) otherwise.
    static QList<Host> parseAnswer(const QByteArray &datagram);

signals:
    void broadcastReady(const QList<Host> &hosts);
    void stateChanged(BroadcastService::State state);
    void debugMessage(const QString &message);

public slots:
    void sendBroadcast(ushort port);
    void receiveDatagrams();
    void receiveTimeout();
    void changeState(BroadcastService::State state);

private:
    void startBroadcast(ushort port, int windowMs);

    const QList<QHostAddress> m_targets;
    QList<Host> m_hosts;
    QUdpSocket m_socket;
    QTimer m_replyTimer;
    State m_state = Waiting;
};
