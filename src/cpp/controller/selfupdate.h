#pragma once

#include <QString>
#include <QStringList>

class ProcessServices;
class StartArguments;

/// One step of the chains that replace the client's own executable: a short run without user
/// interface or log that renames the executables "krs", "krs_new", "krs_old" and "krs_err" beside
/// the running one and starts the next executable of the chain.
///
/// - update (started by the update service as "krs_new"): "krs" becomes "krs_old", "krs_new"
///   becomes "krs", which then reports the outcome (`updatestate`, `err`);
/// - return to the previous version (`recoverold`): "krs" becomes "krs_new", "krs_old" becomes
///   "krs", which reports the outcome (`recoverstate`);
/// - recovery after a failed update (`recoverupdate`, started from outside): "krs" becomes
///   "krs_err", "krs_old" becomes "krs"; only a failure is reported (`recoverstate`).
///
/// A failed rename ends the chain at "krs", started with the failure state so that the user
/// learns of it (the error text of an update travels in `err`). A first step that fails has
/// changed nothing; a second step that fails puts the running executable back as "krs" when
/// there is none, so that no chain leaves the folder without a "krs".
class SelfUpdate
{
public:
    SelfUpdate(const StartArguments &arguments, ProcessServices &services);

    /// Performs the step the start arguments ask for (the first of `update`, `recoverupdate`,
    /// `recoverold`); false when they ask for none and the run is a normal one.
    bool runStep();

private:
    Q_DISABLE_COPY(SelfUpdate)

    enum class Step { First, Second, Unknown };

    Step stepOf(const QString &key) const;
    bool locateFolder();
    QString path(const QString &name) const;
    void waitForParent();

    void runUpdate(Step step);
    void runReturn(Step step);
    void runRecovery(Step step);

    bool rename(const QString &from, const QString &to, QString *errorText) const;
    /// Puts the running executable back as "krs" when a rename left no "krs" behind.
    void restoreCurrent(const QString &runningName) const;
    /// Ends a second step at "krs", which reports the failure.
    void reportFailure(const QString &runningName, const QStringList &failureSwitches);
    /// Starts the executable with the leading switches, the own process number, the switches
    /// after it and the passed-on switches as one argument; the session goes in the environment.
    void startNext(const QString &name, const QStringList &leading,
                   const QStringList &afterProcessId = QStringList());

    const StartArguments &m_arguments;
    ProcessServices &m_services;
    QString m_folder;
    QString m_extension;
    QString m_session;
};
