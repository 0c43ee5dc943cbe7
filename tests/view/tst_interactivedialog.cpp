/*
 * Drives InteractiveDialog through its three sources of content: a server record given at
 * construction, a record processed later, and an InteractionModel raised by the client. Most tests
 * put a FakeContent inside the dialog, open it, then press a key or button or emit an event as a
 * form would. They check the outcome through signal spies, the chosen answer and the child widgets
 * found by object name. Small helpers lay out raw event and message records byte by byte, so their
 * offsets must agree with the record classes. The last tests compare size and position with values
 * computed from the real screen, margins and header.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "records/zwqrecords.h"
#include "view/contentwindowbase.h"
#include "view/framewidget.h"
#include "view/interactivedialog.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSignalSpy>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

// A content window that records what the dialog hands it and emits events like a form.
class FakeContent : public QWidget, public ContentWindowBase
{
    Q_OBJECT

public:
    FakeContent() : ContentWindowBase(10, 0, nullptr, 0) {}
    QString tabName() const override { return QStringLiteral("tab_fake"); }
    bool isFixedSize(Qt::Orientation) const override { return false; }
    // A default-constructed QSize is invalid, so a test that leaves the wish unset gets the
    // ordinary widget hint; the size and placement tests set it to force exact dimensions.
    QSize sizeHint() const override { return wished.isValid() ? wished : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return least.isValid() ? least : QWidget::minimumSizeHint(); }
    uint widgetId() const override { return m_windowId; }
    int appId() const override { return 0; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    GlobalContext *context() const override { return globalContext; }
    void setWindowRecord(const char *) override {}
    const char *windowRecord() const override { return nullptr; }
    void setWindowId(uint windowId) override { m_windowId = windowId; }
    void setContentAlignment(Qt::Alignment) override {}
    // The cancel test expects this same 7 at byte 16 of the event the dialog sends, so both must
    // change together.
    uchar eventSourceType() const override { return 7; }
    bool showContent() override
    {
        ++shows;
        return true;
    }
    void repaintContent(QList<QObject *> *) override {}
    void setFocusSuspended(bool value) override { suspended = value; }
    // Notes each record as its kind letter followed by its decimal number: 'f' with command 8
    // becomes "f8". It accepts whatever arrives and leaves the error text untouched, so a failure
    // seen by a test comes from the dialog.
    bool processIncomingData(ZWQobject *package, QString &) override
    {
        received.append(QByteArray(1, package->cmgr()) + QByteArray::number(package->cmd()));
        return true;
    }

    QList<QByteArray> received;
    QSize wished;
    QSize least;
    // Stays null unless a test sets it; tests that need texts from a context use a FrameWidget or
    // fill this in.
    GlobalContext *globalContext = nullptr;
    int shows = 0;
    bool suspended = false;

signals:
    void sendEvent(const bcallTyp &event);
    void showWindow();

private:
    uint m_windowId = 10;
};

// Lays out an event after its 8-byte header: window id at 8, evsub at 12, both in the machine's
// own byte order, and the source type as one byte at 16.
bcallTyp eventRecord(quint32 windowId, quint32 evsub, quint8 sourceType)
{
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    std::memcpy(event.bytes + 8, &windowId, 4);
    std::memcpy(event.bytes + 12, &evsub, 4);
    event.bytes[16] = char(sourceType);
    return event;
}

// Counterpart of eventRecord for reading a field back; memcpy avoids alignment and aliasing
// trouble when reading from raw bytes.
quint32 u32(const bcallTyp &record, int offset)
{
    quint32 value = 0;
    std::memcpy(&value, record.bytes + offset, 4);
    return value;
}

// Finds a button by the object name the dialog gives it, such as "button0". The result is null
// when there is none, and the callers use it directly, so the index must belong to a button that
// was built.
QPushButton *button(InteractiveDialog &dialog, int index)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("button%1").arg(index));
}

QWidget *dialogHeader(InteractiveDialog &dialog)
{
    return dialog.findChild<QWidget *>(QStringLiteral("InteractiveDialogHeader"));
}

// The border zone around header and content, where the mouse resizes the dialog.
int dialogMargin(InteractiveDialog &dialog)
{
    // The left margin stands for all four sides in the size calculations below, which relies on
    // the layout using equal margins.
    return dialogHeader(dialog)->parentWidget()->layout()->contentsMargins().left();
}

// Builds a message record of 1104 bytes: length first, 'f' and 3 at bytes 4 and 5, the title at 16
// and the text at 80. The zero fill supplies the terminator that strlen leaves out, so the text
// may have at most 1104 - 80 - 1 = 1023 bytes.
QByteArray messageRecord(const char *text)
{
    QByteArray command(1104, '\0');
    const quint32 length = 1104;
    std::memcpy(command.data(), &length, 4);
    command[4] = 'f';
    command[5] = 3;
    command[9] = 2;
    std::memcpy(command.data() + 16, "Titel", 5);
    std::memcpy(command.data() + 80, text, std::strlen(text));
    return command;
}

} // namespace

// Lets the answer list travel through a QVariant, which addColumn and QFETCH need; it must stand
// at global scope and before the first use.
Q_DECLARE_METATYPE(InteractionModel::AnswerList)

class TstInteractiveDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverWindowPassesEventsOn();
    void serverWindowCancelsWithEsc();
    // Qt Test runs the slot with the _data suffix first and then calls the test of the same name
    // once for each row.
    void localMessageAnswers_data();
    void localMessageAnswers();
    void inputAnswersFollowTheFields();
    void contentEventsOfBuiltForm_data();
    void contentEventsOfBuiltForm();
    void modelWithRecordGoesToContent();
    void secondModalRunAnswersMinusOne();
    void issueTitleFromMessageRecord();
    void focusSuspensionReachesContent();
    void numberedIssueShowsItsTextAndSymbol();
    void inputDialogKeepsSixteenFields();
    void convertedFieldShowsItsValue_data();
    void convertedFieldShowsItsValue();
    void sizeKeepsTheDialogOnItsScreen_data();
    void sizeKeepsTheDialogOnItsScreen();
    void messageIsAsLargeAsItsText();
    void placementFollowsTheKindAndThePress_data();
    void placementFollowsTheKindAndThePress();
};

void TstInteractiveDialog::initTestCase()
{
    // Signal spies store arguments as QVariants, so the type has to be known by name before the
    // first spy on sendEvent is made.
    qRegisterMetaType<bcallTyp>();
}

// The constructor hands the opening record to the content at once, and later records take the same
// way. An event from the content leaves the dialog unaltered, and the dialog stays open because
// the server decides what follows.
void TstInteractiveDialog::serverWindowPassesEventsOn()
{
    // Declared before the dialog so that it is destroyed after it, since the dialog is given
    // pointers to it.
    QWidget page;
    auto *content = new FakeContent; // re-parented into the dialog
    ZWQbcflist list;
    InteractiveDialog dialog(&list, content, &page, &page);
    QCOMPARE(content->received, QList<QByteArray>{QByteArray("f8")});
    // window() climbs to the top-level widget, so the content may sit in an inner container and
    // still belong to the dialog.
    QCOMPARE(content->parentWidget()->window(), &dialog);
    QCOMPARE(dialog.dialogKind(), int(InteractiveDialog::ServerWindow));

    ZWQbcflistfkt row;
    QString error;
    QVERIFY(dialog.processIncomingData(&row, error));
    QCOMPARE(content->received.last(), QByteArray("f9"));

    QSignalSpy sent(&dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(&dialog, &InteractiveDialog::closed);
    dialog.openDialog();
    QVERIFY(dialog.isVisible());
    QCOMPARE(content->shows, 1);
    const bcallTyp rowChosen = eventRecord(10, 4711, 7);
    emit content->sendEvent(rowChosen);
    QCOMPARE(sent.count(), 1);
    // All 368 bytes are compared, so a changed header or source type would show as well as a
    // changed window id.
    QCOMPARE(std::memcmp(sent.at(0).at(0).value<bcallTyp>().bytes, rowChosen.bytes, 368), 0);
    QCOMPARE(closed.count(), 0);
    QVERIFY(dialog.isVisible());
}

void TstInteractiveDialog::serverWindowCancelsWithEsc()
{
    QWidget page;
    auto *content = new FakeContent;
    // Differs from the default id of 10, which shows that the cancel event takes its window id
    // from the content.
    content->setWindowId(20);
    ZWQbcflist list;
    InteractiveDialog dialog(&list, content, &page, &page);
    QSignalSpy sent(&dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(&dialog, &InteractiveDialog::closed);
    dialog.openDialog();
    // The key event is delivered synchronously, so the signals and the hidden state can be checked
    // without waiting.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(sent.count(), 1);
    const bcallTyp cancel = sent.at(0).at(0).value<bcallTyp>();
    QCOMPARE(cancel.header().cmgr, 'e');
    QCOMPARE(int(cancel.header().cmd), 2);
    QCOMPARE(u32(cancel, 8), 20u);
    // Esc is reported to the server as evsub 0.
    QCOMPARE(u32(cancel, 12), 0u);
    QCOMPARE(int(quint8(cancel.bytes[16])), 7);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog.isVisible());
}

void TstInteractiveDialog::localMessageAnswers_data()
{
    QTest::addColumn<InteractionModel::AnswerList>("answers");
    QTest::addColumn<int>("press"); // button index, -1 for Esc
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("firstCaption");

    // Without answers the dialog offers a single Ok that answers 1; Esc answers 0 whether or not
    // answers are given.
    QTest::newRow("plain message, Ok") << InteractionModel::AnswerList() << 0 << 1 << "Ok";
    QTest::newRow("plain message, Esc") << InteractionModel::AnswerList() << -1 << 0 << "Ok";
    const InteractionModel::AnswerList yesNo{{QStringLiteral("Ja"), 6}, {QStringLiteral("Nein"), 7}};
    // The caption column describes button 0, not the pressed one, so it stays "Ja" although button
    // 1 is pressed and answers 7.
    QTest::newRow("question, second answer") << yesNo << 1 << 7 << "Ja";
    QTest::newRow("question, first answer") << yesNo << 0 << 6 << "Ja";
    QTest::newRow("question, Esc") << yesNo << -1 << 0 << "Ja";
}

void TstInteractiveDialog::localMessageAnswers()
{
    QFETCH(InteractionModel::AnswerList, answers);
    QFETCH(int, press);
    QFETCH(int, expected);
    QFETCH(QString, firstCaption);

    QWidget page;
    page.show();
    InteractionModel model(QStringLiteral("Frage"), QStringLiteral("Wirklich beenden?"), answers, 6, 0, 0);
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    QSignalSpy sent(&dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(&dialog, &InteractiveDialog::closed);
    QString error;
    QVERIFY(dialog.processInteractionModel(model, error));
    QCOMPARE(dialog.issueTitle(), QStringLiteral("Frage"));
    QCOMPARE(button(dialog, 0)->text(), firstCaption);

    dialog.openDialog();
    QVERIFY(dialog.isVisible());
    if (press < 0)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(button(dialog, press), Qt::LeftButton);
    QCOMPARE(dialog.chosenAnswer(), expected);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(sent.count(), 0); // nobody to answer for a message raised by the client
}

void TstInteractiveDialog::inputAnswersFollowTheFields()
{
    QWidget page;
    QList<InteractionAnswer> options;
    // The second argument selects the kind of field: the 4 yields an edit with password echo, as
    // checked below.
    options << InteractionAnswer(QStringLiteral("Name"), 1, QVariant(), QStringLiteral("Meier"))
            << InteractionAnswer(QStringLiteral("Kennwort"), 4, QVariant(), QString());
    InteractionModel model(QStringLiteral("Anmelden"), options, QStringLiteral("Bitte eingeben"));
    InteractiveDialog dialog(new FakeContent, &page, &page);
    QString error;
    QVERIFY(dialog.processInteractionModel(model, error));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("answer0"));
    auto *secret = dialog.findChild<QLineEdit *>(QStringLiteral("answer1"));
    QVERIFY(name && secret);
    QCOMPARE(name->text(), QStringLiteral("Meier"));
    QCOMPARE(secret->echoMode(), QLineEdit::Password);

    // execForAnswers blocks in its own event loop, so the input is queued beforehand; the zero
    // timer fires once that loop runs.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(secret, QStringLiteral("geheim"));
        QTest::mouseClick(button(dialog, 0), Qt::LeftButton);
    });
    const QStringList answers = dialog.execForAnswers();
    // Answers come in field order, and the prefilled "Meier" is returned although nobody typed in
    // that field.
    QCOMPARE(answers, (QStringList{QStringLiteral("Meier"), QStringLiteral("geheim")}));
}

void TstInteractiveDialog::contentEventsOfBuiltForm_data()
{
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<bool>("closes");
    QTest::newRow("field editing keeps it open") << 12 << false;
    QTest::newRow("button press closes") << 9 << true;
}

// Without a server record the dialog judges the content's events itself: source type 9 closes it
// and turns evsub 3 into the chosen answer, while source type 12 leaves it open.
void TstInteractiveDialog::contentEventsOfBuiltForm()
{
    QFETCH(int, sourceType);
    QFETCH(bool, closes);
    QWidget page;
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    QSignalSpy closed(&dialog, &InteractiveDialog::closed);
    dialog.openDialog();
    emit content->sendEvent(eventRecord(0, 3, quint8(sourceType)));
    QCOMPARE(closed.count(), closes ? 1 : 0);
    QCOMPARE(dialog.isVisible(), !closes);
    if (closes)
        QCOMPARE(dialog.chosenAnswer(), 3);
}

void TstInteractiveDialog::modelWithRecordGoesToContent()
{
    QWidget page;
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    InteractionModel model(QStringLiteral("Liste"), QString());
    model.setPackage(QSharedPointer<ZWQobject>(new ZWQbcflist));
    QString error;
    QVERIFY(dialog.processInteractionModel(model, error));
    QCOMPARE(content->received, QList<QByteArray>{QByteArray("f8")});
    // The list record went to the content, so the dialog must not have built a form of its own.
    QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("InteractiveDialogForm")));

    // A server message is built into the dialog's own form instead.
    InteractionModel message(QStringLiteral("Meldung"), QString());
    message.setPackage(QSharedPointer<ZWQobject>(new ZWQbcfmelde));
    QVERIFY(dialog.processInteractionModel(message, error));
    // The count is still 1, which proves that the message was not handed to the content as well.
    QCOMPARE(content->received.size(), 1);
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("InteractiveDialogForm")));
    QCOMPARE(dialog.dialogKind(), int(InteractiveDialog::ServerMessage));

    // With no content there is nobody to take the list record, so the model is refused with an
    // error text.
    InteractiveDialog empty(nullptr, &page, &page);
    QVERIFY(!empty.processInteractionModel(model, error));
    QVERIFY(!error.isEmpty());
}

void TstInteractiveDialog::secondModalRunAnswersMinusOne()
{
    QWidget page;
    InteractiveDialog dialog(new FakeContent, &page, &page);
    QString error;
    QVERIFY(dialog.processInteractionModel(InteractionModel(QStringLiteral("T"), QStringLiteral("x")), error));
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(button(dialog, 0), Qt::LeftButton); });
    QCOMPARE(dialog.execDialog(), 1);
    // The second run must return at once without entering an event loop: the timer's click is
    // spent, and nothing else would end the loop.
    QCOMPARE(dialog.execDialog(), -1);
}

void TstInteractiveDialog::issueTitleFromMessageRecord()
{
    QWidget page;
    InteractiveDialog dialog(new FakeContent, &page, &page);
    QByteArray command(1104, '\0');
    const quint32 length = 1104;
    std::memcpy(command.data(), &length, 4);
    command[4] = 'f';
    command[5] = 3;
    std::memcpy(command.data() + 16, "Titel", 5);
    std::memcpy(command.data() + 80, "Datei fehlt", 11);
    ZWQbcfmelde message(command.constData());
    dialog.setIssueTitle(&message);
    // The record holds "Titel" at 16 and "Datei fehlt" at 80; the issue title is taken from the
    // text, not from the title field.
    QCOMPARE(dialog.issueTitle(), QStringLiteral("Datei fehlt"));
}

void TstInteractiveDialog::focusSuspensionReachesContent()
{
    QWidget page;
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    dialog.setFocusSuspended(true);
    QVERIFY(content->suspended);
    dialog.setFocusSuspended(false);
    QVERIFY(!content->suspended);
}

// An issue raised by number shows the numbered text of the chosen language with its detail,
// the symbol of its kind, and the Ok button's text from the same table.
void TstInteractiveDialog::numberedIssueShowsItsTextAndSymbol()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25, 500.0, 0, 1);
    QWidget page;
    // A real FrameWidget is used because it carries the context with the text table, which
    // FakeContent leaves null by default.
    InteractiveDialog dialog(new FrameWidget(0, 0, context, 1), &page, &page);
    const InteractionModel issue(213, krsGlobals::Error, QStringLiteral("Fenster 7"));
    QString error;
    QVERIFY(dialog.processInteractionModel(issue, error));
    // Checked first because startsWith succeeds for an empty string, so a missing text would make
    // the next check meaningless.
    QVERIFY(!context->trl(213).isEmpty());
    QVERIFY2(dialog.messageText().startsWith(context->trl(213)), qPrintable(dialog.messageText()));
    QVERIFY(dialog.messageText().endsWith(QStringLiteral("Fenster 7")));
    QCOMPARE(dialog.issueTitle(), context->tr(213));
    QCOMPARE(button(dialog, 0)->text(), context->tr(61));
    const QLabel *symbol = dialog.findChild<QLabel *>(QStringLiteral("InteractiveDialogSymbol"));
    QVERIFY(symbol);
    QVERIFY(!symbol->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(dialog.messageKind(), 0);
}

// The answer of an input dialog has sixteen slots: a record announcing more fields shows
// sixteen.
void TstInteractiveDialog::inputDialogKeepsSixteenFields()
{
    ContextFixture fixture;
    QWidget page;
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QByteArray command(5448, '\0');
    const quint32 length = 5448;
    std::memcpy(command.data(), &length, 4);
    command[4] = 'f';
    command[5] = 7;
    command[18] = 1;
    // Announces 40 fields, more than the sixteen that the record has room for.
    command[19] = char(40);
    // Bytes 280 to 295 hold one content length per field, so the loop ends where the decimals
    // begin at 296.
    for (int i = 0; i < 16; ++i)
        command[280 + i] = 10;
    ZWQbcfdialog record(command.constData());
    QString error;
    QVERIFY(dialog.processIncomingData(&record, error));
    QCOMPARE(dialog.fields().size(), InteractiveDialog::maxFields);
}

void TstInteractiveDialog::convertedFieldShowsItsValue_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("fails");
    // The digits 123456 with two decimals are 1234.56, shown with a point between thousands and a
    // decimal comma.
    QTest::newRow("digits with two decimals") << 5 << QByteArray("000123456") << 2 << "1.234,56" << false;
    QTest::newRow("whole number") << 5 << QByteArray("0000042") << 0 << "42" << false;
    // Twenty nines cannot be converted, so the raw digits stay visible and an issue is raised
    // instead of showing a wrong number.
    QTest::newRow("more digits than a number holds")
        << 5 << QByteArray(20, '9') << 2 << QString(20, QLatin1Char('9')) << true;
    // For kind 1 the digits are not converted: the decimals are ignored and the leading zeros
    // stay.
    QTest::newRow("text field keeps its text") << 1 << QByteArray("000123456") << 2 << "000123456" << false;
}

void TstInteractiveDialog::convertedFieldShowsItsValue()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, content);
    QFETCH(int, decimals);
    QFETCH(QString, shown);
    QFETCH(bool, fails);
    ContextFixture fixture;
    QWidget page;
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QSignalSpy issues(&dialog, &InteractiveDialog::showIssue);
    QByteArray command(5448, '\0');
    const quint32 length = 5448;
    std::memcpy(command.data(), &length, 4);
    command[4] = 'f';
    command[5] = 7;
    command[18] = 1;
    command[19] = 2;
    // Field 0 is the one under test, field 1 a plain text field after it.
    command[280] = char(content.size());
    // Length, decimals and kind are arrays of sixteen bytes at 280, 296 and 312; a field's own
    // byte is the base plus its index.
    command[296] = char(decimals);
    command[312] = char(kind);
    std::memcpy(command.data() + 1352, content.constData(), size_t(content.size()));
    command[281] = 5;
    // Contents lie 256 bytes apart from 1352 on, so field 1 starts at 1608 and the sixteenth ends
    // at 1352 + 16 * 256 = 5448, the record's length.
    std::memcpy(command.data() + 1352 + 256, "Hallo", 5);
    ZWQbcfdialog record(command.constData());
    QString error;
    QVERIFY(dialog.processIncomingData(&record, error));
    QCOMPARE(dialog.fields().size(), 2);
    QCOMPARE(dialog.fields().at(0)->text(), shown);
    // QLineEdit cuts text beyond its maximum length, so the limit must leave room for the
    // separators that a conversion adds.
    QVERIFY(dialog.fields().at(0)->maxLength() >= shown.size());
    // A failed conversion in field 0 must not keep the following field from being filled.
    QCOMPARE(dialog.fields().at(1)->text(), QStringLiteral("Hallo"));
    QCOMPARE(issues.count(), fails ? 1 : 0);
    if (fails) {
        const auto issue = issues.first().first().value<InteractionModel>();
        QCOMPARE(issue.ptxNr(), 190);
        QVERIFY2(issue.getText().contains(QStringLiteral("'9'")) && issue.getText().contains(QStringLiteral("'E'")),
                 qPrintable(issue.getText()));
        QVERIFY(fixture.log().contains(QStringLiteral("bcfdialog.feldinh[0]")));
    }
}

void TstInteractiveDialog::sizeKeepsTheDialogOnItsScreen_data()
{
    QTest::addColumn<int>("widthBeyond"); // pixels beyond the screen's free area, 0: fits
    QTest::addColumn<int>("heightBeyond");

    QTest::newRow("fits") << 0 << 0;
    QTest::newRow("too wide") << 200 << 0;
    QTest::newRow("too tall") << 0 << 150;
    QTest::newRow("too wide and too tall") << 300 << 300;
}

// A server window shown as a dialog takes the size its content wishes, framed by the header and
// the border zone; where that would leave the owner's screen it is cut to the free area and
// keeps room for a scroll bar across.
void TstInteractiveDialog::sizeKeepsTheDialogOnItsScreen()
{
    QFETCH(int, widthBeyond);
    QFETCH(int, heightBeyond);

    QWidget page;
    page.setGeometry(0, 0, 300, 200);
    QScreen *screen = page.screen();
    QVERIFY(screen);
    const QRect free = screen->availableGeometry();
    auto *content = new FakeContent; // re-parented into the dialog
    // Excess is added to the measured free area, so the rows hold on a screen of any size; 0
    // selects a wish of 300 by 200.
    content->wished = QSize(widthBeyond ? free.width() + widthBeyond : 300,
                            heightBeyond ? free.height() + heightBeyond : 200);
    content->least = QSize(120, 60);
    ZWQbcflist list;
    InteractiveDialog dialog(&list, content, &page, &page);
    dialog.move(free.topLeft());
    dialog.calculateSize();

    const int margin = dialogMargin(dialog);
    const int header = dialogHeader(dialog)->sizeHint().height();
    const int bar = dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A margin, header or scroll bar of zero would drop out of the formulas below and hide a
    // missing term.
    QVERIFY(margin > 0 && header > 0 && bar > 0);
    QCOMPARE(dialog.maximumSize(), free.size());
    // The least size takes one margin and room for a scroll bar on each axis. With a margin of 4,
    // a bar of 16 and a header of 20 it is 140 by 100.
    QCOMPARE(dialog.minimumSize(), QSize(120 + margin + bar, 60 + bar + header + margin));
    QCOMPARE(dialog.contentNarrowed(), widthBeyond > 0);
    // Cut to the free area less the border on one axis, the scroll bar's room on the other.
    const int width = (widthBeyond ? free.width() - margin : 300 + 2 * margin) + (heightBeyond ? bar : 0);
    // With the same figures, a dialog that is too wide but fits in height needs 200 + 8 + 20 + 16
    // = 244: the horizontal scroll bar takes height, not width.
    const int height = heightBeyond ? free.height() - margin : 200 + 2 * margin + header + (widthBeyond ? bar : 0);
    // When both axes are cut, the added bar can exceed the margin that was taken off, so the sum
    // is limited to the free area again.
    QCOMPARE(dialog.size(), QSize(width, height).boundedTo(free.size()));
    QVERIFY(free.contains(QRect(dialog.pos(), dialog.size())));
}

// A message is never cut: its whole text and its buttons make the dialog's least size.
void TstInteractiveDialog::messageIsAsLargeAsItsText()
{
    QWidget page;
    page.setGeometry(0, 0, 300, 200);
    InteractiveDialog dialog(new FakeContent, &page, &page);
    const QByteArray command = messageRecord("Die Datei Lagerbestand.csv ist von einem anderen Programm "
                                             "gesperrt und kann nicht gelesen werden.");
    ZWQbcfmelde message(command.constData());
    QString error;
    QVERIFY(dialog.processIncomingData(&message, error));
    dialog.openDialog();
    QVERIFY(dialog.isVisible());
    auto *form = dialog.findChild<QWidget *>(QStringLiteral("InteractiveDialogForm"));
    QVERIFY(form);
    const int margin = dialogMargin(dialog);
    QWidget *header = dialogHeader(dialog);
    // The width follows the wider of form and header, while the heights add up because the header
    // stands above the form.
    const QSize needed(qMax(form->sizeHint().width(), header->minimumSizeHint().width()) + 2 * margin,
                       form->sizeHint().height() + 2 * margin + header->sizeHint().height());
    QCOMPARE(dialog.minimumSize(), needed);
    QVERIFY(dialog.width() >= needed.width() && dialog.height() >= needed.height());
    QVERIFY(button(dialog, 1)->isVisible());
    // A button's position is relative to its parent, so it is mapped into the dialog before
    // testing that it lies inside.
    const QRect lastButton(button(dialog, 1)->mapTo(&dialog, QPoint()), button(dialog, 1)->size());
    QVERIFY(dialog.rect().contains(lastButton));
}

void TstInteractiveDialog::placementFollowsTheKindAndThePress_data()
{
    QTest::addColumn<bool>("message");
    QTest::addColumn<QPoint>("press"); // the last press on the screen
    QTest::addColumn<QString>("where");

    QTest::newRow("message centred on its window") << true << QPoint(150, 120) << "centre";
    QTest::newRow("window at the press") << false << QPoint(150, 120) << "press";
    // The window spans x from 40 to 540. A content 200 wide opened at 480 would reach at least
    // 680, so the dialog is moved left while its y stays at the press.
    QTest::newRow("window at the press near the right edge") << false << QPoint(480, 120) << "right edge";
    QTest::newRow("press left of the window") << false << QPoint(20, 350) << "left side";
    // 560 lies beyond the right edge at 540, so the press is outside; its y of 350 is dropped too,
    // and the dialog opens near the top.
    QTest::newRow("press right of the window") << false << QPoint(560, 350) << "right side";
}

// A message stands in the middle of the window it belongs to; a server window shown as a
// dialog opens where the person last pressed, kept inside that window's width.
void TstInteractiveDialog::placementFollowsTheKindAndThePress()
{
    QFETCH(bool, message);
    QFETCH(QPoint, press);
    QFETCH(QString, where);

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    // The press is stored in the context before opening, and the content hands that context out
    // through context().
    context->setWindowOffset(press);
    QWidget page;
    page.setGeometry(40, 60, 500, 360);
    auto *content = new FakeContent;
    content->globalContext = context;
    content->wished = QSize(200, 100);
    ZWQbcflist list;
    const QByteArray command = messageRecord("Gespeichert.");
    ZWQbcfmelde record(command.constData());
    // The two kinds come from different constructors, hence the pointer; it is declared after the
    // page so that the dialog goes first.
    std::unique_ptr<InteractiveDialog> dialog;
    if (message) {
        dialog = std::make_unique<InteractiveDialog>(content, &page, &page);
        QString error;
        QVERIFY(dialog->processIncomingData(&record, error));
    } else {
        dialog = std::make_unique<InteractiveDialog>(&list, content, &page, &page);
    }
    dialog->openDialog();
    QVERIFY(dialog->isVisible());
    const QRect area = page.frameGeometry();
    const QSize size = dialog->size();
    const int windowMargin = context->windowMarginPixels();
    QPoint expected;
    // The centre is truncated to whole pixels: a dialog 201 wide in a window 500 wide at x 40
    // lands at int(149.5) + 40 = 189. QRect::right() is the last pixel inside, here 539, so the
    // edge cases add 1 to get the true border at 540; a dialog 220 wide then stands at 540 - 220 -
    // 1 = 319.
    if (where == QLatin1String("centre"))
        expected = QPoint(int((area.width() - size.width()) * 0.5) + area.x(),
                          int((area.height() - size.height()) * 0.5) + area.y());
    else if (where == QLatin1String("press"))
        expected = press;
    else if (where == QLatin1String("right edge"))
        expected = QPoint(area.right() + 1 - size.width() - 1, press.y());
    else if (where == QLatin1String("left side"))
        expected = QPoint(area.left() + dialogMargin(*dialog), area.top() + windowMargin);
    else
        expected = QPoint(area.right() + 1 - size.width() - dialogMargin(*dialog), area.top() + windowMargin);
    QCOMPARE(dialog->pos(), expected);
    QVERIFY(area.contains(QRect(dialog->pos(), size)));
}

// The generated moc code is included after the main macro because the Q_OBJECT classes are defined
// in this source and not in a header.
KRS_TEST_MAIN(TstInteractiveDialog)
#include "tst_interactivedialog.moc"
