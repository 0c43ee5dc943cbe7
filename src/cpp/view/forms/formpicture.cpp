/*
 * Finds and decodes the local copy of a picture the server names. localFile turns the name into a
 * path below the file folder, or an empty string with the reason; read then checks the contents
 * and the announced size before any pixel is decoded. Both report through the optional reason
 * pointer, so callers test the result, not the text.
 */
#include "view/forms/formpicture.h"

#include "utilitys/localpath.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QStringList>

namespace {

QString refuse(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return QString();
}

QImage fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return QImage();
}

bool isDriveName(const QString &name)
{
    // Also catches a drive-relative name such as "C:x", which has no slash.
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
}

} // namespace

QString FormPicture::localFile(const QString &folder, const QString &serverName, QString *reason)
{
    if (folder.isEmpty())
        return refuse(reason, QStringLiteral("Kein Dateiordner für das Bild \"%1\".").arg(serverName));
    if (serverName.isEmpty())
        return refuse(reason, QStringLiteral("Das Bild hat keinen Namen."));
    if (serverName.contains(QChar(0)) || serverName.contains(QLatin1Char('\\')))
        return refuse(reason, QStringLiteral("Der Bildname \"%1\" enthält unzulässige Zeichen.")
                                  .arg(QString(serverName).replace(QChar(0), QLatin1Char('?'))));
    if (serverName.startsWith(QLatin1Char('/')) || isDriveName(serverName))
        return refuse(reason, QStringLiteral("Der Bildname \"%1\" ist ein absoluter Pfad.").arg(serverName));
    // The "~" is replaced before the split, so "a~..~b" is seen to climb just like "a/../b". Empty
    // parts vanish: "a~~b" becomes "a/b".
    const QString relative = QString(serverName).replace(QLatin1Char('~'), QLatin1Char('/'));
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return refuse(reason, QStringLiteral("Der Bildname \"%1\" führt aus dem Dateiordner.").arg(serverName));
    const QString file = folder + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    // Links inside the folder must not lead out of it either.
    const QString resolvedFolder = LocalPath::resolved(folder);
    // The folder itself is no picture, so a name such as "." is refused along with paths that end
    // outside.
    const QString resolvedFile = LocalPath::resolved(file);
    if (resolvedFolder.isEmpty() || resolvedFile == resolvedFolder
        || !LocalPath::isSameOrBelow(resolvedFile, resolvedFolder))
        return refuse(reason, QStringLiteral("Der Bildname \"%1\" führt aus dem Dateiordner.").arg(serverName));
    // The path is returned as built, not with its links resolved.
    return file;
}

QImage FormPicture::read(const QString &file, QString *reason)
{
    QFile device(file);
    if (!device.open(QIODevice::ReadOnly))
        return fail(reason, device.errorString());
    const QByteArray format = QImageReader::imageFormat(&device).toLower();
    static const QList<QByteArray> accepted = {"png", "jpeg", "jpg", "bmp", "gif"};
    if (!accepted.contains(format))
        return fail(reason, QStringLiteral("Die Datei ist kein Bild im Format PNG, JPEG, BMP oder GIF."));
    device.seek(0);
    QImageReader reader(&device, format);
    // Holds the reader to the format accepted above instead of letting it choose again.
    reader.setAutoDetectImageFormat(false);
    const QSize declared = reader.size();
    // Without an announced size the limit could not be checked before decoding.
    if (!declared.isValid() || declared.isEmpty())
        return fail(reason, QStringLiteral("Das Bild nennt keine Größe."));
    // Multiplied in 64 bits, as two large int sides would overflow. 8192 x 8192 just passes, 8193
    // x 8192 does not.
    if (qint64(declared.width()) * declared.height() > MaxPixels)
        return fail(reason, QStringLiteral("Das Bild ist mit %1 x %2 Pixeln zu groß (höchstens %3 Pixel).")
                                .arg(declared.width())
                                .arg(declared.height())
                                .arg(MaxPixels));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(reason, reader.errorString());
    // A decoder that announced one size and delivered another is not trusted either.
    if (qint64(image.width()) * image.height() > MaxPixels)
        return fail(reason, QStringLiteral("Das Bild ist größer als angegeben."));
    return image;
}
