#pragma once

#include "records/zwqrecords.h"

#include <QStringList>

// A proposal list (f/12): the decoded text split into equal-width column texts.
class ZWQfvlist : public ZWQbcfvlist
{
public:
    ZWQfvlist() = default;
    explicit ZWQfvlist(const char *command);

    QStringList columnTexts() const { return m_columnTexts; }

private:
    QStringList m_columnTexts;
};
