#pragma once

#include <QtGlobal>

// The catalogue of every record type of the wire protocol, as one table. Each row:
//   X(group, number, name, size, parevnr, direction)
// name       record name without the "bc" prefix (f/3 is bcfmelde, class ZWQbcfmelde)
// size       fixed record size in bytes, header included
// parevnr    offset of the field the factory copies into ZWQobject::parevnr, NoParevnr when
//            it stays 0, LastGraphParevnr for records that belong to the last graph received
// direction  Received (server to client), Sent (client to server) or Both
#define KRS_RECORD_TYPES(X)                                                                        \
    X('a', 1, acinit, 96, NoParevnr, Sent)                                                         \
    X('a', 2, aclogin, 768, NoParevnr, Sent)                                                       \
    X('a', 3, asinit, 88, NoParevnr, Received)                                                     \
    X('a', 4, aslogin, 336, NoParevnr, Received)                                                   \
    X('b', 1, bprog, 736, NoParevnr, Both)                                                         \
    X('b', 2, bhwinfo, 16, NoParevnr, Received)                                                    \
    X('b', 3, bende, 332, NoParevnr, Received)                                                     \
    X('b', 4, bfsize, 2328, NoParevnr, Received)                                                   \
    X('b', 5, bwsize, 16, 8, Received)                                                             \
    X('c', 1, cprog, 612, NoParevnr, Sent)                                                         \
    X('c', 3, cicon, 1056, NoParevnr, Sent)                                                        \
    X('c', 4, ctree, 524, NoParevnr, Sent)                                                         \
    X('c', 5, cfile, 584, NoParevnr, Both)                                                         \
    X('c', 6, cedit, 4024, NoParevnr, Sent)                                                        \
    X('c', 7, cicocheck, 32, NoParevnr, Sent)                                                      \
    X('d', 1, ddata, 16384, NoParevnr, Received)                                                   \
    X('d', 2, dfile, 16384, 8, Both)                                                               \
    X('e', 1, eerror, 528, NoParevnr, Sent)                                                        \
    X('e', 2, eevent, 368, NoParevnr, Sent)                                                        \
    X('e', 3, ewin, 80, NoParevnr, Sent)                                                           \
    X('e', 4, edialog, 4112, NoParevnr, Sent)                                                      \
    X('e', 6, elistmark, 16020, NoParevnr, Sent)                                                   \
    X('e', 7, elistbr, 272, NoParevnr, Sent)                                                       \
    X('e', 8, edata, 16384, NoParevnr, Sent)                                                       \
    X('f', 1, fausw, 1344, 8, Received)                                                            \
    X('f', 3, fmelde, 1104, NoParevnr, Received)                                                   \
    X('f', 4, fmenu, 624, 20, Received)                                                            \
    X('f', 5, ftree, 3424, 344, Received)                                                          \
    X('f', 6, fwebv, 4128, 1048, Received)                                                         \
    X('f', 7, fdialog, 5448, 8, Received)                                                          \
    X('f', 8, flist, 13240, 10160, Received)                                                       \
    X('f', 9, flistfkt, 2076, 8, Received)                                                         \
    X('f', 10, fcmd, 16, 12, Received)                                                             \
    X('f', 11, fedit, 4032, 952, Received)                                                         \
    X('f', 12, fvlist, 4120, 12, Received)                                                         \
    X('f', 13, feditfkt, 276, 8, Received)                                                         \
    X('f', 14, ficoedit, 3400, 320, Received)                                                      \
    X('f', 15, ficoeditfkt, 272, 8, Received)                                                      \
    X('f', 16, fshow, 3616, 536, Received)                                                         \
    X('f', 17, fshowfkt, 20, 8, Received)                                                          \
    X('f', 18, fsound, 272, 8, Received)                                                           \
    X('g', 1, gcmd, 32, 20, Received)                                                              \
    X('g', 2, gknopf, 784, 52, Received)                                                           \
    X('g', 3, gknopfsta, 24, 12, Received)                                                         \
    X('g', 4, grect, 96, 52, Received)                                                             \
    X('g', 5, gregler, 352, 52, Received)                                                          \
    X('g', 6, grahm, 112, 68, Received)                                                            \
    X('g', 7, grectmod, 80, 36, Received)                                                          \
    X('g', 8, gsym, 104, 60, Received)                                                             \
    X('g', 9, glayout, 288, 52, Received)                                                          \
    X('g', 10, gtext, 2392, 44, Received)                                                          \
    X('g', 11, gfeld, 832, 220, Received)                                                          \
    X('g', 12, gfeldtx, 2328, 12, Received)                                                        \
    X('g', 13, gtlist, 8520, 28, Received)                                                         \
    X('g', 14, gstfeld, 304, 36, Received)                                                         \
    X('g', 15, gbild, 344, 44, Received)                                                           \
    X('g', 16, glaybr, 560, 8, Received)                                                           \
    X('g', 17, gchart, 1760, 180, Received)                                                        \
    X('g', 18, gchartw, 6432, 8, Received)                                                         \
    X('g', 19, guhr, 136, 60, Received)                                                            \
    X('g', 20, gchartt, 13848, 8, Received)                                                        \
    X('g', 21, gsvg, 104, 36, Received)                                                            \
    X('g', 22, glinie, 16112, 68, Received)                                                        \
    X('g', 23, gicon, 104, 28, Received)                                                           \
    X('g', 24, gscroll, 96, 52, Received)                                                          \
    X('g', 25, gcmdelem, 312, 12, Received)                                                        \
    X('g', 26, gpath, 14456, 76, Received)                                                         \
    X('g', 27, graf, 72, 28, Received)                                                             \
    X('g', 28, grafel, 72, LastGraphParevnr, Received)                                             \
    X('i', 1, ikrscon, 144, NoParevnr, Received)                                                   \
    X('r', 2, rbprog, 268, NoParevnr, Sent)                                                        \
    X('r', 3, rbhwinfo, 112, NoParevnr, Sent)                                                      \
    X('r', 4, rfmelde, 36, NoParevnr, Sent)                                                        \
    X('r', 5, rfsize, 8312, NoParevnr, Sent)                                                       \
    X('r', 6, rlaybr, 560, NoParevnr, Sent)                                                        \
    X('s', 1, sreply, 528, NoParevnr, Received)                                                    \
    X('s', 2, smoddes, 648, NoParevnr, Received)                                                   \
    X('s', 3, smodfab, 1628, NoParevnr, Received)                                                  \
    X('s', 4, smodfon, 1016, NoParevnr, Received)                                                  \
    X('s', 5, smodkno, 304, NoParevnr, Received)                                                   \
    X('s', 6, sicon, 312, NoParevnr, Received)                                                     \
    X('s', 7, stree, 816, 8, Received)                                                             \
    X('s', 8, sdata, 16384, 8, Received)                                                           \
    X('s', 9, sprofab, 6312, NoParevnr, Received)                                                  \
    X('s', 10, sfile, 848, 20, Received)                                                           \
    X('s', 11, sedit, 4024, 16, Received)                                                          \
    X('s', 12, smodkey, 6512, NoParevnr, Received)                                                 \
    X('s', 13, smodico, 144, NoParevnr, Received)                                                  \
    X('w', 1, wwin, 3128, NoParevnr, Received)                                                     \
    X('w', 2, wlayout, 24, NoParevnr, Received)                                                    \
    X('w', 3, wcur, 152, NoParevnr, Received)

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

namespace RecordCatalogue {

enum Direction : quint8 { Received = 1, Sent = 2, Both = Received | Sent };

constexpr qint32 NoParevnr = -1;
constexpr qint32 LastGraphParevnr = -2;

struct RecordType
{
    char group;
    quint8 number;
    const char *name; // full record name, "bcficoeditfkt"
    int size;
    qint32 parevnrOffset;
    Direction direction;

    bool isReceived() const { return direction & Received; }
    bool isSent() const { return direction & Sent; }
};

// The row of a record type, nullptr for a (group, number) without a record type.
const RecordType *find(char group, quint8 number);

// The record name table behind log texts: names of at most 12 characters, "frei" and the
// names of unused numbers included. nullptr outside the table.
const char *tableName(char group, quint8 number);
// The count of numbers in use of a group letter; 0 for letters without types.
int groupCount(char group);

} // namespace RecordCatalogue
