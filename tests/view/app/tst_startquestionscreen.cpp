// The question the client asks when a program it started opens no window, on the test's own X
// server with real keys: the timer raises it while the person types in another program's field,
// so it waits beside the field and above its window, no typed blank or Return answers it, and
// turned to with a click it is answered by its keys; then the keys go back to the field.
#include "krstest.h"

#include "contextfixture.h"
#include "screeninput.h"
#include "testserverlogin.h"
#include "typingwindow.h"
#include "typistbesidequestion.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"

#include <QApplication>
#include <QLineEdit>

class TstStartQuestionScreen : public QObject
{
    Q_OBJECT

private slots:
    void questionWaitsBesideTyping();
};

void TstStartQuestionScreen::questionWaitsBesideTyping()
{
    ScreenInput screen(QStringLiteral("startquestion_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    TestServerLogin login;
    login.programs.config().sendFirstWindow = false;
    // The designs give the question its keys, as after every login.
    ContextFixture::installHardwareInfo(login.context(), 0.25, 0.25);
    login.context()->loadModels();
    TypingWindow other;
    other.setWindowTitle(QStringLiteral("Anderes Programm"));
    other.setGeometry(200, 200, 500, 160);
    QVERIFY(other.showWithKeys(true));
    QLineEdit *field = other.field();
    const QString start = QStringLiteral("Kunde");
    QVERIFY(screen.keyboard().type(start));
    QTRY_COMPARE(field->text(), start);
    QVERIFY(login.start());
    QTRY_VERIFY_WITH_TIMEOUT(login.fixture.log().contains(QStringLiteral("ProgrammStart erfolgreich")), 30000);
    QVERIFY(login.app->appStartTimer()->isActive());

    // The question runs its own event loop: the person's typing goes on from a timer, a word and
    // a Return at a time once the word before stands in the field; the wait for the window ends
    // after the second. Clicked into again at the window's upper edge, and answered with
    // "Warten", the second answer, by Tab and Space.
    TypistBesideQuestion person(screen, &other, [field] { return field->text(); }, start, &other, 4);
    person.setAnswer({"Tab", "space"});
    person.setShot(QStringLiteral("question_beside_the_field"));
    person.setEachWord([&](int word) {
        screen.keyboard().tap("Return");
        if (word == 2)
            login.app->appStartTimer()->start(1);
    });
    person.start();
    QTRY_VERIFY2_WITH_TIMEOUT(person.done(), qPrintable(login.fixture.log().right(2000)), 60000);
    const QString typed = person.typed();
    QVERIFY2(person.lost().isEmpty(), qPrintable(QStringLiteral("typed \"%1\": %2").arg(typed, person.lost())));
    QVERIFY(person.clickedBack());
    // "Warten": the program waits on for its window, without a time-out.
    QVERIFY(!login.app->appStartTimer()->isActive());
    QCOMPARE(login.app->state(), krsGlobals::Connected);

    // The keys are back in the field, at the end of the text.
    QString instead;
    QVERIFY2(other.keysBackAt(typed.size(), QString(), &instead), qPrintable(instead));
    QVERIFY(screen.keyboard().type(QStringLiteral(" weiter")));
    QTRY_COMPARE(field->text(), typed + QStringLiteral(" weiter"));
}

KRS_TEST_MAIN_XVFB_BOTH(TstStartQuestionScreen)
#include "tst_startquestionscreen.moc"
