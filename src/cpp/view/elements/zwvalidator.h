#pragma once

#include <QDoubleValidator>

// Refuses a typed character that cannot belong to a field of the given type letter. Looks at
// the one character before the cursor only: it is installed for the handling of a single key.
class ZWValidator : public QDoubleValidator
{
    Q_OBJECT

public:
    // count and length of the value descriptor; its format word holds the type letter in the
    // low byte and the decimals in the next.
    ZWValidator(qint32 count, qint32 length, qint32 format, QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    char typeLetter() const { return char(m_format & 0xff); }
    int fieldDecimals() const { return (m_format >> 8) & 0xff; }

private:
    qint32 m_count;
    qint32 m_length;
    qint32 m_format;
};
