#pragma once

#include "records/zwqrecords.h"

#include <QList>
#include <QSharedPointer>

class RecordDesignatorField;

// Server data of kind 4: the fields of a record designator, one per 128-byte entry.
class ZWQsdataEDF : public ZWQbcsdata
{
public:
    static constexpr quint8 Kind = 4;

    explicit ZWQsdataEDF(const char *command);

    QList<QSharedPointer<RecordDesignatorField>> fields() const { return m_fields; }

private:
    QList<QSharedPointer<RecordDesignatorField>> m_fields;
};
