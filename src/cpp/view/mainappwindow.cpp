/*
 * Builds the client's main window, switches it between the login page and the page of running
 * programs, and gives the menu actions their behaviour. Login and logout change the current page
 * and the enabled actions together, so the two stay in step. Messages from the login controller,
 * the settings dialog and the window itself meet in showIssue, which hands them to the issue
 * manager. Ending goes out as the closeApplication signal, whether it comes from the menu, the
 * close button or a started previous version. Context, settings and logger may be null; texts,
 * storage or log lines are then left out.
 */
#include "view/mainappwindow.h"

#include "controller/appcontroller.h"
#include "controller/logincontroller.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "utilitys/linuxprocessservices.h"
#include "view/framewidget.h"
#include "view/helpdialog.h"
#include "view/interactivedialog.h"
#include "view/networkappsoverview.h"
#include "view/settingsdialog.h"
#include "view/smartwindowstack.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStackedWidget>

#include <unistd.h>

namespace {

const QString geometryKey = QStringLiteral("GENERALS/MainAppWindowGeometry");

// Puts _old between the base name and the complete suffix, in the program's directory with links
// resolved. The base name ends at the first dot: krs.bin becomes krs_old.bin, krs becomes krs_old
// and krs.1.bin becomes krs_old.1.bin.
QString oldVersionPathOf(const QString &program)
{
    const QFileInfo running(program);
    QString path = running.canonicalPath() + QLatin1Char('/') + running.baseName() + QStringLiteral("_old");
    // A program without a suffix must not get a trailing dot, or its previous version would not be
    // found.
    if (!running.completeSuffix().isEmpty())
        path += QLatin1Char('.') + running.completeSuffix();
    return path;
}

// The object is built at the first call, shared by the windows that were given no process layer,
// and lives until the program ends. Callers only borrow it.
ProcessServices &defaultProcessServices()
{
    static LinuxProcessServices services;
    return services;
}

} // namespace

MainAppWindow::MainAppWindow(GlobalContext *context, SmartWindowStack *windowStack, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_windowStack(windowStack)
{
    setObjectName(QStringLiteral("MainAppWindow"));
    setWindowTitle(QStringLiteral("krs"));
    m_pages = new QStackedWidget(this); // owned by the window
    setCentralWidget(m_pages);
    m_loginController = new LoginController(context, AppController::getInstance(), this); // owned by the window

    // The login page is a form the login controller fills as a server would fill a window.
    ZWQbcwwin pageRecord;
    pageRecord.setValue<quint32>(48, 0);
    pageRecord.setValue<quint8>(53, 1);
    pageRecord.setValue<double>(88, 95.0);
    pageRecord.setValue<double>(96, 70.0);
    m_loginPage = new FrameWidget(0, 0, context, 1, m_pages); // owned by the pages
    m_loginPage->setObjectName(QStringLiteral("LoginPage"));
    QString error;
    if (!m_loginPage->processIncomingData(&pageRecord, error))
        log(QStringLiteral("Login-Seite: ") + error);
    // The index must equal the Page value, since login and logout switch pages by these numbers.
    // The login page goes in first, because an index beyond the current count would only append.
    m_pages->insertWidget(LoginPage, m_loginPage);
    m_overview = new NetworkAppsOverView(context, m_pages); // owned by the pages
    m_pages->insertWidget(ApplicationsPage, m_overview);
    m_pages->setCurrentIndex(LoginPage);
    createMenu();

    m_loginController->setLoginWidget(m_loginPage);
    connect(m_loginController, &LoginController::loginSuccsses, this, &MainAppWindow::processLogin);
    // Queued, so showIssue runs from the event loop, when the constructor has already set
    // m_issueManager. A direct call during construction could meet a null pointer.
    connect(m_loginController, &LoginController::showMessage, this, &MainAppWindow::showIssue, Qt::QueuedConnection);
    m_issueManager = new IssueManager(0, windowStack, context, this); // owned by the window

    // The default of 230 by 350 holds unless a saved geometry replaces it, so this has to come
    // before restoreGeometry.
    resize(loginPageWidth, loginPageHeight);
    if (QSettings *settings = context ? context->getSettings() : nullptr) {
        if (settings->contains(geometryKey))
            restoreGeometry(settings->value(geometryKey).toByteArray());
    }
    // Runs last, when the login widget, the connections and the issue manager exist and whatever
    // it reports has a receiver.
    m_loginController->buildLoginForm();
}

MainAppWindow::~MainAppWindow() = default;

// Without a context the result is an empty string, so callers need no null test of their own.
QString MainAppWindow::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    return longText ? m_context->trl(number) : m_context->tr(number);
}

void MainAppWindow::createMenu()
{
    // The given text is only a fallback, replaced when the context has a non-empty text for the
    // number. Number 157 shows tr(157) with trl(157) as tooltip; number 0 keeps the fixed text and
    // sets no tooltip.
    const auto action = [this](const char *name, const QString &text, int number) {
        auto *created = new QAction(text, this); // owned by the window
        created->setObjectName(QString::fromLatin1(name));
        if (number > 0 && m_context && !m_context->tr(number).isEmpty()) {
            created->setText(m_context->tr(number));
            created->setToolTip(m_context->trl(number));
        }
        // Adding it to the window as well keeps an action that is in neither menu, such as the one
        // for the icons, in the window's own action list.
        addAction(created);
        return created;
    };
    m_logoutAction = action("actionLogout", QStringLiteral("&Logout"), 0);
    m_logoutAction->setToolTip(QStringLiteral("Logout"));
    // Disabled because the window opens on the login page; processLogin and processLogout switch
    // it together with the icons action.
    m_logoutAction->setEnabled(false);
    connect(m_logoutAction, &QAction::triggered, this, &MainAppWindow::processLogout);
    m_applicationsAction = action("actionIcons_holen", QStringLiteral("Icons holen"), 157);
    m_applicationsAction->setEnabled(false);
    QAction *about = action("actionAbout", QStringLiteral("&Über..."), 4);
    connect(about, &QAction::triggered, this, [this] { openHelp(0); });
    QAction *log = action("actionLog", QStringLiteral("Log"), 53);
    connect(log, &QAction::triggered, this, [this] { openHelp(1); });
    m_recoverAction = action("actionAlte_Version_wiederherstellen", QStringLiteral("Alte Version wiederherstellen"), 167);
    connect(m_recoverAction, &QAction::triggered, this, &MainAppWindow::processRecoverOldVersion);
    m_settingsAction = action("actionEinstellungen", QStringLiteral("&Einstellungen"), 0);
    connect(m_settingsAction, &QAction::triggered, this, [this] { openSettings(SettingsDialog::SystemTab); });
    m_profilesAction = action("actionProfile", QStringLiteral("&Profile"), 13);
    connect(m_profilesAction, &QAction::triggered, this, [this] { openSettings(SettingsDialog::ProfilesTab); });
    // Started with -np the profiles are fixed by the command line.
    m_profilesAction->setVisible(!(m_context && m_context->hasArgument(QStringLiteral("np"))));
    QAction *exit = action("actionExit", QStringLiteral("&Close"), 0);
    connect(exit, &QAction::triggered, this, &MainAppWindow::closeApplication);

    QMenu *extras = menuBar()->addMenu(QStringLiteral("&Extras"));
    extras->setObjectName(QStringLiteral("menuExtras"));
    extras->addAction(m_settingsAction);
    extras->addAction(m_profilesAction);
    extras->addAction(m_recoverAction);
    extras->addSeparator();
    extras->addAction(m_logoutAction);
    extras->addAction(exit);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(about);
    help->addAction(log);
    // Uses m_recoverAction, so it has to follow the creation of the actions.
    checkOldVersionAvailable();
}

QString MainAppWindow::oldVersionPath()
{
    return oldVersionPathOf(QCoreApplication::applicationFilePath());
}

QString MainAppWindow::oldProgramPath() const
{
    return m_programPath.isEmpty() ? oldVersionPath() : oldVersionPathOf(m_programPath);
}

bool MainAppWindow::isStartableOldVersion(const QString &path)
{
    const QFileInfo old(path);
    // isFile and isExecutable look through a link at its target, so only isSymLink rules out the
    // link itself. The owner is compared with the effective user of this process.
    return old.exists() && old.isFile() && !old.isSymLink() && old.isExecutable()
           && old.ownerId() == uint(::geteuid());
}

// Looks at the file system anew at each call. setProgramPath merely stores its path, so the action
// follows a new path only after this has run.
void MainAppWindow::checkOldVersionAvailable()
{
    m_recoverAction->setEnabled(isStartableOldVersion(oldProgramPath()));
}

int MainAppWindow::currentPage() const
{
    return m_pages->currentIndex();
}

void MainAppWindow::processLogin()
{
    m_logoutAction->setEnabled(true);
    m_applicationsAction->setEnabled(true);
    m_pages->setCurrentIndex(ApplicationsPage);
    // Emitted after the switch, so a directly connected receiver already finds the applications
    // page current.
    emit notifyMinimized();
}

void MainAppWindow::processLogout()
{
    if (AppController *controller = AppController::getInstance())
        controller->logout();
    m_logoutAction->setEnabled(false);
    m_applicationsAction->setEnabled(false);
    // The window keeps its position and only returns to the login size of 230 by 350.
    setGeometry(QRect(geometry().topLeft(), QSize(loginPageWidth, loginPageHeight)));
    // Picks up profiles edited while the applications page was shown, because openSettings reloads
    // them only on the login page.
    m_loginController->loadFromSettings();
    m_pages->setCurrentIndex(LoginPage);
}

void MainAppWindow::processRecoverOldVersion()
{
    const QString program = oldProgramPath();
    // Tested again, since the file may have changed after the action was enabled. A failure also
    // refreshes the action.
    if (!isStartableOldVersion(program)) {
        log(QStringLiteral("Keine startbare vorige Version: ") + program);
        showMessage(QStringLiteral("Wiederherstellung nicht möglich"),
                    QStringLiteral("Das Wiederherstellen einer alten KRS Verison ist fehlgeschlagen."), krsGlobals::Error);
        checkOldVersionAvailable();
        return;
    }
    // 61 and 62 serve both as text numbers and as the results of execDialog, so the comparisons
    // below have to use the same values.
    InteractionModel question(text(95), text(95, true),
                              InteractionModel::AnswerList{{text(61), 61}, {text(62), 62}},
                              krsGlobals::Question, 0, 0);
    QWidget *parent = m_windowStack && m_windowStack->topWindow() ? m_windowStack->topWindow() : this;
    // An empty form carries the question, so its texts come from the client's own tables.
    InteractiveDialog dialog(new FrameWidget(0, 0, m_context, 1), parent, this); // the form is the dialog's
    QString error;
    if (!dialog.processInteractionModel(question, error))
        return;
    if (m_windowStack)
        m_windowStack->pushWindow(&dialog);
    const int answer = dialog.execDialog();
    // The stack was given the address of a local object, so the dialog is taken off before any of
    // the returns below ends its life.
    if (m_windowStack)
        m_windowStack->removeWindow(&dialog, false);
    if (answer == 62)
        log(QStringLiteral("Benutzer hat das zurücksetzten abgebrochen"));
    // Only 61 goes on. 62 has left a log line, any other result ends here without one.
    if (answer != 61)
        return;
    log(QStringLiteral("Benutzer hat das zurücksetzten bestätigt"));
    ProcessServices &services = m_processServices ? *m_processServices : defaultProcessServices();
    log(QStringLiteral("Krs wird auf ") + program + QStringLiteral(" zurückgesetzt."));
    // The new process is told the id of this one: with id 4711 the arguments are -recoverold=0 and
    // -ppid=4711. The end of this program is requested only after a successful start; otherwise
    // the window stays and reports the failure.
    const bool started = services.startDetached(
        program,
        {QStringLiteral("-recoverold=0"), QStringLiteral("-ppid=") + QString::number(services.currentProcessId())},
        QProcessEnvironment());
    if (started)
        emit closeApplication();
    else
        showMessage(QStringLiteral("Wiederherstellung nicht möglich"),
                    QStringLiteral("Das Wiederherstellen einer alten KRS Verison ist fehlgeschlagen."), krsGlobals::Error);
}

void MainAppWindow::log(const QString &line) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(line, krsGlobals::Debug);
}

void MainAppWindow::showIssue(const InteractionModel &issue)
{
    m_issueManager->addIssue(issue);
}

void MainAppWindow::showMessage(const QString &title, const QString &text, krsGlobals::MessageType type)
{
    showIssue(InteractionModel(title, text, type));
}

void MainAppWindow::openHelp(int tab)
{
    HelpDialog dialog(m_context, this);
    dialog.selectTab(tab);
    dialog.exec();
}

void MainAppWindow::openSettings(int tab)
{
    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    if (!settings)
        return;
    // The same argument hides the profiles action in createMenu, so menu and dialog agree.
    const bool withProfiles = !m_context->hasArgument(QStringLiteral("np"));
    SettingsDialog dialog(settings, m_context, withProfiles, this);
    dialog.showTab(tab);
    // Has to be connected before exec, which returns only when the dialog is closed.
    connect(&dialog, &SettingsDialog::showIssue, this, &MainAppWindow::showIssue);
    if (dialog.exec() == QDialog::Accepted && m_pages->currentIndex() == LoginPage)
        m_loginController->loadFromSettings();
}

void MainAppWindow::saveGeometrySetting()
{
    if (QSettings *settings = m_context ? m_context->getSettings() : nullptr) {
        settings->setValue(geometryKey, saveGeometry());
        // Writes the value out now instead of leaving it to a later flush by QSettings.
        settings->sync();
    }
}

void MainAppWindow::closeEvent(QCloseEvent *event)
{
    saveGeometrySetting();
    // The program ends through the controller once every server program has ended.
    event->ignore();
    emit closeApplication();
}
