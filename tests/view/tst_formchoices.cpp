// A person chooses values in a form that the test server sends, in the program's real view on the
// test's own X server: radio buttons, a slider, and the calendar, colour and file pickers, driven
// by real pointer and key events. What the server receives is compared byte by byte; screenshots
// of each step are kept in the build folder.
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
#include "view/colorfieldgroup.h"
#include "view/framewidget.h"
#include "view/gfeld.h"
#include "view/gknopf.h"
#include "view/glayout.h"
#include "view/interactivewindow.h"
#include "view/lineedit.h"
#include "view/networkappviewdefault.h"
#include "view/popupwidget.h"
#include "view/radiobutton.h"
#include "view/regler.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

using TestRecords::setField;
using TestRecords::setTextField;

namespace {

constexpr qint32 Window = 61;
constexpr qint32 Layout = 1;

enum Evsub : qint32 {
    Cash = 1,
    Invoice = 2,
    Discount = 3,
    Delivery = 4,
    Red = 5,
    Green = 6,
    Blue = 7,
    Attachment = 8,
    Note = 9,
};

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
                       const QByteArray &caption, quint8 kind = 0)
{
    QByteArray bytes = TestRecords::record('g', 11, 832);
    bytes[9] = char(kind);
    putDescriptor(bytes, 184, display);
    putDescriptor(bytes, 196, value);
    bytes[208 + 7] = 1; // active
    setField<qint32>(bytes, 208 + 8, evsub);
    setField<qint32>(bytes, 208 + 12, Window);
    setField<qint32>(bytes, 208 + 16, Layout);
    setTextField(bytes, 364, 64, caption);
    return bytes;
}

QByteArray sliderRecord(qint32 evsub, double minimum, double maximum)
{
    QByteArray bytes = fieldRecord(evsub, "G10.1", "B8.1", "Rabatt", GFeld::SliderKind);
    setField<double>(bytes, 264, minimum);
    setField<double>(bytes, 272, maximum);
    return bytes;
}

// A file name of up to 200 characters in a field 30 characters wide.
QByteArray fileRecord(qint32 evsub)
{
    QByteArray bytes = fieldRecord(evsub, "X200", "X200", "Anlage", GFeld::FileKind);
    bytes[22] = 30;
    return bytes;
}

// g/12: the field's content as the server sets it.
QByteArray fieldText(qint32 evsub, const QByteArray &content)
{
    QByteArray bytes = TestRecords::record('g', 12, 2328, 1);
    setField<qint32>(bytes, 16, Layout);
    setField<qint32>(bytes, 20, evsub);
    setTextField(bytes, 280, 2048, content);
    return bytes;
}

QList<QByteArray> formRecords(const QByteArray &folder)
{
    QByteArray window = TestRecords::window(Window, 9, 0x03, 0x04, "Bestellung", {});
    setField<double>(window, 88, 170.0);
    setField<double>(window, 96, 160.0);
    QByteArray select = TestRecords::record('g', 1, 32);
    setField<quint64>(select, 8, 0x1);
    setField<qint32>(select, 20, Window);
    QByteArray layout = TestRecords::record('g', 9, 288);
    layout[9] = 3;  // vertical
    layout[12] = 1; // as wide as the window
    setField<qint32>(layout, 32, Layout);
    setField<qint32>(layout, 40 + 8, Layout);
    setField<qint32>(layout, 40 + 12, Window);
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    return {window,
            select,
            layout,
            fieldRecord(Cash, "W1", "W1", "Barzahlung", GFeld::RadioKind),
            fieldRecord(Invoice, "W1", "W1", "Rechnung", GFeld::RadioKind),
            sliderRecord(Discount, 0.0, 10.0),
            fieldRecord(Delivery, "D10", "V4", "Lieferung"),
            fieldRecord(Red, "G6.2", "B8.2", "Rot", GFeld::RedKind),
            fieldRecord(Green, "G6.2", "B8.2", "Gr\xC3\xBCn", GFeld::GreenKind),
            fieldRecord(Blue, "G6.2", "B8.2", "Blau", GFeld::BlueKind),
            fileRecord(Attachment),
            fieldRecord(Note, "X20", "X20", "Notiz"),
            fieldText(Cash, "j"),
            fieldText(Invoice, "n"),
            fieldText(Discount, "2,5"),
            fieldText(Delivery, "15.02.2024"),
            fieldText(Attachment, folder),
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

// The form window's own events: on a slow machine the program's other events (evnr 0) can
// arrive in between.
QList<QByteArray> formEventsOf(const QList<QByteArray> &all)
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

// The screen as the person saw it, kept beside the test program.
void keepScreenshot(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!shot.isNull())
        shot.save(folder + QStringLiteral("/formchoices_") + name + QStringLiteral(".png"));
}

void keepImage(const QPixmap &image, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/formchoices_") + name + QStringLiteral(".png"));
}

// Runs `step` on every turn of the event loop until it answers true. A modal dialog runs its own
// loop inside the click that opened it: what the person does in it must come from there. The
// caller holds the runner, so it stops when the caller's scope ends and `step` never outlives
// what it refers to.
std::unique_ptr<QTimer> whileOpen(const std::function<bool()> &step)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(50);
    QTimer *raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, step] {
        if (step())
            raw->stop();
    });
    timer->start();
    return timer;
}

template <typename T>
T *shownDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

} // namespace

class TstFormChoices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void radioButtonsChooseOneOfTheGroup();
    void sliderDraggedAndStepped();
    void calendarWritesTheChosenDay();
    void colourDialogSendsThreeParts();
    void fileDialogTakesTheTypedName();

private:
    QList<QByteArray> newEvents();
    bool waitForEvents(int count);
    void clickAt(QWidget *widget, const QPoint &local);
    void clickGlobal(const QPoint &global);
    // Clicks into the note field, which leaves the field that had the focus.
    void leaveToNote();
    // Clicks into the field's input, which makes it the current field.
    void focusInput(qint32 evsub);
    // Chooses the other radio button, whose value event marks the end of what came before; the
    // events that came before it.
    QList<QByteArray> eventsUpToTheNextChoice();
    GFeld *field(qint32 evsub) const;
    QWidget *layoutWidget() const;

    std::unique_ptr<TestServerLogin> m_login;
    QTemporaryDir m_files;
    XTestKeyboard m_keyboard;
    XTestPointer m_pointer;
    FrameWidget *m_form = nullptr;
    int m_seen = 0;
};

void TstFormChoices::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server: real key and pointer events");
    QString reason;
    if (!m_keyboard.open(&reason) || !m_pointer.open(&reason))
        QSKIP(qPrintable(reason));
    QVERIFY(m_files.isValid());
    m_login = std::make_unique<TestServerLogin>();
    ContextFixture::installHardwareInfo(m_login->context(), RenderRecords::Mm, RenderRecords::Mm);
    m_login->context()->loadModels();
    NetworkAppViewDefault::install();
    QVERIFY(m_login->startProgram());
    m_login->server.setHandler('e', 2, TestServer::Handler());
    QTRY_VERIFY_WITH_TIMEOUT(m_login->app->hasView(-1), 30000);
    auto *view = qobject_cast<NetworkAppViewDefault *>(m_login->app->targetWindow(-1));
    QVERIFY(view);
    m_login->session->sendRecords(formRecords(m_files.path().toUtf8()));
    QTRY_VERIFY_WITH_TIMEOUT(view->windows().contains(Window), 30000);
    auto *window = qobject_cast<InteractiveWindow *>(view->windows().value(Window));
    QVERIFY(window);
    m_form = window->findChild<FrameWidget *>();
    QVERIFY(m_form);
    QTRY_VERIFY_WITH_TIMEOUT(field(Note) && field(Attachment)
                                 && field(Attachment)->feldtxContent() == m_files.path(),
                             30000);
    view->raise();
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(field(Note)->inputWidget()->isVisible(), 30000);
    m_seen = formEventsOf(m_login->session->receivedOf('e', 2)).size();
}

void TstFormChoices::cleanupTestCase()
{
    m_login.reset();
    NetworkApp::setViewFactory(NetworkApp::ViewFactory());
}

QList<QByteArray> TstFormChoices::newEvents()
{
    const QList<QByteArray> all = formEventsOf(m_login->session->receivedOf('e', 2));
    QList<QByteArray> fresh = all.mid(m_seen);
    m_seen = all.size();
    return fresh;
}

bool TstFormChoices::waitForEvents(int count)
{
    return QTest::qWaitFor(
        [&] { return formEventsOf(m_login->session->receivedOf('e', 2)).size() >= m_seen + count; }, 30000);
}

void TstFormChoices::clickAt(QWidget *widget, const QPoint &local)
{
    clickGlobal(widget->mapToGlobal(local));
}

void TstFormChoices::clickGlobal(const QPoint &global)
{
    m_pointer.moveTo(global);
    QTest::qWait(20);
    m_pointer.press();
    m_pointer.release();
}

void TstFormChoices::leaveToNote()
{
    focusInput(Note);
}

void TstFormChoices::focusInput(qint32 evsub)
{
    QWidget *input = field(evsub)->inputWidget();
    for (int attempt = 0; attempt < 3 && !input->hasFocus(); ++attempt) {
        clickAt(input, QPoint(4, input->height() / 2));
        if (QTest::qWaitFor([input] { return input->hasFocus(); }, 10000))
            break;
    }
    QVERIFY(input->hasFocus());
}

QList<QByteArray> TstFormChoices::eventsUpToTheNextChoice()
{
    const qint32 other = field(Cash)->radioButton()->isChecked() ? Invoice : Cash;
    RadioButton *button = field(other)->radioButton();
    clickAt(button, button->rect().center());
    const QByteArray marker = fieldEvent(other, 2, "j");
    QList<QByteArray> before;
    const bool marked = QTest::qWaitFor([&] {
        before += newEvents();
        return before.contains(marker);
    }, 30000);
    if (!marked)
        return {QByteArrayLiteral("no value event of the other radio button")};
    before.removeAll(marker);
    return before;
}

GFeld *TstFormChoices::field(qint32 evsub) const
{
    GLayout *layout = m_form ? m_form->layoutElement(Layout) : nullptr;
    return layout ? dynamic_cast<GFeld *>(layout->findElement(11, evsub)) : nullptr;
}

QWidget *TstFormChoices::layoutWidget() const
{
    return field(Note)->inputWidget()->parentWidget();
}

// The two radio buttons of the layout are one group: a click chooses one and clears the other,
// and the chosen one's value goes out at once. A click on the chosen one changes nothing.
void TstFormChoices::radioButtonsChooseOneOfTheGroup()
{
    RadioButton *cash = field(Cash)->radioButton();
    RadioButton *invoice = field(Invoice)->radioButton();
    QVERIFY(cash && invoice);
    QTRY_VERIFY_WITH_TIMEOUT(cash->isChecked() && !invoice->isChecked(), 30000);
    newEvents();

    // A slow first paint can swallow the very first click; a person then clicks again, which
    // leaves a chosen button chosen.
    for (int attempt = 0; attempt < 3 && !invoice->isChecked(); ++attempt) {
        clickAt(invoice, invoice->rect().center());
        if (QTest::qWaitFor([invoice] { return invoice->isChecked(); }, 10000))
            break;
    }
    QVERIFY(invoice->isChecked());
    QVERIFY(!cash->isChecked());
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Invoice, 2, "j")});
    keepScreenshot(QStringLiteral("radio_invoice"));

    // The chosen one stays chosen; the next choice shows that nothing came in between.
    clickAt(invoice, invoice->rect().center());
    clickAt(cash, cash->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(cash->isChecked(), 30000);
    QVERIFY(!invoice->isChecked());
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Cash, 2, "j")});
    QCOMPARE(field(Cash)->inputText(), QStringLiteral("j"));
    QCOMPARE(field(Invoice)->inputText(), QStringLiteral("n"));
    keepScreenshot(QStringLiteral("radio_cash"));
}

// The slider is stepped by the arrow keys, dragged with the pointer to its end (its line edit
// follows, and the release sends the value), and moved by a value typed into the line edit.
void TstFormChoices::sliderDraggedAndStepped()
{
    GFeld *discount = field(Discount);
    Regler *slider = discount->slider();
    LineEdit *edit = discount->lineEdit();
    QVERIFY(slider && edit);
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 25, 30000);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
    newEvents();

    // Back from the next field the keyboard lands on the slider; the arrow keys step it, and
    // leaving sends the value they made.
    focusInput(Delivery);
    QVERIFY(m_keyboard.tapWithShift("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(slider->hasFocus(), 30000);
    for (int step = 0; step < 3; ++step)
        QVERIFY(m_keyboard.tap("Right"));
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 28, 30000);
    QCOMPARE(edit->text().trimmed(), QStringLiteral("2,8"));
    keepScreenshot(QStringLiteral("slider_keys"));
    QVERIFY(m_keyboard.tap("Tab"));
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Discount, 2, "2,8")});

    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    m_pointer.moveTo(slider->mapToGlobal(handle.center()));
    QTest::qWait(20);
    m_pointer.press();
    QTRY_VERIFY_WITH_TIMEOUT(slider->isSliderDown(), 30000);
    for (int x = handle.center().x(); x <= slider->width() + 20; x += 10) {
        m_pointer.moveTo(slider->mapToGlobal(QPoint(x, handle.center().y())));
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 100, 30000);
    QCOMPARE(edit->text().trimmed(), QStringLiteral("10,0"));
    QVERIFY(edit->hasFocus());
    keepScreenshot(QStringLiteral("slider_dragged"));
    m_pointer.release();
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Discount, 2, "10,0")});

    // Keys: the whole value is replaced by typing; the first key announces the change.
    edit->selectAll();
    QVERIFY(m_keyboard.type(QStringLiteral("7,5")));
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("7,5"), 30000);
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Discount, 6, "7")});
    leaveToNote();
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Discount, 2, "7,5")});
    QCOMPARE(slider->value(), 75);
    keepScreenshot(QStringLiteral("slider_typed"));
}

// The picker button opens the calendar on the field's date; a click on a day writes it into the
// field and sends it, once.
void TstFormChoices::calendarWritesTheChosenDay()
{
    GFeld *delivery = field(Delivery);
    QTRY_COMPARE_WITH_TIMEOUT(delivery->inputText(), QStringLiteral("15.02.2024"), 30000);
    GKnopf *picker = delivery->pickerButton();
    QVERIFY(picker);
    newEvents();
    clickAt(layoutWidget(), picker->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(delivery->popup() && delivery->popup()->isVisible(), 30000);
    QCalendarWidget *calendar = delivery->calendar();
    QVERIFY(calendar && calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate(2024, 2, 15));
    auto *days = calendar->findChild<QAbstractItemView *>();
    QVERIFY(days);
    // The 20th stands once in every month's page: the days of the months around it are 1 to 14
    // after it and 22 or more before it.
    QModelIndex twentieth;
    for (int row = 0; row < days->model()->rowCount() && !twentieth.isValid(); ++row)
        for (int column = 0; column < days->model()->columnCount(); ++column) {
            const QModelIndex index = days->model()->index(row, column);
            if (index.data().toString() == QLatin1String("20")) {
                twentieth = index;
                break;
            }
        }
    QVERIFY(twentieth.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(days->viewport()->isVisible(), 30000);
    keepScreenshot(QStringLiteral("calendar_open"));
    // The popup is a translucent window of its own, which the screen's picture may leave out.
    keepImage(delivery->popup()->grab(), QStringLiteral("calendar_popup"));
    clickAt(days->viewport(), days->visualRect(twentieth).center());
    QTRY_VERIFY_WITH_TIMEOUT(!delivery->popup()->isVisible(), 30000);
    QCOMPARE(delivery->inputText(), QStringLiteral("20.02.2024"));
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Delivery, 2, "20.02.2024")});
    keepScreenshot(QStringLiteral("calendar_chosen"));
    // Nothing more follows from the choice: leaving the field sends nothing of it again.
    leaveToNote();
    QCOMPARE(eventsUpToTheNextChoice(), QList<QByteArray>{});
    QCOMPARE(field(Delivery)->inputText(), QStringLiteral("20.02.2024"));
}

// The blue field's picker button opens the colour dialog; the person types the colour's name
// into it and presses Return. The three fields of the colour send their parts.
void TstFormChoices::colourDialogSendsThreeParts()
{
    GFeld *blue = field(Blue);
    QVERIFY(blue->colorGroup());
    QTRY_VERIFY_WITH_TIMEOUT(field(Red)->colorGroup() == blue->colorGroup()
                                 && field(Green)->colorGroup() == blue->colorGroup(),
                             30000);
    GKnopf *picker = blue->pickerButton();
    QVERIFY(picker);
    newEvents();

    int step = 0;
    QLineEdit *name = nullptr;
    const auto runner = whileOpen([&] {
        auto *dialog = shownDialog<QColorDialog>();
        if (!dialog || !dialog->isActiveWindow())
            return step == 3;
        if (step == 0) {
            for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
                if (edit->text().startsWith(QLatin1Char('#')))
                    name = edit;
            if (!name)
                return false;
            clickAt(name, name->rect().center());
            step = 1;
        } else if (step == 1 && name->hasFocus()) {
            name->selectAll();
            m_keyboard.type(QStringLiteral("#3366cc"));
            step = 2;
        } else if (step == 2 && name->text() == QLatin1String("#3366cc")) {
            keepScreenshot(QStringLiteral("colour_dialog"));
            m_keyboard.tap("Return");
            step = 3;
        }
        return false;
    });
    clickAt(layoutWidget(), picker->pixelRect().center());
    QTRY_COMPARE_WITH_TIMEOUT(step, 3, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!shownDialog<QColorDialog>(), 30000);
    QVERIFY(waitForEvents(3));
    QCOMPARE(newEvents(), (QList<QByteArray>{fieldEvent(Red, 2, "0,20"), fieldEvent(Green, 2, "0,40"),
                                             fieldEvent(Blue, 2, "0,80")}));
    QCOMPARE(blue->colorGroup()->color, QColor(0x33, 0x66, 0xcc));
    QCOMPARE(blue->baseColor(), QColor(0x33, 0x66, 0xcc));
    keepScreenshot(QStringLiteral("colour_chosen"));
}

// The file field's picker button opens the file dialog in the folder the server named; the
// person types the file's name and presses Return.
void TstFormChoices::fileDialogTakesTheTypedName()
{
    const QString file = m_files.filePath(QStringLiteral("auftrag.txt"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("x");
    out.close();
    GFeld *attachment = field(Attachment);
    GKnopf *picker = attachment->pickerButton();
    QVERIFY(picker);
    newEvents();

    int step = 0;
    QString startFolder;
    QLineEdit *name = nullptr;
    const auto runner = whileOpen([&] {
        auto *dialog = shownDialog<QFileDialog>();
        if (!dialog || !dialog->isActiveWindow())
            return step == 3;
        if (step == 0) {
            name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name || !name->isVisible())
                return false;
            startFolder = dialog->directory().absolutePath();
            clickAt(name, name->rect().center());
            step = 1;
        } else if (step == 1 && name->hasFocus()) {
            m_keyboard.type(QStringLiteral("auftrag.txt"));
            step = 2;
        } else if (step == 2 && name->text() == QLatin1String("auftrag.txt")) {
            keepScreenshot(QStringLiteral("file_dialog"));
            m_keyboard.tap("Return");
            step = 3;
        }
        return false;
    });
    QVERIFY(layoutWidget()->visibleRegion().contains(picker->pixelRect()));
    clickAt(layoutWidget(), picker->pixelRect().center());
    QTRY_COMPARE_WITH_TIMEOUT(step, 3, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!shownDialog<QFileDialog>(), 30000);
    QCOMPARE(startFolder, QDir(m_files.path()).absolutePath());
    QTRY_COMPARE_WITH_TIMEOUT(attachment->inputText(), file, 30000);
    QCOMPARE(attachment->feldtxContent(), file);
    QVERIFY(waitForEvents(1));
    QCOMPARE(newEvents(), QList<QByteArray>{fieldEvent(Attachment, 2, file.toUtf8())});
    keepScreenshot(QStringLiteral("file_chosen"));
    leaveToNote();
    QCOMPARE(eventsUpToTheNextChoice(), QList<QByteArray>{});
}

KRS_TEST_MAIN_XVFB(TstFormChoices)
#include "tst_formchoices.moc"
