#ifndef VESK_MAP_PATH_MESHACCESS_H
#define VESK_MAP_PATH_MESHACCESS_H

#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

namespace VESK {
namespace Map {
namespace Path {

/// The loaded sector that holds node `id`, or null: for INVALID_NODEID, a sector id beyond
/// the mesh, a sector that is not loaded, or a node index beyond the sector's nodes. Raises
/// no assertion, so node ids taken from a mesh (which may be stale or damaged) are checked
/// with it before they are used.
inline NavMeshSector const* findLoadedSector(NavMeshContainer const& mesh, GlobalNodeID id) {
    return mesh.findLoadedSector(id);
}

/// The first corner of `node`, which gives the node's height; null for a node without
/// corners or one whose corner lies beyond the sector's vertices.
inline Common::Math::Vec3<float> const* findFirstCorner(NavMeshSector const& sector, NavMeshNode const& node) {
    if (node.mNumEdges == 0 || node.mEdges[0].mVertexID >= sector.getNumVertices()) {
        return nullptr;
    }
    return &sector.getVertex(node.mEdges[0].mVertexID);
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
