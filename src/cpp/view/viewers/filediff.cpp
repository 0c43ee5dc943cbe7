#include "view/viewers/filediff.h"

#include "view/viewers/linediff.h"

#include <QTemporaryFile>

namespace {

constexpr qint64 MarkLineLength = 1024;

// "-12,7" or "+3,0": the 0-based first line of the side, which a count of 0 names as the line
// before the hunk.
int hunkStart(const QByteArray &part)
{
    const int comma = part.indexOf(',');
    const QByteArray start = part.mid(1, comma < 0 ? -1 : comma - 1);
    const int count = comma < 0 ? 1 : part.mid(comma + 1).toInt();
    const int line = start.toInt();
    return count == 0 ? line : line - 1;
}

} // namespace

FileDiff::FileDiff(const QString &directory, QObject *parent)
    : QObject(parent), m_temporaryFileTemplate(directory + QStringLiteral("tmpDiff_XXXXXX.txt"))
{
    qRegisterMetaType<DiffHunk>();
}

FileDiff::~FileDiff() = default;

QList<DiffHunk> FileDiff::hunks() const
{
    QReadLocker locker(&m_lock);
    return m_hunks;
}

void FileDiff::compareStrings(const QString &first, const QString &second)
{
    if (!m_lock.tryLockForWrite()) {
        emit finished(-1);
        return;
    }
    // Comparisons of several windows may run at once in different threads: each writes its
    // own file, created exclusively, so none reads another's marks or a planted file.
    QTemporaryFile marks(m_temporaryFileTemplate);
    if (!marks.open()) {
        m_lock.unlock();
        emit finished(-1);
        return;
    }
    const LineDiff diff(second, first);
    const QByteArray output = diff.unifiedMarks();
    if (marks.write(output) != output.size() || !marks.flush() || !marks.seek(0)) {
        m_lock.unlock();
        emit finished(-1);
        return;
    }
    m_hunks = readMarks(marks);
    const int count = m_hunks.size();
    m_lock.unlock();
    emit finished(count);
}

// Reduces the marks to change runs: a run is a series of "-" and "+" lines between context
// lines or hunk borders. Lines are counted through the hunk, so every run of a hunk gets the
// lines where it really begins, and a run at the end of a hunk is kept.
QList<DiffHunk> FileDiff::readMarks(QIODevice &marks)
{
    QList<DiffHunk> runs;
    int oldLine = 0;
    int newLine = 0;
    int runOld = 0;
    int runNew = 0;
    int removed = 0;
    int added = 0;
    const auto closeRun = [&] {
        if (removed > 0 || added > 0)
            runs.append(DiffHunk(runOld, runNew, removed, added));
        removed = 0;
        added = 0;
    };
    while (!marks.atEnd()) {
        const QByteArray line = marks.readLine(MarkLineLength);
        if (line.size() > 2) {
            closeRun();
            const QList<QByteArray> parts = QByteArray(line).replace('@', "").trimmed().split(' ');
            if (parts.size() >= 2 && parts.first().startsWith('-') && parts.last().startsWith('+')) {
                oldLine = hunkStart(parts.first());
                newLine = hunkStart(parts.last());
            }
            continue;
        }
        if (line == "+\n" || line == "-\n") {
            if (removed == 0 && added == 0) {
                runOld = oldLine;
                runNew = newLine;
            }
            if (line.at(0) == '+') {
                ++added;
                ++newLine;
            } else {
                ++removed;
                ++oldLine;
            }
        } else if (line == " \n") {
            closeRun();
            ++oldLine;
            ++newLine;
        }
    }
    closeRun();
    return runs;
}
