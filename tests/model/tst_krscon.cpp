/*
 * Checks what KrsCon reads from a raw configuration record: the focus settings packed into byte
 * 10, the scale factors and the names in fixed-width text fields. Two tests fill a zeroed record
 * by hand, one takes the built-in client configuration from its design file. No state is shared;
 * each test wraps its own record.
 */
#include "krstest.h"

#include "model/designfile.h"
#include "model/krscon.h"

class TstKrsCon : public QObject
{
    Q_OBJECT

private slots:
    void focusFlags_data();
    void focusFlags();
    void builtInConfiguration();
    void fullWidthTexts();
};

void TstKrsCon::focusFlags_data()
{
    // The low two bits form one mode number from 0 to 3, not two switches: 3 means stay and wrap,
    // with toNextGroup false. 0x04 and 0x08 are independent switches for buttons and all elements.
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("toNextGroup");
    QTest::addColumn<bool>("keepInGroup");
    QTest::addColumn<bool>("wrapAround");
    QTest::addColumn<bool>("buttons");
    QTest::addColumn<bool>("allElements");
    QTest::newRow("mode 0: leave to the parent") << 0x00 << false << false << false << false << false;
    QTest::newRow("mode 1: next group") << 0x01 << true << false << false << false << false;
    QTest::newRow("mode 2: stay in the group") << 0x02 << false << true << false << false << false;
    QTest::newRow("mode 3: wrap around") << 0x03 << false << true << true << false << false;
    QTest::newRow("0x0C: mode 0, everything focusable") << 0x0C << false << false << false << true << true;
    QTest::newRow("0x05: next group, buttons") << 0x05 << true << false << false << true << false;
    // 0xFB is 1111 1011: mode 3, 0x04 clear, 0x08 set.
    QTest::newRow("0xFB: high bits ignored") << 0xFB << false << true << true << false << true;
}

void TstKrsCon::focusFlags()
{
    QFETCH(int, flags);
    QFETCH(bool, toNextGroup);
    QFETCH(bool, keepInGroup);
    QFETCH(bool, wrapAround);
    QFETCH(bool, buttons);
    QFETCH(bool, allElements);
    QByteArray record(144, '\0');
    record[0] = char(144);
    record[4] = 'i';
    record[5] = 1;
    // The cast keeps the bit pattern of values above 127, even where char is signed.
    record[10] = char(flags);
    const KrsCon configuration(record.constData());
    QCOMPARE(configuration.focusToNextGroup(), toNextGroup);
    QCOMPARE(configuration.focusKeepInGroup(), keepInGroup);
    QCOMPARE(configuration.focusWrapAround(), wrapAround);
    QCOMPARE(configuration.buttonsFocusable(), buttons);
    QCOMPARE(configuration.allElementsFocusable(), allElements);
}

void TstKrsCon::builtInConfiguration()
{
    // A named local keeps the bytes behind constData() alive as long as the configuration.
    const QByteArray record = DesignFile::read(DesignFile::builtInPath(DesignFile::ClientConfiguration)).record;
    const KrsCon configuration(record.constData());
    QVERIFY(configuration.focusToNextGroup());
    QVERIFY(!configuration.buttonsFocusable());
    QVERIFY(!configuration.allElementsFocusable());
    QCOMPARE(configuration.fontScaleFactor(), 1.0);
    QCOMPARE(configuration.symbolScaleFactor(), 1.0);
    QCOMPARE(configuration.colorModelName(), QStringLiteral("lightblue"));
    QCOMPARE(configuration.serverProgramName(), QStringLiteral("mirn"));
    QCOMPARE(configuration.fontModelName(), QStringLiteral("standard"));
    QCOMPARE(configuration.iconModelName(), QStringLiteral("standard"));
}

// A text that fills its field has no NUL: it is read to the field's end, blanks trimmed, and
// nothing of the next field.
void TstKrsCon::fullWidthTexts()
{
    QByteArray record(144, '\0');
    record[0] = char(144);
    record[4] = 'i';
    record[5] = 1;
    // The 16 characters end right before offset 64, where other text starts at once, so reading
    // too far would append "next field".
    record.replace(48, 16, "colours-16-chars");
    record.replace(64, 16, "next field      ");
    // The blanks inside the text must survive the trimming, and the bytes c3 a4 must decode as one
    // UTF-8 character.
    record.replace(96, 16, "fonts      \xc3\xa4    ");
    const KrsCon configuration(record.constData());
    QCOMPARE(configuration.colorModelName(), QStringLiteral("colours-16-chars"));
    QCOMPARE(configuration.fontModelName(), QStringLiteral("fonts      \u00e4"));
}

KRS_TEST_CORE_MAIN(TstKrsCon)
#include "tst_krscon.moc"
