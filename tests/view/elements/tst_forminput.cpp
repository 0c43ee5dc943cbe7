// A person works in a form that the test server sends: the program's real view on the test's
// own X server, fields of several kinds and buttons, typed into with real key events and clicked
// with the real pointer. What the server receives is compared byte by byte; screenshots of
// each step are kept in the build folder.
#include "krstest.h"

#include "formfieldrecords.h"
#include "renderrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xtestkeyboard.h"
#include "xtestpointer.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/elements/checkbox.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/lineedit.h"
#include "view/elements/popupwidget.h"
#include "view/elements/textarea.h"
#include "view/forms/framewidget.h"

#include <QGuiApplication>
#include <QCalendarWidget>
#include <QImage>
#include <QScreen>

using TestRecords::setField;

namespace {

constexpr qint32 Window = 60;
constexpr qint32 Layout = 1;
constexpr qint32 SaveButton = 30;
constexpr qint32 StateButton = 31;
constexpr quint8 ButtonSourceType = 9;
// Design colours of the buttons' backgrounds in the states 0 to 3: yellow, pink, green, red.
constexpr qint8 StateColours[4] = {-41, -77, -53, -105};

enum Evsub : qint32 {
    Name = 1,
    Amount = 2,
    Formula = 3,
    Date = 4,
    Time = 5,
    Password = 6,
    Remark = 7,
    Active = 8,
};
constexpr double LeastQuantity = 1.0;
constexpr double MostQuantity = 100.0;

QByteArray fieldRecord(qint32 evsub, const QByteArray &value, const QByteArray &display,
                       const QByteArray &caption, quint8 kind = 0, quint8 flags3 = 0, quint8 lines = 0)
{
    return FormFieldRecords::field(Window, Layout, evsub, value, display, caption, kind, flags3, lines);
}

// g/2: a framed button with a caption and a flat background of its own colour per state.
QByteArray buttonRecord(qint32 evsub, const QByteArray &caption)
{
    QByteArray bytes = TestRecords::record('g', 2, 784);
    bytes[14] = char(GKnopf::Caption | GKnopf::Frame);
    bytes[16] = 1; // flat fill: pixels can be compared with the colour
    for (int state = 0; state < 4; ++state)
        bytes[21 + state] = char(StateColours[state]);
    bytes[27] = char(ButtonSourceType);
    bytes[40 + 7] = 1;
    setField<qint32>(bytes, 40 + 8, evsub);
    setField<qint32>(bytes, 40 + 12, Window);
    setField<qint32>(bytes, 40 + 16, Layout);
    TestRecords::setTextField(bytes, 240, 32, caption);
    return bytes;
}

QByteArray buttonState(qint32 evsub, quint8 state)
{
    QByteArray bytes = TestRecords::record('g', 3, 24);
    bytes[8] = char(state);
    bytes[9] = 2; // a button of a form
    setField<qint32>(bytes, 20, evsub);
    return bytes;
}

// The server changes a shown field: a number now checked against its least and greatest
// value, a text that must not stay empty.
QByteArray boundedField(qint32 evsub, const QByteArray &caption)
{
    QByteArray bytes = fieldRecord(evsub, "G10.2", "B8.2", caption, 0, GFeld::CheckMinimum | GFeld::CheckMaximum);
    bytes[8] = 2; // a change of the shown field
    setField<double>(bytes, GFeld::Minimum, LeastQuantity);
    setField<double>(bytes, GFeld::Maximum, MostQuantity);
    return bytes;
}

QByteArray mandatoryField(qint32 evsub, const QByteArray &caption)
{
    QByteArray bytes = fieldRecord(evsub, "X20", "X20", caption);
    bytes[8] = 2;
    bytes[GFeld::Flags4Byte] = char(GFeld::Mandatory);
    return bytes;
}

QList<QByteArray> formRecords()
{
    return FormFieldRecords::formWindow(Window, "Erfassung", 160.0, 150.0)
           + QList<QByteArray>{FormFieldRecords::verticalLayout(Window, Layout),
                               fieldRecord(Name, "X20", "X20", "Name"),
                               fieldRecord(Amount, "G10.2", "B8.2", "Betrag"),
                               fieldRecord(Formula, "G10.2", "B8.2", "Summe"),
                               fieldRecord(Date, "D10", "V4", "Datum"),
                               fieldRecord(Time, "T5", "U4", "Zeit"),
                               fieldRecord(Password, "X12", "X12", "Kennwort", 0, GFeld::Password),
                               fieldRecord(Remark, "W200", "W200", "Bemerkung", 0, 0, 3),
                               fieldRecord(Active, "W1", "W1", "Aktiv", GFeld::CheckKind),
                               buttonRecord(SaveButton, "Speichern"),
                               buttonRecord(StateButton, "Drucken"),
                               FormFieldRecords::showAll()};
}

// g/12: the server's new value of a field, in UTF-8.
QByteArray fieldText(qint32 evsub, const QByteArray &content)
{
    QByteArray bytes = TestRecords::record('g', 12, 2328);
    bytes[6] = 1;
    setField<qint32>(bytes, 16, Layout);
    setField<qint32>(bytes, 20, evsub);
    TestRecords::setTextField(bytes, 280, 2048, content);
    return bytes;
}

QByteArray fieldEvent(qint32 evsub, quint8 kind, const QByteArray &text)
{
    return FormFieldRecords::fieldEvent(Window, Layout, evsub, kind, text);
}

// A left click released on a button, at the point in millimetres.
QByteArray buttonClick(qint32 evsub, const QPointF &mm)
{
    return FormFieldRecords::click(Window, Layout, evsub, ButtonSourceType, mm);
}

} // namespace

class TstFormInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aPersonFillsInTheForm();
    void buttonStatesFromTheServer_data();
    void buttonStatesFromTheServer();
    void refusedInputSendsNothing_data();
    void refusedInputSendsNothing();
    void aFullFieldMovesOn();
    void serverFillsReadOnlyFields_data();
    void serverFillsReadOnlyFields();
    void calendarKeepsTheFormInSight();

private:
    GFeld *field(qint32 evsub) const;
    GKnopf *button(qint32 evsub) const;
    QWidget *layoutWidget() const;
    // The server answers a begun change with the values of the form's first and last field,
    // which ends the client's wait: the next typed key tells of a change again.
    void serverAnswersTheChange();
    // Moves the pointer onto the layout's empty area beside the first button: none is hovered.
    void parkPointer();
    QColor shownColour(QWidget *widget, const QPoint &local) const;
    // Whether the screen shows the widget as it draws itself now.
    bool screenShows(QWidget *widget) const;

    XvfbForm m_form{Window, QStringLiteral("forminput")};
};

void TstFormInput::initTestCase()
{
    QString reason;
    if (!m_form.openInput(XvfbForm::Input::PointerAndKeys, &reason))
        QSKIP(qPrintable(reason));
    m_form.open(formRecords());
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(m_form.frame()->hasButton(StateButton) && field(Active), 30000);
    m_form.activate();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(field(Name)->inputWidget()->isVisible(), 30000);
    m_form.newEvents();
}

void TstFormInput::cleanupTestCase()
{
    m_form.close();
}

GFeld *TstFormInput::field(qint32 evsub) const
{
    return dynamic_cast<GFeld *>(m_form.element(Layout, 11, evsub));
}

GKnopf *TstFormInput::button(qint32 evsub) const
{
    return dynamic_cast<GKnopf *>(m_form.element(Layout, 2, evsub));
}

QWidget *TstFormInput::layoutWidget() const
{
    return field(Name)->inputWidget()->parentWidget();
}

void TstFormInput::serverAnswersTheChange()
{
    m_form.login()->session->sendRecord(fieldText(Name, field(Name)->inputText().toUtf8()));
    m_form.login()->session->sendRecord(fieldText(Active, field(Active)->checkBox()->isChecked() ? "j" : "n"));
    QTRY_COMPARE_WITH_TIMEOUT(m_form.frame()->feldManager()->willUpdateState(), int(FeldManager::Idle), 30000);
}

void TstFormInput::parkPointer()
{
    QWidget *layout = layoutWidget();
    const QRect save = button(SaveButton)->pixelRect();
    const QPoint beside(save.right() + 30, save.center().y());
    QVERIFY(layout->rect().contains(beside));
    m_form.pointer().moveTo(layout->mapToGlobal(beside));
    QTRY_VERIFY_WITH_TIMEOUT(!button(StateButton)->isHovered() && !button(SaveButton)->isHovered(), 30000);
}

// Each field is clicked into and typed into by the keyboard; clicking the next field (or the
// button at the end) leaves it. The first typed key tells the server that a change begins, the
// value follows when the field is left, in its canonical form.
void TstFormInput::aPersonFillsInTheForm()
{
    struct Entry
    {
        qint32 evsub;
        QString keys;
        QByteArray firstKey; // the text of the will-update event
        QByteArray sent;
    };
    const QList<Entry> entries = {
        {Name, QStringLiteral("Meier & Sohn"), "M", "Meier & Sohn"},
        {Amount, QStringLiteral("3,5"), "3", "3,50"},
        {Formula, QStringLiteral("=10-3-2"), "=", "9,00"},
        {Date, QStringLiteral("070519"), "0", "07.05.2019"},
        {Time, QStringLiteral("930"), "9", "9:30"},
        {Password, QStringLiteral("Geheim7"), "G", "Geheim7"},
    };
    m_form.newEvents();
    for (const Entry &entry : entries) {
        QWidget *input = field(entry.evsub)->inputWidget();
        QVERIFY(m_form.clickInto(input, input->rect().center()));
        QVERIFY(m_form.keyboard().type(entry.keys));
        QTRY_COMPARE_WITH_TIMEOUT(field(entry.evsub)->lineEdit()->text(), entry.keys, 30000);
        QVERIFY(m_form.waitForEvents(1));
        QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(entry.evsub, 6, entry.firstKey)});
        if (entry.evsub == Password)
            QVERIFY(m_form.keepScreenshot(QStringLiteral("typed")));
        // The next field's click leaves this one: its value goes to the server.
        QWidget *next = field(entry.evsub + 1)->inputWidget();
        m_form.clickAt(next, QPoint(4, next->height() / 2));
        QVERIFY(m_form.waitForEvents(1));
        QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(entry.evsub, 2, entry.sent)});
        QCOMPARE(field(entry.evsub)->inputText(), QString::fromLatin1(entry.sent));
        serverAnswersTheChange();
    }
    QCOMPARE(field(Password)->lineEdit()->displayText(), QString(7, field(Password)->lineEdit()->displayText().at(0)));
    QVERIFY(field(Password)->lineEdit()->displayText() != QStringLiteral("Geheim7"));

    // Two lines in the multi-line field: Return breaks the line there.
    TextArea *remark = field(Remark)->textArea();
    QVERIFY(remark);
    QTRY_VERIFY_WITH_TIMEOUT(remark->hasFocus(), 30000);
    QVERIFY(m_form.keyboard().type(QStringLiteral("erste")));
    QVERIFY(m_form.keyboard().tap("Return"));
    QVERIFY(m_form.keyboard().type(QStringLiteral("zweite")));
    QTRY_COMPARE_WITH_TIMEOUT(remark->toPlainText(), QStringLiteral("erste\nzweite"), 30000);
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Remark, 6, "e")});

    // The click on the check box leaves the text and ticks the box, once; the box's new
    // value goes out at once.
    CheckBox *active = field(Active)->checkBox();
    QVERIFY(active);
    m_form.clickAt(active, active->rect().center());
    QVERIFY(m_form.waitForEvents(2));
    QCOMPARE(m_form.newEvents(), (QList<QByteArray>{fieldEvent(Remark, 2, "erste\nzweite"), fieldEvent(Active, 2, "j")}));
    QVERIFY(active->isChecked());
    serverAnswersTheChange();
    QVERIFY(m_form.keepScreenshot(QStringLiteral("filled")));

    // The button's click reports itself; the box, left unchanged, sends nothing more.
    GKnopf *save = button(SaveButton);
    const QPoint point = save->pixelRect().center();
    m_form.clickAt(layoutWidget(), point);
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{buttonClick(SaveButton, m_form.mmOf(point))});
    QVERIFY(active->isChecked());
    parkPointer();
}

void TstFormInput::buttonStatesFromTheServer_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("colour"); // the design colour of the background, 0 not drawn
    QTest::addColumn<bool>("reported");
    QTest::newRow("normal") << 0 << int(StateColours[0]) << true;
    QTest::newRow("highlighted") << 1 << int(StateColours[1]) << true;
    QTest::newRow("pressed") << 2 << int(StateColours[2]) << true;
    QTest::newRow("disabled") << 3 << int(StateColours[3]) << false;
    QTest::newRow("invisible") << 4 << 0 << false;
    QTest::newRow("normal again") << 0 << int(StateColours[0]) << true;
}

// The server changes a button's state by g/3: the button draws the state's background, and a
// click reports it unless it is disabled or invisible. A click on the other button shows that
// everything before it has arrived.
void TstFormInput::buttonStatesFromTheServer()
{
    QFETCH(int, state);
    QFETCH(int, colour);
    QFETCH(bool, reported);
    GKnopf *target = button(StateButton);
    QVERIFY(target);
    parkPointer();
    m_form.newEvents();
    m_form.login()->session->sendRecord(buttonState(StateButton, quint8(state)));
    QTRY_COMPARE_WITH_TIMEOUT(m_form.frame()->buttonState(StateButton), state, 30000);
    QCOMPARE(int(target->state()), state);

    QWidget *layout = layoutWidget();
    const auto probe = [target] { return QPoint(target->pixelRect().center().x(), target->pixelRect().top() + 3); };
    const auto shown = [layout, &probe] { return layout->grab().toImage().pixelColor(probe()); };
    GlobalContext *context = m_form.login()->context();
    if (colour != 0) {
        const QColor background = context->colorModel().color(colour, m_form.frame()->appId());
        QTRY_VERIFY_WITH_TIMEOUT(RenderRecords::near(shown(), background, 2), 30000);
    } else {
        // Nothing of the button is drawn: where it stood the layout has either shrunk away or
        // shows none of the state colours.
        const QImage image = layout->grab().toImage();
        if (image.rect().contains(probe())) {
            for (qint8 other : StateColours)
                QVERIFY(!RenderRecords::near(image.pixelColor(probe()), context->colorModel().color(other, m_form.frame()->appId()), 8));
        }
    }
    QVERIFY(m_form.keepImage(layout->grab(), QStringLiteral("button_")
                                                    + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));

    const QPoint point = target->pixelRect().center();
    m_form.clickAt(layout, point);
    const QPoint other = button(SaveButton)->pixelRect().center();
    m_form.clickAt(layout, other);
    QVERIFY(m_form.waitForEvents(reported ? 2 : 1));
    QList<QByteArray> expected;
    if (reported)
        expected << buttonClick(StateButton, m_form.mmOf(point));
    expected << buttonClick(SaveButton, m_form.mmOf(other));
    QCOMPARE(m_form.newEvents(), expected);
}

void TstFormInput::refusedInputSendsNothing_data()
{
    QTest::addColumn<int>("evsub");
    QTest::addColumn<QString>("refused"); // typed keys; "\b" is the Backspace key
    QTest::addColumn<int>("text");        // the number of the message text
    QTest::addColumn<int>("table");       // its text table
    QTest::addColumn<QString>("showsText"); // what the refused field shows: the canonical form when there is one
    QTest::addColumn<bool>("byTab");      // left by Tab, else by a click into another field
    QTest::addColumn<QString>("corrected");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("above the greatest value") << int(Amount) << "150" << 242 << 0 << "150,00" << false << "50" << QByteArray("50,00");
    QTest::newRow("below the least value") << int(Amount) << "0,5" << 242 << 0 << "0,50" << true << "1" << QByteArray("1,00");
    QTest::newRow("month 13") << int(Date) << "1.13.19" << 16 << 2 << "1.13.19" << false << "080620" << QByteArray("08.06.2020");
    QTest::newRow("month 13 left by Tab") << int(Date) << "1.13.19" << 16 << 2 << "1.13.19" << true << "070620" << QByteArray("07.06.2020");
    QTest::newRow("mandatory field emptied") << int(Name) << "x\b" << 241 << 0 << "" << true << "Halle 3" << QByteArray("Halle 3");
}

// The colour of the screen at a point of the widget, as the person sees it.
QColor TstFormInput::shownColour(QWidget *widget, const QPoint &local) const
{
    const QPoint global = widget->mapToGlobal(local);
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

// A person types what the field refuses and leaves it: the field shows the refusal and the
// server receives nothing but the notice that a change began. Put right, the value goes out
// once, in its canonical form.
void TstFormInput::refusedInputSendsNothing()
{
    QFETCH(int, evsub);
    QFETCH(QString, refused);
    QFETCH(int, text);
    QFETCH(int, table);
    QFETCH(QString, showsText);
    QFETCH(bool, byTab);
    QFETCH(QString, corrected);
    QFETCH(QByteArray, sent);

    if (evsub == Amount)
        m_form.login()->session->sendRecord(boundedField(Amount, "Betrag"));
    else if (evsub == Name)
        m_form.login()->session->sendRecord(mandatoryField(Name, "Name"));
    GFeld *target = field(evsub);
    QVERIFY(target);
    if (evsub == Amount)
        QTRY_COMPARE_WITH_TIMEOUT(target->value<double>(GFeld::Maximum), MostQuantity, 30000);
    else if (evsub == Name)
        QTRY_COMPARE_WITH_TIMEOUT(target->value<quint8>(GFeld::Flags4Byte), quint8(GFeld::Mandatory), 30000);
    QWidget *input = target->inputWidget();
    QWidget *elsewhere = field(evsub == Time ? Name : Time)->inputWidget();
    QVERIFY(input->isVisible());
    const QRect shown(input->mapTo(m_form.view(), QPoint()), input->size());
    QVERIFY2(m_form.view()->rect().contains(shown), "the field lies outside its window");
    parkPointer();
    m_form.newEvents();
    QVERIFY(m_form.clickInto(input, input->rect().center()));
    QVERIFY(m_form.keyboard().tapWithControl("a"));
    QString left;
    for (const QChar key : refused) {
        if (key == QLatin1Char('\b')) {
            QVERIFY(m_form.keyboard().tap("BackSpace"));
            left.chop(1);
        } else {
            QVERIFY(m_form.keyboard().type(QString(key)));
            left += key;
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(target->lineEdit()->text(), left, 30000);
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(evsub, 6, refused.left(1).toLatin1())});

    // The person leaves the field, by Tab or by a click into another field; the field shows the
    // refusal in the error colours. Left by Tab the keyboard comes back to it; left by a click it
    // stays where the person clicked.
    if (byTab)
        QVERIFY(m_form.keyboard().tap("Tab"));
    else
        m_form.clickAt(elsewhere, QPoint(4, elsewhere->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(target->hasInputError(), 30000);
    const QString message = m_form.login()->context()->trl(text, table);
    QVERIFY(!message.trimmed().isEmpty());
    QVERIFY2(target->errorText().startsWith(message), qPrintable(target->errorText()));
    if (text == 242)
        QCOMPARE(target->errorText(), message + QStringLiteral("1 ,100"));
    QWidget *keyboard = byTab ? input : elsewhere;
    QTRY_VERIFY_WITH_TIMEOUT(keyboard->hasFocus(), 30000);
    QCOMPARE(target->hasElementFocus(), byTab);
    QCOMPARE(target->lineEdit()->text(), showsText);
    GlobalContext *context = m_form.login()->context();
    const QColor errorBase = context->colorModel().color(-106, m_form.frame()->appId());
    const QColor normalBase = context->colorModel().color(-55, m_form.frame()->appId());
    QVERIFY(!RenderRecords::near(errorBase, normalBase, 8));
    // Beside the value, at the right end of the input: no text, no selection, only its base.
    const QPoint base(input->width() - 3, input->height() / 2);
    QTRY_VERIFY_WITH_TIMEOUT(RenderRecords::near(shownColour(input, base), errorBase, 8), 30000);
    // Beside the input the information area has opened with the message, on the error colour.
    const QRect info = target->infoRect();
    QVERIFY(info.left() > input->geometry().right());
    QTRY_VERIFY_WITH_TIMEOUT(RenderRecords::near(shownColour(layoutWidget(), info.topLeft() + QPoint(4, 3)), errorBase, 8), 30000);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("refused_")
                                  + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    QVERIFY((byTab ? elsewhere : input)->hasFocus() == false);
    QVERIFY(m_form.newEvents().isEmpty());

    // The person goes back, puts it right and leaves again: the one value event is the right
    // one, so nothing went out before it.
    QVERIFY(m_form.clickInto(input, input->rect().center()));
    QVERIFY(m_form.keyboard().tapWithControl("a"));
    QVERIFY(m_form.keyboard().type(corrected));
    QTRY_COMPARE_WITH_TIMEOUT(target->lineEdit()->text(), corrected, 30000);
    m_form.clickAt(elsewhere, QPoint(4, elsewhere->height() / 2));
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(evsub, 2, sent)});
    QVERIFY(!target->hasInputError());
    QCOMPARE(target->inputText(), QString::fromLatin1(sent));
    serverAnswersTheChange();
    // The keyboard stays where the person went, and the field's colours are the normal ones.
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere->hasFocus(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(RenderRecords::near(shownColour(input, base), normalBase, 8), 30000);
    // Nor does the message stay beside the corrected value.
    QTRY_VERIFY_WITH_TIMEOUT(!RenderRecords::near(shownColour(layoutWidget(), info.topLeft() + QPoint(4, 3)), errorBase, 8),
                             10000);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("corrected_")
                                  + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
}

// The server shortens a text field to five characters: the fifth key typed at its end takes the
// keyboard on to the next field, and leaving it hands in the value.
void TstFormInput::aFullFieldMovesOn()
{
    QByteArray shortened = fieldRecord(Name, "X5", "X5", "Name");
    shortened[8] = 2; // a change of the shown field
    m_form.login()->session->sendRecord(shortened);
    GFeld *target = field(Name);
    QVERIFY(target);
    QTRY_COMPARE_WITH_TIMEOUT(target->lineEdit()->maxLength(), 5, 30000);
    QWidget *input = target->inputWidget();
    QWidget *next = field(Amount)->inputWidget();
    parkPointer();
    m_form.newEvents();
    QVERIFY(m_form.clickInto(input, input->rect().center()));
    // The old "Halle 3" no longer fits: cut to the new length it counts as a change, which
    // entering the field hands in.
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Name, 2, "Halle")});
    QVERIFY(m_form.keyboard().tapWithControl("a"));
    QVERIFY(m_form.keyboard().type(QStringLiteral("Lager")));
    QTRY_VERIFY_WITH_TIMEOUT(next->hasFocus(), 30000);
    QVERIFY(field(Amount)->hasElementFocus());
    QVERIFY(m_form.waitForEvents(2));
    QCOMPARE(m_form.newEvents(), (QList<QByteArray>{fieldEvent(Name, 6, "L"), fieldEvent(Name, 2, "Lager")}));
    QCOMPARE(target->lineEdit()->text(), QStringLiteral("Lager"));
    QVERIFY(m_form.keepScreenshot(QStringLiteral("full_field_moved_on")));
}

bool TstFormInput::screenShows(QWidget *widget) const
{
    const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = widget->mapToGlobal(QPoint());
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    if (screen.size() != drawn.size())
        return false;
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            differing += RenderRecords::near(screen.pixelColor(x, y), drawn.pixelColor(x, y), 24) ? 0 : 1;
    }
    return differing * 50 < drawn.width() * drawn.height();
}

void TstFormInput::serverFillsReadOnlyFields_data()
{
    QTest::addColumn<int>("evsub");
    QTest::addColumn<int>("flags3");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("read-only without events") << int(Name) << int(GFeld::ReadOnlyNoEvents) << QByteArray("Müller & Söhne 4711");
    QTest::newRow("read-only line edit") << int(Time) << int(GFeld::ReadOnly) << QByteArray("12:45");
    QTest::newRow("read-only without events, changed") << int(Name) << int(GFeld::ReadOnlyNoEvents) << QByteArray("Schmidt");
}

// The server makes fields read-only and fills them: the person sees what it sends.
void TstFormInput::serverFillsReadOnlyFields()
{
    QFETCH(int, evsub);
    QFETCH(int, flags3);
    QFETCH(QByteArray, content);
    QByteArray locked = evsub == Time ? fieldRecord(Time, "T5", "U4", "Zeit", 0, quint8(flags3))
                                      : fieldRecord(Name, "X20", "X20", "Name", 0, quint8(flags3));
    locked[8] = 2; // a change of the shown field
    m_form.login()->session->sendRecord(locked);
    GFeld *target = field(evsub);
    QVERIFY(target);
    QTRY_COMPARE_WITH_TIMEOUT(int(target->value<quint8>(GFeld::Flags3Byte)), flags3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(target->lineEdit()->isReadOnly(), 30000);
    QWidget *input = target->inputWidget();
    QVERIFY(input->isVisible());
    const QRect shown(input->mapTo(m_form.view(), QPoint()), input->size());
    QVERIFY2(m_form.view()->rect().contains(shown), "the field lies outside its window");
    parkPointer();
    m_form.newEvents();
    const QImage before = input->grab().toImage();
    m_form.login()->session->sendRecord(fieldText(evsub, content));
    QTRY_COMPARE_WITH_TIMEOUT(target->inputText(), QString::fromUtf8(content), 30000);
    QCOMPARE(target->lineEdit()->displayText(), QString::fromUtf8(content));
    // The screen shows what the field holds, on the read-only base colour.
    QTRY_VERIFY_WITH_TIMEOUT(screenShows(input), 30000);
    GlobalContext *context = m_form.login()->context();
    const QColor base = context->colorModel().color(-59, m_form.frame()->appId());
    QVERIFY(!RenderRecords::near(base, context->colorModel().color(-55, m_form.frame()->appId()), 8));
    QTRY_VERIFY_WITH_TIMEOUT(RenderRecords::near(shownColour(input, QPoint(input->width() - 3, input->height() / 2)), base, 8), 30000);
    QVERIFY(input->grab().toImage() != before);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("readonly_")
                                  + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                        .remove(QLatin1Char(','))));
    // Nothing of it goes back to the server.
    QVERIFY(m_form.newEvents().isEmpty());
}

// The open calendar of a date field covers its window to catch the presses beside it; without a
// compositing manager the window behind it must still show what it showed, not black.
void TstFormInput::calendarKeepsTheFormInSight()
{
    GFeld *date = field(Date);
    QVERIFY(date->pickerButton());
    parkPointer();
    QWidget *window = layoutWidget()->window();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
    m_form.clickAt(layoutWidget(), date->pickerButton()->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(date->popup() && date->popup()->isVisible() && date->calendar()->isVisible(), 30000);
    QCalendarWidget *calendar = date->calendar();
    const QRect calendarArea(calendar->mapToGlobal(QPoint(0, 0)), calendar->size());
    // Wait for the X server without a window manager to show the popup, then count the points
    // beside the calendar that turned black (focus frames and cursors may change, colours stay).
    auto blackenedBeside = [&] {
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area);
        int blackened = 0;
        for (int y = 0; y < area.height(); y += 3) {
            for (int x = 0; x < area.width(); x += 3) {
                if (calendarArea.contains(area.topLeft() + QPoint(x, y)))
                    continue;
                blackened += RenderRecords::near(now.pixelColor(x, y), Qt::black, 24)
                             && !RenderRecords::near(before.pixelColor(x, y), Qt::black, 24);
            }
        }
        return blackened;
    };
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(calendarArea)
                                 != before.copy(calendarArea.translated(-area.topLeft())),
                             30000);
    QTest::qWait(200);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("calendar_open")));
    QCOMPARE(blackenedBeside(), 0);
    // A press beside the calendar closes it; the form is as it was.
    m_form.clickAt(window, calendarArea.bottomRight() - area.topLeft() + QPoint(8, 8));
    QTRY_VERIFY_WITH_TIMEOUT(!date->popup()->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(blackenedBeside(), 0, 30000);
}

KRS_TEST_MAIN_XVFB(TstFormInput)
#include "tst_forminput.moc"
