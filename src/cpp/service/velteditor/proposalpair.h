#pragma once

#include <QString>
#include <QTypeInfo>

// One completion proposal: the text to insert and its description.
struct ProposalPair
{
    QString text;
    QString description;

    bool operator==(const ProposalPair &other) const
    {
        return text == other.text && description == other.description;
    }
};

// Moved by memory copy: a vector of a million grows without copying each text.
Q_DECLARE_TYPEINFO(ProposalPair, Q_MOVABLE_TYPE);
