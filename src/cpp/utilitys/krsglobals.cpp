/*
 * Converts between Qt values and the fixed-width fields of server records, and turns codes into
 * printable names. Field text in the server's code page passes through toServerBytes or
 * fromServerBytes, which read the current codec from one atomic pointer that setServerCodec
 * replaces. Until that first succeeds, a fallback codec serves the conversions. The UTF-8 field
 * functions bypass this codec. The naming functions use constant tables, a switch or the record
 * catalogue.
 */
#include "utilitys/krsglobals.h"

#include "records/bchcmd.h"
#include "records/recordcatalogue.h"
#include "zwcc.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QSize>
#include <QTextCodec>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

namespace krsGlobals {
namespace {

// Code pages that read and write bytes below 0x80 as ASCII whatever stands around them (unlike
// UTF-7 or ISO-2022, which shift on such bytes): their ASCII text is converted without the
// codec, which opens a converter of its own for every call. Decided once per codec, since an
// ICU codec looks its number up by name on every mibEnum().
bool keepsAscii(const QTextCodec *codec)
{
    // These are IANA character set numbers: UTF-8 is 106, and ISO-8859-15, the start-up page, is
    // 111. A codec not listed still converts correctly, only without the shortcut.
    const int mib = codec->mibEnum();
    return mib == 3 || (mib >= 4 && mib <= 13) || mib == 106 || (mib >= 109 && mib <= 112)
        || (mib >= 2250 && mib <= 2258);
}

// Keeps the codec and its ASCII property together, so one atomic load yields a matching pair.
struct ServerCodec
{
    QTextCodec *codec;
    bool keepsAscii;
};

// One entry per codec ever chosen, never moved or freed, so a plain atomic pointer to one is
// enough for readers in other threads while the GUI thread replaces it (Qt never frees codecs).
const ServerCodec *internCodec(QTextCodec *codec)
{
    static QMutex mutex;
    // A deque leaves its elements in place on push_back. A vector could move them and leave
    // g_serverCodec pointing at freed memory.
    static std::deque<ServerCodec> codecs;
    QMutexLocker locker(&mutex);
    for (const ServerCodec &known : codecs) {
        // Choosing a known codec again reuses its entry, so the list grows only with distinct
        // codecs.
        if (known.codec == codec)
            return &known;
    }
    // A null codec gets an entry too, with the ASCII property false; the converters test for it
    // and use Latin-1.
    codecs.push_back({codec, codec != nullptr && keepsAscii(codec)});
    return &codecs.back();
}

std::atomic<const ServerCodec *> g_serverCodec{nullptr};

// Until the server codec is first set, fields are converted with the start-up code page.
const ServerCodec &effectiveServerCodec()
{
    if (const ServerCodec *codec = g_serverCodec.load(std::memory_order_acquire))
        return *codec;
    // Not stored in g_serverCodec, so serverCodec() still returns null while this fallback is in
    // use.
    static const ServerCodec *const fallback = internCodec(QTextCodec::codecForName("ISO-8859-15"));
    return *fallback;
}

bool isAscii(const char *bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        // Without the cast, a signed char such as 0xE4 would be -28 and pass as ASCII.
        if (uchar(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

struct MaskName
{
    quint64 mask;
    const char *name;
};

// Table order is the order of the names in the text gcmdFunctionsText builds.
constexpr MaskName kCommandFunctions[] = {
    {BCG_CMD_FKT_WSE, "BCG_CMD_FKT_WSE"}, {BCG_CMD_FKT_WHI, "BCG_CMD_FKT_WHI"},
    {BCG_CMD_FKT_WSH, "BCG_CMD_FKT_WSH"}, {BCG_CMD_FKT_WDL, "BCG_CMD_FKT_WDL"},
    {BCG_CMD_FKT_WIN, "BCG_CMD_FKT_WIN"}, {BCG_CMD_FKT_LSE, "BCG_CMD_FKT_LSE"},
    {BCG_CMD_FKT_LHI, "BCG_CMD_FKT_LHI"}, {BCG_CMD_FKT_LSH, "BCG_CMD_FKT_LSH"},
    {BCG_CMD_FKT_DLE, "BCG_CMD_FKT_DLE"}, {BCG_CMD_FKT_DEE, "BCG_CMD_FKT_DEE"},
    {BCG_CMD_FKT_DLA, "BCG_CMD_FKT_DLA"}, {BCG_CMD_FKT_DZF, "BCG_CMD_FKT_DZF"},
    // Bit 0x80 lies inside the layout mask but has no name: alone it lists nothing.
    {BCG_CMD_FKT_DZL, "BCG_CMD_FKT_DZL"}, {BCG_CMD_FKT_LAY & ~quint64(0x80), "BCG_CMD_FKT_LAY"},
    {BCG_CMD_FKT_REF, "BCG_CMD_FKT_REF"},
};

// The position gives the value, counted from 1: a name inserted in the middle would rename all
// that follow.
constexpr const char *kElementFunctions[] = {
    "BCG_CME_FKT_HSO", "BCG_CME_FKT_VSO", "BCG_CME_FKT_HSA", "BCG_CME_FKT_VSA",
    "BCG_CME_FKT_SUC", "BCG_CME_FKT_SUG", "BCG_CME_FKT_TIM", "BCG_CME_FKT_MEA",
};

constexpr const char *kGrowModes[] = {
    "BCG_LAY_GRO_MAN", "BCG_LAY_GRO_FIP", "BCG_LAY_GRO_WRC", "BCG_LAY_GRO_WRP",
};

constexpr const char *kLayoutTypes[] = {
    "BCG_LAY_TYP_HOR", "BCG_LAY_TYP_HOZ", "BCG_LAY_TYP_VER",  "BCG_LAY_TYP_VEZ", "BCG_LAY_TYP_ABS",
    "BCG_LAY_TYP_LIH", "BCG_LAY_TYP_LIV", "BCG_LAY_TYP_FREI", "BCG_LAY_TYP_TBH", "BCG_LAY_TYP_TBV",
    "BCG_LAY_TYP_TBN", "BCG_LAY_TYP_TBE", "BCG_LAY_TYP_GRI",  "BCG_LAY_TYP_GRA",
};

struct LogTypeNames
{
    const char *shortName;
    const char *longName;
};

// Indexed directly by log type, so entries must stay in the order of those constants. The trailing
// blank is part of each name.
constexpr LogTypeNames kLogTypes[] = {
    {"F ", "Fehler "}, {"W ", "Warnung "}, {"I ", "Information "},
    {"U ", "UpdateService "}, {"D ", "Debug "},
};

// names[value - first], or the value in decimal outside the table.
template <size_t N>
QString nameOrNumber(const char *const (&names)[N], int first, int value)
{
    // Computed in 64 bits because the smallest int minus 1 would overflow. With first 1 and the 14
    // layout types, value 3 reads index 2, while value 15 gives index 14 and comes back as "15".
    const qint64 index = qint64(value) - first;
    if (index >= 0 && index < qint64(N))
        return QString::fromLatin1(names[index]);
    return QString::number(value);
}

// Converts a minute count of the library calendar through the typed field conversion: from a
// 4-byte 'u' field into a field of the given letter and length in a blank 10-byte buffer.
QString minutesText(quint32 minutes, char letter, int length)
{
    // The length passed in may be at most 10, the size of this buffer.
    char buffer[10];
    std::memset(buffer, ' ', sizeof buffer);
    ZwccField source{1, 4, 'u', 0, {0, 0}};
    ZwccField destination{1, quint32(length), letter, 0, {0, 0}};
    if (zwccConvertChecked(&source, &destination, &minutes, sizeof minutes, buffer, sizeof buffer)
        != ZWCC_OK)
        return QString();
    // The buffer has no terminating NUL, so the length must be given.
    return QString::fromLatin1(buffer, length);
}

} // namespace

// Returns the bytes before the first NUL, or the full width without one, less trailing blanks.
// "AB", two blanks, a NUL and two more bytes in a field of width 7 give first 4, then 2.
int fieldLength(const char *source, int width)
{
    if (!source || width <= 0)
        return 0;
    const void *nul = std::memchr(source, 0, size_t(width));
    int length = nul ? int(static_cast<const char *>(nul) - source) : width;
    while (length > 0 && source[length - 1] == ' ')
        --length;
    return length;
}

void writeTextField(const QString &text, char *destination, int width)
{
    if (!destination || width <= 0)
        return;
    // Cutting to width characters first spares converting text that cannot fit. The byte count is
    // limited again below, since one character may take several bytes.
    const QByteArray bytes = toServerBytes(text.left(width));
    const int n = std::min(bytes.size(), width);
    std::memcpy(destination, bytes.constData(), size_t(n));
    // Text that fills the field gets no NUL, which fieldLength accepts. In a shorter one the bytes
    // behind the NUL keep their old content.
    if (n < width)
        destination[n] = 0;
}

// Returns the bytes written plus one: 5 bytes in a field of 10 give 6, a full field gives 11. An
// unusable destination gives 1, like an empty text.
int writeTextFieldUtf8(const QString &text, char *destination, int width)
{
    if (!destination || width <= 0)
        return 1;
    const QByteArray bytes = text.toUtf8();
    const int n = std::min(bytes.size(), width);
    std::memcpy(destination, bytes.constData(), size_t(n));
    if (n < width)
        destination[n] = 0;
    return n + 1;
}

void writeBlankPaddedField(const QString &text, char *destination, int width)
{
    if (!destination || width <= 0)
        return;
    const QByteArray bytes = toServerBytes(text);
    // Like strncpy: the text ends at its first NUL.
    const int length = int(qstrnlen(bytes.constData(), uint(bytes.size())));
    const int n = std::min(length, width);
    std::memcpy(destination, bytes.constData(), size_t(n));
    // Blanks fill the rest and no NUL is written: "AB" in width 6 is followed by four blanks.
    std::memset(destination + n, ' ', size_t(width - n));
}

void packTextFields(char *destination, const QString &text1, int width1, const QString &text2,
                    int width2, const QString &text3, int width3, const QString &text4, int width4)
{
    if (!destination)
        return;
    // A negative width would move the start of the following fields backwards.
    width1 = std::max(width1, 0);
    width2 = std::max(width2, 0);
    writeBlankPaddedField(text1, destination, width1);
    writeBlankPaddedField(text2, destination + width1, width2);
    // The first width of 0 or less from here on ends the packing, so text4 is dropped along with
    // text3 even if width4 is positive.
    if (width3 <= 0)
        return;
    writeBlankPaddedField(text3, destination + width1 + width2, width3);
    if (width4 <= 0)
        return;
    writeBlankPaddedField(text4, destination + width1 + width2 + width3, width4);
}

QString readTextField(const char *source, int width)
{
    return fromServerBytes(source, fieldLength(source, width));
}

// The width counts bytes, so a character outside ASCII uses up more than one.
QString readTextFieldUtf8(const char *source, int width)
{
    return QString::fromUtf8(source, fieldLength(source, width));
}

void chopTrailingSpaces(QString &text)
{
    int length = text.size();
    // isSpace() also matches tabs and line breaks, whereas fieldLength strips only the blank.
    while (length > 0 && text.at(length - 1).isSpace())
        --length;
    text.truncate(length);
}

bool setServerCodec(const QByteArray &name)
{
    QTextCodec *codec = QTextCodec::codecForName(name);
    // An unknown name leaves the codec set before in force.
    if (!codec)
        return false;
    // The release pairs with the acquire in the readers: whoever sees the new pointer also sees
    // its filled entry.
    g_serverCodec.store(internCodec(codec), std::memory_order_release);
    return true;
}

QTextCodec *serverCodec()
{
    const ServerCodec *codec = g_serverCodec.load(std::memory_order_acquire);
    return codec ? codec->codec : nullptr;
}

QByteArray toServerBytes(const QString &text)
{
    const ServerCodec &server = effectiveServerCodec();
    // For pure ASCII, Latin-1 yields the same bytes as a code page that keeps ASCII.
    if (!server.codec || (server.keepsAscii && isAscii(text)))
        return text.toLatin1();
    return server.codec->fromUnicode(text);
}

QString fromServerBytes(const char *bytes, int size)
{
    if (!bytes || size <= 0)
        return QString();
    const ServerCodec &server = effectiveServerCodec();
    if (!server.codec || (server.keepsAscii && isAscii(bytes, size)))
        return QString::fromLatin1(bytes, size);
    return server.codec->toUnicode(bytes, size);
}

// Converts the whole array: unlike readTextField, it neither stops at a NUL nor strips trailing
// blanks.
QString fromServerByteArray(const QByteArray &bytes)
{
    return fromServerBytes(bytes.constData(), bytes.size());
}

QString commandName(uchar cmgr, uchar cmd)
{
    // A pair missing from the catalogue is spelled out instead: 'A' and 7 give "cmgr = A cmd = 7".
    if (const char *name = RecordCatalogue::tableName(char(cmgr), cmd))
        return QString::fromLatin1(name);
    return QStringLiteral("cmgr = ") + QChar::fromLatin1(char(cmgr)) + QStringLiteral(" cmd = ")
        + QString::number(cmd);
}

QString commandText(const bchcmd &header, uint evnr)
{
    return commandName(uchar(header.cmgr), header.cmd) + QStringLiteral(",evnr = ")
        + QString::number(evnr);
}

QString opCodeName(int opCode)
{
    const char *name = nullptr;
    switch (opCode) {
    case NoCode: name = "NoCode"; break;
    case LoginTimeout: name = "LoginTimeout"; break;
    case LoginSuccess: name = "LoginSuccess"; break;
    case LoginFailure: name = "LoginFailure"; break;
    case ConnectionLost: name = "ConnectionLost"; break;
    case ConnectionRestored: name = "ConnectionRestored"; break;
    case ConnectionClosed: name = "ConnectionClosed"; break;
    case StartApplicationFailure: name = "StartApplicationFailure"; break;
    case StartApplicationSuccess: name = "StartApplicationSuccess"; break;
    case IllegalCommandReceived: name = "IllegalCommandReceived"; break;
    default: name = "Unknown Command"; break; // 4 and 5 have no printable name
    }
    // The number is appended to every name, which keeps unnamed codes apart: 4 gives "Unknown
    // Command [4]".
    return QString::fromLatin1(name) + QStringLiteral(" [") + QString::number(opCode)
        + QLatin1Char(']');
}

QString logTypeShortName(int logType)
{
    // The range check protects the table access below from any other number.
    if (logType >= LogError && logType <= LogDebug)
        return QString::fromLatin1(kLogTypes[logType].shortName);
    return QStringLiteral("Unknown LogType");
}

QString logTypeName(int logType)
{
    if (logType >= LogError && logType <= LogDebug)
        return QString::fromLatin1(kLogTypes[logType].longName);
    return QStringLiteral("Unknown LogType");
}

// Warnings are filed as errors, and every type not listed becomes information.
int logTypeOfMessageType(int messageType)
{
    switch (messageType) {
    case 1:
    case 2:
    case Error:
    case Warning: return LogError;
    case Debug: return LogDebug;
    case Update: return LogUpdate;
    default: return LogInformation;
    }
}

int logThresholdFor(int setting)
{
    return setting != 0 ? LogDebug : LogError;
}

QString gcmdFunctionsText(quint64 functions)
{
    QString text;
    QString separator;
    for (const MaskName &entry : kCommandFunctions) {
        // One shared bit is enough for a mask of several bits. Bits without an entry add nothing,
        // so 0 gives an empty text.
        if (entry.mask & functions) {
            text += separator + QString::fromLatin1(entry.name);
            separator = QStringLiteral(" | ");
        }
    }
    return text;
}

QString gcmdelemFunctionName(int function)
{
    return nameOrNumber(kElementFunctions, 1, function);
}

// Counts from 0, unlike the element functions and layout types: 0 is the first name and 4 comes
// back as "4".
QString layoutGrowModeName(int mode)
{
    return nameOrNumber(kGrowModes, 0, mode);
}

QString layoutTypeName(int type)
{
    return nameOrNumber(kLayoutTypes, 1, type);
}

QString minutesToDateText(quint32 minutes)
{
    return minutesText(minutes, 'D', 10);
}

QString minutesToTimeText(quint32 minutes)
{
    return minutesText(minutes, 'T', 5);
}

QColor colorFromRgbF(float red, float green, float blue, float alpha)
{
    return QColor::fromRgbF(qreal(red), qreal(green), qreal(blue), qreal(alpha));
}

// Alpha is dropped. The caller must provide room for three floats, as the compiler does not
// enforce the array size.
void rgbFFromColor(const QColor &color, float rgb[3])
{
    rgb[0] = float(color.redF());
    rgb[1] = float(color.greenF());
    rgb[2] = float(color.blueF());
}

void copyRgbF(const float source[3], float destination[3])
{
    std::copy(source, source + 3, destination);
}

// Width and height are compared separately: 10 x 40 and 30 x 20 give 30 x 40.
QSize sizeExpandedTo(const QSize &first, const QSize &second)
{
    return first.expandedTo(second);
}

QIcon iconFromImage(const QImage &image)
{
    // QPixmap needs a running GUI application, so this belongs in the GUI thread.
    return QIcon(QPixmap::fromImage(image));
}

} // namespace krsGlobals
