#ifndef VESK_MAP_BUILD_NAVMESHBUILDER_H
#define VESK_MAP_BUILD_NAVMESHBUILDER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/mapmemorypool.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Threading {
class Thread;
}
}  // namespace Common

namespace Map {

class NavMeshContainer;

namespace Build {

class BuildProgressHandler;
class NavMeshBuild;
class NavMeshBuildConfig;

/// Builds navigation meshes from the host's triangles: one build at a time, in the host's
/// thread or in a worker thread, with progress reports, cancelling, change detection
/// against an earlier mesh and a sector cache. The build itself is NavMeshBuild's (steps,
/// texts and failures are described there).
///
///     NavMeshBuilder* builder = Map::Interface::createNavMeshBuilder();
///     builder->getBuildConfig()->addCharacter(human);       // configure (NavMeshBuildConfig)
///     builder->addInputGeometry(level);                      // the host's buffers and classifier
///     builder->setBuildProgressHandler(&progress);           // optional
///     builder->setUpdateNavMesh(lastMesh);                   // optional; consumed by the build
///     builder->setSectorCache(cacheStream);                  // optional
///     builder->startNavMeshGeneration(false, -1);            // a worker thread, a pool per processor
///     ...
///     builder->waitForFinished();
///     NavMeshContainer* mesh = builder->returnBuildResult();  // the host's from now on
///     delete builder;                                        // completes the cache file
///
/// While a build runs only isRunning, waitForFinished, cancelBuild, the const getters and
/// returnBuildResult (which refuses) may be called; the setters, addInputGeometry,
/// clearInputGeometry and the non-const getters raise the assertion "!isRunning()\nError
/// Message: Modification during navmesh build is not allowed" (the setters then change
/// nothing and setSectorCache answers false; the getters still answer).
///
/// Ownership: the builder owns its build, with it the configuration, a result not taken and
/// the sector cache. The host owns the input buffers, the classifiers, the handler and the
/// update mesh, keeps them alive and unchanged while a build runs, and deletes the builder
/// (through its virtual destructor) and every result it took. A build consumes the update
/// mesh: afterwards it is fit only for deletion. The sector cache's file is complete only
/// once the builder is deleted (or another cache is installed); a file left incomplete, by
/// a process that ended during a build, is refused by the next setSectorCache: delete it
/// and start a new one.
///
/// Threads: one host thread drives the builder; cancelBuild and isRunning may come from
/// others. The host's handler and classifiers are called on the build's own threads (the
/// caller's thread for a synchronous build, "NavMeshAsyncWorker" for an asynchronous one,
/// pool workers "Worker"); from there cancelBuild only sets the flag, and waitForFinished
/// refuses, as either would wait for itself. The host's memory callback may also be called
/// on "NavMeshRelease", while a cancelled build's memory goes back.
class VESKMAP_API NavMeshBuilder : public Common::Memory::MemoryManaged {
public:
    /// Requested stack of the worker thread of an asynchronous build, in bytes (the thread
    /// layer raises it to 256 KiB).
    static constexpr int WORKER_STACK_SIZE = 65536;

    /// Not running, no worker thread; a new build (with a default configuration) from the
    /// builder's allocator. Memory::OutOfMemoryException when there is none left; hosts use
    /// Map::Interface::createNavMeshBuilder, which answers null instead.
    NavMeshBuilder();
    /// Waits for an asynchronous build to finish (it is not cancelled) and for a cancelled
    /// build's memory to be back, then deletes the worker thread, the build, the
    /// configuration, a result not taken and the sector cache.
    ~NavMeshBuilder() override;

    NavMeshBuilder(NavMeshBuilder const&) = delete;
    NavMeshBuilder& operator=(NavMeshBuilder const&) = delete;

    /// Starts a build. `synchronous`: build in the calling thread and return when it is done;
    /// otherwise in a new thread "NavMeshAsyncWorker" (the one of an earlier asynchronous
    /// build is joined and deleted first) and return at once. `numThreads`: 0 builds every
    /// sector in the build thread, a positive count on a pool of that many workers, a
    /// negative one on one worker per processor. The cancel flag is cleared and the running
    /// flag set before the build begins. While a build runs, the assertion "!isRunning()
    /// \nError Message: Cannot start two concurrent navmesh builds on the same NavMeshBuilder"
    /// and nothing starts. A worker thread that cannot be made raises the thread layer's
    /// assertion and starts nothing. Never throws.
    void startNavMeshGeneration(bool synchronous, int numThreads);
    /// True from the start of a build to its end (an asynchronous build ends just before
    /// its thread does).
    bool isRunning() const { return mRunning; }
    /// Returns once the asynchronous build's thread has ended; at once when there is none.
    /// From the build's own threads: the assertion "\nError Message: waitForFinished cannot
    /// be called from the build's own threads", and returns at once.
    void waitForFinished();
    /// Asks a running build to stop at its next check: it leaves no result. Then waits as
    /// waitForFinished does, except on the build's own threads, where it only asks. A cancel
    /// while no build runs is forgotten. It does not wait for the cancelled build's memory:
    /// that goes back on a thread of its own ("NavMeshRelease"), which the next build and
    /// the builder's destruction wait for.
    void cancelBuild();

    /// Sets (or with null removes) the host's progress handler, not owned.
    void setBuildProgressHandler(BuildProgressHandler* handler);
    /// Appends a copy of `geometry`.
    void addInputGeometry(GeometryInfo const& geometry);
    void clearInputGeometry();
    Common::Container::Vector<GeometryInfo>& getInputGeometry();
    Common::Container::Vector<GeometryInfo> const& getInputGeometry() const;
    /// The configuration, owned by the builder and changed in place between builds.
    NavMeshBuildConfig* getBuildConfig();
    NavMeshBuildConfig const* getBuildConfig() const;
    /// Names the host's earlier mesh, from which sectors that did not change are moved into
    /// the result (null: none). The build consumes it.
    void setUpdateNavMesh(NavMeshContainer* navMesh);
    NavMeshContainer const* getUpdateNavMesh() const;
    /// Installs a sector cache over `stream` (NavMeshBuild::setSectorCache): true when it is
    /// usable; false leaves the builder without a cache.
    bool setSectorCache(Common::SharedPtr<Common::IO::Stream> const& stream);

    /// The last build's result, handed over to the caller, who deletes it; null when there
    /// is none (never built, aborted, cancelled, failed, or taken already). While a build
    /// runs: the assertion "!isRunning()\nError Message: The build result cannot be taken
    /// while a build is running", and null.
    NavMeshContainer* returnBuildResult();

private:
    MapLibraryHold mLibraryHold;  ///< first, so released last: destruction needs the library
    static int runWorker(void* builder);
    /// Raises the refusal and answers true while a build runs.
    bool refuseWhileRunning() const;
    void joinWorker();

    NavMeshBuild* mBuild;
    std::atomic<bool> mRunning;
    Common::Threading::Thread* mWorkerThread;
    int mWorkerThreadCount;  ///< numThreads of the asynchronous build
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
