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
#include <limits>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

/// Notes the cell of every leaf, in traversal order, which is the order of the leaves.
class NavMeshOctree::CollectCells final : public NavMeshOctree::LeafFunctional {
public:
    typedef Common::Container::SegmentVector<Vec3<int32_t>, LEAF_CELL_SEGMENT_SIZE> Cells;
    explicit CollectCells(Cells& cells) : mCells(cells) {}

    void operator()(Vec3<int32_t> const& cell, Octant&) override { mCells.push_back(cell); }

private:
    Cells& mCells;
};

/// The height class of the room above a cube, in cells (NO_CLASS: none, as for no room at
/// all), asked once per room for the rooms of a common height; taller ones are asked each time.
class NavMeshOctree::RoomClasses {
public:
    static constexpr uint32_t NO_CLASS = UINT32_MAX;

    explicit RoomClasses(NavMeshOctree const& octree)
        : mOctree(octree),
          mKnown(static_cast<std::size_t>(std::min<int64_t>(octree.mClearanceCells + 2, MOST_TABLED_ROOM)),
                 NOT_ASKED, allocatorOf(octree)) {}

    uint32_t of(int32_t cells) {
        if (cells == 0) {
            return NO_CLASS;
        }
        if (static_cast<std::size_t>(cells) >= mKnown.size()) {
            return ask(cells);
        }
        uint32_t& known = mKnown[static_cast<std::size_t>(cells)];
        if (known == NOT_ASKED) {
            known = ask(cells);
        }
        return known;
    }

private:
    static constexpr uint32_t NOT_ASKED = UINT32_MAX - 1;
    static constexpr int64_t MOST_TABLED_ROOM = 4096;

    uint32_t ask(int32_t cells) const {
        uint32_t classID = 0;
        float lowest = 0.0f;
        float highest = 0.0f;
        return mOctree.findHeightClass(mOctree.mCubeSize * static_cast<float>(cells), classID, lowest, highest)
                   ? classID
                   : NO_CLASS;
    }

    NavMeshOctree const& mOctree;
    Common::Container::Vector<uint32_t> mKnown;
};


// Inlined into the column pass's loop over the cubes it reads, once per listed cube.
__attribute__((always_inline)) inline void NavMeshOctree::CellLists::take(Vec3<int32_t> const& cell, bool walkable,
                                                                          uint16_t surface, int32_t room) const {
    if (!walkable && mSteep == nullptr) {
        return;
    }
    uint32_t const classID = mClasses->of(room);
    if (classID == RoomClasses::NO_CLASS) {
        return;
    }
    if (walkable) {
        mOut->push_back(WalkableCell{cell, classID, surface});
    } else {
        mSteep->push_back(WalkableCell{cell, classID, 0});
    }
}

namespace {

// A word of eight grid bytes read from memory, with the first byte in the lowest bits.
inline uint64_t le64(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(word);
#else
    return word;
#endif
}

// Whether no byte of `word` is 0.
inline bool noByteClear(uint64_t word) {
    return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) == 0;
}

// A convex polygon of the clipping, in double: a triangle cut by four slab planes has at
// most seven corners.
struct ClipPolygon {
    double mPoint[8][3];
    int mCount = 0;
};

// Keeps the part of `from` on the inner side of the plane at `bound` on axis AXIS: the side
// above it for SIGN 1, below it for -1 (closed: corners on the plane are kept). A crossing
// takes the plane's coordinate exactly. Inlined: a row of a large triangle cuts twice.
template <int AXIS, int SIGN>
__attribute__((always_inline)) inline void cutSide(ClipPolygon const& from, double bound, ClipPolygon& to) {
    constexpr int OTHER = AXIS == 0 ? 1 : 0;
    constexpr int LAST = AXIS == 2 ? 1 : 2;
    constexpr double sign = SIGN;
    to.mCount = 0;
    for (int i = 0; i < from.mCount; ++i) {
        double const* a = from.mPoint[i];
        double const* b = from.mPoint[i + 1 == from.mCount ? 0 : i + 1];
        double const da = sign * (a[AXIS] - bound);
        double const db = sign * (b[AXIS] - bound);
        if (da >= 0.0) {
            std::copy(a, a + 3, to.mPoint[to.mCount++]);
        }
        if ((da > 0.0 && db < 0.0) || (da < 0.0 && db > 0.0)) {
            double const t = da / (da - db);
            double* p = to.mPoint[to.mCount++];
            p[OTHER] = a[OTHER] + (b[OTHER] - a[OTHER]) * t;
            p[LAST] = a[LAST] + (b[LAST] - a[LAST]) * t;
            p[AXIS] = bound;
        }
    }
}

template <int AXIS>
void clipToSlabOn(ClipPolygon const& in, double low, double high, bool cutLow, bool cutHigh, ClipPolygon& out) {
    // Against low first, then high.
    if (!cutLow) {
        cutSide<AXIS, -1>(in, high, out);
        return;
    }
    if (!cutHigh) {
        cutSide<AXIS, 1>(in, low, out);
        return;
    }
    ClipPolygon half;
    cutSide<AXIS, 1>(in, low, half);
    cutSide<AXIS, -1>(half, high, out);
}

// Keeps the part of `in` whose coordinate on `axis` lies in [low, high] (both sides closed:
// a polygon that only touches a side keeps that touch, as a cube's test keeps a triangle
// that lies on its face). A side whose plane no corner of `in` lies beyond would keep every
// corner and add none: `cutLow` or `cutHigh` false passes it over.
void clipToSlab(ClipPolygon const& in, int axis, double low, double high, bool cutLow, bool cutHigh,
                ClipPolygon& out) {
    switch (axis) {
        case 0:
            clipToSlabOn<0>(in, low, high, cutLow, cutHigh, out);
            return;
        case 1:
            clipToSlabOn<1>(in, low, high, cutLow, cutHigh, out);
            return;
        default:
            clipToSlabOn<2>(in, low, high, cutLow, cutHigh, out);
            return;
    }
}

// A convex polygon's corners as the column pass reads them: per corner its coordinates
// across the row and along up, and the step along up to the next corner, the last corner's
// next being the first.
struct RowOutline {
    double mAcross[9];
    double mUp[9];
    double mUpStep[8];
    /// Per side, the lower and the higher of its ends' coordinates across the row.
    double mSideLow[8];
    double mSideHigh[8];
    int mCount = 0;
};

void readOutline(ClipPolygon const& in, int across, int up, RowOutline& out) {
    out.mCount = in.mCount;
    for (int i = 0; i < in.mCount; ++i) {
        out.mAcross[i] = in.mPoint[i][across];
        out.mUp[i] = in.mPoint[i][up];
    }
    out.mAcross[in.mCount] = out.mAcross[0];
    out.mUp[in.mCount] = out.mUp[0];
    // From the polygon's corners, not from mUp: two of mUp's fresh stores read back as one
    // pair would stall.
    for (int i = 0; i < in.mCount; ++i) {
        double const* next = in.mPoint[i + 1 == in.mCount ? 0 : i + 1];
        out.mUpStep[i] = next[up] - in.mPoint[i][up];
        out.mSideLow[i] = std::min(in.mPoint[i][across], next[across]);
        out.mSideHigh[i] = std::max(in.mPoint[i][across], next[across]);
    }
}

// The range along up of the part of the convex polygon `in` whose coordinate across the row
// lies in [low, high] (closed), without making that part: its extremes lie at corners of
// `in` inside the slab or where sides of `in` cross the slab's planes, a crossing placed as
// clipToSlab places it. False when no part lies in the slab.
bool upRangeInSlab(RowOutline const& in, double low, double high, double& from, double& to) {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    auto const take = [&](double u) {
        lowest = u < lowest ? u : lowest;
        highest = u > highest ? u : highest;
    };
    for (int i = 0; i < in.mCount; ++i) {
        // A side wholly beside the slab neither starts in it nor crosses its planes: most
        // sides of a part that spans many columns.
        if (in.mSideHigh[i] < low || in.mSideLow[i] > high) {
            continue;
        }
        double const pa = in.mAcross[i];
        double const pb = in.mAcross[i + 1];
        if (pa >= low && pa <= high) {
            take(in.mUp[i]);
        }
        // A side crosses a plane where its ends lie strictly on either side of it.
        if (in.mSideLow[i] < low && in.mSideHigh[i] > low) {
            double const da = pa - low;
            double const db = pb - low;
            take(in.mUp[i] + in.mUpStep[i] * (da / (da - db)));
        }
        if (in.mSideLow[i] < high && in.mSideHigh[i] > high) {
            double const da = pa - high;
            double const db = pb - high;
            take(in.mUp[i] + in.mUpStep[i] * (da / (da - db)));
        }
    }
    if (!(lowest <= highest)) {
        return false;
    }
    from = lowest;
    to = highest;
    return true;
}

}  // namespace

bool NavMeshOctree::rasteriseColumns(CellLists const* direct) {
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
    // Per axis and cell, the tested interval [centre - half, centre + half], in double as
    // every test below compares it: worked out once here rather than at each comparison.
    Common::Container::Vector<double> faces(6 * static_cast<std::size_t>(numCells), 0.0, allocatorOf(*this));
    for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(numCells); ++i) {
        faces[2 * i] = static_cast<double>(centres[i]) - half;
        faces[2 * i + 1] = static_cast<double>(centres[i]) + half;
    }
    // Per axis, what the cell ranges read: copied here so that the hot loops keep them in
    // registers rather than reload them after every store to the grid. mFace[2 * i] and
    // mFace[2 * i + 1] are the low and high face of cell i's tested interval.
    struct AxisCells {
        double const* mFace;
        double mBoxMin;
        int32_t mOpenLow;
        int32_t mOpenHigh;
        double low(int32_t i) const { return mFace[2 * static_cast<std::ptrdiff_t>(i)]; }
        double high(int32_t i) const { return mFace[2 * static_cast<std::ptrdiff_t>(i) + 1]; }
    };
    AxisCells axes[3];
    for (int axis = 0; axis < 3; ++axis) {
        axes[axis] = AxisCells{faces.data() + 2 * static_cast<std::size_t>(axis) * numCells,
                               static_cast<double>(boxMin[axis]), openLow[axis], openHigh[axis]};
    }
    // The open cells on `axis` whose tested interval meets [low, high] (closed): the first
    // whose high face reaches low, the last whose low face stays at or below high. The faces
    // rise with the index, so a guess from the cube size, a cell or so off at worst, settles
    // on them in a step or two either way.
    auto const cellRange = [perCube](AxisCells const& on, double low, double high, int32_t& first,
                                     int32_t& last) __attribute__((always_inline)) {
        double const from = (low - on.mBoxMin) * perCube;
        double const to = (high - on.mBoxMin) * perCube;
        first = !(from > static_cast<double>(on.mOpenLow))    ? on.mOpenLow
                : from < static_cast<double>(on.mOpenHigh) ? static_cast<int32_t>(from)
                                                           : on.mOpenHigh + 1;
        while (first > on.mOpenLow && on.high(first - 1) >= low) {
            --first;
        }
        while (first <= on.mOpenHigh && on.high(first) < low) {
            ++first;
        }
        last = !(to < static_cast<double>(on.mOpenHigh))  ? on.mOpenHigh
               : to > static_cast<double>(on.mOpenLow) ? static_cast<int32_t>(to)
                                                       : on.mOpenLow - 1;
        while (last < on.mOpenHigh && on.low(last + 1) <= high) {
            ++last;
        }
        while (last >= first && on.low(last) > high) {
            --last;
        }
    };

    // Per open cube, in columns (first axis, second axis, then up index): whether a triangle
    // touches it, whether an accepted one does, and the first accepted one's surface.
    constexpr uint8_t TOUCHED = 1;
    constexpr uint8_t ACCEPTED = 2;
    Common::Container::Vector<uint8_t> state(bandRows * spanB * spanU, 0, allocatorOf(*this));
    // Read only where ACCEPTED is set, which is set with it: never cleared, nor filled when
    // made (a pass over twice the grid's bytes per sector, for nothing).
    struct UnsetSurface {
        uint16_t mID;
        UnsetSurface() {}
    };
    Common::Container::Vector<UnsetSurface> surface(allocatorOf(*this));
    surface.resize(bandRows * spanB * spanU);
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
    auto const mark = [&](int32_t a, int32_t b, int32_t first, int32_t last) __attribute__((always_inline)) {
        if (first > last) {
            return;
        }
        std::size_t const place =
            static_cast<std::size_t>(a - bandFirst) * spanB + static_cast<std::size_t>(b - openLow[secondAxis]);
        reached[place].mLow = std::min(reached[place].mLow, first - openLow[upAxis]);
        reached[place].mHigh = std::max(reached[place].mHigh, last - openLow[upAxis]);
        // The column's cubes from the first open one, through pointers held here: a store of
        // a byte may alias anything, and the vectors' data would be read anew after each one.
        uint8_t* const cells = state.data() + place * spanU;
        int32_t k = first - openLow[upAxis];
        int32_t const end = last - openLow[upAxis];
        if (!asked) {
            // The verdict is asked at the first cube that no accepted triangle holds yet.
            while (k <= end && (cells[k] & ACCEPTED) != 0) {
                ++k;
            }
            if (k > end) {
                return;
            }
            verdictOf(current);
        }
        uint8_t const cellMarks = marks;
        if ((cellMarks & ACCEPTED) == 0) {
            // An accepted cube holds TOUCHED already: every cube takes the mark alike.
            for (; k <= end; ++k) {
                cells[k] = static_cast<uint8_t>(cells[k] | TOUCHED);
            }
            return;
        }
        UnsetSurface* const surfaces = surface.data() + place * spanU;
        uint16_t const cellSurface = markSurface;
        for (; k <= end; ++k) {
            if ((cells[k] & ACCEPTED) == 0) {
                cells[k] = static_cast<uint8_t>(cells[k] | cellMarks);
                surfaces[k].mID = cellSurface;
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
            cellRange(axes[axis], box.mLow[axis], box.mHigh[axis], r.mFirst[axis], r.mLast[axis]);
        }
        if (r.mFirst[upAxis] > r.mLast[upAxis] || r.mFirst[secondAxis] > r.mLast[secondAxis]) {
            r.mFirst[firstAxis] = 1;
            r.mLast[firstAxis] = 0;
        }
    }
    int32_t const upStep = upAxis == 0 ? mUp.mX : upAxis == 1 ? mUp.mY : mUp.mZ;
    Vec3<int32_t> const upAxisUnit = mUp * upStep;
    Vec3<int32_t> const firstAxisUnit(firstAxis == 0 ? 1 : 0, firstAxis == 1 ? 1 : 0, 0);
    Vec3<int32_t> const secondAxisUnit(0, secondAxis == 1 ? 1 : 0, secondAxis == 2 ? 1 : 0);
    int32_t const unbounded = static_cast<int32_t>(mClearanceCells + 1);
    Common::Container::Vector<WalkableCell>* const directOut = direct != nullptr ? direct->mOut : nullptr;
    if (directOut != nullptr) {
        // Room for a cube per column in each list, what most sectors come near (a floor; the
        // tops of the walls and ledges beside it): grown cube by cube from nothing, a list
        // would copy itself and take fresh blocks, touched page by page, many times. Bounded,
        // so that a vast sector of a few floors does not take room for a column of each.
        constexpr std::size_t MOST_RESERVED_CELLS = std::size_t(1) << 16;
        std::size_t const columns = std::min(
            static_cast<std::size_t>(openHigh[firstAxis] - openLow[firstAxis] + 1) * spanB, MOST_RESERVED_CELLS);
        directOut->reserve(directOut->size() + columns);
        if (direct->mSteep != nullptr) {
            direct->mSteep->reserve(direct->mSteep->size() + columns);
        }
    }
    for (; bandFirst <= openHigh[firstAxis]; bandFirst += static_cast<int32_t>(bandRows)) {
        int32_t const bandLast = std::min(openHigh[firstAxis], bandFirst + static_cast<int32_t>(bandRows) - 1);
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
            RowOutline outline;
            AxisCells const& rows = axes[firstAxis];
            AxisCells const& across = axes[secondAxis];
            AxisCells const& along = axes[upAxis];
            for (int32_t a = std::max(firstA, bandFirst); a <= std::min(lastA, bandLast); ++a) {
                double const slabLow = rows.low(a);
                double const slabHigh = rows.high(a);
                ClipPolygon const* inRow = &triangle;
                // A plane of the row's slab that no corner lies beyond cuts nothing.
                bool const cutLow = slabLow > box.mLow[firstAxis];
                bool const cutHigh = slabHigh < box.mHigh[firstAxis];
                if (cutLow || cutHigh) {
                    clipToSlab(triangle, firstAxis, slabLow, slabHigh, cutLow, cutHigh, row);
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
                cellRange(across, rowLow, rowHigh, fromB, toB);
                if (fromB > toB) {
                    continue;
                }
                if (level) {
                    for (int32_t b = fromB; b <= toB; ++b) {
                        mark(a, b, firstU, lastU);
                    }
                    continue;
                }
                // Every column of the row meets its part, with an up range inside the row's.
                // When the row's range, widened by far more than the rounding of a crossing,
                // lies inside one cube's interval and meets no other's, every column reaches
                // that cube alone: the ranges of the columns are not needed.
                double const slack = (std::fabs(rowBottom) + std::fabs(rowTop) + 1.0) * 1e-12;
                int32_t rowFirst = 0;
                int32_t rowLast = 0;
                cellRange(along, rowBottom - slack, rowTop + slack, rowFirst, rowLast);
                if (rowFirst > rowLast) {
                    continue;
                }
                if (rowFirst == rowLast && along.low(rowFirst) <= rowBottom - slack &&
                    along.high(rowFirst) >= rowTop + slack) {
                    for (int32_t b = fromB; b <= toB; ++b) {
                        mark(a, b, rowFirst, rowLast);
                    }
                    continue;
                }
                // Otherwise a column's cubes are among the row's few: they are settled from
                // the row's ends inwards.
                bool const few = rowLast - rowFirst < 4;
                readOutline(*inRow, secondAxis, upAxis, outline);
                for (int32_t b = fromB; b <= toB; ++b) {
                    double const columnLow = across.low(b);
                    double const columnHigh = across.high(b);
                    double low = rowBottom;
                    double high = rowTop;
                    // A column that holds the whole row's part has the row's up range.
                    if ((columnLow > rowLow || columnHigh < rowHigh) &&
                        !upRangeInSlab(outline, columnLow, columnHigh, low, high)) {
                        continue;
                    }
                    int32_t first = rowFirst;
                    int32_t last = rowLast;
                    if (few) {
                        while (first <= last && along.high(first) < low) {
                            ++first;
                        }
                        while (last >= first && along.low(last) > high) {
                            --last;
                        }
                    } else {
                        cellRange(along, low, high, first, last);
                    }
                    mark(a, b, first, last);
                }
            }
        }
        // The band's leaves column by column, each column from the top down, with the gap to the
        // next leaf above as their clearance (the scan's limit where none lies within it).
        std::size_t const bandSpan = static_cast<std::size_t>(bandLast - bandFirst + 1);
        Vec3<int32_t> const bandCorner = firstAxisUnit * bandFirst +
                                         secondAxisUnit * openLow[secondAxis] + upAxisUnit * openLow[upAxis];
        for (std::size_t a = 0; a < bandSpan; ++a) {
            for (std::size_t b = 0; b < spanB; ++b) {
                Reach const reach = reached[a * spanB + b];
                if (reach.mHigh < reach.mLow) {
                    continue;
                }
                std::size_t const column = (a * spanB + b) * spanU;
                uint8_t* const cells = state.data() + column;
                int32_t above = -1;  // the up index of the last leaf met, going down
                // The column's cell at up index 0; a leaf's cell is it plus its up index along
                // up. (Made from an array indexed by axis, it would be read back from separate
                // stores of its parts, which stalls.)
                Vec3<int32_t> const columnCell = bandCorner + firstAxisUnit * static_cast<int32_t>(a) +
                                                 secondAxisUnit * static_cast<int32_t>(b);
                auto const emit = [&](int32_t u) __attribute__((always_inline)) {
                    uint8_t const cell = cells[u];
                    // The next band reuses the grid: every marked cube of the column is read
                    // here, and cleared as it is read.
                    cells[u] = 0;
                    int64_t const gap = above < 0 ? INT64_MAX : std::abs(static_cast<int64_t>(above) - u) - 1;
                    above = u;
                    int32_t const room = gap <= mClearanceCells ? static_cast<int32_t>(gap) : unbounded;
                    if (directOut != nullptr) {
                        // As collectCells lists the leaf; a cube under another (most of a wall)
                        // is done with at once.
                        if (gap != 0) {
                            bool const walkable = (cell & ACCEPTED) != 0;
                            // The surface is read only where ACCEPTED set it.
                            direct->take(columnCell + upAxisUnit * u, walkable,
                                         walkable ? surface[column + static_cast<std::size_t>(u)].mID : 0, room);
                        }
                        return;
                    }
                    Octant leaf;
                    if ((cell & ACCEPTED) != 0) {
                        leaf.mFlags |= OCTANT_WALKABLE;
                        leaf.mSurfaceTypeID = surface[column + static_cast<std::size_t>(u)].mID;
                    }
                    mLeaves.push_back(leaf);
                    mLeafCells.push_back(columnCell + upAxisUnit * u);
                    mLeafClearances.push_back(room);
                };
                // Between a floor and the ceiling above it the column is empty: it is read eight
                // cubes at a time, and the next marked cube of a word found from its bits. Inside
                // a wall every cube lies right under another: without leaves, eight such cubes
                // give nothing and are cleared at once.
                bool const skipBuried = directOut != nullptr;
                if (upStep > 0) {
                    int32_t u = reach.mHigh;
                    while (u >= reach.mLow) {
                        if (u - 7 < reach.mLow) {
                            if (cells[u] != 0) {
                                emit(u);
                            }
                            --u;
                            continue;
                        }
                        uint64_t word = 0;
                        std::memcpy(&word, cells + (u - 7), sizeof(word));
                        if (word == 0) {
                            u -= 8;
                            continue;
                        }
                        if (skipBuried && above == u + 1 && noByteClear(word)) {
                            std::memset(cells + (u - 7), 0, sizeof(word));
                            above = u - 7;
                            u -= 8;
                            continue;
                        }
                        // The highest marked byte of the word (bytes in memory order).
                        u = u - 7 + (63 - __builtin_clzll(le64(word))) / 8;
                        emit(u);
                        --u;
                    }
                } else {
                    int32_t u = reach.mLow;
                    while (u <= reach.mHigh) {
                        if (u + 7 > reach.mHigh) {
                            if (cells[u] != 0) {
                                emit(u);
                            }
                            ++u;
                            continue;
                        }
                        uint64_t word = 0;
                        std::memcpy(&word, cells + u, sizeof(word));
                        if (word == 0) {
                            u += 8;
                            continue;
                        }
                        if (skipBuried && above == u - 1 && noByteClear(word)) {
                            std::memset(cells + u, 0, sizeof(word));
                            above = u + 7;
                            u += 8;
                            continue;
                        }
                        u += __builtin_ctzll(le64(word)) / 8;
                        emit(u);
                        ++u;
                    }
                }
                reached[a * spanB + b] = Reach{INT32_MAX, -1};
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
    collectCells(lists, numLists, sectorBox, mainAxis, out, nullptr, true);
}

void NavMeshOctree::buildCells(SectorTriangleList const* lists, uint32_t numLists,
                               Common::Geom::AABB3D<float> const& sectorBox, int32_t mainAxis,
                               Common::Container::Vector<WalkableCell>& out,
                               Common::Container::Vector<WalkableCell>& steep) {
    collectCells(lists, numLists, sectorBox, mainAxis, out, &steep, true);
}

void NavMeshOctree::buildCellsWithoutLeaves(SectorTriangleList const* lists, uint32_t numLists,
                                            Common::Geom::AABB3D<float> const& sectorBox, int32_t mainAxis,
                                            Common::Container::Vector<WalkableCell>& out,
                                            Common::Container::Vector<WalkableCell>& steep,
                                            Common::Container::Vector<Vec3<float>>* corners) {
    collectCells(lists, numLists, sectorBox, mainAxis, out, &steep, false, corners);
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
                                 Common::Container::Vector<WalkableCell>* steep, bool keepLeaves,
                                 Common::Container::Vector<Vec3<float>>* corners) {
    if (!setUp(lists, numLists, sectorBox, mainAxis, corners)) {
        return;
    }
    std::size_t const outBefore = out.size();
    std::size_t const steepBefore = steep != nullptr ? steep->size() : 0;
    RoomClasses classes(*this);
    CellLists const direct{&out, steep, &classes};
    mVerdictOnce = true;
    bool const columns = rasteriseColumns(keepLeaves ? nullptr : &direct);
    if (!columns) {
        voxelise();
    }
    mVerdictOnce = false;
    if (columns && !keepLeaves) {
        // The cubes went out as the pass read them: a cancelled pass takes them back.
        if (wasCancelled()) {
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(outBefore), out.end());
            if (steep != nullptr) {
                steep->erase(steep->begin() + static_cast<std::ptrdiff_t>(steepBefore), steep->end());
            }
        }
        return;
    }
    if (mLeaves.size() == 0 || wasCancelled()) {
        return;
    }
    // The triangles and the subdivision's lists are done with: freed before the columns are
    // made, so that the build's peak does not hold both.
    releaseTriangles();
    uint32_t const numLeaves = mLeaves.size();
    // The columns' pass noted the cells and clearances; the tree's leaves give them here.
    if (mLeafCells.size() != numLeaves) {
        CollectCells collect(mLeafCells);
        traverseLeaves(collect);
    }
    Common::Container::SegmentVector<Vec3<int32_t>, LEAF_CELL_SEGMENT_SIZE> const& cells = mLeafCells;
    if (wasCancelled() || cells.size() != numLeaves) {
        return;
    }

    int32_t const unbounded = static_cast<int32_t>(mClearanceCells + 1);
    Common::Container::SegmentVector<int32_t, LEAF_CELL_SEGMENT_SIZE>& clearances = mLeafClearances;
    if (clearances.size() != numLeaves) {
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
        for (uint32_t i = 0; i < numLeaves; ++i) {
            Vec3<int32_t> const& cell = cells[i];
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
        for (uint32_t i = 0; i < numLeaves; ++i) {
            ++columnStart[columnOf(cells[i]) + 1];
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
        for (uint32_t i = 0; i < numLeaves; ++i) {
            clearances.push_back(unbounded);
        }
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

    // The leaves, their cells and clearances are read a block of LEAF_CELL_SEGMENT_SIZE at a
    // time: a block starts a segment of each (mLeaves' segments hold whole blocks), so its
    // entries lie one after another and are read through plain pointers.
    static_assert(SEGMENT_SIZE % LEAF_CELL_SEGMENT_SIZE == 0, "a leaf segment holds whole blocks");
    auto const forEachBlock = [&](auto const& visit) {
        for (uint32_t first = 0; first < numLeaves; first += LEAF_CELL_SEGMENT_SIZE) {
            uint32_t const count = std::min(numLeaves - first, LEAF_CELL_SEGMENT_SIZE);
            visit(&mLeaves[first], &cells[first], &clearances[first], count);
        }
    };
    // Room first for every cube with some room above it, which bounds what each list gains:
    // grown cube by cube, the lists would copy themselves and take fresh blocks many times.
    std::size_t roomy[2] = {0, 0};  // not walkable, walkable
    forEachBlock([&](Octant const* leaves, Vec3<int32_t> const*, int32_t const* room, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            roomy[(leaves[i].mFlags & OCTANT_WALKABLE) != 0 ? 1 : 0] += room[i] != 0 ? 1 : 0;
        }
    });
    out.reserve(out.size() + roomy[1]);
    if (steep != nullptr) {
        steep->reserve(steep->size() + roomy[0]);
    }
    // As the neighbour pass: no room right above, or room of no class, is not walkable.
    forEachBlock([&](Octant const* leaves, Vec3<int32_t> const* cellOf, int32_t const* room, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            direct.take(cellOf[i], (leaves[i].mFlags & OCTANT_WALKABLE) != 0, leaves[i].mSurfaceTypeID, room[i]);
        }
    });
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
