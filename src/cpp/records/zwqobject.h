#pragma once

#include "records/bchcmd.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// Base of every record object: a received or built wire record kept as its bytes, header
// first. Subclasses hold the record right after these members and answer it in getPackage.
// Always destroyed through a ZWQobject pointer. Objects on the heap live in the record pool: they
// are made in the connection thread and released in another by whoever handles them last.
class ZWQobject
{
public:
    static void *operator new(std::size_t size);
    static void operator delete(void *object, std::size_t size);
    // Construction in place, as the meta-type system does for records held by value.
    static void *operator new(std::size_t, void *place) noexcept { return place; }
    static void operator delete(void *, void *) noexcept {}

    ZWQobject() = default;
    ZWQobject(const ZWQobject &) = default;
    ZWQobject &operator=(const ZWQobject &) = default;
    virtual ~ZWQobject();

    // The record bytes as kept by the object; writable (self-checks correct fields in place).
    virtual char *getPackage() = 0;
    const char *getPackage() const { return const_cast<ZWQobject *>(this)->getPackage(); }
    // The fixed size of the record type, header included.
    virtual int recordSize() const = 0;

    bchcmd header() const { return bchcmd::fromBytes(getPackage()); }
    quint32 lenc() const { return header().lenc; }
    char cmgr() const { return header().cmgr; }
    quint8 cmd() const { return header().cmd; }
    quint8 cms() const { return header().cms; }

    // The received lenc limited to the record size: the header keeps a larger lenc as it
    // came, so every length derived from it must come through here.
    int packageLength() const;

    // Event number of the window (or graph) the record belongs to; the view routes by it.
    qint32 parevnr() const { return m_parevnr; }
    void setParevnr(qint32 parevnr) { m_parevnr = parevnr; }

    // Little-endian field at a record offset; 0 when the field does not lie inside the record.
    template <typename T>
    T value(int offset) const
    {
        static_assert(std::is_trivially_copyable<T>::value, "record fields are plain values");
        T result{};
        if (offset >= 0 && offset <= recordSize() - int(sizeof(T)))
            std::memcpy(&result, getPackage() + offset, sizeof(T));
        return result;
    }
    // Writes a field; a field outside the record is not written.
    template <typename T>
    void setValue(int offset, T value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "record fields are plain values");
        if (offset >= 0 && offset <= recordSize() - int(sizeof(T)))
            std::memcpy(getPackage() + offset, &value, sizeof(T));
    }

private:
    // Two words no part of the client uses; kept so the object layout stays as specified.
    [[maybe_unused]] qint32 m_reserved1 = 0;
    [[maybe_unused]] qint32 m_reserved2 = 0;
    qint32 m_parevnr = 0;
};
