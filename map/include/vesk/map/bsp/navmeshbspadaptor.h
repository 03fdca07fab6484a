#ifndef VESK_MAP_BSP_NAVMESHBSPADAPTOR_H
#define VESK_MAP_BSP_NAVMESHBSPADAPTOR_H

#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/geom/ray3d.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/bsp/bsp.h>
#include <vesk/map/bsp/bspbuilder.h>
#include <vesk/map/bsp/bspnode.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshSector;

/// Presents a sector to the BSP: one geometry per node, the geometry being the node index.
class VESKMAP_API NavMeshBSPAdaptor {
public:
    typedef NavMeshSector Container;
    typedef uint32_t Geometry;

    /// The node count.
    static uint32_t getNumGeometry(NavMeshSector* sector);
    /// `index` itself.
    static uint32_t getGeometry(NavMeshSector* sector, unsigned int index);
    /// 0xFFFFFFFF.
    static uint32_t getInvalidGeometry();
    /// The sector's bounds.
    static Common::Geom::AABB3D<float> getAABB(NavMeshSector* sector);
    /// NavMeshSector::getNodeBoundingBox.
    static Common::Geom::AABB3D<float> getAABB(NavMeshSector* sector, int geometry);
    /// NavMeshSector::isPointInsideNode.
    static bool isPointInsideGeometry(NavMeshSector* sector, Common::Math::Vec3<float> const& point,
                                      unsigned int geometry);
    /// As NavMeshSector::intersectNode, with the crossing found on the main up axis: the ray
    /// reaches the node's plane where its main-axis coordinate equals that of the node's
    /// first corner. On a hit within the ray's fraction and inside the polygon, the ray's id
    /// and fraction become the node's and the hit's.
    static bool intersectGeometry(NavMeshSector* sector, Common::Geom::Ray3D<unsigned int, float>& ray,
                                  unsigned int geometry);
};

extern template class BSPNode<NavMeshBSPAdaptor>;
extern template class BSP<NavMeshBSPAdaptor>;
extern template class BSPBuilder<NavMeshBSPAdaptor>;

}  // namespace Map
}  // namespace VESK

#endif
