#pragma once

#include <QByteArray>
#include <QChar>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

// One compiler message as a row of the compiler-message side window: the 528 raw row bytes and
// the row's index in that list. Shared through a QSharedPointer; the last holder deletes it.
class VeltMeldungProxy
{
public:
    static constexpr int RowSize = 528;

    // Takes a copy of the row; a shorter row is padded with zero bytes (empty fields), bytes
    // beyond the row size are ignored.
    explicit VeltMeldungProxy(const QByteArray &row);

    QByteArray row() const { return m_row; }
    int rowNumber() const { return m_rowNumber; }
    void setRowNumber(int rowNumber) { m_rowNumber = rowNumber; }

    // 'E', 'W' or 'I'.
    QChar getType() const;
    // The six-digit line number; 0 when the field holds no number.
    int getLine() const;
    QString getFileName() const;
    QString getText() const;

private:
    QByteArray m_row;
    int m_rowNumber = -1;
};

Q_DECLARE_METATYPE(QSharedPointer<VeltMeldungProxy>)
