#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// One icon of the icon cache: its pictures, its name (the file name up to its first "."), the
// full file name and its nominal size, always square.
//
// The pictures are kept as images, which any thread may make and read; the QIcon is built from
// them on first use in the GUI thread, since pixmaps belong there. The transfer thread makes
// and fills entries but never asks for their icon.
class IconCacheEntry
{
public:
    // From a file name, the name derived from it.
    explicit IconCacheEntry(const QString &fileName);
    // The image is the entry's picture (mode Normal, state Off).
    IconCacheEntry(const QString &fileName, const QImage &image);
    // An entry of n x n pixels without names.
    explicit IconCacheEntry(int pixels);
    // A picture of the program's own resources (a scalable one stays scalable).
    static IconCacheEntry builtIn(const QString &fileName, const QString &resourcePath);

    // Adds the file's picture; answers false when it does not decode (or is too large).
    bool addFile(const QString &fileName);
    void addImage(const QImage &image);
    void setSize(int pixels) { m_size = QSize(pixels, pixels); }

    // GUI thread only.
    QIcon icon() const;
    // Whether the entry holds any picture at all.
    bool isNull() const { return m_images.isEmpty() && m_resourcePath.isEmpty(); }
    const QList<QImage> &images() const { return m_images; }
    QList<QSize> imageSizes() const;
    QString name() const { return m_name; }
    QString fileName() const { return m_fileName; }
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }

    // The name of a file name: the part before its first ".".
    static QString nameOf(const QString &fileName);

private:
    QList<QImage> m_images;
    QString m_resourcePath;
    // Built by icon() in the GUI thread.
    mutable QIcon m_icon;
    mutable bool m_iconBuilt = false;
    QString m_name;
    QString m_fileName;
    QSize m_size;
};
