#pragma once

#include <QString>

class QPoint;

// A tree view that names its own pictures for open and closed branches: the style asks it, while
// drawing a branch, which picture to draw there.
class BranchIcons
{
public:
    virtual ~BranchIcons() = default;
    // The icon of an open or a closed branch, empty for none.
    virtual QString branchIconName(bool open) const = 0;
    // Whether the item drawn at a point of the viewport may have children it has not shown yet,
    // and whether it is shown open.
    virtual bool mayHaveChildrenAt(const QPoint &point, bool *open) const = 0;
    // The view as it names itself in icon requests.
    virtual QString branchIconRequester() const = 0;
};
