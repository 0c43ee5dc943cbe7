#include "krstest.h"

#include "controller/appcontroller.h"
#include "controller/startarguments.h"
#include "engine/networkapp.h"
#include "model/flistfktcolnume.h"
#include "model/networkappmeta.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "service/network/servercommunicatonservice.h"
#include "service/networkappsmanager.h"
#include "testserver.h"
#include "utilitys/transferredfiles.h"
#include "view/app/mainappwindow.h"
#include "view/windows/interactivedialog.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cstring>

namespace {

// A program-start record b/1 carrying a session.
QByteArray programStart(const QByteArray &session)
{
    QByteArray command(ZWQbcbprog::RecordSize, '\0');
    const quint32 length = ZWQbcbprog::RecordSize;
    std::memcpy(command.data(), &length, sizeof length);
    command[4] = 'b';
    command[5] = 1;
    std::memcpy(command.data() + 8, session.constData(), size_t(qMin(session.size(), 48)));
    std::memcpy(command.data() + 64, "PROG2", 5);
    return command;
}

// The message the main window shows now, through its issue manager.
InteractiveDialog *shownMessage(MainAppWindow *window)
{
    return window->issueManager()->currentDialog();
}

} // namespace

// The controller is the application object of this test: it starts once, as in a normal run,
// with an update outcome to report.
class TstAppController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startUpWritesSettingsLogAndWindow();
    void valueTypesAreRegistered_data();
    void valueTypesAreRegistered();
    void listCellVariantsSortByValue();
    void updateOutcomeIsShown();
    void loginResults_data();
    void loginResults();
    void loginFormsFillTheUserRecord();
    void noSessionMatchesNothing();
    void logoutKeepsTheProgramAtTheLoginPage();
    void sessionInvalidReturnsToLogin();
    void loginStartsTheFirstProgram();
    void closingRoadEmptiesTheFileCache();

private:
    AppController *m_controller = nullptr;
};

void TstAppController::initTestCase()
{
    m_controller = AppController::getInstance();
    QVERIFY(m_controller);
}

void TstAppController::startUpWritesSettingsLogAndWindow()
{
    QVERIFY(QFile::exists(QDir::homePath() + QStringLiteral("/krs/config/krs.conf")));
    QSettings *settings = m_controller->getSettings();
    QVERIFY(settings->contains(QStringLiteral("SYSTEM/LogReset")));
    const QString logFile = m_controller->getLogger()->logFilePath();
    QVERIFY(logFile.startsWith(QDir::homePath()));
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray content = log.readAll();
    QVERIFY(content.contains("################# Start Programm #################"));
    // The main window keeps its place in the settings once it is up.
    QTRY_VERIFY(settings->contains(QStringLiteral("GENERALS/MainAppWindowGeometry")));

    MainAppWindow *window = m_controller->mainWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(m_controller->windowStack()->objectName(), QStringLiteral("HauptDialogWindowStack"));
    QVERIFY(m_controller->windowStack()->contains(window));
    QVERIFY(!m_controller->quitOnLastWindowClosed());
    QVERIFY(m_controller->context()->getHardwareInfo().lenc() != 0);
    QVERIFY(m_controller->appsManager());
}

void TstAppController::valueTypesAreRegistered_data()
{
    QTest::addColumn<QByteArray>("name");
    // The names under which queued signals carry them.
    for (const char *name : {"NetworkPackageGroupe", "GlobalContext*", "krsGlobals::MessageType",
                             "krsGlobals::DialogLayout", "krsGlobals::OpCodes", "krsGlobals::LayoutType",
                             "krsGlobals::WidgetType", "krsGlobals::TransferDirection", "IconContainer::IconState",
                             "Host", "User", "InteractionModel", "QList<Host>", "QAbstractSocket::SocketState",
                             "QAbstractSocket::SocketError", "bcallTyp", "ZWQwlayout", "ZWQwlayout*",
                             "GlobalContext::ContextModelType", "GlobalContext::ContextChangeType",
                             "QSharedPointer<NetworkAppMeta>", "ZWQobject*", "ZWQbcflistfkt*", "TransferTask",
                             "QTextBlock", "Dispatcher::ObserverPriority", "QList<QPersistentModelIndex>",
                             "QVector<int>", "FlistfktColumn*", "FlistfktColumn", "FlistfktColDate",
                             "FlistfktColNumE", "FlistfktColNumH", "FlistfktColTime", "PaintSettings::Tool",
                             "bceeventTyp", "VeltError", "AntlrError",
                             "QSharedPointer<QList<AbfragenPosition *> >", "QSharedPointer<VeltMeldungProxy>",
                             "SearchInterface::SearchMode"})
        QTest::newRow(name) << QByteArray(name);
}

void TstAppController::valueTypesAreRegistered()
{
    QFETCH(QByteArray, name);
    QVERIFY(QMetaType::type(name.constData()) != QMetaType::UnknownType);
}

void TstAppController::listCellVariantsSortByValue()
{
    // Text order would put "12" before "5".
    QList<QVariant> cells{QVariant::fromValue(FlistfktColNumE(QStringLiteral("12"), 'E', 0)),
                          QVariant::fromValue(FlistfktColNumE(QStringLiteral("5"), 'E', 0)),
                          QVariant::fromValue(FlistfktColNumE(QStringLiteral("-3"), 'E', 0))};
    std::sort(cells.begin(), cells.end(), [](const QVariant &left, const QVariant &right) {
        int order = 0;
        return QMetaType::compare(left.constData(), right.constData(), left.userType(), &order) && order < 0;
    });
    QList<qint32> values;
    for (const QVariant &cell : cells)
        values.append(cell.value<FlistfktColNumE>().value());
    QCOMPARE(values, (QList<qint32>{-3, 5, 12}));
    QVERIFY(QVariant::fromValue(FlistfktColNumE(QStringLiteral("0012"), 'E', 0))
            == QVariant::fromValue(FlistfktColNumE(QStringLiteral("12"), 'E', 0)));
}

void TstAppController::updateOutcomeIsShown()
{
    InteractiveDialog *message = shownMessage(m_controller->mainWindow());
    QVERIFY(message);
    QCOMPARE(m_controller->mainWindow()->issueManager()->waitingIssues(), 0);
    const auto close = qScopeGuard([message] { message->hideAndNotify(); });
    const QString text = message->messageText();
    QCOMPARE(text, m_controller->context()->trl(91) + QStringLiteral(" : Disk full"));
}

void TstAppController::loginResults_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("opCode");
    QTest::addColumn<bool>("loginResult");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<bool>("shown");
    QTest::newRow("success") << int(krsGlobals::Status) << int(krsGlobals::LoginSuccess) << true << false << false;
    QTest::newRow("time-out") << int(krsGlobals::Status) << int(krsGlobals::LoginTimeout) << true << false << false;
    QTest::newRow("refused") << int(krsGlobals::Error) << int(krsGlobals::LoginFailure) << true << false << false;
    QTest::newRow("new password") << int(krsGlobals::Error) << int(krsGlobals::PasswordChangeRequired) << true << false << false;
    QTest::newRow("unreachable") << int(krsGlobals::Status) << int(krsGlobals::ServerUnreachable) << true << false << false;
    QTest::newRow("connection closed") << int(krsGlobals::Status) << int(krsGlobals::ConnectionClosed) << false << true << false;
    QTest::newRow("error") << int(krsGlobals::Error) << int(krsGlobals::NoCode) << false << false << true;
    QTest::newRow("question is not a message") << int(krsGlobals::Question) << int(krsGlobals::NoCode) << false << false << false;
}

void TstAppController::loginResults()
{
    QFETCH(int, type);
    QFETCH(int, opCode);
    QFETCH(bool, loginResult);
    QFETCH(bool, lost);
    QFETCH(bool, shown);
    MainAppWindow *window = m_controller->mainWindow();
    window->processLogin();
    QSignalSpy results(m_controller, &AppController::loginResult);
    QSignalSpy connectionLost(m_controller, &AppController::connectionLost);
    QSignalSpy errors(m_controller, &AppController::errorOccurred);
    InteractionModel issue;
    issue.setAll(QStringLiteral("Anmeldung"), QStringLiteral("Ergebnis"), type, opCode, 0, QString());
    m_controller->dispatchIssue(issue);
    QCOMPARE(results.count(), loginResult ? 1 : 0);
    QCOMPARE(connectionLost.count(), lost ? 1 : 0);
    QCOMPARE(errors.count(), loginResult || lost ? 0 : 1);
    QCOMPARE(shownMessage(window) != nullptr, shown);
    QCOMPARE(window->currentPage(), int(lost ? MainAppWindow::LoginPage : MainAppWindow::ApplicationsPage));
    // A login result other than success reaches the login page, which shows it (queued).
    const bool refused = loginResult && opCode != krsGlobals::LoginSuccess;
    QCoreApplication::processEvents();
    QCOMPARE(shownMessage(window) != nullptr, shown || refused);
    if (refused)
        QCOMPARE(shownMessage(window)->messageText(), QStringLiteral("Ergebnis"));
    window->issueManager()->closeAllIssues();
    QVERIFY(!shownMessage(window));
    window->processLogout();
    // The manager reports at once that it had nothing to close; the controller stays.
    QTRY_VERIFY(m_controller->isLoggedIn());
    QVERIFY(m_controller->mainWindow());
}

void TstAppController::loginFormsFillTheUserRecord()
{
    // A request for a new password after a password change: the reset form empties both.
    m_controller->login(Host(), QStringLiteral("meier"), QStringLiteral("alt"), QStringLiteral("neu"), QStringLiteral("firma"));
    QCOMPARE(m_controller->user().newPassword(), QStringLiteral("neu"));
    QVERIFY(m_controller->user().passwordChange());
    m_controller->login(Host(), QStringLiteral("meier"), QStringLiteral("firma"));
    QCOMPARE(m_controller->user().name(), QStringLiteral("meier"));
    QCOMPARE(m_controller->user().password(), QString());
    QCOMPARE(m_controller->user().newPassword(), QString());
    QVERIFY(m_controller->user().passwordChange());
    m_controller->login(Host(), QStringLiteral("schulz"), QStringLiteral("geheim"), QStringLiteral("firma"));
    QCOMPARE(m_controller->user().password(), QStringLiteral("geheim"));
    QVERIFY(!m_controller->user().passwordChange());
    QVERIFY(m_controller->isLoggedIn());
}

void TstAppController::noSessionMatchesNothing()
{
    const QByteArray anySession(48, 'A');
    QVERIFY(m_controller->getSession().isEmpty());
    QVERIFY(!m_controller->isCurrentSession(anySession.constData(), 0));
    QVERIFY(!m_controller->isCurrentSession(anySession.constData(), 48));
}

void TstAppController::logoutKeepsTheProgramAtTheLoginPage()
{
    QSignalSpy quitting(m_controller, &QCoreApplication::aboutToQuit);
    m_controller->logout();
    QVERIFY(!m_controller->isLoggedIn());
    // A second logout path (a lost connection besides the session's end) before the report.
    m_controller->logout();
    // The manager had nothing to close and reported that at once, queued.
    QTRY_VERIFY(m_controller->isLoggedIn());
    QCoreApplication::processEvents();
    QVERIFY(m_controller->mainWindow());
    QCOMPARE(m_controller->mainWindow()->currentPage(), int(MainAppWindow::LoginPage));
}

void TstAppController::sessionInvalidReturnsToLogin()
{
    MainAppWindow *window = m_controller->mainWindow();
    QVERIFY(window);
    window->processLogin();
    m_controller->processSessionInvalid(InteractionModel(QStringLiteral("Sitzung"), QStringLiteral("abgelaufen"), krsGlobals::Warning));
    QCOMPARE(window->currentPage(), int(MainAppWindow::LoginPage));
    QVERIFY(shownMessage(window));
    shownMessage(window)->hideAndNotify();
}

void TstAppController::loginStartsTheFirstProgram()
{
    QTRY_VERIFY(m_controller->isLoggedIn());
    TestServer server;
    QVERIFY(server.listen());
    // The server's program talks at once, in the same write as the login answer: the record
    // reaches the first program even before that has taken the connection over.
    server.askHardwareInfoAfterLogin();
    QSignalSpy results(m_controller, &AppController::loginResult);
    QSignalSpy added(m_controller->appsManager(), &NetworkAppsManager::notifyApplicationAdded);
    Host host(QStringLiteral("localhost"), server.port(), 10000, QStringLiteral("127.0.0.1"));
    host.setProgram(QStringLiteral("PROG1"), QString());
    m_controller->login(host, QStringLiteral("tester"), QStringLiteral("geheim"), QStringLiteral("TESTDOM"));

    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 20000);
    QVERIFY(!results.isEmpty());
    QCOMPARE(results.first().first().value<InteractionModel>().opCode(), int(krsGlobals::LoginSuccess));
    QCOMPARE(m_controller->getSession(), server.login().session);
    const auto meta = added.first().first().value<QSharedPointer<NetworkAppMeta>>();
    NetworkApp *first = m_controller->appsManager()->getNetApplication(meta->appId);
    QVERIFY(first);
    QVERIFY(first->hasCommunicator());
    QCOMPARE(m_controller->appsManager()->firstApplication(), meta->appId);
    QTRY_VERIFY_WITH_TIMEOUT(!server.lastSession()->receivedOf('r', 3).isEmpty(), 20000);

    // Only the first program's becoming visible is announced, once for each such report.
    NetworkAppsManager *manager = m_controller->appsManager();
    QSignalSpy firstVisible(manager, &NetworkAppsManager::notifyFirstAppVisible);
    emit first->stateChanged(meta->appId, krsGlobals::Hidden);
    QCOMPARE(firstVisible.count(), 0);
    emit first->stateChanged(meta->appId, krsGlobals::Visible);
    QCOMPARE(firstVisible.count(), 1);

    // A program start with another login's session is refused by the controller's own check.
    const QByteArray session = server.login().session;
    QVERIFY(m_controller->isCurrentSession(session.constData(), session.size()));
    QByteArray foreign = session;
    foreign[0] = char(foreign.at(0) ^ 0x5a);
    ZWQbcbprog foreignStart(programStart(foreign).constData());
    QSignalSpy refusals(manager, &NetworkAppsManager::sendPackage);
    QCOMPARE(manager->createNewNetApplication(&foreignStart), -1);
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(manager->applicationIds(), QList<int>{meta->appId});

    // Logging out ends the program instance; the client stays at the login page.
    m_controller->mainWindow()->processLogout();
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->appsManager()->applicationIds().isEmpty(), 20000);
    QTRY_VERIFY(m_controller->isLoggedIn());
    QVERIFY(m_controller->mainWindow());
    QCOMPARE(m_controller->mainWindow()->currentPage(), int(MainAppWindow::LoginPage));
}

void TstAppController::closingRoadEmptiesTheFileCache()
{
    QTRY_VERIFY(m_controller->isLoggedIn()); // the end report of the last logout has come
    QSettings *settings = m_controller->getSettings();
    settings->remove(QStringLiteral("CACHE/CacheAllowed"));
    QString folder;
    QString detail;
    QCOMPARE(m_controller->context()->path(folder, GlobalContext::FileFolder, detail), 0);
    QFile cached(folder + QStringLiteral("/rechnung.pdf"));
    QVERIFY(cached.open(QIODevice::WriteOnly));
    cached.write("%PDF");
    cached.close();
    TransferredFiles::note(cached.fileName());
    // A file the client did not transfer there is not its to delete.
    QFile own(folder + QStringLiteral("/notizen.txt"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    QDir(folder).mkdir(QStringLiteral("kept"));

    // The last program ends while logged in: the closing road.
    m_controller->processAllNetApplicationClosed();
    QVERIFY(!m_controller->mainWindow());
    QVERIFY(!QFile::exists(folder + QStringLiteral("/rechnung.pdf")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/notizen.txt")));
    QVERIFY(QDir(folder + QStringLiteral("/kept")).exists());
    QFile log(m_controller->getLogger()->logFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("################# KRS wird beendet #################"));
}

static int runAppControllerTest(int argc, char *argv[])
{
    const auto home = KrsTest::isolateHome();
    // -nb: no host discovery from the login page, whose datagrams would leave this machine.
    const StartArguments arguments(QStringList{QStringLiteral("krs"), QStringLiteral("-updatestate=2"),
                                               QStringLiteral("-err=Disk full"), QStringLiteral("-nb")});
    AppController::create(argc, argv, &arguments);
    int result = 0;
    {
        TstAppController test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    AppController::destroyInstance();
    return result;
}
KRS_TEST_RUN(runAppControllerTest);

#include "tst_appcontroller.moc"
