/*
 * Builds the client's login records by writing each value at its fixed offset in a fresh record,
 * after setHeader has set size and type. The functions keep no state; the caller supplies the key
 * exchange, user, place and session. Text goes through writeTextField with the field's width, and
 * raw bytes are cut to their field.
 */
#include "service/network/loginrecords.h"

#include "service/network/sessionkeyexchange.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The client version and the second version triple of the build, as a/2 reports them.
constexpr quint8 ClientVersion[3] = {6, 0, 0};
constexpr quint8 BuildVersion[3] = {1, 0, 1};

} // namespace

bcallTyp LoginRecords::initRequest(const SessionKeyExchange &exchange)
{
    bcallTyp record;
    record.setHeader(InitRequestSize, 'a', 1);
    qToLittleEndian<quint64>(exchange.generator(), record.bytes + 8);
    qToLittleEndian<quint64>(exchange.modulus(), record.bytes + 16);
    const QByteArray publicValues = exchange.publicValues();
    std::memcpy(record.bytes + 24, publicValues.constData(),
                size_t(std::min<int>(publicValues.size(), SessionKeyExchange::PublicValuesSize)));
    krsGlobals::writeTextField(QString::fromLatin1(ClientCharset), record.bytes + 56, 16);
    return record;
}

// Without a requested change the result is LoginMode, even if a new password is set.
LoginRecords::Mode LoginRecords::loginMode(const User &user)
{
    if (!user.passwordChange())
        return LoginMode;
    return user.hasNewPassword() ? PasswordChangeMode : NewPasswordRequestMode;
}

bcallTyp LoginRecords::loginRequest(const User &user, const ClientPlace &place)
{
    bcallTyp record;
    record.setHeader(LoginRequestSize, 'a', 2);
    char *bytes = record.bytes;
    const Mode mode = loginMode(user);
    // The fields adjoin: 8 + 30 = 38, 38 + 24 = 62, 62 + 30 = 92, so changing one width would
    // shift all that follow.
    krsGlobals::writeTextField(user.name(), bytes + 8, 30);
    if (mode != NewPasswordRequestMode)
        krsGlobals::writeTextField(user.password(), bytes + 38, 24);
    krsGlobals::writeTextField(user.domain(), bytes + 62, 30);
    krsGlobals::writeTextField(place.hostName, bytes + 92, 64);
    krsGlobals::writeTextField(place.address, bytes + 156, 40);
    bytes[226] = char(mode);
    bytes[227] = 1;
    bytes[228] = 1;
    for (int i = 0; i < 3; ++i) {
        bytes[229 + i] = char(ClientVersion[i]);
        bytes[232 + i] = char(BuildVersion[i]);
    }
    krsGlobals::writeTextField(place.basePath, bytes + 236, 264);
    // The last field ends at 500 + 264 = 764, within the 768 bytes of the record.
    krsGlobals::writeTextField(mode == PasswordChangeMode ? user.newPassword() : place.executablePath, bytes + 500, 264);
    return record;
}

bcallTyp LoginRecords::programStart(const QByteArray &session, const QString &program)
{
    bcallTyp record;
    record.setHeader(ProgramStartSize, 'b', 1);
    // A longer session is cut at 48 bytes, ending at offset 56, so it cannot reach the flags at
    // 62.
    std::memcpy(record.bytes + 8, session.constData(), size_t(std::min<int>(session.size(), SessionSize)));
    record.bytes[ProgramStartFlagsOffset] = 1;
    krsGlobals::writeTextField(program, record.bytes + 64, 32);
    return record;
}
