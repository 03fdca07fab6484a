#include "map/support/decompositions.h"
#include "map/support/polygonsets.h"

#include <vesk/map/build/fastconvexdecomp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::Build::FastConvexDecomp;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::pieces;

namespace {

Vec3<float> const UP_Z(0, 0, 1);

}  // namespace

TEST(FastConvexDecomp, CutsCoordinatesJustBelowTheIntegerGridsLimit) {
    // 2^28 - 64 times the scale 4 stays below 2^30 (ConvexDecomp's tests refuse 2^28).
    float const near = 268435456.0f - 64.0f;
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners({{0, 0}, {near, 0}, {near, 1}, {0, 1}}));
    IndexedSurfacePolygonSet out = newPolygonSet();
    FastConvexDecomp fast(1.0f);
    EXPECT_TRUE(fast.decompose(out, in, 0, UP_Z));
    EXPECT_EQ("3- 2- 1- 0-", pieces(out));
}

TEST(FastConvexDecomp, CutsNearlyStraightBordersIntoConvexPiecesOnBothSidesOfZero) {
    // A band 0.4 wide along a thinned staircase of 0.2 cubes whose corners, off the origin by
    // 0.0107 and -0.0002 as the cube grid of a sector may be, run from below y = 0 to above
    // it. Its borders bend by a little at every corner; cut with corners that moved apart on
    // either side of zero they passed for straight, and a piece bent inward.
    std::vector<std::pair<float, float>> const chain = {{1.5107f, -0.7002f}, {2.1107f, -0.5002f}, {2.7107f, -0.3002f},
                                                        {3.5107f, -0.1002f}, {4.1107f, 0.0998f},  {4.9107f, 0.2998f},
                                                        {5.5107f, 0.4998f}};
    std::vector<std::pair<float, float>> band(chain);
    for (auto corner = chain.rbegin(); corner != chain.rend(); ++corner) {
        band.push_back({corner->first, corner->second + 0.4f});
    }
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners(band));
    IndexedSurfacePolygonSet out = newPolygonSet();
    FastConvexDecomp fast(0.2f);
    ASSERT_TRUE(fast.decompose(out, in, 0, UP_Z));
    // Convex but for the float steps of the corners, which lie on the grid only up to them.
    VeskTest::expectPiecesCoverPolygon(in, 0, out, 0, UP_Z, 1e-6);
}
