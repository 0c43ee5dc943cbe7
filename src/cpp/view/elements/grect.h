#pragma once

#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "view/elements/shapeelement.h"

// The rectangle element (g/4): a filled background pattern painted by the renderer.
// Built by the record factory in the connection's thread from the command bytes; it makes no
// widget there. Once dispatched it belongs to its receiver.
class GRect : public ShapeElement<GRect, ZWQbcgrect, PatternRecord::Block, PatternRecord::Opacity,
                                  PatternRecord::Change>
{
public:
    using ShapeElement::ShapeElement;

    bool canTakeFocus() const override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    void updateColors() override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
};
