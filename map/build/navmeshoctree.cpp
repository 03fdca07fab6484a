// The octree's construction, its set-up and its passes in order; each pass has a source of
// its own (navmeshoctree*.cpp).

#include <vesk/common/debug/assert.h>
#include <vesk/map/build/heightclassifier.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshoctree.h>

#include "build/navmeshoctreeparts.h"
#include "memory/mapallocator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace VESK {
namespace Map {
namespace Build {

using Common::Geom::AABB3D;
using Common::Math::Vec3;

namespace {

// Per main axis: the four horizontal directions, counter-clockwise seen from above
// (d[k + 1] is d[k] turned by +90 degrees about up), then up.
int32_t const DIRECTION_SETS[6][5][3] = {
    {{0, -1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},   // -X
    {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},    // +Z
    {{0, -1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},    // +X
    {{0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // -Z
    {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},    // +Y
    {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}}};  // -Y

// Outline vertices whose edges turn by less than this (radians) are removed.
constexpr float COLLINEAR_TOLERANCE = 0.017453292f;

}  // namespace

NavMeshOctree::LeafFunctional::~LeafFunctional() = default;

// --- construction -----------------------------------------------------------------------------

NavMeshOctree::NavMeshOctree(NavMeshBuildConfig const& config, Common::Container::Vector<GeometryInfo> const& input)
    : mInput(input),
      mHasHeightClasses(config.mHeightClassifier != nullptr),
      mHeightKeys(allocatorOf(*this)),
      mHeightClassIDs(allocatorOf(*this)),
      mMaxPhysicalHeight(0.0f),
      mClearanceCells(0),
      mCubeSize(config.mCubeSize),
      mDepth(0),
      mNumCells(1),
      mNodes(allocatorOf(*this)),
      mLeaves(allocatorOf(*this)),
      mCorners(allocatorOf(*this)),
      mTriangleBoxes(allocatorOf(*this)),
      mTriangleGeometry(allocatorOf(*this)),
      mTriangleIndex(allocatorOf(*this)),
      mVerdicts(allocatorOf(*this)),
      mVerdictKnown(allocatorOf(*this)),
      mLeafCells(allocatorOf(*this)),
      mLeafClearances(allocatorOf(*this)),
      mLevelTriangles(allocatorOf(*this)),
      mTriangleChildren(allocatorOf(*this)),
      mCacheNodes(),
      mCacheLevels(0),
      mTraversalPath(),
      mBlocks(allocatorOf(*this)),
      mBlockMin(0, 0, 0),
      mBlockSpan(0, 0, 0),
      mUpColumn(),
      mLoopParents(allocatorOf(*this)),
      mBorderQueue(allocatorOf(*this)),
      mNeighbours(allocatorOf(*this)),
      mVisitedLeaf(0),
      mGaveUp(false),
      mCancelWatch(CANCEL_CHECK_INTERVAL) {
    HeightClassifier const* heightClass = config.mHeightClassifier;
    VESK_ASSERT(heightClass, "No heightclassifier set in buildconfig");
    if (heightClass == nullptr) {
        return;
    }
    for (HeightClassifier::HeightClassMap::value_type const& entry : heightClass->getHeightClasses()) {
        mHeightKeys.push_back(entry.first);
        mHeightClassIDs.push_back(entry.second);
    }
    mMaxPhysicalHeight = heightClass->getMaxPhysicalHeight();
    // f: whole cubes in the largest physical height. Clamped so that the clearance count
    // f + 1 stays an int32; a clearance scan never leaves the grid anyway.
    float const cells = mMaxPhysicalHeight / mCubeSize;
    mClearanceCells = cells < 2147483646.0f ? static_cast<int64_t>(cells) : 2147483646;
}

NavMeshOctree::~NavMeshOctree() = default;

// --- build ------------------------------------------------------------------------------------

bool NavMeshOctree::setUpBox(AABB3D<float> const& sectorBox) {
    mSectorBox = sectorBox;
    Vec3<float> const size = sectorBox.mMax - sectorBox.mMin;
    float extent = size.mX > size.mY ? size.mX : size.mY;
    extent = extent > size.mZ ? extent : size.mZ;
    // log2 of the float quotient, rounded up unless it lies less than 2^-23 above a whole
    // number; a box under half a cube is one cell. A NaN or infinite box, or a cube size of
    // 0, gives no usable depth either.
    float const quotient = extent / mCubeSize;
    double const levels = std::log(static_cast<double>(quotient)) / std::log(2.0) + static_cast<double>(0.9999999f);
    VESK_ASSERT_COND(levels < MAX_DEPTH + 1.0, "depth <= MAX_DEPTH",
                     "Sector needs too many cubes per edge, increase the cube size or decrease the sector size");
    if (!(levels < MAX_DEPTH + 1.0)) {
        return false;
    }
    mDepth = levels > 0.0 ? static_cast<int32_t>(levels) : 0;
    mNumCells = int32_t(1) << mDepth;
    float const edge = static_cast<float>(mNumCells) * mCubeSize;
    mBoxMin = sectorBox.mMin;
    mBoxMax = Vec3<float>(mBoxMin.mX + edge, mBoxMin.mY + edge, mBoxMin.mZ + edge);
    mCentre = Vec3<float>((mBoxMin.mX + mBoxMax.mX) / 2.0f, (mBoxMin.mY + mBoxMax.mY) / 2.0f,
                          (mBoxMin.mZ + mBoxMax.mZ) / 2.0f);
    float const half = mCubeSize / 2.0f;
    mCellOrigin = Vec3<float>(mBoxMin.mX + half, mBoxMin.mY + half, mBoxMin.mZ + half);
    return true;
}

void NavMeshOctree::cacheTriangles(SectorTriangleList const* lists, uint32_t numLists,
                                   Common::Container::Vector<Vec3<float>>* given) {
    uint64_t total = 0;
    bool listsValid = true;
    for (uint32_t l = 0; l < numLists; ++l) {
        total += lists[l].mNumTriangles;
        listsValid = listsValid && lists[l].mGeometryIndex < mInput.size() && lists[l].mTriangles != nullptr;
    }
    // The caller's corners are the ones read below, one triangle after another: taken over,
    // they spare reading every triangle again (its indices and scattered vertices).
    bool const taken = given != nullptr && listsValid && given->size() == total * 3;
    if (taken) {
        if (given->get_allocator() == mCorners.get_allocator()) {
            mCorners.swap(*given);
        } else {
            mCorners.assign(given->begin(), given->end());
        }
        given->clear();
    } else {
        mCorners.reserve(total * 3);
    }
    mTriangleBoxes.reserve(total);
    mTriangleGeometry.reserve(total);
    mTriangleIndex.reserve(total);
    std::size_t next = 0;  // the first corner of the next triangle taken over
    for (uint32_t l = 0; l < numLists; ++l) {
        SectorTriangleList const& list = lists[l];
        VESK_ASSERT(list.mGeometryIndex < mInput.size(), "Geometry index out of range");
        if (list.mGeometryIndex >= mInput.size() || list.mTriangles == nullptr) {
            continue;
        }
        GeometryInfo const& geometry = mInput[list.mGeometryIndex];
        for (uint32_t i = 0; i < list.mNumTriangles; ++i) {
            Vec3<float> read[3];
            Vec3<float> const* corners = read;
            if (taken) {
                corners = &mCorners[next];
                next += 3;
            } else {
                if (!geometry.readTriangle(list.mTriangles[i], read)) {
                    continue;
                }
                mCorners.push_back(read[0]);
                mCorners.push_back(read[1]);
                mCorners.push_back(read[2]);
            }
            TriangleBox const box = {
                {std::min({corners[0].mX, corners[1].mX, corners[2].mX}),
                 std::min({corners[0].mY, corners[1].mY, corners[2].mY}),
                 std::min({corners[0].mZ, corners[1].mZ, corners[2].mZ})},
                {std::max({corners[0].mX, corners[1].mX, corners[2].mX}),
                 std::max({corners[0].mY, corners[1].mY, corners[2].mY}),
                 std::max({corners[0].mZ, corners[1].mZ, corners[2].mZ})}};
            mTriangleBoxes.push_back(box);
            mTriangleGeometry.push_back(list.mGeometryIndex);
            mTriangleIndex.push_back(list.mTriangles[i]);
        }
    }
}

// --- traversal --------------------------------------------------------------------------------

void NavMeshOctree::traverse(LeafFunctional& functional) {
    traverseLeaves(functional);
}

// --- the passes in order -------------------------------------------------------------------

bool NavMeshOctree::setUp(SectorTriangleList const* lists, uint32_t numLists, AABB3D<float> const& sectorBox,
                          int32_t mainAxis, Common::Container::Vector<Vec3<float>>* corners) {
    if (!mHasHeightClasses) {
        return false;
    }
    VESK_ASSERT(mainAxis >= 0 && mainAxis < 6, "Invalid main axis " << mainAxis);
    if (mainAxis < 0 || mainAxis >= 6) {
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        int32_t const* d = DIRECTION_SETS[mainAxis][k];
        mDirections[k] = Vec3<int32_t>(d[0], d[1], d[2]);
    }
    int32_t const* up = DIRECTION_SETS[mainAxis][4];
    mUp = Vec3<int32_t>(up[0], up[1], up[2]);
    mUpFloat = toFloat(mUp);

    if (!setUpBox(sectorBox)) {
        return false;
    }
    cacheTriangles(lists, numLists, corners);
    return true;
}

void NavMeshOctree::build(SectorTriangleList const* lists, uint32_t numLists, AABB3D<float> const& sectorBox,
                          int32_t mainAxis, Common::Container::List<OutlinePolygon>& out) {
    if (!setUp(lists, numLists, sectorBox, mainAxis)) {
        return;
    }
    voxelise();
    if (mLeaves.size() == 0 || wasCancelled()) {
        return;
    }
    makeBlockGrid();
    linkNeighbours();
    if (wasCancelled()) {
        return;
    }
    markBorders();
    if (mGaveUp || wasCancelled()) {
        return;
    }
    floodFillBorderQueue();
    if (wasCancelled()) {
        return;
    }

    for (uint32_t i = 0; i < mLeaves.size(); ++i) {
        mLeaves[i].mFlags &= static_cast<uint8_t>(~OCTANT_TRACED);
    }

    bool const hadOutlines = !out.empty();
    Common::Container::List<OutlinePolygon>::iterator last = hadOutlines ? std::prev(out.end()) : out.end();
    traceOutlines(out);
    // The outlines of a large sector hold millions of vertices: the flag is looked at between
    // them, each counting a step per vertex.
    for (auto it = hadOutlines ? std::next(last) : out.begin(); it != out.end() && !wasCancelled(); ++it) {
        simplifyCollinear(*it, COLLINEAR_TOLERANCE);
        cancelRequested(static_cast<uint32_t>(std::min<std::size_t>(it->mOutline.size(), CANCEL_CHECK_INTERVAL)));
    }
    if (wasCancelled()) {
        out.erase(hadOutlines ? std::next(last) : out.begin(), out.end());
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
