/*
 * Turns a line-based text into rules with the records they send, and builds the bytes of those
 * records when a rule fires. load reads a file of limited size and hands it to parse, which splits
 * each line into tokens and checks the values before storing them. matches compares an arriving
 * record with one rule, and build makes an answer from a stored record, the trigger and a count.
 * Both are static and keep no state, so picking the rule and counting its firings is up to the
 * caller. They also lean on the ranges parse has checked, which a Condition or Record filled in by
 * hand would bypass.
 */
#include "demoscript.h"

#include "testrecords.h"

#include <QFile>
#include <QHash>

#include <cmath>
#include <limits>

using namespace TestRecords;

namespace {

// Files larger than this are no script a person wrote.
constexpr qint64 maxScriptBytes = 4 * 1024 * 1024;

// The flag keeps a difference the text alone loses: "=" in quotes is content, while a bare = is
// the sign a field line needs.
struct Token
{
    QByteArray text;
    bool quoted = false;
};

// Splits a line at blanks; a quoted text is one token; '#' outside quotes ends the line.
bool tokenize(const QByteArray &line, QList<Token> *tokens, QString *error)
{
    int i = 0;
    while (i < line.size()) {
        const char c = line.at(i);
        // The carriage return counts as a blank, so a script with CRLF line ends reads the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token token;
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line.at(i++);
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash before n gives a line break and before another character that
                // character itself, so \" does not close the text. At the very end of the line it
                // is kept as it stands, and the missing quote is then reported.
                if (d == '\\' && i < line.size()) {
                    const char e = line.at(i++);
                    token.text.append(e == 'n' ? '\n' : e);
                } else {
                    token.text.append(d);
                }
            }
            if (!closed) {
                *error = QStringLiteral("text without its closing quote");
                return false;
            }
            tokens->append(token);
        } else {
            // A quote opens a text only at the start of a token: a"b c" gives the two tokens a"b
            // and c". The first character is none of the stops, so at least one is taken and the
            // outer loop moves on.
            Token token;
            while (i < line.size() && line.at(i) != ' ' && line.at(i) != '\t' && line.at(i) != '\r'
                   && line.at(i) != '#')
                token.text.append(line.at(i++));
            tokens->append(token);
        }
    }
    return true;
}

// The character form is tried first: 'A' gives 65, and the step through quint8 keeps bytes above
// 127 positive. Characters left over after the digits fail the whole conversion, so 12x gives
// nothing.
std::optional<qint64> parseInteger(const QByteArray &text)
{
    if (text.size() == 3 && text.at(0) == '\'' && text.at(2) == '\'')
        return qint64(quint8(text.at(1)));
    bool ok = false;
    const qint64 value = text.startsWith("0x") ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> parseNumber(const QByteArray &text)
{
    if (const auto integer = parseInteger(text))
        return double(*integer);
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The keys serve both as the types of conditions and as the keywords of number fields. The text
// types are left out, as parse handles their different syntax itself. Returning a reference to the
// one static table lets parseCondition compare find() with end() of the same hash.
const QHash<QByteArray, DemoScript::FieldType> &numberTypes()
{
    static const QHash<QByteArray, DemoScript::FieldType> types = {
        {"u8", DemoScript::FieldType::U8},   {"i8", DemoScript::FieldType::I8},
        {"u16", DemoScript::FieldType::U16}, {"i16", DemoScript::FieldType::I16},
        {"u32", DemoScript::FieldType::U32}, {"i32", DemoScript::FieldType::I32},
        {"f32", DemoScript::FieldType::F32}, {"f64", DemoScript::FieldType::F64},
    };
    return types;
}

// Text types give 0, since their width is stated in the script and not fixed by the type.
int widthOf(DemoScript::FieldType type)
{
    switch (type) {
    case DemoScript::FieldType::U8:
    case DemoScript::FieldType::I8:
        return 1;
    case DemoScript::FieldType::U16:
    case DemoScript::FieldType::I16:
        return 2;
    case DemoScript::FieldType::U32:
    case DemoScript::FieldType::I32:
    case DemoScript::FieldType::F32:
        return 4;
    case DemoScript::FieldType::F64:
        return 8;
    case DemoScript::FieldType::Text:
    case DemoScript::FieldType::ReceivedText:
        break;
    }
    return 0;
}

// Floating types pass unchecked here, so parse tests their range itself.
bool inRange(qint64 value, DemoScript::FieldType type)
{
    switch (type) {
    case DemoScript::FieldType::U8:
        return value >= 0 && value <= 0xFF;
    case DemoScript::FieldType::I8:
        return value >= -128 && value <= 127;
    case DemoScript::FieldType::U16:
        return value >= 0 && value <= 0xFFFF;
    case DemoScript::FieldType::I16:
        return value >= -32768 && value <= 32767;
    case DemoScript::FieldType::U32:
        return value >= 0 && value <= qint64(0xFFFFFFFFu);
    case DemoScript::FieldType::I32:
        return value >= qint64(INT32_MIN) && value <= qint64(INT32_MAX);
    default:
        return true;
    }
}

// "g/10": a group letter and a number from 1 to 255.
bool parseType(const QByteArray &text, char *group, quint8 *number)
{
    if (text.size() < 3 || text.at(1) != '/' || text.at(0) < 'a' || text.at(0) > 'z')
        return false;
    bool ok = false;
    const int value = text.mid(2).toInt(&ok);
    if (!ok || value < 1 || value > 255)
        return false;
    *group = text.at(0);
    *number = quint8(value);
    return true;
}

// "i32@12=20"
bool parseCondition(const QByteArray &text, DemoScript::Condition *condition)
{
    // In "i32@12=20" the signs stand at 3 and 6, giving the type "i32", the offset "12" and the
    // value "20". At least one character is required before '@' and one between the signs.
    const int at = text.indexOf('@');
    const int is = text.indexOf('=');
    if (at < 1 || is < at + 2)
        return false;
    // Floating types are refused because a condition holds a qint64 and matches tests it for
    // equality.
    const auto type = numberTypes().find(text.left(at));
    if (type == numberTypes().end() || *type == DemoScript::FieldType::F32 || *type == DemoScript::FieldType::F64)
        return false;
    bool ok = false;
    const int offset = text.mid(at + 1, is - at - 1).toInt(&ok);
    const auto value = parseInteger(text.mid(is + 1));
    if (!ok || offset < 8 || offset > DemoScript::maxRecordSize || !value || !inRange(*value, *type))
        return false;
    condition->type = *type;
    condition->offset = offset;
    condition->value = *value;
    return true;
}

// Widening to qint64 lets matches compare the six integer types in one variable, as it holds the
// full range of u32 as well as negative values. The caller must first make sure the field lies
// within the record.
template <typename T>
qint64 read(const QByteArray &record, int offset)
{
    return qint64(field<T>(record, offset));
}

// The cast from double is defined only for values that T can hold, which parse has checked before
// storing the number.
template <typename T>
void write(QByteArray &record, int offset, double value)
{
    setField<T>(record, offset, T(value));
}

} // namespace

std::optional<DemoScript> DemoScript::parse(const QByteArray &text, QString *error)
{
    DemoScript script;
    // Field lines belong to the record of the last 'send', and nothing else may come between.
    bool inRecord = false;
    const QList<QByteArray> lines = text.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        const int lineNumber = index + 1;
        // Prefixes the line number, counted from 1, and returns the empty result, so a failing
        // check can report and leave parse in one statement.
        const auto fail = [&](const QString &what) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(what);
            return std::nullopt;
        };
        QList<Token> tokens;
        QString tokenError;
        if (!tokenize(lines.at(index), &tokens, &tokenError))
            return fail(tokenError);
        if (tokens.isEmpty())
            continue;
        // A quoted first word becomes an empty keyword, which matches no statement: "send" in
        // quotes does not start a record.
        const QByteArray keyword = tokens.first().quoted ? QByteArray() : tokens.first().text;

        if (keyword == "icon") {
            inRecord = false;
            Icon icon;
            icon.line = lineNumber;
            if (tokens.size() != 4 || tokens.at(1).text.isEmpty() || tokens.at(2).quoted || tokens.at(3).quoted)
                return fail(QStringLiteral("'icon' needs a name, a sign and a colour"));
            icon.name = tokens.at(1).text;
            const auto sign = DemoPicture::signNamed(tokens.at(2).text);
            if (!sign)
                return fail(QStringLiteral("unknown sign '%1'").arg(QString::fromUtf8(tokens.at(2).text)));
            icon.sign = *sign;
            const auto colour = parseInteger(tokens.at(3).text);
            if (!colour || *colour < 0 || *colour > 0xFFFFFF)
                return fail(QStringLiteral("the colour is a number 0xRRGGBB"));
            // 0x1b9e77 splits into red 27, green 158 and blue 119; qRgb makes the colour opaque.
            icon.colour = qRgb(int(*colour >> 16) & 0xFF, int(*colour >> 8) & 0xFF, int(*colour) & 0xFF);
            // Names are compared after tokenizing, so ok and "ok" count as the same icon.
            for (const Icon &known : qAsConst(script.m_icons)) {
                if (known.name == icon.name)
                    return fail(QStringLiteral("icon '%1' is named twice").arg(QString::fromUtf8(icon.name)));
            }
            script.m_icons.append(icon);
        } else if (keyword == "on") {
            inRecord = false;
            Rule rule;
            rule.line = lineNumber;
            if (tokens.size() >= 2 && !tokens.at(1).quoted && tokens.at(1).text == "upload") {
                // The trigger of an upload rule is the client's request c/5, so the rule carries
                // that type and matches can test its conditions like those of other rules.
                rule.upload = true;
                rule.group = 'c';
                rule.number = 5;
            } else if (tokens.size() < 2 || !parseType(tokens.at(1).text, &rule.group, &rule.number)) {
                return fail(QStringLiteral("'on' needs a record type such as e/2, or upload"));
            }
            // The key agreement and the login belong to the server itself.
            if (rule.group == 'a')
                return fail(QStringLiteral("records of group a are answered by the server itself"));
            for (int t = 2; t < tokens.size(); ++t) {
                Condition condition;
                if (tokens.at(t).quoted || !parseCondition(tokens.at(t).text, &condition))
                    return fail(QStringLiteral("condition '%1' is not type@offset=value")
                                    .arg(QString::fromUtf8(tokens.at(t).text)));
                rule.conditions.append(condition);
            }
            script.m_rules.append(rule);
        } else if (keyword == "send") {
            // A record joins the latest rule even when an icon line stands in between, because an
            // icon ends only the current record and not the rule.
            if (script.m_rules.isEmpty())
                return fail(QStringLiteral("'send' before any 'on'"));
            Record record;
            record.line = lineNumber;
            bool ok = false;
            if (tokens.size() < 3 || !parseType(tokens.at(1).text, &record.group, &record.number))
                return fail(QStringLiteral("'send' needs a record type and a size"));
            record.size = tokens.at(2).text.toInt(&ok);
            if (!ok || record.size < 8 || record.size > maxRecordSize)
                return fail(QStringLiteral("record size must lie between 8 and %1").arg(maxRecordSize));
            for (int t = 3; t < tokens.size(); ++t) {
                if (tokens.at(t).text == "utf8") {
                    record.utf8 = true;
                } else if (tokens.at(t).text.startsWith("length=")) {
                    // The number starts after the seven characters of "length=". Zero is a valid
                    // statement, as -1 is what marks a record without this option.
                    record.statedLength = tokens.at(t).text.mid(7).toInt(&ok);
                    if (!ok || record.statedLength < 0)
                        return fail(QStringLiteral("'length=' needs a number of bytes"));
                } else {
                    return fail(QStringLiteral("unknown record option '%1'").arg(QString::fromUtf8(tokens.at(t).text)));
                }
            }
            // The record is stored before its fields are known; the field lines that follow reach
            // it through last(), and inRecord tells them that it exists.
            script.m_rules.last().records.append(record);
            inRecord = true;
        } else {
            if (!inRecord)
                return fail(QStringLiteral("a field line belongs below a 'send'"));
            Record &record = script.m_rules.last().records.last();
            Field field;
            bool ok = false;
            if (keyword == "text") {
                if (tokens.size() < 5)
                    return fail(QStringLiteral("a text field needs offset, width, '=' and its text"));
                field.offset = tokens.at(1).text.toInt(&ok);
                bool widthOk = false;
                field.width = tokens.at(2).text.toInt(&widthOk);
                if (!ok || !widthOk || field.width < 1)
                    return fail(QStringLiteral("text offset and width must be numbers"));
                if (tokens.at(3).text != "=" || tokens.at(3).quoted)
                    return fail(QStringLiteral("'=' expected"));
                // The quotes decide the meaning: = "received" sends that word, while a bare
                // received with two numbers copies from the trigger. The first form has five
                // tokens, the second seven.
                if (tokens.at(4).quoted && tokens.size() == 5) {
                    field.type = FieldType::Text;
                    field.text = tokens.at(4).text;
                } else if (!tokens.at(4).quoted && tokens.at(4).text == "received" && tokens.size() == 7) {
                    field.type = FieldType::ReceivedText;
                    bool sourceOk = false;
                    bool sourceWidthOk = false;
                    // These limits cover the protocol's largest record only. The real trigger's
                    // length is unknown until the rule fires.
                    field.sourceOffset = tokens.at(5).text.toInt(&sourceOk);
                    field.sourceWidth = tokens.at(6).text.toInt(&sourceWidthOk);
                    if (!sourceOk || !sourceWidthOk || field.sourceOffset < 8 || field.sourceWidth < 1
                        || field.sourceOffset > maxRecordSize || field.sourceWidth > maxRecordSize)
                        return fail(QStringLiteral("'received' needs the offset and width of a text"));
                } else {
                    return fail(QStringLiteral("a text is a quoted text or 'received offset width'"));
                }
            } else if (numberTypes().contains(keyword)) {
                field.type = numberTypes().value(keyword);
                // Taking the width from the type lets number and text fields share the bounds
                // check at the end.
                field.width = widthOf(field.type);
                if (tokens.size() != 4 || tokens.at(2).text != "=" || tokens.at(2).quoted)
                    return fail(QStringLiteral("a number field is: type offset = value"));
                field.offset = tokens.at(1).text.toInt(&ok);
                if (!ok)
                    return fail(QStringLiteral("the offset must be a number"));
                const auto value = parseNumber(tokens.at(3).text);
                if (!value || tokens.at(3).quoted)
                    return fail(QStringLiteral("'%1' is no number").arg(QString::fromUtf8(tokens.at(3).text)));
                // Checked before any cast: a value beyond the target type has no defined conversion.
                const bool integral = field.type != FieldType::F32 && field.type != FieldType::F64;
                // For integers the order matters: the test for finite values below 9.0e15 comes
                // before the cast to qint64, and below that limit a double still holds whole
                // numbers exactly. So u8 refuses 2.5 for its fraction and 300 for its range. An
                // f32 takes NaN but refuses 1e39 and infinity, whereas an f64 takes them all.
                const bool fits = integral
                    ? std::isfinite(*value) && std::abs(*value) < 9.0e15 && *value == std::trunc(*value)
                        && inRange(qint64(*value), field.type)
                    : field.type == FieldType::F64 || std::isnan(*value)
                        || std::abs(*value) <= double(std::numeric_limits<float>::max());
                if (!fits)
                    return fail(QStringLiteral("%1 does not fit into %2").arg(*value).arg(QString::fromUtf8(keyword)));
                field.number = *value;
            } else {
                return fail(QStringLiteral("unknown statement '%1'").arg(QString::fromUtf8(keyword)));
            }
            // The header is the player's: a script only fills what follows it.
            if (field.offset < 8 || field.offset > record.size - field.width)
                return fail(QStringLiteral("field at %1 (width %2) lies outside the record's bytes 8 to %3")
                                .arg(field.offset)
                                .arg(field.width)
                                .arg(record.size - 1));
            // The field now lies wholly behind the header and inside the record: in a record of 16
            // bytes an i32 may start at 12 but not at 13. The check subtracts the width from the
            // size instead of adding it to the offset, so a huge width cannot overflow the sum.
            record.fields.append(field);
        }
    }
    // Icons alone do not make a script; at least one rule is needed.
    if (script.m_rules.isEmpty()) {
        *error = QStringLiteral("the script holds no rule");
        return std::nullopt;
    }
    // Whether a rule sends something is known only after the last line, since its 'send' lines
    // follow the 'on'. The stored line number lets the message still point at the rule.
    for (const Rule &rule : script.m_rules) {
        if (rule.records.isEmpty()) {
            *error = QStringLiteral("line %1: the rule sends nothing").arg(rule.line);
            return std::nullopt;
        }
    }
    return script;
}

std::optional<DemoScript> DemoScript::load(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return std::nullopt;
    }
    // The size is tested before readAll, so an oversized file is refused without being loaded.
    if (file.size() > maxScriptBytes) {
        *error = QStringLiteral("%1: larger than %2 bytes").arg(fileName).arg(maxScriptBytes);
        return std::nullopt;
    }
    // parse names only the line, so the file name is put in front of its message here.
    auto script = parse(file.readAll(), error);
    if (!script)
        *error = fileName + QStringLiteral(": ") + *error;
    return script;
}

// The type must agree and each condition must hold; a rule without conditions matches on the type
// alone. rule.upload is not looked at, so the caller has to keep upload rules apart from plain
// rules for c/5.
bool DemoScript::matches(const Rule &rule, const QByteArray &record)
{
    if (record.size() < 8 || groupOf(record) != rule.group || numberOf(record) != rule.number)
        return false;
    for (const Condition &condition : rule.conditions) {
        // A record too short for a condition's field simply does not match. The test must come
        // before the read below, which needs the bytes to be there.
        if (condition.offset + widthOf(condition.type) > record.size())
            return false;
        qint64 value = 0;
        switch (condition.type) {
        case FieldType::U8: value = read<quint8>(record, condition.offset); break;
        case FieldType::I8: value = read<qint8>(record, condition.offset); break;
        case FieldType::U16: value = read<quint16>(record, condition.offset); break;
        case FieldType::I16: value = read<qint16>(record, condition.offset); break;
        case FieldType::U32: value = read<quint32>(record, condition.offset); break;
        case FieldType::I32: value = read<qint32>(record, condition.offset); break;
        default: return false;
        }
        if (value != condition.value)
            return false;
    }
    return true;
}

// Starts from an empty record of the full size and writes the fields in script order, so where two
// overlap the later one wins. The stored record stays unchanged and can be built again for the
// next trigger.
QByteArray DemoScript::build(const Record &record, const QByteArray &trigger, int count)
{
    QByteArray bytes = TestRecords::record(record.group, record.number, record.size, record.utf8 ? 1 : 0);
    for (const Field &field : record.fields) {
        switch (field.type) {
        case FieldType::U8: write<quint8>(bytes, field.offset, field.number); break;
        case FieldType::I8: write<qint8>(bytes, field.offset, field.number); break;
        case FieldType::U16: write<quint16>(bytes, field.offset, field.number); break;
        case FieldType::I16: write<qint16>(bytes, field.offset, field.number); break;
        case FieldType::U32: write<quint32>(bytes, field.offset, field.number); break;
        case FieldType::I32: write<qint32>(bytes, field.offset, field.number); break;
        case FieldType::F32: write<float>(bytes, field.offset, field.number); break;
        case FieldType::F64: write<double>(bytes, field.offset, field.number); break;
        case FieldType::Text: {
            QByteArray text = field.text;
            // The replacement works on a copy, so the placeholder survives for the next firing:
            // with count 3, "Hallo {count}" becomes "Hallo 3".
            text.replace("{count}", QByteArray::number(count));
            setTextField(bytes, field.offset, field.width, text);
            break;
        }
        case FieldType::ReceivedText:
            // textField reads only what the trigger holds: a short record gives a short text.
            setTextField(bytes, field.offset, field.width, textField(trigger, field.sourceOffset, field.sourceWidth));
            break;
        }
    }
    // Written last, over the length already in the header. The bytes themselves keep their size:
    // 2392 with length=9000 yields 2392 bytes that claim 9000.
    if (record.statedLength >= 0)
        setField<quint32>(bytes, 0, quint32(record.statedLength));
    return bytes;
}
