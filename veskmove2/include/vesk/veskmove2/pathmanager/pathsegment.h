#ifndef VESK_VESKMOVE2_PATHMANAGER_PATHSEGMENT_H
#define VESK_VESKMOVE2_PATHMANAGER_PATHSEGMENT_H

#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/globalnodeid.h>

namespace VESK {
namespace VeskMove2 {

/// One point of a found path as the path-following behaviours read it.
struct PathSegment {
    /// The path point's position; the last segment's is set to ground height.
    Common::Math::Vec3<float> mPosition;
    /// The mesh node of the point; INVALID_NODEID for the last segment.
    Map::GlobalNodeID mNode;
    /// The cost from this point to the end of the path: the path's total cost minus the cost
    /// accumulated up to the point, so it falls along the path and is 0 at the last segment.
    float mRemainingCost;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
