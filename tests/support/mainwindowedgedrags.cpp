#include "mainwindowedgedrags.h"

#include "contextfixture.h"
#include "screeninput.h"
#include "screenshots.h"
#include "view/app/mainappwindow.h"
#include "view/windows/smartwindowstack.h"

#include <QRect>
#include <QTimer>
#include <QTest>

namespace {

constexpr int DragStep = 5;
const QRect DragStart(100, 100, 560, 400);

// The button let go however the drag ends, so that a failed row leaves no button held for the
// next.
struct HeldButton
{
    XTestPointer &pointer;
    ~HeldButton() { pointer.release(); }
};

} // namespace

void MainWindowEdgeDrags::addRows()
{
    QTest::addColumn<int>("edge");    // Qt::LeftEdge or Qt::TopEdge
    QTest::addColumn<int>("travel");  // pixels the pointer goes into the window; negative: out of it
    QTest::addColumn<int>("largest"); // the window's largest extent along the drag; 0: none set
    QTest::addColumn<bool>("beyond"); // whether the drag goes on past the least or the largest size
    const int left = Qt::LeftEdge;
    const int top = Qt::TopEdge;
    QTest::newRow("left edge out") << left << -40 << 0 << false;
    QTest::newRow("left edge in") << left << 40 << 0 << false;
    QTest::newRow("top edge out") << top << -40 << 0 << false;
    QTest::newRow("top edge in") << top << 40 << 0 << false;
    // On past the least size and across the window's middle.
    QTest::newRow("left edge past the minimum") << left << 420 << 0 << true;
    QTest::newRow("top edge past the minimum") << top << 300 << 0 << true;
    QTest::newRow("left edge past the maximum") << left << -80 << DragStart.width() + 30 << true;
    QTest::newRow("top edge past the maximum") << top << -80 << DragStart.height() + 30 << true;
}

void MainWindowEdgeDrags::dragRow(ScreenInput &screen, const QString &shotPrefix)
{
    QFETCH(int, edge);
    QFETCH(int, travel);
    QFETCH(int, largest);
    QFETCH(bool, beyond);
    const bool horizontal = edge == Qt::LeftEdge;
    ContextFixture fixture;
    // The client's own design, as at a first start.
    fixture.context()->loadModels();
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    if (largest > 0 && horizontal)
        window.setMaximumWidth(largest);
    else if (largest > 0)
        window.setMaximumHeight(largest);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Placed once shown, so that the window knows where its edges lie.
    window.setGeometry(DragStart);
    QTRY_COMPARE(window.geometry(), DragStart);
    QTRY_VERIFY(!window.geometryTimer()->isActive());
    const int least = horizontal ? window.minimumWidth() : window.minimumHeight();
    const int most = horizontal ? window.maximumWidth() : window.maximumHeight();
    const int size = horizontal ? DragStart.width() : DragStart.height();
    const int reached = size - travel;
    QCOMPARE(reached < least || reached > most, beyond);
    if (reached < least)
        QVERIFY2(travel > size / 2, "a drag past the least size goes on across the window's middle");

    // Pressed at the edge's inner end, as far from the window's border as the edge reaches: the
    // edge then lies off the pointer until the drag's first step.
    const QRect client = window.clientRect();
    const QPoint inside = horizontal ? QPoint(client.left() - 1, DragStart.height() / 2)
                                     : QPoint(DragStart.width() / 2, client.top() - 1);
    QVERIFY2(inside.x() > 0 && inside.y() > 0, "the edge is wider than a pixel");
    const QPoint press = window.mapToGlobal(inside);
    XTestPointer &pointer = screen.pointer();
    pointer.moveTo(window.mapToGlobal(client.center()));
    pointer.moveTo(press);
    QTRY_COMPARE(window.cursor().shape(), horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    pointer.press();
    const HeldButton held{pointer};
    QTRY_COMPARE(window.resizeMode(),
                 int(horizontal ? MainAppWindow::HorizontalEdge : MainAppWindow::VerticalEdge));
    const int direction = travel < 0 ? -1 : 1;
    for (int done = DragStep; done <= travel * direction; done += DragStep) {
        const int along = done * direction;
        const QPoint at = press + (horizontal ? QPoint(along, 0) : QPoint(0, along));
        pointer.moveTo(at);
        // The edge lies at the pointer, the far edge where the size puts it.
        QRect expected = DragStart;
        const int extent = qBound(least, size - along, most);
        if (horizontal) {
            expected.moveLeft(at.x());
            expected.setWidth(extent);
        } else {
            expected.moveTop(at.y());
            expected.setHeight(extent);
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), expected, 5000);
    }
    const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    QVERIFY(Screenshots::keepRepainted(&window, shotPrefix + row));
}
