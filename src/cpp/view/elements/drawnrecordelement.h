#pragma once

#include "records/bcgpos.h"
#include "view/elements/gelement.h"

#include <cstring>

class GlobalContext;

// A drawn element that is its own record (Record, one of the catalogue's record classes)
// with the position block at byte Block. Element is the derived class.
template<class Element, class Record, int Block>
class DrawnRecordElement : public Record, public GElement
{
public:
    static constexpr int PositionBlock = Block;

    DrawnRecordElement(const char *command, GlobalContext *context, int appId)
        : Record(command), GElement(context, appId)
    {
    }
    // An empty record, filled in place by its creator.
    DrawnRecordElement(GlobalContext *context, int appId) : GElement(context, appId) {}

    bc_gpos *gpos() override { return reinterpret_cast<bc_gpos *>(this->getPackage() + Block); }
    const bc_gpos *gpos() const override
    {
        return reinterpret_cast<const bc_gpos *>(this->getPackage() + Block);
    }
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    // Painted in a rectangle of its own that takes the position block's size and place.
    bool updateGeometry() override
    {
        applyAssignedSize();
        sizeFromGpos();
        paintRectRef().setSize(pixelRect().size());
        return true;
    }
    void updatePosition(double *x, double *y) override
    {
        placeBlock(x, y);
        paintRectRef().moveTopLeft(pixelRect().topLeft());
    }

protected:
    // The newer element when it is of the same kind, its record copied into this one unless
    // it is this one; nullptr when it is of another kind.
    const Element *copyRecordFrom(GElement *newer)
    {
        const auto *other = dynamic_cast<const Element *>(newer);
        if (other && other != this)
            std::memcpy(this->getPackage(), other->getPackage(), Record::RecordSize);
        return other;
    }
};
