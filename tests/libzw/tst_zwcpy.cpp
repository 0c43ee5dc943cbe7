// Copies into and out of fixed-width fields and the text builder.
#include "krstest.h"

#include "zwcpy.h"

#include <vector>

namespace {

// A destination prefilled with '#', one guard byte past the field.
QByteArray guarded(int length)
{
    // With length 0 this is the guard byte alone, so even the empty-field row can notice a stray
    // write.
    return QByteArray(length + 1, '#');
}

} // namespace

// Qt Test runs the private slots, and a slot named x_data feeds its table rows to the slot x.
// Declaring a Q_OBJECT class in a .cpp file is what makes the .moc include at the end necessary.
class TstZwCpy : public QObject
{
    Q_OBJECT

private slots:
    void copyIntoField_data();
    void copyIntoField();
    void copyFieldReadsNoFurtherThanTheField();
    void copyToString_data();
    void copyToString();
    void append_data();
    void append();
    void appendBuildsOneText();
};

// In these rows a source length of 0 means "up to the NUL", a positive one counts bytes, and a
// negative one means no source at all. The field itself is never NUL-ended: the rest is filled
// with blanks.
void TstZwCpy::copyIntoField_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("sourceLength");
    QTest::addColumn<int>("fieldLength");
    QTest::addColumn<QByteArray>("expected"); // the field and the guard byte

    QTest::newRow("nul-ended, padded") << QByteArray("abc") << 0 << 6 << QByteArray("abc   #");
    QTest::newRow("longer source is cut") << QByteArray("abcdef") << 6 << 4 << QByteArray("abcd#");
    QTest::newRow("shorter length is padded") << QByteArray("abcdef") << 2 << 5 << QByteArray("ab   #");
    // The explicit sizes are needed because QByteArray built from a bare literal ends at the first
    // NUL, which would turn this source into "a".
    QTest::newRow("nul inside a sized source is copied")
        << QByteArray("a\0c", 3) << 3 << 4 << QByteArray("a\0c #", 5);
    QTest::newRow("nul-ended stops at its nul")
        << QByteArray("ab\0cd", 5) << 0 << 4 << QByteArray("ab  #");
    QTest::newRow("empty source blanks the field") << QByteArray("") << 0 << 3 << QByteArray("   #");
    QTest::newRow("negative length blanks the field") << QByteArray("abc") << -5 << 3 << QByteArray("   #");
    QTest::newRow("empty field writes nothing") << QByteArray("abc") << 0 << 0 << QByteArray("#");
}

void TstZwCpy::copyIntoField()
{
    QFETCH(QByteArray, source);
    QFETCH(int, sourceLength);
    QFETCH(int, fieldLength);
    QFETCH(QByteArray, expected);

    // Comparing the whole array afterwards checks text, padding and guard in one step, so each
    // expected value must be fieldLength + 1 bytes long.
    QByteArray field = guarded(fieldLength);
    cpy(field.data(), fieldLength, source.constData(), sourceLength);
    QCOMPARE(field, expected);
}

void TstZwCpy::copyFieldReadsNoFurtherThanTheField()
{
    // A "NUL-ended" source that is really a full field without NUL: the copy must stop at the
    // destination length and never read the byte behind (the sanitizer build catches that).
    std::vector<char> source{ 'w', 'x', 'y', 'z' };
    // The source is a vector because a QByteArray keeps a NUL behind its data, and that would hide
    // a read past the fourth byte.
    QByteArray field = guarded(4);
    cpy(field.data(), 4, source.data(), 0);
    QCOMPARE(field, QByteArray("wxyz#"));
}

// The size column includes the place for the NUL: "abcdef" into size 4 leaves three letters, and
// the returned length 3 does not count the NUL.
void TstZwCpy::copyToString_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("sourceLength");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected"); // the string with its NUL
    QTest::addColumn<int>("length");

    QTest::newRow("trailing blanks dropped") << QByteArray("ab  ") << 4 << 10 << QByteArray("ab\0", 3) << 2;
    QTest::newRow("empty nul-ended source") << QByteArray("") << 0 << 10 << QByteArray("\0", 1) << 0;
    QTest::newRow("nul-ended source") << QByteArray("abc") << 0 << 10 << QByteArray("abc\0", 4) << 3;
    QTest::newRow("cut to the destination") << QByteArray("abcdef") << 6 << 4 << QByteArray("abc\0", 4) << 3;
    // Tab, newline, blank and \x01 all stand behind the last letter here; the row fixes that they
    // are trimmed from the end like blanks, leaving length 2.
    QTest::newRow("control characters dropped")
        << QByteArray("ab\t\n \x01") << 6 << 10 << QByteArray("ab\0", 3) << 2;
    QTest::newRow("blanks only") << QByteArray("   ") << 3 << 10 << QByteArray("\0", 1) << 0;
    // Where char is signed, \xe4 and \xfc are negative, so a plain signed comparison with the
    // blank would trim them as control characters.
    QTest::newRow("high bytes are kept") << QByteArray("\xe4\xfc ") << 3 << 10 << QByteArray("\xe4\xfc\0", 3) << 2;
    QTest::newRow("inner blank kept") << QByteArray("a b ") << 4 << 10 << QByteArray("a b\0", 4) << 3;
    QTest::newRow("room for the nul only") << QByteArray("abc") << 3 << 1 << QByteArray("\0", 1) << 0;
}

void TstZwCpy::copyToString()
{
    QFETCH(QByteArray, source);
    QFETCH(int, sourceLength);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    QFETCH(int, length);

    QByteArray destination(size + 1, '#');
    QCOMPARE(cpy0(destination.data(), size, source.constData(), sourceLength), int64_t(length));
    // Only the bytes through the NUL are compared. What stands between it and the guard byte is
    // left open, unlike in copyIntoField, where the padding is part of the result.
    QCOMPARE(destination.left(expected.size()), expected);
    QCOMPARE(destination.at(size), '#');
}

// A positive length counts bytes and 0 runs to the NUL. The negative ones select a rule: -1 and -2
// stop at a blank or the NUL, -3 drops trailing blanks but keeps inner ones, and -4 stands for a
// length that selects nothing.
void TstZwCpy::append_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("counted") << 3 << QByteArray("abcdef") << 16 << QByteArray("abc");
    QTest::newRow("nul-ended") << 0 << QByteArray("abc def") << 16 << QByteArray("abc def");
    QTest::newRow("to the first blank") << -1 << QByteArray("abc def") << 16 << QByteArray("abc");
    QTest::newRow("no blank stops at the nul") << -1 << QByteArray("abc") << 16 << QByteArray("abc");
    QTest::newRow("blank or nul") << -2 << QByteArray("abc") << 16 << QByteArray("abc");
    QTest::newRow("leading blank copies nothing") << -2 << QByteArray(" abc") << 16 << QByteArray();
    QTest::newRow("trailing blanks dropped") << -3 << QByteArray("a c   ") << 16 << QByteArray("a c");
    QTest::newRow("unknown length copies nothing") << -4 << QByteArray("abc") << 16 << QByteArray();
    QTest::newRow("cut at the end of the memory") << 0 << QByteArray("abcdef") << 2 << QByteArray("ab");
}

void TstZwCpy::append()
{
    QFETCH(int, length);
    QFETCH(QByteArray, source);
    QFETCH(int, capacity);
    QFETCH(QByteArray, expected);

    // The extra byte lies outside the capacity given to zwBuilderInit, so it must survive even the
    // row that fills the memory.
    QByteArray memory(capacity + 1, '#');
    ZwBuilder builder;
    zwBuilderInit(&builder, memory.data(), capacity);
    QCOMPARE(cpyAppend(length, &builder, source.constData()), int64_t(expected.size()));
    // The builder starts empty, so the distance the cursor moved must equal the returned count.
    QCOMPARE(builder.cursor - builder.start, qsizetype(expected.size()));
    QCOMPARE(memory.left(expected.size()), expected);
    // The index stays valid because no expected text is longer than the capacity; in the row that
    // is cut, this and the next check look at the same byte.
    QCOMPARE(memory.at(expected.size()), '#'); // nothing NUL-ended, nothing beyond
    QCOMPARE(memory.at(capacity), '#');
}

void TstZwCpy::appendBuildsOneText()
{
    char memory[8];
    ZwBuilder builder;
    zwBuilderInit(&builder, memory, sizeof memory);
    // The fill grows 3, 4, 6, 8: "key" up to the blank, "=", "12" without its blanks, then "34",
    // the part of "3456" that fits.
    cpyAppend(-1, &builder, "key value");
    cpyAppend(0, &builder, "=");
    cpyAppend(-3, &builder, "12   ");
    cpyAppend(0, &builder, "3456"); // only two bytes are left
    // The length must be given, since the full memory holds no NUL for QByteArray to stop at.
    QCOMPARE(QByteArray(memory, int(builder.cursor - builder.start)), QByteArray("key=1234"));
}

KRS_TEST_CORE_MAIN(TstZwCpy)
#include "tst_zwcpy.moc"
