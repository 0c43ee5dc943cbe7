#pragma once

#include <QString>

// One field of a record designator as the server lists it (a 128-byte row of an s/8 record).
class RecordDesignatorField
{
public:
    static constexpr int RowSize = 128;

    explicit RecordDesignatorField(const char *row);

    quint8 marker = 0;
    QString name;
    QString description;
    QString extraText;
};
