#pragma once

#include "records/zwqrecordbase.h"

#include <QMetaType>

#include <memory>

// One record class per type of the catalogue, named ZWQbc plus the record name (ZWQbcfmelde
// for f/3 bcfmelde), generated from the catalogue table so that sizes, text fields and names
// cannot drift apart. Each has
//   - a default constructor: the empty record (all zero but lenc, group and number),
//   - a bytes constructor from a command (header first): copies min(lenc, size) bytes, zero-fills
//     the rest, clamps the count fields of repeated texts to their bounds and decodes the texts.
// The text fields are reached through text(field, index) in the order of the catalogue row.
#define KRS_RECORD_CLASS(group, number, name, size, ...)                                           \
    class ZWQbc##name : public ZWQrecord<size>                                                     \
    {                                                                                              \
    public:                                                                                        \
        static constexpr char Group = group;                                                       \
        static constexpr quint8 Number = number;                                                   \
        ZWQbc##name();                                                                             \
        explicit ZWQbc##name(const char *command);                                                 \
                                                                                                   \
    protected:                                                                                     \
        ZWQbc##name(const char *command, TextDecoding decoding);                                   \
    };
KRS_RECORD_TYPES(KRS_RECORD_CLASS)
#undef KRS_RECORD_CLASS

Q_DECLARE_METATYPE(ZWQbcflistfkt *)

namespace RecordCatalogue {

// The record object of a command as the catalogue names it, built by its bytes constructor:
// the record class, or the client subclass where the catalogue names one (ZWQbfsize, ZWQflist,
// ZWQfvlist, ZWQglayout, ZWQwlayout, ZWQwcur, and for s/8 the class chosen by byte 18).
// Types whose object is a form element, a design model or a list row need the connection's
// context and are made by the record factory itself; for them this answers the plain record
// class. nullptr for a (group, number) without a record type. The command must hold its
// lenc bytes (at least the 4 bytes of lenc itself).
std::unique_ptr<ZWQobject> createRecord(const char *command);
// The same for a command whose row the caller has found already.
std::unique_ptr<ZWQobject> createRecord(const RecordType &type, const char *command);

} // namespace RecordCatalogue
