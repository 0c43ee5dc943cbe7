#pragma once

#include "records/zwqrecords.h"
#include "view/lists/itemdelegatebase.h"

// Paints the cells of a server list: the background in a design colour chosen from the cell's
// state (current search match, search match, marked, the row's colour), an optional cell frame,
// then the cell's icon (placed, inset, optionally framed like a button) or its elided text, in
// a text colour that stands out from the fill.
// Design values are read when the design changes, never per cell.
class CustomItemDelegate : public ItemDelegateBase
{
public:
    CustomItemDelegate(GlobalContext *context, int appId, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The last column's content stands the frame's pen width further in: its cell is as much wider.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void applySizes();

    void setIconSize(int size) { m_iconSize = size; }
    void setHalfSpaceIndent(bool on) { m_halfSpaceIndent = on; }

    struct CellColours
    {
        QColor fill;
        QColor text;
    };
    // The colours a cell is painted in: the fill chosen by its state, the design's text colour
    // for that state, moved towards black or white where it would not stand out enough.
    CellColours cellColours(const QModelIndex &index, const QPalette &palette) const;

private:
    static bool countsAsMarked(const QModelIndex &index);

    bool m_halfSpaceIndent = false;
    mutable ZWQbcgrect m_cellBackground;
};
