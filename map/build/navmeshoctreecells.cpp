// The octree's walkable cubes handed out one by one, for the coarse build's regions.

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshoctree.h>

#include "build/navmeshoctreeparts.h"

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

/// Appends each walkable leaf with room above it and a height class for that room, with the
/// class: the leaves the neighbour pass would keep walkable, without its links, which the
/// coarse build does not read.
class NavMeshOctree::CollectCells final : public NavMeshOctree::LeafFunctional {
public:
    CollectCells(NavMeshOctree& octree, Common::Container::Vector<WalkableCell>& out,
                 Common::Container::Vector<WalkableCell>* steep)
        : mOctree(octree), mOut(out), mSteep(steep) {}

    void operator()(Vec3<int32_t> const& cell, Octant& leaf) override {
        bool const walkable = (leaf.mFlags & OCTANT_WALKABLE) != 0;
        if (!walkable && mSteep == nullptr) {
            return;
        }
        NavMeshOctree& o = mOctree;
        o.cacheTraversalPath(cell);
        int32_t const cells = o.leafClearance(cell, leaf);
        uint32_t classID = 0;
        float low = 0.0f;
        float high = 0.0f;
        // As the neighbour pass: no room right above, or room of no class, is not walkable.
        if (cells == 0 || !o.findHeightClass(o.mCubeSize * static_cast<float>(cells), classID, low, high)) {
            return;
        }
        if (walkable) {
            mOut.push_back(WalkableCell{cell, classID, leaf.mSurfaceTypeID});
        } else {
            mSteep->push_back(WalkableCell{cell, classID, 0});
        }
    }

private:
    NavMeshOctree& mOctree;
    Common::Container::Vector<WalkableCell>& mOut;
    Common::Container::Vector<WalkableCell>* mSteep;  ///< null: the unwalkable leaves are skipped
};

void NavMeshOctree::buildCells(SectorTriangleList const* lists, uint32_t numLists,
                               Common::Geom::AABB3D<float> const& sectorBox, int32_t mainAxis,
                               Common::Container::Vector<WalkableCell>& out) {
    collectCells(lists, numLists, sectorBox, mainAxis, out, nullptr);
}

void NavMeshOctree::buildCells(SectorTriangleList const* lists, uint32_t numLists,
                               Common::Geom::AABB3D<float> const& sectorBox, int32_t mainAxis,
                               Common::Container::Vector<WalkableCell>& out,
                               Common::Container::Vector<WalkableCell>& steep) {
    collectCells(lists, numLists, sectorBox, mainAxis, out, &steep);
}

void NavMeshOctree::collectCells(SectorTriangleList const* lists, uint32_t numLists,
                                 Common::Geom::AABB3D<float> const& sectorBox, int32_t mainAxis,
                                 Common::Container::Vector<WalkableCell>& out,
                                 Common::Container::Vector<WalkableCell>* steep) {
    mVerdictOnce = true;
    bool const linked = voxeliseAndLink(lists, numLists, sectorBox, mainAxis, false);
    mVerdictOnce = false;
    if (!linked) {
        return;
    }
    std::size_t const before = out.size();
    std::size_t const steepBefore = steep != nullptr ? steep->size() : 0;
    CollectCells collect(*this, out, steep);
    traverseLeaves(collect);
    if (wasCancelled()) {
        out.resize(before);
        if (steep != nullptr) {
            steep->resize(steepBefore);
        }
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
