// The octree's walkable cubes handed out one by one, for the coarse build's regions.

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb3d.h>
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

/// Notes the cell of every leaf, in traversal order, which is the order of the leaves.
class NavMeshOctree::CollectCells final : public NavMeshOctree::LeafFunctional {
public:
    explicit CollectCells(Common::Container::Vector<Vec3<int32_t>>& cells) : mCells(cells) {}

    void operator()(Vec3<int32_t> const& cell, Octant&) override { mCells.push_back(cell); }

private:
    Common::Container::Vector<Vec3<int32_t>>& mCells;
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

void NavMeshOctree::releaseTriangles() {
    Common::Container::Vector<Vec3<float>>(allocatorOf(*this)).swap(mCorners);
    Common::Container::Vector<TriangleBox>(allocatorOf(*this)).swap(mTriangleBoxes);
    Common::Container::Vector<uint32_t>(allocatorOf(*this)).swap(mTriangleGeometry);
    Common::Container::Vector<uint32_t>(allocatorOf(*this)).swap(mTriangleIndex);
    Common::Container::Vector<TriangleClass>(allocatorOf(*this)).swap(mVerdicts);
    Common::Container::Vector<uint8_t>(allocatorOf(*this)).swap(mVerdictKnown);
    Common::Container::Vector<Common::Container::Vector<uint32_t>>(allocatorOf(*this)).swap(mLevelTriangles);
    Common::Container::Vector<uint8_t>(allocatorOf(*this)).swap(mTriangleChildren);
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
    // The triangles and the subdivision's lists are done with: freed before the columns are
    // made, so that the build's peak does not hold both.
    releaseTriangles();
    std::size_t const numLeaves = mLeaves.size();
    Common::Container::Vector<Vec3<int32_t>> cells(allocatorOf(*this));
    cells.reserve(numLeaves);
    CollectCells collect(cells);
    traverseLeaves(collect);
    if (wasCancelled() || cells.size() != numLeaves) {
        return;
    }

    // The clearance of every leaf from the columns of leaves rather than by lookups up the
    // tree: the leaves counted into their columns, each column put in order along up, and
    // a leaf's clearance is the gap to the next leaf above it in its column (the scan's
    // limit where none lies within it).
    int32_t const upAxis = mUp.mX != 0 ? 0 : mUp.mY != 0 ? 1 : 2;
    int32_t const firstAxis = upAxis == 0 ? 1 : 0;
    int32_t const secondAxis = upAxis == 2 ? 1 : 2;
    auto const component = [](Vec3<int32_t> const& v, int32_t axis) {
        return axis == 0 ? v.mX : axis == 1 ? v.mY : v.mZ;
    };
    int32_t const upStep = component(mUp, upAxis);
    int32_t low[2] = {mNumCells, mNumCells};
    int32_t high[2] = {-1, -1};
    for (Vec3<int32_t> const& cell : cells) {
        int32_t const a = component(cell, firstAxis);
        int32_t const b = component(cell, secondAxis);
        low[0] = a < low[0] ? a : low[0];
        high[0] = a > high[0] ? a : high[0];
        low[1] = b < low[1] ? b : low[1];
        high[1] = b > high[1] ? b : high[1];
    }
    std::size_t const span = static_cast<std::size_t>(high[1] - low[1] + 1);
    std::size_t const numColumns = static_cast<std::size_t>(high[0] - low[0] + 1) * span;
    auto const columnOf = [&](Vec3<int32_t> const& cell) {
        return static_cast<std::size_t>(component(cell, firstAxis) - low[0]) * span +
               static_cast<std::size_t>(component(cell, secondAxis) - low[1]);
    };
    Common::Container::Vector<uint32_t> columnStart(numColumns + 1, 0, allocatorOf(*this));
    for (Vec3<int32_t> const& cell : cells) {
        ++columnStart[columnOf(cell) + 1];
    }
    for (std::size_t c = 0; c < numColumns; ++c) {
        columnStart[c + 1] += columnStart[c];
    }
    // Per column, its leaves as (height along up, leaf); the leaves come in traversal order,
    // so a column's few are put in order of height afterwards.
    struct Stacked {
        int32_t mHeight;
        uint32_t mLeaf;
    };
    Common::Container::Vector<Stacked> stacks(numLeaves, Stacked{0, 0}, allocatorOf(*this));
    {
        Common::Container::Vector<uint32_t> fill(columnStart);
        for (uint32_t i = 0; i < numLeaves; ++i) {
            stacks[fill[columnOf(cells[i])]++] = Stacked{component(cells[i], upAxis) * upStep, i};
        }
    }
    int32_t const unbounded = static_cast<int32_t>(mClearanceCells + 1);
    Common::Container::Vector<int32_t> clearances(numLeaves, unbounded, allocatorOf(*this));
    for (std::size_t c = 0; c < numColumns; ++c) {
        Stacked* const first = stacks.data() + columnStart[c];
        Stacked* const last = stacks.data() + columnStart[c + 1];
        if (last - first > 1) {
            std::sort(first, last, [](Stacked const& a, Stacked const& b) { return a.mHeight < b.mHeight; });
        }
        for (Stacked* s = first; s + 1 < last; ++s) {
            int64_t const gap = static_cast<int64_t>(s[1].mHeight) - s->mHeight - 1;
            clearances[s->mLeaf] = gap <= mClearanceCells ? static_cast<int32_t>(gap) : unbounded;
        }
        if (cancelRequested(static_cast<uint32_t>(last - first))) {
            return;
        }
    }

    // As the neighbour pass: no room right above, or room of no class, is not walkable.
    for (uint32_t i = 0; i < numLeaves; ++i) {
        Octant const& leaf = mLeaves[i];
        bool const walkable = (leaf.mFlags & OCTANT_WALKABLE) != 0;
        if (!walkable && steep == nullptr) {
            continue;
        }
        uint32_t classID = 0;
        float lowest = 0.0f;
        float highest = 0.0f;
        if (clearances[i] == 0 ||
            !findHeightClass(mCubeSize * static_cast<float>(clearances[i]), classID, lowest, highest)) {
            continue;
        }
        if (walkable) {
            out.push_back(WalkableCell{cells[i], classID, leaf.mSurfaceTypeID});
        } else {
            steep->push_back(WalkableCell{cells[i], classID, 0});
        }
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
