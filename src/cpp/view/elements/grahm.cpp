#include "view/elements/grahm.h"

#include "engine/zwrenderer.h"
#include "records/shaperecords.h"

#include <cstring>

GRahm::GRahm(const char *command, GlobalContext *context, int appId)
    : ZWQbcgrahm(command), GElement(context, appId)
{
}

GRahm::GRahm(GlobalContext *context, int appId) : GElement(context, appId) {}

bc_gpos *GRahm::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + FrameRecord::Block);
}

const bc_gpos *GRahm::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + FrameRecord::Block);
}

bool GRahm::canTakeFocus() const
{
    return false;
}

bool GRahm::applyRecord()
{
    // A shape sent without opacity is meant opaque.
    if (value<float>(FrameRecord::Opacity) == 0.0f)
        setValue<float>(FrameRecord::Opacity, 1.0f);
    return true;
}

QString GRahm::describe() const
{
    return QStringLiteral("GRahm(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

bool GRahm::updateGeometry()
{
    applyAssignedSize();
    if (context())
        sizeFromGpos();
    return true;
}

void GRahm::updatePosition(double *x, double *y)
{
    placeBlock(x, y);
}

bool GRahm::isChangeRecord() const
{
    return value<quint8>(FrameRecord::Change) == 1;
}

void GRahm::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (renderer)
        renderer->drawBorder(*this, painter, ZWRenderer::AllSides, nullptr);
}

bool GRahm::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GRahm *>(newer);
    if (!other)
        return false;
    std::memcpy(getPackage(), other->getPackage(), RecordSize);
    applyRecord();
    refreshDesign();
    return true;
}
