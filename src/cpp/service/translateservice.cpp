#include "service/translateservice.h"

#include <QFile>

#include <cstdio>
#include <mutex>

// Q_INIT_RESOURCE must expand at global scope.
static void initTextTableResources()
{
    Q_INIT_RESOURCE(krs_texts);
}

namespace {

// Drops the line end only; a last line without one keeps all its characters.
QByteArray withoutLineEnd(QByteArray line)
{
    while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
        line.chop(1);
    return line;
}

// A table holds one line per text, so a text that breaks its line carries a backslash and "n"
// there; what is shown gets the line break.
QString withLineBreaks(const QByteArray &line)
{
    return QString::fromUtf8(line).replace(QLatin1String("\\n"), QLatin1String("\n"));
}

const char kEmptyText[] = "";

} // namespace

TranslateService::TranslateService(const QString &tableName, const QString &textFilePath,
                                   QObject *parent)
    : QObject(parent), m_tableName(tableName), m_textFilePath(textFilePath),
      m_languageName(QStringLiteral("Deutsch"))
{
    static std::once_flag resourcesReady;
    std::call_once(resourcesReady, initTextTableResources);
    qRegisterMetaType<InteractionModel>();
}

TranslateService::~TranslateService() = default;

void TranslateService::setNewLanguage(uint language, const QString &languageName)
{
    m_language = language;
    m_languageName = languageName;
    loadTexts();
    m_loaded.storeRelease(1);
}

void TranslateService::setLanguageOnFirstUse(uint language, const QString &languageName)
{
    QMutexLocker locker(&m_loadMutex);
    m_language = language;
    m_languageName = languageName;
    m_loaded.storeRelease(0);
}

void TranslateService::loadIfNeeded()
{
    if (m_loaded.loadAcquire())
        return;
    QMutexLocker locker(&m_loadMutex);
    if (m_loaded.loadAcquire())
        return;
    loadTexts();
    // Also after a failure: a table that cannot be read is reported once, not at every text.
    m_loaded.storeRelease(1);
}

void TranslateService::setMessageTableEnabled(bool enabled)
{
    m_messageTableEnabled = enabled;
}

void TranslateService::reportLoadProblem(const QString &text)
{
    emit showIssue(InteractionModel(text, 3, QString(), -1));
}

void TranslateService::loadTexts()
{
    m_texts.clear();
    m_messageTable.fill(nullptr);
    m_rawTexts.clear();

    const QString prefix = QStringLiteral(":/pts/") + m_tableName;
    QString resource = prefix + QString::number(m_language);
    if (!QFile::exists(resource))
        resource = prefix + QLatin1Char('1');
    if (!QFile::exists(resource)) {
        reportLoadProblem(QStringLiteral("pts Fehler: Keine pts Datei ") + m_textFilePath
                          + QStringLiteral(" vorhanden."));
        return;
    }

    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        reportLoadProblem(QStringLiteral("pts Fehler: Fehler beim Öffnen der Datei(")
                          + m_textFilePath + QStringLiteral("). ")
                          + QString::number(file.error()) + QStringLiteral(": ")
                          + file.errorString());
        return;
    }

    // Split in memory: reading a resource line by line costs more than all the rest of the table.
    const QByteArray content = file.readAll();
    file.close();
    int position = 0;
    const auto atEnd = [&] { return position >= content.size(); };
    const auto readLine = [&] {
        const int end = content.indexOf('\n', position);
        const int next = end < 0 ? content.size() : end + 1;
        const QByteArray line = content.mid(position, next - position);
        position = next;
        return line;
    };

    readLine(); // the header line carries nothing the reader needs
    if (atEnd())
        return;
    const QByteArray countLine = withoutLineEnd(readLine());
    bool isNumber = false;
    const int count = countLine.trimmed().toInt(&isNumber);
    if (!isNumber || count < 1) {
        reportLoadProblem(QStringLiteral("pts Zeilen Anzal falsch:")
                          + QString::fromUtf8(countLine) + QStringLiteral(" Datei ")
                          + m_textFilePath);
        return;
    }

    // Every pair up to the end of the file counts, even beyond the announced count.
    m_texts.reserve(count);
    while (!atEnd()) {
        const QByteArray shortLine = withoutLineEnd(readLine());
        const QByteArray longLine = withoutLineEnd(readLine());
        const int id = m_texts.size();
        m_texts.append(qMakePair(withLineBreaks(shortLine), withLineBreaks(longLine)));
        if (m_messageTableEnabled && id < MessageTableSize)
            m_rawTexts.append(longLine);
    }

    if (m_messageTableEnabled && !m_rawTexts.isEmpty()) {
        // Entries the file does not hold get an empty text: the compiler formats every pointer
        // with %s and must never meet a null one.
        for (int id = 0; id < MessageTableSize; ++id)
            m_messageTable[id] = id < m_rawTexts.size() ? m_rawTexts.at(id).constData() : kEmptyText;
    }
}

QString TranslateService::missingText(qint64 id)
{
    emit showIssue(InteractionModel(QStringLiteral("ptx Fehler: Text zur id ") + QString::number(id)
                                        + QStringLiteral(" (Sprache: ") + m_languageName
                                        + QStringLiteral(") nicht vorhanden.") + m_textFilePath,
                                    4, QString(), -1));
    return QString();
}

QString TranslateService::tr(int id)
{
    loadIfNeeded();
    const auto &texts = m_texts;
    if (id < 0 || id >= texts.size())
        return missingText(id);
    return texts.at(id).first;
}

QString TranslateService::trl(int id)
{
    loadIfNeeded();
    const auto &texts = m_texts;
    if (id < 0 || id >= texts.size())
        return missingText(id);
    return texts.at(id).second;
}

int TranslateService::copyMessageTable(const char **destination, uint expectedLanguage,
                                       char *errorText, std::size_t errorTextSize) const
{
    const auto setError = [&](const QByteArray &text) {
        if (errorText && errorTextSize > 0)
            std::snprintf(errorText, errorTextSize, "%s", text.constData());
    };
    if (m_language != expectedLanguage) {
        setError(QByteArray("Falsche Sprache geladen: ") + QByteArray::number(m_language)
                 + ", erwartet: " + QByteArray::number(expectedLanguage) + '.');
        return 1;
    }
    if (!m_messageTable[0]) {
        setError("Keine Meldungstexte geladen: " + m_textFilePath.toUtf8());
        return 1;
    }
    if (!destination) {
        setError("Kein Ziel für die Meldungstexte angegeben.");
        return 1;
    }
    for (int id = 0; id < MessageTableSize; ++id)
        destination[id] = m_messageTable[id];
    return 0;
}

int TranslateService::copyMessageTable(void *service, const char **destination,
                                       uint expectedLanguage, char *errorText)
{
    if (!service) {
        if (errorText)
            std::snprintf(errorText, ErrorTextSize, "%s", "Keine Texttabelle angegeben.");
        return 1;
    }
    static_cast<TranslateService *>(service)->loadIfNeeded();
    return static_cast<const TranslateService *>(service)->copyMessageTable(
        destination, expectedLanguage, errorText, ErrorTextSize);
}
