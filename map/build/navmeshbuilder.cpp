/*
 * Front end of a navmesh build: it holds one NavMeshBuild, fills in its inputs, runs it on the
 * calling thread or on one worker, and hands over the result. Inputs are set first, then a start,
 * then a wait or cancel, then the result is taken. The atomic running flag ties these together:
 * while it is set, setters leave the build untouched and a second start or a result request is
 * turned away.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/library.h>
#include <vesk/common/threading/thread.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include "build/buildthreadmark.h"
#include "build/exceptionmessage.h"
#include "memory/mapallocator.h"

#include <string>

namespace VESK {
namespace Map {
namespace Build {

namespace {

/// Clears the running flag on every way out of a build.
class RunningFlag {
public:
    explicit RunningFlag(std::atomic<bool>& flag) : mFlag(flag) {}
    ~RunningFlag() { mFlag = false; }
    RunningFlag(RunningFlag const&) = delete;
    RunningFlag& operator=(RunningFlag const&) = delete;

private:
    std::atomic<bool>& mFlag;
};

}  // namespace

NavMeshBuilder::NavMeshBuilder() : mBuild(nullptr), mRunning(false), mWorkerThread(nullptr), mWorkerThreadCount(0) {
    mBuild = checkedNew(new (allocatorOf(*this)) NavMeshBuild());
}

// Waits for a running worker without cancelling it, so destruction can last as long as the build.
// The join comes first because the worker still uses mBuild.
NavMeshBuilder::~NavMeshBuilder() {
    joinWorker();
    delete mWorkerThread;
    delete mBuild;
}

// Returns true when the caller must leave the build alone; callers test it because the assertion
// alone need not stop them.
bool NavMeshBuilder::refuseWhileRunning() const {
    VESK_ASSERT_COND(!mRunning, "!isRunning()", "Modification during navmesh build is not allowed");
    return mRunning;
}

void NavMeshBuilder::joinWorker() {
    if (mWorkerThread != nullptr) {
        mWorkerThread->join();
    }
}

void NavMeshBuilder::startNavMeshGeneration(bool synchronous, int numThreads) {
    VESK_ASSERT_COND(!mRunning, "!isRunning()", "Cannot start two concurrent navmesh builds on the same NavMeshBuilder");
    if (mRunning) {
        return;
    }
    // A cancel meant for an earlier build must not stop this one.
    mBuild->mCancelFlag = false;
    // Set before the thread exists, so the builder already counts as running when an asynchronous
    // start returns.
    mRunning = true;
    if (synchronous) {
        // Resets the flag even if build() throws; the exception then reaches the caller.
        RunningFlag const running(mRunning);
        mBuild->build(numThreads);
        return;
    }
    // The previous worker has cleared the flag but may still be returning from runWorker, so it is
    // joined before its object is deleted.
    joinWorker();
    delete mWorkerThread;
    mWorkerThread = nullptr;
    // The thread entry takes a single pointer, so the count travels through this member and must
    // be written before the thread is created.
    mWorkerThreadCount = numThreads;
    Common::Threading::Thread* thread = nullptr;
    try {
        thread = checkedNew(new (allocatorOf(*this))
                                Common::Threading::Thread(&NavMeshBuilder::runWorker, this, "NavMeshAsyncWorker",
                                                          WORKER_STACK_SIZE));
    } catch (...) {
        std::string const failure = takeExceptionMessage();
        VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR, "NavMesh build failed: " << failure);
        // No worker exists to clear the flag, and leaving it set would block every later start.
        mRunning = false;
        return;
    }
    if (!thread->hasHandle()) {
        // The thread layer has raised its assertion; no build runs.
        delete thread;
        mRunning = false;
        return;
    }
    mWorkerThread = thread;
}

int NavMeshBuilder::runWorker(void* argument) {
    NavMeshBuilder* builder = static_cast<NavMeshBuilder*>(argument);
    RunningFlag const running(builder->mRunning);
    builder->mBuild->build(builder->mWorkerThreadCount);
    return 0;
}

void NavMeshBuilder::waitForFinished() {
    // A build thread waiting here would wait for its own end.
    if (BuildThreadMark::isMarked(mBuild)) {
        VESK_ASSERT_ALWAYS("waitForFinished cannot be called from the build's own threads");
        return;
    }
    joinWorker();
}

void NavMeshBuilder::cancelBuild() {
    if (mRunning) {
        mBuild->mCancelFlag = true;
    }
    // From a build thread this only requests the cancel; other callers return after the worker has
    // ended.
    if (!BuildThreadMark::isMarked(mBuild)) {
        joinWorker();
    }
}

void NavMeshBuilder::setBuildProgressHandler(BuildProgressHandler* handler) {
    if (!refuseWhileRunning()) {
        mBuild->mProgressHandler = handler;
    }
}

void NavMeshBuilder::addInputGeometry(GeometryInfo const& geometry) {
    if (!refuseWhileRunning()) {
        mBuild->mInputGeometry.push_back(geometry);
    }
}

void NavMeshBuilder::clearInputGeometry() {
    if (!refuseWhileRunning()) {
        mBuild->mInputGeometry.clear();
    }
}

Common::Container::Vector<GeometryInfo>& NavMeshBuilder::getInputGeometry() {
    // The reference is returned regardless, so callers must not change the list through it during
    // a build.
    refuseWhileRunning();
    return mBuild->mInputGeometry;
}

Common::Container::Vector<GeometryInfo> const& NavMeshBuilder::getInputGeometry() const {
    return mBuild->mInputGeometry;
}

NavMeshBuildConfig* NavMeshBuilder::getBuildConfig() {
    refuseWhileRunning();
    return mBuild->mBuildConfig;
}

NavMeshBuildConfig const* NavMeshBuilder::getBuildConfig() const { return mBuild->mBuildConfig; }

void NavMeshBuilder::setUpdateNavMesh(NavMeshContainer* navMesh) {
    if (!refuseWhileRunning()) {
        mBuild->mUpdateNavMesh = navMesh;
    }
}

NavMeshContainer const* NavMeshBuilder::getUpdateNavMesh() const { return mBuild->mUpdateNavMesh; }

bool NavMeshBuilder::setSectorCache(Common::SharedPtr<Common::IO::Stream> const& stream) {
    return !refuseWhileRunning() && mBuild->setSectorCache(stream);
}

NavMeshContainer* NavMeshBuilder::returnBuildResult() {
    VESK_ASSERT_COND(!mRunning, "!isRunning()", "The build result cannot be taken while a build is running");
    if (mRunning) {
        return nullptr;
    }
    NavMeshContainer* result = mBuild->mResult;
    // Ownership passes to the caller; a second call yields null until another build stores a
    // result.
    mBuild->mResult = nullptr;
    return result;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
