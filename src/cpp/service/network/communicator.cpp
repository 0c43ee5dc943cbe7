/*
 * Carries commands over one TCP connection, in both directions. Outgoing commands are joined into
 * one payload, made into a group by the PackageGroupProcessor and written until the socket has
 * taken every byte; while disconnected they wait, up to a byte limit, and leave on the next
 * connect. Incoming groups are read whole, only while the attach count is at least one, and handed
 * to the same processor. init has to run before connecting, since it creates the timers, the
 * socket and the cipher. The host, key, session and local address share a mutex; state, options,
 * timeouts and attach count are atomics.
 */
#include "service/network/communicator.h"

#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/network/packagegroupheader.h"
#include "service/network/packagegroupprocessor.h"
#include "service/twofishservice.h"
#include "utilitys/krsglobals.h"
#include "utilitys/timeouttimer.h"

#include <QMutexLocker>
#include <cstring>
#include <QTcpSocket>
#include <QThread>

namespace {

// Four writes in a row that take nothing mean the socket will not take the group.
constexpr int MaxZeroWrites = 4;
// Reserved beyond the commands' own bytes, so a payload that grows by up to this much while the
// group is built is not reallocated.
constexpr int SendSpareCapacity = 16384;

// Queued signals copy their arguments through the meta-type system, so the types have to be known
// before such a signal is delivered.
void registerConnectionTypes()
{
    // The initialiser of a local static runs once, even when several threads construct a
    // Communicator at the same time; later calls cost only the check.
    static const bool registered = [] {
        qRegisterMetaType<bcallTyp>();
        qRegisterMetaType<NetworkPackageGroupe>();
        qRegisterMetaType<InteractionModel>();
        qRegisterMetaType<Communicator::State>();
        qRegisterMetaType<Communicator::Options>();
        qRegisterMetaType<QAbstractSocket::SocketState>();
        qRegisterMetaType<QAbstractSocket::SocketError>();
        qRegisterMetaType<ZWQobject *>("ZWQobject*");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

// Creates neither socket nor timers: until init has run, openConnection returns at once and
// commands that are sent only wait.
Communicator::Communicator(int applicationNumber, DispatcherInterface *dispatcher, GlobalContext *context)
    : m_groups(new PackageGroupProcessor(context, applicationNumber, this)),
      m_applicationNumber(applicationNumber), m_context(context)
{
    registerConnectionTypes();
    setObjectName(QStringLiteral("Communicator Nr.: ") + QString::number(applicationNumber));
    m_groups->setDispatcher(dispatcher);
    connect(m_groups, &PackageGroupProcessor::showIssue, this, &Communicator::showIssue);
}

Communicator::~Communicator()
{
    {
        QMutexLocker lock(&m_valuesMutex);
        m_session.fill('\0');
        m_session.clear();
        m_key.fill('\0');
        m_key.clear();
    }
    m_waitingGroup.clear();
    if (m_socket) {
        // Disconnecting comes before abort, because abort emits signals that would otherwise call
        // back into an object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_receiveTimer)
        m_receiveTimer->stop();
    if (m_sendTimer)
        m_sendTimer->stop();
    emit aboutToInvalidate(m_applicationNumber);
}

void Communicator::setHost(const Host &host)
{
    // Closing happens before the mutex is taken: closeConnection emits signals, and a receiver
    // asking for host() needs the same mutex. The new host takes effect at the next
    // openConnection.
    if (state() == Connected)
        closeConnection();
    QMutexLocker lock(&m_valuesMutex);
    m_host = host;
}

Host Communicator::host() const
{
    QMutexLocker lock(&m_valuesMutex);
    return m_host;
}

QByteArray Communicator::session() const
{
    QMutexLocker lock(&m_valuesMutex);
    return m_session;
}

// Filled in when a connection is made and kept after it ends, so it may describe the previous
// connection.
QString Communicator::localAddress() const
{
    QMutexLocker lock(&m_valuesMutex);
    return m_localAddress;
}

void Communicator::setDispatcher(DispatcherInterface *dispatcher)
{
    m_groups->setDispatcher(dispatcher);
}

DispatcherInterface *Communicator::dispatcher() const
{
    return m_groups->dispatcher();
}

// The value is stored before the signal, so a directly connected receiver already reads the new
// state. Equal states are not filtered: a successful connect announces Connected twice, from the
// socket's state change and from its connected signal.
void Communicator::setState(State state)
{
    m_state.store(state);
    emit statusChanged(state);
}

void Communicator::init()
{
    // The ids 1 and 2 are what processTimeout uses to tell the receive timer from the send timer.
    m_receiveTimer = new TimeoutTimer(1, this);
    m_receiveTimer->setObjectName(QStringLiteral("Communicator::receiveTimeoutTimer"));
    m_receiveTimer->setSingleShot(true);
    // An interval of zero or less counts as not set and gives DefaultTimeout; the same rule is
    // applied again wherever a timer is started.
    m_receiveTimer->setInterval(receiveTimeoutInterval() > 0 ? receiveTimeoutInterval() : DefaultTimeout);
    m_sendTimer = new TimeoutTimer(2, this);
    m_sendTimer->setObjectName(QStringLiteral("Communicator::sendTimeoutTimer"));
    m_sendTimer->setSingleShot(true);
    m_sendTimer->setInterval(sendTimeoutInterval() > 0 ? sendTimeoutInterval() : DefaultTimeout);

    // The timers must exist by now, because setSocket wires them to the socket only when it finds
    // both.
    setSocket(new QTcpSocket());  // owned by the connection from here on
    setState(Initialized);
    connect(this, &Communicator::processPackeages, this, &Communicator::processReceivePackage, Qt::QueuedConnection);

    // A key set before init was only stored, as there was no cipher to take it. It is copied out
    // so that the cipher is built without holding the mutex.
    QByteArray key;
    {
        QMutexLocker lock(&m_valuesMutex);
        key = m_key;
    }
    m_cipher = std::make_unique<TwofishService>(key);
    m_groups->setCipher(m_cipher.get());
}

// Takes ownership of the socket and drops the previous one with its unsent data. Null is allowed
// and leaves the connection without a socket.
void Communicator::setSocket(QTcpSocket *socket)
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = socket;
    if (!m_socket)
        return;
    m_socket->setParent(this);
    applySocketOptions();

    if (m_receiveTimer && m_sendTimer) {
        // The timers outlive a replaced socket, so without UniqueConnection a second call would
        // make each timeout be handled twice.
        connect(m_receiveTimer, &TimeoutTimer::timeout, this, &Communicator::processTimeout, Qt::UniqueConnection);
        connect(m_sendTimer, &TimeoutTimer::timeout, this, &Communicator::processTimeout, Qt::UniqueConnection);
        connect(m_socket, &QTcpSocket::disconnected, m_receiveTimer, qOverload<>(&QTimer::stop), Qt::QueuedConnection);
        connect(m_socket, &QTcpSocket::disconnected, m_sendTimer, qOverload<>(&QTimer::stop), Qt::QueuedConnection);
        // Any progress in writing ends the send timeout; it watches for a socket that passes on
        // nothing at all.
        connect(m_socket, &QTcpSocket::bytesWritten, m_sendTimer, qOverload<>(&QTimer::stop), Qt::QueuedConnection);
    }
    connect(m_socket, &QTcpSocket::stateChanged, this, &Communicator::processSocketStateChanged, Qt::QueuedConnection);
    // Queued, so reading starts from the event loop and not inside a socket call. One pass may
    // take the bytes of several readyRead signals; the later calls then find nothing available and
    // return.
    connect(m_socket, &QTcpSocket::readyRead, this, &Communicator::processReceivePackage, Qt::QueuedConnection);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &Communicator::processNotifyDataSend);
    connect(m_socket, &QTcpSocket::connected, this, &Communicator::processSocketConnected, Qt::QueuedConnection);
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            &Communicator::receivedSocketError, Qt::QueuedConnection);
    connect(m_socket, &QTcpSocket::disconnected, this, &Communicator::processSocketDisconnected, Qt::QueuedConnection);
}

// Low delay keeps small groups from being held back to be merged with later ones; keep-alive lets
// the system notice a peer that vanished while the line was idle.
void Communicator::applySocketOptions()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
}

// Only starts the connection: connectToHost returns at once, and the outcome arrives later through
// the socket's queued signals.
void Communicator::openConnection(bool closeOldConnection)
{
    // The owners run init first; a call before it has no socket to work with.
    if (!m_socket)
        return;
    if (closeOldConnection) {
        setState(Reconnecting);
        m_socket->disconnectFromHost();
        // A socket still flushing cannot connect anew; the old connection is dropped anyway.
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
    } else if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // A socket that is connecting or connected already would only warn.
        return;
    }
    // A reopening has just set Reconnecting and keeps it; a first connect moves on to Connecting.
    if (state() < Reconnecting)
        setState(Connecting);
    const Host target = host();
    if (!target.isValid())
        return;
    // A known address is used directly; a name is looked up by the socket first and may lead to
    // IPv4 or IPv6.
    if (target.hasAddress())
        m_socket->connectToHost(target.getAddress(), target.getPort(), QIODevice::ReadWrite);
    else
        m_socket->connectToHost(target.name(), target.getPort(), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// Blocks the calling thread for up to CloseWaitTimeout while the last bytes leave. Without a
// connected socket it does nothing, and connectionClosed is not emitted.
void Communicator::closeConnection()
{
    if (state() == Created || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    setState(Closing);
    m_socket->flush();
    m_socket->disconnectFromHost();
    // With nothing left to write the socket can be unconnected already, and waiting for a
    // disconnect then would fail; hence the state is checked first.
    if (m_socket->state() != QAbstractSocket::UnconnectedState && !m_socket->waitForDisconnected(CloseWaitTimeout))
        m_socket->abort();
    emit connectionClosed();
}

void Communicator::reaktivateConnection(QByteArray cryptKey, QByteArray session)
{
    setCryptKey(cryptKey);
    // The argument is tested rather than session(), because the member receives the new value only
    // below.
    if (m_cipher && m_cipher->isReady() && !session.isEmpty() && state() < SessionReady)
        setState(SessionReady);
    {
        QMutexLocker lock(&m_valuesMutex);
        m_session = session;
    }
    // Sets Reconnecting and connects anew, so key and session have to be in place before this
    // call.
    openConnection(true);
}

// Before init the key is only stored, and init builds the cipher from it. Afterwards the running
// cipher is given the new key at once.
void Communicator::setCryptKey(QByteArray key)
{
    QByteArray consumed;
    {
        QMutexLocker lock(&m_valuesMutex);
        m_key = key;
        consumed = m_key;
        // Forces a copy with its own bytes, so nothing done to the array handed to the cipher can
        // reach m_key.
        consumed.detach();
    }
    if (m_cipher) {
        m_cipher->reset();
        m_cipher->setKey(consumed);
    }
    checkSessionReady();
}

void Communicator::setSession(QByteArray session)
{
    {
        QMutexLocker lock(&m_valuesMutex);
        m_session = session;
    }
    // Called after the mutex is released, since the check locks it again through session(). Key
    // and session may come in either order: whichever completes the pair raises the state.
    checkSessionReady();
}

// Only ever raises the state: once SessionReady is reached, a further key or session causes no new
// signal.
void Communicator::checkSessionReady()
{
    if (m_cipher && m_cipher->state() == 2 && !session().isEmpty() && state() < SessionReady)
        setState(SessionReady);
}

// Replaces the whole set, whereas setOption and unsetOption change single bits. From 4, setOption
// with 1 gives 5, and unsetOption with 4 then leaves 1.
void Communicator::setOptions(int options)
{
    m_options.store(options);
}

void Communicator::setOption(Communicator::Options option)
{
    // While the state is still Created the request is ignored, not remembered.
    if (state() != Created)
        m_options.fetch_or(option);
}

void Communicator::unsetOption(Communicator::Options option)
{
    m_options.fetch_and(~int(option));
}

void Communicator::setSendTimeoutInterval(int value)
{
    m_sendTimeout.store(value);
    // The timer belongs to the connection's thread; from elsewhere the interval is taken up
    // at the next start.
    if (m_sendTimer && QThread::currentThread() == thread())
        m_sendTimer->setInterval(value);
}

// From another thread only the stored value changes; watchIncompleteGroup applies it when it next
// starts the timer.
void Communicator::setReceiveTimeoutInterval(int value)
{
    m_receiveTimeout.store(value);
    if (m_receiveTimer && QThread::currentThread() == thread())
        m_receiveTimer->setInterval(value);
}

void Communicator::setActivityTimeoutInterval(int value)
{
    m_activityTimeout.store(value);
}

void Communicator::attach()
{
    // fetch_add returns the old count, so one is added to get the new one: the first attach sees 0
    // + 1 = 1 and goes on.
    if (m_attachCount.fetch_add(1) + 1 <= 0)
        return;
    // Bytes that arrived while nobody was attached have already had their readyRead, so a pass
    // must be started here or they would lie until more data came. The socket may only be used in
    // its own thread, hence the queued call from elsewhere.
    if (QThread::currentThread() == thread())
        processReceivePackage();
    else
        QMetaObject::invokeMethod(this, &Communicator::processReceivePackage, Qt::QueuedConnection);
}

// Never takes the count below zero. A failed exchange reloads count: when two threads detach at a
// count of 1, one sets 0 and the other then reads 0 and stops. Reaching zero during a receive pass
// ends the pass after the current group.
void Communicator::detach()
{
    int count = m_attachCount.load();
    while (count > 0 && !m_attachCount.compare_exchange_weak(count, count - 1)) {
    }
}

void Communicator::communicatorSetNewContext(GlobalContext *context)
{
    m_context.store(context);
    m_groups->recordFactory().setContext(context);
    // The server learns the client's screens from the context's hardware-info record; one
    // that was never installed (length 0) is no record to send.
    if (!context || context->getHardwareInfo().lenc() == 0)
        return;
    const ZWQbcrbhwinfo &hardwareInfo = context->getHardwareInfo();
    bcallTyp record;
    // Only the record's own bytes are copied, so recordSize() has to fit into record.bytes.
    std::memcpy(record.bytes, hardwareInfo.getPackage(), size_t(hardwareInfo.recordSize()));
    sendPackage(record, -1);
}

// Both are asked because the state follows the socket through queued signals: it can still say
// Connected when the socket has already dropped.
bool Communicator::canSend() const
{
    return state() >= Connected && m_socket && m_socket->state() != QAbstractSocket::UnconnectedState;
}

// The limit itself is still allowed: with a limit of 1000 and 900 bytes waiting, 100 more are kept
// and 101 are refused. Only the first refusal is reported here; processSocketConnected reports the
// total and resets the counter.
bool Communicator::keepsWhileDisconnected(qint64 bytes)
{
    if (qint64(m_waitingGroup.totalLength()) + bytes <= MaxWaitingBytes)
        return true;
    // A program that goes on sending while the connection is away must not fill the memory.
    if (m_waitingDropped++ == 0)
        emit showIssue(InteractionModel(QStringLiteral("Communicator ") + QString::number(m_applicationNumber)
                                            + QStringLiteral(" : Die Verbindung ist getrennt und es warten schon ")
                                            + QString::number(m_waitingGroup.totalLength())
                                            + QStringLiteral(" Bytes; weitere Kommandos werden verworfen."),
                                        krsGlobals::Error, QStringLiteral(__FILE__), __LINE__));
    return false;
}

// Sends one command as a group of its own and does not wait for it to leave, unlike sendPackages.
void Communicator::sendPackage(bcallTyp package, int options)
{
    if (!canSend()) {
        if (keepsWhileDisconnected(NetworkPackageGroupe::commandLength(package)))
            m_waitingGroup.addPackage(package.bytes);
        return;
    }
    // Passes earlier groups on to the system first, so they do not pile up in the socket's buffer.
    if (m_socket->bytesToWrite() > 0)
        m_socket->flush();
    const int length = NetworkPackageGroupe::commandLength(package);
    QByteArray payload;
    payload.reserve(length + SendSpareCapacity);
    payload.append(package.bytes, length);
    // The group is built in the same buffer that held the plain commands; when that fails nothing
    // has been written, so the stream stays intact.
    if (m_groups->buildPackageGroup(payload, options, this->options()))
        writeToSocket(payload);
}

// Sends the whole container as one group and may block for up to GroupWriteWaitTimeout, so a
// caller sending many groups is slowed to the pace of the connection.
void Communicator::sendPackages(NetworkPackageGroupe packagesContainer)
{
    if (!canSend()) {
        if (keepsWhileDisconnected(packagesContainer.totalLength()))
            m_waitingGroup.append(packagesContainer);
        return;
    }
    if (m_socket->bytesToWrite() > 0)
        m_socket->flush();
    QByteArray payload;
    gatherGroup(packagesContainer, payload);
    if (!m_groups->buildPackageGroup(payload, packagesContainer.options(), options()))
        return;
    if (!writeToSocket(payload))
        return;
    // A failed wait is only reported: the socket has already accepted the group, and the
    // connection is not dropped here.
    if (m_socket && m_socket->bytesToWrite() > 0 && !m_socket->waitForBytesWritten(GroupWriteWaitTimeout))
        emit errorOccurred(m_socket->error(),
                           QStringLiteral("Paket kann nicht gesendet werden! ") + m_socket->errorString());
}

// Joins the commands in container order, each with just its used length. The lenc values of 'd'
// commands with cmd 2 are summed for one progress signal: lengths of 4000 and 1500 emit 5500. The
// signal comes before the group is written.
void Communicator::gatherGroup(const NetworkPackageGroupe &group, QByteArray &payload)
{
    payload.clear();
    payload.reserve(group.totalLength() + SendSpareCapacity);
    qint64 fileBytes = 0;
    for (const NetworkPackageGroupe::Package &package : group.packages()) {
        const int length = NetworkPackageGroupe::commandLength(*package);
        payload.append(package->bytes, length);
        const bchcmd header = package->header();
        if (header.cmgr == 'd' && header.cmd == 2)
            fileBytes += header.lenc;
    }
    if (fileBytes != 0)
        emit notyfiyProgress(fileBytes);
}

// Uses up the payload: if 60 of 100 bytes are taken, the remaining 40 are offered next, and on
// success the array is empty. True means the socket has accepted the bytes, not that the server
// has received them.
bool Communicator::writeToSocket(QByteArray &payload)
{
    // Every group goes out whole or the connection is dropped: a group cut short would make the
    // server read the next group's bytes as the rest of this one.
    int zeroWrites = 0;
    // Decides how an error ends: before the first accepted byte the stream is still whole and a
    // report is enough; after it the server waits for the rest, so the connection must go.
    bool partSent = false;
    while (!payload.isEmpty()) {
        const qint64 written = m_socket->write(payload);
        if (written < 0) {
            const QString text = QStringLiteral("Paket kann nicht gesendet werden! ") + m_socket->errorString();
            if (partSent)
                breakConnection(m_socket->error(), text);
            else
                emit errorOccurred(m_socket->error(), text);
            return false;
        }
        if (written == 0) {
            // The first three empty writes are each followed by a flush to make room; the fourth
            // gives up. A write that takes anything resets the count.
            if (++zeroWrites >= MaxZeroWrites) {
                breakConnection(QAbstractSocket::UnknownSocketError,
                                QStringLiteral("Paket kann nicht gesendet werden! ")
                                    + QString::number(payload.size())
                                    + QStringLiteral(" Bytes der Paketgruppe nicht angenommen."));
                return false;
            }
            m_socket->flush();
            continue;
        }
        zeroWrites = 0;
        partSent = true;
        payload.remove(0, int(written));
    }
    // Read afresh for each group, so an interval changed from another thread takes effect here.
    // Starting a running timer restarts it, so the time counts from the latest group.
    m_sendTimer->setInterval(sendTimeoutInterval() > 0 ? sendTimeoutInterval() : DefaultTimeout);
    m_sendTimer->start();
    return true;
}

// Reports first and aborts afterwards, which discards unsent and unread bytes. The state becomes
// Disconnected later, through the socket's queued signals, so callers must return and not touch
// the stream again.
void Communicator::breakConnection(QAbstractSocket::SocketError error, const QString &text)
{
    emit errorOccurred(error, text);
    if (m_receiveTimer)
        m_receiveTimer->stop();
    if (m_sendTimer)
        m_sendTimer->stop();
    if (m_socket)
        m_socket->abort();
}

// Restarts the timer only when more bytes have arrived, so it measures silence and not the length
// of the transfer. Started at 100 bytes, it runs on if a call still finds 100 and starts again at
// 180. A stopped timer is started whatever the count.
void Communicator::watchIncompleteGroup(qint64 available)
{
    if (m_receiveTimer->isActive() && available <= m_awaitedFrom)
        return;
    m_awaitedFrom = available;
    m_receiveTimer->setInterval(receiveTimeoutInterval() > 0 ? receiveTimeoutInterval() : DefaultTimeout);
    m_receiveTimer->start();
}

void Communicator::processReceivePackage()
{
    if (m_attachCount.load() < 1 || state() < Connected || !m_socket || m_socket->bytesAvailable() <= 0)
        return;

    // Every complete group is taken, an empty one of just its 12 header bytes included; the
    // header is peeked first so an incomplete group costs no copy.
    const quint64 firstRecord = m_groups->recordsDispatched();
    // All conditions are tested anew for each group, because handling a group can run code that
    // detaches, closes the connection or replaces the socket.
    while (m_attachCount.load() >= 1 && state() >= Connected && m_socket
           && m_socket->bytesAvailable() >= PackageGroupHeader::Size) {
        char headerBytes[PackageGroupHeader::Size];
        const qint64 peeked = m_socket->peek(headerBytes, PackageGroupHeader::Size);
        if (peeked < 0) {
            emit errorOccurred(m_socket->error(), m_socket->errorString());
            return;
        }
        if (peeked < PackageGroupHeader::Size)
            break;
        const PackageGroupHeader header = PackageGroupHeader::fromBytes(headerBytes);
        // Must come before sentLength is used: the length came from the network and decides below
        // how much is waited for and allocated.
        if (!m_groups->checkHeader(header)) {
            breakConnection(QAbstractSocket::UnknownSocketError,
                            QStringLiteral("Paketgruppe mit ungültiger Länge empfangen."));
            return;
        }
        const qint64 available = m_socket->bytesAvailable();
        // sentLength does not count the header: a group announcing 500 bytes is complete at 512.
        const qint64 needed = qint64(header.sentLength) + PackageGroupHeader::Size;
        if (available < needed) {
            // The rest may never come: the receive timer reports a group that stops arriving.
            m_receiveTimer->setMessage(QString::number(available) + QStringLiteral(" von ") + QString::number(needed)
                                       + QStringLiteral(" bytes erhalten. Paketgruppe ist nicht vollständig."));
            watchIncompleteGroup(available);
            return;
        }
        // The group is complete, so the watch ends; the next incomplete group starts it afresh
        // with its own count.
        m_receiveTimer->setMessage(QString());
        m_receiveTimer->stop();

        const qint64 headerRead = m_socket->read(headerBytes, PackageGroupHeader::Size);
        if (headerRead < 0) {
            emit errorOccurred(m_socket->error(), m_socket->errorString());
            return;
        }
        if (headerRead < PackageGroupHeader::Size) {
            const QString text = QStringLiteral("Weniger Gruppen-Header-Bytes gelesen als verfügbar: ist/soll=")
                + QString::number(headerRead) + QStringLiteral("/12");
            emit showIssue(InteractionModel(QStringLiteral("Fehler bei Paket-Gruppen-Empfang"), text, krsGlobals::Error,
                                            text, QStringLiteral(__FILE__), __LINE__));
        }
        // Left uninitialised because the read fills it, and a shorter read returns before the data
        // is used. With length 0 no read is made, and the empty group is still processed.
        QByteArray payload(int(header.sentLength), Qt::Uninitialized);
        const qint64 payloadRead = header.sentLength > 0 ? m_socket->read(payload.data(), header.sentLength) : 0;
        if (payloadRead < 0) {
            emit errorOccurred(m_socket->error(), m_socket->errorString());
            return;
        }
        if (payloadRead < qint64(header.sentLength)) {
            const QString text = QStringLiteral("Weniger Daten-Bytes gelesen als verfügbar: ist/soll=")
                + QString::number(payloadRead) + QLatin1Char('/') + QString::number(header.sentLength);
            emit showIssue(InteractionModel(QStringLiteral("Fehler bei Paket-Gruppen-Empfang"), text, krsGlobals::Error,
                                            text, QStringLiteral(__FILE__), __LINE__));
            return;
        }
        if (m_groups->processPackageGroup(header, payload) == PackageGroupProcessor::StreamBroken) {
            breakConnection(QAbstractSocket::UnknownSocketError,
                            QStringLiteral("Paketgruppe mit ungültiger Länge empfangen."));
            return;
        }
        // Gives other events a turn during a long stream. The count is tested between groups, so a
        // pass can exceed it: with a limit of 100 and 60 records per group it stops at 120. The
        // pass queues its own successor, since bytes already received may bring no further
        // readyRead.
        if (m_groups->recordsDispatched() - firstRecord >= RecordsPerPass) {
            QMetaObject::invokeMethod(this, &Communicator::processReceivePackage, Qt::QueuedConnection);
            return;
        }
    }

    if (m_socket && state() >= Connected && m_receiveTimer) {
        // Between 1 and 11 bytes are the start of a header and are watched like an incomplete
        // group; with nothing left no timer is needed.
        const qint64 rest = m_socket->bytesAvailable();
        if (rest > 0 && rest < PackageGroupHeader::Size) {
            // A running timer keeps the message it was started with.
            if (!m_receiveTimer->isActive())
                m_receiveTimer->setMessage(QString::number(rest)
                                           + QStringLiteral(" bytes erhalten. Zu wenig Daten um Header zu öffnen."));
            watchIncompleteGroup(rest);
        }
    }
}

void Communicator::processSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    switch (socketState) {
    case QAbstractSocket::UnconnectedState:
        setState(Disconnected);
        break;
    case QAbstractSocket::ConnectedState:
        // Qt drops options set before the socket had a connection: set them before anything is written.
        applySocketOptions();
        setState(Connected);
        break;
    case QAbstractSocket::ClosingState:
        setState(Closing);
        break;
    // Host lookup and connecting need no change here: openConnection has already set the state for
    // them.
    default:
        break;
    }
}

void Communicator::processSocketConnected()
{
    {
        QMutexLocker lock(&m_valuesMutex);
        m_localAddress = m_socket->localAddress().toString();
    }
    // Has to precede the sending below, since canSend refuses any state before Connected and the
    // waiting commands would only be stored again.
    setState(Connected);
    if (m_waitingDropped > 0)
        emit showIssue(InteractionModel(QStringLiteral("Communicator ") + QString::number(m_applicationNumber)
                                            + QStringLiteral(" : ") + QString::number(m_waitingDropped)
                                            + QStringLiteral(" Kommandos wurden während der Trennung verworfen."),
                                        krsGlobals::Warning, QStringLiteral(__FILE__), __LINE__));
    m_waitingDropped = 0;
    if (m_waitingGroup.count() > 0) {
        // Copied and cleared before sending: should the connection be gone again, sendPackages
        // puts the commands back into m_waitingGroup, and a later clear would lose them.
        const NetworkPackageGroupe waiting(m_waitingGroup);
        m_waitingGroup.clear();
        sendPackages(waiting);
    }
    // Emitted after the waiting commands were sent, so whatever a receiver sends in answer follows
    // them.
    emit socketConnectionSuccess();
}

void Communicator::processSocketDisconnected()
{
    setState(Disconnected);
}

// Handles id 1 from the receive timer, id 2 from the send timer and id 0 from receivedSocketError.
// All are reported, but only a receive timeout ends the connection. Whole seconds are shown: an
// interval of 1500 reads as 1.
void Communicator::processTimeout(QVariant id)
{
    QString text;
    switch (id.toInt()) {
    case 0:
        text = QStringLiteral("Socket timeout reached. Can't send/receive Data.");
        break;
    case 1:
        text = QStringLiteral("Receive timeout ( ") + QString::number(m_receiveTimer->interval() / 1000)
            + QStringLiteral(" Sec ) reached. Can't receive Data. ( ") + m_receiveTimer->message() + QStringLiteral(" )");
        break;
    case 2:
        text = QStringLiteral("Send timeout ( ") + QString::number(m_sendTimer->interval() / 1000)
            + QStringLiteral(" Sec ) reached. Broken Connection. ( ") + m_sendTimer->message() + QStringLiteral(" )");
        break;
    default:
        break;
    }
    emit errorOccurred(QAbstractSocket::SocketTimeoutError, text);
    emit showIssue(InteractionModel(text, krsGlobals::Warning, QStringLiteral(__FILE__), __LINE__));
    // A group that has stopped arriving leaves the stream at an unknown place: nothing that
    // follows can be read, so the connection ends instead of waiting for ever.
    if (id.toInt() == 1 && m_attachCount.load() > 0 && m_socket
        && m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->abort();
        emit connectionClosed();
    }
}

// While attached, an error is only reported and the owner decides what follows. With nobody
// attached, a timeout alone is reported, through processTimeout, and a socket that is still
// connected is closed.
void Communicator::receivedSocketError(QAbstractSocket::SocketError errorNum)
{
    if (m_sendTimer)
        m_sendTimer->stop();
    const QString errorText = m_socket ? m_socket->errorString() : QString();
    if (m_attachCount.load() > 0) {
        emit errorOccurred(errorNum, errorText);
        emit showIssue(InteractionModel(QStringLiteral("Communicator ") + QString::number(m_applicationNumber)
                                            + QStringLiteral(" : ") + errorText,
                                        krsGlobals::SocketError, QStringLiteral(__FILE__), __LINE__));
        return;
    }
    if (errorNum == QAbstractSocket::SocketTimeoutError)
        processTimeout(0);
    closeConnection();
}

void Communicator::processNotifyDataSend(qlonglong bytes)
{
    Q_UNUSED(bytes)
}

void Communicator::processSendPing()
{
}
