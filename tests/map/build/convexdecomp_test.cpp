// What both convex decompositions promise alike, checked on each of them.

#include "map/support/decompositions.h"
#include "map/support/polygonsets.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/map/build/convexdecomp.h>
#include <vesk/map/build/fastconvexdecomp.h>
#include <vesk/map/build/minimalconvexdecomp.h>
#include <vesk/map/interface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using VESK::Common::SharedPtr;
using VESK::Common::Math::Vec3;
using VESK::Common::Memory::Allocator;
using VESK::Map::Build::ConvexDecomp;
using VESK::Map::Build::FastConvexDecomp;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::MinimalConvexDecomp;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::pieces;
using VeskTest::square;

namespace {

Vec3<float> const UP_Z(0, 0, 1);

struct Decomposition {
    std::string name;
    std::function<ConvexDecomp*(SharedPtr<Allocator> const&)> make;
    std::string countCondition;  ///< of the assertion for fewer than three entries
};

// Both, as the sector task makes them for cube 1: fast first, as in the default mode.
std::vector<Decomposition> const DECOMPOSITIONS = {
    {"fast", [](SharedPtr<Allocator> const& a) -> ConvexDecomp* { return new (a) FastConvexDecomp(1.0f); },
     "mNumVertices >= 3"},
    {"minimal", [](SharedPtr<Allocator> const& a) -> ConvexDecomp* { return new (a) MinimalConvexDecomp(0.0f); },
     "mN >= 3"},
};

// Decomposes polygon `polygonIndex` of `in` into `out` with a fresh `decomposition`.
bool decompose(Decomposition const& decomposition, IndexedSurfacePolygonSet& out, IndexedSurfacePolygonSet const& in,
               uint32_t polygonIndex, Vec3<float> const& up) {
    ConvexDecomp* decomposer = decomposition.make(VESK::Map::Interface::getGlobalAllocator());
    bool const cut = decomposer->decompose(out, in, polygonIndex, up);
    delete decomposer;
    return cut;
}

}  // namespace

TEST(ConvexDecomp, CutAnLAtItsReflexCornerIntoTwoPiecesThatNameEachOther) {
    // 5 +---+ 4
    //   |   |
    //   |   +-----+ 2       counter-clockwise from +z; cube 1
    //   |  3      |
    // 0 +---------+ 1
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 3, 7);
    // Input entries in reverse order, cut between entries 3 and 0; the minimal decomposition's
    // first piece holds the edge 0-5. A second call numbers its pieces after the first's.
    struct Case {
        char const* pieces;
        char const* again;
    };
    std::vector<Case> const cases = {
        {"0- 5- 4- 3>1 | 3- 2- 1- 0>0", "0- 5- 4- 3>3 | 3- 2- 1- 0>2"},
        {"5- 4- 3>1 0- | 3- 2- 1- 0>0", "5- 4- 3>3 0- | 3- 2- 1- 0>2"},
    };
    for (std::size_t d = 0; d < DECOMPOSITIONS.size(); ++d) {
        SCOPED_TRACE(DECOMPOSITIONS[d].name);
        IndexedSurfacePolygonSet out = newPolygonSet();
        ASSERT_TRUE(decompose(DECOMPOSITIONS[d], out, in, 0, UP_Z));
        EXPECT_EQ(cases[d].pieces, pieces(out));
        for (VESK::Map::Build::IndexedSurfacePolygon const& piece : out.mPolygons) {
            EXPECT_EQ(3u, piece.mHeightClass);
            EXPECT_EQ(7u, piece.mSurfaceTypeID);
        }
        EXPECT_EQ(0u, out.mVertices.size());  // no vertex is made
        ASSERT_TRUE(decompose(DECOMPOSITIONS[d], out, in, 0, UP_Z));
        EXPECT_EQ(cases[d].again, pieces(out, 2));
    }
}

TEST(ConvexDecomp, ConvexPolygonsComeBackWholeInReverseOrder) {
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
    for (Decomposition const& decomposition : DECOMPOSITIONS) {
        for (Case const& c : cases) {
            SCOPED_TRACE(decomposition.name + ": " + c.name);
            IndexedSurfacePolygonSet in = newPolygonSet();
            addPolygon(in, c.polygon);
            IndexedSurfacePolygonSet out = newPolygonSet();
            ASSERT_TRUE(decompose(decomposition, out, in, 0, c.up));
            EXPECT_EQ(c.pieces, pieces(out));
        }
    }
}

TEST(ConvexDecomp, CutsWhereDistantEdgesCoincidentPointsAndSightLinesThroughVerticesDecide) {
    // Outlines whose cuts turn on the hard parts of both decompositions: ear diagonals and
    // sight lines blocked by edges far along the ring (in any lane of the edge test, also the
    // last lanes of a ring whose length is not a multiple of four), ring points visited twice
    // (a bridged hole), and sight lines through vertices, where two edges are met at once and
    // the one whose midpoint lies nearer wins (two outlines of the dungeon scene).
    auto dungeon = [](std::vector<std::pair<float, float>> const& xz) {
        std::vector<Vec3<float>> points;
        for (std::pair<float, float> const& p : xz) {
            points.push_back(Vec3<float>(p.first, 1.5f, p.second));
        }
        return points;
    };
    Vec3<float> const upY(0, 1, 0);
    struct Case {
        char const* name;
        std::vector<Vec3<float>> polygon;
        Vec3<float> up;
        char const* pieces[2];  ///< fast, minimal
    };
    std::vector<Case> const cases = {
        {"a comb of five teeth",
         corners({{0, 0}, {4.5f, 0}, {9, 0}, {9, 3}, {8, 3}, {8, 1}, {7, 1}, {7, 3}, {6, 3}, {6, 1}, {5, 1},
                  {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}),
         UP_Z,
         {"5- 4- 3- 2>5 | 0- 20- 19- 18>5 | 17- 16- 15- 14>5 | 13- 12- 11- 10>5 | 9- 8- 7- 6>5 | "
          "2- 1- 0>1 18- 17>2 14- 13>3 10- 9>4 6- 5>0",
          "20- 19- 18>1 0- | 18- 17>2 14- 13>3 10- 9>4 6- 5>5 2- 1- 0>0 | 17- 16- 15- 14>1 | "
          "13- 12- 11- 10>1 | 9- 8- 7- 6>1 | 5- 4- 3- 2>1"}},
        {"a square with a bridged square hole",
         corners({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}), UP_Z,
         {"6- 5- 4- 3>1 | 7- 6>0 3- 2>3 | 1- 0- 9- 8>3 | 2- 1>2 8- 7>1",
          "9- 8>1 1- 0- | 8- 7>2 2- 1>0 | 7- 6>3 3- 2>1 | 6- 5- 4- 3>2"}},
        {"a notch into the first ear's triangle",
         corners({{10, 0}, {10, 10}, {3, 10}, {2, 1}, {1, 10}, {0, 10}, {0, 8}, {0, 6}, {0, 4}, {0, 2}, {0, 0}}),
         UP_Z,
         {"3- 2- 1- 0>1 | 3>0 0- 10>2 | 10- 9- 8- 7- 6- 5- 4- 3>1",
          "10>1 3>2 0- | 10- 9- 8- 7- 6- 5- 4- 3>0 | 3- 2- 1- 0>0"}},
        {"a notch whose edges come last",
         corners({{2, 2}, {1, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {9, 10}, {7, 10}, {5, 10}, {3, 10}}), UP_Z,
         {"0- 9- 8- 7- 6- 5- 4>1 | 0>0 4- 3>2 | 3- 2- 1- 0>1",
          "9- 8- 7- 6- 5- 4>1 0- | 4- 3>2 0>0 | 3- 2- 1- 0>1"}},
        {"a dungeon outline of seven entries",
         dungeon({{-14.2152166f, -3.04127169f},
                  {-14.2152166f, -2.44127226f},
                  {-13.9152174f, -2.44127226f},
                  {-13.9152174f, -2.74127245f},
                  {-13.6152172f, -2.7412715f},
                  {-13.6152172f, -3.34127188f},
                  {-13.9152164f, -3.04127169f}}),
         upY,
         {"6- 5- 4- 3>1 | 3- 2- 1- 0- 6>0", "6>1 3>2 0- | 6- 5- 4- 3>0 | 3- 2- 1- 0>0"}},
        {"a dungeon outline of eleven entries",
         dungeon({{19.6847858f, -81.3412704f},
                  {19.6847858f, -80.741272f},
                  {19.3847847f, -80.741272f},
                  {19.3847847f, -80.1412735f},
                  {19.6847839f, -80.4412766f},
                  {19.9847851f, -80.4412689f},
                  {19.9847851f, -81.041275f},
                  {20.2847843f, -81.0412674f},
                  {20.2847843f, -81.6412735f},
                  {19.9847851f, -81.6412735f},
                  {19.9847851f, -81.3412704f}}),
         upY,
         // Its corners lie on the grid of half cubes, where 3 -> 1 -> 10 and 6 -> 4 run
         // straight; the fast cut keeps its two notches' triangles apart.
         {"1- 0- 10>4 | 10- 9- 8- 7- 6>4 | 6- 5- 4>4 | 3- 2- 1>4 | 10>1 6>2 4- 3>3 1>0",
          "10>1 6- 5>2 1- 0- | 10- 9- 8- 7- 6>0 | 5- 4>3 1>0 | 4- 3- 2- 1>2"}},
    };
    for (std::size_t d = 0; d < DECOMPOSITIONS.size(); ++d) {
        for (Case const& c : cases) {
            SCOPED_TRACE(DECOMPOSITIONS[d].name + ": " + c.name);
            IndexedSurfacePolygonSet in = newPolygonSet();
            addPolygon(in, c.polygon);
            IndexedSurfacePolygonSet out = newPolygonSet();
            ASSERT_TRUE(decompose(DECOMPOSITIONS[d], out, in, 0, c.up));
            EXPECT_EQ(c.pieces[d], pieces(out));
        }
    }
}

TEST(ConvexDecomp, AnswersFalseAndLeavesTheOutputAloneWhenItCannotCut) {
    float const big = 268435456.0f;  // 2^28: times the fast scale 4 it reaches 2^30
    std::vector<std::pair<float, float>> ring;
    for (int k = 0; k <= static_cast<int>(MinimalConvexDecomp::MAX_VERTICES); ++k) {
        float const angle = 6.2831855f * static_cast<float>(k) / (MinimalConvexDecomp::MAX_VERTICES + 1);
        ring.push_back(std::make_pair(100.0f * std::cos(angle), 100.0f * std::sin(angle)));
    }
    struct Case {
        char const* name;
        std::string only;  // the decomposition that refuses, or "" for both
        std::vector<Vec3<float>> polygon;
        uint32_t polygonIndex;
        bool badVertex;  // the third entry's vertex id is set beyond the set
        std::string assertion;  // "#" stands for the decomposition's count condition
    };
    std::vector<Case> const cases = {
        {"fewer than three entries", "", corners({{0, 0}, {1, 0}}), 0, false,
         "#\nError Message: mPolygon cannot have less than 3 nodes"},
        {"no such polygon", "", square(0, 0, 1, 1), 1, false,
         "polygonIndex < in.mPolygons.size()\nError Message: no such polygon"},
        {"a vertex id beyond the set", "", square(0, 0, 1, 1), 0, true,
         "vertexID < in.mVertices.size()\nError Message: vertex id 99 outside the vertices"},
        {"no ear: all vertices on one line", "fast", corners({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 0, false, ""},
        {"a coordinate too large for the integer grid", "fast", corners({{0, 0}, {big, 0}, {big, 1}, {0, 1}}), 0,
         false, ""},
        {"a coordinate that is not a number", "fast",
         corners({{0, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}, {0, 1}}), 0, false, ""},
        {"more entries than MAX_VERTICES", "minimal", corners(ring), 0, false, ""},
    };
    for (Decomposition const& decomposition : DECOMPOSITIONS) {
        for (Case const& c : cases) {
            if (!c.only.empty() && c.only != decomposition.name) {
                continue;
            }
            SCOPED_TRACE(decomposition.name + ": " + c.name);
            IndexedSurfacePolygonSet in = newPolygonSet();
            addPolygon(in, c.polygon);
            if (c.badVertex) {
                in.mPolygons[0].mPolygon[2].mVertexID = 99;
            }
            IndexedSurfacePolygonSet out = newPolygonSet();
            addPolygon(out, square(5, 5, 6, 6));
            std::string const before = pieces(out);
            EXPECT_FALSE(decompose(decomposition, out, in, c.polygonIndex, UP_Z));
            std::string assertion = c.assertion;
            if (!assertion.empty() && assertion[0] == '#') {
                assertion.replace(0, 1, decomposition.countCondition);
            }
            EXPECT_EQ(assertion.empty() ? std::vector<std::string>() : std::vector<std::string>{assertion},
                      VeskTest::takeAssertions());
            EXPECT_EQ(before, pieces(out));
        }
    }
}

TEST(ConvexDecomp, ACancelledBuildStopsTheCutOfAHugeOutlineAndEveryLaterOne) {
    // A comb of 255 teeth, 1020 entries (the minimal decomposition's limit is 1024), each
    // gap a pair of reflex corners: left alone, the minimal decomposition takes minutes.
    std::vector<std::pair<float, float>> const comb = VeskTest::comb(255);
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, corners(comb));
    addPolygon(in, square(600, 0, 601, 1));
    for (Decomposition const& decomposition : DECOMPOSITIONS) {
        SCOPED_TRACE(decomposition.name);
        std::unique_ptr<ConvexDecomp> decomposer(decomposition.make(VESK::Map::Interface::getGlobalAllocator()));
        // Raised before the call: the cut stops within a few thousand steps of its work and
        // leaves no piece; so does every later call, even of a square.
        std::atomic<bool> cancel(true);
        decomposer->setCancelFlag(&cancel);
        IndexedSurfacePolygonSet out = newPolygonSet();
        EXPECT_FALSE(decomposer->decompose(out, in, 0, UP_Z));
        EXPECT_TRUE(decomposer->wasCancelled());
        EXPECT_FALSE(decomposer->decompose(out, in, 1, UP_Z));
        EXPECT_TRUE(out.mPolygons.empty());

        // Watched anew with the flag clear: it cuts again.
        cancel = false;
        decomposer->setCancelFlag(&cancel);
        EXPECT_TRUE(decomposer->decompose(out, in, 1, UP_Z));
        EXPECT_FALSE(decomposer->wasCancelled());
        EXPECT_EQ(1u, out.mPolygons.size());
    }
}

TEST(ConvexDecomp, TakesItsArraysFromItsOwnAllocatorAndFreesThemBeforeReturning) {
    for (Decomposition const& decomposition : DECOMPOSITIONS) {
        SCOPED_TRACE(decomposition.name);
        VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
        SharedPtr<Allocator> const allocator(counting);
        ConvexDecomp* decomposer = decomposition.make(allocator);
        IndexedSurfacePolygonSet in = newPolygonSet();
        addPolygon(in, corners({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));  // an L
        IndexedSurfacePolygonSet out = newPolygonSet();
        EXPECT_TRUE(decomposer->decompose(out, in, 0, UP_Z));
        EXPECT_EQ(2u, out.mPolygons.size());
        EXPECT_GT(counting->mAllocSizes.size(), 1u);
        EXPECT_EQ(1u, counting->liveBlocks());  // the decomposition itself
        delete decomposer;  // through the interface
        EXPECT_EQ(0u, counting->liveBlocks());
    }
}

TEST(ConvexDecomp, CutVoxelOutlinesIntoConvexPiecesThatCoverThemTheMinimalCutsNoLongerThanTheFast) {
    // Random cell patterns traced by the octree (outer borders with bridged holes), on three
    // main axes, every other one thinned as the sector task does. Each polygon is cut on its
    // own into a fresh set, by the fast decomposition and, for the first 60 patterns (its
    // programme is slower), by the minimal one.
    uint32_t cut[2] = {0, 0};
    uint32_t refused[2] = {0, 0};
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        Vec3<float> up;
        IndexedSurfacePolygonSet const in = VeskTest::randomVoxelOutlines(seed, up);
        for (uint32_t i = 0; i < in.mPolygons.size(); ++i) {
            double fastCuts = -1.0;
            for (std::size_t d = 0; d < DECOMPOSITIONS.size() && (d == 0 || seed <= 60); ++d) {
                SCOPED_TRACE(DECOMPOSITIONS[d].name);
                IndexedSurfacePolygonSet out = newPolygonSet();
                addPolygon(out, square(0, 0, 1, 1));  // already there: pieces are numbered after it
                if (!decompose(DECOMPOSITIONS[d], out, in, i, up)) {
                    ++refused[d];
                    EXPECT_EQ(1u, out.mPolygons.size());
                    continue;
                }
                ++cut[d];
                VeskTest::expectPiecesCoverPolygon(in, i, out, 1, up);
                double const cuts = VeskTest::cutLength(in, out, 1);
                if (d == 0) {
                    fastCuts = cuts;
                } else if (fastCuts >= 0.0) {
                    EXPECT_LE(cuts, fastCuts + 1e-4);
                }
            }
        }
    }
    for (std::size_t d = 0; d < DECOMPOSITIONS.size(); ++d) {
        EXPECT_GT(cut[d], 10 * refused[d]) << DECOMPOSITIONS[d].name << ": " << cut[d] << " cut, " << refused[d]
                                           << " refused";
    }
}
