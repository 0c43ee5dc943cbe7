#include "service/network/recordfactory.h"

#include "records/bchcmd.h"
#include "records/recordcatalogue.h"
#include "records/zwqrecords.h"

#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int GraphBlockOffset = 16;   // bc_gpos inside bcgraf
constexpr int GraphParevnrOffset = 12; // parent event number inside bc_gpos

bool isReceivedGroup(char group)
{
    switch (group) {
    case 'a': case 'b': case 'c': case 'd': case 'f': case 'g': case 'i': case 's': case 'w':
        return true;
    default:
        return false;
    }
}

} // namespace

RecordFactory::RecordFactory(GlobalContext *context, int applicationNumber)
    : m_context(context), m_applicationNumber(applicationNumber)
{
}

ZWQobject *RecordFactory::createPackage(const char *command, int *errorCode)
{
    *errorCode = NoError;
    const bchcmd header = bchcmd::fromBytes(command);
    if (!isReceivedGroup(header.cmgr)) {
        *errorCode = UnknownGroup;
        return nullptr;
    }
    const RecordCatalogue::RecordType *type = RecordCatalogue::find(header.cmgr, header.cmd);
    if (!type || !type->isReceived()) {
        *errorCode = UnknownCommand;
        return nullptr;
    }

    ZWQobject *object = nullptr;
    try {
        object = makeObject(command);
    } catch (const std::bad_alloc &failure) {
        std::fprintf(stderr, "bad_alloc caught, not enough memory: %s\n", failure.what());
        return nullptr;
    }
    if (!object)
        return nullptr;

    if (type->parevnrOffset >= 0)
        object->setParevnr(object->value<qint32>(type->parevnrOffset));
    if (header.cmgr == 'g' && header.cmd == 27) {
        std::memcpy(m_graphCache.data(), object->getPackage() + GraphBlockOffset, GraphCacheSize);
    } else if (type->parevnrOffset == RecordCatalogue::LastGraphParevnr) {
        object->setParevnr(qFromLittleEndian<qint32>(m_graphCache.data() + GraphParevnrOffset));
    }
    return object;
}

ZWQobject *RecordFactory::makeObject(const char *command)
{
    return RecordCatalogue::createRecord(command).release();
}
