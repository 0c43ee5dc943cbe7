#pragma once

#include "view/lists/itemdelegatebase.h"

#include <QPointer>

#include <algorithm>
class MultiColTreeModel;

// Paints the items of a tree window and of the editors' completion popup: the standard look
// without hover highlighting, with a focus frame in a design colour. With a fold-out list's model
// set it paints that list's cells instead: a plain background in the row's colour, an optional
// cell frame, then the cell's icon or its elided text, as the list window's cells are painted.
class CustomTreeItemDelegate : public ItemDelegateBase
{
public:
    CustomTreeItemDelegate(GlobalContext *context, int applicationId, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    /// The base's size; a first column wider than the maximum width wraps into more height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void applySizes();

    // A positive width is never below the icon size.
    void setMaxWidth(int width) { m_maxWidth = width > 0 ? std::max(width, m_iconSize) : width; }
    int maxWidth() const { return m_maxWidth; }
    // The fold-out list's model: its cells are painted in list mode, its icon size applies.
    void setListModel(MultiColTreeModel *model);

private:
    void paintTreeItem(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintListCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QPointer<MultiColTreeModel> m_listModel;
    int m_maxWidth = 0;
};
