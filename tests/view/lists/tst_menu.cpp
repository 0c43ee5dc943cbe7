/*
 * Checks the Menu class: where sorted entries are inserted, how the minimum width is computed, how
 * key labels are drawn beside the entries and when a tooltip appears. Each test builds its own
 * Menu on the context of a fixture that init() creates and cleanup() drops. The width tests work
 * out the expected pixels again from font, style and design model, the drawing test compares two
 * grabbed images, and the tooltip tests show the menu and send it mouse moves by hand. Entries and
 * key rows are set before the font, because setMenuFont() is what computes the width anew.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "model/keymodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "view/lists/menu.h"

#include <QAction>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

// The element design's menu frame width in millimetres.
constexpr int MenuMarginOffset = 264;

QStringList menuTexts(const Menu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->text());
    return texts;
}

// Tells the tooltip timer from other child timers by its interval of 1000 ms alone. If the menu's
// delay changes, this returns null and the callers' QVERIFY fails, so the number here has to
// change with it.
QTimer *tooltipTimer(const Menu &menu)
{
    for (QTimer *timer : menu.findChildren<QTimer *>()) {
        if (timer->interval() == 1000)
            return timer;
    }
    return nullptr;
}

} // namespace

class TstMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sortedInsertion_data();
    void sortedInsertion();
    void equalTextGoesBeforeItsEqual();
    void emptyMenuKeepsToolkitWidth();
    void minimumWidth_data();
    void minimumWidth();
    void addedEntriesWaitForTheNextFont();
    void styleDrawsTheKeyLabelOnItsRow();
    void tooltipAfterASecondOfRest();
    void heldButtonLeavesTheTooltipAlone();

private:
    // Made anew for every test function and every data row. The menus are locals of the tests, so
    // they are destroyed before cleanup() takes away the context they were built on.
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstMenu::init()
{
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), 0.25, 0.25);
    m_fixture->context()->loadModels();
}

void TstMenu::cleanup()
{
    m_fixture.reset();
}

// The expected order goes by character code, not by language rules: 'B' (66) comes before 'a'
// (97), and 'Ä' (196) after 'Z' (90).
void TstMenu::sortedInsertion_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("b a c") << QStringList{"b", "a", "c"} << QStringList{"a", "b", "c"};
    QTest::newRow("upper case first") << QStringList{"a", "B"} << QStringList{"B", "a"};
    QTest::newRow("umlaut after z") << QStringList{"Ä", "Z", "A"} << QStringList{"A", "Z", "Ä"};
    QTest::newRow("prefix first") << QStringList{"ab", "a"} << QStringList{"a", "ab"};
}

void TstMenu::sortedInsertion()
{
    QFETCH(QStringList, added);
    QFETCH(QStringList, shown);
    Menu menu(m_fixture->context(), nullptr);
    for (const QString &text : added)
        menu.addActionSorted(new QAction(text, &menu), true);
    QCOMPARE(menuTexts(menu), shown);
}

void TstMenu::equalTextGoesBeforeItsEqual()
{
    Menu menu(m_fixture->context(), nullptr);
    auto *first = new QAction(QStringLiteral("b"), &menu);
    auto *second = new QAction(QStringLiteral("b"), &menu);
    menu.addActionSorted(new QAction(QStringLiteral("a"), &menu), true);
    menu.addActionSorted(first, true);
    menu.addActionSorted(new QAction(QStringLiteral("c"), &menu), true);
    // The menu holds a, b, c at this point. The second b goes to index 1 and pushes the first one
    // to index 2, so equal texts end up in reverse order of insertion.
    menu.addActionSorted(second, true);
    QCOMPARE(menu.actions().indexOf(second), 1);
    QCOMPARE(menu.actions().indexOf(first), 2);
    // Unsorted always appends.
    auto *last = new QAction(QStringLiteral("0"), &menu);
    // "0" would sort ahead of every letter, so finding it at the end shows that no sorting took
    // place.
    menu.addActionSorted(last, false);
    QCOMPARE(menu.actions().last(), last);
}

// Both calls that can compute a width run here, and without entries the result must still be 0, so
// that no margins are imposed on an empty menu.
void TstMenu::emptyMenuKeepsToolkitWidth()
{
    Menu menu(m_fixture->context(), nullptr);
    menu.setMenuFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    menu.processAboutToShow();
    QCOMPARE(menu.computedMinimumWidth(), 0);
    QCOMPARE(menu.minimumWidth(), 0);
    // The qualified call bypasses virtual dispatch and so yields Qt's own size hint to compare
    // with.
    QCOMPARE(menu.sizeHint(), static_cast<QMenu &>(menu).QMenu::sizeHint());
}

void TstMenu::minimumWidth_data()
{
    QTest::addColumn<bool>("icon");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QList<int>>("keyRows");
    QTest::newRow("plain") << false << false << QList<int>();
    QTest::newRow("icon") << true << false << QList<int>();
    QTest::newRow("checkable") << false << true << QList<int>();
    QTest::newRow("icon and checkable") << true << true << QList<int>();
    QTest::newRow("key column") << false << false << QList<int>{0};
    // The row has no entry: it still widens the key column.
    QTest::newRow("key row without entry") << false << false << QList<int>{5};
}

// The expected width is the widest text plus margin and narrow width on both sides. An icon and a
// check mark each add a narrow width and an icon size, so an entry with both adds them twice. A
// key column adds a narrow width, the label and its brackets.
void TstMenu::minimumWidth()
{
    QFETCH(bool, icon);
    QFETCH(bool, checkable);
    QFETCH(QList<int>, keyRows);
    GlobalContext *context = m_fixture->context();
    Menu menu(context, nullptr);
    const QString text = QStringLiteral("Eintrag mit langem Text");
    auto *entry = new QAction(text, &menu);
    entry->setCheckable(checkable);
    if (icon) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        entry->setIcon(QIcon(pixmap));
    }
    // The shorter entry comes first, so the width has to come from the widest entry and not from
    // the first. It is also row 0, which gets the key label in one case: text and key column are
    // sized apart, and the long text still counts although its own row has no key.
    menu.addActionSorted(new QAction(QStringLiteral("kurz"), &menu), false);
    menu.addActionSorted(entry, false);
    constexpr int KeyFunction = 38;
    for (const int row : keyRows)
        menu.setShortcutIndex(row, KeyFunction);
    const QFont font(QStringLiteral("DejaVu Sans"), 11);
    // No processAboutToShow() follows, so the width compared below is the one setMenuFont()
    // computes. Icon, check mark and key rows have to be in place before this call.
    menu.setMenuFont(font);

    const ZWFontMetrics metrics(font);
    const int narrow = metrics.narrowWidth();
    const int iconSize = menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu);
    // The constant is the position of the value in the design model; the width read there is a
    // double in millimetres and becomes pixels only through the context.
    const int margin = context->mmToPixelX(context->designModel().value<double>(MenuMarginOffset));
    int expected = metrics.horizontalAdvance(text) + 2 * (margin + narrow);
    if (icon)
        expected += narrow + iconSize;
    if (checkable)
        expected += narrow + iconSize;
    if (!keyRows.isEmpty()) {
        const QString label = context->keyModel().keyLabel(KeyFunction);
        QVERIFY(!label.isEmpty());
        // Label and "  <>" are measured apart and added up. Measuring the joined string could give
        // a slightly different width through kerning or rounding.
        expected += narrow + metrics.horizontalAdvance(label) + metrics.horizontalAdvance(QStringLiteral("  <>"));
    }
    QCOMPARE(menu.computedMinimumWidth(), expected);
    QCOMPARE(menu.minimumWidth(), expected);
    QVERIFY(menu.sizeHint().width() >= expected);
    // The entries keep their texts: the key label is the style's to draw.
    QCOMPARE(menuTexts(menu), QStringList({QStringLiteral("kurz"), text}));
}

// The first processAboutToShow() computes a width even though no font was set. A later one keeps
// that width despite a longer entry, and only setMenuFont() computes it again, even when it is
// handed the font the menu already has.
void TstMenu::addedEntriesWaitForTheNextFont()
{
    Menu menu(m_fixture->context(), nullptr);
    menu.addActionSorted(new QAction(QStringLiteral("a"), &menu), false);
    menu.processAboutToShow();
    const int first = menu.computedMinimumWidth();
    QVERIFY(first > 0);
    menu.addActionSorted(new QAction(QStringLiteral("ein sehr viel längerer Eintrag"), &menu), false);
    menu.processAboutToShow();
    QCOMPARE(menu.computedMinimumWidth(), first);
    menu.setMenuFont(menu.font());
    QVERIFY(menu.computedMinimumWidth() > first);
}

// The key label of a row is drawn by the style, right-aligned beside that row's entry only.
void TstMenu::styleDrawsTheKeyLabelOnItsRow()
{
    GlobalContext *context = m_fixture->context();
    constexpr int KeyFunction = 38;
    const QString label = context->keyModel().keyLabel(KeyFunction);
    QVERIFY(!label.isEmpty());
    // Holds copies of everything to be compared, since the menu that was painted is gone once the
    // lambda returns.
    struct Painted
    {
        QImage image;
        QRect first;
        QRect second;
        QString firstKey;
        QString secondKey;
    };
    const auto paint = [&](bool withKey) {
        Menu menu(context, nullptr);
        menu.addActionSorted(new QAction(QStringLiteral("Eins"), &menu), false);
        menu.addActionSorted(new QAction(QStringLiteral("Zwei"), &menu), false);
        if (withKey)
            menu.setShortcutIndex(1, KeyFunction);
        menu.setMenuFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        // Both menus as wide, so that their entries lie alike.
        menu.setFixedWidth(500);
        menu.resize(500, menu.sizeHint().height());
        Painted painted;
        painted.first = menu.actionGeometry(menu.actions().at(0));
        painted.second = menu.actionGeometry(menu.actions().at(1));
        // The key text is looked up by a row's rectangle, not by its action, so it has to be given
        // the geometry taken from this same menu at its final size.
        painted.firstKey = menu.keyColumnText(painted.first);
        painted.secondKey = menu.keyColumnText(painted.second);
        painted.image = menu.grab().toImage();
        return painted;
    };
    const Painted plain = paint(false);
    const Painted keyed = paint(true);
    // The images can only be compared piece by piece if the first row lies at the same place in
    // both menus.
    QCOMPARE(keyed.first, plain.first);
    QCOMPARE(keyed.firstKey, QString());
    QCOMPARE(keyed.secondKey, QLatin1Char('<') + label + QLatin1Char('>'));
    QCOMPARE(plain.secondKey, QString());
    // The label sits in the right part of the second row and nowhere else.
    const QRect &second = plain.second;
    // Runs from the middle of the second row to its right edge. Some pixel must differ there,
    // while the first row must match pixel for pixel.
    const QRect right(second.center().x(), second.top(), second.right() - second.center().x(), second.height());
    QVERIFY(plain.image.copy(right) != keyed.image.copy(right));
    QCOMPARE(plain.image.copy(plain.first), keyed.image.copy(plain.first));
}

void TstMenu::tooltipAfterASecondOfRest()
{
    Menu menu(m_fixture->context(), nullptr);
    auto *entry = new QAction(QStringLiteral("Speichern"), &menu);
    entry->setToolTip(QStringLiteral("Speichert den Satz"));
    menu.addActionSorted(entry, false);
    menu.addActionSorted(new QAction(QStringLiteral("Drucken"), &menu), false);
    // popup() returns at once, whereas exec() would block the test in the menu's own event loop.
    menu.popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QPoint inside = menu.actionGeometry(entry).center();
    menu.setActiveAction(entry);
    // The move is built with no button held and sent straight to the menu, so the test does not
    // depend on where the real pointer is.
    QMouseEvent move(QEvent::MouseMove, inside, menu.mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&menu, &move);
    QTimer *timer = tooltipTimer(menu);
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(!QToolTip::isVisible());
    // The limit of 3000 ms leaves ample room above the timer's one second on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
    QCOMPARE(QToolTip::text(), entry->toolTip());

    // Another entry highlighted when the second is up: no tooltip for the old one.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    // The same move starts the second again for the first entry, and the highlight then changes
    // while the timer runs. The test does not mind whether the timer is stopped early or runs out,
    // only that nothing is shown.
    QApplication::sendEvent(&menu, &move);
    menu.setActiveAction(menu.actions().at(1));
    QTRY_VERIFY(!timer->isActive());
    // That something does not appear cannot be waited for, so a tooltip shown a little late gets
    // 200 ms to turn up before the check.
    QTest::qWait(200);
    QVERIFY(!QToolTip::isVisible());
    menu.hide();
}

void TstMenu::heldButtonLeavesTheTooltipAlone()
{
    Menu menu(m_fixture->context(), nullptr);
    auto *entry = new QAction(QStringLiteral("Speichern"), &menu);
    entry->setToolTip(QStringLiteral("Speichert den Satz"));
    menu.addActionSorted(entry, false);
    menu.popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(entry);
    const QPoint inside = menu.actionGeometry(entry).center();
    // A move event names no button that caused it; the held one is given in the set of pressed
    // buttons, and that is the only difference from the move that starts the timer.
    QMouseEvent held(QEvent::MouseMove, inside, menu.mapToGlobal(inside), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&menu, &held);
    QTimer *timer = tooltipTimer(menu);
    // The timer has to be found even though it is not running. Without this check a failed search
    // would end in a null pointer on the next line.
    QVERIFY(timer);
    QVERIFY(!timer->isActive());
    menu.hide();
}

KRS_TEST_MAIN(TstMenu)
#include "tst_menu.moc"
