/*
 * Turns program-start records into NetworkApp instances and keeps them in one map by number, from
 * creation to removal. A start record is checked for kind, size and session, then an instance is
 * built, wired to this object's slots, put in the map and, if it has no connection yet, announced
 * through needConnection. The answer comes back through incommingCommunicator, which finds the
 * instance by the same number. Closing runs the other way: the instance reports applicationClosed,
 * a queued closeNetApp takes it out of the map, and the last removal emits allApplicationsClosed.
 */
#include "service/networkappsmanager.h"

#include "controller/appcontroller.h"
#include "engine/networkapp.h"
#include "model/networkappmeta.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/network/communicator.h"
#include "utilitys/krsglobals.h"

#include <QThread>

#include <cstring>
#include <memory>

namespace {

constexpr int SessionOffset = 8;
constexpr int SessionLength = 48;
constexpr int RefusalSize = 268;

// The size test belongs here because the start code later reads fixed offsets: the session at
// bytes 8 to 55, a flag byte at 62 and the name from byte 64.
bool isProgramStart(const ZWQobject &package)
{
    return package.cmgr() == 'b' && package.cmd() == 1 && package.recordSize() >= ZWQbcbprog::RecordSize;
}

} // namespace

// The context may be null; calls on it in this class are guarded for that.
NetworkAppsManager::NetworkAppsManager(GlobalContext *context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("NetworkAppsManager"));
}

NetworkAppsManager::~NetworkAppsManager() = default;

NetworkApp *NetworkAppsManager::getNetApplication(int appId) const
{
    return m_applications.value(appId, nullptr);
}

// The text field starts at byte 12 and is 256 bytes long, so it ends exactly at the record size of
// 268. A change to one of these numbers needs the others changed too.
bcallTyp NetworkAppsManager::refusalRecord(const QString &reason)
{
    bcallTyp reply;
    reply.setHeader(RefusalSize, 'r', 2);
    reply.bytes[8] = char(0xFF);
    krsGlobals::writeTextField(reason, reply.bytes + 12, 256);
    return reply;
}

// A check that was set replaces the controller's answer completely. Without a check and without a
// controller the result is false, so the start is refused.
bool NetworkAppsManager::sessionMatches(const ZWQobject &package) const
{
    const char *session = package.getPackage() + SessionOffset;
    if (m_sessionCheck)
        return m_sessionCheck(session, SessionLength);
    AppController *controller = AppController::getInstance();
    return controller && controller->isCurrentSession(session, SessionLength);
}

// QMap iterates in ascending key order, so the first gap ends the search. With keys 1, 2 and 4 the
// number grows to 3, key 4 is larger, and 3 is returned. An empty map gives 1.
int NetworkAppsManager::smallestFreeNumber() const
{
    int number = 1;
    for (auto it = m_applications.constBegin(); it != m_applications.constEnd(); ++it) {
        if (it.key() > number)
            break;
        if (it.key() == number)
            ++number;
    }
    return number;
}

int NetworkAppsManager::createNewNetApplication(ZWQobject *package)
{
    return createNewNetApplication(package, nullptr, nullptr);
}

int NetworkAppsManager::createNewNetApplication(ZWQobject *package, QThread *threadHandle)
{
    return createNewNetApplication(package, threadHandle, nullptr);
}

int NetworkAppsManager::createNewNetApplication(ZWQobject *package, QThread *threadHandle, Communicator *com)
{
    // The login hands its b/1 over to the manager; a running program keeps and releases its own.
    std::unique_ptr<ZWQobject> owned(com ? package : nullptr);
    if (!package || !isProgramStart(*package))
        return -1;
    // Set only when a signal of a NetworkApp led here, as with sendAppStartToManager; a direct
    // call or another kind of sender gives null.
    NetworkApp *requester = qobject_cast<NetworkApp *>(sender());

    if (!sessionMatches(*package)) {
        InteractionModel issue;
        issue.setAll(QString(), QStringLiteral("Verbindung wurde zurückgesetzt. Versuchen Sie es bitte nochmal."),
                     krsGlobals::Status, krsGlobals::StartApplicationFailure, 0,
                     QStringLiteral("BProg: Programmstart nicht möglich Session falsch!"));
        // The reply is captured by value because the queued call runs later, in the thread of the
        // communicator, when this function has already returned.
        const bcallTyp reply = refusalRecord(issue.details());
        // The refusal goes back on the connection the record came by.
        if (requester)
            emit requester->sendPackage(reply, -1);
        else if (com)
            QMetaObject::invokeMethod(com, [com, reply] { com->sendPackage(reply, -1); }, Qt::QueuedConnection);
        else
            emit sendPackage(reply);
        emit showIssue(issue);
        return -1;
    }

    NetworkApp *app = nullptr;
    int number = 0;
    // The login path: the instance uses the running thread and takes its number from the
    // communicator, and that number becomes the first application. Other starts get the lowest
    // free number and ask for a connection further down.
    if (threadHandle && threadHandle->isRunning() && com) {
        number = com->applicationNumber();
        app = new NetworkApp(number, m_context, threadHandle, com, this); // owned by the manager
        connect(app, &NetworkApp::stateChanged, this, &NetworkAppsManager::appChangeState, Qt::UniqueConnection);
        m_firstApplication = number;
    } else {
        number = smallestFreeNumber();
        app = new NetworkApp(number, m_context, this); // owned by the manager
    }

    const QString name = krsGlobals::readTextField(package->getPackage() + 64, 32);
    app->setName(name);
    if (m_context)
        m_context->setAppName(number, name);

    connect(app, &NetworkApp::requestNewConnection, this, &NetworkAppsManager::processRequestCommunicator);
    connect(app, &NetworkApp::closeAllApplications, this, &NetworkAppsManager::closeAllNetApps);
    // The removal is announced before the queued closeNetApp runs, so listeners in this thread can
    // still look the instance up. Queuing also lets the instance finish its own closing code
    // before it leaves the map.
    connect(app, &NetworkApp::applicationClosed, this, &NetworkAppsManager::notifyApplicationRemoved);
    connect(app, &NetworkApp::applicationClosed, this, qOverload<int>(&NetworkAppsManager::closeNetApp), Qt::QueuedConnection);
    connect(app, &NetworkApp::showIssue, this, &NetworkAppsManager::showIssue);
    connect(app, &NetworkApp::sendAppStartToManager, this, qOverload<ZWQobject *>(&NetworkAppsManager::createNewNetApplication));
    connect(app, &NetworkApp::activityTimeoutOccured, this, &NetworkAppsManager::processActivityTimeoutOccured, Qt::QueuedConnection);

    // The record is passed on only when bit 0x02 of byte 62 is set: 0x03 passes, 0x01 does not.
    if (quint8(package->getPackage()[62]) & 0x02) {
        app->setProgramRecord(*package);
    }

    // Only a number given by the communicator can be taken already, since smallestFreeNumber
    // returns an unused one. The replaced instance is deleted from the event loop, as its code may
    // still be running.
    if (NetworkApp *old = m_applications.value(number)) {
        if (old != app)
            old->deleteLater();
    }
    m_applications.insert(number, app);
    if (m_context)
        m_context->registerNetworkApp(uint(number), app);
    // Must follow the insert: a directly connected receiver may answer needConnection at once, and
    // incommingCommunicator ignores numbers that are not in the map.
    if (!app->hasCommunicator())
        processRequestCommunicator(number);
    emit notifyApplicationAdded(app->appMeta());
    return number;
}

void NetworkAppsManager::incommingCommunicator(Communicator *communicator, int netAppId)
{
    incommingCommunicator(communicator, netAppId, defaultAppStartTimeoutMs);
}

void NetworkAppsManager::incommingCommunicator(Communicator *communicator, int netAppId, int appStartTimeoutIntervat)
{
    NetworkApp *app = m_applications.value(netAppId);
    if (!app)
        return;
    emit log(InteractionModel(QStringLiteral("Neue Verbindung fuer die NetworkAnwendung Nummer: ") + QString::number(netAppId)
                                  + QStringLiteral(" wurde vorbereitet und in der Anwendung uebergeben."),
                              krsGlobals::Debug, QString()));
    app->setCommunicator(communicator, appStartTimeoutIntervat);
}

void NetworkAppsManager::processRequestCommunicator(int appId)
{
    emit log(InteractionModel(QStringLiteral("NetworkAnwendung mit der Nummer: ") + QString::number(appId)
                                  + QStringLiteral(" hat eine Verbindung angefragt."),
                              krsGlobals::Debug, QString()));
    emit needConnection(appId);
}

void NetworkAppsManager::processInitiateClosingApp(int appId)
{
    if (NetworkApp *app = m_applications.value(appId))
        app->processClosingApplication(true);
}

// With no instance left no closeNetApp would follow to report the end, so the signal is sent here.
// The loop walks a copy of the keys and looks each one up again, because closing one program may
// change the map.
void NetworkAppsManager::closeAllNetApps()
{
    if (m_applications.isEmpty())
        emit allApplicationsClosed();
    const QList<int> numbers = m_applications.keys();
    for (int number : numbers) {
        if (NetworkApp *app = m_applications.value(number))
            app->processClosingApplication(false);
    }
}

void NetworkAppsManager::closeNetApp(int appId)
{
    closeNetApp(appId, false);
}

// The instance leaves the map before the emptiness test, so the last one counts as gone. A second
// call for the same number finds nothing and sends no second signal, not even with force.
void NetworkAppsManager::closeNetApp(int appId, bool force)
{
    NetworkApp *app = m_applications.take(appId);
    if (!app)
        return;
    if (m_context)
        m_context->removeAppName(appId);
    app->deleteLater();
    if (force || m_applications.isEmpty())
        emit allApplicationsClosed();
}

// With two or more programs only the idle one is closed and the rest go on. With a single one
// nothing is closed here; the whole session is reported as invalid instead.
void NetworkAppsManager::processActivityTimeoutOccured(int appId, const InteractionModel &message)
{
    if (m_applications.size() >= 2) {
        if (NetworkApp *app = m_applications.value(appId))
            app->processApplicationClose(true);
        // A timer ended the program, not the person: the message waits beside a window they
        // type in, in one of the other programs.
        InteractionModel issue = message;
        issue.setUnasked(true);
        emit showIssue(issue);
        return;
    }
    emit sessionInvalid(message);
}

// stateChanged is connected only for the instance built on the login's communicator. The signal
// repeats each time that instance reports Visible.
void NetworkAppsManager::appChangeState(int appId, krsGlobals::NetworkAppState state)
{
    if (appId == m_firstApplication && state == krsGlobals::Visible)
        emit notifyFirstAppVisible();
}

// True means the record was a b/1 and has been dealt with, even if the start was refused. The
// caller keeps ownership, since no communicator is passed along.
bool NetworkAppsManager::dispatchPackage(ZWQobject *package)
{
    if (!package || package->cmgr() != 'b' || package->cmd() != 1)
        return false;
    createNewNetApplication(package);
    return true;
}

void NetworkAppsManager::processIncommingIssues(const InteractionModel &issue)
{
    emit showIssue(issue);
}

void NetworkAppsManager::processSendRequest(const bcallTyp &package)
{
    emit sendPackage(package);
}

void NetworkAppsManager::processReconnectAllApps()
{
}
