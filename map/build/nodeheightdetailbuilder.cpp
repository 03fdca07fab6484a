#include <vesk/map/build/nodeheightdetailbuilder.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "navmesh/groundsurface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

/// Whether `d` lies inside the circle through the counter-clockwise triangle a, b, c.
bool inCircle(Vec2<float> const& a, Vec2<float> const& b, Vec2<float> const& c, Vec2<float> const& d) {
    double const ax = a.mX - d.mX;
    double const ay = a.mY - d.mY;
    double const bx = b.mX - d.mX;
    double const by = b.mY - d.mY;
    double const cx = c.mX - d.mX;
    double const cy = c.mY - d.mY;
    double const det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                       (cx * cx + cy * cy) * (ax * by - bx * ay);
    return det > 1e-12;
}

/// The weights of the point (px, py) in four packed triangles, lane by lane: `rows` holds
/// four lanes each of a.x, a.y, b.x, b.y, c.x, c.y and the triangle's area term, in that
/// order. Each lane takes GroundSurface::weigh's operations in its order, so that it answers
/// as the scalar code does. `counted` is set in the lanes whose area is not 0 and whose w0
/// and w1 are finite (NaN and infinity fail <=).
struct PackedWeights {
    __m128 w0;
    __m128 w1;
    __m128 w2;
    __m128 counted;
};

/// The lanes of a block of four floor triangles whose box in the plane holds the point: the
/// block starts with four lanes each of the boxes' low x, high x, low y and high y.
inline __m128 inBoxPacked(float const* block, __m128 px, __m128 py) {
    return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(px, _mm_loadu_ps(block)), _mm_cmple_ps(px, _mm_loadu_ps(block + 4))),
                      _mm_and_ps(_mm_cmpge_ps(py, _mm_loadu_ps(block + 8)), _mm_cmple_ps(py, _mm_loadu_ps(block + 12))));
}

inline PackedWeights weighPacked(float const* rows, __m128 px, __m128 py) {
    __m128 const magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 const largest = _mm_set1_ps(FLT_MAX);
    __m128 const area = _mm_loadu_ps(rows + 24);
    // (b - p).cross(c - p) and (c - p).cross(a - p): x * o.y - y * o.x.
    __m128 const bpx = _mm_sub_ps(_mm_loadu_ps(rows + 8), px);
    __m128 const bpy = _mm_sub_ps(_mm_loadu_ps(rows + 12), py);
    __m128 const cpx = _mm_sub_ps(_mm_loadu_ps(rows + 16), px);
    __m128 const cpy = _mm_sub_ps(_mm_loadu_ps(rows + 20), py);
    __m128 const apx = _mm_sub_ps(_mm_loadu_ps(rows), px);
    __m128 const apy = _mm_sub_ps(_mm_loadu_ps(rows + 4), py);
    PackedWeights out;
    out.w0 = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(bpx, cpy), _mm_mul_ps(bpy, cpx)), area);
    out.w1 = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(cpx, apy), _mm_mul_ps(cpy, apx)), area);
    out.w2 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), out.w0), out.w1);
    out.counted = _mm_and_ps(_mm_cmpgt_ps(_mm_and_ps(area, magnitude), _mm_setzero_ps()),
                             _mm_and_ps(_mm_cmple_ps(_mm_and_ps(out.w0, magnitude), largest),
                                        _mm_cmple_ps(_mm_and_ps(out.w1, magnitude), largest)));
    return out;
}

}  // namespace

NodeHeightDetailBuilder::NodeHeightDetailBuilder(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mPreparedPlane(allocator),
      mPreparedBoxes(allocator),
      mPreparedShared(allocator),
      mPreparedCubePlaces(allocator),
      mFloor(allocator),
      mFloorPlane(allocator),
      mFloorBoxes(allocator),
      mFloorSource(allocator),
      mFloorShared(allocator),
      mSideKeys(allocator),
      mSideSlots(allocator),
      mFloorBuckets(allocator),
      mBucketStart(allocator),
      mBucketFill(allocator),
      mBucketItems(allocator),
      mBucketPacked(allocator),
      mCubes(allocator),
      mCubeCellStart(allocator),
      mCubeCellFill(allocator),
      mCubeCellItems(allocator),
      mCubeCells(allocator),
      mPoints(allocator),
      mPlane(allocator),
      mTriangles(allocator),
      mTriangleWords(allocator),
      mSamples(allocator),
      mSamplePlaces(allocator),
      mSampleTriangles(allocator),
      mSampleErrors(allocator),
      mTriangleSamples(allocator),
      mSampleNext(allocator),
      mTriangleWorst(allocator),
      mTriangleWorstSample(allocator),
      mMovedSamples(allocator),
      mEdgeOwners(allocator),
      mSideStretches(allocator),
      mFloorHeights(allocator),
      mTouched(allocator),
      mTouchedList(allocator),
      mTouchedPacked(allocator),
      mShapes(allocator),
      mEdges(allocator),
      mPacked(allocator),
      mFlips(allocator),
      mFloorCorners(allocator),
      mFloorSides(allocator),
      mFloorSideOrder(allocator) {}

void NodeHeightDetailBuilder::bucketFloor(float minX, float minY, float maxX, float maxY) {
    mBucketOrigin = Vec2<float>(minX, minY);
    mBucketScale = Vec2<float>(maxX > minX ? static_cast<float>(BUCKETS_PER_SIDE) / (maxX - minX) : 0.0f,
                               maxY > minY ? static_cast<float>(BUCKETS_PER_SIDE) / (maxY - minY) : 0.0f);
    uint32_t const numBuckets = BUCKETS_PER_SIDE * BUCKETS_PER_SIDE;
    // Counted first (mBucketFill), then placed: each triangle goes into every bucket its box
    // meets, the buckets' lanes four to a block (mBucketStart counts blocks).
    mBucketFill.clear();
    mBucketFill.resize(numBuckets);
    std::fill(mBucketFill.begin(), mBucketFill.end(), 0u);
    // Each triangle's buckets (first and last column and row), found in the first pass.
    static_assert(BUCKETS_PER_SIDE <= 256, "a bucket's column and row fit a byte");
    mFloorBuckets.resize(mFloorBoxes.size());
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (size_t t = 0; t < mFloorBoxes.size(); ++t) {
            if (pass == 0) {
                FloorBox const& box = mFloorBoxes[t];
                mFloorBuckets[t] = FloorBuckets{static_cast<uint8_t>(bucketOf(box.mMinX, 0)),
                                                static_cast<uint8_t>(bucketOf(box.mMaxX, 0)),
                                                static_cast<uint8_t>(bucketOf(box.mMinY, 1)),
                                                static_cast<uint8_t>(bucketOf(box.mMaxY, 1))};
            }
            uint32_t const x0 = mFloorBuckets[t].mX0;
            uint32_t const x1 = mFloorBuckets[t].mX1;
            uint32_t const y0 = mFloorBuckets[t].mY0;
            uint32_t const y1 = mFloorBuckets[t].mY1;
            if (pass == 0) {
                for (uint32_t y = y0; y <= y1; ++y) {
                    for (uint32_t x = x0; x <= x1; ++x) {
                        ++mBucketFill[y * BUCKETS_PER_SIDE + x];
                    }
                }
                continue;
            }
            // The triangle's lane values, formed once for all the buckets it goes into.
            float values[FLOOR_BLOCK / 4];
            floorLane(t, values);
            for (uint32_t y = y0; y <= y1; ++y) {
                for (uint32_t x = x0; x <= x1; ++x) {
                    uint32_t const lane = mBucketFill[y * BUCKETS_PER_SIDE + x]++;
                    mBucketItems[lane] = static_cast<uint32_t>(t);
                    float* block = &mBucketPacked[(lane / 4) * FLOOR_BLOCK] + lane % 4;
                    for (size_t k = 0; k < FLOOR_BLOCK / 4; ++k) {
                        block[4 * k] = values[k];
                    }
                }
            }
        }
        if (pass == 0) {
            mBucketStart.clear();
            mBucketStart.resize(numBuckets + 1);
            mBucketStart[0] = 0;
            for (uint32_t b = 0; b < numBuckets; ++b) {
                mBucketStart[b + 1] = mBucketStart[b] + (mBucketFill[b] + 3) / 4;
            }
            uint32_t const numBlocks = mBucketStart[numBuckets];
            mBucketItems.resize(4 * static_cast<size_t>(numBlocks));
            mBucketPacked.resize(static_cast<size_t>(numBlocks) * FLOOR_BLOCK);
            for (uint32_t b = 0; b < numBuckets; ++b) {
                // The lanes past the bucket's last triangle have an empty box and no area:
                // no point lies in them.
                for (uint32_t lane = 4 * mBucketStart[b] + mBucketFill[b]; lane < 4 * mBucketStart[b + 1]; ++lane) {
                    float* block = &mBucketPacked[(lane / 4) * FLOOR_BLOCK] + lane % 4;
                    float const values[FLOOR_BLOCK / 4] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, 0.0f, 0.0f,
                                                           0.0f,    0.0f,     0.0f,    0.0f,     0.0f};
                    for (size_t k = 0; k < FLOOR_BLOCK / 4; ++k) {
                        block[4 * k] = values[k];
                    }
                }
                mBucketFill[b] = 4 * mBucketStart[b];
            }
        }
    }
}

void NodeHeightDetailBuilder::floorLane(size_t t, float (&values)[FLOOR_BLOCK / 4]) const {
    FloorBox const& box = mFloorBoxes[t];
    Vec2<float> const& a = mFloorPlane[3 * t];
    Vec2<float> const& b = mFloorPlane[3 * t + 1];
    Vec2<float> const& c = mFloorPlane[3 * t + 2];
    float const formed[FLOOR_BLOCK / 4] = {box.mMinX, box.mMaxX, box.mMinY, box.mMaxY, a.mX, a.mY, b.mX, b.mY,
                                           c.mX, c.mY, GroundSurface::triangleArea(a, b, c)};
    std::copy(formed, formed + FLOOR_BLOCK / 4, values);
}

uint32_t NodeHeightDetailBuilder::bucketOf(float value, uint32_t axis) const {
    float const origin = axis == 0 ? mBucketOrigin.mX : mBucketOrigin.mY;
    float const scale = axis == 0 ? mBucketScale.mX : mBucketScale.mY;
    // floor(cells) clamped to the buckets: from 1 up the conversion rounds down alike, with
    // no call to floor in the look-up of every sample.
    float const cells = (value - origin) * scale;
    if (!(cells >= 1.0f)) {
        return 0u;
    }
    return cells >= static_cast<float>(BUCKETS_PER_SIDE - 1) ? BUCKETS_PER_SIDE - 1 : static_cast<uint32_t>(cells);
}

void NodeHeightDetailBuilder::markSharedSides(Vec3<float> const* floor, size_t numTriangles, Vector<uint8_t>& shared) {
    // Each side's key: its lesser end first (as a tuple of coordinates), every coordinate with
    // + 0 so that -0 and 0, which compare equal, hash alike. Two sides are the same where their
    // keys compare equal coordinate by coordinate; a NaN end matches none.
    size_t const numSides = 3 * numTriangles;
    shared.assign(numSides, 0);
    mSideKeys.resize(6 * numSides);
    size_t slots = 16;
    while (slots < 2 * numSides) {
        slots *= 2;
    }
    mSideSlots.assign(slots, 0u);
    size_t const mask = slots - 1;
    for (size_t side = 0; side < numSides; ++side) {
        size_t const t = side / 3;
        size_t const k = side % 3;
        Vec3<float> const& a = floor[3 * t + k];
        Vec3<float> const& b = floor[3 * t + (k + 1) % 3];
        bool const swap = std::make_tuple(b.mX, b.mY, b.mZ) < std::make_tuple(a.mX, a.mY, a.mZ);
        Vec3<float> const& low = swap ? b : a;
        Vec3<float> const& high = swap ? a : b;
        float* const key = &mSideKeys[6 * side];
        float const values[6] = {low.mX, low.mY, low.mZ, high.mX, high.mY, high.mZ};
        uint32_t hash = 2166136261u;
        bool number = true;
        for (size_t i = 0; i < 6; ++i) {
            key[i] = values[i] + 0.0f;
            number = number && key[i] == key[i];
            uint32_t bits;
            std::memcpy(&bits, &key[i], sizeof(bits));
            hash = (hash ^ bits) * 16777619u;
        }
        if (!number) {
            continue;  // matches no side: left out of the table, where its copies would pile up
        }
        for (size_t slot = (hash ^ hash >> 15) & mask;; slot = (slot + 1) & mask) {
            uint32_t const held = mSideSlots[slot];
            if (held == 0) {
                mSideSlots[slot] = static_cast<uint32_t>(side + 1);
                break;
            }
            float const* other = &mSideKeys[6 * static_cast<size_t>(held - 1)];
            if (other[0] == key[0] && other[1] == key[1] && other[2] == key[2] && other[3] == key[3] &&
                other[4] == key[4] && other[5] == key[5]) {
                shared[held - 1] = 1;
                shared[side] = 1;
                break;
            }
        }
    }
}

void NodeHeightDetailBuilder::gridCubes(Vec3<float> const* cubes, size_t numCubes, float minX, float minY, float maxX,
                                        float maxY) {
    // Cells of one cube: a column's cubes (one, or a few where the floor slopes) share a
    // cell, and the square of 1.5 cubes round a sample meets at most 4 x 4 cells.
    mCubeGridOrigin = Vec2<float>(minX, minY);
    mCubeInverse = 1.0f / mCubeSize;
    mCubeGridColumns =
        std::min(MAX_CUBE_GRID_SIDE, static_cast<uint32_t>(std::max(0.0f, (maxX - minX) * mCubeInverse)) + 1);
    mCubeGridRows = std::min(MAX_CUBE_GRID_SIDE, static_cast<uint32_t>(std::max(0.0f, (maxY - minY) * mCubeInverse)) + 1);
    mCubeGridLast[0] = static_cast<float>(mCubeGridColumns - 1);
    mCubeGridLast[1] = static_cast<float>(mCubeGridRows - 1);
    uint32_t const numCells = mCubeGridColumns * mCubeGridRows;
    mCubeCellStart.assign(numCells + 1, 0u);
    // The cubes' lists only grow: the look-ups read the stretches mCubeCellStart gives, and a
    // list cut to each region's size would be cleared again for every larger region after it.
    if (mCubeCells.size() < numCubes) {
        mCubeCells.resize(numCubes);
        mCubeCellItems.resize(numCubes);
    }
    uint32_t* const cells = mCubeCells.data();
    uint32_t* const starts = mCubeCellStart.data();
    // Each cube's column and row, and how near the side of its cell a cube lies at the least,
    // on the sides with a cell beyond them (for nearestCube's look-up of the own cell alone).
    // Two cubes at a time, each one's x and y side by side: a cell is clampCubeCell's (the place
    // clamped to 0 .. the last, then cut to a whole number; a NaN place clamps to 0, as
    // there), and a NaN place's distance is passed over (the lesser is kept, where it is
    // the second operand of the minimum).
    __m128 const origin = _mm_setr_ps(mCubeGridOrigin.mX, mCubeGridOrigin.mY, mCubeGridOrigin.mX, mCubeGridOrigin.mY);
    __m128 const last = _mm_setr_ps(mCubeGridLast[0], mCubeGridLast[1], mCubeGridLast[0], mCubeGridLast[1]);
    __m128 const inverse = _mm_set1_ps(mCubeInverse);
    __m128 const zero = _mm_setzero_ps();
    __m128 const one = _mm_set1_ps(1.0f);
    __m128 slack4 = _mm_set1_ps(FLT_MAX);
    uint32_t const columns = mCubeGridColumns;
    // Two cubes' places (x, y, x, y): their columns and rows.
    auto const cellsOf = [&](float x0, float y0, float x1, float y1, uint32_t (&cell)[4]) {
        __m128 const place = _mm_mul_ps(_mm_sub_ps(_mm_setr_ps(x0, y0, x1, y1), origin), inverse);
        __m128i const whole = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(place, zero), last));
        __m128 const low = _mm_cvtepi32_ps(whole);
        __m128 const fromLow = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(low, zero), _mm_sub_ps(place, low)),
                                         _mm_andnot_ps(_mm_cmpgt_ps(low, zero), _mm_set1_ps(FLT_MAX)));
        __m128 const toHigh = _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(low, last), _mm_sub_ps(_mm_add_ps(low, one), place)),
                                        _mm_andnot_ps(_mm_cmplt_ps(low, last), _mm_set1_ps(FLT_MAX)));
        slack4 = _mm_min_ps(fromLow, slack4);
        slack4 = _mm_min_ps(toHigh, slack4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), whole);
    };
    size_t i = 0;
    for (; i + 2 <= numCubes; i += 2) {
        uint32_t cell[4];
        cellsOf(cubes[i].mX, cubes[i].mY, cubes[i + 1].mX, cubes[i + 1].mY, cell);
        cells[i] = cell[0] + columns * cell[1];
        cells[i + 1] = cell[2] + columns * cell[3];
        ++starts[cells[i] + 1];
        ++starts[cells[i + 1] + 1];
    }
    if (i < numCubes) {
        // The last cube alone: its place twice.
        uint32_t cell[4];
        cellsOf(cubes[i].mX, cubes[i].mY, cubes[i].mX, cubes[i].mY, cell);
        cells[i] = cell[0] + columns * cell[1];
        ++starts[cells[i] + 1];
    }
    slack4 = _mm_min_ps(slack4, _mm_shuffle_ps(slack4, slack4, _MM_SHUFFLE(2, 3, 0, 1)));
    slack4 = _mm_min_ps(slack4, _mm_shuffle_ps(slack4, slack4, _MM_SHUFFLE(1, 0, 3, 2)));
    mCubeSlack = _mm_cvtss_f32(slack4);
    for (uint32_t c = 0; c < numCells; ++c) {
        starts[c + 1] += starts[c];
    }
    // Counted, then placed in the cubes' order: a cell lists its cubes by rising index.
    mCubeCellFill.clear();
    mCubeCellFill.insert(mCubeCellFill.end(), mCubeCellStart.begin(), mCubeCellStart.end() - 1);
    uint32_t* const fill = mCubeCellFill.data();
    CellCube* const items = mCubeCellItems.data();
    for (size_t i = 0; i < numCubes; ++i) {
        Vec3<float> const& cube = cubes[i];
        items[fill[cells[i]]++] = CellCube{cube.mX, cube.mY, cube.mZ, static_cast<uint32_t>(i)};
    }
}

uint32_t NodeHeightDetailBuilder::clampCubeCell(float cells, uint32_t axis) const {
    // The cell is floor(cells) clamped to the grid; from 1 up, the conversion rounds down
    // alike, without a call to floor.
    if (!(cells >= 1.0f)) {
        return 0u;
    }
    float const last = mCubeGridLast[axis];
    return cells >= last ? static_cast<uint32_t>(last) : static_cast<uint32_t>(cells);
}

NodeHeightDetailBuilder::CellRange NodeHeightDetailBuilder::cellsNear(Vec2<float> const& at, float limit) const {
    // The offsets from the grid's corner are taken first: their rounding follows the box's
    // size, not the distance of the level from its origin. A rounding step to spare keeps
    // every cube within `limit` in the cells.
    float const u = (at.mX - mCubeGridOrigin.mX) * mCubeInverse;
    float const v = (at.mY - mCubeGridOrigin.mY) * mCubeInverse;
    float const half = limit * mCubeInverse + 0.01f;
    return CellRange{clampCubeCell(u - half, 0), clampCubeCell(u + half, 0), clampCubeCell(v - half, 1),
                     clampCubeCell(v + half, 1)};
}

bool NodeHeightDetailBuilder::takesCube(CellCube const& cube) const {
    // A region's grid holds cubes beyond the node's: only those it takes count.
    return cube.mX >= mCubeLowX && cube.mX <= mCubeHighX && cube.mY >= mCubeLowY && cube.mY <= mCubeHighY;
}

void NodeHeightDetailBuilder::findInnerCells() {
    // A cube lies in the span of its cell but for rounding steps of a ten-thousandth of a cell
    // or so, away from the grid's first and last cells, which also hold the cubes beyond them.
    // So every cube of a cell a whole cell inside the node's box (and margin) on either side
    // is one the node takes.
    float const lows[2] = {mCubeLowX, mCubeLowY};
    float const highs[2] = {mCubeHighX, mCubeHighY};
    float const origins[2] = {mCubeGridOrigin.mX, mCubeGridOrigin.mY};
    uint32_t range[2][2];
    for (uint32_t axis = 0; axis < 2; ++axis) {
        float const from = std::max(1.0f, std::floor((lows[axis] - origins[axis]) * mCubeInverse) + 2.0f);
        float const to =
            std::min(mCubeGridLast[axis] - 1.0f, std::floor((highs[axis] - origins[axis]) * mCubeInverse) - 2.0f);
        if (!(from <= to)) {
            mInnerCells = CellRange{1, 0, 1, 0};
            return;
        }
        range[axis][0] = static_cast<uint32_t>(from);
        range[axis][1] = static_cast<uint32_t>(to);
    }
    mInnerCells = CellRange{range[0][0], range[0][1], range[1][0], range[1][1]};
}

bool NodeHeightDetailBuilder::innerCells(CellRange const& cells) const {
    return cells.mX0 >= mInnerCells.mX0 && cells.mX1 <= mInnerCells.mX1 && cells.mY0 >= mInnerCells.mY0 &&
           cells.mY1 <= mInnerCells.mY1;
}

template <typename Visit>
void NodeHeightDetailBuilder::visitCells(CellRange const& cells, Vec2<float> const& at, Visit&& visit) const {
    // The cells of a row lie side by side in mCubeCellItems: the row's cells x0 .. x1 hold
    // one stretch of it, cell by cell. Within it, the stretch of the row's inner cells (see
    // mInnerCells) needs no test of each cube.
    auto const visitItems = [&](uint32_t from, uint32_t to, bool test) {
        for (uint32_t item = from; item < to; ++item) {
            CellCube const& cube = mCubeCellItems[item];
            if (!test || takesCube(cube)) {
                visit(cube, std::max(std::fabs(cube.mX - at.mX), std::fabs(cube.mY - at.mY)));
            }
        }
    };
    for (uint32_t y = cells.mY0; y <= cells.mY1; ++y) {
        uint32_t const row = y * mCubeGridColumns;
        uint32_t const end = cells.mX1 + 1;
        uint32_t innerFrom = end;
        uint32_t innerTo = end;
        if (y >= mInnerCells.mY0 && y <= mInnerCells.mY1) {
            innerFrom = std::max(cells.mX0, mInnerCells.mX0);
            innerTo = std::min(end, mInnerCells.mX1 + 1);
            if (innerFrom >= innerTo) {
                innerFrom = end;
                innerTo = end;
            }
        }
        visitItems(mCubeCellStart[row + cells.mX0], mCubeCellStart[row + innerFrom], true);
        visitItems(mCubeCellStart[row + innerFrom], mCubeCellStart[row + innerTo], false);
        visitItems(mCubeCellStart[row + innerTo], mCubeCellStart[row + end], true);
    }
}

inline void NodeHeightDetailBuilder::nearerInCell(uint32_t column, uint32_t row, Vec2<float> const& at,
                                                  NearCube& nearest) const {
    // The cell's cubes lie in one stretch. Among equally near cubes the first in the list
    // wins, as a plain scan of the list would, so the cells may be met in any order.
    uint32_t const cell = row * mCubeGridColumns + column;
    uint32_t const end = mCubeCellStart[cell + 1];
    bool const inner = innerCells(CellRange{column, column, row, row});
    for (uint32_t item = mCubeCellStart[cell]; item < end; ++item) {
        CellCube const& cube = mCubeCellItems[item];
        if (!inner && !takesCube(cube)) {
            continue;
        }
        float const off = std::max(std::fabs(cube.mX - at.mX), std::fabs(cube.mY - at.mY));
        if (off < nearest.mOffset || (off == nearest.mOffset && cube.mIndex < nearest.mIndex)) {
            nearest = NearCube{off, cube.mIndex, cube.mUp};
        }
    }
}

bool NodeHeightDetailBuilder::nearestCube(Vec2<float> const& at, float limit, float& nearest, float& centre) const {
    // The point's own cell first. A cube of another cell lies further from the point than
    // the side of the point's cell between them, by mCubeSlack at the least (a rounding step
    // spared, as in cellsNear): a side whose distance so bounded exceeds the own cell's
    // nearest cube closes every cell beyond it, whose cubes all lie further. When all four
    // sides are closed, the own cell's nearest is the nearest of all; else the cells beside
    // it beyond open sides are looked at (a point on a column's side, as many of a node's
    // samples are where the node is cut along the cubes' sides, opens that side alone).
    float const u = (at.mX - mCubeGridOrigin.mX) * mCubeInverse;
    float const v = (at.mY - mCubeGridOrigin.mY) * mCubeInverse;
    uint32_t const column = clampCubeCell(u, 0);
    uint32_t const row = clampCubeCell(v, 1);
    NearCube best;
    nearerInCell(column, row, at, best);
    // The own cell and those beside it beyond its open sides: columns x0 .. x1, rows y0 .. y1.
    bool const found = best.mIndex != NO_CUBE;
    float const within = best.mOffset * mCubeInverse + 0.01f;
    auto const opens = [&](float clear) { return !found || !(within < clear + mCubeSlack); };
    float const low[2] = {static_cast<float>(column), static_cast<float>(row)};
    CellRange const near{column > 0 && opens(u - low[0]) ? column - 1 : column,
                         low[0] < mCubeGridLast[0] && opens(low[0] + 1.0f - u) ? column + 1 : column,
                         row > 0 && opens(v - low[1]) ? row - 1 : row,
                         low[1] < mCubeGridLast[1] && opens(low[1] + 1.0f - v) ? row + 1 : row};
    auto const answer = [&](float within) {
        nearest = best.mOffset;
        centre = best.mCentre;
        return best.mIndex != NO_CUBE && !(best.mOffset > within);
    };
    if (near.mX0 == near.mX1 && near.mY0 == near.mY1) {
        return answer(limit);
    }
    // Every cube within `limit` (along the farther axis) lies in the square of that half
    // side round the point; the cells that square meets (cellsNear) hold them, and every
    // cube outside those cells lies farther than `limit`. So the nearest of the cells' cubes
    // is the nearest of all when it lies within `limit`, and cubes of other cells met as
    // well change neither that nor a verdict of none within `limit`. A sample in a column of
    // the node's cubes has that cube within half a cube, whose cells (two by two at most)
    // lie beside the own cell: those beyond open sides are looked at first, which hold the
    // nearest of the half cube's cells (the others' cubes lie further than the own cell's),
    // and the wider square only when none lies that near (a sample beside the region).
    for (uint32_t y = near.mY0; y <= near.mY1; ++y) {
        for (uint32_t x = near.mX0; x <= near.mX1; ++x) {
            if (x != column || y != row) {
                nearerInCell(x, y, at, best);
            }
        }
    }
    float const nearLimit = std::min(limit, 0.5f * mCubeSize);
    if (answer(nearLimit)) {
        return true;
    }
    if (!(nearLimit < limit)) {
        return false;
    }
    // The wider square's cells but those met already, and those beyond a closed side.
    CellRange const wide = cellsNear(at, limit);
    for (uint32_t y = wide.mY0; y <= wide.mY1; ++y) {
        if ((y < row && near.mY0 == row) || (y > row && near.mY1 == row)) {
            continue;
        }
        bool const metRow = y >= near.mY0 && y <= near.mY1;
        for (uint32_t x = wide.mX0; x <= wide.mX1; ++x) {
            if ((x < column && near.mX0 == column) || (x > column && near.mX1 == column) ||
                (metRow && x >= near.mX0 && x <= near.mX1)) {
                continue;
            }
            nearerInCell(x, y, at, best);
        }
    }
    return answer(limit);
}

bool NodeHeightDetailBuilder::cubeNearestSurface(Vec2<float> const& at, float limit, float surface,
                                                 float& centre) const {
    float bestRise = FLT_MAX;
    float bestOff = FLT_MAX;
    uint32_t first = UINT32_MAX;
    visitCells(cellsNear(at, limit), at, [&](CellCube const& cube, float off) {
        if (off > limit) {
            return;
        }
        float const rise = std::fabs(cube.mUp - surface);
        if (rise < bestRise || (rise == bestRise && (off < bestOff || (off == bestOff && cube.mIndex < first)))) {
            bestRise = rise;
            bestOff = off;
            first = cube.mIndex;
            centre = cube.mUp;
        }
    });
    return first != UINT32_MAX;
}

bool NodeHeightDetailBuilder::floorBand(Vec2<float> const& at, float surface, FloorBand& band) const {
    band.mOwnColumn = false;
    if (!mHasCubes) {
        band.mLow = -FLT_MAX;
        band.mHigh = FLT_MAX;
        return true;
    }
    // The cube whose column holds the point, else the nearest (the plane's axes run along
    // the cubes' sides, so the farther of the two offsets tells the column).
    float nearest = FLT_MAX;
    float centre = 0.0f;
    if (!nearestCube(at, 1.5f * mCubeSize, nearest, centre)) {
        return false;
    }
    float const rounding = 1e-3f * mCubeSize;
    bool const ownColumn = nearest <= 0.5f * mCubeSize + rounding;
    if (!ownColumn) {
        // Beside the node's cubes, the nearest in the plane may be another floor's: where a
        // ramp rises from a floor of its own region, the ramp's side runs a part of a cube
        // past the ramp's cubes, and the floor's cubes lie as near as the ramp's. Of the cubes
        // near enough, the one nearest the node's ground there tells the storey.
        cubeNearestSurface(at, 1.5f * mCubeSize, surface, centre);
    }
    float const reach = std::max(1.5f * mCubeSize, mGroundReach);
    band.mCentre = centre;
    // A floor right on the lower bound lies on the top of the cube below that reach: the
    // lower bound is kept out, the upper one in.
    band.mLow = centre - reach + rounding;
    band.mHigh = centre + reach + rounding;
    if (ownColumn) {
        // The node's own cube stands for the top floor of its column from a cube and a half
        // below its centre (a slope through the column) up to its top: a floor lower in that
        // range lies under the top one (a tread inside a stair, a floor under a box), where
        // no one stands.
        band.mOwnColumn = true;
        band.mOwnLow = centre - 1.5f * mCubeSize + rounding;
        band.mOwnHigh = centre + 0.5f * mCubeSize + rounding;
    }
    return true;
}

bool NodeHeightDetailBuilder::sampleFloor(Vec2<float> const& at, float surface, float reach, Vec3<float>& point,
                                          bool pastEnd) const {
    FloorBand band;
    if (!floorBand(at, surface, band)) {
        return false;
    }
    // In the own cube's column its top floor; else (or where the cube only grazes the floor
    // that passes the column, by a wall's foot) the one nearest the surface in the band.
    bool foundOwn = false;
    bool found = false;
    bool covered = false;  // some floor lies over or under the point, in the band or not
    float highest = -FLT_MAX;
    float nearest = FLT_MAX;
    float lowestOwn = FLT_MAX;
    Vec3<float> nearestPoint;
    uint32_t const bucket = bucketOf(at.mY, 1) * BUCKETS_PER_SIDE + bucketOf(at.mX, 0);
    // Four of the bucket's triangles at a time: a lane counts where its box holds the point
    // and GroundSurface::weigh (its operations in its order, lane by lane) puts the point on
    // the triangle, every weight at least 0; those lanes are then taken in the bucket's order.
    __m128 const px = _mm_set1_ps(at.mX);
    __m128 const py = _mm_set1_ps(at.mY);
    __m128 const zero = _mm_setzero_ps();
    for (uint32_t blockIndex = mBucketStart[bucket]; blockIndex < mBucketStart[bucket + 1]; ++blockIndex) {
        float const* block = &mBucketPacked[static_cast<size_t>(blockIndex) * FLOOR_BLOCK];
        __m128 const inBox = inBoxPacked(block, px, py);
        if (_mm_movemask_ps(inBox) == 0) {
            continue;
        }
        PackedWeights const weights4 = weighPacked(block + 16, px, py);
        __m128 const w0 = weights4.w0;
        __m128 const w1 = weights4.w1;
        __m128 const w2 = weights4.w2;
        // Counted, and no weight below 0.
        __m128 const weighed = weights4.counted;
        __m128 const onTriangle = _mm_and_ps(_mm_cmpge_ps(w0, zero), _mm_and_ps(_mm_cmpge_ps(w1, zero), _mm_cmpge_ps(w2, zero)));
        int const mask = _mm_movemask_ps(_mm_and_ps(inBox, _mm_and_ps(weighed, onTriangle)));
        if (mask == 0) {
            continue;
        }
        covered = true;
        float weights[3][4];
        _mm_storeu_ps(weights[0], w0);
        _mm_storeu_ps(weights[1], w1);
        _mm_storeu_ps(weights[2], w2);
        // The lanes on the triangle alone, in rising order.
        for (unsigned rest = static_cast<unsigned>(mask); rest != 0; rest &= rest - 1) {
            unsigned const lane = static_cast<unsigned>(__builtin_ctz(rest));
            size_t const t = mBucketItems[4 * static_cast<size_t>(blockIndex) + lane];
            float const w[3] = {weights[0][lane], weights[1][lane], weights[2][lane]};
            Vec3<float> const onFloor = mFloor[3 * t] * w[0] + mFloor[3 * t + 1] * w[1] + mFloor[3 * t + 2] * w[2];
            float const height = mUp.dot(onFloor);
            float const distance = std::fabs(height - surface);
            // Where the node's cubes tell its floor's band, the band alone picks the storey: the
            // surface of a large node over rolling ground may lie farther than `reach` from its
            // own floor, which is just where the detail is needed.
            if (!mHasCubes && distance > reach) {
                continue;
            }
            if (band.mOwnColumn && height >= band.mOwnLow && height <= band.mOwnHigh) {
                lowestOwn = std::min(lowestOwn, height);
                if (height > highest) {
                    highest = height;
                    point = onFloor;
                    foundOwn = true;
                }
            }
            if (distance < nearest && height >= band.mLow && height <= band.mHigh) {
                nearest = distance;
                nearestPoint = onFloor;
                found = true;
            }
        }
    }
    // Two floors in the own cube's band: they cross there, or lie a step's riser apart.
    mLastCrossing = foundOwn && highest - lowestOwn > 0.01f * mCubeSize;
    mLayered = mLayered || mLastCrossing;
    if (foundOwn) {
        return true;
    }
    if (pastEnd && !covered && mHasCubes) {
        // No floor at all over or under the point, yet a cube of the node's within reach of
        // it: the node's outline runs up to a cube past the floor's end (a level's rim),
        // and over that margin the ground carries the floor's edge straight on. Left out,
        // such samples would leave a long node that runs along the rim without samples for
        // its whole stretch past the end, its ground strayed as far as the floor rolls
        // there. The floor's edge nearest the point, no farther than a cube, gives the
        // height. Where some floor lies at the point outside the band (the foot of a ledge
        // under its rim), the floor does not end there and the point stays unsampled.
        float bestOff = FLT_MAX;
        float bestRise = FLT_MAX;
        Vec3<float> edgePoint;
        for (size_t t = 0; t < mFloorBoxes.size(); ++t) {
            FloorBox const& box = mFloorBoxes[t];
            if (at.mX < box.mMinX - mCubeSize || at.mX > box.mMaxX + mCubeSize || at.mY < box.mMinY - mCubeSize ||
                at.mY > box.mMaxY + mCubeSize) {
                continue;
            }
            for (size_t k = 0; k < 3; ++k) {
                Vec2<float> const& a = mFloorPlane[3 * t + k];
                Vec2<float> const& b = mFloorPlane[3 * t + (k + 1) % 3];
                Vec2<float> const side = b - a;
                float const length2 = side.dot(side);
                float const along = length2 > 0.0f ? std::min(1.0f, std::max(0.0f, side.dot(at - a) / length2)) : 0.0f;
                float const off = (a + side * along - at).length();
                if (off > mCubeSize) {
                    continue;
                }
                Vec3<float> const onEdge = mFloor[3 * t + k] + (mFloor[3 * t + (k + 1) % 3] - mFloor[3 * t + k]) * along;
                float const height = mUp.dot(onEdge);
                if (!(height >= band.mLow && height <= band.mHigh)) {
                    continue;
                }
                float const rise = std::fabs(height - surface);
                if (off < bestOff || (off == bestOff && rise < bestRise)) {
                    bestOff = off;
                    bestRise = rise;
                    edgePoint = onEdge;
                }
            }
        }
        if (bestOff <= mCubeSize) {
            // The edge's height, at the point's own place in the plane.
            point = edgePoint + mXAxis * (at.mX - mXAxis.dot(edgePoint)) + mYAxis * (at.mY - mYAxis.dot(edgePoint));
            float const height = mUp.dot(point);
            if (band.mOwnColumn && height >= band.mOwnLow && height <= band.mOwnHigh) {
                return true;
            }
            nearestPoint = point;
            found = true;
        }
    }
    // A cube whose column the floor passes only in part (the foot of a wall, a rail narrower
    // than the cube) stands for no floor at the point: one lower down there belongs to the
    // node's ground only within the heights its corners span, else it lies across a drop
    // the node does not reach (the floor beside a rail). Beside the cubes, where an outline
    // is thinned out past its floor's side, a floor under that margin more than a step from
    // the centre of the cube nearest to it (which lies within half a cube of its own floor)
    // and outside those heights lies across such a drop too (the floor below a ramp's side).
    float const height = mUp.dot(nearestPoint);
    bool const outsideCorners = height < mCornerLow - mTolerance || height > mCornerHigh + mTolerance;
    float const step = mGroundReach - 0.5f * mCubeSize;
    bool const acrossDrop =
        !band.mOwnColumn && mHasCubes && step > 0.0f && std::fabs(height - band.mCentre) > step;
    if (found && outsideCorners && (band.mOwnColumn || acrossDrop)) {
        return false;
    }
    point = nearestPoint;
    return found;
}

uint8_t NodeHeightDetailBuilder::floorBeside(Vec2<float> const& at, float height, float tolerance,
                                             float reach) const {
    // The answer is FLOOR_SAME where any floor triangle over the point is within the tolerance,
    // else FLOOR_OTHER where any is within reach: the lanes may be looked at in any order. Four
    // of the bucket's triangles at a time, weighed as GroundSurface::weigh does (its operations
    // in its order, lane by lane); a lane past the bucket's last triangle has an empty box.
    uint8_t found = FLOOR_NONE;
    uint32_t const bucket = bucketOf(at.mY, 1) * BUCKETS_PER_SIDE + bucketOf(at.mX, 0);
    __m128 const px = _mm_set1_ps(at.mX);
    __m128 const py = _mm_set1_ps(at.mY);
    __m128 const zero = _mm_setzero_ps();
    for (uint32_t blockIndex = mBucketStart[bucket]; blockIndex < mBucketStart[bucket + 1]; ++blockIndex) {
        float const* block = &mBucketPacked[static_cast<size_t>(blockIndex) * FLOOR_BLOCK];
        __m128 const inBox = inBoxPacked(block, px, py);
        if (_mm_movemask_ps(inBox) == 0) {
            continue;
        }
        PackedWeights const weights4 = weighPacked(block + 16, px, py);
        __m128 const onTriangle =
            _mm_and_ps(_mm_and_ps(inBox, weights4.counted),
                       _mm_and_ps(_mm_cmpge_ps(weights4.w0, zero),
                                  _mm_and_ps(_mm_cmpge_ps(weights4.w1, zero), _mm_cmpge_ps(weights4.w2, zero))));
        int const mask = _mm_movemask_ps(onTriangle);
        if (mask == 0) {
            continue;
        }
        float weights[3][4];
        _mm_storeu_ps(weights[0], weights4.w0);
        _mm_storeu_ps(weights[1], weights4.w1);
        _mm_storeu_ps(weights[2], weights4.w2);
        for (unsigned rest = static_cast<unsigned>(mask); rest != 0; rest &= rest - 1) {
            unsigned const lane = static_cast<unsigned>(__builtin_ctz(rest));
            size_t const t = mBucketItems[4 * static_cast<size_t>(blockIndex) + lane];
            float const there = mUp.dot(mFloor[3 * t]) * weights[0][lane] + mUp.dot(mFloor[3 * t + 1]) * weights[1][lane] +
                                mUp.dot(mFloor[3 * t + 2]) * weights[2][lane];
            float const rise = std::fabs(there - height);
            if (rise <= tolerance) {
                return FLOOR_SAME;
            }
            // A floor farther off than a node reaches across is another storey's.
            found = rise <= reach ? FLOOR_OTHER : found;
        }
    }
    return found;
}

float NodeHeightDetailBuilder::heightAt(Vec2<float> const& at, bool touchedOnly, uint32_t& triangle) const {
    // The triangle that holds the point best, as the ground height picks it; one that holds
    // it at all (the triangles do not overlap) ends the search.
    triangle = 0;
    float bestLeast = -FLT_MAX;
    float value = mUp.dot(mPoints[0]);
    auto const consider = [&](size_t t) {
        TriangleShape const& shape = mShapes[t / 3];
        float w[3];
        if (!GroundSurface::weighByArea(at, shape.mA, shape.mB, shape.mC, shape.mArea, w)) {
            return;
        }
        float const least = std::min(w[0], std::min(w[1], w[2]));
        if (least > bestLeast) {
            bestLeast = least;
            triangle = static_cast<uint32_t>(t / 3);
            value = w[0] * shape.mValues[0] + w[1] * shape.mValues[1] + w[2] * shape.mValues[2];
        }
    };
    if (touchedOnly) {
        // The touched triangles in rising order, as the whole list would meet them.
        for (size_t k = 0; k < mTouchedList.size() && bestLeast < 0.0f; ++k) {
            consider(3 * static_cast<size_t>(mTouchedList[k]));
        }
        return value;
    }
    for (size_t t = 0; t < mTriangles.size() && bestLeast < 0.0f; t += 3) {
        consider(t);
    }
    return value;
}

void NodeHeightDetailBuilder::sizeShapes(size_t numTriangles) {
    mShapes.resize(numTriangles);
    mPacked.resize(((numTriangles + 3) / 4) * PACKED_BLOCK, 0.0f);
}

float NodeHeightDetailBuilder::heightAtPacked(Vec2<float> const& at, uint32_t& triangle) const {
    return heightAmong(at, mPacked.data(), mShapes.size(), nullptr, triangle);
}

float NodeHeightDetailBuilder::heightAmong(Vec2<float> const& at, float const* packed, size_t numTriangles,
                                           uint32_t const* ids, uint32_t& triangle) const {
    // heightAt over the triangles, four at a time: each lane forms GroundSurface::weighByArea's
    // values with its operations in its order (the same rounding, lane by lane), and the lanes
    // are then taken in the triangles' order with heightAt's rule. That rule ends at the first
    // lane that holds the point (least weight at least 0); only should none hold it does the
    // first of the largest least weight count, so that one is looked for (over the same
    // weights, formed again) after a first pass has found no holder, which is seldom.
    __m128 const px = _mm_set1_ps(at.mX);
    __m128 const py = _mm_set1_ps(at.mY);
    __m128 const laneIndex = _mm_castsi128_ps(_mm_setr_epi32(0, 1, 2, 3));
    // Every lane's value by heightAt's operations in its order (rows 7 to 9 of the block hold
    // the corners' values), of which the lane asked for is returned: no look-up of the
    // triangle's shape.
    auto const valueOf = [&](size_t first, PackedWeights const& weights4, size_t lane) {
        float const* block = packed + (first / 4) * PACKED_BLOCK;
        __m128 const value4 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(weights4.w0, _mm_loadu_ps(block + 28)),
                                                    _mm_mul_ps(weights4.w1, _mm_loadu_ps(block + 32))),
                                         _mm_mul_ps(weights4.w2, _mm_loadu_ps(block + 36)));
        float values[4];
        _mm_storeu_ps(values, value4);
        triangle = ids != nullptr ? ids[first + lane] : static_cast<uint32_t>(first + lane);
        return values[lane];
    };
    // A block's least weight per lane, and the lanes that count: weighed, and not past the
    // last triangle (the last block alone may hold fewer than four).
    __m128 const lastLanes = _mm_castsi128_ps(
        _mm_cmplt_epi32(_mm_castps_si128(laneIndex), _mm_set1_epi32(static_cast<int>(numTriangles % 4))));
    auto const leastOf = [&](size_t first, PackedWeights const& weights4, __m128& inUse) {
        inUse = numTriangles - first < 4 ? _mm_and_ps(weights4.counted, lastLanes) : weights4.counted;
        // w0 and w1 are finite in a counted lane, so w2 is no NaN: the lane's minimum compares
        // as std::min's does (they may differ in the sign of a zero alone, which no test
        // below tells apart).
        return _mm_min_ps(weights4.w0, _mm_min_ps(weights4.w1, weights4.w2));
    };
    for (size_t first = 0; first < numTriangles; first += 4) {
        PackedWeights const weights4 = weighPacked(packed + (first / 4) * PACKED_BLOCK, px, py);
        __m128 inUse;
        __m128 const least4 = leastOf(first, weights4, inUse);
        int const holds = _mm_movemask_ps(_mm_and_ps(inUse, _mm_cmpge_ps(least4, _mm_setzero_ps())));
        if (holds != 0) {
            return valueOf(first, weights4, static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(holds))));
        }
    }
    float bestLeast = -FLT_MAX;
    size_t best = numTriangles;  // the triangle (its place among them) with bestLeast
    for (size_t first = 0; first < numTriangles; first += 4) {
        PackedWeights const weights4 = weighPacked(packed + (first / 4) * PACKED_BLOCK, px, py);
        __m128 inUse;
        __m128 const least4 = leastOf(first, weights4, inUse);
        __m128 const beats = _mm_and_ps(inUse, _mm_cmpgt_ps(least4, _mm_set1_ps(bestLeast)));
        if (_mm_movemask_ps(beats) == 0) {
            continue;
        }
        // The first of the largest least weight among the lanes that beat the best so far.
        __m128 const candidates = _mm_or_ps(_mm_and_ps(beats, least4), _mm_andnot_ps(beats, _mm_set1_ps(-FLT_MAX)));
        __m128 largest = _mm_max_ps(candidates, _mm_shuffle_ps(candidates, candidates, _MM_SHUFFLE(2, 3, 0, 1)));
        largest = _mm_max_ps(largest, _mm_shuffle_ps(largest, largest, _MM_SHUFFLE(1, 0, 3, 2)));
        int const firstLargest = _mm_movemask_ps(_mm_and_ps(beats, _mm_cmpeq_ps(least4, largest)));
        best = first + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(firstLargest)));
        bestLeast = _mm_cvtss_f32(largest);
    }
    if (best == numTriangles) {
        triangle = 0;
        return mUp.dot(mPoints[0]);
    }
    // The best block's weights again, by the same operations.
    size_t const first = best - best % 4;
    return valueOf(first, weighPacked(packed + (first / 4) * PACKED_BLOCK, px, py), best % 4);
}

size_t NodeHeightDetailBuilder::bestHolder(Vec2<float> const& p, float (&bestWeights)[3]) const {
    // Every triangle weighed as weighByArea does, four lanes at a time with its operations
    // in its order (as heightAtPacked); a lane is looked at in the triangles' order only when
    // its least weight beats the best so far, which leaves the first of the best.
    size_t best = 0;
    float bestLeast = -FLT_MAX;
    bestWeights[0] = 0.0f;
    bestWeights[1] = 0.0f;
    bestWeights[2] = 0.0f;
    size_t const numTriangles = mShapes.size();
    __m128 const px = _mm_set1_ps(p.mX);
    __m128 const py = _mm_set1_ps(p.mY);
    for (size_t first = 0; first < numTriangles; first += 4) {
        float const* block = &mPacked[(first / 4) * PACKED_BLOCK];
        PackedWeights const weights4 = weighPacked(block, px, py);
        __m128 const w0 = weights4.w0;
        __m128 const w1 = weights4.w1;
        __m128 const w2 = weights4.w2;
        __m128 const counts = weights4.counted;
        // w0 and w1 are finite in a counted lane, so w2 is no NaN: the lane's minimum
        // compares as std::min's does (they may differ in the sign of a zero alone).
        __m128 const least = _mm_min_ps(w0, _mm_min_ps(w1, w2));
        int const mask = _mm_movemask_ps(_mm_and_ps(counts, _mm_cmpgt_ps(least, _mm_set1_ps(bestLeast))));
        if (mask == 0) {
            continue;
        }
        float weights[3][4];
        _mm_storeu_ps(weights[0], w0);
        _mm_storeu_ps(weights[1], w1);
        _mm_storeu_ps(weights[2], w2);
        size_t const lanes = std::min<size_t>(4, numTriangles - first);
        for (size_t lane = 0; lane < lanes; ++lane) {
            if ((mask & (1 << lane)) == 0) {
                continue;
            }
            float const laneLeast = std::min(weights[0][lane], std::min(weights[1][lane], weights[2][lane]));
            if (laneLeast > bestLeast) {
                bestLeast = laneLeast;
                best = first + lane;
                bestWeights[0] = weights[0][lane];
                bestWeights[1] = weights[1][lane];
                bestWeights[2] = weights[2][lane];
            }
        }
    }
    return best;
}

void NodeHeightDetailBuilder::locate(size_t s, bool touchedOnly) {
    SamplePlace const& place = mSamplePlaces[s];
    float const value = touchedOnly ? heightAmong(place.mAt, mTouchedPacked.data(), mTouchedList.size(),
                                                  mTouchedList.data(), mSampleTriangles[s])
                                    : heightAt(place.mAt, false, mSampleTriangles[s]);
    mSampleErrors[s] = std::fabs(place.mHeight - value);
}

void NodeHeightDetailBuilder::startEdges() {
    // The table is empty between nodes: each node clears the entries of its triangles.
    if (mEdgeOwners.empty()) {
        mEdgeOwners.resize(EDGE_KEYS);
        std::fill(mEdgeOwners.begin(), mEdgeOwners.end(), static_cast<uint8_t>(0));
    }
    mEdgesOwned = true;
}

void NodeHeightDetailBuilder::dropEdges() {
    if (!mEdgesOwned) {
        return;
    }
    // Every triangle's corners lie below EDGE_POINTS while the table is read.
    for (size_t t = 0; t < mTriangles.size(); t += 3) {
        uint8_t const* corners = &mTriangles[t];
        if (corners[0] < EDGE_POINTS && corners[1] < EDGE_POINTS && corners[2] < EDGE_POINTS) {
            mEdgeOwners[edgeKey(corners[0], corners[1])] = 0;
            mEdgeOwners[edgeKey(corners[1], corners[2])] = 0;
            mEdgeOwners[edgeKey(corners[2], corners[0])] = 0;
        }
    }
    mEdgesOwned = false;
}

void NodeHeightDetailBuilder::clearTriangles() {
    dropEdges();
    mTriangles.clear();
    mTriangleWords.clear();
}

void NodeHeightDetailBuilder::ownEdges(size_t t, uint8_t a, uint8_t b, uint8_t c, bool own) {
    if (!mEdgesOwned) {
        return;
    }
    if (a >= EDGE_POINTS || b >= EDGE_POINTS || c >= EDGE_POINTS) {
        dropEdges();
        return;
    }
    uint32_t const keys[3] = {edgeKey(a, b), edgeKey(b, c), edgeKey(c, a)};
    if (!own) {
        for (uint32_t const key : keys) {
            if (mEdgeOwners[key] == t + 1) {
                mEdgeOwners[key] = 0;
            }
        }
        return;
    }
    // Two triangles on one edge the same way round, or a triangle past the table's entries:
    // the table cannot answer, and findEdge searches the triangles for the rest of the node.
    if (t + 1 >= EDGE_NONE_LEFT || mEdgeOwners[keys[0]] != 0 || mEdgeOwners[keys[1]] != 0 ||
        mEdgeOwners[keys[2]] != 0) {
        dropEdges();
        return;
    }
    for (uint32_t const key : keys) {
        mEdgeOwners[key] = static_cast<uint8_t>(t + 1);
    }
}

int32_t NodeHeightDetailBuilder::findEdge(uint8_t a, uint8_t b) const {
    uint32_t const key = static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8;
    if (mEdgesOwned) {
        return a < EDGE_POINTS && b < EDGE_POINTS ? static_cast<int32_t>(mEdgeOwners[edgeKey(a, b)]) - 1 : -1;
    }
    size_t const numTriangles = mTriangleWords.size();
    uint32_t const* words = mTriangleWords.data();
    __m128i const keys = _mm_set1_epi32(static_cast<int>(key));
    __m128i const window = _mm_set1_epi32(0xFFFF);
    size_t t = 0;
    for (; t + 4 <= numTriangles; t += 4) {
        __m128i const w = _mm_loadu_si128(reinterpret_cast<__m128i const*>(words + t));
        __m128i const first = _mm_cmpeq_epi32(_mm_and_si128(w, window), keys);
        __m128i const second = _mm_cmpeq_epi32(_mm_and_si128(_mm_srli_epi32(w, 8), window), keys);
        __m128i const third = _mm_cmpeq_epi32(_mm_srli_epi32(w, 16), keys);
        int const mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(first, _mm_or_si128(second, third))));
        if (mask != 0) {
            return static_cast<int32_t>(t) + __builtin_ctz(static_cast<unsigned int>(mask));
        }
    }
    for (; t < numTriangles; ++t) {
        uint32_t const w = words[t];
        if ((w & 0xFFFFu) == key || (w >> 8 & 0xFFFFu) == key || w >> 16 == key) {
            return static_cast<int32_t>(t);
        }
    }
    return -1;
}

void NodeHeightDetailBuilder::appendTriangle(uint8_t a, uint8_t b, uint8_t c) {
    uint8_t const corners[3] = {a, b, c};
    mTriangles.insert(mTriangles.end(), corners, corners + 3);
    mTriangleWords.push_back(static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 |
                             static_cast<uint32_t>(c) << 16 | static_cast<uint32_t>(a) << 24);
    ownEdges(mTriangleWords.size() - 1, a, b, c, true);
}

void NodeHeightDetailBuilder::setTriangle(size_t t, uint8_t a, uint8_t b, uint8_t c) {
    ownEdges(t, mTriangles[3 * t], mTriangles[3 * t + 1], mTriangles[3 * t + 2], false);
    ownEdges(t, a, b, c, true);
    mTriangles[3 * t] = a;
    mTriangles[3 * t + 1] = b;
    mTriangles[3 * t + 2] = c;
    mTriangleWords[t] = static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
                        static_cast<uint32_t>(a) << 24;
}

void NodeHeightDetailBuilder::insert(uint8_t index) {
    Vec2<float> const p = mPlane[index];
    // The triangle that holds the point best (samples lie strictly inside the polygon).
    float bestWeights[3];
    size_t const best = 3 * bestHolder(p, bestWeights);
    uint8_t const a = mTriangles[best];
    uint8_t const b = mTriangles[best + 1];
    uint8_t const c = mTriangles[best + 2];
    mFlips.clear();
    size_t const before = mTriangles.size() / 3;
    mTouched.clear();
    mTouched.resize(before);
    std::fill(mTouched.begin(), mTouched.end(), static_cast<uint8_t>(0));
    mTouched[best / 3] = 1;
    // On (or a rounding step from) an edge: split that edge and the triangle across it, so
    // that no triangle without area is made. The step is one of the weights or, far from the
    // origin, of the coordinates: a point put on a node's side there lies off the side's
    // line by float steps of some thousand metres, which weigh much more than 1e-5 against a
    // thin triangle, and split as inside it would leave a triangle of the side's two ends
    // and the point, which answers the ground along the side from the ends alone.
    float const rounding = 4.0f * FLT_EPSILON * std::max(std::fabs(p.mX), std::fabs(p.mY));
    uint8_t const around[3] = {a, b, c};
    uint32_t onEdge = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        Vec2<float> const& from = mPlane[around[(i + 1) % 3]];
        Vec2<float> const& to = mPlane[around[(i + 2) % 3]];
        double const ex = static_cast<double>(to.mX) - from.mX;
        double const ey = static_cast<double>(to.mY) - from.mY;
        double const length = std::sqrt(ex * ex + ey * ey);
        double const off = std::fabs(ex * (static_cast<double>(p.mY) - from.mY) - ey * (static_cast<double>(p.mX) - from.mX));
        bool const onLine = bestWeights[i] < 1e-5f || (length > 0.0 && off <= rounding * length);
        if (onLine && (onEdge == 3 || bestWeights[i] < bestWeights[onEdge])) {
            onEdge = i;
        }
    }
    if (onEdge < 3) {
        uint8_t const corners[3] = {a, b, c};
        // The edge opposite corner `onEdge`: from -> to, with `apex` the corner itself.
        uint8_t const apex = corners[onEdge];
        uint8_t const from = corners[(onEdge + 1) % 3];
        uint8_t const to = corners[(onEdge + 2) % 3];
        int32_t const across = findEdge(to, from);
        setTriangle(best / 3, from, index, apex);
        appendTriangle(index, to, apex);
        uint8_t const edges[4] = {apex, from, to, apex};
        mFlips.insert(mFlips.end(), edges, edges + 4);
        if (across >= 0) {
            size_t const t = 3 * static_cast<size_t>(across);
            mTouched[static_cast<size_t>(across)] = 1;
            uint8_t other = 0;
            for (uint32_t i = 0; i < 3; ++i) {
                if (mTriangles[t + i] != to && mTriangles[t + i] != from) {
                    other = mTriangles[t + i];
                }
            }
            setTriangle(t / 3, to, index, other);
            appendTriangle(index, from, other);
            uint8_t const more[4] = {other, to, from, other};
            mFlips.insert(mFlips.end(), more, more + 4);
        }
    } else {
        setTriangle(best / 3, a, b, index);
        appendTriangle(b, c, index);
        appendTriangle(c, a, index);
        uint8_t const edges[6] = {a, b, b, c, c, a};
        mFlips.insert(mFlips.end(), edges, edges + 6);
    }
    // Lawson's flips: an edge facing the new point whose far triangle's corner lies inside
    // the circle of the near one is turned; the two edges behind it are checked in turn.
    uint32_t guard = 0;
    while (mFlips.size() >= 2 && ++guard < 4096) {
        uint8_t const to = mFlips.back();
        mFlips.pop_back();
        uint8_t const from = mFlips.back();
        mFlips.pop_back();
        int32_t const near = findEdge(from, to);
        int32_t const far = findEdge(to, from);
        if (near < 0 || far < 0) {
            continue;  // a border edge
        }
        size_t const n = 3 * static_cast<size_t>(near);
        size_t const f = 3 * static_cast<size_t>(far);
        uint8_t nearApex = 0;
        uint8_t farApex = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            nearApex = mTriangles[n + i] != from && mTriangles[n + i] != to ? mTriangles[n + i] : nearApex;
            farApex = mTriangles[f + i] != from && mTriangles[f + i] != to ? mTriangles[f + i] : farApex;
        }
        if (nearApex != index || !inCircle(mPlane[from], mPlane[to], mPlane[index], mPlane[farApex])) {
            continue;
        }
        // (from, to, index) and (to, from, far) become (index, from, far) and (far, to, index).
        for (size_t touched : {n / 3, f / 3}) {
            if (touched < mTouched.size()) {
                mTouched[touched] = 1;
            }
        }
        // Both triangles' edges leave the table before either takes its new ones: each new
        // triangle has an edge of the other's.
        ownEdges(n / 3, mTriangles[n], mTriangles[n + 1], mTriangles[n + 2], false);
        ownEdges(f / 3, mTriangles[f], mTriangles[f + 1], mTriangles[f + 2], false);
        setTriangle(n / 3, index, from, farApex);
        setTriangle(f / 3, farApex, to, index);
        uint8_t const edges[4] = {from, farApex, farApex, to};
        mFlips.insert(mFlips.end(), edges, edges + 4);
    }
    // The triangles made by the split.
    while (mTouched.size() < mTriangles.size() / 3) {
        mTouched.push_back(1);
    }
    listTouched();
}

void NodeHeightDetailBuilder::listTouched() {
    mTouchedList.clear();
    sizeShapes(mTriangles.size() / 3);
    for (size_t t = 0; t < mTouched.size(); ++t) {
        if (mTouched[t] != 0) {
            mTouchedList.push_back(static_cast<uint32_t>(t));
            shapeTriangle(t);
        }
    }
    // The touched shapes again, packed in the list's order, for the samples that lay in them.
    // heightAmong passes over the lanes past the last whatever they hold: they keep what an
    // earlier insert left there, without a fill.
    size_t const numTouched = mTouchedList.size();
    mTouchedPacked.resize(((numTouched + 3) / 4) * PACKED_BLOCK);
    for (size_t k = 0; k < numTouched; ++k) {
        float const* from = &mPacked[(mTouchedList[k] / 4) * PACKED_BLOCK] + mTouchedList[k] % 4;
        float* to = &mTouchedPacked[(k / 4) * PACKED_BLOCK] + k % 4;
        for (size_t row = 0; row < PACKED_BLOCK / 4; ++row) {
            to[4 * row] = from[4 * row];
        }
    }
}

void NodeHeightDetailBuilder::shapeTriangle(size_t t) {
    TriangleShape& shape = mShapes[t];
    uint8_t const* corners = &mTriangles[3 * t];
    shape.mA = mPlane[corners[0]];
    shape.mB = mPlane[corners[1]];
    shape.mC = mPlane[corners[2]];
    shape.mArea = GroundSurface::triangleArea(shape.mA, shape.mB, shape.mC);
    for (uint32_t i = 0; i < 3; ++i) {
        shape.mValues[i] = mUp.dot(mPoints[corners[i]]);
    }
    // Four triangles to a block, each of the ten values in its own four lanes.
    float* block = &mPacked[(t / 4) * PACKED_BLOCK] + t % 4;
    float const values[PACKED_BLOCK / 4] = {shape.mA.mX,       shape.mA.mY,       shape.mB.mX, shape.mB.mY,
                                            shape.mC.mX,       shape.mC.mY,       shape.mArea, shape.mValues[0],
                                            shape.mValues[1], shape.mValues[2]};
    for (size_t k = 0; k < PACKED_BLOCK / 4; ++k) {
        block[4 * k] = values[k];
    }
}

bool NodeHeightDetailBuilder::startTriangles(uint32_t numCorners) {
    // The fan from the first corner, as the ground of a node without a detail, unless corners
    // in a row with it (several on one straight side, as along a sector's side) would give
    // it triangles without area: a triangle beside those would then span the side past the
    // corners in the row, and the ground along that side would leave their heights. Then
    // convex corners are cut off one by one instead, so that every side of the node is a
    // side of a triangle.
    // The turn of the corners seen in the plane's axes (which may run either way round).
    float area = 0.0f;
    for (uint32_t i = 1; i + 1 < numCorners; ++i) {
        area += (mPlane[i] - mPlane[0]).cross(mPlane[i + 1] - mPlane[0]);
    }
    float const way = area < 0.0f ? -1.0f : 1.0f;
    auto const turn = [&](uint32_t a, uint32_t b, uint32_t c) {
        Vec2<float> const ab = mPlane[b] - mPlane[a];
        Vec2<float> const bc = mPlane[c] - mPlane[b];
        return way * ab.cross(bc) > 1e-6f * ab.length() * bc.length();
    };
    bool flat = false;
    for (uint32_t i = 1; i + 1 < numCorners && !flat; ++i) {
        flat = !turn(0, i, i + 1);
    }
    if (!flat) {
        for (uint32_t i = 1; i + 1 < numCorners; ++i) {
            appendTriangle(0, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1));
        }
        return false;
    }
    uint8_t ring[NodeHeightDetail::MAX_POINTS];
    uint32_t n = numCorners;
    for (uint32_t i = 0; i < n; ++i) {
        ring[i] = static_cast<uint8_t>(i);
    }
    // A cut is an ear at a corner that turns, whose new side passes no other corner (two
    // corners of one straight side would hide those between them).
    auto const ear = [&](uint32_t k) {
        uint8_t const a = ring[(k + n - 1) % n];
        uint8_t const c = ring[(k + 1) % n];
        if (!turn(a, ring[k], c)) {
            return false;
        }
        Vec2<float> const ac = mPlane[c] - mPlane[a];
        float const length = ac.length();
        for (uint32_t j = 0; j < n; ++j) {
            uint8_t const v = ring[j];
            if (v == a || v == c || j == k) {
                continue;
            }
            Vec2<float> const av = mPlane[v] - mPlane[a];
            float const along = av.dot(ac);
            if (std::fabs(ac.cross(av)) <= 1e-6f * length * av.length() && along > 0.0f && along < length * length) {
                return false;
            }
        }
        return true;
    };
    while (n > 3) {
        uint32_t k = 0;
        while (k < n && !ear(k)) {
            ++k;
        }
        if (k == n) {
            return true;  // the corners left lie in a row: no area to cover
        }
        appendTriangle(ring[(k + n - 1) % n], ring[k], ring[(k + 1) % n]);
        std::copy(ring + k + 1, ring + n, ring + k);
        --n;
    }
    if (turn(ring[0], ring[1], ring[2])) {
        appendTriangle(ring[0], ring[1], ring[2]);
    }
    return true;
}

bool NodeHeightDetailBuilder::flatFloorUnder(uint32_t numCorners, float tolerance) const {
    return flatFloorWithin(numCorners, tolerance, tolerance - FLAT_SLACK * tolerance, -FLT_MAX, FLT_MAX);
}

bool NodeHeightDetailBuilder::flatFloorWithin(uint32_t numCorners, float tolerance, float floorLimit, float low,
                                              float high) const {
    // The plane through corner 0 and the two corners that span the most area with it.
    Vec2<float> const origin = mPlane[0];
    float const height = mUp.dot(mPoints[0]);
    float bestArea = 0.0f;
    uint32_t second = 0;
    uint32_t third = 0;
    for (uint32_t i = 1; i < numCorners; ++i) {
        for (uint32_t j = i + 1; j < numCorners; ++j) {
            float const area = std::fabs((mPlane[i] - origin).cross(mPlane[j] - origin));
            if (area > bestArea) {
                bestArea = area;
                second = i;
                third = j;
            }
        }
    }
    if (!(bestArea > 0.0f)) {
        return false;
    }
    Vec2<float> const u = mPlane[second] - origin;
    Vec2<float> const v = mPlane[third] - origin;
    float const du = mUp.dot(mPoints[second]) - height;
    float const dv = mUp.dot(mPoints[third]) - height;
    float const det = u.cross(v);
    // h = height + gx (x - origin.x) + gy (y - origin.y)
    float const gx = (du * v.mY - dv * u.mY) / det;
    float const gy = (dv * u.mX - du * v.mX) / det;
    auto const off = [&](Vec2<float> const& at, float h) {
        return std::fabs(h - height - gx * (at.mX - origin.mX) - gy * (at.mY - origin.mY));
    };
    // The fan is that plane only when every corner lies in it.
    float const slack = FLAT_SLACK * tolerance;
    for (uint32_t i = 0; i < numCorners; ++i) {
        if (!(off(mPlane[i], mUp.dot(mPoints[i])) <= slack)) {
            return false;
        }
    }
    // Over each triangle the floor's offset from a plane is linear: it is largest at a corner.
    bool const banded = low > -FLT_MAX || high < FLT_MAX;
    for (size_t t = 0; t < mFloor.size(); t += 3) {
        float const heights[3] = {mUp.dot(mFloor[t]), mUp.dot(mFloor[t + 1]), mUp.dot(mFloor[t + 2])};
        if (banded && ((heights[0] < low && heights[1] < low && heights[2] < low) ||
                       (heights[0] > high && heights[1] > high && heights[2] > high))) {
            continue;
        }
        for (size_t k = 0; k < 3; ++k) {
            if (!(off(mFloorPlane[t + k], heights[k]) <= floorLimit)) {
                return false;
            }
        }
    }
    return true;
}

bool NodeHeightDetailBuilder::floorFollowsFan(float floorLimit, float low, float high) const {
    // The ground over fan triangle i is its plane P_i; a floor triangle's offset from P_i is
    // linear over the floor triangle, so over the part that lies in fan triangle i it is at
    // most the largest at the corners of the floor triangle cut to fan triangle i's box (a
    // little widened, for the rounding of the samples' places). Within `floorLimit` of every
    // P_i there, for every floor triangle a sample may find, no sample strays by more than
    // that and the rounding.
    struct FanPlane {
        Vec2<float> mOrigin;
        float mHeight;
        float mGradientX;
        float mGradientY;
        float mMinX, mMinY, mMaxX, mMaxY;
    };
    FanPlane planes[NodeHeightDetail::MAX_TRIANGLES];
    size_t const numFan = mTriangles.size() / 3;
    if (numFan > NodeHeightDetail::MAX_TRIANGLES) {
        return false;
    }
    for (size_t i = 0; i < numFan; ++i) {
        uint8_t const* corners = &mTriangles[3 * i];
        Vec2<float> const& a = mPlane[corners[0]];
        Vec2<float> const u = mPlane[corners[1]] - a;
        Vec2<float> const v = mPlane[corners[2]] - a;
        float const height = mUp.dot(mPoints[corners[0]]);
        float const du = mUp.dot(mPoints[corners[1]]) - height;
        float const dv = mUp.dot(mPoints[corners[2]]) - height;
        float const det = u.cross(v);
        if (!(std::fabs(det) > 0.0f)) {
            return false;
        }
        FanPlane& plane = planes[i];
        float const widen = 1e-3f * mCubeSize;
        plane.mOrigin = a;
        plane.mHeight = height;
        plane.mGradientX = (du * v.mY - dv * u.mY) / det;
        plane.mGradientY = (dv * u.mX - du * v.mX) / det;
        plane.mMinX = std::min(a.mX, std::min(mPlane[corners[1]].mX, mPlane[corners[2]].mX)) - widen;
        plane.mMaxX = std::max(a.mX, std::max(mPlane[corners[1]].mX, mPlane[corners[2]].mX)) + widen;
        plane.mMinY = std::min(a.mY, std::min(mPlane[corners[1]].mY, mPlane[corners[2]].mY)) - widen;
        plane.mMaxY = std::max(a.mY, std::max(mPlane[corners[1]].mY, mPlane[corners[2]].mY)) + widen;
        if (!std::isfinite(plane.mGradientX) || !std::isfinite(plane.mGradientY)) {
            return false;
        }
    }
    for (size_t t = 0; t < mFloor.size(); t += 3) {
        float const heights[3] = {mUp.dot(mFloor[t]), mUp.dot(mFloor[t + 1]), mUp.dot(mFloor[t + 2])};
        if ((heights[0] < low && heights[1] < low && heights[2] < low) ||
            (heights[0] > high && heights[1] > high && heights[2] > high)) {
            continue;
        }
        FloorBox const& box = mFloorBoxes[t / 3];
        for (size_t i = 0; i < numFan; ++i) {
            FanPlane const& plane = planes[i];
            if (box.mMaxX < plane.mMinX || box.mMinX > plane.mMaxX || box.mMaxY < plane.mMinY ||
                box.mMinY > plane.mMaxY) {
                continue;  // no point of the floor triangle lies over this fan triangle
            }
            // The floor triangle cut to the box, one side at a time: x, y and height.
            float cut[2][9][3];
            uint32_t count = 3;
            for (uint32_t k = 0; k < 3; ++k) {
                cut[0][k][0] = mFloorPlane[t + k].mX;
                cut[0][k][1] = mFloorPlane[t + k].mY;
                cut[0][k][2] = heights[k];
            }
            uint32_t from = 0;
            for (uint32_t side = 0; side < 4 && count > 0; ++side) {
                uint32_t const axis = side / 2;
                float const bound = side == 0 ? plane.mMinX : side == 1 ? plane.mMaxX : side == 2 ? plane.mMinY : plane.mMaxY;
                float const sign = side % 2 == 0 ? 1.0f : -1.0f;  // inside where sign * (value - bound) >= 0
                uint32_t kept = 0;
                for (uint32_t k = 0; k < count; ++k) {
                    float const* p = cut[from][k];
                    float const* q = cut[from][(k + 1) % count];
                    float const dp = sign * (p[axis] - bound);
                    float const dq = sign * (q[axis] - bound);
                    if (dp >= 0.0f) {
                        std::copy(p, p + 3, cut[1 - from][kept++]);
                    }
                    if ((dp >= 0.0f) != (dq >= 0.0f)) {
                        float const share = dp / (dp - dq);
                        for (uint32_t c = 0; c < 3; ++c) {
                            cut[1 - from][kept][c] = p[c] + (q[c] - p[c]) * share;
                        }
                        cut[1 - from][kept][axis] = bound;
                        ++kept;
                    }
                }
                count = kept;
                from = 1 - from;
            }
            for (uint32_t k = 0; k < count; ++k) {
                float const* at = cut[from][k];
                float const off = at[2] - plane.mHeight - plane.mGradientX * (at[0] - plane.mOrigin.mX) -
                                  plane.mGradientY * (at[1] - plane.mOrigin.mY);
                if (!(std::fabs(off) <= floorLimit)) {
                    return false;
                }
            }
        }
    }
    return true;
}

void NodeHeightDetailBuilder::take() {
    insert(static_cast<uint8_t>(mPoints.size() - 1));
    if (mSamples.empty()) {
        return;  // the edges' points go in before there are samples
    }
    size_t const numTriangles = mTriangles.size() / 3;
    mTriangleSamples.resize(numTriangles, NO_SAMPLE);
    mTriangleWorst.resize(numTriangles, -1.0f);
    mTriangleWorstSample.resize(numTriangles, NO_SAMPLE);
    // The samples of the triangles the insert changed: each lies in one of those now.
    mMovedSamples.clear();
    for (uint32_t const t : mTouchedList) {
        for (uint32_t s = mTriangleSamples[t]; s != NO_SAMPLE; s = mSampleNext[s]) {
            mMovedSamples.push_back(s);
        }
        mTriangleSamples[t] = NO_SAMPLE;
    }
    // The touched triangles' lists are empty now and gain the moved samples alone: each
    // one's worst is followed as they come in.
    for (uint32_t const t : mTouchedList) {
        mTriangleWorst[t] = -1.0f;
        mTriangleWorstSample[t] = NO_SAMPLE;
    }
    for (uint32_t const s : mMovedSamples) {
        locate(s, true);
        uint32_t const t = mSampleTriangles[s];
        mSampleNext[s] = mTriangleSamples[t];
        mTriangleSamples[t] = s;
        noteWorst(t, s);
    }
}

void NodeHeightDetailBuilder::listSamples() {
    size_t const numTriangles = mTriangles.size() / 3;
    mTriangleSamples.clear();
    mTriangleSamples.resize(numTriangles, NO_SAMPLE);
    mTriangleWorst.clear();
    mTriangleWorst.resize(numTriangles, -1.0f);
    mTriangleWorstSample.clear();
    mTriangleWorstSample.resize(numTriangles, NO_SAMPLE);
    mSampleNext.resize(mSamples.size());
    // Each triangle's worst is followed as its list is made, without a second walk of it.
    for (size_t s = mSamples.size(); s-- > 0;) {
        uint32_t const t = mSampleTriangles[s];
        mSampleNext[s] = mTriangleSamples[t];
        mTriangleSamples[t] = static_cast<uint32_t>(s);
        noteWorst(t, static_cast<uint32_t>(s));
    }
}

void NodeHeightDetailBuilder::unlistSample(uint32_t s) {
    uint32_t* link = &mTriangleSamples[mSampleTriangles[s]];
    while (*link != s) {
        link = &mSampleNext[*link];
    }
    *link = mSampleNext[s];
}

void NodeHeightDetailBuilder::renameSample(uint32_t s, uint32_t to) {
    uint32_t* link = &mTriangleSamples[mSampleTriangles[s]];
    while (*link != s) {
        link = &mSampleNext[*link];
    }
    *link = to;
    mSampleNext[to] = mSampleNext[s];
}

void NodeHeightDetailBuilder::findTriangleWorst(size_t t) {
    mTriangleWorst[t] = -1.0f;
    mTriangleWorstSample[t] = NO_SAMPLE;
    for (uint32_t s = mTriangleSamples[t]; s != NO_SAMPLE; s = mSampleNext[s]) {
        noteWorst(t, s);
    }
}

void NodeHeightDetailBuilder::noteWorst(size_t t, uint32_t s) {
    // The largest error and the first sample with it, whichever order the samples come in.
    float const error = mSampleErrors[s];
    if (error > mTriangleWorst[t] || (error == mTriangleWorst[t] && s < mTriangleWorstSample[t])) {
        mTriangleWorst[t] = error;
        mTriangleWorstSample[t] = s;
    }
}

uint32_t NodeHeightDetailBuilder::worstSample(float& error) const {
    // A triangle's worst is -1 without samples and an error (at least 0, never NaN) with:
    // the largest is found first, four triangles at a time, then the first sample with it.
    size_t const numTriangles = mTriangleWorst.size();
    float const* worsts = mTriangleWorst.data();
    __m128 largest4 = _mm_set1_ps(-1.0f);
    size_t t = 0;
    for (; t + 4 <= numTriangles; t += 4) {
        largest4 = _mm_max_ps(largest4, _mm_loadu_ps(worsts + t));
    }
    largest4 = _mm_max_ps(largest4, _mm_shuffle_ps(largest4, largest4, _MM_SHUFFLE(2, 3, 0, 1)));
    largest4 = _mm_max_ps(largest4, _mm_shuffle_ps(largest4, largest4, _MM_SHUFFLE(1, 0, 3, 2)));
    float worst = _mm_cvtss_f32(largest4);
    for (; t < numTriangles; ++t) {
        worst = std::max(worst, worsts[t]);
    }
    uint32_t first = NO_SAMPLE;
    if (worst >= 0.0f) {
        for (t = 0; t < numTriangles; ++t) {
            if (worsts[t] == worst) {
                first = std::min(first, mTriangleWorstSample[t]);
            }
        }
    }
    error = first == NO_SAMPLE ? -1.0f : worst;
    return first;
}

bool NodeHeightDetailBuilder::addEdgePoints(uint32_t numCorners, float reach, float tolerance) {
    bool added = false;
    for (uint32_t e = 0; e < numCorners; ++e) {
        // From the lower end to the higher one, whichever way the node runs round.
        Vec3<float> from = mPoints[e];
        Vec3<float> to = mPoints[(e + 1) % numCorners];
        if (std::make_tuple(to.mX, to.mY, to.mZ) < std::make_tuple(from.mX, from.mY, from.mZ)) {
            std::swap(from, to);
        }
        Vec2<float> const a(mXAxis.dot(from), mYAxis.dot(from));
        Vec2<float> const b(mXAxis.dot(to), mYAxis.dot(to));
        float const length = (b - a).length();
        uint32_t const count =
            std::min(SAMPLES_PER_SIDE - 1, static_cast<uint32_t>(length / (EDGE_SPACING_TOLERANCES * tolerance)));
        if (count == 0) {
            continue;
        }
        float const low = mUp.dot(from);
        float const high = mUp.dot(to);
        // Samples along the edge: their place t (0 .. 1) and floor point; taken ones are kept
        // in t order with the two ends.
        float places[SAMPLES_PER_SIDE + 1];
        Vec3<float> found[SAMPLES_PER_SIDE + 1];
        bool taken[SAMPLES_PER_SIDE + 1];
        uint32_t numFound = 0;
        for (uint32_t i = 1; i <= count; ++i) {
            float const t = static_cast<float>(i) / static_cast<float>(count + 1);
            Vec3<float> point;
            if (sampleFloor(a + (b - a) * t, low + (high - low) * t, reach, point)) {
                places[numFound] = t;
                found[numFound] = point;
                taken[numFound] = false;
                ++numFound;
            }
        }
        // Worst first, against the line through the ends and the points taken so far; once the
        // edge strays, down to the finer tolerance.
        bool strays = false;
        for (;;) {
            uint32_t worstIndex = numFound;
            float worstError = strays ? REFINE_FRACTION * tolerance : tolerance;
            // Places rise with the index: a sample's nearest taken neighbours are the last
            // taken one before it and the first after it (numFound: none, the edge's end).
            uint32_t nextTaken[SAMPLES_PER_SIDE + 1];
            for (uint32_t i = numFound, next = numFound; i-- > 0;) {
                nextTaken[i] = next;
                next = taken[i] ? i : next;
            }
            uint32_t lastTaken = numFound;
            for (uint32_t i = 0; i < numFound; ++i) {
                if (taken[i]) {
                    lastTaken = i;
                    continue;
                }
                float t0 = 0.0f;
                float h0 = low;
                float t1 = 1.0f;
                float h1 = high;
                if (lastTaken < numFound) {
                    t0 = places[lastTaken];
                    h0 = mUp.dot(found[lastTaken]);
                }
                if (nextTaken[i] < numFound) {
                    t1 = places[nextTaken[i]];
                    h1 = mUp.dot(found[nextTaken[i]]);
                }
                float const line = h0 + (h1 - h0) * (places[i] - t0) / (t1 - t0);
                float const error = std::fabs(mUp.dot(found[i]) - line);
                if (error > worstError) {
                    worstError = error;
                    worstIndex = i;
                }
            }
            if (worstIndex == numFound) {
                break;
            }
            if (mPoints.size() >= NodeHeightDetail::MAX_POINTS ||
                mTriangles.size() / 3 + 2 > NodeHeightDetail::MAX_TRIANGLES) {
                mOverflowed = true;
                break;
            }
            taken[worstIndex] = true;
            strays = true;
            // On the edge's line in the plane, at the floor's height.
            Vec2<float> const at = a + (b - a) * places[worstIndex];
            mPoints.push_back(found[worstIndex]);
            mPlane.push_back(at);
            take();
            added = true;
        }
    }
    return added;
}

void NodeHeightDetailBuilder::prepareFloor(Vec3<float> const* floor, uint32_t numFloorTriangles) {
    mPreparedFloor = floor;
    mPreparedCount = floor != nullptr ? numFloorTriangles : 0;
    mPreparedPlaced = false;
}

void NodeHeightDetailBuilder::prepareCubes(Vec3<float> const* cubes, uint32_t numCubes) {
    mPreparedCubes = cubes;
    mPreparedCubeCount = cubes != nullptr ? numCubes : 0;
    mPreparedCubesPlaced = false;
}

uint32_t NodeHeightDetailBuilder::sideOver(size_t t, size_t k, size_t u, float buried, float& low, float& high,
                                           Vec2<float>& at) const {
    Vec2<float> const& a = mFloorPlane[3 * t + k];
    Vec2<float> const& b = mFloorPlane[3 * t + (k + 1) % 3];
    Vec2<float> const* corners = &mFloorPlane[3 * u];
    float const area = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    if (!(std::fabs(area) > 0.0f)) {
        return SIDE_MISSES;  // seen edge on: no height of its own over the plane
    }
    // The stretch low .. high of the side over u, cut off by each of u's sides.
    float const turn = area > 0.0f ? 1.0f : -1.0f;
    low = 0.0f;
    high = 1.0f;
    for (uint32_t j = 0; j < 3 && low <= high; ++j) {
        Vec2<float> const edge = corners[(j + 1) % 3] - corners[j];
        float const fromA = turn * edge.cross(a - corners[j]);
        float const fromB = turn * edge.cross(b - corners[j]);
        if (fromA < 0.0f && fromB < 0.0f) {
            return SIDE_MISSES;
        }
        if (fromA < 0.0f) {
            low = std::max(low, fromA / (fromA - fromB));
        } else if (fromB < 0.0f) {
            high = std::min(high, fromA / (fromA - fromB));
        }
    }
    if (!(low <= high)) {
        return SIDE_MISSES;
    }
    // How far u's plane (markCrossingFloor's) lies over the side: at its start, and its
    // change along it.
    float const* plane = &mFloorHeights[5 * u];
    float const heightA = mUp.dot(mFloor[3 * t + k]);
    float const rise = mUp.dot(mFloor[3 * t + (k + 1) % 3]) - heightA;
    Vec2<float> const along = b - a;
    float const overAtA = plane[2] + plane[3] * a.mX + plane[4] * a.mY - heightA;
    float const overPer = plane[3] * along.mX + plane[4] * along.mY - rise;
    float const overLow = overAtA + overPer * low;
    float const overHigh = overAtA + overPer * high;
    bool const crossed = (overLow < 0.0f && overHigh > 0.0f) || (overLow > 0.0f && overHigh < 0.0f);
    if (crossed) {
        at = a + along * (low + (high - low) * (overLow / (overLow - overHigh)));
    }
    // Where u lies further than `buried` over the side, the top floor there is u's or a
    // higher one, whatever the side does.
    if (overLow > buried && overHigh > buried) {
        high = -1.0f;
    } else if (overLow > buried) {
        low = low + (high - low) * ((overLow - buried) / (overLow - overHigh));
    } else if (overHigh > buried) {
        high = low + (high - low) * ((overLow - buried) / (overLow - overHigh));
    }
    return crossed ? SIDE_CROSSED : SIDE_OVER;
}

void NodeHeightDetailBuilder::markCrossingFloor(float minX, float minY, float maxX, float maxY, float buried) {
    size_t const numFloor = mFloor.size() / 3;
    // Each side's stretch, empty until a crossing gives it one.
    mSideStretches.assign(6 * numFloor, 0.0f);
    for (size_t s = 0; s < 3 * numFloor; ++s) {
        mSideStretches[2 * s] = 1.0f;
    }
    // Each triangle's heights (up . corner), lowest and highest: two triangles whose heights
    // do not overlap (the treads of a stair) never cross. And its plane, as the height over
    // plane point (x, y): base + slope x * x + slope y * y (none for a triangle seen edge
    // on, NaN).
    mFloorHeights.resize(5 * numFloor);
    for (size_t t = 0; t < numFloor; ++t) {
        float const h0 = mUp.dot(mFloor[3 * t]);
        float const h1 = mUp.dot(mFloor[3 * t + 1]);
        float const h2 = mUp.dot(mFloor[3 * t + 2]);
        float* const heights = &mFloorHeights[5 * t];
        heights[0] = std::min(h0, std::min(h1, h2));
        heights[1] = std::max(h0, std::max(h1, h2));
        Vec2<float> const* corners = &mFloorPlane[3 * t];
        Vec2<float> const e1 = corners[1] - corners[0];
        Vec2<float> const e2 = corners[2] - corners[0];
        float const area = e1.cross(e2);
        float const none = std::numeric_limits<float>::quiet_NaN();
        float const slopeX = area != 0.0f ? ((h1 - h0) * e2.mY - (h2 - h0) * e1.mY) / area : none;
        float const slopeY = area != 0.0f ? ((h2 - h0) * e1.mX - (h1 - h0) * e2.mX) / area : none;
        heights[2] = h0 - slopeX * corners[0].mX - slopeY * corners[0].mY;
        heights[3] = slopeX;
        heights[4] = slopeY;
    }
    // Whether triangle u lies wholly over or wholly under triangle t's plane (false when
    // either is seen edge on).
    auto const apart = [&](size_t t, size_t u) {
        float const* plane = &mFloorHeights[5 * t];
        float over[3];
        for (size_t i = 0; i < 3; ++i) {
            Vec2<float> const& at = mFloorPlane[3 * u + i];
            over[i] = mUp.dot(mFloor[3 * u + i]) - (plane[2] + plane[3] * at.mX + plane[4] * at.mY);
        }
        return (over[0] > 0.0f && over[1] > 0.0f && over[2] > 0.0f) ||
               (over[0] < 0.0f && over[1] < 0.0f && over[2] < 0.0f);
    };
    // Whether the line where the planes of triangles t and u meet misses the box: one lies
    // over the other at all four of its corners.
    auto const missesBox = [&](size_t t, size_t u) {
        float const* p = &mFloorHeights[5 * t];
        float const* q = &mFloorHeights[5 * u];
        float const base = p[2] - q[2];
        float const alongX = p[3] - q[3];
        float const alongY = p[4] - q[4];
        float const over[4] = {base + alongX * minX + alongY * minY, base + alongX * maxX + alongY * minY,
                               base + alongX * minX + alongY * maxY, base + alongX * maxX + alongY * maxY};
        return (over[0] > 0.0f && over[1] > 0.0f && over[2] > 0.0f && over[3] > 0.0f) ||
               (over[0] < 0.0f && over[1] < 0.0f && over[2] < 0.0f && over[3] < 0.0f);
    };
    for (size_t t = 0; t < numFloor; ++t) {
        FloorBox const& box = mFloorBoxes[t];
        float const low = mFloorHeights[5 * t];
        float const high = mFloorHeights[5 * t + 1];
        for (size_t u = t + 1; u < numFloor; ++u) {
            FloorBox const& other = mFloorBoxes[u];
            if (mFloorHeights[5 * u] > high || mFloorHeights[5 * u + 1] < low || other.mMaxX < box.mMinX ||
                other.mMinX > box.mMaxX || other.mMaxY < box.mMinY || other.mMinY > box.mMaxY || missesBox(t, u) ||
                apart(t, u) || apart(u, t)) {
                continue;
            }
            // The line where the two planes meet, where it runs over both, ends on sides of
            // the two: the box of those ends holds the crossing.
            float lowX = FLT_MAX;
            float lowY = FLT_MAX;
            float highX = -FLT_MAX;
            float highY = -FLT_MAX;
            float stretches[6][2];
            for (size_t k = 0; k < 6; ++k) {
                Vec2<float> at;
                uint32_t const over = k < 3 ? sideOver(t, k, u, buried, stretches[k][0], stretches[k][1], at)
                                            : sideOver(u, k - 3, t, buried, stretches[k][0], stretches[k][1], at);
                if (over == SIDE_MISSES) {
                    stretches[k][0] = 1.0f;
                    stretches[k][1] = 0.0f;
                } else if (over == SIDE_CROSSED) {
                    lowX = std::min(lowX, at.mX);
                    lowY = std::min(lowY, at.mY);
                    highX = std::max(highX, at.mX);
                    highY = std::max(highY, at.mY);
                }
            }
            if (!(highX >= minX && lowX <= maxX && highY >= minY && lowY <= maxY)) {
                continue;
            }
            // The two cross within the node: each one's sides over the other, where the top
            // floor may pass from one to the other.
            for (size_t k = 0; k < 6; ++k) {
                size_t const side = k < 3 ? 3 * t + k : 3 * u + k - 3;
                if (stretches[k][0] <= stretches[k][1]) {
                    mSideStretches[2 * side] = std::min(mSideStretches[2 * side], stretches[k][0]);
                    mSideStretches[2 * side + 1] = std::max(mSideStretches[2 * side + 1], stretches[k][1]);
                }
            }
        }
    }
}

bool NodeHeightDetailBuilder::build(NavMeshSector const& sector, uint32_t nodeID, Vec3<float> const* floor,
                                    uint32_t numFloorTriangles, float tolerance, NodeHeightDetail& detail) {
    return build(sector, nodeID, floor, numFloorTriangles, tolerance, detail, nullptr, 0, 0.0f, 0.0f);
}

bool NodeHeightDetailBuilder::build(NavMeshSector const& sector, uint32_t nodeID, Vec3<float> const* floor,
                                    uint32_t numFloorTriangles, float tolerance, NodeHeightDetail& detail,
                                    Vec3<float> const* cubes, uint32_t numCubes, float cubeSize, float groundReach) {
    detail = NodeHeightDetail();
    mOverflowed = false;
    mLayered = false;
    mFloor.clear();
    mFloorPlane.clear();
    mFloorBoxes.clear();
    mFloorSource.clear();
    mCubes.clear();
    mHasCubes = false;
    mPoints.clear();
    mPlane.clear();
    clearTriangles();
    startEdges();
    mSamples.clear();
    mSamplePlaces.clear();
    mSampleTriangles.clear();
    mSampleErrors.clear();
    if (nodeID >= sector.getNumNodes() || !(tolerance > 0.0f) || (numCubes > 0 && (cubes == nullptr || !(cubeSize > 0.0f)))) {
        return false;
    }
    NavMeshNode const& node = sector.getNode(nodeID);
    uint32_t const numCorners = node.mNumEdges;
    if (numCorners < 3 || numCorners + 1 > NodeHeightDetail::MAX_POINTS) {
        return false;
    }
    NavMeshContainer const& container = *sector.getContainer();
    mXAxis = container.getXAxis();
    mYAxis = container.getYAxis();
    mUp = container.getUpDirection();
    float const reach = container.getHeightClassHeight(node.mHeightClass);
    mTolerance = tolerance;

    float minX = FLT_MAX;
    float minY = FLT_MAX;
    float maxX = -FLT_MAX;
    float maxY = -FLT_MAX;
    for (uint32_t i = 0; i < numCorners; ++i) {
        Vec3<float> const& corner = sector.getVertex(node.mEdges[i].mVertexID);
        mPoints.push_back(corner);
        mPlane.push_back(Vec2<float>(mXAxis.dot(corner), mYAxis.dot(corner)));
        mCornerLow = i == 0 ? mUp.dot(corner) : std::min(mCornerLow, mUp.dot(corner));
        mCornerHigh = i == 0 ? mUp.dot(corner) : std::max(mCornerHigh, mUp.dot(corner));
        minX = std::min(minX, mPlane.back().mX);
        minY = std::min(minY, mPlane.back().mY);
        maxX = std::max(maxX, mPlane.back().mX);
        maxY = std::max(maxY, mPlane.back().mY);
    }
    // The whole sector's floor comes in: each triangle is placed along one axis first, and
    // along the other only when that meets the node's box; a prepared floor is placed once
    // for all its nodes, by the same operations.
    auto const place = [&](Vec3<float> const* corners, Vec2<float>* plane, FloorBox& box, bool whole) {
        float lowX = FLT_MAX;
        float highX = -FLT_MAX;
        for (uint32_t i = 0; i < 3; ++i) {
            float const x = mXAxis.dot(corners[i]);
            plane[i].mX = x;
            lowX = std::min(lowX, x);
            highX = std::max(highX, x);
        }
        box.mMinX = lowX;
        box.mMaxX = highX;
        if (!whole && !(highX >= minX && lowX <= maxX)) {
            return false;
        }
        float lowY = FLT_MAX;
        float highY = -FLT_MAX;
        for (uint32_t i = 0; i < 3; ++i) {
            float const y = mYAxis.dot(corners[i]);
            plane[i].mY = y;
            lowY = std::min(lowY, y);
            highY = std::max(highY, y);
        }
        box.mMinY = lowY;
        box.mMaxY = highY;
        return true;
    };
    bool const prepared = floor != nullptr && floor == mPreparedFloor && numFloorTriangles == mPreparedCount;
    if (prepared && (!mPreparedPlaced || !(mPreparedXAxis == mXAxis) || !(mPreparedYAxis == mYAxis))) {
        mPreparedPlane.resize(3 * static_cast<size_t>(numFloorTriangles));
        mPreparedBoxes.resize(numFloorTriangles);
        for (uint32_t t = 0; t < numFloorTriangles; ++t) {
            place(floor + 3 * static_cast<size_t>(t), &mPreparedPlane[3 * static_cast<size_t>(t)], mPreparedBoxes[t],
                  true);
        }
        markSharedSides(floor, numFloorTriangles, mPreparedShared);
        mPreparedXAxis = mXAxis;
        mPreparedYAxis = mYAxis;
        mPreparedPlaced = true;
    }
    for (uint32_t t = 0; t < numFloorTriangles; ++t) {
        Vec3<float> const* corners = floor + 3 * static_cast<size_t>(t);
        Vec2<float> own[3];
        FloorBox ownBox;
        Vec2<float> const* plane = own;
        FloorBox const* box = &ownBox;
        if (prepared) {
            plane = &mPreparedPlane[3 * static_cast<size_t>(t)];
            box = &mPreparedBoxes[t];
        } else if (!place(corners, own, ownBox, false)) {
            continue;
        }
        if (box->mMaxX >= minX && box->mMinX <= maxX && box->mMaxY >= minY && box->mMinY <= maxY) {
            // One corner at a time: a range insert of three costs more than the copies.
            for (uint32_t i = 0; i < 3; ++i) {
                mFloor.push_back(corners[i]);
                mFloorPlane.push_back(plane[i]);
            }
            mFloorBoxes.push_back(*box);
            mFloorSource.push_back(t);
        }
    }
    if (mFloor.empty() || flatFloorUnder(numCorners, tolerance)) {
        return false;
    }
    // The node's cubes near its box, in plane coordinates and height.
    mCubeSize = cubeSize;
    mGroundReach = groundReach;
    float const cubeMargin = 1.5f * cubeSize;
    // The region's cubes are many more than a node's: each is placed along one axis first,
    // and the rest of it only when that falls in the box.
    float const lowCubeX = minX - cubeMargin;
    float const highCubeX = maxX + cubeMargin;
    float const lowCubeY = minY - cubeMargin;
    float const highCubeY = maxY + cubeMargin;
    // Cubes within the prepared array are read placed; the places are formed once, by the
    // same operations.
    // (std::less_equal orders pointers into different arrays as well.)
    bool const preparedCubes = numCubes > 0 && mPreparedCubes != nullptr &&
                               std::less_equal<Vec3<float> const*>()(mPreparedCubes, cubes) &&
                               std::less_equal<Vec3<float> const*>()(cubes + numCubes,
                                                                     mPreparedCubes + mPreparedCubeCount);
    if (preparedCubes && (!mPreparedCubesPlaced || !(mPreparedCubeAxes[0] == mXAxis) ||
                          !(mPreparedCubeAxes[1] == mYAxis) || !(mPreparedCubeAxes[2] == mUp))) {
        mPreparedCubePlaces.resize(mPreparedCubeCount);
        for (uint32_t i = 0; i < mPreparedCubeCount; ++i) {
            mPreparedCubePlaces[i] = Vec3<float>(mXAxis.dot(mPreparedCubes[i]), mYAxis.dot(mPreparedCubes[i]),
                                                 mUp.dot(mPreparedCubes[i]));
        }
        mPreparedCubeAxes[0] = mXAxis;
        mPreparedCubeAxes[1] = mYAxis;
        mPreparedCubeAxes[2] = mUp;
        mPreparedCubesPlaced = true;
        mGridCubes = nullptr;
    }
    mCubeLowX = lowCubeX;
    mCubeHighX = highCubeX;
    mCubeLowY = lowCubeY;
    mCubeHighY = highCubeY;
    // The heights the node's cubes span.
    float lowCube = FLT_MAX;
    float highCube = -FLT_MAX;
    if (preparedCubes) {
        if (mGridCubes != cubes || mGridCount != numCubes || !(mGridCubeSize == cubeSize)) {
            // The region's cubes in one grid for all its nodes, which come one after the other:
            // a look-up reads the cubes the node took (its box and margin) among them, and every
            // cube within reach of a sample, which lies in the node's box, lies in the cells it
            // reads whichever grid holds it. Cube i of the region keeps its place in the order
            // (the node's cubes are a part of the region's list, in order), so the first of
            // equally near cubes is the same one.
            Vec3<float> const* places = mPreparedCubePlaces.data() + (cubes - mPreparedCubes);
            float lowX = FLT_MAX;
            float lowY = FLT_MAX;
            float highX = -FLT_MAX;
            float highY = -FLT_MAX;
            for (uint32_t i = 0; i < numCubes; ++i) {
                lowX = std::min(lowX, places[i].mX);
                highX = std::max(highX, places[i].mX);
                lowY = std::min(lowY, places[i].mY);
                highY = std::max(highY, places[i].mY);
            }
            // The cells centred on the cubes' columns: a sample's own cube, within half a cube of
            // it, then mostly lies in the sample's cell alone, where on the cells' sides it would
            // take four of them to find.
            float const half = 0.5f * cubeSize;
            gridCubes(places, numCubes, lowX - half, lowY - half, highX, highY);
            mGridCubes = cubes;
            mGridCount = numCubes;
            mGridCubeSize = cubeSize;
        }
        findInnerCells();
        // The cubes the node takes lie in the grid's cells over its box and margin (a cell
        // follows its cube's place in the plane, never falling).
        auto const cellAlong = [&](float value, uint32_t axis) {
            float const origin = axis == 0 ? mCubeGridOrigin.mX : mCubeGridOrigin.mY;
            return clampCubeCell((value - origin) * mCubeInverse, axis);
        };
        CellRange const cells{cellAlong(lowCubeX, 0), cellAlong(highCubeX, 0), cellAlong(lowCubeY, 1),
                              cellAlong(highCubeY, 1)};
        visitCells(cells, Vec2<float>(lowCubeX, lowCubeY), [&](CellCube const& cube, float) {
            mHasCubes = true;
            lowCube = std::min(lowCube, cube.mUp);
            highCube = std::max(highCube, cube.mUp);
        });
    } else {
        for (uint32_t i = 0; i < numCubes; ++i) {
            float const x = mXAxis.dot(cubes[i]);
            if (!(x >= lowCubeX && x <= highCubeX)) {
                continue;
            }
            float const y = mYAxis.dot(cubes[i]);
            if (y >= lowCubeY && y <= highCubeY) {
                mCubes.push_back(Vec3<float>(x, y, mUp.dot(cubes[i])));
                lowCube = std::min(lowCube, mCubes.back().mZ);
                highCube = std::max(highCube, mCubes.back().mZ);
            }
        }
        mHasCubes = !mCubes.empty();
    }
    if (numCubes > 0 && !mHasCubes) {
        return false;
    }
    // Where the fan has triangles without area, the node's ground without a detail leaves
    // the heights of the corners in a row with the first: such a node keeps a detail, the
    // corners' own surface at the least.
    bool const keep = startTriangles(numCorners);
    if (mTriangles.empty()) {
        return false;
    }
    if (!keep && mHasCubes) {
        // A sample's floor lies within the reach of a cube's centre (floorBand): a triangle
        // wholly outside the heights the node's cubes reach is never sampled, such as another
        // storey's. When the corners lie in a plane and every other triangle lies within
        // the tolerance of it, less twice the slack (room to spare for rounding), no sample
        // on an edge or inside strays, and the node gets no detail, as sampling would find.
        float const reachBand = std::max(1.5f * mCubeSize, mGroundReach) + 0.01f * mCubeSize;
        float const floorLimit = tolerance - 2.0f * FLAT_SLACK * tolerance;
        if (flatFloorWithin(numCorners, tolerance, floorLimit, lowCube - reachBand, highCube + reachBand) ||
            floorFollowsFan(floorLimit, lowCube - reachBand, highCube + reachBand)) {
            clearTriangles();
            return false;
        }
    }
    // The look-ups of the samples: the floor by bucket, the cubes by cell.
    bucketFloor(minX, minY, maxX, maxY);
    if (!mCubes.empty() && !preparedCubes) {
        gridCubes(mCubes.data(), mCubes.size(), minX - cubeMargin, minY - cubeMargin, maxX + cubeMargin,
                  maxY + cubeMargin);
        mGridCubes = nullptr;
        findInnerCells();
    }
    // Lanes of an earlier node's triangles would count: the packed shapes start empty.
    mShapes.clear();
    mPacked.clear();
    sizeShapes(mTriangles.size() / 3);
    for (size_t t = 0; t < mShapes.size(); ++t) {
        shapeTriangle(t);
    }

    // The border first: where the floor strays from an edge's straight line, points on the
    // edge, sampled alike whichever node asks, so that the node across a shared edge that sees
    // the same floor there takes the same ones and the two grounds meet along it (see the
    // class notes for where they need not). They also bring the surface nearer the floor,
    // against which the inner samples look for it.
    bool const bordered = addEdgePoints(numCorners, reach, tolerance);

    // The inner samples: grid points strictly inside the polygon, a tenth of a step off every
    // edge.
    // No closer than the edges' samples: a small node needs few.
    float const spacing = EDGE_SPACING_TOLERANCES * tolerance;
    auto const samplesAlong = [&](float extent) {
        return std::max(1u, std::min(SAMPLES_PER_SIDE, static_cast<uint32_t>(std::ceil(extent / spacing))));
    };
    uint32_t const columns = samplesAlong(maxX - minX);
    uint32_t const rows = samplesAlong(maxY - minY);
    float const stepX = (maxX - minX) / static_cast<float>(columns);
    float const stepY = (maxY - minY) / static_cast<float>(rows);
    float const margin = 0.1f * std::min(stepX, stepY);
    float worst = 0.0f;
    // The polygon's edges, each formed once for all the grid's points.
    mEdges.clear();
    for (uint32_t e = 0; e < numCorners; ++e) {
        Vec2<float> const edge = mPlane[(e + 1) % numCorners] - mPlane[e];
        mEdges.push_back(PlaneEdge{mPlane[e], edge, edge.length()});
    }
    auto const beyondEdge = [&](uint32_t e, Vec2<float> const& at) {
        PlaneEdge const& edge = mEdges[e];
        return !(edge.mLength > 0.0f && edge.mAlong.cross(at - edge.mFrom) / edge.mLength > margin);
    };
    // The edge a point failed last is tried first: the points tested one after the other
    // (along a row of the grid, along a floor's side) mostly lie beyond the same edge.
    uint32_t lastBeyond = 0;
    auto const inside = [&](Vec2<float> const& at) {
        if (beyondEdge(lastBeyond, at)) {
            return false;
        }
        for (uint32_t e = 0; e < numCorners; ++e) {
            if (beyondEdge(e, at)) {
                lastBeyond = e;
                return false;
            }
        }
        return true;
    };
    struct Found {
        Vec3<float> mPoint;
        uint32_t mTriangle;
        float mSurface;
    };
    auto const findFloor = [&](Vec2<float> const& at, Found& found, bool pastEnd) {
        found.mSurface = heightAtPacked(at, found.mTriangle);
        return sampleFloor(at, found.mSurface, reach, found.mPoint, pastEnd);
    };
    auto const keepSample = [&](Found const& found) {
        float const error = std::fabs(mUp.dot(found.mPoint) - found.mSurface);
        mSamples.push_back(found.mPoint);
        mSamplePlaces.push_back(SamplePlace{Vec2<float>(mXAxis.dot(found.mPoint), mYAxis.dot(found.mPoint)),
                                            mUp.dot(found.mPoint)});
        mSampleTriangles.push_back(found.mTriangle);
        mSampleErrors.push_back(error);
        worst = std::max(worst, error);
    };
    auto const addSample = [&](Vec2<float> const& at) {
        Found found;
        if (findFloor(at, found, true)) {
            keepSample(found);
        }
    };
    // Along a row each edge's test can only change once: every operation in it rounds
    // monotonically in the point's x. So a row's points inside the polygon form one run, whose
    // ends are found from either side; those between them are inside without a test.
    for (uint32_t j = 0; j < rows; ++j) {
        float const y = minY + (static_cast<float>(j) + 0.5f) * stepY;
        auto const gridPoint = [&](uint32_t i) { return Vec2<float>(minX + (static_cast<float>(i) + 0.5f) * stepX, y); };
        uint32_t first = 0;
        while (first < columns && !inside(gridPoint(first))) {
            ++first;
        }
        if (first == columns) {
            continue;
        }
        uint32_t last = columns - 1;
        while (last > first && !inside(gridPoint(last))) {
            --last;
        }
        for (uint32_t i = first; i <= last; ++i) {
            addSample(gridPoint(i));
        }
    }
    // The floor bends only along its triangles' edges, so the ground strays from it most at
    // the floor's own corners (or where its edges cross the detail's). The grid's samples lie
    // up to two cubes apart on a large node: across a bend between them (a hill's foot, a
    // ramp's lip) the detail's triangles would cut the bend's corner off unseen. Each corner
    // inside the node is a sample too, once however many triangles share it.
    mFloorCorners.clear();
    auto const inBox = [&](Vec2<float> const& at) {
        return at.mX > minX && at.mX < maxX && at.mY > minY && at.mY < maxY;
    };
    for (Vec2<float> const& corner : mFloorPlane) {
        if (inBox(corner) && inside(corner)) {
            mFloorCorners.push_back(corner);
        }
    }
    auto const before = [](Vec2<float> const& a, Vec2<float> const& b) {
        return a.mX < b.mX || (a.mX == b.mX && a.mY < b.mY);
    };
    std::sort(mFloorCorners.begin(), mFloorCorners.end(), before);
    for (size_t k = 0; k < mFloorCorners.size(); ++k) {
        if (k == 0 || before(mFloorCorners[k - 1], mFloorCorners[k])) {
            addSample(mFloorCorners[k]);
        }
    }
    // Where floors cross within the node (a ramp laid through a stair's nosings), the top
    // one also bends where it passes through another, off the triangles' corners, and drops
    // from one to the other along their sides: the corners of those creases lie on the
    // floor triangles' sides, so samples along each side inside the node, as far apart as
    // the edges' samples, find them. Only the triangles that cross another get them: a
    // crossing's line leaves the two triangles' common part through a side of one of them,
    // where the height of one over the other changes sign. A floor of one layer bends only
    // at the corners already sampled, and a floor stacked over another without crossing it
    // has the samples beside its rim.
    if (mLayered) {
        markCrossingFloor(minX, minY, maxX, maxY, tolerance);
        for (size_t t = 0; t < mFloor.size() / 3; ++t) {
            for (size_t k = 0; k < 3; ++k) {
                float const stretchLow = mSideStretches[6 * t + 2 * k];
                float const stretchHigh = mSideStretches[6 * t + 2 * k + 1];
                Vec2<float> const& a = mFloorPlane[3 * t + k];
                Vec2<float> const& b = mFloorPlane[3 * t + (k + 1) % 3];
                if (!(stretchLow <= stretchHigh) || std::max(a.mX, b.mX) < minX || std::min(a.mX, b.mX) > maxX ||
                    std::max(a.mY, b.mY) < minY || std::min(a.mY, b.mY) > maxY) {
                    continue;
                }
                float const length = (b - a).length();
                if (!(length > 0.0f)) {
                    continue;
                }
                // Just inside the triangle, as the samples beside a floor's end: on a side
                // where the floor jumps (a riser's top over its foot) a sample on the line
                // itself would take either end, and the ground would slope across the jump
                // from it to the next sample of the other end.
                Vec2<float> const& c = mFloorPlane[3 * t + (k + 2) % 3];
                Vec2<float> normal((a.mY - b.mY) / length, (b.mX - a.mX) / length);
                if (normal.dot(c - a) < 0.0f) {
                    normal = normal * -1.0f;
                }
                // The side's samples as far apart as ever, those over the stretch alone.
                uint32_t const count = static_cast<uint32_t>(std::ceil(length / spacing));
                float const perSample = static_cast<float>(count);
                uint32_t const first =
                    static_cast<uint32_t>(std::max(0.0f, std::ceil(stretchLow * perSample - 0.5f)));
                uint32_t const last = std::min(
                    count, static_cast<uint32_t>(std::max(0.0f, std::floor(stretchHigh * perSample - 0.5f) + 1.0f)));
                for (uint32_t i = first; i < last; ++i) {
                    Vec2<float> const on = a + (b - a) * ((static_cast<float>(i) + 0.5f) / perSample) +
                                           normal * (SIDE_INSET_TOLERANCES * tolerance);
                    // Only where two floors lie in the own cube's band: beside the cubes the
                    // floor nearest the ground may be another storey's, and a floor stacked
                    // over another further apart than that has no crease with it (its rim
                    // has the samples beside a floor's end).
                    Found found;
                    if (inBox(on) && inside(on) && findFloor(on, found, false) && mLastCrossing) {
                        keepSample(found);
                    }
                }
            }
        }
    }
    // Where the walkable floor ends inside the node (the top of a riser or steep strip the
    // node climbs, the foot of the next, the rim of a slab over a lower floor) its height
    // jumps within a few centimetres: samples along each such side, just inside its own
    // triangle and just outside it, hold the ground to both ends of the jump instead of
    // letting it slope across from the grid's samples a cube or two away.
    mFloorSides.clear();
    auto const lessPoint = [](Vec3<float> const& a, Vec3<float> const& b) {
        return std::make_tuple(a.mX, a.mY, a.mZ) < std::make_tuple(b.mX, b.mY, b.mZ);
    };
    float const inward = SIDE_INSET_TOLERANCES * tolerance;
    // The most a node's floor rises or drops at once: its cubes' reach and a cube more (a
    // region joins one cube beyond the whole step where the floors meet within it), else its
    // height class's clearance.
    float const jumpReach = mGroundReach > 0.0f ? mGroundReach + mCubeSize : reach;
    // A side that another floor triangle shares (the floor goes on across it) gives no sample,
    // nor does one wholly beyond one of the node's edges. The other copies of a side the node
    // keeps lie near the node as well (their triangles' boxes hold the side), so the sides
    // shared among the whole floor handed in are those shared among the node's.
    if (!prepared) {
        markSharedSides(mFloor.data(), mFloor.size() / 3, mFloorShared);
    }
    auto const offBox = [&](Vec2<float> const& a, Vec2<float> const& b) {
        return std::max(a.mX, b.mX) < minX || std::min(a.mX, b.mX) > maxX || std::max(a.mY, b.mY) < minY ||
               std::min(a.mY, b.mY) > maxY;
    };
    for (size_t t = 0; t < mFloor.size() / 3; ++t) {
        uint8_t const* shared =
            prepared ? &mPreparedShared[3 * static_cast<size_t>(mFloorSource[t])] : &mFloorShared[3 * t];
        if (shared[0] != 0 && shared[1] != 0 && shared[2] != 0) {
            continue;
        }
        Vec2<float> const* corners = &mFloorPlane[3 * t];
        bool beyond[3];
        uint32_t left = 0;  // the sides not yet found beyond
        for (size_t k = 0; k < 3; ++k) {
            beyond[k] = shared[k] != 0 || offBox(corners[k], corners[(k + 1) % 3]);
            left += beyond[k] ? 0 : 1;
        }
        // Each corner's offset across an edge is formed once for its two sides.
        for (uint32_t e = 0; e < numCorners && left > 0; ++e) {
            PlaneEdge const& edge = mEdges[e];
            float const bound = (margin - inward) * edge.mLength;
            float const across[3] = {edge.mAlong.cross(corners[0] - edge.mFrom),
                                     edge.mAlong.cross(corners[1] - edge.mFrom),
                                     edge.mAlong.cross(corners[2] - edge.mFrom)};
            for (size_t k = 0; k < 3; ++k) {
                if (!beyond[k] && std::max(across[k], across[(k + 1) % 3]) <= bound) {
                    beyond[k] = true;
                    --left;
                }
            }
        }
        for (size_t k = 0; k < 3; ++k) {
            size_t const from = 3 * t + k;
            size_t const to = 3 * t + (k + 1) % 3;
            if (beyond[k]) {
                continue;
            }
            Vec3<float> const& a = mFloor[from];
            Vec3<float> const& b = mFloor[to];
            bool const swap = lessPoint(b, a);
            mFloorSides.push_back(FloorSide{swap ? b : a, swap ? a : b, static_cast<uint32_t>(t)});
        }
    }
    // By the lower ends, then the higher ones, each as lessPoint orders them: the first
    // coordinate either side is less in decides. No two of the sides left have the same ends,
    // so the order is one and the same whichever way the sort goes.
    auto const sideBefore = [](FloorSide const& a, FloorSide const& b) {
        float const left[6] = {a.mLow.mX, a.mLow.mY, a.mLow.mZ, a.mHigh.mX, a.mHigh.mY, a.mHigh.mZ};
        float const right[6] = {b.mLow.mX, b.mLow.mY, b.mLow.mZ, b.mHigh.mX, b.mHigh.mY, b.mHigh.mZ};
        for (size_t i = 0; i < 6; ++i) {
            if (left[i] < right[i]) {
                return true;
            }
            if (right[i] < left[i]) {
                return false;
            }
        }
        return false;
    };
    // The sides' places in the list are sorted, not the sides: the sort makes the same
    // comparisons either way and so puts them in the same order, moving a word instead of
    // a side.
    mFloorSideOrder.resize(mFloorSides.size());
    for (size_t k = 0; k < mFloorSideOrder.size(); ++k) {
        mFloorSideOrder[k] = static_cast<uint32_t>(k);
    }
    std::sort(mFloorSideOrder.begin(), mFloorSideOrder.end(),
              [&](uint32_t a, uint32_t b) { return sideBefore(mFloorSides[a], mFloorSides[b]); });
    for (uint32_t const place : mFloorSideOrder) {
        FloorSide const& side = mFloorSides[place];
        Vec2<float> const a(mXAxis.dot(side.mLow), mYAxis.dot(side.mLow));
        Vec2<float> const b(mXAxis.dot(side.mHigh), mYAxis.dot(side.mHigh));
        float const length = (b - a).length();
        if (!(length > 0.0f)) {
            continue;
        }
        // Towards the triangle's third corner.
        Vec2<float> const along = (b - a) * (1.0f / length);
        Vec2<float> normal(-along.mY, along.mX);
        Vec2<float> const* corners = &mFloorPlane[3 * static_cast<size_t>(side.mTriangle)];
        Vec2<float> const middle = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
        if (normal.dot(middle - a) < 0.0f) {
            normal = normal * -1.0f;
        }
        // The stretch of the side whose samples may fall inside the node: the node is convex,
        // so that is one piece, cut off edge by edge; the samples beyond it would all fail.
        float low = 0.0f;
        float high = 1.0f;
        for (uint32_t e = 0; e < numCorners && low <= high; ++e) {
            PlaneEdge const& edge = mEdges[e];
            float const bound = (margin - inward) * edge.mLength;
            float const fromA = edge.mAlong.cross(a - edge.mFrom) - bound;
            float const fromB = edge.mAlong.cross(b - edge.mFrom) - bound;
            if (fromA <= 0.0f && fromB <= 0.0f) {
                high = -1.0f;
            } else if (fromA <= 0.0f) {
                low = std::max(low, fromA / (fromA - fromB));
            } else if (fromB <= 0.0f) {
                high = std::min(high, fromA / (fromA - fromB));
            }
        }
        if (!(low <= high)) {
            continue;
        }
        float const lowHeight = mUp.dot(side.mLow);
        float const highHeight = mUp.dot(side.mHigh);
        uint32_t const count = std::min(SAMPLES_PER_SIDE, static_cast<uint32_t>(std::ceil(length / spacing)));
        float const perSample = static_cast<float>(count);
        uint32_t const first = static_cast<uint32_t>(std::max(0.0f, std::floor(low * perSample - 0.5f)));
        uint32_t const last =
            std::min(count, static_cast<uint32_t>(std::max(0.0f, std::ceil(high * perSample + 0.5f))));
        for (uint32_t i = first; i < last; ++i) {
            float const t = (static_cast<float>(i) + 0.5f) / perSample;
            Vec2<float> const on = a + (b - a) * t;
            // Just inside, and just outside where the floor below or beyond takes over. Most
            // such sides are seams between two pieces of one floor, or its end at a wall or a
            // drop: there the grid's samples say all there is, and the floor triangles alone
            // tell so, before the dearer look-up of a sample's floor. A floor a little
            // farther out (across a steep strip narrower than the grid's spacing) is a jump.
            float const height = lowHeight + (highHeight - lowHeight) * t;
            Vec2<float> const in = on + normal * inward;
            Vec2<float> const out = on - normal * inward;
            uint8_t beside = floorBeside(out, height, tolerance, jumpReach);
            if (beside == FLOOR_NONE) {
                beside = floorBeside(on - normal * spacing, height, tolerance, jumpReach);
            }
            if (beside != FLOOR_OTHER) {
                continue;
            }
            Found inFloor;
            Found outFloor;
            // Each end of the jump from its own floor only: the edge lent across a gap
            // between the two would hide the jump.
            bool const foundIn = inside(in) && findFloor(in, inFloor, false);
            bool const foundOut = inside(out) && findFloor(out, outFloor, false);
            if (foundIn && foundOut &&
                !(std::fabs(mUp.dot(inFloor.mPoint) - mUp.dot(outFloor.mPoint)) > tolerance)) {
                continue;
            }
            if (foundIn) {
                keepSample(inFloor);
            }
            if (foundOut) {
                keepSample(outFloor);
            }
        }
    }
    if (!keep && !bordered && !(worst > tolerance)) {
        clearTriangles();
        return false;
    }

    // Worst sample first, until every sample is near enough or the detail is full. A sample's
    // error changes only when the triangle that holds it does: the others keep theirs.
    // The samples are listed by triangle, and each triangle keeps its worst, so that a point
    // put in makes only the samples of the triangles it changed be weighed and compared again.
    listSamples();
    while (!mSamples.empty() && mPoints.size() < NodeHeightDetail::MAX_POINTS &&
           mTriangles.size() / 3 + 2 <= NodeHeightDetail::MAX_TRIANGLES) {
        float worstError = -1.0f;
        uint32_t const worstIndex = worstSample(worstError);
        if (!(worstError > REFINE_FRACTION * tolerance)) {
            break;
        }
        Vec3<float> const sample = mSamples[worstIndex];
        // The last sample fills the taken one's room, under its new index.
        uint32_t const worstTriangle = mSampleTriangles[worstIndex];
        unlistSample(worstIndex);
        uint32_t const last = static_cast<uint32_t>(mSamples.size() - 1);
        uint32_t const lastTriangle = mSampleTriangles[last];
        if (last != worstIndex) {
            renameSample(last, worstIndex);
        }
        Vec2<float> const worstAt = mSamplePlaces[worstIndex].mAt;
        mSamples[worstIndex] = mSamples.back();
        mSamples.pop_back();
        mSamplePlaces[worstIndex] = mSamplePlaces.back();
        mSamplePlaces.pop_back();
        mSampleTriangles[worstIndex] = mSampleTriangles.back();
        mSampleTriangles.pop_back();
        mSampleErrors[worstIndex] = mSampleErrors.back();
        mSampleErrors.pop_back();
        mSampleNext.pop_back();
        mPoints.push_back(sample);
        mPlane.push_back(worstAt);
        take();
        // The two triangles whose lists lost or renamed a sample find their worst again,
        // unless the take did so (it does for every triangle it touched, mostly the taken
        // sample's own) or left no samples to look at.
        for (uint32_t const changed : {worstTriangle, lastTriangle}) {
            if (!mSamples.empty() && mTouched[changed] == 0) {
                findTriangleWorst(changed);
            }
        }
    }
    for (size_t s = 0; s < mSampleErrors.size() && !mOverflowed; ++s) {
        // The loop above leaves a sample beyond the refinement only once the detail is full;
        // the ground between such samples may stray further than at them.
        mOverflowed = mSampleErrors[s] > REFINE_FRACTION * tolerance;
    }
    detail = NodeHeightDetail(mPoints.data(), static_cast<uint32_t>(mPoints.size()), mTriangles.data(),
                              static_cast<uint32_t>(mTriangles.size() / 3));
    return true;
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
