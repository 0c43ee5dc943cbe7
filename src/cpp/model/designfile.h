#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QIODevice;

// The design file format ("*.krsmod"): a QDataStream of version 16 holding the qint32 model type,
// the qint32 byte count n and n bytes of the record as on the wire. Reading never trusts the
// count: no more than the record size of the type is read, which is all a model takes, so a
// damaged or hostile file cannot make the reader allocate more than one record.
class DesignFile
{
public:
    // The model types that have design files (GlobalContext::ContextModelType); 1 is the
    // hardware-info record, which is read but never saved.
    enum ModelType : int {
        HardwareInfo = 1,
        ClientConfiguration = 2,
        ElementDesign = 3,
        Colours = 4,
        Fonts = 6,
        Buttons = 7,
        IconSet = 8,
        Keys = 10,
    };

    enum Status {
        Ok,
        OpenFailed,     // the file could not be opened
        HeaderTruncated, // fewer than the 8 bytes of type and count
        UnknownType,    // a type without a model; nothing was read past the header
        NegativeCount,  // no data read: the record is all zero
        Truncated,      // fewer bytes than the count (or the record size): refused, so the
                        // built-in file fills in
    };

    struct Content
    {
        Status status = OpenFailed;
        qint32 type = 0;
        qint32 count = 0;
        int bytesRead = 0;
        // The record, zero-filled to at least the record size of the type plus one byte, so a
        // bytes constructor may read a whole record whatever the record's own length says.
        QByteArray record;
        // Whether the record may be installed; a negative count installs an empty, absent model.
        bool usable() const { return status == Ok || status == NegativeCount; }
    };

    // Record size of a model type, 0 for a type without a model.
    static int recordSize(int type);
    // Name of the saved file of a type ("color.krsmod"), empty for types that are not saved.
    static QString fileName(int type);
    // Resource path of the built-in design file of a type, empty for types without one.
    static QString builtInPath(int type);
    // The types with a built-in design file, in the order the start-up reads the missing ones.
    static const QVector<int> &builtInTypes();

    static Content read(const QString &path);
    // The same from an open device, read from its current position.
    static Content read(QIODevice *device);
    // Writes type, count (the record's length field) and the first count bytes of the record,
    // at most the record size of the type; false for a type without a record or when the file
    // cannot be written. The file is replaced whole or not at all: a failed write leaves the
    // previous file as it was.
    static bool write(const QString &path, int type, const char *record, int count);

    // A text for log lines: what went wrong with the file.
    static QString statusText(const Content &content);
};
