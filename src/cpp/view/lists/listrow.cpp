/*
 * Keeps a list row's data area folded in the same memory block as the row object and unfolds
 * whatever stretch a caller asks for. A Packer takes the area's bytes in order, holds back blanks
 * and NULs until the run ends, and finish() allocates the row at its final size. Reads walk the
 * packed bytes from the start, so no unpacked copy is held. The cells built for display hang
 * beside the packed bytes and can be dropped and set again without touching them; a change of the
 * marked state is written to both.
 */
#include "view/lists/listrow.h"

#include "model/flistfktcolumn.h"
#include "records/bchcmd.h"
#include "view/lists/listfields.h"
#include "view/lists/zwqbcflistfktitem.h"

#include <algorithm>
#include <cstring>
#include <new>

// The packed data area: every byte but NUL stands for itself; a NUL starts a run, its next byte
// n giving n blanks (1 to 127) or n - 127 NULs (128 to 255). Blanks in runs shorter than three
// stay as they are; NULs after the last other byte are not kept.
namespace {

constexpr quint8 MaxBlankRun = 127;
constexpr int MaxNulRun = 128;
// A run costs two bytes, so folding two blanks would gain nothing and folding one would lose a
// byte.
constexpr int MinBlankRun = 3;

// The first NUL in [p, last), or last. The plain stretches of a row are a few bytes long: eight
// bytes are tested at once, without the set-up a library search costs for each stretch.
const char *nextEscape(const char *p, const char *last)
{
    constexpr quint64 Ones = 0x0101010101010101ULL;
    constexpr quint64 Highs = 0x8080808080808080ULL;
    while (last - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        // The test is non-zero exactly when one of the eight bytes is zero; masking with ~word
        // keeps bytes of 0x80 and above from counting. It only tells that a NUL is there, and the
        // byte loop below finds the first one.
        if ((word - Ones) & ~word & Highs)
            break;
        p += 8;
    }
    while (p < last && *p != '\0')
        ++p;
    return p;
}

} // namespace

struct ListRow::Built
{
    std::unique_ptr<ZWQbcflistfktItem> item;
    quint64 lastUse = 0;
};

// Room for the object and the packed bytes in one block; packed() finds them directly behind the
// object.
void *ListRow::operator new(std::size_t size, Extra extra)
{
    return ::operator new(size + extra.bytes);
}

void ListRow::operator delete(void *block, Extra)
{
    ::operator delete(block);
}

void ListRow::operator delete(void *block)
{
    ::operator delete(block);
}

ListRow::~ListRow() = default;

// At most one of the two counters is above zero at a time, since a byte of the other kind flushes
// first; this keeps mixed runs in their order. A lone NUL grows to two bytes, which the buffer of
// twice DataSize has room for in an area of up to DataSize bytes.
void ListRow::Packer::append(const char *bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == ' ') {
            if (m_nuls > 0)
                flushRuns();
            ++m_blanks;
        } else if (c == '\0') {
            if (m_blanks > 0)
                flushRuns();
            ++m_nuls;
        } else {
            if (m_blanks > 0 || m_nuls > 0)
                flushRuns();
            m_packed[m_size++] = c;
        }
    }
    m_area += count;
}

void ListRow::Packer::appendBlanks(int count)
{
    if (count <= 0)
        return;
    if (m_nuls > 0)
        flushRuns();
    m_blanks += count;
    m_area += count;
}

void ListRow::Packer::putRun(int count, bool blanks)
{
    while (count > 0) {
        // Longer runs are split: 300 blanks become runs of 127, 127 and 46, six bytes in all. For
        // NULs the code is the length plus 127, so 3 NULs are stored as 0 and 130.
        const int run = std::min(count, blanks ? int(MaxBlankRun) : MaxNulRun);
        m_packed[m_size++] = '\0';
        m_packed[m_size++] = char(quint8(blanks ? run : run + MaxBlankRun));
        count -= run;
    }
}

void ListRow::Packer::flushRuns()
{
    if (m_blanks >= MinBlankRun) {
        putRun(m_blanks, true);
    } else {
        for (int i = 0; i < m_blanks; ++i)
            m_packed[m_size++] = ' ';
    }
    m_blanks = 0;
    putRun(m_nuls, false);
    m_nuls = 0;
}

std::unique_ptr<ListRow> ListRow::Packer::finish(const char *record)
{
    // Trailing NULs are what an unpacked area holds anyway.
    m_nuls = 0;
    // Blanks still held back are written, unlike the NULs just dropped. The counters end at zero,
    // so the packer can take the next row after this one.
    flushRuns();
    std::unique_ptr<ListRow> row(new (Extra{size_t(m_size)}) ListRow);
    std::memcpy(&row->m_ind, record + ListFields::RowInd, sizeof row->m_ind);
    std::memcpy(row->m_fields, record + FirstField, FieldCount);
    row->m_cms = quint8(record[6]);
    row->m_packedSize = quint16(m_size);
    std::memcpy(row->packed(), m_packed, size_t(m_size));
    m_size = 0;
    m_area = 0;
    return row;
}

std::unique_ptr<ListRow> ListRow::fromRecord(const char *record)
{
    Packer packer;
    packer.append(record + ListFields::RowData, DataSize);
    return packer.finish(record);
}

void ListRow::setMarked(bool marked)
{
    setMarkedByte(marked ? 1 : 0);
}

// Built cells hold their own copy of the marked byte, so both are set; cells built later have to
// take it from the row.
void ListRow::setMarkedByte(quint8 marked)
{
    m_fields[RowMarked] = marked;
    if (m_built)
        m_built->item->setValue<quint8>(ListFields::RowMarked, marked);
}

// Offset 23, for example, reads m_fields[3], the level. Offsets outside 20 to 26 give 0.
quint8 ListRow::recordByte(int offset) const
{
    const int field = offset - FirstField;
    return field >= 0 && field < FieldCount ? m_fields[field] : 0;
}

// `at` is the position in the unpacked area that `p` has reached. Each run is cut to the part
// inside [offset, end), so asking for 10 bytes at offset 100 passes over the earlier runs without
// writing them.
void ListRow::readArea(int offset, int count, char *out) const
{
    if (count <= 0)
        return;
    // Zeros first: NUL runs and the dropped tail then need no writing, just a step forward.
    std::memset(out, 0, size_t(count));
    const int end = offset + count;
    const char *p = packed();
    const char *const last = p + m_packedSize;
    int at = 0;
    while (p < last && at < end) {
        if (*p != '\0') {
            // Plain bytes run up to the next escape; the part inside the area is copied at once.
            const char *const stop = nextEscape(p, last);
            const int length = int(stop - p);
            const int from = std::max(at, offset);
            const int to = std::min(at + length, end);
            if (to > from)
                std::memcpy(out + (from - offset), p + (from - at), size_t(to - from));
            at += length;
            p = stop;
            continue;
        }
        const quint8 code = quint8(p[1]);
        p += 2;
        if (code > MaxBlankRun) {
            at += code - MaxBlankRun;
            continue;
        }
        const int from = std::max(at, offset);
        const int to = std::min(at + int(code), end);
        if (to > from)
            std::memset(out + (from - offset), ' ', size_t(to - from));
        at += code;
    }
}

QByteArray ListRow::data() const
{
    QByteArray area(DataSize, Qt::Uninitialized);
    readArea(0, DataSize, area.data());
    return area;
}

// The window comes from the caller because the row does not keep the one it arrived with. The
// header's cms byte is restored, so text marked as UTF-8 is still read as such.
QByteArray ListRow::record(qint32 window) const
{
    QByteArray bytes(ListFields::RowRecordSize, '\0');
    char *r = bytes.data();
    bchcmd header;
    header.lenc = ListFields::RowRecordSize;
    header.cmgr = 'f';
    header.cmd = 9;
    header.cms = m_cms;
    header.toBytes(r);
    std::memcpy(r + ListFields::RowWindow, &window, sizeof window);
    r[ListFields::RowFunction] = 1;
    std::memcpy(r + ListFields::RowInd, &m_ind, sizeof m_ind);
    std::memcpy(r + FirstField, m_fields, FieldCount);
    readArea(0, DataSize, r + ListFields::RowData);
    return bytes;
}

ZWQbcflistfktItem *ListRow::built() const
{
    return m_built ? m_built->item.get() : nullptr;
}

FlistfktColumn *ListRow::cell(int column) const
{
    return m_built ? m_built->item->cell(column) : nullptr;
}

// A fresh Built starts with lastUse 0, so the use count has to be set after this call.
void ListRow::setBuilt(std::unique_ptr<ZWQbcflistfktItem> item)
{
    m_built = std::make_unique<Built>();
    m_built->item = std::move(item);
}

quint64 ListRow::lastUse() const
{
    return m_built ? m_built->lastUse : 0;
}

void ListRow::setLastUse(quint64 use)
{
    if (m_built)
        m_built->lastUse = use;
}

void ListRow::dropBuilt()
{
    m_built.reset();
}
