/*
 * Tests the client's update of itself, first the single decisions of UpdateService on temporary
 * files, then whole logins against a test server. UpdateRig installs a small "krs" dated
 * yesterday, offers a newer program on the server and logs in through ServerCommunicatonService,
 * while a recording process layer notes the programs that would be started. DialogDriver clicks
 * the dialogs from a timer, so it has to exist before the login and works while the test waits in
 * a QTRY macro. A run ends in one of two ways: the login goes on and sets loginWentOn, or
 * closeMainApplication is emitted because another program takes over. The rig's settings, offer
 * and description have to be in place before login() is called.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "recordingprocessservices.h"
#include "testrecords.h"
#include "testserver.h"
#include "testserverupdate.h"

#include "controller/appcontroller.h"
#include "controller/screeninventory.h"
#include "controller/selfupdate.h"
#include "controller/sessionhandover.h"
#include "controller/startarguments.h"
#include "service/datatransferdialog.h"
#include "service/network/communicator.h"
#include "service/network/servercommunicatonservice.h"
#include "service/updateservice.h"
#include "utilitys/host.h"
#include "utilitys/user.h"
#include "view/elements/gknopf.h"
#include "view/elements/styledbutton.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/smartwindowstack.h"

#include "zwzeit.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// The literal is split after \x7f because a hex escape takes in every hex digit that follows, and
// the E of ELF is one.
const QByteArray OldProgram = QByteArray("\x7f" "ELF", 4) + QByteArray("the old version");

// The four ELF bytes make the file pass as a program for this platform. Start and text take 20
// bytes, then letters follow by position, beginning with 'u' (20 % 26 = 20), so a lost or shifted
// block changes the content. A size below 20 cuts the start itself.
QByteArray newProgram(int size = 100000)
{
    QByteArray program = QByteArray("\x7f" "ELF", 4) + QByteArray("the new version ");
    while (program.size() < size)
        program += char('a' + program.size() % 26);
    return program.left(size);
}

// Answers every dialog the update shows the way a person would: clicks the button named by the
// next scripted answer (the first button when none is left) and notes what the dialog said. A
// progress dialog is cancelled when the script says so.
class DialogDriver : public QObject
{
public:
    explicit DialogDriver(QStringList answers = QStringList()) : m_answers(std::move(answers))
    {
        // The timer fires when events are processed, which the QTRY waits and the dialogs' own
        // loops do. Without such a wait no dialog would be answered.
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &DialogDriver::look);
        m_timer.start();
        // A progress view may come and go between two looks: its showing is caught as it happens.
        qApp->installEventFilter(this);
    }
    ~DialogDriver() override { qApp->removeEventFilter(this); }

    // The filter watches the whole application and returns false, so the events it sees still
    // reach their receivers.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<DataTransferDialog *>(watched))
            progressShown = true;
        return false;
    }

    // A request for one click: look() clears it before pressing cancel, so the button is not
    // pressed again on the next tick.
    bool cancelProgress = false;
    QStringList titles;
    QStringList messages;
    bool progressShown = false;

private:
    // One message dialog is answered per tick. Its title and text, the used answer and the entry
    // in m_handled are all recorded before the click, because the click may close the dialog or
    // bring up the next one.
    void look()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            // Progress dialogs are dealt with apart from the message dialogs: they use up no
            // scripted answer and do not appear in titles.
            if (auto *progress = qobject_cast<DataTransferDialog *>(widget)) {
                progressShown = true;
                if (cancelProgress && progress->cancelButton()->isEnabled()) {
                    cancelProgress = false;
                    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
                }
                continue;
            }
            auto *dialog = qobject_cast<InteractiveDialog *>(widget);
            if (!dialog || m_handled.contains(dialog))
                continue;
            // "buttonN" names the form's button of index N.
            const QString wanted = m_answers.isEmpty() ? QStringLiteral("button0") : m_answers.first();
            GKnopf *button = dialog->buttons().value(wanted.mid(6).toInt());
            QWidget *host = dialog->elementHost(button);
            // A dialog whose button cannot be clicked yet is passed over without using up its
            // answer, and the next tick tries again.
            if (!button || !host || !host->isVisible())
                continue;
            if (!m_answers.isEmpty())
                m_answers.removeFirst();
            m_handled.append(dialog);
            titles.append(dialog->issueTitle());
            messages.append(dialog->messageText());
            QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, button->pixelRect().center());
            // The search stops here because the click may have deleted widgets that are still in
            // the list being walked.
            return;
        }
    }

    QStringList m_answers;
    // QPointer turns null when its dialog is deleted. A later dialog that happens to get the same
    // address is therefore not taken for one already answered.
    QList<QPointer<InteractiveDialog>> m_handled;
    QTimer m_timer;
};

// The client's side of an update against the test server: an installed "krs" that is a day old,
// the session service that logs in, and the recording process layer.
struct UpdateRig
{
    explicit UpdateRig(const ContextFixture::Preparation &prepare = ContextFixture::Preparation(),
                       SmartWindowStack *windowStack = nullptr)
        : fixture(prepare), update(server)
    {
        // A constructor cannot use QVERIFY, which returns from a test function, so a rig that
        // cannot be set up stops the program with qFatal.
        if (!server.listen())
            qFatal("the test server cannot listen on 127.0.0.1");
        server.login().password = "geheim";
        executable = install.filePath(QStringLiteral("krs"));
        QFile file(executable);
        if (!file.open(QIODevice::WriteOnly) || file.write(OldProgram) != OldProgram.size())
            qFatal("cannot install the old version");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        // The time is set after the content, since writing would set it back to now. The file is
        // opened again with ReadWrite, because setFileTime() needs an open file and WriteOnly
        // alone would empty it.
        const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(yesterday, QFileDevice::FileModificationTime);
        file.close();
        // Build times are counted in minutes. The server's build is now and the file is a day old,
        // so the difference is about 1440 minutes and an update is due.
        serverBuild = quint32(zwzeitNowMinutes(nullptr));
        service = std::make_unique<ServerCommunicatonService>(fixture.context(), windowStack, QByteArray());
        // From here on the service compares and replaces the temporary "krs" and starts programs
        // through the recorder, not the test program and the real system.
        service->setUpdateEnvironment(&processes, executable);
        QObject::connect(service.get(), &ServerCommunicatonService::log,
                         [this](const InteractionModel &line) { logs.append(line); });
        QObject::connect(service.get(), &ServerCommunicatonService::runFirstApplication,
                         [this](ZWQobject *record, QThread *thread, Communicator *) {
                             // The rig stands in for the first program here and frees the record,
                             // since no program is there to take it over.
                             delete record;
                             // Taken over as the first program would take it.
                             if (thread)
                                 thread->setParent(nullptr);
                             firstThread = thread;
                             loginWentOn = true;
                         });
    }
    // The thread must have ended before it is deleted, as Qt aborts when a running QThread is
    // destroyed. The service goes next, while the server, the context and the recorder it works
    // with still exist.
    ~UpdateRig()
    {
        if (firstThread) {
            firstThread->quit();
            firstThread->wait();
            delete firstThread;
        }
        service.reset();
    }

    // Without a second argument the announced size is the true one. A value of 0 is passed on as
    // it is and means that no size was announced. The build time is taken from serverBuild at this
    // moment, so a test that changes it has to do so before the offer.
    void offer(const QByteArray &program, qint64 announced = -1)
    {
        update.offer(serverBuild, quint32(announced < 0 ? program.size() : announced));
        update.writeFile(QStringLiteral("krs"), program);
    }

    // The password has to match the one the constructor gave the server. Name and address can be
    // varied because the offer's message quotes them.
    void login(const QString &name = QStringLiteral("localhost"), const QString &address = QStringLiteral("127.0.0.1"))
    {
        user.setName(QStringLiteral("tester"));
        user.setPassword(QStringLiteral("geheim"));
        const Host host(name, server.port(), 10000, address);
        service->login(host, user);
    }

    QString path(const QString &name) const { return install.filePath(name); }
    // A file that is missing or cannot be opened gives an empty array, the same as an empty file.
    // Tests that need the difference ask QFileInfo.
    QByteArray content(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The start of the old version after a failure, if there was one.
    bool restartedOldVersion() const
    {
        // The whole list is searched, because the start of the new version may stand before that
        // of the old one. value(0) gives an empty string when a program was started without
        // arguments.
        for (const RecordingProcessServices::Start &start : processes.starts) {
            if (start.program == executable && start.arguments.value(0) == QStringLiteral("-restart"))
                return true;
        }
        return false;
    }

    // Members are built in this order and destroyed in reverse. The server has to stand before
    // update, which is constructed from it.
    ContextFixture fixture;
    TestServer server;
    TestServerUpdate update;
    QTemporaryDir install;
    QString executable;
    quint32 serverBuild = 0;
    RecordingProcessServices processes;
    std::unique_ptr<ServerCommunicatonService> service;
    User user;
    QThread *firstThread = nullptr;
    bool loginWentOn = false;
    QList<InteractionModel> logs;
};

} // namespace

class TstUpdateService : public QObject
{
    Q_OBJECT

private slots:
    void isUpdateRequired_data();
    void isUpdateRequired();
    void unreadableExecutable();
    void runningExecutable();
    void fileExtension_data();
    void fileExtension();
    void serverFilePathNamesThisPlatform();
    void writeProbeLeavesUserFilesAlone();
    void allowedPrograms_data();
    void allowedPrograms();

    void offerAnswers_data();
    void offerAnswers();
    void updatesOffNoOffer();
    void offerGoesWithItsParentWindow();
    void downloadRestartsIntoNewProgram();
    void upgradeStartsInstallerWithFolder();
    void descriptionChoosesUpdateOrUpgrade_data();
    void descriptionChoosesUpdateOrUpgrade();
    void hardwareInfoIsMeasuredAfresh();
    void failuresRestartOldVersion_data();
    void failuresRestartOldVersion();
    void downloadBound_data();
    void downloadBound();
    void notWritableToldAtEveryOffer();
};

// The server's build must be more than one minute newer before an update is due: at 10:31 against
// 10:30 the answer is no, at 10:32 it is yes. The text names both times in either case.
void TstUpdateService::isUpdateRequired_data()
{
    QTest::addColumn<QTime>("built");
    QTest::addColumn<int>("serverMinutesAhead");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("expected");

    const QTime morning(10, 30);
    QTest::newRow("server older") << morning << -30 << false << QStringLiteral("15.03.2024 10:30 Server:15.03.2024 10:00");
    QTest::newRow("same minute") << morning << 0 << false << QStringLiteral("15.03.2024 10:30 Server:15.03.2024 10:30");
    QTest::newRow("one minute later") << morning << 1 << false << QStringLiteral("15.03.2024 10:30 Server:15.03.2024 10:31");
    QTest::newRow("two minutes later") << morning << 2 << true << QStringLiteral("15.03.2024 10:30 Server:15.03.2024 10:32");
    QTest::newRow("a day later") << morning << 1440 << true << QStringLiteral("15.03.2024 10:30 Server:16.03.2024 10:30");
    // An hour of one digit once left a byte of the stack before it in the logged text; the
    // field library's five-character time has a blank there.
    QTest::newRow("early hour") << QTime(6, 5) << 3 << true << QStringLiteral("15.03.2024  6:05 Server:15.03.2024  6:08");
}

void TstUpdateService::isUpdateRequired()
{
    QFETCH(QTime, built);
    QFETCH(int, serverMinutesAhead);
    QFETCH(bool, required);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString executable = dir.filePath(QStringLiteral("krs"));
    QFile file(executable);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The date is given in local time, as the expected text shows it, so the result does not
    // depend on the time zone of the machine.
    const QDateTime modified(QDate(2024, 3, 15), built);
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    // The file's time goes through the same conversion to minutes, and the offset is added there.
    // With 10:30 and 3 the server's value stands for 10:33.
    const qint64 local = zwzeitToMinutes(modified.toSecsSinceEpoch(), nullptr);
    QString text = QStringLiteral("unchanged");
    QCOMPARE(UpdateService::isUpdateRequired(executable, quint32(local + serverMinutesAhead), text), required);
    QCOMPARE(text, QStringLiteral("Zeitstempel krs lokal:") + expected);
}

// With no file time to compare, the answer is no, even for the largest build value there is, and
// the caller's text is not touched.
void TstUpdateService::unreadableExecutable()
{
    QString text = QStringLiteral("unchanged");
    QVERIFY(!UpdateService::isUpdateRequired(QStringLiteral("/nonexistent/krs"), 0xffffffffu, text));
    QCOMPARE(text, QStringLiteral("unchanged"));
}

void TstUpdateService::runningExecutable()
{
    // The running test program was built moments ago: a server build a day older is no update.
    QString text;
    // The form without a path looks at the running program itself. Its file time is not fixed, so
    // only the start of the text is compared.
    const qint64 now = zwzeitNowMinutes(nullptr);
    QVERIFY(!UpdateService::isUpdateRequired(quint32(now - 1440), text));
    QVERIFY(text.startsWith(QStringLiteral("Zeitstempel krs lokal:")));
}

// The result is a dot and the last part between dots that is not empty. A name without a dot
// therefore comes back whole, "krs." gives ".krs", and a name of nothing but dots gives an empty
// string. Upper and lower case stay as they are.
void TstUpdateService::fileExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("with folder") << "bin/krs.exe" << ".exe";
    QTest::newRow("several dots") << "setup.1.2.msi" << ".msi";
    QTest::newRow("capitals kept") << "setup.MSI" << ".MSI";
    QTest::newRow("no dot") << "krs" << ".krs";
    QTest::newRow("trailing dot") << "krs." << ".krs";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dots only") << "..." << "";
}

void TstUpdateService::fileExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(UpdateService::fileExtension(name), extension);
}

void TstUpdateService::serverFilePathNamesThisPlatform()
{
    const QString path = UpdateService::serverFilePath(QStringLiteral("properties.ini"));
    // The version comes from the toolkit the test is built with and %1 becomes the word size, for
    // instance 64, so the expected path fits whichever build runs it.
    QCOMPARE(path, QStringLiteral("ZW/krs/V1/linux_" QT_VERSION_STR "/%1/properties.ini").arg(QSysInfo::WordSize));
    QVERIFY(!path.contains(QStringLiteral("win_")));
    // With true as second argument the extension is appended once more, so .exe appears twice. The
    // 12 characters compared are exactly "/krs.exe.exe".
    QCOMPARE(UpdateService::serverFilePath(QStringLiteral("bin/krs.exe"), true).right(12), QStringLiteral("/krs.exe.exe"));
}

// The check is told the path of the program and has to find out whether files can be created
// beside it. It must do so without overwriting a file that is there, even one named "testfile".
void TstUpdateService::writeProbeLeavesUserFilesAlone()
{
    QTemporaryDir dir;
    const QString executable = dir.filePath(QStringLiteral("krs"));
    const QString userFile = dir.filePath(QStringLiteral("testfile"));
    for (const QString &name : {executable, userFile}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QVERIFY(UpdateService::isInstallDirWritable(executable));
    QFile user(userFile);
    QVERIFY(user.open(QIODevice::ReadOnly));
    QCOMPARE(user.readAll(), QByteArray("keep me"));
    // Still two files: whatever the check created to find its answer has been removed again.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A folder nobody may create files in, whoever runs the test.
    QVERIFY(!UpdateService::isInstallDirWritable(QStringLiteral("/proc/self/exe")));
    // The folder can be written to here. It is the missing program that makes the answer no.
    QVERIFY(!UpdateService::isInstallDirWritable(dir.filePath(QStringLiteral("missing"))));
}

// Both the name and the content have to fit. ELF content does not help a file named .exe or .msi,
// and the name "krs" does not help a shell script or an empty file. A folder in front of the name
// does no harm, but a name that is only a folder is refused.
void TstUpdateService::allowedPrograms_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("program") << "bin/krs" << newProgram(100) << true;
    QTest::newRow("windows program") << "bin/krs.exe" << newProgram(100) << false;
    QTest::newRow("installer") << "setup.msi" << newProgram(100) << false;
    QTest::newRow("script by name") << "krs.sh" << QByteArray("#!/bin/sh\n") << false;
    QTest::newRow("script as krs") << "krs" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
    QTest::newRow("empty file") << "krs" << QByteArray() << false;
    QTest::newRow("folder only") << "bin/" << newProgram(100) << false;
}

void TstUpdateService::allowedPrograms()
{
    QFETCH(QString, serverName);
    QFETCH(QByteArray, content);
    QFETCH(bool, allowed);
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("krs_new"));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QString reason;
    QCOMPARE(UpdateService::isAllowedProgram(serverName, local, &reason), allowed);
    // The reason is filled exactly when the program is refused, so callers can show it without a
    // second test.
    QCOMPARE(reason.isEmpty(), allowed);
}

void TstUpdateService::offerAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("programRequested");
    QTest::addColumn<bool>("loginGoesOn");
    QTest::addColumn<QVariant>("updatesEnable");
    // The server as the login named it: by name with its address, or by its address alone, which
    // once read "127.0.0.1 (:4711)".
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("hostAddress");
    QTest::addColumn<QString>("serverText");
    // The buttons are 0 for start, 1 for not now and 2 for never. Of the three answers, never
    // alone leaves the setting at false. The %1 is replaced by the server's port once the rig is
    // running.
    QTest::newRow("start") << "button0" << true << false << QVariant(true) << "localhost" << "127.0.0.1"
                           << "localhost (127.0.0.1:%1).";
    QTest::newRow("not now") << "button1" << false << true << QVariant(true) << "127.0.0.1" << ""
                             << "127.0.0.1:%1.";
    QTest::newRow("never") << "button2" << false << true << QVariant(false) << "127.0.0.1" << "127.0.0.1"
                           << "127.0.0.1:%1.";
}

void TstUpdateService::offerAnswers()
{
    QFETCH(QString, button);
    QFETCH(bool, programRequested);
    QFETCH(bool, loginGoesOn);
    QFETCH(QVariant, updatesEnable);
    QFETCH(QString, hostName);
    QFETCH(QString, hostAddress);
    QFETCH(QString, serverText);

    UpdateRig rig;
    // The announced size is 1024 x 1024 bytes, which the message has to show as 1.000. The file
    // itself is smaller, so the number can only come from the announcement.
    rig.offer(newProgram(), 1048576);
    rig.update.config().startFailure = 0;
    // An answered start may run the whole download and end the update service within one wait
    // for the request; unanswered, the update is still at its start when it is looked at.
    rig.update.config().answerStart = false;
    DialogDriver driver({button});
    rig.login(hostName, hostAddress);
    QTRY_VERIFY_WITH_TIMEOUT(!driver.titles.isEmpty(), 10000);
    QCOMPARE(driver.titles.first(), rig.fixture.context()->tr(82));
    const QString message = driver.messages.first();
    QVERIFY2(message.contains(QStringLiteral(" 2.7.1 ")), qPrintable(message));
    QVERIFY2(message.contains(rig.fixture.context()->tr(83) + QStringLiteral("  1.000 ")), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(" Server: ") + serverText.arg(rig.server.port())),
             qPrintable(message));

    if (programRequested) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.update.conversation().contains(QStringLiteral("c/1")), 10000);
        const QByteArray request = rig.update.programRequest();
        // The record's length follows from its fields: the session fills bytes 20 to 67, the
        // program name 68 to 99 and the arguments 100 to 611, which makes 612.
        QCOMPARE(TestRecords::lencOf(request), 612u);
        QCOMPARE(TestRecords::textField(request, 68, 32), QByteArray("tql"));
        QCOMPARE(TestRecords::textField(request, 100, 512), QByteArray("-b x v"));
        QCOMPARE(request.mid(20, 48), rig.server.login().session);
        // While the update runs, the login stays unfinished: the update service exists, the state
        // is still Authenticating and no first program has been asked for.
        QVERIFY(rig.service->updateService());
        QVERIFY(!rig.loginWentOn);
        QCOMPARE(rig.service->state(), ServerCommunicatonService::Authenticating);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(rig.loginWentOn, 10000);
        // A declined offer leaves nothing behind: the update service is gone and the server has
        // not heard of an update.
        QVERIFY(!rig.service->updateService());
        QVERIFY(rig.update.conversation().isEmpty());
        QCOMPARE(rig.service->state(), ServerCommunicatonService::LoggedIn);
    }
    QCOMPARE(loginGoesOn, rig.loginWentOn);
    // Where the login goes on, the timestamps compared stand in the log as a debug line of
    // their own, without a source file.
    QStringList comparisons;
    for (const InteractionModel &line : qAsConst(rig.logs)) {
        if (line.getText().startsWith(QStringLiteral("Zeitstempel krs lokal:"))) {
            comparisons.append(line.getText());
            QCOMPARE(line.type(), int(krsGlobals::Debug));
            QCOMPARE(line.fileName(), QString());
            QCOMPARE(line.line(), -1);
        }
    }
    // The comparison is logged when the login goes on. With the update started and left waiting,
    // that line has not appeared, hence 0.
    QCOMPARE(comparisons.size(), loginGoesOn ? 1 : 0);
    // sync() writes pending changes and takes in those made through other QSettings objects on the
    // same store, so the value read next is the current one.
    rig.fixture.settings()->sync();
    QCOMPARE(rig.fixture.settings()->value(QStringLiteral("SYSTEM/UpdatesEnable")), updatesEnable);
}

// The offer stands on the window stack as a child of the main window; the main window deleted while
// the offer waits for an answer takes the dialog with it. The login goes on as after "not now".
void TstUpdateService::offerGoesWithItsParentWindow()
{
    // The stack is declared before the rig and so outlives the service that was given its address.
    SmartWindowStack stack;
    auto *mainWindow = new QWidget; // deleted under the offer
    stack.pushWindow(mainWindow);
    UpdateRig rig(ContextFixture::Preparation(), &stack);
    rig.offer(newProgram());
    QPointer<InteractiveDialog> offer;
    bool closedUnderTheOffer = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (offer)
            return;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<InteractiveDialog *>(widget);
            if (dialog && dialog->isVisible()) {
                offer = dialog;
                // The position is checked before the main window is deleted, because the dialog,
                // being its child, is destroyed with it.
                closedUnderTheOffer = stack.topWindow() == dialog && dialog->parentWidget() == mainWindow;
                delete mainWindow;
                // The list of widgets was made before the deletion and still holds the addresses
                // of deleted windows, so it must not be walked any further.
                return;
            }
        }
    });
    look.start();
    rig.login();
    QTRY_VERIFY_WITH_TIMEOUT(rig.loginWentOn, 10000);
    QVERIFY(closedUnderTheOffer);
    QTRY_VERIFY(offer.isNull());
    QVERIFY(rig.update.conversation().isEmpty());
    // Both windows must have left the stack. A dialog that stayed on it would be a pointer to a
    // deleted widget.
    QCOMPARE(stack.topWindow(), nullptr);
}

void TstUpdateService::updatesOffNoOffer()
{
    // The setting is made while the fixture is being built, before the service exists, so the
    // login finds it already in place.
    UpdateRig rig([](QSettings &settings) { settings.setValue(QStringLiteral("SYSTEM/UpdatesEnable"), false); });
    rig.offer(newProgram());
    // The driver has no answers but is still needed: a wrongly shown offer would be noted in
    // titles and closed with button 0, so the test fails on the check and not on a hanging dialog.
    DialogDriver driver;
    rig.login();
    QTRY_VERIFY_WITH_TIMEOUT(rig.loginWentOn, 10000);
    QVERIFY(driver.titles.isEmpty());
    QVERIFY(rig.processes.starts.isEmpty());
    // No timestamps were compared: the comparison's debug line is empty.
    const auto compared = std::find_if(rig.logs.cbegin(), rig.logs.cend(), [](const InteractionModel &line) {
        return line.type() == krsGlobals::Debug && line.getText().isEmpty();
    });
    QVERIFY(compared != rig.logs.cend());
    QCOMPARE(compared->fileName(), QString());
}

void TstUpdateService::downloadRestartsIntoNewProgram()
{
    UpdateRig rig;
    const QByteArray program = newProgram();
    rig.offer(program);
    // Toolkit version and build type are those of this client, which is what leads to the plain
    // exchange of the program and not to the installer.
    rig.update.writeProperties(QT_VERSION_STR, UpdateService::clientBuildType().toLatin1(), "krs");
    DialogDriver driver({QStringLiteral("button0")});
    QSignalSpy closed(rig.service.get(), &ServerCommunicatonService::closeMainApplication);
    rig.login();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);

    QCOMPARE(rig.update.conversation(),
             (QStringList{QStringLiteral("c/1"), QStringLiteral("r/2"), QStringLiteral("r/3"), QStringLiteral("e/2")}));
    QCOMPARE(driver.titles.size(), 1); // the offer only: no failure message
    QVERIFY(driver.progressShown);
    // The reply to b/1: zero-filled but for the two bytes b/1 carries at 60 and 61.
    const QByteArray reply = rig.update.programReply();
    QCOMPARE(TestRecords::lencOf(reply), 268u);
    QCOMPARE(reply.size(), 268);
    // The first 8 bytes of the record are left out of the comparison, so 260 remain. Index 1 and 2
    // here are bytes 9 and 10 of the reply.
    QByteArray expected(268 - 8, '\0');
    expected[1] = char(0x2a);
    expected[2] = char(0x07);
    QCOMPARE(reply.mid(8), expected);
    QCOMPARE(rig.content(QStringLiteral("krs_new")), program);
    // The downloaded file must have been given the right to run; without it the start that follows
    // would fail on a real system.
    QVERIFY(QFileInfo(rig.path(QStringLiteral("krs_new"))).isExecutable());
    QCOMPARE(rig.processes.starts.size(), 1);
    const RecordingProcessServices::Start start = rig.processes.starts.first();
    QCOMPARE(start.program, QDir::toNativeSeparators(rig.path(QStringLiteral("krs_new"))));
    QCOMPARE(start.arguments.mid(0, 2), (QStringList{QStringLiteral("-update=0"), QStringLiteral("-ppid=4711")}));
    // The session travels in the environment, never on the command line.
    QVERIFY(!start.arguments.join(QLatin1Char(' ')).contains(QStringLiteral("hash")));
    const QString hash = start.environmentAdditions.value(QLatin1String(SessionHandover::environmentVariable));
    // The session is passed as text of 128 characters, and decoding it has to give back the bytes
    // the server handed out at login.
    QCOMPARE(hash.size(), 128);
    QCOMPARE(SessionHandover::decode(hash), rig.server.login().session);

    // The new program runs the self-update steps: it replaces the old one and starts as "krs".
    RecordingProcessServices chain;
    RecordingProcessServices::Start next = start;
    for (int step = 0; step < 2; ++step) {
        // The variable is set before the arguments are built, since a started process finds its
        // environment ready from the beginning.
        qputenv(SessionHandover::environmentVariable,
                next.environmentAdditions.value(QLatin1String(SessionHandover::environmentVariable)).toUtf8());
        const StartArguments arguments(QStringList{next.program} + next.arguments);
        QVERIFY(SelfUpdate(arguments, chain).runStep());
        // Each step has to start exactly one program. A step that started none would otherwise be
        // repeated unnoticed with the old values.
        QCOMPARE(chain.starts.size(), step + 1);
        next = chain.starts.last();
    }
    QCOMPARE(next.program, rig.path(QStringLiteral("krs")));
    QCOMPARE(next.arguments.first(), QStringLiteral("-updatestate=0"));
    // After the two steps the names are exchanged: the new content is krs, the former one is kept
    // as krs_old, and krs_new is gone.
    QCOMPARE(rig.content(QStringLiteral("krs")), program);
    QCOMPARE(rig.content(QStringLiteral("krs_old")), OldProgram);
    QVERIFY(!QFileInfo::exists(rig.path(QStringLiteral("krs_new"))));
    QCOMPARE(SessionHandover::decode(next.environmentAdditions.value(QLatin1String(SessionHandover::environmentVariable))),
             rig.server.login().session);
}

// Another toolkit version asks for an installer: it is started beside the executable with the
// executable's folder, quoted, as its one argument.
void TstUpdateService::upgradeStartsInstallerWithFolder()
{
    UpdateRig rig;
    const QByteArray installer = newProgram();
    rig.offer(installer);
    rig.update.writeFile(QStringLiteral("setup"), installer);
    // The description names both an update and an installer. The foreign toolkit version decides
    // for the installer, so "krs" is offered as well but not used.
    rig.update.writeProperties("5.6.3", QByteArray(), "krs", "setup");
    DialogDriver driver({QStringLiteral("button0")});
    QSignalSpy closed(rig.service.get(), &ServerCommunicatonService::closeMainApplication);
    rig.login();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);

    QCOMPARE(driver.titles.size(), 1);
    QCOMPARE(rig.content(QStringLiteral("installer/krs_upgrade")), installer);
    QCOMPARE(rig.processes.starts.size(), 1);
    const RecordingProcessServices::Start start = rig.processes.starts.first();
    QCOMPARE(start.program, QDir::toNativeSeparators(rig.path(QStringLiteral("installer/krs_upgrade"))));
    const QString folder = QDir::toNativeSeparators(QFileInfo(rig.executable).absolutePath());
    QCOMPARE(start.arguments, QStringList{QStringLiteral("/D=\"") + folder + QLatin1Char('"')});
    // The client leaves its own program alone on this way; replacing it is the business of the
    // installer.
    QCOMPARE(rig.content(QStringLiteral("krs")), OldProgram);
}

// The description's toolkit version and build type choose between the new executable and the
// installer; a description without a build type leaves the toolkit version to decide.
void TstUpdateService::descriptionChoosesUpdateOrUpgrade_data()
{
    QTest::addColumn<QByteArray>("qtVersion");
    QTest::addColumn<QByteArray>("buildType");
    QTest::addColumn<QString>("started");

    // Version and build type are taken from the running client, and the differing values are made
    // by adding to them. The rows therefore hold for whichever toolkit the test is built with.
    const QByteArray toolkit(QT_VERSION_STR);
    const QByteArray build = UpdateService::clientBuildType().toLatin1();
    const QString update = QStringLiteral("krs_new");
    const QString upgrade = QStringLiteral("installer/krs_upgrade");
    QTest::newRow("same toolkit, no build type") << toolkit << QByteArray() << update;
    QTest::newRow("same toolkit and build type") << toolkit << build << update;
    QTest::newRow("same toolkit, other build type") << toolkit << QByteArray(build + "Other") << upgrade;
    QTest::newRow("other toolkit, same build type") << QByteArray(toolkit + ".1") << build << upgrade;
    QTest::newRow("other toolkit, no build type") << QByteArray(toolkit + ".1") << QByteArray() << upgrade;
    // A missing toolkit version counts as a different one, even when the build type agrees. A
    // missing build type, by contrast, is ignored.
    QTest::newRow("no toolkit version") << QByteArray() << build << upgrade;
}

void TstUpdateService::descriptionChoosesUpdateOrUpgrade()
{
    QFETCH(QByteArray, qtVersion);
    QFETCH(QByteArray, buildType);
    QFETCH(QString, started);

    UpdateRig rig;
    const QByteArray program = newProgram();
    rig.offer(program);
    // Both files have the same content, so the choice shows in the name of the started program and
    // in the place where the download was stored.
    rig.update.writeFile(QStringLiteral("setup"), program);
    rig.update.writeProperties(qtVersion, buildType, "krs", "setup");
    DialogDriver driver({QStringLiteral("button0")});
    QSignalSpy closed(rig.service.get(), &ServerCommunicatonService::closeMainApplication);
    rig.login();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);

    QCOMPARE(driver.titles.size(), 1); // the offer only: no failure message
    QCOMPARE(rig.processes.starts.size(), 1);
    QCOMPARE(rig.processes.starts.first().program, QDir::toNativeSeparators(rig.path(started)));
    QCOMPARE(rig.content(started), program);
}

// The failure column is a keyword that the test turns into a setup; messageTitle is the text id of
// the expected dialog title. Several causes share title 90, while cancelling, a failed start, a
// refused request and a lost connection each have their own.
void TstUpdateService::failuresRestartOldVersion_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("messageTitle");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("refused size") << "size" << 90 << true;
    QTest::newRow("script named krs") << "script" << 90 << true;
    QTest::newRow("windows program") << "windows" << 90 << true;
    QTest::newRow("no update path") << "emptypath" << 90 << true;
    QTest::newRow("transfer failure") << "missing" << 90 << true;
    QTest::newRow("cancel") << "cancel" << 89 << true;
    // A new version that cannot be started ends the program without the old one.
    QTest::newRow("start failure") << "start" << 91 << false;
    QTest::newRow("program start refused") << "tql" << 94 << true;
    QTest::newRow("connection lost") << "drop" << 152 << true;
}

void TstUpdateService::failuresRestartOldVersion()
{
    QFETCH(QString, failure);
    QFETCH(int, messageTitle);
    QFETCH(bool, restarts);

    UpdateRig rig;
    QByteArray program = newProgram();
    QByteArray updatePath = "krs";
    qint64 announced = -1;
    DialogDriver driver({QStringLiteral("button0")});
    if (failure == QLatin1String("size")) {
        // The server announces 100001 bytes and delivers 100000. A download shorter than announced
        // must be refused as well as one that is too long.
        announced = program.size() + 1;
    } else if (failure == QLatin1String("script")) {
        // The name and the announced size are right here, since offer() is called further down
        // with this content. It is the missing ELF start that has to stop it.
        program = "#!/bin/sh\necho gotcha\n";
    } else if (failure == QLatin1String("windows")) {
        updatePath = "bin/krs.exe";
    } else if (failure == QLatin1String("emptypath")) {
        // A path of nothing but dots contains no file name; fileExtension() gives an empty string
        // for it.
        updatePath = "...";
    } else if (failure == QLatin1String("missing")) {
        // The description points to a file that was not put on the server, so the description
        // still arrives and the program does not.
        updatePath = "krs_missing";
    } else if (failure == QLatin1String("cancel")) {
        // Holding the transfer after two chunks leaves the progress dialog open, so the driver can
        // find its cancel button.
        rig.update.files().peer().config().stopAfterChunks = 2;
        driver.cancelProgress = true;
    } else if (failure == QLatin1String("start")) {
        // The path has to be in native form, because that is how the update names the program when
        // it starts it.
        rig.processes.refusedPrograms << QDir::toNativeSeparators(rig.path(QStringLiteral("krs_new")));
    } else if (failure == QLatin1String("tql")) {
        rig.update.config().startFailure = 3;
    } else if (failure == QLatin1String("drop")) {
        rig.server.setCloseAfter('r', 3);
    }
    // The offer is made after the branches, because some of them change the program or the
    // announced size.
    rig.offer(program, announced);
    rig.update.writeProperties(QT_VERSION_STR, QByteArray(), updatePath);

    QSignalSpy closed(rig.service.get(), &ServerCommunicatonService::closeMainApplication);
    rig.login();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);

    // The first title is the offer and the second the failure. The driver has one scripted answer,
    // so the failure message is closed with button 0.
    QVERIFY2(driver.titles.size() >= 2, qPrintable(driver.titles.join(QLatin1Char('|'))));
    QCOMPARE(driver.titles.at(1), rig.fixture.context()->tr(messageTitle));
    QCOMPARE(rig.restartedOldVersion(), restarts);
    if (!restarts) {
        // The system's reason for the failed start follows the long text.
        QCOMPARE(driver.messages.at(1),
                 rig.fixture.context()->trl(91).trimmed() + QLatin1Char(' ') + rig.processes.refusalReason);
        QCOMPARE(rig.processes.starts.size(), 1);
        // Logged as a line of the update, like the start it reports on.
        const QString logLine = rig.fixture.context()->tr(91) + QStringLiteral(". Error: ") + rig.processes.refusalReason;
        const QStringList lines = rig.fixture.log().split(QLatin1Char('\n')).filter(logLine);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(krsGlobals::logTypeShortName(krsGlobals::LogUpdate)), qPrintable(lines.first()));
        // The message's own line carries the long text as the table holds it.
        QVERIFY(rig.fixture.log().contains(QStringLiteral(": ") + rig.fixture.context()->trl(91) + QLatin1Char(' ')
                                           + rig.processes.refusalReason));
        QCOMPARE(rig.content(QStringLiteral("krs")), OldProgram);
        // The new program could not be started, so its file is removed and the installed version
        // stays as it was.
        QVERIFY(!QFileInfo::exists(rig.path(QStringLiteral("krs_new"))));
        return;
    }
    QVERIFY(!rig.processes.starts.isEmpty());
    const RecordingProcessServices::Start last = rig.processes.starts.last();
    // The last start has to be the old program, with the session handed over, so that the user is
    // not asked to log in again.
    QCOMPARE(last.program, rig.executable);
    QCOMPARE(last.arguments.mid(0, 2), (QStringList{QStringLiteral("-restart"), QStringLiteral("-ppid=4711")}));
    QCOMPARE(SessionHandover::decode(last.environmentAdditions.value(QLatin1String(SessionHandover::environmentVariable))),
             rig.server.login().session);
    // A message's log line carries its long text as the table holds it, leading blank included.
    if (failure == QLatin1String("cancel"))
        QVERIFY(rig.fixture.log().contains(QStringLiteral(": ") + rig.fixture.context()->trl(89)));
    // The old version stays in place and nothing unchecked is left to be started.
    QCOMPARE(rig.content(QStringLiteral("krs")), OldProgram);
    // A rest of the download may remain in some of these cases, so its existence is not checked.
    // It must not be executable.
    QVERIFY(!QFileInfo(rig.path(QStringLiteral("krs_new"))).isExecutable());
}

// The hardware info the update sends is measured for it, not the record installed earlier in the
// run, which may carry a correction of the screens tab.
void TstUpdateService::hardwareInfoIsMeasuredAfresh()
{
    UpdateRig rig;
    // The 999.0 is a mark: it is put into the installed record, and finding it at byte 72 of the
    // record sent would show that the old values were reused.
    ContextFixture::installHardwareInfo(rig.fixture.context(), 0.5, 0.5, 999.0);
    rig.offer(newProgram());
    rig.update.writeProperties(QT_VERSION_STR, UpdateService::clientBuildType().toLatin1(), "krs");
    DialogDriver driver({QStringLiteral("button0")});
    QSignalSpy closed(rig.service.get(), &ServerCommunicatonService::closeMainApplication);
    rig.login();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);
    ZWQbcrbhwinfo measured;
    // The expected record is measured here with the same function and compared over all 112 bytes,
    // so it has to describe the same screens as the one sent.
    AppController::fillHardwareInfo(measured.getPackage(), ScreenInventory::current(nullptr), nullptr);
    const QByteArray sent = rig.update.hardwareInfo();
    QCOMPARE(sent.size(), 112);
    QVERIFY(TestRecords::field<double>(sent, 72) != 999.0);
    QCOMPARE(sent.toHex(), QByteArray(measured.getPackage(), 112).toHex());
}

void TstUpdateService::downloadBound_data()
{
    QTest::addColumn<int>("programSize");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<QVariant>("limitMb");       // SYSTEM/UpdateSizeLimitMB
    QTest::addColumn<int>("propertiesPadding");  // comment bytes added to the description
    QTest::addColumn<qint64>("refusedAbove");    // 0: the update goes through
    // The program has 100000 bytes and 99999 are announced, so a single byte too many is enough
    // for a refusal.
    QTest::newRow("past the announced size") << 100000 << qint64(99999) << QVariant() << 0 << qint64(99999);
    // A setting of 1 allows 1024 x 1024 = 1048576 bytes, and the program has one more.
    QTest::newRow("no size announced, past the setting")
        << 1024 * 1024 + 1 << qint64(0) << QVariant(1) << 0 << qint64(1024 * 1024);
    QTest::newRow("no size announced, within the setting") << 100000 << qint64(0) << QVariant(1) << 0 << qint64(0);
    // The announced size agrees with the file, yet the download is refused: the setting also
    // limits what the server announces, so the smaller of the two bounds counts.
    QTest::newRow("announced size above the setting")
        << 1024 * 1024 + 1 << qint64(1024 * 1024 + 1) << QVariant(1) << 0 << qint64(1024 * 1024);
    // A word in place of a number must not end up as a bound of 0, which would refuse each
    // download. The 100000 bytes have to pass.
    QTest::newRow("a setting that is no number") << 100000 << qint64(0) << QVariant("viel") << 0 << qint64(0);
    // The padding alone is 1048576 bytes, and with the lines before it the description exceeds its
    // bound. The program itself would be acceptable.
    QTest::newRow("description too large") << 100000 << qint64(-1) << QVariant() << 1024 * 1024 << qint64(1024 * 1024);
}

// The download stops at the first byte past what the login announced, or past the setting's
// bound when it announced nothing; the update description has a small bound of its own.
void TstUpdateService::downloadBound()
{
    QFETCH(int, programSize);
    QFETCH(qint64, announced);
    QFETCH(QVariant, limitMb);
    QFETCH(int, propertiesPadding);
    QFETCH(qint64, refusedAbove);

    // A row without a value leaves the setting out altogether instead of storing an empty one, so
    // the default is tested there.
    UpdateRig rig([limitMb](QSettings &settings) {
        if (limitMb.isValid())
            settings.setValue(QStringLiteral("SYSTEM/UpdateSizeLimitMB"), limitMb);
    });
    const QByteArray program = newProgram(programSize);
    rig.offer(program, announced);
    rig.update.writeProperties(QT_VERSION_STR, UpdateService::clientBuildType().toLatin1(), "krs");
    if (propertiesPadding > 0) {
        // The padding stands behind a semicolon and is a comment in the INI format. The
        // description thus stays valid and is refused for its size alone; it replaces the one
        // written just before.
        const QByteArray properties = "[INFOS]\nQtVersion=" QT_VERSION_STR "\n[PATHS]\nUpdatePath=krs\n;"
            + QByteArray(propertiesPadding, 'x') + '\n';
        rig.update.writeFile(QStringLiteral("properties.ini"), properties);
    }
    DialogDriver driver({QStringLiteral("button0")});
    QSignalSpy closed(rig.service.get(), &ServerCommunicatonService::closeMainApplication);
    rig.login();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 20000);

    if (refusedAbove == 0) {
        QCOMPARE(driver.titles.size(), 1);
        QCOMPARE(rig.content(QStringLiteral("krs_new")), program);
        QVERIFY(!rig.restartedOldVersion());
        return;
    }
    QVERIFY2(driver.titles.size() >= 2, qPrintable(driver.titles.join(QLatin1Char('|'))));
    QCOMPARE(driver.titles.at(1), rig.fixture.context()->tr(90));
    QVERIFY(rig.restartedOldVersion());
    // refusedAbove serves twice: it says that a refusal is expected, and it is the number the
    // message must name. This shows which bound took effect.
    const QString refusal = QStringLiteral("größer als die erlaubten ") + QString::number(refusedAbove) + QStringLiteral(" Bytes");
    QTRY_VERIFY2(rig.fixture.log().contains(refusal), qPrintable(rig.fixture.log().right(2000)));
    // Nothing of the refused file is kept.
    QVERIFY(!QFileInfo::exists(rig.path(QStringLiteral("krs_new"))));
    // The .part names are those of files still being received. Both the program's and the
    // description's must be cleaned up.
    QVERIFY(!QFileInfo::exists(rig.path(QStringLiteral("krs_new.part"))));
    QVERIFY(!QFileInfo::exists(rig.path(QStringLiteral("krs_properties.part"))));
}

void TstUpdateService::notWritableToldAtEveryOffer()
{
    UpdateRig rig;
    // An installed program in a folder nobody may write, as a package installs it; the test
    // program itself was built moments ago, so the server's build is made newer still.
    rig.service->setUpdateEnvironment(&rig.processes, QStringLiteral("/proc/self/exe"));
    // Ten minutes ahead is well over the one minute that is still tolerated. The value is set
    // before offer(), which passes it on to the server.
    rig.serverBuild = quint32(zwzeitNowMinutes(nullptr) + 10);
    rig.offer(newProgram());
    {
        // The block ends the first driver before the second login. Otherwise both would answer the
        // same dialog, and the titles of the two logins could not be told apart.
        DialogDriver driver;
        rig.login();
        QTRY_VERIFY_WITH_TIMEOUT(rig.loginWentOn, 10000);
        // This one message is the whole exchange: the update is not offered, and after the message
        // is closed the login goes on.
        QCOMPARE(driver.titles, QStringList{rig.fixture.context()->tr(99)});
        QVERIFY2(!driver.messages.first().contains(QStringLiteral("Administrator")), qPrintable(driver.messages.first()));
    }
    // The next login with the same server build says it again.
    rig.service->logout();
    // The flag is still true from the first login. Without the reset the next wait would end at
    // once and the titles would be checked too early.
    rig.loginWentOn = false;
    DialogDriver driver;
    rig.login();
    QTRY_VERIFY_WITH_TIMEOUT(rig.loginWentOn, 10000);
    QCOMPARE(driver.titles, QStringList{rig.fixture.context()->tr(99)});
    QVERIFY(rig.processes.starts.isEmpty());
}

KRS_TEST_MAIN(TstUpdateService)
#include "tst_updateservice.moc"
