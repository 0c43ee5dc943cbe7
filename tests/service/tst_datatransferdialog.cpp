#include "krstest.h"

#include "asidelook.h"
#include "contextfixture.h"
#include "screeninput.h"
#include "screenshots.h"
#include "typingwindow.h"
#include "xvfbdisplay.h"

#include "service/datatransferdialog.h"
#include "view/elements/styledbutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Answers the next modal message box with the given button, once it is shown.
void answerNextBox(QMessageBox::StandardButton button)
{
    QTimer::singleShot(0, [button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(button);
            return;
        }
        box->button(button)->click();
    });
}

// The message box shown and visible, if one is.
QMessageBox *shownBox()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *shown = qobject_cast<QMessageBox *>(widget); shown && shown->isVisible())
            return shown;
    }
    return nullptr;
}

} // namespace

class TstDataTransferDialog : public QObject
{
    Q_OBJECT

private slots:
    void builtHidden();
    void closesAfterLastValue();
    void furtherValueKeepsItOpen();
    void valuesReachTheBarAsTheyCome();
    void closeQuestion_data();
    void closeQuestion();
    void closeAfterSuccessDoesNotAsk();
    void successWithoutLastValueCloses();
    void cancelButtonKeepsData();
    void failureAndCancelReject();
    void messagesOfOtherTypesShowNothing();
    void unaskedMessageWaitsBesideTyping_data();
    void unaskedMessageWaitsBesideTyping();
    void answeredMessageGivesTheKeysBack_data();
    void answeredMessageGivesTheKeysBack();
};

void TstDataTransferDialog::builtHidden()
{
    DataTransferDialog dialog(nullptr);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("KRS Filetransfere"));
    // A transfer the person asked for (the self-update) shows and activates its window.
    QVERIFY(!dialog.isUnasked());
    QCOMPARE(dialog.textLabel()->text(), QStringLiteral(" Loading files..."));
    // The client's own button, drawn in its button design.
    QCOMPARE(dialog.cancelButton()->caption(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.cancelButton()->shortcut(), QKeySequence(Qt::Key_Percent));
    QCOMPARE(dialog.cancelButton()->toolTipText(),
             QStringLiteral(" Cancel the transfer and keep the previously received data."));
}

void TstDataTransferDialog::closesAfterLastValue()
{
    DataTransferDialog dialog(nullptr);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.processStartTransfer(krsGlobals::Download, 1000, 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.progressBar()->maximum(), 1000);
    dialog.processValueChanged(10, false);
    dialog.processValueChanged(500, false);
    QVERIFY(!dialog.isAcceptTimerActive());
    dialog.processValueChanged(1000, true);
    QCOMPARE(dialog.progressBar()->value(), 1000);
    QVERIFY(dialog.isAcceptTimerActive());
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
}

void TstDataTransferDialog::furtherValueKeepsItOpen()
{
    DataTransferDialog dialog(nullptr);
    dialog.processStartTransfer(krsGlobals::Upload, 100, 0);
    dialog.processValueChanged(50, true);
    QVERIFY(dialog.isAcceptTimerActive());
    dialog.processValueChanged(60, false);
    QVERIFY(!dialog.isAcceptTimerActive());
    QVERIFY(dialog.isVisible());
}

// A transfer reports every chunk; the bar shows each value as it comes, the last one too.
void TstDataTransferDialog::valuesReachTheBarAsTheyCome()
{
    DataTransferDialog dialog(nullptr);
    dialog.processStartTransfer(krsGlobals::Download, 100000, 0);
    QSignalSpy changes(dialog.progressBar(), &QProgressBar::valueChanged);
    for (uint value = 50; value <= 50000; value += 50) {
        dialog.processValueChanged(value, false);
        QCOMPARE(dialog.progressBar()->value(), int(value));
    }
    QCOMPARE(changes.count(), 1000);
    dialog.processValueChanged(100000, true);
    QCOMPARE(dialog.progressBar()->value(), 100000);
    QCOMPARE(changes.count(), 1001);
}

void TstDataTransferDialog::closeQuestion_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("cancels");
    QTest::addColumn<bool>("keepData");
    QTest::addColumn<int>("result");
    QTest::newRow("cancel keeps the data") << int(QMessageBox::Cancel) << 1 << true << int(QDialog::Rejected);
    QTest::newRow("discard deletes it") << int(QMessageBox::Discard) << 1 << false << int(QDialog::Rejected);
    QTest::newRow("no goes on") << int(QMessageBox::No) << 0 << false << -1;
}

void TstDataTransferDialog::closeQuestion()
{
    QFETCH(int, button);
    QFETCH(int, cancels);
    QFETCH(bool, keepData);
    QFETCH(int, result);
    DataTransferDialog dialog(nullptr);
    QSignalSpy cancel(&dialog, &DataTransferDialog::notifyCancelTransfer);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.processStartTransfer(krsGlobals::Download, 100, 0);
    answerNextBox(QMessageBox::StandardButton(button));
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(cancel.count(), cancels);
    if (cancels)
        QCOMPARE(cancel.first().first().toBool(), keepData);
    QCOMPARE(rejected.count(), result == int(QDialog::Rejected) ? 1 : 0);
}

void TstDataTransferDialog::closeAfterSuccessDoesNotAsk()
{
    DataTransferDialog dialog(nullptr);
    QSignalSpy cancel(&dialog, &DataTransferDialog::notifyCancelTransfer);
    dialog.processStartTransfer(krsGlobals::Download, 100, 0);
    dialog.processTransferSuccess();
    QVERIFY(dialog.isVisible());
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(cancel.count(), 0);
}

// A transfer that ends without a value marked last (the server finds the local copy current, or
// a worker reports no progress at all) still takes its dialog away; values that come after the
// success show it again until their own last one.
void TstDataTransferDialog::successWithoutLastValueCloses()
{
    DataTransferDialog dialog(nullptr);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.processStartTransfer(krsGlobals::Download, 0, 0);
    QVERIFY(dialog.isVisible());
    dialog.processTransferSuccess();
    QVERIFY(dialog.isAcceptTimerActive());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));

    // An upload's progress reaches the dialog after the worker's success.
    dialog.processStartTransfer(krsGlobals::Upload, 100, 0);
    dialog.processTransferSuccess();
    dialog.processValueChanged(40, false);
    QVERIFY(!dialog.isAcceptTimerActive());
    QVERIFY(dialog.isVisible());
    dialog.processValueChanged(100, true);
    QVERIFY(dialog.isAcceptTimerActive());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(dialog.progressBar()->value(), 100);
}

void TstDataTransferDialog::cancelButtonKeepsData()
{
    // The button takes its size from the context's button design.
    const ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    fixture.context()->loadModels();
    DataTransferDialog dialog(fixture.context());
    QSignalSpy cancel(&dialog, &DataTransferDialog::notifyCancelTransfer);
    dialog.processStartTransfer(krsGlobals::Download, 100, 0);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.cancelButton()->size().isEmpty());
    QVERIFY(Screenshots::keepWidget(&dialog, QStringLiteral("datatransferdialog_running")));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(cancel.count(), 1);
    QCOMPARE(cancel.first().first().toBool(), true);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.progressBar()->isEnabled());
    QCOMPARE(dialog.textLabel()->text(), QStringLiteral("Cancel"));
    dialog.resumeTransfer();
    QVERIFY(dialog.progressBar()->isEnabled());
}

void TstDataTransferDialog::failureAndCancelReject()
{
    DataTransferDialog dialog(nullptr);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.processStartTransfer(krsGlobals::Download, 100, 0);
    dialog.processTransferFailed(5);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(rejected.count(), 1);
    // Failed: closing does not ask any more (a question box would block here).
    dialog.show();
    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(rejected.count(), 2);

    dialog.processStartTransfer(krsGlobals::Download, 100, 0);
    dialog.processTransferCanceled();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(rejected.count(), 3);
}

void TstDataTransferDialog::messagesOfOtherTypesShowNothing()
{
    DataTransferDialog dialog(nullptr);
    dialog.showMessage(QStringLiteral("nur zum Debuggen"), krsGlobals::Debug);
    dialog.showMessage(QString(), krsGlobals::Error);
    QVERIFY(!QApplication::activeModalWidget());
    // A shown type is a modal box with one OK button.
    answerNextBox(QMessageBox::Ok);
    dialog.showMessage(QStringLiteral("Achtung"), krsGlobals::Warning);
    QVERIFY(!QApplication::activeModalWidget());
}

void TstDataTransferDialog::unaskedMessageWaitsBesideTyping_data()
{
    QTest::addColumn<bool>("unasked");
    QTest::addColumn<bool>("typing"); // the keyboard is in a text field, else on a button
    QTest::addColumn<bool>("aside");
    QTest::newRow("unasked while typing") << true << true << true;
    QTest::newRow("unasked, the keyboard on a button") << true << false << false;
    QTest::newRow("asked while typing") << false << true << false;
}

// A message of a transfer the server pushed, while the person types, waits beside their window:
// it blocks nothing, and nothing typed answers it. Otherwise it is the modal box with its OK.
// (That the keyboard stays in the field only a real window system shows: see the editor's screen
// test.)
void TstDataTransferDialog::unaskedMessageWaitsBesideTyping()
{
    QFETCH(bool, unasked);
    QFETCH(bool, typing);
    QFETCH(bool, aside);
    TypingWindow window;
    QVERIFY(window.showWithKeys(typing));

    DataTransferDialog dialog(nullptr, &window);
    dialog.setUnasked(unasked);
    bool modal = false;
    QTimer::singleShot(0, [&modal] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            modal = true;
            box->button(QMessageBox::Ok)->click();
        }
    });
    dialog.showMessage(QStringLiteral("Die Übertragung wird aufgegeben."), krsGlobals::Error);
    QCOMPARE(modal, !aside);
    if (!aside)
        return;
    QMessageBox *box = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *shown = qobject_cast<QMessageBox *>(widget); shown && shown->isVisible())
            box = shown;
    }
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Die Übertragung wird aufgegeben."));
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(Screenshots::keepWidget(box, QStringLiteral("datatransferdialog_message_beside")));
    QPointer<QMessageBox> closed(box);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!closed);
}

void TstDataTransferDialog::answeredMessageGivesTheKeysBack_data()
{
    QTest::addColumn<int>("cursor");   // after moving it from the field's start
    QTest::addColumn<int>("selected"); // characters selected from there on
    QTest::addColumn<QString>("after"); // the field once "X" is typed there
    QTest::newRow("the cursor inside the text") << 6 << 0 << QStringLiteral("AnfangX Ende weiter");
    QTest::newRow("a word selected") << 7 << 4 << QStringLiteral("Anfang X weiter");
}

// A message of a transfer the server pushed comes while the person types in a field, with real
// keys on the X server: the letters typed after it still land in the field, the message waits
// above the person's window also once they clicked that window again, and answered with Return
// after a click on it, it gives the keys back to the field, the cursor and the selection as they
// were.
void TstDataTransferDialog::answeredMessageGivesTheKeysBack()
{
    QFETCH(int, cursor);
    QFETCH(int, selected);
    QFETCH(QString, after);
    ScreenInput screen(QStringLiteral("datatransferdialog_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestKeyboard &keys = screen.keyboard();
    TypingWindow window;
    window.setWindowTitle(QStringLiteral("Formular"));
    window.setGeometry(100, 100, 500, 160);
    QVERIFY(window.showWithKeys(true));
    QLineEdit *field = window.field();
    QVERIFY(keys.type(QStringLiteral("Anfang Ende")));
    QTRY_COMPARE(field->text(), QStringLiteral("Anfang Ende"));

    DataTransferDialog dialog(nullptr, &window);
    dialog.setUnasked(true);
    dialog.showMessage(QStringLiteral("Die Übertragung wird aufgegeben."), krsGlobals::Error);
    QPointer<QMessageBox> box = shownBox();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QVERIFY(keys.type(QStringLiteral(" weiter")));
    // A message that took the keyboard took the letters too, and the blank answered it.
    const QString typed = QStringLiteral("Anfang Ende weiter");
    const bool settled = QTest::qWaitFor([&] { return field->text() == typed || !box || box->isActiveWindow(); },
                                         KrsTest::stretchedWait(10000));
    QVERIFY2(settled && field->text() == typed,
             qPrintable(QStringLiteral("the field holds \"%1\"; the message %2")
                            .arg(field->text(), !box                     ? QStringLiteral("was answered")
                                                : box->isActiveWindow() ? QStringLiteral("has the keyboard")
                                                                         : QStringLiteral("waits"))));
    QVERIFY2(!box->isActiveWindow(), "the message took the keyboard");
    QString look = AsideLook::problem(box, &window);
    QVERIFY2(look.isEmpty(), qPrintable(look));

    // The person clicks their window again beside the field, where the message leaves it free,
    // and puts the cursor in place.
    QPoint free(4, 4);
    for (const QPoint corner : {QPoint(4, 4), QPoint(window.width() - 4, 4), QPoint(4, window.height() - 4),
                                QPoint(window.width() - 4, window.height() - 4)}) {
        if (!box->frameGeometry().adjusted(-4, -4, 4, 4).contains(window.mapToGlobal(corner))) {
            free = corner;
            break;
        }
    }
    screen.clickAt(&window, free);
    QVERIFY(keys.tap("Home"));
    for (int step = 0; step < cursor; ++step)
        QVERIFY(keys.tap("Right"));
    for (int step = 0; step < selected; ++step)
        QVERIFY(keys.tapWithShift("Right"));
    QTRY_COMPARE(field->cursorPosition(), cursor + selected);
    const QString selection = field->selectedText();
    QCOMPARE(selection.size(), selected);
    look = AsideLook::problem(box, &window);
    QVERIFY2(look.isEmpty(), qPrintable(look));
    QVERIFY(Screenshots::keep(&window, QStringLiteral("datatransferdialog_message_above_the_field")));

    screen.clickAt(box, QPoint(box->width() / 2, box->height() / 4));
    QTRY_VERIFY(box && box->isActiveWindow());
    QVERIFY(keys.tap("Return"));
    QTRY_VERIFY(!box);
    QString instead;
    QVERIFY2(window.keysBackAt(cursor + selected, selection, &instead), qPrintable(instead));
    // The next letter lands there: after the cursor, or in place of the selection.
    QVERIFY(keys.type(QStringLiteral("X")));
    QTRY_COMPARE(field->text(), after);
}

KRS_TEST_MAIN_XVFB_BOTH(TstDataTransferDialog)
#include "tst_datatransferdialog.moc"
