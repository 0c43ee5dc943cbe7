#include "model/iconcontainer.h"

#include "model/iconimagereader.h"
#include "model/svgiconengine.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "zwzeit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QImageWriter>
#include <QPixmap>
#include <QReadLocker>
#include <QSaveFile>
#include <QSet>
#include <QSettings>
#include <QThread>
#include <QWriteLocker>

#include <algorithm>
#include <limits>
#include <memory>

// Q_INIT_RESOURCE must expand at global scope.
static void initIconResources()
{
    Q_INIT_RESOURCE(krs_icons);
}

namespace {

const QString MissingIconName = QStringLiteral("icon_fehlt");

void registerIconResources()
{
    static const bool registered = (initIconResources(), true);
    Q_UNUSED(registered)
}

// An icon that draws nothing and, unlike a null icon, keeps its place in menus: what the toolkit
// makes of a picture file that is missing, without asking the MIME database what the file is.
class BlankIconEngine : public QIconEngine
{
public:
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override {}
    QIconEngine *clone() const override { return new BlankIconEngine; } // owned by the asking icon
    QPixmap pixmap(const QSize &, QIcon::Mode, QIcon::State) override { return QPixmap(); }
    QSize actualSize(const QSize &, QIcon::Mode, QIcon::State) override { return QSize(); }
};

IconCacheEntry builtInMissingIcon()
{
    return IconCacheEntry::builtIn(MissingIconName + QStringLiteral(".png"),
                                   IconContainer::builtInPath(MissingIconName));
}

constexpr int ModelNameOffset = 8;
constexpr int ModelNameWidth = 16;
constexpr int DefaultRequestPixels = 32;
constexpr int DiskLookupPixels = 256;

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

// A character that would make a name reach outside its folder or not be one file name.
bool isUnsafeNameCharacter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
}

// The size folders that may hold a file of the entry: the one of its nominal width and, for an
// entry read from several folders, the ones its pictures came from.
QSet<int> cachedWidths(const IconCacheEntry *entry)
{
    QSet<int> widths;
    widths.insert(entry ? entry->width() : 0);
    if (entry) {
        for (const QSize &size : entry->imageSizes())
            widths.insert(size.width());
    }
    return widths;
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
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    return std::none_of(name.cbegin(), name.cend(), isUnsafeNameCharacter);
}

QSharedPointer<IconCacheEntry> IconContainer::presentEntry(const QString &name) const
{
    QReadLocker lock(&m_lock);
    if (!hasIcon(name))
        return {};
    return m_cache.value(name).entry;
}

QIcon IconContainer::icon(const QString &name)
{
    if (const auto entry = presentEntry(name))
        return entry->icon();
    const QString dir = iconDir();
    if (isSafeFileName(name) && !dir.isEmpty()) {
        auto entry = std::make_unique<IconCacheEntry>(name + QStringLiteral(".png"));
        entry->setSize(DiskLookupPixels);
        // A file that does not decode counts as absent: the icon is asked for again.
        if (entry->addFile(dir + QLatin1Char('/') + QString::number(DiskLookupPixels)
                           + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            const QIcon found = entry->icon();
            // Written back, the file would carry a new time and hide server changes from the
            // icon check.
            keepIcon(entry.release(), false);
            return found;
        }
    }
    requestIcon(name, QStringLiteral("defaultIcon"));
    // Each reading of a picture file parses it again: the built-in ones are read once.
    const auto kept = m_builtInIcons.constFind(name);
    if (kept != m_builtInIcons.constEnd())
        return *kept;
    const QString builtIn = builtInPath(name);
    const QIcon found = QFile::exists(builtIn) ? QIcon(new SvgIconEngine(builtIn)) : QIcon(); // the engine is owned by the icon
    m_builtInIcons.insert(name, found);
    return found;
}

QString IconContainer::builtInPath(const QString &name)
{
    registerIconResources();
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QIcon IconContainer::builtInIcon(const QString &name)
{
    const QString path = builtInPath(name);
    // Either engine is owned by the icon.
    return QIcon(QFile::exists(path) ? static_cast<QIconEngine *>(new SvgIconEngine(path)) : new BlankIconEngine);
}

QIcon IconContainer::iconOrMissing(const QString &name, const QString &context, bool *found)
{
    if (const auto entry = presentEntry(name)) {
        if (found)
            *found = true;
        return entry->icon();
    }
    requestIcon(name, context);
    if (found)
        *found = false;
    QSharedPointer<IconCacheEntry> missing;
    {
        QReadLocker lock(&m_lock);
        missing = m_cache.value(MissingIconName).entry;
    }
    return missing ? missing->icon() : m_missingIcon.icon();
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
    if (const auto entry = presentEntry(name))
        return entry->icon().pixmap(size);
    requestIcon(name, context, size);
    if (const auto entry = presentEntry(replacement))
        return entry->icon().pixmap(size);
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
    return it->entry->imageSizes().contains(size);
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
    // The server is asked for the part before the first "." and would answer a name the
    // receiver refuses: such a name is not asked for in any form.
    if (!isSafeFileName(name)) {
        logText(QStringLiteral("Icon '") + name
                    + QStringLiteral("' wird nicht angefragt: der Name ist als Dateiname nicht erlaubt. ")
                    + context,
                krsGlobals::Error);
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
    return keepIcon(entry, true);
}

bool IconContainer::keepIcon(IconCacheEntry *entry, bool received)
{
    QSharedPointer<IconCacheEntry> incoming(entry);
    if (!incoming)
        return false;
    const QString name = incoming->name();
    QSet<int> staleWidths;
    {
        QWriteLocker lock(&m_lock);
        auto it = m_cache.find(name);
        if (it == m_cache.end()) {
            CacheItem item;
            item.state = Present;
            item.entry = incoming;
            m_cache.insert(name, item);
        } else {
            // Files of sizes the new icon is not kept at would come back at the next start.
            if (received) {
                staleWidths = cachedWidths(it->entry.data());
                staleWidths.remove(incoming->width());
            }
            it->state = Present;
            it->entry = incoming;
        }
    }
    // Outside the write lock: the lock does not let its writer read.
    for (const int width : qAsConst(staleWidths))
        deleteCachedIconFile(width, incoming->fileName());
    emit notifyIconUpdate(name);
    if (received && isSavingEnabled()) {
        QWriteLocker lock(&m_lock);
        m_saveQueue.append(name);
    }
    return true;
}

bool IconContainer::markIconUpdated(const QString &name, QSize size, const QString &context)
{
    QSet<int> widths;
    widths.insert(size.width());
    {
        QWriteLocker lock(&m_lock);
        CacheItem &item = m_cache[name];
        if (item.entry)
            widths.unite(cachedWidths(item.entry.data()));
        item.state = NotAvailable;
    }
    emit notifyIconUpdate(name);
    log(TextNotOnServer, krsGlobals::Error, context);
    // The cache files are named with the ending; a file left behind would bring the icon back
    // as present at the next start.
    bool deleted = false;
    if (!isSafeFileName(name))
        return deleted;
    for (const int width : qAsConst(widths))
        deleted = deleteCachedIconFile(width, cacheFileName(name)) || deleted;
    return deleted;
}

void IconContainer::clearIcons()
{
    QHash<QString, QSharedPointer<IconCacheEntry>> loaded;
    // Lowered by every file read; a cache without files keeps all bits set, and the icon check
    // goes out with that time.
    quint32 oldest = std::numeric_limits<quint32>::max();
    const bool complete = readIconsFromDisk(&loaded, &oldest);
    // One step under the lock: a lookup meanwhile sees the old icons or the new ones, never an
    // empty cache (which would ask the server for icons that are on the disk).
    QWriteLocker lock(&m_lock);
    m_cache.clear();
    m_saveQueue.clear();
    // A reading cut short by the thread's end leaves no check pending.
    m_oldestIconTime = complete ? oldest : 0;
    if (complete) {
        for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
            CacheItem item;
            item.state = Present;
            item.entry = it.value();
            m_cache.insert(it.key(), item);
        }
    }
    if (!m_cache.contains(MissingIconName)) {
        CacheItem item;
        item.state = Present;
        // A new entry, not a copy of m_missingIcon: this may run in the transfer thread, and
        // the GUI thread builds that one's icon.
        item.entry = QSharedPointer<IconCacheEntry>::create(builtInMissingIcon());
        m_cache.insert(MissingIconName, item);
    }
}

bool IconContainer::readIconsFromDisk(QHash<QString, QSharedPointer<IconCacheEntry>> *loaded,
                                      quint32 *oldest) const
{
    QString dirPath;
    {
        QReadLocker lock(&m_lock);
        if (!m_modelName.isEmpty())
            dirPath = iconDirUnlocked();
    }
    if (dirPath.isEmpty() || !isSavingEnabled())
        return true;
    const QDir dir(dirPath);
    if (!dir.exists())
        return true;

    // Read without the lock, so that lookups in the GUI thread go on meanwhile.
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
            if (QThread::currentThread()->isInterruptionRequested())
                return false;
            const qint64 minutes
                = zwzeitToMinutes(file.lastModified().toSecsSinceEpoch(), nullptr);
            if (minutes >= 0 && minutes < qint64(*oldest))
                *oldest = quint32(minutes);
            QString error;
            const QImage image = IconImageReader::fromFile(file.absoluteFilePath(), &error);
            if (image.isNull()) {
                // Not present: the icon is asked for again when it is needed.
                logText(QStringLiteral("Icon-Datei im Cache nicht lesbar, das Icon wird neu "
                                       "angefragt: ")
                            + file.absoluteFilePath() + QStringLiteral(": ") + error,
                        krsGlobals::Warning);
                continue;
            }
            QSharedPointer<IconCacheEntry> &entry = (*loaded)[file.baseName()];
            if (entry)
                entry->addImage(image);
            else
                entry = QSharedPointer<IconCacheEntry>::create(file.fileName(), image);
            entry->setSize(pixels);
        }
    }
    return true;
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
    QString dir;
    {
        QReadLocker lock(&m_lock);
        if (m_saveQueue.isEmpty())
            return;
        if (!m_modelName.isEmpty())
            dir = iconDirUnlocked();
    }
    if (!dir.isEmpty() && isSafeFileName(entry.fileName())) {
        // The folder of the icon's nominal size holds one file: of several pictures the last.
        const QString folder = dir + QLatin1Char('/') + QString::number(entry.width());
        const QString path = folder + QLatin1Char('/') + entry.fileName();
        const QList<QImage> images = entry.images();
        if (!images.isEmpty() && (!QDir().mkpath(folder) || !writeIconFile(images.last(), path)))
            logText(QStringLiteral("Fehler beim Icon Speichern im Cache:") + entry.name()
                        + QStringLiteral(" in ") + path,
                    krsGlobals::Error);
    } else if (!entry.fileName().isEmpty() && !isSafeFileName(entry.fileName())) {
        logText(QStringLiteral("Icon '") + entry.fileName()
                    + QStringLiteral("' wird nicht gespeichert: der Name ist als Dateiname nicht "
                                     "erlaubt."),
                krsGlobals::Error);
    }
    QWriteLocker lock(&m_lock);
    m_saveQueue.removeAll(entry.name());
}

bool IconContainer::writeIconFile(const QImage &image, const QString &path) const
{
    // Written beside the old file and renamed over it: a cut-off write leaves the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
