/*
 * Runs each path search strategy over the small hand-built mesh and compares whole outcomes:
 * points, edges, costs, fail reasons and run calls. The parameterized fixture covers what the
 * strategies share, including searches whose sectors are unloaded or replaced between two runs.
 * There a test drives the instance itself, with init first, then run until it returns false, and
 * reads the state from the request, which must outlive those calls. The tests after it look at
 * what sets strategies apart: where subdivision points lie, and which keys a position or a key
 * leads to.
 */
#include "map/path/pathsearchrunner.h"
#include "map/support/handbuiltmesh.h"
#include "path/astar/astarsearch.h"
#include "path/midpointastarmap.h"
#include "path/polyedgeastarmap.h"
#include "path/subdivisionastarmap.h"
#include "support/testsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Common::Memory::MemoryStream;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using namespace VESK::Map::Path;
using namespace VeskTest;

namespace {

typedef SearchRequest R;

/// The small mesh's child, for whom mud costs three times as much. It may drop from D but
/// cannot climb onto it.
SearchConfig muddyChild() {
    CharacterConfig child("child");
    child.setSurfaceCostFactor("mud", 3.0f);
    SearchConfig config;
    config.addCharacter(child);
    return config;
}

/// Sector 1 of the small mesh in another version: with a node E north of D, linked to it.
std::unique_ptr<MemoryStream> grownSectorOne(GlobalNodeID& e) {
    HandMeshBuilder builder = SmallMesh::builder();
    // E has D's height of 0.5, so there is no step between them; D's high-y edge 1 meets E's low-y
    // edge 3.
    MeshNode node = builder.addNode(1, rectangle(15, 5, 20, 9, 0.5f), 1, SmallMesh::GROUND);
    builder.link(SmallMesh::D, 1, node, 3);
    std::unique_ptr<NavMeshContainer> grown(builder.build());
    std::unique_ptr<MemoryStream> stream(new (MapAllocator()) MemoryStream("sector", 256));
    // Only sector 1 is taken from the second mesh, which is gone on return; the stream carries the
    // bytes.
    grown->getSector(1)->writeToStream(stream.get(), VESK::Common::Platform::Endian::ENDIAN_LITTLE);
    // Writing leaves the stream at its end, and loading is to read from the beginning.
    stream->seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
    e = node.id();
    return stream;
}

class MeshPathSearch : public ::testing::TestWithParam<Strategy> {
protected:
    MeshPathSearch() : search(makePathSearch(GetParam(), mesh.container)) {
        mesh.container->getHighLevelGraph()->init();
    }

    // Must stay declared before search: members are built in this order, and search is made from
    // mesh.container.
    SmallMesh mesh;
    std::unique_ptr<PathSearch> search;
};

}  // namespace

TEST_P(MeshPathSearch, CrossesSectorsAStepAndMudThroughEdgeMidpoints) {
    // Subdivision length 100 exceeds every edge: each carries its midpoint alone.
    EXPECT_EQ(strategyName(GetParam()), search->getName());
    SearchConfig config = muddyChild();
    Vec3<float> start(18, 2.5f, 0.5f);
    Vec3<float> goal(1, 1, 0);
    Outcome outcome = runSearch(*search, SearchRequest(start, goal, &config), 1000);

    // D's mud costs 3 per unit, the drop from D to C is free of surcharge, B's mud 3.
    Vec3<float> d0(15, 2.5f, 0.5f), c0(10, 2.5f, 0), b0(5, 2.5f, 0);
    // In numbers: 3 * 3 = 9 at d0, about 14.02 at c0 after a slanting 5.02, about 29.02 at b0
    // after 3 * 5, and about 33.30 at the goal.
    float atD = 3 * distance(start, d0);
    float atC = atD + distance(d0, c0);
    float atB = atC + 3 * distance(c0, b0);
    // A crossing is listed with the node it leaves and that node's edge; the start and goal lie on
    // no edge and have -1.
    expectPath(outcome, {{start, SmallMesh::D.id(), -1, 0},
                         {d0, SmallMesh::D.id(), 0, atD},
                         {c0, SmallMesh::C.id(), 0, atC},
                         {b0, SmallMesh::B.id(), 0, atB},
                         {goal, SmallMesh::A.id(), -1, atB + distance(b0, goal)}});
}

TEST_P(MeshPathSearch, StartAndGoalInOneNodeGoStraight) {
    struct Case {
        Vec3<float> start;
        Vec3<float> goal;
        MeshNode node;
    };
    // The second case matters because the island has no linked edge to serve as a key, so the
    // search depends on the node's middle instead.
    for (Case const& c : {Case{Vec3<float>(1, 1, 0), Vec3<float>(4, 4, 0), SmallMesh::A},
                          Case{Vec3<float>(2, 8, 0), Vec3<float>(3, 8.5f, 0), SmallMesh::ISLAND}}) {
        Outcome outcome = runSearch(*search, SearchRequest(c.start, c.goal), 1);
        EXPECT_EQ(1u, outcome.runCalls);  // the first record taken is the goal's
        expectPath(outcome, {{c.start, c.node.id(), -1, 0}, {c.goal, c.node.id(), -1, distance(c.start, c.goal)}});
    }
}

TEST_P(MeshPathSearch, EndsWithoutANodeAtTheStartOrGoalOrWithoutAWayOverTheStep) {
    SearchConfig child = muddyChild();
    struct Case {
        Vec3<float> start;
        Vec3<float> goal;
        R::FailReason reason;
    };
    // The point (7, 8) lies in a gap between the nodes, and (1, 1, 5) is above a node but too high
    // to belong to it. In the last case both ends have nodes and the search runs, but the child
    // cannot climb onto D, so it ends without a particular reason.
    for (Case const& c : {Case{Vec3<float>(50, 50, 0), Vec3<float>(1, 1, 0), R::FAIL_NO_START_NODE},
                          Case{Vec3<float>(1, 1, 0), Vec3<float>(7, 8, 0), R::FAIL_NO_GOAL_NODE},
                          Case{Vec3<float>(1, 1, 5), Vec3<float>(1, 1, 0), R::FAIL_NO_START_NODE},
                          // NaN passed the node's height band; the search ran and failed with FAIL_NONE.
                          Case{Vec3<float>(1, 1, NAN), Vec3<float>(4, 4, 0), R::FAIL_NO_START_NODE},
                          Case{Vec3<float>(NAN, 1, 0), Vec3<float>(4, 4, 0), R::FAIL_NO_START_NODE},
                          Case{Vec3<float>(1, 1, 0), Vec3<float>(4, 4, -INFINITY), R::FAIL_NO_GOAL_NODE},
                          Case{Vec3<float>(1, 1, 0), Vec3<float>(18, 2.5f, 0.5f), R::FAIL_NONE}}) {
        Outcome outcome = runSearch(*search, SearchRequest(c.start, c.goal, &child), 1000);
        EXPECT_EQ(R::SEARCH_FAILED, outcome.state);
        EXPECT_EQ(c.reason, outcome.reason);
        EXPECT_TRUE(outcome.points.empty());
    }
}

TEST_P(MeshPathSearch, RefusesToStartTowardsAnotherPartOfTheMesh) {
    Outcome outcome = runSearch(*search, SearchRequest(Vec3<float>(1, 1, 0), Vec3<float>(2, 8, 0)), 1000);
    EXPECT_EQ(R::SEARCH_FAILED, outcome.state);
    EXPECT_EQ(R::FAIL_START_REFUSED, outcome.reason);
    // Unlike the step the child cannot climb, which shows only by searching, the island is ruled
    // out before the first run.
    EXPECT_EQ(0u, outcome.runCalls);
}

TEST_P(MeshPathSearch, BudgetsOfOneSevenAndUnlimitedAndReusedInstancesFindTheSamePaths) {
    SearchConfig child = muddyChild();
    std::vector<SearchRequest> requests = {
        SearchRequest(Vec3<float>(18, 2.5f, 0.5f), Vec3<float>(1, 1, 0), &child),
        SearchRequest(Vec3<float>(1, 4.5f, 0), Vec3<float>(14, 4.5f, 0)),
        SearchRequest(Vec3<float>(1, 1, 0), Vec3<float>(4, 4, 0)),
    };
    // Kept across all three requests, so that records left from an earlier search would show up as
    // a different outcome.
    std::unique_ptr<PathSearchInstance> reused(search->createInstance(MapAllocator()));
    for (SearchRequest const& request : requests) {
        Outcome unlimited = runSearch(*search, request, 0xFFFFFFFFu);
        ASSERT_EQ(R::SEARCH_PATH_FOUND, unlimited.state);
        // Without a limit a single call must carry the search to its end.
        EXPECT_EQ(1u, unlimited.runCalls);
        for (unsigned int budget : {1u, 7u}) {
            Outcome sliced = runSearch(*search, request, budget, /*zeroStepFirst=*/true);
            expectSameOutcome(unlimited, sliced);
        }
        expectSameOutcome(unlimited, runSearch(*reused, request, 7));
    }
}

TEST_P(MeshPathSearch, FailsOnceASectorItEnteredIsUnloaded) {
    SearchConfig child = muddyChild();
    // The instance works on this very object, and the state is read back from it below.
    SearchRequest request(Vec3<float>(18, 2.5f, 0.5f), Vec3<float>(1, 1, 0), &child);
    std::unique_ptr<PathSearchInstance> instance(search->createInstance(MapAllocator()));
    ASSERT_TRUE(instance->init(&request));
    // True means that the search is not finished, so the sector goes away in the middle of it.
    ASSERT_TRUE(instance->run(1));
    mesh.container->unloadSector(0);  // the goal's sector
    // The budget would be ample to finish, so false here means that the search gave up.
    EXPECT_FALSE(instance->run(1000));
    EXPECT_EQ(R::SEARCH_FAILED, request.getSearchState());
    EXPECT_EQ(nullptr, request.getPathResult());
}

TEST_P(MeshPathSearch, FailsOnceASectorItEnteredIsReplacedByAnotherVersion) {
    GlobalNodeID e;
    std::unique_ptr<MemoryStream> grown = grownSectorOne(e);
    SearchConfig child = muddyChild();
    SearchRequest request(Vec3<float>(18, 2.5f, 0.5f), Vec3<float>(1, 1, 0), &child);
    std::unique_ptr<PathSearchInstance> instance(search->createInstance(MapAllocator()));
    ASSERT_TRUE(instance->init(&request));
    ASSERT_TRUE(instance->run(1));
    ASSERT_EQ(1u, mesh.container->loadSector(grown.get()));  // the start's sector
    // The new version still has D and its link to C, so the way itself would remain. The search
    // must fail all the same, as what it has recorded belongs to the sector's former version.
    EXPECT_FALSE(instance->run(1000));
    EXPECT_EQ(R::SEARCH_FAILED, request.getSearchState());
}

TEST_P(MeshPathSearch, SearchesSectorsLoadedAfterItsInstanceWasMade) {
    std::unique_ptr<PathSearchInstance> instance(search->createInstance(MapAllocator()));
    GlobalNodeID e;
    // The stream is a temporary and lasts until the end of this statement, so nothing loaded may
    // depend on it later.
    ASSERT_EQ(1u, mesh.container->loadSector(grownSectorOne(e).get()));
    Vec3<float> start(1, 1, 0);
    Vec3<float> goal(17, 7, 0.5f);
    // Without a config no character is named, and the step up from C to D, which stops the child,
    // can be taken.
    Outcome outcome = runSearch(*instance, SearchRequest(start, goal), 1000);
    ASSERT_EQ(R::SEARCH_PATH_FOUND, outcome.state);
    EXPECT_EQ(e, outcome.points.back().mNode);
    // The last crossing belongs to D, the node it leaves, which shows that E was entered over the
    // new link.
    EXPECT_EQ(SmallMesh::D.id(), outcome.points[outcome.points.size() - 2].mNode);
}

// The strategy's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Strategies, MeshPathSearch, ::testing::Values(MIDPOINT, POLY_EDGE, SUBDIVISION),
                         [](::testing::TestParamInfo<Strategy> const& info) { return strategyName(info.param); });

TEST(SubdivisionPathSearch, CrossesLongEdgesNearTheStraightLine) {
    SmallMesh mesh;
    std::unique_ptr<PathSearch> search(makePathSearch(SUBDIVISION, mesh.container, 1.0f));
    Vec3<float> start(1, 4.5f, 0);
    Vec3<float> goal(14, 4.5f, 0);
    Outcome outcome = runSearch(*search, SearchRequest(start, goal), 1000);

    // Edges of length 5 carry 6 points at fifths of 5/7 ... 30/7; the highest lie nearest
    // the line y = 4.5. The goal key is the highest point of C's far edge.
    float high = 5.0f * 6 / 7;
    Vec3<float> a2(5, high, 0), b2(10, high, 0);
    float atA = distance(start, a2);
    // No config is given, so B's mud costs nothing extra: about 4.006 at a2, 9.006 at b2 and
    // 13.011 at the goal, against 13 for the straight line.
    float atB = atA + distance(a2, b2);
    expectPath(outcome, {{start, SmallMesh::A.id(), -1, 0},
                         {a2, SmallMesh::A.id(), 2, atA},
                         {b2, SmallMesh::B.id(), 2, atB},
                         {goal, SmallMesh::C.id(), -1, atB + distance(b2, goal)}});
}

TEST(SubdivisionAStarMap, PlacesKPlusOnePointsEvenlyNearestTheEdgesEndFirst) {
    SmallMesh mesh;
    SubdivisionAStarMap map(mesh.container, 2.0f);
    // B's edge 0 runs from (5, 0) to (5, 5): 2.5 lengths give k = 2, three points at a
    // quarter, half and three quarters of the way from its end.
    VESK::Common::Container::Vector<SubdivisionKey> keys(MapAllocator());
    map.findKeys(Vec3<float>(7, 2, 0), keys);
    ASSERT_EQ(6u, keys.size());  // edges 0 and 2 lead to neighbours
    // Point p lies (3 - p) / 4 of the way up the edge: 3.75, 2.5 and 1.25 for length 5.
    float ys[] = {3.75f, 2.5f, 1.25f};
    for (uint16_t p = 0; p < 3; ++p) {
        EXPECT_EQ(SubdivisionKey(SmallMesh::B.id(), 0, p), keys[p]);
        EXPECT_EQ(Vec3<float>(5, ys[p], 0), map.getPosition(keys[p]));
        // Keys come edge by edge, so edge 2 begins after the three points of edge 0.
        EXPECT_EQ(SubdivisionKey(SmallMesh::B.id(), 2, p), keys[3 + p]);
    }
    // An edge shorter than one length still gets a point, and one exactly a length long gets two.
    // The huge edge would fit 500 million lengths, but the count stops at 65536, as many as 16
    // bits can number.
    EXPECT_EQ(1u, map.getNumPoints(Vec3<float>(0, 0, 0), Vec3<float>(1.99f, 0, 0)));
    EXPECT_EQ(2u, map.getNumPoints(Vec3<float>(0, 0, 0), Vec3<float>(2, 0, 0)));
    EXPECT_EQ(0x10000u, map.getNumPoints(Vec3<float>(0, 0, 0), Vec3<float>(1e9f, 0, 0)));

    keys.clear();
    map.findKeys(Vec3<float>(2, 8, 0), keys);  // the island has no neighbours: its middle point
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(SubdivisionKey(SmallMesh::ISLAND.id(), SubdivisionKey::NONE, SubdivisionKey::NONE), keys[0]);
    EXPECT_EQ(Vec3<float>(2.5f, 8, 0), map.getPosition(keys[0]));
    keys.clear();
    // No node lies here, so there is not even a middle point.
    map.findKeys(Vec3<float>(7, 8, 0), keys);
    EXPECT_TRUE(keys.empty());

    SubdivisionAStarMap unusable(mesh.container, 0.0f);
    EXPECT_EQ("subdivisionLength > 0.0f\nError Message: The subdivision length must be positive, not 0",
              takeSingleAssertion());
    // After the complaint the map falls back to one point per edge, where dividing 5 by a length
    // of 0 would give infinity.
    EXPECT_EQ(1u, unusable.getNumPoints(Vec3<float>(0, 0, 0), Vec3<float>(5, 0, 0)));
}

TEST(PolyEdgeAStarMap, KeysAreTheEdgesLeadingOnOrTheMiddleOfANodeWithoutNeighbours) {
    SmallMesh mesh;
    PolyEdgeAStarMap map(mesh.container);
    VESK::Common::Container::Vector<PolyEdgeKey> keys(MapAllocator());
    map.findKeys(Vec3<float>(7, 2, 0), keys);
    // B's edges 1 and 3 lead nowhere and give no key. The copy into a std::vector lets the two
    // lists be compared whole.
    EXPECT_EQ((std::vector<PolyEdgeKey>{PolyEdgeKey(SmallMesh::B.id(), 0), PolyEdgeKey(SmallMesh::B.id(), 2)}),
              std::vector<PolyEdgeKey>(keys.begin(), keys.end()));
    EXPECT_EQ(Vec3<float>(10, 2.5f, 0), map.getPosition(keys[1]));

    // From B's edge 2 the search enters C and may go on over either of C's linked edges,
    // the one back to B included; the island's key leads nowhere.
    std::vector<PolyEdgeKey> successors;
    map.forEachSuccessor(keys[1], [&](PolyEdgeKey const& key, Vec3<float> const& position,
                                      PolyEdgeAStarMap::Link const& link) {
        successors.push_back(key);
        EXPECT_EQ(map.getPosition(key), position);
        // A link names the key it was reached from and the edge of the new key within its own
        // node.
        EXPECT_EQ(keys[1], link.mParent);
        EXPECT_EQ(key.mEdge, link.mOwnEdge);
    });
    EXPECT_EQ((std::vector<PolyEdgeKey>{PolyEdgeKey(SmallMesh::C.id(), 0), PolyEdgeKey(SmallMesh::C.id(), 2)}),
              successors);

    keys.clear();
    map.findKeys(Vec3<float>(2, 8, 0), keys);
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(PolyEdgeKey(SmallMesh::ISLAND.id(), -1), keys[0]);
    map.forEachSuccessor(keys[0], [](PolyEdgeKey const&, Vec3<float> const&, PolyEdgeAStarMap::Link const&) {
        // Reached only if the map calls back at all, so a single successor fails the test.
        ADD_FAILURE() << "a key for a node's middle point has no successors";
    });
}
