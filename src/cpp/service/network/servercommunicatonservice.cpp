/*
 * Logs a user in over a first connection that runs in its own thread, and makes connections for
 * further applications. After the socket connects, the key exchange request goes out; the answer
 * a/3 brings the key and options and triggers the login request, and a/4 brings the session or a
 * refusal. An accepted login may first offer an update, then hands thread and connection to the
 * first application. Records arrive queued through one shared dispatcher, and m_loginListening,
 * m_firstApplication and m_handingOver decide where each goes. Later connections copy session, key
 * and settings from the first, so that one must be logged in before them.
 */
#include "service/network/servercommunicatonservice.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/network/communicator.h"
#include "service/globalcontext.h"
#include "service/network/loginrecords.h"
#include "service/network/recordfactory.h"
#include "service/updateservice.h"
#include "utilitys/emitdispatcher.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMetaMethod>
#include <QSettings>
#include <QThread>

#include <cstring>

namespace {

const QString ConnectionFailedTitle = QStringLiteral("Verbindung fehlgeschlagen");

} // namespace

ServerCommunicatonService::ServerCommunicatonService(GlobalContext *context, SmartWindowStack *windowStack,
                                                     QByteArray session, QObject *parent)
    : QObject(parent), m_context(context), m_windowStack(windowStack)
{
    // Registered so that the state can travel in queued signal connections.
    qRegisterMetaType<ServerCommunicatonService::State>();
    connect(&m_loginTimer, &QTimer::timeout, this, &ServerCommunicatonService::processLoginTimeout);
    init();
    // Has to follow init(), which clears m_session.
    m_session = session;
}

// The order matters: the update service gives the connection back first, then the connection's
// thread is stopped, and last the connections that were not handed out are deleted.
ServerCommunicatonService::~ServerCommunicatonService()
{
    m_loginTimer.stop();
    // The update service hands the first connection back while both still exist.
    delete m_updateService.data();
    stopFirstThread();
    // Connections made for later applications that nobody took have no other owner.
    const QSet<int> pending = m_pendingConnections;
    // The loop runs over a copy and the member is emptied first, so a change to the set during the
    // deletions cannot disturb the iteration.
    m_pendingConnections.clear();
    for (int number : pending) {
        Communicator *connection = m_connections.take(number);
        if (connection) {
            // Cut off before deletion so that aboutToInvalidate does not call removeConnection
            // while the service is being taken down.
            connection->disconnect(this);
            delete connection;
        }
    }
}

// Emits even when the state stays the same. The member is set first, so slots that ask for the
// state see the new one.
void ServerCommunicatonService::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

void ServerCommunicatonService::init()
{
    setState(Idle);
    m_keyExchange = std::make_unique<SessionKeyExchange>();
    m_session.clear();
    m_session.reserve(LoginRecords::SessionSize);
    // The timer fires once per start and covers the whole way from opening the socket to the login
    // answer.
    m_loginTimer.setSingleShot(true);
    m_loginTimer.setInterval(LoginTimeout);
    delete m_emitDispatcher;
    m_emitDispatcher = new EmitDispatcher(this);
    // The records of every connection the service makes pass here until their application
    // installs its own dispatcher; the login reads those of the first connection.
    // Shared ownership: a record still queued when the service goes is released with the call.
    connect(m_emitDispatcher, &EmitDispatcher::recordReceived, this, &ServerCommunicatonService::dispatchPackage,
            Qt::QueuedConnection);
}

// The caller passes its own line, because __LINE__ in here would name this function for every
// message.
void ServerCommunicatonService::emitLog(const QString &text, int type, int line)
{
    emit log(InteractionModel(text, type, QStringLiteral(__FILE__), line));
}

// Empty when the host has no resolved address; the callers then fall back on the host name.
QString ServerCommunicatonService::hostAddressText() const
{
    return m_host.hasAddress() ? m_host.getAddress().toString() : QString();
}

// Starts a login from a clean slate: what was kept for the first application of an earlier login
// is dropped. Only the address of user is stored, so the object must live at least until the login
// has ended.
void ServerCommunicatonService::login(Host host, User &user)
{
    m_firstApplication = 0;
    m_handingOver = false;
    m_firstRecords.clear();
    m_user = &user;
    if (m_context)
        m_context->setUser(&user);
    m_host = host;
    emitLog(QStringLiteral("Login:") + user.name() + QStringLiteral(" Host:") + host.name() + QLatin1Char('(')
                + hostAddressText() + QStringLiteral(") Port:") + QString::number(host.getPort()),
            krsGlobals::Information, __LINE__);
    generateConnection(1);
}

// Meant to be called once per connection, since a second call would deliver session and key twice.
// removeConnection identifies its caller by sender(), so it has to be reached through this signal
// and not by a direct call.
void ServerCommunicatonService::wireConnection(Communicator *connection)
{
    connect(this, &ServerCommunicatonService::sessionChanged, connection, &Communicator::setSession,
            Qt::QueuedConnection);
    connect(this, &ServerCommunicatonService::encryptKeyChanged, connection, &Communicator::setCryptKey,
            Qt::QueuedConnection);
    connect(connection, &Communicator::aboutToInvalidate, this, &ServerCommunicatonService::removeConnection);
}

// Number 1 is the login connection and always gets a new object. Other numbers reuse a registered
// connection, and one that is already connected is handed out again unchanged.
void ServerCommunicatonService::generateConnection(int netAppId)
{
    if (netAppId == 1) {
        auto *connection = new Communicator(1, m_emitDispatcher, m_context);  // deleted by its thread's end
        m_firstConnection = connection;
        m_connections.insert(1, connection);
        m_pendingConnections.remove(1);
        wireConnection(connection);
        startFirstConnection();
        return;
    }

    Communicator *connection = m_connections.value(netAppId);
    const bool known = connection != nullptr;
    if (!known) {
        connection = new Communicator(netAppId, m_emitDispatcher, m_context);  // owned by its application once handed out
        wireConnection(connection);
    }
    if (connection->state() == Communicator::Connected) {
        m_pendingConnections.remove(netAppId);
        emit connectionGenerated(connection, netAppId);
        return;
    }
    emitLog(QStringLiteral("Neue Verbundung wird aufgebaut. Fuer Application nummer ") + QString::number(netAppId),
            krsGlobals::Debug, __LINE__);
    // Registered as pending before the first connection is checked. If that check fails, the
    // object is found again at the next request for this number, or deleted by the destructor.
    m_connections.insert(netAppId, connection);
    m_pendingConnections.insert(netAppId);

    Communicator *first = m_connections.value(1);
    if (!first || first->state() < Communicator::SessionReady) {
        // Without a keyed first connection the application would wait out its start time-out
        // without a word.
        InteractionModel issue(ConnectionFailedTitle,
                               QStringLiteral("Für Anwendung ") + QString::number(netAppId)
                                   + QStringLiteral(" kann keine Verbindung aufgebaut werden: keine angemeldete Verbindung zum Server."),
                               krsGlobals::Error, QString(), QStringLiteral(__FILE__), __LINE__);
        // The constructor takes no status, so setAll repeats title and text to add
        // StartApplicationFailure, by which a receiver can recognise the failed start.
        issue.setAll(issue.title(), issue.getText(), krsGlobals::Error, krsGlobals::StartApplicationFailure, 0,
                     QString());
        emit showIssue(issue);
        return;
    }
    // sessionChanged and encryptKeyChanged were emitted during the login, before this connection
    // was made, so the current values are given to it directly.
    connection->setSession(m_session);
    connection->setCryptKey(m_keyExchange->key());
    connection->setHost(first->host());
    connection->setOptions(first->options());
    connection->setSendTimeoutInterval(first->sendTimeoutInterval());
    connection->setReceiveTimeoutInterval(first->receiveTimeoutInterval());
    connection->setActivityTimeoutInterval(first->activityTimeoutInterval());
    // From here the receiver of the signal owns the connection. It must be off the pending list
    // first, or the destructor would delete it as well.
    m_pendingConnections.remove(netAppId);
    emit connectionGenerated(connection, netAppId);
}

void ServerCommunicatonService::startFirstConnection()
{
    // A thread of an earlier login that nobody took over ends before its successor starts.
    stopFirstThread();
    Communicator *connection = m_firstConnection;
    auto *thread = new QThread(this);  // owned by the service until the first application takes it
    thread->setObjectName(QStringLiteral("Communicator"));
    // The host is set while the connection still belongs to this thread; after the move its slots
    // are reached through queued calls.
    connection->setHost(m_host);
    connection->moveToThread(thread);
    m_firstThread = thread;

    // The three slots are queued in the order they are connected, so init and attach have run in
    // the new thread before openConnection.
    connect(thread, &QThread::started, connection, &Communicator::init, Qt::QueuedConnection);
    connect(thread, &QThread::started, connection, &Communicator::attach, Qt::QueuedConnection);
    connect(thread, &QThread::started, connection, qOverload<>(&Communicator::openConnection), Qt::QueuedConnection);
    // detach runs when the thread ends and before the deferred deletion, so the connection can let
    // go of its thread's resources first.
    connect(thread, &QThread::finished, connection, &Communicator::detach);
    connect(thread, &QThread::finished, connection, &QObject::deleteLater);
    connect(connection, &Communicator::showIssue, this, &ServerCommunicatonService::processCommunicatorError,
            Qt::QueuedConnection);
    connect(connection, &Communicator::errorOccurred, this, &ServerCommunicatonService::processErrorOccured,
            Qt::QueuedConnection);
    connect(connection, &Communicator::socketConnectionSuccess, this, &ServerCommunicatonService::tryUserLogin,
            Qt::QueuedConnection);
    // These signals are the service's way to make the connection act in its own thread.
    // deInitFirstConnection has to cut each link made from showIssue down to here, so a new one
    // belongs there too.
    connect(this, &ServerCommunicatonService::closeConnectionToServer, connection, &Communicator::closeConnection,
            Qt::QueuedConnection);
    connect(this, &ServerCommunicatonService::sendPackage, connection,
            qOverload<bcallTyp>(&Communicator::sendPackage), Qt::QueuedConnection);
    connect(this, &ServerCommunicatonService::sendPackages, connection, &Communicator::sendPackages,
            Qt::QueuedConnection);
    // Set before the thread starts, so that the first login record already finds the service
    // listening.
    m_loginListening = true;

    thread->start(QThread::InheritPriority);
    m_loginTimer.start();
}

// The slot takes itself off the signal at once, so a later socket success does not begin a second
// key exchange.
void ServerCommunicatonService::tryUserLogin()
{
    Communicator *connection = m_firstConnection;
    if (connection)
        disconnect(connection, &Communicator::socketConnectionSuccess, this, &ServerCommunicatonService::tryUserLogin);
    setState(KeyExchange);
    if (!m_keyExchange->init(true)) {
        const QString name = connection ? connection->host().name() : m_host.name();
        emit showIssue(InteractionModel(ConnectionFailedTitle,
                                        QStringLiteral("Verbindung mit Server ( ") + name + QStringLiteral(" ) fehlgeschlagen!"),
                                        krsGlobals::Error,
                                        QStringLiteral("ServerCommunicatonService::InitConnection: DiffieService erzeugt kein Teilschluessel. ( ")
                                            + name + QStringLiteral(" ) ")));
        return;
    }
    emit sendPackage(LoginRecords::initRequest(*m_keyExchange));
}

// Sorts a record by the phase the login is in. While the service listens, group a drives the
// login, f/3 is shown as a message and the rest is passed on. Afterwards records are passed on
// too, unless a first application has been named and nothing is connected to recordReceived; then
// they go to that application.
void ServerCommunicatonService::dispatchPackage(std::shared_ptr<ZWQobject> package)
{
    if (!package)
        return;
    if (!m_loginListening) {
        if (m_firstApplication > 0
            && !isSignalConnected(QMetaMethod::fromSignal(&ServerCommunicatonService::recordReceived)))
            keepForFirstApplication(std::move(package));
        else
            passOn(std::move(package));
        return;
    }
    if (package->cmgr() == 'a') {
        processLoginRecord(*package);
        return;
    }
    if (package->cmgr() == 'f' && package->cmd() == 3) {
        showMessage(*package);
        return;
    }
    passOn(std::move(package));
}

void ServerCommunicatonService::passOn(std::shared_ptr<ZWQobject> package)
{
    emit recordReceived(std::move(package));
}

void ServerCommunicatonService::keepForFirstApplication(std::shared_ptr<ZWQobject> package)
{
    // Until the manager has made the instance, keep them in order.
    if (m_handingOver) {
        // Delivering now would find no instance and drop the record, so it waits until
        // handOverFirstRecords runs.
        m_firstRecords.push_back(std::move(package));
        return;
    }
    deliverToFirstApplication(*package);
}

void ServerCommunicatonService::handOverFirstRecords()
{
    m_handingOver = false;
    while (!m_firstRecords.empty()) {
        // The record is taken off the queue before delivery, so the loop stays valid if delivery
        // leads back here or a logout empties the queue. The local pointer keeps it alive
        // meanwhile.
        const std::shared_ptr<ZWQobject> record = std::move(m_firstRecords.front());
        m_firstRecords.pop_front();
        deliverToFirstApplication(*record);
    }
}

// Without a running instance the record is dropped and a warning names it.
void ServerCommunicatonService::deliverToFirstApplication(ZWQobject &package)
{
    NetworkApp *app = m_context ? m_context->networkApp(uint(m_firstApplication)) : nullptr;
    if (!app) {
        emitLog(QStringLiteral("Satz ") + krsGlobals::commandName(uchar(package.cmgr()), package.cmd())
                    + QStringLiteral(" der Login-Verbindung verworfen: kein Programm ") + QString::number(m_firstApplication),
                krsGlobals::Warning, __LINE__);
        return;
    }
    // Handled at once: whatever the instance's own dispatcher queued came later.
    // The instance owns what it routes while the kept record stays the service's: it gets a copy
    // made the way its own connection makes records.
    QByteArray command(package.getPackage(), package.packageLength());
    // The first four bytes are overwritten with the size of the copy, 72 for a 72-byte package, so
    // that the length in the command and the buffer agree when the factory reads it.
    const quint32 length = quint32(command.size());
    std::memcpy(command.data(), &length, sizeof length);
    RecordFactory factory(m_context, m_firstApplication);
    int error = 0;
    std::unique_ptr<ZWQobject> copy(factory.createPackage(command.constData(), &error));
    // The copy is null when the factory does not know the command or memory ran out; then nothing
    // is delivered.
    if (copy)
        app->processPackage(std::move(copy));
}

// a/3 answers the key exchange and a/4 the login request; other numbers of group a are ignored
// during the login.
void ServerCommunicatonService::processLoginRecord(const ZWQobject &package)
{
    if (package.cmd() == 3)
        processInitAnswer(package);
    else if (package.cmd() == 4)
        processLoginAnswer(package);
}

void ServerCommunicatonService::processInitAnswer(const ZWQobject &package)
{
    const char *bytes = package.getPackage();
    const QByteArray serverValues(bytes + LoginRecords::ServerPublicValuesOffset, LoginRecords::ServerPublicValuesSize);
    // An answer that comes before the service has begun its own half of the exchange is rejected
    // here without any computation.
    if (!m_keyExchange->isStarted() || !m_keyExchange->computeShared(serverValues, 0, 0)) {
        setState(Idle);
        emit showIssue(InteractionModel(ConnectionFailedTitle,
                                        QStringLiteral("Verbindung mit Server ") + hostAddressText() + QStringLiteral(" ( ")
                                            + m_host.name() + QStringLiteral(" ) fehlgeschlagen!"),
                                        krsGlobals::Error,
                                        QStringLiteral("ServerCommunicatonService::InitConnection: DiffieServer kann den Hauptschluessel nicht erzeugen.")));
        return;
    }
    emit encryptKeyChanged(m_keyExchange->key());

    // Options and key must be in force before the connection sends a/2: the options are stored
    // at once, the key reaches the connection queued ahead of a/2.
    const quint8 flags = quint8(bytes[LoginRecords::ServerFlagsOffset]);
    // Each option is set or unset explicitly, so nothing from before remains: flags with just the
    // compression bit turn Compress on and Encrypt off.
    if (Communicator *connection = m_firstConnection) {
        if (flags & LoginRecords::ServerCompresses)
            connection->setOption(Communicator::Compress);
        else
            connection->unsetOption(Communicator::Compress);
        if (flags & LoginRecords::ServerCiphers)
            connection->setOption(Communicator::Encrypt);
        else
            connection->unsetOption(Communicator::Encrypt);
    }
    setState(Authenticating);

    const char *charset = bytes + LoginRecords::ServerCharsetOffset;
    // The field need not end in a zero byte, so the length search stops at the field width. The
    // codec is set here so that it is in place before later texts from the server are read.
    krsGlobals::setServerCodec(QByteArray(charset, int(qstrnlen(charset, LoginRecords::ServerCharsetWidth))));
    emitLog(QStringLiteral("Server Zeichensatz:")
                + krsGlobals::readTextFieldUtf8(charset, LoginRecords::ServerCharsetWidth),
            krsGlobals::Debug, __LINE__);

    LoginRecords::ClientPlace place;
    place.hostName = QHostInfo::localHostName();
    if (Communicator *connection = m_firstConnection)
        place.address = connection->localAddress();
    place.executablePath = QCoreApplication::applicationFilePath();
    if (m_context) {
        QString basePath;
        QString detail;
        // If the folder cannot be determined, basePath keeps its default and the login request
        // still goes out.
        if (m_context->path(basePath, GlobalContext::BaseFolder, detail) == GlobalContext::PathOk)
            place.basePath = basePath;
    }
    // A copy, or an empty user when none is set, so the request can be built either way.
    const User user = m_user ? *m_user : User();
    emit sendPackage(LoginRecords::loginRequest(user, place));
}

// A refusal ends the connection. An acceptance stores the session and time-outs, reports success,
// may offer an update and then starts the first application.
void ServerCommunicatonService::processLoginAnswer(const ZWQobject &package)
{
    // Stopped for a refusal as well, or a time-out message would follow the server's own answer.
    m_loginTimer.stop();
    const char *bytes = package.getPackage();
    const quint8 result = quint8(bytes[LoginRecords::ResultOffset]);
    if (result != LoginRecords::ResultAccepted) {
        InteractionModel issue;
        // cms 1 marks the texts of this record as UTF-8; otherwise they go through the general
        // text reader.
        const QString text = package.cms() == 1 ? krsGlobals::readTextFieldUtf8(bytes + 10, 128)
                                                : krsGlobals::readTextField(bytes + 10, 128);
        // The status separates a required password change from a plain failure, so the receiver
        // can ask for a new password.
        issue.setAll(QString(), text, krsGlobals::Error,
                     result == LoginRecords::ResultNewPasswordRequired ? krsGlobals::PasswordChangeRequired
                                                                       : krsGlobals::LoginFailure,
                     0, QString());
        emit showIssue(issue);
        // The links are cut before the thread is stopped, so what the connection emits while
        // closing does not start the error handling of a login that is already over.
        deInitFirstConnection();
        endFirstConnection();
        m_firstConnection = nullptr;
        m_keyExchange->reset();
        return;
    }

    // Copied with its fixed size, so zero bytes inside the session do not shorten it, and it
    // outlives the package.
    m_session = QByteArray(bytes + LoginRecords::SessionOffset, LoginRecords::SessionSize);
    emit sessionChanged(m_session);
    if (Communicator *connection = m_firstConnection) {
        connection->setOption(Communicator::LoggedIn);
        connection->setSendTimeoutInterval(package.value<qint32>(LoginRecords::SendTimeoutOffset));
        connection->setReceiveTimeoutInterval(package.value<qint32>(LoginRecords::ReceiveTimeoutOffset));
        connection->setActivityTimeoutInterval(package.value<qint32>(LoginRecords::ActivityTimeoutOffset));
    }
    // The context's user comes first; m_user serves when the context is missing or has none.
    User *user = m_context && m_context->getUser() ? m_context->getUser() : m_user;
    if (user) {
        const bool utf8 = package.cms() == 1;
        user->setServerText1(utf8 ? krsGlobals::readTextFieldUtf8(bytes + 138, 40)
                                  : krsGlobals::readTextField(bytes + 138, 40));
        user->setServerText2(utf8 ? krsGlobals::readTextFieldUtf8(bytes + 178, 4)
                                  : krsGlobals::readTextField(bytes + 178, 4));
    }
    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    // Works in one direction: an English server turns the setting on, another language leaves it
    // as it is. The check of the old value avoids needless writes.
    if (settings && bytes[LoginRecords::LanguageOffset] == char(LoginRecords::EnglishLanguage)
        && !settings->value(QStringLiteral("SYSTEM/english"), false).toBool()) {
        settings->setValue(QStringLiteral("SYSTEM/english"), true);
        settings->sync();
    }

    InteractionModel success;
    success.setStatus(krsGlobals::LoginSuccess, QString(), QString(), QString());
    emit showIssue(success);
    deInitFirstConnection();

    QString comparison;
    // Decides whether the login goes on. A running update ends this method, a declined one goes on
    // only if the connection is still up, and without an update the program start follows
    // directly.
    switch (offerUpdate(package, comparison)) {
    case UpdateRunning:
        // The update service drives the connection from here.
        deInitFirstConnection();
        return;
    case UpdateDeclined:
        if (!m_firstConnection || m_firstConnection->state() != Communicator::Connected) {
            // The connection ended while the offer was shown.
            emit userLoggedOut();
            return;
        }
        break;
    case NoUpdate:
        break;
    }
    // Empty when no check ran.
    emit log(InteractionModel(comparison, krsGlobals::Debug, QString()));

    setState(LoggedIn);
    // The start command is built here and wrapped as a record, as if the server had sent it, and
    // is given to runFirstApplication.
    const bcallTyp programStart = LoginRecords::programStart(m_session, m_host.program());
    auto program = std::make_unique<ZWQbcbprog>(programStart.bytes);
    deInitFirstConnection();
    // Service requests (icons) travel on the login connection.
    if (m_context)
        m_context->setServiceCommunicator(m_firstConnection);

    // Without a receiver nobody would take the released record, so program deletes it here and the
    // thread stays with the service.
    if (!isSignalConnected(QMetaMethod::fromSignal(&ServerCommunicatonService::runFirstApplication)))
        return;
    // Both members are set before the signal, so records that arrive while the instance is still
    // being made are kept in order.
    m_firstApplication = m_firstConnection ? m_firstConnection->applicationNumber() : 0;
    m_handingOver = true;
    emit runFirstApplication(program.release(), m_firstThread, m_firstConnection);
    // The thread was passed on with the signal; clearing the pointer keeps stopFirstThread from
    // ending it under the application.
    m_firstThread = nullptr;
    // Runs after the queued program start, once the manager has made the instance.
    QMetaObject::invokeMethod(this, &ServerCommunicatonService::handOverFirstRecords, Qt::QueuedConnection);
}

// Shows a server message: byte 8 gives the severity, where 0 is an error, 1 a warning and the rest
// information. Byte 9 gives the number of answers. The title lies in bytes 16 to 79 and the text
// in 80 to 1103, so the record must reach that far.
void ServerCommunicatonService::showMessage(const ZWQobject &package)
{
    const char *bytes = package.getPackage();
    int type = krsGlobals::Information;
    switch (quint8(bytes[8])) {
    case 0:
        type = krsGlobals::Error;
        break;
    case 1:
        type = krsGlobals::Warning;
        break;
    default:
        break;
    }
    InteractionModel issue(krsGlobals::readTextField(bytes + 16, 64), krsGlobals::readTextField(bytes + 80, 1024), type);
    // The cases fall through on purpose: 3 offers Wiederholen, Abbrechen and Ok, 2 offers
    // Abbrechen and Ok, and 1 just Ok. Other values add no answer.
    switch (quint8(bytes[9])) {
    case 3:
        issue.addAnswer(QStringLiteral("Wiederholen"), 3);
        Q_FALLTHROUGH();
    case 2:
        issue.addAnswer(QStringLiteral("Abbrechen"), 2);
        Q_FALLTHROUGH();
    case 1:
        issue.addAnswer(QStringLiteral("Ok"), 1);
        break;
    default:
        break;
    }
    issue.setOrigin(3);
    emit showIssue(issue);
}

// Runs when neither a login answer nor a socket error stopped the timer. The interval is in
// milliseconds, so 30000 would appear as 30 seconds in the details.
void ServerCommunicatonService::processLoginTimeout()
{
    InteractionModel issue(QStringLiteral("Login fehlgeschlagen"), QStringLiteral("Server antwortet nicht. Login nicht möglich!"),
                           krsGlobals::Status,
                           QStringLiteral("TIMEOUT: Host: ") + m_host.name() + QLatin1Char(':')
                               + QString::number(m_host.getPort()) + QStringLiteral(" hat nach ")
                               + QString::number(m_loginTimer.interval() / 1000)
                               + QStringLiteral(" Sekunden nicht geantwortet."),
                           QStringLiteral(__FILE__), __LINE__);
    issue.setAll(issue.title(), issue.getText(), krsGlobals::Status, krsGlobals::LoginTimeout, 0, issue.details());
    emit showIssue(issue);
    deInitFirstConnection();
    endFirstConnection();
}

void ServerCommunicatonService::processErrorOccured(QAbstractSocket::SocketError error, QString errorMessage)
{
    m_loginTimer.stop();
    const QString address = hostAddressText();
    // Begins with the bracket that closes the error number: number 0 gives "SERVER NOT FOUND  [0]:
    // Host ". Without a resolved address the port stands alone, without a colon.
    const QString where = QStringLiteral("]: Host ") + (address.isEmpty() ? QString() : address + QLatin1Char(':'))
        + QString::number(m_host.getPort()) + QStringLiteral(" (") + m_host.name() + QStringLiteral(") nicht gefunden.");
    const QString number = QString::number(int(error));
    QString text;
    QString details;
    // Wrong address or port and a missing network get different texts. Other errors produce no
    // message here, but the connection is ended below all the same.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
        details = QStringLiteral("SERVER NOT FOUND  [") + number + where + QStringLiteral(" Details:") + errorMessage;
        text = QStringLiteral("Server nicht gefunden. Adresse oder Port nicht richtig. Login nicht möglich. ") + details;
        break;
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        details = QStringLiteral("NETWORK ERROR  [") + number + where;
        text = QStringLiteral("Verbinden zum Server nicht möglich. Netzwerkverbindung nicht vorhanden! Details: ")
            + errorMessage;
        break;
    default:
        break;
    }
    if (!text.isEmpty()) {
        InteractionModel issue(QString(), text, krsGlobals::Status, details, QStringLiteral(__FILE__), __LINE__);
        issue.setAll(QString(), text, krsGlobals::Status, krsGlobals::ServerUnreachable, 0, details);
        emit showIssue(issue);
    }
    deInitFirstConnection();
    endFirstConnection();
    m_firstConnection = nullptr;
}

// Passes the issue on and cuts the login links, but leaves the connection's thread running.
void ServerCommunicatonService::processCommunicatorError(InteractionModel issue)
{
    emit showIssue(issue);
    deInitFirstConnection();
}

// Undoes the login links of startFirstConnection. Session, key and removal stay wired, and so do
// the thread's own links. Calling it again does no harm, because cutting a link that is gone has
// no effect; several paths rely on that.
void ServerCommunicatonService::deInitFirstConnection()
{
    m_loginListening = false;
    Communicator *connection = m_firstConnection;
    if (!connection)
        return;
    disconnect(connection, &Communicator::showIssue, this, &ServerCommunicatonService::processCommunicatorError);
    disconnect(connection, &Communicator::errorOccurred, this, &ServerCommunicatonService::processErrorOccured);
    disconnect(connection, &Communicator::socketConnectionSuccess, this, &ServerCommunicatonService::tryUserLogin);
    disconnect(this, &ServerCommunicatonService::closeConnectionToServer, connection, &Communicator::closeConnection);
    disconnect(this, &ServerCommunicatonService::sendPackage, connection, qOverload<bcallTyp>(&Communicator::sendPackage));
    disconnect(this, &ServerCommunicatonService::sendPackages, connection, &Communicator::sendPackages);
}

void ServerCommunicatonService::endFirstConnection()
{
    // With no connection registered there is nothing to end, and key exchange and state stay
    // untouched.
    if (m_connections.isEmpty())
        return;
    stopFirstThread();
    m_keyExchange->reset();
    setState(Idle);
}

// Asks the thread's event loop to end and waits at most EndConnectionWait for it. When it ends in
// time, the finished signal has released the connection; otherwise the thread is left to finish by
// itself.
void ServerCommunicatonService::stopFirstThread()
{
    QThread *thread = m_firstThread;
    if (!thread || !thread->isRunning())
        return;
    thread->quit();
    if (thread->wait(EndConnectionWait))
        return;
    // The connection thread is stuck in a socket wait of its own; it ends when that wait does
    // and then releases the connection. The GUI goes on without it.
    emitLog(QStringLiteral("Verbindung 1 beendet sich nicht; sie wird abgebrochen."), krsGlobals::Warning, __LINE__);
    // What the connection still reads reaches no dispatcher of a service that may be gone.
    if (m_firstConnection)
        m_firstConnection->setDispatcher(nullptr);
    // Without a parent the thread is not destroyed along with the service, which would be fatal
    // while it runs; it deletes itself once it has finished.
    thread->setParent(nullptr);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_firstThread = nullptr;
}

void ServerCommunicatonService::logout()
{
    m_firstApplication = 0;
    m_handingOver = false;
    m_firstRecords.clear();
    deInitFirstConnection();
    endFirstConnection();
    // endFirstConnection returns early when no connection is registered, so the key exchange is
    // reset here for that case too.
    m_keyExchange->reset();
}

void ServerCommunicatonService::removeConnection(int netAppId)
{
    // The end of a replaced connection must not remove its successor under the same number.
    Communicator *registered = m_connections.value(netAppId);
    // If connection 1 was replaced by a new login, the end of the old object finds another pointer
    // under number 1 and leaves the entry alone.
    if (registered && registered == sender()) {
        m_connections.remove(netAppId);
        m_pendingConnections.remove(netAppId);
        emitLog(QStringLiteral("Communicator ") + QString::number(netAppId) + QStringLiteral(" beendet."),
                krsGlobals::Debug, __LINE__);
    }
    // Checked whether or not an entry was removed: with no connection left the service is idle.
    if (m_connections.isEmpty())
        setState(Idle);
}

UpdateService *ServerCommunicatonService::updateService() const
{
    return m_updateService;
}

// An empty executable makes offerUpdate use the path of the running application. Both values must
// be set before the login answer arrives to have an effect.
void ServerCommunicatonService::setUpdateEnvironment(ProcessServices *services, const QString &executable)
{
    m_updateProcesses = services;
    m_updateExecutable = executable;
}

// Returns whether an update took over the connection, was declined or was not needed. comparison
// is filled by the version check and stays empty when that check does not run.
ServerCommunicatonService::UpdateOutcome ServerCommunicatonService::offerUpdate(const ZWQobject &package,
                                                                                QString &comparison)
{
    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    // Writes the default into the settings once, so the switch can be found and changed there.
    if (settings && !settings->contains(QStringLiteral("SYSTEM/UpdatesEnable"))) {
        settings->setValue(QStringLiteral("SYSTEM/UpdatesEnable"), true);
        settings->sync();
    }
    const QString executable =
        m_updateExecutable.isEmpty() ? QCoreApplication::applicationFilePath() : m_updateExecutable;
    const bool enabled = settings && settings->value(QStringLiteral("SYSTEM/UpdatesEnable"), true).toBool();
    // The order counts: the version check comes last, after it is certain that updates are enabled
    // and there is a connection to load through. Without settings updates count as disabled.
    if (!enabled || !m_firstConnection
        || !UpdateService::isUpdateRequired(executable, package.value<quint32>(LoginRecords::BuildTimeOffset),
                                            comparison))
        return NoUpdate;
    auto *service = new UpdateService(m_firstConnection, m_context, m_windowStack, this); // child of the service
    m_updateService = service;
    service->setExecutablePath(executable);
    service->setProcessServices(m_updateProcesses);
    // A server given by its address alone (-r=127.0.0.1:4711) has no resolved address of its own.
    const QString address = hostAddressText();
    const QString port = QString::number(m_host.getPort());
    // A host srv with port 4711 and no resolved address gives "srv:4711"; with one, the address
    // and port follow the name in brackets.
    service->setServerText(address.isEmpty() || address == m_host.name()
                               ? m_host.name() + QLatin1Char(':') + port
                               : m_host.name() + QStringLiteral(" (") + address + QLatin1Char(':') + port
                                     + QLatin1Char(')'));
    connect(service, &UpdateService::updateSuccess, this, &ServerCommunicatonService::updateReady);
    ZWQbcaslogin login(package.getPackage());
    QString error;
    // True means the service has begun the update and keeps the connection; otherwise it is taken
    // down again and the login goes on.
    if (service->processIncomingData(&login, error))
        return UpdateRunning;
    // The login connection gets its dispatcher back before the service goes.
    service->releaseConnection();
    delete service;
    return UpdateDeclined;
}

// The main application is asked to close whatever success says.
void ServerCommunicatonService::updateReady(bool success)
{
    Q_UNUSED(success)
    if (UpdateService *service = m_updateService) {
        // Cut first, so that a further updateSuccess does not run this a second time.
        disconnect(service, nullptr, this, nullptr);
        service->releaseConnection();
        // Deferred because this slot may be running inside the service's own signal, where
        // deleting the sender at once would pull the object from under it.
        service->deleteLater();
    }
    emit closeMainApplication();
}

void ServerCommunicatonService::processTcpServerError()
{
}
