#include "map/support/decompositions.h"
#include "map/support/polygonsets.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/map/build/fastconvexdecomp.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::Build::FastConvexDecomp;
using VESK::Map::Build::IndexedSurfacePolygon;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::pieces;
using VeskTest::square;

namespace {

Vec3<float> const UP_Z(0, 0, 1);

// The L of cube 1: (0,0), (2,0), (2,1), (1,1), (1,2), (0,2), counter-clockwise from +z.
std::vector<Vec3<float>> lShape() { return corners({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}); }

}  // namespace

TEST(FastConvexDecomp, CutsAnLIntoTwoPiecesThatNameEachOtherAcrossTheCut) {
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, lShape(), 3, 7);
    IndexedSurfacePolygonSet out = newPolygonSet();
    FastConvexDecomp fast(1.0f);
    ASSERT_TRUE(fast.decompose(out, in, 0, UP_Z));
    // Input entries in reverse order; the cut runs between entries 3 and 0.
    EXPECT_EQ("0- 5- 4- 3>1 | 3- 2- 1- 0>0", pieces(out));
    for (IndexedSurfacePolygon const& piece : out.mPolygons) {
        EXPECT_EQ(3u, piece.mHeightClass);
        EXPECT_EQ(7u, piece.mSurfaceTypeID);
    }
    EXPECT_EQ(0u, out.mVertices.size());  // no vertex is made

    // Pieces name each other by their index in the output set.
    ASSERT_TRUE(fast.decompose(out, in, 0, UP_Z));
    EXPECT_EQ("0- 5- 4- 3>3 | 3- 2- 1- 0>2", pieces(out, 2));
}

TEST(FastConvexDecomp, ConvexPolygonsComeBackWholeInReverseOrder) {
    struct Case {
        char const* name;
        std::vector<Vec3<float>> polygon;
        Vec3<float> up;
        char const* pieces;
    };
    std::vector<Case> const cases = {
        {"triangle", corners({{0, 0}, {1, 0}, {0, 1}}), UP_Z, "2- 1- 0-"},
        {"square", square(0, 0, 1, 1), UP_Z, "3- 2- 1- 0-"},
        {"convex hexagon with a straight vertex", corners({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}}), UP_Z,
         "5- 4- 3- 2- 1- 0-"},
        {"square under up +y",
         {Vec3<float>(0, 0, 0), Vec3<float>(1, 0, 0), Vec3<float>(1, 0, -1), Vec3<float>(0, 0, -1)},
         Vec3<float>(0, 1, 0), "3- 2- 1- 0-"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet in = newPolygonSet();
        addPolygon(in, c.polygon);
        IndexedSurfacePolygonSet out = newPolygonSet();
        FastConvexDecomp fast(1.0f);
        ASSERT_TRUE(fast.decompose(out, in, 0, c.up));
        EXPECT_EQ(c.pieces, pieces(out));
    }
}

TEST(FastConvexDecomp, AnswersFalseAndLeavesTheOutputAloneWhenItCannotCut) {
    float const big = 268435456.0f;  // 2^28: times the scale 4 it reaches 2^30
    struct Case {
        char const* name;
        std::vector<Vec3<float>> polygon;
        uint32_t polygonIndex;
        uint32_t badVertex;  // an entry whose vertex id is set beyond the set, or none
        char const* assertion;
    };
    uint32_t const NONE = 0xFFFFFFFF;
    std::vector<Case> const cases = {
        {"no ear: all vertices on one line", corners({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 0, NONE, ""},
        {"a coordinate too large for the integer grid", corners({{0, 0}, {big, 0}, {big, 1}, {0, 1}}), 0, NONE, ""},
        {"a coordinate that is not a number",
         corners({{0, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}, {0, 1}}), 0, NONE, ""},
        {"fewer than three entries", corners({{0, 0}, {1, 0}}), 0, NONE,
         "mNumVertices >= 3\nError Message: mPolygon cannot have less than 3 nodes"},
        {"no such polygon", square(0, 0, 1, 1), 1, NONE,
         "polygonIndex < in.mPolygons.size()\nError Message: no such polygon"},
        {"a vertex id beyond the set", square(0, 0, 1, 1), 0, 2,
         "vertexID < in.mVertices.size()\nError Message: vertex id 99 outside the vertices"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet in = newPolygonSet();
        addPolygon(in, c.polygon);
        if (c.badVertex != NONE) {
            in.mPolygons[0].mPolygon[c.badVertex].mVertexID = 99;
        }
        IndexedSurfacePolygonSet out = newPolygonSet();
        addPolygon(out, square(5, 5, 6, 6));
        std::string const before = pieces(out);
        FastConvexDecomp fast(1.0f);
        EXPECT_FALSE(fast.decompose(out, in, c.polygonIndex, UP_Z));
        std::vector<std::string> const raised = VeskTest::takeAssertions();
        EXPECT_EQ(c.assertion[0] == 0 ? std::vector<std::string>() : std::vector<std::string>{c.assertion}, raised);
        EXPECT_EQ(before, pieces(out));
    }

    // Just below the limit the same square is cut.
    IndexedSurfacePolygonSet in = newPolygonSet();
    float const near = big - 64.0f;
    addPolygon(in, corners({{0, 0}, {near, 0}, {near, 1}, {0, 1}}));
    IndexedSurfacePolygonSet out = newPolygonSet();
    FastConvexDecomp fast(1.0f);
    EXPECT_TRUE(fast.decompose(out, in, 0, UP_Z));
    EXPECT_EQ("3- 2- 1- 0-", pieces(out));
}

TEST(FastConvexDecomp, CutsVoxelOutlinesIntoConvexPiecesThatCoverThemAndNameEachOther) {
    // Random cell patterns traced by the octree (outer borders with bridged holes), on three
    // main axes, every other one thinned as the sector task does. Each polygon is cut on its
    // own into a fresh set.
    uint32_t cut = 0;
    uint32_t refused = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        Vec3<float> up;
        IndexedSurfacePolygonSet const in = VeskTest::randomVoxelOutlines(seed, up);
        for (uint32_t i = 0; i < in.mPolygons.size(); ++i) {
            IndexedSurfacePolygonSet out = newPolygonSet();
            addPolygon(out, square(0, 0, 1, 1));  // already there: pieces are numbered after it
            FastConvexDecomp fast(1.0f);
            if (!fast.decompose(out, in, i, up)) {
                ++refused;
                EXPECT_EQ(1u, out.mPolygons.size());
                continue;
            }
            ++cut;
            VeskTest::expectPiecesCoverPolygon(in, i, out, 1, up);
        }
    }
    EXPECT_GT(cut, 10 * refused) << cut << " cut, " << refused << " refused";
}

TEST(FastConvexDecomp, TakesItsArraysFromItsOwnAllocatorAndFreesThemBeforeReturning) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const allocator(counting);
    VESK::Map::Build::ConvexDecomp* fast = new (allocator) FastConvexDecomp(1.0f);
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, lShape());
    IndexedSurfacePolygonSet out = newPolygonSet();
    EXPECT_TRUE(fast->decompose(out, in, 0, UP_Z));
    EXPECT_EQ(2u, out.mPolygons.size());
    EXPECT_GT(counting->mAllocSizes.size(), 1u);
    EXPECT_EQ(1u, counting->liveBlocks());  // the decomposition itself
    delete fast;  // through the interface
    EXPECT_EQ(0u, counting->liveBlocks());
}
