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

namespace {

const RecordCatalogue::RecordType &typeOf(char group, quint8 number)
{
    // Every generated class has its row: the lookup cannot fail.
    return *RecordCatalogue::find(group, number);
}

} // namespace

#define KRS_RECORD_CLASS_IMPL(group, number, name, size, ...)                                      \
    ZWQbc##name::ZWQbc##name() : ZWQrecord(typeOf(group, number)) {}                               \
    ZWQbc##name::ZWQbc##name(const char *command) : ZWQrecord(typeOf(group, number), command) {}   \
    ZWQbc##name::ZWQbc##name(const char *command, TextDecoding decoding)                           \
        : ZWQrecord(typeOf(group, number), command, decoding)                                      \
    {                                                                                              \
    }
KRS_RECORD_TYPES(KRS_RECORD_CLASS_IMPL)
#undef KRS_RECORD_CLASS_IMPL

namespace RecordCatalogue {

namespace {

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

} // namespace

std::unique_ptr<ZWQobject> createRecord(const char *command)
{
    const bchcmd header = bchcmd::fromBytes(command);
    const RecordType *type = find(header.cmgr, header.cmd);
    if (!type)
        return nullptr;
    if (type->object == Sub)
        return createClientSubclass(command, type->group, type->number);
#define KRS_CREATE_CASE(g, n, name, ...)                                                           \
    if (type->group == g && type->number == n)                                                     \
        return std::make_unique<ZWQbc##name>(command);
    KRS_RECORD_TYPES(KRS_CREATE_CASE)
#undef KRS_CREATE_CASE
    return nullptr;
}

} // namespace RecordCatalogue
