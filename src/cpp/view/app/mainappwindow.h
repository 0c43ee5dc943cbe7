#pragma once

#include "engine/zwrenderinterface.h"
#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QVariant>

class FrameWidget;
class IssueManager;
class InteractiveWindow;
class InteractiveWindowHeader;
class LoginController;
class NetworkAppsOverView;
class ProcessServices;
class QAction;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class SmartWindowStack;

/// The client's main window, framed by itself: its own header carries the title, the icon,
/// the minimise and close buttons and the window menu with the client's commands, and the
/// window moves and resizes itself by mouse. Page 0 holds the login page (a form the login
/// controller fills), page 1 the overview of the running server programs in a scroll area.
/// Its own issues are shown one at a time by its issue manager.
class MainAppWindow : public QFrame, public ZWRenderInterface
{
    Q_OBJECT

public:
    enum Page { LoginPage = 0, ApplicationsPage = 1 };
    /// What a press outside the client rectangle resizes.
    enum ResizeMode { NoResize = 0, VerticalEdge = 1, HorizontalEdge = 2, RisingCorner = 3, FallingCorner = 4 };
    static constexpr int loginPageWidth = 230;
    static constexpr int loginPageHeight = 350;

    MainAppWindow(GlobalContext *context, SmartWindowStack *windowStack, QWidget *parent = nullptr);
    ~MainAppWindow() override;

    NetworkAppsOverView *appsOverView() const { return m_overview; }
    QScrollArea *overviewArea() const { return m_overviewArea; }
    InteractiveWindowHeader *header() const { return m_header; }
    int currentPage() const;
    FrameWidget *loginPage() const { return m_loginPage; }
    InteractiveWindow *loginWindow() const { return m_loginWindow; }
    LoginController *loginController() const { return m_loginController; }
    IssueManager *issueManager() const { return m_issueManager; }
    QAction *logoutAction() const { return m_logoutAction; }
    QAction *iconsAction() const { return m_iconsAction; }
    QAction *recoverAction() const { return m_recoverAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *profilesAction() const { return m_profilesAction; }
    QAction *screensAction() const { return m_screensAction; }
    QAction *aboutAction() const { return m_aboutAction; }
    QAction *logAction() const { return m_logAction; }
    QAction *passwordAction() const { return m_passwordAction; }
    /// The actions of the header's window menu, in the order they were given to it.
    QList<QAction *> windowMenuActions() const { return m_windowMenuActions; }
    int resizeMode() const { return m_resizeMode; }
    /// The area inside the layout margins, where the mouse moves the window instead of resizing it.
    QRect clientRect() const { return m_clientRect; }
    QTimer *geometryTimer() const { return m_geometryTimer; }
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

    virtual void setupHeader(const char *windowPart);
    virtual void setTitle(const QString &text, const QString &tooltip);
    virtual void setHeaderText(const QString &text);
    virtual void setHeaderButtonState(const char *buttonState);

    // ZWRenderInterface
    int renderElementKind() const override { return 6; }
    bool renderVariant() const override { return false; }
    bool renderBorder() const override { return true; }
    void renderBorderSides(int &sides) const override { sides = 15; }
    bool renderBackground() const override { return true; }
    bool renderHasFocus() const override { return hasFocus(); }
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &, ZWQobject &) const override {}

signals:
    /// The user or the program wants to end the client.
    void closeApplication();
    void userAnswerReceived(QVariant answer);
    void notifyMinimized();

public slots:
    /// Texts and tooltips of the commands from the client's text table; repaints the window.
    void update();
    void showIssue(const InteractionModel &issue);
    void showMessage(const QString &title, const QString &text, krsGlobals::MessageType type);
    void showMessage(const QString &title, const QString &text);
    void showUserIADialog(const InteractionModel &issue);
    void showProfileDialog();
    void showSystemDialog();
    void showScreensDialog();
    void showAbout();
    void showLog();
    void showChangePasswordDialog();
    void showNewPasswordDialog();
    void processLogout();
    void processLogin();
    void processCloseApplication();
    void processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType changeType,
                            const QString &dataName);
    void processIconUpdate(const QString &iconName);
    void processRecoverOldVersion();
    void checkOldVersionAvailable();
    void processHeaderEvents(const bcallTyp &event);
    void processWindowResized();
    void openHelp(int tab);
    /// Runs the settings dialog on a page (0 profiles, 1 system, 2 screens); the login page
    /// reads the profiles again after it was applied.
    void openSettingsDialog(int tab);

protected:
    using QFrame::update;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The first paint lets the context do the start-up work that waited for it.
    void paintEvent(QPaintEvent *event) override;

private:
    void createActions();
    void createMenuBar();
    void createHeader();
    /// Asks on the window stack and answers the chosen value.
    int ask(const InteractionModel &question);
    void requestClose();
    void saveGeometrySetting();
    void updateClientRect();
    void log(const QString &line) const;
    QString text(int number, bool longText = false) const;
    QIcon icon(const QString &name) const;
    // The login page's and the window's minimum widths: the page's form and the whole title.
    void fitLoginPage();
    void updateResizeCursor(const QPoint &position);

    GlobalContext *m_context = nullptr;
    QVBoxLayout *m_layout = nullptr;       // owned by the window
    QMenuBar *m_menuBar = nullptr;         // child of the window, hidden
    QStackedWidget *m_pages = nullptr;     // child of the window
    InteractiveWindowHeader *m_header = nullptr; // child of the window
    LoginController *m_loginController = nullptr;
    FrameWidget *m_loginPage = nullptr;
    InteractiveWindow *m_loginWindow = nullptr;
    NetworkAppsOverView *m_overview = nullptr;
    IssueManager *m_issueManager = nullptr;
    SmartWindowStack *m_windowStack = nullptr;
    QScrollArea *m_overviewArea = nullptr; // page 1
    int m_resizeMode = NoResize;
    bool m_painted = false;
    QTimer *m_geometryTimer = nullptr;
    QRect m_clientRect;
    QPoint m_pressPosition;
    QPoint m_lastGlobalPosition;
    // The geometry an edge drag asked for last: a window manager reports it later, and the size
    // it still reports would let every step that comes before its answer undo the one before.
    QRect m_dragGeometry;
    QAction *m_loginAction = nullptr;
    QAction *m_extrasSettingsAction = nullptr;
    QAction *m_exitAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_logoutAction = nullptr;
    QAction *m_passwordAction = nullptr;
    QAction *m_recoverAction = nullptr;
    QAction *m_logAction = nullptr;
    QAction *m_profilesAction = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_screensAction = nullptr;
    QAction *m_iconsAction = nullptr;
    QList<QAction *> m_windowMenuActions;
    QByteArray m_headerRecord;
    ProcessServices *m_processServices = nullptr;
    QString m_programPath;
};
