#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdio>

// Owns the open log file and writes whole lines to it from any thread. Without a debugger the
// process's standard error and the toolkit's messages are redirected into the same file, so
// they land between the logger's lines. Lives in the logger's thread; there is no writer thread.
class LoggingWorker : public QObject
{
    Q_OBJECT
public:
    enum StandardErrorMode {
        RedirectStandardError, // the normal run: standard error and Qt messages go to the log
        KeepStandardError,     // tests: the file is opened on its own
    };

    LoggingWorker(const QString &logFilePath, StandardErrorMode mode, QObject *parent = nullptr);
    // No file: the header and every line go to the debug output.
    explicit LoggingWorker(QObject *parent = nullptr);
    ~LoggingWorker() override;

    // Opens path for appending, owner-only, or points standard error at it; false when no file
    // is open.
    bool openLogFile(const QString &path);
    // Writes text and a line end as one unit, then flushes; safe from any thread. A file that
    // has reached the size limit is followed by a new one in the same folder.
    void write(const QString &text);
    // 0: no limit.
    void setSizeLimit(qint64 bytes);

    bool hasFile() const { return m_file != nullptr; }
    QString filePath() const;
    bool isDebuggerPresent() const { return m_debuggerPresent; }
    bool isStandardErrorRedirected() const { return m_redirected; }

    // Texts that must never reach the log (passwords, sessions). Every occurrence in a line,
    // also in redirected Qt messages, is replaced by asterisks. Process-wide; any thread.
    static void addSecret(const QString &secret);
    static void removeSecret(const QString &secret);
    static QString maskSecrets(const QString &text);

    // Asks the platform whether a debugger is attached to this process.
    static bool debuggerAttached();

private:
    void writeHeader();
    // Called with m_mutex held.
    void startNextFile();
    void reportWriteError(int error, bool flushFailed, const QString &text) const;

    bool m_debuggerPresent = false;
    bool m_redirected = false;
    StandardErrorMode m_mode = KeepStandardError;
    std::FILE *m_file = nullptr;
    // Guards the path and the size limit, and keeps a change of file between two lines.
    mutable QMutex m_mutex;
    QString m_path;
    qint64 m_sizeLimit = 0;
    // The file's size when last asked and this writer's bytes since; a stretch of this many
    // bytes sends the next line to ask again.
    static constexpr qint64 SizeCheckBytes = 16384;
    qint64 m_measuredSize = 0;
    qint64 m_unmeasuredBytes = SizeCheckBytes;
};
