// The octree's walkable cubes handed out one by one, for the coarse build's regions.

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshoctree.h>
#include <vesk/map/build/triangleclassifier.h>

#include "build/navmeshoctreeparts.h"
#include "memory/mapallocator.h"

#include <algorithm>
#include <cmath>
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


namespace {

// A convex polygon of the clipping, in double: a triangle cut by four slab planes has at
// most seven corners.
struct ClipPolygon {
    double mPoint[8][3];
    int mCount = 0;
};

// Keeps the part of `in` whose coordinate on `axis` lies in [low, high] (both sides closed:
// a polygon that only touches a side keeps that touch, as a cube's test keeps a triangle
// that lies on its face).
void clipToSlab(ClipPolygon const& in, int axis, double low, double high, ClipPolygon& out) {
    ClipPolygon half;
    half.mCount = 0;
    // Against low first, then high.
    auto const cut = [axis](ClipPolygon const& from, double bound, double sign, ClipPolygon& to) {
        to.mCount = 0;
        for (int i = 0; i < from.mCount; ++i) {
            double const* a = from.mPoint[i];
            double const* b = from.mPoint[i + 1 == from.mCount ? 0 : i + 1];
            double const da = sign * (a[axis] - bound);
            double const db = sign * (b[axis] - bound);
            if (da >= 0.0) {
                std::copy(a, a + 3, to.mPoint[to.mCount++]);
            }
            if ((da > 0.0 && db < 0.0) || (da < 0.0 && db > 0.0)) {
                double const t = da / (da - db);
                double* p = to.mPoint[to.mCount++];
                for (int k = 0; k < 3; ++k) {
                    p[k] = a[k] + (b[k] - a[k]) * t;
                }
                p[axis] = bound;
            }
        }
    };
    cut(in, low, 1.0, half);
    cut(half, high, -1.0, out);
}

}  // namespace

bool NavMeshOctree::rasteriseColumns() {
    constexpr int32_t MOST_DEPTH = 12;
    if (mDepth < 1 || mDepth > MOST_DEPTH) {
        return false;
    }
    int32_t const depth = mDepth;
    mVerdicts.assign(mTriangleIndex.size(), TriangleClass());
    mVerdictKnown.assign(mTriangleIndex.size(), 0);
    uint32_t const numCells = static_cast<uint32_t>(mNumCells);
    // Per axis, every level's node centres as the subdivision computes them (a child's centre
    // is its parent's plus or minus a quarter of the parent's edge, in float), the cells'
    // last: the cubes tested are the subdivision's own.
    float const rootCentre[3] = {mCentre.mX, mCentre.mY, mCentre.mZ};
    Common::Container::Vector<float> centres(allocatorOf(*this));
    centres.resize(3 * static_cast<std::size_t>(numCells));
    float testHalf = 0.0f;
    {
        Common::Container::Vector<float> level(allocatorOf(*this));
        Common::Container::Vector<float> next(allocatorOf(*this));
        for (int axis = 0; axis < 3; ++axis) {
            level.assign(1, rootCentre[axis]);
            float edge = static_cast<float>(mNumCells) * mCubeSize;
            for (int32_t l = 0; l < depth; ++l) {
                float const quarter = edge / 4.0f;
                float const childEdge = edge / 2.0f;
                testHalf = (childEdge + 0.0001f) / 2.0f;
                next.resize(level.size() * 2);
                for (std::size_t j = 0; j < level.size(); ++j) {
                    next[2 * j] = level[j] + quarter * -1.0f;
                    next[2 * j + 1] = level[j] + quarter * 1.0f;
                }
                level.swap(next);
                edge = childEdge;
            }
            std::copy(level.begin(), level.end(), centres.begin() + static_cast<std::ptrdiff_t>(axis * numCells));
        }
    }
    float const* const centreOf[3] = {centres.data(), centres.data() + numCells, centres.data() + 2 * numCells};
    double const half = static_cast<double>(testHalf);
    float const boxLow[3] = {mSectorBox.mMin.mX, mSectorBox.mMin.mY, mSectorBox.mMin.mZ};
    float const boxHigh[3] = {mSectorBox.mMax.mX, mSectorBox.mMax.mY, mSectorBox.mMax.mZ};
    // Per axis, the cells whose centre lies in the sector box: only they are made.
    int32_t openLow[3];
    int32_t openHigh[3];
    for (int axis = 0; axis < 3; ++axis) {
        openLow[axis] = static_cast<int32_t>(numCells);
        openHigh[axis] = -1;
        for (uint32_t i = 0; i < numCells; ++i) {
            float const c = centreOf[axis][i];
            if (c >= boxLow[axis] && c <= boxHigh[axis]) {
                openLow[axis] = std::min(openLow[axis], static_cast<int32_t>(i));
                openHigh[axis] = static_cast<int32_t>(i);
            }
        }
        if (openHigh[axis] < openLow[axis]) {
            return true;  // no cell to make
        }
    }
    int32_t const upAxis = mUp.mX != 0 ? 0 : mUp.mY != 0 ? 1 : 2;
    int32_t const firstAxis = upAxis == 0 ? 1 : 0;
    int32_t const secondAxis = upAxis == 2 ? 1 : 2;
    float const boxMin[3] = {mBoxMin.mX, mBoxMin.mY, mBoxMin.mZ};
    double const cube = static_cast<double>(mCubeSize);
    // The cells on `axis` whose tested interval meets [low, high].
    auto const cellRange = [&](int axis, double low, double high, int32_t& first, int32_t& last) {
        double const from = (low - half - static_cast<double>(boxMin[axis])) / cube;
        double const to = (high + half - static_cast<double>(boxMin[axis])) / cube;
        first = std::max(openLow[axis], static_cast<int32_t>(std::max(-1.0, std::floor(from) - 1.0)));
        last = std::min(openHigh[axis], static_cast<int32_t>(std::min(static_cast<double>(numCells), std::ceil(to) + 1.0)));
        float const* c = centreOf[axis];
        while (first <= last && static_cast<double>(c[first]) + half < low) {
            ++first;
        }
        while (last >= first && static_cast<double>(c[last]) - half > high) {
            --last;
        }
    };

    // Every (cell, triangle) touch, keyed by the cell's place in traversal order: a child's
    // index is the inverse Gray code of its pattern (x, x ^ y, x ^ y ^ z from the high bit),
    // so the key is three interleavings.
    struct Touch {
        uint64_t mKey;
        uint32_t mTriangle;
    };
    Common::Container::Vector<Touch> touches(allocatorOf(*this));
    uint32_t const numTriangles = static_cast<uint32_t>(mTriangleIndex.size());
    touches.reserve(static_cast<std::size_t>(numTriangles) * 8);
    auto const spread = [](uint32_t v) {
        uint64_t x = v & 0xFFFu;
        x = (x | x << 16) & 0x0000FF0000FFull;
        x = (x | x << 8) & 0x00F00F00F00Full;
        x = (x | x << 4) & 0x0C30C30C30C3ull;
        x = (x | x << 2) & 0x249249249249ull;
        return x;
    };
    auto const keyOf = [&spread](uint32_t const cell[3]) {
        return spread(cell[0]) << 2 | spread(cell[0] ^ cell[1]) << 1 | spread(cell[0] ^ cell[1] ^ cell[2]);
    };
    // The cells of column (a, b) that an up range [low, high] of the triangle reaches.
    auto const addColumn = [&](uint32_t t, int32_t a, int32_t b, double low, double high) {
        int32_t first = 0;
        int32_t last = 0;
        cellRange(upAxis, low, high, first, last);
        uint32_t cell[3];
        cell[firstAxis] = static_cast<uint32_t>(a);
        cell[secondAxis] = static_cast<uint32_t>(b);
        for (int32_t u = first; u <= last; ++u) {
            cell[upAxis] = static_cast<uint32_t>(u);
            touches.push_back(Touch{keyOf(cell), t});
        }
    };
    auto const upRange = [upAxis](ClipPolygon const& polygon, double& low, double& high) {
        low = polygon.mPoint[0][upAxis];
        high = low;
        for (int k = 1; k < polygon.mCount; ++k) {
            low = std::min(low, polygon.mPoint[k][upAxis]);
            high = std::max(high, polygon.mPoint[k][upAxis]);
        }
    };
    for (uint32_t t = 0; t < numTriangles; ++t) {
        if (cancelRequested()) {
            return true;
        }
        TriangleBox const& box = mTriangleBoxes[t];
        int32_t firstA = 0;
        int32_t lastA = 0;
        int32_t firstB = 0;
        int32_t lastB = 0;
        cellRange(firstAxis, box.mLow[firstAxis], box.mHigh[firstAxis], firstA, lastA);
        cellRange(secondAxis, box.mLow[secondAxis], box.mHigh[secondAxis], firstB, lastB);
        if (firstA > lastA || firstB > lastB) {
            continue;
        }
        // Within one column on both plane axes: the whole triangle is the column's part.
        bool const clipA = firstA != lastA || static_cast<double>(centreOf[firstAxis][firstA]) - half > box.mLow[firstAxis] ||
                           static_cast<double>(centreOf[firstAxis][firstA]) + half < box.mHigh[firstAxis];
        bool const clipB = firstB != lastB || static_cast<double>(centreOf[secondAxis][firstB]) - half > box.mLow[secondAxis] ||
                           static_cast<double>(centreOf[secondAxis][firstB]) + half < box.mHigh[secondAxis];
        if (!clipA && !clipB) {
            addColumn(t, firstA, firstB, box.mLow[upAxis], box.mHigh[upAxis]);
            continue;
        }
        ClipPolygon triangle;
        triangle.mCount = 3;
        for (int k = 0; k < 3; ++k) {
            Vec3<float> const& p = mCorners[3 * static_cast<std::size_t>(t) + k];
            triangle.mPoint[k][0] = p.mX;
            triangle.mPoint[k][1] = p.mY;
            triangle.mPoint[k][2] = p.mZ;
        }
        ClipPolygon row;
        ClipPolygon column;
        for (int32_t a = firstA; a <= lastA; ++a) {
            double const ca = centreOf[firstAxis][a];
            ClipPolygon const* inRow = &triangle;
            if (clipA) {
                clipToSlab(triangle, firstAxis, ca - half, ca + half, row);
                if (row.mCount == 0) {
                    continue;
                }
                inRow = &row;
            }
            for (int32_t b = firstB; b <= lastB; ++b) {
                double const cb = centreOf[secondAxis][b];
                ClipPolygon const* inColumn = inRow;
                if (clipB) {
                    clipToSlab(*inRow, secondAxis, cb - half, cb + half, column);
                    if (column.mCount == 0) {
                        continue;
                    }
                    inColumn = &column;
                }
                double low = 0.0;
                double high = 0.0;
                upRange(*inColumn, low, high);
                addColumn(t, a, b, low, high);
            }
        }
    }
    // In order of key, and of triangle within a key (a stable sort of touches made in
    // triangle order), by 12 bits at a time.
    {
        Common::Container::Vector<Touch> sorted(touches.size(), Touch{0, 0}, allocatorOf(*this));
        Common::Container::Vector<uint32_t> counts(4097, 0, allocatorOf(*this));
        for (int32_t shift = 0; shift < 3 * depth; shift += 12) {
            std::fill(counts.begin(), counts.end(), 0u);
            for (Touch const& touch : touches) {
                ++counts[(touch.mKey >> shift & 0xFFFu) + 1];
            }
            for (std::size_t k = 0; k < 4096; ++k) {
                counts[k + 1] += counts[k];
            }
            for (Touch const& touch : touches) {
                sorted[counts[touch.mKey >> shift & 0xFFFu]++] = touch;
            }
            touches.swap(sorted);
        }
    }
    // Each cell from its touches in triangle order: occupied by any, walkable with the
    // surface of the first accepted one, each triangle's classifier asked once.
    for (std::size_t i = 0; i < touches.size();) {
        uint64_t const key = touches[i].mKey;
        Octant leaf;
        for (; i < touches.size() && touches[i].mKey == key; ++i) {
            if ((leaf.mFlags & OCTANT_WALKABLE) != 0) {
                continue;
            }
            uint32_t const t = touches[i].mTriangle;
            GeometryInfo const& geometry = mInput[mTriangleGeometry[t]];
            if (geometry.mClassifier == nullptr) {
                continue;
            }
            if (mVerdictKnown[t] == 0) {
                TriangleClass fresh;
                geometry.mClassifier->classify(fresh, geometry, mTriangleIndex[t]);
                mVerdicts[t] = fresh;
                mVerdictKnown[t] = 1;
            }
            if (mVerdicts[t].mAccepted) {
                leaf.mFlags |= OCTANT_WALKABLE;
                leaf.mSurfaceTypeID = mVerdicts[t].mSurfaceTypeID;
            }
        }
        uint32_t cell[3] = {0, 0, 0};
        for (int32_t b = 0; b < depth; ++b) {
            int32_t const* pattern = CHILD_PATTERN[key >> (3 * b) & 7u];
            for (int axis = 0; axis < 3; ++axis) {
                cell[axis] |= static_cast<uint32_t>(pattern[axis]) << b;
            }
        }
        mLeaves.push_back(leaf);
        mLeafCells.push_back(Vec3<int32_t>(static_cast<int32_t>(cell[0]), static_cast<int32_t>(cell[1]),
                                           static_cast<int32_t>(cell[2])));
    }
    return true;
}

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
    mRasterise = true;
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
