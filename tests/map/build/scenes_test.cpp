// Whole builds of the public test scenes (support/scenes.h), skipped where they are not.

#include "map/support/buildfixture.h"
#include "map/support/recordinghandler.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"

#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

using VESK::Map::NavMeshContainer;
using VESK::Map::Build::NavMeshBuild;

namespace {

class NavMeshBuildScenes : public ::testing::TestWithParam<char const*> {};

}  // namespace

TEST_P(NavMeshBuildScenes, BuildAValidMeshThatARebuildReproduces) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(GetParam()), scene));
    VeskTest::SlopeClassifier classifier;
    NavMeshBuild build;
    VeskTest::configureSceneBuild(*build.mBuildConfig);
    VeskTest::RecordingHandler handler;
    build.mProgressHandler = &handler;
    build.mInputGeometry.push_back(scene.geometry(&classifier));

    build.build(2);
    std::unique_ptr<NavMeshContainer> mesh(build.mResult);
    build.mResult = nullptr;
    ASSERT_NE(nullptr, mesh);
    EXPECT_GT(mesh->getNumNodes(), 0u);
    EXPECT_TRUE(mesh->validateNavMesh());
    std::string const nodes = VeskTest::sectorNodeCounts(*mesh);
    // A sector with triangles but nothing walkable on them leaves no sector object behind,
    // so a rebuild cannot take it over: it is built again (and its neighbours with it). Every
    // sector with triangles reported once, so the reports beyond the sectors held are those.
    std::size_t reports = 0;
    for (std::string const& message : handler.mMessages) {
        reports += message.rfind("Sector [", 0) == 0 ? 1 : 0;
    }
    std::size_t held = 0;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        held += mesh->getSector(s) != nullptr ? 1 : 0;
    }
    ASSERT_GE(reports, held);

    handler.mMessages.clear();
    build.mUpdateNavMesh = mesh.get();
    build.build(2);
    std::unique_ptr<NavMeshContainer> rebuilt(build.mResult);
    build.mResult = nullptr;
    ASSERT_NE(nullptr, rebuilt);
    // Sector lines of the pool's tasks may come before it.
    std::string const detected = "Detected " + std::to_string(reports - held) + " sector(s) with changes";
    EXPECT_EQ(1, std::count(handler.mMessages.begin(), handler.mMessages.end(), detected)) << detected;
    EXPECT_TRUE(rebuilt->validateNavMesh());
    // Rebuilt sectors are the same; where they were joined to their neighbours from the
    // other side this time, the connector's added vertices may come in another order.
    EXPECT_EQ(nodes, VeskTest::sectorNodeCounts(*rebuilt));
}

INSTANTIATE_TEST_SUITE_P(Vrml2, NavMeshBuildScenes, ::testing::Values("dungeon.wrl", "nav_test.wrl", "undulating.wrl"),
                         [](::testing::TestParamInfo<char const*> const& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });
