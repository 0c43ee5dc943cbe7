#pragma once

#include "service/velteditor/veltstrukturteilproxy.h"

// A field of a script data structure with the leading values of its type-table description
// and its two texts.
class VeltFeldProxy : public VeltStrukturTeilProxy
{
public:
    // The leading values of the type table's field description, in its order.
    struct FieldDescription
    {
        int position = 0;
        int length = 0;
        char typeLetter = 0;
        quint8 decimals = 0;
        int isSet = 0;
        int displayLength = 0;
        char displayLetter = 0;
        quint8 displayDecimals = 0;
    };

    VeltFeldProxy(const FieldRecord *member, const FieldDescription &fieldDescription,
                  const QString &firstText, const QString &secondText, int line);

    // The second text when there is one, else the documentation.
    QString description() const override;

    QString firstText() const { return m_firstText; }
    QString secondText() const { return m_secondText; }
    FieldDescription fieldDescription() const { return m_fieldDescription; }

private:
    QString m_firstText;
    QString m_secondText;
    FieldDescription m_fieldDescription;
};
