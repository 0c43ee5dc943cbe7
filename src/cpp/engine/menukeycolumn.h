#pragma once

#include <QString>

class QRect;

// A menu that shows the label of a key function beside some of its entries: the style asks it,
// while drawing an entry, which text to draw right-aligned in the entry's key column.
class MenuKeyColumn
{
public:
    virtual ~MenuKeyColumn() = default;
    // The text beside the entry drawn in that rectangle ("<label>"), empty for none.
    virtual QString keyColumnText(const QRect &entryRect) const = 0;
};
