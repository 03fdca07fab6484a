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
#include <cstring>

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


// The range along `up` of the part of convex polygon `in` whose coordinate on `axis` lies in
// [low, high] (closed), without making that part: its extremes lie at corners of `in`
// inside the slab or where sides of `in` cross the slab's planes. False when no part lies
// in the slab.
bool upRangeInSlab(ClipPolygon const& in, int axis, double low, double high, int up, double& from, double& to) {
    bool found = false;
    auto const take = [&](double u) {
        from = found ? std::min(from, u) : u;
        to = found ? std::max(to, u) : u;
        found = true;
    };
    for (int i = 0; i < in.mCount; ++i) {
        double const* a = in.mPoint[i];
        double const* b = in.mPoint[i + 1 == in.mCount ? 0 : i + 1];
        double const pa = a[axis];
        double const pb = b[axis];
        if (pa >= low && pa <= high) {
            take(a[up]);
        }
        // Where the side crosses each plane of the slab, as clipToSlab places the crossing.
        for (double const plane : {low, high}) {
            double const da = pa - plane;
            double const db = pb - plane;
            if ((da > 0.0 && db < 0.0) || (da < 0.0 && db > 0.0)) {
                double const t = da / (da - db);
                take(a[up] + (b[up] - a[up]) * t);
            }
        }
    }
    return found;
}

}  // namespace

bool NavMeshOctree::rasteriseColumns() {
    constexpr int32_t MOST_DEPTH = 12;
    // The grid of the sector's cubes is held whole, a byte and a surface per cube: beyond
    // this many cubes the tree's sparse leaves are the better store.
    constexpr std::size_t MOST_GRID_CELLS = std::size_t(1) << 22;
    constexpr std::size_t BAND_CELLS = std::size_t(1) << 16;
    if (mDepth < 1 || mDepth > MOST_DEPTH) {
        return false;
    }
    int32_t const depth = mDepth;
    uint32_t const numCells = static_cast<uint32_t>(mNumCells);
    // Per axis, the cells' centres as the subdivision computes them (a child's centre is its
    // parent's plus or minus a quarter of the parent's edge, in float), and the half edge of
    // the tested cube: the cubes tested are the subdivision's own.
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
    std::size_t const spanB = static_cast<std::size_t>(openHigh[secondAxis] - openLow[secondAxis] + 1);
    std::size_t const spanU = static_cast<std::size_t>(openHigh[upAxis] - openLow[upAxis] + 1);
    if (spanB * spanU > MOST_GRID_CELLS) {
        return false;
    }
    // The grid holds a band of rows at a time, so that its bytes stay a small part of the
    // build's peak however tall the sector is; each band reads every triangle that reaches it.
    std::size_t const bandRows = std::max<std::size_t>(1, BAND_CELLS / (spanB * spanU));
    float const boxMin[3] = {mBoxMin.mX, mBoxMin.mY, mBoxMin.mZ};
    double const perCube = 1.0 / static_cast<double>(mCubeSize);
    // The open cells on `axis` whose tested interval meets [low, high] (closed).
    auto const cellRange = [&](int axis, double low, double high, int32_t& first, int32_t& last) {
        // A guess a cell or two wide of the mark on each side, then settled on the centres.
        double const from = (low - half - static_cast<double>(boxMin[axis])) * perCube - 2.0;
        double const to = (high + half - static_cast<double>(boxMin[axis])) * perCube + 2.0;
        first = !(from > static_cast<double>(openLow[axis]))   ? openLow[axis]
                : from < static_cast<double>(openHigh[axis]) ? static_cast<int32_t>(from)
                                                             : openHigh[axis] + 1;
        last = !(to < static_cast<double>(openHigh[axis]))  ? openHigh[axis]
               : to > static_cast<double>(openLow[axis]) ? static_cast<int32_t>(to)
                                                         : openLow[axis] - 1;
        float const* c = centreOf[axis];
        while (first <= last && static_cast<double>(c[first]) + half < low) {
            ++first;
        }
        while (last >= first && static_cast<double>(c[last]) - half > high) {
            --last;
        }
    };

    // Per open cube, in columns (first axis, second axis, then up index): whether a triangle
    // touches it, whether an accepted one does, and the first accepted one's surface.
    constexpr uint8_t TOUCHED = 1;
    constexpr uint8_t ACCEPTED = 2;
    Common::Container::Vector<uint8_t> state(bandRows * spanB * spanU, 0, allocatorOf(*this));
    // Read only where ACCEPTED is set, which is set with it: never cleared.
    Common::Container::Vector<uint16_t> surface(bandRows * spanB * spanU, 0, allocatorOf(*this));
    // Per column, the up indices its marks reach: the leaves are looked for there alone.
    struct Reach {
        int32_t mLow;
        int32_t mHigh;
    };
    Common::Container::Vector<Reach> reached(bandRows * spanB, Reach{INT32_MAX, -1}, allocatorOf(*this));
    int32_t bandFirst = openLow[firstAxis];
    uint32_t const numTriangles = static_cast<uint32_t>(mTriangleIndex.size());
    mVerdicts.assign(numTriangles, TriangleClass());
    mVerdictKnown.assign(numTriangles, 0);
    // What triangle t gives the cubes it touches: whether it is accepted, and its surface;
    // its classifier is asked when it first touches a cube that is not yet walkable.
    uint8_t marks = TOUCHED;
    uint16_t markSurface = 0;
    bool asked = false;
    uint32_t current = 0;
    auto const verdictOf = [&](uint32_t t) {
        asked = true;
        GeometryInfo const& geometry = mInput[mTriangleGeometry[t]];
        if (geometry.mClassifier == nullptr) {
            return;  // it fills the cube all the same, but is never walkable
        }
        TriangleClass fresh;
        geometry.mClassifier->classify(fresh, geometry, mTriangleIndex[t]);
        mVerdicts[t] = fresh;
        mVerdictKnown[t] = 1;
        if (fresh.mAccepted) {
            marks = TOUCHED | ACCEPTED;
            markSurface = fresh.mSurfaceTypeID;
        }
    };
    // Marks the cubes [first, last] of column (a, b) as touched by the current triangle, in
    // triangle order: a cube takes the surface of the first accepted triangle that touches it.
    auto const mark = [&](int32_t a, int32_t b, int32_t first, int32_t last) {
        if (first > last) {
            return;
        }
        std::size_t const place =
            static_cast<std::size_t>(a - bandFirst) * spanB + static_cast<std::size_t>(b - openLow[secondAxis]);
        reached[place].mLow = std::min(reached[place].mLow, first - openLow[upAxis]);
        reached[place].mHigh = std::max(reached[place].mHigh, last - openLow[upAxis]);
        std::size_t const column = place * spanU - static_cast<std::size_t>(openLow[upAxis]);
        for (int32_t u = first; u <= last; ++u) {
            uint8_t& cell = state[column + static_cast<std::size_t>(u)];
            if ((cell & ACCEPTED) != 0) {
                continue;
            }
            if (!asked) {
                verdictOf(current);
            }
            cell = static_cast<uint8_t>(cell | marks);
            if ((marks & ACCEPTED) != 0) {
                surface[column + static_cast<std::size_t>(u)] = markSurface;
            }
        }
    };
    // Per triangle, the open cells its box reaches on each axis (first > last: none).
    struct Reaches {
        int32_t mFirst[3];
        int32_t mLast[3];
    };
    Common::Container::Vector<Reaches> reaches(numTriangles, Reaches{}, allocatorOf(*this));
    for (uint32_t t = 0; t < numTriangles; ++t) {
        TriangleBox const& box = mTriangleBoxes[t];
        Reaches& r = reaches[t];
        for (int axis = 0; axis < 3; ++axis) {
            cellRange(axis, box.mLow[axis], box.mHigh[axis], r.mFirst[axis], r.mLast[axis]);
        }
        if (r.mFirst[upAxis] > r.mLast[upAxis] || r.mFirst[secondAxis] > r.mLast[secondAxis]) {
            r.mFirst[firstAxis] = 1;
            r.mLast[firstAxis] = 0;
        }
    }
    int32_t const upStep = upAxis == 0 ? mUp.mX : upAxis == 1 ? mUp.mY : mUp.mZ;
    int32_t const unbounded = static_cast<int32_t>(mClearanceCells + 1);
    for (; bandFirst <= openHigh[firstAxis]; bandFirst += static_cast<int32_t>(bandRows)) {
        int32_t const bandLast = std::min(openHigh[firstAxis], bandFirst + static_cast<int32_t>(bandRows) - 1);
        std::fill(state.begin(), state.end(), uint8_t(0));
        std::fill(reached.begin(), reached.end(), Reach{INT32_MAX, -1});
        for (uint32_t t = 0; t < numTriangles; ++t) {
            if (cancelRequested()) {
                return true;
            }
            Reaches const& r = reaches[t];
            int32_t const firstA = r.mFirst[firstAxis];
            int32_t const lastA = r.mLast[firstAxis];
            if (firstA > bandLast || lastA < bandFirst || firstA > lastA) {
                continue;
            }
            int32_t const firstU = r.mFirst[upAxis];
            int32_t const lastU = r.mLast[upAxis];
            current = t;
            // A triangle already asked in an earlier band marks as its verdict says.
            asked = mVerdictKnown[t] != 0;
            marks = asked && mVerdicts[t].mAccepted ? static_cast<uint8_t>(TOUCHED | ACCEPTED) : TOUCHED;
            markSurface = asked ? mVerdicts[t].mSurfaceTypeID : uint16_t(0);
            TriangleBox const& box = mTriangleBoxes[t];
            // A triangle level along up reaches the same cubes of every column it meets.
            bool const level = box.mLow[upAxis] == box.mHigh[upAxis];
            ClipPolygon triangle;
            triangle.mCount = 3;
            for (int k = 0; k < 3; ++k) {
                Vec3<float> const& p = mCorners[3 * static_cast<std::size_t>(t) + k];
                triangle.mPoint[k][0] = p.mX;
                triangle.mPoint[k][1] = p.mY;
                triangle.mPoint[k][2] = p.mZ;
            }
            ClipPolygon row;
            for (int32_t a = std::max(firstA, bandFirst); a <= std::min(lastA, bandLast); ++a) {
                double const ca = centreOf[firstAxis][a];
                ClipPolygon const* inRow = &triangle;
                if (firstA != lastA || ca - half > box.mLow[firstAxis] || ca + half < box.mHigh[firstAxis]) {
                    clipToSlab(triangle, firstAxis, ca - half, ca + half, row);
                    if (row.mCount == 0) {
                        continue;
                    }
                    inRow = &row;
                }
                // The row's part is convex: the columns it meets are those its extent along the
                // second axis reaches.
                double rowLow = inRow->mPoint[0][secondAxis];
                double rowHigh = rowLow;
                double rowBottom = inRow->mPoint[0][upAxis];
                double rowTop = rowBottom;
                for (int k = 1; k < inRow->mCount; ++k) {
                    rowLow = std::min(rowLow, inRow->mPoint[k][secondAxis]);
                    rowHigh = std::max(rowHigh, inRow->mPoint[k][secondAxis]);
                    rowBottom = std::min(rowBottom, inRow->mPoint[k][upAxis]);
                    rowTop = std::max(rowTop, inRow->mPoint[k][upAxis]);
                }
                int32_t fromB = 0;
                int32_t toB = 0;
                cellRange(secondAxis, rowLow, rowHigh, fromB, toB);
                for (int32_t b = fromB; b <= toB; ++b) {
                    if (level) {
                        mark(a, b, firstU, lastU);
                        continue;
                    }
                    double const cb = centreOf[secondAxis][b];
                    double low = rowBottom;
                    double high = rowTop;
                    // A column that holds the whole row's part has the row's up range.
                    if ((cb - half > rowLow || cb + half < rowHigh) &&
                        !upRangeInSlab(*inRow, secondAxis, cb - half, cb + half, upAxis, low, high)) {
                        continue;
                    }
                    int32_t first = 0;
                    int32_t last = 0;
                    cellRange(upAxis, low, high, first, last);
                    mark(a, b, first, last);
                }
            }
        }
        // The band's leaves column by column, each column from the top down, with the gap to the
        // next leaf above as their clearance (the scan's limit where none lies within it).
        std::size_t const bandSpan = static_cast<std::size_t>(bandLast - bandFirst + 1);
        for (std::size_t a = 0; a < bandSpan; ++a) {
            for (std::size_t b = 0; b < spanB; ++b) {
                Reach const reach = reached[a * spanB + b];
                if (reach.mHigh < reach.mLow) {
                    continue;
                }
                std::size_t const column = (a * spanB + b) * spanU;
                int32_t above = -1;  // the up index of the last leaf met, going down
                int32_t const count = reach.mHigh - reach.mLow + 1;
                for (int32_t k = 0; k < count; ++k) {
                    int32_t const u = upStep > 0 ? reach.mHigh - k : reach.mLow + k;
                    // Between a floor and the ceiling above it the column is empty: eight empty
                    // cubes at a time are passed over.
                    if (k + 8 <= count) {
                        uint64_t word = 0;
                        std::memcpy(&word, state.data() + column + static_cast<std::size_t>(upStep > 0 ? u - 7 : u),
                                    sizeof(word));
                        if (word == 0) {
                            k += 7;
                            continue;
                        }
                    }
                    uint8_t const cell = state[column + static_cast<std::size_t>(u)];
                    if (cell == 0) {
                        continue;
                    }
                    int64_t const gap = above < 0 ? INT64_MAX : std::abs(static_cast<int64_t>(above) - u) - 1;
                    above = u;
                    Octant leaf;
                    if ((cell & ACCEPTED) != 0) {
                        leaf.mFlags |= OCTANT_WALKABLE;
                        leaf.mSurfaceTypeID = surface[column + static_cast<std::size_t>(u)];
                    }
                    int32_t c[3];
                    c[firstAxis] = bandFirst + static_cast<int32_t>(a);
                    c[secondAxis] = openLow[secondAxis] + static_cast<int32_t>(b);
                    c[upAxis] = openLow[upAxis] + u;
                    mLeaves.push_back(leaf);
                    mLeafCells.push_back(Vec3<int32_t>(c[0], c[1], c[2]));
                    mLeafClearances.push_back(gap <= mClearanceCells ? static_cast<int32_t>(gap) : unbounded);
                }
            }
            if (cancelRequested(static_cast<uint32_t>(spanB))) {
                return true;
            }
        }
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
    bool const noted = mLeafCells.size() == numLeaves;
    if (noted) {
        cells.swap(mLeafCells);  // the columns' pass noted them; given back at the end
    } else {
        cells.reserve(numLeaves);
        CollectCells collect(cells);
        traverseLeaves(collect);
    }
    if (wasCancelled() || cells.size() != numLeaves) {
        return;
    }

    int32_t const unbounded = static_cast<int32_t>(mClearanceCells + 1);
    Common::Container::Vector<int32_t> clearances(allocatorOf(*this));
    if (mLeafClearances.size() == numLeaves) {
        clearances.swap(mLeafClearances);  // the columns' pass found them
    } else {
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
        clearances.assign(numLeaves, unbounded);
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
    if (noted) {
        cells.swap(mLeafCells);  // for traverse
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
