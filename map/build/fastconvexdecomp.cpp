#include <vesk/common/debug/assert.h>
#include <vesk/map/build/fastconvexdecomp.h>

#include "build/convexpieces.h"
#include "memory/mapallocator.h"

#include <cmath>
#include <limits>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
/// Ring edges the edge test compares at once, in the lanes of one SSE register.
constexpr uint32_t EDGE_LANES = 4;
/// The fields of an EdgeLanes record.
constexpr uint32_t EDGE_FIELDS = 8;
/// The ints of one block of edges: each field of EdgeLanes for the block's lanes in a row.
constexpr uint32_t EDGE_BLOCK = EDGE_FIELDS * EDGE_LANES;

struct Diagonal {
    uint32_t mStart;
    uint32_t mEnd;
    bool mStartConvex;
    bool mEndConvex;
    uint32_t mNext;  ///< the next kept diagonal of the same start vertex, NONE at the end
};

/// One entry of a piece: a ring index and the piece across the edge that starts there
/// (NONE for the outline), chained to the piece's next entry.
struct PieceEntry {
    uint32_t mRingIndex;
    uint32_t mNeighbour;
    uint32_t mNext;
};

struct Piece {
    uint32_t mHead;
    uint32_t mTail;
    uint32_t mBeforeLast;  ///< the entry before the closing one, once the piece is closed
    bool mAlive;           ///< not merged into another piece
};

/// What the edge test reads of a ring edge: its box, ends included, and its ends.
struct EdgeLanes {
    int32_t mMinX;
    int32_t mMaxX;
    int32_t mMinY;
    int32_t mMaxY;
    int32_t mStartX;
    int32_t mStartY;
    int32_t mEndX;
    int32_t mEndY;
};

/// An edge whose box lies apart from every other: its smallest coordinates above, and its
/// largest below, every point's.
constexpr EdgeLanes NO_EDGE = {std::numeric_limits<int32_t>::max(),
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max(),
                               std::numeric_limits<int32_t>::min(),
                               0,
                               0,
                               0,
                               0};

/// A walk in progress: the piece from `mStart` to `mEnd` in ring order, closed by the
/// entry (mEnd, mParent).
struct Walk {
    uint32_t mID;
    uint32_t mParent;
    uint32_t mStart;
    uint32_t mEnd;
    uint32_t mCurrent;
    uint32_t mFarEnd;  ///< while the piece behind a diagonal is built: the diagonal's far end
};

}  // namespace

/// The arrays of one decompose call, indexed by ring index k (entry n - 1 - k).
class FastConvexDecomp::Work {
public:
    // `allocator` (in) outlives the object; `watch` counts the ear clipping's steps.
    Work(Common::Memory::Allocator* allocator, uint32_t n, CancelWatch& watch)
        : mN(n),
          mWatch(watch),
          mPoints(CallAllocator(allocator)),
          mX(CallAllocator(allocator)),
          mY(CallAllocator(allocator)),
          mVertexIDs(CallAllocator(allocator)),
          mNext(CallAllocator(allocator)),
          mPrevious(CallAllocator(allocator)),
          mEar(CallAllocator(allocator)),
          mHead(0),
          mLive(CallAllocator(allocator)),
          mLivePosition(CallAllocator(allocator)),
          mEdgeBlocks(CallAllocator(allocator)),
          mDiagonals(CallAllocator(allocator)),
          mFirstDiagonal(CallAllocator(allocator)),
          mEntries(CallAllocator(allocator)),
          mPieces(CallAllocator(allocator)),
          mPieceOrder(CallAllocator(allocator)),
          mRemap(CallAllocator(allocator)),
          mWalks(CallAllocator(allocator)) {
        mPoints.reserve(n);
        mX.reserve(n);
        mY.reserve(n);
        mVertexIDs.reserve(n);
        mNext.reserve(n);
        mPrevious.reserve(n);
        mDiagonals.reserve(n);
        mEntries.reserve(3 * static_cast<std::size_t>(n));
        mPieces.reserve(n);
        mPieceOrder.reserve(n);
        mWalks.reserve(n);
        mFirstDiagonal.resize(n, NONE);
        mRemap.resize(n, NONE);
    }

    // Reads the polygon into the ring; false when a coordinate cannot be scaled.
    bool load(IndexedSurfacePolygonSet const& in, Vector<SurfacePolygonEdge> const& entries,
              Vec3<float> const& up, float scale) {
        if (!projectEntries(in, entries, up, true, mPoints, mVertexIDs)) {
            return false;
        }
        // The outline's corners lie on the grid of half cubes, which the scale turns into even
        // numbers. Measured from the first corner and rounded to the nearest, every corner
        // keeps its exact place on that grid, so each orientation test below answers for the
        // corners as they are. Scaled from the origin and truncated, a corner just below zero
        // moved by one unit against one just above it, and nearly straight runs there came
        // out as straight: pieces that bend inward, whose points lie in no node.
        double const originX = mPoints[0].mX;
        double const originY = mPoints[0].mY;
        for (uint32_t k = 0; k < mN; ++k) {
            double const x = std::nearbyint((mPoints[k].mX - originX) * scale);
            double const y = std::nearbyint((mPoints[k].mY - originY) * scale);
            if (!(std::fabs(x) < MAX_SCALED_COORDINATE && std::fabs(y) < MAX_SCALED_COORDINATE)) {
                return false;
            }
            mX.push_back(static_cast<int32_t>(x));
            mY.push_back(static_cast<int32_t>(y));
            mNext.push_back(k + 1 == mN ? 0 : k + 1);
            mPrevious.push_back(k == 0 ? mN - 1 : k - 1);
        }
        return true;
    }

    // Ear clipping; false when a round finds no ear or the build is cancelled. Each diagonal
    // test compares the segment with every live edge, a block of EDGE_LANES a step.
    bool triangulate() {
        if (mN <= 3) {
            return true;
        }
        mEar.resize(mN, 0);
        mLive.resize(mN);
        mLivePosition.resize(mN);
        uint32_t const blocks = (mN + EDGE_LANES - 1) / EDGE_LANES;
        mEdgeBlocks.resize(static_cast<std::size_t>(blocks) * EDGE_BLOCK);
        for (uint32_t k = 0; k < blocks * EDGE_LANES; ++k) {
            setEdge(k, k < mN ? edgeLanes(k) : NO_EDGE);
        }
        for (uint32_t k = 0; k < mN; ++k) {
            mLive[k] = k;
            mLivePosition[k] = k;
        }
        for (uint32_t b = 0; b < mN; ++b) {
            if (mWatch.advance(blocks)) {
                return false;
            }
            mEar[b] = isDiagonal(mPrevious[b], mNext[b]) ? 1 : 0;
        }
        for (uint32_t count = mN; count > 3; --count) {
            uint32_t b = mHead;
            uint32_t searched = 0;
            while (mEar[b] == 0) {
                b = mNext[b];
                ++searched;
                if (b == mHead) {
                    return false;
                }
            }
            if (mWatch.advance(searched + 2 * ((count + EDGE_LANES - 1) / EDGE_LANES))) {
                return false;
            }
            uint32_t const a = mPrevious[b];
            uint32_t const c = mNext[b];
            uint32_t const beforeA = mPrevious[a];
            uint32_t const afterC = mNext[c];
            mDiagonals.push_back(Diagonal{a, c, isConvex(a, beforeA, b), isConvex(c, b, afterC), NONE});
            mEar[a] = isDiagonal(beforeA, c) ? 1 : 0;
            mEar[c] = isDiagonal(a, afterC) ? 1 : 0;
            mNext[a] = c;
            mPrevious[c] = a;
            setEdge(mLivePosition[a], edgeLanes(a));
            mHead = c;
            uint32_t const last = static_cast<uint32_t>(mLive.size() - 1);
            uint32_t const moved = mLive[last];
            mLive[mLivePosition[b]] = moved;
            setEdge(mLivePosition[b], edge(last));
            setEdge(last, NO_EDGE);
            mLivePosition[moved] = mLivePosition[b];
            mLive.pop_back();
        }
        return true;
    }

    // Keeps the diagonals with a reflex end, listed per start vertex, newest first; answers
    // the last one kept, or NONE.
    uint32_t keepDiagonals() {
        uint32_t last = NONE;
        for (uint32_t d = 0; d < mDiagonals.size(); ++d) {
            Diagonal& diagonal = mDiagonals[d];
            if (diagonal.mStartConvex && diagonal.mEndConvex) {
                continue;
            }
            diagonal.mNext = mFirstDiagonal[diagonal.mStart];
            mFirstDiagonal[diagonal.mStart] = d;
            last = d;
        }
        return last;
    }

    // The pieces and their remap table; false after an assertion.
    bool buildPieces(uint32_t lastDiagonal) {
        if (lastDiagonal == NONE) {
            uint32_t const id = newPiece();
            for (uint32_t k = 0; k < mN; ++k) {
                append(id, k, NONE);
            }
            closePiece(id, NONE);  // never merged
        } else {
            Diagonal const& split = mDiagonals[lastDiagonal];
            mFirstDiagonal[split.mStart] = split.mNext;  // the newest at its start
            // n - 1 stands for the second piece, whose id is not known yet: ids stay below.
            walk(mN - 1, split.mStart, split.mEnd);
            uint32_t const second = walk(0, split.mEnd, split.mStart);
            mRemap[mN - 1] = second;
        }
        // Each merged id leads to the piece that took it in.
        for (uint32_t id = 0; id < mN; ++id) {
            uint32_t target = mRemap[id];
            while (target != NONE && mRemap[target] != NONE) {
                target = mRemap[target];
            }
            mRemap[id] = target;
        }
        uint32_t position = 0;
        for (uint32_t id : mPieceOrder) {
            if (!mPieces[id].mAlive) {
                continue;
            }
            if (mRemap[id] != NONE) {
                Common::Debug::ShowAssertMessage("mPolygonIDRemap[polyIter->mID] == -1", __FILE__, __LINE__);
                return false;
            }
            mRemap[id] = position++ | DECOMP_POLYINSERTMASK;
        }
        // Neighbours become positions among the new pieces.
        for (uint32_t id : mPieceOrder) {
            if (!mPieces[id].mAlive) {
                continue;
            }
            for (uint32_t e = mPieces[id].mHead; e != NONE; e = mEntries[e].mNext) {
                uint32_t& neighbour = mEntries[e].mNeighbour;
                if (neighbour == NONE) {
                    continue;
                }
                uint32_t remapID = mRemap[neighbour];
                if (remapID != NONE && (remapID & DECOMP_POLYINSERTMASK) == 0) {
                    remapID = mRemap[remapID];
                }
                if (remapID == NONE || (remapID & DECOMP_POLYINSERTMASK) == 0) {
                    Common::Debug::ShowAssertMessage("remapID & DECOMP_POLYINSERTMASK", __FILE__, __LINE__);
                    return false;
                }
                neighbour = remapID & ~DECOMP_POLYINSERTMASK;
            }
        }
        return true;
    }

    // Hands the pieces over in the order the walks closed them.
    void collectPieces(ConvexPieces& pieces) const {
        for (uint32_t id : mPieceOrder) {
            if (!mPieces[id].mAlive) {
                continue;
            }
            for (uint32_t e = mPieces[id].mHead; e != NONE; e = mEntries[e].mNext) {
                PieceEntry const& entry = mEntries[e];
                pieces.addEntry(mVertexIDs[entry.mRingIndex],
                                entry.mNeighbour == NONE ? ConvexPieces::OUTLINE : entry.mNeighbour);
            }
            pieces.endPiece();
        }
    }

private:
    // The sign of (a - c) x (b - c), exact: +1 when c, a, b turn counter-clockwise.
    int orient(uint32_t a, uint32_t b, uint32_t c) const {
        int64_t const ax = static_cast<int64_t>(mX[a]) - mX[c];
        int64_t const ay = static_cast<int64_t>(mY[a]) - mY[c];
        int64_t const bx = static_cast<int64_t>(mX[b]) - mX[c];
        int64_t const by = static_cast<int64_t>(mY[b]) - mY[c];
        int64_t const cross = ax * by - ay * bx;
        return cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    }
    // c lies left of a -> b (strictly), right of it, or on its line.
    bool left(uint32_t a, uint32_t b, uint32_t c) const { return orient(b, c, a) > 0; }
    bool right(uint32_t a, uint32_t b, uint32_t c) const { return orient(b, c, a) < 0; }
    bool collinear(uint32_t a, uint32_t b, uint32_t c) const { return orient(b, c, a) == 0; }

    // Vertex p, between `before` and `after`, turns left or runs straight.
    bool isConvex(uint32_t p, uint32_t before, uint32_t after) const { return orient(after, before, p) >= 0; }

    // c lies on the segment a-b, ends included.
    bool between(uint32_t a, uint32_t b, uint32_t c) const {
        if (!collinear(a, b, c)) {
            return false;
        }
        if (mX[a] != mX[b]) {
            return (mX[a] <= mX[c] && mX[c] <= mX[b]) || (mX[a] >= mX[c] && mX[c] >= mX[b]);
        }
        return (mY[a] <= mY[c] && mY[c] <= mY[b]) || (mY[a] >= mY[c] && mY[c] >= mY[b]);
    }

    bool intersect(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
        // Each turn is formed once and read both for collinearity and for its side.
        int const cFromAB = orient(b, c, a);
        int const dFromAB = orient(b, d, a);
        int const aFromCD = orient(d, a, c);
        int const bFromCD = orient(d, b, c);
        if (cFromAB != 0 && dFromAB != 0 && aFromCD != 0 && bFromCD != 0) {
            return (cFromAB > 0) != (dFromAB > 0) && (aFromCD > 0) != (bFromCD > 0);
        }
        return between(a, b, c) || between(a, b, d) || between(c, d, a) || between(c, d, b);
    }

    // The segment a-b crosses the interior side of p's corner.
    bool inCone(uint32_t p, uint32_t q) const {
        uint32_t const before = mPrevious[p];
        uint32_t const after = mNext[p];
        if (isConvex(p, before, after)) {
            return left(p, q, before) && left(q, p, after);
        }
        return right(p, q, after) || right(q, p, before);
    }

    // The ring edge from e to the vertex after it.
    EdgeLanes edgeLanes(uint32_t e) const {
        uint32_t const f = mNext[e];
        return EdgeLanes{mX[e] < mX[f] ? mX[e] : mX[f], mX[e] < mX[f] ? mX[f] : mX[e], mY[e] < mY[f] ? mY[e] : mY[f],
                         mY[e] < mY[f] ? mY[f] : mY[e], mX[e], mY[e], mX[f], mY[f]};
    }

    // The live edge at place k of mLive, and its replacement.
    EdgeLanes edge(uint32_t k) const {
        int32_t const* lane = &mEdgeBlocks[k / EDGE_LANES * EDGE_BLOCK + k % EDGE_LANES];
        return EdgeLanes{lane[0],
                         lane[EDGE_LANES],
                         lane[2 * EDGE_LANES],
                         lane[3 * EDGE_LANES],
                         lane[4 * EDGE_LANES],
                         lane[5 * EDGE_LANES],
                         lane[6 * EDGE_LANES],
                         lane[7 * EDGE_LANES]};
    }
    void setEdge(uint32_t k, EdgeLanes const& edge) {
        int32_t* lane = &mEdgeBlocks[k / EDGE_LANES * EDGE_BLOCK + k % EDGE_LANES];
        lane[0] = edge.mMinX;
        lane[EDGE_LANES] = edge.mMaxX;
        lane[2 * EDGE_LANES] = edge.mMinY;
        lane[3 * EDGE_LANES] = edge.mMaxY;
        lane[4 * EDGE_LANES] = edge.mStartX;
        lane[5 * EDGE_LANES] = edge.mStartY;
        lane[6 * EDGE_LANES] = edge.mEndX;
        lane[7 * EDGE_LANES] = edge.mEndY;
    }

    // Field `index` of EdgeLanes (in member order) for the block's lanes.
    static __m128i field(int32_t const* block, uint32_t index) {
        return _mm_loadu_si128(reinterpret_cast<__m128i const*>(block + index * EDGE_LANES));
    }
    // Per lane, all ones where the point (x, y) is the edge's start or end.
    static __m128i endsAt(int32_t const* block, __m128i x, __m128i y) {
        __m128i const start = _mm_and_si128(_mm_cmpeq_epi32(field(block, 4), x), _mm_cmpeq_epi32(field(block, 5), y));
        __m128i const end = _mm_and_si128(_mm_cmpeq_epi32(field(block, 6), x), _mm_cmpeq_epi32(field(block, 7), y));
        return _mm_or_si128(start, end);
    }

    // No ring edge meets the segment a-b, apart from edges ending at one of its points.
    // Segments whose boxes do not overlap cannot meet, which turns most edges away; the edges
    // ending at a or b (a's and b's neighbours on the ring at least) are turned away as well.
    // Both are decided four edges at a time on the records kept beside the list of ring
    // vertices; the full test runs on the other edges only. The answer does not depend on
    // the order.
    bool meetsNoEdge(uint32_t a, uint32_t b) const {
        int32_t const minX = mX[a] < mX[b] ? mX[a] : mX[b];
        int32_t const maxX = mX[a] < mX[b] ? mX[b] : mX[a];
        int32_t const minY = mY[a] < mY[b] ? mY[a] : mY[b];
        int32_t const maxY = mY[a] < mY[b] ? mY[b] : mY[a];
        __m128i const segmentMinX = _mm_set1_epi32(minX);
        __m128i const segmentMaxX = _mm_set1_epi32(maxX);
        __m128i const segmentMinY = _mm_set1_epi32(minY);
        __m128i const segmentMaxY = _mm_set1_epi32(maxY);
        __m128i const aX = _mm_set1_epi32(mX[a]);
        __m128i const aY = _mm_set1_epi32(mY[a]);
        __m128i const bX = _mm_set1_epi32(mX[b]);
        __m128i const bY = _mm_set1_epi32(mY[b]);
        int32_t const* block = mEdgeBlocks.data();
        uint32_t const numLive = static_cast<uint32_t>(mLive.size());
        for (uint32_t first = 0; first < numLive; first += EDGE_LANES, block += EDGE_BLOCK) {
            __m128i const apartInX = _mm_or_si128(_mm_cmplt_epi32(field(block, 1), segmentMinX),
                                                  _mm_cmpgt_epi32(field(block, 0), segmentMaxX));
            __m128i const apartInY = _mm_or_si128(_mm_cmplt_epi32(field(block, 3), segmentMinY),
                                                  _mm_cmpgt_epi32(field(block, 2), segmentMaxY));
            __m128i const apart = _mm_or_si128(apartInX, apartInY);
            // The places past the last live edge hold NO_EDGE, apart from every segment.
            __m128i const skipped = _mm_or_si128(apart, _mm_or_si128(endsAt(block, aX, aY), endsAt(block, bX, bY)));
            unsigned tested = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(skipped))) ^ 0xFu;
            for (; tested != 0; tested &= tested - 1) {
                uint32_t const e = mLive[first + static_cast<uint32_t>(__builtin_ctz(tested))];
                if (intersect(a, b, e, mNext[e])) {
                    return false;
                }
            }
        }
        return true;
    }

    bool isDiagonal(uint32_t a, uint32_t b) const { return inCone(a, b) && inCone(b, a) && meetsNoEdge(a, b); }

    uint32_t newPiece() {
        uint32_t const id = static_cast<uint32_t>(mPieces.size());
        mPieces.push_back(Piece{NONE, NONE, NONE, true});
        return id;
    }

    void append(uint32_t id, uint32_t ringIndex, uint32_t neighbour) {
        uint32_t const e = static_cast<uint32_t>(mEntries.size());
        mEntries.push_back(PieceEntry{ringIndex, neighbour, NONE});
        Piece& piece = mPieces[id];
        if (piece.mTail == NONE) {
            piece.mHead = e;
        } else {
            mEntries[piece.mTail].mNext = e;
        }
        piece.mTail = e;
    }

    // Lists the piece as built; `beforeLast` is its entry before the closing one.
    void closePiece(uint32_t id, uint32_t beforeLast) {
        mPieces[id].mBeforeLast = beforeLast;
        mPieceOrder.push_back(id);
    }

    uint32_t ringAfter(uint32_t k) const { return k + 1 == mN ? 0 : k + 1; }

    // Builds the piece from `start` to `end` and, first, the pieces behind the kept
    // diagonals on the way; answers the piece's id. Runs on an explicit stack: nesting can
    // be as deep as the ring is long.
    uint32_t walk(uint32_t parent, uint32_t start, uint32_t end) {
        uint32_t const first = newPiece();
        mWalks.push_back(Walk{first, parent, start, end, start, NONE});
        while (!mWalks.empty()) {
            Walk& w = mWalks.back();
            if (w.mFarEnd != NONE) {
                // The piece behind the diagonal (w.mCurrent, w.mFarEnd) was closed last.
                mergeOrLink(w, mPieceOrder.back());
                w.mCurrent = w.mFarEnd;
                w.mFarEnd = NONE;
                continue;
            }
            uint32_t const c = w.mCurrent;
            if (c == w.mEnd) {
                uint32_t const beforeLast = mPieces[w.mID].mTail;
                append(w.mID, c, w.mParent);
                closePiece(w.mID, beforeLast);
                mWalks.pop_back();
                continue;
            }
            uint32_t const d = mFirstDiagonal[c];
            if (d == NONE) {
                append(w.mID, c, NONE);
                w.mCurrent = ringAfter(c);
                continue;
            }
            mFirstDiagonal[c] = mDiagonals[d].mNext;
            w.mFarEnd = mDiagonals[d].mEnd;
            uint32_t const parentID = w.mID;  // `w` is not valid once the stack grows
            uint32_t const far = w.mFarEnd;
            mWalks.push_back(Walk{newPiece(), parentID, c, far, c, NONE});
        }
        return first;
    }

    // Merges the far piece `far` of the diagonal (w.mCurrent, w.mFarEnd) into w's piece when
    // both turns at the diagonal stay convex, else links w's piece to it.
    void mergeOrLink(Walk const& w, uint32_t far) {
        uint32_t const c = w.mCurrent;
        uint32_t const f = w.mFarEnd;
        Piece& piece = mPieces[w.mID];
        Piece& behind = mPieces[far];
        uint32_t const d = piece.mTail == NONE ? w.mEnd : mEntries[piece.mTail].mRingIndex;
        uint32_t const s2 = mEntries[mEntries[behind.mHead].mNext].mRingIndex;
        uint32_t const sLast = mEntries[behind.mBeforeLast].mRingIndex;
        uint32_t g = ringAfter(f);
        if (f == w.mEnd) {
            g = w.mStart;
        } else if (mFirstDiagonal[f] != NONE) {
            g = mDiagonals[mFirstDiagonal[f]].mEnd;
        }
        if (orient(c, s2, d) >= 0 && orient(f, g, sLast) >= 0) {
            // Its entries up to the closing one join this piece.
            if (piece.mTail == NONE) {
                piece.mHead = behind.mHead;
            } else {
                mEntries[piece.mTail].mNext = behind.mHead;
            }
            piece.mTail = behind.mBeforeLast;
            mEntries[behind.mBeforeLast].mNext = NONE;
            behind.mAlive = false;
            mRemap[far] = w.mID;
        } else {
            append(w.mID, c, far);
        }
    }

    uint32_t const mN;
    CancelWatch& mWatch;
    CallArray<Vec2<float>> mPoints;  ///< projected, before scaling
    CallArray<int32_t> mX;
    CallArray<int32_t> mY;
    CallArray<uint32_t> mVertexIDs;
    // The ring while it is clipped.
    CallArray<uint32_t> mNext;
    CallArray<uint32_t> mPrevious;
    CallArray<uint8_t> mEar;
    uint32_t mHead;
    CallArray<uint32_t> mLive;          ///< the ring's vertices, in no particular order
    CallArray<uint32_t> mLivePosition;  ///< per vertex still in the ring: its place in mLive
    /// Beside mLive, in blocks of EDGE_LANES places: the ring edge from that vertex; NO_EDGE
    /// past the last one.
    CallArray<int32_t> mEdgeBlocks;
    CallArray<Diagonal> mDiagonals;
    CallArray<uint32_t> mFirstDiagonal;  ///< per start vertex, the newest kept diagonal
    CallArray<PieceEntry> mEntries;
    CallArray<Piece> mPieces;            ///< by piece id
    CallArray<uint32_t> mPieceOrder;     ///< piece ids in the order the walks closed them
    CallArray<uint32_t> mRemap;          ///< per id: the piece that took it in, or NONE
    CallArray<Walk> mWalks;
};

FastConvexDecomp::FastConvexDecomp(float cubeSize) : mScale(4.0f / cubeSize) {}

FastConvexDecomp::~FastConvexDecomp() = default;

bool FastConvexDecomp::decompose(IndexedSurfacePolygonSet& out, IndexedSurfacePolygonSet const& in,
                                 uint32_t polygonIndex, Vec3<float> const& up) {
    if (mCancelWatch.cancelled()) {
        return false;
    }
    IndexedSurfacePolygon const* polygon = polygonToCut(in, polygonIndex, "mNumVertices >= 3");
    if (polygon == nullptr) {
        return false;
    }
    // Copied now: `out` may be `in`, whose polygons move as pieces are appended.
    uint32_t const heightClass = polygon->mHeightClass;
    uint16_t const surfaceTypeID = polygon->mSurfaceTypeID;

    Common::SharedPtr<Common::Memory::Allocator> const allocator = allocatorOf(*this);
    Work work(allocator.get(), static_cast<uint32_t>(polygon->mPolygon.size()), mCancelWatch);
    if (!work.load(in, polygon->mPolygon, up, mScale) || !work.triangulate() ||
        !work.buildPieces(work.keepDiagonals())) {
        return false;
    }
    ConvexPieces pieces(allocator.get());
    work.collectPieces(pieces);
    pieces.appendTo(out, heightClass, surfaceTypeID);
    return true;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
