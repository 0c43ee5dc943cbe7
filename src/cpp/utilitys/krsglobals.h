#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

class QColor;
class QIcon;
class QImage;
class QSize;
class QTextCodec;
struct bchcmd;

// The shared vocabulary of the client: enumerations that travel through queued signals and
// the helpers every subsystem calls (fixed-width text fields, the server code page, names of
// codes for log lines, small conversions). Everything here is reentrant; the server codec is
// the only state.
namespace krsGlobals {
Q_NAMESPACE

// Kind of an issue or log message. 0 and 2 are not used.
enum MessageType : int {
    ConnectionError = 1,
    Error = 3,
    Warning = 4,
    Information = 5,
    Question = 6,
    InputQuestion = 7,
    Status = 8,
    SocketError = 9,
    Debug = 10,
    LogOnly = 11,
    Update = 12,
};
Q_ENUM_NS(MessageType)

// Level of a log line; a line is written when the threshold is at least its level.
enum LogType : int {
    LogError = 0,
    LogWarning = 1,
    LogInformation = 2,
    LogUpdate = 3,
    LogDebug = 4,
};
Q_ENUM_NS(LogType)

// Status codes carried by Status messages.
enum OpCodes : int {
    NoCode = 0,
    LoginTimeout = 1,
    LoginSuccess = 2,
    LoginFailure = 3,
    PasswordChangeRequired = 4,
    ServerUnreachable = 5,
    ConnectionLost = 6,
    ConnectionRestored = 7,
    ConnectionClosed = 8,
    StartApplicationFailure = 9,
    StartApplicationSuccess = 10,
    IllegalCommandReceived = 11,
};
Q_ENUM_NS(OpCodes)

// State of a program instance; the client texts 100 to 115 name them.
enum NetworkAppState : int {
    NotInitialized = 0,
    Initialized = 1,
    WaitingForEnd = 2,
    Closing = 3,
    Closed = 4,
    Connecting = 5,
    NotConnected = 6,
    ProgramReconnect = 7,
    SessionReconnect = 8,
    Connected = 9,
    WaitingForStart = 10,
    Hidden = 11,
    Visible = 12,
    Idle = 13,
    Active = 14,
    Working = 15,
};
Q_ENUM_NS(NetworkAppState)

// Kind of the window layout a window sits in.
enum LayoutType : int {
    NoLayout = 0,
    HorizontalLayout = 1,
    VerticalLayout = 2,
    TabLayout = 3,
};
Q_ENUM_NS(LayoutType)

enum WidgetType : int {
    WindowWidget = 1,
    LayoutWidget = 2,
    ApplicationViewWidget = 3,
};
Q_ENUM_NS(WidgetType)

enum DropArea : int {
    NoDropArea = 0,
    TopDropArea = 1,
    BottomDropArea = 2,
    RightDropArea = 4,
    LeftDropArea = 8,
    CentreDropArea = 16,
};
Q_ENUM_NS(DropArea)

enum ChangeType : int {
    WidgetAdded = 0,
    WidgetRemoved = 1,
    WidgetTakenAway = 2,
};
Q_ENUM_NS(ChangeType)

// Travels through queued signals between dialogs; no value is given a meaning yet.
enum DialogLayout : int {
    DefaultDialogLayout = 0,
};
Q_ENUM_NS(DialogLayout)

enum TransferDirection : int {
    Upload = 0,
    Download = 1,
};
Q_ENUM_NS(TransferDirection)

// Command functions of the bcgcmd record (a 64-bit mask).
constexpr quint64 BCG_CMD_FKT_WSE = 0x1;
constexpr quint64 BCG_CMD_FKT_WHI = 0x2;
constexpr quint64 BCG_CMD_FKT_WSH = 0x4;
constexpr quint64 BCG_CMD_FKT_WDL = 0x8;
constexpr quint64 BCG_CMD_FKT_WIN = 0xF;
constexpr quint64 BCG_CMD_FKT_LSE = 0x10;
constexpr quint64 BCG_CMD_FKT_LHI = 0x20;
constexpr quint64 BCG_CMD_FKT_LSH = 0x40;
constexpr quint64 BCG_CMD_FKT_DLE = 0x100;
constexpr quint64 BCG_CMD_FKT_DEE = 0x200;
constexpr quint64 BCG_CMD_FKT_DLA = 0x400;
constexpr quint64 BCG_CMD_FKT_DZF = 0x800;
constexpr quint64 BCG_CMD_FKT_DZL = 0x1000;
constexpr quint64 BCG_CMD_FKT_LAY = 0x1FF0;
constexpr quint64 BCG_CMD_FKT_REF = 0x1000000;

// Fixed-width text fields of wire records. A text shorter than its field ends with a NUL.
void writeTextField(const QString &text, char *destination, int width);
int writeTextFieldUtf8(const QString &text, char *destination, int width);
void writeBlankPaddedField(const QString &text, char *destination, int width);
void packTextFields(char *destination, const QString &text1, int width1, const QString &text2,
                    int width2, const QString &text3 = QString(), int width3 = 0,
                    const QString &text4 = QString(), int width4 = 0);
// The length of a server field up to its first NUL, without trailing blanks.
int fieldLength(const char *source, int width);
QString readTextField(const char *source, int width);
QString readTextFieldUtf8(const char *source, int width);
void chopTrailingSpaces(QString &text);

// The process-wide code page of the server's single-byte text fields. Set from the GUI
// thread, read from every connection thread. Every wire text goes through it; the locale codec
// stays the system's, so file names and log files are UTF-8.
bool setServerCodec(const QByteArray &name);
QTextCodec *serverCodec();
QByteArray toServerBytes(const QString &text);
QString fromServerBytes(const char *bytes, int size);
QString fromServerByteArray(const QByteArray &bytes);

// Names of codes for log lines.
QString commandName(uchar cmgr, uchar cmd);
QString commandText(const bchcmd &header, uint evnr);
QString opCodeName(int opCode);
QString logTypeShortName(int logType);
QString logTypeName(int logType);
int logTypeOfMessageType(int messageType);
int logThresholdFor(int setting);
QString gcmdFunctionsText(quint64 functions);
QString gcmdelemFunctionName(int function);
QString layoutGrowModeName(int mode);
QString layoutTypeName(int type);

// Small conversions. A minute count is a time value of the library calendar; a failed
// conversion gives an empty text.
QString minutesToDateText(quint32 minutes);
QString minutesToTimeText(quint32 minutes);
QColor colorFromRgbF(float red, float green, float blue, float alpha);
void rgbFFromColor(const QColor &color, float rgb[3]);
void copyRgbF(const float source[3], float destination[3]);
QSize sizeExpandedTo(const QSize &first, const QSize &second);
QIcon iconFromImage(const QImage &image);

} // namespace krsGlobals
