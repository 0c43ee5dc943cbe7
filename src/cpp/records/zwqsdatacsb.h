#pragma once

#include "records/zwqrecords.h"

#include <QList>
#include <QSharedPointer>

class Satzbezeichner;

// Server data of kind 7: the record designators of an edit type, one per 168-byte entry.
class ZWQsdataCSB : public ZWQbcsdata
{
public:
    static constexpr quint8 Kind = 7;

    explicit ZWQsdataCSB(const char *command);

    QList<QSharedPointer<Satzbezeichner>> designators() const { return m_designators; }

private:
    QList<QSharedPointer<Satzbezeichner>> m_designators;
};
