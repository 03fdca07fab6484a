// The octree's neighbour pass: each walkable leaf's clearance and height class, and the
// links to its horizontal neighbours.

#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshoctree.h>

#include "build/navmeshoctreeparts.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

namespace {

// Two class keys closer than this count as one range end.
constexpr float CLASS_RANGE_GAP = 0.0001f;

// Entries of the neighbour table filled between two looks at the cancel flag: 256 KiB.
constexpr std::size_t NEIGHBOUR_FILL_PIECE = 65536;

}  // namespace

// The neighbour pass starts each leaf's lookups from the leaf's own path.
void NavMeshOctree::cacheTraversalPath(Vec3<int32_t> const& cell) {
    if (mDepth == 0 || mBlocks.size() != 0) {
        return;  // the one leaf, or the block, is found without the cache
    }
    std::copy(mTraversalPath, mTraversalPath + mDepth, mCacheNodes);
    mCacheLevels = mDepth;
    mCacheCell = cell;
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

void NavMeshOctree::linkNeighbours() {
    // Hundreds of megabytes in a sector of millions of leaves, and filling them is mostly
    // the system mapping fresh pages: the fill goes a piece at a time, with a look at the
    // cancel flag before each piece.
    std::size_t const entries = 4 * static_cast<std::size_t>(mLeaves.size());
    mNeighbours.reserve(entries);
    while (mNeighbours.size() < entries) {
        if (cancelRequested(CANCEL_CHECK_INTERVAL)) {
            return;
        }
        mNeighbours.resize(std::min(entries, mNeighbours.size() + NEIGHBOUR_FILL_PIECE), NO_LEAF);
    }
    BuildNeighbourBits neighbours(*this);
    traverseLeaves(neighbours);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
