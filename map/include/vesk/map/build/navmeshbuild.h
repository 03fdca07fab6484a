#ifndef VESK_MAP_BUILD_NAVMESHBUILD_H
#define VESK_MAP_BUILD_NAVMESHBUILD_H

#include <vesk/common/container/vector.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/sectorgridinfo.h>

#include <atomic>

namespace VESK {
namespace Map {

class NavMeshContainer;
class NavMeshSector;
class SectorCache;

namespace Build {

class BuildProgressHandler;
class DeferredRelease;
class NavMeshBuildConfig;

/// One navigation mesh build: from the host's triangles to a finished NavMeshContainer. The
/// builder (NavMeshBuilder) owns one build, sets its plain members between builds and runs
/// build() in the host's thread or in its worker thread; the sector tasks see it as the
/// receiver of their reports (reportSectorFinished).
///
/// build(numThreads), in order:
/// 1. The configuration is prepared (NavMeshBuildConfig::prepare). Each input geometry
///    without classifier, vertex or index data is left out with an assertion; the others
///    keep bounds that are usable and finite, or get them computed (in mInputGeometry), and
///    their union is the input box.
/// 2. A GridSectorLayout of the configuration's sector size is laid over the input box in
///    the grid plane (the two coordinates besides the vertical one, in ascending order).
/// 3. With `numThreads` other than 0 a thread pool of that many workers (a negative count:
///    one per processor) runs the sector tasks and the node searches (step 12); without (or when no pool can be made) they
///    run one by one in the build thread. The progress starts at 0 and grows by 100 / the
///    sector count per sector a task reports. The handler hears "Starting NavMesh build
///    from " + the triangle count + " triangles".
/// 4. The result becomes a new container over the layout (a result nobody took is deleted
///    first). One pass over the input gives every sector its input checksum: each triangle
///    that GeometryInfo::readTriangle accepts is classified (a fresh TriangleClass), and its
///    39 bytes (the nine coordinates as little-endian floats, the accepted byte, the surface
///    type id as two little-endian bytes) are hashed into every sector its grid rectangle,
///    grown by CHECKSUM_MARGIN, overlaps. Triangles readTriangle refuses raise one
///    assertion per geometry, "Geometry <index>: <count> triangles skipped". A sector whose
///    checksum is that of no bytes at all stays empty. Any other gets its build checksum, the
///    MD5 of BUILD_RULES as a 32-bit little-endian value, its input checksum and the
///    configuration checksum: the identity it is stored and cached under. When the update mesh holds a
///    sector of that number with that input checksum and the same cell, the sector object is
///    moved into the result (it changed nothing); every other sector is a changed one.
/// 5. Changed sectors, in ascending number, are read from the sector cache when it holds
///    them, else built by a NavMeshSectorBuildTask each. Before the first task the build
///    lists, in one index, the triangles that meet each sector's gather area (two passes
///    over the input; about 4 bytes per triangle and sector it meets, a triangle over more
///    than 64 sectors listed once for all), so that each task reads only its own; the index
///    is given back once the tasks are done, and a Message record gives its size.
/// 6. The handler hears "Detected " + the number of sectors built by tasks + " sector(s)
///    with changes". Sectors built inline report before this line.
/// 7. Every moved neighbour of a changed sector (and of a sector the update mesh held that
///    is empty now) links into a sector that is rebuilt, so it is rebuilt as well: taken
///    out of the result, its remaining neighbours' links into it cut, then read from the
///    cache or built.
/// 8. Sectors of the cache list are read. An entry that cannot be used is logged as an
///    Error record and its sector built instead.
/// 9. The build waits for the pool's tasks.
/// 10. Built sectors are stored in the cache, before any link across sectors exists.
/// 11. Each pair of adjacent sectors of which one was built or read is joined once by a
///     SectorInterConnectBuildTask, in the build thread.
/// 12. Unless cancelled, every built or read sector gets new connection records (one per grid
///     neighbour: left, right, below, above), its unique id, its node search, and is stored
///     again so that the view records the id; the high-level graph is made anew. With a
///     pool, each node search is a pool task of its own (its split values then come from
///     that worker's random generator: another tree, the same answers), and the graph waits
///     for all of them; a failing one ends the build as a failure in the build thread does.
/// 13. Missing surface types are added (NavMeshContainer::addMissingSurfaceTypes). A
///     cancelled build then leaves the result slot null and has its partial result and
///     its scratch memory deleted on a thread of its own, "NavMeshRelease": build() returns
///     without waiting for the system to take back what may be gigabytes. The next build()
///     and the destructor wait for that thread first.
///
/// The update mesh is consumed: sectors moved out of it leave empty slots behind, and what
/// remains (its graph, its view, links of its sectors into the moved ones) no longer fits
/// together. After a build it is fit only for deletion. It is used only when its layout is a
/// grid of the same corner, sector size and column count, so that sector numbers mean the
/// same cells in both.
///
/// Failures, each without a result and with the result slot left as it was: the handler
/// hears (and an Error record repeats) "NavMesh build aborted, invalid build configuration"
/// when prepare() fails, "NavMesh build aborted, no input triangles" when no geometry has a
/// triangle or finite bounds, "NavMesh build aborted, the input lies too far from the origin
/// for the cube size " + the cube size + ": the coordinate " + the input's largest coordinate
/// (of any axis) + " of geometry G, vertex V at (x, y, z) lies where floats are " + their
/// step there + " apart, more than 1/64 of a cube; move the input nearer to the origin or use
/// larger cubes" when that step exceeds 1/64 of the cube size (cubes of 0.1 reach 16 km from
/// the origin, of 0.25 32 km), and "NavMesh build aborted, the number of sectors exceeds
/// 16383, increase sector size; along " + the axis of the grid's longer side + " the input
/// reaches from " + its low end + " (geometry G, vertex V at (x, y, z)) to " + its high end +
/// " (...)" beyond MAX_SECTORS. Where the host gave bounds that no vertex reaches, "the
/// bounds of geometry G" stands for the vertex. Coordinates have nine significant digits.
/// All of these are checked before anything is laid out or built. An exception from the
/// host's handler or classifier in the build thread, or running out of memory there, writes
/// the Error record "NavMesh build failed: " + its message and cancels the build; a sector
/// task's failure cancels it too (NavMeshSectorBuildTask). Nothing is thrown out of build().
///
/// The cancel flag is tested before each sector is scheduled (steps 5 and 7) and each pair
/// joined (step 11); a cancelled build discards queued tasks and leaves no result. A running
/// sector task watches the flag in every stage (the voxel work, the connectors, the reducer
/// and the decompositions) and ends in the stage that sees it, without a report, so a cancel
/// does not wait for a whole sector, nor for one huge outline.
///
/// Ownership: the build owns its configuration (made with it, from the build's allocator),
/// the sector cache and the result until someone takes it (moving the pointer out and
/// leaving null); the destructor deletes all three. The host owns the input buffers, the
/// classifiers, the progress handler and the update mesh, and keeps them alive and
/// unchanged while a build runs.
///
/// Memory: the sector tasks' temporaries come from per-thread scratch allocators made for the
/// build over the build's allocator, lent to one task at a time and reset after it; what
/// outlives the build comes from the build's allocator directly. A cancelled build's scratch
/// memory and partial result go back on the release thread (step 13), through the
/// allocators they came from: the host's memory callback may see them freed there after
/// build() has returned.
///
/// Threads: build() runs in one thread; sector tasks on several pool workers call
/// reportSectorFinished at once. Result slots change only under mResultLock while tasks may
/// run; the progress value and the handler are touched only under mProgressLock, so handler
/// calls never overlap. mCancelFlag may be set from any thread.
class VESKMAP_API NavMeshBuild : public Common::Memory::MemoryManaged {
public:
    /// The most sectors a build lays out: a sector number takes the upper 14 bits of a
    /// GlobalNodeID, and 16383 would make its last node INVALID_NODEID.
    static constexpr uint32_t MAX_SECTORS = GlobalNodeID::MAX_SECTORS - 1;
    /// A triangle's grid rectangle is grown by this much before the sectors it enters the
    /// checksums of are listed (the sector task gathers with the same margin).
    static constexpr float CHECKSUM_MARGIN = 0.0001f;
    /// Bytes of the buffer through which the sector cache reads and writes its stream.
    static constexpr uint32_t SECTOR_CACHE_BUFFER_SIZE = 32768;
    /// The number of the rules a sector is built under, the first value of every build
    /// checksum. It grows whenever the same input and configuration would build a different
    /// sector, so that sectors stored in a cache or an earlier mesh file under older rules are
    /// built again, once, instead of being joined to sectors built under the new ones.
    /// 1: the first rules. 2: a rise equal to the climb step counts as climbable despite the
    /// rounding of heights to cubes. 3: outline corners are rounded once from the box's
    /// corner; the edge reducer keeps outlines from crossing themselves and leaves edges with
    /// a neighbour in place; the fast decomposition measures corners from the outline's
    /// first; the connector links an edge only to an edge that runs against it, the nearest
    /// one. 4: the connector links edges that lie on each other however the overlap of half
    /// a cube or the float steps between two sectors' borders round, and never edges with a
    /// gap between them. 5: the edge reducer counts a step of one cube as short however its
    /// corners round far from the origin. 6: the edge reducer flattens only steps of one
    /// cube each way, not a corner of one cube after a longer run.
    static constexpr uint32_t BUILD_RULES = 6;

    /// Empty input, no result, handler, cache or update mesh, progress 0, cancel flag clear, and a
    /// new default configuration from the build's allocator (the map library's allocator
    /// for a build not made by `new`). Memory::OutOfMemoryException when there is none.
    NavMeshBuild();
    /// Waits for the memory of a cancelled build to be back (step 13), then deletes the
    /// configuration, a result nobody took and the sector cache (which completes
    /// the cache file and closes its stream).
    ~NavMeshBuild() override;

    NavMeshBuild(NavMeshBuild const&) = delete;
    NavMeshBuild& operator=(NavMeshBuild const&) = delete;

    /// Builds a mesh from mInputGeometry with mBuildConfig into mResult, as described above.
    /// `numThreads`: 0 builds every sector in the calling thread, a positive count on a pool
    /// of that many workers, a negative one on one worker per processor. Clears nothing of
    /// the cancel flag (the builder clears it before each start). Never throws.
    void build(int numThreads);

    /// Installs a sector cache over `stream` (read and written through a buffer of
    /// SECTOR_CACHE_BUFFER_SIZE bytes; the cache closes the stream when it goes), releasing
    /// the cache installed before. True when the cache is usable; false, with no cache left
    /// and the Error record "Failed to initialize sector cache !", when SectorCache::open
    /// refuses the stream. A null stream raises "stream != NULL\nError Message: you cannot
    /// set a NULL pointer stream as sector cache", gives false and keeps the cache there was.
    bool setSectorCache(Common::SharedPtr<Common::IO::Stream> const& stream);

    /// Called once by each sector task when its sector is done. Stores `sector` (owned by the
    /// result from then on; null when nothing walkable was built) in the result's slot of
    /// `cell`'s sector id, under mResultLock. With a progress handler, then, under
    /// mProgressLock: the progress grows by mProgressStep and the handler receives it with
    /// "Sector [(minX,minY)/(maxX,maxY)] finished !  Result: " + `text`, each number
    /// written as "%f" in the C locale, the maximum being the minimum plus the cell's edge
    /// length. Without a handler the progress stays as it is.
    /// A build without a result container raises "mResult != NULL\nError Message: No result
    /// container to store the sector in" and deletes `sector`.
    void reportSectorFinished(SectorGridInfo const& cell, Common::BasicString<char> const& text,
                              NavMeshSector* sector);

    /// The host's geometry, in the build's allocator.
    Common::Container::Vector<GeometryInfo> mInputGeometry;
    /// Owned; never null.
    NavMeshBuildConfig* mBuildConfig;
    /// The container under construction, or the finished mesh until taken; owned.
    NavMeshContainer* mResult;
    /// Not owned; may be null.
    BuildProgressHandler* mProgressHandler;
    /// Guards mProgress and the handler calls (spin count 4000).
    Common::Threading::SpinLock mProgressLock;
    /// Percent done.
    float mProgress;
    /// Percent per sector built by a task.
    float mProgressStep;
    /// An earlier mesh whose unchanged sectors the build moves into the result; not owned,
    /// may be null.
    NavMeshContainer* mUpdateNavMesh;
    /// Set to stop the build at its next check.
    std::atomic<bool> mCancelFlag;
    /// Guards changes of the result's sector slots while tasks run.
    Common::Threading::SpinLock mResultLock;
    /// Owned; null without a cache.
    SectorCache* mSectorCache;
    /// Deletes what a cancelled build left behind on a thread of its own; owned, never null.
    DeferredRelease* mRelease;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
