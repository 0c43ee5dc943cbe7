#include "records/recordcatalogue.h"

#include "records/bcalltyp.h"

namespace RecordCatalogue {
namespace {

constexpr int MaxNumber = 28;  // the largest group (g) has 28 numbers
constexpr int NameWidth = 12;  // the name table keeps at most 12 characters

// The text fields of each type; the leading empty entry lets a type have none.
#define KRS_FIELDS_ROW(group, number, name, size, parevnr, direction, object, ...)                 \
    constexpr TextField kFields_##name[] = {TextField{}, __VA_ARGS__};
KRS_RECORD_TYPES(KRS_FIELDS_ROW)
#undef KRS_FIELDS_ROW

} // namespace

#define KRS_TYPE_ROW(group, number, name, size, parevnr, direction, object, ...)                   \
    RecordType{group,          number,                                                             \
               "bc" #name,     size,                                                               \
               parevnr,        direction,                                                          \
               object,         kFields_##name + 1,                                                 \
               int(sizeof kFields_##name / sizeof(TextField)) - 1},
constexpr RecordType rows[] = {KRS_RECORD_TYPES(KRS_TYPE_ROW)};
#undef KRS_TYPE_ROW

namespace {

static_assert(sizeof rows / sizeof rows[0] == RowCount, "one row index per row");

struct NameRow
{
    char group;
    quint8 number;
    const char *name;
};
#define KRS_NAME_ROW(group, number, name, ...) NameRow{group, number, "bc" #name},
#define KRS_NAME_ONLY_ROW(group, number, name) NameRow{group, number, name},
constexpr NameRow kNames[] = {KRS_RECORD_TYPES(KRS_NAME_ROW) KRS_RECORD_NAMES_ONLY(KRS_NAME_ONLY_ROW)};
#undef KRS_NAME_ROW
#undef KRS_NAME_ONLY_ROW

struct NameTable
{
    char names[26][MaxNumber][NameWidth + 1] = {};
    int counts[26] = {};
    bool duplicate = false;
    bool badRow = false;
};

constexpr NameTable buildNameTable()
{
    NameTable table;
    for (const NameRow &row : kNames) {
        if (row.group < 'a' || row.group > 'z' || row.number < 1 || row.number > MaxNumber) {
            table.badRow = true;
            continue;
        }
        const int g = row.group - 'a';
        char *slot = table.names[g][row.number - 1];
        if (slot[0] != 0)
            table.duplicate = true;
        for (int i = 0; i < NameWidth && row.name[i] != 0; ++i)
            slot[i] = row.name[i];
        if (row.number > table.counts[g])
            table.counts[g] = row.number;
    }
    return table;
}

constexpr NameTable kNameTable = buildNameTable();

constexpr bool nameTableHasNoHoles()
{
    for (int g = 0; g < 26; ++g)
        for (int n = 0; n < kNameTable.counts[g]; ++n)
            if (kNameTable.names[g][n][0] == 0)
                return false;
    return true;
}

constexpr bool fieldFits(const TextField &field, int size)
{
    if (field.countOffset >= 0) {
        if ((field.countBytes != 1 && field.countBytes != 2) || field.countOffset < 8
            || field.countOffset + field.countBytes > size || field.count < 0)
            return false;
        if (field.width == 0)
            return true; // a pure bound
    }
    if (field.offset < 8 || field.width <= 0 || field.count < 1)
        return false;
    if (field.count > 1 && field.step < field.width)
        return false;
    return field.offset + (field.count - 1) * field.step + field.width <= size;
}

// A record is a fixed structure: every field of every row must lie inside its record.
constexpr bool rowsFitTheirRecords()
{
    for (const RecordType &type : rows) {
        if (type.size < 8 || type.size > bcallTyp::Size)
            return false;
        if (type.parevnrOffset >= 0 && type.parevnrOffset + 4 > type.size)
            return false;
        for (int i = 0; i < type.fieldCount; ++i)
            if (!fieldFits(type.fields[i], type.size))
                return false;
    }
    return true;
}

// The window block is the last 3,080 bytes of every record that carries one.
constexpr bool windowBlockEndsRecord(char group, int number, int blockOffset)
{
    for (const RecordType &type : rows)
        if (type.group == group && type.number == number)
            return blockOffset + 3080 == type.size;
    return false;
}

// Index of each (group, number) into rows, -1 where there is no record type.
struct TypeIndex
{
    short rows[26][MaxNumber] = {};
};

constexpr TypeIndex buildTypeIndex()
{
    TypeIndex index;
    for (auto &group : index.rows)
        for (short &row : group)
            row = -1;
    for (int i = 0; i < int(sizeof rows / sizeof rows[0]); ++i)
        index.rows[rows[i].group - 'a'][rows[i].number - 1] = short(i);
    return index;
}

constexpr TypeIndex kTypeIndex = buildTypeIndex();

constexpr int groupCountOf(char group) { return kNameTable.counts[group - 'a']; }

static_assert(!kNameTable.badRow, "every row names a group letter and a number from 1 to 28");
static_assert(!kNameTable.duplicate, "every (group, number) appears once");
static_assert(nameTableHasNoHoles(), "every number of a group up to its count carries a name");
static_assert(rowsFitTheirRecords(),
              "sizes lie between 8 and 16,384; parevnr and text fields lie inside their records");
static_assert(windowBlockEndsRecord('w', 1, 48) && windowBlockEndsRecord('f', 5, 344)
                  && windowBlockEndsRecord('f', 6, 1048) && windowBlockEndsRecord('f', 8, 10160)
                  && windowBlockEndsRecord('f', 11, 952) && windowBlockEndsRecord('f', 14, 320)
                  && windowBlockEndsRecord('f', 16, 536),
              "the window block closes every window-bearing record");
static_assert(groupCountOf('a') == 5 && groupCountOf('b') == 5 && groupCountOf('c') == 7
                  && groupCountOf('d') == 2 && groupCountOf('e') == 10 && groupCountOf('f') == 18
                  && groupCountOf('g') == 28 && groupCountOf('i') == 1 && groupCountOf('r') == 7
                  && groupCountOf('s') == 13 && groupCountOf('w') == 3,
              "the group counts of the protocol");

} // namespace

int RecordType::textSlots() const
{
    int total = 0;
    for (int i = 0; i < fieldCount; ++i)
        if (fields[i].width > 0)
            total += fields[i].count;
    return total;
}

const RecordType *find(char group, quint8 number)
{
    if (group < 'a' || group > 'z' || number < 1 || number > MaxNumber)
        return nullptr;
    const short row = kTypeIndex.rows[group - 'a'][number - 1];
    return row < 0 ? nullptr : &rows[row];
}

const char *tableName(char group, quint8 number)
{
    if (group < 'a' || group > 'z')
        return nullptr;
    const int g = group - 'a';
    if (number < 1 || number > kNameTable.counts[g])
        return nullptr;
    return kNameTable.names[g][number - 1];
}

int groupCount(char group)
{
    if (group < 'a' || group > 'z')
        return 0;
    return kNameTable.counts[group - 'a'];
}

} // namespace RecordCatalogue
