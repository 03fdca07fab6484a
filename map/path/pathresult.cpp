/*
 * Keeps a path's points in map pool memory and gives out the last one by reference, even for an
 * empty path.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/path/pathresult.h>

#include <cfloat>

namespace VESK {
namespace Map {
namespace Path {

PathResult::PathResult(NavMeshContainer const* navMesh)
    : mPoints(MapMemoryPool::getLowAllocThreadSafeAllocator()), mNavMesh(navMesh) {}

PathResult::~PathResult() {}

PathPoint const& PathResult::getLastPoint() const {
    // Static, since a reference to it is returned; its FLT_MAX cost fails the `mCost < FLT_MAX`
    // test in PathSearchInstance::endSearch, so an empty path ends as SEARCH_FAILED.
    static PathPoint const noPoint(Common::Math::Vec3<float>(), GlobalNodeID(), -1, FLT_MAX);
    VESK_ASSERT_COND(!mPoints.empty(), "!empty()", "Path is empty !");
    return mPoints.empty() ? noPoint : mPoints.back();
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
