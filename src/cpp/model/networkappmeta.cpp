/*
 * Builds the record and signals later state changes.
 */
#include "model/networkappmeta.h"

NetworkAppMeta::NetworkAppMeta(int appId, int state, const QString &name, QObject *parent)
    : QObject(parent)
    , appId(appId)
    , name(name)
    , state(krsGlobals::NetworkAppState(state))
{
}

void NetworkAppMeta::processChangeState(krsGlobals::NetworkAppState newState)
{
    // Set before the emit, so directly connected slots read the new value.
    state = newState;
    emit notifyDataChanged();
}
