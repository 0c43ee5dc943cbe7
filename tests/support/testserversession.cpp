/*
 * Carries one client connection in both directions. Incoming bytes gather in m_inbox, takeGroup()
 * cuts out complete groups, deciphers and unpacks them, and splitCommands() passes their records
 * to the server's handlers. Outgoing groups and raw bytes share the queue m_outgoing, which
 * drain() empties whole or piecemeal, depending on the delivery mode, delay and hold. Both
 * directions use the key from setKey(). Waiting for a record looks through the journal, so it
 * needs journaling switched on.
 */
#include "testserversession.h"

#include "krstest.h"
#include "testrecords.h"
#include "testserver.h"

#include "service/twofishservice.h"

#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

namespace {

// Three little-endian 32-bit numbers: the length sent, the plain length and the flags.
constexpr int HeaderSize = 12;
// Far beyond any group of 16 KiB records; a larger claim means the client's stream is broken.
constexpr quint32 MaxGroupLength = 64u * 1024 * 1024;
// What the session takes from its socket at once. A server that falls behind a fast client
// holds this much and lets the connection push back, instead of taking many megabytes at once
// into fresh memory whose page faults keep it behind.
constexpr qint64 ReadPiece = 1024 * 1024;

} // namespace

TestServerSession::TestServerSession(QTcpSocket *socket, TestServer *server)
    : QObject(server), m_socket(socket), m_server(server), m_drainTimer(this)
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(ReadPiece);
    // Creates a cipher object from the start, so takeGroup() has one to call before a key is
    // agreed.
    setKey(QByteArray());
    m_drainTimer.setSingleShot(true);
    connect(&m_drainTimer, &QTimer::timeout, this, &TestServerSession::drain);
    connect(socket, &QTcpSocket::readyRead, this, &TestServerSession::readStream);
    connect(socket, &QTcpSocket::disconnected, this, &TestServerSession::disconnected);
}

TestServerSession::~TestServerSession() = default;

// Switches both directions at once: the new cipher reads incoming groups, and sendRecords() packs
// with m_key.
void TestServerSession::setKey(const QByteArray &key)
{
    m_key = key;
    QByteArray consumed = key;  // the cipher wipes what it is given
    m_cipher = std::make_unique<TwofishService>(consumed);
}

bool TestServerSession::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Counts the socket's own buffer; bytes still waiting in m_outgoing are not included.
qint64 TestServerSession::bytesToWrite() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void TestServerSession::abort()
{
    // Queue and timer are cleared first, so no later drain tries to send leftovers on the dead
    // connection.
    m_outgoing.clear();
    m_drainTimer.stop();
    if (m_socket)
        m_socket->abort();
}

void TestServerSession::close()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

QList<QByteArray> TestServerSession::receivedOf(char group, quint8 number) const
{
    QList<QByteArray> records;
    for (const ReceivedRecord &record : m_received) {
        if (record.group == group && record.number == number)
            records.append(record.bytes);
    }
    return records;
}

void TestServerSession::sendRecords(const QList<QByteArray> &commands, int flags)
{
    // A negative value means the session's own flags; 0 is a real choice and sends with no flags
    // even where the session has some.
    queueBytes(TestRecords::packageGroup(commands, flags < 0 ? m_sendFlags : quint32(flags), m_key));
}

// Adds no header or packing, so a test can send broken groups. The bytes still obey hold, delay
// and delivery mode.
void TestServerSession::sendRaw(const QByteArray &bytes)
{
    queueBytes(bytes);
}

void TestServerSession::hold()
{
    m_holding = true;
}

void TestServerSession::release()
{
    m_holding = false;
    // Drains at once, without waiting for m_delay.
    drain();
}

void TestServerSession::queueBytes(const QByteArray &bytes)
{
    m_outgoing += bytes;
    if (m_holding)
        return;
    // A trickle under way keeps its pace.
    if (m_delivery == Trickle && m_drainTimer.isActive())
        return;
    if (m_delay > 0) {
        // A running timer is not restarted. With a delay of 100 ms and whole writes, bytes queued
        // at 0 and at 60 ms leave together at 100 ms.
        if (!m_drainTimer.isActive())
            m_drainTimer.start(m_delay);
        return;
    }
    drain();
}

void TestServerSession::drain()
{
    // The timer can fire during a hold; the bytes then stay queued until release() drains again.
    if (!m_socket || m_outgoing.isEmpty() || m_holding)
        return;
    if (m_delivery == WholeWrites) {
        m_socket->write(m_outgoing);
        m_socket->flush();
        m_outgoing.clear();
        return;
    }
    // Outside trickle mode this path sends single bytes, one per pass of the event loop. Five
    // bytes trickled in twos leave as 2, 2 and 1, and flush() hands over each piece separately.
    const int piece = m_delivery == Trickle ? m_trickleBytes : 1;
    m_socket->write(m_outgoing.left(piece));
    m_socket->flush();
    m_outgoing.remove(0, qMin(piece, m_outgoing.size()));
    if (!m_outgoing.isEmpty())
        m_drainTimer.start(m_delivery == Trickle ? m_trickleInterval : 0);
}

// Reports without closing anything; the caller decides whether the stream can go on.
void TestServerSession::fail(const QString &text)
{
    m_errors.append(text);
    emit protocolError(text);
}

void TestServerSession::readStream()
{
    // Read into the inbox's own storage, which keeps its size between reads. Groups are taken
    // from the front by offset and dropped in one move.
    while (m_socket && m_socket->bytesAvailable() > 0) {
        const int kept = m_inbox.size();
        const qint64 wanted = qMin(m_socket->bytesAvailable(), ReadPiece);
        m_inbox.resize(kept + int(wanted));
        // A read error returns -1 and becomes 0 here, so the resize below restores the old content
        // and the loop ends.
        const qint64 got = qMax<qint64>(m_socket->read(m_inbox.data() + kept, wanted), 0);
        m_inbox.resize(kept + int(got));
        if (got == 0)
            break;
        if (m_journaling)
            m_raw.append(m_inbox.constData() + kept, int(got));
        while (takeGroup()) {
        }
        // With 100 bytes in the inbox and a group of 12 + 40 taken, the remaining 48 move to the
        // front and wait for more data.
        m_inbox.remove(0, m_taken);
        m_taken = 0;
    }
}

// True means another group may follow. False means the bytes do not yet make a whole group, or the
// connection is over.
bool TestServerSession::takeGroup()
{
    if (m_inbox.size() - m_taken < HeaderSize)
        return false;
    const char *header = m_inbox.constData() + m_taken;
    const quint32 sent = qFromLittleEndian<quint32>(header);
    const quint32 plain = qFromLittleEndian<quint32>(header + 4);
    const quint32 flags = qFromLittleEndian<quint32>(header + 8);
    // Checked before the lengths are used, which keeps the sum with the header size and the
    // conversions to int in range.
    if (sent > MaxGroupLength || plain > MaxGroupLength) {
        fail(QStringLiteral("group length out of range: %1/%2").arg(sent).arg(plain));
        abort();
        return false;
    }
    if (quint32(m_inbox.size() - m_taken) < HeaderSize + sent)
        return false;
    QByteArray payload = m_inbox.mid(m_taken + HeaderSize, int(sent));
    // Counted as taken before the content is examined, so a group that fails to unpack is skipped
    // and not read again.
    m_taken += HeaderSize + int(sent);

    // Deciphering comes before unpacking, as the compressed data lies inside the cipher.
    if (flags & 2) {
        if (sent % 16 != 0)
            fail(QStringLiteral("ciphered group of %1 bytes is no whole number of blocks").arg(sent));
        m_cipher->decrypt(payload);
    }
    if (flags & 1) {
        // The 16 spare bytes let a group unpack to slightly more than its header claims: for 100,
        // up to 116 bytes succeed and the surplus is cut off below.
        uLongf length = uLongf(plain) + 16;
        QByteArray unpacked(int(length), '\0');
        const int result = uncompress(reinterpret_cast<Bytef *>(unpacked.data()), &length,
                                      reinterpret_cast<const Bytef *>(payload.constData()), uLong(payload.size()));
        if (result != Z_OK) {
            fail(QStringLiteral("zlib error %1").arg(result));
            // Dropped groups are counted too, so later indexes still match the order of arrival.
            ++m_groupIndex;
            return true;
        }
        unpacked.resize(int(length));
        payload = unpacked;
    }
    if (quint32(payload.size()) < plain) {
        fail(QStringLiteral("group holds %1 bytes, header says %2").arg(payload.size()).arg(plain));
        ++m_groupIndex;
        return true;
    }
    if (!(flags & 2) && !(flags & 1) && plain != sent)
        fail(QStringLiteral("plain group with plain length %1 and sent length %2").arg(plain).arg(sent));
    splitCommands(payload.left(int(plain)), flags);
    // A handler may have closed the connection while the records were being handled.
    return isConnected();
}

void TestServerSession::splitCommands(const QByteArray &plain, quint32 flags)
{
    const int index = m_groupIndex++;
    int offset = 0;
    int records = 0;
    QList<ReceivedRecord> taken;
    while (offset < plain.size()) {
        const int remaining = plain.size() - offset;
        const quint32 lenc = remaining >= 4 ? qFromLittleEndian<quint32>(plain.constData() + offset) : 0;
        // The length includes its own four bytes and must reach 8, so group and number at 4 and 5
        // exist and the offset advances. Records before a broken one are still handled.
        if (remaining < 8 || lenc < 8 || lenc > quint32(remaining)) {
            fail(QStringLiteral("broken command at offset %1 of group %2").arg(offset).arg(index));
            break;
        }
        ReceivedRecord record;
        record.bytes = plain.mid(offset, int(lenc));
        record.group = record.bytes.at(4);
        record.number = quint8(record.bytes.at(5));
        record.groupIndex = index;
        record.groupFlags = flags;
        taken.append(record);
        offset += int(lenc);
        ++records;
    }
    emit groupReceived(index, records);
    for (const ReceivedRecord &record : taken) {
        // Stored before the signal and the handler run, so both already find the record through
        // receivedOf().
        if (m_journaling)
            m_received.append(record);
        emit recordReceived(record.group, record.number, record.bytes);
        m_server->handleRecord(*this, record.bytes);
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            break;
    }
}

void TestServerSession::requestHardwareInfo()
{
    sendRecord(TestRecords::record('b', 2, 16));
}

bool TestServerSession::waitUntilHandled(int timeout)
{
    // Counted before asking, so older answers do not satisfy the wait: with two r/3 on record, it
    // waits for a third.
    const int answers = receivedOf('r', 3).size();
    requestHardwareInfo();
    return waitForRecord('r', 3, answers + 1, timeout);
}

bool TestServerSession::waitForRecord(char group, quint8 number, int count, int timeout)
{
    // The count covers the whole journal, including records that came before the call.
    return QTest::qWaitFor([&] { return receivedOf(group, number).size() >= count; },
                           KrsTest::stretchedWait(timeout));
}
