/*
 * Drives a DrawWidget with synthetic mouse and key events and compares handles, undo stack and
 * image with worked-out results. A test builds its own CanvasRig, picks a tool, drags out a shape
 * or selection, and often clicks elsewhere to commit it. Until that click the shape exists only as
 * handles and the undo stack stays unchanged; afterwards the stack holds a new DrawCommand and the
 * image has changed. Positions are mostly given as icon pixels and turned into widget coordinates
 * by the rig. The clipboard outlives a rig, so a test that reads or pastes from it fills it first.
 */
#include "krstest.h"

#include "view/viewers/cut.h"
#include "view/viewers/drawcommand.h"
#include "view/viewers/drawwidget.h"
#include "view/viewers/paintsettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMouseEvent>
#include <QSettings>
#include <QUndoStack>

#include <memory>

namespace {

// A canvas of a 32-pixel icon at factor 10, without a context, as the editor window wires it.
struct CanvasRig
{
    explicit CanvasRig(int tool, int iconSize = 32)
    {
        // The file object lives only inside this constructor, while settings and canvas live on.
        // Tool and colour are set explicitly below, so the tests don't depend on what the file
        // holds for them.
        QSettings file(QDir::homePath() + QStringLiteral("/canvas.ini"), QSettings::IniFormat);
        settings = std::make_unique<PaintSettings>(file);
        settings->storeTool(tool);
        settings->setColor(qRgb(255, 0, 0));
        canvas = std::make_unique<DrawWidget>(nullptr, &stack, settings.get());
        // The area comes before the image because setImage derives the factor from it: 320 / 32
        // gives 10.
        canvas->resizeCanvas(iconSize * 10, iconSize * 10);
        QImage icon(iconSize, iconSize, QImage::Format_ARGB32);
        // Red grows with x and green with y, so each pixel of the 32-pixel icon is unique and a
        // shifted or mirrored pixel shows up. The largest value is 31 * 7 = 217, so no icon pixel
        // equals the pen's pure red. Above 37 pixels a side the values would wrap at 256 and
        // repeat.
        for (int y = 0; y < iconSize; ++y) {
            for (int x = 0; x < iconSize; ++x)
                icon.setPixel(x, y, qRgb(x * 7, y * 7, 100));
        }
        // QImage shares its data until one side writes, so this copy keeps the starting pixels
        // whatever the canvas draws later.
        original = icon;
        canvas->setImage(icon);
    }

    QPoint at(int px, int py) const { return canvas->centreOf(QPoint(px, py)); }
    // Delivers the event synchronously and straight to the canvas, so no window has to be shown
    // and a test can check the result on the next line. A point outside the canvas is delivered as
    // well.
    void send(QEvent::Type type, const QPoint &point, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event(type, point, canvas->mapToGlobal(point), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                          Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &event);
    }
    void press(const QPoint &p, Qt::MouseButton button = Qt::LeftButton) { send(QEvent::MouseButtonPress, p, button); }
    // The event reports no held button, even in the middle of a drag. The canvas has to remember
    // the preceding press to know that a stroke or handle drag is going on.
    void move(const QPoint &p) { send(QEvent::MouseMove, p, Qt::NoButton); }
    void release(const QPoint &p) { send(QEvent::MouseButtonRelease, p); }
    // The stop halfway gives the canvas two moves per drag, so a shape has to follow an
    // intermediate position before it reaches its end.
    void drag(const QPoint &from, const QPoint &to)
    {
        press(from);
        move((from + to) / 2);
        move(to);
        release(to);
    }
    // No move lies between press and release. Away from the handles this is what commits a pending
    // shape.
    void click(const QPoint &p)
    {
        press(p);
        release(p);
    }

    // Members are destroyed in reverse order: the canvas goes before the settings and the stack it
    // holds raw pointers to. Keep the stack and settings declared above it.
    QUndoStack stack;
    std::unique_ptr<PaintSettings> settings;
    std::unique_ptr<DrawWidget> canvas;
    QImage original;
};

} // namespace

class TstDrawWidget : public QObject
{
    Q_OBJECT

private slots:
    // Lets QSignalSpy store a signal argument spelled QRgb, which rightClickPicksTheColour reads
    // back.
    void initTestCase() { qRegisterMetaType<QRgb>("QRgb"); }
    void widgetCoordinatesMapToPixels_data();
    void widgetCoordinatesMapToPixels();
    void canvasSizeAndGrid_data();
    void canvasSizeAndGrid();
    void newImageTakesTheAreasFactor();
    void rectangleDrawnWithHandlesAndCommitted();
    void clickWithoutMovementCommitsNothing();
    void freehandStrokeIsOneStepPerMove();
    void fillClickAndUndoRedo();
    void cutAndCopyOfASelection();
    void pasteIntoASelection();
    void pasteWithoutHandlesStaysPending();
    void movedSelectionCopiesItsPixels();
    void resizeAndUndoRestoresTheSize();
    void rightClickPicksTheColour();
    void blockedCanvasIgnoresTheMouse();
    void textToolTypesAndCommits();
    void rotationOfTheWholeImageOrTheSelection();
    void firstHandleMovesTheCommittedCorner_data();
    void firstHandleMovesTheCommittedCorner();
};

// At factor 10 pixel n covers the coordinates 10n + 1 to 10n + 10, so 10 still belongs to pixel 0
// and 320 is the last one of pixel 31. Coordinate 0 lies before the first pixel and gives -1. The
// held value is the middle of the pixel, 10n + 5: 11 gives 15, and pixel -1 gives -5.
void TstDrawWidget::widgetCoordinatesMapToPixels_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("pixel");
    QTest::addColumn<int>("held");

    QTest::newRow("0") << 0 << -1 << -5;
    QTest::newRow("1") << 1 << 0 << 5;
    QTest::newRow("10") << 10 << 0 << 5;
    QTest::newRow("11") << 11 << 1 << 15;
    QTest::newRow("12") << 12 << 1 << 15;
    QTest::newRow("320") << 320 << 31 << 315;
}

void TstDrawWidget::widgetCoordinatesMapToPixels()
{
    QFETCH(int, v);
    QFETCH(int, pixel);
    QFETCH(int, held);
    CanvasRig rig(PaintSettings::Pen);
    QCOMPARE(rig.canvas->pixelFactor(), 10);
    QCOMPARE(rig.canvas->pixelOf(v), pixel);
    QCOMPARE(rig.canvas->heldAt(v), held);
}

void TstDrawWidget::canvasSizeAndGrid_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("zooming");
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("grid");

    // 330 / 32 gives factor 10, and 10 * 32 = 320 is the display size that is left.
    QTest::newRow("330 rounds down to the factor") << 330 << false << 320 << 10 << true;
    QTest::newRow("320") << 320 << false << 320 << 10 << true;
    QTest::newRow("330 while zooming") << 330 << true << 330 << 10 << true;
    // This row and the next share factor 8, so the grid depends on the width here and not on the
    // factor alone.
    QTest::newRow("257: no grid") << 257 << true << 257 << 8 << false;
    QTest::newRow("258: grid") << 258 << true << 258 << 8 << true;
    // Factor 0 and an empty display: the zoom panel fits the canvas again at its next resize.
    QTest::newRow("smaller than the icon") << 16 << false << 1 << 0 << false;
}

void TstDrawWidget::canvasSizeAndGrid()
{
    QFETCH(int, width);
    QFETCH(bool, zooming);
    QFETCH(int, display);
    QFETCH(int, factor);
    QFETCH(bool, grid);
    CanvasRig rig(PaintSettings::Pen);
    if (zooming)
        rig.canvas->startZooming();
    // Created after the rig, so the signals of its own resize and first image are not counted.
    QSignalSpy factors(rig.canvas.get(), &DrawWidget::pixelFactorChanged);
    rig.canvas->resizeCanvas(width, width);
    QCOMPARE(rig.canvas->displaySize(), display);
    QCOMPARE(rig.canvas->pixelFactor(), factor);
    QCOMPARE(rig.canvas->isGridVisible(), grid);
    // One signal per resize is expected even in the row "320", where size and factor stay as they
    // were.
    QCOMPARE(factors.count(), 1);
}

// A new image takes the whole factor the area gives it; one larger than the area gets 0, which
// the zoom panel fits.
void TstDrawWidget::newImageTakesTheAreasFactor()
{
    CanvasRig rig(PaintSettings::Pen);
    QSignalSpy factors(rig.canvas.get(), &DrawWidget::pixelFactorChanged);
    // The image's pixels are uninitialised; only its size matters here. The area is still 320, so
    // 320 / 16 gives 20, and 320 / 400 below gives 0.
    rig.canvas->setImage(QImage(16, 16, QImage::Format_ARGB32));
    QCOMPARE(rig.canvas->pixelFactor(), 20);
    rig.canvas->setImage(QImage(400, 400, QImage::Format_ARGB32));
    QCOMPARE(rig.canvas->pixelFactor(), 0);
    QCOMPARE(factors.count(), 2);
    QCOMPARE(factors.last().at(0).toInt(), 0);
}

// A drag with the rectangle tool shows three handles; dragging the end handle widens the
// shape; a click outside commits one step from the start's pixel to the end's.
void TstDrawWidget::rectangleDrawnWithHandlesAndCommitted()
{
    CanvasRig rig(PaintSettings::Rectangle);
    rig.canvas->toolChanged(PaintSettings::Rectangle);
    rig.drag(rig.at(2, 2), rig.at(8, 6));
    QVERIFY(rig.canvas->handlesActive());
    QCOMPARE(rig.canvas->handles(), (QList<QPoint>{rig.at(2, 2), rig.at(5, 4), rig.at(8, 6)}));
    QCOMPARE(rig.stack.count(), 0);

    // A press on the end handle grabs it instead of committing, so the stack stays empty.
    rig.drag(rig.at(8, 6), rig.at(10, 6));
    QCOMPARE(rig.canvas->handles().last(), rig.at(10, 6));
    QCOMPARE(rig.stack.count(), 0);
    rig.click(rig.at(25, 25));
    QCOMPARE(rig.stack.count(), 1);
    // The cast relies on the canvas having pushed this step, the only one on the stack.
    QCOMPARE(static_cast<const DrawCommand *>(rig.stack.command(0))->kind(), 5);
    QVERIFY(!rig.canvas->handlesActive());
    QVERIFY(rig.canvas->handles().isEmpty());
    const QImage drawn = rig.canvas->image();
    // The outline, antialiased, reddens the pixels of both sides and none inside.
    QVERIFY(qRed(drawn.pixel(2, 4)) > 100);
    // The first drag ended at column 8, so paint in column 10 proves that the handle's move was
    // committed. The icon's own red there is 10 * 7 = 70, below the limit of 100.
    QVERIFY(qRed(drawn.pixel(10, 4)) > 100);
    QCOMPARE(drawn.pixel(6, 4), rig.original.pixel(6, 4));
    QCOMPARE(drawn.pixel(20, 20), rig.original.pixel(20, 20));
}

// Without movement both ends of the shape share one point. Handles still appear, but the click
// that would commit the shape adds no step and leaves the image alone.
void TstDrawWidget::clickWithoutMovementCommitsNothing()
{
    CanvasRig rig(PaintSettings::Rectangle);
    rig.canvas->toolChanged(PaintSettings::Rectangle);
    rig.click(rig.at(4, 4));
    QVERIFY(rig.canvas->handlesActive());
    QCOMPARE(rig.canvas->handles().first(), rig.canvas->handles().last());
    rig.click(rig.at(20, 20));
    QCOMPARE(rig.stack.count(), 0);
    QCOMPARE(rig.canvas->image(), rig.original);
}

void TstDrawWidget::freehandStrokeIsOneStepPerMove()
{
    CanvasRig rig(PaintSettings::Pen);
    rig.canvas->toolChanged(PaintSettings::Pen);
    rig.press(rig.at(1, 1));
    for (int x = 2; x <= 6; ++x)
        rig.move(rig.at(x, 1));
    rig.release(rig.at(6, 1));
    // The press paints pixel 1 and the five moves paint 2 to 6; the release adds no step.
    QCOMPARE(rig.stack.count(), 6);
    for (int x = 1; x <= 6; ++x)
        QCOMPARE(rig.canvas->image().pixel(x, 1), qRgb(255, 0, 0));
    // Moving without the button draws nothing and reports the pixel.
    QSignalSpy moved(rig.canvas.get(), &DrawWidget::mouseMoved);
    // This event looks the same as a move within the stroke; only the release before it makes the
    // difference.
    rig.move(rig.at(9, 7));
    QCOMPARE(rig.stack.count(), 6);
    QCOMPARE(moved.last().at(0).toPoint(), QPoint(9, 7));
}

void TstDrawWidget::fillClickAndUndoRedo()
{
    CanvasRig rig(PaintSettings::Fill);
    // The fill needs an even area: in the rig's icon all neighbours differ, so a click at (3, 3)
    // could not be expected to reach (31, 31).
    QImage plain(32, 32, QImage::Format_ARGB32);
    plain.fill(qRgb(0, 0, 0));
    rig.canvas->setImage(plain);
    rig.canvas->toolChanged(PaintSettings::Fill);
    rig.click(rig.at(3, 3));
    QCOMPARE(rig.stack.count(), 1);
    QCOMPARE(rig.canvas->image().pixel(31, 31), qRgb(255, 0, 0));
    rig.canvas->functionTriggered(PaintSettings::Undo);
    QCOMPARE(rig.canvas->image(), plain);
    rig.canvas->functionTriggered(PaintSettings::Redo);
    QCOMPARE(rig.canvas->image().pixel(0, 0), qRgb(255, 0, 0));
}

// A selection from pixel (2, 2) to (5, 5) holds 4 x 4 pixels, both ends included: the copy
// puts them all on the clipboard, the cut clears them all and a paste gives them all back.
void TstDrawWidget::cutAndCopyOfASelection()
{
    CanvasRig rig(PaintSettings::Select);
    rig.canvas->toolChanged(PaintSettings::Select);
    rig.drag(rig.at(2, 2), rig.at(5, 5));
    rig.canvas->functionTriggered(PaintSettings::Copy);
    QCOMPARE(QApplication::clipboard()->image().size(), QSize(4, 4));
    // The copy's pixel (3, 3) is the icon's (2 + 3, 2 + 3), the last one of the selection.
    QCOMPARE(QApplication::clipboard()->image().pixel(3, 3), rig.original.pixel(5, 5));
    QCOMPARE(rig.stack.count(), 0);
    QVERIFY(!rig.canvas->handlesActive());

    // Copy has ended the selection, so it must be drawn again before the cut.
    rig.drag(rig.at(2, 2), rig.at(5, 5));
    rig.canvas->functionTriggered(PaintSettings::Cut);
    // The clipboard may hand back another format, and QImage's comparison treats images of
    // different formats as unequal.
    const QImage taken = QApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(taken.size(), QSize(4, 4));
    QCOMPARE(taken, rig.original.copy(2, 2, 4, 4));
    QCOMPARE(rig.stack.count(), 1);
    const QImage cut = rig.canvas->image();
    // Counting over the whole icon also shows that nothing outside the 4 x 4 selection was
    // cleared.
    int cleared = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            cleared += cut.pixel(x, y) == Cut::Cleared ? 1 : 0;
    }
    QCOMPARE(cleared, 16);
    QCOMPARE(cut.pixel(5, 5), Cut::Cleared);
    // Without a selection neither does anything.
    rig.canvas->functionTriggered(PaintSettings::Cut);
    QCOMPARE(rig.stack.count(), 1);

    // Pasted back over the same selection, every cut pixel returns unscaled.
    rig.drag(rig.at(2, 2), rig.at(5, 5));
    rig.canvas->functionTriggered(PaintSettings::Paste);
    rig.click(rig.at(20, 20));
    QCOMPARE(rig.stack.count(), 2);
    QCOMPARE(rig.canvas->image(), rig.original);
}

// A 2 x 2 image pasted into an active 4 x 4 selection and committed covers the selection; the
// preview before the commit shows it where it will land.
void TstDrawWidget::pasteIntoASelection()
{
    CanvasRig rig(PaintSettings::Select);
    rig.canvas->toolChanged(PaintSettings::Select);
    QImage green(2, 2, QImage::Format_ARGB32);
    green.fill(qRgb(0, 255, 0));
    QApplication::clipboard()->setImage(green);
    rig.drag(rig.at(4, 4), rig.at(7, 7));
    rig.canvas->functionTriggered(PaintSettings::Paste);
    QVERIFY(rig.canvas->hasFloatingImage());
    QVERIFY(rig.canvas->handlesActive());
    // The preview covers the very pixels the commit will cover, on the pixel grid: the outer
    // edges of pixels (4, 4) to (7, 7) and nothing of the pixels around them (probed between
    // the handles and the grid lines).
    const QImage preview = rig.canvas->grab().toImage();
    // The directory must exist, since saving an image doesn't create it. The picture is for
    // looking at; a failed save doesn't fail the test.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    preview.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/drawwidget_paste_preview.png"));
    // Pixels 4 to 7 cover the coordinates 41 to 80, so 41 and 78 lie just inside, while 38 and 82
    // below fall into pixels 3 and 8. The grabbed image is in device pixels, so these positions
    // assume a device pixel ratio of 1.
    for (const QPoint &inside : {QPoint(41, 55), QPoint(78, 41), QPoint(55, 78), QPoint(78, 55)})
        QVERIFY2(preview.pixel(inside) == qRgb(0, 255, 0),
                 qPrintable(QStringLiteral("at %1,%2").arg(inside.x()).arg(inside.y())));
    for (const QPoint &outside : {QPoint(38, 55), QPoint(82, 55), QPoint(55, 38), QPoint(55, 82)})
        QVERIFY2(preview.pixel(outside) != qRgb(0, 255, 0),
                 qPrintable(QStringLiteral("at %1,%2").arg(outside.x()).arg(outside.y())));
    rig.click(rig.at(20, 20));
    QCOMPARE(rig.stack.count(), 1);
    QCOMPARE(static_cast<const DrawCommand *>(rig.stack.command(0))->kind(), 17);
    const QImage pasted = rig.canvas->image();
    QCOMPARE(pasted.pixel(4, 4), qRgb(0, 255, 0));
    QCOMPARE(pasted.pixel(7, 7), qRgb(0, 255, 0));
    QCOMPARE(pasted.pixel(8, 8), rig.original.pixel(8, 8));
}

// With the pen and no selection the pasted image has no place to land. While it is pending, clicks
// neither commit it nor draw with the pen, although a single pen click is otherwise one step.
// Calling toolChanged drops the image, even with the tool already in use.
void TstDrawWidget::pasteWithoutHandlesStaysPending()
{
    CanvasRig rig(PaintSettings::Pen);
    QImage green(2, 2, QImage::Format_ARGB32);
    green.fill(qRgb(0, 255, 0));
    QApplication::clipboard()->setImage(green);
    rig.canvas->functionTriggered(PaintSettings::Paste);
    rig.click(rig.at(3, 3));
    rig.click(rig.at(9, 9));
    QCOMPARE(rig.stack.count(), 0);
    rig.canvas->toolChanged(PaintSettings::Pen);
    QVERIFY(!rig.canvas->hasFloatingImage());
}

// Dragging the centre handle of a selection moves a copy; the commit pastes it at the new
// place and the old pixels stay.
void TstDrawWidget::movedSelectionCopiesItsPixels()
{
    CanvasRig rig(PaintSettings::Select);
    rig.canvas->toolChanged(PaintSettings::Select);
    rig.drag(rig.at(2, 2), rig.at(4, 4));
    // The handles are listed as start, centre and end, so index 1 is the one that moves the whole
    // selection.
    const QPoint centre = rig.canvas->handles().at(1);
    // 100 widget units at factor 10 are 10 pixels, so the pixels from (2, 2) to (4, 4) land on
    // (12, 12) to (14, 14).
    rig.drag(centre, centre + QPoint(100, 100));
    rig.click(rig.at(30, 1));
    QCOMPARE(rig.stack.count(), 1);
    const QImage moved = rig.canvas->image();
    QCOMPARE(moved.pixel(12, 12), rig.original.pixel(2, 2));
    QCOMPARE(moved.pixel(14, 14), rig.original.pixel(4, 4));
    QCOMPARE(moved.pixel(2, 2), rig.original.pixel(2, 2));
}

void TstDrawWidget::resizeAndUndoRestoresTheSize()
{
    CanvasRig rig(PaintSettings::Pen);
    QSignalSpy sizes(rig.canvas.get(), &DrawWidget::sizeChanged);
    rig.canvas->startChangeSize(48);
    QCOMPARE(rig.canvas->image().size(), QSize(48, 48));
    QCOMPARE(rig.canvas->iconSize(), 48);
    QCOMPARE(sizes.first().at(0).toInt(), 48);
    rig.canvas->functionTriggered(PaintSettings::Undo);
    // Image equality includes the size, so this checks the return to 32 x 32 as well as the
    // pixels.
    QCOMPARE(rig.canvas->image(), rig.original);
}

void TstDrawWidget::rightClickPicksTheColour()
{
    CanvasRig rig(PaintSettings::Pen);
    QSignalSpy picked(rig.canvas.get(), &DrawWidget::selectColor);
    rig.press(rig.at(3, 5), Qt::RightButton);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.first().at(0).value<QRgb>(), rig.original.pixel(3, 5));
    // 400 / 32 gives factor 12 and a display of 384, so the press at 390 lies beyond the last
    // pixel. The press at 0 lies before the first one. Neither may pick a colour, so the count
    // stays at 1.
    rig.canvas->resizeCanvas(400, 400);
    rig.press(QPoint(390, 390), Qt::RightButton);
    rig.press(QPoint(0, 0), Qt::RightButton);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(rig.stack.count(), 0);
}

void TstDrawWidget::blockedCanvasIgnoresTheMouse()
{
    CanvasRig rig(PaintSettings::Pen);
    rig.canvas->setBlocked(true);
    rig.drag(rig.at(1, 1), rig.at(5, 1));
    QCOMPARE(rig.stack.count(), 0);
    rig.canvas->setBlocked(false);
    // One pen click gives exactly one step, so nothing of the blocked drag was kept for later.
    rig.click(rig.at(1, 1));
    QCOMPARE(rig.stack.count(), 1);
}

void TstDrawWidget::textToolTypesAndCommits()
{
    CanvasRig rig(PaintSettings::Text);
    rig.canvas->toolChanged(PaintSettings::Text);
    rig.settings->setFontSize(12);
    // The drag spans the area for the text; the keys typed next are collected as pending text and
    // reach the image only with the click outside.
    rig.drag(rig.at(1, 1), rig.at(30, 20));
    QTest::keyClicks(rig.canvas.get(), QStringLiteral("Hi"));
    QCOMPARE(rig.canvas->enteredText(), QStringLiteral("Hi"));
    // Ctrl with a key is not text.
    QTest::keyClick(rig.canvas.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(rig.canvas->enteredText(), QStringLiteral("Hi"));
    rig.click(rig.at(31, 31));
    QCOMPARE(rig.stack.count(), 1);
    QCOMPARE(static_cast<const DrawCommand *>(rig.stack.command(0))->kind(), 19);
    // Which pixels change depends on the font, so only a difference is checked.
    QVERIFY(rig.canvas->image() != rig.original);
}

void TstDrawWidget::rotationOfTheWholeImageOrTheSelection()
{
    CanvasRig rig(PaintSettings::Select);
    // No selection exists yet, so the whole icon is mirrored: column x goes to 31 - x.
    rig.canvas->mirror(0);
    QCOMPARE(rig.canvas->image().pixel(31, 0), rig.original.pixel(0, 0));
    rig.canvas->functionTriggered(PaintSettings::Undo);
    rig.canvas->toolChanged(PaintSettings::Select);
    rig.drag(rig.at(0, 0), rig.at(3, 3));
    rig.canvas->mirror(0);
    QVERIFY(!rig.canvas->handlesActive());
    const QImage mirrored = rig.canvas->image();
    // The area is the selection's, both ends included: pixels 0 to 3.
    QCOMPARE(mirrored.pixel(0, 0), rig.original.pixel(3, 0));
    // Within the selection column x goes to 3 - x and the row stays, so (0, 3) lands on (3, 3).
    // Column 4, checked next, is the first one outside.
    QCOMPARE(mirrored.pixel(3, 3), rig.original.pixel(0, 3));
    QCOMPARE(mirrored.pixel(4, 0), rig.original.pixel(4, 0));
    QCOMPARE(mirrored.pixel(10, 10), rig.original.pixel(10, 10));
    // A quarter turn of the 4 x 4 selection keeps it in place.
    rig.canvas->functionTriggered(PaintSettings::Undo);
    // Mirroring ended the selection, so the turn needs a new one; without it the whole icon would
    // be the target.
    rig.drag(rig.at(0, 0), rig.at(3, 3));
    rig.canvas->rotate(90);
    const QImage turned = rig.canvas->image();
    // A clockwise quarter turn takes (x, y) to (3 - y, x): (0, 0) goes to (3, 0) and (3, 3) to (0,
    // 3).
    QCOMPARE(turned.pixel(3, 0), rig.original.pixel(0, 0));
    QCOMPARE(turned.pixel(0, 3), rig.original.pixel(3, 3));
    QCOMPARE(turned.pixel(4, 4), rig.original.pixel(4, 4));
}

// Dragging the first handle of a shape moves that corner of what the click commits.
void TstDrawWidget::firstHandleMovesTheCommittedCorner_data()
{
    QTest::addColumn<int>("tool");
    QTest::newRow("rectangle") << int(PaintSettings::Rectangle);
    QTest::newRow("selection") << int(PaintSettings::Select);
}

void TstDrawWidget::firstHandleMovesTheCommittedCorner()
{
    QFETCH(int, tool);
    CanvasRig rig(tool);
    rig.canvas->toolChanged(tool);
    rig.drag(rig.at(6, 6), rig.at(9, 9));
    // The opposite corner stays at (9, 9), which makes the new area 9 - 3 + 1 = 7 wide and 9 - 4 +
    // 1 = 6 high.
    rig.drag(rig.at(6, 6), rig.at(3, 4));
    QCOMPARE(rig.canvas->handles().first(), rig.at(3, 4));
    if (tool == PaintSettings::Select) {
        // The selection now starts at (3, 4): a copy takes 7 x 6 pixels from there.
        rig.canvas->functionTriggered(PaintSettings::Copy);
        const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(copied, rig.original.copy(3, 4, 7, 6));
        // Copying adds no step and paints nothing, so the outline checks below apply to the
        // rectangle only.
        return;
    }
    rig.click(rig.at(25, 25));
    QCOMPARE(rig.stack.count(), 1);
    const QImage drawn = rig.canvas->image();
    // The outline now runs through the new corner, not through the old one.
    QVERIFY(qRed(drawn.pixel(3, 6)) > 100);
    // (3, 6) lies on the new left side and (6, 4) on the new top side. Their own red is 21 and 42,
    // so a value above 100 comes from the outline.
    QVERIFY(qRed(drawn.pixel(6, 4)) > 100);
    QCOMPARE(drawn.pixel(7, 7), rig.original.pixel(7, 7));
}

// The moc include after this is needed because the Q_OBJECT class is declared in a source file and
// not in a header.
KRS_TEST_MAIN(TstDrawWidget)
#include "tst_drawwidget.moc"
