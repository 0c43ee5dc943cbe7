#include "krstest.h"

#include "contextfixture.h"

#include "records/zwqrecords.h"
#include "view/contentwindowbase.h"
#include "view/framewidget.h"
#include "view/interactivedialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cstring>

namespace {

// A content window that records what the dialog hands it and emits events like a form.
class FakeContent : public QWidget, public ContentWindowBase
{
    Q_OBJECT

public:
    FakeContent() : ContentWindowBase(10, 0, nullptr, 0) {}
    QString tabName() const override { return QStringLiteral("tab_fake"); }
    bool isFixedSize(Qt::Orientation) const override { return false; }
    QSize sizeHint() const override { return QWidget::sizeHint(); }
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint(); }
    uint widgetId() const override { return m_windowId; }
    int appId() const override { return 0; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    GlobalContext *context() const override { return nullptr; }
    void setWindowRecord(const char *) override {}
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
    bool processIncomingData(ZWQobject *package, QString &) override
    {
        received.append(QByteArray(1, package->cmgr()) + QByteArray::number(package->cmd()));
        return true;
    }

    QList<QByteArray> received;
    int shows = 0;
    bool suspended = false;

signals:
    void sendEvent(const bcallTyp &event);
    void showWindow();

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

QPushButton *button(InteractiveDialog &dialog, int index)
{
    return dialog.findChild<QPushButton *>(QStringLiteral("button%1").arg(index));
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
};

void TstInteractiveDialog::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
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
    QTest::addColumn<QString>("firstCaption");

    QTest::newRow("plain message, Ok") << InteractionModel::AnswerList() << 0 << 1 << "Ok";
    QTest::newRow("plain message, Esc") << InteractionModel::AnswerList() << -1 << 0 << "Ok";
    const InteractionModel::AnswerList yesNo{{QStringLiteral("Ja"), 6}, {QStringLiteral("Nein"), 7}};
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

    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(secret, QStringLiteral("geheim"));
        QTest::mouseClick(button(dialog, 0), Qt::LeftButton);
    });
    const QStringList answers = dialog.execForAnswers();
    QCOMPARE(answers, (QStringList{QStringLiteral("Meier"), QStringLiteral("geheim")}));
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
    QVERIFY(!dialog.findChild<QWidget *>(QStringLiteral("InteractiveDialogForm")));

    // A server message is built into the dialog's own form instead.
    InteractionModel message(QStringLiteral("Meldung"), QString());
    message.setPackage(QSharedPointer<ZWQobject>(new ZWQbcfmelde));
    QVERIFY(dialog.processInteractionModel(message, error));
    QCOMPARE(content->received.size(), 1);
    QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("InteractiveDialogForm")));
    QCOMPARE(dialog.dialogKind(), int(InteractiveDialog::ServerMessage));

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
    InteractiveDialog dialog(new FrameWidget(0, 0, context, 1), &page, &page);
    const InteractionModel issue(213, krsGlobals::Error, QStringLiteral("Fenster 7"));
    QString error;
    QVERIFY(dialog.processInteractionModel(issue, error));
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
    QByteArray command(5448, '\0');
    const quint32 length = 5448;
    std::memcpy(command.data(), &length, 4);
    command[4] = 'f';
    command[5] = 7;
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
    QCOMPARE(dialog.fields().at(0)->text(), shown);
    QVERIFY(dialog.fields().at(0)->maxLength() >= shown.size());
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

KRS_TEST_MAIN(TstInteractiveDialog)
#include "tst_interactivedialog.moc"
