#include "krstest.h"

#include "contextfixture.h"

#include "model/colormodel.h"
#include "model/designfile.h"
#include "model/designmodel.h"
#include "model/fontmodel.h"
#include "model/krscon.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "view/elements/styledbutton.h"
#include "view/windows/focusmanager.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"
#include "view/windows/tabwidget.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of the area have the colour (within a small tolerance).
int pixelsOf(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && near(image.pixelColor(x, y), colour, 6))
                ++count;
    return count;
}

// The loaded element design with some values changed, installed by install(); the loaded one
// comes back when it goes, whichever way the test ends.
class ChangedDesign
{
public:
    explicit ChangedDesign(GlobalContext *context) : m_context(context)
    {
        const DesignModel &loaded = context->designModel();
        m_original = QByteArray(loaded.getPackage(), int(loaded.lenc()));
        m_changed = m_original;
    }
    ~ChangedDesign() { install(m_original); }
    ChangedDesign &setDouble(int offset, double value)
    {
        std::memcpy(m_changed.data() + offset, &value, sizeof value);
        return *this;
    }
    ChangedDesign &setByte(int offset, quint8 value)
    {
        m_changed[offset] = char(value);
        return *this;
    }
    void install() { install(m_changed); }

private:
    void install(const QByteArray &bytes)
    {
        DesignModel design(bytes.constData(), m_context);
        m_context->setModel(GlobalContext::ElementDesign, &design, true);
    }

    GlobalContext *m_context;
    QByteArray m_original;
    QByteArray m_changed;
};

} // namespace

class TstTabBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paintsThroughTheRenderer();
    void insertsPlaceEveryTab_data();
    void insertsPlaceEveryTab();
    void emptyBarAsksFiveMillimetres();
    void designChangeLaysTheBarOut();
    void designZeroesAreTaken();
    void dragMarkerOnlyWhenAskedFor();
    void fontChangeRenewsTheMinimumWidth();
    void tabIconFollowsTheIconScale();
    void designChangeRaisesTheBandToTheIcon();
    void movedTabLeavesNoNeighbourMarked();
    void removalLeavesOneTabMarked_data();
    void removalLeavesOneTabMarked();
    void tabsAreLaidOutAlongTheRow_data();
    void bandIsFilledWithItsColourAndStroked_data();
    void bandIsFilledWithItsColourAndStroked();
    void tabsAreLaidOutAlongTheRow();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstTabBar::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), 0.25, 0.25);
    m_fixture->context()->loadModels();
}

void TstTabBar::paintsThroughTheRenderer()
{
    GlobalContext *context = m_fixture->context();
    TabBar bar(context, 1, nullptr);
    bar.insertTab(0, QStringLiteral("Kunden"), QString(), false, nullptr);
    bar.insertTab(1, QStringLiteral("Aufträge"), QString(), true, nullptr);
    bar.insertTab(2, QStringLiteral("Lager"), QString(), false, nullptr);
    bar.setCurrentIndex(0);
    bar.resize(600, bar.barHeight());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QImage shot = bar.grab().toImage();
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/tabbar_renderer.png")));

    ColorModel &colours = context->colorModel();
    const QColor current = colours.color(-85, -1);
    const QColor normal = colours.color(-12, -1);
    // A point of each body left of its text, half way down the text.
    auto bodyPoint = [&](int index) {
        TabBarItem *item = bar.itemAt(index);
        const int x = item->x() + item->cornerRadius() + 2;
        return item->mapTo(&bar, QPoint(x - item->x(), item->rowHeight() / 2 + item->cornerRadius()));
    };
    const QColor currentBody = shot.pixelColor(bodyPoint(0));
    const QColor otherBody = shot.pixelColor(bodyPoint(2));
    QVERIFY2(near(currentBody, current, 40), qPrintable(currentBody.name() + QLatin1Char(' ') + current.name()));
    QVERIFY2(near(otherBody, normal, 40), qPrintable(otherBody.name() + QLatin1Char(' ') + normal.name()));
    QVERIFY(currentBody != otherBody);

    // The close symbol is the renderer's, in the symbol fill colour of the design.
    TabBarItem *closable = bar.itemAt(1);
    const QRect close = QRect(closable->mapTo(&bar, closable->closeRect().topLeft()), closable->closeRect().size());
    QVERIFY2(pixelsOf(shot, close, colours.color(-70, -1)) >= 4, qPrintable(colours.color(-70, -1).name()));

    // The base band under the tabs carries the current tab's colour from edge to edge.
    const int bandY = bar.height() - 2;
    QVERIFY(near(shot.pixelColor(bar.width() / 2, bandY), current, 40));

    // The keyboard focus is shown by the renderer's focus frame around the text part.
    TabBarItem *first = bar.itemAt(0);
    const QImage before = first->grab().toImage();
    QVERIFY(first->takeFocus(Qt::TabFocusReason));
    QCOMPARE(first->focusPart(), 0);
    first->repaint();
    const QImage focused = first->grab().toImage();
    QVERIFY(focused.save(artefactFolder() + QStringLiteral("/tabbar_focus.png")));
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            changed += before.pixel(x, y) != focused.pixel(x, y) ? 1 : 0;
    // A frame round the text, not a repaint of the whole tab.
    QVERIFY2(changed > first->width() && changed < before.width() * before.height() / 2,
             qPrintable(QString::number(changed)));
}

void TstTabBar::insertsPlaceEveryTab_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("appended") << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("in front") << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("mixed") << QList<int>{0, 1, 1, 0, 3, 5};
}

void TstTabBar::insertsPlaceEveryTab()
{
    QFETCH(QList<int>, positions);
    TabBar bar(m_fixture->context(), 1, nullptr);
    bar.resize(2000, 40);
    bar.show();
    QSignalSpy changed(&bar, &TabBar::currentChanged);
    for (int i = 0; i < positions.size(); ++i) {
        QCOMPARE(bar.insertTab(positions.at(i), QStringLiteral("Seite %1").arg(i), QString(), i % 2 == 1, nullptr),
                 positions.at(i));
        // Each inserted tab is the current one, and the only one so marked.
        QCOMPARE(bar.currentIndex(), positions.at(i));
        QCOMPARE(changed.last().first().toInt(), positions.at(i));
        int marked = 0;
        for (int t = 0; t < bar.count(); ++t)
            marked += bar.itemAt(t)->isCurrent() ? 1 : 0;
        QCOMPARE(marked, 1);
        // Neighbours overlap by their rounded corners; the first starts at the corner radius.
        QCOMPARE(bar.itemAt(0)->x(), bar.itemAt(0)->cornerRadius());
        int total = 0;
        for (int t = 0; t < bar.count(); ++t) {
            TabBarItem *item = bar.itemAt(t);
            QCOMPARE(item->index(), t);
            if (t > 0)
                QCOMPARE(item->x(), bar.itemAt(t - 1)->nextX());
            total += item->fullWidth() + (t > 0 ? item->gapWidth() : 0);
        }
        QCOMPARE(bar.total(), total);
        QCOMPARE(bar.focusManager()->count(), bar.count());
    }
}

// A bar without tabs has no minimum of its own yet: it asks for 5 mm by 5 mm.
void TstTabBar::emptyBarAsksFiveMillimetres()
{
    TabBar bar(m_fixture->context(), 1, nullptr);
    QCOMPARE(bar.minimumSizeHint(), m_fixture->context()->mmToPixelSize(5.0, 5.0));
    bar.insertTab(0, QStringLiteral("Kunden"), QString(), false, nullptr);
    QCOMPARE(bar.minimumSizeHint(), QSize(bar.itemAt(0)->shortWidth(), bar.barHeight()));
}

// A design with a wider gap between the tabs makes the row longer without changing the bar's
// height: the bar is laid out again and shows its scroll buttons once the tabs no longer fit.
void TstTabBar::designChangeLaysTheBarOut()
{
    GlobalContext *context = m_fixture->context();
    const DesignModel &loaded = context->designModel();
    QVERIFY(loaded.lenc() > 0);
    const QByteArray original(loaded.getPackage(), int(loaded.lenc()));
    TabBar bar(context, 1, nullptr);
    for (int i = 0; i < 6; ++i)
        bar.insertTab(i, QStringLiteral("Seite %1").arg(i), QString(), false, nullptr);
    const int before = bar.total();
    bar.resize(before + 4, bar.barHeight());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(!bar.scrollButtonsShown());

    const int height = bar.barHeight();
    QByteArray wider = original;
    const double millimetres = 4.0;
    std::memcpy(wider.data() + 392, &millimetres, sizeof millimetres);
    DesignModel widerDesign(wider.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &widerDesign, true);
    QTRY_VERIFY(bar.total() > before + 4);
    QCOMPARE(bar.barHeight(), height);
    QTRY_VERIFY(bar.scrollButtonsShown());

    DesignModel restored(original.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &restored, true);
}

// A tab's icon is sized by the client configuration's icon scale, not by its font scale: a
// configuration that doubles the icons and keeps the fonts gives twice the design's icon size.
void TstTabBar::tabIconFollowsTheIconScale()
{
    GlobalContext *context = m_fixture->context();
    const KrsCon &loaded = context->krsCon();
    QVERIFY(loaded.lenc() > 0);
    const QByteArray original(loaded.getPackage(), int(loaded.lenc()));
    QByteArray scaled = original;
    const double fontScale = 1.0;
    const double iconScale = 2.0;
    std::memcpy(scaled.data() + 16, &fontScale, sizeof fontScale);
    std::memcpy(scaled.data() + 24, &iconScale, sizeof iconScale);
    KrsCon configuration(scaled.constData());
    context->setModel(GlobalContext::ClientConfiguration, &configuration, true);

    const DesignModel &design = context->designModel();
    double iconMm = design.value<double>(440);
    if (!(iconMm > 0))
        iconMm = design.value<double>(328);
    QVERIFY(iconMm > 0);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    TabBar bar(context, 1, nullptr);
    bar.insertTab(0, QStringLiteral("Kunden"), QString(), QIcon(picture), false, nullptr);
    const int expected = int(iconScale * context->mmToPixelX(iconMm));
    const QSize shown = bar.itemAt(0)->iconRect().size();

    KrsCon restored(original.constData());
    context->setModel(GlobalContext::ClientConfiguration, &restored, true);
    QCOMPARE(shown, QSize(expected, expected));
}

// A design without an icon size, corner radius or frame width gives tabs without room for an
// icon and with square corners, as it says.
void TstTabBar::designZeroesAreTaken()
{
    GlobalContext *context = m_fixture->context();
    const DesignModel &loaded = context->designModel();
    const QByteArray original(loaded.getPackage(), int(loaded.lenc()));
    QByteArray zeroes = original;
    const double none = 0.0;
    for (int offset : {328, 424, 432, 440})
        std::memcpy(zeroes.data() + offset, &none, sizeof none);
    DesignModel design(zeroes.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &design, true);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    TabBar bar(context, 1, nullptr);
    bar.insertTab(0, QStringLiteral("Kunden"), QString(), QIcon(picture), false, nullptr);
    const QSize icon = bar.itemAt(0)->iconRect().size();
    const int radius = bar.itemAt(0)->cornerRadius();
    DesignModel restored(original.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &restored, true);
    QCOMPARE(icon, QSize(0, 0));
    QCOMPARE(radius, 0);
}

// The marker that lifts a tab in the arrangement mode stands only as long as it is asked for:
// a repaint that does not ask for it takes it away, also while the bar is in that mode.
void TstTabBar::dragMarkerOnlyWhenAskedFor()
{
    TabBar bar(m_fixture->context(), 1, nullptr);
    bar.insertTab(0, QStringLiteral("Kunden"), QString(), false, nullptr);
    TabBarItem *item = bar.itemAt(0);
    item->setBlocked(true);
    item->requestDragMarker();
    item->grab();
    QVERIFY(!item->dragMarkerRect().isNull());
    item->grab();
    QVERIFY(item->dragMarkerRect().isNull());
}

// Larger fonts alone make the first tab's short form wider: the bar's minimum follows it.
void TstTabBar::fontChangeRenewsTheMinimumWidth()
{
    GlobalContext *context = m_fixture->context();
    const QByteArray original = DesignFile::read(DesignFile::builtInPath(DesignFile::Fonts)).record;
    QVERIFY(!original.isEmpty());
    TabBar bar(context, 1, nullptr);
    bar.insertTab(0, QStringLiteral("Kundenstamm"), QString(), false, nullptr);
    bar.insertTab(1, QStringLiteral("Lieferanten"), QString(), false, nullptr);
    const int before = bar.minimumSizeHint().width();
    QCOMPARE(before, bar.itemAt(0)->shortWidth());

    QByteArray larger = original;
    for (int position = 0; position < 20; ++position) {
        double height = 0.0;
        std::memcpy(&height, larger.constData() + 216 + 8 * position, sizeof height);
        height *= 2.0;
        std::memcpy(larger.data() + 216 + 8 * position, &height, sizeof height);
    }
    FontModel largerFonts(larger.constData(), context);
    context->setModel(GlobalContext::Fonts, &largerFonts, true);
    QTRY_VERIFY(bar.itemAt(0)->shortWidth() > before);
    QCOMPARE(bar.minimumSizeHint().width(), bar.itemAt(0)->shortWidth());

    FontModel restored(original.constData(), context);
    context->setModel(GlobalContext::Fonts, &restored, true);
}

// A design with larger tab icons raises the band's top to the first tab's new icon height, as a
// font or configuration change does.
void TstTabBar::designChangeRaisesTheBandToTheIcon()
{
    GlobalContext *context = m_fixture->context();
    const DesignModel &loaded = context->designModel();
    const QByteArray original(loaded.getPackage(), int(loaded.lenc()));
    QPixmap picture(16, 16);
    picture.fill(Qt::darkGreen);
    TabBar bar(context, 1, nullptr);
    bar.insertTab(0, QStringLiteral("Kunden"), QString(), QIcon(picture), false, nullptr);
    bar.insertTab(1, QStringLiteral("Lager"), QString(), false, nullptr);
    bar.resize(600, bar.barHeight());

    QByteArray larger = original;
    const double millimetres = 12.0;
    for (int offset : {328, 440})
        std::memcpy(larger.data() + offset, &millimetres, sizeof millimetres);
    DesignModel largerDesign(larger.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &largerDesign, true);
    TabBarItem *first = bar.itemAt(0);
    const int rowHeight = std::max(first->rowHeight(), first->iconRect().height());
    const bool iconTaller = first->iconRect().height() > first->rowHeight();
    const int bandTop = int(bar.outline().boundingRect().top());

    DesignModel restored(original.constData(), context);
    context->setModel(GlobalContext::ElementDesign, &restored, true);
    QVERIFY(iconTaller);
    QCOMPARE(bandTop, rowHeight);
}

// A tab dragged to the right lands one place before the tab it was dropped on; the tab that the
// preview had marked current and its right neighbour no longer draw a current neighbour's foot.
void TstTabBar::movedTabLeavesNoNeighbourMarked()
{
    GlobalContext *context = m_fixture->context();
    ChangedDesign rounded(context);
    rounded.setDouble(424, 1.5).setDouble(392, 0.5).install();
    TabBar bar(context, 1, nullptr);
    for (int i = 0; i < 5; ++i)
        bar.insertTab(i, QStringLiteral("Seite %1").arg(i), QString(), false, nullptr);
    bar.resize(2000, bar.barHeight());
    bar.setCurrentIndex(0);
    QList<QPainterPath> plain;
    for (int i = 0; i < 5; ++i)
        plain << bar.itemAt(i)->outline();
    TabBarItem *fourth = bar.itemAt(3);
    bar.previewMoveItem(0, 2);
    const bool footShown = fourth->outline() != plain.at(3);
    bar.moveItem(0, 1);
    const QPainterPath after = fourth->outline();
    const int current = bar.currentIndex();
    TabBarItem *atThree = bar.itemAt(3);
    QVERIFY(footShown);
    QCOMPARE(current, 1);
    QCOMPARE(atThree, fourth);
    QCOMPARE(after, plain.at(3));
}

void TstTabBar::removalLeavesOneTabMarked_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("expected");
    QTest::newRow("current removed in the middle") << 1 << 1 << 1;
    QTest::newRow("current right of the removed") << 3 << 1 << 1;
    QTest::newRow("current left of the removed") << 0 << 2 << 2;
    QTest::newRow("last removed, current first") << 0 << 3 << 2;
    QTest::newRow("last removed, current last") << 3 << 3 << 2;
}

// Whichever tab goes, the one that takes its place (or the one before the last) is current and
// no other tab stays marked.
void TstTabBar::removalLeavesOneTabMarked()
{
    QFETCH(int, current);
    QFETCH(int, removed);
    QFETCH(int, expected);
    TabBar bar(m_fixture->context(), 1, nullptr);
    for (int i = 0; i < 4; ++i)
        bar.insertTab(i, QStringLiteral("Seite %1").arg(i), QString(), false, nullptr);
    bar.resize(2000, bar.barHeight());
    bar.setCurrentIndex(current);
    QSignalSpy changed(&bar, &TabBar::currentChanged);
    bar.removeTab(removed);
    QCOMPARE(bar.currentIndex(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), expected);
    for (int t = 0; t < bar.count(); ++t)
        QCOMPARE(bar.itemAt(t)->isCurrent(), t == expected);
}

void TstTabBar::tabsAreLaidOutAlongTheRow_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("onScreen");
    QTest::addColumn<bool>("scrolls");
    // onScreen: the pages arrive one by one while the window is shown, as a server sends them.
    QTest::newRow("above the pages") << 1 << 700 << false << false;
    QTest::newRow("beside the pages") << 2 << 700 << false << false;
    QTest::newRow("above the pages, arriving on screen") << 1 << 700 << true << false;
    QTest::newRow("beside the pages, arriving on screen") << 2 << 700 << true << false;
    QTest::newRow("above the pages, too narrow") << 1 << 120 << true << true;
    QTest::newRow("beside the pages, too narrow") << 2 << 120 << true << true;
}

// A bar beside its pages keeps its row of tabs: whether they fit is a matter of the bar's width,
// as above the pages. Tabs that fit stand side by side from the corner radius on, all in view and
// without scroll buttons; tabs that do not fit get the buttons and the current tab stays in view.
void TstTabBar::tabsAreLaidOutAlongTheRow()
{
    QFETCH(int, orientation);
    QFETCH(int, width);
    QFETCH(bool, onScreen);
    QFETCH(bool, scrolls);
    // Pages belong to their owner and outlive the tab widget, which lets go of them as it goes.
    std::vector<std::unique_ptr<QWidget>> pages;
    TabWidget tabs(m_fixture->context(), 1, nullptr);
    tabs.setTabOrientation(orientation);
    tabs.resize(width, 200);
    const QStringList titles{QStringLiteral("Kunden"), QStringLiteral("Aufträge"), QStringLiteral("Lager")};
    auto addPages = [&] {
        for (const QString &title : titles) {
            pages.push_back(std::make_unique<QWidget>());
            QWidget *page = pages.back().get();
            page->setObjectName(title);
            tabs.addTab(page, title, QString(), false);
            if (onScreen)
                QCoreApplication::processEvents();
        }
    };
    if (!onScreen)
        addPages();
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    if (onScreen)
        addPages();
    TabBar *bar = tabs.tabBar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The button-state check stops its own timer: the bar has settled once it has run.
    QTRY_VERIFY(!bar->buttonStateTimer()->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage shot = tabs.grab().toImage();
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/tabbar_orientation%1_%2%3.png")
                                             .arg(orientation)
                                             .arg(width)
                                             .arg(onScreen ? QStringLiteral("_arriving") : QString())));

    QCOMPARE(bar->count(), titles.size());
    QCOMPARE(bar->scrollButtonsShown(), scrolls);
    for (StyledButton *button : {bar->infoButton(), bar->scrollLeftButton(), bar->scrollRightButton()})
        QCOMPARE(button->QWidget::isVisible(), scrolls);
    QWidget *view = bar->container()->parentWidget();
    auto inView = [&](int index) {
        TabBarItem *item = bar->itemAt(index);
        return QRect(item->mapTo(view, QPoint(0, 0)), item->size());
    };
    const QRect current = inView(bar->currentIndex());
    QVERIFY2(view->rect().contains(current),
             qPrintable(QStringLiteral("current tab at %1,%2 %3 wide in a view %4 wide")
                            .arg(current.x()).arg(current.y()).arg(current.width()).arg(view->width())));
    if (scrolls)
        return;
    QCOMPARE(inView(0).x(), bar->itemAt(0)->cornerRadius());
    for (int i = 0; i < bar->count(); ++i) {
        TabBarItem *item = bar->itemAt(i);
        QCOMPARE(item->text(), titles.at(i));
        QCOMPARE(item->width(), item->fullWidth());
        if (i > 0)
            QCOMPARE(item->x(), bar->itemAt(i - 1)->nextX());
        const QRect shown = inView(i);
        QVERIFY2(view->rect().contains(shown),
                 qPrintable(QStringLiteral("%1 at %2 %3 wide in a view %4 wide")
                                .arg(item->text()).arg(shown.x()).arg(shown.width()).arg(view->width())));
    }
}

void TstTabBar::bandIsFilledWithItsColourAndStroked_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("frameStyle"); // of the band; 0: no outline
    QTest::newRow("solid") << 1 << 1;
    QTest::newRow("gradient top to bottom") << int('e') << 1;
    QTest::newRow("pillow") << int('k') << 1;
    QTest::newRow("gloss band") << int('s') << 1;
    QTest::newRow("solid, without outline") << 1 << 0;
}

// Whatever pattern the design gives the current tab, the base band under the tabs is its one
// colour, with the outline in the border colour along its top when the design gives it one; above
// the band the bar's background shows untouched.
void TstTabBar::bandIsFilledWithItsColourAndStroked()
{
    QFETCH(int, pattern);
    QFETCH(int, frameStyle);
    GlobalContext *context = m_fixture->context();
    const double frame = 0.75;
    ChangedDesign design(context);
    design.setByte(125, quint8(pattern))
        .setByte(116, quint8(frameStyle))
        .setDouble(424, 1.0)
        .setDouble(432, frame)
        .install();

    TabBar bar(context, 1, nullptr);
    for (const QString &title : {QStringLiteral("Kunden"), QStringLiteral("Aufträge"), QStringLiteral("Lager")})
        bar.insertTab(bar.count(), title, QString(), false, nullptr);
    bar.resize(600, bar.barHeight());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QImage shot = bar.grab().toImage();
    QVERIFY(shot.save(artefactFolder()
                      + QStringLiteral("/tabbar_band_%1%2.png")
                            .arg(pattern)
                            .arg(frameStyle == 0 ? QStringLiteral("_without_outline") : QString())));

    ColorModel &colours = context->colorModel();
    const QColor band = colours.color(-85, -1);
    ZWQbcgrahm frameRecord;
    colours.setFrameColors(13, frameRecord);
    const QColor border = RecordColour::rgbAt(frameRecord, FrameRecord::Color2);
    QVERIFY(!near(band, border, 6));
    // Right of the last tab, which is current, the band's top edge runs a corner radius below
    // the top it rises to under that tab.
    TabBarItem *last = bar.itemAt(bar.count() - 1);
    QVERIFY(last->isCurrent());
    const int b = last->cornerRadius();
    const int edge = int(bar.outline().boundingRect().top()) + b;
    const int width = int(context->mmToPixelX(frame));
    QVERIFY(width >= 2);
    const QRect free(last->mapTo(&bar, QPoint(last->width(), 0)).x() + 2 * b, edge,
                     bar.width() - 2 * b - (last->mapTo(&bar, QPoint(last->width(), 0)).x() + 2 * b), 0);
    QVERIFY(free.width() > 100);
    const QRect stroke(free.left(), edge, free.width(), 1);
    QCOMPARE(pixelsOf(shot, stroke, frameStyle == 0 ? band : border), stroke.width());
    const int below = frameStyle == 0 ? edge : edge + width;
    const QRect inside(free.left(), below, free.width(), bar.height() - below);
    QVERIFY(inside.height() >= 4);
    QCOMPARE(pixelsOf(shot, inside, band), inside.width() * inside.height());

    // The bar without tabs is its background alone: the row above the band's edge is that.
    TabBar empty(context, 1, nullptr);
    empty.resize(bar.size());
    empty.show();
    QVERIFY(QTest::qWaitForWindowExposed(&empty));
    QCOMPARE(empty.size(), bar.size());
    const QImage background = empty.grab().toImage();
    int untouched = 0;
    for (int x = free.left(); x <= free.right(); ++x)
        untouched += near(shot.pixelColor(x, edge - 1), background.pixelColor(x, edge - 1), 6) ? 1 : 0;
    QVERIFY2(untouched == free.width(),
             qPrintable(QStringLiteral("%1 of %2 pixels above the band show the background; one shows %3 for %4")
                            .arg(untouched)
                            .arg(free.width())
                            .arg(shot.pixelColor(free.center().x(), edge - 1).name())
                            .arg(background.pixelColor(free.center().x(), edge - 1).name())));
}

KRS_TEST_MAIN(TstTabBar)
#include "tst_tabbar.moc"
