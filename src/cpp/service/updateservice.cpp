/*
 * Carries the client through replacing itself over an existing server connection. A login record
 * leads to a question to the user; consent sends a start request, and the records that come back
 * trigger first the download of a small INI description and then that of the program it names. The
 * checked file is started as a new process and the connection is closed, with updateSuccess as the
 * last signal. Downloads run in a worker thread and report back through queued signals. Three
 * flags keep late events apart: m_finished once the outcome is decided, m_closing once the end
 * record is sent, m_ended once the end is reported.
 */
#include "service/updateservice.h"

#include "controller/appcontroller.h"
#include "controller/screeninventory.h"
#include "controller/sessionhandover.h"
#include "records/eventrecord.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/buildinfo.h"
#include "service/datatransferservice.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "service/network/communicator.h"
#include "service/network/loginrecords.h"
#include "utilitys/emitdispatcher.h"
#include "utilitys/krsglobals.h"
#include "utilitys/linuxprocessservices.h"
#include "view/forms/framewidget.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/smartwindowstack.h"

#include "zwzeit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryFile>
#include <QThread>

#include <cstring>
#include <memory>

// Becomes the "V1" part of each server path that serverFilePath builds, so changing it moves the
// client to another directory on the server.
const char *const UpdateService::serverVersion = "1";
// Each platform asks for its own files: a Linux build never fetches the Windows programs.
const char *const UpdateService::platformFolder = "linux_" QT_VERSION_STR;

namespace {

const QString updatesEnableKey = QStringLiteral("SYSTEM/UpdatesEnable");
const QString sourceFile = QStringLiteral("service/updateservice");

// Offsets of the records read and written here.
constexpr int LoginVersionOffset = 233;
// A 32-bit byte count. Zero means that no size was announced: the size is then left out of the
// question and the length check after the download is skipped.
constexpr int LoginSizeOffset = 260;
// A 32-bit count in minutes, in the form the krsGlobals date and time helpers take.
constexpr int LoginBuildTimeOffset = 312;
// The start request is filled up to its last byte: the session begins at 20 and has 48 bytes, the
// program name has 32 from 68, and the arguments have 512 from 100, which ends at 612. Widening
// one field means moving those behind it and this size.
constexpr int ProgramStartSize = 612;
constexpr int ProgramReplySize = 268;
constexpr int ReplyGroupOffset = 8;
constexpr int ReplyNumberOffset = 9;
constexpr int ReplyReturnCodeOffset = 11;
constexpr int ReplyTextOffset = 16;
constexpr int ReplyTextWidth = 512;
// The update description is a few lines of INI.
constexpr qint64 PropertiesSizeLimit = 1024 * 1024;
// The bound of an update download in MiB (SYSTEM/UpdateSizeLimitMB) when the setting is missing
// or not a positive number: far above any build of the client, far below a full disk.
constexpr qint64 DefaultUpdateSizeLimitMb = 1024;

// The literal is split because a hex escape takes in as many hex digits as follow it, and the E of
// ELF is one. The explicit length of 4 must match, since isAllowedProgram reads exactly that many
// bytes.
const QByteArray elfMagic("\x7f" "ELF", 4);

QString minutesText(quint32 minutes)
{
    return krsGlobals::minutesToDateText(minutes) + QLatin1Char(' ') + krsGlobals::minutesToTimeText(minutes);
}

bool isRecord(const ZWQobject &record, char group, quint8 number)
{
    return record.cmgr() == group && record.cmd() == number;
}

// Created on the first call and shared by all instances from then on; processServices falls back
// to it when no other implementation has been set.
ProcessServices &linuxProcessServices()
{
    static LinuxProcessServices services;
    return services;
}

} // namespace

// Takes the connection over by putting its own dispatcher in place of the current one, which is
// remembered for releaseConnection. All of this also works with a null connection, but then
// nothing is sent or received. The attach call is queued last, so the signal connections exist
// before the connection's thread handles it.
UpdateService::UpdateService(Communicator *connection, GlobalContext *context,
                             SmartWindowStack *windowStack, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_context(context)
    , m_dispatcher(new EmitDispatcher) // deleted in the connection's thread, see the destructor
    , m_windowStack(windowStack)
    , m_executable(QCoreApplication::applicationFilePath())
{
    log(QStringLiteral("#### UpdateService wird erstellt ####"));
    // Queued signals store copies of their arguments, and Qt can do that only for registered
    // types; without this call addFileTransferTask would not reach the worker.
    qRegisterMetaType<TransferTask>();
    if (m_connection) {
        m_session = m_connection->session();
        // Done while the dispatcher still belongs to the current thread, because Qt lets an object
        // be moved only from its own thread and only when it has no parent. That is why it is
        // created without one and deleted by hand in the destructor.
        m_dispatcher->moveToThread(m_connection->thread());
        m_previousDispatcher = m_connection->dispatcher();
        m_connection->setDispatcher(m_dispatcher);
    }
    // Queued so that the failure is handled from the event loop and not inside the function that
    // reports it. The showIssue connection below has the default type, so an emit from this
    // object's own thread runs the dialog at once and returns after it.
    connect(this, &UpdateService::notifyUpdateFailed, this, &UpdateService::updateReceiveFailed,
            Qt::QueuedConnection);
    connect(this, &UpdateService::showIssue, this, &UpdateService::processShowMessageBox);
    connect(m_dispatcher, &EmitDispatcher::recordReceived, this, &UpdateService::receivePackage,
            Qt::QueuedConnection);
    if (m_connection) {
        connect(m_connection, &Communicator::errorOccurred, this, &UpdateService::processConnectionError,
                Qt::QueuedConnection);
        connect(m_connection, &Communicator::connectionClosed, this, &UpdateService::processConnectionClosed,
                Qt::QueuedConnection);
        connect(this, &UpdateService::sendPackage, m_connection,
                qOverload<bcallTyp, int>(&Communicator::sendPackage), Qt::QueuedConnection);
        connect(this, &UpdateService::closeConnectionToServer, m_connection, &Communicator::closeConnection,
                Qt::QueuedConnection);
        QMetaObject::invokeMethod(m_connection, "attach", Qt::QueuedConnection);
    }

    auto *worker = new DataTransferWorker(0, true); // moves into the transfer service's thread
    m_worker = worker;
    connect(this, &UpdateService::beginFileTransfer, worker, &DataTransferWorkerBase::beginnTransfer,
            Qt::QueuedConnection);
    // The worker is also the context object of the lambda, so cancelTransfer runs in the worker's
    // thread, after the calls queued before it.
    connect(this, &UpdateService::abortFileTransfer, worker, [worker] { worker->cancelTransfer(); },
            Qt::QueuedConnection);
    connect(this, &UpdateService::addFileTransferTask, worker, &DataTransferWorker::addTransferTask,
            Qt::QueuedConnection);
    connect(worker, &DataTransferWorkerBase::transferSuccessed, this, &UpdateService::processFileReceiveSuccess,
            Qt::QueuedConnection);
    // A failure reported by the worker leaves the connection usable, hence force is false and
    // failUpdate closes it in the ordinary way with an end record.
    connect(worker, &DataTransferWorkerBase::transferFailed, this,
            [this](int error) { updateReceiveFailed(error, false); }, Qt::QueuedConnection);
    connect(worker, &DataTransferWorkerBase::transferCanceled, this, &UpdateService::updateCanceled,
            Qt::QueuedConnection);
    if (m_context && m_context->getLogger())
        connect(worker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage),
                m_context->getLogger(),
                [logger = m_context->getLogger()](QString text, krsGlobals::MessageType type) {
                    logger->log(text, type);
                },
                Qt::QueuedConnection);
    m_dataTransferService = new DataTransferService(worker, this); // child of the service
    if (m_connection)
        m_dataTransferService->connectCommunicator(m_connection);

    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(CloseDelayMs);
    connect(&m_closeTimer, &QTimer::timeout, this, &UpdateService::processConnectionClosed);
}

// The order matters: open dialogs are told to finish, the timer is stopped, and the connection
// gets its former dispatcher back before ours is deleted, so that it does not keep a pointer to a
// deleted object. The transfer service is a child of this object and therefore still exists while
// the body runs.
UpdateService::~UpdateService()
{
    log(QStringLiteral("#### UpdateService wird beendet ####"));
    emit errorOccured(0);
    m_closeTimer.stop();
    releaseConnection();
    if (m_connection)
        QMetaObject::invokeMethod(m_connection, "detach", Qt::QueuedConnection);
    // A QObject living in another running thread may be in the middle of an event there, so its
    // deletion is left to that thread's event loop. With no such loop running, deleteLater would
    // have no effect here, and the object is deleted directly.
    QThread *dispatcherThread = m_dispatcher->thread();
    if (dispatcherThread && dispatcherThread != QThread::currentThread() && dispatcherThread->isRunning())
        m_dispatcher->deleteLater();
    else
        delete m_dispatcher;
}

// Runs once, either when the offer ends without an update or from the destructor. The former
// dispatcher is put back only while ours is still installed; otherwise one that somebody else set
// in the meantime would be overwritten.
void UpdateService::releaseConnection()
{
    if (m_released)
        return;
    m_released = true;
    disconnect(m_dispatcher, &EmitDispatcher::recordReceived, this, &UpdateService::receivePackage);
    if (m_connection && m_connection->dispatcher() == m_dispatcher)
        m_connection->setDispatcher(m_previousDispatcher);
    if (m_connection && m_dataTransferService)
        m_dataTransferService->disconnectCommunicator(m_connection);
}

ProcessServices &UpdateService::processServices()
{
    return m_processServices ? *m_processServices : linuxProcessServices();
}

void UpdateService::log(const QString &text, int type) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(text, krsGlobals::MessageType(type));
}

QString UpdateService::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    // The long texts of the table begin with a blank.
    return longText ? m_context->trl(number).trimmed() : m_context->tr(number);
}

// Keeps the leading blank that text() trims off. Callers use it to join texts without a separator,
// as updateReceiveFailed does when it puts text 99 in front of text 90.
QString UpdateService::storedLongText(int number) const
{
    return m_context ? m_context->trl(number) : QString();
}

QString UpdateService::folder() const
{
    return QFileInfo(m_executable).absolutePath();
}

QString UpdateService::hashText() const
{
    return SessionHandover::encode(m_session);
}

// --- the update check and the helpers ------------------------------------------------------

bool UpdateService::isUpdateRequired(quint32 serverTimestamp, QString &text)
{
    return isUpdateRequired(QCoreApplication::applicationFilePath(), serverTimestamp, text);
}

// Compares the file's modification time with the server's, both in minutes. A difference of one
// minute does not count: for a local value of 1000, a server value of 1001 gives false and 1002
// gives true. The subtraction is done in 64 signed bits, so a local file newer than the server's
// gives a negative number and not a huge unsigned one. The text is filled in for both results, but
// stays untouched when the file is missing or has no valid time.
bool UpdateService::isUpdateRequired(const QString &executable, quint32 serverTimestamp, QString &text)
{
    const QFileInfo info(executable);
    if (executable.isEmpty() || !info.exists())
        return false;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return false;
    const qint64 local = zwzeitToMinutes(modified.toSecsSinceEpoch(), nullptr);
    text = QStringLiteral("Zeitstempel krs lokal:") + minutesText(quint32(local)) + QStringLiteral(" Server:")
        + minutesText(serverTimestamp);
    return qint64(serverTimestamp) - local > 1;
}

// Both the folder and the executable must be writable by their permissions, and then a temporary
// file is really created to prove it. Its removal is part of the test: a folder in which files can
// be created but not deleted counts as not writable.
bool UpdateService::isInstallDirWritable(const QString &executable)
{
    const QFileInfo info(executable);
    const QFileInfo directory(info.absolutePath());
    if (!directory.isWritable() || !info.isWritable())
        return false;
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/krs_write_probe_XXXXXX"));
    if (!probe.open())
        return false;
    probe.close();
    return probe.remove();
}

// For properties.ini a 64-bit build gives ZW/krs/V1/, then the platform folder, then
// /64/properties.ini. The word size is that of this program, not of the machine it runs on.
QString UpdateService::serverFilePath(const QString &name, bool withExtension)
{
    QString path = QStringLiteral("ZW/krs/V") + QLatin1String(serverVersion) + QLatin1Char('/')
        + QLatin1String(platformFolder) + QLatin1Char('/') + QString::number(QSysInfo::WordSize)
        + QLatin1Char('/') + name;
    if (withExtension)
        path += fileExtension(name);
    return path;
}

QString UpdateService::clientBuildType()
{
    return QStringLiteral(KRS_BUILD_TYPE);
}

// Returns the last part between dots with a dot in front. A name without a dot counts as its own
// extension, so "krs" gives ".krs"; the result is empty only for an empty name or one made of
// dots. processTransferUpdateFile relies on this to recognise a missing name.
QString UpdateService::fileExtension(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    return QLatin1Char('.') + parts.last();
}

// Checks in two stages. Before the download localPath is empty and only the server name counts:
// its last path section must exist and contain no dot, so "a/tool" passes while "a/tool.exe" and
// "a/" are refused. After the download the file must also begin with the four ELF bytes; a shorter
// or unreadable file fails as well. The reason is written only on refusal and may be null.
bool UpdateService::isAllowedProgram(const QString &serverName, const QString &localPath, QString *reason)
{
    const QString fileName = serverName.section(QLatin1Char('/'), -1);
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('.'))) {
        if (reason)
            *reason = QStringLiteral("Dateityp von '") + serverName + QStringLiteral("' ist kein Programm dieser Plattform.");
        return false;
    }
    if (localPath.isEmpty())
        return true;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly) || file.read(elfMagic.size()) != elfMagic) {
        if (reason)
            *reason = QStringLiteral("Die Datei ") + localPath + QStringLiteral(" ist kein ausführbares Programm.");
        return false;
    }
    return true;
}

// --- the offer -----------------------------------------------------------------------------

bool UpdateService::processIncomingData(ZWQobject *packagePtr, QString &errMessage)
{
    Q_UNUSED(errMessage)
    if (!packagePtr)
        return false;
    const ZWQobject &record = *packagePtr;
    switch (record.cmgr()) {
    case 'a':
        return isRecord(record, 'a', 4) && offer(record);
    case 'b':
        if (record.cmd() == 1) {
            log(QStringLiteral("tql auf Server gestartet (BCBPROG). Empfang wird mit (BCRBPROG) bestätigt."));
            bcallTyp reply;
            reply.setHeader(ProgramReplySize, 'r', 2);
            reply.bytes[8] = 0;
            // Returns two bytes of the incoming record in the reply, unchanged.
            reply.bytes[9] = record.value<char>(60);
            reply.bytes[10] = record.value<char>(61);
            emit sendPackage(reply, -1);
        } else if (record.cmd() == 2) {
            // Measured anew: the record installed at start-up may carry a correction made in the
            // screens tab, and the measuring writes the screen report into the log.
            ZWQbcrbhwinfo info;
            if (const AppController *controller = AppController::getInstance())
                controller->fillHardwareInfo(info.getPackage());
            else
                AppController::fillHardwareInfo(info.getPackage(), ScreenInventory::current(nullptr),
                                                m_context ? m_context->getLogger() : nullptr);
            bcallTyp reply;
            std::memcpy(reply.bytes, info.getPackage(), size_t(info.recordSize()));
            emit sendPackage(reply, -1);
            // This record is what starts the file phase. The hardware reply is emitted first and
            // therefore reaches the connection's queue first.
            startPropertiesDownload();
            log(QStringLiteral("Sende Hardwareinfomationen an den Server."));
        } else if (record.cmd() == 3) {
            log(QStringLiteral("BENDE erhalten."));
            emit closeConnectionToServer();
        }
        return false;
    case 's':
        if (record.cmd() == 1)
            handleReply(record);
        return false;
    default:
        return false;
    }
}

// Asks the user and sends the start request on consent. The folder is tested before the question,
// so nobody agrees to an update that could not be stored. Both other answers give the connection
// back through releaseConnection; Never also switches the updates off in the settings and writes
// that out at once.
bool UpdateService::offer(const ZWQobject &login)
{
    // The session of this login, from its own record: the connection's copy is set in the
    // connection's thread and may not be there yet.
    if (login.recordSize() >= LoginRecords::SessionOffset + LoginRecords::SessionSize)
        m_session = QByteArray(login.getPackage() + LoginRecords::SessionOffset, LoginRecords::SessionSize);
    if (!isInstallDirWritable(m_executable)) {
        log(QStringLiteral("Installationsordner ") + folder() + QStringLiteral(" ist nicht beschreibbar; kein Update."));
        InteractionModel issue(text(99),
                               QStringLiteral("Der KRS kann sich in seinem Installationsordner ") + folder()
                                   + QStringLiteral(" nicht selbst aktualisieren, da dieser nicht beschreibbar ist. "
                                                    "Bitte installieren Sie die neue Version über die Paketverwaltung."),
                               krsGlobals::Error);
        issue.setFileName(sourceFile);
        processShowMessageBox(issue);
        return false;
    }

    // Kept for the whole update: it later limits the download in processTransferUpdateFile and is
    // compared with the length of the received file in updateReceiveSuccess.
    m_announcedSize = login.value<quint32>(LoginSizeOffset);
    const quint32 build = login.value<quint32>(LoginBuildTimeOffset);
    QString message = text(82, true) + QLatin1Char(' ') + QString::number(login.value<quint8>(LoginVersionOffset))
        + QLatin1Char('.') + QString::number(login.value<quint8>(LoginVersionOffset + 1)) + QLatin1Char('.')
        + QString::number(login.value<quint8>(LoginVersionOffset + 2));
    // Shown in MiB with three decimals and at least six characters: 3145728 bytes give " 3.000",
    // padded with a blank.
    if (m_announcedSize != 0)
        message += QLatin1Char(' ') + text(83) + QLatin1Char(' ')
            + QString::asprintf("%6.3f", double(float(m_announcedSize) * (1.0f / 1024.0f) * (1.0f / 1024.0f)));
    message += QLatin1Char(' ') + text(83, true) + QLatin1Char(' ') + krsGlobals::minutesToDateText(build)
        + QStringLiteral(" - ") + krsGlobals::minutesToTimeText(build) + QLatin1Char('.');
    if (!m_serverText.isEmpty())
        message += QStringLiteral(" Server: ") + m_serverText + QLatin1Char('.');
    log(message, krsGlobals::Debug);

    // The answer codes double as numbers in the text table, so one constant supplies both the
    // button's label and its result. Renumbering them would change the labels too.
    InteractionModel issue(text(82), message,
                           InteractionModel::AnswerList{{text(StartUpdate), StartUpdate},
                                                        {text(NotNow), NotNow},
                                                        {text(Never), Never}},
                           krsGlobals::Question, 0, 0);
    const int answer = runIssueDialog(issue, false);
    if (answer == -2) {
        releaseConnection();
        return false;
    }
    const QString chosen = (answer == StartUpdate || answer == NotNow || answer == Never) ? text(answer) : QString();
    log(QStringLiteral("Benutzer hat '") + chosen + QStringLiteral(" ausgewählt."));

    if (answer == StartUpdate) {
        log(QStringLiteral("Starte 'tql -b x v' ..."));
        bcallTyp request;
        request.setHeader(ProgramStartSize, 'c', 1);
        request.bytes[8] = char(m_connection ? m_connection->applicationNumber() : 0);
        request.bytes[10] = 0;
        // At most 48 bytes are copied, since the program name begins right behind them at 68; a
        // shorter session is copied only as far as it goes.
        std::memcpy(request.bytes + 20, m_session.constData(), size_t(qMin(48, m_session.size())));
        krsGlobals::writeTextField(QStringLiteral("tql"), request.bytes + 68, 32);
        krsGlobals::writeTextField(QStringLiteral("-b x v"), request.bytes + 100, 512);
        emit sendPackage(request, 2);
        return true;
    }
    if (answer == Never) {
        log(QStringLiteral("Einstellungen werden angepasst."));
        if (QSettings *settings = m_context ? m_context->getSettings() : nullptr) {
            settings->setValue(updatesEnableKey, false);
            settings->sync();
        }
    } else {
        log(QStringLiteral("Fortfahren ohne Aktualisierung."));
    }
    releaseConnection();
    return false;
}

// Shows the issue and waits for the answer. If the dialog cannot be built from the issue, the
// result is -2 unless runWhenNotBuilt is set; offer uses that to give up without asking, while
// processShowMessageBox shows the dialog regardless. Other events are handled while the dialog is
// open, so callers set their flags before calling.
int UpdateService::runIssueDialog(const InteractionModel &issue, bool runWhenNotBuilt)
{
    QWidget *parent = m_windowStack ? m_windowStack->topWindow() : nullptr;
    // The dialog builds the message as a form of its own. It lives on the heap: while it runs,
    // the window stack closing all windows or its parent window going deletes it.
    const QPointer<InteractiveDialog> dialog =
        new InteractiveDialog(new FrameWidget(0, 0, m_context, 1), parent, nullptr); // deleted below unless gone
    // Lets the destructor and processConnectionError end a dialog that is still waiting for an
    // answer.
    connect(this, &UpdateService::errorOccured, dialog, &InteractiveDialog::done);
    QString error;
    if (!dialog->processInteractionModel(issue, error) && !runWhenNotBuilt) {
        log(text(224, true) + text(224) + QStringLiteral(": ") + error, krsGlobals::Error);
        delete dialog;
        return -2;
    }
    if (m_windowStack)
        m_windowStack->pushWindow(dialog);
    const int answer = dialog->execDialog();
    // The pointer is null when somebody else has deleted the dialog meanwhile; it must then be
    // neither taken off the stack nor deleted again.
    if (dialog) {
        if (m_windowStack)
            m_windowStack->removeWindow(dialog, false);
        delete dialog;
    }
    return answer;
}

void UpdateService::receivePackage(std::shared_ptr<ZWQobject> record)
{
    if (!record)
        return;
    // The worker gets the transfer records in its own thread; the record goes when it is done.
    if ((isRecord(*record, 's', 10) || isRecord(*record, 'd', 2)) && m_worker) {
        DataTransferWorker *worker = m_worker;
        // The lambda holds its own shared pointer, so the record outlives this function and is
        // released after the worker has processed it. Calling processPackage directly would run it
        // in the wrong thread.
        QMetaObject::invokeMethod(worker, [worker, record] { worker->processPackage(record.get()); },
                                  Qt::QueuedConnection);
        return;
    }
    QString scratch;
    processIncomingData(record.get(), scratch);
}

// Only a refusal of the start request matters here, that is group 'c', number 1, as sent by offer,
// with a return code other than 0. A code of 0 means that the records of the started program are
// still to come, so the update just waits.
void UpdateService::handleReply(const ZWQobject &reply)
{
    const quint8 code = reply.value<quint8>(ReplyReturnCodeOffset);
    log(QStringLiteral("BCSREPLY erhalten. sreply.retc = ") + QString::number(code));
    if (reply.value<char>(ReplyGroupOffset) != 'c' || reply.value<quint8>(ReplyNumberOffset) != 1 || code == 0)
        return;
    // The delivery program could not be started: nothing more will come, so the update ends here.
    const QString replyText = krsGlobals::readTextField(reply.getPackage() + ReplyTextOffset, ReplyTextWidth);
    InteractionModel issue(text(94), text(94, true) + QLatin1Char(' ') + replyText, krsGlobals::Error);
    issue.setFileName(sourceFile);
    failUpdate(issue, false);
}

// --- the file phase ------------------------------------------------------------------------

void UpdateService::startPropertiesDownload()
{
    TransferTask task;
    task.direction = krsGlobals::Download;
    task.localPath = folder() + QStringLiteral("/krs_properties");
    task.serverPath = serverFilePath(QStringLiteral("properties.ini"), false);
    task.transferNumber = 0;
    task.sizeLimit = PropertiesSizeLimit;
    m_dataTransferService->showProgressView(false, m_context);
    // Set before the transfer is started, since the worker reports both downloads through the same
    // success signal and processFileReceiveSuccess tells them apart by this flag alone.
    m_fileDownloadPhase = false;
    // The task must be queued before the start. Both signals go from this thread to the same
    // worker, so Qt delivers them in the order of the emits.
    emit addFileTransferTask(task, false);
    emit beginFileTransfer();
    log(QStringLiteral("Starte das runterladen der Properties (") + task.serverPath + QStringLiteral(") vom Server."));
}

void UpdateService::processFileReceiveSuccess()
{
    if (m_fileDownloadPhase)
        updateReceiveSuccess();
    else
        processTransferUpdateFile();
}

// Reads the downloaded description and fetches the program it names. An update is chosen when the
// Qt version and the build type are those of this client, otherwise an upgrade; a missing build
// type counts as equal. An unreadable description gives empty values: the Qt version differs, the
// upgrade path is empty, and the first check below refuses it.
void UpdateService::processTransferUpdateFile()
{
    if (m_finished)
        return;
    m_transferTask = TransferTask();
    m_transferTask.direction = krsGlobals::Download;
    const QSettings properties(folder() + QStringLiteral("/krs_properties"), QSettings::IniFormat);
    const bool sameToolkit = properties.value(QStringLiteral("INFOS/QtVersion")).toString() == QLatin1String(QT_VERSION_STR);
    const bool sameBuild = !properties.contains(QStringLiteral("INFOS/BuildType"))
        || properties.value(QStringLiteral("INFOS/BuildType")).toString() == clientBuildType();
    // Kept as a member because updateReceiveSuccess picks the program, its arguments and the
    // handling of the session by it.
    m_upgrade = !(sameToolkit && sameBuild);
    const QString name = properties.value(m_upgrade ? QStringLiteral("PATHS/UpgradePathNew")
                                                    : QStringLiteral("PATHS/UpdatePath"))
                             .toString();
    QString reason;
    if (fileExtension(name).isEmpty()) {
        reason = QStringLiteral("Die Update-Beschreibung nennt keine Datei.");
    } else if (!isAllowedProgram(name, QString(), &reason)) {
        // Programs of another platform are never fetched.
    } else {
        reason.clear();
    }
    if (!reason.isEmpty()) {
        log(reason, krsGlobals::Error);
        InteractionModel issue(text(90), text(90, true) + QLatin1Char(' ') + reason, krsGlobals::Error);
        issue.setFileName(sourceFile);
        failUpdate(issue, false);
        return;
    }
    if (m_upgrade) {
        QDir().mkpath(folder() + QStringLiteral("/installer"));
        m_transferTask.localPath = folder() + QStringLiteral("/installer/krs_upgrade");
    } else {
        m_transferTask.localPath = folder() + QStringLiteral("/krs_new");
    }
    m_transferTask.serverPath = serverFilePath(name, false);
    m_transferTask.transferNumber = 0;
    // Nothing beyond the size the login announced is taken; without one (0), the setting's bound.
    m_transferTask.sizeLimit = m_announcedSize != 0 ? qMin(qint64(m_announcedSize), updateSizeLimit())
                                                    : updateSizeLimit();
    m_fileDownloadPhase = true;
    m_dataTransferService->showProgressView(true, m_context);
    emit addFileTransferTask(m_transferTask, false);
    emit beginFileTransfer();
    log(QStringLiteral("Starte das Runterladen der Update/Upgrade Datei (") + m_transferTask.serverPath
        + QStringLiteral(") vom Server."));
}

// A setting of 50 gives 52428800 bytes. Zero, a negative number, text that is no number or absent
// settings give the default of 1024 MiB. Values are capped at 1048576 MiB before the
// multiplication, which would otherwise overflow for very large settings.
qint64 UpdateService::updateSizeLimit() const
{
    const QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    bool ok = false;
    const qint64 megabytes =
        settings ? settings->value(QStringLiteral("SYSTEM/UpdateSizeLimitMB")).toLongLong(&ok) : 0;
    return (ok && megabytes > 0 ? qMin<qint64>(megabytes, 1 << 20) : DefaultUpdateSizeLimitMb) * 1024 * 1024;
}

// Checks the file, starts it and closes the connection. The checks run from size to type to
// permissions, so a file is made executable only after it has passed the first two; the empty
// branch is right because isAllowedProgram has already written the reason. A rejected file is
// deleted before failUpdate brings the old version back.
void UpdateService::updateReceiveSuccess()
{
    if (m_finished)
        return;
    if (m_connection)
        m_dataTransferService->disconnectCommunicator(m_connection);

    // What arrived is started only when it is what the server announced: the size of a/4, a
    // program of this platform, made executable by us.
    const QString local = m_transferTask.localPath;
    const QFileInfo file(local);
    QString reason;
    if (m_announcedSize != 0 && file.size() != qint64(m_announcedSize)) {
        reason = QStringLiteral("Die Datei ") + local + QStringLiteral(" hat ") + QString::number(file.size())
            + QStringLiteral(" Bytes statt der angekündigten ") + QString::number(m_announcedSize) + QLatin1Char('.');
    } else if (!isAllowedProgram(m_transferTask.serverPath, local, &reason)) {
    } else if (!QFile::setPermissions(local, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::ExeOther)) {
        reason = QStringLiteral("Die Datei ") + local + QStringLiteral(" kann nicht ausführbar gemacht werden.");
    }
    if (!reason.isEmpty()) {
        log(reason, krsGlobals::Error);
        QFile::remove(local);
        InteractionModel issue(text(90), text(90, true) + QLatin1Char(' ') + reason, krsGlobals::Error);
        issue.setFileName(sourceFile);
        failUpdate(issue, false);
        return;
    }

    // The program to start is named after the running one: for /opt/krs/krs the base is "krs" and
    // an update starts /opt/krs/krs_new, which is where the download put it. Text behind the first
    // dot of the file name is dropped.
    const QFileInfo running(m_executable);
    const QString canonicalFolder = QFileInfo(running.canonicalFilePath()).absolutePath();
    const QString base = running.fileName().section(QLatin1Char('.'), 0, 0);
    const QString nativeFolder = QDir::toNativeSeparators(folder());
    QString program;
    QStringList arguments;
    if (m_upgrade) {
        program = QDir::toNativeSeparators(canonicalFolder + QStringLiteral("/installer/") + base + QStringLiteral("_upgrade"));
        const QString folderArgument = QStringLiteral("/D=\"") + nativeFolder + QLatin1Char('"');
        log(QStringLiteral("Upgrade Datei erfolgreich vom Server bezogen. Starte ") + program
            + QStringLiteral(" mit den Parametern ") + folderArgument + QStringLiteral(" um Upgrade einzuleiten."));
        arguments << folderArgument;
    } else {
        program = QDir::toNativeSeparators(canonicalFolder + QLatin1Char('/') + base + QStringLiteral("_new"));
        arguments << QStringLiteral("-update=0")
                  << QStringLiteral("-ppid=") + QString::number(processServices().currentProcessId())
                  << (m_context ? m_context->passOnArguments() : QString());
        log(QStringLiteral("Update Datei erfolgreich vom Server bezogen. Starte ") + program
            + QStringLiteral(" um Update einzuleiten."));
    }
    // Only an update gets the session, hence the negated flag. After a successful start m_finished
    // turns later failure and cancel reports into no-ops while the connection is being closed.
    if (startProgram(program, arguments, !m_upgrade, &reason)) {
        m_finished = true;
        processCloseConnection(true);
        return;
    }
    log(text(91) + QStringLiteral(". Error: ") + reason);
    // A new version that never ran is no version to keep beside the running one.
    if (!m_upgrade)
        QFile::remove(local);
    // The old version is not started again either: the program ends after closing.
    m_finished = true;
    InteractionModel issue(text(91), storedLongText(91) + QLatin1Char(' ') + reason, krsGlobals::Error);
    issue.setFileName(sourceFile);
    processShowMessageBox(issue);
    processCloseConnection(false);
}

bool UpdateService::startProgram(const QString &program, const QStringList &arguments, bool withSession,
                                 QString *reason)
{
    // The session goes in the environment: a command line is readable by every local user. An
    // installer gets no session at all.
    const QProcessEnvironment environment =
        withSession ? SessionHandover::environmentFor(hashText()) : QProcessEnvironment();
    return processServices().startDetached(program, arguments, environment, reason);
}

// Starts the present executable again as a separate process and hands it the session. A failure is
// only logged and returned, and failUpdate passes the result on as the outcome of the close.
bool UpdateService::restartOldVersion()
{
    const QStringList arguments{QStringLiteral("-restart"),
                                QStringLiteral("-ppid=") + QString::number(processServices().currentProcessId()),
                                m_context ? m_context->passOnArguments() : QString()};
    QString reason;
    const bool started = startProgram(m_executable, arguments, true, &reason);
    if (!started)
        log(QStringLiteral("Das Programm ") + m_executable + QStringLiteral(" konnte nicht gestartet werden: ") + reason,
            krsGlobals::Error);
    return started;
}

// Common end of all failures except a new program that does not start. m_finished is set before
// anything else because the dialog keeps handling events, and a second failure arriving meanwhile
// would show another dialog and start another process. With force the connection is already lost,
// so no end record is sent and the end is reported immediately as unsuccessful.
void UpdateService::failUpdate(const InteractionModel &issue, bool force)
{
    if (m_finished)
        return;
    m_finished = true;
    // The abort below must not count as a cancel by the person.
    if (m_worker)
        disconnect(m_worker, &DataTransferWorkerBase::transferCanceled, this, &UpdateService::updateCanceled);
    emit abortFileTransfer();
    if (m_connection)
        m_dataTransferService->disconnectCommunicator(m_connection);
    processShowMessageBox(issue);
    const bool started = restartOldVersion();
    if (force) {
        m_closeSuccess = false;
        processConnectionClosed();
    } else {
        processCloseConnection(started);
    }
}

// For three worker codes the long form of text 99 goes in front; its short form is the title offer
// uses for a folder that is not writable.
void UpdateService::updateReceiveFailed(int workerError, bool force)
{
    QString message = storedLongText(90);
    if (workerError == 2 || workerError == 5 || workerError == 13)
        message.prepend(storedLongText(99));
    InteractionModel issue(text(90), message, krsGlobals::Error);
    issue.setFileName(sourceFile);
    failUpdate(issue, force);
}

// Reached when the worker reports a cancel while the update is still undecided. The file is not
// used, and the old version is started after the closing has been set going.
void UpdateService::updateCanceled()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_connection)
        m_dataTransferService->disconnectCommunicator(m_connection);
    InteractionModel issue(text(89), storedLongText(89), krsGlobals::Information);
    issue.setFileName(sourceFile);
    processShowMessageBox(issue);
    processCloseConnection(false);
    restartOldVersion();
}

// --- showing issues and closing ------------------------------------------------------------

void UpdateService::processShowMessageBox(InteractionModel issue)
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(issue);
    runIssueDialog(issue, true);
    if (issue.opCode() == krsGlobals::ConnectionLost || issue.opCode() == krsGlobals::ConnectionClosed)
        processCloseConnection(false);
}

// Only begins the closing: the outcome is stored and the end record queued. updateSuccess follows
// from processConnectionClosed, when the connection reports its end or, if no such report comes,
// when the timer runs out after CloseDelayMs.
void UpdateService::processCloseConnection(bool success)
{
    log(QStringLiteral("Verbindung schliessen."));
    bcallTyp end;
    end.setHeader(EventRecord::Size, 'e', 2);
    end.bytes[EventRecord::Kind] = 3;
    emit sendPackage(end, -1);
    m_closing = true;
    m_closeSuccess = success;
    m_closeTimer.start();
}

// Reached from the connection's report, the timer, an error during closing and a forced failure.
// Whichever comes first emits updateSuccess with the stored outcome; the others return early.
void UpdateService::processConnectionClosed()
{
    m_closeTimer.stop();
    // The close timer and the connection's own report may both arrive: the end comes once.
    if (m_ended)
        return;
    m_ended = true;
    log(QStringLiteral("Verbindung wurde geschlossen."));
    emit updateSuccess(m_closeSuccess);
}

// While closing, an error is just another form of the expected end. When the outcome is decided
// but the closing has not begun, for instance with a failure dialog still open, it is ignored,
// because that path closes by itself.
void UpdateService::processConnectionError(QAbstractSocket::SocketError error, QString errMsg)
{
    Q_UNUSED(error)
    if (m_closing) {
        processConnectionClosed();
        return;
    }
    if (m_finished)
        return;
    InteractionModel issue(text(152), QStringLiteral("Fehler: ") + errMsg + QStringLiteral(". ") + text(152, true),
                           krsGlobals::Error);
    issue.setFileName(sourceFile);
    // The order counts: the message is shown and answered first, then errorOccured ends dialogs
    // that are still open, such as the update question, whose answer has become pointless. The
    // queued failure follows with force set, which restarts the old version and ends without
    // waiting for the connection.
    emit showIssue(issue);
    emit errorOccured(0);
    emit notifyUpdateFailed(0, true);
}
