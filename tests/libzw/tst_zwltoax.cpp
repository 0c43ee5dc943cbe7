// Numbers written into fixed fields: signs, grouping, decimals, padding, base-60 times.
#include "krstest.h"

#include "zwltoax.h"

#include <limits>

// The three tests share one column layout and one comparison, so a row reads the same in each:
// value, field length, flags, and the bytes that must result.
class TstZwLtoax : public QObject
{
    Q_OBJECT

private slots:
    void number_data();
    void number();
    void digits_data();
    void digits();
    void time_data();
    void time();
};

namespace {

void addColumns()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("flags");
    // The field and the byte behind it: '#' where nothing may be written, NUL where a flag
    // asks for one, '?' where any byte may stand (the field behind a NUL-ended text).
    QTest::addColumn<QByteArray>("expected");
}

// Compares byte by byte, '?' in expected matching anything; every byte of buffer behind
// expected must still be '#'.
bool matches(const QByteArray &buffer, const QByteArray &expected)
{
    // The loop runs over the buffer and not over expected, so the spare bytes behind the expected
    // text are checked too.
    for (int i = 0; i < buffer.size(); ++i) {
        const char want = i < expected.size() ? expected.at(i) : '#';
        if (want != '?' && buffer.at(i) != want) {
            // QVERIFY reports only that the result was false; this line adds the position and both
            // texts.
            qWarning() << "byte" << i << "of" << buffer << "differs from" << expected;
            return false;
        }
    }
    return true;
}

} // namespace

// Read from the rows, the flags combine as bits: 0x200 fills with blanks, 0x400 with zeros, 0x800
// aligns left, 0x100 adds a NUL, 0x1000 puts the sign in front, 0x2000 suppresses it, 0x4000 shows
// a plus, 0x8000 groups, and 0x10000 turns on decimals, whose count is in the low digits.
void TstZwLtoax::number_data()
{
    addColumns();
    const qint64 int64Min = std::numeric_limits<qint64>::min();

    // 0x1C202 is 0x10000 + 0x8000 + 0x4000 + 0x200 + 2. The text "12.345,67" takes nine places,
    // the end sign place one, and two blanks fill the twelve.
    QTest::newRow("grouped decimals, blank end sign")
        << qint64(1234567) << 12 << 0x1C202 << QByteArray("  12.345,67 #");
    QTest::newRow("negative with leading sign")
        << qint64(-1234567) << 12 << 0x11202 << QByteArray("   -12345,67#");
    QTest::newRow("digits only, zero-filled") << qint64(42) << 12 << 0x2400 << QByteArray("000000000042#");
    QTest::newRow("left-aligned with end sign") << qint64(-42) << 12 << 0x800 << QByteArray("42-         #");
    QTest::newRow("zero with decimals") << qint64(0) << 12 << 0x10202 << QByteArray("        0,00#");
    QTest::newRow("zero zero-filled") << qint64(0) << 3 << 0x400 << QByteArray("000#");
    // A separator is written only if a digit follows on its left: width 3 ends after "234", while
    // width 5 in the next row has room for "4.567".
    QTest::newRow("overflow drops digit and separator") << qint64(1234) << 3 << 0x8200 << QByteArray("234#");
    QTest::newRow("overflow keeps a separator that fits")
        << qint64(1234567) << 5 << 0x8200 << QByteArray("4.567#");
    // A leading sign gives way to digits when the field is full, whereas an end sign keeps its
    // place, as the two "sign place" rows below show.
    QTest::newRow("overflow drops the leading sign")
        << qint64(-1234) << 3 << 0x1200 << QByteArray("234#");
    QTest::newRow("no integer part gets a zero") << qint64(5) << 6 << 0x10203 << QByteArray(" 0,005#");
    QTest::newRow("negative fraction") << qint64(-5) << 7 << 0x11203 << QByteArray(" -0,005#");
    // Decimals need both the flag and a count; with either one missing, the value is written as a
    // whole number.
    QTest::newRow("decimals flag without a count") << qint64(7) << 4 << 0x10200 << QByteArray("   7#");
    QTest::newRow("decimals count without the flag") << qint64(705) << 4 << 0x202 << QByteArray(" 705#");
    QTest::newRow("plus at the end") << qint64(42) << 5 << 0x4200 << QByteArray("  42+#");
    QTest::newRow("plus in front") << qint64(42) << 5 << 0x5200 << QByteArray("  +42#");
    QTest::newRow("zeros left of the leading sign") << qint64(-42) << 5 << 0x1400 << QByteArray("00-42#");
    QTest::newRow("no sign at all") << qint64(-42) << 5 << 0x2200 << QByteArray("   42#");
    QTest::newRow("no sign beats plus") << qint64(42) << 5 << 0x6200 << QByteArray("   42#");
    // Together with grouping, the plus flag reserves the end place but leaves it blank for
    // positive values; without grouping the same place shows '+'.
    QTest::newRow("grouped positive end place is blank") << qint64(42) << 5 << 0xC200 << QByteArray("  42 #");
    QTest::newRow("grouping of exactly three digits") << qint64(123) << 5 << 0x8200 << QByteArray("  123#");
    QTest::newRow("grouping with decimals")
        << qint64(-100000000) << 14 << 0x1D202 << QByteArray(" -1.000.000,00#");
    QTest::newRow("no fill leaves the left part")
        << qint64(7) << 4 << 0 << QByteArray("###7#");
    // This NUL lands at index 3, one byte past the length, so a caller using 0x100 on a
    // right-aligned field needs length + 1 bytes.
    QTest::newRow("nul after the field") << qint64(7) << 3 << 0x300 << QByteArray("  7\0", 4);
    QTest::newRow("left-aligned, nul after the text")
        << qint64(42) << 6 << 0x900 << QByteArray("42\0???#", 7);
    QTest::newRow("left-aligned with plus in front")
        << qint64(42) << 6 << 0x5800 << QByteArray("+42   #");
    // The magnitude 9223372036854775808 does not fit into qint64, so negating the value first
    // would overflow. Its 19 digits and the sign fill the 20 places exactly.
    QTest::newRow("smallest value") << int64Min << 20 << 0x200 << QByteArray("9223372036854775808-#");
    QTest::newRow("empty field") << qint64(42) << 0 << 0x200 << QByteArray("#");
    QTest::newRow("sign place leaves no room for a zero") << qint64(0) << 1 << 0x4400 << QByteArray("+#");
    QTest::newRow("sign place leaves no room for digits") << qint64(-7) << 1 << 0x200 << QByteArray("-#");
}

void TstZwLtoax::number()
{
    QFETCH(qint64, value);
    QFETCH(int, length);
    QFETCH(int, flags);
    QFETCH(QByteArray, expected);

    // One byte is for a NUL behind the field, and three more catch writes further out.
    QByteArray buffer(length + 4, '#');
    QCOMPARE(ltoax(value, buffer.data(), length, flags), buffer.data());
    QVERIFY(matches(buffer, expected));
}

// zwDigits takes no flags, so that column stays 0: it fills with zeros, drops the sign and keeps
// the rightmost digits.
void TstZwLtoax::digits_data()
{
    addColumns();
    QTest::newRow("zero-filled") << qint64(1234) << 6 << 0 << QByteArray("001234#");
    QTest::newRow("absolute value, cut on the left") << qint64(-1234) << 3 << 0 << QByteArray("234#");
    QTest::newRow("zero") << qint64(0) << 2 << 0 << QByteArray("00#");
}

void TstZwLtoax::digits()
{
    QFETCH(qint64, value);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);

    QByteArray buffer(length + 4, '#');
    zwDigits(value, buffer.data(), length);
    QVERIFY(matches(buffer, expected));
}

// The value is in minutes: 570 is 9 * 60 + 30, hence "9:30". Here the 0x8000 bit, which groups
// thousands in the number rows, puts the colon between hours and minutes; the other flags keep
// their effect.
void TstZwLtoax::time_data()
{
    addColumns();
    QTest::newRow("minutes as h:mm") << qint64(570) << 5 << 0x9200 << QByteArray(" 9:30#");
    QTest::newRow("negative in front") << qint64(-90) << 6 << 0x9200 << QByteArray(" -1:30#");
    QTest::newRow("digits only") << qint64(845) << 4 << 0x2400 << QByteArray("1405#");
    QTest::newRow("zero-filled with colon") << qint64(5) << 4 << 0x8400 << QByteArray("0:05#");
    QTest::newRow("negative at the end") << qint64(-90) << 5 << 0x8200 << QByteArray("1:30-#");
    QTest::newRow("blank end sign for plus") << qint64(90) << 6 << 0xC200 << QByteArray(" 1:30 #");
    QTest::newRow("plus in front") << qint64(90) << 6 << 0x5200 << QByteArray("  +130#");
    // 600 minutes are "1000" without a colon, and width 3 keeps the right end, "000". Likewise 75
    // minutes are "115", of which width 1 keeps the "5".
    QTest::newRow("hours cut on the left") << qint64(600) << 3 << 0x2400 << QByteArray("000#");
    QTest::newRow("many hours") << qint64(60 * 123 + 4) << 7 << 0xA200 << QByteArray(" 123:04#");
    // Six places hold "1:30" and its NUL; the sixth byte is left open, and the byte behind the
    // field must stay untouched.
    QTest::newRow("left-aligned with nul") << qint64(90) << 6 << 0xA900 << QByteArray("1:30\0?#", 7);
    QTest::newRow("left-aligned with blanks") << qint64(90) << 6 << 0xA800 << QByteArray("1:30  #");
    QTest::newRow("nul after the field") << qint64(90) << 5 << 0xA300 << QByteArray(" 1:30\0", 6);
    QTest::newRow("too narrow for the minutes") << qint64(75) << 1 << 0x2400 << QByteArray("5#");
}

void TstZwLtoax::time()
{
    QFETCH(qint64, value);
    QFETCH(int, length);
    QFETCH(int, flags);
    QFETCH(QByteArray, expected);

    QByteArray buffer(length + 4, '#');
    QCOMPARE(zwTimeDigits(value, buffer.data(), length, flags), buffer.data());
    QVERIFY(matches(buffer, expected));
}

KRS_TEST_CORE_MAIN(TstZwLtoax)
#include "tst_zwltoax.moc"
