/*
 * Forwards each raised error at once as the matching notifyError overload that carries the
 * application id; nothing is stored or filtered, and the overloads without an id are not emitted
 * here.
 */
#include "service/errornotifier.h"

ErrorNotifier::ErrorNotifier(QObject *parent)
    : QObject(parent)
{
}

ErrorNotifier::~ErrorNotifier() = default;

void ErrorNotifier::raiseError(int code, const QString &text, krsGlobals::MessageType type,
                               uint appId)
{
    emit notifyError(code, text, type, appId);
}

void ErrorNotifier::raiseError(int code, const QString &isValue, const QString &maxValue,
                               krsGlobals::MessageType type, uint appId)
{
    emit notifyError(code, isValue, maxValue, type, appId);
}
