// NavMeshBuild::build: the whole build, from the host's triangles to a finished container.

#include <vesk/common/container/vector.h>
#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/library.h>
#include <vesk/common/threading/task.h>
#include <vesk/common/threading/threadpool.h>
#include <vesk/map/build/buildprogresshandler.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshsectorbuildtask.h>
#include <vesk/map/build/sectorbuildrecord.h>
#include <vesk/map/build/sectorinterconnectbuildtask.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/sectorcache.h>

#include "build/buildthreadmark.h"
#include "build/clocaletext.h"
#include "build/deferredrelease.h"
#include "build/exceptionmessage.h"
#include "build/gridplane.h"
#include "build/sectortriangleindex.h"
#include "memory/mapallocator.h"
#include "memory/scratchallocatorset.h"
#include "navmesh/hashfeeder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace VESK {
namespace Map {
namespace Build {

using Common::SharedPtr;
using Common::Container::Vector;
using Common::Crypto::MD5Builder;
using Common::Crypto::MD5Sum;
using Common::Geom::AABB2D;
using Common::Math::Vec2;
using Common::Math::Vec3;
using Common::Memory::Allocator;
using Common::Threading::SpinLockGuard;
using Common::Threading::ThreadPool;

namespace {

constexpr float FLOAT_MAX = 3.4028235e38f;
/// The coarsest float step, in cubes, that the input may have: the octree places triangles
/// against cube corners and the decomposition cuts on them, and a step of a sizeable share
/// of a cube lets neighbouring corners fall together (overlapping and backward nodes, failed
/// decompositions, builds of minutes). 1/64 keeps cubes of 0.1 up to 16 km from the origin
/// and cubes of 0.25 up to 32 km.
constexpr float MAX_FLOAT_STEP_IN_CUBES = 1.0f / 64.0f;
constexpr char const* AXIS_NAMES[3] = {"x", "y", "z"};
/// Significant digits that give every float back when read.
constexpr int FLOAT_DIGITS = std::numeric_limits<float>::max_digits10;
/// The bytes a triangle contributes to a sector checksum: nine coordinates, the accepted
/// byte and the surface type id.
constexpr unsigned int TRIANGLE_RECORD_BYTES = 9 * 4 + 1 + 2;

Common::Debug::LogReporter* log() { return Common::Library::getLogReporter(); }

bool isFinite(Vec3<float> const& v) { return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ); }

/// The gap between floats at the magnitude of `value` (finite): the step from |value| to the
/// next float above it within its power of two.
float floatStepAt(float value) {
    float const magnitude = std::fabs(value);
    if (magnitude < std::numeric_limits<float>::min()) {
        return std::numeric_limits<float>::denorm_min();
    }
    return std::ldexp(1.0f, std::ilogb(magnitude) - (std::numeric_limits<float>::digits - 1));
}

void putLittleEndian(uint8_t* out, uint32_t value, unsigned int bytes) {
    for (unsigned int i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

/// The checksum record of one classified triangle.
void packTriangle(uint8_t (&out)[TRIANGLE_RECORD_BYTES], Vec3<float> const (&corners)[3], TriangleClass const& verdict) {
    uint8_t* next = out;
    for (Vec3<float> const& corner : corners) {
        for (float value : {corner.mX, corner.mY, corner.mZ}) {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            putLittleEndian(next, bits, 4);
            next += 4;
        }
    }
    *next++ = verdict.mAccepted ? 1 : 0;
    putLittleEndian(next, verdict.mSurfaceTypeID, 2);
}

/// A grid cell's neighbour and the side of the cell it lies on (0 below, 1 right, 2 above,
/// 3 left in grid coordinates).
struct Neighbour {
    uint32_t mSector;
    uint32_t mSide;
};

/// The neighbours of `sector`, left, right, below, above, as far as they lie in the grid.
/// Columns and rows come from the column count: with one column, sector - 1 is the cell
/// below, not a left neighbour.
uint32_t neighboursOf(GridSectorLayout const& layout, uint32_t sector, Neighbour (&out)[4]) {
    uint32_t const columns = layout.getDimX();
    uint32_t const column = sector % columns;
    uint32_t const row = sector / columns;
    uint32_t count = 0;
    if (column > 0) {
        out[count++] = Neighbour{sector - 1, 3};
    }
    if (column + 1 < columns) {
        out[count++] = Neighbour{sector + 1, 1};
    }
    if (row > 0) {
        out[count++] = Neighbour{sector - columns, 0};
    }
    if (row + 1 < layout.getDimY()) {
        out[count++] = Neighbour{sector + columns, 2};
    }
    return count;
}

/// The last steps of one linked sector: the records of its links into its `count`
/// `neighbours`, its unique id (which hashes the records), then its node search, the search's
/// temporaries in the scratch allocator of the thread that runs it. All of them read and
/// write that sector alone, so the sectors' finishes run side by side on the pool.
void finishSector(NavMeshSector& sector, Neighbour const* neighbours, uint32_t count, ScratchAllocatorSet* scratch) {
    sector.clearSectorConnections();
    for (uint32_t k = 0; k < count; ++k) {
        sector.addSectorConnection(neighbours[k].mSector);
    }
    sector.computeUniqueID();
    ScratchAllocatorSet::Lease const lease(scratch, SharedPtr<Allocator>());
    sector.initNodeSearch(true);
}

/// finishSector on the pool. A failure is kept for the build thread, which ends the build
/// with it once the pool is idle.
class FinishSectorTask : public Common::Threading::Task {
public:
    FinishSectorTask(NavMeshSector* sector, Neighbour const (&neighbours)[4], uint32_t count,
                     ScratchAllocatorSet* scratch, Common::Threading::SpinLock& failureLock, std::string& failure)
        : mSector(sector), mCount(count), mScratch(scratch), mFailureLock(failureLock), mFailure(failure) {
        std::copy(neighbours, neighbours + 4, mNeighbours);
    }

    void run() override {
        try {
            finishSector(*mSector, mNeighbours, mCount, mScratch);
        } catch (...) {
            std::string const message = takeExceptionMessage();
            SpinLockGuard guard(mFailureLock);
            if (mFailure.empty()) {
                mFailure = message;
            }
        }
    }

private:
    NavMeshSector* mSector;
    Neighbour mNeighbours[4];
    uint32_t mCount;
    ScratchAllocatorSet* mScratch;
    Common::Threading::SpinLock& mFailureLock;
    std::string& mFailure;
};

/// Gives one scratch allocator's memory back, so that a build does not end with the build
/// thread returning every worker's chunks alone: the pool returns them side by side.
class ScratchReleaseTask : public Common::Threading::Task {
public:
    ScratchReleaseTask(ScratchAllocatorSet* scratch, uint32_t slot) : mScratch(scratch), mSlot(slot) {}

    void run() override { mScratch->releaseUnusedMemory(mSlot); }

private:
    ScratchAllocatorSet* mScratch;
    uint32_t mSlot;
};

/// The state of one build() call. Whatever way the call ends, the pool is stopped and
/// joined before the run goes, so no task outlives it.
class BuildRun {
public:
    BuildRun(NavMeshBuild& build, int numThreads);
    ~BuildRun() { stopPool(); }

    BuildRun(BuildRun const&) = delete;
    BuildRun& operator=(BuildRun const&) = delete;

    void run();

private:
    bool cancelled() const { return mBuild.mCancelFlag; }
    /// The handler's line, under the progress lock.
    void report(std::string const& text);
    /// An abort before anything changed: the handler's line and the same Error record.
    void abort(std::string const& text);

    bool prepareInput();
    /// Refuses input whose coordinates lie too far from the origin for the cube size.
    bool checkPlacement();
    /// "geometry G, vertex V at (x, y, z)": the first geometry whose bounds reach `value` on
    /// `axis` and its first vertex there; "the bounds of geometry G" when the host gave
    /// bounds that no vertex reaches.
    std::string describeReach(uint32_t axis, float value) const;
    bool makeLayout();
    void startPool();
    void makeResult();
    void computeInputChecksums();
    void sortSectors();
    NavMeshContainer* usableUpdateMesh() const;
    void scheduleChanged();
    void rebuildNeighboursOf(uint32_t sector);
    void loadFromCache();
    void storeInCache();
    void connectSectors();
    void linkChangedSectors();
    void releaseScratch();
    void stopPool();

    /// Reads the sector from the cache when it is there, else builds it.
    void schedule(uint32_t sector);
    /// The triangle index, made before the first sector task starts.
    void makeTriangleIndex();
    /// A sector task on the pool, or run at once without one.
    void buildSector(uint32_t sector);
    /// Takes an unchanged sector out of the result, with the links its neighbours have into it.
    void takeOut(uint32_t sector);

    NavMeshBuild& mBuild;
    NavMeshBuildConfig& mConfig;
    SharedPtr<Allocator> mAllocator;
    int mNumThreads;
    /// The geometries with a classifier and data, and their places in the host's input.
    Vector<GeometryInfo> mInput;
    Vector<uint32_t> mInputIndex;
    uint64_t mNumTriangles;
    Vec3<float> mMin;
    Vec3<float> mMax;
    std::unique_ptr<GridSectorLayout> mOwnLayout;  ///< until the result takes it over
    GridSectorLayout const* mLayout;
    ThreadPool* mPool;
    /// The sector tasks' memory for temporaries, one allocator per thread that runs them.
    std::unique_ptr<ScratchAllocatorSet> mScratch;
    /// The triangles near each sector, for the sector tasks: made by the first buildSector
    /// (before any task is queued, so the tasks only read it), released once they are done.
    SectorTriangleIndex mTriangleIndex;
    bool mTriangleIndexTried;
    /// For the coarse build: bit n (of byte n / 8) set when the classifier accepted triangle
    /// number n (the triangle counts of the geometries before its own plus its index) during
    /// the change detection, so that the sector tasks take the verdict instead of asking for
    /// it again (the host keeps its verdicts unchanged while a build runs).
    Vector<uint8_t> mWalkable;
    bool mResultMade;
    NavMeshContainer* mUpdate;
    Vector<SectorBuildRecord> mRecords;
    Vector<uint32_t> mChanged;
    Vector<uint32_t> mCacheList;
    /// Sectors the update mesh held that are empty now: their neighbours link into them.
    Vector<uint32_t> mEmptied;
    /// The first failure of a sector's finishing task, empty while there is none.
    std::string mFinishFailure;
    Common::Threading::SpinLock mFinishFailureLock;
};

BuildRun::BuildRun(NavMeshBuild& build, int numThreads)
    : mBuild(build),
      mConfig(*build.mBuildConfig),
      mAllocator(allocatorOf(build)),
      mNumThreads(numThreads),
      mInput(mAllocator),
      mInputIndex(mAllocator),
      mNumTriangles(0),
      mMin(FLOAT_MAX, FLOAT_MAX, FLOAT_MAX),
      mMax(-FLOAT_MAX, -FLOAT_MAX, -FLOAT_MAX),
      mLayout(nullptr),
      mPool(nullptr),
      mTriangleIndex(mAllocator),
      mTriangleIndexTried(false),
      mWalkable(mAllocator),
      mResultMade(false),
      mUpdate(nullptr),
      mRecords(mAllocator),
      mChanged(mAllocator),
      mCacheList(mAllocator),
      mEmptied(mAllocator) {}

void BuildRun::run() {
    try {
        if (!prepareInput() || !makeLayout()) {
            return;
        }
        startPool();
        makeResult();
        computeInputChecksums();
        sortSectors();
        scheduleChanged();
        report(cLocaleText("Detected ", mChanged.size() - mCacheList.size(), " sector(s) with changes"));
        // Only the sectors changed so far: those rebuilt for their sake are appended.
        std::size_t const changed = mChanged.size();
        for (std::size_t i = 0; i < changed + mEmptied.size() && !cancelled(); ++i) {
            rebuildNeighboursOf(i < changed ? mChanged[i] : mEmptied[i - changed]);
        }
        loadFromCache();
        if (mPool != nullptr) {
            if (cancelled()) {
                mPool->clearTasks();
            }
            mPool->waitForTasksFinished();
        }
        mTriangleIndex.release();
        storeInCache();
        connectSectors();
        if (!cancelled()) {
            linkChangedSectors();
            releaseScratch();
        }
        stopPool();
        mBuild.mResult->addMissingSurfaceTypes();
    } catch (...) {
        std::string const failure = takeExceptionMessage();
        VESK_LOG(log(), Common::Debug::LT_ERROR, "NavMesh build failed: " << failure);
        mBuild.mCancelFlag = true;
        stopPool();
    }
    if (cancelled()) {
        // The pool has stopped, so nothing uses the scratch or the result any more. Giving
        // their memory back can take longer than a cancel should wait: it happens on the
        // release thread, and the next build waits for it.
        NavMeshContainer* const result = mResultMade ? std::exchange(mBuild.mResult, nullptr) : nullptr;
        mBuild.mRelease->hand(std::move(mScratch), result);
    }
}

void BuildRun::report(std::string const& text) {
    SpinLockGuard guard(mBuild.mProgressLock);
    if (mBuild.mProgressHandler != nullptr) {
        mBuild.mProgressHandler->reportProgress(mBuild.mProgress, text.c_str());
    }
}

void BuildRun::abort(std::string const& text) {
    VESK_LOG(log(), Common::Debug::LT_ERROR, text);
    report(text);
}

// Step 1: the configuration and the input box.
bool BuildRun::prepareInput() {
    if (!mConfig.prepare()) {
        abort("NavMesh build aborted, invalid build configuration");
        return false;
    }
    Vector<GeometryInfo>& input = mBuild.mInputGeometry;
    for (uint32_t g = 0; g < input.size(); ++g) {
        GeometryInfo& geometry = input[g];
        if (geometry.mClassifier == nullptr || geometry.mVertexData == nullptr || geometry.mIndexData == nullptr) {
            VESK_ASSERT_ALWAYS(cLocaleText("Geometry ", g, " has no classifier or no data and is left out"));
            continue;
        }
        // Bounds that are not finite would make a grid of no use; computed ones always are.
        if (!geometry.hasUsableBounds() || !isFinite(geometry.mBoundsMin) || !isFinite(geometry.mBoundsMax)) {
            geometry.recomputeBounds();
        }
        if (geometry.hasUsableBounds()) {
            mMin = Vec3<float>(std::min(mMin.mX, geometry.mBoundsMin.mX), std::min(mMin.mY, geometry.mBoundsMin.mY),
                               std::min(mMin.mZ, geometry.mBoundsMin.mZ));
            mMax = Vec3<float>(std::max(mMax.mX, geometry.mBoundsMax.mX), std::max(mMax.mY, geometry.mBoundsMax.mY),
                               std::max(mMax.mZ, geometry.mBoundsMax.mZ));
        }
        mInput.push_back(geometry);
        mInputIndex.push_back(g);
        mNumTriangles += geometry.mTriangleCount;
    }
    if (mNumTriangles == 0 || !(mMax.mX >= mMin.mX && mMax.mY >= mMin.mY && mMax.mZ >= mMin.mZ)) {
        abort("NavMesh build aborted, no input triangles");
        return false;
    }
    return checkPlacement();
}

bool BuildRun::checkPlacement() {
    float farthest = 0.0f;
    uint32_t axis = 0;
    float value = 0.0f;
    for (Vec3<float> const& corner : {mMin, mMax}) {
        for (uint32_t a = 0; a < 3; ++a) {
            float const coordinate = axisComponent(corner, a);
            if (std::fabs(coordinate) > farthest) {
                farthest = std::fabs(coordinate);
                axis = a;
                value = coordinate;
            }
        }
    }
    float const step = floatStepAt(farthest);
    if (step <= MAX_FLOAT_STEP_IN_CUBES * mConfig.mCubeSize) {
        return true;
    }
    // Coordinates with every digit a float has, so that the vertex can be looked up.
    abort(cLocaleText("NavMesh build aborted, the input lies too far from the origin for the cube size ",
                      mConfig.mCubeSize, std::setprecision(FLOAT_DIGITS), ": the coordinate ", value, " of ",
                      describeReach(axis, value), " lies where floats are ", step,
                      " apart, more than 1/64 of a cube; move the input nearer to the origin or use larger cubes"));
    return false;
}

std::string BuildRun::describeReach(uint32_t axis, float value) const {
    for (uint32_t g = 0; g < mInput.size(); ++g) {
        GeometryInfo const& geometry = mInput[g];
        if (!geometry.hasUsableBounds() || (axisComponent(geometry.mBoundsMin, axis) != value &&
                                            axisComponent(geometry.mBoundsMax, axis) != value)) {
            continue;
        }
        for (uint32_t v = 0; v < geometry.mVertexCount; ++v) {
            Vec3<float> vertex;
            if (geometry.readVertex(v, vertex) && axisComponent(vertex, axis) == value) {
                return cLocaleText("geometry ", mInputIndex[g], ", vertex ", v, std::setprecision(FLOAT_DIGITS),
                                   " at (", vertex.mX, ", ", vertex.mY, ", ", vertex.mZ, ")");
            }
        }
        return cLocaleText("the bounds of geometry ", mInputIndex[g]);
    }
    return "the input";
}

// Step 2: the sector grid over the input box.
bool BuildRun::makeLayout() {
    GridPlane const plane(mConfig.mVerticalComponent);
    AABB2D<float> const box(plane.project(mMin), plane.project(mMax));
    mOwnLayout.reset(checkedNew(new (mAllocator) GridSectorLayout(box, mConfig.mSectorSize)));
    mLayout = mOwnLayout.get();
    if (mLayout->getNumSectors() > NavMeshBuild::MAX_SECTORS) {
        // Name the ends of the longer side, so that a stray vertex far from the rest shows.
        uint32_t const axis = mLayout->getDimX() >= mLayout->getDimY() ? plane.mFirst : plane.mSecond;
        float const low = axisComponent(mMin, axis);
        float const high = axisComponent(mMax, axis);
        abort(cLocaleText("NavMesh build aborted, the number of sectors exceeds ", NavMeshBuild::MAX_SECTORS,
                          ", increase sector size; along ", AXIS_NAMES[axis], std::setprecision(FLOAT_DIGITS),
                          " the input reaches from ", low, " (", describeReach(axis, low), ") to ", high, " (",
                          describeReach(axis, high), ")"));
        return false;
    }
    return true;
}

// Step 3: the pool and the progress.
void BuildRun::startPool() {
    if (mNumThreads != 0) {
        unsigned int const workers = mNumThreads < 0 ? 0u : static_cast<unsigned int>(mNumThreads);
        // Without a pool (no thread could be started) the tasks run in this thread.
        mPool = ThreadPool::createThreadPool(mAllocator, workers, 0);
    }
    // Tasks run on the workers, and on this thread without a pool or when it is the one
    // that reads the cache and builds what it cannot read.
    uint32_t const runners = mPool != nullptr ? mPool->getWorkerCount() + 1 : 1;
    mScratch.reset(checkedNew(new (mAllocator) ScratchAllocatorSet(mAllocator, runners)));
    {
        SpinLockGuard guard(mBuild.mProgressLock);
        mBuild.mProgress = 0.0f;
        mBuild.mProgressStep = 100.0f / static_cast<float>(mLayout->getNumSectors());
    }
    report(cLocaleText("Starting NavMesh build from ", mNumTriangles, " triangles"));
}

// Step 4, first half: the result over the layout, and one record per sector.
void BuildRun::makeResult() {
    delete mBuild.mResult;
    mBuild.mResult = nullptr;
    // The container owns the layout from its first statement on, also when it fails later.
    GridSectorLayout* layout = mOwnLayout.release();
    mBuild.mResult = checkedNew(new (mAllocator) NavMeshContainer(mConfig, layout));
    mResultMade = true;
    mRecords.resize(mLayout->getNumSectors());
}

// Step 4: one pass over the triangles feeds the checksum of every sector they touch.
void BuildRun::computeInputChecksums() {
    uint32_t const numSectors = mLayout->getNumSectors();
    Vector<MD5Builder> sums(mAllocator);
    sums.reserve(numSectors);
    for (uint32_t s = 0; s < numSectors; ++s) {
        sums.push_back(MD5Builder(mAllocator));
    }
    Vector<uint32_t> touched(mAllocator);
    touched.resize(numSectors);
    if (mConfig.mCoarseMesh) {
        mWalkable.assign(static_cast<std::size_t>((mNumTriangles + 7) / 8), 0);
    }
    GridPlane const plane(mConfig.mVerticalComponent);
    uint64_t number = 0;  // of the geometry's first triangle, then of each in turn
    for (uint32_t g = 0; g < mInput.size(); ++g) {
        GeometryInfo const& geometry = mInput[g];
        uint32_t skipped = 0;
        for (uint32_t t = 0; t < geometry.mTriangleCount; ++t, ++number) {
            Vec3<float> corners[3];
            if (!geometry.readTriangle(t, corners)) {
                ++skipped;
                continue;
            }
            TriangleClass verdict;
            geometry.mClassifier->classify(verdict, geometry, t);
            if (verdict.mAccepted && !mWalkable.empty()) {
                mWalkable[number >> 3] = static_cast<uint8_t>(mWalkable[number >> 3] | (1u << (number & 7)));
            }
            uint8_t record[TRIANGLE_RECORD_BYTES];
            packTriangle(record, corners, verdict);

            Vec2<float> const a = plane.project(corners[0]);
            Vec2<float> const b = plane.project(corners[1]);
            Vec2<float> const c = plane.project(corners[2]);
            float const margin = NavMeshBuild::CHECKSUM_MARGIN;
            AABB2D<float> const rect(
                Vec2<float>(std::min({a.mX, b.mX, c.mX}) - margin, std::min({a.mY, b.mY, c.mY}) - margin),
                Vec2<float>(std::max({a.mX, b.mX, c.mX}) + margin, std::max({a.mY, b.mY, c.mY}) + margin));
            uint32_t const count = mLayout->getSectorsInBox(touched.data(), rect);
            for (uint32_t i = 0; i < count; ++i) {
                sums[touched[i]].add(record, TRIANGLE_RECORD_BYTES);
            }
        }
        VESK_ASSERT(skipped == 0, cLocaleText("Geometry ", mInputIndex[g], ": ", skipped, " triangles skipped"));
    }
    for (uint32_t s = 0; s < numSectors; ++s) {
        mRecords[s].mChecksum = sums[s].computeSum();
    }
}

NavMeshContainer* BuildRun::usableUpdateMesh() const {
    NavMeshContainer* update = mBuild.mUpdateNavMesh;
    if (update == nullptr || update == mBuild.mResult || update->getCurrentViewID() == NavMeshContainer::INVALID_VIEWID) {
        return nullptr;
    }
    // A moved sector keeps its links into its neighbours by number: the numbers must name
    // the same cells in both meshes.
    GridSectorLayout const* old = dynamic_cast<GridSectorLayout const*>(update->getSectorLayout());
    if (old == nullptr || old->getMinX() != mLayout->getMinX() || old->getMinY() != mLayout->getMinY() ||
        old->getSectorSize() != mLayout->getSectorSize() || old->getDimX() != mLayout->getDimX()) {
        return nullptr;
    }
    return update;
}

// Step 4, second half: empty, unchanged (moved over from the update mesh) or changed.
void BuildRun::sortSectors() {
    MD5Sum const nothing = MD5Builder(mAllocator).computeSum();
    NavMeshContainer& result = *mBuild.mResult;
    mUpdate = usableUpdateMesh();
    uint32_t const numSectors = mLayout->getNumSectors();
    for (uint32_t s = 0; s < numSectors; ++s) {
        SectorBuildRecord& record = mRecords[s];
        NavMeshSector* old = mUpdate != nullptr && s < mUpdate->getNumSectors() ? mUpdate->getSector(s) : nullptr;
        if (record.mChecksum == nothing) {
            result.setSector(s, nullptr);
            record.mState = SectorBuildRecord::SECTOR_EMPTY;
            if (old != nullptr) {
                mEmptied.push_back(s);
            }
            continue;
        }
        MD5Builder buildSum(mAllocator);
        {
            HashFeeder feed(buildSum);
            feed.add(NavMeshBuild::BUILD_RULES);
        }
        buildSum.add(record.mChecksum.mDigest, MD5Sum::SIZE);
        buildSum.add(mConfig.mConfigChecksum.mDigest, MD5Sum::SIZE);
        record.mChecksum = buildSum.computeSum();
        if (old != nullptr && old->getInputChecksum() == record.mChecksum &&
            old->getGridInfo() == mLayout->getSectorGridInfo(s)) {
            mUpdate->setSector(s, nullptr);
            old->setContainer(&result);
            result.setSector(s, old);
            record.mState = SectorBuildRecord::SECTOR_UNCHANGED;
            continue;
        }
        record.mState = SectorBuildRecord::SECTOR_REBUILD;
        mChanged.push_back(s);
    }
}

// Step 5.
void BuildRun::scheduleChanged() {
    for (std::size_t i = 0; i < mChanged.size() && !cancelled(); ++i) {
        schedule(mChanged[i]);
    }
}

void BuildRun::schedule(uint32_t sector) {
    if (mBuild.mSectorCache != nullptr && mBuild.mSectorCache->hasSector(mRecords[sector].mChecksum, sector)) {
        mCacheList.push_back(sector);
    } else {
        buildSector(sector);
    }
}

void BuildRun::makeTriangleIndex() {
    mTriangleIndexTried = true;
    if (!mTriangleIndex.make(mInput, *mLayout, GridPlane(mConfig.mVerticalComponent))) {
        return;
    }
    Common::Debug::LogReporter const* const reporter = log();
    if (reporter != nullptr && reporter->isLogTypeEnabled(Common::Debug::LT_MESSAGE)) {
        VESK_LOG(reporter, Common::Debug::LT_MESSAGE,
                 cLocaleText("Triangle index: ", mTriangleIndex.entryCount(), " entries for ", mNumTriangles,
                             " triangles in ", mLayout->getNumSectors(), " sectors (", mTriangleIndex.wideCount(),
                             " in every sector's list), ", mTriangleIndex.bytes(), " bytes"));
    }
}

void BuildRun::buildSector(uint32_t sector) {
    if (!mTriangleIndexTried) {
        makeTriangleIndex();
    }
    SectorTriangleIndex const* const index = mTriangleIndex.isReady() ? &mTriangleIndex : nullptr;
    std::unique_ptr<NavMeshSectorBuildTask> task(checkedNew(new (mAllocator) NavMeshSectorBuildTask(
        mRecords[sector], &mBuild, &mInput, &mConfig, mLayout->getSectorGridInfo(sector), mScratch.get(), index,
        mWalkable.empty() ? nullptr : mWalkable.data())));
    if (mPool != nullptr) {
        mPool->appendTask(task.get());  // the pool owns it now, unless the append threw
        task.release();
    } else {
        task->run();
    }
}

// Step 7, for one changed (or emptied) sector.
void BuildRun::rebuildNeighboursOf(uint32_t sector) {
    Neighbour neighbours[4];
    uint32_t const count = neighboursOf(*mLayout, sector, neighbours);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const neighbour = neighbours[i].mSector;
        if (mRecords[neighbour].mState != SectorBuildRecord::SECTOR_UNCHANGED) {
            continue;
        }
        takeOut(neighbour);
        mRecords[neighbour].mState = SectorBuildRecord::SECTOR_REBUILD;
        mChanged.push_back(neighbour);
        schedule(neighbour);
    }
}

void BuildRun::takeOut(uint32_t sector) {
    NavMeshContainer& result = *mBuild.mResult;
    SpinLockGuard guard(mBuild.mResultLock);
    result.unloadSector(sector);
    // unloadSector cuts only links of active connections; a mesh the build made keeps its
    // links with inactive records. Rebuilt, the sector's border edges are open again, and the
    // connector links only open edges: both sides must be open.
    Neighbour neighbours[4];
    uint32_t const count = neighboursOf(*mLayout, sector, neighbours);
    for (uint32_t i = 0; i < count; ++i) {
        NavMeshSector* neighbour = result.getSector(neighbours[i].mSector);
        for (uint32_t n = 0; neighbour != nullptr && n < neighbour->getNumNodes(); ++n) {
            NavMeshNode& node = neighbour->getNode(n);
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                if (node.mEdges[e].mNeighbour.isValid() && node.mEdges[e].mNeighbour.getSectorID() == sector) {
                    node.mEdges[e].mNeighbour = GlobalNodeID::INVALID_NODEID;
                }
            }
        }
    }
}

// Step 8.
void BuildRun::loadFromCache() {
    NavMeshContainer& result = *mBuild.mResult;
    for (uint32_t sector : mCacheList) {
        NavMeshSector* loaded = mBuild.mSectorCache->loadSector(&result, mRecords[sector].mChecksum, sector);
        if (loaded == nullptr) {
            VESK_LOG(log(), Common::Debug::LT_ERROR,
                     cLocaleText("Sector ", sector, " cannot be read from the sector cache and is built instead"));
            buildSector(sector);
            continue;
        }
        SpinLockGuard guard(mBuild.mResultLock);
        result.setSector(sector, loaded);
    }
}

// Step 10: stored before any link across sectors exists, so that an entry fits any
// neighbours.
void BuildRun::storeInCache() {
    SectorCache* cache = mBuild.mSectorCache;
    if (cache == nullptr || !cache->canStore()) {
        return;
    }
    for (uint32_t sector : mChanged) {
        NavMeshSector const* built = mBuild.mResult->getSector(sector);
        if (built != nullptr) {
            cache->storeSector(built);
        }
    }
}

// Step 11: each adjacent pair once, from the side that comes first in the changed list.
// The tasks run here, one after another, and take their temporaries from this thread's
// scratch allocator: a task made from it uses it as its own.
void BuildRun::connectSectors() {
    // Before the lease: its end would give the large blocks that this thread's sector tasks
    // kept back at once, which the release thread does for a cancelled build.
    if (cancelled()) {
        return;
    }
    ScratchAllocatorSet::Lease const lease(mScratch.get(), mAllocator);
    // Per sector, bit 1: joined with its right neighbour, bit 2: with the one above.
    Vector<uint8_t> joined(mAllocator);
    joined.resize(mLayout->getNumSectors(), 0);
    for (std::size_t i = 0; i < mChanged.size() && !cancelled(); ++i) {
        uint32_t const sector = mChanged[i];
        Neighbour neighbours[4];
        uint32_t const count = neighboursOf(*mLayout, sector, neighbours);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t const lower = std::min(sector, neighbours[k].mSector);
            uint32_t const sideOfLower = lower == sector ? neighbours[k].mSide : (neighbours[k].mSide + 2) % 4;
            uint8_t const bit = static_cast<uint8_t>(sideOfLower);  // 1 right, 2 above
            if ((joined[lower] & bit) != 0) {
                continue;
            }
            std::unique_ptr<SectorInterConnectBuildTask> task(checkedNew(new (lease.get()) SectorInterConnectBuildTask(
                &mBuild, neighbours[k].mSide, sector, neighbours[k].mSector)));
            task->run();
            joined[lower] |= bit;
        }
    }
}

// Step 13. The connection records, unique ids and node searches: with a pool each sector's
// are a task of its own, queued once the sector is linked, and the view takes the ids when
// all of them are done.
void BuildRun::linkChangedSectors() {
    NavMeshContainer& result = *mBuild.mResult;
    for (uint32_t sector : mChanged) {
        NavMeshSector* built = result.getSector(sector);
        if (built == nullptr) {
            continue;
        }
        Neighbour neighbours[4];
        uint32_t const count = neighboursOf(*mLayout, sector, neighbours);
        if (mPool != nullptr) {
            std::unique_ptr<FinishSectorTask> task(checkedNew(new (mAllocator) FinishSectorTask(
                built, neighbours, count, mScratch.get(), mFinishFailureLock, mFinishFailure)));
            mPool->appendTask(task.get());  // the pool owns it now, unless the append threw
            task.release();
        } else {
            finishSector(*built, neighbours, count, mScratch.get());
        }
    }
    if (mPool != nullptr) {
        mPool->waitForTasksFinished();
        if (!mFinishFailure.empty()) {
            throw std::runtime_error(mFinishFailure);
        }
    }
    for (uint32_t sector : mChanged) {
        NavMeshSector* built = result.getSector(sector);
        if (built != nullptr) {
            result.setSector(sector, built);  // records the new unique id in the view
        }
    }
    // Without it every pair of nodes would count as connected.
    result.getHighLevelGraph()->init();
}

// With a pool, every thread's scratch memory goes back on the workers at once; without one
// (or when the run ends early) the set's destruction returns it.
void BuildRun::releaseScratch() {
    if (mPool == nullptr || !mScratch) {
        return;
    }
    // All made before the first runs: the releases hold the library allocator's lock while
    // the memory goes back to the system, and this thread would wait for it in between.
    uint32_t const count = mScratch->getCount();
    Vector<std::unique_ptr<ScratchReleaseTask>> tasks(mAllocator);
    tasks.reserve(count);
    for (uint32_t slot = 0; slot < count; ++slot) {
        tasks.push_back(std::unique_ptr<ScratchReleaseTask>(
            checkedNew(new (mAllocator) ScratchReleaseTask(mScratch.get(), slot))));
    }
    for (std::unique_ptr<ScratchReleaseTask>& task : tasks) {
        mPool->appendTask(task.get());  // the pool owns it now, unless the append threw
        task.release();
    }
    mPool->waitForTasksFinished();
}

void BuildRun::stopPool() {
    if (mPool == nullptr) {
        return;
    }
    if (cancelled()) {
        mPool->clearTasks();
    }
    mPool->waitForTasksFinished();
    delete mPool;
    mPool = nullptr;
}

}  // namespace

void NavMeshBuild::build(int numThreads) {
    // A cancelled build before this one may still be giving its memory back.
    mRelease->wait();
    BuildThreadMark const mark(this);
    BuildRun(*this, numThreads).run();
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
