#ifndef VESK_MAP_BUILD_INDEXEDSURFACEPOLYGON_H
#define VESK_MAP_BUILD_INDEXEDSURFACEPOLYGON_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// One corner of a built polygon and the edge that starts there: the edge runs from this
/// entry's vertex to the next entry's (cyclically).
struct SurfacePolygonEdge {
    uint32_t mVertexID;     ///< index into the polygon set's mVertices
    uint32_t mNeighbourID;  ///< index of the polygon across the edge in the same set, 0xFFFFFFFF for none

    SurfacePolygonEdge() : mVertexID(0), mNeighbourID(0xFFFFFFFF) {}
    SurfacePolygonEdge(uint32_t vertexID, uint32_t neighbourID) : mVertexID(vertexID), mNeighbourID(neighbourID) {}
};

/// One convex walkable polygon of a sector under construction; it becomes one node of the
/// sector (NavMeshSector::setGeometry). Corners are counter-clockwise in the plane of the
/// mesh's x and y axes.
struct IndexedSurfacePolygon {
    Common::Container::Vector<SurfacePolygonEdge> mPolygon;  ///< one entry per corner, in outline order
    uint32_t mHeightClass;                                    ///< the clearance class over the polygon
    uint16_t mSurfaceTypeID;                                  ///< id of a SurfaceType

    explicit IndexedSurfacePolygon(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mPolygon(allocator), mHeightClass(0), mSurfaceTypeID(0) {}
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
