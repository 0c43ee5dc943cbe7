/*
 * Draws a rectangle by handing its own record to the renderer's pattern drawing. Size and position
 * go straight to DrawnRecordElement, and a colour index in the record is turned into RGB floats
 * written back into that same record, which is what the renderer then gets.
 */
#include "view/elements/grect.h"

#include "engine/zwrenderer.h"
#include "service/globalcontext.h"

namespace {

constexpr quint8 RectSourceType = 24;

} // namespace

bool GRect::canTakeFocus() const
{
    return isElementActive();
}

QString GRect::describe() const
{
    return QStringLiteral("grect(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

// Unlike the other shapes, painted in a rectangle of its own.
bool GRect::updateGeometry()
{
    return DrawnRecordElement::updateGeometry();
}

void GRect::updatePosition(double *x, double *y)
{
    DrawnRecordElement::updatePosition(x, y);
}

bool GRect::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    // The base call may fill this output too, so the type is written after it; callers may pass
    // null.
    if (evtyp)
        *evtyp = RectSourceType;
    return true;
}

void GRect::updateColors()
{
    // Index 0 means no lookup: the RGB values already in the record stay as they are.
    const qint8 index = value<qint8>(PatternRecord::ColorIndex);
    if (index == 0 || !context())
        return;
    float rgb[3];
    context()->colorModel().colorRgbF(index, rgb, appId());
    // The three channels are floats lying 4 bytes apart, at offsets 0, 4 and 8 from Color.
    for (int i = 0; i < 3; ++i)
        setValue<float>(PatternRecord::Color + 4 * i, rgb[i]);
}

void GRect::paint(QPainter *painter, ZWRenderer *renderer, bool, quint8, int, const QString &)
{
    if (renderer)
        renderer->drawMuster(*this, painter);
}
