/*
 * Answers geometry queries on a sector by using the node index as the geometry index, so boxes and
 * point tests pass straight to the sector. Ray tests go there too, except for flat nodes, which
 * are cut here against a single plane. A hit writes the node and its fraction into the ray, so
 * later flat nodes count only when as near or nearer.
 */
#include <vesk/map/bsp/navmeshbspadaptor.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "navmesh/vec3axis.h"

namespace VESK {
namespace Map {

using Common::Geom::AABB3D;
using Common::Math::Vec3;

uint32_t NavMeshBSPAdaptor::getNumGeometry(NavMeshSector* sector) { return sector->getNumNodes(); }

uint32_t NavMeshBSPAdaptor::getGeometry(NavMeshSector*, unsigned int index) { return index; }

uint32_t NavMeshBSPAdaptor::getInvalidGeometry() { return 0xFFFFFFFF; }

AABB3D<float> NavMeshBSPAdaptor::getAABB(NavMeshSector* sector) { return sector->getBoundingBox(); }

AABB3D<float> NavMeshBSPAdaptor::getAABB(NavMeshSector* sector, int geometry) {
    return sector->getNodeBoundingBox(static_cast<unsigned int>(geometry));
}

bool NavMeshBSPAdaptor::isPointInsideGeometry(NavMeshSector* sector, Vec3<float> const& point, unsigned int geometry) {
    return sector->isPointInsideNode(point, geometry);
}

bool NavMeshBSPAdaptor::intersectGeometry(NavMeshSector* sector, Common::Geom::Ray3D<unsigned int, float>& ray,
                                          unsigned int geometry) {
    NavMeshNode const& node = sector->getNode(geometry);
    if (node.mNumEdges != 0 && !sector->isNodeFlat(geometry)) {
        return sector->intersectNode(ray, geometry);
    }
    Vec3<float> delta = ray.mEnd - ray.mStart;
    float length = delta.length();
    // Leaves before the division by length and the read of mEdges[0], which a node without edges
    // lacks.
    if (node.mNumEdges == 0 || length == 0.0f) {
        return false;
    }
    Vec3<float> direction(delta.mX / length, delta.mY / length, delta.mZ / length);
    uint32_t axis = sector->getContainer()->getMainAxis();
    Vec3<float> const& corner = sector->getVertex(node.mEdges[0].mVertexID);
    // Written so that a ray parallel to the plane (a division by 0) never hits.
    float distance = (axisComponent(corner, axis) - axisComponent(ray.mStart, axis)) / axisComponent(direction, axis);
    // With length 10 and mFraction 0.5, a distance of 6 is rejected, while 4 passes and lowers
    // mFraction to 0.4 if the polygon holds the point.
    if (!(distance >= 0.0f && distance <= length * ray.mFraction)) {
        return false;
    }
    if (!sector->isInsidePolygon(ray.mStart + direction * distance, node)) {
        return false;
    }
    ray.mID = geometry;
    ray.mFraction = distance / length;
    return true;
}

}  // namespace Map
}  // namespace VESK
