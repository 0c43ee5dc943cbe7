// The question a lost connection raises, on the test's own X server: it comes to the front and
// takes the keyboard, also when a message of the server is still open below it, so the person
// answers it with the keys as any other dialog: Escape leaves it, Return takes its first answer.
// The keys are real X key events.
#include "krstest.h"

#include "asidelook.h"
#include "contextfixture.h"
#include "demoscript.h"
#include "dialogrecords.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverdemo.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "typingwindow.h"
#include "typistbesidequestion.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/editor.h"
#include "view/editors/texteditor.h"
#include "view/windows/interactivedialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <functional>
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
    void questionWaitsBesideTyping_data();
    void questionWaitsBesideTyping();
    void lossIsToldAfterAPdfRun_data();
    void lossIsToldAfterAPdfRun();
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

void TstConnectionLossScreen::questionWaitsBesideTyping_data()
{
    QTest::addColumn<bool>("inEditor"); // else in a field of another window, which stays
    QTest::newRow("in an editor of the program") << true;
    QTest::newRow("in a field of another window") << false;
}

// The connection is lost while the person types on, in an editor of the program or in a field of
// another window: the question how to go on waits beside the text, above the person's window also
// once they clicked into it again, every letter lands where it was typed, and no blank among them
// answers it. The person turns to it with a click and answers it there with Return, which ends
// the program; the keys go back to the field, where the person left it.
void TstConnectionLossScreen::questionWaitsBesideTyping()
{
    QFETCH(bool, inEditor);
    ScreenInput screen(QStringLiteral("connectionloss_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    auto login = std::make_unique<TestServerLogin>();
    ContextFixture::installHardwareInfo(login->context(), 0.25, 0.25);
    login->context()->loadModels();
    QVERIFY(login->startProgramInView());
    constexpr quint32 Edit = 140;
    login->session->sendRecords(QList<QByteArray>{EditRecords::arrangement(2, 0, 0, 0, 0),
                                                  EditRecords::edit(Edit, 0, 0x01, "brief.txt", "texte/brief.txt")}
                                << EditRecords::chunks(Edit, "Zeile 1\nZeile 2\n")
                                << EditRecords::arrangement(1, 1, 1, 1, Edit) << EditRecords::showAll());
    QWidget *top = login->view()->window();
    top->resize(900, 600);
    QVERIFY(ScreenInput::showActive(top));
    QTRY_VERIFY_WITH_TIMEOUT(login->view()->windows().value(Edit), 30000);
    Editor *window = login->view()->windows().value(Edit)->findChild<Editor *>();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->textEditor()->isContentComplete(), 30000);
    TextEditor *editor = window->textEditor();
    TypingWindow other;
    other.setWindowTitle(QStringLiteral("Anderes Programm"));
    QWidget *place = editor;
    std::function<QString()> line = [editor] { return editor->document()->firstBlock().text(); };
    QString typed = QStringLiteral("Zeile 1");
    if (inEditor) {
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(screen.keyboard().tapWithControl("Home") && screen.keyboard().tap("End"));
        QTRY_COMPARE(editor->textCursor().blockNumber(), 0);
    } else {
        other.setGeometry(QRect(top->geometry().topLeft() + QPoint(100, 200), QSize(500, 160)));
        QVERIFY(other.showWithKeys(true));
        QVERIFY(screen.keyboard().type(typed));
        QTRY_COMPARE(other.field()->text(), typed);
        place = other.field();
        line = [&other] { return other.field()->text(); };
    }
    QWidget *below = place->window();
    // Clicked into again beside the question: in the text's first line, or at the window's edge.
    QWidget *clickArea = inEditor ? editor->viewport() : below;
    const int clickY = inEditor ? editor->cursorRect(QTextCursor(editor->document()->firstBlock())).center().y() : 4;

    // The question runs its own event loop: the person's typing goes on from a timer, a word at
    // a time once the one before stands in the text; the connection drops after the third.
    TypistBesideQuestion person(screen, below, line, typed, clickArea, clickY);
    person.setShot(QStringLiteral("question_beside_the_text") + QLatin1String(inEditor ? "" : "_field"));
    person.setEachWord([&login](int word) {
        if (word == 3)
            login->session->abort();
    });
    person.start();
    QTRY_VERIFY2_WITH_TIMEOUT(person.done(), qPrintable(login->fixture.log().right(2000)), 60000);
    const QString typedAll = person.typed();
    QVERIFY2(person.lost().isEmpty(), qPrintable(QStringLiteral("typed \"%1\": %2").arg(typedAll, person.lost())));
    QVERIFY(person.clickedBack());
    QTRY_VERIFY_WITH_TIMEOUT(login->fixture.log().contains(
                                 QStringLiteral("Benutzer hat sich fuer Programmende(3) entschieden.")),
                             10000);
    if (inEditor)
        return;
    // The program ended; the keys are back in the other window's field, at the end of the text.
    QString instead;
    QVERIFY2(other.keysBackAt(typedAll.size(), QString(), &instead), qPrintable(instead));
    QVERIFY(screen.keyboard().type(QStringLiteral(" weiter")));
    QTRY_COMPARE(other.field()->text(), typedAll + QStringLiteral(" weiter"));
}

void TstConnectionLossScreen::lossIsToldAfterAPdfRun_data()
{
    QTest::addColumn<bool>("pdfRun");
    QTest::newRow("no run before") << false;
    QTest::newRow("after the demonstration's PDF run") << true;
}

// The demonstration's "PDF" button, as the server answers it: a run of two pages into a PDF
// file that goes to the server, which then ends the run. When the server is gone afterwards,
// the person is asked what to do, as without the run.
void TstConnectionLossScreen::lossIsToldAfterAPdfRun()
{
    QFETCH(bool, pdfRun);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString basePath = base.path();
    auto login = std::make_unique<TestServerLogin>([basePath](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), basePath);
    });
    ContextFixture::installHardwareInfo(login->context(), 0.25, 0.25);
    login->context()->loadModels();
    QVERIFY(login->startProgramInView());
    QTRY_VERIFY(login->view()->isVisible());

    QString error;
    const auto script = DemoScript::load(QStringLiteral(":/demo.script"), &error);
    QVERIFY2(script, qPrintable(error));
    TestServerDemo demo(login->server, *script);
    QTemporaryDir uploads;
    QVERIFY(uploads.isValid());
    TestServerFiles files(login->server, uploads.path());
    demo.takeUploads(files);
    if (pdfRun) {
        QByteArray pressed = TestRecords::record('e', 2, 368);
        TestRecords::setField<qint32>(pressed, 8, 100);
        TestRecords::setField<qint32>(pressed, 12, 23);
        pressed[18] = 11;
        const QList<DemoScript::Rule> rules = script->rules();
        const auto rule = std::find_if(rules.cbegin(), rules.cend(), [&pressed](const DemoScript::Rule &candidate) {
            return !candidate.upload && candidate.group == 'e' && candidate.number == 2
                && DemoScript::matches(candidate, pressed);
        });
        QVERIFY(rule != rules.cend());
        QList<QByteArray> run;
        for (const DemoScript::Record &record : rule->records)
            run.append(DemoScript::build(record, pressed, 1));
        login->session->sendRecords(run);
        // The file reached the server, which ended the run: its window is gone.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(uploads.filePath(QStringLiteral("demo.pdf"))).size() > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!login->view()->windows().contains(300), 30000);
    }

    // The question runs its own event loop: it is watched from a timer and left once seen.
    bool asked = false;
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *question = qobject_cast<InteractiveDialog *>(QApplication::activeModalWidget());
        if (!question || !question->isVisible())
            return;
        asked = true;
        watch.stop();
        question->reject();
    });
    watch.start();
    login->session->abort();
    QTRY_VERIFY2_WITH_TIMEOUT(asked, qPrintable(login->fixture.log().right(3000)), 30000);
}

KRS_TEST_MAIN_XVFB_BOTH(TstConnectionLossScreen)
#include "tst_connectionlossscreen.moc"
