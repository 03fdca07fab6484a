#ifndef VESK_MAP_BUILD_NODEHEIGHTDETAILBUILDER_H
#define VESK_MAP_BUILD_NODEHEIGHTDETAILBUILDER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/nodeheightdetail.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshSector;

namespace Build {

/// Measures the floor under a node whose ground follows its corners and, where the floor
/// strays from that surface by more than a tolerance, makes the node's height detail: the
/// build calls it for every node with NavMeshNode::FLAG_CORNER_HEIGHTS after the node's
/// corners are final.
///
///     NodeHeightDetailBuilder details(allocator);
///     NodeHeightDetail detail;
///     for each node n with corner heights:
///         if (details.build(*sector, n, floor, numFloor, cubeSize, detail))
///             sector->setNodeHeightDetail(n, detail);
///
/// The floor is sampled on a grid over the node's polygon (strictly inside it, so the border
/// keeps the corners' straight lines and the ground stays continuous into the neighbours).
/// The floor height at a sample is that of the floor triangle over it nearest to the corner
/// surface there. Samples are added, worst first, to a triangulation of the polygon until
/// every sample lies within the tolerance or the detail reaches its limits
/// (NodeHeightDetail::MAX_POINTS, MAX_TRIANGLES).
///
/// The builder keeps its working arrays between calls (from the allocator given to the
/// constructor), so one builder per build thread serves all its nodes; a detail it hands
/// out views those arrays and lives until the next call. Not for several threads at once.
class VESKMAP_API NodeHeightDetailBuilder {
public:
    /// `allocator` gives the working arrays; it must outlive the builder.
    explicit NodeHeightDetailBuilder(Common::SharedPtr<Common::Memory::Allocator> const& allocator);

    NodeHeightDetailBuilder(NodeHeightDetailBuilder const&) = delete;
    NodeHeightDetailBuilder& operator=(NodeHeightDetailBuilder const&) = delete;

    /// Measures node `nodeID` of `sector` (its corners and the sector's container axes)
    /// against `floor`: `numFloorTriangles` triangles, three corners each, in the space of the
    /// sector's vertices (triangles whose plane projection misses the node are passed over).
    /// `tolerance` (metres along the up direction, > 0; at most one cube is the terraced
    /// mesh's own error) is how far the ground may stray from the floor at a sample.
    /// True, with `detail` viewing the builder's arrays, when the corner surface strays
    /// further than `tolerance` at some sample; false, with `detail` empty, when it does not,
    /// when no floor lies under the node, or for a node without three corners. Samples where
    /// no floor triangle lies are left out. Memory::OutOfMemoryException from the allocator.
    bool build(NavMeshSector const& sector, uint32_t nodeID, Common::Math::Vec3<float> const* floor,
               uint32_t numFloorTriangles, float tolerance, NodeHeightDetail& detail);

    /// The grid's side: at most this many samples per side of the node's box in the plane.
    static constexpr uint32_t SAMPLES_PER_SIDE = 16;

private:
    Common::Container::Vector<Common::Math::Vec3<float>> mPoints;
    Common::Container::Vector<uint8_t> mTriangles;
    Common::Container::Vector<Common::Math::Vec3<float>> mSamples;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
