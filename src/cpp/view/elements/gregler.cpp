/*
 * Combines a real slider widget with labels that are painted around it. applyRecord makes the
 * widget and the limit texts, updateFonts measures the labels, updateGeometry derives the sizes
 * from those measures, and updatePosition places widget and labels. Each step reads what the one
 * before it left, so they have to run in that order. Label rectangles are kept in pixels, while
 * the record's block and the line height are in millimetres.
 */
#include "view/elements/gregler.h"

#include "model/colormodel.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "view/elements/regler.h"
#include "view/elements/repaintregler.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int TextColorIndex = -60;
// A label font beyond this many pixels is a broken value, not a wish.
constexpr int MaxLabelPixels = 2000;

} // namespace

GRegler::GRegler(GlobalContext *context, int appId) : GElement(context, appId) {}

GRegler::GRegler(const GRegler &other)
    : ZWQbcgregler(other),
      GElement(other.context(), other.appId()),
      m_valueLabelAbove(other.m_valueLabelAbove),
      m_step(other.m_step),
      m_valueRect(other.m_valueRect),
      m_valueLabelSizeFixed(other.m_valueLabelSizeFixed)
{
    // The copy gets a repainter of its own, since a unique_ptr cannot be shared; applyRecord
    // connects it to the copy's own slider.
    if (other.m_valueRepaint)
        createRepaintRegler(other.m_fixedLabelFont);
}

GRegler::~GRegler()
{
    // The QPointer is null if a parent widget has already deleted the slider, and deleting null
    // does nothing.
    delete m_slider.data();
}

bc_gpos *GRegler::gpos()
{
    // The pointer leads into the record's bytes, so writing through it changes the record itself.
    return reinterpret_cast<bc_gpos *>(getPackage() + PositionBlock);
}

const bc_gpos *GRegler::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PositionBlock);
}

Regler *GRegler::slider() const
{
    return m_slider;
}

QObject *GRegler::repainter() const
{
    return m_repainter.get();
}

void GRegler::createRepaintRegler(bool fixedLabelFont)
{
    m_valueRepaint = true;
    m_fixedLabelFont = fixedLabelFont;
    // A repeated call changes only the font mode and keeps the existing repainter. The signal is
    // connected only when applyRecord makes the slider, so call this before the first applyRecord.
    if (!m_repainter)
        m_repainter = std::make_unique<RepaintRegler>();
}

void GRegler::setValueLabelSize(const QSizeF &size)
{
    // The size is in pixels and is rounded to whole ones; from here on updateFonts leaves it
    // alone.
    m_valueRect.setSize(size.toSize());
    m_valueLabelSizeFixed = true;
}

double GRegler::value() const
{
    // Once the widget exists its position counts, so the result can differ from the value in the
    // record.
    return m_slider ? m_slider->realValue() : ZWQobject::value<double>(CurrentValue);
}

bool GRegler::applyRecord()
{
    if (!m_slider) {
        m_slider = new Regler(decimals()); // parented to the layout's widget by setParentWidget
        m_slider->hide();
        if (m_valueRepaint && m_repainter)
            QObject::connect(m_slider.data(), &QSlider::valueChanged, m_repainter.get(),
                             &RepaintRegler::processRepaint);
    }
    // The range goes in before the value, because a Qt slider limits its value to the range in
    // force.
    m_slider->setRealRange(ZWQobject::value<double>(MinimumValue),
                           ZWQobject::value<double>(MaximumValue));
    m_slider->setRealValue(ZWQobject::value<double>(CurrentValue));
    // A step of 0.25 with a scale of 100 gives 25 slider positions. A step that rounds to 0 is
    // raised to 1, or the arrow keys would not move the slider.
    if (m_step > 0.0)
        m_slider->setSingleStep(std::max(1, int(std::lround(m_step * m_slider->scale()))));
    if (flagByte() & LimitLabels) {
        m_minimumText = QString::number(ZWQobject::value<double>(MinimumValue), 'f', decimals());
        m_maximumText = QString::number(ZWQobject::value<double>(MaximumValue), 'f', decimals());
    }
    return true;
}

QString GRegler::describe() const
{
    return describeRecord(*this);
}

QString GRegler::describeRecord(const ZWQbcgregler &record)
{
    return QStringLiteral("gregler(evsub =%1, parevnr = %2)")
        .arg(record.value<qint32>(PositionBlock + qint32(offsetof(bc_gpos, evsub))))
        .arg(record.value<qint32>(PositionBlock + qint32(offsetof(bc_gpos, parevnr))));
}

void GRegler::updateFonts()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    m_font = ctx->font(-1, -1);
    const ZWFontMetrics *metrics = ctx->fontMetrics(-1, -1);
    if (!metrics)
        return;
    // Converted to millimetres because updateGeometry adds it to block heights; the label
    // rectangles below stay in pixels.
    m_lineHeight = ctx->pixelToMmY(metrics->cellHeight());
    const int line = metrics->cellHeight();
    if (flagByte() & LimitLabels) {
        m_minimumRect.setSize(QSize(metrics->horizontalAdvance(m_minimumText), line));
        m_maximumRect.setSize(QSize(metrics->horizontalAdvance(m_maximumText), line));
    }
    if ((flagByte() & ValueLabel) && !m_valueLabelSizeFixed)
        m_valueRect.setSize(QSize(metrics->horizontalAdvance(label()), line));
}

void GRegler::updateColors()
{
    if (context())
        m_textColor = context()->colorModel().color(TextColorIndex, -1);
    GElement::updateColors();
}

bool GRegler::updateGeometry()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    bc_gpos *block = gpos();
    const bool limits = flagByte() & LimitLabels;
    const bool valueLabel = flagByte() & ValueLabel;
    // An assigned size wins over the block's, and a height is computed only if both are missing.
    // With 5 mm lines, limit labels and a 4 mm value label above, that is 5 * 2 + 4 = 14 mm.
    const QSizeF assigned = assignedSize();
    double height;
    if (assigned.height() > 0.0)
        height = assigned.height();
    else if (block->height > 0.0)
        height = block->height;
    else
        height = m_lineHeight * (limits ? 2 : 1)
            + (valueLabel && m_valueLabelAbove ? ctx->pixelToMmY(m_valueRect.height()) : 0.0);
    // One line is kept free for the limit labels, but the slider part never falls below one line:
    // 14 mm with 5 mm lines leaves 9 mm, from which a value label above is still taken.
    const double sliderHeight = limits ? std::max(height - m_lineHeight, m_lineHeight) : height;
    double width = 0.0;
    if (assigned.width() != 0.0)
        width = assigned.width();
    else if (block->width > 0.0)
        width = block->width;

    QSize sliderSize(ctx->mmToPixelX(width), ctx->mmToPixelY(sliderHeight));
    if (valueLabel) {
        if (m_valueLabelAbove)
            sliderSize.rheight() -= m_valueRect.height();
        else
            sliderSize.rwidth() -= m_valueRect.width();
    }
    // A value label larger than the element would make the size negative, so it is raised to 0.
    if (m_slider)
        m_slider->resize(sliderSize.expandedTo(QSize(0, 0)));
    if (m_valueRepaint && m_repainter)
        m_repainter->setRect(m_valueRect);
    block->width = width;
    block->height = height;
    sizeFromGpos();
    paintRectRef().setSize(pixelRect().size());
    if (limits) {
        // The limit labels hang on the slider's lower corners, so a new size means placing them
        // again.
        double x = block->x;
        double y = block->y;
        updatePosition(&x, &y);
    }
    return true;
}

void GRegler::updatePosition(double *x, double *y)
{
    placeBlock(x, y);
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    // The value label takes the top left corner of the element, and the slider moves down or right
    // by the label's size.
    const QPoint at = pixelRect().topLeft();
    paintRectRef().moveTopLeft(at);
    QPoint sliderAt = at;
    if (flagByte() & ValueLabel) {
        m_valueRect.moveTopLeft(at);
        if (m_valueLabelAbove)
            sliderAt.ry() += m_valueRect.height();
        else
            sliderAt.rx() += m_valueRect.width();
    }
    if (m_valueRepaint && m_repainter)
        m_repainter->setRect(m_valueRect);
    if (m_slider) {
        m_slider->move(sliderAt);
        if (flagByte() & LimitLabels) {
            const QRect slider(sliderAt, m_slider->size());
            // QRect::bottom() is the last row inside: a slider at y 10 with height 20 ends at 29,
            // so the labels start at 30.
            m_minimumRect.moveTopLeft(QPoint(slider.left(), slider.bottom() + 1));
            m_maximumRect.moveTopRight(QPoint(slider.right(), slider.bottom() + 1));
        }
    }
}

void GRegler::logicalSize(double *width, double *height, int mode) const
{
    GElement::logicalSize(width, height, mode);
    // With a fixed label size the label's width is reported in place of the element's.
    if (m_valueLabelSizeFixed && width && context())
        *width = context()->pixelToMmX(m_valueRect.width());
}

QFont GRegler::valueLabelFont() const
{
    QFont font = m_font;
    if (m_fixedLabelFont)
        return font;
    GlobalContext *ctx = context();
    // The size is base * value / factor: 20 pixels at value 1.5 and factor 1.25 give 24. A factor
    // of 0 or below leaves the base size, and a result that is not finite becomes 1. QFontInfo
    // supplies the base when the font is set in points and has no pixel size.
    const double factor = ctx ? ctx->getFontFactor() : 1.0;
    const int base = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const double scaled = factor > 0.0 ? base * value() / factor : base;
    // A value of 0 or below still draws a readable label.
    font.setPixelSize(std::clamp(std::isfinite(scaled) ? int(scaled) : 1, 1, MaxLabelPixels));
    return font;
}

void GRegler::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                    int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(renderer)
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (!painter)
        return;
    painter->save();
    painter->setFont(m_font);
    painter->setPen(m_textColor);
    if (flagByte() & LimitLabels) {
        painter->drawText(m_minimumRect.bottomLeft(), m_minimumText);
        painter->drawText(m_maximumRect.bottomLeft(), m_maximumText);
    }
    if (flagByte() & ValueLabel) {
        if (m_valueRepaint) {
            painter->setFont(valueLabelFont());
            painter->drawText(m_valueRect.bottomLeft(), label() + QStringLiteral(": ")
                                  + QString::number(value(), 'f', decimals()));
        } else {
            painter->drawText(m_valueRect.bottomLeft(), label());
        }
    }
    painter->restore();
}

bool GRegler::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GRegler *>(newer);
    if (!other || other == this)
        return false;
    // Only the record and label are taken over; step, label placement and repainter remain this
    // slider's own. applyRecord then loads the new range and value into the existing widget.
    std::memcpy(getPackage(), other->getPackage(), RecordSize);
    setLabel(other->label());
    applyRecord();
    refreshDesign();
    return true;
}

int GRegler::hitTest(int x, int y, GElement **hit)
{
    // The coordinates are not tested here: every call reports this element as hit.
    Q_UNUSED(x)
    Q_UNUSED(y)
    if (hit)
        *hit = this;
    return 2;
}

void GRegler::setParentWidget(QWidget *parent)
{
    if (!m_slider)
        return;
    // Qt hides a widget when its parent changes, so visibility is set afterwards. Without a parent
    // the slider stays hidden, as it would otherwise show as a window of its own.
    m_slider->setParent(parent);
    m_slider->setVisible(parent != nullptr);
}
