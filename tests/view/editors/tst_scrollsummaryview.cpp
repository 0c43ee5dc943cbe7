#include "krstest.h"

#include "contextfixture.h"
#include "screenshots.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "view/editors/scrollsummaryview.h"
#include "view/viewers/diffhunk.h"

#include <QImage>
#include <QMap>
#include <QMultiMap>
#include <QPainter>

#include <memory>

// The summary strip beside an editor draws its marks as the person expects them: every mark a
// rectangle in its kind's colour, outlined darker, one over the other in the order of the lines
// and, within a line, most recently added first. A long text puts many marks on one pixel row;
// however the strip draws them, the picture must be the one of all of them drawn in that order.
class TstScrollSummaryView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void marksLookAsIfEachWereDrawn_data();
    void marksLookAsIfEachWereDrawn();
    void differencesLookAsIfEachWereDrawn();

private:
    QColor kindColour(int kind, const QColor &previous) const;
    // The strip's picture: every mark drawn, one after the other.
    QImage eachDrawn(const ScrollSummaryView &strip, const QMultiMap<int, int> &marks, int lines, int lineHeight) const;

    std::unique_ptr<ContextFixture> m_fixture;
};

namespace {

constexpr int StripWidth = 14;
constexpr int StripHeight = 300;

QImage picture(ScrollSummaryView &strip)
{
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    strip.render(&image);
    return image;
}

void drawMark(QPainter &painter, double y, double height, const QColor &colour)
{
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    painter.setPen(QPen(colour.darker(120), 1));
    painter.drawRect(QRect(0, int(y), StripWidth, qMax(1, int(height))));
}

} // namespace

void TstScrollSummaryView::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
}

QColor TstScrollSummaryView::kindColour(int kind, const QColor &previous) const
{
    ColorModel &colours = m_fixture->context()->colorModel();
    switch (kind) {
    case 0:
        return colours.color(-77);
    case 1:
        return colours.color(-118);
    case 2:
        return colours.color(-81);
    case 3:
        return Qt::blue;
    case 4:
        return Qt::darkGreen;
    case 5:
        return Qt::green;
    case 6:
        return Qt::darkRed;
    case 7:
        return Qt::darkYellow;
    case 8:
        return colours.color(-79);
    default:
        return previous;
    }
}

QImage TstScrollSummaryView::eachDrawn(const ScrollSummaryView &strip, const QMultiMap<int, int> &marks, int lines,
                                       int lineHeight) const
{
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(image.rect(), strip.palette().color(QPalette::Window));
    // y = line x visible height x (1 / lines), in that order.
    const double scale = StripHeight * (1.0 / lines);
    QColor colour = m_fixture->context()->colorModel().color(-77);
    for (int line : marks.uniqueKeys()) {
        const QList<int> kinds = marks.values(line);
        for (int i = 0; i < kinds.size(); ++i) {
            colour = kindColour(kinds.at(i), colour);
            drawMark(painter, line * scale + i * lineHeight * 0.15, strip.markerHeight(), colour);
        }
    }
    return image;
}

void TstScrollSummaryView::marksLookAsIfEachWereDrawn_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("lineHeight");
    // Tens of marks on each pixel row, of changing kinds, some lines with several marks.
    QTest::newRow("100,000 lines, a mark on every fourth") << 100000 << 4 << 16;
    QTest::newRow("20,000 lines, a mark on every line") << 20000 << 1 << 16;
    // Stacked marks reach into the rows of the next lines' marks.
    QTest::newRow("3,000 lines, tall stacks") << 3000 << 1 << 60;
    QTest::newRow("a few marks far apart") << 1000 << 97 << 16;
}

void TstScrollSummaryView::marksLookAsIfEachWereDrawn()
{
    QFETCH(int, lines);
    QFETCH(int, every);
    QFETCH(int, lineHeight);
    QMultiMap<int, int> marks;
    for (int line = 1; line <= lines; line += every) {
        // Kinds that change along the text and within a line; 9 keeps the colour before it.
        marks.insert(line, (line / 7) % 3 == 0 ? 8 : (line / 7) % 3 == 1 ? 0 : 2);
        if (line % 3 == 0)
            marks.insert(line, 1);
        if (line % 5 == 0)
            marks.insert(line, line % 2 == 0 ? 3 : 9);
        if (line % 13 == 0)
            marks.insert(line, 7);
        if (line % 11 == 0)
            marks.insert(line, 8);
    }
    ScrollSummaryView strip(&marks, m_fixture->context());
    strip.resize(StripWidth, StripHeight);
    strip.setBlockCount(lines);
    strip.setVisibleHeight(StripHeight);
    strip.setLineHeight(lineHeight);
    const QImage drawn = picture(strip);
    const QImage expected = eachDrawn(strip, marks, lines, lineHeight);
    QVERIFY(Screenshots::keepWidget(&strip, QStringLiteral("summarystrip_%1_%2").arg(lines).arg(every)));
    QCOMPARE(drawn, expected);
}

void TstScrollSummaryView::differencesLookAsIfEachWereDrawn()
{
    constexpr int Lines = 50000;
    QMultiMap<int, int> marks;
    QMap<int, DiffHunk> diffs;
    for (int line = 0; line < Lines; line += 3) {
        DiffHunk hunk;
        hunk.kind = line % 9 == 0 ? DiffHunk::MoreRemoved : line % 9 == 3 ? DiffHunk::MoreAdded : DiffHunk::SameSize;
        hunk.size = 1 + line % 40;
        diffs.insert(line, hunk);
    }
    ScrollSummaryView strip(&marks, m_fixture->context());
    strip.resize(StripWidth, StripHeight);
    strip.setBlockCount(Lines);
    strip.setVisibleHeight(StripHeight);
    strip.setLineHeight(16);
    strip.showDiffMarks(&diffs);
    QImage expected(strip.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.fillRect(expected.rect(), strip.palette().color(QPalette::Window));
        ColorModel &colours = m_fixture->context()->colorModel();
        const double perLine = 1.0 / Lines;
        for (auto it = diffs.constBegin(); it != diffs.constEnd(); ++it) {
            const QColor colour = it->kind == DiffHunk::MoreRemoved ? colours.color(-77)
                                  : it->kind == DiffHunk::MoreAdded ? colours.color(-81)
                                                                    : colours.color(-79);
            drawMark(painter, (it.key() + 1) * StripHeight * perLine,
                     qMax(strip.markerHeight(), 16 * it->size * perLine), colour);
        }
    }
    QCOMPARE(picture(strip), expected);
}

KRS_TEST_MAIN(TstScrollSummaryView)
#include "tst_scrollsummaryview.moc"
