#include "path/astar/astarsearch.h"
#include "path/astar/fastastarstorage.h"
#include "path/astar/hashmapnodestorage.h"
#include "path/astar/navmeshastargoal.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using namespace VESK::Map::Path;

namespace {

/// A small graph with free positions and costs, so that the heuristic (distance to the
/// goal's position) can be made to mislead the search. Key {node, 0}; a record's own edge
/// holds its node.
class ToyMap {
public:
    typedef PolyEdgeKey Key;
    typedef AStarNodeRecord<PolyEdgeKey> Record;
    struct Link {
        PolyEdgeKey mParent;
        int32_t mOwnEdge;
    };

    void addNode(uint32_t node, Vec3<float> const& position) { mPositions[node] = position; }
    void addEdge(uint32_t from, uint32_t to, float cost) { mEdges[from].push_back(std::make_pair(to, cost)); }
    float getCost(Key const& from, Key const& to) const {
        for (auto const& edge : mEdges.at(from.mNode)) {
            if (edge.first == to.mNode) {
                return edge.second;
            }
        }
        return FLT_MAX;
    }

    static GlobalNodeID getNode(Key const& key) { return key.mNode; }
    Vec3<float> getPosition(Key const& key) const { return mPositions.at(key.mNode); }
    void findKeys(Vec3<float> const& position, VESK::Common::Container::Vector<Key>& keys) const {
        for (auto const& entry : mPositions) {
            if (entry.second == position) {
                keys.push_back(Key(entry.first, 0));
            }
        }
    }
    Key getKey(Record const& record) const { return Key(static_cast<uint32_t>(record.mOwnEdge), 0); }
    template <class Visit>
    void forEachSuccessor(Key const& key, Visit&& visit) const {
        auto edges = mEdges.find(key.mNode);
        if (edges != mEdges.end()) {
            for (auto const& edge : edges->second) {
                visit(Key(edge.first, 0), mPositions.at(edge.first), Link{key, static_cast<int32_t>(edge.first)});
            }
        }
    }
    static void setLink(Record& record, Link const& link) {
        record.mParent = link.mParent;
        record.mOwnEdge = link.mOwnEdge;
    }
    static void clearLink(Record& record) {
        record.mParent = PolyEdgeKey::invalid();
        record.mOwnEdge = -1;
    }
    static bool hasParent(Record const& record) { return record.mParent.isValid(); }
    static Key getParentKey(Record const& record) { return record.mParent; }
    NavMeshContainer const* getNavMesh() const { return nullptr; }

private:
    std::map<uint32_t, Vec3<float>> mPositions;
    std::map<uint32_t, std::vector<std::pair<uint32_t, float>>> mEdges;
};

struct ToyCost {
    template <class Goal>
    static float cost(Goal const& goal, ToyMap::Key const& from, ToyMap::Key const& to, float distance) {
        return from == to ? distance : goal.getMap()->getCost(from, to);
    }
};

typedef VESK::Map::Path::AStar::FastAStarStorage<ToyMap, ToyCost, VESK::Map::Path::AStar::HashMapNodeStorage<ToyMap>>
    ToyStorage;
typedef NavMeshAStarGoal<ToyMap, ToyStorage> ToyGoal;
typedef AStarSearch<ToyMap, ToyStorage, ToyGoal> ToySearch;

enum { S, A, B, C, D, G };

/// The goal G lies at the origin, so a node's heuristic is its distance from the origin.
/// B's heuristic overrates it, so the search closes A, C and D's parent before it finds the
/// cheaper way S-B-A.
///
///     S --10--> A --1--> C --1--> D --100--> G
///     S --1---> B --1--> A
class MisleadingGraph : public ::testing::Test {
protected:
    void SetUp() override {
        map.addNode(S, Vec3<float>(1, 0, 0));
        map.addNode(A, Vec3<float>(0, 1, 0));
        map.addNode(C, Vec3<float>(-1, 0, 0));
        map.addNode(D, Vec3<float>(0, 45, 0));
        map.addNode(B, Vec3<float>(50, 0, 0));
        map.addNode(G, Vec3<float>(0, 0, 0));
        map.addEdge(S, A, 10);
        map.addEdge(S, B, 1);
        map.addEdge(B, A, 1);
        map.addEdge(A, C, 1);
        map.addEdge(C, D, 1);
        map.addEdge(D, G, 100);
    }

    ToyGoal goalFrom(uint32_t start, uint32_t goal) {
        ToyGoal result(&map);
        EXPECT_TRUE(result.setStart(map.getPosition(PolyEdgeKey(start, 0))));
        EXPECT_TRUE(result.setGoal(map.getPosition(PolyEdgeKey(goal, 0))));
        return result;
    }

    ToyMap::Record* record(ToySearch& search, uint32_t node) {
        return search.getStorage().getRecord(PolyEdgeKey(node, 0));
    }

    ToyMap map;
};

}  // namespace

TEST_F(MisleadingGraph, ClosedRecordReachedMoreCheaplyPassesTheSavingOnThroughEveryDepth) {
    ToySearch search(&map, VESK::Common::Interface::getGlobalAllocator());
    ASSERT_TRUE(search.init(goalFrom(S, G)));

    // S, A, C, B and D are expanded one per step; B lowers the closed A, and through it the
    // closed C and the open D; the sixth step takes the goal.
    for (int expansion = 0; expansion < 5; ++expansion) {
        EXPECT_EQ(ToySearch::BUDGET_USED, search.step(1)) << expansion;
    }
    EXPECT_EQ(ToySearch::GOAL_REACHED, search.step(1));

    struct Expected {
        uint32_t node;
        float g;
        float h;
        uint32_t parent;
        uint32_t state;
    };
    for (Expected const& e : {Expected{A, 2, 1, B, ASTAR_NODE_CLOSED}, Expected{C, 3, 1, A, ASTAR_NODE_CLOSED},
                              Expected{D, 4, 45, C, ASTAR_NODE_CLOSED}, Expected{G, 104, 0, D, ASTAR_NODE_OPEN}}) {
        ToyMap::Record* r = record(search, e.node);
        EXPECT_FLOAT_EQ(e.g, r->mG) << e.node;
        EXPECT_FLOAT_EQ(e.g + e.h, r->mF) << e.node;
        EXPECT_EQ(PolyEdgeKey(e.parent, 0), r->mParent) << e.node;
        EXPECT_EQ(e.state, r->mState) << e.node;
    }
    EXPECT_EQ(record(search, G), search.getGoal().getGoalRecord());
}

TEST_F(MisleadingGraph, StepEndsOnTheBudgetAnEmptyOpenListOrOnlyImpassableRecords) {
    ToySearch search(&map, VESK::Common::Interface::getGlobalAllocator());
    ASSERT_TRUE(search.init(goalFrom(S, G)));
    EXPECT_EQ(ToySearch::BUDGET_USED, search.step(0));
    EXPECT_EQ(ASTAR_NODE_OPEN, record(search, S)->mState);  // nothing expanded
    EXPECT_EQ(ToySearch::GOAL_REACHED, search.step(1000));

    // From G no way leads back to S: the open list runs dry.
    map.addNode(7, Vec3<float>(0, 0, 7));
    map.addEdge(G, 7, 1);
    ASSERT_TRUE(search.init(goalFrom(G, S)));
    EXPECT_EQ(ToySearch::FAILED, search.step(1000));

    // Only an impassable move leads on: the record behind it is the best left, and fails.
    map.addEdge(7, S, FLT_MAX);
    ASSERT_TRUE(search.init(goalFrom(G, S)));
    EXPECT_EQ(ToySearch::FAILED, search.step(1000));
    EXPECT_EQ(ASTAR_NODE_OPEN, record(search, S)->mState);
}

TEST_F(MisleadingGraph, StartIsTheGoalAndAGoalForAnotherMapIsReported) {
    ToySearch search(&map, VESK::Common::Interface::getGlobalAllocator());
    ASSERT_TRUE(search.init(goalFrom(C, C)));
    EXPECT_EQ(ToySearch::GOAL_REACHED, search.step(1));

    ToyMap other;
    other.addNode(S, Vec3<float>(1, 0, 0));
    ToyGoal foreign(&other);
    ASSERT_TRUE(foreign.setStart(Vec3<float>(1, 0, 0)));
    ASSERT_TRUE(foreign.setGoal(Vec3<float>(1, 0, 0)));
    search.init(foreign);
    EXPECT_EQ("mMap == map\nError Message: Map in search different from map in init", VeskTest::takeSingleAssertion());

    ToyGoal empty(&map);  // no start keys
    EXPECT_FALSE(search.init(empty));
    EXPECT_EQ(ToySearch::FAILED, search.step(1));
}
