#include "view/lists/customitemdelegate.h"

#include "engine/zwrenderer.h"
#include "model/designmodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "view/lists/listfields.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {

constexpr int DelegateDesignIconSize = 328;
constexpr int DelegateFrameLine = 368;

} // namespace

CustomItemDelegate::CustomItemDelegate(GlobalContext *context, int appId, QObject *parent)
    : ItemDelegateBase(context, appId, parent)
{
    m_cellBackground.setValue<float>(16, 1.0f);
}

void CustomItemDelegate::applySizes()
{
    if (!m_context)
        return;
    m_penWidth = m_context->mmToPixelX(m_context->designModel().value<double>(DelegateFrameLine));
    m_designIconSize = m_context->mmToPixelX(m_context->designModel().value<double>(DelegateDesignIconSize)
                                             * m_context->krsCon().fontScaleFactor());
    if (m_designIconSize > m_rowHeight)
        m_rowHeight = m_designIconSize + (m_cellFrame ? 2 * m_penWidth : 0);
    m_framePen.setWidth(std::max(1, m_penWidth));
}

// A search hit takes its colours first: only a cell that is no hit counts as marked.
bool CustomItemDelegate::countsAsMarked(const QModelIndex &index)
{
    return index.data(ListRole::CurrentMatch).toInt() != 1 && !index.data(ListRole::SearchMatch).toBool()
        && index.data(ListRole::Marked).toInt() == 1;
}

CustomItemDelegate::CellColours CustomItemDelegate::cellColours(const QModelIndex &index, const QPalette &palette) const
{
    const bool current = index.data(ListRole::CurrentMatch).toInt() == 1;
    const bool match = index.data(ListRole::SearchMatch).toBool();
    const bool marked = countsAsMarked(index);
    const int background = index.data(ListRole::Background).toInt();
    const int textColour = index.data(ListRole::TextColour).toInt();
    CellColours colours;
    colours.fill = current ? designColor(-54)
                   : match ? designColor(-41)
                   : marked ? designColor(-79)
                   : background == 0 ? designColor(-76)
                                     : rowColor(background);
    if (!colours.fill.isValid())
        colours.fill = palette.color(QPalette::Window);
    colours.text = current ? designColor(-53) : textColour == 0 ? designColor(marked ? -98 : -95) : rowColor(textColour);
    if (!colours.text.isValid())
        colours.text = palette.color(QPalette::Text);
    return colours;
}

QSize CustomItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = ItemDelegateBase::sizeHint(option, index);
    if (m_cellFrame && index.data(ListRole::LastColumn).toBool())
        size.rwidth() += m_penWidth;
    return size;
}

void CustomItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect cell = opt.rect;
    const bool marked = countsAsMarked(index);
    const CellColours colours = cellColours(index, opt.palette);
    const QColor &fill = colours.fill;
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    if (renderer) {
        m_cellBackground.setValue<quint8>(8, quint8(index.data(ListRole::PatternKind).toInt()));
        m_cellBackground.setValue<float>(20, float(fill.redF()));
        m_cellBackground.setValue<float>(24, float(fill.greenF()));
        m_cellBackground.setValue<float>(28, float(fill.blueF()));
        m_cellBackground.setValue<double>(64, m_context->pixelToMmX(cell.x()));
        m_cellBackground.setValue<double>(72, m_context->pixelToMmY(cell.y()));
        m_cellBackground.setValue<double>(80, m_context->pixelToMmX(cell.width()));
        m_cellBackground.setValue<double>(88, m_context->pixelToMmY(cell.height()));
        if (renderer->drawMuster(m_cellBackground, painter) < 0)
            painter->fillRect(cell, fill);
    } else {
        painter->fillRect(cell, fill);
    }
    // The last column's frame stands the pen's width inside the cell; its content keeps the
    // same distance from that frame as every other cell's from its own.
    QRect inner = cell;
    if (m_cellFrame && index.data(ListRole::LastColumn).toBool())
        inner.setWidth(inner.width() - m_penWidth);
    if (m_cellFrame) {
        painter->setPen(m_framePen);
        painter->drawRect(inner.adjusted(0, 0, -1, -1));
    }
    const ZWFontMetrics *metrics = m_context ? m_context->fontMetrics(-12) : nullptr;
    const int cw = metrics ? metrics->narrowWidth() : opt.fontMetrics.horizontalAdvance(QLatin1Char('i'));
    const int blank = metrics ? metrics->horizontalAdvance(QLatin1Char(' ')) : opt.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    const int indent = m_halfSpaceIndent ? blank / 2 : 0;
    if (opt.icon.isNull()) {
        painter->setPen(colours.text);
        if (m_context)
            painter->setFont(m_context->font(-12));
        const QRect text(inner.left() + cw + indent, inner.top(), inner.width() - 2 * cw - indent, inner.height());
        const QString elided = fittedText(QFontMetrics(painter->font()), opt.text, opt.textElideMode, text.width());
        painter->drawText(text, int(opt.displayAlignment | Qt::AlignVCenter), elided);
    } else {
        const QSize hint = index.data(Qt::SizeHintRole).toSize();
        int s = hint.width() > 0 ? hint.width() : iconSize();
        int left = cw;
        if (s + 2 * cw > cell.width())
            left = (cell.width() - s) / 2;
        int top = (cell.height() - s) / 2;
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
        if (m_cellFrame) {
            left = std::max(left, m_penWidth);
            top = std::max(top, m_penWidth);
        }
        QRect icon(cell.left() + left + indent, cell.top() + top, s, s);
        if (opt.decorationAlignment & Qt::AlignRight)
            icon.moveLeft(inner.left() + inner.width() - left - s);
        else if (opt.decorationAlignment & Qt::AlignHCenter)
            icon.moveLeft(cell.left() + (cell.width() - s) / 2 + (m_cellFrame ? m_penWidth : 0));
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        paintIconFrame(painter, icon);
        if (s > 0)
            painter->drawPixmap(icon, opt.icon.pixmap(icon.size()));
    }
    // The current row, the one last clicked, is what the menu key reports; a click in a list
    // whose clicks keep the marks, or a Ctrl+click that unmarks, leaves it unmarked, and unframed
    // the key would act on a row nobody can tell. Every cell of it is framed, so the row stands
    // out however narrow the current cell is.
    const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
    if (view && view->hasFocus() && view->currentIndex().row() == index.row()) {
        // In the cell's text colour, which the design makes stand out from the cell: the pale
        // focus colour of the tree would vanish on a pale cell.
        QPen pen(colours.text);
        pen.setWidth(2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(cell.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}
