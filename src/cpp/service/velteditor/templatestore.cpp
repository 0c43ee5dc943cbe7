/*
 * Keeps code templates in memory by kind, parsed from files in which a comment block with an
 * @template line names the text below it. isKnownKind records which kinds were asked for,
 * loadTemplates fills the map and getTemplates reads it, with one lock over all three. Requested
 * and loaded kinds are kept apart, so a kind once asked for stays known even when its file cannot
 * be read.
 */
#include "service/velteditor/templatestore.h"

#include "utilitys/krsglobals.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

TemplateStore::TemplateStore() : m_storeLock(new QReadWriteLock) {}

bool TemplateStore::isKnownKind(int kind)
{
    // A write lock even for the question: check and entry are one step, so of two callers at once
    // only one gets false.
    QWriteLocker locker(m_storeLock.data());
    if (m_templates.contains(kind) || m_requestedKinds.contains(kind))
        return true;
    m_requestedKinds.append(kind);
    return false;
}

void TemplateStore::loadTemplates(const QString &path)
{
    QWriteLocker locker(m_storeLock.data());
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const int kind = path.endsWith(QLatin1String("bui")) ? 1 : 0;

    QTextStream stream(&file);
    stream.setCodec(krsGlobals::serverCodec());
    const QStringList lines = stream.readAll().split(QLatin1Char('\n'));
    QString name;
    QString body;
    bool inTemplate = false;
    bool inBody = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const bool last = i == lines.size() - 1;
        if (line.startsWith(QLatin1String("//")))
            continue;
        const int marker = line.indexOf(QLatin1String("@template"));
        if (marker >= 0) {
            // The marker and the one character after it are dropped.
            name = line.mid(marker + 10);
            inTemplate = true;
        } else if (!inTemplate) {
            continue;
        }
        if (line.contains(QLatin1String("*/"))) {
            inBody = true;
        } else if (inBody) {
            const bool opensNext = line.contains(QLatin1String("/**"));
            // A body ends before the comment that opens the next template, or with the last line,
            // which still belongs to it.
            if (opensNext || last) {
                if (!opensNext)
                    body += line + QLatin1Char('\n');
                m_templates.insert(kind, qMakePair(body, name));
                name.clear();
                body.clear();
                inTemplate = false;
                inBody = false;
            } else {
                body += line + QLatin1Char('\n');
            }
        }
    }
}

QList<QPair<QString, QString>> TemplateStore::getTemplates(int editType) const
{
    QReadLocker locker(m_storeLock.data());
    if (editType == 2)
        return m_templates.values(1) + m_templates.values(0);
    return m_templates.values(0);
}
