/*
 * Answers geometry queries for a global node id by finding the loaded sector that holds the node
 * and passing on the index within that sector.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

namespace VESK {
namespace Map {

using Common::Math::Vec3;

// Gives a default vector when the sector is not loaded.
Vec3<float> NavMeshContainer::getNodeMiddlePoint(GlobalNodeID id) const {
    NavMeshSector const* sector = findLoadedSector(id);
    VESK_ASSERT_COND(sector != nullptr, "sector != NULL", "Invalid nodeIndex");
    return sector != nullptr ? sector->getNodeMiddlePoint(id.getNodeIndex()) : Vec3<float>();
}

void NavMeshContainer::getEdgeEndpoints(Vec3<float>& a, Vec3<float>& b, GlobalNodeID id, uint32_t edge) const {
    NavMeshSector const* sector = findLoadedSector(id);
    VESK_ASSERT_COND(sector != nullptr, "sector != NULL", "Invalid nodeIndex");
    if (sector == nullptr) {
        return;
    }
    uint32_t numEdges = sector->getNode(id.getNodeIndex()).mNumEdges;
    VESK_ASSERT_COND(edge < numEdges, "edge < numEdges", "Invalid edge index");
    // With 3 edges, 0 to 2 are valid. For a bad index or an unloaded sector, a and b are left
    // untouched.
    if (edge < numEdges) {
        sector->getEdgeEndpoints(a, b, id.getNodeIndex(), edge);
    }
}

}  // namespace Map
}  // namespace VESK
