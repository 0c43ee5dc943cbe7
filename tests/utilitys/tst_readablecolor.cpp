/*
 * Checks the contrast ratio of two colours against known values, then uses that same ratio to
 * judge the colours ReadableColor::on() returns. An adjusted text has to reach TextContrast on its
 * background, and a text that is readable already has to come back as it was.
 */
#include "krstest.h"

#include "utilitys/readablecolor.h"

class TstReadableColor : public QObject
{
    Q_OBJECT

private slots:
    void contrastOfKnownPairs_data();
    void contrastOfKnownPairs();
    void adjustedColours_data();
    void adjustedColours();
};

void TstReadableColor::contrastOfKnownPairs_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");

    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
    QTest::newRow("mid grey on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
}

void TstReadableColor::contrastOfKnownPairs()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(ReadableColor::contrast(a, b) - ratio) < 0.01, qPrintable(QString::number(ReadableColor::contrast(a, b))));
}

void TstReadableColor::adjustedColours_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("unchanged");

    // The pale tints the built-in design gives literals and operators on the editor's background.
    QTest::newRow("pale blue on near white") << QColor(0xa8, 0xd8, 0xf0) << QColor(0xf8, 0xfc, 0xff) << false;
    QTest::newRow("pale on dark is lightened") << QColor(0x30, 0x40, 0x50) << QColor(0x10, 0x20, 0x30) << false;
    QTest::newRow("dark text on dark brace mark") << QColor(0x10, 0x30, 0x40) << QColor(0x1a, 0x4a, 0x60) << false;
    QTest::newRow("readable stays") << QColor(0x00, 0x40, 0x80) << QColor(Qt::white) << true;
    // The two greys have a ratio of only about 1.13. On 0x77 white text reaches about 4.48 and
    // black about 4.69, so lightening and darkening end close together here.
    QTest::newRow("mid grey background") << QColor(0x80, 0x80, 0x80) << QColor(0x77, 0x77, 0x77) << false;
}

void TstReadableColor::adjustedColours()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(bool, unchanged);
    const QColor adjusted = ReadableColor::on(text, background);
    QVERIFY2(ReadableColor::contrast(adjusted, background) >= ReadableColor::TextContrast - 0.01,
             qPrintable(adjusted.name()));
    // Rows marked unchanged must return the very same colour, the others a different one. The hue
    // check below is meant for the three blues, with hues of 200, 210 and 200 degrees; the grey
    // text has saturation 0 and is skipped, and so is a result without saturation, whose hue() is
    // -1.
    QCOMPARE(adjusted == text, unchanged);
    // A coloured text keeps its hue when it only has to get darker or lighter.
    if (!unchanged && text.saturation() > 40 && adjusted.saturation() > 0)
        QVERIFY2(qAbs(adjusted.hue() - text.hue()) <= 12, qPrintable(adjusted.name()));
}

KRS_TEST_CORE_MAIN(TstReadableColor)
#include "tst_readablecolor.moc"
