#pragma once

#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QMainWindow>

class FrameWidget;
class GlobalContext;
class IssueManager;
class LoginController;
class NetworkAppsOverView;
class ProcessServices;
class QAction;
class QStackedWidget;
class SmartWindowStack;

/// The client's main window: page 0 holds the login page (a form the login controller fills),
/// page 1 the overview of the running server programs. Its own issues are shown one at a time
/// by its issue manager. Closing it asks to end the program, which ends through the controller.
class MainAppWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum Page { LoginPage = 0, ApplicationsPage = 1 };
    static constexpr int loginPageWidth = 230;
    static constexpr int loginPageHeight = 350;

    MainAppWindow(GlobalContext *context, SmartWindowStack *windowStack, QWidget *parent = nullptr);
    ~MainAppWindow() override;

    NetworkAppsOverView *appsOverView() const { return m_overview; }
    int currentPage() const;
    FrameWidget *loginPage() const { return m_loginPage; }
    LoginController *loginController() const { return m_loginController; }
    IssueManager *issueManager() const { return m_issueManager; }
    QAction *logoutAction() const { return m_logoutAction; }
    QAction *iconsAction() const { return m_applicationsAction; }
    QAction *recoverAction() const { return m_recoverAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *profilesAction() const { return m_profilesAction; }
    /// The previous version beside the running executable.
    static QString oldVersionPath();
    /// Only a regular executable file of the user's own is started as the previous version:
    /// never a link, a folder or a file someone else put there.
    static bool isStartableOldVersion(const QString &path);
    /// The program whose previous version is offered; the running executable unless a test
    /// names another.
    void setProgramPath(const QString &path) { m_programPath = path; }
    QString oldProgramPath() const;
    /// The process layer that starts the previous version; the window keeps a Linux one
    /// unless given another (not owned).
    void setProcessServices(ProcessServices *services) { m_processServices = services; }

signals:
    /// The user asked to end the program.
    void closeApplication();
    void notifyMinimized();

public slots:
    void processLogin();
    void processLogout();
    void processRecoverOldVersion();
    void checkOldVersionAvailable();
    void showIssue(const InteractionModel &issue);
    void showMessage(const QString &title, const QString &text, krsGlobals::MessageType type);
    void openHelp(int tab);
    /// Runs the settings dialog on a page (0 profiles, 1 system, 2 screens); the login page
    /// reads the profiles again after it was applied.
    void openSettings(int tab);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenu();
    void saveGeometrySetting();
    void log(const QString &line) const;
    QString text(int number, bool longText = false) const;

    GlobalContext *m_context = nullptr;
    SmartWindowStack *m_windowStack = nullptr;
    QStackedWidget *m_pages = nullptr;
    LoginController *m_loginController = nullptr;
    FrameWidget *m_loginPage = nullptr;
    IssueManager *m_issueManager = nullptr;
    NetworkAppsOverView *m_overview = nullptr;
    QAction *m_logoutAction = nullptr;
    QAction *m_applicationsAction = nullptr;
    QAction *m_recoverAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_profilesAction = nullptr;
    ProcessServices *m_processServices = nullptr;
    QString m_programPath;
};
