/*
 * Builds element records byte by byte, makes buttons, rectangles, frames and symbols from them,
 * and checks their geometry, events, tool tips and painted pixels. The record helpers write a
 * header, the kind's own values and a position block; an element made from the bytes has its
 * record and position applied before it is placed, asked or painted. One context, set up once with
 * the same millimetres per pixel on both axes, serves all tests, so a test that changes its
 * configuration sets it again at the end. One test makes elements in a worker thread and counts
 * the QObjects constructed there.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "engine/zwrenderer.h"
#include "records/bchcmd.h"
#include "records/zwqobject.h"
#include "service/network/recordfactory.h"
#include "view/elements/gknopf.h"
#include "view/elements/grahm.h"
#include "view/elements/grect.h"
#include "view/elements/gsym.h"

#include <QPainter>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

// The toolkit's hook table: entry 3 is called with every QObject that is constructed.
extern quintptr qtHookData[];

namespace {

constexpr int AddQObjectHook = 3;
// Atomic because the worker counts while the GUI thread resets and reads it.
std::atomic<int> g_objectsOutsideGuiThread {0};
// Set in the worker only: the context's own threads may make objects meanwhile.
thread_local bool t_counted = false;

// Runs in whichever thread constructs a QObject, for as long as its address stands in the hook
// table. It must construct no QObject itself, or it would call itself again.
void countObject(QObject *)
{
    if (t_counted)
        ++g_objectsOutsideGuiThread;
}

// Gives a zeroed record of the given size with its header written: length, the letter g and the
// number that picks the element kind. The size must hold at least the header, since toBytes writes
// straight into the buffer.
QByteArray command(int number, int size)
{
    QByteArray bytes(size, '\0');
    bchcmd header;
    header.lenc = quint32(size);
    header.cmgr = 'g';
    header.cmd = quint8(number);
    header.toBytes(bytes.data());
    return bytes;
}

// Copies the value's bytes instead of assigning through a cast pointer, so the offset need not
// suit the alignment of T. Nothing checks the range: offset plus the size of T has to lie within
// the record.
template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void putRgb(QByteArray &bytes, int offset, const QColor &color)
{
    put<float>(bytes, offset, float(color.redF()));
    put<float>(bytes, offset + 4, float(color.greenF()));
    put<float>(bytes, offset + 8, float(color.blueF()));
}

// A position block at gpos: evsub, parevnr, parlayevnr and a rectangle in whole pixels of
// RenderRecords::Mm.
void putBlock(QByteArray &bytes, int gpos, const QRect &pixels, quint8 flags = 0, qint32 evsub = 5)
{
    // Bit 1 of the flags marks the element active; clicksOnlyFromActiveElements sets and leaves it
    // out.
    bytes[gpos + 7] = char(flags);
    put<qint32>(bytes, gpos + 8, evsub);
    put<qint32>(bytes, gpos + 12, 77);
    put<qint32>(bytes, gpos + 16, 3);
    // A pixel is a quarter of a millimetre here: QRect(8, 12, 40, 20) is written as 2.0, 3.0, 10.0
    // and 5.0. Positions given in whole pixels therefore come back exactly and can be compared
    // without a tolerance.
    put<double>(bytes, gpos + 24, pixels.x() * RenderRecords::Mm);
    put<double>(bytes, gpos + 32, pixels.y() * RenderRecords::Mm);
    put<double>(bytes, gpos + 40, pixels.width() * RenderRecords::Mm);
    put<double>(bytes, gpos + 48, pixels.height() * RenderRecords::Mm);
}

// The position block starts at 40 and its last double ends at 96, the size of the record. The
// colour takes bytes 20 to 31, behind the opacity at 16.
QByteArray rectRecord(quint8 style, const QColor &color, const QRect &pixels, float opacity = 1.0f,
                      quint8 flags = 0)
{
    QByteArray bytes = command(4, 96);
    bytes[8] = char(style);
    put<float>(bytes, 16, opacity);
    putRgb(bytes, 20, color);
    putBlock(bytes, 40, pixels, flags);
    return bytes;
}

// The line width is given in pixels and stored in millimetres, 2 pixels as 0.5. Both colours of
// the frame are set alike, so a test need not know which of them a style paints with. The block at
// 56 ends at 112, the size of the record.
QByteArray frameRecord(quint8 style, double widthPx, const QRect &pixels, const QColor &color)
{
    QByteArray bytes = command(6, 112);
    bytes[8] = char(style);
    put<float>(bytes, 12, 1.0f);
    putRgb(bytes, 16, color);
    putRgb(bytes, 28, color);
    put<double>(bytes, 48, widthPx * RenderRecords::Mm);
    putBlock(bytes, 56, pixels);
    return bytes;
}

// The block at 48 fills the record up to 104. The two colours differ, black and green, and the
// tests look at coverage alone, not at colour.
QByteArray symbolRecord(quint8 symbol, const QRect &pixels, float opacity)
{
    QByteArray bytes = command(8, 104);
    bytes[8] = char(symbol);
    bytes[9] = 3;
    put<float>(bytes, 16, opacity);
    putRgb(bytes, 24, Qt::black);
    putRgb(bytes, 36, Qt::green);
    putBlock(bytes, 48, pixels);
    return bytes;
}

// Paints one element as its layout would: applied, placed, painted by the context's renderer.
QImage paintElement(GElement &element, GlobalContext *context, QSize size = QSize(120, 80))
{
    element.applyRecord();
    element.applyPosition();
    double x = element.gpos()->x;
    double y = element.gpos()->y;
    // updatePosition writes the snapped place back through the pointers, so it gets copies and not
    // the element's own x and y.
    element.updatePosition(&x, &y);
    QImage image = RenderRecords::transparentImage(size.width(), size.height());
    QPainter painter(&image);
    element.paint(&painter, context->getRenderer(), false, 0, 0, QString());
    // The painter has to end before the image is handed out, as it is still bound to it until
    // then.
    painter.end();
    return image;
}

// Counts the questions it is asked; answers as told.
class ProbeRect : public GRect
{
public:
    ProbeRect(GlobalContext *context, bool answer) : GRect(context, 0), m_answer(answer) {}
    // Leaves the point out of account, so what a test sees is the order in which a parent asks its
    // children and not their geometry. The counter is mutable because the method is const.
    bool toolTipAt(const QPoint &, QString *text) const override
    {
        ++asked;
        if (m_answer && text)
            *text = QStringLiteral("probe");
        return m_answer;
    }
    mutable int asked = 0;

private:
    bool m_answer;
};

} // namespace

class TstGElement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void elementsAreMadeWithoutObjectsInAWorkerThread();
    void anchorsSetFlags_data();
    void anchorsSetFlags();
    void positionIsSnappedToPixels();
    void assignedSizeReplacesRecordSize();
    void clicksOnlyFromActiveElements_data();
    void clicksOnlyFromActiveElements();
    void toolTipAskesChildrenInOrder();
    void childrenFollowTheirParent();
    void rectanglePaints_data();
    void rectanglePaints();
    void rectangleTakesDesignColour();
    void framePaints_data();
    void framePaints();
    void symbolPaintsCentred();
    void newerRecordReplacesOlder();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstGElement::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_context->loadModels();
    QVERIFY(m_context->getRenderer());
}

// A record's element is built in a connection thread but shown in the GUI thread, and a QObject
// belongs to the thread that constructs it. The test therefore wants no QObject from any
// constructor run in the worker, neither called directly nor through the factory, and then applies
// and paints the four elements here.
void TstGElement::elementsAreMadeWithoutObjectsInAWorkerThread()
{
    const QByteArray knopf = [] {
        QByteArray bytes = command(2, 784);
        bytes[14] = 0x0B;
        // Six letters without a NUL: the zeroed bytes behind them end the text.
        std::memcpy(bytes.data() + 240, "Worker", 6);
        putBlock(bytes, 40, QRect(4, 4, 60, 20), 1);
        return bytes;
    }();
    const QByteArray rect = rectRecord(1, Qt::red, QRect(0, 0, 10, 10));
    const QByteArray frame = frameRecord(1, 1, QRect(0, 0, 10, 10), Qt::blue);
    const QByteArray symbol = symbolRecord(1, QRect(0, 0, 10, 10), 1.0f);

    g_objectsOutsideGuiThread = 0;
    // The entry holds a function's address as a number. The former one is kept and put back after
    // the worker has ended, so the hook covers the whole life of the thread.
    const quintptr previous = qtHookData[AddQObjectHook];
    qtHookData[AddQObjectHook] = reinterpret_cast<quintptr>(&countObject);
    std::vector<std::unique_ptr<GElement>> made;
    // Every element kind the record factory makes, as a connection thread makes it.
    const QList<QPair<int, int>> kinds = {{2, 784},  {4, 96},    {6, 112},   {8, 104},  {10, 2392}, {11, 832},
                                          {13, 8520}, {14, 304},  {15, 344},  {17, 1760}, {19, 136},  {21, 104},
                                          {22, 16112}, {23, 104}, {26, 14456}, {27, 72}};
    int factoryElements = 0;
    // The worker writes to made and factoryElements by reference without a lock. That holds
    // because this thread touches neither until join has returned.
    std::thread worker([&] {
        t_counted = true;
        made.push_back(std::make_unique<GKnopf>(knopf.constData(), m_context, 1));
        made.push_back(std::make_unique<GRect>(rect.constData(), m_context, 1));
        made.push_back(std::make_unique<GRahm>(frame.constData(), m_context, 1));
        made.push_back(std::make_unique<GSym>(symbol.constData(), m_context, 1));
        RecordFactory factory(m_context, 1);
        for (const auto &kind : kinds) {
            const QByteArray bytes = command(kind.first, kind.second);
            // Starts at -1, so a factory that makes an object without setting the error to 0 is
            // not counted.
            int error = -1;
            std::unique_ptr<ZWQobject> object(factory.createPackage(bytes.constData(), &error));
            if (object && error == 0)
                ++factoryElements;
        }
    });
    worker.join();
    qtHookData[AddQObjectHook] = previous;
    QCOMPARE(g_objectsOutsideGuiThread.load(), 0);
    // A kind the factory does not make, or makes with an error, leaves the count below the sixteen
    // pairs of the list.
    QCOMPARE(factoryElements, kinds.size());

    // Handed to the GUI thread, they are applied and painted there.
    for (const auto &element : made) {
        const QImage image = paintElement(*element, m_context);
        QVERIFY2(!RenderRecords::paintedArea(image).isEmpty(), qPrintable(element->describe()));
    }
    QCOMPARE(made.front()->describe(), QString("gknopf(evsub =5, parevnr = 77), ''."));
}

void TstGElement::anchorsSetFlags_data()
{
    QTest::addColumn<int>("xanchor");
    QTest::addColumn<int>("yanchor");
    QTest::addColumn<int>("flags");
    QTest::newRow("left top") << 0 << 0 << 0;
    // Across, 1 and 2 set a bit; down, 2 and 3 do. Together they give 0x11 and 0x22. Across 7 and
    // down 1 are no such anchors and set nothing.
    QTest::newRow("centre, middle") << 1 << 2 << 0x11;
    QTest::newRow("right edge, bottom edge") << 2 << 3 << 0x22;
    QTest::newRow("unknown anchors") << 7 << 1 << 0;
}

void TstGElement::anchorsSetFlags()
{
    QFETCH(int, xanchor);
    QFETCH(int, yanchor);
    QFETCH(int, flags);
    QByteArray bytes = rectRecord(1, Qt::red, QRect(8, 12, 40, 20));
    bytes[40 + 4] = char(xanchor);
    bytes[40 + 5] = char(yanchor);
    GRect rect(bytes.constData(), m_context, 0);
    rect.applyRecord();
    rect.applyPosition();
    QCOMPARE(rect.flags(), flags);
    double x = 0;
    double y = 0;
    rect.position(&x, &y);
    // The anchors leave the place alone: pixel 8 and 12 still read 2.0 and 3.0 millimetres in each
    // row, and 40 by 20 pixels read 10.0 by 5.0.
    QCOMPARE(x, 2.0);
    QCOMPARE(y, 3.0);
    double w = 0;
    double h = 0;
    rect.size(&w, &h);
    QCOMPARE(w, 10.0);
    QCOMPARE(h, 5.0);
    QCOMPARE(rect.pixelRect().size(), QSize(40, 20));
}

void TstGElement::positionIsSnappedToPixels()
{
    GRect rect(rectRecord(1, Qt::red, QRect(0, 0, 8, 8)).constData(), m_context, 0);
    rect.applyRecord();
    rect.applyPosition();
    // With a quarter of a millimetre per pixel, 10.3 is 41.2 pixels and snaps to 41, which is
    // 10.25; 2.6 is 10.4 pixels and snaps to 10, which is 2.5. The caller's x is changed along
    // with the element's own.
    double x = 10.3;
    double y = 2.6;
    rect.updatePosition(&x, &y);
    QCOMPARE(rect.gpos()->x, 10.25);
    QCOMPARE(rect.gpos()->y, 2.5);
    QCOMPARE(x, 10.25);
    QCOMPARE(rect.pixelRect().topLeft(), QPoint(41, 10));
    QCOMPARE(rect.paintRect(), QRect(41, 10, 8, 8));
}

void TstGElement::assignedSizeReplacesRecordSize()
{
    GRahm frame(frameRecord(1, 1, QRect(0, 0, 40, 20), Qt::blue).constData(), m_context, 0);
    frame.applyRecord();
    frame.applyPosition();
    // A size of 0 means none is assigned, so the record's 40 by 20 pixels stay.
    QVERIFY(frame.setLogicalSize(0, 0));
    QCOMPARE(frame.pixelRect().size(), QSize(40, 20));
    // The width alone is assigned: 12.5 millimetres are 50 pixels, while the height keeps the
    // record's 20.
    frame.setLogicalWidth(12.5);
    QVERIFY(frame.updateGeometry());
    QCOMPARE(frame.gpos()->width, 12.5);
    QCOMPARE(frame.pixelRect().size(), QSize(50, 20));
    double w = 0;
    double h = 0;
    frame.logicalSize(&w, &h, 1);
    QCOMPARE(w, 12.5);
    QCOMPARE(frame.pixelSize(), QSize(50, 20));
}

void TstGElement::clicksOnlyFromActiveElements_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("allFocusable");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<bool>("takesFocus");
    QTest::newRow("active") << 1 << false << true << true;
    QTest::newRow("inactive") << 0 << false << false << false;
    QTest::newRow("inactive, every element focusable") << 0 << true << false << true;
}

void TstGElement::clicksOnlyFromActiveElements()
{
    QFETCH(int, flags);
    QFETCH(bool, allFocusable);
    QFETCH(bool, sends);
    QFETCH(bool, takesFocus);
    KrsCon configuration(m_context->krsCon());
    // In this configuration value the bit 0x08 makes elements focusable whether they are active or
    // not. It reaches the base rule but not GRect's own, which the rows below keep apart.
    configuration.setValue<quint8>(10, allFocusable ? 0x08 : 0x00);
    m_context->setModel(GlobalContext::ClientConfiguration, &configuration, true);

    GRect rect(rectRecord(1, Qt::red, QRect(0, 0, 8, 8), 1.0f, quint8(flags)).constData(), m_context, 0);
    rect.applyRecord();
    rect.applyPosition();
    qint32 evsub = 0;
    quint8 evtyp = 0;
    quint8 evfkt = 0;
    qint32 parlayevnr = 0;
    QCOMPARE(rect.eventSource(&evsub, &evtyp, &evfkt, &parlayevnr), sends);
    // GRect asks only whether it is active.
    QCOMPARE(rect.canTakeFocus(), bool(flags & 1));
    GRahm frame(frameRecord(1, 1, QRect(0, 0, 8, 8), Qt::blue).constData(), m_context, 0);
    QVERIFY(!frame.canTakeFocus());
    GKnopf button(m_context, 0);
    button.setValue<quint8>(27, 3);
    button.gpos()->flags = quint8(flags);
    QCOMPARE(button.canTakeFocus(), true); // a button is active unless invisible
    GSym symbol(symbolRecord(1, QRect(0, 0, 8, 8), 1.0f).constData(), m_context, 0);
    symbol.gpos()->flags = quint8(flags);
    // The base rule: all elements focusable, or active ones.
    QCOMPARE(symbol.GElement::canTakeFocus(), takesFocus);
    // Suspending wins over both ways to the focus, in each row.
    symbol.setFocusSuspended(true);
    QVERIFY(!symbol.GElement::canTakeFocus());

    bool sendClick = false;
    // Function 21 is the click. It asks for a click even from an inactive element, whose false
    // answer says that nothing is to be sent; function 20 is not taken at all.
    QCOMPARE(rect.processKeyFunction(21, &sendClick), sends);
    QVERIFY(sendClick);
    QVERIFY(!rect.processKeyFunction(20, &sendClick));
    if (sends) {
        // The evsub 5 and the layout 3 come from putBlock; the event type and function are the
        // rectangle's own.
        QCOMPARE(evsub, 5);
        QCOMPARE(int(evtyp), 24);
        QCOMPARE(int(evfkt), 11);
        QCOMPARE(parlayevnr, 3);
        // Outputs the caller does not want may be null. The symbol reports type 1 where the
        // rectangle reports 24.
        QVERIFY(symbol.eventSource(&evsub, &evtyp, nullptr, nullptr));
        QCOMPARE(int(evtyp), 1);
    }
    // The context outlives this test, so the bit is taken out again for the tests that follow.
    KrsCon reset(m_context->krsCon());
    reset.setValue<quint8>(10, 0);
    m_context->setModel(GlobalContext::ClientConfiguration, &reset, true);
}

void TstGElement::toolTipAskesChildrenInOrder()
{
    GRect parent(rectRecord(1, Qt::red, QRect(0, 0, 40, 20)).constData(), m_context, 0);
    parent.applyRecord();
    parent.applyPosition();
    ProbeRect first(m_context, true);
    ProbeRect second(m_context, true);
    QVERIFY(parent.addChild(&first));
    QVERIFY(parent.addChild(&second));
    QVERIFY(first.isChild());
    QString text;
    // The point lies far outside the parent's 40 by 20 pixels, so the children are asked before
    // the parent looks at its own area. The first true ends the round: the second child is never
    // asked.
    QVERIFY(parent.toolTipAt(QPoint(100, 100), &text));
    QCOMPARE(text, QString("probe"));
    QCOMPARE(first.asked, 1);
    QCOMPARE(second.asked, 0);

    GRect lone(rectRecord(1, Qt::red, QRect(0, 0, 40, 20)).constData(), m_context, 0);
    lone.applyRecord();
    lone.applyPosition();
    // The text still holds the answer of the test above. An element without a tool tip of its own
    // answers true within its area and empties the text.
    QVERIFY(lone.toolTipAt(QPoint(10, 10), &text));
    QVERIFY(text.isEmpty());
    QVERIFY(!lone.toolTipAt(QPoint(50, 10), &text));
}

void TstGElement::childrenFollowTheirParent()
{
    GRect parent(rectRecord(1, Qt::red, QRect(0, 0, 40, 20)).constData(), m_context, 0);
    GKnopf disabledChild(m_context, 0);
    GRect other(rectRecord(1, Qt::red, QRect(0, 0, 4, 4)).constData(), m_context, 0);
    QVERIFY(parent.addChild(&other));
    QVERIFY(parent.addChild(&disabledChild));
    QCOMPARE(parent.childElements().size(), 2);
    // A button answers false to setDisabled but goes to state 3.
    QVERIFY(!parent.setDisabled(true));
    QCOMPARE(int(disabledChild.state()), 3);
    QVERIFY(!parent.setDisabled(false));
    QCOMPARE(int(disabledChild.state()), 0);
    // Two millimetres are 8 pixels at a quarter of a millimetre each.
    QVERIFY(parent.setIndent(2.0));
    QCOMPARE(parent.indentPixels(), 8);
}

void TstGElement::rectanglePaints_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<float>("opacity");
    QTest::addColumn<bool>("painted");
    QTest::addColumn<int>("renderResult");
    QTest::newRow("filled") << 1 << 1.0f << true << 0;
    QTest::newRow("received without opacity: opaque") << 1 << 0.0f << true << 0;
    QTest::newRow("style 0: nothing") << 0 << 1.0f << false << 0;
    // Style 50 paints as little as style 0, yet the renderer tells them apart by its result: -4
    // against 0.
    QTest::newRow("style 50: invalid") << 50 << 1.0f << false << -4;
}

void TstGElement::rectanglePaints()
{
    QFETCH(int, style);
    QFETCH(float, opacity);
    QFETCH(bool, painted);
    QFETCH(int, renderResult);
    const QColor colour(20, 140, 220);
    GRect rect(rectRecord(quint8(style), colour, QRect(10, 8, 40, 30), opacity).constData(), m_context, 0);
    const QImage image = paintElement(rect, m_context);
    QCOMPARE(RenderRecords::paintedArea(image).isEmpty(), !painted);
    if (painted) {
        QCOMPARE(RenderRecords::paintedArea(image), QRect(10, 8, 40, 30));
        // The middle of the rectangle, 10 + 20 and 8 + 15, away from the edges. A difference of 2
        // per colour is let pass for rounding between float and byte.
        QVERIFY2(RenderRecords::near(image.pixelColor(30, 23), colour, 2),
                 qPrintable(RenderRecords::describe(image.pixelColor(30, 23))));
    }
    // paint gives no result back, so the renderer is called once more on a scratch image to learn
    // it.
    QImage scratch = RenderRecords::transparentImage(60, 60);
    QPainter painter(&scratch);
    QCOMPARE(m_context->getRenderer()->drawMuster(rect, &painter), renderResult);
}

void TstGElement::rectangleTakesDesignColour()
{
    QByteArray bytes = rectRecord(1, Qt::red, QRect(0, 0, 20, 20));
    // A negative index in byte 9 names a colour of the design. It comes before the red that the
    // record carries, so red in the image would mean the index was not read.
    bytes[9] = char(qint8(-64));
    GRect rect(bytes.constData(), m_context, 0);
    const QImage image = paintElement(rect, m_context);
    const QColor design = m_context->colorModel().color(-64, 0);
    QVERIFY2(RenderRecords::near(image.pixelColor(10, 10), design, 2),
             qPrintable(RenderRecords::describe(image.pixelColor(10, 10))));
}

void TstGElement::framePaints_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<double>("widthPx");
    QTest::addColumn<int>("minimumPixels");
    QTest::newRow("ring of 2 pixels") << 1 << 2.0 << 2;
    QTest::newRow("line width 0: nothing") << 1 << 0.0 << 0;
    // The focus frame has a least width: a line width of 0, which paints nothing in style 1, still
    // gives 3 pixels here.
    QTest::newRow("focus frame at least 3 pixels") << 10 << 0.0 << 3;
}

void TstGElement::framePaints()
{
    QFETCH(int, style);
    QFETCH(double, widthPx);
    QFETCH(int, minimumPixels);
    GRahm frame(frameRecord(quint8(style), widthPx, QRect(10, 10, 60, 40), Qt::blue).constData(),
                m_context, 0);
    const QImage image = paintElement(frame, m_context);
    if (minimumPixels == 0) {
        QVERIFY(RenderRecords::paintedArea(image).isEmpty());
        return;
    }
    QCOMPARE(RenderRecords::paintedArea(image), QRect(10, 10, 60, 40));
    // The left edge is painted minimumPixels deep at mid-height; the centre stays empty.
    for (int x = 10; x < 10 + minimumPixels; ++x)
        QVERIFY2(qAlpha(image.pixel(x, 30)) > 0, qPrintable(QString::number(x)));
    QCOMPARE(qAlpha(image.pixel(40, 30)), 0);
}

void TstGElement::symbolPaintsCentred()
{
    GSym symbol(symbolRecord(1, QRect(20, 10, 40, 40), 0.0f).constData(), m_context, 0);
    const QImage image = paintElement(symbol, m_context);
    const QRect area = RenderRecords::paintedArea(image);
    QVERIFY(!area.isEmpty());
    QVERIFY(QRect(20, 10, 40, 40).contains(area));
    // The area given is 20 to 59 across, so its middle is near 40; 2 pixels are left for the
    // glyph's own shape.
    QVERIFY(qAbs(area.center().x() - 40) <= 2);
    // Read as opaque: some pixel is fully covered.
    bool opaque = false;
    for (int y = area.top(); y <= area.bottom() && !opaque; ++y)
        for (int x = area.left(); x <= area.right() && !opaque; ++x)
            opaque = qAlpha(image.pixel(x, y)) == 255;
    QVERIFY(opaque);
    QCOMPARE(symbol.describe(), QString("GSym(evsub =5, parevnr = 77)"));
}

void TstGElement::newerRecordReplacesOlder()
{
    GRect older(rectRecord(1, Qt::red, QRect(0, 0, 20, 20)).constData(), m_context, 0);
    older.applyRecord();
    older.applyPosition();
    QByteArray bytes = rectRecord(1, Qt::green, QRect(4, 4, 30, 10), 0.0f);
    // Byte 10 marks the record as a change to an element that exists already.
    bytes[10] = 1;
    GRect newer(bytes.constData(), m_context, 0);
    QVERIFY(newer.isChangeRecord());
    QVERIFY(!older.isChangeRecord());
    QString log;
    QVERIFY(older.updateFromElement(&newer, &log));
    // The change carries opacity 0 and the older element keeps its 1.0, while the size of 30 by 10
    // pixels is taken over.
    QCOMPARE(older.value<float>(16), 1.0f);
    QCOMPARE(older.pixelRect().size(), QSize(30, 10));
    GRahm frame(frameRecord(1, 1, QRect(0, 0, 4, 4), Qt::blue).constData(), m_context, 0);
    // A frame's record cannot update a rectangle: another kind is refused.
    QVERIFY(!older.updateFromElement(&frame, &log));
}

KRS_TEST_MAIN(TstGElement)
#include "tst_gelement.moc"
