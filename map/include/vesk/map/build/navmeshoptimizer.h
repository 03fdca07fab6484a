#ifndef VESK_MAP_BUILD_NAVMESHOPTIMIZER_H
#define VESK_MAP_BUILD_NAVMESHOPTIMIZER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/referencecounted.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;

namespace Build {

/// Strips a finished navigation mesh of the islands nothing can reach: every node that no
/// path from the host's seed nodes (spawn points, say) leads to is removed, and sectors left
/// without nodes are deleted. Typically run right after a build, before the mesh is written:
///
///     NavMeshOptimizer* optimizer = Map::Interface::createNavMeshOptimizer();
///     optimizer->removeNotReachable(spawnPositions, mesh);   // mesh: all sectors loaded
///     delete optimizer;
///
/// The reach is a breadth-first flood fill from the seeds in their order, along the stored
/// node links in their stored direction only (a one-way link carries the fill one way). Bit
/// 12 of the node flags (REACHED_FLAG) marks reached nodes during a call; it is clear in every
/// node afterwards. Kept nodes of a sector are renumbered 0, 1, 2 ... in their old order, and
/// every link into a removed node becomes GlobalNodeID::INVALID_NODEID. Vertices stay as
/// they are, including those only removed nodes used.
///
/// Afterwards every remaining sector has its sector connections rebuilt toward its layout
/// neighbours, its input checksum set to zero (the sector no longer matches its build input,
/// so a later build that names this mesh as its update mesh rebuilds every sector), its
/// unique id recomputed and stored again in the current view, and its node search rebuilt
/// when it had one; then the high-level graph is initialised anew.
///
/// Stateless; working memory (queue, index maps) comes from the optimiser's allocator and is
/// freed before a call returns. Reference counted (count 0 after construction), so that it
/// may be held by a SharedPtr with the member count. Runs on the caller's thread; nothing
/// else may use the container during a call.
///
/// Failures: a null container raises "navMesh != NULL" ("Navmesh container is a null pointer
/// !") and changes nothing. A seed that names no node of a loaded sector (INVALID_NODEID
/// included) raises "seed names a node of a loaded sector" and is skipped. Links into a
/// sector that is not loaded are not followed and stay as they are; links to an index
/// beyond a loaded sector's nodes are not followed and become INVALID_NODEID. When memory
/// runs out, std::bad_alloc is thrown before any change (the working memory is taken
/// first); Memory::OutOfMemoryException or std::bad_alloc while the sectors are relinked,
/// with the nodes already removed but connections or node searches incomplete.
class VESKMAP_API NavMeshOptimizer : public Common::Memory::MemoryManaged, public Common::ReferenceCounted {
public:
    /// The node flag bit that marks a reached node during a call.
    static constexpr uint16_t REACHED_FLAG = 4096;

    NavMeshOptimizer();
    ~NavMeshOptimizer() override;

    NavMeshOptimizer(NavMeshOptimizer const&) = delete;
    NavMeshOptimizer& operator=(NavMeshOptimizer const&) = delete;

    /// Removes what cannot be reached from the nodes that hold `positions` (in, world
    /// coordinates, looked up in order with NavMeshContainer::searchNode); a position on no
    /// node adds no seed, and with no seed at all every node and sector is removed.
    /// `navMesh` (in/out) is changed in place.
    void removeNotReachable(Common::Container::Vector<Common::Math::Vec3<float>> const& positions,
                            NavMeshContainer* navMesh);
    /// Removes what cannot be reached from the nodes `seeds` (in; repeats are harmless).
    /// `navMesh` (in/out) is changed in place.
    void removeNotReachable(Common::Container::Vector<GlobalNodeID> const& seeds, NavMeshContainer* navMesh);
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
