#ifndef VESK_MAP_BUILD_NAVMESHSECTORBUILDTASK_H
#define VESK_MAP_BUILD_NAVMESHSECTORBUILDTASK_H

#include <vesk/common/container/vector.h>
#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/threading/task.h>
#include <vesk/map/api.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/sectorbuildrecord.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/sectorgridinfo.h>

#include <cstdint>
#include <string>

namespace VESK {
namespace Map {

class NavMeshSector;
class ScratchAllocatorSet;

namespace Build {

class NavMeshBuild;
class NavMeshBuildConfig;
class SectorTriangleIndex;

/// Builds one sector of a navigation mesh from the build's input and hands it to the build:
///
///     NavMeshSectorBuildTask* task = checkedNew(new (buildAllocator) NavMeshSectorBuildTask(
///         record, build, &build->mInputGeometry, build->mBuildConfig, layout->getSectorGridInfo(id)));
///     pool->appendTask(task);  // the pool runs and deletes it; or inline: task->run(); delete task;
///
/// The pipeline, in the sector task's thread:
/// 1. Gathering: every triangle (GeometryInfo::readTriangle; refused ones are skipped) whose
///    plane rectangle meets the cell grown by 0.0001 on all sides; touching counts. A
///    geometry with usable bounds that miss the grown cell is passed over unread. The plane
///    is the two axes besides the configuration's vertical component, in ascending order.
///    With the build's triangle index the task reads only the triangles it lists for the
///    sector, which are all those; the gathered lists are the same either way.
/// 2. Voxels: a NavMeshOctree over the gathered triangles, in the cell (not grown) and, up
///    the vertical axis, from cube * floor(lowest / cube) - cube to highest + cube, traces
///    the walkable outlines. A bridge vertex of an outline keeps its index in the outline
///    as its edge's mNeighbourID, other edges none.
/// 3. With mUseEdgeReduction: a NavMeshConnector pass, the larger of the largest jump and
///    fall heights as both step limits, then a PolygonEdgeReducer.
/// 4. Convex pieces: DECOMPOSITION_FAST offers every outline to FastConvexDecomp(cube) and,
///    where it answers false, to MinimalConvexDecomp(0); DECOMPOSITION_MINIMAL the other
///    way round. An outline that neither cuts is left out (a hole in the sector) with an
///    Error record "Cannot decompose polygon " + index + " of sector " + sector number.
///    Any other mode raises the assertion "\nError Message: Unknown polygon decomposition
///    mode: " + mode and cuts nothing: the sector gets no nodes.
/// 5. A NavMeshConnector links the pieces: the largest jump height up, the largest fall
///    height down.
/// 6. The NavMeshSector for the cell, with the record's checksum and the box: on the plane
///    axes the cell from its minimum to minimum + edge, up the vertical axis from lowest -
///    cube to highest + cube + the largest physical height (lowest and highest over all
///    gathered corners). It is made from the task's own allocator, which must be the
///    build's: it outlives the task in the build's result.
///
/// The task reports exactly once, through NavMeshBuild::reportSectorFinished, unless the
/// build's mCancelFlag is set while it runs: the voxel work, the connectors, the reducer and
/// the decompositions watch it (NavMeshOctree::CANCEL_CHECK_INTERVAL,
/// CancelWatch::CHECK_INTERVAL), and the task stops in the stage that sees it and reports
/// nothing (the cancelled build leaves no result). The texts:
/// - "Finished sector build with " + node count + " nodes", with the sector;
/// - "Sector has no geometry !" (nothing gathered), "No walkable surface found !" (no
///   outline), "Sector has more than 262144 nodes, decrease sector size" (MAX_NODES), each
///   without a sector;
/// - "Sector build failed !", without a sector, when an exception leaves a stage (the host's
///   classifier, std::bad_alloc, the kit's exceptions): run() catches it, writes an Error
///   record "Sector build failed: " + its message and sets the build's mCancelFlag, so that
///   the build hands out no mesh with a hole. An exception from the report itself (the
///   host's progress handler) is recorded and cancels the build the same way, without a
///   second report.
/// When the common log reporter has Message records enabled, the task first writes "Build
/// sector: " + number + " Dimension: (minX,minY) / (maxX,maxY)" (the cell's corners, C
/// locale).
///
/// Memory: every temporary (triangle lists, octree, outlines, polygon sets, connectors,
/// reducer, decompositions) comes from an allocator lent by the build's scratch set, or,
/// without one, from the worker allocator the pool gives the task, or, run inline without
/// either, from the task's own allocator, and is freed before run() returns. Threads: tasks of different sectors run at once; each reads the build's input
/// and configuration (unchanged while the build runs), calls the host's classifiers, and
/// writes nothing shared but its report.
class VESKMAP_API NavMeshSectorBuildTask : public Common::Threading::Task {
public:
    /// The most nodes a sector may have: a node index takes the low 18 bits of a
    /// GlobalNodeID, beneath the sector number.
    static constexpr uint32_t MAX_NODES = GlobalNodeID::NODE_INDEX_MASK + 1;

    /// A task for the sector of `cell`. `record` gives the sector's build checksum (copied).
    /// `build` (the report's receiver, with the result container), `input` (the build's
    /// geometry) and `config` (prepared) are not owned and must outlive the task. `scratch`
    /// (optional, not owned, must outlive the task) lends the allocator for the temporaries.
    /// `triangles` (optional, not owned, must outlive the task, read only) is the build's
    /// index of the triangles near each sector; it is used only when it was made from
    /// `input` for a layout whose sector `cell` is, else the task reads every triangle.
    /// `walkable` (optional, not owned, must outlive the task, read only) holds the
    /// classifiers' verdicts on every triangle of `input`, one bit each: bit n % 8 of byte
    /// n / 8 is set when triangle number n (the triangle counts of the geometries before its
    /// own plus its index) was accepted. The coarse build takes the verdicts of its floor
    /// from there instead of asking the classifiers again; without it, it asks them.
    NavMeshSectorBuildTask(SectorBuildRecord const& record, NavMeshBuild* build,
                           Common::Container::Vector<GeometryInfo> const* input, NavMeshBuildConfig const* config,
                           SectorGridInfo const& cell, ScratchAllocatorSet* scratch = nullptr,
                           SectorTriangleIndex const* triangles = nullptr, uint8_t const* walkable = nullptr);
    ~NavMeshSectorBuildTask() override;

    NavMeshSectorBuildTask(NavMeshSectorBuildTask const&) = delete;
    NavMeshSectorBuildTask& operator=(NavMeshSectorBuildTask const&) = delete;

    /// Builds the sector and reports it, as described above. Never throws, apart from a
    /// thread's cancellation. A null build, input or configuration raises the assertion
    /// "\nError Message: The sector task needs a build, its input and its configuration"
    /// and does nothing.
    void run() override;

private:
    void buildSector();
    void report(std::string const& text, NavMeshSector* sector);

    NavMeshBuild* mBuild;
    Common::Container::Vector<GeometryInfo> const* mInput;
    NavMeshBuildConfig const* mConfig;
    SectorGridInfo mCell;
    Common::Crypto::MD5Sum mChecksum;
    int32_t mVerticalComponent;
    bool mReported;  ///< the build has had the task's one report
    ScratchAllocatorSet* mScratch;
    SectorTriangleIndex const* mTriangles;
    uint8_t const* mWalkable;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
