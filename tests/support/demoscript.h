// A server program written as data: rules that say which records the test server sends when a
// record of the client arrives. The text form, one statement a line ('#' starts a comment):
//
//   on e/2 i32@12=20 u8@18=11        a rule: the trigger's type and optional field conditions
//   send g/10 2392 utf8              a record of the rule: type, size in bytes, UTF-8 texts (cms 1)
//   send g/10 2392 length=9000       a damaged record: its header states another length than
//                                    the bytes sent, as a faulty server's would
//     i32 48 = 100                   a number field: u8 i8 u16 i16 u32 i32 f32 f64, offset, value
//     text 344 2048 = "Hallo {count}"  a text field: offset, width, text; {count} is how often the
//                                    rule has fired, \" and \\ escape
//     text 280 2048 = received 112 256  the trigger's text field at 112 (width 256)
//   on upload [conditions]           a rule played when a file the client uploads has arrived
//                                    whole; its trigger is the client's request c/5 of it
//   icon ok check 0x1b9e77           an icon the server has, asked for by the client's icon
//                                    requests (c/3): its name, the sign on it (check, cross,
//                                    again, page, star, pen, minus) and its colour; the server
//                                    draws it at the size asked for and answers other names
//                                    with "not available"
//
// Numbers are decimal, 0x hexadecimal or a character in single quotes. The first rule whose
// conditions all hold answers a record.
#pragma once

#include "demopicture.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QString>

#include <optional>

class DemoScript
{
public:
    enum class FieldType { U8, I8, U16, I16, U32, I32, F32, F64, Text, ReceivedText };

    struct Condition
    {
        FieldType type = FieldType::U8;
        int offset = 0;
        qint64 value = 0;
    };

    struct Field
    {
        FieldType type = FieldType::U8;
        int offset = 0;
        int width = 0;              // texts only
        double number = 0;          // number fields
        QByteArray text;            // Text
        int sourceOffset = 0;       // ReceivedText
        int sourceWidth = 0;
    };

    struct Record
    {
        char group = 0;
        quint8 number = 0;
        int size = 0;
        bool utf8 = false;
        int statedLength = -1;      // the header's length when it lies about the size
        QList<Field> fields;
        int line = 0;
    };

    struct Icon
    {
        QByteArray name;            // UTF-8, as the script writes it
        DemoPicture::Sign sign = DemoPicture::Sign::Check;
        QRgb colour = 0;
        int line = 0;
    };

    struct Rule
    {
        char group = 0;
        quint8 number = 0;
        bool upload = false;        // played when an upload has arrived, not on a record
        QList<Condition> conditions;
        QList<Record> records;
        int line = 0;
    };

    // Records may not outgrow the largest record the protocol carries.
    static constexpr int maxRecordSize = 16384;

    // Nothing on a malformed script: *error then names the line and what is wrong.
    static std::optional<DemoScript> parse(const QByteArray &text, QString *error);
    static std::optional<DemoScript> load(const QString &fileName, QString *error);

    QList<Rule> rules() const { return m_rules; }
    QList<Icon> icons() const { return m_icons; }

    // Whether the client's record fulfils the rule's conditions.
    static bool matches(const Rule &rule, const QByteArray &record);
    // The record as sent when the rule fires for the nth time (from 1) on the given trigger.
    static QByteArray build(const Record &record, const QByteArray &trigger, int count);

private:
    QList<Rule> m_rules;
    QList<Icon> m_icons;
};
