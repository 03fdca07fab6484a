/*
 * Compiles search configurations against hand-built meshes and checks the step limits, edge costs
 * and heuristic weight that come out. Characters and a weight go into a SearchConfig, compile()
 * matches them with the mesh, and computeEdgeCosts() then answers for pairs of nodes, with exact
 * comparisons throughout. Some tests take sector 1 out of the mesh for a while and put it back
 * before the mesh goes. Where a call is meant to fail, its assertion is taken right after it.
 */
#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

using VESK::Common::BasicString;
using VESK::Common::Geom::AABB2D;
using VESK::Common::Math::Vec2;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using namespace VESK::Map::Path;
using VeskTest::HandMeshBuilder;
using VeskTest::MeshNode;
using VeskTest::SmallMesh;
using VeskTest::rectangle;

namespace {

// Distance and factors do not scale this value: an impassable move of 2.0 still costs exactly
// FLT_MAX.
constexpr float IMPASSABLE = FLT_MAX;

// Both named factors are set even when they are 1.0, so defaultFactor only reaches surfaces other
// than mud and ground.
CharacterConfig character(char const* name, float mud = 1.0f, float ground = 1.0f, float defaultFactor = 1.0f) {
    CharacterConfig config(name, defaultFactor);
    config.setSurfaceCostFactor("mud", mud);
    config.setSurfaceCostFactor("ground", ground);
    return config;
}

// The small mesh with two more characters of the adult's height class whose step limits
// meet the 0.5 rise from C to D exactly: one jumps it, the other drops it.
std::unique_ptr<NavMeshContainer> steppingMesh() {
    HandMeshBuilder builder = SmallMesh::builder();
    // The last two arguments are the jump and the fall limit: hopper can rise 0.5 but drop only
    // 0.4, so it gets up into D and not back down.
    builder.addCharacter("hopper", 2.0f, 0.5f, 0.4f);
    builder.addCharacter("faller", 2.0f, 0.4f, 0.5f);
    return std::unique_ptr<NavMeshContainer>(builder.build());
}

}  // namespace

// Per configuration: the step limits, the lowest passable class, and the cost of moving 2.0
// inside A (ground, class 1), inside B (mud, class 0), up from C into D (0.5 higher, mud)
// and down from D into C (ground).
TEST(CompiledSearchConfig, CostTablesAndStepLimitsPerConfiguration) {
    struct Case {
        char const* name;
        std::function<void(SearchConfig&)> fill;
        float jump;
        float fall;
        uint32_t lowestHeightClass;
        float insideA;
        float insideB;
        float upIntoD;
        float downIntoC;
    };
    // A cost is 2.0 times the largest factor for the surface of the node moved into. With mud 3.0
    // and ground 0.5 the adult pays 2 * 3 = 6 up into D and 2 * 1 = 2 down into C, while B's class
    // 0 is below the adult's class 1.
    Case const cases[] = {
        {"empty", [](SearchConfig&) {}, FLT_MAX, FLT_MAX, 0, 2, 2, 2, 2},
        {"unknown name only", [](SearchConfig& c) { c.addCharacter(character("ghost", 4.0f)); },
         FLT_MAX, FLT_MAX, 0, 2, 2, 2, 2},
        {"child", [](SearchConfig& c) { c.addCharacter(BasicString<char>("child")); },
         0.3f, 1.0f, 0, 2, 2, IMPASSABLE, 2},
        {"adult: class 0 impassable", [](SearchConfig& c) { c.addCharacter(BasicString<char>("adult")); },
         0.6f, 1.5f, 1, 2, IMPASSABLE, 2, 2},
        {"adult in mud, factors below 1 ignored",
         [](SearchConfig& c) { c.addCharacter(character("adult", 3.0f, 0.5f)); }, 0.6f, 1.5f, 1, 2, IMPASSABLE, 6, 2},
        {"two agents: the weaker limits, any factor counts everywhere",
         [](SearchConfig& c) {
             // Separate agents take the smaller of each limit, min(0.3, 0.6) = 0.3 for the jump
             // and min(1.0, 1.5) = 1.0 for the fall, so the 0.5 rise into D is too high. The
             // adult's mud factor still makes B cost 6, though only the child fits there.
             c.addCharacter(BasicString<char>("child"));
             c.addCharacter(character("adult", 3.0f));
         },
         0.3f, 1.0f, 0, 2, 6, IMPASSABLE, 2},
        {"one agent of two states: the stronger limits",
         [](SearchConfig& c) {
             // States of one agent take the larger limits, 0.6 and 1.5, but the lowest class among
             // them, 0 from the child. The rise into D is then possible, and both mud nodes cost 2
             // * 3 = 6.
             MultiStateCharacter agent(character("child"));
             agent.addCharacter(character("adult", 3.0f));
             c.addCharacter(agent);
         },
         0.6f, 1.5f, 0, 2, 6, 6, 2},
        {"an unknown agent does not limit steps, its factors count",
         [](SearchConfig& c) {
             // The mesh has no ghost, so the limits and the class are the adult's alone; the
             // ghost's mud factor still gives 2 * 4 = 8 in D.
             c.addCharacter(character("ghost", 4.0f));
             c.addCharacter(BasicString<char>("adult"));
         },
         0.6f, 1.5f, 1, 2, IMPASSABLE, 8, 2},
        {"a rise equal to the jump height", [](SearchConfig& c) { c.addCharacter(BasicString<char>("hopper")); },
         0.5f, 0.4f, 1, 2, IMPASSABLE, 2, IMPASSABLE},
        {"a drop equal to the fall height", [](SearchConfig& c) { c.addCharacter(BasicString<char>("faller")); },
         0.4f, 0.5f, 1, 2, IMPASSABLE, IMPASSABLE, 2},
    };
    std::unique_ptr<NavMeshContainer> mesh = steppingMesh();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SearchConfig config;
        c.fill(config);
        CompiledSearchConfigPtr compiled = config.compile(mesh.get());
        ASSERT_FALSE(compiled.isNull());
        EXPECT_EQ(mesh.get(), compiled->getNavMesh());
        EXPECT_EQ(config.getCharacters().size(), compiled->getCharacters().size());
        EXPECT_EQ(c.jump, compiled->getSmallestJumpHeight());
        EXPECT_EQ(c.fall, compiled->getSmallestFallHeight());
        EXPECT_EQ(c.lowestHeightClass, compiled->getLowestHeightClass());
        EXPECT_EQ(c.insideA, compiled->computeEdgeCosts(SmallMesh::A.id(), SmallMesh::A.id(), 2.0f));
        EXPECT_EQ(c.insideB, compiled->computeEdgeCosts(SmallMesh::B.id(), SmallMesh::B.id(), 2.0f));
        EXPECT_EQ(c.upIntoD, compiled->computeEdgeCosts(SmallMesh::C.id(), SmallMesh::D.id(), 2.0f));
        EXPECT_EQ(c.downIntoC, compiled->computeEdgeCosts(SmallMesh::D.id(), SmallMesh::C.id(), 2.0f));
    }
}

// Four height classes: a configuration of class 2 leaves 0 and 1 impassable and shares one
// table from 2 up. A surface id the mesh does not list costs the largest default factor (at
// least 1.0) where the class is passable.
TEST(CompiledSearchConfig, ClassesBelowTheLowestAreImpassableAndUnlistedSurfacesCostTheDefault) {
    HandMeshBuilder builder(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(9.5f, 9.5f)), 10.0f);
    builder.addCharacter("c0", 1.0f, 1.0f, 1.0f);
    builder.addCharacter("c1", 2.0f, 1.0f, 1.0f);
    builder.addCharacter("c2", 3.0f, 1.0f, 1.0f);
    builder.addCharacter("c3", 4.0f, 1.0f, 1.0f);
    builder.addSurfaceType("ground", SmallMesh::GROUND);
    builder.addSurfaceType("mud", SmallMesh::MUD);
    // No addSurfaceType call registers this id, so no factor given by surface name can apply to
    // it.
    uint16_t const unlisted = 9;
    MeshNode groundByClass[4];
    for (uint32_t heightClass = 0; heightClass < 4; ++heightClass) {
        float x = 2.0f * static_cast<float>(heightClass);
        groundByClass[heightClass] = builder.addNode(0, rectangle(x, 0, x + 2, 2, 0), heightClass, SmallMesh::GROUND);
    }
    MeshNode mudClass3 = builder.addNode(0, rectangle(0, 4, 2, 6, 0), 3, SmallMesh::MUD);
    MeshNode unlistedClass3 = builder.addNode(0, rectangle(2, 4, 4, 6, 0), 3, unlisted);
    MeshNode unlistedClass0 = builder.addNode(0, rectangle(4, 4, 6, 6, 0), 0, unlisted);
    std::unique_ptr<NavMeshContainer> mesh(builder.build());

    SearchConfig config;
    // The larger factor of the two characters wins for each surface: ground max(1.5, 1.0) gives 2
    // * 1.5 = 3, mud max(2.5, 1.0) gives 5, and the default max(0.5, 2.5) gives 5. The mesh has no
    // ghost, so the lowest class is c2's.
    config.addCharacter(character("c2", 2.5f, 1.5f, 0.5f));
    config.addCharacter(character("ghost", 1.0f, 1.0f, 2.5f));
    CompiledSearchConfigPtr compiled = config.compile(mesh.get());
    auto cost = [&](MeshNode node) { return compiled->computeEdgeCosts(node.id(), node.id(), 2.0f); };
    EXPECT_EQ(2u, compiled->getLowestHeightClass());
    EXPECT_EQ(IMPASSABLE, cost(groundByClass[0]));
    EXPECT_EQ(IMPASSABLE, cost(groundByClass[1]));
    EXPECT_EQ(3.0f, cost(groundByClass[2]));
    EXPECT_EQ(3.0f, cost(groundByClass[3]));
    EXPECT_EQ(5.0f, cost(mudClass3));
    EXPECT_EQ(5.0f, cost(unlistedClass3));
    EXPECT_EQ(IMPASSABLE, cost(unlistedClass0));

    // Without characters the lowest class is 0 and the factor 1.0, so the node that was impassable
    // above now costs 2 * 1.
    CompiledSearchConfigPtr open = SearchConfig().compile(mesh.get());
    EXPECT_EQ(2.0f, open->computeEdgeCosts(unlistedClass0.id(), unlistedClass0.id(), 2.0f));
}

TEST(CompiledSearchConfig, NodesOutsideTheLoadedSectorsCostNothingButAnAssertion) {
    SmallMesh mesh;
    // The configuration is compiled while sector 1 is still in the mesh, so the lookup that fails
    // below is the one made by computeEdgeCosts().
    CompiledSearchConfigPtr compiled = SearchConfig().compile(mesh.container);
    // setSector(1, nullptr) only detaches the sector, so this pointer is needed to put it back.
    NavMeshSector* second = mesh.container->getSector(1);
    mesh.container->setSector(1, nullptr);
    EXPECT_EQ(IMPASSABLE, compiled->computeEdgeCosts(SmallMesh::B.id(), SmallMesh::C.id(), 1.0f));
    EXPECT_EQ("sector != NULL\nError Message: Invalid nodeIndex: 262144", VeskTest::takeSingleAssertion());
    mesh.container->setSector(1, second);
    EXPECT_EQ(IMPASSABLE, compiled->computeEdgeCosts(GlobalNodeID(0, 3), SmallMesh::A.id(), 1.0f));
    EXPECT_EQ("sector != NULL\nError Message: Invalid nodeIndex: 3", VeskTest::takeSingleAssertion());

    EXPECT_TRUE(SearchConfig().compile(nullptr).isNull());
    EXPECT_EQ("navMesh\nError Message: Cannot compile a search configuration without a navmesh",
              VeskTest::takeSingleAssertion());
}

// The estimate's weight as set, and as compiled: the automatic weight is 1 on a mesh of
// flat nodes and the coarse mesh's once a loaded sector holds a node that follows its
// corners (sector 1 is left out of the mesh for the row that says so); a weight set is kept.
TEST(CompiledSearchConfig, TheEstimatesWeightIsKeptWithinItsLimitsAndTakenFromTheMeshWhenAutomatic) {
    struct Case {
        float set;
        float kept;
        float compiledFlat;
        float compiledSloped;
        bool slopedSectorLoaded;
    };
    float const automatic = SearchConfig::AUTOMATIC_HEURISTIC_WEIGHT;
    float const coarse = SearchConfig::COARSE_MESH_HEURISTIC_WEIGHT;
    float const most = SearchConfig::MAX_HEURISTIC_WEIGHT;
    // Weights are held between 1 and the maximum: 0.5 and -3.0 become 1, 9.0 and infinity become
    // the maximum. NaN compares false with every number, so it has a row of its own and ends at 1.
    // The automatic value passes these limits unchanged and is resolved by compile().
    Case const cases[] = {
        {automatic, automatic, 1.0f, coarse, true},
        {automatic, automatic, 1.0f, 1.0f, false},
        {1.0f, 1.0f, 1.0f, 1.0f, true},
        {2.5f, 2.5f, 2.5f, 2.5f, true},
        {0.5f, 1.0f, 1.0f, 1.0f, true},
        {-3.0f, 1.0f, 1.0f, 1.0f, true},
        {std::nanf(""), 1.0f, 1.0f, 1.0f, true},
        {9.0f, most, most, most, true},
        {INFINITY, most, most, most, true},
    };
    // A configuration whose weight is never set starts at 1.0.
    EXPECT_EQ(1.0f, SearchConfig().getHeuristicWeight());
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << (c.slopedSectorLoaded ? "" : ", sector 1 left out"));
        SearchConfig config;
        config.setHeuristicWeight(c.set);
        EXPECT_EQ(c.kept, config.getHeuristicWeight());
        SmallMesh flat;
        EXPECT_EQ(c.compiledFlat, config.compile(flat.container)->getHeuristicWeight());
        SmallMesh sloped;
        // D.node is the index within sector 1, so taking that sector out leaves the mesh without
        // its sloped node.
        sloped.container->getSector(1)->setNodeCornerHeights(SmallMesh::D.node, true);
        NavMeshSector* second = sloped.container->getSector(1);
        if (!c.slopedSectorLoaded) {
            sloped.container->setSector(1, nullptr);
        }
        EXPECT_EQ(c.compiledSloped, config.compile(sloped.container)->getHeuristicWeight());
        // The sector goes back before the mesh is destroyed; where it was never taken out, this
        // sets the same pointer again.
        sloped.container->setSector(1, second);
    }
}
