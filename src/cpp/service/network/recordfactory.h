#pragma once

#include <QtGlobal>

#include <array>
#include <memory>

class GlobalContext;
class ZWQobject;
namespace RecordCatalogue {
struct RecordType;
}

// Turns one received command into its record object: the record class of its type, or the
// element, design model or list row the catalogue names for it. Part of a connection and used
// in its thread only; it remembers the position block of the last graph record for the graph
// elements that follow it.
class RecordFactory
{
public:
    enum Error { NoError = 0, UnknownCommand = 217, UnknownGroup = 218 };
    static constexpr int GraphCacheSize = 56;

    RecordFactory(GlobalContext *context, int applicationNumber);

    // command points at a header whose lenc (at least 8) bytes lie in memory. Answers the new
    // object (owned by the caller) and error 0; null and 217 for a number the group does not
    // receive, null and 218 for a group the client does not receive; null and 0 when memory ran
    // out.
    ZWQobject *createPackage(const char *command, int *errorCode);

    void setContext(GlobalContext *context) { m_context = context; }
    GlobalContext *context() const { return m_context; }
    int applicationNumber() const { return m_applicationNumber; }

private:
    std::unique_ptr<ZWQobject> makeObject(const char *command, const RecordCatalogue::RecordType &type);
    std::unique_ptr<ZWQobject> makeElement(const char *command, const RecordCatalogue::RecordType &type);
    std::unique_ptr<ZWQobject> makeModel(const char *command, const RecordCatalogue::RecordType &type);

    GlobalContext *m_context;
    int m_applicationNumber;
    // The bc_gpos block of the last g/27; zero until one arrives, so an early g/28 gets 0.
    std::array<char, GraphCacheSize> m_graphCache{};
};
