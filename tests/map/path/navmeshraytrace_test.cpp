#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshSector;
using namespace VESK::Map::Path;
using VeskTest::SmallMesh;

namespace {

// Limits that stop nothing on the small mesh.
constexpr float NO_CLEARANCE = 0.0f;
constexpr float ANY_STEP = 10.0f;

Vec3<float> const IN_A(2.5f, 2.5f, 0.0f);
Vec3<float> const IN_B(7.5f, 2.5f, 0.0f);
Vec3<float> const IN_D(17.5f, 2.5f, 0.5f);
Vec3<float> const EAST(1.0f, 0.0f, 0.0f);
Vec3<float> const WEST(-1.0f, 0.0f, 0.0f);

std::vector<uint32_t> crossed(NavMeshRayTrace const& trace) {
    return std::vector<uint32_t>(trace.getCrossedNodes().begin(), trace.getCrossedNodes().end());
}

/// The last node the last trace accepted; INVALID_NODEID when it accepted none.
uint32_t lastCrossed(NavMeshRayTrace const& trace) {
    return trace.getCrossedNodes().empty() ? GlobalNodeID::INVALID_NODEID : uint32_t(trace.getCrossedNodes().back());
}

struct RayTrace : ::testing::Test {
    RayTrace() : trace(mesh.container) { trace.storeCrossedNodes(true); }

    /// Runs `body` with sector 1 taken out of the mesh, as if it were not loaded.
    template <class Body>
    void withSecondSectorUnloaded(Body body) {
        NavMeshSector* second = mesh.container->getSector(1);
        mesh.container->setSector(1, nullptr);
        body();
        mesh.container->setSector(1, second);
    }

    SmallMesh mesh;
    NavMeshRayTrace trace;
};

}  // namespace

// Eastward from A: A and C are ground, B and D mud; B has clearance 1.0, the others 2.0;
// D lies 0.5 higher than C.
TEST_F(RayTrace, StopsAtTheFirstNodeThatFailsATest) {
    struct Case {
        char const* name;
        Vec3<float> start;
        Vec3<float> direction;
        float clearance;
        float maxStepUp;
        float maxStepDown;
        float reached;
        std::vector<uint32_t> nodes;
    };
    uint32_t const a = SmallMesh::A.id(), b = SmallMesh::B.id(), c = SmallMesh::C.id(), d = SmallMesh::D.id();
    Case const cases[] = {
        {"ends inside the start node", IN_A, EAST, NO_CLEARANCE, ANY_STEP, ANY_STEP, 1.0f, {a}},
        {"leaves the mesh at its border", IN_A, EAST * 30.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP, 17.5f, {a, b, c, d}},
        {"clearance above B's", IN_A, EAST * 30.0f, 1.5f, ANY_STEP, ANY_STEP, 2.5f, {a}},
        {"step up just too high", IN_A, EAST * 30.0f, NO_CLEARANCE, 0.49f, ANY_STEP, 12.5f, {a, b, c}},
        {"step up of exactly the limit", IN_A, EAST * 30.0f, NO_CLEARANCE, 0.5f, ANY_STEP, 17.5f, {a, b, c, d}},
        {"step down just too deep", IN_D, WEST * 30.0f, NO_CLEARANCE, ANY_STEP, 0.49f, 2.5f, {d}},
        {"step down of exactly the limit", IN_D, WEST * 30.0f, NO_CLEARANCE, ANY_STEP, 0.5f, 17.5f, {d, c, b, a}},
        {"start node fails", IN_B, EAST, 1.5f, ANY_STEP, ANY_STEP, 0.0f, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reached, trace.traceRay(c.start, c.direction, -1.0f, c.clearance, c.maxStepUp, c.maxStepDown));
        EXPECT_EQ(c.nodes, crossed(trace));
    }

    withSecondSectorUnloaded([&] {
        EXPECT_EQ(7.5f, trace.traceRay(IN_A, EAST * 30.0f, -1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
        EXPECT_EQ((std::vector<uint32_t>{a, b}), crossed(trace));
    });

    NavMeshRayTrace groundOnly(mesh.container);
    groundOnly.addWalkableSurface(SmallMesh::GROUND);
    EXPECT_EQ(2.5f, groundOnly.traceRay(IN_A, EAST, 30.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ(0.0f, groundOnly.traceRay(IN_B, EAST, 30.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_TRUE(crossed(groundOnly).empty());  // not recorded unless asked for
}

TEST_F(RayTrace, WeighsEachStretchWithTheCostFunction) {
    SearchConfig config;
    CharacterConfig child("child");
    child.setSurfaceCostFactor("mud", 3.0f);
    config.addCharacter(child);
    trace.setCostFunc(config.compile(mesh.container));

    // 2.5 in A, 5 in B (mud), 5 in C, 2.5 in D (mud), ending at x = 17.5.
    EXPECT_EQ(15.0f, trace.traceRay(IN_A, EAST * 15.0f, -1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ(2.5f + 15.0f + 5.0f + 7.5f, trace.getCost());
    EXPECT_EQ(0.5f, trace.getRayEndPosHeight());

    // A length other than -1 counts in lengths of the unnormalised direction: 3 x 2 = 6 from
    // x = 2.5, of which 1.25 x 2 in A and the rest in B.
    EXPECT_EQ(3.0f, trace.traceRay(IN_A, EAST * 2.0f, 3.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ(1.25f + 1.75f * 3.0f, trace.getCost());

    trace.setCostFunc(CompiledSearchConfigPtr());
    trace.traceRay(IN_A, EAST * 15.0f, -1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP);
    EXPECT_EQ(0.0f, trace.getCost());
}

TEST_F(RayTrace, WalksToAPointOnlyWhenItArrivesInsideTheEndNode) {
    EXPECT_TRUE(trace.traceRay(IN_A, Vec3<float>(12.5f, 4.0f, 0.0f), NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_TRUE(trace.traceRay(IN_A, Vec3<float>(4.0f, 1.0f, 0.0f), NO_CLEARANCE, ANY_STEP, ANY_STEP));
    // Reached in the plane, but far above the node's clearance band.
    EXPECT_FALSE(trace.traceRay(IN_A, Vec3<float>(12.5f, 2.5f, 3.0f), NO_CLEARANCE, ANY_STEP, ANY_STEP));
    // Off the mesh, and stopped on the way.
    EXPECT_FALSE(trace.traceRay(IN_A, Vec3<float>(25.0f, 2.5f, 0.0f), NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_FALSE(trace.traceRay(IN_A, Vec3<float>(12.5f, 2.5f, 0.0f), 1.5f, ANY_STEP, ANY_STEP));
    // A start off the mesh cannot start.
    EXPECT_FALSE(trace.traceRay(Vec3<float>(2.5f, 6.0f, 0.0f), IN_A, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    // With a start node given.
    EXPECT_TRUE(trace.traceRay(IN_B, SmallMesh::B.id(), IN_A, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    // No way at all: there without moving (the edges are not crossed, and say so), but not
    // where the start node itself is too low.
    EXPECT_TRUE(trace.traceRay(IN_B, IN_B, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ(4u, VeskTest::takeAssertions().size());
    EXPECT_FALSE(trace.traceRay(IN_B, IN_B, 1.5f, ANY_STEP, ANY_STEP));
}

TEST_F(RayTrace, AFailedStartLeavesThePreviousTraceInPlace) {
    trace.setCostFunc(SearchConfig().compile(mesh.container));
    EXPECT_EQ(17.5f, trace.traceRay(IN_A, EAST, 30.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    std::vector<uint32_t> nodes = crossed(trace);

    EXPECT_EQ(-1.0f, trace.traceRay(Vec3<float>(50.0f, 50.0f, 0.0f), EAST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ(-1.0f, trace.traceRay(Vec3<float>(2.5f, 6.0f, 0.0f), EAST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    withSecondSectorUnloaded([&] {
        EXPECT_EQ(-1.0f, trace.traceRay(IN_D, SmallMesh::D.id(), WEST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    });
    // A length below 0 but -1.0, or NaN, cannot be walked: answered as such it would read as
    // "cannot start" (-0.5 walked backwards, say) or as a distance.
    for (float length :
         {-0.5f, -2.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(-1.0f, trace.traceRay(IN_A, EAST, length, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    }
    EXPECT_EQ(17.5f, trace.getCost());
    EXPECT_EQ(nodes, crossed(trace));
    EXPECT_EQ(0.5f, trace.getRayEndPosHeight());
}

TEST_F(RayTrace, AnUnchangedStartKeepsItsNodeWhileThatIsLoaded) {
    // The first trace from B's middle names A as its start node; the next one from there,
    // naming B, still starts in A.
    trace.traceRay(IN_B, SmallMesh::A.id(), EAST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP);
    EXPECT_EQ((std::vector<uint32_t>{SmallMesh::A.id()}), crossed(trace));
    trace.traceRay(IN_B, SmallMesh::B.id(), EAST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP);
    EXPECT_EQ((std::vector<uint32_t>{SmallMesh::A.id()}), crossed(trace));

    // A start over a sector that is not loaded finds no node; once the sector is back, the
    // same start finds one.
    withSecondSectorUnloaded(
        [&] { EXPECT_EQ(-1.0f, trace.traceRay(IN_D, WEST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP)); });
    EXPECT_EQ(1.0f, trace.traceRay(IN_D, WEST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ((std::vector<uint32_t>{SmallMesh::D.id()}), crossed(trace));
    // ... and when its node's sector goes, the start cannot start any more.
    withSecondSectorUnloaded(
        [&] { EXPECT_EQ(-1.0f, trace.traceRay(IN_D, WEST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP)); });
}

TEST_F(RayTrace, AForgottenTraceLeavesNeitherItsStartNodeNorItsResults) {
    trace.setCostFunc(SearchConfig().compile(mesh.container));
    trace.traceRay(IN_B, SmallMesh::A.id(), EAST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP);
    trace.forgetLastTrace();
    EXPECT_EQ(0.0f, trace.getCost());
    EXPECT_EQ(FLT_MAX, trace.getRayEndPosHeight());
    EXPECT_TRUE(crossed(trace).empty());

    // The same start now takes the node it names; the cost function and recording stay.
    EXPECT_EQ(1.0f, trace.traceRay(IN_B, SmallMesh::B.id(), EAST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ((std::vector<uint32_t>{SmallMesh::B.id()}), crossed(trace));
    EXPECT_EQ(1.0f, trace.getCost());

    // A start that cannot start after forgetting leaves the results of a new tracer.
    trace.forgetLastTrace();
    EXPECT_EQ(-1.0f, trace.traceRay(Vec3<float>(50.0f, 50.0f, 0.0f), EAST, 1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ(0.0f, trace.getCost());
    EXPECT_EQ(FLT_MAX, trace.getRayEndPosHeight());
}

TEST_F(RayTrace, ADirectionWithoutPlaneComponentGoesNowhere) {
    EXPECT_EQ(0.0f, trace.traceRay(IN_A, Vec3<float>(0.0f, 0.0f, 1.0f), -1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    std::vector<std::string> assertions = VeskTest::takeAssertions();
    ASSERT_EQ(4u, assertions.size());  // one per edge of A
    EXPECT_NE(std::string::npos, assertions[0].find("direction is of length zero"));
}

TEST(RayTraceNearTheBorder, AStartAFloatStepBeyondItsNodeLeavesItThroughTheBorderItLiesOn) {
    // Far from the origin, A and B linked across a crack of two float steps. A move that ended
    // in the crack has A as its node (searchNode's nearest); from there the way on into B
    // leaves A through the border behind the start, which counts as at distance 0.
    float const left = 5001.0f;
    float const right = std::nextafter(std::nextafter(left, 6000.0f), 6000.0f);
    VeskTest::HandMeshBuilder builder(
        VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(4990, 0), VESK::Common::Math::Vec2<float>(5030, 10)),
        10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    VeskTest::MeshNode const a = builder.addNode(1, VeskTest::rectangle(5000, 0, left, 1, 0), 0, 0);
    VeskTest::MeshNode const b = builder.addNode(1, VeskTest::rectangle(right, 0, 5002, 1, 0), 0, 0);
    builder.link(a, 2, b, 0);
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(builder.build());
    Vec3<float> const inCrack(std::nextafter(left, 6000.0f), 0.5f, 0.0f);
    ASSERT_EQ(a.id(), mesh->searchNode(inCrack));

    NavMeshRayTrace trace(mesh.get());
    trace.storeCrossedNodes(true);
    EXPECT_FLOAT_EQ(0.5f, trace.traceRay(inCrack, a.id(), EAST, 0.5f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_EQ((std::vector<uint32_t>{a.id(), b.id()}), crossed(trace));
    // The way back into A is a way through A as ever; beyond A's far side the mesh ends.
    trace.forgetLastTrace();
    EXPECT_FLOAT_EQ(0.5f, trace.traceRay(inCrack, a.id(), WEST, 0.5f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    EXPECT_TRUE(trace.traceRay(inCrack, a.id(), Vec3<float>(5001.5f, 0.5f, 0), NO_CLEARANCE, ANY_STEP, ANY_STEP));
}

// A stair of two nodes, +z up, cube 0.25 (so a node's band reaches 0.5 below its ground):
// U at 1.0 over [0, 1] x [0, 1], L at 0.1 over [1, 2] x [0, 1], linked across x = 1. A path
// corner on that border takes the lower node's height; the ray reaches it still in U, and
// must step down into L there.
TEST(RayTraceOntoAStair, AnEndOnTheBorderAtTheLowerNodesHeightIsReachedByTheStepDown) {
    VeskTest::HandMeshBuilder builder(
        VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(0, 0), VESK::Common::Math::Vec2<float>(1.9f, 0.9f)),
        0.25f);
    builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    VeskTest::MeshNode const upper = builder.addNode(0, VeskTest::rectangle(0, 0, 1, 1, 1.0f), 0, 0);
    VeskTest::MeshNode const lower = builder.addNode(0, VeskTest::rectangle(1, 0, 2, 1, 0.1f), 0, 0);
    builder.link(upper, 2, lower, 0);
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(builder.build());
    Vec3<float> const start(0.5f, 0.5f, 1.0f);
    struct Case {
        char const* name;
        Vec3<float> end;
        float maxStepDown;
        bool walks;
        std::vector<uint32_t> nodes;
    };
    Case const cases[] = {
        {"border midpoint, lower height", Vec3<float>(1, 0.5f, 0.1f), 0.9f, true, {upper.id(), lower.id()}},
        {"border corner, lower height", Vec3<float>(1, 1, 0.1f), 0.9f, true, {upper.id(), lower.id()}},
        {"border midpoint, upper height", Vec3<float>(1, 0.5f, 1.0f), 0.9f, true, {upper.id()}},
        {"the fall too deep", Vec3<float>(1, 0.5f, 0.1f), 0.8f, false, {upper.id()}},
        {"short of the border", Vec3<float>(0.9f, 0.5f, 0.1f), 0.9f, false, {upper.id()}},
        {"into the lower node", Vec3<float>(1.5f, 0.5f, 0.1f), 0.9f, true, {upper.id(), lower.id()}},
    };
    NavMeshRayTrace trace(mesh.get());
    trace.storeCrossedNodes(true);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        trace.forgetLastTrace();
        EXPECT_EQ(c.walks, trace.traceRay(start, upper.id(), c.end, NO_CLEARANCE, ANY_STEP, c.maxStepDown));
        EXPECT_EQ(c.nodes, crossed(trace));
        EXPECT_FLOAT_EQ(c.nodes.size() == 2 ? 0.1f : 1.0f, trace.getRayEndPosHeight());
    }
}

// Four nodes meet at one corner across a sector border, far from the origin, as the mesh build
// leaves them: each sector keeps its own copy of the corner, and the east sector's lies one
// float step east of the west sector's. Seen from above (x to the right, y up):
//
//     y=6  +---------+  +---------+
//          | WEST_HI |  | EAST_HI |
//     y=5  +---------+  +---------+        the corner: x = 5000 in sector 0,
//          | WEST_LO |  | EAST_LO |                    the next float up in sector 1
//     y=4  +---------+  +---------+
//          4995   5000  5000+     5005
//
// A walker that stands on the corner, whichever node it is taken to stand in, and heads into
// any of the four may enter a node on the other side by its corner and miss that node by the
// float step; it must go on into the node it heads for.
TEST(RayTraceAtASharedCorner, LeavesACornerWhoseCopiesInTwoSectorsAreAFloatStepApart) {
    float const west = 5000.0f;
    float const east = std::nextafter(west, 6000.0f);
    VeskTest::HandMeshBuilder builder(
        VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(4990, 0), VESK::Common::Math::Vec2<float>(5010, 10)),
        10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    VeskTest::MeshNode const westLow = builder.addNode(0, VeskTest::rectangle(4995, 4, west, 5, 0), 0, 0);
    VeskTest::MeshNode const westHigh = builder.addNode(0, VeskTest::rectangle(4995, 5, west, 6, 0), 0, 0);
    VeskTest::MeshNode const eastLow = builder.addNode(1, VeskTest::rectangle(east, 4, 5005, 5, 0), 0, 0);
    VeskTest::MeshNode const eastHigh = builder.addNode(1, VeskTest::rectangle(east, 5, 5005, 6, 0), 0, 0);
    builder.link(westLow, 1, westHigh, 3);
    builder.link(eastLow, 1, eastHigh, 3);
    builder.link(westLow, 2, eastLow, 0);
    builder.link(westHigh, 2, eastHigh, 0);
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(builder.build());
    VeskTest::MeshNode const nodes[] = {westLow, westHigh, eastLow, eastHigh};

    // Rays that graze the corner: steep enough to leave the row or column they start beside,
    // flat enough to pass the other copy within a float step.
    struct Heading {
        float dx, dy;
        VeskTest::MeshNode target;
    };
    Heading const headings[] = {
        {1.0f, 0.05f, eastHigh}, {1.0f, -0.05f, eastLow}, {-1.0f, 0.05f, westHigh}, {-1.0f, -0.05f, westLow},
        {0.05f, 1.0f, eastHigh}, {0.05f, -1.0f, eastLow}, {-0.05f, 1.0f, westHigh}, {-0.05f, -1.0f, westLow},
    };
    NavMeshRayTrace trace(mesh.get());
    trace.storeCrossedNodes(true);
    for (float cornerX : {west, east}) {
        Vec3<float> const corner(cornerX, 5.0f, 0.0f);
        for (Heading const& h : headings) {
            Vec3<float> const end(cornerX + 0.8f * h.dx, 5.0f + 0.8f * h.dy, 0.0f);
            // From the corner, whichever of the four is taken as its node.
            for (VeskTest::MeshNode const& start : nodes) {
                SCOPED_TRACE(::testing::Message() << "from the corner at x " << (cornerX == west ? "west" : "east")
                                                  << " in node " << start.sector << ":" << start.node
                                                  << " heading (" << h.dx << ", " << h.dy << ")");
                trace.forgetLastTrace();
                EXPECT_TRUE(trace.traceRay(corner, start.id(), end, NO_CLEARANCE, ANY_STEP, ANY_STEP));
                EXPECT_EQ(uint32_t(h.target.id()), lastCrossed(trace));
            }
        }
    }
}

// Two nodes meet along y = 1 from x = 1 to 3, and a hole lies west of the corner C = (1, 1)
// between P's border (1, 1)-(0, 2) and Q's (0, 0.9)-(1, 1). Seen from above (+z up):
//
//     y=2  +------------+
//           \     P     |          P's first edge is its border at C, Q's too: a ray
//     hole   C----------+ y=1      from C crosses that edge and the linked one both at
//     y=0.9 /     Q     |          the start, and must take the linked one when it heads
//     y=0  +------------+          into the other node.
//          0    1       3
//
// A body a move left on C (in P, say) heads into Q past the corner's other side.
TEST(RayTraceAtAShoreCorner, LeavesACornerWhereTheMeshEndsThroughTheEdgeThatLeadsOn) {
    VeskTest::HandMeshBuilder builder(
        VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(0, 0), VESK::Common::Math::Vec2<float>(3, 2)),
        10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    VeskTest::MeshNode const p = builder.addNode(
        0, {Vec3<float>(1, 1, 0), Vec3<float>(0, 2, 0), Vec3<float>(3, 2, 0), Vec3<float>(3, 1, 0)}, 0, 0);
    VeskTest::MeshNode const q = builder.addNode(0,
                                                 {Vec3<float>(0, 0.9f, 0), Vec3<float>(1, 1, 0), Vec3<float>(3, 1, 0),
                                                  Vec3<float>(3, 0, 0), Vec3<float>(0, 0, 0)},
                                                 0, 0);
    builder.link(p, 3, q, 1);
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(builder.build());
    Vec3<float> const corner(1, 1, 0);
    struct Case {
        char const* name;
        VeskTest::MeshNode start;
        Vec3<float> end;
        bool walks;
        uint32_t last;  ///< the node the ray ends in; INVALID_NODEID: it stops on the corner
    };
    Case const cases[] = {
        {"from P past the corner into Q", p, Vec3<float>(0.5f, 0.5f, 0), true, q.id()},
        {"from P straight across into Q", p, Vec3<float>(2, 0.5f, 0), true, q.id()},
        {"from P into P", p, Vec3<float>(1.5f, 1.8f, 0), true, p.id()},
        {"from P into the hole", p, Vec3<float>(0.3f, 1.3f, 0), false, GlobalNodeID::INVALID_NODEID},
        {"from Q past the corner into P", q, Vec3<float>(0.6f, 1.8f, 0), true, p.id()},
        {"from Q into Q", q, Vec3<float>(0.5f, 0.5f, 0), true, q.id()},
        {"from Q into the hole", q, Vec3<float>(0.3f, 1.3f, 0), false, GlobalNodeID::INVALID_NODEID},
    };
    NavMeshRayTrace trace(mesh.get());
    trace.storeCrossedNodes(true);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        trace.forgetLastTrace();
        EXPECT_EQ(c.walks, trace.traceRay(corner, c.start.id(), c.end, NO_CLEARANCE, ANY_STEP, ANY_STEP));
        if (c.last != GlobalNodeID::INVALID_NODEID) {
            EXPECT_EQ(c.last, lastCrossed(trace));
        } else {
            trace.forgetLastTrace();
            EXPECT_EQ(0.0f, trace.traceRay(corner, c.start.id(), c.end - corner, -1.0f, NO_CLEARANCE, ANY_STEP,
                                           ANY_STEP));
        }
    }
}

// Four nodes meet at the corner C = (1.5, 1) in a fan: A from 250 to 300 degrees, the thin B
// from 300 to 310, D from 310 to 100 and E from 100 to 180, each linked to the next; a hole
// fills 180 to 250. A ray from C at 170 degrees lies in E. From B it lies outside the side
// of B toward A and inside the side toward D, so stepping to the neighbour whose side it
// crosses goes the short way round, into A and then into the hole, and stops at the start
// although E holds the way on. Seen from above (+z up):
//
//           E  |      D
//     ---------C              A body a move left on C, whichever of the four nodes the
//     hole    /|\  B          node search gave it, goes on into the node whose angle at
//            / A  \           C holds its way; along the hole's edges it runs along them.
TEST(RayTraceAroundACorner, LeavesACornerIntoTheNodeWhoseAngleThereHoldsTheRay) {
    VeskTest::HandMeshBuilder builder(
        VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(0, 0), VESK::Common::Math::Vec2<float>(3, 2)),
        10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    Vec3<float> const corner(1.5f, 1, 0);
    // Points 0.9 from C at 250, 300, 310, 100 and 180 degrees.
    Vec3<float> const at250(1.1922f, 0.1543f, 0), at300(1.95f, 0.2206f, 0), at310(2.0785f, 0.3106f, 0),
        at100(1.3437f, 1.8863f, 0), at180(0.6f, 1, 0);
    VeskTest::MeshNode const a = builder.addNode(0, {corner, at300, at250}, 0, 0);
    VeskTest::MeshNode const b = builder.addNode(0, {corner, at310, at300}, 0, 0);
    VeskTest::MeshNode const d = builder.addNode(0, {corner, at100, at310}, 0, 0);
    VeskTest::MeshNode const e = builder.addNode(0, {corner, at180, at100}, 0, 0);
    builder.link(a, 0, b, 2);
    builder.link(b, 0, d, 2);
    builder.link(d, 0, e, 2);
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(builder.build());
    VeskTest::MeshNode const fan[] = {a, b, d, e};
    struct Case {
        char const* name;
        Vec3<float> end;
        uint32_t last;  ///< the node the ray ends in; INVALID_NODEID: it stops on the corner
    };
    // Ends 0.2 from C, inside the node they name.
    Case const cases[] = {
        {"into E, the long way round from B", Vec3<float>(1.30304f, 1.03473f, 0), e.id()},
        {"into D", Vec3<float>(1.68794f, 1.0684f, 0), d.id()},
        {"into B", Vec3<float>(1.61472f, 0.83617f, 0), b.id()},
        {"into A", Vec3<float>(1.51743f, 0.80076f, 0), a.id()},
        {"along E's edge on the hole", Vec3<float>(1.3f, 1.0f, 0), e.id()},
        {"along A's edge on the hole", corner + (at250 - corner) * 0.25f, a.id()},
        {"into the hole", Vec3<float>(1.33617f, 0.88528f, 0), GlobalNodeID::INVALID_NODEID},
    };
    NavMeshRayTrace trace(mesh.get());
    trace.storeCrossedNodes(true);
    for (Case const& c : cases) {
        for (VeskTest::MeshNode const& start : fan) {
            SCOPED_TRACE(::testing::Message() << c.name << ", from the corner in node " << start.node);
            trace.forgetLastTrace();
            bool const walks = c.last != GlobalNodeID::INVALID_NODEID;
            EXPECT_EQ(walks, trace.traceRay(corner, start.id(), c.end, NO_CLEARANCE, ANY_STEP, ANY_STEP));
            if (walks) {
                EXPECT_EQ(c.last, lastCrossed(trace));
            } else {
                trace.forgetLastTrace();
                EXPECT_EQ(0.0f, trace.traceRay(corner, start.id(), c.end - corner, -1.0f, NO_CLEARANCE, ANY_STEP,
                                               ANY_STEP));
            }
        }
    }
}

// A body that a move left on a node's border, some thousand metres from the origin, heads
// for the border's corner along that border. The ray meets the border's line within float
// steps of the end and at a slant of a thousandth: that meeting is no exit, and the end,
// within the point tolerance of where the ray would stop, is reached. The corners are a
// rolling terrain's, where a formation's leader stood for good.
TEST(RayTraceAlongABorder, ReachesTheBordersCornersFromABodyStandingOnIt) {
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(5030, 5050),
                                                                        VESK::Common::Math::Vec2<float>(5050, 5070)),
                                      10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    Vec3<float> const far(5043.8057f, 5060.1519f, 0), corner(5042.6060f, 5059.8521f, 0),
        other(5037.5059f, 5057.1519f, 0);
    VeskTest::MeshNode const node = builder.addNode(0, {far, other, corner}, 0, 0);
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(builder.build());
    Vec3<float> const onTheBorder(5043.038574f, 5059.959961f, 0);
    NavMeshRayTrace trace(mesh.get());
    for (Vec3<float> const& end : {corner, far}) {
        SCOPED_TRACE(end == corner ? "to the near corner" : "to the far corner");
        trace.forgetLastTrace();
        EXPECT_TRUE(trace.traceRay(onTheBorder, node.id(), end, NO_CLEARANCE, ANY_STEP, ANY_STEP));
        trace.forgetLastTrace();
        Vec3<float> const offset = end - onTheBorder;
        float const length = std::hypot(offset.mX, offset.mY);
        EXPECT_EQ(length, trace.traceRay(onTheBorder, node.id(), offset, -1.0f, NO_CLEARANCE, ANY_STEP, ANY_STEP));
    }
}

// Nodes of a rolling terrain some thousand metres from the origin meet at the corner C of a
// sector border (x = 5037.5): E and F east of it; across it W, whose tip C is, and S below
// W's slanted edge. Seen from above (x to the right, z up the page):
//
//                        +--+---------+      A ray from F that ends on C crosses E and
//                   /    |  |         |      enters W a float step before its end, where
//              /    W    |E |    F    |      W's edges meet: its way out lies behind where
//         +.             |  |        /       it came in, so no exit is ahead. It has
//         |    .         |  |      /         reached its end (within the point tolerance,
//         |   S     .    C  |    /           in W), and a body heading for C, a path's
//         |              |  |  +             corner there, walks on.
//         +--------------+--+
TEST(RayTraceIntoATip, ReachesAnEndOnTheCornerWhereTheRayEntersANodeAFloatStepBeforeIt) {
    // +y up, as the scenes: the plane's float steps are theirs.
    VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(4997.5f, 4990),
                                                                        VESK::Common::Math::Vec2<float>(5077.5f, 5030)),
                                      40.0f, 4);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    float const westX = 5037.5063f, eastX = 5037.5059f;
    auto at = [](float x, float z) { return Vec3<float>(x, 0, z); };
    VeskTest::MeshNode const w = builder.addNode(
        0, {at(5031.8062f, 5012.1519f), at(5031.8062f, 5011.5518f), at(westX, 5006.4517f), at(westX, 5018.4517f)}, 0, 0);
    VeskTest::MeshNode const s = builder.addNode(
        0, {at(5031.8062f, 5011.5518f), at(5031.8062f, 4999.8516f), at(westX, 4999.8516f), at(westX, 5006.4517f)}, 0, 0);
    VeskTest::MeshNode const e = builder.addNode(
        1, {at(eastX, 5018.4517f), at(eastX, 5006.4517f), at(eastX, 4999.8516f), at(5039.6060f, 5002.2520f)}, 0, 0);
    VeskTest::MeshNode const f = builder.addNode(
        1, {at(5039.6060f, 5002.2520f), at(5050.0f, 5002.2520f), at(5050.0f, 5018.4517f), at(eastX, 5018.4517f)}, 0, 0);
    builder.link(w, 1, s, 3);
    builder.link(w, 2, e, 0);
    builder.link(s, 2, e, 1);
    builder.link(e, 3, f, 3);
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(builder.build());
    Vec3<float> const corner = at(eastX, 5006.4517f);
    NavMeshRayTrace trace(mesh.get());
    // Starts on a grid of centimetres round the place where a walker stood for good; about
    // one ray in four entered W before its end there.
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j) {
            Vec3<float> const start =
                at(5047.93506f + 0.01f * static_cast<float>(i), 5017.76807f - 0.01f * static_cast<float>(j));
            SCOPED_TRACE(::testing::Message() << "from (" << start.mX << ", " << start.mZ << ")");
            trace.forgetLastTrace();
            ASSERT_TRUE(trace.traceRay(start, f.id(), corner, NO_CLEARANCE, ANY_STEP, ANY_STEP));
        }
    }
}
