// Cell lookups in the octree: down the tree from the lookup cache, and the table of the last
// inner level (the blocks) that the passes after the subdivision read instead.

#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshoctree.h>

#include "build/navmeshoctreeparts.h"
#include "memory/mapallocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

NavMeshOctree::Octant* NavMeshOctree::findOctant(Vec3<int32_t> const& cell) {
    if (mNodes.size() == 0 && mDepth > 0) {
        return nullptr;  // buildCells' column pass made leaves but no tree to look them up in
    }
    uint32_t const index = leafAt(cell);
    return index == NO_LEAF ? nullptr : &mLeaves[index];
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

// --- block table ------------------------------------------------------------------------------

void NavMeshOctree::makeBlockGrid() {
    if (mDepth < 2 || mNodes.size() == 0) {
        return;
    }
    Common::Container::Vector<PlacedBlock> blocks(allocatorOf(*this));
    if (!gatherBlocks(0, 0, Vec3<int32_t>(0, 0, 0), blocks)) {
        return;  // cancelled, or more blocks than the table may hold (its box is larger still)
    }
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

bool NavMeshOctree::gatherBlocks(uint32_t index, int32_t level, Vec3<int32_t> const& minCell,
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
            if (blocks.size() > MAX_BLOCK_GRID || cancelRequested()) {
                return false;
            }
        } else if (!gatherBlocks(child, level + 1, childMin, blocks)) {
            return false;
        }
    }
    return true;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
