#ifndef VESK_MAP_BUILD_OUTLINEPOLYGON_H
#define VESK_MAP_BUILD_OUTLINEPOLYGON_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// One corner of a traced outline.
struct OutlineVertex {
    /// On the top face of a voxel: a corner, an edge midpoint or, for a bridge vertex, the
    /// face's centre.
    Common::Math::Vec3<float> mPosition;
    /// The vertex is the top point of a cell on a bridge path, which joins a hole's border
    /// to the border around it.
    bool mBridge;

    OutlineVertex() : mBridge(false) {}
    OutlineVertex(Common::Math::Vec3<float> const& position, bool bridge) : mPosition(position), mBridge(bridge) {}
};

/// The outline of one connected walkable region of a sector, as the voxel octree traces it:
/// the outer border counter-clockwise seen from the up direction, each hole clockwise and
/// joined to the outer border by a bridge path that runs there and back, so that the region
/// is one polygon.
struct OutlinePolygon {
    Common::Container::Vector<OutlineVertex> mOutline;  ///< in tracing order
    uint32_t mHeightClass;                              ///< the clearance class of the region's cells
    uint16_t mSurfaceTypeID;                            ///< the surface type of the region's cells

    explicit OutlinePolygon(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mOutline(allocator), mHeightClass(0), mSurfaceTypeID(0) {}
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
