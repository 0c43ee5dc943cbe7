#pragma once

#include "records/zwqrecords.h"
#include "view/lists/itemdelegatebase.h"

// Paints the cells of a server list: the background in a design colour chosen from the cell's
// state (current search match, search match, marked, the row's colour), an optional cell frame,
// then the cell's icon (placed, inset, optionally framed like a button) or its elided text.
// Design values are read when the design changes, never per cell.
class CustomItemDelegate : public ItemDelegateBase
{
public:
    CustomItemDelegate(GlobalContext *context, int appId, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void applySizes();

    void setIconSize(int size) { m_iconSize = size; }
    void setHalfSpaceIndent(bool on) { m_halfSpaceIndent = on; }

private:
    bool m_halfSpaceIndent = false;
    mutable ZWQbcgrect m_cellBackground;
};
