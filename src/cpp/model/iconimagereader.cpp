#include "model/iconimagereader.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QThread>

namespace {

// The image handlers pull their input through this device piece by piece; a read fails once
// the thread is asked to end, which ends the decoding with an error.
bool isThreadEnding()
{
    return QThread::currentThread()->isInterruptionRequested();
}

class InterruptibleBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        return isThreadEnding() ? -1 : QBuffer::readData(data, maxSize);
    }
};

QImage fail(QString *errorString, const QString &text)
{
    if (errorString)
        *errorString = isThreadEnding() ? QStringLiteral("Abgebrochen: der Thread wird beendet.")
                                        : text;
    return QImage();
}

} // namespace

QImage IconImageReader::fromData(const QByteArray &data, QString *errorString)
{
    InterruptibleBuffer buffer;
    buffer.setData(data);
    // Unbuffered: every read of the handler comes through readData, so an interruption is seen
    // at the next one.
    if (!buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(errorString, buffer.errorString());
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return fail(errorString, reader.canRead()
                                     ? QStringLiteral("Das Bild nennt keine Größe.")
                                     : QStringLiteral("Die Daten sind kein lesbares Bild."));
    if (qint64(declared.width()) * declared.height() > MaxPixels)
        return fail(errorString, QStringLiteral("Das Bild ist mit %1 x %2 Pixeln zu groß (höchstens "
                                                "%3 Pixel).")
                                     .arg(declared.width())
                                     .arg(declared.height())
                                     .arg(MaxPixels));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(errorString, reader.errorString());
    // A handler that reported one size and decoded another is not trusted either.
    if (qint64(image.width()) * image.height() > MaxPixels)
        return fail(errorString, QStringLiteral("Das Bild ist größer als angegeben."));
    return image;
}

QImage IconImageReader::fromFile(const QString &path, QString *errorString)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(errorString, file.errorString());
    if (file.size() > MaxFileBytes)
        return fail(errorString, QStringLiteral("Die Datei ist größer als %1 Bytes.").arg(MaxFileBytes));
    const QByteArray data = file.read(MaxFileBytes + 1);
    if (data.size() > MaxFileBytes)
        return fail(errorString, QStringLiteral("Die Datei ist größer als %1 Bytes.").arg(MaxFileBytes));
    return fromData(data, errorString);
}
