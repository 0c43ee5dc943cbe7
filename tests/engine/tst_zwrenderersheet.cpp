/*
 * Builds a grid of captioned cells, paints each one through a single ZWRenderer call, saves the
 * picture as a PNG and probes pixels of the file it reads back. The add methods only queue a
 * caption and a paint closure; render() runs the closures and stores their return codes in the
 * cells. The test therefore has to call render() before it asks for cells or looks up a caption.
 * Probes find their place through the same drawingOrigin() that positioned the painting, so layout
 * changes move both together.
 */
#include "krstest.h"
#include "renderrecords.h"

#include "engine/zwrenderer.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

using namespace RenderRecords;

namespace {

// One cell of the sheet: a caption line above a drawing area.
constexpr int CellWidth = 120;
constexpr int CellHeight = 84;
constexpr int Caption = 14;
constexpr int Columns = 10;
const QColor Paper(236, 236, 236);
const QColor FrameColor1(214, 40, 40);
const QColor FrameColor2(30, 70, 200);
const QColor PatternColor(60, 130, 200);
const QColor SymbolOutline(20, 20, 20);
const QColor SymbolFill(240, 160, 20);

// Everything the renderer draws, one cell each, in rows by operation.
class ContactSheet
{
public:
    ContactSheet() : m_renderer(Mm, Mm) {}

    // Clearing first keeps a second call from appending every cell again. The order of the add
    // calls fixes the layout: 30 borders fill rows 0 to 2, 20 patterns rows 3 and 4, 30 symbols
    // rows 5 to 7.
    QImage render()
    {
        m_cells.clear();
        for (int style = 1; style <= 10; ++style)
            addBorder(QStringLiteral("frame %1").arg(style), style, 0, 15);
        for (int style = 1; style <= 10; ++style)
            addBorder(QStringLiteral("frame %1 r").arg(style), style, 14, 15);
        // The sides argument is a bit mask: 1 left, 2 top, 4 right, 8 bottom, 16 background. So 15
        // is all four sides and 31 adds the background to them.
        addBorder(QStringLiteral("3 left+right"), 3, 0, 1 | 4);
        addBorder(QStringLiteral("3 top+bottom"), 3, 0, 2 | 8);
        addBorder(QStringLiteral("3 left+top"), 3, 0, 1 | 2);
        addBorder(QStringLiteral("4 r left+top"), 4, 14, 1 | 2);
        addBorder(QStringLiteral("5 +background"), 5, 0, 31);
        addBorder(QStringLiteral("1 background"), 1, 0, 16);
        // A radius of -1 is a marker for addBorder(), which turns it into width 0 and radius 0.
        addBorder(QStringLiteral("10 width 0"), 10, -1, 15);
        addBorder(QStringLiteral("6 r > width"), 6, 30, 15);
        addBorder(QStringLiteral("2 r > width"), 2, 30, 15);
        addBorder(QStringLiteral("9 r"), 9, 10, 15);
        addPattern(QStringLiteral("pattern 1"), 1);
        // Here the kind is the character code itself, 'e' to 't', giving 16 cells; the solid
        // pattern uses the number 1 instead.
        for (char kind = 'e'; kind <= 't'; ++kind)
            addPattern(QStringLiteral("pattern %1").arg(QLatin1Char(kind)), kind);
        addPattern(QStringLiteral("pattern 1 r"), 1, 16);
        addPattern(QStringLiteral("pattern k r"), 'k', 16);
        addPattern(QStringLiteral("pattern m r"), 'm', 16);
        for (int kind = 1; kind <= 26; ++kind)
            addSymbol(QStringLiteral("symbol %1").arg(kind), kind, 0.0f);
        addSymbol(QStringLiteral("7 turned 45"), 7, 45.0f);
        addSymbol(QStringLiteral("1 turned 180"), 1, 180.0f);
        addSymbol(QStringLiteral("15 turned -45"), 15, -45.0f);
        addSymbol(QStringLiteral("10 turned 90"), 10, 90.0f);

        // Rounds up so that a partly filled last row still gets its space: 80 cells give (80 + 9)
        // / 10 = 8 rows, 81 would give 9.
        const int rows = (int(m_cells.size()) + Columns - 1) / Columns;
        QImage sheet(Columns * CellWidth, rows * CellHeight, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the probes compare untouched places with
        // exactly this colour.
        sheet.fill(Paper);
        QPainter painter(&sheet);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        for (int i = 0; i < int(m_cells.size()); ++i) {
            const QPoint origin((i % Columns) * CellWidth, (i / Columns) * CellHeight);
            painter.setPen(Qt::black);
            painter.drawText(QRect(origin.x() + 4, origin.y(), CellWidth - 8, Caption),
                             Qt::AlignLeft | Qt::AlignVCenter, m_cells[size_t(i)].caption);
            // Captions are placed in sheet coordinates, so the shift for the drawing must be
            // undone before the next cell. Restoring also drops any pen, brush or transform the
            // renderer leaves set.
            painter.save();
            painter.translate(drawingOrigin(i));
            m_cells[size_t(i)].result = m_cells[size_t(i)].paint(&painter);
            painter.restore();
        }
        return sheet;
    }

    struct Cell
    {
        QString caption;
        std::function<int(QPainter *)> paint;
        // Stays non-zero until render() paints the cell, so an unpainted cell cannot pass the
        // test's check for 0.
        int result = -9;
    };

    // The reference shows the codes of the last render(), and the next call to it clears them.
    const std::vector<Cell> &cells() const { return m_cells; }

    // Top left of the drawing area of cell i.
    static QPoint drawingOrigin(int i)
    {
        // Cell 23 is column 3, row 2, so its drawing area starts at (3 * 120 + 10, 2 * 84 + 14 +
        // 4) = (370, 186).
        return QPoint((i % Columns) * CellWidth + 10, (i / Columns) * CellHeight + Caption + 4);
    }

    // The match is exact and the first hit wins, so a probe must spell its caption just as
    // render() builds it.
    int indexOf(const QString &caption) const
    {
        for (int i = 0; i < int(m_cells.size()); ++i)
            if (m_cells[size_t(i)].caption == caption)
                return i;
        return -1;
    }

    // The drawing area of every cell is 100 x 60 pixels; symbols use a 60 x 60 square.
    static QRect area() { return QRect(0, 0, 100, 60); }
    static QRect symbolArea() { return QRect(20, 0, 60, 60); }

private:
    void addBorder(const QString &caption, int style, int radiusPx, int sides)
    {
        const int width = radiusPx < 0 ? 0 : 8;
        const ZWQbcgrahm record =
            frame(style, area(), width, std::max(0, radiusPx), FrameColor1, FrameColor2);
        // The record is captured by value because it is a local, but the renderer is reached
        // through this, so the sheet must stay at its address while its cells exist. The
        // background colour is passed even when bit 16 is not set.
        m_cells.push_back({caption, [this, record, sides](QPainter *painter) {
                               const QColor background(250, 240, 160);
                               return m_renderer.drawBorder(record, painter, sides, &background);
                           }});
    }

    void addPattern(const QString &caption, int kind, int radiusPx = 0)
    {
        const ZWQbcgrect record = pattern(kind, area(), PatternColor, radiusPx);
        m_cells.push_back({caption, [this, record](QPainter *painter) {
                               return m_renderer.drawMuster(record, painter);
                           }});
    }

    void addSymbol(const QString &caption, int kind, float rotation)
    {
        const ZWQbcgsym record =
            symbol(kind, 3, symbolArea(), rotation, SymbolOutline, SymbolFill);
        m_cells.push_back({caption, [this, record](QPainter *painter) {
                               return m_renderer.drawSymbol(record, painter);
                           }});
    }

    ZWRenderer m_renderer;
    std::vector<Cell> m_cells;
};

} // namespace

// Every frame style, pattern kind and symbol on one sheet, kept beside the test executable for
// people to look at; the probes tie the picture to what the renderer must draw.
class TstZWRendererSheet : public QObject
{
    Q_OBJECT

private slots:
    void contactSheet();
};

void TstZWRendererSheet::contactSheet()
{
    ContactSheet sheet;
    const QImage image = sheet.render();
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("renderer_contact_sheet.png"));
    QVERIFY(image.save(path));
    qInfo("renderer contact sheet: %s", qPrintable(path));
    // Checked after saving, because a failing QVERIFY2 leaves the function and the picture should
    // already be there to look at.
    for (const ContactSheet::Cell &cell : sheet.cells())
        QVERIFY2(cell.result == 0, qPrintable(cell.caption + QStringLiteral(": ") +
                                              ZWRenderer::errorText(cell.result)));

    // An unreadable file loads as a null image of size 0 x 0, which the size comparison catches
    // before any pixel is read.
    const QImage saved(path);
    QCOMPARE(saved.size(), image.size());
    // Offsets count from the top left of the cell's drawing area, not from the cell or the symbol
    // square; the square starts at x = 20, so its centre is near (49, 29).
    const auto pixel = [&](const QString &caption, QPoint offset) {
        const int index = sheet.indexOf(caption);
        return saved.pixelColor(ContactSheet::drawingOrigin(index) + offset);
    };
    // A filled disc centre and the empty hole of the gear (the paper shows through).
    QCOMPARE(pixel(QStringLiteral("symbol 12"), QPoint(49, 29)).rgb(), SymbolFill.rgb());
    QCOMPARE(pixel(QStringLiteral("symbol 16"), QPoint(49, 29)).rgb(), Paper.rgb());
    // This point lies just inside the corner of the symbol square, about 40 pixels from its
    // centre, and so outside a disc of radius 30.
    QCOMPARE(pixel(QStringLiteral("symbol 12"), QPoint(22, 2)).rgb(), Paper.rgb());
    // The bevel of style 4: its left side runs from the lighter colour 1 at the outer edge
    // to colour 1; its right side from colour 2 to the darker colour 2.
    const QColor outerLeft = pixel(QStringLiteral("frame 4"), QPoint(0, 30));
    // The area is 100 wide and the frame 8, so the left side covers columns 0 to 7 and the right
    // side 92 to 99; the probes take the outermost and innermost column of each.
    const QColor outerRight = pixel(QStringLiteral("frame 4"), QPoint(99, 30));
    QVERIFY2(outerLeft.lightness() > FrameColor1.lightness() + 30, qPrintable(describe(outerLeft)));
    QVERIFY(near(pixel(QStringLiteral("frame 4"), QPoint(7, 30)), FrameColor1, 30));
    QVERIFY(near(outerRight, FrameColor2, 30));
    QVERIFY(pixel(QStringLiteral("frame 4"), QPoint(92, 30)).lightness() <
            FrameColor2.lightness() - 30);
    // Inside every frame the paper stays.
    QCOMPARE(pixel(QStringLiteral("frame 4 r"), QPoint(50, 30)).rgb(), Paper.rgb());
    // The solid pattern fills its area.
    QCOMPARE(pixel(QStringLiteral("pattern 1"), QPoint(50, 30)).rgb(), PatternColor.rgb());
}

KRS_TEST_MAIN(TstZWRendererSheet)
#include "tst_zwrenderersheet.moc"
