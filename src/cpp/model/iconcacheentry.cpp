/*
 * Gathers decoded images and turns them into one QIcon on demand: adding an image marks the built
 * icon stale, and the next icon() call rebuilds it. The entry holds no lock, so no thread may add
 * a picture while another reads the same entry.
 */
#include "model/iconcacheentry.h"

#include "model/iconimagereader.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QThread>

IconCacheEntry::IconCacheEntry(const QString &fileName)
    : m_name(nameOf(fileName)), m_fileName(fileName)
{
}

IconCacheEntry::IconCacheEntry(const QString &fileName, const QImage &image)
    : m_name(nameOf(fileName)), m_fileName(fileName)
{
    addImage(image);
}

IconCacheEntry::IconCacheEntry(int pixels) : m_size(pixels, pixels) {}

IconCacheEntry IconCacheEntry::builtIn(const QString &fileName, const QString &resourcePath)
{
    IconCacheEntry entry(fileName);
    entry.m_resourcePath = resourcePath;
    return entry;
}

bool IconCacheEntry::addFile(const QString &fileName)
{
    const QImage image = IconImageReader::fromFile(fileName);
    addImage(image);
    return !image.isNull();
}

void IconCacheEntry::addImage(const QImage &image)
{
    // A null image in the list would make isNull() answer false for an entry with nothing to show.
    if (image.isNull())
        return;
    m_images.append(image);
    m_iconBuilt = false;
}

QIcon IconCacheEntry::icon() const
{
    Q_ASSERT(QCoreApplication::instance()
             && QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!m_iconBuilt) {
        // Starting from a fresh icon keeps a rebuild from adding the earlier pictures twice.
        m_icon = m_resourcePath.isEmpty() ? QIcon() : QIcon(m_resourcePath);
        for (const QImage &image : m_images)
            m_icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
        m_iconBuilt = true;
    }
    return m_icon;
}

QList<QSize> IconCacheEntry::imageSizes() const
{
    QList<QSize> sizes;
    for (const QImage &image : m_images)
        sizes.append(image.size());
    return sizes;
}

QString IconCacheEntry::nameOf(const QString &fileName)
{
    // The first dot counts, not the last: "a.b.png" gives "a", and ".png" gives an empty name.
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}
