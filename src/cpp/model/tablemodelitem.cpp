/*
 * Sets the default role values of a list cell and holds the rules for its colours, icon and
 * cloning.
 */
#include "model/tablemodelitem.h"

TableModelItem::TableModelItem(int ind)
{
    setEditable(false);
    setData(ind, IndRole);
    setData(1, PatternRole);
    setData(0, LevelRole);
    setData(false, MarkedRole);
}

TableModelItem::~TableModelItem() = default;

QStandardItem *TableModelItem::clone() const
{
    // Colours and alignment carry over; ind is 0 and the other roles start at their defaults.
    auto *copy = new TableModelItem(0); // owned by the model that asked
    copy->setForeground(foreground());
    copy->setBackground(background());
    copy->setTextAlignment(textAlignment());
    return copy;
}

void TableModelItem::setBackgroundColour(int colour)
{
    if (colour != 0)
        setData(colour, BackgroundColourRole);
}

void TableModelItem::setTextColour(int colour)
{
    if (colour != 0)
        setData(colour, TextColourRole);
}

void TableModelItem::setIcon(const QIcon &icon, int kind)
{
    // The first call records the kind, the second stores the icon that icon() returns.
    ModelWithIconsBase::setIcon(icon, kind);
    QStandardItem::setIcon(icon);
    m_showsIcon = true;
}
