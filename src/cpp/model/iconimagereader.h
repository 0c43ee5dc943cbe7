#pragma once

#include <QImage>
#include <QString>

class QByteArray;

// Decodes the pictures of the icon cache, from the server's bytes or from a cache file. The
// declared size is read before any pixel: a picture above MaxPixels is refused undecoded, so a
// small file cannot claim gigabytes. The decoding stops when the thread it runs in is asked to
// end. QImage only: it runs in the transfer thread too.
class IconImageReader
{
public:
    // 4096 x 4096: far above any icon, far below what a crafted file can declare.
    static constexpr qint64 MaxPixels = qint64(4096) * 4096;
    // The largest cache file read.
    static constexpr qint64 MaxFileBytes = 32 * 1024 * 1024;

    // A null image with the reason in *errorString when the data do not make a picture.
    static QImage fromData(const QByteArray &data, QString *errorString = nullptr);
    static QImage fromFile(const QString &path, QString *errorString = nullptr);
};
