#ifndef VESK_MAP_BUILD_SECTORINTERCONNECTBUILDTASK_H
#define VESK_MAP_BUILD_SECTORINTERCONNECTBUILDTASK_H

#include <vesk/common/container/vector.h>
#include <vesk/common/threading/task.h>
#include <vesk/map/api.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

class NavMeshBuild;

/// Joins two adjacent sectors of a build's result across their common border. Each sector
/// is built alone, so its border edges have no neighbour; the task copies the nodes of both
/// sectors that lie along the border into one polygon set, lets a NavMeshConnector match the
/// open edges across it, and writes the links, and the vertices the connector added, back
/// into the two sectors' nodes.
///
///     SectorInterConnectBuildTask task(build, side, sector, neighbour);
///     task.run();  // the build driver runs the pairs one after the other in its own thread
///
/// What run() does:
/// 1. Both sectors are taken from the build's result; when either is missing nothing
///    happens.
/// 2. Border strip of a sector on a side: its cell in the grid plane grown by
///    BORDER_MARGIN on every side, cut to one cube size along that side (bounds
///    inclusive), unbounded vertically. `side` is the first sector's side facing the second
///    (0 toward the lower second grid coordinate, 1 toward the higher first, 2 toward the
///    higher second, 3 toward the lower first); the second sector's strip lies on the
///    opposite side, (side + 2) mod 4.
/// 3. Every node with at least one corner in its sector's strip is copied whole, first
///    sector first, nodes in index order: one polygon with one set vertex per corner. An
///    edge's existing link (inside its sector or into any other) is kept aside and written
///    back unchanged: the connector matches open edges only.
/// 4. A NavMeshConnector for the cube size links the open edges with the configuration's
///    largest jump height up and largest fall height down, as a sector's last pass does. It
///    may split edges and add vertices.
/// 5. Back into the sectors: a node whose polygon gained corners gets a new edge array
///    (NavMeshSector::setNodeEdges; the count is the only reason to replace it); a corner
///    keeps its vertex id, and each use of a vertex the connector added becomes a new vertex
///    appended to that sector (NavMeshSector::appendVertices); a link to polygon i becomes
///    (sector of i << 18) | its node index.
///
/// Connection records and unique ids are left to the driver's final linking. Temporaries
/// come from the worker allocator when a pool runs the task, else from the task's own
/// allocator. Threads: none of its own; the driver runs it while no sector task runs.
class VESKMAP_API SectorInterConnectBuildTask : public Common::Threading::Task {
public:
    /// How far the cell is grown before the strips are cut from it.
    static constexpr float BORDER_MARGIN = 0.0002f;

    /// A task for the pair `sector` and `neighbour` of `build`'s result (not owned; it must
    /// outlive the task and have a prepared configuration). `side` (0 to 3): the side of
    /// `sector` that faces `neighbour`; another value raises "side < 4" ("Invalid sector
    /// side") when the task runs, which then does nothing.
    SectorInterConnectBuildTask(NavMeshBuild* build, uint32_t side, uint32_t sector, uint32_t neighbour);
    ~SectorInterConnectBuildTask() override;

    SectorInterConnectBuildTask(SectorInterConnectBuildTask const&) = delete;
    SectorInterConnectBuildTask& operator=(SectorInterConnectBuildTask const&) = delete;

    /// Connects the pair as described above. Running out of memory throws
    /// Memory::OutOfMemoryException or std::bad_alloc; the sectors may then be partly
    /// relinked.
    void run() override;

private:
    NavMeshBuild* mBuild;
    uint32_t mSide;
    uint32_t mSector;
    uint32_t mNeighbour;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
