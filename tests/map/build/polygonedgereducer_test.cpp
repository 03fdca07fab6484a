#include "map/support/polygonsets.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/map/build/navmeshconnector.h>
#include <vesk/map/build/polygonedgereducer.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::NavMeshConnector;
using VESK::Map::Build::PolygonEdgeReducer;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::shape;
using VeskTest::square;

namespace {

// Cube 1, up +z.
void reduce(IndexedSurfacePolygonSet& set) {
    PolygonEdgeReducer reducer(Vec3<float>(0, 0, 1), 1.0f);
    reducer.reduce(set);
}

// Links the set as the sector task does before reducing it.
void connect(IndexedSurfacePolygonSet& set) {
    NavMeshConnector connector(1.0f);
    connector.connect(set, 1.0f, 1.0f, 1.0f, 2);
}

// The vertices of polygon `i` along its edges that name polygon `r`, in ring order from the
// first such edge after one that does not.
std::vector<uint32_t> sharedChainOf(IndexedSurfacePolygonSet const& set, uint32_t i, uint32_t r) {
    auto const& entries = set.mPolygons[i].mPolygon;
    std::size_t const n = entries.size();
    std::size_t start = 0;
    while (start < n && !(entries[start].mNeighbourID == r && entries[(start + n - 1) % n].mNeighbourID != r)) {
        ++start;
    }
    std::vector<uint32_t> chain;
    for (std::size_t k = start; k < start + n && entries[k % n].mNeighbourID == r; ++k) {
        if (chain.empty()) {
            chain.push_back(entries[k % n].mVertexID);
        }
        chain.push_back(entries[(k + 1) % n].mVertexID);
    }
    return chain;
}

// The shared border of polygons 0 and 1, from 0's side and (reversed) from 1's, as points.
std::string borderText(IndexedSurfacePolygonSet const& set, uint32_t i, uint32_t r, bool reversed) {
    std::vector<uint32_t> chain = sharedChainOf(set, i, r);
    if (reversed) {
        chain = std::vector<uint32_t>(chain.rbegin(), chain.rend());
    }
    std::string text;
    for (uint32_t v : chain) {
        Vec3<float> const& p = set.mVertices[v];
        text += "(" + std::to_string(static_cast<int>(p.mX)) + "," + std::to_string(static_cast<int>(p.mY)) + ")";
    }
    return text;
}

}  // namespace

TEST(PolygonEdgeReducer, AngleAtIsCounterClockwiseFromTheSecondRayToTheFirst) {
    struct Case {
        Vec2<float> a;
        Vec2<float> b;
        float angle;
    };
    Vec2<float> const c(1, 1);
    std::vector<Case> const cases = {
        {Vec2<float>(1, 2), Vec2<float>(2, 1), 1.5707964f},
        {Vec2<float>(2, 1), Vec2<float>(1, 2), 4.712389f},
        {Vec2<float>(0, 1), Vec2<float>(2, 1), 3.1415927f},
        {Vec2<float>(3, 1), Vec2<float>(2, 1), 0.0f},
        {Vec2<float>(1, 1), Vec2<float>(1, 5), 4.712389f},  // a zero ray has angle 0
    };
    for (Case const& k : cases) {
        EXPECT_NEAR(k.angle, PolygonEdgeReducer::angleAt(k.a, k.b, c), 1e-6f) << k.a.mX << "," << k.a.mY;
    }
}

TEST(PolygonEdgeReducer, RemovesStraightVerticesAndSingleStepsOfBorderEdges) {
    struct Case {
        char const* name;
        std::vector<Vec3<float>> polygon;
        char const* after;
    };
    std::vector<Case> const cases = {
        {"a square of four vertices stays", square(0, 0, 1, 1), "(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)-"},
        {"a 4 x 4 square with a vertex per cube keeps its corners",
         corners({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {3, 4}, {2, 4}, {1, 4},
                 {0, 4}, {0, 3}, {0, 2}, {0, 1}}),
         "(0,0,0)- (4,0,0)- (4,4,0)- (0,4,0)-"},
        // The convex corners (4,2), (3,3) and (2,4) of the inner steps go in the step
        // removal; the reflex ones are then straight and go too. The outer steps keep
        // their corners, as their neighbours are not reflex.
        {"a 45 degree staircase loses one corner per step",
         corners({{0, 0}, {5, 0}, {5, 1}, {4, 1}, {4, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 4}, {1, 4}, {1, 5}, {0, 5}}),
         "(0,0,0)- (5,0,0)- (5,1,0)- (4,1,0)- (1,4,0)- (1,5,0)- (0,5,0)-"},
        {"a removed head is written from its predecessor", corners({{2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}),
         "(0,0,0)- (4,0,0)- (4,4,0)- (0,4,0)-"},
        {"never below three entries", corners({{0, 0}, {1, 0}, {2, 0}, {2, 1}}), "(0,0,0)- (2,0,0)- (2,1,0)-"},
        {"steps longer than a cube stay", corners({{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}),
         "(0,0,0)- (4,0,0)- (4,2,0)- (2,2,0)- (2,4,0)- (0,4,0)-"},
        // A strip a cube wide (y 1 to 2) from a wider part (x 10 to 13) to its end at x = 0,
        // where a row below it (y 0 to 1) overlaps it by one cube. The end's corner (0,2)
        // lies a cube from the reflex corner beneath it but ten from the one before it: cut
        // off, the strip would narrow to a tenth of a cube where the row below meets it.
        // Mirrored across x = y, the same corner is the window's n.
        {"a cube's rise after a long run stays",
         corners({{-3, 0}, {1, 0}, {1, 1}, {13, 1}, {13, 5}, {10, 5}, {10, 2}, {0, 2}, {0, 1}, {-3, 1}}),
         "(-3,0,0)- (1,0,0)- (1,1,0)- (13,1,0)- (13,5,0)- (10,5,0)- (10,2,0)- (0,2,0)- (0,1,0)- (-3,1,0)-"},
        {"a long run after a cube's rise stays",
         corners({{0, 3}, {0, -1}, {1, -1}, {1, -13}, {5, -13}, {5, -10}, {2, -10}, {2, 0}, {1, 0}, {1, 3}}),
         "(0,3,0)- (0,-1,0)- (1,-1,0)- (1,-13,0)- (5,-13,0)- (5,-10,0)- (2,-10,0)- (2,0,0)- (1,0,0)- (1,3,0)-"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, c.polygon);
        std::size_t const vertices = set.mVertices.size();
        reduce(set);
        EXPECT_EQ(c.after, shape(set));
        EXPECT_EQ(vertices, set.mVertices.size());
    }
}

TEST(PolygonEdgeReducer, StepsOfOneCubeFarFromTheOriginAreShortWhateverTheirCornersRoundTo) {
    // The 45 degree staircase above with cubes of 0.3, its corners rounded each on its own
    // from a box corner near (5000, 5000) as the octree places them: its steps come out a
    // float step longer or shorter than the cube, and lose their corners as near the origin.
    auto staircase = [](double x0, double y0) {
        std::vector<std::pair<int, int>> const cells = {{0, 0}, {5, 0}, {5, 1}, {4, 1}, {4, 2}, {3, 2},
                                                        {3, 3}, {2, 3}, {2, 4}, {1, 4}, {1, 5}, {0, 5}};
        std::vector<std::pair<float, float>> points;
        for (auto const& cell : cells) {
            points.emplace_back(static_cast<float>(x0 + 0.15 * (2 * cell.first)),
                                static_cast<float>(y0 + 0.15 * (2 * cell.second)));
        }
        return corners(points);
    };
    for (double origin : {0.0, 5000.052}) {
        SCOPED_TRACE(origin);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, staircase(origin, origin));
        PolygonEdgeReducer reducer(Vec3<float>(0, 0, 1), 0.3f);
        reducer.reduce(set);
        EXPECT_EQ(7u, set.mPolygons[0].mPolygon.size()) << shape(set);
    }
}

TEST(PolygonEdgeReducer, LeavesVerticesNextToLinkedEdgesAlone) {
    // The 4 x 4 square of cube edges whose left side names polygon 0 (a bridge would name an
    // outline index): its straight vertices there stay.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, corners({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}));
    for (uint32_t k = 6; k < 10; ++k) {
        set.mPolygons[0].mPolygon[k].mNeighbourID = 100 + k;
    }
    reduce(set);
    EXPECT_EQ("(0,0,0)- (4,0,0)- (4,4,0)- (0,4,0)106 (0,3,0)107 (0,2,0)108 (0,1,0)109", shape(set));
}

TEST(PolygonEdgeReducer, ThinsSharedBordersOnBothSidesSoThatTheyStillMatch) {
    // Two polygons linked by a connector pass, A = polygon 0 left of B = polygon 1.
    struct Case {
        char const* name;
        std::vector<Vec3<float>> a;
        std::vector<Vec3<float>> b;
        char const* aAfter;
        char const* bAfter;
    };
    std::vector<Case> const cases = {
        // A corner followed by a reflex corner is a step: (3,1) goes from both.
        {"a shared staircase", corners({{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {4, 2}, {4, 4}, {0, 4}}),
         corners({{2, 0}, {6, 0}, {6, 4}, {4, 4}, {4, 2}, {3, 2}, {3, 1}, {2, 1}}),
         "(0,0,0)- (2,0,0)1 (2,1,0)1 (3,2,0)1 (4,2,0)1 (4,4,0)- (0,4,0)-",
         "(2,0,0)- (6,0,0)- (6,4,0)- (4,4,0)0 (4,2,0)0 (3,2,0)0 (2,1,0)0"},
        // Between edges longer than a cube a straight vertex goes, while the edges on both
        // sides of it and the next one are shared.
        {"a straight border of longer edges", corners({{0, 0}, {4, 0}, {4, 2}, {4, 4}, {4, 6}, {0, 6}}),
         corners({{4, 0}, {8, 0}, {8, 6}, {4, 6}, {4, 4}, {4, 2}}),  //
         "(0,0,0)- (4,0,0)1 (4,4,0)1 (4,6,0)- (0,6,0)-", "(4,0,0)- (8,0,0)- (8,6,0)- (4,6,0)0 (4,4,0)0"},
        // Between cube edges only steps go.
        {"a straight border of cube edges", corners({{0, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {0, 4}}),
         corners({{4, 0}, {8, 0}, {8, 4}, {4, 4}, {4, 3}, {4, 2}, {4, 1}}),
         "(0,0,0)- (4,0,0)1 (4,1,0)1 (4,2,0)1 (4,3,0)1 (4,4,0)- (0,4,0)-",
         "(4,0,0)- (8,0,0)- (8,4,0)- (4,4,0)0 (4,3,0)0 (4,2,0)0 (4,1,0)0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, c.a);
        addPolygon(set, c.b);
        connect(set);
        reduce(set);
        EXPECT_EQ(c.aAfter, shape(set, 0));
        EXPECT_EQ(c.bAfter, shape(set, 1));
        EXPECT_EQ(borderText(set, 0, 1, false), borderText(set, 1, 0, true));
    }
}

TEST(PolygonEdgeReducer, ReadsOnlyNeighboursThatArePolygonsOfTheSet) {
    // Bridge entries carry outline indices, which may lie beyond the polygon count or name
    // the polygon itself: the shared-border step leaves them alone.
    for (uint32_t named : {0u, 3u, 1000u, GlobalNodeID::INVALID_NODEID - 1}) {
        SCOPED_TRACE(named);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, corners({{0, 0}, {2, 0}, {2, 1}, {3, 1}, {3, 2}, {4, 2}, {4, 4}, {0, 4}}));
        for (uint32_t k = 1; k <= 5; ++k) {
            set.mPolygons[0].mPolygon[k].mNeighbourID = named;
        }
        std::string const before = shape(set);
        reduce(set);
        EXPECT_EQ(before, shape(set));
    }
}

TEST(PolygonEdgeReducer, LeavesPolygonsWithVerticesOutsideTheSetAlone) {
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, corners({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}}));
    set.mPolygons[0].mPolygon[4].mVertexID = 77;
    reduce(set);
    EXPECT_EQ(5u, set.mPolygons[0].mPolygon.size());
}

TEST(PolygonEdgeReducer, ACancelledBuildStopsTheReductionOfAHugeOutlineEarlyAndLeavesItWhole) {
    // A staircase of 20000 single steps, each of which the step removal thins.
    constexpr int STEPS = 20000;
    std::vector<std::pair<float, float>> stairs = {{0, 0}, {STEPS, 0}};
    for (int k = 1; k <= STEPS; ++k) {
        stairs.push_back({static_cast<float>(STEPS - k + 1), static_cast<float>(k)});
        stairs.push_back({static_cast<float>(STEPS - k), static_cast<float>(k)});
    }
    std::size_t const entries = stairs.size();
    for (bool raised : {false, true}) {
        SCOPED_TRACE(raised ? "raised" : "clear");
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, corners(stairs));
        std::atomic<bool> cancel(raised);
        PolygonEdgeReducer reducer(Vec3<float>(0, 0, 1), 1.0f);
        reducer.setCancelFlag(&cancel);
        reducer.reduce(set);
        EXPECT_EQ(raised, reducer.wasCancelled());
        std::size_t const left = set.mPolygons[0].mPolygon.size();
        if (raised) {
            // At most one vertex removed per step it took before it looked.
            EXPECT_GE(left, entries - VESK::Map::Build::CancelWatch::CHECK_INTERVAL);
        } else {
            EXPECT_GT(entries / 2, left);
        }
        for (auto const& entry : set.mPolygons[0].mPolygon) {
            ASSERT_LT(entry.mVertexID, set.mVertices.size());
        }
    }
}

TEST(PolygonEdgeReducer, TakesItsArraysFromItsOwnAllocatorAndFreesThemBeforeReturning) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const allocator(counting);
    PolygonEdgeReducer* reducer = new (allocator) PolygonEdgeReducer(Vec3<float>(0, 0, 1), 1.0f);
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, corners({{2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}));
    reducer->reduce(set);
    EXPECT_EQ(4u, set.mPolygons[0].mPolygon.size());
    EXPECT_GT(counting->mAllocSizes.size(), 1u);
    EXPECT_EQ(1u, counting->liveBlocks());  // the reducer itself
    delete reducer;
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST(PolygonEdgeReducer, NeverMakesAnOutlineCrossItself) {
    // A region above a border that bends down by 0.2 at (5, -0.2), nearly straight (175
    // degrees); from the top a narrow crack of the outside reaches down to (5, -0.1), below
    // the straight line from (0, 0) to (10, 0). Taking out the bent vertex would draw the
    // border across the crack: the polygon would cross itself, and no convex piece could
    // cover it.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set,
               corners({{0, 0}, {5, -0.2f}, {10, 0}, {10, 4}, {5.1f, 4}, {5, -0.1f}, {4.9f, 4}, {0, 4}}));
    std::string const before = shape(set);
    reduce(set);
    EXPECT_EQ(before, shape(set));

    // The same in an outline long enough for its edges to be found through a grid: the top
    // side comes in 80 straight pieces, which go, while the bent vertex stays.
    std::vector<std::pair<float, float>> points = {{0, 0}, {5, -0.2f}, {10, 0}};
    for (int k = 0; k < 40; ++k) {
        points.emplace_back(10.0f - 0.1f * static_cast<float>(k), 4.0f);
    }
    points.insert(points.end(), {{5.1f, 4}, {5, -0.1f}, {4.9f, 4}});
    for (int k = 1; k <= 40; ++k) {
        points.emplace_back(4.9f - 0.1f * static_cast<float>(k), 4.0f);
    }
    points.emplace_back(0.0f, 4.0f);
    IndexedSurfacePolygonSet longer = newPolygonSet();
    addPolygon(longer, corners(points));
    reduce(longer);
    EXPECT_EQ(before, shape(longer));

    // Without the crack the same vertex goes.
    IndexedSurfacePolygonSet open = newPolygonSet();
    addPolygon(open, corners({{0, 0}, {5, -0.2f}, {10, 0}, {10, 4}, {0, 4}}));
    reduce(open);
    EXPECT_EQ("(0,0,0)- (10,0,0)- (10,4,0)- (0,4,0)-", shape(open));
}

TEST(PolygonEdgeReducer, AStepNextToALinkedEdgeLeavesThatEdgeWhereItIs) {
    // A single step (1,1) - (2,1) - (2,0) before an edge (2,0) - (3,0) that names polygon 5
    // (a lower terrace beside it, say). The step's corner (2,0) would go with the step, and
    // the linked edge would then run from (2,1) to (3,0), off its neighbour's edge: between
    // them a wedge that no node covers. (The reducer sees the plane mirrored, so the step is
    // met from its far end.)
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, corners({{3, 0}, {3, -1}, {4, -1}, {4, 10}, {0, 10}, {0, 9}, {1, 9}, {1, 1}, {2, 1}, {2, 0}}));
    set.mPolygons[0].mPolygon[9].mNeighbourID = 5;  // (2,0) -> (3,0)
    set.mPolygons[0].mPolygon[6].mNeighbourID = 4;  // (1,9) -> (1,1)
    reduce(set);
    std::string const reduced = shape(set);
    EXPECT_NE(std::string::npos, reduced.find("(2,1,0)- (2,0,0)5")) << reduced;
}
