#include "krstest.h"

#include "contextfixture.h"

#include "view/editors/linenumberarea.h"
#include "view/editors/texteditor.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <functional>
#include <memory>

// The gutter draws a line's number from its digits' glyphs, or (a painter that scales) from a
// text laid out once per number: it must land on the same pixels as QPainter::drawText,
// right-aligned and centred, in whatever font is current, also on a line whose top lies above
// the gutter's.
namespace {

QImage numberPainted(const QFont &font, const QTransform &transform, const QRect &area,
                     const std::function<void(QPainter &)> &draw)
{
    QImage image(area.right() + 8, area.bottom() + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(transform);
    painter.setFont(font);
    painter.setPen(Qt::darkBlue);
    draw(painter);
    return image;
}

QFont pixelFont(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

class TstScriptGutterNumbers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void numbersAsDrawText_data();
    void numbersAsDrawText();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<TextEditor> m_editor;
};

void TstScriptGutterNumbers::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_editor = std::make_unique<TextEditor>(m_fixture->context(), 7, nullptr);
}

void TstScriptGutterNumbers::cleanupTestCase()
{
    m_editor.reset();
    m_fixture.reset();
}

void TstScriptGutterNumbers::numbersAsDrawText_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QStringList>("numbers");

    // Every digit beside every other, and long runs of one.
    QStringList numbers = {"999", "12345", "100000", "1111111", "67890", "4711", "2580369147"};
    for (int number = 1; number <= 120; ++number)
        numbers << QString::number(number);
    const QString mono = QStringLiteral("DejaVu Sans Mono");
    const QString sans = QStringLiteral("DejaVu Sans");
    QFont bold = pixelFont(sans, 13);
    bold.setBold(true);
    QFont spaced = pixelFont(sans, 14);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.37);
    QFont stretched = pixelFont(sans, 14);
    stretched.setStretch(113);
    const QTransform none;
    QTest::newRow("mono, small line") << pixelFont(mono, 11) << none << QRect(3, 2, 40, 14) << numbers;
    QTest::newRow("mono, tall line") << pixelFont(mono, 11) << none << QRect(0, 5, 52, 23) << numbers;
    QTest::newRow("mono, odd height") << pixelFont(mono, 13) << none << QRect(1, 0, 61, 17) << numbers;
    QTest::newRow("proportional") << pixelFont(sans, 12) << none << QRect(2, 3, 45, 18) << numbers;
    QTest::newRow("line lower than the font") << pixelFont(mono, 16) << none << QRect(0, 4, 70, 12) << numbers;
    QTest::newRow("line partly above the top") << pixelFont(mono, 12) << none << QRect(2, -7, 50, 17) << numbers;
    QTest::newRow("bold") << bold << none << QRect(4, 2, 60, 18) << numbers;
    QTest::newRow("serif") << pixelFont(QStringLiteral("DejaVu Serif"), 14) << none << QRect(0, 0, 60, 19)
                           << numbers;
    QTest::newRow("letters spaced") << spaced << none << QRect(0, 3, 90, 19) << numbers;
    QTest::newRow("stretched") << stretched << none << QRect(0, 3, 90, 19) << numbers;
    QTest::newRow("large") << pixelFont(sans, 27) << none << QRect(0, 3, 160, 33) << numbers;
    QTest::newRow("number wider than the area") << pixelFont(mono, 12) << none << QRect(20, 1, 14, 16)
                                                 << QStringList{"12345"};
    QTest::newRow("painter scaled") << pixelFont(mono, 11) << QTransform::fromScale(1.5, 1.25)
                                    << QRect(2, 1, 40, 15) << numbers;
}

void TstScriptGutterNumbers::numbersAsDrawText()
{
    QFETCH(QFont, font);
    QFETCH(QTransform, transform);
    QFETCH(QRect, area);
    QFETCH(QStringList, numbers);
    LineNumberArea *gutter = m_editor->lineNumberArea();
    QVERIFY(gutter);
    // Numbers drawn before in another font are drawn anew in this one.
    QFont other(QStringLiteral("DejaVu Sans"));
    other.setPixelSize(font.pixelSize() + 5);
    numberPainted(other, transform, area,
                  [&](QPainter &painter) { gutter->drawNumber(&painter, area, numbers.constFirst()); });
    for (const QString &number : numbers) {
        const QImage expected = numberPainted(font, transform, area, [&](QPainter &painter) {
            painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, number);
        });
        // From the digits' glyphs every time; scaled: drawn as it is, then laid out, then from
        // what was kept.
        for (int pass = 0; pass < 3; ++pass) {
            const QImage drawn = numberPainted(font, transform, area,
                                               [&](QPainter &painter) { gutter->drawNumber(&painter, area, number); });
            QVERIFY2(drawn == expected, qPrintable(QStringLiteral("%1, pass %2").arg(number).arg(pass)));
        }
    }
    // The fonts here place digits side by side alike in every order: their numbers are drawn
    // from the glyphs, not laid out.
    QVERIFY(gutter->drawsDigitGlyphs());
}

KRS_TEST_MAIN(TstScriptGutterNumbers)
#include "tst_scriptgutternumbers.moc"
