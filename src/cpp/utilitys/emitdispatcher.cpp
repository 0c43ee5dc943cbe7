/*
 * Passes each record on at once by signal, picking the shared or the raw form for each call.
 */
#include "utilitys/emitdispatcher.h"

#include "records/zwqobject.h"
#include "utilitys/krsglobals.h"

#include <QMetaMethod>

EmitDispatcher::EmitDispatcher(QObject *parent) : QObject(parent)
{
    // A queued connection can carry the shared pointer only once its type is registered.
    qRegisterMetaType<std::shared_ptr<ZWQobject>>();
}

bool EmitDispatcher::dispatch(ZWQobject *package)
{
    if (!package) {
        emit error(InteractionModel(QStringLiteral("EmitDispatcher: Hat ein leeres Paket zurückgewiesen."),
                                    krsGlobals::Warning, QStringLiteral(__FILE__), __LINE__));
        return false;
    }
    // Only one signal may go out, or the record would have two owners.
    if (isSignalConnected(QMetaMethod::fromSignal(&EmitDispatcher::recordReceived)))
        emit recordReceived(std::shared_ptr<ZWQobject>(package));
    else
        emit packageReceived(package);
    return true;
}
