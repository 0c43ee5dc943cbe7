#pragma once

#include <QtGlobal>

class QProcessEnvironment;
class QString;
class QStringList;

/// The operating system's process services that the self-update steps need, behind one small
/// interface so that the steps can be run against a recording fake.
class ProcessServices
{
public:
    static constexpr int pollIntervalMs = 100;
    /// A process that has not ended after this long is waited for no longer.
    static constexpr int maxExitWaitMs = 60000;

    virtual ~ProcessServices();

    /// Starts the executable so that it outlives this process. The environment of this process
    /// is passed on with the additions set (or replaced). False when it could not be started;
    /// reason, when given, then holds the system's description of why.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QProcessEnvironment &environmentAdditions, QString *reason = nullptr) = 0;
    /// Whether a live process with this number exists.
    virtual bool processExists(quint32 processId) = 0;
    virtual quint32 currentProcessId() = 0;
    virtual void sleep(int milliseconds) = 0;

    /// Returns once no process with this number exists any more, testing every 100 ms; sleeps at
    /// least once, also after the last test. Never waits for this process itself or for number 0.
    /// False when the process still exists after limitMs.
    bool waitForProcessExit(quint32 processId, int limitMs = maxExitWaitMs);

protected:
    ProcessServices() = default;

private:
    Q_DISABLE_COPY(ProcessServices)
};
