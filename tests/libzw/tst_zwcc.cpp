// The typed field converter: numeric, text, hexadecimal, bit and real letters, grouped by the
// source letter; the checked entry point; overlapping fields; the type property table.
#include "krstest.h"
#include "zwcctestrows.h"

#include <cmath>
#include <limits>

using namespace ZwccTest;

// Checks the converter that moves a value from one typed field to another, each described by
// position, length, letter and decimals. The row-driven groups fill their table in a _data slot
// and hand each row to verifyRow; the other tests call zwccConvert or zwccConvertChecked directly,
// because they look at changed descriptors, record borders or shared memory. Failures are told
// apart by their ZWCC code, so a row pins which check refuses the input. Nothing is kept between
// tests, and their order does not matter.
class TstZwcc : public QObject
{
    Q_OBJECT

private slots:
    void binarySources_data();
    void binarySources() { verifyRow(); }
    void digitTextSources_data();
    void digitTextSources() { verifyRow(); }
    void editedSources_data();
    void editedSources() { verifyRow(); }
    void realSources_data();
    void realSources() { verifyRow(); }
    void hexAndBase62Sources_data();
    void hexAndBase62Sources() { verifyRow(); }
    void textSources_data();
    void textSources() { verifyRow(); }
    void bitSources_data();
    void bitSources() { verifyRow(); }

    void descriptorWrites();
    void checkedEntryRefusesFieldsOutsideTheRecord_data();
    void checkedEntryRefusesFieldsOutsideTheRecord();
    void overlappingFields();
    void typeProperties_data();
    void typeProperties();
};

// In a descriptor text the letter comes first, then the length, then the decimals after a dot:
// "93" is letter 9 with length 3, "E12.2" is letter E with length 12 and 2 decimals. A source
// without a length is as long as its bytes, which is how "B" can stand for widths 1, 2, 4 and 8.
void TstZwcc::binarySources_data()
{
    addColumns();
    addRow("B1 reads unsigned", "\xFF", "B", "93", "255");
    addRow("B2 reads signed", le(-1, 2), "B", "S6", "00001-");
    addError("B of width 3", "\x01\x02\x03", "B", "B4", ZWCC_TARGET_LENGTH);
    // Narrowing into a binary field is no error: 0x12345678 loses its upper half and 0x5678
    // remains.
    addRow("B4 into B2 keeps the low bytes", le(0x12345678, 4), "B", "B2", le(0x5678, 2));
    addRow("M4 big-endian into B2", be(258, 4), "M", "B2", le(258, 2));
    addRow("N8 into P8", be(0x0102030405060708, 8), "N", "P8", le(0x0102030405060708, 8));
    addRow("B4 into M2", le(258, 4), "B", "M2", be(258, 2));
    // The unsigned value is 2^64-1, more than the signed 64-bit maximum, so it is refused even
    // though the destination has the same width.
    addError("P8 above 63 bits", QByteArray(8, '\xFF'), "P", "B8", ZWCC_DECIMALS);
    // The magnitude of this value, 9223372036854775808, is one more than qint64 can hold, so it
    // has no positive counterpart to take digits from.
    addError("B8 minimum into an edited field", le(std::numeric_limits<qint64>::min(), 8), "B",
             "G22", ZWCC_DECIMALS);
    // For bit tests the decimals hold the bit number. Any nonzero source sets the bit, as the 5 in
    // the next row shows, and the other bits keep what the destination held before; the last
    // argument supplies those earlier bytes.
    addRow("B into a high bit of a bit test", le(1, 4), "B", "l8.20", le(qint64(1) << 20, 8),
           ZWCC_OK, QByteArray(8, '\0'));
    addRow("B into bit 63 of a big-endian bit test", le(5, 4), "B", "L8.63",
           be(std::numeric_limits<qint64>::min(), 8), ZWCC_OK, QByteArray(8, '\0'));
    addRow("0 clears a high bit", le(0, 4), "B", "p8.40",
           le(~(qint64(1) << 40), 8), ZWCC_OK, QByteArray(8, '\xFF'));
    addRow("negative into 9 gives the absolute value", le(-7, 4), "B", "93", "007");
    // Too many digits cut off the front without an error: 123456 becomes 3456. Base 62 behaves the
    // other way round, see 238328 below.
    addRow("9 drops leading digits", le(123456, 4), "B", "94", "3456");

    // 125 with 1 decimal is 12.5 and becomes 13. Halves go away from zero, so -12.5 becomes -13
    // and not -12.
    addRow("125 with 1 decimal rounds up", le(125, 4), "B.1", "B4", le(13, 4));
    addRow("-125 with 1 decimal rounds away from zero", le(-125, 4), "B.1", "B4", le(-13, 4));
    addRow("124 with 1 decimal rounds down", le(124, 4), "B.1", "B4", le(12, 4));
    // Two more decimals multiply 10^18 by 100, and 10^20 is beyond 64 bits.
    addError("rescaling up overflows", le(1000000000000000000, 8), "B", "B8.2", ZWCC_DECIMALS);
    // The divisor 10^19 no longer fits in a signed 64-bit number, yet the result must still be
    // rounded: 0.92 gives 1. With 20 places the quotient is 0.092 and gives 0.
    addRow("rescaling down by 19 places", le(std::numeric_limits<qint64>::max(), 8), "B.19", "B8",
           le(1, 8));
    addRow("rescaling down by 20 places", le(std::numeric_limits<qint64>::max(), 8), "B.20", "B8",
           le(0, 8));

    // The same 12345.67 goes through each edited letter, so the rows differ just in grouping,
    // decimal character and place of the sign. E and G keep the last place for the sign, which is
    // blank for a positive value.
    addRow("E groups with a sign place", le(1234567, 4), "B.2", "E12.2", "  12.345,67 ");
    addRow("E negative", le(-1234567, 4), "B.2", "E12.2", "  12.345,67-");
    addRow("K leading sign", le(-1234567, 4), "B.2", "K12.2", "  -12.345,67");
    addRow("I decimal point", le(-1234567, 4), "B.2", "I12.2", "   -12345.67");
    addRow("G sign place, no grouping", le(-1234567, 4), "B.2", "G12.2", "   12345,67-");
    addRow("F drops the sign", le(-1234567, 4), "B.2", "F12.2", "   12.345,67");
    addRow("H drops the sign, no grouping", le(-1234567, 4), "B.2", "H12.2", "    12345,67");
    addRow("i leading minus", le(-1234567, 4), "B.2", "i12.2", "   -12345,67");
    addRow("zero into H", le(0, 4), "B", "H6.2", "  0,00");
    addRow("X left-aligned, sign behind", le(-42, 4), "B", "X6", "42-   ");
    // With length 1 the sign place uses up the whole field, so no digit appears and no error is
    // raised; the next row shows a minus there.
    addRow("E of one place holds only the sign place", le(0, 4), "B", "E1", " ");
    addRow("G of one place, negative", le(-5, 4), "B", "G1", "-");

    addRow("62 in base 62", le(62, 4), "B", "63", "010");
    // 238328 is 62^3, written "1000" in base 62. The field of 3 keeps the front, "100", so the
    // last digit is lost.
    addRow("base 62 keeps the leading digits", le(238328, 4), "B", "63", "100");
    addRow("h of a 4-byte source", le(0x1234ABCD, 4), "B", "h8", "1234ABCD");
    // The number of hexadecimal digits follows the width of the source: 2 bytes give 4 digits,
    // right-aligned in the 6 places.
    addRow("h of a 2-byte source", le(0xABCD, 2), "B", "h6", "  ABCD");
    addRow("r8 divides by the decimals", le(12345, 4), "B.2", "r8", real8(123.45));
    addRow("R4 single precision", le(12345, 4), "B.2", "R4", real4(123.45f));
    addError("r of width 3", le(1, 4), "B", "r3", ZWCC_TARGET_LENGTH);

    addRow("bit set", le(5, 4), "B", "l1.2", "\x04", ZWCC_OK, QByteArray(1, '\0'));
    addRow("bit cleared", le(0, 4), "B", "l1.2", "\xFB", ZWCC_OK, "\xFF");
    // Bit 9 is 0x0200, and the big-endian field stores the high byte first. Bits are counted from
    // the lowest of the whole number, not within a byte.
    addRow("big-endian bit", le(1, 4), "B", "L2.9", QByteArray("\x02\x00", 2), ZWCC_OK,
           QByteArray(2, '\0'));
    addError("bit number beyond 63", le(1, 4), "B", "l8.64", ZWCC_DECIMALS);

    addError("numeric into W", le(1, 4), "B", "W4", ZWCC_TARGET_TYPE);
    addError("numeric into Q", le(1, 4), "B", "Q16", ZWCC_TARGET_TYPE);
    addError("numeric into b", le(1, 4), "B", "b1", ZWCC_BIT_TARGET);
    addError("unknown source letter", "abc", "C", "X3", ZWCC_SOURCE_TYPE);
    // The letter w is listed in the property table, as typeProperties_data shows, so being listed
    // there does not make a letter a valid source.
    addError("letter with properties but no conversion", "abc", "w", "X3", ZWCC_SOURCE_TYPE);
}

void TstZwcc::digitTextSources_data()
{
    addColumns();
    // Digits are moved so that the decimal points line up and are cut, not rounded: 123.45 into 4
    // digits with 1 decimal is 123.4, stored as "1234". Rounding would give "1235".
    addRow("aligned on the decimal point", "012345", "9.2", "94.1", "1234");
    addRow("into H through the number", "012345", "9.2", "H8.2", "  123,45");
    // The bytes are copied without being read as digits, so the letter a passes through.
    addRow("equal descriptors copy the bytes", "12a4", "9", "94", "12a4");
    addRow("missing decimals filled with zeros", "123", "9", "96.2", "012300");
    // Aligning digits builds no 64-bit number, so 22 digits are fine here, while the 20 digits of
    // the next row must become a number and overflow.
    addRow("22 digits copied by alignment", "0000000000000000000012", "9", "94", "0012");
    addError("20 digits overflow the number", "99999999999999999999", "9", "B8", ZWCC_DECIMALS);
    addRow("19 digits still fit", "9223372036854775807", "9", "B8",
           le(std::numeric_limits<qint64>::max(), 8));
    // A blank still takes up a decimal place: 1, 0 and 3 give 103, not 13.
    addRow("a non-digit adds nothing", "1 3", "9", "B4", le(103, 4));
    // Negative decimals scale upwards: 12 with -1 decimals is 120.
    addRow("decimals beyond the digits go through the number", "12", "9.-1", "93", "120");
    addRow("9 into 6", "000062", "9", "63", "010");

    addRow("9 into S gets a plus", "123", "9", "S5", "0123+");
    addRow("S into 9 drops the sign", "0123-", "S", "93", "123");
    // The sign place is not a digit: -123.45 keeps 4 digits with 1 decimal, cut to "1234", and the
    // minus goes back to the end.
    addRow("S into S keeps the sign", "12345-", "S.2", "S5.1", "1234-");
    addRow("S negative into B", "12-", "S", "B4", le(-12, 4));
    addRow("S into G", "0000012345-", "S.2", "G10.2", "   123,45-");
    // S needs at least the place for its sign, so length 0 is refused even when both descriptors
    // match.
    addError("S of length 0 into S of length 0", "", "S", "S0", ZWCC_TARGET_LENGTH);
}

void TstZwcc::editedSources_data()
{
    addColumns();
    // The dot is skipped as grouping and the missing second decimal filled with 0: -1234,50 is
    // stored as -123450.
    addRow("German separators", "-1.234,5", "G.2", "B4.2", le(-123450, 4));
    addRow("rounded to no decimals", "-1.234,5", "G.2", "B4", le(-1235, 4));
    addRow("unsigned destination drops the sign", "-1.234,5", "G.2", "P4", le(1235, 4));
    addRow("sign behind the digits", "5-", "E", "B4", le(-5, 4));
    addRow("blank after a digit ends the number", "  12 34", "E", "B4", le(12, 4));
    addRow("colon is skipped", "12:30", "G", "B4", le(1230, 4));
    // Digits beyond the source's own decimals are cut while reading: 12,345 with 2 decimals is
    // 1234. Rounding happens later, when the two fields have different decimals, as in the row to
    // B4 above.
    addRow("more decimals than the field truncate", "12,345", "G.2", "B4.2", le(1234, 4));
    addRow("I uses the decimal point", "1,234.5", "I.2", "B4.2", le(123450, 4));
    addRow("X reads an edited number", "7,5", "X.1", "G6.2", " 7,50 ");
    addRow("X negative into unsigned", "-5", "X", "P4", le(5, 4));
    addError("two decimal separators", "1,2,3", "E", "B4", ZWCC_NUMBER_SEPARATOR);
    addError("two signs", "+-1", "E", "B4", ZWCC_NUMBER_SIGN);
    addError("invalid character", "12a", "E", "B4", ZWCC_NUMBER_CHARACTER);
    addError("empty field", "", "X", "B4", ZWCC_NUMBER_CHARACTER);
    addError("22 digits overflow", "1234567890123456789012", "G", "B8", ZWCC_DECIMALS);
    // The number itself is the largest that fits; the two missing decimals would multiply it by
    // 100.
    addError("missing decimals overflow", "9223372036854775807", "G.2", "B8", ZWCC_DECIMALS);
}

void TstZwcc::realSources_data()
{
    addColumns();
    // Halves go away from zero here too, so binary numbers and reals round alike. Rounding to even
    // would give 2.
    addRow("2.5 rounds to 3", real8(2.5), "r", "B4", le(3, 4));
    addRow("-2.5 rounds to -3", real8(-2.5), "r", "B4", le(-3, 4));
    addRow("into 2 decimals", real8(2.5), "r", "B4.2", le(250, 4));
    addRow("tiny negative rounds to 0", real8(-0.004), "r", "B4.2", le(0, 4));
    addRow("single into unsigned", real4(-2.5f), "R", "P4", le(3, 4));
    addRow("r8 into r4", real8(123.45), "r", "r4", real4(float(123.45)));
    addRow("r4 into r8", real4(0.5f), "r", "r8", real8(0.5));
    addRow("into E", real8(1234.5), "r", "E10.2", " 1.234,50 ");
    // A wrong width has its own code on the source side; the next row gives the general length
    // code for a destination of width 2.
    addError("r of width 6", QByteArray(6, '\0'), "r", "B4", ZWCC_REAL_LENGTH);
    addError("into r of width 2", real8(2.5), "r", "r2", ZWCC_TARGET_LENGTH);
    // A length between 4 and 8 stores 4 bytes in single precision and leaves the remaining 2 bytes
    // as they were.
    addRow("into r of width 6 as single precision", real8(0.5), "r", "r6", real4(0.5f) + "**",
           ZWCC_OK, "******");
    addError("NaN", real8(std::nan("")), "r", "B4", ZWCC_DECIMALS);
    addError("infinity", real8(HUGE_VAL), "r", "B8", ZWCC_DECIMALS);
    addError("beyond 64 bits", real8(1e30), "r", "B8", ZWCC_DECIMALS);
    // 10^17 alone fits, but three decimals make it 10^20, so the range has to be checked after
    // scaling.
    addError("beyond 64 bits after scaling", real8(1e17), "r", "B8.3", ZWCC_DECIMALS);
}

void TstZwcc::hexAndBase62Sources_data()
{
    addColumns();
    addRow("h with leading blanks", "  1F", "h", "B4", le(31, 4));
    addRow("h ends at a blank after a digit", "1F 3", "h", "B4", le(31, 4));
    // 16 digits fill the 64 bits exactly and come out as -1 in a signed field. The row below with
    // 17 digits, a 1 and 16 zeros, is 2^64 and no longer fits.
    addRow("h of 16 digits fills 64 bits", "FFFFFFFFFFFFFFFF", "h", "B8", le(-1, 8));
    addError("h invalid digit", "1G", "h", "B4", ZWCC_HEX_DIGIT);
    addError("h of 17 significant digits", "10000000000000000", "h", "B8", ZWCC_DECIMALS);

    addRow("base 62 '10' is 62", "10", "6", "B4", le(62, 4));
    addRow("base 62 'z' is 61", "z", "6", "B4", le(61, 4));
    // '{' counts as digit 0, so "1{" is 1*62+0.
    addRow("base 62 '{' is 0", "1{", "6", "B4", le(62, 4));
    // Twelve times the highest digit is 62^12-1, about 3.2*10^21, beyond the 64-bit maximum of
    // about 9.2*10^18.
    addError("base 62 of 12 digits overflows", "zzzzzzzzzzzz", "6", "B8", ZWCC_DECIMALS);

    // Each pair of digits is one byte, in either case of letters: 4a is J and 42 is B. The third
    // place is filled with a blank.
    addRow("Y into X", "4a42", "Y", "X3", "JB ");
    addRow("Y blank counts as 0", " 1", "Y", "X1", "\x01");
    addRow("Y into Y", "AB", "Y", "Y6", "AB    ");
    addError("Y invalid digit", "4G", "Y", "X3", ZWCC_HEX_DIGIT);
    addError("Y into a number", "41", "Y", "B4", ZWCC_HEX_TARGET);
}

void TstZwcc::textSources_data()
{
    addColumns();
    // For Z the decimals hold the number of the code set, not a count of places. The same letter
    // is 0x8E in set 1 and '[' in set 0.
    addRow("X into Z set 1", "\xC4pfel", "X", "Z5.1", "\x8Epfel");
    addError("X into Z set 3", "\xC4pfel", "X", "Z5.3", ZWCC_CODE_SET);
    addRow("Z set 0 into X", "[x{", "Z.0", "X4", "\xC4x\xE4 ");
    addRow("Z set 1 into Z set 0", "\x84@", "Z.1", "Z2.0", "{@");
    addError("Z into a number", "ab", "Z", "B4", ZWCC_CODE_SET_TARGET);

    addRow("X into W", "ab", "X", "W4", "ab  ");
    // In Latin-9 the byte 0xA4 is the euro sign, which takes 3 bytes in UTF-8. With 2 bytes for
    // the umlaut the text grows from 2 to 5 bytes, and one blank fills the field.
    addRow("X Latin-9 into W", "\xE4\xA4", "X", "W6", "\xC3\xA4\xE2\x82\xAC ");
    addRow("W into X", "\xC3\xA4\xE2\x82\xAC", "W", "X3", "\xE4\xA4 ");
    addRow("W into W is cut", "abc", "W", "W2", "ab");
    addRow("W into anything else is hexadecimal", "AB", "W", "96", "4142  ");
    addRow("empty X into W", "", "X", "W3", "   ");
    addRow("X into Y", "JB", "X", "Y6", "4A42  ");
    // The field has room for one and a half pairs. Half a pair is not written, so the last place
    // is blank.
    addRow("X into Y as far as pairs fit", "AB", "X", "Y3", "41 ");
    addRow("X into X is cut", "abcdef", "X", "X3", "abc");
}

// Two ways of counting meet here. Bit tests (l, L, p) count from the lowest bit, while a bit field
// b counts from the highest bit of its byte, with its length in bits and its start in the
// decimals.
void TstZwcc::bitSources_data()
{
    addColumns();
    addRow("bit test into X", "\x04", "l.2", "X1", "1");
    addRow("bit test into B", "\x04", "l.2", "B4", le(1, 4));
    addRow("bit test into P of width 2", "\xFF", "l.0", "P2", le(1, 2));
    addRow("big-endian bit test", be(0x0200, 2), "L.9", "X1", "1");
    addError("bit test into D", "\x04", "l.2", "D10", ZWCC_BIT_TARGET);
    addError("bit number 64", "\x01", "l.64", "X1", ZWCC_DECIMALS);
    addError("bit test of width 3", "\x01\x02\x03", "p", "X1", ZWCC_TARGET_LENGTH);

    // 0x38 is 00111000. Start 2 and length 3 skip the two leading zeros and take the three ones.
    addRow("bit field into X", "\x38", "b3.2", "X3", "111");
    addRow("bit field into H", "\x38", "b3.2", "H5", "00111");
    // Start 2 plus length 7 needs 9 bits. As a source this gives ZWCC_DECIMALS; a destination that
    // is too long, b8.1 below, gives ZWCC_BIT_LENGTH.
    addError("bit field beyond the byte", "\x38", "b7.2", "X3", ZWCC_DECIMALS);
    addError("bit field longer than 8", "\x38", "b9", "X3", ZWCC_BIT_LENGTH);
    addError("bit field into b", "\x38", "b3.2", "b3", ZWCC_BIT_TARGET);

    // The digits 1, 0 and 1 go to places 1 to 3 from the left: 01010000 is 0x50.
    addRow("digits into a bit field", "101", "9", "b3.1", "\x50", ZWCC_OK, QByteArray(1, '\0'));
    addRow("X into a bit field clears", "00", "X", "b2.0", "\x3F", ZWCC_OK, "\xFF");
    addError("bit field beyond 8 bits", "11", "X", "b8.1", ZWCC_BIT_LENGTH, QByteArray(1, '\0'));
    addError("binary into a bit field", le(1, 4), "B", "b1", ZWCC_BIT_TARGET);
}

// zwccConvert may write to both descriptors it is given, so a caller that reuses one has to expect
// changed decimals.
void TstZwcc::descriptorWrites()
{
    // A real source takes the destination's decimals; a bit value into B clears them.
    QByteArray real = real8(2.5);
    QByteArray out(4, '\0');
    // Copies, so the changes made by the conversion stay out of the shared zwccPredefined table.
    ZwccField r8 = zwccPredefined[ZWCC_FD_r8];
    ZwccField b4 = zwccPredefined[ZWCC_FD_B4];
    b4.decimals = 2;
    QCOMPARE(zwccConvert(&r8, &b4, real.constData(), out.data()), int(ZWCC_OK));
    QCOMPARE(int(r8.decimals), 2);
    QCOMPARE(out, le(250, 4));

    QByteArray bit("\x04", 1);
    // Bit 2 of 0x04 is set, so the value is 1. b4 still has 2 decimals from the first conversion;
    // if they were not cleared, a later reader would take the stored 1 as 0.01.
    ZwccField test{ 1, 1, 'l', 2, { 0, 0 } };
    QCOMPARE(zwccConvert(&test, &b4, bit.constData(), out.data()), int(ZWCC_OK));
    QCOMPARE(int(b4.decimals), 0);
    QCOMPARE(out, le(1, 4));
}

// Positions start at 1, and a field may end with the last byte of the record. An empty field is
// accepted up to one place behind the end, position 9, but not at 10.
void TstZwcc::checkedEntryRefusesFieldsOutsideTheRecord_data()
{
    QTest::addColumn<quint32>("position");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("code");
    // The destination record has 8 bytes.
    QTest::newRow("whole record") << 1u << 8u << 'X' << int(ZWCC_OK);
    QTest::newRow("last byte") << 8u << 1u << 'X' << int(ZWCC_OK);
    QTest::newRow("empty field after the end") << 9u << 0u << 'X' << int(ZWCC_OK);
    QTest::newRow("position 0") << 0u << 1u << 'X' << int(ZWCC_OUTSIDE_RECORD);
    QTest::newRow("one byte too long") << 1u << 9u << 'X' << int(ZWCC_OUTSIDE_RECORD);
    QTest::newRow("starts after the end") << 10u << 0u << 'X' << int(ZWCC_OUTSIDE_RECORD);
    // Position plus length, added in 32 bits, comes out as 1 in this row and the next, so a check
    // on that sum would let both through.
    QTest::newRow("wraps 32 bits") << 0xFFFFFFFFu << 2u << 'X' << int(ZWCC_OUTSIDE_RECORD);
    QTest::newRow("huge length") << 2u << 0xFFFFFFFFu << 'X' << int(ZWCC_OUTSIDE_RECORD);
    // The length of b counts bits, so 3 bits at position 8 stay within one byte. The next row
    // shows that b needs its byte even with length 0, unlike an empty text field.
    QTest::newRow("bit field in the last byte") << 8u << 3u << 'b' << int(ZWCC_OK);
    QTest::newRow("bit field after the end") << 9u << 0u << 'b' << int(ZWCC_OUTSIDE_RECORD);
}

void TstZwcc::checkedEntryRefusesFieldsOutsideTheRecord()
{
    QFETCH(quint32, position);
    QFETCH(quint32, length);
    QFETCH(char, type);
    QFETCH(int, code);

    const QByteArray source("10100101");
    // The converter is told 8 bytes; the five behind them reveal a write past the record.
    QByteArray storage = QByteArray(8, '*') + "guard";
    // A bit field takes its value from three digits, other letters from a text of the same length
    // as the destination. With lengths 9 and 0xFFFFFFFF this source is itself longer than its 8
    // bytes, so those two rows break the rule on both sides.
    ZwccField in{ 1, type == 'b' ? 3u : length, type == 'b' ? '9' : 'X', 0, { 0, 0 } };
    ZwccField out{ position, length, type, 0, { 0, 0 } };
    QCOMPARE(zwccConvertChecked(&in, &out, source.constData(), size_t(source.size()), storage.data(), 8),
             code);
    QCOMPARE(storage.right(5), QByteArray("guard"));
    if (code != ZWCC_OK)
        QCOMPARE(storage.left(8), QByteArray(8, '*'));

    // the same descriptor as a source
    ZwccField back{ position, length, type, 0, { 0, 0 } };
    ZwccField text{ 1, 8, 'X', 0, { 0, 0 } };
    QByteArray target(8, '*');
    // Just the border check is compared, since the reverse conversion may end with another code
    // for reasons of its own.
    QCOMPARE(zwccConvertChecked(&back, &text, storage.constData(), 8, target.data(), 8) == ZWCC_OUTSIDE_RECORD,
             code == ZWCC_OUTSIDE_RECORD);

    // A null source of 0 bytes is refused in each row, also in the one where the source field is
    // empty.
    QCOMPARE(zwccConvertChecked(&in, &out, nullptr, 0, storage.data(), 8), int(ZWCC_OUTSIDE_RECORD));
}

// Source and destination share memory in all three cases, so the result must be the same as if the
// source had been copied away first.
void TstZwcc::overlappingFields()
{
    // A round trip in place and shifted copies read the source before it is overwritten.
    QByteArray record("012345");
    ZwccField from{ 1, 6, '9', 2, { 0, 0 } };
    // 0123.45 into 5 digits with 3 decimals is 23.450. The added zero lands on the byte that held
    // the source's last digit, so that digit must be read before it.
    ZwccField to{ 2, 5, '9', 3, { 0, 0 } };
    QCOMPARE(zwccConvert(&from, &to, record.constData(), record.data()), int(ZWCC_OK));
    QCOMPARE(record, QByteArray("023450"));

    QByteArray text("JB....");
    ZwccField x{ 1, 2, 'X', 0, { 0, 0 } };
    // Two bytes grow to four digits: the pair for J covers the byte where B stood.
    ZwccField y{ 1, 6, 'Y', 0, { 0, 0 } };
    QCOMPARE(zwccConvert(&x, &y, text.constData(), text.data()), int(ZWCC_OK));
    QCOMPARE(text, QByteArray("4A42  "));

    QByteArray big(1000, '1');
    ZwccField wide{ 1, 999, '9', 0, { 0, 0 } };
    // One more decimal at the same length drops the first digit and appends a zero, with 998 bytes
    // shared between the two fields.
    ZwccField shifted{ 2, 999, '9', 1, { 0, 0 } };
    QCOMPARE(zwccConvert(&wide, &shifted, big.constData(), big.data()), int(ZWCC_OK));
    QCOMPARE(big, "1" + QByteArray(998, '1') + "0");
}

// Each row gives one property bit and the complete list of letters that carry it. A letter can be
// in several rows: V is binary, a date part and a count of minutes. Changing a letter's properties
// means changing the row of each bit concerned.
void TstZwcc::typeProperties_data()
{
    QTest::addColumn<uint>("bit");
    QTest::addColumn<QByteArray>("letters");
    QTest::newRow("binary") << 0x1u << QByteArray("BLMNPUVlmnpsuv");
    QTest::newRow("real") << 0x2u << QByteArray("Rr");
    QTest::newRow("digits") << 0x4u << QByteArray("69ADEFGHIKLSTehilpt");
    QTest::newRow("edited") << 0x8u << QByteArray("EFGHIKi");
    QTest::newRow("date text") << 0x10u << QByteArray("ADe");
    QTest::newRow("characters") << 0x20u << QByteArray("WXYZw");
    QTest::newRow("bit") << 0x40u << QByteArray("Lblp");
    QTest::newRow("signed") << 0x80u << QByteArray("BEGIKMRSUimrs");
    QTest::newRow("date part") << 0x100u << QByteArray("Vv");
    QTest::newRow("minutes") << 0x200u << QByteArray("Vuv");
    QTest::newRow("big-endian") << 0x400u << QByteArray("LMN");
    QTest::newRow("lower-case binary") << 0x800u << QByteArray("lmn");
    QTest::newRow("seconds") << 0x1000u << QByteArray("s");
    QTest::newRow("plain digits") << 0x2000u << QByteArray("9S");
    QTest::newRow("display") << 0x4000u << QByteArray("ADEFGHITeit");
    QTest::newRow("database date") << 0x8000u << QByteArray("JOacdjo");
    QTest::newRow("plain text") << 0x10000u << QByteArray("WX");
}

// Goes through all 256 character codes instead of the listed letters, so a bit set for a letter
// that should not have it fails as well as a missing one.
void TstZwcc::typeProperties()
{
    QFETCH(uint, bit);
    QFETCH(QByteArray, letters);
    for (int ch = 0; ch < 256; ++ch) {
        const bool listed = ch != 0 && letters.contains(char(ch));
        QVERIFY2(((zwccTypeProperties[ch] & bit) != 0) == listed, qPrintable(QString(QChar(ch))));
    }
}

KRS_TEST_CORE_MAIN(TstZwcc)
#include "tst_zwcc.moc"
