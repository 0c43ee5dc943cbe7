#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QMap>
#include <QObject>
#include <QSharedPointer>

#include <functional>

class Communicator;
class GlobalContext;
class NetworkApp;
class NetworkAppMeta;
class QThread;
class ZWQobject;

/// Keeps one application instance per server program of the logged-in user, keyed by the
/// program number: creates them from program-start records, hands them their connections,
/// closes them and reports when the last one has gone. GUI thread only.
class NetworkAppsManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultAppStartTimeoutMs = 10000;

    NetworkAppsManager(GlobalContext *context, QObject *parent = nullptr);
    ~NetworkAppsManager() override;

    /// The registered instance of a program number, or null.
    NetworkApp *getNetApplication(int appId) const;
    QList<int> applicationIds() const { return m_applications.keys(); }
    int firstApplication() const { return m_firstApplication; }

    /// Decides whether the session bytes of a program-start record (48 bytes) belong to the
    /// current login; by default the application controller's session decides.
    using SessionCheck = std::function<bool(const char *session, int size)>;
    void setSessionCheck(SessionCheck check) { m_sessionCheck = std::move(check); }

    /// The r/2 record that refuses a program start, carrying the reason.
    static bcallTyp refusalRecord(const QString &reason);

signals:
    void sendPackage(const bcallTyp &package);
    void showIssue(const InteractionModel &issue);
    void allApplicationsClosed();
    void notifyFirstAppVisible();
    void notifyApplicationAdded(QSharedPointer<NetworkAppMeta> appMeta);
    void notifyApplicationRemoved(int appId);
    void sessionInvalid(const InteractionModel &issue);
    void needConnection(int appId);
    void log(const InteractionModel &issue);

public slots:
    /// Creates an instance for a b/1 record; the number of the new instance, or -1 when the
    /// start was refused.
    int createNewNetApplication(ZWQobject *package, QThread *threadHandle, Communicator *com);
    int createNewNetApplication(ZWQobject *package, QThread *threadHandle);
    int createNewNetApplication(ZWQobject *package);
    void incommingCommunicator(Communicator *communicator, int netAppId, int appStartTimeoutIntervat);
    void incommingCommunicator(Communicator *communicator, int netAppId);
    void processRequestCommunicator(int appId);
    void processInitiateClosingApp(int appId);
    void closeAllNetApps();
    void closeNetApp(int appId, bool force);
    void closeNetApp(int appId);
    void processActivityTimeoutOccured(int appId, const InteractionModel &message);
    bool dispatchPackage(ZWQobject *package);
    void processReconnectAllApps();

protected slots:
    void appChangeState(int appId, krsGlobals::NetworkAppState state);
    void processIncommingIssues(const InteractionModel &issue);
    void processSendRequest(const bcallTyp &package);

private:
    /// Whether the record's session is the one of the current login.
    bool sessionMatches(const ZWQobject &package) const;
    int smallestFreeNumber() const;

    GlobalContext *m_context = nullptr;
    QMap<int, NetworkApp *> m_applications;
    int m_firstApplication = -1;
    SessionCheck m_sessionCheck;
};
