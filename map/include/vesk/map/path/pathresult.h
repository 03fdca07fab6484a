#ifndef VESK_MAP_PATH_PATHRESULT_H
#define VESK_MAP_PATH_PATHRESULT_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;

namespace Path {

/// One point of a found path.
struct PathPoint {
    Common::Math::Vec3<float> mPosition;
    GlobalNodeID mNode;  ///< the node the point belongs to
    int32_t mEdge;       ///< the edge of mNode's polygon the path crosses here; -1 at the start and the goal
    float mCost;         ///< cost accumulated from the start up to this point

    PathPoint() : mEdge(-1), mCost(0.0f) {}
    PathPoint(Common::Math::Vec3<float> const& position, GlobalNodeID node, int32_t edge, float cost)
        : mPosition(position), mNode(node), mEdge(edge), mCost(cost) {}
};

/// A path found by a search: its points from the start to the goal, the last one carrying
/// the path's total cost, and the mesh they lie on (which must outlive the result while its
/// nodes are used).
///
/// A plain value, copied deeply; lives in the map allocator. One thread at a time.
class VESKMAP_API PathResult : public MapMemoryManaged {
public:
    explicit PathResult(NavMeshContainer const* navMesh);
    ~PathResult() override;

    NavMeshContainer const* getNavMeshContainer() const { return mNavMesh; }

    Common::Container::Vector<PathPoint>& getPoints() { return mPoints; }
    Common::Container::Vector<PathPoint> const& getPoints() const { return mPoints; }
    /// The goal point. An empty path raises the assertion "!empty()" ("Path is empty !") and
    /// answers a point of no node at cost FLT_MAX, which reads as no path.
    PathPoint const& getLastPoint() const;

private:
    Common::Container::Vector<PathPoint> mPoints;
    NavMeshContainer const* mNavMesh;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
