#pragma once

#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "view/elements/shapeelement.h"

// The symbol element (g/8): one of the renderer's symbols, centred in its rectangle.
// Built by the record factory in the connection's thread from the command bytes; it makes no
// widget there. Once dispatched it belongs to its receiver.
class GSym : public ShapeElement<GSym, ZWQbcgsym, SymbolRecord::Block, SymbolRecord::Opacity,
                                 SymbolRecord::Change>
{
public:
    using ShapeElement::ShapeElement;

    QString describe() const override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
};
