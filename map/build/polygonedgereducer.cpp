#include <vesk/common/math/angle.h>
#include <vesk/map/build/polygonedgereducer.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include "build/planeprojection.h"
#include "build/segmentgrid.h"
#include "memory/mapallocator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VESK {
namespace Map {
namespace Build {

using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

constexpr uint32_t INVALID = GlobalNodeID::INVALID_NODEID;

constexpr float RIGHT_ANGLE = 1.5707964f;
constexpr float STRAIGHT_ANGLE = 3.1415927f;
constexpr float REFLEX_ANGLE = 4.712389f;
// How far a step's corner may be from a right angle.
constexpr float STEP_TOLERANCE = 0.01f;
// 5 degrees: how far a vertex may be from straight (or a corner of a shared border from
// square) and still be removed.
constexpr float ANGLE_TOLERANCE = 0.08726646f;
// The turns before and after a step: 3 pi/4 to 3 pi/2 and 5 pi/4 to 7 pi/4, widened by 0.01.
constexpr float OUTER_LOW = 2.3461945f;
constexpr float OUTER_HIGH = 4.722389f;
constexpr float INNER_LOW = 3.9169908f;
constexpr float INNER_HIGH = 5.507787f;
// Squared distance under which two vertices of neighbouring polygons are the same point.
constexpr float SAME_POINT = 0.0001f;
constexpr uint32_t MIN_ENTRIES = 3;
// Float steps of the largest plane coordinate by which a short edge may pass the cube.
constexpr float SHORT_EDGE_ROUNDING_STEPS = 8.0f;
// Rings of fewer entries are searched whole for the edges a join may meet: at the outline
// sizes of real scenes that is as fast as a look through the grid, which costs its own
// filling on every ring.
constexpr uint32_t GRID_MIN_ENTRIES = 64;

bool within(float angle, float target, float tolerance) { return std::fabs(angle - target) < tolerance; }

bool inOuterWindow(float angle) { return angle >= OUTER_LOW && angle <= OUTER_HIGH; }

bool inInnerWindow(float angle) { return angle >= INNER_LOW && angle <= INNER_HIGH; }

uint32_t cyclic(uint32_t index, uint32_t count) { return index >= count ? index - count : index; }

// The sign of (b - a) x (c - a), in doubles: the differences and products of float
// coordinates are exact there, so nearly collinear points are told apart as they lie.
int orientation(Vec2<float> const& a, Vec2<float> const& b, Vec2<float> const& c) {
    double const cross = (double(b.mX) - a.mX) * (double(c.mY) - a.mY) - (double(b.mY) - a.mY) * (double(c.mX) - a.mX);
    return cross > 0.0 ? 1 : (cross < 0.0 ? -1 : 0);
}

// Whether `q`, collinear with a and b, lies on the segment between them (ends included).
bool onSegment(Vec2<float> const& a, Vec2<float> const& b, Vec2<float> const& q) {
    return std::min(a.mX, b.mX) <= q.mX && q.mX <= std::max(a.mX, b.mX) && std::min(a.mY, b.mY) <= q.mY &&
           q.mY <= std::max(a.mY, b.mY);
}

// Whether the segments a-b and c-d have any point in common: they cross (c and d on either
// side of a-b's line, a and b on either side of c-d's), or an end of one lies on the other.
// `abc` and `abd` are orientation(a, b, c) and orientation(a, b, d). A removal tests its join
// against every edge of the ring, most of which lie wholly on one side of the join's line:
// those are answered from those two and two box tests, and the other two orientations are
// worked out only where they can still decide.
bool segmentsMeet(int abc, int abd, Vec2<float> const& a, Vec2<float> const& b, Vec2<float> const& c,
                  Vec2<float> const& d) {
    if ((abc == 0 && onSegment(a, b, c)) || (abd == 0 && onSegment(a, b, d))) {
        return true;
    }
    bool const straddles = abc * abd < 0;
    bool const aInBox = onSegment(c, d, a);
    bool const bInBox = onSegment(c, d, b);
    if (!straddles && !aInBox && !bInBox) {
        return false;
    }
    int const cda = orientation(c, d, a);
    int const cdb = orientation(c, d, b);
    return (straddles && cda * cdb < 0) || (cda == 0 && aInBox) || (cdb == 0 && bInBox);
}

// Whether the edge p -> n that would replace p -> c -> n once c is removed keeps the
// polygon from crossing or touching itself. Each removal is judged on its own corner
// only; a run of removals along a gently curving border can thus cut a long way inside the
// old border and across a nearby part of the same polygon, which no convex decomposition
// can cut into pieces that cover it. `edges(visit)` calls visit(from, to, fromEntry, toEntry)
// for every edge of the polygon as it stands.
template <class Edges>
bool joinKeepsPolygonSimple(uint32_t p, uint32_t c, uint32_t n, Vec2<float> const& from, Vec2<float> const& to,
                            Edges edges) {
    bool simple = true;
    // The side of the join's line of the last edge's end: a walk round the ring meets that
    // point again as the next edge's start.
    uint32_t sideEntry = INVALID;
    int side = 0;
    Vec2<float> const low(std::min(from.mX, to.mX), std::min(from.mY, to.mY));
    Vec2<float> const high(std::max(from.mX, to.mX), std::max(from.mY, to.mY));
    edges([&](Vec2<float> const& a, Vec2<float> const& b, uint32_t aEntry, uint32_t bEntry) {
        if (!simple || aEntry == c || bEntry == c) {
            return;  // the two edges the new one replaces
        }
        if (bEntry == p) {
            // The edge into p: the join must not fold back over it.
            simple = !(orientation(a, from, to) == 0 && (onSegment(from, to, a) || onSegment(a, from, to)));
        } else if (aEntry == n) {
            // The edge out of n, likewise.
            simple = !(orientation(from, to, b) == 0 && (onSegment(from, to, b) || onSegment(to, b, from)));
        } else if (std::max(a.mX, b.mX) < low.mX || std::min(a.mX, b.mX) > high.mX || std::max(a.mY, b.mY) < low.mY ||
                   std::min(a.mY, b.mY) > high.mY) {
            // Wholly beside the join's box: it cannot meet the join, as the grid of a long
            // ring passes over such edges too.
            return;
        } else {
            int const aSide = aEntry == sideEntry ? side : orientation(from, to, a);
            side = orientation(from, to, b);
            sideEntry = bEntry;
            simple = !segmentsMeet(aSide, side, from, to, a, b);
        }
    });
    return simple;
}

}  // namespace

/// One polygon's entries as a ring that entries leave. Entries keep their index in the
/// polygon's vector as it stood when the ring was loaded; index order is the order in which
/// a pass goes once around.
class PolygonEdgeReducer::Ring {
public:
    // `points`: the set's vertices in the plane, by vertex id.
    Ring(Common::SharedPtr<Common::Memory::Allocator> const& allocator, Vec2<float> const* points)
        : mPoints(points),
          mEntries(nullptr),
          mNext(allocator),
          mPrevious(allocator),
          mWritten(allocator),
          mGrid(allocator),
          mGridReady(false),
          mHead(0),
          mCount(0) {}

    void load(Vector<SurfacePolygonEdge>& entries) {
        mEntries = &entries;
        uint32_t const n = static_cast<uint32_t>(entries.size());
        mNext.resize(n);
        mPrevious.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            mNext[i] = i + 1 == n ? 0 : i + 1;
            mPrevious[i] = i == 0 ? n - 1 : i - 1;
        }
        mHead = 0;
        mCount = n;
        mGridReady = false;
    }

    uint32_t head() const { return mHead; }
    uint32_t count() const { return mCount; }
    uint32_t next(uint32_t i) const { return mNext[i]; }
    uint32_t previous(uint32_t i) const { return mPrevious[i]; }
    bool isBorder(uint32_t i) const { return (*mEntries)[i].mNeighbourID == INVALID; }
    uint32_t neighbour(uint32_t i) const { return (*mEntries)[i].mNeighbourID; }
    Vec2<float> const& at(uint32_t i) const { return mPoints[(*mEntries)[i].mVertexID]; }
    // angleAt of the entries' points.
    float angle(uint32_t a, uint32_t b, uint32_t c) const { return angleAt(at(a), at(b), at(c)); }
    // The edge from entry a to entry b is at most a cube long.
    bool isShort(uint32_t a, uint32_t b, float shortEdge) const {
        return (at(b) - at(a)).lengthSquared() <= shortEdge;
    }

    // The entry after `i`, in `following`; false when that closes the round that began at
    // the first entry.
    bool moveOn(uint32_t i, uint32_t& following) const {
        following = mNext[i];
        return following > i;
    }

    // Whether removing entry i keeps the ring from crossing or touching itself.
    bool canRemove(uint32_t i) {
        uint32_t const p = mPrevious[i];
        uint32_t const n = mNext[i];
        if (mEntries->size() < GRID_MIN_ENTRIES) {
            // The ring as it stands, every edge once.
            return joinKeepsPolygonSimple(p, i, n, at(p), at(n), [&](auto visit) {
                for (uint32_t e = mHead, k = 0; k < mCount; e = mNext[e], ++k) {
                    visit(at(e), at(mNext[e]), e, mNext[e]);
                }
            });
        }
        if (!mGridReady) {
            indexEdges();
        }
        // Only edges that share a point with the join can spoil it, and the grid offers each
        // of those: a ring of thousands of entries is not read whole for every removal.
        return joinKeepsPolygonSimple(p, i, n, at(p), at(n), [&](auto visit) {
            mGrid.visitNear(at(p), at(n), [&](uint32_t e) {
                if (mNext[mPrevious[e]] != e) {
                    return false;  // removed from the ring: let the grid forget it
                }
                visit(at(e), at(mNext[e]), e, mNext[e]);
                return true;
            });
        });
    }

    void remove(uint32_t i) {
        uint32_t const p = mPrevious[i];
        mNext[p] = mNext[i];
        mPrevious[mNext[i]] = p;
        if (i == mHead) {
            mHead = p;
        }
        --mCount;
        if (mGridReady) {
            mGrid.insert(p, at(p), at(mNext[p]));  // p's edge now runs to i's next
        }
    }

    // Writes the remaining entries to the polygon, from the head on, when any was removed.
    void store() {
        Vector<SurfacePolygonEdge>& entries = *mEntries;
        if (mCount == entries.size()) {
            return;
        }
        mWritten.clear();
        for (uint32_t i = mHead, k = 0; k < mCount; i = mNext[i], ++k) {
            mWritten.push_back(entries[i]);
        }
        entries.resize(mCount);
        for (uint32_t k = 0; k < mCount; ++k) {
            entries[k] = mWritten[k];
        }
    }

private:
    // Lists every edge of the ring in the grid, over the box of its points; made on the
    // first canRemove after a load, as many rings never get that far.
    void indexEdges() {
        Vec2<float> low = at(mHead);
        Vec2<float> high = low;
        bool finite = true;
        for (uint32_t e = mHead, k = 0; k < mCount; e = mNext[e], ++k) {
            Vec2<float> const& point = at(e);
            finite = finite && std::isfinite(point.mX) && std::isfinite(point.mY);
            low = Vec2<float>(std::min(low.mX, point.mX), std::min(low.mY, point.mY));
            high = Vec2<float>(std::max(high.mX, point.mX), std::max(high.mY, point.mY));
        }
        if (!finite) {
            // One cell: no grid sorts points that are not numbers.
            low = high = Vec2<float>(NAN, NAN);
        }
        mGrid.reset(low, high, mCount);
        for (uint32_t e = mHead, k = 0; k < mCount; e = mNext[e], ++k) {
            mGrid.insert(e, at(e), at(mNext[e]));
        }
        mGridReady = true;
    }

    Vec2<float> const* mPoints;
    Vector<SurfacePolygonEdge>* mEntries;
    Vector<uint32_t> mNext;
    Vector<uint32_t> mPrevious;
    Vector<SurfacePolygonEdge> mWritten;
    SegmentGrid mGrid;  ///< the ring's edges, keyed by their first entry
    bool mGridReady;
    uint32_t mHead;
    uint32_t mCount;
};

PolygonEdgeReducer::PolygonEdgeReducer(Vec3<float> const& up, float cubeSize)
    : mUp(up),
      mCubeSize(cubeSize),
      mShortEdge(cubeSize * cubeSize + 0.0001f),
      mSet(nullptr),
      mPoints(nullptr),
      mUsable(nullptr) {}

PolygonEdgeReducer::~PolygonEdgeReducer() = default;

float PolygonEdgeReducer::angleAt(Vec2<float> const& a, Vec2<float> const& b, Vec2<float> const& c) {
    Vec2<float> toA = a - c;
    Vec2<float> toB = b - c;
    toA.normalize();
    toB.normalize();
    float angle = std::atan2(toA.mY, toA.mX) - std::atan2(toB.mY, toB.mX);
    if (angle < 0.0f) {
        angle += Common::Math::TWO_PI;
    }
    return angle;
}

void PolygonEdgeReducer::removeSteps(Ring& ring) {
    if (ring.count() <= MIN_ENTRIES) {
        return;
    }
    uint32_t c = ring.head();
    while (ring.count() > MIN_ENTRIES && !mCancelWatch.advance(1)) {
        uint32_t const p = ring.previous(c);
        uint32_t const pp = ring.previous(p);
        uint32_t const n = ring.next(c);
        uint32_t const nn = ring.next(n);
        uint32_t const nnn = ring.next(nn);
        // A step is a corner between two edges of one cube each. A corner after a longer run
        // is no step: cutting it would shave a triangle a cube deep off that run, and a strip
        // one cube wide would narrow to nothing where it meets the ground beside it, while its
        // link there stays a cube wide.
        if (ring.isBorder(p) && ring.isBorder(c) && ring.isShort(c, n, mShortEdge)) {
            float const corner = ring.angle(n, p, c);
            if (within(corner, RIGHT_ANGLE, STEP_TOLERANCE) && ring.isShort(p, c, mShortEdge) &&
                inOuterWindow(ring.angle(c, pp, p)) && inInnerWindow(ring.angle(nn, c, n)) && ring.canRemove(c)) {
                ring.remove(c);
                if (n < c) {
                    return;  // c was the round's last entry
                }
                c = n;
                continue;
            }
            // Removing n also moves the edge n -> nn, which the window's border test does not
            // cover: an edge with a neighbour there would part from the neighbour's edge and
            // leave a wedge between the two polygons that no node covers.
            if (ring.isBorder(n) && inInnerWindow(corner) &&
                within(ring.angle(nn, c, n), RIGHT_ANGLE, STEP_TOLERANCE) && ring.isShort(n, nn, mShortEdge) &&
                inOuterWindow(ring.angle(nnn, n, nn)) && ring.canRemove(n)) {
                ring.remove(n);
                continue;  // the same c, with a new n
            }
        }
        if (!ring.moveOn(c, c)) {
            return;
        }
    }
}

void PolygonEdgeReducer::removeStraightVertices(Ring& ring) {
    if (ring.count() <= MIN_ENTRIES) {
        return;
    }
    uint32_t c = ring.head();
    while (ring.count() > MIN_ENTRIES && !mCancelWatch.advance(1)) {
        uint32_t const p = ring.previous(c);
        uint32_t const n = ring.next(c);
        if (ring.isBorder(p) && ring.isBorder(c) && within(ring.angle(n, p, c), STRAIGHT_ANGLE, ANGLE_TOLERANCE) &&
            ring.canRemove(c)) {
            ring.remove(c);
        }
        if (!ring.moveOn(c, c)) {
            return;
        }
    }
}

void PolygonEdgeReducer::reduceSharedBorders(Ring& ring, uint32_t polygonID) {
    if (ring.count() <= MIN_ENTRIES) {
        return;
    }
    uint32_t const numPolygons = static_cast<uint32_t>(mSet->mPolygons.size());
    uint32_t c = ring.head();
    while (!mCancelWatch.advance(1)) {
        uint32_t const p = ring.previous(c);
        uint32_t const n = ring.next(c);
        // Bridge entries hold outline indices, not polygons: only indices of this set count.
        uint32_t const r = ring.neighbour(p);
        if (r != INVALID && r < numPolygons && r != polygonID && (*mUsable)[r] && ring.neighbour(c) == r &&
            ring.neighbour(n) == r && mSet->mPolygons[r].mPolygon.size() > MIN_ENTRIES) {
            uint32_t const a = sharedEntry(mSet->mPolygons[r].mPolygon, ring.at(c), ring.at(p));
            if (a != INVALID && !walkSharedBorder(ring, c, polygonID, r, a)) {
                return;
            }
        }
        if (!ring.moveOn(c, c)) {
            return;
        }
    }
}

uint32_t PolygonEdgeReducer::sharedEntry(Vector<SurfacePolygonEdge> const& other, Vec2<float> const& c,
                                         Vec2<float> const& p) {
    uint32_t const m = static_cast<uint32_t>(other.size());
    uint32_t j = 0;
    while (j < m && !((mPoints[other[j].mVertexID] - c).lengthSquared() < SAME_POINT)) {
        ++j;
    }
    mCancelWatch.advance(j);
    if (j == m || !((mPoints[other[cyclic(j + 1, m)].mVertexID] - p).lengthSquared() < SAME_POINT)) {
        return INVALID;
    }
    return j;
}

bool PolygonEdgeReducer::walkSharedBorder(Ring& ring, uint32_t& c, uint32_t polygonID, uint32_t r, uint32_t a) {
    // The shared border runs the other way round in r: entry a is c there, a - 1 is n and
    // a - 2 is nn.
    Vector<SurfacePolygonEdge>& other = mSet->mPolygons[r].mPolygon;
    for (;;) {
        uint32_t const m = static_cast<uint32_t>(other.size());
        if (mCancelWatch.advance(1)) {
            return false;
        }
        uint32_t const p = ring.previous(c);
        uint32_t const n = ring.next(c);
        uint32_t const nn = ring.next(n);
        if (ring.count() <= MIN_ENTRIES || m <= MIN_ENTRIES || ring.neighbour(p) != r || ring.neighbour(c) != r ||
            ring.neighbour(n) != r || other[a].mNeighbourID != polygonID ||
            other[cyclic(a + m - 1, m)].mNeighbourID != polygonID ||
            other[cyclic(a + m - 2, m)].mNeighbourID != polygonID) {
            return true;
        }
        float const corner = ring.angle(n, p, c);
        bool remove = false;
        if (ring.isShort(c, n, mShortEdge)) {
            remove = (within(corner, RIGHT_ANGLE, ANGLE_TOLERANCE) || within(corner, REFLEX_ANGLE, ANGLE_TOLERANCE)) &&
                     within(ring.angle(nn, c, n), REFLEX_ANGLE, ANGLE_TOLERANCE);
        } else {
            remove = within(corner, STRAIGHT_ANGLE, ANGLE_TOLERANCE);
        }
        if (remove && ring.canRemove(c) && canRemoveEntry(other, a)) {
            ring.remove(c);
            other.erase(other.begin() + a);
            mCancelWatch.advance(m - a);  // the entries the erase moved
        }
        a = a == 0 ? static_cast<uint32_t>(other.size()) - 1 : a - 1;
        if (n < c) {
            return false;  // back at the ring head
        }
        c = n;
    }
}

bool PolygonEdgeReducer::canRemoveEntry(Vector<SurfacePolygonEdge> const& polygon, uint32_t i) const {
    uint32_t const m = static_cast<uint32_t>(polygon.size());
    uint32_t const p = cyclic(i + m - 1, m);
    uint32_t const n = cyclic(i + 1, m);
    auto point = [&](uint32_t entry) -> Vec2<float> const& { return mPoints[polygon[entry].mVertexID]; };
    return joinKeepsPolygonSimple(p, i, n, point(p), point(n), [&](auto visit) {
        for (uint32_t e = 0; e < m; ++e) {
            visit(point(e), point(cyclic(e + 1, m)), e, cyclic(e + 1, m));
        }
    });
}

void PolygonEdgeReducer::reduce(IndexedSurfacePolygonSet& set) {
    Common::SharedPtr<Common::Memory::Allocator> const allocator = allocatorOf(*this);
    uint32_t const numVertices = static_cast<uint32_t>(set.mVertices.size());
    uint32_t const numPolygons = static_cast<uint32_t>(set.mPolygons.size());

    PlaneProjection const project(mUp);
    Vector<Vec2<float>> points(allocator);
    points.reserve(numVertices);
    float largest = 0.0f;
    for (uint32_t v = 0; v < numVertices; ++v) {
        points.push_back(project(set.mVertices[v]));
        largest = std::max(largest, std::max(std::fabs(points.back().mX), std::fabs(points.back().mY)));
    }
    // A step of one cube between corners each rounded on its own, far from the origin, is a
    // float step longer or shorter than the cube: short either way, whatever the rounding.
    float const shortLength =
        mCubeSize + SHORT_EDGE_ROUNDING_STEPS * std::numeric_limits<float>::epsilon() * largest;
    mShortEdge = std::isfinite(shortLength) ? shortLength * shortLength + 0.0001f : mCubeSize * mCubeSize + 0.0001f;
    Vector<bool> usable(numPolygons, true, allocator);
    for (uint32_t i = 0; i < numPolygons; ++i) {
        for (SurfacePolygonEdge const& entry : set.mPolygons[i].mPolygon) {
            if (entry.mVertexID >= numVertices) {
                usable[i] = false;
                break;
            }
        }
    }
    mSet = &set;
    mPoints = points.data();
    mUsable = &usable;

    Ring ring(allocator, points.data());
    for (int step = 0; step < 3 && !mCancelWatch.cancelled(); ++step) {
        for (uint32_t i = 0; i < numPolygons && !mCancelWatch.cancelled(); ++i) {
            if (!usable[i] || set.mPolygons[i].mPolygon.size() <= MIN_ENTRIES) {
                continue;
            }
            ring.load(set.mPolygons[i].mPolygon);
            if (step == 0) {
                removeSteps(ring);
            } else if (step == 1) {
                removeStraightVertices(ring);
            } else {
                reduceSharedBorders(ring, i);
            }
            // Stored even when cancelled, so that the set stays whole: a shared border may
            // have lost a vertex on one side already.
            ring.store();
        }
    }
    mSet = nullptr;
    mPoints = nullptr;
    mUsable = nullptr;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
