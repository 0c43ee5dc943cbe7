#pragma once

#include <QtGlobal>

// The catalogue of every record type of the wire protocol, as one table. Each row:
//   X(group, number, name, size, parevnr, direction, object, text fields...)
// name       record name without the "bc" prefix (f/3 is bcfmelde, class ZWQbcfmelde)
// size       fixed record size in bytes, header included
// parevnr    offset of the field the factory copies into ZWQobject::parevnr, NoParevnr when
//            it stays 0, LastGraphParevnr for records that belong to the last graph received
// direction  Received (server to client), Sent (client to server) or Both
// object     what a received record becomes: Rec its record class, Sub a client subclass of it
//            (ZWQbfsize, ZWQflist, ZWQfvlist, ZWQglayout, ZWQsdata..., ZWQwlayout, ZWQwcur),
//            Elem a form element, Model a design model, Row a list row
// text       the fixed-width text fields the record class decodes, in order; each field
//            (and each element of a repeated field) becomes one text of the record object
#define KRS_RECORD_TYPES(X) \
    X('a', 1, acinit, 96, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('a', 2, aclogin, 768, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('a', 3, asinit, 88, NoParevnr, Received, Rec, text(40, 16)) \
    X('a', 4, aslogin, 336, NoParevnr, Received, Rec, text(10, 128, ByCms), text(138, 40, ByCms), text(178, 4, ByCms), text(182, 48, ByCms), text(264, 48, ByCms), text(316, 20, ByCms)) \
    X('b', 1, bprog, 736, NoParevnr, Both, Rec, text(8, 48), text(64, 32), text(96, 128), text(224, 512)) \
    X('b', 2, bhwinfo, 16, NoParevnr, Received, Rec, text(8, 8)) \
    X('b', 3, bende, 332, NoParevnr, Received, Rec, text(9, 64), text(73, 256)) \
    X('b', 4, bfsize, 2328, NoParevnr, Received, Sub, text(24, 256)) \
    X('b', 5, bwsize, 16, 8, Received, Rec, KRS_NO_TEXTS) \
    X('c', 1, cprog, 612, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('c', 3, cicon, 1056, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('c', 4, ctree, 524, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('c', 5, cfile, 584, NoParevnr, Both, Rec, text(48, 256), text(328, 256)) \
    X('c', 6, cedit, 4024, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('c', 7, cicocheck, 32, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('d', 1, ddata, 16384, NoParevnr, Received, Rec, KRS_NO_TEXTS) \
    X('d', 2, dfile, 16384, 8, Both, Rec, KRS_NO_TEXTS) \
    X('e', 1, eerror, 528, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('e', 2, eevent, 368, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('e', 3, ewin, 80, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('e', 4, edialog, 4112, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('e', 6, elistmark, 16020, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('e', 7, elistbr, 272, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('e', 8, edata, 16384, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('f', 1, fausw, 1344, 8, Received, Rec, text(16, 64), text(80, 32), texts(10, 32, 112, 32), text(442, 6), texts(10, 64, 448, 64), text(1088, 256)) \
    X('f', 3, fmelde, 1104, NoParevnr, Received, Rec, text(16, 64), text(80, 1024)) \
    X('f', 4, fmenu, 624, 20, Received, Rec, text(48, 32), text(80, 32), text(112, 512)) \
    X('f', 5, ftree, 3424, 344, Received, Rec, text(24, 32), text(56, 32), text(88, 256), KRS_WINDOW_BLOCK(344)) \
    X('f', 6, fwebv, 4128, 1048, Received, Rec, text(24, 1024), KRS_WINDOW_BLOCK(1048)) \
    X('f', 7, fdialog, 5448, 8, Received, Rec, text(24, 64), countedTexts(18, 1, 3, 32, 88, 32), countedTexts(18, 1, 3, 32, 184, 32), countedTexts(19, 1, 16, 64, 328, 64), countedTexts(19, 1, 16, 256, 1352, 256)) \
    X('f', 8, flist, 13240, 10160, Received, Sub, countedTexts(14, 1, 48, 32, 48, 32), text(1584, 40), text(1624, 184), countedTexts(13, 1, 48, 32, 2480, 32), countedTexts(13, 1, 48, 128, 4016, 128), KRS_COUNTED_WINDOW_BLOCK(10160)) \
    X('f', 9, flistfkt, 2076, 8, Received, Row, KRS_NO_TEXTS) \
    X('f', 10, fcmd, 16, 12, Received, Rec, KRS_NO_TEXTS) \
    X('f', 11, fedit, 4032, 952, Received, Rec, text(72, 16), texts(7, 32, 88, 32), text(312, 128), text(440, 256), text(696, 256), KRS_WINDOW_BLOCK(952)) \
    X('f', 12, fvlist, 4120, 12, Received, Sub, text(24, 4096)) \
    X('f', 13, feditfkt, 276, 8, Received, Rec, text(20, 256)) \
    X('f', 14, ficoedit, 3400, 320, Received, Rec, text(32, 32), text(64, 256), KRS_WINDOW_BLOCK(320)) \
    X('f', 15, ficoeditfkt, 272, 8, Received, Rec, text(16, 256)) \
    X('f', 16, fshow, 3616, 536, Received, Rec, text(24, 256), text(280, 256), KRS_WINDOW_BLOCK(536)) \
    X('f', 17, fshowfkt, 20, 8, Received, Rec, KRS_NO_TEXTS) \
    X('f', 18, fsound, 272, 8, Received, Rec, text(16, 256)) \
    X('g', 1, gcmd, 32, 20, Received, Rec, KRS_NO_TEXTS) \
    X('g', 2, gknopf, 784, 52, Received, Elem, texts(4, 32, 112, 32), text(240, 32), text(272, 512)) \
    X('g', 3, gknopfsta, 24, 12, Received, Rec, KRS_NO_TEXTS) \
    X('g', 4, grect, 96, 52, Received, Elem, KRS_NO_TEXTS) \
    X('g', 5, gregler, 352, 52, Received, Rec, text(96, 256)) \
    X('g', 6, grahm, 112, 68, Received, Elem, KRS_NO_TEXTS) \
    X('g', 7, grectmod, 80, 36, Received, Rec, KRS_NO_TEXTS) \
    X('g', 8, gsym, 104, 60, Received, Elem, KRS_NO_TEXTS) \
    X('g', 9, glayout, 288, 52, Received, Sub, text(160, 128)) \
    X('g', 10, gtext, 2392, 44, Received, Elem, text(88, 256, ByCms), text(344, 2048, ByCms)) \
    X('g', 11, gfeld, 832, 220, Received, Elem, text(27, 15), text(45, 3), text(48, 128), text(281, 19), text(300, 64), text(364, 64), text(428, 404)) \
    X('g', 12, gfeldtx, 2328, 12, Received, Rec, text(24, 256, ByCms), text(280, 2048, ByCms)) \
    X('g', 13, gtlist, 8520, 28, Received, Elem, texts(64, 127, 77, 132, ServerCodePage)) \
    X('g', 14, gstfeld, 304, 36, Received, Elem, text(80, 32, ByCms), text(112, 64, ByCms), text(176, 128, ByCms)) \
    X('g', 15, gbild, 344, 44, Received, Elem, text(88, 256)) \
    X('g', 16, glaybr, 560, 8, Received, Rec, KRS_NO_TEXTS) \
    X('g', 17, gchart, 1760, 180, Received, Elem, text(56, 8), text(96, 8), text(136, 8), texts(32, 32, 236, 48)) \
    X('g', 18, gchartw, 6432, 8, Received, Rec, text(20, 8)) \
    X('g', 19, guhr, 136, 60, Received, Elem, text(104, 32)) \
    X('g', 20, gchartt, 13848, 8, Received, Rec, countedTexts(22, 2, 48, 32, 24, 288, ServerCodePage), countedTexts(22, 2, 48, 256, 56, 288, ServerCodePage)) \
    X('g', 21, gsvg, 104, 36, Received, Elem, KRS_NO_TEXTS) \
    X('g', 22, glinie, 16112, 68, Received, Elem, KRS_NO_TEXTS) \
    X('g', 23, gicon, 104, 28, Received, Elem, text(72, 32)) \
    X('g', 24, gscroll, 96, 52, Received, Rec, KRS_NO_TEXTS) \
    X('g', 25, gcmdelem, 312, 12, Received, Rec, text(56, 256)) \
    X('g', 26, gpath, 14456, 76, Received, Elem, KRS_NO_TEXTS) \
    X('g', 27, graf, 72, 28, Received, Elem, KRS_NO_TEXTS) \
    X('g', 28, grafel, 72, LastGraphParevnr, Received, Rec, KRS_NO_TEXTS) \
    X('i', 1, ikrscon, 144, NoParevnr, Received, Model, text(13, 3), text(32, 16), text(48, 16), text(64, 16), text(80, 16), text(96, 16), text(112, 16), text(128, 16)) \
    X('r', 2, rbprog, 268, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('r', 3, rbhwinfo, 112, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('r', 4, rfmelde, 36, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('r', 5, rfsize, 8312, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('r', 6, rlaybr, 560, NoParevnr, Sent, Rec, KRS_NO_TEXTS) \
    X('s', 1, sreply, 528, NoParevnr, Received, Rec, text(16, 512)) \
    X('s', 2, smoddes, 648, NoParevnr, Received, Model, KRS_DESIGN_HEADER, text(609, 39)) \
    X('s', 3, smodfab, 1628, NoParevnr, Received, Model, KRS_DESIGN_HEADER) \
    X('s', 4, smodfon, 1016, NoParevnr, Received, Model, KRS_DESIGN_HEADER, texts(20, 32, 376, 32)) \
    X('s', 5, smodkno, 304, NoParevnr, Received, Model, KRS_DESIGN_HEADER, texts(4, 32, 176, 32)) \
    X('s', 6, sicon, 312, NoParevnr, Received, Rec, text(24, 32), text(56, 256)) \
    X('s', 7, stree, 816, 8, Received, Rec, text(16, 32, ByCms), text(48, 256, ByCms), text(304, 512, ByCms)) \
    X('s', 8, sdata, 16384, 8, Received, Sub, text(20, 16364, ByCms)) \
    X('s', 9, sprofab, 6312, NoParevnr, Received, Model, KRS_DESIGN_HEADER, text(1455, 9), text(1480, 32), texts(120, 40, 1512, 40)) \
    X('s', 10, sfile, 848, 20, Received, Rec, text(56, 256), text(336, 256), text(592, 256)) \
    X('s', 11, sedit, 4024, 16, Received, Rec, KRS_NO_TEXTS) \
    X('s', 12, smodkey, 6512, NoParevnr, Received, Model, KRS_DESIGN_HEADER, texts(200, 27, 117, 32)) \
    X('s', 13, smodico, 144, NoParevnr, Received, Rec, KRS_DESIGN_HEADER, text(112, 32)) \
    X('w', 1, wwin, 3128, NoParevnr, Received, Rec, KRS_WINDOW_BLOCK(48)) \
    X('w', 2, wlayout, 24, NoParevnr, Received, Sub, KRS_NO_TEXTS) \
    X('w', 3, wcur, 152, NoParevnr, Received, Sub, KRS_NO_TEXTS)

// Numbers that carry a name but no record type: f/2 is reserved ("frei"), the others are named
// by the protocol but neither built nor received by the client.
#define KRS_RECORD_NAMES_ONLY(X)                                                                   \
    X('a', 5, "bcacuser")                                                                          \
    X('c', 2, "bccmod")                                                                            \
    X('e', 5, "bcedebug")                                                                          \
    X('e', 9, "bcezwmsg")                                                                          \
    X('e', 10, "bceselect")                                                                        \
    X('f', 2, "frei")                                                                              \
    X('r', 1, "bcrreply")                                                                          \
    X('r', 7, "bcrwsize")

// The texts of the window block bc_wwin (3,080 bytes at the end of window-bearing records):
// seven fields, the texts at block offsets 72, 200, 456 (icon name) and 488, then per
// header-button entry (200 bytes from 688) the texts at +0, +32 and +64. A last field without
// texts bounds the header-button count at block offset 13 to the twelve entries the block holds.
#define KRS_WINDOW_BLOCK(o)                                                                        \
    text((o) + 72, 128), text((o) + 200, 256), text((o) + 456, 32), text((o) + 488, 192),         \
        texts(12, 32, (o) + 688, 200), texts(12, 32, (o) + 720, 200),                              \
        texts(12, 127, (o) + 752, 200), countBound((o) + 13, 1, 12)
// The same, decoding only as many header-button entries as block offset 13 says.
#define KRS_COUNTED_WINDOW_BLOCK(o)                                                                \
    text((o) + 72, 128), text((o) + 200, 256), text((o) + 456, 32), text((o) + 488, 192),         \
        countedTexts((o) + 13, 1, 12, 32, (o) + 688, 200),                                         \
        countedTexts((o) + 13, 1, 12, 32, (o) + 720, 200),                                         \
        countedTexts((o) + 13, 1, 12, 127, (o) + 752, 200)
// The design-record header texts: name, description and two 4-character fields, all UTF-8.
#define KRS_DESIGN_HEADER text(8, 16), text(24, 64), text(88, 4), text(92, 4)
#define KRS_NO_TEXTS

namespace RecordCatalogue {

enum Direction : quint8 { Received = 1, Sent = 2, Both = Received | Sent };
enum ObjectKind : quint8 { Rec, Sub, Elem, Model, Row };
enum Coding : quint8 { Utf8, ByCms, ServerCodePage };

constexpr qint32 NoParevnr = -1;
constexpr qint32 LastGraphParevnr = -2;

// One text field of a record, or an array of equal fields. A field with a count field holds
// at most `count` elements; the count field is clamped to that bound when the record is built,
// so the record never reads past itself and every later reader sees the clamped count.
struct TextField
{
    int offset = 0;      // first element
    int width = 0;       // bytes per element; 0 for a pure count bound
    int count = 0;       // elements (the bound when counted)
    int step = 0;        // distance between elements
    Coding coding = Utf8;
    int countOffset = -1; // record offset of the count field, -1 when all elements are decoded
    int countBytes = 0;   // 1 or 2 (unsigned, little-endian)
};

constexpr TextField text(int offset, int width, Coding coding = Utf8)
{
    return TextField{offset, width, 1, 0, coding, -1, 0};
}
constexpr TextField texts(int count, int width, int from, int step, Coding coding = Utf8)
{
    return TextField{from, width, count, step, coding, -1, 0};
}
constexpr TextField countedTexts(int countOffset, int countBytes, int bound, int width, int from,
                                 int step, Coding coding = Utf8)
{
    return TextField{from, width, bound, step, coding, countOffset, countBytes};
}
constexpr TextField countBound(int countOffset, int countBytes, int bound)
{
    return TextField{0, 0, bound, 0, Utf8, countOffset, countBytes};
}

struct RecordType
{
    char group;
    quint8 number;
    const char *name; // full record name, "bcficoeditfkt"
    int size;
    qint32 parevnrOffset;
    Direction direction;
    ObjectKind object;
    const TextField *fields;
    int fieldCount;

    bool isReceived() const { return direction & Received; }
    bool isSent() const { return direction & Sent; }
    // Number of texts a record object of this type keeps (every element of every field).
    int textSlots() const;
};

// The position of each record type's row in the catalogue, Row_ plus the record name.
#define KRS_ROW_INDEX(group, number, name, ...) Row_##name,
enum RowIndex : int { KRS_RECORD_TYPES(KRS_ROW_INDEX) RowCount };
#undef KRS_ROW_INDEX

// The rows in the order of the table: a record class reaches its own row without a look-up.
extern const RecordType rows[RowCount];

// The row of a record type, nullptr for a (group, number) without a record type.
const RecordType *find(char group, quint8 number);

// The record name table behind log texts: names of at most 12 characters, "frei" and the
// names of unused numbers included. nullptr outside the table.
const char *tableName(char group, quint8 number);
// The count of numbers in use of a group letter; 0 for letters without types.
int groupCount(char group);

} // namespace RecordCatalogue
