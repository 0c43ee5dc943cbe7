#pragma once

#include "records/zwqrecords.h"

#include <QColor>
#include <QPen>
#include <QPointer>
#include <QStyledItemDelegate>

class GlobalContext;
class MultiColTreeModel;

// Paints the items of a tree window and of the editors' completion popup: the standard look
// without hover highlighting, with a focus frame in a design colour. With a fold-out list's model
// set it paints that list's cells instead: a plain background in the row's colour, an optional
// cell frame, then the cell's icon or its elided text, as the list window's cells are painted.
class CustomTreeItemDelegate : public QStyledItemDelegate
{
public:
    CustomTreeItemDelegate(GlobalContext *context, int applicationId, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void applyButtonDesign();
    void applyColors();
    void applySizes();

    void setRowHeight(int height) { m_rowHeight = height; }
    // A positive width is never below the icon size.
    void setMaxWidth(int width) { m_maxWidth = width > 0 ? std::max(width, m_iconSize) : width; }
    void setIconMargin(int margin) { m_iconMargin = margin; }
    void setIconInset(bool on) { m_iconInset = on; }
    void setCellFrame(bool on) { m_cellFrame = on; }
    void setIconFrame(bool on) { m_iconFrame = on; }
    // The fold-out list's model: its cells are painted in list mode, its icon size applies.
    void setListModel(MultiColTreeModel *model);

    int rowHeight() const { return m_rowHeight; }
    int maxWidth() const { return m_maxWidth; }
    int iconSize() const { return m_iconSize; }
    int iconMargin() const { return m_iconMargin; }
    int penWidth() const { return m_penWidth; }
    bool cellFrame() const { return m_cellFrame; }
    bool iconFrame() const { return m_iconFrame; }
    bool iconInset() const { return m_iconInset; }
    QColor focusColor() const { return m_focusColor; }

private:
    void paintTreeItem(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintListCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    QColor designColor(int number) const;
    QColor rowColor(int number) const;

    GlobalContext *m_context;
    int m_applicationId;
    QPointer<MultiColTreeModel> m_listModel;
    int m_rowHeight = 0;
    int m_maxWidth = 0;
    bool m_cellFrame = false;
    bool m_iconFrame = false;
    mutable ZWQbcgrect m_iconBackground;
    mutable ZWQbcgrahm m_iconFrameRecord;
    int m_iconMargin = 0;
    int m_iconSize = 0;
    int m_penWidth = 0;
    QColor m_frameColor;
    QColor m_focusColor;
    QPen m_framePen;
    bool m_iconInset = false;
};
