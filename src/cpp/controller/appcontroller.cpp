/*
 * Starts the client as a QApplication that is reached through one static pointer, wires its parts
 * together and takes them down again. create() runs init(), which builds settings, logger, context
 * and services and, unless nogui is given, the main window, later parts being built from earlier
 * ones. After that signals carry the work: issues of both services pass through dispatchIssue(),
 * logins fill m_user and go to the session service, and the report that the network applications
 * have closed ends the client or completes a logout, as m_loggedIn decides. Further code measures
 * the screens into a byte record and writes default settings.
 */
#include "controller/appcontroller.h"

#include "controller/screeninventory.h"
#include "controller/sessionhandover.h"
#include "controller/startarguments.h"
#include "engine/networkapp.h"
#include "model/flistfktcoldate.h"
#include "model/flistfktcolnume.h"
#include "model/flistfktcolnumh.h"
#include "model/flistfktcoltime.h"
#include "model/flistfktcolumn.h"
#include "model/iconcontainer.h"
#include "model/networkappmeta.h"
#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"
#include "records/zwqwlayout.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "service/network/communicator.h"
#include "service/network/networkpackagegroupe.h"
#include "service/network/servercommunicatonservice.h"
#include "service/networkappsmanager.h"
#include "service/transfertask.h"
#include "service/velteditor/abfragenposition.h"
#include "service/velteditor/antlrerror.h"
#include "service/velteditor/velterror.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "utilitys/cachefolder.h"
#include "utilitys/dispatcher.h"
#include "utilitys/transferredfiles.h"
#include "view/app/mainappwindow.h"
#include "view/app/networkappsoverview.h"
#include "view/viewers/paintsettings.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/searchinterface.h"

#include "zwzeit.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPersistentModelIndex>
#include <QScreen>
#include <QSettings>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The latest the start-up work that waits for the main window's first paint is done.
constexpr int StartWorkLatestMs = 2000;

} // namespace

// Null before create() and after destroyInstance(), so getInstance() can return null.
AppController *AppController::s_instance = nullptr;

// QApplication keeps the reference to argc and the argv pointer, so both have to outlive the
// controller.
AppController::AppController(int &argc, char **argv)
    : QApplication(argc, argv)
{
    m_windowStack.setObjectName(QStringLiteral("HauptDialogWindowStack"));
}

AppController::~AppController()
{
    // Windows and services use the context: they go first, the context last.
    m_windowStack.closeAllWindows();
    // Null when processCloseApplication() has already deleted the window. It leaves the stack
    // before it is deleted, so that the stack holds no pointer to a dead window.
    if (m_mainWindow) {
        m_windowStack.removeWindow(m_mainWindow, false);
        delete m_mainWindow;
        m_mainWindow = nullptr;
    }
    // Both services are children of the controller, but Qt deletes children only in the base class
    // destructor, after this body. Left to that, they would outlive the context they were built
    // with; the explicit delete also takes them off the child list, so they are not deleted twice.
    delete m_appsManager;
    m_appsManager = nullptr;
    delete m_sessionService;
    m_sessionService = nullptr;
    delete m_context;
    m_context = nullptr;
}

void AppController::create(int &argc, char **argv, const StartArguments *arguments)
{
    if (!s_instance)
        s_instance = new AppController(argc, argv);  // owned through s_instance until destroyInstance
    // The instance pointer is set before init() runs, so code called during start-up can already
    // reach the controller through getInstance(). Its members are still filling up at that time,
    // which is why several methods here test them for null.
    s_instance->init(arguments);
}

AppController *AppController::getInstance()
{
    return s_instance;
}

void AppController::destroyInstance()
{
    // Has to run after execute() has returned, since it destroys the application object whose
    // event loop runs there.
    delete s_instance;
    s_instance = nullptr;
}

int AppController::execute()
{
    try {
        return exec();
    } catch (const std::bad_alloc &) {
        // A fixed text through fputs needs no QString; a line for the logger would have to
        // allocate one just when memory has run out.
        std::fputs("krs: out of memory, the program ends\n", stderr);
        return outOfMemoryExitCode;
    }
}

// Makes types known to Qt's meta type system, which queued connections and QVariant need to copy
// and destroy values. A type spelled out as a string can also be looked up under that text, so the
// spelling has to match the one used in the signature, down to the inner space in
// "QList<AbfragenPosition *> >".
void AppController::registerValueTypes()
{
    qRegisterMetaType<NetworkPackageGroupe>();
    qRegisterMetaType<GlobalContext *>();
    qRegisterMetaType<krsGlobals::MessageType>();
    qRegisterMetaType<krsGlobals::DialogLayout>();
    qRegisterMetaType<krsGlobals::OpCodes>();
    qRegisterMetaType<krsGlobals::LayoutType>();
    qRegisterMetaType<krsGlobals::WidgetType>();
    qRegisterMetaType<krsGlobals::TransferDirection>();
    qRegisterMetaType<IconContainer::IconState>();
    qRegisterMetaType<PaintSettings::Tool>("PaintSettings::Tool");
    qRegisterMetaType<krsGlobals::NetworkAppState>();
    qRegisterMetaType<Host>();
    qRegisterMetaType<User>();
    qRegisterMetaType<InteractionModel>();
    qRegisterMetaType<QList<Host>>();
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<bceeventTyp>("bceeventTyp");
    qRegisterMetaType<ZWQwlayout>();
    qRegisterMetaType<ZWQwlayout *>();
    qRegisterMetaType<GlobalContext::ContextModelType>();
    qRegisterMetaType<GlobalContext::ContextChangeType>();
    qRegisterMetaType<VeltError>("VeltError");
    qRegisterMetaType<AntlrError>("AntlrError");
    qRegisterMetaType<QSharedPointer<QList<AbfragenPosition *>>>("QSharedPointer<QList<AbfragenPosition *> >");
    qRegisterMetaType<QSharedPointer<NetworkAppMeta>>();
    qRegisterMetaType<ZWQobject *>("ZWQobject*");
    qRegisterMetaType<ZWQbcflistfkt *>();
    qRegisterMetaType<QSharedPointer<VeltMeldungProxy>>("QSharedPointer<VeltMeldungProxy>");
    qRegisterMetaType<TransferTask>();
    qRegisterMetaType<QTextBlock>("QTextBlock");
    qRegisterMetaType<Dispatcher::ObserverPriority>("Dispatcher::ObserverPriority");
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QVector<int>>();
    qRegisterMetaType<SearchInterface::SearchMode>("SearchInterface::SearchMode");
    qRegisterMetaType<SearchInterface::SearchState>("SearchInterface::SearchState");
    qRegisterMetaType<FlistfktColumn *>();
    qRegisterMetaType<FlistfktColumn *>("FlistfktColumn");
    // Variants holding list cells compare and sort by the cells' own order.
    qRegisterMetaType<FlistfktColDate>();
    qRegisterMetaType<FlistfktColNumE>();
    qRegisterMetaType<FlistfktColNumH>();
    qRegisterMetaType<FlistfktColTime>();
    // Without registered comparators Qt 5 does not use a custom type's own operators when two
    // QVariants holding it are compared.
    QMetaType::registerComparators<FlistfktColDate>();
    QMetaType::registerComparators<FlistfktColNumE>();
    QMetaType::registerComparators<FlistfktColNumH>();
    QMetaType::registerComparators<FlistfktColTime>();
    QMetaType::registerComparators<FlistfktColumn *>();
}

// Builds the client in a fixed order: value types before the connections that carry them, settings
// before the logger, both before the context, the context before the services, and the services
// before the main window that is connected to them.
void AppController::init(const StartArguments *arguments)
{
    // Only the pointer is kept. startServices() and createMainWindow() read through it, so the
    // object must live at least until init() has returned. Null is allowed and counts as a start
    // without arguments.
    m_startArguments = arguments;
    zwzeitInit();
    krsGlobals::setServerCodec(QByteArrayLiteral("ISO-8859-15"));
    // The toolkit's own seeding (qsrand) is deprecated, and its global generator, which the key
    // agreement draws from, must keep its secure seed.
    std::srand(uint(QTime::currentTime().msec()));
    registerValueTypes();

    setOrganizationName(QStringLiteral("krs"));
    setOrganizationDomain(QStringLiteral("krs.invalid"));
    setApplicationName(QStringLiteral("krs"));
    // Applies to QSettings objects made without a format of their own; the one below names its
    // file and format itself.
    QSettings::setDefaultFormat(QSettings::IniFormat);

    m_settings = new QSettings(QDir::homePath() + QStringLiteral("/krs/config/krs.conf"), QSettings::IniFormat,
                               this); // owned by the controller
    // Comes before the logger and the context are built on these settings, so that a first start
    // already offers them the default folders and log threshold.
    writeDefaultSettings(m_settings);

    m_logger = new Logger(m_settings); // owned by the settings
    // With noLog the logger still exists and is still called directly below, but it is not
    // switched on here and logMessage stays unconnected. Whatever goes through writeToLog() or
    // dispatchIssue() then does not reach it by this signal.
    if (!arguments || !arguments->contains(QStringLiteral("noLog"))) {
        m_logger->setEnabled(true);
        connect(this, qOverload<const QString &, krsGlobals::MessageType, const QString &, int, krsGlobals::OpCodes>(
                          &AppController::logMessage),
                m_logger,
                qOverload<const QString &, krsGlobals::MessageType, const QString &, int, krsGlobals::OpCodes>(&Logger::log));
        connect(this, qOverload<const InteractionModel &>(&AppController::logMessage), m_logger,
                qOverload<const InteractionModel &>(&Logger::log));
    }
    m_logger->log(QStringLiteral("\n\n\n################# Start Programm #################"), krsGlobals::Information,
                  QString(), -1, krsGlobals::NoCode);
    if (arguments && !arguments->optionsFileProblem().isEmpty())
        m_logger->log(arguments->optionsFileProblem(), krsGlobals::Warning, QString(), -1, krsGlobals::NoCode);

    m_context = new GlobalContext(arguments, m_settings, m_logger); // deleted by the controller
    installHardwareInfo(m_context);
    // Queued, so an issue raised while the models load is delivered once the event loop runs. By
    // then the main window exists; a direct call would find m_mainWindow null and showIssue()
    // would drop the message.
    connect(m_context, &GlobalContext::showIssue, this, qOverload<const InteractionModel &>(&AppController::showIssue),
            Qt::QueuedConnection);
    // Has to be settled before loadModels(), which runs right after the context was told whether
    // to defer start-up work.
    m_noGui = arguments && arguments->contains(QStringLiteral("nogui"));
    // With a main window, what its first paint does not need waits until it was painted.
    m_context->setStartWorkDeferred(!m_noGui);
    m_context->loadModels();

    startServices();
    // Without a window there is no MainAppWindow::processLogout to react to the session's end, so
    // the controller's own logout() takes that signal.
    if (m_noGui)
        connect(m_sessionService, &ServerCommunicatonService::userLoggedOut, this, &AppController::logout);
    else
        createMainWindow();
}

// Creates the session service and the applications manager and connects them with each other and
// with the controller. Connections to the main window are left to createMainWindow(), because this
// part also runs with nogui.
void AppController::startServices()
{
    // A session can be handed over by the start arguments. It is taken and decoded before the
    // service is built, because the service receives it in its constructor; without arguments an
    // empty string is decoded.
    const QString handedOver = m_startArguments ? SessionHandover::take(*m_startArguments) : QString();
    const QByteArray session = SessionHandover::decode(handedOver);
    m_sessionService = new ServerCommunicatonService(m_context, &m_windowStack, session, this); // child of the controller
    m_appsManager = new NetworkAppsManager(m_context, this); // child of the controller

    connect(&m_broadcastService, &BroadcastService::broadcastReady, this, &AppController::processBroadcastReady);
    connect(m_sessionService, &ServerCommunicatonService::showIssue, this, &AppController::dispatchIssue);
    connect(m_sessionService, &ServerCommunicatonService::log, this,
            qOverload<const InteractionModel &>(&AppController::writeToLog));
    connect(m_sessionService, &ServerCommunicatonService::closeMainApplication, this,
            &AppController::processCloseApplication);
    connect(m_sessionService, &ServerCommunicatonService::closeAllNetworkApplications, m_appsManager,
            &NetworkAppsManager::closeAllNetApps);
    // Together with needConnection below this closes a circle: the manager asks for a connection,
    // the session service generates it and hands the Communicator back to the manager.
    connect(m_sessionService, &ServerCommunicatonService::connectionGenerated, m_appsManager,
            qOverload<Communicator *, int>(&NetworkAppsManager::incommingCommunicator));
    // Queued, so the application is created from the event loop and not in the middle of the
    // service's emitting call.
    connect(m_sessionService, &ServerCommunicatonService::runFirstApplication, m_appsManager,
            qOverload<ZWQobject *, QThread *, Communicator *>(&NetworkAppsManager::createNewNetApplication),
            Qt::QueuedConnection);
    connect(m_appsManager, &NetworkAppsManager::showIssue, this, &AppController::dispatchIssue, Qt::QueuedConnection);
    connect(m_appsManager, &NetworkAppsManager::needConnection, m_sessionService,
            &ServerCommunicatonService::generateConnection);
    // The queued delivery matters to both ways of ending. processAllNetApplicationClosed() may
    // delete the main window and quit, which then does not happen inside the manager's emit, and a
    // report caused by logout() is handled after logout() has finished.
    connect(m_appsManager, &NetworkAppsManager::allApplicationsClosed, this,
            &AppController::processAllNetApplicationClosed, Qt::QueuedConnection);
    connect(m_appsManager, &NetworkAppsManager::sessionInvalid, this, &AppController::processSessionInvalid);
    connect(m_appsManager, &NetworkAppsManager::sendPackage, m_sessionService, &ServerCommunicatonService::sendPackage);
    connect(m_appsManager, &NetworkAppsManager::log, this, qOverload<const InteractionModel &>(&AppController::writeToLog));
}

// Creates, places and connects the main window, shows it and then reports the outcome of an update
// or a recovery named in the start arguments. It needs the context and both services, so it runs
// after startServices().
void AppController::createMainWindow()
{
    // Hiding or closing the last visible window must not end the client; processCloseApplication()
    // ends it by calling quit() itself.
    setQuitOnLastWindowClosed(false);
    m_mainWindow = new MainAppWindow(m_context, &m_windowStack); // deleted by the closing road or the controller
    // The main window is the bottom of the client's stack: its veil dims it while a dialog of the
    // whole client stands over it.
    if (!m_windowStack.hasOverlay())
        m_windowStack.setOverlay(new OverlayWidget(m_context, m_mainWindow)); // child of the main window
    m_windowStack.pushWindow(m_mainWindow);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // The area's origin counts: a primary screen right of another, or a panel along its left
        // or top edge, would otherwise put the window off centre or onto the other screen.
        const QRect area = screen->availableGeometry();
        // Puts the window's middle on the middle of the available area. For an area starting at x
        // = 1920 with width 1920 and a window 800 wide: 1920 + 960 - 400 = 2480, which leaves 560
        // pixels on both sides.
        m_mainWindow->move(area.x() + area.width() / 2 - m_mainWindow->width() / 2,
                           area.y() + area.height() / 2 - m_mainWindow->height() / 2);
    }

    // dispatchIssue() emits connectionLost when a connection closes, so a lost connection and a
    // logout reported by the session service, connected further down, lead to the same window
    // method.
    connect(this, &AppController::connectionLost, m_mainWindow, &MainAppWindow::processLogout);
    connect(m_mainWindow, &MainAppWindow::closeApplication, m_appsManager, &NetworkAppsManager::closeAllNetApps);
    NetworkAppsOverView *overview = m_mainWindow->appsOverView();
    connect(overview, &NetworkAppsOverView::notifyCloseNetworkApp, m_appsManager,
            &NetworkAppsManager::processInitiateClosingApp);
    connect(m_appsManager, &NetworkAppsManager::notifyApplicationAdded, overview,
            &NetworkAppsOverView::processAddNetworkApp);
    connect(m_appsManager, &NetworkAppsManager::notifyApplicationRemoved, overview,
            &NetworkAppsOverView::processRemoveNetworkApp);
    // Once the first application is visible the main window steps back to the task bar. This is
    // queued and so happens after the directly connected context was told, if the signal comes
    // from this thread.
    connect(m_appsManager, &NetworkAppsManager::notifyFirstAppVisible, m_mainWindow, &QWidget::showMinimized,
            Qt::QueuedConnection);
    connect(m_appsManager, &NetworkAppsManager::notifyFirstAppVisible, m_context,
            &GlobalContext::processFirstConnectionReady);
    connect(m_sessionService, &ServerCommunicatonService::userLoggedOut, m_mainWindow, &MainAppWindow::processLogout);

    m_mainWindow->showNormal();
    // The window's first paint runs the waiting start-up work; a window that is never painted
    // (minimised at once) must not keep it waiting for ever.
    QTimer::singleShot(StartWorkLatestMs, m_context, &GlobalContext::processMainWindowShown);

    // The message follows showNormal(), so it appears over a window that is already shown. A value
    // that is no number becomes 0 through toInt() and takes the branch for states not above zero.
    if (m_startArguments && m_startArguments->contains(QStringLiteral("updatestate"), true)) {
        const int state = m_startArguments->value(QStringLiteral("updatestate")).toInt();
        QString title;
        QString text;
        if (state > 0) {
            title = m_context->tr(91);
            text = m_context->trl(91);
            // The detail is appended only for a state above zero; with err=5 the text ends in " :
            // 5". In the other branch err is ignored.
            if (m_startArguments->contains(QStringLiteral("err"), true))
                text += QStringLiteral(" : ") + m_startArguments->value(QStringLiteral("err")).toString();
        } else {
            title = m_context->tr(93);
            text = m_context->trl(93);
        }
        m_mainWindow->showMessage(title, text, krsGlobals::Information);
    }
    if (m_startArguments && m_startArguments->contains(QStringLiteral("recoverstate"), true)) {
        const int state = m_startArguments->value(QStringLiteral("recoverstate")).toInt();
        // The number picks both the title (tr) and the text (trl): state 1 gives 97, state 0 or an
        // unreadable value gives 96.
        const int number = state > 0 ? 97 : 96;
        m_mainWindow->showMessage(m_context->tr(number), m_context->trl(number), krsGlobals::Information);
    }
    // init() has already logged this problem; here it is also shown to the user, which is possible
    // only now that there is a window.
    if (m_startArguments && !m_startArguments->optionsFileProblem().isEmpty())
        m_mainWindow->showMessage(m_context->tr(185), m_startArguments->optionsFileProblem(), krsGlobals::Warning);
}

// While init() has not yet built the context, the controller's own pointer answers. It can be null
// too before init() has set it, so callers such as clearFileCache() test the result.
QSettings *AppController::getSettings() const
{
    return m_context ? m_context->getSettings() : m_settings;
}

// Falls back to the controller's logger in the same way as getSettings(), and may return null just
// as well.
Logger *AppController::getLogger()
{
    return m_context ? m_context->getLogger() : m_logger;
}

void AppController::setLogLevel(krsGlobals::LogType level)
{
    if (Logger *logger = getLogger())
        logger->changeLoggingThreshold(int(level));
}

void AppController::writeToLog(const InteractionModel &issue)
{
    // Only emits; the line is written by the logger connected in init(). With noLog that
    // connection is missing and the text goes nowhere.
    emit logMessage(issue);
}

void AppController::writeToLog(const QString &text, krsGlobals::MessageType type, krsGlobals::OpCodes opCode)
{
    emit logMessage(text, type, QString(), -1, opCode);
}

void AppController::showIssue(const InteractionModel &issue)
{
    // With nogui, or after the window was deleted on closing, the issue is dropped without a log
    // entry. A caller that needs a trace has to log it as well, as dispatchIssue() does.
    if (m_mainWindow)
        m_mainWindow->showIssue(issue);
}

void AppController::showIssue(const QString &text, krsGlobals::MessageType type)
{
    // The caller gives only the text; the title is the context's text 175, or empty while there is
    // no context.
    if (m_mainWindow)
        m_mainWindow->showMessage(m_context ? m_context->tr(175) : QString(), text, type);
}

// The regular way to end the client. It removes the windows, clears the file cache, writes the
// last log line and asks the event loop to stop. The context and the services stay alive, since
// the cache and the log still need them; the destructor deletes them later.
void AppController::processCloseApplication()
{
    if (m_mainWindow) {
        m_mainWindow->hide();
        m_windowStack.removeWindow(m_mainWindow, false);
        delete m_mainWindow;
        // The null tells the destructor, logout(), dispatchIssue() and the showIssue() methods
        // that the window is gone. Without it the destructor would delete it a second time.
        m_mainWindow = nullptr;
    }
    m_windowStack.closeAllWindows();
    clearFileCache();
    writeToLog(QStringLiteral("\n\n################# KRS wird beendet #################\n"), krsGlobals::Debug);
    // Only makes exec() return once control is back in the event loop, so the code of the callers
    // still runs to its end.
    quit();
}

// Deals with the transferred files when the client closes. If caching is allowed they are kept and
// only pruned; otherwise they are removed from the folder named by FilePath, provided that folder
// passes the check.
void AppController::clearFileCache()
{
    QSettings *settings = getSettings();
    if (!m_context || !settings)
        return;
    // A missing key counts as not allowed and leads to removal, although writeDefaultSettings()
    // writes true.
    if (settings->value(QStringLiteral("CACHE/CacheAllowed"), false).toBool()) {
        TransferredFiles::prune();
        return;
    }
    QString folder;
    QString detail;
    const int result = m_context->path(folder, GlobalContext::FileFolder, detail);
    // A result above zero is the number of the message text. It is logged as a warning and does
    // not stop the method, because the decision to remove rests on the separate folder check
    // below.
    if (result > 0)
        emit logMessage(InteractionModel(m_context->tr(result), detail, krsGlobals::Warning, QString(), QString(), -1));
    // The folder as the settings name it: a setting that points at the base folder, the home
    // folder or outside the base folder is refused. Even a folder that passes holds files of
    // others when a setting points it at one of theirs: only what the client transferred goes.
    QString reason;
    const ::CacheFolder files = ::CacheFolder::fromSettings(*settings, QStringLiteral("FilePath"));
    // A refusal leaves the files where they are and logs the reason that mayClear() filled in.
    if (!files.mayClear(&reason)) {
        emit logMessage(reason, krsGlobals::Warning, QString(), -1, krsGlobals::NoCode);
        return;
    }
    TransferredFiles::removeIn(files.resolvedPath());
}

// Common end of the three login() overloads, which must have filled m_user before.
void AppController::passLogin(const Host &host)
{
    if (m_sessionService)
        m_sessionService->login(host, m_user);
    // Set as soon as the request was passed on, without looking at a result; results arrive
    // separately through dispatchIssue() as loginResult. From here on, the report that the
    // applications have closed means the end of the client.
    m_loggedIn = true;
}

// Plain login. m_user lives on between logins, so the change flag is reset explicitly; a preceding
// login with a password change would otherwise leave it set.
void AppController::login(const Host &host, const QString &userName, const QString &password, const QString &domain)
{
    m_user.setName(userName);
    m_user.setPassword(password);
    m_user.setDomain(domain);
    m_user.setPasswordChange(false);
    passLogin(host);
}

// Login that changes the password in the same step: old and new password travel together and the
// flag marks the request as a change.
void AppController::login(const Host &host, const QString &userName, const QString &password,
                          const QString &newPassword, const QString &domain)
{
    m_user.setName(userName);
    m_user.setPassword(password);
    m_user.setNewPassword(newPassword);
    m_user.setDomain(domain);
    m_user.setPasswordChange(true);
    passLogin(host);
}

// Password change without any password given. Both fields are emptied, since m_user may still hold
// those of an earlier login.
void AppController::login(const Host &host, const QString &userName, const QString &domain)
{
    m_user.setName(userName);
    m_user.setDomain(domain);
    m_user.setPassword(QString());
    m_user.setNewPassword(QString());
    m_user.setPasswordChange(true);
    passLogin(host);
}

// Returns a reference to the service's own session, so a caller can change it in place and must
// not keep the reference beyond the service's life.
QByteArray &AppController::getSession()
{
    if (m_sessionService)
        return m_sessionService->session();
    // The stand-alone member gives the reference something to point at when there is no service.
    // It is emptied on each such call, so nothing a former caller wrote into it can pass for a
    // session.
    m_noSession.clear();
    return m_noSession;
}

// Tells whether a record's session bytes are those of this login. A size of 1 or more has to equal
// the session's length; a size of 0 or less means the length is not given, and the caller must
// then provide at least as many readable bytes as the session has. With a 16 byte session, size 8
// is false at once, while size 0 compares 16 bytes.
bool AppController::isCurrentSession(const char *bytes, int size)
{
    const QByteArray &session = getSession();
    // Without a session nothing can prove that a record belongs to this login.
    if (session.isEmpty() || !bytes)
        return false;
    if (size >= 1 && size != session.size())
        return false;
    // A comparison by memcmp goes on past zero bytes, where a string comparison would stop at the
    // first one.
    return std::memcmp(bytes, session.constData(), size_t(session.size())) == 0;
}

void AppController::sendBroadcast(quint16 port)
{
    m_broadcastService.sendBroadcast(port);
}

// Closes the network applications, ends the session and brings the main window back. The client
// itself keeps running: m_loggedIn is false by the time the applications report their end, which
// processAllNetApplicationClosed() takes as the end of a logout.
void AppController::logout()
{
    // A second logout before the programs have ended closes nothing new: its end report would
    // come while logged in again and end the whole program.
    const bool wasLoggedIn = m_loggedIn;
    m_loggedIn = false;
    if (wasLoggedIn && m_appsManager)
        m_appsManager->closeAllNetApps();
    if (m_sessionService)
        m_sessionService->logout();
    if (m_mainWindow)
        m_mainWindow->show();
}

// Sorts what the services report. Everything is logged first; then login results go out as
// loginResult, a closed connection as connectionLost, and the rest as errorOccurred plus, where it
// fits, a message in the main window.
void AppController::dispatchIssue(const InteractionModel &issue)
{
    emit logMessage(issue);
    const int code = issue.opCode();
    // A range test on the enumeration: it relies on the login codes lying in one block from
    // LoginTimeout to ServerUnreachable. A code inserted between them is treated as a login
    // result, and one placed outside is not.
    if (code >= krsGlobals::LoginTimeout && code <= krsGlobals::ServerUnreachable) {
        emit loginResult(issue);
        return;
    }
    if (code == krsGlobals::ConnectionClosed) {
        emit connectionLost();
        return;
    }
    emit errorOccurred();
    // Relies on the order of the message types: only those below Question are shown here. A
    // question is logged and announced by errorOccurred, but this method does not show it.
    if (m_mainWindow && issue.type() < krsGlobals::Question)
        m_mainWindow->showIssue(issue);
}

void AppController::userAnswerReceived(const QVariant &answer)
{
    emit userAnswer(answer);
}

void AppController::processSessionInvalid(const InteractionModel &issue)
{
    // With nogui an invalid session has no effect here, not even a log entry.
    if (!m_mainWindow)
        return;
    m_mainWindow->processLogout();
    m_mainWindow->showIssue(issue);
}

void AppController::processBroadcastReady(const QList<Host> &hosts)
{
    emit broadcastReady(hosts);
}

// Decides what the end of the last network application means. While logged in, it ends the client,
// at once or after the open issues were closed. After logout() has cleared the flag, it only
// completes that logout.
void AppController::processAllNetApplicationClosed()
{
    if (m_loggedIn) {
        // What the last program left to say (a start the server never answered) is read before
        // the client ends, not taken down with it.
        IssueManager *issues = m_mainWindow ? m_mainWindow->issueManager() : nullptr;
        if (issues && issues->isIssueVisible()) {
            // A second report while issues are still open replaces the waiting connection;
            // otherwise two would pile up and close the client twice.
            disconnect(m_closeAfterIssues);
            m_closeAfterIssues = connect(issues, &IssueManager::notifyAllIssuesClosed, this, [this] {
                // Makes the connection work once only. If a program started meanwhile keeps the
                // client, closing later issues must not end it; the next report decides anew.
                disconnect(m_closeAfterIssues);
                // A program started meanwhile keeps the client.
                if (m_loggedIn && (!m_appsManager || m_appsManager->applicationIds().isEmpty()))
                    processCloseApplication();
            });
            return;
        }
        processCloseApplication();
        return;
    }
    // The report that belongs to a logout is used up here. With the flag set again, the next one
    // counts as the last program ending and closes the client: logout sets false, the first report
    // sets true, a second report closes.
    m_loggedIn = true;
}

// Measures anew with the current main window, whereas installHardwareInfo() runs before there is
// one. The record must hold at least 112 bytes, because the last value is a double at offset 104.
void AppController::fillHardwareInfo(char *record) const
{
    fillHardwareInfo(record, ScreenInventory::current(m_mainWindow),
                     m_context ? m_context->getLogger() : nullptr);
}

void AppController::installHardwareInfo(GlobalContext *context)
{
    // The context's record is still empty (no length): filled from a fresh record of the type.
    ZWQbcrbhwinfo hardwareInfo;
    fillHardwareInfo(hardwareInfo.getPackage(), ScreenInventory::current(nullptr), context->getLogger());
    context->setModel(GlobalContext::HardwareInfo, &hardwareInfo, false);
}

// Logs the screens and writes their measures into the record at fixed byte offsets. Pixels become
// millimetres by the reference screen's resolution, so that one must be a usable number before
// anything is computed from it.
void AppController::fillHardwareInfo(char *record, const ScreenInventory &inventory, Logger *logger)
{
    const auto write = [record](int offset, auto value) {
        // The argument's type decides how many bytes are written: one for quint8, eight for
        // double. Passing an int at offset 22 would overwrite offset 23 and beyond, hence the
        // casts below. Copying bytes also works where an offset is not aligned for the type.
        std::memcpy(record + offset, &value, sizeof value);
    };
    const auto report = [logger](const QString &text, krsGlobals::MessageType type) {
        if (logger)
            logger->log(text, type, QString(), -1, krsGlobals::NoCode);
    };
    const auto info = [&report](const QString &text) { report(text, krsGlobals::Information); };
    const auto debug = [&report](const QString &text) { report(text, krsGlobals::Debug); };
    const auto real = [](double value) { return QString::number(value, 'g', 6); };
    const auto pair = [](const QString &first, const QString &second) {
        return first + QStringLiteral(" / ") + second;
    };
    const auto sizePair = [&pair](const QSize &size) {
        return pair(QString::number(size.width()), QString::number(size.height()));
    };

    info(QStringLiteral("## Begin Screen Infos ##"));
    for (const ScreenInventory::Screen &screen : inventory.screens) {
        info(QStringLiteral("Infos zu Monitor Nr.: ") + screen.name);
        info(QStringLiteral("Phys. Size [mm] (w / h): ")
             + pair(real(screen.physicalSize.width()), real(screen.physicalSize.height())));
        info(QStringLiteral("Size [Pixel] (w / h): ") + sizePair(screen.size));
        info(QStringLiteral("Available Resulution [Pixel] (w / h): ")
             + sizePair(screen.availableSize));
        info(QStringLiteral("Virt. Resulution [Pixel] (w / h): ") + sizePair(screen.virtualSize));
        info(QStringLiteral("DPI HW (w / h): ")
             + pair(real(screen.physicalDpiX), real(screen.physicalDpiY)));
        info(QStringLiteral("DPI LOG (w / h): ")
             + pair(real(screen.logicalDpiX), real(screen.logicalDpiY)));
        info(QStringLiteral("PixelRatio: ") + real(screen.devicePixelRatio));
        info(QStringLiteral("RefrashRate: ") + real(screen.refreshRate));
    }
    info(QStringLiteral("## End Screen Infos ##"));

    // Stays 3 for separate screens and becomes 7 when the inventory reports a virtual desktop.
    quint8 flags = 3;
    const int count = inventory.screens.size();
    int index = inventory.referenceScreen;
    // An index outside the list falls back to the first screen. With no screens at all it is 0 as
    // well, and the default screen chosen next stands in.
    if (index < 0 || index >= count)
        index = 0;
    // Without any screen the reference has no size and no resolution.
    const ScreenInventory::Screen reference =
        count > 0 ? inventory.screens.at(index) : ScreenInventory::Screen();

    double dpiX = reference.physicalDpiX;
    double dpiY = reference.physicalDpiY;
    // A screen without a resolution would make every conversion divide by zero.
    if (!(dpiX > 0.0 && std::isfinite(dpiX)) || !(dpiY > 0.0 && std::isfinite(dpiY))) {
        report(QStringLiteral("Der Bildschirm %1 meldet keine brauchbare Auflösung "
                              "(dpi x: %2 y: %3), es wird mit 96 dpi gerechnet.")
                   .arg(index)
                   .arg(real(dpiX), real(dpiY)),
               krsGlobals::Warning);
        // The axes are judged separately: with x = 0 and y = 110 only x becomes 96 and y keeps its
        // measured value.
        if (!(dpiX > 0.0 && std::isfinite(dpiX)))
            dpiX = 96.0;
        if (!(dpiY > 0.0 && std::isfinite(dpiY)))
            dpiY = 96.0;
    }
    write(24, dpiX);
    write(32, dpiY);
    debug(QStringLiteral("HW DPI :") + real(reference.physicalDpi) + QStringLiteral("x:")
          + real(dpiX) + QStringLiteral(" y:") + real(dpiY));
    debug(QStringLiteral("Log DPI x:") + real(reference.logicalDpiX) + QStringLiteral(" y:")
          + real(reference.logicalDpiY));

    // One inch is 25.4 mm, so this is the size of one pixel: at 96 dpi 25.4 / 96 is about 0.2646
    // mm.
    const double mmX = 25.4 / dpiX;
    const double mmY = 25.4 / dpiY;
    debug(QStringLiteral("HW 1 Punkt in mm x:") + real(mmX) + QStringLiteral(" y:") + real(mmY));

    // A virtual desktop brings its own size. Otherwise the screens are taken as standing side by
    // side: widths add up and the smallest height counts, the part that all of them can show.
    // Available areas of 1920 x 1040 and 1280 x 984 give 3200 x 984.
    double totalWidth = 0.0;
    double totalHeight = 0.0;
    if (inventory.virtualDesktop) {
        flags += 4;
        totalWidth = inventory.desktopSize.width();
        totalHeight = inventory.desktopSize.height();
    } else {
        // The sum is kept in 64 bits, so adding up many widths cannot overflow an int.
        qint64 width = 0;
        int height = std::numeric_limits<int>::max();
        for (const ScreenInventory::Screen &screen : inventory.screens) {
            width += screen.availableSize.width();
            height = qMin(height, screen.availableSize.height());
        }
        totalWidth = double(width);
        totalHeight = height;
    }

    write(8, flags);
    // Count and index have one byte each in the record, so both are capped at 255 where a cast
    // alone would wrap 256 round to 0.
    write(22, quint8(qMin(count, 255)));
    write(23, quint8(qMin(index, 255)));
    write(40, totalWidth);
    write(48, totalHeight);
    write(56, mmX);
    write(64, mmY);
    // The whole area is converted with the reference screen's pixel size, also for screens with
    // another resolution. At 96 dpi a total width of 1920 pixels becomes 508 mm.
    write(72, totalWidth * mmX);
    write(80, totalHeight * mmY);
    write(88, reference.availableSize.width() * mmX);
    write(96, reference.availableSize.height() * mmY);
    write(104, inventory.scrollBarExtent * mmX);

    debug(QStringLiteral("Gesamt Pixel (width / height): ")
          + pair(QString::number(qint64(totalWidth)), QString::number(qint64(totalHeight))));
    debug(QStringLiteral("Pixel vom Monitor ") + QString::number(index)
          + QStringLiteral(" (width / height): ") + sizePair(reference.availableSize));
}

// Fills a new settings file. Once the version key exists the method returns at once, so a default
// added here later does not reach files that already have the key; readers still need a fallback
// value of their own.
void AppController::writeDefaultSettings(QSettings *settings)
{
    // The version key marks a file whose defaults were written; without it (first start, or
    // someone removed it) the defaults are written again, the folder keys only where missing.
    if (!settings || settings->contains(QStringLiteral("GENERALS/SettingsVersionMajor")))
        return;

    // Keys outside PATHS are set without a look at what is there, so a file that has lost its
    // version key gets these values reset.
    settings->beginGroup(QStringLiteral("GENERALS"));
    settings->setValue(QStringLiteral("SettingsVersionMajor"), 1);
    settings->setValue(QStringLiteral("SettingsVersionMinior"), 0);
    settings->setValue(QStringLiteral("GenerateDate"),
                       QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss - dd.MM.yyyy")));
    settings->setValue(QStringLiteral("preSelectedPort"), 0);
    settings->setValue(QStringLiteral("preSelectedTimeout"), 10000);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("SYSTEM"));
    settings->setValue(QStringLiteral("UpdatesEnable"), 1);
    settings->setValue(QStringLiteral("AvailableThreadsCount"), QThread::idealThreadCount());
    settings->setValue(QStringLiteral("LogThreshold"), 4);
    settings->setValue(QStringLiteral("LogReset"), 311);
    settings->endGroup();

    // Folder keys are saved one at a time; IconPath and FilePath follow the CachePath now in
    // the file, which may be an older one.
    settings->beginGroup(QStringLiteral("PATHS"));
    // Works inside the open PATHS group, so the key is given without its prefix. A value already
    // in the file wins over the default.
    const auto completePath = [settings](const char *key, const QString &value) {
        if (!settings->contains(QString::fromLatin1(key))) {
            settings->setValue(QString::fromLatin1(key), value);
            settings->sync();
        }
    };
    completePath("BasePath", QDir::homePath() + QStringLiteral("/krs/"));
    completePath("LogPath", QStringLiteral("log"));
    completePath("CachePath", QStringLiteral("cache"));
    // Read back after CachePath was completed, so it holds either the older entry or the default.
    // The default "cache" gives "cache/ico" and "cache/files"; an older "data" gives "data/ico"
    // and "data/files".
    const QString cache = settings->value(QStringLiteral("CachePath")).toString();
    completePath("IconPath", cache + QStringLiteral("/ico"));
    completePath("FilePath", cache + QStringLiteral("/files"));
    settings->endGroup();

    settings->beginGroup(QStringLiteral("CACHE"));
    settings->setValue(QStringLiteral("CacheAllowed"), true);
    // An invalid QVariant creates the key without a usable date, so an icon date from an earlier
    // file does not survive the reset.
    settings->setValue(QStringLiteral("IconDate"), QVariant());
    settings->endGroup();

    settings->beginGroup(QStringLiteral("USER"));
    settings->setValue(QStringLiteral("Fontfaktor"), 1.0);
    settings->setValue(QStringLiteral("IconSize"), 4.48);
    settings->setValue(QStringLiteral("savePasswordEnabled"), true);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("TEMP"));
    settings->setValue(QStringLiteral("Screen"), 0);
    settings->setValue(QStringLiteral("Desktop"), 0);
    settings->setValue(QStringLiteral("LastPosX"), 100);
    settings->setValue(QStringLiteral("LastPosY"), 100);
    settings->endGroup();

    settings->beginGroup(QStringLiteral("SEARCHOPT"));
    settings->setValue(QStringLiteral("FindBackwards"), false);
    settings->setValue(QStringLiteral("FindWholeWords"), false);
    settings->setValue(QStringLiteral("FindCaseSensitively"), false);
    settings->setValue(QStringLiteral("PreserveCase"), false);
    settings->endGroup();

    // Writes the remaining groups to disk now instead of at some later point in the event loop;
    // the single syncs above covered only what was set up to then.
    settings->sync();
}
