#include "utilitys/emitdispatcher.h"

#include "utilitys/krsglobals.h"

EmitDispatcher::EmitDispatcher(QObject *parent) : QObject(parent)
{
}

bool EmitDispatcher::dispatch(ZWQobject *package)
{
    if (!package) {
        emit error(InteractionModel(QStringLiteral("EmitDispatcher: Hat ein leeres Paket zurückgewiesen."),
                                    krsGlobals::Warning, QStringLiteral(__FILE__), __LINE__));
        return false;
    }
    emit packageReceived(package);
    return true;
}
