#include "krstest.h"

#include "contextfixture.h"
#include "controller/logincontroller.h"
#include "controller/startarguments.h"
#include "recordingprocessservices.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "service/sounds.h"
#include "silentplayer.h"
#include "view/app/mainappwindow.h"
#include "view/app/settingsdialog.h"
#include "view/elements/gknopf.h"
#include "view/forms/framewidget.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/smartwindowstack.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

#include <unistd.h>

namespace {

// A click on the drawn button of that index in a dialog's form.
void clickDialogButton(InteractiveDialog *dialog, int index)
{
    // value() yields a null pointer for an index without a button, so a wrong index ends in a
    // failed check and not in a crash. QVERIFY returns only from this helper: the failure is
    // recorded, but the calling test goes on.
    GKnopf *button = dialog->buttons().value(index);
    QVERIFY(button);
    // The button is drawn by a host widget, so the click is sent to that host, at the middle of
    // the button's rectangle.
    QTest::mouseClick(dialog->elementHost(button), Qt::LeftButton, Qt::NoModifier, button->pixelRect().center());
}

// What the log says of the person's answer to the question about the previous version.
const QString recoveryConfirmedLine = QStringLiteral("Benutzer hat das zurücksetzten bestätigt");
// Both texts have to match the log to the letter, because recoverOldVersion looks for them with
// contains(). It expects the one named in its row and the absence of the other, or neither when
// the row names none.
const QString recoveryCancelledLine = QStringLiteral("Benutzer hat das zurücksetzten abgebrochen");

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the slot of the same name without that ending. The class has no fields. Inside a test the order
// context, stack, window matters: locals are destroyed in reverse, so the window goes before the
// two objects it was given pointers to.
class TstMainAppWindow : public QObject
{
    Q_OBJECT

private slots:
    void loginAndLogoutSwitchPages();
    void messagesAreShownAndReleased();
    void loginPageIsTheLoginControllersForm();
    void closeAsksToEndAndKeepsGeometry();
    void closeWithProgramsRunning_data();
    void closeWithProgramsRunning();
    void recoverOldVersion_data();
    void recoverOldVersion();
    void headerAndWindowMenu_data();
    void headerAndWindowMenu();
    void arrivingIconReachesItsCommand_data();
    void arrivingIconReachesItsCommand();
    void geometryIsKeptAfterMoves();
    void startWorkWaitsForTheFirstPaint();
    void edgeCursors_data();
    void edgeCursors();
};

// Logs in and out by calling the window directly, without the login controller, and checks the
// page, the enabled commands and the size after each step.
void TstMainAppWindow::loginAndLogoutSwitchPages()
{
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    QCOMPARE(window.currentPage(), int(MainAppWindow::LoginPage));
    QVERIFY(!window.logoutAction()->isEnabled());
    QSignalSpy minimized(&window, &MainAppWindow::notifyMinimized);
    // A size and place unlike the login page's own make the change at logout visible: 500 pixels
    // of height must become 350, or the minimum height if that is greater.
    window.move(40, 60);
    window.resize(600, 500);
    window.processLogin();
    QCOMPARE(window.currentPage(), int(MainAppWindow::ApplicationsPage));
    QVERIFY(window.logoutAction()->isEnabled());
    QVERIFY(window.iconsAction()->isEnabled());
    QCOMPARE(minimized.count(), 1);
    QVERIFY(window.appsOverView());

    // Taken after the login, so that only a move made by processLogout() itself would fail the
    // comparison at the end.
    const QPoint position = window.geometry().topLeft();
    window.processLogout();
    QCOMPARE(window.currentPage(), int(MainAppWindow::LoginPage));
    QVERIFY(!window.logoutAction()->isEnabled());
    QVERIFY(!window.iconsAction()->isEnabled());
    // The window asks for 230 x 350 but stays as wide as the login form's wished 95 mm need.
    const int loginWidth = fixture.context()->mmToPixelX(95.0);
    QVERIFY2(window.minimumWidth() > loginWidth, qPrintable(QString::number(window.minimumWidth())));
    // expandedTo() takes the greater value for width and height separately. With a minimum of 400
    // x 300, for example, the expected size is 400 x 350: the width comes from the minimum, the
    // height from the request.
    QCOMPARE(window.geometry().size(), QSize(230, 350).expandedTo(window.minimumSize()));
    QCOMPARE(window.geometry().topLeft(), position);
}

// Sends two messages in a row and answers them one by one. The issue manager keeps one dialog
// current and counts the other as waiting, and the dialog shown is the top of the window stack
// until the last answer brings the main window back there.
void TstMainAppWindow::messagesAreShownAndReleased()
{
    ContextFixture fixture;
    SmartWindowStack stack;
    auto *window = new MainAppWindow(fixture.context(), &stack); // removed from the stack below
    stack.pushWindow(window);
    window->show();
    window->showMessage(QStringLiteral("Fehler"), QStringLiteral("Datei fehlt"), krsGlobals::Error);
    // A second message waits until the first is answered.
    window->showMessage(QStringLiteral("Hinweis"), QStringLiteral("Zweite"), krsGlobals::Information);
    IssueManager *issues = window->issueManager();
    InteractiveDialog *dialog = issues->currentDialog();
    QVERIFY(dialog);
    QCOMPARE(issues->waitingIssues(), 1);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->issueTitle(), QStringLiteral("Fehler"));
    QCOMPARE(dialog->messageText(), QStringLiteral("Datei fehlt"));
    QCOMPARE(stack.topWindow(), dialog);

    // A QPointer turns null when its object is destroyed. QTRY_VERIFY runs the event loop until
    // then, so the check also holds when the answered dialog is deleted later and not inside the
    // click. The plain pointer must not be used after this.
    QPointer<InteractiveDialog> watched(dialog);
    clickDialogButton(dialog, 0);
    QTRY_VERIFY(watched.isNull());
    InteractiveDialog *second = issues->currentDialog();
    QVERIFY(second);
    QCOMPARE(second->messageText(), QStringLiteral("Zweite"));
    QCOMPARE(stack.topWindow(), second);
    clickDialogButton(second, 0);
    QVERIFY(!issues->currentDialog());
    QCOMPARE(stack.topWindow(), window);
    // The stack lives on after the window here, so the window is taken off it before the delete;
    // otherwise the stack would be left with a pointer to a destroyed window.
    stack.removeWindow(window, false);
    delete window;
}

// Checks that the page shown at the start is the controller's form inside its frame window, then
// follows the controller's signals into the window: a message, a successful login and the logout
// that fills the form again.
void TstMainAppWindow::loginPageIsTheLoginControllersForm()
{
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    stack.pushWindow(&window);
    FrameWidget *page = window.loginPage();
    QVERIFY(page);
    QCOMPARE(page->widgetId(), 0u);
    // The page's own window record: fkt 1, 95 x 70 mm.
    QCOMPARE(int(page->windowRecord()[5]), 1);
    for (int button = 1; button <= 4; ++button)
        QVERIFY(page->hasButton(button));
    for (int field = 1; field <= 8; ++field)
        QVERIFY(page->hasField(field, 12));
    // The form is framed by a window of its own, which is the login page of the window.
    InteractiveWindow *frame = window.loginWindow();
    QVERIFY(frame);
    QCOMPARE(page->parentWidget(), static_cast<QWidget *>(frame));
    auto *pages = window.findChild<QStackedWidget *>();
    QVERIFY(pages);
    QCOMPARE(pages->widget(MainAppWindow::LoginPage), static_cast<QWidget *>(frame));
    QCOMPARE(pages->currentWidget(), static_cast<QWidget *>(frame));

    // The controller's messages reach the window's issue manager (queued).
    LoginController *login = window.loginController();
    emit login->showMessage(InteractionModel(QStringLiteral("Anmeldung"), QStringLiteral("fehlt"), krsGlobals::Error));
    // Straight after the emit there must be no dialog yet: the connection is queued, so the
    // message arrives only when the event loop runs, which the next check does while it waits.
    QVERIFY(!window.issueManager()->currentDialog());
    QTRY_VERIFY(window.issueManager()->currentDialog());
    window.issueManager()->currentDialog()->hideAndNotify();

    // A successful login switches to the running programs; logging out reloads the settings.
    emit login->loginSuccsses();
    // Compared without running the event loop, so the page has to switch during the emit itself,
    // unlike the message above.
    QCOMPARE(window.currentPage(), int(MainAppWindow::ApplicationsPage));
    // The profile is changed while the login form is out of sight. Field 5 can show the new user
    // name after the logout only if processLogout() leads to the settings being read again.
    fixture.settings()->setValue(QStringLiteral("PROFILES/0/Username"), QStringLiteral("neumann"));
    fixture.settings()->setValue(QStringLiteral("PROFILES/0/Host"), QStringLiteral("host9"));
    window.processLogout();
    QCOMPARE(window.currentPage(), int(MainAppWindow::LoginPage));
    QCOMPARE(login->fieldContent(5), QStringLiteral("neumann"));
    stack.removeWindow(&window, false);
}

// Checks that close() only asks for the end through closeApplication and leaves the window open,
// and that the geometry is stored on the way and taken up by the next window.
void TstMainAppWindow::closeAsksToEndAndKeepsGeometry()
{
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    // Written by the constructor already, before any event is handled.
    QVERIFY(fixture.settings()->contains(QStringLiteral("GENERALS/MainAppWindowGeometry")));
    // The constructor has already stored the key, so it is removed here. Otherwise the check for
    // it after close() would pass even if nothing had been written since.
    fixture.settings()->remove(QStringLiteral("GENERALS/MainAppWindowGeometry"));
    window.show();
    window.setGeometry(50, 70, 520, 430);
    QSignalSpy close(&window, &MainAppWindow::closeApplication);
    window.close();
    QCOMPARE(close.count(), 1);
    QVERIFY(window.isVisible()); // the program ends through the controller
    QVERIFY(fixture.settings()->contains(QStringLiteral("GENERALS/MainAppWindowGeometry")));

    // A second window on the same settings stands for the next start. Only its size is compared,
    // not its position.
    MainAppWindow again(fixture.context(), &stack);
    QCOMPARE(again.geometry().size(), QSize(520, 430));
}

// The button is the index of the answer in the question, and ends is how often closeApplication
// must be emitted: once for the first button, not at all for the second.
void TstMainAppWindow::closeWithProgramsRunning_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("ends");
    QTest::newRow("end all") << 0 << 1;
    QTest::newRow("cancel") << 1 << 0;
}

// On the overview page a close from the header asks whether all programs are to be ended.
void TstMainAppWindow::closeWithProgramsRunning()
{
    QFETCH(int, button);
    QFETCH(int, ends);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    SmartWindowStack stack;
    MainAppWindow window(context, &stack);
    stack.pushWindow(&window);
    window.show();
    window.processLogin();
    QSignalSpy close(&window, &MainAppWindow::closeApplication);
    QString title;
    QStringList answers;
    // Set before processHeaderEvents(), because that call comes back only after the question is
    // answered; the timer then fires inside the question's event loop. The lambda keeps title and
    // captions in locals, since the dialog may be gone when they are compared. With the window as
    // context object, the timer cannot fire after the window is destroyed.
    QTimer::singleShot(0, &window, [&] {
        auto *question = qobject_cast<InteractiveDialog *>(stack.topWindow());
        QVERIFY(question);
        title = question->issueTitle();
        for (GKnopf *answer : question->buttons())
            answers.append(answer->caption());
        clickDialogButton(question, button);
    });
    // The event is a raw byte buffer: setHeader() fills its head, and the sub-event is a 32-bit
    // number starting at byte 12. memcpy writes it there without relying on the alignment of the
    // buffer. With 102 the header asks to close, which headerAndWindowMenu checks against another
    // number.
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    const qint32 evsub = 102;
    std::memcpy(event.bytes + 12, &evsub, sizeof evsub);
    window.processHeaderEvents(event);
    QCOMPARE(title, context->tr(56));
    QCOMPARE(answers, (QStringList{context->tr(67), context->tr(62)}));
    QCOMPARE(close.count(), ends);
    QCOMPARE(stack.topWindow(), static_cast<QWidget *>(&window));
    stack.removeWindow(&window, false);
}

// Each row pairs what lies beside the program with an answer. started and told are never both
// true: told holds just where the person confirmed and no start succeeded. In "confirmed, the
// start fails", for example, the file is fine and button 0 is clicked, but the start is refused,
// so the result is started false and told true.
void TstMainAppWindow::recoverOldVersion_data()
{
    QTest::addColumn<QString>("oldFile"); // what lies beside the program as its previous version
    QTest::addColumn<int>("button");      // the answer's button; -1: the question closed otherwise
    QTest::addColumn<bool>("startFails");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("told"); // the person is told that the previous version cannot be restored
    QTest::addColumn<QString>("logged"); // the line the answer leaves in the log
    const QString confirmed = recoveryConfirmedLine;
    const QString cancelled = recoveryCancelledLine;
    QTest::newRow("confirmed") << "executable" << 0 << false << true << false << confirmed;
    QTest::newRow("cancelled") << "executable" << 1 << false << false << false << cancelled;
    QTest::newRow("closed otherwise") << "executable" << -1 << false << false << false << QString();
    QTest::newRow("confirmed, the start fails") << "executable" << 0 << true << false << true << confirmed;
    QTest::newRow("missing, confirmed") << "none" << 0 << false << false << true << confirmed;
    QTest::newRow("missing, cancelled") << "none" << 1 << false << false << false << cancelled;
    QTest::newRow("not executable, confirmed") << "plain" << 0 << false << false << true << confirmed;
    QTest::newRow("a link, confirmed") << "link" << 0 << false << false << true << confirmed;
    QTest::newRow("a link, cancelled") << "link" << 1 << false << false << false << cancelled;
    QTest::newRow("a folder, confirmed") << "folder" << 0 << false << false << true << confirmed;
    QTest::newRow("someone else's, confirmed") << "foreign" << 0 << false << false << true << confirmed;
    QTest::newRow("someone else's, cancelled") << "foreign" << 1 << false << false << false << cancelled;
}

// The person is asked first, whatever lies beside the program. Confirmed, the previous version
// is started only when it is a regular executable file of the user's own; a link, a folder or a
// file someone else put there is refused as a start that failed, and the person is told.
void TstMainAppWindow::recoverOldVersion()
{
    QFETCH(QString, oldFile);
    QFETCH(int, button);
    QFETCH(bool, startFails);
    QFETCH(bool, started);
    QFETCH(bool, told);
    QFETCH(QString, logged);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("krs"));
    const QString old = folder.filePath(QStringLiteral("krs_old"));
    // Writes a small script and reports whether that worked. The execute right is added to the
    // rights the file already has, so for the "plain" row the missing right is the only difference
    // from the "executable" row.
    const auto writeFile = [](const QString &path, bool executable) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\n");
        file.close();
        return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    QVERIFY(writeFile(program, true));
    if (oldFile == QLatin1String("executable") || oldFile == QLatin1String("plain")
        || oldFile == QLatin1String("foreign"))
        QVERIFY(writeFile(old, oldFile != QLatin1String("plain")));
    // chown() runs only for the "foreign" row, as the comparison before it fails for the others.
    // It gives the file to the next higher user id and leaves the group as it is (-1). The file
    // was written as executable above, so its owner alone sets it apart from the accepted one.
    // Without the right to do this the row is skipped and does not count as failed.
    if (oldFile == QLatin1String("foreign") && ::chown(QFile::encodeName(old).constData(), ::geteuid() + 1, -1) != 0)
        QSKIP("Only the superuser can give a file to another user.");
    else if (oldFile == QLatin1String("link"))
        QVERIFY(QFile::link(program, old));
    else if (oldFile == QLatin1String("folder"))
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("krs_old")));

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    SmartWindowStack stack;
    MainAppWindow window(context, &stack);
    // The program path has to be set before checkOldVersionAvailable(), which looks for the
    // previous version beside it and switches the command on or off. The command is enabled for
    // the "executable" row alone, yet the test calls processRecoverOldVersion() directly in every
    // row, so the refusal must not depend on the disabled command.
    window.setProgramPath(program);
    window.checkOldVersionAvailable();
    QCOMPARE(window.recoverAction()->isEnabled(), oldFile == QLatin1String("executable"));
    const QString oldProgram = window.oldProgramPath();
    RecordingProcessServices processes;
    // A program on this list is refused by the recorder, which still notes the attempt. That is
    // why the number of starts is 1 further down both when the start succeeds and when it fails.
    if (startFails)
        processes.refusedPrograms.append(oldProgram);
    window.setProcessServices(&processes);
    window.show();
    QSignalSpy close(&window, &MainAppWindow::closeApplication);
    QString title;
    QString question;
    QStringList answers;
    // This window was never pushed onto the stack, so the question is searched among the window's
    // children, and only a visible modal dialog counts. A negative button closes the dialog
    // without an answer, and for that row neither the confirming nor the cancelling line may be in
    // the log.
    QTimer::singleShot(0, &window, [&] {
        for (InteractiveDialog *dialog : window.findChildren<InteractiveDialog *>()) {
            if (!dialog->isVisible() || !dialog->isModal())
                continue;
            title = dialog->issueTitle();
            question = dialog->messageText();
            for (GKnopf *answer : dialog->buttons())
                answers.append(answer->caption());
            if (button < 0)
                dialog->close();
            else
                clickDialogButton(dialog, button);
        }
    });
    window.processRecoverOldVersion();
    QCOMPARE(title, context->tr(95));
    QCOMPARE(question, context->trl(95));
    QCOMPARE(answers, (QStringList{context->tr(61), context->tr(62)}));
    // The question is the same in every row, but a start is attempted only for the acceptable
    // file. For "a link, confirmed" this gives 0 starts, no closeApplication and a message; for
    // "confirmed" it gives 1 start, one closeApplication and no message.
    QCOMPARE(processes.starts.size(), started || startFails ? 1 : 0);
    QCOMPARE(close.count(), started ? 1 : 0);
    if (started || startFails) {
        // The start must use the canonical path, with links in the folder's own path resolved, so
        // it is compared with canonicalFilePath() and not with the path put together above.
        QCOMPARE(processes.starts.first().program, QFileInfo(old).canonicalFilePath());
        QCOMPARE(processes.starts.first().arguments,
                 (QStringList{QStringLiteral("-recoverold=0"), QStringLiteral("-ppid=4711")}));
    }
    InteractiveDialog *message = window.issueManager()->currentDialog();
    QCOMPARE(message != nullptr, told);
    if (told) {
        QCOMPARE(message->issueTitle(), QStringLiteral("Wiederherstellung nicht möglich"));
        QCOMPARE(message->messageText(), QStringLiteral("Das Wiederherstellen einer alten KRS Verison ist fehlgeschlagen."));
    }
    const QString log = fixture.log();
    // This line is expected after every confirmation, even where nothing can be started: "missing,
    // confirmed" logs it too. It records the decision and not the success.
    const QString restoring = QStringLiteral("Krs wird auf ") + oldProgram + QStringLiteral(" zurückgesetzt.");
    for (const QString &line : {recoveryConfirmedLine, recoveryCancelledLine})
        QCOMPARE(log.contains(line), line == logged);
    QCOMPARE(log.contains(restoring), logged == recoveryConfirmedLine);
}

// The names are compared as lists, so their order in the menu counts as well as their presence.
// With "-np" the profiles command disappears from the menu and the settings dialog has one page
// fewer, 2 in place of 3.
void TstMainAppWindow::headerAndWindowMenu_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("menu"); // object names of the window menu's client commands
    QTest::addColumn<int>("pages");        // of the settings dialog
    const QStringList all = {"actionEinstellungen", "actionProfile",     "actionBildschirm",
                             "actionAbout",         "action_Change_Password", "actionLog",
                             "actionIcons_holen",   "actionAlte_Version_wiederherstellen"};
    QStringList withoutProfiles = all;
    withoutProfiles.removeAll(QStringLiteral("actionProfile"));
    QTest::newRow("profiles") << QStringList{"krs"} << all << 3;
    QTest::newRow("fixed profile") << QStringList{"krs", "-np"} << withoutProfiles << 2;
}

// The window frames itself: its header carries the client's name and a window menu with the
// client's commands; a close from the header on the login page ends without a question. A fixed
// profile takes the profiles page from the settings dialog.
void TstMainAppWindow::headerAndWindowMenu()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, menu);
    QFETCH(int, pages);
    ContextFixture fixture;
    StartArguments startArguments(arguments);
    // A context of its own for these start arguments; it owns its settings and logger.
    auto *settings = new QSettings(fixture.folder() + QStringLiteral("/arguments.conf"), QSettings::IniFormat);
    GlobalContext context(&startArguments, settings, new Logger(settings));
    SmartWindowStack stack;
    MainAppWindow window(&context, &stack);
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window.renderElementKind(), 6);
    QVERIFY(window.header());
    QCOMPARE(window.windowTitle(), context.trl(1));
    QStringList names;
    for (QAction *action : window.windowMenuActions())
        names.append(action->objectName());
    QCOMPARE(names, menu);
    QVERIFY(!window.iconsAction()->isEnabled());
    QVERIFY(!window.passwordAction()->isVisible());
    QCOMPARE(window.aboutAction()->text(), context.tr(4));
    QCOMPARE(window.aboutAction()->toolTip(), context.trl(4));

    window.show();
    QSignalSpy close(&window, &MainAppWindow::closeApplication);
    // The same event is sent twice with only the sub-event changed. With 7 nothing may be emitted,
    // so the single closeApplication counted after 102 comes from that number and not from the
    // header event as such.
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    qint32 evsub = 7;
    std::memcpy(event.bytes + 12, &evsub, sizeof evsub);
    window.processHeaderEvents(event);
    QCOMPARE(close.count(), 0);
    evsub = 102;
    std::memcpy(event.bytes + 12, &evsub, sizeof evsub);
    window.processHeaderEvents(event);
    QCOMPARE(close.count(), 1);
    QVERIFY(window.findChildren<InteractiveDialog *>().isEmpty());

    // Starts at -1, which no row expects, so the comparison fails if the timer never finds the
    // dialog.
    int shown = -1;
    // The dialog holds showSystemDialog() until it is ended, so the timer counts the tabs and then
    // rejects it from inside. The dialog must also be destroyed by the time the call returns, as
    // the last check finds none among the window's children.
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = window.findChild<SettingsDialog *>();
        QVERIFY(dialog);
        shown = dialog->tabWidget()->count();
        dialog->reject();
    });
    window.showSystemDialog();
    QCOMPARE(shown, pages);
    QVERIFY(!window.findChild<SettingsDialog *>());
}

// Each row names an icon and the one command that has to renew its picture. The last row has an
// icon that none of these commands uses, so its list of renewed commands must stay empty.
void TstMainAppWindow::arrivingIconReachesItsCommand_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("command"); // object name of the window-menu command; empty: none
    QTest::newRow("settings") << "einstellungen2" << "actionEinstellungen";
    QTest::newRow("profiles") << "datensatz" << "actionProfile";
    QTest::newRow("screens") << "ansicht" << "actionBildschirm";
    QTest::newRow("about") << "info" << "actionAbout";
    QTest::newRow("password") << "pass_edit" << "action_Change_Password";
    QTest::newRow("log") << "protokoll" << "actionLog";
    QTest::newRow("icons") << "iconedit" << "actionIcons_holen";
    QTest::newRow("old version") << "undo" << "actionAlte_Version_wiederherstellen";
    QTest::newRow("another") << "mail_senden" << "";
}

// An icon that arrives is shown again by the command that uses it, and by no other.
void TstMainAppWindow::arrivingIconReachesItsCommand()
{
    QFETCH(QString, icon);
    QFETCH(QString, command);
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    // The actions are connected after the window is built, so changes made by the constructor are
    // not counted. Each change adds a name, so a command that is renewed twice, or a second
    // command renewed along with it, makes the list differ from the expected one.
    QStringList renewed;
    for (QAction *action : window.windowMenuActions())
        connect(action, &QAction::changed, &window, [&renewed, action] { renewed.append(action->objectName()); });
    emit fixture.context()->notifyIconReceived(icon);
    QCOMPARE(renewed, command.isEmpty() ? QStringList() : QStringList{command});
}

// Every move or resize of the shown window restarts the short geometry timer; when it fires, the
// geometry is in the settings and the client rectangle follows the new size.
void TstMainAppWindow::geometryIsKeptAfterMoves()
{
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Showing the window may start the timer too. Waiting until it has run out means that the
    // activity seen in the loop comes from the moves.
    QTRY_VERIFY(!window.geometryTimer()->isActive());
    QCOMPARE(window.geometryTimer()->interval(), 10);
    for (int i = 0; i < 20; ++i) {
        window.move(window.pos() + QPoint(3, 1));
        QVERIFY(window.geometryTimer()->isActive());
    }
    window.resize(window.width() + 40, window.height() + 30);
    QTRY_VERIFY(!window.geometryTimer()->isActive());
    // The client rectangle is what the layout's margins leave, widened by one pixel on every side.
    // A 600 x 500 window with margins of 8, for example, leaves (8, 8) with 584 x 484, and the
    // client rectangle is (7, 7) with 586 x 486.
    const QMargins margins = window.layout()->contentsMargins();
    QCOMPARE(window.clientRect(), window.rect().marginsRemoved(margins).adjusted(-1, -1, 1, 1));
    // The second window reads its size from the settings, so equal sizes show that the timer had
    // stored the last resize and not an earlier state.
    MainAppWindow again(fixture.context(), &stack);
    QCOMPARE(again.size(), window.size());
}

// At start-up the window menu's pictures, the hidden menu bar, the start sound and the context's
// waiting work are done once the window was painted, not before.
void TstMainAppWindow::startWorkWaitsForTheFirstPaint()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    QString folder;
    QString detail;
    QCOMPARE(context->path(folder, GlobalContext::FileFolder, detail), int(GlobalContext::PathOk));
    // The sound folder is emptied first, so that it holds just the two files made here. They stay
    // without content, which is enough because SilentPlayer takes the place of a real player.
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const char *name : {"n5start.wav", "camera-shutter.wav"}) {
        QFile sound(folder + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(sound.open(QIODevice::WriteOnly));
    }
    QStringList played;
    // Players already loaded are dropped before the recording factory is put in, so that the
    // sounds are made anew through it. The factory keeps a reference to the local list played, so
    // it has to be replaced before this function ends.
    unloadSounds();
    setSoundPlayerFactory([&played](const QString &path) { return std::make_unique<SilentPlayer>(path, &played); });
    // Deferring is switched on before the models are loaded and before work is handed over.
    // Without it deferUntilShown() would run the work at once, as it does at the end of this test,
    // and ran would be 1 before the window is shown.
    context->setStartWorkDeferred(true);
    context->loadModels();
    int ran = 0;
    context->deferUntilShown([&ran] { ++ran; });
    SmartWindowStack stack;
    MainAppWindow window(context, &stack);
    // An action announces each new picture.
    QSignalSpy aboutPicture(window.aboutAction(), &QAction::changed);
    QSignalSpy iconsPicture(window.iconsAction(), &QAction::changed);
    // Events are handled once before show(), which proves that the work waits for the painting and
    // not merely for the next turn of the event loop.
    QCoreApplication::processEvents();
    QCOMPARE(ran, 0);
    QCOMPARE(aboutPicture.count(), 0);
    QVERIFY(!window.findChild<QMenuBar *>());
    // The start sound plays as the window is built, before it is shown.
    QCOMPARE(played, QStringList{folder + QStringLiteral("/n5start.wav")});

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The work may follow a little after the window is exposed, hence the waiting comparison. The
    // spies were set after construction, so a count of 1 for each action means one new picture and
    // no second one.
    QTRY_COMPARE(ran, 1);
    QCOMPARE(aboutPicture.count(), 1);
    QCOMPARE(iconsPicture.count(), 1);
    const QMenuBar *menuBar = window.findChild<QMenuBar *>();
    QVERIFY(menuBar);
    QVERIFY(menuBar->isHidden());
    const QMenu *extras = menuBar->findChild<QMenu *>(QStringLiteral("menuExtras"));
    const QMenu *help = menuBar->findChild<QMenu *>(QStringLiteral("menuHelp"));
    QVERIFY(extras && help);
    QCOMPARE(extras->actions().size(), 4); // settings, separator, password, old version
    QCOMPARE(help->actions(), (QList<QAction *>{window.aboutAction(), window.findChild<QAction *>(QStringLiteral("actionLog"))}));
    // Still the same single entry as before show(): painting the window does not play the start
    // sound again.
    QCOMPARE(played, QStringList{folder + QStringLiteral("/n5start.wav")});
    unloadSounds();
    setSoundPlayerFactory(SoundPlayerFactory());
    // Painted again, the window starts nothing more; later work runs at once.
    window.repaint();
    QCoreApplication::processEvents();
    context->deferUntilShown([&ran] { ++ran; });
    QCOMPARE(ran, 2);
}

// The positions suit the 600 x 500 window of edgeCursors: 300 and 250 are the middles of its
// sides, far from any corner, while 5 pixels from a corner already counts as the corner.
// QPoint(-6, -2), for example, becomes (594, 498) and must show the diagonal cursor of the bottom
// right corner, the same as at the top left.
void TstMainAppWindow::edgeCursors_data()
{
    // Positions from the window's corners: (x, y) taken from the right or bottom when negative.
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("cursor");
    const int none = Qt::NoButton;
    QTest::newRow("top") << QPoint(300, 1) << none << int(Qt::SizeVerCursor);
    QTest::newRow("top, near the left") << QPoint(5, 1) << none << int(Qt::SizeFDiagCursor);
    QTest::newRow("top, near the right") << QPoint(-6, 1) << none << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom") << QPoint(300, -2) << none << int(Qt::SizeVerCursor);
    QTest::newRow("bottom, near the left") << QPoint(5, -2) << none << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom, near the right") << QPoint(-6, -2) << none << int(Qt::SizeFDiagCursor);
    QTest::newRow("left") << QPoint(1, 250) << none << int(Qt::SizeHorCursor);
    QTest::newRow("left, near the top") << QPoint(1, 5) << none << int(Qt::SizeFDiagCursor);
    QTest::newRow("left, near the bottom") << QPoint(1, -6) << none << int(Qt::SizeBDiagCursor);
    QTest::newRow("right") << QPoint(-2, 250) << none << int(Qt::SizeHorCursor);
    QTest::newRow("right, near the top") << QPoint(-2, 5) << none << int(Qt::SizeBDiagCursor);
    QTest::newRow("right, near the bottom") << QPoint(-2, -6) << none << int(Qt::SizeFDiagCursor);
    // Only a move without buttons chooses the edge's cursor.
    QTest::newRow("left, right button held") << QPoint(1, 250) << int(Qt::RightButton) << int(Qt::ArrowCursor);
    QTest::newRow("top, middle button held") << QPoint(300, 1) << int(Qt::MiddleButton) << int(Qt::ArrowCursor);
}

// Moved over its edge outside the client rectangle, the window shows the cursor of the edge or
// corner it would resize there.
void TstMainAppWindow::edgeCursors()
{
    QFETCH(QPoint, position);
    QFETCH(int, buttons);
    QFETCH(int, cursor);
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    window.resize(600, 500);
    // The window is never shown here, and Qt holds back the resize event of a hidden widget until
    // it is. The call brings the client rectangle up to the new size, which the check that the
    // position lies outside it needs.
    window.processWindowResized();
    const QPoint at(position.x() < 0 ? window.width() + position.x() : position.x(),
                    position.y() < 0 ? window.height() + position.y() : position.y());
    QVERIFY(window.rect().contains(at));
    QVERIFY(!window.clientRect().contains(at));
    // The arrow is the starting point, so any other cursor comes from the one move sent below. For
    // the rows with a held button the arrow must still be there afterwards.
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    // A move carries NoButton as its cause and the held buttons separately; the window has to go
    // by the latter.
    QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::MouseButtons(buttons),
                     Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QCOMPARE(int(window.cursor().shape()), cursor);
    // Hovering only shows what a drag would do. It must not begin one, so the resize mode stays at
    // NoResize in every row.
    QCOMPARE(window.resizeMode(), int(MainAppWindow::NoResize));
}

// The test class is declared in a .cpp file, so the moc output has to be included after it;
// without that the class's meta object would be missing when the test is linked.
KRS_TEST_MAIN(TstMainAppWindow)
#include "tst_mainappwindow.moc"
