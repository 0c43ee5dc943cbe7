#include "view/elements/grect.h"

#include "engine/zwrenderer.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"

#include <cstring>

namespace {

constexpr quint8 RectSourceType = 24;

} // namespace

GRect::GRect(const char *command, GlobalContext *context, int appId)
    : ZWQbcgrect(command), GElement(context, appId)
{
}

GRect::GRect(GlobalContext *context, int appId) : GElement(context, appId) {}

bc_gpos *GRect::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + PatternRecord::Block);
}

const bc_gpos *GRect::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + PatternRecord::Block);
}

bool GRect::canTakeFocus() const
{
    return isElementActive();
}

bool GRect::applyRecord()
{
    // A shape sent without opacity is meant opaque.
    if (value<float>(PatternRecord::Opacity) == 0.0f)
        setValue<float>(PatternRecord::Opacity, 1.0f);
    return true;
}

QString GRect::describe() const
{
    return QStringLiteral("grect(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

bool GRect::updateGeometry()
{
    applyAssignedSize();
    sizeFromGpos();
    paintRectRef().setSize(pixelRect().size());
    return true;
}

void GRect::updatePosition(double *x, double *y)
{
    placeBlock(x, y);
    paintRectRef().moveTopLeft(pixelRect().topLeft());
}

bool GRect::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evtyp)
        *evtyp = RectSourceType;
    return true;
}

void GRect::updateColors()
{
    const qint8 index = value<qint8>(PatternRecord::ColorIndex);
    if (index == 0 || !context())
        return;
    float rgb[3];
    context()->colorModel().colorRgbF(index, rgb, appId());
    for (int i = 0; i < 3; ++i)
        setValue<float>(PatternRecord::Color + 4 * i, rgb[i]);
}

bool GRect::isChangeRecord() const
{
    return value<quint8>(PatternRecord::Change) == 1;
}

void GRect::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (renderer)
        renderer->drawMuster(*this, painter);
}

bool GRect::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GRect *>(newer);
    if (!other)
        return false;
    std::memcpy(getPackage(), other->getPackage(), RecordSize);
    applyRecord();
    refreshDesign();
    return true;
}
