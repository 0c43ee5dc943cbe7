// The question the client asks when a program it started opens no window, on the test's own X
// server with real keys: the timer raises it while the person types in another program's field,
// so it waits beside the field and above its window, no typed blank or Return answers it, and
// turned to with a click it is answered by its keys; then the keys go back to the field.
#include "krstest.h"

#include "asidelook.h"
#include "contextfixture.h"
#include "screeninput.h"
#include "testserverlogin.h"
#include "typingwindow.h"
#include "x11rootwindow.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "view/windows/interactivedialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int AnswerWait = 187;

// A point of the window at its edge, clear of what covers it there, as the X server has the
// cover on the screen.
QPoint freePoint(const QWidget *window, QWidget *cover)
{
    X11RootWindow x;
    QString reason;
    const QPoint at = x.open(&reason) ? x.origin(cover->winId()) : cover->pos();
    const QRect covered = QRect(at, cover->size()).adjusted(-8, -8, 8, 8);
    for (const QPoint corner : {QPoint(4, 4), QPoint(window->width() - 4, 4), QPoint(4, window->height() - 4),
                                QPoint(window->width() - 4, window->height() - 4)}) {
        if (!covered.contains(window->mapToGlobal(corner)))
            return corner;
    }
    return QPoint(4, 4);
}

} // namespace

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
    XTestKeyboard &keys = screen.keyboard();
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
    QString typed = QStringLiteral("Kunde");
    QVERIFY(keys.type(typed));
    QTRY_COMPARE(field->text(), typed);
    QVERIFY(login.start());
    QTRY_VERIFY_WITH_TIMEOUT(login.fixture.log().contains(QStringLiteral("ProgrammStart erfolgreich")), 30000);
    QVERIFY(login.app->appStartTimer()->isActive());

    // The question runs its own event loop: the person's typing goes on from a timer, a word and
    // a Return at a time once the word before stands in the field.
    QString lost;
    QPointer<InteractiveDialog> question;
    bool seen = false;
    int wordsBeside = 0;
    bool clickedBack = false;
    bool clicked = false;
    bool answered = false;
    bool keysSent = false;
    QElapsedTimer since; // since the click, then since the keys
    int word = 0;
    QTimer person;
    person.setInterval(20);
    connect(&person, &QTimer::timeout, this, [&] {
        if (!lost.isEmpty()) {
            // A question that took the keys runs modally: it is closed for the test to go on.
            if (question && question->isVisible())
                question->reject();
            person.stop();
            return;
        }
        if (!question && !seen) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<InteractiveDialog *>(widget);
                if (dialog && dialog->isVisible())
                    question = dialog;
            }
            seen = question;
        }
        if (clicked) {
            if (!question || !question->isVisible()) {
                answered = true;
                person.stop();
            } else if (question->isActiveWindow() && !keysSent) {
                // On to the second answer, "Warten", and pressed.
                keysSent = true;
                since.start();
                keys.tap("Tab");
                keys.tap("space");
            } else if (since.elapsed() > KrsTest::stretchedWait(10000)) {
                const QWidget *focus = QApplication::focusWidget();
                lost = keysSent ? QStringLiteral("Tab and Space did not answer the question; the keyboard is in %1 \"%2\"")
                                      .arg(focus ? QString::fromLatin1(focus->metaObject()->className())
                                                 : QStringLiteral("nothing"),
                                           focus ? focus->objectName() : QString())
                                : QStringLiteral("the click did not turn the person to the question");
            }
            return;
        }
        // Taken the keyboard, it takes the letters on their way to the field as well, and a
        // blank among them answers it.
        if (seen && (!question || !question->isVisible())) {
            lost = QStringLiteral("the question was answered by the typing");
            return;
        }
        if (question && (question->isActiveWindow() || question->windowModality() != Qt::NonModal)) {
            lost = QStringLiteral("the question took the keyboard");
            return;
        }
        if (field->text() != typed) {
            if (field->text().size() > typed.size() || !typed.startsWith(field->text()))
                lost = QStringLiteral("the field holds \"%1\"").arg(field->text());
            return;
        }
        if (question) {
            if (++wordsBeside > 3) {
                lost = AsideLook::problem(question, &other);
                if (!lost.isEmpty())
                    return;
                if (!clickedBack) {
                    // The person clicks their window again beside the field.
                    screen.clickAt(&other, freePoint(&other, question));
                    clickedBack = true;
                    wordsBeside = 0;
                    return;
                }
                screen.keep(question, QStringLiteral("question_beside_the_field"));
                // Where the person sees it: the window manager placed it, as it has no owner,
                // and the toolkit may not have learnt where yet.
                X11RootWindow x;
                if (!x.open(&lost))
                    return;
                screen.click(x.origin(question->winId()) + QPoint(question->width() / 2, question->height() / 4));
                clicked = true;
                since.start();
                return;
            }
        }
        const QString piece = QStringLiteral(" w") + QString::number(++word);
        typed += piece;
        keys.type(piece);
        keys.tap("Return");
        if (word == 2)
            login.app->appStartTimer()->start(1);
    });
    person.start();
    QTRY_VERIFY2_WITH_TIMEOUT(answered || !lost.isEmpty(), qPrintable(login.fixture.log().right(2000)), 60000);
    person.stop();
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("typed \"%1\": %2").arg(typed, lost)));
    QVERIFY(clickedBack);
    // "Warten": the program waits on for its window, without a time-out.
    QVERIFY(!login.app->appStartTimer()->isActive());
    QCOMPARE(login.app->state(), krsGlobals::Connected);

    // The keys are back in the field, at the end of the text.
    const auto back = [&] {
        return other.isActiveWindow() && field->hasFocus() && field->cursorPosition() == typed.size()
            && !field->hasSelectedText();
    };
    QVERIFY2(QTest::qWaitFor(back, KrsTest::stretchedWait(10000)),
             qPrintable(QStringLiteral("the field's window is %1, the keyboard in %2, the cursor at %3 of %4")
                            .arg(other.isActiveWindow() ? QStringLiteral("active") : QStringLiteral("inactive"),
                                 QApplication::focusWidget()
                                     ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                     : QStringLiteral("nothing"))
                            .arg(field->cursorPosition())
                            .arg(typed.size())));
    QVERIFY(keys.type(QStringLiteral(" weiter")));
    QTRY_COMPARE(field->text(), typed + QStringLiteral(" weiter"));
}

KRS_TEST_MAIN_XVFB_BOTH(TstStartQuestionScreen)
#include "tst_startquestionscreen.moc"
