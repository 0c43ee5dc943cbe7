#include "view/viewers/diffhunk.h"

#include <algorithm>

DiffHunk::DiffHunk(qint32 oldLine, qint32 newLine, qint32 removed, qint32 added)
    : kind(removed == added ? SameSize : removed > added ? MoreRemoved : MoreAdded),
      size(std::max(removed, added)),
      delta(removed > added ? removed - added : added - removed),
      newLine(newLine),
      oldLine(oldLine),
      removed(removed),
      added(added)
{
}
