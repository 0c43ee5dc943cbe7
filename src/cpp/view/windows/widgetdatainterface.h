#pragma once

#include <QObject>
#include <QString>

class ZWQobject;

/// What receives records addressed to a window and emits records for the server. The
/// implementing class declares the Qt signals sendEvent(bcallTyp), sendData(NetworkPackageGroupe)
/// and showIssue(InteractionModel); callers connect to them on the object.
class WidgetDataInterface
{
public:
    virtual ~WidgetDataInterface();
    /// Takes a record addressed to this widget; false, with the reason in errMessage, when it
    /// could not be processed.
    virtual bool processIncomingData(ZWQobject *package, QString &errMessage) = 0;
};

Q_DECLARE_INTERFACE(WidgetDataInterface, "krs.WidgetDataInterface")
