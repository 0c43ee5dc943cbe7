#pragma once

#include <QByteArray>
#include <QString>

// One global-search result as a row of the search-result side window: the 390 raw row bytes.
// A plain heap object; its last holder deletes it.
class SearchListProxy
{
public:
    static constexpr int RowSize = 390;

    // Takes a copy of the row; a shorter row is padded with zero bytes (empty fields), bytes
    // beyond the row size are ignored.
    explicit SearchListProxy(const QByteArray &row);

    QByteArray row() const { return m_row; }
    QString getFileName() const;
    // The six-digit line number; 0 when the field holds no number.
    int getLine() const;

private:
    QByteArray m_row;
};
