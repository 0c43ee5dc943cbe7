// The plain toolkit way to keep a list's rows, the baseline of the list benchmarks: each row a
// list of cell texts, told to the views once per bulk record (s/8).
#pragma once

#include "records/zwqrecords.h"
#include "view/lists/listfields.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <iterator>
#include <vector>

class PlainListRows : public QAbstractTableModel
{
public:
    // A number column also gives its texts as numbers in Qt::UserRole, a sort role.
    explicit PlainListRows(int columns, int numberColumn = -1) : m_columns(columns), m_numberColumn(numberColumn) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::UserRole))
            return QVariant();
        const QString text = m_rows[size_t(index.row())].value(index.column());
        if (role == Qt::UserRole && index.column() == m_numberColumn)
            return text.toInt();
        return text;
    }
    // Called in the GUI thread, once per record.
    void take(const QByteArray &record)
    {
        const ZWQbcsdata bulk(record.constData());
        const int count = bulk.value<quint16>(ListFields::BulkCount);
        const char *payload = bulk.getPackage() + ListFields::BulkPayload;
        const char *end = bulk.getPackage() + bulk.packageLength();
        std::vector<QStringList> rows;
        rows.reserve(size_t(count));
        for (int r = 0; r < count && payload < end; ++r) {
            QStringList cells;
            cells.reserve(m_columns);
            for (int c = 0; c < m_columns; ++c) {
                const int length = int(qstrnlen(payload, size_t(end - payload)));
                cells.append(QString::fromLatin1(payload, length));
                payload += length + 1;
            }
            rows.push_back(std::move(cells));
        }
        if (rows.empty())
            return;
        const int first = int(m_rows.size());
        beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        endInsertRows();
    }

private:
    std::vector<QStringList> m_rows;
    int m_columns;
    int m_numberColumn;
};
