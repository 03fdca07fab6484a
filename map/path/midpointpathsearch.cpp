#include <vesk/map/path/midpointpathsearch.h>

#include "path/astar/navmeshastarstorage.h"
#include "path/midpointastargoal.h"
#include "path/midpointastarmap.h"
#include "path/midpointcrossingstorage.h"
#include "path/navmeshpathsearchinstance.h"

namespace VESK {
namespace Map {
namespace Path {

typedef NavMeshAStarStorage<MidpointAStarMap, MidpointAStarStorageGoalEdgeCost> MidpointAStarStorage;
typedef AStarSearch<MidpointAStarMap, MidpointCrossingStorage, MidpointAStarGoal<MidpointCrossingStorage>>
    MidpointCrossingSearch;

/// Runs a request whose configuration asks for straight paths on a search of its own, whose
/// nodes stand where the way to them crosses into them (MidpointCrossingStorage): the
/// corridor it finds straightens into a short path; so does a request that keeps the
/// straightening for its caller (SearchRequest::setCorridorForStraightening). Other requests
/// run the search through node middle points, as ever.
class MidpointPathSearchInstance : public NavMeshPathSearchInstance<MidpointAStarMap, MidpointAStarStorage,
                                                                    MidpointAStarGoal<MidpointAStarStorage>> {
public:
    /// The tables are sized for the sectors loaded now, so that searches on an unchanged
    /// mesh allocate nothing.
    MidpointPathSearchInstance(PathSearch* owner, MidpointAStarMap const* map)
        : NavMeshPathSearchInstance(owner, map), mMap(map) {
        if (hasSearch()) {
            prepareStorage(map->getNavMesh());
        }
    }

    ~MidpointPathSearchInstance() override { delete mCrossing; }

protected:
    void prepareStorage(NavMeshContainer const* navMesh) override {
        if (mCrossingOn) {
            mCrossing->getStorage().init(navMesh);
        } else {
            getSearch()->getStorage().init(navMesh);
        }
    }

    bool setUp(SearchRequest* request) override {
        CompiledSearchConfigPtr const& config = request->getCompiledConfig(getPathSearch()->getNavMeshContainer());
        mCrossingOn = !config.isNull() && (config->getStraightPaths() || request->getCorridorForStraightening());
        if (!mCrossingOn) {
            return NavMeshPathSearchInstance::setUp(request);
        }
        if (mCrossing == nullptr) {
            // Made on the first request for straight paths, from the instance's allocator.
            Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
            mCrossing = new (allocator) MidpointCrossingSearch(mMap, allocator);
        }
        mCrossing->getStorage().setEnds(request->getStart(), request->getGoal());
        return setUpSearch(*mCrossing, request);
    }

    int step(unsigned int maxSteps) override {
        return mCrossingOn ? mCrossing->step(maxSteps) : NavMeshPathSearchInstance::step(maxSteps);
    }

    PathResult* finish() override {
        return mCrossingOn ? finishSearch(*mCrossing) : NavMeshPathSearchInstance::finish();
    }

    bool start(SearchRequest* request) override {
        return mCrossingOn ? startSearch(*mCrossing, request) : NavMeshPathSearchInstance::start(request);
    }

private:
    MidpointAStarMap const* mMap;
    MidpointCrossingSearch* mCrossing = nullptr;
    bool mCrossingOn = false;  ///< the request in hand runs on mCrossing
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
