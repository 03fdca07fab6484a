/*
 * Runs the SSE forms of edge points, distances and move costs, four values at a time, beside their
 * scalar counterparts and compares the results as raw bits. Points made by edgePointLanes go both
 * to distanceLanes and through transposePoints, while costs go from makeFactorLanes to
 * applyFactorLanes. The inputs lean towards the ends of the float range, where a changed order of
 * operations would show first.
 */
#include "path/astar/astarsearch.h"
#include "path/astar/edgepointlanes.h"
#include "path/astar/navmeshgoaledgecost.h"
#include "path/subdivisionastarmap.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using VESK::Common::Math::Vec3;
using namespace VESK::Map::Path;
using namespace VESK::Map::Path::AStar;

namespace {

// Comparing floats with == would take 0.0f and -0.0f as equal and a NaN as unequal to itself.
// Copying the bytes gives the pattern without breaking the aliasing rules.
uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float const INF = std::numeric_limits<float>::infinity();
float const NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
float const HUGE_VALUE = 3.0e38f;  // its square overflows
float const TINY = 1.0e-40f;       // subnormal, its square underflows

}  // namespace

// The lanes stand in for the scalar forms in the subdivision search, whose answers must not
// change by a bit: points and distances are compared bit for bit, sign of zero and NaN included.
TEST(EdgePointLanes, PointsAndDistancesAreBitForBitTheScalarOnes) {
    struct Case {
        char const* name;
        Vec3<float> a;
        Vec3<float> b;
        // Index of the point in lane 0; the other lanes hold the next three.
        uint32_t first;
        uint32_t numPoints;
        Vec3<float> from;
    };
    // Some rows run past the last point: with one point, lanes 1 to 3 stand for indices 1 to 3,
    // and they too must match the scalar form. The long edge ends exactly at index 65535. In the
    // huge row the corners lie 6.0e38 apart, which already exceeds the largest float.
    Case const cases[] = {
        {"ordinary edge", {1.5f, -2.25f, 0.1f}, {7.0f, 3.3f, -0.7f}, 0, 5, {0.3f, 0.2f, 0.1f}},
        {"last points of a long edge", {-1000.0f, 0.0f, 3.0f}, {1000.0f, 0.5f, 3.0f}, 65532, 65536, {12.0f, 7.0f, 3.0f}},
        {"one point", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0, 1, {0.0f, 0.0f, 0.0f}},
        {"negative zeros", {-0.0f, -0.0f, -0.0f}, {-0.0f, 0.0f, -0.0f}, 0, 3, {0.0f, -0.0f, -0.0f}},
        {"huge coordinates", {HUGE_VALUE, -HUGE_VALUE, 1.0f}, {-HUGE_VALUE, HUGE_VALUE, 2.0f}, 0, 9, {-HUGE_VALUE, 0, 0}},
        {"subnormal coordinates", {TINY, -TINY, 0.0f}, {-TINY, 2 * TINY, TINY}, 4, 7, {0.0f, TINY, -TINY}},
        {"infinite corner", {INF, 0.0f, 1.0f}, {0.0f, -INF, 1.0f}, 0, 2, {1.0f, 1.0f, 1.0f}},
        {"infinite start", {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 0, 4, {INF, -INF, 0.0f}},
        {"NaN corner", {NOT_A_NUMBER, 1.0f, 1.0f}, {2.0f, NOT_A_NUMBER, 2.0f}, 0, 4, {0.0f, 0.0f, 0.0f}},
        {"NaN start", {1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}, 0, 4, {0.0f, 0.0f, NOT_A_NUMBER}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PointLanes lanes = edgePointLanes(c.a, c.b, c.first, c.numPoints);
        // _mm_store_ps requires an address aligned to 16 bytes, which a plain float array does not
        // promise.
        alignas(16) float distances[4];
        _mm_store_ps(distances, distanceLanes(c.from, lanes));
        __m128 rows[4];
        // Turns lanes sorted by coordinate into one row per point, holding x, y, z and a zero.
        transposePoints(lanes, rows);
        for (uint32_t lane = 0; lane < 4; ++lane) {
            SCOPED_TRACE(testing::Message() << "lane " << lane);
            Vec3<float> expected = SubdivisionAStarMap::getPoint(c.a, c.b, c.first + lane, c.numPoints);
            alignas(16) float point[4];
            _mm_store_ps(point, rows[lane]);
            EXPECT_EQ(bitsOf(expected.mX), bitsOf(point[0]));
            EXPECT_EQ(bitsOf(expected.mY), bitsOf(point[1]));
            EXPECT_EQ(bitsOf(expected.mZ), bitsOf(point[2]));
            // The unused fourth value must be positive zero to the bit; -0.0f would fail here.
            EXPECT_EQ(0u, bitsOf(point[3]));
            EXPECT_EQ(bitsOf(distance(c.from, expected)), bitsOf(distances[lane]));
        }
    }
}

// The subdivision search leaves out the moves whose lane of cost shows they improve nothing,
// so each lane must be the scalar cost to the bit, impassable and odd factors included.
TEST(EdgePointLanes, MoveCostLanesAreBitForBitTheScalarCost) {
    typedef VESK::Map::Path::NavMeshGoalEdgeCost<SubdivisionAStarMap> Cost;
    // The value just below FLT_MAX sits beside FLT_MAX itself, so a limit that is off by one step
    // shows up.
    float const factors[] = {0.0f, -0.0f, 1.0f, 0.37f, 3.0f, -2.5f, TINY, HUGE_VALUE,
                             std::nextafter(FLT_MAX, 0.0f), FLT_MAX, INF, -INF, NOT_A_NUMBER};
    float const distances[] = {0.0f, -0.0f, TINY, 0.4f, 1.0f, 5.83f, HUGE_VALUE, INF, NOT_A_NUMBER};
    for (float factor : factors) {
        SCOPED_TRACE(testing::Message() << "factor " << factor);
        // Made once per factor and used for all its distances, as the factor does not change
        // between batches.
        Cost::FactorLanes lanes = Cost::makeFactorLanes(factor);
        for (size_t first = 0; first < sizeof distances / sizeof distances[0]; first += 4) {
            float input[4];
            for (size_t lane = 0; lane < 4; ++lane) {
                // Nine distances do not fill three batches, so the last one wraps round: starting
                // at 8 it takes the indices 8, 0, 1 and 2.
                input[lane] = distances[(first + lane) % (sizeof distances / sizeof distances[0])];
            }
            alignas(16) float costs[4];
            // The input array has no alignment of its own, hence the unaligned load next to the
            // aligned store.
            _mm_store_ps(costs, Cost::applyFactorLanes(lanes, _mm_loadu_ps(input)));
            for (size_t lane = 0; lane < 4; ++lane) {
                SCOPED_TRACE(testing::Message() << "distance " << input[lane]);
                EXPECT_EQ(bitsOf(Cost::applyFactor(factor, input[lane])), bitsOf(costs[lane]));
            }
        }
    }
}
