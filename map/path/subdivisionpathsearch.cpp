/*
 * Joins the subdivided-edge graph to the general A* storage, goal and instance templates and
 * offers the result as a path search. The search object owns the map, and its instances borrow it,
 * so they must not run after the search is destroyed.
 */
#include <vesk/map/path/subdivisionpathsearch.h>

#include "path/astar/fastastarstorage.h"
#include "path/astar/subdivisionnodestorage.h"
#include "path/astar/navmeshastargoal.h"
#include "path/navmeshpathsearchinstance.h"
#include "path/subdivisionastarmap.h"

namespace VESK {
namespace Map {
namespace Path {

typedef AStar::FastAStarStorage<SubdivisionAStarMap, SubdivisionAStarStorageGoalEdgeCost,
                                AStar::SubdivisionNodeStorage>
    SubdivisionAStarStorage;

class SubdivisionPathSearchInstance
    : public NavMeshPathSearchInstance<SubdivisionAStarMap, SubdivisionAStarStorage,
                                       NavMeshAStarGoal<SubdivisionAStarMap, SubdivisionAStarStorage>> {
public:
    SubdivisionPathSearchInstance(PathSearch* owner, SubdivisionAStarMap const* map)
        : NavMeshPathSearchInstance(owner, map) {}
};

// The length is fixed here for all instances, since they share the map. Point indices in keys have
// a meaning only for that length, so keys of searches with different lengths must not be mixed.
SubdivisionPathSearch::SubdivisionPathSearch(float subdivisionLength, NavMeshContainer const* navMesh)
    : PathSearch(navMesh), mMap(new SubdivisionAStarMap(navMesh, subdivisionLength)) {}

SubdivisionPathSearch::~SubdivisionPathSearch() { delete mMap; }

PathSearchInstance* SubdivisionPathSearch::createInstance(
    Common::SharedPtr<Common::Memory::Allocator> const& allocator) {
    return createNavMeshPathSearchInstance<SubdivisionPathSearchInstance>(allocator, this, mMap);
}

char const* SubdivisionPathSearch::getName() const { return "Subdivision"; }

}  // namespace Path
}  // namespace Map
}  // namespace VESK
