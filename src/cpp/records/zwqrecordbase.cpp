/*
 * Keeps the text fields of a record in two forms, the raw bytes and a flat list of decoded
 * strings. The catalogue row drives both with each field's offset, step, width, coding and element
 * count. decodeTexts fills the list once the bytes are in place, text and texts read from it, and
 * setText writes bytes and string together. The slot order in decodeTexts and firstSlot must
 * agree, or texts turn up under the wrong field.
 */
#include "records/zwqrecordbase.h"

#include "utilitys/krsglobals.h"

#include <algorithm>
#include <cstring>

using RecordCatalogue::TextField;

namespace {

int readCount(const char *record, const TextField &field)
{
    if (field.countBytes == 1)
        return quint8(record[field.countOffset]);
    // memcpy because the offset in the record need not be aligned for a 16-bit read.
    quint16 count = 0;
    std::memcpy(&count, record + field.countOffset, sizeof count);
    return count;
}

void writeCount(char *record, const TextField &field, int count)
{
    if (field.countBytes == 1) {
        record[field.countOffset] = char(quint8(count));
        return;
    }
    const quint16 value = quint16(count);
    std::memcpy(record + field.countOffset, &value, sizeof value);
}

} // namespace

ZWQrecordBase::ZWQrecordBase(const RecordCatalogue::RecordType &type)
    : m_type(&type), m_texts(type.textSlots())
{
}

void ZWQrecordBase::makeEmpty()
{
    char *record = getPackage();
    std::memset(record, 0, size_t(recordSize()));
    bchcmd header;
    header.lenc = quint32(recordSize());
    header.cmgr = m_type->group;
    header.cmd = m_type->number;
    header.toBytes(record);
}

void ZWQrecordBase::decodeTexts()
{
    char *record = getPackage();
    const bool utf8ByCms = header().cms == 1;
    int slot = 0;
    for (int f = 0; f < m_type->fieldCount; ++f) {
        const TextField &field = m_type->fields[f];
        int decoded = field.count;
        if (field.countOffset >= 0) {
            decoded = readCount(record, field);
            if (decoded > field.count) {
                // Above its bound the count would take more elements than the record holds.
                decoded = field.count;
                // The bytes take the bound too, so later readers of the count see it: 9 with a
                // bound of 5 is stored as 5.
                writeCount(record, field, decoded);
            }
        }
        // A field without width has its count clamped but owns no slots; firstSlot skips it too.
        if (field.width == 0)
            continue;
        const bool utf8 = field.coding == RecordCatalogue::Utf8
            || (field.coding == RecordCatalogue::ByCms && utf8ByCms);
        for (int i = 0; i < decoded; ++i) {
            const char *source = record + field.offset + i * field.step;
            m_texts[slot + i] = utf8 ? krsGlobals::readTextFieldUtf8(source, field.width)
                                     : krsGlobals::readTextField(source, field.width);
        }
        // Advances by the full count, not the decoded one: after a field of 3 elements with 1
        // decoded, the next still starts at slot 3.
        slot += field.count;
    }
}

void ZWQrecordBase::clearTexts()
{
    // Only the strings are emptied; the slots stay, so text and texts can still index the list.
    for (QString &text : m_texts)
        text.clear();
}

int ZWQrecordBase::firstSlot(int field) const
{
    int slot = 0;
    for (int f = 0; f < field; ++f)
        if (m_type->fields[f].width > 0)
            slot += m_type->fields[f].count;
    return slot;
}

QString ZWQrecordBase::text(int field, int index) const
{
    if (field < 0 || field >= m_type->fieldCount || index < 0 || index >= decodedCount(field))
        return QString();
    return m_texts.at(firstSlot(field) + index);
}

QStringList ZWQrecordBase::texts(int field) const
{
    QStringList result;
    if (field < 0 || field >= m_type->fieldCount)
        return result;
    const int first = firstSlot(field);
    const int count = decodedCount(field);
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.append(m_texts.at(first + i));
    return result;
}

int ZWQrecordBase::decodedCount(int field) const
{
    if (field < 0 || field >= m_type->fieldCount)
        return 0;
    const TextField &def = m_type->fields[field];
    if (def.width == 0)
        return 0;
    if (def.countOffset < 0)
        return def.count;
    // Clamped again, as the count can change after decoding through setValue or getPackage.
    return std::min(readCount(getPackage(), def), def.count);
}

void ZWQrecordBase::setText(int field, int index, const QString &text)
{
    if (field < 0 || field >= m_type->fieldCount)
        return;
    const TextField &def = m_type->fields[field];
    if (def.width == 0 || index < 0 || index >= def.count)
        return;
    char *destination = getPackage() + def.offset + index * def.step;
    std::memset(destination, 0, size_t(def.width));
    const bool utf8 = def.coding == RecordCatalogue::Utf8
        || (def.coding == RecordCatalogue::ByCms && header().cms == 1);
    if (utf8)
        krsGlobals::writeTextFieldUtf8(text, destination, def.width);
    else
        krsGlobals::writeTextField(text, destination, def.width);
    // The count field is not raised, so an index at or above it still reads back empty through
    // text.
    m_texts[firstSlot(field) + index] = text;
}
