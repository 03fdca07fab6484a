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
