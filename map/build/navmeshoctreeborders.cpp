// The octree's border pass: the border loops of the linked regions, the flood fill from them
// and the bridge paths that join a region's loops, which the outline walk follows.

#include <vesk/common/debug/assert.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshoctree.h>

#include "build/navmeshoctreeparts.h"

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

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

void NavMeshOctree::markBorders() {
    MarkFaceBorder borders(*this);
    traverseLeaves(borders);
}

void NavMeshOctree::floodFillBorderQueue() {
    // First in, first out: the queue grows while it is read.
    for (uint32_t head = 0; head < mBorderQueue.size() && !cancelRequested(); ++head) {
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

}  // namespace Build
}  // namespace Map
}  // namespace VESK
