#pragma once

#include "utilitys/krsglobals.h"

#include <QObject>
#include <QString>

// Relay through which the design models and font metrics, which have no logger, raise their
// errors; the global context turns them into log lines or issues. Codes are client text
// numbers.
class ErrorNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ErrorNotifier(QObject *parent = nullptr);
    ~ErrorNotifier() override;

    void raiseError(int code, const QString &text, krsGlobals::MessageType type,
                    uint appId = 0);
    // A value found and the allowed maximum.
    void raiseError(int code, const QString &isValue, const QString &maxValue,
                    krsGlobals::MessageType type, uint appId = 0);

signals:
    void notifyError(int code, const QString &text, krsGlobals::MessageType type, uint appId);
    void notifyError(int code, const QString &text, krsGlobals::MessageType type);
    void notifyError(int code, const QString &isValue, const QString &maxValue,
                     krsGlobals::MessageType type, uint appId);
    void notifyError(int code, const QString &isValue, const QString &maxValue,
                     krsGlobals::MessageType type);
};
