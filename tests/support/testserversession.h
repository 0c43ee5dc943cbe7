// One client connection of the project's test server: the server side of the package-group
// stream (framing, zlib, the record cipher) and of the key agreement. Records that arrive are
// journaled and handed to the server's handler table.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QTcpSocket;
class TestServer;
class TwofishService;

class TestServerSession : public QObject
{
    Q_OBJECT

public:
    // How outgoing stream bytes reach the socket.
    enum Delivery {
        WholeWrites,   // every group in a write of its own
        OneByteAtATime, // one byte per write, each from its own turn of the event loop
        Trickle         // pieces of setTrickle's size, one each interval: a slow link that never stalls
    };

    struct ReceivedRecord
    {
        char group = 0;
        quint8 number = 0;
        QByteArray bytes;
        int groupIndex = 0;   // which received group carried it, from 0
        quint32 groupFlags = 0;
    };

    TestServerSession(QTcpSocket *socket, TestServer *server);
    ~TestServerSession() override;

    // Builds one group of the commands and sends it with the session's options (or the given
    // group flags: bit 0 zlib, bit 1 ciphered).
    void sendRecords(const QList<QByteArray> &commands, int flags = -1);
    void sendRecord(const QByteArray &command, int flags = -1) { sendRecords({command}, flags); }
    // Stream bytes as they are, for malformed groups.
    void sendRaw(const QByteArray &bytes);
    // Asks the client for its hardware data (b/2); the answer r/3 lands in the journal.
    void requestHardwareInfo();
    // Waits, running the event loop, until count records of the type have arrived.
    bool waitForRecord(char group, quint8 number, int count = 1, int timeout = 10000);
    // Waits until the client has handled every record sent so far: it answers a b/2 sent behind them.
    bool waitUntilHandled(int timeout = 30000);

    // Collects outgoing bytes until release(), which writes them all in one write.
    void hold();
    void release();
    void setDelivery(Delivery delivery) { m_delivery = delivery; }
    // Trickle delivery: bytes per write, and the time between two writes.
    void setTrickle(int bytes, int interval)
    {
        m_delivery = Trickle;
        m_trickleBytes = qMax(1, bytes);
        m_trickleInterval = interval;
    }
    // Outgoing bytes wait this long before they are written.
    void setDelay(int milliseconds) { m_delay = milliseconds; }

    // Options of the groups this side sends (bit 0 zlib, bit 1 ciphered), as agreed in a/3.
    void setSendFlags(quint32 flags) { m_sendFlags = flags; }
    quint32 sendFlags() const { return m_sendFlags; }
    // Installs the session key for both directions (empty: the all-zero key).
    void setKey(const QByteArray &key);
    QByteArray key() const { return m_key; }

    void abort();
    void close();
    bool isConnected() const;
    // Bytes handed to the socket that the system has not taken yet.
    qint64 bytesToWrite() const;

    // Whether what arrives is kept for rawReceived() and received() (and so waitForRecord());
    // on by default. Off, a long transfer costs the session nothing beyond the group at hand.
    void setJournaling(bool on) { m_journaling = on; }

    // Everything the client wrote, as it came over the wire.
    QByteArray rawReceived() const { return m_raw; }
    QList<ReceivedRecord> received() const { return m_received; }
    // Received records of one type, in order.
    QList<QByteArray> receivedOf(char group, quint8 number) const;
    int groupsReceived() const { return m_groupIndex; }
    QStringList errors() const { return m_errors; }

signals:
    void recordReceived(char group, int number, const QByteArray &record);
    void groupReceived(int index, int records);
    void protocolError(const QString &text);
    void disconnected();

private:
    void readStream();
    bool takeGroup();
    void splitCommands(const QByteArray &plain, quint32 flags);
    void fail(const QString &text);
    void queueBytes(const QByteArray &bytes);
    void drain();

    QPointer<QTcpSocket> m_socket;
    TestServer *m_server;
    std::unique_ptr<TwofishService> m_cipher;
    QByteArray m_key;
    quint32 m_sendFlags = 0;

    QByteArray m_inbox;
    int m_taken = 0;   // bytes at the inbox's front whose groups are taken
    QByteArray m_raw;
    QList<ReceivedRecord> m_received;
    bool m_journaling = true;
    int m_groupIndex = 0;
    QStringList m_errors;

    QByteArray m_outgoing;
    Delivery m_delivery = WholeWrites;
    int m_delay = 0;
    int m_trickleBytes = 1;
    int m_trickleInterval = 0;
    bool m_holding = false;
    // A child, so that the session moves to another thread whole.
    QTimer m_drainTimer;
};
