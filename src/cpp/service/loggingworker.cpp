#include "service/loggingworker.h"

#include "service/buildinfo.h"
#include "service/logfolder.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QStringList>

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QReadWriteLock &secretLock()
{
    static QReadWriteLock lock;
    return lock;
}

QStringList &secretList()
{
    static QStringList secrets;
    return secrets;
}

std::atomic<int> secretCount {0};

// UTF-8, whatever the server's code page: the log is read with the system's tools.
QByteArray encodeLine(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    return bytes;
}

// One write under the stream's lock, so that lines of different threads (and the redirected
// Qt messages) never interleave within a line. Returns 0 or the C error number; flushFailed
// tells which step failed.
int writeLocked(std::FILE *file, const QByteArray &bytes, bool *flushFailed)
{
    int error = 0;
    *flushFailed = false;
    flockfile(file);
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file)
        != static_cast<size_t>(bytes.size())) {
        error = errno ? errno : EIO;
        clearerr(file);
    } else if (std::fflush(file) != 0) {
        error = errno ? errno : EIO;
        *flushFailed = true;
        clearerr(file);
    }
    funlockfile(file);
    return error;
}

// Log lines hold server texts: the file is the owner's alone, also one continued from an
// earlier run. Answers a descriptor for appending, or -1 with errno set.
int openOwnerOnly(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE *openOwnerOnlyStream(const QByteArray &name)
{
    const int fd = openOwnerOnly(name);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "a");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

// Every toolkit message goes to standard error, which is the log file once redirected.
void messageToStandardError(QtMsgType type, const QMessageLogContext &context,
                            const QString &message)
{
    bool flushFailed = false;
    writeLocked(stderr,
                encodeLine(LoggingWorker::maskSecrets(qFormatLogMessage(type, context, message))),
                &flushFailed);
}

} // namespace

LoggingWorker::LoggingWorker(const QString &logFilePath, StandardErrorMode mode, QObject *parent)
    : QObject(parent), m_debuggerPresent(debuggerAttached()), m_mode(mode)
{
    openLogFile(logFilePath);
    writeHeader();
}

LoggingWorker::LoggingWorker(QObject *parent)
    : QObject(parent), m_debuggerPresent(debuggerAttached())
{
    writeHeader();
}

LoggingWorker::~LoggingWorker()
{
    if (!m_file)
        return;
    std::fflush(m_file);
    // A redirected standard error stays open: the toolkit may still print to it.
    if (!m_redirected)
        std::fclose(m_file);
}

bool LoggingWorker::debuggerAttached()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

bool LoggingWorker::openLogFile(const QString &path)
{
    if (m_file)
        return true;
    const QByteArray name = QFile::encodeName(path);
    int openError = 0;
    if (m_debuggerPresent || m_mode == KeepStandardError) {
        errno = 0;
        m_file = openOwnerOnlyStream(name);
        openError = errno;
        // Unbuffered like standard error: every line is one write of its own.
        if (m_file)
            std::setvbuf(m_file, nullptr, _IONBF, 0);
    } else {
        std::fputs("Redirect stderr to log file\n", stderr);
        std::fflush(stderr);
        // Open first and then point standard error at the file: a failed open leaves standard
        // error as it was, so the failure can still be read there.
        errno = 0;
        const int fd = openOwnerOnly(name);
        openError = errno;
        if (fd >= 0) {
            if (::dup2(fd, STDERR_FILENO) >= 0) {
                m_file = stderr;
                m_redirected = true;
            } else {
                openError = errno;
            }
            ::close(fd);
        }
        if (m_redirected) {
            std::fputs("stderr Redirected\n", stderr);
            std::fflush(stderr);
            qDebug("Redirect Qt Logging");
            qInstallMessageHandler(messageToStandardError);
            qDebug("Qt Logging redirected");
        }
    }
    if (!m_file) {
        qCritical() << "Could not open file" << path << ". errno =" << openError;
        return false;
    }
    QMutexLocker locker(&m_mutex);
    m_path = path;
    return true;
}

void LoggingWorker::writeHeader()
{
    QString header;
    {
        QDebug out(&header);
        out << "################ System Meta ###################" << Qt::endl;
        out << "Started at :"
            << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
            << Qt::endl;
        out << "KRS Version :" << QStringLiteral(KRS_VERSION_MAJOR) << "."
            << QStringLiteral(KRS_VERSION_MINOR) << "." << QStringLiteral(KRS_VERSION_PATCH)
            << Qt::endl;
        out << "OS :" << QStringLiteral(KRS_BUILD_OS) << Qt::endl;
        out << "Build Date :" << QStringLiteral(__DATE__) << "-" << QStringLiteral(__TIME__)
            << Qt::endl;
        out << "Build Type :" << QStringLiteral(KRS_BUILD_TYPE) << Qt::endl;
        out << "Branch :" << QStringLiteral(KRS_GIT_BRANCH) << Qt::endl;
        out << "Commit Hash :" << QStringLiteral(KRS_GIT_COMMIT) << Qt::endl;
        out << "Commit Date :" << QStringLiteral(KRS_GIT_COMMIT_DATE) << Qt::endl;
        out << "Qt Version :" << QStringLiteral(QT_VERSION_STR) << Qt::endl;
        out << "ZLib Version :" << QStringLiteral(ZLIB_VERSION) << Qt::endl;
        out << "################################################" << Qt::endl;
    }
    write(header);
}

void LoggingWorker::write(const QString &text)
{
    const QString masked = maskSecrets(text);
    if (m_file) {
        bool flushFailed = false;
        int error = 0;
        {
            QMutexLocker locker(&m_mutex);
            const QByteArray line = encodeLine(masked);
            error = writeLocked(m_file, line, &flushFailed);
            // The file's size is asked of the system only when this writer's own lines may
            // have filled it, or after a stretch of them: redirected messages grow it too.
            m_unmeasuredBytes += line.size();
            if (m_sizeLimit > 0
                && (m_unmeasuredBytes >= SizeCheckBytes || m_measuredSize + m_unmeasuredBytes >= m_sizeLimit)) {
                struct stat status;
                if (::fstat(fileno(m_file), &status) == 0) {
                    m_measuredSize = status.st_size;
                    m_unmeasuredBytes = 0;
                    if (m_measuredSize >= m_sizeLimit)
                        startNextFile();
                }
            }
        }
        if (error != 0)
            reportWriteError(error, flushFailed, masked);
    }
    if (!m_file || m_debuggerPresent)
        qDebug().noquote() << masked;
}

void LoggingWorker::reportWriteError(int error, bool flushFailed, const QString &text) const
{
    const QString what = flushFailed ? QStringLiteral("Fehler beim FLush der Log-Datei, errno=")
                                     : QStringLiteral("Fehler beim Schreiben in die Log-Datei, errno=");
    qDebug().noquote() << what + QString::number(error) + QStringLiteral(", Text=") + text;
}

void LoggingWorker::setSizeLimit(qint64 bytes)
{
    QMutexLocker locker(&m_mutex);
    m_sizeLimit = bytes;
    m_unmeasuredBytes = SizeCheckBytes;
}

QString LoggingWorker::filePath() const
{
    QMutexLocker locker(&m_mutex);
    return m_path;
}

void LoggingWorker::startNextFile()
{
    const QString previous = m_path;
    const QString next = LogFolder(QFileInfo(previous).absolutePath()).nextFile(previous);
    const int fd = openOwnerOnly(QFile::encodeName(next));
    if (fd < 0) {
        // Go on in the full file rather than lose lines; try again only at the next start.
        m_sizeLimit = 0;
        return;
    }
    // The stream stays the same (it may be standard error); only the file under it changes,
    // between two whole lines.
    flockfile(m_file);
    std::fflush(m_file);
    const bool moved = ::dup2(fd, fileno(m_file)) >= 0;
    funlockfile(m_file);
    ::close(fd);
    if (!moved) {
        m_sizeLimit = 0;
        return;
    }
    m_path = next;
    m_measuredSize = 0;
    m_unmeasuredBytes = SizeCheckBytes;
    bool flushFailed = false;
    writeLocked(m_file, encodeLine(QStringLiteral("Fortsetzung von ") + previous), &flushFailed);
}

void LoggingWorker::addSecret(const QString &secret)
{
    if (secret.isEmpty())
        return;
    QWriteLocker locker(&secretLock());
    // Longer secrets first, so that one containing another is masked whole.
    QStringList &secrets = secretList();
    auto position = secrets.begin();
    while (position != secrets.end() && position->size() >= secret.size())
        ++position;
    secrets.insert(position, secret);
    secretCount.store(secretList().size(), std::memory_order_release);
}

void LoggingWorker::removeSecret(const QString &secret)
{
    QWriteLocker locker(&secretLock());
    secretList().removeOne(secret);
    secretCount.store(secretList().size(), std::memory_order_release);
}

QString LoggingWorker::maskSecrets(const QString &text)
{
    if (secretCount.load(std::memory_order_acquire) == 0)
        return text;
    QString masked = text;
    QReadLocker locker(&secretLock());
    for (const QString &secret : secretList())
        masked.replace(secret, QStringLiteral("********"));
    return masked;
}
