/*
 * Drives the paint program's side panels through their real buttons, sliders, combo boxes and
 * dialogs, then checks the signals they emit and the values that reach the settings. Each test
 * gets a fresh context fixture and paint settings, builds the panel it needs on them, and so
 * starts with nothing left over from the test before. Tests that open a dialog queue a timer
 * first, because the call that opens it does not return until the dialog is closed. Others cover
 * the undo history model and how the zoom panel sizes its canvas.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "dialogformactions.h"

#include "view/elements/gfeld.h"
#include "view/elements/styledbutton.h"
#include "view/lists/action.h"
#include "view/viewers/colorbtn.h"
#include "view/viewers/colorwidget.h"
#include "view/viewers/drawwidget.h"
#include "view/viewers/functionswidget.h"
#include "view/viewers/paintsettings.h"
#include "view/viewers/toolwidget.h"
#include "view/viewers/transform.h"
#include "view/viewers/undoviewmodel.h"
#include "view/viewers/zoompanel.h"
#include "view/windows/interactivedialog.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

// Opens a colour dialog as the person does and answers the custom colours the open dialog
// shows; the dialog is then cancelled.
QList<QColor> customColoursOfTheDialog(const std::function<void()> &open)
{
    // Filled by the timer callback while open() is still running. It is returned straight after
    // open(), so the result is only complete if open() blocks until the dialog closes; without a
    // visible dialog it stays empty.
    QList<QColor> shown;
    // Context object for the timers. When the function returns it is destroyed and a look still
    // pending is dropped, so the callback never touches the locals it captured by reference after
    // they are gone.
    QObject watching;
    // Declared before it is assigned so that the lambda can name itself when it queues the next
    // attempt.
    std::function<void()> look;
    look = [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QColorDialog *>(window);
            if (dialog && dialog->isVisible()) {
                for (int place = 0; place < QColorDialog::customCount(); ++place)
                    shown.append(QColorDialog::customColor(place));
                // The colours are read before the dialog is closed; closing it also lets the
                // blocked open() return.
                dialog->reject();
                return;
            }
        }
        // The dialog may not be visible at the first look, so the search repeats every 10 ms.
        QTimer::singleShot(10, &watching, look);
    };
    // Queued before open(), since no line after open() runs while the dialog is up. The timer
    // fires from the dialog's own event loop.
    QTimer::singleShot(0, &watching, look);
    open();
    return shown;
}

// Leaves stale custom colours in the toolkit, stores the given slots and answers what a dialog
// opened now must show: the stored colours in slot order, then the toolkit's empty white, or,
// with keepStale, what was left in the places after them.
QList<QColor> storeSlotsOverStaleColours(const QList<int> &filled, QSettings *settings, bool keepStale = false)
{
    // Each place gets its own blue value, so a shifted leftover is noticed. Green is 100 here and
    // 50 in the stored colours, so the two kinds cannot be mistaken for each other.
    const auto stale = [](int place) { return QColor(200, 100, place); };
    for (int place = 0; place < QColorDialog::customCount(); ++place)
        QColorDialog::setCustomColor(place, stale(place));
    QList<QColor> expected;
    // The colours are appended in the order given, so the slots must be listed in ascending order
    // for the result to be in slot order. Slot 2 becomes (20, 50, 253) and slot 15 becomes (150,
    // 50, 240); a slot above 25 would push red past 255.
    for (int slot : filled) {
        const QColor colour(slot * 10, 50, 255 - slot);
        saveCustomColor(slot, colour, settings);
        expected.append(colour);
    }
    // The size before the append is the place about to be filled. With slots 2 and 7 stored,
    // places 0 and 1 hold their colours and filling starts at place 2, with stale(2) or white.
    while (expected.size() < QColorDialog::customCount())
        expected.append(keepStale ? stale(expected.size()) : QColor(Qt::white));
    return expected;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row as well
// as each plain test. A slot ending in _data supplies the rows for the slot of the same name
// without that ending.
class TstIconPanels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void transparencyLabel_data();
    void transparencyLabel();
    void sliderAtTheCurrentAlphaEmitsNothing();
    void customSlotsSelectAndStore();
    void transparentStandardColour();
    void colourDialogShowsTheStoredSlots_data();
    void colourDialogShowsTheStoredSlots();
    void toolPanelColourDialogShowsTheStoredSlots_data();
    void toolPanelColourDialogShowsTheStoredSlots();
    void desktopPickerShowsItsOwnPointer();
    void toolButtonsAndFunctions();
    void functionButtonClickChoosesIt_data();
    void functionButtonClickChoosesIt();
    void toolOptionsWriteTheSettings();
    void textOptionsTakeASizeWithADecimal_data();
    void textOptionsTakeASizeWithADecimal();
    void cancelledColourDialogKeepsThePickedColour();
    void numberFieldsShowTheirValues();
    void functionsPanelButtons();
    void undoHistoryRows();
    void zoomPanelSizesTheCanvas();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<PaintSettings> m_settings;
};

void TstIconPanels::init()
{
    // The fixture comes first because the paint settings are built on its settings object.
    m_fixture = std::make_unique<ContextFixture>();
    m_settings = std::make_unique<PaintSettings>(*m_fixture->settings());
}

void TstIconPanels::cleanup()
{
    // Released in the reverse order of init(), so the settings built on the fixture go before it.
    m_settings.reset();
    m_fixture.reset();
}

void TstIconPanels::transparencyLabel_data()
{
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QString>("percent");

    QTest::newRow("opaque") << 255 << QStringLiteral("(0%)");
    QTest::newRow("clear") << 0 << QStringLiteral("(100%)");
    // The label shows transparency, the opposite of alpha. For 128 that is (255 - 128) / 255 =
    // 49.8 percent, so the row expects 50 and a result cut down to 49 would fail.
    QTest::newRow("half") << 128 << QStringLiteral("(50%)");
}

void TstIconPanels::transparencyLabel()
{
    QFETCH(int, alpha);
    QFETCH(QString, percent);
    ColorWidget chooser(m_fixture->context(), m_settings.get());
    QSignalSpy colours(&chooser, &ColorWidget::colorChanged);
    chooser.findChild<QSlider *>(QStringLiteral("alphaSlider"))->setValue(alpha);
    const QString text = chooser.findChild<QLabel *>(QStringLiteral("lAlpha"))->text();
    QCOMPARE(text, m_fixture->context()->tr(206, 3) + QLatin1Char(' ') + percent);
    // A slider already standing at 255 reports no change, and last() needs at least one recorded
    // signal, so the opaque row checks only the label.
    if (alpha != 255)
        QCOMPARE(colours.last().at(0).value<QColor>().alpha(), alpha);
}

void TstIconPanels::sliderAtTheCurrentAlphaEmitsNothing()
{
    m_settings->setColor(qRgba(1, 2, 3, 200));
    ColorWidget chooser(m_fixture->context(), m_settings.get());
    QSignalSpy colours(&chooser, &ColorWidget::colorChanged);
    auto *slider = chooser.findChild<QSlider *>(QStringLiteral("alphaSlider"));
    QCOMPARE(slider->value(), 200);
    // Two slider moves, but one signal expected: 201 differs from the alpha of the colour in the
    // settings, while 200 is that alpha again and must not be reported.
    slider->setValue(201);
    slider->setValue(200);
    QCOMPARE(colours.count(), 1);
}

// An empty slot is selected without a colour; the next custom colour fills it and is stored
// without its alpha.
void TstIconPanels::customSlotsSelectAndStore()
{
    ColorWidget chooser(m_fixture->context(), m_settings.get());
    QSignalSpy colours(&chooser, &ColorWidget::colorChanged);
    ColorBtn *slot = chooser.customButton(5);
    QVERIFY(!slot->hasColor());
    slot->click();
    QCOMPARE(chooser.selectedSlot(), 5);
    QCOMPARE(colours.count(), 0);
    // The button and the signal carry the alpha of 100, while the stored colour read back below is
    // opaque.
    chooser.setCustomColor(qRgb(10, 20, 30), 100);
    QCOMPARE(slot->color(), QColor(10, 20, 30, 100));
    QCOMPARE(colours.last().at(0).value<QColor>(), QColor(10, 20, 30, 100));
    QCOMPARE(chooser.currentIndex(), 1);
    QColor stored;
    QVERIFY(loadCustomColor(5, m_fixture->settings(), &stored));
    QCOMPARE(stored, QColor(10, 20, 30));
    // A second chooser on the same settings shows that the slot is read back from storage and not
    // only remembered by the first one.
    ColorWidget again(m_fixture->context(), m_settings.get());
    QCOMPARE(again.customButton(5)->color(), QColor(10, 20, 30));
}

void TstIconPanels::transparentStandardColour()
{
    ColorWidget chooser(m_fixture->context(), m_settings.get());
    QSignalSpy colours(&chooser, &ColorWidget::colorChanged);
    QCOMPARE(chooser.standardButtons().size(), 18);
    QCOMPARE(chooser.standardButtons().at(3)->color().rgba(), qRgb(0xFF, 0x66, 0x00));
    chooser.standardButtons().last()->click();
    QCOMPARE(colours.last().at(0).value<QColor>(), QColor(Qt::transparent));
}

void TstIconPanels::colourDialogShowsTheStoredSlots_data()
{
    QTest::addColumn<QList<int>>("filled");

    // The rows with gaps show that colours move up: slots 2 and 7 land in places 0 and 1, and slot
    // 15 alone lands in place 0. With nothing stored every place is white, and with all sixteen
    // slots filled none of the stored colours may be missing.
    QTest::newRow("none stored") << QList<int>{};
    QTest::newRow("two apart") << QList<int>{2, 7};
    QTest::newRow("last slot only") << QList<int>{15};
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
}

// The dialog's custom colours are the filled slots in slot order and nothing else, whatever an
// earlier dialog of the run (or of an earlier run) left among them.
void TstIconPanels::colourDialogShowsTheStoredSlots()
{
    QFETCH(QList<int>, filled);
    // The slots are stored before the chooser is built, so they are there whenever it reads them.
    const QList<QColor> expected = storeSlotsOverStaleColours(filled, m_fixture->settings());

    ColorWidget chooser(m_fixture->context(), m_settings.get());
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QCOMPARE(customColoursOfTheDialog([&chooser] { chooser.dialogButton()->click(); }), expected);
}

void TstIconPanels::toolPanelColourDialogShowsTheStoredSlots_data()
{
    colourDialogShowsTheStoredSlots_data();
}

// The tool panel's colour dialog puts the stored colours first, in slot order, and leaves the
// places after them as the toolkit holds them.
void TstIconPanels::toolPanelColourDialogShowsTheStoredSlots()
{
    QFETCH(QList<int>, filled);
    const QList<QColor> expected = storeSlotsOverStaleColours(filled, m_fixture->settings(), true);

    ToolWidget tools(m_fixture->context(), m_settings.get());
    tools.setCurrentIndex(1);
    tools.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tools));
    ColorBtn *button = tools.colorButton(1);
    // The dialog already opens on the press, so this call blocks until the helper has cancelled
    // it. The release is sent afterwards to complete the click.
    QCOMPARE(customColoursOfTheDialog([button] { QTest::mousePress(button, Qt::LeftButton); }), expected);
    QTest::mouseRelease(button, Qt::LeftButton);
}

// While picking a colour from the screen the pointer is the picker picture with its tip as hot
// spot, not a stand-in; a press ends the picking and gives the pointer back.
void TstIconPanels::desktopPickerShowsItsOwnPointer()
{
    ColorWidget chooser(m_fixture->context(), m_settings.get());
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    chooser.pickerButton()->click();
    QVERIFY(QApplication::overrideCursor() != nullptr);
    // Copied, because the pointer returned by Qt is no longer valid once the override cursor is
    // restored.
    const QCursor pointer = *QApplication::overrideCursor();
    QCOMPARE(pointer.shape(), Qt::BitmapCursor);
    QCOMPARE(pointer.pixmap().size(), QSize(20, 20));
    // In a picture of 20 by 20 pixels, (2, 18) lies near the lower left corner.
    QCOMPARE(pointer.hotSpot(), QPoint(2, 18));
    QTest::mouseClick(&chooser, Qt::RightButton);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TstIconPanels::toolButtonsAndFunctions()
{
    ToolWidget tools(m_fixture->context(), m_settings.get());
    QSignalSpy chosen(&tools, &ToolWidget::toolChanged);
    QCOMPARE(tools.currentTool(), 1);
    // Function number 14 is not a tool: the current tool stays 1 and no toolChanged is emitted.
    tools.functionChanged(14);
    QCOMPARE(tools.currentTool(), 1);
    QCOMPARE(chosen.count(), 0);
    QVERIFY(!tools.toolButton(PaintSettings::Eraser)->isEnabled());
    tools.toolButton(PaintSettings::Fill)->click();
    QCOMPARE(tools.currentTool(), 4);
    QCOMPARE(chosen.last().at(0).toInt(), 4);

    // The first checked of pattern, frame, symbol decides; none checked is the symbol.
    tools.functionButton(PaintSettings::Pattern)->setChecked(true);
    tools.functionButton(PaintSettings::Frame)->setChecked(true);
    // setChecked() does not emit released(), so the signal is emitted by hand to make the panel
    // evaluate its buttons. Pattern and frame are both checked here, and pattern wins with 7.
    tools.functionButton(PaintSettings::Frame)->released();
    QCOMPARE(m_settings->function(), 7);
    tools.functionButton(PaintSettings::Pattern)->setChecked(false);
    tools.functionButton(PaintSettings::Frame)->setChecked(false);
    tools.functionButton(PaintSettings::Frame)->released();
    QCOMPARE(m_settings->function(), 9);

    // The spy is attached just before the page change, so the last mode recorded comes from
    // turning to page 1, which switches the settings to drawing functions.
    QSignalSpy modes(&tools, &ToolWidget::modeChanged);
    tools.setCurrentIndex(1);
    QVERIFY(m_settings->drawFunc());
    QCOMPARE(modes.last().at(0).toBool(), true);
}

void TstIconPanels::functionButtonClickChoosesIt_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("expected");
    // In these rows 7 is the pattern, 8 the frame and 9 the symbol. The first three matter most:
    // the first checked button decides, so a stored pattern left checked would still give 7 after
    // a click on the frame.
    QTest::newRow("pattern stored, frame clicked") << 7 << 8 << 8;
    QTest::newRow("pattern stored, symbol clicked") << 7 << 9 << 9;
    QTest::newRow("frame stored, symbol clicked") << 8 << 9 << 9;
    QTest::newRow("symbol stored, pattern clicked") << 9 << 7 << 7;
}

void TstIconPanels::functionButtonClickChoosesIt()
{
    // The stored function is only shown selected; the first click on another button draws with that one.
    QFETCH(int, stored);
    QFETCH(int, clicked);
    QFETCH(int, expected);
    m_settings->setFunction(stored);
    ToolWidget tools(m_fixture->context(), m_settings.get());
    tools.setCurrentIndex(1);
    tools.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tools));
    // Attached after the page is shown, so that signals from setting up the panel are not counted
    // and exactly one must come from the click.
    QSignalSpy chosen(&tools, &ToolWidget::toolChanged);
    QTest::mouseClick(tools.functionButton(clicked), Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.last().at(0).toInt(), expected);
    QCOMPARE(m_settings->function(), expected);
}

void TstIconPanels::toolOptionsWriteTheSettings()
{
    ToolWidget tools(m_fixture->context(), m_settings.get());
    tools.findChild<QSlider *>(QStringLiteral("fillTolerance"))->setValue(37);
    QCOMPARE(m_settings->fillTolerance(), 37);
    QVERIFY(tools.findChild<QLabel *>(QStringLiteral("lTolerance"))->text().endsWith(QStringLiteral(" (37%)")));
    auto *width = tools.findChild<QSpinBox *>(QStringLiteral("lineWidth"));
    // The icon size caps the line width: with 16 set, 40 is cut to 16. The lower bound is 1, so 0
    // is stored as 1.
    tools.setIconSize(16);
    width->setValue(40);
    QCOMPARE(width->value(), 16);
    width->setValue(0);
    QCOMPARE(m_settings->lineWidth(), 1);

    auto *symbols = tools.findChild<QComboBox *>(QStringLiteral("sym"));
    QCOMPARE(symbols->count(), 22);
    // Symbol numbers start at 1 while the list starts at 0, so index 14 stores 15.
    symbols->setCurrentIndex(14);
    QCOMPARE(m_settings->symbol(), 15);
    QCOMPARE(symbols->itemData(0, Qt::ToolTipRole).toString(), m_fixture->context()->tr(174, 3));
    auto *fills = tools.findChild<QComboBox *>(QStringLiteral("brushStyle"));
    // List order and stored number differ here: index 10 stores 17 and index 11 stores 16, so the
    // index cannot be turned into the number by adding a fixed offset.
    fills->setCurrentIndex(10);
    QCOMPARE(m_settings->brushStyleNumber(), 17);
    fills->setCurrentIndex(11);
    QCOMPARE(m_settings->brushStyleNumber(), 16);
    auto *patterns = tools.findChild<QComboBox *>(QStringLiteral("mus"));
    // The stored pattern number is not the index either: index 5 gives 104.
    patterns->setCurrentIndex(5);
    QCOMPARE(m_settings->muster(), 104);

    // A text refresh keeps the choices.
    tools.retranslate();
    QCOMPARE(symbols->currentIndex(), 14);
    QCOMPARE(patterns->currentIndex(), 5);
    QCOMPARE(m_settings->muster(), 104);
    QCOMPARE(fills->currentIndex(), 11);
}

void TstIconPanels::textOptionsTakeASizeWithADecimal_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("size");

    QTest::newRow("decimal comma") << QStringLiteral("12,5") << 12.5;
    QTest::newRow("decimal point") << QStringLiteral("12.5") << 12.5;
    // An empty text means that nothing is typed, so the size must come back as the 11.5 the dialog
    // showed.
    QTest::newRow("left as shown") << QString() << 11.5;
}

// The text size is asked with one decimal place: what a person types with a decimal comma or
// point becomes the size, not a number ten times as large or no change at all; the dialog
// answered as it opened changes nothing.
void TstIconPanels::textOptionsTakeASizeWithADecimal()
{
    QFETCH(QString, typed);
    QFETCH(double, size);
    // Set before the dialog opens, so the checks at the end can tell whether accepting it carries
    // the other text options through unchanged.
    m_settings->setFontBold(true);
    ToolWidget tools(m_fixture->context(), m_settings.get());
    QAction *options = nullptr;
    for (QAction *action : tools.findChildren<QAction *>()) {
        if (action->text() == m_fixture->context()->tr(216, 3))
            options = action;
    }
    QVERIFY(options);
    // Queued before trigger(), which does not return until the dialog is answered. The lambda can
    // capture by reference because it runs while this function is still waiting in trigger().
    QTimer::singleShot(0, &tools, [&] {
        auto *dialog = tools.findChild<InteractiveDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        const QList<GFeld *> fields = dialog->fields();
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields.at(1)->inputText(), QStringLiteral("11.5"));
        if (!typed.isEmpty())
            DialogFormActions::type(fields.at(1), typed, true);
        DialogFormActions::press(*dialog, 0);
    });
    options->trigger();
    QCOMPARE(m_settings->fontSize(), size);
    QVERIFY(m_settings->fontBold());
    QVERIFY(!m_settings->fontItalic());
}

// A colour picked in the function colour's dialog is taken also when the dialog is cancelled.
void TstIconPanels::cancelledColourDialogKeepsThePickedColour()
{
    const QColor picked(10, 20, 30);
    ToolWidget tools(m_fixture->context(), m_settings.get());
    tools.setCurrentIndex(1);
    tools.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tools));
    QObject watching;
    // Set only once the dialog was found and rejected, so a dialog that never appeared is told
    // apart from a colour that was not taken.
    bool cancelled = false;
    std::function<void()> pick;
    pick = [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QColorDialog *>(window);
            if (dialog && dialog->isVisible()) {
                // The colour is changed while the dialog is open and then rejected, so it can
                // reach the settings only through the change itself, not through an accepted
                // result.
                dialog->setCurrentColor(picked);
                dialog->reject();
                cancelled = true;
                return;
            }
        }
        QTimer::singleShot(10, &watching, pick);
    };
    QTimer::singleShot(0, &watching, pick);
    QTest::mousePress(tools.colorButton(2), Qt::LeftButton);
    QVERIFY(cancelled);
    QCOMPARE(QColor(m_settings->functionColor2()), picked);
    QCOMPARE(tools.colorButton(2)->color(), picked);
    QTest::mouseRelease(tools.colorButton(2), Qt::LeftButton);
}

void TstIconPanels::numberFieldsShowTheirValues()
{
    // "Rotation angle" left its field too narrow for "45 °" once the panel was sized.
    ToolWidget tools(m_fixture->context(), m_settings.get());
    tools.updateFonts();
    // Each page is made current and shown in turn, because fields on a hidden page have no final
    // layout to measure.
    for (int page = 0; page < tools.count(); ++page) {
        tools.setCurrentIndex(page);
        tools.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tools));
        for (QAbstractSpinBox *field : tools.findChildren<QAbstractSpinBox *>()) {
            if (!field->isVisible())
                continue;
            QVERIFY2(field->width() >= field->minimumSizeHint().width(), qPrintable(field->objectName()));
            // right() is the last pixel inside the field, left + width - 1. A field at 150 with a
            // width of 50 ends at 199 and just fits a page 200 wide.
            QVERIFY2(field->geometry().right() < tools.currentWidget()->width(), qPrintable(field->objectName()));
        }
    }
}

void TstIconPanels::functionsPanelButtons()
{
    FunctionsWidget functions(m_fixture->context(), m_settings.get());
    QVERIFY(!functions.undoButton()->isEnabled());
    functions.enableUndo(true);
    QVERIFY(functions.undoButton()->isEnabled());
    QSignalSpy triggered(&functions, &FunctionsWidget::functionTriggered);
    QSignalSpy changed(&functions, &FunctionsWidget::functionChanged);
    functions.undoButton()->click();
    QCOMPARE(triggered.last().at(0).toInt(), 10);
    functions.enableUndo(false);
    // click() does nothing on a disabled button, so the count stays at the one signal from before.
    functions.undoButton()->click();
    QCOMPARE(triggered.count(), 1);
    functions.selectButton()->click();
    // The second click moves the button on to state 2 and is reported like the first. Choosing a
    // tool afterwards puts it back to state 1.
    functions.selectButton()->click();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(functions.selectButton()->state(), quint8(2));
    functions.toolChanged(3);
    QCOMPARE(functions.selectButton()->state(), quint8(1));
    functions.cutButton()->click();
    QCOMPARE(triggered.last().at(0).toInt(), 15);

    QSignalSpy rotations(&functions, &FunctionsWidget::rotate);
    m_settings->setCustomAngle(45);
    // The third rotate action takes its angle from the custom angle in the settings, set to 45
    // just above; the first one is fixed at 90.
    functions.rotateActions().at(2)->trigger();
    functions.rotateActions().at(0)->trigger();
    QCOMPARE(rotations.at(0).at(0).value<QVariant>().toInt(), 45);
    QCOMPARE(rotations.at(1).at(0).value<QVariant>().toInt(), 90);
    QSignalSpy mirrors(&functions, &FunctionsWidget::mirror);
    functions.mirrorActions().at(1)->trigger();
    QCOMPARE(mirrors.last().at(0).value<QVariant>().toInt(), 90);
}

// Three steps give four rows; choosing row 0 undoes them all; row 0 shows nothing until the
// initial image is set.
void TstIconPanels::undoHistoryRows()
{
    QUndoStack stack;
    UndoViewModel model(&stack, 64);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // A deep copy, because the steps below work on image itself through its address.
    const QImage original = image.copy();
    for (int i = 0; i < 3; ++i)
        stack.push(new Transform(&image, 13, 0, m_settings.get()));
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(model.data(model.index(0, 0), Qt::DecorationRole).isNull());
    // The thumbnail has the edge length of 64 given to the model, although the image is only 8 by
    // 8.
    QCOMPARE(model.data(model.index(2, 0), Qt::DecorationRole).value<QImage>().size(), QSize(64, 64));
    QVERIFY(!model.index(4, 0).isValid());
    model.setInitialImage(original);
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isNull());
    // Rows match stack positions: row 0 is the state before the first step, so selecting it moves
    // the stack to index 0.
    model.selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(stack.index(), 0);
    QCOMPARE(image, original);
    {
        // The stack is destroyed while the model still uses it; the model must notice and report
        // no rows instead of reading from it.
        QUndoStack gone;
        model.setStack(&gone);
    }
    QCOMPARE(model.rowCount(), 0);
}

void TstIconPanels::zoomPanelSizesTheCanvas()
{
    QUndoStack stack;
    auto *canvas = new DrawWidget(m_fixture->context(), &stack, m_settings.get());
    ZoomPanel panel(canvas);
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    canvas->setImage(icon);
    panel.resize(400, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Waits for the canvas to take its size from the panel, which may happen only after the window
    // is exposed.
    QTRY_VERIFY(canvas->displaySize() > 1);
    // The smaller side of what the panel shows (inside its frame); the icon at the whole factor 9.
    const int side = std::min(panel.viewport()->width(), panel.viewport()->height());
    // These bounds make the factor certain: 9 * 32 = 288 fits, while 10 * 32 = 320 is more than
    // the 300 available.
    QVERIFY(side > 288 && side <= 300);
    QCOMPARE(canvas->minimumSize(), QSize(side, side));
    QCOMPARE(canvas->displaySize(), 288);
    // Until the person zooms, the canvas follows the panel: a window that grows after it opened
    // shows the icon larger, not as before in a corner.
    panel.resize(500, 500);
    const int grown = std::min(panel.viewport()->width(), panel.viewport()->height());
    QTRY_COMPARE(canvas->minimumSize(), QSize(grown, grown));
    // The whole division drops the remainder: a side of 498 gives 498 / 32 = 15 and so a display
    // size of 480, while the canvas itself still fills the panel.
    QCOMPARE(canvas->displaySize(), grown / 32 * 32);
    // Zooming out stops at one screen pixel per icon pixel.
    canvas->resizeCanvas(32, 32);
    panel.zoom(false);
    QCOMPARE(canvas->displaySize(), 32);
    QCOMPARE(canvas->pixelFactor(), 1);
    // Once zoomed, the canvas keeps its size when the panel's changes.
    canvas->resizeCanvas(160, 160);
    panel.resize(400, 300);
    // Gives a delayed resize time to arrive; without the wait, the check could pass before a wrong
    // change had happened.
    QTest::qWait(20);
    QCOMPARE(canvas->displaySize(), 160);
    // Zooming doubles or halves the display size and is not tied to whole factors: 160 goes to
    // 320, back to 160 and then to 80, which is 2.5 screen pixels per icon pixel.
    panel.zoom(true);
    QCOMPARE(canvas->displaySize(), 320);
    panel.zoom(false);
    QCOMPARE(canvas->displaySize(), 160);
    panel.zoom(false);
    QCOMPARE(canvas->displaySize(), 80);

    // One wheel notch up, an angle delta of 120, with Control held zooms in one step from 80 to
    // 160. sendEvent() delivers it directly, so the result can be checked at once.
    QWheelEvent withControl(QPointF(5, 5), panel.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                            Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel.viewport(), &withControl);
    QCOMPARE(canvas->displaySize(), 160);
    // The same notch without Control must leave the size alone.
    QWheelEvent alone(QPointF(5, 5), panel.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel.viewport(), &alone);
    QCOMPARE(canvas->displaySize(), 160);
}

KRS_TEST_MAIN(TstIconPanels)
#include "tst_iconpanels.moc"
