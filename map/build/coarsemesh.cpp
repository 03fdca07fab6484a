// The coarse mesh of one sector: regions grown across low rises, their outlines traced and
// thinned, cut into triangles and merged into convex nodes whose corners carry their heights.

#include "build/coarsemesh.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/indexedsurfacepolygon.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include "build/convexpieces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
// "Other side" codes of a border edge beyond the region numbers: a wall or drop, and the
// four sides of the sector (each its own, so that a sector's corner stays a corner).
constexpr uint32_t WALL = 0xFFFFFFF0;
constexpr uint32_t SECTOR_SIDE = 0xFFFFFFF1;  // + side 0 to 3

// Plane directions on the column grid: +x, +y, -x, -y (counter-clockwise).
constexpr int32_t DX[4] = {1, 0, -1, 0};
constexpr int32_t DY[4] = {0, 1, 0, -1};

struct Point {
    int64_t mX;
    int64_t mY;
    bool operator==(Point const& o) const { return mX == o.mX && mY == o.mY; }
    bool operator!=(Point const& o) const { return !(*this == o); }
};

int64_t orient(Point const& a, Point const& b, Point const& c) {
    return (b.mX - a.mX) * (c.mY - a.mY) - (b.mY - a.mY) * (c.mX - a.mX);
}

int64_t dot(Point const& a, Point const& b, Point const& c) {
    return (b.mX - a.mX) * (c.mX - b.mX) + (b.mY - a.mY) * (c.mY - b.mY);
}

// Rings of more corners than this are clipped with their corners filed in a grid.
constexpr uint32_t GRID_CORNERS = 48;

// Whether the point of weights n1 / det and n2 / det (det not 0) lies inside or on a
// triangle, with a slack of 1e-9 on each weight. Most points lie well inside or well
// outside: the quotients' signs and sum are told apart from the numerators with a margin
// far above the rounding of a quotient and a sum, which decides alike; the weights are
// formed only near the triangle's sides. `sign` is det's sign, 1 or -1.
bool insideWeights(double n1, double n2, double det, double sign) {
    double const m1 = sign * n1;
    double const m2 = sign * n2;
    double const d = sign * det;
    if (m1 >= 0.0 && m2 >= 0.0 && m1 + m2 <= 0.999 * d) {
        return true;
    }
    if (m1 < -1e-3 * d || m2 < -1e-3 * d || m1 + m2 > 1.001 * d) {
        return false;
    }
    double const w1 = n1 / det;
    double const w2 = n2 / det;
    return !(w1 < -1e-9 || w2 < -1e-9 || w1 + w2 > 1.0 + 1e-9);
}

// A walkable triangle over the column grid, for placeFloor: its corners in cubes along
// right and forward (from the grid's first column) and up, its plane u = u0 + gr (r - r0) +
// gf (f - f0), its box and the columns the box reaches.
struct FloorTriangle {
    double mR[3];
    double mF[3];
    double mU[3];
    /// The sides from corner 0 (mR[1] - mR[0] and so on), worked out once for every point.
    double mR1;
    double mR2;
    double mF1;
    double mF2;
    double mDet;
    double mDetSign;
    double mGr;
    double mGf;
    double mLowR;
    double mHighR;
    double mLowF;
    double mHighF;
    /// How far the spans of a row are widened: far beyond the weights' slack and the rounding.
    double mWiden;
    int32_t mX0;
    int32_t mX1;
    int32_t mY0;
    int32_t mY1;

    /// Widens [`low`, `high`] to where the line at forward `row` meets the triangle's sides
    /// (unwidened): the points of that line over the triangle lie within it, widened.
    void rowSpan(double row, double& low, double& high) const {
        for (int k = 0; k < 3; ++k) {
            int const l = (k + 1) % 3;
            double const fLow = std::min(mF[k], mF[l]);
            double const fHigh = std::max(mF[k], mF[l]);
            if (!(row >= fLow - mWiden && row <= fHigh + mWiden)) {
                continue;
            }
            if (fHigh - fLow > mWiden) {
                double const along = std::min(1.0, std::max(0.0, (row - mF[k]) / (mF[l] - mF[k])));
                double const cross = mR[k] + (mR[l] - mR[k]) * along;
                low = std::min(low, cross);
                high = std::max(high, cross);
            } else {
                low = std::min(low, std::min(mR[k], mR[l]));
                high = std::max(high, std::max(mR[k], mR[l]));
            }
        }
    }

    /// Whether point (`px`, `py`) lies inside (or on) the triangle, whichever way it turns.
    bool over(double px, double py) const {
        return insideWeights((px - mR[0]) * mF2 - mR2 * (py - mF[0]), mR1 * (py - mF[0]) - (px - mR[0]) * mF1, mDet,
                             mDetSign);
    }
};

// Whether p lies on segment ab strictly between its ends (a, b, p collinear given).
bool strictlyBetween(Point const& a, Point const& b, Point const& p) {
    if (p == a || p == b) {
        return false;
    }
    return std::min(a.mX, b.mX) <= p.mX && p.mX <= std::max(a.mX, b.mX) && std::min(a.mY, b.mY) <= p.mY &&
           p.mY <= std::max(a.mY, b.mY);
}

// Whether segments ab and cd share a point other than a common end.
bool segmentsMeet(Point const& a, Point const& b, Point const& c, Point const& d) {
    int64_t const o1 = orient(a, b, c);
    int64_t const o2 = orient(a, b, d);
    int64_t const o3 = orient(c, d, a);
    int64_t const o4 = orient(c, d, b);
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) {
        return true;
    }
    if ((o1 == 0 && strictlyBetween(a, b, c)) || (o2 == 0 && strictlyBetween(a, b, d)) ||
        (o3 == 0 && strictlyBetween(c, d, a)) || (o4 == 0 && strictlyBetween(c, d, b))) {
        return true;
    }
    // The same segment twice.
    return (a == c && b == d) || (a == d && b == c);
}

int64_t twiceArea(CallArray<Point> const& ring) {
    int64_t sum = 0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        Point const& p = ring[i];
        Point const& q = ring[(i + 1) % n];
        sum += p.mX * q.mY - q.mX * p.mY;
    }
    return sum;
}

// Whether p lies strictly inside the ring (crossing count; p on no edge of it).
bool insideRing(CallArray<Point> const& ring, Point const& p) {
    bool inside = false;
    for (std::size_t i = 0, n = ring.size(), j = n - 1; i < n; j = i++) {
        Point const& a = ring[i];
        Point const& b = ring[j];
        if ((a.mY > p.mY) != (b.mY > p.mY)) {
            // x of the edge at p.mY compared with p.mX, without division.
            int64_t const lhs = (p.mX - a.mX) * (b.mY - a.mY);
            int64_t const rhs = (b.mX - a.mX) * (p.mY - a.mY);
            if ((b.mY - a.mY > 0) ? lhs < rhs : lhs > rhs) {
                inside = !inside;
            }
        }
    }
    return inside;
}

}  // namespace

/// One build call's state.
class CoarseMeshWork {
public:
    CoarseMeshWork(Common::Memory::Allocator* allocator, CancelWatch& watch, CoarseMesh::Frame const& frame,
                   int32_t stepCells, Vec3<float> const* floor, uint32_t numFloorTriangles, float floorStep,
                   Common::Container::Vector<NavMeshOctree::WalkableCell> const* steep)
        : mAlloc(allocator),
          mWatch(watch),
          mFrame(frame),
          mAxes(frame),
          mStep(stepCells),
          mFloorStep(floorStep),
          mRiseTolerance(std::max(static_cast<double>(CoarseMesh::SIMPLIFY_TOLERANCE),
                                  static_cast<double>(stepCells) / CoarseMesh::SIMPLIFY_RISE_STEPS)),
          mFloorTriangles(floor),
          mNumFloorTriangles(numFloorTriangles),
          mSteep(steep),
          mSpans(CallAllocator(allocator)),
          mSpanFloor(CallAllocator(allocator)),
          mColumnBare(CallAllocator(allocator)),
          mBareSpans(CallAllocator(allocator)),
          mColumnStart(CallAllocator(allocator)),
          mLinks(CallAllocator(allocator)),
          mOwner(CallAllocator(allocator)),
          mOwnerSpan(CallAllocator(allocator)),
          mRegionStart(CallAllocator(allocator)),
          mMembers(CallAllocator(allocator)),
          mMemberSides(CallAllocator(allocator)),
          mRegionClass(CallAllocator(allocator)),
          mRegionSurface(CallAllocator(allocator)),
          mRaw(CallAllocator(allocator)),
          mCellFallback(CallAllocator(allocator)),
          mNodeRegion(CallAllocator(allocator)) {}

    bool run(Common::Container::Vector<NavMeshOctree::WalkableCell> const& cells, IndexedSurfacePolygonSet& out);
    /// The region of each node emitted by run and every region's cube centres, into `ground`.
    void ground(CoarseMesh::Ground& ground) const;

private:
    struct Span {
        // Left unset: run writes every span of its array, which would otherwise be zeroed first.
        Span() {}
        int32_t mHeight;  ///< along up, in cubes
        uint32_t mColumn;
        uint32_t mClass;
        uint16_t mSurface;
        uint32_t mRegion;
        int32_t mX;  ///< the column's place on the grid (mColumn's), kept to spare a division
        int32_t mY;
        bool mSteep;  ///< holds no walkable triangle: kept only where it bridges a crease
    };
    // The floor a cube stands for, where the walkable triangles say: its height (in cubes on
    // the up lattice) above the column's centre and its slope along right and forward, from
    // a triangle over the centre (mFrom CENTRE) or, failing that, over a point a quarter cube
    // off it (QUARTER), or else one that only grazes the column (GRAZING), the plane of
    // either carried to the centre.
    struct SpanFloor {
        static constexpr uint8_t NONE_FOUND = 0;
        static constexpr uint8_t GRAZING = 1;
        static constexpr uint8_t QUARTER = 2;
        static constexpr uint8_t CENTRE = 3;
        float mHeight;
        float mRight;
        float mForward;
        uint8_t mFrom;
    };
    // A border edge of a region: from corner (x, y) to the next corner counter-clockwise.
    struct Edge {
        uint64_t mStartKey;
        int32_t mX0, mY0, mX1, mY1;
        uint32_t mOther;
        bool mUsed;
    };
    // A run between two kept corners, named by its first two corners and its two sides in
    // one orientation, so that both regions along it find the same entry.
    struct RunKey {
        uint64_t mFirst;
        uint64_t mSecond;
        uint32_t mSideA;
        uint32_t mSideB;
        bool operator<(RunKey const& o) const {
            if (mFirst != o.mFirst) return mFirst < o.mFirst;
            if (mSecond != o.mSecond) return mSecond < o.mSecond;
            if (mSideA != o.mSideA) return mSideA < o.mSideA;
            return mSideB < o.mSideB;
        }
        bool operator==(RunKey const& o) const {
            return mFirst == o.mFirst && mSecond == o.mSecond && mSideA == o.mSideA && mSideB == o.mSideB;
        }
    };
    // A loop of a region: lattice corners and, per corner, the side of its outgoing edge.
    struct Loop {
        CallArray<Point> mPoints;
        CallArray<uint32_t> mOther;
        explicit Loop(Common::Memory::Allocator* a) : mPoints(CallAllocator(a)), mOther(CallAllocator(a)) {}
    };

    // --- columns and links ---
    bool inGrid(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < mWidth && y < mDepth; }
    uint32_t columnOf(int32_t x, int32_t y) const { return static_cast<uint32_t>(y) * mWidth + static_cast<uint32_t>(x); }
    int32_t columnX(uint32_t c) const { return static_cast<int32_t>(c % static_cast<uint32_t>(mWidth)); }
    int32_t columnY(uint32_t c) const { return static_cast<int32_t>(c / static_cast<uint32_t>(mWidth)); }
    /// Of the spans [`low`, `end`) of the column beside span `span` along direction `d`, the
    /// one nearest in height within the step, or one cube more where their floors meet within
    /// it (floorsMeetWithinStep), the first of equals; NONE if none. Asked for a column's
    /// spans in order, `low` is left past those too low for the next.
    uint32_t nearestAmong(uint32_t span, uint32_t& low, uint32_t end, int32_t d) const;
    /// Whether the floors of span `span` and span `next` (in the column beside it along
    /// direction `d`) lie within mFloorStep of each other at both corners of their side.
    bool floorsMeetWithinStep(uint32_t span, uint32_t next, int32_t d) const;
    void makeLinks();
    /// The span beside `span` along `d` within the step of it, walkable or steep as `steep`
    /// says, the nearest in height; NONE if none.
    uint32_t besideWithinStep(uint32_t span, int32_t d, bool steep) const;
    /// The floor's height (in cubes on the up lattice) at the centre of span `span`'s column.
    double floorAtCentre(uint32_t span) const;
    /// Keeps the steep spans that bridge a crease (CoarseMesh::setCreases), with a floor
    /// from one end's to the other's, and drops the others.
    void bridgeCreases();
    uint32_t link(uint32_t span, int32_t d) const { return mLinks[4 * span + static_cast<uint32_t>(d)]; }

    // --- regions ---
    void growRegions();
    /// Grows region `id` from span `seed` into `members` (room for every span), in the order
    /// reached; their count.
    uint32_t growRegion(uint32_t seed, uint32_t id, uint32_t* members);
    void removePinches(uint32_t seed, uint32_t id, CallArray<uint32_t>& members);
    /// Where column (x, y) lies in mOwner and mOwnerSpan, whose border of one column all
    /// round (for x and y from -1 to mWidth and mDepth) belongs to no region: a neighbour's
    /// owner is read without a test of the grid's bounds.
    uint32_t ownerIndex(int32_t x, int32_t y) const {
        return static_cast<uint32_t>(y + 1) * static_cast<uint32_t>(mWidth + 2) + static_cast<uint32_t>(x + 1);
    }
    uint32_t sideOf(uint32_t span, int32_t d) const;

    // --- floor ---
    void placeFloor();
    /// Keeps mColumnBare at 1 only for the columns that hold a walkable span without a floor
    /// (mBareSpans), and notes per row in `rows` how many there are and the first and last;
    /// whether there are any.
    struct BareRow {
        uint32_t mCount;
        int32_t mFirst;
        int32_t mLast;
    };
    bool markBare(CallArray<BareRow>& rows);
    /// Offers the floor of triangle `t` at point (`px`, `py`), over it as `from` says, to the
    /// spans of column `c` (at `x`, `y`) it may stand for: a span takes it within its height
    /// window where it comes from nearer the centre than the span's floor, or as near and higher.
    void offerFloor(FloorTriangle const& t, uint32_t c, int32_t x, int32_t y, double px, double py, uint8_t from);
    /// World point `p` in cubes from the lattice's first centre along each world axis (x, y,
    /// z), into `cubes`: whole numbers at the cubes' centres.
    void cubeOffsets(Vec3<float> const& p, double (&cubes)[3]) const;
    /// Along `direction` (a unit axis of the lattice), the lattice coordinate of the point
    /// whose cubeOffsets are `cubes`.
    static double latticeCoordinate(double const (&cubes)[3], Vec3<int32_t> const& direction) {
        return static_cast<double>(direction.mX) * cubes[0] + static_cast<double>(direction.mY) * cubes[1] +
               static_cast<double>(direction.mZ) * cubes[2];
    }
    /// The height (in cubes on the up lattice) at corner (`cx`, `cy`) of the floor that span
    /// `span` stands for: its floor's plane there, else its cube's top.
    double spanHeightAt(uint32_t span, int32_t cx, int32_t cy) const;

    // --- outlines ---
    void traceLoops(uint32_t region, CallArray<Loop>& loops) const;
    // The cubes whose heights a corner takes: the region's around it and those joined to
    // them among its four columns, link after link; at most MOST_CORNER_CUBES, their count.
    static constexpr uint32_t MOST_CORNER_CUBES = 16;
    uint32_t cornerCubes(uint32_t region, int32_t cx, int32_t cy, uint32_t* found) const;
    // The mean of those cubes' tops: the height the outline is thinned and the nodes merged
    // by, in whole and half cubes.
    float cornerHeight(uint32_t region, int32_t cx, int32_t cy) const;
    // The mean of those cubes' floors at the corner (spanHeightAt): the height the corner is
    // written with.
    float cornerFloorHeight(uint32_t region, int32_t cx, int32_t cy) const;
    uint64_t cornerKey(Point const& p) const {
        return static_cast<uint64_t>(p.mY) * static_cast<uint64_t>(mWidth + 1) + static_cast<uint64_t>(p.mX);
    }
    void thinLoop(uint32_t region, Loop const& loop, CallArray<float> const& heights, CallArray<Point>& kept,
                  CallArray<RunKey>* runs) const;
    bool isRaw(RunKey const& key) const { return std::binary_search(mRaw.begin(), mRaw.end(), key); }
    // Keeps in `keep` the corners of points[first, last] that a chord would leave further
    // than the tolerance (in the plane or in height) and, for `keepSide` +1 (-1), every
    // corner to the left (right) of its chord.
    void douglasPeucker(CallArray<Point> const& points, CallArray<float> const& heights, uint32_t first,
                        uint32_t last, int32_t keepSide, CallArray<uint8_t>& keep) const;

    // --- convex nodes ---
    struct Polygon;
    bool regionPolygons(uint32_t region, bool fallback, IndexedSurfacePolygonSet& out, bool& failed,
                        CallArray<RunKey>& runs);
    bool triangulate(CallArray<Point> const& ring, CallArray<uint32_t> const& ids, CallArray<uint32_t>& triangles,
                     CallArray<uint32_t>& straight);
    void mergeAndEmit(CallArray<Point> const& points, CallArray<uint32_t> const& triangles, CallArray<uint32_t> const& straight, uint32_t region,
                      IndexedSurfacePolygonSet& out);
    Vec3<float> worldPoint(Point const& p, float height) const;
    /// The world point at (`right`, `forward`, `up`) cubes on the cube centres' lattice.
    Vec3<float> latticePoint(double right, double forward, double up) const;

    // What one pass of run made of each region, for the next pass to take over.
    struct Reuse {
        static constexpr uint8_t NOT_MADE = 0;  ///< failed
        static constexpr uint8_t THINNED = 1;
        static constexpr uint8_t CUBES = 2;
        /// Per region: its vertices and polygons (begin, end) in mOut and its runs (begin,
        /// end) in mRuns.
        static constexpr uint32_t FIELDS = 6;
        CallArray<uint8_t> mMode;
        CallArray<uint32_t> mRange;
        CallArray<RunKey> mRuns;
        CallArray<uint8_t> mRunWasRaw;  ///< per run, whether it was kept raw
        IndexedSurfacePolygonSet mOut;
        Reuse(uint32_t numRegions, Common::Memory::Allocator* a,
              Common::SharedPtr<Common::Memory::Allocator> const& setAllocator)
            : mMode(numRegions, NOT_MADE, CallAllocator(a)),
              mRange(FIELDS * static_cast<std::size_t>(numRegions), 0, CallAllocator(a)),
              mRuns(CallAllocator(a)),
              mRunWasRaw(CallAllocator(a)),
              mOut(setAllocator) {}
    };
    bool runsUnchanged(Reuse const& last, uint32_t region) const;
    void takeOver(Reuse& last, Reuse& made, uint32_t region, IndexedSurfacePolygonSet& out, std::size_t firstVertex,
                  std::size_t firstPolygon);

    // The frame's axes and box corner by component, for latticePoint (a point per cube).
    struct Axes {
        int32_t mRight[3];
        int32_t mForward[3];
        int32_t mUp[3];
        float mBase[3];
        double mHalf;
        explicit Axes(CoarseMesh::Frame const& f)
            : mRight{f.mRight.mX, f.mRight.mY, f.mRight.mZ},
              mForward{f.mForward.mX, f.mForward.mY, f.mForward.mZ},
              mUp{f.mUp.mX, f.mUp.mY, f.mUp.mZ},
              mBase{f.mBoxMin.mX, f.mBoxMin.mY, f.mBoxMin.mZ},
              mHalf(static_cast<double>(f.mCubeSize) * 0.5) {}
    };

    Common::Memory::Allocator* mAlloc;
    CancelWatch& mWatch;
    CoarseMesh::Frame const& mFrame;
    Axes const mAxes;
    int32_t const mStep;
    float const mFloorStep;  ///< the step in cubes, unrounded; below 0 when not given
    double const mRiseTolerance;  ///< of a thinned outline's height from the cube border's, in cubes
    int32_t mMinRight = 0;
    int32_t mMinForward = 0;
    int32_t mWidth = 0;
    int32_t mDepth = 0;
    Vec3<float> const* mFloorTriangles;  ///< world corners, three per walkable triangle
    uint32_t mNumFloorTriangles;
    Common::Container::Vector<NavMeshOctree::WalkableCell> const* mSteep;
    CallArray<Span> mSpans;
    CallArray<SpanFloor> mSpanFloor;  ///< per span
    /// Per column, while placeFloor runs: 1 where a walkable span had no floor when last
    /// marked (markBare), so that every triangle of a round reaches the same columns.
    CallArray<uint8_t> mColumnBare;
    /// Per column, while placeFloor runs: its walkable spans without a floor so far, kept by
    /// offerFloor as they get one.
    CallArray<uint32_t> mBareSpans;
    CallArray<uint32_t> mColumnStart;
    CallArray<uint32_t> mLinks;
    CallArray<uint32_t> mOwner;      ///< per column and its border (ownerIndex), while regions grow
    CallArray<uint32_t> mOwnerSpan;  ///< likewise
    CallArray<uint32_t> mRegionStart;
    CallArray<uint32_t> mMembers;
    /// Per member: bit d set where its side along direction d is on the region's border.
    CallArray<uint8_t> mMemberSides;
    CallArray<uint32_t> mRegionClass;
    CallArray<uint16_t> mRegionSurface;
    CallArray<RunKey> mRaw;
    CallArray<uint8_t> mCellFallback;
    CallArray<uint32_t> mNodeRegion;  ///< per node emitted
};

uint32_t CoarseMeshWork::nearestAmong(uint32_t span, uint32_t& low, uint32_t end, int32_t d) const {
    int32_t const height = mSpans[span].mHeight;
    int32_t const reach = mStep + 1;
    // The spans beside rise with their index, and so do the spans asked about: those too low
    // for this span are too low for the next, and the walk starts past them.
    while (low < end && mSpans[low].mHeight - height < -reach) {
        ++low;
    }
    uint32_t best = NONE;
    int32_t bestRise = 0;
    // Past the first one taken above the span none rises less.
    for (uint32_t t = low; t < end; ++t) {
        int32_t const offset = mSpans[t].mHeight - height;
        if (offset > reach || (best != NONE && offset >= bestRise)) {
            break;
        }
        int32_t const rise = std::abs(offset);
        if ((best == NONE || rise < bestRise) &&
            (rise <= mStep || (rise == reach && floorsMeetWithinStep(span, t, d)))) {
            best = t;
            bestRise = rise;
        }
    }
    return best;
}

bool CoarseMeshWork::floorsMeetWithinStep(uint32_t span, uint32_t next, int32_t d) const {
    // Cube tops one cube further apart than the step may stand for floors that meet within
    // it, where the step is not a whole number of cubes (a step below one cube above all):
    // the ground there is walked across, so the two cubes join. Were they left apart, the
    // two regions' outlines would be thinned each on its own and could overlap, while the
    // corners, on the floor, sit within the step of each other.
    if (mFloorStep < 0.0f || mSpanFloor.empty() || mSpanFloor[span].mFrom == SpanFloor::NONE_FOUND ||
        mSpanFloor[next].mFrom == SpanFloor::NONE_FOUND) {
        return false;
    }
    // The two corners of the side between the columns (corner (cx, cy) lies half a cube
    // before the centre of column (cx, cy)).
    int32_t const x = mSpans[span].mX;
    int32_t const y = mSpans[span].mY;
    int32_t const cx0 = x + (DX[d] > 0 ? 1 : 0);
    int32_t const cy0 = y + (DY[d] > 0 ? 1 : 0);
    int32_t const cx1 = DX[d] != 0 ? cx0 : x + 1;
    int32_t const cy1 = DY[d] != 0 ? cy0 : y + 1;
    double const limit = static_cast<double>(mFloorStep);
    return std::fabs(spanHeightAt(span, cx0, cy0) - spanHeightAt(next, cx0, cy0)) <= limit &&
           std::fabs(spanHeightAt(span, cx1, cy1) - spanHeightAt(next, cx1, cy1)) <= limit;
}

uint32_t CoarseMeshWork::besideWithinStep(uint32_t span, int32_t d, bool steep) const {
    Span const& s = mSpans[span];
    int32_t const x = s.mX + DX[d];
    int32_t const y = s.mY + DY[d];
    if (!inGrid(x, y)) {
        return NONE;
    }
    uint32_t const c = columnOf(x, y);
    // A wall's column holds dozens of steep spans, rising with their index, at most one per
    // height: from the span's height outward, the lower first of two as near, the first
    // taken is the least rise and the first of equals.
    Span const* const begin = mSpans.data() + mColumnStart[c];
    Span const* const end = mSpans.data() + mColumnStart[c + 1];
    Span const* above = std::partition_point(begin, end, [&](Span const& t) { return t.mHeight < s.mHeight; });
    Span const* below = above;
    for (;;) {
        int32_t const riseBelow = below != begin ? s.mHeight - (below - 1)->mHeight : mStep + 1;
        int32_t const riseAbove = above != end ? above->mHeight - s.mHeight : mStep + 1;
        if (riseBelow > mStep && riseAbove > mStep) {
            return NONE;
        }
        Span const* const t = riseBelow <= riseAbove ? --below : above++;
        if (t->mSteep == steep) {
            return static_cast<uint32_t>(t - mSpans.data());
        }
    }
}

double CoarseMeshWork::floorAtCentre(uint32_t span) const {
    if (mSpanFloor.empty() || mSpanFloor[span].mFrom == SpanFloor::NONE_FOUND) {
        return static_cast<double>(mSpans[span].mHeight) + 0.5;
    }
    return static_cast<double>(mSpanFloor[span].mHeight);
}

void CoarseMeshWork::bridgeCreases() {
    // Rough ground folds into creases of steep triangles a cube or two wide between patches
    // of floor whose heights differ by less than a step: the floor is walked across them in
    // one stride, yet their cubes are not walkable, and the patches would meet only where the
    // creases end, through gaps narrower than a walker. Each steep cube is judged on its own
    // against the walkable cubes alone, so the verdict does not depend on the order.
    uint32_t const n = static_cast<uint32_t>(mSpans.size());
    CallArray<uint8_t> keep(n, 1, CallAllocator(mAlloc));
    // The steep spans kept, in order. Their bridged floors go straight to mSpanFloor (where
    // there is one), in which steep spans have none and which is read here for walkable
    // spans only.
    CallArray<uint32_t> bridging{CallAllocator(mAlloc)};
    bool const withFloor = !mSpanFloor.empty();
    // Per column, its highest walkable span's height. A crease's ends lie one or two columns
    // away on either side, and it stands no higher than a cube over the higher of them: most
    // steep spans (a wall's, dozens a column) fail that at once, before the walk to the ends.
    constexpr int32_t NO_FLOOR = std::numeric_limits<int32_t>::min();
    uint32_t const numColumns = static_cast<uint32_t>(mColumnStart.size() - 1);
    CallArray<int32_t> highestFloor(numColumns, NO_FLOOR, CallAllocator(mAlloc));
    // The steep spans, in order (of column, then height); each stays only where it bridges a
    // crease (below). Most ground holds few: the walk goes over them alone.
    CallArray<uint32_t> steep{CallAllocator(mAlloc)};
    for (uint32_t t = 0; t < n; ++t) {
        Span const& span = mSpans[t];
        if (span.mSteep) {
            steep.push_back(t);
            keep[t] = 0;
        } else {
            // A column's spans rise with their index: its last walkable one is the highest.
            highestFloor[span.mColumn] = span.mHeight;
        }
    }
    auto const floorAlong = [&](int32_t x, int32_t y, int32_t d, int32_t k) {
        int32_t const nx = x + k * DX[d];
        int32_t const ny = y + k * DY[d];
        return inGrid(nx, ny) ? highestFloor[columnOf(nx, ny)] : NO_FLOOR;
    };
    // The highest a crease may stand along each axis depends on its column alone: worked out
    // once per column, not once for each of a wall's spans. A column's spans rise with their
    // index, so past the first steep one above both, none can bridge.
    bool reachable[2] = {false, false};
    int32_t highest[2] = {0, 0};
    int32_t tallest = NO_FLOOR;
    uint32_t col = NONE;
    for (uint32_t const c : steep) {
        if (mSpans[c].mColumn != col) {
            col = mSpans[c].mColumn;
            tallest = NO_FLOOR;
            int32_t const cx = columnX(col);
            int32_t const cy = columnY(col);
            for (int32_t axis = 0; axis < 2; ++axis) {
                int32_t const ahead = std::max(floorAlong(cx, cy, axis, 1), floorAlong(cx, cy, axis, 2));
                int32_t const behind =
                    std::max(floorAlong(cx, cy, axis + 2, 1), floorAlong(cx, cy, axis + 2, 2));
                reachable[axis] = ahead != NO_FLOOR && behind != NO_FLOOR;
                highest[axis] = reachable[axis] ? std::max(ahead, behind) + 1 : 0;
                tallest = reachable[axis] ? std::max(tallest, highest[axis]) : tallest;
            }
        }
        if (mSpans[c].mHeight > tallest) {
            continue;
        }
        double bestDrop = 0.0;
        for (int32_t axis = 0; axis < 2; ++axis) {
            if (!reachable[axis] || mSpans[c].mHeight > highest[axis]) {
                continue;
            }
            uint32_t ends[2] = {NONE, NONE};
            int32_t distance[2] = {0, 0};
            int32_t cubes = 1;
            for (int32_t side = 0; side < 2; ++side) {
                int32_t const d = axis + 2 * side;
                uint32_t at = c;
                for (;;) {
                    ++distance[side];
                    uint32_t const floor = besideWithinStep(at, d, false);
                    if (floor != NONE) {
                        ends[side] = floor;
                        break;
                    }
                    uint32_t const next = besideWithinStep(at, d, true);
                    if (next == NONE || cubes == CoarseMesh::MOST_CREASE_CUBES) {
                        break;
                    }
                    ++cubes;
                    at = next;
                }
                if (ends[side] == NONE) {
                    break;
                }
            }
            if (ends[0] == NONE || ends[1] == NONE) {
                continue;
            }
            Span const& a = mSpans[ends[0]];
            Span const& b = mSpans[ends[1]];
            // A crease lies between its floors, never a wall standing above both; the cube
            // of the higher floor's rim may reach one cube higher than that floor's own.
            if (std::abs(a.mHeight - b.mHeight) > mStep || mSpans[c].mHeight > std::max(a.mHeight, b.mHeight) + 1 ||
                a.mSurface != b.mSurface) {
                continue;
            }
            double const floorA = floorAtCentre(ends[0]);
            double const floorB = floorAtCentre(ends[1]);
            double const drop = std::fabs(floorA - floorB);
            double const limit = mFloorStep >= 0.0f ? static_cast<double>(mFloorStep) : static_cast<double>(mStep);
            if (drop > limit || (keep[c] != 0 && drop >= bestDrop)) {
                continue;
            }
            // The floor runs straight from b's centre (behind, along -axis) to a's (ahead).
            double const slope = (floorA - floorB) / static_cast<double>(distance[0] + distance[1]);
            double const height = floorB + slope * static_cast<double>(distance[1]);
            if (withFloor) {
                mSpanFloor[c] = SpanFloor{static_cast<float>(height), axis == 0 ? static_cast<float>(slope) : 0.0f,
                                          axis == 1 ? static_cast<float>(slope) : 0.0f, SpanFloor::QUARTER};
            }
            mSpans[c].mSurface = a.mSurface;
            keep[c] = 1;
            bestDrop = drop;
        }
        if (keep[c] != 0) {
            bridging.push_back(c);
        }
    }
    // A short bridge is a door narrower than a walker between patches that were apart (on
    // rough, steep ground they would join into a maze of such doors that walkers stall in):
    // a crease is joined only where its bridging cubes, side by side or corner to corner,
    // number at least MIN_CREASE_RUN.
    {
        CallArray<uint8_t> seen(n, 0, CallAllocator(mAlloc));
        CallArray<uint32_t> group{CallAllocator(mAlloc)};
        for (uint32_t c0 : bridging) {
            if (keep[c0] == 0 || seen[c0] != 0) {
                continue;
            }
            group.clear();
            group.push_back(c0);
            seen[c0] = 1;
            for (std::size_t head = 0; head < group.size(); ++head) {
                Span const& g = mSpans[group[head]];
                int32_t const gx = g.mX;
                int32_t const gy = g.mY;
                for (int32_t oy = -1; oy <= 1; ++oy) {
                    for (int32_t ox = -1; ox <= 1; ++ox) {
                        if ((ox == 0 && oy == 0) || !inGrid(gx + ox, gy + oy)) {
                            continue;
                        }
                        uint32_t const col = columnOf(gx + ox, gy + oy);
                        for (uint32_t t = mColumnStart[col]; t < mColumnStart[col + 1]; ++t) {
                            if (mSpans[t].mSteep && keep[t] != 0 && seen[t] == 0 &&
                                std::abs(mSpans[t].mHeight - g.mHeight) <= mStep) {
                                seen[t] = 1;
                                group.push_back(t);
                            }
                        }
                    }
                }
            }
            if (group.size() < static_cast<std::size_t>(CoarseMesh::MIN_CREASE_RUN)) {
                for (uint32_t t : group) {
                    keep[t] = 0;
                }
            }
        }
    }
    // Only the bridging cubes stay, in their columns' order: the spans before the first
    // dropped one stay where they are.
    uint32_t firstColumn = numColumns;
    for (uint32_t const c : steep) {
        if (keep[c] == 0) {
            firstColumn = mSpans[c].mColumn;
            break;
        }
        mSpans[c].mSteep = false;
    }
    if (firstColumn == numColumns) {
        return;
    }
    uint32_t kept = mColumnStart[firstColumn];
    uint32_t begin = kept;
    for (uint32_t col = firstColumn; col < numColumns; ++col) {
        uint32_t const end = mColumnStart[col + 1];
        mColumnStart[col] = kept;
        for (uint32_t t = begin; t < end; ++t) {
            if (keep[t] == 0) {
                continue;
            }
            mSpans[kept] = mSpans[t];
            if (withFloor) {
                mSpanFloor[kept] = mSpanFloor[t];
            }
            mSpans[kept].mSteep = false;
            ++kept;
        }
        begin = end;
    }
    mColumnStart[numColumns] = kept;
    mSpans.resize(kept);
    if (withFloor) {
        mSpanFloor.resize(kept);
    }
}

void CoarseMeshWork::makeLinks() {
    uint32_t const n = static_cast<uint32_t>(mSpans.size());
    mLinks.assign(4 * static_cast<std::size_t>(n), NONE);
    // Two spans are joined only as each other's nearest, and that is settled between two
    // columns side by side at once: each column's spans are matched with the other's in one
    // walk up both, from the column that comes first (along +x or +y), and a pair that
    // chose each other is joined both ways. Most columns hold one span, and the pair is one
    // test of rise.
    CallArray<uint32_t> nearest{CallAllocator(mAlloc)};
    // Column a's spans [aBegin, aEnd) with column `other`'s, beside it along `d` (0 or 1).
    auto const pair = [&](uint32_t aBegin, uint32_t aEnd, uint32_t other, int32_t d) {
        uint32_t const bBegin = mColumnStart[other];
        uint32_t const bEnd = mColumnStart[other + 1];
        if (bBegin == bEnd) {
            return;
        }
        uint32_t const back = static_cast<uint32_t>(d) + 2;
        if (aEnd - aBegin == 1 && bEnd - bBegin == 1) {
            // Each is the other's nearest if within the step at all.
            int32_t const rise = std::abs(mSpans[bBegin].mHeight - mSpans[aBegin].mHeight);
            if (rise <= mStep || (rise == mStep + 1 && floorsMeetWithinStep(aBegin, bBegin, d))) {
                mLinks[4 * aBegin + static_cast<uint32_t>(d)] = bBegin;
                mLinks[4 * bBegin + back] = aBegin;
            }
            return;
        }
        // The other column's choices first, then this column's, joined where they agree.
        nearest.resize(bEnd - bBegin);
        uint32_t low = aBegin;
        for (uint32_t t = bBegin; t < bEnd; ++t) {
            nearest[t - bBegin] = nearestAmong(t, low, aEnd, static_cast<int32_t>(back));
        }
        low = bBegin;
        for (uint32_t s = aBegin; s < aEnd; ++s) {
            uint32_t const t = nearestAmong(s, low, bEnd, d);
            if (t != NONE && nearest[t - bBegin] == s) {
                mLinks[4 * s + static_cast<uint32_t>(d)] = t;
                mLinks[4 * t + back] = s;
            }
        }
    };
    uint32_t const row = static_cast<uint32_t>(mWidth);
    for (int32_t y = 0; y < mDepth; ++y) {
        bool const forward = y + 1 < mDepth;
        for (int32_t x = 0; x < mWidth; ++x) {
            uint32_t const c = columnOf(x, y);
            uint32_t const aBegin = mColumnStart[c];
            uint32_t const aEnd = mColumnStart[c + 1];
            if (aBegin == aEnd) {
                continue;
            }
            if (x + 1 < mWidth) {
                pair(aBegin, aEnd, c + 1, 0);
            }
            if (forward) {
                pair(aBegin, aEnd, c + row, 1);
            }
        }
    }
}

uint32_t CoarseMeshWork::growRegion(uint32_t seed, uint32_t id, uint32_t* members) {
    Span& first = mSpans[seed];
    first.mRegion = id;
    uint32_t const firstOwner = ownerIndex(first.mX, first.mY);
    mOwner[firstOwner] = id;
    mOwnerSpan[firstOwner] = seed;
    uint32_t count = 0;
    members[count++] = seed;
    int32_t const row = mWidth + 2;
    int32_t const ownerStep[4] = {DX[0] + row * DY[0], DX[1] + row * DY[1], DX[2] + row * DY[2], DX[3] + row * DY[3]};
    // A region follows the ground across rises within the step, whatever its shape: where
    // the surface between its nodes' corners strays from the floor, the nodes' height
    // details carry the shape.
    for (uint32_t head = 0; head < count; ++head) {
        uint32_t const s = members[head];
        uint32_t const here = ownerIndex(mSpans[s].mX, mSpans[s].mY);
        for (int32_t d = 0; d < 4; ++d) {
            // A link joins the columns side by side: where the region holds the column beside
            // already (most often, inside it), the link need not be read.
            uint32_t const there = static_cast<uint32_t>(static_cast<int32_t>(here) + ownerStep[d]);
            if (mOwner[there] == id) {
                continue;
            }
            uint32_t const t = link(s, d);
            if (t == NONE) {
                continue;
            }
            Span& next = mSpans[t];
            if (next.mRegion != NONE || next.mClass != first.mClass || next.mSurface != first.mSurface) {
                continue;
            }
            // One floor per column, and every two neighbours of the region joined: a region
            // that wound round (a spiral ramp) would otherwise meet itself across a step.
            bool fits = true;
            for (int32_t e = 0; e < 4 && fits; ++e) {
                uint32_t const beside = static_cast<uint32_t>(static_cast<int32_t>(there) + ownerStep[e]);
                if (mOwner[beside] == id) {
                    fits = link(t, e) == mOwnerSpan[beside];
                }
            }
            if (!fits) {
                continue;
            }
            next.mRegion = id;
            mOwner[there] = id;
            mOwnerSpan[there] = t;
            members[count++] = t;
        }
    }
    return count;
}

void CoarseMeshWork::removePinches(uint32_t seed, uint32_t id, CallArray<uint32_t>& members) {
    // Two cubes that meet only at a corner would make the border loop touch itself there.
    // Each cube that stays keeps the sides it turns out of the region, for traceLoops: a
    // column beside it holds a cube of the region exactly where that cube is joined to this
    // one (growRegion joins every two side by side), so the owners tell it.
    int32_t const row = mWidth + 2;
    std::size_t const firstSide = mMemberSides.size();
    mMemberSides.resize(firstSide + members.size());
    uint8_t* const sides = mMemberSides.data() + firstSide;
    auto const outSides = [&](uint32_t const* owner) {
        return static_cast<uint8_t>((owner[1] != id ? 1u : 0u) | (owner[row] != id ? 2u : 0u) |
                                    (owner[-1] != id ? 4u : 0u) | (owner[-row] != id ? 8u : 0u));
    };
    bool pinched = false;
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::size_t i = 0; i < members.size(); ++i) {
            uint32_t const m = members[i];
            Span& s = mSpans[m];
            if (s.mRegion != id) {
                continue;
            }
            int32_t const here = static_cast<int32_t>(ownerIndex(s.mX, s.mY));
            sides[i] = outSides(mOwner.data() + here);
            // With all four sides in the region, no corner is touched alone: most cubes.
            if (sides[i] == 0) {
                continue;
            }
            auto const owned = [&](int32_t dx, int32_t dy) {
                return mOwner[static_cast<uint32_t>(here + dx + row * dy)] == id;
            };
            for (int32_t dx = -1; dx <= 1 && s.mRegion == id; dx += 2) {
                for (int32_t dy = -1; dy <= 1 && s.mRegion == id; dy += 2) {
                    if (!owned(dx, dy) || owned(dx, 0) || owned(0, dy)) {
                        continue;
                    }
                    uint32_t const diagonal = static_cast<uint32_t>(here + dx + row * dy);
                    uint32_t const victim = m != seed ? m : mOwnerSpan[diagonal];
                    mSpans[victim].mRegion = NONE;
                    mOwner[m != seed ? static_cast<uint32_t>(here) : diagonal] = NONE;
                    changed = true;
                }
            }
        }
        pinched = pinched || changed;
    }
    if (!pinched) {
        return;  // every cube stays, and the sides read in the one walk hold
    }
    std::size_t kept = 0;
    for (uint32_t m : members) {
        Span const& s = mSpans[m];
        if (s.mRegion != id) {
            continue;
        }
        sides[kept] = outSides(mOwner.data() + ownerIndex(s.mX, s.mY));
        members[kept++] = m;
    }
    members.resize(kept);
    mMemberSides.resize(firstSide + kept);
}

void CoarseMeshWork::growRegions() {
    uint32_t const n = static_cast<uint32_t>(mSpans.size());
    mOwner.assign(static_cast<std::size_t>(mWidth + 2) * static_cast<std::size_t>(mDepth + 2), NONE);
    mOwnerSpan.assign(mOwner.size(), NONE);
    CallArray<uint32_t> members{CallAllocator(mAlloc)};
    // Each span joins one region at most: room for all of them, sized once.
    CallArray<uint32_t> grown(n, 0, CallAllocator(mAlloc));
    uint32_t id = 0;
    mRegionStart.push_back(0);
    // Only a cube a pinch gave back can be left without a region after a pass: without one,
    // no pass more is needed.
    bool left = true;
    while (left) {
        left = false;
        for (uint32_t s = 0; s < n; ++s) {
            if (mSpans[s].mRegion != NONE) {
                continue;
            }
            uint32_t const count = growRegion(s, id, grown.data());
            members.assign(grown.begin(), grown.begin() + count);
            removePinches(s, id, members);
            left = left || members.size() < count;
            mMembers.insert(mMembers.end(), members.begin(), members.end());
            mRegionStart.push_back(static_cast<uint32_t>(mMembers.size()));
            mRegionClass.push_back(mSpans[s].mClass);
            mRegionSurface.push_back(mSpans[s].mSurface);
            ++id;
        }
    }
}

uint32_t CoarseMeshWork::sideOf(uint32_t span, int32_t d) const {
    uint32_t const t = link(span, d);
    if (t != NONE) {
        return mSpans[t].mRegion;
    }
    Span const& s = mSpans[span];
    int32_t const x = s.mX + DX[d] + mMinRight;
    int32_t const y = s.mY + DY[d] + mMinForward;
    if (x < mFrame.mRightLow || x > mFrame.mRightHigh || y < mFrame.mForwardLow || y > mFrame.mForwardHigh) {
        return SECTOR_SIDE + static_cast<uint32_t>(d);
    }
    return WALL;
}

void CoarseMeshWork::traceLoops(uint32_t region, CallArray<Loop>& loops) const {
    CallArray<Edge> edges{CallAllocator(mAlloc)};
    for (uint32_t i = mRegionStart[region]; i < mRegionStart[region + 1]; ++i) {
        uint32_t const sides = mMemberSides[i];
        if (sides == 0) {
            continue;  // inside the region: most cubes
        }
        uint32_t const m = mMembers[i];
        int32_t const x = mSpans[m].mX;
        int32_t const y = mSpans[m].mY;
        for (int32_t d = 0; d < 4; ++d) {
            if ((sides >> d & 1u) == 0) {
                continue;
            }
            // The region lies to the left of each edge.
            static constexpr int32_t FROM[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
            static constexpr int32_t TO[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
            Edge e;
            e.mX0 = x + FROM[d][0];
            e.mY0 = y + FROM[d][1];
            e.mX1 = x + TO[d][0];
            e.mY1 = y + TO[d][1];
            e.mStartKey = cornerKey(Point{e.mX0, e.mY0});
            e.mOther = sideOf(m, d);
            e.mUsed = false;
            edges.push_back(e);
        }
    }
    std::sort(edges.begin(), edges.end(), [](Edge const& a, Edge const& b) { return a.mStartKey < b.mStartKey; });
    // The first edge whose start is not below `key`, as a binary search over all would find,
    // searched outward from edge `hint`: the next edge of a loop starts a cube from where
    // the last one did, most often close by in the order.
    auto const below = [&](std::size_t i, uint64_t key) { return edges[i].mStartKey < key; };
    auto const firstFrom = [&](std::size_t hint, uint64_t key) {
        std::size_t const size = edges.size();
        std::size_t low = 0;
        std::size_t high = size;
        if (below(hint, key)) {
            // Every edge up to hint lies below; step right until one does not.
            low = hint + 1;
            std::size_t bound = low;
            for (std::size_t step = 1; bound < size && below(bound, key); step *= 2) {
                low = bound + 1;
                bound += step;
            }
            high = std::min(bound, size);
        } else {
            // The edge at hint does not lie below; step left until one does.
            high = hint;
            for (std::size_t step = 1;; step *= 2) {
                if (high == 0 || below(high - 1, key)) {
                    low = high;
                    break;
                }
                std::size_t const bound = high > step ? high - step : 0;
                if (below(bound, key)) {
                    low = bound + 1;
                    break;
                }
                high = bound;
            }
        }
        return static_cast<std::size_t>(std::lower_bound(edges.begin() + static_cast<std::ptrdiff_t>(low),
                                                         edges.begin() + static_cast<std::ptrdiff_t>(high), key,
                                                         [](Edge const& a, uint64_t k) { return a.mStartKey < k; }) -
                                        edges.begin());
    };
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].mUsed) {
            continue;
        }
        loops.emplace_back(mAlloc);
        Loop& loop = loops.back();
        std::size_t at = i;
        while (at < edges.size() && !edges[at].mUsed) {
            Edge& e = edges[at];
            e.mUsed = true;
            loop.mPoints.push_back(Point{e.mX0, e.mY0});
            loop.mOther.push_back(e.mOther);
            uint64_t const key = cornerKey(Point{e.mX1, e.mY1});
            std::size_t next = firstFrom(at, key);
            while (next < edges.size() && edges[next].mStartKey == key && edges[next].mUsed) {
                ++next;
            }
            at = next < edges.size() && edges[next].mStartKey == key ? next : edges.size();
        }
    }
}

float CoarseMeshWork::cornerHeight(uint32_t region, int32_t cx, int32_t cy) const {
    uint32_t found[MOST_CORNER_CUBES];
    uint32_t const count = cornerCubes(region, cx, cy, found);
    float sum = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        sum += static_cast<float>(mSpans[found[i]].mHeight) + 0.5f;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

float CoarseMeshWork::cornerFloorHeight(uint32_t region, int32_t cx, int32_t cy) const {
    uint32_t found[MOST_CORNER_CUBES];
    uint32_t const count = cornerCubes(region, cx, cy, found);
    if (count == 0) {
        return 0.0f;
    }
    // Summed in the order of the spans, so that every region that finds these cubes adds the
    // same numbers the same way and gets the same float.
    std::sort(found, found + count);
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += spanHeightAt(found[i], cx, cy);
    }
    return static_cast<float>(sum / static_cast<double>(count));
}

uint32_t CoarseMeshWork::cornerCubes(uint32_t region, int32_t cx, int32_t cy, uint32_t* found) const {
    // The cubes of the region around the corner, and every cube joined to them, link after
    // link, among the corner's four columns. Two regions that meet at the corner are joined
    // across their common edge there, so both find the same cubes (the cube diagonally
    // across from a region's own included) and give the corner the same height: their
    // common run is then thinned alike from either side, and no ground falls between.
    static constexpr uint32_t MOST = MOST_CORNER_CUBES;
    // Each cube's column among the four, k: bit 0 set past the corner along x, bit 1 along y.
    uint8_t place[MOST];
    uint32_t count = 0;
    for (int32_t k = 0; k < 4; ++k) {
        int32_t const x = cx - 1 + (k & 1);
        int32_t const y = cy - 1 + (k >> 1);
        if (!inGrid(x, y)) {
            continue;
        }
        uint32_t const c = columnOf(x, y);
        for (uint32_t t = mColumnStart[c]; t < mColumnStart[c + 1]; ++t) {
            if (mSpans[t].mRegion == region) {
                place[count] = static_cast<uint8_t>(k);
                found[count++] = t;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Only the columns around the corner: from each, one step along x and one along y
        // stay among them, taken in the order of their directions.
        int32_t const alongX = (place[i] & 1) == 0 ? 0 : 2;
        int32_t const alongY = (place[i] & 2) == 0 ? 1 : 3;
        int32_t const ways[2] = {std::min(alongX, alongY), std::max(alongX, alongY)};
        for (int32_t d : ways) {
            uint32_t const t = link(found[i], d);
            if (t == NONE || std::find(found, found + count, t) != found + count || count == MOST) {
                continue;
            }
            // A link along x reaches the column beside along x, one along y the one beside along y.
            place[count] = static_cast<uint8_t>(place[i] ^ ((d & 1) == 0 ? 1 : 2));
            found[count++] = t;
        }
    }
    return count;
}

double CoarseMeshWork::spanHeightAt(uint32_t span, int32_t cx, int32_t cy) const {
    Span const& s = mSpans[span];
    if (mSpanFloor.empty() || mSpanFloor[span].mFrom == SpanFloor::NONE_FOUND) {
        return static_cast<double>(s.mHeight) + 0.5;
    }
    // Corner (cx, cy) lies half a cube before the centre of column (cx, cy).
    SpanFloor const& f = mSpanFloor[span];
    double const dx = static_cast<double>(cx) - 0.5 - static_cast<double>(s.mX);
    double const dy = static_cast<double>(cy) - 0.5 - static_cast<double>(s.mY);
    return static_cast<double>(f.mHeight) + static_cast<double>(f.mRight) * dx + static_cast<double>(f.mForward) * dy;
}

void CoarseMeshWork::cubeOffsets(Vec3<float> const& p, double (&cubes)[3]) const {
    double const cube = static_cast<double>(mFrame.mCubeSize);
    cubes[0] = (static_cast<double>(p.mX) - mFrame.mBoxMin.mX) / cube - 0.5;
    cubes[1] = (static_cast<double>(p.mY) - mFrame.mBoxMin.mY) / cube - 0.5;
    cubes[2] = (static_cast<double>(p.mZ) - mFrame.mBoxMin.mZ) / cube - 0.5;
}

// Inline: called for each column a triangle reaches, with the triangle and the arrays at hand.
inline void CoarseMeshWork::offerFloor(FloorTriangle const& t, uint32_t c, int32_t x, int32_t y, double px, double py,
                                uint8_t from) {
    static constexpr double BELOW = 1.5;
    static constexpr double ABOVE = 0.5 + 1e-3;
    double const at = t.mU[0] + t.mGr * (px - t.mR[0]) + t.mGf * (py - t.mF[0]);
    double const centre = at - t.mGr * (px - static_cast<double>(x)) - t.mGf * (py - static_cast<double>(y));
    // The column's spans rise with their index: past the first too high for the floor, all are.
    for (uint32_t sp = mColumnStart[c]; sp < mColumnStart[c + 1]; ++sp) {
        double const h = static_cast<double>(mSpans[sp].mHeight);
        if (at < h - BELOW) {
            break;
        }
        SpanFloor& best = mSpanFloor[sp];
        if (at > h + ABOVE || from < best.mFrom ||
            (from == best.mFrom && !(centre > static_cast<double>(best.mHeight))) || mSpans[sp].mSteep) {
            continue;
        }
        mBareSpans[c] -= best.mFrom == SpanFloor::NONE_FOUND ? 1 : 0;
        best = SpanFloor{static_cast<float>(centre), static_cast<float>(t.mGr), static_cast<float>(t.mGf), from};
    }
}

bool CoarseMeshWork::markBare(CallArray<BareRow>& rows) {
    bool any = false;
    for (int32_t y = 0; y < mDepth; ++y) {
        std::size_t const first = static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth);
        uint8_t* const columnBare = mColumnBare.data() + first;
        uint32_t const* const bareSpans = mBareSpans.data() + first;
        uint32_t bare = 0;
        for (int32_t x = 0; x < mWidth; ++x) {
            // None before, none now: spans only gain floors. Without a branch, a row at once.
            uint8_t const still = static_cast<uint8_t>(columnBare[x] & (bareSpans[x] != 0 ? 1 : 0));
            columnBare[x] = still;
            bare += still;
        }
        BareRow& row = rows[static_cast<std::size_t>(y)];
        row.mCount = bare;
        if (bare != 0) {
            // The bare columns' span of the row, which the rounds after walk alone.
            row.mFirst = 0;
            while (columnBare[row.mFirst] == 0) {
                ++row.mFirst;
            }
            row.mLast = mWidth - 1;
            while (columnBare[row.mLast] == 0) {
                --row.mLast;
            }
        }
        any = any || bare != 0;
    }
    return any;
}

void CoarseMeshWork::placeFloor() {
    // A walkable cube holds the floor somewhere between its bottom and top, and where the
    // floor slopes through the column it may pass below the centre of the cube that stands
    // for it: the cube's top lies up to a cube above the floor. Each cube takes the highest
    // walkable floor over its column's centre, within a cube and a half below its centre and
    // up to its top (lower than that lies the floor of another cube or storey), so that
    // corners get the floor's height rather than the cube's; failing that, one over a point a
    // quarter cube off the centre, and failing that, one that only grazes the column.
    if (mFloorTriangles == nullptr || mNumFloorTriangles == 0) {
        return;
    }
    static constexpr double BOUNDARY = 1e-3;
    static constexpr double QUARTER_OFFSETS[5][2] = {{0.0, 0.0}, {-0.25, -0.25}, {0.25, -0.25}, {-0.25, 0.25},
                                                     {0.25, 0.25}};
    mSpanFloor.assign(mSpans.size(), SpanFloor{0.0f, 0.0f, 0.0f, SpanFloor::NONE_FOUND});
    // A span takes the first floor offered from the nearest kind of point it is offered from
    // at all (offerFloor), whatever came from farther points before: so the floors over the
    // centres are offered first, in the triangles' order, then those over quarter points to
    // the spans no centre reached, then the grazing ones to the spans still bare, and each
    // span ends with the floor that offering them all in turn gives. Most columns are
    // settled by the first round, which walks only the columns whose centres a triangle
    // covers.
    CallArray<FloorTriangle> triangles{CallAllocator(mAlloc)};
    triangles.reserve(mNumFloorTriangles);
    for (uint32_t i = 0; i < mNumFloorTriangles; ++i) {
        Vec3<float> const* corner = mFloorTriangles + 3 * static_cast<std::size_t>(i);
        FloorTriangle t;
        double* const r = t.mR;
        double* const f = t.mF;
        double* const u = t.mU;
        for (int k = 0; k < 3; ++k) {
            // A corner's three divisions, shared by its three lattice coordinates.
            double cubes[3];
            cubeOffsets(corner[k], cubes);
            r[k] = latticeCoordinate(cubes, mFrame.mRight) - static_cast<double>(mMinRight);
            f[k] = latticeCoordinate(cubes, mFrame.mForward) - static_cast<double>(mMinForward);
            u[k] = latticeCoordinate(cubes, mFrame.mUp);
        }
        t.mR1 = r[1] - r[0];
        t.mR2 = r[2] - r[0];
        t.mF1 = f[1] - f[0];
        t.mF2 = f[2] - f[0];
        t.mDet = t.mR1 * t.mF2 - t.mR2 * t.mF1;
        if (!(std::fabs(t.mDet) > 1e-9)) {
            continue;  // seen edge-on from above: no floor of its own
        }
        t.mDetSign = t.mDet < 0.0 ? -1.0 : 1.0;
        // u = u0 + gr (r - r0) + gf (f - f0)
        t.mGr = ((u[1] - u[0]) * (f[2] - f[0]) - (u[2] - u[0]) * (f[1] - f[0])) / t.mDet;
        t.mGf = ((r[1] - r[0]) * (u[2] - u[0]) - (r[2] - r[0]) * (u[1] - u[0])) / t.mDet;
        t.mLowR = std::min({r[0], r[1], r[2]});
        t.mHighR = std::max({r[0], r[1], r[2]});
        t.mLowF = std::min({f[0], f[1], f[2]});
        t.mHighF = std::max({f[0], f[1], f[2]});
        // Every column whose square the triangle's box meets or touches (a column reaches half
        // a cube either side of its centre). An edge on a cube boundary comes out a hair
        // inside or outside of it from the float cube size; the column beyond it is walkable
        // all the same (the cubes touch the triangle), and without the triangle's plane it
        // would keep its cube's top.
        t.mX0 = std::max(0, static_cast<int32_t>(std::ceil(t.mLowR - 0.5 - BOUNDARY)));
        t.mX1 = std::min(mWidth - 1, static_cast<int32_t>(std::floor(t.mHighR + 0.5 + BOUNDARY)));
        t.mY0 = std::max(0, static_cast<int32_t>(std::ceil(t.mLowF - 0.5 - BOUNDARY)));
        t.mY1 = std::min(mDepth - 1, static_cast<int32_t>(std::floor(t.mHighF + 0.5 + BOUNDARY)));
        t.mWiden = 0.01 + 1e-6 * (t.mHighR - t.mLowR + t.mHighF - t.mLowF);
        triangles.push_back(t);
    }
    // Steep spans take no floor here: bridgeCreases gives the ones it keeps their own and
    // drops the rest, and it reads the floors of walkable spans only. A wall's column holds
    // dozens of them under the floor of its top; a column without a walkable span is passed
    // over as an empty one.
    mBareSpans.assign(mColumnStart.size() - 1, 0);
    for (Span const& span : mSpans) {
        mBareSpans[span.mColumn] += span.mSteep ? 0 : 1;
    }
    mColumnBare.resize(mBareSpans.size());
    for (std::size_t c = 0; c < mBareSpans.size(); ++c) {
        mColumnBare[c] = mBareSpans[c] != 0 ? 1 : 0;
    }
    // The centres: along a row, the columns between where the row's line meets the
    // triangle's sides, widened far beyond the weights' slack and the rounding (a whole
    // number lies in [low, high] exactly when it lies in [ceil(low), floor(high)]).
    for (FloorTriangle const& t : triangles) {
        if (t.mX0 > t.mX1) {
            continue;  // beside the grid
        }
        for (int32_t y = t.mY0; y <= t.mY1; ++y) {
            double const row = static_cast<double>(y);
            double rowLow = std::numeric_limits<double>::infinity();
            double rowHigh = -std::numeric_limits<double>::infinity();
            t.rowSpan(row, rowLow, rowHigh);
            double const lowEdge = rowLow - t.mWiden;
            double const highEdge = rowHigh + t.mWiden;
            if (!(lowEdge <= static_cast<double>(t.mX1) && highEdge >= static_cast<double>(t.mX0))) {
                continue;
            }
            // Within the box's columns (from 0), ceil and floor come from the whole part.
            double const lowClamped = std::max(lowEdge, static_cast<double>(t.mX0));
            double const highClamped = std::min(highEdge, static_cast<double>(t.mX1));
            int32_t const first = static_cast<int32_t>(lowClamped);
            int32_t const low = static_cast<double>(first) < lowClamped ? first + 1 : first;
            int32_t const high = static_cast<int32_t>(highClamped);
            for (int32_t x = low; x <= high; ++x) {
                uint32_t const c = columnOf(x, y);
                double const column = static_cast<double>(x);
                if (mColumnBare[c] != 0 && t.over(column, row)) {
                    offerFloor(t, c, x, y, column, row, SpanFloor::CENTRE);
                }
            }
        }
    }
    CallArray<BareRow> rowBare(static_cast<std::size_t>(mDepth), BareRow{0, 0, -1}, CallAllocator(mAlloc));
    // The spans of the row at `y` that triangle `t` may reach (widened as above): over its
    // centres in [rowLow, rowHigh], over its quarter points within [quarterLow, quarterHigh].
    struct Reach {
        double mRowLow;
        double mRowHigh;
        double mQuarterLow;
        double mQuarterHigh;
    };
    auto const reachOf = [](FloorTriangle const& t, double row) {
        Reach r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        t.rowSpan(row, r.mRowLow, r.mRowHigh);
        t.rowSpan(row - 0.25, r.mQuarterLow, r.mQuarterHigh);
        t.rowSpan(row + 0.25, r.mQuarterLow, r.mQuarterHigh);
        r.mRowLow -= t.mWiden;
        r.mRowHigh += t.mWiden;
        r.mQuarterLow -= t.mWiden;
        r.mQuarterHigh += t.mWiden;
        return r;
    };
    // Calls visit(t, c, x, y, reach) for each bare column in each triangle's box, in the
    // triangles' order.
    auto const eachBare = [&](auto const& visit) {
        for (FloorTriangle const& t : triangles) {
            for (int32_t y = t.mY0; y <= t.mY1; ++y) {
                BareRow const& row = rowBare[static_cast<std::size_t>(y)];
                if (row.mCount == 0) {
                    continue;
                }
                bool reached = false;
                Reach reach{};
                for (int32_t x = std::max(t.mX0, row.mFirst), last = std::min(t.mX1, row.mLast); x <= last; ++x) {
                    uint32_t const c = columnOf(x, y);
                    if (mColumnBare[c] == 0) {
                        continue;
                    }
                    if (!reached) {
                        reach = reachOf(t, static_cast<double>(y));
                        reached = true;
                    }
                    visit(t, c, x, y, reach);
                }
            }
        }
    };
    auto const quartersOver = [](int32_t x, Reach const& reach) {
        double const column = static_cast<double>(x);
        return column + 0.25 >= reach.mQuarterLow && column - 0.25 <= reach.mQuarterHigh;
    };
    if (markBare(rowBare)) {
        eachBare([&](FloorTriangle const& t, uint32_t c, int32_t x, int32_t y, Reach const& reach) {
            if (!quartersOver(x, reach)) {
                return;
            }
            for (int q = 1; q < 5; ++q) {
                double const px = static_cast<double>(x) + QUARTER_OFFSETS[q][0];
                double const py = static_cast<double>(y) + QUARTER_OFFSETS[q][1];
                if (t.over(px, py)) {
                    offerFloor(t, c, x, y, px, py, SpanFloor::QUARTER);
                }
            }
        });
    }
    if (markBare(rowBare)) {
        eachBare([&](FloorTriangle const& t, uint32_t c, int32_t x, int32_t y, Reach const& reach) {
            double const column = static_cast<double>(x);
            double const row = static_cast<double>(y);
            bool over = column >= reach.mRowLow && column <= reach.mRowHigh && t.over(column, row);
            if (quartersOver(x, reach)) {
                for (int q = 1; q < 5 && !over; ++q) {
                    over = t.over(column + QUARTER_OFFSETS[q][0], row + QUARTER_OFFSETS[q][1]);
                }
            }
            if (!over) {
                // Over none of the five points: the triangle's plane at the point of its box
                // nearest the centre.
                offerFloor(t, c, x, y, std::min(std::max(column, t.mLowR), t.mHighR),
                           std::min(std::max(row, t.mLowF), t.mHighF), SpanFloor::GRAZING);
            }
        });
    }
}

void CoarseMeshWork::douglasPeucker(CallArray<Point> const& points, CallArray<float> const& heights,
                                    uint32_t first, uint32_t last, int32_t keepSide, CallArray<uint8_t>& keep) const {
    if (last <= first + 1) {
        return;
    }
    Point const& a = points[first];
    Point const& b = points[last];
    double const dx = static_cast<double>(b.mX - a.mX);
    double const dy = static_cast<double>(b.mY - a.mY);
    double const length2 = dx * dx + dy * dy;
    double worst = 0.0;
    uint32_t worstAt = NONE;
    for (uint32_t i = first + 1; i < last; ++i) {
        double const px = static_cast<double>(points[i].mX - a.mX);
        double const py = static_cast<double>(points[i].mY - a.mY);
        double t = length2 > 0.0 ? (px * dx + py * dy) / length2 : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        double const ox = px - t * dx;
        double const oy = py - t * dy;
        double const plane = std::sqrt(ox * ox + oy * oy);
        double const h = static_cast<double>(heights[first]) +
                         t * static_cast<double>(heights[last] - heights[first]);
        // Off in height counts against its own tolerance, scaled to the plane's.
        double const rise = std::fabs(static_cast<double>(heights[i]) - h) *
                            (static_cast<double>(CoarseMesh::SIMPLIFY_TOLERANCE) / mRiseTolerance);
        double off = std::max(plane, rise);
        // A corner on the side `keepSide` of the chord stays: the chord would cut ground off.
        int64_t const side = orient(a, b, points[i]);
        if ((keepSide > 0 && side > 0) || (keepSide < 0 && side < 0)) {
            off += 2.0 * static_cast<double>(CoarseMesh::SIMPLIFY_TOLERANCE) + 1.0;
        }
        if (off > worst) {
            worst = off;
            worstAt = i;
        }
    }
    if (worstAt != NONE && worst > static_cast<double>(CoarseMesh::SIMPLIFY_TOLERANCE)) {
        keep[worstAt] = 1;
        douglasPeucker(points, heights, first, worstAt, keepSide, keep);
        douglasPeucker(points, heights, worstAt, last, keepSide, keep);
    }
}

void CoarseMeshWork::thinLoop(uint32_t region, Loop const& loop, CallArray<float> const& heights,
                              CallArray<Point>& kept, CallArray<RunKey>* runs) const {
    uint32_t const n = static_cast<uint32_t>(loop.mPoints.size());
    CallArray<uint8_t> fixed(n, 0, CallAllocator(mAlloc));
    uint32_t numFixed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (loop.mOther[(i + n - 1) % n] != loop.mOther[i]) {
            fixed[i] = 1;
            ++numFixed;
        }
    }
    if (numFixed < 2) {
        // One side all round: the corners of least and greatest key stay, alike from both sides.
        uint32_t low = 0;
        uint32_t high = 0;
        for (uint32_t i = 1; i < n; ++i) {
            low = cornerKey(loop.mPoints[i]) < cornerKey(loop.mPoints[low]) ? i : low;
            high = cornerKey(loop.mPoints[i]) > cornerKey(loop.mPoints[high]) ? i : high;
        }
        fixed[low] = 1;
        fixed[high] = 1;
    }
    uint32_t start = 0;
    while (!fixed[start]) {
        ++start;
    }
    CallArray<Point> run{CallAllocator(mAlloc)};
    CallArray<float> runHeights{CallAllocator(mAlloc)};
    CallArray<uint8_t> keep{CallAllocator(mAlloc)};
    uint32_t i = start;
    do {
        // The run from fixed corner i to the next fixed corner j.
        uint32_t j = (i + 1) % n;
        while (!fixed[j]) {
            j = (j + 1) % n;
        }
        run.clear();
        runHeights.clear();
        for (uint32_t k = i;; k = (k + 1) % n) {
            run.push_back(loop.mPoints[k]);
            runHeights.push_back(heights[k]);
            if (k == j) {
                break;
            }
        }
        uint32_t const last = static_cast<uint32_t>(run.size() - 1);
        // One orientation for both regions along the run.
        bool const reversed = cornerKey(run[0]) > cornerKey(run[last]) ||
                              (cornerKey(run[0]) == cornerKey(run[last]) && last >= 2 &&
                               cornerKey(run[1]) > cornerKey(run[last - 1]));
        if (reversed) {
            std::reverse(run.begin(), run.end());
            std::reverse(runHeights.begin(), runHeights.end());
        }
        uint32_t const other = loop.mOther[i];
        RunKey key{cornerKey(run[0]), cornerKey(run[1]), std::min(region, other), std::max(region, other)};
        if (runs != nullptr) {
            runs->push_back(key);
        }
        keep.assign(run.size(), 0);
        keep[0] = 1;
        keep[last] = 1;
        if (isRaw(key)) {
            std::fill(keep.begin(), keep.end(), 1);
        } else {
            // Along a wall or drop the outline may only move off the region (it covers all of
            // its ground); the region lies to the left of the run, or to its right once turned
            // round. A run between two regions is shared: both take the same corners.
            int32_t const regionSide = other == WALL ? (reversed ? -1 : 1) : 0;
            // A chord cuts ground off where the run bulges away from the region: at corners
            // to the right of the chord when the region lies to the left of the run.
            douglasPeucker(run, runHeights, 0, last, -regionSide, keep);
        }
        if (reversed) {
            std::reverse(run.begin(), run.end());
            std::reverse(runHeights.begin(), runHeights.end());
            std::reverse(keep.begin(), keep.end());
        }
        // The run's last corner is the next run's first.
        for (uint32_t k = 0; k < last; ++k) {
            if (keep[k]) {
                kept.push_back(run[k]);
            }
        }
        i = j;
    } while (i != start);
}

Vec3<float> CoarseMeshWork::worldPoint(Point const& p, float height) const {
    // Corner (x, y) of the column grid lies half a cube before the centre of cube (x, y)
    // along right and forward; heights are in cubes above the cube centres' lattice.
    return latticePoint(static_cast<double>(p.mX + mMinRight) - 0.5, static_cast<double>(p.mY + mMinForward) - 0.5,
                        static_cast<double>(height));
}

Vec3<float> CoarseMeshWork::latticePoint(double right, double forward, double up) const {
    double coords[3];
    for (int k = 0; k < 3; ++k) {
        // In half cubes, as the octree places its lattice points.
        double const halves = 1.0 + 2.0 * (right * mAxes.mRight[k] + forward * mAxes.mForward[k] + up * mAxes.mUp[k]);
        coords[k] = static_cast<double>(mAxes.mBase[k]) + mAxes.mHalf * halves;
    }
    return Vec3<float>(static_cast<float>(coords[0]), static_cast<float>(coords[1]), static_cast<float>(coords[2]));
}

bool CoarseMeshWork::triangulate(CallArray<Point> const& ringIn, CallArray<uint32_t> const& idsIn,
                                 CallArray<uint32_t>& triangles, CallArray<uint32_t>& straight) {
    // Ear clipping over a weakly simple ring (holes joined by bridges whose corners repeat):
    // an ear is a strictly convex corner whose triangle holds no other corner of the ring
    // but copies of its own three. Collinear corners and spikes leave without a triangle;
    // the corners straight between their neighbours are added to `straight`, as they still
    // carry a height of the outline.
    CallArray<Point> const& ring = ringIn;
    CallArray<uint32_t> const& ids = idsIn;
    CallArray<uint32_t> next{CallAllocator(mAlloc)};
    CallArray<uint32_t> prev{CallAllocator(mAlloc)};
    uint32_t n = static_cast<uint32_t>(ring.size());
    next.reserve(n);
    prev.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        next.push_back((i + 1) % n);
        prev.push_back((i + n - 1) % n);
    }
    uint32_t left = n;
    uint32_t at = 0;
    uint32_t sinceEar = 0;
    // A long ring's corners are also filed in a grid of about one corner a cell, so that an
    // ear's test reads the corners in the cells its box meets rather than the whole ring,
    // which would make clipping quadratic in the ring's length. Whether any corner blocks
    // the ear does not depend on the order they are read in.
    bool const gridded = n > GRID_CORNERS;
    int64_t gridLowX = 0;
    int64_t gridLowY = 0;
    int64_t cellSide = 1;
    int64_t cellsX = 1;
    int64_t cellsY = 1;
    CallArray<uint32_t> cellFirst{CallAllocator(mAlloc)};
    CallArray<uint32_t> cellNext{CallAllocator(mAlloc)};
    CallArray<uint8_t> alive{CallAllocator(mAlloc)};
    if (gridded) {
        int64_t highX = ring[0].mX;
        int64_t highY = ring[0].mY;
        gridLowX = ring[0].mX;
        gridLowY = ring[0].mY;
        for (Point const& p : ring) {
            gridLowX = std::min(gridLowX, p.mX);
            gridLowY = std::min(gridLowY, p.mY);
            highX = std::max(highX, p.mX);
            highY = std::max(highY, p.mY);
        }
        double const area = static_cast<double>(highX - gridLowX + 1) * static_cast<double>(highY - gridLowY + 1);
        cellSide = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(area / static_cast<double>(n)))));
        cellsX = (highX - gridLowX) / cellSide + 1;
        cellsY = (highY - gridLowY) / cellSide + 1;
        cellFirst.assign(static_cast<std::size_t>(cellsX * cellsY), NONE);
        cellNext.assign(n, NONE);
        alive.assign(n, 1);
        for (uint32_t i = 0; i < n; ++i) {
            std::size_t const cell = static_cast<std::size_t>(((ring[i].mY - gridLowY) / cellSide) * cellsX +
                                                              (ring[i].mX - gridLowX) / cellSide);
            cellNext[i] = cellFirst[cell];
            cellFirst[cell] = i;
        }
    }
    auto const unlink = [&](uint32_t i) {
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        --left;
        if (gridded) {
            alive[i] = 0;
        }
    };
    while (left > 3) {
        if (mWatch.advance(1)) {
            return false;
        }
        if (sinceEar > left) {
            return false;  // no ear: the ring is not weakly simple
        }
        uint32_t const a = prev[at];
        uint32_t const c = next[at];
        Point const& pa = ring[a];
        Point const& pb = ring[at];
        Point const& pc = ring[c];
        int64_t const turn = orient(pa, pb, pc);
        if (pa == pb || pb == pc || (turn == 0 && dot(pa, pb, pc) > 0)) {
            if (pa != pb && pb != pc) {
                straight.push_back(ids[at]);
            }
            unlink(at);
            at = c;
            sinceEar = 0;
            continue;
        }
        bool ear = turn > 0;
        // A corner in the ear's triangle lies in its box: the many outside it are passed over
        // at the cost of that test.
        int64_t const lowX = std::min({pa.mX, pb.mX, pc.mX});
        int64_t const highX = std::max({pa.mX, pb.mX, pc.mX});
        int64_t const lowY = std::min({pa.mY, pb.mY, pc.mY});
        int64_t const highY = std::max({pa.mY, pb.mY, pc.mY});
        // Whether corner k (not a, at or c) lies in the ear's triangle and can block it.
        auto const blocks = [&](uint32_t k) {
            Point const& p = ring[k];
            if (p.mX < lowX || p.mX > highX || p.mY < lowY || p.mY > highY) {
                return false;
            }
            if (p == pa || p == pb || p == pc) {
                return false;
            }
            // Only corners that are not strictly convex can lie in an ear.
            if (orient(ring[prev[k]], p, ring[next[k]]) > 0) {
                return false;
            }
            return orient(pa, pb, p) >= 0 && orient(pb, pc, p) >= 0 && orient(pc, pa, p) >= 0;
        };
        if (ear && gridded) {
            int64_t const fromX = (lowX - gridLowX) / cellSide;
            int64_t const toX = (highX - gridLowX) / cellSide;
            int64_t const fromY = (lowY - gridLowY) / cellSide;
            int64_t const toY = (highY - gridLowY) / cellSide;
            for (int64_t cy = fromY; ear && cy <= toY; ++cy) {
                for (int64_t cx = fromX; ear && cx <= toX; ++cx) {
                    for (uint32_t k = cellFirst[static_cast<std::size_t>(cy * cellsX + cx)]; ear && k != NONE;
                         k = cellNext[k]) {
                        ear = alive[k] == 0 || k == a || k == at || k == c || !blocks(k);
                    }
                }
            }
        }
        for (uint32_t k = next[c]; ear && !gridded && k != a; k = next[k]) {
            ear = !blocks(k);
        }
        if (ear) {
            triangles.push_back(ids[a]);
            triangles.push_back(ids[at]);
            triangles.push_back(ids[c]);
            unlink(at);
            at = c;
            sinceEar = 0;
        } else {
            at = c;
            ++sinceEar;
        }
    }
    if (left == 3) {
        uint32_t const a = prev[at];
        uint32_t const c = next[at];
        if (orient(ring[a], ring[at], ring[c]) > 0) {
            triangles.push_back(ids[a]);
            triangles.push_back(ids[at]);
            triangles.push_back(ids[c]);
        }
    }
    return true;
}

/// A convex node in the making: its corners (vertex ids) counter-clockwise.
struct CoarseMeshWork::Polygon {
    uint32_t mCorners[CoarseMesh::MAX_CORNERS];
    uint32_t mCount;
    bool mAlive;
};

void CoarseMeshWork::mergeAndEmit(CallArray<Point> const& points, CallArray<uint32_t> const& triangles, CallArray<uint32_t> const& straight,
                                  uint32_t region, IndexedSurfacePolygonSet& out) {
    uint32_t const numPolygons = static_cast<uint32_t>(triangles.size() / 3);
    CallArray<Polygon> polygons{CallAllocator(mAlloc)};
    polygons.resize(numPolygons);
    // Each directed edge (from, to) and its polygon; the edge the other way round is the
    // polygon's neighbour across.
    struct DirectedEdge {
        uint64_t mKey;
        uint32_t mPolygon;
    };
    CallArray<DirectedEdge> owners{CallAllocator(mAlloc)};
    for (uint32_t p = 0; p < numPolygons; ++p) {
        Polygon& polygon = polygons[p];
        polygon.mCount = 3;
        polygon.mAlive = true;
        for (uint32_t k = 0; k < 3; ++k) {
            polygon.mCorners[k] = triangles[3 * p + k];
        }
        for (uint32_t k = 0; k < 3; ++k) {
            uint64_t const key = static_cast<uint64_t>(polygon.mCorners[k]) << 32 | polygon.mCorners[(k + 1) % 3];
            owners.push_back(DirectedEdge{key, p});
        }
    }
    std::sort(owners.begin(), owners.end(),
              [](DirectedEdge const& a, DirectedEdge const& b) { return a.mKey < b.mKey; });
    // The edges from corner v are owners[firstFrom[v] .. firstFrom[v + 1]), a few: a search
    // reads those rather than halving the whole list.
    CallArray<uint32_t> firstFrom(points.size() + 1, 0, CallAllocator(mAlloc));
    for (DirectedEdge const& e : owners) {
        ++firstFrom[static_cast<std::size_t>(e.mKey >> 32) + 1];
    }
    for (std::size_t v = 0; v < points.size(); ++v) {
        firstFrom[v + 1] += firstFrom[v];
    }
    // The first edge from `from` to `to`, as a binary search for it would find; null if none.
    auto const find = [&](uint32_t from, uint32_t to) -> DirectedEdge* {
        uint64_t const key = static_cast<uint64_t>(from) << 32 | to;
        for (uint32_t i = firstFrom[from], end = firstFrom[from + 1]; i < end; ++i) {
            if (owners[i].mKey == key) {
                return &owners[i];
            }
        }
        return nullptr;
    };
    uint32_t merged[2 * CoarseMesh::MAX_CORNERS];
    // The union of p and q across p's edge k, into `merged`; its size, or 0 when it is not a
    // convex node of at most MAX_CORNERS corners.
    auto const unite = [&](Polygon const& p, uint32_t k, Polygon const& q) -> uint32_t {
        uint32_t const a = p.mCorners[k];
        uint32_t const b = p.mCorners[(k + 1) % p.mCount];
        uint32_t const count = p.mCount + q.mCount - 2;
        if (count > CoarseMesh::MAX_CORNERS) {
            return 0;
        }
        uint32_t qa = 0;
        while (qa < q.mCount && q.mCorners[qa] != a) {
            ++qa;
        }
        if (qa == q.mCount || q.mCorners[(qa + q.mCount - 1) % q.mCount] != b) {
            return 0;
        }
        uint32_t size = 0;
        // p from b round to a, then q from after a round to before b.
        for (uint32_t i = 1; i <= p.mCount; ++i) {
            merged[size++] = p.mCorners[(k + i) % p.mCount];
        }
        for (uint32_t i = 1; i + 1 < q.mCount; ++i) {
            merged[size++] = q.mCorners[(qa + i) % q.mCount];
        }
        for (uint32_t i = 0; i < size; ++i) {
            for (uint32_t j = i + 1; j < size; ++j) {
                if (merged[i] == merged[j]) {
                    return 0;
                }
            }
            Point const& u = points[merged[(i + size - 1) % size]];
            Point const& v = points[merged[i]];
            Point const& w = points[merged[(i + 1) % size]];
            int64_t const turn = orient(u, v, w);
            if (turn < 0 || (turn == 0 && dot(u, v, w) <= 0)) {
                return 0;
            }
        }
        return size;
    };
    for (uint32_t p = 0; p < numPolygons; ++p) {
        if (mWatch.advance(1)) {
            return;
        }
        bool again = polygons[p].mAlive;  // merged into an earlier one
        while (again) {
            again = false;
            Polygon& polygon = polygons[p];
            // The longest shared edge whose union passes.
            // The best union so far is kept, not worked out again once chosen.
            int64_t bestLength = -1;
            uint32_t bestOther = NONE;
            uint32_t best[CoarseMesh::MAX_CORNERS];
            uint32_t bestSize = 0;
            for (uint32_t k = 0; k < polygon.mCount; ++k) {
                uint32_t const a = polygon.mCorners[k];
                uint32_t const b = polygon.mCorners[(k + 1) % polygon.mCount];
                DirectedEdge const* across = find(b, a);
                if (across == nullptr || across->mPolygon == p || !polygons[across->mPolygon].mAlive) {
                    continue;
                }
                Point const& pa = points[a];
                Point const& pb = points[b];
                int64_t const length = (pb.mX - pa.mX) * (pb.mX - pa.mX) + (pb.mY - pa.mY) * (pb.mY - pa.mY);
                if (length <= bestLength) {
                    continue;
                }
                uint32_t const size = unite(polygon, k, polygons[across->mPolygon]);
                if (size == 0) {
                    continue;
                }
                bestLength = length;
                bestOther = across->mPolygon;
                std::copy(merged, merged + size, best);
                bestSize = size;
            }
            if (bestOther == NONE) {
                break;
            }
            Polygon& other = polygons[bestOther];
            for (uint32_t k = 0; k < other.mCount; ++k) {
                DirectedEdge* owner = find(other.mCorners[k], other.mCorners[(k + 1) % other.mCount]);
                if (owner != nullptr) {
                    owner->mPolygon = p;
                }
            }
            other.mAlive = false;
            std::copy(best, best + bestSize, polygon.mCorners);
            polygon.mCount = bestSize;
            again = true;
        }
    }
    // Out: the region's corners that some node uses, each once.
    CallArray<uint32_t> vertexOf(points.size(), NONE, CallAllocator(mAlloc));
    CallArray<uint32_t> corners{CallAllocator(mAlloc)};
    Common::SharedPtr<Common::Memory::Allocator> const allocator = out.mPolygons.get_allocator().getAllocator();
    for (Polygon const& polygon : polygons) {
        if (!polygon.mAlive) {
            continue;
        }
        out.mPolygons.emplace_back(allocator);
        mNodeRegion.push_back(region);
        IndexedSurfacePolygon& node = out.mPolygons.back();
        node.mHeightClass = mRegionClass[region];
        node.mSurfaceTypeID = mRegionSurface[region];
        // The outline's corners that lie straight between two of the node's go back on the
        // node's edge, in order: the outline's height may bend there (rolling ground along a
        // straight side), and the node across holds them on its edge too.
        corners.clear();
        for (uint32_t k = 0; k < polygon.mCount; ++k) {
            uint32_t const a = polygon.mCorners[k];
            uint32_t const b = polygon.mCorners[(k + 1) % polygon.mCount];
            corners.push_back(a);
            std::size_t const first = corners.size();
            for (uint32_t s : straight) {
                if (orient(points[a], points[b], points[s]) == 0 && strictlyBetween(points[a], points[b], points[s])) {
                    corners.push_back(s);
                }
            }
            Point const& from = points[a];
            auto const away = [&](uint32_t id) {
                return std::abs(points[id].mX - from.mX) + std::abs(points[id].mY - from.mY);
            };
            std::sort(corners.begin() + static_cast<std::ptrdiff_t>(first), corners.end(),
                      [&](uint32_t u, uint32_t v) { return away(u) < away(v); });
            // One corner per place.
            auto const last = std::unique(corners.begin() + static_cast<std::ptrdiff_t>(first), corners.end(),
                                          [&](uint32_t u, uint32_t v) { return points[u] == points[v]; });
            corners.erase(last, corners.end());
        }
        uint32_t const count = static_cast<uint32_t>(corners.size());
        for (uint32_t n = 0; n < count; ++n) {
            uint32_t const id = corners[mFrame.mReverseCorners ? count - 1 - n : n];
            if (vertexOf[id] == NONE) {
                vertexOf[id] = static_cast<uint32_t>(out.mVertices.size());
                out.mVertices.push_back(worldPoint(
                    points[id], cornerFloorHeight(region, static_cast<int32_t>(points[id].mX),
                                                  static_cast<int32_t>(points[id].mY))));
            }
            node.mPolygon.push_back(SurfacePolygonEdge(vertexOf[id], GlobalNodeID::INVALID_NODEID));
        }
    }
}

bool CoarseMeshWork::regionPolygons(uint32_t region, bool fallback, IndexedSurfacePolygonSet& out, bool& failed,
                                    CallArray<RunKey>& runs) {
    failed = false;
    CallArray<Loop> loops{CallAllocator(mAlloc)};
    traceLoops(region, loops);
    // Thinned loops and which raw loop each came from.
    uint32_t const numLoops = static_cast<uint32_t>(loops.size());
    CallArray<CallArray<Point>> thin{CallAllocator(mAlloc)};
    CallArray<float> heights{CallAllocator(mAlloc)};
    for (Loop const& loop : loops) {
        heights.clear();
        for (Point const& p : loop.mPoints) {
            heights.push_back(cornerHeight(region, static_cast<int32_t>(p.mX), static_cast<int32_t>(p.mY)));
        }
        thin.emplace_back(CallAllocator(mAlloc));
        if (fallback) {
            continue;
        }
        thinLoop(region, loop, heights, thin.back(), &runs);
    }
    if (fallback) {
        // One square per cube, merged like triangles.
        CallArray<Point> points{CallAllocator(mAlloc)};
        CallArray<uint32_t> triangles{CallAllocator(mAlloc)};
        CallArray<uint64_t> keys{CallAllocator(mAlloc)};
        for (uint32_t i = mRegionStart[region]; i < mRegionStart[region + 1]; ++i) {
            int32_t const x = mSpans[mMembers[i]].mX;
            int32_t const y = mSpans[mMembers[i]].mY;
            for (int32_t k = 0; k < 4; ++k) {
                keys.push_back(cornerKey(Point{x + (k & 1), y + (k >> 1)}));
            }
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (uint64_t key : keys) {
            Point const p{static_cast<int64_t>(key % static_cast<uint64_t>(mWidth + 1)),
                          static_cast<int64_t>(key / static_cast<uint64_t>(mWidth + 1))};
            points.push_back(p);
        }
        auto const idOf = [&](int32_t x, int32_t y) {
            return static_cast<uint32_t>(std::lower_bound(keys.begin(), keys.end(), cornerKey(Point{x, y})) -
                                         keys.begin());
        };
        for (uint32_t i = mRegionStart[region]; i < mRegionStart[region + 1]; ++i) {
            int32_t const x = mSpans[mMembers[i]].mX;
            int32_t const y = mSpans[mMembers[i]].mY;
            uint32_t const c00 = idOf(x, y), c10 = idOf(x + 1, y), c11 = idOf(x + 1, y + 1), c01 = idOf(x, y + 1);
            uint32_t const two[6] = {c00, c10, c11, c00, c11, c01};
            triangles.insert(triangles.end(), two, two + 6);
        }
        CallArray<uint32_t> const none{CallAllocator(mAlloc)};
        mergeAndEmit(points, triangles, none, region, out);
        return !mWatch.cancelled();
    }

    // The thinned loops must stay simple and apart, and keep their turn.
    CallArray<int64_t> areas{CallAllocator(mAlloc)};
    for (uint32_t l = 0; l < numLoops; ++l) {
        int64_t const raw = twiceArea(loops[l].mPoints);
        int64_t const area = thin[l].size() >= 3 ? twiceArea(thin[l]) : 0;
        if (area == 0 || (area > 0) != (raw > 0)) {
            failed = true;
            return true;
        }
        areas.push_back(area);
    }
    // Every two edges of the thinned loops, among those whose spans along x overlap (a sweep
    // over the edges in order of their least x): edges that share a point overlap there, so
    // no pair that could fail is passed over, and a large region's outline is not tested
    // edge against edge all round.
    struct SweepEdge {
        int64_t mLowX;
        int64_t mHighX;
        uint32_t mLoop;
        uint32_t mAt;
    };
    CallArray<SweepEdge> sweep{CallAllocator(mAlloc)};
    for (uint32_t l = 0; l < numLoops; ++l) {
        CallArray<Point> const& loop = thin[l];
        for (uint32_t i = 0; i < loop.size(); ++i) {
            Point const& p0 = loop[i];
            Point const& p1 = loop[(i + 1) % loop.size()];
            sweep.push_back(SweepEdge{std::min(p0.mX, p1.mX), std::max(p0.mX, p1.mX), l, i});
        }
    }
    std::sort(sweep.begin(), sweep.end(), [](SweepEdge const& u, SweepEdge const& v) {
        if (u.mLowX != v.mLowX) return u.mLowX < v.mLowX;
        if (u.mLoop != v.mLoop) return u.mLoop < v.mLoop;
        return u.mAt < v.mAt;
    });
    for (std::size_t u = 0; u < sweep.size() && !failed; ++u) {
        for (std::size_t v = u + 1; v < sweep.size() && sweep[v].mLowX <= sweep[u].mHighX && !failed; ++v) {
            // The pair in loop order: edge i of loop l before edge j of loop m.
            bool const uFirst = sweep[u].mLoop != sweep[v].mLoop ? sweep[u].mLoop < sweep[v].mLoop
                                                                  : sweep[u].mAt < sweep[v].mAt;
            SweepEdge const& first = uFirst ? sweep[u] : sweep[v];
            SweepEdge const& second = uFirst ? sweep[v] : sweep[u];
            uint32_t const l = first.mLoop;
            uint32_t const i = first.mAt;
            uint32_t const m = second.mLoop;
            uint32_t const j = second.mAt;
            CallArray<Point> const& a = thin[l];
            CallArray<Point> const& b = thin[m];
            Point const& a0 = a[i];
            Point const& a1 = a[(i + 1) % a.size()];
            Point const& b0 = b[j];
            Point const& b1 = b[(j + 1) % b.size()];
            bool const neighbours = m == l && (j == i + 1 || (i == 0 && j + 1 == b.size()));
            if (neighbours) {
                // Adjacent edges share one corner; they must not fold back on each other.
                Point const& shared = j == i + 1 ? a1 : a0;
                Point const& p = j == i + 1 ? a0 : a1;
                Point const& q = j == i + 1 ? b1 : b0;
                if (orient(p, shared, q) == 0 && dot(p, shared, q) < 0) {
                    failed = true;
                }
                continue;
            }
            // Segments that share a point have boxes that meet.
            if (std::max(a0.mY, a1.mY) < std::min(b0.mY, b1.mY) || std::max(b0.mY, b1.mY) < std::min(a0.mY, a1.mY)) {
                continue;
            }
            failed = segmentsMeet(a0, a1, b0, b1);
        }
    }
    if (failed) {
        return true;
    }
    // Holes to their outer loops: the smallest outer raw loop around a hole's corner.
    CallArray<uint32_t> outerOf(numLoops, NONE, CallAllocator(mAlloc));
    for (uint32_t h = 0; h < numLoops; ++h) {
        if (areas[h] > 0) {
            continue;
        }
        int64_t smallest = 0;
        for (uint32_t o = 0; o < numLoops; ++o) {
            if (areas[o] > 0 && insideRing(loops[o].mPoints, loops[h].mPoints[0]) &&
                (outerOf[h] == NONE || areas[o] < smallest)) {
                outerOf[h] = o;
                smallest = areas[o];
            }
        }
        // The hole must lie in the thinned outer loop as in the raw one.
        if (outerOf[h] == NONE || !insideRing(thin[outerOf[h]], thin[h][0])) {
            failed = true;
            return true;
        }
    }
    // Every thinned corner is a vertex of its own: loops share none.
    CallArray<Point> points{CallAllocator(mAlloc)};
    CallArray<uint32_t> firstId{CallAllocator(mAlloc)};
    for (uint32_t l = 0; l < numLoops; ++l) {
        firstId.push_back(static_cast<uint32_t>(points.size()));
        points.insert(points.end(), thin[l].begin(), thin[l].end());
    }
    CallArray<Point> ring{CallAllocator(mAlloc)};
    CallArray<uint32_t> ids{CallAllocator(mAlloc)};
    CallArray<uint32_t> triangles{CallAllocator(mAlloc)};
    CallArray<uint32_t> straight{CallAllocator(mAlloc)};
    CallArray<uint32_t> holes{CallAllocator(mAlloc)};
    struct Candidate {
        int64_t mDistance;
        uint32_t mAt;
    };
    CallArray<Candidate> candidates{CallAllocator(mAlloc)};
    for (uint32_t o = 0; o < numLoops; ++o) {
        if (areas[o] <= 0) {
            continue;
        }
        ring.assign(thin[o].begin(), thin[o].end());
        ids.clear();
        for (uint32_t k = 0; k < thin[o].size(); ++k) {
            ids.push_back(firstId[o] + k);
        }
        holes.clear();
        for (uint32_t h = 0; h < numLoops; ++h) {
            if (outerOf[h] == o) {
                holes.push_back(h);
            }
        }
        // Holes in order of their rightmost corner, each bridged to the nearest corner of
        // the ring it sees from inside the ring's angle there.
        auto const rightmost = [&](uint32_t h) {
            uint32_t best = 0;
            for (uint32_t k = 1; k < thin[h].size(); ++k) {
                Point const& p = thin[h][k];
                Point const& q = thin[h][best];
                best = (p.mX > q.mX || (p.mX == q.mX && p.mY > q.mY)) ? k : best;
            }
            return best;
        };
        std::sort(holes.begin(), holes.end(), [&](uint32_t a, uint32_t b) {
            return thin[a][rightmost(a)].mX > thin[b][rightmost(b)].mX;
        });
        for (std::size_t hi = 0; hi < holes.size(); ++hi) {
            uint32_t const h = holes[hi];
            uint32_t const mk = rightmost(h);
            Point const m = thin[h][mk];
            uint32_t const n = static_cast<uint32_t>(ring.size());
            // The ring's corners nearest first, the first of equals first: the first that
            // passes is the bridge's end, and the farther ones are never tested (each test
            // walks the ring and the holes left).
            candidates.clear();
            for (uint32_t k = 0; k < n; ++k) {
                Point const& p = ring[k];
                int64_t const distance = (p.mX - m.mX) * (p.mX - m.mX) + (p.mY - m.mY) * (p.mY - m.mY);
                candidates.push_back(Candidate{distance, k});
            }
            std::sort(candidates.begin(), candidates.end(), [](Candidate const& a, Candidate const& b) {
                return a.mDistance != b.mDistance ? a.mDistance < b.mDistance : a.mAt < b.mAt;
            });
            uint32_t bestAt = NONE;
            for (Candidate const& candidate : candidates) {
                uint32_t const k = candidate.mAt;
                Point const& p = ring[k];
                // Inside the ring's angle at p (counter-clockwise ring).
                Point const& a0 = ring[(k + n - 1) % n];
                Point const& a1 = ring[(k + 1) % n];
                bool const inCone = orient(p, a1, a0) >= 0 ? (orient(p, m, a0) > 0 && orient(m, p, a1) > 0)
                                                           : !(orient(p, m, a1) >= 0 && orient(m, p, a0) >= 0);
                if (!inCone) {
                    continue;
                }
                bool clear = true;
                for (uint32_t e = 0; e < n && clear; ++e) {
                    Point const& e0 = ring[e];
                    Point const& e1 = ring[(e + 1) % n];
                    if (e0 == p || e1 == p) {
                        // Edges at p meet the bridge there only, unless they run along it.
                        Point const& far = e0 == p ? e1 : e0;
                        clear = !(orient(p, m, far) == 0 && dot(far, p, m) < 0) || far == p;
                        continue;
                    }
                    clear = !segmentsMeet(p, m, e0, e1);
                }
                for (std::size_t hj = hi; hj < holes.size() && clear; ++hj) {
                    CallArray<Point> const& loop = thin[holes[hj]];
                    for (uint32_t e = 0; e < loop.size() && clear; ++e) {
                        Point const& e0 = loop[e];
                        Point const& e1 = loop[(e + 1) % loop.size()];
                        if (e0 == m || e1 == m) {
                            Point const& far = e0 == m ? e1 : e0;
                            clear = !(orient(m, p, far) == 0 && dot(far, m, p) < 0);
                            continue;
                        }
                        clear = !segmentsMeet(p, m, e0, e1);
                    }
                }
                if (clear) {
                    bestAt = k;
                    break;
                }
            }
            if (bestAt == NONE) {
                failed = true;
                return true;
            }
            // ring: ..., p, m, hole from m round to m, p, ...
            CallArray<Point> spliced{CallAllocator(mAlloc)};
            CallArray<uint32_t> splicedIds{CallAllocator(mAlloc)};
            for (uint32_t k = 0; k <= bestAt; ++k) {
                spliced.push_back(ring[k]);
                splicedIds.push_back(ids[k]);
            }
            uint32_t const hn = static_cast<uint32_t>(thin[h].size());
            for (uint32_t k = 0; k <= hn; ++k) {
                spliced.push_back(thin[h][(mk + k) % hn]);
                splicedIds.push_back(firstId[h] + (mk + k) % hn);
            }
            for (uint32_t k = bestAt; k < n; ++k) {
                spliced.push_back(ring[k]);
                splicedIds.push_back(ids[k]);
            }
            ring.swap(spliced);
            ids.swap(splicedIds);
        }
        std::size_t const before = triangles.size();
        if (!triangulate(ring, ids, triangles, straight)) {
            if (mWatch.cancelled()) {
                return false;
            }
            triangles.resize(before);
            failed = true;
            return true;
        }
    }
    mergeAndEmit(points, triangles, straight, region, out);
    return !mWatch.cancelled();
}

bool CoarseMeshWork::runsUnchanged(Reuse const& last, uint32_t region) const {
    uint32_t const* range = &last.mRange[Reuse::FIELDS * region];
    for (uint32_t k = range[4]; k < range[5]; ++k) {
        if (isRaw(last.mRuns[k]) != (last.mRunWasRaw[k] != 0)) {
            return false;
        }
    }
    return true;
}

void CoarseMeshWork::takeOver(Reuse& last, Reuse& made, uint32_t region, IndexedSurfacePolygonSet& out,
                              std::size_t firstVertex, std::size_t firstPolygon) {
    uint32_t const* from = &last.mRange[Reuse::FIELDS * region];
    uint32_t* to = &made.mRange[Reuse::FIELDS * region];
    to[0] = static_cast<uint32_t>(out.mVertices.size() - firstVertex);
    to[2] = static_cast<uint32_t>(out.mPolygons.size() - firstPolygon);
    out.mVertices.insert(out.mVertices.end(), last.mOut.mVertices.begin() + from[0],
                         last.mOut.mVertices.begin() + from[1]);
    // Vertex i of the last pass's output is now vertex i + shift (modulo 2^32).
    uint32_t const shift = to[0] - from[0];
    for (uint32_t p = from[2]; p < from[3]; ++p) {
        out.mPolygons.push_back(std::move(last.mOut.mPolygons[p]));
        mNodeRegion.push_back(region);  // kept in step with the nodes, as regionPolygons does
        for (SurfacePolygonEdge& edge : out.mPolygons.back().mPolygon) {
            edge.mVertexID += shift;
        }
    }
    to[1] = static_cast<uint32_t>(out.mVertices.size() - firstVertex);
    to[3] = static_cast<uint32_t>(out.mPolygons.size() - firstPolygon);
    to[4] = static_cast<uint32_t>(made.mRuns.size());
    made.mRuns.insert(made.mRuns.end(), last.mRuns.begin() + from[4], last.mRuns.begin() + from[5]);
    made.mRunWasRaw.insert(made.mRunWasRaw.end(), last.mRunWasRaw.begin() + from[4],
                           last.mRunWasRaw.begin() + from[5]);
    to[5] = static_cast<uint32_t>(made.mRuns.size());
    made.mMode[region] = last.mMode[region];
}

bool CoarseMeshWork::run(Common::Container::Vector<NavMeshOctree::WalkableCell> const& cells,
                         IndexedSurfacePolygonSet& out) {
    if (cells.empty()) {
        return true;
    }
    // Columns on the plane of right and forward. The axes are copied out of the frame, which
    // the stores below could otherwise alias, and each cube's place on them is worked out once.
    Vec3<int32_t> const right = mFrame.mRight;
    Vec3<int32_t> const forward = mFrame.mForward;
    Vec3<int32_t> const up = mFrame.mUp;
    auto const along = [](Vec3<int32_t> const& a, Vec3<int32_t> const& b) {
        return a.mX * b.mX + a.mY * b.mY + a.mZ * b.mZ;
    };
    struct Place {
        int32_t mRight;
        int32_t mForward;
    };
    CallArray<Place> places(cells.size(), Place{0, 0}, CallAllocator(mAlloc));
    int32_t maxRight = 0;
    int32_t maxForward = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        int32_t const r = along(cells[i].mCell, right);
        int32_t const f = along(cells[i].mCell, forward);
        places[i] = Place{r, f};
        mMinRight = i == 0 ? r : std::min(mMinRight, r);
        mMinForward = i == 0 ? f : std::min(mMinForward, f);
        maxRight = i == 0 ? r : std::max(maxRight, r);
        maxForward = i == 0 ? f : std::max(maxForward, f);
    }
    mWidth = maxRight - mMinRight + 1;
    mDepth = maxForward - mMinForward + 1;
    for (Place& place : places) {
        place.mRight -= mMinRight;
        place.mForward -= mMinForward;
    }
    // Spans in order of column, then height (no two cubes share both): counted into their
    // columns, then each column's few put in order of height.
    std::size_t const numColumns = static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mDepth);
    mColumnStart.assign(numColumns + 1, 0);
    for (Place const& place : places) {
        ++mColumnStart[columnOf(place.mRight, place.mForward) + 1];
    }
    // Steep cubes count only among the walkable ones: a crease bridges walkable cubes on
    // both sides of it.
    auto const steepColumn = [&](NavMeshOctree::WalkableCell const& cell) {
        int32_t const x = along(cell.mCell, right) - mMinRight;
        int32_t const y = along(cell.mCell, forward) - mMinForward;
        return inGrid(x, y) ? columnOf(x, y) : NONE;
    };
    std::size_t numSteep = 0;
    if (mSteep != nullptr) {
        for (NavMeshOctree::WalkableCell const& cell : *mSteep) {
            uint32_t const c = steepColumn(cell);
            if (c != NONE) {
                ++mColumnStart[c + 1];
                ++numSteep;
            }
        }
    }
    for (std::size_t c = 0; c < numColumns; ++c) {
        mColumnStart[c + 1] += mColumnStart[c];
    }
    mSpans.resize(cells.size() + numSteep);
    {
        CallArray<uint32_t> fill(mColumnStart.begin(), mColumnStart.end() - 1, CallAllocator(mAlloc));
        // Each span goes in among its column's spans so far, in order of height: a column
        // holds a few, mostly arriving in order already, and a sort of each after would walk
        // every column again.
        auto const put = [&](Span const& s) {
            uint32_t const first = mColumnStart[s.mColumn];
            uint32_t at = fill[s.mColumn]++;
            while (at > first && mSpans[at - 1].mHeight > s.mHeight) {
                mSpans[at] = mSpans[at - 1];
                --at;
            }
            mSpans[at] = s;
        };
        for (std::size_t i = 0; i < cells.size(); ++i) {
            NavMeshOctree::WalkableCell const& cell = cells[i];
            Span s;
            s.mHeight = along(cell.mCell, up);
            s.mX = places[i].mRight;
            s.mY = places[i].mForward;
            s.mColumn = columnOf(s.mX, s.mY);
            s.mClass = cell.mHeightClass;
            s.mSurface = cell.mSurfaceTypeID;
            s.mRegion = NONE;
            s.mSteep = false;
            put(s);
        }
        for (std::size_t i = 0; numSteep > 0 && i < mSteep->size(); ++i) {
            NavMeshOctree::WalkableCell const& cell = (*mSteep)[i];
            uint32_t const c = steepColumn(cell);
            if (c == NONE) {
                continue;
            }
            Span s;
            s.mHeight = along(cell.mCell, up);
            s.mX = along(cell.mCell, right) - mMinRight;
            s.mY = along(cell.mCell, forward) - mMinForward;
            s.mColumn = c;
            s.mClass = cell.mHeightClass;
            s.mSurface = cell.mSurfaceTypeID;
            s.mRegion = NONE;
            s.mSteep = true;
            put(s);
        }
    }
    if (mWatch.advance(mSpans.size())) {
        return false;
    }
    placeFloor();
    if (numSteep > 0) {
        bridgeCreases();
    }
    makeLinks();
    growRegions();
    if (mWatch.advance(mSpans.size())) {
        return false;
    }

    // Regions whose thinned outline fails keep their cube border, and the regions across
    // keep it along their common runs: repeat until every region passes.
    uint32_t const numRegions = static_cast<uint32_t>(mRegionClass.size());
    mCellFallback.assign(numRegions, 0);
    CallArray<RunKey> runs{CallAllocator(mAlloc)};
    CallArray<uint8_t> everRaw(numRegions, 0, CallAllocator(mAlloc));
    std::size_t const firstVertex = out.mVertices.size();
    std::size_t const firstPolygon = out.mPolygons.size();
    // A region's nodes depend on its own cubes, its mode (thinned or cube border) and which
    // of its runs are kept raw. A pass after the first takes over the last pass's nodes of
    // each region that passed there and whose mode and raw runs are unchanged, instead of
    // working them out again: their vertices are appended anew and the indices shifted.
    Common::SharedPtr<Common::Memory::Allocator> const setAllocator = out.mPolygons.get_allocator().getAllocator();
    Reuse passes[2] = {Reuse(numRegions, mAlloc, setAllocator), Reuse(numRegions, mAlloc, setAllocator)};
    for (uint32_t pass = 0;; ++pass) {
        bool again = false;
        Reuse& last = passes[(pass + 1) & 1];
        Reuse& made = passes[pass & 1];
        if (pass > 0) {
            // The last pass's output becomes the store its regions are taken from.
            last.mOut.mVertices.assign(out.mVertices.begin() + static_cast<std::ptrdiff_t>(firstVertex),
                                       out.mVertices.end());
            last.mOut.mPolygons.clear();
            for (std::size_t p = firstPolygon; p < out.mPolygons.size(); ++p) {
                last.mOut.mPolygons.push_back(std::move(out.mPolygons[p]));
            }
        }
        out.mVertices.resize(firstVertex);
        mNodeRegion.clear();
        while (out.mPolygons.size() > firstPolygon) {
            out.mPolygons.pop_back();
        }
        made.mRuns.clear();
        made.mRunWasRaw.clear();
        for (uint32_t r = 0; r < numRegions; ++r) {
            uint8_t const mode = mCellFallback[r] != 0 ? Reuse::CUBES : Reuse::THINNED;
            if (pass > 0 && last.mMode[r] == mode && runsUnchanged(last, r)) {
                takeOver(last, made, r, out, firstVertex, firstPolygon);
                continue;
            }
            std::size_t const vertexBegin = out.mVertices.size() - firstVertex;
            std::size_t const polygonBegin = out.mPolygons.size() - firstPolygon;
            bool failed = false;
            runs.clear();
            if (!regionPolygons(r, mCellFallback[r] != 0, out, failed, runs)) {
                return false;
            }
            made.mMode[r] = failed ? Reuse::NOT_MADE : mode;
            uint32_t* range = &made.mRange[Reuse::FIELDS * r];
            range[0] = static_cast<uint32_t>(vertexBegin);
            range[1] = static_cast<uint32_t>(out.mVertices.size() - firstVertex);
            range[2] = static_cast<uint32_t>(polygonBegin);
            range[3] = static_cast<uint32_t>(out.mPolygons.size() - firstPolygon);
            range[4] = static_cast<uint32_t>(made.mRuns.size());
            for (RunKey const& key : runs) {
                made.mRuns.push_back(key);
                made.mRunWasRaw.push_back(isRaw(key) ? 1 : 0);
            }
            range[5] = static_cast<uint32_t>(made.mRuns.size());
            if (!failed) {
                continue;
            }
            if (everRaw[r]) {
                // Even its cube border does not cut: one node per cube, on the cube border.
                mCellFallback[r] = 1;
            }
            everRaw[r] = 1;
            mRaw.insert(mRaw.end(), runs.begin(), runs.end());
            again = true;
        }
        if (!again) {
            break;
        }
        std::sort(mRaw.begin(), mRaw.end());
        mRaw.erase(std::unique(mRaw.begin(), mRaw.end()), mRaw.end());
    }
    return true;
}

void CoarseMeshWork::ground(CoarseMesh::Ground& ground) const {
    ground.mNodeRegion.assign(mNodeRegion.begin(), mNodeRegion.end());
    uint32_t const numRegions = static_cast<uint32_t>(mRegionClass.size());
    // A region's cubes are its members, as many as growRegions counted (none grown: no cells).
    if (mRegionStart.empty()) {
        ground.mRegionStart.assign(1, 0);
    } else {
        ground.mRegionStart.assign(mRegionStart.begin(), mRegionStart.end());
    }
    ground.mCubes.resize(ground.mRegionStart[numRegions]);
    CallArray<uint32_t> next(ground.mRegionStart.begin(), ground.mRegionStart.end() - 1, CallAllocator(mAlloc));
    // Each cube's centre is latticePoint's sum in whole numbers, which a double holds exactly:
    // the same point. The grid's first column's share of it is worked out once, and the frame
    // is read into locals, which the stores of the centres could otherwise alias.
    Axes const axes = mAxes;
    int64_t origin[3];
    for (int k = 0; k < 3; ++k) {
        origin[k] = 1 + 2 * (static_cast<int64_t>(mMinRight) * axes.mRight[k] +
                             static_cast<int64_t>(mMinForward) * axes.mForward[k]);
    }
    for (Span const& s : mSpans) {
        if (s.mRegion >= numRegions) {
            continue;
        }
        float coords[3];
        for (int k = 0; k < 3; ++k) {
            int64_t const halves = origin[k] + 2 * (static_cast<int64_t>(s.mX) * axes.mRight[k] +
                                                    static_cast<int64_t>(s.mY) * axes.mForward[k] +
                                                    static_cast<int64_t>(s.mHeight) * axes.mUp[k]);
            coords[k] =
                static_cast<float>(static_cast<double>(axes.mBase[k]) + axes.mHalf * static_cast<double>(halves));
        }
        ground.mCubes[next[s.mRegion]++] = Vec3<float>(coords[0], coords[1], coords[2]);
    }
}

CoarseMesh::CoarseMesh(Common::SharedPtr<Common::Memory::Allocator> const& work, CancelWatch& watch)
    : mWork(work), mWatch(watch), mFloor(nullptr), mNumFloorTriangles(0), mFloorStep(-1.0f), mSteep(nullptr) {}

void CoarseMesh::setFloor(Common::Math::Vec3<float> const* floor, uint32_t numTriangles, float stepCubes) {
    mFloor = numTriangles > 0 ? floor : nullptr;
    mNumFloorTriangles = floor != nullptr ? numTriangles : 0;
    mFloorStep = stepCubes >= 0.0f ? stepCubes : -1.0f;
}

bool CoarseMesh::build(Common::Container::Vector<NavMeshOctree::WalkableCell> const& cells, Frame const& frame,
                       int32_t stepCells, IndexedSurfacePolygonSet& out, Ground* ground) {
    CoarseMeshWork work(mWork.get(), mWatch, frame, stepCells < 0 ? 0 : stepCells, mFloor, mNumFloorTriangles,
                        mFloorStep, mSteep);
    if (ground != nullptr) {
        ground->mNodeRegion.clear();
        ground->mRegionStart.clear();
        ground->mCubes.clear();
    }
    if (!work.run(cells, out)) {
        return false;
    }
    if (ground != nullptr) {
        work.ground(*ground);
    }
    return true;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
