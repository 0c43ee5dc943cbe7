#pragma once

#include "records/zwqrecords.h"

#include <QList>

class VeltMethodProxy;

// Server data of kind 6 or 9: the functions of an edit type, one per 3,443-byte entry.
class ZWQsdataFKT : public ZWQbcsdata
{
public:
    static constexpr quint8 FunctionKind = 6;
    static constexpr quint8 MethodKind = 9;

    explicit ZWQsdataFKT(const char *command);
    ~ZWQsdataFKT() override;

    QList<VeltMethodProxy> methods() const;

private:
    QList<VeltMethodProxy> m_methods;
};
