/*
 * Turns messages into single text lines and hands them to a LoggingWorker, which writes them. The
 * constructor finds the log file, its size limit and the threshold in the settings. The log
 * overloads for models and text numbers end in the one for plain text, where the threshold is
 * applied and the line is put together. Numbered texts come from translation tables registered by
 * group, and issues raised by those tables are logged here as well. The enabled flag and the
 * threshold are atomics, so they can be read cheaply for each line.
 */
#include "service/logger.h"

#include "service/logfolder.h"
#include "utilitys/interactionmodel.h"

#include "zwzeit.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {

constexpr qint64 MiB = 1048576;

// An empty base gives the folder alone, without a leading slash. If both are empty the result is
// empty, and chooseLogFile falls back to the home directory.
QString baseAndFolder(const QString &base, const QString &folder)
{
    if (base.isEmpty() || base.endsWith(QLatin1Char('/')))
        return base + folder;
    return base + QLatin1Char('/') + folder;
}

} // namespace

// The settings object becomes the parent, so the logger is deleted with it at the latest.
Logger::Logger(QSettings *settings, LoggingWorker::StandardErrorMode mode)
    : QObject(settings), m_settings(settings)
{
    m_logFilePath = chooseLogFile();
    // An empty path means that the log folder could not be created; the worker then runs without a
    // file.
    if (m_logFilePath.isEmpty())
        m_worker = new LoggingWorker(this);
    else
        m_worker = new LoggingWorker(m_logFilePath, mode, this);
    // A long run goes on in a new file instead of growing one without bound.
    m_worker->setSizeLimit(maxLogBytes());
    // A missing setting reads as 0, and logThresholdFor decides what that means.
    const int setting = m_settings ? m_settings->value(QStringLiteral("SYSTEM/LogThreshold")).toInt() : 0;
    m_threshold.store(krsGlobals::logThresholdFor(setting));
}

Logger::~Logger() = default;

// Asks the worker first, because a long run may have moved on to another file than the one chosen
// at the start.
QString Logger::logFilePath() const
{
    return m_worker && m_worker->hasFile() ? m_worker->filePath() : m_logFilePath;
}

QString Logger::chooseLogFile()
{
    QString folder;
    if (m_settings) {
        // Joined as the folder helper of the global context joins them ("/data" + "log" is
        // "/data/log", not "/datalog").
        folder = baseAndFolder(m_settings->value(QStringLiteral("PATHS/BasePath")).toString(),
                               m_settings->value(QStringLiteral("PATHS/LogPath")).toString());
    }
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/krs/log");

    QDir dir(folder);
    // mkpath also succeeds when the folder exists already, so only a folder that cannot be made
    // ends here.
    if (!dir.mkpath(dir.absolutePath()))
        return QString();

    return LogFolder(folder).chooseFile(maxLogBytes());
}

// Reads the size limit from a setting that holds a code, not a size: 312 gives 5 * 1048576 =
// 5242880 bytes. Code 311, an unknown code and a value that is no number all give 2 MiB. If the
// key is missing, 311 is written to the settings, so the choice can be found there afterwards.
qint64 Logger::maxLogBytes()
{
    if (!m_settings)
        return 2 * MiB;
    const QString key = QStringLiteral("SYSTEM/LogReset");
    if (!m_settings->contains(key)) {
        m_settings->setValue(key, 311);
        m_settings->sync();
        return 2 * MiB;
    }
    switch (m_settings->value(key).toInt()) {
    case 312: return 5 * MiB;
    case 313: return 10 * MiB;
    case 314: return 50 * MiB;
    default: return 2 * MiB;
    }
}

void Logger::setEnabled(bool enabled)
{
    m_enabled.store(enabled);
}

QString Logger::timeStamp()
{
    // Date and time from one reading of the library clock, so they never straddle midnight.
    char time[ZWZEIT_TEXT_SIZE];
    const int64_t minutes = zwzeitNowFormatted(ZWZEIT_TIME_NANO, time);
    const int64_t dayMonthYear = zwzeitMinutesToYmd(minutes, ZWZEIT_DDMMYYYY);
    char stamp[ZWZEIT_TEXT_SIZE + 8];
    // The date arrives as one number: 7 March 2024 is 7032024, where / 1000000 gives 7 and / 10000
    // % 100 gives 703 % 100 = 3, so the stamp begins with "07.03". At most 18 characters of the
    // time follow.
    std::snprintf(stamp, sizeof stamp, "%02d.%02d %.18s", static_cast<int>(dayMonthYear / 1000000),
                  static_cast<int>(dayMonthYear / 10000 % 100), time);
    return QString::fromLatin1(stamp);
}

// Higher levels are dropped first: with a threshold of 2 a line of level 3 is left out and one of
// level 2 is written. An empty file name or a negative line number leaves out that part of the
// text.
void Logger::log(const QString &message, krsGlobals::MessageType type, const QString &fileName,
                 int line, krsGlobals::OpCodes opCode)
{
    const int level = krsGlobals::logTypeOfMessageType(type);
    // Checked first: most debug lines are never built.
    if (!m_enabled.load(std::memory_order_relaxed)
        || m_threshold.load(std::memory_order_relaxed) < level || !m_worker)
        return;

    QString text;
    text.reserve(message.size() + fileName.size() + 64);
    text += krsGlobals::logTypeShortName(level);
    text += timeStamp();
    text += QStringLiteral(": ");
    // Only status lines carry the operation code, and only they replace an empty message by a
    // fixed text.
    if (type == krsGlobals::Status) {
        text += QStringLiteral(" | ");
        text += krsGlobals::opCodeName(opCode);
        text += message.isEmpty() ? QStringLiteral("No message") : message;
    } else {
        text += message;
    }
    if (!fileName.isEmpty()) {
        // The name without its folders; one without a dot is followed by a dot (base name,
        // ".", complete suffix).
        const int slash = fileName.lastIndexOf(QLatin1Char('/'));
        const QStringRef name = fileName.midRef(slash + 1);
        text += QStringLiteral(" in ");
        text += name;
        if (!name.contains(QLatin1Char('.')))
            text += QLatin1Char('.');
    }
    if (line >= 0)
        text += QStringLiteral(" at line ") + QString::number(line);
    m_worker->write(text);
}

// A model with a text number is logged through the translation tables, and its file, line and
// operation code are then not written. Without a number its details take the place of its text
// when it has any.
void Logger::log(const InteractionModel &model)
{
    const auto type = static_cast<krsGlobals::MessageType>(model.type());
    if (model.ptxNr() > 0) {
        log(model.ptxNr(), type, model.getText(), TranslateService::LongText, model.textGroup());
        return;
    }
    const QString message = model.hasDetails() ? model.details() : model.getText();
    log(message, type, model.fileName(), model.line(),
        static_cast<krsGlobals::OpCodes>(model.opCode()));
}

void Logger::log(int ptxNr, krsGlobals::MessageType type, const QString &customText, int trType,
                 int group)
{
    // The text is looked up also for a line the threshold drops: a missing text or table is
    // an error line of its own.
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    const QString tableText = lookUp(ptxNr, group, trType != TranslateService::ShortText);
    // Gives lines such as "[177] " followed by the table's text and the custom text. If the group
    // is missing, the table's part is empty and the rest is still logged.
    log(QLatin1Char('[') + QString::number(ptxNr) + QStringLiteral("] ") + tableText + customText,
        type);
}

// Writes to the worker directly instead of through log, so the change is recorded even when the
// new threshold would drop such a line.
void Logger::changeLoggingThreshold(int threshold)
{
    m_threshold.store(threshold);
    const QString text = QStringLiteral("Information ") + timeStamp() + QStringLiteral(" : ")
        + QStringLiteral("Change logging threshold to '") + krsGlobals::logTypeName(threshold)
        + QLatin1Char('\'');
    if (m_enabled.load() && m_worker)
        m_worker->write(text);
    else
        qDebug().noquote() << LoggingWorker::maskSecrets(text);
}

// Registers a table or replaces the one of that group, whose issues are then no longer logged. The
// unique connection keeps a table that is registered twice from logging each issue twice. A null
// table is accepted and makes the group count as missing.
void Logger::addTranslateGroup(int group, TranslateService *table)
{
    TranslateService *previous = m_groups.value(group);
    if (previous && previous != table)
        disconnect(previous, &TranslateService::showIssue, this, nullptr);
    m_groups.insert(group, table);
    if (table) {
        connect(table, &TranslateService::showIssue, this,
                qOverload<const InteractionModel &>(&Logger::log), Qt::UniqueConnection);
    }
}

// A missing group costs an error line and returns an empty string. That error goes through the
// plain text overload, which looks nothing up, so it cannot lead back here.
QString Logger::lookUp(int id, int group, bool longText)
{
    const auto &groups = m_groups;
    TranslateService *table = groups.value(group);
    if (!table) {
        log(QStringLiteral("Translatator::") + (longText ? QStringLiteral("trl") : QStringLiteral("tr"))
                + QStringLiteral(" Die gesuchte TranslateGruppe(") + QString::number(group)
                + QStringLiteral(") ist nicht vorhanden."),
            krsGlobals::Error);
        return QString();
    }
    return longText ? table->trl(id) : table->tr(id);
}

QString Logger::tr(int id, int group)
{
    return lookUp(id, group, false);
}

QString Logger::trl(int id, int group)
{
    return lookUp(id, group, true);
}
