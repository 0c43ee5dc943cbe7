#pragma once

#include "view/elements/drawnrecordelement.h"

// A shape the renderer draws from its record: the pattern, the frame or the symbol, whose
// opacity and change flag stand at Opacity and Change. Without a rectangle of its own to
// paint in, it takes its size from the position block only once it has a context.
template<class Element, class Record, int Block, int Opacity, int Change>
class ShapeElement : public DrawnRecordElement<Element, Record, Block>
{
public:
    using DrawnRecordElement<Element, Record, Block>::DrawnRecordElement;

    bool canTakeFocus() const override { return false; }
    quint8 recordType() const override { return this->cmd(); }
    bool isChangeRecord() const override { return this->template value<quint8>(Change) == 1; }

    bool applyRecord() override
    {
        // A shape sent without opacity is meant opaque.
        if (this->template value<float>(Opacity) == 0.0f)
            this->template setValue<float>(Opacity, 1.0f);
        return true;
    }

    bool updateGeometry() override
    {
        this->applyAssignedSize();
        if (this->context())
            this->sizeFromGpos();
        return true;
    }

    void updatePosition(double *x, double *y) override { this->placeBlock(x, y); }

    bool updateFromElement(GElement *newer, QString *log) override
    {
        Q_UNUSED(log)
        if (!this->copyRecordFrom(newer))
            return false;
        applyRecord();
        this->refreshDesign();
        return true;
    }
};
