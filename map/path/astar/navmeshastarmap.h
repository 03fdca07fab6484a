#ifndef VESK_MAP_PATH_ASTAR_NAVMESHASTARMAP_H
#define VESK_MAP_PATH_ASTAR_NAVMESHASTARMAP_H

#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// What the search maps of the three path strategies share: the mesh they search and the
/// checked way from a node id to its node. A map is made by its strategy (PathSearch) and
/// lives as long as it; the searches of all its instances only read it and the mesh, which
/// must outlive it. Memory from the map allocator.
class VESKMAP_API NavMeshAStarMap : public MapMemoryManaged {
public:
    ~NavMeshAStarMap() override;

    NavMeshAStarMap(NavMeshAStarMap const&) = delete;
    NavMeshAStarMap& operator=(NavMeshAStarMap const&) = delete;

    NavMeshContainer const* getNavMesh() const { return mNavMesh; }

protected:
    explicit NavMeshAStarMap(NavMeshContainer const* navMesh);

    /// The loaded sector that holds node `id`, or null: for INVALID_NODEID, a sector that
    /// is not loaded or an index beyond the sector's nodes.
    NavMeshSector const* findSector(GlobalNodeID id) const {
        return mNavMesh->findLoadedSector(id);
    }

    /// The node under `position` (NavMeshContainer::searchNode) in `node`, and its sector;
    /// null when there is none.
    NavMeshSector const* findSectorAt(Common::Math::Vec3<float> const& position, GlobalNodeID& node) const {
        node = mNavMesh->searchNode(position);
        return findSector(node);
    }

    /// The node across edge `edge` of node `id`; INVALID_NODEID when there is none, or when
    /// the node or the edge does not exist.
    GlobalNodeID getNeighbour(GlobalNodeID id, uint32_t edge) const {
        NavMeshSector const* sector = findSector(id);
        if (sector == nullptr) {
            return GlobalNodeID::INVALID_NODEID;
        }
        NavMeshNode const& node = sector->getNode(id.getNodeIndex());
        return edge < node.mNumEdges ? node.mEdges[edge].mNeighbour : GlobalNodeID(GlobalNodeID::INVALID_NODEID);
    }

    NavMeshContainer const* mNavMesh;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
