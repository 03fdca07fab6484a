#include "map/support/handbuiltmesh.h"
#include "path/astar/edgefactorcache.h"
#include "support/testsupport.h"

#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

using VESK::Map::GlobalNodeID;
using namespace VESK::Map::Path;
using VeskTest::SmallMesh;

namespace {

/// Every ordered pair of `nodes`, each asked twice (the second time from the kept nodes),
/// answers as the configuration does.
void expectAnswersOf(CompiledSearchConfig const& config, EdgeFactorCache& cache,
                     std::vector<GlobalNodeID> const& nodes) {
    for (int round = 0; round < 2; ++round) {
        for (GlobalNodeID from : nodes) {
            for (GlobalNodeID to : nodes) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", " << from << " -> " << to);
                float expected = -1.0f;
                float kept = -1.0f;
                bool found = config.findEdgeFactor(from, to, expected);
                ASSERT_EQ(found, cache.find(config, from, to, kept));
                if (found) {
                    EXPECT_EQ(expected, kept);
                }
            }
        }
    }
}

}  // namespace

// The child pays three times for mud and cannot climb from C onto D; without agents every
// move costs its distance. A node index beyond its sector and the invalid id are in no
// loaded sector. After an assignment, the factors of the other configuration.
TEST(EdgeFactorCache, AnswersAsTheConfigurationAndForgetsOnAssignment) {
    SmallMesh mesh;
    CharacterConfig child("child");
    child.setSurfaceCostFactor("mud", 3.0f);
    SearchConfig childConfig;
    childConfig.addCharacter(child);
    CompiledSearchConfigPtr muddy = childConfig.compile(mesh.container);
    CompiledSearchConfigPtr open = SearchConfig().compile(mesh.container);
    std::vector<GlobalNodeID> nodes = {SmallMesh::A.id(), SmallMesh::B.id(), SmallMesh::C.id(),
                                       SmallMesh::D.id(), GlobalNodeID(0, 3),  GlobalNodeID()};

    EdgeFactorCache cache;
    expectAnswersOf(*muddy, cache, nodes);
    float factor = 0.0f;
    ASSERT_TRUE(cache.find(*muddy, SmallMesh::C.id(), SmallMesh::D.id(), factor));
    EXPECT_EQ(FLT_MAX, factor);

    cache = EdgeFactorCache();
    expectAnswersOf(*open, cache, nodes);
    ASSERT_TRUE(cache.find(*open, SmallMesh::C.id(), SmallMesh::D.id(), factor));
    EXPECT_EQ(1.0f, factor);
}
