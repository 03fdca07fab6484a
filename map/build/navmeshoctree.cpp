#include <vesk/common/debug/assert.h>
#include <vesk/map/build/heightclassifier.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshoctree.h>
#include <vesk/map/build/triangleclassifier.h>

#include "build/childcubetest.h"
#include "build/instructionsets.h"
#include "memory/mapallocator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <iterator>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

using Common::Geom::AABB3D;
using Common::Math::Vec3;

namespace {

// Child i's minimum cell offset in halves of its parent, per axis (x, y, z); the child's
// centre lies at the parent's centre plus a quarter edge times (2 * pattern - 1).
constexpr int32_t CHILD_PATTERN[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0},
                                     {1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}};
// Per axis and half (0 lower, 1 upper): the mask of the children that lie in that half.
struct ChildHalves {
    uint32_t mMask[3][2];
    constexpr ChildHalves() : mMask() {
        for (uint32_t i = 0; i < 8; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                mMask[axis][CHILD_PATTERN[i][axis]] |= 1u << i;
            }
        }
    }
};
constexpr ChildHalves CHILD_HALVES;

// Per set of halves a triangle's box lies outside of (bit 3 * half + axis): the children
// that lie in any of them, and so cannot touch the triangle.
struct ExcludedChildren {
    uint8_t mMask[64];
    constexpr ExcludedChildren() : mMask() {
        for (uint32_t outside = 0; outside < 64; ++outside) {
            uint32_t mask = 0;
            for (int half = 0; half < 2; ++half) {
                for (int axis = 0; axis < 3; ++axis) {
                    if ((outside >> (3 * half + axis) & 1u) != 0) {
                        mask |= CHILD_HALVES.mMask[axis][half];
                    }
                }
            }
            mMask[outside] = static_cast<uint8_t>(mask);
        }
    }
};
constexpr ExcludedChildren EXCLUDED_CHILDREN;

// The child index of a pattern, by x * 4 + y * 2 + z.
constexpr uint32_t CHILD_OF_PATTERN[8] = {0, 1, 3, 2, 7, 6, 4, 5};

// Per mask of children by halves (bit x * 4 + y * 2 + z of their patterns): the mask of the
// same children by child index.
struct ChildrenOfHalves {
    uint8_t mMask[256];
    constexpr ChildrenOfHalves() : mMask() {
        for (uint32_t halves = 0; halves < 256; ++halves) {
            uint32_t mask = 0;
            for (uint32_t i = 0; i < 8; ++i) {
                uint32_t const p = static_cast<uint32_t>(CHILD_PATTERN[i][0] * 4 + CHILD_PATTERN[i][1] * 2 +
                                                         CHILD_PATTERN[i][2]);
                mask |= (halves >> p & 1u) << i;
            }
            mMask[halves] = static_cast<uint8_t>(mask);
        }
    }
};
constexpr ChildrenOfHalves CHILDREN_OF_HALVES;

// Per child mask and pattern (x * 4 + y * 2 + z): the place of that child among the node's
// existing children, or NO_SLOT when the mask lacks it. A lookup's step down one level is
// then one table read.
constexpr uint8_t NO_SLOT = 0xFF;
struct ChildSlots {
    uint8_t mSlot[256][8];
    constexpr ChildSlots() : mSlot() {
        for (uint32_t mask = 0; mask < 256; ++mask) {
            for (uint32_t pattern = 0; pattern < 8; ++pattern) {
                uint32_t const child = CHILD_OF_PATTERN[pattern];
                uint32_t place = 0;
                for (uint32_t i = 0; i < child; ++i) {
                    place += mask >> i & 1u;
                }
                mSlot[mask][pattern] = (mask >> child & 1u) != 0 ? static_cast<uint8_t>(place) : NO_SLOT;
            }
        }
    }
};
constexpr ChildSlots CHILD_SLOTS;

// Per 8-bit child mask: a word whose byte i is 1 where the mask holds child i, so that
// adding the words of many masks counts each child in its own byte.
struct ChildBytes {
    uint64_t mBytes[256];
    constexpr ChildBytes() : mBytes() {
        for (unsigned int mask = 0; mask < 256; ++mask) {
            for (unsigned int i = 0; i < 8; ++i) {
                mBytes[mask] |= static_cast<uint64_t>(mask >> i & 1u) << (8 * i);
            }
        }
    }
};
constexpr ChildBytes CHILD_BYTES;

// Per main axis: the four horizontal directions, counter-clockwise seen from above
// (d[k + 1] is d[k] turned by +90 degrees about up), then up.
int32_t const DIRECTION_SETS[6][5][3] = {
    {{0, -1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},   // -X
    {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},    // +Z
    {{0, -1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},    // +X
    {{0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // -Z
    {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},    // +Y
    {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}}};  // -Y

// A child cube is tested a little larger than it is, so that a triangle lying exactly on
// a cube face marks the cubes on both sides.
constexpr float CUBE_TEST_MARGIN = 0.0001f;
// Triangles whose cells are found at once when a cell of the last level asks for the
// triangles after its first hit: enough to share the test between the node's cells, few
// enough that little is tested beyond the triangle a cell's classifier accepts.
constexpr uint32_t CELL_MASK_RUN = 16;
// Two class keys closer than this count as one range end.
constexpr float CLASS_RANGE_GAP = 0.0001f;
// Outline vertices whose edges turn by less than this (radians) are removed.
constexpr float COLLINEAR_TOLERANCE = 0.017453292f;
constexpr double PI = 3.14159265358979323846;

constexpr uint32_t LOOP_MASK = 0x00FFFFFF;

Vec3<float> toFloat(Vec3<int32_t> const& v) {
    return Vec3<float>(static_cast<float>(v.mX), static_cast<float>(v.mY), static_cast<float>(v.mZ));
}

uint32_t linksOf(NavMeshOctree::Octant const& leaf) {
    return (leaf.mFlags >> NavMeshOctree::LINK_SHIFT) & 15u;
}

uint32_t pathBitsOf(NavMeshOctree::Octant const& leaf) {
    return (leaf.mRegion >> NavMeshOctree::PATH_SHIFT) & 15u;
}

uint32_t loopOf(NavMeshOctree::Octant const& leaf) {
    return leaf.mRegion & LOOP_MASK;
}

int32_t lowestBit(uint32_t bits) {
    return __builtin_ctz(bits);
}

// Of the eight children of a node at the last level, those whose centre lies inside `box`:
// cells whose centre lies outside the sector box belong to no sector or to a neighbour; the
// cubic box's padding holds none either. A centre lies inside when its coordinate on each
// axis does, so the six comparisons are made once per half. `sideX`, `sideY`, `sideZ` (two
// each) are the children's centre coordinates, lower half first.
uint32_t cellsInside(AABB3D<float> const& box, float const sideX[2], float const sideY[2], float const sideZ[2]) {
    uint32_t open = 0xFFu;
    float const* const sides[3] = {sideX, sideY, sideZ};
    float const low[3] = {box.mMin.mX, box.mMin.mY, box.mMin.mZ};
    float const high[3] = {box.mMax.mX, box.mMax.mY, box.mMax.mZ};
    for (int axis = 0; axis < 3; ++axis) {
        uint32_t inside = 0;
        for (int h = 0; h < 2; ++h) {
            if (sides[axis][h] >= low[axis] && sides[axis][h] <= high[axis]) {
                inside |= CHILD_HALVES.mMask[axis][h];
            }
        }
        open &= inside;
    }
    return open;
}

// Which of a node's eight children a triangle touches. The cube test begins with the cube's
// own axes; the same comparisons on the triangle's box decide alike (the corners are finite,
// and rounding keeps order, so the lowest corner minus the centre is the lowest of the
// corners minus the centre). They depend on one axis each, so they are made once per half
// and rule out children by half; ChildCubeTest shares the rest of the cube test between the
// children the boxes leave.
//
// The box comparisons of all three axes are made at once, lane by lane the same subtraction
// and comparison as the scalar test: a box is read as (low x, low y, low z, high x) and
// (low z, high x, high y, high z), the side values lined up with the lanes that use them
// (the other lane's answer is dropped).
//
// Made on the stack per node; every call is inlined into the node's loops over its triangles.
class NodeTriangleTest {
public:
    // `sideX`, `sideY`, `sideZ` as for ChildCubeTest, `testHalf` half the tested edge;
    // `boxes` the triangles' boxes (six floats each: the low, then the high bounds) and
    // `corners` their corners (three each), both by triangle.
    NodeTriangleTest(float const sideX[2], float const sideY[2], float const sideZ[2], float testHalf,
                     unsigned char const* boxes, Vec3<float> const* corners)
        : mHalfLanes(_mm_set1_ps(testHalf)),
          mNegativeHalfLanes(_mm_set1_ps(-testHalf)),
          mLowSides{_mm_setr_ps(sideX[0], sideY[0], sideZ[0], 0.0f), _mm_setr_ps(sideX[1], sideY[1], sideZ[1], 0.0f)},
          mHighSides{_mm_setr_ps(0.0f, sideX[0], sideY[0], sideZ[0]), _mm_setr_ps(0.0f, sideX[1], sideY[1], sideZ[1])},
          mBoxes(boxes),
          mCorners(corners),
          mChildTest(sideX, sideY, sideZ, testHalf),
          mWithAvx(InstructionSets::useAvx()) {}

    // The children of `allowed` that the boxes leave for triangle `t`, and of them those the
    // cube test accepts.
    __attribute__((always_inline)) uint32_t operator()(uint32_t t, uint32_t allowed) const {
        unsigned char const* const box = mBoxes + BOX_BYTES * static_cast<std::size_t>(t);
        __m128 const lows = _mm_loadu_ps(reinterpret_cast<float const*>(box));
        __m128 const highs = _mm_loadu_ps(reinterpret_cast<float const*>(box + 2 * sizeof(float)));
        uint32_t outside = 0;  // bit 3 * h + axis: the box lies outside half h on that axis
        for (int h = 0; h < 2; ++h) {
            uint32_t const beyond =
                static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_sub_ps(lows, mLowSides[h]), mHalfLanes))) & 7u;
            uint32_t const before =
                static_cast<uint32_t>(
                    _mm_movemask_ps(_mm_cmplt_ps(_mm_sub_ps(highs, mHighSides[h]), mNegativeHalfLanes))) >>
                1;
            outside |= (beyond | before) << (3 * h);
        }
        uint32_t const candidates = allowed & ~static_cast<uint32_t>(EXCLUDED_CHILDREN.mMask[outside]);
        if (candidates == 0) {
            return 0;
        }
        Vec3<float> const* const corners = mCorners + 3 * static_cast<std::size_t>(t);
        return candidates & CHILDREN_OF_HALVES.mMask[mWithAvx ? mChildTest.touchingHalvesWithAvx(corners)
                                                              : mChildTest.touchingHalves(corners)];
    }

    static constexpr std::size_t BOX_BYTES = 6 * sizeof(float);

private:
    __m128 const mHalfLanes;
    __m128 const mNegativeHalfLanes;
    __m128 const mLowSides[2];
    __m128 const mHighSides[2];
    unsigned char const* const mBoxes;
    Vec3<float> const* const mCorners;
    ChildCubeTest const mChildTest;
    bool const mWithAvx;
};

// The pass over a last-level node's `count` triangles: a cell once hit is closed, so every
// child a triangle touches is a first hit. Only the children in `open` are tested; the first
// hit of each child touched goes to `firstHits` (by child). Returns the children touched.
__attribute__((always_inline)) inline uint32_t findFirstHits(NodeTriangleTest const& touchingOf,
                                                             uint32_t const* triangles, uint32_t count, uint32_t open,
                                                             uint32_t firstHits[8]) {
    uint32_t mask = 0;
    for (uint32_t k = 0; k < count && open != 0; ++k) {
        uint32_t const touching = touchingOf(triangles[k], open);
        for (uint32_t bits = touching; bits != 0; bits &= bits - 1) {
            firstHits[lowestBit(bits)] = k;
        }
        mask |= touching;
        open &= ~touching;
    }
    return mask;
}

// The pass over the `count` triangles of a node above the last level: notes the children
// each triangle goes to in `childrenOf` (one mask per triangle) and adds how many each child
// gets to `childCounts`. The counts are summed in the bytes of one word (CHILD_BYTES), moved
// to childCounts before a byte can overflow. Returns the children touched.
__attribute__((always_inline)) inline uint32_t countChildTriangles(NodeTriangleTest const& touchingOf,
                                                                   uint32_t const* triangles, uint32_t count,
                                                                   uint8_t* childrenOf, uint32_t childCounts[8]) {
    uint32_t mask = 0;
    uint64_t packedCounts = 0;
    uint32_t untilFlush = UINT8_MAX;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t const touching = touchingOf(triangles[k], 0xFFu);
        mask |= touching;
        childrenOf[k] = static_cast<uint8_t>(touching);
        packedCounts += CHILD_BYTES.mBytes[touching];
        if (--untilFlush == 0) {
            for (uint32_t i = 0; i < 8; ++i) {
                childCounts[i] += static_cast<uint32_t>(packedCounts >> (8 * i) & 0xFFu);
            }
            packedCounts = 0;
            untilFlush = UINT8_MAX;
        }
    }
    for (uint32_t i = 0; i < 8; ++i) {
        childCounts[i] += static_cast<uint32_t>(packedCounts >> (8 * i) & 0xFFu);
    }
    return mask;
}

// Writes the children's lists of the node's triangles one after the other into `storage`
// (grown as needed), at their exact size: child i's `childCounts`[i] triangles, in their
// order, from `childLists`[i] on.
__attribute__((always_inline)) inline void writeChildLists(Common::Container::Vector<uint32_t>& storage,
                                                           uint32_t const* triangles, uint32_t count,
                                                           uint8_t const* childrenOf, uint32_t const childCounts[8],
                                                           uint32_t* childLists[8]) {
    std::size_t total = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        total += childCounts[i];
    }
    if (storage.size() < total) {
        storage.resize(total);
    }
    uint32_t* next[8];
    uint32_t* place = storage.data();
    for (uint32_t i = 0; i < 8; ++i) {
        childLists[i] = place;
        next[i] = place;
        place += childCounts[i];
    }
    for (uint32_t k = 0; k < count; ++k) {
        for (uint32_t bits = childrenOf[k]; bits != 0; bits &= bits - 1) {
            *next[lowestBit(bits)]++ = triangles[k];
        }
    }
}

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
      mCancelFlag(nullptr),
      mCancelTicks(0),
      mCancelled(false) {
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

void NavMeshOctree::cacheTriangles(SectorTriangleList const* lists, uint32_t numLists) {
    uint64_t total = 0;
    for (uint32_t l = 0; l < numLists; ++l) {
        total += lists[l].mNumTriangles;
    }
    mCorners.reserve(total * 3);
    mTriangleBoxes.reserve(total);
    mTriangleGeometry.reserve(total);
    mTriangleIndex.reserve(total);
    for (uint32_t l = 0; l < numLists; ++l) {
        SectorTriangleList const& list = lists[l];
        VESK_ASSERT(list.mGeometryIndex < mInput.size(), "Geometry index out of range");
        if (list.mGeometryIndex >= mInput.size() || list.mTriangles == nullptr) {
            continue;
        }
        GeometryInfo const& geometry = mInput[list.mGeometryIndex];
        for (uint32_t i = 0; i < list.mNumTriangles; ++i) {
            Vec3<float> corners[3];
            if (!geometry.readTriangle(list.mTriangles[i], corners)) {
                continue;
            }
            mCorners.push_back(corners[0]);
            mCorners.push_back(corners[1]);
            mCorners.push_back(corners[2]);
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

bool NavMeshOctree::cancelRequested() {
    if (!mCancelled && mCancelFlag != nullptr && ++mCancelTicks >= CANCEL_CHECK_INTERVAL) {
        mCancelTicks = 0;
        mCancelled = mCancelFlag->load(std::memory_order_relaxed);
    }
    return mCancelled;
}

template <class Touches>
void NavMeshOctree::classifyLeaf(Octant& leaf, uint32_t const* triangles, uint32_t firstHit, uint32_t count,
                                 Touches const& touches) {
    // One record through all calls: a classifier sees what the previous one left.
    TriangleClass verdict;
    for (uint32_t k = firstHit; k < count; ++k) {
        if (k != firstHit && !touches(k)) {
            continue;
        }
        uint32_t const t = triangles[k];
        GeometryInfo const& geometry = mInput[mTriangleGeometry[t]];
        if (geometry.mClassifier == nullptr) {
            continue;  // it fills the cube all the same, but is never walkable
        }
        geometry.mClassifier->classify(verdict, geometry, mTriangleIndex[t]);
        if (verdict.mAccepted) {
            leaf.mFlags |= OCTANT_WALKABLE;
            leaf.mSurfaceTypeID = verdict.mSurfaceTypeID;
            return;
        }
    }
}

void NavMeshOctree::subdivide(uint32_t nodeIndex, uint32_t const* triangles, uint32_t count,
                              Vec3<float> const& centre, float edge, int32_t levelsLeft) {
    if (cancelRequested()) {
        return;
    }
    int32_t const level = mDepth - levelsLeft;
    float const quarter = edge / 4.0f;
    float const childEdge = edge / 2.0f;
    float const testEdge = childEdge + CUBE_TEST_MARGIN;
    float const testHalf = testEdge / 2.0f;

    // The children's centres on each axis: index 0 the lower half, 1 the upper.
    float const sideX[2] = {centre.mX + quarter * -1.0f, centre.mX + quarter * 1.0f};
    float const sideY[2] = {centre.mY + quarter * -1.0f, centre.mY + quarter * 1.0f};
    float const sideZ[2] = {centre.mZ + quarter * -1.0f, centre.mZ + quarter * 1.0f};
    auto childCentre = [&](uint32_t i) {
        int32_t const* pattern = CHILD_PATTERN[i];
        return Vec3<float>(sideX[pattern[0]], sideY[pattern[1]], sideZ[pattern[2]]);
    };

    // One pass over the triangles for all eight children. A child's triangles (above the last
    // level) are all that touch it, which is its first hit and every later one that touches
    // it; for cells only the first hit is needed, as classifyLeaf goes on from there only
    // when the classifier turns the first hit away. Above the last level the pass notes which
    // children each triangle goes to and how many each child gets; the lists are then written
    // one after the other into the level's storage, at their exact size.
    static_assert(sizeof(TriangleBox) == NodeTriangleTest::BOX_BYTES &&
                      offsetof(TriangleBox, mHigh) == 3 * sizeof(float),
                  "a triangle box is its six bounds in a row");
    NodeTriangleTest const touchingOf(sideX, sideY, sideZ, testHalf,
                                      reinterpret_cast<unsigned char const*>(mTriangleBoxes.data()), mCorners.data());
    uint8_t* const childrenOf = levelsLeft > 1 ? mTriangleChildren.data() : nullptr;
    uint32_t childCounts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t firstHits[8];
    uint32_t const mask =
        childrenOf == nullptr
            ? findFirstHits(touchingOf, triangles, count, cellsInside(mSectorBox, sideX, sideY, sideZ), firstHits)
            : countChildTriangles(touchingOf, triangles, count, childrenOf, childCounts);
    uint32_t* childLists[8] = {};
    if (childrenOf != nullptr && mask != 0) {
        writeChildLists(mLevelTriangles[1 + static_cast<std::size_t>(level)], triangles, count, childrenOf,
                        childCounts, childLists);
    }

    OctreeNode& node = mNodes[nodeIndex];
    node.mChildMask = mask;
    if (mask == 0) {
        return;
    }
    uint32_t const first = levelsLeft > 1 ? mNodes.size() : mLeaves.size();
    node.mFirstChild = first;
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
        if (levelsLeft > 1) {
            mNodes.push_back(OctreeNode());
        } else {
            mLeaves.push_back(Octant());
        }
    }

    // A cell whose first hit its classifier turns away is offered the later triangles that
    // touch it. Those are found for all the node's cells at once, a few triangles at a
    // time as the cells ask for them, into the node's pass storage (free at the last level):
    // the masks of positions [maskedFrom, maskedTo) are known.
    uint8_t* const cellMasks = mTriangleChildren.data();
    uint32_t maskedFrom = 0;
    uint32_t maskedTo = 0;
    auto cellsTouchedAt = [&](uint32_t k) -> uint32_t {
        if (k < maskedFrom || k >= maskedTo) {
            if (k != maskedTo) {
                maskedFrom = k;  // not next to the known ones: start again from here
            }
            uint32_t const end = count - k > CELL_MASK_RUN ? k + CELL_MASK_RUN : count;
            for (uint32_t j = k; j < end; ++j) {
                cellMasks[j] = static_cast<uint8_t>(touchingOf(triangles[j], mask));
            }
            maskedTo = end;
        }
        return cellMasks[k];
    };

    uint32_t child = first;
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1, ++child) {
        uint32_t const i = static_cast<uint32_t>(lowestBit(bits));
        if (levelsLeft == 1) {
            classifyLeaf(mLeaves[child], triangles, firstHits[i], count,
                         [&](uint32_t k) { return (cellsTouchedAt(k) >> i & 1u) != 0; });
        } else {
            subdivide(child, childLists[i], childCounts[i], childCentre(i), childEdge, levelsLeft - 1);
        }
    }
}

// --- traversal and lookup ---------------------------------------------------------------------

void NavMeshOctree::traverse(LeafFunctional& functional) {
    traverseLeaves(functional);
}

template <class Functional>
void NavMeshOctree::traverseLeaves(Functional& functional) {
    if (mLeaves.size() == 0) {
        return;
    }
    if (mDepth == 0) {
        mVisitedLeaf = 0;
        functional(Vec3<int32_t>(0, 0, 0), mLeaves[0]);
        return;
    }
    traverseNode(functional, 0, 0, Vec3<int32_t>(0, 0, 0));
}

template <class Functional>
void NavMeshOctree::traverseNode(Functional& functional, uint32_t index, int32_t level, Vec3<int32_t> const& minCell) {
    if (cancelRequested()) {
        return;
    }
    mTraversalPath[level] = index;
    OctreeNode const node = mNodes[index];
    uint32_t child = node.mFirstChild;
    if (level + 1 == mDepth) {
        // The children are cells: a child's position is its pattern added to the node's.
        for (uint32_t bits = node.mChildMask; bits != 0; bits &= bits - 1, ++child) {
            int32_t const* pattern = CHILD_PATTERN[lowestBit(bits)];
            mVisitedLeaf = child;
            functional(Vec3<int32_t>(minCell.mX + pattern[0], minCell.mY + pattern[1], minCell.mZ + pattern[2]),
                       mLeaves[child]);
        }
        return;
    }
    int32_t const half = mNumCells >> (level + 1);
    for (uint32_t bits = node.mChildMask; bits != 0; bits &= bits - 1, ++child) {
        int32_t const* pattern = CHILD_PATTERN[lowestBit(bits)];
        Vec3<int32_t> const childMin(minCell.mX + pattern[0] * half, minCell.mY + pattern[1] * half,
                                     minCell.mZ + pattern[2] * half);
        traverseNode(functional, child, level + 1, childMin);
    }
}

void NavMeshOctree::cacheTraversalPath(Vec3<int32_t> const& cell) {
    if (mDepth == 0 || mBlocks.size() != 0) {
        return;  // the one leaf, or the block, is found without the cache
    }
    std::copy(mTraversalPath, mTraversalPath + mDepth, mCacheNodes);
    mCacheLevels = mDepth;
    mCacheCell = cell;
}

NavMeshOctree::Octant* NavMeshOctree::findOctant(Vec3<int32_t> const& cell) {
    uint32_t const index = leafAt(cell);
    return index == NO_LEAF ? nullptr : &mLeaves[index];
}

inline uint32_t NavMeshOctree::leafAt(Vec3<int32_t> const& cell) {
    int32_t emptyShift = 0;
    if (mBlocks.size() != 0) {
        return leafAt(cell, emptyShift);  // the box of the blocks lies inside the grid
    }
    if (cell.mX < 0 || cell.mY < 0 || cell.mZ < 0 || cell.mX >= mNumCells || cell.mY >= mNumCells ||
        cell.mZ >= mNumCells || mLeaves.size() == 0) {
        return NO_LEAF;
    }
    return descend(cell, emptyShift);
}

inline uint32_t NavMeshOctree::leafAt(Vec3<int32_t> const& cell, int32_t& emptyShift) {
    if (mBlocks.size() == 0) {
        return descend(cell, emptyShift);
    }
    if (outsideBlocks(cell)) {
        emptyShift = 1;  // the box holds every leaf
        return NO_LEAF;
    }
    OctreeNode const block = mBlocks[blockIndex(cell)];
    uint32_t const slot = CHILD_SLOTS.mSlot[block.mChildMask & 255u][cellPattern(cell)];
    if (slot == NO_SLOT) {
        emptyShift = block.mChildMask == 0 ? 1 : 0;
        return NO_LEAF;
    }
    emptyShift = 0;
    return block.mFirstChild + slot;
}

uint32_t NavMeshOctree::descend(Vec3<int32_t> const& cell, int32_t& emptyShift) {
    emptyShift = 0;
    if (mLeaves.size() == 0) {
        return NO_LEAF;
    }
    int32_t const depth = mDepth;
    if (depth == 0) {
        return 0;
    }
    // Start at the deepest cached node whose cells hold the new cell: levels above the
    // highest bit in which the two positions differ.
    int32_t start = 0;
    if (mCacheLevels > 0) {
        uint32_t const diff = static_cast<uint32_t>((cell.mX ^ mCacheCell.mX) | (cell.mY ^ mCacheCell.mY) |
                                                    (cell.mZ ^ mCacheCell.mZ));
        int32_t const shared = diff == 0 ? depth : depth - 1 - (31 - __builtin_clz(diff));
        start = shared < mCacheLevels - 1 ? shared : mCacheLevels - 1;
    }
    mCacheCell = cell;
    uint32_t index = mCacheNodes[start];
    // The coordinates placed so that shifting each right by `shift` brings its bit of the
    // level to the place it takes in the child pattern.
    uint32_t const x = static_cast<uint32_t>(cell.mX) << 2;
    uint32_t const y = static_cast<uint32_t>(cell.mY) << 1;
    uint32_t const z = static_cast<uint32_t>(cell.mZ);
    for (int32_t level = start;; ++level) {
        OctreeNode const node = mNodes[index];
        int32_t const shift = depth - level - 1;
        uint32_t const pattern = ((x >> shift) & 4u) | ((y >> shift) & 2u) | ((z >> shift) & 1u);
        uint32_t const slot = CHILD_SLOTS.mSlot[node.mChildMask & 255u][pattern];
        if (slot == NO_SLOT) {
            mCacheLevels = level + 1;
            emptyShift = shift;
            return NO_LEAF;
        }
        index = node.mFirstChild + slot;
        if (shift == 0) {
            mCacheLevels = level + 1;
            return index;
        }
        mCacheNodes[level + 1] = index;
    }
}

void NavMeshOctree::makeBlockGrid() {
    if (mDepth < 2 || mNodes.size() == 0) {
        return;
    }
    Common::Container::Vector<PlacedBlock> blocks(allocatorOf(*this));
    gatherBlocks(0, 0, Vec3<int32_t>(0, 0, 0), blocks);
    if (blocks.empty()) {
        return;  // every lookup misses at the root
    }
    Vec3<int32_t> low = blocks[0].mBlock;
    Vec3<int32_t> high = low;
    for (PlacedBlock const& placed : blocks) {
        Vec3<int32_t> const& b = placed.mBlock;
        low = Vec3<int32_t>(std::min(low.mX, b.mX), std::min(low.mY, b.mY), std::min(low.mZ, b.mZ));
        high = Vec3<int32_t>(std::max(high.mX, b.mX), std::max(high.mY, b.mY), std::max(high.mZ, b.mZ));
    }
    Vec3<int32_t> const span = high - low + Vec3<int32_t>(1, 1, 1);
    uint64_t const entries =
        static_cast<uint64_t>(span.mX) * static_cast<uint64_t>(span.mY) * static_cast<uint64_t>(span.mZ);
    if (entries > MAX_BLOCK_GRID) {
        return;
    }
    mBlockMin = low;
    mBlockSpan = span;
    mBlocks.assign(static_cast<std::size_t>(entries), OctreeNode());
    int32_t const axis = mUp.mX != 0 ? 0 : mUp.mY != 0 ? 1 : 2;
    std::ptrdiff_t const strides[3] = {static_cast<std::ptrdiff_t>(span.mY) * span.mZ, span.mZ, 1};
    mUpColumn.mAxis = axis;
    mUpColumn.mStep = mUp.mX + mUp.mY + mUp.mZ;
    mUpColumn.mPatternShift = static_cast<uint32_t>(2 - axis);
    mUpColumn.mBlockMin = axis == 0 ? low.mX : axis == 1 ? low.mY : low.mZ;
    mUpColumn.mBlockSpan = static_cast<uint32_t>(axis == 0 ? span.mX : axis == 1 ? span.mY : span.mZ);
    mUpColumn.mStride = strides[axis];
    for (PlacedBlock const& placed : blocks) {
        mBlocks[blockIndexOf(placed.mBlock)] = placed.mNode;
    }
}

void NavMeshOctree::gatherBlocks(uint32_t index, int32_t level, Vec3<int32_t> const& minCell,
                                 Common::Container::Vector<PlacedBlock>& blocks) {
    OctreeNode const node = mNodes[index];
    int32_t const half = mNumCells >> (level + 1);
    uint32_t child = node.mFirstChild;
    for (uint32_t bits = node.mChildMask; bits != 0; bits &= bits - 1, ++child) {
        int32_t const* pattern = CHILD_PATTERN[lowestBit(bits)];
        Vec3<int32_t> const childMin(minCell.mX + pattern[0] * half, minCell.mY + pattern[1] * half,
                                     minCell.mZ + pattern[2] * half);
        if (level + 2 == mDepth) {
            // The children are blocks: two cells per edge.
            blocks.push_back(PlacedBlock{Vec3<int32_t>(childMin.mX >> 1, childMin.mY >> 1, childMin.mZ >> 1),
                                         mNodes[child]});
        } else {
            gatherBlocks(child, level + 1, childMin, blocks);
        }
    }
}

// --- clearance and height classes -------------------------------------------------------------

int32_t NavMeshOctree::clearance(Vec3<int32_t> const& cell) {
    if (mBlocks.size() != 0) {
        return blockClearance(cell);
    }
    Vec3<int32_t> above = cell;
    // Up is one axis, either way: the scan moves one coordinate by `step` per cell.
    int32_t const step = mUp.mX + mUp.mY + mUp.mZ;
    int32_t const& along = mUp.mX != 0 ? above.mX : mUp.mY != 0 ? above.mY : above.mZ;
    for (int64_t i = 0; i <= mClearanceCells; ++i) {
        above += mUp;
        if (above.mX < 0 || above.mY < 0 || above.mZ < 0 || above.mX >= mNumCells || above.mY >= mNumCells ||
            above.mZ >= mNumCells) {
            break;  // the rest of the scan lies outside the grid, and is empty
        }
        int32_t emptyShift = 0;
        if (leafAt(above, emptyShift) != NO_LEAF) {
            return static_cast<int32_t>(i);
        }
        // A miss above the last level is a whole empty cube: its cells further up are
        // passed over without looking them up.
        int32_t const inCube = along & ((int32_t(1) << emptyShift) - 1);
        int32_t const skip = step > 0 ? (int32_t(1) << emptyShift) - 1 - inCube : inCube;
        i += skip;
        above += mUp * skip;
    }
    return static_cast<int32_t>(mClearanceCells + 1);
}

int32_t NavMeshOctree::blockClearance(Vec3<int32_t> const& cell) {
    // The scan moves along the up axis only: it stays in the cell's column of blocks, and the
    // pattern bits of the other two axes stay those of the cell.
    BlockColumn const& column = mUpColumn;
    uint32_t const others = cellPattern(cell) & ~(1u << column.mPatternShift);
    std::ptrdiff_t const start = static_cast<std::ptrdiff_t>(blockIndex(cell));
    int32_t along = column.mAxis == 0 ? cell.mX : column.mAxis == 1 ? cell.mY : cell.mZ;
    int32_t const startBlock = along >> 1;
    for (int64_t i = 0; i <= mClearanceCells; ++i) {
        along += column.mStep;
        // Once the scan leaves the box of the blocks, or the grid, it meets no leaf.
        int32_t const block = along >> 1;
        if (static_cast<uint32_t>(block - column.mBlockMin) >= column.mBlockSpan) {
            break;
        }
        OctreeNode const entry =
            mBlocks[static_cast<std::size_t>(start + static_cast<std::ptrdiff_t>(block - startBlock) * column.mStride)];
        uint32_t const pattern = others | static_cast<uint32_t>(along & 1) << column.mPatternShift;
        if (CHILD_SLOTS.mSlot[entry.mChildMask & 255u][pattern] != NO_SLOT) {
            return static_cast<int32_t>(i);
        }
        if (entry.mChildMask == 0) {
            // The block is empty: the scan passes over its other cell.
            int32_t const skip = column.mStep > 0 ? 1 - (along & 1) : (along & 1);
            i += skip;
            along += column.mStep * skip;
        }
    }
    return static_cast<int32_t>(mClearanceCells + 1);
}

int32_t NavMeshOctree::leafClearance(Vec3<int32_t> const& cell, Octant& leaf) {
    if (leaf.mClearance != 0) {
        return leaf.mClearance - 1;
    }
    int32_t const cells = clearance(cell);
    if (cells < UINT8_MAX) {
        leaf.mClearance = static_cast<uint8_t>(cells + 1);
    }
    return cells;
}

bool NavMeshOctree::findHeightClass(float height, uint32_t& classID, float& low, float& high) const {
    std::size_t const count = mHeightKeys.size();
    if (count == 0 || !(height >= mHeightKeys[0])) {
        return false;
    }
    std::size_t i = 0;
    while (i + 1 < count && mHeightKeys[i + 1] <= height) {
        ++i;
    }
    classID = mHeightClassIDs[i];
    low = mHeightKeys[i];
    high = i + 1 < count ? mHeightKeys[i + 1] - CLASS_RANGE_GAP : FLT_MAX;
    return true;
}

// --- neighbour pass ---------------------------------------------------------------------------

/// Confirms or removes each walkable leaf's walkability and links it to its horizontal
/// neighbours of the same surface type whose clearance falls into its height class.
class NavMeshOctree::BuildNeighbourBits final : public NavMeshOctree::LeafFunctional {
public:
    explicit BuildNeighbourBits(NavMeshOctree& octree) : mOctree(octree) {}

    void operator()(Vec3<int32_t> const& cell, Octant& leaf) override {
        if ((leaf.mFlags & OCTANT_WALKABLE) == 0) {
            return;
        }
        NavMeshOctree& o = mOctree;
        o.cacheTraversalPath(cell);
        int32_t const cells = o.leafClearance(cell, leaf);
        // The clearance scan always looks at the cell right above first (the largest
        // physical height is never negative), so a clearance of 0 says that cell is
        // occupied, without a second look.
        if (cells == 0) {
            leaf.mFlags &= static_cast<uint8_t>(~OCTANT_WALKABLE);
            return;
        }
        uint32_t classID = 0;
        float low = 0.0f;
        float high = 0.0f;
        if (!o.findHeightClass(o.mCubeSize * static_cast<float>(cells), classID, low, high)) {
            leaf.mFlags &= static_cast<uint8_t>(~OCTANT_WALKABLE);
            return;
        }
        uint32_t const self = o.mVisitedLeaf;
        // The top class reaches everything up to the end of the clearance scan.
        if (!(high < o.mMaxPhysicalHeight)) {
            high = o.mCubeSize * static_cast<float>(o.mClearanceCells + 1) + 1.0f;
        }
        for (int32_t k = 0; k < 4; ++k) {
            if (o.isLinked(leaf, k)) {
                continue;
            }
            Vec3<int32_t> const next = cell + o.mDirections[k];
            o.cacheTraversalPath(cell);
            uint32_t const neighbourIndex = o.leafAt(next);
            if (neighbourIndex == NO_LEAF) {
                continue;
            }
            Octant* neighbour = &o.mLeaves[neighbourIndex];
            if ((neighbour->mFlags & OCTANT_WALKABLE) == 0 ||
                neighbour->mSurfaceTypeID != leaf.mSurfaceTypeID) {
                continue;
            }
            // The neighbour's clearance, not its final walkability: it may not have been
            // visited yet.
            float const height = o.mCubeSize * static_cast<float>(o.leafClearance(next, *neighbour));
            if (height >= low && height <= high) {
                neighbour->mFlags |= static_cast<uint8_t>(1u << (LINK_SHIFT + ((k + 2) & 3)));
                leaf.mFlags |= static_cast<uint8_t>(1u << (LINK_SHIFT + k));
                o.mNeighbours[4 * static_cast<std::size_t>(neighbourIndex) + ((k + 2) & 3)] = self;
                o.mNeighbours[4 * static_cast<std::size_t>(self) + k] = neighbourIndex;
            }
        }
    }

private:
    NavMeshOctree& mOctree;
};

// --- border pass ------------------------------------------------------------------------------

uint32_t NavMeshOctree::newLoop() {
    uint32_t const id = static_cast<uint32_t>(mLoopParents.size());
    if (id > MAX_LOOP_ID) {
        VESK_ASSERT_COND(false, "loopID <= MAX_LOOP_ID", "Too many border loops in sector");
        mGaveUp = true;
        return NO_LOOP;
    }
    mLoopParents.push_back(id);
    return id;
}

uint32_t NavMeshOctree::componentOf(uint32_t loopID) {
    while (mLoopParents[loopID] != loopID) {
        mLoopParents[loopID] = mLoopParents[mLoopParents[loopID]];
        loopID = mLoopParents[loopID];
    }
    return loopID;
}

void NavMeshOctree::joinComponents(uint32_t fromLoop, uint32_t toLoop) {
    mLoopParents[componentOf(fromLoop)] = componentOf(toLoop);
}

/// Walks the untraced border of each walkable leaf once around, giving the leaves on it a
/// loop id, queueing them for the flood fill and joining the loops that meet in a leaf.
class NavMeshOctree::MarkFaceBorder final : public NavMeshOctree::LeafFunctional {
public:
    explicit MarkFaceBorder(NavMeshOctree& octree) : mOctree(octree) {}

    // Most leaves have no untraced border edge: they are passed over here, where the
    // traversal inlines the test, and only the others call walk.
    void operator()(Vec3<int32_t> const& cell, Octant& leaf) override {
        if (mOctree.mGaveUp || (leaf.mFlags & OCTANT_WALKABLE) == 0) {
            return;
        }
        uint32_t const open = ((leaf.mRegion >> TRACED_SHIFT) & 15u) ^ linksOf(leaf);
        if (open != 15u) {
            walk(cell, leaf, open);
        }
    }

private:
    __attribute__((noinline)) void walk(Vec3<int32_t> const& cell, Octant& leaf, uint32_t open) {
        NavMeshOctree& o = mOctree;
        int32_t c = lowestBit(~open & 15u);
        uint32_t const loop = o.newLoop();
        if (loop == NO_LOOP) {
            return;
        }
        Octant* current = &leaf;
        uint32_t currentIndex = o.mVisitedLeaf;
        Vec3<int32_t> position = cell;
        for (;;) {
            uint32_t const own = loopOf(*current);
            if (own == NO_LOOP) {
                current->mRegion = (current->mRegion & ~LOOP_MASK) | loop;
            } else if (own != loop && o.componentOf(own) != o.componentOf(loop)) {
                o.joinComponents(loop, own);
                current->mFlags |= OCTANT_MERGENODE;
            }
            o.mBorderQueue.push_back(BorderEntry{currentIndex, position});
            current->mRegion |= 1u << (TRACED_SHIFT + c);

            int32_t const t = (c + 1) & 3;
            if (o.isLinked(*current, t)) {
                position += o.mDirections[t];
                currentIndex = o.stepFrom(currentIndex, position, t);
                current = &o.mLeaves[currentIndex];
                if (o.isLinked(*current, c)) {
                    position += o.mDirections[c];
                    currentIndex = o.stepFrom(currentIndex, position, c);
                    current = &o.mLeaves[currentIndex];
                    c = (c + 3) & 3;
                }
                if ((current->mRegion & (1u << (TRACED_SHIFT + c))) != 0) {
                    return;
                }
            } else {
                if ((current->mRegion & (1u << (TRACED_SHIFT + t))) != 0) {
                    return;
                }
                c = t;
            }
        }
    }

    NavMeshOctree& mOctree;
};

void NavMeshOctree::floodFillBorderQueue() {
    // First in, first out: the queue grows while it is read.
    for (std::size_t head = 0; head < mBorderQueue.size() && !cancelRequested(); ++head) {
        BorderEntry const entry = mBorderQueue[head];
        Octant* source = &mLeaves[entry.mLeaf];
        // The links stay as the neighbour pass left them; only the loop ids and marks change.
        for (uint32_t links = linksOf(*source); links != 0; links &= links - 1) {
            int32_t const k = lowestBit(links);
            Vec3<int32_t> const next = entry.mCell + mDirections[k];
            uint32_t const neighbourIndex = mNeighbours[4 * static_cast<std::size_t>(entry.mLeaf) + k];
            Octant* neighbour = &mLeaves[neighbourIndex];
            uint32_t const sourceLoop = loopOf(*source);
            uint32_t const neighbourLoop = loopOf(*neighbour);
            if (neighbourLoop == NO_LOOP) {
                neighbour->mRegion = (neighbour->mRegion & ~LOOP_MASK) | sourceLoop;
                neighbour->mRegion |= 1u << (PATH_SHIFT + ((k + 2) & 3));
                mBorderQueue.push_back(BorderEntry{neighbourIndex, next});
            } else if (neighbourLoop != sourceLoop && componentOf(neighbourLoop) != componentOf(sourceLoop)) {
                markBridge(entry.mLeaf, entry.mCell, k);
                markBridge(neighbourIndex, next, (k + 2) & 3);
                joinComponents(sourceLoop, neighbourLoop);
            }
        }
    }
}

void NavMeshOctree::markBridge(uint32_t index, Vec3<int32_t> cell, int32_t direction) {
    // Back along the flood fill's parent bits to a border loop, marking the way.
    Octant* leaf = &mLeaves[index];
    while (pathBitsOf(*leaf) != 0) {
        if ((leaf->mFlags & OCTANT_MERGENODE) != 0) {
            leaf->mRegion |= 1u << (PATH_SHIFT + direction);
            return;
        }
        uint32_t const before = pathBitsOf(*leaf);
        leaf->mFlags |= OCTANT_MERGENODE;
        leaf->mRegion |= 1u << (PATH_SHIFT + direction);
        int32_t const i = lowestBit(before);
        cell += mDirections[i];
        index = stepFrom(index, cell, i);
        if (index == NO_LEAF) {
            return;  // parents are linked neighbours, so this cannot happen
        }
        leaf = &mLeaves[index];
        direction = (i + 2) & 3;
    }
    leaf->mRegion |= 1u << (PATH_SHIFT + direction);
    leaf->mFlags |= OCTANT_MERGENODE;
}

// --- polygon pass -----------------------------------------------------------------------------

Vec3<float> NavMeshOctree::topPoint(Vec3<int32_t> const& cell) const {
    Vec3<float> const centre = mCellOrigin + toFloat(cell) * mCubeSize;
    return centre + mUpFloat * (mCubeSize / 2.0f);
}

/// Traces the border of each walkable region, from its first leaf in traversal order, into
/// one outline; holes are reached over the bridge paths the border pass marked.
class NavMeshOctree::BuildFinalPolygon final : public NavMeshOctree::LeafFunctional {
public:
    BuildFinalPolygon(NavMeshOctree& octree, Common::Container::List<OutlinePolygon>& out)
        : mOctree(octree), mOut(out), mStepLimit(16 * static_cast<uint64_t>(octree.mLeaves.size()) + 16) {}

    // Most leaves start no outline: they are passed over here, where the traversal inlines
    // the test, and only the others call start.
    void operator()(Vec3<int32_t> const& cell, Octant& leaf) override {
        if ((leaf.mFlags & OCTANT_WALKABLE) != 0 && (leaf.mFlags & (OCTANT_TRACED | OCTANT_MERGENODE)) == 0 &&
            linksOf(leaf) != 15u) {
            start(cell, leaf);
        }
    }

private:
    __attribute__((noinline)) void start(Vec3<int32_t> const& cell, Octant& leaf) {
        NavMeshOctree& o = mOctree;
        // Start on a border edge that follows a linked side.
        uint32_t const links = linksOf(leaf);
        int32_t b = 0;
        for (int32_t k = 0; k < 4; ++k) {
            if ((links >> k & 1u) != 0 && (links >> ((k + 1) & 3) & 1u) == 0) {
                b = (k + 1) & 3;
                break;
            }
        }
        uint32_t heightClass = 0;
        float low = 0.0f;
        float high = 0.0f;
        o.findHeightClass(o.mCubeSize * static_cast<float>(o.clearance(cell)), heightClass, low, high);
        mOut.emplace_back(mOut.get_allocator().getAllocator());
        OutlinePolygon& polygon = mOut.back();
        polygon.mHeightClass = heightClass;
        polygon.mSurfaceTypeID = leaf.mSurfaceTypeID;
        if (!trace(polygon, o.mVisitedLeaf, cell, b)) {
            mOut.pop_back();
        }
    }

    // The walkable region lies to the left of the walking direction seen from above.
    bool trace(OutlinePolygon& polygon, uint32_t startIndex, Vec3<int32_t> const& startCell, int32_t startDirection) {
        NavMeshOctree& o = mOctree;
        Octant* const start = &o.mLeaves[startIndex];
        uint32_t index = startIndex;
        Octant* leaf = start;
        Vec3<int32_t> cell = startCell;
        int32_t b = startDirection;
        for (uint64_t steps = 0;; ++steps) {
            if (steps > mStepLimit) {
                return abandon("Outline does not close");
            }
            leaf->mFlags |= OCTANT_TRACED;
            if ((leaf->mFlags & OCTANT_MERGENODE) != 0) {
                append(polygon, midpoint(cell, b), false);
                if (!followBridgePath(polygon, index, leaf, cell, b)) {
                    return false;
                }
                append(polygon, midpoint(cell, b), false);
                append(polygon, corner(cell, b), false);
            } else {
                int32_t corners = 0;
                while (!o.isLinked(*leaf, b)) {
                    append(polygon, corner(cell, b), false);
                    b = (b + 1) & 3;
                    if (++corners == 4) {
                        return true;  // an isolated cell
                    }
                }
                b = (b + 3) & 3;
            }
            cell += o.mDirections[(b + 1) & 3];
            index = o.stepFrom(index, cell, (b + 1) & 3);
            if (index != NO_LEAF && o.isLinked(o.mLeaves[index], b)) {
                cell += o.mDirections[b];
                index = o.stepFrom(index, cell, b);
                b = (b + 3) & 3;
            }
            if (index == NO_LEAF) {
                return abandon("Outline left the walkable cells");
            }
            leaf = &o.mLeaves[index];
            if (leaf == start && b == startDirection) {
                return true;
            }
        }
    }

    // From a merge leaf with entry direction `b` along the bridge path to the border it leads
    // to; leaves `index`, `leaf`, `cell` and `b` at the path's end and its border direction.
    bool followBridgePath(OutlinePolygon& polygon, uint32_t& index, Octant*& leaf, Vec3<int32_t>& cell,
                          int32_t& b) {
        NavMeshOctree& o = mOctree;
        VESK_ASSERT_COND((leaf->mFlags & OCTANT_MERGENODE) != 0, "(leaf->mFlags & OCTANT_MERGENODE) != 0",
                         "start node must be a merge node");
        for (uint64_t steps = 0; steps <= mStepLimit; ++steps) {
            append(polygon, o.topPoint(cell), true);
            uint32_t const open = pathBitsOf(*leaf) | (~linksOf(*leaf) & 15u);
            int32_t const from = (b + 3) & 3;
            int32_t r = 4;
            for (int32_t j = from; j >= 0 && r == 4; --j) {
                r = (open >> j & 1u) != 0 ? j : 4;
            }
            for (int32_t j = 3; j > from && r == 4; --j) {
                r = (open >> j & 1u) != 0 ? j : 4;
            }
            if (r == 4) {
                return abandon("Bridge path without exit");
            }
            if (!o.isLinked(*leaf, r)) {
                b = r;
                return true;
            }
            cell += o.mDirections[r];
            index = o.stepFrom(index, cell, r);
            if (index == NO_LEAF) {
                return abandon("Outline left the walkable cells");
            }
            leaf = &o.mLeaves[index];
            b = (r + 2) & 3;
        }
        return abandon("Bridge path does not end");
    }

    Vec3<float> midpoint(Vec3<int32_t> const& cell, int32_t k) const {
        NavMeshOctree const& o = mOctree;
        return o.topPoint(cell) + toFloat(o.mDirections[k]) * (o.mCubeSize / 2.0f);
    }

    // The corner between directions k and k + 1.
    Vec3<float> corner(Vec3<int32_t> const& cell, int32_t k) const {
        NavMeshOctree const& o = mOctree;
        return o.topPoint(cell) + toFloat(o.mDirections[k] + o.mDirections[(k + 1) & 3]) * (o.mCubeSize / 2.0f);
    }

    static void append(OutlinePolygon& polygon, Vec3<float> const& position, bool bridge) {
        polygon.mOutline.push_back(OutlineVertex(position, bridge));
    }

    // The passes before keep the links and bridge marks consistent; should they not, the
    // region is left out rather than traced for ever.
    static bool abandon(char const* why) {
        VESK_ASSERT_COND(false, "outline traced", why);
        return false;
    }

    NavMeshOctree& mOctree;
    Common::Container::List<OutlinePolygon>& mOut;
    uint64_t const mStepLimit;
};

// --- outline simplification -------------------------------------------------------------------

void NavMeshOctree::simplifyCollinear(OutlinePolygon& polygon, float angleTolerance) {
    Common::Container::Vector<OutlineVertex>& outline = polygon.mOutline;
    Common::SharedPtr<Common::Memory::Allocator> const allocator = outline.get_allocator().getAllocator();
    uint32_t const n = static_cast<uint32_t>(outline.size());
    if (n < 3) {
        Common::Debug::ShowAssertMessage("polygon.size() >= 3", __FILE__, __LINE__);
        return;
    }
    float const limit = static_cast<float>(std::cos(PI - static_cast<double>(angleTolerance)));
    // The ring as links between indices; a removed vertex is marked in `kept`.
    Common::Container::Vector<uint32_t> next(allocator);
    Common::Container::Vector<uint32_t> previous(allocator);
    Common::Container::Vector<bool> kept(n, true, allocator);
    next.resize(n);
    previous.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        next[i] = i + 1 == n ? 0 : i + 1;
        previous[i] = i == 0 ? n - 1 : i - 1;
    }
    uint32_t remaining = n;

    // Whether v lies on the line between its neighbours (within the tolerance); then it is
    // removed. False when a removal would leave fewer than three vertices: the outline is
    // emptied instead.
    bool emptied = false;
    auto removeIfCollinear = [&](uint32_t v) -> bool {
        Vec3<float> toPrevious = outline[previous[v]].mPosition - outline[v].mPosition;
        Vec3<float> toNext = outline[next[v]].mPosition - outline[v].mPosition;
        toPrevious.normalize();
        toNext.normalize();
        if (!(toPrevious.dot(toNext) <= limit)) {
            return false;
        }
        if (remaining - 1 < 3) {
            emptied = true;
            return true;
        }
        next[previous[v]] = next[v];
        previous[next[v]] = previous[v];
        kept[v] = false;
        --remaining;
        return true;
    };

    uint32_t end = 0;
    uint32_t current = next[0];
    if (removeIfCollinear(0)) {
        end = previous[0];
    }
    while (!emptied) {
        bool const last = current == end;
        uint32_t const following = next[current];
        removeIfCollinear(current);
        current = following;
        if (last) {
            break;
        }
    }
    if (emptied) {
        outline.clear();
        return;
    }
    uint32_t write = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (kept[i]) {
            outline[write++] = outline[i];
        }
    }
    outline.resize(write);
}

// --- the passes in order -------------------------------------------------------------------

void NavMeshOctree::build(SectorTriangleList const* lists, uint32_t numLists, AABB3D<float> const& sectorBox,
                          int32_t mainAxis, Common::Container::List<OutlinePolygon>& out) {
    if (!mHasHeightClasses) {
        return;
    }
    VESK_ASSERT(mainAxis >= 0 && mainAxis < 6, "Invalid main axis " << mainAxis);
    if (mainAxis < 0 || mainAxis >= 6) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        int32_t const* d = DIRECTION_SETS[mainAxis][k];
        mDirections[k] = Vec3<int32_t>(d[0], d[1], d[2]);
    }
    int32_t const* up = DIRECTION_SETS[mainAxis][4];
    mUp = Vec3<int32_t>(up[0], up[1], up[2]);
    mUpFloat = toFloat(mUp);

    if (!setUpBox(sectorBox)) {
        return;
    }
    cacheTriangles(lists, numLists);

    // Voxelisation.
    mLevelTriangles.resize(1 + static_cast<std::size_t>(mDepth),
                           Common::Container::Vector<uint32_t>(allocatorOf(*this)));
    Common::Container::Vector<uint32_t>& all = mLevelTriangles[0];
    uint32_t const numTriangles = static_cast<uint32_t>(mTriangleIndex.size());
    all.reserve(numTriangles);
    for (uint32_t t = 0; t < numTriangles; ++t) {
        all.push_back(t);
    }
    mTriangleChildren.resize(numTriangles);  // no node has more triangles than the root
    if (mDepth == 0) {
        // The whole box is one cell: every triangle is offered, without a cube test.
        mLeaves.push_back(Octant());
        classifyLeaf(mLeaves[0], all.data(), 0, numTriangles, [](uint32_t) { return true; });
    } else {
        mNodes.push_back(OctreeNode());
        mCacheNodes[0] = 0;
        mCacheLevels = 1;
        subdivide(0, all.data(), numTriangles, mCentre, static_cast<float>(mNumCells) * mCubeSize, mDepth);
    }
    if (mLeaves.size() == 0 || mCancelled) {
        return;
    }

    makeBlockGrid();
    mNeighbours.resize(4 * static_cast<std::size_t>(mLeaves.size()), NO_LEAF);
    BuildNeighbourBits neighbours(*this);
    traverseLeaves(neighbours);

    MarkFaceBorder borders(*this);
    traverseLeaves(borders);
    if (mGaveUp || mCancelled) {
        return;
    }
    floodFillBorderQueue();
    if (mCancelled) {
        return;
    }

    for (uint32_t i = 0; i < mLeaves.size(); ++i) {
        mLeaves[i].mFlags &= static_cast<uint8_t>(~OCTANT_TRACED);
    }

    bool const hadOutlines = !out.empty();
    Common::Container::List<OutlinePolygon>::iterator last = hadOutlines ? std::prev(out.end()) : out.end();
    BuildFinalPolygon polygons(*this, out);
    traverseLeaves(polygons);
    if (mCancelled) {
        out.erase(hadOutlines ? std::next(last) : out.begin(), out.end());
        return;
    }
    for (auto it = hadOutlines ? std::next(last) : out.begin(); it != out.end(); ++it) {
        simplifyCollinear(*it, COLLINEAR_TOLERANCE);
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
