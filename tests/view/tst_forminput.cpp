// A person works in a form that the test server sends: the program's real view on the test's
// own X server, fields of several kinds and buttons, typed into with real key events and clicked
// with the real pointer. What the server receives is compared byte by byte; screenshots of
// each step are kept in the build folder.
#include "krstest.h"

#include "renderrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xtestkeyboard.h"
#include "xtestpointer.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "service/globalcontext.h"
#include "view/checkbox.h"
#include "view/framewidget.h"
#include "view/gfeld.h"
#include "view/gknopf.h"
#include "view/glayout.h"
#include "view/interactivewindow.h"
#include "view/lineedit.h"
#include "view/networkappviewdefault.h"
#include "view/textarea.h"

#include <QDir>
#include <QImage>
#include <QScreen>

#include <cstring>
#include <memory>

using TestRecords::setField;
using TestRecords::setTextField;

namespace {

constexpr qint32 Window = 60;
constexpr qint32 Layout = 1;
constexpr qint32 SaveButton = 30;
constexpr qint32 StateButton = 31;
constexpr quint8 ButtonSourceType = 9;
// Design colours of the buttons' backgrounds in the states 0 to 3: yellow, pink, green, red.
constexpr qint8 StateColours[4] = {-41, -77, -53, -105};

enum Evsub : qint32 { Name = 1, Amount = 2, Formula = 3, Date = 4, Time = 5, Password = 6, Remark = 7, Active = 8 };

// The field type descriptor: type letter, length, decimals ("G10.2").
void putDescriptor(QByteArray &bytes, int offset, const QByteArray &type)
{
    const int dot = type.indexOf('.');
    setField<qint32>(bytes, offset, 1);
    setField<qint32>(bytes, offset + 4, type.mid(1, dot < 0 ? -1 : dot - 1).toInt());
    setField<qint32>(bytes, offset + 8, quint8(type.at(0)) | ((dot < 0 ? 0 : type.mid(dot + 1).toInt()) << 8));
}

// g/11 as the server writes it, placed in the form's main layout.
QByteArray fieldRecord(qint32 evsub, const QByteArray &value, const QByteArray &display,
                       const QByteArray &caption, quint8 kind = 0, quint8 flags3 = 0, quint8 lines = 0)
{
    QByteArray bytes = TestRecords::record('g', 11, 832);
    bytes[9] = char(kind);
    bytes[12] = char(flags3);
    bytes[20] = char(lines);
    putDescriptor(bytes, 184, display);
    putDescriptor(bytes, 196, value);
    bytes[208 + 7] = 1; // active
    setField<qint32>(bytes, 208 + 8, evsub);
    setField<qint32>(bytes, 208 + 12, Window);
    setField<qint32>(bytes, 208 + 16, Layout);
    setTextField(bytes, 364, 64, caption);
    return bytes;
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
    setTextField(bytes, 240, 32, caption);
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

QList<QByteArray> formRecords()
{
    QByteArray window = TestRecords::window(Window, 9, 0x03, 0x04, "Erfassung", {});
    setField<double>(window, 88, 160.0);
    setField<double>(window, 96, 150.0);
    QByteArray select = TestRecords::record('g', 1, 32);
    setField<quint64>(select, 8, 0x1);
    setField<qint32>(select, 20, Window);
    QByteArray layout = TestRecords::record('g', 9, 288);
    layout[9] = 3;       // vertical
    layout[12] = 1;      // as wide as the window
    setField<qint32>(layout, 32, Layout);
    setField<qint32>(layout, 40 + 8, Layout);
    setField<qint32>(layout, 40 + 12, Window);
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    return {window,
            select,
            layout,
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
            showAll};
}

// A field event as the server must receive it: the numbers, then the text and its NUL.
QByteArray fieldEvent(qint32 evsub, quint8 kind, const QByteArray &text)
{
    QByteArray bytes = TestRecords::record('e', 2, 368);
    setField<qint32>(bytes, 8, Window);
    setField<qint32>(bytes, 12, evsub);
    bytes[16] = 12;
    bytes[18] = char(kind);
    setField<qint32>(bytes, 28, Layout);
    setTextField(bytes, 112, 256, text);
    const int length = 112 + text.size() + 1;
    setField<quint32>(bytes, 0, quint32(length));
    return bytes.left(length);
}

// A left click released on a button, at the point in millimetres.
QByteArray buttonClick(qint32 evsub, const QPointF &mm)
{
    QByteArray bytes = TestRecords::record('e', 2, 368);
    setField<qint32>(bytes, 8, Window);
    setField<qint32>(bytes, 12, evsub);
    bytes[16] = char(ButtonSourceType);
    bytes[17] = 3;  // a mouse event
    bytes[18] = 11; // click
    setField<qint32>(bytes, 28, Layout);
    setField<qint32>(bytes, 32, Window);
    bytes[36] = 1; // left button, released
    setField<qint32>(bytes, 64, evsub);
    setField<qint32>(bytes, 68, Layout);
    setField<double>(bytes, 80, mm.x());
    setField<double>(bytes, 88, mm.y());
    setField<double>(bytes, 96, mm.x());
    setField<double>(bytes, 104, mm.y());
    return bytes;
}

// The screen as the person saw it, kept beside the test program.
void keepScreenshot(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(folder + QStringLiteral("/forminput_") + name + QStringLiteral(".png")));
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

private:
    // The form's e/2 records the server received since the last call.
    QList<QByteArray> newEvents();
    bool waitForEvents(int count);
    void clickAt(QWidget *widget, const QPoint &local);
    GFeld *field(qint32 evsub) const;
    GKnopf *button(qint32 evsub) const;
    QWidget *layoutWidget() const;
    QPointF mmOf(const QPoint &pixels) const;
    // Moves the pointer onto the layout's empty area beside the first button: none is hovered.
    void parkPointer();

    std::unique_ptr<TestServerLogin> m_login;
    XTestKeyboard m_keyboard;
    XTestPointer m_pointer;
    FrameWidget *m_form = nullptr;
    int m_seen = 0;
};

// The form window's own events: on a slow machine the program's other events (evnr 0) can
// arrive in between.
static QList<QByteArray> formEventsOf(const QList<QByteArray> &all)
{
    QList<QByteArray> own;
    for (const QByteArray &event : all) {
        quint32 evnr = 0;
        if (event.size() >= 12)
            std::memcpy(&evnr, event.constData() + 8, sizeof evnr);
        if (evnr == quint32(Window))
            own.append(event);
    }
    return own;
}

void TstFormInput::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server: real key and pointer events");
    QString reason;
    if (!m_keyboard.open(&reason) || !m_pointer.open(&reason))
        QSKIP(qPrintable(reason));
    m_login = std::make_unique<TestServerLogin>();
    // As the program does at its start: the screen's measure and the design models.
    ContextFixture::installHardwareInfo(m_login->context(), RenderRecords::Mm, RenderRecords::Mm);
    m_login->context()->loadModels();
    NetworkAppViewDefault::install();
    QVERIFY(m_login->startProgram());
    // Values and clicks are only collected here; the program does not end on them.
    m_login->server.setHandler('e', 2, TestServer::Handler());
    QTRY_VERIFY_WITH_TIMEOUT(m_login->app->hasView(-1), 30000);
    auto *view = qobject_cast<NetworkAppViewDefault *>(m_login->app->targetWindow(-1));
    QVERIFY(view);
    m_login->session->sendRecords(formRecords());
    QTRY_VERIFY_WITH_TIMEOUT(view->windows().contains(Window), 30000);
    auto *window = qobject_cast<InteractiveWindow *>(view->windows().value(Window));
    QVERIFY(window);
    m_form = window->findChild<FrameWidget *>();
    QVERIFY(m_form);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->hasButton(StateButton) && field(Active), 30000);
    view->raise();
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(field(Name)->inputWidget()->isVisible(), 30000);
    m_seen = formEventsOf(m_login->session->receivedOf('e', 2)).size();
}

void TstFormInput::cleanupTestCase()
{
    m_login.reset();
    NetworkApp::setViewFactory(NetworkApp::ViewFactory());
}

QList<QByteArray> TstFormInput::newEvents()
{
    const QList<QByteArray> all = formEventsOf(m_login->session->receivedOf('e', 2));
    QList<QByteArray> fresh = all.mid(m_seen);
    m_seen = all.size();
    return fresh;
}

bool TstFormInput::waitForEvents(int count)
{
    return QTest::qWaitFor(
        [&] { return formEventsOf(m_login->session->receivedOf('e', 2)).size() >= m_seen + count; }, 30000);
}

void TstFormInput::clickAt(QWidget *widget, const QPoint &local)
{
    m_pointer.moveTo(widget->mapToGlobal(local));
    QTest::qWait(20);
    m_pointer.press();
    m_pointer.release();
}

GFeld *TstFormInput::field(qint32 evsub) const
{
    GLayout *layout = m_form ? m_form->layoutElement(Layout) : nullptr;
    return layout ? dynamic_cast<GFeld *>(layout->findElement(11, evsub)) : nullptr;
}

GKnopf *TstFormInput::button(qint32 evsub) const
{
    GLayout *layout = m_form ? m_form->layoutElement(Layout) : nullptr;
    return layout ? dynamic_cast<GKnopf *>(layout->findElement(2, evsub)) : nullptr;
}

QWidget *TstFormInput::layoutWidget() const
{
    return field(Name)->inputWidget()->parentWidget();
}

QPointF TstFormInput::mmOf(const QPoint &pixels) const
{
    GlobalContext *context = m_login->context();
    return QPointF(context->pixelToMmX(pixels.x()), context->pixelToMmY(pixels.y()));
}

void TstFormInput::parkPointer()
{
    QWidget *layout = layoutWidget();
    const QRect save = button(SaveButton)->pixelRect();
    const QPoint beside(save.right() + 30, save.center().y());
    QVERIFY(layout->rect().contains(beside));
    m_pointer.moveTo(layout->mapToGlobal(beside));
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
    newEvents();
    for (const Entry &entry : entries) {
        QWidget *input = field(entry.evsub)->inputWidget();
        // A slow first paint can swallow the very first click; a person then clicks again.
        for (int attempt = 0; attempt < 3 && !input->hasFocus(); ++attempt) {
            clickAt(input, input->rect().center());
            QTest::qWaitFor([input] { return input->hasFocus(); }, 10000);
        }
        QVERIFY(input->hasFocus());
        QVERIFY(m_keyboard.type(entry.keys));
        QTRY_COMPARE_WITH_TIMEOUT(field(entry.evsub)->lineEdit()->text(), entry.keys, 30000);
        QVERIFY(waitForEvents(1));
        QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(entry.evsub, 6, entry.firstKey)});
        if (entry.evsub == Password)
            keepScreenshot(QStringLiteral("typed"));
        // The next field's click leaves this one: its value goes to the server.
        QWidget *next = field(entry.evsub + 1)->inputWidget();
        clickAt(next, QPoint(4, next->height() / 2));
        QVERIFY(waitForEvents(1));
        QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(entry.evsub, 2, entry.sent)});
        QCOMPARE(field(entry.evsub)->inputText(), QString::fromLatin1(entry.sent));
    }
    QCOMPARE(field(Password)->lineEdit()->displayText(), QString(7, field(Password)->lineEdit()->displayText().at(0)));
    QVERIFY(field(Password)->lineEdit()->displayText() != QStringLiteral("Geheim7"));

    // Two lines in the multi-line field: Return breaks the line there.
    TextArea *remark = field(Remark)->textArea();
    QVERIFY(remark);
    QTRY_VERIFY_WITH_TIMEOUT(remark->hasFocus(), 30000);
    QVERIFY(m_keyboard.type(QStringLiteral("erste")));
    QVERIFY(m_keyboard.tap("Return"));
    QVERIFY(m_keyboard.type(QStringLiteral("zweite")));
    QTRY_COMPARE_WITH_TIMEOUT(remark->toPlainText(), QStringLiteral("erste\nzweite"), 30000);
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Remark, 6, "e")});

    // The click on the check box leaves the text and ticks the box, once; the box's new
    // value goes out at once.
    CheckBox *active = field(Active)->checkBox();
    QVERIFY(active);
    clickAt(active, active->rect().center());
    QVERIFY(waitForEvents(2));
    QCOMPARE(newEvents(), (QList<QByteArray>{fieldEvent(Remark, 2, "erste\nzweite"), fieldEvent(Active, 2, "j")}));
    QVERIFY(active->isChecked());
    keepScreenshot(QStringLiteral("filled"));

    // The button's click reports itself; the box, left unchanged, sends nothing more.
    GKnopf *save = button(SaveButton);
    const QPoint point = save->pixelRect().center();
    clickAt(layoutWidget(), point);
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{buttonClick(SaveButton, mmOf(point))});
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
    newEvents();
    m_login->session->sendRecord(buttonState(StateButton, quint8(state)));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->buttonState(StateButton), state, 30000);
    QCOMPARE(int(target->state()), state);

    QWidget *layout = layoutWidget();
    const auto probe = [target] { return QPoint(target->pixelRect().center().x(), target->pixelRect().top() + 3); };
    const auto shown = [layout, &probe] { return layout->grab().toImage().pixelColor(probe()); };
    GlobalContext *context = m_login->context();
    if (colour != 0) {
        const QColor background = context->colorModel().color(colour, m_form->appId());
        QTRY_VERIFY_WITH_TIMEOUT(RenderRecords::near(shown(), background, 2), 30000);
    } else {
        // Nothing of the button is drawn: where it stood the layout has either shrunk away or
        // shows none of the state colours.
        const QImage image = layout->grab().toImage();
        if (image.rect().contains(probe())) {
            for (qint8 other : StateColours)
                QVERIFY(!RenderRecords::near(image.pixelColor(probe()), context->colorModel().color(other, m_form->appId()), 8));
        }
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QVERIFY(layout->grab().save(folder + QStringLiteral("/forminput_button_%1.png")
                                             .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')))));

    const QPoint point = target->pixelRect().center();
    clickAt(layout, point);
    const QPoint other = button(SaveButton)->pixelRect().center();
    clickAt(layout, other);
    QVERIFY(waitForEvents(reported ? 2 : 1));
    QList<QByteArray> expected;
    if (reported)
        expected << buttonClick(StateButton, mmOf(point));
    expected << buttonClick(SaveButton, mmOf(other));
    QCOMPARE(newEvents(), expected);
}

KRS_TEST_MAIN_XVFB(TstFormInput)
#include "tst_forminput.moc"
