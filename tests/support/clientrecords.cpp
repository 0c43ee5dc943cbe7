/*
 * Turns raw record bytes into the client's record objects and passes them to a view. blank()
 * supplies bytes that make() and render() accept as input, and render() itself goes through
 * make().
 */
#include "clientrecords.h"

#include "testrecords.h"

#include "records/recordcatalogue.h"
#include "records/zwqobject.h"
#include "service/network/recordfactory.h"
#include "view/app/networkappviewdefault.h"

namespace ClientRecords {

std::unique_ptr<ZWQobject> make(GlobalContext *context, const QByteArray &bytes)
{
    RecordFactory factory(context, 1);
    int error = -1;
    // The error code is dropped, so a null result is the only sign of a refusal.
    return std::unique_ptr<ZWQobject>(factory.createPackage(bytes.constData(), &error));
}

QByteArray blank(char group, quint8 number)
{
    const RecordCatalogue::RecordType *type = RecordCatalogue::find(group, number);
    return TestRecords::record(group, number, type ? type->size : 16);
}

bool render(NetworkAppViewDefault *view, GlobalContext *context, const QByteArray &bytes, QString *message)
{
    QString text;
    // The view receives the record object itself, and it may be null when the factory refused the
    // bytes.
    const bool result = view->renderModel(make(context, bytes), text);
    if (message)
        *message = text;
    return result;
}

} // namespace ClientRecords
