#pragma once

#include "records/bcalltyp.h"

#include <QByteArray>
#include <QString>

class SessionKeyExchange;
class User;

// The records of the login exchange, field by field: the client builds a/1 (its key-agreement
// values), a/2 (the user's login) and, after a successful login, the program start b/1; it
// reads a/3 (the server's key-agreement values and the group options) and a/4 (the result,
// the session and the connection's time-outs) at the offsets named here.
class LoginRecords
{
public:
    // a/1 bcacinit
    static constexpr int InitRequestSize = 96;
    static constexpr const char *ClientCharset = "ISO8859-15";

    // a/3 bcasinit
    static constexpr int ServerPublicValuesOffset = 8;
    static constexpr int ServerPublicValuesSize = 32;
    static constexpr int ServerCharsetOffset = 40;
    static constexpr int ServerCharsetWidth = 16;
    static constexpr int ServerFlagsOffset = 56;
    static constexpr quint8 ServerCompresses = 1;
    static constexpr quint8 ServerCiphers = 2;

    // a/2 bcaclogin
    static constexpr int LoginRequestSize = 768;
    enum Mode { LoginMode = 0, NewPasswordRequestMode = 1, PasswordChangeMode = 2 };

    // a/4 bcaslogin
    static constexpr int ResultOffset = 8;
    static constexpr int LanguageOffset = 9;
    static constexpr quint8 EnglishLanguage = 4;
    static constexpr quint8 ResultAccepted = 0;
    static constexpr quint8 ResultNewPasswordRequired = 2;
    static constexpr int ReceiveTimeoutOffset = 240;
    static constexpr int SendTimeoutOffset = 244;
    static constexpr int ActivityTimeoutOffset = 248;
    static constexpr int SessionOffset = 264;
    static constexpr int SessionSize = 48;
    static constexpr int BuildTimeOffset = 312;

    // b/1 bcbprog
    static constexpr int ProgramStartSize = 736;
    static constexpr int ProgramStartFlagsOffset = 62;

    // Where the client runs, as a/2 reports it.
    struct ClientPlace
    {
        QString hostName;
        QString address;
        QString basePath;
        QString executablePath;
    };

    // Generator, modulus and the four public values of an initiator that has made them.
    static bcallTyp initRequest(const SessionKeyExchange &exchange);
    // 0 login; 1 request for a new password (change asked, no new password given); 2 change.
    static Mode loginMode(const User &user);
    // Text fields in the server's code page; the password stays empty in mode 1, and offset
    // 500 carries the new password in mode 2, else the executable's path.
    static bcallTyp loginRequest(const User &user, const ClientPlace &place);
    // The session of a/4 and the server program to start; flags 1.
    static bcallTyp programStart(const QByteArray &session, const QString &program);
};
