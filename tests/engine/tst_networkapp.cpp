#include "krstest.h"

#include "modalanswer.h"
#include "recordingview.h"
#include "contextfixture.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserverprograms.h"
#include "testserversession.h"
#include "typingwindow.h"

#include "engine/networkapp.h"
#include "model/networkappmeta.h"
#include "records/recordcatalogue.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/customsplashscreen.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "service/network/communicator.h"
#include "service/network/servercommunicatonservice.h"
#include "service/networkappsmanager.h"
#include "service/sounds.h"
#include "view/app/networkappviewdefault.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/smartwindowstack.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace TestRecords;

namespace {

std::unique_ptr<ZWQobject> object(const QByteArray &bytes)
{
    return RecordCatalogue::createRecord(bytes.constData());
}

bool hasIssue(const QList<InteractionModel> &issues, const QString &part)
{
    for (const InteractionModel &issue : issues) {
        if (issue.title().contains(part) || issue.getText().contains(part))
            return true;
    }
    return false;
}

QStringList events(const TestServerPrograms &programs)
{
    QStringList found;
    for (const QString &step : programs.conversation()) {
        if (step.startsWith(QStringLiteral("e/2")))
            found.append(step);
    }
    return found;
}

// An instance without a connection, for what it does with records in the GUI thread.
struct BareApp
{
    BareApp()
    {
        RecordingView::install();
        QObject::connect(&app, &NetworkApp::showIssue, [this](const InteractionModel &issue) { issues.append(issue); });
        QObject::connect(&app, &NetworkApp::sendPackage,
                         [this](const bcallTyp &record, int options) { sent.append({record, options}); });
    }
    RecordingView *view() { return app.hasView(-1) ? qobject_cast<RecordingView *>(app.targetWindow(-1)) : nullptr; }

    ContextFixture fixture;
    NetworkApp app{1, fixture.context(), nullptr};
    QList<InteractionModel> issues;
    QList<QPair<bcallTyp, int>> sent;
};

// Sends a record when the view is hidden, as a form does whose tab page changes while it goes.
class SendsWhenHidden : public QObject
{
public:
    explicit SendsWhenHidden(NetworkAppViewBase *view)
        : QObject(view)
        , m_view(view)
    {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Hide) {
            bcallTyp record;
            record.setHeader(368, 'e', 2);
            emit m_view->sendData(NetworkPackageGroupe(record.bytes));
        }
        return false;
    }

private:
    NetworkAppViewBase *m_view;
};

} // namespace

// The program instance against the test server: the start of a program, its first window, its
// close in every way, the lost connection, programs started by programs, and the road of
// records from the connection thread to the view.
class TstNetworkApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programStartsAndShowsItsFirstWindow();
    void hardwareAskMeasuresTheScreensAndSendsTheInstalledRecord();
    void refusedStartIsReportedAndCloses();
    void startWithoutAnswerTimesOut();
    void firstWindowMissingAsksToWait();
    void closeEndsWithTheServersEndRecord();
    void closeEndsAfterTheCloseWait();
    void viewsGoingAtTheEndSendNothing();
    void recordDuringTheCloseWaitKeepsTheProgram();
    void closeWaitingForMessagesIsNotCancelledByRecords();
    void lostConnectionAsks_data();
    void lostConnectionAsks();
    void reconnectAsksTheServerToResume_data();
    void reconnectAsksTheServerToResume();
    void lostConnectionWithoutViewOrModelsCloses_data();
    void lostConnectionWithoutViewOrModelsCloses();
    void commandSelectsTheCurrentView();
    void printRunEndsWithItsWindow_data();
    void printRunEndsWithItsWindow();
    void printRunsOutliveNoContextTheyMeasureWith();
    void programStartedByAProgramGetsItsOwnConnection();
    void routing_data();
    void routing();
    void ownMessagesWaitBesideTyping_data();
    void ownMessagesWaitBesideTyping();
    void programRecordStartingAnotherProgram();
    void programRecordTextsAsTheRecordCarriesThem_data();
    void programRecordTextsAsTheRecordCarriesThem();
    void soundNames_data();
    void soundNames();
    void batchHandOverKeepsTheGuiResponsive();
    void slowRecordsLetTheEventLoopTurn();
    void aLongTurnShortensTheNextStretch();
    void recordArrivingDuringARunNeedsNoWakeUp();
    void lineLoggedWhileRoutingIsInTheFileAtOnce();
    void runHandedOverWakesWithTheListFree();
    void messageWindowLetsTheViewPaint();
    void viewSentAgainVeilsTheStack();
    void startSplashGoesWhenTheProgramShows_data();
    void startSplashGoesWhenTheProgramShows();
    void cleanupTestCase();
};

void TstNetworkApp::initTestCase()
{
    RecordingView::install();
}

void TstNetworkApp::cleanupTestCase()
{
    RecordingView::uninstall();
}

// c/1 goes out compressed and never ciphered with the program of the login; s/1 and b/1 start
// it, r/2 echoes the program record's byte, and w/1 opens the first window.
void TstNetworkApp::programStartsAndShowsItsFirstWindow()
{
    TestServerLogin login;
    QVERIFY(login.startProgram());
    const QList<TestServerSession::ReceivedRecord> received = login.session->received();
    auto start = std::find_if(received.begin(), received.end(),
                              [](const TestServerSession::ReceivedRecord &r) { return r.group == 'c' && r.number == 1; });
    QVERIFY(start != received.end());
    QCOMPARE(start->bytes.size(), 612);
    QCOMPARE(start->groupFlags, 1u);
    QCOMPARE(quint8(start->bytes.at(8)), quint8(1));
    QCOMPARE(quint8(start->bytes.at(10)), quint8(0));
    QCOMPARE(textField(start->bytes, 68, 32), QByteArray("DATEI"));
    QCOMPARE(start->bytes.mid(20, 48), login.server.login().session);

    QVERIFY(login.session->waitForRecord('r', 2));
    const QByteArray reply = login.session->receivedOf('r', 2).first();
    QCOMPARE(reply.size(), 268);
    QCOMPARE(quint8(reply.at(10)), login.programs.config().echoByte);
    QVERIFY2(login.programs.faults().isEmpty(), qPrintable(login.programs.faults().join('\n')));

    QCOMPARE(login.app->state(), krsGlobals::Visible);
    QCOMPARE(login.app->meta()->title, QStringLiteral("Dateiverwaltung"));
    QCOMPARE(login.app->meta()->echoByte, login.programs.config().echoByte);
    QCOMPARE(login.context()->getAppName(1), QStringLiteral("DATEI"));
    auto *view = qobject_cast<RecordingView *>(login.app->targetWindow(-1));
    QVERIFY(view);
    QCOMPARE(login.app->mainViewId(), 1);
    QCOMPARE(view->headerTitle, QStringLiteral("Dateiverwaltung"));
    QTRY_VERIFY(view->isVisible());
    QVERIFY(!login.app->appStartTimer()->isActive());
    QVERIFY(login.issues.isEmpty());
}

// Every ask of the server for the hardware information measures the screens again, which the
// log reports, and answers with the record the program has installed.
void TstNetworkApp::hardwareAskMeasuresTheScreensAndSendsTheInstalledRecord()
{
    TestServerLogin login;
    QVERIFY(login.startProgram());
    ContextFixture::installHardwareInfo(login.context(), 0.25, 0.5);
    const QByteArray installed(login.context()->getHardwareInfo().getPackage(), 112);
    const QString report = QStringLiteral("## Begin Screen Infos ##");
    const int reportsBefore = login.fixture.log().count(report);
    for (int ask = 1; ask <= 2; ++ask) {
        login.session->sendRecords({record('b', 2, 16)});
        QTRY_COMPARE(login.session->receivedOf('r', 3).size(), ask);
        QCOMPARE(login.session->receivedOf('r', 3).last(), installed);
        QTRY_COMPARE(login.fixture.log().count(report), reportsBefore + ask);
    }
}

void TstNetworkApp::refusedStartIsReportedAndCloses()
{
    TestServerLogin login;
    login.programs.config().refusal = 3;
    QVERIFY(login.start());
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(hasIssue(login.issues, QStringLiteral("Fehler beim Programmstart von")));
    QVERIFY(hasIssue(login.issues, QStringLiteral("Programm nicht gefunden")));
    QCOMPARE(login.app->state(), krsGlobals::Closed);
}

void TstNetworkApp::startWithoutAnswerTimesOut()
{
    TestServerLogin login;
    login.programs.config().answerStart = false;
    QVERIFY(login.start());
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 60000);
    QCOMPARE(login.issues.size(), 1);
    QCOMPARE(login.issues.first().title(), QStringLiteral("DATEI: Error"));
    QVERIFY2(login.issues.first().getText().endsWith(QStringLiteral(" (10s)")), qPrintable(login.issues.first().getText()));
    QVERIFY(login.issues.first().getText().contains(login.context()->trl(188).trimmed().left(20)));
    // A timer raised it, not the person: it waits beside a window the person types in.
    QVERIFY(login.issues.first().isUnasked());
}

// Without a first window the program asks; "Warten" leaves it running without any time-out.
void TstNetworkApp::firstWindowMissingAsksToWait()
{
    TestServerLogin login;
    login.programs.config().sendFirstWindow = false;
    QVERIFY(login.start());
    QTRY_COMPARE(login.app->state(), krsGlobals::Connected);
    // The wait for the first window runs once the start is answered; a second of it is enough.
    QTRY_VERIFY_WITH_TIMEOUT(login.fixture.log().contains(QStringLiteral("ProgrammStart erfolgreich")), 30000);
    QVERIFY(login.app->appStartTimer()->isActive());
    login.app->appStartTimer()->setInterval(1000);
    ModalAnswer answer(187);
    QTRY_COMPARE_WITH_TIMEOUT(answer.asked(), 1, 60000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY2(answer.shown().contains(login.context()->trl(185).trimmed()), qPrintable(answer.shown()));
    QVERIFY(!login.app->appStartTimer()->isActive());
    QCOMPARE(login.app->state(), krsGlobals::Connected);
    // The window still comes and is shown.
    login.session->sendRecord(TestServerPrograms::windowRecord(1, "spaet"));
    QTRY_COMPARE(login.app->state(), krsGlobals::Visible);
}

void TstNetworkApp::closeEndsWithTheServersEndRecord()
{
    TestServerLogin login;
    QVERIFY(login.startProgram());
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    login.app->processClosingApplication(false);
    QCOMPARE(login.app->state(), krsGlobals::WaitingForEnd);
    QVERIFY(login.app->appCloseTimer()->isActive());
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(events(login.programs), QStringList{QStringLiteral("e/2 3")});
    QCOMPARE(login.app->state(), krsGlobals::Closed);
    QTRY_COMPARE(RecordingView::viewsAlive().load(), 0);
    QTRY_VERIFY(!login.session->isConnected());
    // A second close does not end the program twice.
    login.app->processApplicationClose(true);
    QCOMPARE(closed.count(), 1);
}

// What the forms of an ending program do while their views go does not reach the connection.
void TstNetworkApp::viewsGoingAtTheEndSendNothing()
{
    BareApp bare;
    bare.app.processPackage(object(TestServerPrograms::windowRecord(5, "erste", 1, 0x01)));
    RecordingView *view = bare.view();
    QVERIFY(view);
    view->show();
    new SendsWhenHidden(view); // child of the view
    QSignalSpy sent(&bare.app, &NetworkApp::sendPackages);
    view->hide();
    QCOMPARE(sent.count(), 1);
    view->show();
    bare.app.processApplicationClose(true);
    QCOMPARE(bare.app.state(), krsGlobals::Closed);
    QCOMPARE(sent.count(), 1);
}

void TstNetworkApp::closeEndsAfterTheCloseWait()
{
    TestServerLogin login;
    login.programs.config().answerEnd = false;
    QVERIFY(login.startProgram());
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    login.app->processClosingApplication(false);
    QVERIFY(login.fixture.log().contains(QStringLiteral("starte CloseTimer mit 3 Sekunden.")));
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
    QCOMPARE(login.app->state(), krsGlobals::Closed);
}

void TstNetworkApp::recordDuringTheCloseWaitKeepsTheProgram()
{
    TestServerLogin login;
    login.programs.config().answerEnd = false;
    QVERIFY(login.startProgram());
    auto *view = qobject_cast<RecordingView *>(login.app->targetWindow(-1));
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    login.app->processClosingApplication(false);
    QTRY_VERIFY(events(login.programs).contains(QStringLiteral("e/2 3")));
    login.session->sendRecord(marker(7));
    QTRY_VERIFY(view->kinds.contains(qMakePair('b', 5)));
    QTRY_VERIFY(!login.app->appCloseTimer()->isActive());
    QCOMPARE(login.app->state(), krsGlobals::Visible);
    // A second close waits again.
    login.app->processClosingApplication(false);
    QVERIFY(login.app->appCloseTimer()->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
    QCOMPARE(closed.count(), 1);
}

// A close waiting for the person to confirm a message stays a close when records arrive.
void TstNetworkApp::closeWaitingForMessagesIsNotCancelledByRecords()
{
    TestServerLogin login;
    QVERIFY(login.startProgram());
    auto *view = qobject_cast<RecordingView *>(login.app->targetWindow(-1));
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    login.app->processShowIssue(InteractionModel(QStringLiteral("Hinweis"), QStringLiteral("Bitte bestaetigen"),
                                                 krsGlobals::Information));
    QTRY_VERIFY(login.app->issueManager()->isIssueVisible());
    login.app->processApplicationClose(false);
    QCOMPARE(login.app->state(), krsGlobals::Closing);
    login.session->sendRecord(marker(8));
    QTRY_VERIFY(view->kinds.contains(qMakePair('b', 5)));
    QCOMPARE(login.app->state(), krsGlobals::Closing);
    QCOMPARE(closed.count(), 0);
    login.app->issueManager()->closeAllIssues();
    login.app->issueManager()->issueClosed();
    QTRY_COMPARE(closed.count(), 1);
}

void TstNetworkApp::lostConnectionAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("end the program") << 3;
    QTest::newRow("end every program") << 4;
}

void TstNetworkApp::lostConnectionAsks()
{
    QFETCH(int, answer);
    TestServerLogin login;
    ContextFixture::installHardwareInfo(login.context(), 0.25, 0.25);
    login.context()->loadModels();
    QVERIFY(login.context()->allModelsReady());
    QVERIFY(login.startProgram());
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    QSignalSpy closeAll(login.app.get(), &NetworkApp::closeAllApplications);
    ModalAnswer answered(answer);
    login.session->abort();
    QTRY_COMPARE_WITH_TIMEOUT(answered.asked(), 1, 30000);
    QVERIFY2(answered.shown().contains(QStringLiteral("Wie soll weiter verfahren werden?")),
             qPrintable(answered.shown()));
    if (answer == 3) {
        QTRY_COMPARE(closed.count(), 1);
    } else {
        QTRY_COMPARE(closeAll.count(), 1);
        QCOMPARE(login.app->state(), krsGlobals::NotConnected);
    }
}

void TstNetworkApp::reconnectAsksTheServerToResume_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("logged");

    QTest::newRow("the program") << int(krsGlobals::ProgramReconnect) << 1
                                 << " leite ein Programm-Reconnent mit CProg ein.";
    QTest::newRow("the session") << int(krsGlobals::SessionReconnect) << 2
                                 << " leite ein Session-Reconnent mit CProg ein.";
}

// Once a reconnected socket stands, the start request names the kind of resumption and carries
// the program's name, its echo byte and its reconnect byte from the program record; it goes
// out compressed and unciphered like every start request.
void TstNetworkApp::reconnectAsksTheServerToResume()
{
    QFETCH(int, state);
    QFETCH(int, mode);
    QFETCH(QString, logged);
    BareApp bare;
    bare.app.meta()->name = QStringLiteral("KUNDEN");
    bare.app.meta()->echoByte = 0x5a;
    bare.app.meta()->reconnectByte = 0x33;
    bare.app.processStateChanged(krsGlobals::NetworkAppState(state));
    bare.app.processStartAppConnection();
    QCOMPARE(bare.sent.size(), 1);
    const bcallTyp &start = bare.sent.first().first;
    QCOMPARE(bare.sent.first().second, 2);
    QCOMPARE(start.header().cmgr, 'c');
    QCOMPARE(int(start.header().cmd), 1);
    QCOMPARE(start.lenc(), 612u);
    QCOMPARE(int(quint8(start.bytes[8])), 1);
    QCOMPARE(int(quint8(start.bytes[9])), 0x5a);
    QCOMPARE(int(quint8(start.bytes[10])), mode);
    QCOMPARE(int(quint8(start.bytes[12])), 0x33);
    QCOMPARE(QByteArray(start.bytes + 68), QByteArray("KUNDEN"));
    QVERIFY2(bare.fixture.log().contains(logged), qPrintable(bare.fixture.log()));
    QCOMPARE(bare.app.state(), krsGlobals::NetworkAppState(state));
    QVERIFY(bare.app.appStartTimer()->isActive());
}

void TstNetworkApp::lostConnectionWithoutViewOrModelsCloses_data()
{
    QTest::addColumn<bool>("withView");
    QTest::addColumn<bool>("withModels");

    QTest::newRow("no view") << false << true;
    QTest::newRow("no models") << true << false;
}

// A lost connection with nobody to ask (no view to hold the question, or no design to draw it):
// an error names the loss and the program closes in the orderly way, asking nothing.
void TstNetworkApp::lostConnectionWithoutViewOrModelsCloses()
{
    QFETCH(bool, withView);
    QFETCH(bool, withModels);
    BareApp bare;
    GlobalContext *context = bare.fixture.context();
    if (withModels) {
        ContextFixture::installHardwareInfo(context, 0.25, 0.25);
        context->loadModels();
        QVERIFY(context->allModelsReady());
    } else {
        QVERIFY(!context->allModelsReady());
    }
    if (withView)
        bare.app.createDefaultView();
    bare.app.processStateChanged(krsGlobals::Visible);
    // A question would wait for an answer: one comes, and is counted, should it be asked.
    ModalAnswer answer(3);
    bare.app.receivedSocketErrors(QAbstractSocket::RemoteHostClosedError, QStringLiteral("Gegenstelle weg"));
    QTRY_VERIFY(bare.app.state() <= krsGlobals::Closed);
    QCOMPARE(answer.asked(), 0);
    const QString lost = context->tr(153);
    QVERIFY(std::any_of(bare.issues.cbegin(), bare.issues.cend(), [&lost](const InteractionModel &issue) {
        return issue.title() == lost && issue.type() == krsGlobals::Error
            && issue.getText().endsWith(QStringLiteral("\nGegenstelle weg"));
    }));
}

// f/10 with command 8192 makes the view it names the current one before it is rendered there;
// later records that name no view go to it as well.
void TstNetworkApp::commandSelectsTheCurrentView()
{
    BareApp bare;
    bare.app.processPackage(object(TestServerPrograms::windowRecord(5, "erste", 1, 0x01)));
    bare.app.processPackage(object(TestServerPrograms::windowRecord(6, "zweite", 1, 0x21)));
    auto *first = qobject_cast<RecordingView *>(bare.app.targetWindow(5));
    auto *second = qobject_cast<RecordingView *>(bare.app.targetWindow(6));
    QVERIFY(first && second && first != second);
    QCOMPARE(bare.app.currentViewId(), 5);
    const int firstBefore = first->kinds.size();
    const int secondBefore = second->kinds.size();
    QByteArray select = record('f', 10, 16);
    setField<qint32>(select, 8, 8192);
    setField<qint32>(select, 12, 6);
    bare.app.processPackage(object(select));
    QCOMPARE(bare.app.currentViewId(), 6);
    QCOMPARE(second->kinds.size(), secondBefore + 1);
    QCOMPARE(second->kinds.last(), qMakePair('f', 10));
    QCOMPARE(first->kinds.size(), firstBefore);
    bare.app.processPackage(object(record('g', 4, 64)));
    QCOMPARE(second->kinds.last(), qMakePair('g', 4));
    QCOMPARE(first->kinds.size(), firstBefore);
    // Another command leaves the current view as it is.
    setField<qint32>(select, 8, 4096);
    setField<qint32>(select, 12, 5);
    bare.app.processPackage(object(select));
    QCOMPARE(bare.app.currentViewId(), 6);
    QCOMPARE(second->kinds.last(), qMakePair('f', 10));
    bare.app.issueManager()->closeAllIssues();
}

void TstNetworkApp::printRunEndsWithItsWindow_data()
{
    QTest::addColumn<bool>("closedBeforeLoss");
    QTest::newRow("run ended, then the connection is lost") << true;
    QTest::newRow("connection lost during the run") << false;
}

// A print run marks its view printing while its window is open. Once that window is closed
// the view prints no more, so a later lost connection asks as always; a connection lost during
// the run only marks the program closing and is asked about when the run's window goes.
void TstNetworkApp::printRunEndsWithItsWindow()
{
    QFETCH(bool, closedBeforeLoss);
    constexpr qint32 PrintWindow = 7;
    TestServerLogin login;
    ContextFixture::installHardwareInfo(login.context(), 0.25, 0.25);
    login.context()->loadModels();
    QVERIFY(login.startProgram());
    auto *view = qobject_cast<RecordingView *>(login.app->targetWindow(-1));
    QVERIFY(view);
    const int before = view->kinds.size();
    // The server starts a print run (function 9); the view renders it and prints from then on.
    login.session->sendRecord(TestServerPrograms::windowRecord(PrintWindow, "Druck", 9, 0));
    QTRY_COMPARE(view->kinds.size(), before + 1);
    view->setPrinting(true);
    const QByteArray closePrintWindow = TestServerPrograms::windowRecord(PrintWindow, "Druck", 2, 1);
    if (closedBeforeLoss) {
        login.session->sendRecord(closePrintWindow);
        QTRY_VERIFY(!view->isPrinting());
    }
    QSignalSpy closed(login.app.get(), &NetworkApp::applicationClosed);
    ModalAnswer answer(3);
    login.session->abort();
    if (!closedBeforeLoss) {
        QTRY_COMPARE_WITH_TIMEOUT(login.app->state(), krsGlobals::Closing, 30000);
        QCOMPARE(answer.asked(), 0);
        // What the server sent before the loss still closes the run's window.
        login.app->processPackage(object(closePrintWindow));
    }
    QTRY_COMPARE_WITH_TIMEOUT(answer.asked(), 1, 30000);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(login.app->views().isEmpty());
}

// Two PDF runs the server leaves open when the program ends. The instance adopts each run's
// context, the second replacing the first; the runs' forms, released with the view at the next
// turn of the event loop, still measure with those contexts while they go, so neither context
// may go before its run (it did: a use after free in the form's elements).
void TstNetworkApp::printRunsOutliveNoContextTheyMeasureWith()
{
    QTemporaryDir base;
    TestServerLogin login([&base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base.path());
    });
    QVERIFY(login.startProgramInView());
    const auto pageCommand = [](quint32 window, quint64 bits) {
        QByteArray command = TestRecords::record('g', 1, 24);
        setField<quint64>(command, 8, 0x1 | bits);
        setField<quint32>(command, 20, window);
        return command;
    };
    QList<QPointer<QWidget>> runs;
    QList<QPointer<GlobalContext>> contexts;
    for (const quint32 window : {40u, 41u}) {
        GlobalContext *before = login.app->globalContext();
        login.session->sendRecords({TestRecords::printRun(window, 16, "bericht" + QByteArray::number(window) + ".pdf",
                                                          "ablage.pdf"),
                                    pageCommand(window, 0x2000), pageCommand(window, 0x4000)});
        QTRY_VERIFY_WITH_TIMEOUT(login.app->globalContext() != before, 30000);
        contexts.append(login.app->globalContext());
        runs.append(login.view()->windows().value(window));
        QVERIFY(runs.last());
    }
    // The first run is still open: its context stays although the second replaced it.
    QVERIFY(contexts.first());
    QList<bool> contextAliveAtRunEnd;
    for (int n = 0; n < runs.size(); ++n) {
        QObject::connect(runs.at(n), &QObject::destroyed, [&contextAliveAtRunEnd, context = contexts.at(n)] {
            contextAliveAtRunEnd.append(!context.isNull());
        });
    }
    login.app.reset();
    QTRY_VERIFY(runs.first().isNull() && runs.last().isNull());
    QCOMPARE(contextAliveAtRunEnd, (QList<bool>{true, true}));
    QTRY_VERIFY(contexts.first().isNull() && contexts.last().isNull());
}

// A running program asks for another one: the manager makes it an instance of its own whose
// connection copies the login's and starts the program in mode 3 under its name.
void TstNetworkApp::programStartedByAProgramGetsItsOwnConnection()
{
    TestServerLogin login;
    NetworkAppsManager manager(login.context());
    login.createThrough(&manager);
    const QByteArray session = login.server.login().session;
    manager.setSessionCheck([session](const char *bytes, int size) {
        return size == session.size() && std::memcmp(bytes, session.constData(), size_t(size)) == 0;
    });
    QVERIFY(login.startProgram());
    QObject::connect(&manager, &NetworkAppsManager::needConnection, login.service.get(),
                     &ServerCommunicatonService::generateConnection);
    QObject::connect(login.service.get(), &ServerCommunicatonService::connectionGenerated, &manager,
                     qOverload<Communicator *, int>(&NetworkAppsManager::incommingCommunicator));
    QCOMPARE(manager.getNetApplication(1), login.app.get());

    login.programs.startProgram(*login.session, "LAGER");
    QList<InteractionModel> serviceIssues;
    QObject::connect(login.service.get(), &ServerCommunicatonService::showIssue,
                     [&serviceIssues](const InteractionModel &issue) { serviceIssues.append(issue); });
    QTRY_VERIFY(manager.getNetApplication(2));
    NetworkApp *child = manager.getNetApplication(2);
    QTRY_VERIFY2_WITH_TIMEOUT(child->hasCommunicator(), qPrintable(serviceIssues.value(0).getText()), 10000);
    const auto kinds = [&login] {
        QString all;
        for (TestServerSession *session : login.server.sessions()) {
            all += QStringLiteral(" session:");
            for (const auto &record : session->received())
                all += QStringLiteral(" %1/%2").arg(record.group).arg(record.number);
        }
        return all;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(child->state() == krsGlobals::Visible, qPrintable(kinds()), 30000);
    QCOMPARE(login.server.sessions().size(), 2);
    TestServerSession *second = login.server.sessions().at(1);
    const QByteArray start = second->receivedOf('c', 1).value(0);
    QCOMPARE(quint8(start.at(10)), quint8(3));
    QCOMPARE(quint8(start.at(8)), quint8(2));
    QCOMPARE(textField(start, 68, 32), QByteArray("LAGER"));
    QCOMPARE(quint8(start.at(9)), login.programs.config().echoByte);
    // The first program answered the request without echo, on its own connection.
    QTRY_COMPARE(login.session->receivedOf('r', 2).size(), 2);
    QCOMPARE(quint8(login.session->receivedOf('r', 2).at(1).at(10)), quint8(0));
    QVERIFY2(login.programs.faults().isEmpty(), qPrintable(login.programs.faults().join('\n')));
    QCOMPARE(child->name(), QStringLiteral("LAGER"));
    QCOMPARE(login.app->state(), krsGlobals::Visible);

    QSignalSpy closed(child, &NetworkApp::applicationClosed);
    child->processClosingApplication(false);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(second->receivedOf('e', 2).size() == 1);
    QCOMPARE(login.app->state(), krsGlobals::Visible);
}

void TstNetworkApp::routing_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("withView");
    QTest::addColumn<int>("rendered");
    QTest::addColumn<QString>("issue");

    QTest::newRow("g without a view names the missing main window")
        << record('g', 4, 64) << false << 0 << "#213";
    QTest::newRow("g with a view goes to it") << record('g', 4, 64) << true << 1 << "";
    QTest::newRow("c other than 5 is a processing error") << record('c', 1, 612) << true << 0 << "#210";
    QTest::newRow("d/1 is dropped while a view exists") << record('d', 1, 64) << true << 0 << "";
    QTest::newRow("s/6 is ignored") << record('s', 6, 16) << true << 0 << "";
    QByteArray chunk = record('d', 2, 64);
    setField<qint32>(chunk, 8, 0);
    QTest::newRow("d/2 of a transfer without worker") << chunk << true << 0 << "#210";
    setField<qint32>(chunk, 8, 3);
    QTest::newRow("d/2 of another transfer goes to the view") << chunk << true << 1 << "";
    QByteArray close = TestServerPrograms::windowRecord(5, "fremd", 2, 1);
    QTest::newRow("closing a window without view only logs") << close << true << 0 << "";
    QByteArray unknownFunction = TestServerPrograms::windowRecord(5, "fremd", 3, 1);
    QTest::newRow("w/1 function 3 is a processing error") << unknownFunction << true << 0 << "#210";
    QByteArray end = record('b', 3, 332);
    end[8] = 3;
    setTextField(end, 73, 256, "Sitzung abgelaufen");
    QTest::newRow("b/3 with a session message") << end << true << 0 << "Sitzung abgelaufen";
}

void TstNetworkApp::routing()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, withView);
    QFETCH(int, rendered);
    QFETCH(QString, issue);
    BareApp bare;
    if (issue.startsWith(QLatin1Char('#')))
        issue = bare.fixture.context()->tr(issue.mid(1).toInt());
    if (withView)
        bare.app.createDefaultView();
    RecordingView *view = bare.view();
    QCOMPARE(view != nullptr, withView);
    if (view)
        view->setParent(nullptr);
    bare.app.processPackage(object(record));
    if (view)
        QCOMPARE(view->kinds.size(), rendered);
    QList<InteractionModel> shown = bare.issues;
    if (view && bare.app.issueManager()->isIssueVisible()) {
        InteractiveDialog *dialog = bare.app.issueManager()->currentDialog();
        shown.append(InteractionModel(dialog->issueTitle(), QString(), 0));
        shown.append(InteractionModel(QString(), dialog->messageText(), 0));
    }
    if (issue.isEmpty())
        QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).title() + shown.value(0).getText()));
    else
        QVERIFY2(hasIssue(shown, issue), qPrintable(shown.value(0).title() + shown.value(0).getText()));
    bare.app.issueManager()->closeAllIssues();
}

void TstNetworkApp::ownMessagesWaitBesideTyping_data()
{
    QTest::addColumn<bool>("refused");   // a record refused as faulty, else a window named that does not exist
    QTest::addColumn<bool>("withView");
    QTest::newRow("refused record, no window yet") << true << false;
    QTest::newRow("refused record beside the window") << true << true;
    QTest::newRow("window that does not exist, no window yet") << false << false;
    QTest::newRow("window that does not exist beside the main window") << false << true;
}

// The server's records raise these messages, not the person: while the person types in a field
// they wait beside it. Without a window of the program the message goes on to the program's
// owner, marked so.
void TstNetworkApp::ownMessagesWaitBesideTyping()
{
    QFETCH(bool, refused);
    QFETCH(bool, withView);
    BareApp bare;
    // A message left open would stand over the next tests' windows.
    const auto closeMessages = qScopeGuard([&bare] { bare.app.issueManager()->closeAllIssues(); });
    if (withView)
        bare.app.createDefaultView();
    TypingWindow typing;
    QVERIFY(typing.showWithKeys(true));
    if (refused)
        bare.app.processPackage(object(withView ? record('c', 1, 612) : record('g', 4, 64)));
    else
        QVERIFY(!bare.app.targetWindow(77));
    const QString expected = bare.fixture.context()->tr(refused ? 210 : 181);
    if (!withView) {
        QCOMPARE(bare.issues.size(), 1);
        const InteractionModel &issue = bare.issues.first();
        QVERIFY2(issue.title().contains(expected), qPrintable(issue.title()));
        QVERIFY(issue.isUnasked());
        return;
    }
    QVERIFY2(bare.issues.isEmpty(), qPrintable(bare.issues.value(0).title()));
    InteractiveDialog *dialog = bare.app.issueManager()->currentDialog();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY2(dialog->issueTitle().contains(expected), qPrintable(dialog->issueTitle()));
    QVERIFY2(dialog->windowModality() == Qt::NonModal && QApplication::focusWidget() == typing.field(),
             "the message took the keys of the field the person types in");
}

// A program record with byte 62 = 2 asks for another program: the manager is told, the answer
// carries no echo, and this program's data stay as they were.
void TstNetworkApp::programRecordStartingAnotherProgram()
{
    BareApp bare;
    TestServer server;
    TestServerPrograms programs(server);
    QList<QByteArray> handed;
    QObject::connect(&bare.app, &NetworkApp::sendAppStartToManager,
                     [&handed](ZWQobject *record) { handed.append(QByteArray(record->getPackage(), 736)); });
    bare.app.processPackage(object(programs.programRecord("LAGER", true)));
    QCOMPARE(handed.size(), 1);
    QCOMPARE(textField(handed.first(), 64, 32), QByteArray("LAGER"));
    QCOMPARE(bare.sent.size(), 1);
    const bcallTyp &reply = bare.sent.first().first;
    QCOMPARE(reply.bytes[4], 'r');
    QCOMPARE(quint8(reply.bytes[9]), quint8(1));
    QCOMPARE(quint8(reply.bytes[10]), quint8(0));
    QVERIFY(bare.app.name().isEmpty());
    QCOMPARE(bare.app.state(), krsGlobals::NotInitialized);

    bare.app.processPackage(object(programs.programRecord("DATEI", false)));
    QCOMPARE(bare.app.name(), QStringLiteral("DATEI"));
    QCOMPARE(bare.app.state(), krsGlobals::Connected);
    QCOMPARE(quint8(bare.sent.last().first.bytes[10]), programs.config().echoByte);
}

void TstNetworkApp::programRecordTextsAsTheRecordCarriesThem_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownTitle");
    QTest::newRow("plain") << QByteArray("DATEI") << QByteArray("Dateiverwaltung") << "DATEI" << "Dateiverwaltung";
    QTest::newRow("UTF-8") << QByteArray("B\xc3\xbcRO") << QByteArray("B\xc3\xbcrobedarf")
                           << QString::fromUtf8("B\xc3\xbcRO") << QString::fromUtf8("B\xc3\xbcrobedarf");
    // Only the trailing blanks of a text field go.
    QTest::newRow("blanks") << QByteArray(" LAGER  ") << QByteArray("  Lager ") << " LAGER" << "  Lager";
}

// The program's own b/1 gives the overview its name, title and tooltip as the server wrote them.
void TstNetworkApp::programRecordTextsAsTheRecordCarriesThem()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, title);
    QFETCH(QString, shownName);
    QFETCH(QString, shownTitle);
    BareApp bare;
    TestServer server;
    TestServerPrograms programs(server);
    programs.config().title = title;
    programs.config().toolTip = title;
    bare.app.processPackage(object(programs.programRecord(name, false)));
    QCOMPARE(bare.app.state(), krsGlobals::Connected);
    QCOMPARE(bare.app.meta()->name, shownName);
    QCOMPARE(bare.app.meta()->title, shownTitle);
    QCOMPARE(bare.app.meta()->toolTipText, shownTitle);
    QCOMPARE(bare.fixture.context()->getAppName(1), shownName);
}

void TstNetworkApp::soundNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("requested");
    QTest::newRow("a wav below a folder") << QByteArray("klaenge/ding.wav") << true;
    QTest::newRow("a parent step") << QByteArray("klaenge/..wav") << false;
    QTest::newRow("not a wav") << QByteArray("bin/ding.exe") << false;
    QTest::newRow("a backslash path") << QByteArray("x/..\\..\\ding.wav") << false;
    QTest::newRow("nothing after the folder") << QByteArray("klaenge/") << false;
}

// f/18 names a sound by a server path: only a plain ".wav" base name is fetched into the file
// folder.
void TstNetworkApp::soundNames()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, requested);
    setSoundPlayerFactory(SoundPlayerFactory());
    unloadSounds();
    BareApp bare;
    QByteArray sound = record('f', 18, 272);
    setTextField(sound, 16, 256, path);
    bare.app.processPackage(object(sound));
    const QString log = bare.fixture.log();
    QCOMPARE(log.contains(QStringLiteral("bcfsound: Start Transfer:")), requested);
    QCOMPARE(log.contains(QStringLiteral("keine WAV-Datei")), !requested);
    if (requested)
        QVERIFY(log.contains(QStringLiteral("/ding.wav<-klaenge/ding.wav")));
}

// 100,000 records handed over from another thread reach the view while a 10 ms timer of the GUI
// thread keeps ticking; the GUI thread is woken once per batch, not once per record.
void TstNetworkApp::batchHandOverKeepsTheGuiResponsive()
{
    constexpr int Records = 100000;
    BareApp bare;
    bare.app.createDefaultView();
    RecordingView *view = bare.view();
    view->keepKinds = false;
    const int before = RecordingView::recordsRendered().load();
    // Counted where the producer emits it; the GUI thread's own retries after a failed
    // try-lock are no wake-ups from the connection.
    std::atomic<int> wakeUps{0};
    QThread *gui = QThread::currentThread();
    QObject::connect(&bare.app, &NetworkApp::packagesEnqueued, [&wakeUps, gui] {
        if (QThread::currentThread() != gui)
            ++wakeUps;
    });

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 largestGap = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        largestGap = qMax(largestGap, now - last);
        last = now;
        ++ticks;
    });
    clock.start();
    ticker.start();

    // The connection hands over the records of one group under one lock. How often the GUI
    // thread finds the list empty between groups depends on the scheduler, so only the bound
    // that the batching guarantees is checked: at most one wake-up per group.
    constexpr int GroupSize = 100;
    const QByteArray bytes = marker(1);
    std::thread producer([&bare, &bytes] {
        for (int i = 0; i < Records; i += GroupSize) {
            QMutexLocker locker(&bare.app.listenerMutex());
            for (int j = 0; j < GroupSize; ++j)
                bare.app.processIncomingData(RecordCatalogue::createRecord(bytes.constData()).release());
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(RecordingView::recordsRendered().load() - before, Records, 120000);
    producer.join();
    ticker.stop();
    qInfo("%d records, %d wake-ups of the GUI thread, %d timer ticks, largest gap %lld ms", Records,
          wakeUps.load(), ticks, largestGap);
    QVERIFY2(wakeUps.load() <= Records / GroupSize, qPrintable(QString::number(wakeUps.load())));
    QVERIFY(ticks > 0);
    QVERIFY(bare.issues.isEmpty());
}

// Records that each take a while are routed a stretch at a time: a call posted while the first
// is routed runs before the rest, and a record handed over by that call still comes after them.
void TstNetworkApp::slowRecordsLetTheEventLoopTurn()
{
    constexpr int Records = 20;
    BareApp bare;
    bare.app.createDefaultView();
    RecordingView *view = bare.view();
    QVERIFY(view);
    int routedWhenCalled = -1;
    view->whileRendering = [&](const ZWQobject &) {
        if (view->kinds.isEmpty()) {
            QMetaObject::invokeMethod(&bare.app, [&] {
                routedWhenCalled = view->kinds.size();
                QMutexLocker locker(&bare.app.listenerMutex());
                bare.app.processIncomingData(object(record('g', 5, 64)).release());
            }, Qt::QueuedConnection);
        }
        QThread::msleep(20);
    };
    std::vector<ZWQobject *> run;
    for (int i = 0; i < Records; ++i)
        run.push_back(object(record('g', 4, 64)).release());
    bare.app.processIncomingBatch(run.data(), int(run.size()));
    QTRY_COMPARE(view->kinds.size(), Records + 1);
    QVERIFY2(routedWhenCalled > 0 && routedWhenCalled < Records, qPrintable(QString::number(routedWhenCalled)));
    for (int i = 0; i < Records; ++i)
        QCOMPARE(view->kinds.at(i), qMakePair('g', 4));
    QCOMPARE(view->kinds.last(), qMakePair('g', 5));
    QVERIFY(bare.issues.isEmpty());
}

// The event loop's turn counts towards the next stretch of routing, so that a turn and the
// records after it keep the window no longer than one stretch: after turns that take the whole
// stretch, only the share kept for records is routed before the next turn.
void TstNetworkApp::aLongTurnShortensTheNextStretch()
{
    constexpr int Records = 150;
    BareApp bare;
    bare.app.createDefaultView();
    RecordingView *view = bare.view();
    QVERIFY(view);
    QElapsedTimer clock;
    qint64 firstRecordAt = -1;
    QList<qint64> turnStarts;
    QList<qint64> turnEnds;
    QList<int> routedAtTurns;
    std::function<void()> slowTurn = [&] {
        turnStarts.append(clock.elapsed());
        routedAtTurns.append(view->kinds.size());
        QThread::msleep(40);
        turnEnds.append(clock.elapsed());
        if (view->kinds.size() < Records)
            QMetaObject::invokeMethod(&bare.app, slowTurn, Qt::QueuedConnection);
    };
    view->whileRendering = [&](const ZWQobject &) {
        if (view->kinds.isEmpty()) {
            firstRecordAt = clock.elapsed();
            QMetaObject::invokeMethod(&bare.app, slowTurn, Qt::QueuedConnection);
        }
        QThread::msleep(2);
    };
    std::vector<ZWQobject *> run;
    for (int i = 0; i < Records; ++i)
        run.push_back(object(record('g', 4, 64)).release());
    clock.start();
    bare.app.processIncomingBatch(run.data(), int(run.size()));
    QTRY_COMPARE(view->kinds.size(), Records);
    QVERIFY(turnStarts.size() >= 4);
    // The first stretch routes for a whole slice (40 ms), each one after a turn of 40 ms only for
    // the share kept for records (20 ms). A loaded machine stretches single records, so the
    // shortest of the later stretches that ended with records left is compared.
    const qint64 first = turnStarts.at(0) - firstRecordAt;
    qint64 shortestLater = std::numeric_limits<qint64>::max();
    for (int i = 1; i < turnStarts.size() && routedAtTurns.at(i) < Records; ++i)
        shortestLater = std::min(shortestLater, turnStarts.at(i) - turnEnds.at(i - 1));
    QVERIFY2(shortestLater * 4 < first * 3,
             qPrintable(QStringLiteral("%1 ms, then at least %2 ms").arg(first).arg(shortestLater)));
}

// A record handed over while the GUI thread routes another is taken by the same run without a
// wake-up of its own; once the run has found the list empty, the next record wakes it again.
void TstNetworkApp::recordArrivingDuringARunNeedsNoWakeUp()
{
    BareApp bare;
    const auto handOver = [&bare] {
        QMutexLocker locker(&bare.app.listenerMutex());
        bare.app.processIncomingData(object(record('g', 4, 64)).release());
    };
    QSignalSpy wakeUps(&bare.app, &NetworkApp::packagesEnqueued);
    // Without a view each record becomes an issue while it is routed; the first brings another.
    bool first = true;
    QObject::connect(&bare.app, &NetworkApp::showIssue, [&] {
        if (first) {
            first = false;
            handOver();
        }
    });
    handOver();
    QCOMPARE(wakeUps.count(), 1);
    QTRY_COMPARE(bare.issues.size(), 2);
    QCOMPARE(wakeUps.count(), 1);
    handOver();
    QCOMPARE(wakeUps.count(), 2);
    QTRY_COMPARE(bare.issues.size(), 3);
}

// A line logged while records are routed stands in the log file before the routing goes on,
// so a crash or a kill later in the same run cannot take it: the program record's start line is
// there by the time its reply goes out.
void TstNetworkApp::lineLoggedWhileRoutingIsInTheFileAtOnce()
{
    BareApp bare;
    TestServer server;
    TestServerPrograms programs(server);
    int replies = 0;
    bool logged = false;
    QObject::connect(&bare.app, &NetworkApp::sendPackage, [&] {
        ++replies;
        logged = bare.fixture.log().contains(QStringLiteral("]: wird jetzt gestartet!"));
    });
    // A line before the record, as any running program has written many.
    bare.fixture.context()->getLogger()->log(QStringLiteral("Programm DATEI wird angefordert"));
    {
        QMutexLocker locker(&bare.app.listenerMutex());
        bare.app.processIncomingData(object(programs.programRecord("DATEI", false)).release());
    }
    QTRY_COMPARE(replies, 1);
    QVERIFY(logged);
}

// A run of records from the dispatcher wakes the GUI thread once, and only after the list is
// free again: a GUI thread woken while the list is still held would have to come back.
void TstNetworkApp::runHandedOverWakesWithTheListFree()
{
    BareApp bare;
    bare.app.createDefaultView();
    const int before = RecordingView::recordsRendered().load();
    int wakeUps = 0;
    int foundHeld = 0;
    QObject::connect(&bare.app, &NetworkApp::packagesEnqueued, &bare.app, [&] {
        ++wakeUps;
        if (bare.app.listenerMutex().tryLock())
            bare.app.listenerMutex().unlock();
        else
            ++foundHeld;
    }, Qt::DirectConnection);
    std::vector<ZWQobject *> run;
    for (int i = 0; i < 3; ++i)
        run.push_back(object(record('g', 4, 64)).release());
    bare.app.processIncomingBatch(run.data(), int(run.size()));
    QCOMPARE(wakeUps, 1);
    QCOMPARE(foundHeld, 0);
    QTRY_COMPARE(RecordingView::recordsRendered().load() - before, 3);
    QVERIFY(bare.issues.isEmpty());
}

// A message of the program opens over its view: the view is told it may paint again, so the
// message is not shown over a window whose painting a burst of records held back.
void TstNetworkApp::messageWindowLetsTheViewPaint()
{
    BareApp bare;
    bare.app.createDefaultView();
    RecordingView *view = bare.view();
    QVERIFY(view);
    bare.app.processShowIssue(InteractionModel(QStringLiteral("Titel"), QStringLiteral("Text"), krsGlobals::Warning));
    QVERIFY(bare.app.issueManager()->isIssueVisible());
    QCOMPARE(view->paintResumed, 1);
    bare.app.issueManager()->closeAllIssues();
}

// A program view sent again under its number replaces the old one; the dialogs of the new view
// veil it as they veiled the old one, also once the old view is gone.
void TstNetworkApp::viewSentAgainVeilsTheStack()
{
    BareApp bare;
    SmartWindowStack *stack = bare.app.windowStack();
    ZWQbcwwin record;
    record.setValue<quint32>(48, 7);
    bare.app.createView(&record);
    QPointer<RecordingView> old = bare.view();
    QVERIFY(old);
    QVERIFY(stack->hasOverlay());
    bare.app.createView(&record);
    RecordingView *view = bare.view();
    QVERIFY(view && view != old);
    QTRY_VERIFY(old.isNull());
    QVERIFY(stack->hasOverlay());
    auto *overlay = view->findChild<OverlayWidget *>(QStringLiteral("Overlay SmartWindowStack"));
    QVERIFY(overlay);
    QWidget dialog;
    stack->pushWindow(&dialog);
    QVERIFY(overlay->isVeilShown());
    stack->removeWindow(&dialog, false);
    QVERIFY(!overlay->isVeilShown());
}

void TstNetworkApp::startSplashGoesWhenTheProgramShows_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("an issue before the splash shows") << "issue" << false;
    QTest::newRow("an issue while it shows") << "issue" << true;
    QTest::newRow("the first window") << "window" << true;
    QTest::newRow("the close") << "close" << true;
}

// The start splash shows after its delay unless the program is there before; a window, an
// issue or the close takes it away.
void TstNetworkApp::startSplashGoesWhenTheProgramShows()
{
    QFETCH(QString, event);
    QFETCH(bool, shownFirst);
    BareApp bare;
    bare.app.initApplicationStartSplash(QStringLiteral("Programm wird gestartet"));
    QCOMPARE(bare.app.state(), krsGlobals::WaitingForStart);
    QVERIFY(bare.app.multiPurposeTimer()->isActive());
    QCOMPARE(bare.app.multiPurposeTimer()->interval(), NetworkApp::splashDelayMs);
    if (shownFirst) {
        // The delay itself is checked above; it is not waited out.
        bare.app.multiPurposeTimer()->setInterval(0);
        QTRY_VERIFY(bare.app.splash()->isVisible());
    }
    if (event == QLatin1String("issue"))
        bare.app.processShowIssue(InteractionModel(QStringLiteral("Titel"), QStringLiteral("Text"), krsGlobals::Warning));
    else if (event == QLatin1String("window"))
        bare.app.processPackage(object(TestServerPrograms::windowRecord(1, "Hauptfenster")));
    else
        bare.app.processApplicationClose(true);
    QVERIFY(!bare.app.multiPurposeTimer()->isActive());
    QVERIFY(!bare.app.splash()->isVisible());
    if (event == QLatin1String("window"))
        QVERIFY(bare.view());
}

KRS_TEST_MAIN(TstNetworkApp)
#include "tst_networkapp.moc"
