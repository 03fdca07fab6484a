#include <vesk/common/container/list.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec2.h>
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
#include <vesk/map/build/nodeheightdetailbuilder.h>
#include <vesk/map/build/outlinepolygon.h>
#include <vesk/map/build/polygonedgereducer.h>
#include <vesk/map/build/sectortrianglelist.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "build/buildthreadmark.h"
#include "build/clocaletext.h"
#include "build/coarsemesh.h"
#include "build/exceptionmessage.h"
#include "build/gridplane.h"
#include "build/sectorgatherarea.h"
#include "build/sectortriangleindex.h"
#include "memory/mapallocator.h"
#include "memory/scratchallocatorset.h"
#include "navmesh/vec3axis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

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
/// A step of a whole number of cubes, as a float quotient, may come out a little short of it.
constexpr float STEP_CELL_ROUNDING = 0.001f;
/// How far, in cubes, a coarse node's ground may stray from the floor at a sample before the
/// node gets a height detail: within the terraced mesh's own error of one cube, with room
/// for the floor between the samples, which may stray further than at them. The detail then
/// follows the floor more closely (NodeHeightDetailBuilder::REFINE_FRACTION).
constexpr float DETAIL_TOLERANCE_CUBES = 0.75f;
/// How many times in a row the coarse nodes whose floor is too rough for one height detail
/// are cut in two: each round halves such a node, so its parts get details of their own.
/// A stair of treads and a ramp through their nosings under one node of a few metres
/// needs two or three; the bound keeps a floor no detail can follow from cutting on.
constexpr uint32_t MOST_DETAIL_SPLIT_ROUNDS = 6;

/// The triangles of the sector, per geometry, and the box of their corners.
struct GatheredTriangles {
    /// With `keepCorners` the corners of the listed triangles are kept as well (mCorners).
    GatheredTriangles(SharedPtr<Allocator> const& allocator, bool keepCorners)
        : mKeepCorners(keepCorners),
          mLists(allocator),
          mTriangles(allocator),
          mCorners(allocator),
          mLowest(FLOAT_MAX, FLOAT_MAX, FLOAT_MAX),
          mHighest(-FLOAT_MAX, -FLOAT_MAX, -FLOAT_MAX) {}

    /// Every triangle of `input` that meets `area`, in ascending index per geometry; false,
    /// with the lists left unfinished, once `watch` saw the build's cancel flag set (a step
    /// per triangle read). With `index` only the triangles it lists for the sector are read:
    /// it lists every one that meets the area, so the lists come out the same.
    bool gather(Vector<GeometryInfo> const& input, PlaneRect const& area, GridPlane const& axes, CancelWatch& watch,
                SectorTriangleIndex::Candidates* index) {
        if (index != nullptr) {
            mTriangles.reserve(index->size());
            mCorners.reserve(mKeepCorners ? 3 * index->size() : 0);
        }
        uint64_t first = 0;
        for (uint32_t g = 0; g < input.size(); ++g) {
            GeometryInfo const& geometry = input[g];
            uint64_t const end = first + geometry.mTriangleCount;
            if (geometry.hasUsableBounds() && !rectOf(geometry.mBoundsMin, geometry.mBoundsMax, axes).meets(area)) {
                if (index != nullptr) {
                    index->skip(end);
                }
                first = end;
                continue;
            }
            std::size_t const listed = mTriangles.size();
            if (index == nullptr) {
                for (uint32_t t = 0; t < geometry.mTriangleCount; ++t) {
                    if (!take(geometry, t, area, axes, watch)) {
                        return false;
                    }
                }
            } else {
                uint32_t number;
                while (index->next(end, number)) {
                    if (!take(geometry, static_cast<uint32_t>(number - first), area, axes, watch)) {
                        return false;
                    }
                }
            }
            if (mTriangles.size() > listed) {
                mLists.push_back(SectorTriangleList(g, nullptr, static_cast<uint32_t>(mTriangles.size() - listed)));
            }
            first = end;
        }
        // The index array is complete: the lists can point into it.
        uint32_t* next = mTriangles.data();
        for (SectorTriangleList& list : mLists) {
            list.mTriangles = next;
            next += list.mNumTriangles;
        }
        return true;
    }

    bool const mKeepCorners;
    Vector<SectorTriangleList> mLists;
    Vector<uint32_t> mTriangles;
    /// With mKeepCorners, three per listed triangle in the lists' order, as read: the coarse
    /// build's floor takes them without reading the triangles again.
    Vector<Vec3<float>> mCorners;
    Vec3<float> mLowest;
    Vec3<float> mHighest;

private:
    // Reads triangle `t` of `geometry` and lists it when it meets `area`; false once `watch`
    // saw the cancel flag set.
    bool take(GeometryInfo const& geometry, uint32_t t, PlaneRect const& area, GridPlane const& axes,
              CancelWatch& watch) {
        if (watch.advance(1)) {
            return false;
        }
        Vec3<float> corners[3];
        if (!geometry.readTriangle(t, corners)) {
            return true;
        }
        Vec3<float> min;
        Vec3<float> max;
        triangleBox(corners, min, max);
        if (!rectOf(min, max, axes).meets(area)) {
            return true;
        }
        mTriangles.push_back(t);
        if (mKeepCorners) {
            // One at a time: a range insert is the container's general case, called, not inlined.
            mCorners.push_back(corners[0]);
            mCorners.push_back(corners[1]);
            mCorners.push_back(corners[2]);
        }
        mLowest = lowerOf(mLowest, min);
        mHighest = upperOf(mHighest, max);
        return true;
    }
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

/// Makes a stage of the pipeline (an octree, a connector, the edge reducer, a decomposition)
/// of `args` in `work`, watching the build's `cancel` flag.
template <typename Stage, typename... Args>
std::unique_ptr<Stage> makeStage(SharedPtr<Allocator> const& work, std::atomic<bool> const* cancel, Args&&... args) {
    std::unique_ptr<Stage> stage(checkedNew(new (work) Stage(std::forward<Args>(args)...)));
    stage->setCancelFlag(cancel);
    return stage;
}

/// Runs `run` on `stage` and frees the stage; false when it saw the build's cancel flag set.
template <typename Stage, typename Run>
bool runToEnd(std::unique_ptr<Stage> stage, Run run) {
    run(*stage);
    return !stage->wasCancelled();
}

/// The stages of one sector, in their order, and the temporaries they hand on: the outlines
/// (polygon set A), then the convex pieces (set B, over A's vertices). Each stage answers
/// whether the next one follows; a stage that ends the task with a report to the host
/// leaves its text in `stop`, one that saw the build's cancel flag leaves `stop` as it was.
class SectorStages {
public:
    /// Every temporary comes from `work`; `config` is the build's, `cancel` its flag, `log`
    /// the reporter the task read at its start (may be null), `index` the build's triangle
    /// index and `walkable` its classifiers' verdicts (NavMeshSectorBuildTask; each may be null).
    SectorStages(SharedPtr<Allocator> const& work, NavMeshBuildConfig const& config, SectorGridInfo const& cell,
                 int32_t verticalComponent, std::atomic<bool> const* cancel, Common::Debug::LogReporter const* log,
                 SectorTriangleIndex const* index, uint8_t const* walkable)
        : mWork(work),
          mConfig(config),
          mCell(cell),
          mAxes(verticalComponent),
          mVerticalComponent(verticalComponent),
          mCancel(cancel),
          mLog(log),
          mIndex(index),
          mWalkable(walkable),
          mOutlines(work),
          mPieces(work),
          mFloor(work),
          mGround(work),
          mOverflowed(work),
          mOverflowedBefore(work) {}

    /// Gathering: the triangles that touch the cell, and the octree's box over them; false
    /// when the task ends here.
    bool gather(Vector<GeometryInfo> const& input, CancelWatch& watch, std::string& stop, GatheredTriangles& gathered,
                AABB3D<float>& box) {
        float const cube = mConfig.mCubeSize;
        PlaneRect const cell = cellRectOf(mCell);
        PlaneRect const area = gatherAreaOf(mCell);
        // The build's index, when it was made for this input and this cell.
        bool const indexed = mIndex != nullptr && mIndex->fits(input, mCell.mSectorID, area);
        SectorTriangleIndex::Candidates candidates =
            indexed ? mIndex->candidatesOf(mCell.mSectorID) : SectorTriangleIndex::Candidates();
        if (!gathered.gather(input, area, mAxes, watch, indexed ? &candidates : nullptr)) {
            return false;
        }
        if (gathered.mLists.empty()) {
            stop = "Sector has no geometry !";
            return false;
        }
        mLowest = gathered.mLowest;
        mHighest = gathered.mHighest;

        Vec3<float> boxMin;
        Vec3<float> boxMax;
        axisComponent(boxMin, mAxes.mFirst) = cell.mMinFirst;
        axisComponent(boxMin, mAxes.mSecond) = cell.mMinSecond;
        axisComponent(boxMax, mAxes.mFirst) = cell.mMaxFirst;
        axisComponent(boxMax, mAxes.mSecond) = cell.mMaxSecond;
        float const lowest = axisComponent(mLowest, mAxes.mVertical);
        axisComponent(boxMin, mAxes.mVertical) = cube * std::floor(lowest / cube) - cube;
        axisComponent(boxMax, mAxes.mVertical) = axisComponent(mHighest, mAxes.mVertical) + cube;
        box = AABB3D<float>(boxMin, boxMax);
        return true;
    }

    /// The coarse mesh: regions of the walkable cubes cut into convex pieces (they take the
    /// place of both the outlines and the decomposition).
    bool buildCoarse(Vector<GeometryInfo> const& input, CancelWatch& watch, std::string& stop) {
        GatheredTriangles gathered(mWork, true);
        AABB3D<float> box;
        if (!gather(input, watch, stop, gathered, box)) {
            return false;
        }
        if (!gatherFloor(input, gathered, watch)) {
            return false;
        }
        Vector<NavMeshOctree::WalkableCell> cells(mWork);
        Vector<NavMeshOctree::WalkableCell> steep(mWork);
        CoarseMesh::Frame frame{};
        if (!runToEnd(makeStage<NavMeshOctree>(mWork, mCancel, mConfig, input), [&](NavMeshOctree& octree) {
                // The octree takes the corners over rather than reading the triangles again.
                octree.buildCellsWithoutLeaves(gathered.mLists.data(), static_cast<uint32_t>(gathered.mLists.size()),
                                               box, mConfig.mMainAxis, cells, steep, &gathered.mCorners);
                frame.mRight = octree.getDirection(1);
                frame.mForward = octree.getDirection(2);
                frame.mUp = octree.getUp();
                frame.mBoxMin = octree.getBoxMin();
                frame.mCubeSize = octree.getCubeSize();
            })) {
            return false;
        }
        if (cells.empty()) {
            stop = "No walkable surface found !";
            return false;
        }
        // The cubes of the sector, along each plane axis: those whose centres lie in the cell.
        PlaneRect const cell = cellRectOf(mCell);
        float const cube = mConfig.mCubeSize;
        int32_t const counts[2] = {static_cast<int32_t>(std::lround((cell.mMaxFirst - cell.mMinFirst) / cube)),
                                   static_cast<int32_t>(std::lround((cell.mMaxSecond - cell.mMinSecond) / cube))};
        auto const range = [&](Vec3<int32_t> const& direction, int32_t& low, int32_t& high) {
            int32_t const components[3] = {direction.mX, direction.mY, direction.mZ};
            low = 0;
            high = 0;
            for (uint32_t a = 0; a < 3; ++a) {
                if (components[a] != 0) {
                    int32_t const count = a == mAxes.mFirst ? counts[0] : counts[1];
                    int32_t const end = components[a] * (count - 1);
                    low = std::min(0, end);
                    high = std::max(0, end);
                }
            }
        };
        range(frame.mRight, frame.mRightLow, frame.mRightHigh);
        range(frame.mForward, frame.mForwardLow, frame.mForwardHigh);
        // Right-then-forward against the mesh plane's own turn: a node must run
        // counter-clockwise in mXAxis, mYAxis whichever way the octree's directions turn.
        Vec3<float> const planeTurn = mConfig.mXAxis.cross(mConfig.mYAxis);
        Vec3<float> const cellTurn = Vec3<float>(static_cast<float>(frame.mRight.mX), static_cast<float>(frame.mRight.mY),
                                                 static_cast<float>(frame.mRight.mZ))
                                         .cross(Vec3<float>(static_cast<float>(frame.mForward.mX),
                                                            static_cast<float>(frame.mForward.mY),
                                                            static_cast<float>(frame.mForward.mZ)));
        frame.mReverseCorners = planeTurn.dot(cellTurn) < 0.0f;
        HeightClassifier const& heights = *mConfig.mHeightClassifier;
        float const step = std::min(heights.getMaxJumpHeight(), heights.getMaxFallHeight());
        int32_t const stepCells = static_cast<int32_t>(std::floor(step / cube + STEP_CELL_ROUNDING));
        CoarseMesh coarse(mWork, watch);
        coarse.setFloor(mFloor.data(), static_cast<uint32_t>(mFloor.size() / 3), step / cube);
        coarse.setCreases(&steep);
        mStepCells = stepCells;
        return coarse.build(cells, frame, stepCells, mPieces, &mGround);
    }

    /// The coarse nodes' height details: each node whose ground (the surface of its corners)
    /// strays from the walkable triangles under it by more than DETAIL_TOLERANCE_CUBES gets
    /// one, so that the ground follows the floor where the corners alone cannot. Needs the
    /// floor of buildCoarse and the sector's final corners; false once the build is cancelled.
    /// The nodes whose floor no detail could hold within the tolerance are listed in
    /// `overflowed`, by rising index.
    ///
    /// `previous` (may be null) is the sector of the round before, made over the pieces as
    /// they were before splitPieces: a node a split left as it was (the same corners, height
    /// class and region) gets the detail and the verdict it got there, as a detail depends
    /// on nothing else.
    bool addHeightDetails(NavMeshSector& sector, NavMeshSector const* previous, CancelWatch& watch,
                          Vector<uint32_t>& overflowed) {
        overflowed.clear();
        if (mFloor.empty()) {
            return true;
        }
        uint32_t const numPrevious = previous != nullptr ? previous->getNumNodes() : 0;
        // The verdicts of the round before, one per node, for the nodes taken over.
        std::swap(mOverflowedBefore, mOverflowed);
        mOverflowed.assign(sector.getNumNodes(), 0);
        NodeHeightDetailBuilder builder(mWork);
        float const tolerance = DETAIL_TOLERANCE_CUBES * mConfig.mCubeSize;
        uint32_t const numTriangles = static_cast<uint32_t>(mFloor.size() / 3);
        // A node's floor lies in its region's cubes; a sloped floor crosses several cubes of
        // a column, and where the thinned outline leaves the region's columns (by a cube at
        // most) the floor may lie in a cube up to a step above or below the nearest one, as a
        // region joins. A floor across a drop beyond that is another storey's.
        float const groundReach = (static_cast<float>(mStepCells) + 0.5f) * mConfig.mCubeSize;
        NodeHeightDetail detail;
        // Every node is handed the whole floor, which stays as it is meanwhile.
        builder.prepareFloor(mFloor.data(), numTriangles);
        builder.prepareCubes(mGround.mCubes.data(), static_cast<uint32_t>(mGround.mCubes.size()));
        for (uint32_t n = 0; n < sector.getNumNodes(); ++n) {
            if (watch.advance(1)) {
                return false;
            }
            if (n < numPrevious && n < mOverflowedBefore.size() && sameGround(sector, *previous, n)) {
                NodeHeightDetail const kept = previous->getNodeHeightDetail(n);
                if (!kept.isEmpty()) {
                    sector.setNodeHeightDetail(n, kept);
                }
                mOverflowed[n] = mOverflowedBefore[n];
                if (mOverflowed[n] != 0) {
                    overflowed.push_back(n);
                }
                continue;
            }
            Vec3<float> const* cubes = nullptr;
            uint32_t numCubes = 0;
            if (n < mGround.mNodeRegion.size()) {
                uint32_t const region = mGround.mNodeRegion[n];
                cubes = mGround.mCubes.data() + mGround.mRegionStart[region];
                numCubes = mGround.mRegionStart[region + 1] - mGround.mRegionStart[region];
            }
            if (sector.hasNodeCornerHeights(n) &&
                builder.build(sector, n, mFloor.data(), numTriangles, tolerance, detail, cubes, numCubes,
                              mConfig.mCubeSize, groundReach)) {
                sector.setNodeHeightDetail(n, detail);
            }
            if (builder.overflowed()) {
                mOverflowed[n] = 1;
                overflowed.push_back(n);
            }
        }
        return true;
    }

    /// Cuts each piece of `nodes` in two along the diagonal that leaves the larger part
    /// smallest (a piece without one, a triangle, stays): the first part keeps the piece's
    /// index, the second comes last, in the same region. Both parts are convex and keep the
    /// piece's corners, so no neighbour's edge changes; the links across the piece's edges
    /// follow the part that holds the edge, and the diagonal links the two. Whether any piece
    /// was cut.
    bool splitPieces(Vector<uint32_t> const& nodes) {
        bool cut = false;
        for (uint32_t p : nodes) {
            if (mPieces.mPolygons.size() >= NavMeshSectorBuildTask::MAX_NODES) {
                break;
            }
            cut = splitPiece(p) || cut;
        }
        return cut;
    }

    /// The sector's pieces.
    IndexedSurfacePolygonSet const& pieces() const { return mPieces; }

    /// Gathering and voxels: the walkable outlines of the cell become the outline set.
    bool traceOutlines(Vector<GeometryInfo> const& input, CancelWatch& watch, std::string& stop) {
        GatheredTriangles gathered(mWork, false);
        AABB3D<float> box;
        if (!gather(input, watch, stop, gathered, box)) {
            return false;
        }
        List<OutlinePolygon> traced(mWork);
        if (!runToEnd(makeStage<NavMeshOctree>(mWork, mCancel, mConfig, input), [&](NavMeshOctree& octree) {
                octree.build(gathered.mLists.data(), static_cast<uint32_t>(gathered.mLists.size()), box,
                             mConfig.mMainAxis, traced);
            })) {
            return false;  // the build is being cancelled: its result goes, and this sector with it
        }
        if (traced.empty()) {
            stop = "No walkable surface found !";
            return false;
        }
        return convertOutlines(traced, mOutlines, watch);
    }

    /// With edge reduction: a connector pass over the outlines, the larger of the largest
    /// jump and fall heights as both step limits, then the edge reducer.
    bool reduceEdges() {
        if (!mConfig.mUseEdgeReduction) {
            return true;
        }
        HeightClassifier const& heights = *mConfig.mHeightClassifier;
        float const cube = mConfig.mCubeSize;
        float const step = std::max(heights.getMaxJumpHeight(), heights.getMaxFallHeight());
        float const upSign = this->upSign();
        return runToEnd(makeStage<NavMeshConnector>(mWork, mCancel, cube),
                        [&](NavMeshConnector& connector) {
                            connector.connect(mOutlines, step, step, upSign, mVerticalComponent);
                        }) &&
               runToEnd(makeStage<PolygonEdgeReducer>(mWork, mCancel, up(), cube),
                        [&](PolygonEdgeReducer& reducer) { reducer.reduce(mOutlines); });
    }

    /// Convex pieces: each outline cut by the configured decomposition first and the other
    /// where the first answers false; the pieces take over the outlines' vertices.
    bool decompose() {
        int32_t const mode = mConfig.mDecompositionMode;
        if (mode == NavMeshBuildConfig::DECOMPOSITION_FAST || mode == NavMeshBuildConfig::DECOMPOSITION_MINIMAL) {
            if (!cutOutlines(mode == NavMeshBuildConfig::DECOMPOSITION_MINIMAL)) {
                return false;
            }
        } else {
            VESK_ASSERT_ALWAYS("Unknown polygon decomposition mode: " << mode);
        }
        mPieces.mVertices.swap(mOutlines.mVertices);
        mOutlines.mPolygons.clear();
        return true;
    }

    /// The pieces linked: the largest jump height up, the largest fall height down.
    bool connectPieces(std::string& stop) {
        if (mPieces.mPolygons.size() > NavMeshSectorBuildTask::MAX_NODES) {
            stop = cLocaleText("Sector has more than ", NavMeshSectorBuildTask::MAX_NODES,
                               " nodes, decrease sector size");
            return false;
        }
        HeightClassifier const& heights = *mConfig.mHeightClassifier;
        float const upSign = this->upSign();
        return runToEnd(makeStage<NavMeshConnector>(mWork, mCancel, mConfig.mCubeSize),
                        [&](NavMeshConnector& connector) {
                            connector.setSlopedEdges(mConfig.mCoarseMesh);
                            connector.connect(mPieces, heights.getMaxJumpHeight(), heights.getMaxFallHeight(), upSign,
                                              mVerticalComponent);
                        });
    }

    /// The sector's box: the cell on the plane axes; up the vertical axis from the lowest
    /// gathered corner - cube to the highest + cube + the largest physical height.
    AABB3D<float> sectorBox() const {
        float const cube = mConfig.mCubeSize;
        Vec3<float> boundsMin;
        Vec3<float> boundsMax;
        axisComponent(boundsMin, mAxes.mFirst) = mCell.mMinX;
        axisComponent(boundsMin, mAxes.mSecond) = mCell.mMinY;
        axisComponent(boundsMax, mAxes.mFirst) = mCell.mMinX + mCell.mEdgeLength;
        axisComponent(boundsMax, mAxes.mSecond) = mCell.mMinY + mCell.mEdgeLength;
        axisComponent(boundsMin, mAxes.mVertical) = axisComponent(mLowest, mAxes.mVertical) - cube;
        axisComponent(boundsMax, mAxes.mVertical) =
            axisComponent(mHighest, mAxes.mVertical) + cube + mConfig.mHeightClassifier->getMaxPhysicalHeight();
        return AABB3D<float>(boundsMin, boundsMax);
    }


private:
    /// Whether node `n` of `sector` and of `before` has the same ground to follow: the same
    /// corners (bit for bit, in the same order), height class and region.
    bool sameGround(NavMeshSector const& sector, NavMeshSector const& before, uint32_t n) const {
        NavMeshNode const& node = sector.getNode(n);
        NavMeshNode const& was = before.getNode(n);
        if (node.mNumEdges != was.mNumEdges || node.mHeightClass != was.mHeightClass ||
            sector.hasNodeCornerHeights(n) != before.hasNodeCornerHeights(n)) {
            return false;
        }
        // The pieces' vertices are only ever appended, and a split piece keeps its region
        // (the new part takes the same one): the corners settle the rest.
        for (uint32_t k = 0; k < node.mNumEdges; ++k) {
            Vec3<float> const& corner = sector.getVertex(node.mEdges[k].mVertexID);
            Vec3<float> const& old = before.getVertex(was.mEdges[k].mVertexID);
            if (std::memcmp(&corner, &old, sizeof(corner)) != 0) {
                return false;
            }
        }
        return true;
    }

    /// splitPieces for one piece.
    bool splitPiece(uint32_t p) {
        Vector<SurfacePolygonEdge> const& corners = mPieces.mPolygons[p].mPolygon;
        uint32_t const count = static_cast<uint32_t>(corners.size());
        if (count < 4) {
            return count == 3 && splitTriangle(p);
        }
        auto const plane = [&](uint32_t k) {
            Vec3<float> const& v = mPieces.mVertices[corners[k % count].mVertexID];
            return Common::Math::Vec2<float>(mConfig.mXAxis.dot(v), mConfig.mYAxis.dot(v));
        };
        // Twice the area of the corners from..to (round the outline) closed by the diagonal.
        auto const area = [&](uint32_t from, uint32_t to) {
            Common::Math::Vec2<float> const origin = plane(from);
            float twice = 0.0f;
            for (uint32_t k = from + 1; k < (to > from ? to : to + count); ++k) {
                twice += (plane(k) - origin).cross(plane(k + 1) - origin);
            }
            return std::fabs(twice);
        };
        float const whole = area(0, count - 1);
        uint32_t bestFrom = count;
        uint32_t bestTo = count;
        float bestLarger = FLOAT_MAX;
        for (uint32_t from = 0; from < count; ++from) {
            for (uint32_t to = from + 2; to < count && (from > 0 || to + 1 < count); ++to) {
                float const one = area(from, to);
                float const other = area(to, from);
                // A part without area (corners in a row along a straight side) is no cut.
                if (!(one > 1e-3f * whole && other > 1e-3f * whole)) {
                    continue;
                }
                float const larger = std::max(one, other);
                if (larger < bestLarger) {
                    bestLarger = larger;
                    bestFrom = from;
                    bestTo = to;
                }
            }
        }
        if (bestFrom == count) {
            return false;
        }
        uint32_t const q = static_cast<uint32_t>(mPieces.mPolygons.size());
        // The pieces' own allocator: the new piece lives with them.
        IndexedSurfacePolygon second(mPieces.mPolygons.get_allocator().getAllocator());
        second.mHeightClass = mPieces.mPolygons[p].mHeightClass;
        second.mSurfaceTypeID = mPieces.mPolygons[p].mSurfaceTypeID;
        Vector<SurfacePolygonEdge> first(mWork);
        // The first part runs bestFrom .. bestTo and back along the diagonal; the second
        // bestTo .. bestFrom round the end of the outline and back.
        for (uint32_t k = bestFrom; k < bestTo; ++k) {
            first.push_back(corners[k]);
        }
        first.push_back(SurfacePolygonEdge(corners[bestTo].mVertexID, q));
        for (uint32_t k = bestTo; k != bestFrom; k = (k + 1) % count) {
            second.mPolygon.push_back(corners[k]);
        }
        second.mPolygon.push_back(SurfacePolygonEdge(corners[bestFrom].mVertexID, p));
        // The neighbours across the second part's edges now face it: their edge's middle
        // lies on the second part's side of the diagonal.
        Common::Math::Vec2<float> const diagonalFrom = plane(bestFrom);
        Common::Math::Vec2<float> const diagonal = plane(bestTo) - diagonalFrom;
        // The second part has area: the middle of its corners lies off the diagonal, on its side.
        Common::Math::Vec2<float> middleOfSecond(0.0f, 0.0f);
        for (uint32_t k = bestTo; k != bestFrom; k = (k + 1) % count) {
            middleOfSecond = middleOfSecond + plane(k);
        }
        middleOfSecond = (middleOfSecond + plane(bestFrom)) * (1.0f / static_cast<float>(second.mPolygon.size()));
        float const secondSide = diagonal.cross(middleOfSecond - diagonalFrom);
        for (SurfacePolygonEdge const& entry : second.mPolygon) {
            uint32_t const n = entry.mNeighbourID;
            if (n >= mPieces.mPolygons.size() || n == p) {
                continue;
            }
            Vector<SurfacePolygonEdge>& across = mPieces.mPolygons[n].mPolygon;
            for (size_t k = 0; k < across.size(); ++k) {
                if (across[k].mNeighbourID != p) {
                    continue;
                }
                Vec3<float> const& a = mPieces.mVertices[across[k].mVertexID];
                Vec3<float> const& b = mPieces.mVertices[across[(k + 1) % across.size()].mVertexID];
                Vec3<float> const middle = (a + b) * 0.5f;
                Common::Math::Vec2<float> const at(mConfig.mXAxis.dot(middle), mConfig.mYAxis.dot(middle));
                if (diagonal.cross(at - diagonalFrom) * secondSide > 0.0f) {
                    across[k].mNeighbourID = q;
                }
            }
        }
        mPieces.mPolygons[p].mPolygon.assign(first.begin(), first.end());
        mPieces.mPolygons.push_back(std::move(second));
        if (mGround.mNodeRegion.size() == q) {
            mGround.mNodeRegion.push_back(mGround.mNodeRegion[p]);
        }
        return true;
    }

    /// A triangle has no diagonal: splitPiece for one cuts it from the corner facing its
    /// longest side to that side's middle, which becomes a corner of both parts (at the
    /// height of the side there, so the ground along it stays) and of the piece across the
    /// side, if any. A side whose piece across does not hold it as one edge is not cut.
    bool splitTriangle(uint32_t p) {
        uint32_t const numPieces = static_cast<uint32_t>(mPieces.mPolygons.size());
        Vector<SurfacePolygonEdge> const& corners = mPieces.mPolygons[p].mPolygon;
        auto const plane = [&](uint32_t k) {
            Vec3<float> const& v = mPieces.mVertices[corners[k % 3].mVertexID];
            return Common::Math::Vec2<float>(mConfig.mXAxis.dot(v), mConfig.mYAxis.dot(v));
        };
        // The sides longest first; the first one that can be cut.
        uint32_t order[3] = {0, 1, 2};
        float lengths[3];
        for (uint32_t k = 0; k < 3; ++k) {
            lengths[k] = (plane(k + 1) - plane(k)).length();
        }
        std::stable_sort(order, order + 3, [&](uint32_t a, uint32_t b) { return lengths[a] > lengths[b]; });
        for (uint32_t side : order) {
            uint32_t const a = corners[side].mVertexID;
            uint32_t const b = corners[(side + 1) % 3].mVertexID;
            uint32_t const across = corners[side].mNeighbourID;
            // The edge b -> a of the piece across, linked back.
            size_t acrossEdge = 0;
            if (across != INVALID_PIECE) {
                if (across >= numPieces || across == p) {
                    continue;
                }
                Vector<SurfacePolygonEdge> const& other = mPieces.mPolygons[across].mPolygon;
                acrossEdge = other.size();
                for (size_t k = 0; k < other.size(); ++k) {
                    if (other[k].mVertexID == b && other[(k + 1) % other.size()].mVertexID == a &&
                        other[k].mNeighbourID == p) {
                        acrossEdge = k;
                    }
                }
                if (acrossEdge == other.size()) {
                    continue;
                }
            }
            SurfacePolygonEdge const atA = corners[side];
            SurfacePolygonEdge const atB = corners[(side + 1) % 3];
            SurfacePolygonEdge const atC = corners[(side + 2) % 3];
            uint32_t const q = numPieces;
            uint32_t const middle = static_cast<uint32_t>(mPieces.mVertices.size());
            mPieces.mVertices.push_back((mPieces.mVertices[a] + mPieces.mVertices[b]) * 0.5f);
            // The first part a, middle, c; the second middle, b, c.
            IndexedSurfacePolygon second(mPieces.mPolygons.get_allocator().getAllocator());
            second.mHeightClass = mPieces.mPolygons[p].mHeightClass;
            second.mSurfaceTypeID = mPieces.mPolygons[p].mSurfaceTypeID;
            second.mPolygon.push_back(SurfacePolygonEdge(middle, across));
            second.mPolygon.push_back(atB);
            second.mPolygon.push_back(SurfacePolygonEdge(atC.mVertexID, p));
            Vector<SurfacePolygonEdge>& first = mPieces.mPolygons[p].mPolygon;
            first.clear();
            first.push_back(atA);
            first.push_back(SurfacePolygonEdge(middle, q));
            first.push_back(atC);
            if (across != INVALID_PIECE) {
                // b -> middle faces the second part, middle -> a the first.
                Vector<SurfacePolygonEdge>& other = mPieces.mPolygons[across].mPolygon;
                other[acrossEdge].mNeighbourID = q;
                other.insert(other.begin() + static_cast<std::ptrdiff_t>(acrossEdge) + 1,
                             SurfacePolygonEdge(middle, p));
            }
            // The piece across b -> c faces the second part now: its edges back to the
            // piece whose middle lies on b's side of the cut.
            if (atB.mNeighbourID < numPieces && atB.mNeighbourID != p) {
                auto const planeOf = [&](Vec3<float> const& v) {
                    return Common::Math::Vec2<float>(mConfig.mXAxis.dot(v), mConfig.mYAxis.dot(v));
                };
                Common::Math::Vec2<float> const cutFrom = planeOf(mPieces.mVertices[atC.mVertexID]);
                Common::Math::Vec2<float> const cut = planeOf(mPieces.mVertices[middle]) - cutFrom;
                float const side = cut.cross(planeOf(mPieces.mVertices[b]) - cutFrom);
                Vector<SurfacePolygonEdge>& other = mPieces.mPolygons[atB.mNeighbourID].mPolygon;
                for (size_t k = 0; k < other.size(); ++k) {
                    if (other[k].mNeighbourID != p) {
                        continue;
                    }
                    Vec3<float> const& from = mPieces.mVertices[other[k].mVertexID];
                    Vec3<float> const& to = mPieces.mVertices[other[(k + 1) % other.size()].mVertexID];
                    Vec3<float> const edgeMiddle = (from + to) * 0.5f;
                    if (cut.cross(planeOf(edgeMiddle) - cutFrom) * side > 0.0f) {
                        other[k].mNeighbourID = q;
                    }
                }
            }
            mPieces.mPolygons.push_back(std::move(second));
            if (mGround.mNodeRegion.size() == q) {
                mGround.mNodeRegion.push_back(mGround.mNodeRegion[p]);
            }
            return true;
        }
        return false;
    }

    /// A side without a piece across.
    static constexpr uint32_t INVALID_PIECE = 0xFFFFFFFF;

    // The octree took these from a prepared configuration, or it gave no outline.
    Vec3<float> const& up() const { return NavMeshBuildConfig::MAIN_AXES[mConfig.mMainAxis]; }
    float upSign() const { return axisComponent(up(), mAxes.mVertical); }

    /// The walkable triangles among `gathered`, three corners each, into mFloor.
    bool gatherFloor(Vector<GeometryInfo> const& input, GatheredTriangles const& gathered, CancelWatch& watch) {
        mFloor.clear();
        // The lists and their corners run in the same order; the lists run in the order of
        // the geometries, whose triangles are numbered on from those before.
        Vec3<float> const* corners = gathered.mCorners.data();
        uint32_t geometryOfFirst = 0;
        uint64_t first = 0;
        for (SectorTriangleList const& list : gathered.mLists) {
            GeometryInfo const& geometry = input[list.mGeometryIndex];
            for (; geometryOfFirst < list.mGeometryIndex; ++geometryOfFirst) {
                first += input[geometryOfFirst].mTriangleCount;
            }
            for (uint32_t i = 0; i < list.mNumTriangles; ++i, corners += 3) {
                if (watch.advance(1)) {
                    return false;
                }
                bool accepted = false;
                if (mWalkable != nullptr) {
                    uint64_t const number = first + list.mTriangles[i];
                    accepted = (mWalkable[number >> 3] & (1u << (number & 7))) != 0;
                } else {
                    TriangleClass verdict;
                    geometry.mClassifier->classify(verdict, geometry, list.mTriangles[i]);
                    accepted = verdict.mAccepted;
                }
                if (accepted) {
                    mFloor.insert(mFloor.end(), corners, corners + 3);
                }
            }
        }
        return true;
    }

    // Offers each outline to the two decompositions, the minimal one first or second.
    bool cutOutlines(bool minimalFirst) {
        float const cube = mConfig.mCubeSize;
        std::unique_ptr<ConvexDecomp> fast(makeStage<FastConvexDecomp>(mWork, mCancel, cube));
        std::unique_ptr<ConvexDecomp> minimal(makeStage<MinimalConvexDecomp>(mWork, mCancel, cube * 0.0f));
        ConvexDecomp& first = minimalFirst ? *minimal : *fast;
        ConvexDecomp& second = minimalFirst ? *fast : *minimal;
        for (uint32_t i = 0; i < mOutlines.mPolygons.size(); ++i) {
            bool const cut = first.decompose(mPieces, mOutlines, i, up()) ||
                             (!first.wasCancelled() && second.decompose(mPieces, mOutlines, i, up()));
            if (first.wasCancelled() || second.wasCancelled()) {
                return false;
            }
            if (!cut) {
                VESK_LOG(mLog, Common::Debug::LT_ERROR,
                         cLocaleText("Cannot decompose polygon ", i, " of sector ", mCell.mSectorID));
            }
        }
        return true;
    }

    SharedPtr<Allocator> const& mWork;
    NavMeshBuildConfig const& mConfig;
    SectorGridInfo const& mCell;
    GridPlane const mAxes;
    int32_t const mVerticalComponent;
    std::atomic<bool> const* const mCancel;
    Common::Debug::LogReporter const* const mLog;
    SectorTriangleIndex const* const mIndex;
    uint8_t const* const mWalkable;
    IndexedSurfacePolygonSet mOutlines;
    IndexedSurfacePolygonSet mPieces;
    Vector<Vec3<float>> mFloor;  ///< the coarse build's walkable triangles, three corners each
    CoarseMesh::Ground mGround;  ///< the coarse nodes' regions and their cubes
    Vector<uint8_t> mOverflowed;        ///< per node: addHeightDetails found its floor too rough
    Vector<uint8_t> mOverflowedBefore;  ///< mOverflowed of the round before
    int32_t mStepCells = 0;      ///< the rise, in cubes, that a region joins
    Vec3<float> mLowest;   ///< of every gathered corner
    Vec3<float> mHighest;
};

}  // namespace

NavMeshSectorBuildTask::NavMeshSectorBuildTask(SectorBuildRecord const& record, NavMeshBuild* build,
                                               Vector<GeometryInfo> const* input, NavMeshBuildConfig const* config,
                                               SectorGridInfo const& cell, ScratchAllocatorSet* scratch,
                                               SectorTriangleIndex const* triangles, uint8_t const* walkable)
    : mBuild(build),
      mInput(input),
      mConfig(config),
      mCell(cell),
      mChecksum(record.mChecksum),
      mVerticalComponent(config != nullptr ? config->mVerticalComponent : 0),
      mReported(false),
      mScratch(scratch),
      mTriangles(triangles),
      mWalkable(walkable) {}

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
    // outlines' conversion; the later stages watch the flag themselves.
    CancelWatch watch;
    watch.setFlag(&mBuild->mCancelFlag);
    if (watch.advance(CancelWatch::CHECK_INTERVAL)) {
        return;
    }
    Common::Debug::LogReporter const* log = Common::Library::getLogReporter();
    if (log != nullptr && log->isLogTypeEnabled(Common::Debug::LT_MESSAGE)) {
        VESK_LOG(log, Common::Debug::LT_MESSAGE,
                 cLocaleText("Build sector: ", mCell.mSectorID, " Dimension: (", mCell.mMinX, ",", mCell.mMinY,
                             ") / (", mCell.mMinX + mCell.mEdgeLength, ",", mCell.mMinY + mCell.mEdgeLength, ")"));
    }

    // Declared first, so that it ends last: every temporary is gone when it takes the memory back.
    ScratchAllocatorSet::Lease const lease(
        mScratch, getWorkerAllocator().isNull() ? allocatorOf(*this) : getWorkerAllocator());
    SectorStages stages(lease.get(), *mConfig, mCell, mVerticalComponent, &mBuild->mCancelFlag, log, mTriangles,
                        mWalkable);
    std::string stop;
    bool const built = mConfig->mCoarseMesh ? stages.buildCoarse(*mInput, watch, stop) && stages.connectPieces(stop)
                                            : stages.traceOutlines(*mInput, watch, stop) && stages.reduceEdges() &&
                                                  stages.decompose() && stages.connectPieces(stop);
    if (!built) {
        if (!stop.empty()) {
            report(stop, nullptr);
        }
        return;
    }

    // The sector outlives the task in the build's result: it comes from the task's own allocator.
    std::unique_ptr<NavMeshSector> sector;
    Vector<uint32_t> overflowed(lease.get());
    for (uint32_t round = 0;; ++round) {
        // Kept until the new sector has its details: the nodes a split left as they were take theirs.
        std::unique_ptr<NavMeshSector> const previous(sector.release());
        sector.reset(checkedNew(
            new (allocatorOf(*this)) NavMeshSector(mBuild->mResult, mCell, stages.sectorBox(), mChecksum)));
        sector->setGeometry(stages.pieces());
        if (!mConfig->mCoarseMesh) {
            break;
        }
        // Coarse nodes span slopes: their ground follows their corners' heights.
        for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
            sector->setNodeCornerHeights(n, true);
        }
        // Linking the sectors later only adds corners on border edges: the nodes' shape in
        // the plane, and so the floor under each, is final here.
        if (!stages.addHeightDetails(*sector, previous.get(), watch, overflowed)) {
            return;
        }
        // A node whose floor is too rough for its detail is cut in two, and the sector made
        // again over the new pieces.
        if (overflowed.empty() || round == MOST_DETAIL_SPLIT_ROUNDS || !stages.splitPieces(overflowed)) {
            break;
        }
    }
    uint32_t const numNodes = static_cast<uint32_t>(stages.pieces().mPolygons.size());
    report(cLocaleText("Finished sector build with ", numNodes, " nodes"), sector.release());
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
