/*
 * Builds program tab windows from hand-made window records and checks how they answer records,
 * button presses, key presses and the coming and going of views. Each test makes its own tab on
 * the stack or heap, feeds it through its public calls, and reads the outcome from return values,
 * signal spies or raw bytes of the sent event. One context fixture, set up before the first test,
 * serves all tabs and views. Views are owned by the tests and not by the tab, so each test sees to
 * it that they part from the tab.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "testrecords.h"

#include "engine/apptabwindow.h"
#include "records/zwqrecords.h"
#include "view/app/networkappviewbase.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"

#include <QDir>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

// The expected object name in answersAsWindow spells this number out as "AppTab id = 77", so both
// must change together.
constexpr quint32 TabNumber = 77;

// A program's view as the program tab sees it: a widget with its number.
class PlainView : public NetworkAppViewBase
{
public:
    PlainView(GlobalContext *context, int appId, uint widgetId)
        : NetworkAppViewBase(context, appId, widgetId)
    {
        // The title becomes the tab's text, which lets a test tell views apart: widget 202 gives
        // "Programm 202".
        setWindowTitle(QStringLiteral("Programm ") + QString::number(widgetId));
    }
    bool renderModel(std::unique_ptr<ZWQobject>, QString &) override { return true; }
    void setupHeader(ZWQobject *) override {}
};

// A program view whose window options hide its tab icon.
class IconlessView : public PlainView
{
public:
    using PlainView::PlainView;
    bool hasTabIcon() const override { return false; }
};

// Builds the window record with the shared builder and then overwrites the single byte at offset
// 48 + 5 with the function. tabRecord(2), for example, differs from the default record only in
// that byte, if the builder left another value there.
QByteArray tabRecord(quint8 function = 1, quint8 control = 0x04)
{
    QByteArray record = TestRecords::window(TabNumber, 9, 0x03, control, "Programme", {});
    record[48 + 5] = char(function);
    return record;
}

} // namespace

class TstAppTabWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsWindow();
    void windowRecords_data();
    void windowRecords();
    void otherGroupIsRefused();
    void closeHeaderButtonClosesNothing();
    void lastTabLeavesNoCloseButton();
    void keysGoToTheServer();
    void viewsSurviveTheTab();
    void tabIconFollowsTheWindowOptions();
    void headerButtonCarriesTheTabIcon();

private:
    // Qt Test runs all slots on one object, so the context made in initTestCase lives on through
    // every test. State that a test changes in it is seen by the tests after it.
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstAppTabWindow::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the type must be known to the meta-object
    // system before a spy on sendEvent can hand it back.
    qRegisterMetaType<bcallTyp>("bcallTyp");
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), 0.25, 0.25);
    m_fixture->context()->loadModels();
}

void TstAppTabWindow::answersAsWindow()
{
    // The record is built from a pointer into this array. A named local declared before the record
    // outlives it, whereas a temporary would leave the pointer dangling.
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    QCOMPARE(tab.widgetType(), int(krsGlobals::WindowWidget));
    QCOMPARE(tab.widgetId(), TabNumber);
    QCOMPARE(tab.windowId(), TabNumber);
    QCOMPARE(tab.objectName(), QStringLiteral("AppTab id = 77"));
    QCOMPARE(tab.outerEdges(), int(krsGlobals::CentreDropArea));
    QCOMPARE(tab.excludedDropAreas(), int(krsGlobals::CentreDropArea));
    QVERIFY(!tab.dissolvesWhenEmpty());
    tab.setLayoutIds(4, krsGlobals::VerticalLayout);
    QCOMPARE(tab.layoutId(), 4);
    QCOMPARE(tab.layoutType(), int(krsGlobals::VerticalLayout));
    QCOMPARE(tab.titelText(), QStringLiteral("Programme"));
    QCOMPARE(tab.windowRecordNumber(), 1);
}

// Each row gives a function, whether the tab accepts it, and how often removeWindow is emitted.
// Functions 2 and 7 ask for removal, and 6 is the one that is refused.
void TstAppTabWindow::windowRecords_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("removals");
    QTest::newRow("show") << 1 << true << 0;
    QTest::newRow("remove") << 2 << true << 1;
    QTest::newRow("nothing") << 3 << true << 0;
    QTest::newRow("hide") << 4 << true << 0;
    QTest::newRow("show again") << 5 << true << 0;
    QTest::newRow("not implemented") << 6 << false << 0;
    QTest::newRow("remove keeping the place") << 7 << true << 1;
}

void TstAppTabWindow::windowRecords()
{
    QFETCH(int, function);
    QFETCH(bool, handled);
    QFETCH(int, removals);
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    // The spy starts after the tab was built from a "show" record, so it counts only what the
    // second record with the tested function sets off.
    QSignalSpy removed(&tab, &AppTabWindow::removeWindow);
    const QByteArray update = tabRecord(quint8(function));
    ZWQbcwwin package(update.constData());
    QString message;
    QCOMPARE(tab.processIncomingData(&package, message), handled);
    QCOMPARE(removed.count(), removals);
    // The ending is fixed to 6 because that is the one refused row; another refused function would
    // need its own expected text.
    if (!handled)
        QVERIFY2(message.endsWith(QStringLiteral("wwin.wwin.fkt = 6")), qPrintable(message));
    if (function == 1)
        QVERIFY(tab.forceCloseButtons());
    // Taking the first emission is sound here because the count was compared with 1 above, and a
    // failed comparison leaves the test. The second argument carries the wish to keep the place.
    if (function == 7)
        QCOMPARE(removed.first().at(1).toBool(), true);
}

void TstAppTabWindow::otherGroupIsRefused()
{
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    // The id 12 differs from the window number 77, so the message compared below proves that the
    // refusal names the layout id.
    tab.setLayoutIds(12, krsGlobals::HorizontalLayout);
    ZWQbcwlayout other;
    QString message;
    QVERIFY(!tab.processIncomingData(&other, message));
    QCOMPARE(message, m_fixture->context()->msgGroupNotProcessed(QStringLiteral("Progtab(wwin)"), 12));
}

void TstAppTabWindow::closeHeaderButtonClosesNothing()
{
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    tab.show();
    QSignalSpy events(&tab, &TabLayout::sendEvent);
    QSignalSpy removed(&tab, &AppTabWindow::removeWindow);
    bcallTyp button{};
    char *raw = reinterpret_cast<char *>(&button);
    const quint32 close = 102;
    // The button's number sits at byte 12 of the event. Copying it bytewise avoids any need to
    // name the struct's fields.
    std::memcpy(raw + 12, &close, sizeof(close));
    tab.processMainHeaderButtonTriggered(button);
    QVERIFY(tab.isVisible());
    QCOMPARE(events.count(), 0);
    QCOMPARE(removed.count(), 0);
    const quint32 other = 7;
    std::memcpy(raw + 12, &other, sizeof(other));
    // The spies are not cleared, but they stood at zero after button 102, so the single event now
    // counted belongs to button 7.
    tab.processMainHeaderButtonTriggered(button);
    QCOMPARE(events.count(), 1);
    const auto sent = events.first().first().value<bcallTyp>();
    QCOMPARE(int(reinterpret_cast<const char *>(&sent)[16]), 9);
    QCOMPARE(int(reinterpret_cast<const char *>(&sent)[18]), 10);
}

void TstAppTabWindow::lastTabLeavesNoCloseButton()
{
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    PlainView view(m_fixture->context(), 2, 200);
    // A program tab stays when it runs empty, in line with dissolvesWhenEmpty being false, so this
    // signal must stay silent.
    QSignalSpy unnecessary(&tab, &TabLayout::layoutIsUnnecessary);
    tab.addViewTab(&view);
    QCOMPARE(tab.count(), 1);
    QVERIFY(view.isEmbedded());
    QVERIFY(tab.tabBar()->itemAt(0)->isClosable());
    tab.takeAwayWidget(200, krsGlobals::ApplicationViewWidget);
    QCOMPARE(tab.count(), 0);
    QVERIFY(!tab.tabBar()->isCloseButtonVisible());
    QCOMPARE(unnecessary.count(), 0);
    // A Qt parent deletes its children, and this view is a stack object, so it is left without a
    // parent before the scope ends.
    view.setParent(nullptr);
}

void TstAppTabWindow::keysGoToTheServer()
{
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    tab.setKeyHandlingDisabled(true);
    QSignalSpy events(&tab, &TabLayout::sendEvent);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("A"));
    // Delivery is synchronous, so the spy can be read right after without running an event loop.
    QApplication::sendEvent(&tab, &press);
    QCOMPARE(events.count(), 1);
    const auto sent = events.first().first().value<bcallTyp>();
    const QByteArray raw(reinterpret_cast<const char *>(&sent), 368);
    // The event starts with its own length, 368 bytes, which is also the size copied above.
    QCOMPARE(TestRecords::field<quint32>(raw, 0), 368u);
    QCOMPARE(raw.at(4), 'e');
    QCOMPARE(int(raw.at(17)), 4);
    QCOMPARE(int(raw.at(18)), 7);
    QCOMPARE(TestRecords::field<quint32>(raw, 20), quint32(Qt::Key_A));
    QCOMPARE(int(raw.at(40)), 3);
    // The key text fills the tail of the event: offset 112 plus 256 bytes ends exactly at 368. The
    // press carried "A", yet the text must end in a lower-case letter, since Shift is already
    // named in the prefix.
    const QByteArray text = TestRecords::textField(raw, 112, 256);
    QVERIFY2(text.endsWith('a'), text.constData());
    QVERIFY(text.startsWith("Ctrl+Shift+"));
}

void TstAppTabWindow::viewsSurviveTheTab()
{
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    // Held by pointer so that the test can destroy the tab while both views still exist.
    auto tab = std::make_unique<AppTabWindow>(&record, 1, m_fixture->context(), true);
    auto first = std::make_unique<PlainView>(m_fixture->context(), 2, 201);
    auto second = std::make_unique<PlainView>(m_fixture->context(), 3, 202);
    tab->addViewTab(first.get());
    tab->addViewTab(second.get());
    QCOMPARE(tab->count(), 2);
    QCOMPARE(tab->tabBar()->itemAt(1)->text(), QStringLiteral("Programm 202"));
    QSignalSpy closed(tab.get(), &AppTabWindow::appTabClosed);
    QPointer<PlainView> watchFirst(first.get());
    // The spy keeps its recorded emissions after the sender is gone, so the signal sent during
    // destruction can still be counted. The guarded pointer would turn null if the tab had deleted
    // the view along with itself.
    tab.reset();
    QCOMPARE(closed.count(), 1);
    QVERIFY(watchFirst);
    QVERIFY(!first->parentWidget());
    QVERIFY(!second->parentWidget());
    QVERIFY(!first->isEmbedded());
}

// A view's tab shows its window icon unless the view's window options hide it, also when its
// title is renewed.
void TstAppTabWindow::tabIconFollowsTheWindowOptions()
{
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    PlainView shown(m_fixture->context(), 2, 201);
    shown.setWindowIcon(QIcon(picture));
    IconlessView hidden(m_fixture->context(), 3, 202);
    // Both views carry the same picture, so the only difference that can empty the second tab's
    // icon is hasTabIcon.
    hidden.setWindowIcon(QIcon(picture));
    tab.addViewTab(&shown);
    tab.addViewTab(&hidden);
    QVERIFY(!tab.tabBar()->itemAt(0)->icon().isNull());
    QVERIFY(tab.tabBar()->itemAt(1)->icon().isNull());
    tab.updateTabTitel(202, QStringLiteral("Neu"), QString());
    QVERIFY(tab.tabBar()->itemAt(1)->icon().isNull());
    QCOMPARE(tab.tabBar()->itemAt(1)->text(), QStringLiteral("Neu"));
    shown.setParent(nullptr);
    hidden.setParent(nullptr);
}

// The header of a program tab shows its own button at the left, and the button carries the
// tab's icon ("krs" for a record without an icon name): the tab keeps that icon.
void TstAppTabWindow::headerButtonCarriesTheTabIcon()
{
    const QByteArray bytes = tabRecord();
    ZWQbcwwin record(bytes.constData());
    AppTabWindow tab(&record, 1, m_fixture->context(), true);
    InteractiveWindowHeader *header = tab.header();
    QVERIFY(header->rowIndexes().contains(-3));
    QVERIFY(!tab.windowIcon().isNull());
    // Copies of a QIcon share a cache key, so this shows that the header holds the tab's very icon
    // and not merely a similar picture.
    QCOMPARE(header->headerIcon().cacheKey(), tab.windowIcon().cacheKey());

    PlainView view(m_fixture->context(), 5, 501);
    tab.addViewTab(&view);
    tab.resize(500, 200);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    // Saving a pixmap does not create folders, so without this step the save below would fail on a
    // fresh working directory.
    QDir().mkpath(folder);
    QVERIFY(tab.grab().save(folder + QStringLiteral("/apptabwindow_header.png")));
    tab.takeAwayWidget(501, krsGlobals::WindowWidget);
}

// The class with Q_OBJECT is defined in a source file, so its generated meta-object code has to be
// included after it.
KRS_TEST_MAIN(TstAppTabWindow)
#include "tst_apptabwindow.moc"
