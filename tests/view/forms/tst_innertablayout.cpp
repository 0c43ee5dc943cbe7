/*
 * Drives a tab layout through a host GLayout built from form records and checks how pages are
 * paired, placed, switched and removed. A page comes in two steps: announce() hands the host a
 * record with the page's number and title, then content() adds a layout with a number of its own.
 * Nothing in the content names its announcement, so the order of these calls decides the pairing.
 * The tests number the host 20, announcements from 31 and contents from 41, so page 33 gets
 * content 43. Each test builds its own TabForm; they share the context made in initTestCase().
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "records/bceeventtyp.h"
#include "records/zwqrecords.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutbase.h"
#include "view/forms/innertablayout.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"

#include <QCoreApplication>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>

#include <cstring>
#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

// The signal carries the event as raw bytes, so it is copied out into a properly typed object
// instead of being read through a cast pointer.
bceeventTyp eventOf(const QList<QVariant> &arguments)
{
    const bcallTyp buffer = arguments.at(0).value<bcallTyp>();
    bceeventTyp event;
    std::memcpy(&event, buffer.bytes, sizeof event);
    return event;
}

} // namespace

// A tab host of the given kind with pages whose content is one rectangle each.
class TabForm
{
public:
    TabForm(GlobalContext *context, quint8 rahmen = 0)
    {
        form.windowNumber = FormRecords::Window;
        LayoutFields fields;
        fields.typ = 9;
        fields.layevnr = 20;
        fields.parlayevnr = 1;
        fields.grox = 1;
        fields.groy = 1;
        fields.rahmen = rahmen;
        // The host is entered in the form under 20, the number that pages and contents name as
        // their parent.
        host = std::make_unique<GLayout>(FormRecords::layout(fields), context, 1);
        host->checkSizeModes(nullptr);
        host->applyLayoutPosition();
        host->setFormContext(&form);
        form.layouts.insert(20, host.get());
        m_context = context;
    }
    // The host gives up its elements while all members are still alive. After this body they are
    // destroyed in reverse order of declaration: host, pages, rects, form.
    ~TabForm() { host->clearElements(); }

    // Null if the host's inner layout is of another class.
    InnerTabLayout *tabs() const { return dynamic_cast<InnerTabLayout *>(host->innerLayout()); }

    // A failing QVERIFY in here leaves only this helper; the calling test is marked as failed but
    // runs on.
    void announce(qint32 pageNumber, const QString &text, bool current = false)
    {
        LayoutFields fields;
        fields.typ = 11;
        fields.layevnr = pageNumber;
        fields.parlayevnr = 20;
        fields.title = text;
        auto record = FormRecords::layout(fields);
        // This value in Klapp asks for the page to become the current one; currentPageAnnounced()
        // checks the result once the content is there.
        if (current)
            record->setValue<quint8>(LayoutRecord::Klapp, 0x10);
        QVERIFY(host->addTabPage(*record));
    }

    // fills: the page takes the whole available size (size modes 1) instead of its content's.
    GLayout *content(qint32 layevnr, double height, const QColor &color, bool fills = false)
    {
        LayoutFields fields;
        fields.typ = 3;
        fields.layevnr = layevnr;
        fields.parlayevnr = 20;
        fields.grox = fills ? 1 : 0;
        fields.groy = fills ? 1 : 0;
        fields.title = QStringLiteral("Page %1").arg(layevnr);
        pages.push_back(std::make_unique<GLayout>(FormRecords::layout(fields), m_context, 1));
        // The raw pointer stays valid when the vector grows, because only the unique_ptr moves and
        // not the layout it owns.
        GLayout *page = pages.back().get();
        page->checkSizeModes(nullptr);
        page->applyLayoutPosition();
        page->setFormContext(&form);
        form.layouts.insert(layevnr, page);
        // The rectangle's number is derived from the page's: content 41 holds rectangle 410. It is
        // 40 mm wide, and its height is what tells low pages from high ones.
        rects.push_back(FormRecords::rect(m_context, layevnr * 10, 40, height, color, true));
        page->addElement(rects.back().get());
        // The page joins the host last, when its size modes, form and rectangle are set, and is
        // taken as the content of the announcement that still waits.
        host->addElement(page);
        return page;
    }

    // In the order of their lifetimes: the pages refer to the form, the host to the pages.
    FormContext form;
    std::vector<std::unique_ptr<GRect>> rects;
    std::vector<std::unique_ptr<GLayout>> pages;
    std::unique_ptr<GLayout> host;

private:
    GlobalContext *m_context = nullptr;
};

class TstInnerTabLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void announcementsOutOfStep();
    void announcementsInARow();
    void currentPageAnnounced();
    void personSwitchesTab();
    void onlyCurrentPageIsPlacedAgain();
    void heightFollowsCurrentPage_data();
    void heightFollowsCurrentPage();
    void removalKeepsMapsInStep();
    void hideModeReachesThePages();
    void fillingPageTakesTheRoomBelowTheBar();
    void pageKeepsItsWidthWhilePlacedBelowTheBar_data();
    void pageKeepsItsWidthWhilePlacedBelowTheBar();

private:
    // A member, so that the fixture outlives initTestCase() and m_context can be used by the later
    // tests.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstInnerTabLayout::initTestCase()
{
    // QSignalSpy can record arguments of these types, and the tests can read them back from a
    // QVariant, only if the types are registered.
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<InteractionModel>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    // The pixel numbers expected below depend on this scale: 10 mm come out as 40 pixels.
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

void TstInnerTabLayout::announcementsOutOfStep()
{
    TabForm form(m_context);
    InnerTabLayout *tabs = form.tabs();
    QVERIFY(tabs);
    QCOMPARE(tabs->objectName(), QStringLiteral("TAB layout 20"));
    QSignalSpy issues(tabs, &InnerTabLayout::showIssue);
    form.announce(31, QStringLiteral("One"));
    form.content(41, 10, Qt::red);
    form.announce(32, QStringLiteral("Two"));
    form.content(42, 10, Qt::green);
    form.announce(33, QStringLiteral("Three"));
    // A busy server: the half-built form is placed while the third page's content is on its way.
    tabs->placeElements(QSize(400, 300), 0, false);
    QCOMPARE(issues.count(), 0);
    // Placing the form must not use up the waiting announcement: 33 can still take its content
    // afterwards.
    QVERIFY(tabs->canTakeTabContent(33));
    form.content(43, 10, Qt::blue);
    tabs->placeElements(QSize(400, 310), 0, false);
    QCOMPARE(issues.count(), 0);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabContentNumber(33), 43);
    // A page announced while the last one still waits is the server's fault: the waiting one is
    // forgotten with a warning.
    form.announce(34, QStringLiteral("Four"));
    form.announce(35, QStringLiteral("Five"));
    QCOMPARE(issues.count(), 1);
    const auto issue = issues.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Warning));
    // When 35 arrives, four pages are announced (31 to 34) and three have content, which matches
    // the ending /4/3. In announcementsInARow() it is one and none, hence /1/0.
    QVERIFY(issue.getText().endsWith(QStringLiteral("/4/3")));
    QCOMPARE(tabs->count(), 3);
    // Still four: 31, 32, 33 and 35, which has taken the place of 34.
    QCOMPARE(tabs->announcedPages().size(), 4);
    QVERIFY(!tabs->hasTabPage(34));
    QVERIFY(tabs->hasTabPage(35));
    QVERIFY(tabs->hasTabPage(32));
    QCOMPARE(tabs->tabContentNumber(32), 42);
    // Only an announced page without content can take some: 32 already has 42, 35 still waits, 99
    // was never announced.
    QVERIFY(!tabs->canTakeTabContent(32));
    QVERIFY(tabs->canTakeTabContent(35));
    QVERIFY(!tabs->canTakeTabContent(99));
    // The first argument matters as much as the number: 41 is found under 9 but not under 11.
    QVERIFY(!tabs->findElement(11, 41));
    QCOMPARE(tabs->findElement(9, 41), form.pages.at(0).get());
    QCOMPARE(tabs->elementCount(true), 0);
    QCOMPARE(tabs->elementCount(false), 3);
}

void TstInnerTabLayout::announcementsInARow()
{
    TabForm form(m_context);
    InnerTabLayout *tabs = form.tabs();
    QSignalSpy issues(tabs, &InnerTabLayout::showIssue);
    form.announce(31, QStringLiteral("One"));
    form.announce(32, QStringLiteral("Two"));
    QCOMPARE(issues.count(), 1);
    QVERIFY(issues.at(0).at(0).value<InteractionModel>().getText().endsWith(QStringLiteral("/1/0")));
    // 31 never got content, so 32 takes over its key 0 instead of moving on to 1.
    QCOMPARE(tabs->announcedPages(), (QMap<int, qint32> {{0, 32}}));
    QVERIFY(tabs->canTakeTabContent(32));
}

void TstInnerTabLayout::currentPageAnnounced()
{
    TabForm form(m_context);
    InnerTabLayout *tabs = form.tabs();
    QSignalSpy events(tabs, &InnerTabLayout::sendEvent);
    form.announce(31, QStringLiteral("One"));
    form.content(41, 10, Qt::red);
    form.announce(32, QStringLiteral("Two"), true);
    form.content(42, 10, Qt::green);
    QCOMPARE(tabs->currentIndex(), 1);
    // Making a page current because its record says so sends no event; personSwitchesTab() shows
    // that a click does.
    QCOMPARE(events.count(), 0);
    // An unknown page number leaves the current tab as it was.
    tabs->selectTabPage(99);
    QCOMPARE(tabs->currentIndex(), 1);
}

void TstInnerTabLayout::personSwitchesTab()
{
    TabForm form(m_context);
    InnerTabLayout *tabs = form.tabs();
    // Three distinct colours, so that a single pixel of the rendered form tells which page is
    // shown.
    const QColor colors[3] = {QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 40, 200)};
    for (int i = 0; i < 3; ++i) {
        form.announce(31 + i, QStringLiteral("Page %1").arg(i + 1));
        form.content(41 + i, 10 + 5 * i, colors[i]);
    }
    form.host->reorderElements(QSize(400, 300), 0, false);
    form.host->resize(400, 300);
    form.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.host.get()));
    // The spies start only after the form is placed and shown, so what they count comes from the
    // click.
    QSignalSpy events(tabs, &InnerTabLayout::sendEvent);
    QSignalSpy geometry(tabs, &InnerTabLayout::notifyGeometryUpdated);
    TabBarItem *third = tabs->tabItemAt(2);
    QVERIFY(third);
    QTest::mouseClick(third, Qt::LeftButton, Qt::NoModifier, third->rect().center());
    QTRY_COMPARE(tabs->currentIndex(), 2);
    QCOMPARE(events.count(), 1);
    const bceeventTyp event = eventOf(events.at(0));
    QCOMPARE(int(event.evtyp), 13);
    QCOMPARE(int(event.evfkt), 8);
    // The event names the announced page, 33, and not its content 43. Its parlayevnr is the host's
    // parent, 1, and not the host's own number 20.
    QCOMPARE(event.evsub, 33);
    QCOMPARE(event.evnr, FormRecords::Window);
    QCOMPARE(event.parlayevnr, 1);
    QCOMPARE(geometry.count(), 1);
    QCOMPARE(tabs->currentWidget(), form.pages.at(2).get());

    // The form is placed again after the switch, so that the third page has its place for the
    // current size before it is rendered.
    form.host->reorderElements(QSize(400, 300), 0, false);
    QImage image(form.host->QWidget::size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    form.host->render(&image);
    QVERIFY(image.save(QCoreApplication::applicationDirPath()
                       + QStringLiteral("/tst_innertablayout_third_page.png")));
    // The rectangle's position is relative to its page, so it is mapped to the host, whose picture
    // also includes the tab bar.
    const QPoint centre = form.pages.at(2)->mapTo(form.host.get(),
                                                  form.rects.at(2)->pixelRect().center());
    QCOMPARE(image.pixel(centre), colors[2].rgb());
}

void TstInnerTabLayout::onlyCurrentPageIsPlacedAgain()
{
    TabForm form(m_context);
    InnerTabLayout *tabs = form.tabs();
    for (int i = 0; i < 3; ++i) {
        form.announce(31 + i, QStringLiteral("Page %1").arg(i + 1));
        form.content(41 + i, 10, Qt::red, true);
    }
    // Gives -1 for a page whose inner layout keeps no such count, so that a comparison fails
    // instead of a null pointer being followed.
    auto placements = [&](int i) {
        auto *inner = dynamic_cast<InnerLayoutBase *>(form.pages.at(size_t(i))->innerLayout());
        return inner ? inner->placementCount() : -1;
    };
    QVERIFY(tabs->placeElements(QSize(400, 300), 0, false));
    QCOMPARE(placements(0), 1);
    QCOMPARE(placements(1), 1);
    QCOMPARE(placements(2), 1);
    QVERIFY(!tabs->placesAllPages());
    // All three pages were placed once at 400 wide. At 360 only the current page, index 0, goes on
    // to 2; the hidden ones stay at 1.
    QVERIFY(tabs->placeElements(QSize(360, 300), 0, false));
    QCOMPARE(placements(0), 2);
    QCOMPARE(placements(1), 1);
    QCOMPARE(placements(2), 1);
}

void TstInnerTabLayout::heightFollowsCurrentPage_data()
{
    QTest::addColumn<int>("rahmen");
    QTest::addColumn<int>("firstHeight");
    QTest::addColumn<int>("secondHeight");

    // Pages 10 and 30 mm high: 40 and 120 pixels.
    QTest::newRow("follows the current page") << 0 << 40 << 120;
    // With 0x10 the 30 mm page sets the height even while the 10 mm page is current, so both
    // expected heights are 120.
    QTest::newRow("the tallest page") << 0x10 << 120 << 120;
}

void TstInnerTabLayout::heightFollowsCurrentPage()
{
    QFETCH(int, rahmen);
    QFETCH(int, firstHeight);
    QFETCH(int, secondHeight);

    TabForm form(m_context, quint8(rahmen));
    InnerTabLayout *tabs = form.tabs();
    form.announce(31, QStringLiteral("Low"));
    form.content(41, 10, Qt::red);
    form.announce(32, QStringLiteral("High"));
    form.content(42, 30, Qt::blue);
    QVERIFY(tabs->placeElements(QSize(400, 300), 0, false));
    // The bar's height depends on style and font, so it is asked for and not written down as a
    // number.
    const int bar = tabs->tabBar()->sizeHint().height();
    QCOMPARE(tabs->sizeHint().height(), bar + firstHeight);
    tabs->setCurrentIndex(1);
    // Switching from the 40 to the 120 pixel page calls for a new calculation only if the height
    // follows the current page. With the tallest page's height the switch changes nothing.
    QCOMPARE(tabs->needsRecalculation(false), rahmen == 0);
    tabs->placeElements(QSize(400, 300), 0, false);
    QCOMPARE(tabs->sizeHint().height(), bar + secondHeight);
}

void TstInnerTabLayout::removalKeepsMapsInStep()
{
    TabForm form(m_context);
    InnerTabLayout *tabs = form.tabs();
    for (int i = 0; i < 3; ++i) {
        form.announce(31 + i, QStringLiteral("Page %1").arg(i + 1));
        form.content(41 + i, 10, Qt::red);
    }
    QString log;
    // Here the page is removed by its announced number, 32, and its content 42 must leave the
    // form's layouts too. Further down, 43 shows that a content's number works as well.
    QVERIFY(tabs->removeElement(9, 32, &log));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->pages().size(), 2);
    QVERIFY(!form.form.layouts.contains(42));
    // The keys are tab indices again: the third page is now tab 1.
    QCOMPARE(tabs->announcedPages(), (QMap<int, qint32> {{0, 31}, {1, 33}}));
    QCOMPARE(tabs->addedPages(), (QMap<int, qint32> {{0, 41}, {1, 43}}));
    QCOMPARE(tabs->tabContentNumber(33), 43);
    QCOMPARE(tabs->tabItemOfContent(43), tabs->tabItemAt(1));
    QCOMPARE(tabs->previousTabItem(43), tabs->tabItemAt(0));
    // The next announcement takes a free position and its content becomes tab 2.
    form.announce(34, QStringLiteral("Four"));
    QVERIFY(tabs->canTakeTabContent(34));
    form.content(44, 10, Qt::blue);
    QCOMPARE(tabs->tabContentNumber(34), 44);
    // The form's list still owns the removed page 42, so the new content is the fourth entry there
    // although it is tab 2.
    QCOMPARE(tabs->widget(2), form.pages.back().get());

    QVERIFY(tabs->removeElement(9, 43, &log));
    // Before this removal the contents were 41, 43 and 44; without 43 the last one moves from key
    // 2 to 1.
    QCOMPARE(tabs->addedPages(), (QMap<int, qint32> {{0, 41}, {1, 44}}));
    QVERIFY(!tabs->removeElement(11, 5, &log));
    // The command appears in the log as the character with code 11, not as the digits.
    QVERIFY(log.endsWith(QStringLiteral(" cmd = ") + QChar(11)
                         + QStringLiteral(", evsub = 5, glayout.layevnr = 20, wwin.evnr = 500")));

    // An announcement whose content has not come yet leaves without touching the tabs.
    form.announce(35, QStringLiteral("Five"));
    // The failed removal above left its text in the log; it is cleared so that an empty log proves
    // that the next removal reported nothing.
    log.clear();
    QVERIFY(tabs->removeElement(9, 35, &log));
    QVERIFY(log.isEmpty());
    QVERIFY(!tabs->hasTabPage(35));
    QCOMPARE(tabs->announcedPages(), (QMap<int, qint32> {{0, 31}, {1, 34}}));
    QCOMPARE(tabs->addedPages(), (QMap<int, qint32> {{0, 41}, {1, 44}}));
    QCOMPARE(tabs->count(), 2);
}

void TstInnerTabLayout::hideModeReachesThePages()
{
    TabForm form(m_context);
    for (int i = 0; i < 2; ++i) {
        form.announce(31 + i, QStringLiteral("Page %1").arg(i + 1));
        form.content(41 + i, 10, Qt::red);
    }
    // The mode has to reach both pages, not just the current one, and has to be taken back from
    // both when the host is enabled again.
    QVERIFY(form.host->setDisabled(true));
    QVERIFY(form.host->isHideMode());
    for (const auto &page : form.pages)
        QVERIFY(page->isHideMode());
    QVERIFY(form.tabs()->needsRecalculation(false));
    form.host->setDisabled(false);
    for (const auto &page : form.pages)
        QVERIFY(!page->isHideMode());
}

void TstInnerTabLayout::fillingPageTakesTheRoomBelowTheBar()
{
    TabForm form(m_context);
    InnerTabLayout *tabs = form.tabs();
    form.announce(31, QStringLiteral("Voll"));
    GLayout *page = form.content(41, 10, Qt::red, true);
    form.host->reorderElements(QSize(400, 300), 0, false);
    const int bar = tabs->tabBar()->sizeHint().height();
    QVERIFY(bar > 0);
    // The host fills the 300 pixels; its page fills what the bar leaves, not all of them.
    QCOMPARE(form.host->pixelRect().height(), 300);
    // The page's height is already reduced by the placement itself, before the form is shown and
    // the tab widget's own layout has run.
    QCOMPARE(page->pixelRect().height(), 300 - bar);
    QCOMPARE(tabs->sizeHint().height(), 300);
    form.host->resize(400, 300);
    form.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.host.get()));
    // The tab widget's own layout puts the page stack below the bar once it runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect onHost(page->mapTo(form.host.get(), QPoint(0, 0)), page->QWidget::size());
    QVERIFY2(onHost.top() >= bar, qPrintable(QString::number(onHost.top())));
    // QRect::bottom() is the last row inside: a page from bar to the end of 300 pixels has its
    // bottom at 299.
    QVERIFY2(onHost.bottom() < 300, qPrintable(QString::number(onHost.bottom())));
    // A second placement in a lower room takes the bar off again, once.
    form.host->reorderElements(QSize(400, 200), 0, false);
    // The result is 200 - bar, neither 200 - 2 * bar nor a height left over from the first
    // placement.
    QCOMPARE(page->pixelRect().height(), 200 - bar);
}

void TstInnerTabLayout::pageKeepsItsWidthWhilePlacedBelowTheBar_data()
{
    QTest::addColumn<int>("height");

    // The window has its width but not yet its height when the page's content arrives.
    QTest::newRow("window not yet high") << 0;
    // Like 0, this leaves no height for the page once the bar is taken off, while the width of 400
    // stays usable.
    QTest::newRow("lower than the bar") << 10;
    QTest::newRow("room enough") << 300;
}

// The content of a page is placed while the host's room is lower than its tab bar: the width
// the page was given must still reach its content, which lies inside the page once shown.
void TstInnerTabLayout::pageKeepsItsWidthWhilePlacedBelowTheBar()
{
    QFETCH(int, height);

    TabForm form(m_context);
    form.announce(31, QStringLiteral("Seite"), true);
    GLayout *page = form.content(41, 10, Qt::red, true);
    form.host->reorderElements(QSize(400, height), 0, false);
    QWidget *inner = page->innerLayout()->layoutWidget();
    // Taken before the form is shown, so the check at the end compares the shown widget with where
    // this first placement drew the content.
    const QRect drawn = form.rects.back()->pixelRect();
    QVERIFY(!drawn.isEmpty());
    // right() is left + width - 1, so the maximum width must exceed it to cover the last column: a
    // rectangle in columns 0 to 159 needs at least 160.
    QVERIFY2(inner->maximumWidth() > drawn.right(), qPrintable(QString::number(inner->maximumWidth())));
    form.host->resize(400, 300);
    form.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.host.get()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Retried, because the widget may get its final size only from events handled after the window
    // is exposed.
    QTRY_VERIFY2(inner->rect().contains(drawn),
                 qPrintable(QStringLiteral("%1 px wide").arg(inner->width())));
}

KRS_TEST_MAIN(TstInnerTabLayout)
#include "tst_innertablayout.moc"
