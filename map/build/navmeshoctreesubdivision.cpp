// The octree's first pass: the triangles voxelised node by node, each leaf classified.

#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshoctree.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>

#include "build/childcubetest.h"
#include "build/instructionsets.h"
#include "build/navmeshoctreeparts.h"
#include "memory/mapallocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

using Common::Geom::AABB3D;
using Common::Math::Vec3;

namespace {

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

// A child cube is tested a little larger than it is, so that a triangle lying exactly on
// a cube face marks the cubes on both sides.
constexpr float CUBE_TEST_MARGIN = 0.0001f;
// Triangles whose cells are found at once when a cell of the last level asks for the
// triangles after its first hit: enough to share the test between the node's cells, few
// enough that little is tested beyond the triangle a cell's classifier accepts.
constexpr uint32_t CELL_MASK_RUN = 16;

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
    // `insideShortcut` lets a triangle go to the children its box leaves without the cube
    // test where a corner of it lies well inside each of them (see holdingACorner).
    NodeTriangleTest(float const sideX[2], float const sideY[2], float const sideZ[2], float testHalf,
                     unsigned char const* boxes, Vec3<float> const* corners, bool insideShortcut = false)
        : mHalfLanes(_mm_set1_ps(testHalf)),
          mNegativeHalfLanes(_mm_set1_ps(-testHalf)),
          mInnerHalfLanes(_mm_set1_ps(testHalf - testHalf * INSIDE_DEPTH)),
          mMostExtent(testHalf * MOST_EXTENT),
          mInsideShortcut(insideShortcut),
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
        if (mInsideShortcut && (candidates & ~holdingACorner(box, corners)) == 0) {
            return candidates;
        }
        return candidates & CHILDREN_OF_HALVES.mMask[mWithAvx ? mChildTest.touchingHalvesWithAvx(corners)
                                                              : mChildTest.touchingHalves(corners)];
    }

    static constexpr std::size_t BOX_BYTES = 6 * sizeof(float);

private:
    // How deep inside a child's tested cube, in parts of its half edge, a triangle's corner
    // must lie for the shortcut, and how large the triangle may be against that half edge:
    // the cube test's rounding errors are a few float steps of the distances it multiplies,
    // for a triangle of at most MOST_EXTENT half edges some 3e-4 of the half edge, a sixth
    // of this depth.
    static constexpr float INSIDE_DEPTH = 1.0f / 512.0f;
    static constexpr float MOST_EXTENT = 256.0f;

    // The children (by index) in whose tested cube a corner of the triangle (`box`, its
    // `corners`) lies INSIDE_DEPTH deep. The cube test accepts the triangle for each: the
    // corner lies inside the cube, so no projection of the triangle falls wholly beyond the
    // cube's, nor does the cube lie wholly on one side of the triangle's plane; the margin
    // keeps that so through the test's rounding. None for a triangle too large to be sure.
    __attribute__((always_inline)) uint32_t holdingACorner(unsigned char const* box,
                                                           Vec3<float> const* corners) const {
        float const* const bounds = reinterpret_cast<float const*>(box);
        float const extent = std::max({bounds[3] - bounds[0], bounds[4] - bounds[1], bounds[5] - bounds[2]});
        if (!(extent <= mMostExtent)) {
            return 0;
        }
        __m128 const sign = _mm_set1_ps(-0.0f);
        uint32_t halves = 0;  // by pattern x * 4 + y * 2 + z
        for (int k = 0; k < 3; ++k) {
            __m128 const corner = _mm_setr_ps(corners[k].mX, corners[k].mY, corners[k].mZ, 0.0f);
            // Per axis (bits 0 to 2), whether the corner lies deep inside the lower, the upper half.
            uint32_t const lower = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(
                                       _mm_andnot_ps(sign, _mm_sub_ps(corner, mLowSides[0])), mInnerHalfLanes))) &
                                   7u;
            uint32_t const upper = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(
                                       _mm_andnot_ps(sign, _mm_sub_ps(corner, mLowSides[1])), mInnerHalfLanes))) &
                                   7u;
            if (((lower | upper) & 7u) != 7u) {
                continue;  // deep inside no child
            }
            // On an axis where the corner lies deep in both halves (they overlap by the test's
            // margin, which very small cubes' depth may not exceed) it counts for the upper
            // one alone: a shortcut missed, never a wrong one.
            halves |= 1u << ((upper & 1u) << 2 | (upper & 2u) | (upper >> 2 & 1u));
        }
        return CHILDREN_OF_HALVES.mMask[halves];
    }

    __m128 const mHalfLanes;
    __m128 const mNegativeHalfLanes;
    __m128 const mInnerHalfLanes;
    float const mMostExtent;
    bool const mInsideShortcut;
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
        if (!mVerdictOnce) {
            geometry.mClassifier->classify(verdict, geometry, mTriangleIndex[t]);
        } else if (mVerdictKnown[t] != 0) {
            verdict = mVerdicts[t];
        } else {
            TriangleClass fresh;
            geometry.mClassifier->classify(fresh, geometry, mTriangleIndex[t]);
            mVerdicts[t] = fresh;
            mVerdictKnown[t] = 1;
            verdict = fresh;
        }
        if (verdict.mAccepted) {
            leaf.mFlags |= OCTANT_WALKABLE;
            leaf.mSurfaceTypeID = verdict.mSurfaceTypeID;
            return;
        }
    }
}

template <class Touching>
void NavMeshOctree::makeCellsOnce(uint32_t nodeIndex, Touching const& touchingOf, uint32_t const* triangles,
                                  uint32_t count, uint32_t open) {
    // One pass over the node's triangles in their order decides every cell at once: a cell
    // is occupied by the first triangle that touches it, and takes the surface of the first
    // accepted one among those. Each triangle is tested once, and only against the cells it
    // could still change: a triangle known to be turned away can only occupy a cell, so once
    // every open cell is occupied such triangles need no test at all. A cell that an
    // accepted triangle has made walkable is settled.
    uint32_t occupied = 0;
    uint32_t walkable = 0;
    uint16_t surfaces[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t want = open & ~walkable;
        if (want == 0) {
            break;
        }
        uint32_t const t = triangles[k];
        GeometryInfo const& geometry = mInput[mTriangleGeometry[t]];
        bool const turnedAway =
            geometry.mClassifier == nullptr || (mVerdictKnown[t] != 0 && !mVerdicts[t].mAccepted);
        if (turnedAway) {
            want &= ~occupied;
            if (want == 0) {
                continue;
            }
        }
        uint32_t const touching = touchingOf(t, want);
        if (touching == 0) {
            continue;
        }
        occupied |= touching;
        if (geometry.mClassifier == nullptr) {
            continue;  // it fills the cube all the same, but is never walkable
        }
        if (mVerdictKnown[t] == 0) {
            TriangleClass fresh;
            geometry.mClassifier->classify(fresh, geometry, mTriangleIndex[t]);
            mVerdicts[t] = fresh;
            mVerdictKnown[t] = 1;
        }
        TriangleClass const& verdict = mVerdicts[t];
        if (!verdict.mAccepted) {
            continue;
        }
        walkable |= touching;
        for (uint32_t bits = touching; bits != 0; bits &= bits - 1) {
            surfaces[lowestBit(bits)] = verdict.mSurfaceTypeID;
        }
    }
    OctreeNode& node = mNodes[nodeIndex];
    node.mChildMask = occupied;
    if (occupied == 0) {
        return;
    }
    node.mFirstChild = mLeaves.size();
    for (uint32_t bits = occupied; bits != 0; bits &= bits - 1) {
        uint32_t const i = static_cast<uint32_t>(lowestBit(bits));
        Octant leaf;
        if ((walkable >> i & 1u) != 0) {
            leaf.mFlags |= OCTANT_WALKABLE;
            leaf.mSurfaceTypeID = surfaces[i];
        }
        mLeaves.push_back(leaf);
    }
}

void NavMeshOctree::voxelise() {
    mLevelTriangles.resize(1 + static_cast<std::size_t>(mDepth),
                           Common::Container::Vector<uint32_t>(allocatorOf(*this)));
    Common::Container::Vector<uint32_t>& all = mLevelTriangles[0];
    uint32_t const numTriangles = static_cast<uint32_t>(mTriangleIndex.size());
    all.reserve(numTriangles);
    for (uint32_t t = 0; t < numTriangles; ++t) {
        all.push_back(t);
    }
    mTriangleChildren.resize(numTriangles);  // no node has more triangles than the root
    if (mVerdictOnce) {
        mVerdicts.assign(numTriangles, TriangleClass());
        mVerdictKnown.assign(numTriangles, 0);
    }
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
    // The coarse build's cells only: the terraced build keeps its tests as they are.
    NodeTriangleTest const touchingOf(sideX, sideY, sideZ, testHalf,
                                      reinterpret_cast<unsigned char const*>(mTriangleBoxes.data()), mCorners.data(),
                                      mVerdictOnce && levelsLeft >= 3);
    uint8_t* const childrenOf = levelsLeft > 1 ? mTriangleChildren.data() : nullptr;
    uint32_t childCounts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t firstHits[8];
    if (childrenOf == nullptr && mVerdictOnce) {
        makeCellsOnce(nodeIndex, touchingOf, triangles, count, cellsInside(mSectorBox, sideX, sideY, sideZ));
        return;
    }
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

}  // namespace Build
}  // namespace Map
}  // namespace VESK
