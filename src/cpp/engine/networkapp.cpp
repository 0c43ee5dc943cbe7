/*
 * Runs one server program in the client, from the start record to the release of its windows. The
 * connection thread hands records to enqueueIncoming, which collects them under listenerMutex();
 * processPackages takes them over in the instance's own thread, and processPackage sends each to a
 * model, a transfer worker, a message or, failing those, the current view. The state in m_meta
 * steers start, reconnect and end, so methods set it before they start anything that reads it.
 * Answers leave through the sendPackage signals, which reach the connection only after
 * connectCommunicator has run. Closing normally goes from processClosingApplication, which asks
 * the server, to processApplicationClose, which tears down once.
 */
#include "engine/networkapp.h"
#include "engine/apptabwindow.h"

#include "controller/appcontroller.h"
#include "controller/screeninventory.h"
#include "model/iconcontainer.h"
#include "model/networkappmeta.h"
#include "model/specialappmodel.h"
#include "records/eventrecord.h"
#include "records/filerecords.h"
#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"
#include "service/customsplashscreen.h"
#include "service/datatransferdialog.h"
#include "service/datatransferservice.h"
#include "service/datatransferworker.h"
#include "service/iconreceiveworker.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "service/network/communicator.h"
#include "service/pickedpaths.h"
#include "service/sounds.h"
#include "service/transferpathguard.h"
#include "utilitys/cachefolder.h"
#include "utilitys/dispatcher.h"
#include "utilitys/krsglobals.h"
#include "view/app/networkappviewbase.h"
#include "view/app/networkappviewdefault.h"
#include "view/forms/framewidget.h"
#include "view/windows/asidewindow.h"
#include "view/windows/foregroundwindow.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/smartwindowstack.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>

namespace {

// A function-local static is built at its first use, so the factory can be set during start-up
// whatever the order of static initialisation. Until setViewFactory has run it is empty, which
// createView and createDefaultView test before they call it.
NetworkApp::ViewFactory &viewFactory()
{
    static NetworkApp::ViewFactory factory;
    return factory;
}

// Kinds of the e/2 events the instance sends itself.
constexpr int EndEventKindEmergency = 2;
constexpr int EndEventKindClosing = 3;
constexpr int EndEventKindActivity = 4;
constexpr int EndEventKindSounds = 14;

// c/1 bccprog, the program start.
constexpr int ProgramStartSize = 612;
constexpr int ProgramStartNumber = 8;
constexpr int ProgramStartEcho = 9;
constexpr int ProgramStartMode = 10;
constexpr int ProgramStartReconnect = 12;
// The fields follow each other without a gap: session 20 + 48 = 68, name 68 + 32 = 100, parameters
// 100 + 512 = 612, the size of the record. A changed width moves every offset after it.
constexpr int ProgramStartSession = 20;
constexpr int SessionLength = 48;
constexpr int ProgramStartName = 68;
constexpr int ProgramNameWidth = 32;
constexpr int ProgramStartParameters = 100;
constexpr int ProgramParametersWidth = 512;
// processStartAppConnection picks the mode from the state: NotInitialized gives 0,
// ProgramReconnect 1, SessionReconnect 2 and Connecting, which setProgramRecord sets, 3.
constexpr int StartModeNew = 0;
constexpr int StartModeProgramReconnect = 1;
constexpr int StartModeSessionReconnect = 2;
constexpr int StartModeFromProgram = 3;
// The program start travels compressed and never ciphered: the server reads it so.
constexpr int ProgramStartOptions = 2;

// b/1 bcbprog, the program record.
constexpr int ProgramServerValue = 56;
constexpr int ProgramEcho = 61;
constexpr int ProgramStartsAnother = 62;
constexpr int ProgramReconnectByte = 63;
// Name, title and tooltip lie back to back: 64 + 32 = 96, 96 + 128 = 224, and the tooltip ends at
// 224 + 512 = 736. A shorter record gives an empty text for each field that does not fit whole.
constexpr int ProgramName = 64;
constexpr int ProgramTitle = 96;
constexpr int ProgramTitleWidth = 128;
constexpr int ProgramToolTip = 224;
constexpr int ProgramToolTipWidth = 512;

// r/2 bcrbprog, the answer to a program record.
constexpr int ProgramReplySize = 268;

// s/1 bcsreply, the start reply.
constexpr int ReplyKind = 9;
constexpr int ReplyRefused = 11;

// b/3 bcbende, the end record.
constexpr int EndFlags = 8;
// b/4 bcbfsize: bit 0 of byte 10 asks for no answer.
constexpr int FontSizeFlags = 10;

// w/1 bcwwin, the window record.
constexpr int WindowX = 16;
// Position, size and least size are doubles in millimetres, eight bytes each (16, 24, 32, 40 and
// 88, 96). The window number at 48 and the function, font and flag bytes after it are integers.
constexpr int WindowY = 24;
constexpr int WindowWidth = 32;
constexpr int WindowHeight = 40;
constexpr int WindowEvnr = 48;
constexpr int WindowFunction = 53;
constexpr int WindowFontFlags = 54;
constexpr int WindowFlags = 56;
constexpr int WindowChildFlags = 63;
constexpr int WindowMinWidth = 88;
constexpr int WindowMinHeight = 96;
constexpr int WindowTitle = 120;
constexpr int WindowTitleWidth = 128;
// Close or update set means that the record concerns a view itself, and processWindowRecord
// handles it; with neither, the record describes a window inside the current view and goes to
// renderModel.
constexpr quint8 WindowFlagClose = 0x01;
constexpr quint8 WindowFlagUpdate = 0x08;
constexpr quint8 WindowFlagProgramTab = 0x10;
constexpr quint8 WindowFlagOverMain = 0x20;
constexpr quint8 WindowFontFollowsFactor = 0x40;
// Window functions of the print run and the PDF run.
constexpr quint8 WindowFunctionPrint = 9;
constexpr quint8 WindowFunctionPdf = 16;
// Window functions that close a window.
constexpr quint8 WindowFunctionClose = 2;
constexpr quint8 WindowFunctionCloseWindow = 7;

// f/10 bcfcmd: command 8192 selects the current view.
constexpr int CommandCode = 8;
constexpr int CommandView = 12;
constexpr qint32 CommandSelectView = 8192;

// f/18 bcfsound.
constexpr int SoundNumber = 8;

// c/7 bccicocheck.
constexpr int IconCheckSize = 32;
constexpr int IconCheckModel = 8;
constexpr int IconCheckModelWidth = 16;
constexpr int IconCheckTime = 24;

// c/5 bccfile, the file command of the server, laid out like the client's request.
constexpr int FileCommandMode = 8;
constexpr int FileCommandFlags = 9;
constexpr int FileCommandOption10 = 10;
constexpr int FileCommandOption11 = 11;
constexpr int FileCommandOption16 = 16;
constexpr int FileCommandOption20 = 20;
constexpr quint8 FileModeDownload = 2;
constexpr quint8 FileFlagDirectory = 4;
// e/1 bceerror, the answer to a file command that is refused or failed.
constexpr int ErrorRecordSize = 528;
constexpr int ErrorRecordCode = 8;
constexpr int ErrorRecordKind = 12;
// The text takes the rest of the record: 16 + 512 = 528. writeBlankPaddedField fills it to that
// width.
constexpr int ErrorRecordText = 16;
constexpr int ErrorRecordTextWidth = 512;
constexpr quint8 ErrorRecordKindFile = 12;
// Where s/10 and d/2 carry their transfer number.
constexpr int AnswerTransferNumber = 20;
constexpr int ChunkTransferNumber = 8;

// Transfers the server orders carry window number 0, which their records come back with.
constexpr int MainWindowNumber = 0;

// Client texts.
constexpr int TextAllClose = 67;
constexpr int TextAllIssuesConfirmed = 69;
constexpr int TextProgramClose = 116;
constexpr int TextInternalPrograms = 117;
constexpr int TextExternalOpen = 68;
constexpr int TextConnectionLost = 153;
constexpr int TextEndProgram = 180;
constexpr int TextTargetMissing = 181;
constexpr int TextNoMainWindowAfterStart = 185;
// Some text numbers serve as answer values too: processAppStartWWinTimeout and processEmbeddedApps
// compare the result of askQuestion with the number of the button's text. Two buttons of one
// question therefore need different texts.
constexpr int TextAnswerEnd = 186;
constexpr int TextAnswerWait = 187;
constexpr int TextStartTimeout = 188;
constexpr int TextTransferCancelled = 196;
constexpr int TextProcessingError = 210;
constexpr int TextNoMainWindow = 213;
constexpr int TextNotImplemented = 217;
constexpr int TextFileTransfer = 236;

// Zero must stay free among the answers: askQuestion returns it when the dialog cannot take the
// question, and askAfterConnectionError then ends the program through its default branch.
constexpr int AnswerReconnect = 1;
constexpr int AnswerSessionReconnect = 2;
constexpr int AnswerCloseProgram = 3;
constexpr int AnswerCloseAll = 4;

// Fills in only the header and the kind. sendCompletionEvent adds window, element and source,
// processSoundInit adds a folder, while the closing, emergency and activity events go out as they
// are.
bcallTyp eventRecord(int kind)
{
    bcallTyp record;
    record.setHeader(EventRecord::Size, 'e', 2);
    record.bytes[EventRecord::Kind] = char(kind);
    return record;
}

// Copied bytewise because an offset need not suit the alignment of T. T decides how many bytes are
// written, so callers spell it out, as in put<qint32>; offset plus that size must stay within the
// record.
template <typename T>
void put(bcallTyp &record, int offset, T value)
{
    std::memcpy(record.bytes + offset, &value, sizeof value);
}

// Read unsigned, so a byte such as 0x80 compares as 128 and not as a negative number, and flag
// tests work on the plain bits.
quint8 byteAt(const ZWQobject &record, int offset)
{
    return record.value<quint8>(offset);
}

// A field counts only when the record holds all of it: the window title at 120 with width 128
// needs 248 bytes, otherwise the text is empty. Blanks go at both ends here, unlike in textAtUtf8.
QString textAt(const ZWQobject &record, int offset, int width)
{
    if (offset + width > record.recordSize())
        return QString();
    return krsGlobals::readTextField(record.getPackage() + offset, width).trimmed();
}

// The program record's texts are UTF-8; like every text field they lose their trailing blanks
// only.
QString textAtUtf8(const ZWQobject &record, int offset, int width)
{
    if (offset + width > record.recordSize())
        return QString();
    return krsGlobals::readTextFieldUtf8(record.getPackage() + offset, width);
}

} // namespace

// The factory is shared by all instances and applies to views made from now on. It has to be set
// before the first window record arrives, or createView answers that record with a processing
// error.
void NetworkApp::setViewFactory(ViewFactory factory)
{
    viewFactory() = std::move(factory);
}

// Makes a thread that does not run yet; setCommunicator starts it once a connection has moved in.
// m_meta has to exist first, because name(), state() and prefix() read it without a test, and the
// thread before initialise(), which moves the dispatcher into it.
NetworkApp::NetworkApp(int appId, GlobalContext *context, QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_transferTimeoutMs(DataTransferWorker::ServerTimeoutMs)
    , m_context(context)
{
    m_meta = QSharedPointer<NetworkAppMeta>::create(appId, krsGlobals::NotInitialized, QString());
    m_connectionThread = new QThread(this); // owned by the instance
    initialise();
}

// Takes over a thread and a connection that are already in use, so the start record goes out at
// once instead of waiting for socketConnectionSuccess. connectCommunicator must come before
// processStartAppConnection: until then sendPackage has no receiver and the start record would be
// lost. The connection lives in the other thread, hence the queued call of attach.
NetworkApp::NetworkApp(int appId, GlobalContext *context, QThread *thread, Communicator *connection,
                       QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_transferTimeoutMs(DataTransferWorker::ServerTimeoutMs)
    , m_context(context)
{
    m_meta = QSharedPointer<NetworkAppMeta>::create(appId, krsGlobals::NotInitialized, QString());
    m_connectionThread = thread;
    m_connectionThread->setParent(this); // owned by the instance from now on
    initialise();
    m_communicator = connection;
    connectCommunicator(connection, defaultAppStartTimeoutMs);
    QMetaObject::invokeMethod(connection, "attach", Qt::QueuedConnection);
    processStartAppConnection();
    if (m_context)
        m_context->registerNetworkApp(uint(m_appId), this);
}

// The order carries the teardown: first the dispatcher lets go, then the timers stop, then the
// thread ends, and only after that are the views, the dialogs and the waiting records released, so
// neither a timer nor a new record meets a half-released instance.
NetworkApp::~NetworkApp()
{
    announceRemoval();
    m_appStartTimeout.stop();
    m_appCloseTimeout.stop();
    m_multiPurposeTimeout.stop();
    const bool threadStarted = m_connectionThread->isRunning() || m_connectionThread->isFinished();
    m_connectionThread->quit();
    // The connection may sit in a socket wait of up to 30 s (a server that stopped reading):
    // the window must not freeze that long. A thread that does not end in time is left to end
    // on its own and then releases itself, its connection and its dispatcher; the dispatcher
    // let go of this instance with aboutToRemove above.
    if (!m_connectionThread->wait(connectionEndWaitMs)) {
        log(prefix() + QStringLiteral("]: Verbindungsthread beendet sich nicht; er wird sich selbst ueberlassen."),
            krsGlobals::Warning);
        // Without this the QObject base would delete the thread as a child while it still runs,
        // which Qt ends with an abort.
        m_connectionThread->setParent(nullptr);
        connect(m_connectionThread, &QThread::finished, m_connectionThread, &QObject::deleteLater);
    }
    // A thread that never ran never ends either: its dispatcher is released here.
    if (!threadStarted)
        delete m_dispatcher;
    m_communicator = nullptr;
    if (m_issueManager)
        m_issueManager->closeAllIssues();
    for (NetworkAppViewBase *view : qAsConst(m_views))
        releaseView(view);
    m_views.clear();
    m_windowStack->closeAllWindows();
    if (m_context)
        m_context->removeProgramModel(m_appId);
    delete m_fileDialog;
    m_splash.reset();
    dropIncoming();
    // The contexts of print runs go after the views released above, at the same later turn of
    // the event loop: a run's form, deleted with its view, still measures with its context.
    if (m_ownsContext)
        m_context->setParent(this);
    // setGlobalContext makes each replaced context a child of the instance, and the line above
    // adds the current one if it is owned. They lose their parent here because the QObject base
    // would otherwise delete them at once, before the views that were only marked for deletion.
    for (GlobalContext *adopted : findChildren<GlobalContext *>(QString(), Qt::FindDirectChildrenOnly)) {
        adopted->setParent(nullptr);
        adopted->deleteLater();
    }
    setDisabled(true);
}

// Shared by both constructors, before a connection is known. The window stack comes before the
// issue manager, which is given it, and the context may be null, so everything that uses it is
// tested.
void NetworkApp::initialise()
{
    const QString number = QString::number(m_appId);
    setObjectName(QStringLiteral("NetworkApp ") + number);
    m_incoming.reserve(100);
    m_windowStack = new SmartWindowStack(this); // owned by the instance
    m_windowStack->setObjectName(QStringLiteral("DialogWindowStack AppId:") + number);
    m_connectionThread->setObjectName(QStringLiteral("Communcator Thread ") + number);
    m_splash = std::make_unique<CustomSplashScreen>();
    connect(m_splash.get(), &CustomSplashScreen::notifySplashClosed, this, &NetworkApp::hideApplicationStartSplash);

    // Queued for two reasons: the signal is emitted in the connection thread while the records
    // belong to this one, and processPackages emits it itself to come back after other events have
    // had their turn.
    connect(this, &NetworkApp::packagesEnqueued, this, &NetworkApp::processPackages, Qt::QueuedConnection);
    connect(this, &NetworkApp::applicationClosed, this, &NetworkApp::unbindApplication);
    m_changeMouseTimer.setObjectName(QStringLiteral("NetworkApp::changeMouseTimer"));
    // Each run of processPackages starts this timer and stops it at the end, so short runs show no
    // wait cursor. It can fire during a long run because that run lets events through between
    // records.
    m_changeMouseTimer.setInterval(waitCursorDelayMs);
    connect(&m_changeMouseTimer, &QTimer::timeout, this, &NetworkApp::processSetWaitCursor);
    m_busyRetry.setSingleShot(true);
    m_busyRetry.setTimerType(Qt::PreciseTimer);
    m_busyRetry.setInterval(busyRetryMs);
    connect(&m_busyRetry, &QTimer::timeout, this, &NetworkApp::processPackages);
    // Emitted in the connection thread; the stop happens in the timer's.
    connect(this, &NetworkApp::stopCloseTimer, this, [this] {
        m_appCloseTimeout.stop();
        m_closeTimerRunning = false;
    }, Qt::QueuedConnection);
    // One timer serves two purposes: the delay before the start splash and the delay before
    // processEmbeddedApps asks about child programs. Whoever starts it sets the interval and has
    // to make sure that only its own slot is connected.
    m_multiPurposeTimeout.setObjectName(QStringLiteral("NetworkApp::MultiPurposeTimeout"));
    m_multiPurposeTimeout.setSingleShot(true);
    m_multiPurposeTimeout.setInterval(splashDelayMs);
    m_appCloseTimeout.setObjectName(QStringLiteral("NetworkApp::appCloseTimeout"));
    m_appCloseTimeout.setSingleShot(true);
    m_appCloseTimeout.setInterval(appCloseTimeoutMs);
    connect(&m_appCloseTimeout, &QTimer::timeout, this, &NetworkApp::processCloseTimeout, Qt::UniqueConnection);
    m_appStartTimeout.setObjectName(QStringLiteral("NetworkApp::appStartTimeout"));
    m_appStartTimeout.setSingleShot(true);
    m_appStartTimeout.setInterval(defaultAppStartTimeoutMs);
    connect(&m_appStartTimeout, &QTimer::timeout, this, &NetworkApp::processAppStartTimeout, Qt::UniqueConnection);

    // The manager takes the messages while a view exists. Its last signal, notifyAllIssuesClosed,
    // is what lets a postponed end of the program go on.
    m_issueManager = new IssueManager(uint(m_appId), m_windowStack, m_context, this); // child of the instance
    connect(m_issueManager, &IssueManager::emergencyClose, this, &NetworkApp::processEmergencyClose);
    connect(m_issueManager, &IssueManager::sendEvent, this, [this](const bcallTyp &record) { emit sendPackage(record, -1); });
    connect(m_issueManager, &IssueManager::notifyAllIssuesClosed, this, &NetworkApp::processAllIssuesClosed,
            Qt::UniqueConnection);

    // Created without a parent, since Qt refuses to move an object with a parent to another
    // thread. The listener is entered before the move, so no record can pass the dispatcher
    // without finding this instance.
    m_dispatcher = new Dispatcher(m_appId); // owned by the thread's finished() below
    m_dispatcher->addListener(this, Dispatcher::Priority1);
    m_dispatcher->moveToThread(m_connectionThread);
    // A running thread has already emitted started(), and a connection to it would never fire; the
    // slot is then queued directly. A fresh thread gets the connection and runs it as soon as it
    // starts.
    if (m_connectionThread->isRunning())
        QMetaObject::invokeMethod(m_dispatcher, "initDispatcher", Qt::QueuedConnection);
    else
        connect(m_connectionThread, &QThread::started, m_dispatcher, &Dispatcher::initDispatcher, Qt::QueuedConnection);
    connect(m_connectionThread, &QThread::finished, m_dispatcher, &QObject::deleteLater);
    connect(m_dispatcher, &Dispatcher::error, this, &NetworkApp::showUnaskedIssue);

    if (m_context)
        connect(m_context, &GlobalContext::notifyModelReceived, this, &NetworkApp::processModelUpdate);
}

QString NetworkApp::name() const
{
    return m_meta->name;
}

krsGlobals::NetworkAppState NetworkApp::state() const
{
    return m_meta->state;
}

// Leaves the bracket open on purpose of its callers, which append the rest: name "ABC" with number
// 7 gives "ABC [7", and the log line continues with "]: ".
QString NetworkApp::prefix() const
{
    return m_meta->name + QStringLiteral(" [") + QString::number(m_appId);
}

QString NetworkApp::text(int number) const
{
    return m_context ? m_context->tr(number) : QString();
}

QString NetworkApp::longText(int number) const
{
    return m_context ? m_context->trl(number) : QString();
}

void NetworkApp::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(text, type);
}

// The context given to a constructor is not owned, each one set here is. With A from the
// constructor, setting B leaves A alone and owns B; setting C then keeps B as a child until the
// instance ends. Null or the same context changes nothing, so the current one can never be put
// aside as an earlier one.
void NetworkApp::setGlobalContext(GlobalContext *context)
{
    if (!context || context == m_context)
        return;
    // An earlier run's form may still use the context it was built with: it stays until the
    // instance ends.
    if (m_ownsContext)
        m_context->setParent(this);
    m_context = context;
    m_ownsContext = true;
    context->setObjectName(QStringLiteral("Context for ") + objectName());
    emit communicatorSetNewContext(context);
}

void NetworkApp::setName(const QString &name)
{
    m_meta->name = name;
    emit m_meta->notifyDataChanged();
}

// Prepares an instance for a program that the server asked for, before its connection opens. The
// state Connecting makes processStartAppConnection send the name, the echo byte and the reconnect
// byte stored here instead of the host's program and parameters.
void NetworkApp::setProgramRecord(const ZWQobject &record)
{
    processStateChanged(krsGlobals::Connecting);
    m_meta->serverValue = record.value<qint32>(ProgramServerValue);
    m_meta->echoByte = byteAt(record, ProgramEcho);
    m_meta->reconnectByte = byteAt(record, ProgramReconnectByte);
    m_meta->name = textAtUtf8(record, ProgramName, ProgramNameWidth);
    m_meta->title = textAtUtf8(record, ProgramTitle, ProgramTitleWidth);
    m_meta->toolTipText = textAtUtf8(record, ProgramToolTip, ProgramToolTipWidth);
    emit m_meta->notifyDataChanged();
}

// The state is stored before the signal goes out, so a receiver that asks state() is answered from
// the updated m_meta.
void NetworkApp::processStateChanged(krsGlobals::NetworkAppState state)
{
    m_meta->processChangeState(state);
    emit stateChanged(m_appId, state);
}

void NetworkApp::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                    const QString &name)
{
    Q_UNUSED(change)
    Q_UNUSED(name)
    if (int(type) == 9)
        processStateChanged(krsGlobals::Working);
}

// ---- connection ------------------------------------------------------------------------------

void NetworkApp::setCommunicator(Communicator *connection, int appStartTimeout)
{
    if (!connection) {
        log(prefix() + QStringLiteral("]: Communicator ist nicht valide."));
        return;
    }
    m_communicator = connection;
    // An object with a parent cannot change its thread. From here on the connection belongs to the
    // thread, whose finished() releases it.
    connection->setParent(nullptr);
    log(prefix() + QStringLiteral("]: Communicator für App wird in ein eigenen Thread verschoben..."));
    connection->moveToThread(m_connectionThread);
    // Slots of one signal run in the order they were connected, so the connection is initialised,
    // attached and only then opened, all in its own thread. The thread starts after
    // connectCommunicator, or an early success of the socket would find nobody listening.
    connect(m_connectionThread, &QThread::started, connection, &Communicator::init, Qt::QueuedConnection);
    connect(m_connectionThread, &QThread::started, connection, &Communicator::attach, Qt::QueuedConnection);
    connect(m_connectionThread, &QThread::started, connection, qOverload<>(&Communicator::openConnection),
            Qt::QueuedConnection);
    // Connected before deleteLater, so the connection is detached while it still exists.
    connect(m_connectionThread, &QThread::finished, connection, &Communicator::detach);
    connect(m_connectionThread, &QThread::finished, connection, &QObject::deleteLater);
    connectCommunicator(connection, appStartTimeout);
    m_connectionThread->start(QThread::InheritPriority);
    log(prefix() + QStringLiteral("]: hat Communicator erhalten. Verbinde zum Host..."));
}

// Both ways to a connection end here. The two objects live in different threads, so the signals
// between them are queued; arguments travel as copies and every slot runs in the thread of its
// receiver.
void NetworkApp::connectCommunicator(Communicator *connection, int appStartTimeout)
{
    connection->setDispatcher(m_dispatcher);
    // What the icon receiver sends (the icon check) goes out on every program connection, and
    // icon records are taken by the client's one icon receiver before the instance sees them.
    if (m_context && m_context->getDataTransferService())
        m_context->getDataTransferService()->connectCommunicator(connection);
    // The dispatcher's lists take listeners from any thread.
    if (m_context && m_context->getIconReceiver())
        m_dispatcher->addListener(m_context->getIconReceiver(), Dispatcher::Priority3);
    // Only prepared here: the timer starts when the start record is sent, so the time for opening
    // the socket does not count.
    m_appStartTimeout.setSingleShot(true);
    m_appStartTimeout.setInterval(appStartTimeout);
    log(prefix() + QStringLiteral("]: Signals & Slots mit dem Communicator werden Verbunden."));
    // Records arrive through the dispatcher only: the connection's packageReceived stays
    // unconnected, so no record can reach the instance twice.
    m_startConnection = connect(connection, &Communicator::socketConnectionSuccess, this,
                                &NetworkApp::processStartAppConnection, Qt::QueuedConnection);
    connect(this, &NetworkApp::sendPackage, connection, qOverload<bcallTyp, int>(&Communicator::sendPackage),
            Qt::QueuedConnection);
    connect(this, &NetworkApp::sendPackages, connection, &Communicator::sendPackages, Qt::QueuedConnection);
    connect(this, &NetworkApp::reconnectToHost, connection, &Communicator::processReconnect, Qt::QueuedConnection);
    connect(this, &NetworkApp::disconnectFromRemoteApp, connection, &Communicator::closeConnection, Qt::QueuedConnection);
    connect(this, &NetworkApp::communicatorSetNewContext, connection, &Communicator::communicatorSetNewContext,
            Qt::QueuedConnection);
    // Kept so that processApplicationClose can cut it: once the program closes, an error from the
    // ending socket must not start the questions about a lost connection.
    m_errorConnection = connect(connection, &Communicator::errorOccurred, this, &NetworkApp::receivedSocketErrors,
                                Qt::QueuedConnection);
    connect(connection, &Communicator::showIssue, this, &NetworkApp::showUnaskedIssue, Qt::QueuedConnection);
    connect(connection, &Communicator::connectionClosed, this, &NetworkApp::processConnectionLost, Qt::QueuedConnection);
}

// Runs for the first connection and again after every reconnect; the state set beforehand decides
// what the record says.
void NetworkApp::processStartAppConnection()
{
    if (m_communicator) {
        const Host host = m_communicator->host();
        log(prefix() + QStringLiteral("]: Verbindung zum Host:") + host.name() + QLatin1Char(' ')
                + host.getAddress().toString() + QStringLiteral(" Port:") + QString::number(host.getPort())
                + QStringLiteral(" erfolgreich."),
            krsGlobals::Information);
    }
    // One start record for each connection: reconnect() makes this link again when it is needed.
    disconnect(m_startConnection);

    bcallTyp record;
    record.setHeader(ProgramStartSize, 'c', 1);
    // Only the low byte of the number fits: program 300 travels as 44.
    record.bytes[ProgramStartNumber] = char(m_appId & 0xff);
    QByteArray session;
    if (AppController *controller = AppController::getInstance())
        session = controller->getSession();
    // The session of the controller comes first, that of the connection stands in when the
    // controller is absent or has none. At most 48 bytes are copied, and an empty session leaves
    // the field as it is.
    if (session.isEmpty() && m_communicator)
        session = m_communicator->session();
    std::memcpy(record.bytes + ProgramStartSession, session.constData(), size_t(qMin(SessionLength, session.size())));
    // Sends back what an earlier program record of the server stored in m_meta. The parameters are
    // left out: only a new start takes them, from the host.
    const auto fromMeta = [this, &record](int mode) {
        record.bytes[ProgramStartMode] = char(mode);
        record.bytes[ProgramStartEcho] = char(m_meta->echoByte);
        record.bytes[ProgramStartReconnect] = char(m_meta->reconnectByte);
        krsGlobals::writeTextField(m_meta->name, record.bytes + ProgramStartName, ProgramNameWidth);
    };
    const QString logPrefix = m_context ? m_context->logPrefix(m_appId) : prefix() + QStringLiteral("]: ");
    switch (state()) {
    case krsGlobals::NotInitialized: {
        const Host host = m_communicator ? m_communicator->host() : Host();
        record.bytes[ProgramStartMode] = char(StartModeNew);
        krsGlobals::writeTextField(host.program(), record.bytes + ProgramStartName, ProgramNameWidth);
        krsGlobals::writeTextField(host.programParameters(), record.bytes + ProgramStartParameters,
                                   ProgramParametersWidth);
        processStateChanged(krsGlobals::Connecting);
        break;
    }
    case krsGlobals::Connecting:
        fromMeta(StartModeFromProgram);
        break;
    case krsGlobals::ProgramReconnect:
        fromMeta(StartModeProgramReconnect);
        log(logPrefix + QStringLiteral(" leite ein Programm-Reconnent mit CProg ein."));
        break;
    case krsGlobals::SessionReconnect:
        fromMeta(StartModeSessionReconnect);
        log(logPrefix + QStringLiteral(" leite ein Session-Reconnent mit CProg ein."));
        break;
    default:
        break;
    }
    emit sendPackage(record, ProgramStartOptions);
    // Stopped by the start reply, by the window record, by a socket error or by the end of the
    // program, whichever comes first.
    m_appStartTimeout.start();
}

// No start reply came in time. interval() still holds the whole period after the timer has fired,
// so 30000 is reported as 30 s. The close is not forced and so lets messages of the issue manager
// be read first.
void NetworkApp::processAppStartTimeout()
{
    const int seconds = m_appStartTimeout.interval() / 1000;
    showUnaskedIssue(InteractionModel(name() + QStringLiteral(": Error"),
                                      name() + QStringLiteral(" - ") + m_meta->title + longText(TextStartTimeout)
                                          + QStringLiteral(" (") + QString::number(seconds) + QStringLiteral("s)"),
                                      krsGlobals::Error));
    processApplicationClose(false);
}

// The server accepted the start but sent no window. Waiting on does not start the timer again, so
// the question comes once; when the question could not be shown, the 0 from askQuestion matches
// neither answer and the program keeps running.
void NetworkApp::processAppStartWWinTimeout()
{
    const int seconds = m_appStartTimeout.interval() / 1000;
    InteractionModel::AnswerList answers;
    answers.append(InteractionModel::Answer(text(TextAnswerEnd), TextAnswerEnd));
    answers.append(InteractionModel::Answer(text(TextAnswerWait), TextAnswerWait));
    InteractionModel question(name() + QStringLiteral(": Error "),
                              name() + QStringLiteral(" - ") + m_meta->title + QLatin1Char(' ')
                                  + QString::number(seconds) + QLatin1Char(' ') + longText(TextNoMainWindowAfterStart),
                              answers, krsGlobals::Error, 0, 0);
    const int answer = askQuestion(question, true);
    if (answer == TextAnswerEnd) {
        processApplicationClose(false);
    } else if (answer == TextAnswerWait) {
        m_appStartTimeout.stop();
    }
}

// Returns the value of the chosen answer, or 0 when the dialog rejects the question. Events go on
// while it waits, so timers, records and connection signals may change the state before it
// returns; callers set whatever those must see before they call.
int NetworkApp::askQuestion(const InteractionModel &question, bool unasked)
{
    NetworkAppViewBase *view = currentView();
    QWidget *owner = view ? view->window() : nullptr;
    auto *content = new FrameWidget(0, m_appId, m_context, 1); // owned by the dialog below
    QPointer<InteractiveDialog> dialog = new InteractiveDialog(content, owner, owner); // released below
    QString error;
    if (!dialog->processInteractionModel(question, error)) {
        log(prefix() + QStringLiteral("]: ") + error, krsGlobals::Error);
        delete dialog;
        return 0;
    }
    // Raised by the connection or a timer while the person types: the question waits beside their
    // window, so that no letter on its way answers it, and covers the window once turned to.
    const bool aside = unasked && AsideWindow::personTypes();
    if (aside)
        connect(dialog, &InteractiveDialog::turnedTo, this, [this, dialog] {
            if (dialog)
                m_windowStack->pushWindow(dialog);
        });
    else
        m_windowStack->pushWindow(dialog);
    const int answer = aside ? dialog->execAside() : dialog->execDialog();
    // The dialog may have been deleted while it waited, which the QPointer shows. One that stood
    // aside and was never turned to is not on the stack, hence the second test.
    if (dialog) {
        if (m_windowStack->contains(dialog))
            m_windowStack->removeWindow(dialog, false);
        dialog->deleteLater();
    }
    return answer;
}

// The tests go from nothing to say to a question: an ending program ignores the error, one already
// NotConnected has been told, one without a view can only report and end, a print run postpones
// the question, and only then is the person asked.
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
    if (closeWithNobodyToAsk(errorMessage))
        return;
    for (NetworkAppViewBase *view : qAsConst(m_views)) {
        // A question now would disturb the run. The state Closing together with the stored message
        // tells processPrintWindowClosed to ask when the last run has ended.
        if (view->isPrinting()) {
            log(prefix() + QStringLiteral("]: networkapp: Print ist noch aktiv."));
            processStateChanged(krsGlobals::Closing);
            // Asked once the run's window has gone.
            m_errorDuringPrint = errorMessage;
            m_hasErrorDuringPrint = true;
            return;
        }
    }
    askAfterConnectionError(errorMessage);
}

// True means that the error is dealt with and the caller must stop. A question needs a current
// view and all models of the context; a connection lost before the first window therefore ends the
// program with a message only.
bool NetworkApp::closeWithNobodyToAsk(const QString &errorMessage)
{
    if (m_context && m_context->allModelsReady() && currentView())
        return false;
    // Nobody to ask: the program reports the lost connection and ends.
    showUnaskedIssue(InteractionModel(text(TextConnectionLost),
                                      name() + QLatin1Char(' ') + longText(TextConnectionLost) + QLatin1Char('\n')
                                          + errorMessage,
                                      krsGlobals::Error));
    processApplicationClose(false);
    return true;
}

void NetworkApp::askAfterConnectionError(const QString &errorMessage)
{
    const QString title = text(TextConnectionLost);
    const QString message = name() + QLatin1Char(' ') + longText(TextConnectionLost) + QLatin1Char('\n') + errorMessage;
    // Set before the question, because events go on while it is open: a second socket error then
    // finds NotConnected and is ignored instead of opening a second question.
    processStateChanged(krsGlobals::NotConnected);
    log(prefix() + QStringLiteral("]: Zeigen dem Benutzer moegliche Optionen: Reconnect(1), Close(3), AllClose(4)"));
    InteractionModel::AnswerList answers;
    answers.append(InteractionModel::Answer(text(TextEndProgram), AnswerCloseProgram));
    answers.append(InteractionModel::Answer(text(TextAllClose), AnswerCloseAll));
    const InteractionModel question(title, message + QStringLiteral("\nWie soll weiter verfahren werden?"), answers,
                                    krsGlobals::Error, 0, 0);
    switch (askQuestion(question, true)) {
    case AnswerReconnect:
        log(prefix() + QStringLiteral("]: Benutzer hat sich fuer Reconnect(1) entschieden."));
        processStateChanged(krsGlobals::ProgramReconnect);
        reconnect();
        break;
    case AnswerSessionReconnect:
        log(prefix() + QStringLiteral("]: Benutzer hat sich fuer Session Reconnect(2) entschieden."));
        processStateChanged(krsGlobals::SessionReconnect);
        reconnect();
        break;
    case AnswerCloseProgram:
        log(prefix() + QStringLiteral("]: Benutzer hat sich fuer Programmende(3) entschieden."));
        processApplicationClose(true);
        break;
    case AnswerCloseAll:
        log(prefix() + QStringLiteral("]: Benutzer hat sich fue alle Programme beenden(4) entschieden."));
        emit closeAllApplications();
        break;
    default:
        log(prefix() + QStringLiteral("]: Kann Benutzer anwort für ein Reconnect fehlschalag nicht zuordnen. Benutze "
                                      "Programm beenden"),
            krsGlobals::Warning);
        processClosingApplication(false);
        break;
    }
}

// The state must already be one of the reconnect states, since processStartAppConnection reads the
// start mode from it. The unique connection keeps a repeated call from sending two start records.
// The views stay disabled so that no input is made without a connection; processStartReply enables
// the current one again.
void NetworkApp::reconnect()
{
    if (m_communicator)
        m_startConnection = connect(m_communicator, &Communicator::socketConnectionSuccess, this,
                                    &NetworkApp::processStartAppConnection,
                                    static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    for (NetworkAppViewBase *view : qAsConst(m_views))
        view->setEnabled(false);
    emit reconnectToHost();
}

// Only in WaitingForEnd is the hang-up taken as the server's answer to the closing event, and the
// program ends without waiting for the close timer. Other states are just logged here; real
// failures come through receivedSocketErrors.
void NetworkApp::processConnectionLost()
{
    switch (state()) {
    case krsGlobals::WaitingForEnd:
        log(prefix() + QStringLiteral("]: wartet auf Programmende und die Verbindung zum Server wurde getrennt."));
        processApplicationClose(false);
        break;
    case krsGlobals::Closed:
        log(prefix() + QStringLiteral("]: wird geschlossen und die Verbindung zum Server wurde geschlossen."));
        break;
    default:
        log(prefix() + QStringLiteral("]: verbindung zum Host wurde geschlossen ohne das ein Programmende eingeleitet "
                                      "wurde."));
        break;
    }
}

// Programs below the state Active stay silent unless a ping was forced. The force lasts for one
// ping and is then used up.
void NetworkApp::sendActivityPing()
{
    if (!m_forcePing && state() < krsGlobals::Active)
        return;
    log(prefix() + QStringLiteral("]: sende Aktivitaetsbenachrichtigung an die RemoteApp"));
    emit sendPackage(eventRecord(EndEventKindActivity), -1);
    m_forcePing = false;
}

void NetworkApp::forceSendActivityPing()
{
    m_forcePing = true;
}

// ---- hand-over from the connection thread ---------------------------------------------------

ThreadSafeDataInterface::ProcessReturnCode NetworkApp::canProcessData(ZWQobject *)
{
    // Claims every record it is offered without looking at it. Kinds that nothing here handles are
    // sorted out later by processPackage, in the instance's own thread.
    return TakenEndOffer;
}

// Takes no lock, unlike processIncomingBatch: enqueueIncoming works on the shared list, so the
// caller has to hold listenerMutex() already.
void NetworkApp::processIncomingData(ZWQobject *package)
{
    if (enqueueIncoming(&package, 1))
        emit packagesEnqueued();
}

void NetworkApp::processIncomingBatch(ZWQobject *const *packages, int count)
{
    bool wake = false;
    {
        QMutexLocker locker(&listenerMutex());
        wake = enqueueIncoming(packages, count);
    }
    // Emitted with the mutex free: the GUI thread it wakes would otherwise find it busy and
    // have to come back.
    if (wake)
        emit packagesEnqueued();
}

// Needs listenerMutex() held and takes ownership of every record, including those it drops. The
// result tells the caller whether to wake the other thread: true for the first record after the
// list was found empty, false while a wake-up is still on its way. Null entries are skipped.
bool NetworkApp::enqueueIncoming(ZWQobject *const *packages, int count)
{
    if (count <= 0)
        return false;
    // Any record shows that the server still answers, so the forced end is called off. The signal
    // is needed because a timer may only be stopped in its own thread.
    if (m_closeTimerRunning.load())
        emit stopCloseTimer();
    for (int i = 0; i < count; ++i) {
        ZWQobject *const package = packages[i];
        if (!package)
            continue;
        const int size = package->recordSize();
        // Both the number and the bytes are limited. The test is made for each record, so with 10
        // bytes left a record of 40 is dropped while a following one of 8 still fits. The first
        // drop raises one message; the counter returns to zero when processPackages has emptied
        // the list, and a later overflow is then reported again.
        if (m_incoming.size() >= size_t(maxIncomingRecords) || m_incomingBytes + size > maxIncomingBytes) {
            delete package;
            // Raised in the instance's own thread.
            if (m_incomingDropped++ == 0)
                QMetaObject::invokeMethod(this, [this] {
                    showUnaskedIssue(InteractionModel(m_meta->name,
                                                      QStringLiteral("Der Server sendet schneller, als das Programm "
                                                                     "verarbeiten kann; weitere Kommandos werden verworfen."),
                                                      krsGlobals::Error));
                }, Qt::QueuedConnection);
            continue;
        }
        m_incoming.push_back(package);
        m_incomingBytes += size;
    }
    // One queued call until the GUI thread has found the list empty again: a run that is
    // working takes what arrives meanwhile without another wake-up.
    if (m_wakePending || m_incoming.empty())
        return false;
    m_wakePending = true;
    return true;
}

// Swapping with an empty vector gives back the memory as well, which clear() would keep.
void NetworkApp::dropIncoming()
{
    QMutexLocker locker(&listenerMutex());
    qDeleteAll(m_incoming);
    std::vector<ZWQobject *>().swap(m_incoming);
    m_incomingBytes = 0;
}

// Takes the whole list in one swap under the lock and routes it with the lock free, until the list
// is found empty. Between records it lets events through, after a number of records or a stretch
// of time, so the windows stay usable during a flood. A busy lock ends the run early, with a new
// one already arranged.
void NetworkApp::processPackages()
{
    // Events run inside the loop and may deliver the wake-up again. A nested run would route newer
    // records before the rest of the outer batch, so it leaves at once and the outer loop picks
    // them up.
    if (m_processing)
        return;
    m_processing = true;
    // A record after the end event means the program still runs; a close that waits for the
    // person to confirm messages (Closing) goes on.
    if (state() == krsGlobals::WaitingForEnd)
        processStateChanged(krsGlobals::Visible);
    if (!m_waitCursorShown)
        m_changeMouseTimer.start();

    QPointer<NetworkApp> self(this);
    // Swapped with the incoming list: each keeps its capacity for the next flood.
    std::vector<ZWQobject *> batch;
    batch.swap(m_spareBatch);
    int handled = 0;
    int dropped = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 sliceEnd = recordSliceMs;
    for (;;) {
        if (!listenerMutex().tryLock()) {
            // The connection thread holds the list for one slice of a burst: come back as soon
            // as the other events have run. A run that keeps finding it busy waits a moment
            // instead: the connection thread then lacks the processor time this loop would take.
            if (++m_busyFinds < busyFindsBeforePause) {
                // Queued, so it comes back after the events already waiting. m_wakePending stays
                // set meanwhile, and the connection thread adds no wake-up of its own.
                emit packagesEnqueued();
            } else {
                m_busyFinds = 0;
                m_busyRetry.start();
            }
            break;
        }
        m_busyFinds = 0;
        // batch is empty at this point, at the first pass and after each clear(), so the
        // connection thread goes on with an empty list.
        batch.swap(m_incoming);
        m_incomingBytes = 0;
        // Cleared under the same lock that showed the list empty. Done after the unlock, a record
        // could slip in between, see the wake-up as pending and lie there until the next one came.
        if (batch.empty()) {
            dropped = m_incomingDropped;
            m_incomingDropped = 0;
            m_wakePending = false;
        }
        listenerMutex().unlock();
        if (batch.empty())
            break;
        for (size_t i = 0; i < batch.size(); ++i) {
            std::unique_ptr<ZWQobject> record(batch[i]);
            // The record now belongs to the unique_ptr. Without the null, qDeleteAll on an early
            // return would delete it a second time.
            batch[i] = nullptr;
            if (++handled >= recordsBetweenEvents || clock.elapsed() >= sliceEnd) {
                handled = 0;
                const qint64 turnStart = clock.elapsed();
                QCoreApplication::processEvents();
                // An event or a record may have deleted the instance. From then on no member may
                // be touched; just the local batch is released.
                if (!self) {
                    qDeleteAll(batch);
                    return;
                }
                // What the turn took (a list telling its views of the rows routed meanwhile)
                // counts towards the next stretch, so the window waits no longer than the slice
                // for both; a share is kept for records, else slow turns route them one by one.
                const qint64 now = clock.elapsed();
                // Assume a slice of 8 ms and at least 2 ms for routing: a turn that took 5 ms
                // leaves 3 ms for records, one that took 20 ms leaves 2 ms and not minus 12.
                sliceEnd = now + std::max(recordSliceMs - (now - turnStart), minRoutingMs);
            }
            if (state() == krsGlobals::Closed)
                continue; // the program has ended: the record goes with its pointer
            processPackage(std::move(record));
            if (!self) {
                qDeleteAll(batch);
                return;
            }
        }
        batch.clear();
    }
    // A vector grown by a large flood is not kept: it gives its memory back when it leaves this
    // method, and the next run starts with a small one.
    if (batch.capacity() <= size_t(keptBatchCapacity))
        m_spareBatch.swap(batch);
    if (dropped > 0)
        log(prefix() + QStringLiteral("]: ") + QString::number(dropped)
                + QStringLiteral(" Kommandos des Servers wurden verworfen."),
            krsGlobals::Error);
    m_changeMouseTimer.stop();
    if (m_waitCursorShown) {
        unsetViewsCursor();
        m_waitCursorShown = false;
    }
    m_processing = false;
}

void NetworkApp::processSetWaitCursor()
{
    // The timer repeats until the run ends; this makes the later ticks do nothing.
    if (m_waitCursorShown)
        return;
    m_waitCursorShown = true;
    setViewsCursor(Qt::WaitCursor);
}

void NetworkApp::setViewsCursor(Qt::CursorShape shape)
{
    for (NetworkAppViewBase *view : qAsConst(m_views))
        view->setWindowCursor(shape);
}

void NetworkApp::unsetViewsCursor()
{
    for (NetworkAppViewBase *view : qAsConst(m_views))
        view->unsetWindowCursor();
}

// ---- routing --------------------------------------------------------------------------------

bool NetworkApp::checkPackage(ZWQobject *package)
{
    // Few record classes check themselves: their type is looked up in a table instead of a
    // cross cast per record, which would cost a flood more than its routing.
    const std::type_info *type = &typeid(*package);
    auto known = m_selfCheckingTypes.constFind(type);
    if (known == m_selfCheckingTypes.constEnd())
        known = m_selfCheckingTypes.insert(type, dynamic_cast<SelfCheckingPackageInterface *>(package) != nullptr);
    if (!known.value())
        return true;
    auto *checking = dynamic_cast<SelfCheckingPackageInterface *>(package);
    // Messages and validity are separate: a record can raise messages and still be valid, in which
    // case it is routed as usual. Only an invalid one is dropped.
    const QList<InteractionModel> issues = checking->checkPackage(m_context);
    for (const InteractionModel &issue : issues)
        showUnaskedIssue(issue);
    if (checking->isPackageValid())
        return true;
    log(prefix() + QStringLiteral("]: ") + checking->packageDescription()
            + QStringLiteral(" ist ungueltig und wird verworfen."),
        krsGlobals::Warning);
    return false;
}

// A branch that returns has dealt with the record; one that breaks leaves it to renderInView at
// the end. Records handed on by release() or move belong to the receiver, all others are deleted
// when the method returns.
void NetworkApp::processPackage(std::unique_ptr<ZWQobject> package)
{
    if (!package || !checkPackage(package.get()))
        return;
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    switch (group) {
    case 'b':
        switch (number) {
        case 1:
            processProgramRecord(*package);
            return;
        case 2:
            sendHardwareInfo();
            return;
        case 3:
            processEndRecord(*package);
            return;
        case 4:
            if (!(byteAt(*package, FontSizeFlags) & 0x01) && m_context)
                emit sendPackage(m_context->answerFontSizeRequest(*package, m_appId), -1);
            return;
        default:
            break;
        }
        break;
    case 'c':
        if (number == 5)
            processFileCommand(*package);
        else
            processingError(*package, QString());
        return;
    case 'd':
        if (number == 1 && currentView())
            return;
        if (number == 1 || number == 2) {
            // Number 0 marks a transfer of the instance itself, ordered by the server or for a
            // sound. Any other number goes on to the current view. The file answers s/10 are
            // divided in the same way.
            if (package->value<qint32>(ChunkTransferNumber) != 0)
                break;
            if (DataTransferWorker *worker = workerFor(*package))
                worker->processPackage(package.get());
            else
                processingError(*package, QString());
            return;
        }
        processingError(*package, QString());
        return;
    case 'f':
        switch (number) {
        case 1:
        case 3:
        case 7:
            processShowIssue(package.release());
            return;
        case 10:
            // The record also goes on to renderInView, which then looks up the view just selected.
            // A number without a view is not rejected here; it ends there as a processing error.
            if (package->value<qint32>(CommandCode) == CommandSelectView)
                m_currentViewId = package->value<qint32>(CommandView);
            break;
        case 18:
            processSoundRecord(std::move(package));
            return;
        default:
            break;
        }
        break;
    case 'i':
        if (number == 1) {
            if (m_context)
                m_context->setModel(GlobalContext::ClientConfiguration, package.get(), false);
            processClientConfiguration();
        } else {
            processingError(*package, text(TextNotImplemented));
        }
        return;
    case 's': {
        // The models belong to the context; without one these records have no place to go and are
        // passed over.
        const auto install = [this, &package](GlobalContext::ContextModelType type) {
            if (m_context)
                m_context->setModel(type, package.get(), false);
        };
        switch (number) {
        case 1:
            processStartReply(*package);
            return;
        case 2:
            install(GlobalContext::ElementDesign);
            return;
        case 3:
            install(GlobalContext::Colors);
            return;
        case 4:
            install(GlobalContext::Fonts);
            return;
        case 5:
            install(GlobalContext::Buttons);
            return;
        case 12:
            install(GlobalContext::KeyDefinitions);
            return;
        case 13:
            install(GlobalContext::IconSet);
            return;
        case 6:
            return;
        case 9:
            if (m_context) {
                // processProfab gets a model from the heap in both cases: a record that already is
                // one gives up its ownership, any other is built anew from its bytes while the
                // record itself is deleted as usual.
                if (dynamic_cast<SpecialAppModel *>(package.get()))
                    m_context->processProfab(m_appId, static_cast<SpecialAppModel *>(package.release()));
                else
                    m_context->processProfab(m_appId, new SpecialAppModel(package->getPackage(), m_appId, m_context));
            }
            return;
        case 10:
            if (package->value<qint32>(AnswerTransferNumber) != 0)
                break;
            if (DataTransferWorker *worker = workerFor(*package)) {
                worker->processPackage(package.get());
            } else {
                const auto *record = dynamic_cast<const ZWQrecordBase *>(package.get());
                processingError(*package, QStringLiteral("BCSFILE") + (record ? record->text(0) : QString())
                                              + QStringLiteral("<->") + (record ? record->text(1) : QString()));
            }
            return;
        default:
            break;
        }
        break;
    }
    case 'w':
        if (number == 1) {
            processWindowRecord(std::move(package));
            return;
        }
        break;
    default:
        break;
    }
    renderInView(std::move(package));
}

// The number is tested first because -1 turned into uint would look up 4294967295. Null means that
// no view is selected or that the selected one is gone, so callers test the result.
NetworkAppViewBase *NetworkApp::currentView() const
{
    return m_currentViewId < 0 ? nullptr : m_views.value(uint(m_currentViewId), nullptr);
}

NetworkAppViewBase *NetworkApp::mainView() const
{
    return m_mainViewId < 0 ? nullptr : m_views.value(uint(m_mainViewId), nullptr);
}

// -1 stands for the current view, as in targetWindow.
bool NetworkApp::hasView(int widgetId) const
{
    if (widgetId == -1)
        widgetId = m_currentViewId;
    return widgetId >= 0 && m_views.contains(uint(widgetId));
}

// Returns null after it has told the person, so a caller only has to stop. The message goes to the
// main view if there is one and otherwise out of the instance by the signal.
NetworkAppViewBase *NetworkApp::targetWindow(int widgetId)
{
    if (widgetId == -1)
        widgetId = m_currentViewId;
    if (NetworkAppViewBase *view = widgetId < 0 ? nullptr : m_views.value(uint(widgetId), nullptr))
        return view;
    InteractionModel issue(text(TextTargetMissing),
                           longText(TextTargetMissing) + QStringLiteral(" : EvNr ") + QString::number(widgetId),
                           krsGlobals::Error);
    // The server's record named the window, not the person.
    issue.setUnasked(true);
    if (NetworkAppViewBase *view = mainView())
        view->showMessageDialog(issue);
    else
        emit showIssue(issue);
    return nullptr;
}

QString NetworkApp::mainWindowMessage() const
{
    return text(TextNoMainWindow) + QLatin1Char(' ') + name() + QLatin1Char(' ') + longText(TextNoMainWindow);
}

void NetworkApp::renderInView(std::unique_ptr<ZWQobject> package)
{
    NetworkAppViewBase *view = currentView();
    if (!view) {
        processingError(*package, mainWindowMessage());
        return;
    }
    // Read before the move: after renderModel took the record, an error message could no longer
    // ask it.
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    QString message;
    if (!view->renderModel(std::move(package), message))
        processingError(group, number, message);
}

// "window 12 has no element 7" and "window 13 has no element 9" both become "window  has no
// element " and count as one cause. The digits of the command name fall out as well.
QString NetworkApp::refusalCause(const QString &detail)
{
    // The numbers name the record (window, layout, element), the rest what is wrong with it.
    QString cause;
    cause.reserve(detail.size());
    for (const QChar c : detail) {
        if (!c.isDigit())
            cause += c;
    }
    return cause;
}

void NetworkApp::processingError(const ZWQobject &package, const QString &message)
{
    processingError(package.cmgr(), package.cmd(), message);
}

// Every refusal is logged, but only a new cause becomes a message. The remembered causes are not
// cleared when a dialog closes but at the next refusal that finds no message open or waiting, so
// the same mistake is told again then.
void NetworkApp::processingError(char group, quint8 number, const QString &message)
{
    const QString detail = krsGlobals::commandName(uchar(group), number) + QStringLiteral(": ") + message;
    log(prefix() + QStringLiteral("]: Satz zurueckgewiesen, ") + detail, krsGlobals::Warning);
    // A server that sends the same wrong record thousands of times would otherwise queue a
    // message for each: while one of a cause waits or shows, the others are only logged.
    if (m_issueManager && !m_issueManager->currentDialog() && m_issueManager->waitingIssues() == 0)
        m_refusalCauses.clear();
    const QString cause = refusalCause(detail);
    if (m_refusalCauses.contains(cause))
        return;
    m_refusalCauses.insert(cause);
    InteractionModel issue(name() + QLatin1Char(' ') + text(TextProcessingError),
                           QStringLiteral("(210)") + longText(TextProcessingError) + QLatin1Char(' ') + detail,
                           krsGlobals::Warning);
    issue.setUnasked(true);
    processShowIssue(issue);
}

void NetworkApp::showUnaskedIssue(InteractionModel issue)
{
    // Not the person's key or click raised it, but the server, the connection or a timer: it
    // must not take the keys of a window the person types in.
    issue.setUnasked(true);
    emit showIssue(issue);
}

// A message about this program goes to its own issue manager while a view can show it; a global
// one, or one without a view, leaves by the signal. The splash goes first, whether shown or still
// waiting for its delay.
void NetworkApp::processShowIssue(const InteractionModel &issue)
{
    if (m_multiPurposeTimeout.isActive() || (m_splash && m_splash->isVisible()))
        hideApplicationStartSplash();
    if (currentView() && !issue.isGlobal())
        m_issueManager->addIssue(issue);
    else
        emit showIssue(issue);
}

// Owns the record from the call on, so every way out has to pass it on or delete it. Without a
// view it travels inside the issue in a shared pointer, because a signal may copy the issue for
// several receivers.
void NetworkApp::processShowIssue(ZWQobject *record)
{
    std::unique_ptr<ZWQobject> owned(record);
    if (!owned)
        return;
    if (currentView()) {
        m_issueManager->addServerMessage(std::move(owned));
        return;
    }
    InteractionModel issue(name(), QString(), krsGlobals::Information);
    issue.setPackage(QSharedPointer<ZWQobject>(owned.release()));
    emit showIssue(issue);
}

void NetworkApp::processClientConfiguration()
{
    // Only the first configuration lifts the state. One sent later, while the program runs, must
    // not set it back to Initialized.
    if (m_context && m_context->hasModel(GlobalContext::ClientConfiguration)) {
        if (state() == krsGlobals::NotInitialized)
            processStateChanged(krsGlobals::Initialized);
        return;
    }
    log(prefix() + QStringLiteral("]: kann Kontext nicht initialesieren weil kein Model empfangen wurde."),
        krsGlobals::Error);
}

// One record with two meanings: the value 2 in byte 62 asks for another program, which leaves this
// one's data and state alone; everything else describes this program and makes it Connected. The
// reply carries the echo byte only in the second case.
void NetworkApp::processProgramRecord(const ZWQobject &record)
{
    if (byteAt(record, ProgramStartsAnother) == 2) {
        log(prefix() + QStringLiteral("]: neues Programm soll gestartet werden..."));
        // The manager reads the record during the call and keeps nothing of it.
        emit sendAppStartToManager(const_cast<ZWQobject *>(&record));
        sendProgramReply(false);
    } else {
        m_meta->serverValue = record.value<qint32>(ProgramServerValue);
        m_meta->echoByte = byteAt(record, ProgramEcho);
        m_meta->reconnectByte = byteAt(record, ProgramReconnectByte);
        m_meta->name = textAtUtf8(record, ProgramName, ProgramNameWidth);
        m_meta->title = textAtUtf8(record, ProgramTitle, ProgramTitleWidth);
        m_meta->toolTipText = textAtUtf8(record, ProgramToolTip, ProgramToolTipWidth);
        if (m_context)
            m_context->setAppName(m_appId, m_meta->name);
        log(prefix() + QStringLiteral("]: wird jetzt gestartet!"));
        sendProgramReply(true);
        processStateChanged(krsGlobals::Connected);
    }
    // The timer's existence marks that the sounds have been asked for, so a later program record
    // does not start it again. Where the sounds load at once, it is never made.
    if (m_context && !m_soundInitTimer && !loadSounds(m_context)) {
        m_soundInitTimer = new QTimer(this); // child of the instance
        m_soundInitTimer->setSingleShot(true);
        m_soundInitTimer->setInterval(soundRequestDelayMs);
        connect(m_soundInitTimer, &QTimer::timeout, this, &NetworkApp::processSoundInit);
        m_soundInitTimer->start();
    }
}

void NetworkApp::sendProgramReply(bool withEcho)
{
    bcallTyp reply;
    reply.setHeader(ProgramReplySize, 'r', 2);
    reply.bytes[9] = char(m_appId & 0xff);
    if (withEcho)
        reply.bytes[10] = char(m_meta->echoByte);
    emit sendPackage(reply, -1);
}

// The files may have arrived during the delay, so loading is tried once more before the server is
// asked. The flag limits the request to one in the life of the instance.
void NetworkApp::processSoundInit()
{
    if (m_soundRequested || !m_context || loadSounds(m_context))
        return;
    m_soundRequested = true;
    QString folder;
    QString detail;
    m_context->path(folder, GlobalContext::FileFolder, detail);
    bcallTyp request = eventRecord(EndEventKindSounds);
    krsGlobals::writeTextField(folder, request.bytes + EventRecord::Text, EventRecord::TextSize);
    emit sendPackage(request, -1);
}

// Replies of another kind are ignored. A refusal is reported and ends the program; an acceptance
// moves the start on to waiting for the window record.
void NetworkApp::processStartReply(const ZWQobject &reply)
{
    if (byteAt(reply, ReplyKind) != 1)
        return;
    const auto *texts = dynamic_cast<const ZWQrecordBase *>(&reply);
    if (byteAt(reply, ReplyRefused) != 0) {
        emit showIssue(InteractionModel(QStringLiteral("Fehler beim Programmstart von ") + name(),
                                        prefix() + QStringLiteral("]: ") + (texts ? texts->text(0) : QString()),
                                        krsGlobals::Error));
        processClosingApplication(false);
        return;
    }
    // The one timer now watches the second half of the start. Its slot changes with it: no reply
    // ended the program, while no window only asks. Without the disconnect both slots would run
    // when it fires.
    m_appStartTimeout.stop();
    disconnect(&m_appStartTimeout, &QTimer::timeout, this, &NetworkApp::processAppStartTimeout);
    m_appStartTimeout.setInterval(defaultAppStartTimeoutMs);
    connect(&m_appStartTimeout, &QTimer::timeout, this, &NetworkApp::processAppStartWWinTimeout, Qt::UniqueConnection);
    m_appStartTimeout.start();
    // Kept because a reconnect sets the state to Visible just below, and the log text still
    // depends on how the start began.
    const krsGlobals::NetworkAppState before = state();
    if (before == krsGlobals::ProgramReconnect || before == krsGlobals::SessionReconnect) {
        if (NetworkAppViewBase *view = currentView())
            view->setEnabled(true);
        processStateChanged(krsGlobals::Visible);
    }
    QString detail;
    if (before == krsGlobals::ProgramReconnect)
        detail = QStringLiteral("ProgrammReconnect erfolgreich. Programmstart Timeout gestopt. ") + name()
            + QStringLiteral(" wurde auf dem Server wiedergefunden.");
    else if (before == krsGlobals::SessionReconnect)
        detail = QStringLiteral("SessionReconnect erfolgreich. Programmstart Timeout gestopt. ") + name()
            + QStringLiteral(" wurde auf dem Server neu gestartet. Warte auf ein WWIN.");
    else
        detail = QStringLiteral("ProgrammStart erfolgreich. Programmstart Timeout gestopt. ") + name()
            + QStringLiteral(" wurde auf dem Server gestartet. Warte auf WWIN.");
    log(prefix() + QStringLiteral("]: ") + detail);
}

// Bit 0 says that a text comes along, bit 1 makes it a matter of the session: 1 shows an error, 3
// a warning, 0 nothing. The second text is preferred, the first stands in when it is empty. The
// unforced close then leaves time to read it.
void NetworkApp::processEndRecord(const ZWQobject &record)
{
    log(prefix() + QStringLiteral("]: Anweisung zum Programmende vom Server erhalten (BENDE)..."));
    const quint8 flags = byteAt(record, EndFlags);
    if (flags & 0x01) {
        const auto *texts = dynamic_cast<const ZWQrecordBase *>(&record);
        QString message = texts ? texts->text(1) : QString();
        if (message.isEmpty() && texts)
            message = texts->text(0);
        log(prefix() + QStringLiteral("]: ") + message, krsGlobals::Error);
        const bool session = flags & 0x02;
        processShowIssue(InteractionModel(name() + (session ? QStringLiteral(": Sitzung") : QStringLiteral(": Fehler")),
                                          message, session ? krsGlobals::Warning : krsGlobals::Error));
    }
    processApplicationClose(false);
}

void NetworkApp::sendHardwareInfo()
{
    if (!m_context)
        return;
    // Measured at every ask, so the log holds the screens as they are when the server asks.
    ZWQbcrbhwinfo info;
    if (const AppController *controller = AppController::getInstance())
        controller->fillHardwareInfo(info.getPackage());
    else
        AppController::fillHardwareInfo(info.getPackage(), ScreenInventory::current(nullptr), m_context->getLogger());
    // lenc() is 0 until a record is installed, so only the first measurement becomes the model
    // here. The answer is always built from the installed record.
    if (m_context->getHardwareInfo().lenc() == 0)
        m_context->setModel(GlobalContext::HardwareInfo, &info, false);
    const ZWQbcrbhwinfo &installed = m_context->getHardwareInfo();
    bcallTyp record;
    std::memcpy(record.bytes, installed.getPackage(), size_t(installed.recordSize()));
    emit sendPackage(record, -1);
}

// ---- sounds ---------------------------------------------------------------------------------

void NetworkApp::processSoundRecord(std::unique_ptr<ZWQobject> record)
{
    const auto *texts = dynamic_cast<const ZWQrecordBase *>(record.get());
    // "/srv/snd/ding.wav" leaves "ding.wav". A path without a slash stays whole, since lastIndexOf
    // gives -1 and the cut starts at 0.
    const QString serverPath = texts ? texts->text(0) : QString();
    // Only a plain WAV file name of the server's path reaches the file folder.
    const QString fileName = serverPath.mid(serverPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('\\')) || fileName.contains(QStringLiteral(".."))
        || !fileName.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive) || !IconContainer::isSafeFileName(fileName)) {
        log(prefix() + QStringLiteral("]: bcfsound: Der Klang '") + serverPath
                + QStringLiteral("' ist keine WAV-Datei und wird nicht geladen."),
            krsGlobals::Warning);
        return;
    }
    // The name ends at the first dot: "ding.wav" gives "ding", and "a.b.wav" gives "a".
    // soundRequestSuccessed cuts in the same way, so both play under one name. A true result of
    // playSound leads to the file being fetched.
    const QString soundName = fileName.left(fileName.indexOf(QLatin1Char('.')));
    QString error;
    if (playSound(soundName, error))
        requestSound(*record, fileName);
}

void NetworkApp::requestSound(const ZWQobject &record, const QString &fileName)
{
    if (!m_context)
        return;
    QString folder;
    QString detail;
    if (m_context->path(folder, GlobalContext::FileFolder, detail) != GlobalContext::PathOk) {
        log(prefix() + QStringLiteral("]: ") + detail, krsGlobals::Error);
        return;
    }
    const auto *texts = dynamic_cast<const ZWQrecordBase *>(&record);
    const QString serverPath = texts ? texts->text(0) : QString();
    const QString localFile = folder + QLatin1Char('/') + fileName;
    TransferTask task(krsGlobals::Download, localFile, serverPath, MainWindowNumber, 1, 2, 3,
                      record.value<qint32>(SoundNumber));
    task.plainRequest = true;
    log(QStringLiteral("bcfsound: Start Transfer:") + localFile + QStringLiteral("<-") + serverPath,
        krsGlobals::Information);
    // Made for the first sound and used for all later ones. The result signals are connected
    // before init(), so no outcome can pass unheard.
    if (!m_soundWorker) {
        m_soundWorker = createTransferWorker();
        connect(m_soundWorker, &DataTransferWorker::taskSuccessed, this, &NetworkApp::soundRequestSuccessed);
        connect(m_soundWorker, &DataTransferWorker::taskFailed, this, &NetworkApp::soundRequestFailed);
        m_soundWorker->init();
    }
    m_soundWorker->addTransferTask(task, true);
}

// The sound has to be added before it can be played by its name.
void NetworkApp::soundRequestSuccessed(TransferTask task)
{
    addSound(task.localPath);
    const QString fileName = QFileInfo(task.localPath).fileName();
    playSound(fileName.left(fileName.indexOf(QLatin1Char('.'))));
}

void NetworkApp::soundRequestFailed(TransferTask task)
{
    taskFailed(task);
}

// ---- transfers ------------------------------------------------------------------------------

DataTransferWorker *NetworkApp::createTransferWorker()
{
    // The worker talks to the connection directly and not through the signals of the instance.
    // Those links are made only here, so the connection has to be set before the first worker is
    // created.
    auto *worker = new DataTransferWorker(m_mainViewId, false, this, m_context); // child of the instance
    worker->setAnswerTimeout(m_transferTimeoutMs);
    if (m_communicator) {
        connect(worker, &DataTransferWorkerBase::sendPackage, m_communicator,
                qOverload<bcallTyp, int>(&Communicator::sendPackage), Qt::QueuedConnection);
        connect(worker, &DataTransferWorkerBase::sendPackageGroup, m_communicator, &Communicator::sendPackages,
                Qt::QueuedConnection);
        connect(m_communicator, &Communicator::notyfiyProgress, worker, &DataTransferWorker::processNotifyProgress,
                Qt::QueuedConnection);
    }
    connect(worker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage), this,
            [this](const QString &text, krsGlobals::MessageType type) { log(text, type); });
    return worker;
}

// Workers that exist are changed at once, later ones read the stored value in
// createTransferWorker.
void NetworkApp::setTransferTimeout(int milliseconds)
{
    m_transferTimeoutMs = milliseconds;
    for (DataTransferWorker *worker : {m_fileWorker, m_soundWorker}) {
        if (worker)
            worker->setAnswerTimeout(milliseconds);
    }
}

// Sound and file transfers both use number 0, so the number in a record cannot tell them apart:
// the file worker comes first when its current task has that number, otherwise the sound worker
// gets the record. The result is null when that one was never created, and callers report this.
DataTransferWorker *NetworkApp::workerFor(const ZWQobject &package) const
{
    Q_UNUSED(package)
    if (m_fileWorker && m_fileWorker->currentTask().transferNumber == MainWindowNumber)
        return m_fileWorker;
    return m_soundWorker;
}

void NetworkApp::sendTransferError(const QString &text, quint8 kind)
{
    bcallTyp record;
    record.setHeader(ErrorRecordSize, 'e', 1);
    put<qint32>(record, ErrorRecordCode, 1);
    record.bytes[ErrorRecordKind] = char(kind);
    krsGlobals::writeBlankPaddedField(text, record.bytes + ErrorRecordText, ErrorRecordTextWidth);
    emit sendPackage(record, -1);
}

// Tells the server that an ordered download or folder is done. Element, source and kind are the
// values the server put into its command, so it gets its own event back, with the main view as the
// window.
void NetworkApp::sendCompletionEvent(int evsub, int source, int kind)
{
    bcallTyp record = eventRecord(kind);
    put<qint32>(record, EventRecord::Window, m_mainViewId);
    put<qint32>(record, EventRecord::Element, evsub);
    record.bytes[EventRecord::Source] = char(source);
    emit sendPackage(record, -1);
}

void NetworkApp::processFileCommand(const ZWQobject &command)
{
    // The two path fields are read straight from the bytes below, which needs a record of full
    // length.
    if (command.recordSize() < FileRequestRecord::Size) {
        log(prefix() + QStringLiteral("]: bccfile ist zu kurz und wird verworfen."), krsGlobals::Warning);
        return;
    }
    const char *bytes = command.getPackage();
    const quint8 mode = command.value<quint8>(FileCommandMode);
    const quint8 flags = command.value<quint8>(FileCommandFlags);
    constexpr int width = FileRequestRecord::PathWidth;
    // Only mode 2 is a download, every other value counts as an upload. Both options and both
    // numbers are kept in the task to be returned by sendCompletionEvent.
    TransferTask task(mode == FileModeDownload ? krsGlobals::Download : krsGlobals::Upload,
                      krsGlobals::readTextField(bytes + FileRequestRecord::LocalPath, width),
                      krsGlobals::readTextField(bytes + FileRequestRecord::ServerPath, width),
                      MainWindowNumber, command.value<quint8>(FileCommandOption10),
                      command.value<quint8>(FileCommandOption11),
                      command.value<qint32>(FileCommandOption20),
                      command.value<qint32>(FileCommandOption16));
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
    // Here the local path names a folder to create, and nothing is transferred. mkpath also
    // succeeds when the folder exists already, so a repeated command is confirmed again.
    if (task.direction == krsGlobals::Download && (flags & FileFlagDirectory)) {
        if (QDir().mkpath(resolved))
            sendCompletionEvent(task.option20, task.option10, task.option11);
        else
            sendTransferError(text(TextFileTransfer) + task.localPath, 0);
        return;
    }
    log(QStringLiteral("bccfile: Start Transfer:") + task.localPath
            + (task.direction == krsGlobals::Download ? QStringLiteral(" <- ") : QStringLiteral(" -> "))
            + task.serverPath,
        krsGlobals::Information);
    createFileTransferWorker();
    if (m_fileDialog) {
        m_fileDialog->setWindowTitle(QStringLiteral("Filetransfer"));
        m_fileDialog->textLabel()->setText(task.localPath);
    }
    m_fileWorker->addTransferTask(task, true);
}

// Built anew for each command, so a changed setting or a path picked since the last one counts at
// once. Without a context there is neither a folder nor a list of picked paths to offer.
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
        // The resolved form replaces what path() gave, so the guard is handed the same folder that
        // mayClear() has judged.
        folder = files.resolvedPath();
    }
    return TransferPathGuard(folder, &m_context->pickedPaths());
}

// Both sides are told: the server by the error record, so it does not wait for a transfer, and the
// person by a message.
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
    showUnaskedIssue(InteractionModel(m_meta->name, reason, krsGlobals::Error));
}

void NetworkApp::createFileTransferWorker()
{
    // Worker and dialog are made together with the first file command and serve all later ones,
    // which merely change the label. The connections are made before init().
    if (m_fileWorker)
        return;
    m_fileWorker = createTransferWorker();
    connect(m_fileWorker, &DataTransferWorker::taskSuccessed, this, &NetworkApp::taskSuccessed);
    connect(m_fileWorker, &DataTransferWorker::taskFailed, this, &NetworkApp::taskFailed);

    m_fileDialog = new DataTransferDialog(m_context, mainView());
    DataTransferDialog *dialog = m_fileDialog;
    // The server pushes these transfers; the person did not ask for them.
    dialog->setUnasked(true);
    connect(m_fileWorker, &DataTransferWorkerBase::transferStarted, dialog,
            qOverload<krsGlobals::TransferDirection, uint, uint>(&DataTransferDialog::processStartTransfer),
            Qt::UniqueConnection);
    connect(m_fileWorker, &DataTransferWorkerBase::updateValue, dialog,
            qOverload<uint, bool>(&DataTransferDialog::processValueChanged), Qt::UniqueConnection);
    connect(m_fileWorker, &DataTransferWorkerBase::transferCanceled, dialog,
            qOverload<>(&DataTransferDialog::processTransferCanceled), Qt::UniqueConnection);
    connect(m_fileWorker, &DataTransferWorkerBase::transferFailed, dialog,
            qOverload<int>(&DataTransferDialog::processTransferFailed), Qt::UniqueConnection);
    connect(m_fileWorker, &DataTransferWorkerBase::transferSuccessed, dialog,
            qOverload<>(&DataTransferDialog::processTransferSuccess), Qt::UniqueConnection);
    connect(dialog, &DataTransferDialog::notifyCancelTransfer, this, &NetworkApp::processNotifyCancelTransfer);
    m_fileWorker->init();
}

// Only a download is confirmed with the event here. For an upload the result is just logged.
void NetworkApp::taskSuccessed(TransferTask task)
{
    log(prefix() + QStringLiteral("]: Dateiuebertragung erfolgreich: ") + task.serverPath
            + QStringLiteral(" <-> ") + task.localPath,
        krsGlobals::Information);
    if (task.direction == krsGlobals::Download)
        sendCompletionEvent(task.option20, task.option10, task.option11);
}

// Also reached from soundRequestFailed, so a sound that could not be fetched is reported in the
// same way.
void NetworkApp::taskFailed(TransferTask task)
{
    const QString text = task.message.isEmpty()
        ? QStringLiteral("Die Übertragung der Datei ") + task.serverPath + QStringLiteral(" ist fehlgeschlagen.")
        : task.message;
    log(prefix() + QStringLiteral("]: Dateiuebertragung fehlgeschlagen: ") + text, krsGlobals::Error);
    // The server ordered the transfer: it learns of the failure. The person hears of every
    // transfer that did not happen: a download that did not arrive, a file that could not be
    // read or that the server refused, a server that fell silent.
    sendTransferError(text);
    showUnaskedIssue(InteractionModel(TextFileTransfer, krsGlobals::Error, text));
}

// The order counts: the running transfer stops, the server learns of it, and the resume is queued
// so that it follows once this call and everything it triggered have returned.
void NetworkApp::processNotifyCancelTransfer(bool keepData)
{
    if (!m_fileWorker)
        return;
    m_fileWorker->cancelTransfer(keepData);
    sendTransferError(longText(TextTransferCancelled));
    // The user stopped this transfer, not the ones the server ordered after it.
    QMetaObject::invokeMethod(m_fileWorker, &DataTransferWorker::resumeAfterStop, Qt::QueuedConnection);
}

// ---- windows and views ------------------------------------------------------------------------

void NetworkApp::processWindowRecord(std::unique_ptr<ZWQobject> record)
{
    // This record is what the start was waiting for, whatever it asks for in detail.
    m_appStartTimeout.stop();
    const quint8 function = byteAt(*record, WindowFunction);
    const quint8 flags = byteAt(*record, WindowFlags);
    const qint32 evnr = record->value<qint32>(WindowEvnr);
    const bool childrenHandledHere = byteAt(*record, WindowChildFlags) & 0x01;
    // The number can name a print window or a view. Print windows are looked up first, because
    // closing one ends a run and not a view.
    if (function == 2 && (flags & WindowFlagClose)) {
        if (m_printWindows.contains(evnr))
            processPrintWindowClosed(evnr);
        else
            processClosingView(uint(evnr));
        return;
    }
    if (flags & (WindowFlagClose | WindowFlagUpdate)) {
        // Without this flag processEmbeddedApps closes the child programs, whatever its caller
        // asked for.
        if (childrenHandledHere)
            m_meta->closeChildApps = false;
        if (function == 1 || function == 6) {
            createView(record.get());
        } else if (function == 5 || function == 8) {
            if (NetworkAppViewBase *view = evnr < 0 ? nullptr : m_views.value(uint(evnr), nullptr))
                view->setupHeader(record.get());
            else
                processingError(*record, mainWindowMessage() + QStringLiteral(": bcwwin.wwin.evnr = ")
                                             + QString::number(evnr) + QStringLiteral(", bcwwin.wwin.fkt = ")
                                             + QString::number(function) + QLatin1Char('.'));
        } else {
            processingError(*record, QString());
        }
        return;
    }
    // A window inside a view can arrive before any main window was announced. A default view then
    // takes it, and the old answer is kept because the steps after rendering differ for the two
    // cases.
    const bool existed = currentView() != nullptr;
    if (!existed)
        createDefaultView();
    NetworkAppViewBase *view = currentView();
    if (!view) {
        processingError(*record, mainWindowMessage());
        return;
    }
    const bool programTab = (flags & WindowFlagProgramTab) && (function == 1 || function == 6);
    const char group = record->cmgr();
    const quint8 number = record->cmd();
    QString message;
    const bool rendered = view->renderModel(std::move(record), message);
    // Noted only after the view accepted the window, so a refused print window never counts as a
    // run. The view's id is stored too, since the current view may be another one when the run
    // ends.
    if (rendered && (function == WindowFunctionPrint || function == WindowFunctionPdf))
        m_printWindows.insert(evnr, view->widgetId());
    // The server ends a run by closing its window through the view as well (the demonstration's
    // PDF run does): the run is over then, or every later lost connection would go untold.
    if ((function == WindowFunctionClose || function == WindowFunctionCloseWindow) && m_printWindows.contains(evnr)
        && !view->windows().contains(uint(evnr)))
        processPrintWindowClosed(evnr);
    // Child programs move only now: the tab window they belong in was created by the rendering
    // above.
    if (existed) {
        if (programTab)
            processEmbeddedApps(3);
        if (childrenHandledHere)
            m_meta->closeChildApps = false;
    }
    if (!rendered)
        processingError(group, number, message.isEmpty() && !existed ? mainWindowMessage() : message);
}

// Callers have checked that the window is listed. Two things may follow: the view stops counting
// as printing, and a question about a lost connection that waited for the run is asked.
void NetworkApp::processPrintWindowClosed(qint32 windowId)
{
    const uint viewId = m_printWindows.take(windowId);
    log(prefix() + QStringLiteral("]: Druckfenster ") + QString::number(windowId) + QStringLiteral(" geschlossen."));
    // The view's flag would otherwise outlive the run, and every later lost connection would
    // only mark the program closing, with nobody told.
    bool viewPrints = false;
    // A view can hold several runs: with windows 21 and 22 in one view, closing 21 leaves its flag
    // set, closing 22 clears it.
    for (auto it = m_printWindows.constBegin(); it != m_printWindows.constEnd(); ++it)
        viewPrints = viewPrints || it.value() == viewId;
    if (NetworkAppViewBase *view = m_views.value(viewId, nullptr)) {
        if (!viewPrints)
            view->setPrinting(false);
    }
    if (!m_hasErrorDuringPrint || state() != krsGlobals::Closing)
        return;
    for (NetworkAppViewBase *view : qAsConst(m_views)) {
        if (view->isPrinting())
            return;
    }
    // The connection was lost during the run: now the person is asked.
    m_hasErrorDuringPrint = false;
    if (!closeWithNobodyToAsk(m_errorDuringPrint))
        askAfterConnectionError(m_errorDuringPrint);
}

// Builds a view from the record and enters it before it is shown, so records that arrive during
// the following steps find it. A view over the main window gets that window as its parent and
// becomes neither main nor current.
void NetworkApp::createView(ZWQobject *windowRecord)
{
    if (!windowRecord)
        return;
    const ViewFactory &factory = viewFactory();
    const bool overMain = byteAt(*windowRecord, WindowFlags) & WindowFlagOverMain;
    NetworkAppViewBase *main = mainView();
    NetworkAppViewBase *view = factory ? factory(this, windowRecord, overMain && main ? main->window() : nullptr)
                                       : nullptr;
    if (!view) {
        processingError(*windowRecord, mainWindowMessage());
        return;
    }
    const uint id = view->widgetId();
    // A record can reuse the number of an existing view. The old one is taken out and released
    // first, or the insert would drop its pointer and leave the window standing.
    if (NetworkAppViewBase *old = m_views.take(id))
        releaseView(old);
    if (!overMain) {
        m_mainViewId = int(id);
        m_currentViewId = int(id);
    }
    view->setObjectName(QStringLiteral("Hauptfenster ") + textAt(*windowRecord, WindowTitle, WindowTitleWidth));
    hideApplicationStartSplash();
    m_views.insert(id, view);
    if (!m_windowStack->hasOverlay())
        m_windowStack->setOverlay(new OverlayWidget(m_context, view)); // child of the view
    m_windowStack->pushWindow(view);
    log(QStringLiteral("NetworkApp: Add View to Stack"));
    if (m_context)
        m_context->setApplyFontFactor(m_appId, byteAt(*windowRecord, WindowFontFlags) & WindowFontFollowsFactor);

    connect(view, &NetworkAppViewBase::notifyReadyForShow, this, &NetworkApp::showView, Qt::UniqueConnection);
    connect(view, &NetworkAppViewBase::sendData, this, &NetworkApp::sendPackages, Qt::UniqueConnection);
    connect(view, &NetworkAppViewBase::removeWindow, this, &NetworkApp::processClosingView, Qt::UniqueConnection);
    connect(view, &NetworkAppViewBase::showIssue, this, qOverload<const InteractionModel &>(&NetworkApp::processShowIssue),
            Qt::UniqueConnection);
    connect(view, qOverload<bool>(&NetworkAppViewBase::isEmbedded), m_meta.data(), &NetworkAppMeta::isEmbedded,
            Qt::UniqueConnection);
    connect(m_meta.data(), &NetworkAppMeta::minimizeView, view, &QWidget::showMinimized, Qt::UniqueConnection);
    connect(m_meta.data(), &NetworkAppMeta::showView, this, &NetworkApp::processShowView, Qt::UniqueConnection);
    connect(m_issueManager, &IssueManager::notifyEnableUpdates, view,
            qOverload<>(&NetworkAppViewBase::processEnabledUpdates), Qt::UniqueConnection);

    view->setupHeader(windowRecord);

    // The bytes may hold a value that is no number or infinite, which cannot become pixels; it
    // counts as 0. For the least size the floor of 5 mm then applies, while a given 80 mm is kept.
    const auto length = [windowRecord](int offset) {
        const double value = windowRecord->value<double>(offset);
        return std::isfinite(value) ? value : 0.0;
    };
    if (m_context) {
        const int fiveMm = m_context->mmToPixelX(5.0);
        view->setServerMinimumSize(QSize(qMax(m_context->mmToPixelX(length(WindowMinWidth)), fiveMm),
                                         qMax(m_context->mmToPixelY(length(WindowMinHeight)), fiveMm)));
        view->placeFromRecord(m_context->mmToPixelPoint(length(WindowX), length(WindowY)),
                              m_context->mmToPixelSize(length(WindowWidth), length(WindowHeight)));
    }
    showView(id);
    sendIconCheck();
}

// Zero means that nothing is to be checked. The time is set back to 0 after sending, so later
// windows send no second check until the container has a new time.
void NetworkApp::sendIconCheck()
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons || icons->oldestIconTime() == 0)
        return;
    const quint32 oldest = icons->oldestIconTime();
    bcallTyp check;
    check.setHeader(IconCheckSize, 'c', 7);
    const QByteArray model = icons->iconModelNameField();
    std::memcpy(check.bytes + IconCheckModel, model.constData(), size_t(qMin(IconCheckModelWidth, model.size())));
    put<quint32>(check, IconCheckTime, oldest);
    emit sendPackage(check, -1);
    log(QStringLiteral("IconCheck:") + icons->iconModelName() + QLatin1Char(' ') + krsGlobals::minutesToDateText(oldest));
    icons->setOldestIconTime(0);
}

// Gives a window record a home when no main window came first. The view becomes main and current
// but is neither placed nor shown, and it is not put on the window stack.
void NetworkApp::createDefaultView()
{
    const ViewFactory &factory = viewFactory();
    NetworkAppViewBase *view = factory ? factory(this, nullptr, nullptr) : nullptr;
    if (!view)
        return;
    const uint id = view->widgetId();
    if (NetworkAppViewBase *old = m_views.take(id))
        releaseView(old);
    m_mainViewId = int(id);
    m_currentViewId = int(id);
    view->setObjectName(QStringLiteral("Hauptfenster "));
    hideApplicationStartSplash();
    m_views.insert(id, view);
    log(QStringLiteral("NetworkApp: Create Default View without Show"));
    connect(view, &NetworkAppViewBase::sendData, this, &NetworkApp::sendPackages, Qt::UniqueConnection);
    connect(view, &NetworkAppViewBase::removeWindow, this, &NetworkApp::processClosingView, Qt::UniqueConnection);
    connect(view, &NetworkAppViewBase::showIssue, this, qOverload<const InteractionModel &>(&NetworkApp::processShowIssue),
            Qt::UniqueConnection);
    connect(m_issueManager, &IssueManager::notifyEnableUpdates, view,
            qOverload<>(&NetworkAppViewBase::processEnabledUpdates), Qt::UniqueConnection);
}

// Does not take the view out of m_views: callers do that, or clear the whole map, since the
// pointer is dead after the next turn of the event loop. The deletion waits because the call can
// come from a signal of the view itself.
void NetworkApp::releaseView(NetworkAppViewBase *view)
{
    if (!view)
        return;
    // Hiding and unparenting its forms moves focus and tab pages: nothing of that is the user's
    // doing, and the program that would receive it has ended or let the view go.
    disconnect(view, &NetworkAppViewBase::sendData, this, &NetworkApp::sendPackages);
    m_windowStack->removeWindow(view, false);
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

// The main view or the last one stands for the program, so closing it asks the server for the end
// and the view stays until then. With main view 1 and current view 4, closing 4 makes 1 current
// again and closing 1 ends the program.
void NetworkApp::processClosingView(uint viewId)
{
    NetworkAppViewBase *view = m_views.value(viewId, nullptr);
    if (!view) {
        log(prefix() + QStringLiteral("]: View mit der Id ") + QString::number(viewId)
            + QStringLiteral(" nicht vorhanden! Und dann nicht geschlossen werden."));
        return;
    }
    log(prefix() + QStringLiteral("]: View mit der Id ") + QString::number(viewId) + QStringLiteral(" wird geschlossen."));
    if (int(viewId) == m_mainViewId || m_views.size() == 1) {
        processClosingApplication(false);
        return;
    }
    m_views.remove(viewId);
    if (int(viewId) == m_currentViewId)
        m_currentViewId = m_mainViewId;
    releaseView(view);
}

void NetworkApp::showView(uint widgetId)
{
    NetworkAppViewBase *view = m_views.value(widgetId, nullptr);
    if (!view)
        return;
    view->setMouseTracking(true);
    if (view->isEmbedded()) {
        // For an embedded view windowEvnr() is the number of the program that holds it. A program
        // cannot hold itself, and one without tab windows offers no place; in both cases the view
        // becomes a free window after a warning.
        NetworkApp *parentApp = m_context ? m_context->networkApp(uint(view->windowEvnr())) : nullptr;
        const QList<AppTabWindow *> tabs = parentApp && parentApp != this ? parentApp->appTabWindows()
                                                                          : QList<AppTabWindow *>();
        if (!tabs.isEmpty()) {
            AppTabWindow *tab = tabs.first();
            connect(tab, &AppTabWindow::appTabClosed, parentApp, &NetworkApp::processAppTabClosed,
                    Qt::UniqueConnection);
            // showView can run more than once for a view, so the number is entered only if it is
            // not there yet. unbindApplication removes it when this program ends.
            if (!parentApp->m_childAppIds.contains(m_appId))
                parentApp->m_childAppIds.append(m_appId);
            connect(this, &NetworkApp::unbindApplication, parentApp, &NetworkApp::removeChildAppId,
                    Qt::UniqueConnection);
            moveViewInternalTab(tab);
            processStateChanged(krsGlobals::Visible);
            return;
        }
        processShowIssue(InteractionModel(
            name() + QStringLiteral(": ") + text(TextInternalPrograms),
            longText(TextInternalPrograms) + QStringLiteral(" (1) = ") + name() + QStringLiteral(" (Id ")
                + QString::number(m_appId) + QStringLiteral(") ") + QStringLiteral(", (2) = ")
                + (parentApp ? parentApp->name() : QString()) + QStringLiteral(" (Id ")
                + QString::number(view->windowEvnr()) + QStringLiteral(") "),
            krsGlobals::Warning));
        // Nothing holds it, so it runs as a free window and must answer as one.
        view->setEmbedded(false);
        view->activateWindow();
        activateFreeView(view);
        return;
    }
    if (m_context && m_context->getHardwareInfo().lenc() != 0) {
        const ZWQbcrbhwinfo &info = m_context->getHardwareInfo();
        const double width = info.value<double>(40);
        const double height = info.value<double>(48);
        // Four pixels less than the measured size, so 1920 becomes 1916. The lower bound keeps the
        // result positive, the upper one and the finite test keep the conversion to int within its
        // range.
        if (std::isfinite(width) && std::isfinite(height) && width > 4 && height > 4 && width < 1e6 && height < 1e6)
            view->setMaximumSize(int(width) - 4, int(height) - 4);
    }
    activateFreeView(view);
}

void NetworkApp::activateFreeView(NetworkAppViewBase *view)
{
    QApplication::setActiveWindow(view);
    view->setFocus(Qt::OtherFocusReason);
    view->showNormal();
    view->raise();
    processStateChanged(krsGlobals::Visible);
    ForegroundWindow::bringToForeground(view);
}

void NetworkApp::processShowView(bool atLeftEdge)
{
    NetworkAppViewBase *view = mainView();
    if (!view || view->isEmbedded())
        return;
    if (atLeftEdge)
        view->move(0, 0);
    view->showNormal();
    view->raise();
}

// Turns a view that was a tab into a window of its own. Qt hides a widget when its parent or
// window flags change, so show() has to come after both.
void NetworkApp::moveViewExternal()
{
    NetworkAppViewBase *view = mainView() ? mainView() : currentView();
    if (!view)
        return;
    log(prefix() + QStringLiteral("]: Programm wird extern Angezeigt"));
    view->setEmbedded(false);
    view->hide();
    view->setParent(nullptr);
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    view->processEnabledUpdates();
    view->show();
    view->raise();
    view->repaint();
}

// Only the default kind of view has tab windows. No main view or one of another kind gives an
// empty list, which callers take as no place for an embedded program.
QList<AppTabWindow *> NetworkApp::appTabWindows() const
{
    auto *view = qobject_cast<NetworkAppViewDefault *>(mainView());
    return view ? view->appTabWindows() : QList<AppTabWindow *>();
}

void NetworkApp::moveViewInternalTab(AppTabWindow *appTabWindow)
{
    NetworkAppViewBase *view = mainView();
    if (!appTabWindow || !view)
        return;
    hideApplicationStartSplash();
    // Adding is skipped for a view that is already a tab there, so a repeated call does no harm.
    if (appTabWindow->indexOf(view) < 0)
        appTabWindow->addViewTab(view);
}

// The modes are 0 ask, 1 close the child programs, 2 turn them into free windows, 3 put them into
// the first tab window. closeChildApps outranks the caller's choice and means 1. Only mode 3 keeps
// the list of children, the others give them up.
void NetworkApp::processEmbeddedApps(int preSetAction)
{
    if (m_childAppIds.isEmpty())
        return;
    int mode = m_meta->closeChildApps ? 1 : preSetAction;
    const auto child = [this](int number) -> NetworkApp * {
        return m_context ? m_context->networkApp(uint(number)) : nullptr;
    };
    if (mode == 0) {
        InteractionModel::AnswerList answers;
        answers.append(InteractionModel::Answer(text(TextAllClose), TextAllClose));
        answers.append(InteractionModel::Answer(text(TextExternalOpen), TextExternalOpen));
        InteractionModel question(text(TextProgramClose), longText(TextProgramClose), answers, krsGlobals::Question, 0, 0);
        // Everything but the close button counts as 2, including the 0 of a question that could
        // not be shown, so no child program ends without a clear answer.
        mode = askQuestion(question) == TextAllClose ? 1 : 2;
    }
    if (mode == 3) {
        // A tab window has come, so the question that processAppTabClosed prepared is no longer
        // needed.
        m_multiPurposeTimeout.stop();
        disconnect(m_childAppsConnection);
        const QList<AppTabWindow *> tabs = appTabWindows();
        AppTabWindow *tab = tabs.value(0, nullptr);
        if (tab)
            connect(tab, &AppTabWindow::appTabClosed, this, &NetworkApp::processAppTabClosed, Qt::UniqueConnection);
        const QList<int> numbers = m_childAppIds;
        for (int number : numbers) {
            NetworkApp *app = child(number);
            if (!app) {
                m_childAppIds.removeAll(number);
                continue;
            }
            connect(this, &NetworkApp::unbindApplication, app, &NetworkApp::removeChildAppId, Qt::UniqueConnection);
            if (tab)
                app->moveViewInternalTab(tab);
            app->processStateChanged(krsGlobals::Visible);
        }
        return;
    }
    const QList<int> numbers = m_childAppIds;
    // Emptied before the children are touched: a child that ends reports back through
    // removeChildAppId, and a nested call then finds nothing left to do. The loop works on the
    // copy.
    m_childAppIds.clear();
    for (int number : numbers) {
        NetworkApp *app = child(number);
        if (!app)
            continue;
        if (mode == 1) {
            // Cut in both directions, so the end of the child cannot call back into a program that
            // is closing itself.
            disconnect(app, nullptr, this, nullptr);
            disconnect(this, nullptr, app, nullptr);
            app->processClosingApplication(false);
        } else if (mode == 2) {
            app->moveViewExternal();
        }
    }
}

// The question is delayed because the server may send a new program tab right after closing the
// old one, and mode 3 then cancels it. Several tabs closing together restart the timer and lead to
// one question.
void NetworkApp::processAppTabClosed()
{
    if (state() < krsGlobals::Hidden || m_childAppIds.isEmpty())
        return;
    disconnect(m_childAppsConnection);
    m_childAppsConnection = connect(&m_multiPurposeTimeout, &QTimer::timeout, this, [this] { processEmbeddedApps(); });
    m_multiPurposeTimeout.start(childAppsDelayMs);
}

void NetworkApp::removeChildAppId(int childId)
{
    m_childAppIds.removeOne(childId);
}

void NetworkApp::processRunInThreadPool(QRunnable *runnable)
{
    if (!runnable)
        return;
    // With no thread free the task is not queued but dropped. The pool has not taken it then, so a
    // task that would delete itself is deleted here.
    if (!QThreadPool::globalInstance()->tryStart(runnable) && runnable->autoDelete())
        delete runnable;
}

// ---- splash ---------------------------------------------------------------------------------

void NetworkApp::initApplicationStartSplash(const QString &text)
{
    processStateChanged(krsGlobals::WaitingForStart);
    log(prefix() + QStringLiteral("]: ") + text);
    m_splashText = text;
    m_splash->setPixmap(QPixmap(IconContainer::builtInPath(QStringLiteral("krs"))));
    m_splash->setAttribute(Qt::WA_TranslucentBackground);
    if (!text.isEmpty())
        m_splash->showMessage(text, Qt::AlignRight, Qt::red);
    // A program whose window comes within the delay shows no splash at all, since
    // hideApplicationStartSplash stops the timer.
    m_multiPurposeTimeout.setInterval(splashDelayMs);
    connect(&m_multiPurposeTimeout, &QTimer::timeout, this, &NetworkApp::showApplicationStartSplash, Qt::UniqueConnection);
    m_multiPurposeTimeout.start();
}

void NetworkApp::showApplicationStartSplash()
{
    log(QStringLiteral("Programmwarte Splash mit dem Text '") + m_splashText
        + QStringLiteral("' wird bis zum Empfang vom WWin angezeigt."));
    m_splash->show();
}

// Called from many places, whether or not a splash is there. Removing the slot matters as much as
// stopping the timer, which may next be started for the child programs.
void NetworkApp::hideApplicationStartSplash()
{
    m_multiPurposeTimeout.stop();
    disconnect(&m_multiPurposeTimeout, &QTimer::timeout, this, &NetworkApp::showApplicationStartSplash);
    if (m_splash->isVisible()) {
        m_splash->close();
        log(QStringLiteral("Programmwarte Splash mit dem Text '") + m_splashText + QStringLiteral("' wird ausgeblendet."));
    }
}

// ---- closing ----------------------------------------------------------------------------------

void NetworkApp::processClosingApplication(bool forceClose)
{
    log(prefix() + QStringLiteral("]: Programmende wird eingeleitet..."));
    // Read before the state is overwritten, as it decides the way: without a connection the
    // program closes at once, otherwise the server gets the closing event and has until the
    // timeout to answer with its end record or by hanging up. Any other record stops the timer and
    // makes the program Visible again.
    const krsGlobals::NetworkAppState previous = state();
    processStateChanged(krsGlobals::WaitingForEnd);
    if (previous < krsGlobals::Connected || !m_communicator) {
        log(prefix() + QStringLiteral("]: Verbindung nicht mehr vorhanden schließe Programm direkt."));
        processApplicationClose(forceClose);
        return;
    }
    emit sendPackage(eventRecord(EndEventKindClosing), -1);
    m_appCloseTimeout.start(appCloseTimeoutMs);
    m_closeTimerRunning = true;
    log(prefix() + QStringLiteral("]: Verbindung war noch vorhanden sende ein Ende-Event und starte CloseTimer mit ")
        + QString::number(m_appCloseTimeout.interval() / 1000) + QStringLiteral(" Sekunden."));
}

// The server stayed silent, so the close is forced and does not wait for open messages.
void NetworkApp::processCloseTimeout()
{
    m_closeTimerRunning = false;
    processApplicationClose(true);
}

// The event is sent first, while the connection still stands, and no answer is awaited. With the
// messages closed, the unforced close below has nothing to wait for.
void NetworkApp::processEmergencyClose()
{
    log(prefix() + QStringLiteral("]: schließe Programm mit Notaus"));
    emit sendPackage(eventRecord(EndEventKindEmergency), -1);
    processStateChanged(krsGlobals::WaitingForEnd);
    m_issueManager->closeAllIssues();
    processApplicationClose(false);
}

// May be called several times and from several sides; Closed makes every later call stop after the
// timers. An unforced close with messages open only goes as far as Closing and is taken up again
// by processAllIssuesClosed.
void NetworkApp::processApplicationClose(bool forceClosing)
{
    m_appCloseTimeout.stop();
    m_closeTimerRunning = false;
    m_appStartTimeout.stop();
    if (state() == krsGlobals::Closed)
        return;
    processStateChanged(krsGlobals::Closing);
    disconnect(m_errorConnection);
    hideApplicationStartSplash();
    if (m_issueManager->isIssueVisible()) {
        if (!forceClosing) {
            // Tells this waiting close from the state Closing that a lost connection sets during a
            // print run.
            m_closeWaitsForIssues = true;
            connect(m_issueManager, &IssueManager::notifyAllIssuesClosed, this, &NetworkApp::processAllIssuesClosed,
                    Qt::UniqueConnection);
            log(prefix() + QStringLiteral("]: Programm kann noch nicht geschlossen werden. Es werden noch Meldungen "
                                          "angezeigt!."),
                krsGlobals::Information);
            return;
        }
        m_issueManager->closeAllIssues();
    }
    m_closeWaitsForIssues = false;
    log(prefix() + QStringLiteral("]: Programm wird nun geschlossen!."), krsGlobals::Information);
    // May ask a question, and events go on while it is open. Another call can finish the close in
    // that time, hence the second look at the state.
    processEmbeddedApps(0);
    if (state() == krsGlobals::Closed)
        return;
    // Set before anything is released: records still in a batch are then dropped, and a call that
    // comes in during the teardown leaves at once.
    processStateChanged(krsGlobals::Closed);
    emit disconnectFromRemoteApp();
    for (NetworkAppViewBase *view : qAsConst(m_views))
        releaseView(view);
    m_views.clear();
    m_mainViewId = -1;
    m_currentViewId = -1;
    m_windowStack->closeAllWindows();
    if (m_context) {
        m_context->removeAppName(m_appId);
        m_context->unregisterNetworkApp(uint(m_appId));
    }
    // The last step, with no member touched after it, when the views and the entries in the
    // context are already gone. initialise() passes it on as unbindApplication, by which a holding
    // program forgets this one.
    emit applicationClosed(m_appId);
}

void NetworkApp::processAllIssuesClosed()
{
    // The signal also comes when messages are confirmed in normal running. Only a close that was
    // put off because of them goes on here.
    if (state() != krsGlobals::Closing || !m_closeWaitsForIssues)
        return;
    log((m_context ? m_context->logPrefix(m_appId) : prefix()) + longText(TextAllIssuesConfirmed));
    processApplicationClose(false);
}
