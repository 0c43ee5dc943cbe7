#include "engine/networkapp.h"

#include "controller/appcontroller.h"
#include "controller/screeninventory.h"
#include "model/networkappmeta.h"
#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"
#include "service/datatransferdialog.h"
#include "service/datatransferservice.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/iconreceiveworker.h"
#include "service/logger.h"
#include "service/pickedpaths.h"
#include "service/transferpathguard.h"
#include "service/network/communicator.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/cachefolder.h"
#include "utilitys/dispatcher.h"
#include "utilitys/krsglobals.h"
#include "view/smartwindowstack.h"

#include <QMutexLocker>
#include <QThread>

#include <cstring>

namespace {

constexpr int EndEventKindClosing = 3;

// c/5 bccfile, the file command of the server, laid out like the client's request.
constexpr int FileCommandSize = 584;
constexpr int FileCommandMode = 8;
constexpr int FileCommandFlags = 9;
constexpr int FileCommandOption10 = 10;
constexpr int FileCommandOption11 = 11;
constexpr int FileCommandOption16 = 16;
constexpr int FileCommandOption20 = 20;
constexpr int FileCommandServerPath = 48;
constexpr int FileCommandLocalPath = 328;
constexpr int FileCommandPathWidth = 256;
constexpr quint8 FileModeDownload = 2;
constexpr quint8 FileModeUploadCheckTime = 3;
constexpr quint8 FileFlagNoResume = 1;
constexpr quint8 FileFlagNotPlain = 2;
// e/1 bceerror, the answer to a file command that is refused.
constexpr int ErrorRecordSize = 528;
constexpr int ErrorRecordCode = 8;
constexpr int ErrorRecordKind = 12;
constexpr int ErrorRecordText = 16;
constexpr int ErrorRecordTextWidth = 512;
constexpr quint8 ErrorRecordKindFile = 12;
// Where s/10 and d/2 carry their transfer number.
constexpr int AnswerTransferNumber = 20;
constexpr int ChunkTransferNumber = 8;

// The instance holds no main window of its own yet, so the transfers the server orders carry
// window number 0, which is also the number their records come back with.
constexpr int MainWindowNumber = 0;

bcallTyp endEvent(int kind)
{
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    event.bytes[18] = char(kind);
    return event;
}

} // namespace

NetworkApp::NetworkApp(int appId, GlobalContext *context, QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_context(context)
{
    m_meta = QSharedPointer<NetworkAppMeta>::create(appId, krsGlobals::NotInitialized, QString());
    m_connectionThread = new QThread(this); // owned by the instance
    initialise();
}

NetworkApp::NetworkApp(int appId, GlobalContext *context, QThread *thread, Communicator *connection,
                       QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_context(context)
{
    m_meta = QSharedPointer<NetworkAppMeta>::create(appId, krsGlobals::NotInitialized, QString());
    m_connectionThread = thread;
    m_connectionThread->setParent(this); // owned by the instance from now on
    initialise();
    m_communicator = connection;
    connectCommunicator(connection, defaultAppStartTimeoutMs);
    QMetaObject::invokeMethod(connection, "attach", Qt::QueuedConnection);
}

NetworkApp::~NetworkApp()
{
    emit aboutToRemove(this);
    m_appStartTimeout.stop();
    m_appCloseTimeout.stop();
    const bool threadStarted = m_connectionThread->isRunning() || m_connectionThread->isFinished();
    m_connectionThread->quit();
    // The connection may sit in a socket wait of up to 30 s (a server that stopped reading):
    // the window must not freeze that long. A thread that does not end in time is left to end
    // on its own and then releases itself, its connection and its dispatcher; the dispatcher
    // let go of this instance with aboutToRemove above.
    if (!m_connectionThread->wait(connectionEndWaitMs)) {
        log(prefix() + QStringLiteral("]: Verbindungsthread beendet sich nicht; er wird sich selbst ueberlassen."),
            krsGlobals::Warning);
        m_connectionThread->setParent(nullptr);
        connect(m_connectionThread, &QThread::finished, m_connectionThread, &QObject::deleteLater);
    }
    // A thread that never ran never ends either: its dispatcher is released here.
    if (!threadStarted)
        delete m_dispatcher;
    m_communicator = nullptr;
    m_fileDialog.reset();
    m_windowStack->closeAllWindows();
    QMutexLocker locker(&m_incomingMutex);
    qDeleteAll(m_incoming);
    m_incoming.clear();
    locker.unlock();
    setDisabled(true);
}

void NetworkApp::initialise()
{
    const QString number = QString::number(m_appId);
    setObjectName(QStringLiteral("NetworkApp ") + number);
    m_incoming.reserve(100);
    m_windowStack = new SmartWindowStack(this); // owned by the instance
    m_windowStack->setObjectName(QStringLiteral("DialogWindowStack AppId:") + number);
    m_connectionThread->setObjectName(QStringLiteral("Communcator Thread ") + number);

    connect(this, &NetworkApp::packagesEnqueued, this, &NetworkApp::processPackages, Qt::QueuedConnection);
    connect(this, &NetworkApp::stopCloseTimer, &m_appCloseTimeout, &QTimer::stop);
    m_appCloseTimeout.setObjectName(QStringLiteral("NetworkApp::appCloseTimeout"));
    m_appCloseTimeout.setSingleShot(true);
    m_appCloseTimeout.setInterval(appCloseTimeoutMs);
    connect(&m_appCloseTimeout, &QTimer::timeout, this, &NetworkApp::processCloseTimeout, Qt::UniqueConnection);
    m_appStartTimeout.setObjectName(QStringLiteral("NetworkApp::appStartTimeout"));
    m_appStartTimeout.setSingleShot(true);

    m_dispatcher = new Dispatcher(m_appId); // owned by the thread's finished() below
    m_dispatcher->addListener(this, Dispatcher::Priority1);
    // Icon records are taken by the client's one icon receiver before the instance sees them.
    if (m_context && m_context->getIconReceiver())
        m_dispatcher->addListener(m_context->getIconReceiver(), Dispatcher::Priority3);
    m_dispatcher->moveToThread(m_connectionThread);
    if (m_connectionThread->isRunning())
        QMetaObject::invokeMethod(m_dispatcher, "initDispatcher", Qt::QueuedConnection);
    else
        connect(m_connectionThread, &QThread::started, m_dispatcher, &Dispatcher::initDispatcher, Qt::QueuedConnection);
    connect(m_connectionThread, &QThread::finished, m_dispatcher, &QObject::deleteLater);
    connect(m_dispatcher, &Dispatcher::error, this, &NetworkApp::showIssue);
}

krsGlobals::NetworkAppState NetworkApp::state() const
{
    return m_meta->state;
}

QString NetworkApp::prefix() const
{
    return m_meta->name + QStringLiteral(" [") + QString::number(m_appId);
}

void NetworkApp::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(text, type);
}

void NetworkApp::connectCommunicator(Communicator *connection, int appStartTimeout)
{
    connection->setDispatcher(m_dispatcher);
    m_appStartTimeout.setInterval(appStartTimeout);
    log(prefix() + QStringLiteral("]: Signals & Slots mit dem Communicator werden Verbunden."));
    connect(connection, &Communicator::packageReceived, this, &NetworkApp::processIncomingData, Qt::QueuedConnection);
    connect(this, &NetworkApp::sendPackage, connection, qOverload<bcallTyp, int>(&Communicator::sendPackage),
            Qt::QueuedConnection);
    connect(this, &NetworkApp::disconnectFromRemoteApp, connection, &Communicator::closeConnection, Qt::QueuedConnection);
    connect(connection, &Communicator::showIssue, this, &NetworkApp::showIssue, Qt::QueuedConnection);
    connect(connection, &Communicator::errorOccurred, this, &NetworkApp::receivedSocketErrors, Qt::QueuedConnection);
    // What the icon receiver sends (the icon check) goes out on every application connection.
    if (m_context && m_context->getDataTransferService())
        m_context->getDataTransferService()->connectCommunicator(connection);
    connect(connection, &Communicator::connectionClosed, this, [this] {
        if (state() != krsGlobals::Closing && state() != krsGlobals::Closed)
            processApplicationClose(true);
    }, Qt::QueuedConnection);
}

void NetworkApp::receivedSocketErrors(QAbstractSocket::SocketError error, const QString &errorMessage)
{
    Q_UNUSED(error)
    m_appStartTimeout.stop();
    // Not started or already ending: nothing is lost.
    if (state() <= krsGlobals::Closed)
        return;
    log(prefix() + QStringLiteral("]: Verbindungsfehler erhalten. ( ") + errorMessage + QStringLiteral(" )"));
    if (state() == krsGlobals::NotConnected) {
        log(prefix() + QStringLiteral("]: Verbindungsfehler erhalten. Programme hatte keine Verbindung. Ignoriere diesen "
                                      "Fehler. ( ")
            + errorMessage + QStringLiteral(" )"));
        return;
    }
    // Without a view there is nobody to ask whether to reconnect: the program reports the lost
    // connection and ends.
    const QString title = m_context ? m_context->tr(153) : QString();
    const QString text = m_meta->name + QLatin1Char(' ') + (m_context ? m_context->trl(153) : QString())
        + QLatin1Char('\n') + errorMessage;
    emit showIssue(InteractionModel(title, text, krsGlobals::Error));
    processApplicationClose(false);
}

void NetworkApp::setCommunicator(Communicator *connection, int appStartTimeout)
{
    if (!connection) {
        log(prefix() + QStringLiteral("]: Communicator ist nicht valide."));
        return;
    }
    m_communicator = connection;
    connection->setParent(nullptr);
    log(prefix() + QStringLiteral("]: Communicator für App wird in ein eigenen Thread verschoben..."));
    connection->moveToThread(m_connectionThread);
    connect(m_connectionThread, &QThread::started, connection, &Communicator::init, Qt::QueuedConnection);
    connect(m_connectionThread, &QThread::started, connection, &Communicator::attach, Qt::QueuedConnection);
    connect(m_connectionThread, &QThread::started, connection, qOverload<>(&Communicator::openConnection),
            Qt::QueuedConnection);
    connect(m_connectionThread, &QThread::finished, connection, &Communicator::detach);
    connect(m_connectionThread, &QThread::finished, connection, &QObject::deleteLater);
    connectCommunicator(connection, appStartTimeout);
    m_connectionThread->start(QThread::InheritPriority);
    m_appStartTimeout.start();
    log(prefix() + QStringLiteral("]: hat Communicator erhalten. Verbinde zum Host..."));
}

void NetworkApp::setAppTitle(const QString &title)
{
    m_meta->name = title;
    emit m_meta->notifyDataChanged();
}

void NetworkApp::takeProgramStart(const ZWQbcbprog &record)
{
    m_meta->serverValue = record.value<qint32>(56);
    m_meta->echoByte = record.value<quint8>(61);
    m_meta->reconnectByte = record.value<quint8>(63);
    m_meta->name = record.text(1).trimmed();
    m_meta->title = record.text(2).trimmed();
    m_meta->toolTipText = record.text(3).trimmed();
    processStateChanged(krsGlobals::Connecting);
}

void NetworkApp::processStateChanged(krsGlobals::NetworkAppState state)
{
    m_meta->processChangeState(state);
    emit stateChanged(m_appId, state);
}

ThreadSafeDataInterface::ProcessReturnCode NetworkApp::canProcessData(ZWQobject *)
{
    return TakenEndOffer;
}

void NetworkApp::processIncomingData(ZWQobject *package)
{
    if (!package)
        return;
    QMutexLocker locker(&m_incomingMutex);
    if (m_incoming.size() >= maxIncomingRecords || m_incomingBytes + package->recordSize() > maxIncomingBytes) {
        delete package;
        const bool first = m_incomingDropped++ == 0;
        locker.unlock();
        // Called in the connection thread: the issue is raised in the instance's own thread.
        if (first)
            QMetaObject::invokeMethod(this, [this] {
                emit showIssue(InteractionModel(m_meta->name,
                                                QStringLiteral("Der Server sendet schneller, als das Programm "
                                                               "verarbeiten kann; weitere Kommandos werden verworfen."),
                                                krsGlobals::Error));
            }, Qt::QueuedConnection);
        return;
    }
    const bool wasEmpty = m_incoming.isEmpty();
    m_incoming.append(package);
    m_incomingBytes += package->recordSize();
    locker.unlock();
    if (wasEmpty)
        emit packagesEnqueued();
}

void NetworkApp::processPackages()
{
    for (;;) {
        QMutexLocker locker(&m_incomingMutex);
        if (m_incoming.isEmpty()) {
            const int dropped = m_incomingDropped;
            m_incomingDropped = 0;
            locker.unlock();
            if (dropped > 0)
                log(prefix() + QStringLiteral("]: ") + QString::number(dropped)
                        + QStringLiteral(" Kommandos des Servers wurden verworfen."),
                    krsGlobals::Error);
            return;
        }
        std::unique_ptr<ZWQobject> package(m_incoming.takeFirst());
        m_incomingBytes -= package->recordSize();
        locker.unlock();
        processPackage(package.get());
    }
}

void NetworkApp::processPackage(ZWQobject *package)
{
    if (!package)
        return;
    // Any record during the close wait means the program still runs.
    if (m_appCloseTimeout.isActive()) {
        emit stopCloseTimer();
        processStateChanged(krsGlobals::Visible);
    }
    if (!checkPackage(package))
        return;
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 'b' && number == 2) {
        sendHardwareInfo();
    } else if (group == 'c' && number == 5) {
        processFileCommand(*package);
    } else if ((group == 's' && number == 10) || (group == 'd' && number == 2)) {
        if (isForFileTransferWorker(*package))
            m_fileWorker->processPackage(package);
        else
            log(prefix() + QStringLiteral("]: ") + krsGlobals::commandName(uchar(group), number)
                + QStringLiteral(" gehoert zu keiner laufenden Dateiuebertragung und wird verworfen."));
    }
}

bool NetworkApp::checkPackage(ZWQobject *package)
{
    auto *checking = dynamic_cast<SelfCheckingPackageInterface *>(package);
    if (!checking)
        return true;
    const QList<InteractionModel> issues = checking->checkPackage(m_context);
    for (const InteractionModel &issue : issues)
        emit showIssue(issue);
    if (checking->isPackageValid())
        return true;
    log(prefix() + QStringLiteral("]: ") + checking->packageDescription()
            + QStringLiteral(" ist ungueltig und wird verworfen."),
        krsGlobals::Warning);
    return false;
}

void NetworkApp::processFileCommand(const ZWQobject &command)
{
    if (command.recordSize() < FileCommandSize) {
        log(prefix() + QStringLiteral("]: bccfile ist zu kurz und wird verworfen."), krsGlobals::Warning);
        return;
    }
    const char *bytes = command.getPackage();
    const quint8 mode = command.value<quint8>(FileCommandMode);
    const quint8 flags = command.value<quint8>(FileCommandFlags);
    TransferTask task(mode == FileModeDownload ? krsGlobals::Download : krsGlobals::Upload,
                      krsGlobals::readTextField(bytes + FileCommandLocalPath, FileCommandPathWidth),
                      krsGlobals::readTextField(bytes + FileCommandServerPath, FileCommandPathWidth),
                      MainWindowNumber, command.value<quint8>(FileCommandOption10),
                      command.value<quint8>(FileCommandOption11),
                      command.value<qint32>(FileCommandOption20),
                      command.value<qint32>(FileCommandOption16));
    // The command has the layout of the request the worker answers with: its flags and mode
    // say how the server wants the transfer done.
    task.resume = !(flags & FileFlagNoResume);
    task.plainRequest = !(flags & FileFlagNotPlain);
    task.checkTime = mode == FileModeUploadCheckTime;
    log(prefix() + QStringLiteral("]: Dateiuebertragung angefordert: ")
        + (task.direction == krsGlobals::Download ? QStringLiteral("Download ") : QStringLiteral("Upload "))
        + task.serverPath + QStringLiteral(" <-> ") + task.localPath);
    QString resolved;
    QString reason;
    if (!transferPathGuard().allows(task.localPath, &resolved, &reason)) {
        refuseFileCommand(reason);
        return;
    }
    if (resolved != task.localPath)
        log(prefix() + QStringLiteral("]: Lokaler Pfad aufgeloest: ") + task.localPath + QStringLiteral(" -> ")
            + resolved);
    // The checked path, not the server's text, so a link changed later cannot redirect it.
    task.localPath = resolved;
    createFileTransferWorker();
    m_fileWorker->addTransferTask(task, true);
}

TransferPathGuard NetworkApp::transferPathGuard() const
{
    if (!m_context)
        return TransferPathGuard(QString(), nullptr);
    // The file folder counts only where it may be emptied too: a setting that names the base,
    // the home or the configuration folder opens no more than the picker's choices.
    QString folder;
    const CacheFolder files = m_context->getSettings()
        ? CacheFolder::fromSettings(*m_context->getSettings(), QStringLiteral("FilePath"))
        : CacheFolder(QString(), QString());
    QString detail;
    if (m_context->path(folder, GlobalContext::FileFolder, detail) > 0)
        log(prefix() + QStringLiteral("]: ") + detail, krsGlobals::Warning);
    QString reason;
    if (!files.mayClear(&reason)) {
        log(prefix() + QStringLiteral("]: ") + reason, krsGlobals::Warning);
        folder.clear();
    } else {
        folder = files.resolvedPath();
    }
    return TransferPathGuard(folder, &m_context->pickedPaths());
}

void NetworkApp::refuseFileCommand(const QString &reason)
{
    log(prefix() + QStringLiteral("]: ") + reason, krsGlobals::Error);
    bcallTyp record;
    record.setHeader(ErrorRecordSize, 'e', 1);
    const qint32 code = 1;
    std::memcpy(record.bytes + ErrorRecordCode, &code, sizeof code);
    record.bytes[ErrorRecordKind] = char(ErrorRecordKindFile);
    krsGlobals::writeBlankPaddedField(reason, record.bytes + ErrorRecordText, ErrorRecordTextWidth);
    emit sendPackage(record, -1);
    emit showIssue(InteractionModel(m_meta->name, reason, krsGlobals::Error));
}

void NetworkApp::createFileTransferWorker()
{
    if (m_fileWorker)
        return;
    m_fileWorker = new DataTransferWorker(MainWindowNumber, false, this, m_context); // child of the instance
    if (m_communicator) {
        connect(m_fileWorker, &DataTransferWorkerBase::sendPackage, m_communicator,
                qOverload<bcallTyp, int>(&Communicator::sendPackage), Qt::QueuedConnection);
        connect(m_fileWorker, &DataTransferWorkerBase::sendPackageGroup, m_communicator,
                &Communicator::sendPackages, Qt::QueuedConnection);
        connect(m_communicator, &Communicator::notyfiyProgress, m_fileWorker,
                &DataTransferWorker::processNotifyProgress, Qt::QueuedConnection);
    }
    connect(m_fileWorker, &DataTransferWorker::taskSuccessed, this, &NetworkApp::taskSuccessed);
    connect(m_fileWorker, &DataTransferWorker::taskFailed, this, &NetworkApp::taskFailed);
    connect(m_fileWorker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage), this,
            [this](const QString &text, krsGlobals::MessageType type) { log(text, type); });

    m_fileDialog = std::make_unique<DataTransferDialog>(m_context);
    DataTransferDialog *dialog = m_fileDialog.get();
    connect(m_fileWorker, &DataTransferWorkerBase::transferStarted, dialog,
            qOverload<krsGlobals::TransferDirection, uint, uint>(&DataTransferDialog::processStartTransfer));
    connect(m_fileWorker, &DataTransferWorkerBase::updateValue, dialog,
            qOverload<uint, bool>(&DataTransferDialog::processValueChanged));
    connect(m_fileWorker, &DataTransferWorkerBase::transferCanceled, dialog,
            qOverload<>(&DataTransferDialog::processTransferCanceled));
    connect(m_fileWorker, &DataTransferWorkerBase::transferFailed, dialog,
            qOverload<int>(&DataTransferDialog::processTransferFailed));
    connect(m_fileWorker, &DataTransferWorkerBase::transferSuccessed, dialog,
            qOverload<>(&DataTransferDialog::processTransferSuccess));
    connect(dialog, &DataTransferDialog::notifyCancelTransfer, this, &NetworkApp::processNotifyCancelTransfer);
    m_fileWorker->init();
}

bool NetworkApp::isForFileTransferWorker(const ZWQobject &package) const
{
    if (!m_fileWorker || m_fileWorker->currentTask().transferNumber != 0)
        return false;
    const int offset = package.cmgr() == 's' ? AnswerTransferNumber : ChunkTransferNumber;
    return package.value<qint32>(offset) == 0;
}

void NetworkApp::taskSuccessed(TransferTask task)
{
    log(prefix() + QStringLiteral("]: Dateiuebertragung erfolgreich: ") + task.serverPath
            + QStringLiteral(" <-> ") + task.localPath,
        krsGlobals::Information);
}

void NetworkApp::taskFailed(TransferTask task)
{
    const QString text = task.message.isEmpty()
        ? QStringLiteral("Die Übertragung der Datei ") + task.serverPath + QStringLiteral(" ist fehlgeschlagen.")
        : task.message;
    log(prefix() + QStringLiteral("]: Dateiuebertragung fehlgeschlagen: ") + text, krsGlobals::Error);
    emit showIssue(InteractionModel(m_meta->name, text, krsGlobals::Error));
}

void NetworkApp::processNotifyCancelTransfer(bool keepData)
{
    if (!m_fileWorker)
        return;
    m_fileWorker->cancelTransfer(keepData);
    // The user stopped this transfer, not the ones the server ordered after it.
    QMetaObject::invokeMethod(m_fileWorker, &DataTransferWorker::resumeAfterStop, Qt::QueuedConnection);
}

void NetworkApp::sendHardwareInfo()
{
    if (!m_context)
        return;
    if (m_context->getHardwareInfo().lenc() == 0) {
        ZWQbcrbhwinfo info;
        if (const AppController *controller = AppController::getInstance())
            controller->fillHardwareInfo(info.getPackage());
        else
            AppController::fillHardwareInfo(info.getPackage(), ScreenInventory::current(nullptr), m_context->getLogger());
        m_context->setModel(GlobalContext::HardwareInfo, &info, false);
    }
    const ZWQbcrbhwinfo &installed = m_context->getHardwareInfo();
    bcallTyp record;
    std::memcpy(record.bytes, installed.getPackage(), size_t(installed.recordSize()));
    emit sendPackage(record, -1);
}

void NetworkApp::processClosingApplication(bool forceClose)
{
    log(prefix() + QStringLiteral("]: Programmende wird eingeleitet..."));
    const krsGlobals::NetworkAppState previous = state();
    processStateChanged(krsGlobals::WaitingForEnd);
    if (previous < krsGlobals::Connected || !m_communicator) {
        log(prefix() + QStringLiteral("]: Verbindung nicht mehr vorhanden schließe Programm direkt."));
        processApplicationClose(forceClose);
        return;
    }
    emit sendPackage(endEvent(EndEventKindClosing), -1);
    m_appCloseTimeout.start(appCloseTimeoutMs);
    log(prefix() + QStringLiteral("]: Verbindung war noch vorhanden sende ein Ende-Event und starte CloseTimer mit ")
        + QString::number(m_appCloseTimeout.interval() / 1000) + QStringLiteral(" Sekunden."));
}

void NetworkApp::processCloseTimeout()
{
    processApplicationClose(true);
}

void NetworkApp::processApplicationClose(bool forceClosing)
{
    Q_UNUSED(forceClosing)
    m_appCloseTimeout.stop();
    m_appStartTimeout.stop();
    if (state() == krsGlobals::Closed)
        return;
    processStateChanged(krsGlobals::Closing);
    log(prefix() + QStringLiteral("]: Programm wird nun geschlossen!."), krsGlobals::Information);
    processStateChanged(krsGlobals::Closed);
    emit disconnectFromRemoteApp();
    m_windowStack->closeAllWindows();
    if (m_context) {
        m_context->removeAppName(m_appId);
        m_context->unregisterNetworkApp(uint(m_appId));
    }
    emit applicationClosed(m_appId);
}
