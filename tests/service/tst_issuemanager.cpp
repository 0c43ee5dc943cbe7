#include "krstest.h"

#include "modalanswer.h"
#include "typingwindow.h"

#include "controller/startarguments.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "service/logger.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/smartwindowstack.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <memory>

class TstIssueManager : public QObject
{
    Q_OBJECT

private slots:
    void firstIssueAtOnceOthersInOrder();
    void priorityMessagesFirst();
    void floodQuestion_data();
    void floodQuestion();
    void ignorePeriodEnds();
    void splashUpdatesAndCloses();
    void splashClosesItself();
    void closingSplashKeepsTheMessageWindow();
    void closeFlagWithoutSplashOnlyWarns();
    void queuesAreBounded();
    void conversionFaultFollowsItsDialog();
    void unaskedMessageBesideTyping_data();
    void unaskedMessageBesideTyping();
    void unaskedMessagesInARowWaitBeside();
    void messageOutlivesTheWindowStack();
};

namespace {

class Fixture
{
public:
    Fixture() : arguments(QStringList{QStringLiteral("krs")})
    {
        auto *settings = new QSettings(folder.path() + QStringLiteral("/krs.conf"),
                                       QSettings::IniFormat); // owned by the context
        settings->setValue(QStringLiteral("SYSTEM/english"), true);
        settings->setValue(QStringLiteral("SYSTEM/LogThreshold"), 4);
        settings->sync();
        auto *logger = new Logger(settings, LoggingWorker::KeepStandardError); // owned by the context
        logger->setEnabled(true);
        logFile = logger->logFilePath();
        context = std::make_unique<GlobalContext>(&arguments, settings, logger);
        manager = std::make_unique<IssueManager>(3, &stack, context.get());
    }
    ~Fixture()
    {
        // Message windows released with deleteLater go while the context their forms draw
        // with exists.
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString log() const
    {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Closes the message window on screen as the user would.
    void closeCurrent() const { manager->currentDialog()->hideAndNotify(); }

    QTemporaryDir folder;
    StartArguments arguments;
    std::unique_ptr<GlobalContext> context;
    SmartWindowStack stack;
    std::unique_ptr<IssueManager> manager;
    QString logFile;
};

InteractionModel issue(int n)
{
    return InteractionModel(QStringLiteral("Titel"), QStringLiteral("Meldung %1").arg(n));
}

std::unique_ptr<ZWQobject> message(quint8 buttons, quint8 flags = 0, quint8 seconds = 0,
                                   const QString &text = QStringLiteral("Server"))
{
    auto record = std::make_unique<ZWQbcfmelde>();
    record->setValue<quint8>(9, buttons);
    record->setValue<quint8>(10, flags);
    record->setValue<quint8>(11, seconds);
    record->setText(1, 0, text);
    return record;
}

std::unique_ptr<ZWQobject> dialogRecord()
{
    return std::make_unique<ZWQbcfdialog>();
}

} // namespace

void TstIssueManager::firstIssueAtOnceOthersInOrder()
{
    Fixture f;
    QSignalSpy allClosed(f.manager.get(), &IssueManager::notifyAllIssuesClosed);
    QSignalSpy paintAgain(f.manager.get(), &IssueManager::notifyEnableUpdates);
    f.manager->addIssue(issue(1));
    QVERIFY(f.manager->isIssueVisible());
    QCOMPARE(paintAgain.count(), 1);
    QCOMPARE(f.stack.count(), 1);
    f.manager->addIssue(issue(2));
    f.manager->addIssue(issue(3));
    QCOMPARE(f.manager->waitingIssues(), 2);
    f.closeCurrent();
    QVERIFY(f.manager->isIssueVisible());
    QCOMPARE(paintAgain.count(), 2);
    QVERIFY(f.log().contains("zeige Interne Meldung: Meldung 2"));
    QVERIFY(!f.log().contains("Meldung 3"));
    f.closeCurrent();
    f.closeCurrent();
    QCOMPARE(allClosed.count(), 1);
    QVERIFY(!f.manager->currentDialog());
    QTRY_COMPARE(f.stack.count(), 0);
}

// A flood of issues and server messages while one is on screen: each queue stops at its bound
// and one issue says so.
void TstIssueManager::queuesAreBounded()
{
    Fixture f;
    f.manager->addIssue(issue(0));
    const int extra = 40;
    for (int i = 1; i <= IssueManager::MaxWaiting + extra; ++i) {
        f.manager->addIssue(issue(i));
        f.manager->addServerMessage(message(1, 0, 0, QStringLiteral("normal")));
        f.manager->addServerMessage(message(1, 1, 0, QStringLiteral("wichtig")));
    }
    // The issue about the flood waits behind the issues that fitted.
    QCOMPARE(f.manager->waitingIssues(), IssueManager::MaxWaiting + 1);
    QCOMPARE(f.manager->waitingMessages(), IssueManager::MaxWaiting);
    QCOMPARE(f.manager->waitingPriorityMessages(), IssueManager::MaxWaiting);
    QCOMPARE(f.log().count(QStringLiteral("weitere werden verworfen")), 1);
}

void TstIssueManager::priorityMessagesFirst()
{
    Fixture f;
    f.manager->addIssue(issue(1));
    f.manager->addServerMessage(message(1, 0, 0, "normal"));
    f.manager->addServerMessage(message(1, 1, 0, "wichtig"));
    f.manager->addServerMessage(dialogRecord());
    f.manager->addServerMessage(std::make_unique<ZWQbcfausw>());
    QCOMPARE(f.manager->waitingPriorityMessages(), 3);
    f.closeCurrent();
    QVERIFY(f.log().contains("fmelde:wichtig"));
    QVERIFY(!f.log().contains("fmelde:normal"));
    f.closeCurrent();
    QVERIFY(f.log().contains("fdialog:"));
    f.closeCurrent();
    QVERIFY(f.log().contains("fausw:"));
    QVERIFY(!f.log().contains("fmelde:normal"));
    f.closeCurrent();
    QVERIFY(f.log().contains("fmelde:normal"));
}

void TstIssueManager::floodQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("shownWithoutAsking");
    QTest::addColumn<bool>("emergency");

    QTest::newRow("show five more") << 178 << 5 << false;
    QTest::newRow("ignore") << 179 << 0 << false;
    QTest::newRow("stop program") << 180 << 0 << true;
    QTest::newRow("closed without choice") << 0 << 1 << false;
}

void TstIssueManager::floodQuestion()
{
    QFETCH(int, answer);
    QFETCH(int, shownWithoutAsking);
    QFETCH(bool, emergency);

    Fixture f;
    QSignalSpy close(f.manager.get(), &IssueManager::emergencyClose);
    f.manager->addIssue(issue(0));
    for (int i = 1; i <= 6; ++i)
        f.manager->addIssue(issue(i));
    f.manager->addServerMessage(dialogRecord()); // priority: not counted, never dropped
    QCOMPARE(f.manager->waitingIssues(), 6);
    ModalAnswer answered(answer);
    f.closeCurrent();
    QCOMPARE(answered.asked(), 1);
    QCOMPARE(close.count(), emergency ? 1 : 0);
    if (answer == 178) {
        // The priority record, then four issues without a question; the budget is then spent.
        for (int i = 0; i < shownWithoutAsking - 1; ++i)
            f.closeCurrent();
        QCOMPARE(answered.asked(), 1);
        QCOMPARE(f.manager->waitingIssues(), 2);
    }
    if (answer == 179 || answer == 180) {
        QCOMPARE(f.manager->waitingIssues(), 0);
        QCOMPARE(f.manager->waitingMessages(), 0);
    }
    if (answer == 179) {
        QVERIFY(f.manager->isIgnoring());
        QVERIFY(f.log().contains("Sekunden ingnoriert"));
        // The waiting dialog record is shown at once; normal messages are dropped, flagged ones kept.
        QVERIFY(f.manager->currentDialog());
        QVERIFY(f.log().contains("fdialog:"));
        QCOMPARE(f.manager->waitingPriorityMessages(), 0);
        f.manager->addServerMessage(message(1));
        f.manager->addIssue(issue(99));
        QCOMPARE(f.manager->waitingMessages(), 0);
        QCOMPARE(f.manager->waitingIssues(), 0);
        f.manager->addServerMessage(message(1, 1, 0, "dringend"));
        QCOMPARE(f.manager->waitingPriorityMessages(), 1);
        f.closeCurrent();
        QVERIFY(f.log().contains("fmelde:dringend"));
    }
}

void TstIssueManager::ignorePeriodEnds()
{
    Fixture f;
    for (int i = 0; i <= 6; ++i)
        f.manager->addIssue(issue(i));
    ModalAnswer answered(179);
    f.closeCurrent();
    QCOMPARE(answered.asked(), 1);
    QVERIFY(f.manager->isIgnoring());
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager->isIgnoring(), 20000);
    QVERIFY(f.log().contains("Timer abgelaufen"));
    f.manager->addIssue(issue(7));
    QVERIFY(f.manager->isIssueVisible());
}

void TstIssueManager::splashUpdatesAndCloses()
{
    Fixture f;
    QSignalSpy allClosed(f.manager.get(), &IssueManager::notifyAllIssuesClosed);
    f.manager->addServerMessage(message(0, 0, 0, "erster"));
    QPointer<InteractiveDialog> splash = f.manager->splash();
    QVERIFY(splash);
    QCOMPARE(f.stack.count(), 0);
    QVERIFY(!f.manager->currentDialog());
    f.manager->addServerMessage(message(0, 0, 0, "zweiter"));
    QCOMPARE(f.manager->splash(), splash.data());
    f.manager->addServerMessage(message(0, 0x04));
    QVERIFY(!f.manager->splash());
    QTRY_VERIFY(!splash);
    QCOMPARE(allClosed.count(), 1);
}

void TstIssueManager::splashClosesItself()
{
    Fixture f;
    f.manager->addServerMessage(message(0, 0, 1));
    QVERIFY(f.manager->splash());
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager->splash(), 20000);
    QVERIFY(f.log().contains("lösche Splash"));
}

void TstIssueManager::closingSplashKeepsTheMessageWindow()
{
    Fixture f;
    f.manager->addIssue(issue(1));
    InteractiveDialog *current = f.manager->currentDialog();
    f.manager->addServerMessage(message(0));
    f.manager->splash()->hideAndNotify();
    QVERIFY(!f.manager->splash());
    QCOMPARE(f.manager->currentDialog(), current);
    QVERIFY(f.manager->isIssueVisible());
}

void TstIssueManager::closeFlagWithoutSplashOnlyWarns()
{
    Fixture f;
    QSignalSpy allClosed(f.manager.get(), &IssueManager::notifyAllIssuesClosed);
    f.manager->addServerMessage(message(0, 0x04, 0, "nichts"));
    QVERIFY(!f.manager->splash());
    QVERIFY(!f.manager->currentDialog());
    QCOMPARE(allClosed.count(), 0);
    QVERIFY(f.log().contains("BCF_MEL_FLG_SPC but no splash was active"));
}

void TstIssueManager::conversionFaultFollowsItsDialog()
{
    // An input dialog whose converted field holds more digits than a number can: the dialog is
    // shown with the field's text and the conversion fault waits behind it as an issue.
    Fixture f;
    auto record = std::make_unique<ZWQbcfdialog>();
    record->setValue<quint8>(18, 1);
    record->setValue<quint8>(19, 1);
    record->setValue<quint8>(280, 20);
    record->setValue<quint8>(296, 2);
    record->setValue<quint8>(312, 5);
    std::memset(record->getPackage() + 1352, '9', 20);
    f.manager->addServerMessage(std::move(record));
    QVERIFY(f.manager->currentDialog());
    QTRY_COMPARE(f.manager->waitingIssues(), 1);
    f.closeCurrent();
    QTRY_VERIFY(f.manager->currentDialog());
    QCOMPARE(f.manager->waitingIssues(), 0);
    f.closeCurrent();
}

void TstIssueManager::unaskedMessageBesideTyping_data()
{
    QTest::addColumn<bool>("unasked");
    QTest::addColumn<bool>("typing"); // the keyboard is in a text field, else on a button
    QTest::addColumn<bool>("aside");
    QTest::newRow("unasked while typing") << true << true << true;
    QTest::newRow("unasked, the keyboard on a button") << true << false << false;
    QTest::newRow("asked while typing") << false << true << false;
}

// A message the program raises on its own while the person types waits beside the window: it
// blocks nothing, and that window stays alone on the stack until the person turns to the
// message. Any other message covers the window at once.
void TstIssueManager::unaskedMessageBesideTyping()
{
    QFETCH(bool, unasked);
    QFETCH(bool, typing);
    QFETCH(bool, aside);
    Fixture f;
    TypingWindow window;
    f.stack.pushWindow(&window);
    QVERIFY(window.showWithKeys(typing));

    InteractionModel model = issue(1);
    model.setUnasked(unasked);
    f.manager->addIssue(model);
    InteractiveDialog *dialog = f.manager->currentDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(f.stack.count(), aside ? 1 : 2);
    QCOMPARE(dialog->windowModality(), aside ? Qt::NonModal : Qt::WindowModal);
    if (!aside)
        return;

    // Turned to, the message takes the keyboard and covers the window on the stack. (Whether
    // the keyboard stayed until then only a real window system tells: see the editor's screen
    // test.)
    dialog->activateWindow();
    QTRY_VERIFY(dialog->isActiveWindow());
    QCOMPARE(f.stack.count(), 2);
    QCOMPARE(f.stack.topWindow(), dialog);
    f.closeCurrent();
    QTRY_COMPARE(f.stack.count(), 1);
}

// Two messages the program raised on its own wait one after the other while the person types: the
// first is answered once the person turned to it, and as the keyboard goes back to the field the
// second comes, beside the field as the first; answered too, it gives the keys back to the field.
void TstIssueManager::unaskedMessagesInARowWaitBeside()
{
    Fixture f;
    TypingWindow window;
    f.stack.pushWindow(&window);
    QVERIFY(window.showWithKeys(true));
    for (int number = 1; number <= 2; ++number) {
        InteractionModel model = issue(number);
        model.setUnasked(true);
        f.manager->addIssue(model);
    }
    for (int number = 1; number <= 2; ++number) {
        InteractiveDialog *dialog = f.manager->currentDialog();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY2(dialog->windowModality() == Qt::NonModal && f.stack.count() == 1,
                 qPrintable(QStringLiteral("message %1 covers the person's window").arg(number)));
        dialog->activateWindow();
        QTRY_VERIFY(dialog->isActiveWindow());
        f.closeCurrent();
    }
    QTRY_VERIFY(window.field()->hasFocus());
    QCOMPARE(f.stack.count(), 1);
}

// A program instance releases its children in the order they were made, its window stack before
// its issue manager: a message still shown then goes with the manager, which does not ask the
// stack that is gone about it.
void TstIssueManager::messageOutlivesTheWindowStack()
{
    Fixture f;
    auto stack = std::make_unique<SmartWindowStack>();
    auto manager = std::make_unique<IssueManager>(4, stack.get(), f.context.get());
    manager->addIssue(issue(1));
    QPointer<InteractiveDialog> dialog = manager->currentDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(stack->count(), 1);
    stack.reset();
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog);
}

KRS_TEST_MAIN(TstIssueManager)
#include "tst_issuemanager.moc"
