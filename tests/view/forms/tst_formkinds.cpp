// A form with a layout of every kind and every drawn element, sent by the test server to the
// program's real view on the test's own X server: a flow, a grid, an absolute grid with a
// selection area, a tab layout, and lines, paths, a composite graphic, a chart, an SVG picture,
// a clock, a status field, a text list, a picture fetched from the server's files and an icon of
// its icon store. Each is checked where it stands and by the pixels it paints; a chart bar and a grid cell are clicked with the real pointer and what the
// server receives is compared byte by byte. Then the server sends records whose counts and
// sizes lie, and pictures the server cannot give: the program reports what it refuses, goes on
// and keeps drawing. Screenshots of
// each step are kept in the build folder.
#include "krstest.h"

#include "formfieldrecords.h"
#include "formkindrecords.h"
#include "renderrecords.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testservericons.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/elements/gbild.h"
#include "view/elements/gchart.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innerabsgridlayout.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/forms/innertablayout.h"
#include "view/forms/selectionarea.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <memory>

using namespace FormKindRecords;
using TestRecords::setField;

namespace {

constexpr qint32 Window = 61;
enum Layouts : qint32 { Root = 1, Flow = 2, Grid = 3, AbsGrid = 4, Tabs = 5, ChartLayout = 6, Hostile = 7, Pictures = 8, Page = 31, PageContent = 41 };
enum Evsub : qint32 {
    LineNumber = 10, PathNumber, GrafNumber, ClockNumber, StatusNumber,
    ChartNumber = 20, SvgNumber = 21, TextListNumber = 22,
    GridCells = 30, AbsCells = 40, PictureNumber = 50, IconNumber = 51};
constexpr quint8 RectSourceType = 24;
constexpr quint8 ChartSourceType = 22;
constexpr int GridCellCount = 6;
constexpr quint8 PictureType = 15;
constexpr quint8 IconType = 23;
constexpr quint8 PictureSourceType = 18;
const QByteArray PictureName = "bild.png";
const QByteArray IconName = "stern";
// The picture's left half and right half, and the icon.
const QColor PictureLeft(250, 120, 0);
const QColor PictureRight(120, 0, 160);
const QColor IconColour(0, 120, 250);

const QColor GridColours[GridCellCount] = {QColor(200, 30, 30), QColor(30, 160, 30), QColor(30, 30, 200),
                                           QColor(200, 200, 30), QColor(30, 200, 200), QColor(200, 30, 200)};

Place at(qint32 layout, qint32 evsub, QRectF mm, bool active = false)
{
    Place place;
    place.window = Window;
    place.layout = layout;
    place.evsub = evsub;
    place.mm = mm;
    place.active = active;
    return place;
}

LayoutShape layoutShape(quint8 typ, qint32 layevnr, qint32 parent)
{
    LayoutShape shape;
    shape.typ = typ;
    shape.layevnr = layevnr;
    shape.parlayevnr = parent;
    shape.window = Window;
    return shape;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 40 x 20 pixels: twice as wide as high, its halves in two colours, so that the shown picture
// tells its aspect and its side.
QByteArray pictureFile()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(PictureLeft);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixelColor(x, y, PictureRight);
    }
    return png(image);
}

QByteArray iconFile()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(IconColour);
    return png(image);
}

QList<QByteArray> formRecords()
{
    QList<QByteArray> records = FormFieldRecords::formWindow(Window, "Formen", 160.0, 150.0);

    LayoutShape root = layoutShape(3, Root, 0);
    records << layout(root);

    // The flow: drawn elements side by side.
    LayoutShape flow = layoutShape(2, Flow, Root);
    records << layout(flow);
    records << line(at(Flow, LineNumber, QRectF(0, 0, 20, 12)), {{1, 1}, {19, 1}, {19, 11}, {1, 11}, {1, 1}}, Qt::red);
    records << path(at(Flow, PathNumber, QRectF(0, 0, 20, 12)),
                    {{21, {2, 2, 16, 8, 0, 0}}}, Qt::green);
    records << graf(at(Flow, GrafNumber, QRectF(0, 0, 24, 12)));
    records << grafBrush(Qt::blue) << grafRect(QRectF(1, 1, 10, 10)) << grafBrush(Qt::yellow)
            << grafRect(QRectF(12, 1, 10, 10), 3);
    records << clock(at(Flow, ClockNumber, QRectF(0, 0, 14, 14)), 3);
    records << statusField(at(Flow, StatusNumber, QRectF(0, 0, 0, 0)), QStringLiteral("Lager"), QStringLiteral("voll"));

    // The grid: six active cells of their own colours, three to a row.
    LayoutShape grid = layoutShape(13, Grid, Root);
    grid.spalten = 3;
    grid.grox = 0;
    records << layout(grid);
    for (int i = 0; i < GridCellCount; ++i)
        records << rect(at(Grid, GridCells + i, QRectF(0, 0, 12, 6), true), GridColours[i]);

    // The absolute grid: four by two cells of 12 x 6 mm, a rectangle in each, then a selection.
    LayoutShape abs = layoutShape(14, AbsGrid, Root);
    abs.spalten = 4;
    abs.zeilen = 2;
    abs.grox = 0;
    abs.cellWidth = 12;
    abs.cellHeight = 6;
    records << layout(abs);
    for (int cell = 0; cell < 8; ++cell) {
        Place place = at(AbsGrid, AbsCells + cell, QRectF(0, 0, 10, 5), true);
        place.pos = 13;
        place.sizmod = 19;
        place.parevsub = cell;
        records << rect(place, cell % 2 ? Qt::gray : Qt::darkCyan);
    }

    // The tab layout: one page with a text list and an SVG picture.
    LayoutShape tabs = layoutShape(9, Tabs, Root);
    tabs.groy = 1;
    records << layout(tabs);
    LayoutShape page = layoutShape(11, Page, Tabs);
    page.title = QStringLiteral("Seite");
    page.current = true;
    records << layout(page);
    LayoutShape content = layoutShape(3, PageContent, Page);
    content.title = QStringLiteral("Seite");
    records << layout(content);
    records << textList(at(PageContent, TextListNumber, QRectF(0, 0, 60, 5)),
                        {QStringLiteral("Artikel"), QStringLiteral("Menge"), QStringLiteral("12,50")});
    records << svg(at(PageContent, SvgNumber, QRectF(0, 0, 12, 12)), 1, 1);
    records << svgBlocks(Window, SvgNumber, 1, svgDocument(QStringLiteral("<rect width=\"40\" height=\"40\" fill=\"#ff00ff\"/>")));

    // The chart alone in its layout, so that its origin is the layout's: two rows from 0 to 100.
    LayoutShape chartLayout = layoutShape(3, ChartLayout, Root);
    chartLayout.abst = 0;
    chartLayout.grox = 0;
    records << layout(chartLayout);
    records << chart(at(ChartLayout, ChartNumber, QRectF(0, 0, 50, 20), true), 1, 0, 10, 2, 0x02);
    records << chartSeries(ChartLayout, ChartNumber, 0, {{1, 6}}, 1);
    records << chartSeries(ChartLayout, ChartNumber, 1, {{4, 9}}, 2);
    records << chartTexts(ChartLayout, ChartNumber, 0, {QStringLiteral("A")}, {QStringLiteral("erster Balken")});

    // A picture that the server names, framed and fitted inside 16 x 10 mm, and an icon of 8 mm
    // beside it.
    records << layout(layoutShape(2, Pictures, Root));
    records << picture(at(Pictures, PictureNumber, QRectF(0, 0, 16, 10)), PictureName);
    records << icon(at(Pictures, IconNumber, QRectF(0, 0, 8, 8)), IconName);

    // The page is brought to the front once its content is there.
    records << layout(page);
    records << FormFieldRecords::showAll();
    return records;
}

// The smallest rectangle around the area's pixels of the colour.
QRect boundsNear(const QImage &image, const QRect &area, const QColor &color, int tolerance = 30)
{
    QRect bounds;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (RenderRecords::near(image.pixelColor(x, y), color, tolerance))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The transfer progress window, when one is shown.
QWidget *shownTransferDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("DataTransferDialog") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

int countNear(const QImage &image, const QRect &area, const QColor &color, int tolerance = 40)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (RenderRecords::near(image.pixelColor(x, y), color, tolerance))
                ++count;
        }
    }
    return count;
}

// How many pixels of the area differ from its most common colour: something is drawn there.
int drawnPixels(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    int most = 0;
    int total = 0;
    for (const int n : counts) {
        most = std::max(most, n);
        total += n;
    }
    return total - most;
}

} // namespace

class TstFormKinds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyKindIsPlacedAndPainted();
    void aPictureAndAnIconComeFromTheServer();
    void picturesTheServerCannotGive_data();
    void picturesTheServerCannotGive();
    void aPictureTheServerLeavesUnansweredIsGivenUp();
    void aPersonClicksAChartBarAndAGridCell();
    void hostileRecordsLeaveTheFormRunning_data();
    void hostileRecordsLeaveTheFormRunning();

private:
    GLayout *layout(qint32 layevnr) const { return m_form.layout(layevnr); }
    GElement *element(qint32 layevnr, quint8 type, qint32 evsub) const { return m_form.element(layevnr, type, evsub); }
    QWidget *innerWidget(qint32 layevnr) const
    {
        GLayout *owner = layout(layevnr);
        return owner ? dynamic_cast<QWidget *>(owner->innerLayout()) : nullptr;
    }
    QImage shot(qint32 layevnr) const { return innerWidget(layevnr)->grab().toImage(); }
    // How many pixels near the colour the screen shows in the element's area: what the person sees.
    int seenNear(qint32 layevnr, const QRect &area, const QColor &colour) const
    {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return countNear(screen, QRect(innerWidget(layevnr)->mapToGlobal(area.topLeft()), area.size()), colour, 30);
    }

    QTemporaryDir m_serverFiles;
    std::unique_ptr<TestServerFiles> m_files;
    std::unique_ptr<TestServerIcons> m_icons;
    XvfbForm m_form{Window, QStringLiteral("formkinds")};
};

void TstFormKinds::initTestCase()
{
    QString reason;
    if (!m_form.openInput(XvfbForm::Input::Pointer, &reason))
        QSKIP(qPrintable(reason));
    // The server's files and icons: the picture the form names, and its icon.
    QVERIFY(m_serverFiles.isValid());
    QFile file(m_serverFiles.filePath(QString::fromLatin1(PictureName)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(pictureFile()) > 0);
    file.close();
    m_form.open(formRecords(), [this](TestServer &server) {
        m_files = std::make_unique<TestServerFiles>(server, m_serverFiles.path());
        m_icons = std::make_unique<TestServerIcons>(server);
        m_icons->setIcon(IconName, iconFile());
    });
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(element(ChartLayout, 17, ChartNumber) && element(PageContent, 21, SvgNumber), 30000);
    // Room for the whole form, as a person would make it.
    m_form.view()->resize(1200, 780);
    m_form.activate();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(innerWidget(ChartLayout) && innerWidget(ChartLayout)->isVisible(), 30000);
    // The form's records are all sound: no message stands in the person's way.
    QVERIFY(!QApplication::activeModalWidget());
    m_form.newEvents();
}

void TstFormKinds::cleanupTestCase()
{
    m_files.reset();
    m_icons.reset();
    m_form.close();
}

// Every layout holds its elements inside its own area, and every element paints there.
void TstFormKinds::everyKindIsPlacedAndPainted()
{
    struct Drawn
    {
        qint32 layout;
        quint8 type;
        qint32 evsub;
        QColor colour; // invalid: anything but the background
    };
    const QList<Drawn> drawn = {
        {Flow, 22, LineNumber, Qt::red},
        {Flow, 26, PathNumber, Qt::green},
        {Flow, 27, GrafNumber, Qt::blue},
        {Flow, 27, GrafNumber, Qt::yellow},
        {Flow, 19, ClockNumber, QColor()},
        {Flow, 14, StatusNumber, QColor()},
        {ChartLayout, 17, ChartNumber, Qt::red},
        {ChartLayout, 17, ChartNumber, Qt::blue},
        {PageContent, 13, TextListNumber, QColor()},
        {PageContent, 21, SvgNumber, Qt::magenta},
    };
    for (const Drawn &item : drawn) {
        const QString name = QStringLiteral("layout %1 element %2").arg(item.layout).arg(item.evsub);
        GElement *e = element(item.layout, item.type, item.evsub);
        QVERIFY2(e, qPrintable(name));
        const QRect area = e->pixelRect();
        QVERIFY2(!area.isEmpty(), qPrintable(name));
        QTRY_VERIFY2_WITH_TIMEOUT(innerWidget(item.layout)->rect().contains(area), qPrintable(name), 30000);
        if (item.colour.isValid())
            QTRY_VERIFY2_WITH_TIMEOUT(countNear(shot(item.layout), area, item.colour) > 10, qPrintable(name), 30000);
        else
            QTRY_VERIFY2_WITH_TIMEOUT(drawnPixels(shot(item.layout), area) > 10, qPrintable(name), 30000);
    }
    // The flow puts its elements side by side, left to right.
    double previous = -1;
    for (const qint32 evsub : {LineNumber, PathNumber, GrafNumber}) {
        const quint8 type = evsub == LineNumber ? 22 : evsub == PathNumber ? 26 : 27;
        const double x = element(Flow, type, evsub)->gpos()->x;
        QVERIFY(x > previous);
        previous = x;
    }
    // The grid: three cells to a row, each painted in its own colour.
    const QImage grid = shot(Grid);
    for (int i = 0; i < GridCellCount; ++i) {
        GElement *cell = element(Grid, 4, GridCells + i);
        QVERIFY(cell);
        QCOMPARE(cell->gpos()->y > element(Grid, 4, GridCells)->gpos()->y, i >= 3);
        const QPoint centre = cell->pixelRect().center();
        QVERIFY2(RenderRecords::near(grid.pixelColor(centre), GridColours[i], 8), qPrintable(QString::number(i)));
    }
    // The absolute grid: every rectangle in its cell, four to a row, and the selection area
    // over cells 1 and 2.
    auto *abs = dynamic_cast<InnerAbsGridLayout *>(layout(AbsGrid)->innerLayout());
    QVERIFY(abs);
    for (int cell = 0; cell < 8; ++cell) {
        GElement *e = element(AbsGrid, 4, AbsCells + cell);
        QVERIFY(e);
        QCOMPARE(e->pixelRect().left() > element(AbsGrid, 4, AbsCells)->pixelRect().left(), cell % 4 != 0);
        QCOMPARE(e->pixelRect().top() > element(AbsGrid, 4, AbsCells)->pixelRect().top(), cell >= 4);
    }
    m_form.login()->session->sendRecord(selection(Window, AbsGrid, 1, 2));
    QTRY_VERIFY_WITH_TIMEOUT(abs->selectionArea() && abs->selectionArea()->isVisible(), 30000);
    const QRect area = abs->selectionArea()->geometry();
    QVERIFY(area.contains(element(AbsGrid, 4, AbsCells + 1)->pixelRect().center()));
    QVERIFY(area.contains(element(AbsGrid, 4, AbsCells + 2)->pixelRect().center()));
    QVERIFY(!area.contains(element(AbsGrid, 4, AbsCells + 3)->pixelRect().center()));
    // The tab layout shows its one page.
    auto *tabs = dynamic_cast<InnerTabLayout *>(layout(Tabs)->innerLayout());
    QVERIFY(tabs);
    QVERIFY(tabs->hasTabPage(Page));
    // Layouts shown later come in with the form's next repaint, which a loaded machine delays.
    QTRY_VERIFY(innerWidget(PageContent)->isVisible());
    // The page stands under the tabs as it draws itself: the tab layout lays no frame of its own
    // over the page's sides and bottom, nor fills round it.
    QWidget *page = layout(PageContent);
    const auto drawnAsItself = [&](const QRect &strip) {
        const QImage own = page->grab().toImage();
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        int same = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                same += RenderRecords::near(screen.pixelColor(page->mapToGlobal(QPoint(x, y))), own.pixelColor(x, y), 30) ? 1 : 0;
        return same;
    };
    const int middle = page->height() / 2;
    QTRY_COMPARE_WITH_TIMEOUT(drawnAsItself(QRect(0, middle - 5, 1, 10)), 10, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(drawnAsItself(QRect(page->width() - 1, middle - 5, 1, 10)), 10, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(drawnAsItself(QRect(page->width() / 2 - 5, page->height() - 1, 10, 1)), 10, 30000);
    // The screen shows every element painted before it is kept, not the window still being
    // drawn: the widgets' own pictures above may be ready before the screen has them.
    const auto unseen = [&] {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QStringList missing;
        for (const Drawn &item : drawn) {
            const QRect area = element(item.layout, item.type, item.evsub)->pixelRect();
            const QRect global(innerWidget(item.layout)->mapToGlobal(area.topLeft()), area.size());
            const int seen = item.colour.isValid() ? countNear(screen, global, item.colour, 30) : drawnPixels(screen, global);
            if (seen <= 10)
                missing.append(QStringLiteral("layout %1 element %2").arg(item.layout).arg(item.evsub));
        }
        return missing.join(QStringLiteral(", "));
    };
    QTRY_COMPARE_WITH_TIMEOUT(unseen(), QString(), 30000);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("form")));
}

// The picture comes from the server's files and the icon from its icon store: each is placed in
// its layout, side by side, and painted, the picture with its aspect and its sides where they
// belong. The server was asked once for each; no progress window took the person's keyboard.
void TstFormKinds::aPictureAndAnIconComeFromTheServer()
{
    GElement *picture = element(Pictures, PictureType, PictureNumber);
    GElement *icon = element(Pictures, IconType, IconNumber);
    QVERIFY(picture);
    QVERIFY(icon);
    QTRY_VERIFY_WITH_TIMEOUT(innerWidget(Pictures) && innerWidget(Pictures)->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(countNear(shot(Pictures), picture->pixelRect(), PictureLeft, 30) > 50, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(countNear(shot(Pictures), icon->pixelRect(), IconColour, 30)
                                 > icon->pixelRect().width() * icon->pixelRect().height() / 2,
                             30000);
    // On the screen too, before it is kept.
    QTRY_VERIFY_WITH_TIMEOUT(seenNear(Pictures, picture->pixelRect(), PictureLeft) > 50
                                 && seenNear(Pictures, picture->pixelRect(), PictureRight) > 50
                                 && seenNear(Pictures, icon->pixelRect(), IconColour) > 50,
                             30000);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("picture_and_icon")));

    const QRect area = picture->pixelRect();
    QVERIFY(innerWidget(Pictures)->rect().contains(area));
    QVERIFY(innerWidget(Pictures)->rect().contains(icon->pixelRect()));
    const QImage image = shot(Pictures);
    const QRect left = boundsNear(image, area, PictureLeft);
    const QRect right = boundsNear(image, area, PictureRight);
    QVERIFY(!left.isEmpty());
    QVERIFY(!right.isEmpty());
    QVERIFY(left.right() < right.left());
    const QRect shown = left | right;
    QVERIFY(area.contains(shown));
    const double aspect = double(shown.width()) / shown.height();
    QVERIFY2(aspect > 1.8 && aspect < 2.2, qPrintable(QString::number(aspect)));
    // Fitted inside its 16 x 10 mm: as wide as the box less its 0.25 mm frame on both sides,
    // drawn inside that frame.
    GlobalContext *context = m_form.login()->context();
    QCOMPARE(area.width(), context->mmToPixelX(15.5));
    const QRect imageRect = static_cast<GBild *>(picture)->imageRect();
    QVERIFY(area.contains(imageRect));
    QCOMPARE(imageRect.width(), area.width() - 2 * context->mmToPixel(0.25, true));
    // The icon: a square of 8 mm beside the picture, not over it.
    QCOMPARE(icon->pixelRect().width(), icon->pixelRect().height());
    QCOMPARE(icon->pixelRect().width(), context->mmToPixelX(8));
    QVERIFY(icon->pixelRect().left() > area.right());

    const QList<QByteArray> requests = m_files->peer().requests();
    QCOMPARE(requests.size(), 1);
    const QByteArray &request = requests.first();
    QCOMPARE(quint8(request.at(8)), quint8(2)); // a download
    QCOMPARE(TestRecords::textField(request, 48, 256), PictureName);
    QCOMPARE(TestRecords::field<qint32>(request, 12), Window);
    QCOMPARE(quint8(request.at(10)), PictureSourceType);
    QCOMPARE(TestRecords::field<qint32>(request, 16), qint32(Pictures));
    QCOMPARE(TestRecords::field<qint32>(request, 20), qint32(PictureNumber));
    QCOMPARE(m_icons->requestedNames().count(IconName), 1);
    QVERIFY(!shownTransferDialog());
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_form.view()));
    QVERIFY(m_files->peer().errors().isEmpty());
}

void TstFormKinds::picturesTheServerCannotGive_data()
{
    QTest::addColumn<QByteArray>("file");      // what the server holds; empty: nothing
    QTest::addColumn<int>("trouble");          // 0 none, 1 cannot read it, 2 a chunk lies about its length
    QTest::addColumn<QString>("reported");     // in the log
    QTest::addColumn<bool>("errorRecord");     // the program tells the server of an unreadable picture

    QTest::newRow("missing on the server") << QByteArray() << 0 << QStringLiteral("Datei nicht gefunden") << false;
    QTest::newRow("server cannot read it") << pictureFile() << 1 << QStringLiteral("Remote can't read file") << false;
    QTest::newRow("chunk claiming more than it holds") << pictureFile() << 2 << QStringLiteral("fasst aber nur") << false;
    QTest::newRow("no picture inside") << QByteArray("nur Text, kein Bild") << 0 << QString() << true;
}

// Each round names a picture of its own that the server cannot give: the program reports it,
// shows the element without a picture and does not ask again for the name; the form goes on,
// with no progress window and the keyboard where it was.
void TstFormKinds::picturesTheServerCannotGive()
{
    QFETCH(QByteArray, file);
    QFETCH(int, trouble);
    QFETCH(QString, reported);
    QFETCH(bool, errorRecord);
    static int round = 0;
    ++round;
    const QByteArray name = "fehler" + QByteArray::number(round) + ".png";
    if (!file.isEmpty()) {
        QFile stored(m_serverFiles.filePath(QString::fromLatin1(name)));
        QVERIFY(stored.open(QIODevice::WriteOnly));
        QVERIFY(stored.write(file) == file.size());
    }
    FileTransferPeer::Config &config = m_files->peer().config();
    config.readError = trouble == 1;
    config.lyingLength = trouble == 2 ? 20000 : -1;
    const int requestsBefore = m_files->peer().requests().size();
    const int errorsBefore = m_files->peer().errors().size();
    const qint32 evsub = 500 + 10 * round;
    m_form.login()->session->sendRecord(picture(at(Pictures, evsub, QRectF(0, 0, 16, 10)), name));
    QTRY_COMPARE_WITH_TIMEOUT(m_files->peer().requests().size(), requestsBefore + 1, 30000);
    if (!reported.isEmpty())
        QTRY_VERIFY2_WITH_TIMEOUT(m_form.login()->fixture.log().contains(reported), qPrintable(reported), 30000);
    if (errorRecord) {
        QTRY_COMPARE_WITH_TIMEOUT(m_files->peer().errors().size(), errorsBefore + 1, 30000);
        const QByteArray error = m_files->peer().errors().last();
        QCOMPARE(TestRecords::groupOf(error), 'e');
        QCOMPARE(int(TestRecords::numberOf(error)), 1);
        QCOMPARE(TestRecords::field<qint32>(error, 8), 1);
        QCOMPARE(int(error.at(12)), 6);
        QVERIFY2(TestRecords::textField(error, 16, 512).contains(name), error.mid(16, 200).constData());
    }
    config = FileTransferPeer::Config();

    // The same name again, under another number: nothing more is asked; a rectangle after it
    // is placed and painted once the server has the form shown again.
    m_form.login()->session->sendRecord(picture(at(Pictures, evsub + 1, QRectF(0, 0, 16, 10)), name));
    const QColor survivor(10, 120, 240);
    m_form.login()->session->sendRecord(rect(at(Pictures, evsub + 2, QRectF(0, 0, 10, 4)), survivor));
    m_form.login()->session->sendRecord(FormFieldRecords::showAll());
    QTRY_VERIFY_WITH_TIMEOUT(element(Pictures, 4, evsub + 2), 30000);
    GElement *rectangle = element(Pictures, 4, evsub + 2);
    GElement *first = element(Pictures, PictureType, evsub);
    GElement *second = element(Pictures, PictureType, evsub + 1);
    QVERIFY(first);
    QVERIFY(second);
    // The flow places them after what it held, side by side, once it lays out again.
    GElement *icon = element(Pictures, IconType, IconNumber);
    QTRY_VERIFY_WITH_TIMEOUT(first->pixelRect().left() > icon->pixelRect().right()
                                 && second->pixelRect().left() > first->pixelRect().right()
                                 && rectangle->pixelRect().left() > second->pixelRect().right(),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(countNear(shot(Pictures), rectangle->pixelRect(), survivor, 8) > 10, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(seenNear(Pictures, rectangle->pixelRect(), survivor) > 10, 30000);
    QCOMPARE(m_files->peer().requests().size(), requestsBefore + 1);
    for (GElement *failed : {first, second}) {
        QVERIFY(!static_cast<GBild *>(failed)->hasImage());
        QVERIFY(innerWidget(Pictures)->rect().contains(failed->pixelRect()));
    }
    // The picture that came stays shown at its size, and nothing stands in the person's way.
    GElement *shown = element(Pictures, PictureType, PictureNumber);
    QCOMPARE(shown->pixelRect().width(), m_form.login()->context()->mmToPixelX(15.5));
    QVERIFY(countNear(shot(Pictures), shown->pixelRect(), PictureLeft, 30) > 50);
    QVERIFY(!shownTransferDialog());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_form.view()));
    QVERIFY(m_form.keepScreenshot(QStringLiteral("picture_") + QString::fromLatin1(QTest::currentDataTag())
                                      .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"))));
}

// The server leaves the request for one picture unanswered: after the wait the program gives it
// up with a line in the log naming it, and the picture after it is fetched and shown. The
// answer that comes late still brings the first picture.
void TstFormKinds::aPictureTheServerLeavesUnansweredIsGivenUp()
{
    const QByteArray waiting = "wartet.png";
    const QByteArray after = "danach.png";
    for (const QByteArray &name : {waiting, after}) {
        QFile stored(m_serverFiles.filePath(QString::fromLatin1(name)));
        QVERIFY(stored.open(QIODevice::WriteOnly));
        QVERIFY(stored.write(pictureFile()) > 0);
    }
    FileTransferPeer &peer = m_files->peer();
    const int requestsBefore = peer.requests().size();
    peer.config().unansweredRequests = requestsBefore + 1;
    // A short wait for the first request only: the test decides when the late answer comes.
    DataTransferWorker *worker = m_form.frame()->pictureWorker();
    worker->setAnswerTimeout(50);
    const QMetaObject::Connection once = connect(worker, &DataTransferWorker::taskFailed, this,
                                                 [worker] { worker->setAnswerTimeout(0); });
    constexpr qint32 evsub = 700;
    m_form.login()->session->sendRecords({picture(at(Pictures, evsub, QRectF(0, 0, 16, 10)), waiting),
                                          picture(at(Pictures, evsub + 1, QRectF(0, 0, 16, 10)), after),
                                          FormFieldRecords::showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(element(Pictures, PictureType, evsub + 1)
                                 && static_cast<GBild *>(element(Pictures, PictureType, evsub + 1))->hasImage(),
                             30000);
    disconnect(once);
    QVERIFY(!static_cast<GBild *>(element(Pictures, PictureType, evsub))->hasImage());
    QCOMPARE(peer.requests().size(), requestsBefore + 2);
    const QStringList lines = m_form.login()->fixture.log().split(QLatin1Char('\n'));
    QStringList givenUp;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("wartet.png")) && line.contains(QLatin1String("aufgegeben")))
            givenUp.append(line);
    }
    QCOMPARE(givenUp.size(), 1);

    m_files->answerLate(*m_form.login()->session, requestsBefore);
    QTRY_VERIFY_WITH_TIMEOUT(static_cast<GBild *>(element(Pictures, PictureType, evsub))->hasImage(), 30000);
    QCOMPARE(peer.requests().size(), requestsBefore + 2);
    // Both pictures are there for the person to see.
    const auto seen = [this](qint32 number) {
        const QRect area = element(Pictures, PictureType, number)->pixelRect();
        return seenNear(Pictures, area, PictureLeft) > 10 && seenNear(Pictures, area, PictureRight) > 10;
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen(evsub) && seen(evsub + 1), 30000);
    peer.config() = FileTransferPeer::Config();
    worker->setAnswerTimeout(FrameWidget::PictureAnswerTimeoutMs);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("picture_late")));
}

// A click on a chart bar reports the chart's values at the point, a click on a grid cell the
// cell's rectangle and the point in millimetres.
void TstFormKinds::aPersonClicksAChartBarAndAGridCell()
{
    auto *chart = dynamic_cast<GChart *>(element(ChartLayout, 17, ChartNumber));
    QVERIFY(chart);
    QWidget *chartWidget = innerWidget(ChartLayout);
    const QImage image = shot(ChartLayout);
    // A pixel of the lower row's (series 0) red bar, in the middle of the bar.
    QPoint bar;
    const QRect chartArea = chart->pixelRect();
    for (int y = chartArea.bottom(); y > chartArea.center().y() && bar.isNull(); --y) {
        for (int x = chartArea.left(); x <= chartArea.right(); ++x) {
            if (RenderRecords::near(image.pixelColor(x, y), Qt::red, 40)
                && RenderRecords::near(image.pixelColor(x + 3, y), Qt::red, 40)) {
                bar = QPoint(x + 3, y - 2);
                break;
            }
        }
    }
    QVERIFY(!bar.isNull());
    m_form.newEvents();
    m_form.clickAt(chartWidget, bar);
    QVERIFY(m_form.waitForEvents(1));
    QList<QByteArray> events = m_form.newEvents();
    QVERIFY(!events.isEmpty());
    const QPointF values = chart->valueAt(bar);
    // The point lies on the bar from 1 to 6 of the lower row: its value is in that range, and
    // its row value (from the top) in the lower half of two rows.
    QVERIFY2(values.x() >= 1 && values.x() <= 6, qPrintable(QString::number(values.x())));
    QVERIFY2(values.y() >= 1 && values.y() <= 2, qPrintable(QString::number(values.y())));
    QCOMPARE(events.last(), FormFieldRecords::click(Window, ChartLayout, ChartNumber, ChartSourceType, values));
    QVERIFY(m_form.keepScreenshot(QStringLiteral("chart_clicked")));

    GElement *cell = element(Grid, 4, GridCells + 4);
    QVERIFY(cell);
    const QPoint point = cell->pixelRect().center();
    m_form.clickAt(innerWidget(Grid), point);
    QVERIFY(m_form.waitForEvents(1));
    events = m_form.newEvents();
    QCOMPARE(events.last(), FormFieldRecords::click(Window, Grid, GridCells + 4, RectSourceType, m_form.mmOf(point)));
}

void TstFormKinds::hostileRecordsLeaveTheFormRunning_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QString>("reported"); // part of the issue shown, empty: nothing to report

    const Place place = at(Hostile, 70, QRectF(0, 0, 30, 12));
    QVector<QPointF> points;
    for (int i = 0; i < 1000; ++i)
        points.append(QPointF(i % 30, (i * 7) % 12));
    QTest::newRow("line claiming two billion points")
        << QList<QByteArray> {line(place, points, Qt::red, 0x7fffffff)} << QString();
    QTest::newRow("line with a negative point count")
        << QList<QByteArray> {line(place, points, Qt::red, -5)} << QString();
    QTest::newRow("path claiming 100,000 commands")
        << QList<QByteArray> {path(place, {{21, {2, 2, 16, 8, 0, 0}}}, Qt::green, 100000)} << QString();
    QTest::newRow("path of unknown commands")
        << QList<QByteArray> {path(place, QVector<PathCommand>(512, PathCommand {250, {1e30f, -1e30f, 0, 0, 0, 0}}), Qt::green)}
        << QString();
    const QByteArray liar = chart(place, 1, 0, 100, 32767, 0x61, 32767);
    QTest::newRow("chart claiming 32,767 rows and legend entries")
        << QList<QByteArray> {liar, chartSeries(Hostile, 70, 0, {{10, 60}}, 40, 65535),
                              chartTexts(Hostile, 70, 0, {QStringLiteral("A")}, {QStringLiteral("B")}, 65535)}
        << QString();
    QTest::newRow("chart of a billion ticks")
        << QList<QByteArray> {chart(place, 1, -1e9, 1e9, 2, 0x01), chartSeries(Hostile, 70, 255, {{-1e300, 1e300}}, -3)}
        << QString();
    QTest::newRow("chart whose maximum is its minimum")
        << QList<QByteArray> {chart(place, 0, 5, 5, 0, 0x41), chartSeries(Hostile, 70, 0, {{5, 5}})} << QString();
    QStringList cells;
    for (int i = 0; i < 64; ++i)
        cells.append(QStringLiteral("Zelle %1").arg(i));
    QTest::newRow("text list claiming 255 cells of 255 bytes")
        << QList<QByteArray> {textList(place, cells, 255, 255)} << QString();
    QTest::newRow("status field whose caption runs on")
        << QList<QByteArray> {statusField(at(Hostile, 70, QRectF()), QStringLiteral("Lager"), QString(), 224)}
        << QString();

    const QList<QPair<QString, QByteArray>> documents = {
        {QStringLiteral("reference to /etc/hosts"), svgDocument(QStringLiteral("<image xlink:href=\"/etc/hosts\" width=\"4\" height=\"4\"/>"))},
        {QStringLiteral("entity declarations"), "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">]>"
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&a;&a;</text></svg>"},
        {QStringLiteral("compressed document"), QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray(64, 'z')},
        {QStringLiteral("larger than"), svgDocument(QStringLiteral("<!--%1-->").arg(QString(5 * 1024 * 1024, QLatin1Char('x'))))},
    };
    for (const auto &document : documents) {
        QList<QByteArray> records {svg(place, 1, 1)};
        records += svgBlocks(Window, 70, 1, document.second);
        QTest::addRow("SVG: %s", qPrintable(document.first)) << records << document.first;
    }
}

// Each round's hostile records arrive in the flow, followed by a plain rectangle: the program
// reports what it refuses, places and paints the rectangle, and the rest of the form stays.
void TstFormKinds::hostileRecordsLeaveTheFormRunning()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(QString, reported);
    static int round = 0;
    ++round;
    // The flow takes every round's records, each under a number of its own.
    const qint32 number = Flow;
    const qint32 evsub = 700 + 10 * round;
    for (QByteArray record : records) {
        // Each record into this round's layout.
        const char group = TestRecords::groupOf(record);
        const quint8 kind = TestRecords::numberOf(record);
        if (group == 'g' && (kind == 18 || kind == 20)) {
            setField<qint32>(record, 12, number);
            setField<qint32>(record, 16, evsub);
        } else if (group == 'g') {
            const int block = kind == 22 ? 56 : kind == 26 ? 64 : kind == 17 ? 168 : kind == 13 ? 16 : 24;
            setField<qint32>(record, block + 8, evsub);
            setField<qint32>(record, block + 16, number);
        } else if (group == 's') {
            setField<qint32>(record, 12, evsub);
        }
        m_form.login()->session->sendRecord(record);
    }
    const QColor survivor(10, 120, 240);
    m_form.login()->session->sendRecord(rect(at(number, evsub + 1, QRectF(0, 0, 10, 4)), survivor));
    QTRY_VERIFY_WITH_TIMEOUT(element(number, 4, evsub + 1), 60000);
    GElement *rectangle = element(number, 4, evsub + 1);
    QTRY_VERIFY_WITH_TIMEOUT(innerWidget(number) && innerWidget(number)->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(countNear(shot(number), rectangle->pixelRect(), survivor, 8) > 10, 30000);
    if (!reported.isEmpty()) {
        // The refusal is shown to the person, who closes the message; the next one can come.
        QTRY_VERIFY2_WITH_TIMEOUT(m_form.login()->fixture.log().contains(QStringLiteral("SVG document not shown: ") + reported)
                                      || m_form.login()->fixture.log().contains(QStringLiteral("SVG document ") + reported),
                                  qPrintable(reported), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 30000);
        QApplication::activeModalWidget()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    }
    QVERIFY(!QApplication::activeModalWidget());
    // The rest of the form is still there and paints.
    QVERIFY(countNear(shot(ChartLayout), element(ChartLayout, 17, ChartNumber)->pixelRect(), Qt::red) > 10);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("hostile_") + QString::fromLatin1(QTest::currentDataTag())
                                      .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"))));
}

KRS_TEST_MAIN_XVFB(TstFormKinds)
#include "tst_formkinds.moc"
