/*
 * Looks up the paths of built files by name in builtfiles.txt, which is expected in the folder of
 * the running test program. Each public function only supplies its key; a missing file or key ends
 * the program through qFatal, so callers get a non-empty path.
 */
#include "builtfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

namespace {

// The file holds one "name=path" line per built file.
QString builtFile(const QString &name)
{
    // The file is read once, on the first lookup, and later calls use the same table.
    static const QHash<QString, QString> paths = [] {
        QHash<QString, QString> read;
        QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/builtfiles.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("%s: not readable; the test programs are run from their build folder", qPrintable(file.fileName()));
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const int equals = line.indexOf(QLatin1Char('='));
            // Lines without a name before the sign are skipped. Only the first sign splits, so
            // "krs=/a=b" gives the path "/a=b".
            if (equals > 0)
                read.insert(line.left(equals), line.mid(equals + 1));
        }
        return read;
    }();
    const QString path = paths.value(name);
    if (path.isEmpty())
        qFatal("builtfiles.txt names no %s", qPrintable(name));
    return path;
}

} // namespace

QString BuiltFiles::krsExecutable()
{
    return builtFile(QStringLiteral("krs"));
}

QString BuiltFiles::soundModule()
{
    return builtFile(QStringLiteral("krs_sound"));
}

QString BuiltFiles::printModule()
{
    return builtFile(QStringLiteral("krs_print"));
}

QString BuiltFiles::webModule()
{
    return builtFile(QStringLiteral("krs_web"));
}
