#include "view/elements/gsym.h"

#include "engine/zwrenderer.h"
#include "records/shaperecords.h"

#include <cstring>

GSym::GSym(const char *command, GlobalContext *context, int appId)
    : ZWQbcgsym(command), GElement(context, appId)
{
}

GSym::GSym(GlobalContext *context, int appId) : GElement(context, appId) {}

bc_gpos *GSym::gpos()
{
    return reinterpret_cast<bc_gpos *>(getPackage() + SymbolRecord::Block);
}

const bc_gpos *GSym::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(getPackage() + SymbolRecord::Block);
}

bool GSym::canTakeFocus() const
{
    return false;
}

bool GSym::applyRecord()
{
    // A shape sent without opacity is meant opaque.
    if (value<float>(SymbolRecord::Opacity) == 0.0f)
        setValue<float>(SymbolRecord::Opacity, 1.0f);
    return true;
}

QString GSym::describe() const
{
    return QStringLiteral("GSym(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

bool GSym::updateGeometry()
{
    applyAssignedSize();
    if (context())
        sizeFromGpos();
    return true;
}

void GSym::updatePosition(double *x, double *y)
{
    placeBlock(x, y);
}

bool GSym::isChangeRecord() const
{
    return value<quint8>(SymbolRecord::Change) == 1;
}

void GSym::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    if (renderer)
        renderer->drawSymbol(*this, painter);
}

bool GSym::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const auto *other = dynamic_cast<const GSym *>(newer);
    if (!other)
        return false;
    std::memcpy(getPackage(), other->getPackage(), RecordSize);
    applyRecord();
    refreshDesign();
    return true;
}
