#include <vesk/common/container/list.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/library.h>
#include <vesk/map/build/cancelwatch.h>
#include <vesk/map/build/fastconvexdecomp.h>
#include <vesk/map/build/heightclassifier.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/minimalconvexdecomp.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshconnector.h>
#include <vesk/map/build/navmeshoctree.h>
#include <vesk/map/build/navmeshsectorbuildtask.h>
#include <vesk/map/build/outlinepolygon.h>
#include <vesk/map/build/polygonedgereducer.h>
#include <vesk/map/build/sectortrianglelist.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "build/buildthreadmark.h"
#include "build/clocaletext.h"
#include "build/exceptionmessage.h"
#include "build/gridplane.h"
#include "memory/mapallocator.h"
#include "memory/scratchallocatorset.h"
#include "navmesh/vec3axis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace VESK {
namespace Map {
namespace Build {

using Common::SharedPtr;
using Common::Container::List;
using Common::Container::Vector;
using Common::Geom::AABB3D;
using Common::Math::Vec3;
using Common::Memory::Allocator;

namespace {

constexpr float FLOAT_MAX = 3.4028235e38f;
/// The sector rectangle is grown by this much before triangles are tested against it.
constexpr float GATHER_MARGIN = 0.0001f;

/// A closed rectangle in the sector plane.
struct PlaneRect {
    float mMinFirst;
    float mMinSecond;
    float mMaxFirst;
    float mMaxSecond;

    // Inclusive: rectangles that only touch meet.
    bool meets(PlaneRect const& other) const {
        return mMaxFirst >= other.mMinFirst && mMinFirst <= other.mMaxFirst && mMaxSecond >= other.mMinSecond &&
               mMinSecond <= other.mMaxSecond;
    }
};

PlaneRect rectOf(Vec3<float> const& min, Vec3<float> const& max, GridPlane const& axes) {
    return PlaneRect{axisComponent(min, axes.mFirst), axisComponent(min, axes.mSecond), axisComponent(max, axes.mFirst),
                     axisComponent(max, axes.mSecond)};
}

Vec3<float> lowerOf(Vec3<float> const& a, Vec3<float> const& b) {
    return Vec3<float>(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::min(a.mZ, b.mZ));
}

Vec3<float> upperOf(Vec3<float> const& a, Vec3<float> const& b) {
    return Vec3<float>(std::max(a.mX, b.mX), std::max(a.mY, b.mY), std::max(a.mZ, b.mZ));
}

/// The triangles of the sector, per geometry, and the box of their corners.
struct GatheredTriangles {
    explicit GatheredTriangles(SharedPtr<Allocator> const& allocator)
        : mLists(allocator),
          mTriangles(allocator),
          mLowest(FLOAT_MAX, FLOAT_MAX, FLOAT_MAX),
          mHighest(-FLOAT_MAX, -FLOAT_MAX, -FLOAT_MAX) {}

    /// Every triangle of `input` that meets `area`; false, with the lists left unfinished, once
    /// `watch` saw the build's cancel flag set (a step per triangle read).
    bool gather(Vector<GeometryInfo> const& input, PlaneRect const& area, GridPlane const& axes, CancelWatch& watch) {
        for (uint32_t g = 0; g < input.size(); ++g) {
            GeometryInfo const& geometry = input[g];
            if (geometry.hasUsableBounds() && !rectOf(geometry.mBoundsMin, geometry.mBoundsMax, axes).meets(area)) {
                continue;
            }
            std::size_t const first = mTriangles.size();
            for (uint32_t t = 0; t < geometry.mTriangleCount; ++t) {
                if (watch.advance(1)) {
                    return false;
                }
                Vec3<float> corners[3];
                if (!geometry.readTriangle(t, corners)) {
                    continue;
                }
                Vec3<float> const min = lowerOf(lowerOf(corners[0], corners[1]), corners[2]);
                Vec3<float> const max = upperOf(upperOf(corners[0], corners[1]), corners[2]);
                if (!rectOf(min, max, axes).meets(area)) {
                    continue;
                }
                mTriangles.push_back(t);
                mLowest = lowerOf(mLowest, min);
                mHighest = upperOf(mHighest, max);
            }
            if (mTriangles.size() > first) {
                mLists.push_back(SectorTriangleList(g, nullptr, static_cast<uint32_t>(mTriangles.size() - first)));
            }
        }
        // The index array is complete: the lists can point into it.
        uint32_t* next = mTriangles.data();
        for (SectorTriangleList& list : mLists) {
            list.mTriangles = next;
            next += list.mNumTriangles;
        }
        return true;
    }

    Vector<SectorTriangleList> mLists;
    Vector<uint32_t> mTriangles;
    Vec3<float> mLowest;
    Vec3<float> mHighest;
};

/// One polygon per outline, each vertex its own; a bridge vertex's edge keeps the vertex's
/// index in its outline as neighbour, so that the reducer and the decompositions can tell
/// the two sides of a bridge apart. False, with the set left half made, once `watch` saw the
/// build's cancel flag set.
bool convertOutlines(List<OutlinePolygon> const& outlines, IndexedSurfacePolygonSet& set, CancelWatch& watch) {
    // Millions of vertices in a sector of small cubes: the vertices are placed at once, not
    // copied again each time the array grows, and the flag is looked at every few thousand.
    std::size_t vertices = set.mVertices.size();
    for (OutlinePolygon const& outline : outlines) {
        vertices += outline.mOutline.size();
    }
    set.mVertices.reserve(vertices);
    SharedPtr<Allocator> const allocator = set.mPolygons.get_allocator().getAllocator();
    for (OutlinePolygon const& outline : outlines) {
        set.mPolygons.emplace_back(allocator);
        IndexedSurfacePolygon& polygon = set.mPolygons.back();
        polygon.mHeightClass = outline.mHeightClass;
        polygon.mSurfaceTypeID = outline.mSurfaceTypeID;
        polygon.mPolygon.reserve(outline.mOutline.size());
        for (uint32_t k = 0; k < outline.mOutline.size(); ++k) {
            if (watch.advance(1)) {
                return false;
            }
            OutlineVertex const& vertex = outline.mOutline[k];
            polygon.mPolygon.push_back(SurfacePolygonEdge(static_cast<uint32_t>(set.mVertices.size()),
                                                          vertex.mBridge ? k : GlobalNodeID::INVALID_NODEID));
            set.mVertices.push_back(vertex.mPosition);
        }
    }
    return true;
}

}  // namespace

NavMeshSectorBuildTask::NavMeshSectorBuildTask(SectorBuildRecord const& record, NavMeshBuild* build,
                                               Vector<GeometryInfo> const* input, NavMeshBuildConfig const* config,
                                               SectorGridInfo const& cell, ScratchAllocatorSet* scratch)
    : mBuild(build),
      mInput(input),
      mConfig(config),
      mCell(cell),
      mChecksum(record.mChecksum),
      mVerticalComponent(config != nullptr ? config->mVerticalComponent : 0),
      mReported(false),
      mScratch(scratch) {}

NavMeshSectorBuildTask::~NavMeshSectorBuildTask() = default;

void NavMeshSectorBuildTask::run() {
    if (mBuild == nullptr || mInput == nullptr || mConfig == nullptr) {
        VESK_ASSERT_ALWAYS("The sector task needs a build, its input and its configuration");
        return;
    }
    // The host's classifier and handler run here: the builder must know this thread as the build's.
    BuildThreadMark const mark(mBuild);
    std::string failure;
    try {
        buildSector();
        return;
    } catch (...) {
        failure = takeExceptionMessage();
    }
    // A sector with a silent hole must not reach the host: the build is cancelled. The
    // failure report may fail in turn (the host's handler), but it is tried only once.
    for (;;) {
        VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR, "Sector build failed: " << failure);
        mBuild->mCancelFlag = true;
        if (mReported) {
            return;
        }
        try {
            report("Sector build failed !", nullptr);
            return;
        } catch (...) {
            failure = takeExceptionMessage();
        }
    }
}

void NavMeshSectorBuildTask::report(std::string const& text, NavMeshSector* sector) {
    mReported = true;
    mBuild->reportSectorFinished(mCell, text.c_str(), sector);
}

void NavMeshSectorBuildTask::buildSector() {
    // A cancel ends the task without a report: the cancelled build leaves no result. A task
    // that starts once the build is cancelled (the pool's queue still holds it) ends at once;
    // the watch looks at the flag now, then every few thousand steps of the gathering and the
    // outlines' conversion.
    CancelWatch watch;
    watch.setFlag(&mBuild->mCancelFlag);
    if (watch.advance(CancelWatch::CHECK_INTERVAL)) {
        return;
    }
    float const minX = mCell.mMinX;
    float const minY = mCell.mMinY;
    float const maxX = mCell.mMinX + mCell.mEdgeLength;
    float const maxY = mCell.mMinY + mCell.mEdgeLength;
    Common::Debug::LogReporter const* log = Common::Library::getLogReporter();
    if (log != nullptr && log->isLogTypeEnabled(Common::Debug::LT_MESSAGE)) {
        VESK_LOG(log, Common::Debug::LT_MESSAGE,
                 cLocaleText("Build sector: ", mCell.mSectorID, " Dimension: (", minX, ",", minY, ") / (", maxX, ",",
                             maxY, ")"));
    }

    // Declared first, so that it ends last: every temporary is gone when it takes the memory back.
    ScratchAllocatorSet::Lease const lease(
        mScratch, getWorkerAllocator().isNull() ? allocatorOf(*this) : getWorkerAllocator());
    SharedPtr<Allocator> const& work = lease.get();
    NavMeshBuildConfig const& config = *mConfig;
    float const cube = config.mCubeSize;
    GridPlane const axes(mVerticalComponent);
    PlaneRect const cellRect{std::min(minX, maxX), std::min(minY, maxY), std::max(minX, maxX), std::max(minY, maxY)};

    // Gathering and voxels: the outlines become polygon set A.
    IndexedSurfacePolygonSet outlines(work);
    Vec3<float> lowest;
    Vec3<float> highest;
    {
        GatheredTriangles gathered(work);
        PlaneRect const area{cellRect.mMinFirst - GATHER_MARGIN, cellRect.mMinSecond - GATHER_MARGIN,
                             cellRect.mMaxFirst + GATHER_MARGIN, cellRect.mMaxSecond + GATHER_MARGIN};
        if (!gathered.gather(*mInput, area, axes, watch)) {
            return;
        }
        if (gathered.mLists.empty()) {
            report("Sector has no geometry !", nullptr);
            return;
        }
        lowest = gathered.mLowest;
        highest = gathered.mHighest;

        Vec3<float> boxMin;
        Vec3<float> boxMax;
        axisComponent(boxMin, axes.mFirst) = cellRect.mMinFirst;
        axisComponent(boxMin, axes.mSecond) = cellRect.mMinSecond;
        axisComponent(boxMax, axes.mFirst) = cellRect.mMaxFirst;
        axisComponent(boxMax, axes.mSecond) = cellRect.mMaxSecond;
        axisComponent(boxMin, axes.mVertical) = cube * std::floor(axisComponent(lowest, axes.mVertical) / cube) - cube;
        axisComponent(boxMax, axes.mVertical) = axisComponent(highest, axes.mVertical) + cube;
        List<OutlinePolygon> traced(work);
        {
            std::unique_ptr<NavMeshOctree> octree(checkedNew(new (work) NavMeshOctree(config, *mInput)));
            octree->setCancelFlag(&mBuild->mCancelFlag);
            octree->build(gathered.mLists.data(), static_cast<uint32_t>(gathered.mLists.size()),
                          AABB3D<float>(boxMin, boxMax), config.mMainAxis, traced);
            if (octree->wasCancelled()) {
                return;  // the build is being cancelled: its result goes, and this sector with it
            }
        }
        if (traced.empty()) {
            report("No walkable surface found !", nullptr);
            return;
        }
        if (!convertOutlines(traced, outlines, watch)) {
            return;
        }
    }

    // The octree took these from a prepared configuration, or it gave no outline.
    HeightClassifier const& heights = *config.mHeightClassifier;
    Vec3<float> const& up = NavMeshBuildConfig::MAIN_AXES[config.mMainAxis];
    float const upSign = axisComponent(up, axes.mVertical);

    // The later stages watch the flag themselves.
    std::atomic<bool> const* const cancel = &mBuild->mCancelFlag;
    if (config.mUseEdgeReduction) {
        float const step = std::max(heights.getMaxJumpHeight(), heights.getMaxFallHeight());
        std::unique_ptr<NavMeshConnector> connector(checkedNew(new (work) NavMeshConnector(cube)));
        connector->setCancelFlag(cancel);
        connector->connect(outlines, step, step, upSign, mVerticalComponent);
        if (connector->wasCancelled()) {
            return;
        }
        std::unique_ptr<PolygonEdgeReducer> reducer(checkedNew(new (work) PolygonEdgeReducer(up, cube)));
        reducer->setCancelFlag(cancel);
        reducer->reduce(outlines);
        if (reducer->wasCancelled()) {
            return;
        }
    }

    // Convex pieces: polygon set B, over A's vertices.
    IndexedSurfacePolygonSet pieces(work);
    std::unique_ptr<ConvexDecomp> fast;
    std::unique_ptr<ConvexDecomp> minimal;
    if (config.mDecompositionMode == NavMeshBuildConfig::DECOMPOSITION_FAST ||
        config.mDecompositionMode == NavMeshBuildConfig::DECOMPOSITION_MINIMAL) {
        fast.reset(checkedNew(new (work) FastConvexDecomp(cube)));
        minimal.reset(checkedNew(new (work) MinimalConvexDecomp(cube * 0.0f)));
        fast->setCancelFlag(cancel);
        minimal->setCancelFlag(cancel);
    } else {
        VESK_ASSERT_ALWAYS("Unknown polygon decomposition mode: " << config.mDecompositionMode);
    }
    bool const minimalFirst = config.mDecompositionMode == NavMeshBuildConfig::DECOMPOSITION_MINIMAL;
    ConvexDecomp* const first = minimalFirst ? minimal.get() : fast.get();
    ConvexDecomp* const second = minimalFirst ? fast.get() : minimal.get();
    for (uint32_t i = 0; first != nullptr && i < outlines.mPolygons.size(); ++i) {
        bool const cut = first->decompose(pieces, outlines, i, up) ||
                         (!first->wasCancelled() && second->decompose(pieces, outlines, i, up));
        if (first->wasCancelled() || second->wasCancelled()) {
            return;
        }
        if (!cut) {
            VESK_LOG(log, Common::Debug::LT_ERROR,
                     cLocaleText("Cannot decompose polygon ", i, " of sector ", mCell.mSectorID));
        }
    }
    fast.reset();
    minimal.reset();
    pieces.mVertices.swap(outlines.mVertices);
    outlines.mPolygons.clear();

    if (pieces.mPolygons.size() > MAX_NODES) {
        report(cLocaleText("Sector has more than ", MAX_NODES, " nodes, decrease sector size"), nullptr);
        return;
    }
    uint32_t const numNodes = static_cast<uint32_t>(pieces.mPolygons.size());
    {
        std::unique_ptr<NavMeshConnector> connector(checkedNew(new (work) NavMeshConnector(cube)));
        connector->setCancelFlag(cancel);
        connector->connect(pieces, heights.getMaxJumpHeight(), heights.getMaxFallHeight(), upSign,
                           mVerticalComponent);
        if (connector->wasCancelled()) {
            return;
        }
    }

    Vec3<float> boundsMin;
    Vec3<float> boundsMax;
    axisComponent(boundsMin, axes.mFirst) = minX;
    axisComponent(boundsMin, axes.mSecond) = minY;
    axisComponent(boundsMax, axes.mFirst) = maxX;
    axisComponent(boundsMax, axes.mSecond) = maxY;
    axisComponent(boundsMin, axes.mVertical) = axisComponent(lowest, axes.mVertical) - cube;
    axisComponent(boundsMax, axes.mVertical) =
        axisComponent(highest, axes.mVertical) + cube + heights.getMaxPhysicalHeight();
    std::unique_ptr<NavMeshSector> sector(checkedNew(new (allocatorOf(*this)) NavMeshSector(
        mBuild->mResult, mCell, AABB3D<float>(boundsMin, boundsMax), mChecksum)));
    sector->setGeometry(pieces);

    report(cLocaleText("Finished sector build with ", numNodes, " nodes"), sector.release());
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
