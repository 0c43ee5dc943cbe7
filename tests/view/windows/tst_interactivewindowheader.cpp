/*
 * Drives an InteractiveWindowHeader through hand-built byte records and checks its rows, its
 * geometry and the events it sends out. Most tests call makeHeader, which puts a new header into a
 * shown window and feeds it a window record; they then send field or button records, mouse and key
 * events, and read back indexes, positions or the bytes caught by signal spies. One GlobalContext
 * serves nearly all tests, so focus flags, program names and language have to be put back between
 * them. One test logs in to a test server with a context of its own, to see which connection a
 * help request takes.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserver.h"

#include "engine/networkapp.h"
#include "model/keymodel.h"
#include "model/krscon.h"
#include "model/specialappmodel.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "service/translateservice.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/lists/menu.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/headerfocuswidget.h"
#include "view/windows/interactivewindowheader.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// An ordinary window. Number 0 stands for the main window in these tests, and only that one gets
// the minimise, maximise and close controls.
constexpr quint32 WindowNumber = 42;
// The source given to every header in makeHeader. Events are expected to carry it in byte 16
// unless a button record brought its own source.
constexpr quint8 SourceType = 9;
// A quarter millimetre per pixel means four pixels per millimetre, so a width of 240 pixels is 60
// mm.
constexpr double Mm = 0.25; // millimetres per pixel in these tests

// Flag 0x01 places the entry left of the title, without it the entry goes to the right; 0x10 gives
// it a menu marker. Bit 0x08 is set on every entry here, so captionButton(0x10, "Ansicht") yields
// flags 0x18.
TestRecords::HeaderButton captionButton(quint16 flags, const QByteArray &caption)
{
    TestRecords::HeaderButton button;
    button.flags = quint16(flags | 0x08);
    button.image = caption;
    button.text = caption + " anzeigen";
    return button;
}

// The window part of a w/1 and its header-button block.
struct WindowPart
{
    // The window part begins at byte 48 of the record. The bytes are copied out, so the record
    // passed in may be a temporary.
    explicit WindowPart(const QByteArray &record) : bytes(record.mid(48, 3080)) {}
    const char *wwin() const { return bytes.constData(); }
    // The button block starts 680 bytes into the window part, which is byte 728 of the whole
    // record. This pointer and the one from wwin() lead into the member array and are valid only
    // as long as this object lives.
    const char *buttons() const { return bytes.constData() + 680; }
    QByteArray bytes;
};

// Builds a field record with its position block at byte 208. The evsub, the number by which the
// header and its events identify an element, lies 8 bytes into that block, at 216. Function 0 adds
// a new field, while 2 is used for a change to an existing one.
QByteArray fieldRecord(qint32 evsub, quint8 function = 0)
{
    QByteArray bytes = TestRecords::record('g', 11, 832);
    bytes[8] = char(function);
    bytes[9] = 4;
    bytes[10] = 2;
    bytes[204] = 'X';
    TestRecords::setField<double>(bytes, 208 + 40, 20.0);
    TestRecords::setField<double>(bytes, 208 + 48, 4.0);
    TestRecords::setField<qint32>(bytes, 216, evsub);
    return bytes;
}

// A real mouse move as the window system delivers it to the widget under the mouse.
void moveMouse(QWidget *widget, const QPoint &pos)
{
    // The event needs both positions: pos is relative to the widget, the second one is on the
    // screen. No button is held, so it counts as hovering and not as dragging.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers at once, so callers can check the hover state on the next line without
    // waiting.
    QApplication::sendEvent(widget, &move);
}

QString artefactFolder()
{
    // Lies below the directory the test is started in. mkpath also creates missing parents and
    // accepts a folder that exists; if it cannot be made, the callers notice when saving the image
    // fails.
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. initTestCase runs once, init and
// cleanup run around every test and every data row, and a slot ending in _data supplies the rows
// for the test of the same name.
class TstInteractiveWindowHeader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindowControls();
    void eachControlByItsBit_data();
    void eachControlByItsBit();
    void elementsPlacedInMillimetres_data();
    void elementsPlacedInMillimetres();
    void newFieldsTakeFreeIndexes();
    void recordsForUnknownElements();
    void clickAndKeysReachTheWindow();
    void clickOnEmptyHeaderKeepsTheFocus();
    void changedButtonKeepsTheServersSource();
    void serverButtonTakesItsWindowsColours();
    void menuButtonMakesRoomForItsMarker();
    void shortcutActivatesTheCloseButton();
    void screenshotOfTheWindow();
    void helpRequests();
    void mainWindowHelpUsesItsOwnProgram();
    void searchFieldFollowsTheSettings();
    void embeddingBlanksTheTitle();
    void hoverFollowsTheMouse();
    void headerFieldKeys();
    void controlTooltipsFollowTheLanguage();

private:
    void setFocusFlags(quint8 flags);
    InteractiveWindowHeader *makeHeader(uint windowNumber, const QByteArray &record, int width);

    // Members are destroyed in reverse order, so m_window, declared last, goes before the fixture.
    // The header inside the window was given the fixture's context and must not outlive it.
    std::unique_ptr<ContextFixture> m_fixture;
    // Belongs to m_fixture; this is only a shortcut to it.
    GlobalContext *m_context = nullptr;
    // Holds the window of the latest makeHeader call and, as its child, the header.
    std::unique_ptr<QWidget> m_window;
};

void TstInteractiveWindowHeader::initTestCase()
{
    // Signal spies store arguments as QVariant, which needs the type to be known to Qt's meta
    // system before the first signal carrying a bcallTyp is recorded.
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    // Fixes the scale for both directions, so the pixel and millimetre figures in the tests do not
    // depend on the screen of the machine.
    ContextFixture::installHardwareInfo(m_context, Mm, Mm);
    m_context->loadModels();
}

void TstInteractiveWindowHeader::init()
{
    // The configuration belongs to the shared context. Without this reset a test that sets 0x04
    // would hand its focus behaviour to the tests after it.
    setFocusFlags(0);
}

void TstInteractiveWindowHeader::cleanup()
{
    // Destroys window and header while the context is still there, also when a check failed and
    // the test returned early.
    m_window.reset();
}

void TstInteractiveWindowHeader::setFocusFlags(quint8 flags)
{
    // Starts from a copy of the current configuration, so that only byte 10, the focus flags,
    // differs from what was set before. Call this before makeHeader, as the tests do, so the
    // header is built under the new flags.
    KrsCon configuration(m_context->krsCon());
    configuration.setValue<quint8>(10, flags);
    m_context->setModel(GlobalContext::ClientConfiguration, &configuration, true);
}

InteractiveWindowHeader *TstInteractiveWindowHeader::makeHeader(uint windowNumber,
                                                                const QByteArray &record, int width)
{
    // Replaces the window of an earlier call and deletes it together with its header. Pointers
    // from a previous makeHeader, and to widgets added to that window, are invalid from here on,
    // which is why tests that call it twice fetch their pointers again.
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get()); // owned by the window
    // With no margins the header is as wide as the window, so the width parameter is also the
    // width the elements are laid out in.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new InteractiveWindowHeader(windowNumber, m_context, false, m_window.get()); // owned by the window
    layout->addWidget(header);
    layout->addStretch();
    // The source is set before the record is read, so the entry buttons are created with it
    // already known.
    header->setEventSourceType(SourceType);
    const WindowPart part(record);
    header->setWindowRecord(part.wwin(), part.buttons());
    header->show();
    m_window->resize(width, 120);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    // Losing the race for activation only gives a warning, because many tests do not need the
    // keyboard focus. Those that do wait for it with their own checks.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the window did not become active");
    // Element positions depend on the width, so the row is laid out again once the window is shown
    // and has its final size.
    header->reorderElements();
    return header;
}

// The control byte 0x1d is 0x10 for minimise, 0x08 for maximise, 0x04 for close and 0x01 for the
// own button that opens the window menu. In the first record "Links" has flag 0x01 and goes to the
// left, "Rechts" to the right.
void TstInteractiveWindowHeader::mainWindowControls()
{
    // Window 0 with all controls and the window-menu button: the own button is shown first.
    const QByteArray record = TestRecords::window(0, SourceType, 0x01, 0x1d, "Hauptfenster",
                                                  {captionButton(0x01, "Links"), captionButton(0, "Rechts")});
    InteractiveWindowHeader *header = makeHeader(0, record, 600);
    // Rows are keyed by index: -3 is the own button, entries left of the title count from 1, the
    // title is 12, entries right of it start at 13, and the controls are 100 to 102.
    QCOMPARE(header->rowIndexes(), QList<int>({-3, 1, 12, 13, 100, 101, 102}));
    // Index and evsub differ for the own button, -3 against 103, whereas the three controls use
    // the same number for both.
    QCOMPARE(header->evsubAt(-3), 103);
    QCOMPARE(header->evsubAt(100), 100);
    QCOMPARE(header->evsubAt(102), 102);
    QVERIFY(header->isOwnButtonShown());
    QVERIFY(!header->headerIcon().isNull()); // symbol 21
    // Key entry 47 is the one shortcutActivatesTheCloseButton presses to trigger this button.
    QCOMPARE(header->buttonAt(102)->shortcutKey(), 47);
    QCOMPARE(header->buttonAt(101)->recordToolTip(), m_context->tr(128));
    // A second record replaces the entries and puts the controls back; with the own button
    // shown the left entries start at 2.
    const WindowPart again(TestRecords::window(0, SourceType, 0x01, 0x1d, "Neu", {captionButton(0x01, "Links")}));
    header->setWindowRecord(again.wwin(), again.buttons());
    QCOMPARE(header->rowIndexes(), QList<int>({-3, 2, 12, 100, 101, 102}));
    // A new window number has to reach the element widget too, which keeps its own copy of it.
    header->setWindowNumber(7);
    QCOMPARE(header->elementWidget()->windowNumber(), 7u);
    QCOMPARE(header->tabName(QStringLiteral("x")), QStringLiteral("x"));
    // Other windows never get the controls, whatever the flags say.
    InteractiveWindowHeader *other = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0x1d, "Fenster",
                            {captionButton(0x01, "Links"), captionButton(0, "Rechts")}), 600);
    QCOMPARE(other->rowIndexes(), QList<int>({1, 12, 13}));
    QVERIFY(!other->isOwnButtonShown());

}

void TstInteractiveWindowHeader::eachControlByItsBit_data()
{
    QTest::addColumn<int>("controls");
    QTest::addColumn<QList<int>>("shown"); // of minimise 100, maximise 101, close 102
    // 0x14 is 0x10 plus 0x04, so minimise and close are shown and index 101 is missing. The rows
    // with 0x10 or 0x08 alone show that the close button depends on 0x04 and is not added by
    // itself.
    QTest::newRow("minimise and close") << 0x14 << QList<int>{100, 102};
    QTest::newRow("maximise and close") << 0x0c << QList<int>{101, 102};
    QTest::newRow("minimise only") << 0x10 << QList<int>{100};
    QTest::newRow("maximise only") << 0x08 << QList<int>{101};
    QTest::newRow("all three") << 0x1c << QList<int>{100, 101, 102};
}

// Bit 0x10 asks for the minimise button, 0x08 for the maximise button, each on its own.
void TstInteractiveWindowHeader::eachControlByItsBit()
{
    QFETCH(int, controls);
    QFETCH(QList<int>, shown);
    const QByteArray record = TestRecords::window(0, SourceType, 0x01, quint8(controls), "Hauptfenster", {});
    InteractiveWindowHeader *header = makeHeader(0, record, 600);
    QList<int> controlIndexes;
    for (int index : header->rowIndexes()) {
        // The title is in the row as well, so the list is cut down to the three controls before
        // comparing. The comparison also fixes their order from left to right.
        if (index >= 100 && index <= 102)
            controlIndexes.append(index);
    }
    QCOMPARE(controlIndexes, shown);
    for (int index : shown)
        QCOMPARE(header->evsubAt(index), index);
}

void TstInteractiveWindowHeader::elementsPlacedInMillimetres_data()
{
    QTest::addColumn<int>("width");
    // 240 pixels are 60 mm, where four buttons may leave the title little or no room; 900 pixels
    // are 225 mm, where there is plenty.
    QTest::newRow("narrow window") << 240;
    QTest::newRow("wide window") << 900;
}

void TstInteractiveWindowHeader::elementsPlacedInMillimetres()
{
    QFETCH(int, width);
    const QByteArray record = TestRecords::window(WindowNumber, SourceType, 0x01, 0,
                                                  "Kundenstamm mit langem Titel",
                                                  {captionButton(0x01, "Neu"), captionButton(0x01, "Kopie"),
                                                   captionButton(0, "Hilfe"), captionButton(0, "Ende")});
    InteractiveWindowHeader *header = makeHeader(WindowNumber, record, width);
    // The first two entries carry 0x01 and become 1 and 2; the other two become 13 and 14 after
    // the title at 12.
    QCOMPARE(header->rowIndexes(), QList<int>({1, 2, 12, 13, 14}));
    const QSizeF gap = header->elementGap();
    // gpos() holds millimetres and pixelRect() holds pixels, so widths are converted before the
    // two are combined. A button 40 pixels wide takes 10 mm.
    const auto mmX = [](int pixels) { return pixels * Mm; };
    const int widgetWidth = header->elementWidget()->width();
    GElement *first = header->elementAt(1);
    GElement *second = header->elementAt(2);
    GElement *title = header->elementAt(12);
    GElement *inner = header->elementAt(13);
    GElement *outer = header->elementAt(14);
    // Left of the title from the left edge, one gap apart.
    QCOMPARE(first->gpos()->x, gap.width());
    QCOMPARE(first->gpos()->y, gap.height());
    QVERIFY(std::abs(second->gpos()->x - (gap.width() + mmX(first->pixelRect().width()) + gap.width())) < Mm);
    // Right of it from the right edge: the highest index outermost.
    const double right = mmX(widgetWidth);
    QVERIFY(std::abs(outer->gpos()->x - (right - gap.width() - mmX(outer->pixelRect().width()))) < Mm);
    QVERIFY(std::abs(inner->gpos()->x
                     - (outer->gpos()->x - gap.width() - mmX(inner->pixelRect().width()))) < Mm);
    // The title takes the room between.
    const double left = second->gpos()->x + mmX(second->pixelRect().width()) + gap.width();
    QVERIFY(std::abs(title->gpos()->x - left) < Mm);
    // The title gets what lies between its neighbours minus a gap. When the buttons leave nothing
    // over, its width is 0 and never negative.
    QVERIFY(std::abs(title->assignedSize().width() - qMax(0.0, inner->gpos()->x - left - gap.width())) < Mm);
    QCOMPARE(header->elementRect(14).right() < header->width(), true);
    // The size hints: height from the tallest element, minimum width from all of them.
    header->calculateSizeHint();
    double tallest = 0.0;
    double sum = 0.0;
    for (int index : header->rowIndexes()) {
        GElement *element = header->elementAt(index);
        tallest = qMax(tallest, element->pixelRect().height() * Mm);
        // The title is left out of the millimetre sum because its width is added in pixels
        // afterwards. The sum is converted once as a whole, as rounding each element separately
        // could give a different total.
        if (index != 12)
            sum += gap.width() + element->pixelRect().width() * Mm;
    }
    QCOMPARE(header->sizeHint().height(), m_context->mmToPixelY(2 * gap.height() + tallest));
    QCOMPARE(header->minimumSizeHint().width(),
             title->pixelRect().width() + m_context->mmToPixelX(sum));
    const QImage shot = m_window->grab().toImage();
    // The width is part of the file name, so the two data rows do not overwrite each other's
    // picture.
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/header_%1.png").arg(width)));
}

void TstInteractiveWindowHeader::newFieldsTakeFreeIndexes()
{
    // No entry up to evsub 99: the first field goes after the last left element; a second one
    // with the same lack of anchors takes the next free index instead of the first one's.
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Felder", {}), 600);
    QString error;
    GFeld first(fieldRecord(200).constData(), m_context, 0);
    GFeld second(fieldRecord(201).constData(), m_context, 0);
    // Both fields have an evsub above 99 and no anchor, so neither finds an entry to go after.
    // They fill 1 and 2, before the title at 12.
    QVERIFY(header->processHeaderElement(&first, error));
    QVERIFY(header->processHeaderElement(&second, error));
    QCOMPARE(header->rowIndexes(), QList<int>({1, 2, 12}));
    QCOMPARE(header->evsubAt(1), 200);
    QCOMPARE(header->evsubAt(2), 201);
    QCOMPARE(header->feldManager()->fieldCount(), 2);
    // Fields join the header's focus order when they are added, next to being registered with the
    // field manager.
    QCOMPARE(header->frameFocusManager()->elementCount(), 2);

    // After entries: one above the highest evsub up to 99; an anchored field takes its anchor's
    // place and pushes the rest on.
    header = makeHeader(WindowNumber, TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Felder",
                                                         {captionButton(0x01, "Neu"), captionButton(0, "Ende")}),
                        600);
    GFeld third(fieldRecord(50).constData(), m_context, 0);
    QVERIFY(header->processHeaderElement(&third, error));
    // "Neu" has evsub 0 at index 1 and "Ende" has evsub 1 at index 13. The highest evsub up to 99
    // is therefore 1, and the new field goes right behind it, to 14.
    QCOMPARE(header->evsubAt(14), 50);
    QByteArray anchored = fieldRecord(60);
    anchored[208] = 2; // anchored to the entry with evsub 0 (byte 3 of the position block)
    anchored[211] = 0;
    GFeld fourth(anchored.constData(), m_context, 0);
    QVERIFY(header->processHeaderElement(&fourth, error));
    // The anchor, evsub 0, stood at index 1. The new field takes 1 and everything after it moves
    // up by one: "Neu" to 2, the title from 12 to 13, "Ende" to 14 and the field with evsub 50 to
    // 15.
    QCOMPARE(header->rowIndexes(), QList<int>({1, 2, 13, 14, 15}));
    QCOMPARE(header->evsubAt(1), 60);
    QCOMPARE(header->evsubAt(2), 0);
    // An insertion on the left shifts the title, so code that needs it has to ask titleIndex() and
    // cannot count on 12.
    QCOMPARE(header->titleIndex(), 13);

    // A new window record releases the server's fields and entry buttons.
    const WindowPart part(TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Leer", {}));
    // Rebuilding from a record also undoes the shift: the title is back at 12, and both managers
    // have let go of the fields added above.
    header->setWindowRecord(part.wwin(), part.buttons());
    QCOMPARE(header->rowIndexes(), QList<int>({12}));
    QCOMPARE(header->feldManager()->fieldCount(), 0);
    QCOMPARE(header->frameFocusManager()->elementCount(), 0);
}

void TstInteractiveWindowHeader::recordsForUnknownElements()
{
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Titel", {captionButton(0, "Ende")}), 400);
    QString error;
    // Function 2 is a change, and no element with evsub 77 exists. The header refuses it with a
    // text naming the title row and the record kind.
    GFeld change(fieldRecord(77, 2).constData(), m_context, 0);
    QVERIFY(!header->processHeaderElement(&change, error));
    QVERIFY2(error.contains(QStringLiteral("Titelzeile")) && error.contains(QStringLiteral("gfeld")),
             qPrintable(error));
    error.clear();
    QByteArray text = TestRecords::record('g', 12, 2328);
    // Text records carry the evsub at byte 20, not in a position block as field records do.
    TestRecords::setField<qint32>(text, 20, 77);
    ZWQbcgfeldtx feldtx(text.constData());
    QVERIFY(!header->processHeaderElement(&feldtx, error));
    QVERIFY(!error.isEmpty());
    error.clear();
    ZWQbcfmelde message;
    QVERIFY(!header->processHeaderElement(&message, error));
    // This record type is turned down without a message. A false result alone therefore does not
    // mean that there is an error text to show.
    QVERIFY(error.isEmpty());
    // A button-state record hides a known button; an unknown one is refused.
    QByteArray state = TestRecords::record('g', 3, 24);
    state[8] = char(GKnopf::Invisible);
    // The button is looked up by the evsub at byte 20. Evsub 0 is "Ende" at index 13; with 5,
    // further down, no button matches and the call returns false.
    TestRecords::setField<qint32>(state, 20, 0);
    QVERIFY(header->processButtonState(state.constData()));
    QCOMPARE(header->buttonAt(13)->state(), quint8(GKnopf::Invisible));
    TestRecords::setField<qint32>(state, 20, 5);
    QVERIFY(!header->processButtonState(state.constData()));
}

void TstInteractiveWindowHeader::clickAndKeysReachTheWindow()
{
    setFocusFlags(0x04); // buttons take the focus
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Titel",
                            {captionButton(0x01, "Neu"), captionButton(0, "Hilfe"), captionButton(0, "Ende")}),
        500);
    QSignalSpy triggered(header, &InteractiveWindowHeader::notifyHeaderButtonTriggered);
    HeaderFocusWidget *elements = header->elementWidget();
    // A right click on "Hilfe" (evsub 1).
    const QPoint click = header->elementAt(13)->pixelRect().center();
    QTest::mouseClick(elements, Qt::RightButton, Qt::NoModifier, click);
    QCOMPARE(triggered.count(), 1);
    // value() returns a temporary, so its bytes are copied here. The explicit length of 368 is
    // needed because the record contains zero bytes.
    QByteArray event(triggered.at(0).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(TestRecords::field<quint32>(event, 8), WindowNumber);
    // Entries are numbered through the whole list, regardless of side: "Neu" is 0, "Hilfe" 1 and
    // "Ende" 2. That is why index 13 reports evsub 1.
    QCOMPARE(TestRecords::field<qint32>(event, 12), 1);
    QCOMPARE(TestRecords::field<quint8>(event, 16), SourceType);
    QCOMPARE(TestRecords::field<quint8>(event, 17), quint8(3));
    QCOMPARE(TestRecords::field<quint8>(event, 18), quint8(10));
    QCOMPARE(TestRecords::field<quint32>(event, 32), WindowNumber);
    // Byte 36 is 2 for this right click and 1 for the press by Space further down.
    QCOMPARE(TestRecords::field<quint8>(event, 36), quint8(2));
    QCOMPARE(TestRecords::field<qint32>(event, 64), 1);
    const QPoint global = elements->mapToGlobal(click);
    // The event carries the position on the screen, not the one within the widget.
    QCOMPARE(TestRecords::field<double>(event, 80), double(global.x()));
    QCOMPARE(TestRecords::field<double>(event, 88), double(global.y()));
    QCOMPARE(header->frameFocusManager()->currentElement(),
             static_cast<FrameFocusInterface *>(header->elementAt(13)));

    // A click on the title sends nothing.
    QTest::mouseClick(elements, Qt::LeftButton, Qt::NoModifier, header->elementAt(12)->pixelRect().center());
    QCOMPARE(triggered.count(), 1);

    // Tab and Shift+Tab move through the header's buttons in position order; Space presses.
    FrameFocusManager *focus = header->frameFocusManager();
    // The right click left "Hilfe" as the current element, so the tab order is started again from
    // the first one.
    QVERIFY(focus->focusFirst());
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(header->elementAt(1)));
    QTRY_VERIFY(elements->hasFocus());
    QTest::keyClick(elements, Qt::Key_Tab);
    // The step goes from 1 straight to 13, because the title at 12 is not part of the focus order.
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(header->elementAt(13)));
    QTest::keyClick(elements, Qt::Key_Tab);
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(header->elementAt(14)));
    // Qt reports Shift+Tab as its own key, Key_Backtab, so sending Key_Tab with Shift would not be
    // the same event.
    QTest::keyClick(elements, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(header->elementAt(13)));
    QTest::keyClick(elements, Qt::Key_Space);
    QCOMPARE(triggered.count(), 2);
    event = QByteArray(triggered.at(1).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(TestRecords::field<qint32>(event, 12), 1);
    QCOMPARE(TestRecords::field<quint8>(event, 18), quint8(10));
    QCOMPARE(TestRecords::field<quint8>(event, 36), quint8(1));
    QCOMPARE(TestRecords::field<qint32>(event, 64), 0); // mouse fields stay empty
    QCOMPARE(TestRecords::field<double>(event, 80), 0.0);

    // While the window is covered the header does nothing with clicks.
    header->setFocusSuspended(true);
    QTest::mouseClick(elements, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(triggered.count(), 2);
    header->setFocusSuspended(false);
    // The same click works again after the suspension ends, which shows that the earlier silence
    // came from the suspension and not from the position.
    QTest::mouseClick(elements, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(triggered.count(), 3);
}

// A click on the header beside its elements leaves the keyboard where the person was typing.
void TstInteractiveWindowHeader::clickOnEmptyHeaderKeepsTheFocus()
{
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Titel", {captionButton(0x01, "Neu")}), 500);
    auto *typing = new QLineEdit(m_window.get()); // owned by the window
    m_window->layout()->addWidget(typing);
    typing->setFocus();
    QTRY_VERIFY(typing->hasFocus());
    HeaderFocusWidget *elements = header->elementWidget();
    // The only button is at the left, so a point 3 pixels from the right edge hits no button.
    QTest::mouseClick(elements, Qt::LeftButton, Qt::NoModifier, QPoint(elements->width() - 3, elements->height() / 2));
    QVERIFY(typing->hasFocus());
    // A click on an element still takes the focus into the header.
    setFocusFlags(0x04);
    header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Titel", {captionButton(0x01, "Neu")}), 500);
    typing = new QLineEdit(m_window.get()); // owned by the window
    m_window->layout()->addWidget(typing);
    typing->setFocus();
    QTRY_VERIFY(typing->hasFocus());
    elements = header->elementWidget();
    QTest::mouseClick(elements, Qt::LeftButton, Qt::NoModifier, header->elementAt(1)->pixelRect().center());
    QTRY_VERIFY(elements->hasFocus());
}

// A change of a header button takes the server's event source with it: its clicks carry it.
void TstInteractiveWindowHeader::changedButtonKeepsTheServersSource()
{
    setFocusFlags(0x04);
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Titel", {captionButton(0x01, "Neu")}), 500);
    QByteArray bytes = TestRecords::record('g', 2, 784);
    // Function 3 marks a change to an existing button. Button records have the evsub at byte 48,
    // and 0 is the entry "Neu".
    bytes[8] = 3;
    qint32 evsub = 0;
    std::memcpy(bytes.data() + 48, &evsub, 4);
    // A source different from SourceType, so that byte 16 of the click event shows which of the
    // two the button uses.
    bytes[27] = 42;
    GKnopf change(bytes.constData(), m_context, -1);
    QString message;
    QVERIFY(header->processHeaderElement(&change, message));
    QSignalSpy triggered(header, &InteractiveWindowHeader::notifyHeaderButtonTriggered);
    QTest::mouseClick(header->elementWidget(), Qt::LeftButton, Qt::NoModifier,
                      header->elementAt(1)->pixelRect().center());
    QCOMPARE(triggered.count(), 1);
    const QByteArray event(triggered.at(0).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(TestRecords::field<qint32>(event, 12), 0);
    QCOMPARE(TestRecords::field<quint8>(event, 16), quint8(42));
}

// A header button that the server colours takes the colour under the window's number, as the
// server's own design for that number gives it, not the client's colour of that index.
void TstInteractiveWindowHeader::serverButtonTakesItsWindowsColours()
{
    constexpr quint32 Number = 77; // no other case installs a design under this number
    constexpr int ColorIndex = 5;
    const QColor programColour(200, 30, 40);
    // The record starts with its own length. The colours follow from byte 92 as three floats each,
    // 12 bytes per index, so index 5 has red at 152, green at 156 and blue at 160.
    QByteArray design(6312, '\0');
    TestRecords::setField<quint32>(design, 0, 6312);
    design[4] = 's';
    design[5] = 9;
    TestRecords::setField<float>(design, 92 + 12 * ColorIndex, float(programColour.redF()));
    TestRecords::setField<float>(design, 96 + 12 * ColorIndex, float(programColour.greenF()));
    TestRecords::setField<float>(design, 100 + 12 * ColorIndex, float(programColour.blueF()));
    m_context->processProfab(int(Number), new SpecialAppModel(design.constData(), int(Number), m_context));
    // A precondition for the test: if the client's colour 5 happened to be the same, the checks
    // below would pass whichever colour was used.
    QVERIFY(m_context->colorModel().color(ColorIndex, -1) != programColour);

    InteractiveWindowHeader *header = makeHeader(Number,
        TestRecords::window(Number, SourceType, 0x01, 0, "Titel", {captionButton(0x01, "Neu")}), 500);
    QByteArray bytes = TestRecords::record('g', 2, 784);
    bytes[8] = 3;
    // A button record holds one colour index per state. Only the normal state is set here, which
    // is the one drawn while the mouse is elsewhere.
    bytes[GKnopf::StateColorBytes + GKnopf::Normal] = char(ColorIndex);
    GKnopf change(bytes.constData(), m_context, -1);
    QString message;
    QVERIFY(header->processHeaderElement(&change, message));
    const GKnopf *button = header->buttonAt(1);
    QVERIFY(button);
    const QColor shown = RecordColour::rgbAt(button->patternRecord(), PatternRecord::Color);
    // Compared as 8-bit channels, because the colour has gone through floats and may differ
    // slightly in QColor's finer internal values.
    QCOMPARE(shown.rgb(), programColour.rgb());
    // And on the screen: the button's face shows that colour.
    header->update();
    const QImage picture = header->grab().toImage();
    // Three pixels on each side are left out to keep the border from being counted.
    const QRect face = button->pixelRect().adjusted(3, 3, -3, -3);
    int matching = 0;
    for (int y = face.top(); y <= face.bottom(); ++y) {
        for (int x = face.left(); x <= face.right(); ++x)
            matching += picture.pixelColor(x, y).rgb() == programColour.rgb() ? 1 : 0;
    }
    // The caption covers part of the face, so a full match cannot be expected. On a face of 100 by
    // 20 pixels, more than 500 would have to match.
    QVERIFY2(matching > face.width() * face.height() / 4, qPrintable(QString::number(matching)));
}

// A button that opens a menu is as much wider as its marker: the caption does not run into it.
void TstInteractiveWindowHeader::menuButtonMakesRoomForItsMarker()
{
    // Both entries have the same caption, so the menu marker is the only thing that can make one
    // wider than the other.
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Titel",
                            {captionButton(0x10, "Ansicht"), captionButton(0, "Ansicht")}), 600);
    // The cast gives null if the element is not a button, which the check below catches before it
    // is used.
    auto *withMenu = dynamic_cast<GKnopf *>(header->elementAt(13));
    auto *plain = dynamic_cast<GKnopf *>(header->elementAt(14));
    QVERIFY(withMenu && plain);
    QVERIFY(withMenu->isMenuIndicatorShown());
    QVERIFY(!plain->isMenuIndicatorShown());
    QVERIFY2(withMenu->pixelRect().width() > plain->pixelRect().width(),
             qPrintable(QStringLiteral("%1 / %2").arg(withMenu->pixelRect().width()).arg(plain->pixelRect().width())));
}

void TstInteractiveWindowHeader::shortcutActivatesTheCloseButton()
{
    InteractiveWindowHeader *header = makeHeader(0,
        TestRecords::window(0, SourceType, 0x01, 0x04, "Programm", {captionButton(0, "Hilfe")}), 500);
    QSignalSpy triggered(header, &InteractiveWindowHeader::notifyHeaderButtonTriggered);
    const KeyModel &keys = m_context->keyModel();
    // Key and modifiers are read from the key model, so the test follows the configured shortcut.
    // It is the same entry, 47, that the close button reports as its shortcut.
    QTest::keyClick(header->elementWidget(), Qt::Key(keys.key(47)), Qt::KeyboardModifiers(keys.modifiers(47)));
    QCOMPARE(triggered.count(), 1);
    const QByteArray event(triggered.at(0).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(TestRecords::field<qint32>(event, 12), 102);
    // The shortcut also makes the close button the current element, even though the focus flags
    // are 0 here.
    QCOMPARE(header->frameFocusManager()->currentElement(),
             static_cast<FrameFocusInterface *>(header->elementAt(102)));
}

void TstInteractiveWindowHeader::screenshotOfTheWindow()
{
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Bildschirmfoto", {captionButton(0, "Hilfe")}), 400);
    m_window->resize(400, 300);
    // The menu and its screenshot action are only available after this call.
    header->buildWindowMenu(true);
    QVERIFY(header->screenshotAction());
    QCOMPARE(header->windowMenu()->actions().size(), 4);
    QCOMPARE(header->screenshotAction()->text(), m_context->tr(197));
    // Emptied first, so that a picture left over from elsewhere cannot pass for the new one.
    QApplication::clipboard()->clear();
    header->screenshotAction()->trigger();
    const QPixmap shot = QApplication::clipboard()->pixmap();
    const int m = m_context->mmToPixelX(m_context->screenshotMargin() + 1.0);
    // One millimetre is four pixels at this scale, so a result of 4 means that the configured
    // margin adds nothing here.
    QCOMPARE(m, 4);
    // The margin is cut off on both sides and one more pixel is dropped: 400 - 8 - 1 gives 391,
    // and 300 - 8 - 1 gives 291.
    QCOMPARE(shot.size(), QSize(400 - 2 * m - 1, 300 - 2 * m - 1));
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/screenshot.png");
    QVERIFY(shot.save(file, "PNG"));
    QImage read(file);
    QCOMPARE(read.size(), shot.size());
    // PNG keeps pixels exactly, so the pixel read back has to equal the one in the clipboard
    // picture.
    QCOMPARE(read.pixel(10, 10), shot.toImage().pixel(10, 10));
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/header_screenshot.png")));
}

void TstInteractiveWindowHeader::helpRequests()
{
    // The request names the program, and the name is looked up by number in the context. It is
    // removed at the end because other tests share that context.
    m_context->setAppName(int(WindowNumber), QStringLiteral("Kunden"));
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Hilfe", {}), 400);
    header->buildWindowMenu(true);
    QSignalSpy sent(header, &InteractiveWindowHeader::sendEvent);
    const QList<QAction *> actions = header->windowMenu()->actions();
    actions.at(1)->trigger(); // manual
    actions.at(3)->trigger(); // changes
    QCOMPARE(sent.count(), 2);
    QByteArray expected = TestRecords::record('e', 2, 368);
    TestRecords::setField<quint32>(expected, 8, WindowNumber);
    // The number at byte 12 selects the kind of help: 3 is the manual, 8 the changes and, in the
    // next test, 4 the tips.
    TestRecords::setField<quint32>(expected, 12, 3);
    expected[18] = 15;
    std::memcpy(expected.data() + 112, "Kunden", 6);
    // The whole record is compared, so an unexpected byte anywhere is noticed. As hex text the
    // difference can be read in the failure message.
    QCOMPARE(QByteArray(sent.at(0).at(0).value<bcallTyp>().bytes, 368).toHex(), expected.toHex());
    QCOMPARE(TestRecords::field<quint32>(QByteArray(sent.at(1).at(0).value<bcallTyp>().bytes, 368), 12), 8u);
    m_context->removeAppName(int(WindowNumber));
}

void TstInteractiveWindowHeader::mainWindowHelpUsesItsOwnProgram()
{
    // This test needs a real connection, so it works with the login's own context and not with
    // m_context. That context needs the scale installed as well.
    TestServerLogin login;
    QVERIFY(login.start());
    GlobalContext *context = login.context();
    ContextFixture::installHardwareInfo(context, Mm, Mm);
    QWidget window;
    // Declared after its parent and therefore destroyed before it. The other way round, the window
    // would delete a header that lives on the stack.
    InteractiveWindowHeader header(0, context, false, &window);
    QList<InteractionModel> issues;
    connect(context, &GlobalContext::showIssue, this,
            [&issues](const InteractionModel &issue) { issues.append(issue); });
    // A program that has no connection here: nothing goes out over another program's one.
    header.setAppId(2);
    header.sendHelpRequest(InteractiveWindowHeader::HelpTips);
    QCOMPARE(issues.size(), 1);
    QCOMPARE(issues.first().ptxNr(), 201);
    // The header's own program sends it over its connection.
    header.setAppId(login.app->appId());
    header.sendHelpRequest(InteractiveWindowHeader::HelpTips);
    // The server side receives the record through the event loop, so the test has to wait for it
    // to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!login.session->receivedOf('e', 2).isEmpty(), 30000);
    const QByteArray record = login.session->receivedOf('e', 2).last();
    QCOMPARE(TestRecords::field<quint32>(record, 8), 0u);
    QCOMPARE(TestRecords::field<quint32>(record, 12), 4u);
    QCOMPARE(TestRecords::field<quint8>(record, 18), quint8(15));
    QCOMPARE(TestRecords::textField(record, 112, 256), QByteArray("krs"));
    // Exactly one record has arrived, so the refused request for program 2 was not delivered late
    // either.
    QCOMPARE(login.session->receivedOf('e', 2).size(), 1);
    // The main window's header belongs to no program: once logged in, its manual, tips and
    // changes go over the first program's connection instead of asking to log in first.
    QCOMPARE(login.app->appId(), 1);
    // No setAppId here, which is the state of the main window's header. It has to find the first
    // program, id 1, by itself.
    InteractiveWindowHeader mainHeader(0, context, false, &window);
    mainHeader.sendHelpRequest(InteractiveWindowHeader::HelpManual);
    QTRY_COMPARE_WITH_TIMEOUT(login.session->receivedOf('e', 2).size(), 2, 30000);
    QCOMPARE(TestRecords::field<quint32>(login.session->receivedOf('e', 2).last(), 12), 3u);
    // Still the single issue from program 2; the main window's request raised none.
    QCOMPARE(issues.size(), 1);
}

void TstInteractiveWindowHeader::searchFieldFollowsTheSettings()
{
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Tabelle", {}), 500);
    header->createSearchField();
    // The button is at -2 with evsub 98, the field at -1 with evsub 99, both before the entries on
    // the left.
    QCOMPARE(header->rowIndexes(), QList<int>({-2, -1, 12}));
    QCOMPARE(header->evsubAt(-2), 98);
    QCOMPARE(header->evsubAt(-1), 99);
    QSignalSpy state(header, &InteractiveWindowHeader::searchStateChanged);
    QSignalSpy mode(header, &InteractiveWindowHeader::searchModeChanged);
    QSignalSpy pattern(header, &InteractiveWindowHeader::searchPatternChanged);
    // One call with the server's settings has to switch the search on, set the mode, fill the
    // field, emit the pattern and show the button as pressed.
    header->processSearchSettings({QStringLiteral("Name"), QStringLiteral("Ort")}, 5, 0,
                                  QStringLiteral("Mei"));
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.at(0).at(0).value<SearchInterface::SearchState>(), SearchInterface::SearchOn);
    QCOMPARE(mode.at(0).at(0).value<SearchInterface::SearchMode>(), SearchInterface::Filter);
    QCOMPARE(header->searchField()->inputText(), QStringLiteral("Mei"));
    QCOMPARE(pattern.count(), 1);
    QCOMPARE(header->searchButton()->state(), quint8(GKnopf::Pressed));
    // Field events: kind 3 is the pattern, others are dropped.
    bcallTyp typed;
    typed.setHeader(368, 'e', 2);
    // 0x63 is 99, the evsub of the search field, written with the low byte first.
    std::memcpy(typed.bytes + 12, "\x63\0\0\0", 4);
    typed.bytes[18] = 3;
    std::memcpy(typed.bytes + 112, "Mey", 3);
    QSignalSpy passed(header, &InteractiveWindowHeader::notifyHeaderButtonTriggered);
    header->processFeldEvent(typed);
    QCOMPARE(pattern.count(), 2);
    QCOMPARE(pattern.last().at(0).toString(), QStringLiteral("Mey"));
    typed.bytes[18] = 2;
    header->processFeldEvent(typed);
    QCOMPARE(pattern.count(), 2);
    // Search events are handled within the header. Neither the pattern nor the dropped event is
    // passed on as a header button event.
    QCOMPARE(passed.count(), 0);
    // The menu entry "stop searching" hides the field again.
    QAction stop;
    // The action's data tells processSearchAction which menu entry was chosen, so a bare action
    // with the right number is enough.
    stop.setData(4);
    header->processSearchAction(&stop);
    QCOMPARE(state.last().at(0).value<SearchInterface::SearchState>(), SearchInterface::SearchOff);
    QVERIFY(header->searchField()->isElementHidden());
}

void TstInteractiveWindowHeader::embeddingBlanksTheTitle()
{
    InteractiveWindowHeader *header = makeHeader(0,
        TestRecords::window(0, SourceType, 0x01, 0x1c, "Im Reiter", {}), 400);
    // Outside a tab the close button answers a tooltip; in a tab, where it is not drawn, nothing
    // answers at its place.
    const QPoint close = header->elementRect(102).center();
    const auto tooltipAt = [header](const QPoint &at) {
        // Sending the help event directly avoids waiting for the delay after which Qt would show a
        // tooltip.
        QHelpEvent help(QEvent::ToolTip, at, header->mapToGlobal(at));
        QApplication::sendEvent(header, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QToolTip::hideText();
    // Hiding can take a moment. Without the wait, a tooltip still on the screen could be taken for
    // the answer to the next request.
    QTRY_VERIFY(!QToolTip::isVisible());
    QVERIFY(tooltipAt(close).startsWith(m_context->tr(180)));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    header->setEmbedded(true);
    // Only the displayed title goes blank. titelText() keeps the real one, so it can come back
    // when the header leaves the tab.
    QCOMPARE(header->shownTitle(), QString());
    QCOMPARE(header->titelText(), QStringLiteral("Im Reiter"));
    QVERIFY(header->elementAt(102)->isElementHidden());
    QCOMPARE(tooltipAt(close), QString());
    header->setEmbedded(false);
    QCOMPARE(header->shownTitle(), QStringLiteral("Im Reiter"));
    QVERIFY(!header->elementAt(102)->isElementHidden());
    // A double click toggles the maximise button's symbol and tells the window.
    QSignalSpy doubleClicked(header, &InteractiveWindowHeader::notifyHeaderDoubleClicked);
    // Byte 18 of the button's record holds its symbol. The value before the double click is kept,
    // because the test checks for a change and not for a certain number.
    const quint8 before = header->maximiseButton()->value<quint8>(18);
    QTest::mouseDClick(header->elementWidget(), Qt::LeftButton, Qt::NoModifier,
                       header->elementAt(12)->pixelRect().center());
    QCOMPARE(doubleClicked.count(), 1);
    QVERIFY(header->maximiseButton()->value<quint8>(18) != before);
}

void TstInteractiveWindowHeader::hoverFollowsTheMouse()
{
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Maus",
                            {captionButton(0, "Hilfe"), captionButton(0, "Ende")}), 500);
    HeaderFocusWidget *elements = header->elementWidget();
    moveMouse(elements, header->elementAt(13)->pixelRect().center());
    QCOMPARE(elements->hoveredElement(), header->elementAt(13));
    QVERIFY(static_cast<const GKnopf *>(header->buttonAt(13))->isHovered());
    moveMouse(elements, header->elementAt(14)->pixelRect().center());
    QCOMPARE(elements->hoveredElement(), header->elementAt(14));
    QVERIFY(!header->buttonAt(13)->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(elements, &leave);
    // Leaving the widget has to clear both the widget's hovered element and the look of the button
    // itself.
    QCOMPARE(elements->hoveredElement(), nullptr);
    QVERIFY(!header->buttonAt(14)->isHovered());
    // Covered by a dialog: no hover look.
    header->setFocusSuspended(true);
    moveMouse(elements, header->elementAt(13)->pixelRect().center());
    QCOMPARE(elements->hoveredElement(), nullptr);
    header->setFocusSuspended(false);
    // An element widget without elements has no first or last one.
    HeaderFocusWidget empty(1, m_context, nullptr);
    QVERIFY(!empty.isFirstFocusElement(header->elementAt(13)));
    // With no elements there is no last one either. A plain comparison of null with null would
    // wrongly say yes.
    QVERIFY(!empty.isLastFocusElement(nullptr));
}

void TstInteractiveWindowHeader::headerFieldKeys()
{
    InteractiveWindowHeader *header = makeHeader(WindowNumber,
        TestRecords::window(WindowNumber, SourceType, 0x01, 0, "Feld", {captionButton(0, "Ende")}), 600);
    QString error;
    GFeld record(fieldRecord(50).constData(), m_context, 0);
    QVERIFY(header->processHeaderElement(&record, error));
    // "Ende" has evsub 0 at index 13, the highest up to 99, so the field with evsub 50 lands at
    // 14.
    auto *field = static_cast<GFeld *>(header->elementAt(14));
    QCOMPARE(field->gpos()->evsub, 50);
    QWidget *input = field->inputWidget();
    QVERIFY(input);
    // The input is a child widget of its own, so a press in it does not go to the element widget
    // first. The header must still learn of it to make the field current.
    QCOMPARE(input->parentWidget(), static_cast<QWidget *>(header->elementWidget()));
    // A press in the field's input widget makes the field current in the header.
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(header->frameFocusManager()->currentElement(), static_cast<FrameFocusInterface *>(field));
    input->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(input->hasFocus());
    // Ctrl+Space asks the server for proposals (request 4) and is not typed.
    QSignalSpy triggered(header, &InteractiveWindowHeader::notifyHeaderButtonTriggered);
    const KeyModel &keys = m_context->keyModel();
    QTest::keyClick(input, Qt::Key(keys.key(27)), Qt::KeyboardModifiers(keys.modifiers(27)));
    QTRY_COMPARE(triggered.count(), 1);
    const QByteArray event(triggered.at(0).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(TestRecords::field<qint32>(event, 12), 50);
    // The text is trimmed before comparing, so only typed characters count and not blanks around
    // them.
    QCOMPARE(field->inputText().trimmed(), QString());
    // Typing goes into the field.
    QTest::keyClicks(input, QStringLiteral("ab"));
    QCOMPARE(field->inputText().trimmed(), QStringLiteral("ab"));
}

// The main function and the moc code need only the class declaration, so a test may still be
// defined after them.
KRS_TEST_MAIN(TstInteractiveWindowHeader)
#include "tst_interactivewindowheader.moc"

// The window controls' tooltips and the window menu's entries are taken from the client texts
// again when the program's language changes.
void TstInteractiveWindowHeader::controlTooltipsFollowTheLanguage()
{
    InteractiveWindowHeader *header = makeHeader(0,
        TestRecords::window(0, SourceType, 0x01, 0x1d, "Sprache", {}), 600);
    header->buildWindowMenu(true);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The context can hold several text tables. Every one with the client's table name is
    // switched, so that no lookup still answers in the old language.
    QList<TranslateService *> clientTexts;
    for (TranslateService *table : m_context->findChildren<TranslateService *>())
        if (table->tableName() == QStringLiteral("qtkrs.pts"))
            clientTexts.append(table);
    QVERIFY2(!clientTexts.isEmpty(), "no client text table");
    const auto setLanguage = [&clientTexts](uint language, const QString &name) {
        for (TranslateService *table : clientTexts)
            table->setNewLanguage(language, name);
    };
    // The event is sent to the header by hand after each switch, because the header fetches its
    // texts again only on this event.
    QEvent change(QEvent::LanguageChange);
    setLanguage(1, QStringLiteral("Deutsch"));
    QApplication::sendEvent(header, &change);
    const QString german = m_context->tr(127);
    QCOMPARE(header->buttonAt(100)->recordToolTip(), german);

    setLanguage(4, QStringLiteral("English"));
    const QString english = m_context->tr(127);
    // If both languages had the same text, the comparison below would also pass with a tooltip
    // that was never refreshed.
    QVERIFY(english != german);
    QApplication::sendEvent(header, &change);
    QCOMPARE(header->buttonAt(100)->recordToolTip(), english);
    QCOMPARE(header->buttonAt(101)->recordToolTip(), m_context->tr(128));
    QCOMPARE(header->buttonAt(102)->recordToolTip(), m_context->tr(180));
    QCOMPARE(header->ownButton()->recordToolTip(), m_context->tr(65));
    QStringList entries;
    for (QAction *action : header->windowMenu()->actions())
        entries.append(action->text().section(QLatin1Char('\t'), 0, 0));
    QVERIFY2(entries.contains(english), qPrintable(entries.join(QLatin1Char('|'))));
    // A person hovering the minimise button reads the new text.
    const QPoint at = header->elementRect(100).center();
    QHelpEvent help(QEvent::ToolTip, at, header->mapToGlobal(at));
    QApplication::sendEvent(header, &help);
    QTRY_COMPARE(QToolTip::text(), english);
    QToolTip::hideText();

    // The tables belong to the shared context, so the language goes back to the one named in the
    // settings.
    setLanguage(m_context->getSettings()->value(QStringLiteral("SYSTEM/english")).toBool() ? 4 : 1,
                QStringLiteral("Deutsch"));
    QApplication::sendEvent(header, &change);
}
