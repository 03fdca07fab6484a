#include "map/support/decompositions.h"
#include "map/support/polygonsets.h"
#include "support/countingallocator.h"

#include <vesk/map/build/minimalconvexdecomp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using VESK::Common::SharedPtr;
using VESK::Common::Math::Vec3;
using VESK::Common::Memory::Allocator;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::MinimalConvexDecomp;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::pieces;

namespace {

Vec3<float> const UP_Z(0, 0, 1);

}  // namespace

TEST(MinimalConvexDecomp, SeesAVertexThatLiesOnTheLineOfSightPastAReflexCorner) {
    //        7 +---+ 6        Two boxes that share the line x = 4, with reflex corners at 1
    //          |   |          and 5 on it. Seen from 5, entry 2 lies straight on past 1: the
    //          |   |          two boxes are the cheapest cut, once along 1-5.
    //          |   + 5-----+ 4
    //          |   |       |
    //        0 +---+ 1     |
    //              |       |
    //            2 +-------+ 3
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners({{3, -4}, {4, -4}, {4, -5}, {5, -5}, {5, -3}, {4, -3}, {4, -1}, {3, -1}}));
    IndexedSurfacePolygonSet out = newPolygonSet();
    MinimalConvexDecomp minimal(0.0f);
    ASSERT_TRUE(minimal.decompose(out, in, 0, UP_Z));
    EXPECT_EQ("7- 6- 5>1 1- 0- | 5- 4- 3- 2- 1>0", pieces(out));
}

TEST(MinimalConvexDecomp, CutsAPolygonOfMaxVerticesEntries) {
    // A regular polygon of MAX_VERTICES entries, one piece (ConvexDecomp's tests refuse one
    // entry more).
    std::vector<std::pair<float, float>> ring;
    for (uint32_t k = 0; k < MinimalConvexDecomp::MAX_VERTICES; ++k) {
        float const angle = 6.2831855f * static_cast<float>(k) / MinimalConvexDecomp::MAX_VERTICES;
        ring.push_back(std::make_pair(100.0f * std::cos(angle), 100.0f * std::sin(angle)));
    }
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners(ring));
    IndexedSurfacePolygonSet out = newPolygonSet();
    MinimalConvexDecomp minimal(0.0f);
    EXPECT_TRUE(minimal.decompose(out, in, 0, UP_Z));
    ASSERT_EQ(1u, out.mPolygons.size());
    EXPECT_EQ(MinimalConvexDecomp::MAX_VERTICES, out.mPolygons[0].mPolygon.size());
}

TEST(MinimalConvexDecomp, HoldsThePiecesOfTheSolvedPartsNotEveryPartialPieceItTried) {
    // A comb of 32 teeth, 128 entries, two reflex corners per gap: the programme tries
    // hundreds of thousands of partial pieces, which a cancelled build would have to give
    // back all at once. Those of a solved part go with it; what the call holds at its peak
    // stays within a few diagonal tables (12 bytes per pair of entries), as before only at
    // a few dozen teeth.
    std::vector<std::pair<float, float>> const comb = VeskTest::comb(32);
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners(comb));
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Allocator> const allocator(counting);
    std::unique_ptr<MinimalConvexDecomp> minimal(new (allocator) MinimalConvexDecomp(0.0f));
    IndexedSurfacePolygonSet out = newPolygonSet();
    ASSERT_TRUE(minimal->decompose(out, in, 0, UP_Z));
    EXPECT_EQ(33u, out.mPolygons.size());  // the teeth and the strip below them
    uint64_t const entries = comb.size();
    uint64_t const tableBytes = entries * (entries + 1) / 2 * 12;
    EXPECT_LT(counting->peakLiveBytes(), 16 * tableBytes);
}
