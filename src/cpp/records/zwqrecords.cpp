/*
 * Builds the record object that fits a command. createRecord reads group and number from the
 * header, finds the catalogue row and then takes one of two paths: rows marked Sub go to
 * createClientSubclass, the others to a table of makers indexed by the row's position. The class
 * constructors and that table both come from KRS_RECORD_TYPES, so a new row there gets its
 * constructors and maker without further code here.
 */
#include "records/zwqrecords.h"

#include "records/zwqbfsize.h"
#include "records/zwqflist.h"
#include "records/zwqfvlist.h"
#include "records/zwqglayout.h"
#include "records/zwqsdatacsb.h"
#include "records/zwqsdataedf.h"
#include "records/zwqsdatafkt.h"
#include "records/zwqwcur.h"
#include "records/zwqwlayout.h"

// Each class names its own catalogue row: making a record costs no look-up of its type.
#define KRS_RECORD_CLASS_IMPL(group, number, name, size, ...)                                      \
    ZWQbc##name::ZWQbc##name() : ZWQrecord(RecordCatalogue::rows[RecordCatalogue::Row_##name]) {}  \
    ZWQbc##name::ZWQbc##name(const char *command)                                                  \
        : ZWQrecord(RecordCatalogue::rows[RecordCatalogue::Row_##name], command)                   \
    {                                                                                              \
    }                                                                                              \
    ZWQbc##name::ZWQbc##name(const char *command, TextDecoding decoding)                           \
        : ZWQrecord(RecordCatalogue::rows[RecordCatalogue::Row_##name], command, decoding)         \
    {                                                                                              \
    }
KRS_RECORD_TYPES(KRS_RECORD_CLASS_IMPL)
#undef KRS_RECORD_CLASS_IMPL

namespace RecordCatalogue {

namespace {

// Tells classes apart by group, and by number only in f and w, where a number other than 8 or 2
// takes the second class. A further Sub row in a listed group therefore needs its own branch here
// to get another class.
std::unique_ptr<ZWQobject> createClientSubclass(const char *command, char group, quint8 number)
{
    switch (group) {
    case 'b': return std::make_unique<ZWQbfsize>(command);
    case 'f': return number == 8 ? std::unique_ptr<ZWQobject>(std::make_unique<ZWQflist>(command))
                                 : std::make_unique<ZWQfvlist>(command);
    case 'g': return std::make_unique<ZWQglayout>(command);
    case 'w': return number == 2 ? std::unique_ptr<ZWQobject>(std::make_unique<ZWQwlayout>(command))
                                 : std::make_unique<ZWQwcur>(command);
    case 's': {
        // The kind of server data sits at byte 18; it lies in every s/8 command the
        // connection accepts, but a short one reads as kind 0.
        quint32 lenc = 0;
        std::memcpy(&lenc, command, sizeof lenc);
        // lenc 19 is the first length that includes byte 18; with lenc 18 the byte is not read.
        const quint8 kind = lenc > 18 ? quint8(command[18]) : 0;
        switch (kind) {
        case ZWQsdataEDF::Kind: return std::make_unique<ZWQsdataEDF>(command);
        case ZWQsdataFKT::FunctionKind:
        case ZWQsdataFKT::MethodKind: return std::make_unique<ZWQsdataFKT>(command);
        case ZWQsdataCSB::Kind: return std::make_unique<ZWQsdataCSB>(command);
        default: return std::make_unique<ZWQbcsdata>(command);
        }
    }
    default: return nullptr;
    }
}

// The record class of each row, in the order of the catalogue.
using RecordMaker = std::unique_ptr<ZWQobject> (*)(const char *command);
#define KRS_MAKER_ROW(g, n, name, ...)                                                             \
    [](const char *command) -> std::unique_ptr<ZWQobject> { return std::make_unique<ZWQbc##name>(command); },
// The lambdas capture nothing, so they convert to plain function pointers.
const RecordMaker kMakers[] = {KRS_RECORD_TYPES(KRS_MAKER_ROW)};
#undef KRS_MAKER_ROW

// Compares the number of entries only; it says nothing about their order.
static_assert(sizeof kMakers / sizeof kMakers[0] == RowCount, "one maker per row");

} // namespace

std::unique_ptr<ZWQobject> createRecord(const char *command)
{
    const bchcmd header = bchcmd::fromBytes(command);
    const RecordType *type = find(header.cmgr, header.cmd);
    return type ? createRecord(*type, command) : nullptr;
}

std::unique_ptr<ZWQobject> createRecord(const RecordType &type, const char *command)
{
    if (type.object == Sub)
        return createClientSubclass(command, type.group, type.number);
    // The index is the distance from the first row, so type must be an element of rows itself; a
    // copy of a row gives no valid index.
    return kMakers[&type - rows](command);
}

} // namespace RecordCatalogue
