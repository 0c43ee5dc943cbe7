#include "krstest.h"

#include "model/zwfontmetrics.h"
#include "service/errornotifier.h"

#include <QFontDatabase>

#include <cmath>

class TstZWFontMetrics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<krsGlobals::MessageType>(); }
    void cells_data();
    void cells();
    void narrowFontKeepsHalfAtOne();
    void zeroWidthReported();
};

namespace {

QFont dejaVu(int pixelSize, const QString &family = QStringLiteral("DejaVu Sans"))
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

void TstZWFontMetrics::cells_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("family");
    for (int size : {10, 20, 30}) {
        QTest::addRow("sans %d px", size) << size << QStringLiteral("DejaVu Sans");
        QTest::addRow("mono %d px", size) << size << QStringLiteral("DejaVu Sans Mono");
    }
}

// The cells follow the font's own advances and its ascent and descent, with margins of 5 % of
// the height rounded half away from zero (10 px: 0.5 -> 1, 20 px: 1.0, 30 px: 1.5 -> 2).
void TstZWFontMetrics::cells()
{
    QFETCH(int, pixelSize);
    QFETCH(QString, family);
    const QFont font = dejaVu(pixelSize, family);
    QCOMPARE(QFontInfo(font).family(), family); // the machine has the font the tests assume
    const ZWFontMetrics cells(font);
    const QFontMetrics plain(font);

    QCOMPARE(cells.narrowWidth(), plain.horizontalAdvance(QLatin1Char('i')));
    QCOMPARE(cells.halfWidth(), std::max(1, cells.narrowWidth() / 2));
    QCOMPARE(cells.wideWidth(), plain.horizontalAdvance(QLatin1Char('W')));
    QCOMPARE(cells.averageWidth(),
             int(std::lround(plain.horizontalAdvance(QStringLiteral("UuMmNnAa0123456789")) / 18.0f)));
    QCOMPARE(cells.digitWidth(), int(std::lround(plain.horizontalAdvance(QStringLiteral("0123456789")) / 10.0f)));
    QCOMPARE(cells.cellHeight(), plain.ascent() + plain.descent());

    const int margin = std::max(1, int(std::lround(cells.cellHeight() * 0.05)));
    QCOMPARE(cells.marginAbove(), margin);
    QCOMPARE(cells.marginBelow(), margin);
    QCOMPARE(cells.margins(), 2 * margin);
    QCOMPARE(cells.rowHeight(), cells.cellHeight() + 2 * margin);
    QVERIFY(!cells.hasWidthError());
    QVERIFY(!cells.hasHeightError());
    if (family.endsWith(QLatin1String("Mono"))) {
        // One advance for every character of a monospaced font.
        QCOMPARE(cells.narrowWidth(), cells.wideWidth());
        QCOMPARE(cells.averageWidth(), cells.wideWidth());
        QCOMPARE(cells.digitWidth(), cells.wideWidth());
    }
}

void TstZWFontMetrics::narrowFontKeepsHalfAtOne()
{
    // At 2 px "i" is at most 1 px wide: half is still 1.
    const ZWFontMetrics cells(dejaVu(2));
    QVERIFY(cells.narrowWidth() >= 1);
    QCOMPARE(cells.halfWidth(), 1);
    QVERIFY(cells.marginAbove() >= 1);
}

// A font whose characters have no width gets one-pixel cells and reports 204 (family / pixel
// size) through the notifier.
void TstZWFontMetrics::zeroWidthReported()
{
    QFont font = dejaVu(1);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -50);
    font.setWordSpacing(-50);
    const QFontMetrics plain(font);
    if (plain.horizontalAdvance(QLatin1Char('i')) >= 1)
        QSKIP("this font engine gives every character a positive width");
    ErrorNotifier notifier;
    QSignalSpy spy(&notifier, qOverload<int, const QString &, krsGlobals::MessageType, uint>(
                                  &ErrorNotifier::notifyError));
    const ZWFontMetrics cells(font, &notifier, 7);
    QVERIFY(cells.hasWidthError());
    QCOMPARE(cells.narrowWidth(), 1);
    QCOMPARE(cells.halfWidth(), 1);
    QVERIFY(spy.count() >= 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 204);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("DejaVu Sans/1"));
    QCOMPARE(spy.at(0).at(3).toUInt(), 7u);
}

KRS_TEST_MAIN(TstZWFontMetrics)
#include "tst_zwfontmetrics.moc"
