#include <vesk/map/path/midpointpathsearch.h>

#include "path/astar/navmeshastarstorage.h"
#include "path/midpointastargoal.h"
#include "path/midpointastarmap.h"
#include "path/navmeshpathsearchinstance.h"

namespace VESK {
namespace Map {
namespace Path {

typedef NavMeshAStarStorage<MidpointAStarMap, MidpointAStarStorageGoalEdgeCost> MidpointAStarStorage;

class MidpointPathSearchInstance : public NavMeshPathSearchInstance<MidpointAStarMap, MidpointAStarStorage,
                                                                    MidpointAStarGoal<MidpointAStarStorage>> {
public:
    /// The tables are sized for the sectors loaded now, so that searches on an unchanged
    /// mesh allocate nothing.
    MidpointPathSearchInstance(PathSearch* owner, MidpointAStarMap const* map) : NavMeshPathSearchInstance(owner, map) {
        if (hasSearch()) {
            prepareStorage(map->getNavMesh());
        }
    }

protected:
    void prepareStorage(NavMeshContainer const* navMesh) override { getSearch()->getStorage().init(navMesh); }
};

MidpointPathSearch::MidpointPathSearch(NavMeshContainer const* navMesh)
    : PathSearch(navMesh), mMap(new MidpointAStarMap(navMesh)) {}

MidpointPathSearch::~MidpointPathSearch() { delete mMap; }

PathSearchInstance* MidpointPathSearch::createInstance(
    Common::SharedPtr<Common::Memory::Allocator> const& allocator) {
    return createNavMeshPathSearchInstance<MidpointPathSearchInstance>(allocator, this, mMap);
}

char const* MidpointPathSearch::getName() const { return "Midpoint"; }

}  // namespace Path
}  // namespace Map
}  // namespace VESK
