/*
 * Runs the client's frameless main window: a header of its own above two stacked pages, the login
 * form and the overview of applications. The current page also serves as the login state, which
 * closing and the settings dialog ask for. Work not needed for the first picture, such as menu
 * icons and the hidden menu bar, is handed to the context until the window was painted. Messages
 * go through the issue manager, questions through ask, which blocks until answered. Since the
 * system draws no frame, the mouse handlers move and resize the window themselves, using the rim
 * that updateClientRect leaves.
 */
#include "view/app/mainappwindow.h"

#include "controller/appcontroller.h"
#include "controller/logincontroller.h"
#include "engine/dynamiczwstyle.h"
#include "model/colormodel.h"
#include "model/iconcontainer.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "service/sounds.h"
#include "utilitys/linuxprocessservices.h"
#include "view/app/helpdialog.h"
#include "view/app/networkappsoverview.h"
#include "view/app/settingsdialog.h"
#include "view/forms/framewidget.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/smartwindowstack.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QVector>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

const QString mainGeometryKey = QStringLiteral("GENERALS/MainAppWindowGeometry");

// The window part the header reads: its size, where its title lies, and one header-button entry.
constexpr int WwinSize = 680;
// The title field takes bytes 72 to 199 of the 680-byte window part. The button entry follows
// right behind that part, so the whole record has 880 bytes.
constexpr int MainWwinTitle = 72;
constexpr int MainTitleWidth = 128;
constexpr int ButtonEntrySize = 200;

// Puts _old between the base name and the whole suffix: /opt/krs/krs becomes /opt/krs/krs_old, and
// krs.tar.gz would become krs_old.tar.gz. canonicalPath resolves links in the folder and is empty
// for a program that doesn't exist, so the result is meaningful only for an existing one.
QString oldVersionPathOf(const QString &program)
{
    const QFileInfo running(program);
    QString path = running.canonicalPath() + QLatin1Char('/') + running.baseName() + QStringLiteral("_old");
    if (!running.completeSuffix().isEmpty())
        path += QLatin1Char('.') + running.completeSuffix();
    return path;
}

// Built on first use and kept until the program ends. It stands in whenever m_processServices is
// null.
ProcessServices &defaultProcessServices()
{
    static LinuxProcessServices services;
    return services;
}

} // namespace

// The steps build on each other: actions before the header, which puts them in its menu; header
// and login page before fitLoginPage, which measures both; saved geometry before
// processWindowResized, which derives the rim for the mouse from it. The context may be null; the
// window then keeps its built-in texts.
MainAppWindow::MainAppWindow(GlobalContext *context, SmartWindowStack *windowStack, QWidget *parent)
    : QFrame(parent)
    , m_context(context)
    , m_windowStack(windowStack)
{
    m_loginController = new LoginController(context, AppController::getInstance(), this); // owned by the window
    m_overview = new NetworkAppsOverView(context); // owned by the scroll area below
    m_overviewArea = new QScrollArea(this);         // page 1 of the pages
    m_geometryTimer = new QTimer(this);             // child of the window
    m_geometryTimer->setObjectName(QStringLiteral("delayTimerSendGeometry"));

    setObjectName(QStringLiteral("KRSMainWindow"));
    setAcceptDrops(true);
    resize(257, 313);
    setLineWidth(0);
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this); // owned by the window
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this); // child of the window
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_pages, 1);
    createActions();
    m_logoutAction->setEnabled(false);

    QPalette windowPalette = palette();
    if (context)
        context->getColorModel().setPalette(0, windowPalette);
    setPalette(windowPalette);
    // Without tracking, move events come only while a button is held, and the resize cursor over
    // the rim would never appear. mousePressEvent reads that cursor to choose its mode.
    setMouseTracking(true);
    if (context && context->getStyle())
        setStyle(context->getStyle());
    setFrameShape(QFrame::StyledPanel);
    // With the system frame gone, title, closing and minimising depend on the header, and moving
    // and resizing on the mouse handlers below.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);

    createHeader();

    // The login page is a form the login controller fills as a server would fill a window.
    ZWQbcwwin pageRecord;
    pageRecord.setValue<quint32>(48, 0);
    pageRecord.setValue<quint8>(53, 1);
    pageRecord.setValue<double>(88, 95.0);
    pageRecord.setValue<double>(96, 70.0);
    m_loginPage = new FrameWidget(0, 0, context, 1, m_pages); // owned by its window below
    m_loginPage->setObjectName(QStringLiteral("LoginPage"));
    // Framed like every window of a program, so that it is painted and focused as they are.
    m_loginWindow = new InteractiveWindow(m_loginPage, &pageRecord, m_pages, m_pages); // owned by the pages
    m_loginWindow->setObjectName(QStringLiteral("LoginWindow"));
    m_pages->insertWidget(LoginPage, m_loginWindow);
    // The controller gets its form here, before buildLoginForm runs below. Both signals are
    // connected in between, so nothing emitted while the form is built is lost.
    m_loginController->setLoginWidget(m_loginPage);
    connect(m_loginController, &LoginController::loginSuccsses, this, &MainAppWindow::processLogin);
    // Queued, so a message sent while the form is built is delivered only once the event loop
    // runs. By then m_issueManager exists, which showIssue uses without a check.
    connect(m_loginController, &LoginController::showMessage, this, &MainAppWindow::showIssue, Qt::QueuedConnection);

    m_issueManager = new IssueManager(0, windowStack, context, this); // owned by the window
    m_loginController->buildLoginForm();

    // The margins must be set before fitLoginPage, which adds them to the window's minimum width.
    // They also make the rim where the mouse can resize: with a margin of 0 there is none.
    const int margin = context ? context->windowMarginPixels() : 0;
    m_layout->setContentsMargins(margin, margin, margin, margin);
    fitLoginPage();
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);

    m_overviewArea->setPalette(windowPalette);
    m_overviewArea->setContentsMargins(0, 0, 0, 0);
    m_overviewArea->setFrameShape(QFrame::NoFrame);
    m_overviewArea->setWidgetResizable(true);
    m_overviewArea->setWidget(m_overview);
    m_pages->insertWidget(ApplicationsPage, m_overviewArea);
    m_pages->setCurrentIndex(LoginPage);

    if (context) {
        connect(context, &GlobalContext::notifyModelReceived, this, &MainAppWindow::processModelUpdate,
                Qt::UniqueConnection);
        connect(context, &GlobalContext::notifyIconReceived, this, &MainAppWindow::processIconUpdate);
    }
    // Each start() begins the 10 ms anew, so a drag with many move and resize events writes the
    // settings once it pauses and not at every step.
    m_geometryTimer->setInterval(10);
    m_geometryTimer->setSingleShot(true);
    connect(m_geometryTimer, &QTimer::timeout, this, &MainAppWindow::processWindowResized);

    update();
    if (QSettings *settings = context ? context->getSettings() : nullptr) {
        if (settings->contains(mainGeometryKey))
            restoreGeometry(settings->value(mainGeometryKey).toByteArray());
    }
    // Called directly because move and resize events start the timer only while the window is
    // visible. Without it the client rectangle wouldn't yet match the restored size.
    processWindowResized();

    // The hidden menu bar and its pictures wait until the window was painted: nobody sees them
    // before.
    if (!context) {
        QTimer::singleShot(0, this, &MainAppWindow::createMenuBar);
        return;
    }
    if (loadSounds(context))
        playSound(QStringLiteral("n5start"));
    // The deferred call may run after the window is gone. The QPointer is null by then, whereas a
    // captured this would dangle.
    const QPointer<MainAppWindow> window(this);
    context->deferUntilShown([window] {
        if (window)
            window->createMenuBar();
    });
}

MainAppWindow::~MainAppWindow() = default;

// Takes the widest of login form, whole title and header as the page's minimum, then adds margins
// and frame for the window. A page of 300 with margins of 4 and a frame of 1 gives 300 + 8 + 2 =
// 310. Only the minimum is set, so a wider window keeps its width.
void MainAppWindow::fitLoginPage()
{
    // The client's own title is read whole on the login page.
    const int pageWidth = qMax(qMax(m_loginWindow->minimumSizeHint().width(), m_header->titleFittingWidth()),
                               static_cast<QWidget *>(m_header)->minimumSizeHint().width());
    m_loginWindow->setMinimumWidth(pageWidth);
    const QMargins margins = m_layout->contentsMargins();
    setMinimumWidth(pageWidth + margins.left() + margins.right() + 2 * frameWidth());
}

// Only the first paint does more than draw. Both follow-ups go through a timer of 0 ms, so they
// run after this event has returned and don't change the layout in the middle of painting.
void MainAppWindow::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_painted)
        return;
    m_painted = true;
    // The header's pictures have their final sizes once it was shown.
    QTimer::singleShot(0, this, &MainAppWindow::fitLoginPage);
    // Once this paint reached the screen.
    if (m_context)
        QTimer::singleShot(0, m_context, &GlobalContext::processMainWindowShown);
}

// Short texts come from tr, long ones from trl. An empty result without a context makes update
// keep the captions set in createActions.
QString MainAppWindow::text(int number, bool longText) const
{
    if (!m_context)
        return QString();
    return longText ? m_context->trl(number) : m_context->tr(number);
}

QIcon MainAppWindow::icon(const QString &name) const
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    return icons ? icons->icon(name) : QIcon();
}

// Must run before createHeader and createMenuBar, which use the actions without null checks. The
// texts given here are the fallback until update finds entries in the text table.
void MainAppWindow::createActions()
{
    // The actions show only in the window menu: their pictures are read once the window was
    // painted.
    auto iconNames = std::make_shared<QVector<QPair<QAction *, QString>>>();
    // Creates an action, attaches it to the window and notes its icon name, if it has one. The
    // list is shared because the deferred function at the end reads it after createActions has
    // returned; a local list would be gone.
    const auto action = [this, iconNames](const char *name, const QString &formText, const char *iconName) {
        auto *created = new QAction(formText, this); // owned by the window
        created->setObjectName(QString::fromLatin1(name));
        if (iconName)
            iconNames->append({created, QString::fromLatin1(iconName)});
        addAction(created);
        return created;
    };
    m_loginAction = action("actionLogin", QStringLiteral("Login"), nullptr);
    m_extrasSettingsAction = action("actionSettings", QStringLiteral("&Einstellungen"), nullptr);
    m_exitAction = action("actionExit", QStringLiteral("&Close"), "abbruch");
    m_aboutAction = action("actionAbout", QStringLiteral("&Über..."), "info");
    connect(m_aboutAction, &QAction::triggered, this, &MainAppWindow::showAbout);
    m_logoutAction = action("actionLogout", QStringLiteral("&Logout"), nullptr);
    m_logoutAction->setToolTip(QStringLiteral("Logout"));
    m_passwordAction = action("action_Change_Password", QStringLiteral("&Passwort ändern"), "pass_edit");
    connect(m_passwordAction, &QAction::triggered, this, &MainAppWindow::showChangePasswordDialog);
    m_recoverAction = action("actionAlte_Version_wiederherstellen", QStringLiteral("Alte Version wiederherstellen"),
                             "undo");
    connect(m_recoverAction, &QAction::triggered, this, &MainAppWindow::processRecoverOldVersion);
    m_logAction = action("actionLog", QStringLiteral("Log"), "protokoll");
    connect(m_logAction, &QAction::triggered, this, &MainAppWindow::showLog);
    m_profilesAction = action("actionProfile", QStringLiteral("Profile"), "datensatz");
    connect(m_profilesAction, &QAction::triggered, this, &MainAppWindow::showProfileDialog);
    m_settingsAction = action("actionEinstellungen", QStringLiteral("Einstellungen"), "einstellungen2");
    connect(m_settingsAction, &QAction::triggered, this, &MainAppWindow::showSystemDialog);
    m_screensAction = action("actionBildschirm", QStringLiteral("Bildschirm"), "ansicht");
    connect(m_screensAction, &QAction::triggered, this, &MainAppWindow::showScreensDialog);
    m_iconsAction = action("actionIcons_holen", QStringLiteral("Icons holen"), "iconedit");
    if (m_context)
        connect(m_iconsAction, &QAction::triggered, m_context, &GlobalContext::checkIcons);
    if (!m_context)
        return;
    const QPointer<MainAppWindow> window(this);
    m_context->deferUntilShown([window, iconNames] {
        if (!window)
            return;
        // Pictures that arrive later come in through processIconUpdate, whose table must name the
        // same icons for the same actions.
        for (const auto &entry : qAsConst(*iconNames))
            entry.first->setIcon(window->icon(entry.second));
    });
}

// The menu bar is never shown; its extension button's standard icon is the first picture file
// the toolkit reads, which makes it scan every image format plugin. Built once the window was
// painted.
void MainAppWindow::createMenuBar()
{
    m_menuBar = new QMenuBar(this); // child of the window
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->hide();
    QMenu *extras = m_menuBar->addMenu(QStringLiteral("&Extras"));
    extras->setObjectName(QStringLiteral("menuExtras"));
    extras->addAction(m_extrasSettingsAction);
    extras->addSeparator();
    extras->addAction(m_passwordAction);
    extras->addAction(m_recoverAction);
    QMenu *help = m_menuBar->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(m_aboutAction);
    help->addAction(m_logAction);
}

// Needs the layout and the actions. The header goes in at position 0, above the pages, stays
// hidden while it is filled and is shown by setupHeader.
void MainAppWindow::createHeader()
{
    m_header = new InteractiveWindowHeader(0, m_context, false, this); // child of the window
    m_header->setMouseTracking(true);
    m_header->hide();
    connect(m_header, &InteractiveWindowHeader::notifyHeaderButtonTriggered, this,
            &MainAppWindow::processHeaderEvents);
    m_header->setTitleFont(-8);
    m_layout->insertWidget(0, m_header);

    // The header reads a window part as a server window would send it: window-menu button and
    // icon, closable, minimisable, shown, of the main window's element kind.
    m_headerRecord = QByteArray(WwinSize + ButtonEntrySize, '\0');
    m_headerRecord[5] = 1;
    m_headerRecord[6] = char(0x17);
    m_headerRecord[7] = 1;
    m_headerRecord[8] = 1;
    m_headerRecord[12] = 6;
    m_headerRecord[13] = 0;
    // Writing is limited to the title field, so a long text can't run into the bytes behind it.
    krsGlobals::writeTextFieldUtf8(text(1, true), m_headerRecord.data() + MainWwinTitle, MainTitleWidth);
    // The header is given pointers into this member, so the byte array must not be resized while
    // they are in use.
    setupHeader(m_headerRecord.constData());

    // With the argument np the profiles entry is left out of the window menu, and
    // openSettingsDialog applies the same test to the dialog. The two should agree.
    const bool withProfiles = !(m_context && m_context->hasArgument(QStringLiteral("np")));
    m_profilesAction->setVisible(withProfiles);
    m_windowMenuActions = {m_settingsAction};
    if (withProfiles)
        m_windowMenuActions.append(m_profilesAction);
    m_windowMenuActions << m_screensAction << m_aboutAction << m_passwordAction << m_logAction << m_iconsAction
                        << m_recoverAction;
    for (QAction *action : qAsConst(m_windowMenuActions))
        m_header->addWindowMenuAction(action);
    // Fetching icons is possible only when logged in: processLogin enables the action and
    // processLogout disables it again.
    m_iconsAction->setEnabled(false);
}

// The caller must pass a window part with its button entry directly behind it, as the second
// pointer is just the first plus 680. The record goes in first, because the window's title is then
// read back from the header, and likewise its icon after setIcon.
void MainAppWindow::setupHeader(const char *windowPart)
{
    m_header->setWindowRecord(windowPart, windowPart + WwinSize);
    setWindowTitle(m_header->titelText());
    m_header->setIcon(icon(QStringLiteral("krs")));
    m_header->show();
    setWindowIcon(m_header->headerIcon());
    m_header->setOwnButtonVisible(true);
    m_header->buildWindowMenu(true);
}

void MainAppWindow::setTitle(const QString &text, const QString &tooltip)
{
    setWindowTitle(text);
    m_header->setTitelTexts(text, tooltip);
}

void MainAppWindow::setHeaderText(const QString &text)
{
    m_header->setTitelTooltip(text);
}

void MainAppWindow::setHeaderButtonState(const char *buttonState)
{
    m_header->processButtonState(buttonState);
}

// Hides QWidget::update, which isn't virtual: a call through a QWidget pointer repaints only and
// refreshes no texts. It runs once in the constructor and after every model change.
void MainAppWindow::update()
{
    checkOldVersionAvailable();
    const struct
    {
        QAction *action;
        int number;
    } texts[] = {{m_aboutAction, 4},     {m_passwordAction, 10}, {m_recoverAction, 167}, {m_logAction, 53},
                 {m_profilesAction, 17}, {m_settingsAction, 9},  {m_screensAction, 301}, {m_iconsAction, 157}};
    for (const auto &entry : texts) {
        const QString shortText = text(entry.number);
        // No text in the table, or no context at all: the action keeps the caption it has.
        if (shortText.isEmpty())
            continue;
        entry.action->setText(shortText);
        entry.action->setToolTip(text(entry.number, true));
    }
    m_passwordAction->setVisible(false);
    QFrame::update();
}

void MainAppWindow::processModelUpdate(GlobalContext::ContextModelType, GlobalContext::ContextChangeType,
                                       const QString &)
{
    update();
}

// Sets a picture that arrived after the actions were made. Names without an entry in the table are
// ignored.
void MainAppWindow::processIconUpdate(const QString &iconName)
{
    const struct
    {
        const char *name;
        QAction *action;
    } users[] = {{"einstellungen2", m_settingsAction}, {"datensatz", m_profilesAction}, {"ansicht", m_screensAction},
                 {"info", m_aboutAction},             {"pass_edit", m_passwordAction}, {"protokoll", m_logAction},
                 {"iconedit", m_iconsAction},         {"undo", m_recoverAction},       {"abbruch", m_exitAction}};
    for (const auto &user : users) {
        if (iconName == QLatin1String(user.name))
            user.action->setIcon(icon(iconName));
    }
}

QString MainAppWindow::oldVersionPath()
{
    return oldVersionPathOf(QCoreApplication::applicationFilePath());
}

// m_programPath, when set, takes the place of the running program as the base for the name.
QString MainAppWindow::oldProgramPath() const
{
    return m_programPath.isEmpty() ? oldVersionPath() : oldVersionPathOf(m_programPath);
}

// Demands an existing, executable regular file owned by the effective user. The link test is
// separate because QFileInfo follows links: a link to a program would pass as a file. A file of
// another owner, root included, is refused unless the client runs as that user.
bool MainAppWindow::isStartableOldVersion(const QString &path)
{
    const QFileInfo old(path);
    return old.exists() && old.isFile() && !old.isSymLink() && old.isExecutable()
           && old.ownerId() == uint(::geteuid());
}

void MainAppWindow::checkOldVersionAvailable()
{
    m_recoverAction->setEnabled(isStartableOldVersion(oldProgramPath()));
}

int MainAppWindow::currentPage() const
{
    return m_pages->currentIndex();
}

// Switching the page is what marks the client as logged in for requestClose and
// openSettingsDialog.
void MainAppWindow::processLogin()
{
    m_logoutAction->setEnabled(true);
    m_iconsAction->setEnabled(true);
    m_pages->setCurrentIndex(ApplicationsPage);
    emit notifyMinimized();
}

// The server side is logged out first, if there is a controller. The window then shrinks to the
// login size with its top left corner in place, and the form is filled from the settings before
// its page shows.
void MainAppWindow::processLogout()
{
    if (AppController *controller = AppController::getInstance())
        controller->logout();
    m_logoutAction->setEnabled(false);
    m_iconsAction->setEnabled(false);
    setGeometry(QRect(geometry().topLeft(), QSize(loginPageWidth, loginPageHeight)));
    m_loginController->loadFromSettings();
    m_pages->setCurrentIndex(LoginPage);
}

void MainAppWindow::processCloseApplication()
{
    // Connected before closeAllIssues, which may report the end while it is still running. The
    // unique connection keeps a second call from making closeApplication fire twice.
    connect(m_issueManager, &IssueManager::notifyAllIssuesClosed, this, &MainAppWindow::closeApplication,
            Qt::UniqueConnection);
    m_issueManager->closeAllIssues();
}

// Asks and waits, then returns the number of the chosen answer, or 0 if the question couldn't be
// shown. It opens over the top window of the stack, or over this one if there is none. Callers
// have to decide what 0 means to them.
int MainAppWindow::ask(const InteractionModel &question)
{
    QWidget *parent = m_windowStack && m_windowStack->topWindow() ? m_windowStack->topWindow() : this;
    // An empty form carries the question, so its texts come from the client's own tables.
    InteractiveDialog dialog(new FrameWidget(0, 0, m_context, 1), parent, this); // the form is the dialog's
    QString error;
    if (!dialog.processInteractionModel(question, error)) {
        log(QStringLiteral("Frage kann nicht gestellt werden: ") + error);
        return 0;
    }
    // While it waits, the question counts as the top window. It must leave the stack before this
    // function returns, because the dialog is a local object and its address would dangle there.
    if (m_windowStack)
        m_windowStack->pushWindow(&dialog);
    const int answer = dialog.execDialog();
    if (m_windowStack)
        m_windowStack->removeWindow(&dialog, false);
    return answer;
}

// Asks only on the applications page; on the login page the program closes at once. Only answer 62
// stops it: any other number goes on to close, including the 0 of a question that couldn't be
// shown.
void MainAppWindow::requestClose()
{
    if (m_pages->currentIndex() == ApplicationsPage) {
        const InteractionModel question(text(56), text(56, true),
                                        InteractionModel::AnswerList{{text(67), 67}, {text(62), 62}},
                                        krsGlobals::Question, 0, 0);
        if (ask(question) == 62)
            return;
    }
    emit closeApplication();
}

void MainAppWindow::processHeaderEvents(const bcallTyp &event)
{
    qint32 evsub = 0;
    // The number sits in raw bytes, so it is copied out; reading it through a cast pointer could
    // break alignment and aliasing rules. 100 minimises, 102 asks to close, and other numbers do
    // nothing.
    std::memcpy(&evsub, event.bytes + 12, sizeof evsub);
    if (evsub == 100)
        showMinimized();
    else if (evsub == 102)
        requestClose();
}

// Asks, starts the previous program and closes this one only if that start succeeded. Here the
// answer must be exactly 61, so a question that couldn't be shown changes nothing.
void MainAppWindow::processRecoverOldVersion()
{
    const InteractionModel question(text(95), text(95, true),
                                    InteractionModel::AnswerList{{text(61), 61}, {text(62), 62}},
                                    krsGlobals::Question, 0, 0);
    const int answer = ask(question);
    if (answer == 62)
        log(QStringLiteral("Benutzer hat das zurücksetzten abgebrochen"));
    if (answer != 61)
        return;
    log(QStringLiteral("Benutzer hat das zurücksetzten bestätigt"));
    // The new process is told the id of this one: with process 4711 the second argument reads
    // -ppid=4711.
    ProcessServices &services = m_processServices ? *m_processServices : defaultProcessServices();
    const QStringList arguments{QStringLiteral("-recoverold=0"),
                                QStringLiteral("-ppid=") + QString::number(services.currentProcessId())};
    const QString program = oldProgramPath();
    log(QStringLiteral("Krs wird auf ") + program + QStringLiteral(" zurückgesetzt."));
    // A link, a folder or a file someone else put there is never started in the user's name: it
    // counts as a start that failed.
    bool started = false;
    if (isStartableOldVersion(program))
        started = services.startDetached(program, arguments, QProcessEnvironment());
    else
        log(QStringLiteral("Keine startbare vorige Version: ") + program);
    if (started) {
        emit closeApplication();
        return;
    }
    showMessage(QStringLiteral("Wiederherstellung nicht möglich"),
                QStringLiteral("Das Wiederherstellen einer alten KRS Verison ist fehlgeschlagen."), krsGlobals::Error);
    // The file may have vanished or changed since the action was enabled, so its state is looked
    // up again after a failure.
    checkOldVersionAvailable();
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

void MainAppWindow::showUserIADialog(const InteractionModel &issue)
{
    m_issueManager->addIssue(issue);
}

// The other overload fills in Information and comes here. The message is handed to the issue
// manager, so this call gives back no answer, unlike ask.
void MainAppWindow::showMessage(const QString &title, const QString &text, krsGlobals::MessageType type)
{
    InteractionModel issue(title, text, type);
    issue.setOrigin(2);
    showIssue(issue);
}

void MainAppWindow::showMessage(const QString &title, const QString &text)
{
    showMessage(title, text, krsGlobals::Information);
}

void MainAppWindow::showAbout()
{
    openHelp(0);
}

void MainAppWindow::showLog()
{
    openHelp(1);
}

void MainAppWindow::showProfileDialog()
{
    openSettingsDialog(SettingsDialog::ProfilesTab);
}

void MainAppWindow::showSystemDialog()
{
    openSettingsDialog(SettingsDialog::SystemTab);
}

void MainAppWindow::showScreensDialog()
{
    openSettingsDialog(SettingsDialog::ScreensTab);
}

void MainAppWindow::showChangePasswordDialog()
{
    if (m_context && m_context->allModelsReady())
        showMessage(text(10), text(12, true), krsGlobals::Information);
    else
        showMessage(QStringLiteral("Change Password"), QStringLiteral("Change password dialog is coming soon..."),
                    krsGlobals::Information);
}

void MainAppWindow::showNewPasswordDialog()
{
    if (m_context && m_context->allModelsReady())
        showMessage(text(10), text(12, true), krsGlobals::Information);
    else
        showMessage(QStringLiteral("New Password"), QStringLiteral("New password dialog is coming soon..."),
                    krsGlobals::Information);
}

// The dialog lives on the stack and exec blocks until it is closed. The tab is chosen before that,
// so the title is set and the log read when the window appears.
void MainAppWindow::openHelp(int tab)
{
    HelpDialog dialog(m_context, this);
    dialog.selectTab(tab);
    dialog.exec();
}

// Does nothing without settings. A non-null settings pointer also proves that m_context is set,
// which the following lines use unchecked.
void MainAppWindow::openSettingsDialog(int tab)
{
    QSettings *settings = m_context ? m_context->getSettings() : nullptr;
    if (!settings)
        return;
    const bool withProfiles = !m_context->hasArgument(QStringLiteral("np"));
    SettingsDialog dialog(settings, m_context, withProfiles, this);
    dialog.showTab(tab);
    connect(&dialog, &SettingsDialog::showIssue, this, &MainAppWindow::showIssue);
    // On the stack while it runs, so that its messages open over it and not over this window.
    if (m_windowStack)
        m_windowStack->pushWindow(&dialog);
    const int result = dialog.exec();
    if (m_windowStack)
        m_windowStack->removeWindow(&dialog, false);
    // The page is tested after the dialog has closed. Accepted changes are loaded into the login
    // form only while it is showing; when logged in, processLogout loads them later.
    if (result == QDialog::Accepted && m_pages->currentIndex() == LoginPage) {
        if (IconContainer *icons = m_context->getIconContainer())
            icons->emitSaveIconsEnabled();
        m_loginController->loadFromSettings();
    }
}

void MainAppWindow::saveGeometrySetting()
{
    if (QSettings *settings = m_context ? m_context->getSettings() : nullptr) {
        settings->setValue(mainGeometryKey, saveGeometry());
        settings->sync();
    }
}

// Everything outside this rectangle is the rim for resizing. A window of 300 x 200 with margins of
// 4 gives x 3 to 296 and y 3 to 196, leaving a rim of 3 pixels on each side. It has to be renewed
// after each change of size.
void MainAppWindow::updateClientRect()
{
    const QMargins margins = m_layout->contentsMargins();
    m_clientRect = rect().marginsRemoved(margins).adjusted(-1, -1, 1, 1);
}

void MainAppWindow::processWindowResized()
{
    updateClientRect();
    saveGeometrySetting();
}

void MainAppWindow::moveEvent(QMoveEvent *event)
{
    QFrame::moveEvent(event);
    // Events from before the window is shown are left out; the constructor takes care of that
    // state itself.
    if (isVisible())
        m_geometryTimer->start();
}

void MainAppWindow::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (isVisible())
        m_geometryTimer->start();
}

// The event is always ignored, so Qt doesn't hide the window. The geometry is stored first, even
// if the question in requestClose is then answered with no.
void MainAppWindow::closeEvent(QCloseEvent *event)
{
    saveGeometrySetting();
    // The program ends through the controller once every server program has ended.
    event->ignore();
    requestClose();
}

// Records where the drag starts and what it will do. A press inside the client rectangle moves the
// window; on the rim the cursor shape set by the last move event tells which edge or corner is
// held.
void MainAppWindow::mousePressEvent(QMouseEvent *event)
{
    m_pressPosition = event->pos();
    m_lastGlobalPosition = event->globalPos();
    m_dragGeometry = geometry();
    if (!rect().contains(event->pos()) || m_clientRect.contains(event->pos())) {
        m_resizeMode = NoResize;
    } else {
        switch (cursor().shape()) {
        case Qt::SizeVerCursor:
            m_resizeMode = VerticalEdge;
            break;
        case Qt::SizeHorCursor:
            m_resizeMode = HorizontalEdge;
            break;
        case Qt::SizeFDiagCursor:
            m_resizeMode = FallingCorner;
            break;
        case Qt::SizeBDiagCursor:
            m_resizeMode = RisingCorner;
            break;
        default:
            m_resizeMode = NoResize;
            break;
        }
    }
    QFrame::mousePressEvent(event);
}

// The two diagonals cut the window into four triangles, and the one holding the point names its
// edge. With 301 x 201, p is 200/300; at (299, 100) the falling diagonal lies at 199.3 and the
// rising one at 1.7, so the point is on the right. Within 10 pixels of an edge's end the corner's
// cursor is taken: (299, 198) gives the lower right one.
void MainAppWindow::updateResizeCursor(const QPoint &position)
{
    const double w = width();
    const double h = height();
    const double x = position.x();
    const double y = position.y();
    // A window one pixel wide would divide by zero, hence the slope of 0.
    const double p = w > 1 ? (h - 1) / (w - 1) : 0.0;
    const double q = -p;
    const bool aboveFalling = y < x * p;
    const bool aboveRising = y < h + x * q;
    constexpr int Corner = 10;
    const bool nearLeft = x < Corner;
    const bool nearRight = x >= w - Corner;
    const bool nearTop = y < Corner;
    const bool nearBottom = y >= h - Corner;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (aboveFalling && aboveRising) { // top
        shape = nearLeft ? Qt::SizeFDiagCursor : nearRight ? Qt::SizeBDiagCursor : Qt::SizeVerCursor;
    } else if (!aboveFalling && !aboveRising) { // bottom
        shape = nearLeft ? Qt::SizeBDiagCursor : nearRight ? Qt::SizeFDiagCursor : Qt::SizeVerCursor;
    } else if (aboveFalling) { // right
        shape = nearTop ? Qt::SizeBDiagCursor : nearBottom ? Qt::SizeFDiagCursor : Qt::SizeHorCursor;
    } else { // left
        shape = nearTop ? Qt::SizeFDiagCursor : nearBottom ? Qt::SizeBDiagCursor : Qt::SizeHorCursor;
    }
    setCursor(shape);
}

void MainAppWindow::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint position = event->pos();
    if (!(event->buttons() & Qt::LeftButton)) {
        // Another button held neither resizes nor chooses an edge's cursor.
        if (event->buttons() == Qt::NoButton && rect().contains(position) && !m_clientRect.contains(position))
            updateResizeCursor(position);
        else if (event->buttons() == Qt::NoButton && m_clientRect.contains(position) && m_resizeMode == NoResize)
            unsetCursor();
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPos();
    if (m_resizeMode == NoResize) {
        setCursor(Qt::SizeAllCursor);
        // Keeps the pressed point under the pointer: pressed at (40, 10) and now at (500, 300) on
        // the screen, the window goes to (460, 290). This works because without a system frame its
        // origin is also that of the event positions.
        move(global - m_pressPosition);
        QFrame::mouseMoveEvent(event);
        return;
    }
    if (global == m_lastGlobalPosition)
        return;
    // Measured from the last step and positive to the left and up. From x 100 to 95, dx is 5: at
    // the left edge the width grows by 5, at the right edge it shrinks by 5.
    const int dx = m_lastGlobalPosition.x() - global.x();
    const int dy = m_lastGlobalPosition.y() - global.y();
    // The window has no frame of the system's: its frame is the geometry it asked for.
    const QRect frame = m_dragGeometry;
    // The cursor names only the direction, so the half of the window in which the pointer last was
    // decides between the two opposite edges or corners.
    const bool atTop = m_lastGlobalPosition.y() < frame.center().y();
    const bool atLeft = m_lastGlobalPosition.x() < frame.center().x();
    int w = frame.width();
    int h = frame.height();
    QPoint topLeft = frame.topLeft();
    switch (m_resizeMode) {
    case VerticalEdge:
        if (atTop) {
            topLeft.setY(global.y());
            h += dy;
        } else {
            h -= dy;
        }
        break;
    case HorizontalEdge:
        if (atLeft) {
            topLeft.setX(global.x());
            w += dx;
        } else {
            w -= dx;
        }
        break;
    // The rising diagonal joins the upper right and lower left corners, so one coordinate of the
    // origin moves and the other stays.
    case RisingCorner:
        if (atTop) {
            topLeft.setY(global.y());
            h += dy;
            w -= dx;
        } else {
            topLeft.setX(global.x());
            h -= dy;
            w += dx;
        }
        break;
    // The falling diagonal joins the upper left corner, where the whole origin follows the
    // pointer, with the lower right one, where it stays.
    case FallingCorner:
        if (atTop) {
            topLeft = global;
            h += dy;
            w += dx;
        } else {
            h -= dy;
            w -= dx;
        }
        break;
    default:
        break;
    }
    w = qBound(minimumWidth(), w, maximumWidth());
    h = qBound(minimumHeight(), h, maximumHeight());
    // The next step goes on from this requested rectangle and the pointer position stored below;
    // both must be renewed together, or the same distance would be counted twice.
    m_dragGeometry = QRect(topLeft, QSize(w, h));
    setGeometry(m_dragGeometry);
    m_lastGlobalPosition = global;
}

// Ends the drag whichever button is released. With the mode back at NoResize, a move event inside
// the window resets the cursor again.
void MainAppWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressPosition = QPoint();
    m_resizeMode = NoResize;
    unsetCursor();
    QFrame::mouseReleaseEvent(event);
}
