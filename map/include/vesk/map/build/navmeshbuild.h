#ifndef VESK_MAP_BUILD_NAVMESHBUILD_H
#define VESK_MAP_BUILD_NAVMESHBUILD_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/navmesh/sectorgridinfo.h>

#include <atomic>

namespace VESK {
namespace Map {

class NavMeshContainer;
class NavMeshSector;

namespace Build {

class BuildProgressHandler;
class NavMeshBuildConfig;

/// One navigation mesh build, as its tasks see it: the input geometry, the configuration,
/// the container under construction and the progress reporting through which every sector
/// task hands in its finished sector (reportSectorFinished). The builder owns one build and
/// sets its plain members between builds.
///
/// Ownership: the build owns its configuration (made with it, from the build's allocator)
/// and the result until someone takes it (moving the pointer out and leaving null); the
/// destructor deletes both. The host owns the input buffers, the classifiers, the progress
/// handler and the update mesh.
///
/// Threads: sector tasks on several pool workers call reportSectorFinished at once. Result
/// slots change only under mResultLock; the progress value and the handler are touched only
/// under mProgressLock, so handler calls never overlap. mCancelFlag may be set from any
/// thread.
class VESKMAP_API NavMeshBuild : public Common::Memory::MemoryManaged {
public:
    /// Empty input, no result, handler or update mesh, progress 0, cancel flag clear, and a
    /// new default configuration from the build's allocator (the map library's allocator
    /// for a build not made by `new`). Memory::OutOfMemoryException when there is none.
    NavMeshBuild();
    /// Deletes the configuration and a result nobody took.
    ~NavMeshBuild() override;

    NavMeshBuild(NavMeshBuild const&) = delete;
    NavMeshBuild& operator=(NavMeshBuild const&) = delete;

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
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
