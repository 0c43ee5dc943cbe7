/*
 * Leaves the drawing of a symbol record to the renderer; with a null renderer nothing is painted.
 */
#include "view/elements/gsym.h"

#include "engine/zwrenderer.h"

QString GSym::describe() const
{
    return QStringLiteral("GSym(evsub =%1, parevnr = %2)").arg(gpos()->evsub).arg(gpos()->parevnr);
}

void GSym::paint(QPainter *painter, ZWRenderer *renderer, bool, quint8, int, const QString &)
{
    if (renderer)
        renderer->drawSymbol(*this, painter);
}
