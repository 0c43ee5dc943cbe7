/*
 * Paints a plain frame by passing the element itself to the renderer's border drawing, and draws
 * nothing when there is no renderer.
 */
#include "view/elements/grahm.h"

#include "engine/zwrenderer.h"

QString GRahm::describe() const
{
    return QStringLiteral("GRahm(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

void GRahm::paint(QPainter *painter, ZWRenderer *renderer, bool, quint8, int, const QString &)
{
    if (renderer)
        renderer->drawBorder(*this, painter, ZWRenderer::AllSides, nullptr);
}
