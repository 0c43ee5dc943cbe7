#pragma once

#include "records/zwqrecords.h"

#include <QColor>
#include <QPen>
#include <QStyledItemDelegate>

class GlobalContext;

// Paints the cells of a server list: the background in a design colour chosen from the cell's
// state (current search match, search match, marked, the row's colour), an optional cell frame,
// then the cell's icon (placed, inset, optionally framed like a button) or its elided text.
// Design values are read when the design changes, never per cell.
class CustomItemDelegate : public QStyledItemDelegate
{
public:
    CustomItemDelegate(GlobalContext *context, int appId, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void applyButtonDesign();
    void applyColors();
    void applySizes();

    void setRowHeight(int height) { m_rowHeight = height; }
    int rowHeight() const { return m_rowHeight; }
    void setIconSize(int size) { m_iconSize = size; }
    void setIconMargin(int margin) { m_iconMargin = margin; }
    int iconMargin() const { return m_iconMargin; }
    void setCellFrame(bool on) { m_cellFrame = on; }
    void setIconFrame(bool on) { m_iconFrame = on; }
    void setHalfSpaceIndent(bool on) { m_halfSpaceIndent = on; }
    void setIconInset(bool on) { m_iconInset = on; }
    // The explicit icon size, else the design's.
    int iconSize() const { return m_iconSize != 0 ? m_iconSize : m_designIconSize; }
    int penWidth() const { return m_penWidth; }

private:
    QColor designColor(int number) const;
    QColor rowColor(int number) const;

    GlobalContext *m_context;
    int m_appId;
    int m_rowHeight = 0;
    int m_iconSize = 0;
    int m_designIconSize = 0;
    int m_iconMargin = 0;
    int m_penWidth = 0;
    bool m_cellFrame = false;
    bool m_iconFrame = false;
    bool m_halfSpaceIndent = false;
    bool m_iconInset = false;
    QColor m_frameColor;
    QColor m_focusColor;
    QPen m_framePen;
    mutable ZWQbcgrect m_iconBackground;
    mutable ZWQbcgrahm m_iconFrameRecord;
    mutable ZWQbcgrect m_cellBackground;
};
