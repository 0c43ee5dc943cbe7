#pragma once

#include <QImage>
#include <QString>

// The local copies of the pictures that forms show. The server names a picture; its copy lies
// in the client's file folder, and only there: a name that is absolute, climbs with "..",
// holds a backslash or NUL, or leads out of the folder through a link is refused, and without
// a folder there is no local file at all. Pictures are decoded only as PNG, JPEG, BMP or GIF,
// judged by their contents, and refused undecoded above MaxPixels. GUI thread.
class FormPicture
{
public:
    // 8192 x 8192: more than any photo a form shows, far less than a crafted file can declare.
    static constexpr qint64 MaxPixels = qint64(8192) * 8192;

    // folder + "/" + the server's name with every "~" read as "/"; empty, with the reason,
    // when the name is refused or the folder is empty.
    static QString localFile(const QString &folder, const QString &serverName, QString *reason);
    // A null image, with the reason, when the file is missing, of another format, too large
    // or broken.
    static QImage read(const QString &file, QString *reason);
};
