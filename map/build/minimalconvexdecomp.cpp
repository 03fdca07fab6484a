#include <vesk/common/container/segmentvector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/map/build/minimalconvexdecomp.h>

#include "build/convexpieces.h"
#include "memory/mapallocator.h"

#include <cmath>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
/// The cost of a part that has no convex piece at its diagonal.
constexpr float NO_PIECE = 3.4028235e38f;
constexpr float TOLERANCE = 0.0001f;
/// The widening of an edge's parameter range at both ends in the ray test; the ray test's
/// parallel threshold too.
constexpr float RAY_EPSILON = 0.0001f;
/// Edges the ray test handles at once, in the lanes of one SSE register.
constexpr uint32_t RAY_LANES = 4;

/// Diagonal::mFlags bits.
enum DiagonalFlag : uint8_t {
    DIAGONAL_SEEN = 1,      ///< the two ends see each other
    DIAGONAL_FLAGGED = 2,   ///< seen, and one end at least is flagged: the diagonal may be cut
    DIAGONAL_COMPUTED = 4,  ///< mCost and mChain hold the part's solution
};

/// The table entry of the pair (i, j), i <= j.
struct Diagonal {
    uint8_t mFlags;
    float mCost;
    uint32_t mChain;  ///< the piece at the diagonal, j first and i last; NONE for none
};

/// One sub-problem cost(i, j) in progress. Its candidates (i, then every k in (i, j] that
/// sees both ends) and their fragment stacks and best fragments lie in the arena from
/// mBase on.
struct Frame {
    uint32_t mI;
    uint32_t mJ;
    uint32_t mBase;
    uint32_t mCount;  ///< candidates; 0 until they are listed
    uint32_t mC;      ///< the candidate being extended to
    uint32_t mNextB;  ///< the earlier candidates still to offer it, mNextB - 1 first
    uint32_t mFragmentBase;  ///< its first partial piece in the fragment pool
    uint32_t mLinkBase;      ///< its first link in the pool of the partial pieces' chains
};

/// One link of a vertex chain: the partial pieces of a sub-problem share their chains' tails.
struct ChainNode {
    uint32_t mVertex;
    uint32_t mNext;
};

/// A partial piece that reaches a vertex: its vertex before that one, its cost and its
/// chain of links (that vertex first, back to the sub-problem's first vertex).
struct DecompFragment {
    uint32_t mEnd;
    float mCost;
    uint32_t mChain;
    uint32_t mBelow;  ///< the next fragment down its vertex's stack
};

/// A queued piece of the output: the part behind diagonal (mI, mJ) and the piece across it.
struct QueuedPiece {
    uint32_t mI;
    uint32_t mJ;
    uint32_t mParent;
};

}  // namespace

/// The arrays of one decompose call, indexed by entry.
class MinimalConvexDecomp::Work {
public:
    // `allocator` (in) outlives the object; `watch` counts the visibility sweeps' and the
    // programme's steps.
    Work(Common::SharedPtr<Common::Memory::Allocator> const& allocator, uint32_t n, CancelWatch& watch)
        : mN(n),
          mWatch(watch),
          mChainNodes(allocator),
          mFragments(CallAllocator(allocator.get())),
          mLinks(CallAllocator(allocator.get())),
          mPoints(CallAllocator(allocator.get())),
          mVertexIDs(CallAllocator(allocator.get())),
          mFlagged(CallAllocator(allocator.get())),
          mSeen(CallAllocator(allocator.get())),
          mVisited(CallAllocator(allocator.get())),
          mStartX(CallAllocator(allocator.get())),
          mStartY(CallAllocator(allocator.get())),
          mEdgeX(CallAllocator(allocator.get())),
          mEdgeY(CallAllocator(allocator.get())),
          mTable(CallAllocator(allocator.get())),
          mFrames(CallAllocator(allocator.get())),
          mCandidates(CallAllocator(allocator.get())),
          mStacks(CallAllocator(allocator.get())),
          mBests(CallAllocator(allocator.get())),
          mQueue(CallAllocator(allocator.get())) {
        mPoints.reserve(n);
        mVertexIDs.reserve(n);
    }

    // Reads and projects the polygon; false for a vertex id outside the set.
    bool load(IndexedSurfacePolygonSet const& in, Vector<SurfacePolygonEdge> const& entries, Vec3<float> const& up) {
        return projectEntries(in, entries, up, false, mPoints, mVertexIDs);
    }

    void offset(float distance) {
        if (distance == 0.0f) {
            return;
        }
        for (uint32_t v = 0; v < mN; ++v) {
            Vec2<float> back = mPoints[v] - mPoints[previous(v)];
            Vec2<float> ahead = mPoints[next(v)] - mPoints[v];
            back.normalize();
            ahead.normalize();
            Vec2<float> s = back + ahead;
            s.normalize();
            mPoints[v] += Vec2<float>(s.mY, -s.mX) * distance;
        }
    }

    // Flags, the diagonal table and its visibility; false after an assertion or when the build
    // is cancelled.
    bool findVisibility() {
        mFlagged.resize(mN, 0);
        for (uint32_t v = 0; v < mN; ++v) {
            Vec2<float> const& p = mPoints[previous(v)];
            Vec2<float> const& c = mPoints[v];
            Vec2<float> const& n = mPoints[next(v)];
            float const doubleArea = (n.mY - p.mY) * c.mX + (c.mY - n.mY) * p.mX + (p.mY - c.mY) * n.mX;
            mFlagged[v] = doubleArea >= -TOLERANCE ? 1 : 0;
        }
        mTable.resize(static_cast<std::size_t>(mN) * (mN + 1) / 2, Diagonal{0, -1.0f, NONE});
        prepareEdges();
        mSeen.resize(mN, 0);
        mVisited.resize(mN, 0);
        for (uint32_t a = 0; a + 1 < mN; ++a) {
            // The sweeps' walks round the ring and the row of the table, a ring position a
            // step; their rays are counted as they are cast.
            if (mWatch.advance(mN) || !sweep(a)) {
                return false;
            }
            for (uint32_t i = a; i < mN; ++i) {
                if (mSeen[i] != 0) {
                    diagonal(a, i).mFlags =
                        (mFlagged[a] != 0 || mFlagged[i] != 0) ? DIAGONAL_SEEN | DIAGONAL_FLAGGED : DIAGONAL_SEEN;
                }
            }
        }
        diagonal(mN - 1, mN - 1).mFlags = DIAGONAL_SEEN;
        // The outline edge that the first piece holds; never a cut.
        diagonal(0, mN - 1).mFlags = DIAGONAL_SEEN;
        return true;
    }

    // Solves cost(0, n - 1) and the parts it needs; false when a vertex is left without a
    // partial piece, after an assertion or when the build is cancelled.
    bool solve() {
        pushFrame(0, mN - 1);
        while (!mFrames.empty()) {
            uint32_t const top = static_cast<uint32_t>(mFrames.size() - 1);
            // Listing a frame's candidates looks at every vertex between its ends.
            if (mWatch.advance(mFrames[top].mCount == 0 ? mFrames[top].mJ - mFrames[top].mI + 1 : 1)) {
                return false;
            }
            if (mFrames[top].mCount == 0 && !listCandidates(top)) {
                continue;  // no piece possible: solved
            }
            uint32_t needed = NONE;
            if (!extendCandidates(top, needed)) {
                return false;
            }
            if (needed != NONE) {
                continue;  // a sub-problem was pushed; this one resumes after it
            }
            if (!closeFrame(top)) {
                return false;
            }
        }
        return true;
    }

    // The pieces, breadth first from the part of the whole polygon; false when a part has
    // no piece or the pieces reach the entry count.
    bool buildPieces(ConvexPieces& pieces) {
        mQueue.push_back(QueuedPiece{0, mN - 1, NONE});
        for (uint32_t q = 0; q < mQueue.size(); ++q) {
            QueuedPiece const piece = mQueue[q];
            uint32_t const chain = diagonal(piece.mI, piece.mJ).mChain;
            if (chain == NONE) {
                return false;
            }
            uint32_t previousVertex = NONE;
            for (uint32_t link = chain; link != NONE; link = mChainNodes[link].mNext) {
                uint32_t const f = mChainNodes[link].mVertex;
                if (previousVertex != NONE && cost(f, previousVertex) > 0.0f) {
                    // A cut: the part behind it is a piece of its own, queued.
                    mQueue.push_back(QueuedPiece{f, previousVertex, q});
                    if (mQueue.size() >= mN) {
                        return false;
                    }
                    pieces.setLastNeighbour(static_cast<uint32_t>(mQueue.size() - 1));
                }
                pieces.addEntry(mVertexIDs[f], ConvexPieces::OUTLINE);
                previousVertex = f;
            }
            pieces.setLastNeighbour(piece.mParent == NONE ? ConvexPieces::OUTLINE : piece.mParent);
            pieces.endPiece();
        }
        return true;
    }

private:
    uint32_t next(uint32_t v) const { return v + 1 == mN ? 0 : v + 1; }
    uint32_t previous(uint32_t v) const { return v == 0 ? mN - 1 : v - 1; }

    Diagonal& diagonal(uint32_t i, uint32_t j) { return mTable[static_cast<std::size_t>(j) * (j + 1) / 2 + i]; }
    Diagonal const& diagonal(uint32_t i, uint32_t j) const {
        return mTable[static_cast<std::size_t>(j) * (j + 1) / 2 + i];
    }
    bool seen(uint32_t i, uint32_t j) const { return (diagonal(i, j).mFlags & DIAGONAL_SEEN) != 0; }
    // cost(i, j) as far as it is known: 0 for an outline edge, -1 for a part never solved.
    float cost(uint32_t i, uint32_t j) const { return j == i + 1 ? 0.0f : diagonal(i, j).mCost; }

    // --- visibility ----------------------------------------------------------------------

    // Marks in mSeen the vertices that a sees; false after an assertion.
    bool sweep(uint32_t a) {
        for (uint32_t v = 0; v < mN; ++v) {
            mSeen[v] = 1;
            mVisited[v] = 0;
        }
        // Forward: past a flagged vertex o where the ring turns away from a, the vertices up
        // to the first one of the hit edge that is not on the far side of the ray are hidden.
        for (uint32_t o = next(a); o != a;) {
            if (mFlagged[o] != 0) {
                Vec2<float> d = mPoints[o] - mPoints[a];
                if (d.cross(mPoints[next(o)] - mPoints[o]) > TOLERANCE) {
                    if (!normalizeSight(d) || mWatch.advance(mN / RAY_LANES + 1)) {
                        return false;
                    }
                    uint32_t h = castRay(o, d);
                    if (h != NONE && mVisited[h] == 0) {
                        if (d.cross(mPoints[h] - mPoints[a]) > 0.0f) {
                            h = next(h);
                        }
                        // A hit behind o (only numerical noise gets one) would send the
                        // sweep round again for ever.
                        if (ahead(a, o, h)) {
                            for (uint32_t v = next(o); v != h; v = next(v)) {
                                mSeen[v] = 0;
                                mVisited[v] = 1;
                            }
                            o = h;
                            continue;
                        }
                    }
                }
            }
            mVisited[o] = 1;
            o = next(o);
        }
        // Backward, the same way round the other side, with visited marks of its own. The hit
        // edge's end, met first, is seen when it lies on the ray, as the forward sweep sees a
        // start on the ray: otherwise a vertex straight on past a reflex corner would be hidden
        // from one side and not from the other.
        for (uint32_t v = 0; v < mN; ++v) {
            mVisited[v] = 0;
        }
        for (uint32_t o = previous(a); o != a;) {
            if (mFlagged[o] != 0) {
                Vec2<float> d = mPoints[o] - mPoints[a];
                if (d.cross(mPoints[previous(o)] - mPoints[o]) < -TOLERANCE) {
                    if (!normalizeSight(d) || mWatch.advance(mN / RAY_LANES + 1)) {
                        return false;
                    }
                    uint32_t h = castRay(o, d);
                    if (h != NONE) {
                        if (d.cross(mPoints[next(h)] - mPoints[a]) >= -TOLERANCE) {
                            h = next(h);
                        } else if (d.cross(mPoints[h] - mPoints[a]) < -TOLERANCE) {
                            h = previous(h);
                        }
                        if (mVisited[h] == 0 && behind(a, o, h)) {
                            for (uint32_t v = previous(o); v != h; v = previous(v)) {
                                mSeen[v] = 0;
                                mVisited[v] = 1;
                            }
                            o = h;
                            continue;
                        }
                    }
                }
            }
            mVisited[o] = 1;
            o = previous(o);
        }
        return true;
    }

    // h comes after o on the forward sweep from a (a itself last).
    bool ahead(uint32_t a, uint32_t o, uint32_t h) const {
        uint32_t const hStep = h == a ? mN : (h + mN - a) % mN;
        return hStep > (o + mN - a) % mN;
    }
    // h comes after o on the backward sweep from a (a itself last).
    bool behind(uint32_t a, uint32_t o, uint32_t h) const {
        uint32_t const hStep = h == a ? mN : (a + mN - h) % mN;
        return hStep > (a + mN - o) % mN;
    }

    static bool normalizeSight(Vec2<float>& d) {
        float const len = d.normalize();
        VESK_ASSERT(len > 0, "the visible line cannot be of length zero");
        return len > 0;
    }

    // The ray test's copies of the ring: per edge its start and its vector (end - start, as
    // operator- forms it), padded to whole registers with zero vectors, which no ray meets.
    void prepareEdges() {
        uint32_t const padded = (mN + RAY_LANES - 1) / RAY_LANES * RAY_LANES;
        mStartX.resize(padded, 0.0f);
        mStartY.resize(padded, 0.0f);
        mEdgeX.resize(padded, 0.0f);
        mEdgeY.resize(padded, 0.0f);
        for (uint32_t e = 0; e < mN; ++e) {
            Vec2<float> const edge = mPoints[next(e)] - mPoints[e];
            mStartX[e] = mPoints[e].mX;
            mStartY[e] = mPoints[e].mY;
            mEdgeX[e] = edge.mX;
            mEdgeY[e] = edge.mY;
        }
    }

    // The start index of the nearest edge that the ray from vertex o along unit `d` leaves
    // the polygon through, or NONE.
    //
    // An edge is met where Geom::Intersect::LineRay meets it, at a parameter above
    // TOLERANCE, and only when the ray crosses it from inside (d x edge < 0). The crossings
    // are formed four edges at a time with the operations LineRay forms them with, so every
    // parameter is the same bit for bit; the edges met are then weighed one by one in ring
    // order, as the ties between them depend on that order. `d` is never zero here: it has
    // been normalised from a vector of positive length.
    uint32_t castRay(uint32_t o, Vec2<float> const& d) const {
        Vec2<float> const& origin = mPoints[o];
        __m128 const dX = _mm_set1_ps(d.mX);
        __m128 const dY = _mm_set1_ps(d.mY);
        __m128 const originX = _mm_set1_ps(origin.mX);
        __m128 const originY = _mm_set1_ps(origin.mY);
        __m128 const parallel = _mm_set1_ps(-RAY_EPSILON);
        __m128 const nearest = _mm_set1_ps(TOLERANCE);
        __m128 const rangeLow = _mm_set1_ps(-RAY_EPSILON);
        __m128 const rangeHigh = _mm_set1_ps(1.0f + RAY_EPSILON);
        uint32_t best = NONE;
        float bestT = 0.0f;
        float bestMidpoint = 0.0f;
        alignas(16) float t[RAY_LANES];
        for (uint32_t first = 0; first < mN; first += RAY_LANES) {
            __m128 const edgeX = _mm_loadu_ps(&mEdgeX[first]);
            __m128 const edgeY = _mm_loadu_ps(&mEdgeY[first]);
            // d x edge, negative when the ray leaves through the edge; at or above
            // -RAY_EPSILON the edge counts as parallel (or entered), and is not met.
            __m128 const denominator = _mm_sub_ps(_mm_mul_ps(dX, edgeY), _mm_mul_ps(dY, edgeX));
            __m128 const wX = _mm_sub_ps(originX, _mm_loadu_ps(&mStartX[first]));
            __m128 const wY = _mm_sub_ps(originY, _mm_loadu_ps(&mStartY[first]));
            __m128 const along =
                _mm_div_ps(_mm_sub_ps(_mm_mul_ps(edgeX, wY), _mm_mul_ps(edgeY, wX)), denominator);
            __m128 const across = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(dX, wY), _mm_mul_ps(dY, wX)), denominator);
            __m128 const met = _mm_and_ps(
                _mm_and_ps(_mm_cmple_ps(denominator, parallel), _mm_cmpgt_ps(along, nearest)),
                _mm_and_ps(_mm_cmpge_ps(across, rangeLow), _mm_cmple_ps(across, rangeHigh)));
            unsigned lanes = static_cast<unsigned>(_mm_movemask_ps(met));
            if (lanes == 0) {
                continue;
            }
            _mm_store_ps(t, along);
            for (; lanes != 0; lanes &= lanes - 1) {
                uint32_t const lane = static_cast<uint32_t>(__builtin_ctz(lanes));
                uint32_t const e = first + lane;
                float const midpoint = ((mPoints[e] + mPoints[next(e)]) * 0.5f - origin).lengthSquared();
                bool wins = best == NONE;
                if (!wins && std::fabs(t[lane] - bestT) <= TOLERANCE) {
                    wins = midpoint < bestMidpoint;
                } else if (!wins) {
                    wins = t[lane] < bestT;
                }
                if (wins) {
                    best = e;
                    bestT = t[lane];
                    bestMidpoint = midpoint;
                }
            }
        }
        return best;
    }

    // --- the programme -------------------------------------------------------------------

    void pushFrame(uint32_t i, uint32_t j) {
        mFrames.push_back(Frame{i, j, static_cast<uint32_t>(mCandidates.size()), 0, 0, 0,
                                static_cast<uint32_t>(mFragments.size()), static_cast<uint32_t>(mLinks.size())});
    }

    // The frame's partial pieces and their links lie above those of the frames below it: they
    // go with it, so that the call holds the pieces of the parts in progress and the chains
    // of the solved ones, not every partial piece the programme ever tried.
    void popFrame() {
        Frame const& frame = mFrames.back();
        mCandidates.resize(frame.mBase);
        mStacks.resize(frame.mBase);
        mBests.resize(frame.mBase);
        mFragments.resize(frame.mFragmentBase);
        mLinks.resize(frame.mLinkBase);
        mFrames.pop_back();
    }

    // Lists the frame's candidates; false, with the part solved as one without a piece,
    // when there are too few for a piece.
    bool listCandidates(uint32_t frameIndex) {
        Frame& frame = mFrames[frameIndex];
        uint32_t const i = frame.mI;
        uint32_t const j = frame.mJ;
        mCandidates.push_back(i);
        for (uint32_t k = i + 1; k <= j; ++k) {
            if (seen(i, k) && seen(k, j)) {
                mCandidates.push_back(k);
            }
        }
        uint32_t const count = static_cast<uint32_t>(mCandidates.size()) - frame.mBase;
        if (count <= 2 || mCandidates.back() != j) {
            Diagonal& solved = diagonal(i, j);
            solved.mCost = NO_PIECE;
            solved.mChain = NONE;
            solved.mFlags |= DIAGONAL_COMPUTED;
            popFrame();
            return false;
        }
        mStacks.resize(mCandidates.size(), NONE);
        mBests.resize(mCandidates.size(), NONE);
        // The piece starts at i with nothing before it.
        mBests[frame.mBase] = newFragment(i, 0.0f, NONE);
        frame.mCount = count;
        frame.mC = 1;
        frame.mNextB = 1;
        return true;
    }

    // Offers every candidate the partial pieces of the earlier ones. Sets `needed` (and
    // pushes its frame) when a part must be solved first; false when a candidate is left
    // without a partial piece.
    bool extendCandidates(uint32_t frameIndex, uint32_t& needed) {
        Frame& frame = mFrames[frameIndex];
        for (; frame.mC < frame.mCount; ++frame.mC, frame.mNextB = frame.mC) {
            uint32_t const cSlot = frame.mBase + frame.mC;
            uint32_t const c = mCandidates[cSlot];
            for (; frame.mNextB > 0; --frame.mNextB) {
                if (mWatch.advance(1)) {
                    return false;
                }
                uint32_t const bSlot = frame.mBase + frame.mNextB - 1;
                uint32_t const b = mCandidates[bSlot];
                if (b == frame.mI && c == frame.mJ) {
                    continue;  // the diagonal being solved closes the piece; it is no side of it
                }
                float s = 0.0f;
                if (b + 1 != c) {
                    Diagonal const& side = diagonal(b, c);
                    if ((side.mFlags & DIAGONAL_FLAGGED) == 0) {
                        continue;
                    }
                    if ((side.mFlags & DIAGONAL_COMPUTED) == 0) {
                        needed = frameIndex;
                        pushFrame(b, c);  // `frame` is not valid from here on
                        return true;
                    }
                    s = side.mCost;
                }
                uint32_t const best = updateBest(bSlot, b, c);
                VESK_ASSERT_COND(best != NONE, "bestFragment", "no best fragment found");
                if (best == NONE) {
                    return false;
                }
                DecompFragment const& from = mFragments[best];
                uint32_t const fragment = newFragment(b, from.mCost + s, newLink(b, from.mChain));
                mFragments[fragment].mBelow = mStacks[cSlot];
                mStacks[cSlot] = fragment;
            }
            // No partial piece reaches c ("stack should not be empty").
            if (mStacks[cSlot] == NONE) {
                return false;
            }
            mBests[cSlot] = mStacks[cSlot];
        }
        return true;
    }

    // The piece at the diagonal closes at j; false after an assertion.
    bool closeFrame(uint32_t frameIndex) {
        Frame const frame = mFrames[frameIndex];
        uint32_t const best = updateBest(frame.mBase + frame.mCount - 1, frame.mJ, frame.mI);
        VESK_ASSERT_COND(best != NONE, "bestFragment", "no best fragment found");
        if (best == NONE) {
            return false;
        }
        DecompFragment const& closing = mFragments[best];
        Diagonal& solved = diagonal(frame.mI, frame.mJ);
        solved.mCost = (mPoints[frame.mI] - mPoints[frame.mJ]).length() + closing.mCost;
        solved.mChain = keepChain(frame.mJ, closing.mChain);
        solved.mFlags |= DIAGONAL_COMPUTED;
        popFrame();
        return true;
    }

    // Pops the fragments of candidate `slot` (vertex b) whose turn towards c stays convex;
    // b's best becomes the cheapest of them (the later one on ties). Candidates come in
    // clockwise order around b, so a turn that is convex towards c is convex towards every
    // later candidate too: nothing popped is ever unfit later. Before any pop, b's best is
    // the top of its stack, the fragment from the candidate nearest the sub-problem's start.
    uint32_t updateBest(uint32_t slot, uint32_t b, uint32_t c) {
        uint32_t& best = mBests[slot];
        while (mStacks[slot] != NONE) {
            uint32_t const top = mStacks[slot];
            DecompFragment const& fragment = mFragments[top];
            if (!turnOK(c, b, fragment.mEnd)) {
                break;
            }
            mStacks[slot] = fragment.mBelow;
            if (best == NONE || !(fragment.mCost > mFragments[best].mCost)) {
                best = top;
            }
        }
        return best;
    }

    // The path c -> b -> a turns right or runs straight: a clockwise piece stays convex at b.
    bool turnOK(uint32_t a, uint32_t b, uint32_t c) const {
        Vec2<float> in = mPoints[b] - mPoints[c];
        Vec2<float> out = mPoints[a] - mPoints[b];
        in.normalize();
        out.normalize();
        return in.cross(out) <= TOLERANCE;
    }

    uint32_t newFragment(uint32_t end, float cost, uint32_t chain) {
        mFragments.push_back(DecompFragment{end, cost, chain, NONE});
        return static_cast<uint32_t>(mFragments.size() - 1);
    }

    uint32_t newLink(uint32_t vertex, uint32_t next) {
        mLinks.push_back(ChainNode{vertex, next});
        return static_cast<uint32_t>(mLinks.size() - 1);
    }

    // A solved part's piece: `first`, then the links from `rest` on, copied out of the frame's
    // links into a chain that outlives the frame.
    uint32_t keepChain(uint32_t first, uint32_t rest) {
        uint32_t const start = mChainNodes.size();
        mChainNodes.push_back(ChainNode{first, NONE});
        for (uint32_t link = rest; link != NONE; link = mLinks[link].mNext) {
            mChainNodes[mChainNodes.size() - 1].mNext = mChainNodes.size();
            mChainNodes.push_back(ChainNode{mLinks[link].mVertex, NONE});
        }
        return start;
    }

    uint32_t const mN;
    CancelWatch& mWatch;
    // The solved parts' pieces (Diagonal::mChain): only ever added during a call, and never move.
    Common::Container::SegmentVector<ChainNode, POOL_SEGMENT_SIZE> mChainNodes;
    // The partial pieces of the frames on the stack and their chains' links, in frame order.
    CallArray<DecompFragment> mFragments;
    CallArray<ChainNode> mLinks;
    CallArray<Vec2<float>> mPoints;
    CallArray<uint32_t> mVertexIDs;
    CallArray<uint8_t> mFlagged;
    CallArray<uint8_t> mSeen;
    CallArray<uint8_t> mVisited;
    // The ring's edges for the ray test, per edge index, padded to whole registers.
    CallArray<float> mStartX;
    CallArray<float> mStartY;
    CallArray<float> mEdgeX;
    CallArray<float> mEdgeY;
    CallArray<Diagonal> mTable;
    // The sub-problems in progress and, per frame, its candidates' slots.
    CallArray<Frame> mFrames;
    CallArray<uint32_t> mCandidates;
    CallArray<uint32_t> mStacks;  ///< per slot, its top fragment
    CallArray<uint32_t> mBests;   ///< per slot, its best fragment
    CallArray<QueuedPiece> mQueue;  ///< the pieces, in output order
};

MinimalConvexDecomp::MinimalConvexDecomp(float offset) : mOffset(offset) {}

MinimalConvexDecomp::~MinimalConvexDecomp() = default;

bool MinimalConvexDecomp::decompose(IndexedSurfacePolygonSet& out, IndexedSurfacePolygonSet const& in,
                                    uint32_t polygonIndex, Vec3<float> const& up) {
    if (mCancelWatch.cancelled()) {
        return false;
    }
    IndexedSurfacePolygon const* polygon = polygonToCut(in, polygonIndex, "mN >= 3");
    if (polygon == nullptr || polygon->mPolygon.size() > MAX_VERTICES) {
        return false;
    }
    // Copied now: `out` may be `in`, whose polygons move as pieces are appended.
    uint32_t const heightClass = polygon->mHeightClass;
    uint16_t const surfaceTypeID = polygon->mSurfaceTypeID;

    Common::SharedPtr<Common::Memory::Allocator> const allocator = allocatorOf(*this);
    Work work(allocator, static_cast<uint32_t>(polygon->mPolygon.size()), mCancelWatch);
    if (!work.load(in, polygon->mPolygon, up)) {
        return false;
    }
    work.offset(mOffset);
    ConvexPieces pieces(allocator.get());
    if (!work.findVisibility() || !work.solve() || !work.buildPieces(pieces)) {
        return false;
    }
    pieces.appendTo(out, heightClass, surfaceTypeID);
    return true;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
