#include "map/path/pathsearchrunner.h"
#include "map/support/handbuiltmesh.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"
#include "support/testsupport.h"

#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/map/path/pathstraightener.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using VESK::Common::Geom::AABB2D;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;
using namespace VESK::Map::Path;
using namespace VeskTest;

namespace {

typedef std::unique_ptr<NavMeshContainer> MeshPtr;

float distance(Vec3<float> const& a, Vec3<float> const& b) { return (b - a).length(); }

/// An L of three nodes, +z up, seen from above; B and C lie 0.2 higher than A:
///
///     y=10        +------+
///                 |  C   |
///     y=5  +------+------+
///          |  A   |  B   |
///     y=0  +------+------+
///          x=0    5      10
struct CornerMesh {
    MeshNode a, b, c;
    MeshPtr mesh;

    CornerMesh() {
        HandMeshBuilder builder(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(9.5f, 9.5f)), 10.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        a = builder.addNode(0, rectangle(0, 0, 5, 5, 0), 0, SmallMesh::GROUND);
        b = builder.addNode(0, rectangle(5, 0, 10, 5, 0.2f), 0, SmallMesh::GROUND);
        c = builder.addNode(0, rectangle(5, 5, 10, 10, 0.2f), 0, SmallMesh::GROUND);
        builder.link(a, 2, b, 0);
        builder.link(b, 1, c, 3);
        mesh.reset(builder.build());
        mesh->getHighLevelGraph()->init();
    }
};

/// A ring of six nodes over two sectors, +z up, seen from above; M is mud, the rest ground,
/// and M does not lead to E:
///
///     y=10 +------+------+------+
///          |  D   |  E   |  F   |
///     y=5  +------+------+------+
///          |  A   |  M   |  C   |
///     y=0  +------+------+------+
///          x=0    5      10     15
///           sector 0      | sector 1
struct RingMesh {
    MeshNode a, m, c, d, e, f;
    MeshPtr mesh;

    RingMesh() {
        HandMeshBuilder builder(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(14.5f, 9.5f)), 10.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        builder.addSurfaceType("mud", SmallMesh::MUD);
        a = builder.addNode(0, rectangle(0, 0, 5, 5, 0), 0, SmallMesh::GROUND);
        m = builder.addNode(0, rectangle(5, 0, 10, 5, 0), 0, SmallMesh::MUD);
        d = builder.addNode(0, rectangle(0, 5, 5, 10, 0), 0, SmallMesh::GROUND);
        e = builder.addNode(0, rectangle(5, 5, 10, 10, 0), 0, SmallMesh::GROUND);
        c = builder.addNode(1, rectangle(10, 0, 15, 5, 0), 0, SmallMesh::GROUND);
        f = builder.addNode(1, rectangle(10, 5, 15, 10, 0), 0, SmallMesh::GROUND);
        builder.link(a, 2, m, 0);
        builder.link(m, 2, c, 0);
        builder.link(a, 1, d, 3);
        builder.link(d, 2, e, 0);
        builder.link(e, 2, f, 0);
        builder.link(f, 3, c, 1);
        mesh.reset(builder.build());
        mesh->getHighLevelGraph()->init();
    }
};

/// A square of four nodes, +z up, seen from above; D is mud, and every side between two nodes
/// is linked, so the corner (5, 5) has the mesh all round it:
///
///     y=10 +------+------+
///          |  D   |  C   |
///     y=5  +------+------+
///          |  A   |  B   |
///     y=0  +------+------+
///          x=0    5      10
struct SquareMesh {
    MeshNode a, b, c, d;
    MeshPtr mesh;

    SquareMesh() {
        HandMeshBuilder builder(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(9.5f, 9.5f)), 10.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        builder.addSurfaceType("mud", SmallMesh::MUD);
        a = builder.addNode(0, rectangle(0, 0, 5, 5, 0), 0, SmallMesh::GROUND);
        b = builder.addNode(0, rectangle(5, 0, 10, 5, 0), 0, SmallMesh::GROUND);
        c = builder.addNode(0, rectangle(5, 5, 10, 10, 0), 0, SmallMesh::GROUND);
        d = builder.addNode(0, rectangle(0, 5, 5, 10, 0), 0, SmallMesh::MUD);
        builder.link(a, 2, b, 0);
        builder.link(b, 1, c, 3);
        builder.link(a, 1, d, 3);
        builder.link(d, 2, c, 0);
        mesh.reset(builder.build());
        mesh->getHighLevelGraph()->init();
    }
};

/// A corridor 0.6 wide of two nodes, +z up: A from x 0 to 5 and B from 5 to 10, y 0 to 0.6.
struct NarrowMesh {
    MeshNode a, b;
    MeshPtr mesh;

    NarrowMesh() {
        HandMeshBuilder builder(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(9.5f, 9.5f)), 10.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        a = builder.addNode(0, rectangle(0, 0, 5, 0.6f, 0), 0, SmallMesh::GROUND);
        b = builder.addNode(0, rectangle(5, 0, 10, 0.6f, 0), 0, SmallMesh::GROUND);
        builder.link(a, 2, b, 0);
        mesh.reset(builder.build());
        mesh->getHighLevelGraph()->init();
    }
};

/// A strip S one metre wide and forty long between A and C, and a way round it under them
/// through D1, D2 and D3; S and D2 meet without a link (a wall), +z up, seen from above:
///
///     y=40        +-+
///                 |S|
///     y=5  +------+ +------+
///          |  A   | |  C   |
///     y=0  +------+-+------+
///          |  D1  |D2| D3  |
///     y=-5 +------+-+------+
///          x=0    5 6      11
struct StripMesh {
    MeshNode a, s, c, d1, d2, d3;
    MeshPtr mesh;

    explicit StripMesh(int stripSurface) {
        HandMeshBuilder builder(AABB2D<float>(Vec2<float>(0, -5), Vec2<float>(49.5f, 44.5f)), 50.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        builder.addSurfaceType("mud", SmallMesh::MUD);
        a = builder.addNode(0, rectangle(0, 0, 5, 5, 0), 0, SmallMesh::GROUND);
        s = builder.addNode(0, rectangle(5, 0, 6, 40, 0), 0, stripSurface);
        c = builder.addNode(0, rectangle(6, 0, 11, 5, 0), 0, SmallMesh::GROUND);
        d1 = builder.addNode(0, rectangle(0, -5, 5, 0, 0), 0, SmallMesh::GROUND);
        d2 = builder.addNode(0, rectangle(5, -5, 6, 0, 0), 0, SmallMesh::GROUND);
        d3 = builder.addNode(0, rectangle(6, -5, 11, 0, 0), 0, SmallMesh::GROUND);
        builder.link(a, 2, s, 0);
        builder.link(s, 2, c, 0);
        builder.link(a, 3, d1, 1);
        builder.link(d1, 2, d2, 0);
        builder.link(d2, 2, d3, 0);
        builder.link(d3, 1, c, 3);
        mesh.reset(builder.build());
        mesh->getHighLevelGraph()->init();
    }
};

/// A wide door and then, behind one of its border corners, one narrower than a body, +z up:
/// room A (x 0 to 6, y 0 to 2) opens along y = 2 from x 2 to 4 into the sliver S, whose side
/// from (2, 2) to (2.3, 2.3) (0.42 long) leads into C; the rest of A's top side and S's third
/// side are the mesh's border.
struct DoorBehindADoorMesh {
    MeshNode a, s, c;
    MeshPtr mesh;

    DoorBehindADoorMesh() {
        HandMeshBuilder builder(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(9.5f, 9.5f)), 10.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        a = builder.addNode(0,
                            {Vec3<float>(0, 0, 0), Vec3<float>(0, 2, 0), Vec3<float>(2, 2, 0), Vec3<float>(4, 2, 0),
                             Vec3<float>(6, 2, 0), Vec3<float>(6, 0, 0)},
                            0, SmallMesh::GROUND);
        s = builder.addNode(0, {Vec3<float>(2, 2, 0), Vec3<float>(2.3f, 2.3f, 0), Vec3<float>(4, 2, 0)}, 0,
                            SmallMesh::GROUND);
        c = builder.addNode(
            0, {Vec3<float>(2, 2, 0), Vec3<float>(0, 4, 0), Vec3<float>(2, 6, 0), Vec3<float>(2.3f, 2.3f, 0)}, 0,
            SmallMesh::GROUND);
        builder.link(a, 2, s, 2);
        builder.link(s, 0, c, 3);
        mesh.reset(builder.build());
        mesh->getHighLevelGraph()->init();
    }
};

SearchConfig walker(float mud, bool straight) {
    CharacterConfig character("walker");
    character.setSurfaceCostFactor("mud", mud);
    SearchConfig config;
    config.addCharacter(character);
    config.setStraightPaths(straight);
    return config;
}

/// The small mesh's child, for whom mud (B and D) costs three times as much.
SearchConfig muddyChild(bool straight) {
    CharacterConfig child("child");
    child.setSurfaceCostFactor("mud", 3.0f);
    SearchConfig config;
    config.addCharacter(child);
    config.setStraightPaths(straight);
    return config;
}

/// Points and costs counted in another order than the straightener's may differ in the last
/// bits.
void expectPoints(Outcome const& outcome, std::vector<ExpectedPoint> const& expected) {
    ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, outcome.state);
    ASSERT_EQ(expected.size(), outcome.points.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        PathPoint const& point = outcome.points[i];
        EXPECT_NEAR(expected[i].position.mX, point.mPosition.mX, 1e-5f) << "point " << i;
        EXPECT_NEAR(expected[i].position.mY, point.mPosition.mY, 1e-5f) << "point " << i;
        EXPECT_NEAR(expected[i].position.mZ, point.mPosition.mZ, 1e-5f) << "point " << i;
        EXPECT_EQ(expected[i].node, point.mNode) << "point " << i;
        EXPECT_EQ(expected[i].edge, point.mEdge) << "point " << i;
        EXPECT_NEAR(expected[i].cost, point.mCost, 1e-4f) << "point " << i;
    }
}

class StraightPaths : public ::testing::TestWithParam<Strategy> {};

}  // namespace

// Subdivision length 100 exceeds every edge: each carries its midpoint alone, so the three
// searches find the same corridors.
TEST_P(StraightPaths, PullTheFoundPathTightThroughTheEdgesItCrosses) {
    CornerMesh corner;
    SmallMesh row;
    RingMesh ring;
    struct Case {
        char const* name;
        NavMeshContainer const* mesh;
        SearchConfig config;
        Vec3<float> start;
        Vec3<float> goal;
        std::vector<ExpectedPoint> expected;
    };
    Vec3<float> const cornerStart(1, 1, 0);
    Vec3<float> const cornerGoal(6, 9, 0.2f);
    // Off: through the edge midpoints, as ever.
    Vec3<float> const offA(5, 2.5f, 0);
    Vec3<float> const offB(7.5f, 5, 0.2f);
    float const offCostA = distance(cornerStart, offA);
    float const offCostB = offCostA + distance(offA, offB);
    // On: round the corner (5, 5), whose height is that of B, the node of the last edge
    // ending there; the line reaches A's corner first and rises to B's there.
    Vec3<float> const bend(5, 5, 0.2f);
    float const atBend = distance(cornerStart, Vec3<float>(5, 5, 0)) + 0.2f;
    // The row, from D to A in a straight line: no corner, every node's factor on its stretch,
    // each edge crossed at its own height (D's at 0.5).
    Vec3<float> const rowStart(19, 4, 0.5f);
    Vec3<float> const rowGoal(1, 1, 0);
    auto onRow = [&](float x, float z) { return Vec3<float>(x, 4 - 3 * (19 - x) / 18, z); };
    float const rowCost = 3 * distance(rowStart, onRow(15, 0.5f)) + distance(onRow(15, 0.5f), onRow(10, 0)) +
                          3 * distance(onRow(10, 0), onRow(5, 0)) + distance(onRow(5, 0), rowGoal);
    // The ring: round the mud over D, E and F, bending at the two inner corners.
    Vec3<float> const ringStart(1, 1, 0);
    Vec3<float> const ringGoal(14, 1, 0);
    float const diagonal = std::sqrt(32.0f);
    std::vector<Case> const cases = {
        {"corner, switch off", corner.mesh.get(), walker(1, false), cornerStart, cornerGoal,
         {{cornerStart, corner.a.id(), -1, 0},
          {offA, corner.a.id(), 2, offCostA},
          {offB, corner.b.id(), 1, offCostB},
          {cornerGoal, corner.c.id(), -1, offCostB + distance(offB, cornerGoal)}}},
        {"corner", corner.mesh.get(), walker(1, true), cornerStart, cornerGoal,
         {{cornerStart, corner.a.id(), -1, 0},
          {bend, corner.b.id(), 1, atBend},
          {cornerGoal, corner.c.id(), -1, atBend + distance(bend, cornerGoal)}}},
        {"straight row over a sector border, mud and a drop", row.container, muddyChild(true), rowStart, rowGoal,
         {{rowStart, SmallMesh::D.id(), -1, 0}, {rowGoal, SmallMesh::A.id(), -1, rowCost}}},
        {"ring round the mud the walker avoids", ring.mesh.get(), walker(10, true), ringStart, ringGoal,
         {{ringStart, ring.a.id(), -1, 0},
          {Vec3<float>(5, 5, 0), ring.d.id(), 2, diagonal},
          {Vec3<float>(10, 5, 0), ring.f.id(), 3, diagonal + 5},
          {ringGoal, ring.c.id(), -1, diagonal + 5 + diagonal}}},
        {"ring through the mud the walker does not mind", ring.mesh.get(), walker(1, true), ringStart, ringGoal,
         {{ringStart, ring.a.id(), -1, 0}, {ringGoal, ring.c.id(), -1, 13}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PathSearch> search(makePathSearch(GetParam(), c.mesh));
        expectPoints(runSearch(*search, SearchRequest(c.start, c.goal, &c.config), 1000), c.expected);
    }
}

// The midpoint search through node middles finds the strip S dear to cross, its middle
// lying 17.5 m off the line, and goes round under A and C, 8.1 m where the line through S is
// 6 m. With the switch its nodes stand where the way crosses into them, so it takes the strip
// where a walker may (round the corners (5, 0) and (6, 0) where the strip is mud to it).
TEST(MidpointStraightPaths, CrossALargeNodeNearItsEdgeWhereItsMiddleLiesFarOffTheLine) {
    Vec3<float> const start(2.5f, 2.5f, 0);
    Vec3<float> const goal(8.5f, 2.5f, 0);
    float const aslant = std::sqrt(12.5f);
    // From beside the strip the step into it is short, but the metre across it is mud: a move
    // is priced at the node it runs in, not at the one it steps into.
    Vec3<float> const beside(4.9f, 2.5f, 0);
    float const fromBeside = distance(beside, Vec3<float>(5, 0, 0)) + 1 + aslant;
    struct Case {
        char const* name;
        int strip;
        float mud;
        Vec3<float> start;
        std::vector<Vec3<float>> points;
        float cost;
    };
    std::vector<Case> const cases = {
        {"ground strip", SmallMesh::GROUND, 10, start, {start, goal}, 6},
        {"mud strip the walker does not mind", SmallMesh::MUD, 1, start, {start, goal}, 6},
        {"mud strip the walker avoids", SmallMesh::MUD, 10, start,
         {start, Vec3<float>(5, 0, 0), Vec3<float>(6, 0, 0), goal}, 2 * aslant + 1},
        {"mud strip the walker avoids, from beside it", SmallMesh::MUD, 10, beside,
         {beside, Vec3<float>(5, 0, 0), Vec3<float>(6, 0, 0), goal}, fromBeside},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        StripMesh strip(c.strip);
        SearchConfig config = walker(c.mud, true);
        std::unique_ptr<PathSearch> search(makePathSearch(MIDPOINT, strip.mesh.get()));
        Outcome const outcome = runSearch(*search, SearchRequest(c.start, goal, &config), 1000);
        ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, outcome.state);
        ASSERT_EQ(c.points.size(), outcome.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(0.0f, distance(c.points[i], outcome.points[i].mPosition), 1e-5f) << "point " << i;
        }
        EXPECT_NEAR(c.cost, outcome.points.back().mCost, 1e-4f);
    }
}

// A request that keeps the straightening for its caller gets the corridor a straight path
// takes, through edge midpoints and unstraightened, whatever the configuration's switch says;
// pulled tight by the caller it is the search's straight path. The midpoint search crosses
// the strip (A, S, C), where without straight paths it goes round under it; the poly-edge
// and subdivision searches pick the same corridor either way and answer as without them.
TEST(MidpointStraightPaths, ARequestThatKeepsTheStraighteningGetsTheStraightCorridorUnstraightened) {
    StripMesh strip(SmallMesh::GROUND);
    Vec3<float> const start(2.5f, 2.5f, 0);
    Vec3<float> const goal(8.5f, 2.5f, 0);
    SearchConfig const crooked = walker(1, false);
    SearchConfig const straight = walker(1, true);
    CompiledSearchConfigPtr const compiled = crooked.compile(strip.mesh.get());
    for (Strategy strategy : {MIDPOINT, POLY_EDGE, SUBDIVISION}) {
        std::unique_ptr<PathSearch> search(makePathSearch(strategy, strip.mesh.get()));
        Outcome const without = runSearch(*search, SearchRequest(start, goal, &crooked), 1000);
        Outcome const pulled = runSearch(*search, SearchRequest(start, goal, &straight), 1000);
        ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, pulled.state);
        for (SearchConfig const* config : {&crooked, &straight}) {
            SCOPED_TRACE(strategyName(strategy) + (config == &straight ? " with the switch" : " without it"));
            SearchRequest request(start, goal, config);
            request.setCorridorForStraightening(true);
            Outcome const corridor = runSearch(*search, request, 1000);
            ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, corridor.state);
            if (strategy == MIDPOINT) {
                // The start, the middles of A's edge into S and of S's edge into C, the goal.
                std::vector<GlobalNodeID> const nodes = {strip.a.id(), strip.a.id(), strip.s.id(), strip.c.id()};
                ASSERT_EQ(nodes.size(), corridor.points.size());
                for (size_t i = 0; i < nodes.size(); ++i) {
                    EXPECT_EQ(nodes[i], corridor.points[i].mNode) << "point " << i;
                }
            } else {
                ASSERT_EQ(without.points.size(), corridor.points.size());
                for (size_t i = 0; i < without.points.size(); ++i) {
                    EXPECT_EQ(without.points[i].mPosition, corridor.points[i].mPosition) << "point " << i;
                }
            }
            PathResult path(strip.mesh.get());
            path.getPoints().assign(corridor.points.begin(), corridor.points.end());
            ASSERT_TRUE(PathStraightener().straighten(path, *compiled));
            ASSERT_EQ(pulled.points.size(), path.getPoints().size());
            for (size_t i = 0; i < pulled.points.size(); ++i) {
                EXPECT_NEAR(0.0f, distance(pulled.points[i].mPosition, path.getPoints()[i].mPosition), 1e-5f);
            }
            EXPECT_NEAR(pulled.points.back().mCost, path.getPoints().back().mCost, 1e-4f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Strategies, StraightPaths, ::testing::Values(MIDPOINT, POLY_EDGE, SUBDIVISION),
                         [](::testing::TestParamInfo<Strategy> const& info) { return strategyName(info.param); });

// With a clearance the line keeps that far off the corners where the walkable mesh ends (a
// body of that radius following it does not catch on them), even where it bends round one
// corner over several edges; a corner with the mesh all round it is passed right at it, and
// an edge narrower than twice the clearance between two such corners is crossed at its middle.
TEST(PathStraightener, KeepsTheClearanceOffTheCornersWhereTheMeshEnds) {
    CornerMesh corner;
    RingMesh ring;
    SquareMesh square;
    NarrowMesh narrow;
    DoorBehindADoorMesh doors;
    float const clearance = 0.5f;
    struct Case {
        char const* name;
        NavMeshContainer const* mesh;
        float mud;
        Vec3<float> start;
        Vec3<float> goal;
        std::vector<Vec2<float>> keptOff;  ///< border corners every leg keeps the clearance from
        std::vector<Vec3<float>> bends;    ///< the bends exactly, when given
    };
    std::vector<Case> const cases = {
        {"round the inner corner of an L", corner.mesh.get(), 1, Vec3<float>(1, 1, 0), Vec3<float>(6, 9, 0.2f),
         {Vec2<float>(5, 5)}, {}},
        {"round the two corners of the mud the walker avoids", ring.mesh.get(), 10, Vec3<float>(1, 1, 0),
         Vec3<float>(14, 1, 0), {Vec2<float>(5, 5), Vec2<float>(10, 5)}, {}},
        {"round a corner with the mesh all round it", square.mesh.get(), 10, Vec3<float>(1, 1, 0),
         Vec3<float>(6, 9, 0), {}, {Vec3<float>(5, 5, 0)}},
        {"through a door narrower than the body", narrow.mesh.get(), 1, Vec3<float>(1, 0.1f, 0),
         Vec3<float>(9, 0.1f, 0), {}, {Vec3<float>(5, 0.3f, 0)}},
        // The leg from the wide door to the narrow one's middle passes their shared corner
        // 0.11 away wherever it crosses the wide door: that end stays at the clearance, and
        // is not moved on to twice it, away from the narrow door and back.
        {"through a wide door to a narrow one behind its corner", doors.mesh.get(), 1, Vec3<float>(3, 0.5f, 0),
         Vec3<float>(1, 4, 0), {}, {Vec3<float>(2.5f, 2, 0), Vec3<float>(2.15f, 2.15f, 0)}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SearchConfig config = walker(c.mud, true);
        config.setStraightPathClearance(clearance);
        std::unique_ptr<PathSearch> search(makePathSearch(MIDPOINT, c.mesh));
        Outcome const outcome = runSearch(*search, SearchRequest(c.start, c.goal, &config), 1000);
        ASSERT_EQ(SearchRequest::SEARCH_PATH_FOUND, outcome.state);
        std::vector<PathPoint> const& path = outcome.points;
        ASSERT_LE(3u, path.size());
        EXPECT_EQ(c.start, path.front().mPosition);
        EXPECT_EQ(c.goal, path.back().mPosition);
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            // Each bend lies on the edge it belongs to, at the edge's height there.
            Vec3<float> a;
            Vec3<float> b;
            c.mesh->getEdgeEndpoints(a, b, path[i].mNode, static_cast<uint32_t>(path[i].mEdge));
            float const t = (path[i].mPosition - a).dot(b - a) / (b - a).lengthSquared();
            EXPECT_LE(0.0f, t) << "point " << i;
            EXPECT_GE(1.0f, t) << "point " << i;
            EXPECT_NEAR(0.0f, (a + (b - a) * t - path[i].mPosition).length(), 1e-5f) << "point " << i;
        }
        if (!c.bends.empty()) {
            ASSERT_EQ(c.bends.size() + 2, path.size());
            for (size_t i = 0; i < c.bends.size(); ++i) {
                EXPECT_NEAR(0.0f, distance(c.bends[i], path[i + 1].mPosition), 1e-5f) << "bend " << i;
            }
        }
        for (Vec2<float> const& end : c.keptOff) {
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                Vec2<float> const from(path[i].mPosition.mX, path[i].mPosition.mY);
                Vec2<float> const leg = Vec2<float>(path[i + 1].mPosition.mX, path[i + 1].mPosition.mY) - from;
                float const t = std::max(0.0f, std::min(1.0f, (end - from).dot(leg) / leg.lengthSquared()));
                // Legs round a corner are chords of the circle their ends lie on: within 3 %.
                EXPECT_LE(clearance * 0.97f, (from + leg * t - end).length()) << "leg " << i;
            }
        }
    }
}

TEST(PathStraightener, LeavesAPathWhoseCorridorItCannotReadAsItIs) {
    CornerMesh corner;
    SearchConfig config = walker(1, false);
    CompiledSearchConfigPtr compiled = config.compile(corner.mesh.get());
    GlobalNodeID const a = corner.a.id();
    Vec3<float> const start(1, 1, 0);
    Vec3<float> const goal(6, 9, 0.2f);
    Vec3<float> const crossing(5, 2.5f, 0);
    struct Case {
        char const* name;
        std::vector<PathPoint> points;
        bool read;
    };
    std::vector<Case> const cases = {
        {"two points", {PathPoint(start, a, -1, 0), PathPoint(goal, corner.c.id(), -1, 9)}, true},
        {"a crossing without edge",
         {PathPoint(start, a, -1, 0), PathPoint(crossing, a, -1, 4), PathPoint(goal, a, -1, 9)},
         false},
        {"an edge beyond the node's",
         {PathPoint(start, a, -1, 0), PathPoint(crossing, a, 4, 4), PathPoint(goal, a, -1, 9)},
         false},
        {"no node",
         {PathPoint(start, a, -1, 0), PathPoint(crossing, GlobalNodeID(), 2, 4), PathPoint(goal, a, -1, 9)},
         false},
        {"a sector the mesh does not have",
         {PathPoint(start, a, -1, 0), PathPoint(crossing, GlobalNodeID(7, 0), 2, 4), PathPoint(goal, a, -1, 9)},
         false},
    };
    PathStraightener straightener;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        PathResult path(corner.mesh.get());
        path.getPoints().assign(c.points.begin(), c.points.end());
        EXPECT_EQ(c.read, straightener.straighten(path, *compiled));
        ASSERT_EQ(c.points.size(), path.getPoints().size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(c.points[i].mPosition, path.getPoints()[i].mPosition);
            EXPECT_EQ(c.points[i].mNode, path.getPoints()[i].mNode);
            EXPECT_EQ(c.points[i].mEdge, path.getPoints()[i].mEdge);
            EXPECT_EQ(c.points[i].mCost, path.getPoints()[i].mCost);
        }
    }
}

// The edge searches may cross an edge and come back over it; the line passes the nodes in
// between once, from the first visit of a node on after its last.
TEST(PathStraightener, TakesTheShortcutWhereAPathComesBackToANode) {
    CornerMesh corner;
    SearchConfig config = walker(1, false);
    CompiledSearchConfigPtr compiled = config.compile(corner.mesh.get());
    GlobalNodeID const a = corner.a.id();
    GlobalNodeID const b = corner.b.id();
    Vec3<float> const start(1, 1, 0);
    Vec3<float> const goal(6, 9, 0.2f);
    PathResult path(corner.mesh.get());
    // A into B, back into A, into B again, then into C.
    std::vector<PathPoint> const points = {
        PathPoint(start, a, -1, 0),
        PathPoint(Vec3<float>(5, 1, 0), a, 2, 4),
        PathPoint(Vec3<float>(5, 4, 0.2f), b, 0, 7.5f),
        PathPoint(Vec3<float>(5, 4.5f, 0), a, 2, 8),
        PathPoint(Vec3<float>(7.5f, 5, 0.2f), b, 1, 11),
        PathPoint(goal, corner.c.id(), -1, 15),
    };
    path.getPoints().assign(points.begin(), points.end());
    PathStraightener straightener;
    ASSERT_TRUE(straightener.straighten(path, *compiled));
    Vec3<float> const bend(5, 5, 0.2f);
    float const atBend = distance(start, Vec3<float>(5, 5, 0)) + 0.2f;
    Outcome const outcome{SearchRequest::SEARCH_PATH_FOUND, SearchRequest::FAIL_NONE,
                          std::vector<PathPoint>(path.getPoints().begin(), path.getPoints().end()), 0};
    expectPoints(outcome, {{start, a, -1, 0}, {bend, b, 1, atBend}, {goal, corner.c.id(), -1, atBend + distance(bend, goal)}});
}

namespace {

/// Length of a path seen in the mesh plane.
float planeLength(NavMeshContainer const& mesh, std::vector<PathPoint> const& points) {
    float length = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        length += (mesh.getGroundPoint(points[i].mPosition) - mesh.getGroundPoint(points[i - 1].mPosition)).length();
    }
    return length;
}

/// `point` in the plane of the mesh's x and y axes, where node corners run counter-clockwise.
Vec2<float> inPlane(NavMeshContainer const& mesh, Vec3<float> const& point) {
    return Vec2<float>(mesh.getXAxis().dot(point), mesh.getYAxis().dot(point));
}

/// How `point` (in the mesh plane) lies to node `id`: inside its polygon (with `tolerance`)
/// and within `tolerance` of its border.
struct Placement {
    bool inside;
    bool onBorder;
};

Placement place(NavMeshContainer const& mesh, GlobalNodeID id, Vec2<float> const& point, float tolerance) {
    NavMeshSector const* sector = mesh.getSector(id.getSectorID());
    NavMeshNode const& node = sector->getNode(id.getNodeIndex());
    auto toPlane = [&](uint32_t corner) { return inPlane(mesh, sector->getVertex(node.mEdges[corner].mVertexID)); };
    Placement placement{true, false};
    for (uint32_t e = 0; e < node.mNumEdges; ++e) {
        Vec2<float> const a = toPlane(e);
        Vec2<float> const b = toPlane(e + 1 < node.mNumEdges ? e + 1 : 0);
        Vec2<float> const along = b - a;
        float const length = along.length();
        // Corners run counter-clockwise: inside is left of every edge.
        placement.inside = placement.inside && along.cross(point - a) >= -tolerance * length;
        float const t = std::max(0.0f, std::min(1.0f, (point - a).dot(along) / (length * length)));
        placement.onBorder = placement.onBorder || (a + along * t - point).length() <= tolerance;
    }
    return placement;
}

class StraightPathsOnScenes : public ::testing::TestWithParam<char const*> {};

// Whether the ray trace walks the leg from `from` (leaving through `node`) to `to`, whose
// length in the plane is `planeLeg`, for the configuration's agents: to its end, or `inset`
// short of it, as a ray that ends right on a mesh corner may stop a rounding short of it at a
// border that ends there. The point short of it lies on the line between the corners, which
// is off the ground where the leg steps at its end: only the corner itself shows that.
bool walksLeg(NavMeshRayTrace& tracer, PathPoint const& from, PathPoint const& to, GlobalNodeID node, float planeLeg,
              float inset, float clearance, CompiledSearchConfig const& config) {
    Vec3<float> const leg = to.mPosition - from.mPosition;
    Vec3<float> const end = planeLeg > 2 * inset ? to.mPosition - leg * (inset / planeLeg) : to.mPosition;
    for (Vec3<float> const& target : {to.mPosition, end}) {
        tracer.forgetLastTrace();
        if (tracer.traceRay(from.mPosition, node, target, clearance, config.getSmallestJumpHeight(),
                            config.getSmallestFallHeight())) {
            return true;
        }
    }
    return false;
}

}  // namespace

// On a built scene, for random pairs and every search: the straightened path keeps start
// and goal, never leaves the nodes the search chose (points along each leg lie on them), and
// each leg is walkable by ray trace for the configuration's agents. Pulled exactly tight, it
// bends only at mesh corners and is no longer in the plane than the path the search found;
// but a ray run exactly along node borders, as such a leg hugging a straight stretch of the
// corridor's border does, may slip into the nodes beside it and stop there; such a leg is on
// the corridor all the same. Kept a body's radius off the border's corners, it bends on the
// edges it crosses, and every leg is walkable.
TEST_P(StraightPathsOnScenes, EveryLegStaysOnTheCorridorAndExactPathsGrowNoLonger) {
    VESK_SKIP_WITHOUT_SCENES();
    SceneMesh scene;
    ASSERT_TRUE(loadSceneMesh(scenePath(std::string(GetParam()) + ".wrl"), scene));
    MeshPtr mesh = buildSceneMesh(scene);
    ASSERT_NE(nullptr, mesh);
    SearchConfig config;
    config.addCharacter(CharacterConfig("human"));
    CompiledSearchConfigPtr const off = config.compile(mesh.get());
    config.setStraightPaths(true);
    CompiledSearchConfigPtr const exact = config.compile(mesh.get());
    config.setStraightPathClearance(0.4f);
    CompiledSearchConfigPtr const kept = config.compile(mesh.get());
    float const clearance = mesh->getHeightClassHeight(exact->getLowestHeightClass());

    std::vector<GlobalNodeID> nodes;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh->getSector(s);
        for (uint32_t i = 0; sector != nullptr && i < sector->getNumNodes(); ++i) {
            if (sector->getNode(i).mNumEdges >= 3) {
                nodes.push_back(GlobalNodeID(s, i));
            }
        }
    }
    ASSERT_FALSE(nodes.empty());
    std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
    auto middleOf = [&](GlobalNodeID id) {
        return mesh->getSector(id.getSectorID())->getNodeMiddlePoint(id.getNodeIndex());
    };
    NavMeshRayTrace tracer(mesh.get());
    PathStraightener straightener;
    for (CompiledSearchConfigPtr const& on : {exact, kept}) {
        bool const atCorners = on->getStraightPathClearance() == 0.0f;
        SCOPED_TRACE(atCorners ? "exact" : "kept off the border's corners");
        std::mt19937 random(97);  // the same pairs each time
        int found = 0;
        int bent = 0;
        for (Strategy strategy : {MIDPOINT, POLY_EDGE, SUBDIVISION}) {
            std::unique_ptr<PathSearch> search(makePathSearch(strategy, mesh.get(), 0.6f));
            for (int pair = 0; pair < 40; ++pair) {
                Vec3<float> const start = middleOf(nodes[pick(random)]);
                Vec3<float> const goal = middleOf(nodes[pick(random)]);
                Outcome const crooked = runSearch(*search, SearchRequest(start, goal, off), 0xFFFFFFFFu);
                Outcome straight = runSearch(*search, SearchRequest(start, goal, on), 0xFFFFFFFFu);
                ASSERT_EQ(crooked.state, straight.state);
                if (crooked.state != SearchRequest::SEARCH_PATH_FOUND) {
                    continue;
                }
                if (strategy == MIDPOINT) {
                    // With the switch the midpoint search picks a corridor of its own
                    // (MidpointStraightPathsOnScenes): the path it finds without it is pulled
                    // here, as a host straightens a path it holds.
                    PathResult held(mesh.get());
                    held.getPoints().assign(crooked.points.begin(), crooked.points.end());
                    ASSERT_TRUE(straightener.straighten(held, *on));
                    straight.points.assign(held.getPoints().begin(), held.getPoints().end());
                }
                ++found;
                SCOPED_TRACE(strategyName(strategy) + " pair " + std::to_string(pair));
                std::vector<PathPoint> const& path = straight.points;
                ASSERT_LE(path.size(), crooked.points.size());
                EXPECT_EQ(start, path.front().mPosition);
                EXPECT_EQ(goal, path.back().mPosition);
                float const before = planeLength(*mesh, crooked.points);
                if (atCorners) {
                    EXPECT_LE(planeLength(*mesh, path), before * (1 + 1e-5f) + 1e-4f);
                }
                bent += path.size() > 2 ? 1 : 0;
                for (size_t i = 1; i + 1 < path.size(); ++i) {
                    Vec3<float> a;
                    Vec3<float> b;
                    mesh->getEdgeEndpoints(a, b, path[i].mNode, static_cast<uint32_t>(path[i].mEdge));
                    if (atCorners) {
                        EXPECT_TRUE(path[i].mPosition == a || path[i].mPosition == b)
                            << "point " << i << " is no corner";
                    } else {
                        float const t = (path[i].mPosition - a).dot(b - a) / (b - a).lengthSquared();
                        EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << "point " << i << " is off its edge";
                        EXPECT_GT(1e-3f, distance(a + (b - a) * t, path[i].mPosition))
                            << "point " << i << " is off its edge";
                    }
                }

                std::set<GlobalNodeID> corridor;
                for (PathPoint const& point : crooked.points) {
                    corridor.insert(point.mNode);
                }
                for (size_t i = 0; i + 1 < path.size(); ++i) {
                    Vec2<float> const from = inPlane(*mesh, path[i].mPosition);
                    Vec2<float> const to = inPlane(*mesh, path[i + 1].mPosition);
                    // The line may pass an edge end by a rounding allowance (a 256th of a cube, or
                    // float steps far from the origin) before it bends there.
                    float const tolerance =
                        std::max(mesh->getCubeSize() / 128, 4 * mesh->getPointTolerance(path[i].mPosition));
                    bool alongBorders = true;
                    // Samples a fifth of a cube apart: no node is that narrow.
                    int const samples = 2 + static_cast<int>((to - from).length() / (mesh->getCubeSize() * 0.2f));
                    for (int k = 1; k < samples; ++k) {
                        Vec2<float> const sample = from + (to - from) * (static_cast<float>(k) / samples);
                        bool inside = false;
                        bool onBorder = false;
                        for (GlobalNodeID id : corridor) {
                            Placement const placement = place(*mesh, id, sample, tolerance);
                            inside = inside || placement.inside;
                            onBorder = onBorder || placement.onBorder;
                        }
                        EXPECT_TRUE(inside) << "leg " << i << " leaves the corridor at " << k << "/" << samples;
                        alongBorders = alongBorders && onBorder;
                    }
                    // A leg leaves a corner into the node across the corner's edge.
                    GlobalNodeID node = path[i].mNode;
                    if (path[i].mEdge >= 0) {
                        NavMeshNode const& corner = mesh->getSector(node.getSectorID())->getNode(node.getNodeIndex());
                        node = corner.mEdges[path[i].mEdge].mNeighbour;
                    }
                    // The trace ends on the next corner, where the leg may step onto a lower or
                    // higher node right at its end; or, as a ray that ends right on a mesh corner
                    // may stop a rounding short of it at a border that ends there, a little short
                    // of that corner (a millimetre, or a few float steps far from the origin). The
                    // point short of it lies on the line between the corners, which is off the
                    // ground where the leg steps at its end: only the corner itself shows that.
                    bool const walked = walksLeg(tracer, path[i], path[i + 1], node, (to - from).length(),
                                                 std::max(0.001f, tolerance), clearance, *on);
                    EXPECT_TRUE(walked || (atCorners && alongBorders)) << "leg " << i;
                }
            }
        }
        EXPECT_GT(found, 30);
        EXPECT_GT(bent, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Vrml2, StraightPathsOnScenes, ::testing::Values("dungeon", "undulating"),
                         [](::testing::TestParamInfo<char const*> const& info) { return std::string(info.param); });

namespace {

class MidpointStraightPathsOnScenes : public ::testing::TestWithParam<char const*> {};

// Whether `point` lies within `tolerance` of an edge of `id` that leads nowhere (the mesh's
// border), seen from above.
bool onBorder(NavMeshContainer const& mesh, GlobalNodeID id, Vec2<float> const& point, float tolerance) {
    NavMeshNode const& node = mesh.getSector(id.getSectorID())->getNode(id.getNodeIndex());
    for (uint32_t e = 0; e < node.mNumEdges; ++e) {
        if (node.mEdges[e].mNeighbour.isValid()) {
            continue;
        }
        Vec3<float> a;
        Vec3<float> b;
        mesh.getEdgeEndpoints(a, b, id, e);
        Vec2<float> const from = inPlane(mesh, a);
        Vec2<float> const along = inPlane(mesh, b) - from;
        float const t = std::max(0.0f, std::min(1.0f, (point - from).dot(along) / along.lengthSquared()));
        if ((from + along * t - point).length() <= tolerance) {
            return true;
        }
    }
    return false;
}

}  // namespace

// On the coarse mesh of a scene, whose nodes are large, for random connected pairs: with the
// switch the midpoint search finds a path wherever it finds one without, keeps start and
// goal, bends only at mesh corners (exact) or on the edges it crosses (kept off the border's
// corners), seen from above (a bend takes the ground of its node's height detail); every leg
// is walkable by ray trace (an exact one may stop on the mesh's border it runs along, as on
// the terraced scenes); and its paths are in sum no longer in the plane than those pulled
// tight through the corridors it finds without the switch, and shorter on rolling ground.
TEST_P(MidpointStraightPathsOnScenes, FindEveryPathAndPullTighterThanThroughMiddlePointCorridors) {
    VESK_SKIP_WITHOUT_SCENES();
    SceneMesh scene;
    ASSERT_TRUE(loadSceneMesh(scenePath(std::string(GetParam()) + ".wrl"), scene));
    SlopeClassifier classifier;
    MeshPtr mesh = buildSceneMesh(scene, SCENE_CUBE_SIZE, classifier, true);
    ASSERT_NE(nullptr, mesh);
    SearchConfig config;
    config.addCharacter(CharacterConfig("human"));
    CompiledSearchConfigPtr const off = config.compile(mesh.get());
    config.setStraightPaths(true);
    CompiledSearchConfigPtr const exact = config.compile(mesh.get());
    config.setStraightPathClearance(0.4f);
    CompiledSearchConfigPtr const kept = config.compile(mesh.get());

    std::vector<GlobalNodeID> nodes;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh->getSector(s);
        for (uint32_t i = 0; sector != nullptr && i < sector->getNumNodes(); ++i) {
            if (sector->getNode(i).mNumEdges >= 3) {
                nodes.push_back(GlobalNodeID(s, i));
            }
        }
    }
    ASSERT_FALSE(nodes.empty());
    std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
    auto middleOf = [&](GlobalNodeID id) {
        return mesh->getSector(id.getSectorID())->getNodeMiddlePoint(id.getNodeIndex());
    };
    MidpointPathSearch search(mesh.get());
    PathStraightener straightener;
    NavMeshRayTrace tracer(mesh.get());
    float const clearance = mesh->getHeightClassHeight(exact->getLowestHeightClass());
    bool const rolling = std::string(GetParam()) == "undulating";
    for (CompiledSearchConfigPtr const& on : {exact, kept}) {
        bool const atCorners = on->getStraightPathClearance() == 0.0f;
        SCOPED_TRACE(atCorners ? "exact" : "kept off the border's corners");
        std::mt19937 random(97);
        int found = 0;
        double straightSum = 0;
        double throughMiddlesSum = 0;
        for (int pair = 0; pair < 400 && found < 40; ++pair) {
            SCOPED_TRACE("pair " + std::to_string(pair));
            Vec3<float> const start = middleOf(nodes[pick(random)]);
            Vec3<float> const goal = middleOf(nodes[pick(random)]);
            Outcome const crooked = runSearch(search, SearchRequest(start, goal, off), 0xFFFFFFFFu);
            Outcome const straight = runSearch(search, SearchRequest(start, goal, on), 0xFFFFFFFFu);
            ASSERT_EQ(crooked.state, straight.state);
            if (crooked.state != SearchRequest::SEARCH_PATH_FOUND) {
                continue;
            }
            ++found;
            PathResult held(mesh.get());
            held.getPoints().assign(crooked.points.begin(), crooked.points.end());
            ASSERT_TRUE(straightener.straighten(held, *on));
            std::vector<PathPoint> const& path = straight.points;
            EXPECT_EQ(start, path.front().mPosition);
            EXPECT_EQ(goal, path.back().mPosition);
            straightSum += planeLength(*mesh, path);
            throughMiddlesSum += planeLength(*mesh, std::vector<PathPoint>(held.getPoints().begin(), held.getPoints().end()));
            for (size_t i = 1; i + 1 < path.size(); ++i) {
                Vec3<float> a;
                Vec3<float> b;
                mesh->getEdgeEndpoints(a, b, path[i].mNode, static_cast<uint32_t>(path[i].mEdge));
                Vec2<float> const from = inPlane(*mesh, a);
                Vec2<float> const along = inPlane(*mesh, b) - from;
                Vec2<float> const point = inPlane(*mesh, path[i].mPosition);
                float const t = (point - from).dot(along) / along.lengthSquared();
                EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << "point " << i << " is off its edge";
                EXPECT_GT(1e-3f, (from + along * t - point).length()) << "point " << i << " is off its edge";
                EXPECT_TRUE(!atCorners || point == from || point == inPlane(*mesh, b)) << "point " << i << " is no corner";
            }
            for (size_t i = 0; i + 1 < path.size(); ++i) {
                GlobalNodeID node = path[i].mNode;
                if (path[i].mEdge >= 0) {
                    NavMeshNode const& corner = mesh->getSector(node.getSectorID())->getNode(node.getNodeIndex());
                    node = corner.mEdges[path[i].mEdge].mNeighbour;
                }
                // As on the terraced scenes: the end, or a millimetre short of it.
                Vec3<float> const leg = path[i + 1].mPosition - path[i].mPosition;
                float const planeLeg = (inPlane(*mesh, path[i + 1].mPosition) - inPlane(*mesh, path[i].mPosition)).length();
                float const inset = std::max(0.001f, 4 * mesh->getPointTolerance(path[i].mPosition));
                bool walked = walksLeg(tracer, path[i], path[i + 1], node, planeLeg, inset, clearance, *on);
                if (!walked && atCorners) {
                    // An exact leg may hug a straight stretch of the mesh's border, where the
                    // ray slips across the border's line and stops: it must stop on that border.
                    tracer.forgetLastTrace();
                    tracer.storeCrossedNodes(true);
                    float const reached = tracer.traceRay(path[i].mPosition, node, leg, 1.0f, clearance,
                                                          on->getSmallestJumpHeight(), on->getSmallestFallHeight());
                    tracer.storeCrossedNodes(false);
                    ASSERT_FALSE(tracer.getCrossedNodes().empty());
                    walked = onBorder(*mesh, tracer.getCrossedNodes().back(),
                                      inPlane(*mesh, path[i].mPosition + leg * reached), inset);
                }
                EXPECT_TRUE(walked) << "leg " << i << " stops under the ray trace";
            }
        }
        EXPECT_EQ(40, found);
        EXPECT_LE(straightSum, throughMiddlesSum * (1 + 1e-5));
        if (rolling) {
            EXPECT_LT(straightSum, throughMiddlesSum * 0.97);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Vrml2, MidpointStraightPathsOnScenes, ::testing::Values("dungeon", "undulating"),
                         [](::testing::TestParamInfo<char const*> const& info) { return std::string(info.param); });
