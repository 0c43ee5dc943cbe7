#include "krstest.h"

#include "contextfixture.h"
#include "editrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "engine/apptabwindow.h"
#include "engine/layoutbase.h"
#include "engine/layoutmanager.h"
#include "engine/liniarlayout.h"
#include "engine/tablayout.h"
#include "engine/zwsplitterhandle.h"
#include "model/designmodel.h"
#include "records/zwqrecords.h"
#include "records/zwqwlayout.h"
#include "view/forms/framewidget.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>

namespace {

QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

// A w/2 record as it comes off the wire.
const auto arrangementBytes = EditRecords::arrangement;

QByteArray recordBytes(const ZWQwlayout *record)
{
    return QByteArray(record->getPackage(), 24);
}

// The view's part: windows by number around forms, and the records handed to the manager.
struct WindowArea
{
    explicit WindowArea(GlobalContext *context) : context(context)
    {
        manager = std::make_unique<LayoutManager>(1, &windows, &dialogs, context, nullptr);
        manager->resize(900, 600);
    }
    ~WindowArea()
    {
        manager.reset();
        for (auto &window : owned)
            window.reset();
        programTabs.clear();
    }
    InteractiveWindow *addWindow(quint32 number, bool announce = true)
    {
        packages.emplace_back(TestRecords::window(number, 9, 0x03, 0x04,
                                                  "Fenster " + QByteArray::number(number), {}));
        ZWQbcwwin package(packages.back().constData());
        auto *content = new FrameWidget(number, 1, context, 1); // owned by the window
        owned.push_back(std::make_unique<InteractiveWindow>(content, &package, nullptr, nullptr));
        InteractiveWindow *window = owned.back().get();
        // Small forms: the splitters may share the area as their factors say.
        window->setStoredMinimumSizeHint(QSize(120, 80));
        windows.insert(number, window);
        if (announce)
            manager->processWidgetAdded(number);
        return window;
    }
    // A program tab: a tab layout by class, a window by type.
    AppTabWindow *addProgramTab(quint32 number)
    {
        packages.emplace_back(TestRecords::window(number, 9, 0x03, 0x04,
                                                  "Programme " + QByteArray::number(number), {}));
        ZWQbcwwin package(packages.back().constData());
        programTabs.push_back(std::make_unique<AppTabWindow>(&package, 1, context, true));
        AppTabWindow *tab = programTabs.back().get();
        windows.insert(number, tab);
        manager->processWidgetAdded(number);
        return tab;
    }
    // Adds the windows in this order, then hands the manager the arrangement records.
    void arrange(std::initializer_list<quint32> numbers, const QList<QByteArray> &records)
    {
        for (quint32 number : numbers)
            addWindow(number);
        for (const QByteArray &record : records)
            receive(record);
    }
    // Hands a record to the manager the way the view does.
    void receive(const QByteArray &bytes)
    {
        auto *record = new ZWQwlayout(bytes.constData()); // owned by the manager
        if (record->modus() == ZWQwlayout::CreateModus)
            manager->processCreateLayout(record);
        else if (record->modus() == ZWQwlayout::UpdateModus)
            manager->processUpdateLayout(record);
        else {
            if (record->modus() == ZWQwlayout::DeleteModus)
                manager->processDeleteLayout();
            delete record;
        }
    }
    void showAll()
    {
        manager->showAllWidgets(true);
        manager->show();
        QTRY_VERIFY(manager->isAllShown());
    }
    InteractiveWindow *window(quint32 number) const
    {
        return static_cast<InteractiveWindow *>(windows.value(number));
    }

    GlobalContext *context;
    QMap<uint, QWidget *> windows;
    QList<uint> dialogs;
    std::list<QByteArray> packages;
    std::list<std::unique_ptr<InteractiveWindow>> owned;
    std::list<std::unique_ptr<AppTabWindow>> programTabs;
    std::unique_ptr<LayoutManager> manager;
};

LayoutBase *base(LayoutInterface *layout)
{
    return dynamic_cast<LayoutBase *>(layout);
}

// The bookkeeping every change must leave intact: each placed window sits in exactly one
// layout, under its true position; every layout but the main one hangs in its parent; factors
// and children match one to one.
void verifyMaps(const WindowArea &area, bool allPlaced = true)
{
    LayoutManager &manager = *area.manager;
    const QMap<uint, uint> windowToLayout = manager.windowToLayout();
    for (auto it = area.windows.cbegin(); it != area.windows.cend(); ++it) {
        const uint number = it.key();
        int holders = 0;
        for (uint layoutId : manager.layoutNumbers()) {
            if (base(manager.layout(layoutId))->windowIndex().contains(number))
                ++holders;
        }
        if (allPlaced)
            QVERIFY2(windowToLayout.contains(number), qPrintable(QStringLiteral("window %1 lost").arg(number)));
        QVERIFY2(holders == (windowToLayout.contains(number) ? 1 : 0),
                 qPrintable(QStringLiteral("window %1 in %2 layouts").arg(number).arg(holders)));
        if (windowToLayout.contains(number)) {
            LayoutInterface *layout = manager.layout(windowToLayout.value(number));
            QVERIFY(layout);
            const int position = layout->indexOfChild(number, krsGlobals::WindowWidget);
            QVERIFY(position >= 0);
            QCOMPARE(layout->widgetAt(position), dynamic_cast<WidgetInterface *>(it.value()));
            QCOMPARE(dynamic_cast<WindowInterface *>(it.value())->layoutId(), int(layout->widgetId()));
        }
    }
    for (uint layoutId : manager.layoutNumbers()) {
        LayoutInterface *layout = manager.layout(layoutId);
        LayoutBase *node = base(layout);
        QCOMPARE(node->storedFactors().size(), layout->widgetCount());
        QCOMPARE(node->windowIndex().size() + node->layoutIndex().size(), layout->widgetCount());
        if (layout == manager.mainLayout())
            continue;
        QVERIFY2(manager.layoutToParentLayout().contains(layoutId),
                 qPrintable(QStringLiteral("layout %1 without parent").arg(layoutId)));
        LayoutInterface *parent = manager.layout(manager.layoutToParentLayout().value(layoutId));
        QVERIFY(parent);
        QVERIFY(parent->indexOfChild(layoutId, krsGlobals::LayoutWidget) >= 0);
    }
}

// Presses the real pointer at start and carries it to the end point in steps that a timer drives,
// since a running drag blocks in its own loop; returns once the manager has ended the drag. The end
// point is asked for at every step: what was dragged leaves a gap that moves its neighbours.
bool dragWithPointer(XTestPointer &pointer, LayoutManager *manager, const QPoint &start,
                     const std::function<QPoint()> &endPoint)
{
    int step = 0;
    QTimer steps;
    steps.setInterval(60);
    QObject::connect(&steps, &QTimer::timeout, &steps, [&] {
        ++step;
        const QPoint end = endPoint();
        if (step <= 10)
            pointer.moveTo(start + (end - start) * step / 10);
        else if (step == 12)
            pointer.moveTo(end + QPoint(1, 1));
        else if (step == 15) {
            pointer.release();
            steps.stop();
        }
    });
    pointer.moveTo(start);
    QTest::qWait(50);
    pointer.press();
    steps.start();
    return QTest::qWaitFor([&] { return !steps.isActive(); }, 30000)
           && QTest::qWaitFor([&] { return !manager->isDragActive(); }, 30000);
}

// Shown with room of its own once the splitters have shared out the area after a drop.
bool onScreen(const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        if (!widget || !widget->isVisible() || widget->width() < 50 || widget->height() < 50)
            return false;
    }
    return true;
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TstLayoutManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void treeFromRecords();
    void exportAfterSplitterMove();
    void minimumFollowsTheChildren_data();
    void minimumFollowsTheChildren();
    void pendingReferenceWaitsForItsWindow();
    void secondCreateIsReported();
    void referenceMovesWindowOutOfFormerLayout();
    void drops_data();
    void drops();
    void outerDropWrapsTheArea();
    void tabLayoutDroppedOnWindowInTabLayout();
    void emptiedTabLayoutAnswersTruly();
    void layoutNumbersStayWithinOneByte();
    void deleteDetachesWindows();
    void editModePrunesSingleChildLayouts();
    void dissolvingGoesOnUpwards();
    void prunedLayoutMakesRoomForItsChild_data();
    void prunedLayoutMakesRoomForItsChild();
    void looseWindowsAreCollected();
    void looseTabLayoutCanGo_data();
    void programTabStaysAWindow_data();
    void programTabStaysAWindow();
    void looseTabLayoutCanGo();
    void dragAndDropWithMouse();
    void handleOfNoWidthStillDrags();
    void tabAndLayoutDragsWithMouse();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstLayoutManager::initTestCase()
{
    qRegisterMetaType<krsGlobals::DropArea>("krsGlobals::DropArea");
    qRegisterMetaType<InteractionModel>("InteractionModel");
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), 0.25, 0.25);
    m_fixture->context()->loadModels();
}

// Horizontal 1: window 10, window 11, vertical 2; vertical 2: window 12, tab layout 3;
// tab layout 3: windows 13 and 14.
static QList<QByteArray> nestedTree()
{
    return {arrangementBytes(1, 1, 1, 1, 10, 1.0), arrangementBytes(0, 1, 0, 1, 11, 1.0),
            arrangementBytes(0, 1, 0, 2, 2, 2.0), arrangementBytes(1, 2, 2, 1, 12, 0.4),
            arrangementBytes(0, 2, 0, 2, 3, 0.6), arrangementBytes(1, 3, 3, 0, 0, 0.0),
            arrangementBytes(0, 3, 0, 1, 13, 1.0), arrangementBytes(0, 3, 0, 1, 14, 1.0)};
}

void TstLayoutManager::treeFromRecords()
{
    WindowArea area(m_fixture->context());
    // Windows come in another order than the records name them.
    area.arrange({14u, 12u, 10u, 13u, 11u}, nestedTree());
    area.showAll();
    LayoutManager &manager = *area.manager;
    auto *main = dynamic_cast<LiniarLayout *>(manager.mainLayout());
    QVERIFY(main);
    QCOMPARE(main->widgetId(), 1u);
    QCOMPARE(main->orientation(), Qt::Horizontal);
    QCOMPARE(main->widgetCount(), 3);
    QCOMPARE(main->widgetAt(0)->widgetId(), 10u);
    QCOMPARE(main->widgetAt(1)->widgetId(), 11u);
    auto *vertical = dynamic_cast<LiniarLayout *>(main->widgetAt(2));
    QVERIFY(vertical);
    QCOMPARE(vertical->orientation(), Qt::Vertical);
    QCOMPARE(vertical->objectName(), QStringLiteral("Ver-Layout 2"));
    auto *tabs = dynamic_cast<TabLayout *>(vertical->widgetAt(1));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->widgetAt(0)->widgetId(), 13u);
    QCOMPARE(tabs->widgetAt(1)->widgetId(), 14u);
    QVERIFY(area.window(13)->isEmbedded());
    QCOMPARE(main->storedFactors(), (QList<double>{1.0, 1.0, 2.0}));
    QCOMPARE(manager.layoutToParentLayout().value(3), 2u);
    QCOMPARE(manager.windowToLayout().value(14), 3u);
    verifyMaps(area);
    QVERIFY(manager.pendingReferences().isEmpty());
}

void TstLayoutManager::minimumFollowsTheChildren_data()
{
    QTest::addColumn<quint32>("window");
    QTest::addColumn<QSize>("change");   // of the window's minimum
    QTest::addColumn<QSize>("expected"); // of the main layout's minimum

    // Horizontal 1 holds 10, 11 and vertical 2; vertical 2 holds 12 above tab layout 3.
    QTest::newRow("a window of the main layout asks less") << 10u << QSize(-50, -20) << QSize(-50, 0);
    QTest::newRow("a window of the main layout asks more") << 11u << QSize(40, 0) << QSize(40, 0);
    QTest::newRow("a window in a nested layout asks less") << 12u << QSize(0, -30) << QSize(0, -30);
}

// A window whose minimum changes after all is shown (its content was laid out again) moves the
// minimum of every layout above it, down as well as up.
void TstLayoutManager::minimumFollowsTheChildren()
{
    QFETCH(quint32, window);
    QFETCH(QSize, change);
    QFETCH(QSize, expected);

    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u, 13u, 14u}, nestedTree());
    area.showAll();
    auto *main = dynamic_cast<LiniarLayout *>(area.manager->mainLayout());
    QVERIFY(QTest::qWaitForWindowExposed(area.manager.get()));
    QTest::qWait(50);
    const QSize before = main->minimumSizeHint();

    InteractiveWindow *changed = area.window(window);
    changed->setStoredMinimumSizeHint(changed->minimumSizeHint() + change);
    changed->updateGeometry();
    QTRY_COMPARE(main->minimumSizeHint(), before + expected);
    QCOMPARE(main->childMinimumSizes().value(main->indexOfChild(10, krsGlobals::WindowWidget)),
             area.window(10)->minimumSizeHint());
}

void TstLayoutManager::exportAfterSplitterMove()
{
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u, 13u, 14u}, nestedTree());
    area.showAll();
    LayoutManager &manager = *area.manager;
    auto *main = dynamic_cast<LiniarLayout *>(manager.mainLayout());
    QVERIFY(QTest::qWaitForWindowExposed(&manager));
    QTRY_VERIFY(main->sizes().value(0) > 50);
    QSignalSpy structure(&manager, &LayoutManager::notifyStructureChanged);

    // The user drags the handle between windows 10 and 11 forty pixels to the right.
    QSplitterHandle *handle = main->handle(1);
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    sendMouse(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, grip + QPoint(20, 0), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, grip + QPoint(40, 0), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, grip + QPoint(40, 0), Qt::NoButton);
    QCOMPARE(structure.count(), 1);

    const QList<int> sizes = main->sizes();
    const double extent = main->width();
    const QList<QByteArray> expected = {
        arrangementBytes(1, 1, 1, 1, 10, sizes.at(0) / extent),
        arrangementBytes(0, 1, 0, 1, 11, sizes.at(1) / extent),
        arrangementBytes(0, 1, 0, 2, 2, sizes.at(2) / extent),
        arrangementBytes(1, 2, 2, 1, 12, 0.4),
        arrangementBytes(0, 2, 0, 2, 3, 0.6),
        arrangementBytes(1, 3, 3, 0, 0, 0.0),
        arrangementBytes(0, 3, 0, 1, 13, 1.0),
        arrangementBytes(0, 3, 0, 1, 14, 1.0)};
    const QList<ZWQwlayout *> exported = manager.layoutReferenceList();
    QCOMPARE(exported.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(recordBytes(exported.at(i)).toHex(), expected.at(i).toHex());
    QVERIFY(exported.first()->faktor() > exported.at(1)->faktor());

    // A release without a move reports nothing.
    sendMouse(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, grip, Qt::NoButton);
    QCOMPARE(structure.count(), 1);

    // In edit mode the move is kept for later; leaving the mode announces it.
    manager.toggleSplitterHandleState();
    sendMouse(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, grip + QPoint(-30, 0), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseButtonRelease, grip + QPoint(-30, 0), Qt::NoButton);
    QCOMPARE(structure.count(), 1);
    manager.toggleSplitterHandleState();
    QCOMPARE(structure.count(), 2);
    verifyMaps(area);
}

void TstLayoutManager::pendingReferenceWaitsForItsWindow()
{
    WindowArea area(m_fixture->context());
    area.addWindow(10);
    area.receive(arrangementBytes(1, 1, 2, 1, 10, 1.0));
    area.receive(arrangementBytes(0, 1, 0, 1, 20, 0.5));
    area.showAll();
    QCOMPARE(area.manager->pendingReferences().size(), 1);
    QCOMPARE(area.manager->mainLayout()->widgetCount(), 1);
    area.addWindow(20);
    QCOMPARE(area.manager->mainLayout()->widgetCount(), 2);
    QCOMPARE(area.manager->mainLayout()->widgetAt(1)->widgetId(), 20u);
    QCOMPARE(area.manager->mainLayout()->sizeFactor(1), 0.5);
    QVERIFY(area.manager->pendingReferences().isEmpty());
    verifyMaps(area);
}

void TstLayoutManager::secondCreateIsReported()
{
    WindowArea area(m_fixture->context());
    QSignalSpy issues(area.manager.get(), &LayoutManager::showIssue);
    area.receive(arrangementBytes(1, 3, 1, 0, 0, 0.0));
    area.receive(arrangementBytes(1, 3, 1, 0, 0, 0.0));
    QCOMPARE(issues.count(), 1);
    const auto issue = issues.first().first().value<InteractionModel>();
    QVERIFY2(issue.getText().endsWith(QStringLiteral(" bcwlayout.laynr = 3, bcwlayout.typ = 1")),
             qPrintable(issue.getText()));
    QCOMPARE(area.manager->layoutNumbers(), QList<uint>{3});
}

void TstLayoutManager::referenceMovesWindowOutOfFormerLayout()
{
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u}, {arrangementBytes(1, 1, 1, 1, 10, 1.0),
                                   arrangementBytes(0, 1, 0, 1, 11, 1.0),
                                   arrangementBytes(0, 1, 0, 2, 2, 1.0),
                                   arrangementBytes(1, 2, 2, 1, 12, 1.0)});
    area.showAll();
    verifyMaps(area);
    // The server places window 11 again, now in layout 2.
    area.receive(arrangementBytes(0, 2, 0, 1, 11, 1.0));
    area.manager->showAllWidgets(true);
    LayoutInterface *first = area.manager->layout(1);
    QCOMPARE(first->indexOfChild(11, krsGlobals::WindowWidget), -1);
    QCOMPARE(area.manager->windowToLayout().value(11), 2u);
    verifyMaps(area);
}

void TstLayoutManager::drops_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<double>("targetFactor");
    QTest::addColumn<QString>("expected");
    // Vertical main layout: window 10 (the target, with its factor), window 11 and a horizontal
    // splitter of windows 20 and 21. Window 20 is dropped on window 10; its splitter, left with
    // window 21 alone, is dissolved and 21 takes its place.
    QTest::newRow("left wraps the target") << int(krsGlobals::LeftDropArea) << 0.6
                                           << QStringLiteral("V[H[20:0.5,10:0.5]:0.6,11:1,21:1]");
    QTest::newRow("right wraps the target") << int(krsGlobals::RightDropArea) << 0.6
                                            << QStringLiteral("V[H[10:0.5,20:0.5]:0.6,11:1,21:1]");
    QTest::newRow("top halves the share") << int(krsGlobals::TopDropArea) << 0.6
                                          << QStringLiteral("V[20:0.3,10:0.3,11:1,21:1]");
    QTest::newRow("bottom of a fixed window") << int(krsGlobals::BottomDropArea) << -2.0
                                              << QStringLiteral("V[10:-1,20:-1,11:1,21:1]");
    QTest::newRow("centre makes tabs, target first") << int(krsGlobals::CentreDropArea) << 0.6
                                                     << QStringLiteral("V[T[10,20]:0.5,11:1,21:1]");
}

// The tree as text: V/H/T with children number:factor (tabs without factors).
static QString describe(LayoutInterface *layout)
{
    QString text = layout->layoutType() == krsGlobals::TabLayout
                       ? QStringLiteral("T[")
                       : (layout->layoutType() == krsGlobals::VerticalLayout ? QStringLiteral("V[")
                                                                             : QStringLiteral("H["));
    for (int i = 0; i < layout->widgetCount(); ++i) {
        WidgetInterface *child = layout->widgetAt(i);
        if (i > 0)
            text += QLatin1Char(',');
        if (auto *nested = dynamic_cast<LayoutInterface *>(child);
            nested && child->widgetType() == krsGlobals::LayoutWidget)
            text += describe(nested);
        else
            text += QString::number(child->widgetId());
        if (layout->layoutType() != krsGlobals::TabLayout)
            text += QLatin1Char(':') + QString::number(layout->sizeFactor(i));
    }
    return text + QLatin1Char(']');
}

void TstLayoutManager::drops()
{
    QFETCH(int, area);
    QFETCH(double, targetFactor);
    QFETCH(QString, expected);
    WindowArea windows(m_fixture->context());
    for (quint32 number : {10u, 11u, 20u, 21u})
        windows.addWindow(number);
    windows.receive(arrangementBytes(1, 1, 2, 1, 10, targetFactor));
    windows.receive(arrangementBytes(0, 1, 0, 1, 11, 1.0));
    windows.receive(arrangementBytes(0, 1, 0, 2, 2, 1.0));
    windows.receive(arrangementBytes(1, 2, 1, 1, 20, 1.0));
    windows.receive(arrangementBytes(0, 2, 0, 1, 21, 1.0));
    windows.showAll();
    verifyMaps(windows);
    QSignalSpy structure(windows.manager.get(), &LayoutManager::notifyStructureChanged);
    windows.manager->processMoveWidget(windows.window(20), windows.window(10),
                                       krsGlobals::DropArea(area), false);
    // Layout 2 kept only window 21 and was dissolved: 21 took its place with its factor.
    QCOMPARE(describe(windows.manager->mainLayout()), expected);
    if (area != krsGlobals::CentreDropArea)
        QVERIFY(!windows.window(20)->isHidden());
    verifyMaps(windows);
    QVERIFY(structure.count() >= 1);
    QVERIFY(!windows.manager->isDragActive());
}

void TstLayoutManager::outerDropWrapsTheArea()
{
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 20u}, {arrangementBytes(1, 1, 2, 1, 10, 1.0),
                                   arrangementBytes(0, 1, 0, 1, 11, 1.0),
                                   arrangementBytes(0, 1, 0, 1, 20, 1.0)});
    area.showAll();
    // Window 20 goes to the outer right edge of the vertical main layout: a horizontal splitter
    // becomes the main layout with the old one on its left.
    area.manager->processMoveWidget(area.window(20), area.window(10), krsGlobals::RightDropArea, true);
    QCOMPARE(describe(area.manager->mainLayout()), QStringLiteral("H[V[10:1,11:1]:1,20:1]"));
    verifyMaps(area);
    // Then window 11 to the outer top edge: its vertical splitter, left with window 10 alone, is
    // dissolved, and a vertical splitter around the horizontal one takes 11 on top.
    area.manager->processMoveWidget(area.window(11), area.window(10), krsGlobals::TopDropArea, true);
    QCOMPARE(describe(area.manager->mainLayout()), QStringLiteral("V[11:1,H[10:1,20:1]:1]"));
    verifyMaps(area);
    QVERIFY(!area.manager->isDragActive());
}

void TstLayoutManager::tabLayoutDroppedOnWindowInTabLayout()
{
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u, 13u}, {arrangementBytes(1, 1, 1, 2, 2, 1.0),
                                        arrangementBytes(0, 1, 0, 2, 3, 1.0),
                                        arrangementBytes(1, 2, 3, 0, 0, 0.0),
                                        arrangementBytes(0, 2, 0, 1, 10, 1.0),
                                        arrangementBytes(0, 2, 0, 1, 11, 1.0),
                                        arrangementBytes(1, 3, 3, 0, 0, 0.0),
                                        arrangementBytes(0, 3, 0, 1, 12, 1.0),
                                        arrangementBytes(0, 3, 0, 1, 13, 1.0)});
    area.showAll();
    verifyMaps(area);
    // Tab layout 3 is dropped in the centre of window 10, a tab of layout 2: it joins layout 2.
    area.manager->processMoveWidget(dynamic_cast<QWidget *>(area.manager->layout(3)),
                                    area.window(10), krsGlobals::CentreDropArea, false);
    QTRY_VERIFY(!area.manager->layoutNumbers().contains(3));
    LayoutInterface *tabs = area.manager->mainLayout();
    QCOMPARE(describe(tabs), QStringLiteral("T[10,11,12,13]"));
    verifyMaps(area);
}

void TstLayoutManager::emptiedTabLayoutAnswersTruly()
{
    WindowArea area(m_fixture->context());
    area.addWindow(10);
    area.addWindow(11);
    area.receive(arrangementBytes(1, 1, 1, 1, 11, 1.0));
    area.receive(arrangementBytes(0, 1, 0, 2, 2, 1.0));
    area.receive(arrangementBytes(1, 2, 3, 1, 10, 1.0));
    area.showAll();
    auto *tabs = dynamic_cast<TabLayout *>(area.manager->layout(2));
    QVERIFY(tabs);
    QSignalSpy unnecessary(tabs, &TabLayout::layoutIsUnnecessary);
    // Taken away as in a drag: the manager dissolves the emptied tab layout and its parent
    // keeps one factor per child.
    QVERIFY(!tabs->takeAwayWidget(area.window(10), 2));
    QVERIFY(unnecessary.count() >= 1);
    LayoutInterface *main = area.manager->mainLayout();
    QCOMPARE(main->widgetCount(), 1);
    QCOMPARE(base(main)->storedFactors().size(), 1);
    QTRY_VERIFY(!area.manager->layoutNumbers().contains(2));
    verifyMaps(area, false);
}

void TstLayoutManager::layoutNumbersStayWithinOneByte()
{
    WindowArea area(m_fixture->context());
    for (int number = 1; number <= 255; ++number)
        area.receive(arrangementBytes(1, quint8(number), 2, 0, 0, 0.0));
    QCOMPARE(area.manager->layoutNumbers().size(), 255);
    QSignalSpy issues(area.manager.get(), &LayoutManager::showIssue);
    QCOMPARE(area.manager->nextFreeLayoutNumber(), 0u);
    QCOMPARE(issues.count(), 1);
    // A drop that needs a new layout then changes nothing and loses nothing.
    area.addWindow(10);
    area.addWindow(11);
    area.receive(arrangementBytes(0, 1, 0, 1, 10, 1.0));
    area.receive(arrangementBytes(0, 1, 0, 1, 11, 1.0));
    area.showAll();
    area.manager->processMoveWidget(area.window(11), area.window(10), krsGlobals::CentreDropArea, false);
    QCOMPARE(area.manager->windowToLayout().size(), 2);
    QVERIFY(area.manager->nextFreeLayoutNumber() == 0);
}

void TstLayoutManager::deleteDetachesWindows()
{
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u, 13u, 14u}, nestedTree());
    area.showAll();
    area.receive(arrangementBytes(2, 0, 0, 0, 0, 0.0));
    QVERIFY(!area.manager->mainLayout());
    QVERIFY(area.manager->layoutNumbers().isEmpty());
    for (quint32 number : {10u, 11u, 12u, 13u, 14u}) {
        QVERIFY(area.window(number)->parentWidget() == nullptr);
        QCOMPARE(area.window(number)->layoutId(), 0);
    }
    // The next arrangement places the same windows again.
    for (const QByteArray &record : nestedTree())
        area.receive(record);
    area.manager->showAllWidgets(true);
    verifyMaps(area);
}

void TstLayoutManager::editModePrunesSingleChildLayouts()
{
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u}, {arrangementBytes(1, 1, 1, 1, 10, 1.0),
                                   arrangementBytes(0, 1, 0, 2, 2, 3.0),
                                   arrangementBytes(1, 2, 2, 2, 3, 1.0),
                                   arrangementBytes(1, 3, 1, 1, 11, 1.0),
                                   arrangementBytes(0, 3, 0, 1, 12, 1.0)});
    area.showAll();
    QCOMPARE(describe(area.manager->mainLayout()), QStringLiteral("H[10:1,V[H[11:1,12:1]:1]:3]"));
    QSignalSpy structure(area.manager.get(), &LayoutManager::notifyStructureChanged);
    area.manager->toggleSplitterHandleState();
    QVERIFY(area.manager->isEditMode());
    // Vertical 2 held one splitter only: its children moved up, nothing was announced yet.
    QCOMPARE(describe(area.manager->mainLayout()), QStringLiteral("H[10:1,H[11:1,12:1]:3]"));
    QTRY_VERIFY(!area.manager->layoutNumbers().contains(2));
    QCOMPARE(structure.count(), 0);
    area.manager->toggleSplitterHandleState();
    QCOMPARE(structure.count(), 1);
    verifyMaps(area);
}

void TstLayoutManager::prunedLayoutMakesRoomForItsChild_data()
{
    QTest::addColumn<QList<quint32>>("windows");
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QStringList>("changes"); // of the main splitter, in order
    QTest::addColumn<QString>("expected");
    // Horizontal 1 holds window 10 and vertical 2, which holds horizontal 3 alone.
    QTest::newRow("beside a window")
        << QList<quint32>{10, 11, 12} << QList<QByteArray>{arrangementBytes(1, 1, 1, 1, 10, 1.0), arrangementBytes(0, 1, 0, 2, 2, 3.0),
                             arrangementBytes(1, 2, 2, 2, 3, 1.0), arrangementBytes(1, 3, 1, 1, 11, 1.0),
                             arrangementBytes(0, 3, 0, 1, 12, 1.0)}
        << QStringList{"added 3", "taken away 2", "unnecessary 2"} << QStringLiteral("H[10:1,H[11:1,12:1]:3]");
    // Horizontal 1 holds vertical 2 alone: once 2 is taken away, 1 holds one splitter and is
    // unnecessary in turn (the manager answers at once, taking 3 out to be the main layout).
    QTest::newRow("alone in the main splitter")
        << QList<quint32>{11, 12} << QList<QByteArray>{arrangementBytes(1, 1, 1, 2, 2, 1.0), arrangementBytes(1, 2, 2, 2, 3, 1.0),
                             arrangementBytes(1, 3, 1, 1, 11, 1.0), arrangementBytes(0, 3, 0, 1, 12, 1.0)}
        << QStringList{"added 3", "taken away 2", "taken away 3", "unnecessary 1", "unnecessary 2"}
        << QStringLiteral("H[11:1,12:1]");
}

// Entering the arrangement mode prunes a splitter that holds a single splitter: the child comes
// into its place first, then the emptied splitter goes, then it is reported; the windows stay.
void TstLayoutManager::prunedLayoutMakesRoomForItsChild()
{
    QFETCH(QList<quint32>, windows);
    QFETCH(QList<QByteArray>, records);
    QFETCH(QStringList, changes);
    QFETCH(QString, expected);
    WindowArea area(m_fixture->context());
    for (quint32 number : windows)
        area.addWindow(number);
    for (const QByteArray &record : records)
        area.receive(record);
    area.showAll();
    auto *main = dynamic_cast<LiniarLayout *>(area.manager->mainLayout());
    QVERIFY(main);
    QStringList seen;
    QObject recorder; // goes before the area, and its connections with it
    connect(main, &LiniarLayout::notifyWidgetChanges, &recorder,
            [&seen](uint id, krsGlobals::WidgetType, krsGlobals::ChangeType change, uint) {
                if (change == krsGlobals::WidgetAdded)
                    seen << QStringLiteral("added %1").arg(id);
                else if (change == krsGlobals::WidgetTakenAway)
                    seen << QStringLiteral("taken away %1").arg(id);
            });
    connect(main, &LiniarLayout::layoutIsUnnecessary, &recorder,
            [&seen](uint id) { seen << QStringLiteral("unnecessary %1").arg(id); });
    area.manager->toggleSplitterHandleState();
    QCOMPARE(seen, changes);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(describe(area.manager->mainLayout()), expected);
    for (quint32 number : {11u, 12u})
        QVERIFY(area.window(number)->isVisible());
    area.manager->toggleSplitterHandleState();
    verifyMaps(area, false);
}

// A splitter left with one window by a drag is dissolved into its parent; a parent that then
// holds that window alone is dissolved in turn.
void TstLayoutManager::dissolvingGoesOnUpwards()
{
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u}, {arrangementBytes(1, 1, 1, 1, 10, 1.0),
                                   arrangementBytes(0, 1, 0, 2, 2, 3.0),
                                   arrangementBytes(1, 2, 2, 2, 3, 1.0),
                                   arrangementBytes(1, 3, 2, 1, 11, 1.0),
                                   arrangementBytes(0, 3, 0, 1, 12, 1.0)});
    area.showAll();
    QCOMPARE(describe(area.manager->mainLayout()), QStringLiteral("H[10:1,V[V[11:1,12:1]:1]:3]"));
    area.manager->processMoveWidget(area.window(12), area.window(10), krsGlobals::RightDropArea, false);
    QTRY_VERIFY(!area.manager->layoutNumbers().contains(3));
    QVERIFY(!area.manager->layoutNumbers().contains(2));
    QCOMPARE(describe(area.manager->mainLayout()), QStringLiteral("H[10:0.5,12:0.5,11:3]"));
    verifyMaps(area);
}

void TstLayoutManager::looseWindowsAreCollected()
{
    WindowArea area(m_fixture->context());
    for (quint32 number = 10; number < 17; ++number)
        area.addWindow(number);
    area.receive(arrangementBytes(1, 1, 1, 1, 10, 1.0));
    area.showAll();
    // Six windows no record places: more than five, so a tab layout for loose editor windows
    // joins the end of the main layout; these windows are no editors and go into the main one.
    LayoutInterface *main = area.manager->mainLayout();
    QCOMPARE(main->widgetCount(), 8);
    LayoutInterface *loose = area.manager->looseTabLayout();
    QVERIFY(loose && loose != main);
    QCOMPARE(loose->layoutType(), int(krsGlobals::TabLayout));
    QCOMPARE(main->indexOfChild(loose->widgetId(), krsGlobals::LayoutWidget), 1);
    QCOMPARE(main->sizeFactor(1), 0.0);
    for (int i = 2; i < 8; ++i)
        QCOMPARE(main->sizeFactor(i), 0.25);
    verifyMaps(area);
}

void TstLayoutManager::looseTabLayoutCanGo_data()
{
    QTest::addColumn<bool>("merged");
    QTest::newRow("arrangement deleted") << false;
    QTest::newRow("dropped on a tab layout") << true;
}

// The tab layout made for loose windows goes with the arrangement or into another tab layout:
// the manager forgets it and the windows stay to be placed again.
void TstLayoutManager::looseTabLayoutCanGo()
{
    QFETCH(bool, merged);
    const QList<QByteArray> records = {arrangementBytes(1, 1, 1, 1, 10, 1.0),
                                       arrangementBytes(0, 1, 0, 2, 2, 1.0),
                                       arrangementBytes(1, 2, 3, 0, 0, 0.0),
                                       arrangementBytes(0, 2, 0, 1, 11, 1.0)};
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u}, records);
    area.showAll();
    LayoutInterface *loose = area.manager->looseTabLayout();
    QVERIFY(loose && loose != area.manager->mainLayout() && loose != area.manager->layout(2));
    QPointer<QObject> looseObject = loose->object();
    if (merged) {
        area.manager->processMoveWidget(loose->widget(), area.manager->layout(2)->widget(),
                                        krsGlobals::CentreDropArea, false);
    } else {
        area.receive(arrangementBytes(2, 0, 0, 0, 0, 0.0));
        for (const QByteArray &record : records)
            area.receive(record);
    }
    QTRY_VERIFY(looseObject.isNull());
    QVERIFY(!area.manager->looseTabLayout()
            || area.manager->looseTabLayout() == area.manager->mainLayout());
    area.addWindow(18);
    area.manager->showAllWidgets(true);
    QCOMPARE(area.windows.size(), 9);
    verifyMaps(area);
}

void TstLayoutManager::programTabStaysAWindow_data()
{
    QTest::addColumn<QList<quint32>>("windows");
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("expected");
    // Window 30 is the program tab.
    QTest::newRow("left alone in a nested splitter")
        << QList<quint32>{10, 11} << QList<QByteArray>{arrangementBytes(1, 1, 1, 1, 10, 1.0), arrangementBytes(0, 1, 0, 2, 2, 1.0),
                             arrangementBytes(1, 2, 2, 1, 11, 1.0), arrangementBytes(0, 2, 0, 1, 30, 1.0)}
        << "drag 11 right of 10" << QStringLiteral("H[10:0.5,11:0.5,30:1]");
    QTest::newRow("left alone in the main splitter")
        << QList<quint32>{10} << QList<QByteArray>{arrangementBytes(1, 1, 1, 1, 10, 1.0), arrangementBytes(0, 1, 0, 1, 30, 1.0)}
        << "drag 10 below 30" << QStringLiteral("V[30:0.5,10:0.5]");
    QTest::newRow("alone in the main splitter in edit mode")
        << QList<quint32>{} << QList<QByteArray>{arrangementBytes(1, 1, 1, 1, 30, 1.0)} << "edit mode"
        << QStringLiteral("H[30:1]");
}

// Whatever its class, a program tab is moved and kept as a window: it is never dissolved like a
// splitter, never becomes the main layout, and windows dropped beside it land in a layout.
void TstLayoutManager::programTabStaysAWindow()
{
    QFETCH(QList<quint32>, windows);
    QFETCH(QList<QByteArray>, records);
    QFETCH(QString, gesture);
    QFETCH(QString, expected);
    WindowArea area(m_fixture->context());
    for (quint32 number : windows)
        area.addWindow(number);
    QPointer<AppTabWindow> tab = area.addProgramTab(30);
    for (const QByteArray &record : records)
        area.receive(record);
    area.showAll();
    if (gesture == QLatin1String("drag 11 right of 10"))
        area.manager->processMoveWidget(area.window(11), area.window(10), krsGlobals::RightDropArea, false);
    else if (gesture == QLatin1String("drag 10 below 30"))
        area.manager->processMoveWidget(area.window(10), tab, krsGlobals::BottomDropArea, false);
    else
        area.manager->toggleSplitterHandleState();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(tab);
    QCOMPARE(area.manager->mainLayout()->widgetType(), int(krsGlobals::LayoutWidget));
    QCOMPARE(describe(area.manager->mainLayout()), expected);
    verifyMaps(area);
    if (gesture == QLatin1String("edit mode")) {
        area.manager->toggleSplitterHandleState();
        const QList<ZWQwlayout *> exported = area.manager->layoutReferenceList();
        QCOMPARE(exported.size(), 1);
        QCOMPARE(recordBytes(exported.first()), arrangementBytes(1, 1, 1, 1, 30, 1.0));
    }
}

void TstLayoutManager::dragAndDropWithMouse()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    XTestPointer &pointer = screen.pointer();
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u}, {arrangementBytes(1, 1, 1, 1, 10, 1.0),
                                   arrangementBytes(0, 1, 0, 1, 11, 1.0),
                                   arrangementBytes(0, 1, 0, 1, 12, 1.0)});
    area.manager->setGeometry(0, 0, 1200, 500);
    area.showAll();
    QVERIFY(QTest::qWaitForWindowExposed(area.manager.get()));
    area.manager->toggleSplitterHandleState();
    InteractiveWindow *source = area.window(10);
    InteractiveWindow *target = area.window(12);
    QTRY_VERIFY(source->liftRect().isValid());

    // Side drop: window 10 onto the left half of window 12 (a horizontal splitter already).
    auto drag = [&](InteractiveWindow *from, QWidget *onto, QPoint (*at)(QWidget *)) {
        QVERIFY(dragWithPointer(pointer, area.manager.get(), from->mapToGlobal(from->liftRect().center()),
                                [onto, at] { return onto->mapToGlobal(at(onto)); }));
    };
    drag(source, target, [](QWidget *onto) { return QPoint(20, onto->height() / 2); });
    QVERIFY(!source->isHidden());
    QCOMPARE(describe(area.manager->mainLayout()).left(2), QStringLiteral("H["));
    QCOMPARE(area.manager->mainLayout()->indexOfChild(10, krsGlobals::WindowWidget) + 1,
             area.manager->mainLayout()->indexOfChild(12, krsGlobals::WindowWidget));
    verifyMaps(area);
    QTRY_VERIFY(onScreen({source, target, area.window(11)}));
    const QImage shot = area.manager->grab().toImage();
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/layoutmanager_sidedrop.png")));

    // Centre drop: window 11 onto the middle of window 12 makes a tab layout of both.
    QTRY_VERIFY(area.window(11)->liftRect().isValid());
    drag(area.window(11), target, [](QWidget *onto) { return QPoint(onto->width() / 2, onto->height() / 2); });
    QVERIFY2(describe(area.manager->mainLayout()).contains(QStringLiteral("T[12,11]")),
             qPrintable(describe(area.manager->mainLayout())));
    verifyMaps(area);
    // The new tab layout shows its last tab, window 11.
    QWidget *tabs = area.manager->layout(area.manager->windowToLayout().value(12))->widget();
    QTRY_VERIFY(onScreen({source, tabs, area.window(11)}));
    QVERIFY(area.manager->grab().toImage().save(artefactFolder() + QStringLiteral("/layoutmanager_centredrop.png")));
    area.manager->toggleSplitterHandleState();
}

// A design that gives the handles no width of their own: the handle takes none, and a person can
// still take it with the pointer and move the windows' border.
void TstLayoutManager::handleOfNoWidthStillDrags()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    XTestPointer &pointer = screen.pointer();
    GlobalContext *context = m_fixture->context();
    const QByteArray kept(context->designModel().getPackage(), context->designModel().recordSize());
    QByteArray narrow = kept;
    const double none = 0.0;
    std::memcpy(narrow.data() + 448, &none, sizeof none);
    DesignModel narrowDesign(narrow.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &narrowDesign, true);
    const auto restore = qScopeGuard([&] {
        DesignModel restored(kept.constData(), context);
        context->setModel(GlobalContext::ElementDesign, &restored, true);
    });

    WindowArea area(context);
    area.arrange({10u, 11u}, {arrangementBytes(1, 1, 1, 1, 10, 1.0), arrangementBytes(0, 1, 0, 1, 11, 1.0)});
    area.manager->setGeometry(0, 0, 900, 400);
    area.showAll();
    QVERIFY(QTest::qWaitForWindowExposed(area.manager.get()));
    auto *main = dynamic_cast<LiniarLayout *>(area.manager->mainLayout());
    QVERIFY(main);
    QCOMPARE(main->handleWidth(), 0);
    QTRY_VERIFY(main->sizes().value(0) > 200);
    const int before = main->sizes().value(0);
    QSignalSpy moved(main, &LiniarLayout::splitterMoveFinished);

    // The border between the two windows, where a person looks for it.
    const QPoint border = main->mapToGlobal(QPoint(area.window(11)->geometry().left(), main->height() / 2));
    pointer.moveTo(border);
    QTest::qWait(50);
    pointer.press();
    for (int step = 1; step <= 10; ++step) {
        pointer.moveTo(border + QPoint(12 * step, 0));
        QTest::qWait(30);
    }
    pointer.release();
    QTRY_COMPARE(moved.count(), 1);
    const int after = main->sizes().value(0);
    QVERIFY2(after >= before + 100, qPrintable(QStringLiteral("%1 px -> %2 px").arg(before).arg(after)));
    QVERIFY(main->storedFactors().value(0) > main->storedFactors().value(1));
}

// In arrangement mode tabs are dragged out of their bar by their markers, beside a window and into
// a new tab layout, and a whole tab layout by its handle, each with the real pointer; the tree,
// the screen and the records sent back follow every drop.
void TstLayoutManager::tabAndLayoutDragsWithMouse()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    XTestPointer &pointer = screen.pointer();
    WindowArea area(m_fixture->context());
    area.arrange({10u, 11u, 12u, 13u}, {arrangementBytes(1, 1, 1, 1, 10, 1.0),
                                        arrangementBytes(0, 1, 0, 2, 2, 1.0),
                                        arrangementBytes(1, 2, 3, 0, 0, 0.0),
                                        arrangementBytes(0, 2, 0, 1, 11, 1.0),
                                        arrangementBytes(0, 2, 0, 1, 12, 1.0),
                                        arrangementBytes(0, 2, 0, 1, 13, 1.0)});
    area.manager->setGeometry(0, 0, 1200, 500);
    area.showAll();
    QVERIFY(QTest::qWaitForWindowExposed(area.manager.get()));
    LayoutManager &manager = *area.manager;
    auto *tabs = dynamic_cast<TabLayout *>(manager.layout(2));
    QVERIFY(tabs);
    QCOMPARE(describe(manager.mainLayout()), QStringLiteral("H[10:1,T[11,12,13]:1]"));
    QSignalSpy structure(&manager, &LayoutManager::notifyStructureChanged);
    auto exportedBytes = [&] {
        QList<QByteArray> bytes;
        for (const ZWQwlayout *record : manager.layoutReferenceList())
            bytes << recordBytes(record).toHex();
        return bytes;
    };
    auto hex = [](const QList<QByteArray> &records) {
        QList<QByteArray> bytes;
        for (const QByteArray &record : records)
            bytes << record.toHex();
        return bytes;
    };
    auto markerOf = [&](int index) -> QPoint {
        TabBarItem *item = tabs->tabBar()->itemAt(index);
        if (!item || !item->dragMarkerRect().isValid())
            return QPoint();
        return item->mapToGlobal(item->dragMarkerRect().center());
    };

    // A tab dragged out and let go where nothing takes it comes back to its place.
    manager.toggleSplitterHandleState();
    QTRY_VERIFY(!markerOf(2).isNull());
    QVERIFY(dragWithPointer(pointer, &manager, markerOf(2), [] { return QPoint(1250, 780); }));
    QCOMPARE(describe(manager.mainLayout()), QStringLiteral("H[10:1,T[11,12,13]:1]"));
    QTRY_VERIFY(onScreen({area.window(10), tabs, tabs->widget(2)}));
    verifyMaps(area);

    // The tab of window 12 dragged onto the lower half of window 10: a vertical splitter takes
    // window 10's place and holds both, each with half of its share.
    QTRY_VERIFY(!markerOf(1).isNull());
    InteractiveWindow *window10 = area.window(10);
    QVERIFY(dragWithPointer(pointer, &manager, markerOf(1), [window10] {
        return window10->mapToGlobal(QPoint(window10->width() / 2, window10->height() * 3 / 4));
    }));
    QCOMPARE(describe(manager.mainLayout()), QStringLiteral("H[V[10:0.5,12:0.5]:1,T[11,13]:1]"));
    QCOMPARE(tabs->count(), 2);
    QTRY_VERIFY(onScreen({area.window(10), area.window(12), tabs, manager.layout(3)->widget()}));
    verifyMaps(area);
    QVERIFY(manager.grab().toImage().save(artefactFolder() + QStringLiteral("/layoutmanager_tabdragout.png")));
    structure.clear();
    manager.toggleSplitterHandleState();
    QCOMPARE(structure.count(), 1);
    QCOMPARE(exportedBytes(), hex({arrangementBytes(1, 1, 1, 2, 3, 1.0), arrangementBytes(1, 3, 2, 1, 10, 0.5),
                                   arrangementBytes(0, 3, 0, 1, 12, 0.5), arrangementBytes(0, 1, 0, 2, 2, 1.0),
                                   arrangementBytes(1, 2, 3, 0, 0, 0.0), arrangementBytes(0, 2, 0, 1, 11, 1.0),
                                   arrangementBytes(0, 2, 0, 1, 13, 1.0)}));

    // The whole tab layout dragged by its handle onto the top of window 10: it goes above
    // window 10 in the vertical splitter, the horizontal one left with a single child is dissolved
    // and the vertical splitter becomes the main layout.
    manager.toggleSplitterHandleState();
    QTRY_VERIFY(tabs->dragHandleRect().isValid());
    QVERIFY(dragWithPointer(pointer, &manager, tabs->mapToGlobal(tabs->dragHandleRect().center()),
                            [window10] { return window10->mapToGlobal(QPoint(window10->width() / 2, 30)); }));
    QTRY_VERIFY2(!manager.layoutNumbers().contains(1), qPrintable(describe(manager.mainLayout())));
    QCOMPARE(describe(manager.mainLayout()), QStringLiteral("V[T[11,13]:0.25,10:0.25,12:0.5]"));
    QTRY_VERIFY(onScreen({area.window(10), area.window(12), tabs, manager.mainLayout()->widget()}));
    verifyMaps(area);
    QVERIFY(manager.grab().toImage().save(artefactFolder() + QStringLiteral("/layoutmanager_layoutdrag.png")));
    structure.clear();
    manager.toggleSplitterHandleState();
    QCOMPARE(structure.count(), 1);
    QCOMPARE(exportedBytes(), hex({arrangementBytes(1, 3, 2, 2, 2, 0.25), arrangementBytes(1, 2, 3, 0, 0, 0.0),
                                   arrangementBytes(0, 2, 0, 1, 11, 1.0), arrangementBytes(0, 2, 0, 1, 13, 1.0),
                                   arrangementBytes(0, 3, 0, 1, 10, 0.25), arrangementBytes(0, 3, 0, 1, 12, 0.5)}));

    // The tab of window 13 dragged into the middle of window 12: a new tab layout, numbered with
    // the smallest free number, takes window 12's place and holds window 12, then window 13.
    manager.toggleSplitterHandleState();
    QTRY_VERIFY(!markerOf(1).isNull());
    InteractiveWindow *window12 = area.window(12);
    QVERIFY(dragWithPointer(pointer, &manager, markerOf(1), [window12] {
        return window12->mapToGlobal(QPoint(window12->width() / 2, window12->height() / 2));
    }));
    QCOMPARE(describe(manager.mainLayout()), QStringLiteral("V[T[11]:0.25,10:0.25,T[12,13]:0.5]"));
    QVERIFY(manager.layoutNumbers().contains(1));
    QTRY_VERIFY(onScreen({area.window(10), area.window(11), area.window(13), tabs, manager.layout(1)->widget()}));
    verifyMaps(area);
    QVERIFY(manager.grab().toImage().save(artefactFolder() + QStringLiteral("/layoutmanager_tabdragin.png")));
    structure.clear();
    manager.toggleSplitterHandleState();
    QCOMPARE(structure.count(), 1);
    QCOMPARE(exportedBytes(), hex({arrangementBytes(1, 3, 2, 2, 2, 0.25), arrangementBytes(1, 2, 3, 0, 0, 0.0),
                                   arrangementBytes(0, 2, 0, 1, 11, 1.0), arrangementBytes(0, 3, 0, 1, 10, 0.25),
                                   arrangementBytes(0, 3, 0, 2, 1, 0.5), arrangementBytes(1, 1, 3, 0, 0, 0.0),
                                   arrangementBytes(0, 1, 0, 1, 12, 1.0), arrangementBytes(0, 1, 0, 1, 13, 1.0)}));
}

KRS_TEST_MAIN_XVFB(TstLayoutManager)
#include "tst_layoutmanager.moc"
