/*
 * Tests the interactive window and its header from both ends: server records go in, and the test
 * checks the rows, button records, size replies, events and drop areas that come out. Most tests
 * build the window through WindowRig from the bytes of serverWindow() and watch its sendEvent
 * signal, while two tests go through a live server session instead. The drop area tests paint into
 * an image first and then ask the window for the geometry. The layout tests depend on an order: a
 * window gets its parent and layout ids before makeVisible() can show it. Tests that take pictures
 * save them in the folder returned by artefactFolder().
 */
#include "krstest.h"

#include "connectionrig.h"
#include "contextfixture.h"
#include "screeninput.h"
#include "listtestrecords.h"
#include "searchableform.h"
#include "shownlistwindow.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "view/app/networkappviewdefault.h"
#include "view/elements/gknopf.h"
#include "view/forms/framewidget.h"
#include "view/lists/tableview.h"
#include "view/windows/headerfocuswidget.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/layoutinterface.h"
#include "view/windows/overlaywidget.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

constexpr quint32 WindowNumber = 42;
constexpr quint8 SourceType = 9;

// The offset counts bytes from the start of the record, and T must have the width of the field
// there. A wider type would take in neighbouring bytes and fail for the wrong reason.
template <typename T>
T at(const QByteArray &bytes, int offset)
{
    return TestRecords::field<T>(bytes, offset);
}

// A window as the server describes it: one button left of the title, two right of it.
QByteArray serverWindow()
{
    TestRecords::HeaderButton left;
    left.flags = 0x09; // left of the title, with a caption
    left.image = "Neu";
    left.text = "Neuen Satz anlegen";
    TestRecords::HeaderButton help;
    help.flags = 0x08;
    help.image = "Hilfe";
    help.text = "Hilfe anzeigen";
    TestRecords::HeaderButton symbol;
    // The symbol number sits in the high byte: 11 << 8 is 0x0B00, and with 0x04 the flags become
    // 0x0B04. The header test finds the 11 again as a single byte at offset 17 of the button's
    // record.
    symbol.flags = quint16(0x04 | (11 << 8)); // symbol 11 turned by 45 degrees
    symbol.value = 45.0f;
    return TestRecords::window(WindowNumber, SourceType, 0x03, 0x04, "Kundenstamm",
                               {left, help, symbol});
}

// A window around a form, built from the record the way the view builds it.
struct WindowRig
{
    // The default record is a temporary that lives until the constructor has finished. A test that
    // needs other bytes passes its own record, but the form gets WindowNumber in either case.
    explicit WindowRig(GlobalContext *context, const QByteArray &record = serverWindow())
        : package(record.constData())
    {
        // The raw pointer is only for the tests to reach the form. Deleting it here as well would
        // free it twice, because the window already owns it.
        content = new FrameWidget(WindowNumber, 1, context, 1); // owned by the window
        window = std::make_unique<InteractiveWindow>(content, &package, nullptr, nullptr);
        window->resize(600, 300);
    }
    // Members are destroyed in reverse order, so the window goes before the package whose address
    // it was given. Keep package declared ahead of window.
    ZWQbcwwin package;
    FrameWidget *content = nullptr;
    std::unique_ptr<InteractiveWindow> window;
};

// A form that counts how often its window shows it for the first time.
class CountingForm : public FrameWidget
{
public:
    using FrameWidget::FrameWidget;
    // Counts the call before passing it on, so the base class still does its work and the form
    // behaves like a plain FrameWidget.
    bool showContent() override
    {
        ++shows;
        return FrameWidget::showContent();
    }
    int shows = 0;
};

// A splitter stand-in that holds windows side by side and reports what the windows tell it.
class RecordingLayout : public QWidget, public LayoutInterface
{
    Q_OBJECT
    Q_INTERFACES(LayoutInterface)

public:
    int widgetType() const override { return krsGlobals::LayoutWidget; }
    uint widgetId() const override { return 1; }
    int appId() const override { return 1; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    void setBlocked(bool) override {}
    int windowKind() const override { return 0; }
    double frameWidth() const override { return 0.0; }
    bool hasFrame() const override { return false; }
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint(); }
    QSize sizeHint() const override { return QWidget::sizeHint(); }
    // Drops the size factor and the position it is given: children are kept in the order of the
    // calls, and sizeFactor() alone decides their shares.
    void introduceWidget(WidgetInterface *child, double, int) override { children.append(child); }
    bool takeAwayWidget(WidgetInterface *, int) override { return false; }
    void takeAwayWidget(uint, krsGlobals::WidgetType) override {}
    void processRefreshOutsideAreas() override {}
    void processDragEnterOutsideArea(krsGlobals::DropArea area) override { outsideEntered.append(area); }
    void processDragLeaveOutsideArea(krsGlobals::DropArea) override {}
    int layoutType() const override { return krsGlobals::HorizontalLayout; }
    // QList::value() returns a null pointer for an index outside the list, so asking for a missing
    // child does not assert.
    WidgetInterface *widgetAt(int index) const override { return children.value(index); }
    // The shares are deliberately uneven, so a test can tell which child was looked up. Any index
    // but 0 yields 0.6, including the -1 that indexOfChild() returns for an unknown child.
    double sizeFactor(int index) const override { return index == 0 ? 0.4 : 0.6; }
    void setSizeFactor(int, double) override {}
    void removeSizeFactor(int) override {}
    int widgetCount() const override { return children.size(); }
    QList<WidgetInterface *> childWidgets() const override { return children; }
    void layoutReferences(QList<ZWQwlayout *> &) override {}
    void setSplitterHandlesActive(bool) override {}
    QList<double> sizeFactors() const override { return {0.4, 0.6}; }
    void updatePalette() override {}
    void processResizeChildWidgets(bool, bool) override {}
    // Compares the id only and ignores the widget type. The first match wins, so children that
    // should be told apart need different ids.
    int indexOfChild(uint id, krsGlobals::WidgetType) const override
    {
        for (int i = 0; i < children.size(); ++i) {
            if (children.at(i)->widgetId() == id)
                return i;
        }
        return -1;
    }
    WidgetInterface *removeUnnecessaryLayouts(bool *, int) override { return nullptr; }

    QList<WidgetInterface *> children;
    QList<int> outsideEntered;

signals:
    // Nothing in this class emits these two signals. The drag test spies on them to learn what the
    // windows report to their layout.
    void notifyWidgetDragged();
    void notifyWidgetDropped(QWidget *source, QWidget *target, krsGlobals::DropArea area, bool outside);
};

// The folder lies below the working directory of the test run. mkpath() creates missing parents
// and also succeeds when the folder is already there, so every caller can use it without a check.
QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class TstInteractiveWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() first and then the other slots in the order of their
    // declaration. A slot ending in _data only supplies the rows for the test of the same name.
    void initTestCase();
    void headerFromWindowRecord();
    void headerButtonsAndCloseReachTheServer();
    void windowSizeRequest();
    void headerOwnRecordsReachTheWindow();
    void buttonCountBeyondTheBlock();
    void dropAreaHitTest_data();
    void dropAreaHitTest();
    void centreBand_data();
    void centreBand();
    void edgeZones_data();
    void edgeZones();
    void overlayWhileDragging();
    void contentIsShownOnceAcrossLayouts();
    void dragOntoAnotherWindow();
    void searchableContentSearchesThroughTheHeader();
    void keysReachTheListOfATableWindow();

private:
    // Shared by the tests that build their windows from records directly. The table window test
    // takes its context from the server login instead.
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstInteractiveWindow::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    // The size request test converts pixels to millimetres through this same context, for its
    // expected values as well, so the hardware values must be in place before any test runs.
    ContextFixture::installHardwareInfo(m_fixture->context(), 0.25, 0.25);
}

void TstInteractiveWindow::headerFromWindowRecord()
{
    WindowRig rig(m_fixture->context());
    rig.window->show();
    InteractiveWindowHeader *header = rig.window->header();
    QVERIFY(header->isVisible());
    QCOMPARE(header->titelText(), QStringLiteral("Kundenstamm"));
    QCOMPARE(rig.window->titelText(), QStringLiteral("Kundenstamm"));
    QCOMPARE(header->headerFlags(), 1);
    // Row 1 is the button left of the title, and rows 13 and 14 are the two on the right. Row 12
    // comes from no button entry, so three buttons give four rows.
    QCOMPARE(header->rowIndexes(), QList<int>({1, 12, 13, 14}));
    // evsubAt() gives the button's position in the server's list, not its row: left is 0, help is
    // 1 and symbol is 2. The click test expects this number in the event.
    QCOMPARE(header->evsubAt(1), 0);
    QCOMPARE(header->evsubAt(13), 1);
    QCOMPARE(header->evsubAt(14), 2);
    // Entries become g/2 records: caption, tooltip, symbol and the window's source type.
    const GKnopf *help = header->buttonAt(13);
    // The length is passed explicitly because records contain zero bytes, at which a plain C
    // string would end.
    QByteArray bytes(help->getPackage(), help->recordSize());
    // The length in the first field agrees with the text fields below: the caption takes 32 bytes
    // from 240 to 272, the tooltip 512 bytes from 272 to 784.
    QCOMPARE(at<quint32>(bytes, 0), 784u);
    QCOMPARE(at<char>(bytes, 4), 'g');
    QCOMPARE(at<quint8>(bytes, 5), quint8(2));
    QCOMPARE(at<quint8>(bytes, 14), quint8(8 | 2));
    QCOMPARE(at<quint8>(bytes, 27), SourceType);
    QCOMPARE(TestRecords::textField(bytes, 240, 32), QByteArray("Hilfe"));
    QCOMPARE(TestRecords::textField(bytes, 272, 512), QByteArray("Hilfe anzeigen"));
    const GKnopf *symbol = header->buttonAt(14);
    bytes = QByteArray(symbol->getPackage(), symbol->recordSize());
    // Both right buttons carry bit 8. The captioned one adds bit 2 and the symbol one bit 16, so
    // this byte tells the two kinds apart.
    QCOMPARE(at<quint8>(bytes, 14), quint8(8 | 16));
    QCOMPARE(at<quint8>(bytes, 17), quint8(11));
    QCOMPARE(at<quint8>(bytes, 18), quint8(3));
    QCOMPARE(at<float>(bytes, 36), 45.0f);
    QCOMPARE(at<qint32>(bytes, 48), 2);
    // The left button starts at the left edge, the right ones end at the right edge.
    QVERIFY(header->elementRect(1).left() < header->elementRect(12).left());
    QVERIFY(header->elementRect(14).left() > header->elementRect(13).left());
    QVERIFY(header->elementRect(14).right() <= header->width());
    QVERIFY(rig.window->isHeaderShown());
    QCOMPARE(rig.window->windowRecordNumber(), 1);
    QVERIFY(rig.window->isClosable());
    const QImage shot = rig.window->grab().toImage();
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/interactivewindow_header.png")));
}

void TstInteractiveWindow::headerButtonsAndCloseReachTheServer()
{
    ConnectionRig connection;
    connection.start();
    TestServerSession *session = connection.waitForSession();
    QVERIFY(session);
    QVERIFY(connection.waitForState(Communicator::Connected));
    // The record takes the whole way from the server session to the dispatcher, and the rig is
    // then built from the bytes that arrived instead of the ones that were sent.
    session->sendRecord(serverWindow());
    QTRY_COMPARE_WITH_TIMEOUT(connection.dispatcher.count(), 1, 30000);
    WindowRig rig(m_fixture->context(), connection.dispatcher.records().first());
    // The lambda holds a reference to connection, which is declared before the rig and therefore
    // outlives the window that emits. The event itself is captured by value, since the posted call
    // may run after the signal has returned.
    QObject::connect(rig.window.get(), &InteractiveWindow::sendEvent, rig.window.get(),
                     [&connection](bcallTyp event) {
                         connection.post([event](Communicator &c) { c.sendPackage(event); });
                     });
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    InteractiveWindowHeader *header = rig.window->header();
    const QPoint click = header->elementRect(13).center();
    QWidget *elements = header->elementWidget();
    // elementRect() is in header coordinates, but the click goes to the element widget inside the
    // header. mapFrom() converts the point, and the same header point gives the global position
    // expected in the event.
    QTest::mouseClick(elements, Qt::LeftButton, Qt::NoModifier, elements->mapFrom(header, click));
    QTRY_COMPARE_WITH_TIMEOUT(session->receivedOf('e', 2).size(), 1, 30000);
    const QByteArray event = session->receivedOf('e', 2).first();
    QCOMPARE(event.size(), 368);
    // The expected event is built in full and compared as a whole, so a byte set by mistake
    // anywhere in the 368 fails the test. The 1 at offset 12 matches evsubAt(13), the help
    // button's place in the server's list.
    QByteArray expected = TestRecords::record('e', 2, 368);
    TestRecords::setField<quint32>(expected, 8, WindowNumber);
    TestRecords::setField<qint32>(expected, 12, 1);
    TestRecords::setField<quint8>(expected, 16, SourceType);
    TestRecords::setField<quint8>(expected, 17, 3);
    TestRecords::setField<quint8>(expected, 18, 10);
    TestRecords::setField<quint32>(expected, 32, WindowNumber);
    TestRecords::setField<quint8>(expected, 36, 1);
    TestRecords::setField<qint32>(expected, 64, 1);
    const QPoint global = header->mapToGlobal(click);
    TestRecords::setField<double>(expected, 80, global.x());
    TestRecords::setField<double>(expected, 88, global.y());
    QCOMPARE(event.toHex(), expected.toHex());

    rig.window->requestClose();
    QTRY_COMPARE_WITH_TIMEOUT(session->receivedOf('e', 2).size(), 2, 30000);
    // A close request uses the same kind of record but comes from no button and no click. The
    // fields at offsets 12, 32, 64, 80 and 88, which the click filled, therefore stay unset here.
    QByteArray close = TestRecords::record('e', 2, 368);
    TestRecords::setField<quint32>(close, 8, WindowNumber);
    TestRecords::setField<quint8>(close, 16, SourceType);
    TestRecords::setField<quint8>(close, 17, 3);
    TestRecords::setField<quint8>(close, 18, 10);
    TestRecords::setField<quint8>(close, 36, 1);
    QCOMPARE(session->receivedOf('e', 2).at(1).toHex(), close.toHex());
}

void TstInteractiveWindow::windowSizeRequest()
{
    WindowRig rig(m_fixture->context());
    // A form without a layout wishes the size of its viewport; a size stored from an element
    // is only the least it needs.
    rig.content->setStoredSizeHint(QSize(400, 200));
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    const QSize viewport = rig.content->viewport()->size();
    QVERIFY(viewport.width() > 0 && viewport.height() > 0);
    // If the viewport happened to be 400 by 200, the reply could not show which of the two sizes
    // it came from. This check keeps the comparison below meaningful.
    QVERIFY(viewport != QSize(400, 200));
    // The spy starts after the window is shown, so only the answers to the two requests are
    // counted.
    QSignalSpy sent(rig.window.get(), &InteractiveWindow::sendEvent);
    QByteArray request = TestRecords::record('b', 5, 16);
    // Offset 12, the layout number, is left alone for the first request, which asks about the
    // window itself. The second request reuses the same bytes with 3 written there.
    TestRecords::setField<quint32>(request, 8, WindowNumber);
    ZWQbcbwsize forWindow(request.constData());
    bool ok = false;
    QString error;
    rig.content->processWindowSize(forWindow, &ok, &error);
    QVERIFY(ok);
    QCOMPARE(sent.count(), 1);
    const bcallTyp reply = sent.first().first().value<bcallTyp>();
    const QByteArray bytes(reply.bytes, 96);
    QCOMPARE(at<quint32>(bytes, 0), 96u);
    QCOMPARE(at<char>(bytes, 4), 'r');
    QCOMPARE(at<quint8>(bytes, 5), quint8(6));
    QCOMPARE(at<quint32>(bytes, 8), WindowNumber);
    QCOMPARE(at<double>(bytes, 16), m_fixture->context()->pixelToMmX(viewport.width()));
    QCOMPARE(at<double>(bytes, 24), m_fixture->context()->pixelToMmY(viewport.height()));
    QCOMPARE(at<double>(bytes, 40),
             m_fixture->context()->pixelToMmY(rig.window->header()->sizeHint().height()));
    QVERIFY(at<double>(bytes, 40) > 0.0);

    TestRecords::setField<quint8>(request, 12, 3);
    ZWQbcbwsize forLayout(request.constData());
    rig.content->processWindowSize(forLayout, &ok, &error);
    QVERIFY(!ok);
    // The server waits for an answer about a layout the form does not have as well.
    QCOMPARE(sent.count(), 2);
    QCOMPARE(at<quint8>(QByteArray(sent.last().first().value<bcallTyp>().bytes, 96), 12), quint8(3));
    // The message must name both the layout asked for and the window, 3 and 42 here. Only its end
    // is compared, so the text in front can change freely.
    QVERIFY2(error.endsWith(QStringLiteral(" bwsize.laynr = 3, wwin.evnr = 42")), qPrintable(error));
}

void TstInteractiveWindow::headerOwnRecordsReachTheWindow()
{
    WindowRig rig(m_fixture->context());
    QSignalSpy sent(rig.window.get(), &InteractiveWindow::sendEvent);
    bcallTyp help;
    help.setHeader(368, 'e', 2);
    // An arbitrary mark in the body. Comparing all 368 bytes below shows that the window passes
    // the header's record on unchanged.
    help.bytes[18] = 15;
    emit rig.window->header()->sendEvent(help);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(QByteArray(sent.first().first().value<bcallTyp>().bytes, 368), QByteArray(help.bytes, 368));
}

void TstInteractiveWindow::buttonCountBeyondTheBlock()
{
    QList<TestRecords::HeaderButton> buttons;
    for (int i = 0; i < 12; ++i) {
        TestRecords::HeaderButton button;
        button.flags = 0x08;
        button.image = QByteArray::number(i);
        buttons.append(button);
    }
    QByteArray record = serverWindow();
    record = TestRecords::window(WindowNumber, SourceType, 0x03, 0, "Voll", buttons);
    // The window block starts at byte 48 of the record and its button count is byte 13 of the
    // block, hence 48 + 13. The record really carries 12 buttons and now claims 200.
    TestRecords::setField<quint8>(record, 48 + 13, 200); // more entries than the block holds
    // The record object already clamps; the header must clamp a raw block as well.
    WindowRig rig(m_fixture->context(), record);
    InteractiveWindowHeader header(WindowNumber, m_fixture->context(), false, nullptr);
    // Cuts the window block out of the record, so offsets now count from its start: the count is
    // at 13 and the button entries begin at 680. This header gets the raw bytes without a
    // ZWQbcwwin in between.
    QByteArray part = record.mid(48, 3080);
    part[13] = char(200);
    header.setWindowRecord(part.constData(), part.constData() + 680);
    // Twelve buttons and the one row that comes from no button make 13. A header that believed the
    // count of 200 would read past the end of the block.
    QCOMPARE(header.rowIndexes().size(), 13);
    QCOMPARE(rig.window->header()->rowIndexes().size(), 13);
}

void TstInteractiveWindow::dropAreaHitTest_data()
{
    // The areas are single bits: 1 top, 2 bottom, 4 right, 8 left and 16 the centre, with 0 for no
    // area. The points refer to the 200 by 100 image that the test paints into.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("area");
    QTest::newRow("top") << QPoint(100, 10) << 1;
    QTest::newRow("right") << QPoint(190, 50) << 4;
    QTest::newRow("bottom") << QPoint(100, 95) << 2;
    QTest::newRow("left") << QPoint(10, 50) << 8;
    QTest::newRow("main diagonal is left, never top") << QPoint(40, 20) << 8;
    QTest::newRow("main diagonal is bottom, never right") << QPoint(160, 80) << 2;
    // The last pixel of the viewport lies on its diagonal, as every pixel from corner to corner.
    QTest::newRow("bottom right pixel is bottom, never right") << QPoint(199, 99) << 2;
    QTest::newRow("centre box") << QPoint(100, 50) << 16;
    QTest::newRow("outside") << QPoint(250, 50) << 0;
}

void TstInteractiveWindow::dropAreaHitTest()
{
    QFETCH(QPoint, point);
    QFETCH(int, area);
    WindowRig rig(m_fixture->context());
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The areas follow the size of the device painted last, so painting has to come before
    // hitTest(). The window is 600 wide, yet x = 250 counts as outside because the image is only
    // 200 wide.
    rig.window->paintDropAreas(&painter);
    QCOMPARE(rig.window->hitTest(point), area);
}

void TstInteractiveWindow::centreBand_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("band");
    // The rows fit seven percent of the height, rounded down, as long as that gives 25 to 50.
    // Height 372 gives 26.04 and so 26, 728 gives 50.96 and so 50, while 729 would reach 51 and
    // falls back to 25.
    QTest::newRow("small") << 100 << 25;
    QTest::newRow("371") << 371 << 25;
    QTest::newRow("372") << 372 << 26;
    QTest::newRow("728") << 728 << 50;
    QTest::newRow("729") << 729 << 25;
    QTest::newRow("tall") << 2000 << 25;
}

void TstInteractiveWindow::centreBand()
{
    QFETCH(int, height);
    QFETCH(int, band);
    QCOMPARE(AbstractWindowBase::centreBandHeight(height), band);
}

void TstInteractiveWindow::edgeZones_data()
{
    QTest::addColumn<int>("areas");
    QTest::addColumn<QRect>("inner");
    QTest::addColumn<QPoint>("zonePixel");
    // Each active edge takes 15 pixels off the inner rectangle. Areas 10 is bottom (2) plus left
    // (8), which leaves 200 - 15 = 185 by 100 - 15 = 85, starting at x = 15. The pixel (-1, -1)
    // means there is no zone to probe.
    QTest::newRow("none") << 0 << QRect(0, 0, 200, 100) << QPoint(-1, -1);
    QTest::newRow("top") << 1 << QRect(0, 15, 200, 85) << QPoint(100, 5);
    QTest::newRow("left and bottom") << 10 << QRect(15, 0, 185, 85) << QPoint(5, 50);
    QTest::newRow("all") << 15 << QRect(15, 15, 170, 70) << QPoint(195, 50);
}

void TstInteractiveWindow::edgeZones()
{
    QFETCH(int, areas);
    QFETCH(QRect, inner);
    QFETCH(QPoint, zonePixel);
    WindowRig rig(m_fixture->context());
    rig.window->setDropArea(areas);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image's pixels are read below.
        QPainter painter(&image);
        rig.window->paintDropAreas(&painter);
    }
    QCOMPARE(rig.window->innerRect(), inner);
    // The zones' dense pattern darkens some pixels around the probe.
    if (zonePixel.x() >= 0) {
        int dark = 0;
        // A single pixel could fall into a gap of the pattern, so four neighbours are probed. The
        // rightmost probe starts at 195 and ends at 198, still inside the 200 pixel image.
        for (int dx = 0; dx < 4; ++dx)
            dark += qGray(image.pixel(zonePixel + QPoint(dx, 0))) < 200 ? 1 : 0;
        QVERIFY(dark > 0);
    }
}

void TstInteractiveWindow::overlayWhileDragging()
{
    // Declared before the rig so that the window is destroyed first. The other way round, the
    // parent would delete its child window and the rig would then delete it again.
    QWidget area;
    area.resize(700, 400);
    WindowRig target(m_fixture->context());
    target.window->setParentWidget(&area);
    target.window->setGeometry(20, 20, 600, 300);
    // The window needs a layout before makeVisible(). Without one only its content would be shown,
    // as contentIsShownOnceAcrossLayouts() checks.
    target.window->setLayoutIds(1, krsGlobals::HorizontalLayout);
    target.window->makeVisible();
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    target.window->setDropArea(15);
    target.window->setBlocked(true);
    QVERIFY(target.window->isDragging());
    QVERIFY(target.window->overlay()->isVisible());
    // The lifting overlay first: its ellipse arms a drag.
    QTRY_VERIFY(target.window->liftRect().isValid());

    target.window->setDropPreviewVisible(true);
    // The event only points to the mime data and does not own it, so the data has to live until
    // the event has been handled. The first argument decides the outcome: 1 is accepted here and 2
    // is refused further down.
    std::unique_ptr<QMimeData> data(AbstractWindowBase::dragData(1, krsGlobals::WindowWidget, 7));
    QDragEnterEvent enter(QPoint(300, 60), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(target.window->dragPosition(), QPoint(300, 60));
    const QImage shot = target.window->grab().toImage();
    QVERIFY(shot.save(artefactFolder() + QStringLiteral("/interactivewindow_dropoverlay.png")));
    // The point (300, 60) is in the middle of the 600 wide window and a fifth of the way down,
    // which is the top area. It is read after grab(), which paints the window at once.
    QCOMPARE(target.window->hoveredArea(), 1);

    // Another program's window is refused.
    std::unique_ptr<QMimeData> foreign(AbstractWindowBase::dragData(2, krsGlobals::WindowWidget, 7));
    QDragEnterEvent refused(QPoint(300, 60), Qt::MoveAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.window.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

void TstInteractiveWindow::contentIsShownOnceAcrossLayouts()
{
    QWidget area;
    area.resize(700, 400);
    ZWQbcwwin package(serverWindow().constData());
    auto *content = new CountingForm(WindowNumber, 1, m_fixture->context(), 1); // owned by the window
    // The window is a local object with area as its later parent. Being declared after area it is
    // destroyed first and leaves the parent's child list, so area never tries to delete it.
    InteractiveWindow window(content, &package, nullptr, nullptr);
    // In the server's order: the window record asks to be shown while the window sits in no
    // layout, which shows the content but not yet the window; show-all then places it.
    window.makeVisible();
    QCOMPARE(content->shows, 1);
    QVERIFY(!window.isShown());
    QVERIFY(!window.isVisible());
    window.setParentWidget(&area);
    window.setLayoutIds(1, krsGlobals::HorizontalLayout);
    window.makeVisible();
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(window.isVisible());
    QCOMPARE(content->shows, 1);

    // Taken out of its layout (the layout dissolves) and put into another one.
    window.setLayoutIds(0, krsGlobals::NoLayout);
    QVERIFY(!window.isShown());
    QVERIFY(!window.isVisible());
    window.setLayoutIds(2, krsGlobals::VerticalLayout);
    window.makeVisible();
    QVERIFY(window.isShown());
    QVERIFY(window.isVisible());
    QCOMPARE(window.parentLayoutType(), krsGlobals::VerticalLayout);
    QCOMPARE(content->shows, 1);
}

void TstInteractiveWindow::dragOntoAnotherWindow()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    XTestPointer &pointer = screen.pointer();
    qRegisterMetaType<krsGlobals::DropArea>("krsGlobals::DropArea");

    RecordingLayout layout;
    layout.setGeometry(0, 0, 1000, 400);
    QByteArray otherRecord = serverWindow();
    // The window number is the first field of the window block at byte 48. The second window gets
    // 43 there, so the layout's lookup by id can tell the two apart.
    TestRecords::setField<quint32>(otherRecord, 48, WindowNumber + 1);
    WindowRig source(m_fixture->context());
    WindowRig target(m_fixture->context(), otherRecord);
    // The order matters: source is introduced first and becomes child 0 with the share 0.4. The
    // 0.5 passed here is ignored by RecordingLayout.
    for (WindowRig *rig : {&source, &target}) {
        rig->window->setParentWidget(&layout);
        rig->window->setLayoutIds(1, krsGlobals::HorizontalLayout);
        rig->window->makeVisible();
        layout.introduceWidget(rig->window.get(), 0.5, -1);
    }
    source.window->setGeometry(10, 10, 450, 300);
    target.window->setGeometry(500, 10, 450, 300);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    target.window->setDropArea(15);
    source.window->setBlocked(true);
    target.window->setBlocked(true);
    QTRY_VERIFY(source.window->liftRect().isValid());
    // QSignalSpy can only record arguments whose types are known to the meta-object system. The
    // drop area type is registered at the start of the test for the same reason.
    qRegisterMetaType<QWidget *>();
    QSignalSpy dragged(&layout, &RecordingLayout::notifyWidgetDragged);
    QSignalSpy dropped(&layout, &RecordingLayout::notifyWidgetDropped);
    // RecordingLayout only declares the signal and does nothing on it, so the test itself switches
    // the target to its drop preview when the drag starts.
    connect(&layout, &RecordingLayout::notifyWidgetDragged, target.window.get(),
            [&target] { target.window->setDropPreviewVisible(true); });

    const QPoint start = source.window->mapToGlobal(source.window->liftRect().center());
    // The target is 450 by 300, so this point is halfway across and a fifth of the way down,
    // inside the top area expected below.
    const QPoint end = target.window->mapToGlobal(QPoint(225, 60));
    QImage during;
    int step = 0;
    QTimer steps;
    steps.setInterval(60);
    // The pointer is moved from a timer so that it goes on while a drag holds the event loop. Ten
    // steps cover the way, a nudge by one pixel follows, then the picture, and the release comes
    // at step 15, about 900 ms after the start.
    connect(&steps, &QTimer::timeout, this, [&] {
        ++step;
        if (step <= 10) {
            // Multiplying before dividing keeps rounding errors from adding up, and step 10 lands
            // exactly on end.
            pointer.moveTo(start + (end - start) * step / 10);
        } else if (step == 12) {
            pointer.moveTo(end + QPoint(1, 1));
        } else if (step == 14) {
            during = target.window->grab().toImage();
        } else if (step == 15) {
            pointer.release();
            steps.stop();
        }
    });
    pointer.moveTo(start);
    // Gives the window time to see the pointer over the lift area before the button goes down.
    QTest::qWait(50);
    pointer.press();
    steps.start();
    QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 30000);
    QCOMPARE(dragged.count(), 1);
    QVERIFY(!during.isNull());
    QVERIFY(during.save(artefactFolder() + QStringLiteral("/interactivewindow_drag.png")));
    const QList<QVariant> drop = dropped.first();
    QCOMPARE(drop.at(0).value<QWidget *>(), source.window.get());
    QCOMPARE(drop.at(1).value<QWidget *>(), target.window.get());
    QCOMPARE(drop.at(2).value<krsGlobals::DropArea>(), krsGlobals::TopDropArea);
    QCOMPARE(drop.at(3).toBool(), false);
    // The dragged window's share was taken from its layout when the drag began.
    QCOMPARE(source.window->sizeFactor(Qt::Horizontal), 0.4);
}

// A content that searches gets the header's search button and field, and what the field reports
// is the content's pattern.
void TstInteractiveWindow::searchableContentSearchesThroughTheHeader()
{
    ZWQbcwwin package(serverWindow().constData());
    auto *content = new SearchableForm(WindowNumber, m_fixture->context()); // owned by the window
    InteractiveWindow window(content, &package, nullptr, nullptr);
    InteractiveWindowHeader *header = window.header();
    QVERIFY(header->searchButton());
    QVERIFY(header->searchField());
    // Announcing the search settings is what turns the search on: the content records exactly one
    // state change, and only then is a pattern typed.
    emit content->sendSearchSettings({QStringLiteral("Name")}, 4, 0, QString());
    QCOMPARE(content->states, QList<int>{SearchInterface::SearchOn});
    header->processFeldEvent(SearchableForm::typedIntoHeaderField("Kunde"));
    QCOMPARE(content->searchPattern(), QStringLiteral("Kunde"));
}

// The list of a table window takes the keys itself: its focus manager sits on the list and acts
// only on keys the list receives. The focus given to the window goes on into the list, and keys
// as the window system delivers them turn the list's pages.
void TstInteractiveWindow::keysReachTheListOfATableWindow()
{
    TestServerLogin login;
    // The models are loaded before the program starts, and the view must be visible before the
    // table's records are sent.
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    QTRY_VERIFY(login.view()->isVisible());
    constexpr quint32 Table = 72;
    // Enough rows that the list cannot show them all. Without a scroll range the page keys would
    // leave the bar at 0 and the checks below would fail.
    constexpr int Rows = 80;
    QList<QStringList> rows;
    for (int i = 0; i < Rows; ++i)
        rows.append({QString::number(i), QStringLiteral("Kunde %1").arg(i)});
    login.session->sendRecords(
        ShownListWindow::records(Table, {{"Nr", 'E', 6, 0, 2}, {"Name", 'X', 16}}, rows));
    TableView *list = login.shownList(Table, Rows);
    QVERIFY(list);
    auto *window = qobject_cast<InteractiveWindow *>(login.view()->windows().value(Table));
    QVERIFY(window);
    QVERIFY(window->isAncestorOf(list));
    // Keyboard focus belongs to the active window. Until this one is active,
    // QApplication::focusWidget() may be null and the focus checks would say nothing about the
    // list.
    QVERIFY(QTest::qWaitForWindowActive(list->window()));

    // Used only for failure messages. It names class and object of the focused widget, and copes
    // with no widget having the focus.
    const auto focused = [] {
        const QWidget *widget = QApplication::focusWidget();
        return widget ? QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName()
                      : QStringLiteral("nothing");
    };
    window->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY2(QApplication::focusWidget() == list, qPrintable(QStringLiteral("the focus is on ") + focused()));
    list->setFocus(Qt::MouseFocusReason);
    QVERIFY2(QApplication::focusWidget() == list, qPrintable(QStringLiteral("the focus is on ") + focused()));

    QScrollBar *bar = list->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // The key goes to the top-level QWindow, not to the list, so Qt has to route it to the focus
    // widget itself. Sending it straight to the list would pass even with the focus elsewhere.
    QTest::keyClick(list->window()->windowHandle(), Qt::Key_PageDown);
    QTRY_VERIFY(bar->value() > 0);
    const int firstPage = bar->value();
    QTest::keyClick(list->window()->windowHandle(), Qt::Key_PageDown);
    QTRY_VERIFY(bar->value() > firstPage);
    // Read only after the second page has arrived, so the page up check compares against a
    // position the list has really reached.
    const int secondPage = bar->value();
    QTest::keyClick(list->window()->windowHandle(), Qt::Key_PageUp);
    QTRY_VERIFY(bar->value() < secondPage);
}

// The moc file is included below because this source file itself defines classes with Q_OBJECT. It
// has to stay after their definitions, which the generated code needs to see.
KRS_TEST_MAIN_XVFB(TstInteractiveWindow)
#include "tst_interactivewindow.moc"
