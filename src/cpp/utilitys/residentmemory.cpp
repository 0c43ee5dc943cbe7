/*
 * Takes the second field of /proc/self/statm, the resident size in pages, and multiplies it by the
 * page size to get bytes.
 */
#include "residentmemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace ResidentMemory {

qint64 bytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

} // namespace ResidentMemory
