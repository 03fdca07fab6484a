/*
 * Drives the path manager through its whole cycle: createPath() makes a record, requestPath()
 * queues a search for it, update() runs searches in slices within a budget, and the getters read
 * the answer. Most tests use the fixture's manager on the small mesh; those needing a long search
 * or other geometry build a second manager on their own mesh and give entity 1 that manager's
 * search configuration first. Expected paths are either written out as text or taken from the same
 * search run without a manager. Several tests also look into the manager's queue, current request
 * and strategy tables.
 */
#include "map/path/pathsearchrunner.h"
#include "map/support/handbuiltmesh.h"
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"
#include "veskmove2/support/stripmesh.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/pathstraightener.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/typeinfo.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::Path::PathPoint;
using VESK::Map::Path::PathResult;
using VESK::Map::Path::PathSearch;
using VESK::Map::Path::PathSearchInstance;
using VESK::Map::Path::SearchRequest;
using namespace VESK::VeskMove2;
using VeskTest::SmallMesh;
using VeskTest::takeSingleAssertion;

namespace {

Vec3<float> const IN_A(1, 1, 0);
Vec3<float> const ABOVE_D(18, 2.5f, 0.9f);  // D lies at height 0.5
// Serves only as a start, which keeps the search from starting at all.
Vec3<float> const OFF_MESH(50, 50, 0);

// A strategy whose searches end at once with a path of one point, the goal, costing 2.5.
class OnePointSearch : public PathSearch {
public:
    explicit OnePointSearch(NavMeshContainer const* mesh) : PathSearch(mesh) {}
    // Nothing to make here: the test puts a finished OnePointInstance into the manager's table
    // itself.
    PathSearchInstance* createInstance(VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const&) override {
        return nullptr;
    }
    char const* getName() const override { return "OnePoint"; }
};

class OnePointInstance : public PathSearchInstance {
public:
    explicit OnePointInstance(PathSearch* search) : PathSearchInstance(search) {}

protected:
    int step(unsigned int) override { return 0; }
    bool setUp(SearchRequest*) override { return true; }
    bool start(SearchRequest*) override { return true; }
    // Reads the current request, so it works only while one is set. The point keeps the goal's own
    // height and names node A whatever the goal is, so grounding and a node of -1 in the resulting
    // segment are the manager's doing.
    PathResult* finish() override {
        PathResult* result = new PathResult(getPathSearch()->getNavMeshContainer());
        result->getPoints().push_back(PathPoint(mCurrentSearchRequest->getGoal(), SmallMesh::A.id(), -1, 2.5f));
        return result;
    }
};

struct PathManagerOnSmallMesh : VeskTest::MovementOnSmallMesh {
    void SetUp() override {
        // Has to come first, since the next line already uses movement.
        MovementOnSmallMesh::SetUp();
        paths = movement->getPathManager();
        VeskTest::registerEntity(1, 0);
    }

    // The entity's type, made and handed to the registry on first use.
    TypeInfo* typeOf(int entityID) {
        EntityInfo* entity = entities->getEntity(entityID);
        if (entity->mTypeInfo == nullptr) {
            // Entity and registry share this one object, and later calls return it again. A test
            // can therefore change a setting through the pointer between two requests and have the
            // later one see it.
            entity->mTypeInfo = new (entities->getAllocatorOrTemp()) TypeInfo();
            entities->mTypes[entityID] = entity->mTypeInfo;
        }
        return entity->mTypeInfo;
    }

    // Only queues the search. The record stays PATH_PENDING until update() gets to it, so tests
    // can line up several requests before the first one runs.
    int request(Vec3<float> const& start, Vec3<float> const& goal, int entityID = 1) {
        int pathID = paths->createPath(entityID);
        paths->requestPath(entityID, pathID, start, goal);
        return pathID;
    }

    // Needs a record that exists: getPathInfo() returns null for an unknown or removed ID.
    int state(int pathID) { return paths->getPathInfo(pathID)->mState; }

    // Entity 1 took the small mesh's default configuration when it registered: for searches
    // on another mesh it takes the default of that mesh's manager.
    void searchWith(PathManager const& manager) {
        entities->getEntity(1)->mSearchConfig = manager.getDefaultSearchConfig();
    }

    // "(x, y, z) node remaining" per segment.
    std::string segments(int pathID) {
        // Ends at the first index without a segment, so a path with none gives an empty string.
        // The node goes through uint32_t to int32_t so that the value with all bits set,
        // 4294967295, prints as -1.
        std::ostringstream text;
        PathSegment segment;
        for (unsigned int i = 0; paths->getPathSegment(pathID, i, segment); ++i) {
            text << (i > 0 ? " " : "") << "(" << segment.mPosition.mX << ", " << segment.mPosition.mY << ", "
                 << segment.mPosition.mZ << ") " << static_cast<int32_t>(static_cast<uint32_t>(segment.mNode)) << " "
                 << segment.mRemainingCost;
        }
        return text.str();
    }

    PathManager* paths = nullptr;
};

// A corridor of 320 unit cells along x, searched end to end in seven slices of 50 steps.
struct Corridor {
    // The budget test counts on exactly seven slices for this length, so another number of cells
    // changes the update counts it expects.
    static constexpr int CELLS = 320;

    Corridor() {
        VeskTest::HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(CELLS, 1)),
                                          1000.0f);
        builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
        builder.addSurfaceType("ground", 1);
        VeskTest::MeshNode previous{0, 0};
        for (int i = 0; i < CELLS; ++i) {
            VeskTest::MeshNode node = builder.addNode(0, VeskTest::rectangle(i, 0, i + 1, 1, 0), 0, 1);
            // Joins the cell to its predecessor at the side x = i they share; without the link no
            // search could pass from one to the other. Cell 0 has no predecessor, so the initial
            // value of previous is never linked.
            if (i > 0) {
                builder.link(previous, 2, node, 0);
            }
            previous = node;
        }
        container.reset(builder.build());
    }

    Vec3<float> start() const { return Vec3<float>(0.5f, 0.5f, 0); }
    // The middle of the last cell, (319.5, 0.5), as start() is the middle of the first.
    Vec3<float> goal() const { return Vec3<float>(CELLS - 0.5f, 0.5f, 0); }

    std::unique_ptr<NavMeshContainer> container;
};

}  // namespace

TEST_F(PathManagerOnSmallMesh, StartsWithTheDefaultsAndReusesPathIDs) {
    ASSERT_NE(nullptr, paths);
    EXPECT_FALSE(paths->getDefaultSearchConfig().isNull());
    EXPECT_EQ(mesh.container, paths->getDefaultSearchConfig()->getNavMesh());
    EXPECT_EQ(PST_MIDPOINT, paths->getDefaultPathSearchType());
    EXPECT_EQ(FLT_MAX, paths->getDefaultSubdivisionLength());

    // IDs count across entities: entity 7 gets 2 after entity 1 took 0 and 1. Only one removed ID
    // is free at a time below, so the test doesn't settle which of several would be reused first.
    EXPECT_EQ(0, paths->createPath(1));
    EXPECT_EQ(1, paths->createPath(1));
    EXPECT_EQ(2, paths->createPath(7));
    paths->removePath(1);
    EXPECT_EQ(nullptr, paths->getPathInfo(1));
    EXPECT_EQ(1, paths->createPath(1));
    paths->removePath(0);
    EXPECT_EQ(0, paths->createPath(1));

    PathInfo const* fresh = paths->getPathInfo(2);
    EXPECT_EQ(2, fresh->mPathID);
    EXPECT_EQ(7, fresh->mEntityID);
    EXPECT_EQ(PATH_PENDING, fresh->mState);
    EXPECT_EQ(0u, fresh->mNumSegments);
    // The out parameters start with values no answer would give, which shows whether a call wrote
    // to them. For a record without segments getSegmentCost() returns 0 and leaves cost at -3,
    // while getPathLength() returns the state and does write a length of 0.
    PathSegment segment{Vec3<float>(9, 9, 9), 5u, 9.0f};
    float cost = -3.0f;
    float length = -3.0f;
    EXPECT_FALSE(paths->getPathSegment(2, 0, segment));
    EXPECT_EQ(0, paths->getSegmentCost(2, 0, cost));
    EXPECT_EQ(-3.0f, cost);
    EXPECT_EQ(PATH_PENDING, paths->getPathLength(2, length));
    EXPECT_EQ(0.0f, length);

    // Unknown IDs: nothing found, nothing written.
    length = -3.0f;
    EXPECT_EQ(nullptr, paths->getPathInfo(-1));
    EXPECT_FALSE(paths->getPathSegment(9, 0, segment));
    EXPECT_EQ(0, paths->getPathLength(9, length));
    EXPECT_EQ(0, paths->getSegmentCost(9, 0, cost));
    EXPECT_EQ(-3.0f, length);
    EXPECT_EQ(9.0f, segment.mRemainingCost);
    // Unlike the getters, which answer quietly, removing an unknown path throws.
    EXPECT_EQ("pathID: Can't find path 9", VeskTest::thrownMessage<ArgumentException>([&] { paths->removePath(9); }));
}

TEST_F(PathManagerOnSmallMesh, AFoundPathGivesTheCostAheadPerPointAndGroundsOnlyItsEnd) {
    int pathID = request(IN_A, ABOVE_D);
    paths->update(1);
    ASSERT_EQ(PATH_FOUND, state(pathID));
    EXPECT_TRUE(paths->mRequestQueue.empty());
    EXPECT_EQ(nullptr, paths->mCurrentRequest);

    // The same search run directly: points P0 .. P4 with the cost accumulated up to each.
    VESK::Map::Path::MidpointPathSearch search(mesh.container);
    // The search gives costs spent so far and the segments carry costs still ahead, so each
    // expected value is total minus the point's cost: the start carries the total and the end 0.
    VeskTest::Outcome direct = VeskTest::runSearch(search, SearchRequest(IN_A, ABOVE_D), 1000);
    ASSERT_EQ(5u, direct.points.size());
    float const total = direct.points[4].mCost;
    std::ostringstream expected;
    for (size_t i = 0; i < 4; ++i) {
        PathPoint const& point = direct.points[i];
        expected << "(" << point.mPosition.mX << ", " << point.mPosition.mY << ", " << point.mPosition.mZ << ") "
                 << static_cast<int32_t>(static_cast<uint32_t>(point.mNode)) << " " << total - point.mCost << " ";
    }
    // The last segment differs from the search's last point: its height is the ground's 0.5
    // instead of the 0.9 asked for, and its node is -1.
    expected << "(18, 2.5, 0.5) -1 0";
    EXPECT_EQ(expected.str(), segments(pathID));

    float cost = 0;
    EXPECT_EQ(PATH_FOUND, paths->getSegmentCost(pathID, 0, cost));
    EXPECT_EQ(total, cost);
    float length = 0;
    EXPECT_EQ(PATH_FOUND, paths->getPathLength(pathID, length));
    float sum = 0;
    PathSegment a, b;
    // Five segments make four legs, measured in all three dimensions and after the end was
    // grounded. The sum is rounded at each step, hence the comparison with tolerance.
    for (unsigned int i = 1; paths->getPathSegment(pathID, i, b); ++i) {
        paths->getPathSegment(pathID, i - 1, a);
        sum += (b.mPosition - a.mPosition).length();
    }
    EXPECT_FLOAT_EQ(sum, length);
    EXPECT_EQ(5u, paths->getPathInfo(pathID)->mNumSegments);
}

// Straight paths, asked for by the manager or by the entity's configuration: the row from
// A to D runs straight, so its path is the start and the grounded goal, the start carrying
// the cost of the line (the path the search found, pulled tight once).
TEST_F(PathManagerOnSmallMesh, StraightPathsComeFromTheManagerOrTheConfigurationAndArePulledTightOnce) {
    VESK::Map::Path::MidpointPathSearch search(mesh.container);
    VeskTest::Outcome direct = VeskTest::runSearch(search, SearchRequest(IN_A, ABOVE_D), 1000);
    ASSERT_EQ(5u, direct.points.size());
    PathResult straight(mesh.container);
    straight.getPoints().assign(direct.points.begin(), direct.points.end());
    VESK::Map::Path::SearchConfig config;
    // Has to be compiled before setStraightPaths(true) below, as both configurations come from the
    // same config object and this one must stay without straight paths.
    VESK::Map::Path::CompiledSearchConfigPtr const crooked = config.compile(mesh.container);
    config.setStraightPaths(true);
    VESK::Map::Path::CompiledSearchConfigPtr const pulled = config.compile(mesh.container);
    ASSERT_TRUE(VESK::Map::Path::PathStraightener().straighten(straight, *crooked));
    ASSERT_EQ(2u, straight.getPoints().size());
    std::ostringstream line;
    // The start's cost ahead is the cost accumulated at the other end of the pulled path, so it
    // comes from point 1, not point 0.
    line << "(1, 1, 0) " << static_cast<uint32_t>(SmallMesh::A.id()) << " " << straight.getPoints()[1].mCost
         << " (18, 2.5, 0.5) -1 0";

    struct Case {
        bool manager;
        bool configuration;
        unsigned int segments;
    };
    // Either switch is enough. With both on, the text must still equal the line pulled tight once,
    // so a second pass that changed the cost would show up here.
    for (Case const& c : {Case{false, false, 5}, Case{true, false, 2}, Case{false, true, 2}, Case{true, true, 2}}) {
        SCOPED_TRACE(std::to_string(c.manager) + " " + std::to_string(c.configuration));
        paths->setStraightPaths(c.manager);
        entities->getEntity(1)->mSearchConfig = c.configuration ? pulled : crooked;
        int pathID = request(IN_A, ABOVE_D);
        paths->update(1);
        ASSERT_EQ(PATH_FOUND, state(pathID));
        EXPECT_EQ(c.segments, paths->getPathInfo(pathID)->mNumSegments);
        if (c.segments == 2) {
            EXPECT_EQ(line.str(), segments(pathID));
        }
        paths->removePath(pathID);
    }
}

// With straight paths the manager gets the corridor the straight-path search picks and pulls
// it tight itself, each body's hard radius off the corners where the mesh ends. From A to C
// (stripBetweenRooms) the middle points make S dear and the path went round under the wall;
// now it crosses S, 6 m. Up the strip the path bends on the edge from A into S, at A's corner
// (5, 5) for a body without a radius and at least the radius below it for one with.
TEST_F(PathManagerOnSmallMesh, StraightPathsTakeTheShortCorridorAndKeepEachBodysRadiusOffTheCorners) {
    // Declared before the manager so that it is destroyed after it; the manager works on this mesh
    // but is only given a plain pointer.
    std::unique_ptr<NavMeshContainer> strip(VeskTest::stripBetweenRooms());
    PathManager manager(strip.get(), entities);
    manager.setStraightPaths(true);
    searchWith(manager);
    Vec3<float> const start(2.5f, 2.5f, 0);
    Vec3<float> const inC(8.5f, 2.5f, 0);
    Vec3<float> const upS(5.5f, 20, 0);
    struct Case {
        float radius;
        Vec3<float> goal;
    };
    for (Case const& c : {Case{0.4f, inC}, Case{0.0f, upS}, Case{0.4f, upS}}) {
        SCOPED_TRACE(std::to_string(c.radius) + " to y " + std::to_string(c.goal.mY));
        // The type lives on from case to case, so the circle of the previous pass is deleted
        // before its pointer is overwritten. The new radius must be in place before the request
        // below is made and run.
        delete typeOf(1)->mHardSize;
        typeOf(1)->mHardSize = new (entities->getAllocatorOrTemp()) GeomCircle(Vec3<float>(), c.radius);
        int pathID = manager.createPath(1);
        manager.requestPath(1, pathID, start, c.goal);
        manager.update(1000);
        ASSERT_EQ(PATH_FOUND, manager.getPathInfo(pathID)->mState);
        // The goal in C has y 2.5 and is reached in a straight line, two segments. The one up the
        // strip has y 20, past the corner at y 5, and needs a third segment for the bend.
        bool const bends = c.goal.mY > 5;
        ASSERT_EQ(bends ? 3u : 2u, manager.getPathInfo(pathID)->mNumSegments);
        PathSegment first, bend, last;
        manager.getPathSegment(pathID, 0, first);
        manager.getPathSegment(pathID, bends ? 2 : 1, last);
        EXPECT_NEAR(0.0f, (first.mPosition - start).length(), 1e-5f);
        EXPECT_NEAR(0.0f, (last.mPosition - c.goal).length(), 1e-5f);
        if (bends) {
            manager.getPathSegment(pathID, 1, bend);
            EXPECT_NEAR(5.0f, bend.mPosition.mX, 1e-5f);
            if (c.radius == 0.0f) {
                EXPECT_NEAR(5.0f, bend.mPosition.mY, 1e-5f);
            } else {
                // An upper bound, not an exact place: with radius 0.4 the bend may lie anywhere at
                // or below y 4.6, give or take the tolerance.
                EXPECT_GE(5.0f - c.radius + 1e-5f, bend.mPosition.mY);
            }
        }
        manager.removePath(pathID);
    }
}

TEST_F(PathManagerOnSmallMesh, APathOfOnePointGivesOneGroundedSegment) {
    // PST_MIDPOINT is the manager's default strategy, so filling its two table entries before the
    // first request makes the manager search with this pair. The instance is built from the entry
    // just stored, so the search goes in first.
    paths->mSearches[PST_MIDPOINT] = new OnePointSearch(mesh.container);
    paths->mInstances[PST_MIDPOINT] =
        new (VeskTest::MapAllocator()) OnePointInstance(paths->mSearches[PST_MIDPOINT]);
    int pathID = request(IN_A, Vec3<float>(2, 2, 0.7f));
    paths->update(1);
    EXPECT_EQ(PATH_FOUND, state(pathID));
    // The only point counts as the end of the path: it is grounded from 0.7 to 0 and its cost
    // ahead is 0, although the search reported 2.5.
    EXPECT_EQ("(2, 2, 0) -1 0", segments(pathID));
    float length = -1;
    paths->getPathLength(pathID, length);
    EXPECT_EQ(0.0f, length);
}

TEST_F(PathManagerOnSmallMesh, ASearchThatCannotStartIsAnsweredAtNoCostAndTheNextOneStarts) {
    // Queued first on purpose: the second request can only be found in the same update if the
    // failure ahead of it neither blocks the queue nor uses up the budget of 1.
    int failing = request(OFF_MESH, IN_A);
    int found = request(IN_A, ABOVE_D);
    paths->update(1);  // one slice for the second search, none charged for the first
    EXPECT_EQ(PATH_FAILED, state(failing));
    EXPECT_EQ("", segments(failing));
    EXPECT_EQ(PATH_FOUND, state(found));

    // A record keeps the lowest state and the last answer's segments.
    paths->requestPath(1, found, OFF_MESH, IN_A);
    paths->update(1);
    EXPECT_EQ(PATH_FAILED, state(found));
    // The failed answer replaces the segments of the path found before, so neither the count nor
    // the length still shows the old path.
    EXPECT_EQ(0u, paths->getPathInfo(found)->mNumSegments);
    float length = -1;
    paths->getPathLength(found, length);
    EXPECT_EQ(0.0f, length);
}

TEST_F(PathManagerOnSmallMesh, BudgetsAllowOneSliceAndOneMoreWhileTheyLast) {
    // Must outlive the manager, which holds a plain pointer to its mesh; being declared first, it
    // is destroyed last.
    Corridor corridor;
    PathManager manager(corridor.container.get(), entities);
    searchWith(manager);
    // The corridor's search needs seven slices.
    VESK::Map::Path::MidpointPathSearch search(corridor.container.get());
    // The update counts below only make sense for a search of seven slices, so this is checked
    // before any of them.
    ASSERT_EQ(7u, VeskTest::runSearch(search, SearchRequest(corridor.start(), corridor.goal()), 50).runCalls);

    struct Case {
        int budget;
        int updates;  // until the path is found; 0: never started
    };
    // A slice takes 50 from the budget, and one more runs after the budget is used up. Budget 100
    // thus gives 3 slices per update, so seven take 3 updates (3 + 3 + 1); budget 1 gives 2, so
    // seven take 4 (2 + 2 + 2 + 1). At 0 or below not even the first slice runs.
    for (Case const& c : {Case{100, 3}, Case{1, 4}, Case{0, 0}, Case{-50, 0}}) {
        SCOPED_TRACE(c.budget);
        int pathID = manager.createPath(1);
        manager.requestPath(1, pathID, corridor.start(), corridor.goal());
        int updates = 0;
        // The cap of 10 ends the loop for the budgets that never start a search.
        while (manager.getPathInfo(pathID)->mState == PATH_PENDING && updates < 10) {
            manager.update(c.budget);
            ++updates;
        }
        if (c.updates == 0) {
            EXPECT_EQ(PATH_PENDING, manager.getPathInfo(pathID)->mState);
            EXPECT_EQ(SearchRequest::SEARCH_NOT_STARTED, manager.mRequestQueue.front().mRequest.getSearchState());
            // Takes the unstarted request out of the queue too, so the next case doesn't find it
            // ahead of its own.
            manager.removePath(pathID);
            continue;
        }
        EXPECT_EQ(c.updates, updates);
        EXPECT_EQ(PATH_FOUND, manager.getPathInfo(pathID)->mState);
        // One segment for the start, one for each of the 319 sides crossed and one for the goal:
        // 321.
        EXPECT_EQ(static_cast<uint32_t>(Corridor::CELLS + 1), manager.getPathInfo(pathID)->mNumSegments);
        manager.removePath(pathID);
    }
}

TEST_F(PathManagerOnSmallMesh, RemovingAPathAbortsItsSearchAndTheNextRequestStarts) {
    Corridor corridor;
    PathManager manager(corridor.container.get(), entities);
    searchWith(manager);
    int removed = manager.createPath(1);
    int waiting = manager.createPath(1);
    // The path to be removed asks twice, once on each side of the waiting one. Removing it has to
    // drop both the running search and the request further back, and leave the one in between.
    manager.requestPath(1, removed, corridor.start(), corridor.goal());
    manager.requestPath(1, waiting, corridor.start(), Vec3<float>(3.5f, 0.5f, 0));
    manager.requestPath(1, removed, corridor.goal(), corridor.start());
    // A budget of 1 pays for two of the seven slices, so the first search is certain to be still
    // running when its path is removed.
    manager.update(1);
    ASSERT_NE(nullptr, manager.mCurrentRequest);
    EXPECT_EQ(manager.mCurrentRequest, manager.mInstances[PST_MIDPOINT]->getCurrentSearchRequest());

    manager.removePath(removed);
    // Manager and instance both pointed at the request that is now gone. Had either kept its
    // pointer, the next update() would work on a dead request instead of starting the waiting one.
    EXPECT_EQ(nullptr, manager.mCurrentRequest);
    EXPECT_EQ(nullptr, manager.mCurrentInstance);
    EXPECT_EQ(nullptr, manager.mInstances[PST_MIDPOINT]->getCurrentSearchRequest());  // aborted
    EXPECT_EQ(1u, manager.mRequestQueue.size());
    manager.update(1);
    EXPECT_EQ(PATH_FOUND, manager.getPathInfo(waiting)->mState);
    // From x 0.5 to 3.5 the path crosses the sides at x 1, 2 and 3, which with start and goal
    // makes five.
    EXPECT_EQ(5u, manager.getPathInfo(waiting)->mNumSegments);
}

TEST_F(PathManagerOnSmallMesh, TheFirstSubdivisionLengthFixesThatStrategy) {
    // Edges of length 5 carry points every 5/7 at length 1.0; at length 100 only their middles.
    TypeInfo* type = typeOf(1);
    type->mPathSearchType = PST_SUBDIVISION;
    type->mSubdivisionLength = 1.0f;
    // Start and goal lie at y 4.5, near the upper end of the edges, so the crossing point chosen
    // depends on how finely the edges are divided.
    Vec3<float> start(1, 4.5f, 0);
    Vec3<float> goal(14, 4.5f, 0);
    int first = request(start, goal);
    paths->update(1000);
    // Comes after the first search, when the strategy has already been made with length 1.0. The
    // second request is expected to ignore the new value.
    type->mSubdivisionLength = 100.0f;
    int second = request(start, goal);
    paths->update(1000);
    ASSERT_EQ(PATH_FOUND, state(second));
    EXPECT_EQ(segments(first), segments(second));
    PathSegment crossing;
    paths->getPathSegment(second, 1, crossing);
    // With seven parts of 5/7 each, the point nearest to y 4.5 is the sixth, at about 4.29. Had
    // length 100 been used, the crossing would be at the middle, 2.5.
    EXPECT_FLOAT_EQ(5.0f * 6 / 7, crossing.mPosition.mY);
    EXPECT_EQ(nullptr, paths->mInstances[PST_MIDPOINT]);  // the type's strategy, not the default's
}

TEST_F(PathManagerOnSmallMesh, TypesWithoutAStrategyAreAnsweredFailedAtNoCost) {
    struct Case {
        int typeSearch;     // the entity type's search type
        int defaultType;  // the manager's default, asked for by type 0
        char const* assertion;
    };
    // The cases keep bare pointers into this string, so it has to live as long as the loop.
    std::string const outOfRange = "psType < NUM_PSTYPE\nError Message: Path search type out of range";
    for (Case const& c : {Case{NUM_PSTYPE, PST_MIDPOINT, outOfRange.c_str()},
                          Case{9, PST_MIDPOINT, outOfRange.c_str()},
                          Case{-2, PST_MIDPOINT, "false\nError Message: undefined PathSearchType: -2"},
                          Case{0, 0, "false\nError Message: undefined PathSearchType: 0"}}) {
        SCOPED_TRACE(c.assertion);
        typeOf(1)->mPathSearchType = static_cast<PathSearchType>(c.typeSearch);
        // Matters in the last row only, where type 0 passes the choice on to a default that is
        // itself 0. The default is put back before update() and the request still fails, so the
        // choice is made when the request is queued, not when it runs.
        paths->setDefaultPathSearch(static_cast<PathSearchType>(c.defaultType), FLT_MAX);
        int failing = request(IN_A, ABOVE_D);
        VeskTest::registerEntity(2, 1);  // a type of its own, with the default search
        paths->setDefaultPathSearch(PST_MIDPOINT, FLT_MAX);
        int found = request(IN_A, ABOVE_D, 2);
        paths->update(1);
        // Taken once per case, so the bad request must raise exactly one assertion and the good
        // one none.
        EXPECT_EQ(c.assertion, takeSingleAssertion());
        EXPECT_EQ(PATH_FAILED, state(failing));
        EXPECT_EQ(PATH_FOUND, state(found));
    }
}

TEST_F(PathManagerOnSmallMesh, RequestsForUnknownEntitiesOrRecordsFailWithAnAssertion) {
    int pathID = paths->createPath(1);
    // No update() is needed here: requestPath() itself marks the record as failed and queues
    // nothing.
    paths->requestPath(42, pathID, IN_A, ABOVE_D);
    EXPECT_EQ("entity != NULL\nError Message: invalid entityID", takeSingleAssertion());
    EXPECT_EQ(PATH_FAILED, state(pathID));
    EXPECT_TRUE(paths->mRequestQueue.empty());

    paths->requestPath(1, 17, IN_A, ABOVE_D);  // a record that was never made
    paths->update(1);
    // The entity is valid this time, and the complaint is about storing the answer. The queue is
    // empty afterwards, so an answer without a record is dropped and not tried again.
    EXPECT_EQ("p!=NULL\nError Message: mPathID of the PathAnswer is invalid", takeSingleAssertion());
    EXPECT_TRUE(paths->mRequestQueue.empty());
}

TEST_F(PathManagerOnSmallMesh, TearingDownWithSearchesRunningAndQueuedFreesThemAll) {
    Corridor corridor;
    // Made on the heap so that the test can destroy it at a chosen moment, while the mesh and the
    // entities are still there.
    PathManager* manager = new (entities->getAllocatorOrTemp()) PathManager(corridor.container.get(), entities);
    searchWith(*manager);
    int running = manager->createPath(1);
    manager->requestPath(1, running, corridor.start(), corridor.goal());
    manager->requestPath(1, manager->createPath(1), corridor.goal(), corridor.start());
    manager->update(1);
    // Confirms the state the test is about: one search begun but not finished, since a budget of 1
    // covers two of its seven slices, and another request behind it.
    ASSERT_EQ(SearchRequest::SEARCH_RUNNING, manager->mCurrentRequest->getSearchState());
    delete manager;  // ASan finds what was left behind

    // Leaves the fixture's own manager with a queued request too, so the normal teardown has one
    // to free. No update() may follow: entity 1 still carries the search configuration for the
    // corridor.
    int pathID = request(IN_A, ABOVE_D);
    EXPECT_EQ(PATH_PENDING, state(pathID));  // the core's manager goes with the core at the end of the test
}
