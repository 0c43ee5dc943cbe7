// A person chooses values in a form that the test server sends, in the program's real view on the
// test's own X server: radio buttons, a slider, and the calendar, colour and file pickers, driven
// by real pointer and key events. What the server receives is compared byte by byte; screenshots
// of each step are kept in the build folder.
#include "krstest.h"

#include "formfieldrecords.h"
#include "testrecords.h"
#include "xtestkeyboard.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "view/elements/colorfieldgroup.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/lineedit.h"
#include "view/elements/popupwidget.h"
#include "view/elements/radiobutton.h"
#include "view/elements/regler.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDeadlineTimer>
#include <QDialog>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using TestRecords::setField;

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

QByteArray fieldRecord(qint32 evsub, const QByteArray &value, const QByteArray &display,
                       const QByteArray &caption, quint8 kind = 0)
{
    return FormFieldRecords::field(Window, Layout, evsub, value, display, caption, kind);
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
    TestRecords::setTextField(bytes, 280, 2048, content);
    return bytes;
}

QList<QByteArray> formRecords(const QByteArray &folder)
{
    return FormFieldRecords::formWindow(Window, "Bestellung", 170.0, 160.0)
           + QList<QByteArray>{FormFieldRecords::verticalLayout(Window, Layout),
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
                               FormFieldRecords::showAll()};
}

QByteArray fieldEvent(qint32 evsub, quint8 kind, const QByteArray &text)
{
    return FormFieldRecords::fieldEvent(Window, Layout, evsub, kind, text);
}

// Runs `step` on every turn of the event loop until it answers true. A modal dialog runs its own
// loop inside the click that opened it: what the person does in it must come from there. The
// caller holds the runner, so it stops when the caller's scope ends and `step` never outlives
// what it refers to. Steps that cannot get through the dialog would keep its loop, and the
// test in it, running until the test's limit: after a while the runner rejects the dialog and
// stops, and says so.
struct DialogSteps
{
    QTimer timer;
    bool gaveUp = false;
};

std::unique_ptr<DialogSteps> whileOpen(const std::function<bool()> &step)
{
    auto steps = std::make_unique<DialogSteps>();
    DialogSteps *raw = steps.get();
    raw->timer.setInterval(50);
    const QDeadlineTimer deadline(KrsTest::stretchedWait(20000));
    QObject::connect(&raw->timer, &QTimer::timeout, &raw->timer, [raw, step, deadline] {
        if (step()) {
            raw->timer.stop();
        } else if (deadline.hasExpired()) {
            raw->timer.stop();
            raw->gaveUp = true;
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    });
    raw->timer.start();
    return steps;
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
    void calendarTakesItsKeys_data();
    void calendarTakesItsKeys();
    void colourDialogSendsThreeParts();
    void fileDialogTakesTheTypedName();

private:
    // Clicks into the note field, which leaves the field that had the focus.
    void leaveToNote();
    // Clicks into the field's input, which makes it the current field.
    void focusInput(qint32 evsub);
    // Chooses the other radio button, whose value event marks the end of what came before; the
    // events that came before it.
    QList<QByteArray> eventsUpToTheNextChoice();
    GFeld *field(qint32 evsub) const;
    QWidget *layoutWidget() const;

    QTemporaryDir m_files;
    XvfbForm m_form{Window, QStringLiteral("formchoices")};
};

void TstFormChoices::initTestCase()
{
    QString reason;
    if (!m_form.openInput(XvfbForm::Input::PointerAndKeys, &reason))
        QSKIP(qPrintable(reason));
    QVERIFY(m_files.isValid());
    m_form.open(formRecords(m_files.path().toUtf8()));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(field(Note) && field(Attachment)
                                 && field(Attachment)->feldtxContent() == m_files.path(),
                             30000);
    m_form.activate();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(field(Note)->inputWidget()->isVisible(), 30000);
    m_form.newEvents();
}

void TstFormChoices::cleanupTestCase()
{
    m_form.close();
}

void TstFormChoices::leaveToNote()
{
    focusInput(Note);
}

void TstFormChoices::focusInput(qint32 evsub)
{
    QWidget *input = field(evsub)->inputWidget();
    QVERIFY(m_form.clickInto(input, QPoint(4, input->height() / 2)));
}

QList<QByteArray> TstFormChoices::eventsUpToTheNextChoice()
{
    const qint32 other = field(Cash)->radioButton()->isChecked() ? Invoice : Cash;
    RadioButton *button = field(other)->radioButton();
    m_form.clickAt(button, button->rect().center());
    const QByteArray marker = fieldEvent(other, 2, "j");
    QList<QByteArray> before;
    const bool marked = QTest::qWaitFor([&] {
        before += m_form.newEvents();
        return before.contains(marker);
    }, 30000);
    if (!marked)
        return {QByteArrayLiteral("no value event of the other radio button")};
    before.removeAll(marker);
    return before;
}

GFeld *TstFormChoices::field(qint32 evsub) const
{
    return dynamic_cast<GFeld *>(m_form.element(Layout, 11, evsub));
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
    m_form.newEvents();

    // A slow first paint can swallow the very first click; a person then clicks again, which
    // leaves a chosen button chosen.
    for (int attempt = 0; attempt < 3 && !invoice->isChecked(); ++attempt) {
        m_form.clickAt(invoice, invoice->rect().center());
        if (QTest::qWaitFor([invoice] { return invoice->isChecked(); }, 10000))
            break;
    }
    QVERIFY(invoice->isChecked());
    QVERIFY(!cash->isChecked());
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Invoice, 2, "j")});
    m_form.keepScreenshot(QStringLiteral("radio_invoice"));

    // The chosen one stays chosen; the next choice shows that nothing came in between.
    m_form.clickAt(invoice, invoice->rect().center());
    m_form.clickAt(cash, cash->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(cash->isChecked(), 30000);
    QVERIFY(!invoice->isChecked());
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Cash, 2, "j")});
    QCOMPARE(field(Cash)->inputText(), QStringLiteral("j"));
    QCOMPARE(field(Invoice)->inputText(), QStringLiteral("n"));
    m_form.keepScreenshot(QStringLiteral("radio_cash"));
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
    m_form.newEvents();

    // Back from the next field the keyboard lands on the slider; the arrow keys step it, and
    // leaving sends the value they made.
    focusInput(Delivery);
    QVERIFY(m_form.keyboard().tapWithShift("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(slider->hasFocus(), 30000);
    for (int step = 0; step < 3; ++step)
        QVERIFY(m_form.keyboard().tap("Right"));
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 28, 30000);
    QCOMPARE(edit->text().trimmed(), QStringLiteral("2,8"));
    m_form.keepScreenshot(QStringLiteral("slider_keys"));
    QVERIFY(m_form.keyboard().tap("Tab"));
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Discount, 2, "2,8")});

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
    m_form.pointer().moveTo(slider->mapToGlobal(handle.center()));
    QTest::qWait(20);
    m_form.pointer().press();
    QTRY_VERIFY_WITH_TIMEOUT(slider->isSliderDown(), 30000);
    for (int x = handle.center().x(); x <= slider->width() + 20; x += 10) {
        m_form.pointer().moveTo(slider->mapToGlobal(QPoint(x, handle.center().y())));
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 100, 30000);
    QCOMPARE(edit->text().trimmed(), QStringLiteral("10,0"));
    QVERIFY(edit->hasFocus());
    m_form.keepScreenshot(QStringLiteral("slider_dragged"));
    m_form.pointer().release();
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Discount, 2, "10,0")});

    // Keys: the whole value is replaced by typing; the first key announces the change.
    edit->selectAll();
    QVERIFY(m_form.keyboard().type(QStringLiteral("7,5")));
    QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QStringLiteral("7,5"), 30000);
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Discount, 6, "7")});
    leaveToNote();
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Discount, 2, "7,5")});
    QCOMPARE(slider->value(), 75);
    m_form.keepScreenshot(QStringLiteral("slider_typed"));
}

// The picker button opens the calendar on the field's date; a click on a day writes it into the
// field and sends it, once.
void TstFormChoices::calendarWritesTheChosenDay()
{
    GFeld *delivery = field(Delivery);
    QTRY_COMPARE_WITH_TIMEOUT(delivery->inputText(), QStringLiteral("15.02.2024"), 30000);
    GKnopf *picker = delivery->pickerButton();
    QVERIFY(picker);
    m_form.newEvents();
    m_form.clickAt(layoutWidget(), picker->pixelRect().center());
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
    m_form.keepScreenshot(QStringLiteral("calendar_open"));
    // The popup is a translucent window of its own, which the screen's picture may leave out.
    m_form.keepImage(delivery->popup()->grab(), QStringLiteral("calendar_popup"));
    m_form.clickAt(days->viewport(), days->visualRect(twentieth).center());
    QTRY_VERIFY_WITH_TIMEOUT(!delivery->popup()->isVisible(), 30000);
    QCOMPARE(delivery->inputText(), QStringLiteral("20.02.2024"));
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Delivery, 2, "20.02.2024")});
    m_form.keepScreenshot(QStringLiteral("calendar_chosen"));
    // Nothing more follows from the choice: leaving the field sends nothing of it again.
    leaveToNote();
    QCOMPARE(eventsUpToTheNextChoice(), QList<QByteArray>{});
    QCOMPARE(field(Delivery)->inputText(), QStringLiteral("20.02.2024"));
}

void TstFormChoices::calendarTakesItsKeys_data()
{
    QTest::addColumn<QString>("closingKey");
    QTest::addColumn<bool>("chosen");

    QTest::newRow("return chooses the day") << QStringLiteral("Return") << true;
    QTest::newRow("escape keeps the field") << QStringLiteral("Escape") << false;
}

// A person at the keyboard walks the calendar's days with the arrow keys and takes the day with
// Return, as a click takes it; Esc closes the calendar and leaves the field as it was.
void TstFormChoices::calendarTakesItsKeys()
{
    QFETCH(QString, closingKey);
    QFETCH(bool, chosen);

    GFeld *delivery = field(Delivery);
    const QString before = delivery->inputText();
    const QDate shown = QDate::fromString(before, QStringLiteral("dd.MM.yyyy"));
    QVERIFY2(shown.isValid(), qPrintable(before));
    GKnopf *picker = delivery->pickerButton();
    QVERIFY(picker);
    m_form.newEvents();
    m_form.clickAt(layoutWidget(), picker->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(delivery->popup() && delivery->popup()->isVisible(), 30000);
    // A calendar left open would take the next test's keys and clicks.
    const auto closeCalendar = qScopeGuard([delivery] { delivery->popup()->hide(); });
    QCalendarWidget *calendar = delivery->calendar();
    QTRY_COMPARE_WITH_TIMEOUT(calendar->selectedDate(), shown, 30000);
    // A person types once the calendar is there to take the keys.
    auto *days = calendar->findChild<QAbstractItemView *>();
    QVERIFY(days);
    QTRY_VERIFY_WITH_TIMEOUT(delivery->popup()->isActiveWindow() && days->hasFocus(), 30000);
    QVERIFY(m_form.keyboard().tap("Right"));
    QVERIFY(m_form.keyboard().tap("Down"));
    const QDate walked = shown.addDays(8);
    QTRY_COMPARE_WITH_TIMEOUT(calendar->selectedDate(), walked, 30000);
    m_form.keepImage(delivery->popup()->grab(), QStringLiteral("calendar_by_keys"));
    QVERIFY(m_form.keyboard().tap(closingKey.toLatin1().constData()));
    QTRY_VERIFY_WITH_TIMEOUT(!delivery->popup()->isVisible(), 30000);
    const QString expected = chosen ? walked.toString(QStringLiteral("dd.MM.yyyy")) : before;
    QCOMPARE(delivery->inputText(), expected);
    if (chosen) {
        QVERIFY(m_form.waitForEvents(1));
        QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Delivery, 2, expected.toLatin1())});
    } else {
        QTest::qWait(300);
        QCOMPARE(m_form.newEvents(), QList<QByteArray>{});
    }
    m_form.keepScreenshot(QStringLiteral("calendar_key_") + closingKey.toLower());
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
    m_form.newEvents();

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
            m_form.clickAt(name, name->rect().center());
            step = 1;
        } else if (step == 1 && name->hasFocus()) {
            name->selectAll();
            m_form.keyboard().type(QStringLiteral("#3366cc"));
            step = 2;
        } else if (step == 2 && name->text() == QLatin1String("#3366cc")) {
            m_form.keepScreenshot(QStringLiteral("colour_dialog"));
            m_form.keyboard().tap("Return");
            step = 3;
        }
        return false;
    });
    m_form.clickAt(layoutWidget(), picker->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!runner->timer.isActive(), 30000);
    QVERIFY2(!runner->gaveUp, qPrintable(QStringLiteral("the dialog stayed open after %1 of its 3 steps").arg(step)));
    QCOMPARE(step, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!shownDialog<QColorDialog>(), 30000);
    QVERIFY(m_form.waitForEvents(3));
    QCOMPARE(m_form.newEvents(), (QList<QByteArray>{fieldEvent(Red, 2, "0,20"), fieldEvent(Green, 2, "0,40"),
                                             fieldEvent(Blue, 2, "0,80")}));
    QCOMPARE(blue->colorGroup()->color, QColor(0x33, 0x66, 0xcc));
    QCOMPARE(blue->baseColor(), QColor(0x33, 0x66, 0xcc));
    m_form.keepScreenshot(QStringLiteral("colour_chosen"));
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
    m_form.newEvents();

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
            m_form.clickAt(name, name->rect().center());
            step = 1;
        } else if (step == 1 && name->hasFocus()) {
            m_form.keyboard().type(QStringLiteral("auftrag.txt"));
            step = 2;
        } else if (step == 2 && name->text() == QLatin1String("auftrag.txt")) {
            m_form.keepScreenshot(QStringLiteral("file_dialog"));
            m_form.keyboard().tap("Return");
            step = 3;
        }
        return false;
    });
    QVERIFY(layoutWidget()->visibleRegion().contains(picker->pixelRect()));
    m_form.clickAt(layoutWidget(), picker->pixelRect().center());
    QTRY_VERIFY_WITH_TIMEOUT(!runner->timer.isActive(), 30000);
    QVERIFY2(!runner->gaveUp, qPrintable(QStringLiteral("the dialog stayed open after %1 of its 3 steps").arg(step)));
    QCOMPARE(step, 3);
    QTRY_VERIFY_WITH_TIMEOUT(!shownDialog<QFileDialog>(), 30000);
    QCOMPARE(startFolder, QDir(m_files.path()).absolutePath());
    // The field takes the chosen file as the dialog's run ends.
    QCOMPARE(attachment->inputText(), file);
    QCOMPARE(attachment->feldtxContent(), file);
    QVERIFY(m_form.waitForEvents(1));
    QCOMPARE(m_form.newEvents(), QList<QByteArray>{fieldEvent(Attachment, 2, file.toUtf8())});
    m_form.keepScreenshot(QStringLiteral("file_chosen"));
    leaveToNote();
    QCOMPARE(eventsUpToTheNextChoice(), QList<QByteArray>{});
}

KRS_TEST_MAIN_XVFB(TstFormChoices)
#include "tst_formchoices.moc"
