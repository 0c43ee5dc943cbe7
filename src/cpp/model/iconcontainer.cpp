#include "model/iconcontainer.h"

#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "zwzeit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QReadLocker>
#include <QSettings>
#include <QThread>
#include <QWriteLocker>

#include <limits>
#include <memory>

// Q_INIT_RESOURCE must expand at global scope.
static void initIconResources()
{
    Q_INIT_RESOURCE(krs_icons);
}

namespace {

const QString MissingIconName = QStringLiteral("icon_fehlt");

IconCacheEntry builtInMissingIcon()
{
    initIconResources();
    return IconCacheEntry(MissingIconName + QStringLiteral(".png"),
                          QIcon(QStringLiteral(":/icons/") + MissingIconName));
}

constexpr int ModelNameOffset = 8;
constexpr int ModelNameWidth = 16;
constexpr int DefaultRequestPixels = 32;
constexpr int DiskLookupPixels = 256;
constexpr int ProbePixels = 20;

constexpr int TextNoName = 154;
constexpr int TextNoModel = 155;
constexpr int TextCannotDelete = 156;
constexpr int TextModelChanged = 159;
constexpr int TextRequested = 161;
constexpr int TextNotOnServer = 163;

// The file the disk cache keeps for an icon name.
QString cacheFileName(const QString &name)
{
    return name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? name
                                                                         : name + QStringLiteral(".png");
}

} // namespace

IconContainer::IconContainer(const ZWQbcsmodico *iconModel, const QString &basePath,
                             Logger *logger, QSettings *settings, QObject *parent)
    : QObject(parent), m_basePath(basePath), m_logger(logger), m_settings(settings),
      m_missingIcon(builtInMissingIcon())
{
    isSavingEnabled();
    setIconModel(iconModel);
}

IconContainer::~IconContainer() = default;

void IconContainer::setIconModel(const ZWQbcsmodico *iconModel)
{
    QString name;
    QByteArray field(ModelNameWidth, '\0');
    if (iconModel) {
        const char *bytes = iconModel->getPackage() + ModelNameOffset;
        field = QByteArray(bytes, int(qstrnlen(bytes, ModelNameWidth)));
        field.append(QByteArray(ModelNameWidth - field.size(), '\0'));
        name = krsGlobals::readTextField(bytes, ModelNameWidth);
        krsGlobals::chopTrailingSpaces(name);
    }

    QString oldName;
    bool renew = false;
    {
        QWriteLocker lock(&m_lock);
        oldName = m_modelName;
        renew = m_iconModel && name != m_modelName;
        m_iconModel = iconModel;
        m_modelName = name;
        m_modelNameField = field;
    }
    if (!name.isEmpty() && !isSafeFileName(name))
        logText(QStringLiteral("Das Iconmodel '") + name
                    + QStringLiteral("' ist als Ordnername nicht erlaubt; der Icon-Cache auf der "
                                     "Platte wird nicht benutzt."),
                krsGlobals::Error);
    if (renew) {
        log(TextModelChanged, krsGlobals::Information, oldName + QStringLiteral(" M2 = ") + name);
        renewAllIcons();
    }
}

QString IconContainer::iconModelName() const
{
    QReadLocker lock(&m_lock);
    return m_modelName;
}

QByteArray IconContainer::iconModelNameField() const
{
    QReadLocker lock(&m_lock);
    return m_modelNameField;
}

QString IconContainer::modelNameUnlocked() const
{
    return m_modelName;
}

QString IconContainer::iconDir() const
{
    QReadLocker lock(&m_lock);
    return iconDirUnlocked();
}

QString IconContainer::iconDirUnlocked() const
{
    if (!m_modelName.isEmpty() && !isSafeFileName(m_modelName))
        return QString();
    return m_basePath + QLatin1Char('/') + m_modelName;
}

bool IconContainer::isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20
            || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QIcon IconContainer::icon(const QString &name)
{
    {
        QReadLocker lock(&m_lock);
        if (hasIcon(name))
            return m_cache.value(name).entry->icon();
    }
    const QString dir = iconDir();
    if (isSafeFileName(name) && !dir.isEmpty()) {
        auto entry = std::make_unique<IconCacheEntry>(name + QStringLiteral(".png"));
        entry->setSize(DiskLookupPixels);
        entry->addFile(dir + QLatin1Char('/') + QString::number(DiskLookupPixels)
                       + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!entry->icon().pixmap(ProbePixels).isNull()) {
            const QIcon found = entry->icon();
            insertIcon(entry.release());
            return found;
        }
    }
    requestIcon(name, QStringLiteral("defaultIcon"));
    const QString builtIn = QStringLiteral(":/icons/") + name;
    return QFile::exists(builtIn) ? QIcon(builtIn) : QIcon();
}

QIcon IconContainer::iconOrMissing(const QString &name, const QString &context, bool *found)
{
    {
        QReadLocker lock(&m_lock);
        if (hasIcon(name)) {
            if (found)
                *found = true;
            return m_cache.value(name).entry->icon();
        }
    }
    requestIcon(name, context);
    if (found)
        *found = false;
    QReadLocker lock(&m_lock);
    const CacheItem missing = m_cache.value(MissingIconName);
    if (missing.entry)
        return missing.entry->icon();
    return m_missingIcon.icon();
}

QIcon IconContainer::iconWithContext(const QString &name, const QString &context)
{
    return iconOrMissing(name, context);
}

QIcon IconContainer::elementIcon(const QString &name, const ZWQobject *record, int elementNumber,
                                 bool *found)
{
    QString context;
    if (record)
        context = krsGlobals::commandName(uchar(record->cmgr()), record->cmd());
    context += QStringLiteral(", evnr = ") + QString::number(elementNumber);
    return iconOrMissing(name, context, found);
}

QPixmap IconContainer::replacementPixmap(const QString &name, const QString &replacement,
                                         const QString &context, QSize size)
{
    {
        QReadLocker lock(&m_lock);
        const CacheItem item = m_cache.value(name);
        if (item.state == Present && item.entry)
            return item.entry->icon().pixmap(size);
    }
    requestIcon(name, context, size);
    {
        QReadLocker lock(&m_lock);
        const CacheItem item = m_cache.value(replacement);
        if (item.state == Present && item.entry)
            return item.entry->icon().pixmap(size);
    }
    return icon(replacement)
        .pixmap(size)
        .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon IconContainer::overlapedIcon(const QString &background, const QString &foreground,
                                   QSize size)
{
    if (size.isEmpty())
        size = QSize(DefaultRequestPixels, DefaultRequestPixels);
    const QImage back = replacementPixmap(background, QStringLiteral("blank_b00"),
                                          QStringLiteral("IconContainer::overlapedIcon, BG"),
                                          size)
                            .toImage();
    const QImage front = replacementPixmap(foreground, QStringLiteral("fehlt"),
                                           QStringLiteral("IconContainer::overlapedIcon, FG"),
                                           size)
                             .toImage();
    QImage result(front.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return QIcon();
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(result.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0,
                      back.scaled(front.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    painter.drawImage(0, 0, front);
    painter.end();
    return QIcon(QPixmap::fromImage(result));
}

bool IconContainer::hasIcon(const QString &name, QSize size) const
{
    QReadLocker lock(&m_lock);
    if (m_modelName.isEmpty() || name.isEmpty())
        return false;
    const auto it = m_cache.constFind(name);
    if (it == m_cache.constEnd() || it->state != Present || !it->entry)
        return false;
    if (size.isEmpty())
        return true;
    return it->entry->icon().availableSizes(QIcon::Normal, QIcon::Off).contains(size);
}

IconContainer::IconState IconContainer::iconState(const QString &name) const
{
    QReadLocker lock(&m_lock);
    return m_cache.value(name).state;
}

bool IconContainer::requestIcon(const QString &name, const QString &context, QSize size)
{
    if (name.isEmpty()) {
        log(TextNoName, krsGlobals::Error, context);
        return false;
    }
    {
        QWriteLocker lock(&m_lock);
        if (m_modelName.isEmpty()) {
            lock.unlock();
            log(TextNoModel, krsGlobals::Error,
                QLatin1Char('\'') + name + QStringLiteral("'' ") + context);
            return false;
        }
        const IconState state = m_cache.value(name).state;
        if (state == NotAvailable)
            return false;
        if (state == Requested || state == Present)
            return true;
        CacheItem item;
        item.state = Requested;
        item.entry = QSharedPointer<IconCacheEntry>::create(qMax(0, size.width()));
        m_cache.insert(name, item);
    }
    if (size.isEmpty())
        size = QSize(DefaultRequestPixels, DefaultRequestPixels);
    log(TextRequested, krsGlobals::Information,
        QStringLiteral(" size = ") + QString::number(size.width()) + QStringLiteral(" '") + name
            + QStringLiteral("' ") + context);
    emit notifyNeedIcon(name, size);
    return true;
}

bool IconContainer::insertIcon(IconCacheEntry *entry)
{
    QSharedPointer<IconCacheEntry> incoming(entry);
    if (!incoming)
        return false;
    const QString name = incoming->name();
    int replacedWidth = -1;
    {
        QWriteLocker lock(&m_lock);
        auto it = m_cache.find(name);
        if (it == m_cache.end()) {
            CacheItem item;
            item.state = Present;
            item.entry = incoming;
            m_cache.insert(name, item);
        } else {
            const int oldWidth = it->entry ? it->entry->width() : 0;
            it->state = Present;
            if (incoming->width() != oldWidth)
                replacedWidth = oldWidth;
            it->entry = incoming;
        }
    }
    // Outside the write lock: the lock does not let its writer read.
    if (replacedWidth >= 0)
        deleteCachedIconFile(replacedWidth, incoming->fileName());
    emit notifyIconUpdate(name);
    if (isSavingEnabled()) {
        QWriteLocker lock(&m_lock);
        m_saveQueue.append(name);
    }
    return true;
}

bool IconContainer::markIconUpdated(const QString &name, QSize size, const QString &context)
{
    {
        QWriteLocker lock(&m_lock);
        m_cache[name].state = NotAvailable;
    }
    emit notifyIconUpdate(name);
    log(TextNotOnServer, krsGlobals::Error, context);
    return deleteCachedIconFile(size.width(), cacheFileName(name));
}

void IconContainer::clear()
{
    QWriteLocker lock(&m_lock);
    m_cache.clear();
    m_saveQueue.clear();
}

void IconContainer::clearIcons()
{
    clear();
    loadIconsFromDisk();
    QWriteLocker lock(&m_lock);
    m_saveQueue.clear();
    if (!m_cache.contains(MissingIconName)) {
        CacheItem item;
        item.state = Present;
        item.entry = QSharedPointer<IconCacheEntry>::create(m_missingIcon);
        m_cache.insert(MissingIconName, item);
    }
}

void IconContainer::loadIconsFromDisk()
{
    QWriteLocker lock(&m_lock);
    // No icon file read means no check pending (0), never the search's start value.
    m_oldestIconTime = 0;
    const QString dirPath = iconDirUnlocked();
    if (m_modelName.isEmpty() || dirPath.isEmpty() || !isSavingEnabled())
        return;
    const QDir dir(dirPath);
    if (!dir.exists())
        return;
    const QFileInfoList sizeFolders
        = dir.entryInfoList(QDir::Dirs | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &sizeFolder : sizeFolders) {
        bool numeric = false;
        int pixels = sizeFolder.fileName().toInt(&numeric);
        if (!numeric)
            pixels = 0;
        const QFileInfoList files = QDir(sizeFolder.absoluteFilePath())
                                        .entryInfoList(QDir::Files | QDir::Readable, QDir::Type);
        for (const QFileInfo &file : files) {
            const qint64 minutes
                = zwzeitToMinutes(file.lastModified().toSecsSinceEpoch(), nullptr);
            if (minutes >= 0 && (m_oldestIconTime == 0 || minutes < qint64(m_oldestIconTime)))
                m_oldestIconTime = quint32(minutes);
            const QImage image(file.absoluteFilePath());
            const QString name = file.baseName();
            auto it = m_cache.find(name);
            if (it != m_cache.end() && it->entry) {
                it->entry->addImage(image);
                it->entry->setSize(pixels);
                it->state = Present;
            } else {
                CacheItem item;
                item.state = Present;
                item.entry = QSharedPointer<IconCacheEntry>::create(file.fileName(), image);
                item.entry->setSize(pixels);
                m_cache.insert(name, item);
            }
        }
    }
}

void IconContainer::renewAllIcons()
{
    QStringList before;
    {
        QReadLocker lock(&m_lock);
        before = m_cache.keys();
    }
    clearIcons();
    QStringList now;
    {
        QReadLocker lock(&m_lock);
        now = m_cache.keys();
    }
    for (const QString &name : qAsConst(now))
        before.removeAll(name);
    for (const QString &name : qAsConst(now))
        emit notifyIconUpdate(name);
    for (const QString &name : qAsConst(before)) {
        emit notifyIconUpdate(name);
        requestIcon(name, QStringLiteral("alle Erneuern"),
                    QSize(DiskLookupPixels, DiskLookupPixels));
    }
}

void IconContainer::updateAllIcons(int pixelSize)
{
    if (pixelSize < 1) {
        logText(QStringLiteral("Frage alle icons an."), krsGlobals::Information);
        pixelSize = DiskLookupPixels;
    } else {
        logText(QStringLiteral("Frage alle icons der Größe size an. size = ")
                    + QString::number(pixelSize),
                krsGlobals::Information);
    }
    QStringList names;
    {
        QReadLocker lock(&m_lock);
        names = m_cache.keys();
    }
    for (const QString &name : qAsConst(names))
        emit notifyNeedIcon(name, QSize(pixelSize, pixelSize));
}

bool IconContainer::isSavingEnabled() const
{
    // The settings belong to the GUI thread; other threads see the value it read last.
    if (m_settings && QThread::currentThread() == thread())
        m_savingEnabled.store(
            m_settings->value(QStringLiteral("CACHE/CacheAllowed"), false).toBool());
    return m_savingEnabled.load();
}

void IconContainer::emitSaveIconsEnabled()
{
    emit notifySaveIconsEnabled(isSavingEnabled());
}

bool IconContainer::saveIconsToCache(int n)
{
    QStringList names;
    {
        QReadLocker lock(&m_lock);
        names = m_saveQueue.mid(0, n);
    }
    for (const QString &name : qAsConst(names)) {
        QSharedPointer<IconCacheEntry> entry;
        {
            QReadLocker lock(&m_lock);
            if (hasIcon(name))
                entry = m_cache.value(name).entry;
        }
        if (entry) {
            saveIconToCache(*entry);
        } else {
            // Nothing to write (the icon went missing meanwhile): it must not keep the queue
            // from ever running empty.
            QWriteLocker lock(&m_lock);
            m_saveQueue.removeAll(name);
        }
    }
    QReadLocker lock(&m_lock);
    return m_saveQueue.isEmpty();
}

void IconContainer::saveIconToCache(const IconCacheEntry &entry)
{
    if (!isSavingEnabled())
        return;
    QWriteLocker lock(&m_lock);
    if (m_saveQueue.isEmpty())
        return;
    const QString dir = iconDirUnlocked();
    if (!dir.isEmpty() && !m_modelName.isEmpty() && isSafeFileName(entry.fileName())) {
        const QString folder = dir + QLatin1Char('/') + QString::number(entry.width());
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + entry.fileName();
        const QList<QSize> sizes = entry.icon().availableSizes(QIcon::Normal, QIcon::Off);
        for (const QSize &size : sizes) {
            if (!entry.icon().pixmap(size).toImage().save(path, "PNG"))
                logText(QStringLiteral("Fehler beim Icon Speichern im Cache:") + entry.name()
                            + QStringLiteral(" in ") + path,
                        krsGlobals::Error);
        }
    } else if (!entry.fileName().isEmpty() && !isSafeFileName(entry.fileName())) {
        logText(QStringLiteral("Icon '") + entry.fileName()
                    + QStringLiteral("' wird nicht gespeichert: der Name ist als Dateiname nicht "
                                     "erlaubt."),
                krsGlobals::Error);
    }
    m_saveQueue.removeAll(entry.name());
}

bool IconContainer::deleteCachedIconFile(int width, const QString &fileName)
{
    if (!isSavingEnabled())
        return false;
    QString dir;
    {
        QReadLocker lock(&m_lock);
        if (m_modelName.isEmpty())
            return false;
        dir = iconDirUnlocked();
    }
    if (dir.isEmpty() || !isSafeFileName(fileName))
        return false;
    const QString folder = dir + QLatin1Char('/') + QString::number(width);
    QFile file(folder + QLatin1Char('/') + fileName);
    if (!QFileInfo(folder).isDir() || !file.exists())
        return false;
    if (file.remove())
        return true;
    log(TextCannotDelete, krsGlobals::Error,
        file.fileName() + QStringLiteral(": ") + file.errorString());
    return false;
}

int IconContainer::saveQueueCount() const
{
    QReadLocker lock(&m_lock);
    return m_saveQueue.count();
}

quint32 IconContainer::oldestIconTime() const
{
    QReadLocker lock(&m_lock);
    return m_oldestIconTime;
}

void IconContainer::setOldestIconTime(quint32 minutes)
{
    QWriteLocker lock(&m_lock);
    m_oldestIconTime = minutes;
}

void IconContainer::log(int textNumber, int type, const QString &text) const
{
    if (m_logger)
        m_logger->log(textNumber, krsGlobals::MessageType(type), text);
}

void IconContainer::logText(const QString &text, int type) const
{
    if (m_logger)
        m_logger->log(text, krsGlobals::MessageType(type));
}
