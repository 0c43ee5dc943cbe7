#pragma once

#include <QString>
#include <QtGlobal>

// The self-update service. For now only the check the login makes: is the client program that
// the server offers newer than the running one?
class UpdateService
{
public:
    // True when serverTimestamp (a minute count of the library calendar) is more than one
    // minute later than the modification time of the running executable; text then reads
    // "Zeitstempel krs lokal:<local> Server:<server>". When the executable cannot be examined
    // the answer is false and text stays as it was.
    static bool isUpdateRequired(quint32 serverTimestamp, QString &text);
    // The same check against a given executable.
    static bool isUpdateRequired(const QString &executable, quint32 serverTimestamp, QString &text);
};
