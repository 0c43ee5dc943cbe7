#pragma once

#include "service/loggingworker.h"
#include "service/translateservice.h"
#include "utilitys/krsglobals.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>

class InteractionModel;
class QSettings;

// The one log of the process. Any thread may call log, tr and trl directly: a line is built
// from local values and reaches the file in one locked write, the switches are atomics, and
// the text-table registry is filled during start-up only. The slots run in the GUI thread when
// reached through queued signals. The logger also resolves numbered texts through the four
// registered text tables.
class Logger : public QObject
{
    Q_OBJECT
public:
    enum TranslateGroup {
        ClientTexts = 0,
        CompilerTexts = 1,
        FieldConversionTexts = 2,
        EditorTexts = 3,
    };

    // Chooses the log folder and file, creates the worker (which writes the header block) and
    // reads the threshold. The settings object becomes the parent. Lines are written only
    // after setEnabled(true).
    explicit Logger(QSettings *settings,
                    LoggingWorker::StandardErrorMode mode = LoggingWorker::RedirectStandardError);
    ~Logger() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    int threshold() const { return m_threshold.load(std::memory_order_relaxed); }
    // Whether a line of the type would be written now: callers skip building one that is not.
    bool wants(krsGlobals::MessageType type) const
    {
        return isEnabled() && m_worker && threshold() >= krsGlobals::logTypeOfMessageType(type);
    }
    // The file written now (a long run moves on to new files); empty when the log folder could
    // not be created.
    QString logFilePath() const;
    // The size from which a new log file is started (SYSTEM/LogReset).
    qint64 maxLogBytes();

    // Registers (or replaces) the table of a group; its issues are logged. Start-up only.
    void addTranslateGroup(int group, TranslateService *table);
    QString tr(int id, int group);
    QString trl(int id, int group);

    // Passwords and sessions: never written to the log, whatever line carries them.
    static void addSecret(const QString &secret) { LoggingWorker::addSecret(secret); }
    static void removeSecret(const QString &secret) { LoggingWorker::removeSecret(secret); }

    // "dd.MM hh:mm:ss,nnnnnnnnn" of now, the stamp of every line.
    static QString timeStamp();

public slots:
    void log(const QString &message, krsGlobals::MessageType type = krsGlobals::Error,
             const QString &fileName = QString(), int line = -1,
             krsGlobals::OpCodes opCode = krsGlobals::NoCode);
    void log(const InteractionModel &model);
    // "[" + ptxNr + "] " + the table text (trType 0 short, else long) + customText.
    void log(int ptxNr, krsGlobals::MessageType type, const QString &customText = QString(),
             int trType = TranslateService::LongText, int group = ClientTexts);
    void changeLoggingThreshold(int threshold);

private:
    QString chooseLogFile();
    QString lookUp(int id, int group, bool longText);

    QSettings *m_settings = nullptr;
    LoggingWorker *m_worker = nullptr;
    std::atomic<bool> m_enabled {false};
    std::atomic<int> m_threshold {krsGlobals::LogDebug};
    QHash<int, TranslateService *> m_groups;
    QString m_logFilePath;
};
