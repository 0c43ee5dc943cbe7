#include "krstest.h"

#include "contextfixture.h"

#include "view/viewers/cut.h"
#include "view/viewers/fill.h"
#include "view/viewers/line.h"
#include "view/viewers/muster.h"
#include "view/viewers/paintsettings.h"
#include "view/viewers/paste.h"
#include "view/viewers/point.h"
#include "view/viewers/rect.h"
#include "view/viewers/resize.h"
#include "view/viewers/symbol.h"
#include "view/viewers/text.h"
#include "view/viewers/transform.h"

#include <QSettings>

#include <cstring>
#include <QUndoStack>

#include <functional>
#include <memory>

namespace {

using StepMaker = std::function<QUndoCommand *(QImage *, PaintSettings *)>;

// A settings object with the defaults, read from an empty file in the test's HOME.
std::unique_ptr<PaintSettings> stepSettings(QRgb color, int tool = PaintSettings::Pen)
{
    QSettings file(QDir::homePath() + QStringLiteral("/steps.ini"), QSettings::IniFormat);
    auto settings = std::make_unique<PaintSettings>(file);
    settings->setColor(color);
    settings->storeTool(tool);
    return settings;
}

// A 16 x 16 image with a different value in every pixel, so that any changed pixel shows.
QImage patterned(int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, qRgba(x * 15, y * 15, (x + y) * 7, 255));
    }
    return image;
}

int changedPixels(const QImage &a, const QImage &b)
{
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return changed;
}

} // namespace

Q_DECLARE_METATYPE(StepMaker)

class TstDrawCommand : public QObject
{
    Q_OBJECT

private slots:
    void undoRestoresAndRedoRepeatsExactly_data();
    void undoRestoresAndRedoRepeatsExactly();
    void redoExchangesImagesWithoutPaintingAgain();
    void pointsByAlphaAndWidth();
    void fillTolerance_data();
    void fillTolerance();
    void fillOfTheFillColourChangesNothing();
    void fillSpreadsOverAlphaWhenTolerated();
    void fillEndsWhenTheFillColourMatchesTheStart();
    void fillOfAHugeImageRunsWithoutRecursion();
    void transforms_data();
    void transforms();
    void cutClearsTheAreaWithBothEnds();
    void pasteScalesIntoTheArea();
    void resizeKeepsTheOldImageForUndo();
    void rendererStepsPaintTheirRecord();
};

void TstDrawCommand::undoRestoresAndRedoRepeatsExactly_data()
{
    QTest::addColumn<StepMaker>("make");
    QTest::addColumn<int>("kind");

    QTest::newRow("point") << StepMaker([](QImage *i, PaintSettings *s) { return new Point(i, 3, 4, s); }) << 1;
    QTest::newRow("line") << StepMaker([](QImage *i, PaintSettings *s) { return new Line(i, 1, 1, 14, 9, s); })
                          << 3;
    QTest::newRow("fill") << StepMaker([](QImage *i, PaintSettings *s) { return new Fill(i, 5, 5, s); }) << 4;
    QTest::newRow("rectangle") << StepMaker([](QImage *i, PaintSettings *s) { return new Rect(i, 2, 2, 12, 9, 5, s); })
                               << 5;
    QTest::newRow("ellipse") << StepMaker([](QImage *i, PaintSettings *s) { return new Rect(i, 2, 2, 12, 9, 6, s); })
                             << 6;
    QTest::newRow("rotation") << StepMaker([](QImage *i, PaintSettings *s) { return new Transform(i, 12, 90, s); })
                              << 12;
    QTest::newRow("mirror") << StepMaker([](QImage *i, PaintSettings *s) { return new Transform(i, 13, 0, s); })
                            << 13;
    QTest::newRow("cut") << StepMaker([](QImage *i, PaintSettings *s) { return new Cut(i, 1, 1, 6, 6, s); }) << 15;
    QTest::newRow("paste") << StepMaker([](QImage *i, PaintSettings *s) {
        QImage green(2, 2, QImage::Format_ARGB32);
        green.fill(qRgb(0, 255, 0));
        return new Paste(i, green, 4, 4, 7, 7, s);
    }) << 17;
    QTest::newRow("text") << StepMaker([](QImage *i, PaintSettings *s) { return new Text(i, "Ab", 0, 0, 16, 16, s); })
                          << 19;
}

// Every kind paints once when pushed; undo gives back the pixels from before, redo the painted
// ones, bit for bit.
void TstDrawCommand::undoRestoresAndRedoRepeatsExactly()
{
    QFETCH(StepMaker, make);
    QFETCH(int, kind);
    auto settings = stepSettings(qRgb(250, 10, 10));
    settings->storeTool(kind == 4 ? 4 : 5);
    settings->setBrushStyleNumber(1);
    QImage image = patterned();
    const QImage original = image.copy();
    QUndoStack stack;
    QUndoCommand *step = make(&image, settings.get());
    stack.push(step);
    QCOMPARE(static_cast<DrawCommand *>(step)->kind(), kind);
    QVERIFY(changedPixels(image, original) > 0);
    const QImage painted = image.copy();
    QCOMPARE(static_cast<DrawCommand *>(step)->imageAfter(), painted);

    stack.undo();
    QCOMPARE(image, original);
    stack.redo();
    QCOMPARE(image, painted);
}

// Redo takes the stored result: a changed colour after the first paint does not reach it.
void TstDrawCommand::redoExchangesImagesWithoutPaintingAgain()
{
    auto settings = stepSettings(qRgb(0, 0, 255), PaintSettings::Line);
    QImage image = patterned();
    QUndoStack stack;
    stack.push(new Line(&image, 0, 8, 15, 8, settings.get()));
    const QImage painted = image.copy();
    stack.undo();
    settings->setColor(qRgb(255, 255, 0));
    stack.redo();
    QCOMPARE(image, painted);
    QVERIFY(qBlue(image.pixel(8, 8)) > qGreen(image.pixel(8, 8)));
}

// A half-transparent point sets exactly its pixel, alpha included; an opaque one of width 3 a
// dot three pixels wide.
void TstDrawCommand::pointsByAlphaAndWidth()
{
    auto settings = stepSettings(qRgba(10, 20, 30, 128));
    QImage image = patterned();
    QUndoStack stack;
    stack.push(new Point(&image, 5, 6, settings.get()));
    QCOMPARE(image.pixel(5, 6), qRgba(10, 20, 30, 128));
    QCOMPARE(changedPixels(image, patterned()), 1);

    settings->setColor(qRgb(0, 0, 0));
    settings->setLineWidth(3);
    QImage blank(16, 16, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    stack.push(new Point(&blank, 8, 8, settings.get()));
    int across = 0;
    for (int x = 0; x < 16; ++x)
        across += qRed(blank.pixel(x, 8)) < 128 ? 1 : 0;
    QCOMPARE(across, 3);
}

void TstDrawCommand::fillTolerance_data()
{
    QTest::addColumn<int>("neighbourRed");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<bool>("taken");

    QTest::newRow("exact match without tolerance") << 100 << 0 << true;
    QTest::newRow("one off without tolerance") << 101 << 0 << false;
    QTest::newRow("25 off at tolerance 10") << 125 << 10 << true;
    QTest::newRow("26 off at tolerance 10") << 126 << 10 << false;
    QTest::newRow("25 below at tolerance 10") << 75 << 10 << true;
    QTest::newRow("26 below at tolerance 10") << 74 << 10 << false;
}

// Tolerance 10 is 25.5 per channel: neighbours up to 25 apart are filled, from 26 on not.
void TstDrawCommand::fillTolerance()
{
    QFETCH(int, neighbourRed);
    QFETCH(int, tolerance);
    QFETCH(bool, taken);
    auto settings = stepSettings(qRgb(0, 0, 255), PaintSettings::Fill);
    settings->setfillTolerance(tolerance);
    QImage image(8, 1, QImage::Format_ARGB32);
    image.fill(qRgb(100, 50, 50));
    image.setPixel(4, 0, qRgb(neighbourRed, 50, 50));
    QUndoStack stack;
    stack.push(new Fill(&image, 0, 0, settings.get()));
    QCOMPARE(image.pixel(3, 0), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(4, 0) == qRgb(0, 0, 255), taken);
    // Behind a pixel that stops the fill nothing is reached.
    QCOMPARE(image.pixel(5, 0) == qRgb(0, 0, 255), taken);
}

// A fill where the colour already is pushes a step that changes nothing.
void TstDrawCommand::fillOfTheFillColourChangesNothing()
{
    auto settings = stepSettings(qRgb(9, 9, 9), PaintSettings::Fill);
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(qRgb(9, 9, 9));
    const QImage before = image.copy();
    QUndoStack stack;
    stack.push(new Fill(&image, 2, 2, settings.get()));
    QCOMPARE(stack.count(), 1);
    QCOMPARE(image, before);
    // Outside the image: nothing either.
    stack.push(new Fill(&image, 6, 0, settings.get()));
    QCOMPARE(image, before);
}

void TstDrawCommand::fillSpreadsOverAlphaWhenTolerated()
{
    for (const bool tolerate : {false, true}) {
        auto settings = stepSettings(qRgb(255, 0, 0), PaintSettings::Fill);
        settings->setTolerateAlpha(tolerate);
        QImage image(4, 1, QImage::Format_ARGB32);
        image.fill(qRgba(0, 0, 0, 255));
        image.setPixel(2, 0, qRgba(0, 0, 0, 40));
        QUndoStack stack;
        stack.push(new Fill(&image, 0, 0, settings.get()));
        QCOMPARE(image.pixel(3, 0) == qRgb(255, 0, 0), tolerate);
    }
}

// The fill colour lies within the tolerance of the start colour: each pixel is taken once and
// the fill ends, covering exactly the connected region.
void TstDrawCommand::fillEndsWhenTheFillColourMatchesTheStart()
{
    auto settings = stepSettings(qRgb(110, 100, 100), PaintSettings::Fill);
    settings->setfillTolerance(20);
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(qRgb(100, 100, 100));
    for (int y = 0; y < 32; ++y)
        image.setPixel(16, y, qRgb(0, 0, 0));
    QUndoStack stack;
    stack.push(new Fill(&image, 3, 3, settings.get()));
    QCOMPARE(image.pixel(15, 31), qRgb(110, 100, 100));
    QCOMPARE(image.pixel(17, 0), qRgb(100, 100, 100));
}

// A 2048 x 2048 region in a maze of stripes: one path of two million pixels, deep enough to
// overflow any recursion, and light enough for the sanitizer build on a loaded machine.
void TstDrawCommand::fillOfAHugeImageRunsWithoutRecursion()
{
    constexpr int Side = 2048;
    QImage image(Side, Side, QImage::Format_ARGB32);
    image.fill(qRgb(255, 255, 255));
    // Walls every other column, open alternately at the top and the bottom: one long snake.
    for (int x = 1; x < Side; x += 2) {
        const int gap = (x / 2) % 2 ? 0 : Side - 1;
        for (int y = 0; y < Side; ++y) {
            if (y != gap)
                reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgb(0, 0, 0);
        }
    }
    Fill::fill(image, 0, 0, qRgb(255, 0, 0), 0, false);
    QCOMPARE(image.pixel(Side - 2, Side - 1), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(Side - 2, 0), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(1, 5), qRgb(0, 0, 0));
}

void TstDrawCommand::transforms_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("angle");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");

    QTest::newRow("mirror left to right") << 13 << 0 << QPoint(0, 3) << QPoint(15, 3);
    QTest::newRow("mirror top to bottom") << 13 << 90 << QPoint(2, 0) << QPoint(2, 15);
    QTest::newRow("rotate 90") << 12 << 90 << QPoint(0, 0) << QPoint(15, 0);
    QTest::newRow("rotate 180") << 12 << 180 << QPoint(0, 0) << QPoint(15, 15);
}

// Built without an area, a transform covers the whole image.
void TstDrawCommand::transforms()
{
    QFETCH(int, kind);
    QFETCH(int, angle);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    auto settings = stepSettings(qRgb(0, 0, 0));
    QImage image = patterned();
    const QImage original = image.copy();
    QUndoStack stack;
    stack.push(new Transform(&image, kind, angle, settings.get()));
    QCOMPARE(image.pixel(to), original.pixel(from));
}

void TstDrawCommand::cutClearsTheAreaWithBothEnds()
{
    auto settings = stepSettings(qRgb(0, 0, 0));
    QImage image = patterned();
    QUndoStack stack;
    stack.push(new Cut(&image, 2, 2, 4, 4, settings.get()));
    QCOMPARE(changedPixels(image, patterned()), 9);
    QCOMPARE(image.pixel(4, 4), Cut::Cleared);
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    // An area reaching outside is clipped.
    stack.push(new Cut(&image, 14, 14, 40, 40, settings.get()));
    QCOMPARE(image.pixel(15, 15), Cut::Cleared);
    // Mirroring at 45 degrees leaves every pixel as it is.
    QImage opaque = patterned();
    stack.push(new Transform(&opaque, 13, 45, settings.get()));
    QCOMPARE(opaque, patterned());
}

// A 2 x 2 image pasted into pixels 4..7 covers exactly that 4 x 4 square.
void TstDrawCommand::pasteScalesIntoTheArea()
{
    auto settings = stepSettings(qRgb(0, 0, 0));
    QImage image = patterned();
    QImage green(2, 2, QImage::Format_ARGB32);
    green.fill(qRgb(0, 255, 0));
    QUndoStack stack;
    stack.push(new Paste(&image, green, 4, 4, 7, 7, settings.get()));
    QCOMPARE(changedPixels(image, patterned()), 16);
    QCOMPARE(image.pixel(7, 7), qRgb(0, 255, 0));
    stack.push(new Paste(&image, green, 0, 0, 0, 0, settings.get()));
    QCOMPARE(image.pixel(15, 15), qRgb(0, 255, 0));
}

// The canvas makes the step, scales, and pushes it: undo brings back the old size.
void TstDrawCommand::resizeKeepsTheOldImageForUndo()
{
    auto settings = stepSettings(qRgb(0, 0, 0));
    QImage image = patterned(32);
    const QImage original = image.copy();
    QUndoStack stack;
    auto *step = new Resize(&image, settings.get());
    image = image.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    stack.push(step);
    QCOMPARE(image.size(), QSize(48, 48));
    stack.undo();
    QCOMPARE(image, original);
    stack.redo();
    QCOMPARE(image.size(), QSize(48, 48));
}

// A filled pattern and a symbol from the settings' records, placed by millimetres: they paint
// inside their place only, and undo takes them back.
void TstDrawCommand::rendererStepsPaintTheirRecord()
{
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.5, 0.5);
    ZWRenderer *renderer = fixture.context()->getRenderer();
    QVERIFY(renderer);
    auto settings = stepSettings(qRgb(0, 0, 0));
    settings->setMuster(1);
    settings->setFunctionColor1(qRgb(255, 0, 0));
    const auto place = [](QByteArray record, int offset, double x, double y, double w, double h) {
        for (const double value : {x, y, w, h}) {
            std::memcpy(record.data() + offset, &value, sizeof value);
            offset += 8;
        }
        return record;
    };
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const QImage original = image.copy();
    QUndoStack stack;
    stack.push(new Muster(&image, place(settings->patternRecord(), 64, 2.0, 2.0, 5.0, 5.0), renderer, settings.get()));
    QCOMPARE(QColor(image.pixel(6, 6)), QColor(255, 0, 0));
    QCOMPARE(image.pixel(20, 20), original.pixel(20, 20));
    stack.push(new Symbol(&image, place(settings->symbolRecord(), 72, 8.0, 8.0, 6.0, 6.0), renderer, settings.get()));
    QVERIFY(image.pixel(22, 22) != original.pixel(22, 22) || image.pixel(20, 24) != original.pixel(20, 24));
    QCOMPARE(image.pixel(2, 30), original.pixel(2, 30));
    stack.undo();
    stack.undo();
    QCOMPARE(image, original);
}

KRS_TEST_MAIN(TstDrawCommand)
#include "tst_drawcommand.moc"
