/*
 * Plays the server: it sends dialog records to the running program, works the dialogs that open
 * with keys and button presses, and checks the records that come back. Choices are answered with
 * e/2, input dialogs with e/4 and messages with r/4. One login serves all tests and its received
 * records pile up, so most tests count what is there and wait for one more. The slider test waits
 * for fixed counts instead and so depends on the input dialog test before it. The last test opens
 * and closes a server window with a small script.
 */
#include "krstest.h"

#include "dialogformactions.h"
#include "demoscript.h"
#include "dialogrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/gregler.h"
#include "view/elements/regler.h"
#include "view/windows/interactivedialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setTextField;
using TestRecords::textField;

// f/7 claiming fieldCount fields: "Meier", "Berlin" and a hidden one, then empty ones.
QByteArray inputDialog(quint32 window, quint8 fieldCount, quint8 flags = 0)
{
    const QList<QByteArray> contents = {"Meier", "Berlin", ""};
    const QList<quint8> kinds = {1, 1, 4};
    QList<DialogRecords::Field> fields;
    // No more than 16 entries are built, while the record still claims fieldCount: 40 gives 16
    // entries and a claim of 40. From the fourth field on, value() falls back to an empty text and
    // kind 1.
    for (int i = 0; i < qMin(int(fieldCount), 16); ++i)
        fields.append({"Feld " + QByteArray::number(i), contents.value(i), kinds.value(i, 1)});
    return DialogRecords::input(window, fields, 37, flags, fieldCount);
}

QByteArray choice(quint32 window)
{
    return DialogRecords::choice(window, {"Ja", "Nein", "Vielleicht"},
                                 {"Ja waehlen", "Nein waehlen", "Vielleicht waehlen"});
}

// A key as a person presses it: to whatever has the keyboard focus in the dialog.
void key(InteractiveDialog *dialog, Qt::Key pressed)
{
    // If nothing has the focus, or a widget outside this dialog has it, the key goes to the dialog
    // itself.
    QWidget *target = QApplication::focusWidget();
    QTest::keyClick(target && dialog->isAncestorOf(target) ? target : dialog, pressed);
}

QByteArray message(quint8 buttons, bool answer)
{
    QByteArray record = TestRecords::message(1, buttons, "Hinweis", "Der Satz ist gesperrt.");
    // Byte 10 tells the program whether the server wants an answer; it is set after the record is
    // built.
    record[10] = char(answer ? 0x01 : 0x00);
    return record;
}


// A form window the server shows as a dialog, 90 x 40 mm and centred on its parent, whose layout
// fills the room it is given: rule 1 opens it, rule 2 closes it.
const char *const AskedDialogScript = R"(
on e/2
  send w/1 3128
    i32 48 = 210
    u8 53 = 1
    u8 54 = 0x04
    u8 55 = 0x03
    u8 56 = 0x20
    u8 57 = 0x10
    i8 60 = 1
    f64 88 = 90
    f64 96 = 40
    text 120 128 = "Gefragt"
  send g/1 32
    u32 8 = 0x1
    i32 20 = 210
  send g/9 288
    u8 9 = 3
    u8 12 = 1
    i32 32 = 1
    i32 48 = 1
    i32 52 = 210
  send g/10 2392 utf8
    i8 9 = -1
    f64 72 = 80
    f64 80 = 6
    i32 40 = 1
    i32 44 = 210
    i32 48 = 1
    text 344 2048 = "Ein Fenster des Servers als Dialog."
  send f/10 16
    u8 8 = 1
    i32 12 = 210
on e/2
  send w/1 3128
    i32 48 = 210
    u8 53 = 2
)";

// Searches the top-level widgets for a server window dialog with this number. Hidden dialogs are
// passed over, so a null result also serves as proof that the dialog has closed.
InteractiveDialog *visibleServerDialog(uint window)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<InteractiveDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->dialogKind() == int(InteractiveDialog::ServerWindow)
            && dialog->windowId() == window)
            return dialog;
    }
    return nullptr;
}

} // namespace

class TstServerDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void inputDialogAnswersWithTheTypedFields();
    void choiceAnswersWithTheButtonPressed();
    void messageAnswers_data();
    void messageAnswers();
    void messageLargerThanTheScreenStaysOnIt_data();
    void messageLargerThanTheScreenStaysOnIt();
    void sliderAnswersWithItsValue();
    void moreFieldsThanTheAnswerHoldsAreCut();
    void serverWindowOpensAtItsAskedSizeAndPlace();

private:
    InteractiveDialog *waitForDialog();

    std::unique_ptr<TestServerLogin> m_login;
};

void TstServerDialogs::initTestCase()
{
    m_login = std::make_unique<TestServerLogin>(
        [](QSettings &settings) { settings.setValue(QStringLiteral("SYSTEM/LogThreshold"), 4); });
    // The program's own design: colours, fonts and the keys of the key functions.
    m_login->context()->loadModels();
    // The fixture makes RecordingViews; these tests want the program's real view.
    QVERIFY(m_login->startProgramInView());
}

void TstServerDialogs::cleanupTestCase()
{
    m_login.reset();
}

// Waits up to 30 seconds for a current dialog that is also visible and returns null if none comes,
// which the callers check. A dialog that is still open ends the wait at once, even if a newer
// record has just been sent.
InteractiveDialog *TstServerDialogs::waitForDialog()
{
    IssueManager *issues = m_login->app->issueManager();
    if (!QTest::qWaitFor([issues] { return issues->currentDialog() && issues->currentDialog()->isVisible(); }, 30000))
        return nullptr;
    return issues->currentDialog();
}

// A person fills the fields of the server's input dialog and presses its first button: the
// answer holds every field in its slot, and the hidden field's text stays out of the log.
void TstServerDialogs::inputDialogAnswersWithTheTypedFields()
{
    m_login->session->sendRecord(inputDialog(30, 3));
    InteractiveDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->dialogKind(), int(InteractiveDialog::InputDialog));
    QCOMPARE(dialog->issueTitle(), QStringLiteral("Adresse"));
    const QList<GFeld *> fields = dialog->fields();
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(0)->inputText(), QStringLiteral("Meier"));
    QCOMPARE(fields.at(0)->caption(), QStringLiteral("Feld 0"));
    QVERIFY(fields.at(2)->isPassword());

    // The field already holds "Meier"; the answer below must hold "Schulze" alone.
    DialogFormActions::type(fields.at(0), QStringLiteral("Schulze"), true);
    DialogFormActions::type(fields.at(2), QStringLiteral("geheim42"));
    DialogFormActions::press(*dialog, 0);

    QVERIFY(m_login->session->waitForRecord('e', 4));
    const QByteArray answer = m_login->session->receivedOf('e', 4).last();
    // A head of 16 bytes and 16 slots of 256 bytes each: 16 + 16 * 256 = 4112. Slot i starts at 16
    // + i * 256, whether or not the dialog has that many fields.
    QCOMPARE(answer.size(), 4112);
    QCOMPARE(TestRecords::lencOf(answer), 4112u);
    QCOMPARE(field<quint32>(answer, 8), 30u);
    // The answer counts buttons from 1: the first button, index 0 in the dialog, is sent as 1.
    QCOMPARE(field<quint32>(answer, 12), 1u);
    QCOMPARE(textField(answer, 16, 256), QByteArray("Schulze"));
    // A field nobody touched goes back with the text the server sent.
    QCOMPARE(textField(answer, 16 + 256, 256), QByteArray("Berlin"));
    QCOMPARE(textField(answer, 16 + 512, 256), QByteArray("geheim42"));
    QCOMPARE(textField(answer, 16 + 768, 256), QByteArray());

    // Waiting for the masked line first makes the next check meaningful: by then the answer has
    // been logged, so the missing text isn't just a log that hasn't been written yet.
    QTRY_VERIFY(m_login->fixture.log().contains(QStringLiteral("edialog.feldinh[2] = ********")));
    QVERIFY(!m_login->fixture.log().contains(QStringLiteral("geheim42")));
    QVERIFY(m_login->fixture.log().contains(QStringLiteral("edialog.feldinh[0] = Schulze")));
}

void TstServerDialogs::choiceAnswersWithTheButtonPressed()
{
    m_login->session->sendRecord(choice(31));
    InteractiveDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->dialogKind(), int(InteractiveDialog::Choice));
    QCOMPARE(dialog->messageText(), QStringLiteral("Soll der Satz gespeichert werden?"));
    GKnopf *second = dialog->buttons().value(1);
    QVERIFY(second);
    QCOMPARE(second->caption(), QStringLiteral("Nein"));
    QCOMPARE(second->recordToolTip(), QStringLiteral("Nein waehlen"));
    // Taken before the press, so that the wait below can't be met by an older e/2 record.
    const int before = m_login->session->receivedOf('e', 2).size();
    DialogFormActions::press(*dialog, 1);
    QVERIFY(m_login->session->waitForRecord('e', 2, before + 1));
    const QByteArray answer = m_login->session->receivedOf('e', 2).last();
    QCOMPARE(answer.size(), 368);
    QCOMPARE(field<quint32>(answer, 8), 31u);
    QCOMPARE(field<quint32>(answer, 12), 2u);
    QCOMPARE(quint8(answer.at(16)), quint8(5));
    // Everything behind byte 16 must be zero, here 368 - 17 = 351 bytes, so no leftover memory
    // goes out with the answer.
    QCOMPARE(answer.mid(17).count('\0'), answer.size() - 17);
}

void TstServerDialogs::messageAnswers_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("answerWanted");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected"); // knopf of r/4, -1: nothing goes out

    // Expected values count buttons from 1, while the number in "button2" is an index from 0,
    // hence 3 for it. Esc gives 2 where there are two buttons, and 0 where the only button is no
    // cancel button.
    QTest::newRow("return presses Ok") << 2 << true << "return" << 1;
    QTest::newRow("repeat button") << 3 << true << "button2" << 3;
    QTest::newRow("escape presses the cancel button") << 2 << true << "escape" << 2;
    QTest::newRow("escape without a cancel button") << 1 << true << "escape" << 0;
    QTest::newRow("no answer wanted") << 1 << false << "button0" << -1;
    // Differs from the case above only in the action: Esc is answered even if the server didn't
    // ask, a button press isn't.
    QTest::newRow("escape answers anyway") << 1 << false << "escape" << 0;
}

void TstServerDialogs::messageAnswers()
{
    QFETCH(int, buttons);
    QFETCH(bool, answerWanted);
    QFETCH(QString, action);
    QFETCH(int, expected);
    const int before = m_login->session->receivedOf('r', 4).size();
    m_login->session->sendRecord(message(quint8(buttons), answerWanted));
    InteractiveDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QVERIFY2(dialog->dialogKind() == int(InteractiveDialog::ServerMessage), qPrintable(dialog->issueTitle() + dialog->messageText()));
    QCOMPARE(dialog->buttons().size(), buttons);
    QCOMPARE(dialog->buttons().first()->caption(), m_login->context()->tr(61));
    QCOMPARE(dialog->messageText(), QStringLiteral("Der Satz ist gesperrt."));
    // The pointer becomes null when the dialog is deleted, so the wait below accepts both a hidden
    // and a deleted dialog without touching freed memory.
    QPointer<InteractiveDialog> guard(dialog);
    // Other actions are "button" and an index: mid(6) cuts off the word, so "button2" presses
    // button 2.
    if (action == QLatin1String("return"))
        key(dialog, Qt::Key_Return);
    else if (action == QLatin1String("escape"))
        key(dialog, Qt::Key_Escape);
    else
        DialogFormActions::press(*dialog, action.mid(6).toInt());
    QTRY_VERIFY(!guard || !guard->isVisible());
    if (expected < 0) {
        // A round trip through the server shows that nothing went out before it.
        m_login->session->sendRecord(message(1, true));
        InteractiveDialog *next = waitForDialog();
        QVERIFY(next);
        key(next, Qt::Key_Escape);
        QVERIFY(m_login->session->waitForRecord('r', 4, before + 1));
        // Only the second message may have been answered. An answer to the first would have gone
        // out earlier and made it before + 2. The 0 checked next is the one for Esc without a
        // cancel button.
        QCOMPARE(m_login->session->receivedOf('r', 4).size(), before + 1);
        QCOMPARE(quint8(m_login->session->receivedOf('r', 4).last().at(9)), quint8(0));
        return;
    }
    QVERIFY(m_login->session->waitForRecord('r', 4, before + 1));
    const QByteArray answer = m_login->session->receivedOf('r', 4).last();
    QCOMPARE(answer.size(), 36);
    QCOMPARE(quint8(answer.at(9)), quint8(expected));
}

void TstServerDialogs::messageLargerThanTheScreenStaysOnIt_data()
{
    QTest::addColumn<QByteArray>("text");
    // The first text asks for height, an "A" and 999 line breaks; the second asks for width, 1000
    // letters without a place to break the line.
    QTest::newRow("a line a character") << QByteArray(1000, '\n').replace(0, 1, "A");
    QTest::newRow("one long word") << QByteArray(1000, 'W');
}

// However much the text of a server's message asks for, the message opens on its screen, its
// least size too, and still answers its key.
void TstServerDialogs::messageLargerThanTheScreenStaysOnIt()
{
    QFETCH(QByteArray, text);
    m_login->session->sendRecord(TestRecords::message(1, 1, "Hinweis", text));
    InteractiveDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // The available area leaves out what the desktop reserves, such as a task bar, so the dialog
    // must fit into less than the full screen.
    const QRect room = screen->availableGeometry();
    QVERIFY2(dialog->width() <= room.width() && dialog->height() <= room.height(),
             qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                            .arg(dialog->width())
                            .arg(dialog->height())
                            .arg(room.width())
                            .arg(room.height())));
    QVERIFY(dialog->minimumWidth() <= room.width() && dialog->minimumHeight() <= room.height());
    QCOMPARE(dialog->buttons().size(), 1);
    QPointer<InteractiveDialog> guard(dialog);
    key(dialog, Qt::Key_Return);
    QTRY_VERIFY(!guard || !guard->isVisible());
}

void TstServerDialogs::sliderAnswersWithItsValue()
{
    // Flag 0x01 gives the input dialog a slider, whose starting value is the text at 1352.
    QByteArray record = inputDialog(32, 1, 0x01);
    setTextField(record, 1352, 256, "12,5");
    m_login->session->sendRecord(record);
    InteractiveDialog *dialog = waitForDialog();
    QVERIFY(dialog);
    GRegler *slider = dialog->slider();
    QVERIFY(slider);
    // The record's decimal comma is understood: "12,5" becomes 12.5. The answer writes two
    // decimals, "12,50", in the first field's slot.
    QCOMPARE(slider->value(), 12.5);
    DialogFormActions::press(*dialog, 0);
    // Counts every e/4 record since the login: the first came from
    // inputDialogAnswersWithTheTypedFields(), this is the second and the one further down the
    // third. A new test that causes e/4 records before this one changes these numbers.
    QVERIFY(m_login->session->waitForRecord('e', 4, 2));
    QCOMPARE(textField(m_login->session->receivedOf('e', 4).last(), 16, 256), QByteArray("12,50"));

    m_login->session->sendRecord(record);
    dialog = waitForDialog();
    QVERIFY(dialog && dialog->slider() && dialog->slider()->slider());
    Regler *handle = dialog->slider()->slider();
    // The key has to go to the handle inside the slider element, so that one gets the focus. One
    // step to the right adds 0.5, from 12.5 to 13.
    handle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(handle, Qt::Key_Right);
    DialogFormActions::press(*dialog, 1);
    QVERIFY(m_login->session->waitForRecord('e', 4, 3));
    const QByteArray answer = m_login->session->receivedOf('e', 4).last();
    // The second button is sent as 2, and the slider's value goes along with it just as with the
    // first.
    QCOMPARE(field<quint32>(answer, 12), 2u);
    QCOMPARE(textField(answer, 16, 256), QByteArray("13,00"));
}

// Sixteen fields fit the answer: the rest of a larger dialog is cut. Esc presses the button the
// server gave that key; without one it cancels with button 0.
void TstServerDialogs::moreFieldsThanTheAnswerHoldsAreCut()
{
    QByteArray record = inputDialog(33, 40);
    for (const quint8 escapeButton : {quint8(2), quint8(0)}) {
        // Byte 21 holds the key of a button: with 37 there Esc presses button 2, with 0 no button
        // has Esc and the answer names button 0.
        record[21] = char(escapeButton == 2 ? 37 : 0);
        m_login->session->sendRecord(record);
        InteractiveDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->fields().size(), 16);
        const int before = m_login->session->receivedOf('e', 4).size();
        key(dialog, Qt::Key_Escape);
        QVERIFY(m_login->session->waitForRecord('e', 4, before + 1));
        const QByteArray cancel = m_login->session->receivedOf('e', 4).last();
        QCOMPARE(field<quint32>(cancel, 8), 33u);
        QCOMPARE(field<quint32>(cancel, 12), quint32(escapeButton));
        // Cancelling still sends the contents of the fields.
        QCOMPARE(textField(cancel, 16, 256), QByteArray("Meier"));
        // The last slot starts at 16 + 15 * 256 = 3856 and ends with the record at 4112.
        QCOMPARE(textField(cancel, 16 + 15 * 256, 256), QByteArray());
        // The next round must not start while this dialog is open, or waitForDialog() could return
        // it instead of the new one.
        QTRY_VERIFY(!m_login->app->issueManager()->currentDialog());
    }
}

// The dialog takes the size its window record asks, not the screen its form was first laid out
// in, and opens centred on the program's window as the record says.
void TstServerDialogs::serverWindowOpensAtItsAskedSizeAndPlace()
{
    QString error;
    const std::optional<DemoScript> script = DemoScript::parse(AskedDialogScript, &error);
    QVERIFY2(script, qPrintable(error));
    // Sends all records of one rule together. The index counts from 0, so send(0) opens the dialog
    // and send(1) closes it.
    const auto send = [this, &script](int rule) {
        QList<QByteArray> records;
        for (const DemoScript::Record &record : script->rules().at(rule).records)
            records.append(DemoScript::build(record, QByteArray(), 1));
        m_login->session->sendRecords(records);
    };
    send(0);
    QTRY_VERIFY_WITH_TIMEOUT(visibleServerDialog(210), 30000);
    InteractiveDialog *dialog = visibleServerDialog(210);
    // The record gives millimetres; the context turns them into pixels with the same measure the
    // program uses, so the test holds no pixel size of its own.
    const QSize asked = m_login->context()->mmToPixelSize(90.0, 40.0);
    const QString sizes = QStringLiteral("%1 x %2, asked %3 x %4")
                              .arg(dialog->width())
                              .arg(dialog->height())
                              .arg(asked.width())
                              .arg(asked.height());
    // Its border and header come on top of what the window asks.
    QVERIFY2(dialog->width() >= asked.width() && dialog->width() < asked.width() * 5 / 4, qPrintable(sizes));
    QVERIFY2(dialog->height() >= asked.height() && dialog->height() < asked.height() * 2, qPrintable(sizes));
    // The parent may be a widget deep inside the program's window, so the comparison uses the
    // top-level window around it.
    const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QVERIFY(window);
    const QPoint offset = dialog->frameGeometry().center() - window->frameGeometry().center();
    // The two pixels leave room for rounding, as the centre of a rectangle is a whole pixel. The
    // distances across and down are added: 1 and 1 pass, 2 and 1 don't.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2 from the centre").arg(offset.x()).arg(offset.y())));
    send(1);
    QTRY_VERIFY(!visibleServerDialog(210));
}

KRS_TEST_MAIN(TstServerDialogs)
#include "tst_serverdialogs.moc"
