/*
 * Tests the pickers of input fields, calendar, colour dialog and file dialog, by opening them on
 * live fields and checking the text written back and the events the manager emits. A hand-built
 * record becomes a field through addField(), which places it in the test window and registers it
 * with the manager. The context is shared by all tests, while window, manager and fields are made
 * afresh for each test run. For the colour and file dialogs a polling callback must be armed
 * before the picker is opened, because the tests read the results as soon as that call returns.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "view/elements/colorfieldgroup.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/lineedit.h"
#include "view/elements/popupwidget.h"

#include <QCalendarWidget>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Builds an 832-byte field record, with numbers copied in the host's byte order. evsub also sets
// the vertical position, so fields that share a window need different values: 1 gives y = 10, 3
// gives y = 26.
QByteArray fieldRecord(qint32 evsub, quint8 kind, const QByteArray &valueType,
                       const QByteArray &displayType, quint8 flags3 = 0,
                       const QByteArray &description = "Datum")
{
    QByteArray bytes(832, '\0');
    const quint32 lenc = 832;
    std::memcpy(bytes.data(), &lenc, 4);
    bytes[4] = 'g';
    bytes[5] = 11;
    bytes[9] = char(kind);
    bytes[11] = 0x01;
    bytes[12] = char(flags3);
    // Turns a letter, a length and optional decimals into three 4-byte integers. "B8.2" gives
    // count 1, length 8 and format 'B' | 2 << 8 = 0x242; "D10" has no dot, so mid(1, -1) takes the
    // rest, length 10, and the decimals are 0. The text must not be empty, since its first
    // character is read unchecked.
    auto descriptor = [&](int offset, const QByteArray &text) {
        const int dot = text.indexOf('.');
        const qint32 count = 1;
        const qint32 length = text.mid(1, dot < 0 ? -1 : dot - 1).toInt();
        const qint32 format = quint8(text.at(0)) | ((dot < 0 ? 0 : text.mid(dot + 1).toInt()) << 8);
        std::memcpy(bytes.data() + offset, &count, 4);
        std::memcpy(bytes.data() + offset + 4, &length, 4);
        std::memcpy(bytes.data() + offset + 8, &format, 4);
    };
    descriptor(184, displayType);
    descriptor(196, valueType);
    bytes[208 + 7] = 1;
    std::memcpy(bytes.data() + 208 + 8, &evsub, 4);
    const qint32 window = 500;
    std::memcpy(bytes.data() + 208 + 12, &window, 4);
    const double x = 2.0;
    const double y = 2.0 + 8.0 * evsub;
    std::memcpy(bytes.data() + 208 + 24, &x, 8);
    std::memcpy(bytes.data() + 208 + 32, &y, 8);
    // The zero fill terminates the description. It is copied as raw bytes, so callers pass UTF-8.
    std::memcpy(bytes.data() + 364, description.constData(), size_t(description.size()));
    return bytes;
}

// Runs `act` on the first visible top-level widget of type T as soon as it shows, and again
// while it stays open (a file dialog may still be reading its folder).
template <typename T>
void whenShown(const std::function<void(T *)> &act)
{
    auto *timer = new QTimer(QCoreApplication::instance()); // deletes itself once the dialog is gone
    timer->setInterval(20);
    // Held on the heap because the callback outlives this function, and shared because a
    // non-mutable lambda could not change a plain copy.
    auto acted = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [timer, act, acted] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<T *>(widget); found && found->isVisible()) {
                *acted = true;
                // Runs again on each tick while the dialog is visible, so a callback must either
                // be harmless to repeat or keep its own flag.
                act(found);
                return;
            }
        }
        // Until the dialog has been seen once, a tick that finds nothing means it has not opened
        // yet, so polling goes on.
        if (*acted) {
            timer->stop();
            // The timer is still emitting timeout here; deleting it at once would destroy the
            // running lambda.
            timer->deleteLater();
        }
    });
    timer->start();
}

QString artefacts()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so no field
// survives into the next row. Settings live in the shared fixture and do survive, so a test that
// changes them has to restore or clear them itself.
class TstFieldPickers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void calendarPreselectsTheFieldsDate_data();
    void calendarPreselectsTheFieldsDate();
    void chosenDateIsWrittenAndSent();
    void readOnlyDateFieldHasNoPicker();
    void pickerToolTipIsUtf8();
    void colourDialogKeepsCustomColoursAndSendsThreeValues();
    void colourFieldsTextFollowsLightness_data();
    void colourFieldsTextFollowsLightness();
    void fileDialogWritesThePath();

private:
    GFeld *addField(const QByteArray &record);

    std::unique_ptr<ContextFixture> m_fixture;
    // Borrowed from m_fixture, which must outlive every use of it.
    GlobalContext *m_context = nullptr;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<FeldManager> m_manager;
    // Owns the fields; the manager and the tests work with raw pointers to them.
    std::vector<std::unique_ptr<GFeld>> m_fields;
};

void TstFieldPickers::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the type has to be registered before a
    // spy records one.
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_context->loadModels();
}

void TstFieldPickers::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(700, 500);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_manager = std::make_unique<FeldManager>();
}

void TstFieldPickers::cleanup()
{
    // The manager was given raw pointers to the fields, so it goes first. The fields go before the
    // window they were placed in.
    m_manager.reset();
    m_fields.clear();
    m_window.reset();
}

// Returns a pointer that stays valid while later fields are added, because the vector moves the
// owning pointers and not the fields. It ends with cleanup() or when the entry is reset.
GFeld *TstFieldPickers::addField(const QByteArray &record)
{
    auto field = std::make_unique<GFeld>(record.constData(), m_context, 0);
    field->applyRecord();
    field->applyPosition();
    // Local copies, so that whatever updatePosition() writes through the pointers does not land in
    // gpos().
    double x = field->gpos()->x;
    double y = field->gpos()->y;
    field->updatePosition(&x, &y);
    field->setParentWidget(m_window.get());
    m_manager->addFeld(field.get());
    m_fields.push_back(std::move(field));
    // The move has emptied the local pointer, so the address is taken from the vector.
    return m_fields.back().get();
}

void TstFieldPickers::calendarPreselectsTheFieldsDate_data()
{
    QTest::addColumn<QByteArray>("letter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("selected");
    // The three filled rows name the same day. D and e read 15.02.2024 as day, month, year; A
    // reads 24.02.15 as year, month, day. A text that gives no valid date falls back to today.
    QTest::newRow("D with a date") << QByteArray("D10") << "15.02.2024" << QDate(2024, 2, 15);
    QTest::newRow("e reads day first") << QByteArray("e10") << "15.02.2024" << QDate(2024, 2, 15);
    QTest::newRow("A year first") << QByteArray("A8") << "24.02.15" << QDate(2024, 2, 15);
    QTest::newRow("empty is today") << QByteArray("D10") << "" << QDate::currentDate();
    QTest::newRow("31 February is today") << QByteArray("D10") << "31.02.2024" << QDate::currentDate();
}

void TstFieldPickers::calendarPreselectsTheFieldsDate()
{
    QFETCH(QByteArray, letter);
    QFETCH(QString, text);
    QFETCH(QDate, selected);
    // The client's texts in German: the calendar's month names follow them, not the machine.
    QSettings *settings = m_fixture->settings();
    const QVariant english = settings->value(QStringLiteral("SYSTEM/english"));
    settings->setValue(QStringLiteral("SYSTEM/english"), false);
    // The guard also runs when a failing check returns early; otherwise the German setting would
    // leak into later rows and tests.
    const auto restore = qScopeGuard([settings, english] { settings->setValue(QStringLiteral("SYSTEM/english"), english); });
    GFeld *field = addField(fieldRecord(1, 0, letter, "V4"));
    QVERIFY(field->pickerButton());
    field->setInputText(text);
    bool sendClick = true;
    // Key function 31 opens the picker without a mouse and returns true when the field has one.
    QVERIFY(field->processKeyFunction(31, &sendClick));
    QVERIFY(field->popup());
    QTRY_VERIFY(field->popup()->isVisible());
    QCOMPARE(field->calendar()->selectedDate(), selected);
    // This is the object name Qt itself gives the month button inside QCalendarWidget, hence the
    // null check below.
    auto *month = field->calendar()->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    QVERIFY(month);
    QCOMPARE(month->text(), QLocale(QLocale::German).standaloneMonthName(selected.month()));
    // The calendar stays inside the window.
    const QRect inside(QPoint(0, 0), field->popup()->size());
    // geometry() is in parent coordinates, which is why the popup's rectangle starts at (0, 0).
    QVERIFY(inside.contains(field->calendar()->geometry()));
    // A press beside the calendar closes it.
    QTest::mouseClick(field->popup(), Qt::LeftButton, Qt::NoModifier,
                      field->calendar()->geometry().bottomRight() + QPoint(3, 3));
    QTRY_VERIFY(!field->popup()->isVisible());
}

void TstFieldPickers::chosenDateIsWrittenAndSent()
{
    GFeld *field = addField(fieldRecord(1, 0, "D10", "V4"));
    // Installed before the button is pressed, so the single event counted at the end also proves
    // that opening the calendar sent none.
    QSignalSpy events(m_manager.get(),
                      qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    // A click on the picker button opens the calendar locally and reports nothing.
    const QRect button = field->pickerButton()->pixelRect();
    // The field's paint rectangle is its picker button's.
    QCOMPARE(field->paintRect(), field->pickerButton()->paintRect());
    GElement *hit = nullptr;
    // No mouse event is sent: the hit test on the button's centre itself opens the calendar.
    QCOMPARE(field->hitTest(button.center().x(), button.center().y(), &hit), 2);
    QTRY_VERIFY(field->popup() && field->popup()->isVisible());
    field->popup()->grab().save(artefacts() + QStringLiteral("/field_calendar.png"));
    // Emitting the signal directly stands for a click on a day and avoids searching for that day's
    // cell.
    emit field->calendar()->clicked(QDate(2024, 3, 1));
    QTRY_VERIFY(!field->popup()->isVisible());
    QCOMPARE(field->inputText(), QStringLiteral("01.03.2024"));
    QCOMPARE(events.size(), 1);
    const bcallTyp record = events.at(0).at(0).value<bcallTyp>();
    QCOMPARE(int(record.bytes[18]), 2);
    // The text starts at byte 112 and is read up to its terminating zero.
    QCOMPARE(QByteArray(record.bytes + 112), QByteArray("01.03.2024"));
}

// Checks each way in separately: the button, a direct call and the key function. None may even
// create the popup.
void TstFieldPickers::readOnlyDateFieldHasNoPicker()
{
    GFeld *field = addField(fieldRecord(1, 0, "D10", "V4", GFeld::ReadOnlyNoEvents));
    QVERIFY(!field->pickerButton());
    QVERIFY(!field->openPicker(0, 0));
    bool sendClick = false;
    QVERIFY(!field->processKeyFunction(31, &sendClick));
    QVERIFY(!field->popup());
}

void TstFieldPickers::pickerToolTipIsUtf8()
{
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // so "\x9Fe" would be one escape.
    GFeld *field = addField(fieldRecord(1, 0, "D10", "V4", 0, "Gr\xC3\xB6\xC3\x9F" "e"));
    GKnopf *button = field->pickerButton();
    QVERIFY(button);
    const QString tip = button->recordToolTip();
    QVERIFY(tip.startsWith(QStringLiteral("Größe")));
    // The button's own record holds the tip as zero-terminated UTF-8 at 272, so the decoded tip
    // and the raw bytes are compared.
    const QByteArray bytes(button->getPackage() + 272);
    QCOMPARE(bytes, tip.toUtf8());
}

void TstFieldPickers::colourDialogKeepsCustomColoursAndSendsThreeValues()
{
    QSettings *settings = m_context->getSettings();
    // Removes the key and everything below it, so colours from an earlier run cannot fill the
    // slots expected to be empty.
    settings->remove(QStringLiteral("customColors"));
    saveCustomColor(2, QColor(10, 20, 30), settings);
    saveCustomColor(5, QColor(200, 100, 50), settings);
    settings->sync();

    GFeld *red = addField(fieldRecord(1, GFeld::RedKind, "G6.2", "B8.2", 0, "Rot"));
    GFeld *green = addField(fieldRecord(2, GFeld::GreenKind, "G6.2", "B8.2", 0, "Gr\xC3\xBCn"));
    // Blue has to be added last: it provides the group the others join, and the end of the test
    // destroys it through m_fields.back().
    GFeld *blue = addField(fieldRecord(3, GFeld::BlueKind, "G6.2", "B8.2", 0, "Blau"));
    QVERIFY(blue->colorGroup());
    red->setColorGroup(blue->colorGroup());
    green->setColorGroup(blue->colorGroup());
    QVERIFY(blue->pickerButton());
    QSignalSpy events(m_manager.get(),
                      qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));

    QList<QColor> shownCustom;
    whenShown<QColorDialog>([&shownCustom](QColorDialog *dialog) {
        // Colours saved under 2 and 5 appear in slots 0 and 1, so gaps are closed on loading. The
        // custom colours are static in QColorDialog and can be read without the instance.
        shownCustom = {QColorDialog::customColor(0), QColorDialog::customColor(1)};
        dialog->grab().save(artefacts() + QStringLiteral("/field_colordialog.png"));
        dialog->setCurrentColor(QColor(255, 0, 0));
        QColorDialog::setCustomColor(3, QColor(1, 2, 3));
        dialog->accept();
    });
    QVERIFY(blue->openPicker(0, 0));
    QCOMPARE(shownCustom, (QList<QColor>{QColor(10, 20, 30), QColor(200, 100, 50)}));
    int valueEvents = 0;
    // Counts events whose byte 18 is 2, as in the date test, and ignores others. One choice must
    // give one such event for each of the three fields.
    for (const QList<QVariant> &event : qAsConst(events))
        valueEvents += event.at(0).value<bcallTyp>().bytes[18] == 2 ? 1 : 0;
    QCOMPARE(valueEvents, 3);
    // Components are shown as fractions of 255 with two decimals and a comma: 255 gives 1,00 and 0
    // gives 0,00.
    QCOMPARE(red->inputText(), QStringLiteral("1,00"));
    QCOMPARE(green->inputText(), QStringLiteral("0,00"));
    QCOMPARE(blue->colorGroup()->color, QColor(255, 0, 0));
    QColor stored;
    QVERIFY(loadCustomColor(0, settings, &stored));
    // This colour was saved under 2 and is now under 0: the dialog's slots are written back by
    // their own index.
    QCOMPARE(stored, QColor(10, 20, 30));
    QVERIFY(loadCustomColor(3, settings, &stored));
    QCOMPARE(stored, QColor(1, 2, 3));
    QCOMPARE(blue->baseColor(), QColor(255, 0, 0));

    // The blue member owns the group: once it is gone the others send on their own.
    m_fields.back().reset();
    // Red must not keep a pointer to the destroyed group. The reset entry stays in m_fields as
    // null until cleanup().
    QVERIFY(!red->colorGroup());
    events.clear();
    red->setInputText(QStringLiteral("0,5"));
    red->commitInput();
    // Setting and committing together send one event, and 0,5 goes out padded to two decimals.
    QCOMPARE(events.size(), 1);
    QCOMPARE(QByteArray(events.at(0).at(0).value<bcallTyp>().bytes + 112), QByteArray("0,50"));
}

void TstFieldPickers::colourFieldsTextFollowsLightness_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("text");
    // Lightness is half the sum of the largest and smallest component: (204 + 51) / 2 = 127.5,
    // exactly half of 255 and so not below it. Rounding down to 127 would wrongly give white. The
    // bright green has (200 + 0) / 2 = 100, which is below half.
    QTest::newRow("mid blue of lightness one half") << QColor(0x33, 0x66, 0xcc) << QColor(Qt::black);
    QTest::newRow("pure red") << QColor(255, 0, 0) << QColor(Qt::black);
    QTest::newRow("yellow") << QColor(255, 230, 0) << QColor(Qt::black);
    QTest::newRow("navy") << QColor(0, 0, 90) << QColor(Qt::white);
    QTest::newRow("mid grey") << QColor(128, 128, 128) << QColor(Qt::black);
    QTest::newRow("bright green of lightness below one half") << QColor(0, 200, 50) << QColor(Qt::white);
}

// The three fields of a colour show their numbers on the colour itself: white on a dark colour
// (lightness below one half), black on any other.
void TstFieldPickers::colourFieldsTextFollowsLightness()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, text);
    GFeld *red = addField(fieldRecord(1, GFeld::RedKind, "G6.2", "B8.2", 0, "Rot"));
    GFeld *green = addField(fieldRecord(2, GFeld::GreenKind, "G6.2", "B8.2", 0, "Gr\xC3\xBCn"));
    GFeld *blue = addField(fieldRecord(3, GFeld::BlueKind, "G6.2", "B8.2", 0, "Blau"));
    // Both join before the colour is set, so the one call on the group has to reach all three
    // inputs.
    red->setColorGroup(blue->colorGroup());
    green->setColorGroup(blue->colorGroup());
    blue->colorGroup()->setColor(colour);
    // As the group shows the colour, and as each field paints itself afresh (a design change).
    for (GFeld *field : {red, green, blue}) {
        QCOMPARE(field->inputWidget()->palette().color(QPalette::Text), text);
        // Repainting must take the group's colour again and not return to an ordinary field
        // background.
        field->updateColors();
        QCOMPARE(field->inputWidget()->palette().color(QPalette::Base), blue->colorGroup()->color);
        QCOMPARE(field->inputWidget()->palette().color(QPalette::Text), text);
    }
}

// The person types the file's name into the dialog and presses Return, as in any file dialog.
void TstFieldPickers::fileDialogWritesThePath()
{
    const QString file = m_fixture->folder() + QStringLiteral("/auftrag.txt");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("x");
    out.close();
    GFeld *field = addField(fieldRecord(1, GFeld::FileKind, "X200", "X200", 0, "Datei"));
    QVERIFY(field->pickerButton());
    ZWQbcgfeldtx text;
    // Text 1 supplies the folder in which the file dialog starts, so it is applied before the
    // picker opens.
    text.setText(1, 0, m_fixture->folder());
    bool focusIt = false;
    field->applyFeldtx(text, &focusIt);
    QString startFolder;
    bool typed = false;
    whenShown<QFileDialog>([&startFolder, &typed](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // The callback repeats while the dialog is open. Without the flag the name would be typed
        // twice; without the name box it simply waits for the next tick. fileNameEdit is the
        // object name in Qt's own dialog.
        if (typed || !name)
            return;
        typed = true;
        // Read before Return is pressed, while the dialog still shows its start folder.
        startFolder = dialog->directory().absolutePath();
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("auftrag.txt"));
        dialog->grab().save(artefacts() + QStringLiteral("/field_filedialog.png"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QVERIFY(field->openPicker(0, 0));
    // Makes sure the path came from the typed name and not from a dialog that closed without the
    // callback.
    QVERIFY(typed);
    QCOMPARE(startFolder, QDir(m_fixture->folder()).absolutePath());
    QCOMPARE(field->inputText(), file);
    QVERIFY(field->sendAgain());
}

// The Q_OBJECT class is declared in a .cpp file, so the moc output has to be included after it.
KRS_TEST_MAIN(TstFieldPickers)
#include "tst_fieldpickers.moc"
