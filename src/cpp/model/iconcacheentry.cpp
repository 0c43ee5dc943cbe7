#include "model/iconcacheentry.h"

#include <QImage>
#include <QPixmap>

IconCacheEntry::IconCacheEntry(const QString &fileName)
    : m_name(nameOf(fileName)), m_fileName(fileName)
{
}

IconCacheEntry::IconCacheEntry(const QString &fileName, const QIcon &icon)
    : m_icon(icon), m_name(nameOf(fileName)), m_fileName(fileName)
{
}

IconCacheEntry::IconCacheEntry(const QString &fileName, const QImage &image)
    : m_name(nameOf(fileName)), m_fileName(fileName)
{
    addImage(image);
}

IconCacheEntry::IconCacheEntry(int pixels) : m_size(pixels, pixels) {}

void IconCacheEntry::addFile(const QString &fileName)
{
    m_icon.addFile(fileName, QSize(), QIcon::Normal, QIcon::Off);
}

void IconCacheEntry::addImage(const QImage &image, QIcon::Mode mode, QIcon::State state)
{
    if (!image.isNull())
        m_icon.addPixmap(QPixmap::fromImage(image), mode, state);
}

QString IconCacheEntry::nameOf(const QString &fileName)
{
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}
