/*
 * Checks the push button widget from outside: what it shows after construction, what it sends when
 * clicked or triggered by key, and how menu, tooltip and size follow its settings. One context is
 * set up before the first test and shared by all of them, while each test builds its own buttons,
 * mostly through one helper with known numbers. Those numbers travel through the button into a
 * byte buffer that a signal spy catches, and the tests compare the buffer's fields with them.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "records/bceeventtyp.h"
#include "view/elements/styledbutton.h"
#include "view/lists/menu.h"

#include <QCursor>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

// Expects the arguments of one recorded sendEvent emission. The bytes are copied into the struct
// rather than cast, so neither alignment nor aliasing matters; whatever the buffer holds beyond
// the struct's size is dropped.
bceeventTyp eventOf(const QList<QVariant> &arguments)
{
    const bcallTyp buffer = arguments.at(0).value<bcallTyp>();
    bceeventTyp event;
    std::memcpy(&event, buffer.bytes, sizeof event);
    return event;
}

QIcon squareIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(200, 30, 30));
    return QIcon(pixmap);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase once before the
// others. A failed check returns from its slot at once, so cleanup has to work through destructors
// too.
class TstStyledButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void constructors();
    void stateDisablesTheWidget();
    void releaseSendsTheEvent();
    void disabledButtonSendsNothing();
    void activationKeyAndShortcut();
    void checkableButtonToggles();
    void holdShowsTheMenu();
    void menuOnPress();
    void toolTipNamesTheShortcut();
    void modelUpdatesResize();
    void screenshot();

private:
    std::unique_ptr<StyledButton> captionButton(QWidget *parent = nullptr);

    // Owns what m_context points to; the raw pointer is only borrowed and is valid for as long as
    // the fixture lives.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstStyledButton::initTestCase()
{
    // QSignalSpy can record an argument only if its type is known to the meta-type system, so this
    // has to precede the first spy on sendEvent.
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    // Sets the millimetres per pixel for both directions. The event test multiplies pixel
    // positions by the same constant to get the coordinates it expects.
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_context->loadModels();
}

// The 14 and 700 given here come back in the event as the numbers at bytes 12 and 8, and the 9
// written to record byte 27 comes back at byte 16. Changing one of them means changing the
// expected buffer in releaseSendsTheEvent.
std::unique_ptr<StyledButton> TstStyledButton::captionButton(QWidget *parent)
{
    auto button = std::make_unique<StyledButton>(QStringLiteral("Weiter"), QStringLiteral("Zum nächsten Satz"),
                                                 QString(), 14, 700, m_context, 3, parent);
    button->setValue<quint8>(27, 9);
    return button;
}

void TstStyledButton::constructors()
{
    const StyledButton symbol(5, 90, QStringLiteral("Auf"), 1, 2, m_context, 0, nullptr);
    QCOMPARE(int(symbol.displayFlags()), 24);
    QCOMPARE(symbol.symbolRecord().value<float>(20), 90.0f);
    QCOMPARE(symbol.focusPolicy(), Qt::ClickFocus);
    QVERIFY(!symbol.image().isNull());
    QCOMPARE(symbol.sizeHint(), symbol.pixelRect().size());
    // Two empty sizes would also be equal, so the comparison above needs this check to mean
    // anything.
    QVERIFY(symbol.sizeHint().width() > 0);

    const StyledButton plain(m_context, 0, nullptr);
    QCOMPARE(int(plain.displayFlags()), 11);
    QCOMPARE(plain.focusPolicy(), Qt::StrongFocus);

    const StyledButton bare(nullptr);
    QCOMPARE(bare.context(), m_context); // the program's context
    QCOMPARE(bare.appId(), 0);

    // The icon editor's way: an icon handed in before the record is applied still shows.
    const StyledButton icon(squareIcon(), QStringLiteral("Rot"), 1, 2, m_context, 0, nullptr);
    QVERIFY(!icon.image().isNull());
    // Samples the centre, away from scaled edges, and allows a difference of 2 for rounding in the
    // colour.
    QVERIFY(RenderRecords::near(icon.image().pixelColor(icon.image().rect().center()), QColor(200, 30, 30), 2));

    const auto caption = captionButton();
    QVERIFY(!(caption->displayFlags() & GKnopf::IconImage));
    QCOMPARE(caption->caption(), QString("Weiter"));
    // The first string is an icon name in this constructor, whereas the longer one used by
    // captionButton takes its first string as the caption.
    const StyledButton named(QStringLiteral("speichern"), QStringLiteral("Sichern"), 1, 2, m_context, 0, nullptr);
    QCOMPARE(named.iconName(0), QString("speichern"));
}

void TstStyledButton::stateDisablesTheWidget()
{
    const auto button = captionButton();
    QVERIFY(button->setButtonState(3));
    QVERIFY(!button->isEnabled());
    // The state is already 3, so nothing changes and the call answers false; only a real change
    // answers true.
    QVERIFY(!button->setButtonState(3));
    QVERIFY(button->setButtonState(0));
    QVERIFY(button->isEnabled());
    // Unlike setButtonState, this call answers false although it has just disabled the button, so
    // its result must not be read as "nothing changed".
    QVERIFY(!button->setDisabled(true));
    QVERIFY(!button->isEnabled());
    button->setDisabled(false);
    QVERIFY(button->isEnabled());
}

void TstStyledButton::releaseSendsTheEvent()
{
    const auto button = captionButton();
    button->setEventKind(0x104);
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    QSignalSpy events(button.get(), &StyledButton::sendEvent);
    QSignalSpy clicks(button.get(), &QAbstractButton::clicked);
    const QPoint at(5, 6);
    QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(events.count(), 1);
    const bcallTyp buffer = events.at(0).at(0).value<bcallTyp>();
    const QPoint global = button->mapToGlobal(at);
    // Starts as zeros, so each byte that is not filled in below is required to be zero in the sent
    // event as well.
    QByteArray expected(368, '\0');
    // Copies as many bytes as the argument's type has, so the casts at the calls decide the field
    // widths: qint32(700) at 8 fills bytes 8 to 11 and leaves 12 free for the next number.
    const auto put = [&expected](int offset, auto value) { std::memcpy(expected.data() + offset, &value, sizeof value); };
    put(0, quint32(368));
    expected[4] = 'e';
    expected[5] = 2;
    put(8, qint32(700));
    put(12, qint32(14));
    expected[16] = 9;
    expected[17] = 3;
    // 0x104 does not fit into one byte: 0x104 & 0xff = 4.
    expected[18] = 4; // the low byte of the event kind
    put(32, qint32(700));
    expected[36] = 1;
    put(64, qint32(14));
    // The pointer's global position in millimetres is expected twice, as two pairs of doubles at
    // 80 and 96, since the click happens at a single point.
    put(80, global.x() * RenderRecords::Mm);
    put(88, global.y() * RenderRecords::Mm);
    put(96, global.x() * RenderRecords::Mm);
    put(104, global.y() * RenderRecords::Mm);
    QCOMPARE(QByteArray(buffer.bytes, 368), expected);
    // The buffer is larger than the 368 bytes in use; the rest must go out as zeros, not as
    // leftover memory.
    QCOMPARE(QByteArray(buffer.bytes + 368, bcallTyp::Size - 368), QByteArray(bcallTyp::Size - 368, '\0'));
}

void TstStyledButton::disabledButtonSendsNothing()
{
    const auto button = captionButton();
    button->setShortcutKey(38);
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    button->setButtonState(3);
    QSignalSpy events(button.get(), &StyledButton::sendEvent);
    QTest::mouseClick(button.get(), Qt::LeftButton);
    const int key = m_context->keyModel().key(21);
    // If the key model had no key for function 21, the key click would trigger nothing and the
    // count of zero would prove nothing.
    QVERIFY(key != 0);
    QTest::keyClick(button.get(), Qt::Key(key), Qt::KeyboardModifiers(m_context->keyModel().modifiers(21)));
    QCOMPARE(events.count(), 0);
    // Hovering does not wake a disabled button.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    // Delivered directly to the widget, so the result does not depend on where the real pointer
    // stands.
    QApplication::sendEvent(button.get(), &enter);
    QVERIFY(!button->isEnabled());
    QCOMPARE(int(button->state()), 3);
}

void TstStyledButton::activationKeyAndShortcut()
{
    const auto button = captionButton();
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    button->setFocus(int(Qt::OtherFocusReason));
    // The window system grants focus asynchronously, hence the polling; a key sent earlier could
    // miss the button.
    QTRY_VERIFY(button->hasFocus());
    QSignalSpy events(button.get(), &StyledButton::sendEvent);
    QSignalSpy released(button.get(), &QAbstractButton::released);
    const int key = m_context->keyModel().key(21);
    // Only a press is sent: the event has to go out on key down, without waiting for the key to
    // come up.
    QTest::keyPress(button.get(), Qt::Key(key), Qt::KeyboardModifiers(m_context->keyModel().modifiers(21)));
    QCOMPARE(events.count(), 1);
    QVERIFY(released.count() >= 1);
    bceeventTyp event = eventOf(events.at(0));
    QCOMPARE(int(event.evtext), 0);
    QCOMPARE(int(event.mbutton), 0);
    QCOMPARE(event.evsub, 14);
    QCOMPARE(event.x1, 0.0);

    // The shortcut tells no place, wherever the pointer stands.
    QCursor::setPos(button->mapToGlobal(QPoint(3, 3)) + QPoint(120, 80));
    // Makes sure the pointer really moved away from the origin; otherwise the zero coordinates
    // expected below could simply be the pointer's position.
    QVERIFY(QCursor::pos() != QPoint(0, 0));
    button->processShortCut();
    QCOMPARE(events.count(), 2);
    event = eventOf(events.at(1));
    QCOMPARE(int(event.evtext), 3);
    QCOMPARE(int(event.mbutton), 1);
    QCOMPARE(int(event.mmods), 0);
    QCOMPARE(QPointF(event.x1, event.y1), QPointF(0, 0));
    QCOMPARE(QPointF(event.x2, event.y2), QPointF(0, 0));
}

void TstStyledButton::checkableButtonToggles()
{
    const auto button = captionButton();
    button->setCheckable(true);
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    QList<int> states;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(button.get(), Qt::LeftButton);
        states.append(button->state());
    }
    // The state alternates between 2 and 0, beginning with 2 after the first click.
    QCOMPARE(states, QList<int>({2, 0, 2}));
}

void TstStyledButton::holdShowsTheMenu()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window); // owned by the window
    // The button has both a unique_ptr and a parent widget. That works because the button is
    // destroyed before the window and then takes itself off the window's list of children.
    auto button = captionButton(&window);
    layout->addWidget(button.get());
    Menu menu;
    menu.addAction(QStringLiteral("Erster Eintrag"));
    const int widthBefore = button->pixelRect().width();
    button->setMenu(&menu);
    QVERIFY(button->isMenuIndicatorShown());
    QVERIFY(button->pixelRect().width() > widthBefore);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy events(button.get(), &StyledButton::sendEvent);

    // A short press: the event, no menu.
    QTest::mousePress(button.get(), Qt::LeftButton);
    // The press only starts the timer; a release before it runs out stops it, which is what
    // separates a click from a hold.
    QVERIFY(button->isHoldTimerActive());
    QTest::mouseRelease(button.get(), Qt::LeftButton);
    QVERIFY(!button->isHoldTimerActive());
    QCOMPARE(events.count(), 1);
    QVERIFY(!menu.isVisible());

    // Held: the menu opens at the cursor.
    QTest::mousePress(button.get(), Qt::LeftButton);
    // Waits for the hold time to pass. The limit is generous for slow machines, and the wait ends
    // as soon as the menu shows.
    QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), 30000);
    menu.hide();
    QTest::mouseRelease(button.get(), Qt::LeftButton);
    button->setMenu(nullptr);
    QVERIFY(!button->isMenuIndicatorShown());
    QCOMPARE(button->pixelRect().width(), widthBefore);
    // Without this the menu, declared after the button, would be destroyed first; here the button
    // goes while menu and window both still exist.
    button.reset();
}

void TstStyledButton::menuOnPress()
{
    const auto button = captionButton();
    Menu menu;
    menu.addAction(QStringLiteral("Eintrag"));
    button->setMenu(&menu);
    button->setMenuOnPress(true);
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));
    QTest::mousePress(button.get(), Qt::LeftButton);
    // Checked without waiting: the menu has to open within the handling of the press itself, with
    // no hold timer involved.
    QVERIFY(menu.isVisible());
    QVERIFY(!button->isHoldTimerActive());
    menu.hide();
    QTest::mouseRelease(button.get(), Qt::LeftButton);
}

void TstStyledButton::toolTipNamesTheShortcut()
{
    const auto button = captionButton();
    button->setToolTipText(QStringLiteral("Speichert <b>alles</b>"));
    // toolTip() holds markup, so the characters of the plain text are escaped in it; toolTipText()
    // returns the text unescaped.
    QVERIFY(button->toolTip().contains(QStringLiteral("Speichert &lt;b&gt;alles&lt;/b&gt;")));
    button->setShortcutKey(38);
    const QString label = m_context->keyModel().keyLabel(38);
    QVERIFY(!label.isEmpty());
    QCOMPARE(button->toolTipText(), QStringLiteral("Speichert <b>alles</b> <%1>").arg(label));
    QVERIFY(button->toolTip().contains(QStringLiteral(" &lt;%1&gt;").arg(label.toHtmlEscaped())));
    const QString shown = button->toolTip();
    button->setShortcutKey(0);
    // Removing the shortcut leaves the tooltip as it was, still naming the old key; only
    // hasShortcut() reflects the removal.
    QCOMPARE(button->toolTip(), shown);
    QVERIFY(!button->hasShortcut());
}

void TstStyledButton::modelUpdatesResize()
{
    const auto button = captionButton();
    const QSize before = button->minimumSize();
    QCOMPARE(before, button->pixelRect().size());
    button->setCaption(QStringLiteral("Ein viel längerer Text"));
    QVERIFY(button->minimumSize().width() > before.width());
    // Equal minimum and maximum mean that a layout can neither stretch nor squeeze the button, so
    // each change of content has to set both.
    QCOMPARE(button->maximumSize(), button->minimumSize());
    // A new font design reaches the button through the context's signal.
    const QSize smallFont = button->minimumSize();
    // Written into the button's record before the signal, so that the recalculation it sets off
    // finds a larger value to measure with.
    button->setValue<double>(96, 8.0);
    emit m_context->notifyModelReceived(GlobalContext::Fonts, GlobalContext::ModelInstalled, QString());
    QVERIFY(button->minimumSize().height() > smallFont.height());
    QCOMPARE(button->minimumSize(), button->pixelRect().size());
    button->setButtonSize(80, 30);
    QCOMPARE(button->size(), QSize(80, 30));
    QCOMPARE(button->pixelRect().size(), QSize(80, 30));
}

void TstStyledButton::screenshot()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window); // owned by the window
    // Declared after the window, so the buttons are deleted before their parent even if a check
    // returns early.
    std::vector<std::unique_ptr<StyledButton>> buttons;
    buttons.push_back(captionButton(&window));
    buttons.push_back(std::make_unique<StyledButton>(squareIcon(), QStringLiteral("Rot"), 2, 700, m_context, 3, &window));
    buttons.push_back(std::make_unique<StyledButton>(quint8(4), 0, QStringLiteral("Pfeil"), 3, 700, m_context, 3, &window));
    auto disabled = captionButton(&window);
    disabled->setButtonState(3);
    buttons.push_back(std::move(disabled));
    for (const auto &button : buttons)
        layout->addWidget(button.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = window.grab().toImage();
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("styled_buttons.png"));
    QVERIFY(shot.save(path));
    // Each button painted its frame and background.
    for (const auto &button : buttons) {
        // The picture starts at the window's top left corner, so the button's place is mapped into
        // window coordinates before pixels are read.
        const QRect area(button->mapTo(&window, QPoint(0, 0)), button->size());
        // One of two points has to differ from the window's background: the centre, or a point a
        // third of the height below it, 10 pixels down for a button 30 high.
        QVERIFY(shot.pixelColor(area.center()) != window.palette().color(QPalette::Window)
                || shot.pixelColor(area.center() + QPoint(0, area.height() / 3)) != window.palette().color(QPalette::Window));
    }
    buttons.clear();
}

KRS_TEST_MAIN(TstStyledButton)
#include "tst_styledbutton.moc"
