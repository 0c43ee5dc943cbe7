#pragma once

#include "utilitys/host.h"

#include <QString>

class QObject;

/// What the login page asks of the application controller: the three login requests and host
/// discovery. The object it answers with declares the signals loginResult(InteractionModel),
/// errorOccurred() and broadcastReady(QList<Host>), to which the login controller connects.
class LoginServiceInterface
{
public:
    virtual ~LoginServiceInterface();

    virtual void login(const Host &host, const QString &user, const QString &password,
                       const QString &domain) = 0;
    /// A password change.
    virtual void login(const Host &host, const QString &user, const QString &password,
                       const QString &newPassword, const QString &domain) = 0;
    /// A request for a new password.
    virtual void login(const Host &host, const QString &user, const QString &domain) = 0;
    virtual void sendBroadcast(quint16 port) = 0;
    virtual QObject *loginSignals() = 0;
};
