/*
 * Makes the record object for one received command. The group letter is checked first, then the
 * catalogue is asked for the type, and its object kind leads to an element, a list row, a model or
 * a plain record class. Afterwards the parent event number is set, either from the record itself
 * or from the block kept from the last g/27. Because of that block the commands of a connection
 * must pass through one factory in the order they arrived.
 */
#include "service/network/recordfactory.h"

#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/fontmodel.h"
#include "model/keymodel.h"
#include "model/krscon.h"
#include "model/specialappmodel.h"
#include "records/bchcmd.h"
#include "records/recordcatalogue.h"
#include "records/zwqrecords.h"
#include "view/elements/gbild.h"
#include "view/elements/gchart.h"
#include "view/elements/gfeld.h"
#include "view/elements/gicon.h"
#include "view/elements/gknopf.h"
#include "view/elements/glinie.h"
#include "view/elements/gpath.h"
#include "view/elements/graf.h"
#include "view/elements/grahm.h"
#include "view/elements/grect.h"
#include "view/elements/gstfeld.h"
#include "view/elements/gsvg.h"
#include "view/elements/gsym.h"
#include "view/elements/gtext.h"
#include "view/elements/gtlist.h"
#include "view/elements/guhr.h"
#include "view/lists/zwqbcflistfktitem.h"

#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int GraphBlockOffset = 16;   // bc_gpos inside bcgraf
// Counted from the start of the block, so the number lies at byte 16 + 12 = 28 of a g/27 record.
constexpr int GraphParevnrOffset = 12; // parent event number inside bc_gpos

// Lets createPackage tell an unknown group (218) from an unknown number inside a known group (217)
// before the catalogue is searched.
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

// The object stays in a unique_ptr until the end, so it is freed if a later step throws. Callers
// must look at the pointer as well as the error, because null with error 0 is possible.
ZWQobject *RecordFactory::createPackage(const char *command, int *errorCode)
{
    *errorCode = NoError;
    const bchcmd header = bchcmd::fromBytes(command);
    if (!isReceivedGroup(header.cmgr)) {
        *errorCode = UnknownGroup;
        return nullptr;
    }
    const RecordCatalogue::RecordType *type = RecordCatalogue::find(header.cmgr, header.cmd);
    // A number missing from the catalogue and one that is listed but not received are answered
    // alike, with 217.
    if (!type || !type->isReceived()) {
        *errorCode = UnknownCommand;
        return nullptr;
    }

    std::unique_ptr<ZWQobject> object;
    // Lack of memory leaves errorCode at NoError, so the command does not count as unknown; the
    // caller sees a null object instead.
    try {
        object = makeObject(command, *type);
    } catch (const std::bad_alloc &failure) {
        std::fprintf(stderr, "bad_alloc caught, not enough memory: %s\n", failure.what());
        return nullptr;
    }
    if (!object)
        return nullptr;

    // A negative offset means that nothing is read from the record's own bytes here.
    if (type->parevnrOffset >= 0)
        object->setParevnr(object->value<qint32>(type->parevnrOffset));
    // Copies bytes 16 to 71 of the record, the 56 bytes of the block. Each g/27 replaces the block
    // of the one before it, so later elements follow the newest graph.
    if (header.cmgr == 'g' && header.cmd == 27) {
        std::memcpy(m_graphCache.data(), object->getPackage() + GraphBlockOffset, GraphCacheSize);
    } else if (type->parevnrOffset == RecordCatalogue::LastGraphParevnr) {
        // Reads bytes 12 to 15 of the kept block. If the last g/27 carried 500 there, the elements
        // after it get parent 500 until another g/27 arrives.
        object->setParevnr(qFromLittleEndian<qint32>(m_graphCache.data() + GraphParevnrOffset));
    }
    // Ownership leaves the factory here; the caller must delete the object or pass it on.
    return object.release();
}

// The catalogue's object kind decides. A kind without a branch of its own becomes a plain record,
// so a new kind needs a case here to get its own class.
std::unique_ptr<ZWQobject> RecordFactory::makeObject(const char *command, const RecordCatalogue::RecordType &type)
{
    switch (type.object) {
    case RecordCatalogue::Elem:
        return makeElement(command, type);
    case RecordCatalogue::Row:
        return std::make_unique<ZWQbcflistfktItem>(command);
    case RecordCatalogue::Model:
        return makeModel(command, type);
    default:
        return RecordCatalogue::createRecord(type, command);
    }
}

// i/1 has to be recognised by group and number first, because the switch below looks at the number
// alone.
std::unique_ptr<ZWQobject> RecordFactory::makeModel(const char *command, const RecordCatalogue::RecordType &type)
{
    if (type.group == 'i' && type.number == 1)
        return std::make_unique<KrsCon>(command);
    // The colour and key models report their faults once the context installs them.
    switch (type.number) {
    case 2: return std::make_unique<DesignModel>(command, m_context);
    case 3: return std::make_unique<ColorModel>(command, nullptr);
    case 4: return std::make_unique<FontModel>(command, m_context);
    case 5: return std::make_unique<ButtonModel>(command, m_context);
    case 9: return std::make_unique<SpecialAppModel>(command, m_applicationNumber, m_context);
    case 12: return std::make_unique<KeyModel>(command, nullptr);
    default: return RecordCatalogue::createRecord(type, command);
    }
}

// Chooses by number without looking at the group, so it relies on the catalogue marking just the
// right types as Elem. A marked number without a case still yields a plain record. Each element
// made here receives the context and application number the factory holds at that moment.
std::unique_ptr<ZWQobject> RecordFactory::makeElement(const char *command, const RecordCatalogue::RecordType &type)
{
    GlobalContext *const context = m_context;
    const int app = m_applicationNumber;
    switch (type.number) {
    case 2: return std::make_unique<GKnopf>(command, context, app);
    case 4: return std::make_unique<GRect>(command, context, app);
    case 6: return std::make_unique<GRahm>(command, context, app);
    case 8: return std::make_unique<GSym>(command, context, app);
    case 10: return std::make_unique<GText>(command, context, app);
    case 11: return std::make_unique<GFeld>(command, context, app);
    case 13: return std::make_unique<Gtlist>(command, context, app);
    case 14: return std::make_unique<GStfeld>(command, context, app);
    case 15: return std::make_unique<GBild>(command, context, app);
    case 17: return std::make_unique<GChart>(command, context, app);
    case 19: return std::make_unique<GUhr>(command, context, app);
    case 21: return std::make_unique<GSvg>(command, context, app);
    case 22: return std::make_unique<GLinie>(command, context, app);
    case 23: return std::make_unique<GIcon>(command, context, app);
    case 26: return std::make_unique<GPath>(command, context, app);
    case 27: return std::make_unique<Graf>(command, context, app);
    default: return RecordCatalogue::createRecord(type, command);
    }
}
