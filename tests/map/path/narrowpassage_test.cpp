// Gaps too narrow for a body: which crossings count as one, and a midpoint search that prices
// them up takes the way round where there is one.

#include "map/path/pathsearchrunner.h"
#include "map/support/handbuiltmesh.h"
#include "path/narrowcrossing.h"

#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <memory>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::NavMeshContainer;
using namespace VESK::Map::Path;
using namespace VeskTest;

namespace {

// Seen from above, +z up, height 0: two rooms 4 x 6 m side by side, the wall between them
// (x = 4) open in a gap 0.3 m wide at y 2.85 to 3.15 and in a doorway 2 m wide at y 4 to 6.
// Each room is four nodes stacked along y, the second one the gap's width. With
// `openAboveGap` the wall between the gap and the doorway is open too, and the gap is no gap.
//
//     y=6   +--------+--------+
//           |   W4   =   E4   |   doorway
//     y=4   +--------+--------+
//           |   W3   |   E3   |   wall (open with openAboveGap)
//     y=3.15+--------+--------+
//           |   W2   =   E2   |   gap
//     y=2.85+--------+--------+
//           |   W1   |   E1   |   wall
//     y=0   +--------+--------+
//           x=0      4        8
struct TwoRooms {
    MeshNode west[4];
    MeshNode east[4];
    std::unique_ptr<NavMeshContainer> mesh;

    explicit TwoRooms(bool openAboveGap = false, bool doorway = true) {
        uint32_t const lowX = 0, highY = 1, highX = 2, lowY = 3;
        HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(8, 6)), 100.0f);
        builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
        builder.addSurfaceType("ground", 1);
        float const rows[] = {0.0f, 2.85f, 3.15f, 4.0f, 6.0f};
        for (int i = 0; i < 4; ++i) {
            west[i] = builder.addNode(0, rectangle(0, rows[i], 4, rows[i + 1], 0), 0, 1);
            east[i] = builder.addNode(0, rectangle(4, rows[i], 8, rows[i + 1], 0), 0, 1);
            if (i > 0) {
                builder.link(west[i - 1], highY, west[i], lowY);
                builder.link(east[i - 1], highY, east[i], lowY);
            }
        }
        builder.link(west[1], highX, east[1], lowX);
        if (openAboveGap) {
            builder.link(west[2], highX, east[2], lowX);
        }
        if (doorway) {
            builder.link(west[3], highX, east[3], lowX);
        }
        mesh.reset(builder.build());
        mesh->getHighLevelGraph()->init();
    }
};

}  // namespace

TEST(NarrowCrossing, IsAnEdgeShorterThanTheWidthWithTheBorderAtBothEnds) {
    uint32_t const highY = 1, highX = 2;
    TwoRooms const rooms;
    TwoRooms const open(true);
    struct Case {
        char const* what;
        TwoRooms const& mesh;
        MeshNode node;
        uint32_t edge;
        float width;
        bool narrow;
    };
    Case const cases[] = {
        {"the gap, for a body 0.8 m wide", rooms, rooms.west[1], highX, 0.8f, true},
        {"the gap, seen from the other room", rooms, rooms.east[1], 0, 0.8f, true},
        {"the gap, for a body narrower than it", rooms, rooms.west[1], highX, 0.2f, false},
        {"the doorway", rooms, rooms.west[3], highX, 0.8f, false},
        {"a link inside a room", rooms, rooms.west[1], highY, 0.8f, false},
        {"a wall", rooms, rooms.west[0], highX, 0.8f, false},
        {"no width", rooms, rooms.west[1], highX, 0.0f, false},
        {"an edge the node does not have", rooms, rooms.west[1], 7, 0.8f, false},
        {"the gap open at one end", open, open.west[1], highX, 0.8f, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.narrow, isNarrowCrossing(*c.mesh.mesh, c.node.id(), c.edge, c.width)) << c.what;
    }
}

namespace {

// The highest y a path reaches.
float highestY(std::vector<PathPoint> const& points) {
    float highest = -1.0f;
    for (PathPoint const& point : points) {
        highest = std::max(highest, point.mPosition.mY);
    }
    return highest;
}

}  // namespace

TEST(NarrowPassage, AMidpointSearchPricingGapsUpGoesRoundThroughTheDoorwayOrThroughTheGapWhenThereIsNoOther) {
    for (bool straight : {false, true}) {
        SearchConfig config;
        config.setStraightPaths(straight);
        TwoRooms const rooms;
        TwoRooms const walled(false, false);
        for (TwoRooms const* mesh : {&rooms, &walled}) {
            bool const doorway = mesh == &rooms;
            MidpointPathSearch search(mesh->mesh.get());
            SearchRequest plain(Vec3<float>(2, 3, 0), Vec3<float>(6, 3, 0), &config);
            SearchRequest priced(plain);
            priced.setNarrowPassage(0.8f, 30.0f);
            Outcome const through = runSearch(search, plain, 1000);
            Outcome const round = runSearch(search, priced, 1000);
            std::string const what = std::string(straight ? "straight, " : "") + (doorway ? "doorway" : "no doorway");
            ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, through.state) << what;
            ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, round.state) << what;
            EXPECT_LT(highestY(through.points), 3.2f) << what;
            if (doorway) {
                EXPECT_GE(highestY(round.points), 4.0f) << what;
            } else {
                EXPECT_LT(highestY(round.points), 3.2f) << what;
            }
            // The price steers the search only: the path costs what its points cost.
            float length = 0.0f;
            for (size_t i = 1; i < round.points.size(); ++i) {
                length += (round.points[i].mPosition - round.points[i - 1].mPosition).length();
            }
            EXPECT_NEAR(length, round.points.back().mCost, 1e-3f) << what;
        }
    }
}
