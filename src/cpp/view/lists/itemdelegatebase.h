#pragma once

#include "records/zwqrecords.h"

#include <QColor>
#include <QPen>
#include <QStyledItemDelegate>

class GlobalContext;
class QFontMetrics;
class QPainter;

// What the list and the tree painters share: the design's frame and focus colours, the frame
// pen, the row height and icon sizes, and an icon drawn on a button's background and frame.
// Design values are read when the design changes, never per cell.
class ItemDelegateBase : public QStyledItemDelegate
{
public:
    ItemDelegateBase(GlobalContext *context, int appId, QObject *parent);

    /// The row height plus the icon margin; the width grows by the margin.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void applyButtonDesign();
    void applyColors();

    void setRowHeight(int height) { m_rowHeight = height; }
    int rowHeight() const { return m_rowHeight; }
    void setIconMargin(int margin) { m_iconMargin = margin; }
    int iconMargin() const { return m_iconMargin; }
    void setCellFrame(bool on) { m_cellFrame = on; }
    bool cellFrame() const { return m_cellFrame; }
    void setIconFrame(bool on) { m_iconFrame = on; }
    bool iconFrame() const { return m_iconFrame; }
    void setIconInset(bool on) { m_iconInset = on; }
    bool iconInset() const { return m_iconInset; }
    // The explicit icon size, else the design's.
    int iconSize() const { return m_iconSize != 0 ? m_iconSize : m_designIconSize; }
    int penWidth() const { return m_penWidth; }
    QColor focusColor() const { return m_focusColor; }

protected:
    QColor designColor(int number) const;
    QColor rowColor(int number) const;
    /// Under an icon with the icon frame on: the design's button background and frame.
    void paintIconFrame(QPainter *painter, const QRect &icon) const;
    /// The text as it fits width: whole when its measured width fits, else elided.
    static QString fittedText(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width);

    GlobalContext *m_context;
    int m_appId;
    int m_rowHeight = 0;
    int m_iconSize = 0;
    int m_designIconSize = 0;
    int m_iconMargin = 0;
    int m_penWidth = 0;
    bool m_cellFrame = false;
    bool m_iconFrame = false;
    bool m_iconInset = false;
    QColor m_frameColor;
    QColor m_focusColor;
    QPen m_framePen;

private:
    mutable ZWQbcgrect m_iconBackground;
    mutable ZWQbcgrahm m_iconFrameRecord;
};
