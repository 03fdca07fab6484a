#ifndef VESK_MAP_PATH_MIDPOINTASTARGOAL_H
#define VESK_MAP_PATH_MIDPOINTASTARGOAL_H

#include <vesk/map/path/pathresult.h>

#include "path/astar/navmeshastargoal.h"
#include "path/midpointastarmap.h"
#include "path/narrowcrossing.h"

namespace VESK {
namespace Map {
namespace Path {

/// The goal of the midpoint search. Its search nodes stand at node middle points while its
/// path runs through edge midpoints, so the g values of the search are not the costs of the
/// path: every point's cost is counted anew along the finished path, each point costing the
/// one before it plus the move between them into the point's node.
template <class Storage>
class MidpointAStarGoal : public NavMeshAStarGoal<MidpointAStarMap, Storage> {
public:
    explicit MidpointAStarGoal(MidpointAStarMap const* map) : NavMeshAStarGoal<MidpointAStarMap, Storage>(map) {}

    /// See NavMeshAStarGoal::createPathResult; the costs as above.
    PathResult* createPathResult() const { return this->makePathResult(true); }

    /// What the search pays beyond the move for reaching a node through `link`: the narrow
    /// gaps' price where the link crosses one (setNarrowPassage), else nothing.
    void addLinkCost(float& g, PolyEdgeKey const& link) const {
        if (this->mNarrowWidth > 0.0f &&
            isNarrowCrossing(*this->mMap->getNavMesh(), link.mNode, static_cast<uint32_t>(link.mEdge),
                             this->mNarrowWidth)) {
            g += this->mNarrowCost;
        }
    }
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
