#include "view/lists/itemdelegatebase.h"

#include "engine/zwrenderer.h"
#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "service/globalcontext.h"

#include <QFontMetrics>
#include <QPainter>

ItemDelegateBase::ItemDelegateBase(GlobalContext *context, int appId, QObject *parent)
    : QStyledItemDelegate(parent), m_context(context), m_appId(appId)
{
    m_iconBackground.setValue<float>(16, 1.0f);
    m_iconFrameRecord.setValue<float>(12, 1.0f);
}

QColor ItemDelegateBase::designColor(int number) const
{
    return m_context ? m_context->colorModel().color(number) : QColor();
}

QColor ItemDelegateBase::rowColor(int number) const
{
    return m_context ? m_context->colorModel().color(number, m_appId) : QColor();
}

void ItemDelegateBase::applyColors()
{
    m_frameColor = designColor(-91);
    m_focusColor = designColor(-121);
    m_framePen = QPen(m_frameColor.isValid() ? m_frameColor : QColor(Qt::gray), std::max(1, m_penWidth));
    if (!m_context)
        return;
    float rgb[3];
    m_context->colorModel().colorRgbF(ColorModel::defaultButtonColorIndex(1), rgb);
    for (int i = 0; i < 3; ++i)
        m_iconBackground.setValue<float>(20 + 4 * i, rgb[i]);
    m_context->colorModel().setFrameColors(8, m_iconFrameRecord);
}

void ItemDelegateBase::applyButtonDesign()
{
    if (!m_context)
        return;
    const ButtonModel &buttons = m_context->buttonModel();
    m_iconFrameRecord.setValue<quint8>(8, buttons.value<quint8>(129));
    m_iconFrameRecord.setValue<double>(48, buttons.value<double>(152));
    m_iconFrameRecord.setValue<double>(40, m_context->pixelToMmX(iconSize()) * buttons.value<double>(136));
    m_iconBackground.setValue<quint8>(8, buttons.value<quint8>(121));
}

QSize ItemDelegateBase::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (m_rowHeight != 0)
        size.setHeight(m_rowHeight + m_iconMargin);
    if (m_iconMargin != 0)
        size.rwidth() += m_iconMargin;
    return size;
}

QString ItemDelegateBase::fittedText(const QFontMetrics &metrics, const QString &text, Qt::TextElideMode mode, int width)
{
    // Columns are measured in whole pixels, the eliding counts fractions: a text that measures
    // exactly its column's room would lose its last characters to a fraction of a pixel, which
    // the cell's inset takes up.
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, mode, width);
}

void ItemDelegateBase::paintIconFrame(QPainter *painter, const QRect &icon) const
{
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    if (!m_iconFrame || !renderer)
        return;
    const double values[4] = {m_context->pixelToMmX(icon.x()), m_context->pixelToMmY(icon.y()),
                              m_context->pixelToMmX(icon.width()), m_context->pixelToMmY(icon.height())};
    for (int i = 0; i < 4; ++i) {
        m_iconBackground.setValue<double>(64 + 8 * i, values[i]);
        m_iconFrameRecord.setValue<double>(80 + 8 * i, values[i]);
    }
    m_iconBackground.setValue<double>(32, m_iconFrameRecord.value<double>(40));
    renderer->drawMuster(m_iconBackground, painter);
    renderer->drawBorder(m_iconFrameRecord, painter, 15, nullptr);
}
