#ifndef VESK_MAP_BUILD_NAVMESHOCTREEPARTS_H
#define VESK_MAP_BUILD_NAVMESHOCTREEPARTS_H

// What the octree's passes share, each in its own source (navmeshoctree*.cpp): the child
// tables, a leaf's bits, the cancel check, the depth-first traversal and the cell lookup.
// The passes call these once per leaf or step, so they are inline here.

#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshoctree.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

// Child i's minimum cell offset in halves of its parent, per axis (x, y, z); the child's
// centre lies at the parent's centre plus a quarter edge times (2 * pattern - 1).
inline constexpr int32_t CHILD_PATTERN[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0},
                                                {1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}};

// The child index of a pattern, by x * 4 + y * 2 + z.
inline constexpr uint32_t CHILD_OF_PATTERN[8] = {0, 1, 3, 2, 7, 6, 4, 5};

// Per child mask and pattern (x * 4 + y * 2 + z): the place of that child among the node's
// existing children, or NO_SLOT when the mask lacks it. A lookup's step down one level is
// then one table read.
inline constexpr uint8_t NO_SLOT = 0xFF;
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
inline constexpr ChildSlots CHILD_SLOTS;

inline constexpr uint32_t LOOP_MASK = 0x00FFFFFF;

inline Common::Math::Vec3<float> toFloat(Common::Math::Vec3<int32_t> const& v) {
    return Common::Math::Vec3<float>(static_cast<float>(v.mX), static_cast<float>(v.mY), static_cast<float>(v.mZ));
}

inline uint32_t linksOf(NavMeshOctree::Octant const& leaf) {
    return (leaf.mFlags >> NavMeshOctree::LINK_SHIFT) & 15u;
}

inline uint32_t pathBitsOf(NavMeshOctree::Octant const& leaf) {
    return (leaf.mRegion >> NavMeshOctree::PATH_SHIFT) & 15u;
}

inline uint32_t loopOf(NavMeshOctree::Octant const& leaf) {
    return leaf.mRegion & LOOP_MASK;
}

inline int32_t lowestBit(uint32_t bits) {
    return __builtin_ctz(bits);
}

template <class Functional>
void NavMeshOctree::traverseLeaves(Functional& functional) {
    if (mLeaves.size() == 0) {
        return;
    }
    if (mLeafCells.size() == mLeaves.size()) {
        for (uint32_t i = 0; i < mLeaves.size() && !cancelRequested(); ++i) {
            mVisitedLeaf = i;
            functional(mLeafCells[i], mLeaves[i]);
        }
        return;
    }
    if (mNodes.size() == 0 && mDepth > 0) {
        return;  // the columns' pass made the leaves, and their cells are not at hand
    }
    if (mDepth == 0) {
        mVisitedLeaf = 0;
        functional(Common::Math::Vec3<int32_t>(0, 0, 0), mLeaves[0]);
        return;
    }
    traverseNode(functional, 0, 0, Common::Math::Vec3<int32_t>(0, 0, 0));
}

template <class Functional>
void NavMeshOctree::traverseNode(Functional& functional, uint32_t index, int32_t level,
                                 Common::Math::Vec3<int32_t> const& minCell) {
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
            functional(Common::Math::Vec3<int32_t>(minCell.mX + pattern[0], minCell.mY + pattern[1],
                                                   minCell.mZ + pattern[2]),
                       mLeaves[child]);
        }
        return;
    }
    int32_t const half = mNumCells >> (level + 1);
    for (uint32_t bits = node.mChildMask; bits != 0; bits &= bits - 1, ++child) {
        int32_t const* pattern = CHILD_PATTERN[lowestBit(bits)];
        Common::Math::Vec3<int32_t> const childMin(minCell.mX + pattern[0] * half, minCell.mY + pattern[1] * half,
                                                   minCell.mZ + pattern[2] * half);
        traverseNode(functional, child, level + 1, childMin);
    }
}

inline uint32_t NavMeshOctree::leafAt(Common::Math::Vec3<int32_t> const& cell) {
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

inline uint32_t NavMeshOctree::leafAt(Common::Math::Vec3<int32_t> const& cell, int32_t& emptyShift) {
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

inline uint32_t NavMeshOctree::stepFrom(uint32_t index, Common::Math::Vec3<int32_t> const& next, int32_t direction) {
    return isLinked(mLeaves[index], direction) ? mNeighbours[4 * static_cast<std::size_t>(index) + direction]
                                               : leafAt(next);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
