#include "records/recordcatalogue.h"

#include "records/bcalltyp.h"

namespace RecordCatalogue {
namespace {

constexpr int MaxNumber = 28;  // the largest group (g) has 28 numbers
constexpr int NameWidth = 12;  // the name table keeps at most 12 characters

#define KRS_TYPE_ROW(group, number, name, size, parevnr, direction)                                \
    RecordType{group, number, "bc" #name, size, parevnr, direction},
constexpr RecordType kTypes[] = {KRS_RECORD_TYPES(KRS_TYPE_ROW)};
#undef KRS_TYPE_ROW

struct NameRow
{
    char group;
    quint8 number;
    const char *name;
};
#define KRS_NAME_ROW(group, number, name, size, parevnr, direction) NameRow{group, number, "bc" #name},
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

constexpr bool rowsFitTheirRecords()
{
    for (const RecordType &type : kTypes) {
        if (type.size < 8 || type.size > bcallTyp::Size)
            return false;
        if (type.parevnrOffset >= 0 && type.parevnrOffset + 4 > type.size)
            return false;
    }
    return true;
}

// Index of each (group, number) into kTypes, -1 where there is no record type.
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
    for (int i = 0; i < int(sizeof kTypes / sizeof kTypes[0]); ++i)
        index.rows[kTypes[i].group - 'a'][kTypes[i].number - 1] = short(i);
    return index;
}

constexpr TypeIndex kTypeIndex = buildTypeIndex();

constexpr int groupCountOf(char group) { return kNameTable.counts[group - 'a']; }

static_assert(!kNameTable.badRow, "every row names a group letter and a number from 1 to 28");
static_assert(!kNameTable.duplicate, "every (group, number) appears once");
static_assert(nameTableHasNoHoles(), "every number of a group up to its count carries a name");
static_assert(rowsFitTheirRecords(), "sizes lie between 8 and 16,384; parevnr fields lie inside");
static_assert(groupCountOf('a') == 5 && groupCountOf('b') == 5 && groupCountOf('c') == 7
                  && groupCountOf('d') == 2 && groupCountOf('e') == 10 && groupCountOf('f') == 18
                  && groupCountOf('g') == 28 && groupCountOf('i') == 1 && groupCountOf('r') == 7
                  && groupCountOf('s') == 13 && groupCountOf('w') == 3,
              "the group counts of the protocol");

} // namespace

const RecordType *find(char group, quint8 number)
{
    if (group < 'a' || group > 'z' || number < 1 || number > MaxNumber)
        return nullptr;
    const short row = kTypeIndex.rows[group - 'a'][number - 1];
    return row < 0 ? nullptr : &kTypes[row];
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
