#pragma once

#include "records/zwqrecords.h"

#include <QByteArray>

// One row of a list window (f/9): the record and its 2,048-byte data area, from which the
// list builds the row's cells. Starts without a row number.
class ZWQbcflistfktItem : public ZWQbcflistfkt
{
public:
    static constexpr int DataOffset = 28;
    static constexpr int DataSize = 2048;

    // An empty list function record; the login page builds its lists' start and end with it.
    ZWQbcflistfktItem();
    explicit ZWQbcflistfktItem(const char *command);

    QByteArray data() const { return m_data; }
    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }

private:
    QByteArray m_data;
    int m_row = -1;
};
