#pragma once

#include "records/recordcatalogue.h"
#include "records/zwqobject.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstring>

// Base of the record classes of the catalogue: the type's row and the texts decoded from the
// record's text fields, one per field element, in the order of the catalogue row.
class ZWQrecordBase : public ZWQobject
{
public:
    const RecordCatalogue::RecordType &recordType() const { return *m_type; }

    // Element `index` of text field `field` (the field's position in the catalogue row);
    // empty outside the field or beyond its count.
    QString text(int field, int index = 0) const;
    // The decoded elements of a field: all of them, or as many as its count field says.
    QStringList texts(int field) const;
    // How many elements of a field are decoded: its count field (already clamped) or all.
    int decodedCount(int field) const;
    // Sets element `index` of text field `field`: the record bytes take the text in the
    // field's coding (cut to its width) and the decoded text becomes it as given. Fields and
    // elements outside the record type are left alone.
    void setText(int field, int index, const QString &text);

protected:
    explicit ZWQrecordBase(const RecordCatalogue::RecordType &type);

    // Called by the constructors of the sized record class, where getPackage is ready.
    void makeEmpty();
    void decodeTexts();
    void clearTexts();

private:
    int firstSlot(int field) const;

    const RecordCatalogue::RecordType *m_type;
    QVector<QString> m_texts;
};

// A record class of fixed size: the record bytes follow the base members.
template <int Size>
class ZWQrecord : public ZWQrecordBase
{
public:
    static constexpr int RecordSize = Size;

    using ZWQobject::getPackage;
    char *getPackage() final { return m_record; }
    int recordSize() const final { return Size; }

protected:
    enum TextDecoding { DecodeTexts, NoTextDecoding };

    // An empty record: all zero but lenc, group and number.
    explicit ZWQrecord(const RecordCatalogue::RecordType &type) : ZWQrecordBase(type)
    {
        makeEmpty();
    }
    // Copies min(lenc, Size) bytes of the command, zero-fills the rest, clamps the count
    // fields and decodes the text fields.
    ZWQrecord(const RecordCatalogue::RecordType &type, const char *command,
              TextDecoding decoding = DecodeTexts)
        : ZWQrecordBase(type)
    {
        quint32 lenc = 0;
        std::memcpy(&lenc, command, sizeof lenc);
        // The header keeps the received lenc even when it is larger than the record.
        // A whole record, the usual case, is one copy of a known length.
        if (lenc >= quint32(Size)) {
            std::memcpy(m_record, command, Size);
        } else {
            std::memcpy(m_record, command, lenc);
            std::memset(m_record + lenc, 0, Size - lenc);
        }
        if (decoding == DecodeTexts && type.fieldCount > 0)
            decodeTexts();
    }

private:
    alignas(8) char m_record[Size];
};
