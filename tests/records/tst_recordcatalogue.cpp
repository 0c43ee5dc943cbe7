/*
 * Holds the record catalogue and the record classes against a layout table kept separately here.
 * parseFields turns a row's layout string into Field entries, command builds a zeroed byte image
 * with a header, and receivedTypes fills that image with markers, lets createRecord build the
 * object and reads each text back. The other tests build images in the same way to check lengths,
 * counts above their bounds, the kinds of s/8 and records with rules of their own. Texts in the
 * server code page depend on the codec set in initTestCase, which Qt Test runs before the other
 * slots.
 */
#include "krstest.h"

#include "records/bcalltyp.h"
#include "records/recordcatalogue.h"
#include "records/zwqbfsize.h"
#include "records/zwqflist.h"
#include "records/zwqfvlist.h"
#include "records/zwqglayout.h"
#include "records/zwqrecords.h"
#include "records/zwqsdatacsb.h"
#include "records/zwqsdataedf.h"
#include "records/zwqsdatafkt.h"
#include "records/zwqwcur.h"
#include "records/zwqwlayout.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/veltmethodproxy.h"
#include "utilitys/krsglobals.h"

#include <cxxabi.h>

#include <cstring>
#include <typeinfo>

// The received types as the protocol lays them down, written out here independently of the
// catalogue table. Text fields:
//   O:W        one field of width W at offset O
//   NxW@O+S    N fields of width W from O, S bytes apart
//   ...#C      only as many as byte C says (#C.2: the u16 at C)
//   ...!c      decoded by cms, !s always in the server code page (default UTF-8)
//   WB@O       the window block at O (WBC@O: header buttons as counted at block offset 13)
//   DH         the design header texts
struct ExpectedType
{
    // Group letter, a slash and the number. The tests take the letter from position 0 and the
    // number from position 2 on, so f/10 gives 'f' and 10.
    const char *type;
    int size;
    int parevnr; // -1 none, -2 the last graph's
    const char *className;
    // The order counts: the n-th field written here is compared with text field n of the catalogue
    // row. A WB item stands for seven fields and DH for four, which moves the index of whatever
    // follows.
    const char *fields;
};

// Worked example, g/20: 48x256@56+288#22.2!s is 48 texts of 256 bytes, 288 apart from offset 56,
// counted by the u16 at 22. The last one starts at 56 + 47 * 288 = 13592 and ends at 13848, which
// is the record size.
static const ExpectedType kReceived[] = {
    {"a/3", 88, -1, "ZWQbcasinit", "40:16"},
    {"a/4", 336, -1, "ZWQbcaslogin", "10:128!c 138:40!c 178:4!c 182:48!c 264:48!c 316:20!c"},
    {"b/1", 736, -1, "ZWQbcbprog", "8:48 64:32 96:128 224:512"},
    {"b/2", 16, -1, "ZWQbcbhwinfo", "8:8"},
    {"b/3", 332, -1, "ZWQbcbende", "9:64 73:256"},
    {"b/4", 2328, -1, "ZWQbfsize", "24:256"},
    {"b/5", 16, 8, "ZWQbcbwsize", ""},
    {"c/5", 584, -1, "ZWQbccfile", "48:256 328:256"},
    {"d/1", 16384, -1, "ZWQbcddata", ""},
    {"d/2", 16384, 8, "ZWQbcdfile", ""},
    {"f/1", 1344, 8, "ZWQbcfausw", "16:64 80:32 10x32@112+32 442:6 10x64@448+64 1088:256"},
    {"f/3", 1104, -1, "ZWQbcfmelde", "16:64 80:1024"},
    {"f/4", 624, 20, "ZWQbcfmenu", "48:32 80:32 112:512"},
    {"f/5", 3424, 344, "ZWQbcftree", "24:32 56:32 88:256 WB@344"},
    {"f/6", 4128, 1048, "ZWQbcfwebv", "24:1024 WB@1048"},
    {"f/7", 5448, 8, "ZWQbcfdialog",
     "24:64 3x32@88+32#18 3x32@184+32#18 16x64@328+64#19 16x256@1352+256#19"},
    {"f/8", 13240, 10160, "ZWQflist",
     "48x32@48+32#14 1584:40 1624:184 48x32@2480+32#13 48x128@4016+128#13 WBC@10160"},
    {"f/9", 2076, 8, "ZWQbcflistfkt", ""},
    {"f/10", 16, 12, "ZWQbcfcmd", ""},
    {"f/11", 4032, 952, "ZWQbcfedit", "72:16 7x32@88+32 312:128 440:256 696:256 WB@952"},
    {"f/12", 4120, 12, "ZWQfvlist", "24:4096"}, // split into column texts, then emptied
    {"f/13", 276, 8, "ZWQbcfeditfkt", "20:256"},
    {"f/14", 3400, 320, "ZWQbcficoedit", "32:32 64:256 WB@320"},
    {"f/15", 272, 8, "ZWQbcficoeditfkt", "16:256"},
    {"f/16", 3616, 536, "ZWQbcfshow", "24:256 280:256 WB@536"},
    {"f/17", 20, 8, "ZWQbcfshowfkt", ""},
    {"f/18", 272, 8, "ZWQbcfsound", "16:256"},
    {"g/1", 32, 20, "ZWQbcgcmd", ""},
    {"g/2", 784, 52, "ZWQbcgknopf", "4x32@112+32 240:32 272:512"},
    {"g/3", 24, 12, "ZWQbcgknopfsta", ""},
    {"g/4", 96, 52, "ZWQbcgrect", ""},
    {"g/5", 352, 52, "ZWQbcgregler", "96:256"},
    {"g/6", 112, 68, "ZWQbcgrahm", ""},
    {"g/7", 80, 36, "ZWQbcgrectmod", ""},
    {"g/8", 104, 60, "ZWQbcgsym", ""},
    {"g/9", 288, 52, "ZWQglayout", "160:128"},
    {"g/10", 2392, 44, "ZWQbcgtext", "88:256!c 344:2048!c"},
    {"g/11", 832, 220, "ZWQbcgfeld", "27:15 45:3 48:128 281:19 300:64 364:64 428:404"},
    {"g/12", 2328, 12, "ZWQbcgfeldtx", "24:256!c 280:2048!c"},
    {"g/13", 8520, 28, "ZWQbcgtlist", "64x127@77+132!s"},
    {"g/14", 304, 36, "ZWQbcgstfeld", "80:32!c 112:64!c 176:128!c"},
    {"g/15", 344, 44, "ZWQbcgbild", "88:256"},
    {"g/16", 560, 8, "ZWQbcglaybr", ""},
    {"g/17", 1760, 180, "ZWQbcgchart", "56:8 96:8 136:8 32x32@236+48"},
    {"g/18", 6432, 8, "ZWQbcgchartw", "20:8"},
    {"g/19", 136, 60, "ZWQbcguhr", "104:32"},
    {"g/20", 13848, 8, "ZWQbcgchartt", "48x32@24+288#22.2!s 48x256@56+288#22.2!s"},
    {"g/21", 104, 36, "ZWQbcgsvg", ""},
    {"g/22", 16112, 68, "ZWQbcglinie", ""},
    {"g/23", 104, 28, "ZWQbcgicon", "72:32"},
    {"g/24", 96, 52, "ZWQbcgscroll", ""},
    {"g/25", 312, 12, "ZWQbcgcmdelem", "56:256"},
    {"g/26", 14456, 76, "ZWQbcgpath", ""},
    {"g/27", 72, 28, "ZWQbcgraf", ""},
    {"g/28", 72, -2, "ZWQbcgrafel", ""},
    {"i/1", 144, -1, "ZWQbcikrscon", "13:3 32:16 48:16 64:16 80:16 96:16 112:16 128:16"},
    {"s/1", 528, -1, "ZWQbcsreply", "16:512"},
    {"s/2", 648, -1, "ZWQbcsmoddes", "DH 609:39"},
    {"s/3", 1628, -1, "ZWQbcsmodfab", "DH"},
    {"s/4", 1016, -1, "ZWQbcsmodfon", "DH 20x32@376+32"},
    {"s/5", 304, -1, "ZWQbcsmodkno", "DH 4x32@176+32"},
    {"s/6", 312, -1, "ZWQbcsicon", "24:32 56:256"},
    {"s/7", 816, 8, "ZWQbcstree", "16:32!c 48:256!c 304:512!c"},
    {"s/8", 16384, 8, "ZWQbcsdata", "20:16364!c"},
    {"s/9", 6312, -1, "ZWQbcsprofab", "DH 1455:9 1480:32 120x40@1512+40"},
    {"s/10", 848, 20, "ZWQbcsfile", "56:256 336:256 592:256"},
    {"s/11", 4024, 16, "ZWQbcsedit", ""},
    {"s/12", 6512, -1, "ZWQbcsmodkey", "DH 200x27@117+32"},
    {"s/13", 144, -1, "ZWQbcsmodico", "DH 112:32"},
    {"w/1", 3128, -1, "ZWQbcwwin", "WB@48"},
    {"w/2", 24, -1, "ZWQwlayout", ""},
    {"w/3", 152, -1, "ZWQwcur", ""},
};

// For records that are sent, sentTypes compares the size and the direction; their text fields are
// not listed. A type may stand in both tables, as b/1 and c/5 do, and then both sizes must agree
// with the one catalogue row.
static const struct
{
    const char *type;
    int size;
} kSent[] = {
    {"a/1", 96},    {"a/2", 768},  {"b/1", 736},   {"c/1", 612},  {"c/3", 1056}, {"c/4", 524},
    {"c/5", 584},   {"c/6", 4024}, {"c/7", 32},    {"d/2", 16384}, {"e/1", 528}, {"e/2", 368},
    {"e/3", 80},    {"e/4", 4112}, {"e/6", 16020}, {"e/7", 272},  {"e/8", 16384}, {"r/2", 268},
    {"r/3", 112},   {"r/4", 36},   {"r/5", 8312},  {"r/6", 560},
};

namespace {

// ByCms means UTF-8 when the header's cms is 1 and the server code page when it is 0; Server
// ignores cms.
enum Coding { Utf8, ByCms, Server };

// One text field of a record. Element k starts at offset + k * step, and a single text keeps count
// 1 and step 0.
struct Field
{
    int offset = 0;
    int width = 0;
    int count = 1;
    int step = 0;
    // -1 means that no count is stored in the record, so all elements are expected to be decoded.
    int countOffset = -1;
    int countBytes = 1;
    Coding coding = Utf8;
};

// Appends the seven text fields of a window block that starts at o: four single texts, then three
// texts for each of 12 header buttons, 200 bytes apart. In w/1 the block stands at 48, so the last
// text ends at 48 + 752 + 11 * 200 + 127 = 3127, within the 3128 bytes.
void addWindowBlock(QList<Field> &fields, int o, bool counted)
{
    // In f/8 the block at 10160 is counted by byte 10173. An uncounted block gets -1, so its 12
    // entries are expected whatever that byte says.
    const int c = counted ? o + 13 : -1;
    fields << Field{o + 72, 128} << Field{o + 200, 256} << Field{o + 456, 32}
           << Field{o + 488, 192} << Field{o + 688, 32, 12, 200, c} << Field{o + 720, 32, 12, 200, c}
           << Field{o + 752, 127, 12, 200, c};
}

// Works through the items from left to right and cuts the suffixes from the end inwards: first the
// coding, then the count, then the numbers of the field itself. The order matters because toInt
// gives 0 for a number with anything left behind it.
QList<Field> parseFields(const QString &layout)
{
    QList<Field> fields;
    for (QString item : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (item == QLatin1String("DH")) {
            fields << Field{8, 16} << Field{24, 64} << Field{88, 4} << Field{92, 4};
            continue;
        }
        // WBC begins with WB too, so one test catches both, and the longer prefix then decides
        // whether the header buttons are counted.
        if (item.startsWith(QLatin1String("WB"))) {
            addWindowBlock(fields, item.section(QLatin1Char('@'), 1).toInt(),
                           item.startsWith(QLatin1String("WBC")));
            continue;
        }
        Field field;
        if (item.endsWith(QLatin1String("!c")))
            field.coding = ByCms;
        if (item.endsWith(QLatin1String("!s")))
            field.coding = Server;
        // Left in place, the suffix would turn the width in 10:128!c into 0.
        item = item.section(QLatin1Char('!'), 0, 0);
        if (item.contains(QLatin1Char('#'))) {
            // From #22.2 comes count offset 22 and a count of two bytes. The dot alone decides on
            // two bytes; the digit after it is not read.
            const QString count = item.section(QLatin1Char('#'), 1);
            field.countOffset = count.section(QLatin1Char('.'), 0, 0).toInt();
            field.countBytes = count.contains(QLatin1Char('.')) ? 2 : 1;
            item = item.section(QLatin1Char('#'), 0, 0);
        }
        // By now 48x32@24+288#22.2!s has shrunk to 48x32@24+288, which gives count 48, width 32,
        // offset 24 and step 288.
        if (item.contains(QLatin1Char('x'))) {
            field.count = item.section(QLatin1Char('x'), 0, 0).toInt();
            field.width = item.section(QLatin1Char('x'), 1).section(QLatin1Char('@'), 0, 0).toInt();
            field.offset = item.section(QLatin1Char('@'), 1).section(QLatin1Char('+'), 0, 0).toInt();
            field.step = item.section(QLatin1Char('+'), 1).toInt();
        } else {
            field.offset = item.section(QLatin1Char(':'), 0, 0).toInt();
            field.width = item.section(QLatin1Char(':'), 1).toInt();
        }
        fields << field;
    }
    return fields;
}

// Gives the class the object really has, not the static ZWQobject, because typeid looks at the
// dynamic type of a polymorphic reference.
QString className(const ZWQobject &object)
{
    int status = 0;
    // The demangler allocates the name with malloc and leaves it to the caller, hence std::free
    // once the text is copied.
    char *name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(name);
    std::free(name);
    return result;
}

// The marker written into a field element: a short id, an 'ä' in UTF-8, then 'x' up to the
// full width, so that the field has no NUL and a read past its width would show.
QByteArray marker(int id, int width)
{
    // One character in base 36 is followed by the two bytes of the umlaut, so a marker needs a
    // width of at least 3, which the narrowest fields of the table (g/11 at 45, i/1 at 13) just
    // have. Ids repeat after 36 elements: 37 gives '1' again.
    QByteArray bytes = QByteArray::number(id % 36, 36) + "\xC3\xA4";
    return bytes + QByteArray(width - bytes.size(), 'x');
}

// The umlaut bytes C3 A4 tell the codings apart: UTF-8 makes one character of them, ISO-8859-15
// two. A field read in the wrong coding therefore fails the comparison.
QString decoded(const QByteArray &bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : krsGlobals::fromServerByteArray(bytes);
}

// Writes the count as one byte or as a u16 in the byte order of the machine. The field must have a
// count offset; with -1 there is no place to write to.
void setCount(QByteArray &record, const Field &field, int count)
{
    if (field.countBytes == 1) {
        record[field.countOffset] = char(count);
    } else {
        const quint16 value = quint16(count);
        memcpy(record.data() + field.countOffset, &value, 2);
    }
}

// Builds a command with zeros behind its header. lenc, the length the header claims, is separate
// from size, the bytes really there, so that a test can let the two differ.
QByteArray command(char group, int number, int lenc, int size, int cms = 0)
{
    // Even the shortest command needs room for the 8 header bytes written below.
    QByteArray bytes(std::max(size, 8), '\0');
    bchcmd header;
    header.lenc = quint32(lenc);
    header.cmgr = group;
    header.cmd = quint8(number);
    header.cms = quint8(cms);
    header.toBytes(bytes.data());
    return bytes;
}

} // namespace

class TstRecordCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void receivedTypes_data();
    void receivedTypes();
    void sentTypes();
    void lengths_data();
    void lengths();
    void blankAndEmptyFields();
    void countAboveBound_data();
    void countAboveBound();
    void windowBlockHeaderButtons_data();
    void windowBlockHeaderButtons();
    void sdataKinds_data();
    void sdataKinds();
    void sdataEntries();
    void flistFlag_data();
    void flistFlag();
    void fvlistColumns_data();
    void fvlistColumns();
    void bfsizeKeepsFontIndex();
    void emptyRecords();
    void unknownTypes();
};

void TstRecordCatalogue::initTestCase()
{
    // In this code page byte E4 is an umlaut, which sdataEntries relies on. The code under test
    // and decoded() both read server texts through this setting.
    QVERIFY(krsGlobals::setServerCodec("ISO-8859-15"));
}

void TstRecordCatalogue::receivedTypes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("cms");
    // Each table row runs twice, so that fields decoded by cms are seen in both codings while the
    // others must stay as they are.
    for (int row = 0; row < int(sizeof kReceived / sizeof kReceived[0]); ++row)
        for (int cms : {1, 0})
            QTest::addRow("%s cms %d", kReceived[row].type, cms) << row << cms;
}

// Every received type: its size, parevnr offset, class and the texts of a record built here
// with a marker in every text field element.
void TstRecordCatalogue::receivedTypes()
{
    QFETCH(int, row);
    QFETCH(int, cms);
    const ExpectedType &expected = kReceived[row];
    const char group = expected.type[0];
    const int number = QByteArray(expected.type + 2).toInt();

    const RecordCatalogue::RecordType *type = RecordCatalogue::find(group, quint8(number));
    // A type missing from the catalogue ends the row here, before the pointer is used.
    QVERIFY(type);
    QVERIFY(type->isReceived());
    QCOMPARE(type->size, expected.size);
    QCOMPARE(type->parevnrOffset, expected.parevnr);

    const QList<Field> fields = parseFields(QString::fromLatin1(expected.fields));
    QByteArray record = command(group, number, expected.size, expected.size, cms);
    // Counted fields get their full count first; left at zero, their elements would not be decoded
    // and the markers would go unchecked. Fields that share a count byte, such as the two on byte
    // 18 of f/7, name the same count in the table.
    for (const Field &field : fields)
        if (field.countOffset >= 0)
            setCount(record, field, field.count);
    if (group == 's' && number == 8)
        record[18] = 1; // a plain data record
    // The id runs on through fields and elements in table order. The check below starts again at 0
    // and walks the same way, so a text read from a neighbouring element shows up by its id.
    int id = 0;
    for (const Field &field : fields)
        for (int k = 0; k < field.count; ++k) {
            const QByteArray bytes = marker(id++, field.width);
            memcpy(record.data() + field.offset + k * field.step, bytes.constData(),
                   size_t(field.width));
        }

    // createRecord gets a bare pointer, so the header's lenc is what tells it how much may be
    // read.
    const std::unique_ptr<ZWQobject> object = RecordCatalogue::createRecord(record.constData());
    QVERIFY(object);
    QCOMPARE(className(*object), QString::fromLatin1(expected.className));
    QCOMPARE(object->recordSize(), expected.size);
    QCOMPARE(object->packageLength(), expected.size);
    // Neither markers nor counts touch the parevnr bytes, so they are still zero. A wrong offset
    // that fell into a text would give another value.
    QCOMPARE(object->parevnr(), 0);
    // The object's own byte is taken over so that the comparison of the whole record covers the
    // other bytes; flistFlag tests the rule behind this one.
    if (group == 'f' && number == 8)
        record[2432] = object->getPackage()[2432]; // the list sets a flag of its own
    QCOMPARE(QByteArray(object->getPackage(), object->recordSize()), record);

    const auto *texts = dynamic_cast<const ZWQrecordBase *>(object.get());
    QVERIFY(texts);
    // A catalogue row may have more fields than carry texts. The surplus is accepted here, and the
    // loop at the end makes sure that nothing was decoded for it.
    QCOMPARE(texts->recordType().fieldCount >= fields.size(), true);
    id = 0;
    for (int f = 0; f < fields.size(); ++f) {
        const Field &field = fields.at(f);
        // a/4 has !c fields, read as UTF-8 under cms 1 and in the server code page under cms 0.
        // The !s texts of g/13 use the server code page in both runs.
        const bool utf8 = field.coding == Utf8 || (field.coding == ByCms && cms == 1);
        QCOMPARE(texts->decodedCount(f), field.count);
        for (int k = 0; k < field.count; ++k) {
            // The marker is made even for f/12, whose expected text is then cleared, so that the
            // id advances once for each element.
            QString want = decoded(marker(id++, field.width), utf8);
            if (dynamic_cast<const ZWQfvlist *>(object.get()))
                want.clear();
            // Failing by hand names the field and the element, which a plain comparison inside two
            // loops would not.
            if (texts->text(f, k) != want)
                QFAIL(qPrintable(QStringLiteral("field %1 element %2: '%3' instead of '%4'")
                                     .arg(f).arg(k).arg(texts->text(f, k), want)));
        }
    }
    // No further field carries texts.
    for (int f = fields.size(); f < texts->recordType().fieldCount; ++f)
        QCOMPARE(texts->decodedCount(f), 0);
}

void TstRecordCatalogue::sentTypes()
{
    for (const auto &sent : kSent) {
        const RecordCatalogue::RecordType *type =
            RecordCatalogue::find(sent.type[0], quint8(QByteArray(sent.type + 2).toInt()));
        // Passing the type as the message shows which of the table's entries failed, since they
        // all run in one test.
        QVERIFY2(type, sent.type);
        QVERIFY2(type->isSent(), sent.type);
        QCOMPARE(type->size, sent.size);
    }
    // a/3 and a/4 only travel towards the client.
    QVERIFY(!RecordCatalogue::find('a', 3)->isSent());
    // The loop above has found e/2 among the sent types; a catalogue entry alone does not make a
    // type one that is received.
    QVERIFY(!RecordCatalogue::find('e', 2)->isReceived());
}

void TstRecordCatalogue::lengths_data()
{
    QTest::addColumn<int>("lenc");
    // The number of bytes expected to be taken over: lenc, but no more than the 1104 bytes of an
    // f/3 record.
    QTest::addColumn<int>("copied");
    QTest::newRow("header only") << 8 << 8;
    QTest::newRow("short: tail reads zero") << 60 << 60;
    QTest::newRow("exact") << 1104 << 1104;
    QTest::newRow("long: cut to the size") << 5000 << 1104;
    // In the unsigned length field -1 becomes 4294967295. It has to be cut like any other length
    // that is too long, not treated as negative.
    QTest::newRow("huge lenc") << -1 << 1104;
}

// f/3: message title 16:64, text 80:1024.
void TstRecordCatalogue::lengths()
{
    QFETCH(int, lenc);
    QFETCH(int, copied);
    // The command holds at least the bytes that are copied.
    const int available = lenc < 0 ? 1104 : std::min(std::max(lenc, 8), 5000);
    QByteArray bytes = command('f', 3, lenc, available);
    // Letters leave no NUL or blank in the data, so the length of a decoded text shows directly
    // how many of its bytes were copied.
    for (int i = 8; i < available; ++i)
        bytes[i] = 'a' + char(i % 26);
    // Only the command's own bytes are readable: a copy past them would be caught.
    QScopedArrayPointer<char> exact(new char[size_t(available)]);
    memcpy(exact.data(), bytes.constData(), size_t(available));

    const ZWQbcfmelde melde(exact.data());
    // The header keeps the length the sender claimed, even where fewer bytes were taken: 5000
    // stays in lenc while packageLength is 1104.
    QCOMPARE(melde.lenc(), quint32(lenc));
    QCOMPARE(melde.packageLength(), copied);
    QCOMPARE(QByteArray(melde.getPackage(), copied), bytes.left(copied));
    // Whatever the command did not supply must read as zero, not as leftover memory.
    QCOMPARE(QByteArray(melde.getPackage() + copied, 1104 - copied), QByteArray(1104 - copied, '\0'));
    // With 60 bytes copied the title holds 60 - 16 = 44 characters. With 8 the difference is
    // negative, and max turns it into an empty text.
    QCOMPARE(melde.text(0), copied >= 80 ? QString::fromLatin1(bytes.mid(16, 64))
                                         : QString::fromLatin1(bytes.mid(16, std::max(copied - 16, 0))));
    // The second text starts at 80: 60 copied bytes leave nothing for it, 1104 give it the full
    // 1024.
    QCOMPARE(melde.text(1).size(), std::max(0, std::min(copied - 80, 1024)));
}

void TstRecordCatalogue::blankAndEmptyFields()
{
    QByteArray bytes = command('f', 3, 1104, 1104, 1);
    memset(bytes.data() + 16, ' ', 64);                // all blanks
    memcpy(bytes.data() + 80, "Zeile \t  \0rest", 14); // ends at the NUL, tab kept
    const ZWQbcfmelde melde(bytes.constData());
    QCOMPARE(melde.text(0), QString());
    // Reading stops at the NUL and drops the blanks before it, but the tab ends the trimming, so
    // the blank in front of the tab survives as well.
    QCOMPARE(melde.text(1), QString("Zeile \t"));
    // Field 2, element 1 of a single text and field -1 do not exist; asking for them gives an
    // empty text.
    QCOMPARE(melde.text(2), QString());
    QCOMPARE(melde.text(0, 1), QString());
    QCOMPARE(melde.text(-1), QString());
}

void TstRecordCatalogue::countAboveBound_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("countOffset");
    QTest::addColumn<int>("countBytes");
    QTest::addColumn<int>("count");
    // The index of a field that depends on the count, in the order of the kReceived layout. For
    // f/7, byte 18 governs fields 1 and 2, and byte 19 fields 3 and 4.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("decoded");

    QTest::newRow("f/7 c1 above 3") << QByteArray("f/7") << 18 << 1 << 255 << 1 << 3;
    QTest::newRow("f/7 c1 within") << QByteArray("f/7") << 18 << 1 << 2 << 2 << 2;
    QTest::newRow("f/7 c2 above 16") << QByteArray("f/7") << 19 << 1 << 17 << 4 << 16;
    QTest::newRow("f/8 columns above 48") << QByteArray("f/8") << 14 << 1 << 200 << 0 << 48;
    QTest::newRow("f/8 rows above 48") << QByteArray("f/8") << 13 << 1 << 49 << 4 << 48;
    // The largest u16 shows that both bytes of the count are read and that the clamped value is
    // written back to both.
    QTest::newRow("g/20 above 48") << QByteArray("g/20") << 22 << 2 << 65535 << 1 << 48;
    QTest::newRow("g/20 zero") << QByteArray("g/20") << 22 << 2 << 0 << 0 << 0;
}

// A count above its bound is clamped in the record itself; the record never reads past its
// end, and every later reader of the count sees the bound.
void TstRecordCatalogue::countAboveBound()
{
    QFETCH(QByteArray, type);
    QFETCH(int, countOffset);
    QFETCH(int, countBytes);
    QFETCH(int, count);
    QFETCH(int, field);
    QFETCH(int, decoded);
    const char group = type[0];
    const int number = type.mid(2).toInt();
    const int size = RecordCatalogue::find(group, quint8(number))->size;
    QByteArray bytes = command(group, number, size, size);
    // The fill gives every text element some content, so an empty element further down means not
    // decoded. It starts at 24, behind the header and the count bytes under test, which lie
    // between 13 and 23.
    memset(bytes.data() + 24, 'q', size_t(size - 24));
    // This Field merely tells setCount where the count is and how wide; its other values are not
    // used.
    setCount(bytes, Field{0, 0, 1, 0, countOffset, countBytes}, count);

    const std::unique_ptr<ZWQobject> object = RecordCatalogue::createRecord(bytes.constData());
    const auto *record = dynamic_cast<const ZWQrecordBase *>(object.get());
    QVERIFY(record);
    QCOMPARE(record->decodedCount(field), decoded);
    QCOMPARE(record->texts(field).size(), decoded);
    // The element just past the bound must be empty, and the one before it must not be, which pins
    // the limit from both sides.
    QCOMPARE(record->text(field, decoded), QString());
    if (decoded > 0)
        QVERIFY(!record->text(field, decoded - 1).isEmpty());
    // Reads the count back from the record: 255 sent to f/7 must now stand there as 3.
    const int stored = countBytes == 1 ? int(object->value<quint8>(countOffset))
                                       : int(object->value<quint16>(countOffset));
    QCOMPARE(stored, decoded);
}

void TstRecordCatalogue::windowBlockHeaderButtons_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("blockOffset");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("decoded");
    QTest::addColumn<int>("storedCount");

    // The block of f/8 decodes as many buttons as its count says, up to 12. Those of w/1 and f/16
    // decode all 12 entries whatever the count.
    QTest::newRow("f/8, 0 buttons") << QByteArray("f/8") << 10160 << 0 << 0 << 0;
    QTest::newRow("f/8, 3 buttons") << QByteArray("f/8") << 10160 << 3 << 3 << 3;
    QTest::newRow("f/8, 12 buttons") << QByteArray("f/8") << 10160 << 12 << 12 << 12;
    QTest::newRow("f/8, 200 buttons") << QByteArray("f/8") << 10160 << 200 << 12 << 12;
    QTest::newRow("w/1, 0 buttons: all entries") << QByteArray("w/1") << 48 << 0 << 12 << 0;
    QTest::newRow("w/1, 3 buttons") << QByteArray("w/1") << 48 << 3 << 12 << 3;
    // Although the count does not steer the decoding here, it is still cut to 12 in the record.
    QTest::newRow("w/1, 13 buttons") << QByteArray("w/1") << 48 << 13 << 12 << 12;
    QTest::newRow("f/16, 255 buttons") << QByteArray("f/16") << 536 << 255 << 12 << 12;
}

void TstRecordCatalogue::windowBlockHeaderButtons()
{
    QFETCH(QByteArray, type);
    QFETCH(int, blockOffset);
    QFETCH(int, buttons);
    QFETCH(int, decoded);
    QFETCH(int, storedCount);
    const char group = type[0];
    const int number = type.mid(2).toInt();
    const int size = RecordCatalogue::find(group, quint8(number))->size;
    QByteArray bytes = command(group, number, size, size);
    const int block = blockOffset;
    bytes[block + 13] = char(buttons);
    // This text is the only one in the image with this content, so the search below can use it to
    // find the block.
    memcpy(bytes.data() + block + 456, "fenster_icon", 12);
    for (int k = 0; k < 12; ++k) {
        const QByteArray n = QByteArray::number(k);
        // Each button has 200 bytes: the name at 0, the icon at 32 and a text at 64. Entry 11
        // starts 688 + 2200 = 2888 bytes into the block.
        const int entry = block + 688 + 200 * k;
        memcpy(bytes.data() + entry, "name" + n, size_t(4 + n.size()));
        memcpy(bytes.data() + entry + 32, "icon" + n, size_t(4 + n.size()));
        // The third text is 127 bytes wide: fill it whole.
        memset(bytes.data() + entry + 64, 'a' + char(k), 127);
    }
    const std::unique_ptr<ZWQobject> object = RecordCatalogue::createRecord(bytes.constData());
    const auto *record = dynamic_cast<const ZWQrecordBase *>(object.get());
    QVERIFY(record);
    // The block's fields are the last seven with texts of the row.
    int first = 0;
    // The icon name is the block's third field, so a match at first + 2 makes first the block's
    // start: 0 in w/1, 2 in f/16 and 5 in f/8. The check in the loop ends the search at the last
    // field.
    while (record->text(first + 2) != QLatin1String("fenster_icon"))
        QVERIFY(++first < record->recordType().fieldCount);
    QCOMPARE(record->decodedCount(first + 4), decoded);
    QCOMPARE(record->decodedCount(first + 6), decoded);
    for (int k = 0; k < 12; ++k) {
        const bool present = k < decoded;
        QCOMPARE(record->text(first + 4, k), present ? "name" + QString::number(k) : QString());
        QCOMPARE(record->text(first + 5, k), present ? "icon" + QString::number(k) : QString());
        // The field is full and has no NUL, so the width alone ends it: entry 3 must be exactly
        // 127 times 'd'.
        QCOMPARE(record->text(first + 6, k), present ? QString(127, QChar('a' + k)) : QString());
    }
    QCOMPARE(int(object->value<quint8>(block + 13)), storedCount);
}

void TstRecordCatalogue::sdataKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("className");
    // False for the kinds whose class splits the data into entries; their raw text field stays
    // empty.
    QTest::addColumn<bool>("textDecoded");
    QTest::newRow("4") << 4 << "ZWQsdataEDF" << false;
    QTest::newRow("5") << 5 << "ZWQbcsdata" << true;
    QTest::newRow("6") << 6 << "ZWQsdataFKT" << false;
    QTest::newRow("7") << 7 << "ZWQsdataCSB" << false;
    QTest::newRow("8") << 8 << "ZWQbcsdata" << true;
    QTest::newRow("9") << 9 << "ZWQsdataFKT" << false;
    QTest::newRow("0") << 0 << "ZWQbcsdata" << true;
}

void TstRecordCatalogue::sdataKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, className);
    QFETCH(bool, textDecoded);
    QByteArray bytes = command('s', 8, 16384, 16384, 1);
    // Byte 18 selects the class for an s/8 record. The header is the same for each of these rows.
    bytes[18] = char(kind);
    memcpy(bytes.data() + 20, "Daten", 5);
    const std::unique_ptr<ZWQobject> object = RecordCatalogue::createRecord(bytes.constData());
    QVERIFY(object);
    // The fetched variable hides the helper of the same name, hence the leading colons.
    QCOMPARE(::className(*object), className);
    const auto *record = dynamic_cast<const ZWQrecordBase *>(object.get());
    QCOMPARE(record->text(0), textDecoded ? QString("Daten") : QString());
}

void TstRecordCatalogue::sdataEntries()
{
    // Kind 7: record designators of 168 bytes; a count of 0, 2 and one above the 97 that fit.
    for (int count : {0, 2, 1000}) {
        QByteArray bytes = command('s', 8, 16384, 16384);
        bytes[18] = 7;
        const quint16 stored = quint16(count);
        memcpy(bytes.data() + 16, &stored, 2);
        for (int i = 0; i < 97; ++i) {
            char *row = bytes.data() + 20 + 168 * i;
            const QByteArray name = "SBZ" + QByteArray::number(i);
            memcpy(row, name.constData(), size_t(name.size()));
            memcpy(row + 20, "TYP", 3);
            // The command is built with cms 0, so E4 is read in the server code page; the two
            // blanks behind it must be cut off.
            memcpy(row + 40, "Beschreibung \xE4  ", 16);
            // The last byte of the entry is a signed number, so -3 must not come back as 253.
            row[167] = char(-3);
        }
        const ZWQsdataCSB csb(bytes.constData());
        const int expected = std::min(count, 97);
        QCOMPARE(csb.designators().size(), expected);
        // The count in the record is corrected along with the list: 1000 becomes 97, while 0 and 2
        // stay.
        QCOMPARE(int(csb.value<quint16>(16)), expected);
        if (expected) {
            const Satzbezeichner &last = *csb.designators().last();
            QCOMPARE(last.name(), "SBZ" + QString::number(expected - 1));
            QCOMPARE(last.typeName(), QString("TYP"));
            QCOMPARE(last.descriptionText(), QString::fromUtf8("Beschreibung ä"));
            QCOMPARE(last.editType(), -3);
            QCOMPARE(last.kind(), 4);
        }
    }

    // Kind 4: designator fields of 128 bytes, at most 127.
    QByteArray edfBytes = command('s', 8, 16384, 16384);
    edfBytes[18] = 4;
    // 16364 / 128 gives 127 whole entries, so 500 must be cut to that.
    const quint16 edfCount = 500;
    memcpy(edfBytes.data() + 16, &edfCount, 2);
    // Entry 126 is the last one that fits. It runs from 16148 to 16276, and finding it shows that
    // the list goes right up to its bound.
    char *row = edfBytes.data() + 20 + 128 * 126;
    // The name fills its 21 bytes and the description follows at once, so reading past the width
    // would pull "Feld" into the name. The 20 bytes at 108 fill the entry to its end in the same
    // way.
    memset(row, 'n', 21);
    memcpy(row + 21, "Feld", 4);
    row[107] = 'M';
    memset(row + 108, 'e', 20);
    const ZWQsdataEDF edf(edfBytes.constData());
    QCOMPARE(edf.fields().size(), 127);
    QCOMPARE(edf.fields().last()->name, QString(21, 'n'));
    QCOMPARE(edf.fields().last()->description, QString("Feld"));
    QCOMPARE(edf.fields().last()->marker, quint8('M'));
    QCOMPARE(edf.fields().last()->extraText, QString(20, 'e'));

    // Kind 6: functions of 3,443 bytes, at most 4; a parameter count above the 20 names.
    QByteArray fktBytes = command('s', 8, 16384, 16384);
    fktBytes[18] = 6;
    // An entry is 163 bytes and 20 parameters of 164 each, 3443 in all. Four take 13772 of the
    // 16364 bytes and a fifth would not fit, so 9 becomes 4.
    const quint16 fktCount = 9;
    memcpy(fktBytes.data() + 16, &fktCount, 2);
    for (int i = 0; i < 4; ++i) {
        char *entry = fktBytes.data() + 20 + 3443 * i;
        memcpy(entry, "func", 4);
        memcpy(entry + 32, "tut etwas", 9);
        // Entries 0 to 2 have as many parameters as their index; the last claims 250, far more
        // than the 20 places behind it.
        entry[161] = char(i == 3 ? 250 : i);
        entry[162] = char(5);
        for (int p = 0; p < 20; ++p) {
            const QByteArray name = "p" + QByteArray::number(p);
            memcpy(entry + 163 + 164 * p, name.constData(), size_t(name.size()));
        }
    }
    const ZWQsdataFKT fkt(fktBytes.constData());
    QCOMPARE(fkt.methods().size(), 4);
    QCOMPARE(fkt.methods().at(0).parameterText(), QString("()"));
    QCOMPARE(fkt.methods().at(2).parameterText(), QString("(p0, p1)"));
    QCOMPARE(fkt.methods().at(3).parameters().size(), 20);
    // The parameter count inside the entry is clamped in the record too, just like the number of
    // entries.
    QCOMPARE(int(quint8(fkt.getPackage()[20 + 3443 * 3 + 161])), 20);
    QCOMPARE(fkt.methods().at(1).name(), QString("func"));
    QCOMPARE(fkt.methods().at(1).description(), QString("tut etwas"));
    QCOMPARE(fkt.methods().at(1).editType(), 5);
    QCOMPARE(fkt.methods().at(1).line(), -1);
    // The two agree in name, description and edit type and differ in their parameters, one against
    // two, so equality has to take those into account.
    QVERIFY(!(fkt.methods().at(1) == fkt.methods().at(2)));
}

void TstRecordCatalogue::flistFlag_data()
{
    QTest::addColumn<int>("byte10");
    QTest::addColumn<int>("byte11");
    QTest::addColumn<int>("byte2432");
    // The flag, bit 1 of byte 2432, is set when bit 0 or bit 2 of byte 10 is set and bit 2 of byte
    // 11 is clear.
    QTest::newRow("bit 0 of byte 10") << 0x01 << 0 << 0x02;
    QTest::newRow("bit 2 of byte 10") << 0x04 << 0 << 0x02;
    QTest::newRow("bit 1 of byte 10 only") << 0x02 << 0 << 0x00;
    QTest::newRow("bit 2 of byte 11 set") << 0x05 << 0x04 << 0x00;
    QTest::newRow("other bits kept") << 0x01 << 0x01 << 0x02;
}

void TstRecordCatalogue::flistFlag()
{
    QFETCH(int, byte10);
    QFETCH(int, byte11);
    QFETCH(int, byte2432);
    QByteArray bytes = command('f', 8, 13240, 13240);
    bytes[10] = char(byte10);
    bytes[11] = char(byte11);
    // Bits 0 and 7 are set beforehand and must survive: the byte ends as 0x83 with the flag and as
    // 0x81 without it.
    bytes[2432] = char(0x81);
    const ZWQflist list(bytes.constData());
    QCOMPARE(int(list.value<quint8>(2432)), 0x81 | byte2432);
}

void TstRecordCatalogue::fvlistColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("columns");
    // In steps of 4 the text parts into " ab ", "c  d" and " e". Blanks at both ends of a column
    // go, those inside it stay.
    QTest::newRow("three of four") << 4 << 3 << QByteArray(" ab c  d e") << QStringList{"ab", "c  d", "e"};
    // The count alone sets how many columns there are: width 0, or a text that ends too early,
    // gives empty ones and does not shorten the list.
    QTest::newRow("width 0") << 0 << 3 << QByteArray("abc") << QStringList{"", "", ""};
    QTest::newRow("more than the text") << 2 << 3 << QByteArray("abc") << QStringList{"ab", "c", ""};
    QTest::newRow("none") << 5 << 0 << QByteArray("abc") << QStringList{};
}

void TstRecordCatalogue::fvlistColumns()
{
    QFETCH(int, width);
    QFETCH(int, count);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, columns);
    QByteArray bytes = command('f', 12, 4120, 4120);
    // The column width is in byte 9, the number of columns in the u16 at 10 and the text starts at
    // 24.
    bytes[9] = char(width);
    const quint16 n = quint16(count);
    memcpy(bytes.data() + 10, &n, 2);
    memcpy(bytes.data() + 24, text.constData(), size_t(text.size()));
    const ZWQfvlist list(bytes.constData());
    QCOMPARE(list.columnTexts(), columns);
    // Once split, the text is no longer kept as a field of its own.
    QCOMPARE(list.text(0), QString());
}

void TstRecordCatalogue::bfsizeKeepsFontIndex()
{
    QByteArray bytes = command('b', 4, 2328, 2328);
    bytes[9] = char(-25);
    memcpy(bytes.data() + 24, "Text", 4);
    ZWQbfsize request(bytes.constData());
    // Overwriting the byte must not lose what came in: receivedFontIndex still gives -25 while the
    // record now says -1.
    request.setValue<qint8>(9, -1);
    QCOMPARE(request.receivedFontIndex(), qint8(-25));
    QCOMPARE(request.value<qint8>(9), qint8(-1));
    QCOMPARE(request.text(0), QString("Text"));
}

void TstRecordCatalogue::emptyRecords()
{
    // A record made without received bytes fills in its own length, group and number; the 1620
    // bytes behind the 8-byte header are zero.
    const ZWQbcsmodfab colours;
    QCOMPARE(colours.lenc(), quint32(1628));
    QCOMPARE(colours.cmgr(), 's');
    QCOMPARE(colours.cmd(), quint8(3));
    QCOMPARE(QByteArray(colours.getPackage() + 8, 1620), QByteArray(1620, '\0'));
    QCOMPARE(colours.text(0), QString());
    // Bytes 4 and 5 hold 's' (115) and 3, which read as a little-endian word gives 115 + 3 * 256 =
    // 883, provided that the two bytes after them are zero.
    QCOMPARE(colours.value<quint32>(4), quint32(883)); // group letter and number as one word

    // Copies keep record and texts apart from the original.
    QByteArray bytes = command('i', 1, 144, 144);
    memcpy(bytes.data() + 48, "lightblue", 9);
    const ZWQbcikrscon original(bytes.constData());
    ZWQbcikrscon copy = original;
    // Changing a byte of the copy must leave two things alone: the copy's text, which was decoded
    // earlier, and the bytes of the original.
    copy.getPackage()[48] = 'L';
    QCOMPARE(copy.text(2), QString("lightblue"));
    QCOMPARE(original.getPackage()[48], 'l');

    // Reads and writes outside the record are refused.
    QCOMPARE(copy.value<quint32>(142), quint32(0));
    QCOMPARE(copy.value<quint32>(-1), quint32(0));
    // Eight bytes from 140 would end at 148, beyond the 144 of the record. The write is dropped as
    // a whole, so even the four bytes that would fit stay zero.
    copy.setValue<quint64>(140, ~quint64(0));
    QCOMPARE(copy.value<quint32>(140), quint32(0));
}

void TstRecordCatalogue::unknownTypes()
{
    // Two sorts are mixed here: types with no catalogue row, such as f/2, and types that have one
    // but are only sent, such as c/1, e/2 and r/3. Either way the client must not take them as
    // received.
    for (const char *type : {"f/2", "f/19", "c/1", "c/2", "e/2", "r/3", "h/1", "a/5", "z/1"}) {
        const QByteArray bytes = command(type[0], QByteArray(type + 2).toInt(), 16384, 16384);
        const RecordCatalogue::RecordType *row = RecordCatalogue::find(type[0],
                                                                       quint8(bytes[5]));
        QVERIFY2(!row || !row->isReceived(), type);
    }
    QVERIFY(!RecordCatalogue::find('f', 2));
    QVERIFY(!RecordCatalogue::createRecord(command('f', 2, 16, 16).constData()));
    QVERIFY(!RecordCatalogue::createRecord(command('h', 1, 16, 16).constData()));
    // The group letter is case-sensitive: F/3 gives no object although f/3 exists and the length
    // is right.
    QVERIFY(!RecordCatalogue::createRecord(command('F', 3, 1104, 1104).constData()));
}

KRS_TEST_CORE_MAIN(TstRecordCatalogue)
#include "tst_recordcatalogue.moc"
