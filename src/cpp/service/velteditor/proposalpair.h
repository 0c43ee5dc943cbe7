#pragma once

#include <QString>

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
