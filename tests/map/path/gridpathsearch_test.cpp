/*
 * Checks three path searches against a plain exhaustive search on seeded random grids. GridMesh
 * builds the mesh and hands out cell middles as starts and goals; runSearch yields an outcome,
 * cheapestCostToGoalKey walks the same graph through the strategy's map, and costToGoalKey works
 * out the outcome's cost for comparison. Both costs end at the goal key rather than at the goal,
 * whose last stretch comes on top. The map given to a check must therefore describe the same graph
 * as the search: the same mesh and, for subdivision, the same length.
 */
#include "map/path/pathsearchrunner.h"
#include "map/support/handbuiltmesh.h"
#include "path/astar/astarsearch.h"
#include "path/midpointastarmap.h"
#include "path/polyedgeastarmap.h"
#include "path/subdivisionastarmap.h"
#include "support/testsupport.h"

#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using namespace VESK::Map::Path;
using namespace VeskTest;

namespace {

constexpr uint32_t CELLS = 12;        // per side, one node per unit cell
constexpr float SECTOR_SIZE = 4.0f;   // 3 x 3 sectors
// 1 / 0.45 is about 2.2, so two whole lengths fit into a unit edge, and an edge carries one point
// more than that.
constexpr float SUBDIVISION_LENGTH = 0.45f;  // 3 points per unit edge

/// A grid of unit squares over 3 x 3 sectors with holes, mud and raised cells that the
/// small mesh's child may drop from but not climb onto.
class GridMesh {
public:
    // Cells are made row by row and linked to their left and lower neighbours, which exist by
    // then, so a shared side is linked once. A hole takes one draw from the generator and a node
    // three, so adding or moving a draw changes the grid a seed stands for.
    explicit GridMesh(uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> chance(0.0f, 1.0f);
        HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(0, 0),
                                                                   VESK::Common::Math::Vec2<float>(11.5f, 11.5f)),
                                SECTOR_SIZE);
        builder.addCharacter("child", 1.0f, 0.3f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        builder.addSurfaceType("mud", SmallMesh::MUD);
        // UINT32_MAX marks a cell without a node; holes keep it, and the linking below tests for
        // it.
        std::vector<std::vector<MeshNode>> cells(CELLS, std::vector<MeshNode>(CELLS, MeshNode{0, UINT32_MAX}));
        for (uint32_t y = 0; y < CELLS; ++y) {
            for (uint32_t x = 0; x < CELLS; ++x) {
                if (chance(random) < 0.12f) {
                    continue;  // a hole
                }
                float height = chance(random) < 0.15f ? 0.5f : 0.0f;
                uint16_t surface = chance(random) < 0.3f ? SmallMesh::MUD : SmallMesh::GROUND;
                // Sectors are numbered row by row, three to a row: the cell x = 5, y = 9 gives 2 *
                // 3 + 1 = 7. The 3 is CELLS / SECTOR_SIZE and must change with them.
                uint32_t sector = static_cast<uint32_t>(y / SECTOR_SIZE) * 3 + static_cast<uint32_t>(x / SECTOR_SIZE);
                cells[y][x] = builder.addNode(sector, rectangle(float(x), float(y), x + 1.0f, y + 1.0f, height), 0,
                                              surface);
                mCenters.push_back(Vec3<float>(x + 0.5f, y + 0.5f, height));
                // Edge 2 is a cell's high-x side and 0 its low-x side, 1 its high-y side and 3 its
                // low-y side, so both edges handed to link lie on the same border.
                if (x > 0 && cells[y][x - 1].node != UINT32_MAX) {
                    builder.link(cells[y][x - 1], 2, cells[y][x], 0);
                }
                if (y > 0 && cells[y - 1][x].node != UINT32_MAX) {
                    builder.link(cells[y - 1][x], 1, cells[y][x], 3);
                }
            }
        }
        mContainer.reset(builder.build());
        mContainer->getHighLevelGraph()->init();
    }

    NavMeshContainer* get() const { return mContainer.get(); }
    /// The middle of a random cell that has a node.
    Vec3<float> randomPoint(std::mt19937& random) const {
        // The distribution includes its upper bound, hence the - 1. It needs at least one node,
        // since with none the subtraction would wrap round.
        return mCenters[std::uniform_int_distribution<size_t>(0, mCenters.size() - 1)(random)];
    }

private:
    std::unique_ptr<NavMeshContainer> mContainer;
    std::vector<Vec3<float>> mCenters;
};

uint64_t pack(GlobalNodeID key) { return uint32_t(key); }
// The edge goes through uint32_t before it joins the node: an edge of -1 then fills the low half
// alone instead of spreading its sign bits over the node's half.
uint64_t pack(PolyEdgeKey const& key) { return uint64_t(uint32_t(key.mNode)) << 32 | uint32_t(key.mEdge); }
uint64_t pack(SubdivisionKey const& key) {
    // Edge 2 and point 1 make the low half 0x00020001, so the point must stay below 65536 to keep
    // clear of the edge.
    return uint64_t(uint32_t(key.mNode)) << 32 | uint32_t(key.mEdge) << 16 | key.mPoint;
}

/// The strategy's graph searched exhaustively: the least cost from the start position to
/// the goal key (the key at the goal nearest to it), FLT_MAX when no way avoids impassable
/// moves.
template <class Map>
float cheapestCostToGoalKey(Map const& map, CompiledSearchConfig const& config, Vec3<float> const& start,
                            typename Map::Key const& goalKey) {
    typedef typename Map::Key Key;
    struct Entry {
        float g;
        Key key;
        // std::greater uses this, which turns the queue's order round and puts the entry with the
        // least g on top.
        bool operator>(Entry const& other) const { return g > other.g; }
    };
    std::unordered_map<uint64_t, float> best;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    auto reach = [&](Key const& key, float g) {
        auto known = best.find(pack(key));
        // A cheaper way to a known key queues it a second time; the costlier entry stays behind
        // and is dropped when it is popped. An impassable first move, priced FLT_MAX, never gets
        // in.
        if (g < FLT_MAX && (known == best.end() || g < known->second)) {
            best[pack(key)] = g;
            open.push(Entry{g, key});
        }
    };

    VESK::Common::Container::Vector<Key> starts(MapAllocator());
    map.findKeys(start, starts);
    for (Key const& key : starts) {
        GlobalNodeID node = Map::getNode(key);
        // The move from the start to a key stays inside one node, so that node is passed as both
        // ends.
        reach(key, config.computeEdgeCosts(node, node, distance(start, map.getPosition(key))));
    }
    while (!open.empty()) {
        Entry entry = open.top();
        open.pop();
        // Outdated: a cheaper way to this key was found after the entry was queued. The lookup
        // cannot miss, because reach records a key before it queues it.
        if (entry.g > best.at(pack(entry.key))) {
            continue;
        }
        // Tested on the popped entry, not when the key is first reached: as costs are not
        // negative, nothing still queued can undercut it, while the first way found may not be the
        // cheapest.
        if (entry.key == goalKey) {
            return entry.g;
        }
        Vec3<float> position = map.getPosition(entry.key);
        map.forEachSuccessor(entry.key, [&](Key const& next, Vec3<float> const& nextPosition,
                                            typename Map::Link const&) {
            float c =
                config.computeEdgeCosts(Map::getNode(entry.key), Map::getNode(next), distance(position, nextPosition));
            if (c < FLT_MAX) {
                reach(next, entry.g + c);
            }
        });
    }
    return FLT_MAX;
}

template <class Map>
typename Map::Key goalKeyAt(Map const& map, Vec3<float> const& goal) {
    VESK::Common::Container::Vector<typename Map::Key> keys(MapAllocator());
    map.findKeys(goal, keys);
    // Needs a position with a node under it, so that there is a first key.
    typename Map::Key nearest = keys.at(0);
    for (auto const& key : keys) {
        // Ties are common here: from the middle of a unit cell the midpoints of its linked edges
        // all lie 0.5 away. The strict comparison keeps the first key found.
        if ((map.getPosition(key) - goal).lengthSquared() < (map.getPosition(nearest) - goal).lengthSquared()) {
            nearest = key;
        }
    }
    return nearest;
}

/// The path's cost up to the goal key, as the search counted it (g of the goal key).
float costToGoalKey(MidpointAStarMap const& map, CompiledSearchConfig const& config, Outcome const& outcome) {
    // The nodes the path passes: the start node, then the node beyond each crossing.
    std::vector<GlobalNodeID> nodes;
    // A path from A over B to C has points with the nodes A, A, B, C, because a crossing names the
    // node it leaves. Skipping the first point leaves A, B, C.
    for (size_t i = 1; i < outcome.points.size(); ++i) {
        nodes.push_back(outcome.points[i].mNode);
    }
    Vec3<float> start = outcome.points.front().mPosition;
    // The midpoint search counts between the positions of its node keys, not between the crossings
    // of the finished path, so the points' own costs cannot be used here. This overload is
    // preferred to the template below for that map.
    float g = config.computeEdgeCosts(nodes[0], nodes[0], distance(start, map.getPosition(nodes[0])));
    for (size_t i = 1; i < nodes.size(); ++i) {
        float between = distance(map.getPosition(nodes[i - 1]), map.getPosition(nodes[i]));
        g += config.computeEdgeCosts(nodes[i - 1], nodes[i], between);
    }
    return g;
}

template <class Map>
float costToGoalKey(Map const& map, CompiledSearchConfig const& config, Outcome const& outcome) {
    Vec3<float> goal = outcome.points.back().mPosition;
    typename Map::Key goalKey = goalKeyAt(map, goal);
    // The last crossing, or the start itself when the path has no crossing. From there the goal
    // key is one move inside the goal's node away, and that move replaces the path's final one.
    PathPoint const& last = outcome.points[outcome.points.size() - 2];
    return last.mCost +
           config.computeEdgeCosts(last.mNode, goalKey.mNode, distance(last.mPosition, map.getPosition(goalKey)));
}

/// Every crossing lies on an edge of its node that leads to the next point's node, the ends
/// belong to the nodes under them, and each point costs the one before it plus the move
/// between them into its node.
void expectConnectedAndCounted(NavMeshContainer const& mesh, CompiledSearchConfig const& config,
                               Outcome const& outcome) {
    std::vector<PathPoint> const& points = outcome.points;
    // Guards the indexing below; a failed ASSERT leaves just this helper, and the caller goes on.
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(mesh.searchNode(points.front().mPosition), points.front().mNode);
    EXPECT_EQ(mesh.searchNode(points.back().mPosition), points.back().mNode);
    EXPECT_EQ(-1, points.front().mEdge);
    EXPECT_EQ(-1, points.back().mEdge);
    EXPECT_EQ(0.0f, points.front().mCost);
    // This holds without a crossing too, when the second point is the goal.
    EXPECT_EQ(points[0].mNode, points[1].mNode);  // the first crossing lies on the start's node
    for (size_t i = 1; i < points.size(); ++i) {
        PathPoint const& previous = points[i - 1];
        PathPoint const& point = points[i];
        if (i + 1 < points.size()) {
            ASSERT_GE(point.mEdge, 0) << "point " << i;
            NavMeshNode const& node = mesh.getSector(point.mNode.getSectorID())->getNode(point.mNode.getNodeIndex());
            ASSERT_LT(uint32_t(point.mEdge), node.mNumEdges);
            EXPECT_EQ(points[i + 1].mNode, node.mEdges[point.mEdge].mNeighbour) << "point " << i;
            Vec3<float> a;
            Vec3<float> b;
            mesh.getEdgeEndpoints(a, b, point.mNode, uint32_t(point.mEdge));
            // A point is on the edge when its distances to the two ends add up to the edge's
            // length. On a unit edge, a point 0.1 beside the middle gives about 1.02 and fails.
            EXPECT_NEAR(distance(a, b), distance(a, point.mPosition) + distance(point.mPosition, b), 1e-4f)
                << "point " << i;
        }
        float step =
            config.computeEdgeCosts(previous.mNode, point.mNode, distance(previous.mPosition, point.mPosition));
        EXPECT_NEAR(previous.mCost + step, point.mCost, 1e-4f * point.mCost) << "point " << i;
    }
}

template <class Map>
void checkStrategy(GridMesh const& grid, Map const& map, PathSearch& search, uint32_t seed) {
    // Seeded anew for each strategy, so that all of them are asked for the same pairs on a grid.
    std::mt19937 random(seed);
    SearchConfig child;
    CharacterConfig childState("child");
    childState.setSurfaceCostFactor("mud", 3.0f);
    child.addCharacter(childState);
    SearchConfig anyone;
    int found = 0;
    for (int pair = 0; pair < 12; ++pair) {
        // Even pairs search as the child, with dear mud and steps it cannot climb; odd pairs use a
        // config without a character.
        SearchConfig const& config = pair % 2 == 0 ? child : anyone;
        SearchRequest request(grid.randomPoint(random), grid.randomPoint(random), &config);
        // Compiled from a copy, which leaves the request as it is for the runs below.
        CompiledSearchConfigPtr compiled = SearchRequest(request).getCompiledConfig(grid.get());
        Outcome unlimited = runSearch(search, request, 0xFFFFFFFFu);
        SCOPED_TRACE(testing::Message() << "pair " << pair);
        // Interrupting the search after one or seven steps must not change what it finds.
        for (unsigned int budget : {1u, 7u}) {
            expectSameOutcome(unlimited, runSearch(search, request, budget));
        }

        float cheapest = cheapestCostToGoalKey(map, *compiled, request.getStart(), goalKeyAt(map, request.getGoal()));
        if (unlimited.state == SearchRequest::SEARCH_PATH_FOUND) {
            ++found;
            expectConnectedAndCounted(*grid.get(), *compiled, unlimited);
            EXPECT_NEAR(cheapest, costToGoalKey(map, *compiled, unlimited), 1e-4f * cheapest);
        } else {
            EXPECT_EQ(SearchRequest::SEARCH_FAILED, unlimited.state);
            // A failure is right only where the exhaustive search finds no way either.
            EXPECT_EQ(FLT_MAX, cheapest);
        }
    }
    // Were every pair to fail, the path checks above would not have run at all.
    EXPECT_GT(found, 0);
}

/// With the estimate weighed by `weight`, the same pairs as checkStrategy at weight 1: a
/// path wherever one exists, connected and counted, costing at most `weight` times the
/// cheapest; `steps` gets the expansions of both weights over the pairs.
template <class Map>
void checkWeightedStrategy(GridMesh const& grid, Map const& map, PathSearch& search, uint32_t seed, float weight,
                           unsigned int (&steps)[2]) {
    std::mt19937 random(seed);
    CharacterConfig childState("child");
    childState.setSurfaceCostFactor("mud", 3.0f);
    SearchConfig configs[2];
    // Index 0 is the plain estimate and 1 the weighed one, in configs and in steps alike.
    for (int w = 0; w < 2; ++w) {
        configs[w].addCharacter(childState);
        configs[w].setHeuristicWeight(w == 0 ? 1.0f : weight);
    }
    // One instance serves all 24 searches, so anything left over from one search would show in the
    // next.
    std::unique_ptr<PathSearchInstance> instance(search.createInstance(MapAllocator()));
    for (int pair = 0; pair < 12; ++pair) {
        Vec3<float> const start = grid.randomPoint(random);
        Vec3<float> const goal = grid.randomPoint(random);
        SCOPED_TRACE(testing::Message() << "pair " << pair);
        for (int w = 0; w < 2; ++w) {
            SearchRequest request(start, goal, &configs[w]);
            CompiledSearchConfigPtr compiled = SearchRequest(request).getCompiledConfig(grid.get());
            ASSERT_EQ(w == 0 ? 1.0f : weight, compiled->getHeuristicWeight());
            // With a budget of one, a run call takes one step, which makes runCalls a count of
            // expansions.
            Outcome outcome = runSearch(*instance, request, 1);
            steps[w] += outcome.runCalls;
            float cheapest = cheapestCostToGoalKey(map, *compiled, start, goalKeyAt(map, goal));
            if (outcome.state == SearchRequest::SEARCH_PATH_FOUND) {
                expectConnectedAndCounted(*grid.get(), *compiled, outcome);
                float cost = costToGoalKey(map, *compiled, outcome);
                // With weight 2 and a cheapest cost of 10, up to 20.002 passes; the last factor
                // leaves room for rounding.
                EXPECT_LE(cost, (w == 0 ? 1.0f : weight) * cheapest * (1.0f + 1e-4f));
                if (w == 0) {
                    EXPECT_NEAR(cheapest, cost, 1e-4f * cheapest);
                }
            } else {
                EXPECT_EQ(FLT_MAX, cheapest);
            }
        }
    }
}

}  // namespace

// A weighed estimate heads for the goal harder: each strategy keeps its paths within the
// weight of the cheapest and expands fewer nodes, on a grid whose holes, raised cells and
// mud make the cheapest way wind.
TEST(GridPathSearch, AWeighedEstimateKeepsPathsWithinTheWeightOfTheCheapestAndExpandsFewer) {
    float const weight = 2.0f;
    unsigned int steps[3][2] = {};
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        GridMesh grid(seed);
        MidpointPathSearch midpoint(grid.get());
        checkWeightedStrategy(grid, MidpointAStarMap(grid.get()), midpoint, seed, weight, steps[0]);
        PolyEdgePathSearch polyEdge(grid.get());
        checkWeightedStrategy(grid, PolyEdgeAStarMap(grid.get()), polyEdge, seed, weight, steps[1]);
        SubdivisionPathSearch subdivision(SUBDIVISION_LENGTH, grid.get());
        checkWeightedStrategy(grid, SubdivisionAStarMap(grid.get(), SUBDIVISION_LENGTH), subdivision, seed, weight,
                              steps[2]);
    }
    // Compared as sums over 36 pairs per strategy, since on a single pair a weighed estimate may
    // well expand more.
    for (int strategy = 0; strategy < 3; ++strategy) {
        EXPECT_LT(steps[strategy][1], steps[strategy][0]) << "strategy " << strategy;
    }
}

TEST(GridPathSearch, PathsAreConnectedCountedAndCheapestWhateverTheBudget) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        GridMesh grid(seed);
        MidpointPathSearch midpoint(grid.get());
        checkStrategy(grid, MidpointAStarMap(grid.get()), midpoint, seed);
        PolyEdgePathSearch polyEdge(grid.get());
        checkStrategy(grid, PolyEdgeAStarMap(grid.get()), polyEdge, seed);
        // The search and the map below must get the same length, or their keys would lie at
        // different points.
        SubdivisionPathSearch subdivision(SUBDIVISION_LENGTH, grid.get());
        checkStrategy(grid, SubdivisionAStarMap(grid.get(), SUBDIVISION_LENGTH), subdivision, seed);
    }
}
