/*
 * Carries the session text between processes and converts it to and from bytes. take() and
 * environmentFor() handle only the text and do not check it; a malformed session shows up first in
 * decode(), which reverses encode().
 */
#include "controller/sessionhandover.h"

#include "controller/startarguments.h"

#include <QProcessEnvironment>

#include <cctype>

QString SessionHandover::take(const StartArguments &arguments)
{
    QString text = qEnvironmentVariable(environmentVariable).trimmed();
    qunsetenv(environmentVariable);
    // The switch counts only when the variable is unset or blank.
    if (text.isEmpty() && arguments.contains(QStringLiteral("hash"), true))
        text = arguments.value(QStringLiteral("hash")).toString().trimmed();
    return text;
}

QProcessEnvironment SessionHandover::environmentFor(const QString &sessionText)
{
    // Starts empty, not as a copy of the system environment, so the result holds at most this one
    // variable.
    QProcessEnvironment additions;
    if (!sessionText.isEmpty())
        additions.insert(QString::fromLatin1(environmentVariable), sessionText);
    return additions;
}

QString SessionHandover::encode(const QByteArray &session)
{
    // The single byte 0xAB becomes "ab" and then "YWI=".
    return QString::fromLatin1(session.toHex().toBase64());
}

QByteArray SessionHandover::decode(const QString &sessionText, QString *errorString)
{
    const auto fail = [errorString](const char *reason) {
        if (errorString)
            *errorString = QString::fromLatin1(reason);
        return QByteArray();
    };
    if (sessionText.isEmpty())
        return fail("no session handed over");
    const auto base64 = QByteArray::fromBase64Encoding(sessionText.toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!base64)
        return fail("the handed-over session is not Base64 text");
    const QByteArray &hex = base64.decoded;
    // fromHex() skips characters that are not hexadecimal digits and would quietly return
    // different bytes, so length and digits are checked before it is called.
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return fail("the handed-over session is not hexadecimal text");
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return fail("the handed-over session is not hexadecimal text");
    }
    if (errorString)
        errorString->clear();
    return QByteArray::fromHex(hex);
}
