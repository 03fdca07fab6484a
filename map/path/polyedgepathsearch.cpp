/*
 * Joins the poly-edge graph to the general A* storage, goal and instance templates and offers the
 * result as a path search. The search object builds one PolyEdgeAStarMap and deletes it in its
 * destructor. Each instance it creates works on that same map through a plain pointer, so an
 * instance must not run after its search is gone.
 */
#include <vesk/map/path/polyedgepathsearch.h>

#include "path/astar/fastastarstorage.h"
#include "path/astar/hashmapnodestorage.h"
#include "path/astar/navmeshastargoal.h"
#include "path/navmeshpathsearchinstance.h"
#include "path/polyedgeastarmap.h"

namespace VESK {
namespace Map {
namespace Path {

typedef AStar::FastAStarStorage<PolyEdgeAStarMap, PolyEdgeAStarStorageGoalEdgeCost,
                                AStar::HashMapNodeStorage<PolyEdgeAStarMap>>
    PolyEdgeAStarStorage;

class PolyEdgePathSearchInstance
    : public NavMeshPathSearchInstance<PolyEdgeAStarMap, PolyEdgeAStarStorage,
                                       NavMeshAStarGoal<PolyEdgeAStarMap, PolyEdgeAStarStorage>> {
public:
    PolyEdgePathSearchInstance(PathSearch* owner, PolyEdgeAStarMap const* map)
        : NavMeshPathSearchInstance(owner, map) {}
};

PolyEdgePathSearch::PolyEdgePathSearch(NavMeshContainer const* navMesh)
    : PathSearch(navMesh), mMap(new PolyEdgeAStarMap(navMesh)) {}

PolyEdgePathSearch::~PolyEdgePathSearch() { delete mMap; }

PathSearchInstance* PolyEdgePathSearch::createInstance(
    Common::SharedPtr<Common::Memory::Allocator> const& allocator) {
    // The map is lent, not handed over: `this` goes along as the owner and keeps the duty to
    // delete it.
    return createNavMeshPathSearchInstance<PolyEdgePathSearchInstance>(allocator, this, mMap);
}

char const* PolyEdgePathSearch::getName() const { return "PolyEdge"; }

}  // namespace Path
}  // namespace Map
}  // namespace VESK
