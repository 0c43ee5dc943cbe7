/*
 * Reads and writes design files and knows, per model type, the record size, the saved file's name
 * and the built-in resource. One table drives all of it: a type without a row has size 0, which
 * read reports as unknown and write refuses. Reading takes the 8-byte header first, sizes the
 * buffer from the table and not from the file, then reads the record bytes. Callers check the
 * returned status before they use the record.
 */
#include "model/designfile.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

// Q_INIT_RESOURCE must expand at global scope.
static void initDesignResources()
{
    // Registers the built-in files; when the resource sits in a static library, its paths could
    // not be opened without this call.
    Q_INIT_RESOURCE(krs_krsmods);
}

namespace {

// Reader and writer must set the same version. QDataStream is big-endian by default, so a colour
// file starts with the bytes 0, 0, 0, 4.
constexpr int StreamVersion = 16; // the Qt 5.6 stream format

struct TypeRow
{
    int type;
    int recordSize;
    const char *fileName; // nullptr: never saved
    const char *resource; // nullptr: no built-in file
};

const TypeRow Types[] = {
    {DesignFile::HardwareInfo, 112, nullptr, nullptr},
    {DesignFile::ClientConfiguration, 144, "krscon.krsmod", ":/krsmods/krsmod_krscon"},
    {DesignFile::ElementDesign, 648, "design.krsmod", ":/krsmods/krsmod_design"},
    {DesignFile::Colours, 1628, "color.krsmod", ":/krsmods/krsmod_color"},
    {DesignFile::Fonts, 1016, "font.krsmod", ":/krsmods/krsmod_font"},
    {DesignFile::Buttons, 304, "button.krsmod", ":/krsmods/krsmod_button"},
    {DesignFile::IconSet, 144, "icon.krsmod", ":/krsmods/krsmod_icon"},
    {DesignFile::Keys, 6512, "keys.krsmod", ":/krsmods/krsmod_keys"},
};

const TypeRow *row(int type)
{
    for (const TypeRow &candidate : Types) {
        if (candidate.type == type)
            return &candidate;
    }
    return nullptr;
}

} // namespace

int DesignFile::recordSize(int type)
{
    const TypeRow *found = row(type);
    return found ? found->recordSize : 0;
}

QString DesignFile::fileName(int type)
{
    const TypeRow *found = row(type);
    return found && found->fileName ? QString::fromLatin1(found->fileName) : QString();
}

QString DesignFile::builtInPath(int type)
{
    const TypeRow *found = row(type);
    if (!found || !found->resource)
        return QString();
    static const bool initialised = (initDesignResources(), true);
    Q_UNUSED(initialised)
    return QString::fromLatin1(found->resource);
}

const QVector<int> &DesignFile::builtInTypes()
{
    static const QVector<int> order = {ClientConfiguration, ElementDesign, Colours, Buttons,
                                       IconSet, Fonts, Keys};
    return order;
}

DesignFile::Content DesignFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Content content;
        content.status = OpenFailed;
        return content;
    }
    return read(&file);
}

DesignFile::Content DesignFile::read(QIODevice *device)
{
    Content content;
    QDataStream stream(device);
    stream.setVersion(StreamVersion);
    stream >> content.type >> content.count;
    if (stream.status() != QDataStream::Ok) {
        content.status = HeaderTruncated;
        // A file of 6 bytes would already have filled the type, so both fields are reset.
        content.type = 0;
        content.count = 0;
        return content;
    }
    const int size = recordSize(content.type);
    if (size == 0) {
        content.status = UnknownType;
        return content;
    }
    content.record = QByteArray(size + 1, '\0');
    if (content.count < 0) {
        content.status = NegativeCount;
        return content;
    }
    // A record longer than its type brings nothing a model would take past the record size.
    const int wanted = std::min(content.count, size);
    // readRawData returns -1 on an error, which counts as no bytes read. A colour file with count
    // 2000 is read up to 1628 bytes and is Ok; one with count 100 and 100 bytes is Ok too, and the
    // rest of the record stays zero.
    content.bytesRead = std::max(0, stream.readRawData(content.record.data(), wanted));
    content.status = content.bytesRead < wanted ? Truncated : Ok;
    // A file cut short is refused whole: a half record would keep the built-in one away.
    if (content.status == Truncated)
        content.record.clear();
    return content;
}

bool DesignFile::write(const QString &path, int type, const char *record, int count)
{
    const int size = recordSize(type);
    if (size == 0)
        return false;
    // Limits the bytes taken from the record, while the header keeps the count as given. A button
    // record with count 400 is written as 400 plus 304 bytes, and read accepts that because it
    // applies the same limit.
    const int data = qBound(0, count, size);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream stream(&file);
    stream.setVersion(StreamVersion);
    stream << qint32(type) << qint32(count);
    if (stream.writeRawData(record, data) != data || stream.status() != QDataStream::Ok) {
        // Drops the temporary file QSaveFile writes to; the target is replaced only by commit.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString DesignFile::statusText(const Content &content)
{
    switch (content.status) {
    case Ok:
        return QString();
    case OpenFailed:
        return QStringLiteral("the file cannot be opened");
    case HeaderTruncated:
        return QStringLiteral("the file is shorter than its 8-byte header");
    case UnknownType:
        return QStringLiteral("unknown model type %1").arg(content.type);
    case NegativeCount:
        return QStringLiteral("negative byte count %1, the record is empty").arg(content.count);
    case Truncated:
        return QStringLiteral("%1 of %2 record bytes present, the file is cut short")
            .arg(content.bytesRead)
            .arg(std::min(content.count, recordSize(content.type)));
    }
    return QString();
}
