/*
 * Tests the tab bar, the tab widget and the tab layout built on them: order and current tab under
 * insertion, moving and removal, drop areas, arrangement records, scroll buttons, and dragging.
 * Most tests build a tab widget or layout on the stack, fill it with labels or with windows from
 * makeWindow(), and read the result from the bar, the pages and signal spies. The context fixture
 * is shared by the whole run, and the windows belong to the test object rather than to the
 * layouts. Pages are therefore taken out of a tab layout before it is destroyed. Two tests also
 * save screenshots to an artefacts folder.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "engine/liniarlayout.h"
#include "engine/tablayout.h"
#include "records/zwqrecords.h"
#include "records/zwqwlayout.h"
#include "view/elements/styledbutton.h"
#include "view/forms/framewidget.h"
#include "view/lists/menu.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>
#include <list>
#include <memory>

namespace {

QString artefactFolder()
{
    // Lies below the working directory. mkpath also succeeds when the folder exists; if it cannot
    // be created, the callers notice when saving the image fails.
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

// Read next to pageNames() to show that the bar and the page stack keep the same order.
QStringList tabTexts(TabBar *bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->itemAt(i)->text();
    return texts;
}

QStringList pageNames(TabWidget *tabs)
{
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->widget(i)->objectName();
    return names;
}

// Counts the items that consider themselves current, independently of the bar's index. With tabs
// present the result should be 1; 2 would mean that an old mark was left behind.
int currentMarks(TabBar *bar)
{
    int marks = 0;
    for (int i = 0; i < bar->count(); ++i)
        marks += bar->itemAt(i)->isCurrent() ? 1 : 0;
    return marks;
}

} // namespace

class TstTabLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void moveTab_data();
    void moveTab();
    void insertingAPageTwiceMovesIt();
    void currentStaysSingle();
    void removingTabs();
    void forcedCloseButtons();
    void dropAreaAt_data();
    void dropAreaAt();
    void centreBarHeight_data();
    void centreBarHeight();
    void footAngleStaysDefined();
    void windowsAsTabs();
    void pageTakenAwayByNumberOutlivesLayout();
    void layoutsAreRefused();
    void emptyClickSendsEvent();
    void arrangementRecords();
    void scrollButtonsWhenTabsDoNotFit();
    void splitAreaWithTenTabs();
    void burstOfInserts_data();
    void burstOfInserts();
    void cancelledTabDragIsToldThroughTheParent();

private:
    // Declared before the windows, so it is destroyed after them and the context outlives its
    // users.
    std::unique_ptr<ContextFixture> m_fixture;
    // The window records are constructed from raw pointers into these bytes. A list keeps earlier
    // entries in place while further windows are added.
    std::list<QByteArray> m_packages;
    // Owns the windows until the test object is destroyed, so the pointers returned by
    // makeWindow() stay usable after a layout has gone.
    std::list<std::unique_ptr<InteractiveWindow>> m_windows;
    InteractiveWindow *makeWindow(quint32 number, const QByteArray &title);
};

void TstTabLayout::initTestCase()
{
    // QSignalSpy can record arguments of these types only when they are registered.
    qRegisterMetaType<InteractionModel>("InteractionModel");
    qRegisterMetaType<bcallTyp>("bcallTyp");
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), 0.25, 0.25);
    m_fixture->context()->loadModels();
}

// Builds a window from a generated record and keeps both alive in the members. The caller gets a
// pointer it must not delete; a layout that still has the window as a child when it is destroyed
// would delete it behind the back of m_windows.
InteractiveWindow *TstTabLayout::makeWindow(quint32 number, const QByteArray &title)
{
    m_packages.emplace_back(TestRecords::window(number, 9, 0x03, 0x04, title, {}));
    ZWQbcwwin package(m_packages.back().constData());
    auto *content = new FrameWidget(number, 1, m_fixture->context(), 1); // owned by the window
    m_windows.push_back(std::make_unique<InteractiveWindow>(content, &package, nullptr, nullptr));
    // Small forms: the splitters may share the screen as their factors say.
    m_windows.back()->setStoredMinimumSizeHint(QSize(120, 80));
    return m_windows.back().get();
}

void TstTabLayout::moveTab_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("moved");
    // The target counts positions before the page is taken out: moving A from 0 to 3 puts it in
    // front of D, so it ends at index 2.
    QTest::newRow("first behind the third") << 0 << 3 << "BCAD" << true;
    QTest::newRow("last to the front") << 3 << 0 << "DABC" << true;
    // Four tabs have the indexes 0 to 3, so 4 is the first invalid source.
    QTest::newRow("source out of range") << 4 << 0 << "ABCD" << false;
}

void TstTabLayout::moveTab()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, order);
    QFETCH(bool, moved);
    TabLayout tabs(5, 1, m_fixture->context(), true, false);
    for (const char *name : {"A", "B", "C", "D"}) {
        auto *page = new QLabel(QString::fromLatin1(name)); // owned by the tab widget
        page->setObjectName(QString::fromLatin1(name));
        // The qualified call uses the tab widget's own addTab, which accepts plain labels as
        // pages.
        tabs.TabWidget::addTab(page, QString::fromLatin1(name), QString(), false);
    }
    // Created after the tabs are added, so it counts the move alone.
    QSignalSpy movedTab(&tabs, &TabLayout::movedTab);
    QCOMPARE(tabs.moveTab(from, to), moved);
    QCOMPARE(pageNames(&tabs).join(QString()), order);
    QCOMPARE(tabTexts(tabs.tabBar()).join(QString()), order);
    QCOMPARE(movedTab.count(), moved ? 1 : 0);
    if (!moved)
        QVERIFY(m_fixture->log().contains(QStringLiteral("verschieben abgebrochen")) || from >= 4);
    // The list is complete before the first label is deleted, so the four indexes are still valid
    // while it is filled.
    qDeleteAll(QList<QWidget *>{tabs.widget(0), tabs.widget(1), tabs.widget(2), tabs.widget(3)});
}

void TstTabLayout::insertingAPageTwiceMovesIt()
{
    TabWidget tabs(m_fixture->context(), 1);
    QLabel a(QStringLiteral("A"));
    QLabel b(QStringLiteral("B"));
    a.setObjectName(QStringLiteral("A"));
    b.setObjectName(QStringLiteral("B"));
    tabs.addTab(&a, QStringLiteral("A"), QString(), false);
    tabs.addTab(&b, QStringLiteral("B"), QString(), false);
    // B is already page 1. Inserting it at 0 has to move it, giving B, A with two tabs, not a
    // second tab for the same page.
    tabs.insertTab(0, &b, QStringLiteral("B"), QString(), false);
    QCOMPARE(tabs.count(), 2);
    QCOMPARE(tabs.tabBar()->count(), 2);
    QCOMPARE(pageNames(&tabs), (QStringList{"B", "A"}));
    // The labels are locals and are taken out before they are destroyed. After the first call the
    // second page has moved up to index 0.
    tabs.takeWidget(0);
    tabs.takeWidget(0);
}

void TstTabLayout::currentStaysSingle()
{
    TabWidget tabs(m_fixture->context(), 1);
    std::vector<std::unique_ptr<QLabel>> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(std::make_unique<QLabel>(QString::number(i)));
        tabs.addTab(pages.back().get(), QString::number(i), QString(), false);
    }
    tabs.setCurrentIndex(2);
    pages.push_back(std::make_unique<QLabel>(QStringLiteral("new")));
    // Inserts in front of the current tab 2, where a stale index or a second current mark would
    // show.
    tabs.insertTab(1, pages.back().get(), QStringLiteral("new"), QString(), false);
    QCOMPARE(currentMarks(tabs.tabBar()), 1);
    QVERIFY(tabs.tabBar()->itemAt(tabs.tabBar()->currentIndex())->isCurrent());
    QSignalSpy changed(tabs.tabBar(), &TabBar::currentChanged);
    // Setting the index that is already current still announces it once, so receivers of
    // currentChanged must cope with a repeated index.
    tabs.setCurrentIndex(tabs.currentIndex());
    QCOMPARE(changed.count(), 1);
    while (tabs.count() > 0)
        tabs.takeWidget(0);
}

void TstTabLayout::removingTabs()
{
    TabWidget tabs(m_fixture->context(), 1);
    std::vector<std::unique_ptr<QLabel>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(std::make_unique<QLabel>(QString::number(i)));
        tabs.addTab(pages.back().get(), QString::number(i), QString(), false);
    }
    // Starts with pages 0, 1, 2, 3 and the last one current. Removal makes a neighbour of the
    // removed tab current, even when another tab was current before.
    tabs.setCurrentIndex(3);
    QSignalSpy changed(tabs.tabBar(), &TabBar::currentChanged);
    // Leaves 0, 2, 3 and makes page 2 current at index 1.
    tabs.takeWidget(1); // a middle tab: its successor takes its place and index
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().first().toInt(), 1);
    QCOMPARE(currentMarks(tabs.tabBar()), 1);
    // Page 3 is at index 2 now. Removing it leaves 0, 2 with page 2 current at index 1.
    tabs.takeWidget(2); // the last tab: the one before it
    QCOMPARE(tabs.tabBar()->currentIndex(), 1);
    tabs.takeWidget(0);
    tabs.takeWidget(0); // the only tab: index 0 without a signal
    QCOMPARE(tabs.tabBar()->count(), 0);
    // An empty bar still reports index 0, so callers must check count() before they fetch the
    // current item.
    QCOMPARE(tabs.tabBar()->currentIndex(), 0);
    // One signal came from the first removal, two more from the next two together, and none from
    // the last.
    QCOMPARE(changed.count(), 3);
}

void TstTabLayout::forcedCloseButtons()
{
    TabWidget tabs(m_fixture->context(), 1);
    QLabel a(QStringLiteral("A"));
    QLabel b(QStringLiteral("B"));
    tabs.addTab(&a, QStringLiteral("A"), QString(), false);
    // Affects tabs added from now on: A keeps its state without a close button, B gets one.
    tabs.setForceCloseButtons(true);
    tabs.addTab(&b, QStringLiteral("B"), QString(), false);
    QVERIFY(!tabs.tabBar()->itemAt(0)->isClosable());
    QVERIFY(tabs.tabBar()->itemAt(1)->isClosable());
    QSignalSpy close(&tabs, &TabWidget::tabCloseButtonClicked);
    TabBarItem *item = tabs.tabBar()->itemAt(1);
    const QPoint at = item->closeRect().center();
    // A click on the close button is a press and a release at the same point. The release carries
    // NoButton as its button state because nothing is held down any more.
    QMouseEvent press(QEvent::MouseButtonPress, at, item->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, item->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so the spy can be read right after the release.
    QApplication::sendEvent(item, &press);
    QApplication::sendEvent(item, &release);
    QCOMPARE(close.count(), 1);
    // The signal names the clicked tab by its index, 1 for B.
    QCOMPARE(close.first().first().value<QVariant>().toInt(), 1);
    tabs.takeWidget(0);
    tabs.takeWidget(0);
}

void TstTabLayout::dropAreaAt_data()
{
    QTest::addColumn<QPoint>("point");
    // The expected values are separate bits: 1 top, 2 bottom, 4 right, 8 left, 16 centre, and 0
    // for a point outside.
    QTest::addColumn<int>("area");
    // A square viewport four times 100 pixels, so the labelled centre box stays in the middle.
    QTest::newRow("top") << QPoint(40, 20) << 1;
    QTest::newRow("right") << QPoint(380, 200) << 4;
    QTest::newRow("bottom") << QPoint(200, 380) << 2;
    QTest::newRow("left") << QPoint(20, 200) << 8;
    // The diagonals divide the square into four triangles, so a point on one belongs to two of
    // them equally. These two rows fix the choice: (60, 60) counts as left rather than top, (340,
    // 340) as bottom rather than right.
    QTest::newRow("main diagonal above the other") << QPoint(60, 60) << 8;
    QTest::newRow("main diagonal below the other") << QPoint(340, 340) << 2;
    QTest::newRow("centre box") << QPoint(200, 200) << 16;
    QTest::newRow("outside") << QPoint(600, 200) << 0;
}

void TstTabLayout::dropAreaAt()
{
    QFETCH(QPoint, point);
    QFETCH(int, area);
    TabLayout tabs(5, 1, m_fixture->context(), true, false);
    tabs.resize(400, 400);
    QImage canvas(400, 400, QImage::Format_ARGB32);
    // Declared after the image, so it is destroyed first; a painter must end before its paint
    // device goes.
    QPainter painter(&canvas);
    // Painting off screen lets the areas be laid out without showing the layout. It comes before
    // the questions to centreRect() and dropAreaAt().
    tabs.paintDropAreas(&painter);
    QVERIFY(tabs.centreRect().contains(QPoint(200, 200)));
    // Makes sure that the diagonal point of the data rows is not swallowed by the centre box.
    QVERIFY(!tabs.centreRect().contains(QPoint(60, 60)));
    QCOMPARE(tabs.dropAreaAt(point), area);
}

void TstTabLayout::centreBarHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bar");
    // The rows fit seven percent of the height, cut to whole pixels, with 25 as the lower limit:
    // 300 gives 21 and is raised to 25.
    QTest::newRow("small") << 300 << 25;
    // Seven percent of 371 is 25.97, which is cut to 25.
    QTest::newRow("up to 371") << 371 << 25;
    QTest::newRow("7 percent") << 500 << 35;
    // 728 gives 50.96, cut to 50, the largest bar. 729 gives 51.03, which is over the limit, and
    // the result drops back to 25 instead of staying at 50.
    QTest::newRow("728") << 728 << 50;
    QTest::newRow("729 falls back") << 729 << 25;
}

void TstTabLayout::centreBarHeight()
{
    QFETCH(int, height);
    QFETCH(int, bar);
    QCOMPARE(TabLayout::centreBarHeight(height), bar);
}

void TstTabLayout::footAngleStaysDefined()
{
    // The values fit an arcsine of the gap over twice the corner: 4 / 8 is 0.5, which is 30
    // degrees. 12 / 8 is 1.5, outside the arcsine's range, and must end at 90.
    QCOMPARE(TabBarItem::footAngle(4.0, 4.0), 30.0);
    // A gap wider than both corners used to give NaN and an outline that painted nothing.
    QCOMPARE(TabBarItem::footAngle(12.0, 4.0), 90.0);
    // Just above the limit of 8, as rounding could produce it.
    QVERIFY(!std::isnan(TabBarItem::footAngle(8.0000001, 4.0)));
}

void TstTabLayout::windowsAsTabs()
{
    TabLayout tabs(7, 1, m_fixture->context(), false, true);
    QSignalSpy changes(&tabs, &TabLayout::notifyWidgetChanges);
    QSignalSpy unnecessary(&tabs, &TabLayout::layoutIsUnnecessary);
    InteractiveWindow *first = makeWindow(31, "Kunden");
    InteractiveWindow *second = makeWindow(32, "Artikel");
    InteractiveWindow *third = makeWindow(33, "Lager");
    // A position of -1 appends, 99 is past the end and appends too, and 0 inserts in front. The
    // order grows from Kunden to Kunden, Artikel and then Lager, Kunden, Artikel.
    tabs.introduceWidget(first, 0.3, -1);
    tabs.introduceWidget(second, 0.3, 99);
    tabs.introduceWidget(third, 0.3, 0);
    QCOMPARE(tabs.count(), 3);
    QCOMPARE(tabTexts(tabs.tabBar()), (QStringList{"Lager", "Kunden", "Artikel"}));
    QCOMPARE(tabs.indexOfChild(33, krsGlobals::WindowWidget), 0);
    QCOMPARE(tabs.indexOfChild(32, krsGlobals::WindowWidget), 2);
    // Introducing a window stamps it with the number of the layout that holds it.
    QCOMPARE(first->layoutId(), 7);
    QVERIFY(first->isEmbedded());
    QVERIFY(!tabs.tabBar()->isCloseButtonVisible());
    QCOMPARE(changes.count(), 3);
    // Taken away with a minimum of five: unnecessary only when the last one goes.
    QVERIFY(!tabs.takeAwayWidget(first, 5));
    QVERIFY(!tabs.takeAwayWidget(second, 5));
    QCOMPARE(unnecessary.count(), 0);
    QVERIFY(!tabs.takeAwayWidget(third, 5));
    QCOMPARE(unnecessary.count(), 2); // the empty layout, then its own close
    QVERIFY(tabs.isClosing());
    // The window has no parent any more, so destroying the layout leaves it to m_windows.
    QVERIFY(!third->parentWidget());
}

// A window removed by its number leaves the page stack for good: the layout deleted afterwards
// (as an arrangement change deletes it) must not delete the window its owner still holds.
void TstTabLayout::pageTakenAwayByNumberOutlivesLayout()
{
    // On the heap so that the test can destroy the layout while it still holds the window
    // pointers.
    auto tabs = std::make_unique<TabLayout>(7, 1, m_fixture->context(), true, false);
    InteractiveWindow *kept = makeWindow(61, "Bleibt");
    InteractiveWindow *other = makeWindow(62, "Geht");
    tabs->introduceWidget(kept, 0.5, -1);
    tabs->introduceWidget(other, 0.5, -1);
    QCOMPARE(tabs->count(), 2);
    // This overload finds the page by number and widget type; the one used further down takes the
    // widget itself.
    tabs->takeAwayWidget(61, krsGlobals::WindowWidget);
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->indexOfChild(61, krsGlobals::WindowWidget), -1);
    QCOMPARE(tabs->indexOfChild(62, krsGlobals::WindowWidget), 0);
    QVERIFY(!kept->parentWidget());
    QVERIFY(kept->isHidden());
    // A QPointer turns null when its object is deleted, so the test can detect a deleted window
    // without touching freed memory.
    const QPointer<InteractiveWindow> watched(kept);
    // The second window has to leave as well, since m_windows still owns it when the layout is
    // reset.
    tabs->takeAwayWidget(other, 1);
    tabs.reset();
    QVERIFY(watched);
    QCOMPARE(watched->objectName(), kept->objectName());
}

void TstTabLayout::layoutsAreRefused()
{
    TabLayout tabs(7, 1, m_fixture->context(), true, true);
    LiniarLayout nested(8, 1, m_fixture->context(), Qt::Horizontal, true);
    QSignalSpy issues(&tabs, &TabLayout::showIssue);
    // The refusal has to be visible in two ways: the page count stays 0, and one issue is raised
    // that names the refused layout by its number.
    tabs.introduceWidget(&nested, 1.0, -1);
    QCOMPARE(tabs.count(), 0);
    QCOMPARE(issues.count(), 1);
    QCOMPARE(issues.first().first().value<InteractionModel>().getText(),
             QStringLiteral("Layout mit der evnr: 8 kann nicht in ein TabLayout eingefügt werden!"));
}

void TstTabLayout::emptyClickSendsEvent()
{
    // The number does not fit into one byte, so the check of byte 39 sees its low byte: 0x1a3
    // gives 0xa3.
    TabLayout tabs(0x1a3, 1, m_fixture->context(), true, false);
    tabs.resize(200, 100);
    QSignalSpy events(&tabs, &TabLayout::sendEvent);
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(50, 50), tabs.mapToGlobal(QPoint(50, 50)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&tabs, &release);
    QCOMPARE(events.count(), 1);
    // The spy holds the record as a variant. The copy is then read byte by byte to check its
    // layout, beginning with its own length of 368 in the first four bytes.
    const auto record = events.first().first().value<bcallTyp>();
    const char *bytes = reinterpret_cast<const char *>(&record);
    QCOMPARE(TestRecords::field<quint32>(QByteArray(bytes, 368), 0), 368u);
    QCOMPARE(bytes[4], 'e');
    QCOMPARE(int(bytes[5]), 2);
    QCOMPARE(int(bytes[19]), 3);
    QCOMPARE(quint8(bytes[39]), quint8(0xa3));
    InteractiveWindow *window = makeWindow(41, "Seite");
    tabs.introduceWidget(window, 1.0, -1);
    // With a page in the layout the same click sends nothing. sendEvent does not take ownership,
    // so the event on the stack can be delivered a second time.
    QApplication::sendEvent(&tabs, &release);
    QCOMPARE(events.count(), 1);
    tabs.takeAwayWidget(window, 1);
}

void TstTabLayout::arrangementRecords()
{
    TabLayout tabs(9, 1, m_fixture->context(), true, true);
    tabs.setFrameShown(true);
    InteractiveWindow *window = makeWindow(51, "Eins");
    tabs.introduceWidget(window, 0.2, -1);
    QList<ZWQwlayout *> records;
    tabs.layoutReferences(records);
    // One record for the layout itself, then one for its page.
    QCOMPARE(records.size(), 2);
    QCOMPARE(int(records.at(0)->modus()), 1);
    QCOMPARE(int(records.at(0)->laynr()), 9);
    QCOMPARE(int(records.at(0)->typ()), 3);
    QCOMPARE(int(records.at(0)->wtyp()), 5);
    QCOMPARE(int(records.at(1)->wtyp()), 1);
    QCOMPARE(records.at(1)->wnr(), 51u);
    // The window was introduced with 0.2, but a page in a tab layout is recorded with the factor
    // 1.0.
    QCOMPARE(records.at(1)->faktor(), 1.0);
    // The records belong to the caller. The list must be cleared before it is used again, as it
    // would otherwise keep pointers to deleted records.
    qDeleteAll(records);
    records.clear();
    // Once its close button has been clicked, the layout contributes no records, although the
    // window is still in it.
    tabs.closeButtonClicked();
    tabs.layoutReferences(records);
    QVERIFY(records.isEmpty());
    tabs.takeAwayWidget(window, 1);
}

void TstTabLayout::scrollButtonsWhenTabsDoNotFit()
{
    TabWidget tabs(m_fixture->context(), 1);
    tabs.resize(300, 200);
    // The later isVisible() checks need a shown parent, since a child of a hidden widget never
    // counts as visible.
    tabs.show();
    std::vector<std::unique_ptr<QLabel>> pages;
    pages.push_back(std::make_unique<QLabel>(QStringLiteral("p")));
    tabs.addTab(pages.back().get(), QStringLiteral("Eine sehr lange Seite"), QString(), false);
    QVERIFY(!tabs.tabBar()->scrollButtonsShown()); // never with a single tab
    // Adds tabs until their total width exceeds the bar, so the test does not depend on the font
    // in use.
    while (tabs.tabBar()->total() <= tabs.tabBar()->width()) {
        pages.push_back(std::make_unique<QLabel>(QStringLiteral("p")));
        tabs.addTab(pages.back().get(), QStringLiteral("Noch eine Seite"), QString(), false);
    }
    QVERIFY(tabs.tabBar()->scrollButtonsShown());
    QVERIFY(tabs.tabBar()->infoButton()->isVisible());
    // Fitting again hides them.
    while (tabs.count() > 1)
        tabs.takeWidget(0);
    QVERIFY(!tabs.tabBar()->scrollButtonsShown());
    QVERIFY(!tabs.tabBar()->infoButton()->isVisible());
    tabs.takeWidget(0);
}

void TstTabLayout::splitAreaWithTenTabs()
{
    LiniarLayout split(1, 1, m_fixture->context(), Qt::Horizontal, true);
    split.resize(1100, 420);
    InteractiveWindow *left = makeWindow(60, "Übersicht");
    split.introduceWidget(left, 1.0, -1);
    auto *tabs = new TabLayout(2, 1, m_fixture->context(), true, true); // owned by the splitter
    // Factor 2.0 against 1.0 for the left window, which is why the tabs must end up wider.
    split.introduceWidget(tabs, 2.0, -1);
    for (quint32 i = 0; i < 10; ++i)
        tabs->introduceWidget(makeWindow(61 + i, "Seite " + QByteArray::number(i + 1)), 1.0, -1);
    tabs->setCurrentIndex(3);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    split.processResizeChildWidgets(true, true);
    // The splitter may settle its sizes later, so this polls the event loop instead of checking
    // once.
    QTRY_VERIFY(tabs->width() > left->width());
    QCOMPARE(tabs->tabBar()->count(), 10);
    QCOMPARE(currentMarks(tabs->tabBar()), 1);
    const QImage shot = split.grab().toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/tablayout_split_10tabs.png")));
    // Counts down because each removal shortens the list. The splitter deletes the tab layout at
    // the end, and the pages must be out of it by then.
    for (int i = tabs->count() - 1; i >= 0; --i)
        tabs->takeAwayWidget(tabs->widgetAt(i), 1);
}

void TstTabLayout::burstOfInserts_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<int>("at");
    // A position of -1 appends each window, 0 puts each one in front of those already there.
    QTest::newRow("one") << 1 << -1;
    QTest::newRow("six at the end") << 6 << -1;
    QTest::newRow("six in front") << 6 << 0;
}

// Windows inserted in one go end as they would one by one: the last one's tab is current, its page
// alone is shown and holds the focus, the same tab changes are announced, and the screen shows the
// same picture.
void TstTabLayout::burstOfInserts()
{
    QFETCH(int, windows);
    QFETCH(int, at);
    // What the two runs are compared by. A run that stops early returns a null picture, which the
    // checks after the runs turn into a failure.
    struct Outcome
    {
        QList<int> changes;
        int current = -1;
        QStringList visiblePages;
        bool stackShown = false;
        bool focusOnPage = false;
        QImage shot;
    };
    // Runs the same inserts with or without event processing in between. QVERIFY cannot be used
    // here because it leaves the function with an empty return, while this lambda returns a value.
    auto fill = [&](quint32 first, bool inOneGo) {
        Outcome outcome;
        TabLayout tabs(9, 1, m_fixture->context(), true, true);
        // Both runs use the same position and size, otherwise the pictures could not be equal.
        tabs.setGeometry(40, 40, 700, 360);
        tabs.show();
        tabs.activateWindow();
        if (!QTest::qWaitForWindowActive(&tabs))
            return outcome;
        QSignalSpy changes(&tabs, &TabLayout::currentChanged);
        QWidget *last = nullptr;
        for (int i = 0; i < windows; ++i) {
            // The numbers differ between the runs, but the titles are the same, because they
            // appear in the compared pictures.
            InteractiveWindow *window = makeWindow(first + quint32(i), "Seite " + QByteArray::number(i + 1));
            window->setObjectName(QStringLiteral("Seite %1").arg(i + 1));
            tabs.introduceWidget(window, 1.0, at);
            last = window;
            // Lets queued work finish after each insert. In the burst run it stays queued until
            // the wait below.
            if (!inOneGo)
                QCoreApplication::processEvents();
            // What the bar and the callers see follows every insert at once.
            if (tabs.currentWidget() != last || tabs.currentIndex() != tabs.indexOf(last))
                return outcome;
        }
        for (const QList<QVariant> &change : qAsConst(changes))
            outcome.changes << change.at(0).toInt();
        // Gives delayed work of either run time to finish before pages, focus and picture are
        // read.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        outcome.current = tabs.currentIndex();
        for (int i = 0; i < tabs.count(); ++i) {
            if (tabs.widget(i)->isVisible())
                outcome.visiblePages << tabs.widget(i)->objectName();
        }
        outcome.stackShown = tabs.stack()->isVisible();
        QWidget *focus = QApplication::focusWidget();
        // The focus may be on the page itself or on a widget inside it.
        outcome.focusOnPage = focus && (focus == last || last->isAncestorOf(focus));
        outcome.shot = tabs.grab().toImage();
        for (int i = tabs.count() - 1; i >= 0; --i)
            tabs.takeAwayWidget(tabs.widgetAt(i), 1);
        return outcome;
    };
    const Outcome burst = fill(600, true);
    // Starts at 700 so that its window numbers do not meet those of the burst, which start at 600.
    const Outcome single = fill(700, false);
    QVERIFY(!burst.shot.isNull());
    QVERIFY(!single.shot.isNull());
    // Saved before the comparisons, so the pictures exist when one of them fails. The replacement
    // applies to the file name alone: "six in front" ends in six_in_front.png.
    QVERIFY(burst.shot.save(artefactFolder() + QStringLiteral("/tablayout_burst_%1.png").arg(QTest::currentDataTag()).replace(' ', '_')));
    QVERIFY(single.shot.save(artefactFolder() + QStringLiteral("/tablayout_single_%1.png").arg(QTest::currentDataTag()).replace(' ', '_')));
    QCOMPARE(burst.changes, single.changes);
    // Each insert announces two changes, so six windows give twelve.
    QCOMPARE(burst.changes.size(), 2 * windows);
    // Appending leaves the last of six windows at index 5; inserting in front leaves it at index
    // 0.
    const int expected = at < 0 ? windows - 1 : 0;
    QCOMPARE(burst.current, expected);
    QCOMPARE(single.current, expected);
    // The last window is named after the count wherever it was inserted, so six windows give
    // "Seite 6" in both cases.
    const QStringList lastPage{QStringLiteral("Seite %1").arg(windows)};
    QCOMPARE(burst.visiblePages, lastPage);
    QCOMPARE(single.visiblePages, lastPage);
    QVERIFY(burst.stackShown);
    QCOMPARE(burst.focusOnPage, single.focusOnPage);
    QVERIFY(burst.focusOnPage);
    QCOMPARE(burst.shot, single.shot);
}

// A tab dragged out and dropped nowhere comes back, and the end of the drag reaches the layout
// manager through the parent layout, as its start did: the manager does not hear a program tab.
void TstTabLayout::cancelledTabDragIsToldThroughTheParent()
{
    // The spies on the parent's drag signals need these argument types registered.
    qRegisterMetaType<krsGlobals::DropArea>("krsGlobals::DropArea");
    qRegisterMetaType<QWidget *>();
    LiniarLayout parent(8, 1, m_fixture->context(), Qt::Horizontal, true);
    auto *tabs = new TabLayout(5, 1, m_fixture->context(), true, false, &parent); // owned by parent
    InteractiveWindow *window = makeWindow(71, "Weg");
    tabs->introduceWidget(window, 1.0, -1);
    parent.resize(400, 300);
    parent.show();
    QSignalSpy started(&parent, &LiniarLayout::notifyWidgetDragged);
    QSignalSpy ended(&parent, &LiniarLayout::notifyWidgetDropped);
    // Runs inside the drag's own event loop and cancels it.
    QTimer::singleShot(0, [] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(qApp, &escape);
    });
    tabs->processBeginnDragByChildIndex(0);
    QCOMPARE(started.count(), 1);
    QCOMPARE(ended.count(), 1);
    // Both arguments name the tab layout, not the dragged window: the parent is told that the tabs
    // are where the drag began and where it ended.
    QCOMPARE(ended.first().at(0).value<QWidget *>(), static_cast<QWidget *>(tabs));
    QCOMPARE(ended.first().at(1).value<QWidget *>(), static_cast<QWidget *>(tabs));
    // The window must be back as page 0 and visible, with no second tab left over.
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->widget(0), static_cast<QWidget *>(window));
    QVERIFY(!window->isHidden());
    tabs->takeAwayWidget(window, 1);
}

KRS_TEST_MAIN_XVFB(TstTabLayout)
#include "tst_tablayout.moc"
