#pragma once

#include "controller/loginserviceinterface.h"
#include "service/broadcastservice.h"
#include "utilitys/host.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"
#include "view/windows/smartwindowstack.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QVariant>

#include <memory>

class GlobalContext;
class Logger;
class MainAppWindow;
class NetworkAppsManager;
class QSettings;
class ScreenInventory;
class ServerCommunicatonService;
class StartArguments;

/// The program's application object in a normal run: one per process, created by the entry
/// through create() and deleted through destroyInstance() when the event loop has ended. It
/// builds the client in a fixed order and is the hub between the login page, the session
/// service and the application manager; the login page asks it to log in.
class AppController final : public QApplication, public LoginServiceInterface
{
    Q_OBJECT

public:
    /// Process exit code when the event loop ended for lack of memory.
    static constexpr int outOfMemoryExitCode = 3;

    /// Constructs the controller unless one exists, then starts it with the start arguments,
    /// which must live as long as the process.
    static void create(int &argc, char **argv, const StartArguments *arguments);
    static AppController *getInstance();
    static void destroyInstance();
    /// Runs the event loop; its exit code, or outOfMemoryExitCode when it ended for lack of memory.
    static int execute();
    /// Writes the defaults into a settings file without the version key (the folder keys only
    /// where missing). Called right after the settings object is created.
    static void writeDefaultSettings(QSettings *settings);
    /// Registers the value types that travel through queued signals.
    static void registerValueTypes();

    ~AppController() override;

    /// Fills a hardware-info record (r/3, the 112 record bytes) from the screens and writes a
    /// screen report to the log of the global context. The main window, when there is one,
    /// chooses the reference screen.
    void fillHardwareInfo(char *record) const;
    /// The same from given screens; the report goes to logger when it is not null.
    static void fillHardwareInfo(char *record, const ScreenInventory &screens, Logger *logger);
    /// The start-up's record of the screens: a fresh record filled from the screens as they are
    /// before any window exists and installed in the context, which makes the renderer that the
    /// widget style paints with.
    static void installHardwareInfo(GlobalContext *context);

    QSettings *getSettings() const;
    GlobalContext *context() const { return m_context; }
    MainAppWindow *mainWindow() const { return m_mainWindow; }
    SmartWindowStack *windowStack() { return &m_windowStack; }
    NetworkAppsManager *appsManager() const { return m_appsManager; }
    ServerCommunicatonService *sessionService() const { return m_sessionService; }
    const User &user() const { return m_user; }
    bool isLoggedIn() const { return m_loggedIn; }

    /// A plain login.
    void login(const Host &host, const QString &userName, const QString &password, const QString &domain) override;
    /// A login that changes the password.
    void login(const Host &host, const QString &userName, const QString &password, const QString &newPassword,
               const QString &domain) override;
    /// A request for a new password.
    void login(const Host &host, const QString &userName, const QString &domain) override;
    QObject *loginSignals() override { return this; }
    /// The session of the current login (empty before one).
    QByteArray &getSession();
    /// Whether the bytes begin with the session of the current login; with a size of 1 or more
    /// the size must also be the session's length. No session held matches nothing.
    bool isCurrentSession(const char *bytes, int size);

signals:
    void logMessage(const QString &message, krsGlobals::MessageType type, const QString &fileName, int line,
                    krsGlobals::OpCodes opCode);
    void logMessage(const InteractionModel &issue);
    void loginResult(const InteractionModel &issue);
    void broadcastReady(const QList<Host> &hosts);
    void userAnswer(const QVariant &answer);
    void connectionLost();
    void errorOccurred();

public slots:
    void processCloseApplication();
    Logger *getLogger();
    void setLogLevel(krsGlobals::LogType level);
    void writeToLog(const InteractionModel &issue);
    void writeToLog(const QString &text, krsGlobals::MessageType type = krsGlobals::Debug,
                    krsGlobals::OpCodes opCode = krsGlobals::NoCode);
    void showIssue(const InteractionModel &issue);
    void showIssue(const QString &text, krsGlobals::MessageType type);
    void sendBroadcast(quint16 port) override;
    void logout();
    void dispatchIssue(const InteractionModel &issue);
    void userAnswerReceived(const QVariant &answer);
    void processSessionInvalid(const InteractionModel &issue);
    void processBroadcastReady(const QList<Host> &hosts);
    void processAllNetApplicationClosed();

private:
    AppController(int &argc, char **argv);
    void init(const StartArguments *arguments);
    void startServices();
    void createMainWindow();
    void clearFileCache();
    void passLogin(const Host &host);

    static AppController *s_instance;

    const StartArguments *m_startArguments = nullptr;
    MainAppWindow *m_mainWindow = nullptr;
    BroadcastService m_broadcastService;
    ServerCommunicatonService *m_sessionService = nullptr;
    SmartWindowStack m_windowStack;
    NetworkAppsManager *m_appsManager = nullptr;
    // The end of the client, waiting for the last program's messages to be confirmed.
    QMetaObject::Connection m_closeAfterIssues;
    GlobalContext *m_context = nullptr;
    QSettings *m_settings = nullptr;
    Logger *m_logger = nullptr;
    User m_user;
    bool m_loggedIn = true;
    bool m_noGui = false;
    QByteArray m_noSession;
};
