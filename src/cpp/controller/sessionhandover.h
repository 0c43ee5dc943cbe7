#pragma once

#include <QByteArray>
#include <QString>

class QProcessEnvironment;
class StartArguments;

/// How a login session travels from one process to the next across a self-update or restart:
/// as Base64 text of the hexadecimal text of the session bytes, in the environment variable
/// KRS_SESSION_HASH of the started process. The command line would show it to every local user,
/// so the `hash` switch is only read as a fallback (a previous version still passes it so).
class SessionHandover
{
public:
    static constexpr const char *environmentVariable = "KRS_SESSION_HASH";

    /// The handed-over session text (the environment variable, else the `hash` switch), or empty
    /// text. Removes the variable from this process's environment so that no program this
    /// process starts inherits it unasked.
    static QString take(const StartArguments &arguments);
    /// The environment additions that hand the session text to a started process; none for an
    /// empty text.
    static QProcessEnvironment environmentFor(const QString &sessionText);

    static QString encode(const QByteArray &session);
    /// The session bytes; empty when the text is empty or not Base64 of hexadecimal text, with
    /// the reason in errorString. Base64 fill characters may be missing.
    static QByteArray decode(const QString &sessionText, QString *errorString = nullptr);
};
