// The question a lost connection raises, on the test's own X server: it comes to the front and
// takes the keyboard, also when a message of the server is still open below it, so the person
// answers it with the keys as any other dialog: Escape leaves it, Return takes its first answer.
// The keys are real X key events.
#include "krstest.h"

#include "contextfixture.h"
#include "dialogrecords.h"
#include "screeninput.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/windows/interactivedialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// The visible server message window, if one is open.
InteractiveDialog *openMessage()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<InteractiveDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TstConnectionLossScreen : public QObject
{
    Q_OBJECT

private slots:
    void questionTakesTheKeys_data();
    void questionTakesTheKeys();
};

void TstConnectionLossScreen::questionTakesTheKeys_data()
{
    QTest::addColumn<bool>("messageBelow");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("logged");
    // Escape leaves it without an answer: the program ends as for any answer it cannot place.
    const QString unplaced = QStringLiteral("Kann Benutzer anwort");
    // Return takes the first answer, as the dialog's default button.
    const QString first = QStringLiteral("Benutzer hat sich fuer Programmende(3) entschieden.");
    QTest::newRow("alone") << false << QByteArray("Escape") << unplaced;
    QTest::newRow("over a message") << true << QByteArray("Escape") << unplaced;
    QTest::newRow("Return alone") << false << QByteArray("Return") << first;
    QTest::newRow("Return over a message") << true << QByteArray("Return") << first;
}

void TstConnectionLossScreen::questionTakesTheKeys()
{
    QFETCH(bool, messageBelow);
    QFETCH(QByteArray, key);
    QFETCH(QString, logged);
    ScreenInput screen(QStringLiteral("connectionloss_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Keyboard);
    auto login = std::make_unique<TestServerLogin>();
    // With every model there is someone to ask: the program does not just end.
    ContextFixture::installHardwareInfo(login->context(), 0.25, 0.25);
    login->context()->loadModels();
    QVERIFY(login->context()->allModelsReady());
    QVERIFY(login->startProgramInView());
    NetworkAppViewDefault *view = login->view();
    QTRY_VERIFY(view->isVisible());
    QVERIFY(ScreenInput::showActive(view->window()));
    QPointer<InteractiveDialog> message;
    if (messageBelow) {
        login->session->sendRecord(DialogRecords::choice(0, {"Ja", "Nein"}));
        QTRY_VERIFY_WITH_TIMEOUT((message = openMessage()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == message, 30000);
    }

    // The question runs its own event loop: it is watched and answered from a timer.
    QPointer<InteractiveDialog> question;
    bool seen = false;
    bool keyPressed = false;
    bool answeredByKey = false;
    bool shotKept = false;
    QElapsedTimer since;
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *modal = qobject_cast<InteractiveDialog *>(QApplication::activeModalWidget());
        if (!seen) {
            if (!modal || modal == message || !modal->isVisible())
                return;
            question = modal;
            seen = true;
            since.start();
            return;
        }
        if (!keyPressed) {
            if (!question) {
                watch.stop();
                return;
            }
            // Shown and settled, as the person sees it before pressing the key.
            if (since.elapsed() < 500)
                return;
            shotKept = screen.keep(question, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
            screen.keyboard().tap(key.constData());
            keyPressed = true;
            since.restart();
            return;
        }
        if (!question || !question->isVisible()) {
            answeredByKey = true;
            watch.stop();
        } else if (since.elapsed() > 5000) {
            // The key went elsewhere: the question is closed for the test to go on.
            watch.stop();
            question->reject();
        }
    });
    watch.start();
    login->session->abort();
    QTRY_VERIFY2_WITH_TIMEOUT(keyPressed && !watch.isActive(), qPrintable(login->fixture.log().right(3000)), 30000);
    QVERIFY(shotKept);
    QVERIFY2(answeredByKey, "the question did not take the key");
    QTRY_VERIFY_WITH_TIMEOUT(login->fixture.log().contains(logged), 10000);
}

KRS_TEST_MAIN_XVFB(TstConnectionLossScreen)
#include "tst_connectionlossscreen.moc"
