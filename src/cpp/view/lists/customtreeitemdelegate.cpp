#include "view/lists/customtreeitemdelegate.h"

#include "model/designmodel.h"
#include "model/multicoltreemodel.h"
#include "model/tablemodelitem.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int TreeDelegateIconSize = 328;
constexpr int TreeDelegateFrameLine = 368;

} // namespace

CustomTreeItemDelegate::CustomTreeItemDelegate(GlobalContext *context, int applicationId, QObject *parent)
    : ItemDelegateBase(context, applicationId, parent)
{
}

void CustomTreeItemDelegate::applySizes()
{
    if (!m_context)
        return;
    m_penWidth = m_context->mmToPixelX(m_context->designModel().value<double>(TreeDelegateFrameLine));
    m_framePen.setWidth(std::max(1, m_penWidth));
    if (m_iconSize != 0)
        return;
    m_iconSize = m_context->mmToPixelX(m_context->designModel().value<double>(TreeDelegateIconSize));
    if (m_iconSize > m_rowHeight)
        m_rowHeight = m_iconSize + (m_cellFrame ? 2 * m_penWidth : 0);
}

void CustomTreeItemDelegate::setListModel(MultiColTreeModel *model)
{
    m_listModel = model;
    if (!model || !m_context)
        return;
    const double scaled = std::trunc(model->scaledIconSizeMm());
    // Sizes from a record: a value that is no number or beyond any screen leaves the size.
    if (!(scaled > 0.0) || scaled > 1000.0)
        return;
    const double margin = model->iconMarginMm();
    const double mm = std::trunc(scaled + 2 * (std::isfinite(margin) && margin > 0.0 && margin < 1000.0 ? margin : 0.0));
    m_iconSize = m_context->mmToPixelX(mm);
    if (m_iconSize > m_rowHeight)
        m_rowHeight = m_iconSize + (m_cellFrame ? 2 * m_penWidth : 0);
}

QSize CustomTreeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = ItemDelegateBase::sizeHint(option, index);
    if (m_maxWidth > 0 && index.column() == 0 && size.width() > m_maxWidth) {
        size.setHeight(int(qint64(size.height()) * size.width() / m_maxWidth));
        size.setWidth(m_maxWidth);
    }
    return size;
}

void CustomTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    if (m_listModel && index.model() == m_listModel)
        paintListCell(painter, option, index);
    else
        paintTreeItem(painter, option, index);
}

void CustomTreeItemDelegate::paintTreeItem(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    QStyleOptionViewItem copy = option;
    copy.state &= ~QStyle::State_MouseOver;
    if (copy.state & QStyle::State_HasFocus) {
        copy.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, copy, index);
        painter->save();
        painter->setPen(m_focusColor.isValid() ? m_focusColor : option.palette.color(QPalette::Highlight));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QStyledItemDelegate::paint(painter, copy, index);
    if (m_cellFrame) {
        painter->save();
        painter->setPen(m_framePen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect);
        painter->restore();
    }
}

void CustomTreeItemDelegate::paintListCell(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const auto *cell = dynamic_cast<const TableModelItem *>(m_listModel->itemFromIndex(index));
    if (!cell) {
        paintTreeItem(painter, option, index);
        return;
    }
    painter->save();
    const QRect rect = option.rect;
    const bool marked = cell->isMarked();
    const int background = index.data(TableModelItem::BackgroundColourRole).toInt();
    QColor fill = marked ? designColor(-79) : background == 0 ? designColor(-76) : rowColor(background);
    if (!fill.isValid())
        fill = option.palette.color(QPalette::Base);
    painter->fillRect(rect, fill);
    if (m_cellFrame) {
        painter->setPen(m_framePen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect);
    }
    const ZWFontMetrics *metrics = m_context ? m_context->fontMetrics(-12) : nullptr;
    const int cw = metrics ? metrics->narrowWidth() : option.fontMetrics.horizontalAdvance(QLatin1Char('i'));
    const Qt::Alignment alignment = cell->textAlignment();
    if (cell->showsIcon()) {
        int s = m_iconSize;
        int left = s + 2 * cw > rect.width() ? (rect.width() - s) / 2 : cw;
        int top = (rect.height() - s) / 2;
        if (m_iconInset) {
            if (marked) {
                left = 0;
                top = 0;
            } else {
                left = m_iconMargin;
                top = m_iconMargin;
                s -= 2 * m_iconMargin;
            }
        }
        QRect icon(rect.left() + left, rect.top() + top, s, s);
        if (alignment & Qt::AlignRight)
            icon.moveLeft(rect.left() + rect.width() - left - s);
        else if (alignment & Qt::AlignHCenter)
            icon.moveLeft(rect.left() + (rect.width() - s) / 2);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        paintIconFrame(painter, icon);
        if (s > 0)
            painter->drawPixmap(icon, cell->icon().pixmap(icon.size()));
    } else {
        const int textColour = index.data(TableModelItem::TextColourRole).toInt();
        QColor pen = marked ? designColor(-98) : textColour == 0 ? designColor(-93) : rowColor(textColour);
        if (!pen.isValid())
            pen = option.palette.color(QPalette::Text);
        painter->setPen(pen);
        painter->setFont(option.font);
        const QRect text(rect.left() + cw, rect.top(), rect.width() - 2 * cw, rect.height());
        const QString elided = fittedText(option.fontMetrics, cell->text(), option.textElideMode, text.width());
        painter->drawText(text, int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), elided);
    }
    painter->restore();
}
