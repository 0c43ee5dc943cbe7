#pragma once

#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "view/elements/shapeelement.h"

// The frame element (g/6): a frame painted by the renderer on all four sides.
// Built by the record factory in the connection's thread from the command bytes; it makes no
// widget there. Once dispatched it belongs to its receiver.
class GRahm : public ShapeElement<GRahm, ZWQbcgrahm, FrameRecord::Block, FrameRecord::Opacity,
                                  FrameRecord::Change>
{
public:
    using ShapeElement::ShapeElement;

    QString describe() const override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
};
