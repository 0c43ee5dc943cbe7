// UTF-8 to and from ISO 8859-15: the code-page tables, the strict decoder with its '?'
// replacement, modes and destination limits.
#include "krstest.h"

#include "zwunicode.h"

#include <QRandomGenerator>
#include <QTextCodec>

namespace {

// The well-formed UTF-8 sequences as the Unicode standard tabulates them (Table 3-7):
// the length by lead byte and the allowed range of each following byte.
struct Form
{
    // Entry k - 1 of low and high bounds the k-th byte after the lead; entries past length - 1
    // stay zero and are not consulted.
    int length; // 0: not a lead byte
    uchar low[3];
    uchar high[3];
};

// Only the second byte ever has a narrowed range; later ones run from 0x80 to 0xBF. The leads 0xC0
// and 0xC1 are missing because they could only encode ASCII in two bytes.
Form formOf(uchar lead)
{
    if (lead < 0x80)
        return { 1, {}, {} };
    if (lead >= 0xC2 && lead <= 0xDF)
        return { 2, { 0x80 }, { 0xBF } };
    // A second byte below 0xA0 would give a value under 0x800, which two bytes can already hold.
    if (lead == 0xE0)
        return { 3, { 0xA0, 0x80 }, { 0xBF, 0xBF } };
    // This must come before the range test below, which also covers 0xED; otherwise the surrogates
    // U+D800 to U+DFFF would pass.
    if (lead == 0xED)
        return { 3, { 0x80, 0x80 }, { 0x9F, 0xBF } };
    if (lead >= 0xE1 && lead <= 0xEF)
        return { 3, { 0x80, 0x80 }, { 0xBF, 0xBF } };
    // Starting at 0x90 keeps out values below U+10000, which have a shorter form.
    if (lead == 0xF0)
        return { 4, { 0x90, 0x80, 0x80 }, { 0xBF, 0xBF, 0xBF } };
    if (lead >= 0xF1 && lead <= 0xF3)
        return { 4, { 0x80, 0x80, 0x80 }, { 0xBF, 0xBF, 0xBF } };
    // The limit 0x8F ends the range at U+10FFFF, which is also why leads from 0xF5 on are
    // rejected.
    if (lead == 0xF4)
        return { 4, { 0x80, 0x80, 0x80 }, { 0x8F, 0xBF, 0xBF } };
    return { 0, {}, {} };
}

// What the conversion must give for a whole source: each well-formed character becomes its
// byte; a sequence broken by a byte gives one '?' per byte up to and including that byte; a
// sequence cut by the end of the source one '?' per byte. Returns the length written to out,
// which must hold size bytes.
int expectedFromUtf8(const uchar *source, int size, char *out)
{
    // Each round writes at most as many bytes as it consumes, so o never passes i and out never
    // needs more than size bytes.
    int o = 0;
    int i = 0;
    while (i < size) {
        const uchar lead = source[i];
        const Form form = formOf(lead);
        if (form.length == 0) {
            out[o++] = '?';
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four
        // bytes. For E2 82 AC it gives 2, then 0x82, then 0x20AC, the euro sign.
        uint codePoint = form.length == 1 ? lead : lead & (0x7F >> form.length);
        int k = 1;
        // The loop ends for three reasons, told apart below: the sequence is complete, the source
        // has run out, or byte k is out of range.
        for (; k < form.length && i + k < size; ++k) {
            const uchar next = source[i + k];
            if (next < form.low[k - 1] || next > form.high[k - 1])
                break;
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        if (k == form.length) {
            // The byte comes from the library's own table, so this reference checks decoding only;
            // the table itself is compared with Qt's codec in reverseMapMatchesQtCodecWhereItMaps.
            out[o++] = char(zwunicodeByte(codePoint));
            i += k;
            continue;
        }
        const int rejected = i + k >= size ? k : k + 1;
        for (int r = 0; r < rejected; ++r)
            out[o++] = '?';
        i += rejected;
    }
    return o;
}

QByteArray expectedFromUtf8(const QByteArray &source)
{
    // The source size is the upper limit for the result, which is then cut to the length really
    // written.
    QByteArray out(source.size(), '\0');
    out.truncate(expectedFromUtf8(reinterpret_cast<const uchar *>(source.constData()), source.size(), out.data()));
    return out;
}

QTextCodec *latin9()
{
    // Qt owns the codec, so callers must not delete it; the result is null if the name is unknown.
    return QTextCodec::codecForName("ISO-8859-15");
}

} // namespace

// The hand-written tables fix the single cases, the codec comparisons fix both mapping tables, and
// the exhaustive and random tests then use those mappings to check decoding, limits and modes
// together.
class TstZwUnicode : public QObject
{
    Q_OBJECT

private slots:
    void fromUtf8_data();
    void fromUtf8();
    void toUtf8_data();
    void toUtf8();
    void codePageMatchesQtCodec();
    void reverseMapMatchesQtCodecWhereItMaps();
    void roundTripOfEveryByte();
    void decoderAcceptsExactlyTheWellFormedSequences();
    void randomTextsMatchTheRules();
    void toUtf8NeverWritesPartOfACharacter();
};

// In the mode, 0x1 asks for a NUL after the text if there is room and 0x2 for blanks up to the
// end. The written column counts the text alone, without NUL or padding.
void TstZwUnicode::fromUtf8_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("sourceLength"); // -1: the whole array
    QTest::addColumn<int>("destinationLength");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected"); // the destination as a whole, '#' untouched
    QTest::addColumn<int>("written");

    QTest::newRow("umlaut and euro") << QByteArray("\xc3\xa4\xe2\x82\xac") << -1 << 2 << 0 << QByteArray("\xe4\xa4") << 2;
    // U+00A4 and the euro sign both end up as byte 0xA4, so the two can't be told apart after
    // conversion.
    QTest::newRow("latin-1 currency sign") << QByteArray("\xc2\xa4") << -1 << 1 << 0 << QByteArray("\xa4") << 1;
    QTest::newRow("broken sequence takes its breaker")
        << QByteArray("\xc3\x28\x41") << -1 << 4 << 0 << QByteArray("??A#") << 3;
    QTest::newRow("source ends inside a sequence") << QByteArray("\xe2\x82") << -1 << 4 << 0 << QByteArray("??##") << 2;
    // A well-formed character without a byte gives a NUL that counts as written, while '?' is
    // reserved for malformed input.
    QTest::newRow("cjk not representable") << QByteArray("\xe4\xb8\x80") << -1 << 2 << 0 << QByteArray("\0#", 2) << 1;
    QTest::newRow("g with breve") << QByteArray("\xc4\x9f") << -1 << 1 << 0 << QByteArray("g") << 1;
    QTest::newRow("dotted capital i") << QByteArray("\xc4\xb0") << -1 << 1 << 0 << QByteArray("I") << 1;
    QTest::newRow("small tilde and trade mark")
        << QByteArray("\xcb\x9c\xe2\x84\xa2") << -1 << 2 << 0 << QByteArray("\x98\x99") << 2;
    QTest::newRow("c1 control not representable") << QByteArray("\xc2\x80") << -1 << 1 << 0 << QByteArray("\0", 1) << 1;
    // Since a NUL in the result means "not representable", a real NUL becomes 0x9D. The literal is
    // split because the hex escape would otherwise take the 'b' as another digit.
    QTest::newRow("nul character") << QByteArray("a\0b", 3) << -1 << 3 << 0 << QByteArray("a\x9d" "b") << 3;
    QTest::newRow("nul-ended source") << QByteArray("ab\0cd", 5) << 0 << 4 << 0 << QByteArray("ab##") << 2;
    // The terminator ends the source and is not taken as the breaker, so there is one '?'; with a
    // source length of 3 the NUL would be consumed and give a second.
    QTest::newRow("nul ends a sequence of a nul-ended source")
        << QByteArray("a\xc3\0", 3) << 0 << 3 << 0 << QByteArray("a?#") << 2;
    QTest::newRow("overlong two bytes") << QByteArray("\xc0\xaf") << -1 << 3 << 0 << QByteArray("??#") << 2;
    // E0 and its breaker 80 give two marks, and the AF left over is no lead byte and gives the
    // third. The surrogate row adds up the same way.
    QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << -1 << 4 << 0 << QByteArray("???#") << 3;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << -1 << 4 << 0 << QByteArray("???#") << 3;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << -1 << 5 << 0 << QByteArray("????#") << 4;
    QTest::newRow("five-byte lead") << QByteArray("\xf8\x88\x80\x80\x80") << -1 << 6 << 0 << QByteArray("?????#") << 5;
    // The sequence decodes to U+100041, and only the low 16 bits, 0x41, reach the table.
    QTest::newRow("plane 1 taken modulo 65536") << QByteArray("\xf4\x80\x81\x81") << -1 << 1 << 0 << QByteArray("A") << 1;
    QTest::newRow("emoji not representable") << QByteArray("\xf0\x9f\x98\x80") << -1 << 1 << 0 << QByteArray("\0", 1) << 1;
    QTest::newRow("padded with blanks") << QByteArray("ab") << -1 << 3 << 0x2 << QByteArray("ab ") << 2;
    QTest::newRow("nul after the text") << QByteArray("ab") << -1 << 4 << 0x1 << QByteArray("ab\0#", 4) << 2;
    QTest::newRow("no room for the nul") << QByteArray("abcd") << -1 << 4 << 0x1 << QByteArray("abcd") << 4;
    QTest::newRow("cut at the destination") << QByteArray("abcdefghijk") << -1 << 9 << 0x3 << QByteArray("abcdefghi") << 9;
    // The limit applies to each output byte, so the two marks for one broken sequence may be
    // separated.
    QTest::newRow("question marks cut at the destination")
        << QByteArray("a\xc3\x28") << -1 << 2 << 0 << QByteArray("a?") << 2;
    QTest::newRow("empty destination") << QByteArray("abc") << -1 << 0 << 0x3 << QByteArray() << 0;
}

void TstZwUnicode::fromUtf8()
{
    QFETCH(QByteArray, source);
    QFETCH(int, sourceLength);
    QFETCH(int, destinationLength);
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);
    QFETCH(int, written);

    QByteArray out(destinationLength + 1, '#');
    // The whole-array marker has to be -1 because 0 already means "up to the NUL" to the
    // converter.
    const int64_t length = sourceLength < 0 ? source.size() : sourceLength;
    QCOMPARE(zwunicodeFromUtf8(source.constData(), length, out.data(), destinationLength, mode), int64_t(written));
    QCOMPARE(out, expected + '#');
}

// Mode 0x4 joins the two modes above and drops trailing blanks. Unlike the other direction, a NUL
// or a C1 control passes through as its own character.
void TstZwUnicode::toUtf8_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("sourceLength");
    QTest::addColumn<int>("destinationLength");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("written");

    QTest::newRow("umlaut and euro") << QByteArray("\xe4\xa4") << 2 << 5 << 0 << QByteArray("\xc3\xa4\xe2\x82\xac") << 5;
    QTest::newRow("nul byte of a sized source") << QByteArray("a\0", 2) << 2 << 2 << 0 << QByteArray("a\0", 2) << 2;
    QTest::newRow("nul-ended source") << QByteArray("ab\0c", 4) << 0 << 3 << 0 << QByteArray("ab#") << 2;
    QTest::newRow("c1 control") << QByteArray("\x80") << 1 << 2 << 0 << QByteArray("\xc2\x80") << 2;
    // The euro sign needs three bytes and only two are left, so it is omitted whole and those two
    // stay untouched, or are padded in the next row.
    QTest::newRow("euro does not fit whole") << QByteArray("a\xa4") << 2 << 3 << 0 << QByteArray("a##") << 1;
    QTest::newRow("euro does not fit, padded") << QByteArray("a\xa4") << 2 << 3 << 0x2 << QByteArray("a  ") << 1;
    QTest::newRow("umlaut does not fit, nul") << QByteArray("ab\xe4") << 3 << 3 << 0x1 << QByteArray("ab\0", 3) << 2;
    QTest::newRow("trailing blanks dropped, padded")
        << QByteArray("ab  ") << 4 << 6 << 0x6 << QByteArray("ab    ") << 2;
    // The blank at index 3 is a source blank already copied: the text is trimmed afterwards, and
    // the NUL overwrites only index 2.
    QTest::newRow("trailing blanks dropped, nul")
        << QByteArray("ab  ") << 4 << 6 << 0x5 << QByteArray("ab\0 ##", 6) << 2;
    // Without a NUL or padding, trimming changes only the returned length, 3; the copied blank
    // remains in the destination.
    QTest::newRow("blanks inside kept") << QByteArray("a b ") << 4 << 4 << 0x4 << QByteArray("a b ") << 3;
}

void TstZwUnicode::toUtf8()
{
    QFETCH(QByteArray, source);
    QFETCH(int, sourceLength);
    QFETCH(int, destinationLength);
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);
    QFETCH(int, written);

    QByteArray out(destinationLength + 1, '#');
    QCOMPARE(zwunicodeToUtf8(source.constData(), sourceLength, out.data(), destinationLength, mode), int64_t(written));
    QCOMPARE(out, expected + '#');
}

void TstZwUnicode::codePageMatchesQtCodec()
{
    QVERIFY(latin9());
    for (int byte = 0; byte < 256; ++byte) {
        const char c = char(byte);
        const QString qt = latin9()->toUnicode(&c, 1);
        QCOMPARE(zwunicodeCodePoint(uchar(byte)), uint(qt.at(0).unicode()));
        // Four bytes are enough because no character of this code page needs more than three in
        // UTF-8.
        char utf8[4] = { '#', '#', '#', '#' };
        const int64_t written = zwunicodeToUtf8(&c, 1, utf8, 4, 0);
        QCOMPARE(QByteArray(utf8, int(written)), qt.toUtf8());
    }
}

void TstZwUnicode::reverseMapMatchesQtCodecWhereItMaps()
{
    // Beyond the code page itself the library accepts Latin-1 characters, a few Turkish
    // letters, the small tilde and the trade mark sign, and gives NUL its own byte; every
    // other mapping agrees with Qt's codec, and everything else is 0.
    const QVector<uint> extra{ 0x0000, 0x00A4, 0x00A6, 0x00A8, 0x00B4, 0x00B8, 0x00BC, 0x00BD, 0x00BE,
                               0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F, 0x02DC, 0x2122 };
    int mapped = 0;
    for (uint codePoint = 0; codePoint < 0x10000; ++codePoint) {
        // A surrogate alone is not a character, so a QString holding just one gives no meaningful
        // result to compare.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            continue;
        const uchar byte = zwunicodeByte(codePoint);
        // This runs before the exceptions are skipped, so the wrap at 65536 is checked for them as
        // well.
        QCOMPARE(zwunicodeByte(codePoint + 0x10000), byte);
        if (extra.contains(codePoint) || (codePoint >= 0x80 && codePoint < 0xA0)) {
            continue;
        }
        const QByteArray qt = latin9()->fromUnicode(QString(QChar(ushort(codePoint))));
        // The codec puts a substitute in place of a character it can't encode, so only converting
        // back shows whether the byte really stands for it.
        const bool representable = latin9()->toUnicode(qt) == QString(QChar(ushort(codePoint)));
        // Both sides must agree that a mapping exists and, if so, on the same byte.
        if (representable != (byte != 0) || (representable && uchar(qt.at(0)) != byte))
            QFAIL(qPrintable(QString::number(codePoint, 16)));
        mapped += byte != 0;
    }
    // The total is 223: the 127 bytes from 0x01 to 0x7F and the 96 from 0xA0 to 0xFF. It guards
    // against a loop that skipped too much.
    QCOMPARE(mapped, 256 - 32 - 1); // the code page without the C1 controls and NUL
    // The exceptions left out of the loop are sampled here, one of each kind.
    QCOMPARE(zwunicodeByte(0), uchar(0x9D));
    QCOMPARE(zwunicodeByte(0xA4), uchar(0xA4));
    QCOMPARE(zwunicodeByte(0x0131), uchar('i'));
    QCOMPARE(zwunicodeByte(0x0085), uchar(0));
}

void TstZwUnicode::roundTripOfEveryByte()
{
    // Every byte through UTF-8 and back: itself, except NUL (which maps to 0x9D) and the C1
    // controls (not representable).
    QByteArray all(256, '\0');
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    // Three bytes per source byte is the longest case, reached by the euro sign.
    QByteArray utf8(3 * 256, '#');
    const int64_t length = zwunicodeToUtf8(all.constData(), all.size(), utf8.data(), utf8.size(), 0);
    QCOMPARE(QString::fromUtf8(utf8.constData(), int(length)), latin9()->toUnicode(all));

    QByteArray back(256, '#');
    QCOMPARE(zwunicodeFromUtf8(utf8.constData(), length, back.data(), back.size(), 0), int64_t(256));
    for (int byte = 0; byte < 256; ++byte) {
        const uchar expected = byte == 0 ? 0x9D : byte >= 0x80 && byte < 0xA0 ? 0 : uchar(byte);
        QCOMPARE(uchar(back.at(byte)), expected);
    }
}

void TstZwUnicode::decoderAcceptsExactlyTheWellFormedSequences()
{
    // Every sequence of up to three bytes, and four-byte sequences with every lead, second
    // and third byte and the boundary values as the fourth.
    uchar source[4];
    int failures = 0;
    // The lambda counts failures because QCOMPARE would return only from the lambda and let the
    // loops run on.
    auto check = [&](int size) {
        // Four bytes are enough for the reference, which gives at most one byte per source byte;
        // the library gets eight, so a result that is too long shows up in its length.
        char expected[4];
        char actual[8];
        const int expectedLength = expectedFromUtf8(source, size, expected);
        const int64_t length = zwunicodeFromUtf8(reinterpret_cast<const char *>(source), size, actual, 8, 0);
        // The length is compared first, so memcmp never looks at bytes the library did not write.
        if (length != expectedLength || memcmp(actual, expected, size_t(expectedLength)) != 0) {
            if (++failures < 10)
                qWarning() << QByteArray(reinterpret_cast<const char *>(source), size).toHex();
        }
    };
    for (int a = 0; a < 256; ++a) {
        source[0] = uchar(a);
        check(1);
        for (int b = 0; b < 256; ++b) {
            source[1] = uchar(b);
            check(2);
            // Bytes below 0xC0 stand alone whatever follows, so a third byte would add no new
            // case.
            if (a < 0xC0)
                continue;
            for (int c = 0; c < 256; ++c) {
                source[2] = uchar(c);
                check(3);
                if (a < 0xF0)
                    continue;
                // The values sit on both sides of the limits 0x80 and 0xBF, with some from inside
                // the range, ASCII and a lead byte. All 256 values would multiply the roughly 10.5
                // million four-byte checks.
                for (const int d : { 0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0, 0xC3, 0xFF }) {
                    source[3] = uchar(d);
                    check(4);
                }
            }
        }
    }
    QCOMPARE(failures, 0);
}

// The fixed seed repeats the same texts in every run, so a reported failure can be reproduced.
void TstZwUnicode::randomTextsMatchTheRules()
{
    // Mixed texts (ASCII runs across the 8-byte fast path, characters of every length,
    // broken and cut sequences, NUL) into destinations of every size and every mode.
    QRandomGenerator random(4711);
    // Fragments may join into valid characters: "\xc3" followed by "\x80" is one letter. That is
    // why the expectation is computed from the joined text and not piece by piece.
    const QVector<QByteArray> pieces{ "plain ascii text ", "x", "\xc3\xa4", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                      "\xc3", "\xe2\x82", "\x80", "\xff", QByteArray("\0", 1), "        ",
                                      "\xc4\x9f", "\xed\xa0\x80", "0123456789abcdef" };
    for (int round = 0; round < 20000; ++round) {
        QByteArray source;
        // With zero pieces the source length is 0, which the converter reads as "up to the NUL";
        // the empty array begins with one, so the result is still empty.
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            source += pieces.at(random.bounded(pieces.size()));
        const QByteArray expected = expectedFromUtf8(source);
        // The range runs from no room at all to two bytes more than the text needs, covering the
        // cut, the exact fit and the room for a NUL.
        const int destinationLength = random.bounded(expected.size() + 3);
        const int mode = random.bounded(4);
        const QByteArray text = expected.left(destinationLength);

        QByteArray out(destinationLength + 1, '#');
        const int64_t written = zwunicodeFromUtf8(source.constData(), source.size(), out.data(), destinationLength, mode);
        QByteArray want = text;
        // With both bits set the blanks win and no NUL is written. The NUL alone appears only if
        // the text leaves a byte free.
        if (mode & 0x2)
            want += QByteArray(destinationLength - text.size(), ' ');
        else if ((mode & 0x1) && text.size() < destinationLength)
            want += '\0';
        // In mode 0 and behind a NUL, the bytes up to the guard are not compared.
        if (written != text.size() || out.left(want.size()) != want || out.at(destinationLength) != '#')
            QFAIL(qPrintable(source.toHex() + " into " + QByteArray::number(destinationLength) + " gives "
                             + out.toHex()));
    }
}

void TstZwUnicode::toUtf8NeverWritesPartOfACharacter()
{
    QRandomGenerator random(815);
    for (int round = 0; round < 20000; ++round) {
        QByteArray source(random.bounded(24), '\0');
        // Half the bytes are printable ASCII and half lie between 0x80 and 0xFF, the upper bound
        // being exclusive, so characters of one, two and three bytes mix.
        for (char &c : source)
            c = char(random.bounded(2) ? random.bounded(0x20, 0x7F) : random.bounded(0x80, 0x100));
        const QByteArray whole = latin9()->toUnicode(source).toUtf8();
        const int destinationLength = random.bounded(whole.size() + 2);
        QByteArray out(destinationLength + 1, '#');
        const int64_t written = zwunicodeToUtf8(source.constData(), source.size(), out.data(), destinationLength, 0);
        // The longest run of whole characters that fits.
        int fits = 0;
        // The search stops at the first character that does not fit, even if a shorter one
        // follows: a euro sign and then 'a' into two bytes gives nothing.
        for (const QChar ch : latin9()->toUnicode(source)) {
            const int size = QString(ch).toUtf8().size();
            if (fits + size > destinationLength)
                break;
            fits += size;
        }
        // Mode 0 neither pads nor adds a NUL, so everything from fits on, guard included, must
        // still be '#'; a partly written character would show here.
        if (written != fits || out.left(fits) != whole.left(fits) || out.mid(fits) != QByteArray(destinationLength + 1 - fits, '#'))
            QFAIL(qPrintable(source.toHex() + " into " + QByteArray::number(destinationLength)));
    }
}

KRS_TEST_CORE_MAIN(TstZwUnicode)
#include "tst_zwunicode.moc"
