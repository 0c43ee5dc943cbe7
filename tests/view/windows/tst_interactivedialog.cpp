#include "krstest.h"

#include "contextfixture.h"
#include "dialogformactions.h"
#include "dialogrecords.h"
#include "searchableform.h"
#include "testrecords.h"

#include "records/zwqrecords.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/gregler.h"
#include "view/elements/gtext.h"
#include "view/elements/regler.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/overlaywidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPointer>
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
    // A content without wishes of its own, like a list, asks for the size it has.
    QSize sizeHint() const override { return wished.isValid() ? wished : followsSize ? size() : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return least.isValid() ? least : followsSize ? size() : QWidget::minimumSizeHint();
    }
    uint widgetId() const override { return m_windowId; }
    int appId() const override { return 0; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    GlobalContext *context() const override { return globalContext; }
    const char *windowRecord() const override { return nullptr; }
    void setWindowId(uint windowId) override { m_windowId = windowId; }
    void setContentAlignment(Qt::Alignment) override {}
    uchar eventSourceType() const override { return 7; }
    bool showContent() override
    {
        ++shows;
        return true;
    }
    void repaintContent(QList<QObject *> *) override {}
    void setFocusSuspended(bool value) override { suspended = value; }
    bool processIncomingData(ZWQobject *package, QString &errMessage) override
    {
        const QByteArray name = QByteArray(1, package->cmgr()) + QByteArray::number(package->cmd());
        received.append(name);
        records.append(QByteArray(package->getPackage(), int(package->lenc())));
        if (refused.contains(name)) {
            errMessage = QStringLiteral("refused ") + QString::fromLatin1(name);
            return false;
        }
        return true;
    }
    void setWindowRecord(const char *wwin) override { windowPart = QByteArray(wwin, WwinKeptSize + WwinButtonSize); }

    QList<QByteArray> received;
    QList<QByteArray> records;
    QList<QByteArray> refused;
    QByteArray windowPart;
    QSize wished;
    QSize least;
    GlobalContext *globalContext = nullptr;
    int shows = 0;
    bool suspended = false;
    bool followsSize = false;

signals:
    void sendEvent(const bcallTyp &event);
    void sendData(NetworkPackageGroupe packages);
    void showWindow();
    void modelChanged(GlobalContext::ContextModelType type);
    void notifyShowOverlayPicture(const QString &icoName, bool defaultIcon, uint delay);
    void notifyHideOverlayPicture();

private:
    uint m_windowId = 10;
};

bcallTyp eventRecord(quint32 windowId, quint32 evsub, quint8 sourceType)
{
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    std::memcpy(event.bytes + 8, &windowId, 4);
    std::memcpy(event.bytes + 12, &evsub, 4);
    event.bytes[16] = char(sourceType);
    return event;
}

quint32 u32(const bcallTyp &record, int offset)
{
    quint32 value = 0;
    std::memcpy(&value, record.bytes + offset, 4);
    return value;
}

GKnopf *button(const InteractiveDialog &dialog, int index)
{
    return dialog.buttons().value(index);
}


QWidget *dialogHeader(InteractiveDialog &dialog)
{
    return dialog.header();
}

// The border zone around header and content, where the mouse resizes the dialog.
int dialogMargin(InteractiveDialog &dialog)
{
    return dialogHeader(dialog)->parentWidget()->layout()->contentsMargins().left();
}

QByteArray messageRecord(const char *text)
{
    QByteArray command = TestRecords::record('f', 3, 1104);
    command[9] = 2;
    std::memcpy(command.data() + 16, "Titel", 5);
    std::memcpy(command.data() + 80, text, std::strlen(text));
    return command;
}

} // namespace

Q_DECLARE_METATYPE(InteractionModel::AnswerList)

class TstInteractiveDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverWindowPassesEventsOn();
    void serverWindowCancelsWithEsc();
    void localMessageAnswers_data();
    void localMessageAnswers();
    void inputAnswersFollowTheFields();
    void inputTakesWhatIsTyped_data();
    void inputTakesWhatIsTyped();
    void aDialogLeftAnswersNothing_data();
    void aDialogLeftAnswersNothing();
    void contentEventsOfBuiltForm_data();
    void contentEventsOfBuiltForm();
    void messageFormIsBuiltFromRecords();
    void furtherMessageTextJoinsTheMessage();
    void refusedRecordEndsTheBuild_data();
    void refusedRecordEndsTheBuild();
    void modelWithRecordGoesToContent();
    void secondModalRunAnswersMinusOne();
    void modalRunEndsWithTheDeletedDialog_data();
    void modalRunEndsWithTheDeletedDialog();
    void issueTitleFromMessageRecord();
    void focusSuspensionReachesContent();
    void overlayCoversTheDialog();
    void contentPicturesShowOnTheOverlay();
    void headerSearchReachesTheContent_data();
    void headerSearchReachesTheContent();
    void modelChangesMeasureAndColourTheDialogAgain();
    void numberedIssueShowsItsTextAndSymbol();
    void detailInTheTextIsShownOnce();
    void messageTextTakesTheKindsColours_data();
    void messageTextTakesTheKindsColours();
    void inputDialogKeepsSixteenFields();
    void convertedFieldShowsItsValue_data();
    void convertedFieldShowsItsValue();
    void sizeKeepsTheDialogOnItsScreen_data();
    void sizeKeepsTheDialogOnItsScreen();
    void serverWindowTakesTheRoomGivenToIt();
    void messageIsAsLargeAsItsText();
    void inputDialogAnswersByteForByte();
    void sliderAnswersWithItsValue_data();
    void sliderAnswersWithItsValue();
    void sliderLabelHoldsWhatItShows_data();
    void sliderLabelHoldsWhatItShows();
    void placementFollowsTheKindAndThePress_data();
    void placementFollowsTheKindAndThePress();
};

void TstInteractiveDialog::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<NetworkPackageGroupe>();
}

void TstInteractiveDialog::serverWindowPassesEventsOn()
{
    QWidget page;
    auto *content = new FakeContent; // re-parented into the dialog
    ZWQbcflist list;
    InteractiveDialog dialog(&list, content, &page, &page);
    QCOMPARE(content->received, QList<QByteArray>{QByteArray("f8")});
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
    QCOMPARE(std::memcmp(sent.at(0).at(0).value<bcallTyp>().bytes, rowChosen.bytes, 368), 0);
    QCOMPARE(closed.count(), 0);
    QVERIFY(dialog.isVisible());

    // A content that saves in data records (an editor) reaches the server through the dialog.
    QSignalSpy data(&dialog, &InteractiveDialog::sendData);
    emit content->sendData(NetworkPackageGroupe(rowChosen.bytes));
    QCOMPARE(data.count(), 1);
    const NetworkPackageGroupe group = data.at(0).at(0).value<NetworkPackageGroupe>();
    QCOMPARE(group.count(), 1);
    QCOMPARE(std::memcmp(group.packages().at(0)->bytes, rowChosen.bytes, 368), 0);
    QCOMPARE(closed.count(), 0);
}

void TstInteractiveDialog::serverWindowCancelsWithEsc()
{
    QWidget page;
    auto *content = new FakeContent;
    content->setWindowId(20);
    ZWQbcflist list;
    InteractiveDialog dialog(&list, content, &page, &page);
    QSignalSpy sent(&dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(&dialog, &InteractiveDialog::closed);
    dialog.openDialog();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(sent.count(), 1);
    const bcallTyp cancel = sent.at(0).at(0).value<bcallTyp>();
    QCOMPARE(cancel.header().cmgr, 'e');
    QCOMPARE(int(cancel.header().cmd), 2);
    QCOMPARE(u32(cancel, 8), 20u);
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
    QTest::addColumn<QStringList>("captions");

    // No answers: the one button is the Ok of the client's texts.
    QTest::newRow("plain message, Ok") << InteractionModel::AnswerList() << 0 << 1 << QStringList();
    QTest::newRow("plain message, Esc") << InteractionModel::AnswerList() << -1 << 0 << QStringList();
    const InteractionModel::AnswerList yesNo{{QStringLiteral("Ja"), 6}, {QStringLiteral("Nein"), 7}};
    const QStringList both{"Ja", "Nein"};
    QTest::newRow("question, second answer") << yesNo << 1 << 7 << both;
    QTest::newRow("question, first answer") << yesNo << 0 << 6 << both;
    QTest::newRow("question, Esc") << yesNo << -1 << 0 << both;
}

// A message the client raised shows its text and its answers as buttons of the form; a click on
// one closes the dialog with that answer and sends nothing.
void TstInteractiveDialog::localMessageAnswers()
{
    QFETCH(InteractionModel::AnswerList, answers);
    QFETCH(int, press);
    QFETCH(int, expected);
    QFETCH(QStringList, captions);

    ContextFixture fixture;
    QWidget page;
    page.show();
    InteractionModel model(QStringLiteral("Frage"), QStringLiteral("Wirklich beenden?"), answers, 6, 0, 0);
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QSignalSpy sent(&dialog, &InteractiveDialog::sendEvent);
    QSignalSpy closed(&dialog, &InteractiveDialog::closed);
    QSignalSpy issues(&dialog, &InteractiveDialog::showIssue);
    QString error;
    QVERIFY2(dialog.processInteractionModel(model, error), qPrintable(error));
    QCOMPARE(issues.count(), 0);
    QCOMPARE(dialog.issueTitle(), QStringLiteral("Frage"));
    QCOMPARE(dialog.messageText(), QStringLiteral("Wirklich beenden?"));
    QStringList shown;
    for (const GKnopf *entry : dialog.buttons())
        shown.append(entry->caption());
    QCOMPARE(shown, captions.isEmpty() ? QStringList{fixture.context()->tr(61)} : captions);

    dialog.openDialog();
    QVERIFY(dialog.isVisible());
    if (press < 0)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        DialogFormActions::press(dialog, press);
    QCOMPARE(dialog.chosenAnswer(), expected);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(sent.count(), 0); // nobody to answer for a message raised by the client
}

// A local input dialog answers with what a person typed into its fields; a hidden field shows
// no text.
void TstInteractiveDialog::inputAnswersFollowTheFields()
{
    ContextFixture fixture;
    QWidget page;
    page.show();
    QList<InteractionAnswer> options;
    options << InteractionAnswer(QStringLiteral("Name"), 1, QVariant(), QStringLiteral("Meier"))
            << InteractionAnswer(QStringLiteral("Kennwort"), 4, QVariant(), QString());
    InteractionModel model(QStringLiteral("Anmelden"), options, QStringLiteral("Bitte eingeben"));
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QString error;
    QVERIFY2(dialog.processInteractionModel(model, error), qPrintable(error));
    const QList<GFeld *> fields = dialog.fields();
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields.at(0)->caption(), QStringLiteral("Name"));
    QCOMPARE(fields.at(0)->inputText(), QStringLiteral("Meier"));
    QVERIFY(fields.at(1)->isPassword());

    QStringList answers;
    QTimer::singleShot(0, &dialog, [&] {
        DialogFormActions::type(fields.at(1), QStringLiteral("geheim"));
        QCOMPARE(fields.at(1)->inputText(), QStringLiteral("geheim"));
        DialogFormActions::press(dialog, 0);
    });
    answers = dialog.execForAnswers();
    QCOMPARE(answers, (QStringList{QStringLiteral("Meier"), QStringLiteral("geheim")}));
}

// A number asked with a decimal place has room for the comma and that place beside the digits
// its start value shows; one without a decimal place takes digits only; a value only shown takes
// nothing and answers as it stands.
void TstInteractiveDialog::inputTakesWhatIsTyped_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("answer");

    QTest::newRow("text") << 1 << QStringLiteral("Meier") << false << QStringLiteral("Huber")
                          << QStringLiteral("Huber");
    QTest::newRow("whole number") << 2 << QStringLiteral("100") << false << QStringLiteral("12,5")
                                  << QStringLiteral("125");
    QTest::newRow("one decimal place") << 2 << QStringLiteral("8.0") << true << QStringLiteral("12,5")
                                       << QStringLiteral("12,5");
    QTest::newRow("one decimal place, a digit more") << 2 << QStringLiteral("11.5") << true
                                                     << QStringLiteral("123,5") << QStringLiteral("123,5");
    // A value that fills the field: the comma and two digits more than the start value shows.
    QTest::newRow("one decimal place, two digits more")
        << 2 << QStringLiteral("8.0") << true << QStringLiteral("123,5") << QStringLiteral("123,5");
    QTest::newRow("shown, not edited") << 6 << QStringLiteral("32") << false << QStringLiteral("99")
                                       << QStringLiteral("32");
}

void TstInteractiveDialog::inputTakesWhatIsTyped()
{
    QFETCH(int, kind);
    QFETCH(QString, start);
    QFETCH(bool, decimal);
    QFETCH(QString, typed);
    QFETCH(QString, answer);

    ContextFixture fixture;
    QWidget page;
    page.show();
    InteractionAnswer input(QStringLiteral("Größe"), kind, start, QStringLiteral("Textgröße"));
    input.setFlag(decimal);
    InteractionModel model(QStringLiteral("Texteigenschaften"), QList<InteractionAnswer>{input}, QString());
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QString error;
    QVERIFY2(dialog.processInteractionModel(model, error), qPrintable(error));
    const QList<GFeld *> fields = dialog.fields();
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields.at(0)->inputText(), start);

    QTimer::singleShot(0, &dialog, [&] {
        DialogFormActions::type(fields.at(0), typed, true);
        DialogFormActions::press(dialog, 0);
    });
    QCOMPARE(dialog.execForAnswers(), QStringList{answer});
}

// A dialog left without an answer (Esc, the header's close button) gives back no answers, also
// when something was typed: the icon editor's size dialog left after a refused 0 took size 8.
void TstInteractiveDialog::aDialogLeftAnswersNothing_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Esc") << true;
    QTest::newRow("header's close button") << false;
}

void TstInteractiveDialog::aDialogLeftAnswersNothing()
{
    QFETCH(bool, byEscape);
    ContextFixture fixture;
    QWidget page;
    page.show();
    InteractionAnswer input(QStringLiteral("Neue Größe:"), 2, 16, QStringLiteral("Neue Größe"));
    input.setLimits(8, 256);
    InteractionModel model(QStringLiteral("Icongröße"), QList<InteractionAnswer>{input}, QString());
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QString error;
    QVERIFY2(dialog.processInteractionModel(model, error), qPrintable(error));
    const QList<GFeld *> fields = dialog.fields();
    QCOMPARE(fields.size(), 1);
    bool typed = false;
    QTimer::singleShot(0, &dialog, [&] {
        DialogFormActions::type(fields.at(0), QStringLiteral("0"), true);
        typed = fields.at(0)->inputText().trimmed() == QLatin1String("0");
        if (byEscape)
            QTest::keyClick(fields.at(0)->inputWidget(), Qt::Key_Escape);
        else
            dialog.processHeaderEvent(bcallTyp());
        // Neither way may leave the run open.
        if (dialog.isVisible())
            DialogFormActions::press(dialog, 0);
    });
    QCOMPARE(dialog.execForAnswers(), QStringList());
    QVERIFY(typed);
    QCOMPARE(dialog.chosenAnswer(), 0);
}

void TstInteractiveDialog::contentEventsOfBuiltForm_data()
{
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<bool>("closes");
    QTest::newRow("field editing keeps it open") << 12 << false;
    QTest::newRow("button press closes") << 9 << true;
}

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

// The dialog hands its content a window of the dialog kind, then the form of a message as
// records: the message layout, its text, the button layout and the buttons.
void TstInteractiveDialog::messageFormIsBuiltFromRecords()
{
    QWidget page;
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    const QByteArray part = content->windowPart;
    QCOMPARE(part.size(), ContentWindowBase::WwinKeptSize + ContentWindowBase::WwinButtonSize);
    QCOMPARE(int(quint8(part.at(7))), 0x01);
    QCOMPARE(int(quint8(part.at(8))), 0x20);
    QCOMPARE(int(quint8(part.at(13))), 1);
    const QByteArray entry = part.mid(ContentWindowBase::WwinButtons);
    QCOMPARE(int(quint8(entry.at(0))), 0x24);
    QCOMPARE(int(quint8(entry.at(1))), 0x0B);
    float size = 0.0f;
    std::memcpy(&size, entry.constData() + 4, 4);
    QCOMPARE(size, 45.0f);
    QCOMPARE(QByteArray(entry.constData() + 72), QByteArray("Abbrechen"));
    QCOMPARE(int(quint8(entry.at(199))), 37);

    const QByteArray command = messageRecord("Gespeichert.");
    ZWQbcfmelde message(command.constData());
    QString error;
    QVERIFY(dialog.processIncomingData(&message, error));
    QCOMPARE(content->received, (QList<QByteArray>{"g9", "g10", "g9", "g2", "g2"}));

    // The layouts as the form expects them, byte by byte.
    QByteArray layout(288, '\0');
    const auto put32 = [&layout](int offset, quint32 value) { std::memcpy(layout.data() + offset, &value, 4); };
    const auto putDouble = [&layout](int offset, double value) { std::memcpy(layout.data() + offset, &value, 8); };
    put32(0, 288);
    layout[4] = 'g';
    layout[5] = 9;
    layout[8] = 2;
    layout[9] = 3;
    layout[11] = 0x20;
    layout[12] = 2;
    layout[13] = 2;
    layout[16] = 2;
    layout[27] = 'A';
    put32(32, 1);
    for (int offset : {96, 112, 144})
        putDouble(offset, 1.0);
    for (int offset : {104, 120, 136})
        putDouble(offset, 0.5);
    QCOMPARE(content->records.at(0), layout);
    layout[9] = 1;
    layout[44] = 1;
    put32(32, 2);
    put32(56, 1);
    putDouble(136, 1.0);
    QCOMPARE(content->records.at(2), layout);

    const QByteArray text = content->records.at(1);
    QCOMPARE(int(qint8(text.at(10))), -50); // an error: the record names no other kind
    QCOMPARE(int(qint8(text.at(11))), -37);
    QCOMPARE(QByteArray(text.constData() + 344), QByteArray("Gespeichert."));
    const QByteArray ok = content->records.at(3);
    QCOMPARE(QByteArray(ok.constData() + 240), QByteArray("Ok"));
    QCOMPARE(QByteArray(ok.constData() + 112), QByteArray("ok"));
    QCOMPARE(int(quint8(ok.at(20))), 38);
    quint32 evsub = 0;
    std::memcpy(&evsub, ok.constData() + 48, 4);
    QCOMPARE(evsub, 1u);
    const QByteArray cancel = content->records.at(4);
    QCOMPARE(QByteArray(cancel.constData() + 112), QByteArray("abbruch"));
    QCOMPARE(int(quint8(cancel.at(20))), 37);
}

// A further message's text is added to the message as a text of its own, in its own kind's
// colours; the dialog grows to show it. A record that is no message adds nothing.
void TstInteractiveDialog::furtherMessageTextJoinsTheMessage()
{
    QWidget page;
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    const QByteArray first = messageRecord("Gespeichert.");
    ZWQbcfmelde message(first.constData());
    QString error;
    QVERIFY(dialog.processIncomingData(&message, error));
    const int fed = content->received.size();
    QByteArray second = messageRecord("Der Satz wurde gesperrt.");
    second[8] = 1; // a warning
    ZWQbcfmelde further(second.constData());
    QVERIFY2(dialog.addMessageText(further, error), qPrintable(error));
    QCOMPARE(content->received.mid(fed), (QList<QByteArray>{"g10"}));
    const QByteArray text = content->records.last();
    QCOMPARE(QByteArray(text.constData() + 344), QByteArray("Der Satz wurde gesperrt."));
    QCOMPARE(int(qint8(text.at(10))), -44);
    QCOMPARE(int(qint8(text.at(11))), -40);
    QCOMPARE(TestRecords::field<qint32>(text, GText::PositionBlock + 8), 1);  // its own number
    QCOMPARE(TestRecords::field<qint32>(text, GText::PositionBlock + 16), 1); // the message layout

    const QByteArray choice = DialogRecords::choice(44, {"Ja"});
    ZWQbcfausw notMessage(choice.constData());
    QVERIFY(!dialog.addMessageText(notMessage, error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(content->received.size(), fed + 1);

    // In a real form the text shows below the first one.
    ContextFixture fixture;
    fixture.context()->loadModels();
    auto *form = new FrameWidget(0, 0, fixture.context(), 1);
    InteractiveDialog shown(form, &page, &page);
    QVERIFY(shown.processIncomingData(&message, error));
    const int height = shown.minimumHeight();
    QVERIFY2(shown.addMessageText(further, error), qPrintable(error));
    GLayout *layout = form->layoutElement(InteractiveDialog::MessageLayout);
    QVERIFY(layout);
    auto *added = dynamic_cast<GText *>(layout->findElement(10, 1));
    QVERIFY(added);
    QCOMPARE(added->textContent(), QStringLiteral("Der Satz wurde gesperrt."));
    QCOMPARE(shown.messageText(), QStringLiteral("Gespeichert."));
    QVERIFY(shown.minimumHeight() > height);
}

// A record the form refuses ends the building: the message goes to the content as it is, and
// the content's answer stands.
void TstInteractiveDialog::refusedRecordEndsTheBuild_data()
{
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<QList<QByteArray>>("received");
    QTest::addColumn<bool>("taken");
    QTest::newRow("layout refused") << QByteArray("g9") << QList<QByteArray>{"g9", "f3"} << false;
    QTest::newRow("button refused") << QByteArray("g2") << QList<QByteArray>{"g9", "g10", "g9", "g2", "f3"} << false;
    QTest::newRow("content takes the message itself")
        << QByteArray("g10") << QList<QByteArray>{"g9", "g10", "f3"} << true;
}

void TstInteractiveDialog::refusedRecordEndsTheBuild()
{
    QFETCH(QByteArray, refused);
    QFETCH(QList<QByteArray>, received);
    QFETCH(bool, taken);
    QWidget page;
    auto *content = new FakeContent;
    content->refused.append(refused);
    if (!taken)
        content->refused.append("f3");
    InteractiveDialog dialog(content, &page, &page);
    const QByteArray command = messageRecord("Gespeichert.");
    ZWQbcfmelde message(command.constData());
    QString error;
    QCOMPARE(dialog.processIncomingData(&message, error), taken);
    QCOMPARE(content->received, received);
    QCOMPARE(error.isEmpty(), taken);
    if (!taken)
        QVERIFY2(error.contains(QStringLiteral("refused ") + QString::fromLatin1(refused)), qPrintable(error));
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

    // A server message is built into a form of the dialog instead.
    InteractionModel message(QStringLiteral("Meldung"), QString());
    message.setPackage(QSharedPointer<ZWQobject>(new ZWQbcfmelde));
    QVERIFY(dialog.processInteractionModel(message, error));
    QVERIFY(!content->received.contains("f3"));
    QCOMPARE(content->received.at(1), QByteArray("g9"));
    QCOMPARE(dialog.dialogKind(), int(InteractiveDialog::ServerMessage));

    InteractiveDialog empty(nullptr, &page, &page);
    QVERIFY(!empty.processInteractionModel(model, error));
    QVERIFY(!error.isEmpty());
}

void TstInteractiveDialog::secondModalRunAnswersMinusOne()
{
    ContextFixture fixture;
    QWidget page;
    page.show();
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QString error;
    QVERIFY(dialog.processInteractionModel(InteractionModel(QStringLiteral("T"), QStringLiteral("x")), error));
    QTimer::singleShot(0, &dialog, [&] { DialogFormActions::press(dialog, 0); });
    QCOMPARE(dialog.execDialog(), 1);
    QCOMPARE(dialog.execDialog(), -1);
}

void TstInteractiveDialog::modalRunEndsWithTheDeletedDialog_data()
{
    QTest::addColumn<bool>("forAnswers");
    QTest::newRow("answer") << false;
    QTest::newRow("texts of the fields") << true;
}

// The window under a dialog that runs modally goes away, and the dialog with it (the program
// ends while a question is open): the run ends as a cancel without touching the deleted dialog.
void TstInteractiveDialog::modalRunEndsWithTheDeletedDialog()
{
    QFETCH(bool, forAnswers);
    ContextFixture fixture;
    auto *page = new QWidget; // deleted while the dialog runs
    page->show();
    const QList<InteractionAnswer> options{
        InteractionAnswer(QStringLiteral("Name"), 1, QVariant(), QStringLiteral("Meier"))};
    const InteractionModel model(QStringLiteral("Anmelden"), options, QStringLiteral("Bitte eingeben"));
    QPointer<InteractiveDialog> dialog = new InteractiveDialog(new FrameWidget(0, 0, fixture.context(), 1), page, page);
    QString error;
    QVERIFY2(dialog->processInteractionModel(model, error), qPrintable(error));
    QTimer::singleShot(0, qApp, [page] { delete page; });
    if (forAnswers)
        QCOMPARE(dialog->execForAnswers(), QStringList());
    else
        QCOMPARE(dialog->execDialog(), 0);
    QVERIFY(!dialog);
}

void TstInteractiveDialog::issueTitleFromMessageRecord()
{
    QWidget page;
    InteractiveDialog dialog(new FakeContent, &page, &page);
    QByteArray command = TestRecords::record('f', 3, 1104);
    std::memcpy(command.data() + 16, "Titel", 5);
    std::memcpy(command.data() + 80, "Datei fehlt", 11);
    ZWQbcfmelde message(command.constData());
    dialog.setIssueTitle(&message);
    QCOMPARE(dialog.issueTitle(), QStringLiteral("Datei fehlt"));
}

void TstInteractiveDialog::focusSuspensionReachesContent()
{
    QWidget page;
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    dialog.openDialog();
    dialog.setFocusSuspended(true);
    QVERIFY(content->suspended);
    // Dimming belongs to the window stack's own overlay; the dialog's stays free for pictures.
    QVERIFY(!dialog.overlay()->isVeilShown());
    dialog.setFocusSuspended(false);
    QVERIFY(!content->suspended);
}

// The overlay lies over the whole dialog, above its frame with header and content, and keeps
// covering it when the dialog changes its size.
void TstInteractiveDialog::overlayCoversTheDialog()
{
    QWidget page;
    auto *content = new FakeContent;
    InteractiveDialog dialog(content, &page, &page);
    OverlayWidget *overlay = dialog.findChild<OverlayWidget *>(QStringLiteral("Overlay InteractiveDialog"));
    QVERIFY(overlay);
    QCOMPARE(overlay, dialog.overlay());
    QCOMPARE(overlay->parentWidget(), &dialog);
    QVERIFY(!overlay->isVisible());
    QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Stacked last among the dialog's widgets: painted above the frame.
    QWidget *topmost = nullptr;
    for (QObject *child : dialog.children()) {
        if (child->isWidgetType())
            topmost = static_cast<QWidget *>(child);
    }
    QCOMPARE(topmost, overlay);
    dialog.openDialog();
    QCOMPARE(overlay->geometry(), dialog.rect());
    dialog.resize(dialog.size() + QSize(60, 40));
    QCOMPARE(overlay->geometry(), dialog.rect());
    // The frameless window lets a compositing manager blend it and paints itself opaque.
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(dialog.testAttribute(Qt::WA_OpaquePaintEvent));
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(dialog.windowModality(), Qt::WindowModal);
}

// A picture the content asks for shows over the dialog and goes when the content says so.
void TstInteractiveDialog::contentPicturesShowOnTheOverlay()
{
    ContextFixture fixture;
    QWidget page;
    auto *content = new FakeContent;
    content->globalContext = fixture.context();
    InteractiveDialog dialog(content, &page, &page);
    dialog.openDialog();
    OverlayWidget *overlay = dialog.overlay();
    emit content->notifyShowOverlayPicture(QStringLiteral("login"), true, 60000);
    QVERIFY(overlay->isPictureShown());
    QVERIFY(!overlay->picture().isNull());
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->geometry(), dialog.rect());
    emit content->notifyHideOverlayPicture();
    QVERIFY(!overlay->isPictureShown());
    QVERIFY(!overlay->isVisible());
    // An icon the cache does not hold shows nothing unless a default picture is asked for.
    emit content->notifyShowOverlayPicture(QStringLiteral("kein_solches_bild"), false, 60000);
    QVERIFY(!overlay->isPictureShown());
}

void TstInteractiveDialog::headerSearchReachesTheContent_data()
{
    QTest::addColumn<bool>("searchable");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("searching enabled") << true << true;
    QTest::newRow("searching switched off") << true << false;
    QTest::newRow("content that does not search") << false << false;
}

// A server window shown as a dialog whose content searches gets the header's search field, and
// the two talk as in a window: the header's settings, state, mode, pattern and menu actions
// reach the content, the content's pattern and settings come back to the header.
void TstInteractiveDialog::headerSearchReachesTheContent()
{
    QFETCH(bool, searchable);
    QFETCH(bool, enabled);
    ContextFixture fixture;
    QWidget page;
    // Re-parented into the dialog.
    FrameWidget *content = searchable ? new SearchableForm(30, fixture.context(), enabled)
                                      : new FrameWidget(30, 1, fixture.context(), 1);
    const QByteArray window = TestRecords::window(30, 1, 0x01, 0, "Liste", {});
    ZWQbcwwin record(window.constData());
    InteractiveDialog dialog(&record, content, &page, &page);
    InteractiveWindowHeader *header = dialog.header();
    if (!(searchable && enabled)) {
        QVERIFY(!header->searchField());
        QVERIFY(!header->searchButton());
        return;
    }
    auto *search = static_cast<SearchableForm *>(content);
    QVERIFY(header->searchField());
    QVERIFY(header->searchButton());
    dialog.openDialog();

    // The content's settings show the field in filter mode with its pattern.
    emit search->sendSearchSettings({QStringLiteral("Name"), QStringLiteral("Ort")}, 5, 0, QStringLiteral("Mei"));
    QCOMPARE(search->states, QList<int>{SearchInterface::SearchOn});
    QCOMPARE(search->searchMode(), SearchInterface::Filter);
    QCOMPARE(header->searchField()->inputText(), QStringLiteral("Mei"));
    QCOMPARE(search->searchPattern(), QStringLiteral("Mei"));

    // The pattern the header's field reports is the content's.
    header->processFeldEvent(SearchableForm::typedIntoHeaderField("Meyer"));
    QCOMPARE(search->searchPattern(), QStringLiteral("Meyer"));

    // The content's own pattern shows in the header's field.
    emit search->searchPatternChanged(QStringLiteral("Schulz"));
    QCOMPARE(header->searchField()->inputText(), QStringLiteral("Schulz"));

    // The filter switch and the menu's actions.
    QAction filter;
    filter.setData(0);
    header->processSearchAction(&filter);
    QCOMPARE(search->actions, QList<int>{0});
    QAction next;
    next.setData(2);
    header->processSearchAction(&next);
    QCOMPARE(search->actions, QList<int>({0, 2}));
    QAction stop;
    stop.setData(4);
    header->processSearchAction(&stop);
    QCOMPARE(search->states, QList<int>({SearchInterface::SearchOn, SearchInterface::SearchOff}));
}

// A changed font measures a message dialog again from its content, a changed colour model gives
// it and its header their colours again; other models leave the size alone.
void TstInteractiveDialog::modelChangesMeasureAndColourTheDialogAgain()
{
    ContextFixture fixture;
    fixture.context()->loadModels();
    QWidget page;
    auto *content = new FakeContent; // re-parented into the dialog
    content->globalContext = fixture.context();
    content->wished = QSize(300, 100);
    InteractiveDialog dialog(content, &page, &page);
    QString error;
    QVERIFY(dialog.processInteractionModel(InteractionModel(QStringLiteral("Hinweis"), QStringLiteral("Text")), error));
    const QSize before = dialog.minimumSize();

    content->wished = QSize(500, 160);
    emit content->modelChanged(GlobalContext::IconSet);
    QCOMPARE(dialog.minimumSize(), before);
    emit content->modelChanged(GlobalContext::Fonts);
    QCOMPARE(dialog.minimumSize(), before + QSize(200, 60));

    QPalette stale = dialog.palette();
    stale.setColor(QPalette::Window, Qt::red);
    dialog.setPalette(stale);
    dialog.header()->setPalette(stale);
    emit content->modelChanged(GlobalContext::Colors);
    ColorModel &colors = fixture.context()->colorModel();
    QCOMPARE(dialog.palette().color(QPalette::Window), colors.color(-51, 0));
    QCOMPARE(dialog.palette().color(QPalette::WindowText), colors.color(-43, 0));
    QCOMPARE(dialog.header()->palette().color(QPalette::Window), colors.color(-51, 0));
    QCOMPARE(dialog.header()->palette().color(QPalette::WindowText), colors.color(-52, 0));
}

// An issue raised by number shows the numbered text of the chosen language with its detail,
// the symbol of its kind, and the Ok button's text from the same table.
void TstInteractiveDialog::numberedIssueShowsItsTextAndSymbol()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25, 500.0, 0, 1);
    QWidget page;
    InteractiveDialog dialog(new FrameWidget(0, 0, context, 1), &page, &page);
    const InteractionModel issue(213, krsGlobals::Error, QStringLiteral("Fenster 7"));
    QString error;
    QVERIFY(dialog.processInteractionModel(issue, error));
    QVERIFY(!context->trl(213).isEmpty());
    QVERIFY2(dialog.messageText().startsWith(context->trl(213)), qPrintable(dialog.messageText()));
    QVERIFY(dialog.messageText().endsWith(QStringLiteral("Fenster 7")));
    QCOMPARE(dialog.issueTitle(), context->tr(213));
    QCOMPARE(dialog.buttons().size(), 1);
    QCOMPARE(button(dialog, 0)->caption(), context->tr(61));
    QCOMPARE(button(dialog, 0)->recordToolTip(), context->trl(61));
    QCOMPARE(button(dialog, 0)->iconName(0), QStringLiteral("ok"));
    QCOMPARE(button(dialog, 0)->shortcutKey(), 38);
    QVERIFY(!dialog.header()->headerIcon().isNull());
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(dialog.messageKind(), 0);
}

// A server that cannot be reached: the issue's text ends with its detail, which the box does not
// repeat below it.
void TstInteractiveDialog::detailInTheTextIsShownOnce()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25, 500.0, 0, 1);
    QWidget page;
    InteractiveDialog dialog(new FrameWidget(0, 0, context, 1), &page, &page);
    const QString details = QStringLiteral("SERVER NOT FOUND  [0]: Host 127.0.0.1:1 (localhost) nicht gefunden. Details:Connection refused");
    const QString sentence = QStringLiteral("Server nicht gefunden. Adresse oder Port nicht richtig. Login nicht m\u00f6glich. ");
    const InteractionModel issue(QString(), sentence + details, krsGlobals::Status, details, QStringLiteral(__FILE__), __LINE__);
    QString error;
    QVERIFY(dialog.processInteractionModel(issue, error));
    QCOMPARE(dialog.messageText(), sentence + details);

    // A detail the text does not hold stands below it.
    InteractiveDialog other(new FrameWidget(0, 0, context, 1), &page, &page);
    QVERIFY(other.processInteractionModel(InteractionModel(QStringLiteral("T"), QStringLiteral("Satz."), krsGlobals::Error,
                                                           QStringLiteral("Einzelheit"), QStringLiteral(__FILE__), __LINE__),
                                          error));
    QCOMPARE(other.messageText(), QStringLiteral("Satz.\nEinzelheit"));
}

void TstInteractiveDialog::messageTextTakesTheKindsColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("background");
    QTest::newRow("error") << 0 << -50 << -37;
    QTest::newRow("warning") << 1 << -44 << -40;
    QTest::newRow("information") << 2 << -43 << -39;
}

// The text element of a choice is coloured by its message kind.
void TstInteractiveDialog::messageTextTakesTheKindsColours()
{
    QFETCH(int, kind);
    QFETCH(int, foreground);
    QFETCH(int, background);
    ContextFixture fixture;
    QWidget page;
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QByteArray command = TestRecords::record('f', 1, 1344);
    command[12] = 1;
    command[13] = char(kind);
    std::memcpy(command.data() + 112, "Weiter", 6);
    std::memcpy(command.data() + 1088, "Fortfahren?", 11);
    ZWQbcfausw choice(command.constData());
    QSignalSpy issues(&dialog, &InteractiveDialog::showIssue);
    QString error;
    QVERIFY2(dialog.processIncomingData(&choice, error), qPrintable(error));
    // The form takes every record as built, with nothing to correct or warn about.
    QCoreApplication::processEvents();
    QCOMPARE(issues.count(), 0);
    QCOMPARE(dialog.messageText(), QStringLiteral("Fortfahren?"));
    QCOMPARE(dialog.messageKind(), kind);
    QCOMPARE(int(dialog.messageTextElement()->value<qint8>(GText::TextColorByte)), foreground);
    QCOMPARE(int(dialog.messageTextElement()->value<qint8>(GText::BackgroundColorByte)), background);
    QCOMPARE(button(dialog, 0)->caption(), QStringLiteral("Weiter"));
    QCOMPARE(int(button(dialog, 0)->value<quint8>(GKnopf::DisplayFlagsByte)), 10);
}

// The answer of an input dialog has sixteen slots: a record announcing more fields shows
// sixteen.
void TstInteractiveDialog::inputDialogKeepsSixteenFields()
{
    ContextFixture fixture;
    QWidget page;
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QByteArray command = TestRecords::record('f', 7, 5448);
    command[18] = 1;
    command[19] = char(40);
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
    QTest::newRow("digits with two decimals") << 5 << QByteArray("000123456") << 2 << "1.234,56" << false;
    QTest::newRow("whole number") << 5 << QByteArray("0000042") << 0 << "42" << false;
    QTest::newRow("more digits than a number holds")
        << 5 << QByteArray(20, '9') << 2 << QString(20, QLatin1Char('9')) << true;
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
    QByteArray command = TestRecords::record('f', 7, 5448);
    command[18] = 1;
    command[19] = 2;
    // Field 0 is the one under test, field 1 a plain text field after it.
    command[280] = char(content.size());
    command[296] = char(decimals);
    command[312] = char(kind);
    std::memcpy(command.data() + 1352, content.constData(), size_t(content.size()));
    command[281] = 5;
    std::memcpy(command.data() + 1352 + 256, "Hallo", 5);
    ZWQbcfdialog record(command.constData());
    QString error;
    QVERIFY(dialog.processIncomingData(&record, error));
    QCOMPARE(dialog.fields().size(), 2);
    QCOMPARE(dialog.fields().at(0)->inputText(), shown);
    QCOMPARE(dialog.fields().at(1)->inputText(), QStringLiteral("Hallo"));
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
// A server window that asks for the size it has stays at it however often the dialog is sized
// again; the room a person gives the dialog beyond that, it takes.
void TstInteractiveDialog::serverWindowTakesTheRoomGivenToIt()
{
    ContextFixture fixture;
    fixture.context()->loadModels();
    ZWQbcrbhwinfo hardware;
    hardware.setValue<double>(56, 0.25);
    hardware.setValue<double>(64, 0.25);
    hardware.setValue<double>(104, 4.0); // a scroll bar wider than the border
    fixture.context()->setModel(GlobalContext::HardwareInfo, &hardware, true);
    QWidget page;
    page.setGeometry(0, 0, 300, 200);
    auto *content = new FakeContent; // re-parented into the dialog
    content->globalContext = fixture.context();
    content->followsSize = true;
    content->resize(300, 200);
    ZWQbcflist list;
    InteractiveDialog dialog(&list, content, &page, nullptr); // no screen to fit into
    dialog.openDialog();
    QCoreApplication::processEvents();
    const QSize asked = dialog.size();
    const QSize own = content->size();
    for (int again = 0; again < 3; ++again) {
        dialog.calculateSize();
        QCoreApplication::processEvents();
    }
    QCOMPARE(dialog.size(), asked);
    QCOMPARE(content->size(), own);

    dialog.resize(asked + QSize(200, 100));
    QTRY_VERIFY(content->width() >= own.width() + 200 && content->height() >= own.height() + 100);
    QVERIFY(content->geometry().right() < dialog.width() && content->geometry().bottom() < dialog.height());
}

void TstInteractiveDialog::sizeKeepsTheDialogOnItsScreen()
{
    QFETCH(int, widthBeyond);
    QFETCH(int, heightBeyond);

    ContextFixture fixture; // the header's height and the scroll bar's extent come from the context
    fixture.context()->loadModels();
    ZWQbcrbhwinfo hardware;
    hardware.setValue<double>(56, 0.25);
    hardware.setValue<double>(64, 0.25);
    hardware.setValue<double>(104, 4.0); // the scroll bar's extent in millimetres
    fixture.context()->setModel(GlobalContext::HardwareInfo, &hardware, true);
    QWidget page;
    page.setGeometry(0, 0, 300, 200);
    QScreen *screen = page.screen();
    QVERIFY(screen);
    const QRect free = screen->availableGeometry();
    auto *content = new FakeContent; // re-parented into the dialog
    content->globalContext = fixture.context();
    content->wished = QSize(widthBeyond ? free.width() + widthBeyond : 300,
                            heightBeyond ? free.height() + heightBeyond : 200);
    content->least = QSize(120, 60);
    ZWQbcflist list;
    InteractiveDialog dialog(&list, content, &page, &page);
    // The header's title, as a server window's record gives it.
    QByteArray part(ContentWindowBase::WwinSize, '\0');
    part[ContentWindowBase::WwinFrameFlags] = 0x01;
    std::memcpy(part.data() + ContentWindowBase::WwinTitle, "Liste", 5);
    dialog.header()->setWindowRecord(part.constData(), part.constData() + ContentWindowBase::WwinButtons);
    dialog.move(free.topLeft());
    dialog.calculateSize();

    const int margin = dialogMargin(dialog);
    const int header = dialogHeader(dialog)->sizeHint().height();
    const int bar = fixture.context()->scrollBarExtent(true);
    QVERIFY(margin > 0 && header > 0 && bar > 0);
    QCOMPARE(dialog.maximumSize(), free.size());
    QCOMPARE(dialog.minimumSize(), QSize(120 + margin + bar, 60 + bar + header + margin));
    QCOMPARE(dialog.contentNarrowed(), widthBeyond > 0);
    // Cut to the free area less the border on one axis, the scroll bar's room on the other.
    const int width = (widthBeyond ? free.width() - margin : 300 + 2 * margin) + (heightBeyond ? bar : 0);
    const int height = heightBeyond ? free.height() - margin : 200 + 2 * margin + header + (widthBeyond ? bar : 0);
    QCOMPARE(dialog.size(), QSize(width, height).boundedTo(free.size()));
    QVERIFY(free.contains(QRect(dialog.pos(), dialog.size())));
}

// A message is never cut: its whole text and its buttons make the dialog's least size.
void TstInteractiveDialog::messageIsAsLargeAsItsText()
{
    ContextFixture fixture;
    fixture.context()->loadModels();
    QWidget page;
    page.setGeometry(0, 0, 300, 200);
    page.show();
    auto *form = new FrameWidget(0, 0, fixture.context(), 1);
    InteractiveDialog dialog(form, &page, &page);
    const QByteArray command = messageRecord("Die Datei Lagerbestand.csv ist von einem anderen Programm "
                                             "gesperrt und kann nicht gelesen werden.");
    ZWQbcfmelde message(command.constData());
    QString error;
    QVERIFY(dialog.processIncomingData(&message, error));
    dialog.openDialog();
    QVERIFY(dialog.isVisible());
    const int margin = dialogMargin(dialog);
    QWidget *header = dialogHeader(dialog);
    const QSize needed(qMax(form->sizeHint().width(), header->minimumSizeHint().width()) + 2 * margin,
                       form->sizeHint().height() + 2 * margin + header->sizeHint().height());
    QCOMPARE(dialog.minimumSize(), needed);
    QVERIFY(dialog.width() >= needed.width() && dialog.height() >= needed.height());
    for (GKnopf *shown : dialog.buttons()) {
        QWidget *host = dialog.elementHost(shown);
        QVERIFY(host && host->isVisible());
        const QRect onDialog(host->mapTo(&dialog, shown->pixelRect().topLeft()), shown->pixelRect().size());
        QVERIFY2(dialog.rect().contains(onDialog), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(onDialog.x()).arg(onDialog.y())
                                                                 .arg(onDialog.width()).arg(onDialog.height())));
    }
    const GText *text = dialog.messageTextElement();
    QVERIFY(text);
    QVERIFY(text->isMultiLine());
    const QRect textOnDialog(dialog.elementHost(text)->mapTo(&dialog, text->pixelRect().topLeft()),
                             text->pixelRect().size());
    QVERIFY(dialog.rect().contains(textOnDialog));
}

// A person fills the fields of an input dialog and presses its first button: the answer holds
// the window, the button and every field in its slot, byte for byte.
void TstInteractiveDialog::inputDialogAnswersByteForByte()
{
    ContextFixture fixture;
    fixture.context()->loadModels();
    QWidget page;
    page.show();
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QSignalSpy sent(&dialog, &InteractiveDialog::sendEvent);
    const QByteArray command = DialogRecords::input(44, {{"Name", "Meier", 1}, {"Ort", "Berlin", 1}, {"Kennwort", "", 4}});
    ZWQbcfdialog record(command.constData());
    QString error;
    QVERIFY2(dialog.processIncomingData(&record, error), qPrintable(error));
    QCOMPARE(dialog.dialogKind(), int(InteractiveDialog::InputDialog));
    QCOMPARE(dialog.issueTitle(), QStringLiteral("Adresse"));
    dialog.openDialog();
    const QList<GFeld *> fields = dialog.fields();
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(1)->caption(), QStringLiteral("Ort"));
    QVERIFY(fields.at(2)->isPassword());
    DialogFormActions::type(fields.at(0), QStringLiteral("Schulze"), true);
    DialogFormActions::type(fields.at(2), QStringLiteral("geheim42"));
    QCOMPARE(dialog.isVisible(), true); // typing sends field events, which close nothing
    DialogFormActions::press(dialog, 1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(sent.count(), 1);
    const bcallTyp answer = sent.at(0).at(0).value<bcallTyp>();
    QByteArray expected = TestRecords::record('e', 4, 4112);
    const quint32 window = 44;
    const quint32 evsub = 2;
    std::memcpy(expected.data() + 8, &window, 4);
    std::memcpy(expected.data() + 12, &evsub, 4);
    std::memcpy(expected.data() + 16, "Schulze", 7);
    std::memcpy(expected.data() + 16 + 256, "Berlin", 6);
    std::memcpy(expected.data() + 16 + 512, "geheim42", 8);
    QCOMPARE(QByteArray(answer.bytes, 4112), expected);
    QVERIFY(fixture.log().contains(QStringLiteral("edialog.feldinh[2] = ********")));
    QVERIFY(!fixture.log().contains(QStringLiteral("geheim42")));
}

void TstInteractiveDialog::sliderAnswersWithItsValue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rightKeys");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("value as sent") << QByteArray("12,5") << 0 << QByteArray("12,50");
    QTest::newRow("one half step up") << QByteArray("12,5") << 1 << QByteArray("13,00");
    QTest::newRow("two half steps up") << QByteArray("3") << 2 << QByteArray("4,00");
}

// A slider dialog shows the first field's value on a slider with its caption; the answer is the
// slider's value with two decimals and a decimal comma.
void TstInteractiveDialog::sliderAnswersWithItsValue()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rightKeys);
    QFETCH(QByteArray, answer);
    ContextFixture fixture;
    fixture.context()->loadModels();
    QWidget page;
    page.show();
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QSignalSpy sent(&dialog, &InteractiveDialog::sendEvent);
    QByteArray command = DialogRecords::input(45, {{"Faktor", content, 1}});
    command[17] = 0x01;
    ZWQbcfdialog record(command.constData());
    QString error;
    QVERIFY2(dialog.processIncomingData(&record, error), qPrintable(error));
    QVERIFY(dialog.fields().isEmpty());
    GRegler *slider = dialog.slider();
    QVERIFY(slider);
    QCOMPARE(slider->label(), QStringLiteral("Faktor"));
    dialog.openDialog();
    QVERIFY(slider->slider() && slider->slider()->isVisible());
    QVERIFY(!slider->valueLabelRect().isEmpty());
    for (int i = 0; i < rightKeys; ++i)
        QTest::keyClick(slider->slider(), Qt::Key_Right);
    DialogFormActions::press(dialog, 0);
    QCOMPARE(sent.count(), 1);
    const bcallTyp reply = sent.at(0).at(0).value<bcallTyp>();
    QCOMPARE(QByteArray(reply.bytes + 16), answer);
    QCOMPARE(u32(reply, 12), 1u);
}

void TstInteractiveDialog::sliderLabelHoldsWhatItShows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("small value") << QByteArray("1,5");
    QTest::newRow("large value") << QByteArray("480");
}

// The caption and value beside the slider stay readable at the slider's largest value: they fit
// the label's room, and the slider starts right of it instead of covering them.
void TstInteractiveDialog::sliderLabelHoldsWhatItShows()
{
    QFETCH(QByteArray, content);
    ContextFixture fixture;
    fixture.context()->loadModels();
    QWidget page;
    page.show();
    InteractiveDialog dialog(new FrameWidget(0, 0, fixture.context(), 1), &page, &page);
    QByteArray command = DialogRecords::input(45, {{"Zoomfaktor", content, 1}});
    command[17] = 0x01;
    ZWQbcfdialog record(command.constData());
    QString error;
    QVERIFY2(dialog.processIncomingData(&record, error), qPrintable(error));
    GRegler *slider = dialog.slider();
    QVERIFY(slider);
    dialog.openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(slider->slider(), Qt::Key_End);
    const QString shown = slider->label() + QStringLiteral(": ")
                          + QString::number(slider->value(), 'f', slider->value<quint8>(GRegler::DecimalsByte));
    const int needed = QFontMetrics(slider->valueLabelFont()).horizontalAdvance(shown);
    const QRect label = slider->valueLabelRect();
    QVERIFY2(label.width() >= needed,
             qPrintable(QStringLiteral("%1 needs %2 px, the label has %3").arg(shown).arg(needed).arg(label.width())));
    QVERIFY(slider->slider()->geometry().left() > label.right());
    QDir().mkpath(QStringLiteral("artefacts"));
    QVERIFY(dialog.grab().save(QDir::currentPath() + QStringLiteral("/artefacts/dialog_slider_")
                               + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                               + QStringLiteral(".png")));
}

void TstInteractiveDialog::placementFollowsTheKindAndThePress_data()
{
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("centredWindow"); // the window record asks to be centred
    QTest::addColumn<QPoint>("press");       // the last press on the screen
    QTest::addColumn<QString>("where");

    QTest::newRow("message centred on its window") << true << false << QPoint(150, 120) << "centre";
    QTest::newRow("window at the press") << false << false << QPoint(150, 120) << "press";
    QTest::newRow("window at the press near the right edge") << false << false << QPoint(480, 120) << "right edge";
    QTest::newRow("press left of the window") << false << false << QPoint(20, 350) << "left side";
    QTest::newRow("press right of the window") << false << false << QPoint(560, 350) << "right side";
    QTest::newRow("window centred by its record") << false << true << QPoint(150, 120) << "centre";
}

// A message stands in the middle of the window it belongs to; a server window shown as a
// dialog opens where the person last pressed, kept inside that window's width, unless its
// record asks for the middle.
void TstInteractiveDialog::placementFollowsTheKindAndThePress()
{
    QFETCH(bool, message);
    QFETCH(bool, centredWindow);
    QFETCH(QPoint, press);
    QFETCH(QString, where);

    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    context->setWindowOffset(press);
    QWidget page;
    page.setGeometry(40, 60, 500, 360);
    auto *content = new FakeContent;
    content->globalContext = context;
    content->wished = QSize(200, 100);
    content->setCentredOnParent(centredWindow);
    ZWQbcflist list;
    const QByteArray command = messageRecord("Gespeichert.");
    ZWQbcfmelde record(command.constData());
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

KRS_TEST_MAIN(TstInteractiveDialog)
#include "tst_interactivedialog.moc"
