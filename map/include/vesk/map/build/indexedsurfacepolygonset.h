#ifndef VESK_MAP_BUILD_INDEXEDSURFACEPOLYGONSET_H
#define VESK_MAP_BUILD_INDEXEDSURFACEPOLYGONSET_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/build/indexedsurfacepolygon.h>

namespace VESK {
namespace Map {
namespace Build {

/// The polygons of one sector under construction with the vertex array they share: the
/// build's result for a sector, which NavMeshSector::setGeometry copies.
struct IndexedSurfacePolygonSet {
    Common::Container::Vector<IndexedSurfacePolygon> mPolygons;  ///< in node order
    Common::Container::Vector<Common::Math::Vec3<float>> mVertices;

    explicit IndexedSurfacePolygonSet(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mPolygons(allocator), mVertices(allocator) {}
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
