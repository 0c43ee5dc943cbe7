#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

class QImage;

// One icon of the icon cache: the icon, its name (the file name up to its first "."), the
// full file name and its nominal size, always square.
class IconCacheEntry
{
public:
    // From a file name, the name derived from it.
    explicit IconCacheEntry(const QString &fileName);
    IconCacheEntry(const QString &fileName, const QIcon &icon);
    // The image becomes a pixmap of the icon (mode Normal, state Off).
    IconCacheEntry(const QString &fileName, const QImage &image);
    // An entry of n x n pixels without names.
    explicit IconCacheEntry(int pixels);

    // Adds the file to the icon, without a size (mode Normal, state Off).
    void addFile(const QString &fileName);
    void addImage(const QImage &image, QIcon::Mode mode = QIcon::Normal,
                  QIcon::State state = QIcon::Off);
    void setSize(int pixels) { m_size = QSize(pixels, pixels); }

    QIcon icon() const { return m_icon; }
    QString name() const { return m_name; }
    QString fileName() const { return m_fileName; }
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }

    // The name of a file name: the part before its first ".".
    static QString nameOf(const QString &fileName);

private:
    QIcon m_icon;
    QString m_name;
    QString m_fileName;
    QSize m_size;
};
