/*
 * Replaces the client's executable through a relay of short processes, each of which does one
 * rename and then starts the next. runStep() picks the chain and the step from the switches, takes
 * over the session and finds the folder. The run functions rename and hand on through startNext(),
 * which passes the state along in switches and the session in the environment. m_folder and
 * m_extension must be set by locateFolder() before path() or a rename is used.
 */
#include "controller/selfupdate.h"

#include "controller/sessionhandover.h"
#include "controller/startarguments.h"
#include "utilitys/processservices.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

const QString krsName = QStringLiteral("krs");
const QString newName = QStringLiteral("krs_new");
const QString oldName = QStringLiteral("krs_old");
const QString errName = QStringLiteral("krs_err");

// The error travels as the value of -err=, where a dash would start a new switch and "=" would
// split the value: both become blanks.
QString errSwitch(const QString &errorText)
{
    QString text = errorText;
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    text.replace(QLatin1Char('='), QLatin1Char(' '));
    // "Read-only file system" becomes "-err=Read only file system", which StartArguments reads
    // back as one value of four words.
    return QStringLiteral("-err=") + text;
}

} // namespace

SelfUpdate::SelfUpdate(const StartArguments &arguments, ProcessServices &services)
    : m_arguments(arguments)
    , m_services(services)
{
}

// The result says whether a step was asked for, not whether it worked: a skipped or failed step
// returns true too.
bool SelfUpdate::runStep()
{
    const QString update = QStringLiteral("update");
    const QString recoverUpdate = QStringLiteral("recoverupdate");
    const QString recoverOld = QStringLiteral("recoverold");
    if (!m_arguments.contains(update) && !m_arguments.contains(recoverUpdate)
        && !m_arguments.contains(recoverOld))
        return false;

    // Comes before locateFolder() so that the session variable leaves this process's environment
    // even when the step is skipped.
    m_session = SessionHandover::take(m_arguments);
    if (!locateFolder())
        return true;
    if (m_arguments.contains(update)) {
        runUpdate(stepOf(update));
    } else if (m_arguments.contains(recoverUpdate)) {
        waitForParent();
        runRecovery(stepOf(recoverUpdate));
    } else {
        waitForParent();
        runReturn(stepOf(recoverOld));
    }
    return true;
}

SelfUpdate::Step SelfUpdate::stepOf(const QString &key) const
{
    // A bare "-update" and "-update=0" both mean the first step, "-update=1" the second.
    // "-update=2" or "-update=x" gives Unknown, on which the run functions return without renaming
    // or starting anything.
    if (!m_arguments.contains(key, true))
        return Step::First;
    bool ok = false;
    const int number = m_arguments.value(key).toString().trimmed().toInt(&ok);
    if (ok && number == 0)
        return Step::First;
    if (ok && number == 1)
        return Step::Second;
    return Step::Unknown;
}

bool SelfUpdate::locateFolder()
{
    const QString appPath = m_arguments.value(QStringLiteral("apppath")).toString();
    const QFileInfo executable(appPath);
    const QString canonical = executable.canonicalFilePath();
    if (appPath.isEmpty() || canonical.isEmpty()) {
        // Without the folder every name would point at the file system's root: touch nothing.
        std::fprintf(stderr, "krs: self-update step skipped: cannot find the executable \"%s\"\n",
                     qUtf8Printable(appPath));
        return false;
    }
    // The folder comes from the resolved path, so a start through a symbolic link works on the
    // real folder. The suffix comes from the path as given: "krs_new.exe" gives ".exe", and a name
    // without a dot gives no extension.
    m_folder = QFileInfo(canonical).absolutePath();
    const QString suffix = executable.completeSuffix();
    m_extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    return true;
}

QString SelfUpdate::path(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name + m_extension;
}

void SelfUpdate::waitForParent()
{
    // A step started from outside may carry no process number; then there is nothing to wait for.
    // A value that is not a number skips the wait as well.
    if (!m_arguments.contains(QStringLiteral("ppid"), true))
        return;
    bool ok = false;
    const quint32 parent = m_arguments.value(QStringLiteral("ppid")).toString().trimmed().toUInt(&ok);
    // A parent that never ends (a wrong number, a hung process) must not keep the step waiting
    // for ever: after the bound the step goes on and says so.
    if (ok && !m_services.waitForProcessExit(parent))
        std::fprintf(stderr, "krs: the process %u has not ended after %d s; the self-update step goes on\n",
                     parent, ProcessServices::maxExitWaitMs / 1000);
}

void SelfUpdate::runUpdate(Step step)
{
    // The process that started this one may still hold the files.
    m_services.sleep(1000);
    if (step == Step::Unknown)
        return;

    QString errorText;
    if (step == Step::First) {
        const QString old = path(oldName);
        // A leftover "krs_old" has to go first, because the rename below would fail on it.
        // exists() follows links and is false for a dangling one, hence the second test.
        if (QFileInfo::exists(old) || QFileInfo(old).isSymLink()) {
            QFile previous(old);
            if (!previous.remove()) {
                startNext(krsName, {QStringLiteral("-updatestate=2"), errSwitch(previous.errorString())});
                return;
            }
        }
        // "krs_old" carries out the second step, so "krs_new" is not the program running when it
        // is renamed. On failure "krs" is still in place and can report the error.
        if (rename(krsName, oldName, &errorText))
            startNext(oldName, {QStringLiteral("-update=1")});
        else
            startNext(krsName, {QStringLiteral("-updatestate=2"), errSwitch(errorText)});
        return;
    }

    // Runs in "krs_old" while there is normally no "krs". On failure reportFailure() can therefore
    // rename "krs_old" back before starting it.
    if (rename(newName, krsName, &errorText))
        startNext(krsName, {QStringLiteral("-updatestate=0")});
    else
        reportFailure(oldName, {QStringLiteral("-updatestate=2"), errSwitch(errorText)});
}

void SelfUpdate::runReturn(Step step)
{
    if (step == Step::Unknown)
        return;
    if (step == Step::First) {
        // An existing "krs_new" makes this rename fail, and the unchanged "krs" is started with
        // recoverstate 1.
        if (rename(krsName, newName, nullptr))
            startNext(newName, {QStringLiteral("-recoverold=1")});
        else
            startNext(krsName, {QStringLiteral("-recoverstate=1")});
        return;
    }

    if (rename(oldName, krsName, nullptr)) {
        startNext(krsName, {}, {QStringLiteral("-recoverstate=0")});
    } else {
        // The running "krs_new" must become "krs" again before the start below, which would
        // otherwise find no executable. This is the sequence of reportFailure(), but with the
        // state placed after the process number.
        restoreCurrent(newName);
        startNext(krsName, {}, {QStringLiteral("-recoverstate=1")});
    }
}

void SelfUpdate::runRecovery(Step step)
{
    if (step == Step::Unknown)
        return;
    if (step == Step::First) {
        if (rename(krsName, errName, nullptr))
            startNext(errName, {QStringLiteral("-recoverupdate=1")});
        else
            startNext(krsName, {QStringLiteral("-recoverstate=1")});
        return;
    }

    // Success starts "krs" without a state switch; only the failure branch sends one.
    if (rename(oldName, krsName, nullptr))
        startNext(krsName, {});
    else
        reportFailure(errName, {QStringLiteral("-recoverstate=1")});
}

bool SelfUpdate::rename(const QString &from, const QString &to, QString *errorText) const
{
    // QFile::rename never replaces an existing file.
    QFile file(path(from));
    if (file.rename(path(to)))
        return true;
    if (errorText)
        *errorText = file.errorString();
    return false;
}

void SelfUpdate::restoreCurrent(const QString &runningName) const
{
    // When "krs" exists it is kept, even if its presence is what made the rename fail. The result
    // of this rename is not checked, and the caller starts "krs" either way.
    if (!QFileInfo::exists(path(krsName)))
        rename(runningName, krsName, nullptr);
}

void SelfUpdate::reportFailure(const QString &runningName, const QStringList &failureSwitches)
{
    restoreCurrent(runningName);
    startNext(krsName, failureSwitches);
}

void SelfUpdate::startNext(const QString &name, const QStringList &leading, const QStringList &afterProcessId)
{
    // After the first update step of process 4711 with a switch lang=de, the list is "-update=1",
    // "-ppid=4711", "-lang=de ". The next process waits on that number in the recovery and return
    // chains. A session that came in by the hash switch moves to the environment here, since
    // passOnArguments() leaves that switch out.
    QStringList arguments = leading;
    arguments << QStringLiteral("-ppid=%1").arg(m_services.currentProcessId()) << afterProcessId
              << m_arguments.passOnArguments();
    // Like every start of the chain, a failure to start has nobody to report to.
    m_services.startDetached(path(name), arguments, SessionHandover::environmentFor(m_session));
}
