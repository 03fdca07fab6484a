#include "map/support/decompositions.h"
#include "map/support/polygonsets.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/map/build/fastconvexdecomp.h>
#include <vesk/map/build/minimalconvexdecomp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::Build::FastConvexDecomp;
using VESK::Map::Build::IndexedSurfacePolygon;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::MinimalConvexDecomp;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::pieces;
using VeskTest::square;

namespace {

Vec3<float> const UP_Z(0, 0, 1);

}  // namespace

TEST(MinimalConvexDecomp, CutsAnLAtItsReflexCornerIntoTwoPiecesThatNameEachOther) {
    // 5 +---+ 4
    //   |   |
    //   |   +-----+ 2       counter-clockwise from +z; cube 1
    //   |  3      |
    // 0 +---------+ 1
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 3, 7);
    IndexedSurfacePolygonSet out = newPolygonSet();
    MinimalConvexDecomp minimal(0.0f);
    ASSERT_TRUE(minimal.decompose(out, in, 0, UP_Z));
    // The first piece holds the edge 0-5; the cut runs between entries 3 and 0.
    EXPECT_EQ("5- 4- 3>1 0- | 3- 2- 1- 0>0", pieces(out));
    for (IndexedSurfacePolygon const& piece : out.mPolygons) {
        EXPECT_EQ(3u, piece.mHeightClass);
        EXPECT_EQ(7u, piece.mSurfaceTypeID);
    }
    EXPECT_EQ(0u, out.mVertices.size());  // no vertex is made

    // Neighbours are positions in the output set.
    ASSERT_TRUE(minimal.decompose(out, in, 0, UP_Z));
    EXPECT_EQ("5- 4- 3>3 0- | 3- 2- 1- 0>2", pieces(out, 2));
}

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

TEST(MinimalConvexDecomp, ConvexPolygonsComeBackWholeInReverseOrder) {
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
        MinimalConvexDecomp minimal(0.0f);
        ASSERT_TRUE(minimal.decompose(out, in, 0, c.up));
        EXPECT_EQ(c.pieces, pieces(out));
    }
}

TEST(MinimalConvexDecomp, AnswersFalseAndLeavesTheOutputAloneWhenItCannotCut) {
    std::vector<std::pair<float, float>> ring;
    for (int k = 0; k <= static_cast<int>(MinimalConvexDecomp::MAX_VERTICES); ++k) {
        float const angle = 6.2831855f * static_cast<float>(k) / (MinimalConvexDecomp::MAX_VERTICES + 1);
        ring.push_back(std::make_pair(100.0f * std::cos(angle), 100.0f * std::sin(angle)));
    }
    struct Case {
        char const* name;
        std::vector<Vec3<float>> polygon;
        uint32_t polygonIndex;
        bool badVertex;  // the third entry's vertex id is set beyond the set
        char const* assertion;
    };
    std::vector<Case> const cases = {
        {"more entries than MAX_VERTICES", corners(ring), 0, false, ""},
        {"fewer than three entries", corners({{0, 0}, {1, 0}}), 0, false,
         "mN >= 3\nError Message: mPolygon cannot have less than 3 nodes"},
        {"no such polygon", square(0, 0, 1, 1), 1, false,
         "polygonIndex < in.mPolygons.size()\nError Message: no such polygon"},
        {"a vertex id beyond the set", square(0, 0, 1, 1), 0, true,
         "vertexID < in.mVertices.size()\nError Message: vertex id 99 outside the vertices"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet in = newPolygonSet();
        addPolygon(in, c.polygon);
        if (c.badVertex) {
            in.mPolygons[0].mPolygon[2].mVertexID = 99;
        }
        IndexedSurfacePolygonSet out = newPolygonSet();
        addPolygon(out, square(5, 5, 6, 6));
        std::string const before = pieces(out);
        MinimalConvexDecomp minimal(0.0f);
        EXPECT_FALSE(minimal.decompose(out, in, c.polygonIndex, UP_Z));
        std::vector<std::string> const raised = VeskTest::takeAssertions();
        EXPECT_EQ(c.assertion[0] == 0 ? std::vector<std::string>() : std::vector<std::string>{c.assertion}, raised);
        EXPECT_EQ(before, pieces(out));
    }

    // One entry fewer and the ring is cut (it is convex: one piece).
    ring.pop_back();
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners(ring));
    IndexedSurfacePolygonSet out = newPolygonSet();
    MinimalConvexDecomp minimal(0.0f);
    EXPECT_TRUE(minimal.decompose(out, in, 0, UP_Z));
    EXPECT_EQ(1u, out.mPolygons.size());
}

TEST(MinimalConvexDecomp, CutsVoxelOutlinesIntoConvexPiecesNoLongerInAllThanTheFastCuts) {
    // The outlines of the fast decomposition's property test (its first 60 seeds: the
    // programme is slower), each polygon cut by both.
    uint32_t cut = 0;
    uint32_t refused = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        Vec3<float> up;
        IndexedSurfacePolygonSet const in = VeskTest::randomVoxelOutlines(seed, up);
        for (uint32_t i = 0; i < in.mPolygons.size(); ++i) {
            IndexedSurfacePolygonSet out = newPolygonSet();
            addPolygon(out, square(0, 0, 1, 1));  // already there: pieces are numbered after it
            MinimalConvexDecomp minimal(0.0f);
            if (!minimal.decompose(out, in, i, up)) {
                ++refused;
                EXPECT_EQ(1u, out.mPolygons.size());
                continue;
            }
            ++cut;
            VeskTest::expectPiecesCoverPolygon(in, i, out, 1, up);
            IndexedSurfacePolygonSet fastOut = newPolygonSet();
            FastConvexDecomp fast(1.0f);
            if (fast.decompose(fastOut, in, i, up)) {
                EXPECT_LE(VeskTest::cutLength(in, out, 1), VeskTest::cutLength(in, fastOut, 0) + 1e-4);
            }
        }
    }
    EXPECT_GT(cut, 10 * refused) << cut << " cut, " << refused << " refused";
}

TEST(MinimalConvexDecomp, TakesItsArraysAndPoolsFromItsOwnAllocatorAndFreesThemBeforeReturning) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const allocator(counting);
    VESK::Map::Build::ConvexDecomp* minimal = new (allocator) MinimalConvexDecomp(0.0f);
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
    IndexedSurfacePolygonSet out = newPolygonSet();
    EXPECT_TRUE(minimal->decompose(out, in, 0, UP_Z));
    EXPECT_EQ(2u, out.mPolygons.size());
    EXPECT_GT(counting->mAllocSizes.size(), 1u);
    EXPECT_EQ(1u, counting->liveBlocks());  // the decomposition itself
    delete minimal;  // through the interface
    EXPECT_EQ(0u, counting->liveBlocks());
}
