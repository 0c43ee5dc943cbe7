/*
 * Tests the records that ZWQeevent builds, byte for byte: e/2 events for mouse, key and field
 * text, and the e/8 data chunks that carry long text ahead of its event. Expected records start as
 * zeroed buffers in which the helpers fill in single offsets, so a stray byte in an unused field
 * fails the comparison as well. The _data slots supply rows to the test slot of the same name. The
 * server codec has to be set before the tests run, because inline text, chunk borders and lengths
 * depend on the encoded bytes.
 */
#include "krstest.h"

#include "utilitys/krsglobals.h"
#include "view/windows/zwqeevent.h"

#include <QKeyEvent>
#include <QWidget>

#include <cstring>

namespace {

// Copies the bytes of the value in host order; memcpy avoids an aliasing or misaligned write
// through a cast pointer. Callers name T explicitly, since it fixes the field's width. Nothing
// checks that offset plus sizeof value stays within bytes.
template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The length lenc takes bytes 0 to 3, followed by group and number; the rest stays zero. The
// buffer size and lenc are separate because a record can sit in a larger buffer than the length it
// declares.
QByteArray headerOnly(int size, quint32 lenc, char group, quint8 number)
{
    QByteArray bytes(size, '\0');
    put<quint32>(bytes, 0, lenc);
    bytes[4] = group;
    bytes[5] = char(number);
    return bytes;
}

// A data record as the server must read it, in a whole 16,384-byte buffer.
QByteArray expectedChunk(qint32 evnr, qint32 evsub, int chunk, int total, const QByteArray &data,
                         quint32 lenc)
{
    // The data starts at 24, so at most 16,384 - 24 = 16,360 bytes fit. The caller passes lenc,
    // because it is not always derived the same way: the rows with one chunk count one byte after
    // the data, those with several chunks do not.
    QByteArray bytes = headerOnly(bcallTyp::Size, lenc, 'e', 8);
    put<qint32>(bytes, 8, evnr);
    put<qint32>(bytes, 12, evsub);
    put<qint32>(bytes, 16, chunk);
    put<qint32>(bytes, 20, total);
    std::memcpy(bytes.data() + 24, data.constData(), size_t(data.size()));
    return bytes;
}

// Bytes 16 and 18 are fixed at 12 and 2, the evtyp and evfkt that fieldText() sets, so other
// events need their own expectation. The inline text starts at 112 and may take 256 bytes, up to
// 368.
QByteArray expectedEvent(qint32 evnr, qint32 evsub, quint8 evtext, const QByteArray &text, quint32 lenc)
{
    QByteArray bytes = headerOnly(bcallTyp::Size, lenc, 'e', 2);
    put<qint32>(bytes, 8, evnr);
    put<qint32>(bytes, 12, evsub);
    bytes[16] = 12;
    bytes[17] = char(evtext);
    bytes[18] = 2;
    std::memcpy(bytes.data() + 112, text.constData(), size_t(text.size()));
    return bytes;
}

// Takes the whole buffer, not just the declared length, so leftovers behind the end of a record
// show up in a comparison.
QByteArray bytesOf(const bcallTyp &buffer)
{
    return QByteArray(buffer.bytes, bcallTyp::Size);
}

// Builds the e/2 of each mouse press and release it receives, as a layout does.
class ClickTarget : public QWidget
{
public:
    // In order of arrival: one click appends the press, then the release.
    QList<QByteArray> records;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ZWQeevent record;
        record.setMousePress(41, event);
        // The record is local to the handler, so its bytes are copied out before it goes.
        records.append(QByteArray(record.getPackage(), record.recordSize()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ZWQeevent record;
        record.setMouseRelease(41, event);
        records.append(QByteArray(record.getPackage(), record.recordSize()));
    }
};

} // namespace

class TstZWQeevent : public QObject
{
    Q_OBJECT

private slots:
    // If this fails, Qt Test runs none of the test slots. The rows rely on this code page, for
    // example for the euro sign as the single byte A4.
    void initTestCase() { QVERIFY(krsGlobals::setServerCodec("ISO-8859-15")); }
    void emptyRecord();
    void mouseClicks_data();
    void mouseClicks();
    void fieldText_data();
    void fieldText();
    void staleTextIsNotSent();
    void chunksCountCharacters_data();
    void chunksCountCharacters();
    void keyRecord_data();
    void keyRecord();
};

void TstZWQeevent::emptyRecord()
{
    // Even without content the record declares its full size: 112 bytes up to the text plus the
    // 256 of the text field.
    const ZWQeevent record;
    QCOMPARE(record.recordSize(), 368);
    QCOMPARE(QByteArray(record.getPackage(), 368), headerOnly(368, 368, 'e', 2));
}

void TstZWQeevent::mouseClicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("mbutton");
    QTest::addColumn<int>("mmods");
    // The modifier bits are Ctrl 1, Shift 2, Alt 4 and Meta 0x10, so all four give 1 + 2 + 4 + 16
    // = 0x17. A button other than left, right and middle, here the back button, is expected as 0.
    QTest::newRow("left") << int(Qt::LeftButton) << int(Qt::NoModifier) << 1 << 0;
    QTest::newRow("right with Ctrl and Shift")
        << int(Qt::RightButton) << int(Qt::ControlModifier | Qt::ShiftModifier) << 2 << 3;
    QTest::newRow("middle with Alt") << int(Qt::MiddleButton) << int(Qt::AltModifier) << 3 << 4;
    QTest::newRow("back button with Meta") << int(Qt::BackButton) << int(Qt::MetaModifier) << 0 << 0x10;
    QTest::newRow("left with every modifier")
        << int(Qt::LeftButton)
        << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier) << 1 << 0x17;
}

void TstZWQeevent::mouseClicks()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(int, mbutton);
    QFETCH(int, mmods);
    ClickTarget target;
    target.resize(50, 50);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    QTest::mouseClick(&target, Qt::MouseButton(button), Qt::KeyboardModifiers(modifiers), QPoint(20, 20));
    // Checked before the list is indexed below, as at() needs a valid index.
    QCOMPARE(target.records.size(), 2);

    QByteArray press = headerOnly(368, 368, 'e', 2);
    // The id 41 passed by ClickTarget goes to offset 8 for a press but to 32 for a release; the
    // other one stays zero. Byte 38 tells them apart too, 1 against 0.
    put<qint32>(press, 8, 41);
    press[17] = 3;
    press[36] = char(mbutton);
    press[38] = 1;
    press[40] = char(mmods);
    QCOMPARE(target.records.at(0), press);

    QByteArray release = headerOnly(368, 368, 'e', 2);
    put<qint32>(release, 32, 41);
    release[17] = 3;
    release[36] = char(mbutton);
    release[38] = 0;
    release[40] = char(mmods);
    QCOMPARE(target.records.at(1), release);
}

void TstZWQeevent::fieldText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("demanded");
    // Per chunk: its bytes and lenc; the event's inline text, evtext and lenc.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("chunkLengths");
    QTest::addColumn<QByteArray>("inlineText");
    QTest::addColumn<int>("evtext");
    QTest::addColumn<int>("eventLength");

    const QByteArray x300(300, 'x');
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    // Empty text declares the full 368 bytes and not 112 + 0 + 1.
    QTest::newRow("empty") << QString() << false << false << QList<QByteArray>() << QList<int>()
                           << QByteArray() << 0 << 368;
    // Short text counts its closing NUL: 112 + 5 + 1 = 118.
    QTest::newRow("5 characters, code page") << QString("Hallo") << false << false << QList<QByteArray>()
                                             << QList<int>() << QByteArray("Hallo") << 0 << 118;
    QTest::newRow("euro sign in the code page is one byte")
        << euro << false << false << QList<QByteArray>() << QList<int>() << QByteArray("\xA4") << 0 << 114;
    // 112 + 256 is already 368, which leaves no room for a NUL.
    QTest::newRow("256 characters fill the field without NUL")
        << QString(256, 'a') << false << false << QList<QByteArray>() << QList<int>()
        << QByteArray(256, 'a') << 0 << 368;
    // The limit of 256 applies to encoded bytes, not characters: 128 umlauts of two bytes just
    // fit, one more moves the text to a chunk.
    QTest::newRow("128 umlauts are 256 bytes of UTF-8: inline")
        << QString(128, QChar(0xE4)) << true << false << QList<QByteArray>() << QList<int>()
        << QString(128, QChar(0xE4)).toUtf8() << 0 << 368;
    // Once the text travels in chunks, the event ends at 112, before its text field, and evtext is
    // 1.
    QTest::newRow("129 umlauts are 258 bytes of UTF-8: one chunk")
        << QString(129, QChar(0xE4)) << true << false
        << QList<QByteArray>{QString(129, QChar(0xE4)).toUtf8()} << QList<int>{24 + 258 + 1}
        << QByteArray() << 1 << 112;
    QTest::newRow("257 characters: one chunk")
        << QString(257, 'b') << false << false << QList<QByteArray>{QByteArray(257, 'b')}
        << QList<int>{282} << QByteArray() << 1 << 112;
    QTest::newRow("300 bytes, code page") << QString::fromLatin1(x300) << false << false
                                          << QList<QByteArray>{x300} << QList<int>{325} << QByteArray()
                                          << 1 << 112;
    QTest::newRow("300 bytes, UTF-8") << QString(150, QChar(0xF6)) << true << false
                                      << QList<QByteArray>{QString(150, QChar(0xF6)).toUtf8()}
                                      << QList<int>{325} << QByteArray() << 1 << 112;
    // Three bytes would fit inline, but the demanded flag forces a chunk.
    QTest::newRow("3 characters, chunks demanded")
        << QString("abc") << false << true << QList<QByteArray>{"abc"} << QList<int>{28} << QByteArray()
        << 1 << 112;

    QByteArray cp40000(40000, 'k');
    for (int i = 0; i < cp40000.size(); i += 97)
        cp40000[i] = char(0xE4); // ä in the code page
    // Two full chunks take 32,720 bytes; the remaining 7,280 plus 24 give 7,304.
    QTest::newRow("40,000 bytes, code page")
        << krsGlobals::fromServerBytes(cp40000.constData(), cp40000.size()) << false << false
        << QList<QByteArray>{cp40000.left(16360), cp40000.mid(16360, 16360), cp40000.mid(32720)}
        << QList<int>{16384, 16384, 7304} << QByteArray() << 1 << 112;

    // 13,333 euro signs of three bytes and one letter: 40,000 bytes. A chunk holds 16,360
    // bytes, which would cut a euro sign; chunks end after 16,359.
    const QString utf8Text = QString(13333, euro.at(0)) + QLatin1Char('a');
    const QByteArray utf8Bytes = utf8Text.toUtf8();
    // Each of the first two chunks holds 5,453 euro signs; the last has the other 2,427 and the
    // letter, 7,281 + 1 = 7,282 bytes.
    QTest::newRow("40,000 bytes, UTF-8")
        << utf8Text << true << false
        << QList<QByteArray>{utf8Bytes.left(16359), utf8Bytes.mid(16359, 16359), utf8Bytes.mid(32718)}
        << QList<int>{24 + 16359, 24 + 16359, 24 + 7282} << QByteArray() << 1 << 112;
}

void TstZWQeevent::fieldText()
{
    QFETCH(QString, text);
    QFETCH(bool, utf8);
    QFETCH(bool, demanded);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, chunkLengths);
    QFETCH(QByteArray, inlineText);
    QFETCH(int, evtext);
    QFETCH(int, eventLength);

    bceeventTyp event;
    event.evnr = 300;
    event.evsub = 17;
    event.evtyp = 12;
    event.evfkt = 2;
    const QList<bcallTyp> records = ZWQeevent::fieldEventRecords(event, text, utf8, demanded);
    // The event comes last, after its chunks, so there is one record more than chunks. This check
    // also guards the indexing below.
    QCOMPARE(records.size(), chunks.size() + 1);
    for (int i = 0; i < chunks.size(); ++i) {
        // Here text.size() serves as the character total because the rows use only characters of
        // one UTF-16 unit. It is 40,000 for the code page row but 13,334 for the long UTF-8 one.
        QCOMPARE(bytesOf(records.at(i)),
                 expectedChunk(300, 17, i, text.size(), chunks.at(i), quint32(chunkLengths.at(i))));
        // A sequence cut at a border would decode to replacement characters and encode to
        // different bytes.
        if (utf8) // every chunk stands on its own as UTF-8
            QCOMPARE(QString::fromUtf8(chunks.at(i)).toUtf8(), chunks.at(i));
    }
    QCOMPARE(bytesOf(records.last()),
             expectedEvent(300, 17, quint8(evtext), inlineText, quint32(eventLength)));
}

void TstZWQeevent::chunksCountCharacters_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("data");
    const QByteArray letters(300, 'c');
    // The code page has no emoji, so a single question mark stands in for it: 301 bytes, against
    // 304 in UTF-8.
    QTest::newRow("code page") << false << letters + '?';
    QTest::newRow("UTF-8") << true << letters + "\xF0\x9F\x98\x80";
}

// A character beyond 16 bits (an emoji) counts once in the total of its chunks.
void TstZWQeevent::chunksCountCharacters()
{
    QFETCH(bool, utf8);
    QFETCH(QByteArray, data);
    // QString holds the emoji as a surrogate pair, so size() is 302 here while the expected total
    // is 301.
    const QString text = QString(300, QLatin1Char('c')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    bceeventTyp event;
    event.evnr = 300;
    event.evsub = 17;
    const QList<bcallTyp> records = ZWQeevent::fieldEventRecords(event, text, utf8, false);
    QCOMPARE(records.size(), 2);
    QCOMPARE(bytesOf(records.first()),
             expectedChunk(300, 17, 0, 301, data, quint32(24 + data.size() + 1)));
}

void TstZWQeevent::staleTextIsNotSent()
{
    bceeventTyp event;
    // Old text and an old evtext of 3 must both vanish: the expected record has zeros after "ok"
    // and in evtext, and a length of 112 + 2 + 1 = 115.
    std::memset(event.text, 'z', sizeof event.text);
    event.evtext = 3;
    const QList<bcallTyp> records = ZWQeevent::fieldEventRecords(event, QStringLiteral("ok"), false, false);
    QCOMPARE(records.size(), 1);
    QByteArray expected = headerOnly(bcallTyp::Size, 115, 'e', 2);
    std::memcpy(expected.data() + 112, "ok", 2);
    QCOMPARE(bytesOf(records.first()), expected);
}

void TstZWQeevent::keyRecord_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("text");
    // Letters are written in lower case, even with Shift held, as the next row shows.
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << 0 << QByteArray("a");
    QTest::newRow("ctrl shift letter") << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier) << 3
                                       << QByteArray("Ctrl+Shift+a");
    QTest::newRow("alt function key") << int(Qt::Key_F4) << int(Qt::AltModifier) << 4 << QByteArray("Alt+F4");
    QTest::newRow("meta return") << int(Qt::Key_Return) << int(Qt::MetaModifier) << 0x10 << QByteArray("Meta+Return");
    // The first plus is the separator, the second the key itself.
    QTest::newRow("shift plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << 2 << QByteArray("Shift++");
    // The keypad has no bit of the record's modifiers, but its text names it.
    QTest::newRow("keypad digit") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 0 << QByteArray("Num+5");
    QTest::newRow("ctrl keypad plus") << int(Qt::Key_Plus) << int(Qt::ControlModifier | Qt::KeypadModifier) << 1
                                      << QByteArray("Ctrl+Num++");
    // A modifier pressed alone has no portable name: only the held modifiers are written. The
    // window system reports the state before the press; the event adds the pressed modifier.
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << 0 << 2 << QByteArray("Shift+");
    QTest::newRow("control alone") << int(Qt::Key_Control) << 0 << 1 << QByteArray("Ctrl+");
    // Written in the server's code page, one byte per character.
    QTest::newRow("umlaut") << int(Qt::Key_Adiaeresis) << 0 << 0 << QByteArray("\xe4");
}

void TstZWQeevent::keyRecord()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, bits);
    QFETCH(QByteArray, text);
    // The event carries no text of its own, so the record's text has to come from the key and the
    // modifiers.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    const bcallTyp record = ZWQeevent::keyEventRecord(&event);
    // Unlike field text, a key record declares the full 368 bytes however short its text is.
    QByteArray expected = headerOnly(bcallTyp::Size, 368, 'e', 2);
    expected[17] = 4;
    expected[18] = 7;
    put<quint32>(expected, 20, quint32(key));
    expected[40] = char(bits);
    std::memcpy(expected.data() + 112, text.constData(), size_t(text.size()));
    QCOMPARE(bytesOf(record), expected);
}

KRS_TEST_MAIN(TstZWQeevent)
#include "tst_zwqeevent.moc"
