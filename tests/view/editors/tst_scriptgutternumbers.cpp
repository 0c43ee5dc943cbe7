#include "krstest.h"

#include "contextfixture.h"

#include "view/editors/linenumberarea.h"
#include "view/editors/texteditor.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

// The gutter draws a line's number from a text laid out once per number: it must land on the
// same pixels as QPainter::drawText, right-aligned and centred, in whatever font is current.
namespace {

QImage numberPainted(const QFont &font, const QRect &area, const QString &number,
                     const std::function<void(QPainter &)> &draw)
{
    QImage image(area.right() + 8, area.bottom() + 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::darkBlue);
    draw(painter);
    return image;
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
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QStringList>("numbers");

    const QStringList numbers = {"1", "7", "10", "42", "999", "12345", "100000"};
    QTest::newRow("mono, small line") << "DejaVu Sans Mono" << 11 << QRect(3, 2, 40, 14) << numbers;
    QTest::newRow("mono, tall line") << "DejaVu Sans Mono" << 11 << QRect(0, 5, 52, 23) << numbers;
    QTest::newRow("mono, odd height") << "DejaVu Sans Mono" << 13 << QRect(1, 0, 61, 17) << numbers;
    QTest::newRow("proportional") << "DejaVu Sans" << 12 << QRect(2, 3, 45, 18) << numbers;
    QTest::newRow("line lower than the font") << "DejaVu Sans Mono" << 16 << QRect(0, 4, 70, 12) << numbers;
    QTest::newRow("number wider than the area") << "DejaVu Sans Mono" << 12 << QRect(20, 1, 14, 16)
                                                 << QStringList{"12345"};
}

void TstScriptGutterNumbers::numbersAsDrawText()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(QRect, area);
    QFETCH(QStringList, numbers);
    LineNumberArea *gutter = m_editor->lineNumberArea();
    QVERIFY(gutter);
    QFont font(family);
    font.setPixelSize(pixelSize);
    // A number laid out before in another font is laid out anew in this one.
    QFont other(QStringLiteral("DejaVu Sans"));
    other.setPixelSize(pixelSize + 5);
    numberPainted(other, area, numbers.constFirst(),
                  [&](QPainter &painter) { gutter->drawNumber(&painter, area, numbers.constFirst()); });
    for (const QString &number : numbers) {
        const QImage expected = numberPainted(font, area, number, [&](QPainter &painter) {
            painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, number);
        });
        // Drawn as it is, then laid out, then from what was kept.
        for (int pass = 0; pass < 3; ++pass) {
            const QImage drawn = numberPainted(font, area, number,
                                               [&](QPainter &painter) { gutter->drawNumber(&painter, area, number); });
            QVERIFY2(drawn == expected, qPrintable(QStringLiteral("%1, pass %2").arg(number).arg(pass)));
        }
    }
}

KRS_TEST_MAIN(TstScriptGutterNumbers)
#include "tst_scriptgutternumbers.moc"
