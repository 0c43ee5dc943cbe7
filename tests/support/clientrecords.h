// Records as the client itself holds them: made into its record objects by the connection's
// record factory, blank ones of the size the client's catalogue gives their type, and rendered
// into the program's real view as its instance hands them on.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class GlobalContext;
class NetworkAppViewDefault;
class ZWQobject;

namespace ClientRecords {

// A received record of the type as the connection's record factory makes it; null when the
// factory refuses the bytes.
std::unique_ptr<ZWQobject> make(GlobalContext *context, const QByteArray &bytes);
// A record of the type, all zero but its header, as long as the catalogue says (16 bytes for a
// type it does not know).
QByteArray blank(char group, quint8 number);
// The view's answer to the record; what it reports goes to message.
bool render(NetworkAppViewDefault *view, GlobalContext *context, const QByteArray &bytes,
            QString *message = nullptr);

} // namespace ClientRecords
