/*
 * Builds binary command records by hand and checks what the element classes and the list row read
 * out of them. Each record starts as zero bytes with a header, gets texts copied to fixed offsets
 * and is then handed to a constructor, whose getters are compared with what was put in. Elements
 * made without a record are checked for the header and zero body they set up themselves. The code
 * page set once at the start decides how the non-UTF-8 texts decode.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "records/bchcmd.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gbild.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/gstfeld.h"
#include "view/elements/gtext.h"
#include "view/elements/gtlist.h"
#include "view/lists/zwqbcflistfktitem.h"

#include <cstring>

namespace {

// The size is both the buffer length and the length in the header. The zero fill also ends every
// text that put() copies in later.
QByteArray command(char group, int number, int size, int cms = 0)
{
    QByteArray bytes(size, '\0');
    bchcmd header;
    header.lenc = quint32(size);
    header.cmgr = group;
    header.cmd = quint8(number);
    header.cms = quint8(cms);
    header.toBytes(bytes.data());
    return bytes;
}

// Writes neither a terminator nor a length and checks no bounds, so the offset plus the text must
// stay inside the record.
void put(QByteArray &bytes, int offset, const QByteArray &text)
{
    memcpy(bytes.data() + offset, text.constData(), size_t(text.size()));
}

// Elements only keep the context; a distinct address is enough to see it passed on.
GlobalContext *const kContext = reinterpret_cast<GlobalContext *>(quintptr(0x1000));

} // namespace

class TstElementRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(krsGlobals::setServerCodec("ISO-8859-15")); }
    void elementsKeepRecordAndTexts();
    void cmsDecidesElementTexts_data();
    void cmsDecidesElementTexts();
    void elementsWithoutServerRecord();
    void listRow();
};

void TstElementRecords::elementsKeepRecordAndTexts()
{
    QByteArray knopf = command('g', 2, 784);
    // Cell 3 of the 32-byte cells from 112 starts at 208. Four such cells end at 240, where text 1
    // begins.
    put(knopf, 112 + 32 * 3, "icon3");
    put(knopf, 240, "Speichern");
    put(knopf, 272, "Sichert die Daten");
    const GKnopf button(knopf.constData(), kContext, 7);
    QCOMPARE(button.context(), kContext);
    QCOMPARE(button.appId(), 7);
    QCOMPARE(button.text(0, 3), QString("icon3"));
    QCOMPARE(button.text(1), QString("Speichern"));
    QCOMPARE(button.text(2), QString("Sichert die Daten"));

    QByteArray feld = command('g', 11, 832);
    put(feld, 364, "Kundennummer");
    put(feld, 428, "Hilfe \xC3\xA4");
    const GFeld field(feld.constData(), kContext, 3);
    QCOMPARE(field.text(5), QString("Kundennummer"));
    QCOMPARE(field.text(6), QString::fromUtf8("Hilfe ä")); // always UTF-8

    // Text-list cells are in the server code page, 64 cells of 132 bytes from 72. A text list
    // measures its cells when it is made, so it needs a real context.
    QByteArray tlist = command('g', 13, 8520, 1);
    put(tlist, 72 + 5, "erste");
    // The last cell starts at 72 + 132 * 63 = 8388 and ends at 8520, the record size. Its text
    // begins 5 bytes in, and E4 is ä in ISO-8859-15 although cms is 1 here.
    put(tlist, 72 + 132 * 63 + 5, "letzte \xE4");
    // Declared before the list, so the context is destroyed after it.
    const ContextFixture fixture;
    const Gtlist list(tlist.constData(), fixture.context(), 1);
    QCOMPARE(list.texts(0).size(), 64);
    QCOMPARE(list.text(0, 0), QString("erste"));
    QCOMPARE(list.text(0, 63), QString::fromUtf8("letzte ä"));
}

void TstElementRecords::cmsDecidesElementTexts_data()
{
    QTest::addColumn<int>("cms");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cms 1: UTF-8") << 1 << QString::fromUtf8("Maß");
    // The two UTF-8 bytes of ß, C3 and 9F, become two characters in ISO-8859-15: Ã and the control
    // character U+009F.
    QTest::newRow("cms 0: code page") << 0 << QString::fromUtf8("MaÃ\u009F");
}

void TstElementRecords::cmsDecidesElementTexts()
{
    QFETCH(int, cms);
    QFETCH(QString, expected);
    QByteArray text = command('g', 10, 2392, cms);
    put(text, 344, "Ma\xC3\x9F");
    QCOMPARE(GText(text.constData(), kContext, 0).text(1), expected);
    QByteArray stfeld = command('g', 14, 304, cms);
    put(stfeld, 112, "Ma\xC3\x9F");
    QCOMPARE(GStfeld(stfeld.constData(), kContext, 0).text(1), expected);
    // An image name is UTF-8 whatever cms says.
    QByteArray bild = command('g', 15, 344, cms);
    put(bild, 88, "Ma\xC3\x9F");
    QCOMPARE(GBild(bild.constData(), kContext, 0).text(0), QString::fromUtf8("Maß"));
}

void TstElementRecords::elementsWithoutServerRecord()
{
    const GKnopf button(kContext, 2);
    QCOMPARE(button.lenc(), quint32(784));
    QCOMPARE(button.cmgr(), 'g');
    QCOMPARE(button.cmd(), quint8(2));
    // 784 - 8 = 776 bytes follow the header, and all must be zero.
    QCOMPARE(QByteArray(button.getPackage() + 8, 776), QByteArray(776, '\0'));
    QCOMPARE(button.appId(), 2);
    const GFeld field(kContext, 0);
    QCOMPARE(field.lenc(), quint32(832));
    QCOMPARE(field.cmd(), quint8(11));
    const GBild image(kContext, 0);
    QCOMPARE(image.lenc(), quint32(344));
    QCOMPARE(image.cmd(), quint8(15));
}

void TstElementRecords::listRow()
{
    const ZWQbcflistfktItem empty;
    QCOMPARE(empty.lenc(), quint32(2076));
    QCOMPARE(empty.cmgr(), 'f');
    QCOMPARE(empty.cmd(), quint8(9));
    QCOMPARE(empty.row(), -1);
    QCOMPARE(empty.data(), QByteArray(2048, '\0'));

    // A short command: the data area's missing tail reads as zero.
    QByteArray bytes = command('f', 9, 2076);
    // Filling the whole area makes a read beyond the announced length show up as 'r' instead of
    // zero.
    memset(bytes.data() + 28, 'r', 2048);
    bchcmd header = bchcmd::fromBytes(bytes.constData());
    // The data starts at 28, so a length of 1000 leaves 1000 - 28 = 972 valid bytes. The buffer
    // itself keeps its 2076 bytes.
    header.lenc = 1000;
    header.toBytes(bytes.data());
    const ZWQbcflistfktItem row(bytes.constData());
    QCOMPARE(row.row(), -1);
    QCOMPARE(row.data().left(972), QByteArray(972, 'r'));
    QCOMPARE(row.data().mid(972), QByteArray(2048 - 972, '\0'));
}

KRS_TEST_MAIN(TstElementRecords)
#include "tst_elementrecords.moc"
