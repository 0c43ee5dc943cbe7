#include "utilitys/linuxprocessservices.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <climits>
#include <cstring>

#include <signal.h>
#include <unistd.h>

bool LinuxProcessServices::startDetached(const QString &program, const QStringList &arguments,
                                         const QProcessEnvironment &environmentAdditions, QString *reason)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(environmentAdditions);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    if (process.startDetached())
        return true;
    if (reason) {
        // A detached start keeps no reason of its own; what usually stops it is the file.
        const QByteArray path = QFile::encodeName(program);
        *reason = ::access(path.constData(), X_OK) != 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                                         : process.errorString();
    }
    return false;
}

bool LinuxProcessServices::processExists(quint32 processId)
{
    // kill() reads 0 and negative numbers as process groups: those are never one process.
    if (processId == 0 || processId > quint32(INT_MAX))
        return false;
    const pid_t pid = pid_t(processId);
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // A zombie has ended; it only waits for its parent to collect its status.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state follows the command name, which is in parentheses and may itself hold them.
    const int nameEnd = line.lastIndexOf(')');
    return nameEnd < 0 || nameEnd + 2 >= line.size() || line.at(nameEnd + 2) != 'Z';
}

quint32 LinuxProcessServices::currentProcessId()
{
    return quint32(::getpid());
}

void LinuxProcessServices::sleep(int milliseconds)
{
    QThread::msleep(ulong(qMax(0, milliseconds)));
}
