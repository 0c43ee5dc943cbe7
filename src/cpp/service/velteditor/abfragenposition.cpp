#include "service/velteditor/abfragenposition.h"

#include <vector>

namespace {

bool accepts(int closingKind, const AbfragenPosition &position)
{
    return closingKind == AbfragenPosition::AnyKind || closingKind == position.closing();
}

// Walks from index `from` towards the first element; see findNeighbourPosition. An element of
// the other kind ends a nested pair: the walk looks for its partner in front of it and goes on
// in front of the partner, so nothing inside the pair is taken; an element without partner is
// the answer itself. Nested pairs are followed on a stack of our own, since a source may hold
// closers by the ten thousand.
SharedAbfragenPosition searchBackward(const AbfragenPosition &start, int from,
                                      const QList<SharedAbfragenPosition> &positions,
                                      int closingKind)
{
    struct Walk
    {
        AbfragenPosition reference;
        int next;    // index of the next element to look at
        int waiting; // index of the element whose partner is being sought, -1 for none
    };
    std::vector<Walk> walks{Walk{start, from, -1}};
    for (;;) {
        Walk &walk = walks.back();
        int result = -1;
        bool descended = false;
        while (walk.next >= 0) {
            const int index = walk.next--;
            const SharedAbfragenPosition &candidate = positions.at(index);
            if (!candidate || !(*candidate < walk.reference))
                continue;
            if (accepts(closingKind, *candidate)) {
                result = index;
                break;
            }
            walk.waiting = index;
            walks.push_back(Walk{*candidate, walk.next, -1});
            descended = true;
            break;
        }
        if (descended)
            continue;
        // This walk ends with `result`; hand it to the walks that wait for a partner.
        walks.pop_back();
        while (!walks.empty()) {
            Walk &outer = walks.back();
            if (result >= 0) {
                // In a sorted list nothing between the partner and the waiting element lies
                // before the partner: go on right in front of it.
                outer.reference = *positions.at(result);
                outer.next = result - 1;
                outer.waiting = -1;
                break;
            }
            result = outer.waiting;
            walks.pop_back();
        }
        if (walks.empty())
            return result >= 0 ? positions.at(result) : SharedAbfragenPosition();
    }
}

} // namespace

AbfragenPosition::AbfragenPosition(int line, int column, int closing)
    : m_line(line), m_column(column), m_closing(closing)
{
}

AbfragenPosition::AbfragenPosition(const int *position, int closing)
    : AbfragenPosition(position[0], position[1], closing)
{
}

AbfragenPosition::~AbfragenPosition() = default;

bool AbfragenPosition::operator<(const AbfragenPosition &other) const
{
    return m_line < other.m_line || (m_line == other.m_line && m_column < other.m_column);
}

bool AbfragenPosition::operator>(const AbfragenPosition &other) const
{
    return other < *this;
}

SharedAbfragenPosition
AbfragenPosition::findNeighbourPosition(int line, int column,
                                        const QList<SharedAbfragenPosition> &positions,
                                        bool backward, int closingKind)
{
    AbfragenPosition reference(line, column, 0);
    if (backward)
        return searchBackward(reference, positions.size() - 1, positions, closingKind);

    for (const SharedAbfragenPosition &candidate : positions) {
        if (!candidate || !(*candidate > reference))
            continue;
        if (accepts(closingKind, *candidate))
            return candidate;
        reference = *candidate;
    }
    return {};
}
